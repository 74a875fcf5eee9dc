// The generated text loop $D80A of bank 08 (a body for each accumulator
// width) and the block writer $D88D on the reconstructed image, run natively
// with D = $0600 and DB = $08 as the screen builders run them; texts in work
// RAM at $1800, output at $7E:X.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

uint32_t fn_08_D80A_M0X0(CpuState *cpu);
uint32_t fn_08_D80A_M1X0(CpuState *cpu);
uint32_t fn_08_D88D_M1X0(CpuState *cpu);
void fn_08_D80A(CpuState *cpu);
void fn_08_D88D(CpuState *cpu);

namespace gamecode::range_08D80A {
namespace {

using namespace bank08;

constexpr uint16_t kDp = 0x0600;
constexpr uint16_t kText = 0x1800;

class Range08D5A6Text : public ShutdownAfterEach {};

TEST_F(Range08D5A6Text, RowsAndAliases) {
  const DispatchEntry *row = DispatchRow(0x08D80A);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fn[0], fn_08_D80A_M0X0);
  EXPECT_EQ(row->fn[2], fn_08_D80A_M1X0);
  EXPECT_EQ(row->fn[1], nullptr);
  EXPECT_EQ(row->fn[3], nullptr);
  EXPECT_NE(&fn_08_D80A, nullptr);
  EXPECT_TRUE(RowHoldsOnly(0x08D88D, 2, fn_08_D88D_M1X0));
  EXPECT_NE(&fn_08_D88D, nullptr);
}

// The text loop entered by JSL with either width.
GuestState Text(std::vector<uint8_t> text, uint8_t m, uint16_t x = 0x5000) {
  GuestState st = Sub(kDp);
  st.call_size = 3;
  st.m = m;
  st.x = x;
  st.y = kText;
  for (size_t i = 0; i < text.size(); ++i) st.ram[kText + i] = text[i];
  st.ram[kDp + 0x77] = 0x20;
  PutWord(st.ram, kDp + 0x72, 0x5100);
  return st;
}
RunResult RunText(const GuestState &st) {
  return RunNative(0x08D80A, st.m ? fn_08_D80A_M1X0 : fn_08_D80A_M0X0, st);
}

// An empty text runs no handler: X and Y stay, 8-bit A with Z set, with
// either width at entry.
TEST_F(Range08D5A6Text, EmptyTextRunsNoHandler) {
  for (uint8_t m : {1, 0}) {
    GuestState st = Text({0x00}, m);
    RunResult r = RunText(st);
    EXPECT_EQ(r.result, 0u) << +m;
    EXPECT_EQ(r.s, kStackTop) << +m;
    EXPECT_EQ(r.x, 0x5000) << +m;
    EXPECT_EQ(r.y, kText) << +m;
    EXPECT_EQ(r.m, 1) << +m;
    EXPECT_EQ(r.z, 1) << +m;
    EXPECT_EQ(r.a & 0xFF, 0x00) << +m;
    EXPECT_EQ(Changed(r, st), 0u) << +m;
  }
}

// Each byte goes to its handler: $10 and up a character, 1-6 blank cells,
// 7 a run by the next byte (its doubling's low byte only), 8 a character of
// the second set, 9 and $0A-$0F new lines from D+$72.
TEST_F(Range08D5A6Text, EachByteGoesToItsHandler) {
  struct Case {
    const char *what;
    std::vector<uint8_t> text;
    uint16_t x_after;
    uint16_t upper, lower;  // the words at $7E:5000 and $7E:5040 (0: none)
  } cases[] = {
      {"$10 is a character", {0x10, 0x00}, 0x5002, 0x2060, 0x2070},
      {"$FF is a character", {0xFF, 0x00}, 0x5002, 0x222F, 0x223F},
      {"$06: six blanks", {0x06, 0x00}, 0x500C, 0, 0},
      {"code 7 with $80 moves nothing", {0x07, 0x80, 0x00}, 0x5000, 0, 0},
      {"code 7 with $45", {0x07, 0x45, 0x00}, 0x508A, 0, 0},
      {"code 8 with $05: the second entry $11 on", {0x08, 0x05, 0x00}, 0x5002, 0x2225, 0x2236},
      {"code 8 with $17: $10 on", {0x08, 0x17, 0x00}, 0x5002, 0x2247, 0x2257},
      {"code 9: new line", {0x09, 0x00}, 0x5140, 0, 0},
      {"$0F: new line, a row skipped", {0x0F, 0x00}, 0x5180, 0, 0},
      {"$0A then $10", {0x0A, 0x10, 0x00}, 0x5182, 0, 0},
  };
  for (const Case &c : cases) {
    for (uint8_t m : {1, 0}) {
      GuestState st = Text(c.text, m);
      RunResult r = RunText(st);
      EXPECT_EQ(r.result, 0u) << c.what << " m " << +m;
      EXPECT_EQ(r.x, c.x_after) << c.what << " m " << +m;
      EXPECT_EQ(r.y, kText + c.text.size() - 1) << c.what << " m " << +m;
      EXPECT_EQ(Word(r.ram, 0x5000), c.upper) << c.what << " m " << +m;
      EXPECT_EQ(Word(r.ram, 0x5040), c.lower) << c.what << " m " << +m;
      EXPECT_EQ(r.m, 1) << c.what << " m " << +m;
    }
  }
  // The last case's character sits at the new line.
  GuestState st = Text({0x0A, 0x10, 0x00}, 1);
  RunResult r = RunText(st);
  EXPECT_EQ(Word(r.ram, 0x5180), 0x2060);
  EXPECT_EQ(Word(r.ram, kDp + 0x72), 0x5180);
}

// Both bodies give the same writes, registers and cycles, on a text with
// every class, with the D flag clear and set.
TEST_F(Range08D5A6Text, BothWidthsHaveEqualEffects) {
  const std::vector<uint8_t> text = {0x41, 0xF0, 0x03, 0x07, 0x80, 0x07, 0x0A, 0x08, 0x05, 0x08,
                                     0x17, 0x09, 0x0A, 0x0F, 0x10, 0x42, 0x65, 0x00};
  for (uint8_t dec : {0, 1}) {
    GuestState narrow = Text(text, 1);
    narrow.dec = dec;
    GuestState wide = Text(text, 0);
    wide.dec = dec;
    RunResult a = RunText(narrow);
    RunResult b = RunText(wide);
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(b.result, 0u);
    EXPECT_TRUE(a.ram == b.ram) << +dec;
    EXPECT_EQ(a.a, b.a) << +dec;
    EXPECT_EQ(a.x, b.x) << +dec;
    EXPECT_EQ(a.y, b.y) << +dec;
    EXPECT_EQ(a.m, b.m) << +dec;
    EXPECT_EQ(a.c, b.c) << +dec;
    EXPECT_EQ(a.z, b.z) << +dec;
    EXPECT_EQ(a.cycles, b.cycles) << +dec;
    EXPECT_EQ(a.s, b.s) << +dec;
    EXPECT_GT(Changed(a, narrow), 0u);  // D+$72 moved
  }
}

// A deadline met by the first character's store yields at the loop's return
// point $D818 (the handler is one group); the interpreter finishes the text
// with the same work RAM as the whole native run.
TEST_F(Range08D5A6Text, DeadlineInsideTheLoopHandsOverAtTheReturnPoint) {
  const std::vector<uint8_t> text = {0x41, 0x06, 0x42, 0x09, 0x43, 0x00};
  GuestState st = Text(text, 1);
  RunResult whole = RunText(st);
  Shutdown();
  const std::vector<uint8_t> caller = {0x22, 0x0A, 0xD8, 0x08, 0xCB};  // JSL $08D80A, WAI
  EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x7F0000, caller, 0x5000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08D818u);
  EXPECT_EQ(g_ram[0x5000] | g_ram[0x5001] << 8, 0x20C1);
  EXPECT_EQ(g_ram[0x5002], 0x00);  // the rest not drawn yet
  interp_bridge_run_until_quiescent(&g_cpu, 0x08D818);
  EXPECT_EQ(g_cpu.S, kStackTop);
  for (uint32_t at = 0x5000; at < 0x5200; ++at) EXPECT_EQ(g_ram[at], whole.ram[at]) << std::hex << at;
  EXPECT_EQ(g_ram[kDp + 0x72] | g_ram[kDp + 0x73] << 8, 0x5140);
}

// ---------------------------------------------------------------------------
// The block writer $D88D.

GuestState Blocks(std::vector<uint8_t> text, uint16_t x, uint8_t dp75) {
  GuestState st = Sub(kDp);
  st.x = x;
  st.y = kText;
  for (size_t i = 0; i < text.size(); ++i) st.ram[kText + i] = text[i];
  st.ram[kDp + 0x75] = dp75;
  return st;
}
// The six cells of a block.
constexpr uint16_t kCells[6] = {0x00, 0x02, 0x40, 0x42, 0x80, 0x82};

// With D+$75 = $57 the table $A978 + the word D+$74 wraps within bank 08
// to $0078 + the selector: the blocks come from work RAM the test fills.
// Each selector fills the six cells and moves X on by 4; a prefix byte
// ($80 or more) moves X back by 4 and takes the next byte as selector.
TEST_F(Range08D5A6Text, BlockWriterCells) {
  struct Case {
    const char *what;
    std::vector<uint8_t> text;
    uint16_t x;
    std::vector<std::pair<uint16_t, uint8_t>> blocks;  // (position, selector)
    uint16_t x_after;
  } cases[] = {
      {"two blocks", {0x10, 0x20, 0x00}, 0x6100, {{0x6100, 0x10}, {0x6104, 0x20}}, 0x6108},
      {"a prefix first", {0x80, 0x10, 0x00}, 0x6104, {{0x6100, 0x10}}, 0x6104},
      {"a prefix over the block before", {0x10, 0xFF, 0x30, 0x00}, 0x6100, {{0x6100, 0x30}}, 0x6104},
      {"empty", {0x00}, 0x6100, {}, 0x6100},
  };
  for (const Case &c : cases) {
    GuestState st = Blocks(c.text, c.x, 0x57);
    for (uint32_t i = 0; i < 0x40; ++i) st.ram[0x0078 + i] = (uint8_t)(0xA0 + i);
    RunResult r = RunNative(0x08D88D, fn_08_D88D_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    for (const auto &b : c.blocks)
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r.ram[b.first + kCells[k]], 0xA0 + b.second + k) << c.what << " " << k;
    // The bytes between the cells stay.
    EXPECT_EQ(r.ram[0x6101], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x6141], 0x00) << c.what;
    EXPECT_EQ(r.x, c.x_after) << c.what;
    EXPECT_EQ(r.y, kText + c.text.size() - 1) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x00) << c.what;
    EXPECT_EQ(r.z, 1) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    if (!c.blocks.empty()) {
      EXPECT_EQ(Word(r.ram, kDp + 0x72), kText + c.text.size() - 1) << c.what;
    }
  }
}

// A table offset of $FFFB: the reads at displacements 1 to 4 stay in bank
// 08 ($FFFC-$FFFF of the image), the read at displacement 5 comes from
// $09:0000 (low work RAM), the read at displacement 0 from $08:FFFB; and
// cells at X above $FF7D reach bank $7F.
TEST_F(Range08D5A6Text, BlockWriterReadsCarryIntoTheNextBank) {
  // The prefix takes $83 as the selector: $A978 + $5683 = $FFFB.
  GuestState st = Blocks({0x80, 0x83, 0x00}, 0xFFC4, 0x56);
  st.ram[0x0000] = 0x5A;
  RunResult r = RunNative(0x08D88D, fn_08_D88D_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  const std::vector<uint8_t> &rom = GuestImage();
  auto rom08 = [&](uint16_t a) { return rom[0x08 * 0x8000 + (a & 0x7FFF)]; };
  EXPECT_EQ(r.ram[0xFFC0], rom08(0xFFFB));
  EXPECT_EQ(r.ram[0xFFC2], rom08(0xFFFC));
  EXPECT_EQ(r.ram[0x10000], rom08(0xFFFD));  // $7E:FFC0 + $40 is $7F:0000
  EXPECT_EQ(r.ram[0x10002], rom08(0xFFFE));
  EXPECT_EQ(r.ram[0x10040], rom08(0xFFFF));
  EXPECT_EQ(r.ram[0x10042], 0x5A);
  EXPECT_EQ(r.x, 0xFFC4);
}

}  // namespace
}  // namespace gamecode::range_08D80A

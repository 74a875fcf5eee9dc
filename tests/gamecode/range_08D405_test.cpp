// The generated frame drawing of bank 08 at $D405-$D51E on the
// reconstructed image: $D405 sets three frames' parameters for $D4DF, which
// draws the top row ($D4E9), the sides ($D51E) and the bottom row ($D54A)
// into the map at $7E:6000, run natively with D = $0600 and DB = $08.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

// Entry, variant, slot index of the variant.
#define KVL_RANGE_ROWS(X) X(D405, M1X0, 2) X(D4DF, M1X0, 2) X(D4E9, M1X0, 2) X(D51E, M0X0, 0)

#define KVL_DECLARE(a, v, s) KVL_DECLARE_ENTRY(fn, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08D405 {
namespace {

using namespace bank08;

constexpr uint16_t kDp = 0x0600;

class Range08D405 : public ShutdownAfterEach {};

TEST_F(Range08D405, RowsAndAliases) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, v, s) {0x08##a, s, fn_08_##a##_##v, fn_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// A frame's parameters: rows, width, row address, base word high byte.
GuestState Frame(uint16_t rows, uint16_t width, uint16_t at, uint8_t high, uint8_t m = 1) {
  GuestState st = Sub(kDp);
  st.m = m;
  PutWord(st.ram, kDp + 0x72, rows);
  PutWord(st.ram, kDp + 0x74, width);
  PutWord(st.ram, kDp + 0x76, at);
  st.ram[kDp + 0x79] = high;
  return st;
}

// The top row: W = D+$79:$3A, width - 1 words W + 1, W OR $4000; the next
// base word (W AND $BFFF) + 2 and the row address $40 on; 16-bit A. A base
// word with bit 14 set ends in W itself; an odd high byte keeps its bit 0.
TEST_F(Range08D405, TopRow) {
  struct Case {
    uint16_t width;
    uint8_t high;
    uint16_t w, right, next_base;
  } cases[] = {{0x1B, 0x10, 0x103A, 0x503A, 0x103C}, {0x02, 0x14, 0x143A, 0x543A, 0x143C},
               {0x04, 0x40, 0x403A, 0x403A, 0x003C}, {0x03, 0xC0, 0xC03A, 0xC03A, 0x803C},
               {0x05, 0x11, 0x113A, 0x513A, 0x113C}};
  for (const Case &c : cases) {
    GuestState st = Frame(0x0002, c.width, 0x6044, c.high);
    RunResult r = RunNative(0x08D4E9, fn_08_D4E9_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, 0x6044), c.w) << std::hex << c.w;
    for (uint16_t i = 1; i < c.width; ++i)
      EXPECT_EQ(Word(r.ram, 0x6044 + 2 * i), (uint16_t)(c.w + 1)) << std::hex << c.w << " " << i;
    EXPECT_EQ(Word(r.ram, 0x6044 + 2 * c.width), c.right) << std::hex << c.w;
    EXPECT_EQ(Word(r.ram, 0x6046 + 2 * c.width), 0x0000);
    EXPECT_EQ(Word(r.ram, kDp + 0x78), c.next_base) << std::hex << c.w;
    EXPECT_EQ(Word(r.ram, kDp + 0x76), 0x6084);
    EXPECT_EQ(r.x, 0x6044 + 2 * c.width);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.m, 0);
  }
}

// A width of 1: the first DEY leaves Y = 0 and the loop's DEY wraps it, so
// 65536 middle words would follow (over the whole bank, the stack with it).
// Called from interpreted code in bank 08 (work RAM at $08:1E00), a deadline
// met by the 1000th middle word's store yields at the loop head after that
// pass, with Y counted down from $10000.
TEST_F(Range08D405, TopRowOfWidthOneWrapsItsCount) {
  GuestState st = Frame(0x0002, 0x01, 0x6044, 0x10);
  const std::vector<uint8_t> caller = {0x20, 0xE9, 0xD4, 0xCB};  // JSR $D4E9, WAI
  EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x081E00, caller, 0x6044 + 2 * 1000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08D4FDu);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(g_cpu.Y, 0x10000 - 1000);
  EXPECT_EQ(g_cpu.X, 0x6046 + 2 * 1000);
  EXPECT_EQ(g_ram[0x6044] | g_ram[0x6045] << 8, 0x103A);
  for (uint32_t i = 1; i <= 1000; ++i)
    ASSERT_EQ(g_ram[0x6044 + 2 * i] | g_ram[0x6045 + 2 * i] << 8, 0x103B) << i;
  EXPECT_EQ(g_ram[0x6046 + 2 * 1000], 0x00);  // the next word not yet
}

// The sides of the first frame: $103C at $7E:6084 and $60C4, $503C at
// $60BA and $60FA; the row address $6104 and the row count 0 after.
TEST_F(Range08D405, SidesOfTheFirstFrame) {
  GuestState st = Frame(0x0002, 0x1B, 0x6084, 0x10, 0);
  PutWord(st.ram, kDp + 0x78, 0x103C);
  RunResult r = RunNative(0x08D51E, fn_08_D51E_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, 0x6084), 0x103C);
  EXPECT_EQ(Word(r.ram, 0x60C4), 0x103C);
  EXPECT_EQ(Word(r.ram, 0x60BA), 0x503C);
  EXPECT_EQ(Word(r.ram, 0x60FA), 0x503C);
  EXPECT_EQ(Word(r.ram, 0x6104), 0x0000);
  EXPECT_EQ(Word(r.ram, kDp + 0x76), 0x6104);
  EXPECT_EQ(Word(r.ram, kDp + 0x72), 0x0000);
  EXPECT_EQ(Word(r.ram, kDp + 0x78), 0x103C);
  EXPECT_EQ(r.x, 0x60FA);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(Changed(r, st), 3u);  // D+$72 and D+$76-D+$77; the map lies above low RAM
}

// A row count of 0 wraps: 65536 rows, every $40 bytes around the bank, and
// the row address back where it began. The width puts the right-hand words
// $10 on, so no word reaches the stack.
TEST_F(Range08D405, SidesWithNoRowsRun65536Rows) {
  GuestState st = Frame(0x0000, 0x08, 0x2000, 0x00, 0);
  PutWord(st.ram, kDp + 0x78, 0x2345);
  RunResult r = RunNative(0x08D51E, fn_08_D51E_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Word(r.ram, kDp + 0x72), 0x0000);
  EXPECT_EQ(Word(r.ram, kDp + 0x76), 0x2000);
  for (uint32_t at : {0x2000u, 0x2040u, 0x8000u, 0xFFC0u, 0x1FC0u})
    EXPECT_EQ(Word(r.ram, at), 0x2345) << std::hex << at;
  for (uint32_t at : {0x2010u, 0xFFD0u}) EXPECT_EQ(Word(r.ram, at), 0x6345) << std::hex << at;
}

// The whole drawing of $D405: each frame's top-left corner and its first
// side word (rows $40 apart), the bottom rows from $D54A, the joint words,
// and 16-bit A on return.
TEST_F(Range08D405, ThreeFramesAndTheirJoints) {
  GuestState st = Sub(kDp);
  RunResult r = RunNative(0x08D405, fn_08_D405_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  struct Frame {
    uint16_t at, width, rows;
    uint16_t w;
  } frames[] = {{0x6044, 0x1B, 2, 0x103A}, {0x6148, 0x17, 0x10, 0x143A}, {0x65C4, 0x1B, 2, 0x0C3A}};
  for (const Frame &f : frames) {
    EXPECT_EQ(Word(r.ram, f.at), f.w) << std::hex << f.at;
    EXPECT_EQ(Word(r.ram, f.at + 2), f.w + 1) << std::hex << f.at;
    EXPECT_EQ(Word(r.ram, f.at + 0x40), f.w + 2) << std::hex << f.at;  // the left side
    EXPECT_EQ(Word(r.ram, f.at + 0x40 + 2 * f.width), (f.w + 2) | 0x4000) << std::hex << f.at;
    // The bottom row of $D54A under the last side row: E OR $8000 first.
    uint16_t bottom = f.at + 0x40 * (f.rows + 1);
    EXPECT_EQ(Word(r.ram, bottom), f.w | 0x8000) << std::hex << f.at;
  }
  struct Joint {
    uint16_t at, word;
  } joints[] = {{0x65D8, 0x4C3D}, {0x65E8, 0x4C3D}, {0x6618, 0x4C3C}, {0x6628, 0x4C3C},
                {0x6658, 0x4C3C}, {0x6668, 0x4C3C}, {0x6698, 0xCC3D}, {0x66A8, 0xCC3D}};
  for (const Joint &j : joints) EXPECT_EQ(Word(r.ram, j.at), j.word) << std::hex << j.at;
  EXPECT_EQ(r.a, 0xCC3D);
  EXPECT_EQ(r.m, 0);
  EXPECT_TRUE(r.writes.empty());
}

// $D4DF on its own: the frame's three parts with 16-bit A after.
TEST_F(Range08D405, OneFrame) {
  GuestState st = Frame(0x0003, 0x05, 0x6100, 0x20);
  RunResult r = RunNative(0x08D4DF, fn_08_D4DF_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Word(r.ram, 0x6100), 0x203A);
  EXPECT_EQ(Word(r.ram, 0x610A), 0x603A);
  for (uint16_t row = 1; row <= 3; ++row) {
    EXPECT_EQ(Word(r.ram, 0x6100 + 0x40 * row), 0x203C) << row;
    EXPECT_EQ(Word(r.ram, 0x610A + 0x40 * row), 0x603C) << row;
  }
  EXPECT_EQ(Word(r.ram, 0x6200), 0xA03A);  // the bottom row's first word
  EXPECT_EQ(r.m, 0);
}

}  // namespace
}  // namespace gamecode::range_08D405

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

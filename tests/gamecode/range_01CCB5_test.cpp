// The generated routines of bank 01 $CCB5 and $CDB8 on the reconstructed
// image: the run-list copy from the directory in bank $0D and the outline of
// an entry of the corner-set table with its divider. The image's run lists
// and corner sets are test data (bank 0D from $8A00, bank 01 at $DD7A).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bank01_chain_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

uint32_t fn_01_CCB5_M1X0(CpuState *cpu);
void fn_01_CCB5(CpuState *cpu);
uint32_t bank_01_CDB8_M1X0(CpuState *cpu);
void bank_01_CDB8(CpuState *cpu);

namespace gamecode::range_01CCB5 {
namespace {

class Range01CCB5 : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;  // the direct page of the dispatch chain

// The work-RAM offsets from $2000 up (bank $7E above low RAM, and bank $7F)
// whose bytes the run changed.
std::vector<uint32_t> ChangedAbove2000(const RunResult &r, const GuestState &st) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0x2000; i < r.ram.size(); ++i)
    if (r.ram[i] != st.ram[i]) out.push_back(i);
  return out;
}

TEST_F(Range01CCB5, EveryEntryHasItsRowWrapperAndAlias) {
  ExpectRowsAndAliases({
      {0x01CCB5, 2, fn_01_CCB5_M1X0, fn_01_CCB5},
      {0x01CDB8, 2, bank_01_CDB8_M1X0, bank_01_CDB8},
  });
  EXPECT_EQ(DispatchRow(0x01CCB6), nullptr);
  EXPECT_EQ(DispatchRow(0x01CDB9), nullptr);
}

// ---------------------------------------------------------------------------
// The run-list copy.

// What a run list leaves, walked from its first byte: the words by their
// bank-$7E address (a later run's word replacing an earlier one), the
// address of the ending zero word and the word after the last one written.
struct Copied {
  std::map<uint16_t, uint16_t> words;
  uint16_t end = 0;
  uint16_t next_dest = 0;
  bool any = false;
};
Copied Walk(uint16_t list, const std::function<uint8_t(uint16_t)> &byte) {
  Copied c;
  uint16_t at = list;
  auto word = [&](uint16_t a) { return (uint16_t)(byte(a) | byte((uint16_t)(a + 1)) << 8); };
  for (uint16_t dest = word(at); dest != 0; dest = word(at)) {
    uint8_t n = byte((uint16_t)(at + 2));
    at = (uint16_t)(at + 3);
    for (int i = 0; i < n; ++i, at = (uint16_t)(at + 2), dest = (uint16_t)(dest + 2)) c.words[dest] = word(at);
    c.next_dest = dest;
    c.any = true;
  }
  c.end = at;
  return c;
}

void ExpectCopied(const RunResult &r, const GuestState &st, const Copied &want, uint16_t d2_before) {
  for (const auto &w : want.words) EXPECT_EQ(Word(r, w.first), w.second) << std::hex << w.first;
  for (uint32_t at : ChangedAbove2000(r, st))
    EXPECT_TRUE(want.words.count((uint16_t)(at & ~1u))) << "stray store at " << std::hex << at;
  EXPECT_EQ(Word(r, 0x00D0), want.end);
  EXPECT_EQ(r.x, want.end);
  EXPECT_EQ(Word(r, 0x00D2), want.any ? want.next_dest : d2_before);
  EXPECT_EQ(r.a, 0x0000);
  if (want.any) {
    EXPECT_EQ(r.y, 0x0000);
  }
}

// Every selector the callers pass ($00-$28) and three past them ($80 has
// bit 7 set: its entry lies 128 bytes past entry 0), each with a high byte
// in A that the copy ignores: the image's lists through the directory that
// the word $0D:8022 names.
TEST_F(Range01CCB5, CopyWritesTheRunsOfTheSelectedList) {
  const uint16_t dir = ImageWordAt(0x0D8022);
  std::vector<uint16_t> selectors;
  for (uint16_t s = 0x00; s <= 0x28; s += 2) selectors.push_back(s);
  selectors.push_back(0x2A);
  selectors.push_back(0xFE);
  selectors.push_back(0x80);
  for (uint16_t s : selectors) {
    SCOPED_TRACE(testing::Message() << "selector " << std::hex << s);
    const uint16_t list = ImageWordAt(0x0D0000 | (uint16_t)(dir + s));
    const Copied want = Walk(list, [](uint16_t a) { return ImageByteAt(0x0D0000 | a); });
    EXPECT_EQ(want.any, s <= 0x28) << "the callers' lists hold runs, the others none";
    GuestState st = Utility();
    st.a = (uint16_t)(0xA500 | s);
    PutWord(&st, 0x00D2, 0x4321);
    RunResult r = RunNative(0x01CCB5, fn_01_CCB5_M1X0, st);
    ExpectReturned(r);
    ExpectCopied(r, st, want, 0x4321);
  }
}

// The directory moved into low RAM (bank $0D's $0000-$1FFF are work RAM)
// for lists of the shapes the copy must handle.
void DirectoryAt1000() { PatchImage(0x0D8022, {0x00, 0x10}); }

// One run of COUNT words $A000, $A001, ... to DEST, then the end word.
std::vector<uint8_t> OneRunList(uint16_t dest, uint8_t count) {
  std::vector<uint8_t> list = {(uint8_t)dest, (uint8_t)(dest >> 8), count};
  for (int i = 0; i < count; ++i) {
    list.push_back((uint8_t)i);
    list.push_back(0xA0);
  }
  list.push_back(0x00);
  list.push_back(0x00);
  return list;
}
std::map<uint16_t, uint16_t> OneRunWords(uint16_t dest, uint8_t count) {
  std::map<uint16_t, uint16_t> words;
  for (int i = 0; i < count; ++i) words[(uint16_t)(dest + 2 * i)] = (uint16_t)(0xA000 + i);
  return words;
}

TEST_F(Range01CCB5, CopyHandlesEachShapeOfRun) {
  struct Case {
    const char *what;
    std::vector<uint8_t> list;  // at $0D:1100
    std::map<uint16_t, uint16_t> words;
    uint16_t end, d2;
  } cases[] = {
      {"a count of 1, the next run five bytes after it",
       {0x00, 0x60, 0x01, 0x34, 0x12, 0x10, 0x60, 0x02, 0xCD, 0xAB, 0x55, 0x55, 0x00, 0x00},
       {{0x6000, 0x1234}, {0x6010, 0xABCD}, {0x6012, 0x5555}},
       0x110C,
       0x6014},
      {"the count from the low byte of a word: the first data byte $FF",
       {0x00, 0x60, 0x02, 0xFF, 0x12, 0x00, 0x34, 0x00, 0x00},
       {{0x6000, 0x12FF}, {0x6002, 0x3400}},
       0x1107,
       0x6004},
      {"an empty list: nothing written, $00D2 kept", {0x00, 0x00}, {}, 0x1100, 0xBEEF},
      {"overlapping runs: the later run's word stays",
       {0x00, 0x60, 0x03, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x02, 0x60, 0x01, 0x44, 0x44, 0x00, 0x00},
       {{0x6000, 0x1111}, {0x6002, 0x4444}, {0x6004, 0x3333}},
       0x110E,
       0x6004},
      {"a count with bit 7 set: all $81 words", OneRunList(0x6000, 0x81), OneRunWords(0x6000, 0x81), 0x1205, 0x6102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Utility();
    st.a = 0x0006;
    st.y = 0x7777;
    PutWord(&st, 0x1006, 0x1100);
    Put(&st, 0x1100, c.list);
    PutWord(&st, 0x00D2, 0xBEEF);
    RunResult r = RunNative(0x01CCB5, fn_01_CCB5_M1X0, st, DirectoryAt1000);
    ExpectReturned(r);
    Copied want;
    want.words = c.words;
    want.end = c.end;
    want.next_dest = c.d2;
    want.any = !c.words.empty();
    ExpectCopied(r, st, want, 0xBEEF);
    if (!want.any) {
      EXPECT_EQ(r.y, 0x7777) << "no run: Y untouched";
    }
  }
}

TEST_F(Range01CCB5, CopyTakesTheSelectorFromTheLowByteOfA) {
  std::vector<RunResult> runs;
  for (uint16_t a : {0x0006, 0x0106, 0xFF06}) {
    GuestState st = Utility();
    st.a = a;
    PutWord(&st, 0x1006, 0x1100);
    PutWord(&st, 0x1106, 0x1200);  // what the whole word $0106 would select
    Put(&st, 0x1100, {0x00, 0x60, 0x01, 0x06, 0x00, 0x00, 0x00});
    Put(&st, 0x1200, {0x00, 0x61, 0x01, 0x06, 0x01, 0x00, 0x00});
    runs.push_back(RunNative(0x01CCB5, fn_01_CCB5_M1X0, st, DirectoryAt1000));
    ExpectReturned(runs.back());
    Shutdown();
  }
  EXPECT_EQ(Word(runs[0], 0x6000), 0x0006);
  EXPECT_EQ(Word(runs[0], 0x6100), 0x0000);
  for (const RunResult &r : runs) EXPECT_EQ(r.ram, runs[0].ram);
}

// The low byte of A is the directory entry's byte offset as it stands: an
// odd one reads the word that starts at that byte.
TEST_F(Range01CCB5, AnOddSelectorReadsTheWordAtThatByte) {
  GuestState st = Utility();
  st.a = 0x0007;
  PutWord(&st, 0x1006, 0x1100);
  st.ram[0x1008] = 0x13;  // the word at $1007 is $1311
  Put(&st, 0x1100, {0x00, 0x60, 0x01, 0x06, 0x00, 0x00, 0x00});
  Put(&st, 0x1311, {0x00, 0x62, 0x01, 0x07, 0x00, 0x00, 0x00});
  RunResult r = RunNative(0x01CCB5, fn_01_CCB5_M1X0, st, DirectoryAt1000);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0x6200), 0x0007);
  EXPECT_EQ(r.ram[0x6000] | r.ram[0x6001] << 8, st.ram[0x6000] | st.ram[0x6001] << 8) << "the even offset's list is not read";
}

// A deadline met at the first store of a run yields at the top of the word
// loop, with the read and write addresses already past that word.
TEST_F(Range01CCB5, DeadlineInARunResumesAtTheWordLoop) {
  const uint16_t list = ImageWordAt(0x0D0000 | ImageWordAt(0x0D8022));
  const uint16_t dest = ImageWordAt(0x0D0000 | list);
  ASSERT_GT(ImageByteAt(0x0D0000 | (uint16_t)(list + 2)), 1) << "selector 0's first run has more than one word";
  GuestState st = Utility();
  st.a = 0x0000;
  EXPECT_EQ(RunWithDeadlineAtStore(0x01CCB5, st, dest), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01CCEAu);
  EXPECT_EQ(g_ram[dest] | g_ram[dest + 1] << 8, ImageWordAt(0x0D0000 | (uint16_t)(list + 3)));
  EXPECT_EQ(g_ram[dest + 2] | g_ram[dest + 3] << 8, 0x0000) << "the second word not yet copied";
  EXPECT_EQ(g_ram[0x00D0] | g_ram[0x00D1] << 8, list + 5);
  EXPECT_EQ(g_ram[0x00D2] | g_ram[0x00D3] << 8, dest + 2);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// The corner-set outline and its divider.

// The words the outline of base b with those corners and its divider leave
// at the corners and the six divider cells.
void ExpectOutlineAndDivider(const RunResult &r, uint16_t b, uint16_t tl, uint16_t bl, uint16_t tr, uint16_t br) {
  const uint16_t corner = (uint16_t)(0x3A + b);
  EXPECT_EQ(Word(r, tl), corner);
  EXPECT_EQ(Word(r, bl), (uint16_t)(corner + 0x8000));
  EXPECT_EQ(Word(r, br), (uint16_t)(corner + 0xC000));
  EXPECT_EQ(Word(r, tr), (uint16_t)((corner + 0xC000) & 0x7FFF));
  const uint16_t top = (uint16_t)((b & 0xFF00) | 0x3D);
  EXPECT_EQ(Word(r, tl + 0x04), top);
  EXPECT_EQ(Word(r, tl + 0xC4), (uint16_t)(top | 0x8000));
  EXPECT_EQ(Word(r, tl + 0x44), (uint16_t)((top & 0x7FFF) - 1));
  EXPECT_EQ(Word(r, tl + 0x84), (uint16_t)((top & 0x7FFF) - 1));
  EXPECT_EQ(Word(r, tl + 0x844), 0x022F);
  EXPECT_EQ(Word(r, tl + 0x884), 0x022F);
  EXPECT_EQ(Word(r, 0x00D6), tl);
  EXPECT_EQ(Word(r, 0x00D8), bl);
  EXPECT_EQ(Word(r, 0x00DA), tr);
  EXPECT_EQ(Word(r, 0x00DC), br);
  EXPECT_EQ(r.x, tl);
  EXPECT_EQ(r.y, br);
  EXPECT_EQ(r.a, 0x022F);
}

// Every entry of the table its callers index (0 to $38), and the indexes $40
// and $48 that the record page's index 8 and 9 give, which read the outline
// records after the table.
TEST_F(Range01CCB5, OutlineDrawsTheIndexedCornerSet) {
  struct Case {
    uint16_t index, base;
  } cases[] = {{0x00, 0x0C00}, {0x08, 0x1400}, {0x10, 0x8C00}, {0x18, 0x4C00}, {0x20, 0x0C00},
               {0x28, 0x2000}, {0x30, 0x0C00}, {0x38, 0x1800}, {0x40, 0x1800}, {0x48, 0x1C00}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << std::hex << c.index);
    const uint32_t at = 0x01DD7A + c.index;
    GuestState st = Utility();
    PutWord(&st, kDp + 0x30, c.index);
    PutWord(&st, 0x00D4, c.base);
    RunResult r = RunNative(0x01CDB8, bank_01_CDB8_M1X0, st);
    ExpectReturned(r);
    ExpectOutlineAndDivider(r, c.base, ImageWordAt(at), ImageWordAt(at + 2), ImageWordAt(at + 4),
                            ImageWordAt(at + 6));
  }
}

TEST_F(Range01CCB5, DividerTakesTheHighByteOfTheBase) {
  ASSERT_EQ(ImageWordAt(0x01DD7A), 0x5040) << "the first corner set's top-left";
  struct Case {
    uint16_t base;
    uint16_t row0, row1, row3;
  } cases[] = {{0x0C00, 0x0C3D, 0x0C3C, 0x8C3D}, {0x8C00, 0x8C3D, 0x0C3C, 0x8C3D}, {0x0CFF, 0x0C3D, 0x0C3C, 0x8C3D}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "base " << std::hex << c.base);
    GuestState st = Utility();
    PutWord(&st, 0x00D4, c.base);
    RunResult r = RunNative(0x01CDB8, bank_01_CDB8_M1X0, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, 0x5044), c.row0);
    EXPECT_EQ(Word(r, 0x5084), c.row1);
    EXPECT_EQ(Word(r, 0x50C4), c.row1);
    EXPECT_EQ(Word(r, 0x5104), c.row3);
    EXPECT_EQ(Word(r, 0x5884), 0x022F);
    EXPECT_EQ(Word(r, 0x58C4), 0x022F);
    EXPECT_EQ(Word(r, 0x5904), 0x0000) << "nothing in the next map's row 3";
    EXPECT_EQ(Word(r, 0x5844), 0x0000) << "nor in its row 0";
  }
}

// The table is read through the data bank: with DB = $7E it lies in work
// RAM at $DD7A.
TEST_F(Range01CCB5, OutlineReadsTheTableThroughTheDataBank) {
  GuestState st = Utility();
  st.db = 0x7E;
  PutWord(&st, kDp + 0x30, 0x0010);
  PutWord(&st, 0x00D4, 0x0C00);
  const uint16_t corners[4] = {0x5200, 0x52C0, 0x5210, 0x52D0};
  for (int i = 0; i < 4; ++i) PutWord(&st, 0xDD8A + 2 * i, corners[i]);
  RunResult r = RunNative(0x01CDB8, bank_01_CDB8_M1X0, st);
  ExpectReturned(r);
  ExpectOutlineAndDivider(r, 0x0C00, 0x5200, 0x52C0, 0x5210, 0x52D0);
  EXPECT_EQ(Word(r, 0x5202), 0x0C3B) << "the top row between the corners";
  EXPECT_EQ(Word(r, 0x5240), 0x0C3C) << "the left column";
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line: the run-list copy
// reads bank $0D and writes bank $7E, and the corner-set outline with its
// divider (through $01:CD20) writes bank $7E only.
TEST(Range01CCB5Writes, CopyAndOutlineStoreNoRegister) {
  CheckFirstCaseWrites({{0x01CCB5, nullptr}, {0x01CDB8, nullptr}});
}

}  // namespace
}  // namespace gamecode::range_01CCB5

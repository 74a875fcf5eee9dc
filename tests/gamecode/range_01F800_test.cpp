// The generated routines of bank 01 $F800-$FFFF on the reconstructed image:
// the sprite builder $F800/$F803 with its record list ($F9A1, $F9E2, $FA14,
// $FA3A) and the small column writer $FDFA, run natively against the OAM
// image in low work RAM with D = $0900.
//
// Sections, in file order: The record list; The sprite builder $F800/$F803,
// far-called with the list at $7E:2000; The small column writer $FDFA.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"

// Every entry of $F800-$FFFF this file covers: address and name prefix.
#define KVL_SPRITE_ROWS(X) X(F800, fn) X(F803, fn) X(F9A1, fn) X(F9E2, fn) X(FA14, fn) X(FA3A, fn) X(FDFA, fn)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_SPRITE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_01_FB90_M1X0(CpuState *cpu);
uint32_t fn_01_FBC2_M1X0(CpuState *cpu);
uint32_t fn_01_FBD9_M1X0(CpuState *cpu);
uint32_t fn_01_FBF5_M1X0(CpuState *cpu);
uint32_t fn_01_FC93_M1X0(CpuState *cpu);
uint32_t fn_01_FD2C_M1X0(CpuState *cpu);

namespace gamecode::range_01F800 {
namespace {

constexpr uint32_t kDp = 0x0900;
constexpr uint32_t kList = 0x2000;  // in bank $7E, the list's data bank
constexpr uint8_t kPulledP = 0x24;  // the P byte the builder pushed (M and I set)

class Range01F800 : public ShutdownClearingDeadline {};

TEST_F(Range01F800, EveryEntryHasItsRowWrapperAndAlias) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_SPRITE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// The record list: bytes 1-3 of the entries at $7E:0180 + X from the list at
// $7E:2000, entered as the builder's body would reach each entry: its P byte
// above the far return.

struct Record {
  uint8_t e6, fb, prev;  // [$E6], [$FB], [$86]
  uint8_t attr;          // [$83]
  uint16_t x;            // the next entry's offset
  std::vector<uint8_t> list;
};

GuestState RecordState(const Record &rec) {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x7E;
  st.x = rec.x;
  st.y = kList;
  st.call_size = 3;
  st.push_bytes = {kPulledP};
  st.ram[kDp + 0xE6] = rec.e6;
  st.ram[kDp + 0xFB] = rec.fb;
  st.ram[kDp + 0x86] = rec.prev;
  st.ram[kDp + 0x83] = rec.attr;
  for (uint32_t a = 0x0180; a < 0x0800; ++a) st.ram[a] = 0x55;
  Put(&st, kList, rec.list);  // work-RAM offset of $7E:2000
  return st;
}

RunResult RunRecords(const Record &rec) { return RunNative(0x01F9E2, fn_01_F9E2_M1X0, RecordState(rec)); }

// What every end of the list leaves: [$86] = [$FB], P pulled, the far
// return taken.
void ExpectEpilogue(const RunResult &r, uint8_t fb) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kDp + 0x86], fb);
  EXPECT_EQ(r.a & 0xFF, fb);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.i, 1);
  EXPECT_EQ(r.pb, 0x00);
  EXPECT_EQ(r.stack_depth, 0);
}

// The offset readers add the sign-extended byte to their base words, every
// 16-bit add with the carry clear whatever the carry was on entry (D = $0900,
// the stream at $7E:2000, [$E9] = [$EA] = [$EB] = 0).
TEST_F(Range01F800, OffsetReadersAddTheSignExtendedByteWithTheCarryClear) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    std::vector<uint8_t> bytes;
    uint8_t c;
    std::vector<std::pair<uint16_t, uint16_t>> words;  // direct-page word, value
  } cases[] = {
      {"$FBC2 -2", 0x01FBC2, fn_01_FBC2_M1X0, {0xFE}, 1, {{0xF4, 0x00FE}}},
      {"$FBC2 +2", 0x01FBC2, fn_01_FBC2_M1X0, {0x02}, 1, {{0xF4, 0x0102}}},
      {"$FBC2 -128", 0x01FBC2, fn_01_FBC2_M1X0, {0x80}, 0, {{0xF4, 0x0080}}},
      {"$FBD9 -2", 0x01FBD9, fn_01_FBD9_M1X0, {0xFE}, 1, {{0xF2, 0x01FE}}},
      {"$FBD9 +2", 0x01FBD9, fn_01_FBD9_M1X0, {0x02}, 1, {{0xF2, 0x0202}}},
      {"$FB90 -2, -2", 0x01FB90, fn_01_FB90_M1X0, {0xFE, 0xFE, 0x55}, 1, {{0xF2, 0x01FE}, {0xE4, 0x00FE}}},
      {"$FB90 +2, +2", 0x01FB90, fn_01_FB90_M1X0, {0x02, 0x02, 0xFF}, 1, {{0xF2, 0x0202}, {0xE4, 0x0102}}},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0900;
    st.db = 0x7E;
    st.y = 0x2000;
    st.c = c.c;
    st.a = 0xFFFF;  // the caller's A, high byte included, plays no part
    for (size_t k = 0; k < c.bytes.size(); ++k) st.ram[0x2000 + k] = c.bytes[k];
    st.ram[0x0988] = 0x00, st.ram[0x0989] = 0x02;  // [$88]w = $0200
    st.ram[0x098A] = 0x00, st.ram[0x098B] = 0x01;  // [$8A]w = $0100
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    for (const auto &w : c.words)
      EXPECT_EQ(r.ram[0x0900 + w.first] | r.ram[0x0901 + w.first] << 8, w.second) << c.what << " $" << std::hex << w.first;
  }
}

// The visible band of the row writers, its sum formed with the carry clear
// whatever the carry on entry: a large row ($FBF5, Y = [$F4]w) shows from
// $FFF1 to $00DF, a small one ($FC93, Y = [$E4]w) from $FFF9 to $00DF; a
// hidden entry gets Y = $E0. One entry at the image's start ($0180).
TEST_F(Range01F800, RowWritersShowTheirEntriesUpToLine223) {
  struct Case {
    bool large;
    uint16_t y;
    uint8_t c, byte1;
  } cases[] = {{true, 0x00DF, 1, 0xDF}, {true, 0x00E0, 0, 0xE0}, {true, 0xFFF1, 1, 0xF1}, {true, 0xFFF0, 0, 0xE0},
               {false, 0x00DF, 1, 0xDF}, {false, 0x00E0, 0, 0xE0}, {false, 0xFFF9, 1, 0xF9}, {false, 0xFFF8, 0, 0xE0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.large ? "large " : "small ") << std::hex << c.y << " c " << +c.c);
    GuestState st = OamStripState(kDp, 0, 0, 0, 0, 0x0040);
    st.c = c.c;
    PutWord(&st, kDp + (c.large ? 0xF4 : 0xE4), c.y);
    RunResult r = c.large ? RunNative(0x01FBF5, fn_01_FBF5_M1X0, st) : RunNative(0x01FC93, fn_01_FC93_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0181], c.byte1);
  }
}

// The large column writer $FD2C stores a hidden entry's bytes 0 and 1 as
// the word $E0E0, a visible one's as its X and Y.
TEST_F(Range01F800, LargeColumnHidesAnEntryWithE0InBothBytes) {
  // The band of a large entry: Y from $FFF1 to $00DF, both edges.
  for (uint16_t y : {0x00E0, 0x0010, 0x00DF, 0xFFF1, 0xFFF0}) {
    GuestState st = OamStripState(kDp, 0, 0, 0, 0, 0x0040);
    PutWord(&st, kDp + 0xF4, y);
    RunResult r = RunNative(0x01FD2C, fn_01_FD2C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const bool hidden = y == 0x00E0 || y == 0xFFF0;
    EXPECT_EQ(r.ram[0x0180], hidden ? 0xE0 : 0x40) << std::hex << y;
    EXPECT_EQ(r.ram[0x0181], hidden ? 0xE0 : (uint8_t)y) << std::hex << y;
  }
}

TEST_F(Range01F800, ListAtItsCountEndsWithoutReadingACommand) {
  // The command byte would write an entry; [$E6] = [$FB] leaves it unread.
  RunResult r = RunRecords({5, 5, 4, 0x20, 0x0014, {0x80, 0x11}});
  ExpectEpilogue(r, 5);
  EXPECT_EQ(r.y, kList);
  EXPECT_EQ(r.x, 0x0014);
  EXPECT_EQ(r.ram[0x0194], 0x55);
  EXPECT_EQ(r.ram[0x0195], 0x55);
  EXPECT_EQ(r.ram[0x0196], 0x55);
}

TEST_F(Range01F800, EntriesLeftFromThePreviousListAreParked) {
  struct Case {
    uint8_t e6, prev;
    int marked;
  } cases[] = {
      {5, 4, 0},  // more entries than before: none marked
      {5, 5, 0},  // as many
      {5, 6, 1},  // one: the first store alone, then the epilogue
      {3, 9, 6},  // several: through the marking loop
      {0, 0x20, 0x20},
  };
  for (const Case &c : cases) {
    uint16_t x = (uint16_t)(4 * c.e6);
    RunResult r = RunRecords({c.e6, c.e6, c.prev, 0x20, x, {}});
    SCOPED_TRACE(::testing::Message() << (int)c.e6 << " " << (int)c.prev);
    ExpectEpilogue(r, c.e6);
    for (int k = 0; k < 0x40; ++k) {
      uint32_t e = 0x0180 + 4 * k;
      bool parked = k >= c.e6 && k < c.e6 + c.marked;
      EXPECT_EQ(r.ram[e + 1], parked ? 0xE0 : 0x55) << k;
      EXPECT_EQ(r.ram[e], 0x55) << k;
      EXPECT_EQ(r.ram[e + 2], 0x55) << k;
    }
    // X ends at the last entry marked, or where it was.
    EXPECT_EQ(r.x, c.marked ? x + 4 * (c.marked - 1) : x);
    EXPECT_EQ(r.y, c.marked ? 0 : kList);
  }
}

TEST_F(Range01F800, MarkingLoopEntryParksTheEntriesAfterX) {
  GuestState st = RecordState({0, 7, 0, 0, 0x0010, {}});
  st.a = 0x00E0;
  st.y = 0xFFFD;  // three entries
  RunResult r = RunNative(0x01F9A1, fn_01_F9A1_M1X0, st);
  ExpectEpilogue(r, 7);
  const uint8_t want[] = {0x55, 0xE0, 0xE0, 0xE0, 0x55};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r.ram[0x0191 + 4 * k], want[k]) << k;
  EXPECT_EQ(r.x, 0x001C);
  EXPECT_EQ(r.y, 0);
}

// One entry-producing command from [$E6] = 0 to [$FB] = its count.
struct Command {
  std::vector<uint8_t> list;
  uint8_t attr;
  std::vector<std::pair<uint8_t, uint8_t>> entries;  // bytes 2 and 3
  uint16_t y_after;                                   // list bytes consumed
};

TEST_F(Range01F800, EachCommandFormWritesItsEntries) {
  const Command cases[] = {
      // 1nnnn000 and 1nnnn110: tiles from the list, the attribute byte.
      {{0x80, 0x31}, 0x22, {{0x31, 0x22}}, 2},  // n = 0: one entry
      {{0x90, 0x31, 0x32, 0x33}, 0x22, {{0x31, 0x22}, {0x32, 0x22}, {0x33, 0x22}}, 4},
      {{0x8E, 0x41, 0x42}, 0x07, {{0x41, 0x07}, {0x42, 0x07}}, 3},
      {{0xFE, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50},
       0x07,
       {{0x41, 7}, {0x42, 7}, {0x43, 7}, {0x44, 7}, {0x45, 7}, {0x46, 7}, {0x47, 7}, {0x48, 7},
        {0x49, 7}, {0x4A, 7}, {0x4B, 7}, {0x4C, 7}, {0x4D, 7}, {0x4E, 7}, {0x4F, 7}, {0x50, 7}},
       17},  // n = 15
      // 1nnnn010: a step-1 run; its carry reaches byte 3.
      {{0x92, 0xFE}, 0x20, {{0xFE, 0x20}, {0xFF, 0x20}, {0x00, 0x21}}, 2},
      // A command after a step-1 run counts on from the run's end: 9 + 1.
      {{0xC2, 0x10, 0x80, 0x31},
       0x20,
       {{0x10, 0x20}, {0x11, 0x20}, {0x12, 0x20}, {0x13, 0x20}, {0x14, 0x20}, {0x15, 0x20}, {0x16, 0x20},
        {0x17, 0x20}, {0x18, 0x20}, {0x31, 0x20}},
       4},
      // 00nnnbbb: step-2 runs from bbb x $20, or the next byte for bbb = 7.
      {{0x08}, 0x30, {{0x00, 0x30}, {0x02, 0x30}}, 1},
      {{0x13}, 0x30, {{0x60, 0x30}, {0x62, 0x30}, {0x64, 0x30}}, 1},
      {{0x06}, 0x30, {{0xC0, 0x30}}, 1},
      {{0x0F, 0xFD}, 0x30, {{0xFD, 0x30}, {0xFF, 0x30}}, 2},
      // 01nnnbbb: bbb x $20 + $10, and $E0 (no list byte) for bbb = 7.
      {{0x41}, 0x30, {{0x30, 0x30}}, 1},
      {{0x4D}, 0x30, {{0xB0, 0x30}, {0xB2, 0x30}}, 1},
      {{0x47, 0x99}, 0x30, {{0xE0, 0x30}}, 1},
      {{0x7F}, 0x30, {{0xE0, 0x30}, {0xE2, 0x30}, {0xE4, 0x30}, {0xE6, 0x30}, {0xE8, 0x30}, {0xEA, 0x30},
                       {0xEC, 0x30}, {0xEE, 0x30}}, 1},  // n = 7
  };
  for (const Command &c : cases) {
    uint8_t n = (uint8_t)c.entries.size();
    RunResult r = RunRecords({0, n, 0, c.attr, 0x0008, c.list});
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.list[0]);
    ExpectEpilogue(r, n);
    for (uint8_t k = 0; k < n; ++k) {
      uint32_t e = 0x0188 + 4 * k;
      EXPECT_EQ(r.ram[e + 2], c.entries[k].first) << (int)k;
      EXPECT_EQ(r.ram[e + 3], c.entries[k].second) << (int)k;
      EXPECT_EQ(r.ram[e], 0x55) << (int)k;      // byte 0 untouched
      EXPECT_EQ(r.ram[e + 1], 0x55) << (int)k;  // byte 1 too
    }
    EXPECT_EQ(r.ram[0x0188 + 4 * n + 2], 0x55);
    EXPECT_EQ(r.ram[kDp + 0xE6], n);
    EXPECT_EQ(r.x, 0x0008 + 4 * n);
    EXPECT_EQ(r.y, kList + c.y_after);
    EXPECT_EQ(r.ram[kDp + 0xF1], 0);
  }
}

TEST_F(Range01F800, StepTwoRunsStartAtTheBaseOfTheirBits) {
  // One entry each (n = 0): bit 6 clear gives bbb x $20, the next list
  // byte for bbb = 7; bit 6 set gives bbb x $20 + $10, and $E0 for bbb = 7.
  struct Case {
    uint8_t command, base;
  } cases[] = {
      {0x00, 0x00}, {0x01, 0x20}, {0x02, 0x40}, {0x03, 0x60}, {0x04, 0x80}, {0x05, 0xA0},
      {0x06, 0xC0}, {0x07, 0x99}, {0x40, 0x10}, {0x41, 0x30}, {0x42, 0x50}, {0x43, 0x70},
      {0x44, 0x90}, {0x45, 0xB0}, {0x46, 0xD0}, {0x47, 0xE0},
  };
  for (const Case &c : cases) {
    RunResult r = RunRecords({0, 1, 0, 0x30, 0x0000, {c.command, 0x99}});
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.command);
    ExpectEpilogue(r, 1);
    EXPECT_EQ(Word(r, 0x0182), 0x3000 | c.base);
    EXPECT_EQ(r.ram[0x0186], 0x55);
    EXPECT_EQ(r.y, kList + (c.command == 0x07 ? 2 : 1));
  }
}

TEST_F(Range01F800, NonEntryCommandsAndTheAttributeCommands) {
  // 1nnnn100, 1xxxx101 and 1xxxx111 consume their byte alone; 1xxxx001
  // flips bit 6 of the attribute and 1xxxx011 masks it, each for the
  // entries after it only.
  RunResult r = RunRecords({0, 3, 0, 0x25, 0x0000,
                            {0x80, 0x10, 0xFC, 0xF5, 0x87, 0x81, 0x80, 0x20, 0x83, 0xF0, 0x0A, 0x80, 0x30}});
  ExpectEpilogue(r, 3);
  EXPECT_EQ(r.ram[0x0182], 0x10);
  EXPECT_EQ(r.ram[0x0183], 0x25);
  EXPECT_EQ(r.ram[0x0186], 0x20);
  EXPECT_EQ(r.ram[0x0187], 0x65);
  EXPECT_EQ(r.ram[0x018A], 0x30);
  EXPECT_EQ(r.ram[0x018B], 0x6A);  // ($65 AND $F0) OR $0A
  EXPECT_EQ(r.ram[kDp + 0x83], 0x6A);
  EXPECT_EQ(r.y, kList + 13);
}

TEST_F(Range01F800, CountPassedByACommandWrapsToItsTarget) {
  // [$FB] = 5: the first run of 8 passes it, 31 more runs of 8 wrap [$E6]
  // to 0 and a run of 5 meets it exactly.
  std::vector<uint8_t> list(1, 0x38);
  list.insert(list.end(), 31, 0x38);
  list.push_back(0x20);
  RunResult r = RunRecords({0, 5, 0, 0x01, 0x0000, list});
  ExpectEpilogue(r, 5);
  EXPECT_EQ(r.ram[kDp + 0xE6], 5);
  EXPECT_EQ(r.y, kList + 33);
  EXPECT_EQ(r.x, 4 * 261);
  // The last run from base 0 at entry 256 on.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r.ram[0x0182 + 4 * (256 + k)], 2 * k) << k;
}

TEST_F(Range01F800, RunEntriesTakeTheirValueAndCount) {
  // $FA14: the value in A and B, [$F0] = n, the count already added.
  GuestState st = RecordState({3, 3, 0, 0x00, 0x0004, {}});
  st.a = 0x21FE;
  st.ram[kDp + 0xF0] = 2;
  RunResult r = RunNative(0x01FA14, fn_01_FA14_M1X0, st);
  ExpectEpilogue(r, 3);
  const uint8_t tiles[] = {0xFE, 0x00, 0x02};
  const uint8_t attrs[] = {0x21, 0x22, 0x22};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.ram[0x0186 + 4 * k], tiles[k]) << k;
    EXPECT_EQ(r.ram[0x0187 + 4 * k], attrs[k]) << k;
  }
  EXPECT_EQ(r.ram[kDp + 0xF1], 0);

  // $FA3A: A = the command bits 2-6, Y past the command byte.
  st = RecordState({0, 2, 0, 0x20, 0x0000, {0x41, 0x42}});
  st.a = 0x0003;  // 1nnnn110 with n = 1
  r = RunNative(0x01FA3A, fn_01_FA3A_M1X0, st);
  ExpectEpilogue(r, 2);
  EXPECT_EQ(r.ram[0x0182], 0x41);
  EXPECT_EQ(r.ram[0x0186], 0x42);
  EXPECT_EQ(r.ram[0x0187], 0x20);
  EXPECT_EQ(r.y, kList + 2);
  st = RecordState({0, 3, 0, 0x20, 0x0000, {0xFE}});
  st.a = 0x0004;  // 1nnnn010 with n = 2
  r = RunNative(0x01FA3A, fn_01_FA3A_M1X0, st);
  ExpectEpilogue(r, 3);
  EXPECT_EQ(Word(r, 0x0182), 0x20FE);
  EXPECT_EQ(Word(r, 0x0186), 0x20FF);
  EXPECT_EQ(Word(r, 0x018A), 0x2100);
}

// ---------------------------------------------------------------------------
// The sprite builder $F800/$F803, far-called with the list at $7E:2000.

struct Builder {
  uint8_t attr_bits, attr_base;  // [$84], [$85]
  uint8_t flip;                  // [$8C]
  uint8_t prev;                  // [$86]
  uint16_t base_x, base_y;       // [$88]w, [$8A]w
  std::vector<uint8_t> list;
};

GuestState BuilderState(const Builder &b) {
  GuestState st = PlainState();
  st.d = 0x1234;  // the caller's; the builder sets its own
  st.db = 0x7E;
  st.y = kList;
  st.call_size = 3;
  st.ram[kDp + 0x84] = b.attr_bits;
  st.ram[kDp + 0x85] = b.attr_base;
  st.ram[kDp + 0x8C] = b.flip;
  st.ram[kDp + 0x86] = b.prev;
  PutWord(&st, kDp + 0x88, b.base_x);
  PutWord(&st, kDp + 0x8A, b.base_y);
  st.ram[kDp + 0xE8] = 0x00;
  for (uint32_t a = 0x0180; a < 0x0300; ++a) st.ram[a] = 0x55;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) st.ram[a] = 0x77;
  Put(&st, kList, b.list);
  return st;
}

RunResult RunBuilder(bool full, const Builder &b) {
  GuestState st = BuilderState(b);
  return full ? RunNative(0x01F800, fn_01_F800_M1X0, st) : RunNative(0x01F803, fn_01_F803_M1X0, st);
}

// The far return: P as the caller had it, D left at $0900.
void ExpectBuilderReturn(const RunResult &r) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.d, kDp);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
  EXPECT_EQ(r.pb, 0x00);
  EXPECT_EQ(r.stack_depth, 0);
}

// Four entries: a small row of two and a large one of two, then tiles.
const std::vector<uint8_t> kTwoRows = {0x04, 0x10, 0x11, 0x08, 0x04, 0x1C, 0x20,
                                       0x88, 0x31, 0x32, 0x08};

TEST_F(Range01F800, StripOnlyEntryReturnsAfterTheStripList) {
  Builder b{0x01, 0x20, 0x00, 0x09, 0x0040, 0x0050, kTwoRows};
  RunResult r = RunBuilder(false, b);
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.ram[kDp + 0xF9], 1);
  EXPECT_EQ(r.a, 0x0001);
  EXPECT_EQ(r.y, kList + 7);  // the record bytes unread
  EXPECT_EQ(r.ram[kDp + 0x86], 0x09);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(r.ram[0x0182 + 4 * k], 0x55) << k;
    EXPECT_EQ(r.ram[0x0183 + 4 * k], 0x55) << k;
    EXPECT_EQ(r.ram[0x0181 + 4 * k], k < 4 ? (k < 2 ? 0x54 : 0x60) : 0x55) << k;
  }
  // Small entries at $0040 + $08 on, 8 apart, at $0050 + $04; large ones
  // at $0040 + $20, 16 apart, at the first offset's $0050 + $10.
  const uint8_t xs[] = {0x48, 0x50, 0x60, 0x70};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.ram[0x0180 + 4 * k], xs[k]) << k;
  EXPECT_EQ(r.ram[0x0308], 0xA0);  // fields 00, 00, 10, 10
  EXPECT_EQ(r.ram[0x0309], 0x77);
}

TEST_F(Range01F800, FullEntryReadsTheRecordListFromEntry32Again) {
  Builder b{0x01, 0x20, 0x00, 0x06, 0x0040, 0x0050, kTwoRows};
  RunResult r = RunBuilder(true, b);
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.ram[kDp + 0xF9], 0);
  EXPECT_EQ(r.y, 0);  // the marking loop counts up to 0 in Y
  // Tiles $31, $32 with [$83] = $21, then a step-2 run from 0.
  const uint8_t tiles[] = {0x31, 0x32, 0x00, 0x02};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.ram[0x0182 + 4 * k], tiles[k]) << k;
    EXPECT_EQ(r.ram[0x0183 + 4 * k], 0x21) << k;
  }
  // The two entries the previous list had beyond four are parked.
  EXPECT_EQ(r.ram[0x0191], 0xE0);
  EXPECT_EQ(r.ram[0x0195], 0xE0);
  EXPECT_EQ(r.ram[0x0199], 0x55);
  EXPECT_EQ(r.ram[kDp + 0x86], 4);
  EXPECT_EQ(r.ram[kDp + 0x83], 0x21);
}

TEST_F(Range01F800, OrientationIsBit6XorTheFlipBit) {
  struct Case {
    uint8_t base, flip;
    bool flipped;
  } cases[] = {{0x20, 0x00, false}, {0x60, 0x01, false}, {0x20, 0x01, true}, {0x60, 0x00, true},
               {0x20, 0xFE, false},  // only bit 0 of [$8C] counts
               // A base with bit 0 set keeps it on every path.
               {0x21, 0x00, false}, {0x61, 0x01, false}, {0x21, 0x01, true}, {0x61, 0x00, true},
               // So does a base with bit 7 set.
               {0xA0, 0x00, false}, {0xE0, 0x01, false}, {0xA0, 0x01, true}, {0xE0, 0x00, true}};
  for (const Case &c : cases)
    for (uint8_t bits : {0x01, 0x02}) {  // [$84]: bit 0 set or clear
      RunResult r = RunBuilder(false, {bits, c.base, c.flip, 0, 0x0080, 0x0050, {0x01, 0x10, 0x0C, 0x10}});
      SCOPED_TRACE(::testing::Message() << std::hex << (int)c.base << " " << (int)c.flip << " " << (int)bits);
      ExpectBuilderReturn(r);
      EXPECT_EQ(r.ram[kDp + 0x83], (c.base & 0xBF) | (c.flipped ? 0x40 : 0) | bits);
      const uint8_t plain[] = {0x00, 0x00, 0x00, 0x10, 0x00, 0x08, 0x00};
      const uint8_t flip[] = {0xFF, 0xF1, 0xF9, 0xF0, 0xFF, 0xF8, 0xFF};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(r.ram[kDp + 0xE9 + i], c.flipped ? flip[i] : plain[i]) << i;
      // The offset $10 goes right of [$88]w, or mirrored to its left.
      EXPECT_EQ(r.ram[0x0180], c.flipped ? 0x60 : 0x90);
    }
}

// Strip lists of one command each after the header (count, vertical
// offset): what they consume and how many entries they write.
TEST_F(Range01F800, CommandsConsumeTheirOperandsAndCountTheirEntries) {
  struct Case {
    std::vector<uint8_t> commands;
    uint8_t entries;
    uint16_t consumed;  // list bytes after the header
  } cases[] = {
      {{0x00, 0x0C, 0x10}, 1, 3},             // hhhh0000 then one large entry
      {{0x03, 0x10, 0x20, 0x30}, 3, 4},       // aabbdd11, fields 0: three rows of one
      {{0xE7, 0x10, 0x20, 0x30}, 9, 4},       // fields 3, 2, 1: 4 + 3 + 2
      {{0x06, 0x00, 0x10, 0x20, 0x30}, 3, 5},  // hhhh0110, h = 0, e = 0
      {{0x26, 0x12, 0x10, 0x20, 0x30}, 8, 5},  // 3 + 2 + 3
      {{0x06, 0x82, 0x10, 0x20, 0x30}, 13, 5},  // e with bit 7 set: 1 + 9 + 3
      {{0x5A, 0x10, 0x20}, 4, 3},              // aabb1010: 2 + 2
      {{0x32, 0x10}, 4, 2},                    // a large column of 4
      {{0x44, 0x10, 0x00}, 5, 3},              // a large column of 5, its own offset
      {{0x18, 0x10, 0x00}, 2, 3},              // a large row of 2, its own offset
      {{0x29, 0x10, 0x00}, 3, 3},              // a small column of 3
      {{0x21, 0x10, 0x00}, 3, 3},              // a small row of 3
      {{0x2E, 0x10, 0x00, 0x18, 0x08, 0x20, 0x10}, 3, 7},  // three single small entries
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> list = {c.entries, 0x10};
    list.insert(list.end(), c.commands.begin(), c.commands.end());
    RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0040, list});
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.commands[0]);
    ExpectBuilderReturn(r);
    EXPECT_EQ(r.ram[kDp + 0xE6], c.entries);
    EXPECT_EQ(r.y, kList + 2 + c.consumed);
    EXPECT_NE(r.ram[0x0181 + 4 * (c.entries - 1)], 0x55);
    EXPECT_EQ(r.ram[0x0181 + 4 * c.entries], 0x55);
  }
}

TEST_F(Range01F800, SixteenRepeatsOfASingleLargeEntry) {
  std::vector<uint8_t> list = {16, 0x00, 0xFD};
  for (int k = 0; k < 16; ++k) list.insert(list.end(), {(uint8_t)(8 * k), (uint8_t)(4 * k)});
  RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0010, 0x0020, list});
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.y, kList + 3 + 32);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(r.ram[0x0180 + 4 * k], 0x10 + 8 * k) << k;
    EXPECT_EQ(r.ram[0x0181 + 4 * k], 0x20 + 4 * k) << k;
  }
  for (uint32_t g = 0; g < 4; ++g) EXPECT_EQ(r.ram[0x0308 + g], 0xAA) << g;
  EXPECT_EQ(r.ram[0x030C], 0x77);
}

TEST_F(Range01F800, StepToggleMirrorsTheRowsAndTwiceRestoresThem) {
  // $05 once: the large row of three steps left; twice: right again.
  struct Case {
    int toggles;
    uint8_t xs[3];
  } cases[] = {{0, {0x50, 0x60, 0x70}}, {1, {0x50, 0x40, 0x30}}, {2, {0x50, 0x60, 0x70}}};
  for (const Case &c : cases) {
    std::vector<uint8_t> list = {3, 0x00};
    list.insert(list.end(), c.toggles, 0x05);
    list.insert(list.end(), {0x2C, 0x10});
    RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0020, list});
    ExpectBuilderReturn(r);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.ram[0x0180 + 4 * k], c.xs[k]) << c.toggles << " " << k;
    EXPECT_EQ(Word(r, kDp + 0xEC), c.toggles == 1 ? 0xFFF0 : 0x0010);
    EXPECT_EQ(Word(r, kDp + 0xEE), c.toggles == 1 ? 0xFFF8 : 0x0008);
    EXPECT_EQ(r.y, kList + 4 + c.toggles);
  }
}

TEST_F(Range01F800, CountIsComparedAfterEachCommandAndWraps) {
  // [$FB] = 0: the first command still runs; a large column of 16
  // passes 0, and fifteen more bring [$E6] round to 256 = 0.
  std::vector<uint8_t> list = {0x00, 0x00};
  for (int k = 0; k < 16; ++k) list.insert(list.end(), {0xF2, 0x10});
  RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0020, list});
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.ram[kDp + 0xE6], 0);
  EXPECT_EQ(r.y, kList + 2 + 32);
  EXPECT_EQ(r.x, 0x0400);  // k = 0: X as the last strip left it
}

TEST_F(Range01F800, EndOfTheStripListCompletesTheUnfinishedGroup) {
  // Fields 00, 00, 01, 00 (small entries, the third right of 255), then
  // one large entry right of 255: [$E6] = 5, [$E8] = $C4.
  std::vector<uint8_t> five = {5, 0x10, 0x11, 0x10, 0x10, 0x01, 0x50, 0x10, 0x01, 0x00, 0x10, 0x0C, 0x50};
  RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x00C0, 0x0050, five});
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.ram[kDp + 0xE6], 5);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0xC4);
  EXPECT_EQ(r.ram[0x0308], 0x10);
  EXPECT_EQ(r.ram[0x0309], 0xAB);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.a, 0x0001);

  // Six, seven and eight entries from one small row at X $0040 on (fields
  // 00) after a large one of two (10, 10): the group of entries 4-7 gets
  // its missing fields as 10, or is the writer's own when full.
  struct Case {
    uint8_t count;
    uint8_t byte;  // at $0309
  } cases[] = {{6, 0xA0 | (0x00 >> 4)}, {7, 0x80 | (0x00 >> 2)}, {8, 0x00}};
  for (const Case &c : cases) {
    std::vector<uint8_t> list = {c.count, 0x10, 0x1C, 0x00, (uint8_t)((c.count - 3) << 4 | 0x01), 0x00, 0x10};
    r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0050, list});
    SCOPED_TRACE(::testing::Message() << (int)c.count);
    ExpectBuilderReturn(r);
    EXPECT_EQ(r.ram[kDp + 0xE6], c.count);
    EXPECT_EQ(r.ram[0x0308], 0x0A);  // 10, 10, 00, 00
    EXPECT_EQ(r.ram[0x0309], c.byte);
    EXPECT_EQ(r.ram[0x030A], 0x77);
    EXPECT_EQ(r.ram[kDp + 0xE8], 0x00);
  }
}

TEST_F(Range01F800, OffsetBytesCountWithEveryBit) {
  // One large entry (hhhh1100, H) or one small one (hhhh0001, HV) from the
  // bases $0080 and $0040: odd offsets of either sign, unflipped ([$85] =
  // $20) and flipped ([$85] = $60: mask $FF, addends $F1 and $F9).
  struct Case {
    bool small, flipped;
    uint8_t h, v;
    uint8_t x, y;  // bytes 0 and 1 of the entry
  } cases[] = {
      {false, false, 0x0F, 0x0F, 0x8F, 0x4F}, {false, false, 0xF1, 0xF1, 0x71, 0x31},
      {false, false, 0x01, 0x7F, 0x81, 0xBF}, {false, true, 0x0F, 0x7F, 0x61, 0xBF},
      {false, true, 0xF1, 0xC1, 0x7F, 0x01},  {true, false, 0x0F, 0x0F, 0x8F, 0x4F},
      {true, false, 0xF1, 0xF1, 0x71, 0x31},  {true, true, 0x0F, 0xF1, 0x69, 0x31},
      {true, true, 0xF1, 0x7F, 0x87, 0xBF},   {true, false, 0xF0, 0xF0, 0x70, 0x30},
  };
  for (const Case &c : cases) {
    // The large entry takes the list's first vertical offset.
    std::vector<uint8_t> list = c.small ? std::vector<uint8_t>{1, 0x00, 0x01, c.h, c.v}
                                        : std::vector<uint8_t>{1, c.v, 0x0C, c.h};
    RunResult r = RunBuilder(false, {0x00, (uint8_t)(c.flipped ? 0x60 : 0x20), 0x00, 0, 0x0080, 0x0040, list});
    SCOPED_TRACE(::testing::Message() << c.small << " " << c.flipped << " " << std::hex << (int)c.h << " "
                                      << (int)c.v);
    ExpectBuilderReturn(r);
    EXPECT_EQ(r.ram[0x0180], c.x);
    EXPECT_EQ(r.ram[0x0181], c.y);
    EXPECT_EQ(r.ram[0x0308], c.small ? 0xA8 : 0xAA);  // its field 00 or 10, then three 10
    EXPECT_EQ(r.y, kList + list.size());
  }
}

TEST_F(Range01F800, RowsAfterACompletedGroupStepByTheirOwnStep) {
  // A large row of four at Y = $61 completes the group ($AA); a second row
  // of two follows at the X of its offset: small ($11, HV) or large ($1C,
  // H, 16 lines lower). Its entries lie exactly one step apart.
  struct Case {
    std::vector<uint8_t> row;
    uint8_t x1, y, last_group;
  } cases[] = {
      {{0x11, 0x10, 0x00}, 0x58, 0x61, 0xA0},  // fields 00, 00, then two 10
      {{0x1C, 0x10}, 0x60, 0x71, 0xAA},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> list = {6, 0x00, 0x3C, 0x10};
    list.insert(list.end(), c.row.begin(), c.row.end());
    RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0061, list});
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.row[0]);
    ExpectBuilderReturn(r);
    const uint8_t xs[] = {0x50, 0x60, 0x70, 0x80, 0x50, c.x1};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(r.ram[0x0180 + 4 * k], xs[k]) << k;
      EXPECT_EQ(r.ram[0x0181 + 4 * k], k < 4 ? 0x61 : c.y) << k;
    }
    EXPECT_EQ(r.ram[0x0308], 0xAA);
    EXPECT_EQ(r.ram[0x0309], c.last_group);
  }
}

TEST_F(Range01F800, HiddenRowThatCompletesAGroupStoresItsByte) {
  // Visible large entries (fields 10), then a row parked below the band
  // ($0061 + $7F = $00E0) that completes the group: small (hhhh0001, HV)
  // or large (hhhh1000, H and V). Fields 00 complete the group at $0308;
  // with [$E6] = 4 the end of the strip list stores nothing more.
  struct Case {
    uint8_t visible;  // entries before the hidden row
    uint8_t byte;     // the completed group
  } cases[] = {{2, 0x0A}, {1, 0x02}};
  for (const Case &c : cases)
    for (uint8_t form : {0x01, 0x08}) {
      const uint8_t h = (uint8_t)(4 - c.visible - 1);
      const std::vector<uint8_t> list = {4, 0x00, (uint8_t)((c.visible - 1) << 4 | 0x0C), 0x10,
                                         (uint8_t)(h << 4 | form), 0x10, 0x7F};
      RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, 0x0040, 0x0061, list});
      SCOPED_TRACE(::testing::Message() << (int)c.visible << " " << (int)form);
      ExpectBuilderReturn(r);
      EXPECT_EQ(r.ram[0x0308], c.byte);
      EXPECT_EQ(r.ram[0x0309], 0x77);
      EXPECT_EQ(r.ram[0x0408], 0x00);
      EXPECT_EQ(r.ram[kDp + 0xE8], c.byte);
      EXPECT_EQ(r.ram[kDp + 0xE6], 4);
      for (int k = c.visible; k < 4; ++k) {
        EXPECT_EQ(r.ram[0x0180 + 4 * k], 0x55) << k;
        EXPECT_EQ(r.ram[0x0181 + 4 * k], 0xE0) << k;
      }
    }
}

TEST_F(Range01F800, LargeColumnsGiveEveryEntryTheColumnsField) {
  // A large column (hhhh0010) from entry 0 at X = [$88]w, Y from $0010
  // down: fields 11 with X bit 8 set, 10 with it clear; a column of eight
  // stores its first group at the boundary and fills the second whole; a
  // column of three is completed with fields 10 at the end of the list.
  struct Case {
    uint16_t x;
    uint8_t count;
    uint8_t groups[2];
  } cases[] = {
      {0x0100, 8, {0xFF, 0xFF}}, {0x0040, 8, {0xAA, 0xAA}}, {0x0100, 3, {0xBF, 0x77}}, {0x0040, 3, {0xAA, 0x77}},
  };
  for (const Case &c : cases) {
    RunResult r = RunBuilder(false, {0x00, 0x20, 0x00, 0, c.x, 0x0010,
                                     {c.count, 0x00, (uint8_t)((c.count - 1) << 4 | 0x02), 0x00}});
    SCOPED_TRACE(::testing::Message() << std::hex << c.x << " " << (int)c.count);
    ExpectBuilderReturn(r);
    EXPECT_EQ(r.ram[kDp + 0xE6], c.count);
    EXPECT_EQ(r.ram[0x0308], c.groups[0]);
    EXPECT_EQ(r.ram[0x0309], c.groups[1]);
    EXPECT_EQ(r.ram[0x030A], 0x77);
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(r.ram[0x0180 + 4 * k], (uint8_t)c.x) << k;
      EXPECT_EQ(r.ram[0x0181 + 4 * k], 0x10 + 0x10 * k) << k;
    }
  }
}

TEST_F(Range01F800, RecordListAfterAnAttributeCommandReadsTheNextAtOnce) {
  // No strip entries ([$FB] = 0); the record list's first command is read
  // without the count test: a flip of the attribute, then a step-2 run of
  // 8 that leaves [$E6] at 8, and 31 more bring it round to 0.
  std::vector<uint8_t> list = {0x00, 0x10, 0x00, 0x81};
  list.insert(list.end(), 32, 0x38);
  RunResult r = RunBuilder(true, {0x00, 0x20, 0x00, 0, 0x0040, 0x0050, list});
  ExpectBuilderReturn(r);
  EXPECT_EQ(r.y, kList + 4 + 32);
  EXPECT_EQ(r.ram[0x0183], 0x60);
  EXPECT_EQ(r.ram[0x0182 + 4 * 7], 14);
  EXPECT_EQ(r.ram[kDp + 0xE6], 0);
  EXPECT_EQ(r.ram[kDp + 0x86], 0);
}

// ---------------------------------------------------------------------------
// The small column writer $FDFA: [$F0] + 1 entries from Y = [$E4]w down, 8
// lines apart, at X = [$F2]w; the image at $0180 with DB = 0.

struct Column {
  uint16_t y;      // [$E4]w
  uint8_t count;   // [$F0]
  uint8_t e6, e8;  // entries so far and the unfinished group
  uint16_t x_pos;  // [$F2]w
};

RunResult RunSmallColumn(const Column &col) {
  GuestState st = OamStripState(kDp, (uint16_t)(4 * col.e6), col.count, col.e6, col.e8, col.x_pos);
  PutWord(&st, kDp + 0xE4, col.y);
  return RunNative(0x01FDFA, fn_01_FDFA_M1X0, st);
}

TEST_F(Range01F800, SmallColumnsFlushAtTheirFirstGroupBoundary) {
  const ColumnCase cases[] = {
      // X bit 8 clear: two fields 00 complete the group, five entries
      // after it make one whole group of 0 and [$E8] = 0.
      {2, 6, 0xE4, 0x0040, 5, 0x00, {{0x0308, 0xE4 >> 4}, {0x0309, 0x00}}},
      // X bit 8 set: fields 01, fill $55; three entries after the
      // boundary make no whole group.
      {3, 3, 0x40, 0x0140, 3, 0x55, {{0x0308, 0x40 | (0x40 >> 2)}}},
      // No boundary: [$F0] kept, two fields 01 above ($3C >> 4).
      {5, 1, 0x3C, 0x0120, 1, 0x53, {}},
      // From a group start, 16 entries: the boundary at the 4th, three
      // whole groups after it.
      {0, 15, 0x00, 0x0180, 12, 0x55, {{0x0308, 0x55}, {0x0309, 0x55}, {0x030A, 0x55}, {0x030B, 0x55}}},
      {0, 15, 0xFF, 0x0080, 12, 0x00, {{0x0308, 0x00}, {0x0309, 0x00}, {0x030A, 0x00}, {0x030B, 0x00}}},
  };
  for (const ColumnCase &c : cases) {
    RunResult r = RunSmallColumn({0x0010, c.count, c.e6, c.e8, c.x_pos});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e6 << " " << (int)c.count);
    ExpectColumnBookkeeping(r, c, kDp);
    const int n = c.count + 1;
    for (int k = 0; k < n; ++k) {
      uint32_t e = 0x0180 + 4 * (c.e6 + k);
      uint16_t y = (uint16_t)(0x10 + 8 * k);
      EXPECT_EQ(r.ram[e], (uint8_t)c.x_pos) << k;
      EXPECT_EQ(r.ram[e + 1], (uint8_t)y) << k;
      EXPECT_EQ(r.ram[e + 2], 0x55) << k;
    }
    EXPECT_EQ(Word(r, kDp + 0xE4), (uint16_t)(0x0010 + 8 * (n - 1)));  // no step after the last
    EXPECT_EQ(r.ram[kDp + 0xE3], (uint8_t)c.x_pos);
  }
}

TEST_F(Range01F800, SmallColumnEntriesOutsideTheBandAreParkedButKeepTheirField) {
  struct Case {
    uint16_t y;
    bool visible;
  } cases[] = {{0xFFF9, true}, {0xFFF8, false}, {0x00DF, true}, {0x00E0, false}, {0x0000, true}};
  for (const Case &c : cases) {
    RunResult r = RunSmallColumn({c.y, 0, 0, 0x00, 0x0130});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.y);
    EXPECT_EQ(r.ram[0x0180], c.visible ? 0x30 : 0xE0);
    EXPECT_EQ(r.ram[0x0181], c.visible ? (uint8_t)c.y : 0xE0);
    EXPECT_EQ(r.ram[kDp + 0xE8], 0x40);  // the field 01 either way
    EXPECT_EQ(Word(r, kDp + 0xE4), c.y);
  }
  // Down across the bottom: $00D0 and $00D8 visible, $00E0 and $00E8 not;
  // four fields 00 complete the group.
  RunResult r = RunSmallColumn({0x00D0, 3, 0, 0xFF, 0x0030});
  ASSERT_EQ(r.result, 0u);
  const uint8_t y1[] = {0xD0, 0xD8, 0xE0, 0xE0};
  const uint8_t x0[] = {0x30, 0x30, 0xE0, 0xE0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.ram[0x0180 + 4 * k], x0[k]) << k;
    EXPECT_EQ(r.ram[0x0181 + 4 * k], y1[k]) << k;
  }
  EXPECT_EQ(r.ram[0x0308], 0x00);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0x00);
  EXPECT_EQ(r.ram[kDp + 0xF0], 0x00);
  EXPECT_EQ(Word(r, kDp + 0xE4), 0x00E8);
}

}  // namespace
}  // namespace gamecode::range_01F800

#undef KVL_SPRITE_ROWS

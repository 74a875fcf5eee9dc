// The generated routines of bank 01 $C6D8-$CF29 on the reconstructed image:
// the dispatcher of the level $05 with its screen set-up and choice states,
// the step countdown of the 4 x 4 menu, and the menu utilities (cursor move
// and step, two-row expansion, outlines from a record list,
// save-RAM marks, digit cells). The routines of bank 01 $D000-$DFFF they
// call are the image's (stand-ins where that range is not built yet).
//
// Sections, in file order: The dispatcher of the level $05, the choice states
// and the set-up; The step countdown of state 1 of $C116; The cursor step and
// the cursor move; The two-row expansions; The outlines drawn from a list of
// records; The marks of four save-RAM records; The digit cells; The register
// stores of each entry's first case line.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bank01_chain_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

#define KVL_RANGE_FN_ROWS(X) X(C6E7) X(C6EA) X(C703) X(CB3F) X(CB57) X(CE0B)
#define KVL_RANGE_BANK_ROWS(X) \
  X(C6D8) X(C711) X(C824) X(CA16) X(CAEA) X(CE33) X(CF0A) X(CF29)

#define KVL_DECLARE_FN(a) KVL_DECLARE_ENTRY(fn, 01, a, M1X0)
#define KVL_DECLARE_BANK(a) KVL_DECLARE_ENTRY(bank, 01, a, M1X0)
KVL_RANGE_FN_ROWS(KVL_DECLARE_FN)
KVL_RANGE_BANK_ROWS(KVL_DECLARE_BANK)
#undef KVL_DECLARE_FN
#undef KVL_DECLARE_BANK
uint32_t fn_01_CB59_M0X0(CpuState *cpu);
void fn_01_CB59(CpuState *cpu);

namespace gamecode::range_01C6D8 {
namespace {

class Range01C6D8 : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;    // the direct page of the dispatch chain

struct Entry {
  uint32_t addr;
  RecompFn fn;
};
constexpr Entry kC6D8{0x01C6D8, bank_01_C6D8_M1X0}, kC6E7{0x01C6E7, fn_01_C6E7_M1X0},
    kC6EA{0x01C6EA, fn_01_C6EA_M1X0}, kC703{0x01C703, fn_01_C703_M1X0}, kC711{0x01C711, bank_01_C711_M1X0},
    kC824{0x01C824, bank_01_C824_M1X0}, kCA16{0x01CA16, bank_01_CA16_M1X0},
    kCAEA{0x01CAEA, bank_01_CAEA_M1X0}, kCB3F{0x01CB3F, fn_01_CB3F_M1X0}, kCB57{0x01CB57, fn_01_CB57_M1X0},
    kCB59{0x01CB59, fn_01_CB59_M0X0},
    kCE0B{0x01CE0B, fn_01_CE0B_M1X0},
    kCE33{0x01CE33, bank_01_CE33_M1X0}, kCF0A{0x01CF0A, bank_01_CF0A_M1X0},
    kCF29{0x01CF29, bank_01_CF29_M1X0};

RunResult RunEntry(const Entry &e, const GuestState &st, void (*prep)() = nullptr) {
  return RunNative(e.addr, e.fn, st, prep);
}

// The stores to the wait byte that the harness's frame responder answered.
std::vector<uint8_t> WaitStores() {
  std::vector<uint8_t> out;
  for (const auto &e : ResponderLog())
    if (e.first == 0x49) out.push_back(e.second);
  return out;
}

TEST_F(Range01C6D8, EveryEntryHasItsRowWrapperAndAlias) {
  ExpectRowsAndAliases({
#define KVL_ROW_FN(a) {0x01##a, 2, fn_01_##a##_M1X0, fn_01_##a},
#define KVL_ROW_BANK(a) {0x01##a, 2, bank_01_##a##_M1X0, bank_01_##a},
      KVL_RANGE_FN_ROWS(KVL_ROW_FN) KVL_RANGE_BANK_ROWS(KVL_ROW_BANK)
#undef KVL_ROW_FN
#undef KVL_ROW_BANK
      // The loop entered with 16-bit A only.
      {0x01CB59, 0, fn_01_CB59_M0X0, fn_01_CB59},
  });
  EXPECT_EQ(DispatchRow(0x01C6D9), nullptr);
  EXPECT_EQ(DispatchRow(0x01CB58), nullptr);
}

// ---------------------------------------------------------------------------
// The dispatcher of the level $05, the choice states and the set-up.

TEST_F(Range01C6D8, DispatcherTakesTheStateOfTheWordAt05) {
  struct Case {
    uint16_t word;
    uint16_t after;  // the word $05 afterwards
    bool cleared;    // $C94F: the levels $03 and $07 cleared too
  } cases[] = {
      {0x0002, 0x0004, false},  // the wait $C758, wait byte clear
      {0x0006, 0x0008, false},
      {0x0008, 0x0000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    GuestState st = Handler();
    PutWord(&st, kDp + 0x03, 0x0604);
    PutWord(&st, kDp + 0x05, c.word);
    PutWord(&st, kDp + 0x07, 0x0102);
    RunResult r = RunEntry(kC6D8, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(Word(r, kDp + 0x05), c.after);
    EXPECT_EQ(Word(r, kDp + 0x03), c.cleared ? 0x0600 : 0x0604);
    EXPECT_EQ(Word(r, kDp + 0x07), c.cleared ? 0x0100 : 0x0102);
    Shutdown();
  }
}

// A word past the table, and an odd word (which the processor reads across
// two entries), jump in the interpreter to the word the guest reads at
// $C6DD + X: for $000A that is $1120 (the bytes of the JSR at $C6E7), work
// RAM in bank $01; for $0003 the bytes $C7, $A7 give $A7C7. The test puts an
// INC $05 and the chain exit there.
void PlaceExitAtA7C7() { ASSERT_TRUE(PatchImage(0x01A7C7, {0xE6, 0x05, 0xAB, 0x6B})); }

TEST_F(Range01C6D8, DispatcherPastItsTableOrOddRunsTheInterpreter) {
  GuestState st = Handler();
  PutWord(&st, kDp + 0x05, 0x000A);
  st.ram[0x1120] = 0xE6;  // INC $05
  st.ram[0x1121] = 0x05;
  st.ram[0x1122] = 0xAB;  // PLB
  st.ram[0x1123] = 0x6B;  // RTL
  RunResult r = RunEntry(kC6D8, st);
  ExpectChainExit(r);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(Word(r, kDp + 0x05), 0x000B);
  Shutdown();
  GuestState odd = Handler();
  PutWord(&odd, kDp + 0x05, 0x0003);
  r = RunEntry(kC6D8, odd, PlaceExitAtA7C7);
  ExpectChainExit(r);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(Word(r, kDp + 0x05), 0x0004);
}

// The three ways of $C6EA, and $C6E7 with the set-up before them.
TEST_F(Range01C6D8, ChoiceStatesTakeTheWayTheirCursorByteChooses) {
  struct Case {
    const char *what;
    Entry e;
    uint8_t b10, mode;
    uint16_t word;
    uint8_t b10_after;
    uint16_t word_after;
    bool armed;     // the wait byte $81 and the countdown 8
    bool request;   // $A001 with X = $0017 (else, on the ways that upload, $D7A7)
    bool filled;    // the map at $7E:5000 filled with $00EF
  } cases[] = {
      {"first way", kC6EA, 0x03, 0x02, 0x0008, 0x81, 0x000A, true, false, false},
      {"second way", kC6EA, 0x00, 0x04, 0x0008, 0x00, 0x0010, false, false, false},
      // Bits 1 and 0 alone choose: bit 7 set with both clear is the second way.
      {"second way, bit 7", kC6EA, 0x80, 0x04, 0x0008, 0x80, 0x0010, false, false, false},
      {"third way, mode 4", kC6EA, 0x01, 0x04, 0x0008, 0x00, 0x000A, true, false, true},
      {"third way, bit 7", kC6EA, 0x81, 0x02, 0x0008, 0x80, 0x000A, true, true, true},
      {"state 0, third way", kC6E7, 0x01, 0x02, 0x0000, 0x00, 0x0002, true, false, true},
      {"state 0, third way, mode 4", kC6E7, 0x01, 0x04, 0x0000, 0x00, 0x000A, true, false, true},
      {"state 0, first way", kC6E7, 0x02, 0x04, 0x0000, 0x80, 0x0002, true, false, true},
      {"the first way's entry", kC703, 0x7E, 0x04, 0x0000, 0xFC, 0x0002, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Handler();
    st.ram[kDp + 0x10] = c.b10;
    st.ram[kDp + 0x00] = c.mode;
    PutWord(&st, kDp + 0x05, c.word);
    st.ram[kDp + 0x78] = 0x33;
    st.ram[0x0040] = 0x44;
    st.ram[0x0600] = 0x02;
    st.ram[0x0601] = 0x01;
    st.ram[0x0608] = 0x01;
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x10], c.b10_after);
    EXPECT_EQ(Word(r, kDp + 0x05), c.word_after);
    EXPECT_EQ(r.ram[0x0040], 0x02) << "every way stores $02 last";
    EXPECT_EQ(r.ram[kDp + 0x78], c.armed ? 0x08 : 0x33);
    EXPECT_EQ(WaitStores(), c.armed ? std::vector<uint8_t>{0x81} : std::vector<uint8_t>{});
    EXPECT_EQ(r.ram[0x037D], c.request ? 0x80 : 0x00);
    if (c.filled) {
      // The fill $00EF, then expanded over the whole map by $CBA8.
      EXPECT_TRUE(HoldsExpansion(r, 0x5000, 0x00EF));
      EXPECT_EQ(Word(r, 0x57FE), (uint16_t)(ExpandedUpper(0x00EF) + 0x10));
      EXPECT_EQ(r.ram[0x5800], 0xEF);
      // The $0060 stored in $74 does not last: $BA92 runs after it, and its
      // first call $01:D39B sets the word $73 to $0080 (the input of $D72E),
      // which leaves the word $74 at $0000 ($73 is scratch again later).
      EXPECT_EQ(Word(r, kDp + 0x74), 0x0000);
    }
    // Only $C6E7 runs the set-up: its second fill.
    EXPECT_EQ(Word(r, 0x6000), c.e.addr == 0x01C6E7 ? 0x0CFF : 0x0000);
    Shutdown();
  }
}

TEST_F(Range01C6D8, SetUpFillsTwoMapsAndSetsTheMenuWords) {
  GuestState st = Utility();
  st.ram[0x5801] = 0x77;
  st.ram[0x6802] = 0x77;
  RunResult r = RunEntry(kC711, st);
  ExpectReturned(r);
  EXPECT_EQ(r.ram[0x0040], 0x08);
  EXPECT_EQ(Word(r, kDp + 0x0E), 0x2C00);
  EXPECT_EQ(Word(r, kDp + 0x74), 0x0060);
  for (uint32_t i = 0; i < 0x800; i += 2) {
    ASSERT_EQ(Word(r, 0x5000 + i), 0x00EF) << std::hex << i;
    ASSERT_EQ(Word(r, 0x6000 + i), 0x0CFF) << std::hex << i;
  }
  // Each fill writes one byte past its map, the word's low byte.
  EXPECT_EQ(r.ram[0x5800], 0xEF);
  EXPECT_EQ(r.ram[0x5801], 0x77);
  EXPECT_EQ(r.ram[0x6800], 0xFF);
  EXPECT_EQ(r.ram[0x6802], 0x77);
  EXPECT_EQ(r.db, 0x01);
}

// ---------------------------------------------------------------------------
// The step countdown of state 1 of $C116.

TEST_F(Range01C6D8, StepCountdownFollowsItsTableOfCounts) {
  struct Case {
    uint8_t count, b4f, cursor, b51;
    uint8_t count_after, cursor_after, b51_after;
    bool advanced;
  } cases[] = {
      {0x00, 0x00, 0x0B, 0x22, 0xFF, 0x0B, 0x22, false},  // wraps, no call
      {0x01, 0x00, 0x0B, 0x22, 0x00, 0x0B, 0x22, true},   {0x01, 0x03, 0x0B, 0x22, 0x00, 0x0B, 0x22, true},
      {0x06, 0x00, 0x0B, 0x22, 0x05, 0x0B, 0x22, false},  // $4F clear: counting only
      {0x09, 0x01, 0x0B, 0x22, 0x08, 0x09, 0x0B, false},  // count 8: the row start + 1
      {0x09, 0x01, 0x8B, 0x22, 0x08, 0x89, 0x8B, false},  // the AND #$FC keeps bit 7
      {0x08, 0x01, 0x09, 0x0B, 0x07, 0x09, 0x0B, false},  {0x07, 0x01, 0x09, 0x0B, 0x06, 0x0A, 0x0B, false},
      {0x05, 0x01, 0x0A, 0x0B, 0x04, 0x0B, 0x0B, false},  {0x03, 0x01, 0x0B, 0x0B, 0x02, 0x0B, 0x0B, true},
      {0x03, 0x01, 0x0A, 0x07, 0x02, 0x07, 0x07, true},   // the cursor back from $51
      {0x0A, 0x01, 0x0B, 0x22, 0x09, 0x0B, 0x22, false},  {0x0C, 0x01, 0x0B, 0x22, 0x0B, 0x0B, 0x22, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "count " << +c.count << " $4F " << +c.b4f);
    GuestState st = Handler();
    st.ram[kDp + 0x78] = c.count;
    st.ram[kDp + 0x4F] = c.b4f;
    st.ram[kDp + 0x51] = c.b51;
    st.ram[0x0600] = c.cursor;
    PutWord(&st, kDp + 0x09, 0x0102);
    RunResult r = RunEntry(kC824, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], c.count_after);
    EXPECT_EQ(r.ram[0x0600], c.cursor_after);
    EXPECT_EQ(r.ram[kDp + 0x51], c.b51_after);
    EXPECT_EQ(Word(r, kDp + 0x09), c.advanced ? 0x0104 : 0x0102);
    Shutdown();
  }
}

// From the count $0A and a row move (as $C12B leaves them): eight calls, the
// cursor through the row start + 1, + 2, + 3 and back, the advance on the
// eighth; with $4F clear ten calls.
TEST_F(Range01C6D8, StepCountdownRunsItsCycleOfCalls) {
  for (uint8_t b4f : {0x01, 0x00}) {
    SCOPED_TRACE(+b4f);
    GuestState st = Handler();
    st.ram[kDp + 0x78] = 0x0A;
    st.ram[kDp + 0x4F] = b4f;
    st.ram[0x0600] = 0x0B;
    std::vector<uint8_t> cursors;
    int calls = 0;
    while (st.ram[kDp + 0x09] == 0 && calls < 20) {
      RunResult r = RunEntry(kC824, st);
      ExpectChainExit(r);
      cursors.push_back(r.ram[0x0600]);
      st.ram = r.ram;
      ++calls;
      Shutdown();
    }
    if (b4f) {
      EXPECT_EQ(calls, 8);
      EXPECT_EQ(cursors, (std::vector<uint8_t>{0x0B, 0x09, 0x09, 0x0A, 0x0A, 0x0B, 0x0B, 0x0B}));
    } else {
      EXPECT_EQ(calls, 10);
      EXPECT_EQ(cursors, std::vector<uint8_t>(10, 0x0B));
    }
  }
}

// A deadline set by a store inside a state yields at the next group start:
// after the countdown's store the branch to the advance ($C840) or the test
// of $4F ($C828).
void PlaceSpinAt7F01() {
  g_ram[0x17F01] = 0x80;
  g_ram[0x17F02] = 0xFE;
}

TEST_F(Range01C6D8, DeadlineInsideAStateResumesAtTheNextGroup) {
  struct Case {
    uint32_t entry;
    uint8_t count, b4f;
    uint16_t cell;
    uint32_t resume;
  } cases[] = {
      {0x01C824, 0x01, 0x00, 0x0C78, 0x01C840},
      {0x01C824, 0x05, 0x00, 0x0C78, 0x01C828},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.resume);
    GuestState st = Handler();
    st.ram[kDp + 0x78] = c.count;
    st.ram[kDp + 0x4F] = c.b4f;
    EXPECT_EQ(RunCallerWithDeadlineAtStore(
                  st, 0x7F0000,
                  {0xA9, 0x7F, 0x48, 0x22, (uint8_t)c.entry, (uint8_t)(c.entry >> 8), (uint8_t)(c.entry >> 16)},
                  c.cell, PlaceSpinAt7F01),
              1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The cursor step and the cursor move.

GuestState Menu(uint8_t request, uint8_t index, uint8_t lo, uint8_t hi, std::vector<uint8_t> states) {
  GuestState st = Utility();
  st.ram[0x0092] = request;
  st.ram[kDp + 0x10] = index;
  st.ram[kDp + 0x12] = lo;
  st.ram[kDp + 0x14] = hi;
  for (size_t i = 0; i < states.size(); ++i) st.ram[kDp + 0x20 + i] = states[i];
  return st;
}

TEST_F(Range01C6D8, CursorStepFindsTheNextSelectableEntryRoundTheRing) {
  struct Case {
    const char *what;
    uint8_t request, index, lo, hi;
    std::vector<uint8_t> states;
    uint8_t index_after;
    bool moved;
  } cases[] = {
      {"up from the bottom bound", 0x08, 1, 1, 4, {0, 0, 0, 0, 0}, 4, true},
      {"down from the top bound", 0x04, 4, 1, 4, {0, 0, 0, 0, 0}, 1, true},
      {"over an entry not selectable", 0x08, 3, 0, 5, {0, 0, 1, 0, 0, 0}, 1, true},
      {"both bits", 0x0C, 2, 0, 5, {0, 0, 0, 0, 0, 0}, 2, false},
      {"none", 0x00, 2, 0, 5, {0, 0, 0, 0, 0, 0}, 2, false},
      {"only the current entry", 0x04, 2, 0, 3, {1, 1, 0, 1}, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Menu(c.request, c.index, c.lo, c.hi, c.states);
    st.a = 0xFFFF;
    RunResult r = RunEntry(kCAEA, st);
    ExpectReturned(r);
    EXPECT_EQ(r.ram[kDp + 0x10], c.index_after);
    EXPECT_EQ(r.ram[kDp + 0x4B], 0x80);
    EXPECT_EQ(r.a, c.moved ? 0x0000 : 0x0001);
    EXPECT_EQ(r.z, c.moved ? 1 : 0);
  }
}

// An index outside the ring steps on, wrapping at $FF, until the first
// selectable entry, in the ring or not.
TEST_F(Range01C6D8, CursorStepOutsideTheRingWrapsAtEightBits) {
  GuestState st = Menu(0x04, 0xFE, 1, 4, {0, 1, 1, 1, 1});
  st.ram[kDp + 0x20 + 0xFF] = 1;
  RunResult r = RunEntry(kCAEA, st);
  ExpectReturned(r);
  EXPECT_EQ(r.ram[kDp + 0x10], 0x00);
  EXPECT_EQ(r.x, 0x0000);
}

// The palette field (bits 10-12) of entry n's two rows, column k.
uint16_t Palette(const RunResult &r, uint16_t offset) { return Word(r, 0x5000 + offset) & 0x1C00; }

TEST_F(Range01C6D8, CursorMoveRepaintsTheEntryLeftAndTheEntryReached) {
  struct Case {
    const char *what;
    uint8_t request, index;
    std::vector<uint8_t> states;
    uint8_t index_after;
    bool moved;
  } cases[] = {
      {"a step", 0x08, 3, {0, 0, 0, 0}, 2, true},
      {"no step", 0x01, 3, {0, 0, 0, 0}, 3, false},
      {"round to itself", 0x08, 1, {1, 0, 1, 1}, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Menu(c.request, c.index, 0, 3, c.states);
    PutWord(&st, kDp + 0x0C, 0x0800);  // entries without the cursor: palette 2
    PutWord(&st, kDp + 0x0E, 0x1400);  // the cursor: palette 5
    PutWord(&st, kDp + 0x40, 0x0003);
    PutWord(&st, kDp + 0x47, 0x0100);
    PutWord(&st, kDp + 0x49, 0x0080);
    for (uint32_t i = 0; i < 0x400; i += 2) PutWord(&st, 0x5000 + i, 0x1C41);
    RunResult r = RunEntry(kCA16, st);
    ExpectReturned(r);
    EXPECT_EQ(r.ram[kDp + 0x10], c.index_after);
    if (c.moved) {  // the tail jump to $A001 with X = $000F: DB:$A01F .. $A026
      for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(r.ram[0x0380 + k], ImageByteAt((uint32_t)st.db << 16 | (0xA01F + k))) << k;
    }
    EXPECT_EQ(r.ram[kDp + 0x11], c.index);
    EXPECT_EQ(r.ram[kDp + 0x4B], 0x80);
    const uint16_t left = (uint16_t)(0x0100 + c.index * 0x80), reached = (uint16_t)(0x0100 + c.index_after * 0x80);
    if (!c.moved) {
      EXPECT_EQ(Palette(r, left), 0x1C00);
      EXPECT_EQ(r.ram[0x0323], 0x00) << "no sound request";
      Shutdown();
      continue;
    }
    for (uint16_t k = 0; k < 3; ++k) {
      EXPECT_EQ(Palette(r, (uint16_t)(reached + 2 * k)), 0x1400) << k;
      EXPECT_EQ(Palette(r, (uint16_t)(reached + 0x40 + 2 * k)), 0x1400) << k;
      if (left != reached) {
        EXPECT_EQ(Palette(r, (uint16_t)(left + 2 * k)), 0x0800) << k;
        EXPECT_EQ(Palette(r, (uint16_t)(left + 0x40 + 2 * k)), 0x0800) << k;
      }
    }
    // The column count is word $40: the fourth column stays; the character
    // bits stay everywhere.
    EXPECT_EQ(Palette(r, (uint16_t)(reached + 6)), 0x1C00);
    EXPECT_EQ(Word(r, 0x5000 + reached) & 0xE3FF, 0x0041);
    EXPECT_EQ(r.ram[0x0323], 0xE6);
    EXPECT_EQ(r.ram[0x0326] & 0x40, 0x40);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The two-row expansions.

struct Expansion {
  const char *what;
  uint16_t w, base;
  uint16_t upper, lower;  // lower 0: the entry and the one below stay
};

TEST_F(Range01C6D8, ExpansionWithTheFontBaseSubtractsFive) {
  const Expansion cases[] = {
      {"$2041", 0x2041, 0x0100, 0x216C, 0x217C},
      {"$0003 borrows into the attributes", 0x0003, 0x0000, 0x43EE, 0x43FE},
      {"$00EF skipped", 0x00EF, 0x0100, 0, 0},
      {"$24FF skipped", 0x24FF, 0x0100, 0, 0},
      // The character is the low ten bits: bit 8 set is another character,
      // the flip bit 15 leaves $00EF skipped.
      {"$01EF expanded", 0x01EF, 0x0100, 0x04CA, 0x04DA},
      {"$80EF skipped", 0x80EF, 0x0100, 0, 0},
  };
  for (const Expansion &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Utility();
    st.x = 0x0102;
    st.y = 0x0001;
    PutWord(&st, kDp + 0x74, c.base);
    PutWord(&st, 0x5102, c.w);
    PutWord(&st, 0x5142, 0x1234);
    RunResult r = RunEntry(kCB57, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, 0x5102), c.lower ? c.upper : c.w);
    EXPECT_EQ(Word(r, 0x5142), c.lower ? c.lower : 0x1234);
    EXPECT_EQ(Word(r, 0x0C76), c.lower ? (uint16_t)((c.w - 5) & 0x3C0F) : 0x0000);
  }
}

// With the decimal flag set the subtractions and adds are decimal: $4120
// less 5 is $4115, whose attribute bits $3C0F give $0005; 2 x $0110 + 0 +
// $0005 is $0225, the entry below $0235.
TEST_F(Range01C6D8, ExpansionInDecimalMode) {
  GuestState st = Utility();
  st.dec = 1;
  st.x = 0x0102;
  st.y = 0x0001;
  PutWord(&st, kDp + 0x74, 0x0000);
  PutWord(&st, 0x5102, 0x4120);
  RunResult r = RunEntry(kCB57, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0x0C76), 0x0005);
  EXPECT_EQ(Word(r, 0x5102), 0x0225);
  EXPECT_EQ(Word(r, 0x5142), 0x0235);
}

// A row of 32 from X = 0 fills rows 0 and 1 and leaves X past row 1.
TEST_F(Range01C6D8, ExpansionPassesOverTheRowItWroteBelow) {
  GuestState st = Utility();
  st.x = 0x0000;
  st.y = 0x0021;
  PutWord(&st, kDp + 0x74, 0x0040);
  for (uint32_t k = 0; k < 32; ++k) PutWord(&st, 0x5000 + 2 * k, (uint16_t)(0x0010 + k));
  PutWord(&st, 0x5080, 0x0015);  // the 33rd entry: row 2
  RunResult r = RunEntry(kCB57, st);
  ExpectReturned(r);
  EXPECT_EQ(r.x, 0x0082);
  for (uint16_t k = 0; k < 32; ++k) {
    uint16_t s = (uint16_t)(0x0010 + k - 5);
    uint16_t upper = (uint16_t)(2 * (s & 0x03F0) + 0x0040 + (s & 0x3C0F));
    EXPECT_EQ(Word(r, 0x5000 + 2 * k), upper) << k;
    EXPECT_EQ(Word(r, 0x5040 + 2 * k), (uint16_t)(upper + 0x10)) << k;
  }
  EXPECT_EQ(Word(r, 0x5080), 0x0060);
  EXPECT_EQ(Word(r, 0x50C0), 0x0070);
}

// The map at $7E:5000 prepared: row 0 all $00EF (and never a source row),
// rows 1, 3, ..., 27 expanded into rows 1 to 28.
TEST_F(Range01C6D8, MapPreparationBlanksRowZeroAndExpandsTheOddRows) {
  GuestState st = Utility();
  PutWord(&st, kDp + 0x74, 0x0040);
  for (uint32_t i = 0; i < 0x800; i += 2) PutWord(&st, 0x5000 + i, 0x0105);
  RunResult r = RunEntry(kCB3F, st);
  ExpectReturned(r);
  EXPECT_EQ(r.x, 0x0740);
  EXPECT_EQ(r.y, 0x0000);
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(Word(r, 0x5000 + 2 * k), 0x00EF) << k;
  // $0105 - 5 = $0100: 2 x $0100 + $0040.
  for (uint32_t row = 1; row <= 28; ++row)
    EXPECT_EQ(Word(r, 0x5000 + row * 0x40 + 6), row % 2 ? 0x0240 : 0x0250) << row;
  EXPECT_EQ(Word(r, 0x5000 + 29 * 0x40), 0x0105);
}

// The 16-bit entry $CB59 is the loop of $CB57, returning with 8-bit A.
TEST_F(Range01C6D8, SixteenBitEntryRunsTheLoop) {
  GuestState st = Utility();
  st.m = 0;
  st.x = 0x0040;
  st.y = 0x0001;
  PutWord(&st, kDp + 0x74, 0x0100);
  PutWord(&st, 0x5040, 0x2041);
  RunResult r = RunEntry(kCB59, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(Word(r, 0x5040), 0x216C);
  EXPECT_EQ(Word(r, 0x5080), 0x217C);
}

// ---------------------------------------------------------------------------
// The outlines drawn from a list of records.

GuestState Records(uint8_t count, uint32_t n_records) {
  GuestState st = Utility();
  st.x = 0x0200;
  st.ram[kDp + 0x78] = count;
  for (uint32_t i = 0; i < n_records; ++i)
    Put(&st, 0x0200 + 10 * i, {0x00, (uint8_t)(0x0C + (i & 3)), 0x40, 0x50, 0x00, 0x51, 0x48, 0x50, 0x08, 0x51});
  return st;
}

TEST_F(Range01C6D8, OutlineRunDrawsOneOutlinePerRecord) {
  GuestState st = Records(1, 2);
  RunResult r = RunEntry(kCE0B, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, kDp + 0x32), 0x020A);
  EXPECT_EQ(r.ram[kDp + 0x78], 0x00);
  EXPECT_EQ(Word(r, 0x5040), 0x0C3A) << "the first record's base";
  EXPECT_EQ(Word(r, 0x00D4), 0x0C00);
  EXPECT_EQ(Word(r, 0x00D8), 0x000A) << "left by the address step";
  Shutdown();
  st = Records(2, 2);
  r = RunEntry(kCE0B, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, kDp + 0x32), 0x0214);
  EXPECT_EQ(Word(r, 0x5040), 0x0D3A) << "the second record drawn last";
  EXPECT_EQ(Word(r, 0x00DC), 0x5108);
}

// A count of 0 draws 256 outlines.
TEST_F(Range01C6D8, OutlineRunOfCountZeroDrawsTwoHundredFiftySix) {
  GuestState st = Records(0, 256);
  RunResult r = RunEntry(kCE0B, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, kDp + 0x32), 0x0200 + 2560);
  EXPECT_EQ(Word(r, 0x00D4), 0x0F00) << "record 255's base";
  EXPECT_EQ(Word(r, 0x5040), 0x0F3A);
}

// ---------------------------------------------------------------------------
// The marks of four save-RAM records.

struct MarkRecord {
  uint8_t use;
  std::array<uint8_t, 4> marks;
};

GuestState MarkState(const std::array<MarkRecord, 4> &recs) {
  GuestState st = Utility();
  PutWord(&st, 0x00D0, 0x0000);
  PutWord(&st, 0x00D2, 0x019E);
  for (int i = 0; i < 4; ++i) {
    st.sram_pokes.push_back({(uint16_t)(0x0100 + 0x80 * i), {recs[i].use}});
    st.sram_pokes.push_back(
        {(uint16_t)(0x0110 + 0x80 * i), {recs[i].marks[0], recs[i].marks[1], recs[i].marks[2], recs[i].marks[3]}});
  }
  for (uint32_t i = 0x5800; i < 0x6000; i += 2) PutWord(&st, i, 0x0077);
  return st;
}

TEST_F(Range01C6D8, SaveRamMarksFollowTheRecordsMarkBytes) {
  const std::array<MarkRecord, 4> recs = {{
      {0x01, {0x40, 0x01, 0x00, 0x40}},  // stops at the zero byte
      {0x00, {0x40, 0x40, 0x40, 0x40}},  // not in use
      {0x05, {0x01, 0x02, 0x03, 0x40}},  // four marks
      {0x01, {0x40, 0x00, 0x00, 0x00}},
  }};
  const uint8_t attr[4] = {0x2A, 0x22, 0x26, 0x3E};
  const uint16_t blocks[4] = {0x599E, 0x5ADE, 0x5C1E, 0x5D5E};
  const int marks[4][4] = {{0xDC, 0xCC, 0, 0}, {0, 0, 0, 0}, {0xCC, 0xCC, 0xCC, 0xDC}, {0xDC, 0, 0, 0}};
  const GuestState st = MarkState(recs);
  RunResult r = RunEntry(kCE33, st);
  ExpectReturned(r);
  for (int b = 0; b < 4; ++b)
    for (int row = 0; row < 4; ++row) {
      SCOPED_TRACE(testing::Message() << "block " << b << " row " << row);
      const uint32_t at = blocks[b] + 0x40 * row;
      EXPECT_EQ(r.ram[at], marks[b][row] ? marks[b][row] : 0x77);
      EXPECT_EQ(r.ram[at + 1], marks[b][row] ? attr[row] + 1 : attr[row]);
    }
  EXPECT_EQ(Word(r, 0x00D0), 0x0200);
  EXPECT_EQ(Word(r, 0x00D2), 0x069E);
  EXPECT_EQ(r.ram[0x00D4], 0x00);
  // The column beside the blocks stays, and so do the rows where a fifth
  // block would begin: the attributes go to four blocks only.
  EXPECT_EQ(Word(r, 0x59A0), 0x0077);
  for (int row = 0; row < 4; ++row) {
    const uint32_t at = 0x5E9E + 0x40 * row + 1;
    EXPECT_EQ(r.ram[at], st.ram[at]) << "row " << row;
  }
}

// A record takes four marks at most: a fifth nonzero byte after them ($0114)
// is no mark, and the cell below the block stays.
TEST_F(Range01C6D8, SaveRamMarksStopAfterFour) {
  GuestState st = MarkState({{{0x01, {0x01, 0x02, 0x03, 0x40}}, {0x00, {}}, {0x00, {}}, {0x00, {}}}});
  st.sram_pokes.push_back({0x0114, {0x01}});
  RunResult r = RunEntry(kCE33, st);
  ExpectReturned(r);
  const int marks[4] = {0xCC, 0xCC, 0xCC, 0xDC};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(r.ram[0x599E + 0x40 * row], marks[row]) << row;
  EXPECT_EQ(r.ram[0x599E + 0x40 * 4], 0x77);
  EXPECT_EQ(r.ram[0x599E + 0x40 * 4 + 1], 0x00);
  // The attribute pass clears the carry before each step of $140: a carry
  // set on entry leaves the second block where it was.
  st.c = 1;
  RunResult rc = RunEntry(kCE33, st);
  ExpectReturned(rc);
  EXPECT_EQ(rc.ram[0x5ADE + 1], 0x2A);
  EXPECT_EQ(rc.ram[0x5ADE + 0x40 + 1], 0x22);
}

// The block step clears the carry before it moves the record offset on: a
// column near the top of the bank, whose last attribute step carries out of
// X (the attributes of the blocks go on into bank $7F), still steps $00D0 by
// $80 a block, and $00D2 by $140 plus only the carry of that step.
TEST_F(Range01C6D8, SaveRamMarksStepTheRecordBy80AfterACarryingAttributePass) {
  GuestState st = MarkState({});
  PutWord(&st, 0x00D2, 0xFB00);
  RunResult r = RunEntry(kCE33, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0x00D0), 0x0200);
  EXPECT_EQ(Word(r, 0x00D2), 0x0000);
  EXPECT_EQ(r.ram[0x00D4], 0x00);
  const uint8_t attr[4] = {0x2A, 0x22, 0x26, 0x3E};
  for (uint32_t x : {0xFB00u, 0xFC40u, 0xFD80u, 0xFEC0u})
    for (int row = 0; row < 4; ++row)
      EXPECT_EQ(r.ram[0x5801 + x + 0x40 * row], attr[row]) << std::hex << x << " row " << row;
}

// ---------------------------------------------------------------------------
// The digit cells.

TEST_F(Range01C6D8, DigitCellsLeaveOutLeadingZeros) {
  struct Case {
    uint8_t value;
    int hundreds, tens, ones;  // tile bytes, -1 for a cell left alone
  } cases[] = {
      {7, -1, -1, 7}, {0, -1, -1, 0}, {42, -1, 4, 2}, {205, 2, 0, 5}, {255, 2, 5, 5}, {100, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.value);
    GuestState st = Utility();
    st.a = (uint16_t)(0xAB00 | c.value);
    PutWord(&st, 0x00D6, 0x0040);
    st.ram[0x00DA] = 0x2C;
    st.ram[kDp + 0x30] = 0x09;
    st.ram[kDp + 0x31] = 0x09;
    st.ram[kDp + 0x32] = 0x55;
    st.ram[kDp + 0x33] = 0x66;
    for (uint32_t i = 0; i < 6; ++i) st.ram[0x58F6 + i] = 0x99;
    RunResult r = RunEntry(kCF29, st);
    ExpectReturned(r);
    const int cells[3] = {c.hundreds, c.tens, c.ones};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.ram[0x58F6 + 2 * k], cells[k] < 0 ? 0x99 : cells[k]) << k;
      EXPECT_EQ(r.ram[0x58F7 + 2 * k], cells[k] < 0 ? 0x99 : 0x2C) << k;
    }
    EXPECT_EQ(r.ram[kDp + 0x32], 0x55) << "not cleared";
    EXPECT_EQ(r.ram[kDp + 0x33], 0x66);
    EXPECT_EQ(r.x, 0x0040);
    EXPECT_EQ(r.a & 0xFF, 0x2C);
    EXPECT_EQ(r.y, 0x0000);
    Shutdown();
  }
}

TEST_F(Range01C6D8, TwoNumbersTakeRowsTwoAndThreeWithTheirAttributes) {
  GuestState st = Utility();
  st.ram[0x0609] = 123;
  st.ram[0x060A] = 9;
  RunResult r = RunEntry(kCF0A, st);
  ExpectReturned(r);
  const uint8_t row2[6] = {1, 0x28, 2, 0x28, 3, 0x28};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ram[0x58B6 + i], row2[i]) << i;
  EXPECT_EQ(r.ram[0x58F6], 0x00);
  EXPECT_EQ(r.ram[0x58F8], 0x00);
  EXPECT_EQ(r.ram[0x58FA], 9);
  EXPECT_EQ(r.ram[0x58FB], 0x34);
  EXPECT_EQ(Word(r, 0x00D6), 0x0040);
  EXPECT_EQ(r.ram[0x00DA], 0x34);
  // A second call with the same values writes the same bytes.
  std::vector<uint8_t> first = r.ram;
  Shutdown();
  st.ram = first;
  RunResult again = RunEntry(kCF0A, st);
  for (uint32_t i = 0x58B6; i < 0x58FC; ++i) EXPECT_EQ(again.ram[i], first[i]) << std::hex << i;
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routine descriptions give (a wrong immediate in the image runs the same
// in both engines of the differential runs). Stores through DB go to bank $01.

// The first way ($01:C703, through $01:B85A): $01:B9F2's graphics set load
// through the gateway slot $00:FF93 ($00:9B4F), the record passes $01:BA06
// and $01:BA60, then $01:D7A7's upload of the buffer at $7E:5000 to VRAM
// $5800.
void FirstWayWrites(const GuestState &st, WriteLog *w) {
  w->bank = 0x01;
  GraphicsSetLoaderWrites(0x009B4F, st, w);
  RecordPassBA06Writes(st, w);
  RecordPassBA60Writes(st, w);
  VramUploadWrites(w, 0x5000, 0x5800);
}

TEST(Range01C6D8Writes, DispatcherSetUpAndChoiceStates) {
  CheckFirstCaseWrites({
      // State 0: $01:E69B builds its page in work RAM and sends both map
      // halves through $01:D774 and $01:D79C.
      {0x01C6D8,
       [](const GuestState &st, WriteLog *w) {
         ASSERT_LT((uint16_t)(st.ram[(uint16_t)(st.d + 0x05)] | st.ram[(uint16_t)(st.d + 0x06)] << 8), 2);
         BothHalvesUploaded(st, w);
       }},
      {0x01C711,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         ScreenSetUpWrites(st, w);
       }},
      // The set-up, then the second way (bits 0 and 1 of direct page $10
      // clear), which stores to work RAM only.
      {0x01C6E7,
       [](const GuestState &st, WriteLog *w) {
         ASSERT_EQ(st.ram[(uint16_t)(st.d + 0x10)] & 0x03, 0);
         w->bank = 0x01;
         ScreenSetUpWrites(st, w);
       }},
      // Bit 1 of direct page $10 set: the first way.
      {0x01C6EA,
       [](const GuestState &st, WriteLog *w) {
         ASSERT_NE(st.ram[(uint16_t)(st.d + 0x10)] & 0x02, 0);
         FirstWayWrites(st, w);
       }},
      {0x01C703, FirstWayWrites},
  });
}

// The rest keep to work RAM: the step countdown at count 1 advances without
// its call of $00:FFA6; the cursor move and step (with $01:CB25, $01:CC01,
// $01:DA0F and $01:A001); the two-row expansions; the outline run ($01:CD20,
// $01:ADAB); the save-RAM marks; the digit cells ($01:A724).
TEST(Range01C6D8Writes, TheUtilitiesStoreNoRegister) {
  CheckFirstCaseWrites({
      {0x01C824, nullptr},
      {0x01CA16, nullptr},
      {0x01CAEA, nullptr},
      {0x01CB3F, nullptr},
      {0x01CB57, nullptr},
      {0x01CB59, nullptr, "M0X0"},
      {0x01CE0B, nullptr},
      {0x01CE33, nullptr},
      {0x01CF0A, nullptr},
      {0x01CF29, nullptr},
  });
}

}  // namespace
}  // namespace gamecode::range_01C6D8

#undef KVL_RANGE_BANK_ROWS
#undef KVL_RANGE_FN_ROWS

// The generated routines of bank 01 $9800-$9FFF on the reconstructed image:
// their dispatch rows and names, and the state dispatcher of the byte $0C00
// with the start and step handlers its tables name, run natively.
//
// Sections, in file order: Rows, wrappers and aliases; The dispatcher's start
// requests and idle state; The step of state 6; The handlers entered through
// their own rows; The later handlers of $9E0E; The register stores of each
// entry's first case line.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

// Every single-variant entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X) X(9812, fn) X(98FD, bank) X(9906, bank) X(991B, bank) X(992A, bank) X(9942, bank) \
  X(994F, bank) X(9958, bank) X(9968, bank) X(996F, bank) X(9973, bank) X(9982, bank) X(9994, bank) \
  X(99A6, bank) X(99AD, bank) X(99D4, bank) X(9A12, bank) X(9A1F, bank) X(9A2E, bank) X(9A48, bank) \
  X(9A62, bank) X(9A6D, bank) X(9A78, bank) X(9A88, bank) X(9AA3, bank) X(9AB2, bank) X(9ACC, bank) \
  X(9AEC, bank) X(9AF7, bank) X(9B1A, bank) X(9B49, bank) X(9B59, bank) X(9B8A, bank) X(9BEC, bank) \
  X(9D1D, bank) X(9D5F, fn) X(9D90, bank) X(9D92, fn) X(9DA6, fn) X(9DEF, fn) X(9DF8, fn) X(9E00, fn)           \
  X(9E36, fn) X(9EA6, fn) X(9F17, fn) X(9F22, fn) X(9F33, fn) X(9F48, fn) X(9F72, fn) X(9F85, fn) X(9F9A, fn) \
  X(9FAF, fn) X(9FC2, fn) X(9FFD, fn)
// The entries whose M0X0 and M1X0 variants share one body.
#define KVL_TWO_VARIANT_ROWS(X) X(986B) X(9B9D)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
#define KVL_DECLARE2(a)                     \
  uint32_t fn_01_##a##_M0X0(CpuState *cpu); \
  uint32_t fn_01_##a##_M1X0(CpuState *cpu); \
  void fn_01_##a(CpuState *cpu);
KVL_TWO_VARIANT_ROWS(KVL_DECLARE2)
#undef KVL_DECLARE2

namespace gamecode::range_019800 {
namespace {

class Range019800 : public ShutdownClearingDeadline {};

using Cells = std::vector<std::pair<uint16_t, uint8_t>>;

// Zeroed work RAM, M1X0, far-called from bank 0 with the caller's DB = $7E.
GuestState FarCall(uint8_t state, const Cells &cells = {}) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x7E;
  st.d = 0x1234;
  st.ram[0x0C00] = state;
  for (auto &cell : cells) st.ram[cell.first] = cell.second;
  return st;
}

// The same for a handler entered directly: DB = $01, the caller's DB pushed.
GuestState HandlerCall(const Cells &cells = {}) {
  GuestState st = FarCall(0, cells);
  st.db = 0x01;
  st.push_bytes = {0x7E};
  return st;
}

// ROM digit i of slot s of the state-6 step (test data of the image).
uint8_t TableDigit(int s, int i) { return GuestImage()[0x8000 + 0x308E + 4 * s + i]; }

// The far return reached the JSL caller with its data bank and stack back.
void ExpectFarReturn(const RunResult &r, uint8_t caller_db) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.db, caller_db);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.pb, 0x00);
  EXPECT_EQ(r.stack_depth, 0);
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range019800, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  ASSERT_EQ(sizeof rows / sizeof rows[0], 54u);
  EXPECT_EQ(DispatchRowsIn(0x019800, 0x019FFF), 56u);
  // 58 wrappers: one per single-variant row, two for each pair.
  uint32_t wrappers = 0;
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i) {
    const DispatchEntry &row = g_dispatch_table[i];
    if (row.addr < 0x019800 || row.addr > 0x019FFF) continue;
    for (RecompFn fn : row.fn) wrappers += fn != nullptr;
  }
  EXPECT_EQ(wrappers, 58u);
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0)) << std::hex << e.addr;
  struct Two {
    uint32_t addr;
    RecompFn m0x0, m1x0;
    void (*alias)(CpuState *);
  } twos[] = {
#define KVL_TWO(a) {0x01##a, fn_01_##a##_M0X0, fn_01_##a##_M1X0, fn_01_##a},
      KVL_TWO_VARIANT_ROWS(KVL_TWO)
#undef KVL_TWO
  };
  for (const Two &t : twos) {
    const DispatchEntry *row = DispatchRow(t.addr);
    ASSERT_NE(row, nullptr) << std::hex << t.addr;
    EXPECT_EQ(row->fn[0], t.m0x0) << std::hex << t.addr;
    EXPECT_EQ(row->fn[1], nullptr) << std::hex << t.addr;
    EXPECT_EQ(row->fn[2], t.m1x0) << std::hex << t.addr;
    EXPECT_EQ(row->fn[3], nullptr) << std::hex << t.addr;
    EXPECT_EQ(row->inline_arg_bytes, 0u) << std::hex << t.addr;
    EXPECT_NE(t.alias, nullptr);
  }
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// ---------------------------------------------------------------------------
// The dispatcher's start requests and idle state.

TEST_F(Range019800, StateByteSelectsItsStartHandler) {
  // Every cell the start handlers touch holds $5A beforehand.
  Cells marked;
  for (uint16_t a : {0x0C01, 0x0C02}) marked.push_back({a, 0x5A});
  for (uint16_t a = 0x0B98; a <= 0x0B9F; ++a) marked.push_back({a, 0x5A});
  for (uint16_t a = 0x0B3A; a <= 0x0B3F; ++a) marked.push_back({a, 0x5A});
  struct Case {
    uint8_t state, after;
    std::vector<uint16_t> cleared;  // the cells that become $00
  } cases[] = {
      {0x00, 0x00, {}},
      {0x80, 0x00, {}},
      {0x82, 0x02, {0x0C01, 0x0C02}},
      {0x84, 0x04, {0x0C01, 0x0C02}},
      {0x86, 0x06, {0x0B98, 0x0B99, 0x0B9A, 0x0B9B, 0x0B9C, 0x0B9D, 0x0B9E, 0x0B9F, 0x0B3B, 0x0B3C, 0x0B3D,
                    0x0B3E, 0x0B3F}},
  };
  for (const Case &c : cases) {
    GuestState st = FarCall(c.state, marked);
    RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.tier_calls, 0) << std::hex << (int)c.state;
    EXPECT_EQ(r.d, 0x1234) << std::hex << (int)c.state;
    std::vector<uint8_t> want = st.ram;
    want[0x0C00] = c.after;
    for (uint16_t a : c.cleared) want[a] = 0x00;
    // Nothing else of the first 8 KiB changes, below the stack.
    for (uint32_t a = 0; a < 0x1F00; ++a)
      ASSERT_EQ(r.ram[a], want[a]) << std::hex << "state " << (int)c.state << " at " << a;
  }
}

TEST_F(Range019800, StepsOfStatesTwoAndFourGoOnToTheStateWordDispatcher) {
  for (uint8_t state : {0x02, 0x04}) {
    // Entry 0 of $9E0E runs and its tail moves the state word on.
    RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0, FarCall(state, {{0x0C01, 0x00}, {0x0C02, 0x00}}));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C00], state);
    EXPECT_EQ(r.ram[0x0C01], 0x02);
    EXPECT_EQ(r.d, 0x0C00);
  }
}

// The step ends in $AB1E while $005B is set: its non-local far return skips
// the dispatch and leaves D and the state word alone.
TEST_F(Range019800, StepOfStatesTwoAndFourEndsEarlyWhile005BIsSet) {
  RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0,
                          FarCall(0x04, {{0x0C01, 0x02}, {0x0C02, 0x00}, {0x005B, 0x01}}));
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.d, 0x1234);
  EXPECT_EQ(r.ram[0x0C01], 0x02);
  EXPECT_EQ(r.ram[0x0C00], 0x04);
}

// Entries 0 and 1 of $9E0E entered as $9E00 leaves them: D = $0C00.
GuestState StateWordCall(const Cells &cells) {
  GuestState st = HandlerCall(cells);
  st.d = 0x0C00;
  return st;
}

TEST_F(Range019800, SharedTailRaisesOnlyTheLowByteOfTheStateWord) {
  Cells cells = {{0x0C01, 0xFE}, {0x0C02, 0x05}};
  for (uint16_t a = 0x0C10; a < 0x0C68; ++a) cells.push_back({a, 0x5A});
  RunResult r = RunNative(0x019E36, fn_01_9E36_M1X0, StateWordCall(cells));
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.ram[0x0C01], 0x00);
  EXPECT_EQ(r.ram[0x0C02], 0x05);
  // $A6EA cleared D+$10 to D+$67, the copies moved zeros.
  for (uint16_t a = 0x0C10; a < 0x0C68; ++a) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
  EXPECT_EQ(r.ram[0x00D3], 0x0C);  // $A75A's digit add ends with its destination $0C50 at $00D2
  EXPECT_EQ(r.ram[0x00D6] | r.ram[0x00D7] << 8, 0xB0D4 + 14);  // one factor word each
  EXPECT_EQ(r.ram[0x0C70] | r.ram[0x0C71] << 8, 0x0B98 + 7);
}

TEST_F(Range019800, EntryOneDrawsTheValueOf0606AsOneDigit) {
  struct Case {
    uint8_t state, value, after, low, high;
  } cases[] = {
      {0x02, 0x03, 0x03, 0x48, 0x58},  // state 2: not lowered
      {0x04, 0x03, 0x02, 0x47, 0x57},  // state 4: lowered first
      {0x04, 0x00, 0xFF, 0x44, 0x55},  // $FF + $45 carries into the second add
      {0x02, 0xBB, 0xBB, 0x00, 0x11},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x019EA6, fn_01_9EA6_M1X0,
                            StateWordCall({{0x0C00, c.state}, {0x0607, 0x00}, {0x0606, c.value}, {0x0C01, 0x02}}));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0606], c.after) << (int)c.value;
    EXPECT_EQ(r.ram[0x567C], c.low) << (int)c.value;
    EXPECT_EQ(r.ram[0x56BC], c.high) << (int)c.value;
    EXPECT_EQ(r.ram[0x567D], 0x20);
    EXPECT_EQ(r.ram[0x56BD], 0x20);
    EXPECT_EQ(r.ram[0x0C01], 0x04);
    EXPECT_EQ(r.ram[0x0C05] | r.ram[0x0C06] << 8, 0x0000);
    EXPECT_EQ(r.ram[0x0C07] | r.ram[0x0C08] << 8, 0x51A0);
    EXPECT_EQ(r.ram[0x0C0B] | r.ram[0x0C0C] << 8, 0x0000);
    EXPECT_EQ(r.ram[0x0C78], 0x20);
  }
  // With $0607 set the digit is not drawn and $0606 is left alone.
  RunResult r = RunNative(0x019EA6, fn_01_9EA6_M1X0,
                          StateWordCall({{0x0C00, 0x04}, {0x0607, 0x01}, {0x0606, 0x07}, {0x0C01, 0x02}}));
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.ram[0x0606], 0x07);
  EXPECT_EQ(r.ram[0x567C], 0x00);
  EXPECT_EQ(r.ram[0x0C01], 0x04);
}

// Step 11 draws the seven digits at DB:$0610 (the most significant at
// $0616) with the high byte $2C: the number 5 skips six leading zeros.
TEST_F(Range019800, EntryOneDrawsTheNumberAt0610WithTheHighByte2C) {
  RunResult r = RunNative(0x019EA6, fn_01_9EA6_M1X0,
                          StateWordCall({{0x0C00, 0x02}, {0x0607, 0x00}, {0x0606, 0x03}, {0x0610, 0x05}, {0x0C01, 0x02}}));
  ExpectFarReturn(r, 0x7E);
  auto word = [&](uint16_t at) { return r.ram[at] | r.ram[at + 1] << 8; };
  for (uint16_t x = 0x55B0; x < 0x55BC; x += 2) EXPECT_EQ(word(x), 0x0000) << std::hex << x;
  EXPECT_EQ(word(0x55BC), 0x2C4A);
  EXPECT_EQ(word(0x55FC), 0x2C5A);
}

// A one-record list for the block load $A7A6: the pointer word at `sel`
// (the pointer table lies at $0D:0000, the word at $0D:8020 being 0 in this
// image, so its words are work RAM) leads to a record at `at` that writes
// the one word high:low to $7E:dest.
void LayBlockList(GuestState *st, uint8_t sel, uint16_t at, uint16_t dest, uint8_t high, uint8_t low) {
  PutWord(st, sel, at);
  Put(st, at, {(uint8_t)dest, (uint8_t)(dest >> 8), high, 0x01, low, 0x00, 0x00});
}

// Entry 1 loads block $18 while $0607 is set and block $2E then the block
// of the table at $9F13 by $0601 while it is clear.
TEST_F(Range019800, EntryOneLoadsTheBlocksItsFlagAndSelectorName) {
  {
    GuestState st = StateWordCall({{0x0C00, 0x04}, {0x0607, 0x01}, {0x0606, 0x07}, {0x0C01, 0x02}});
    LayBlockList(&st, 0x18, 0x0200, 0x6000, 0x18, 0x01);
    LayBlockList(&st, 0x2E, 0x0210, 0x6002, 0x2E, 0x02);
    RunResult r = RunNative(0x019EA6, fn_01_9EA6_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(Word(r, 0x6000), 0x1801);
    EXPECT_EQ(Word(r, 0x6002), 0x0000);
  }
  for (uint8_t k = 0; k < 4; ++k) {
    uint8_t block = ImageByteAt(0x019F13 + k);  // the table's bytes are test data
    ASSERT_NE(block, 0x2E);
    GuestState st = StateWordCall({{0x0C00, 0x02}, {0x0607, 0x00}, {0x0606, 0x03}, {0x0601, k}, {0x0C01, 0x02}});
    LayBlockList(&st, 0x2E, 0x0210, 0x6002, 0x2E, 0x02);
    LayBlockList(&st, block, 0x0220, 0x6004, 0x30, (uint8_t)(0x40 + k));
    RunResult r = RunNative(0x019EA6, fn_01_9EA6_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(Word(r, 0x6002), 0x2E02) << (int)k;
    EXPECT_EQ(Word(r, 0x6004), 0x3040 + k) << (int)k;
  }
}

TEST_F(Range019800, WaitStateAdvancesOnTheCallThatReachesZero) {
  struct Case {
    uint8_t wait, after_wait, state_after;
  } cases[] = {{0x01, 0x00, 0x06}, {0x05, 0x04, 0x04}, {0x00, 0xFF, 0x04}};
  for (const Case &c : cases) {
    RunResult r = RunNative(0x019F17, fn_01_9F17_M1X0,
                            StateWordCall({{0x0C78, c.wait}, {0x0C01, 0x04}, {0x0C02, 0x33}, {0x0C03, 0x06},
                                           {0x0C04, 0x44}}));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C78], c.after_wait) << (int)c.wait;
    EXPECT_EQ(r.ram[0x0C01], c.state_after) << (int)c.wait;
    EXPECT_EQ(r.ram[0x0C03], c.wait == 1 ? 0x00 : 0x06) << (int)c.wait;
    EXPECT_EQ(r.ram[0x0C02], 0x33);  // the high bytes stay
    EXPECT_EQ(r.ram[0x0C04], 0x44);
  }
}

// The event bytes $0095-$009F of $A859, all clear but `cell`.
Cells Events(uint16_t cell, uint8_t value, Cells more) {
  for (uint16_t a = 0x0095; a <= 0x009F; ++a) more.push_back({a, (uint8_t)(a == cell ? value : 0)});
  return more;
}

TEST_F(Range019800, StateHandlersRunTheirSubStateUntilAnEventFinishesThem) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t event;        // the byte at $0099 (0: none)
    uint8_t sub;          // the byte $0C03 before: the entry of the wait step $A635
    uint8_t state_after;  // the low byte of $0C01 ($10 before)
    uint8_t sub_after;
  } cases[] = {
      // Without an event the wait step counts the delay $78 down from $99
      // (bit 7 set: run out) and moves the step index back by 2.
      {0x019F22, fn_01_9F22_M1X0, 0x00, 0x02, 0x10, 0x00},
      // On an event the finishing code's $A529 finds the field at $0B33
      // empty and clears the step index.
      {0x019F22, fn_01_9F22_M1X0, 0x05, 0x02, 0x0C, 0x00},  // bit 7 clear still counts
      {0x019F33, fn_01_9F33_M1X0, 0x00, 0x04, 0x10, 0x02},
      {0x019F33, fn_01_9F33_M1X0, 0x81, 0x04, 0x0C, 0x00},
      {0x019F85, fn_01_9F85_M1X0, 0x00, 0x04, 0x10, 0x02},
      {0x019F85, fn_01_9F85_M1X0, 0x81, 0x04, 0x12, 0x00},  // raised by 2, not set to $0C
  };
  for (const Case &c : cases) {
    for (uint8_t no_digits : {0x00, 0x01}) {
      RunResult r = RunNative(c.addr, c.fn,
                              StateWordCall(Events(0x0099, c.event,
                                                   {{0x0C01, 0x10}, {0x0C03, c.sub}, {0x0C04, 0x00},
                                                    {0x0C0B, 0x03}, {0x0C0C, 0x00}, {0x0C78, 0x99},
                                                    {0x0607, no_digits}})));
      ExpectFarReturn(r, 0x7E);
      EXPECT_EQ(r.ram[0x0C01], c.state_after) << std::hex << c.addr;
      EXPECT_EQ(r.ram[0x0C03], c.sub_after) << std::hex << c.addr;
      EXPECT_EQ(r.ram[0x0099], c.event & 0x7F) << std::hex << c.addr;  // the new mark read
      EXPECT_EQ(r.ram[0x0C78], c.event ? 0x20 : 0x98) << std::hex << c.addr;
      if (c.event && c.addr == 0x019F22) {
        EXPECT_EQ(r.ram[0x0C0B], 0x07);  // the rows up to row 6
        EXPECT_EQ(r.ram[0x0C0C], 0x00);
      }
      if (c.event && c.addr == 0x019F85) {
        EXPECT_EQ(r.ram[0x5473], 0x38);
      }
      if (c.event && c.addr != 0x019F85) {
        EXPECT_EQ(r.ram[0x0C74], 0x80);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The step of state 6.

TEST_F(Range019800, StepOfStateSixFoldsEachPendingSlot) {
  struct Case {
    const char *what;
    int slot;
    uint8_t pending, counter;
    uint8_t digits[5];  // $0B3A-$0B3E before
    uint8_t want_counter;
  } cases[] = {
      {"slot 0: 7 + 5 gives 2, no carry", 0, 0x03, 0x10, {0x44, 7, 4, 6, 2}, 0x13},
      {"slot 2: every digit passes 10", 2, 0x01, 0xFF, {0x00, 9, 1, 0, 5}, 0x00},
      {"slot 3: zero digits", 3, 0x80, 0x80, {0x00, 3, 3, 3, 3}, 0x00},
      {"slot 6", 6, 0x7F, 0x01, {0x00, 9, 9, 9, 9}, 0x80},
  };
  for (const Case &c : cases) {
    Cells cells = {{(uint16_t)(0x0B90 + c.slot), c.pending}, {(uint16_t)(0x0B98 + c.slot), c.counter},
                   {0x0B31, 0x40}};
    for (int i = 0; i < 5; ++i) cells.push_back({(uint16_t)(0x0B3A + i), c.digits[i]});
    RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0, FarCall(0x06, cells));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.d, 0x0B00) << c.what;
    EXPECT_EQ(r.ram[0x0B90 + c.slot], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0B98 + c.slot], c.want_counter) << c.what;
    EXPECT_EQ(r.ram[0x0B3A], c.digits[0]) << c.what;
    for (int i = 0; i < 4; ++i) {
      int sum = c.digits[1 + i] + TableDigit(c.slot, i);
      EXPECT_EQ(r.ram[0x0B3B + i], sum >= 10 ? sum - 10 : sum) << c.what << " digit " << i;
    }
    EXPECT_EQ(r.ram[0x0B31], 0x41) << c.what;
    EXPECT_EQ(r.ram[0x00D0] | r.ram[0x00D1] << 8, c.slot) << c.what;  // the scratch slot number
  }
  // The table's first digits are the routine's worked example: 7 plus a table digit of 5 (no carry), then 0.
  EXPECT_EQ(TableDigit(0, 0), 5);
  EXPECT_EQ(TableDigit(0, 1), 0);
}

TEST_F(Range019800, SlotSevenTakesItsDigitsFromTheDataBank) {
  RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0,
                          FarCall(0x06, {{0x0B97, 0x02},
                                         {0x0B9F, 0x05},
                                         {0x0B3B, 1},
                                         {0x0B3C, 2},
                                         {0x0B3D, 3},
                                         {0x0B3E, 4},
                                         {0x0995, 0x21},
                                         {0x0996, 0x43},
                                         {0x0997, 0x65}}));
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.ram[0x0B9F], 0x07);
  EXPECT_EQ(r.ram[0x0B97], 0x00);
  EXPECT_EQ(r.ram[0x0B3B], 0x21);
  EXPECT_EQ(r.ram[0x0B3C], 0x43);
  EXPECT_EQ(r.ram[0x0B3D], 0x65);
  EXPECT_EQ(r.ram[0x0B3E], 4);  // left as it was
  EXPECT_EQ(r.ram[0x0B31], 0x01);
}

TEST_F(Range019800, SlotsWithoutPendingAmountAreSkipped) {
  Cells cells = {{0x0B31, 0x00}};
  for (int s = 0; s < 8; ++s) cells.push_back({(uint16_t)(0x0B98 + s), (uint8_t)(0x30 + s)});
  for (int i = 0; i < 5; ++i) cells.push_back({(uint16_t)(0x0B3A + i), 8});
  GuestState st = FarCall(0x06, cells);
  RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0, st);
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.d, 0x0B00);
  for (uint32_t a = 0x0B00; a < 0x0C00; ++a) EXPECT_EQ(r.ram[a], st.ram[a]) << std::hex << a;
  EXPECT_EQ(r.ram[0x00D0], 0x00);
}

TEST_F(Range019800, StepOfStateSixAddsDecimallyWithTheDecimalFlag) {
  GuestState st = FarCall(0x06, {{0x0B91, 0x01}, {0x0B99, 0x19}, {0x0B97, 0x09}, {0x0B9F, 0x01}});
  st.dec = 1;
  RunResult r = RunNative(0x019D5F, fn_01_9D5F_M1X0, st);
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.ram[0x0B99], 0x20);  // $19 + $01 in decimal
  EXPECT_EQ(r.ram[0x0B9F], 0x10);  // $01 + $09 in decimal
  EXPECT_EQ(r.dec, 1);
  // The interpreter gives the same end state.
  RunResult ref = RunInterpreted(0x019D5F, st);
  EXPECT_EQ(ref.ram, r.ram);
}

// ---------------------------------------------------------------------------
// The handlers entered through their own rows.

TEST_F(Range019800, HandlersPullTheCallersDataBankAndReturnFar) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
  } cases[] = {{0x019D90, bank_01_9D90_M1X0}, {0x019D92, fn_01_9D92_M1X0}, {0x019DF8, fn_01_9DF8_M1X0}};
  for (const Case &c : cases) {
    RunResult r = RunNative(c.addr, c.fn, HandlerCall({{0x0C01, 0x11}, {0x0B98, 0x22}, {0x0B3A, 0x33}}));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.tier_calls, 0) << std::hex << c.addr;
    EXPECT_EQ(r.ram[0x0C01], c.addr == 0x019DF8 ? 0x00 : 0x11) << std::hex << c.addr;
    EXPECT_EQ(r.ram[0x0B98], c.addr == 0x019D92 ? 0x00 : 0x22) << std::hex << c.addr;
    EXPECT_EQ(r.ram[0x0B3A], 0x33) << std::hex << c.addr;  // below the cleared digits
  }
}

TEST_F(Range019800, SecondLoopEntryRunsFromTheFlagSet) {
  struct Case {
    uint16_t x;
    uint8_t want_counter1;  // counter of slot 1 after the run
  } cases[] = {{0x0000, 0x10}, {0x0002, 0x13}};
  for (const Case &c : cases) {
    GuestState st = HandlerCall({{0x0B31, 0x80}, {0x0B91, 0x03}, {0x0B99, 0x10}});
    st.d = 0x0B00;
    st.x = c.x;
    RunResult r = RunNative(0x019DEF, fn_01_9DEF_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0B31], 0x81) << c.x;
    EXPECT_EQ(r.ram[0x0B99], c.want_counter1) << c.x;
    EXPECT_EQ(r.x, 0xFFFF) << c.x;
  }
}

// ---------------------------------------------------------------------------
// The later handlers of $9E0E: states $0E, $12, $1A, $1E, $22 and $26.


TEST_F(Range019800, StateWordDispatcherReachesTheLastHandlersAndSendsHighWordsToTheInterpreter) {
  struct Case {
    const char *what;
    Cells cells;
    uint8_t state_byte, word_lo, word_hi;
    int tier_calls;  // $AB1E runs natively
  } cases[] = {
      {"state $0E with the state byte 2: on to $12", {{0x0C00, 0x02}, {0x0C01, 0x0E}, {0x0C02, 0x00}}, 0x02, 0x12,
       0x00, 0},
      {"state $26: the chain ends", {{0x0C00, 0x04}, {0x0C01, 0x26}, {0x0C02, 0x00}}, 0x00, 0x26, 0x00, 0},
      // $9E0E + $6200 wraps to $01:000E, whose word aims at PLB, RTL.
      {"state word $6200: above 39",
       {{0x0C00, 0x04}, {0x0C01, 0x00}, {0x0C02, 0x62}, {0x000E, 0x00}, {0x000F, 0x1F}, {0x1F00, 0xAB}, {0x1F01, 0x6B}},
       0x04, 0x00, 0x62, 1},
  };
  for (const Case &c : cases) {
    Cells cells = c.cells;
    cells.push_back({0x005B, 0x00});
    RunResult r = RunNative(0x019E00, fn_01_9E00_M1X0, HandlerCall(cells));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.d, 0x0C00) << c.what;
    EXPECT_EQ(r.ram[0x0C00], c.state_byte) << c.what;
    EXPECT_EQ(r.ram[0x0C01], c.word_lo) << c.what;
    EXPECT_EQ(r.ram[0x0C02], c.word_hi) << c.what;
    EXPECT_EQ(r.tier_calls, c.tier_calls) << c.what;
  }
}

TEST_F(Range019800, StateOEWithStateByteTwoAddsFourAfterClearingTheCarry) {
  struct Case {
    uint8_t word, dec, after;
  } cases[] = {{0x0E, 0, 0x12}, {0x16, 0, 0x1A}, {0x16, 1, 0x20}, {0x08, 1, 0x12}};
  for (const Case &c : cases) {
    GuestState st = StateWordCall(
        {{0x0C00, 0x02}, {0x0C01, c.word}, {0x0C02, 0x33}, {0x0C03, 0x06}, {0x0C04, 0x44}, {0x0C78, 0x99}});
    st.c = 1;  // a carry left in would add one more
    st.dec = c.dec;
    RunResult r = RunNative(0x019F48, fn_01_9F48_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C01], c.after) << std::hex << (int)c.word << " dec " << (int)c.dec;
    EXPECT_EQ(r.ram[0x0C02], 0x33);
    EXPECT_EQ(r.ram[0x0C03], 0x00);  // only the low byte of the sub-state word
    EXPECT_EQ(r.ram[0x0C04], 0x44);
    EXPECT_EQ(r.ram[0x0C78], 0x99);  // no wait
    EXPECT_EQ(r.tier_calls, 0);
  }
}

// With a state byte other than 2, state $0E loads block $14.
TEST_F(Range019800, StateOELoadsBlock14) {
  GuestState st =
      StateWordCall({{0x0C00, 0x04}, {0x0C01, 0x0E}, {0x0C03, 0x02}, {0x0C78, 0x99}, {0x0607, 0x01}});
  LayBlockList(&st, 0x14, 0x0200, 0x6000, 0x14, 0x07);
  LayBlockList(&st, 0x16, 0x0210, 0x6002, 0x16, 0x08);
  RunResult r = RunNative(0x019F48, fn_01_9F48_M1X0, st);
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(Word(r, 0x6000), 0x1407);
  EXPECT_EQ(Word(r, 0x6002), 0x0000);
}

TEST_F(Range019800, StateOESetsAWaitOfOneSoTheWaitBeforeState22EndsAtOnce) {
  GuestState st =
      StateWordCall({{0x0C00, 0x04}, {0x0C01, 0x0E}, {0x0C03, 0x02}, {0x0C78, 0x99}, {0x0607, 0x01}});
  RunResult r = RunNative(0x019F48, fn_01_9F48_M1X0, st);
  ExpectFarReturn(r, 0x7E);
  EXPECT_EQ(r.ram[0x0C01], 0x20);
  EXPECT_EQ(r.ram[0x0C03], 0x00);
  EXPECT_EQ(r.ram[0x0C78], 0x01);
  EXPECT_EQ(r.tier_calls, 0);  // the block load at $A7A6 native; no count while $0607 is set
  // The wait state of entry 16 follows and advances on its first call.
  GuestState next = StateWordCall({});
  next.ram = r.ram;
  RunResult w = RunNative(0x019F17, fn_01_9F17_M1X0, next);
  ExpectFarReturn(w, 0x7E);
  EXPECT_EQ(w.ram[0x0C01], 0x22);
  EXPECT_EQ(w.ram[0x0C78], 0x00);
}

// $AAD9 counts the thresholds that $0614 has reached (test data $10, $20,
// $30, $100, ...): for each it drops its own return address and runs the
// call again. It has no compiled variant, so the call takes the template's
// path to the interpreter, one run for all the passes: the repeated call is
// the caller's own, so the innermost return lands at the caller's return
// point with the stack as the call left it, and the closing code runs once.
TEST_F(Range019800, CountThroughAAD9EndsTheStepThroughItsRepeatedCall) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    Cells cells;
    uint16_t value;
    uint8_t offset;
    int passes;
    uint8_t state_after;
    int tier_calls;
  } cases[] = {
      // $AAD9, the block load at $A7A6 and the $DA16 that $AAD9 calls once
      // per threshold passed run natively.
      {"state $0E, below the first threshold", 0x019F48, fn_01_9F48_M1X0, {{0x0C00, 0x04}, {0x0C01, 0x0E}}, 0x0005,
       0, 0, 0x20, 0},
      {"state $0E, three thresholds reached", 0x019F48, fn_01_9F48_M1X0, {{0x0C00, 0x04}, {0x0C01, 0x0E}}, 0x0035,
       0, 3, 0x20, 0},
      // On an event: $DA0F, $A859, $A7A6, $A81D, $A836, $A001 at $A3FD and
      // $AAD9 run natively.
      {"state $1A, below the next threshold", 0x019F9A, fn_01_9F9A_M1X0,
       Events(0x0095, 0x81, {{0x0C01, 0x1A}, {0x0603, 0x00}}), 0x0001, 0, 0, 0x1C, 0},
      {"state $1A, two thresholds reached (one equal)", 0x019F9A, fn_01_9F9A_M1X0,
       Events(0x0095, 0x81, {{0x0C01, 0x1A}, {0x0603, 0x00}}), 0x0030, 2, 2, 0x1C, 0},
  };
  for (const Case &c : cases) {
    Cells cells = c.cells;
    for (auto cell : Cells{{0x0606, 0x10},
                           {0x0607, 0x00},
                           {0x0614, (uint8_t)c.value},
                           {0x0615, (uint8_t)(c.value >> 8)},
                           {0x0C7B, c.offset},
                           {0x0C7C, 0x00},
                           {0x0C03, 0x04},
                           {0x0C78, 0x99},
                           {0x567C, 0x20},
                           {0x567D, 0x01},
                           {0x56BC, 0x5A},
                           {0x56BD, 0x5A}})
      cells.push_back(cell);
    RunResult r = RunNative(c.addr, c.fn, StateWordCall(cells));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.tier_calls, c.tier_calls) << c.what;
    EXPECT_EQ(r.ram[0x0C01], c.state_after) << c.what;  // the closing code ran once
    EXPECT_EQ(r.ram[0x0C03], 0x00) << c.what;
    EXPECT_EQ(Word(r, 0x0C7B), c.offset + 2 * c.passes) << c.what;
    EXPECT_EQ(Word(r, 0x0606), 0x10 + c.passes) << c.what;
    EXPECT_EQ(Word(r, 0x567C), 0x0120 + c.passes) << c.what;
    EXPECT_EQ(Word(r, 0x56BC), c.passes ? 0x0130 + c.passes : 0x5A5A) << c.what;
    EXPECT_EQ(r.ram[0x0324], c.passes ? 0xF5 : 0x00) << c.what;
    if (c.addr == 0x019F48) {
      EXPECT_EQ(r.ram[0x0C78], c.passes ? 0x20 : 0x01) << c.what;
    }
    if (c.addr == 0x019F9A) {
      EXPECT_EQ(r.ram[0x0C78], 0x20) << c.what;
      EXPECT_EQ(r.ram[0x0C7D], 0x10 + c.passes) << c.what;  // the count after the passes
    }
  }
}

// State $1E on an event: the early exit raises the state by 4 and touches
// nothing else.
TEST_F(Range019800, StateIEOnlyAdvancesByFourWithoutItsConditions) {
  struct Case {
    uint8_t low_bits, count, no_digits;
  } cases[] = {{0x02, 0x05, 0x00}, {0x07, 0x00, 0x00}, {0x0B, 0x05, 0x01}, {0x01, 0x00, 0x02}};
  for (const Case &c : cases) {
    Cells cells = Events(0x0097, 0x81,
                         {{0x0C01, 0x1E},
                          {0x0C03, 0x06},
                          {0x0C78, 0x99},
                          {0x0600, c.low_bits},
                          {0x0606, c.count},
                          {0x0607, c.no_digits}});
    for (uint16_t a = 0x0610; a <= 0x0616; ++a) cells.push_back({a, (uint8_t)(a & 0x0F)});
    GuestState st = StateWordCall(cells);
    RunResult r = RunNative(0x019FAF, fn_01_9FAF_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C01], 0x22) << (int)c.low_bits;
    EXPECT_EQ(r.ram[0x0C03], 0x06) << (int)c.low_bits;
    EXPECT_EQ(r.ram[0x0C78], 0x99) << (int)c.low_bits;
    for (uint16_t a = 0x0610; a <= 0x0616; ++a) EXPECT_EQ(r.ram[a], a & 0x0F) << std::hex << a;
    EXPECT_EQ(r.tier_calls, 0);  // the event scan runs natively
  }
}

// Otherwise the count at $0C7D times the factor of $A96E (1 to 4 by $0601)
// is split into tens and units (of the product's low byte only) and added
// in the fifth and sixth digit places of $0610-$0615, whose lowest digit
// becomes 0.
TEST_F(Range019800, StateIEAddsTheProductsTensAndUnitsToTheNumberAt0610) {
  struct Case {
    const char *what;
    uint8_t selector, count;
    uint8_t digits[7];  // $0610-$0616 before
    uint8_t units, tens;
    uint8_t want[7];  // $0610-$0616 after
  } cases[] = {
      {"3 x 7 = 21", 0x02, 0x07, {1, 2, 3, 4, 5, 6, 9}, 1, 2, {0, 2, 3, 4, 6, 8, 9}},
      {"4 x $FF = $03FC: $FC = 252 alone is divided", 0x03, 0xFF, {9, 9, 9, 9, 9, 9, 9}, 2, 25, {0, 9, 9, 9, 1, 25, 9}},
      {"a count of 0", 0x00, 0x00, {5, 5, 5, 5, 5, 5, 5}, 0, 0, {0, 5, 5, 5, 5, 5, 5}},
      {"2 x 5 = 10", 0x01, 0x05, {0, 0, 0, 0, 9, 9, 3}, 0, 1, {0, 0, 0, 0, 9, 0, 3}},
  };
  for (const Case &c : cases) {
    Cells cells = Events(0x0097, 0x81,
                         {{0x0C01, 0x1E},
                          {0x0C03, 0x06},
                          {0x0C78, 0x99},
                          {0x0600, 0x07},
                          {0x0606, 0x03},
                          {0x0607, 0x00},
                          {0x0601, c.selector},
                          {0x0C7D, c.count}});
    for (int i = 0; i < 7; ++i) cells.push_back({(uint16_t)(0x0610 + i), c.digits[i]});
    for (uint16_t a = 0x0C10; a < 0x0C50; ++a) cells.push_back({a, 0x5A});
    RunResult r = RunNative(0x019FAF, fn_01_9FAF_M1X0, StateWordCall(cells));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C3C], c.units) << c.what;
    EXPECT_EQ(r.ram[0x0C3D], c.tens) << c.what;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.ram[0x0610 + i], c.want[i]) << c.what << " digit " << i;
    // The copy took $0611-$0616; $0C30 and the rest of $0C10-$0C4F stay
    // cleared.
    EXPECT_EQ(r.ram[0x0C30], 0x00) << c.what;
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(r.ram[0x0C30 + i], c.digits[i]) << c.what << " copy " << i;
    for (uint16_t a : {0x0C10, 0x0C2F, 0x0C37, 0x0C38, 0x0C3B, 0x0C3E, 0x0C4F})
      EXPECT_EQ(r.ram[a], 0x00) << c.what << std::hex << " at " << a;
    EXPECT_EQ(r.ram[0x0C01], 0x20) << c.what;
    EXPECT_EQ(r.ram[0x0C78], 0x20) << c.what;
    EXPECT_EQ(r.ram[0x567C], 0x45) << c.what;
    EXPECT_EQ(r.ram[0x56BC], 0x55) << c.what;
    EXPECT_EQ(r.ram[0x0323], 0xF8) << c.what;  // the code sent to $DA0F
  }
}

// A sub-state word beyond a table's bound takes the word the guest reads at
// the table address plus X, here $01:0001 (the sum wraps in bank 01),
// which aims at a PLB and an RTL at $1F00.
TEST_F(Range019800, SubStateWordsBeyondTheTablesGoToTheInterpreter) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint16_t table;
  } cases[] = {{0x019F72, fn_01_9F72_M1X0, 0x9F7F},
               {0x019F9A, fn_01_9F9A_M1X0, 0x9FA7},
               {0x019FAF, fn_01_9FAF_M1X0, 0x9FBC},
               {0x019FC2, fn_01_9FC2_M1X0, 0x9FF7}};
  for (const Case &c : cases) {
    uint16_t x = (uint16_t)(0x0001 - c.table);
    RunResult r = RunNative(c.addr, c.fn,
                            StateWordCall(Events(0x0095, 0x00,
                                                 {{0x0C03, (uint8_t)x},
                                                  {0x0C04, (uint8_t)(x >> 8)},
                                                  {0x00A1, 0x00},
                                                  {0x0001, 0x00},
                                                  {0x0002, 0x1F},
                                                  {0x1F00, 0xAB},
                                                  {0x1F01, 0x6B}})));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.tier_calls, 1) << std::hex << c.addr;  // the table word (the event scan runs natively)
    EXPECT_EQ(r.x, x) << std::hex << c.addr;
  }
}

// The ranked lists the counts of state $22 walk: record [$0601] from $0E00
// for $A476 (six-byte values, position k's top byte 12 - k) and record
// [$0600] from $0600 for $A495 (five-byte values, position k's top byte k),
// with the walked values' top bytes chosen so that the walks stop at the
// positions p1 and p2 (below the listed value equal to theirs).
void LayStateTwentyTwoLists(GuestState *st, uint8_t s0600, uint8_t s0601, uint8_t p1, uint8_t p2) {
  for (int six = 0; six < 2; ++six) {
    uint16_t rec = six ? (uint16_t)(0x0E00 + 0x80 * s0601) : (uint16_t)(0x0600 + 0x80 * s0600);
    int size = six ? 8 : 7;
    std::vector<uint8_t> offs, items;
    for (int k = 1; k <= 11; ++k) {
      offs.push_back((uint8_t)(0x10 + size * (k - 1)));
      for (int i = 0; i < size - 1; ++i) items.push_back(i == 0 ? 0x01 : 0x00);
      items.push_back((uint8_t)(six ? 12 - k : k));
    }
    st->sram_pokes.push_back({(uint16_t)(rec + 5), offs});
    st->sram_pokes.push_back({(uint16_t)(rec + 0x10), items});
  }
  st->ram[0x0615] = (uint8_t)(13 - p1);
  st->ram[0x0B2A] = (uint8_t)(p2 - 1);
}

// State $22's first call: the two counts ($A476 and $A495, the positions
// their ranked-list walks reach) with the direct page at 0, each below 9 a
// flag in $0C10 and the code $F6 for $DA0F; then the wait of 1, $0C79 = 4,
// $0C05 = 0 and the next sub-state through the tail at $C74C.
TEST_F(Range019800, StateTwentyTwoFirstCallCountsWithTheDirectPageAtZero) {
  struct Case {
    const char *what;
    uint8_t state_byte, s0600, s0601, s0607, s07E9, s093D;
    uint8_t p1, p2;       // the positions of the two walks
    uint8_t flags_after;  // $0C10, $5A before
    int counts, codes;    // counts run (each with its native multiply), codes sent
  } cases[] = {
      {"state byte 4: no counts", 0x04, 0x03, 0x05, 0x00, 0x00, 0x00, 5, 3, 0x5A, 0, 0},
      {"state byte 4, $093D set", 0x04, 0x03, 0x05, 0x00, 0x00, 0x01, 5, 3, 0x00, 0, 0},
      {"both below 9", 0x02, 0x03, 0x05, 0x00, 0x00, 0x00, 5, 3, 0x03, 2, 2},
      {"both 9 or more", 0x02, 0x0B, 0x09, 0x00, 0x00, 0x00, 9, 11, 0x00, 2, 0},
      {"the first alone below 9", 0x02, 0x0F, 0x08, 0x00, 0x00, 0x00, 8, 10, 0x01, 2, 1},
      {"low bits of $0600 not both set: the second alone", 0x02, 0x06, 0x01, 0x00, 0x00, 0x00, 5, 1, 0x02, 1, 1},
      {"$0607 set: the second alone", 0x02, 0x03, 0x01, 0x01, 0x00, 0x00, 5, 3, 0x02, 1, 1},
      {"$07E9 set clears the flags", 0x02, 0x03, 0x05, 0x00, 0x01, 0x00, 5, 3, 0x00, 2, 2},
  };
  for (const Case &c : cases) {
    Cells cells = {{0x0C00, c.state_byte}, {0x0C01, 0x22}, {0x0C02, 0x00}, {0x0C03, 0x00}, {0x0C04, 0x12},
                   {0x0C05, 0x77},         {0x0C06, 0x77}, {0x0C10, 0x5A}, {0x0C11, 0x5A}, {0x0C12, 0x5A},
                   {0x0C74, 0x5A},         {0x0C78, 0x99}, {0x0C79, 0x99}, {0x00DA, 0x5A}, {0x00DB, 0x5A},
                   {0x0CDA, 0x5A},         {0x0CDB, 0x5A}, {0x0600, c.s0600}, {0x0601, c.s0601},
                   {0x0607, c.s0607},      {0x07E9, c.s07E9}, {0x093D, c.s093D}, {0x0323, 0x00}};
    GuestState st = StateWordCall(cells);
    LayStateTwentyTwoLists(&st, c.s0600, c.s0601, c.p1, c.p2);
    RunResult r = RunNative(0x019FC2, fn_01_9FC2_M1X0, st);
    ExpectFarReturn(r, 0x7E);  // the tail at $C74C pulls the data bank
    EXPECT_EQ(r.d, 0x0C00) << c.what;
    EXPECT_EQ(r.ram[0x0C10], c.flags_after) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;  // $DA0F, which sends the codes, runs natively
    EXPECT_EQ(r.ram[0x0323], c.codes ? 0xF6 : 0x00) << c.what;
    bool first = c.counts == 2;
    EXPECT_EQ(r.ram[0x0C11], first ? c.p1 : 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x0C12], c.counts ? c.p2 : 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x00DB], first ? c.p1 : 0x5A) << c.what;  // bank 0, not $0CDB
    EXPECT_EQ(r.ram[0x0CDB], 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x0CDA], 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x0C74], c.counts ? 0x00 : 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x0C78], 0x01) << c.what;
    EXPECT_EQ(r.ram[0x0C79], 0x04) << c.what;
    EXPECT_EQ(Word(r, 0x0C05), 0x0000) << c.what;
    EXPECT_EQ(r.ram[0x0C03], 0x02) << c.what;  // the low byte alone
    EXPECT_EQ(r.ram[0x0C04], 0x12) << c.what;
    EXPECT_EQ(r.ram[0x0C01], 0x22) << c.what;
  }
}

// Its later calls: the sub-state of $9FF7 (the countdown $A4B8, one off its
// wait) until $00A1 is set or a new event (bit 7, reported as V) comes; then
// the final rows through $AA82 and $AA91, a wait of $10 and the next entry
// through $C752.
TEST_F(Range019800, StateTwentyTwoLaterCallsFinishOnA1OrANewEvent) {
  struct Case {
    const char *what;
    uint8_t event, a1;
    bool finishes;
    uint8_t a1_after;
  } cases[] = {
      {"nothing: the sub-state", 0x00, 0x00, false, 0x00},
      {"an event without bit 7: the sub-state", 0x05, 0x00, false, 0x00},
      {"a new event", 0x85, 0x00, true, 0x00},
      {"$00A1 with bit 7", 0x00, 0x83, true, 0x03},
      {"$00A1 without bit 7", 0x00, 0x01, true, 0x01},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x019FC2, fn_01_9FC2_M1X0,
                            StateWordCall(Events(0x009D, c.event,
                                                 {{0x0C01, 0x22},
                                                  {0x0C02, 0x07},
                                                  {0x0C03, 0x02},
                                                  {0x0C78, 0x99},
                                                  {0x00A1, c.a1},
                                                  {0x00D0, 0x00},
                                                  {0x00D1, 0x00}})));
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C01], c.finishes ? 0x24 : 0x22) << c.what;
    EXPECT_EQ(r.ram[0x0C02], 0x07) << c.what;
    EXPECT_EQ(r.ram[0x0C03], 0x02) << c.what;
    EXPECT_EQ(r.ram[0x0C78], c.finishes ? 0x10 : 0x98) << c.what;
    EXPECT_EQ(r.ram[0x00A1], c.a1_after) << c.what;
    EXPECT_EQ(r.ram[0x009D], c.event & 0x7F) << c.what;
    // The rows of $AA82 ($0C00 from $7E:55B2) and $AA91 ($0400 from $7E:5066).
    EXPECT_EQ(Word(r, 0x55B2), c.finishes ? 0x0C00 : 0x0000) << c.what;
    EXPECT_EQ(Word(r, 0x5066), c.finishes ? 0x0400 : 0x0000) << c.what;
  }
}


// The finishing call loads block $22 while the flag byte $0C10 is 0, and
// block $26 once it has a bit set.
TEST_F(Range019800, StateTwentyTwoFinishLoadsBlock22Or26ByTheFlagByte) {
  for (uint8_t flags : {0x00, 0x01}) {
    GuestState st = StateWordCall(Events(0x009D, 0x85, {{0x0C01, 0x22}, {0x0C03, 0x02}, {0x0C10, flags}}));
    LayBlockList(&st, 0x22, 0x0240, 0x6010, 0x22, 0x05);
    LayBlockList(&st, 0x26, 0x0250, 0x6012, 0x26, 0x06);
    RunResult r = RunNative(0x019FC2, fn_01_9FC2_M1X0, st);
    ExpectFarReturn(r, 0x7E);
    EXPECT_EQ(r.ram[0x0C01], 0x24) << (int)flags;
    EXPECT_EQ(Word(r, 0x6010), flags ? 0x0000 : 0x2205) << (int)flags;
    EXPECT_EQ(Word(r, 0x6012), flags ? 0x2606 : 0x0000) << (int)flags;
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs). Every store is a multiply
// of the steps these dispatchers reach (DB = $01, D = $0C00).

// Entry 0 of the state table, $9E36: its second loop multiplies, for k = 0
// to 6, the factor word at $01:B0D4 + 2k by the counter at $0B98 + k
// through $A6F6, then $A75A multiplies its weighted sum; the counter
// conversions before them store no register.
void CounterTotalsWrites(const GuestState &st, WriteLog *w) {
  w->bank = 0x01;
  for (int k = 0; k < 7; ++k) WordTimesByteWrites(st, ImageWordAt(0x01B0D4 + 2 * k), st.ram[0x0B98 + k], w);
  WeightedSumWrites(st, w);
}

TEST(Range019800Writes, DispatchedStepsMultiply) {
  CheckFirstCaseWrites({
      // State word 0 with $005B clear: the dispatch reaches entry 0.
      {0x019E00, CounterTotalsWrites},
      {0x019E36, CounterTotalsWrites},
      // No event byte at $0095-$009F and sub-state 0: $9F22 goes on to
      // $A0B0, whose row builder marks row [$0B]; $9F72 to $A1A3, which
      // forms the block index through $A27E.
      {0x019F22,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         ASSERT_NE(st.ram[0x0C0B], 6) << "a count of 6 would complete the sequence";
         RowMarkWrites(st, 0x0C00, w);
       }},
      {0x019F72,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         BlockIndexWrites(st, w);
       }},
  });
}

// The entries 0 and 1 of the table at $01:9E0E hand their near calls the
// registers their steps give: $9E36 clears D+$10-$67 and D+$10-$4F through
// $A6EA (X = $0057, $003F) and steps the digit index by 4 through $ADAB in
// both loops of seven passes; $9EA6 fills from $7E:54C2 through $A09C,
// loads block $18 or $2E (and the block of the table at $9F13) through
// $A7A6 and draws the number at $0610 at $7E:55B0 with A = $2C06 through
// $A836, on its case lines.
TEST(Range019800Calls, TableEntriesHandTheirNearCallsTheirRegisters) {
  using call_watch::kAny;
  using call_watch::Listed;
  for (const GuestState &st : CaseStates(0x019E36, "M1X0")) {
    std::vector<Listed> calls = {{0x01A6EA, 0x9E39, 2, kAny, 0x0057}};
    for (int k = 0; k < 7; ++k) {
      calls.push_back({0x01A724, 0x9E4F, 2});
      calls.push_back({0x01ADAB, 0x9E5C, 2, 0x04});
    }
    calls.push_back({0x01A6EA, 0x9E6B, 2, kAny, 0x003F});
    for (int k = 0; k < 7; ++k) {
      calls.push_back({0x01A6F6, 0x9E83, 2, kAny, 0xB0D4 + 2 * k, 0x0B98 + k});
      calls.push_back({0x01A724, 0x9E90, 2});
      calls.push_back({0x01ADAB, 0x9E95, 2, 0x04});
    }
    calls.push_back({0x01A75A, 0x9EA0, 2});
    call_watch::ExpectCalls(0x019E36, st, calls);
  }
  for (const GuestState &st : CaseStates(0x019EA6, "M1X0")) {
    std::vector<Listed> calls = {{0x01A09C, 0x9EA9, 2, kAny, 0x54C2}};
    if (st.ram[0x0607] != 0) {
      calls.push_back({0x01A7A6, 0x9EDD, 2, 0x18});
    } else {
      calls.push_back({0x01AAC2, 0x9ED8, 2});
      calls.push_back({0x01A7A6, 0x9EDD, 2, 0x2E});
      calls.push_back({0x01A7A6, 0x9EEF, 2, ImageByteAt(0x019F13 + st.ram[0x0601])});
      calls.push_back({0x01A836, 0x9EFD, 2, 0x06, 0x55B0, 0x0610});
    }
    call_watch::ExpectCalls(0x019EA6, st, calls);
  }
  // The wait state $9FC2 loads block $26 when D+$10 is set at the call, else
  // $22.
  int blocks = 0;
  for (const GuestState &st : CaseStates(0x019FC2, "M1X0")) {
    RunResult r;
    for (const call_watch::Call &c : call_watch::CallsFrom(0x019FC2, st, 0x01A7A6, 0x9FED, 2, &r, {0x0C10})) {
      ++blocks;
      EXPECT_EQ(c.a & 0xFF, (c.words[0] & 0xFF) ? 0x26 : 0x22);
    }
  }
  EXPECT_GT(blocks, 0);
}

}  // namespace
}  // namespace gamecode::range_019800

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

#undef KVL_TWO_VARIANT_ROWS

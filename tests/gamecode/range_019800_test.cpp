// The generated routines of bank 01 $9800-$9FFF on the reconstructed image:
// their dispatch rows and names, and the state dispatcher of the byte $0C00
// with the start and step handlers its tables name, run natively.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

// Every single-variant entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X) X(9812, fn) X(98FD, bank) X(9906, bank) X(991B, bank) X(992A, bank) X(9942, bank) \
  X(994F, bank) X(9958, bank) X(9968, bank) X(996F, bank) X(9973, bank) X(9982, bank) X(9994, bank) \
  X(99A6, bank) X(99AD, bank) X(99D4, bank) X(9A12, bank) X(9A1F, bank) X(9A2E, bank) X(9A48, bank) \
  X(9A62, bank) X(9A6D, bank) X(9A78, bank) X(9A88, bank) X(9AA3, bank) X(9AB2, bank) X(9ACC, bank) \
  X(9AEC, bank) X(9AF7, bank) X(9B1A, bank) X(9B49, bank) X(9B59, bank) X(9B8A, bank) X(9BEC, bank) \
  X(9D1D, bank) X(9D5F, fn) X(9D90, bank) X(9D92, fn) X(9DA6, fn) X(9DEF, fn) X(9DF8, fn) X(9E00, fn)           \
  X(9E36, fn) X(9EA6, fn) X(9F17, fn) X(9F22, fn) X(9F33, fn) X(9F85, fn)
// The entries whose M0X0 and M1X0 variants share one body.
#define KVL_TWO_VARIANT_ROWS(X) X(986B) X(9B9D)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
#define KVL_DECLARE2(a)                     \
  uint32_t fn_01_##a##_M0X0(CpuState *cpu); \
  uint32_t fn_01_##a##_M1X0(CpuState *cpu); \
  void fn_01_##a(CpuState *cpu);
KVL_TWO_VARIANT_ROWS(KVL_DECLARE2)
#undef KVL_DECLARE2

namespace gamecode {
namespace {

class Range019800 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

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
  ASSERT_EQ(sizeof rows / sizeof rows[0], 48u);
  EXPECT_EQ(DispatchRowsIn(0x019800, 0x019FFF), 50u);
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
  EXPECT_EQ(r.ram[0x00D3], 0x00);                            // the second loop ran 7 passes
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
    uint8_t sub;          // the byte $0C03 before: an entry of the stand-in $A635
    uint8_t state_after;  // the low byte of $0C01 ($10 before)
    uint8_t sub_after;
  } cases[] = {
      {0x019F22, fn_01_9F22_M1X0, 0x00, 0x02, 0x10, 0x02},  // a sub-state routine ran
      {0x019F22, fn_01_9F22_M1X0, 0x05, 0x02, 0x0C, 0x02},  // bit 7 clear still counts
      {0x019F33, fn_01_9F33_M1X0, 0x00, 0x04, 0x10, 0x04},
      {0x019F33, fn_01_9F33_M1X0, 0x81, 0x04, 0x0C, 0x04},
      {0x019F85, fn_01_9F85_M1X0, 0x00, 0x04, 0x10, 0x04},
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
      EXPECT_EQ(r.ram[0x0C78], c.event ? 0x20 : 0x99) << std::hex << c.addr;
      if (c.event && c.addr == 0x019F22) {
        EXPECT_EQ(r.ram[0x0C0B], 0x07);  // the rows up to row 6
        EXPECT_EQ(r.ram[0x0C0C], 0x00);
      }
      if (c.event && c.addr == 0x019F85) EXPECT_EQ(r.ram[0x5473], 0x38);
      if (c.event && c.addr != 0x019F85) EXPECT_EQ(r.ram[0x0C74], 0x80);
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
  // The test data holds the Part's example: 7 plus a table digit of 5, then 0.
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

}  // namespace
}  // namespace gamecode

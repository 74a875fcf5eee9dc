// The generated routines of bank 01 $B000-$BFFF on the reconstructed image:
// their dispatch rows and names, the root of the state machine on the
// direct page $0C00 with its level dispatchers, and the set-up, selector,
// closing, format and record steps, run natively.
//
// Sections, in file order: Rows, wrappers and aliases; The root $B0F0 and the
// level dispatchers; Set-up step $B14D; Selector steps $B20E, $B279, $B2DB,
// $B9A2; The countdown of $B25B and the fill of $B28E; Closing steps $B321
// and $B361; Save-RAM format step $B379 and the record rewrite of $B6E3;
// Buffer build $B3CD; Root-table steps and the closing routines; Gateway
// calls and the slot list set-up's register writes; The request byte $0C80 of
// the slot list step $BE8C; The search of the selector 9 through the groups
// of four; Step 0 of $EA2F and the title page step $BC2B; Set-up steps
// $BB7D/$BBAD and $BF85; Deadline yields; The words the set-up steps and the
// record loops store; The register stores of each entry's first case line.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                                     \
  X(B0F0, fn) X(B12D, fn) X(B138, fn) X(B14D, fn) X(B1AD, fn) X(B20E, fn) X(B24A, fn) X(B24C, fn) X(B25B, fn) \
  X(B279, bank) X(B28E, bank) X(B2DB, bank) X(B321, bank) X(B361, bank) X(B379, bank) X(B389, fn)              \
  X(B398, bank) X(B3CD, bank) X(B3F0, fn) X(B4A6, bank) X(B5C3, bank) X(B5D8, bank) X(B661, bank)              \
  X(B666, bank) X(B6A9, bank) X(B6AE, bank) X(B6E3, bank) X(B80B, bank) X(B81C, bank) X(B8A3, fn)              \
  X(B8B4, fn) X(B915, fn) X(B927, fn) X(B9A2, fn) X(B9F2, bank) X(BA06, fn) X(BA60, bank) X(BA7E, bank)        \
  X(BA92, bank) X(BB48, fn) X(BB61, fn) X(BB6E, fn) X(BB7D, fn) X(BBAD, fn) X(BC2B, fn) X(BC71, bank)          \
  X(BC82, bank) X(BE8C, bank) X(BF69, bank) X(BF76, bank) X(BF85, bank)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_01B000 {
namespace {

class Range01B000 : public ShutdownAfterEach {};

using Cells = std::vector<std::pair<uint16_t, uint8_t>>;

// The event bytes of $D8F7 by selector (1-9); 0 sets none.
uint16_t EventCell(int selector) {
  static const uint16_t kCells[10] = {0, 0x95, 0x97, 0x99, 0x9B, 0x9D, 0x9F, 0xA3, 0xA1, 0x93};
  return kCells[selector];
}

// A step entered as the tail jumps from $B0F0 leave it: after the far call's
// JSL, the caller's DB ($7E) pushed above it, D = $0C00, DB = $01, zeroed
// work RAM but the cells given, and the selector's event byte raised.
GuestState Step(const Cells &cells = {}, int selector = 0) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x01;
  st.d = 0x0C00;
  st.push_bytes = {0x7E};
  for (const auto &c : cells) st.ram[c.first] = c.second;
  if (selector) st.ram[EventCell(selector)] = 0x80;
  return st;
}

// The far call into the root from bank 0: DB $7E, D elsewhere.
GuestState FarCall(uint8_t state, const Cells &cells = {}) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x7E;
  st.d = 0x1234;
  st.ram[0x0C00] = state;
  for (const auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

// The step ended the far call: the caller's DB back, the stack balanced.
void ExpectFarReturn(const RunResult &r, const char *what) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.db, 0x7E) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
}

uint8_t Sram(const RunResult &r, uint32_t off) { return r.sram[off]; }

// The register stores of the slot list set-up $01:BC82 (below).
void StepSetUpWrites(const GuestState &st, WriteLog *w);

// The last store to the wait byte $0049 in the last run (the frame responder
// answers it, so the byte itself reads 0 afterwards), or 0 when none.
uint8_t WaitStored() {
  uint8_t v = 0;
  for (const auto &e : ResponderLog())
    if (e.first == 0x49) v = e.second;
  return v;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01B000, EveryEntryHasItsRowWrapperAndAlias) {
  const size_t rows = ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  ASSERT_EQ(rows, 51u);
  EXPECT_EQ(DispatchRowsIn(0x01B000, 0x01BFFF), 51u);
}

// ---------------------------------------------------------------------------
// The root $B0F0 and the level dispatchers.

TEST_F(Range01B000, RootIdleRestartAndEarlyEnd) {
  Cells words;
  for (uint16_t a = 0x0C01; a <= 0x0C0A; ++a) words.push_back({a, 0x5A});
  // Idle: nothing but the stack changes; D stays $0C00 for the caller.
  GuestState idle = FarCall(0x00, words);
  RunResult r = RunNative(0x01B0F0, fn_01_B0F0_M1X0, idle);
  ExpectFarReturn(r, "idle");
  EXPECT_EQ(r.d, 0x0C00);
  for (uint32_t a = 0; a < 0x1F00; ++a) ASSERT_EQ(r.ram[a], idle.ram[a]) << std::hex << a;
  // $80: the words cleared and entry 0 ($9D90) ends the call at once.
  r = RunNative(0x01B0F0, fn_01_B0F0_M1X0, FarCall(0x80, words));
  ExpectFarReturn(r, "restart");
  EXPECT_EQ(r.ram[0x0C00], 0x00);
  for (uint16_t a = 0x0C01; a <= 0x0C0A; ++a) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
  EXPECT_EQ(r.ram[0x0C0B], 0x00);
  // $005B set: nothing of the state is read or written; X = $B0FB.
  Cells early = words;
  early.push_back({0x005B, 0x01});
  r = RunNative(0x01B0F0, fn_01_B0F0_M1X0, FarCall(0x8E, early));
  ExpectFarReturn(r, "early end");
  EXPECT_EQ(r.x, 0xB0FB);
  EXPECT_EQ(r.d, 0x0C00);
  EXPECT_EQ(r.ram[0x0C00], 0x8E);
  for (uint16_t a = 0x0C01; a <= 0x0C0A; ++a) EXPECT_EQ(r.ram[a], 0x5A) << std::hex << a;
}

TEST_F(Range01B000, RestartIntoRootEntrySevenRunsItInTheSameCall) {
  Cells cells;
  for (uint16_t a = 0x0C01; a <= 0x0C0A; ++a) cells.push_back({a, 0x5A});
  // $B81C with $07E9 clear: the counter $07E5 steps to 3; the closing
  // sequence finds no record match and ends in $B915, which lowers it to 2
  // again, and $B927, which moves D+$03 from 0 to 2.
  cells.push_back({0x07E5, 0x02});
  RunResult r = RunNative(0x01B0F0, fn_01_B0F0_M1X0, FarCall(0x8E, cells));
  ExpectFarReturn(r, "$8E");
  EXPECT_EQ(r.ram[0x0C00], 0x02);
  EXPECT_EQ(r.ram[0x0C01], 0x04);
  EXPECT_EQ(r.ram[0x0C02], 0x00);
  EXPECT_EQ(r.ram[0x0C03], 0x02);
  for (uint16_t a = 0x0C05; a <= 0x0C0A; ++a) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
  EXPECT_EQ(r.ram[0x07E5], 0x02);
  EXPECT_EQ(WaitStored(), 0x81);
}

// Each level takes the table entry of its word; the wait steps of the
// tables end the call while $0049 is set and move their word on once it is 0.
TEST_F(Range01B000, LevelDispatchersReachTheirEntries) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    Cells cells;
    uint16_t cell;  // the word the reached step moves on
    uint8_t after;
  } cases[] = {
      {"$B12D -> $B138 -> wait", 0x01B12D, fn_01_B12D_M1X0, {{0x0C03, 0x02}}, 0x0C03, 0x04},
      {"$B138 wait, $0049 set", 0x01B138, fn_01_B138_M1X0, {{0x0C03, 0x06}, {0x0049, 0x01}}, 0x0C03, 0x06},
      {"$B24C wait", 0x01B24C, fn_01_B24C_M1X0, {{0x0C05, 0x06}}, 0x0C05, 0x08},
      {"$B389 wait", 0x01B389, fn_01_B389_M1X0, {{0x0C05, 0x02}}, 0x0C05, 0x04},
      {"$B5C3 wait", 0x01B5C3, bank_01_B5C3_M1X0, {{0x0C05, 0x0C}}, 0x0C05, 0x0E},
      {"$BB48 wait", 0x01BB48, fn_01_BB48_M1X0, {{0x0C05, 0x10}}, 0x0C05, 0x12},
      {"$BB61 -> $BB6E wait", 0x01BB61, fn_01_BB61_M1X0, {{0x0C05, 0x06}}, 0x0C05, 0x08},
      {"$BC71 wait", 0x01BC71, bank_01_BC71_M1X0, {{0x0C05, 0x08}}, 0x0C05, 0x0A},
      {"$B8A3 wait", 0x01B8A3, fn_01_B8A3_M1X0, {{0x0C03, 0x08}}, 0x0C03, 0x0A},
      {"$BF69 -> $BF76 wait", 0x01BF69, bank_01_BF69_M1X0, {{0x0C07, 0x06}}, 0x0C07, 0x08},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(c.entry, c.fn, Step(c.cells));
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[c.cell], c.after) << c.what;
    EXPECT_EQ(r.ram[c.cell + 1], 0x00) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Set-up step $B14D.

TEST_F(Range01B000, SetUpStepChoosesTheCountByteFromSaveRam) {
  struct Case {
    const char *what;
    uint8_t e9, ff, count;
    bool words;  // $07E2/$07E4/$07E6 become $8080
    uint8_t e0, dp20;
    uint16_t dp21;
  } cases[] = {
      {"$07E9 set", 1, 0, 3, true, 0, 0, 0x0101},
      {"$07FF set, count 0", 0, 1, 0, false, 0, 0, 0x0101},
      {"count 8", 0, 0, 8, true, 1, 1, 0x0000},
      {"count 3", 0, 0, 3, true, 1, 0, 0x0000},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x07E9, c.e9}, {0x07FF, c.ff}, {0x07E2, 0x11}, {0x07E3, 0x11}, {0x07E4, 0x22},
                          {0x07E5, 0x22}, {0x07E6, 0x33}, {0x0C03, 0xFE}, {0x0C04, 0x07}, {0x0C20, 0x55}});
    st.sram_pokes = {{0x0005, {c.count}}};
    RunResult r = RunNative(0x01B14D, fn_01_B14D_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x07E0], c.e0) << c.what;
    EXPECT_EQ(r.ram[0x0C20], c.dp20) << c.what;
    EXPECT_EQ(Word(r, 0x0C21), c.dp21) << c.what;
    EXPECT_EQ(Word(r, 0x07E2), c.words ? 0x8080 : 0x1111) << c.what;
    EXPECT_EQ(Word(r, 0x07E4), c.words ? 0x8080 : 0x2222) << c.what;
    EXPECT_EQ(r.ram[0x07E6], c.words ? 0x80 : 0x33) << c.what;
    EXPECT_EQ(r.ram[0x07E7], 0x80) << c.what;
    EXPECT_EQ(r.ram[0x0760], 0x17) << c.what;
    EXPECT_EQ(r.ram[0x0040], 0x02) << c.what;
    EXPECT_EQ(WaitStored(), 0x81) << c.what;
    // The step byte rises as a byte: $FE becomes $00, $0C04 kept.
    EXPECT_EQ(r.ram[0x0C03], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0C04], 0x07) << c.what;
    // The far call $00:FFA3 filled $0100-$02FF with $E0.
    EXPECT_EQ(r.ram[0x02FF], 0xE0) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Selector steps $B20E, $B279, $B2DB, $B9A2.

TEST_F(Range01B000, SelectorStepOfTheWordAt0C03) {
  struct Case {
    int selector;
    uint8_t dp4b;
    uint8_t step, wait;
  } cases[] = {
      {0, 0x80, 0x04, 0x00}, {1, 0x80, 0x06, 0x82}, {8, 0x80, 0x06, 0x82}, {2, 0x80, 0x04, 0x00}, {9, 0x80, 0x04, 0x00},
  };
  int marked = 0;
  for (const Case &c : cases) {
    RunResult r = RunNative(0x01B20E, fn_01_B20E_M1X0,
                            Step({{0x0C03, 0x04}, {0x0C4B, c.dp4b}, {0x07E0, 0x01}, {0x07E2, 0x11}, {0x07E3, 0x11},
                                  {0x07E4, 0x22}, {0x07E5, 0x22}, {0x07E6, 0x33}, {0x07E7, 0x33}},
                                 c.selector));
    ExpectFarReturn(r, "selector");
    // Selector 9 with bit 7 of D+$4B set after $CAAE: $07E2 and $07E4
    // become $8080 and $07E6 $0080; every other way leaves the three words.
    const bool words = c.selector == 9 && (r.ram[0x0C4B] & 0x80);
    marked += words;
    EXPECT_EQ(Word(r, 0x07E2), words ? 0x8080 : 0x1111) << c.selector;
    EXPECT_EQ(Word(r, 0x07E4), words ? 0x8080 : 0x2222) << c.selector;
    EXPECT_EQ(Word(r, 0x07E6), words ? 0x0080 : 0x3333) << c.selector;
    EXPECT_EQ(r.ram[0x0C03], c.step) << c.selector;
    EXPECT_EQ(WaitStored(), c.wait) << c.selector;
    EXPECT_EQ(r.ram[0x0324], c.step == 0x06 ? 0xE2 : 0x00) << c.selector;
    // Selector 9 passes $07E0 through D+$10 around $CA16 and $CAAE.
    EXPECT_EQ(r.ram[0x07E0], 0x01) << c.selector;
    EXPECT_EQ(r.ram[0x0C10], c.selector == 9 ? 0x01 : 0x00) << c.selector;
  }
  EXPECT_EQ(marked, 1) << "the selector-9 case marks the three words";
}

TEST_F(Range01B000, StepHandlerB2DBStepsTheByteAt0100) {
  struct Case {
    const char *what;
    int selector;
    uint8_t q92, value, index;
    uint8_t value_after, index_after, sound23, sound24;
  } cases[] = {
      {"9, $0092 = 0", 9, 0x00, 0x05, 0x22, 0x05, 0x22, 0x00, 0x00},
      {"9, $0092 = 3", 9, 0x03, 0x05, 0x22, 0x05, 0x22, 0x00, 0x00},
      {"9, step up", 9, 0x01, 0x05, 0x22, 0x07, 0x22, 0xE6, 0x00},
      {"9, at the end", 9, 0x02, 0x09, 0x22, 0x01, 0x22, 0xE6, 0x00},
      {"9, past the end wraps", 9, 0x02, 0xFF, 0x22, 0x01, 0x22, 0xE6, 0x00},
      {"1 on entry 17", 1, 0x00, 0x05, 0x22, 0x05, 0x24, 0x00, 0xE2},
      {"8 on entry 46", 8, 0x00, 0x05, 0x5C, 0x05, 0x5E, 0x00, 0xE7},
      {"1 at the end value", 1, 0x00, 0x09, 0x5C, 0x09, 0x5E, 0xE8, 0x00},
      {"2", 2, 0x00, 0x05, 0x22, 0x09, 0x24, 0xE8, 0x00},
      {"0", 0, 0x01, 0x05, 0x22, 0x05, 0x22, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x0092, c.q92}, {0x0100, c.value}, {0x0C16, 0x01}, {0x0C17, 0x09},
                          {0x0C45, 0x02}, {0x0C07, c.index}, {0x0C08, 0x03}},
                         c.selector);
    RunResult r = RunNative(0x01B2DB, bank_01_B2DB_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0100], c.value_after) << c.what;
    EXPECT_EQ(r.ram[0x0C07], c.index_after) << c.what;
    EXPECT_EQ(r.ram[0x0C08], 0x03) << c.what;
    EXPECT_EQ(r.ram[0x0323], c.sound23) << c.what;
    EXPECT_EQ(r.ram[0x0324], c.sound24) << c.what;
    bool stepped = c.selector == 9 && c.sound23 == 0xE6;
    EXPECT_EQ(r.ram[0x0108], stepped ? c.value_after : 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0760], stepped ? 0x17 : 0x00) << c.what;
  }
}

TEST_F(Range01B000, SelectorStepOfB8A3) {
  struct Case {
    int selector;
    uint8_t step, count600, count601, dp44, wait;
  } cases[] = {
      {0, 0xFE, 0x00, 0x00, 0x00, 0x00},
      {1, 0x00, 0x04, 0x41, 0x00, 0x00},
      {8, 0x00, 0x04, 0x41, 0x00, 0x00},
      {2, 0x02, 0x00, 0x00, 0x01, 0x82},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x01B9A2, fn_01_B9A2_M1X0,
                            Step({{0x07E5, 0x41}, {0x0C03, 0xFE}, {0x0C04, 0x09}}, c.selector));
    ExpectFarReturn(r, "B9A2");
    EXPECT_EQ(r.ram[0x0C03], c.step) << c.selector;
    EXPECT_EQ(r.ram[0x0C04], 0x09) << c.selector;
    EXPECT_EQ(r.ram[0x0600], c.count600) << c.selector;
    EXPECT_EQ(r.ram[0x0601], c.count601) << c.selector;
    EXPECT_EQ(r.ram[0x0602], c.count601 ? 0x03 : 0x00) << c.selector;
    EXPECT_EQ(r.ram[0x0C44], c.dp44) << c.selector;
    EXPECT_EQ(WaitStored(), c.wait) << c.selector;
    // $DA31 set the countdown of the next step.
    EXPECT_EQ(r.ram[0x0C78], c.count601 ? 0x18 : 0x00) << c.selector;
    // Selectors 1 and 8 pass $E2 to $DA16 ($0324, bit 5 of $0326),
    // selector 2 $E8 to $DA0F ($0323, bit 6).
    EXPECT_EQ(r.ram[0x0324], c.count601 ? 0xE2 : 0x00) << c.selector;
    EXPECT_EQ(r.ram[0x0323], c.selector == 2 ? 0xE8 : 0x00) << c.selector;
    EXPECT_EQ(r.ram[0x0326] & 0x60, c.count601 ? 0x20 : c.selector == 2 ? 0x40 : 0x00) << c.selector;
  }
  // Selector 9 hands the counter to $01:CA16 through D+$10 (with $0092 = 0
  // it only copies it on to D+$11) and leaves the step.
  RunResult r = RunNative(0x01B9A2, fn_01_B9A2_M1X0, Step({{0x07E5, 0x41}, {0x0C03, 0xFE}, {0x0C04, 0x09}}, 9));
  ExpectFarReturn(r, "B9A2 9");
  EXPECT_EQ(r.ram[0x0C10], 0x41);
  EXPECT_EQ(r.ram[0x0C11], 0x41);
  EXPECT_EQ(r.ram[0x07E5], 0x41);
  EXPECT_EQ(r.ram[0x0C03], 0xFE);
}

// ---------------------------------------------------------------------------
// The countdown of $B25B and the fill of $B28E.

TEST_F(Range01B000, CountdownSwapsTheByteOnItsLastCall) {
  struct Case {
    uint8_t count, after;
    bool swap;
  } cases[] = {{0x01, 0x10, true}, {0x00, 0xFF, false}, {0x02, 0x01, false}};
  for (const Case &c : cases) {
    // The step table then runs $B279 with no event: it only returns.
    RunResult r = RunNative(0x01B25B, fn_01_B25B_M1X0,
                            Step({{0x0C07, 0x1A}, {0x0C1C, c.count}, {0x0C1D, 0x12}, {0x0105, 0x34}}));
    ExpectFarReturn(r, "countdown");
    EXPECT_EQ(r.ram[0x0C1C], c.after) << (int)c.count;
    EXPECT_EQ(r.ram[0x0C1D], c.swap ? 0x34 : 0x12) << (int)c.count;
    EXPECT_EQ(r.ram[0x0105], c.swap ? 0x12 : 0x34) << (int)c.count;
    EXPECT_EQ(r.ram[0x0047], c.swap ? 0x80 : 0x00) << (int)c.count;
    EXPECT_EQ(r.ram[0x0C07], 0x1A) << (int)c.count;
  }
}

TEST_F(Range01B000, FillStepWritesSixRunsAndChoosesTheRecordByTheVariantByte) {
  const std::vector<uint8_t> &rom = GuestImage();
  struct Case {
    uint8_t variant;
    uint16_t x;
    uint8_t c_in, c_out;  // only the CMP #$01 of a nonzero variant sets the carry
  } cases[] = {{0, 0x0037, 0, 0}, {0, 0x0037, 1, 1}, {1, 0x003F, 0, 1}, {2, 0x0047, 0, 1}, {7, 0x0047, 1, 1}};
  for (const Case &c : cases) {
    GuestState st = Step({{0x0C1F, c.variant}, {0x0C07, 0x1C}, {0x0C1A, 0x5A}});
    st.c = c.c_in;
    RunResult r = RunNative(0x01B28E, bank_01_B28E_M1X0, st);
    ExpectFarReturn(r, "fill");
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.c, c.c_out) << (int)c.variant << " carry in " << (int)c.c_in;
    EXPECT_EQ(r.ram[0x0C1A], 0x00);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    for (uint32_t base : {0x58AAu, 0x58EAu, 0x60AAu, 0x60EAu, 0x68AAu, 0x68EAu}) {
      for (uint32_t i = 0; i < 18; i += 2) EXPECT_EQ(Word(r, base + i), 0x022F) << std::hex << base + i;
      EXPECT_EQ(Word(r, base - 2), 0x0000) << std::hex << base;
      EXPECT_EQ(Word(r, base + 18), 0x0000) << std::hex << base;
    }
    // $A001 copied the record ending at $A017 + X to $0380-$0387.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(r.ram[0x0380 + i], rom[0xA017 + c.x - 7 + i]) << (int)c.variant << " " << i;
    EXPECT_EQ(r.ram[0x0C07], 0x1E);
    EXPECT_EQ(r.ram[0x0104], 0xA8);
  }
}

// ---------------------------------------------------------------------------
// Closing steps $B321 and $B361.

// Every way through the closing steps loads record 1 of the table at
// $01:A017 (X = $000F) into $0380-$0387, leaving X = $0007 on the closing
// exit.
void ExpectRecordOne(const RunResult &r, const char *what) {
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0380 + i], ImageByteAt(0x01A01F + i)) << what << " " << i;
  EXPECT_EQ(r.ram[0x037D], 0x80) << what;
  EXPECT_EQ(r.ram[0x037F], 0x80) << what;
}

TEST_F(Range01B000, ClosingStepsByTheirBranch) {
  // $B25B branch: only $0101 and $0109, no far call.
  RunResult r = RunNative(0x01B321, bank_01_B321_M1X0,
                          Step({{0x0C03, 0x0A}, {0x0C20, 0x12}, {0x0C21, 0x34}, {0x0C07, 0x34}, {0x0C08, 0x05}}));
  ExpectFarReturn(r, "B321 $0A");
  ExpectRecordOne(r, "B321 $0A");
  EXPECT_EQ(r.x, 0x0007);
  EXPECT_EQ(r.y, 0x0000);
  EXPECT_EQ(r.a & 0xFF, 0x80);
  EXPECT_EQ(r.ram[0x0101], 0x12);
  EXPECT_EQ(r.ram[0x0109], 0x34);
  EXPECT_EQ(r.ram[0x0100], 0x00);
  EXPECT_EQ(r.ram[0x0C07], 0x00);
  EXPECT_EQ(r.ram[0x0C08], 0x05);
  EXPECT_EQ(r.ram[0x0760], 0x17);
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.ram[0x037D], 0x80);
  // Other branches: the far call fills $0100-$02FF; with D+$05 = $0E
  // $CA9D does not run ($0301 stays).
  r = RunNative(0x01B321, bank_01_B321_M1X0, Step({{0x0C03, 0x0C}, {0x0C05, 0x0E}}));
  ExpectFarReturn(r, "B321 $0E");
  ExpectRecordOne(r, "B321 $0E");
  EXPECT_EQ(r.x, 0x0007);
  EXPECT_EQ(r.ram[0x0100], 0xE0);
  EXPECT_EQ(r.ram[0x0301], 0x00);
  r = RunNative(0x01B321, bank_01_B321_M1X0, Step({{0x0C03, 0x0C}, {0x0C05, 0x04}, {0x07E2, 0x03}}));
  ExpectFarReturn(r, "B321 other");
  ExpectRecordOne(r, "B321 other");
  EXPECT_EQ(r.x, 0x0007);
  EXPECT_EQ(r.ram[0x0301], 0x0A);
  EXPECT_EQ(r.ram[0x0C10], 0x03);
  EXPECT_EQ(Word(r, 0x0C52), 0x6754);
  // $B361: $0100 at D+$16 moves the step on; otherwise it closes.
  r = RunNative(0x01B361, bank_01_B361_M1X0,
                Step({{0x0100, 0x07}, {0x0C16, 0x07}, {0x0C07, 0x40}, {0x0C32, 0x55}, {0x0C33, 0x66}}));
  ExpectFarReturn(r, "B361 equal");
  ExpectRecordOne(r, "B361 equal");
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.ram[0x0C07], 0x42);
  EXPECT_EQ(Word(r, 0x0C32), 0x0000);
  EXPECT_EQ(r.ram[0x0100], 0x07);
  EXPECT_EQ(r.ram[0x0760], 0x00);
  r = RunNative(0x01B361, bank_01_B361_M1X0, Step({{0x0100, 0x07}, {0x0C16, 0x06}, {0x0C07, 0x40}}));
  ExpectFarReturn(r, "B361 differs");
  ExpectRecordOne(r, "B361 differs");
  EXPECT_EQ(r.x, 0x0007);
  EXPECT_EQ(r.ram[0x0C07], 0x00);
  EXPECT_EQ(r.ram[0x0100], 0xE0);
  EXPECT_EQ(r.ram[0x0760], 0x17);
}

// ---------------------------------------------------------------------------
// Save-RAM format step $B379 and the record rewrite of $B6E3.

TEST_F(Range01B000, FormatStepCopiesTheFirstHalfOfSaveRamOntoTheSecond) {
  RunResult r = RunNative(0x01B379, bank_01_B379_M1X0, Step({{0x0C05, 0x04}, {0x0C06, 0x09}, {0x0C07, 0xA4}}));
  ExpectFarReturn(r, "format");
  ASSERT_GE(r.sram.size(), 0x2000u);
  for (uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(r.sram[0x1000 + i], r.sram[i]) << std::hex << i;
  EXPECT_EQ(Sram(r, 0x0010), 0x80);
  EXPECT_EQ(r.ram[0x07E4], 0x80);
  EXPECT_EQ(r.ram[0x0C07], 0x00);
  EXPECT_EQ(r.ram[0x0C05], 0x06);
  EXPECT_EQ(r.ram[0x0C06], 0x09);
  EXPECT_EQ(WaitStored(), 0x82);
}

TEST_F(Range01B000, RecordRewriteRenumbersTheEntriesThatNameTheRecord) {
  struct Case {
    const char *what;
    uint8_t v, number, count;
    uint8_t number_after, e2;
  } cases[] = {
      {"number $FF is followed by $80", 3, 0xFF, 0x01, 0x80, 0x02},
      {"count 0 wraps without the flag", 0, 0x41, 0x00, 0x42, 0x00},
      {"record 9", 9, 0x10, 0x05, 0x11, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x0100, 0x05}, {0x0C16, 0x05}, {0x07E4, c.v}, {0x0C07, 0xC8}, {0x0C08, 0x04}}, 8);
    std::vector<uint8_t> v_bytes(0x80, 0x77);
    st.sram_pokes = {{0x0005, {c.count}},
                     {0x0006, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
                     {0x0010, {c.number}},
                     {(uint16_t)(0x0100 + 0x80 * c.v), v_bytes},
                     // Entries naming v in the first and the last record, and
                     // one at the eleventh entry; one that names another record.
                     {0x0611, {c.v}},
                     {0x0661, {c.v}},
                     {0x0F91, {c.v}},
                     {0x0619, {(uint8_t)(c.v + 1)}},
                     // Past the eleventh entry: not compared.
                     {0x0669, {c.v}}};
    uint32_t base = 0x0100 + 0x80 * c.v;
    // The record after v (below the twenty of the loop): its first byte is
    // not part of the clearing.
    const bool next_kept = base + 0x80 < 0x0600;
    if (next_kept) st.sram_pokes.push_back({(uint16_t)(base + 0x80), {0x5A}});
    // The two records past the twenty: no pass reaches them.
    st.sram_pokes.push_back({0x1000, {0x5A, 0x5A, 0x5A, 0x5A}});
    st.sram_pokes.push_back({0x1080, {0x5A, 0x5A, 0x5A, 0x5A}});
    RunResult r = RunNative(0x01B6E3, bank_01_B6E3_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0324], 0xE7) << c.what;
    if (next_kept) {
      EXPECT_EQ(Sram(r, base + 0x80), 0x5A) << c.what;
    }
    EXPECT_EQ(Sram(r, base + 0), 0x00) << c.what;
    EXPECT_EQ(Sram(r, base + 3), 0x00) << c.what;
    EXPECT_EQ(Sram(r, base + 6), 0x45) << c.what;
    EXPECT_EQ(Sram(r, base + 7), 0x63) << c.what;
    EXPECT_EQ(Sram(r, base + 8), 0x80) << c.what;
    EXPECT_EQ(Sram(r, base + 0x18), 0xFF) << c.what;
    EXPECT_EQ(Sram(r, base + 0x18 + 5 * 15), 0xFF) << c.what;
    EXPECT_EQ(Sram(r, base + 0x19), 0x00) << c.what;
    EXPECT_EQ(Word(r, 0x00DE), base + 0x80) << c.what << ": the end of record v";
    EXPECT_EQ(Sram(r, 0x0611), c.number) << c.what;
    EXPECT_EQ(Sram(r, 0x0661), c.number) << c.what;
    EXPECT_EQ(Sram(r, 0x0F91), c.number) << c.what;
    EXPECT_EQ(Sram(r, 0x0619), (uint8_t)(c.v + 1)) << c.what;
    EXPECT_EQ(Sram(r, 0x0669), c.v) << c.what;
    // Every record of the loop is sealed: byte 0 = 1, byte 3 = 0.
    for (uint32_t rec = 0x0600; rec < 0x1000; rec += 0x80) {
      EXPECT_EQ(Sram(r, rec), 0x01) << std::hex << rec;
      EXPECT_EQ(Sram(r, rec + 3), 0x00) << std::hex << rec;
    }
    for (uint32_t rec : {0x1000u, 0x1080u})
      for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Sram(r, rec + i), 0x5A) << std::hex << rec + i;
    EXPECT_EQ(Sram(r, 0x0000), 0x01) << c.what;
    EXPECT_EQ(Sram(r, 0x0005), (uint8_t)(c.count - 1)) << c.what;
    EXPECT_EQ(Sram(r, 0x0006 + c.v), 0x00) << c.what;
    EXPECT_EQ(Sram(r, 0x0010), c.number_after) << c.what;
    EXPECT_EQ(r.ram[0x07E2], c.e2) << c.what;
    EXPECT_EQ(r.ram[0x07E4], 0x80) << c.what;
    EXPECT_EQ(r.ram[0x0C05], 0x06) << c.what;
    EXPECT_EQ(r.ram[0x0C07], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0C08], 0x04) << c.what;
    EXPECT_EQ(r.ram[0x0760], 0x07) << c.what;
    EXPECT_EQ(WaitStored(), 0x82) << c.what;
  }
  // $0100 off D+$16: the step moves on and save RAM is left alone.
  GuestState st = Step({{0x0100, 0x04}, {0x0C16, 0x05}, {0x0C07, 0xC8}}, 1);
  st.sram_pokes = {{0x0010, {0x33}}};
  RunResult r = RunNative(0x01B6E3, bank_01_B6E3_M1X0, st);
  ExpectFarReturn(r, "off D+$16");
  EXPECT_EQ(r.ram[0x0C07], 0xCA);
  EXPECT_EQ(r.ram[0x0323], 0xE8);
  EXPECT_EQ(Sram(r, 0x0010), 0x33);
  // Selector 2 passes $E8 to $DA0F and moves the step on, on D+$16 or off
  // it; selector 3 does nothing.
  for (uint8_t at : {0x05, 0x04}) {
    r = RunNative(0x01B6E3, bank_01_B6E3_M1X0, Step({{0x0100, at}, {0x0C16, 0x05}, {0x0C07, 0xC8}}, 2));
    ExpectFarReturn(r, "selector 2");
    EXPECT_EQ(r.ram[0x0C07], 0xCA) << (int)at;
    EXPECT_EQ(r.ram[0x0323], 0xE8) << (int)at;
    EXPECT_EQ(r.ram[0x0326] & 0x40, 0x40) << (int)at;
    EXPECT_EQ(r.ram[0x0324], 0x00) << (int)at;
  }
  r = RunNative(0x01B6E3, bank_01_B6E3_M1X0, Step({{0x0100, 0x05}, {0x0C16, 0x05}, {0x0C07, 0xC8}}, 3));
  ExpectFarReturn(r, "selector 3");
  EXPECT_EQ(r.ram[0x0C07], 0xC8);
  EXPECT_EQ(r.ram[0x0323], 0x00);
  EXPECT_EQ(r.ram[0x0326], 0x00);
}

// ---------------------------------------------------------------------------
// Buffer build $B3CD: the selection byte $07E4.

TEST_F(Range01B000, BufferBuildDerivesTheSelectionFromSaveRam) {
  struct Case {
    const char *what;
    uint8_t e4;
    std::vector<uint8_t> bytes;  // $70:0006-$000F (and one past them)
    uint8_t e4_after, dp30;
    uint8_t before = 0;  // $70:0005, the byte before them: outside the scan
  } cases[] = {
      {"all zero", 0x80, std::vector<uint8_t>(10, 0), 0x00, 0x00},
      {"ten zero, $70:0010 set", 0x80, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 0x00, 0x00},  // ten bytes read, no more
      {"first set", 0x80, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x00},
      {"last set", 0x80, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, 0x09, 0x48},
      {"last set, $70:0005 set", 0x80, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, 0x09, 0x48, 0x01},
      {"kept", 0x05, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x05, 0x28},
      {"not limited", 0x20, std::vector<uint8_t>(10, 0), 0x20, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    st.ram[0x07E4] = c.e4;
    st.ram[0x0C0E] = 0x00;
    st.ram[0x0C0F] = 0x0C;
    st.sram_pokes = {{0x0005, {c.before}}, {0x0006, c.bytes}};
    RunResult r = RunNative(0x01B3CD, bank_01_B3CD_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.ram[0x07E4], c.e4_after) << c.what;
    EXPECT_EQ(r.ram[0x0C30], c.dp30) << c.what;
    EXPECT_EQ(r.ram[0x0C31], 0x00) << c.what;
    EXPECT_EQ(Word(r, 0x00D4), 0x0C00) << c.what;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.ram[0x0C20 + i], c.bytes[i] ^ 1) << c.what << " " << i;
    // Set to the first record's offset, then stepped by the four records
    // of the record lines $D3F8.
    EXPECT_EQ(Word(r, 0x0C3A), 0x0400) << c.what;
    // The marks of $01:CE33 advance the block offset past its four blocks,
    // but the outline $CDB8 that the build ends in leaves its column step
    // there; the outline is the corner set of [$30] (the index 9 of "last
    // set" reads it out of the outline records after the table).
    EXPECT_EQ(Word(r, 0x00D2), 0x0040) << c.what;
    EXPECT_EQ(Word(r, 0x00D6), ImageWordAt(0x01DD7A + c.dp30)) << c.what;
    EXPECT_EQ(Word(r, 0x00DC), ImageWordAt(0x01DD80 + c.dp30)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Root-table steps and the closing routines.

TEST_F(Range01B000, RootEntrySevenStepsTheCounterAndPicksTheClosingRoutine) {
  struct Case {
    const char *what;
    uint8_t c607, e5, e5_after;
  } cases[] = {
      {"bit 7 of $0607 skips the count", 0x80, 0x02, 0x02},
      {"3 stays", 0x00, 0x03, 0x03},
      {"2 becomes 3", 0x00, 0x02, 0x03},
      {"$FF wraps", 0x00, 0xFF, 0x00},
  };
  for (const Case &c : cases) {
    // The record value of $D641: byte 4 of record 0 ($08 >> 2 = 2); the
    // record bytes $40, $40, $40 and $70:0080 = 0 send the closing sequence
    // to $B927 whatever the counter holds.
    GuestState st = Step({{0x0607, c.c607}, {0x07E5, c.e5}});
    st.sram_pokes = {{0x0104, {0x08}}, {0x0110, {0x40, 0x40, 0x40}}, {0x0080, {0x00}}};
    RunResult r = RunNative(0x01B81C, bank_01_B81C_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0C00], 0x02) << c.what;
    EXPECT_EQ(r.ram[0x0C01], 0x04) << c.what;
    EXPECT_EQ(r.ram[0x07E5], c.e5_after) << c.what;
    // The record value 2 of $D641 makes $B927 draw the cell list 8; $D1FC
    // leaves the end of that list in $00D4, where the value was kept: the
    // image's cursor column at $9D9D, whose entries end the cursor
    // placement's scan of the cleared map, ends at $9E1D.
    EXPECT_EQ(Word(r, 0x00D4), 0x9E1D) << c.what;
    EXPECT_EQ(r.ram[0x0C03], 0x02) << c.what;
    EXPECT_EQ(Word(r, 0x0C47), 0x0288) << c.what;
    EXPECT_EQ(WaitStored(), 0x81) << c.what;
  }
  // $07E9 set: the four state bytes cleared and $B12D runs at once; with the
  // word $0C03 at 0 that is $B14D's set-up.
  RunResult r = RunNative(0x01B81C, bank_01_B81C_M1X0,
                          Step({{0x07E9, 0x01}, {0x0C03, 0x05}, {0x0C05, 0x05}, {0x0C07, 0x05}}));
  ExpectFarReturn(r, "$07E9 set");
  EXPECT_EQ(r.ram[0x0C01], 0x00);
  EXPECT_EQ(r.ram[0x0C03], 0x02);
  EXPECT_EQ(r.ram[0x0C05], 0x00);
  EXPECT_EQ(r.ram[0x0C07], 0x00);
  EXPECT_EQ(r.ram[0x07E0], 0x00);
}

// The first step $B8B4 of $B8A3: the value of $D641 (byte 4 of record 0,
// shifted right twice; 4 taken as 3) in $00D4 and D+$14, copied to $07E5
// when $07E0 is 0 or bit 7 of $07E5 is set; the closing sequence then runs
// the save-RAM test when D+$14 or $07E5 is 3 (three record bytes $40 and
// $70:0080 clear lead to $B927, anything else to $B915, which lowers the 3s)
// and goes straight to $B927 otherwise.
TEST_F(Range01B000, FirstStepOfB8A3TakesTheRecordValueAndChoosesTheClosingRoutine) {
  struct Case {
    const char *what;
    uint8_t byte4, e0, e5;
    std::vector<uint8_t> record;  // $70:0110-$0112
    uint8_t r80;
    uint8_t d14_after, e5_after;
    std::vector<uint8_t> marks;  // D+$21-D+$23
  } cases[] = {
      // The list 8 throughout (the list 6 over the cleared map leaves the
      // cursor placement no cell to stop at).
      {"3, record differs", 0x0C, 0x01, 0x00, {0x00, 0x40, 0x40}, 0x01, 0x02, 0x00, {0, 0, 1}},
      {"$07E5 3, third record byte differs", 0x04, 0x01, 0x03, {0x40, 0x40, 0x41}, 0x00, 0x01, 0x02, {0, 1, 1}},
      {"$07E5 3, record matches", 0x04, 0x01, 0x03, {0x40, 0x40, 0x40}, 0x00, 0x01, 0x03, {0, 1, 1}},
      {"4 taken as 3 and copied", 0x10, 0x00, 0x05, {0x40, 0x40, 0x40}, 0x01, 0x02, 0x02, {0, 0, 1}},
      {"4 taken as 3, copied over bit 7", 0x13, 0x01, 0x81, {0x40, 0x40, 0x40}, 0x01, 0x02, 0x02, {0, 0, 1}},
      {"2 copied over bit 7", 0x08, 0x01, 0x83, {0x40, 0x40, 0x40}, 0x00, 0x02, 0x02, {0, 0, 1}},
      {"1 kept out of $07E5", 0x04, 0x01, 0x03, {0x00, 0x00, 0x00}, 0x00, 0x01, 0x02, {0, 1, 1}},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x07E0, c.e0}, {0x07E5, c.e5}, {0x0C15, 0x00}, {0x0C24, 0x5A}});
    st.sram_pokes = {{0x0104, {c.byte4}}, {0x0110, c.record}, {0x0080, {c.r80}}};
    RunResult r = RunNative(0x01B8B4, fn_01_B8B4_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0C14], c.d14_after) << c.what;
    EXPECT_EQ(r.ram[0x07E5], c.e5_after) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ram[0x0C21 + i], c.marks[i]) << c.what << " " << i;
    EXPECT_EQ(r.ram[0x0C24], 0x5A) << c.what;  // the marks stop at D+$23
    EXPECT_EQ(r.ram[0x0C20], 0x00) << c.what;  // and start at D+$21
    EXPECT_EQ(Word(r, 0x0C40), 0x000F) << c.what;
    EXPECT_EQ(r.ram[0x0C44], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0C03], 0x02) << c.what;
  }
}

TEST_F(Range01B000, ClosingRoutineMarksAndListChoice) {
  struct Case {
    const char *what;
    uint8_t d14, e5, d4, r80;
    uint8_t d14_after, e5_after;
    std::vector<uint8_t> marks;  // D+$21-D+$23
  } cases[] = {
      {"both 3", 3, 3, 3, 0, 2, 2, {0, 0, 1}},
      {"neither 3", 1, 5, 3, 0, 1, 5, {0, 1, 1}},
      {"0 marks three", 0, 0, 5, 0, 0, 0, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x0C14, c.d14}, {0x07E5, c.e5}, {0x00D4, c.d4}, {0x0C03, 0xFE}, {0x0C04, 0x01},
                          {0x0C24, 0x5A}});
    st.sram_pokes = {{0x0080, {c.r80}}};
    RunResult r = RunNative(0x01B915, fn_01_B915_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0C14], c.d14_after) << c.what;
    EXPECT_EQ(r.ram[0x07E5], c.e5_after) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ram[0x0C21 + i], c.marks[i]) << c.what << " " << i;
    EXPECT_EQ(r.ram[0x0C24], 0x5A) << c.what;
    EXPECT_EQ(r.ram[0x0C03], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0C04], 0x01) << c.what;
    EXPECT_EQ(Word(r, 0x0C52), 0x4F1C) << c.what;
  }
  // $B927 with the word D+$14 = 3: no marks; $00D4 = 3 with $70:0080 = 0
  // keeps the list 6 ($D1FC leaves the end of the list it walked in $00D4:
  // the image's empty list 6 ends at $989B, its list 8, the cursor column,
  // at $9E1D).
  GuestState st = Step({{0x0C14, 0x03}, {0x00D4, 0x03}});
  RunResult r = RunNative(0x01B927, fn_01_B927_M1X0, st);
  ExpectFarReturn(r, "B927 3");
  EXPECT_EQ(r.ram[0x0C21], 0x00);
  EXPECT_EQ(Word(r, 0x00D4), 0x989B);
  st = Step({{0x0C14, 0x01}, {0x00D4, 0x03}});
  st.sram_pokes = {{0x0080, {0x01}}};
  r = RunNative(0x01B927, fn_01_B927_M1X0, st);
  ExpectFarReturn(r, "B927 record");
  EXPECT_EQ(Word(r, 0x00D4), 0x9E1D);
}

// $B927 from a tile buffer of the words $0105: a closing routine that
// draws the list of D+$14 = 3 and the cursor over the buffer at $7E:5000.
GuestState ClosingOverBuffer(uint16_t word0e) {
  GuestState st = Step({{0x0C14, 0x03}, {0x00D4, 0x03}, {0x0C0E, (uint8_t)word0e}, {0x0C0F, (uint8_t)(word0e >> 8)}});
  for (uint32_t a = 0x5000; a < 0x5800; a += 2) PutWord(&st, a, 0x0105);
  return st;
}

// Its $CB57 turns all 512 entries from $7E:5000 into two-row entries: for
// a word w, (((w - 5) AND $03F0) << 1) + the word at D+$74 + ((w - 5) AND
// $3C0F) in the upper row and that plus $10 in the row $40 bytes below,
// the rows of each band of $80 bytes in turn.
TEST_F(Range01B000, ClosingRoutineTurnsTheWholeBufferIntoTwoRowEntries) {
  RunResult r = RunNative(0x01B927, fn_01_B927_M1X0, ClosingOverBuffer(0x0000));
  ExpectFarReturn(r, "closing");
  const uint16_t v = 0x0105 - 5;
  const uint16_t upper = (uint16_t)(((v & 0x03F0) << 1) + (v & 0x3C0F));  // D+$74 = 0
  for (uint32_t band = 0; band < 8; ++band)
    for (uint32_t k = 0; k < 32; ++k) {
      uint32_t a = 0x5000 + 0x80 * band + 2 * k;
      ASSERT_EQ(Word(r, a), upper) << std::hex << a;
      ASSERT_EQ(Word(r, a + 0x40), upper + 0x10) << std::hex << a;
    }
}

// Its $CC01 puts the word at D+$0E into 16 entries of both rows, from the
// offset $CB25 gives: the runs with D+$0E = 0 and $1C00 differ in exactly
// those 32 words, which hold bits 10-12 in the second.
TEST_F(Range01B000, ClosingRoutineMarksSixteenEntriesOfBothRows) {
  RunResult plain = RunNative(0x01B927, fn_01_B927_M1X0, ClosingOverBuffer(0x0000));
  RunResult marked = RunNative(0x01B927, fn_01_B927_M1X0, ClosingOverBuffer(0x1C00));
  std::vector<uint32_t> differ;
  for (uint32_t a = 0x5000; a < 0x5800; a += 2)
    if (Word(plain, a) != Word(marked, a)) differ.push_back(a);
  ASSERT_EQ(differ.size(), 32u);
  for (uint32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(differ[k], differ[0] + 2 * k);
    EXPECT_EQ(differ[16 + k], differ[0] + 0x40 + 2 * k);
  }
  for (uint32_t a : differ) EXPECT_EQ(Word(marked, a) & 0x1C00, 0x1C00) << std::hex << a;
}

// ---------------------------------------------------------------------------
// Gateway calls and the slot list set-up's register writes.

TEST_F(Range01B000, GatewayCallsLeaveTheirMarks) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t m670, m0c80;
  } cases[] = {{0x01B9F2, bank_01_B9F2_M1X0, 0x84, 0x81}, {0x01BA7E, bank_01_BA7E_M1X0, 0x86, 0x82}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.ram[0x0670], c.m670);
    EXPECT_EQ(r.ram[0x0C80], c.m0c80);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.ram[0x0048], 0x81);  // the gateway's upload flag
  }
}

TEST_F(Range01B000, SlotListSetUpWritesTheWindowAndColourRegistersInOrder) {
  GuestState st = Step({{0x0C15, 0x00}, {0x07E5, 0x02}});
  st.stack_top = 0x1800;  // the picture upload of $00:FF96 fills $7E:1E00-$1FFF
  st.sram_pokes = {{0x0104, {0x0C}}, {0x0110, {0x40, 0x40, 0x40}}};
  RunResult r = RunNative(0x01BC82, bank_01_BC82_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.db, 0x7E);
  // Every register store in order, those of its callees included.
  WriteLog want;
  StepSetUpWrites(st, &want);
  EXPECT_EQ(r.writes, want.writes);
  EXPECT_EQ(Word(r, 0x0760), 0x0217);
  EXPECT_EQ(Word(r, 0x0762), 0xD002);
  EXPECT_EQ(r.ram[0x0764], 0x12);
  EXPECT_EQ(Word(r, 0x0744), 0x2601);
  EXPECT_EQ(Word(r, 0x0746), 0xDDCE);
  EXPECT_EQ(r.ram[0x0748], 0x01);
  // The block of four rows of four words from $7E:2A6C filled with $00EF.
  for (uint32_t row = 0; row < 4; ++row)
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Word(r, 0x2A6C + 0x40 * row + 2 * k), 0x00EF) << row << " " << k;
  EXPECT_EQ(r.ram[0x070C] & 0x10, 0x10);
  EXPECT_EQ(r.ram[0x070F] & 0x02, 0x02);
  EXPECT_EQ(r.ram[0x0C05], 0x02);
  EXPECT_EQ(WaitStored(), 0x81);
}

// The marks D+$21 to D+$23 that the slot list set-up raises from D+$14 + 1
// on stop at D+$23.
TEST_F(Range01B000, SlotListSetUpRaisesTheMarksUpToTheThird) {
  GuestState st = Step({{0x0C15, 0x00}, {0x07E5, 0x02}, {0x0C24, 0x5A}});
  st.stack_top = 0x1800;
  st.sram_pokes = {{0x0104, {0x0C}}, {0x0110, {0x40, 0x40, 0x40}}};
  RunResult r = RunNative(0x01BC82, bank_01_BC82_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0C24], 0x5A);
}

// ---------------------------------------------------------------------------
// The request byte $0C80 of the slot list step $BE8C.

TEST_F(Range01B000, SlotListStepSetsItsRequestByte) {
  // $07E1: bits 0-1 stepped down ($0092 = 2) or up (1) with wrap-around,
  // or kept under the bits 2-7 that 8 and 4 make from $07E5 << 2 (-1: that).
  struct Case {
    const char *what;
    uint8_t q92, e1;
    uint8_t c80;
    uint8_t sound;
    int e1_after;
  } cases[] = {{"8", 0x08, 0x06, 0x80, 0xE5, -1}, {"4", 0x04, 0x06, 0x80, 0xE5, -1},
               {"8, low bits 3", 0x08, 0x07, 0x80, 0xE5, -1}, {"4, low bits 1", 0x04, 0x05, 0x80, 0xE5, -1},
               {"8, bit 7 set: the low two bits alone kept", 0x08, 0x87, 0x80, 0xE5, -1},
               {"2", 0x02, 0x06, 0x82, 0xE6, 0x05}, {"2 from 0", 0x02, 0x04, 0x82, 0xE6, 0x07},
               {"1", 0x01, 0x06, 0x84, 0xE6, 0x07}, {"1 from 3", 0x01, 0x07, 0x84, 0xE6, 0x04},
               {"0", 0x00, 0x06, 0x00, 0x00, 0x06}};
  for (const Case &c : cases) {
    RunResult r = RunNative(0x01BE8C, bank_01_BE8C_M1X0,
                            Step({{0x0092, c.q92}, {0x07E1, c.e1}, {0x07E5, 0x03}}, 9));
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0C80], c.c80) << c.what;
    EXPECT_EQ(r.ram[0x0323], c.sound) << c.what;
    const uint8_t e1 = c.e1_after < 0 ? (uint8_t)((r.ram[0x07E5] << 2) + (c.e1 & 3)) : (uint8_t)c.e1_after;
    EXPECT_EQ(r.ram[0x07E1], e1) << c.what;
  }
  // Selector 2 passes $E8 to $DA0F, moves the step on by two entries and
  // marks D+$44.
  RunResult r = RunNative(0x01BE8C, bank_01_BE8C_M1X0, Step({{0x0C05, 0x04}}, 2));
  ExpectFarReturn(r, "2");
  EXPECT_EQ(r.ram[0x0C05], 0x08);
  EXPECT_EQ(r.ram[0x0C44], 0x01);
  EXPECT_EQ(r.ram[0x0323], 0xE8);
  EXPECT_EQ(r.ram[0x0326] & 0x40, 0x40);
  EXPECT_EQ(WaitStored(), 0x82);
}

// ---------------------------------------------------------------------------
// The search of the selector 9 through the groups of four ($B4A6 and the
// shared code that $B6AE jumps into).

TEST_F(Range01B000, PositionSearchMovesToTheNeighbouringGroup) {
  struct Case {
    const char *what;
    uint8_t q92, p;
    std::vector<uint8_t> accept;  // D+$20-D+$27
    uint8_t p_after, dp11, dp12, dp14, dp30, sound;
    bool finished;  // the redraw and the final marks ran
    Cells more = {};  // D+$20+X past the eight
  } cases[] = {
      {"$0092 other: the cursor stays", 0x00, 0x01, {0, 0, 0, 0, 0, 0, 0, 0}, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00,
       false},
      // Position 0: the group's end D+$14 is 0 OR 3.
      {"$0092 other at position 0", 0x00, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
       false},
      {"no accepted position next door", 0x01, 0x01, {1, 1, 1, 1, 1, 1, 1, 1}, 0x01, 0x01, 0x00, 0x03, 0x00, 0xE6,
       false},
      {"the matching position accepted", 0x02, 0x01, {1, 1, 1, 1, 1, 0, 1, 1}, 0x05, 0x01, 0x04, 0x07, 0x28, 0xE6,
       true},
      {"from the upper group down", 0x01, 0x06, {1, 1, 0, 1, 1, 1, 1, 1}, 0x02, 0x06, 0x00, 0x03, 0x10, 0xE6, true},
      // $0092 = 8 and 4: $01:CAEA moves within the group and returns 0,
      // which ends the search at once.
      {"$0092 = 8: down within the group", 0x08, 0x01, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x01, 0x00, 0x03, 0x00, 0xE6,
       true},
      {"$0092 = 4: up within the group", 0x04, 0x06, {1, 1, 1, 1, 0, 0, 1, 0}, 0x07, 0x06, 0x04, 0x07, 0x38, 0xE6,
       true},
      // The group's ends keep bit 7 of the position byte: $FB AND $FC.
      {"$0092 other, a position byte with bit 7", 0x00, 0xFB, {0, 0, 0, 0, 0, 0, 0, 0}, 0xFB, 0xFB, 0xF8, 0xFB, 0x00,
       0x00, false},
      // The other group of $FB is $FC-$FF (D+$11C on), not $7C-$7F.
      {"the other group of a position with bit 7 full", 0x01, 0xFB, {0, 0, 0, 0, 0, 0, 0, 0}, 0xFB, 0xFB, 0xF8, 0xFB,
       0x00, 0xE6, false, {{0x0D1C, 1}, {0x0D1D, 1}, {0x0D1E, 1}, {0x0D1F, 1}, {0x0C9C, 0}, {0x0C9D, 0}, {0x0C9E, 0},
       {0x0C9F, 0}}},
  };
  struct Entry {
    uint32_t addr;
    RecompFn fn;
  } entries[] = {{0x01B4A6, bank_01_B4A6_M1X0}, {0x01B6AE, bank_01_B6AE_M1X0}};
  for (const Entry &e : entries)
    for (const Case &c : cases) {
      Cells cells = {{0x0092, c.q92}, {0x07E4, c.p}, {0x0C4B, 0x00}};
      for (int i = 0; i < 8; ++i) cells.push_back({(uint16_t)(0x0C20 + i), c.accept[i]});
      cells.insert(cells.end(), c.more.begin(), c.more.end());
      RunResult r = RunNative(e.addr, e.fn, Step(cells, 9));
      ExpectFarReturn(r, c.what);
      EXPECT_EQ(r.ram[0x07E4], c.p_after) << c.what;
      EXPECT_EQ(r.ram[0x0C11], c.dp11) << c.what;
      EXPECT_EQ(r.ram[0x0C12], c.dp12) << c.what;
      EXPECT_EQ(r.ram[0x0C14], c.dp14) << c.what;
      EXPECT_EQ(r.ram[0x0C30], c.dp30) << c.what;
      EXPECT_EQ(r.ram[0x0323], c.sound) << c.what;
      EXPECT_EQ(r.ram[0x0092], c.q92) << c.what;  // moved at once: no downward search
      // $CAEA marks D+$4B, so a finished search also sets the three bytes.
      EXPECT_EQ(Word(r, 0x07E6), c.finished ? 0x0080 : 0x0000) << c.what;
      EXPECT_EQ(r.ram[0x07E3], c.finished ? 0x80 : 0x00) << c.what;
      if (c.finished) ExpectRecordOne(r, c.what);
    }
}

// Selector 2 of the record page $B4A6 passes $E8 to $DA0F twice, the second
// time after $82 to $0049, and moves the dispatch to D+$01 = 0, D+$03 = $0E,
// D+$05 = 6 with $07E2 = 2; selectors 3 and 0 return at once.
TEST_F(Range01B000, RecordPageSelectorTwoMovesToTheSlotPage) {
  for (int selector : {2, 3, 0}) {
    const bool two = selector == 2;
    GuestState st = Step({{0x0C01, 0x05}, {0x0C02, 0x07}, {0x0C03, 0x0C}, {0x0C05, 0x04}, {0x07E2, 0x11}}, selector);
    RunResult r = RunNative(0x01B4A6, bank_01_B4A6_M1X0, st);
    ExpectFarReturn(r, "B4A6");
    EXPECT_EQ(r.ram[0x0C01], two ? 0x00 : 0x05) << selector;
    EXPECT_EQ(r.ram[0x0C02], 0x07) << selector;
    EXPECT_EQ(r.ram[0x0C03], two ? 0x0E : 0x0C) << selector;
    EXPECT_EQ(r.ram[0x0C05], two ? 0x06 : 0x04) << selector;
    EXPECT_EQ(r.ram[0x07E2], two ? 0x02 : 0x11) << selector;
    EXPECT_EQ(r.ram[0x0323], two ? 0xE8 : 0x00) << selector;
    EXPECT_EQ(WaitStored(), two ? 0x82 : 0x00) << selector;
    Shutdown();
    const std::vector<uint16_t> none;
    RunResult w;
    const std::vector<call_watch::Call> first =
        call_watch::CallsFrom(0x01B4A6, st, 0x01DA0F, 0xB4C0, 2, &w, none);
    const std::vector<call_watch::Call> second =
        call_watch::CallsFrom(0x01B4A6, st, 0x01DA0F, 0xE0CA, 2, &w, none);
    ASSERT_EQ(first.size(), two ? 1u : 0u) << selector;
    ASSERT_EQ(second.size(), two ? 1u : 0u) << selector;
    if (two) {
      EXPECT_EQ(first[0].a & 0xFF, 0xE8);
      EXPECT_EQ(second[0].a & 0xFF, 0xE8);
    }
  }
}

// Selector 9 past an unaccepted match: the position p in the other group
// (the old one EOR 4) is accepted there, so the downward search of $01:CAEA
// starts from p + 2 with 9 and 8 taken as 8, 5 and 4 as 4: its second call
// sees D+$10 = that start, D+$11 = the old position, D+$12 and D+$14 the
// ends of the other group and $0092 = 8.
TEST_F(Range01B000, PositionSearchStartsTheDownwardSearchFromTheMappedPosition) {
  struct Case {
    uint8_t old_p;
    uint8_t start;
  } cases[] = {{3, 8}, {2, 8}, {7, 4}, {6, 4}, {1, 7}, {5, 3}};
  for (const Case &c : cases) {
    const uint8_t p = c.old_p ^ 4;
    // Every position accepted but the first of the other group, which ends
    // the downward search; p itself not accepted.
    Cells cells = {{0x0092, 0x01}, {0x07E4, c.old_p}, {0x0C4B, 0x00}};
    for (int i = 0; i < 8; ++i) cells.push_back({(uint16_t)(0x0C20 + i), 1});
    cells.push_back({(uint16_t)(0x0C20 + (p & 0xFC)), 0});
    for (uint32_t e : {0x01B4A6u, 0x01B6AEu}) {
      RunResult r;
      const std::vector<call_watch::Call> calls =
          call_watch::CallsFrom(e, Step(cells, 9), 0x01CAEA, 0xB4FA, 2, &r, {0x0C10, 0x0C12, 0x0C14, 0x0092});
      ASSERT_EQ(calls.size(), 2u) << (int)c.old_p;
      const std::vector<uint16_t> &w = calls[1].words;
      EXPECT_EQ(w[0] & 0xFF, c.start) << (int)c.old_p;
      EXPECT_EQ(w[0] >> 8, c.old_p) << (int)c.old_p;
      EXPECT_EQ(w[1] & 0xFF, p & 0xFC) << (int)c.old_p;
      EXPECT_EQ(w[2] & 0xFF, p | 3) << (int)c.old_p;
      EXPECT_EQ(w[3] & 0xFF, 0x08) << (int)c.old_p;
      EXPECT_EQ(r.ram[0x07E4], p & 0xFC) << (int)c.old_p;
    }
  }
}

// Selectors 1 and 8 of the record page take the record with the code $E2
// through $DA16.
TEST_F(Range01B000, RecordPageTakesTheRecordWithCodeE2) {
  for (int selector : {1, 8}) {
    RunResult r = RunNative(0x01B4A6, bank_01_B4A6_M1X0, Step({{0x07E4, 0x01}}, selector));
    EXPECT_EQ(r.ram[0x0324], 0xE2) << selector;
    EXPECT_EQ(r.ram[0x0323], 0x00) << selector;
  }
}

// When the matching position of the other group is not accepted but
// another one there is, the search moves two on and stores $08 to $0092.
TEST_F(Range01B000, PositionSearchPastAnUnacceptedMatchSetsTheDirectionByte8) {
  for (uint8_t q92 : {0x01, 0x02}) {
    Cells cells = {{0x0092, q92}, {0x07E4, 0x01}, {0x0C4B, 0x00}};
    const uint8_t accept[8] = {1, 1, 1, 1, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i) cells.push_back({(uint16_t)(0x0C20 + i), accept[i]});
    RunResult r = RunNative(0x01B4A6, bank_01_B4A6_M1X0, Step(cells, 9));
    ExpectFarReturn(r, "past the match");
    EXPECT_EQ(r.ram[0x0092], 0x08) << (int)q92;
  }
}

// The same with bit 7 of the position byte set: the ends of the other group,
// the start p + 2 (mapped as for 0-7: $84 from $82 is no 4) and the downward
// search keep it. From $82 the other group $84-$87 has only $84 accepted;
// from $86 the group $80-$83 only $80.
TEST_F(Range01B000, PositionSearchPastAnUnacceptedMatchKeepsBit7OfThePosition) {
  const struct {
    uint8_t p;
    Cells group;  // D+$20+X of the other group
    uint8_t p_after, dp11, dp12, dp14;
  } cases[] = {
      {0x82, {{0x0CA4, 0}, {0x0CA5, 1}, {0x0CA6, 1}, {0x0CA7, 1}}, 0x84, 0x82, 0x84, 0x87},
      {0x86, {{0x0CA0, 0}, {0x0CA1, 1}, {0x0CA2, 1}, {0x0CA3, 1}}, 0x80, 0x86, 0x80, 0x83},
  };
  for (const auto &c : cases) {
    Cells cells = {{0x0092, 0x01}, {0x07E4, c.p}, {0x0C4B, 0x00}};
    cells.insert(cells.end(), c.group.begin(), c.group.end());
    RunResult r = RunNative(0x01B4A6, bank_01_B4A6_M1X0, Step(cells, 9));
    ExpectFarReturn(r, "bit 7");
    EXPECT_EQ(r.ram[0x0092], 0x08) << (int)c.p;
    EXPECT_EQ(r.ram[0x07E4], c.p_after) << (int)c.p;
    EXPECT_EQ(r.ram[0x0C11], c.dp11) << (int)c.p;
    EXPECT_EQ(r.ram[0x0C12], c.dp12) << (int)c.p;
    EXPECT_EQ(r.ram[0x0C14], c.dp14) << (int)c.p;
    EXPECT_EQ(r.ram[0x0C30], (uint8_t)(c.p_after * 8)) << (int)c.p;
  }
}

// ---------------------------------------------------------------------------
// Step 0 of $EA2F ($B666) and the title page step $BC2B.

TEST_F(Range01B000, SelectorStepsOfTheChoiceBytes) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    int selector;
    uint8_t e2;
    uint8_t d05, d07, wait, sound23, sound24, dp44, e2_after;
  } cases[] = {
      {"B666 2", 0x01B666, bank_01_B666_M1X0, 2, 0x00, 0x06, 0x10, 0x82, 0xE8, 0x00, 0x00, 0x02},
      {"B666 2 on choice 3", 0x01B666, bank_01_B666_M1X0, 2, 0x03, 0x06, 0x10, 0x82, 0xE8, 0x00, 0x00, 0x02},
      {"B666 1 on choice 1", 0x01B666, bank_01_B666_M1X0, 1, 0x01, 0x04, 0x12, 0x00, 0x00, 0xE2, 0x00, 0x01},
      {"B666 8 on choice 0", 0x01B666, bank_01_B666_M1X0, 8, 0x00, 0x06, 0x10, 0x82, 0x00, 0xE2, 0x00, 0x00},
      {"B666 0", 0x01B666, bank_01_B666_M1X0, 0, 0x01, 0x04, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01},
      {"BC2B 2", 0x01BC2B, fn_01_BC2B_M1X0, 2, 0x00, 0x06, 0x10, 0x82, 0xE8, 0x00, 0x01, 0x00},
      {"BC2B 1", 0x01BC2B, fn_01_BC2B_M1X0, 1, 0x00, 0x06, 0x10, 0x82, 0x00, 0xE2, 0x00, 0x00},
      {"BC2B 8", 0x01BC2B, fn_01_BC2B_M1X0, 8, 0x00, 0x06, 0x10, 0x82, 0x00, 0xE2, 0x00, 0x00},
      {"BC2B 0", 0x01BC2B, fn_01_BC2B_M1X0, 0, 0x00, 0x04, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(c.entry, c.fn, Step({{0x07E2, c.e2}, {0x0C05, 0x04}, {0x0C07, 0x10}}, c.selector));
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x07E2], c.e2_after) << c.what;
    EXPECT_EQ(r.ram[0x0C05], c.d05) << c.what;
    EXPECT_EQ(r.ram[0x0C07], c.d07) << c.what;
    EXPECT_EQ(WaitStored(), c.wait) << c.what;
    EXPECT_EQ(r.ram[0x0323], c.sound23) << c.what;
    EXPECT_EQ(r.ram[0x0324], c.sound24) << c.what;
    EXPECT_EQ(r.ram[0x0C44], c.dp44) << c.what;
  }
}

// Selector 9 of $B666 runs the cursor step $01:CA16 on a copy of $07E2 in
// D+$10 (with $0092 = 0 it only copies D+$10 to D+$11 and leaves it); that
// of $B6E3, with $0092 = 2, passes $E6 to $DA0F and steps $0100 by D+$45
// into $0108. Selectors that match none of theirs leave all of it.
TEST_F(Range01B000, SelectorNineOfB666AndB6E3) {
  for (int selector : {9, 3}) {
    SCOPED_TRACE(testing::Message() << "selector " << selector);
    const bool nine = selector == 9;
    RunResult r = RunNative(0x01B666, bank_01_B666_M1X0,
                            Step({{0x07E2, 0x03}, {0x0092, 0x00}, {0x0C05, 0x04}, {0x0C07, 0x10}}, selector));
    ExpectFarReturn(r, "B666");
    EXPECT_EQ(r.ram[0x0C10], nine ? 0x03 : 0x00);
    EXPECT_EQ(r.ram[0x0C11], nine ? 0x03 : 0x00);
    EXPECT_EQ(r.ram[0x07E2], 0x03);
    EXPECT_EQ(r.ram[0x0C07], 0x10);
    Shutdown();
    RunResult t = RunNative(0x01B6E3, bank_01_B6E3_M1X0,
                            Step({{0x0092, 0x02}, {0x0100, 0x05}, {0x0C16, 0x01}, {0x0C17, 0x09}, {0x0C45, 0x02}},
                                 selector));
    ExpectFarReturn(t, "B6E3");
    EXPECT_EQ(t.ram[0x0100], nine ? 0x07 : 0x05);
    EXPECT_EQ(t.ram[0x0108], nine ? 0x07 : 0x00);
    EXPECT_EQ(t.ram[0x0323], nine ? 0xE6 : 0x00);
    EXPECT_EQ(t.ram[0x0760], nine ? 0x17 : 0x00);
    EXPECT_EQ(t.ram[0x0047], nine ? 0x80 : 0x00);
    Shutdown();
  }
}

// Selector 2 of the four-position search $B6AE and of the step $B279:
// $E8 through $DA0F ($0323, bit 6 of $0326); $B6AE then stores $82 to
// $0049, 6 to D+$05 and $80 to $07E2, $B279 5 to $0C78 and moves D+$07 on
// by one entry. Selectors 1 and 8 of $B6AE pass $E2 to $DA16 ($0324, bit 5
// of $0326) and move D+$07 on by one entry. Other selectors leave all of it.
TEST_F(Range01B000, SelectorTwoOfB6AEAndB279) {
  for (int selector : {2, 0, 1, 8, 3}) {
    SCOPED_TRACE(testing::Message() << "selector " << selector);
    const bool two = selector == 2, take = selector == 1 || selector == 8;
    RunResult r = RunNative(0x01B6AE, bank_01_B6AE_M1X0,
                            Step({{0x07E2, 0x11}, {0x07E4, 0x01}, {0x0C05, 0x0E}, {0x0C07, 0x02}}, selector));
    ExpectFarReturn(r, "B6AE");
    if (two) {
      EXPECT_EQ(r.ram[0x0323], 0xE8);
      EXPECT_EQ(r.ram[0x0326] & 0x40, 0x40);
      EXPECT_EQ(WaitStored(), 0x82);
      EXPECT_EQ(r.ram[0x0C05], 0x06);
      EXPECT_EQ(r.ram[0x07E2], 0x80);
      EXPECT_EQ(r.ram[0x0C07], 0x02);
    } else {
      EXPECT_EQ(r.ram[0x0323], 0x00);
      EXPECT_EQ(r.ram[0x0C05], 0x0E);
      EXPECT_EQ(r.ram[0x07E2], 0x11);
      EXPECT_EQ(r.ram[0x0C07], take ? 0x04 : 0x02);
      EXPECT_EQ(r.ram[0x0C08], 0x00);
      EXPECT_EQ(WaitStored(), 0x00);
    }
    EXPECT_EQ(r.ram[0x0324], take ? 0xE2 : 0x00);
    EXPECT_EQ(r.ram[0x0326] & 0x20, take ? 0x20 : 0x00);
    Shutdown();
    r = RunNative(0x01B279, bank_01_B279_M1X0, Step({{0x0C07, 0x1A}, {0x0C78, 0x33}}, selector));
    ExpectFarReturn(r, "B279");
    EXPECT_EQ(r.ram[0x0323], two ? 0xE8 : 0x00);
    EXPECT_EQ(r.ram[0x0326] & 0x40, two ? 0x40 : 0x00);
    EXPECT_EQ(r.ram[0x0C78], two ? 0x05 : 0x33);
    EXPECT_EQ(r.ram[0x0C07], two ? 0x1C : 0x1A);
  }
}

// Selector 9 of the title page: the cursor step through $CA16 (which
// marks D+$4B with bit 7 here) and $CAAE, then $07E5-$07E6 = $8080 and
// $07E7 = 0, with A = D+$4B and X = $8080 on the way out.
TEST_F(Range01B000, TitlePageCursorStepMarksTheChoiceBytes) {
  RunResult r = RunNative(0x01BC2B, fn_01_BC2B_M1X0, Step({{0x07E3, 0x01}, {0x07E7, 0x5A}}, 9));
  ExpectFarReturn(r, "title cursor");
  ASSERT_TRUE(r.ram[0x0C4B] & 0x80);
  EXPECT_EQ(r.a & 0xFF, r.ram[0x0C4B]);
  EXPECT_EQ(Word(r, 0x07E5), 0x8080);
  EXPECT_EQ(r.ram[0x07E7], 0x00);
  EXPECT_EQ(r.x, 0x8080);
}

// The record rows of $BA06 take D+$13 = (D+$12 - 1) x $80 + $0180 with the
// carry cleared first, whatever carry the caller left.
TEST_F(Range01B000, RecordRowsBaseIgnoresTheCallersCarry) {
  for (uint8_t carry : {0, 1}) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    st.c = carry;
    st.ram[0x0600] = 0x01;
    st.ram[0x0C12] = 0x03;
    RunResult r = RunNative(0x01BA06, fn_01_BA06_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x0C13), 2 * 0x80 + 0x0180) << (int)carry;
  }
}

// ---------------------------------------------------------------------------
// Set-up steps $BB7D/$BBAD and $BF85: the marks from the current record.

TEST_F(Range01B000, TitleAndOptionsSetUpMarkFromTheCurrentRecord) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint8_t e9, rec10, rec7e;
    std::vector<uint8_t> marks;  // D+$20-D+$23
    uint8_t step_cell;           // D+$05 or D+$07, moved on by 2
  } cases[] = {
      {"title, save-RAM error", 0x01BB7D, fn_01_BB7D_M1X0, 1, 0x00, 0x01, {0, 2, 1, 1}, 0x05},
      {"title", 0x01BB7D, fn_01_BB7D_M1X0, 0, 0x00, 0x01, {0, 1, 0, 0}, 0x05},
      {"title, record in use", 0x01BBAD, fn_01_BBAD_M1X0, 0, 0x05, 0x00, {0, 0, 1, 0}, 0x05},
      {"options, kind 4", 0x01BF85, bank_01_BF85_M1X0, 0, 0x45, 0x00, {0, 0, 0, 0}, 0x07},
      {"options, other kind", 0x01BF85, bank_01_BF85_M1X0, 0, 0x35, 0x00, {0, 1, 0, 0}, 0x07},
      // The whole high nibble is compared: $C5 is no kind 4.
      {"options, kind $C", 0x01BF85, bank_01_BF85_M1X0, 0, 0xC5, 0x00, {0, 1, 0, 0}, 0x07},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{0x07E9, c.e9}, {0x07E3, 0x85}, {0x07E6, 0x85}, {0x0608, 0x00}, {0x0C05, 0x02},
                          {0x0C07, 0x02}, {0x0763, 0x55}});
    st.sram_pokes = {{0x0110, {c.rec10}}, {0x017E, {c.rec7e}}};
    RunResult r = RunNative(c.entry, c.fn, st);
    ExpectFarReturn(r, c.what);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0C20 + i], c.marks[i]) << c.what << " " << i;
    EXPECT_EQ(r.ram[0x0C00 + c.step_cell], 0x04) << c.what;
    EXPECT_EQ(WaitStored(), 0x81) << c.what;
    if (c.entry == 0x01BF85) {
      EXPECT_EQ(r.ram[0x07E6], 0x00) << c.what;
      EXPECT_EQ(r.ram[0x0763], 0x00) << c.what;
      EXPECT_EQ(Word(r, 0x0C47), 0x0310) << c.what;
      EXPECT_EQ(Word(r, 0x0760), 0x0017) << c.what;
      EXPECT_EQ(Word(r, 0x0C14), 0x0002) << c.what;
      EXPECT_EQ(Word(r, 0x0C40), 0x0010) << c.what;
    } else {
      EXPECT_EQ(r.ram[0x0760], 0x17) << c.what;
      EXPECT_EQ(Word(r, 0x0C40), 0x0014) << c.what;
    }
    if (c.entry == 0x01BB7D) {
      EXPECT_EQ(r.ram[0x07E3], 0x00) << c.what;
      EXPECT_EQ(Word(r, 0x0C47), 0x024C) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// Deadline yields: at the borrowed closing blocks and inside the fill loop.

TEST_F(Range01B000, DeadlinesResumeAtTheGroupStartsTheyReach) {
  // The second store to $0040 ($D36D stores the first) is the last of
  // $B14D's own; the next group is the borrowed $C740. While the buffer
  // upload $D7AC has no native row, the upload $DA39 hands it to the
  // interpreter by its tail jump, and the interpreter runs the rest of
  // $B14D: it yields at the instruction after the store.
  GuestState st = Step({{0x07E9, 0x01}});
  EXPECT_EQ(RunWithDeadlineAtStore(0x01B14D, st, 0x0040, 2), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), DispatchRow(0x01D7AC) ? 0x01C740u : 0x01B20Bu);
  EXPECT_EQ(g_ram[0x0040], 0x02);
  EXPECT_EQ(g_ram[0x0C03], 0x00);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  interp_bridge_set_master_deadline(0);
  Shutdown();
  // The first word of the fill ($7E:58BA, X = $10) yields at the loop's own
  // group with the 16-bit accumulator.
  st = Step();
  EXPECT_EQ(RunWithDeadlineAtStore(0x01B28E, st, 0x58BA), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01B2A2u);
  EXPECT_EQ(g_cpu.m_flag, 0);
  EXPECT_EQ(g_cpu.X, 0x000E);
  EXPECT_EQ(g_ram[0x68EA + 0x10], 0x2F);
  EXPECT_EQ(g_ram[0x68EA + 0x0E], 0x00);
  interp_bridge_set_master_deadline(0);
}

// The aliases choose by the live flags: M1X0 runs the native body, any other
// state the interpreter. The fill step $B28E calls only native code.
TEST_F(Range01B000, AliasRunsTheVariantOnlyInItsFlagState) {
  for (const FlagCase &c : kM1X0Only) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    GuestState st = Step({{0x0C07, 0x1C}});
    st.m = c.m;
    st.xf = c.xf;
    const int interpreted = RunAlias(st, 0x01, bank_01_B28E);
    if (c.native) {
      EXPECT_EQ(g_ram[0x0C07], 0x1E);
    }
    EXPECT_EQ(interpreted == 0, c.native);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The words the set-up steps and the record loops store, on each entry's
// first case line: $B14D's D+$14 = 2 and D+$47 = $0356, $B398's D+$14 = 7
// and D+$74 = $0060, the record base $00D6 ($0600 for $BA06 and $BA60, $0E00
// for $BA92) with the offset $00D2 that $AD52 returns from it, and the
// entry word $00DE that $BA06's eight passes leave.

TEST(Range01B000Words, SetUpWordsAndRecordBases) {
  struct Case {
    uint32_t entry;
    std::vector<std::pair<uint16_t, uint16_t>> words;  // work-RAM word, value
  };
  const GuestState ba06 = CaseStates(0x01BA06, "M1X0").at(0);
  const GuestState ba60 = CaseStates(0x01BA60, "M1X0").at(0);
  const GuestState ba92 = CaseStates(0x01BA92, "M1X0").at(0);
  const Case cases[] = {
      {0x01B14D, {{0x0C14, 0x0002}, {0x0C47, 0x0356}}},
      {0x01B398, {{0x0C14, 0x0007}, {0x0C74, 0x0060}}},
      // Eight passes from $00DE = $5524, each $0080 lower.
      {0x01BA06, {{0x00D6, 0x0600}, {0x00D2, (uint16_t)(0x0600 + 0x80 * ba06.ram[0x0600])}, {0x00DE, 0x5124}}},
      {0x01BA60, {{0x00D6, 0x0600}, {0x00D2, (uint16_t)(0x0600 + 0x80 * ba60.ram[0x0600])}}},
      {0x01BA92, {{0x00D6, 0x0E00}, {0x00D2, (uint16_t)(0x0E00 + 0x80 * ba92.ram[0x0601])}}},
  };
  for (const Case &c : cases) {
    RunResult r;
    ASSERT_TRUE(RunThroughRow(c.entry, CaseStates(c.entry, "M1X0").at(0), &r));
    for (auto &w : c.words) EXPECT_EQ(Word(r, w.first), w.second) << std::hex << c.entry << " $" << w.first;
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs), for the handlers whose
// stores are the uploads of bank 01's map buffers (DB = $01): both halves
// through $D774 and $D79C, after the block at $7E:2800 that $DA39 sends
// through $D7AC where the handler calls it first.

TEST(Range01B000Writes, MapBufferUploads) {
  CheckFirstCaseWrites({{0x01B398, BothHalvesUploaded}});
}

// The set-ups that place a cursor run $01:CAAE before the map uploads: it
// multiplies the line number, the menu record's cursor byte at direct page
// $10 (as the set-up leaves it), by the line height $20 through the guarded
// multiply $D314. Those starting with a block upload send it first.
TEST(Range01B000Writes, CursorPlacementComesBetweenTheUploads) {
  const struct {
    uint32_t entry;
    bool block_first;
  } rows[] = {
      {0x01B8B4, false}, {0x01B927, false}, {0x01BBAD, false}, {0x01B1AD, true}, {0x01BF85, true},
  };
  for (const auto &row : rows) {
    const std::vector<GuestState> states = CaseStates(row.entry, "M1X0");
    ASSERT_FALSE(states.empty()) << std::hex << row.entry;
    const GuestState &st = states[0];
    RunResult r;
    ASSERT_TRUE(RunThroughRow(row.entry, st, &r)) << std::hex << row.entry;
    WriteLog w;
    w.bank = 0x01;
    if (row.block_first) VramUploadWrites(&w, 0x2800, 0x5400);
    GuardedMultiplyWrites(st, 0x20, r.ram[(uint16_t)(st.d + 0x10)], &w);
    BothHalvesUploaded(st, &w);
    EXPECT_EQ(r.writes, w.writes) << std::hex << row.entry;
    Shutdown();
  }
}

// The set-ups, gateway calls and record passes, each on its first case line.
// The cursor placement $01:CAAE multiplies its line byte at direct page $10
// by $20: the routines set that byte from a work-RAM byte after the callees
// before it have run (and may have moved it), so it is read from the run's
// final RAM, where nothing after the placement rewrites it.
struct RunWrites {
  uint32_t entry;
  void (*expect)(const GuestState &st, const RunResult &r, WriteLog *w);
};
void CheckFirstCaseRuns(std::initializer_list<RunWrites> rows) {
  for (const RunWrites &row : rows) {
    const std::vector<GuestState> states = CaseStates(row.entry, "M1X0");
    ASSERT_FALSE(states.empty()) << std::hex << row.entry;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(row.entry, states[0], &r)) << std::hex << row.entry;
    WriteLog w;
    w.bank = 0x01;
    row.expect(states[0], r, &w);
    EXPECT_EQ(r.writes, w.writes) << std::hex << row.entry;
    Shutdown();
  }
}
uint8_t CursorLine(const GuestState &st, const RunResult &r) { return r.ram[(uint16_t)(st.d + 0x10)]; }
// $01:B14D from $01:DA44 on: the tile blocks, the block at $7E:2800 through
// $01:DA39, the cursor placement and both map halves.
void FirstSetUpWrites(const GuestState &st, const RunResult &r, WriteLog *w) {
  TileBlocksUploaded(st, w);
  VramUploadWrites(w, 0x2800, 0x5400);
  GuardedMultiplyWrites(st, 0x20, CursorLine(st, r), w);
  BothHalvesUploaded(st, w);
}

TEST(Range01B000Writes, SetUpStepsUploadPlaceTheCursorAndUploadTheMaps) {
  CheckFirstCaseRuns({
      {0x01B14D, FirstSetUpWrites},
      // $07E9 nonzero: $01:D641 returns 0 without the look-up; after the
      // block of $01:DA39 the exit to $01:B12D (D+$01 and D+$02 zero, D+$03
      // cleared with D+$04 zero) runs $01:B14D in the same pass.
      {0x01B81C,
       [](const GuestState &st, const RunResult &r, WriteLog *w) {
         ASSERT_NE(st.ram[0x07E9], 0);
         VramUploadWrites(w, 0x2800, 0x5400);
         FirstSetUpWrites(st, r, w);
       }},
      // VMADD $6000 and DMAP0/BBAD0 $1801, then $01:DA68 sends the count that
      // $01:8006 returns for $0E:8000; D+$10 is the byte $07E2.
      {0x01B5D8,
       [](const GuestState &st, const RunResult &r, WriteLog *w) {
         w->Word(0x2116, 0x6000);
         w->Word(0x4300, 0x1801);
         w->Word(0x4302, 0x8000);
         w->Byte(0x4304, 0x7F);
         w->Word(0x4305, UnpackedCount(0x0E, 0x8000, st.d, st.db, st.dec));
         w->Byte(0x420B, 0x01);
         GuardedMultiplyWrites(st, 0x20, CursorLine(st, r), w);
         BothHalvesUploaded(st, w);
       }},
      // $01:E5C5 looks the record up when $07E9 is 0; D+$10 is the byte $07E5
      // (lowered from 3 to 2 by $01:B915).
      {0x01B915,
       [](const GuestState &st, const RunResult &r, WriteLog *w) {
         if (st.ram[0x07E9] == 0) RecordLookUp(st, st.ram[0x0608], w);
         GuardedMultiplyWrites(st, 0x20, CursorLine(st, r), w);
         BothHalvesUploaded(st, w);
       }},
      // $07E9 nonzero: the block of $01:DA39, the look-up $01:AD3A of the
      // record number at $0608 as the callees before it leave it (the case
      // runs them with the decimal flag set), the cursor placement with
      // D+$10 = $07E3 (cleared when its bit 7 was set), the map halves.
      {0x01BB7D,
       [](const GuestState &st, const RunResult &r, WriteLog *w) {
         ASSERT_NE(st.ram[0x07E9], 0);
         VramUploadWrites(w, 0x2800, 0x5400);
         RecordLookUp(st, r.ram[0x0608], w);
         const uint8_t line = st.ram[0x07E3] & 0x80 ? 0 : st.ram[0x07E3];
         EXPECT_EQ(CursorLine(st, r), line);
         GuardedMultiplyWrites(st, 0x20, line, w);
         BothHalvesUploaded(st, w);
       }},
  });
}

// The gateway calls: $00:FF93 is the graphics set loader $00:9B4F; $00:FF99
// with $0046 clear sets VMADD $6000 and DMAP0/BBAD0 $1801, sends $0800 bytes
// after each of its first three unpacks, sets VMADD $7000 and sends the
// fourth piece's count ($8000 + 8 x bit 0 of [$0601] + 6, bank $10 below 2,
// else $11), then multiplies [$0601] x 4 by $20. Their stores go through DB.
TEST(Range01B000Writes, GatewayCallsLoadTheirGraphicsSets) {
  CheckFirstCaseWrites({
      {0x01B9F2,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         GraphicsSetLoaderWrites(0x009B4F, st, w);
       }},
      {0x01BA7E,
       [](const GuestState &st, WriteLog *w) {
         ASSERT_EQ(st.ram[0x0046], 0);
         w->bank = st.db;
         SlotFF99Writes(st, w);
       }},
  });
}

// The record passes store only to the multiplier, through $01:D314 (A low to
// WRMPYA, B to WRMPYB), through DB. In these cases the byte at D+$07 is nonzero, so
// $01:D39B does not call $08:8023; the record entries that the passes read
// draw through $01:D4D1 ($70:0701 = $80) or name record 0 for $01:D47F (the
// rest of save RAM is clear), neither of which multiplies.
TEST(Range01B000Writes, RecordPassesMultiply) {
  CheckFirstCaseWrites({
      {0x01BA06,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         RecordPassBA06Writes(st, w);
       }},
      {0x01BA60,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         RecordPassBA60Writes(st, w);
       }},
      // $01:D39B's look-up of $0608, the record at $0E00 + $80 x [$0601],
      // (n - 1) x $80 for n = D+$11; phase 2: the look-up of $0608 and
      // $06 x [$0601]; phase 3 the record again.
      {0x01BA92,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         ASSERT_NE(st.ram[(uint16_t)(st.d + 0x07)], 0);
         RecordLookUp(st, st.ram[0x0608], w);
         RecordLookUp(st, st.ram[0x0601], w);
         GuardedMultiplyWrites(st, 0x80, (uint8_t)(st.ram[(uint16_t)(st.d + 0x11)] - 1), w);
         RecordLookUp(st, st.ram[0x0608], w);
         GuardedMultiplyWrites(st, 0x06, st.ram[0x0601], w);
         RecordLookUp(st, st.ram[0x0601], w);
       }},
  });
}

// $01:BC82 (DB = $01): WBGLOG/WOBJLOG $0104 and COLDATA 0; the gateway slot
// $00:FF96 sets the work-RAM port to $7E:1E00 and, with DB = $0D, sends each
// of the 16 sources listed at the word $0D:8030 as two 256-byte runs to VRAM
// (halves of 128 words from $7000 on) and the 32 bytes 2 after them to the
// port (DMAP0/BBAD0 $8000); the look-ups of the record at $0608 ($01:D641
// while $07E9 is 0, $01:D47F, $01:D52B, $01:D5C8); $07E1 = 4 x [$07E5] plus,
// after the first build ($07E7 nonzero), its own low two bits; $01:D656's
// $80 x [$07E1]; $01:D52B's and $01:D5C8's $05 x [$0600] ($07E1, copied by
// $01:D1AC), $01:A495's look-up of the record at $0600; W12SEL $20, WOBJSEL
// $03, the block through $01:D7AC and both map halves. The record that
// $01:D656 draws is clear in the case's save RAM (record 0 for $01:D47F).
void StepSetUpWrites(const GuestState &st, WriteLog *w) {
  ASSERT_EQ(st.ram[0x07E5] & 0x80, 0);
  w->bank = st.db;
  w->Word(0x212A, 0x0104);
  w->Byte(0x2132, 0x00);
  w->Word(0x2181, 0x1E00);
  w->Byte(0x2183, 0x7E);
  w->bank = 0x0D;
  w->Byte(0x4304, 0x0D);
  auto rom_word = [](uint16_t at) { return (uint16_t)(ImageByte(0x0D0000 | at) | ImageByte(0x0D0000 | (uint16_t)(at + 1)) << 8); };
  const uint16_t list = rom_word(0x8030);
  for (int k = 0; k < 16; ++k) {
    const uint16_t src = rom_word((uint16_t)(list + 2 * k));
    const uint16_t vram = (uint16_t)(0x7000 + (k >> 1) * 0x200 + (k & 1) * 0x80);
    w->Word(0x4302, src);
    w->Word(0x4300, 0x1801);
    w->Word(0x2116, vram);
    w->Word(0x4305, 0x0100);
    w->Byte(0x420B, 0x01);
    w->Word(0x4305, 0x0100);
    w->Word(0x2116, (uint16_t)(vram + 0x100));
    w->Byte(0x420B, 0x01);
    w->Word(0x4300, 0x8000);
    w->Word(0x4302, (uint16_t)(src + 0x202));
    w->Word(0x4305, 0x0020);
    w->Byte(0x420B, 0x01);
  }
  w->bank = st.db;
  const uint8_t record = st.ram[0x0608];
  if (st.ram[0x07E9] == 0) RecordLookUp(st, record, w);
  const uint8_t e1 = (uint8_t)(4 * st.ram[0x07E5] + (st.ram[0x07E7] ? (st.ram[0x07E1] & 3) : 0));
  GuardedMultiplyWrites(st, 0x80, e1, w);
  RecordLookUp(st, record, w);
  for (int i = 0; i < 2; ++i) {
    RecordLookUp(st, record, w);
    GuardedMultiplyWrites(st, 0x05, e1, w);
  }
  RecordLookUp(st, e1, w);
  w->Byte(0x2123, 0x20);
  w->Byte(0x2125, 0x03);
  VramUploadWrites(w, 0x2800, 0x5400);
  BothHalvesUploaded(st, w);
}

TEST(Range01B000Writes, StepSetUpSendsItsTileSetsAndWindows) {
  CheckFirstCaseWrites({
      {0x01BC82, StepSetUpWrites},
      // $01:B80B: the block of $01:DA39, then $01:BC82.
      {0x01B80B,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         VramUploadWrites(w, 0x2800, 0x5400);
         StepSetUpWrites(st, w);
       }},
  });
}

}  // namespace
}  // namespace gamecode::range_01B000
namespace gamecode::range_01B000 {
namespace {

// The second two-row expansion of the set-up step $B1AD (X = $5994, Y =
// $000C) and of the buffer build's entry $B3F0 (X = $5894, Y = $000C) on
// their first case lines: the map there holds one entry value from the
// fills before, so the twelve entries from X hold its expansion, with $10
// more in the row below, and the entry after them keeps the value.
TEST(Range01B000Cells, SecondExpansionCoversTwelveEntries) {
  for (uint32_t e : {0x01B1ADu, 0x01B3F0u}) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << e);
    for (const GuestState &st : CaseStates(e, "M1X0")) {
      RunResult r;
      if (!RunThroughRow(e, st, &r)) break;
      const uint16_t first = e == 0x01B1AD ? 0x5994 : 0x5894;
      const uint16_t rest = Word(r, first + 24u);
      ASSERT_FALSE(ExpansionSkips(rest));
      ASSERT_NE(ExpandedUpper(rest), rest);
      for (int k = 0; k < 12; ++k) EXPECT_TRUE(HoldsExpansion(r, first + 2u * k, rest)) << "entry " << k;
      Shutdown();
      break;  // the first case line
    }
  }
}

}  // namespace
}  // namespace gamecode::range_01B000

namespace gamecode::range_01B000 {
namespace {

using call_watch::kAny;
using call_watch::Listed;
constexpr int kJsr = 2, kJsl = 3;

// The set-up steps hand their callees the registers and parameter words the
// routine descriptions list, call by call, on the first case line.
TEST(Range01B000Calls, SetUpStepsHandTheirCalleesTheListedArguments) {
  call_watch::ExpectCalls(0x01B14D, CaseStates(0x01B14D, "M1X0").at(0),
                          {
                              {0x01CA71, 0xB194, kJsr, 0x00},
                              {0x00FFA3, 0xB1A6, kJsl, kAny, 0x000B, kAny, {{0x0C14, 0x0002}, {0x0C47, 0x0356}, {0x0C40, 0x000B}}},
                              {0x01DA44, 0xB1AA, kJsr},
                              {0x01D36D, 0xB1AD, kJsr},
                              {0x01DA39, 0xB1B0, kJsr},
                              {0x01D1FC, 0xB1B5, kJsr, 0x00},
                              {0x01CB3F, 0xB1B8, kJsr},
                              {0x01CBA8, 0xB1C1, kJsr, kAny, 0x5994, 0x000C},
                              {0x01D70C, 0xB1CA, kJsr, kAny, 0x0190, 0x01AE},
                              {0x01CC79, 0xB1D2, kJsr, kAny, 0x0356, kAny, {{0x00D0, 0x0356}}},
                              {0x01CB25, 0xB1DA, kJsr},
                              {0x01CC01, 0xB1E5, kJsr, kAny, kAny, 0x0010},
                              {0x01CA9D, 0xB1E8, kJsr},
                              {0x01CAAE, 0xB1F5, kJsr, kAny, 0x6754, kAny, {{0x0C52, 0x6754}}},
                              {0x01DA26, 0xB1F8, kJsr},
                              {0x01D774, 0xB200, kJsr, 0x17},
                              {0x01D79C, 0xB203, kJsr},
                          });
  // $01:BC82 on its first case line ($07E5 = 0, bit 7 clear).
  call_watch::ExpectCalls(0x01BC82, CaseStates(0x01BC82, "M1X0").at(0),
                          {
                              {0x01D36D, 0xBC82, kJsr},
                              {0x00FFA3, 0xBC85, kJsl},
                              {0x00FF96, 0xBCA5, kJsl, 0x00, 0x0104},
                              {0x01D641, 0xBCA9, kJsr},
                              {0x01CA71, 0xBCBD, kJsr, 0x00},
                              {0x01D1FC, 0xBD0E, kJsr, kAny, kAny, kAny, {{0x0C47, 0x0204}, {0x0C49, 0x0080}, {0x0C40, 0x000F}}},
                              {0x01CB57, 0xBD29, kJsr, kAny, 0x0000, 0x0200},
                              {0x01CBA8, 0xBD32, kJsr, kAny, 0x5840, 0x01C0},
                              {0x01A7A6, 0xBD37, kJsr, 0x2C},
                              {0x01CB57, 0xBD43, kJsr, kAny, 0x04C4, 0x0007},
                              {0x01CB57, 0xBD4C, kJsr, kAny, 0x0584, 0x0007},
                              {0x01D70C, 0xBD55, kJsr, kAny, 0x014C, 0x0172},
                              {0x01E5AE, 0xBD58, kJsr},
                              {0x01CC79, 0xBD60, kJsr, kAny, 0x0204, kAny, {{0x00D0, 0x0204}}},
                              {0x01CE0B, 0xBD6A, kJsr, 0x02, 0xDDBA},
                              {0x01CD09, 0xBD82, kJsr, kAny, 0x5544, kAny, {{0x00D0, 0x103B}, {0x00D2, 0x0002}, {0x00DE, 0x557C}}},
                              {0x01CD09, 0xBD9A, kJsr, kAny, 0x54D2, kAny, {{0x00D0, 0x103C}, {0x00D2, 0x0040}, {0x00DE, 0x5612}}},
                              {0x01CD09, 0xBDA6, kJsr, kAny, 0x54EA, kAny, {{0x00DE, 0x562A}}},
                              {0x01CF6E, 0xBDAF, kJsr, kAny, 0x000F, 0x005A},
                              {0x01D1FC, 0xBDB4, kJsr, 0x10},
                              {0x01D1AC, 0xBDD8, kJsr},
                              {0x01D656, 0xBDDB, kJsr},
                              {0x01D47F, 0xBDE7, kJsr, kAny, 0x5DAC, kAny, {{0x00DA, 0x5DAC}}},
                              {0x01D52B, 0xBDF0, kJsr, kAny, 0x5D9C, kAny, {{0x00DA, 0x5D9C}}},
                              {0x01CC01, 0xBDFF, kJsr, kAny, 0x0D9C, 0x0010, {{0x00D0, 0x3400}}},
                              {0x01CBA8, 0xBE08, kJsr, kAny, 0x5CD6, 0x0003},
                              {0x01CBA8, 0xBE11, kJsr, kAny, 0x5D94, 0x0014},
                              {0x01D5C8, 0xBE14, kJsr},
                              {0x01CB25, 0xBE1C, kJsr},
                              {0x01CC01, 0xBE27, kJsr, kAny, kAny, 0x0010},
                              {0x01D75E, 0xBE30, kJsr, kAny, 0x1D80, 0x0440},
                              {0x01D75E, 0xBE39, kJsr, kAny, 0x1DA0, 0x04C0},
                              {0x01CEE4, 0xBE54, kJsr, kAny, kAny, 0x00EF, {{0x00D0, 0x2A6C}, {0x00D2, 0x0004}, {0x00D4, 0x0004}, {0x00D6, 0x00EF}}},
                              {0x01D7AC, 0xBE77, kJsr, 0x10},
                              {0x0EF3DD, 0xBE7A, kJsl},
                              {0x01D774, 0xB3BF, kJsr, 0x02},
                              {0x01D79C, 0xB3C2, kJsr},
                          });
  // $01:B5D8: the tile set of bank $0E to VRAM $6000, then the page set-up.
  for (const GuestState &st : CaseStates(0x01B5D8, "M1X0")) {
    const RunResult r = call_watch::ExpectCalls(0x01B5D8, st,
                            {
                                {0x01D384, 0xB5DB, kJsr},
                                {0x00FFA3, 0xB5DE, kJsl},
                                {0x018006, 0xB5E7, kJsl, 0x0E, 0x8000},
                                {0x01DA68, 0xB5F7, kJsr},
                                {0x01CA71, 0xB5FA, kJsr},
                                {0x01D1FC, 0xB613, kJsr, 0x0A, kAny, kAny,
                                 {{0x0C14, 0x0001}, {0x0C47, 0x0356}, {0x0C40, 0x000A}, {0x0C20, 0x0000}}},
                                {0x01CB3F, 0xB616, kJsr},
                                {0x01CBA8, 0xB61F, kJsr, kAny, 0x5800, 0x0200},
                                {0x01D70C, 0xB628, kJsr, kAny, 0x0192, 0x01AC},
                                {0x01E5AE, 0xB62B, kJsr},
                                {0x01CC79, 0xB633, kJsr, kAny, 0x0356, kAny, {{0x00D0, 0x0356}}},
                                {0x01CB25, 0xB63B, kJsr},
                                {0x01CC01, 0xB646, kJsr, kAny, kAny, 0x0010},
                                {0x01CA9D, 0xB649, kJsr},
                                {0x01CAAE, 0xB656, kJsr, kAny, 0x6754, kAny, {{0x0C52, 0x6754}}},
                                {0x01D774, 0xB3BF, kJsr},
                                {0x01D79C, 0xB3C2, kJsr},
                            });
    EXPECT_EQ(r.ram[0x0760], 0x17);  // set before the uploads
  }
  call_watch::ExpectCalls(0x01B398, CaseStates(0x01B398, "M1X0").at(0),
                          {
                              {0x01B3CD, 0xB39D, kJsr, kAny, 0x0C00, kAny, {{0x0C0E, 0x0C00}}},
                              {0x01D70C, 0xB3A6, kJsr, kAny, 0x0090, 0x00AE},
                              {0x01CA71, 0xB3A9, kJsr},
                              {0x00FFA3, 0xB3BB, kJsl, 0x07, kAny, kAny, {{0x0C14, 0x0007}, {0x0C74, 0x0060}}},
                              {0x01D774, 0xB3BF, kJsr},
                              {0x01D79C, 0xB3C2, kJsr},
                          });
  call_watch::ExpectCalls(0x01BF85, CaseStates(0x01BF85, "M1X0").at(0),
                          {
                              {0x01D36D, 0xBF85, kJsr},
                              {0x01DA39, 0xBF88, kJsr},
                              {0x00FFA3, 0xBF8E, kJsl},
                              {0x01CA71, 0xBFA2, kJsr},
                              {0x01AD3A, 0xBFBD, kJsr, kAny, kAny, kAny, {{0x0C14, 0x0002}, {0x0C47, 0x0310}, {0x0C20, 0x0100}, {0x0C40, 0x0010}}},
                              {0x01D1FC, 0xBFCE, kJsr, 0x12},
                              {0x01CB57, 0xBFD7, kJsr, kAny, 0x0000, 0x0200},
                              {0x01CBA8, 0xBFE0, kJsr, kAny, 0x5A14, 0x000C},
                              {0x01D1FC, 0xBFE5, kJsr, 0x14},
                              {0x01CB57, 0xBFEE, kJsr, kAny, 0x00CE, 0x0013},
                              {0x01D70C, 0xBFF7, kJsr, kAny, 0x0210, 0x022E},
                              {0x01E5AE, 0xBFFA, kJsr},
                              {0x01CC79, 0xC002, kJsr, kAny, 0x0310, kAny, {{0x00D0, 0x0310}}},
                              {0x01CB25, 0xC00A, kJsr},
                              {0x01CC01, 0xC015, kJsr, kAny, kAny, 0x0010},
                              {0x01CA9D, 0xC018, kJsr},
                              {0x01CAAE, 0xC025, kJsr, kAny, 0x5F3C, kAny, {{0x0C52, 0x5F3C}}},
                              {0x01D774, 0xC028, kJsr},
                              {0x01D79C, 0xC02B, kJsr},
                          });
}

// The buffer build $01:B3CD (first case line: $07E4 = $80) from $01:B3F0 on:
// the map conversions, the two slot rows, the eight outline calls, the two
// passes of $01:D3F8 with their parameter words, the two copies of $01:CE33.
TEST(Range01B000Calls, BufferBuildHandsItsCalleesTheListedArguments) {
  call_watch::ExpectCalls(0x01B3CD, CaseStates(0x01B3CD, "M1X0").at(0),
                          {
                              {0x01D384, 0xB3EA, kJsr},
                              {0x01CB3F, 0xB3ED, kJsr},
                              {0x01CBA8, 0xB3F6, kJsr, kAny, 0x5800, 0x0200},
                              {0x01D1FC, 0xB3FB, kJsr, 0x02},
                              {0x01CBA8, 0xB404, kJsr, kAny, 0x5894, 0x000C},
                              {0x01D72E, 0xB416, kJsr, 0x61, 0x09C8, kAny, {{0x0C71, 0x0438}, {0x0C73, 0x0140}}},
                              {0x01D72E, 0xB428, kJsr, 0x65, 0x09E4, kAny, {{0x0C71, 0x0438}, {0x0C73, 0x0140}}},
                              {0x01D3F8, 0xB450, kJsr, kAny, kAny, kAny, {{0x0C3A, 0x0000}, {0x0C30, 0x0000}, {0x0C32, 0x01CC}}},
                              {0x01D3F8, 0xB462, kJsr, kAny, kAny, kAny, {{0x0C3A, 0x0200}, {0x0C30, 0x0020}, {0x0C32, 0x01E8}}},
                              {0x01E5AE, 0xB465, kJsr},
                              {0x01CE33, 0xB482, kJsr, kAny, kAny, kAny, {{0x00D0, 0x0000}, {0x00D2, 0x019E}}},
                              {0x01CE33, 0xB491, kJsr, kAny, kAny, kAny, {{0x00D0, 0x0200}, {0x00D2, 0x01BA}}},
                          });
}

// The eight outline calls of the buffer build's loop, on every case line:
// the attribute word $00D4 = $1800 and D+$30 = 0, 8, ..., $38.
TEST(Range01B000Calls, BufferBuildOutlinesTheEightRecordsWithAttribute18) {
  int line = 0;
  for (const GuestState &st : CaseStates(0x01B3CD, "M1X0")) {
    SCOPED_TRACE(testing::Message() << "case " << line++);
    RunResult r;
    const std::vector<call_watch::Call> calls =
        call_watch::CallsFrom(0x01B3CD, st, 0x01CDB8, 0xB436, kJsr, &r, {0x00D4, 0x0C30});
    ASSERT_EQ(calls.size(), 8u);
    for (size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].words, (std::vector<uint16_t>{0x1800, (uint16_t)(8 * k)})) << k;
    }
  }
}

// The list choice of the slot list set-up $01:BC82, on every case line: at
// its call of $01:D1FC (site $BD0E) A is $0C when D+$14 is 3, or when D+$14
// is 2 or $07E5 is 2 and the three save-RAM bytes from $70:0010 + [$00D2]
// all have the high nibble 4 with $70:0080 clear; $0E otherwise. Then the
// flag fill.
struct ListChoice {
  uint8_t a, d14, e5, check[3], b80;
};
std::vector<ListChoice> &ListChoices() {
  static std::vector<ListChoice> seen;
  return seen;
}
void NoteListChoice(uint32_t entry24) {
  if (entry24 != 0x01D1FC || call_watch::RamWord((uint16_t)(g_cpu.S + 1)) != 0xBD10) return;
  const uint8_t *sram = g_snes->cart->sram;
  const uint32_t size = g_snes->cart->sramSize;
  const uint16_t x = call_watch::RamWord(0x00D2);
  ListChoice c{(uint8_t)g_cpu.A, g_cpu.ram[0x0C14], g_cpu.ram[0x07E5], {}, sram[0x80 % size]};
  for (int k = 0; k < 3; ++k) c.check[k] = sram[(0x10u + x + k) % size];
  ListChoices().push_back(c);
}
const NativeProbe kListChoiceProbe = {NoteListChoice, call_watch::NoteBlock};

TEST(Range01B000Calls, SlotListSetUpChoosesItsListByTheSaveRamCheck) {
  int line = 0;
  for (const GuestState &st : CaseStates(0x01BC82, "M1X0")) {
    SCOPED_TRACE(testing::Message() << "case " << line++);
    ListChoices().clear();
    native_probe_set(&kListChoiceProbe);
    RunResult r;
    const bool ran = RunThroughRow(0x01BC82, st, &r);
    native_probe_set(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_EQ(ListChoices().size(), 1u);
    const ListChoice &c = ListChoices()[0];
    EXPECT_EQ(c.e5, st.ram[0x07E5] & 0x80 ? c.d14 : st.ram[0x07E5]);
    bool check = c.d14 == 2 || (c.d14 != 3 && c.e5 == 2);
    bool matched = c.b80 == 0;
    for (uint8_t b : c.check) matched = matched && (b & 0xF0) == 0x40;
    const uint8_t want = c.d14 == 3 || (check && matched) ? 0x0C : 0x0E;
    EXPECT_EQ(c.a, want) << "D+$14 " << +c.d14 << " $07E5 " << +c.e5;
    // $07E1 from $07E5 shifted left twice, with its own low two bits kept
    // once $07E7 is set (which the first build sets).
    const uint8_t shifted = (uint8_t)(c.e5 << 2);
    EXPECT_EQ(r.ram[0x07E1], st.ram[0x07E7] ? (uint8_t)((st.ram[0x07E1] & 3) + shifted) : shifted);
    EXPECT_EQ(r.ram[0x07E7], st.ram[0x07E7] ? st.ram[0x07E7] : 1);
    // The flag fill: 1 in each of D+$21-D+$23 above D+$14, D+$20 clear.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0C20 + i], i > c.d14 ? 1 : 0) << "D+$" << std::hex << 0x20 + i;
    Shutdown();
  }
}

// The slot list step $BE8C with D+$80 clear: the selectors 1 and 8 of
// $01:D8F7 post the sound request $E2 through $01:DA16, the others do not.
TEST(Range01B000Calls, SlotListStepPostsE2ForSelectorsOneAndEight) {
  for (int selector : {1, 8, 2, 3, 0}) {
    SCOPED_TRACE(selector);
    RunResult r;
    const std::vector<call_watch::Call> posts = call_watch::CallsFrom(
        0x01BE8C, Step({{0x0C80, 0x00}, {0x07E1, 0x06}}, selector), 0x01DA16, 0xBEF3, kJsr, &r);
    EXPECT_EQ(posts.size(), selector == 1 || selector == 8 ? 1u : 0u);
    for (const call_watch::Call &c : posts) EXPECT_EQ(c.a & 0xFF, 0xE2);
  }
}

// The record rewrite of $01:B6E3 marks each record it rewrites with 5
// through $01:AD85: the twenty of $70:0600-$0FFF and then record 0 (X = 0).
TEST(Range01B000Calls, RecordRewriteMarksTheRecordsWithFive) {
  call_watch::ExpectSiteCalls({0x01B6E3}, {0x01AD85, 0xB78A, kJsr, 0x05});
  call_watch::ExpectSiteCalls({0x01B6E3}, {0x01AD85, 0xB7C1, kJsr, 0x05, 0x0000});
}

// The set-ups that end in the uploads at $01:B3BF leave $0040 = 2 and
// $0049 = $81 (the frame responder answers $0049, so the store is read from
// its log), on every case line.
TEST(Range01B000Calls, SetUpsEndingInTheUploadsLeaveTheirFlags) {
  for (uint32_t e : {0x01B398u, 0x01B5D8u, 0x01BC82u, 0x01B80Bu})
    for (const GuestState &st : CaseStates(e, "M1X0")) {
      RunResult r;
      ASSERT_TRUE(RunThroughRow(e, st, &r)) << std::hex << e;
      EXPECT_EQ(r.ram[0x0040], 0x02) << std::hex << e;
      EXPECT_EQ(WaitStored(), 0x81) << std::hex << e;
      Shutdown();
    }
}

// The title page set-ups $01:BB7D (all of it) and $01:BBAD (from its own
// entry) on every case line: the list 4 with X = $0014 and D+$40 = $0014,
// the map rows, the cursor words, the record marks and the cursor
// placement with the font base $0040 and the line word $472C.
TEST(Range01B000Calls, TitleSetUpsHandTheirCalleesTheListedArguments) {
  const std::vector<Listed> maps = {
      {0x01CB3F, 0xBBC3, kJsr},
      {0x01CBA8, 0xBBCC, kJsr, kAny, 0x5914, 0x000C},
      {0x01D70C, 0xBBD5, kJsr, kAny, 0x0110, 0x012E},
      {0x01E5AE, 0xBBD8, kJsr},
      {0x01AD3A, 0xBBDB, kJsr},
  };
  const std::vector<Listed> cursor = {
      {0x01CB25, 0xBC05, kJsr, kAny, 0x0040, kAny, {{0x0C74, 0x0040}}},
      {0x01CC01, 0xBC10, kJsr, kAny, kAny, 0x0014},
      {0x01CA9D, 0xBC13, kJsr},
      {0x01CAAE, 0xBC20, kJsr, kAny, 0x472C, kAny, {{0x0C52, 0x472C}}},
      {0x01D774, 0xB3BF, kJsr, 0x17},
      {0x01D79C, 0xB3C2, kJsr},
  };
  for (const GuestState &st : CaseStates(0x01BB7D, "M1X0")) {
    std::vector<Listed> calls = {
        {0x01D36D, 0xBB7D, kJsr},
        {0x01DA39, 0xBB80, kJsr},
        {0x00FFA3, 0xBB8B, kJsl},
        {0x01CA71, 0xBB8F, kJsr},
        {0x01D1FC, 0xBBC0, kJsr, 0x04, 0x0014, kAny, {{0x0C14, 0x0003}, {0x0C47, 0x024C}, {0x0C40, 0x0014}}},
    };
    calls.insert(calls.end(), maps.begin(), maps.end());
    calls.push_back({0x01CC79, 0xBBF8, kJsr, kAny, 0x024C, kAny, {{0x00D0, 0x024C}}});
    calls.insert(calls.end(), cursor.begin(), cursor.end());
    call_watch::ExpectCalls(0x01BB7D, st, calls);
  }
  for (const GuestState &st : CaseStates(0x01BBAD, "M1X0")) {
    std::vector<Listed> calls = {{0x01D1FC, 0xBBC0, kJsr, 0x04, 0x0014, kAny, {{0x0C40, 0x0014}}}};
    calls.insert(calls.end(), maps.begin(), maps.end());
    calls.insert(calls.end(), cursor.begin(), cursor.end());
    call_watch::ExpectCalls(0x01BBAD, st, calls);
  }
}

// The record marks $01:BA60 and the three-phase pass $01:BA92 on their case
// lines: $BA60 hands $01:D52B X = $561A (also in $00DA); $BA92 finds its
// record from the base $0E00 (twice), builds D+$13 from D+$11 through
// $01:D314 (A = $80, B = D+$11 - 1), starts its passes at $00DE = $5524,
// takes the field offset 6 x $0601 and hands $01:A81D A = $06, B =
// $2C, X = $561A, Y = $0C30.
TEST(Range01B000Calls, RecordPassesHandTheirCalleesTheListedArguments) {
  call_watch::ExpectSiteCalls({0x01BA60}, {0x01D52B, 0xBA66, kJsr, kAny, 0x561A, kAny, {{0x00DA, 0x561A}}});
  for (const GuestState &st : CaseStates(0x01BA92, "M1X0")) {
    const uint8_t n = st.ram[0x0C11];
    call_watch::ExpectCalls(0x01BA92, st,
                            {
                                {0x01D39B, 0xBA92, kJsr},
                                {0x01AD52, 0xBA9E, kJsr, st.ram[0x0601], 0x0E00, kAny, {{0x00D6, 0x0E00}}},
                                {0x01D314, 0xBAB5, kJsr, call_watch::Ab((uint8_t)(n - 1), 0x80)},
                                {0x01AD3A, 0xBAF9, kJsr},
                                {0x01D314, 0xBB05, kJsr, call_watch::Ab(st.ram[0x0601], 0x06)},
                                {0x01A81D, 0xBB30, kJsr, call_watch::Ab(0x2C, 0x06), 0x561A, 0x0C30},
                                {0x01D28C, 0xBB33, kJsr},
                                {0x01AD52, 0xBB3F, kJsr, st.ram[0x0601], 0x0E00, kAny, {{0x00D6, 0x0E00}}},
                            });
    RunResult r;
    const std::vector<call_watch::Call> passes =
        call_watch::CallsFrom(0x01BA92, st, 0x01D7E2, 0xBAD7, kJsr, &r, {0x00DE, 0x0C13});
    ASSERT_EQ(passes.size(), 8u);
    EXPECT_EQ(passes[0].words[0], 0x5524);
    for (size_t k = 0; k < passes.size(); ++k) {
      if (!st.dec) {
        EXPECT_EQ(passes[k].words[1], (uint16_t)((uint8_t)(n - 1) * 0x80 + 0x0180)) << k;
      }
    }
  }
}

// The root entry 6 $01:B80B writes 2 to the state bytes D+$00, D+$01 and
// D+$03 before its set-up, which leaves them.
TEST(Range01B000Calls, RootEntrySixSetsTheStateBytesToTwo) {
  for (const GuestState &st : CaseStates(0x01B80B, "M1X0")) {
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x01B80B, st, &r));
    EXPECT_EQ(r.ram[0x0C00], 0x02);
    EXPECT_EQ(r.ram[0x0C01], 0x02);
    EXPECT_EQ(r.ram[0x0C03], 0x02);
    Shutdown();
  }
}

// The closing routines, wherever a case line reaches them: $01:D1FC gets
// the list 6 when the word D+$14 is 3 or when $00D4 is 3 with $70:0080
// clear, else 8; $01:CB57 the whole map from $7E:5000 (X = 0, Y = $0200);
// $01:D70C the two cursor words at $018E and $01B0. The closing sequence
// of $B81C and $B8B4 has stored D+$20 = 0, D+$40 = $000F and D+$47 = $0288
// by then (the marks start at D+$21).
TEST(Range01B000Calls, ClosingRoutinesChooseTheListAndHandOnTheirArguments) {
  int seen = 0;
  for (uint32_t e : {0x01B915u, 0x01B927u, 0x01B81Cu, 0x01B8B4u})
    for (const GuestState &st : CaseStates(e, "M1X0")) {
      SCOPED_TRACE(testing::Message() << std::hex << "$" << e);
      RunResult r;
      const std::vector<call_watch::Call> lists =
          call_watch::CallsFrom(e, st, 0x01D1FC, 0xB94D, kJsr, &r, {0x0C14, 0x00D4, 0x0C20, 0x0C40, 0x0C47});
      for (const call_watch::Call &c : lists) {
        ++seen;
        const bool six = c.words[0] == 0x0003 || ((c.words[1] & 0xFF) == 0x03 && r.sram[0x80] == 0);
        EXPECT_EQ(c.a & 0xFF, six ? 0x06 : 0x08);
        if (e == 0x01B81C || e == 0x01B8B4) {
          // (A word D+$14 above 3, as a line's unset D+$15 gives, runs the
          // marks round the bank.)
          if (c.words[0] <= 3) {
            EXPECT_EQ(c.words[2] & 0xFF, 0x00);
          }
          EXPECT_EQ(c.words[3], 0x000F);
          EXPECT_EQ(c.words[4], 0x0288);
        }
      }
    }
  EXPECT_GT(seen, 0);
  call_watch::ExpectSiteCalls({0x01B915, 0x01B927, 0x01B81C, 0x01B8B4}, {0x01CB57, 0xB956, kJsr, kAny, 0x0000, 0x0200});
  call_watch::ExpectSiteCalls({0x01B915, 0x01B927, 0x01B81C, 0x01B8B4}, {0x01D70C, 0xB96E, kJsr, kAny, 0x018E, 0x01B0});
}

// The root entry 7 $01:B81C stores the value of $01:D641 (byte 4 of record
// 0 shifted right twice) with 4 taken as 3 in $00D4 and D+$14 before its
// block upload $01:DA39.
TEST(Range01B000Calls, RootEntrySevenTakesFourAsThree) {
  for (uint8_t byte4 : {0x10, 0x13, 0x0C, 0x08}) {
    GuestState st = Step({{0x07E5, 0x02}});
    st.sram_pokes = {{0x0104, {byte4}}, {0x0110, {0x40, 0x40, 0x40}}, {0x0080, {0x01}}};
    RunResult r;
    const std::vector<call_watch::Call> calls =
        call_watch::CallsFrom(0x01B81C, st, 0x01DA39, 0xB841, kJsr, &r, {0x00D4, 0x0C14});
    ASSERT_EQ(calls.size(), 1u) << (int)byte4;
    const uint8_t v = byte4 >> 2 == 4 ? 3 : byte4 >> 2;
    EXPECT_EQ(calls[0].words[0] & 0xFF, v) << (int)byte4;
    EXPECT_EQ(calls[0].words[1] & 0xFF, v) << (int)byte4;
  }
}

// The slot list step $01:BE8C with the state byte $86 on every case line
// that has it: the byte cleared, the set-up chain with its listed
// arguments, then the poll of $01:D8F7 in the same call; any other nonzero
// state byte goes to $0E:F3E0 instead.
TEST(Range01B000Calls, SlotListStepSetsUpOnState86) {
  int set_up = 0;
  for (const GuestState &st : CaseStates(0x01BE8C, "M1X0")) {
    const uint8_t state = st.ram[0x0C80];
    if (state == 0x86) {
      ++set_up;
      const RunResult r = call_watch::ExpectCalls(
          0x01BE8C, st,
          {
              {0x01D1AC, 0xBE9E, kJsr},
              {0x01D52B, 0xBEA7, kJsr, kAny, 0x5D9C, kAny, {{0x00DA, 0x5D9C}}},
              {0x01D5C8, 0xBEAA, kJsr},
              {0x01CC01, 0xBEB9, kJsr, kAny, 0x0D9C, 0x0007, {{0x00D0, 0x3400}}},
              {0x01CBA8, 0xBEC2, kJsr, kAny, 0x5D9C, 0x0008},
              {0x01D656, 0xBEC5, kJsr},
              {0x01D7BC, 0xBECB, kJsr, kAny, 0x000F},
              {0x01D8F7, 0xBECE, kJsr},
          });
      if (st.ram[0x0093] == 0) {
        EXPECT_EQ(r.ram[0x0C80], 0x00);  // selector 9 would set it again
      }
      RunResult far;
      EXPECT_TRUE(call_watch::CallsFrom(0x01BE8C, st, 0x0EF3E0, 0xBE95, kJsl, &far).empty());
    } else if (state != 0) {
      call_watch::ExpectCalls(0x01BE8C, st, {{0x0EF3E0, 0xBE95, kJsl}});
      RunResult r;
      EXPECT_TRUE(call_watch::CallsFrom(0x01BE8C, st, 0x01D1AC, 0xBE9E, kJsr, &r).empty());
      EXPECT_TRUE(call_watch::CallsFrom(0x01BE8C, st, 0x01D8F7, 0xBECE, kJsr, &r).empty());
    }
  }
  EXPECT_GT(set_up, 0);
}

// The closing routines hand $01:CBA8 the whole map from $7E:5800 (X =
// $5800, Y = $0200) wherever a case line reaches them.
TEST(Range01B000Calls, ClosingRoutinesConvertTheWholeSecondMap) {
  call_watch::ExpectSiteCalls({0x01B915, 0x01B927, 0x01B81C}, {0x01CBA8, 0xB965, kJsr, kAny, 0x5800, 0x0200});
}

// The eight-pass loop $BA06 leaves D+$0D = $2C00 for its passes.
TEST(Range01B000Calls, EightPassLoopSetsItsAttributeWord) {
  for (const GuestState &st : CaseStates(0x01BA06, "M1X0")) {
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x01BA06, st, &r));
    EXPECT_EQ(Word(r, 0x0C0D), 0x2C00);
    Shutdown();
  }
}

// The three-phase pass $01:BA92: each pass of phase 1 hands $01:D7E2 the
// five save-RAM bytes at +7 down to +3 of the entry's offset $00DC in
// $0C35-$0C31, $0C30 untouched; phase 2 hands $01:A81D (Y = $0C30) the seven
// bytes from $70:0064 + $00D2 in $0C30-$0C36.
struct BufferSeen {
  uint16_t from;              // $00DC in phase 1, $00D2 in phase 2
  std::vector<uint8_t> buf;   // $0C30-$0C36
  std::vector<uint8_t> sram;  // the save-RAM bytes from $70:0000 + from
};
std::vector<BufferSeen> &BufferCalls(bool phase2) {
  static std::vector<BufferSeen> seen[2];
  return seen[phase2];
}
void NoteBufferCall(uint32_t entry24) {
  const uint16_t ret = call_watch::RamWord((uint16_t)(g_cpu.S + 1));
  const bool phase1 = entry24 == 0x01D7E2 && ret == 0xBAD9, phase2 = entry24 == 0x01A81D && ret == 0xBB32;
  if (!phase1 && !phase2) return;
  BufferSeen b;
  b.from = call_watch::RamWord(phase1 ? 0x00DC : 0x00D2);
  b.buf.assign(g_cpu.ram + 0x0C30, g_cpu.ram + 0x0C37);
  for (uint32_t k = 0; k < 0x70; ++k) b.sram.push_back(g_snes->cart->sram[(b.from + k) % g_snes->cart->sramSize]);
  BufferCalls(phase2).push_back(b);
}
const NativeProbe kBufferProbe = {NoteBufferCall, call_watch::NoteBlock};

// $01:BA92 through its row from st, with both buffer-call lists emptied
// first and the buffer probe on for the run.
bool RunWatchingBuffers(const GuestState &st) {
  BufferCalls(false).clear();
  BufferCalls(true).clear();
  native_probe_set(&kBufferProbe);
  RunResult r;
  const bool ran = RunThroughRow(0x01BA92, st, &r);
  native_probe_set(nullptr);
  return ran;
}

TEST(Range01B000Calls, ThreePhasePassCopiesTheRecordBytesItHandsOn) {
  for (const GuestState &st : CaseStates(0x01BA92, "M1X0")) {
    ASSERT_TRUE(RunWatchingBuffers(st));
    ASSERT_EQ(BufferCalls(false).size(), 8u);
    uint8_t b0c30 = st.ram[0x0C30];
    for (const BufferSeen &b : BufferCalls(false)) {
      EXPECT_EQ(b.buf[0], b0c30);
      for (int k = 1; k <= 5; ++k) EXPECT_EQ(b.buf[k], b.sram[k + 2]) << "pass from $" << std::hex << b.from << " +" << k;
    }
    ASSERT_EQ(BufferCalls(true).size(), 1u);
    const BufferSeen &b = BufferCalls(true)[0];
    for (int k = 0; k < 7; ++k) EXPECT_EQ(b.buf[k], b.sram[0x64 + k]) << k;
    Shutdown();
  }
}

// Phase 1 copies five bytes a pass ($0C31-$0C35) and clears D+$36, phase 2
// copies seven ($0C30-$0C36): the bytes past them are no part of the
// buffer.
TEST(Range01B000Calls, ThreePhasePassCopiesNoMoreThanItsBuffer) {
  GuestState st = CaseStates(0x01BA92, "M1X0").at(0);
  for (uint16_t a = 0x0C36; a < 0x0C40; ++a) st.ram[a] = 0xA5;
  ASSERT_TRUE(RunWatchingBuffers(st));
  ASSERT_EQ(BufferCalls(false).size(), 8u);
  for (const BufferSeen &b : BufferCalls(false)) EXPECT_EQ(b.buf[6], 0x00) << "pass from $" << std::hex << b.from;
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x01BA92, st, &r));
  for (uint16_t a = 0x0C37; a < 0x0C40; ++a) EXPECT_EQ(r.ram[a], 0xA5) << std::hex << a;
  Shutdown();
}

// Phase 2 of $01:BA92 copies all seven field bytes from $70:0064 + the
// offset ($0100 + $80 x $0608 from $01:AD3A, plus 6 x $0601) to
// $0C30-$0C36 before $01:A81D.
TEST(Range01B000Calls, ThreePhasePassHandsOnAllSevenFieldBytes) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
  st.ram[0x0601] = 0x01;
  st.ram[0x0C11] = 0x01;
  const std::vector<uint8_t> field = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  st.sram_pokes = {{0x0100 + 0x06 + 0x64, field}};
  ASSERT_TRUE(RunWatchingBuffers(st));
  ASSERT_EQ(BufferCalls(true).size(), 1u);
  EXPECT_EQ(BufferCalls(true)[0].buf, field);
}

}  // namespace
}  // namespace gamecode::range_01B000

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

// Bank 01 $9006-$97FD: the handlers of command interpreter B with their
// copies of the dispatch step, the routines its handlers and the script
// dispatcher call ($900C, $933C, $9359), the stepped sequence $95D2 with its
// record writers, the state byte routine $9743 and the far-call slot $97FD,
// run natively on the reconstructed image.
//
// Sections, in file order: Rows, wrappers and aliases; The record write
// $900C; The bit test jump $903C and the nibble merge $9056; $9165, $9183,
// $91A5, $924D and $9269; The compare-and-branch routines $933C and $9359;
// The count commands $93D1 and $93DA, $949D, $9504, $950B, $952F; The
// conditional jumps $923B, $9299, $9399 and $94AF; The bit commands, the
// stores, the adds and the divide; The one-store, call and signed-add
// handlers; The record list walk of $9117 and $9123; The counted commands
// $91C0, $9418 and $9572 and the rewind of $92AA; The stepped sequence $95D2
// and its record writers; The state byte routine $9743; The far-call slot
// $97FD; The register stores of each entry's first case line.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every M1X0 entry of the range built so far: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                     \
  X(900C, bank) X(903C, bank) X(9056, bank) X(9085, fn) X(9094, bank) X(90A1, bank)        \
  X(90FA, bank) X(9165, bank) X(9178, bank) X(9183, bank) X(9192, bank) X(91A5, fn)          \
  X(923B, bank) X(924D, fn) X(9269, bank) X(928B, bank) X(9292, bank) X(9299, bank)          \
  X(933C, fn) X(9359, bank) X(936A, bank) X(9371, bank) X(937F, fn) X(9399, bank)          \
  X(93D1, bank) X(93DA, bank) X(9409, bank) X(9495, bank) X(949D, bank) X(94AF, bank)        \
  X(94C1, bank) X(94CF, bank) X(94D6, bank) X(94F7, bank) X(9504, bank) X(950B, bank)        \
  X(952F, bank) X(954E, bank) X(9560, bank) X(95D2, fn) X(96BE, bank) X(96D4, bank)              \
  X(96EA, fn) X(96F3, bank) X(96FD, fn) X(9720, bank) X(9743, bank) X(97FD, fn)          \
  X(9006, bank) X(9336, fn) X(9353, bank) X(90B5, bank) X(90C9, bank) X(9105, fn)            \
  X(910D, fn) X(9117, bank) X(9123, bank) X(91C0, bank) X(9418, bank) X(9572, fn)            \
  X(9234, fn) X(9389, fn) X(9391, fn) X(92AA, bank) X(93AB, bank) X(93F5, bank)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_019006 {
namespace {

class Range019006 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

using Bytes = std::vector<uint8_t>;
using Cells = std::vector<std::pair<uint32_t, uint8_t>>;

// Interpreter B's context: D = $0900, DB = $7E, the handler's operands at
// $7E:2000 (Y there, the opcode byte already stepped over).
constexpr uint16_t kContext = 0x0900;
constexpr uint32_t kScript = 0x2000;
constexpr uint32_t kBank7E = 0x00000;  // work-RAM offset of $7E:0000

uint32_t Dp(uint8_t cell) { return kContext + cell; }

GuestState Script(const Bytes &script, const Cells &cells = {}, uint16_t d = kContext) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = d;
  st.y = (uint16_t)kScript;
  Put(&st, kBank7E + kScript, script);
  for (auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

// A run that went on through the dispatch step into the wait $50 at `at`
// (a script address in bank $7E): the wait kept the position behind it and
// counted one run (its count is a binary sum, so a decimal run leaves another),
// and the chain returned to the caller natively.
void ExpectWaitAt(const RunResult &r, uint16_t d, uint32_t at, const char *what, bool decimal = false) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
  EXPECT_EQ(r.tier_calls, 0) << what;
  if (!decimal) {
    EXPECT_EQ(r.ram[d + 1], 1) << what;
  }
  EXPECT_EQ(Word(r, d + 2), (uint16_t)(at + 1)) << what;
}

// The cycles of a handler run that ends in the wait: the dispatch step (22)
// and the wait handler (21, 23 with D's low byte nonzero) taken off.
uint64_t HandlerCycles(const RunResult &r, uint16_t d) { return r.cycles - 22 - ((d & 0xFF) ? 23 : 21); }

void ExpectCells(const RunResult &r, const Cells &cells, const char *what) {
  for (auto &c : cells) EXPECT_EQ(r.ram[c.first], c.second) << what << " at $" << std::hex << c.first;
}

// One handler case: the operand bytes from $7E:2000, the cells set before,
// the cells expected after, where the wait stands, the handler's cycles and
// the carry it hands on (-1: not checked).
struct HandlerCase {
  const char *what;
  uint32_t addr;
  RecompFn fn;
  Bytes script;
  Cells cells;
  Cells expect;
  uint32_t wait_at;
  uint64_t cycles;
  int c = -1;
  uint16_t d = kContext;
  uint8_t dec = 0;
  uint8_t c_in = 0;
};

void RunHandlerCases(const std::vector<HandlerCase> &cases) {
  for (const HandlerCase &hc : cases) {
    GuestState st = Script(hc.script, hc.cells, hc.d);
    st.dec = hc.dec;
    st.c = hc.c_in;
    RunResult r = RunNative(hc.addr, hc.fn, st);
    ExpectWaitAt(r, hc.d, hc.wait_at, hc.what, hc.dec != 0);
    ExpectCells(r, hc.expect, hc.what);
    EXPECT_EQ(HandlerCycles(r, hc.d), hc.cycles) << hc.what;
    if (hc.c >= 0) {
      // The carry the handler hands on, seen through the command $A2 with an
      // index of $80 or more, which returns with C as it came (the wait
      // handler would change it).
      st.ram[hc.wait_at] = 0xA2;
      st.ram[hc.wait_at + 1] = 0x85;
      RunResult rc = RunNative(hc.addr, hc.fn, st);
      EXPECT_EQ(rc.result, 0u) << hc.what;
      EXPECT_EQ(rc.c, hc.c) << hc.what;
    }
  }
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range019006, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0)) << std::hex << e.addr;
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
  ASSERT_EQ(sizeof rows / sizeof rows[0], 66u);
  EXPECT_EQ(DispatchRowsIn(0x019006, 0x0197FD), 66u);
  // The shared target of $933C and $9359 and the inner groups have no row.
  EXPECT_EQ(DispatchRow(0x01934D), nullptr);
  EXPECT_EQ(DispatchRow(0x0196CA), nullptr);
}

// A deadline already reached when an entry is called: the wrapper yields
// before its body runs (no guest memory touched, the call stack back at its
// depth) with the resume address PB:AAAA, also through the mirror bank $81;
// with the deadline ahead the body runs.
TEST_F(Range019006, DeadlineAtEntryYieldsBeforeTheBodyRuns) {
  for (uint32_t entry : {0x01900Cu, 0x81900Cu, 0x019006u}) {
    GuestState st = PlainState();
    FarYield y = CallFarWithDeadline(entry, st, 1);
    EXPECT_EQ(y.result, 1u) << std::hex << entry;
    EXPECT_EQ(y.bounces, 1u) << std::hex << entry;
    EXPECT_EQ(y.resume, entry) << std::hex << entry;
    EXPECT_EQ(y.depth, 0) << std::hex << entry;
    EXPECT_STREQ(g_native_call.g_last_recomp_func, "(none)") << "no native frame below";
    EXPECT_EQ(y.s, kStackTop - 3) << std::hex << entry;  // the JSL's return address only
    EXPECT_EQ(g_cpu.PB, entry >> 16) << std::hex << entry;
    EXPECT_TRUE(OnlyTheCallTouchedRam(st)) << std::hex << entry;
    Shutdown();
  }
}

TEST_F(Range019006, DeadlineAfterTheMergedValueResumesBeforeTheStoreTo60) {
  for (uint8_t form : {0x00, 0x01}) {
    GuestState st = Script({0x06, 0x50}, {{Dp(0x60), 0xA5}, {Dp(0x0E), form}});
    EXPECT_EQ(RunWithDeadlineAtStore(0x019056, st, Dp(0x08)), 1u) << (int)form;
    EXPECT_EQ(interp_bridge_lle_resume_pc(), form ? 0x01906Bu : 0x019063u);
    EXPECT_EQ(g_ram[Dp(0x08)], 0xA6);
    EXPECT_EQ(g_ram[Dp(0x60)], 0xA5);  // the interpreter finishes the command
    EXPECT_EQ(g_cpu.Y, kScript);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  }
}

// ---------------------------------------------------------------------------
// The record write $900C.

TEST_F(Range019006, RecordWriteFillsTheSlotAndStepsOverItsOperands) {
  struct Case {
    const char *what;
    Bytes ops;
    uint8_t b88, b8A, dec;
    uint16_t d;
    uint16_t slot;
    uint8_t s16, s17;
    uint8_t c;
    uint64_t cycles;
  } cases[] = {
      {"slot 0", {0x00, 0x11, 0x22, 0x33, 0x44}, 0x01, 0x02, 0, 0x0000, 0x0A00, 0x34, 0x46, 0, 85},
      {"slot $FF past the page", {0xFF, 0x11, 0x22, 0x03, 0x04}, 0x10, 0x20, 0, 0x0000, 0x0AFF, 0x13, 0x24, 0, 85},
      {"first carry dropped", {0x07, 0x11, 0x22, 0x20, 0x01}, 0xF0, 0x01, 0, 0x0000, 0x0A07, 0x10, 0x02, 0, 85},
      {"second carry kept", {0x07, 0x11, 0x22, 0x01, 0x20}, 0x01, 0xF0, 0, 0x0000, 0x0A07, 0x02, 0x10, 1, 85},
      {"decimal", {0x07, 0x11, 0x22, 0x06, 0x01}, 0x45, 0x10, 1, 0x0000, 0x0A07, 0x51, 0x11, 0, 85},
      {"D's low byte nonzero", {0x07, 0x11, 0x22, 0x01, 0x01}, 0x01, 0x01, 0, 0x0001, 0x0A07, 0x02, 0x02, 0, 87},
  };
  for (const Case &c : cases) {
    GuestState st = Script(c.ops, {}, c.d);
    st.ram[c.d + 0x88] = c.b88;
    st.ram[c.d + 0x8A] = c.b8A;
    st.dec = c.dec;
    st.a = 0x5500;
    RunResult r = RunNative(0x01900C, bank_01_900C_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[c.slot], 0x11) << c.what;
    EXPECT_EQ(r.ram[c.slot + 0x12], 0x22) << c.what;
    EXPECT_EQ(r.ram[c.slot + 0x13], 0x01) << c.what;
    EXPECT_EQ(r.ram[c.slot + 0x16], c.s16) << c.what;
    EXPECT_EQ(r.ram[c.slot + 0x17], c.s17) << c.what;
    EXPECT_EQ(r.x, c.slot) << c.what;
    EXPECT_EQ(r.y, kScript + 5) << c.what;
    EXPECT_EQ(r.a >> 8, 0x0A) << c.what;  // B is lost
    EXPECT_EQ(r.c, c.c) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The bit test jump $903C and the nibble merge $9056.

TEST_F(Range019006, BitTestJumpTakesTheTargetWhenAMaskedBitIsSet) {
  auto ops = [](uint8_t mask) { return Bytes{mask, 0x21, 0x30, 0x10, 0x20, 0x50}; };
  std::vector<HandlerCase> cases = {
      {"mask 0", 0x01903C, bank_01_903C_M1X0, ops(0x00), {{0x3021, 0xFF}, {0x2010, 0x50}}, {}, 0x2005, 31},
      {"mask 1, byte $80", 0x01903C, bank_01_903C_M1X0, ops(0x01), {{0x3021, 0x80}, {0x2010, 0x50}}, {}, 0x2005, 31},
      {"mask $81, byte $80", 0x01903C, bank_01_903C_M1X0, ops(0x81), {{0x3021, 0x80}, {0x2010, 0x50}}, {}, 0x2010, 36},
  };
  RunHandlerCases(cases);
}

TEST_F(Range019006, NibbleMergeKeepsOrSwapsTheBitPairs) {
  struct Case {
    const char *what;
    uint8_t b60, value, b0E, b09;
    uint8_t out08, out09, out60;
    uint64_t cycles;
    uint16_t d;
  } cases[] = {
      {"plain", 0xA5, 0x03, 0x00, 0x77, 0xA3, 0x77, 0xA3, 29, 0x0900},
      {"plain zero", 0xA5, 0x00, 0x00, 0x77, 0xA0, 0x77, 0xA0, 29, 0x0900},
      {"swapped 0110", 0xA5, 0x06, 0x01, 0x77, 0xA6, 0x09, 0xA9, 57, 0x0900},
      {"bit 7 of the value", 0x50, 0x81, 0x00, 0x77, 0xD1, 0x77, 0xD1, 29, 0x0900},
      {"swapped $81", 0x50, 0x81, 0xFF, 0x00, 0xD1, 0x02, 0xD2, 57, 0x0900},
      {"swapped 0101", 0x3C, 0x05, 0x07, 0x00, 0x35, 0x0A, 0x3A, 57, 0x0900},
      {"plain, D's low byte", 0xA5, 0x03, 0x00, 0x77, 0xA3, 0x77, 0xA3, 34, 0x0901},
      {"swapped, D's low byte", 0xA5, 0x06, 0x01, 0x00, 0xA6, 0x09, 0xA9, 67, 0x0901},
  };
  for (const Case &c : cases) {
    HandlerCase hc{c.what, 0x019056, bank_01_9056_M1X0, {c.value, 0x50},
                   {{(uint32_t)c.d + 0x60, c.b60}, {(uint32_t)c.d + 0x0E, c.b0E}, {(uint32_t)c.d + 0x09, c.b09}},
                   {{(uint32_t)c.d + 0x08, c.out08}, {(uint32_t)c.d + 0x09, c.out09}, {(uint32_t)c.d + 0x60, c.out60}},
                   0x2001, c.cycles, c.b0E ? 0 : 1, c.d, 0, 1};
    RunHandlerCases({hc});
  }
}

TEST_F(Range019006, SavedPositionCommandKeepsTheOldIndexAndTheNextPosition) {
  struct Case {
    const char *what;
    uint8_t n;
  } cases[] = {{"n = 2", 0x02}, {"n = $82 selects the same word", 0x82}};
  for (const Case &c : cases) {
    GuestState st = Script({c.n}, {{Dp(0x00), 0x33}});
    PutWord(&st, Dp(0x06), 0x3000);
    PutWord(&st, 0x3004, 0x2020);
    st.ram[0x2020] = 0x50;
    RunResult r = RunNative(0x0190FA, bank_01_90FA_M1X0, st);
    ExpectWaitAt(r, kContext, 0x2020, c.what);
    EXPECT_EQ(r.ram[Dp(0x45)], 0x33) << c.what;
    EXPECT_EQ(Word(r, Dp(0x46)), kScript + 1) << c.what;
    EXPECT_EQ(r.ram[Dp(0x00)], c.n) << c.what;
  }
}

// ---------------------------------------------------------------------------
// $9165, $9183, $91A5, $924D and $9269.

TEST_F(Range019006, LevelCommandRaisesDfToAtLeastThree) {
  struct Case {
    const char *what;
    uint8_t df, out9f, c;
    uint64_t cycles;
  } cases[] = {{"0", 0x00, 0x03, 0, 24}, {"2", 0x02, 0x03, 0, 24}, {"3", 0x03, 0x03, 1, 23},
               {"$80", 0x80, 0x80, 1, 23}, {"$FF", 0xFF, 0xFF, 1, 23}};
  for (const Case &c : cases) {
    RunHandlerCases({{c.what, 0x019165, bank_01_9165_M1X0, {0x50},
                      {{Dp(0x7F), 0x11}, {Dp(0xDF), c.df}, {Dp(0xDC), 0x22}, {Dp(0xDD), 0x33}},
                      {{Dp(0x7F), 0}, {Dp(0x9F), c.out9f}, {Dp(0xDC), 0}, {Dp(0xDD), 0}, {Dp(0xDF), c.df}},
                      0x2000, c.cycles, c.c}});
  }
}

TEST_F(Range019006, BitFiveClearsOnlyWhile45IsZero) {
  RunHandlerCases({
      {"$45 zero", 0x019183, bank_01_9183_M1X0, {0x50}, {{0x0B21, 0xFF}, {0x0B41, 0x20}},
       {{0x0B21, 0xDF}, {0x0B41, 0x00}}, 0x2000, 22},
      {"already clear", 0x019183, bank_01_9183_M1X0, {0x50}, {{0x0B21, 0x10}, {0x0B41, 0x00}},
       {{0x0B21, 0x10}, {0x0B41, 0x00}}, 0x2000, 22},
      {"$45 nonzero", 0x019183, bank_01_9183_M1X0, {0x50}, {{Dp(0x45), 0x01}, {0x0B21, 0xFF}, {0x0B41, 0x20}},
       {{0x0B21, 0xFF}, {0x0B41, 0x20}}, 0x2000, 9},
  });
}

TEST_F(Range019006, BranchOn63TakesAWordOrPassesTheOperands) {
  struct Case {
    const char *what;
    uint8_t v;
    uint32_t wait_at;
    uint64_t cycles;
  } cases[] = {{"$00: second word", 0x00, 0x2018, 29}, {"$01: first word", 0x01, 0x2010, 26},
               {"$3E", 0x3E, 0x2018, 29},           {"$3F", 0x3F, 0x2010, 26},
               {"$40: no jump", 0x40, 0x2004, 22},  {"$41", 0x41, 0x2004, 22},
               {"$80", 0x80, 0x2004, 16},           {"$C1", 0xC1, 0x2004, 16}};
  for (const Case &c : cases) {
    RunHandlerCases({{c.what, 0x0191A5, fn_01_91A5_M1X0, {0x10, 0x20, 0x18, 0x20, 0x50},
                      {{Dp(0x63), c.v}, {0x2010, 0x50}, {0x2018, 0x50}}, {}, c.wait_at, c.cycles}});
  }
}

TEST_F(Range019006, IndexCommandFetchesATableWordOrReturnsAtOnce) {
  struct Case {
    const char *what;
    uint8_t index;
    uint16_t table;
    uint32_t word_at;
    uint16_t d;
    uint64_t cycles;
  } cases[] = {
      {"$85", 0x85, 0x4000, 0, 0x0900, 16},        {"$80", 0x80, 0x4000, 0, 0x0900, 16},
      {"$7F", 0x7F, 0x4000, 0x40FE, 0x0900, 46},   {"$00", 0x00, 0x4000, 0x4000, 0x0900, 46},
      {"into bank $7F", 0x10, 0xFFF0, 0x10010, 0x0900, 46},
      {"$85, D's low byte", 0x85, 0x4000, 0, 0x0901, 17}, {"$03, D's low byte", 0x03, 0x4000, 0x4006, 0x0901, 50},
  };
  for (const Case &c : cases) {
    GuestState st = Script({c.index}, {}, c.d);
    PutWord(&st, c.d + 0x06, c.table);
    PutWord(&st, c.d + 0x01, 0x5555);
    st.ram[c.d + 0x03] = 0x55;
    if (c.word_at) PutWord(&st, c.word_at, 0xBEEF);
    RunResult r = RunNative(0x01924D, fn_01_924D_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.ram[c.d], c.index) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    if (c.index & 0x80) {
      EXPECT_EQ(r.y, kScript) << c.what;
      EXPECT_EQ(r.ram[c.d + 0x01], 0x55) << c.what;
      EXPECT_EQ(Word(r, c.d + 0x02), 0x5555) << c.what;
      EXPECT_EQ(r.n, 1) << c.what;
    } else {
      EXPECT_EQ(r.y, c.index * 2) << c.what;
      EXPECT_EQ(r.ram[c.d + 0x01], 1) << c.what;
      EXPECT_EQ(Word(r, c.d + 0x02), 0xBEEF) << c.what;
      EXPECT_EQ(r.a, 0xBE01) << c.what;
      EXPECT_EQ(r.c, 0) << c.what;
    }
  }
}

TEST_F(Range019006, SixWayJumpSelectsByBitsOf0861) {
  struct Case {
    const char *what;
    uint8_t v;
    uint32_t wait_at;
    uint64_t cycles;
    uint16_t d;
  } cases[] = {{"$00", 0x00, 0x2020, 41, 0x0900}, {"$03", 0x03, 0x2026, 41, 0x0900},
               {"$04", 0x04, 0x2020, 41, 0x0900}, {"$F7", 0xF7, 0x2026, 41, 0x0900},
               {"$08", 0x08, 0x2028, 51, 0x0900}, {"$0A", 0x0A, 0x202A, 51, 0x0900},
               {"$0B", 0x0B, 0x202A, 51, 0x0900}, {"$FF", 0xFF, 0x202A, 51, 0x0900},
               {"$00, D's low byte", 0x00, 0x2020, 43, 0x0901}, {"$08, D's low byte", 0x08, 0x2028, 53, 0x0901}};
  Bytes words = {0x20, 0x20, 0x22, 0x20, 0x24, 0x20, 0x26, 0x20, 0x28, 0x20, 0x2A, 0x20};
  for (const Case &c : cases) {
    Cells cells = {{0x0861, c.v}};
    for (uint32_t at = 0x2020; at < 0x202C; ++at) cells.push_back({at, 0x50});
    RunHandlerCases({{c.what, 0x019269, bank_01_9269_M1X0, words, cells, {}, c.wait_at, c.cycles, -1, c.d}});
    GuestState st = Script(words, cells, c.d);
    RunResult r = RunNative(0x019269, bank_01_9269_M1X0, st);
    EXPECT_EQ(Word(r, c.d + 0x08), kScript) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The compare-and-branch routines $933C and $9359.

TEST_F(Range019006, CompareRoutinesJumpOnAtLeastAndOnEqual) {
  struct Case {
    const char *what;
    uint8_t value, byte;
    bool ge_jumps, eq_jumps;
    uint8_t ge_c, eq_c;
  } cases[] = {{"equal", 0x05, 0x05, true, true, 1, 1},
               {"above", 0x05, 0x06, true, false, 1, 1},
               {"below", 0x05, 0x04, false, false, 0, 0},
               {"value 0", 0x00, 0x00, true, true, 1, 1},
               {"value $FF, byte $FE", 0xFF, 0xFE, false, false, 0, 0}};
  for (const Case &c : cases) {
    for (int eq = 0; eq < 2; ++eq) {
      GuestState st = Script({0x34, 0x12, c.value, 0x00, 0x40}, {{0x1234, c.byte}});
      RunResult r = eq ? RunNative(0x019359, bank_01_9359_M1X0, st) : RunNative(0x01933C, fn_01_933C_M1X0, st);
      bool jumps = eq ? c.eq_jumps : c.ge_jumps;
      EXPECT_EQ(r.result, 0u) << c.what << eq;
      EXPECT_EQ(r.y, jumps ? 0x4000 : kScript + 5) << c.what << eq;
      EXPECT_EQ(r.x, jumps ? 0x4000 : 0x1234) << c.what << eq;
      EXPECT_EQ(r.c, eq ? c.eq_c : c.ge_c) << c.what << eq;
      EXPECT_EQ(r.a & 0xFF, c.byte) << c.what << eq;
      EXPECT_EQ(r.cycles, jumps ? 39u : 34u) << c.what << eq;
    }
  }
}

// ---------------------------------------------------------------------------
// The count commands $93D1 and $93DA, $949D, $9504, $950B, $952F, $954E and
// $9560.

TEST_F(Range019006, CountCommandsClearCountAndHandOnAtTheLimit) {
  RunHandlerCases({
      {"$C2, count zero", 0x0193D1, bank_01_93D1_M1X0, {0x50}, {}, {{Dp(0x42), 0}}, 0x2000, 9},
      {"$C2, count 7", 0x0193D1, bank_01_93D1_M1X0, {0x50}, {{Dp(0x40), 9}, {Dp(0x42), 7}},
       {{Dp(0x40), 9}, {Dp(0x42), 0}}, 0x2000, 11},
      {"$C4, switch off", 0x0193DA, bank_01_93DA_M1X0, {0x50}, {{Dp(0x42), 7}}, {{Dp(0x42), 7}}, 0x2000, 9},
      {"$C4, below the limit", 0x0193DA, bank_01_93DA_M1X0, {0x50},
       {{Dp(0x40), 1}, {Dp(0x41), 3}, {Dp(0x42), 1}, {Dp(0x43), 0x34}, {Dp(0x44), 0x12}},
       {{Dp(0x40), 1}, {Dp(0x42), 2}, {Dp(0x14), 0}}, 0x2000, 22, 0},
      {"$C4, at the limit", 0x0193DA, bank_01_93DA_M1X0, {0x50},
       {{Dp(0x40), 1}, {Dp(0x41), 3}, {Dp(0x42), 2}, {Dp(0x43), 0x34}, {Dp(0x44), 0x12}},
       {{Dp(0x40), 0}, {Dp(0x42), 3}, {Dp(0x14), 0x34}, {Dp(0x15), 0x12}, {Dp(0x12), 1}, {Dp(0x13), 0}}, 0x2000,
       39, 1},
      {"$C4, $FF wraps to the limit 0", 0x0193DA, bank_01_93DA_M1X0, {0x50},
       {{Dp(0x40), 1}, {Dp(0x41), 0}, {Dp(0x42), 0xFF}}, {{Dp(0x40), 0}, {Dp(0x42), 0}}, 0x2000, 39, 1},
      {"$C4, $FF wraps below the limit 5", 0x0193DA, bank_01_93DA_M1X0, {0x50},
       {{Dp(0x40), 1}, {Dp(0x41), 5}, {Dp(0x42), 0xFF}}, {{Dp(0x40), 1}, {Dp(0x42), 0}}, 0x2000, 22, 0},
  });
}

TEST_F(Range019006, LevelRaiseCapsAtFifty) {
  struct Case {
    const char *what;
    uint8_t level, amount, dec;
    uint8_t out, c;
    uint64_t cycles;
  } cases[] = {{"$30 + $20", 0x30, 0x20, 0, 0x50, 0, 23}, {"$40 + $11", 0x40, 0x11, 0, 0x50, 1, 24},
               {"wraps", 0xF0, 0x20, 0, 0x10, 0, 23},     {"$60 + 0", 0x60, 0x00, 0, 0x50, 1, 24},
               {"BCD $45 + $06", 0x45, 0x06, 1, 0x50, 1, 24}, {"BCD $45 + $05", 0x45, 0x05, 1, 0x50, 0, 23}};
  for (const Case &c : cases) {
    RunHandlerCases({{c.what, 0x01949D, bank_01_949D_M1X0, {c.amount, 0x50}, {{Dp(0x9F), c.level}},
                      {{Dp(0x9F), c.out}}, 0x2001, c.cycles, c.c, kContext, c.dec}});
  }
}

TEST_F(Range019006, StoreCommandsOf58And1CAnd14) {
  RunHandlerCases({
      {"$DA", 0x019504, bank_01_9504_M1X0, {0x50}, {}, {{Dp(0x58), 0x80}}, 0x2000, 8},
      {"$DA, D's low byte", 0x019504, bank_01_9504_M1X0, {0x50}, {}, {{0x0959, 0x80}}, 0x2000, 9, -1, 0x0901},
      {"$DC plain", 0x01950B, bank_01_950B_M1X0, {0x10, 0x00, 0x50}, {{0x0714, 0x57}},
       {{Dp(0x1A), 0x84}, {Dp(0x1C), 0x10}, {Dp(0x1D), 0x00}}, 0x2002, 33, 0},
      {"$DC negated", 0x01950B, bank_01_950B_M1X0, {0x10, 0x00, 0x50}, {{0x0714, 0x58}},
       {{Dp(0x1C), 0xF0}, {Dp(0x1D), 0xFF}}, 0x2002, 42, 1},
      {"$DC negated 0", 0x01950B, bank_01_950B_M1X0, {0x00, 0x00, 0x50}, {{0x0714, 0xFF}},
       {{Dp(0x1C), 0x00}, {Dp(0x1D), 0x00}}, 0x2002, 42, 1},
      {"$DC negated $8000", 0x01950B, bank_01_950B_M1X0, {0x00, 0x80, 0x50}, {{0x0714, 0x80}},
       {{Dp(0x1C), 0x00}, {Dp(0x1D), 0x80}}, 0x2002, 42, 1},
      {"$DE stores", 0x01952F, bank_01_952F_M1X0, {0x34, 0x12, 0x50}, {{Dp(0x14), 0x11}, {Dp(0x15), 0x11}},
       {{Dp(0x16), 0x11}, {Dp(0x17), 0x11}, {Dp(0x14), 0x34}, {Dp(0x15), 0x12}, {Dp(0x11), 0x80},
        {Dp(0x12), 1}, {Dp(0x13), 0}, {Dp(0x20), 0}, {Dp(0x21), 0}},
       0x2002, 48},
      {"$DE with $11 = $7F", 0x01952F, bank_01_952F_M1X0, {0x34, 0x12, 0x50}, {{Dp(0x11), 0x7F}},
       {{Dp(0x11), 0x80}, {Dp(0x14), 0x34}}, 0x2002, 48},
      {"$DE skips", 0x01952F, bank_01_952F_M1X0, {0x34, 0x12, 0x50}, {{Dp(0x11), 0x80}, {Dp(0x14), 0x11}},
       {{Dp(0x11), 0x80}, {Dp(0x14), 0x11}, {Dp(0x16), 0}}, 0x2002, 13},
      {"$E2 ORs", 0x019560, bank_01_9560_M1X0, {0x34, 0x12, 0x81, 0x50}, {{0x1234, 0x40}}, {{0x1234, 0xC1}},
       0x2003, 30},
      {"$E0 ANDs", 0x01954E, bank_01_954E_M1X0, {0x34, 0x12, 0x7E, 0x50}, {{0x1234, 0xC1}}, {{0x1234, 0x40}},
       0x2003, 30},
  });
}

// ---------------------------------------------------------------------------
// The conditional jumps $923B, $9299, $9399 and $94AF.

TEST_F(Range019006, ConditionalJumpsTestTheirBytes) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint32_t cell;
    uint8_t byte;
    bool jumps;
    uint64_t cycles;
    int c;
  } cases[] = {
      {"$923B, $40", 0x01923B, bank_01_923B_M1X0, Dp(0x38), 0x40, true, 19, 1},
      {"$923B, $C0", 0x01923B, bank_01_923B_M1X0, Dp(0x38), 0xC0, true, 19, 1},
      {"$923B, $00", 0x01923B, bank_01_923B_M1X0, Dp(0x38), 0x00, false, 14, 1},
      {"$923B, $80", 0x01923B, bank_01_923B_M1X0, Dp(0x38), 0x80, false, 14, 1},
      // Only bit 6 counts: every other bit set still skips.
      {"$923B, $BF", 0x01923B, bank_01_923B_M1X0, Dp(0x38), 0xBF, false, 14, 1},
      {"$9299, $7F", 0x019299, bank_01_9299_M1X0, 0x087F, 0x7F, true, 18, 1},
      {"$9299, $80", 0x019299, bank_01_9299_M1X0, 0x087F, 0x80, false, 13, 1},
      {"$9399, $80", 0x019399, bank_01_9399_M1X0, Dp(0x76), 0x80, true, 18, 1},
      {"$9399, $7F", 0x019399, bank_01_9399_M1X0, Dp(0x76), 0x7F, false, 15, 1},
      {"$94AF, 2", 0x0194AF, bank_01_94AF_M1X0, Dp(0x50), 0x02, false, 14, 1},
      {"$94AF, 1", 0x0194AF, bank_01_94AF_M1X0, Dp(0x50), 0x01, true, 19, 0},
      {"$94AF, 0", 0x0194AF, bank_01_94AF_M1X0, Dp(0x50), 0x00, true, 19, 0},
      {"$94AF, $FF", 0x0194AF, bank_01_94AF_M1X0, Dp(0x50), 0xFF, true, 19, 1},
  };
  for (const Case &c : cases) {
    // The carry comes in set: only $94AF writes it.
    RunHandlerCases({{c.what, c.addr, c.fn, {0x10, 0x20, 0x50}, {{c.cell, c.byte}, {0x2010, 0x50}}, {},
                      c.jumps ? 0x2010u : 0x2002u, c.cycles, c.c, kContext, 0, 1}});
  }
}

TEST_F(Range019006, ConditionalJumpLeavesXAndAAsTheBlocksSetThem) {
  GuestState st = Script({0x10, 0x20}, {{Dp(0x76), 0x80}, {0x2010, 0xA2}, {0x2011, 0x85}});
  st.a = 0x1234;
  st.x = 0x5555;
  RunResult jump = RunNative(0x019399, bank_01_9399_M1X0, st);
  // The next command $A2 reads its index at $2011 and returns with A's low
  // byte the index, X as the jump left it.
  EXPECT_EQ(jump.result, 0u);
  EXPECT_EQ(jump.x, 0x00A2);  // the dispatch step's opcode in X
  EXPECT_EQ(jump.y, 0x2011);
  st.ram[Dp(0x76)] = 0x00;
  st.ram[0x2002] = 0xA2;
  st.ram[0x2003] = 0x85;
  RunResult skip = RunNative(0x019399, bank_01_9399_M1X0, st);
  EXPECT_EQ(skip.y, 0x2003);
}

// ---------------------------------------------------------------------------
// The bit commands, the stores, the adds and the divide.

TEST_F(Range019006, BitCommandsSetAndClearTheirBits) {
  RunHandlerCases({
      {"$928B", 0x01928B, bank_01_928B_M1X0, {0x50}, {{Dp(0x67), 0x01}}, {{Dp(0x67), 0x81}}, 0x2000, 10},
      {"$9292", 0x019292, bank_01_9292_M1X0, {0x50}, {{Dp(0x67), 0xFF}}, {{Dp(0x67), 0x7F}}, 0x2000, 10},
      {"$936A", 0x01936A, bank_01_936A_M1X0, {0x50}, {{Dp(0x7F), 0x80}}, {{Dp(0x7F), 0x81}}, 0x2000, 10},
      {"$937F", 0x01937F, fn_01_937F_M1X0, {0x50}, {{Dp(0x63), 0x00}, {0x0863, 0x01}},
       {{Dp(0x63), 0x20}, {0x0863, 0x21}}, 0x2000, 16},
      {"$937F, D's low byte", 0x01937F, fn_01_937F_M1X0, {0x50}, {{0x0964, 0x00}}, {{0x0964, 0x20}}, 0x2000, 17, -1,
       0x0901},
      {"$9178", 0x019178, bank_01_9178_M1X0, {0x50}, {{0x0B21, 0x00}, {0x0B41, 0xDF}},
       {{0x0B21, 0x20}, {0x0B41, 0xFF}}, 0x2000, 17},
      {"$9495", 0x019495, bank_01_9495_M1X0, {0x50}, {}, {{0x087A, 0x01}}, 0x2000, 9},
  });
}

TEST_F(Range019006, StoreCommandsTakeTheirOperands) {
  RunHandlerCases({
      {"$9085", 0x019085, fn_01_9085_M1X0, {0x5A, 0x50}, {{0x0326, 0x02}}, {{0x0324, 0x5A}, {0x0326, 0x22}},
       0x2001, 22},
      {"$9094", 0x019094, bank_01_9094_M1X0, {0x50}, {{Dp(0x4E), 0x33}}, {{0x0324, 0x33}, {0x0326, 0x20}}, 0x2000,
       18},
      {"$9094, D's low byte", 0x019094, bank_01_9094_M1X0, {0x50}, {{0x094F, 0x44}}, {{0x0324, 0x44}}, 0x2000, 19,
       -1, 0x0901},
      {"$9409", 0x019409, bank_01_9409_M1X0, {0xA5, 0x50}, {{0x0326, 0x01}}, {{0x0323, 0xA5}, {0x0326, 0x41}},
       0x2001, 22},
      {"$9409, bit 0 clear", 0x019409, bank_01_9409_M1X0, {0x5A, 0x50}, {{0x0326, 0x82}},
       {{0x0323, 0x5A}, {0x0326, 0xC2}}, 0x2001, 22},
      {"$90A1", 0x0190A1, bank_01_90A1_M1X0, {0x00, 0x30, 0x34, 0x12, 0x50}, {}, {{0x3000, 0x34}, {0x3001, 0x12}},
       0x2004, 35},
      {"$9371", 0x019371, bank_01_9371_M1X0, {0x34, 0x12, 0x50}, {},
       {{Dp(0x35), 0x81}, {Dp(0x36), 0x34}, {Dp(0x37), 0x12}}, 0x2002, 22},
      {"$94CF", 0x0194CF, bank_01_94CF_M1X0, {0x50}, {}, {{Dp(0x10), 0xC0}}, 0x2000, 8},
      {"$94F7", 0x0194F7, bank_01_94F7_M1X0, {0x77, 0x50}, {}, {{Dp(0x58), 0x81}, {Dp(0x59), 0x77}}, 0x2001, 18},
      {"$94F7, D's low byte", 0x0194F7, bank_01_94F7_M1X0, {0x77, 0x50}, {}, {{0x0959, 0x81}, {0x095A, 0x77}},
       0x2001, 20, -1, 0x0901},
  });
}

TEST_F(Range019006, AddCommandsClearTheCarryFirst) {
  RunHandlerCases({
      {"$9192 wraps", 0x019192, bank_01_9192_M1X0, {0x00, 0x30, 0x10, 0x50}, {{0x3000, 0xF8}}, {{0x3000, 0x08}},
       0x2003, 32, 1, kContext, 0, 1},
      {"$9192 BCD $45 + $38", 0x019192, bank_01_9192_M1X0, {0x00, 0x30, 0x38, 0x50}, {{0x3000, 0x45}},
       {{0x3000, 0x83}}, 0x2003, 32, 0, kContext, 1, 1},
      {"$9192 BCD $99 + $01", 0x019192, bank_01_9192_M1X0, {0x00, 0x30, 0x01, 0x50}, {{0x3000, 0x99}},
       {{0x3000, 0x00}}, 0x2003, 32, 1, kContext, 1, 0},
      {"$94C1 $FF + 1", 0x0194C1, bank_01_94C1_M1X0, {0x01, 0x50}, {{0x0801, 0xFF}}, {{0x0801, 0x00}}, 0x2001, 20,
       1},
      {"$94C1 BCD", 0x0194C1, bank_01_94C1_M1X0, {0x38, 0x50}, {{0x0801, 0x45}}, {{0x0801, 0x83}}, 0x2001, 20, 0,
       kContext, 1, 1},
  });
}

TEST_F(Range019006, DivideCommandSubtractsTheQuotientFromTheDivider) {
  struct Case {
    const char *what;
    uint8_t minuend, divisor, dividend, dec;
    uint16_t d;
    uint8_t out;
    uint8_t c, v;
    uint64_t cycles;
  } cases[] = {
      {"100 / 3", 0x40, 0x03, 0x64, 0, 0x0100, 0x1F, 1, 0, 51},
      {"divisor 0", 0x30, 0x00, 0x10, 0, 0x0100, 0x31, 0, 0, 51},
      {"divisor 0, minuend $FF", 0xFF, 0x00, 0x10, 0, 0x0100, 0x00, 1, 0, 51},
      {"quotient 0", 0x30, 0x20, 0x10, 0, 0x0100, 0x30, 1, 0, 51},
      {"$80 - 1", 0x80, 0x10, 0x10, 0, 0x0100, 0x7F, 1, 1, 51},
      {"BCD $50 - 1", 0x50, 0x10, 0x10, 1, 0x0100, 0x49, 1, 0, 51},
      {"BCD $00 - 1", 0x00, 0x10, 0x10, 1, 0x0100, 0x99, 0, 0, 51},
      {"D's low byte", 0x40, 0x03, 0x64, 0, 0x0101, 0x1F, 1, 0, 53},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x00;  // the divider answers in bank 0
    st.d = c.d;
    st.y = 0x1001;
    st.dec = c.dec;
    Put(&st, 0x1001, {c.minuend, c.divisor, 0xA2, 0x85});
    st.ram[c.d + 0xDF] = c.dividend;
    RunResult r = RunNative(0x0194D6, bank_01_94D6_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[c.d + 0x04], c.out) << c.what;
    EXPECT_EQ(r.c, c.c) << c.what;
    EXPECT_EQ(r.v, c.v) << c.what;
    // The command $A2 after it: dispatch step 22 and the early return 16
    // (17 with D's low byte nonzero).
    EXPECT_EQ(r.cycles - 22 - ((c.d & 0xFF) ? 17 : 16), c.cycles) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The one-store, call and signed-add handlers.

TEST_F(Range019006, OneStoreAndCallHandlers) {
  RunHandlerCases({
      {"$9E twice", 0x019234, fn_01_9234_M1X0, {0x9E, 0x50}, {}, {{Dp(0x1A), 0x83}}, 0x2001, 8 + 22 + 8},
      {"$9E, D's low byte", 0x019234, fn_01_9234_M1X0, {0x50}, {}, {{0x091B, 0x83}}, 0x2000, 9, -1, 0x0901},
      {"$B6, bit already set", 0x019389, fn_01_9389_M1X0, {0x50}, {{0x0BA8, 0x81}, {0x0BA9, 0x00}},
       {{0x0BA8, 0x81}, {0x0BA9, 0x00}}, 0x2000, 11},
      {"$B8", 0x019391, fn_01_9391_M1X0, {0x50}, {{0x0BA8, 0x00}, {0x0BA9, 0x80}},
       {{0x0BA8, 0x00}, {0x0BA9, 0x81}}, 0x2000, 11},
      {"$78 twice", 0x019006, bank_01_9006_M1X0, {0x04, 0x11, 0x22, 0x33, 0x44, 0x78, 0x05, 0x05, 0x06, 0x07, 0x08, 0x50},
       {}, {{0x0A04, 0x11}, {0x0A05, 0x05}, {0x0A17, 0x06}}, 0x200B, 9 + 85 + 22 + 9 + 85},
      {"$AE then the prefixed $BE", 0x019336, fn_01_9336_M1X0,
       {0x34, 0x12, 0x05, 0x10, 0x20}, {{0x1234, 0x05}, {0x2010, 0x00}, {0x2011, 0x32}, {0x2012, 0x34},
                                        {0x2013, 0x12}, {0x2014, 0x06}, {0x2015, 0x18}, {0x2016, 0x20}, {0x2017, 0x50}},
       {}, 0x2017, 9 + 39 + 30 + 9 + 34},
  });
}

TEST_F(Range019006, DeadlineAfterTheRecordWriteResumesAtTheJump) {
  GuestState st = Script({0x04, 0x11, 0x22, 0x33, 0x44, 0x50});
  EXPECT_EQ(RunWithDeadlineAtStore(0x019006, st, 0x0A04 + 0x17), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x019009u);
  EXPECT_EQ(g_ram[0x0A04], 0x11);  // the routine's effects stand
  EXPECT_EQ(g_cpu.Y, kScript + 5);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Range019006, SignedAddsChangeTheWordAt0716) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t operand;
    uint16_t before, after;
  } cases[] = {
      {"$84 +5", 0x0190B5, bank_01_90B5_M1X0, 0x05, 0x00FF, 0x0104},
      {"$84 -5", 0x0190B5, bank_01_90B5_M1X0, 0xFB, 0x0003, 0xFFFE},
      {"$84 0", 0x0190B5, bank_01_90B5_M1X0, 0x00, 0x1234, 0x1234},
      {"$0E -5 is +5", 0x0190C9, bank_01_90C9_M1X0, 0xFB, 0x0010, 0x0015},
      {"$0E +5", 0x0190C9, bank_01_90C9_M1X0, 0x05, 0x0010, 0x000B},
      // Negative steps with bit 0 clear: the sign extension sets only the
      // high byte.
      {"$84 -2", 0x0190B5, bank_01_90B5_M1X0, 0xFE, 0x0003, 0x0001},
      {"$0E -2 is +2", 0x0190C9, bank_01_90C9_M1X0, 0xFE, 0x0010, 0x0012},
  };
  // Bit 1 of $070F is set and the other bits stay: bit 0 already set, bit 0
  // clear with another bit set, and bit 1 already set.
  const std::pair<uint8_t, uint8_t> flags[] = {{0x01, 0x03}, {0x40, 0x42}, {0x02, 0x02}};
  for (const Case &c : cases) {
    for (const auto &f : flags) {
      GuestState st = Script({c.operand, 0x50}, {{0x070F, f.first}});
      PutWord(&st, 0x0716, c.before);
      RunResult r = RunNative(c.addr, c.fn, st);
      ExpectWaitAt(r, kContext, 0x2001, c.what);
      EXPECT_EQ(Word(r, 0x0716), c.after) << c.what;
      EXPECT_EQ(r.ram[0x070F], f.second) << c.what << " from $" << std::hex << (int)f.first;
      EXPECT_EQ(r.ram[Dp(0x0D)], c.addr == 0x0190C9 ? c.operand : 0) << c.what;
    }
  }
}

TEST_F(Range019006, ConstantCommandsCallTheRoutineOf8D89) {
  for (uint8_t which : {0, 1}) {
    GuestState st = Script({0x50}, {{Dp(0x8C), 0x77}});
    RunResult r = which ? RunNative(0x01910D, fn_01_910D_M1X0, st) : RunNative(0x019105, fn_01_9105_M1X0, st);
    ExpectWaitAt(r, kContext, 0x2000, which ? "$8E" : "$8C");
    EXPECT_EQ(r.ram[Dp(0x8C)], which) << (int)which;
  }
  // The prefixed forms: $00 $00 and $00 $02 from another handler.
  GuestState st = Script({0x00, 0x02, 0x50}, {{Dp(0x8C), 0x77}});
  RunResult r = RunNative(0x019105, fn_01_9105_M1X0, st);
  ExpectWaitAt(r, kContext, 0x2002, "$8C then $00 $02");
  EXPECT_EQ(r.ram[Dp(0x8C)], 1);
}

// ---------------------------------------------------------------------------
// The record list walk of $9117 and $9123.

TEST_F(Range019006, RecordListWalkStopsAtTheZeroByte) {
  // Bit 7 of $11 set: records of lengths 1 to 5 by their first bytes (the
  // last one at the bound $80), then the zero byte.
  Bytes list = {0x10, 0x30, 0xAA, 0x50, 0xAA, 0xAA, 0x70, 0xAA, 0xAA, 0xAA, 0x80, 0xAA, 0xAA, 0xAA, 0xAA, 0x00};
  Cells cells = {{Dp(0x11), 0x80}, {Dp(0x20), 0x01}, {Dp(0x21), 0x01}, {Dp(0x22), 0x55}, {Dp(0x7F), 0x00},
                 {0x0B21, 0xFF}, {0x0B41, 0xFF}};
  GuestState st = Script({0x50}, cells);
  PutWord(&st, Dp(0x14), 0x3000);
  Put(&st, 0x3000, list);
  RunResult r = RunNative(0x019117, bank_01_9117_M1X0, st);
  ExpectWaitAt(r, kContext, 0x2000, "$90");
  EXPECT_EQ(Word(r, Dp(0x14)), 0x300F);
  EXPECT_EQ(r.ram[Dp(0x11)], 0x81);
  EXPECT_EQ(Word(r, Dp(0x12)), 0x0001);
  EXPECT_EQ(r.ram[Dp(0x22)], 0x00);
  EXPECT_EQ(r.ram[Dp(0x3F)], 0x81);
  EXPECT_EQ(r.ram[Dp(0x20)], 0x00);
  EXPECT_EQ(r.ram[Dp(0x21)], 0x00);
  EXPECT_EQ(r.ram[Dp(0x7F)], 0x80);
  EXPECT_EQ(r.ram[0x0B21], 0xDF);
  EXPECT_EQ(r.ram[0x0B41], 0xDF);
  // Lengths and the zero byte: 17 + 23 + 29 + 35 + 36 + 12.
  EXPECT_EQ(HandlerCycles(r, kContext), 19u + 13 + 16 + 17 + 23 + 29 + 35 + 36 + 12 + 5 + 3 + 5 + 3 + 3);
  // Bit 7 of $11 clear: the list is left alone, $14 kept; $9123 keeps $7F.
  st.ram[Dp(0x11)] = 0x00;
  r = RunNative(0x019123, bank_01_9123_M1X0, st);
  ExpectWaitAt(r, kContext, 0x2000, "$BA");
  EXPECT_EQ(Word(r, Dp(0x14)), 0x3000);
  EXPECT_EQ(r.ram[Dp(0x7F)], 0x00);
  EXPECT_EQ(r.ram[0x0B21], 0xFF);
}

TEST_F(Range019006, RecordLengthsChangeAtEachBoundOfTheFirstByte) {
  // A record's length by its first byte, on both sides of each bound.
  const std::pair<uint8_t, uint16_t> cases[] = {{0x1F, 1}, {0x20, 2}, {0x3F, 2}, {0x40, 3}, {0x5F, 3},
                                                {0x60, 4}, {0x7F, 4}, {0x80, 5}, {0xFF, 5}};
  for (const auto &c : cases) {
    Bytes list(c.second, 0xAA);
    list[0] = c.first;
    list.push_back(0x00);
    GuestState st = Script({0x50}, {{Dp(0x11), 0x80}});
    PutWord(&st, Dp(0x14), 0x3000);
    Put(&st, 0x3000, list);
    RunResult r = RunNative(0x019123, bank_01_9123_M1X0, st);
    ExpectWaitAt(r, kContext, 0x2000, "$BA");
    EXPECT_EQ(Word(r, Dp(0x14)), 0x3000 + c.second) << "first byte $" << std::hex << (int)c.first;
  }
}

// ---------------------------------------------------------------------------
// The counted commands $91C0, $9418 and $9572 and the rewind of $92AA.

TEST_F(Range019006, CountedCommandsReturnUntilTheirCountRunsOut) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint32_t length;
  } cases[] = {{"$9C", 0x0191C0, bank_01_91C0_M1X0, 2},
               {"$CA", 0x019418, bank_01_9418_M1X0, 5},
               {"$E4", 0x019572, fn_01_9572_M1X0, 10}};
  for (const Case &c : cases) {
    Bytes ops(c.length, 0x00);
    ops[0] = 0x03;
    ops.push_back(0x50);
    {  // The count loads from the operand; the run ends with $02 = Y - 2.
      GuestState st = Script(ops, {{Dp(0x05), 0x00}, {Dp(0x34), 0x00}});
      RunResult r = RunNative(c.addr, c.fn, st);
      EXPECT_EQ(r.result, 0u) << c.what;
      EXPECT_EQ(r.s, kStackTop) << c.what;
      EXPECT_EQ(r.ram[Dp(0x05)], 0x03) << c.what;
      EXPECT_EQ(r.ram[Dp(0x01)], 0x01) << c.what;
      EXPECT_EQ(Word(r, Dp(0x02)), kScript - 2) << c.what;
    }
    {  // A count of 1 runs out: the command is stepped over, the wait runs.
      GuestState st = Script(ops, {{Dp(0x05), 0x01}, {Dp(0x34), 0x01}, {Dp(0x33), 0x77}});
      RunResult r = RunNative(c.addr, c.fn, st);
      ExpectWaitAt(r, kContext, kScript + c.length, c.what);
      EXPECT_EQ(r.ram[Dp(0x05)], 0x00) << c.what;
      if (c.addr != 0x019572) {
        EXPECT_EQ(r.ram[Dp(0x34)], 0x00) << c.what;
        EXPECT_EQ(r.ram[Dp(0x81)], 0xFF) << c.what;
        EXPECT_EQ(r.ram[Dp(0x32)], 0x77) << c.what;
      }
    }
  }
}

TEST_F(Range019006, CountedCommand91C0ChoosesItsWordsBy75) {
  struct Case {
    const char *what;
    uint8_t b31;
    uint16_t w68;
    uint8_t b81;
  } cases[] = {{"$31 = $80: $75 zero", 0x80, 0xA0A0, 0x44}, {"$31 = $85", 0x85, 0xA1A1, 0x45}};
  for (const Case &c : cases) {
    GuestState st = Script({0x03, 0x44}, {{Dp(0x05), 0x03}, {Dp(0x31), c.b31}});
    RunResult r = RunNative(0x0191C0, bank_01_91C0_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r, Dp(0x68)), c.w68) << c.what;
    EXPECT_EQ(Word(r, Dp(0x6A)), 0xA1A1) << c.what;
    EXPECT_EQ(r.ram[Dp(0x81)], c.b81) << c.what;
    EXPECT_EQ(r.ram[Dp(0x31)], c.b31 & 0x7F) << c.what;
  }
}

TEST_F(Range019006, CountedCommand9418ClearsBit7Of31) {
  // $31 = $85 (bit 7 set): $31 and $75 become $05 and $81 the script byte at
  // Y + ($05 >> 1) + 1.
  GuestState st = Script({0x03, 0x11, 0x22, 0x33, 0x44}, {{Dp(0x05), 0x03}, {Dp(0x31), 0x85}, {Dp(0x34), 0x00}});
  RunResult r = RunNative(0x019418, bank_01_9418_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[Dp(0x31)], 0x05);
  EXPECT_EQ(r.ram[Dp(0x75)], 0x05);
  EXPECT_EQ(r.ram[Dp(0x81)], 0x33);
}

TEST_F(Range019006, CountedCommand9572UpdatesItsWordsAndReturnsTheLastCompare) {
  // $31 = $85: bit 7 cleared into $31 and $75 ($05), so the words come from
  // operands +2 and +4 (high byte first) and $81 becomes $05 | $40. The carry
  // comes back from the compare of the second word with the old $6A.
  struct Case {
    uint16_t old6a;
    uint8_t c;
  } cases[] = {{0xFFFF, 0}, {0x1234, 1}, {0x0000, 1}};
  for (const Case &c : cases) {
    GuestState st = Script({0x03, 0x40, 0xAB, 0xCD, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00},
                           {{Dp(0x05), 0x03}, {Dp(0x31), 0x85}, {Dp(0x81), 0x00}});
    PutWord(&st, Dp(0x6A), c.old6a);
    RunResult r = RunNative(0x019572, fn_01_9572_M1X0, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.old6a;
    EXPECT_EQ(r.ram[Dp(0x31)], 0x05) << std::hex << c.old6a;
    EXPECT_EQ(r.ram[Dp(0x75)], 0x05) << std::hex << c.old6a;
    EXPECT_EQ(r.ram[Dp(0x81)], 0x45) << std::hex << c.old6a;
    EXPECT_EQ(Word(r, Dp(0x68)), 0xABCD) << std::hex << c.old6a;
    EXPECT_EQ(Word(r, Dp(0x6A)), 0x1234) << std::hex << c.old6a;
    EXPECT_EQ(r.a, 0x1234) << std::hex << c.old6a;
    EXPECT_EQ(r.m, 1) << std::hex << c.old6a;
    EXPECT_EQ(r.c, c.c) << std::hex << c.old6a;
  }
}

TEST_F(Range019006, CountedCommand91C0LeavesItsWordsWhenTheMaskedByteMatches) {
  // $31 bit 7 clear, $34 zero: $81 & $FC against operand Y+1 ($44). $81 = $45
  // matches (bit 0 masked off): the return path, nothing written, no call of
  // $8D89 (which would write $80). $81 = $4C does not: the words and $81
  // ($75 | $44) are written and $8D89 runs.
  for (uint8_t b81 : {0x45, 0x4C}) {
    const bool match = b81 == 0x45;
    GuestState st = Script({0x03, 0x44}, {{Dp(0x05), 0x03}, {Dp(0x31), 0x05}, {Dp(0x34), 0x00},
                                          {Dp(0x75), 0x10}, {Dp(0x81), b81}, {Dp(0x80), 0x00}});
    PutWord(&st, Dp(0x68), 0x1234);
    PutWord(&st, Dp(0x6A), 0x5678);
    RunResult r = RunNative(0x0191C0, bank_01_91C0_M1X0, st);
    EXPECT_EQ(r.result, 0u) << (int)b81;
    EXPECT_EQ(Word(r, Dp(0x68)), match ? 0x1234 : 0xA1A1) << (int)b81;
    EXPECT_EQ(Word(r, Dp(0x6A)), match ? 0x5678 : 0xA1A1) << (int)b81;
    EXPECT_EQ(r.ram[Dp(0x81)], match ? 0x45 : 0x54) << (int)b81;
    EXPECT_EQ(r.ram[Dp(0x80)], match ? 0x00 : 0x81) << (int)b81;
  }
}

TEST_F(Range019006, FourWayBranchRewindsWhile0BC0IsZero) {
  GuestState st = Script({0x50}, {{0x0BC0, 0x00}});
  RunResult r = RunNative(0x0192AA, bank_01_92AA_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, Dp(0x02)), kScript - 2);
  EXPECT_EQ(r.ram[Dp(0x01)], 0x01);
  EXPECT_EQ(r.cycles, 6u + 1 + 19);
}

// The routes that multiply ($0BC0 nonzero, $9D below 3) with DB = 0, so the
// factors reach the multiplier (the record at $00:1000): f from $DF, the second factor from the
// record; the result byte is the product's low byte, plus the addend on W1
// and W2, and is nonzero here, so it goes to $01 with the route's word in
// $02-$03.
TEST_F(Range019006, FourWayBranchMultipliesOnItsRoute) {
  struct Case {
    const char *what;
    uint8_t df;
    uint8_t f, m, r;
    uint16_t word;
  } cases[] = {
      {"W0 $DF = $30", 0x30, 0x21, 0x03, 0x63, 0x1211}, {"W0 $DF = $7F", 0x7F, 0xD2, 0x03, 0x76, 0x1211},
      {"W1 $DF = $05", 0x05, 0x0A, 0x04, 0x5B, 0x1615}, {"W1 $DF = $1E", 0x1E, 0x01, 0x04, 0x37, 0x1615},
      {"W2 $DF = $FA", 0xFA, 0x06, 0x05, 0x62, 0x1A19}, {"W2 $DF = $FF", 0xFF, 0x01, 0x05, 0x49, 0x1A19},
      // The bounds of the routes: $20 and $7F are W0, $1F W1, $F8 W2; $80 and
      // $F7 are W3, which multiplies nothing (m 0 below: no write).
      {"W0 $DF = $20", 0x20, 0x31, 0x03, 0x93, 0x1211}, {"W1 $DF = $1F", 0x1F, 0x00, 0x04, 0x33, 0x1615},
      {"W2 $DF = $F8", 0xF8, 0x08, 0x05, 0x6C, 0x1A19}, {"W3 $DF = $F7", 0xF7, 0x00, 0x00, 0x01, 0x1C1B},
      {"W3 $DF = $80", 0x80, 0x00, 0x00, 0x01, 0x1C1B},
  };
  // m0, w0, a1, m1, w1, a2, m2, w2, w3
  const Bytes record = {0x03, 0x11, 0x12, 0x33, 0x04, 0x15, 0x16, 0x44, 0x05, 0x19, 0x1A, 0x1B, 0x1C};
  for (const Case &c : cases) {
    GuestState st = Script({}, {{0x0BC0, 0x01}, {Dp(0x9D), 0x02}, {Dp(0xDF), c.df}});
    st.db = 0x00;  // the record in low work RAM
    st.y = 0x1000;
    Put(&st, 0x1000, record);
    RunResult r = RunNative(0x0192AA, bank_01_92AA_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    WriteLog w;
    if (c.m) {
      w.Byte(0x4202, c.f);
      w.Byte(0x4203, c.m);
    }
    EXPECT_EQ(r.writes, w.writes) << c.what;
    EXPECT_EQ(r.ram[Dp(0x01)], c.r) << c.what;
    EXPECT_EQ(Word(r, Dp(0x02)), c.word) << c.what;
  }
}

// A zero result byte (m0 = 0 on route W0) makes the route's word the script
// position: the wait there runs, and $01 is only the wait's count.
TEST_F(Range019006, FourWayBranchGoesOnAtTheWordOnAZeroResult) {
  GuestState st = Script({}, {{0x0BC0, 0x01}, {Dp(0x9D), 0x02}, {Dp(0xDF), 0x30}, {Dp(0x01), 0x77}});
  st.db = 0x00;
  st.y = 0x1000;
  Put(&st, 0x1000, {0x00, 0x20, 0x10});
  st.ram[0x1020] = 0x50;
  RunResult r = RunNative(0x0192AA, bank_01_92AA_M1X0, st);
  ExpectWaitAt(r, kContext, 0x1020, "W0, product 0");
}

TEST_F(Range019006, LastTableEntriesReachTheCountedCommandNatively) {
  // $E4 and $00 $58 after the store command $94: both select $9572, which
  // loads its count and returns.
  for (const Bytes &script : {Bytes{0xE4, 0x02}, Bytes{0x00, 0x58, 0x02}}) {
    GuestState st = Script(script);
    RunResult r = RunNative(0x019178, bank_01_9178_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.ram[Dp(0x05)], 0x02);
    EXPECT_EQ(r.ram[Dp(0x01)], 0x01);
  }
}

// ---------------------------------------------------------------------------
// The stepped sequence $95D2 and its record writers.

// The start lookup: $91 = 4, $800E + 4 -> $3000, its word at +2 -> $3100,
// whose word at offset 4 is the stream $3200.
GuestState Sequence(uint8_t b5B, const Bytes &stream) {
  GuestState st = Script({});
  st.ram[Dp(0x5B)] = b5B;
  st.ram[Dp(0x88)] = 0x40;
  st.ram[Dp(0x8A)] = 0x50;
  PutWord(&st, Dp(0x91), 0x0004);
  PutWord(&st, 0x8012, 0x3000);
  PutWord(&st, 0x3002, 0x3100);
  PutWord(&st, 0x3104, 0x3200);
  PutWord(&st, 0x3100, 0x3200);
  Put(&st, 0x3200, stream);
  return st;
}

TEST_F(Range019006, SequenceStartsStepsAndEnds) {
  {  // Idle.
    GuestState st = Sequence(0x00, {});
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.cycles, 11u);
  }
  {  // Start of a two-value stream, countdown 12.
    GuestState st = Sequence(0x84, {0x00, 0x10, 0x20, 0x30, 0x40});
    st.ram[Dp(0x7F)] = 0x80;
    st.ram[0x0303] = 0xFF;
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[Dp(0x5B)], 0x04);
    EXPECT_EQ(r.ram[0x0303], 0xFE);
    EXPECT_EQ(r.ram[0x0130], 0x38 + 0x10);
    EXPECT_EQ(r.ram[0x0131], 0x48 + 0x20);
    EXPECT_EQ(r.ram[0x0132], 0xA0);
    EXPECT_EQ(r.ram[0x0133], 0x21);
    EXPECT_EQ(r.ram[Dp(0x5F)], 0x02);
    EXPECT_EQ(r.ram[Dp(0x5C)], 12);
    EXPECT_EQ(Word(r, Dp(0x5D)), 0x3203);
    EXPECT_EQ(r.ram[0x0047] & 0x81, 0x81);
    EXPECT_EQ(r.cycles, 167u + 35u + 20u);
  }
  {  // Start of a four-value stream: both records from the bases $88 - 8 and
     // $8A - 8 ($38 and $48).
    GuestState st = Sequence(0x84, {0x80, 0x10, 0x20, 0x30, 0x40});
    st.ram[0x0303] = 0xFF;
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0303], 0xFA);
    EXPECT_EQ(r.ram[0x0130], 0x38 + 0x10);
    EXPECT_EQ(r.ram[0x0131], 0x48 + 0x20);
    EXPECT_EQ(r.ram[0x0134], 0x38 + 0x30);
    EXPECT_EQ(r.ram[0x0135], 0x48 + 0x40);
    EXPECT_EQ(r.ram[0x0132], 0x80 + 0x26);
    EXPECT_EQ(r.ram[0x0136], 0x80 + 0x26);
    EXPECT_EQ(r.ram[0x0133], 0x21);
    EXPECT_EQ(r.ram[0x0137], 0x21);
    EXPECT_EQ(r.ram[Dp(0x5F)], 0x82);
    EXPECT_EQ(Word(r, Dp(0x5D)), 0x3205);
  }
  {  // Offset 0 falls idle after the first step.
    GuestState st = Sequence(0x80, {0x00, 0x10, 0x20});
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.ram[Dp(0x5B)], 0x00);
    EXPECT_EQ(r.ram[Dp(0x5C)], 2);
  }
  {  // A countdown at 0 wraps to $FF.
    GuestState st = Sequence(0x04, {});
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.ram[Dp(0x5C)], 0xFF);
    EXPECT_EQ(r.cycles, 23u);
  }
  struct End {
    const char *what;
    uint8_t b5F;
    uint8_t e131, e135;
  } ends[] = {{"two-value end", 0x06, 0xE0, 0x77}, {"four-value end", 0x86, 0xE0, 0xE0}};
  for (const End &e : ends) {
    GuestState st = Sequence(0x04, {});
    st.ram[Dp(0x5C)] = 1;
    st.ram[Dp(0x5F)] = e.b5F;
    st.ram[0x0131] = 0x77;
    st.ram[0x0135] = 0x77;
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.result, 0u) << e.what;
    EXPECT_EQ(r.ram[0x0131], e.e131) << e.what;
    EXPECT_EQ(r.ram[0x0135], e.e135) << e.what;
    EXPECT_EQ(r.ram[Dp(0x5B)], 0) << e.what;
    EXPECT_EQ(r.ram[0x0047] & 0x81, 0x81) << e.what;
  }
  {  // A later four-value step starts from the previous records, minus ($8C set).
    GuestState st = Sequence(0x04, {});
    st.ram[Dp(0x5C)] = 1;
    st.ram[Dp(0x5F)] = 0x82;
    st.ram[Dp(0x8C)] = 1;
    PutWord(&st, Dp(0x5D), 0x3203);
    Put(&st, 0x3203, {0x01, 0x02, 0x03, 0x04});
    Put(&st, 0x0130, {0x40, 0x50, 0, 0, 0x60, 0x70});
    RunResult r = RunNative(0x0195D2, fn_01_95D2_M1X0, st);
    EXPECT_EQ(r.ram[0x0130], 0x40 - 0x01);
    EXPECT_EQ(r.ram[0x0131], 0x50 + 0x02);
    EXPECT_EQ(r.ram[0x0134], 0x40 - 0x03);  // record 2's first byte counts from $08
    EXPECT_EQ(r.ram[0x0135], 0x70 + 0x04);
    EXPECT_EQ(r.ram[0x0133], 0x61);
    EXPECT_EQ(r.ram[Dp(0x5F)], 0x84);
    EXPECT_EQ(Word(r, Dp(0x5D)), 0x3207);
    EXPECT_EQ(r.ram[Dp(0x5C)], 2);
  }
}

TEST_F(Range019006, RecordWritersWrapAndFormTheirFlagBytes) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t b08, b0A, b0C, b5F;
    uint8_t r130, r132, r133, r134;
    uint64_t cycles;
  } cases[] = {
      {"$96BE wraps", 0x0196BE, bank_01_96BE_M1X0, 0xF8, 0, 0, 0x84, 0x08, 0xA4, 0x21, 0x00, 35},
      {"$96D4 wraps", 0x0196D4, bank_01_96D4_M1X0, 0x08, 0, 0, 0x84, 0xF8, 0xA4, 0x61, 0x00, 35},
      {"$96FD", 0x0196FD, fn_01_96FD_M1X0, 0x50, 0x70, 0x00, 0x84, 0x60, 0xAA, 0x21, 0x73, 69},
      {"$96FD, bit 6 of $0C", 0x0196FD, fn_01_96FD_M1X0, 0x50, 0x70, 0xBF, 0x84, 0x60, 0xAA, 0x21, 0x73, 69},
      {"$96FD, $0C = $40", 0x0196FD, fn_01_96FD_M1X0, 0x50, 0x70, 0x40, 0x84, 0x60, 0xAA, 0xA1, 0x73, 69},
      {"$9720", 0x019720, bank_01_9720_M1X0, 0x50, 0x70, 0x00, 0x84, 0x40, 0xAA, 0x61, 0x4D, 69},
      {"$9720, bit 6 of $0C", 0x019720, bank_01_9720_M1X0, 0x50, 0x70, 0xBF, 0x84, 0x40, 0xAA, 0x61, 0x4D, 69},
      {"$9720, $0C = $40", 0x019720, bank_01_9720_M1X0, 0x50, 0x70, 0x40, 0x84, 0x40, 0xAA, 0xE1, 0x4D, 69},
  };
  for (const Case &c : cases) {
    GuestState st = Script({0x10, 0x00, 0x03},
                           {{Dp(0x08), c.b08}, {Dp(0x0A), c.b0A}, {Dp(0x0C), c.b0C}, {Dp(0x5F), c.b5F}});
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x0130], c.r130) << c.what;
    EXPECT_EQ(r.ram[0x0132], c.r132) << c.what;
    EXPECT_EQ(r.ram[0x0133], c.r133) << c.what;
    if (c.cycles == 69) {
      EXPECT_EQ(r.ram[0x0136], c.r132) << c.what;
      EXPECT_EQ(r.ram[0x0137], c.r133) << c.what;
      EXPECT_EQ(r.ram[0x0134], c.r134) << c.what;
    }
    EXPECT_EQ(r.y, kScript) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The state byte routine $9743.

TEST_F(Range019006, StateByteFollowsTheFlagsAndThePendingBytes) {
  struct Case {
    const char *what;
    uint8_t s00, b7F, b087F, b31, a6;
    Bytes pending;  // $00A9, $00AB, $00AD, $00AF
    uint16_t b91;
    uint8_t b90, b48;
    uint8_t out00, out31, out08;
    Bytes pending_after;
    uint64_t cycles;
  } cases[] = {
      {"blocked by $7F", 0x01, 0x80, 0x00, 0x00, 0x01, {0, 0, 0, 0}, 4, 0, 0, 0x01, 0x00, 0x00, {0, 0, 0, 0}, 16},
      {"blocked by $087F", 0x01, 0x00, 0x80, 0x00, 0x01, {0, 0, 0, 0}, 4, 0, 0, 0x01, 0x00, 0x00, {0, 0, 0, 0}, 16},
      {"state 4", 0x04, 0, 0, 0x00, 0x01, {0, 0, 0, 0}, 4, 0, 0, 0x04, 0x00, 0x00, {0, 0, 0, 0}, 28},
      {"$81 as 1, $83", 0x81, 0, 0, 0x00, 0x03, {0, 0, 0, 0}, 4, 0, 0, 0x83, 0x00, 0x00, {0, 0, 0, 0}, 57},
      {"$82", 0x01, 0, 0, 0x00, 0x02, {0, 0, 0, 0}, 4, 0, 0, 0x82, 0x00, 0x00, {0, 0, 0, 0}, 62},
      {"$31 = $82 rewritten", 0x01, 0, 0, 0x82, 0x09, {0, 0, 0, 0}, 4, 0, 0, 0x83, 0x82, 0x00, {0, 0, 0, 0}, 59},
      {"$31 = $02 kept", 0x01, 0, 0, 0x02, 0x09, {0, 0, 0, 0}, 4, 0, 0, 0x83, 0x02, 0x00, {0, 0, 0, 0}, 55},
      {"nothing pending", 0x01, 0, 0, 0x00, 0x04, {0, 0, 0, 0}, 4, 0, 0, 0x01, 0x00, 0x04, {0, 0, 0, 0}, 91},
      {"first pending taken", 0x01, 0, 0, 0x00, 0x04, {0x80, 0x80, 0x80, 0x80}, 4, 0, 0, 0x05, 0x00, 0x04,
       {0x00, 0x80, 0x80, 0x80}, 129},
      {"third, index 14", 0x01, 0, 0, 0x00, 0x0C, {0, 0, 0x81, 0}, 4, 0, 0, 0x0F, 0x82, 0x0E, {0, 0, 0x01, 0}, 0},
      // Only bit 7 of the byte taken is cleared: bit 0 stays.
      {"first, bit 0 kept", 0x01, 0, 0, 0x00, 0x04, {0x81, 0, 0, 0}, 4, 0, 0, 0x05, 0x00, 0x04, {0x01, 0, 0, 0}, 0},
      {"second, bit 0 kept", 0x01, 0, 0, 0x00, 0x04, {0, 0x83, 0, 0}, 4, 0, 0, 0x06, 0x00, 0x05, {0, 0x03, 0, 0}, 0},
      {"fourth, bit 0 kept", 0x01, 0, 0, 0x00, 0x04, {0, 0, 0, 0x85}, 4, 0, 0, 0x08, 0x00, 0x07, {0, 0, 0, 0x05}, 0},
      {"zero table byte", 0x01, 0, 0, 0x00, 0x00, {0, 0, 0, 0x80}, 4, 0, 0, 0x01, 0x00, 0x03, {0, 0, 0, 0}, 0},
      {"$91 zero, plus 12", 0x01, 0, 0, 0x00, 0x00, {0x80, 0, 0, 0}, 0, 12, 1, 0x0D, 0x00, 0x0C, {0, 0, 0, 0}, 155},
      {"$91 zero, $48 zero", 0x81, 0, 0, 0x00, 0x00, {0x80, 0, 0, 0}, 0, 12, 0, 0x01, 0x00, 0x00, {0, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    GuestState st = Script({});
    st.ram[Dp(0x00)] = c.s00;
    st.ram[Dp(0x7F)] = c.b7F;
    st.ram[0x087F] = c.b087F;
    st.ram[Dp(0x31)] = c.b31;
    st.ram[0x00A6] = c.a6;
    for (int i = 0; i < 4; ++i) st.ram[0x00A9 + 2 * i] = c.pending[i];
    PutWord(&st, Dp(0x91), c.b91);
    st.ram[Dp(0x90)] = c.b90;
    st.ram[Dp(0x48)] = c.b48;
    PutWord(&st, 0x800E + c.b91, 0x3000);
    PutWord(&st, 0x3002, 0x3100);
    PutWord(&st, 0x3100, 0x3200);
    // The byte table: entry i holds i + 1, entry 3 holds 0.
    for (int i = 0; i < 28; ++i) st.ram[0x3200 + i] = (uint8_t)(i + 1);
    st.ram[0x3203] = 0;
    RunResult r = RunNative(0x019743, bank_01_9743_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[Dp(0x00)], c.out00) << c.what;
    EXPECT_EQ(r.ram[Dp(0x31)], c.out31) << c.what;
    EXPECT_EQ(r.ram[Dp(0x08)], c.out08) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x00A9 + 2 * i], c.pending_after[i]) << c.what << i;
    if (c.cycles) {
      EXPECT_EQ(r.cycles, c.cycles) << c.what;
    }
  }
}

TEST_F(Range019006, StateBytePathForZeroTwoAndThreeClearsBitFive) {
  for (uint8_t s : {0x00, 0x02, 0x03, 0x83}) {
    GuestState st = Script({}, {{Dp(0x00), s}, {Dp(0x63), 0xFF}, {0x0863, 0x20}});
    RunResult r = RunNative(0x019743, bank_01_9743_M1X0, st);
    EXPECT_EQ(r.ram[Dp(0x63)], 0xDF) << (int)s;
    EXPECT_EQ(r.ram[0x0863], 0x00) << (int)s;
    EXPECT_EQ(r.cycles, 55u) << (int)s;
  }
  // Only bit 5 is cleared: the other bits of $63 and $0863 stay, whether bit
  // 5 was set or not.
  for (uint8_t b : {0xFF, 0xDF, 0x01}) {
    GuestState st = Script({}, {{Dp(0x00), 0x02}, {Dp(0x63), b}, {0x0863, b}});
    RunResult r = RunNative(0x019743, bank_01_9743_M1X0, st);
    EXPECT_EQ(r.ram[Dp(0x63)], b & 0xDF) << (int)b;
    EXPECT_EQ(r.ram[0x0863], b & 0xDF) << (int)b;
  }
}

// ---------------------------------------------------------------------------
// The far-call slot $97FD.

// Its JML reaches bank 0D's unpacker slot $8049 natively: stream 5 of the
// image's table in bank $10 (40 bytes to $7F:8000).
TEST_F(Range019006, FarCallSlotReachesBank0DAndReturnsToTheJsl) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.a = 0x0010;
  st.x = 0x800A;
  RunResult r = RunNative(0x0197FD, fn_01_97FD_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.x, 0x0028);  // the bank 0D slot's count
  EXPECT_EQ(r.ram[0x18000], 0x10);
  EXPECT_EQ(r.ram[0x18001], 0x05);
  EXPECT_EQ(r.ram[0x18027], 0x50);
  EXPECT_EQ(r.ram[0x18028], 0x00);
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs): the divide $94D6 sends
// direct page $DF over the operand byte after the first; the first line of
// $92AA rewinds and of $9572 counts, storing nothing.
TEST(Range019006Writes, DivideSendsItsOperands) {
  CheckFirstCaseWrites({
      {0x0194D6,
       [](const GuestState &st, WriteLog *w) {
         w->Byte(0x4204, st.ram[(uint16_t)(st.d + 0xDF)]);
         w->Byte(0x4205, 0x00);
         w->Byte(0x4206, st.ram[(uint16_t)(st.y + 1)]);
       }},
      {0x0192AA, nullptr},
      {0x019572, nullptr},
  });
}

// The handler $93AB picks the script byte at Y + (the value of $00:FFA0 AND
// 7), stores it at direct page $01 and moves the stream on by 8.
TEST(Range019006Pick, ScriptByteChosenByTheLowThreeBitsOfTheValue) {
  for (uint8_t v : {0x00, 0x03, 0x07, 0x0F, 0xFE}) {
    GuestState st = PlainState();
    st.d = 0x0900;
    st.db = 0x7E;
    st.y = 0x2001;
    st.ram[0x004D] = v;
    for (int k = 0; k < 8; ++k) st.ram[0x2001 + k] = (uint8_t)(k + 1);
    RunResult r = RunNative(0x0193AB, bank_01_93AB_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +v;
    EXPECT_EQ(r.ram[0x0901], (v & 7) + 1) << +v;
    EXPECT_EQ(r.ram[0x0902] | r.ram[0x0903] << 8, 0x2009) << +v;
  }
}

// The handler $93F5 goes on at operand word (value of $00:FFA0 AND $0E) / 2:
// bit 0 of the value is dropped, so odd values pick the word of the even one
// below them.
TEST_F(Range019006, ScriptWordChosenByBitsOneToThreeOfTheValue) {
  for (uint8_t v : {0x00, 0x01, 0x03, 0x0E, 0x0F, 0xF1}) {
    GuestState st = Script({});
    st.ram[0x004D] = v;
    for (int k = 0; k < 8; ++k) {
      const uint16_t at = (uint16_t)(0x2040 + 2 * k);
      PutWord(&st, kScript + 2 * k, at);
      st.ram[at] = 0x50;
    }
    RunResult r = RunNative(0x0193F5, bank_01_93F5_M1X0, st);
    ExpectWaitAt(r, kContext, 0x2040 + (v & 0x0E), "$C6");
  }
}

// A sequence start of $95D2 rewrites DB:$0303: bits 2-7 kept and bits 0-1
// %10 for a two-value sequence, bits 4-7 kept and bits 0-3 %1010 for a
// four-value one; on its case lines, at least one four-value start.
TEST(Range019006Pick, SequenceStartMarksTheByte0303) {
  int four = 0;
  for (const GuestState &st : CaseStates(0x0195D2, "M1X0")) {
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x0195D2, st, &r));
    const uint8_t before = st.ram[0x0303], after = r.ram[0x0303];
    if (after != before) {
      const bool is_four = after == ((before & 0xF0) | 0x0A), is_two = after == ((before & 0xFC) | 0x02);
      EXPECT_TRUE(is_four || is_two) << std::hex << +before << " -> " << +after;
      four += is_four;
    }
    Shutdown();
  }
  EXPECT_GT(four, 0);
}

// The handler $928B sets bit 7 of direct page $67 and keeps its other bits,
// on its case lines.
TEST(Range019006Pick, BitHandlerSetsBit7Of67) {
  for (const GuestState &st : CaseStates(0x01928B, "M1X0")) {
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x01928B, st, &r));
    const uint16_t at = (uint16_t)(st.d + 0x67);
    EXPECT_EQ(r.ram[at], st.ram[at] | 0x80);
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_019006

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

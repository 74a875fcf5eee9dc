// Command interpreter B of bank 01 (the frame routine $8991, the dispatch
// step at $8A08 through the opcode table at $8A1E and the prefix table at
// $8AAA, the handlers and subroutines of $8800-$8FFF) and the direct-page
// counters and countdowns of the range, run natively on the reconstructed
// image.
//
// Sections, in file order: Rows, wrappers and aliases; The frame routine
// $8991; The dispatch step; Flag-setting handlers, the store handler, the
// wait handlers; Handlers $8ED2-$8F58; The two-pass step handlers; Handlers
// $8D6D-$8EA9; The step commands and the resets of $88 and $8A; Jumps, loops,
// script calls and the end of a script; Flag-free aliases; Deadlines; Handler
// subroutines; Direct-page counters, the call chain and the two-phase
// countdown.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every M1X0 entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                     \
  X(884C, fn) X(886F, fn) X(887C, fn) X(88EE, fn) X(8904, fn) X(890C, fn) X(891A, fn)        \
  X(8925, fn) X(8984, bank) X(8991, fn) X(8B04, fn) X(8B0D, bank) X(8BBF, fn) X(8C09, fn)    \
  X(8C52, fn) X(8C71, fn) X(8C89, fn) X(8CB0, fn) X(8D89, fn) X(8F61, bank) X(8F68, fn)      \
  X(8FD4, bank) X(8FEC, bank) X(8FF3, bank) X(8FF9, bank) X(8ED2, fn) X(8EDD, fn) X(8F07, fn)     \
  X(8F0C, fn) X(8F13, fn) X(8F3B, fn) X(8F58, fn) X(8F72, bank) X(8F82, bank) X(8F9B, bank)      \
  X(8FAB, bank) X(8FC4, bank) X(8D6D, fn) X(8D71, bank) X(8D7B, fn) X(8D7F, bank) X(8D96, fn)       \
  X(8DFF, fn) X(8E2A, fn) X(8E58, fn) X(8E90, fn) X(8EA9, fn) X(8B84, bank) X(8B93, fn)            \
  X(8BA2, fn) X(8BA7, bank) X(8BCB, bank) X(8BE3, fn) X(8BE8, bank) X(8D0C, fn) X(8D1C, fn)      \
  X(8B16, fn) X(8B1D, fn) X(8B26, fn) X(8B36, bank) X(8B4A, fn) X(8B68, fn) X(8CBD, bank) X(8CE3, fn)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_01_8C2C_M0X0(CpuState *cpu);
void fn_01_8C2C(CpuState *cpu);

namespace gamecode::range_018800 {
namespace {

class Range018800 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

using Bytes = std::vector<uint8_t>;
using Cells = std::vector<std::pair<uint32_t, uint8_t>>;

// Interpreter B's context and scripts: D = $0900, DB = $7E, the script at
// $7E:2000, the first script table at $7E:3000.
constexpr uint16_t kContext = 0x0900;
constexpr uint32_t kScript = 0x2000;
constexpr uint16_t kTable = 0x3000;
constexpr uint32_t kBank7F = 0x10000;  // work-RAM offset of $7F:0000

uint8_t Ctx(const RunResult &r, uint8_t cell) { return r.ram[kContext + cell]; }
uint16_t CtxWord(const RunResult &r, uint8_t cell) { return Word(r, kContext + cell); }
uint16_t ImageWord(uint32_t bank01_offset) {
  const Bytes &image = GuestImage();
  uint32_t at = 0x8000 + (bank01_offset - 0x8000);  // bank 01 is the image's second 32 KiB
  return (uint16_t)(image[at] | image[at + 1] << 8);
}

// A script context at D = $0900 with the script's bytes at $7E:2000 and Y
// there, cells (work-RAM offsets) set as given.
GuestState Script(const Bytes &script, const Cells &cells = {}) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kContext;
  st.y = (uint16_t)kScript;
  Put(&st, kScript, script);
  for (auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

// The frame routine with the context's state byte, wait count and resume word.
GuestState Frame(uint8_t state, uint8_t count, uint16_t resume, const Bytes &script, const Cells &cells = {}) {
  GuestState st = Script(script, cells);
  st.ram[kContext] = state;
  st.ram[kContext + 1] = count;
  PutWord(&st, kContext + 2, resume);
  PutWord(&st, kContext + 6, kTable);
  return st;
}

RunResult RunFrame(const GuestState &st) { return RunNative(0x018991, fn_01_8991_M1X0, st); }

void ExpectReturned(const RunResult &r, const char *what) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
}

// The run ended in the wait $50 whose byte stands at offset `at` of the
// script: one run's wait, resuming behind it, nothing interpreted.
void ExpectWaitBehind(const RunResult &r, uint32_t at, const char *what) {
  ExpectReturned(r, what);
  EXPECT_EQ(r.tier_calls, 0) << what;
  EXPECT_EQ(Ctx(r, 0x01), 1) << what;
  EXPECT_EQ(CtxWord(r, 0x02), (uint16_t)(at + 1)) << what;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range018800, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0)) << std::hex << e.addr;
  EXPECT_TRUE(RowHoldsOnly(0x018C2C, 0, fn_01_8C2C_M0X0));
  ASSERT_EQ(sizeof rows / sizeof rows[0], 64u);
  EXPECT_EQ(DispatchRowsIn(0x01884C, 0x018FF9), 65u);
  // The dispatch step has no row of its own.
  EXPECT_EQ(DispatchRow(0x018A08), nullptr);
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
      fn_01_8C2C};
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// ---------------------------------------------------------------------------
// The frame routine $8991.

TEST_F(Range018800, FrameRoutineCountsDownResumesAndStarts) {
  // Waiting: 3 becomes 2, A = the state byte, Y unchanged.
  GuestState st = Frame(0x05, 3, 0x2000, {0x50});
  st.y = 0x4321;
  RunResult r = RunFrame(st);
  ExpectReturned(r, "waiting");
  EXPECT_EQ(Ctx(r, 0x01), 2);
  EXPECT_EQ(r.a, 0x0005);
  EXPECT_EQ(r.y, 0x4321);
  EXPECT_EQ(r.tier_calls, 0);
  // A count of 0 wraps to $FF.
  r = RunFrame(Frame(0x05, 0, 0x2000, {0x50}));
  ExpectReturned(r, "wrap");
  EXPECT_EQ(Ctx(r, 0x01), 0xFF);
  // A count of 1 resumes at the word $02 in the same call.
  r = RunFrame(Frame(0x05, 1, 0x2000, {0x72, 0x50}));
  ExpectWaitBehind(r, kScript + 1, "resume");
  EXPECT_EQ(Ctx(r, 0x0E), 0x01);
}

// The carry each step leaves reaches the end of the run: the start's ASL A
// of the state number (0 below $70), command $0A's 8-bit ASL A of the
// script number (its bit 7; the script is that of the low seven bits),
// command $16 (its REP #$20, SEP #$20 and negation keep C), the dispatch
// steps, and opcode $C0 (prefixed $00 $34), which ends the run after the
// far call $00:FFA0 that keeps P.
TEST_F(Range018800, TheCarryOfEachStepReachesTheEndOfTheRun) {
  const Bytes ends = {0x00, 0x34, 5, 5, 5, 5, 5, 5, 5, 5};
  Bytes with16 = {0x16, 0x44, 0x34, 0x12};
  with16.insert(with16.end(), ends.begin(), ends.end());
  struct Case {
    const char *what;
    uint8_t state, count, number;  // number: the operand of $0A (resumed runs)
    Bytes script1;
    uint8_t c;
  } cases[] = {
      {"start of script 1", 0x81, 0, 0, ends, 0},
      {"$0A $01", 0x05, 1, 0x01, ends, 0},
      {"$0A $01, $16", 0x05, 1, 0x01, with16, 0},
      {"$0A $81, $16", 0x05, 1, 0x81, with16, 1},
  };
  for (const Case &c : cases) {
    GuestState st = Frame(c.state, c.count, kScript, {0x0A, c.number});
    PutWord(&st, kTable + 0x02, 0x2100);  // script 1
    Put(&st, 0x2100, c.script1);
    st.ram[kContext + 0x0E] = 0x01;  // differs from $8C: w is negated
    st.c = 1 - c.c;                  // a carry left from the entry would show
    RunResult r = RunFrame(st);
    ExpectReturned(r, c.what);
    EXPECT_EQ(Ctx(r, 0x01), 5) << c.what;
    EXPECT_EQ(r.c, c.c) << c.what;
    if (c.script1.size() > ends.size()) {
      EXPECT_EQ(Ctx(r, 0x1B), 0x44) << c.what;
      EXPECT_EQ(CtxWord(r, 0x1C), 0xEDCC) << c.what;
    }
  }
}

TEST_F(Range018800, FrameRoutineStartsTheRequestedScript) {
  struct Case {
    const char *what;
    uint8_t state;
    uint8_t flag_087f;
    uint8_t expect_state;
    uint32_t word_at;  // work-RAM offset of the start word the routine reads
  } cases[] = {
      {"$85: script 5", 0x85, 0x00, 0x05, kTable + 0x0A},
      {"$81 with $087F clear: script 1", 0x81, 0x00, 0x01, kTable + 0x02},
      {"$81 with $087F set: script $10", 0x81, 0x01, 0x10, kTable + 0x20},
      {"$F3: script $73 through the second table", 0xF3, 0x00, 0x73, 0x3100 + 0x06},
      {"$F0: script $70, the first of the second table", 0xF0, 0x00, 0x70, 0x3100 + 0x00},
      {"$EF: script $6F, the last of the first table", 0xEF, 0x00, 0x6F, kTable + 0xDE},
  };
  for (const Case &c : cases) {
    // The start word names a script of one wait; every other candidate word
    // points at a byte that is no wait.
    GuestState st = Frame(c.state, 0x44, 0x5555, {0x50},
                          {{0x087F, c.flag_087f}, {kContext + 0x76, 0x77}, {kContext + 0x90, 0x00}});
    PutWord(&st, kTable, 0x3100);
    PutWord(&st, c.word_at, (uint16_t)kScript);
    RunResult r = RunFrame(st);
    ExpectWaitBehind(r, kScript, c.what);
    EXPECT_EQ(Ctx(r, 0x00), c.expect_state) << c.what;
    EXPECT_EQ(Ctx(r, 0x76), (c.state & 0x7F) == 1 ? 0x00 : 0x77) << c.what;
    if (c.state == 0xF3) {
      EXPECT_EQ(CtxWord(r, 0x08), 0x3100) << c.what;
    }
  }
}

TEST_F(Range018800, FrameRoutineStartResetsItsFields) {
  struct Case {
    uint8_t d26, expect26;
  } d26[] = {{0x85, 0x05}, {0x05, 0x00}, {0x00, 0x00}};
  for (const Case &c : d26) {
    GuestState st = Frame(0x85, 0x44, 0x5555, {0x50},
                          {{kContext + 0x26, c.d26}, {kContext + 0x67, 0xFF}, {kContext + 0x85, 0xFF},
                           {kContext + 0x05, 0x11}, {kContext + 0x0E, 0x22}, {kContext + 0x2A, 0x33},
                           {kContext + 0x77, 0x44}, {0x087A, 0x55}});
    PutWord(&st, kTable + 0x0A, (uint16_t)kScript);
    RunResult r = RunFrame(st);
    ExpectReturned(r, "start");
    EXPECT_EQ(Ctx(r, 0x26), c.expect26);
    EXPECT_EQ(Ctx(r, 0x67), 0x3F);
    EXPECT_EQ(Ctx(r, 0x85), 0xBF);
    for (uint8_t cell : {0x05, 0x0E, 0x2A, 0x77}) EXPECT_EQ(Ctx(r, cell), 0) << (int)cell;
    EXPECT_EQ(r.ram[0x087A], 0);
  }
  // D+$1A survives only with the word $200C at D+$90 and $087F nonzero.
  struct Keep {
    uint16_t word90;
    uint8_t flag;
    bool kept;
  } keeps[] = {{0x200C, 1, true}, {0x200C, 0, false}, {0x200D, 1, false}, {0x0C20, 1, false}};
  for (const Keep &k : keeps) {
    GuestState st = Frame(0x85, 0x44, 0x5555, {0x50}, {{kContext + 0x1A, 0x99}, {0x087F, k.flag}});
    PutWord(&st, kContext + 0x90, k.word90);
    PutWord(&st, kTable + 0x0A, (uint16_t)kScript);
    RunResult r = RunFrame(st);
    EXPECT_EQ(Ctx(r, 0x1A), k.kept ? 0x99 : 0x00) << std::hex << k.word90 << " " << (int)k.flag;
  }
}

TEST_F(Range018800, FrameRoutineTableReadCarriesIntoTheNextBank) {
  // The first table at $FFF8: word 5 lies at $7E:FFF8 + $0A = $7F:0002.
  GuestState st = Frame(0x85, 0x44, 0x5555, {0x50});
  PutWord(&st, kContext + 6, 0xFFF8);
  PutWord(&st, kBank7F + 0x0002, (uint16_t)kScript);
  PutWord(&st, 0x0002, 0x6000);  // what a wrap inside bank $7E would read
  RunResult r = RunFrame(st);
  ExpectWaitBehind(r, kScript, "carry");
}

// ---------------------------------------------------------------------------
// The dispatch step.

// Runs the handler $8FEC (opcode $72) with the script that follows it.
RunResult RunAfter72(const GuestState &st) { return RunNative(0x018FEC, bank_01_8FEC_M1X0, st); }

TEST_F(Range018800, EveryWaitOpcodeReachesTheSharedHandlerWithItsOwnX) {
  for (int op = 0x50; op <= 0x6E; op += 2) {
    GuestState st = Script({(uint8_t)op});
    st.a = 0xAB00;  // a stale B is cleared by the step
    RunResult r = RunAfter72(st);
    ExpectReturned(r, "wait");
    EXPECT_EQ(r.tier_calls, 0) << op;
    EXPECT_EQ(Ctx(r, 0x01), (op - 0x4E) / 2) << op;
    EXPECT_EQ(CtxWord(r, 0x02), kScript + 1) << op;
    EXPECT_EQ(r.x, op) << op;
    EXPECT_EQ(r.a >> 8, 0) << op;
  }
}

TEST_F(Range018800, SelectorsWithoutANativeHandlerRunTheWordTheGuestReads) {
  struct Case {
    const char *what;
    Bytes script;
    uint16_t table_at;  // where the guest's JMP (T,X) reads its word
    uint16_t x, y;      // X and Y the target finds
  } cases[] = {
      {"$E6: past the table", {0xE6}, 0x8A1E + 0xE6, 0x00E6, kScript + 1},
      {"$00 $5A: past the prefix table", {0x00, 0x5A}, 0x8AAA + 0x5A, 0x005A, kScript + 2},
      {"$03: an odd byte", {0x03}, 0x8A1E + 0x03, 0x0003, kScript + 1},
      {"$01: the odd byte of entry 0", {0x01}, 0x8A1E + 0x01, 0x0001, kScript + 1},
      {"$00 $03: an odd prefixed byte", {0x00, 0x03}, 0x8AAA + 0x03, 0x0003, kScript + 2},
  };
  for (const Case &c : cases) {
    uint16_t target = ImageWord(c.table_at);
    GuestState st = Script(c.script, {{kContext + 1, 0x77}});
    // A target in bank 01's low work-RAM mirror gets an RTS there.
    if (target < 0x2000) st.ram[target] = 0x60;
    RunResult r = RunAfter72(st);
    ExpectReturned(r, c.what);
    EXPECT_EQ(r.tier_calls, 1) << c.what;
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.a & 0xFF, c.x) << c.what;
    EXPECT_EQ(Ctx(r, 0x01), 0x77) << c.what;  // no wait handler ran
  }
  // $00 $58 and $E4 read the same word, $9572; $00 $00 and $8C the same, $9105.
  EXPECT_EQ(ImageWord(0x8A1E + 0xE4), 0x9572);
  EXPECT_EQ(ImageWord(0x8AAA + 0x58), 0x9572);
  EXPECT_EQ(ImageWord(0x8AAA + 0x00), 0x9105);
  EXPECT_EQ(ImageWord(0x8A1E + 0x8C), 0x9105);
  // The odd byte $03 straddles entries 1 and 2: never entry 1's handler.
  EXPECT_EQ(ImageWord(0x8A1E + 0x03), (uint16_t)(0x8B16 << 8 | 0x8B0D >> 8));
}

TEST_F(Range018800, StepChargesTwentyTwoOrThirtyCycles) {
  // $72 $72 $50 against $72 $50: one more handler block (8) and one step.
  RunResult one = RunAfter72(Script({0x50}));
  RunResult two = RunAfter72(Script({0x72, 0x50}));
  EXPECT_EQ(two.cycles - one.cycles, 8u + 22u);
  // $72 itself, the step and $8F68: 8 + 22 + 21.
  EXPECT_EQ(one.cycles, 8u + 22u + 21u);
  // The prefixed and the single form of $9572: the prefixed step costs 8 more.
  RunResult single = RunAfter72(Script({0xE4}));
  RunResult prefixed = RunAfter72(Script({0x00, 0x58}));
  EXPECT_EQ(prefixed.cycles - single.cycles, 30u - 22u);
  // With the low byte of D nonzero the step stays at 22, each handler's
  // direct-page block costs one more.
  GuestState st = Script({0x72, 0x50});
  st.d = 0x0901;
  RunResult off = RunAfter72(st);
  EXPECT_EQ(off.cycles - two.cycles, 1u + 1u + 2u);
}

// ---------------------------------------------------------------------------
// Flag-setting handlers, the store handler, the wait handlers.

TEST_F(Range018800, FlagHandlersSetTheirCellsAndGoOn) {
  struct Case {
    uint8_t before, after;
  } d76[] = {{0xFE, 0xFF}, {0x01, 0x01}, {0x00, 0x01}};
  for (const Case &c : d76) {
    RunResult r = RunNative(0x018F61, bank_01_8F61_M1X0, Script({0x50}, {{kContext + 0x76, c.before}}));
    ExpectWaitBehind(r, kScript, "$40");
    EXPECT_EQ(Ctx(r, 0x76), c.after);
  }
  for (uint8_t before : {0x00, 0xFF}) {
    RunResult r = RunAfter72(Script({0x50}, {{kContext + 0x0E, before}}));
    ExpectWaitBehind(r, kScript, "$72");
    EXPECT_EQ(Ctx(r, 0x0E), 0x01);
  }
  // $40 $72 then a wait, all in one call.
  RunResult r = RunNative(0x018F61, bank_01_8F61_M1X0, Script({0x72, 0x40, 0x50}));
  ExpectWaitBehind(r, kScript + 2, "chain");
  EXPECT_EQ(Ctx(r, 0x0E), 0x01);
  EXPECT_EQ(Ctx(r, 0x76) & 1, 1);
  // One cycle more per block with the low byte of D nonzero (11 and 9).
  GuestState a = Script({0x50}), b = Script({0x50});
  b.d = 0x0901;
  EXPECT_EQ(RunNative(0x018F61, bank_01_8F61_M1X0, b).cycles - RunNative(0x018F61, bank_01_8F61_M1X0, a).cycles,
            1u + 2u);
}

TEST_F(Range018800, StoreHandlerWritesBeforeTheNextOpcodeIsRead) {
  RunResult r = RunNative(0x018FF3, bank_01_8FF3_M1X0, Script({0x05, 0x96, 0x0B, 0x50}));
  ExpectWaitBehind(r, kScript + 3, "store");
  EXPECT_EQ(r.ram[0x0B96], 0x05);
  // The target is the next opcode's byte: $05 there becomes the wait $50.
  r = RunNative(0x018FF3, bank_01_8FF3_M1X0, Script({0x50, 0x03, 0x20, 0x05}));
  ExpectWaitBehind(r, kScript + 3, "self");
  // Value $00 at offset $0000 is stored like any other.
  GuestState st = Script({0x00, 0x00, 0x00, 0x50});
  st.ram[0x0000] = 0xAA;
  r = RunNative(0x018FF3, bank_01_8FF3_M1X0, st);
  EXPECT_EQ(r.ram[0x0000], 0x00);
}

TEST_F(Range018800, WaitHandlersStoreCountAndResumeWord) {
  RunResult r = RunNative(0x018B0D, bank_01_8B0D_M1X0, Script({0x00}));
  ExpectReturned(r, "$02");
  EXPECT_EQ(Ctx(r, 0x01), 0x00);
  EXPECT_EQ(CtxWord(r, 0x02), kScript + 1);
  for (uint8_t d80 : {0x00, 0x80}) {
    r = RunNative(0x018B04, fn_01_8B04_M1X0, Script({0x12, 0x07}, {{kContext + 0x80, d80}}));
    ExpectReturned(r, "$20");
    EXPECT_EQ(Ctx(r, 0x81), 0x12);
    EXPECT_EQ(Ctx(r, 0x01), 0x07);
    EXPECT_EQ(CtxWord(r, 0x02), kScript + 2);
    EXPECT_EQ(Ctx(r, 0x80), 0x81);  // bit 0 added, or $81 in place of a clear bit 7
  }
  // An operand at $FFFF: Y wraps inside the bank.
  GuestState st = Script({});
  st.y = 0xFFFF;
  r = RunNative(0x018B0D, bank_01_8B0D_M1X0, st);
  EXPECT_EQ(CtxWord(r, 0x02), 0x0000);
}

// ---------------------------------------------------------------------------
// Handlers $8ED2-$8F58.

// Cycles of a handler's own blocks, run with a wait $50 behind it: the whole
// run less the step (22) and $8F68 (21, 23 off a page start).
uint64_t HandlerCycles(const RunResult &r, uint16_t d) { return r.cycles - 22 - ((d & 0xFF) ? 23 : 21); }

TEST_F(Range018800, ClearsAndTheOperandLoadInPlainAndSwappedForm) {
  struct Case {
    const char *what;
    uint8_t sel, operand, d2a, d08;
    uint16_t d;
    uint64_t cycles;
  } cases[] = {
      {"plain", 0x00, 0xA5, 0xA5, 0x77, 0x0900, 18},
      {"plain off a page start", 0x00, 0xA5, 0xA5, 0x77, 0x0901, 20},
      {"swapped", 0x01, 0xA5, 0xAA, 0x0A, 0x0900, 50},
      {"swapped, $80", 0x80, 0xA5, 0xAA, 0x0A, 0x0900, 50},
      {"swapped off a page start", 0x01, 0xA5, 0xAA, 0x0A, 0x0901, 55},
      {"swapped $36", 0x01, 0x36, 0x39, 0x09, 0x0900, 50},
      {"swapped $0F", 0x01, 0x0F, 0x0F, 0x0F, 0x0900, 50},
      {"swapped $F0", 0x01, 0xF0, 0xF0, 0x00, 0x0900, 50},
  };
  for (const Case &c : cases) {
    GuestState st = Script({c.operand, 0x50});
    st.d = c.d;
    st.ram[c.d + 0x0E] = c.sel;
    st.ram[c.d + 0x08] = 0x77;
    st.c = 1;
    RunResult r = RunNative(0x018EDD, fn_01_8EDD_M1X0, st);
    ExpectReturned(r, c.what);
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.ram[c.d + 0x2A], c.d2a) << c.what;
    EXPECT_EQ(r.ram[c.d + 0x08], c.d08) << c.what;
    EXPECT_EQ(r.ram[c.d + 0x02] | r.ram[c.d + 0x03] << 8, kScript + 2) << c.what;
    EXPECT_EQ(HandlerCycles(r, c.d), c.cycles) << c.what;
  }
  // $8ED2 and $8F07: the clears, the next opcode at the same Y, A and the
  // flags kept; 19 and 7 cycles off a page start.
  GuestState st = Script({0x50}, {{kContext + 0x38, 1}, {kContext + 0x39, 2}, {kContext + 0x3A, 3},
                                  {kContext + 0x3B, 4}, {kContext + 0x2A, 5}});
  RunResult r = RunNative(0x018ED2, fn_01_8ED2_M1X0, st);
  ExpectWaitBehind(r, kScript, "$30");
  for (uint8_t cell : {0x38, 0x39, 0x3A, 0x3B}) EXPECT_EQ(Ctx(r, cell), 0);
  EXPECT_EQ(Ctx(r, 0x2A), 5);
  r = RunNative(0x018F07, fn_01_8F07_M1X0, st);
  ExpectWaitBehind(r, kScript, "$34");
  EXPECT_EQ(Ctx(r, 0x2A), 0);
  EXPECT_EQ(Ctx(r, 0x38), 1);
  st.d = 0x0901;
  EXPECT_EQ(HandlerCycles(RunNative(0x018ED2, fn_01_8ED2_M1X0, st), st.d), 19u);
  EXPECT_EQ(HandlerCycles(RunNative(0x018F07, fn_01_8F07_M1X0, st), st.d), 7u);
  // D = $FFF0: the cells wrap to $00:0028-$00:002B.
  st = Script({0x50});
  st.d = 0xFFF0;
  for (uint32_t a = 0x28; a <= 0x2B; ++a) st.ram[a] = 0xEE;
  st.ram[0xFFF0 + 0x01] = 0x00;
  r = RunNative(0x018ED2, fn_01_8ED2_M1X0, st);
  for (uint32_t a = 0x28; a <= 0x2B; ++a) EXPECT_EQ(r.ram[a], 0) << a;
}

TEST_F(Range018800, MarkerAndFlagCellHandlers) {
  // $36 twice then a wait: $76 = $81 whatever it held.
  RunResult r = RunNative(0x018F0C, fn_01_8F0C_M1X0, Script({0x36, 0x50}, {{kContext + 0x76, 0x7E}}));
  ExpectWaitBehind(r, kScript + 1, "$36");
  EXPECT_EQ(Ctx(r, 0x76), 0x81);
  // $36 followed by the prefix: $00 $58 as anywhere else, the counted
  // command $9572, which returns.
  r = RunNative(0x018F0C, fn_01_8F0C_M1X0, Script({0x00, 0x58}));
  ExpectReturned(r, "$36 prefix");
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.x, 0x0058);
  // $3A by bit 5 of $63 and $77.
  struct Case {
    const char *what;
    uint8_t d63, d77, a0877_before, d77_after, a0877_after;
  } cases[] = {
      {"bit 5 clear", 0xDF, 0x40, 0x10, 0x40, 0x10}, {"$77 = 0", 0x20, 0x00, 0x7E, 0x00, 0x81},
      {"$77 = $40", 0x20, 0x40, 0x10, 0x00, 0x11},    {"$77 = $C0", 0x20, 0xC0, 0x10, 0x00, 0x10},
  };
  for (const Case &c : cases) {
    RunResult q = RunNative(0x018F3B, fn_01_8F3B_M1X0,
                            Script({0x50}, {{kContext + 0x63, c.d63}, {kContext + 0x77, c.d77}, {0x0877, c.a0877_before}}));
    ExpectWaitBehind(q, kScript, c.what);
    EXPECT_EQ(Ctx(q, 0x77), c.d77_after) << c.what;
    EXPECT_EQ(q.ram[0x0877], c.a0877_after) << c.what;
  }
  // $3E: the operand to $5B, the next opcode behind it; at $FFFF Y wraps.
  r = RunNative(0x018F58, fn_01_8F58_M1X0, Script({0x00, 0x50}, {{kContext + 0x5B, 0x99}}));
  ExpectWaitBehind(r, kScript + 1, "$3E");
  EXPECT_EQ(Ctx(r, 0x5B), 0x00);
  GuestState st = Script({}, {{kContext + 0x5B, 0x99}});
  st.y = 0xFFFF;
  st.ram[0xFFFF] = 0x42;
  st.ram[0x0000] = 0x50;
  r = RunNative(0x018F58, fn_01_8F58_M1X0, st);
  EXPECT_EQ(Ctx(r, 0x5B), 0x42);
  EXPECT_EQ(CtxWord(r, 0x02), 0x0001);
}

TEST_F(Range018800, WaitForReleaseWaitsOrGoesOn) {
  struct Case {
    const char *what;
    uint8_t d63, a087e, d77;
    bool waits;
    uint8_t d77_after, a0877_after;
  } cases[] = {
      {"condition false", 0x00, 0x00, 0x00, false, 0x00, 0x10},
      {"every bit of $63 but bit 5: false", 0xDF, 0x00, 0x00, false, 0x00, 0x10},
      {"false with $77 = $80", 0x00, 0x00, 0x80, false, 0x80, 0x10},
      {"$77 = 0", 0x20, 0x00, 0x00, true, 0x80, 0x11},
      {"$77 = 1 through $087E", 0x00, 0x01, 0x01, true, 0x81, 0x11},
      {"$77 = $80", 0x20, 0x00, 0x80, true, 0x80, 0x10},
      {"$77 = $81: released", 0x20, 0x00, 0x81, false, 0x00, 0x10},
      {"$77 = $FF: released", 0x20, 0x00, 0xFF, false, 0x00, 0x10},
  };
  for (const Case &c : cases) {
    // The opcode $38 at $2000, Y behind it, the wait $50 next.
    GuestState st = Script({0x38, 0x50}, {{kContext + 0x63, c.d63}, {0x087E, c.a087e}, {kContext + 0x77, c.d77},
                                          {0x0877, 0x10}, {kContext + 0x01, 0x33}});
    st.y = (uint16_t)(kScript + 1);
    RunResult r = RunNative(0x018F13, fn_01_8F13_M1X0, st);
    ExpectReturned(r, c.what);
    EXPECT_EQ(Ctx(r, 0x77), c.d77_after) << c.what;
    EXPECT_EQ(r.ram[0x0877], c.a0877_after) << c.what;
    if (c.waits) {
      EXPECT_EQ(Ctx(r, 0x01), 0x01) << c.what;
      EXPECT_EQ(CtxWord(r, 0x02), kScript) << c.what;
      EXPECT_EQ(r.y, kScript) << c.what;
    } else {
      ExpectWaitBehind(r, kScript + 1, c.what);
    }
  }
  // The false condition charges 7 + 6 + 1 + 3 before the step.
  GuestState st = Script({0x38, 0x50});
  st.y = (uint16_t)(kScript + 1);
  EXPECT_EQ(HandlerCycles(RunNative(0x018F13, fn_01_8F13_M1X0, st), st.d), 7u + 6u + 1u + 3u);
  st.d = 0x0901;
  EXPECT_EQ(HandlerCycles(RunNative(0x018F13, fn_01_8F13_M1X0, st), st.d), 7u + 6u + 1u + 3u + 1u);
}

// ---------------------------------------------------------------------------
// The two-pass step handlers.

TEST_F(Range018800, TwoPassStepsRunTwiceThenGoOn) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t opcode, step;
    uint8_t d8c, d0e;
    uint16_t d88_after, d8a_after;  // after one pass, from $0080 and $1000
  } cases[] = {
      {"$48", 0x018F72, bank_01_8F72_M1X0, 0x48, 0xFD, 0, 0, 0x0080, 0x0FFD},
      {"$4A up", 0x018F82, bank_01_8F82_M1X0, 0x4A, 0x05, 0, 1, 0x0085, 0x1000},
      {"$4A down", 0x018F82, bank_01_8F82_M1X0, 0x4A, 0x05, 1, 0, 0x007B, 0x1000},
      {"$4A $FB down", 0x018F82, bank_01_8F82_M1X0, 0x4A, 0xFB, 1, 0, 0x0085, 0x1000},
      {"$4A zero", 0x018F82, bank_01_8F82_M1X0, 0x4A, 0x00, 1, 0, 0x0080, 0x1000},
      {"$4C by $0E", 0x018F9B, bank_01_8F9B_M1X0, 0x4C, 0x2E, 1, 1, 0x007D, 0x0FFE},
      {"$4E by $8C", 0x018FAB, bank_01_8FAB_M1X0, 0x4E, 0x2E, 0, 1, 0x0083, 0x0FFE},
      {"$70 by $0E", 0x018FC4, bank_01_8FC4_M1X0, 0x70, 0x05, 0, 1, 0x007B, 0x1000},
  };
  for (const Case &c : cases) {
    GuestState st = Script({c.opcode, c.step, 0x07}, {{kContext + 0x8C, c.d8c}, {kContext + 0x0E, c.d0e},
                                                      {kContext + 0x88, 0x80}, {kContext + 0x8B, 0x10},
                                                      {kContext + 0x0C, 0x66}, {kContext + 0x0D, 0x66}});
    st.y = (uint16_t)(kScript + 1);
    // First pass: back to the opcode after the wait.
    RunResult r = RunNative(c.addr, c.fn, st);
    ExpectReturned(r, c.what);
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(Ctx(r, 0x05), 0x80) << c.what;
    EXPECT_EQ(Ctx(r, 0x01), 0x07) << c.what;
    EXPECT_EQ(CtxWord(r, 0x02), kScript) << c.what;
    EXPECT_EQ(CtxWord(r, 0x88), c.d88_after) << c.what;
    EXPECT_EQ(CtxWord(r, 0x8A), c.d8a_after) << c.what;
    EXPECT_EQ(Ctx(r, 0x80), 0x82) << c.what;
    if (c.opcode == 0x48) {
      EXPECT_EQ(Ctx(r, 0x0C), 0x66) << c.what;
    }
    if (c.opcode == 0x4A || c.opcode == 0x70) {
      EXPECT_EQ(Ctx(r, 0x0D), 0x66) << c.what;
    }
    // Second pass: the step again, then on behind the count.
    GuestState again = st;
    again.ram = r.ram;
    RunResult r2 = RunNative(c.addr, c.fn, again);
    EXPECT_EQ(Ctx(r2, 0x05), 0x00) << c.what;
    EXPECT_EQ(CtxWord(r2, 0x02), kScript + 3) << c.what;
    EXPECT_EQ(Ctx(r2, 0x01), 0x07) << c.what;
  }
  // Any bit-7 value counts as the second pass, any other as the first.
  for (uint8_t d05 : {0xFF, 0x7F}) {
    GuestState st = Script({0x48, 0x01, 0x02}, {{kContext + 0x05, d05}});
    st.y = (uint16_t)(kScript + 1);
    RunResult r = RunNative(0x018F72, bank_01_8F72_M1X0, st);
    EXPECT_EQ(Ctx(r, 0x05), d05 & 0x80 ? 0x00 : 0x80);
  }
  // Through $8C52 two cycles more than through $8C09, besides the callees.
  GuestState up = Script({0x4A, 0x00, 0x07}, {{kContext + 0x8C, 0}}), down = up;
  down.ram[kContext + 0x8C] = 1;
  up.y = down.y = (uint16_t)(kScript + 1);
  RunResult ru = RunNative(0x018F82, bank_01_8F82_M1X0, up);
  RunResult rd = RunNative(0x018F82, bank_01_8F82_M1X0, down);
  // $8C09 negates (eor, inc: 5 more cycles than $8C52's path).
  EXPECT_EQ((int64_t)ru.cycles - (int64_t)rd.cycles, 2 - 5);
}

// ---------------------------------------------------------------------------
// Handlers $8D6D-$8EA9: plain and transformed forms, the waits.

TEST_F(Range018800, BitSixOfEightyFiveInBothForms) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t d0e, d85, d80, d85_after, d80_after;
  } cases[] = {
      {"$22 plain", 0x018D6D, fn_01_8D6D_M1X0, 0x00, 0x00, 0x00, 0x40, 0x81},
      {"$22 swapped", 0x018D6D, fn_01_8D6D_M1X0, 0xFF, 0xFF, 0xC2, 0xBF, 0xC3},
      {"$24 plain", 0x018D7B, fn_01_8D7B_M1X0, 0x00, 0xFF, 0x00, 0xBF, 0x81},
      {"$24 swapped", 0x018D7B, fn_01_8D7B_M1X0, 0x80, 0x00, 0x80, 0x40, 0x81},
      {"$7E", 0x018D71, bank_01_8D71_M1X0, 0x01, 0x01, 0x00, 0x41, 0x81},
      {"$74", 0x018D7F, bank_01_8D7F_M1X0, 0x00, 0x40, 0x00, 0x00, 0x81},
      {"$74 with bit 6 clear", 0x018D7F, bank_01_8D7F_M1X0, 0x00, 0x3F, 0x00, 0x3F, 0x81},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(c.addr, c.fn, Script({0x50}, {{kContext + 0x0E, c.d0e}, {kContext + 0x85, c.d85},
                                                          {kContext + 0x80, c.d80}}));
    ExpectWaitBehind(r, kScript, c.what);  // Y stayed at the next opcode
    EXPECT_EQ(Ctx(r, 0x85), c.d85_after) << c.what;
    EXPECT_EQ(Ctx(r, 0x80), c.d80_after) << c.what;
  }
}

TEST_F(Range018800, OperandFormsOfTwentyEightTwoATwoEAndThreeC) {
  // $28: two words, high byte first (plain) or low byte first.
  for (uint8_t sel : {0x00, 0x80}) {
    RunResult r = RunNative(0x018DFF, fn_01_8DFF_M1X0,
                            Script({0x12, 0x34, 0x56, 0x78, 0x50}, {{kContext + 0x0E, sel}}));
    ExpectWaitBehind(r, kScript + 4, "$28");
    EXPECT_EQ(CtxWord(r, 0x68), sel ? 0x3412 : 0x1234);
    EXPECT_EQ(CtxWord(r, 0x6A), sel ? 0x7856 : 0x5678);
  }
  // At Y = $FFFE the last two bytes come from the next bank.
  GuestState st = Script({}, {{kContext + 0x0E, 0x00}});
  st.y = 0xFFFE;
  Put(&st, 0xFFFE, {0x12, 0x34});
  Put(&st, kBank7F, {0x56, 0x78});
  st.ram[0x0002] = 0x50;  // the next opcode, at $7E:0002
  RunResult r = RunNative(0x018DFF, fn_01_8DFF_M1X0, st);
  EXPECT_EQ(CtxWord(r, 0x68), 0x1234);
  EXPECT_EQ(CtxWord(r, 0x6A), 0x5678);
  EXPECT_EQ(CtxWord(r, 0x02), 0x0003);
  // $2A: the byte to $60, $63 cleared.
  struct Byte {
    uint8_t sel, in, out;
  } bytes[] = {{0x00, 0xA5, 0xA5}, {0x01, 0xA5, 0xAA}, {0x01, 0x36, 0x39}, {0x01, 0x0C, 0x0C}, {0x01, 0xF3, 0xF3}};
  for (const Byte &b : bytes) {
    r = RunNative(0x018E2A, fn_01_8E2A_M1X0, Script({b.in, 0x50}, {{kContext + 0x0E, b.sel}, {kContext + 0x63, 0x99}}));
    ExpectWaitBehind(r, kScript + 1, "$2A");
    EXPECT_EQ(Ctx(r, 0x60), b.out) << std::hex << (int)b.in;
    EXPECT_EQ(Ctx(r, 0x63), 0x00);
  }
  // The swapped forms of $2A, $32 and $2E shift the odd pair right: the
  // shift leaves the carry clear (bit 0 of the operand is masked off before
  // it), as the step that follows the last store finds it.
  struct Swap {
    uint32_t entry;
    uint8_t last_store, out_cell;
    Bytes script;
    uint32_t resume;
    uint8_t out;
  } swaps[] = {{0x018E2A, 0x63, 0x60, {0xA5, 0x50}, 0x018A08, 0xAA},
               {0x018EDD, 0x2A, 0x2A, {0xA5, 0x50}, 0x018A08, 0xAA},
               {0x018EA9, 0x38, 0x38, {0x12, 0xA5, 0x50}, 0x018A08, 0x0A},
               // $01:8E58: the second byte's bit 2 moves to bit 1; the Y step is a group of its own.
               {0x018E58, 0x62, 0x62, {0x12, 0xA5, 0x50}, 0x018E83, 0xA3}};
  for (const Swap &w : swaps) {
    GuestState swap = Script(w.script, {{kContext + 0x0E, 0x01}});
    swap.c = 1;
    EXPECT_EQ(RunWithDeadlineAtStore(w.entry, swap, kContext + w.last_store), 1u) << std::hex << w.entry;
    EXPECT_EQ(interp_bridge_lle_resume_pc(), w.resume) << std::hex << w.entry;
    EXPECT_EQ(g_cpu.c_flag, 0) << std::hex << w.entry;
    EXPECT_EQ(g_ram[kContext + w.out_cell], w.out) << std::hex << w.entry;
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
  // $2E: the pair to $39 and $38; cycles of the head 28 / 48.
  struct Pair {
    uint8_t sel, second, d38, d08;
    uint64_t cycles;
  } pairs[] = {{0x00, 0xA5, 0xA5, 0x77, 28}, {0x80, 0xA5, 0x0A, 0x0A, 48}, {0x80, 0x36, 0x09, 0x08, 48},
               {0x80, 0x0F, 0x0F, 0x0A, 48}, {0x80, 0xF0, 0x00, 0x00, 48}};
  for (const Pair &p : pairs) {
    r = RunNative(0x018EA9, fn_01_8EA9_M1X0,
                  Script({0x12, p.second, 0x50}, {{kContext + 0x0E, p.sel}, {kContext + 0x08, 0x77}}));
    ExpectWaitBehind(r, kScript + 2, "$2E");
    EXPECT_EQ(Ctx(r, 0x39), 0x12);
    EXPECT_EQ(Ctx(r, 0x38), p.d38) << std::hex << (int)p.second;
    EXPECT_EQ(Ctx(r, 0x08), p.d08) << std::hex << (int)p.second;
    EXPECT_EQ(HandlerCycles(r, kContext), p.cycles) << std::hex << (int)p.second;
  }
  // $3C: the pair to $61 and $62.
  struct Three {
    uint8_t sel, d45, first, second, d61, d62;
    uint64_t cycles;
  } threes[] = {{0x00, 0x00, 0x34, 0x92, 0x34, 0x92, 31}, {0x01, 0x00, 0xB4, 0x12, 0xB5, 0x14, 68},
                {0x01, 0x01, 0xB4, 0x12, 0x35, 0x14, 74},  {0x01, 0x00, 0x00, 0x06, 0x01, 0x06, 68},
                {0x01, 0x00, 0x00, 0xF9, 0x01, 0xF9, 68},  {0x01, 0x00, 0x00, 0x02, 0x01, 0x04, 68},
                {0x01, 0x00, 0x00, 0x04, 0x01, 0x02, 68}};
  for (const Three &t : threes) {
    r = RunNative(0x018E58, fn_01_8E58_M1X0,
                  Script({t.first, t.second, 0x50}, {{kContext + 0x0E, t.sel}, {kContext + 0x45, t.d45}}));
    ExpectWaitBehind(r, kScript + 2, "$3C");
    EXPECT_EQ(Ctx(r, 0x61), t.d61) << std::hex << (int)t.first << " " << (int)t.second;
    EXPECT_EQ(Ctx(r, 0x62), t.d62) << std::hex << (int)t.first << " " << (int)t.second;
    EXPECT_EQ(HandlerCycles(r, kContext), t.cycles) << std::hex << (int)t.first << " " << (int)t.second;
  }
}

TEST_F(Range018800, OneRunWaitOfTwoC) {
  // The opcode at $1234: it waits once, then goes on.
  GuestState st = Script({}, {{kContext + 0x60, 0x80}});
  st.ram[0x1234] = 0x2C;
  st.ram[0x1235] = 0x50;
  st.y = 0x1235;
  RunResult r = RunNative(0x018E90, fn_01_8E90_M1X0, st);
  ExpectReturned(r, "first");
  EXPECT_EQ(Ctx(r, 0x60), 0xC0);
  EXPECT_EQ(Ctx(r, 0x01), 0x01);
  EXPECT_EQ(CtxWord(r, 0x02), 0x1234);
  EXPECT_EQ(r.y, 0x1234);
  EXPECT_EQ(r.cycles, 29u);
  st.ram = r.ram;
  r = RunNative(0x018E90, fn_01_8E90_M1X0, st);
  ExpectWaitBehind(r, 0x1235, "second");
  EXPECT_EQ(Ctx(r, 0x60), 0x00);
  EXPECT_EQ(HandlerCycles(r, kContext), 18u);
  struct Case {
    uint8_t d60, after;
    bool waits;
  } cases[] = {{0x7F, 0x3F, false}, {0x00, 0x40, true}, {0x01, 0x41, true}};  // bit 6 alone decides
  for (const Case &c : cases) {
    GuestState q = Script({0x2C, 0x50}, {{kContext + 0x60, c.d60}});
    q.y = (uint16_t)(kScript + 1);
    r = RunNative(0x018E90, fn_01_8E90_M1X0, q);
    EXPECT_EQ(Ctx(r, 0x60), c.after) << (int)c.d60;
    EXPECT_EQ(CtxWord(r, 0x02), c.waits ? kScript : kScript + 2) << (int)c.d60;
  }
  // At offset $FFFF (Y = $0000 on entry) the resume word is $FFFF.
  GuestState w = Script({}, {{kContext + 0x60, 0x00}});
  w.y = 0x0000;
  EXPECT_EQ(CtxWord(RunNative(0x018E90, fn_01_8E90_M1X0, w), 0x02), 0xFFFF);
}

TEST_F(Range018800, TimedWaitCountsItsRunsThenGoesOn) {
  // Opcode $26 at $2000 with the count 3 and the pattern $44; a wait
  // behind it. Every run but the last waits on the opcode itself.
  GuestState st = Script({0x26, 0x03, 0x44, 0x50}, {{kContext + 0x05, 0x00}, {kContext + 0x31, 0x05},
                                                    {kContext + 0x81, 0x44}, {kContext + 0x34, 0x00}});
  st.y = (uint16_t)(kScript + 1);
  for (int run = 0; run < 3; ++run) {
    RunResult r = RunNative(0x018D96, fn_01_8D96_M1X0, st);
    ExpectReturned(r, "run");
    if (run < 2) {
      EXPECT_EQ(Ctx(r, 0x05), run == 0 ? 3 : 2) << run;
      EXPECT_EQ(Ctx(r, 0x01), 0x01) << run;
      EXPECT_EQ(CtxWord(r, 0x02), kScript) << run;
    } else {
      EXPECT_EQ(Ctx(r, 0x05), 1) << run;
    }
    st.ram = r.ram;
  }
  RunResult r = RunNative(0x018D96, fn_01_8D96_M1X0, st);
  ExpectWaitBehind(r, kScript + 3, "run out");
  EXPECT_EQ(Ctx(r, 0x05), 0x00);
  // The pattern is compared with $81 less its two low bits: $45 matches
  // $44, so the first run waits with $81 and the cells $68-$6B untouched.
  {
    GuestState q = Script({0x26, 0x03, 0x44, 0x50}, {{kContext + 0x05, 0x00}, {kContext + 0x31, 0x05},
                                                     {kContext + 0x81, 0x45}, {kContext + 0x34, 0x00}});
    q.y = (uint16_t)(kScript + 1);
    RunResult x = RunNative(0x018D96, fn_01_8D96_M1X0, q);
    ExpectReturned(x, "pattern less its low bits");
    EXPECT_EQ(Ctx(x, 0x05), 3);
    EXPECT_EQ(Ctx(x, 0x81), 0x45);
    EXPECT_EQ(CtxWord(x, 0x68), 0x0000);
    EXPECT_EQ(CtxWord(x, 0x6A), 0x0000);
  }
  // A phase byte with bit 7 set refreshes $81 and the cells $68-$6B.
  struct Case {
    uint8_t d31, d81;
    uint16_t d68, d6a;
  } cases[] = {{0x85, 0x45, 0xA1A1, 0xA0A0}, {0x80, 0x44, 0xA0A0, 0xA1A1}};
  for (const Case &c : cases) {
    GuestState q = Script({0x26, 0x03, 0x44, 0x50}, {{kContext + 0x05, 0x00}, {kContext + 0x31, c.d31}});
    q.y = (uint16_t)(kScript + 1);
    RunResult x = RunNative(0x018D96, fn_01_8D96_M1X0, q);
    EXPECT_EQ(Ctx(x, 0x31), c.d31 & 0x7F);
    EXPECT_EQ(Ctx(x, 0x75), c.d31 & 0x7F);
    EXPECT_EQ(Ctx(x, 0x81), c.d81);
    EXPECT_EQ(CtxWord(x, 0x68), c.d68);
    EXPECT_EQ(CtxWord(x, 0x6A), c.d6a);
    EXPECT_EQ(Ctx(x, 0x80), 0x81);
  }
  // The one-shot flag $34 runs first, also on the run that leaves the
  // opcode (dp $05 = 1), which touches $81 no more: $81 = $FF, $32 = $33.
  {
    GuestState q = Script({0x26, 0x03, 0x44, 0x50}, {{kContext + 0x05, 0x01}, {kContext + 0x31, 0x05},
                                                     {kContext + 0x34, 0x01}, {kContext + 0x33, 0x27},
                                                     {kContext + 0x32, 0x00}, {kContext + 0x81, 0x12}});
    q.y = (uint16_t)(kScript + 1);
    RunResult x = RunNative(0x018D96, fn_01_8D96_M1X0, q);
    EXPECT_EQ(Ctx(x, 0x34), 0x00);
    EXPECT_EQ(Ctx(x, 0x32), 0x27);
    EXPECT_EQ(Ctx(x, 0x81), 0xFF);
  }
  // The pattern at $FFFF + 1 comes from the next bank.
  GuestState q = Script({}, {{kContext + 0x05, 0x00}, {kContext + 0x31, 0x80}});
  q.y = 0xFFFF;
  q.ram[0xFFFF] = 0x03;
  q.ram[kBank7F] = 0x20;
  q.ram[0x0000] = 0x99;
  RunResult x = RunNative(0x018D96, fn_01_8D96_M1X0, q);
  EXPECT_EQ(Ctx(x, 0x81), 0x20);
}

// ---------------------------------------------------------------------------
// The step commands and the resets of $88 and $8A.

TEST_F(Range018800, StepCommandsMoveTheTwoWords) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    Bytes operands;
    uint8_t d0e, d8c;
    uint16_t d88, d8a;
    uint8_t d0c, d0d;
    uint16_t d88_after, d8a_after;
  } cases[] = {
      {"$1E +5", 0x018B84, bank_01_8B84_M1X0, {0x05}, 0, 0, 0x0080, 0x1000, 0x05, 0x66, 0x0085, 0x1000},
      {"$1E $7F to the top", 0x018B84, bank_01_8B84_M1X0, {0x7F}, 0, 0, 0x00B0, 0x1000, 0x7F, 0x66, 0x00B8, 0x1000},
      {"$1E $80 to zero", 0x018B84, bank_01_8B84_M1X0, {0x80}, 0, 0, 0x0080, 0x1000, 0x80, 0x66, 0x0048, 0x1000},
      {"$1E down", 0x018B84, bank_01_8B84_M1X0, {0x05}, 1, 0, 0x0080, 0x1000, 0x05, 0x66, 0x007B, 0x1000},
      {"$1C -128", 0x018B93, fn_01_8B93_M1X0, {0x80}, 1, 1, 0x0080, 0x1000, 0x66, 0x80, 0x0080, 0x0F80},
      {"$44 $7F", 0x018BA2, fn_01_8BA2_M1X0, {0x7F}, 0, 0, 0x0080, 0x1000, 0x08, 0xFF, 0x0088, 0x0FFF},
      {"$44 $80", 0x018BA2, fn_01_8BA2_M1X0, {0x80}, 0, 0, 0x0080, 0x1000, 0xF8, 0x01, 0x0078, 0x1001},
      {"$10 zero", 0x018BA7, bank_01_8BA7_M1X0, {0x00, 0x00}, 0, 0, 0x0080, 0x1000, 0x00, 0x00, 0x0080, 0x1000},
      {"$10 $7F $80", 0x018BA7, bank_01_8BA7_M1X0, {0x7F, 0x80}, 0, 0, 0x0048, 0x1000, 0x7F, 0x80, 0x00B8, 0x0F80},
      {"$42 down to the bottom", 0x018BCB, bank_01_8BCB_M1X0, {0x10}, 0, 1, 0x0050, 0x1000, 0x10, 0x66, 0x0048, 0x1000},
      {"$42 negative sum", 0x018BCB, bank_01_8BCB_M1X0, {0x80}, 0, 0, 0x0048, 0x1000, 0x80, 0x66, 0x0048, 0x1000},
      {"$42 $8C = $80", 0x018BCB, bank_01_8BCB_M1X0, {0x05}, 0, 0x80, 0x0080, 0x1000, 0x05, 0x66, 0x007B, 0x1000},
      {"$46 $F0", 0x018BE3, fn_01_8BE3_M1X0, {0xF0}, 0, 0, 0x0080, 0x1000, 0xFF, 0x01, 0x007F, 0x1001},
      {"$46 $88 by $8C", 0x018BE3, fn_01_8BE3_M1X0, {0x88}, 0, 1, 0x0080, 0x1000, 0xF8, 0xF8, 0x0088, 0x0FF8},
      {"$12", 0x018BE8, bank_01_8BE8_M1X0, {0xFF, 0x01}, 0, 0, 0x0080, 0x1234, 0xFF, 0x01, 0x007F, 0x1235},
  };
  for (const Case &c : cases) {
    Bytes script = c.operands;
    script.push_back(0x50);
    GuestState st = Script(script, {{kContext + 0x0E, c.d0e}, {kContext + 0x8C, c.d8c}, {kContext + 0x0C, 0x66},
                                    {kContext + 0x0D, 0x66}, {kContext + 0x80, 0x05}});
    PutWord(&st, kContext + 0x88, c.d88);
    PutWord(&st, kContext + 0x8A, c.d8a);
    RunResult r = RunNative(c.addr, c.fn, st);
    uint32_t used = c.addr == 0x018BA2 || c.addr == 0x018BE3 ? 1 : (uint32_t)c.operands.size();
    ExpectWaitBehind(r, kScript + used, c.what);
    EXPECT_EQ(Ctx(r, 0x0C), c.d0c) << c.what;
    EXPECT_EQ(Ctx(r, 0x0D), c.d0d) << c.what;
    EXPECT_EQ(CtxWord(r, 0x88), c.d88_after) << c.what;
    EXPECT_EQ(CtxWord(r, 0x8A), c.d8a_after) << c.what;
    EXPECT_EQ(Ctx(r, 0x80), 0x82) << c.what;
  }
  // The request byte through any of them.
  struct Req {
    uint8_t before, after;
  } reqs[] = {{0x00, 0x82}, {0x05, 0x82}, {0x80, 0x82}, {0xC0, 0xC2}, {0x81, 0x83}, {0xFF, 0xFF}};
  for (const Req &q : reqs) {
    RunResult r = RunNative(0x018B93, fn_01_8B93_M1X0, Script({0x01, 0x50}, {{kContext + 0x80, q.before}}));
    EXPECT_EQ(Ctx(r, 0x80), q.after) << std::hex << (int)q.before;
  }
  // The operand of $1E at DB:$FFFF: the next command at DB:$0000.
  GuestState st = Script({});
  st.y = 0xFFFF;
  st.ram[0xFFFF] = 0x01;
  st.ram[0x0000] = 0x50;
  RunResult r = RunNative(0x018B84, bank_01_8B84_M1X0, st);
  EXPECT_EQ(CtxWord(r, 0x02), 0x0001);
}

TEST_F(Range018800, ResetCommandsOfEightyEightAndEightyA) {
  RunResult r = RunNative(0x018D0C, fn_01_8D0C_M1X0, Script({0x50}, {{kContext + 0x88, 0x11}, {kContext + 0x8B, 0x22}}));
  ExpectWaitBehind(r, kScript, "$18");
  EXPECT_EQ(CtxWord(r, 0x88), 0x0080);
  EXPECT_EQ(CtxWord(r, 0x8A), 0x0088);
  struct Case {
    uint8_t s1, s2, d0e, d8c;
    uint16_t d88, d8a;
  } cases[] = {{0x10, 0xF0, 0x00, 0x00, 0x0090, 0x0078}, {0x10, 0xF0, 0x01, 0x01, 0x0090, 0x0078},
               {0x10, 0xF0, 0x01, 0x00, 0x0070, 0x0078}, {0x80, 0x7F, 0x00, 0x00, 0x0000, 0x0107},
               {0x80, 0x80, 0x00, 0x01, 0x0100, 0x0008}, {0x00, 0x00, 0x00, 0x80, 0x0080, 0x0088},
               {0x13, 0xF0, 0x01, 0x00, 0x006D, 0x0078}, {0x13, 0xF0, 0x00, 0x00, 0x0093, 0x0078}};
  for (const Case &c : cases) {
    GuestState st = Script({c.s1, c.s2, 0x50}, {{kContext + 0x0E, c.d0e}, {kContext + 0x8C, c.d8c}, {kContext + 0x88, 0x55}});
    st.dec = 0;
    r = RunNative(0x018D1C, fn_01_8D1C_M1X0, st);
    ExpectWaitBehind(r, kScript + 2, "$1A");
    EXPECT_EQ(CtxWord(r, 0x88), c.d88) << std::hex << (int)c.s1 << " " << (int)c.s2;
    EXPECT_EQ(CtxWord(r, 0x8A), c.d8a) << std::hex << (int)c.s1 << " " << (int)c.s2;
    EXPECT_EQ(Ctx(r, 0x0D), c.s2);
    EXPECT_EQ(r.m, 1);
  }
}

// ---------------------------------------------------------------------------
// Jumps, loops, script calls and the end of a script.

TEST_F(Range018800, JumpLoopAndScriptCall) {
  // $04: on at the operand word.
  RunResult r = RunNative(0x018B16, fn_01_8B16_M1X0, Script({0x05, 0x21}, {{0x2105, 0x50}}));
  ExpectWaitBehind(r, 0x2105, "$04");
  // $06 n then $08 back: the stretch runs n times (0: 256).
  struct Loop {
    uint8_t counter, after;
    bool back;
  } loops[] = {{0x03, 0x02, true}, {0x01, 0x00, false}, {0x00, 0xFF, true}};
  for (const Loop &l : loops) {
    GuestState st = Script({0x08, 0x00, 0x21, 0x50}, {{kContext + 0x04, l.counter}, {0x2100, 0x50}});
    st.y = (uint16_t)(kScript + 1);
    r = RunNative(0x018B26, fn_01_8B26_M1X0, st);
    EXPECT_EQ(Ctx(r, 0x04), l.after) << (int)l.counter;
    ExpectWaitBehind(r, l.back ? 0x2100 : kScript + 3, "$08");
  }
  r = RunNative(0x018B1D, fn_01_8B1D_M1X0, Script({0x00, 0x50}, {{kContext + 0x04, 0x09}}));
  ExpectWaitBehind(r, kScript + 1, "$06");
  EXPECT_EQ(Ctx(r, 0x04), 0x00);
  // $0A n: script n of the table at $06; n to $00; C = bit 7 of n.
  struct Call {
    uint8_t n;
    uint32_t word_at;
  } calls[] = {{0x04, kTable + 0x08}, {0x80, kTable + 0x00}, {0x85, kTable + 0x0A}};
  for (const Call &c : calls) {
    GuestState st = Script({c.n}, {{0x2100, 0x50}});
    PutWord(&st, kContext + 6, kTable);
    PutWord(&st, c.word_at, 0x2100);
    r = RunNative(0x018B36, bank_01_8B36_M1X0, st);
    ExpectWaitBehind(r, 0x2100, "$0A");
    EXPECT_EQ(Ctx(r, 0x00), c.n);
  }
  // The table read carries into the next bank.
  GuestState st = Script({0x02}, {{0x2100, 0x50}});
  PutWord(&st, kContext + 6, 0xFFFE);
  PutWord(&st, kBank7F + 0x0002 - 2 + 2, 0x2100);
  r = RunNative(0x018B36, bank_01_8B36_M1X0, st);
  ExpectWaitBehind(r, 0x2100, "$0A carry");
}

TEST_F(Range018800, EndOfScriptCommands) {
  // $0C: the end ($00 = $81, $8C cleared, bits 7 and 0 of $76 cleared).
  RunResult r = RunNative(0x018B68, fn_01_8B68_M1X0,
                          Script({}, {{kContext + 0x45, 0x00}, {kContext + 0x8C, 0x05}, {kContext + 0x76, 0xFF}}));
  ExpectReturned(r, "$0C end");
  EXPECT_EQ(Ctx(r, 0x00), 0x81);
  EXPECT_EQ(Ctx(r, 0x8C), 0x00);
  EXPECT_EQ(Ctx(r, 0x76), 0x7E);
  EXPECT_EQ(r.a & 0xFF, 0x81);
  // $0C with $45 set: the state from $45, on at the word $46.
  GuestState st = Script({}, {{kContext + 0x45, 0x07}, {kContext + 0x0E, 0x01}, {kContext + 0x85, 0xFF}, {0x2100, 0x50}});
  PutWord(&st, kContext + 0x46, 0x2100);
  r = RunNative(0x018B68, fn_01_8B68_M1X0, st);
  ExpectWaitBehind(r, 0x2100, "$0C resume");
  EXPECT_EQ(Ctx(r, 0x00), 0x07);
  EXPECT_EQ(Ctx(r, 0x45), 0x00);
  EXPECT_EQ(Ctx(r, 0x0E), 0x00);
  EXPECT_EQ(Ctx(r, 0x85), 0xBF);
  // $86: $22 with bit 7 clear goes on in $8B68 (here its end).
  r = RunNative(0x018B4A, fn_01_8B4A_M1X0, Script({}, {{kContext + 0x22, 0x7F}, {kContext + 0x45, 0x00}}));
  ExpectReturned(r, "$86 to $0C");
  EXPECT_EQ(Ctx(r, 0x00), 0x81);
  EXPECT_EQ(Ctx(r, 0x22), 0x7F);
  // $86 with the looked-up byte's bit 7 set: $00 = that byte, $0B96 + 1.
  st = Script({}, {{kContext + 0x22, 0x80}, {0x087F, 0x00}, {0x3010, 0x85}, {0x0B96, 0xFF}});
  PutWord(&st, kContext + 0x91, 0x0000);
  PutWord(&st, 0x800E, 0x3000);
  PutWord(&st, 0x3000, 0x3010);
  r = RunNative(0x018B4A, fn_01_8B4A_M1X0, st);
  ExpectReturned(r, "$86 end");
  EXPECT_EQ(Ctx(r, 0x00), 0x85);
  EXPECT_EQ(Ctx(r, 0x22), 0x00);
  EXPECT_EQ(r.ram[0x0B96], 0x00);
  EXPECT_EQ(r.tier_calls, 0);
}

TEST_F(Range018800, CommandsFourteenAndSixteenInBothForms) {
  struct Case {
    uint8_t d0e, d8c;
    Bytes operands;
    uint8_t d1a, d1b;
    uint16_t d1c;  // $1C (and $1D for $16)
  } c14[] = {{0, 0, {0x11, 0x22, 0x33}, 0x81, 0x11, 0x22}, {1, 0, {0x11, 0x22, 0x33}, 0x81, 0x11, 0x33}},
    c16[] = {{0, 0, {0x11, 0x01, 0x00}, 0x82, 0x11, 0x0001}, {1, 0, {0x11, 0x01, 0x00}, 0x82, 0x11, 0xFFFF},
             {0, 1, {0x11, 0x00, 0x00}, 0x82, 0x11, 0x0000}, {0, 1, {0x11, 0x00, 0x80}, 0x82, 0x11, 0x8000},
             {5, 5, {0x11, 0x34, 0x12}, 0x82, 0x11, 0x1234}};
  for (const Case &c : c14) {
    Bytes script = c.operands;
    script.push_back(0x50);
    RunResult r = RunNative(0x018CBD, bank_01_8CBD_M1X0,
                            Script(script, {{kContext + 0x0E, c.d0e}, {kContext + 0x8C, c.d8c}, {kContext + 0x1D, 0x99}}));
    ExpectWaitBehind(r, kScript + 3, "$14");
    EXPECT_EQ(Ctx(r, 0x1A), c.d1a);
    EXPECT_EQ(Ctx(r, 0x1B), c.d1b);
    EXPECT_EQ(Ctx(r, 0x1C), c.d1c);
    EXPECT_EQ(Ctx(r, 0x1D), 0x99);
  }
  for (const Case &c : c16) {
    Bytes script = c.operands;
    script.push_back(0x50);
    for (uint16_t d : {kContext, (uint16_t)(kContext + 1)}) {
      GuestState st = Script(script, {});
      st.d = d;
      st.ram[d + 0x0E] = c.d0e;
      st.ram[d + 0x8C] = c.d8c;
      RunResult r = RunNative(0x018CE3, fn_01_8CE3_M1X0, st);
      EXPECT_EQ(r.ram[d + 0x1A], c.d1a);
      EXPECT_EQ(r.ram[d + 0x1B], c.d1b);
      EXPECT_EQ(r.ram[d + 0x1C] | r.ram[d + 0x1D] << 8, c.d1c) << std::hex << c.d1c;
      EXPECT_EQ(r.ram[d + 0x02] | r.ram[d + 0x03] << 8, kScript + 4);
    }
  }
}

// ---------------------------------------------------------------------------
// Flag-free aliases.

// Runs the alias on a booted machine with the flags and PB given; the work
// RAM afterwards and how many interpreter runs it started.
std::pair<std::vector<uint8_t>, int> RunAlias(void (*alias)(CpuState *), GuestState st, uint8_t pb) {
  BootNative();
  EnterState(st);
  g_cpu.PB = pb;
  interp_tier_reset_hit_count();
  CallAliasUnderBound(alias);
  std::vector<uint8_t> ram(g_ram, g_ram + 0x2000);
  int tier = interp_tier_hit_count();
  Shutdown();
  return {ram, tier};
}

TEST_F(Range018800, AliasesRunTheVariantOnlyUnderItsFlags) {
  // $8904 counts its byte natively with M = 1; with a 16-bit accumulator or
  // 8-bit index registers the interpreter runs it from $01:8904 (the word
  // $2B-$2C counts down with M = 0), whatever PB is.
  struct Case {
    uint8_t m, xf, pb;
    uint16_t after;
    bool interpreted;
  } cases[] = {{1, 0, 0x01, 0x0100, false}, {0, 0, 0x01, 0x00FF, true}, {0, 0, 0x00, 0x00FF, true},
               {1, 1, 0x7E, 0x0100, true}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = c.m;
    st.xf = c.xf;
    st.ram[0x2B] = 0x00;
    st.ram[0x2C] = 0x01;
    auto [ram, tier] = RunAlias(fn_01_8904, st, c.pb);
    EXPECT_EQ(ram[0x2B] | ram[0x2C] << 8, c.after) << (int)c.m << (int)c.xf;
    EXPECT_EQ(tier > 0, c.interpreted) << (int)c.m << (int)c.xf;
  }
  // $8C2C's alias runs its M0X0 variant natively.
  GuestState st = PlainState();
  st.m = 0;
  PutWord(&st, 0x0A, 0x0060);
  auto [ram, tier] = RunAlias(fn_01_8C2C, st, 0x01);
  EXPECT_EQ(ram[0x88] | ram[0x89] << 8, 0x0060);
  EXPECT_EQ(tier, 0);
  // The rows: $8C2C has no M1X0 slot, no other entry an M0X0 slot.
  EXPECT_EQ(DispatchRow(0x018C2C)->fn[2], nullptr);
  EXPECT_EQ(DispatchRow(0x018CB0)->fn[0], nullptr);
}

// ---------------------------------------------------------------------------
// Deadlines (RunWithDeadlineAtStore: the next group start yields).

TEST_F(Range018800, DeadlineAfterTheMarkerYieldsAtTheStepWithoutRepeatingTheStore) {
  GuestState st = Script({0x36, 0x50}, {{kContext + 0x76, 0x00}});
  EXPECT_EQ(RunWithDeadlineAtStore(0x018F0C, st, kContext + 0x76), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x018A08u);
  EXPECT_EQ(g_cpu.Y, kScript);  // the next opcode is still to be read
  EXPECT_EQ(g_ram[kContext + 0x76], 0x81);
  EXPECT_EQ(DeadlineCellStores(), 1u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Range018800, DeadlineInAStartYieldsWithTheRequestAlreadyTaken) {
  // D+$90 is no $200C: the store of the stripped state leads to $89AD.
  GuestState st = Frame(0xF3, 0x44, 0x5555, {0x50});
  PutWord(&st, kContext + 0x90, 0x1234);
  EXPECT_EQ(RunWithDeadlineAtStore(0x018991, st, kContext + 0x00), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x0189ADu);
  EXPECT_EQ(g_ram[kContext + 0x00], 0x73);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Range018800, DeadlineBeforeTheNegationOfSixteenResumesThere) {
  GuestState st = Script({0x11, 0x01, 0x00, 0x50}, {{kContext + 0x0E, 0x01}, {kContext + 0x8C, 0x00}});
  EXPECT_EQ(RunWithDeadlineAtStore(0x018CE3, st, kContext + 0x1B), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x018CFAu);
  EXPECT_EQ(g_ram[kContext + 0x1A], 0x82);
  EXPECT_EQ(g_ram[kContext + 0x1B], 0x11);
  EXPECT_EQ(g_cpu.Y, kScript + 1);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// Handler subroutines.

RunResult RunSub(uint32_t addr, RecompFn fn, const Cells &cells, const Bytes &script = {}, int m = 1) {
  GuestState st = Script(script, cells);
  st.d = 0;
  st.m = (uint8_t)m;
  return RunNative(addr, fn, st);
}

TEST_F(Range018800, PackedStepBytesGiveTwoNonzeroSteps) {
  struct Case {
    uint8_t byte, step0c, step0d;
  } cases[] = {{0x00, 0x01, 0x01}, {0x77, 0x08, 0x08}, {0x88, 0xF8, 0xF8},
               {0x7F, 0x08, 0xFF}, {0xF0, 0xFF, 0x01}, {0xFF, 0xFF, 0xFF}};
  for (const Case &c : cases) {
    RunResult r = RunSub(0x018C89, fn_01_8C89_M1X0, {}, {c.byte});
    EXPECT_EQ(r.ram[0x0C], c.step0c) << std::hex << (int)c.byte;
    EXPECT_EQ(r.ram[0x0D], c.step0d) << std::hex << (int)c.byte;
    EXPECT_EQ(r.ram[0x08], c.byte);
    EXPECT_EQ(r.y, kScript + 1);
  }
}

TEST_F(Range018800, ClampHoldsTheSteppedWordBetween48AndB8) {
  struct Case {
    uint16_t sum, stored;
  } cases[] = {{0x0047, 0x0048}, {0x0048, 0x0048}, {0x0049, 0x0049}, {0x00B8, 0x00B8},
               {0x00B9, 0x00B8}, {0x7FFF, 0x00B8}, {0x8000, 0x0048}, {0xFFFF, 0x0048}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = 0;
    st.n = c.sum >> 15;  // as the caller's add leaves it
    PutWord(&st, 0x0A, c.sum);
    RunResult r = RunNative(0x018C2C, fn_01_8C2C_M0X0, st);
    EXPECT_EQ(Word(r, 0x88), c.stored) << std::hex << c.sum;
    EXPECT_EQ(r.m, 0);
  }
  // Entered with N set it stores $0048 whatever $0A holds.
  GuestState st = PlainState();
  st.m = 0;
  st.n = 1;
  PutWord(&st, 0x0A, 0x0060);
  EXPECT_EQ(Word(RunNative(0x018C2C, fn_01_8C2C_M0X0, st), 0x88), 0x0048);
}

TEST_F(Range018800, StepRoutinesAddOrSubtractTheSignedStep) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t step0c;
    uint16_t d88, d08, d88_after;
  } cases[] = {
      {"add 0", 0x018C52, fn_01_8C52_M1X0, 0x00, 0x0080, 0x0000, 0x0080},
      {"sub 0", 0x018C09, fn_01_8C09_M1X0, 0x00, 0x0080, 0x0000, 0x0080},
      {"add -128", 0x018C52, fn_01_8C52_M1X0, 0x80, 0x0080, 0xFF80, 0x0048},
      {"sub -128", 0x018C09, fn_01_8C09_M1X0, 0x80, 0x0040, 0x0080, 0x00B8},
      {"add 5 at the top", 0x018C52, fn_01_8C52_M1X0, 0x05, 0x00B8, 0x0005, 0x00B8},
      {"add -3", 0x018C52, fn_01_8C52_M1X0, 0xFD, 0x0080, 0xFFFD, 0x007D},
  };
  for (const Case &c : cases) {
    Cells cells = {{0x0C, c.step0c}, {0x88, (uint8_t)c.d88}, {0x89, (uint8_t)(c.d88 >> 8)}, {0x0A, 0x5A}};
    RunResult r = RunSub(c.addr, c.fn, cells);
    EXPECT_EQ(Word(r, 0x08), c.d08) << c.what;
    EXPECT_EQ(Word(r, 0x88), c.d88_after) << c.what;
    if (c.d08 == 0) {
      EXPECT_EQ(r.ram[0x0A], 0x5A) << c.what;  // untouched
    }
    EXPECT_EQ(r.m, 1) << c.what;
  }
  // $8BBF picks the direction by $0E.
  RunResult add = RunSub(0x018BBF, fn_01_8BBF_M1X0, {{0x0E, 0x00}, {0x0C, 0x05}, {0x88, 0x80}});
  RunResult sub = RunSub(0x018BBF, fn_01_8BBF_M1X0, {{0x0E, 0x01}, {0x0C, 0x05}, {0x88, 0x80}});
  EXPECT_EQ(Word(add, 0x88), 0x0085);
  EXPECT_EQ(Word(sub, 0x88), 0x007B);
  // $8C71 wraps and writes back a zero step.
  struct Wrap {
    uint16_t d8a;
    uint8_t step;
    uint16_t after;
  } wraps[] = {{0xFFFF, 0x01, 0x0000}, {0x0000, 0xFF, 0xFFFF}, {0x1234, 0x00, 0x1234}};
  for (const Wrap &w : wraps) {
    RunResult r = RunSub(0x018C71, fn_01_8C71_M1X0, {{0x0D, w.step}, {0x8A, (uint8_t)w.d8a}, {0x8B, (uint8_t)(w.d8a >> 8)}});
    EXPECT_EQ(Word(r, 0x8A), w.after) << std::hex << w.d8a;
  }
}

TEST_F(Range018800, RequestSettersRaiseTheirBits) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t before, after;
  } cases[] = {
      {0x018CB0, fn_01_8CB0_M1X0, 0x00, 0x82},   {0x018CB0, fn_01_8CB0_M1X0, 0x7F, 0x82},
      {0x018CB0, fn_01_8CB0_M1X0, 0x80, 0x82},   {0x018CB0, fn_01_8CB0_M1X0, 0x81, 0x83},
      {0x018CB0, fn_01_8CB0_M1X0, 0xFF, 0xFF},   {0x018D89, fn_01_8D89_M1X0, 0x00, 0x81},
      {0x018D89, fn_01_8D89_M1X0, 0x7E, 0x81},   {0x018D89, fn_01_8D89_M1X0, 0x80, 0x81},
      {0x018D89, fn_01_8D89_M1X0, 0x82, 0x83},   {0x018984, bank_01_8984_M1X0, 0x00, 0x84},
      {0x018984, bank_01_8984_M1X0, 0x82, 0x86}, {0x018984, bank_01_8984_M1X0, 0x41, 0x84},
  };
  for (const Case &c : cases) {
    RunResult r = RunSub(c.addr, c.fn, {{0x80, c.before}});
    EXPECT_EQ(r.ram[0x80], c.after) << std::hex << c.addr << " " << (int)c.before;
  }
}

TEST_F(Range018800, TwoPassWaitAndStoreSubroutine) {
  struct Case {
    uint8_t d05, count, d05_after;
    int y_move;
  } cases[] = {{0x7F, 0x07, 0x80, -2}, {0xC0, 0x00, 0x00, +1}};
  for (const Case &c : cases) {
    GuestState st = Script({c.count}, {{0x05, c.d05}});
    st.d = 0;
    RunResult r = RunNative(0x018FD4, bank_01_8FD4_M1X0, st);
    EXPECT_EQ(r.ram[0x01], c.count);
    EXPECT_EQ(r.ram[0x05], c.d05_after);
    EXPECT_EQ(r.y, (uint16_t)(kScript + c.y_move));
    EXPECT_EQ(Word(r, 0x02), r.y);
  }
  RunResult r = RunSub(0x018FF9, bank_01_8FF9_M1X0, {}, {0x5A, 0x34, 0x12});
  EXPECT_EQ(r.ram[0x1234], 0x5A);
  EXPECT_EQ(r.x, 0x1234);
  EXPECT_EQ(r.y, kScript + 3);
}

// ---------------------------------------------------------------------------
// Direct-page counters, the call chain and the two-phase countdown.

RunResult RunDp(uint32_t addr, RecompFn fn, const Cells &cells) {
  GuestState st = PlainState();
  for (auto &c : cells) st.ram[c.first] = c.second;
  return RunNative(addr, fn, st);
}

TEST_F(Range018800, PhaseTimerReloadsInitialisesOrCounts) {
  struct Case {
    const char *what;
    Cells cells;
    uint8_t d31, d32;
  } cases[] = {
      {"mode bit 7: reload", {{0x00, 0x80}, {0x31, 0x00}, {0x32, 0x05}, {0x33, 0x09}}, 0x82, 0x09},
      {"count", {{0x31, 0x00}, {0x32, 0x05}, {0x33, 0x09}}, 0x00, 0x04},
      {"at 0: reload", {{0x31, 0x82}, {0x32, 0x00}, {0x33, 0x09}}, 0x80, 0x09},
      {"init, $0875 bit 0 clear", {{0x31, 0x02}, {0x32, 0x90}, {0x33, 0x85}}, 0x80, 0x85},
      {"init, $0875 bit 0 set", {{0x31, 0x00}, {0x32, 0xFF}, {0x33, 0x09}, {0x0875, 0x01}}, 0x82, 0x09},
      {"reload 0 at 0", {{0x31, 0x80}, {0x32, 0x00}, {0x33, 0x00}}, 0x82, 0x00},
  };
  for (const Case &c : cases) {
    RunResult r = RunDp(0x01884C, fn_01_884C_M1X0, c.cells);
    ExpectReturned(r, c.what);
    EXPECT_EQ(r.ram[0x31], c.d31) << c.what;
    EXPECT_EQ(r.ram[0x32], c.d32) << c.what;
  }
}

TEST_F(Range018800, WordCountdownByMode) {
  struct Case {
    const char *what;
    Cells cells;
    uint16_t d3a;
    uint8_t d38, d39;
  } cases[] = {
      {"$9A counts", {{0x00, 0x9A}, {0x3A, 0x01}}, 0x0000, 0x00, 0x00},
      {"$9A at 0 sets bit 6", {{0x00, 0x9A}}, 0x0000, 0x40, 0x00},
      {"$1A with bit 6 counts", {{0x00, 0x1A}, {0x38, 0x40}, {0x3A, 0x05}}, 0x0004, 0x40, 0x00},
      {"$1A at 0 sets bit 6 alone", {{0x00, 0x1A}, {0x38, 0x01}}, 0x0000, 0x41, 0x00},
      {"$1A at 0 sets bit 6 of a clear $38", {{0x00, 0x1A}, {0x38, 0x00}}, 0x0000, 0x40, 0x00},
      {"start from index 3", {{0x00, 0x81}, {0x39, 0x03}, {0x3A, 0x99}}, 0x0010, 0x8F, 0x00},
      {"idle", {{0x00, 0x01}, {0x38, 0x00}, {0x3A, 0x05}}, 0x0005, 0x00, 0x00},
      {"counting", {{0x00, 0x01}, {0x38, 0x80}, {0x3A, 0x05}}, 0x0004, 0x80, 0x00},
      {"request waits", {{0x00, 0x01}, {0x39, 0x02}, {0x38, 0x80}, {0x3A, 0x00}}, 0x0000, 0x80, 0x02},
  };
  for (const Case &c : cases) {
    RunResult r = RunDp(0x01887C, fn_01_887C_M1X0, c.cells);
    ExpectReturned(r, c.what);
    EXPECT_EQ(Word(r, 0x3A), c.d3a) << c.what;
    EXPECT_EQ(r.ram[0x38], c.d38) << c.what;
    EXPECT_EQ(r.ram[0x39], c.d39) << c.what;
  }
  // The start path with a nonzero B: only $39 indexes; back with M = 1.
  GuestState st = PlainState();
  st.a = 0x7700;
  st.ram[0x00] = 0x81;
  st.ram[0x39] = 0x06;
  RunResult r = RunNative(0x01887C, fn_01_887C_M1X0, st);
  EXPECT_EQ(Word(r, 0x3A), ImageWord(0x88C6 + 12));
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.a, (uint16_t)((ImageWord(0x88C6 + 12) & 0xFF00) | 0x8F));
}

TEST_F(Range018800, HandOverByteCountdownAndConditionalClear) {
  RunResult r = RunDp(0x0188EE, fn_01_88EE_M1X0, {{0x35, 0x01}, {0x0BC1, 0x01}, {0x36, 0x34}, {0x37, 0x12}});
  EXPECT_EQ(r.ram[0x35], 0x00);
  EXPECT_EQ(Word(r, 0x02), 0x1234);
  EXPECT_EQ(r.ram[0x01], 0x01);
  r = RunDp(0x0188EE, fn_01_88EE_M1X0, {{0x35, 0x01}, {0x0BC1, 0x02}});
  EXPECT_EQ(r.ram[0x35], 0x01);  // still pending
  EXPECT_EQ(r.a & 0xFF, 0x01);
  r = RunDp(0x018904, fn_01_8904_M1X0, {{0x2B, 0x00}});
  EXPECT_EQ(r.ram[0x2B], 0x00);
  EXPECT_EQ(r.z, 1);
  r = RunDp(0x018904, fn_01_8904_M1X0, {{0x2B, 0x02}});
  EXPECT_EQ(r.ram[0x2B], 0x01);
  struct Clear {
    uint8_t d40, d11, after;
  } clears[] = {{0x80, 0x00, 0x00}, {0x80, 0x80, 0x80}, {0x01, 0x00, 0x01}, {0x7F, 0x00, 0x7F}, {0x00, 0x00, 0x00}};
  for (const Clear &c : clears) {
    r = RunDp(0x01890C, fn_01_890C_M1X0, {{0x40, c.d40}, {0x11, c.d11}});
    EXPECT_EQ(r.ram[0x40], c.after) << std::hex << (int)c.d40 << " " << (int)c.d11;
  }
}

TEST_F(Range018800, TwoPhaseCountdownAlternates) {
  // dp $58 = $80: the second phase once, then off.
  GuestState st = PlainState();
  st.ram[0x58] = 0x80;
  RunResult r = RunNative(0x018925, fn_01_8925_M1X0, st);
  EXPECT_EQ(r.ram[0x58], 0x00);
  EXPECT_EQ(r.ram[0x5B], 0x01);
  EXPECT_EQ(r.ram[0x5A], 0x01);
  EXPECT_EQ(r.ram[0x80], 0x82);
  // dp $58 = $81, $59 = $32: phase 0 for two calls (each $84), then phase 1
  // for three calls ($82 once), then phase 0 again.
  st = PlainState();
  st.ram[0x58] = 0x81;
  st.ram[0x59] = 0x32;
  struct Step {
    uint8_t d5a, d5b, d80;
  } steps[] = {{2, 0, 0x84}, {1, 0, 0x84}, {3, 1, 0x82}, {2, 1, 0x00}, {1, 1, 0x00}, {2, 0, 0x84}};
  for (const Step &s : steps) {
    st.ram[0x80] = 0x00;
    r = RunNative(0x018925, fn_01_8925_M1X0, st);
    ExpectReturned(r, "countdown");
    EXPECT_EQ(r.ram[0x5A], s.d5a);
    EXPECT_EQ(r.ram[0x5B], s.d5b);
    EXPECT_EQ(r.ram[0x80], s.d80);
    st.ram = r.ram;
  }
  // Held with bit 7 of $00 clear: no counting, $8CB0 not again.
  st = PlainState();
  st.ram[0x58] = 0x01;
  st.ram[0x5B] = 0x81;
  st.ram[0x5A] = 0x05;
  r = RunNative(0x018925, fn_01_8925_M1X0, st);
  EXPECT_EQ(r.ram[0x5A], 0x05);
  EXPECT_EQ(r.ram[0x80], 0x00);
  // Released with bit 7 of $00 set: the hold bit 7 of $5B cleared, the
  // phase bit 0 kept, the count untouched.
  st.ram[0x00] = 0x80;
  r = RunNative(0x018925, fn_01_8925_M1X0, st);
  EXPECT_EQ(r.ram[0x5B], 0x01);
  EXPECT_EQ(r.ram[0x5A], 0x05);
  // A restart takes the first phase's length from the low nibble of $59
  // alone.
  struct Restart {
    uint8_t d59, d5a;
  } restarts[] = {{0x35, 0x05}, {0xA7, 0x07}, {0x0F, 0x0F}, {0xF1, 0x01}};
  for (const Restart &c : restarts) {
    st = PlainState();
    st.ram[0x58] = 0x81;
    st.ram[0x59] = c.d59;
    r = RunNative(0x018925, fn_01_8925_M1X0, st);
    EXPECT_EQ(r.ram[0x5A], c.d5a) << std::hex << (int)c.d59;
    EXPECT_EQ(r.ram[0x5B], 0x00) << std::hex << (int)c.d59;
  }
  // A low nibble of 0 gives a first phase of 256 calls.
  st = PlainState();
  st.ram[0x58] = 0x81;
  st.ram[0x59] = 0x10;
  r = RunNative(0x018925, fn_01_8925_M1X0, st);
  EXPECT_EQ(r.ram[0x5A], 0x00);
  st.ram = r.ram;
  r = RunNative(0x018925, fn_01_8925_M1X0, st);
  EXPECT_EQ(r.ram[0x5A], 0xFF);
  EXPECT_EQ(r.ram[0x5B] & 1, 0);
}

TEST_F(Range018800, CallChainReturnsThroughItsThreeCalls) {
  GuestState st = PlainState();
  RunResult r = RunNative(0x01891A, fn_01_891A_M1X0, st);
  ExpectReturned(r, "chain");
  EXPECT_EQ(r.pb, 0x01);
}

}  // namespace
}  // namespace gamecode::range_018800

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

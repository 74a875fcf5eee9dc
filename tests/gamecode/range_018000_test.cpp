// The generated routines of bank 01 $8000-$87FF on the reconstructed image:
// their dispatch rows and names, the far-call slots, the two command streams
// and the record and save-RAM routines, run natively.
//
// Sections, in file order: Rows, wrappers and aliases; Far-call slots; The
// $8103 stream; The run starter $80E7; The $8400 stream and its tick; $8359
// and its writers of DB:$1000; Request selector $8685; $87BF, $87F0 and $87E8; The
// record routine $803F; Save RAM through the bus; The register stores of each
// entry's first case line.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp816.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                       \
  X(8000, fn) X(8006, fn) X(8009, bank) X(800C, fn) X(800F, fn) X(8012, bank) X(8015, fn)      \
  X(802A, fn) X(802D, fn) X(8030, fn) X(8033, fn) X(8036, fn) X(8039, fn) X(803C, fn)          \
  X(803F, fn) X(8069, fn) X(8086, fn) X(80E7, fn) X(8103, bank) X(8146, fn) X(8149, fn)        \
  X(8165, fn) X(817D, fn) X(8187, bank) X(8194, bank) X(81BC, bank) X(81D3, bank)              \
  X(81E5, bank) X(81EA, bank) X(8205, bank) X(820F, bank) X(8222, bank) X(8241, bank)          \
  X(8245, bank) X(8259, bank) X(8262, bank) X(8278, bank) X(828C, bank) X(8292, bank)          \
  X(82AE, bank) X(82C2, bank) X(8318, bank) X(834D, bank) X(8353, bank) X(8359, fn)            \
  X(83A4, fn) X(83B2, bank) X(83D0, fn) X(8400, fn) X(8473, fn) X(8489, fn) X(8499, bank)      \
  X(84A0, bank) X(84AD, bank) X(84C4, fn) X(84CD, fn) X(84D5, fn) X(84E6, fn) X(850E, fn)      \
  X(8536, fn) X(8547, fn) X(854E, fn) X(856D, fn) X(8576, fn) X(857F, fn) X(8588, fn)          \
  X(85B1, fn) X(85DB, fn) X(85F2, fn) X(85FB, fn) X(8615, fn) X(861B, fn) X(8626, fn)          \
  X(8642, fn) X(8673, bank) X(8685, fn) X(87AF, fn) X(87B2, fn) X(87BF, fn) X(87E8, bank)      \
  X(87F0, fn)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_018000 {
namespace {

class Range018000 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

// M1X0, zeroed work RAM, D = 0, DB = 0, entered by JSR.

// Byte cells of work RAM: offset and value.
using Cells = std::vector<std::pair<uint16_t, uint8_t>>;
void Poke(GuestState *st, const Cells &cells) {
  for (auto &cell : cells) st->ram[cell.first] = cell.second;
}
uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) { return (uint16_t)(ram[off] | ram[off + 1] << 8); }

// Boots, enters the state, runs `before` (save RAM and the like), then fn.
uint32_t Call(RecompFn fn, const GuestState &st, const std::function<void()> &before = {}) {
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  if (before) before();
  interp_tier_reset_hit_count();
  uint32_t result = 0;
  CallUnderBound(fn, &result);
  return result;
}

uint8_t Sram(uint16_t addr) { return cpu_read8(&g_cpu, 0x70, addr); }
void SetSram(uint16_t addr, uint8_t v) { cpu_write8(&g_cpu, 0x70, addr, v); }

// The check value of the 128-byte save-RAM record at r as its closed form
// gives it: the 16-bit sum of the bytes +4 to +127 and of (r + k) AND $0FFF
// for k = 1 to 123, its low byte inverted.
uint16_t CheckValue(uint16_t r) {
  uint32_t sum = 0;
  for (int i = 4; i < 128; ++i) sum += Sram((uint16_t)(r + i));
  for (int k = 1; k <= 123; ++k) sum += (uint32_t)((r + k) & 0x0FFF);
  return (uint16_t)((sum & 0xFF00) | (~sum & 0xFF));
}
// Seals the record at r: +0 = $01, +3 = $00, +1/+2 its check value.
void SealRecord(uint16_t r) {
  SetSram(r, 0x01);
  SetSram((uint16_t)(r + 3), 0x00);
  uint16_t v = CheckValue(r);
  SetSram((uint16_t)(r + 1), (uint8_t)v);
  SetSram((uint16_t)(r + 2), (uint8_t)(v >> 8));
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

// The value the slot $00:FFA0 leaves in $004D: the byte its routine $00:CC96
// reads from the step table at $00:BC2F (test data of the image).
uint8_t ValueStep(uint8_t v) { return GuestImage()[0x3C2F + v]; }

TEST_F(Range018000, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  ASSERT_EQ(sizeof rows / sizeof rows[0], 81u);
  EXPECT_EQ(DispatchRowsIn(0x018000, 0x0187FF), 81u);
  for (const Expect &e : rows) {
    EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0));
  }
  // The aliases link under their names.
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// ---------------------------------------------------------------------------
// Far-call slots.

TEST_F(Range018000, SlotsReachTheirTargetsAndReturnToTheJslCaller) {
  // The slots $8006-$8012 lead to bank 0D's unpacker, which leaves its byte
  // count in X and A: $8006 and $8009 with A = the bank of a stream table of
  // the image and X = $8000 + 2k (stream k, 40 bytes), $800C and $8012 with
  // a stream header at $7F:8000 and $7E:8000 (two groups, 32 bytes; $800C
  // returns the output offset $8000 + 32).
  struct Case {
    uint32_t slot;
    RecompFn fn;
    uint8_t bank;  // the stream's bank in A for the unpacker slots, else 0
    uint16_t x;    // what the target leaves in X
    uint16_t a;    // and in A (the idle state machine of $DC19 reads its zero
                   // state byte under D = $0C00, which it loaded through A)
    int tier_calls;  // 1: the target, not configured yet
  } cases[] = {{0x018006, fn_01_8006_M1X0, 0x07, 0x0028, 0x0028, 0},
               {0x018009, bank_01_8009_M1X0, 0x0E, 0x0028, 0x0028, 0},
               {0x01800C, fn_01_800C_M1X0, 0x7F, 0x8020, 0x8020, 0},
               {0x018012, bank_01_8012_M1X0, 0x7E, 0x0020, 0x0020, 0},
               {0x018015, fn_01_8015_M1X0, 0, 0x1234, 0x0C00, 0},
               {0x01803C, fn_01_803C_M1X0, 0, 0x1234, 0x5500, 0}};
  const uint8_t header[] = {0x16, 0x00, 0x0F, 0xAA, 0xA5, 0x11, 0x22, 0x33, 0x44, 0x00, 0x55,
                            0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x99};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.x = 0x1234;
    st.a = 0x5566;
    if (c.bank) {
      st.a = (uint16_t)(0x5500 | c.bank);
      st.x = 0x8004;
      st.y = 0x1000;  // $8009: the output offset in bank $7F
      memcpy(&st.ram[0x8000], header, sizeof header);
      memcpy(&st.ram[0x18000], header, sizeof header);
    }
    RunResult r = RunNative(c.slot, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.slot;
    EXPECT_EQ(r.x, c.x) << std::hex << c.slot;
    EXPECT_EQ(r.a, c.a) << std::hex << c.slot;
    EXPECT_EQ(r.s, kStackTop) << std::hex << c.slot;
    EXPECT_EQ(r.pb, 0x00) << std::hex << c.slot;
    EXPECT_EQ(r.stack_depth, 0) << std::hex << c.slot;
    EXPECT_EQ(r.tier_calls, c.tier_calls) << std::hex << c.slot;
  }
}

TEST_F(Range018000, Slot8033RunsTheCodeOf8030ForThreeCyclesMore) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.ram[0x0607] = 0;
  st.ram[0x0609] = 0x12;
  st.ram[0x060A] = 0x34;
  uint64_t c30 = 0, c33 = 0;
  std::vector<uint8_t> ram30;
  uint8_t s30[2] = {};
  auto sealed = [] { SealRecord(0x0100); };  // the record $0608 = 0 selects
  ASSERT_EQ(Call(fn_01_8030_M1X0, st, sealed), 0u);
  ram30.assign(g_ram, g_ram + sizeof g_ram);
  c30 = g_cpu.cycles;
  s30[0] = Sram(0x017E);
  s30[1] = Sram(0x017F);
  CpuState after30 = g_cpu;
  ASSERT_EQ(Call(fn_01_8033_M1X0, st, sealed), 0u);
  c33 = g_cpu.cycles;
  EXPECT_EQ(c33, c30 + 3);
  EXPECT_TRUE(ram30 == std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram));
  EXPECT_EQ(g_cpu.A, after30.A);
  EXPECT_EQ(g_cpu.X, after30.X);
  EXPECT_EQ(g_cpu.Y, after30.Y);
  EXPECT_EQ(g_cpu.D, 0x0000);
  EXPECT_EQ(g_cpu.DB, 0x00);
  EXPECT_EQ(s30[0], 0x12);
  EXPECT_EQ(s30[1], 0x34);
  EXPECT_EQ(Sram(0x017E), 0x12);
  EXPECT_EQ(Sram(0x017F), 0x34);
  EXPECT_EQ(Sram(0x0103), 0x00);  // the marker is cleared by the seal
  EXPECT_EQ(Sram(0x0101) | Sram(0x0102) << 8, CheckValue(0x0100));  // sealed again
}

TEST_F(Range018000, SlotAliasWithSixteenBitAccumulatorRunsNoNativeCode) {
  // The slot leads to bank 0D's unpacker: stream 1 of the image's table in
  // bank $07 (40 bytes to $7F:8000).
  GuestState st = PlainState();
  st.call_size = 3;
  st.m = 0;
  st.a = 0x0007;
  st.x = 0x8002;
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  g_native_call.g_last_recomp_func = nullptr;
  interp_tier_reset_hit_count();
  CallAliasUnderBound(fn_01_8006);
  EXPECT_EQ(interp_tier_hit_count(), 1);
  EXPECT_TRUE(g_native_call.g_last_recomp_func == nullptr ||
              strcmp(g_native_call.g_last_recomp_func, "fn_01_8006_M1X0") != 0);
  EXPECT_EQ(g_cpu.X, 0x0028);  // the bytes written
  EXPECT_EQ(g_ram[0x18000], 0x07);
  EXPECT_EQ(g_cpu.m_flag, 0);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// A deadline set by a store (RunWithDeadlineAtStore): the next group start
// yields.

TEST_F(Range018000, DeadlineAtTheDispatchStepResumesThereWithTheNextCommand) {
  GuestState st = PlainState();
  PutWord(&st, 0x51, 0x1000);
  Put(&st, 0x1000, {0x1C, 0x00});  // $1C stores $50, then the step at $8105
  EXPECT_EQ(RunWithDeadlineAtStore(0x018103, st, 0x0050), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x018105u);
  EXPECT_EQ(g_cpu.Y, 0x1001);
  EXPECT_EQ(g_ram[0x51] | g_ram[0x52] << 8, 0x1000);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Range018000, DeadlineAfterARestartResumesAtTheStepWithTheNewPointer) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.ram[0x50] = 0x81;
  st.ram[0x54] = 0x7F;
  PutWord(&st, 0x51, 0x3333);
  PutWord(&st, 0x8010, 0x1100);
  PutWord(&st, 0x91, 0x0002);
  PutWord(&st, 0x1104, 0x1120);
  EXPECT_EQ(RunWithDeadlineAtStore(0x0180E7, st, 0x0054), 1u);  // the restart's STZ $54
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x018105u);
  EXPECT_EQ(g_cpu.Y, 0x1120);
  EXPECT_EQ(g_ram[0x51] | g_ram[0x52] << 8, 0x3333);
  EXPECT_EQ(g_ram[0x50], 0x01);
}

// ---------------------------------------------------------------------------
// The $8103 stream.

// A run of the dispatcher over `bytes` at `at` (in bank DB).
RunResult RunStream(GuestState st, uint32_t at, const std::vector<uint8_t> &bytes) {
  PutWord(&st, 0x51, (uint16_t)at);
  for (size_t i = 0; i < bytes.size(); ++i) st.ram[at + i] = bytes[i];
  return RunNative(0x018103, bank_01_8103_M1X0, st);
}

TEST_F(Range018000, EndCommandReturnsWithThePointerPastIt) {
  GuestState st = PlainState();
  st.a = 0xFFFF;
  RunResult r = RunStream(st, 0x1000, {0x00});
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, 0x51), 0x1001);
  EXPECT_EQ(r.y, 0x1001);
  EXPECT_EQ(r.a, 0);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(Range018000, StopCommandHoldsTheStreamAcrossRuns) {
  GuestState st = PlainState();
  st.ram[0x54] = 0x80;
  RunResult r = RunStream(st, 0x1000, {0x1C, 0x12});
  EXPECT_EQ(Word(r.ram, 0x51), 0x1001);
  EXPECT_EQ(r.ram[0x54], 0);
  EXPECT_EQ(r.ram[0x50], 1);
  // The second run starts on the stop command again.
  GuestState again = PlainState();
  again.ram = r.ram;
  again.ram[0x50] = 0x33;
  RunResult r2 = RunNative(0x018103, bank_01_8103_M1X0, again);
  EXPECT_EQ(Word(r2.ram, 0x51), 0x1001);
  EXPECT_EQ(r2.ram[0x50], 0x33);  // $1C did not run again
}

TEST_F(Range018000, CommandsWithoutNativeHandlerGoToTheInterpreter) {
  for (uint8_t cmd : {0x14, 0x1E, 0x28}) {
    GuestState st = PlainState();
    RunResult r = RunStream(st, 0x1000, {cmd, 0x00, 0x00, 0x00});
    uint16_t operands = cmd == 0x14 ? 0 : cmd == 0x1E ? 1 : 2;
    EXPECT_EQ(r.result, 0u) << (int)cmd;
    EXPECT_EQ(r.tier_calls, 1) << (int)cmd;
    EXPECT_EQ(Word(r.ram, 0x51), 0x1002 + operands) << (int)cmd;
  }
}

// Each command of a run nests one native call; the guest call stack and S
// come back to the caller's either way, and past the bound the interpreter
// carries the rest of the run.
TEST_F(Range018000, LongStreamsKeepTheStacksBounded) {
  struct Case {
    size_t commands;
    bool interpreted;
  } cases[] = {{200, false}, {10000, true}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    std::vector<uint8_t> bytes(c.commands - 1, 0x1C);
    bytes.push_back(0x00);
    RunResult r = RunStream(st, 0x2000, bytes);
    EXPECT_EQ(r.result, 0u) << c.commands;
    EXPECT_EQ(Word(r.ram, 0x51), (uint16_t)(0x2000 + c.commands)) << c.commands;
    EXPECT_EQ(r.stack_depth, 0) << c.commands;
    EXPECT_EQ(r.s, kStackTop) << c.commands;
    EXPECT_EQ(r.tier_calls > 0, c.interpreted) << c.commands;
    EXPECT_EQ(native_tail_depth(), 0u) << c.commands;
    EXPECT_EQ(r.ram[0x50], 1);
  }
}

// A stream that jumps to itself runs until the deadline, natively and then,
// past the bound of nested tail transfers, in the interpreter; the yield
// leaves no native frames behind.
TEST_F(Range018000, SelfLoopingStreamYieldsAtTheDeadline) {
  GuestState st = PlainState();
  BootNative();
  EnterState(st);
  g_ram[0x51] = 0x00;
  g_ram[0x52] = 0x10;
  g_ram[0x1000] = 0x04;  // jump by 0: the same command again
  g_ram[0x1001] = 0x00;
  // Caller in work RAM at $7F:0000: JSL $018103, then spin.
  static const uint8_t host[] = {0x22, 0x03, 0x81, 0x01, 0x80, 0xFE};
  memcpy(g_ram + 0x10000, host, sizeof host);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  // About 150000 cycles: some 2500 commands, well past the bound of 1024.
  interp_bridge_set_master_deadline(g_cpu.master_clock + 8 * 150000);
  uint64_t insns = interp816_insns_total();
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x7F0000), 1u);
  EXPECT_GT(interp816_insns_total(), insns + 5000);  // the loop went on in the interpreter
  interp_bridge_set_master_deadline(0);
  uint32_t pc = interp_bridge_lle_resume_pc();
  EXPECT_TRUE(pc >= 0x018105 && pc <= 0x018186) << std::hex << pc;
  EXPECT_EQ(native_tail_depth(), 0u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(Word(std::vector<uint8_t>(g_ram, g_ram + 0x100), 0x51), 0x1000);
}

// Relative jumps: every landing place other than the expected one holds 0 too,
// so the final stream pointer tells where the jump went.
TEST_F(Range018000, RelativeJumpsCountFromTheCommandByte) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;  // at $1000
    Cells cells;
    uint16_t end51;     // the end command's offset + 1
    int32_t disp = -1;  // direct page $08-$09 after a jump
  } cases[] = {
      {"$04 +2", {0x04, 0x02}, {}, 0x1003, 0x0002},
      {"$04 -2", {0x04, 0xFE}, {}, 0x0FFF, 0xFFFE},
      {"$04 -128", {0x04, 0x80}, {}, 0x0F81, 0xFF80},
      {"$02 with $7F set", {0x02, 0x40, 0x05}, {{0x7F, 1}, {0x9F, 0x40}}, 0x1004},
      {"$02 with $9F = a", {0x02, 0x40, 0x05}, {{0x9F, 0x40}}, 0x1006, 0x0005},
      {"$02 with $9F < a", {0x02, 0x40, 0x05}, {{0x9F, 0x3F}}, 0x1006, 0x0005},
      {"$02 with $9F > a", {0x02, 0x40, 0x05}, {{0x9F, 0x41}}, 0x1004},
      {"$0A with $53 = DB:$0B2D", {0x0A, 0x04}, {{0x53, 0x20}, {0x0B2D, 0x20}}, 0x1005, 0x0004},
      {"$0A with $53 above", {0x0A, 0x04}, {{0x53, 0x21}, {0x0B2D, 0x20}}, 0x1003},
      {"$0C with $7F = 0", {0x0C, 0x04}, {}, 0x1003},
      {"$0C with $7F set", {0x0C, 0x04}, {{0x7F, 0x80}}, 0x1005, 0x0004},
      {"$16 with DB:$087F = $80", {0x16, 0x04}, {{0x087F, 0x80}}, 0x1005, 0x0004},
      {"$16 with DB:$087F = $01", {0x16, 0x04}, {{0x087F, 0x01}}, 0x1005, 0x0004},
      {"$16 with DB:$087F = 0", {0x16, 0x04}, {}, 0x1003},
      {"$30 with $9D = 1", {0x30, 0x04}, {{0x9D, 1}}, 0x1005, 0x0004},
      {"$30 with $9D = 2", {0x30, 0x04}, {{0x9D, 2}}, 0x1003},
      {"$1A with $9D = 2", {0x1A, 0x04}, {{0x9D, 2}}, 0x1005, 0x0004},
      {"$1A with $9D = 1", {0x1A, 0x04}, {{0x9D, 1}}, 0x1003},
      {"$1A with $9D = 3", {0x1A, 0x04}, {{0x9D, 3}}, 0x1003},
      {"$20 on an even value", {0x20, 0x04}, {{0x4D, 0x10}}, 0x1005, 0x0004},
      {"$20 on an odd value", {0x20, 0x04}, {{0x4D, 0x11}}, 0x1003},
      {"$22 with $10 = $C0", {0x22, 0x04}, {{0x10, 0xC0}}, 0x1005, 0x0004},
      {"$22 with $10 = $BF", {0x22, 0x04}, {{0x10, 0xBF}}, 0x1003},
      {"$22 with $10 = $C1", {0x22, 0x04}, {{0x10, 0xC1}}, 0x1003},
      {"$26 with $50 = 1", {0x26, 0x04}, {{0x50, 1}, {0x11, 0x80}}, 0x1003},
      {"$26 with $50 = 3", {0x26, 0x04}, {{0x50, 3}, {0x11, 0x80}}, 0x1003},
      {"$2A pick 0", {0x2A, 0x0A, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0E}, {{0x4D, 0xF8}}, 0x100B, 0x000A},
      {"$2A pick 7", {0x2A, 0x0A, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0E}, {{0x4D, 0x07}}, 0x100F, 0x000E},
      {"$2A pick 7 backwards", {0x2A, 0x0A, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0xF0}, {{0x4D, 0x07}}, 0x0FF1, 0xFFF0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    Poke(&st, c.cells);
    uint8_t m4d = st.ram[0x4D];
    RunResult r = RunStream(st, 0x1000, c.bytes);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, 0x51), c.end51) << c.what;
    if (c.disp >= 0) {
      EXPECT_EQ(Word(r.ram, 0x08), (uint16_t)c.disp) << c.what;
    }
    if (c.bytes[0] == 0x20 || c.bytes[0] == 0x2A) {
      EXPECT_EQ(r.ram[0x4D], ValueStep(m4d)) << c.what;
    }
    EXPECT_EQ(r.db, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

TEST_F(Range018000, JumpBelowOffsetZeroWrapsInTheDataBank) {
  GuestState st = PlainState();
  st.db = 0x7E;
  RunResult r = RunStream(st, 0x0040, {0x04, 0x80});
  EXPECT_EQ(Word(r.ram, 0x51), 0xFFC1);
  EXPECT_EQ(r.db, 0x7E);
}

TEST_F(Range018000, Command26CopiesTheReturnWordOnlyWithBit7Of11) {
  for (uint8_t s11 : {0x80, 0x7F}) {
    GuestState st = PlainState();
    st.ram[0x50] = 2;
    st.ram[0x11] = s11;
    PutWord(&st, 0x14, 0x1111);
    PutWord(&st, 0x16, 0x2222);
    RunResult r = RunStream(st, 0x1000, {0x26, 0x04});
    EXPECT_EQ(Word(r.ram, 0x51), 0x1005) << (int)s11;
    EXPECT_EQ(Word(r.ram, 0x14), s11 & 0x80 ? 0x2222 : 0x1111) << (int)s11;
  }
}

// Setter commands $06, $08, $18, $1C and $2C.
TEST_F(Range018000, SetterCommandsStoreTheirOperands) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    Cells cells;
    uint8_t dec;
    uint16_t end51;
    Cells expect;
  } cases[] = {
      {"$06", {0x06, 0x3C}, {{0x54, 0x05}}, 0, 0x1003, {{0x54, 0x85}, {0x55, 0x3C}}},
      {"$06 with bit 0 of $54 clear", {0x06, 0x3C}, {{0x54, 0x04}}, 0, 0x1003, {{0x54, 0x84}, {0x55, 0x3C}}},
      {"$08 negative byte", {0x08, 0x80, 0xFF, 0x7F}, {{0x0B2D, 0x11}}, 0, 0x1005, {{0x53, 0x80}, {0x50, 2}}},
      {"$08 plus DB:$0B2D", {0x08, 0x10, 0xFF, 0x7F}, {{0x0B2D, 0xF5}}, 0, 0x1005, {{0x53, 0x05}}},
      {"$08 word $7FFF", {0x08, 0x01, 0xFF, 0x7F}, {{0x10, 0x11}, {0x11, 0x22}, {0x12, 0x33}, {0x13, 0x44}, {0x14, 0x55}, {0x15, 0x66}}, 0, 0x1005,
       {{0x10, 0x11}, {0x11, 0x22}, {0x12, 0x33}, {0x13, 0x44}, {0x14, 0x55}, {0x15, 0x66}, {0x50, 2}}},
      {"$08 word $8001", {0x08, 0x01, 0x01, 0x80}, {{0x11, 0x22}, {0x13, 0x44}}, 0, 0x1005,
       {{0x14, 0x01}, {0x15, 0x80}, {0x10, 0xFF}, {0x11, 0x00}, {0x12, 0x01}, {0x13, 0x00}, {0x50, 2}}},
      {"$18 pick 7", {0x18, 1, 2, 3, 4, 5, 6, 7, 8}, {{0x4D, 0x0F}, {0x0B2D, 0x10}}, 0, 0x100A, {{0x53, 0x18}, {0x08, 7}, {0x09, 0}}},
      {"$18 pick 0", {0x18, 0xF0, 2, 3, 4, 5, 6, 7, 8}, {{0x4D, 0x08}, {0x0B2D, 0x20}}, 0, 0x100A, {{0x53, 0x10}}},
      {"$1C", {0x1C}, {{0x54, 0x85}, {0x50, 7}}, 0, 0x1002, {{0x54, 0}, {0x50, 1}}},
      {"$2C negative byte", {0x2C, 0x85, 0xFF, 0x7F}, {{0x0B2D, 0x10}}, 0, 0x1005, {{0x53, 0x85}, {0x50, 2}}},
      {"$2C plus DB:$0B2D", {0x2C, 0x05, 0xFF, 0x7F}, {{0x0B2D, 0x10}}, 0, 0x1005, {{0x53, 0x15}}},
      {"$2C decimal", {0x2C, 0x09, 0xFF, 0x7F}, {{0x0B2D, 0x01}}, 1, 0x1005, {{0x53, 0x10}}},
      {"$2C word $7FFF", {0x2C, 0x01, 0xFF, 0x7F}, {{0x10, 0x11}, {0xA0, 0x99}, {0xA3, 0x98}}, 0, 0x1005,
       {{0x10, 0x11}, {0xA0, 0x99}, {0xA3, 0x98}, {0x50, 2}}},
      {"$2C save from $16", {0x2C, 0x01, 0x00, 0x80}, {{0x10, 0x42}, {0x11, 0x80}, {0x14, 0x34}, {0x15, 0x12}, {0x16, 0x78}, {0x17, 0x56}, {0x12, 0x0A}, {0x22, 0x22}, {0x26, 0x26}, {0x30, 0x30}, {0x33, 0x33}, {0x29, 0x29}}, 0, 0x1005,
       {{0xA0, 0x42}, {0xA3, 0x78}, {0xA4, 0x56}, {0xA1, 0x0A}, {0xA5, 0x22}, {0xA7, 0x26}, {0xA9, 0x30}, {0xAC, 0x33}, {0xAD, 0x29},
        {0x14, 0x00}, {0x15, 0x80}, {0x10, 0xFF}, {0x11, 0x00}, {0x12, 0x01}, {0x13, 0x00}, {0x50, 2}}},
      {"$2C save from $14", {0x2C, 0x01, 0x00, 0x80}, {{0x11, 0x00}, {0x14, 0x34}, {0x15, 0x12}, {0x16, 0x78}, {0x17, 0x56}}, 0, 0x1005,
       {{0xA3, 0x34}, {0xA4, 0x12}, {0x14, 0x00}, {0x15, 0x80}}},
      {"two saves and a restore", {0x2C, 0x01, 0x00, 0x80, 0x2C, 0x01, 0x01, 0x80, 0x2E},
       {{0x10, 0x42}, {0x12, 0x07}, {0x14, 0x34}, {0x15, 0x12}, {0x20, 5}, {0x21, 6}, {0x54, 7}}, 0, 0x100A,
       {{0x10, 0xFF}, {0x12, 0x01}, {0x13, 0x00}, {0x14, 0x00}, {0x15, 0x80}, {0x11, 0x01}, {0x50, 0x01}, {0x20, 0}, {0x21, 0}, {0x54, 0}}},
      {"$2E without a save", {0x2E}, {{0xA0, 0x12}, {0xA3, 0x56}, {0xA4, 0x34}, {0xAD, 0x9A}}, 0, 0x1002,
       {{0x10, 0x12}, {0x14, 0x56}, {0x15, 0x34}, {0x29, 0x9A}, {0x11, 0x01}, {0x50, 0x01}}},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.dec = c.dec;
    Poke(&st, c.cells);
    RunResult r = RunStream(st, 0x1000, c.bytes);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, 0x51), c.end51) << c.what;
    for (auto &e : c.expect) EXPECT_EQ(r.ram[e.first], e.second) << c.what << " at $" << std::hex << e.first;
    EXPECT_EQ(r.m, 1) << c.what;
  }
}

// The subroutine $01:8165 of the relative jumps leaves C from its 16-bit
// addition of the displacement to the command's offset; command $2C without
// its add (bit 7 of b set) leaves C as it came, on either save path. The
// end command after them keeps it.
TEST_F(Range018000, JumpAndSaveCommandsLeaveTheCarryTheirDescriptionsGive) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    Cells cells;
    uint8_t c_in, c_out;
  } cases[] = {
      {"$04 +2", {0x04, 0x02, 0x00}, {}, 1, 0},
      {"$04 -2", {0x04, 0xFE}, {}, 0, 1},
      {"$2C save from $14, carry set", {0x2C, 0x85, 0x00, 0x80, 0x00}, {{0x11, 0x00}}, 1, 1},
      {"$2C save from $14, carry clear", {0x2C, 0x85, 0x00, 0x80, 0x00}, {{0x11, 0x00}}, 0, 0},
      {"$2C save from $16, carry set", {0x2C, 0x85, 0x00, 0x80, 0x00}, {{0x11, 0x80}}, 1, 1},
      {"$2C save from $16, carry clear", {0x2C, 0x85, 0x00, 0x80, 0x00}, {{0x11, 0x80}}, 0, 0},
      {"$18 clears it in its 16-bit add to Y", {0x18, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, {{0x4D, 0x0F}, {0x0B2D, 0x10}}, 1, 0},
      {"$2E, carry clear", {0x2E, 0x00}, {}, 0, 0},
      {"$2E, carry set", {0x2E, 0x00}, {}, 1, 1},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.c = c.c_in;
    Poke(&st, c.cells);
    RunResult r = RunStream(st, 0x1000, c.bytes);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.c, c.c_out) << c.what;
  }
}

TEST_F(Range018000, Command08PassesTheCarryOfItsAddOn) {
  GuestState st = PlainState();
  st.ram[0x0B2D] = 0xF5;
  RunResult r = RunStream(st, 0x1000, {0x08, 0x10, 0xFF, 0x7F});
  EXPECT_EQ(r.c, 1);
}

// Waits $34 and $0E and the stop $12.
TEST_F(Range018000, WaitsHoldTheStreamUntilTheirValueComes) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    Cells cells;
    uint16_t end51;
    uint8_t cell21;
    uint8_t cell54;
  } cases[] = {
      {"$34 match", {0x34, 0x05}, {{0x00, 5}, {0x21, 0x77}}, 0x1003, 0x77, 0},
      {"$34 equal to $21 only", {0x34, 0x05}, {{0x00, 4}, {0x21, 5}}, 0x1000, 5, 0},
      {"$34 neither", {0x34, 0x05}, {{0x00, 4}, {0x21, 9}}, 0x1000, 5, 0},
      {"$34 bypassed by DB:$087F", {0x34, 0x05}, {{0x00, 4}, {0x21, 9}, {0x087F, 1}}, 0x1003, 0, 0},
      {"$0E not bypassed by DB:$087F", {0x0E, 0x05}, {{0x00, 4}, {0x21, 9}, {0x087F, 1}}, 0x1000, 5, 0},
      {"$0E bypassed by $7F", {0x0E, 0x05}, {{0x00, 4}, {0x21, 0}, {0x7F, 1}}, 0x1003, 0, 0},
      {"$12 with $54 = 0", {0x12}, {}, 0x1000, 0, 0},
      {"$12 with $54 set", {0x12}, {{0x54, 0x81}}, 0x1000, 0, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    Poke(&st, c.cells);
    RunResult r = RunStream(st, 0x1000, c.bytes);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, 0x51), c.end51) << c.what;
    EXPECT_EQ(r.ram[0x21], c.cell21) << c.what;
    EXPECT_EQ(r.ram[0x54], c.cell54) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

// Commands $10, $24 and $32 call their operand routines.
TEST_F(Range018000, OperandRoutineCommandsGoOnWhereTheRoutineLeavesY) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    uint8_t at1200;
    uint16_t end51;
  } cases[] = {
      {"$10", {0x10, 0x77, 0x00, 0x12}, 0, 0x1005},
      {"$24", {0x24, 0x05, 0x11, 0x22, 0x33, 0x44}, 0, 0x1007},
      {"$32 equal", {0x32, 0x00, 0x12, 0x40, 0x20, 0x10}, 0x40, 0x1021},
      {"$32 different", {0x32, 0x00, 0x12, 0x40, 0x20, 0x10}, 0x41, 0x1007},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1200] = c.at1200;
    RunResult r = RunStream(st, 0x1000, c.bytes);
    EXPECT_EQ(Word(r.ram, 0x51), c.end51) << c.what;
    if (c.bytes[0] == 0x10) {
      EXPECT_EQ(r.ram[0x1200], 0x77);
    }
    if (c.bytes[0] == 0x24) {
      EXPECT_EQ(r.ram[0x0A05], 0x11);
    }
  }
}

// ---------------------------------------------------------------------------
// The run starter $80E7.

TEST_F(Range018000, RunStarterResumesOrRestartsTheStream) {
  struct Case {
    uint8_t state;
    uint16_t end51;  // $51 after the run
    uint8_t state_after;
  } cases[] = {{0x00, 0x3333, 0x00}, {0x81, 0x1121, 0x01}, {0x01, 0x1131, 0x01}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.ram[0x50] = c.state;
    st.ram[0x54] = 0x7F;  // bit 7 clear: $8359 runs $83A4, which finds DB:$1000 clear
    PutWord(&st, 0x51, c.state == 0 ? 0x3333 : 0x1130);
    PutWord(&st, 0x91, 0x0002);
    PutWord(&st, 0x8010, 0x1100);  // $7E:800E + the word at $91
    PutWord(&st, 0x1104, 0x1120);
    st.ram[0x1120] = 0x00;
    st.ram[0x1130] = 0x00;
    RunResult r = RunNative(0x0180E7, fn_01_80E7_M1X0, st);
    EXPECT_EQ(r.result, 0u) << (int)c.state;
    EXPECT_EQ(Word(r.ram, 0x51), c.end51) << (int)c.state;
    EXPECT_EQ(r.ram[0x50], c.state_after) << (int)c.state;
    EXPECT_EQ(r.ram[0x54], c.state & 0x80 ? 0 : 0x7F) << (int)c.state;
    if (c.state == 0) {
      EXPECT_EQ(r.a & 0xFF, 0);
      EXPECT_EQ(r.z, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// The $8400 stream and its tick.

TEST_F(Range018000, TickCountsDownAndStartsTheRun) {
  struct Case {
    const char *what;
    uint8_t s11, s10, watched;
    uint16_t counter;
    uint16_t counter_after;
    uint8_t s11_after;
    uint16_t resume_after;  // $14 after the run (the retry command's offset)
  } cases[] = {
      {"counter 1", 0x00, 0x00, 0x00, 0x0001, 0x0001, 0x00, 0x1001},
      {"counter 0 wraps", 0x00, 0x00, 0x00, 0x0000, 0xFFFF, 0x00, 0x1000},
      {"watch fires", 0x01, 0x20, 0x20, 0x0300, 0x0001, 0x00, 0x1101},
      {"watch below, counter out", 0x81, 0x20, 0x1F, 0x0001, 0x0001, 0x80, 0x1001},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x00] = 0x01;  // the gate is open
    st.ram[0x11] = c.s11;
    st.ram[0x10] = c.s10;
    st.ram[0x0B2D] = c.watched;
    PutWord(&st, 0x12, c.counter);
    PutWord(&st, 0x14, 0x1000);
    PutWord(&st, 0x18, 0x1100);
    Put(&st, 0x1000, {0x02, 0x0A});  // clear $53, then a retry on DB:$0801
    Put(&st, 0x1100, {0x04, 0x0A});
    st.ram[0x53] = 0x44;
    RunResult r = RunNative(0x0183D0, fn_01_83D0_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, 0x12), c.counter_after) << c.what;
    EXPECT_EQ(r.ram[0x11], c.s11_after) << c.what;
    EXPECT_EQ(Word(r.ram, 0x14), c.resume_after) << c.what;
    if (!strcmp(c.what, "watch fires")) {
      EXPECT_EQ(r.ram[0x10], 0xFF);
    }
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

TEST_F(Range018000, StreamCommandsOf8400) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    std::vector<uint8_t> operands;  // at $1001
    Cells cells;
    std::vector<std::pair<uint16_t, uint16_t>> words;  // expected words
    Cells expect;
  } cases[] = {
      {"$84E6 b = 0", 0x0184E6, fn_01_84E6_M1X0, {0x00}, {{0x00, 0x01}}, {{0x12, 0x0000}, {0x14, 0x1002}}, {{0x11, 0x01}}},
      {"$84E6 b = $80", 0x0184E6, fn_01_84E6_M1X0, {0x80}, {{0x00, 0x81}}, {{0x12, 0x0100}}, {}},
      {"$84E6 odd b", 0x0184E6, fn_01_84E6_M1X0, {0x41}, {{0x00, 0x01}}, {{0x12, 0x0082}}, {}},
      {"$84E6 b = $FF", 0x0184E6, fn_01_84E6_M1X0, {0xFF}, {{0x00, 0x01}}, {{0x12, 0xFFFF}}, {}},
      {"$84E6 gate closed", 0x0184E6, fn_01_84E6_M1X0, {0x05}, {{0x00, 0x02}}, {{0x12, 0x0001}, {0x14, 0x1000}}, {}},
      {"$850E below 2", 0x01850E, fn_01_850E_M1X0, {0x40}, {{0x00, 0x01}, {0x50, 0x01}}, {{0x12, 0x0080}}, {}},
      {"$850E at 2", 0x01850E, fn_01_850E_M1X0, {0x40}, {{0x00, 0x01}, {0x50, 0x02}}, {{0x12, 0x0100}, {0x14, 0x1002}}, {}},
      {"$850E at 2, odd b", 0x01850E, fn_01_850E_M1X0, {0x41}, {{0x00, 0x01}, {0x50, 0x02}}, {{0x12, 0x0104}}, {}},
      {"$850E at 2 arms the watch", 0x01850E, fn_01_850E_M1X0, {0x40}, {{0x00, 0x01}, {0x50, 0x02}, {0x11, 0x80}}, {{0x12, 0x0100}}, {{0x11, 0x01}}},
      {"$850E at 2, b = $FF", 0x01850E, fn_01_850E_M1X0, {0xFF}, {{0x00, 0x01}, {0x50, 0x02}}, {{0x12, 0xFFFF}, {0x14, 0x1002}}, {{0x11, 0x01}}},
      {"$84CD gate open", 0x0184CD, fn_01_84CD_M1X0, {0x10, 0x11}, {{0x00, 0x81}}, {{0x16, 0x1003}, {0x14, 0x1110}}, {{0x11, 0x80}}},
      {"$84CD gate $00", 0x0184CD, fn_01_84CD_M1X0, {0x10, 0x11}, {{0x00, 0x00}, {0x11, 0x01}}, {{0x14, 0x1000}, {0x12, 0x0001}}, {{0x11, 0x01}}},
      {"$84CD gate $02", 0x0184CD, fn_01_84CD_M1X0, {0x10, 0x11}, {{0x00, 0x02}, {0x11, 0x01}}, {{0x14, 0x1000}, {0x12, 0x0001}}, {{0x11, 0x01}}},
      {"$8536", 0x018536, fn_01_8536_M1X0, {0x3C}, {{0x31, 0x01}}, {{0x14, 0x1002}}, {{0x30, 0x02}, {0x31, 0x80}, {0x33, 0x3C}}},
      {"$861B b = 5", 0x01861B, fn_01_861B_M1X0, {0x05}, {{0x12, 0x77}, {0x13, 0x77}}, {{0x12, 0x0005}, {0x14, 0x1002}}, {}},
      {"$8473 gate open", 0x018473, fn_01_8473_M1X0, {0x09}, {{0x00, 0x81}}, {{0x12, 0x0001}, {0x14, 0x1002}}, {{0x20, 0x09}}},
      {"$854E b = DB:$0B2D", 0x01854E, fn_01_854E_M1X0, {0x40, 0x10, 0x11}, {{0x0B2D, 0x40}, {0x10, 0x77}}, {{0x14, 0x1110}, {0x18, 0x0000}}, {{0x10, 0x77}}},
      {"$854E b above", 0x01854E, fn_01_854E_M1X0, {0x41, 0x10, 0x11}, {{0x0B2D, 0x40}}, {{0x14, 0x1004}, {0x18, 0x1110}}, {{0x10, 0x41}}},
      {"$85DB", 0x0185DB, fn_01_85DB_M1X0, {0x3C}, {{0x31, 0xFF}}, {{0x14, 0x1002}}, {{0x31, 0x82}, {0x30, 0x06}, {0x32, 0x3C}, {0x33, 0x3C}}},
      {"$8626 gate open", 0x018626, fn_01_8626_M1X0, {0x3C}, {{0x0800, 0x81}}, {{0x14, 0x1002}}, {{0x0800, 0x3C}}},
      {"$8626 gate closed", 0x018626, fn_01_8626_M1X0, {0x3C}, {{0x0800, 0x80}}, {{0x14, 0x1000}, {0x12, 0x0001}}, {{0x0800, 0x80}}},
      {"$8489 gate open", 0x018489, fn_01_8489_M1X0, {}, {{0x00, 0x81}, {0x11, 0x81}}, {{0x14, 0x1200}}, {{0x11, 0x00}}},
      {"$8489 gate closed", 0x018489, fn_01_8489_M1X0, {}, {{0x00, 0x80}, {0x11, 0x80}}, {{0x14, 0x1000}, {0x12, 0x0001}}, {{0x11, 0x81}}},
      {"$84A0 gate $01", 0x0184A0, bank_01_84A0_M1X0, {}, {{0x00, 0x01}, {0x53, 9}}, {{0x14, 0x1001}}, {{0x53, 0}}},
      {"$84A0 gate $02", 0x0184A0, bank_01_84A0_M1X0, {}, {{0x00, 0x02}, {0x53, 9}}, {{0x14, 0x1000}}, {{0x53, 9}}},
      {"$8673 with $10", 0x018673, bank_01_8673_M1X0, {}, {{0x0801, 0x10}}, {{0x14, 0x1001}}, {{0x0801, 0x0C}}},
      {"$8673 otherwise", 0x018673, bank_01_8673_M1X0, {}, {{0x0801, 0x11}}, {{0x14, 0x1000}}, {{0x0801, 0x11}}},
      {"$84D5 call", 0x0184D5, fn_01_84D5_M1X0, {0x10, 0x11}, {}, {{0x16, 0x1003}, {0x14, 0x1110}}, {{0x11, 0x80}}},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1000] = 0xEE;
    for (size_t i = 0; i < c.operands.size(); ++i) st.ram[0x1001 + i] = c.operands[i];
    // Wherever the run goes on: a retry on DB:$0801 (one past the operands,
    // at $1110 and, for the return command, at $1200 through $16).
    st.ram[0x1001 + c.operands.size()] = 0x0A;
    st.ram[0x1110] = 0x0A;
    st.ram[0x1200] = 0x0A;
    PutWord(&st, 0x16, 0x1200);
    Poke(&st, c.cells);
    st.y = 0x1001;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    for (auto &w : c.words) EXPECT_EQ(Word(r.ram, w.first), w.second) << c.what << " at $" << std::hex << w.first;
    for (auto &e : c.expect) EXPECT_EQ(r.ram[e.first], e.second) << c.what << " at $" << std::hex << e.first;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

// Command $08 has no native handler: the step reads its table word and the
// interpreter runs the handler (the stand-in at $8423 goes on with the step).
TEST_F(Range018000, Command08Of8400GoesToTheInterpreter) {
  GuestState st = PlainState();
  Put(&st, 0x1000, {0x08, 0x0A});
  st.y = 0x1000;
  RunResult r = RunNative(0x018400, fn_01_8400_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(Word(r.ram, 0x14), 0x1001);
  EXPECT_EQ(Word(r.ram, 0x12), 0x0001);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(Range018000, TwoWayChoiceFollowsTheLowBitsOfTheValue) {
  for (uint8_t v : {0, 1, 2, 3, 0xFD}) {
    GuestState st = PlainState();
    st.ram[0x4D] = v;
    Put(&st, 0x1001, {0x10, 0x11, 0x0A});
    st.ram[0x1110] = 0x0A;
    st.y = 0x1001;
    RunResult r = RunNative(0x0185FB, fn_01_85FB_M1X0, st);
    bool jumps = (v & 3) == 1 || (v & 3) == 2;
    EXPECT_EQ(Word(r.ram, 0x14), jumps ? 0x1110 : 0x1003) << (int)v;
    EXPECT_EQ(r.ram[0x08], v & 3) << (int)v;
    EXPECT_EQ(r.ram[0x4D], ValueStep(v));
  }
}

// ---------------------------------------------------------------------------
// $8359 and its writers of DB:$1000.

TEST_F(Range018000, PreRunRoutineChoosesItsWriter) {
  struct Case {
    const char *what;
    uint8_t s50, s54, s00, s7f, s1000, s0001;
    uint8_t s50_after, s54_after, s1000_after, s1002_after;
  } cases[] = {
      {"$50 = 0", 0x00, 0x80, 0x8F, 0x00, 0x02, 0x01, 0x00, 0x80, 0x02, 0x00},
      {"$00 = $8F", 0x01, 0x80, 0x8F, 0x00, 0x02, 0x01, 0x00, 0x00, 0x80, 0x00},
      {"bit 7 of $54 clear", 0x01, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x00, 0x80, 0x00},
      {"combination clear: $83B2", 0x01, 0x80, 0x00, 0x00, 0x00, 0x01, 0x01, 0x80, 0x82, 0x3C},
      {"combination clear, DB:$0001 = 2", 0x01, 0x80, 0x00, 0x00, 0x00, 0x02, 0x01, 0x80, 0x84, 0x3C},
      {"combination $80 sets bit 0", 0x01, 0x80, 0x00, 0x80, 0x02, 0x01, 0x01, 0x81, 0x80, 0x00},
      {"bit 0 set, combination bit 0", 0x01, 0x81, 0x00, 0x01, 0x02, 0x01, 0x00, 0x81, 0x80, 0x00},
      {"bit 0 set, combination $80", 0x01, 0x81, 0x00, 0x80, 0x02, 0x01, 0x01, 0x81, 0x02, 0x00},
      {"bit 0 set, $00 = $81", 0x01, 0x81, 0x81, 0x00, 0x00, 0x01, 0x01, 0x80, 0x82, 0x3C},
      {"bit 0 set, $00 = $80", 0x01, 0x81, 0x80, 0x00, 0x00, 0x01, 0x01, 0x81, 0x00, 0x00},
      {"$83B2 with bit 1 set", 0x01, 0x80, 0x00, 0x00, 0x02, 0x01, 0x01, 0x80, 0x02, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x50] = c.s50;
    st.ram[0x54] = c.s54;
    st.ram[0x00] = c.s00;
    st.ram[0x7F] = c.s7f;
    st.ram[0x55] = 0x3C;
    st.ram[0x1000] = c.s1000;
    st.ram[0x0001] = c.s0001;
    RunResult r = RunNative(0x018359, fn_01_8359_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x50], c.s50_after) << c.what;
    EXPECT_EQ(r.ram[0x54], c.s54_after) << c.what;
    EXPECT_EQ(r.ram[0x1000], c.s1000_after) << c.what;
    EXPECT_EQ(r.ram[0x1002], c.s1002_after) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Request selector $8685.

TEST_F(Range018000, RequestSelectorMovesPostsAndPicks) {
  {  // A post with bit 7 clear waits behind a held negative one.
    GuestState st = PlainState();
    st.ram[0x20] = 0x05;
    st.ram[0x21] = 0x83;
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(r.ram[0x00], 0x83);
    EXPECT_EQ(r.ram[0x21], 0x00);
    EXPECT_EQ(r.ram[0x20], 0x05);
  }
  {  // A negative post replaces the held one.
    GuestState st = PlainState();
    st.ram[0x20] = 0x85;
    st.ram[0x21] = 0x83;
    st.ram[0x76] = 0x80;  // acceptance held
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(r.ram[0x21], 0x85);
    EXPECT_EQ(r.ram[0x20], 0x00);
    EXPECT_EQ(r.ram[0x00], 0x00);
  }
  {  // The automatic pick: row 3, column 5.
    GuestState st = PlainState();
    st.ram[0x087E] = 1;
    st.ram[0x23] = 3;
    st.ram[0x4D] = 0x0D;
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(r.ram[0x76], 0x01);
    EXPECT_EQ(Word(r.ram, 0x08), 0x0015);
    EXPECT_EQ(r.x, 0x0015);
    // Test data $7F there: a positive byte sets $26 and $32.
    const std::vector<uint8_t> &img = GuestImage();
    EXPECT_EQ(img[0x8000 + 0x072F + 0x15], 0x7F);
    EXPECT_EQ(r.ram[0x26], 0x80);
    EXPECT_EQ(r.ram[0x32], 0x81);
    EXPECT_EQ(r.ram[0x00], 0x00);
  }
  {  // A count of $21 reads row 0 again; $FF with DB:$0861 = $05 asks $83.
    GuestState st = PlainState();
    st.ram[0x087E] = 1;
    st.ram[0x0861] = 0x05;
    st.ram[0x24] = 0x21;
    st.ram[0x4D] = 0x03;  // column 3 of row 0: test data $FF
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(Word(r.ram, 0x08), 0x0003);
    EXPECT_EQ(r.ram[0x00], 0x83);
  }
  {  // Only the low three bits of the value pick the column: $81 is column 1.
    GuestState st = PlainState();
    st.ram[0x087E] = 1;
    st.ram[0x23] = 1;
    st.ram[0x4D] = 0x81;
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(Word(r.ram, 0x08), 0x0001);
    EXPECT_EQ(r.ram[0x26], 0x80);  // test data $01 there: positive
    EXPECT_EQ(r.ram[0x32], 0x81);
  }
}

// The tests of the selector that the table's own bytes and the row choice
// reach: a held post taken over state $81, the pick's $80 (nothing), a
// negative byte (the new state) and the row count of $23 while only bit 0 of
// DB:$0861 is set. The table bytes are test data.
TEST_F(Range018000, RequestSelectorActsOnEachKindOfTableByte) {
  struct Case {
    const char *what;
    Cells cells;
    uint8_t column;  // the low bits $00:FFA0 returns (through $4D)
    uint8_t table;   // the byte the pick reads (row 0 of the test data)
    Cells expect;
  } cases[] = {
      {"post over state $81", {{0x00, 0x81}, {0x21, 0x05}}, 0, 0x00, {{0x00, 0x85}, {0x21, 0x00}}},
      {"even post over state $81", {{0x00, 0x81}, {0x21, 0x04}}, 0, 0x00, {{0x00, 0x84}, {0x21, 0x00}}},
      // State $81 takes a post even while bit 7 of $76 holds others back.
      {"post over state $81, $76 negative", {{0x00, 0x81}, {0x21, 0x05}, {0x76, 0x80}}, 0, 0x00,
       {{0x00, 0x85}, {0x21, 0x00}}},
      {"post over state $80", {{0x00, 0x80}, {0x21, 0x05}}, 0, 0x00, {{0x00, 0x80}, {0x21, 0x05}}},
      {"pick $80", {{0x087E, 1}, {0x23, 1}, {0x32, 0x11}, {0x26, 0x22}}, 2, 0x80,
       {{0x00, 0x00}, {0x32, 0x11}, {0x26, 0x22}, {0x76, 0x01}}},
      {"pick $81", {{0x087E, 1}, {0x23, 1}, {0x32, 0x11}}, 4, 0x81, {{0x00, 0x81}, {0x32, 0x11}}},
      {"row of $23 with DB:$0861 = $01", {{0x087E, 1}, {0x0861, 0x01}, {0x23, 1}, {0x24, 0}}, 1, 0x01,
       {{0x26, 0x80}, {0x32, 0x81}, {0x00, 0x00}}},
      // Only bits 2 and 3 of DB:$0861 choose the row count of $24.
      {"row of $23 with DB:$0861 = $80", {{0x087E, 1}, {0x0861, 0x80}, {0x23, 1}, {0x24, 0}}, 1, 0x01,
       {{0x26, 0x80}, {0x32, 0x81}, {0x00, 0x00}}},
      // $FF asks (DB:$0861 AND 1) OR $82: with bit 0 clear that is $82.
      {"pick $FF with DB:$0861 = $00", {{0x087E, 1}, {0x23, 1}}, 3, 0xFF, {{0x00, 0x82}, {0x76, 0x01}}},
      // $11 = $80 holds the pick back before $76 is marked; $81 does not.
      {"$11 = $80: no pick", {{0x087E, 1}, {0x23, 1}, {0x11, 0x80}, {0x32, 0x11}, {0x26, 0x22}}, 0, 0x00,
       {{0x76, 0x00}, {0x32, 0x11}, {0x26, 0x22}, {0x00, 0x00}, {0x08, 0x00}}},
      {"$11 = $81: the pick runs", {{0x087E, 1}, {0x23, 1}, {0x11, 0x81}}, 1, 0x01,
       {{0x76, 0x01}, {0x26, 0x80}, {0x32, 0x81}}},
      // A negative state lets the pick run only when it is $81.
      {"state $81: the pick runs", {{0x00, 0x81}, {0x087E, 1}, {0x23, 1}}, 1, 0x01,
       {{0x76, 0x01}, {0x26, 0x80}, {0x32, 0x81}}},
      {"state $80: no pick", {{0x00, 0x80}, {0x087E, 1}, {0x23, 1}, {0x26, 0x22}, {0x32, 0x11}}, 1, 0x00,
       {{0x76, 0x01}, {0x26, 0x22}, {0x32, 0x11}, {0x00, 0x80}}},
  };
  const std::vector<uint8_t> &img = GuestImage();
  for (const Case &c : cases) {
    GuestState st = PlainState();
    Poke(&st, c.cells);
    st.ram[0x4D] = c.column;
    if (c.table) {
      EXPECT_EQ(img[0x8000 + 0x072F + c.column], c.table) << c.what;
    }
    RunResult r = RunNative(0x018685, fn_01_8685_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    if (c.table) {
      EXPECT_EQ(Word(r.ram, 0x08), c.column) << c.what;
    }
    for (auto &e : c.expect) EXPECT_EQ(r.ram[e.first], e.second) << c.what << " at $" << std::hex << e.first;
  }
}

// The two writers of DB:$1000 test its bits 1 and 2 only: $83A4 writes $80
// when one is set, $83B2 writes $84 (DB:$0001 is not 1) and copies $55 to
// DB:$1002 when both are clear.
TEST_F(Range018000, WritersOf1000TestBits1And2) {
  struct Case {
    uint8_t before;
    uint8_t after_83a4, after_83b2, at_1002;
  } cases[] = {{0x00, 0x00, 0x84, 0x3C}, {0x01, 0x01, 0x84, 0x3C}, {0x02, 0x80, 0x02, 0x00},
               {0x04, 0x80, 0x04, 0x00}, {0x08, 0x08, 0x84, 0x3C}, {0xF9, 0xF9, 0x84, 0x3C}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1000] = c.before;
    st.ram[0x55] = 0x3C;
    RunResult a = RunNative(0x0183A4, fn_01_83A4_M1X0, st);
    EXPECT_EQ(a.ram[0x1000], c.after_83a4) << std::hex << (int)c.before;
    RunResult b = RunNative(0x0183B2, bank_01_83B2_M1X0, st);
    EXPECT_EQ(b.ram[0x1000], c.after_83b2) << std::hex << (int)c.before;
    EXPECT_EQ(b.ram[0x1002], c.at_1002) << std::hex << (int)c.before;
  }
}

// ---------------------------------------------------------------------------
// $87BF, $87F0 and $87E8.

TEST_F(Range018000, UpdateDispatcherTestsItsCells) {
  struct Case {
    const char *what;
    uint8_t s3d, s00, s30;
    uint8_t s34_after;
    int tier_calls;
  } cases[] = {
      {"$3D set", 0x80, 0x81, 0x04, 0x81, 0},       // $9743 runs natively
      {"$00 = 1, no index", 0x00, 0x01, 0x00, 0x55, 0},
      {"$00 = $81, index 4", 0x00, 0x81, 0x04, 0x81, 1},  // the word at $87EC
      {"$00 = 2", 0x00, 0x02, 0x04, 0x55, 0},
      {"$00 = 1, index 4", 0x00, 0x01, 0x04, 0x55, 1},
      {"$00 = 0, index 4", 0x00, 0x00, 0x04, 0x55, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x3D] = c.s3d;
    st.ram[0x00] = c.s00;
    st.ram[0x30] = c.s30;
    st.ram[0x34] = 0x55;
    RunResult r = RunNative(0x0187BF, fn_01_87BF_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x34], c.s34_after) << c.what;
    EXPECT_EQ(r.tier_calls, c.tier_calls) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

TEST_F(Range018000, CountdownReloadsWhenItExpires) {
  struct Case {
    const char *what;
    uint8_t s3f, s32, s75, s0875;
    uint8_t s32_after, s31_after, s08_after, s3f_after;
  } cases[] = {
      {"counts down", 0x00, 0x05, 0x00, 0x03, 0x04, 0x11, 0x22, 0x00},
      {"expired, no change", 0x00, 0x90, 0x06, 0x03, 0x00, 0x11, 0x06, 0x00},
      {"expired, change", 0x00, 0x00, 0x00, 0x03, 0x33, 0x86, 0x06, 0x00},
      {"forced", 0x01, 0x05, 0x00, 0xC1, 0x33, 0x82, 0x22, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x3F] = c.s3f;
    st.ram[0x32] = c.s32;
    st.ram[0x33] = 0x33;
    st.ram[0x31] = 0x11;
    st.ram[0x08] = 0x22;
    st.ram[0x75] = c.s75;
    st.ram[0x0875] = c.s0875;
    RunResult r = RunNative(0x0187F0, fn_01_87F0_M1X0, st);
    EXPECT_EQ(r.ram[0x32], c.s32_after) << c.what;
    EXPECT_EQ(r.ram[0x31], c.s31_after) << c.what;
    EXPECT_EQ(r.ram[0x08], c.s08_after) << c.what;
    EXPECT_EQ(r.ram[0x3F], c.s3f_after) << c.what;
  }
}

// $87E8 past $A65C's tenth count ($0F = 9 on entry, so $A65C returns Z set
// and $A6CC leaves X = the word at $79): X equal to the word at $09 goes on
// at $A8B6, which skips $A836 while DB:$0607 is nonzero, always calls
// $A517, stores $20 to $78 and leaves through $A592 ($A001 with X = 7, then
// PLB and RTL); X unequal leaves through the shared tail $C74C, which raises
// $03 by 2 over the 2 of $A65C and calls none of the three. Both ends pull
// the byte above the return address into DB.
TEST_F(Range018000, Entry87E8PastTheTenthCountFollowsTheIndexAndTheFlagByte) {
  struct Case {
    const char *what;
    uint16_t s09;  // compared with X = word[$79] = $0400
    uint8_t s0607;
    int a836, a517, a001;  // calls from $A8C6, $A8CD and $A595
    uint8_t s03_raised, s78;
  } cases[] = {
      {"X equal, $0607 = 0", 0x0400, 0x00, 1, 1, 1, 2, 0x20},
      {"X equal, $0607 = 1", 0x0400, 0x01, 0, 1, 1, 2, 0x20},
      {"X unequal, $0607 = 0", 0x0402, 0x00, 0, 0, 0, 4, 0x02},
      {"X unequal, $0607 = 1", 0x0402, 0x01, 0, 0, 0, 4, 0x02},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.push_bytes = {0x5A};
    st.x = 0x0002;
    Poke(&st, {{0xF0, 0x00}, {0xF1, 0x30}, {0xF2, 0x7E}, {0x1E, 0x00}, {0x1F, 0x31}, {0x20, 0x7E},
               {0xA6, 0x00}, {0xA7, 0x32}, {0xA8, 0x7E}, {0x0D, 0x00}, {0x0E, 0x10}, {0x79, 0x00},
               {0x7A, 0x04}, {0x0F, 0x09}, {0x03, 0x10}, {0x09, (uint8_t)c.s09}, {0x0A, (uint8_t)(c.s09 >> 8)},
               {0x0607, c.s0607}});
    RunResult r;
    const size_t a836 = call_watch::CallsFrom(0x0187E8, st, 0x01A836, 0xA8C6, 2, &r).size();
    const size_t a517 = call_watch::CallsFrom(0x0187E8, st, 0x01A517, 0xA8CD, 2, &r).size();
    const std::vector<call_watch::Call> a001 = call_watch::CallsFrom(0x0187E8, st, 0x01A001, 0xA595, 2, &r);
    EXPECT_EQ(a836, (size_t)c.a836) << c.what;
    EXPECT_EQ(a517, (size_t)c.a517) << c.what;
    ASSERT_EQ(a001.size(), (size_t)c.a001) << c.what;
    if (c.a001) {
      EXPECT_EQ(a001[0].x, 0x0007) << c.what;
    }
    EXPECT_EQ(r.ram[0x03], 0x10 + c.s03_raised) << c.what;
    EXPECT_EQ(r.ram[0x78], c.s78) << c.what;
    EXPECT_EQ(r.ram[0x0F], 0x00) << c.what;  // cleared at the tenth count
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.db, 0x5A) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The record routine $803F.

TEST_F(Range018000, RecordRoutineSetsItsPageAndStartsARecord) {
  {  // DB:$005B set: D and DB are already the record's.
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0990] = 0x7E;
    st.ram[0x005B] = 1;
    st.ram[0x0900] = 0x80;
    RunResult r = RunNative(0x01803F, fn_01_803F_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x0900);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.ram[0x0900], 0x80);
    EXPECT_EQ(r.s, kStackTop);
  }
  for (bool marks : {false, true}) {  // the start
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x070F] = 0x40;
    st.ram[0x0900] = 0x80;
    PutWord(&st, 0x0991, 0x0000);
    // The frame routine starts script $21 at once: word $21 of the table at
    // DB:$0000 (the word at $800A) is 0, and the script there is one wait.
    st.ram[0x0000] = 0x50;
    if (marks) {
      st.ram[0x0607] = 2;
      st.ram[0x00AB] = 0x80;
      st.ram[0x00AF] = 0xC0;
    }
    RunResult r = RunNative(0x01803F, fn_01_803F_M1X0, st);
    const std::vector<uint8_t> &img = GuestImage();
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0900], 0x21);  // the start request $A1, taken by the frame routine
    EXPECT_EQ(r.ram[0x0901], 0x01);  // the script's wait
    EXPECT_EQ(Word(r.ram, 0x0902), 0x0001);
    EXPECT_EQ(Word(r.ram, 0x0912), 0x0001);
    EXPECT_EQ(r.ram[0x0950], 0x81);
    EXPECT_EQ(r.ram[0x093F], 0x81);
    EXPECT_EQ(Word(r.ram, 0x0714), 0x00B0);
    EXPECT_EQ(r.ram[0x070F], 0x42);  // TSB of bit 1 alone
    EXPECT_EQ(Word(r.ram, 0x0906), (uint16_t)(img[0x000A] | img[0x000B] << 8));
    EXPECT_EQ(Word(r.ram, 0x0914), (uint16_t)(img[0x0008] | img[0x0009] << 8));
    EXPECT_EQ(r.ram[0x093D], marks ? 0x80 : 0x00);
    EXPECT_EQ(r.ram[0x0930], marks ? 0x08 : 0x00);
  }
}

// ---------------------------------------------------------------------------
// Save RAM through the bus: the block probe behind $802A.

TEST_F(Range018000, BlockProbeCombinesBothBlocks) {
  struct Case {
    bool primary_sound, backup_sound;
    uint8_t state;
    bool copy_up;     // the primary area copied over the backup (else the other way)
    bool formatted;   // save RAM rebuilt before the copy
  } cases[] = {{true, true, 0, true, false},
               {true, false, 1, true, false},
               {false, true, 2, false, false},
               {false, false, 3, true, true}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.db = 0x00;
    uint32_t r = Call(fn_01_802A_M1X0, st, [&] {
      for (uint16_t i = 0; i < 0x1000; ++i) {
        SetSram(i, (uint8_t)(i * 7));
        SetSram((uint16_t)(0x1000 + i), (uint8_t)(i * 11 + 1));
      }
      for (uint16_t rec = 0; rec < 0x2000; rec += 0x80) SealRecord(rec);
      // A changed content byte in the fourth record damages an area.
      if (!c.primary_sound) SetSram(0x01C0, (uint8_t)(Sram(0x01C0) + 1));
      if (!c.backup_sound) SetSram(0x11C0, (uint8_t)(Sram(0x11C0) + 1));
    });
    EXPECT_EQ(r, 0u) << (int)c.state;
    EXPECT_EQ(g_cpu.A & 0xFF, c.state);
    EXPECT_EQ(g_ram[0x00DC], c.state);
    EXPECT_EQ(g_cpu.DB, 0x00);
    EXPECT_EQ(g_cpu.z_flag, 1);  // from the restored DB
    EXPECT_EQ(g_cpu.S, kStackTop);
    for (uint16_t i : {0x0005, 0x0145, 0x0FFF}) {
      uint8_t low = (uint8_t)(i * 7), high = (uint8_t)(i * 11 + 1);
      if (!c.formatted) {
        EXPECT_EQ(Sram(i), c.copy_up ? low : high) << (int)c.state << " " << i;
      }
      EXPECT_EQ(Sram((uint16_t)(0x1000 + i)), Sram(i)) << (int)c.state << " " << i;
    }
    if (c.formatted) {
      EXPECT_EQ(Sram(0x0010), 0x80);
      EXPECT_EQ(Sram(0x0106), 0x45);
      EXPECT_EQ(Sram(0x1010), 0x80);
    }
    if (c.state >= 2) {
      EXPECT_EQ(Word(std::vector<uint8_t>(g_ram, g_ram + 0x800), 0x07E2), 0x8080);
      EXPECT_EQ(Word(std::vector<uint8_t>(g_ram, g_ram + 0x800), 0x07E6), 0x8080);
    }
    if (c.state == 2) {
      EXPECT_EQ(g_cpu.X, 0x8080);
    }
    EXPECT_EQ(g_ram[0x07E9], 0);
  }
}

// Save-RAM record updates behind $8030-$8039.
TEST_F(Range018000, RecordUpdatesGateAndRaiseTheirBytes) {
  {  // $0607 = 2: nothing pushed, nothing written; $8030 clears $0C10.
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x1234;
    st.ram[0x0607] = 2;
    st.ram[0x0C10] = 0x55;
    RunResult r = RunNative(0x018030, fn_01_8030_M1X0, st);
    EXPECT_EQ(r.ram[0x0C10], 0);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.s, kStackTop);
  }
  {  // $8036 with $093D set returns with A = $093D.
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x093D] = 0x42;
    RunResult r = RunNative(0x018036, fn_01_8036_M1X0, st);
    EXPECT_EQ(r.a & 0xFF, 0x42);
    EXPECT_EQ(r.s, kStackTop);
  }
  struct Case {
    uint8_t save4, s0600;
    uint8_t after;
  } cases[] = {{0x05, 0x07, 0x08}, {0x07, 0x07, 0x07}, {0x05, 0xFF, 0x00}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x4321;
    st.ram[0x0600] = c.s0600;
    st.ram[0x0601] = 0x00;
    ASSERT_EQ(Call(fn_01_8039_M1X0, st,
                   [&] {
                     SetSram(0x0104, c.save4);
                     SealRecord(0x0100);
                   }),
              0u);
    EXPECT_EQ(Sram(0x0104), c.after) << (int)c.save4 << " " << (int)c.s0600;
    EXPECT_EQ(Sram(0x0103), 0);  // sealed again
    EXPECT_EQ(g_cpu.D, 0x0000);
    EXPECT_EQ(g_cpu.S, kStackTop);
    EXPECT_EQ(g_ram[0x0C00], 0);
    EXPECT_EQ(g_ram[0x0C74], 0);
  }
  for (uint8_t da : {0x0B, 0x0C}) {  // the entry copy of $8036, also after a failed check
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0600] = 0x06;  // entry 2 at $0630
    Put(&st, 0x0B26, {1, 2, 3, 4, 5});
    ASSERT_EQ(Call(fn_01_8036_M1X0, st, [&] {
                SetSram(0x0101, da);  // the stored check word: $DA = da, and
                SetSram(0x0102, 0x00);  // the check fails
              }),
              0u);
    EXPECT_EQ(g_ram[0x0630], 0x06);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_ram[0x0631 + i], i + 1);
    EXPECT_EQ(g_ram[0x0636], da == 0x0B ? 0x80 : da);
    EXPECT_EQ(Sram(0x0103), 0x00);  // no marker: the record was not opened
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs). Only the record updates
// behind $8030-$8039 store to registers: the look-up $AD3A multiplies the
// record number at $0608 by $80 with DB = $01. Save RAM starts cleared, so
// the record's check fails and the update ends after that first look-up.

void RecordUpdateWrites(const GuestState &st, WriteLog *w) {
  if (st.ram[0x0607] == 0x02) return;  // the gate
  w->bank = 0x01;
  if (st.ram[0x0608] != 0) GuardedMultiplyWrites(st, 0x80, st.ram[0x0608], w);
}

TEST(Range018000Writes, RecordUpdatesMultiplyTheRecordNumber) {
  CheckFirstCaseWrites({
      {0x018030, RecordUpdateWrites},
      {0x018033, RecordUpdateWrites},
      {0x018036,
       [](const GuestState &st, WriteLog *w) {
         if (st.ram[0x093D] == 0) RecordUpdateWrites(st, w);
       }},
      {0x018039, RecordUpdateWrites},
      {0x01803F, nullptr},
      {0x018103, nullptr},
      {0x018400, nullptr},
  });
}

}  // namespace
}  // namespace gamecode::range_018000

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

// The native template's edge cases, on routines tools/recomp generated from
// edge.s (see edge_config/): the tests call the generated wrappers, or let
// the interpreter reach them through the generated dispatch table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/native_template.h"
#include "runtime/program_module.h"
#include "snes/interp816.h"
#include "snes/snes.h"
#include "support/bridge_reset.h"

namespace recomp_edge {
uint32_t fn_00_9000_M1X0(CpuState *cpu);
uint32_t fn_00_9010_M1X0(CpuState *cpu);
uint32_t fn_00_9020_M1X0(CpuState *cpu);
uint32_t fn_00_9030_M1X0(CpuState *cpu);
uint32_t fn_00_9040_M1X0(CpuState *cpu);
uint32_t bank_00_9050_M1X0(CpuState *cpu);
uint32_t fn_00_9060_M1X0(CpuState *cpu);
uint32_t fn_00_9070_M1X0(CpuState *cpu);
uint32_t fn_00_90C0_M1X0(CpuState *cpu);
uint32_t fn_00_90F0_M1X0(CpuState *cpu);
uint32_t fn_00_9110_M1X0(CpuState *cpu);
uint32_t fn_00_9130_M1X0(CpuState *cpu);
uint32_t fn_00_9130_M1X1(CpuState *cpu);
uint32_t fn_00_9140_M1X0(CpuState *cpu);
uint32_t fn_00_9160_M1X0(CpuState *cpu);
uint32_t fn_00_9180_M1X0(CpuState *cpu);
uint32_t fn_00_9180_M1X1(CpuState *cpu);
uint32_t fn_00_91A0_M1X0(CpuState *cpu);
extern const DispatchEntry g_dispatch_table[];
extern const uint32_t g_dispatch_table_count;
}  // namespace recomp_edge

namespace {

constexpr uint16_t kStackTop = 0x1FF0;

std::vector<uint8_t> read_image() {
  std::vector<uint8_t> data;
  FILE *f = fopen(KVL_EDGE_IMAGE, "rb");
  if (!f) return data;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Deadline set by the bounce hook when the interpreter hands over to native
// code: the master clock at that moment plus this offset.
uint64_t s_deadline_offset;
void set_deadline_at_bounce(uint32_t, uint8_t, uint8_t) {
  interp_bridge_set_master_deadline(g_cpu.master_clock + s_deadline_offset);
  g_interp_bridge.g_interp_bridge_bounce_hook = nullptr;
}

class RecompEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARVEX_INTERP_STEP_CAP", "1000", 1);
    interp_bridge_reload_switches();
    image_ = read_image();
    ASSERT_EQ(image_.size(), 0x10000u) << KVL_EDGE_IMAGE;
    boot();
  }
  void TearDown() override {
    g_interp_bridge.g_interp_bridge_bounce_hook = nullptr;
    interp_bridge_set_master_deadline(0);
    interp_bridge_frame_reset();
    recomp_stack_reset();
    g_memsel = 0;
    snes_program_module_select(nullptr);
    if (g_snes) {
      snes_free(g_snes);
      g_snes = nullptr;
    }
    unsetenv("TARVEX_INTERP_STEP_CAP");
    interp_bridge_reload_switches();
  }
  void boot() {
    ASSERT_NE(SnesInit(image_.data(), image_.size()), nullptr);
    const SnesProgramModule *m = snes_program_module_find("recomp_edge");
    ASSERT_NE(m, nullptr);
    snes_program_module_select(m);
    testsupport::ResetBridgeRunState();
    testsupport::ResetCpuForTest(kStackTop);
  }
  void reboot() {
    TearDown();
    SetUp();
  }
  // The return address a JSR to the routine would have pushed, for a
  // return to ret16; then the size of it in host_return_valid.
  void push_return(uint16_t ret16) {
    uint16_t v = (uint16_t)(ret16 - 1);
    g_ram[g_cpu.S--] = (uint8_t)(v >> 8);
    g_ram[g_cpu.S--] = (uint8_t)v;
  }
  uint32_t call_by_jsr(RecompFn fn) {
    push_return(0x8200);
    g_cpu.host_return_valid = 2;
    return fn(&g_cpu);
  }
  std::vector<uint8_t> image_;
};

TEST_F(RecompEdgeTest, TheGeneratedTableIsSortedAndRegisteredUnderItsOwnId) {
  ASSERT_EQ(recomp_edge::g_dispatch_table_count, 22u);
  for (uint32_t i = 1; i < recomp_edge::g_dispatch_table_count; i++)
    EXPECT_LT(recomp_edge::g_dispatch_table[i - 1].addr, recomp_edge::g_dispatch_table[i].addr);
  const SnesProgramModule *m = snes_program_module_find("recomp_edge");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rom_size, 0x10000u);
  EXPECT_EQ(snes_program_module_rom_matches(m, image_.data(), image_.size()), 1);
  EXPECT_EQ(strlen(m->program_digest), 64u);
  EXPECT_EQ(strlen(m->generation_digest), 64u);
  // Shared body: both variants of $9130 are in the row, each its own wrapper.
  const DispatchEntry &row = recomp_edge::g_dispatch_table[15];
  EXPECT_EQ(row.addr, 0x009130u);
  EXPECT_EQ(row.fn[2], recomp_edge::fn_00_9130_M1X0);
  EXPECT_EQ(row.fn[3], recomp_edge::fn_00_9130_M1X1);
  EXPECT_EQ(row.fn[0], nullptr);
}

TEST_F(RecompEdgeTest, DeadlineAtEntryYieldsBeforeTheBodyRuns) {
  s_deadline_offset = 0;  // reached as the interpreter hands over
  g_interp_bridge.g_interp_bridge_bounce_hook = set_deadline_at_bounce;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009000u) << "PB << 16 | the entry";
  EXPECT_EQ(g_ram[0x0100], 0) << "the body did not run";
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << "the wrapper's frame is popped";
}

TEST_F(RecompEdgeTest, VariantMissAtAJsrAndAtADirectJumpGoesToTheInterpreter) {
  struct Case {
    const char *name;
    RecompFn fn;
  } cases[] = {{"JSR with M = 0 live", recomp_edge::fn_00_9010_M1X0},
               {"JMP with M = 0 tracked", recomp_edge::fn_00_9020_M1X0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t s = g_cpu.S;
    uint64_t insns = interp816_insns_total();
    EXPECT_EQ(call_by_jsr(c.fn), 0u);
    EXPECT_GT(interp816_insns_total(), insns) << "the callee ran in the interpreter";
    EXPECT_EQ(g_ram[0x0100], 1) << "the callee's marker";
    EXPECT_EQ(g_ram[0x0101], 0) << "INC ran in the width of the live flags it was entered with";
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    reboot();
  }
}

TEST_F(RecompEdgeTest, ReturnPathsFollowTheEntrysReturnSizeAndTheTarget) {
  struct Case {
    const char *name;
    uint8_t hrv;
    bool rewrite;
    uint8_t expect_marker;   // $9000 reached through the dispatch
    uint8_t expect_landing;  // the rewritten target ran in the interpreter
    uint32_t expect;         // the target's RTS also leaves the caller's frame: skip 1
  } cases[] = {
      {"entered by JSR: a plain return", 2, false, 0, 0, 0},
      {"hrv 0: cpu_dispatch_pc_from runs the target", 0, false, 1, 0, 0},
      {"entered by JSL, returning by RTS: cpu_dispatch_pc_from", 3, false, 1, 0, 0},
      {"rewritten return address without a native target", 2, true, 0, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    push_return(0x8400);  // the caller's caller
    if (c.hrv == 3) g_ram[g_cpu.S--] = 0x00;
    push_return(0x9000);  // returns into the marker routine's entry
    g_cpu.host_return_valid = c.hrv;
    uint16_t entry_s = g_cpu.S;
    uint32_t r = (c.rewrite ? recomp_edge::fn_00_9040_M1X0 : recomp_edge::fn_00_9030_M1X0)(&g_cpu);
    EXPECT_EQ(r, c.expect);
    EXPECT_EQ(g_ram[0x0100], c.expect_marker);
    EXPECT_EQ(g_ram[0x0102], c.expect_landing);
    if (!c.rewrite && c.expect_marker == 0) {
      EXPECT_EQ(g_cpu.S, (uint16_t)(entry_s + 2));
    }
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    reboot();
  }
}

TEST_F(RecompEdgeTest, DirectPagePenaltyAndFastRomPricing) {
  struct Case {
    uint16_t d;
    uint8_t memsel, pb;
    uint32_t cycles;  // two direct-page instructions and the RTS: 3 + 3 + 6
    uint32_t per_cycle;
  } cases[] = {
      {0x0100, 0, 0x00, 12, 8}, {0x0101, 0, 0x00, 14, 8}, {0x0000, 1, 0x00, 12, 8},
      {0x0000, 1, 0x80, 12, 6}, {0x0101, 1, 0x80, 14, 6}, {0x0000, 0, 0x80, 12, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "D " << c.d << " memsel " << (int)c.memsel << " PB "
                                    << (int)c.pb);
    g_cpu.D = c.d;
    g_memsel = c.memsel;
    g_cpu.PB = c.pb;
    uint64_t cyc = g_cpu.cycles, clk = g_cpu.master_clock;
    EXPECT_EQ(call_by_jsr(recomp_edge::bank_00_9050_M1X0), 0u);
    EXPECT_EQ(g_cpu.cycles - cyc, c.cycles);
    EXPECT_EQ(g_cpu.master_clock - clk, (uint64_t)c.cycles * c.per_cycle);
    EXPECT_EQ(g_cpu.block_master_clock, clk) << "one block, charged at its start";
    reboot();
  }
}

TEST_F(RecompEdgeTest, BlockMoveWithAZeroMovesOneByte) {
  g_ram[0x0200] = 0x5A;
  g_ram[0x0201] = 0x77;
  g_cpu.A = 0;
  g_cpu.X = 0x0200;
  g_cpu.Y = 0x0300;
  EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_9060_M1X0), 0u);
  EXPECT_EQ(g_ram[0x0300], 0x5A);
  EXPECT_EQ(g_ram[0x0301], 0x00);
  EXPECT_EQ(g_cpu.A, 0xFFFF);
  EXPECT_EQ(g_cpu.X, 0x0201);
  EXPECT_EQ(g_cpu.Y, 0x0301);
  EXPECT_EQ(g_cpu.DB, 0x7E);
}

// An unmapped address reads the byte the instruction's fetches left on the
// bus, whatever an earlier data access left there.
TEST_F(RecompEdgeTest, ReadsFromOpenBusGetTheInstructionsLastFetchedByte) {
  g_cpu.open_bus = 0xEE;
  EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_9160_M1X0), 0u);
  EXPECT_EQ(g_ram[0x0104], 0x20);  // LDA $2080,X: the operand's high byte
  EXPECT_EQ(g_ram[0x0105], 0x80);  // MVN: the source bank, fetched last
  EXPECT_EQ(g_cpu.A, 0xFFFF);
}

// A word at $xx:FFFF takes its high byte from the next bank for long and
// long-indexed addresses, and from $00:0000 for a direct-page address; the
// generated code and the interpreter agree byte for byte.
TEST_F(RecompEdgeTest, WordsAtTheTopOfABankTakeTheirHighByteFromTheNextByteOfTheAddressSpace) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "generated" : "interpreted");
    g_ram[0x0FFFF] = 0x12;  // $7E:FFFF
    g_ram[0x10000] = 0x34;  // $7F:0000
    g_ram[0x00000] = 0x56;  // $7E:0000, also $00:0000
    if (native) {
      EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_91A0_M1X0), 0u);
    } else {
      snes_program_module_select(nullptr);
      EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x00800A), 1u);
    }
    EXPECT_EQ(g_ram[0x0110] | g_ram[0x0111] << 8, 0x3412) << "long";
    EXPECT_EQ(g_ram[0x0112] | g_ram[0x0113] << 8, 0x3412) << "long,X";
    EXPECT_EQ(g_ram[0x0FFFF], 0xEF);
    EXPECT_EQ(g_ram[0x10000], 0xBE) << "the store's high byte in bank $7F";
    EXPECT_EQ(g_ram[0x00000], 0x56) << "not wrapped into bank $7E";
    EXPECT_EQ(g_ram[0x0114], image_[0x7FFF]) << "direct page: the ROM byte at $00:FFFF";
    EXPECT_EQ(g_ram[0x0115], 0x56) << "then $00:0000";
    EXPECT_EQ(g_cpu.D, 0);
    reboot();
  }
}

TEST_F(RecompEdgeTest, DeadlineBetweenMoveBytesResumesAtTheMoveWithRegistersAdvanced) {
  const uint8_t src[4] = {0x11, 0x22, 0x33, 0x44};
  memcpy(g_ram + 0x0200, src, 4);
  g_cpu.A = 3;
  g_cpu.X = 0x0200;
  g_cpu.Y = 0x0300;
  s_deadline_offset = 1;  // passes the entry; reached once the block is charged
  g_interp_bridge.g_interp_bridge_bounce_hook = set_deadline_at_bounce;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008005), 1u);
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009060u);
  EXPECT_EQ(g_cpu.A, 2);
  EXPECT_EQ(g_cpu.X, 0x0201);
  EXPECT_EQ(g_cpu.Y, 0x0301);
  EXPECT_EQ(g_ram[0x0300], 0x11);
  EXPECT_EQ(g_ram[0x0301], 0x00);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);

  // The interpreter finishes the move from the resume address.
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, interp_bridge_lle_resume_pc()), 1u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_ram[0x0300 + i], src[i]) << i;
  EXPECT_EQ(g_cpu.A, 0xFFFF);
}

TEST_F(RecompEdgeTest, JumpTableCasesOddIndexesAndIndexesPastTheBound) {
  struct Case {
    uint16_t x;
    bool native;      // the case ran natively (no interpreted instruction)
    uint16_t marker;  // the marker byte that must read 1
  } cases[] = {
      {0, true, 0x0100},   // entry 0: $9000, a native case
      {1, false, 0x0104},  // odd: the word at T + 1 ($9090), interpreted
      {2, false, 0x0104},  // entry 1: $9090 is no entry, the word read at run time
      {4, false, 0x0106},  // past the bound: the word at T + 4 ($90A0)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    g_cpu.X = c.x;
    uint16_t s = g_cpu.S;
    uint64_t insns = interp816_insns_total();
    EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_9070_M1X0), 0u);
    EXPECT_EQ(interp816_insns_total() == insns, c.native);
    for (uint16_t m : {0x0100, 0x0104, 0x0106}) EXPECT_EQ(g_ram[m], m == c.marker ? 1 : 0) << m;
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    reboot();
  }
}

TEST_F(RecompEdgeTest, SkipCountsPassATailCallerUndecrementedAndACallerDecremented) {
  // B drops A's return address and returns into C. Called (C JSR A JSR B):
  // A's frame ends, C goes on and marks $0108. Tail-called (C' JSR A' JMP B):
  // the return lands past C', whose frame ends too, so $010A stays 0.
  uint16_t s = g_cpu.S;
  EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_90C0_M1X0), 0u);
  EXPECT_EQ(g_ram[0x0108], 1);
  EXPECT_EQ(g_cpu.S, s);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  reboot();

  s = g_cpu.S;
  EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_90F0_M1X0), 0u);
  EXPECT_EQ(g_ram[0x010A], 0);
  EXPECT_EQ(g_cpu.S, s);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(RecompEdgeTest, AJslCalleeThatReturnsNonzeroLeavesPbRestored) {
  g_ram[0x010C] = 0xFF;
  uint16_t s = g_cpu.S;
  EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_9110_M1X0), 0u);
  EXPECT_EQ(g_ram[0x010C], 0x00) << "PHK after the call pushed bank $00";
  EXPECT_EQ(g_cpu.PB, 0x00);
  EXPECT_EQ(g_cpu.S, s);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(RecompEdgeTest, SepSettingXNarrowsTheIndexRegisters) {
  struct Case {
    RecompFn fn;
    uint8_t x_flag;
  } cases[] = {{recomp_edge::fn_00_9130_M1X0, 0}, {recomp_edge::fn_00_9130_M1X1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.x_flag);
    g_cpu.x_flag = c.x_flag;
    g_cpu.X = c.x_flag ? 0x0034 : 0x1234;
    g_cpu.Y = c.x_flag ? 0x0078 : 0x5678;
    EXPECT_EQ(call_by_jsr(c.fn), 0u);
    EXPECT_EQ(g_cpu.X, 0x0034);
    EXPECT_EQ(g_cpu.Y, 0x0078);
    EXPECT_EQ(g_ram[0x010E], 0x34);
    EXPECT_EQ(g_cpu.x_flag, 0) << "REP #$10 after it";
    reboot();
  }
}

// LDA $80F0,X / ORA ($10),Y / ADC $80F0,Y / STA $0120,X / RTS, natively and
// in the interpreter alone: with 8-bit index registers each read whose index
// carries it into the next page costs one cycle more, the store never; with
// 16-bit index registers every indexed read pays it.
TEST_F(RecompEdgeTest, IndexedReadsPayThePageCrossingCycleAsTheInterpreterDoes) {
  struct Case {
    uint8_t x_flag;
    uint16_t x, y, ptr;
    uint32_t extra;  // cycles above the same routine with no crossing
  } cases[] = {
      {1, 0x05, 0x05, 0x1000, 0}, {1, 0x20, 0x05, 0x1000, 1}, {1, 0x05, 0x20, 0x1000, 1},
      {1, 0x05, 0x20, 0x10F0, 2}, {1, 0x20, 0x20, 0x10F0, 3}, {1, 0x0F, 0x0F, 0x10F0, 0},
      {0, 0x0005, 0x0005, 0x1000, 0}, {0, 0x0020, 0x0020, 0x10F0, 0}, {0, 0x0105, 0x0105, 0x1000, 0},
  };
  uint64_t base[2] = {0, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << (int)c.x_flag << " X " << c.x << " Y " << c.y
                                    << " pointer " << c.ptr);
    uint64_t spent[2];
    for (int interpreted = 0; interpreted < 2; ++interpreted) {
      reboot();
      if (interpreted) snes_program_module_select(nullptr);
      g_cpu.x_flag = c.x_flag;
      g_cpu.X = c.x;
      g_cpu.Y = c.y;
      g_ram[0x10] = (uint8_t)c.ptr;
      g_ram[0x11] = (uint8_t)(c.ptr >> 8);
      uint64_t cyc = g_cpu.cycles;
      if (interpreted) {
        push_return(0x8200);
        EXPECT_EQ(interp_tier_run_call_frame(&g_cpu, 0x009180, 0x0081FD, 2, nullptr), 0u);
      } else {
        EXPECT_EQ(call_by_jsr(c.x_flag ? recomp_edge::fn_00_9180_M1X1 : recomp_edge::fn_00_9180_M1X0), 0u);
      }
      EXPECT_EQ(g_cpu.S, kStackTop);
      EXPECT_EQ(g_ram[0x0120 + c.x], (uint8_t)g_cpu.A);
      spent[interpreted] = g_cpu.cycles - cyc;
    }
    EXPECT_EQ(spent[0], spent[1]) << "native, interpreter";
    if (c.extra == 0 && base[c.x_flag] == 0) base[c.x_flag] = spent[0];
    EXPECT_EQ(spent[0], base[c.x_flag] + c.extra);
  }
  EXPECT_EQ(base[0], base[1] + 3) << "16-bit index registers pay each read's cycle";
}

TEST_F(RecompEdgeTest, ALongChainOfTailTransfersContinuesInTheInterpreter) {
  struct Case {
    uint16_t x;
    bool interpreted;
  } cases[] = {{100, false}, {520, true}};  // 2 transfers a round; the bound is 1024
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    g_cpu.X = c.x;
    uint16_t s = g_cpu.S;
    uint64_t insns = interp816_insns_total();
    EXPECT_EQ(call_by_jsr(recomp_edge::fn_00_9140_M1X0), 0u);
    EXPECT_EQ(g_cpu.X, 0);
    EXPECT_EQ(interp816_insns_total() > insns, c.interpreted);
    EXPECT_EQ(native_tail_depth(), 0u);
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    reboot();
  }
}

}  // namespace

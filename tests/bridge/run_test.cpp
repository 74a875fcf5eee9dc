// The run core: where runs end, bounces into native variants, exclusions,
// the step cap and skip counts handed back by native callees.

#include <cstdlib>

#include "bridge_fixture.h"
#include "runtime/native_template.h"
#include "runtime/rtl_io.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/snes.h"

namespace {

// $00:9000 in the cartridge: LDA #$01 / STA $0100 / RTS. Its native variant
// (8-bit A, 16-bit index) stores 2 instead, so the marker tells which ran.
constexpr uint32_t kSub = 0x009000;
int s_native_hits;

uint32_t body_00_9000(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9000, 6);
  s_native_hits++;
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | 0x02);
  cpu->z_flag = 0;
  cpu->n_flag = 0;
  cpu_write8(cpu, cpu->DB, kMarkA, 0x02);
  return native_rts(cpu, &f, 0x009005);
}
KVL_NATIVE_WRAPPER(fn_00_9000_M1X0, 0x9000, body_00_9000)

void place_sub(BridgeTest *t) {
  Asm816 a(kSub);
  a.lda8(0x01).sta_abs(kMarkA).rts();
  t->place_bytes(kSub, a.finish());
}

// A native callee that hands back a skip count (a return that belongs to an
// ancestor), optionally after moving S by `s_skip_pull` bytes.
uint32_t s_skip_value;
int s_skip_pull;

uint32_t body_00_9900(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9900, 2);
  cpu->S = (uint16_t)(cpu->S + s_skip_pull);
  RecompStackPop();
  return s_skip_value;
}
KVL_NATIVE_WRAPPER(fn_00_9900_M1X0, 0x9900, body_00_9900)

// An interrupt-time handler at $00:A000: marks $33 and returns with RTI
// (the guest bytes there mark $44, so the marker tells which ran); the one
// at $00:A100 spins in one block until a deadline stops it.
constexpr uint8_t kNativeHandlerMark = 0x33;
constexpr uint8_t kGuestHandlerMark = 0x44;

uint32_t body_00_A000(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0xA000, 13);
  s_native_hits++;
  cpu_write8(cpu, 0, kMarkC, kNativeHandlerMark);
  return native_rti(cpu);
}
KVL_NATIVE_WRAPPER(fn_00_A000, 0xA000, body_00_A000)

uint32_t body_00_A100(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  for (;;) KVL_BLOCK(0xA100, 3);
}
KVL_NATIVE_WRAPPER(fn_00_A100, 0xA100, body_00_A100)

DispatchEntry interrupt_row(uint32_t addr24, RecompFn fn, bool flagged) {
  DispatchEntry e = row_all(addr24, fn);
  e.flags = flagged ? kDispatchInterruptTime : 0;
  return e;
}

}  // namespace

class RunTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    s_native_hits = 0;
    s_skip_value = 0;
    s_skip_pull = 0;
  }
};

struct ReturnCase {
  const char *name;
  int pushed_extra;   // bytes pushed above the caller's return address
  bool long_return;   // the caller used JSL
  uint32_t expect_out2;
};

TEST_F(RunTest, RunEndsAtReturnPastExitSAndReportsTheReturnPc) {
  // $8000: a routine that first calls a helper (whose RTS does not rise above
  // the exit S), then pulls what was pushed above its own return address and
  // returns with RTS or RTL.
  const ReturnCase cases[] = {
      {"rts", 0, false, 0x008123},
      {"rts after pulling an extra byte", 1, false, 0x008123},
      {"rts after pulling two extra bytes", 2, false, 0x008123},
      {"rtl", 0, true, 0x018040},
  };
  for (const ReturnCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a(0x008000);
    a.jsr("helper");
    for (int i = 0; i < c.pushed_extra; i++) a.pla();
    if (c.long_return)
      a.rtl();
    else
      a.rts();
    a.label("helper").lda8(0x33).sta_abs(kMarkB).rts();
    place(a);
    boot();
    if (c.long_return)
      push_return_long(c.expect_out2);
    else
      push_return((uint16_t)c.expect_out2);
    uint16_t s_before_extra = g_cpu.S;
    for (int i = 0; i < c.pushed_extra; i++) g_ram[g_cpu.S--] = 0xEE;
    uint32_t out2 = 0;
    uint32_t r = interp_bridge_run_nested(&g_cpu, 0x008000, g_cpu.S, nullptr, &out2, 0);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(out2, c.expect_out2);
    EXPECT_EQ(g_cpu.S, (uint16_t)(s_before_extra + (c.long_return ? 3 : 2)));
    EXPECT_EQ(ram(kMarkB), 0x33) << "the helper's RTS must not end the run";
    EXPECT_EQ(interp_bridge_depth(), 0);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    TearDown();
    SetUp();
  }
}

struct BounceCase {
  const char *name;
  uint8_t x_flag;
  uint32_t exclusion;  // 0xFFFFFFFF: none
  bool indexed_call;   // JSR ($A000,X) instead of JSR $9000
  bool expect_native;
};

TEST_F(RunTest, CallsBounceIntoNativeVariantsUnlessExcludedOrNoVariantMatches) {
  const BounceCase cases[] = {
      {"jsr abs, variant matches", 0, 0xFFFFFFFF, false, true},
      {"jsr (abs,x), variant matches", 0, 0xFFFFFFFF, true, true},
      {"8-bit index: no M1X1 variant", 1, 0xFFFFFFFF, false, false},
      {"excluded target", 0, 0x009000, false, false},
      {"excluded through the bank $80 mirror", 0, 0x809000, false, false},
      {"exclusion of another address", 0, 0x009001, false, true},
  };
  for (const BounceCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a(0x008000);
    if (c.indexed_call)
      a.ldx16(0).op16(0xFC, 0xA000);
    else
      a.jsr_abs(0x9000);
    a.lda8(0xAA).sta_abs(kMarkC).rts();
    place(a);
    place_bytes(0x00A000, {0x00, 0x90});
    place_sub(this);
    boot({row_m1x0(kSub, fn_00_9000_M1X0)});
    g_cpu.x_flag = c.x_flag;
    if (c.exclusion != 0xFFFFFFFF) interp_bridge_set_lle_bounce_exclusions(&c.exclusion, 1);
    push_return(0x8200);
    uint64_t bounces = g_interp_bridge.g_interp_bridge_bounces;
    uint32_t r = interp_bridge_run(&g_cpu, 0x008000);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(ram(kMarkA), c.expect_native ? 2 : 1);
    EXPECT_EQ(s_native_hits, c.expect_native ? 1 : 0);
    EXPECT_EQ(g_interp_bridge.g_interp_bridge_bounces - bounces, c.expect_native ? 1u : 0u);
    EXPECT_EQ(ram(kMarkC), 0xAA) << "execution goes on after the call";
    EXPECT_EQ(g_cpu.S, kStackTop);
    TearDown();
    SetUp();
  }
}

TEST_F(RunTest, BouncedCallContinuesAfterTheTargetsInlineArgumentBytes) {
  // Two argument bytes follow the call; they are STP opcodes, so running into
  // them would stall the run into its step cap.
  Asm816 a(0x008000);
  a.jsr_abs(0x9000).db({0xDB, 0xDB}).lda8(0xAA).sta_abs(kMarkC).rts();
  place(a);
  place_sub(this);
  boot({row_m1x0(kSub, fn_00_9000_M1X0, 2)});
  push_return(0x8200);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(ram(kMarkA), 2);
  EXPECT_EQ(ram(kMarkC), 0xAA);
}

TEST_F(RunTest, BounceKeepsTheGuestCallStackAndNestingBalanced) {
  Asm816 a(0x008000);
  a.jsr_abs(0x9000).jsr_abs(0x9000).rts();
  place(a);
  place_sub(this);
  boot({row_m1x0(kSub, fn_00_9000_M1X0)});
  push_return(0x8200);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(s_native_hits, 2);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(interp_bridge_bounce_owner_depth(), 0);
  EXPECT_EQ(interp_bridge_bounce_base(), -1);
  EXPECT_EQ(g_interp_apu_driving, 0);
  EXPECT_STREQ(g_native_call.g_last_recomp_func, "(none)");
}

TEST_F(RunTest, StepCapEndsTheRunWithOneDiagLinePerNewPc) {
  Asm816 a(0x008000);
  a.label("spin").bra("spin");
  a.label("cmp_loop").op16(0xCD, 0x1234).bra("cmp_loop");
  place(a);
  boot();
  g_ram[0x1234] = 0x5A;
  g_cpu.A = 0x0042;

  StderrCapture cap1;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 0u);
  std::string first = cap1.take();
  EXPECT_NE(first.find("[diag] PC=$008000 op=$80 m=1 x=0 db=$00 a=$0042 x16=$0000 y16=$0000 "
                       "sp=$1FF0\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008000u);

  StderrCapture cap2;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 0u);
  EXPECT_EQ(cap2.take().find("[diag]"), std::string::npos) << "the same PC is reported once";

  StderrCapture cap3;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008002), 0u);
  std::string third = cap3.take();
  EXPECT_NE(third.find("[diag] PC=$008002 op=$CD"), std::string::npos) << third;
  EXPECT_NE(third.find("  -> CMP $1234 mem=$5A\n"), std::string::npos) << third;
}

TEST_F(RunTest, StepCapSwitchTakesValuesAbove999AndOtherwise1000) {
  struct CapCase {
    const char *value;
    uint64_t steps;
  };
  const CapCase cases[] = {{"1000", 1000}, {"2500", 2500}, {"999", 1000}, {"junk", 1000}};
  for (const CapCase &c : cases) {
    SCOPED_TRACE(c.value);
    Asm816 a(0x008000);
    a.label("spin").bra("spin");
    place(a);
    boot();
    setenv("TARVEX_INTERP_STEP_CAP", c.value, 1);
    interp_bridge_reload_switches();
    uint64_t before = g_interp_bridge.g_interp_bridge_steps;
    StderrCapture cap;
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 0u);
    cap.take();
    EXPECT_EQ(g_interp_bridge.g_interp_bridge_steps - before, c.steps);
    TearDown();
    SetUp();
  }
}

namespace {
int s_redirects;
int hook_skip_to_branch(CpuState *, uint32_t) {
  s_redirects++;
  interp_bridge_pre_opcode_redirect(0x008002);
  return 0;
}
}  // namespace

TEST_F(RunTest, StepCapCountsAHooksRedirectAsAStep) {
  // $8000 is redirected to $8002 (BRA $8000) every time: the redirect
  // fetches nothing but counts towards the cap of 1000 as much as the BRA.
  Asm816 a(0x008000);
  a.label("top").db({0xEA, 0xEA}).bra("top");
  place(a);
  boot();
  ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x008000, hook_skip_to_branch), 1);
  s_redirects = 0;
  const uint64_t before = g_interp_bridge.g_interp_bridge_steps;
  StderrCapture cap;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 0u);
  cap.take();
  interp_bridge_set_pre_opcode_hook(0, nullptr);
  EXPECT_EQ(s_redirects, 500);
  EXPECT_EQ(g_interp_bridge.g_interp_bridge_steps - before, 500u);
}

struct ModeCase {
  const char *name;
  int mode;  // 0 plain, 1 interrupt, 2 until quiescent
  uint8_t expect_after_return;
  uint8_t expect_after_rti;
};

TEST_F(RunTest, ReturnsEndOnlyPlainRunsAndRtiEndsInterruptRuns) {
  // $8000: RTS through a return address above the exit S into $8100, which
  // marks and does RTI into $8200, which marks and spins.
  const ModeCase cases[] = {
      {"plain run ends at the RTS", 0, 0x00, 0x00},
      {"interrupt run ends at the RTI", 1, 0x11, 0x00},
      {"run until quiescent ends at neither", 2, 0x11, 0x22},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a(0x008000);
    a.rts();
    Asm816 b(0x008100);
    b.lda8(0x11).sta_abs(kMarkA).rti();
    Asm816 d(0x008200);
    d.lda8(0x22).sta_abs(kMarkB).label("spin").bra("spin");
    place(a);
    place(b);
    place(d);
    boot();
    push_interrupt_frame(0x008200, 0x34);
    push_return(0x8100);
    uint16_t exit_s = g_cpu.S;
    uint32_t r = c.mode == 0   ? interp_bridge_run(&g_cpu, 0x008000)
                 : c.mode == 1 ? interp_bridge_run_interrupt(&g_cpu, 0x008000)
                               : interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(ram(kMarkA), c.expect_after_return);
    EXPECT_EQ(ram(kMarkB), c.expect_after_rti);
    if (c.mode == 0) {
      EXPECT_EQ(g_cpu.S, (uint16_t)(exit_s + 2));
    }
    if (c.mode == 1) {
      EXPECT_EQ(g_cpu.S, (uint16_t)(exit_s + 6));
    }
    if (c.mode == 2) {
      EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
    }
    TearDown();
    SetUp();
  }
}

struct SkipCase {
  const char *name;
  bool nested;  // run at bridge depth 2 (inside a resume task's hand-over)
  uint32_t skip;
  int pull;     // bytes the callee moves S up by
  uint32_t expect;
  bool expect_continued;
};

// Harness: a native routine reached through a resume task's stop list runs
// the nested run under test, so that run sits at bridge depth 2.
static uint32_t s_harness_result;
static uint32_t harness_nested_run(CpuState *cpu) {
  s_harness_result = interp_bridge_run_nested(cpu, 0x00A000, cpu->S, nullptr, nullptr, 0);
  return 0;
}

TEST_F(RunTest, SkipCountsFromNativeCalleesEndOrContinueNestedRuns) {
  const SkipCase cases[] = {
      {"skip 1 with S below the exit S continues", true, 1, 0, 1, true},
      {"skip 1 with S above the exit S ends with 3", true, 1, 4, 3, false},
      {"skip 3 at depth 2 ends with 5", true, 3, 0, 5, false},
      {"skip 3 at depth 1 ends with 1", false, 3, 0, 1, false},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a(0x00A000);
    a.jsr_abs(0x9900).lda8(0x5A).sta_abs(kMarkC).rts();
    place(a);
    boot({row_m1x0(0x009900, fn_00_9900_M1X0), row_m1x0(0x00A800, harness_nested_run)});
    s_skip_value = c.skip;
    s_skip_pull = c.pull;
    push_return(0x8200);
    uint32_t r;
    if (c.nested) {
      const uint32_t stop = 0x00A800;
      EXPECT_EQ(interp_bridge_resume_task(&g_cpu, 0x00A800, g_cpu.S, &stop, 1), 1u);
      r = s_harness_result;
    } else {
      r = interp_bridge_run_nested(&g_cpu, 0x00A000, g_cpu.S, nullptr, nullptr, 0);
    }
    EXPECT_EQ(r, c.expect);
    EXPECT_EQ(ram(kMarkC), c.expect_continued ? 0x5A : 0x00);
    EXPECT_EQ(interp_bridge_depth(), 0);
    TearDown();
    SetUp();
  }
}

namespace run_apu_hold {

// A native callee that notes whether the caller's run left the APU lock
// held when it was entered.
int s_depth_in_native = -1;
uint64_t s_apu_when_called;

uint32_t body_00_9A00(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9A00, 2);
  s_depth_in_native = RtlApuLockDepth();
  s_apu_when_called = g_snes->apu->apuCycle;
  return native_rts(cpu, &f, 0x009A00);
}
KVL_NATIVE_WRAPPER(fn_00_9A00_M1X0, 0x9A00, body_00_9A00)

TEST_F(RunTest, NativeCalleesAndTheEndOfARunNeverSeeTheCatchUpLockHeld) {
  // 400 NOPs, many catch-ups' worth of interpreted time, then the call.
  Asm816 a(0x008000);
  for (int i = 0; i < 400; i++) a.op(0xEA);
  a.jsr_abs(0x9A00);
  for (int i = 0; i < 400; i++) a.op(0xEA);
  a.rts();
  place(a);
  place_bytes(0x009A00, {0x60});  // RTS
  boot({row_m1x0(0x009A00, fn_00_9A00_M1X0)});
  s_depth_in_native = -1;
  const uint64_t apu_before = g_snes->apu->apuCycle;
  push_return(0x8200);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(s_depth_in_native, 0) << "native code runs without the lock";
  EXPECT_GT(s_apu_when_called, apu_before) << "the NOPs' time reached the APU before the call";
  EXPECT_EQ(RtlApuLockDepth(), 0) << "the run hands the lock back";
  EXPECT_EQ(bridge_apu_hold(false), false) << "and leaves no hold behind";
}

}  // namespace run_apu_hold

// A row of interrupt-time code runs natively where the interpreter would run
// interrupt-time code: as the handler at the vector and at a jump inside an
// interrupt run. Its RTI ends the run as the interpreter's would (the
// frame's four bytes gone); a plain run, or an unflagged row, interprets.
TEST_F(RunTest, InterruptTimeRowsRunNativelyAtTheVectorAndAtAJumpOfAnInterruptRun) {
  struct Case {
    const char *name;
    bool flagged;
    bool at_vector;   // the run starts at the handler, else at a JMP to it
    bool interrupt;   // an interrupt run, else a plain run
    uint8_t expect_mark;
  };
  const Case cases[] = {
      {"at the vector", true, true, true, kNativeHandlerMark},
      {"at a jump of an interrupt run", true, false, true, kNativeHandlerMark},
      {"an unflagged row at the vector", false, true, true, kGuestHandlerMark},
      {"an unflagged row at a jump", false, false, true, kGuestHandlerMark},
      {"at a jump of a plain run", true, false, false, kGuestHandlerMark},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_native_hits = 0;
    Asm816 jump(0x008000);
    jump.lda8(0x11).sta_abs(kMarkA).jmp_abs(0xA000);
    Asm816 handler(0x00A000);
    handler.lda8(kGuestHandlerMark).sta_abs(kMarkC).rti();
    // Where the RTI of a plain run goes: an RTS past the exit S.
    Asm816 after(0x008200);
    after.rts();
    place(jump);
    place(handler);
    place(after);
    boot({interrupt_row(0x00A000, fn_00_A000, c.flagged)});
    push_return(0x8300);
    const uint16_t exit_s = g_cpu.S;
    push_interrupt_frame(0x008200, 0x30);
    const uint32_t start = c.at_vector ? 0x00A000 : 0x008000;
    const uint32_t r = c.interrupt ? interp_bridge_run_interrupt(&g_cpu, start) : interp_bridge_run(&g_cpu, start);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(ram(kMarkC), c.expect_mark);
    EXPECT_EQ(s_native_hits, c.expect_mark == kNativeHandlerMark ? 1 : 0);
    EXPECT_EQ(ram(kMarkA), c.at_vector ? 0x00 : 0x11);
    EXPECT_EQ(g_cpu.S, c.interrupt ? exit_s : (uint16_t)(exit_s + 2));
    EXPECT_EQ(cpu_interrupt_context_active(), 0);
    TearDown();
    SetUp();
  }
}

// A native handler past the deadline yields: the run ends with the block it
// stopped at as the resume PC, no unwind left pending and the interrupt
// context left; the interrupt frame stays on the stack for the interpreter,
// which goes on there.
TEST_F(RunTest, NativeInterruptHandlerYieldsAtTheDeadlineWithItsResumePc) {
  for (bool at_vector : {true, false}) {
    SCOPED_TRACE(at_vector ? "at the vector" : "at a jump");
    Asm816 jump(0x008000);
    jump.jmp_abs(0xA100);
    place(jump);
    boot({interrupt_row(0x00A100, fn_00_A100, true)});
    push_interrupt_frame(0x008200, 0x30);
    const uint16_t frame_s = g_cpu.S;
    const uint64_t deadline = g_cpu.master_clock + 4000;
    interp_bridge_set_master_deadline(deadline);
    const uint32_t r = interp_bridge_run_interrupt(&g_cpu, at_vector ? 0x00A100 : 0x008000);
    interp_bridge_set_master_deadline(0);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00A100u);
    EXPECT_EQ(interp_bridge_lle_unwind_active(), 0);
    EXPECT_EQ(cpu_interrupt_context_active(), 0);
    EXPECT_EQ(g_cpu.S, frame_s);
    EXPECT_GE(g_cpu.master_clock, deadline) << "the handler stopped before the deadline";
    TearDown();
    SetUp();
  }
}

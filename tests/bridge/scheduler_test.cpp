// The LLE scheduler: the master-clock deadline and the yield-unwind out of
// native code, quiescence, WAI, the pattern-gated waits, exclusions and the
// frame reset after an abandoned frame.
//
// Sections, in file order: Pattern-gated waits; Scheduler runs with a yield
// PC.

#include <csetjmp>
#include <cstdlib>

#include "bridge_fixture.h"
#include "runtime/native_template.h"
#include "runtime/rtl_io.h"
#include "snes/snes.h"
#include "title/host_contract.h"

namespace {

// $00:9100: LDA #$00 / loop: INC A / CMP #$FF / BNE loop / STA $0102 / RTS,
// and its native translation (8-bit A, 16-bit index).
constexpr uint32_t kCountUp = 0x009100;
int s_count_up_entries;

uint32_t body_00_9100(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9100, 2);
  s_count_up_entries++;
  cpu->A &= 0xFF00;
  cpu->z_flag = 1;
  cpu->n_flag = 0;
  for (;;) {
    KVL_BLOCK(0x9102, 6);
    uint8_t a = (uint8_t)(cpu->A + 1);
    cpu->A = (uint16_t)((cpu->A & 0xFF00) | a);
    cpu->z_flag = a == 0xFF;
    cpu->n_flag = (uint8_t)(a - 0xFF) >> 7;
    cpu->c_flag = 1;
    if (cpu->z_flag) break;
    native_branch_taken(cpu);
  }
  KVL_BLOCK(0x9107, 10);
  cpu_write8(cpu, cpu->DB, kMarkB, (uint8_t)cpu->A);
  return native_rts(cpu, &f, 0x00910A);
}
KVL_NATIVE_WRAPPER(fn_00_9100_M1X0, 0x9100, body_00_9100)

void place_count_up(BridgeTest *t) {
  Asm816 a(kCountUp);
  a.lda8(0x00).label("loop").inc_a().op8(0xC9, 0xFF).bne("loop").sta_abs(kMarkB).rts();
  t->place(a);
}

// $00:9300: LDA #$01 / STA $0100 / RTS; the native variant stores 2.
uint32_t body_00_9300(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9300, 6);
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | 0x02);
  cpu_write8(cpu, cpu->DB, kMarkA, 0x02);
  return native_rts(cpu, &f, 0x009305);
}
KVL_NATIVE_WRAPPER(fn_00_9300_M1X0, 0x9300, body_00_9300)

void place_marker_sub(BridgeTest *t) {
  Asm816 a(0x009300);
  a.lda8(0x01).sta_abs(kMarkA).rts();
  t->place(a);
}

// Probe (not a guest translation): sets the deadline to "now", asks whether
// native code may yield, and returns like an RTS.
int s_probe_answer = -1;
uint32_t deadline_probe(CpuState *cpu) {
  interp_bridge_set_master_deadline(cpu->master_clock);
  s_probe_answer = interp_bridge_lle_master_deadline_reached(cpu);
  interp_bridge_set_master_deadline(0);
  cpu->S = (uint16_t)(cpu->S + 2);
  return 0;
}

// Leaves the frame the way the watchdog does.
jmp_buf s_abandon;
uint32_t abandon_frame(CpuState *) { longjmp(s_abandon, 1); }

}  // namespace

class SchedulerTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    s_count_up_entries = 0;
    s_probe_answer = -1;
  }

  // Runs the joypad poll $8000: LDA $4218 / BNE +5 / LDA $42xx / BEQ $8000 /
  // (spin), with the title's wait table replaced when set_waits, and checks
  // that it yields at the BEQ or spins into the step cap.
  void RunJoypadPoll(uint8_t second_port_lo, bool set_waits, const InterpBridgeTitleWaits *waits,
                     bool expect_yield) {
    place_bytes(0x008000, {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, second_port_lo, 0x42, 0xF0, 0xF6, 0x80, 0xFE});
    boot();
    if (set_waits) interp_bridge_set_title_waits(waits);
    interp_bridge_set_lle_resume_pc(0);
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    StderrCapture cap;
    uint32_t r = interp_bridge_run_loop(&g_cpu, 0x008000, 0x00F000, 0x0300, 0x55);
    cap.take();
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    if (expect_yield) {
      EXPECT_EQ(r, 1u);
      EXPECT_EQ(ran, 3u) << "yields at the BEQ before taking it";
      EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008000u);
    } else {
      // Register reads change the poll state every pass: no stable poll,
      // so the loop spins into the step cap.
      EXPECT_EQ(r, 0u);
      EXPECT_EQ(ran, 1000u);
    }
  }
};

TEST_F(SchedulerTest, DeadlineInNativeCodeUnwindsAndTheNextRunResumesAtTheYieldPc) {
  Asm816 host(0x008000);
  host.jsr_abs(0x9100).lda8(0xCC).sta_abs(kMarkC).label("spin").bra("spin");
  place(host);
  place_count_up(this);
  boot({row_m1x0(kCountUp, fn_00_9100_M1X0)});

  // The native loop takes about 12000 master clocks; the deadline cuts it.
  interp_bridge_set_master_deadline(g_cpu.master_clock + 3000);
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(s_count_up_entries, 1);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009102u);
  uint8_t partial = (uint8_t)g_cpu.A;
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, 0xFF);
  EXPECT_EQ(ram(kMarkB), 0) << "the routine's tail has not run";
  EXPECT_EQ(interp_bridge_lle_unwind_active(), 0) << "the scheduler run consumed the unwind";
  EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(interp_bridge_sched_depth(), 0);
  EXPECT_EQ(interp_bridge_bounce_owner_depth(), 0);

  // The next slice interprets the rest of the loop and returns to the caller.
  uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, interp_bridge_lle_resume_pc()), 1u);
  EXPECT_EQ(ram(kMarkB), 0xFF);
  EXPECT_EQ(ram(kMarkC), 0xCC);
  EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
  EXPECT_GE(g_interp_bridge.g_interp_bridge_steps - steps, (uint64_t)(0xFF - partial) * 3);
  EXPECT_EQ(s_count_up_entries, 1) << "the resumed slice stays in the interpreter";
  EXPECT_EQ(g_cpu.S, kStackTop);
}

TEST_F(SchedulerTest, WrapperPastTheDeadlineYieldsAtItsOwnEntryWithoutRunningTheBody) {
  Asm816 host(0x008000);
  host.jsr_abs(0x9300).label("spin").bra("spin");
  place(host);
  place_marker_sub(this);
  boot({row_m1x0(0x009300, fn_00_9300_M1X0)});
  // Not yet reached before the JSR, reached once the JSR has been charged.
  interp_bridge_set_master_deadline(g_cpu.master_clock + 1);
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009300u);
  EXPECT_EQ(ram(kMarkA), 0);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_STREQ(g_native_call.g_last_recomp_func, "(none)");

  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, interp_bridge_lle_resume_pc()), 1u);
  EXPECT_EQ(ram(kMarkA), 1) << "resumed in the interpreter at the routine's entry";
}

struct DeadlineCase {
  const char *name;
  int how;  // 0 no run, 1 plain run's bounce, 2 scheduler run's bounce
  int expect;
};

TEST_F(SchedulerTest, DeadlineTestFiresOnlyUnderASchedulerRunsBounce) {
  const DeadlineCase cases[] = {
      {"no run", 0, 0},
      {"bounce of a plain run", 1, 0},
      {"bounce of a run until quiescent", 2, 1},
  };
  for (const DeadlineCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 plain(0x008000);
    plain.jsr_abs(0x9400).rts();
    Asm816 sched(0x008010);
    sched.jsr_abs(0x9400).label("spin").bra("spin");
    place(plain);
    place(sched);
    boot({row_m1x0(0x009400, deadline_probe)});
    push_return(0x8200);
    if (c.how == 0) {
      interp_bridge_set_master_deadline(1);
      g_cpu.master_clock += 10;
      s_probe_answer = interp_bridge_lle_master_deadline_reached(&g_cpu);
      EXPECT_EQ(interp_bridge_lle_master_deadline_reached(nullptr), 0);
      interp_bridge_set_master_deadline(0);
    } else if (c.how == 1) {
      interp_bridge_run(&g_cpu, 0x008000);
    } else {
      interp_bridge_run_until_quiescent(&g_cpu, 0x008010);
    }
    EXPECT_EQ(s_probe_answer, c.expect);
    TearDown();
    SetUp();
  }
}

struct IdleCase {
  const char *name;
  std::vector<uint8_t> loop;  // body ending in a branch back to its start
  int instructions;           // in one pass
  bool expect_quiescent;
  uint32_t expect_result;
};

TEST_F(SchedulerTest, QuiescenceAfterThreeIdenticalPassesAndTheCapCountsOnlyIdleSteps) {
  const IdleCase cases[] = {
      {"branch to itself", {0x80, 0xFE}, 1, true, 1},
      {"three instructions", {0xEA, 0xEA, 0x80, 0xFC}, 3, true, 1},
      {"plain work-RAM read", {0xAF, 0x10, 0x00, 0x7E, 0x80, 0xFA}, 2, true, 1},
      // Past eight steps since the last write the match is looked up by the
      // whole state's bucket rather than slot by slot.
      {"twelve instructions",
       {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x80, 0xF3},
       12,
       true,
       1},
      // The PC comes round every pass but X differs: no state repeats within
      // the window, and with no progress the cap ends the run.
      {"INX every pass", {0xE8, 0x80, 0xFD}, 2, false, 0},
      // A watched read changes the state every pass but makes no progress.
      {"watched read of the low mirror", {0xAD, 0x10, 0x00, 0x80, 0xFB}, 2, false, 0},
      // A write is progress: the cap never hits, the deadline ends the slice.
      {"write every pass", {0xEE, 0x10, 0x00, 0x80, 0xFB}, 2, false, 1},
  };
  for (const IdleCase &c : cases) {
    SCOPED_TRACE(c.name);
    place_bytes(0x008000, c.loop);
    boot();
    g_cpu.z_flag = 1;  // the flags a load of 0 leaves, so every pass looks alike
    g_cpu.n_flag = 0;
    interp_bridge_set_master_deadline(g_cpu.master_clock + 400000);
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    StderrCapture cap;
    uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
    cap.take();
    interp_bridge_set_master_deadline(0);
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    EXPECT_EQ(r, c.expect_result);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), c.expect_quiescent ? 1 : 0);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0) << "taking the flag clears it";
    if (c.expect_quiescent) {
      EXPECT_EQ(ran, 2u * (uint64_t)c.instructions) << "two passes run, the third is recognised";
      EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008000u);
    } else if (r == 0) {
      EXPECT_EQ(ran, 1000u) << "the step cap";
    } else {
      EXPECT_GT(ran, 2000u) << "progress restarts the step counter";
      EXPECT_GE(g_cpu.master_clock, interp_bridge_master_deadline());
    }
    TearDown();
    SetUp();
  }
}

TEST_F(SchedulerTest, WaiStopsSchedulerRunsAndIsStepOverElsewhere) {
  Asm816 a(0x008000);
  a.wai().lda8(0x11).sta_abs(kMarkA).rts();
  place(a);
  boot();
  push_return(0x8200);
  uint16_t s = g_cpu.S;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008001u);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 1);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 0);
  EXPECT_EQ(ram(kMarkA), 0);

  g_cpu.S = s;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(ram(kMarkA), 0x11);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 0);
}

TEST_F(SchedulerTest, StpHoldsTheCpuOnTheStpInEveryRun) {
  Asm816 a(0x008000);
  a.lda8(0x22).sta_abs(kMarkA).stp().lda8(0x33).sta_abs(kMarkB).rts();
  place(a);
  boot();
  push_return(0x8200);
  uint16_t s = g_cpu.S;
  // A scheduler run parks the CPU on the STP, as a WAI would, and the next
  // slice from there stops again at once: nothing after the STP runs.
  for (int slice = 0; slice < 3; slice++) {
    uint32_t from = slice == 0 ? 0x008000 : interp_bridge_lle_resume_pc();
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, from), 1u) << slice;
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008005u) << slice;
    EXPECT_EQ(interp_bridge_lle_took_wai(), 1) << slice;
  }
  EXPECT_EQ(ram(kMarkA), 0x22);
  EXPECT_EQ(ram(kMarkB), 0);
  // Any other run gives up on the STP.
  g_cpu.S = s;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 0u);
  EXPECT_EQ(ram(kMarkB), 0);
}

struct PolicyCase {
  const char *name;
  int policy;
  const char *env;  // TARVEX_LLE_BOUNCE, null = unset
  uint8_t expect_marker;
};

TEST_F(SchedulerTest, SchedulerRunsBounceByPolicyOrSwitch) {
  const PolicyCase cases[] = {
      {"follow the switch, unset", -1, nullptr, 2},
      {"follow the switch, 0", -1, "0", 1},
      {"follow the switch, 1", -1, "1", 2},
      {"never", 0, nullptr, 1},
      {"always, over a switch of 0", 1, "0", 2},
  };
  for (const PolicyCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 host(0x008000);
    host.jsr_abs(0x9300).label("spin").bra("spin");
    place(host);
    place_marker_sub(this);
    boot({row_m1x0(0x009300, fn_00_9300_M1X0)});
    if (c.env) setenv("TARVEX_LLE_BOUNCE", c.env, 1);
    interp_bridge_reload_switches();
    EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(c.policy), c.policy);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
    EXPECT_EQ(ram(kMarkA), c.expect_marker);
    unsetenv("TARVEX_LLE_BOUNCE");
    TearDown();
    SetUp();
  }
  EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(-5), -1);
  EXPECT_EQ(interp_bridge_set_scheduler_aot_policy(7), 1);
}

TEST_F(SchedulerTest, ExclusionListKeepsItsFirst64Entries) {
  struct ExclusionCase {
    int index_of_target;
    uint8_t expect_marker;
  };
  const ExclusionCase cases[] = {{63, 1}, {64, 2}, {69, 2}};
  for (const ExclusionCase &c : cases) {
    SCOPED_TRACE(c.index_of_target);
    Asm816 host(0x008000);
    host.jsr_abs(0x9300).rts();
    place(host);
    place_marker_sub(this);
    boot({row_m1x0(0x009300, fn_00_9300_M1X0)});
    uint32_t list[70];
    for (int i = 0; i < 70; i++) list[i] = 0x00F000 + (uint32_t)i;
    list[c.index_of_target] = 0x009300;
    interp_bridge_set_lle_bounce_exclusions(list, 70);
    EXPECT_EQ(interp_bridge_lle_bounce_exclusion_count(), 64);
    push_return(0x8200);
    EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
    EXPECT_EQ(ram(kMarkA), c.expect_marker);
    TearDown();
    SetUp();
  }
  interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
  EXPECT_EQ(interp_bridge_lle_bounce_exclusion_count(), 0);
}

TEST_F(SchedulerTest, FrameResetClearsNestingLeftByAnAbandonedFrame) {
  Asm816 host(0x008000);
  host.jsr_abs(0x9500).label("spin").bra("spin");
  Asm816 plain(0x008100);
  plain.jsr_abs(0x9300).rts();
  place(host);
  place(plain);
  place_marker_sub(this);
  boot({row_m1x0(0x009300, fn_00_9300_M1X0), row_m1x0(0x009500, abandon_frame)});

  if (setjmp(s_abandon) == 0) {
    interp_bridge_set_master_deadline(g_cpu.master_clock + 100000);
    interp_bridge_run_until_quiescent(&g_cpu, 0x008000);
    FAIL() << "the routine leaves by long jump";
  }
  // What the long jump left behind.
  EXPECT_EQ(interp_bridge_depth(), 1);
  EXPECT_EQ(interp_bridge_in_lle_scheduler(), 1);
  EXPECT_EQ(interp_bridge_bounce_owner_depth(), 1);

  interp_bridge_frame_reset();
  recomp_stack_reset();
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(interp_bridge_sched_depth(), 0);
  EXPECT_EQ(interp_bridge_in_lle_scheduler(), 0);
  EXPECT_EQ(interp_bridge_bounce_owner_depth(), 0);
  EXPECT_EQ(interp_bridge_bounce_base(), -1);
  EXPECT_EQ(interp_bridge_lle_unwind_active(), 0);
  EXPECT_EQ(interp_bridge_master_deadline(), 0u);
  EXPECT_EQ(g_interp_apu_driving, 0);
  int valid = -1;
  interp_bridge_owner(&valid, nullptr, nullptr);
  EXPECT_EQ(valid, 0);

  // The next frame starts clean: a plain run bounces and ends normally, and
  // native code outside a scheduler never sees the deadline.
  g_cpu.S = kStackTop;
  push_return(0x8200);
  interp_bridge_set_master_deadline(1);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008100), 1u);
  EXPECT_EQ(ram(kMarkA), 2);
  EXPECT_EQ(interp_bridge_depth(), 0);
}

// ---- Pattern-gated waits ----

struct GateCase {
  const char *name;
  std::vector<uint8_t> code;  // at $C0:84B2 (the 64 KiB image mirrors $00:84B2)
  const char *off_switch;     // TARVEX_NO_D9FF value, null = unset
  bool expect_skipped;
};

TEST_F(SchedulerTest, FlagWaitAtC084B2IsAdvancedOnlyWithItsPatternAndSwitch) {
  const GateCase cases[] = {
      {"LDA $D9 / BEQ back", {0xA5, 0xD9, 0xF0, 0xFC}, nullptr, true},
      {"another direct-page byte", {0xA5, 0xDA, 0xF0, 0xFC}, nullptr, false},
      {"switched off", {0xA5, 0xD9, 0xF0, 0xFC}, "1", false},
      {"switch set to 0 keeps it on", {0xA5, 0xD9, 0xF0, 0xFC}, "0", true},
  };
  for (const GateCase &c : cases) {
    SCOPED_TRACE(c.name);
    place_bytes(0x0084B2, c.code);
    boot();
    if (c.off_switch) setenv("TARVEX_NO_D9FF", c.off_switch, 1);
    interp_bridge_reload_switches();
    g_snes->vIrqEnable = 1;
    g_snes->vtime = 216;
    g_cpu.i_flag = 0;
    uint64_t start = g_cpu.master_clock;
    interp_bridge_set_master_deadline(start + 3000);
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2), 1u);
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    EXPECT_GE(g_cpu.master_clock, start + 3000) << "the wait lasts until the deadline";
    if (c.expect_skipped) {
      EXPECT_EQ(ran, 0u);
      uint32_t resume = interp_bridge_lle_resume_pc();
      EXPECT_TRUE(resume == 0xC084B2u || resume == 0xC084B4u) << std::hex << resume;
    } else {
      EXPECT_GT(ran, 10u);
    }
    interp_bridge_set_master_deadline(0);
    unsetenv("TARVEX_NO_D9FF");
    TearDown();
    SetUp();
  }
}

// Once the flag is set the gate lets the BEQ fall through, and the guest goes
// on at the instruction after it, not inside the BEQ's operand.
TEST_F(SchedulerTest, FlagWaitWithItsFlagSetGoesOnAfterTheBranch) {
  Asm816 tail(0x0084B6);
  tail.lda8(0x77).sta_abs(kMarkA).label("spin").bra("spin");
  place_bytes(0x0084B2, {0xA5, 0xD9, 0xF0, 0xFC});
  place(tail);
  boot();
  g_snes->vIrqEnable = 1;
  g_snes->vtime = 216;
  g_cpu.i_flag = 0;
  g_cpu.ram[0xD9] = 1;
  interp_bridge_set_master_deadline(g_cpu.master_clock + 3000);
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2), 1u);
  EXPECT_EQ(ram(kMarkA), 0x77) << "the code after the BEQ ran";
  interp_bridge_set_master_deadline(0);
}

TEST_F(SchedulerTest, VblankWaitFastForwardsOnlyWithItsPatternAndSwitch) {
  struct VffCase {
    const char *name;
    std::vector<uint8_t> wait;  // at $C0:849E
    const char *off_switch;
    bool expect_fast;
  };
  const VffCase cases[] = {
      {"LDA $4212 / BPL", {0xAD, 0x12, 0x42, 0x10, 0xFB}, nullptr, true},
      {"LDA long $004212 / BPL", {0xAF, 0x12, 0x42, 0x00, 0x10, 0xFA}, nullptr, true},
      {"switched off", {0xAD, 0x12, 0x42, 0x10, 0xFB}, "1", false},
  };
  for (const VffCase &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 tail(0x00849E + (uint32_t)c.wait.size());
    tail.lda8(0x77).sta_abs(kMarkA).label("spin").bra("spin");
    place_bytes(0x00849E, c.wait);
    place(tail);
    boot();
    if (c.off_switch) setenv("TARVEX_NO_VBLANK_FF", c.off_switch, 1);
    interp_bridge_reload_switches();
    snes_frame_counter = 11;
    g_cpu.i_flag = 0;
    // Wait for line 1 so that the BPL form applies.
    snes_sync_master_clock(g_snes, g_snes->masterClock + 2000);
    g_cpu.master_clock = g_snes->masterClock;
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0xC0849E), 1u);
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    EXPECT_EQ(ram(kMarkA), 0x77);
    EXPECT_GE(g_snes->beamLine, 225) << "the loop ended in vertical blank";
    if (c.expect_fast) {
      EXPECT_LT(ran, 20u);
    } else {
      EXPECT_GT(ran, 1000u);
    }
    snes_frame_counter = 0;
    unsetenv("TARVEX_NO_VBLANK_FF");
    TearDown();
    SetUp();
  }
}

// The waits are the title's: without a registration none applies, and a
// registration elsewhere applies there instead.
namespace {
const uint32_t kOtherVblankWait[] = {0xC09000};
const uint8_t kOtherJoypadWait[] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x1A, 0x42};
const InterpBridgeTitleWaits kOtherWaits = {
    .flag_wait_pc24 = 0xC09000,
    .flag_wait_dp = 0xDA,
    .flag_wait_vtime = 100,
    .vblank_wait_pcs = kOtherVblankWait,
    .vblank_wait_count = 1,
    .joypad_wait = kOtherJoypadWait,
    .joypad_wait_len = 8,
};

// Two vertical-blank waits apart, no flag wait: the list's lowest and
// highest PCs bound where a step looks for a wait at all.
const uint32_t kTwoVblankWaits[] = {0xC0A000, 0xC09000};
const InterpBridgeTitleWaits kTwoWaits = {
    .vblank_wait_pcs = kTwoVblankWaits,
    .vblank_wait_count = 2,
};

struct RegistrationCase {
  const char *name;
  const InterpBridgeTitleWaits *waits;
  uint32_t at;  // where the wait is placed ($C0:xxxx, mirrored at $00:xxxx)
  bool expect_applied;
};
}  // namespace

TEST_F(SchedulerTest, FlagWaitAppliesOnlyWhereTheTitleRegisteredIt) {
  const RegistrationCase cases[] = {
      {"no registration", nullptr, 0xC084B2, false},
      {"the game's wait elsewhere", &kKvlBridgeWaits, 0xC09000, false},
      {"another title's wait", &kOtherWaits, 0xC09000, true},
      {"another title's wait at the game's address", &kOtherWaits, 0xC084B2, false},
  };
  for (const RegistrationCase &c : cases) {
    SCOPED_TRACE(c.name);
    const InterpBridgeTitleWaits &w = c.waits ? *c.waits : kOtherWaits;
    place_bytes(c.at & 0xFFFF, {0xA5, w.flag_wait_dp, 0xF0, 0xFC});
    boot();
    interp_bridge_set_title_waits(c.waits);
    g_snes->vIrqEnable = 1;
    g_snes->vtime = w.flag_wait_vtime;
    g_cpu.i_flag = 0;
    uint64_t start = g_cpu.master_clock;
    interp_bridge_set_master_deadline(start + 3000);
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, c.at), 1u);
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    EXPECT_GE(g_cpu.master_clock, start + 3000) << "the wait lasts until the deadline";
    if (c.expect_applied) {
      EXPECT_EQ(ran, 0u);
    } else {
      EXPECT_GT(ran, 10u);
    }
    interp_bridge_set_master_deadline(0);
    TearDown();
    SetUp();
  }
}

TEST_F(SchedulerTest, VblankFastForwardAppliesOnlyAtRegisteredPcs) {
  const RegistrationCase cases[] = {
      {"no registration", nullptr, 0xC0849E, false},
      {"the game's list", &kKvlBridgeWaits, 0xC09000, false},
      {"another title's list", &kOtherWaits, 0xC09000, true},
      {"another title's list at the game's PC", &kOtherWaits, 0xC0849E, false},
      {"the lowest of two listed PCs", &kTwoWaits, 0xC09000, true},
      {"the highest of two listed PCs", &kTwoWaits, 0xC0A000, true},
      {"between two listed PCs", &kTwoWaits, 0xC09800, false},
  };
  for (const RegistrationCase &c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t at = (uint16_t)c.at;
    Asm816 tail((uint32_t)at + 5);
    tail.lda8(0x77).sta_abs(kMarkA).label("spin").bra("spin");
    place_bytes(at, {0xAD, 0x12, 0x42, 0x10, 0xFB});  // LDA $4212 / BPL back
    place(tail);
    boot();
    interp_bridge_set_title_waits(c.waits);
    snes_frame_counter = 11;
    g_cpu.i_flag = 0;
    snes_sync_master_clock(g_snes, g_snes->masterClock + 2000);
    g_cpu.master_clock = g_snes->masterClock;
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, c.at), 1u);
    uint64_t ran = g_interp_bridge.g_interp_bridge_steps - steps;
    EXPECT_EQ(ram(kMarkA), 0x77);
    EXPECT_GE(g_snes->beamLine, 225) << "the loop ended in vertical blank";
    if (c.expect_applied) {
      EXPECT_LT(ran, 20u);
    } else {
      EXPECT_GT(ran, 1000u);
    }
    snes_frame_counter = 0;
    TearDown();
    SetUp();
  }
}

TEST_F(SchedulerTest, JoypadWaitYieldsOnlyAfterTheRegisteredBytes) {
  struct JoyCase {
    const char *name;
    const InterpBridgeTitleWaits *waits;
    uint8_t second_port_lo;
    bool expect_yield;
  };
  const JoyCase cases[] = {
      {"no registration", nullptr, 0x19, false},
      {"another title's pattern", &kOtherWaits, 0x1A, true},
      {"another title's pattern, the game's code", &kOtherWaits, 0x19, false},
  };
  for (const JoyCase &c : cases) {
    SCOPED_TRACE(c.name);
    RunJoypadPoll(c.second_port_lo, true, c.waits, c.expect_yield);
    TearDown();
    SetUp();
  }
}

// ---- Scheduler runs with a yield PC ----

namespace {
// Harness (not a guest translation) reached by a bounce: hands the address
// in s_nested_pc to the interpreter as a flag-free alias would.
uint32_t s_nested_pc;
uint32_t s_nested_result;
uint32_t nested_dispatch(CpuState *cpu) {
  s_nested_result = interp_tier_dispatch(cpu, s_nested_pc);
  return s_nested_result;
}
}  // namespace

TEST_F(SchedulerTest, YieldPcEndsTheRunWhenItsFlagHoldsTheValue) {
  // $8000: LDA $0300 / BNE $8000, the flag wait the yield PC names.
  place_bytes(0x008000, {0xAD, 0x00, 0x03, 0xD0, 0xFB});
  struct FlagCase {
    const char *name;
    uint8_t flag;
    const char *no_pollgate;
    uint64_t expect_steps;
    uint32_t expect_resume;
  };
  const FlagCase cases[] = {
      {"flag holds the value", 0x00, nullptr, 0, 0x008000},
      // First pass stores the poll state at the back edge, the second matches.
      {"flag differs: the poll gate sees a stable poll", 0x01, nullptr, 4, 0x008000},
      {"flag differs, no poll gate: ends after 16 steps", 0x01, "1", 18, 0x00ABCD},
  };
  for (const FlagCase &c : cases) {
    SCOPED_TRACE(c.name);
    place_bytes(0x008000, {0xAD, 0x00, 0x03, 0xD0, 0xFB});
    boot();
    if (c.no_pollgate) setenv("TARVEX_NO_POLLGATE", c.no_pollgate, 1);
    interp_bridge_reload_switches();
    interp_bridge_set_lle_resume_pc(0x00ABCD);
    g_ram[0x0300] = c.flag;
    uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_scheduler(&g_cpu, 0x008000, 0x008000, 0x0300), 1u);
    EXPECT_EQ(g_interp_bridge.g_interp_bridge_steps - steps, c.expect_steps);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.expect_resume);
    EXPECT_EQ(interp_bridge_sched_depth(), 0);
    unsetenv("TARVEX_NO_POLLGATE");
    TearDown();
    SetUp();
  }
}

TEST_F(SchedulerTest, JoypadWaitYieldsToTheBranchTargetOnlyWithItsPattern) {
  struct JoyCase {
    const char *name;
    uint8_t second_port_lo;  // $19 forms the pattern
    bool expect_yield;
  };
  const JoyCase cases[] = {
      {"LDA $4218 / BNE / LDA $4219 / BEQ back", 0x19, true},
      {"another register in the pattern", 0x1A, false},
  };
  for (const JoyCase &c : cases) {
    SCOPED_TRACE(c.name);
    RunJoypadPoll(c.second_port_lo, false, nullptr, c.expect_yield);
    TearDown();
    SetUp();
  }
}

TEST_F(SchedulerTest, NestedRunYieldsBackToTheSchedulerRunThatOwnsTheBounce) {
  // Host: JSR to the harness, which hands $8100 (a joypad wait) to a nested
  // run. The nested run's yield unwinds to the host run, which continues at
  // the wait and yields there itself.
  Asm816 host(0x008000);
  host.jsr_abs(0x9800).label("spin").bra("spin");
  place(host);
  place_bytes(0x008100, {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6});
  boot({row_m1x0(0x009800, nested_dispatch)});
  s_nested_pc = 0x008100;
  EXPECT_EQ(interp_bridge_run_loop(&g_cpu, 0x008000, 0x00F000, 0x0300, 0x55), 1u);
  EXPECT_EQ(s_nested_result, RECOMP_YIELD_UNWIND);
  EXPECT_EQ(interp_bridge_lle_unwind_active(), 0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008100u);
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(SchedulerTest, NestedRunReachingTheYieldPcHandsItBack) {
  Asm816 host(0x008000);
  host.jsr_abs(0x9800).label("spin").bra("spin");
  place(host);
  place_bytes(0x008200, {0xAD, 0x00, 0x03, 0xD0, 0xFB});  // the yield PC's flag wait
  boot({row_m1x0(0x009800, nested_dispatch)});
  s_nested_pc = 0x008200;
  g_ram[0x0300] = 0x55;
  uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
  EXPECT_EQ(interp_bridge_run_loop(&g_cpu, 0x008000, 0x808200, 0x0300, 0x55), 1u);
  EXPECT_EQ(s_nested_result, RECOMP_YIELD_UNWIND);
  EXPECT_EQ(interp_bridge_lle_unwind_active(), 0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x008200u) << "the host run stops at its yield PC";
  EXPECT_EQ(g_interp_bridge.g_interp_bridge_steps - steps, 1u) << "only the JSR ran";
}

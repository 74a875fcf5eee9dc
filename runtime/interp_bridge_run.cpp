// Interpreter bridge, run side: the run loop with its bounces into native
// code, the LLE scheduler state the frame drivers steer (nesting, deadline,
// resume PC, WAI and quiescent stops), the yield-unwind by which native code
// hands control back, and the frame reset. All its state is one record,
// s_run, beside the public counters and hooks.
//
// The watchdog may long-jump out of native code called from a bounce, so the
// run loop keeps nothing that needs destroying on the stack; the frame runner
// calls interp_bridge_frame_reset to drop what such a jump leaves behind.
//
// An interrupt run whose handler is an interrupt-time row runs that row
// natively in the interrupt context instead (interp_bridge_run_interrupt, for
// both frame drivers), and a direct jump inside an interrupt run to such a
// row enters it natively there, its RTI ending the run. Native code under an
// interrupt run or a native handler yields at the frame's deadline as under a
// scheduler run, and the frame driver resumes the handler at the yield's PC
// in the interpreter.
//
// The run core's loop takes lean steps, the same work without the per-step
// trace lines, write-log copy, PC hook, coverage capture, pre-opcode hooks
// and the interpreter's profiling, while none of those is on, and the full
// step otherwise, testing the hooks and the capture before every step since
// they may come during a run.
// What stays fixed while a run lasts (the SA-1 and the coprocessors on the
// board, whether the poll gate and the nested hand-off can apply) is read
// when the run begins. The machine's beam sync takes a short advance inside
// one stretch of a line inline, snes_sync_master_clock_beam the rest. A lean
// step leaves copying the registers into the CPU record to the first callback
// or the run's end (bridge_regs_catch_up, from the registers kept as the step
// began, BridgeBusState::entry_regs, which points into the step's slot of the
// run's quiescence ring, so that one copy is both) and, on a board without
// coprocessors and with none of the per-step tests that read the bus, holds
// the beam back while every sync would only count (snes_count_only_room,
// bridge_beam_follow), making the syncs as one at the stretch's end, a
// callback that leaves work RAM, a bounce or the run's end.
//
// A frame driver's slice on a plain board (a run-until-quiescent with no
// other test before a step, the beam held back, no SA-1 and no coprocessor
// that raises the IRQ: RunCore::plain_slice) takes its lean steps in a loop
// of its own in which those fixed flags fold away. A run's first eight steps,
// its recorded head, take one out-of-line lean step that both loops share, so
// that the loops' own steps leave the head's tests out; past the head, a step
// that ends at or below one master clock, BridgeBusState::calm_limit (the
// refresh line, the held beam's limit and the APU's flush threshold, worked
// out by each step that goes the whole way and forgotten by a catch-up of the
// beam, a title wait's turn or a test after an instruction of the step
// table), with the beam still held, charges its time with the clock's stores
// alone. interp_bridge_run_counts gives the runs and those steps for
// frame_bench.
//
// The quiescence scan starts at the first step with the present write and
// read epochs, since both only grow, and skips a PC none of those steps had
// (one bit per PC's low six bits); the ring is found by step number and has
// room for the present step besides the 64 a scan looks at; a step looks for
// the title's waits only between their lowest and highest PC; the lookup by
// the whole state's bucket, past eight steps without a write, is out of line,
// and the ring is not cleared when a run begins, since every step fills its
// slot before a later one reads it.
//
// A plain slice's steps past its head go over runs of instructions decoded
// once, and a step after one that moved nothing the tests look at but the
// clock leaves those tests out (Decoded runs, in The core).
//
// The unit is one translation unit, so that the core inlines what it
// inlines, in seven files, each section in the first that holds it (this
// file keeps the functions others call; the parts, headers that only this
// file includes, keep the rest in this order):
//   interp_bridge_run_state.h   State; Decoded runs (types); Switches of the
//                               run core; Small helpers
//   interp_bridge_run_working.h Per-run working state; Title waits; Step cap
//   interp_bridge_run_core.h    The core: RunCore, the quiescence ring and
//                               test, the idle and interrupt tests
//   interp_bridge_run_tests.h   The core: the tests before a step; The clock
//                               limit of a plain slice; execute
//   interp_bridge_run_step.h    The core: progress, transfers, run_step
//   interp_bridge_run_quiet.h   Decoded runs; the quiet step; the loops and
//                               _interp_run_core
//   interp_bridge_run.cpp       State (the counts); Switches of the run core
//                               (their reload); Cooperative yield; Title waits
//                               (setting them); Run wrapper; Entry points;
//                               Scheduler queries

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_bridge_internal.h"
#include "runtime/recomp_hw.h"
#include "runtime/rtl_io.h"
#include "runtime/tier2_capture.h"
#include "runtime/watchdog.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/interp816.h"
#include "snes/snes.h"
#include "snes/superfx.h"

// The unit's parts, in order (see above).
#define KVL_INTERP_BRIDGE_RUN_UNIT 1
#include "runtime/interp_bridge_run_state.h"
#include "runtime/interp_bridge_run_working.h"
#include "runtime/interp_bridge_run_core.h"
#include "runtime/interp_bridge_run_tests.h"
#include "runtime/interp_bridge_run_step.h"
#include "runtime/interp_bridge_run_quiet.h"

// ---- State ----

InterpBridgeRunCounts interp_bridge_run_counts() { return {s_runs, s_slice_steps, s_quiet_steps}; }

// ---- Switches of the run core ----

void interp_bridge_reload_switches() {
  bridge_bus_reload_switches();
  interp_trace_switches_reload();
  s_run.marks = RunSwitchMarks{};
  // The step cap's once-per-PC report starts over with the switches it reports on.
  s_run.diag_last_pc = 0xFFFFFFFFu;
  s_run.waits.d9_pattern = -1;
}

// ---- Cooperative yield ----

void bridge_cooperative_yield(CpuState *cpu, const Interp816 *interp, uint32_t pc24, int mode,
                              uint8_t site) {
  pc24 &= 0xFFFFFF;
  if (mode) {
    set_resume(site, pc24, interp->S);
  } else {
    arm_owner_unwind(site, pc24, interp->S);
  }
  bridge_sync_regs(interp, cpu);
  bridge_apu_flush(cpu);
}

// ---- Title waits ----

void interp_bridge_set_title_waits(const InterpBridgeTitleWaits *waits) {
  TitleWaitState w = {};
  if (waits) w.title = *waits;
  if (!w.title.vblank_wait_pcs) w.title.vblank_wait_count = 0;
  if (!w.title.joypad_wait) w.title.joypad_wait_len = 0;
  for (int i = 0; i < w.title.vblank_wait_count; i++) {
    uint8_t bank = (uint8_t)(w.title.vblank_wait_pcs[i] >> 16);
    if (bank < w.vblank_bank_lo) w.vblank_bank_lo = bank;
    if (bank > w.vblank_bank_hi) w.vblank_bank_hi = bank;
  }
  if (const uint32_t lda = w.title.flag_wait_pc24) {
    w.d9_lda_pc24 = lda & 0xFFFFFF;
    w.d9_beq_pc24 = (lda & 0xFF0000) | ((lda + 2) & 0xFFFF);
    w.wait_pc_bits |= pc_hash_bit(w.d9_lda_pc24) | pc_hash_bit(w.d9_beq_pc24);
  }
  // A listed PC above 24 bits matches no PC; its bit only costs a test.
  for (int i = 0; i < w.title.vblank_wait_count; i++) w.wait_pc_bits |= pc_hash_bit(w.title.vblank_wait_pcs[i]);
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  auto take = [&](uint32_t pc24) {
    if (pc24 > 0xFFFFFF) return;
    if (pc24 < lo) lo = pc24;
    if (pc24 > hi) hi = pc24;
  };
  if (w.title.flag_wait_pc24) {
    take(w.d9_lda_pc24);
    take(w.d9_beq_pc24);
  }
  for (int i = 0; i < w.title.vblank_wait_count; i++) take(w.title.vblank_wait_pcs[i]);
  if (lo <= hi) {
    w.wait_pc_lo = lo;
    w.wait_pc_span = hi - lo;
  }
  w.generation = s_run.waits.generation + 1;
  s_run.waits = w;
  s_run.run_trust++;
}

const InterpBridgeTitleWaits *interp_bridge_title_waits() { return &s_run.waits.title; }

// ---- Run wrapper ----

static const char kScopeTableFull[] = "interp@(table full)";

static const char *scope_name(uint32_t pc24) {
  pc24 &= 0xFFFFFF;
  uint32_t h = pc24 * 0x9E3779B1u;
  for (uint32_t i = 0; i < (uint32_t)kScopeSlots; i++) {
    ScopeName &s = s_run.scope_names[(h + i) & (kScopeSlots - 1)];
    if (!s.used) {
      s.used = 1;
      s.pc = pc24;
      snprintf(s.name, sizeof(s.name), "interp@$%06X", pc24);
      return s.name;
    }
    if (s.pc == pc24) return s.name;
  }
  return kScopeTableFull;
}

struct OwnerSave {
  int is_scheduler;
  int exit_valid;
  uint16_t exit_s;
};

static inline OwnerSave owner_enter(int is_scheduler, uint16_t exit_s) {
  BridgeNesting &n = s_run.nest;
  OwnerSave o = {n.owner_is_scheduler, n.owner_exit_valid, n.owner_exit_s};
  n.owner_is_scheduler = is_scheduler;
  n.owner_exit_s = exit_s;
  n.owner_exit_valid = 1;
  return o;
}

static inline void owner_leave(const OwnerSave &o) {
  s_run.nest.owner_is_scheduler = o.is_scheduler;
  s_run.nest.owner_exit_valid = o.exit_valid;
  s_run.nest.owner_exit_s = o.exit_s;
}

// Every run: nesting, owner and scheduler state around the run core. The
// record by reference, its PC masked to 24 bits by the callers: a copy by
// value read it in wide loads just after the caller's narrow stores made it,
// which stalled every call (a run of a few steps a line pays it often).
static __attribute__((hot)) uint32_t run_wrapper(const RunParams &p) {
  const bool scheduler = p.sched.scheduler();
  int saved_driving = g_interp_apu_driving;
  g_interp_apu_driving = 1;
  uint32_t saved_yield_pc = s_run.nest.sched_yield_pc;
  uint16_t saved_flag_addr = s_run.nest.sched_yield_flag_addr;
  uint8_t saved_flag_value = s_run.nest.sched_yield_flag_value;
  if (scheduler) {
    s_run.nest.sched_depth++;
    if (p.sched.yield_pc()) {
      s_run.nest.sched_yield_pc = p.sched.yield_pc24 & 0xFFFFFF;
      s_run.nest.sched_yield_flag_addr = p.flag_addr;
      s_run.nest.sched_yield_flag_value = p.flag_value;
    }
  }
  OwnerSave owner = owner_enter(scheduler ? 1 : 0, p.exit_s);
  s_run.nest.depth++;
  if (p.deadline_ends) s_run.nest.interrupt_deadline_depth++;
  const char *name = scope_name(p.pc);
  const char *saved_func = g_native_call.g_last_recomp_func;
  g_native_call.g_last_recomp_func = name;
  RecompStackPushInterpreter(name);

  uint32_t r = _interp_run_core(p);
  s_bus.rom_key_fresh = false;  // the next run, or code outside runs, checks again

  g_interp_bridge.g_interp_wlog_pc24 = 0;
  RecompStackPop();
  if (p.deadline_ends) s_run.nest.interrupt_deadline_depth--;
  s_run.nest.depth--;
  g_native_call.g_last_recomp_func = saved_func;
  owner_leave(owner);
  s_run.nest.sched_yield_pc = saved_yield_pc;
  s_run.nest.sched_yield_flag_addr = saved_flag_addr;
  s_run.nest.sched_yield_flag_value = saved_flag_value;
  if (scheduler) {
    s_run.nest.sched_depth--;
    if (s_run.nest.unwind_active) {
      fprintf(stderr,
              "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
              s_run.nest.unwind_pc24);
      s_run.nest.unwind_active = 0;
      s_run.nest.unwind_owner_depth = 0;
      s_run.nest.unwind_is_deadline = 0;
      s_run.nest.next_unwind_is_deadline = 0;
    }
  }
  g_interp_apu_driving = saved_driving;
  return r;
}

// ---- Entry points ----

// The plain and scheduler runs: no step reset, no stop list.
static uint32_t run_plain(CpuState *cpu, uint32_t pc24, uint16_t exit_s, uint32_t *out,
                          uint32_t *out2, SchedMode sched, uint16_t flag_addr, uint8_t flag_value,
                          int interrupt, bool deadline_ends = false) {
  return run_wrapper({cpu, pc24 & 0xFFFFFF, exit_s, out, out2, sched, flag_addr, flag_value, 0, nullptr, 0,
                      interrupt, deadline_ends});
}

uint32_t interp_bridge_run(CpuState *cpu, uint32_t pc24) {
  return run_plain(cpu, pc24, cpu->S, nullptr, nullptr, kNotScheduler, 0, 0, 0);
}

uint32_t interp_bridge_run_loop(CpuState *cpu, uint32_t pc24, uint32_t yield_pc24,
                                uint16_t flag_addr, uint8_t flag_value) {
  // A yield PC of $00:0000 would read as "none" to runs nested in this one;
  // its bank $80 mirror compares equal (bit 23 is ignored) and is nonzero.
  uint32_t yield_pc = yield_pc24 & 0xFFFFFF;
  if (yield_pc == 0) yield_pc = 0x800000;
  return run_plain(cpu, pc24, cpu->S, nullptr, nullptr, {SchedKind::kYieldPc, yield_pc}, flag_addr,
                   flag_value, 0);
}

uint32_t interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc24, uint32_t yield_pc24,
                                     uint16_t flag_addr) {
  return interp_bridge_run_loop(cpu, pc24, yield_pc24, flag_addr, 0);
}

__attribute__((hot)) uint32_t interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc24) {
  return run_plain(cpu, pc24, cpu->S, nullptr, nullptr, {SchedKind::kUntilQuiescent, 0}, 0, 0, 0);
}

// An interrupt-time row at the vector runs natively as the handler, in the
// interrupt context, from the frame the caller pushed: its RTI ends it as
// the interpreter's would, and a deadline yield leaves the handler's resume
// PC for the driver, where the interpreter goes on.
static uint32_t run_native_interrupt(CpuState *cpu, uint32_t handler_pc24) {
  BridgeNesting &n = s_run.nest;
  bridge_machine_catch_up(cpu);
  cpu->PB = (uint8_t)(handler_pc24 >> 16);
  const int saved_base = n.bounce_recomp_base;
  const int saved_owner = n.bounce_owner_depth;
  const uint8_t saved_hrv = cpu->host_return_valid;
  n.bounce_recomp_base = g_native_call.g_recomp_stack_top;
  n.bounce_owner_depth = n.depth;
  n.next_unwind_is_deadline = 0;
  n.interrupt_deadline_depth++;
  g_interp_bridge.g_interp_bridge_bounces++;
  if (g_interp_bridge.g_interp_bridge_bounce_hook) g_interp_bridge.g_interp_bridge_bounce_hook(handler_pc24, cpu->m_flag, cpu->x_flag);
  g_interp_bridge.g_interp_wlog_pc24 = 0;
  cpu_interrupt_context_enter();
  cpu_dispatch_pc_paired(cpu, handler_pc24, 0);
  cpu_interrupt_context_leave();
  n.interrupt_deadline_depth--;
  n.bounce_owner_depth = saved_owner;
  n.bounce_recomp_base = saved_base;
  cpu->host_return_valid = saved_hrv;
  s_bus.rom_key_fresh = false;
  if (n.unwind_active) {
    set_resume(kResumeSiteDeadlineUnwind, n.unwind_pc24, cpu->S);
    n.unwind_active = 0;
    n.unwind_owner_depth = 0;
    n.unwind_is_deadline = 0;
  }
  bridge_apu_flush(cpu);
  return 1;
}

uint32_t interp_bridge_run_interrupt(CpuState *cpu, uint32_t handler_pc24) {
  handler_pc24 &= 0xFFFFFF;
  if (!excluded_target(handler_pc24) && cpu_dispatch_interrupt_time(cpu, handler_pc24))
    return run_native_interrupt(cpu, handler_pc24);
  return run_plain(cpu, handler_pc24, cpu->S, nullptr, nullptr, kNotScheduler, 0, 0, 1, true);
}

static InterpFallbackClock s_fallback_clock;

const InterpFallbackClock &interp_fallback_clock() { return s_fallback_clock; }
void interp_fallback_clock_restart(bool on) { s_fallback_clock = {on, 0, 0}; }

uint32_t interp_bridge_run_nested(CpuState *cpu, uint32_t pc24, uint16_t exit_s, uint32_t *out,
                                  uint32_t *out2, int interrupt) {
  InterpFallbackClock &clock = s_fallback_clock;
  if (!clock.on || clock.depth > 0)
    return run_plain(cpu, pc24, exit_s, out, out2, kNotScheduler, 0, 0, interrupt ? 1 : 0);
  clock.depth++;
  const uint64_t t0 = platform_now_ns();
  uint32_t r = run_plain(cpu, pc24, exit_s, out, out2, kNotScheduler, 0, 0, interrupt ? 1 : 0);
  clock.ns += platform_now_ns() - t0;
  clock.depth--;
  return r;
}

uint32_t interp_bridge_resume_task(CpuState *cpu, uint32_t pc24, uint16_t exit_s,
                                   const uint32_t *stop_list, int stop_count) {
  return run_wrapper({cpu, pc24 & 0xFFFFFF, exit_s, nullptr, nullptr, kNotScheduler, 0, 0, 1, stop_list,
                      stop_list ? stop_count : 0, 0, false});
}

// ---- Scheduler queries ----

int interp_bridge_in_lle_scheduler() { return s_run.nest.sched_depth > 0 ? 1 : 0; }

__attribute__((hot)) uint32_t interp_bridge_lle_resume_pc() { return s_rb.lle_resume_pc24; }

void interp_bridge_set_lle_resume_pc(uint32_t pc24) { set_resume(kResumeSiteExternal, pc24, 0); }

__attribute__((hot)) int interp_bridge_lle_took_wai() {
  int v = (int)s_rb.lle_wai_yield;
  s_rb.lle_wai_yield = 0;
  return v;
}

int interp_bridge_lle_took_quiescent() {
  int v = s_run.lle_quiescent_yield;
  s_run.lle_quiescent_yield = 0;
  return v;
}

void interp_bridge_set_master_deadline(uint64_t master_clock) {
  s_rb.lle_master_deadline = master_clock;
  // The calm limit lies below the deadline it was worked out with.
  s_bus.calm_limit = 0;
}
uint64_t interp_bridge_master_deadline() { return s_rb.lle_master_deadline; }

int interp_bridge_lle_master_deadline_reached(CpuState *cpu) {
  if (!cpu || !deadline_passed(cpu)) return 0;
  if ((s_run.nest.sched_depth <= 0 || s_run.nest.bounce_owner_depth <= 0) &&
      s_run.nest.interrupt_deadline_depth <= 0) {
    if (interp_deadline_diag_on() &&
        s_budgets.deadline_suppressed < kDeadlineSuppressedBudget) {
      s_budgets.deadline_suppressed++;
      fprintf(stderr,
              "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d "
              "master=%llu deadline=%llu\n",
              s_run.nest.sched_depth, s_run.nest.bounce_owner_depth,
              (unsigned long long)cpu->master_clock, (unsigned long long)s_rb.lle_master_deadline);
    }
    return 0;
  }
  if (interp_deadline_diag_on() && s_budgets.deadline_fired < kDeadlineFiredBudget) {
    s_budgets.deadline_fired++;
    fprintf(stderr,
            "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X "
            "Y=%04X DB=%02X D=%04X PB=%02X m=%u x=%u\n",
            (unsigned long long)cpu->master_clock, (unsigned long long)s_rb.lle_master_deadline,
            s_run.nest.sched_depth, s_run.nest.bounce_owner_depth, cpu->S, cpu->X, cpu->Y, cpu->DB,
            cpu->D, cpu->PB, cpu->m_flag, cpu->x_flag);
  }
  s_run.nest.next_unwind_is_deadline = 1;
  return 1;
}

static int trap_yield_on() {
  if (s_run.marks.trap_yield < 0) {
    s_run.marks.trap_yield = 0;
    const char *v = env_switch_text(kEnvTrapYield);
    unsigned long lo, hi;
    if (v && sscanf(v, "%lx-%lx", &lo, &hi) == 2) {
      s_run.sw.trap_yield_lo = (uint32_t)lo;
      s_run.sw.trap_yield_hi = (uint32_t)hi;
      s_run.marks.trap_yield = 1;
    }
  }
  return s_run.marks.trap_yield;
}

uint32_t interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc24) {
  resume_pc24 &= 0xFFFFFF;
  const RunSwitches &sw = s_run.sw;
  if (trap_yield_on() && resume_pc24 >= sw.trap_yield_lo && resume_pc24 <= sw.trap_yield_hi) {
    fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n",
            snes_frame_counter, resume_pc24, cpu ? cpu->S : 0,
            g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "?", s_run.nest.next_unwind_is_deadline,
            s_run.nest.bounce_owner_depth);
    fflush(stderr);
  }
  cpu_take_tailcall_return_context(nullptr, nullptr);
  uint32_t from = s_run.nest.unwind_active ? s_run.nest.unwind_pc24 : 0;
  s_run.nest.unwind_pc24 = resume_pc24;
  s_run.nest.unwind_active = 1;
  s_run.nest.unwind_owner_depth = s_run.nest.bounce_owner_depth;
  resume_ring_note(kResumeSiteYieldPrimitive, kResumeKindUnwindArm, from, resume_pc24,
                   cpu ? cpu->S : 0);
  s_run.nest.unwind_is_deadline = s_run.nest.next_unwind_is_deadline;
  s_run.nest.next_unwind_is_deadline = 0;
  return RECOMP_YIELD_UNWIND;
}

// Frames recorded above the bounce's base frame (native code the bounce
// started) that all share the base frame's entry S.
static bool frames_above_base_share_entry_s() {
  int base = s_run.nest.bounce_recomp_base;
  int top = g_native_call.g_recomp_stack_top < kRecompStackMax ? g_native_call.g_recomp_stack_top : kRecompStackMax;
  if (base + 1 >= top) return true;
  for (int j = base + 1; j < top; j++)
    if (g_native_call.g_cpu_entry_s[j] != g_native_call.g_cpu_entry_s[base]) return false;
  return true;
}

int interp_bridge_has_direct_paired_bounce() {
  if (s_run.nest.bounce_owner_depth <= 0) return 0;
  if (s_run.nest.bounce_recomp_base < 0) return 1;
  return frames_above_base_share_entry_s() ? 1 : 0;
}

int interp_bridge_return_targets_owner(uint16_t s_before, uint16_t s_after) {
  int base = s_run.nest.bounce_recomp_base;
  if (s_run.nest.bounce_owner_depth <= 0 || base < 0 || !s_run.nest.owner_exit_valid) return 0;
  if (base >= g_native_call.g_recomp_stack_top || base >= kRecompStackMax) return 0;
  if ((int16_t)(uint16_t)(s_before - g_native_call.g_cpu_entry_s[base]) <= 0) return 0;
  if (s_run.nest.owner_is_scheduler) return 1;
  return (int16_t)(uint16_t)(s_after - s_run.nest.owner_exit_s) <= 0 ? 1 : 0;
}

void interp_bridge_set_lle_bounce_exclusions(const uint32_t *addrs, int count) {
  if (!addrs || count <= 0) {
    s_run.lle_bounce_exclusion_count = 0;
    return;
  }
  int n = count < kBounceExclusionMax ? count : kBounceExclusionMax;
  for (int i = 0; i < n; i++) s_run.lle_bounce_exclusions[i] = addrs[i] & 0xFFFFFF;
  s_run.lle_bounce_exclusion_count = n;
}

int interp_bridge_lle_bounce_exclusion_count() { return s_run.lle_bounce_exclusion_count; }

int interp_bridge_set_scheduler_aot_policy(int policy) {
  s_run.scheduler_aot_policy = policy < 0 ? -1 : (policy ? 1 : 0);
  return s_run.scheduler_aot_policy;
}

int interp_bridge_lle_unwind_active() { return s_run.nest.unwind_active; }
int interp_bridge_lle_wai_pending() { return (int)s_rb.lle_wai_yield; }
int interp_bridge_depth() { return s_run.nest.depth; }
int interp_bridge_sched_depth() { return s_run.nest.sched_depth; }
int interp_bridge_bounce_owner_depth() { return s_run.nest.bounce_owner_depth; }
int interp_bridge_bounce_base() { return s_run.nest.bounce_recomp_base; }

void interp_bridge_owner(int *exit_valid, uint16_t *exit_s, int *is_scheduler) {
  if (exit_valid) *exit_valid = s_run.nest.owner_exit_valid;
  if (exit_s) *exit_s = s_run.nest.owner_exit_s;
  if (is_scheduler) *is_scheduler = s_run.nest.owner_is_scheduler;
}

void interp_bridge_frame_reset() {
  s_run.nest = BridgeNesting{};
  s_rb.lle_master_deadline = 0;
  s_bus.calm_limit = 0;
  bridge_bus_frame_reset();
  g_interp_apu_driving = 0;
  g_interp_bridge.g_interp_wlog_pc24 = 0;
}

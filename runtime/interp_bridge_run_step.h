// The core, third part (part 5 of 6): what a step does after execute
// (progress, WAI, STP and RTI, the bounces into native code and the
// unwinds after them, calls, the interrupt-time jumps, returns past the
// exit) and run_step, which puts a whole step together.
// Section: The core (from progress to run_step).
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#include "runtime/interp_bridge_run_tests.h"

// Progress resets the step counter of a run-until-quiescent, so that its cap
// counts only steps without progress. A lean step may leave the APU's run
// for later (bridge_apu_flush_at_step); the lean loop settles it before it
// ends, and a bounce before native code runs.
//
// A plain slice's step past the head that leaves the next one quiet and
// whose calm store moved the write epoch (a store moves it only with
// progress; the step's own test, before the store, left the pair at the
// epoch as the step began) takes the quiescence test's new pair for the
// next step as that step's own test would take it, since a quiet step looks
// at the read epoch alone: nothing moves an epoch before the next step's
// test, and the step has counted itself.
static inline void take_pair_for_next(RunCore &r) {
  take_new_pair(r, s_rb.write_epoch, s_rb.continuous_read_epoch, r.hist.steps + 1);
}

// Whether a write or a progress mark came since the last progress, which
// note_progress then takes.
static inline bool progress_moved(const RunCore &r) {
  return s_rb.write_epoch != r.snap_write || s_rb.dynamic_progress_epoch != r.snap_progress;
}

// What note_progress does once the progress moved: the APU brought up, the
// marks taken and the step cap's room renewed.
template <bool kLean, bool kSlice>
static inline void progress_take(RunCore &r, bool quiet) {
  if (kLean && kSlice)
    bridge_apu_flush_at_step_plain(run_cpu<kSlice>(r));
  else if (kLean)
    bridge_apu_flush_at_step(run_cpu<kSlice>(r));
  else
    bridge_apu_flush(run_cpu<kSlice>(r));
  r.snap_write = s_rb.write_epoch;
  r.snap_progress = s_rb.dynamic_progress_epoch;
  set_steps_left_fetched(r, r.cap);
  if (kSlice && quiet && s_rb.write_epoch != r.pair_write) take_pair_for_next(r);
}

// quiet: a plain slice's step past the head left the next one quiet (its
// calm store may have moved the write epoch).
template <bool kLean, bool kSlice>
static inline void note_progress(RunCore &r, bool quiet = false) {
  if ((!kSlice && !r.quiescent) || !progress_moved(r)) return;
  progress_take<kLean, kSlice>(r, quiet);
}

// WAI ends a scheduler run; STP holds the CPU on the STP itself, so no later
// slice may run on into whatever follows it. A scheduler run parks it as a
// WAI, so the frame driver only re-runs the STP when an interrupt wakes it;
// any other run gives up there. RTI ends an interrupt run.
static inline Flow wai_stp_rti(RunCore &r, uint32_t pc, uint8_t op) {
  const RunParams &p = *r.p;
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  if (c.waiting) {
    c.waiting = 0;
    if (p.sched.scheduler()) {
      set_resume(kResumeSiteWai, pc_of(&c), c.S);
      s_rb.lle_wai_yield = 1;
      bridge_sync_regs(&c, cpu);
      bridge_apu_flush(cpu);
      return end_run(r, 1);
    }
  }
  if (c.stopped) {
    c.PB = (uint8_t)(pc >> 16);
    c.PC = (uint16_t)pc;
    bridge_sync_regs(&c, cpu);
    bridge_apu_flush(cpu);
    if (p.sched.scheduler()) {
      set_resume(kResumeSiteWai, pc, c.S);
      s_rb.lle_wai_yield = 1;
      return end_run(r, 1);
    }
    return end_run(r, 0);
  }
  if (op == 0x40 && p.interrupt) {
    bridge_sync_regs(&c, cpu);
    bridge_apu_flush(cpu);
    return end_run(r, 1);
  }
  return Flow::kOn;
}

// Indirect jumps: note code the dispatch table does not know.
static inline void indirect_jump(RunCore &r, uint32_t pc, uint8_t op) {
  if (op != 0x6C && op != 0x7C && op != 0xDC) return;
  bridge_sync_regs(&r.c, r.cpu);
  if (g_tier2_capture_active && !cpu_dispatch_has_entry(r.cpu, pc_of(&r.c)))
    gap_report(pc, pc_of(&r.c), cpu_mode_flags(r.cpu), kGapGoto);
}

// Whether the call just executed goes to native code: the scheduler's
// policy, the exclusions and the dispatch table decide.
static inline bool bounce_wanted(RunCore &r, uint32_t pc, uint32_t target) {
  CpuState *cpu = r.cpu;
  load_bounce_targets();
  bool bounce = true;
  if (r.p->sched.scheduler()) {
    int policy = s_run.scheduler_aot_policy >= 0 ? s_run.scheduler_aot_policy : lle_bounce_switch();
    if (!policy) bounce = false;
  }
  if (bounce && excluded_target(target)) bounce = false;
  bool has_entry = false;
  if (bounce || g_tier2_capture_active) has_entry = cpu_dispatch_has_entry(cpu, target) != 0;
  if (!has_entry && g_tier2_capture_active) gap_report(pc, target, cpu_mode_flags(cpu), kGapCall);
  return bounce && has_entry;
}

// Runs the native variant of target with the bounce bookkeeping around it
// and returns what it returned.
static inline uint32_t bounce_into_native(RunCore &r, uint32_t pc, uint32_t target, uint8_t op) {
  CpuState *cpu = r.cpu;
  // A jump pushes no return address.
  uint8_t hrv = op == 0x22 ? 3 : (op == 0x20 || op == 0xFC) ? 2 : 0;
  bridge_apu_settle();
  bridge_beam_catch_up(cpu);
  if (s_rb.apu_pending_master >= s_run.sw.apu_flush_thresh) bridge_apu_flush(cpu);
  // Native code never runs with the lock the lean steps keep.
  const bool apu_hold = bridge_apu_hold(false);
  g_interp_bridge.g_interp_bridge_bounces++;
  int saved_driving = g_interp_apu_driving;
  int saved_base = s_run.nest.bounce_recomp_base;
  int saved_owner = s_run.nest.bounce_owner_depth;
  g_interp_apu_driving = 0;
  s_run.nest.bounce_recomp_base = g_native_call.g_recomp_stack_top;
  s_run.nest.bounce_owner_depth = s_run.nest.depth;
  if (g_interp_bridge.g_interp_bridge_bounce_hook) g_interp_bridge.g_interp_bridge_bounce_hook(target, r.c.m_flag, r.c.x_flag);
  s_run.nest.next_unwind_is_deadline = 0;
  interp_edge_note(pc, target, kEdgeAotCall, op, r.c.S);
  g_interp_bridge.g_interp_wlog_pc24 = 0;
  uint32_t air = cpu_dispatch_pc_paired(cpu, target, hrv);
  bridge_apu_hold(apu_hold);
  s_run.nest.bounce_recomp_base = saved_base;
  s_run.nest.bounce_owner_depth = saved_owner;
  g_interp_apu_driving = saved_driving;
  reload_all(&r.c, cpu);
  return air;
}

// A yield-unwind came back out of the bounce: a deadline unwind ends the
// run (a scheduler run consumes it, a nested one passes it on); an unwind
// owned by this run continues at its PC; any other passes on.
static inline Flow unwind_after_bounce(RunCore &r, uint32_t pc, uint8_t op, uint32_t target,
                                       uint16_t sp_pre) {
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  if (s_run.nest.unwind_is_deadline) {
    // A frame driver's interrupt run resumes the handler there too.
    if (r.p->sched.scheduler() || r.p->deadline_ends) {
      set_resume(kResumeSiteDeadlineUnwind, s_run.nest.unwind_pc24, c.S);
      s_run.nest.unwind_active = 0;
      s_run.nest.unwind_owner_depth = 0;
      s_run.nest.unwind_is_deadline = 0;
    }
    bridge_sync_regs(&c, cpu);
    bridge_apu_flush(cpu);
    return end_run(r, 1);
  }
  if (s_run.nest.unwind_owner_depth == s_run.nest.depth) {
    uint32_t to = s_run.nest.unwind_pc24;
    resume_ring_note(kResumeSiteYieldUnwind, kResumeKindUnwindConsume, pc, to, c.S);
    s_run.nest.unwind_active = 0;
    s_run.nest.unwind_owner_depth = 0;
    reload_all(&c, cpu);
    c.PB = (uint8_t)(to >> 16);
    c.PC = (uint16_t)to;
    interp_edge_note(pc, to, kEdgeExternal, op, c.S);
    r.hist.expected = to;
    if (snes_frame_counter > 5389 && env_switch_on(kEnvYieldStackDiag))
      fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
              snes_frame_counter, target, sp_pre, c.S, to);
    if (r.hist.watched)
      fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", to,
              c.S, r.p->sched.yield_pc24 & 0xFFFFFF, s_run.nest.sched_depth, s_run.nest.depth);
    return Flow::kNext;
  }
  bridge_sync_regs(&c, cpu);
  return end_run(r, 1);
}

// A non-local return out of the bounce: 1 is an ordinary return unless this
// run contains it; a scheduler run bails; a nested run passes the skip
// count on. Sets *normal when the call returned in the ordinary way.
static inline Flow nonlocal_return(RunCore &r, uint32_t air, uint32_t pc, uint32_t target,
                                   uint16_t sp_pre, bool *normal) {
  const RunParams &p = *r.p;
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  bool contained = s_run.nest.owner_exit_valid && !s_run.nest.owner_is_scheduler &&
                   (int16_t)(uint16_t)(c.S - s_run.nest.owner_exit_s) > 0;
  if (air == 1 && !contained) {
    *normal = true;
    return Flow::kOn;
  }
  if (p.sched.scheduler()) {
    if (s_run.nlr_reports < 8) {
      s_run.nlr_reports++;
      fprintf(stderr,
              "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X "
              "frame=%d site=$%06X sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
              (int)air, target, snes_frame_counter, pc, sp_pre, c.S, p.exit_s);
    }
    bridge_sync_regs(&c, cpu);
    bridge_apu_flush(cpu);
    return end_run(r, 0);
  }
  bridge_sync_regs(&c, cpu);
  return end_run(r, s_run.nest.depth > 1 ? air + 2 : 1);
}

// Calls: bounce into native code where a variant exists; an ordinary return
// continues after the call and its inline arguments.
static inline Flow call(RunCore &r, uint32_t pc, uint8_t op) {
  int call_len = (op == 0x20 || op == 0xFC) ? 3 : op == 0x22 ? 4 : 0;
  if (!call_len) return Flow::kOn;
  Interp816 &c = r.c;
  uint32_t target = pc_of(&c);
  bridge_sync_regs(&c, r.cpu);
  if (!bounce_wanted(r, pc, target)) {
    if (r.hist.watched)
      fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, pc,
              target, c.S);
    return Flow::kOn;
  }
  uint16_t sp_pre = c.S;
  uint32_t air = bounce_into_native(r, pc, target, op);
  s_bus.rom_key_fresh = false;
  if (r.hist.watched)
    fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op,
            pc, target, sp_pre, (int)air, c.S);
  bool normal = air == 0;
  if (air && s_run.nest.unwind_active) return unwind_after_bounce(r, pc, op, target, sp_pre);
  if (air && nonlocal_return(r, air, pc, target, sp_pre, &normal) == Flow::kEnd) return Flow::kEnd;
  if (normal) {
    uint32_t next = (pc + (uint32_t)call_len + cpu_dispatch_inline_arg_bytes(target)) & 0xFFFFFF;
    c.PB = (uint8_t)(next >> 16);
    c.PC = (uint16_t)next;
    // The bounce returned: flow goes on straight after the call.
    r.hist.expected = next;
    if (r.p->step_reset) set_step_count(r, (uint32_t)r.p->step_reset);
  }
  return Flow::kOn;
}

// A direct jump in an interrupt run to an interrupt-time row: the row runs
// natively in the interrupt context, with no return address (its paths end
// in the interrupt return), and its RTI ends the run as the interpreter's
// would. A deadline unwind out of it ends the run with the handler's resume
// PC, as the run's own deadline test does.
static inline Flow interrupt_time_jump(RunCore &r, uint32_t pc, uint8_t op) {
  if ((op != 0x4C && op != 0x5C) || !r.p->interrupt || r.p->sched.scheduler()) return Flow::kOn;
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  const uint32_t target = pc_of(&c);
  bridge_sync_regs(&c, cpu);
  if (excluded_target(target) || !cpu_dispatch_interrupt_time(cpu, target)) return Flow::kOn;
  const uint16_t sp_pre = c.S;
  cpu_interrupt_context_enter();
  uint32_t air = bounce_into_native(r, pc, target, op);
  cpu_interrupt_context_leave();
  s_bus.rom_key_fresh = false;
  if (air && s_run.nest.unwind_active) return unwind_after_bounce(r, pc, op, target, sp_pre);
  bridge_sync_regs(&c, cpu);
  bridge_apu_flush(cpu);
  return end_run(r, 1);
}

// A return past the exit S ends a plain run.
static inline Flow return_past_exit(RunCore &r, uint8_t op) {
  const RunParams &p = *r.p;
  if (r.hist.watched && (op == 0x60 || op == 0x6B) && !p.sched.scheduler() && !p.interrupt)
    fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op,
            pc_of(&r.c), r.c.S, p.exit_s, p.exit_s < r.c.S ? 1 : 0);
  if ((op != 0x60 && op != 0x6B) || p.sched.scheduler() || p.interrupt || p.exit_s >= r.c.S)
    return Flow::kOn;
  if (p.out2) *p.out2 = pc_of(&r.c);
  bridge_sync_regs(&r.c, r.cpu);
  bridge_apu_flush(r.cpu);
  return end_run(r, 1);
}


// The WAI and STP bytes as one word: non-zero while the core holds either.
static_assert(offsetof(Interp816, stopped) == offsetof(Interp816, waiting) + 1,
              "the STP byte must follow the WAI byte");
static inline uint16_t held_flags(const Interp816 &c) {
  uint16_t w;
  memcpy(&w, &c.waiting, 2);
  return w;
}

// One step: the tests that may end the run or move its PC before the
// instruction, the instruction, and the tests after it. kLean as for execute:
// with no pre-opcode hook either, the hook call is left out too. kSlice and
// kPastHead as for execute.
// slice_snes, loop_view_core: as for execute.
template <bool kLean, bool kSlice = false, bool kPastHead = false>
static inline __attribute__((always_inline)) Flow run_step(RunCore &r, Snes *slice_snes = nullptr,
                                                           Interp816 *loop_view_core = nullptr) {
  // The run's parameters are read where a test needs them, so that the
  // lean steps of a plain slice hold no pointer to them across the step.
  if (!kLean && r.sw->per_step && r.sw->pctrace && step_count(r, false) % (uint32_t)r.sw->pctrace == 0) {
    uint32_t at = pc_of(&r.c);
    fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", (long)step_count(r, false), at, bridge_bus_read(r.cpu, at));
  }
  // The steps run before this one: read once, since nothing before the
  // fetch changes them.
  const uint64_t n = r.hist.steps;
  // One address for the slot's stores here and in quiescence (the ring
  // lies on the stack, and the compiler would otherwise index it twice).
  Fingerprint *slot = &ring_at(r, n + 1);
  __asm__("" : "+r"(slot));
  RegBlock regs;
  uint32_t pc = block_entry<kLean>(r, &regs, slot);
  Flow f;
  if ((kSlice || r.quiescent) && (f = quiescent_checks<kLean, kSlice, kPastHead>(r, pc, regs, n, slot, slice_snes)) != Flow::kOn) return f;
  if (kLean && !kSlice && r.pre_tests) {
    const RunParams &p = *r.p;
    if (p.deadline_ends && (f = interrupt_deadline(r, pc)) != Flow::kOn) return f;
    if (r.poll_gate_on && (f = poll_gate(r, pc)) != Flow::kOn) return f;
    if (p.sched.yield_pc() && (f = yield_pc_reached(r, pc)) != Flow::kOn) return f;
    if (r.handoff_on && (f = nested_handoff(r, pc)) != Flow::kOn) return f;
    if (p.stop_count && (f = stop_list_handover(r, pc)) != Flow::kOn) return f;
  }
  if (!kLean) {
    const RunParams &p = *r.p;
    if (p.deadline_ends && (f = interrupt_deadline(r, pc)) != Flow::kOn) return f;
    if ((f = pre_opcode_hooks(r, pc)) != Flow::kOn) return f;
    if (r.tracing) low_exec_line(r, pc);
    if (r.poll_gate_on && (f = poll_gate(r, pc)) != Flow::kOn) return f;
    if (p.sched.yield_pc() && (f = yield_pc_reached(r, pc)) != Flow::kOn) return f;
    if (r.handoff_on && (f = nested_handoff(r, pc)) != Flow::kOn) return f;
    if (p.stop_count && (f = stop_list_handover(r, pc)) != Flow::kOn) return f;
  }

  uint8_t op = execute<kLean, kSlice, kPastHead>(r, pc, n, slice_snes, loop_view_core);
  r.hist.expected = straight_next_pc(r.c, pc, op);
  note_progress<kLean, kSlice>(r, kSlice && kPastHead && r.step_quiet);
  // The tests after the instruction look only at the opcodes of the table
  // and at a WAI or STP the core holds.
  const bool after = k_step_op[op] & kOpAfterTests;
  if (__builtin_expect(!after && !held_flags(r.c), 1)) {
    if (!kPastHead && n == 0 && r.p->out) *r.p->out = pc_of(&r.c);
    return Flow::kNext;
  }
  // The step's PC and opcode as its record holds them (only the fetch wrote
  // them), so that the common case keeps neither past the instruction.
  const uint32_t at = r.hist.prev_pc;
  const uint8_t ran = r.hist.prev_op;
  if ((f = wai_stp_rti(r, at, ran)) != Flow::kOn) return f;
  if (!kPastHead && n == 0 && r.p->out) *r.p->out = pc_of(&r.c);
  if (!after) return Flow::kNext;
  s_bus.calm_limit = 0;
  indirect_jump(r, at, ran);
  if ((f = call(r, at, ran)) != Flow::kOn) return f;
  if ((f = interrupt_time_jump(r, at, ran)) != Flow::kOn) return f;
  if ((f = return_past_exit(r, ran)) != Flow::kOn) return f;
  return Flow::kNext;
}

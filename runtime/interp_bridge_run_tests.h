// The core, second part (part 4 of 6): the tests before a step (the
// interrupt deadline, the pre-opcode hooks, the stable poll, the joypad
// wait, the poll gate, the yield PC, the nested hand-off, the stop list),
// the trace lines after a step, the clock limit of a plain slice and
// execute, the instruction's run and its time charged.
// Sections: The core (the tests before a step); The clock limit of a
// plain slice (execute among it).
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#include "runtime/interp_bridge_run_core.h"

// A frame driver's interrupt run stops at the frame's deadline; the driver
// resumes the handler where it stopped.
static inline Flow interrupt_deadline(RunCore &r, uint32_t pc) {
  if (!deadline_passed(r.cpu)) return Flow::kOn;
  set_resume(kResumeSiteDeadline, pc, r.c.S);
  return end_run(r, 1);
}

// The hooks see the interpreter's state in the CpuState and may change it; a
// redirect moves the PC without running the instruction here.
static inline Flow pre_opcode_hooks(RunCore &r, uint32_t pc) {
  if (!interp_bridge_pre_opcode_hook_count()) return Flow::kOn;
  uint32_t redirect = 0;
  bridge_sync_regs(&r.c, r.cpu);
  int hooked = interp_bridge_run_pre_opcode_hooks(r.cpu, pc, &redirect);
  if (!hooked) return Flow::kOn;
  s_bus.rom_key_fresh = false;
  reload_all(&r.c, r.cpu);
  if (hooked != 2) return Flow::kOn;
  r.c.PB = (uint8_t)(redirect >> 16);
  r.c.PC = (uint16_t)redirect;
  return Flow::kNext;
}

// Execution that drops from ROM into low memory (tracing only).
static void low_exec_line(RunCore &r, uint32_t pc) {
  const RunHistory &h = r.hist;
  if (h.steps == 0 || (uint16_t)pc >= 0x8000 || !(h.prev_pc & 0x8000) ||
      s_budgets.low_exec >= kLowExecBudget)
    return;
  s_budgets.low_exec++;
  const Interp816 &c = r.c;
  fprintf(stderr,
          "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:",
          h.prev_pc, h.prev_op, pc, c.m_flag, c.x_flag, c.DB, c.S, c.A);
  itrace_print_prior(stderr, h.ring, h.steps, 64);
  fprintf(stderr, "\n");
}

// A short jump back to a state already seen, with no write and no volatile
// read since, is a stable poll.
static inline Flow stable_poll(RunCore &r, uint32_t pc) {
  Interp816 &c = r.c;
  const uint32_t prev_pc = r.hist.prev_pc;
  if (r.hist.steps == 0 || (prev_pc >> 16) != (pc >> 16) || (uint16_t)pc > (uint16_t)prev_pc ||
      (uint16_t)((uint16_t)prev_pc - (uint16_t)pc) > 64)
    return Flow::kOn;
  const uint64_t write_epoch = s_rb.write_epoch;
  const uint64_t read_epoch = s_bus.volatile_read_epoch;
  const uint64_t now_step = r.hist.steps + 1;
  Fingerprint *slot = nullptr;
  for (Fingerprint &f : r.polls)
    if (f.step && f.pc == pc) slot = &f;
  const RegBlock regs = reg_block_of(c);
  if (slot && slot->pc == pc_of(&c) && fingerprint_matches(*slot, regs, write_epoch, read_epoch) &&
      now_step - slot->step <= kIdleWindow) {
    bridge_cooperative_yield(r.cpu, &c, pc, r.p->sched.scheduler(), kResumeSiteStablePoll);
    return end_run(r, 1);
  }
  if (!slot) {
    slot = &r.polls[r.poll_next];
    r.poll_next = (r.poll_next + 1) % kPollSlots;
  }
  fingerprint_take(slot, pc_of(&c), regs, write_epoch, read_epoch, now_step);
  return Flow::kOn;
}

// The title's joypad wait: a BEQ back, about to branch, right after the
// registered bytes. The run yields to the branch target.
static inline Flow joypad_wait(RunCore &r, uint8_t op) {
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  const int len = s_run.waits.title.joypad_wait_len;
  if (op != 0xF0 || !c.z_flag || len <= 0) return Flow::kOn;
  int8_t off = (int8_t)cpu_read8(cpu, c.PB, (uint16_t)(c.PC + 1));
  bool match = off < 0;
  for (int i = 0; match && i < len; i++)
    match = cpu_read8(cpu, c.PB, (uint16_t)(c.PC - len + i)) == s_run.waits.title.joypad_wait[i];
  if (!match) return Flow::kOn;
  uint32_t target = (uint32_t)c.PB << 16 | (uint16_t)(c.PC + 2 + off);
  bridge_cooperative_yield(cpu, &c, target, r.p->sched.scheduler(), kResumeSiteJoypadWait);
  return end_run(r, 1);
}

// Poll gate of scheduler runs with a yield PC and of runs nested in one.
static inline Flow poll_gate(RunCore &r, uint32_t pc) {
  const SchedMode &m = r.p->sched;
  if (s_run.sw.no_pollgate ||
      !(m.yield_pc() || (!m.scheduler() && s_run.nest.depth > 1 && s_run.nest.sched_yield_pc)))
    return Flow::kOn;
  uint8_t op = cpu_read8(r.cpu, r.c.PB, r.c.PC);
  if (stable_poll(r, pc) == Flow::kEnd) return Flow::kEnd;
  return joypad_wait(r, op);
}

// The yield PC of a scheduler run: the flag lets it yield; its own flag
// wait (LDA flag / BNE back) ends the run once it has run a while.
static inline Flow yield_pc_reached(RunCore &r, uint32_t pc) {
  const RunParams &p = *r.p;
  Interp816 &c = r.c;
  CpuState *cpu = r.cpu;
  if (!p.sched.yield_pc() || (pc & 0x7FFFFF) != (p.sched.yield_pc24 & 0x7FFFFF)) return Flow::kOn;
  uint8_t flag = cpu_read8(cpu, 0, p.flag_addr);
  if (r.sw->yield_diag && r.hist.steps > 16 && flag != p.flag_value &&
      s_budgets.yield_diag < kYieldDiagBudget) {
    s_budgets.yield_diag++;
    fprintf(stderr,
            "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X z=%u\n",
            pc, flag, p.flag_value, c.m_flag, c.x_flag, c.DB, c.S, c.A, c.z_flag);
  }
  if (flag == p.flag_value) {
    set_resume(kResumeSiteYieldFlag, pc, c.S);
    bridge_sync_regs(&c, cpu);
    return end_run(r, 1);
  }
  if (cpu_read8(cpu, c.PB, c.PC) == 0xAD &&
      cpu_read8(cpu, c.PB, (uint16_t)(c.PC + 1)) == (uint8_t)p.flag_addr &&
      cpu_read8(cpu, c.PB, (uint16_t)(c.PC + 2)) == (uint8_t)(p.flag_addr >> 8) &&
      cpu_read8(cpu, c.PB, (uint16_t)(c.PC + 3)) == 0xD0 &&
      cpu_read8(cpu, c.PB, (uint16_t)(c.PC + 4)) == 0xFB) {
    c.m_flag = 1;
    c.DB = c.PB;
    if (r.hist.steps > 16) {
      bridge_sync_regs(&c, cpu);
      return end_run(r, 1);
    }
  }
  return Flow::kOn;
}

// A nested run reaching its scheduler's yield PC, with the flag set, hands
// control back to it.
static inline Flow nested_handoff(RunCore &r, uint32_t pc) {
  if (r.p->sched.scheduler() || s_run.nest.depth <= 1 || !s_run.nest.sched_yield_pc ||
      (pc & 0x7FFFFF) != (s_run.nest.sched_yield_pc & 0x7FFFFF) ||
      cpu_read8(r.cpu, 0, s_run.nest.sched_yield_flag_addr) != s_run.nest.sched_yield_flag_value)
    return Flow::kOn;
  if (r.hist.watched)
    fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n", pc,
            r.c.S, s_run.nest.sched_yield_flag_value, s_run.nest.depth - 1);
  arm_owner_unwind(kResumeSiteNestedHandoff, pc, r.c.S);
  bridge_sync_regs(&r.c, r.cpu);
  return end_run(r, 1);
}

// A PC of the stop list hands over to native code.
static inline Flow stop_list_handover(RunCore &r, uint32_t pc) {
  const RunParams &p = *r.p;
  for (int i = 0; i < p.stop_count; i++) {
    if ((p.stop_list[i] & 0x7FFFFF) != (pc & 0x7FFFFF)) continue;
    bridge_sync_regs(&r.c, r.cpu);
    bridge_beam_catch_up(r.cpu);
    bridge_apu_flush(r.cpu);
    if (cpu_dispatch_has_entry(r.cpu, pc)) {
      const bool apu_hold = bridge_apu_hold(false);  // native code runs without the lean steps' lock
      cpu_dispatch_pc_paired(r.cpu, pc, 0);
      bridge_apu_hold(apu_hold);
    }
    return end_run(r, 1);
  }
  return Flow::kOn;
}

// Trace lines about the instruction just executed.
static void after_execute_traces(RunCore &r, uint32_t pc, uint8_t op, int cyc, uint16_t d_before,
                                 uint16_t s_before) {
  const InterpTraceSwitches &sw = *r.sw;
  const Interp816 &c = r.c;
  if (sw.dtrace && c.D != d_before)
    fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n",
            snes_frame_counter, pc, op, d_before, c.D, s_before, c.S);
  if (sw.cyc_watch && pc >= sw.cyc_lo && pc <= sw.cyc_hi) {
    uint32_t n = s_rb.bus_cycles;
    uint64_t bus = s_rb.bus_master;
    uint32_t internal = (uint32_t)cyc > n ? (uint32_t)cyc - n : 0;
    fprintf(stderr,
            "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u "
            "master_delta=%llu\n",
            snes_frame_counter, pc, op, cyc, n, (unsigned long long)bus, internal,
            (unsigned long long)(bus + 6ull * internal));
  }
}

// The views rest on the page table, so they hold while the key has not
// moved since they were taken; a step checks it first, as a read of a page
// would.
static inline void refresh_views(RunCore &r) {
  if (!s_bus.rom_key_fresh && g_snes && g_snes->cart) bridge_check_rom_key(g_snes->cart);
  // Laid out for the key that holds: it moves a few times a run at most.
  if (__builtin_expect(r.view_generation != s_bus.rom_key_generation, 0)) {
    interp816_forget_views(&r.c);
    r.view_generation = s_bus.rom_key_generation;
    s_run.run_trust++;
  }
}

// ---- The clock limit of a plain slice ----
//
// After each instruction a plain slice's step charges the refresh, follows
// the beam and owes the APU its time. While the refresh line, the held beam
// and the APU's threshold lie ahead, all three only store: the charged
// clock, the master clock and the time owed. So where the three stand is
// one master clock, the calm limit (BridgeBusState::calm_limit), worked out
// where they move (by a step that goes the whole way), and a step that ends
// at or below it goes the short way. What the limit rests on moves only
// forward between two such steps, or shows: the refresh line's start moves
// only by the charges (native code's among them) and the time owed grows
// only with the clock (a flush, or clocks charged by the machine's DMA,
// leave it behind the clock, so the limit errs early); a beam caught up
// forgets the limit, and only the whole way holds it again (a run inside a
// step ends with it caught up). The title waits' turns, which move the
// clock and the time owed, and the tests after an instruction of the step
// table, which may run native code, forget it.

static inline uint64_t add_capped(uint64_t a, uint64_t b) { return b > ~a ? ~0ull : a + b; }

// The limit from where cpu and the beam stand now; 0 (a clock no step ends
// at) where one of the three would do more at once.
static inline uint64_t calm_limit_now(const CpuState *cpu) {
  if (s_bus.beam_limit == 0) return 0;
  const uint64_t now = cpu->master_clock;
  uint64_t limit = s_bus.beam_limit - 1;
  // The refresh charge of a later clock only stores it within the line, from
  // a clock charged at or before now (0 is never: the count starts afresh).
  const uint64_t gap = now - g_watchdog.g_refresh_line_start;
  if (g_watchdog.g_refresh_charged_upto - 1 >= now || gap >= 1364) return 0;
  if (now + (1363 - gap) < limit) limit = now + (1363 - gap);
  const uint64_t pending = s_rb.apu_pending_master, thresh = s_run.sw.apu_flush_thresh;
  if (pending >= thresh) return 0;
  const uint64_t apu = add_capped(now, thresh - pending - 1);
  if (apu < limit) limit = apu;
  // Below the deadline too (none wraps to the largest clock), so that a
  // step after one that ended at or below the limit finds it not passed.
  const uint64_t before_deadline = s_rb.lle_master_deadline - 1;
  return before_deadline < limit ? before_deadline : limit;
}

// After a follow that synced: the hold the next step's follow would begin
// from where the sync left the machine, which nothing moves before it (a
// catch-up from the held beam syncs to the clock the machine stands at
// already), begun at once, so that the tests of crossing_left_calm may find
// the beam held and the next step's calm calls are calm ones. Only while
// the running code lies in ROM: the sync's DMA may have written work RAM,
// where a decoded run's bytes are compared only as it is looked up.
static inline void beam_hold_after_sync(const Snes *snes, const CpuState *cpu, const Interp816 &c) {
  if (s_bus.beam_limit || snes->masterClock != cpu->master_clock || !bridge_code_in_rom(&c)) return;
  const uint64_t room = snes_count_only_room(snes);
  if (!room) return;
  s_bus.beam_limit = snes->masterClock + room;
}

// Whether the next step may be a lean one: the run-wide part (trace
// switches, write-log state, the watch range) was fixed when the run began;
// the PC hook, the coverage capture and the pre-opcode hooks may come or go
// during a run (a hook or native code may set them), so they are read before
// every step. So is the interpreter's profiling byte (step_extras), which
// is set while a profiling switch is on or unread (load_switches reads
// them): the full steps then take the profiled path, so that a lean or
// quiet step never tests it.
static inline bool lean_step_globals_allow() {
  // One test for the four: any of them set leaves the or non-zero.
  return ((uintptr_t)g_interp_bridge.g_interp_bridge_pc_hook | (unsigned)g_tier2_capture_active |
          (unsigned)interp_bridge_pre_opcode_hook_count() | g_interp816_hot.step_extras) == 0;
}

// After a calm step that went the whole way (the refresh line, the APU's
// threshold or the held stretch's end crossed, or the beam not held as it
// began): whether the next step may still be a quiet one, as after a step
// that stayed below the limit. It may where the beam is held after the
// follow (so that it made no sync, or beam_hold_after_sync held it again),
// and where the tests a quiet step leaves out would find what a lean
// step's find: the new limit at or past the clock, so below the deadline;
// no IRQ let in (only the follow's sync, of what the step could move,
// raises a line; the APU's run and the refresh charge move none); the ROM
// key fresh and the views of its generation; no hook or capture switched
// on. The epochs the step moved are taken as a calm step's (note_progress).
static inline bool crossing_left_calm(const RunCore &r, const CpuState *cpu, const Snes *snes) {
  return s_bus.beam_limit && s_bus.calm_limit >= cpu->master_clock && (!snes->irqFlag || r.c.i_flag) &&
         s_bus.rom_key_fresh && r.view_generation == s_bus.rom_key_generation && lean_step_globals_allow();
}

static_assert(offsetof(Interp816, data_reads) == offsetof(Interp816, code_reads) + 4,
              "a step tests both view-read counts in one load");

// The step's opcode: from the code view where no hook or trace sees the bus
// before the step (kLean, or neither on), through the bus callback else
// (fetched then set, and a plain slice's step past the head goes the whole
// way).
template <bool kLean, bool kSlice, bool kPastHead>
static inline __attribute__((always_inline)) uint8_t fetch_opcode(RunCore &r, uint32_t pc, CpuState *cpu,
                                                                  const InterpTraceSwitches &sw, bool &fetched) {
  Interp816 &c = r.c;
  // With no hook or trace to see the bus between here and the step, an
  // opcode in the code view is read there: the step's own fetch through the
  // view reports the same address and leaves the same byte on the bus before
  // anything else can look. The views hold only while the key has not moved,
  // so that is checked first.
  const bool peek = kLean || (!g_interp_bridge.g_interp_bridge_pc_hook && !sw.per_step);
  if (peek) refresh_views(r);
  if (peek && (pc | 0xFFF) == c.code_view_end) return c.code_view[pc & 0xFFF];
  const uint8_t op = bridge_bus_read(cpu, pc);
  // A fetch through the callback, before the step's bus timing counts,
  // makes the step go the whole way: it is no quiet one.
  if (kSlice && kPastHead) s_bus.calm_limit = 0;
  fetched = true;
  return op;
}

// What a full step does just before the instruction runs: the PC hook, the
// "[pctrace]" line before it (returns whether this step has its lines) and
// the views brought up to a mapping a hook may have moved.
static inline __attribute__((always_inline)) bool before_full_run(RunCore &r, uint32_t pc,
                                                                   const InterpTraceSwitches &sw) {
  Interp816 &c = r.c;
  if (g_interp_bridge.g_interp_bridge_pc_hook) g_interp_bridge.g_interp_bridge_pc_hook(pc, c.m_flag, c.x_flag);
  const uint32_t step = step_count(r, true);
  const bool pc_detail = sw.per_step && sw.pctrace && step < 4 && step % (uint32_t)sw.pctrace == 0;
  if (pc_detail) fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", (long)step, pc);
  // A hook may have moved the mapping since the fetch above.
  if (g_interp_bridge.g_interp_bridge_pc_hook || sw.per_step) s_bus.rom_key_fresh = false;
  // Without a hook or trace nothing ran since the check above.
  refresh_views(r);
  return pc_detail;
}

// What a full step does just after the instruction ran: the "[pctrace]"
// line after it (where pc_detail), the trace lines of the step (cycles: the
// instruction's time with its floor of one, cyc as the step returned it)
// and the coverage capture's cost per address.
static inline __attribute__((always_inline)) void after_full_run(RunCore &r, uint32_t pc, uint8_t op, int cyc,
                                                                 uint32_t cycles, uint16_t d_before,
                                                                 uint16_t s_before, bool pc_detail) {
  const Interp816 &c = r.c;
  if (pc_detail)
    fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", (long)step_count(r, true), cyc,
            c.PB, c.PC);
  if (r.sw->per_step) after_execute_traces(r, pc, op, (int)cycles, d_before, s_before);
  // Interpreter cost per address for coverage.
  if (g_tier2_capture_active)
    tier2_capture_instruction(pc, (uint8_t)(c.m_flag << 1 | c.x_flag), c.e_flag, cycles);
}

// The end of a step's bus timing: the views' reads added to the step's
// accesses (bus_master in master clocks), the running core put back
// (outer_view_core) and the timing switched off.
template <bool kSlice>
static inline __attribute__((always_inline)) void end_step_timing(Interp816 &c, CpuState *cpu, Snes *snes_after,
                                                                  uint32_t &accesses, uint64_t &bus_master,
                                                                  Interp816 *outer_view_core) {
  // Both counts in one load: most steps made no view read.
  uint64_t view_reads;
  memcpy(&view_reads, &c.code_reads, sizeof(view_reads));
  if (view_reads) bridge_take_view_reads_into<kSlice>(&c, cpu, snes_after, accesses, bus_master);
  s_bus.view_core = outer_view_core;
  s_bus.in_step = false;
  bridge_timing_off();
}

// Fetches and executes one instruction and charges its time to the master
// clock and to the APU. Returns the opcode. kLean: no trace switch, write-log
// state, PC hook or coverage capture is on (lean_step_now), so their tests
// are left out; what remains is the same work in the same order. kSlice (a
// lean step of a plain slice): the run's fixed flags are known. kPastHead:
// the run's head is recorded (n >= kInterpRunHead). slice_snes: a plain
// slice's machine; loop_view_core: where kPastHead, the running core of the
// lean loop's caller (both see lean_steps).
template <bool kLean, bool kSlice, bool kPastHead = false>
static inline __attribute__((always_inline)) uint8_t execute(RunCore &r, uint32_t pc, uint64_t n,
                                                             Snes *slice_snes, Interp816 *loop_view_core) {
  Interp816 &c = r.c;
  CpuState *cpu = run_cpu<kSlice>(r);
  s_bus.in_step = true;
  const InterpTraceSwitches &sw = *r.sw;
  [[maybe_unused]] bool fetched = false;
  const uint8_t op = fetch_opcode<kLean, kSlice, kPastHead>(r, pc, cpu, sw, fetched);
  history_step<kPastHead>(&r.hist, &c, n, pc, op, !kLean && r.tracing);
  if (!kLean && sw.per_step) after_fetch_traces(cpu, &c, *r.p, r.hist, pc, op);
  const uint16_t d_before = c.D, s_before = c.S;

  if (!kLean && r.wlog_state) bridge_sync_regs(&c, cpu);
  bridge_timing_on();
  if (kSlice && kPastHead) s_bus.calm_cycles = 0;
  g_interp_bridge.g_interp_wlog_pc24 = pc;
  cpu->block_master_clock = cpu->master_clock;
  const bool pc_detail = !kLean && before_full_run(r, pc, sw);
  Interp816 *outer_view_core = kPastHead ? loop_view_core : s_bus.view_core;
  s_bus.view_core = &c;
  // A lean step's PC is the core's (nothing moved it since the entry copy).
  int cyc = kLean ? interp816_step_at(&c, pc) : interp816_runOpcode(&c);
  // The step's bus timing, with its view reads added, kept at hand for the
  // clock below. Nothing from here to the beam's sync below moves the
  // machine, so a slice takes it once for both; a slice starts only with a
  // machine, which stays while the run lasts (its lean loop has it at hand).
  Snes *const snes_after = kSlice ? slice_snes : g_snes;
  uint32_t accesses = s_rb.bus_cycles;
  uint64_t bus_master = s_rb.bus_master;
  // Every call to the owner charges an access while the timing is on, and a
  // run nested in the step leaves it off: none of either but the calm
  // calls' (BridgeBusState::calm_cycles), no call that moves what the tests
  // before a step look at but the read epoch.
  [[maybe_unused]] const bool calm = kSlice && kPastHead && accesses == s_bus.calm_cycles && bridge_bus_timed();
  end_step_timing<kSlice>(c, cpu, snes_after, accesses, bus_master, outer_view_core);
  // Unsigned from here: the clock's sums take it as it is. An instruction
  // takes at least one cycle, so the floor is laid out as the rare case.
  uint32_t cycles = (uint32_t)cyc;
  if (__builtin_expect(cyc < 1, 0)) cycles = 1;
  if (!kLean) after_full_run(r, pc, op, cyc, cycles, d_before, s_before, pc_detail);

  uint64_t internal = cycles > accesses ? (uint64_t)(cycles - accesses) * 6 : 0;
  uint64_t delta = bus_master + internal;
  cpu->cycles += cycles;
  g_interp_bridge.g_interp_bridge_steps++;
  if (kSlice) {
    const uint64_t target = cpu->master_clock + delta;
    // The short way below the limit: what the refresh charge, the beam's
    // follow and the APU's threshold test below do there.
    if (kPastHead && target <= s_bus.calm_limit) {
      g_watchdog.g_refresh_charged_upto = target;
      cpu->master_clock = target;
      cpu->block_master_clock = target;
      s_rb.apu_pending_master += delta;
      // With no call but calm ones, nothing moved the ROM key or the views
      // since the step's own check.
      r.step_quiet = calm & k_step_quiet_after[op];
      return op;
    }
    // The refresh charges the console's record, which a slice runs on: the
    // clock is worked out once and stored once.
    const uint64_t clock = snes_refresh_charged(target);
    cpu->master_clock = clock;
    cpu->block_master_clock = clock;
  } else {
    cpu->master_clock += delta;
    snes_refresh_charge();
    cpu->block_master_clock = cpu->master_clock;
  }
  // sync_machine, with the board's coprocessor test taken once a run; a
  // lean step with no coprocessor to keep in step may hold the beam back.
  if (Snes *snes = kSlice ? snes_after : g_snes; kSlice || snes) {
    if (kSlice || (kLean && r.hold_beam)) {
      bridge_beam_follow(snes, cpu->master_clock);
      if (kSlice && kPastHead) beam_hold_after_sync(snes, cpu, c);
    } else {
      bridge_beam_catch_up(cpu);
      snes_sync_master_clock(snes, cpu->master_clock);
      if (r.coprocessors) cart_run_coprocessors(snes->cart, cpu->master_clock);
    }
  }

  // Interpreted time owed to the APU.
  if (kSlice || !(r.sa1_board && !rtl_apu_extended_frame_timing() && rtl_apu_frame_timeline_active()))
    s_rb.apu_pending_master += delta;
  if (s_rb.apu_pending_master >= s_run.sw.apu_flush_thresh) bridge_apu_flush(cpu);
  if (kSlice && kPastHead) {
    s_bus.calm_limit = calm_limit_now(cpu);
    // A fetch through the callback may have moved what the tests look at
    // before the step's own bus timing began.
    r.step_quiet = calm && k_step_quiet_after[op] && !fetched && crossing_left_calm(r, cpu, snes_after);
  }
  return op;
}

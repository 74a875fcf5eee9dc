// The core, last part (part 6 of 6): the decoded runs of a plain slice,
// the quiet step over one of their instructions, the loops of lean and
// quiet steps and _interp_run_core, the run core itself.
// Sections: Decoded runs; the loops and the run core.
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#include "runtime/interp_bridge_run_step.h"

// ---- Decoded runs ----
//
// A plain slice's lean steps past the head go over runs of instructions
// decoded once (DecodedRun, keyed by start PC and the M and X flags; E only
// forces them). A step that made no call to the owner but calm ones
// (BridgeBusState::calm_cycles), read its opcode from the code view and
// charged its time the short way (RunCore::step_quiet) moved nothing the
// tests before the next step look at but the clock and the epochs: no IRQ
// can have come (only the machine's sync and the bus raise it, and the
// instruction was none that changes I), the ROM key and the hooks are as
// the tests left them, the write epoch too unless a calm store moved it
// (one to work RAM is calm only from code in ROM, so no decoded
// instruction ahead changed, and the step takes the next step's pair
// itself: take_pair_for_next), and a run holds no PC of the title's waits. So the next step, when the core's
// PC is that of the next decoded instruction, is a quiet step: it tests
// only the quiescence ring, with the pair moved where the read epoch moved
// (the calm limit lies below the deadline, see calm_limit_now), takes its
// opcode, its successor, the opcode function for its widths and, past a
// run's first instruction, the edge a transfer before it made from the decode and
// leaves out the view check, the progress test where it made no call and
// the tests after the instruction; everything else is the lean step's, in
// the same order. A calm step past the limit that leaves the beam held and
// those tests as they were (crossing_left_calm), a quiet or a lean one, is
// followed by a quiet step too. Any other step is the lean step; a quiet one where no
// decoded instruction is next looks the next run up, through the last
// run's links first. A chained quiet step over an instruction that calls
// nothing (k_run_no_bus, DecodedInsn::flags) knows its accesses are its
// views' reads and that it is calm, and leaves out the tests of both.
//
// A run goes straight on, and in ROM on along its branches (run_follows);
// it ends before an instruction with tests after it, a REP or SEP with I's
// bit or a PC that may be on a wait, after one that changes I or E (a REP
// or SEP gives what follows it in the run its widths), at its page's last
// opcode offset the core takes in the view ($FFC), or at kRunInsnMax. Each
// instruction's bytes are kept: a run in work RAM is used only after they
// were compared with the page again (a store into them makes a new decode),
// one in ROM once per trust (BridgeRunState::run_trust: a new run of the
// run core, a moved ROM key or new title waits may put other bytes under
// the same key).

static_assert(offsetof(Interp816, e_flag) == offsetof(Interp816, m_flag) + 1,
              "the E flag byte must follow the M flag byte");

// The start PC with the X, M and E flag bytes: E tells what a REP inside
// the run leaves of the widths.
static inline uint64_t run_key(const Interp816 &c, uint32_t pc24) {
  uint32_t xme;
  memcpy(&xme, &c.x_flag, 4);
  return (uint64_t)(xme & 0xFFFFFF) << 24 | pc24;
}

static inline uint64_t run_generations() {
  return (uint64_t)s_bus.rom_key_generation << 32 | s_run.waits.generation;
}

static inline DecodedRun &run_slot(uint64_t key) {
  return s_run.runs[(uint32_t)((key ^ key >> 21) * 0x9E3779B97F4A7C15ull >> 55)];
}
static_assert(kRunSlots == 1 << 9, "run_slot takes nine bits of the hash");

// Where a run in ROM goes on after a branch: the target of BRA and BRL and
// of a conditional branch back (a loop's), the next instruction after a
// conditional branch forward; 0xFFFFFFFF after any other transfer. A step
// that goes elsewhere leaves the run.
static inline uint32_t run_follows(const DecodedInsn &i) {
  const uint8_t op = i.op();
  const uint32_t bank = i.pc24 & 0xFF0000;
  if (op == 0x82) return bank | ((i.next24 + (uint32_t)(i.bytes[1] | i.bytes[2] << 8)) & 0xFFFF);
  if (op != 0x80 && (op & 0x1F) != 0x10) return 0xFFFFFFFFu;
  const int8_t rel = (int8_t)i.bytes[1];
  if (op != 0x80 && rel >= 0) return i.next24;
  return bank | ((i.next24 + (uint32_t)(int32_t)rel) & 0xFFFF);
}

// Decodes the run at pc24 from the core's code view, which holds its page:
// straight on, and in ROM along the branches as run_follows says, within
// the page.
static __attribute__((noinline)) void decode_run(DecodedRun &d, const Interp816 &c, uint32_t pc24, uint64_t key) {
  d.key = key;
  d.page = c.code_view;
  d.generations = run_generations();
  const Cart *cart = g_snes ? g_snes->cart : nullptr;
  d.rom = cart && cart->rom && c.code_view >= cart->rom && c.code_view < cart->rom + cart->romSize;
  d.trusted = d.rom ? s_run.run_trust : 0;
  d.succ[0] = d.succ[1] = nullptr;
  uint8_t x = c.x_flag != 0, m = c.m_flag != 0;
  const bool e = c.e_flag != 0;
  const uint32_t page_end = pc24 | 0xFFF;
  uint32_t at = pc24;
  int n = 0;
  while (n < kRunInsnMax && (at | 0xFFF) == page_end && (at & 0xFFF) <= 0xFFC &&
         !maybe_at_wait(s_run.waits, at, pc_hash_bit(at))) {
    const uint8_t op = c.code_view[at & 0xFFF];
    if ((k_step_op[op] & kOpAfterTests) || !leaves_i_alone(c.code_view, (uint16_t)(at & 0xFFF))) break;
    DecodedInsn &i = d.insn[n++];
    const uint16_t xm = (uint16_t)(x | m << 8);
    i.pc24 = at;
    i.next24 = interp_next_pc_xm(at, op, xm);
    i.off = (uint16_t)(at & 0xFFF);
    // An instruction ends at most three bytes past its opcode's offset $FFC.
    i.len = (uint8_t)interp_next_pc_xm(0, op, xm);
    memset(i.bytes, 0, sizeof(i.bytes));
    memcpy(i.bytes, c.code_view + i.off, i.len);
    i.flags = (uint8_t)((k_step_op[op] & kOpMayTransfer ? 0 : kInsnStraight) |
                        (k_run_no_bus[op] ? kInsnNoBus : 0));
    i.pc_bit = pc_hash_bit(at);
    i.fn = g_interp816_run_in_page_mx[m << 8 | x << 9 | op];
    // Polling loops read HVBJOY the most.
    if (op == 0xAD && m && i.bytes[1] == 0x12 && i.bytes[2] == 0x42) i.fn = bridge_run_lda_hvbjoy;
    // Then the multiplier's and divider's results and stores.
    if (op == 0xAD && m && i.bytes[2] == 0x42 && (uint8_t)(i.bytes[1] - 0x14) < 4) i.fn = bridge_run_lda_result;
    if (op == 0x8D && m && i.bytes[2] == 0x42 && (uint8_t)(i.bytes[1] - 0x02) < 5) i.fn = bridge_run_sta_math;
    const DecodedInsn *before = n > 1 ? &d.insn[n - 2] : nullptr;
    i.edge_in = before && i.pc24 != before->next24
                    ? interp_edge_key(before->pc24, i.pc24, k_interp_edge_kind_of_op[before->op()])
                    : 0;
    if (i.edge_in) i.flags |= kInsnEdgeIn;
    if (!k_run_quiet_after[op]) break;
    // The widths after a REP or SEP (which leaves I alone here); in
    // emulation M and X stay set.
    if (op == 0xC2 && !e) {
      if (i.bytes[1] & 0x20) m = 0;
      if (i.bytes[1] & 0x10) x = 0;
    } else if (op == 0xE2) {
      if (i.bytes[1] & 0x20) m = 1;
      if (i.bytes[1] & 0x10) x = 1;
    }
    if (k_step_op[op] & kOpMayTransfer) {
      at = d.rom ? run_follows(i) : 0xFFFFFFFFu;
      if (at == 0xFFFFFFFFu) break;
    } else {
      at = i.next24;
    }
  }
  d.count = (uint8_t)n;
}

// Whether the page still holds the run's bytes. An instruction's four bytes
// from its offset lie in the page (its opcode lies at $FFC or below): one
// compare of a word each, masked to its length (the mask's bytes in memory
// order, so that it holds in either byte order).
static bool run_bytes_equal(const DecodedRun &d, const uint8_t *page) {
  static constexpr uint8_t kLenMask[5][4] = {
      {0, 0, 0, 0}, {0xFF, 0, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
  for (int n = 0; n < d.count; n++) {
    const DecodedInsn &i = d.insn[n];
    uint32_t kept, now, mask;
    memcpy(&kept, i.bytes, 4);
    memcpy(&now, page + i.off, 4);
    memcpy(&mask, kLenMask[i.len], 4);
    if ((kept ^ now) & mask) return false;
  }
  return true;
}

// The decoded run of key, found by its slot: checked against the page (the
// bytes compared unless the run is trusted), decoded afresh where it fails.
static __attribute__((noinline)) DecodedRun *run_by_slot(const Interp816 &c, uint32_t pc24, uint64_t key) {
  DecodedRun &d = run_slot(key);
  if (d.key == key && d.page == c.code_view && d.trusted == s_run.run_trust) return &d;
  if (d.key != key || d.page != c.code_view || d.generations != run_generations() ||
      !run_bytes_equal(d, c.code_view)) {
    decode_run(d, c, pc24, key);
  } else if (d.rom) {
    d.trusted = s_run.run_trust;
  }
  return &d;
}

// The decoded run at the core's PC (count 0 where none starts there), or
// null where the code view does not hold the PC's page. from: the run the
// quiet steps took last, or null. A trusted run in ROM is the same run
// under the same trust, so the run found after from last time serves.
static inline DecodedRun *run_at(const RunCore &r, DecodedRun *from, uint32_t pc24) {
  const Interp816 &c = r.c;
  if ((pc24 | 0xFFF) != c.code_view_end) return nullptr;
  const uint64_t key = run_key(c, pc24);
  if (!from) return run_by_slot(c, pc24, key);
  DecodedRun *&link = from->succ[pc24 != from->insn[from->count - 1].next24];
  // (A hint: the step before may have been another run's.)
  DecodedRun *d = link;
  if (d && d->key == key && d->trusted == s_run.run_trust) return d;
  d = run_by_slot(c, pc24, key);
  link = d;
  return d;
}

// The history's previous instruction and next PC as a quiet step over d
// leaves them.
static inline void history_after_quiet(RunHistory &h, const DecodedInsn &d) {
  h.prev_pc = d.pc24;
  h.prev_op = d.op();
  h.expected = d.next24;
}

// What the end of a quiet step puts back of the marks its start set for its
// body: the running core, the step flag and the bus timing.
static inline void quiet_step_marks_off(Interp816 *loop_view_core) {
  s_bus.view_core = loop_view_core;
  s_bus.in_step = false;
  bridge_timing_off();
}

// What the start of a chained quiet step finds set for its body: the step
// flag, the running core, the calm calls' count and the bus timing's switch
// (each step starts only the timing's counts anew).
static inline void quiet_step_marks_on(Interp816 &c) {
  s_bus.in_step = true;
  s_bus.view_core = &c;
  s_bus.calm_cycles = 0;
  s_rb.bus_timing_active = 1;
}

// The PC being interpreted as the owner's callbacks read it (the write log's
// and the interpreter's), which a chained step over an instruction that
// calls nothing leaves to the next step that may call, or to whatever runs
// after it (see quiet_step).
static inline void quiet_pc_marks(uint32_t pc) {
  g_interp_bridge.g_interp_wlog_pc24 = pc;
  g_interp816_cur_pc = pc;
}

// The views' latest read a chained quiet step left unreported, reported.
static inline void report_owed(const Interp816 &c, CpuState *cpu, Snes *snes, bool &owed) {
  if (owed) bridge_report_view_last(&c, cpu, snes);
  owed = false;
}

// The master clocks of reads of the code view.
static inline uint64_t code_reads_master(const Interp816 &c, uint32_t reads) {
  if (g_memsel) [[unlikely]]
    return (uint64_t)reads * cpu_page_speed_outside_io(c.code_view_end);
  return (uint64_t)reads * 8;
}

// The bus totals of a chained step over d, an instruction of k_run_no_bus,
// whose accesses are the reads of its bytes, where the chain ends after it.
static inline void no_bus_totals(const Interp816 &c, const DecodedInsn &d) {
  s_rb.bus_cycles = d.len;
  s_rb.bus_master = code_reads_master(c, d.len);
}

// A quiet step's bus timing begun: where chained only the counts start
// anew, since the step found the switch on (the step before left it so
// where it went on, its quiet test read it on, or quiet_step_marks_on set
// it).
template <bool kChained, bool kNoBus = false>
static inline __attribute__((always_inline)) void quiet_timing_on() {
  if (kNoBus) {
    // Nothing counts into the totals before the views' reads are taken,
    // which store them afresh.
  } else if (kChained) {
    s_rb.bus_cycles = 0;
    s_rb.bus_master = 0;
  } else {
    bridge_timing_on();
    s_bus.calm_cycles = 0;
  }
}

// The progress a quiet step below the calm limit made, noted: a calm call
// may have moved the progress epoch, a calm store the write epoch. Where
// neither moved, note_progress does nothing. A chained step keeps its marks
// on either way, only starting the calm calls' count anew.
template <bool kChained>
static inline __attribute__((always_inline)) void quiet_progress(RunCore &r, bool quiet,
                                                                 Interp816 *loop_view_core) {
  if (!kChained) {
    note_progress<true, true>(r, quiet);
  } else {
    // The marks stay on: what the progress runs (the APU's hand-over) makes
    // no call to the bus and reads none of them.
    if (progress_moved(r)) progress_take<true, true>(r, quiet);
    s_bus.calm_cycles = 0;
  }
}

// A quiet step of a plain slice past the head: instruction d of a decoded
// run, at the core's PC, after a quiet step (see above). The edge test
// stays: the instruction before may have branched here.
// n: the steps run before this one (hist.steps), as the loop has it.
// kChained: the step before was the quiet step over d's predecessor in the
// run (*(&d - 1)). The edge into d is then the decode's, there where the
// predecessor's next PC is not d's, and the step leaves the history's
// previous instruction and next PC at the predecessor's, as it found them:
// only the run core looks at those, and its loop brings them up to the
// last chained step's (history_after_quiet) before it looks. And the
// marks a step sets for its body, the bus timing's switch among them
// (quiet_step_marks_on), stay on from one chained step to the next: the loop sets them before the
// first, a chained step takes them off only around what it calls between
// its body and the next step past the calm limit (and where it ends the
// run), and the loop takes them off after the last; nothing else looks at
// them in between.
// (The calm calls' count needs no new start after a step that goes on
// without taking them off: a calm step that called nothing left it 0.)
// A chained step leaves its views' latest read unreported too (owed): on a
// plain slice's board, which has no SA-1, nothing reads the cartridge's bus
// address but a state's save, and the core's own callbacks take the views'
// reads before they look at the bus (every step reads its opcode through
// the view first), so it is reported as the chain ends, or before the
// machine is caught up after a step (report_owed); the APU, which the
// progress's note may run, looks at neither. Each step owes it where its
// views' reads came after its last call.
// kNoBus: a chained step over an instruction of k_run_no_bus, which calls
// nothing: its accesses are its views' reads alone, and it is calm (a
// chained step starts with the bus timing on and no calm call counted), so
// it tests for neither; and it leaves the PC the callbacks read
// (quiet_pc_marks) to the next step that may call, to what the step runs
// past the calm limit, to the test that ends the run before the next step
// and to the chain's end.
template <bool kChained, bool kNoBus = false>
static inline __attribute__((always_inline)) Flow quiet_step(RunCore &r, const DecodedInsn &d, uint64_t n,
                                                             Snes *slice_snes, Interp816 *loop_view_core,
                                                             bool &quiet, bool &owed) {
  Interp816 &c = r.c;
  CpuState *cpu = &g_cpu;
  Fingerprint *slot = &ring_at(r, n + 1);
  __asm__("" : "+r"(slot));
  // The lean step's entry copy (block_entry), in one go: nothing here reads
  // the registers but from the slot or the core.
  memcpy(&slot->regs, reinterpret_cast<const unsigned char *>(&c) + kRegBlockAt, sizeof(RegBlock));
  s_bus.entry_regs = &slot->regs;
  const RegBlock &regs = slot->regs;
  const uint32_t pc = d.pc24;
  if (!kChained) s_quiet_steps++;  // a chained one is counted by its loop
  // The step before ended at or below the calm limit, which lies below the
  // deadline: it has not passed.
  const Flow tested = quiescence<true, true>(r, pc, d.pc_bit, regs, n + 1, slot, [&] {
    if (kChained) {
      r.hist.steps = n;
      g_interp_history.g_itrace_recent_n = r.recent_from + n;
      quiet_pc_marks((&d - 1)->pc24);
      report_owed(c, cpu, slice_snes, owed);
      quiet_step_marks_off(loop_view_core);
    }
  });
  if (tested == Flow::kEnd) return tested;
  // execute, with the opcode from the decode and the views as they were.
  if (!kChained) s_bus.in_step = true;
  const uint8_t op = d.op();
  RunHistory &h = r.hist;
  // A chained step's count is left to what reads it: the progress's note,
  // the calm limit's crossing and the chain's end.
  if (!kChained) h.steps = n + 1;
  if (kChained) {
    // Its entry by the step's number; the count only where a call may
    // look at it (a crash's dump), and as the chain ends.
    itrace_recent_put(r.recent_from + n, pc, c.S, op);
    if (!kNoBus) g_interp_history.g_itrace_recent_n = r.recent_from + n + 1;
    const DecodedInsn &before = *(&d - 1);
    if ((d.flags & kInsnEdgeIn) && !interp_edge_count_repeat(d.edge_in))
      edge_note_rest_from(before.pc24, before.op(), pc, c.S);
  } else {
    itrace_recent_note(pc, c.S, op);
    if (pc != h.expected) {
      // Past the run's first instruction the step before was the one
      // decoded before it, so the edge is the decode's.
      const uint64_t key =
          d.edge_in ? d.edge_in : interp_edge_key(h.prev_pc, pc, k_interp_edge_kind_of_op[h.prev_op]);
      if (!interp_edge_count_repeat(key)) edge_note_rest(&h, pc, c.S);
    }
    h.prev_pc = pc;
    h.prev_op = op;
  }
  quiet_timing_on<kChained, kNoBus>();
  if (!kNoBus) quiet_pc_marks(pc);
  // The short way left the step clock at the master clock.
  if (!kChained) s_bus.view_core = &c;
  // The core's state bytes are clear: no one raises a line on a run's own
  // core, and a WAI or STP is followed by no quiet step. The profiling
  // switches are off (lean_step_globals_allow).
  const int cyc = d.fn(&c, pc, c.code_view + d.off);
  Snes *const snes_after = slice_snes;
  uint32_t accesses = kNoBus ? 0 : s_rb.bus_cycles;
  uint64_t bus_master = kNoBus ? 0 : s_rb.bus_master;
  const bool called = !kNoBus && accesses != 0;
  const bool calm = kNoBus || (accesses == s_bus.calm_cycles && bridge_bus_timed());
  uint64_t view_reads = 0;
  if (kNoBus) {
    // Its accesses are its views' reads alone (bridge_take_view_reads_into),
    // the reads of its bytes through the code view (it has no operand in
    // memory), so only their count is cleared. The bus totals are left to
    // the chain's end (no_bus_totals), since the next step starts them anew
    // and nothing in between reads them.
    memset(&c.code_reads, 0, sizeof(view_reads));
    accesses = d.len;
    bus_master = code_reads_master(c, accesses);
  } else {
    memcpy(&view_reads, &c.code_reads, sizeof(view_reads));
    if (view_reads) bridge_take_view_reads_into<true, !kChained>(&c, cpu, snes_after, accesses, bus_master);
  }
  if (kChained) owed = kNoBus || view_reads != 0;
  if (!kChained) quiet_step_marks_off(loop_view_core);
  uint32_t cycles = (uint32_t)cyc;
  if (!kNoBus && __builtin_expect(cyc < 1, 0)) cycles = 1;
  // Each instruction of k_run_no_bus takes two cycles or more, and at least
  // one for each of its bytes.
  uint64_t delta;
  if (kNoBus && !g_memsel) [[likely]]
    delta = ((uint64_t)cycles * 3 + accesses) * 2;  // 8 each byte's read, 6 each cycle past them
  else
    delta = bus_master + (cycles > accesses ? (uint64_t)(cycles - accesses) * 6 : 0);
  cpu->cycles += cycles;
  // A chained step is counted into the bridge's steps by its loop, as the
  // chain ends: only the run core reads them.
  if (!kChained) g_interp_bridge.g_interp_bridge_steps++;
  const uint64_t target = cpu->master_clock + delta;
  if (!kChained) h.expected = d.next24;
  if (target <= s_bus.calm_limit) {
    g_watchdog.g_refresh_charged_upto = target;
    cpu->master_clock = target;
    cpu->block_master_clock = target;
    s_rb.apu_pending_master += delta;
    // (Every instruction of k_run_no_bus leaves the next step quiet.)
    quiet = kNoBus || (calm & k_run_quiet_after[op]);
    if (!quiet || called) {
      if (kChained) h.steps = n + 1;
      quiet_progress<kChained>(r, quiet, loop_view_core);
    }
    return Flow::kNext;
  }
  if (kChained) {
    h.steps = n + 1;
    if (kNoBus) {
      quiet_pc_marks(pc);
      g_interp_history.g_itrace_recent_n = r.recent_from + n + 1;
    }
    report_owed(c, cpu, snes_after, owed);
    quiet_step_marks_off(loop_view_core);
  }
  const uint64_t clock = snes_refresh_charged(target);
  cpu->master_clock = clock;
  cpu->block_master_clock = clock;
  bridge_beam_follow(snes_after, cpu->master_clock);
  beam_hold_after_sync(snes_after, cpu, c);
  s_rb.apu_pending_master += delta;
  if (s_rb.apu_pending_master >= s_run.sw.apu_flush_thresh) bridge_apu_flush(cpu);
  s_bus.calm_limit = calm_limit_now(cpu);
  quiet = calm && k_run_quiet_after[op] && crossing_left_calm(r, cpu, snes_after);
  note_progress<true, true>(r, quiet);
  if (kChained) quiet_step_marks_on(c);
  return Flow::kNext;
}

static inline bool lean_step_now(const RunCore &r) { return r.lean_run && lean_step_globals_allow(); }

// The full step, out of line so that the lean loop keeps its registers.
static __attribute__((noinline)) Flow full_step(RunCore &r) { return run_step<false>(r); }

// A lean step of the run's head (its first steps, which a step records and
// where the first one reports its PC), out of line: a run takes it a few
// times, and every lean loop shares it. A plain slice's fixed flags give it
// nothing there: the general lean step does the same for one.
static __attribute__((hot, noinline)) Flow lean_head_step(RunCore &r) { return run_step<true, false, false>(r); }

// Leaving the lean steps: the lock they kept handed back as it was found,
// and whatever APU run a step put off done, before anything else looks.
static inline void leave_lean_steps(bool apu_hold) {
  bridge_apu_hold(apu_hold);
  bridge_apu_settle();
}

// One lean step and the step cap's test after it: whether the run ended.
template <bool kSlice, bool kPastHead>
static inline __attribute__((always_inline)) bool lean_step_ended(RunCore &r, bool apu_hold, Snes *slice_snes,
                                                                  Interp816 *loop_view_core) {
  if ((kPastHead ? run_step<true, kSlice, true>(r, slice_snes, loop_view_core) : lean_head_step(r)) ==
      Flow::kEnd) {
    leave_lean_steps(apu_hold);
    bridge_machine_catch_up(r.cpu);
    return true;
  }
  // Every lean step that ends without ending the run has fetched.
  if ((int64_t)r.hist.steps >= r.step_limit) {
    leave_lean_steps(apu_hold);
    r.result = step_cap_exit(r.cpu, &r.c, *r.p, r.hist);
    return true;
  }
  return false;
}

// A plain slice's lean steps past the head: quiet steps over decoded runs
// where the step before was quiet, lean steps elsewhere (see Decoded runs).
// Returns whether the run ended, as lean_steps; false once a step that was
// not quiet leaves the lean steps' globals set.
static inline __attribute__((always_inline)) bool slice_steps(RunCore &r, bool apu_hold, Snes *slice_snes,
                                                              Interp816 *loop_view_core) {
  // The decoded instructions ahead (at to end) and their run, whose links
  // are where the next run is looked for first (a link is only a hint,
  // checked by key and trust).
  const DecodedInsn *at = nullptr, *end = nullptr;
  DecodedRun *run = nullptr;
  bool quiet = false;
  // The steps run so far (hist.steps) as the step cap's test read them:
  // nothing between it and the next step moves them.
  uint64_t steps = r.hist.steps;
  for (;;) {
    Flow f;
    if (quiet) {
      // Where one is left, the decoded instruction before the next one is
      // the one the last step took (a step past a lookup takes at least
      // the run's first): past a straight one the PC is the next one's.
      if (at == end || (!at[-1].straight() && at->pc24 != pc_of(&r.c))) {
        const uint32_t pc = pc_of(&r.c);
        DecodedRun *d = run_at(r, run, pc);
        if (d && d->count) {
          run = d;
          at = d->insn;
          end = at + d->count;
        } else {
          at = end;
        }
      }
    }
    if (quiet && at != end) {
      bool owed = false;
      f = quiet_step<false>(r, *at++, steps, slice_snes, loop_view_core, quiet, owed);
      // Then the quiet steps after it in its run, for as long as the tests
      // below and the lookup's above would take the next one there.
      const DecodedInsn *const chain = at;
      if (f != Flow::kEnd) {
        steps++;
        // The recent-step ring's entry of step n + 1 (n steps before it)
        // lies at recent_from + n.
        r.recent_from = g_interp_history.g_itrace_recent_n - steps;
        quiet_step_marks_on(r.c);
        // (Past a branch, the one transfer a run goes on past, the bank is
        // the same.)
        while (quiet && (int64_t)steps < r.step_limit && at != end &&
               (at[-1].straight() || (uint16_t)at->pc24 == r.c.PC)) {
          f = (at->flags & kInsnNoBus)
                  ? quiet_step<true, true>(r, *at, steps, slice_snes, loop_view_core, quiet, owed)
                  : quiet_step<true>(r, *at, steps, slice_snes, loop_view_core, quiet, owed);
          // One that ends the run ends it before it runs.
          if (f == Flow::kEnd) break;
          at++;
          steps++;
        }
        g_interp_history.g_itrace_recent_n = r.recent_from + steps;
        r.hist.steps = steps;
        if (at != chain && (at[-1].flags & kInsnNoBus)) no_bus_totals(r.c, at[-1]);
        // The last step that ran its body may have left them.
        if (at != chain) quiet_pc_marks(at[-1].pc24);
        report_owed(r.c, &g_cpu, slice_snes, owed);
        quiet_step_marks_off(loop_view_core);
        // The chained steps, the one that ends the run among them.
        s_quiet_steps += (uint64_t)(at - chain) + (f == Flow::kEnd);
        // Each that went on ran its body (one that ends the run ends it
        // before).
        g_interp_bridge.g_interp_bridge_steps += (uint64_t)(at - chain);
      }
      if (at != chain) history_after_quiet(r.hist, at[-1]);
    } else {
      f = run_step<true, true, true>(r, slice_snes, loop_view_core);
      quiet = r.step_quiet;
      // A run in ROM under the same trust goes on past the instruction the
      // lean step took where it was the one decoded next.
      if (at != end) {
        if (at->pc24 == r.hist.prev_pc && run->trusted == s_run.run_trust)
          at++;
        else
          at = end;
      }
    }
    if (f == Flow::kEnd) {
      leave_lean_steps(apu_hold);
      bridge_machine_catch_up(r.cpu);
      return true;
    }
    steps = r.hist.steps;
    if ((int64_t)steps >= r.step_limit) {
      leave_lean_steps(apu_hold);
      r.result = step_cap_exit(r.cpu, &r.c, *r.p, r.hist);
      return true;
    }
    if (!quiet && !lean_step_globals_allow()) return false;
  }
}

// Lean steps in a row while nothing asks for the full step; their APU
// catch-ups keep the lock from one to the next. Returns whether the run
// ended (with its result in RunCore::result).
template <bool kSlice>
static inline __attribute__((always_inline)) bool lean_steps(RunCore &r) {
  const bool apu_hold = bridge_apu_hold(true);
  const uint64_t steps0 = g_interp_bridge.g_interp_bridge_steps;
  bool ended = false;
  // A plain slice starts with a machine, and the machine is made at bring-up
  // and never replaced while a run lasts: its steps take it from here.
  Snes *const slice_snes = kSlice ? g_snes : nullptr;
  // The running core as the loop began: a step sets its own and puts this
  // one back, and a run inside a step does the same, so every step of the
  // loop finds it there.
  Interp816 *const loop_view_core = s_bus.view_core;
  // Full steps between two loops leave the limit behind.
  s_bus.calm_limit = 0;
  // The run-wide part of lean_step_now held when the loop began and holds
  // for the whole run. The head's steps come first; the step count only
  // grows while a run lasts, so every later step is past the head.
  while (r.hist.steps < (uint64_t)kInterpRunHead && lean_step_globals_allow()) {
    if (lean_step_ended<false, false>(r, apu_hold, nullptr, nullptr)) {
      ended = true;
      break;
    }
  }
  // Tested at the bottom, so that a step goes on to the next with one test.
  if (kSlice && !ended && lean_step_globals_allow()) {
    ended = slice_steps(r, apu_hold, slice_snes, loop_view_core);
  } else if (!ended && lean_step_globals_allow()) {
    do {
      if (lean_step_ended<kSlice, true>(r, apu_hold, slice_snes, loop_view_core)) {
        ended = true;
        break;
      }
    } while (lean_step_globals_allow());
  }
  if (kSlice) s_slice_steps += g_interp_bridge.g_interp_bridge_steps - steps0;
  if (!ended) leave_lean_steps(apu_hold);
  return ended;
}

static __attribute__((hot)) uint32_t _interp_run_core(const RunParams &p) {
  RunCore r;
  run_begin(r, p);
  while (steps_left(r, false) > 0) {
    if (lean_step_now(r) && (r.plain_slice ? lean_steps<true>(r) : lean_steps<false>(r)))
      return r.result;
    // The full step sees the registers and the beam where the lean steps
    // left them behind.
    bridge_machine_catch_up(r.cpu);
    const uint64_t fetched_before = r.hist.steps;
    if (full_step(r) == Flow::kEnd) return r.result;
    if (r.hist.steps == fetched_before) r.step_limit--;
  }
  return step_cap_exit(r.cpu, &r.c, p, r.hist);
}

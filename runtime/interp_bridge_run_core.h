// The core, first part (part 3 of 6): the run's record RunCore, the step
// cap's room, the run's beginning, a step's entry copy of the registers,
// the quiescence ring (its scans, the epoch pairs and the one quiescence
// test every step takes, quiet steps included) and the idle and interrupt
// tests of a run-until-quiescent.
// Section: The core (from its start to quiescent_checks).
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#include "runtime/interp_bridge_run_working.h"

// ---- The core ----

static inline bool excluded_target(uint32_t target24) {
  uint32_t t = target24 & 0x7FFFFF;
  const uint32_t listed = s_run.sw.lle_interp_target;
  if (listed != 0xFFFFFFFFu && (listed & 0x7FFFFF) == t) return true;
  for (int i = 0; i < s_run.lle_bounce_exclusion_count; i++)
    if ((s_run.lle_bounce_exclusions[i] & 0x7FFFFF) == t) return true;
  return rtl_aot_node_denied(target24 & 0xFFFFFF) != 0;
}

static inline void gap_report(uint32_t site24, uint32_t target24, uint8_t flags, uint8_t kind) {
  tier2_discover(site24, target24, flags, kind, 1);
  tier2_record(site24, target24, flags, kind, 2);
}

constexpr uint8_t kGapCall = 3;
constexpr uint8_t kGapGoto = 4;

// Working state of one run, on the run's stack.
struct RunCore {
  const RunParams *p;
  CpuState *cpu;
  Interp816 c;
  uint32_t view_generation;  // of the key when c's views were last forgotten
  Fingerprint ring[kRingSlots];  // by step number (ring_at)
  // The epoch pair of the newest fingerprint and the first step that has it
  // (pair_floor). Both epochs only grow, so a fingerprint older than the
  // floor holds a smaller pair and cannot match: the scan starts there. An
  // epoch seen going back (native code may restore a state) sets the floor
  // to 1 for the rest of the run.
  uint64_t pair_write, pair_read;
  uint64_t pair_floor;
  bool pair_order_broken;
  // One bit per PC hash of the fingerprints since the floor (all bits once
  // the order broke): a PC whose bit is clear has no fingerprint to match.
  uint64_t pc_seen;
  // Where many fingerprints share the pair (a loop with neither write nor
  // watched read), the scan visits only the slots of the matching hash:
  // per hash the slots entered, each slot's hash, the slots entered at all,
  // and the newest step entered. Cleared lazily when the floor moves.
  uint64_t ring_buckets[kRingBuckets];
  uint8_t ring_bucket[kRingBack];
  uint64_t ring_bucketed;     // slots whose entry is in a bucket
  uint64_t bucketed_step;     // entries of steps floor..bucketed_step are in
  // The floor the buckets describe; 0 for none (a new pair once the order
  // broke keeps the floor at 1). While the order holds, the floor only
  // moves on, and where it is taken twice at one step no scan came between.
  uint64_t buckets_floor;
  Fingerprint polls[kPollSlots];
  int poll_next;
  uint64_t snap_write;     // write epoch at the last progress
  uint64_t snap_progress;  // progress epoch at the last progress
  // The step cap as the value of hist.steps at which the run stops, so that
  // a step tests the count it keeps anyway. The room left to the cap (the
  // cap less the steps counted towards it) is step_limit - hist.steps
  // between steps, one more inside a step past its fetch (the step counts
  // itself as it ends); a step that fetches nothing (a hook's redirect)
  // lowers the limit by one, so that it still counts. Signed: a step reset
  // may start the room past the cap.
  int64_t step_limit;
  uint32_t cap;
  uint32_t result;  // the run result, once a step ends the run
  bool wlog_state;
  const InterpTraceSwitches *sw;
  bool tracing;  // "TARVEX_INTERP_TRACE": keep the trace ring
  bool lean_run;  // no trace switch, write-log state or watch range for this run
  bool sa1_board;  // the SA-1 is on the cartridge (fixed while a run lasts)
  bool coprocessors;  // the cartridge has a coprocessor to keep in step (likewise)
  bool coprocessor_irq;  // a Cx4, Super FX or SA-1 may raise the IRQ (likewise)
  // Whether the poll gate and the nested hand-off can apply: both rest on the
  // run's kind, the switch and the nesting, which runs and bounces inside this
  // run put back before it steps again.
  bool poll_gate_on;
  bool handoff_on;
  // Whether lean steps may hold the beam back: no coprocessor to keep in
  // step, and none of the tests before a step that read the bus through the
  // CPU record (the poll gate, the yield PC, the hand-off, the stop list).
  bool hold_beam;
  // Whether any test before a step besides the quiescent ones applies (all
  // rest on the run's kind and parameters).
  bool pre_tests;
  bool quiescent;  // the run is a run-until-quiescent
  // A frame driver's slice on a plain board: a run-until-quiescent with no
  // other test before a step, the beam held back, no SA-1 and no coprocessor
  // to raise the IRQ, a machine and the console's CPU record. Its lean steps
  // take a loop of their own, in which all of that is known (kSlice below).
  bool plain_slice;
  // Set by a plain slice's step past the head that made no call to the
  // owner, read its opcode from the code view and charged its time the
  // short way: nothing the tests before a step look at has moved since they
  // last ran (see lean_steps).
  bool step_quiet;
  // A chain of quiet steps writes the recent-step ring's entry of step
  // n + 1 at recent_from + n (see slice_steps).
  uint64_t recent_from;
  RunHistory hist;
};

// What the run does after one of the steps below.
enum class Flow : uint8_t {
  kOn,    // go on with this instruction
  kNext,  // this instruction is done: count it and start the next one
  kEnd,   // the run ends with RunCore::result
};

static inline Flow end_run(RunCore &r, uint32_t result) {
  r.result = result;
  return Flow::kEnd;
}

// The ring slot of step number `step`.
static inline Fingerprint &ring_at(RunCore &r, uint64_t step) { return r.ring[step & (kRingSlots - 1)]; }

// The run's CPU record; a plain slice runs on the console's own, which the
// step then reaches at its fixed address.
template <bool kSlice>
static inline CpuState *run_cpu(const RunCore &r) {
  return kSlice ? &g_cpu : r.cpu;
}

// The room left to the cap; fetched: inside a step, past its fetch.
static inline int64_t steps_left(const RunCore &r, bool fetched) {
  return r.step_limit - (int64_t)r.hist.steps + (fetched ? 1 : 0);
}

// Sets the room left to the cap inside a step, past its fetch.
static inline void set_steps_left_fetched(RunCore &r, int64_t left) {
  r.step_limit = left + (int64_t)r.hist.steps - 1;
}

// The step counter (steps towards the cap).
static inline uint32_t step_count(const RunCore &r, bool fetched) {
  return (uint32_t)((int64_t)r.cap - steps_left(r, fetched));
}

// Sets the step counter to n, inside a step past its fetch. A counter of
// 0xFFFFFFFF wraps to 0 as the step that set it ends.
static inline void set_step_count(RunCore &r, uint32_t n) {
  set_steps_left_fetched(r, n == 0xFFFFFFFFu ? (int64_t)r.cap + 1 : (int64_t)r.cap - (int64_t)n);
}

static __attribute__((hot)) void run_begin(RunCore &r, const RunParams &p) {
  CpuState *cpu = p.cpu;
  r.p = &p;
  r.cpu = cpu;
  s_runs++;
  s_run.run_trust++;
  load_switches();
  // The frame counter moves only between runs.
  itrace_recent_frame(snes_frame_counter);
  r.wlog_state = env_switch_text(kEnvWlogState) != nullptr;
  s_bus.rom_key_fresh = false;

  Interp816 &c = r.c;
  // No views yet. Through the library's memset: the string store the
  // compiler puts inline for a record of this size starts slowly, and a run
  // of a few steps pays it each time.
  size_t core_size = sizeof(c);
  __asm__("" : "+r"(core_size));
  memset(&c, 0, core_size);
  r.view_generation = s_bus.rom_key_generation;
  c.user = cpu;
  c.read = bridge_bus_read;
  c.write = bridge_bus_write;
  c.read_word = bridge_bus_read_word;
  c.write_word = bridge_bus_write_word;
  c.view_page = bridge_view_page;
  c.brk_report = 1;
  // A run started under a lean step of another (from a hook) sees its
  // registers and the beam.
  bridge_machine_catch_up(cpu);
  load_regs(&c, cpu);
  c.PB = (uint8_t)(p.pc >> 16);
  c.PC = (uint16_t)p.pc;

  interp_edge_note(0, p.pc, kEdgeEntry, 0, cpu->S);
  const InterpTraceSwitches &sw = interp_trace_switches();
  r.sw = &sw;
  r.tracing = sw.trace;
  RunHistory &h = r.hist;
  h.steps = 0;
  h.prev_pc = 0;
  h.prev_op = 0;
  h.expected = p.pc;
  h.watched = sw.ibrwatch && p.pc >= sw.ibr_lo && p.pc <= sw.ibr_hi &&
              (sw.ibr_frame < 0 || sw.ibr_frame == (long)snes_frame_counter);
  if (h.watched)
    fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", snes_frame_counter,
            p.pc, p.exit_s, cpu->S);

  r.sa1_board = bridge_sa1_present(g_snes);
  const bool nested_in_yield_run = !p.sched.scheduler() && s_run.nest.depth > 1 && s_run.nest.sched_yield_pc;
  r.poll_gate_on = !s_run.sw.no_pollgate && (p.sched.yield_pc() || nested_in_yield_run);
  r.handoff_on = nested_in_yield_run;
  r.coprocessors = g_snes && cart_has_coprocessors(g_snes->cart);
  {
    const Cart *cart = g_snes ? g_snes->cart : nullptr;
    r.coprocessor_irq = cart && (cart->cx4 || cart->superfx || cart->sa1);
  }
  r.lean_run = !sw.per_step && !sw.trace && !r.wlog_state && !h.watched;
  r.hold_beam = !r.coprocessors && !r.poll_gate_on && !p.sched.yield_pc() && !r.handoff_on &&
                !p.stop_count;
  r.quiescent = p.sched.quiescent();
  r.pre_tests = p.deadline_ends || r.poll_gate_on || p.sched.yield_pc() || r.handoff_on || p.stop_count;
  // The machine is made at bring-up and never replaced while a run lasts,
  // so a slice that starts with one keeps it.
  r.plain_slice = r.quiescent && !r.pre_tests && r.hold_beam && !r.sa1_board && !r.coprocessor_irq && g_snes &&
                  cpu == &g_cpu;
  // The ring is not cleared: every step of a run-until-quiescent fills its
  // slot before a later step can look at it, and a scan looks only at steps
  // from 1 (step now_step - 64 only once now_step is past 64).
  r.pair_write = 0;
  r.pair_read = 0;
  r.pair_floor = 1;
  r.pair_order_broken = false;
  r.pc_seen = 0;
  r.buckets_floor = 0;
  // A poll slot is taken whole; until then its step says it is empty.
  for (Fingerprint &f : r.polls) f.step = 0;
  r.poll_next = 0;
  r.snap_write = s_rb.write_epoch;
  r.snap_progress = s_rb.dynamic_progress_epoch;
  r.cap = s_run.sw.step_cap;
  r.step_limit = r.cap;  // hist.steps is 0
  r.result = 0;
  r.step_quiet = false;
}

// The block-entry hook sees the registers by value and cannot change them,
// and the interpreter keeps its flags at 0 or 1, so after the copy into the
// CPU record there is nothing to read back. A lean step only keeps the
// registers for the copy (bridge_regs_catch_up), since in most steps nothing
// looks at the record. Returns the PC.
// *regs receives the registers as a fingerprint holds them, from the same
// loads as the copy.
// slot: the step's ring slot. A lean step's copy goes there, where its
// fingerprint keeps the registers (see kRingSlots); in a run that is not a
// run-until-quiescent the slot is only the entry copy.
template <bool kLean>
static inline __attribute__((always_inline)) uint32_t block_entry(RunCore &r, RegBlock *regs, Fingerprint *slot) {
  if (kLean) {
    // A word at a time: one load and one store each, the loads kept for
    // the fingerprint.
    const unsigned char *at = reinterpret_cast<const unsigned char *>(&r.c) + kRegBlockAt;
    RegBlock raw;
    memcpy(&raw.w0, at, 8);
    memcpy(&raw.w1, at + 8, 8);
    memcpy(&raw.w2, at + 16, 8);
    slot->regs.w0 = raw.w0;
    slot->regs.w1 = raw.w1;
    slot->regs.w2 = raw.w2;
    s_bus.entry_regs = &slot->regs;
    // The byte past the E flag is the core's IRQ line, which no one raises
    // on a run's own core (it starts zeroed and the core only clears it), so
    // the last word needs no mask here.
    *regs = raw;
  } else {
    bridge_sync_regs(&r.c, r.cpu);
    *regs = reg_block_of(r.c);
  }
  debug_on_block_enter(pc_of(&r.c), r.c.A, r.c.X, r.c.Y);
  return pc_of(&r.c);
}

// Brings the buckets up to the fingerprints of steps floor..now_step - 1.
static __attribute__((noinline)) void fill_buckets(RunCore &r, uint64_t now_step) {
  if (r.buckets_floor != r.pair_floor) {
    memset(r.ring_buckets, 0, sizeof(r.ring_buckets));
    r.ring_bucketed = 0;
    r.bucketed_step = r.pair_floor - 1;
    r.buckets_floor = r.pair_floor;
  }
  uint64_t s = r.bucketed_step + 1;
  if (s < r.pair_floor) s = r.pair_floor;
  if (now_step > (uint64_t)kRingBack && s < now_step - kRingBack) s = now_step - kRingBack;
  for (; s < now_step; s++) {
    const unsigned slot = (unsigned)(s & (kRingBack - 1));  // the step's bit in the masks
    const Fingerprint &f = ring_at(r, s);
    if (r.ring_bucketed >> slot & 1) r.ring_buckets[r.ring_bucket[slot]] &= ~(1ull << slot);
    r.ring_bucketed &= ~(1ull << slot);
    if (ring_step(f) < r.pair_floor) continue;
    const unsigned bucket = ring_bucket_of(f.regs, f.write_epoch, f.read_epoch);
    r.ring_buckets[bucket] |= 1ull << slot;
    r.ring_bucket[slot] = (uint8_t)bucket;
    r.ring_bucketed |= 1ull << slot;
  }
  r.bucketed_step = now_step - 1;
}

// Whether f matches at now_step: in the window, with the same registers (the
// PC and PB among them), flags and epochs, and not older than the pair's
// floor.
static inline bool fingerprint_hit(const RunCore &r, const Fingerprint &f, const RegBlock &regs,
                                   uint64_t write_epoch, uint64_t read_epoch, uint64_t now_step) {
  // The word with the PC first: it tells most slots apart on its own.
  return f.regs.w1 == regs.w1 && ring_step(f) >= r.pair_floor && now_step - ring_step(f) <= kIdleWindow &&
         fingerprint_matches(f, regs, write_epoch, read_epoch);
}

constexpr uint64_t kLinearScanMax = 8;

// The newest of the fingerprints since the floor, past the last eight, that
// matches the present state: its repeat, or -1 where none does. Looked up by
// the whole state's bucket, out of line, since few runs go that far without
// a write.
static __attribute__((noinline)) int quiescence_bucket_scan(RunCore &r, uint64_t write_epoch,
                                                            uint64_t read_epoch, uint64_t now_step) {
  const RegBlock regs = reg_block_of(r.c);
  const unsigned own = (unsigned)(now_step & (kRingBack - 1));
  const unsigned base = (unsigned)((now_step - 1) & (kRingBack - 1));
  fill_buckets(r, now_step);
  // Rotated so that slot base is bit 63, the visiting order is from the
  // top bit down; the slot now_step takes is left to the caller.
  uint64_t todo = r.ring_buckets[ring_bucket_of(regs, write_epoch, read_epoch)] & ~(1ull << own);
  const unsigned turn = (63u - base) & 63u;
  todo = turn ? (todo << turn) | (todo >> (64 - turn)) : todo;
  while (todo) {
    const unsigned bit = 63u - (unsigned)__builtin_clzll(todo);
    todo &= ~(1ull << bit);
    // The step of the 64 back whose low bits the bit stands for.
    const unsigned low = (bit + base + 1) & (kRingBack - 1);
    const Fingerprint &f = ring_at(r, now_step - kRingBack + ((low - now_step) & (kRingBack - 1)));
    if (fingerprint_hit(r, f, regs, write_epoch, read_epoch, now_step)) return ring_repeat(f);
  }
  return -1;
}

// The repeat of the newest fingerprint that matches the present state, or -1
// where none does. The fingerprints are visited newest first (step
// now_step - 1 down to step now_step - 64, which is visited last) and the
// first match counts. Only a step whose PC's bit is set comes here.
static inline int quiescence_scan(RunCore &r, uint64_t write_epoch, uint64_t read_epoch, uint64_t now_step) {
  const RegBlock regs = reg_block_of(r.c);
  const uint64_t older = now_step - r.pair_floor;  // steps floor..now_step - 1
  if (older <= kLinearScanMax) {
    for (unsigned k = 1; k <= older; k++) {
      const Fingerprint &f = ring_at(r, now_step - k);
      if (fingerprint_hit(r, f, regs, write_epoch, read_epoch, now_step)) return ring_repeat(f);
    }
  } else {
    const int matched = quiescence_bucket_scan(r, write_epoch, read_epoch, now_step);
    if (matched >= 0) return matched;
  }
  if (now_step > (uint64_t)kRingBack) {
    const Fingerprint &last = ring_at(r, now_step - kRingBack);
    if (fingerprint_hit(r, last, regs, write_epoch, read_epoch, now_step)) return ring_repeat(last);
  }
  return -1;
}

// A new epoch pair: fingerprints before this step cannot match while both
// epochs only grow; one seen going back (native code may restore a state)
// lets every fingerprint take part for the rest of the run.
static __attribute__((noinline)) void quiescence_new_pair(RunCore &r, uint64_t write_epoch,
                                                          uint64_t read_epoch, uint64_t now_step) {
  if (!r.pair_order_broken && write_epoch >= r.pair_write && read_epoch >= r.pair_read) {
    r.pair_floor = now_step;
    r.pc_seen = 0;
  } else {
    r.pair_order_broken = true;
    r.pair_floor = 1;
    r.pc_seen = ~0ull;
    r.buckets_floor = 0;
  }
  r.pair_write = write_epoch;
  r.pair_read = read_epoch;
}

// The pair of step now_step's epochs, taken as new: both grown (the common
// case) inline, any going back out of line. kWriteKept: the write epoch is
// the pair's (a quiet step's), so only the read epoch is compared and kept.
template <bool kWriteKept = false>
static inline __attribute__((always_inline)) void take_new_pair(RunCore &r, uint64_t write_epoch,
                                                                uint64_t read_epoch, uint64_t now_step) {
  if (!r.pair_order_broken && (kWriteKept || write_epoch >= r.pair_write) && read_epoch >= r.pair_read) {
    r.pair_floor = now_step;
    r.pc_seen = 0;
    if (!kWriteKept) r.pair_write = write_epoch;
    r.pair_read = read_epoch;
  } else {
    quiescence_new_pair(r, write_epoch, read_epoch, now_step);
  }
}

// What a quiescence test does before it ends the run: nothing, for every
// step but a chained quiet step (see quiet_step).
struct NoLeave {
  void operator()() const {}
};

// The same state three times within the idle window, with no bus write or
// watched read in between, ends a run-until-quiescent. Every step leaves its
// fingerprint in the ring; only a step whose PC's bit is set since the floor
// (the PC may have come round again) looks for a match.
// now_step: the step's number (hist.steps + 1). kRegsInSlot: the step's
// registers (regs) are in its slot already (a lean step's entry copy).
// slot: the step's own (ring_at of now_step).
// kQuiet: a quiet step's test (see quiet_step), in which only the read
// epoch may have moved (a calm call's; a loop polling HVBJOY moves it about
// every other step, so its test is laid out for neither way) and the run's
// CPU record is the console's; leave runs before the run ends.
template <bool kRegsInSlot, bool kQuiet = false, typename Leave = NoLeave>
static inline __attribute__((always_inline)) Flow quiescence(RunCore &r, uint32_t pc, uint64_t pc_bit,
                                                             const RegBlock &regs, uint64_t now_step,
                                                             Fingerprint *slot, Leave leave = {}) {
  Interp816 &c = r.c;
  // A quiet step reads the write epoch only where it needs it, since its
  // slot takes both epochs from their record at once.
  const uint64_t write_epoch = kQuiet ? 0 : s_rb.write_epoch;
  const uint64_t read_epoch = s_rb.continuous_read_epoch;
  // Two compares rather than the or of the differences: the epochs stay
  // in their registers for the slot's stores. Only the write epoch's is
  // laid out as rare: a loop polling HVBJOY moves the read epoch often.
  if constexpr (kQuiet) {
    if (read_epoch != r.pair_read) take_new_pair<true>(r, s_rb.write_epoch, read_epoch, now_step);
  } else if (__builtin_expect(write_epoch != r.pair_write, 0) || read_epoch != r.pair_read) {
    take_new_pair(r, write_epoch, read_epoch, now_step);
  }
  // Where no fingerprint since the floor has this PC's bit (step
  // now_step - 64's included), there is nothing to scan.
  const int matched = (r.pc_seen & pc_bit)
                          ? quiescence_scan(r, kQuiet ? s_rb.write_epoch : write_epoch, read_epoch, now_step)
                          : -1;
  if (matched >= 1) {
    leave();
    set_resume(kResumeSiteQuiescent, pc, c.S);
    s_run.lle_quiescent_yield = 1;
    bridge_apu_flush(run_cpu<kQuiet>(r));
    bridge_sync_regs(&c, run_cpu<kQuiet>(r));
    return end_run(r, 1);
  }
  // The present step's slot is none of those the scan visits (kRingSlots).
  Fingerprint &dst = *slot;
  if (!kRegsInSlot) dst.regs = regs;
  if constexpr (kQuiet) {
    // Both epochs at once: they lie side by side in both records, and
    // nothing moved them since they were read above.
    static_assert(offsetof(InterpBridgeCarried, continuous_read_epoch) ==
                          offsetof(InterpBridgeCarried, write_epoch) + 8 &&
                      offsetof(Fingerprint, read_epoch) == offsetof(Fingerprint, write_epoch) + 8,
                  "the epochs must lie side by side");
    memcpy(&dst.write_epoch, &s_rb.write_epoch, 16);
  } else {
    dst.write_epoch = write_epoch;
    dst.read_epoch = read_epoch;
  }
  dst.step = now_step | (matched == 0 ? kRingRepeat : 0);
  r.pc_seen |= pc_bit;
  return Flow::kOn;
}

// The frame driver's idle and interrupt tests in a run-until-quiescent; the
// title's waits may move the PC.
// regs: the registers as the step began, renewed when the flag wait moves
// on. n: the steps run before this one (hist.steps); kPastHead: the caller
// knows it is past the head, so not 0.
// slice_snes: a plain slice's machine (see lean_steps).
template <bool kLean, bool kSlice, bool kPastHead>
static inline __attribute__((always_inline)) Flow quiescent_checks(RunCore &r, uint32_t &pc, RegBlock &regs,
                                                                   uint64_t n, Fingerprint *slot,
                                                                   const Snes *slice_snes) {
  Interp816 &c = r.c;
  CpuState *cpu = run_cpu<kSlice>(r);
  // The coprocessors' lines only where the board has one. A plain slice
  // has only the machine's own line, tested first: it is clear in all but
  // a few steps.
  const Snes *snes = kSlice ? slice_snes : g_snes;
  const bool started = kPastHead || n > 0;
  const bool irq = kSlice ? snes->irqFlag && !c.i_flag && started
                          : started && !c.i_flag && snes &&
                                (snes->irqFlag || (r.coprocessor_irq && irq_pending(snes)));
  if (irq) {
    set_resume(kResumeSiteIrqPending, pc, c.S);
    return end_run(r, 1);
  }
  if (deadline_passed(cpu)) {
    set_resume(kResumeSiteDeadline, pc, c.S);
    return end_run(r, 1);
  }
  uint64_t pc_bit = pc_hash_bit(pc);
  // Neither wait below can apply at a PC whose bit none of them has.
  if (maybe_at_wait(s_run.waits, pc, pc_bit)) {
    // Only the gate can move the PC here.
    if (d9_at_wait(pc)) {
      s_bus.calm_limit = 0;
      bridge_machine_catch_up(cpu);
      if (d9_gate(cpu, &c)) return end_run(r, 1);
      pc = pc_of(&c);
      pc_bit = pc_hash_bit(pc);
      regs = reg_block_of(c);
      if (kLean) slot->regs = regs;
    }
    // Both the log line and the jump need I clear, no deadline and a listed
    // wait; the list is searched last.
    if (!c.i_flag && !s_rb.lle_master_deadline && g_snes && s_run.waits.title.vblank_wait_count &&
        listed_vblank_wait(pc)) {
      s_bus.calm_limit = 0;
      bridge_machine_catch_up(cpu);
      vblank_fast_forward(cpu, &c, r.sw->vff_log);
    }
  }
  return quiescence<kLean>(r, pc, pc_bit, regs, n + 1, slot);
}

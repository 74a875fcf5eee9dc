// A run's working state (part 2 of 6): the fingerprints of the
// quiescence ring, the run's parameters and history, the tables of what
// each opcode may do, the trace lines around a fetch; the title's waits
// (the flag wait's gate and the vblank wait's fast-forward) and the step
// cap's exit.
// Sections: Per-run working state; Title waits; Step cap.
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#include "runtime/interp_bridge_run_state.h"

// ---- Per-run working state ----

static_assert(offsetof(Interp816, m_flag) == offsetof(Interp816, x_flag) + 1,
              "the M flag byte must follow the X flag byte");

static inline RegBlock reg_block_of(const Interp816 &c) {
  RegBlock b;
  const unsigned char *at = reinterpret_cast<const unsigned char *>(&c) + kRegBlockAt;
  memcpy(&b.w0, at, 8);
  memcpy(&b.w1, at + 8, 8);
  memcpy(&b.w2, at + 16, 8);
  b.w2 &= kRegBlockLastMask;
  return b;
}

// 64 bytes each, so that a ring slot is found with a shift. Padded rather
// than aligned: an over-aligned record would make the run's stack frame
// realign itself and reach the core through one more pointer.
struct Fingerprint {
  uint32_t pc;  // the stable-poll slots' key (the ring's PC is in regs)
  RegBlock regs;
  uint64_t write_epoch;
  uint64_t read_epoch;  // continuous reads (quiescence) or volatile reads (polls)
  // Run-step number, 0 = empty; in the quiescence ring with the repeat in
  // the top bit (ring_step, ring_repeat), so that one store takes both.
  uint64_t step;
  uint64_t unused;
};
static_assert(sizeof(Fingerprint) == 64, "a ring slot is found with a shift");

// A quiescence ring slot's step number, and whether its fingerprint is a
// repeat (it matched one that was none).
constexpr uint64_t kRingRepeat = 1ull << 63;
static inline uint64_t ring_step(const Fingerprint &f) { return f.step & ~kRingRepeat; }
static inline int ring_repeat(const Fingerprint &f) { return (int)(f.step >> 63); }

// The quiescence ring holds the fingerprints of the last 64 steps, found by
// step number: a step's slot is its number's low bits. It has room for one
// more (rounded up to a power of two) so that the present step's slot is
// none of those 64: a lean step's entry copy of the registers, which the bus
// callbacks read while it runs, is written there at once and becomes its
// fingerprint's registers. The ring's slot masks are 64-bit words indexed by
// the step's low six bits, which tell the 64 steps apart.
constexpr int kRingBack = 64;
constexpr int kRingSlots = 128;
constexpr int kPollSlots = 4;
constexpr uint64_t kIdleWindow = 256;
constexpr int kRingBuckets = 64;
static_assert(kRingSlots > kRingBack && (kRingSlots & (kRingSlots - 1)) == 0 && kRingBack == 64,
              "the present step's slot must be none of the 64 steps back");

static inline void fingerprint_take(Fingerprint *f, uint32_t pc, const RegBlock &regs,
                                    uint64_t write_epoch, uint64_t read_epoch, uint64_t step) {
  f->pc = pc;
  f->regs = regs;
  f->write_epoch = write_epoch;
  f->read_epoch = read_epoch;
  f->step = step;
}

// Bucket of a whole fingerprint (what fingerprint_matches compares, the PC
// among it): equal fingerprints share a bucket, so the scan visits few slots
// besides a match.
static inline unsigned ring_bucket_of(const RegBlock &b, uint64_t write_epoch, uint64_t read_epoch) {
  uint64_t h = b.w0 * 0xC2B2AE3D27D4EB4Full;
  h ^= b.w1 * 0x9E3779B97F4A7C15ull;
  h ^= b.w2 * 0x9FB21C651E98DF25ull;
  h ^= write_epoch * 0xD6E8FEB86659FD93ull;
  h ^= read_epoch * 0xFF51AFD7ED558CCDull;
  return (unsigned)(h >> 58) & (kRingBuckets - 1);
}

// Whether f holds the core's present registers, flags and epochs; the callers
// test the PC and the step first.
static inline bool fingerprint_matches(const Fingerprint &f, const RegBlock &b, uint64_t write_epoch,
                                       uint64_t read_epoch) {
  return ((f.regs.w0 ^ b.w0) | (f.regs.w1 ^ b.w1) | (f.regs.w2 ^ b.w2) |
          (f.write_epoch ^ write_epoch) | (f.read_epoch ^ read_epoch)) == 0;
}

// What a run is to the LLE scheduler.
enum class SchedKind : uint8_t {
  kNone,            // plain, nested, interrupt and resume-task runs
  kUntilQuiescent,  // the frame drivers' slices
  kYieldPc,         // a scheduler run that stops at its yield PC
};

struct SchedMode {
  SchedKind kind;
  uint32_t yield_pc24;  // kYieldPc only; compared ignoring bit 23

  bool scheduler() const { return kind != SchedKind::kNone; }
  bool quiescent() const { return kind == SchedKind::kUntilQuiescent; }
  bool yield_pc() const { return kind == SchedKind::kYieldPc; }
};

constexpr SchedMode kNotScheduler = {SchedKind::kNone, 0};

struct RunParams {
  CpuState *cpu;
  uint32_t pc;
  uint16_t exit_s;
  uint32_t *out;
  uint32_t *out2;
  SchedMode sched;
  uint16_t flag_addr;
  uint8_t flag_value;
  int step_reset;
  const uint32_t *stop_list;
  int stop_count;
  int interrupt;
  // The frame driver's interrupt runs also end at the deadline, so that a
  // handler that never returns cannot hold the frame.
  bool deadline_ends;
};

// A run's own history: its first steps, its last 256 steps while tracing,
// every step it ran, and what it expects next so that control transfers can
// be told from straight-line flow.
struct RunHistory {
  InterpTracePair head[kInterpRunHead];
  InterpTracePair ring[kInterpTraceRing];  // filled only while tracing
  // Instructions fetched. The run's one step count: a step that fetches
  // either completes or ends the run, so at the start of every step this is
  // also the number of steps run.
  uint64_t steps;
  uint32_t prev_pc;  // the previous instruction's PC (0 before the first)
  uint8_t prev_op;
  uint32_t expected;
  bool watched;  // the run lies in the "TARVEX_IBRWATCH" range
};

// What a step looks at per opcode, one byte each.
enum : uint8_t {
  // The tests after a step (RTI, the returns, the calls, the indirect
  // jumps, WAI and STP, the direct jumps into interrupt-time rows).
  kOpAfterTests = 1,
  // The instruction may leave the PC elsewhere than after itself: the
  // branches, jumps, calls, returns, BRK and COP, the block moves (which
  // repeat themselves), WAI and STP. Every other instruction always leaves
  // it right after itself, interp_next_pc's address, so that a step can
  // take what the core left instead of working the address out.
  kOpMayTransfer = 2,
};

constexpr std::array<uint8_t, 256> k_step_op = [] {
  std::array<uint8_t, 256> t{};
  for (uint8_t op : {0x40, 0x60, 0x6B, 0x20, 0xFC, 0x22, 0x6C, 0x7C, 0xDC, 0xCB, 0xDB, 0x4C, 0x5C})
    t[op] |= kOpAfterTests;
  for (uint8_t op : {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0, 0x80, 0x82, 0x4C, 0x5C, 0x6C, 0x7C,
                     0xDC, 0x20, 0x22, 0xFC, 0x40, 0x60, 0x6B, 0x00, 0x02, 0x44, 0x54, 0xCB, 0xDB})
    t[op] |= kOpMayTransfer;
  return t;
}();

// None of the instructions that may transfer has an immediate operand, so
// their straight-line successor does not depend on M or X.
static_assert([] {
  for (int op = 0; op < 256; op++)
    if ((k_step_op[op] & kOpMayTransfer) && k_interp_op_len_flag[op]) return false;
  return true;
}());

// Instructions after which the next step needs the whole tests (see
// Decoded runs): those with tests after them, and those that change I (the
// IRQ test) or the widths (the decode).
constexpr std::array<bool, 256> k_step_quiet_after = [] {
  std::array<bool, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = !(k_step_op[op] & kOpAfterTests);
  for (uint8_t op : {0x58, 0x78, 0xC2, 0xE2, 0x28, 0xFB, 0x00, 0x02}) t[op] = false;
  return t;
}();

// The same for an instruction of a decoded run, where a REP or SEP leaves I
// alone (a decode ends before one whose operand has I's bit, see
// leaves_i_alone): the decode gives the instructions after it the widths it
// leaves, and their opcode functions those widths' (DecodedInsn::fn).
constexpr std::array<bool, 256> k_run_quiet_after = [] {
  std::array<bool, 256> t = k_step_quiet_after;
  t[0xC2] = t[0xE2] = true;
  return t;
}();

// Instructions of a decoded run that make no call to the owner: the
// register, accumulator, immediate and branch instructions, whose bytes all
// lie in the code view's page (an opcode at $FFC or below), and which touch
// neither the stack nor any other memory. A chained quiet step over one
// knows its bus timing but for its views' reads (see quiet_step). The
// changes of I and E are left out: no decoded run goes on past them.
constexpr std::array<bool, 256> k_run_no_bus = [] {
  std::array<bool, 256> t{};
  for (uint8_t op : {0x0A, 0x1A, 0x2A, 0x3A, 0x4A, 0x6A,                            // accumulator
                     0x09, 0x29, 0x49, 0x69, 0x89, 0xA9, 0xC9, 0xE9,                // immediate, M
                     0xA0, 0xA2, 0xC0, 0xE0, 0xC2, 0xE2,                            // immediate, X; REP, SEP
                     0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0, 0x82,  // branches
                     0x18, 0x38, 0xB8, 0xD8, 0xF8, 0xEA, 0xEB,                      // flags, NOP, XBA
                     0x1B, 0x3B, 0x5B, 0x7B, 0x8A, 0x98, 0x9A, 0x9B, 0xA8, 0xAA,    // transfers
                     0xBA, 0xBB, 0x88, 0xC8, 0xCA, 0xE8})                           // and counts
    t[op] = true;
  return t;
}();
static_assert([] {
  for (int op = 0; op < 256; op++)
    if (k_run_no_bus[op] && (!k_run_quiet_after[op] || (k_step_op[op] & kOpAfterTests))) return false;
  return true;
}());

// Whether the instruction at offset off of a page is no REP or SEP with
// I's bit (the IRQ test's flag): a decoded run leaves those to lean steps.
static inline bool leaves_i_alone(const uint8_t *page, uint16_t off) {
  const uint8_t op = page[off];
  return (op != 0xC2 && op != 0xE2) || !(page[off + 1] & 0x04);
}

// Where the previous instruction led unless it transferred control:
// interp_next_pc's address, from the PC the core left where the
// instruction cannot transfer.
static inline uint32_t straight_next_pc(const Interp816 &c, uint32_t pc, uint8_t op) {
  if (!(k_step_op[op] & kOpMayTransfer)) return pc_of(&c);
  return (pc & 0xFF0000) | ((pc + k_interp_op_len[op]) & 0xFFFF);
}

// The edge from the previous instruction to pc where it is not the last
// touched one: found beside it, elsewhere in the window, or added.
static inline __attribute__((always_inline)) void edge_note_rest_from(uint32_t prev_pc, uint8_t prev_op,
                                                                       uint32_t pc, uint16_t sp) {
  const uint8_t kind = k_interp_edge_kind_of_op[prev_op];
  if (!interp_edge_beside(prev_pc, pc, kind)) interp_edge_merge_or_append(prev_pc, pc, kind, prev_op, sp);
}

static inline __attribute__((always_inline)) void edge_note_rest(const RunHistory *h, uint32_t pc, uint16_t sp) {
  edge_note_rest_from(h->prev_pc, h->prev_op, pc, sp);
}

// Records one fetched instruction; notes an edge when it is not where the
// previous instruction led. n: h->steps, as the step read it when it began.
// kPastHead: the caller knows n is past the head (n >= kInterpRunHead).
template <bool kPastHead = false>
static inline __attribute__((always_inline)) void history_step(RunHistory *h, const Interp816 *c, uint64_t n,
                                                                uint32_t pc, uint8_t op, bool tracing) {
  h->steps = n + 1;
  if (tracing) h->ring[n & (kInterpTraceRing - 1)] = {pc, op};
  itrace_recent_note(pc, c->S, op);
  // The head's steps, the first among them without an edge, take one test
  // past the head.
  bool edge_due = true;
  if (!kPastHead && __builtin_expect(n < (uint64_t)kInterpRunHead, 0)) {
    h->head[n] = {pc, op};
    edge_due = n != 0;
  }
  // The repeat of the last touched edge (a loop's back edge) first, by its
  // key alone.
  if (edge_due && pc != h->expected &&
      !interp_edge_count_repeat(interp_edge_key(h->prev_pc, pc, k_interp_edge_kind_of_op[h->prev_op])))
    edge_note_rest(h, pc, c->S);
  h->prev_pc = pc;
  h->prev_op = op;
  // h->expected is set once the instruction has run (straight_next_pc).
}

static inline int head_count(const RunHistory &h) { return (int)(h.steps < 8 ? h.steps : 8); }

// The step cap's report: where the run started and stopped, its entry path
// and the newest edges; while tracing also the run's last steps and the
// rings.
static void cap_report(CpuState *cpu, const Interp816 *c, const RunParams &p, const RunHistory &h) {
  if (s_budgets.cap_reports < kCapReportBudget) {
    s_budgets.cap_reports++;
    const uint32_t pc = pc_of(c);
    uint8_t op = bridge_bus_read(cpu, pc);
    uint8_t flag = p.sched.scheduler() ? bridge_bus_read(cpu, p.flag_addr) : 0;
    fprintf(stderr,
            "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X "
            "flag=$%02X\n",
            p.pc, pc, op, c->m_flag, c->x_flag, c->DB, c->S, c->A, flag);
    fprintf(stderr, "[interp_cap] head:");
    for (int i = 0; i < head_count(h); i++) fprintf(stderr, " $%06X/%02X", h.head[i].pc, h.head[i].opcode);
    fprintf(stderr, "\n[interp_cap] edges:");
    uint64_t total = interp_bridge_edge_total();
    uint64_t ne = total < (uint64_t)kInterpEdgeMergeWindow ? total : kInterpEdgeMergeWindow;
    for (uint64_t i = total - ne; i < total; i++) {
      InterpEdge e;
      if (interp_bridge_edge_get(i, &e))
        fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, interp_bridge_edge_kind_name(e.kind),
                e.count);
    }
    fprintf(stderr, "\n");
  }
  if (interp_trace_switches().trace) {
    itrace_dump(p.pc, h.head, head_count(h), h.ring, (long)h.steps);
    interp_bridge_dump_recent_edges(64, stderr);
    interp_bridge_dump_resume_ring(32, stderr);
  }
}

// Trace lines that look at every fetched instruction, each behind its own
// switch; the bad-bank trap ends the process here.
static void after_fetch_traces(CpuState *cpu, const Interp816 *c, const RunParams &p,
                               const RunHistory &h, uint32_t pc, uint8_t op) {
  const InterpTraceSwitches &sw = interp_trace_switches();
  if (sw.c2watch && pc >= 0xC2FC40 && pc <= 0xC2FF00 &&
      s_budgets.c2watch < kC2WatchBudget) {
    s_budgets.c2watch++;
    uint8_t b[4];
    for (int i = 0; i < 4; i++) b[i] = cpu_read8(cpu, c->PB, (uint16_t)(c->PC + i));
    uint8_t reg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    Snes *snes = g_snes;
    if (snes && snes->cart && snes->cart->sdd1)
      for (int i = 0; i < 4; i++) reg[i] = sdd1_read(snes->cart->sdd1, (uint16_t)(0x4804 + i));
    fprintf(stderr,
            "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X "
            "r4804=%02X r4805=%02X r4806=%02X r4807=%02X\n",
            snes_frame_counter, pc, c->m_flag, c->x_flag, c->e_flag, c->DB, c->S, c->A, b[0], b[1],
            b[2], b[3], reg[0], reg[1], reg[2], reg[3]);
  }
  if (sw.trap_badpb && ((c->PB >= 0x40 && c->PB <= 0x7D) || c->PB >= 0xC0)) {
    fprintf(stderr,
            "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X "
            "\xE2\x80\x94 corrupted control transfer\n",
            c->PB, pc, op, snes_frame_counter, c->S);
    itrace_dump(p.pc, h.head, head_count(h), h.ring, sw.trace ? (long)h.steps : 0);
    interp_bridge_dump_recent(512, stderr);
    fflush(stderr);
    exit(43);
  }
  if (op == 0x02 && sw.trace && s_budgets.cop < kCopBudget) {
    s_budgets.cop++;
    fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc,
            c->m_flag, c->x_flag, c->DB, c->S, c->A);
    itrace_print_prior(stderr, h.ring, h.steps, 16);
    fprintf(stderr, "\n");
  }
  if (op == 0xFB && sw.xce)
    fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", snes_frame_counter, pc, c->e_flag,
            c->c_flag, c->S);
}

// ---- Title waits ----



// An IRQ the CPU takes, or the deadline, ends the flag wait: the resume PC is
// set and the state copied out.
static bool d9_stop(CpuState *cpu, const Interp816 *c, const Snes *snes) {
  uint8_t site;
  if (!c->i_flag && snes->irqFlag)
    site = kResumeSiteD9Irq;
  else if (deadline_passed(cpu))
    site = kResumeSiteD9Deadline;
  else
    return false;
  set_resume(site, pc_of(c), c->S);
  bridge_sync_regs(c, cpu);
  return true;
}

// Whether the PC is on the title's flag wait, the gate's first test.
static inline bool d9_at_wait(uint32_t pc24) {
  return pc24 == s_run.waits.d9_lda_pc24 || pc24 == s_run.waits.d9_beq_pc24;
}

// The title's flag wait (LDA dp / BEQ back), advanced without interpreting
// it. Returns true when the run has to end (resume PC set, state copied out).
static bool d9_gate(CpuState *cpu, Interp816 *c) {
  const InterpBridgeTitleWaits &w = s_run.waits.title;
  const uint32_t lda_pc = w.flag_wait_pc24;
  const uint16_t lda = (uint16_t)lda_pc, beq = (uint16_t)(lda + 2);
  Snes *snes = g_snes;
  if (!lda_pc || s_run.sw.no_d9ff || !snes || c->i_flag || !c->m_flag || c->e_flag || c->D != 0 ||
      c->PB != (uint8_t)(lda_pc >> 16) || (c->PC != lda && c->PC != beq) || !snes->vIrqEnable ||
      snes->vtime != w.flag_wait_vtime)
    return false;
  if (s_run.waits.d9_pattern < 0) {
    const uint8_t pattern[4] = {0xA5, w.flag_wait_dp, 0xF0, 0xFC};
    s_run.waits.d9_pattern = 1;
    for (int i = 0; i < 4; i++)
      if (cpu_read8(cpu, c->PB, (uint16_t)(lda + i)) != pattern[i]) s_run.waits.d9_pattern = 0;
  }
  if (!s_run.waits.d9_pattern) return false;
  for (;;) {
    if (d9_stop(cpu, c, snes)) return true;
    if (c->PC == lda) {
      charge(cpu, 3, 18);
      uint8_t v = cpu->ram[w.flag_wait_dp];
      c->A = (uint16_t)((c->A & 0xFF00) | v);
      c->z_flag = v == 0;
      c->n_flag = v >> 7;
      c->PC = beq;
      if (d9_stop(cpu, c, snes)) return true;
    }
    // The BEQ.
    if (c->z_flag) {
      charge(cpu, 3, 18);
      c->PC = lda;
      continue;
    }
    // Not taken: on to the instruction after the two-byte BEQ.
    charge(cpu, 2, 12);
    c->PC = (uint16_t)(beq + 2);
    return false;
  }
}

static inline bool listed_vblank_wait(uint32_t pc24) {
  for (int i = 0; i < s_run.waits.title.vblank_wait_count; i++)
    if (s_run.waits.title.vblank_wait_pcs[i] == pc24) return true;
  return false;
}

constexpr uint64_t kVffChunk = 188220;
constexpr int kVffChunkMax = 64;

// The title's vertical-blank waits (LDA $4212 / BPL or BMI back): the clock
// jumps to the edge the loop waits for, in whole loop iterations.
static void vblank_fast_forward(CpuState *cpu, const Interp816 *c, bool log) {
  Snes *snes = g_snes;
  if (log && snes && !c->i_flag && !s_rb.lle_master_deadline && listed_vblank_wait(pc_of(c)))
    fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
            snes_frame_counter, pc_of(c), (unsigned long long)cpu->master_clock,
            (unsigned long long)(cpu->master_clock % kSnesClocksPerFrame), snes->beamLine,
            snes->beamClock, (unsigned long long)snes->masterClock,
            (unsigned long long)s_rb.apu_pending_master);
  if (s_run.sw.no_vblank_ff || !snes || c->i_flag || s_rb.lle_master_deadline ||
      snes_frame_counter <= 10 || snes->hIrqEnable || c->PB < s_run.waits.vblank_bank_lo ||
      c->PB > s_run.waits.vblank_bank_hi)
    return;
  if (!listed_vblank_wait(pc_of(c))) return;
  uint8_t b[5];
  for (int i = 0; i < 5; i++) b[i] = cpu_read8(cpu, c->PB, (uint16_t)(c->PC + i));
  uint64_t iter;
  uint8_t branch;
  if (b[0] == 0xAD && b[1] == 0x12 && b[2] == 0x42) {
    iter = 42;
    branch = b[3];
  } else if (b[0] == 0xAF && b[1] == 0x12 && b[2] == 0x42) {
    iter = 48;
    branch = b[4];
  } else {
    return;
  }
  int64_t intra = (int64_t)(cpu->master_clock % kSnesClocksPerFrame);
  int line = snes->beamLine;
  int vtime = snes->vtime;
  int64_t skip = 0;
  if (branch == 0x10) {
    if (line < 1 || line > 224) return;
    if (snes->vIrqEnable && line < vtime && vtime <= 224) {
      int64_t edge = (int64_t)vtime * 1364;
      if (intra >= edge) return;
      skip = edge - intra - 1;
      if (skip < (int64_t)iter) return;
    } else {
      if (306900 - intra < (int64_t)iter) return;
      skip = 306899 - intra + (int64_t)iter;
    }
  } else if (branch == 0x30) {
    if (line < 225 || line > 261) return;
    if (snes->vIrqEnable && vtime >= line && vtime <= 261) return;
    skip = (int64_t)kSnesClocksPerFrame - intra;
    if (skip < (int64_t)iter) return;
  } else {
    return;
  }
  skip = skip / (int64_t)iter * (int64_t)iter;
  if (skip <= 0) return;
  if (log)
    fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
            snes_frame_counter, pc_of(c), (unsigned long long)cpu->master_clock, snes->beamLine,
            snes->beamClock, (unsigned long long)skip,
            (unsigned long long)(cpu->master_clock + (uint64_t)skip), (unsigned long long)skip);
  uint64_t total = s_rb.apu_pending_master + (uint64_t)skip;
  for (int i = 0; i < kVffChunkMax && total; i++) {
    uint64_t chunk = total < kVffChunk ? total : kVffChunk;
    s_rb.apu_pending_master = chunk;
    bridge_apu_flush(cpu);
    total -= chunk;
  }
  s_rb.apu_pending_master = total;
  cpu->master_clock += (uint64_t)skip;
  snes_sync_master_clock(snes, cpu->master_clock);
}

// ---- Step cap ----

static uint32_t step_cap_exit(CpuState *cpu, Interp816 *c, const RunParams &p,
                              const RunHistory &h) {
  bridge_beam_catch_up(cpu);
  uint32_t pc = pc_of(c);
  if (!p.interrupt) set_resume(kResumeSiteStepCap, pc, c->S);
  bridge_sync_regs(c, cpu);
  bridge_apu_flush(cpu);
  cap_report(cpu, c, p, h);
  if (pc != s_run.diag_last_pc) {
    s_run.diag_last_pc = pc;
    uint8_t op = cpu_read8(cpu, c->PB, c->PC);
    fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n",
            pc, op, c->m_flag, c->x_flag, c->DB, c->A, c->X, c->Y, c->S);
    if (op == 0xCD) {
      uint16_t operand = (uint16_t)(cpu_read8(cpu, c->PB, (uint16_t)(c->PC + 1)) |
                                    cpu_read8(cpu, c->PB, (uint16_t)(c->PC + 2)) << 8);
      fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, cpu_read8(cpu, c->DB, operand));
    }
  }
  return 0;
}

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
// Sections, in file order: State; Decoded runs (types); Switches of the run
// core; Small helpers; Cooperative yield; Per-run working state; Title
// waits; Step cap; The core; Run wrapper; Entry points; Scheduler queries.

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

// ---- State ----

// The nesting and scheduler state of the runs in progress: saved and put
// back around each run and bounce so that it always describes the innermost
// one, and cleared whole by the frame reset. The resume PC, the WAI stop and
// the deadline live in the carried record of the bus side
// (g_bridge_bus.carried), since a rollback carries them with the bus state.
struct BridgeNesting {
  int depth;        // bridge runs in progress
  int sched_depth;  // scheduler runs among them
  // Yield PC of the innermost scheduler run that has one (0 = none), its
  // flag address and value.
  uint32_t sched_yield_pc;
  uint16_t sched_yield_flag_addr;
  uint8_t sched_yield_flag_value;
  // The innermost run.
  int owner_is_scheduler;
  int owner_exit_valid;
  uint16_t owner_exit_s;
  // The bounce executing native code: its run's depth (0 = none) and the
  // guest call-stack depth when it began.
  int bounce_owner_depth;
  int bounce_recomp_base = -1;
  // The yield-unwind travelling through native frames.
  int unwind_active;
  uint32_t unwind_pc24;
  int unwind_owner_depth;
  int unwind_is_deadline;
  int next_unwind_is_deadline;  // raised by the deadline test, taken by the next arming
  // Interrupt-time code held to the frame's deadline: the frame drivers'
  // interrupt runs and native handlers started at a vector. Native code
  // under them yields at the deadline as under a scheduler run.
  int interrupt_deadline_depth;
};

// Which of the run core's switches have been read. A reload forgets these
// and nothing else, so the next use reads the environment again.
struct RunSwitchMarks {
  int loaded;             // step cap, flush threshold and the three wait switches
  int lle_bounce = -1;    // "TARVEX_LLE_BOUNCE" itself once read: 0 or 1
  int bounce_targets_loaded;
  int trap_yield = -1;    // "TARVEX_TRAP_YIELD" gave a range once read: 0 or 1
};

// The values read (meaningful once their mark is set).
struct RunSwitches {
  uint32_t step_cap;
  uint64_t apu_flush_thresh;
  int no_d9ff;
  int no_pollgate;
  int no_vblank_ff;
  uint32_t lle_interp_target;  // 0xFFFFFFFF: none
  uint32_t trap_yield_lo, trap_yield_hi;
};

// The title's registered waits (all empty without a registration).
struct TitleWaitState {
  InterpBridgeTitleWaits title;
  // The banks the vertical-blank list spans: a quick test before the list
  // is searched.
  uint8_t vblank_bank_lo = 0xFF, vblank_bank_hi;
  // The flag wait's pattern, checked once per registration: -1 = not yet,
  // 0 = absent, 1 = present.
  int d9_pattern = -1;
  // The flag wait's two PCs (its LDA and its BEQ) as 24-bit addresses, or
  // none (both 0xFFFFFFFF) without a flag wait.
  uint32_t d9_lda_pc24 = 0xFFFFFFFFu, d9_beq_pc24 = 0xFFFFFFFFu;
  // The PC hash bits (pc_hash_bit) of the flag wait's two PCs and of every
  // vertical-blank wait: a PC whose bit is clear is on none of them, which
  // a step tells with one test before the waits' own.
  uint64_t wait_pc_bits;
  // The lowest of those PCs and the distance to the highest: a PC outside
  // is on none of them, which one compare tells before the bits (code far
  // from the waits would otherwise share their bits at a third of its
  // steps). With no wait no PC is inside.
  uint32_t wait_pc_lo = 0xFFFFFFFFu, wait_pc_span = 0;
  // Bumped by every registration: decoded runs were cut at the waits then
  // in force.
  uint32_t generation;
};

// Whether pc24 may be on one of the waits (see TitleWaitState).
static inline bool maybe_at_wait(const TitleWaitState &w, uint32_t pc24, uint64_t pc_bit) {
  return pc24 - w.wait_pc_lo <= w.wait_pc_span && (w.wait_pc_bits & pc_bit);
}

constexpr int kScopeSlots = 4096;
constexpr int kScopeNameLen = 21;

struct ScopeName {
  uint8_t used;
  uint32_t pc;
  char name[kScopeNameLen];
};

constexpr int kBounceExclusionMax = 64;

// ---- Decoded runs (types) ----

// A straight-line run of instructions decoded once from one 4 KiB code page,
// starting under one M, X and E: what a quiet step (see lean_steps) needs of
// each without looking at the bytes again. A REP or SEP inside a run gives
// the instructions after it the widths it leaves. A tight loop in ROM is
// decoded round its branch several times over, so that its steps go on from
// one to the next for longer between two lookups; a step touches only the
// part of a run it decoded.
constexpr int kRunInsnMax = 64;
constexpr int kRunSlots = 512;

struct DecodedInsn {
  uint32_t pc24;
  uint32_t next24;  // where it leads unless it transfers
  uint16_t off;     // the opcode's offset in its page
  uint8_t len;
  uint8_t bytes[4];  // the opcode and its operand
  // It cannot transfer (kOpMayTransfer), so it leaves the PC at next24,
  // where the run's next instruction lies.
  bool straight;
  // Where a transfer before it in the run led here rather than to its next
  // PC: the edge's key (interp_edge_key), which the step would otherwise
  // work out from the history; 0 elsewhere.
  uint64_t edge_in;
  uint64_t pc_bit;  // pc_hash_bit of pc24, for the quiescence test
  // The opcode function built for the widths the instruction runs under
  // (g_interp816_run_in_page_mx).
  Interp816RunFetchedFn fn;
  uint8_t op() const { return bytes[0]; }
};
static_assert(sizeof(DecodedInsn) == 40, "the straight flag fills the padding before the edge");

struct DecodedRun {
  uint64_t key;  // run_key: the start PC, the widths and E
  uint8_t count;
  bool rom;     // the page is the cartridge's ROM, which no write reaches
  const uint8_t *page;
  uint64_t generations;  // of the ROM key (BridgeBusState) and the title waits
  // The trust (BridgeRunState::run_trust) under which the bytes were last
  // seen equal; 0 for a run in work RAM, which is compared every time.
  uint64_t trusted;
  // The runs found after this one last time: where its last instruction
  // led straight on, and where it went elsewhere.
  DecodedRun *succ[2];
  DecodedInsn insn[kRunInsnMax];
};


// All mutable state of the run side but the public counters and hooks.
struct BridgeRunState {
  BridgeNesting nest;
  int lle_quiescent_yield;  // a run-until-quiescent stopped at an idle loop
  uint32_t lle_bounce_exclusions[kBounceExclusionMax];
  int lle_bounce_exclusion_count;
  int scheduler_aot_policy = -1;  // -1 follow "TARVEX_LLE_BOUNCE", 0 never, 1 always
  RunSwitchMarks marks;
  RunSwitches sw;
  TitleWaitState waits;
  // Diagnostic budgets: the PC of the last step-cap line and the number of
  // contained non-local returns reported.
  uint32_t diag_last_pc = 0xFFFFFFFFu;
  int nlr_reports;
  // One stable name per run start address for the guest call stack; never
  // freed.
  ScopeName scope_names[kScopeSlots];
  // Decoded runs by start PC and widths, direct-mapped.
  DecodedRun runs[kRunSlots];
  // Bumped where a ROM run's bytes may have changed under its key: a run of
  // the run core begins (the cartridge may be another), the ROM key moves,
  // the title's waits change.
  uint64_t run_trust = 1;
};

constinit static BridgeRunState s_run{};

// The bus side's record and its carried part, as this side names them.
static BridgeBusState &s_bus = g_bridge_bus;
static InterpBridgeCarried &s_rb = g_bridge_bus.carried;

static uint64_t s_runs;         // runs of the run core
static uint64_t s_slice_steps;  // steps taken in a plain slice's loop
static uint64_t s_quiet_steps;  // quiet steps over decoded runs among them

InterpBridgeRunCounts interp_bridge_run_counts() { return {s_runs, s_slice_steps, s_quiet_steps}; }

// Process-wide line budgets of the trace lines.
struct InterpTraceBudgets {
  uint32_t cap_reports, low_exec, cop, yield_diag, c2watch, deadline_suppressed, deadline_fired;
};
static InterpTraceBudgets s_budgets;
constexpr uint32_t kCapReportBudget = 32;
constexpr uint32_t kLowExecBudget = 8;
constexpr uint32_t kCopBudget = 8;
constexpr uint32_t kYieldDiagBudget = 64;
constexpr uint32_t kC2WatchBudget = 3000;
constexpr uint32_t kDeadlineSuppressedBudget = 8;
constexpr uint32_t kDeadlineFiredBudget = 4;

// ---- Switches of the run core ----

constexpr uint32_t kDefaultStepCap = 2000000;

static void load_switches() {
  if (s_run.marks.loaded) return;
  s_run.marks.loaded = 1;
  const char *cap = env_switch_text(kEnvInterpStepCap);
  if (!cap) {
    s_run.sw.step_cap = kDefaultStepCap;
  } else {
    long long v = strtoll(cap, nullptr, 10);
    s_run.sw.step_cap = v > 999 ? (v > 0x7FFFFFFF ? 0x7FFFFFFFu : (uint32_t)v) : 1000;
  }
  const char *th = env_switch_text(kEnvLleApuFlushThresh);
  if (!th || !th[0]) {
    s_run.sw.apu_flush_thresh = 1024;
  } else {
    long long v = strtoll(th, nullptr, 0);
    s_run.sw.apu_flush_thresh = v < 0 ? 0 : (uint64_t)v;
  }
  // On unless set to a non-empty value that does not start with '0'.
  s_run.sw.no_d9ff = env_switch_on(kEnvNoD9ff) ? 1 : 0;
  s_run.sw.no_pollgate = env_switch_on(kEnvNoPollgate) ? 1 : 0;
  s_run.sw.no_vblank_ff = env_switch_on(kEnvNoVblankFf) ? 1 : 0;
  // The lean and quiet steps leave the interpreter's profiling to the full
  // steps (lean_step_globals_allow): read now, its switches leave the
  // lean steps to a run from its first step.
  interp816_switches_read();
}

static int lle_bounce_switch() {
  if (s_run.marks.lle_bounce < 0) {
    const char *v = env_switch_text(kEnvLleBounce);
    s_run.marks.lle_bounce = (v && v[0] == '0') ? 0 : 1;
  }
  return s_run.marks.lle_bounce;
}

static void load_bounce_targets() {
  if (s_run.marks.bounce_targets_loaded) return;
  s_run.marks.bounce_targets_loaded = 1;
  s_run.sw.lle_interp_target = 0xFFFFFFFFu;
  const char *v = env_switch_text(kEnvLleInterpTarget);
  if (v && v[0]) {
    char *end = nullptr;
    unsigned long t = strtoul(v, &end, 16);
    if (end != v) s_run.sw.lle_interp_target = (uint32_t)t & 0xFFFFFF;
  }
  // The interpreter target file is read on its first query.
  rtl_aot_node_denied(0);
}

void interp_bridge_reload_switches() {
  bridge_bus_reload_switches();
  interp_trace_switches_reload();
  s_run.marks = RunSwitchMarks{};
  // The step cap's once-per-PC report starts over with the switches it reports on.
  s_run.diag_last_pc = 0xFFFFFFFFu;
  s_run.waits.d9_pattern = -1;
}

// ---- Small helpers ----

static inline uint32_t pc_of(const Interp816 *c) { return (uint32_t)c->PB << 16 | c->PC; }

// One of 64 bits for a 24-bit PC: the quiescence ring's PC filter and the
// title waits' share it, so a step takes it once. The PC's low six bits:
// the instructions of a short loop, the only ones the ring can match, lie
// within a few dozen bytes and mostly get bits of their own, and the shift
// alone takes them.
static inline uint64_t pc_hash_bit(uint32_t pc24) { return 1ull << (pc24 & 63); }

static __attribute__((hot)) void load_regs(Interp816 *c, const CpuState *cpu) {
  c->A = cpu->A;
  c->X = cpu->X;
  c->Y = cpu->Y;
  c->S = cpu->S;
  c->D = cpu->D;
  c->DB = cpu->DB;
  c->c_flag = cpu->c_flag ? 1 : 0;
  c->z_flag = cpu->z_flag ? 1 : 0;
  c->v_flag = cpu->v_flag ? 1 : 0;
  c->n_flag = cpu->n_flag ? 1 : 0;
  c->i_flag = cpu->i_flag ? 1 : 0;
  c->d_flag = cpu->d_flag ? 1 : 0;
  c->m_flag = cpu->m_flag ? 1 : 0;
  c->x_flag = cpu->x_flag ? 1 : 0;
  c->e_flag = cpu->e_flag ? 1 : 0;
}

static inline void reload_all(Interp816 *c, const CpuState *cpu) {
  load_regs(c, cpu);
  c->PB = cpu->PB;
}

// Resume-PC assignment, always recorded first.
static inline void set_resume(uint8_t site, uint32_t pc24, uint16_t sp) {
  pc24 &= 0xFFFFFF;
  resume_ring_note(site, kResumeKindSet, s_rb.lle_resume_pc24, pc24, sp);
  s_rb.lle_resume_pc24 = pc24;
}

// Arms a yield-unwind from a nested run to the run that owns it, recorded
// first.
static inline void arm_owner_unwind(uint8_t site, uint32_t pc24, uint16_t sp) {
  BridgeNesting &n = s_run.nest;
  resume_ring_note(site, kResumeKindUnwindArm, n.unwind_active ? n.unwind_pc24 : 0, pc24, sp);
  s_run.nest.unwind_active = 1;
  s_run.nest.unwind_pc24 = pc24 & 0xFFFFFF;
  s_run.nest.unwind_owner_depth = s_run.nest.depth - 1;
  s_run.nest.unwind_is_deadline = 0;
}

// A deadline of 0 (none) wraps to the largest clock, which no clock passes.
static inline bool deadline_passed(const CpuState *cpu) {
  return cpu->master_clock > s_rb.lle_master_deadline - 1;
}

// Keeps the machine and the coprocessors at the CPU's master clock.
static inline void sync_machine(CpuState *cpu) {
  Snes *snes = g_snes;
  if (!snes) return;
  snes_sync_master_clock(snes, cpu->master_clock);
  cart_sync_coprocessors(snes->cart, cpu->master_clock);
}

static inline void charge(CpuState *cpu, uint32_t cycles, uint32_t master) {
  cpu->cycles += cycles;
  cpu->master_clock += master;
  sync_machine(cpu);
  cpu->block_master_clock = cpu->master_clock;
}

static inline bool irq_pending(const Snes *snes) {
  if (!snes) return false;
  if (snes->irqFlag) return true;
  const Cart *cart = snes->cart;
  if (!cart) return false;
  if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
  if (cart->superfx && superfx_irq_line(cart->superfx)) return true;
  return cart->sa1 && sa1_cpu_irq_pending(cart->sa1);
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
  uint8_t repeat;
  RegBlock regs;
  uint64_t write_epoch;
  uint64_t read_epoch;  // continuous reads (quiescence) or volatile reads (polls)
  uint64_t step;        // run-step number, 0 = empty
  uint64_t unused;
};
static_assert(sizeof(Fingerprint) == 64, "a ring slot is found with a shift");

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
  itrace_recent_note(pc, snes_frame_counter, c->S, op);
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
    if (f.step < r.pair_floor) continue;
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
  return f.regs.w1 == regs.w1 && f.step >= r.pair_floor && now_step - f.step <= kIdleWindow &&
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
  const unsigned base = (unsigned)(r.hist.steps & (kRingBack - 1));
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
    if (fingerprint_hit(r, f, regs, write_epoch, read_epoch, now_step)) return f.repeat;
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
      if (fingerprint_hit(r, f, regs, write_epoch, read_epoch, now_step)) return f.repeat;
    }
  } else {
    const int matched = quiescence_bucket_scan(r, write_epoch, read_epoch, now_step);
    if (matched >= 0) return matched;
  }
  if (now_step > (uint64_t)kRingBack) {
    const Fingerprint &last = ring_at(r, now_step - kRingBack);
    if (fingerprint_hit(r, last, regs, write_epoch, read_epoch, now_step)) return last.repeat;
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
  const uint64_t write_epoch = s_rb.write_epoch;
  const uint64_t read_epoch = s_rb.continuous_read_epoch;
  // Two compares rather than the or of the differences: the epochs stay
  // in their registers for the slot's stores. Only the write epoch's is
  // laid out as rare: a loop polling HVBJOY moves the read epoch often.
  if constexpr (kQuiet) {
    if (read_epoch != r.pair_read) take_new_pair<true>(r, write_epoch, read_epoch, now_step);
  } else if (__builtin_expect(write_epoch != r.pair_write, 0) || read_epoch != r.pair_read) {
    take_new_pair(r, write_epoch, read_epoch, now_step);
  }
  // Where no fingerprint since the floor has this PC's bit (step
  // now_step - 64's included), there is nothing to scan.
  const int matched = (r.pc_seen & pc_bit) ? quiescence_scan(r, write_epoch, read_epoch, now_step) : -1;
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
  dst.write_epoch = write_epoch;
  dst.read_epoch = read_epoch;
  dst.step = now_step;
  dst.repeat = matched == 0 ? 1 : 0;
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
  uint8_t op;
  [[maybe_unused]] bool fetched = false;
  // With no hook or trace to see the bus between here and the step, an
  // opcode in the code view is read there: the step's own fetch through the
  // view reports the same address and leaves the same byte on the bus before
  // anything else can look. The views hold only while the key has not moved,
  // so that is checked first.
  const bool peek = kLean || (!g_interp_bridge.g_interp_bridge_pc_hook && !sw.per_step);
  if (peek) refresh_views(r);
  if (peek && (pc | 0xFFF) == c.code_view_end) {
    op = c.code_view[pc & 0xFFF];
  } else {
    op = bridge_bus_read(cpu, pc);
    // A fetch through the callback, before the step's bus timing counts,
    // makes the step go the whole way: it is no quiet one.
    if (kSlice && kPastHead) s_bus.calm_limit = 0;
    fetched = true;
  }
  history_step<kPastHead>(&r.hist, &c, n, pc, op, !kLean && r.tracing);
  if (!kLean && sw.per_step) after_fetch_traces(cpu, &c, *r.p, r.hist, pc, op);
  const uint16_t d_before = c.D, s_before = c.S;

  if (!kLean && r.wlog_state) bridge_sync_regs(&c, cpu);
  bridge_timing_on();
  if (kSlice && kPastHead) s_bus.calm_cycles = 0;
  g_interp_bridge.g_interp_wlog_pc24 = pc;
  cpu->block_master_clock = cpu->master_clock;
  bool pc_detail = false;
  if (!kLean) {
    if (g_interp_bridge.g_interp_bridge_pc_hook) g_interp_bridge.g_interp_bridge_pc_hook(pc, c.m_flag, c.x_flag);
    const uint32_t step = step_count(r, true);
    pc_detail = sw.per_step && sw.pctrace && step < 4 && step % (uint32_t)sw.pctrace == 0;
    if (pc_detail) fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", (long)step, pc);
    // A hook may have moved the mapping since the fetch above.
    if (g_interp_bridge.g_interp_bridge_pc_hook || sw.per_step) s_bus.rom_key_fresh = false;
    // Without a hook or trace nothing ran since the check above.
    refresh_views(r);
  }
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
  // Both counts in one load: most steps made no view read.
  uint64_t view_reads;
  memcpy(&view_reads, &c.code_reads, sizeof(view_reads));
  if (view_reads)
    bridge_take_view_reads_into<kSlice>(&c, cpu, snes_after, accesses, bus_master);
  s_bus.view_core = outer_view_core;
  s_bus.in_step = false;
  bridge_timing_off();
  if (pc_detail)
    fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", (long)step_count(r, true), cyc,
            c.PB, c.PC);
  // Unsigned from here: the clock's sums take it as it is. An instruction
  // takes at least one cycle, so the floor is laid out as the rare case.
  uint32_t cycles = (uint32_t)cyc;
  if (__builtin_expect(cyc < 1, 0)) cycles = 1;
  cyc = (int)cycles;
  if (!kLean && sw.per_step) after_execute_traces(r, pc, op, cyc, d_before, s_before);

  // Interpreter cost per address for coverage.
  if (!kLean && g_tier2_capture_active)
    tier2_capture_instruction(pc, (uint8_t)(c.m_flag << 1 | c.x_flag), c.e_flag, (uint32_t)cyc);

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
  if (kLean)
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
// run's links first.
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
    i.straight = !(k_step_op[op] & kOpMayTransfer);
    i.pc_bit = pc_hash_bit(at);
    i.fn = g_interp816_run_in_page_mx[m << 8 | x << 9 | op];
    const DecodedInsn *before = n > 1 ? &d.insn[n - 2] : nullptr;
    i.edge_in = before && i.pc24 != before->next24
                    ? interp_edge_key(before->pc24, i.pc24, k_interp_edge_kind_of_op[before->op()])
                    : 0;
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

// The views' latest read a chained quiet step left unreported, reported.
static inline void report_owed(const Interp816 &c, CpuState *cpu, Snes *snes, bool &owed) {
  if (owed) bridge_report_view_last(&c, cpu, snes);
  owed = false;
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
// its body and the next step (and where it ends the run), and the loop
// takes them off after the last; nothing else looks at them in between.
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
template <bool kChained>
static inline __attribute__((always_inline)) Flow quiet_step(RunCore &r, const DecodedInsn &d, uint64_t n,
                                                             Snes *slice_snes, Interp816 *loop_view_core,
                                                             bool &quiet, bool &owed) {
  Interp816 &c = r.c;
  CpuState *cpu = &g_cpu;
  Fingerprint *slot = &ring_at(r, n + 1);
  __asm__("" : "+r"(slot));
  RegBlock regs;
  block_entry<true>(r, &regs, slot);
  const uint32_t pc = d.pc24;
  if (!kChained) s_quiet_steps++;  // a chained one is counted by its loop
  // The step before ended at or below the calm limit, which lies below the
  // deadline: it has not passed.
  const Flow tested = quiescence<true, true>(r, pc, d.pc_bit, regs, n + 1, slot, [&] {
    if (kChained) {
      report_owed(c, cpu, slice_snes, owed);
      quiet_step_marks_off(loop_view_core);
    }
  });
  if (tested == Flow::kEnd) return tested;
  // execute, with the opcode from the decode and the views as they were.
  if (!kChained) s_bus.in_step = true;
  const uint8_t op = d.op();
  RunHistory &h = r.hist;
  h.steps = n + 1;
  itrace_recent_note(pc, snes_frame_counter, c.S, op);
  if (kChained) {
    const DecodedInsn &before = *(&d - 1);
    if (d.edge_in && !interp_edge_count_repeat(d.edge_in)) edge_note_rest_from(before.pc24, before.op(), pc, c.S);
  } else {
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
  // A chained step found the switch on: the step before left it so where it
  // went on (its quiet test read it on), or quiet_step_marks_on set it.
  if (kChained) {
    s_rb.bus_cycles = 0;
    s_rb.bus_master = 0;
  } else {
    bridge_timing_on();
    s_bus.calm_cycles = 0;
  }
  g_interp_bridge.g_interp_wlog_pc24 = pc;
  // The short way left the step clock at the master clock.
  if (!kChained) s_bus.view_core = &c;
  // The core's state bytes are clear: no one raises a line on a run's own
  // core, and a WAI or STP is followed by no quiet step. The profiling
  // switches are off (lean_step_globals_allow).
  g_interp816_cur_pc = pc;
  const int cyc = d.fn(&c, pc, c.code_view + d.off);
  Snes *const snes_after = slice_snes;
  uint32_t accesses = s_rb.bus_cycles;
  uint64_t bus_master = s_rb.bus_master;
  const bool called = accesses != 0;
  const bool calm = accesses == s_bus.calm_cycles && bridge_bus_timed();
  uint64_t view_reads;
  memcpy(&view_reads, &c.code_reads, sizeof(view_reads));
  if (view_reads) bridge_take_view_reads_into<true, !kChained>(&c, cpu, snes_after, accesses, bus_master);
  if (kChained) owed = view_reads != 0;
  if (!kChained) quiet_step_marks_off(loop_view_core);
  uint32_t cycles = (uint32_t)cyc;
  if (__builtin_expect(cyc < 1, 0)) cycles = 1;
  uint64_t internal = cycles > accesses ? (uint64_t)(cycles - accesses) * 6 : 0;
  uint64_t delta = bus_master + internal;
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
    quiet = calm & k_run_quiet_after[op];
    // A calm call may have moved the progress epoch, a calm store the write
    // epoch. Where neither moved, note_progress does nothing: a chained step
    // then keeps its marks on, only starting the calm calls' count anew.
    if (!quiet || called) {
      if (!kChained) {
        note_progress<true, true>(r, quiet);
      } else if (progress_moved(r)) {
        quiet_step_marks_off(loop_view_core);
        note_progress<true, true>(r, quiet);
        quiet_step_marks_on(c);
      } else {
        s_bus.calm_cycles = 0;
      }
    }
    return Flow::kNext;
  }
  if (kChained) {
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
      if (at == end || (!at[-1].straight && at->pc24 != pc_of(&r.c))) {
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
        quiet_step_marks_on(r.c);
        while (quiet && (int64_t)steps < r.step_limit && at != end &&
               (at[-1].straight || at->pc24 == pc_of(&r.c))) {
          f = quiet_step<true>(r, *at, steps, slice_snes, loop_view_core, quiet, owed);
          // One that ends the run ends it before it runs.
          if (f == Flow::kEnd) break;
          at++;
          steps++;
        }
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


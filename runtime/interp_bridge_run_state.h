// The run side's state (the run unit's part 1 of 6): the record s_run
// with the nesting, the switches, the title waits' form and the decoded
// runs' cache, the run counters and line budgets, the switches' loading
// and the small helpers every later part uses (the PC, the resume PC,
// the deadline, the machine's sync, the clock's charge).
// Sections: State; Decoded runs (types); Switches of the run core; Small
// helpers.
//
// Part of the run unit: only runtime/interp_bridge_run.cpp includes it (the
// run side's state is that unit's own, and the core inlines it all), each
// part after the one it includes. The unit's opening comment tells the
// whole; see there for the parts' order.
#pragma once

#ifndef KVL_INTERP_BRIDGE_RUN_UNIT
#error "the run unit's parts are compiled by runtime/interp_bridge_run.cpp alone"
#endif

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
constexpr int kRunInsnMax = 128;
constexpr int kRunSlots = 512;

enum : uint8_t { kInsnStraight = 1, kInsnNoBus = 2, kInsnEdgeIn = 4 };

struct DecodedInsn {
  uint32_t pc24;
  uint32_t next24;  // where it leads unless it transfers
  uint16_t off;     // the opcode's offset in its page
  uint8_t len;
  uint8_t bytes[4];  // the opcode and its operand
  // kInsnStraight: it cannot transfer (kOpMayTransfer), so it leaves the
  // PC at next24, where the run's next instruction lies. kInsnNoBus: it
  // makes no call to the owner (k_run_no_bus). kInsnEdgeIn: edge_in is not
  // 0 (in the byte the step tests already).
  uint8_t flags;
  // Where a transfer before it in the run led here rather than to its next
  // PC: the edge's key (interp_edge_key), which the step would otherwise
  // work out from the history; 0 elsewhere.
  uint64_t edge_in;
  uint64_t pc_bit;  // pc_hash_bit of pc24, for the quiescence test
  // The opcode function built for the widths the instruction runs under
  // (g_interp816_run_in_page_mx).
  Interp816RunFetchedFn fn;
  uint8_t op() const { return bytes[0]; }
  bool straight() const { return flags & kInsnStraight; }
};
static_assert(sizeof(DecodedInsn) == 40, "the flags fill the padding before the edge");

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

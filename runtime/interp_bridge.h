// The interpreter bridge: runs the main CPU's guest code in the 65816
// interpreter on the same CpuState, bus accessors and master clock that native
// code uses, and bounces JSR abs, JSL and JSR (abs,X) into native variants
// through the dispatch table. It also holds the LLE scheduler state the frame
// drivers steer (master-clock deadline, resume PC, WAI and quiescent stops)
// and the yield-unwind by which native code hands control back to the run
// that owns its bounce.
//
// Run results: 0 = bailed (step cap, or a non-local return contained by a
// scheduler run); 1 = ended (returned past exit S, RTI, a scheduler stop, a
// propagated yield-unwind, a stop-list hand-over); r >= 2 = a native callee
// asked a nested run to skip r - 2 guest frames.
//
// Everything here runs on the emulation thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "snes/bus_globals.h"
#include "snes/interp816_ops.h"

struct CpuState;
struct Interp816;

// ---- Bus callbacks and state transfer ----

// One entry of the watched-value cache (8 bytes, the form the rollback blob
// stores).
struct BridgeDynamicValue {
  uint32_t addr;  // 24-bit guest address
  uint8_t value;
  uint8_t valid;  // 0 or 1
  uint8_t pad[2];
};
static_assert(sizeof(BridgeDynamicValue) == 8, "BridgeDynamicValue is 8 bytes");

constexpr int kBridgeDynamicSlots = 64;

// Slot of a watched address in the cache.
inline uint32_t bridge_dynamic_slot(uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  return (addr24 ^ (addr24 >> 8) ^ (addr24 >> 16)) & 63;
}

// Copies A, X, Y, S, D, DB, PB and the flag bytes into the state and rebuilds
// P from them. host_return_valid, open_bus, cycles and the clocks stay.
void sync_interp_to_cpu(const Interp816 *interp, CpuState *cpu);

// The interpreter's callbacks (user pointer = the CpuState). The word forms
// return 1 when they performed the access, 0 when the interpreter has to
// split it into byte accesses.
uint8_t bridge_bus_read(void *cpu, uint32_t addr24);
void bridge_bus_write(void *cpu, uint32_t addr24, uint8_t value);
bool bridge_bus_read_word(void *cpu, uint32_t lo24, uint32_t hi24, uint16_t *out);
bool bridge_bus_write_word(void *cpu, uint32_t lo24, uint32_t hi24, uint16_t value,
                           bool high_first);

// Hands interpreted time that the APU has not seen yet over to it (under the
// APU lock), or drops it when "TARVEX_INTERP_NOAPU" is set.
void bridge_apu_flush(CpuState *cpu);
// The run core's flush after a lean step that wrote or made progress: the
// hand-over's bookkeeping, the APU's run (a sync to the clock, or the owed
// clocks) left for the next flush or settle where nothing shows it before,
// else the whole flush.
void bridge_apu_flush_at_step(CpuState *cpu);
// The same for a plain slice's step: a machine without an SA-1.
void bridge_apu_flush_at_step_plain(CpuState *cpu);
// Runs what a step left for later, if anything: the run core before its lean
// steps leave the interpreter, the APU port paths before they look (the
// _locked form with the APU lock held).
void bridge_apu_settle();
void bridge_apu_settle_locked();
// While on, the flushes keep the APU lock from one to the next (handing it
// back every kBridgeApuHeldFlushes flushes, so the audio callback and the
// producer wait still get their turn), instead of taking it per flush. The
// run core turns it on over its lean steps and off before anything leaves
// the interpreter (native code, the end of the run). Returns what it was;
// turning it off releases a held lock.
bool bridge_apu_hold(bool on);
constexpr int kBridgeApuHeldFlushes = 64;

// Common tail of the run core's cooperative yields: a scheduler run (mode
// nonzero) records pc as its resume PC; a nested run arms a yield-unwind
// towards the run that owns it. Then the state is copied out and pending APU
// time flushed. The run core returns 1 after it.
void bridge_cooperative_yield(CpuState *cpu, const Interp816 *interp, uint32_t pc24, int mode,
                              uint8_t site);

// Zeroes the cache and the continuous-read, progress, volatile-read and write
// epochs.
void interp_bridge_reset_dynamic_cache();

// Bus timing of one interpreted instruction: begin clears both accumulators
// and starts counting; end stops counting and leaves the totals readable.
void bridge_bus_timing_begin();
void bridge_bus_timing_end();
void bridge_bus_timing_totals(uint32_t *accesses, uint64_t *master_clocks);

// Progress counters the idle tests compare (absolute values mean nothing).
struct BridgeEpochs {
  uint64_t write;
  uint64_t volatile_read;
  uint64_t continuous_read;
  uint64_t progress;
};
void bridge_epochs(BridgeEpochs *out);
const BridgeDynamicValue *bridge_dynamic_values();  // the 64 cache entries

// Master clocks of interpreted execution not yet handed to the APU.
uint64_t interp_bridge_apu_pending();

// ---- Run entry points ----

uint32_t interp_bridge_run(CpuState *cpu, uint32_t pc24);
uint32_t interp_bridge_run_loop(CpuState *cpu, uint32_t pc24, uint32_t yield_pc24,
                                uint16_t flag_addr, uint8_t flag_value);
uint32_t interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc24, uint32_t yield_pc24,
                                     uint16_t flag_addr);
uint32_t interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc24);
// Ends at the handler's RTI, or once the master-clock deadline (when one is
// set) has passed, with the handler's PC as resume PC, so that a handler
// that never returns cannot hold the frame driver's frame.
uint32_t interp_bridge_run_interrupt(CpuState *cpu, uint32_t handler_pc24);
uint32_t interp_bridge_resume_task(CpuState *cpu, uint32_t pc24, uint16_t exit_s,
                                   const uint32_t *stop_list, int stop_count);

// The plain (or interrupt) run the tier dispatch uses: exit S given, out
// receives the PC after the first instruction, out2 the PC the run returned
// to when it ended by returning past exit S. Either pointer may be null.
uint32_t interp_bridge_run_nested(CpuState *cpu, uint32_t pc24, uint16_t exit_s, uint32_t *out,
                                  uint32_t *out2, int interrupt);

// Host time spent in the tier dispatch's runs (outermost ones only, native
// code a run bounces into included), kept while on is set: for benchmarks
// that weigh native code against its fallbacks. Off, a run reads no clock.
struct InterpFallbackClock {
  bool on;
  int depth;
  uint64_t ns;
};
const InterpFallbackClock &interp_fallback_clock();
// Starts the clock again from 0, kept while on.
void interp_fallback_clock_restart(bool on);

// ---- Title waits ----

// Guest waits of the title that the run core advances or leaves early
// instead of interpreting them. Each applies only when the title has
// registered it, while its switch leaves it on, and where the guest code at
// the address matches the wait's instruction pattern.
struct InterpBridgeTitleWaits {
  // Flag wait LDA dp / BEQ back (A5 dp F0 FC) at flag_wait_pc24, which a
  // run-until-quiescent advances while a V-IRQ on line flag_wait_vtime is
  // armed ("TARVEX_NO_D9FF" turns it off). 0 = none.
  uint32_t flag_wait_pc24;
  uint8_t flag_wait_dp;
  uint16_t flag_wait_vtime;
  // PCs of the vertical-blank waits LDA $4212 (or long $xx4212) / BPL or BMI
  // back, whose loop a run-until-quiescent jumps over ("TARVEX_NO_VBLANK_FF").
  const uint32_t *vblank_wait_pcs;
  int vblank_wait_count;
  // The bytes right before a BEQ back that make it a joypad wait, at which
  // the poll gate yields ("TARVEX_NO_POLLGATE").
  const uint8_t *joypad_wait;
  int joypad_wait_len;
};

// Copies the title's waits (null = none). The caller's arrays must outlive
// the registration.
void interp_bridge_set_title_waits(const InterpBridgeTitleWaits *waits);
const InterpBridgeTitleWaits *interp_bridge_title_waits();  // all zero when none

// ---- Scheduler queries and settings ----

int interp_bridge_in_lle_scheduler();
uint32_t interp_bridge_lle_resume_pc();
void interp_bridge_set_lle_resume_pc(uint32_t pc24);
int interp_bridge_lle_took_wai();         // returns and clears
int interp_bridge_lle_took_quiescent();   // returns and clears
void interp_bridge_set_master_deadline(uint64_t master_clock);  // 0 = none
uint64_t interp_bridge_master_deadline();
// 1 when native code runs under a scheduler run's bounce and the master clock
// has reached the deadline (which marks the next unwind as a deadline one).
int interp_bridge_lle_master_deadline_reached(CpuState *cpu);
// The deadline cell itself (0 = none), for the native block starts' test.
extern const uint64_t *const g_interp_master_deadline;
// Arms a yield-unwind to resume_pc24 and returns RECOMP_YIELD_UNWIND.
uint32_t interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc24);
int interp_bridge_has_direct_paired_bounce();
int interp_bridge_return_targets_owner(uint16_t s_before, uint16_t s_after);
void interp_bridge_set_lle_bounce_exclusions(const uint32_t *addrs, int count);
int interp_bridge_lle_bounce_exclusion_count();
int interp_bridge_set_scheduler_aot_policy(int policy);

// Read-only views of the nesting state (the tier dispatch and tools).
int interp_bridge_lle_unwind_active();
int interp_bridge_lle_wai_pending();  // the WAI flag without clearing it
int interp_bridge_depth();
int interp_bridge_sched_depth();
int interp_bridge_bounce_owner_depth();  // 0 = no bounce
int interp_bridge_bounce_base();         // -1 = none
// Innermost run: exit S valid, its exit S, and whether it is a scheduler run.
void interp_bridge_owner(int *exit_valid, uint16_t *exit_s, int *is_scheduler);

// Called by the frame runner at every frame start: a frame abandoned by the
// watchdog's long jump leaves the nesting depths, the innermost-run fields,
// the bounce, a travelling unwind and the bus timing behind; this clears them
// so the next frame starts clean. The resume PC, the WAI and quiescent stops
// and the epochs are kept.
void interp_bridge_frame_reset();

// Forgets the cached switches so that the next use reads the environment
// again (tools and tests; the game reads them once).
void interp_bridge_reload_switches();

extern int g_interp_apu_driving;    // 1 while a run is active and not inside a bounce, else 0
// Runs of the run core, and the steps of them taken in a plain slice's loop
// of lean steps (benchmarks weigh steps per run with them).
struct InterpBridgeRunCounts {
  uint64_t runs;
  uint64_t slice_steps;
  uint64_t quiet_steps;  // steps a slice took as quiet steps over decoded runs
};
InterpBridgeRunCounts interp_bridge_run_counts();
typedef void (*InterpBridgePcHook)(uint32_t pc24, uint8_t m, uint8_t x);
// The bridge's counters and hooks, one record (in interp_bridge_globals.cpp,
// so that the bus accessors, the machine and the write logs link it even in
// builds that never run the interpreter).
struct InterpBridgeCounters {
  uint64_t g_interp_bridge_steps;
  uint64_t g_interp_bridge_bounces;
  InterpBridgePcHook g_interp_bridge_pc_hook;      // before each instruction
  InterpBridgePcHook g_interp_bridge_bounce_hook;  // before each bounce
  uint32_t g_interp_wlog_pc24;  // PC being interpreted, for the write logs
  // The process's recent-history dump (count, stream), installed at
  // start-up; the write-log halt and the host's crash report call it.
  int (*g_interp_recent_dump_hook)(int count, FILE *stream);
};
extern InterpBridgeCounters g_interp_bridge;

// Title hook at every interpreted step (empty in this title, and inline so
// that the step pays no call for it).
inline void debug_on_block_enter(uint32_t, uint16_t, uint16_t, uint16_t) {}

// ---- Rollback blob ----

// What a rollback carries of the bridge, in the blob's order: the bus side's
// pending APU time, epochs and bus timing, the scheduler's resume PC, WAI
// stop and deadline, and the watched-value cache. The bridge keeps its live
// copy in this form, so the blob is this record behind an 8-byte tag.
struct InterpBridgeCarried {
  uint64_t apu_pending_master;
  uint64_t write_epoch;
  uint64_t continuous_read_epoch;
  uint64_t dynamic_progress_epoch;
  uint64_t bus_master;
  uint32_t bus_cycles;
  uint32_t bus_timing_active;  // 0 or 1
  uint32_t lle_resume_pc24;
  uint32_t lle_wai_yield;  // 0 or 1
  uint64_t lle_master_deadline;
  BridgeDynamicValue dynamic_values[kBridgeDynamicSlots];
};
static_assert(sizeof(InterpBridgeCarried) == 576, "InterpBridgeCarried has no padding");

#pragma pack(push, 1)
struct InterpBridgeState {
  uint32_t magic;  // kInterpBridgeStateMagic, the bytes "SRBI"
  uint32_t zero;
  InterpBridgeCarried carried;
};
#pragma pack(pop)
static_assert(sizeof(InterpBridgeState) == 584, "InterpBridgeState is 584 bytes");
// Blobs written by earlier builds: every field stays where it was.
static_assert(offsetof(InterpBridgeState, carried) == 8 &&
                  offsetof(InterpBridgeCarried, write_epoch) == 8 &&
                  offsetof(InterpBridgeCarried, continuous_read_epoch) == 16 &&
                  offsetof(InterpBridgeCarried, dynamic_progress_epoch) == 24 &&
                  offsetof(InterpBridgeCarried, bus_master) == 32 &&
                  offsetof(InterpBridgeCarried, bus_cycles) == 40 &&
                  offsetof(InterpBridgeCarried, bus_timing_active) == 44 &&
                  offsetof(InterpBridgeCarried, lle_resume_pc24) == 48 &&
                  offsetof(InterpBridgeCarried, lle_wai_yield) == 52 &&
                  offsetof(InterpBridgeCarried, lle_master_deadline) == 56 &&
                  offsetof(InterpBridgeCarried, dynamic_values) == 64,
              "InterpBridgeState keeps its layout");

constexpr uint32_t kInterpBridgeStateMagic = 0x49425253u;

size_t interp_bridge_rb_state_size();
// Null buffers do nothing. Load returns 1 when the blob was applied and 0
// when it was refused (null, wrong magic, or a field out of range), in which
// case nothing changes.
void interp_bridge_rb_state_save(void *buffer);
int interp_bridge_rb_state_load(const void *buffer);
// 1 when load would accept the blob (nothing changes).
int interp_bridge_rb_state_valid(const void *buffer);

// ---- History rings ----
// Three process-wide rings kept from start-up and never cleared: every
// interpreted instruction, the control transfers that left the straight line
// (merged while they repeat), and every change of the scheduler's resume PC
// with its reason. Each total counts entries ever written; entry n lives at
// index n mod capacity.

// A recent step's frame is not in its entry: the frame counter moves only
// between runs, so each run notes it once (itrace_recent_frame) and the
// frame marks say from which entry on each frame holds.
struct InterpRecentStep {
  uint32_t pc;  // PB:PC, 24 bits
  uint16_t sp;  // S before the instruction
  uint8_t opcode;
  uint8_t reserved;
};
static_assert(sizeof(InterpRecentStep) == 8, "a recent step is found with a shift");

struct InterpRecentFrame {
  uint64_t from;  // the first recent step of the frame
  int32_t frame;
};

struct InterpEdge {
  uint32_t from;  // PC of the transferring instruction; 0 for an entry edge
  uint32_t to;
  uint32_t first_frame;
  uint32_t last_frame;
  uint32_t count;
  uint16_t sp;  // S after the first occurrence's transfer
  uint8_t kind;
  uint8_t opcode;
};

struct InterpResumeEntry {
  uint32_t from;
  uint32_t to;
  int32_t frame;
  uint16_t sp;  // 0 where no register state is at hand
  uint8_t site;
  uint8_t kind;
  uint8_t depth;  // bridge nesting depth at the time
  uint8_t sched;  // scheduler depth at the time
};

constexpr uint32_t kInterpRecentCapacity = 8192;
// Each frame mark but the newest holds a step, so the marks of the steps in
// the ring and the one before them fit.
constexpr uint32_t kInterpRecentFrameCapacity = 2 * kInterpRecentCapacity;
constexpr uint32_t kInterpEdgeCapacity = 16384;
constexpr uint32_t kInterpResumeCapacity = 1024;
constexpr int kInterpEdgeMergeWindow = 8;

// The history rings, one record: the recent steps, the edges and the
// resume points, each with its running count.
struct InterpHistoryRings {
  // First, so that a step's entry lies at the record's address plus its
  // index shifted.
  InterpRecentStep g_itrace_recent[kInterpRecentCapacity];
  uint64_t g_itrace_recent_n;
  uint64_t g_interp_edges_n;
  uint64_t g_resume_ring_n;
  uint64_t g_recent_frames_n;
  InterpRecentFrame g_recent_frames[kInterpRecentFrameCapacity];
  InterpEdge g_interp_edges[kInterpEdgeCapacity];
  InterpResumeEntry g_resume_ring[kInterpResumeCapacity];
};
extern InterpHistoryRings g_interp_history;

// Instruction length by opcode, immediates counted as 8-bit (the opcode
// table's lengths, laid out for one load).
inline constexpr std::array<uint8_t, 256> k_interp_op_len = [] {
  std::array<uint8_t, 256> len{};
  for (int op = 0; op < 256; op++) len[op] = (uint8_t)op816_length((uint8_t)op, true, true);
  return len;
}();
// Edge kind a transfer gets from the opcode that made it.
extern const uint8_t k_interp_edge_kind_of_op[256];

// One interpreted instruction into the recent-step ring (a few stores; the
// reserved byte is never written, so it keeps the ring's initial zero).
inline void itrace_recent_put(uint64_t index, uint32_t pc24, uint16_t sp, uint8_t opcode) {
  InterpRecentStep &e = g_interp_history.g_itrace_recent[index & (kInterpRecentCapacity - 1)];
  e.pc = pc24;
  e.sp = sp;
  e.opcode = opcode;
}
inline void itrace_recent_note(uint32_t pc24, uint16_t sp, uint8_t opcode) {
  itrace_recent_put(g_interp_history.g_itrace_recent_n, pc24, sp, opcode);
  g_interp_history.g_itrace_recent_n++;
}

// The frame of the steps noted from now on, where it is not the newest
// mark's. A mark that no step took yet is taken over, so that every mark
// but the newest holds a step.
inline void itrace_recent_frame(int32_t frame) {
  InterpHistoryRings &h = g_interp_history;
  const uint64_t n = h.g_itrace_recent_n;
  if (h.g_recent_frames_n) {
    InterpRecentFrame &last = h.g_recent_frames[(h.g_recent_frames_n - 1) & (kInterpRecentFrameCapacity - 1)];
    if (last.frame == frame) return;
    if (last.from == n) {
      last.frame = frame;
      return;
    }
  }
  h.g_recent_frames[h.g_recent_frames_n & (kInterpRecentFrameCapacity - 1)] = {n, frame};
  h.g_recent_frames_n++;
}

// The frame recent step i ran in (0 before the first mark).
int32_t interp_recent_frame_of(uint64_t i);

// Per opcode, the flag whose clear state adds an immediate byte, as the bit
// it has in the X and M flag bytes read as one little-endian word: bit 8 (M)
// for the accumulator immediates, bit 0 (X) for LDY, LDX, CPY and CPX
// immediate, 0 for the rest.
inline constexpr std::array<uint16_t, 256> k_interp_op_len_flag = [] {
  std::array<uint16_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    if ((op & 0x1F) == 0x09) t[op] = 0x100;
    if (op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0) t[op] = 0x001;
  }
  return t;
}();

// interp_next_pc with the X and M flag bytes (0 or 1 each) as that word.
inline uint32_t interp_next_pc_xm(uint32_t pc24, uint8_t opcode, uint16_t xm) {
  const uint32_t len = k_interp_op_len[opcode] + ((k_interp_op_len_flag[opcode] & ~xm) != 0);
  return (pc24 & 0xFF0000) | ((pc24 + len) & 0xFFFF);
}

// The PC an instruction at pc24 falls through to, given the M and X flags it
// ran under (0 or 1 each).
inline uint32_t interp_next_pc(uint32_t pc24, uint8_t opcode, uint8_t m_flag, uint8_t x_flag) {
  return interp_next_pc_xm(pc24, opcode, (uint16_t)((x_flag & 1) | (m_flag & 1) << 8));
}

// Accessors (tools): 1 with *out filled while the entry is still held.
uint64_t interp_bridge_resume_total();
uint32_t interp_bridge_resume_capacity();
int interp_bridge_resume_get(uint64_t index, InterpResumeEntry *out);
const char *interp_bridge_resume_site_name(unsigned index);
const char *interp_bridge_resume_kind_name(unsigned index);
uint64_t interp_bridge_edge_total();
uint32_t interp_bridge_edge_capacity();
int interp_bridge_edge_get(uint64_t index, InterpEdge *out);
const char *interp_bridge_edge_kind_name(unsigned kind);

// Text dumps of the n newest entries, oldest first (stream null: standard
// error); count <= 0 means all the ring holds. Each returns its last print's
// result.
int interp_bridge_dump_recent_steps(int count, FILE *stream);
int interp_bridge_dump_recent_edges(int count, FILE *stream);
int interp_bridge_dump_resume_ring(int count, FILE *stream);
// Steps with count, edges with count / 4 (count when below 4), 64 resume
// entries: the process's recent-history dump.
int interp_bridge_dump_recent(int count, FILE *stream);

// One (PC, opcode) pair of a run's own history.
struct InterpTracePair {
  uint32_t pc;
  uint8_t opcode;
};
constexpr int kInterpRunHead = 8;
constexpr int kInterpTraceRing = 256;

// A run's bail report on standard error: its entry path (the head pairs) and
// the last run steps held in its trace ring.
void itrace_dump(uint32_t start_pc24, const InterpTracePair *head, int head_count,
                 const InterpTracePair *ring, long total_steps);

enum InterpResumeSite : uint8_t {
  kResumeSiteIrqPending = 0,
  kResumeSiteDeadline = 1,
  kResumeSiteD9Irq = 2,
  kResumeSiteD9Deadline = 3,
  kResumeSiteQuiescent = 4,
  kResumeSiteStablePoll = 5,
  kResumeSiteJoypadWait = 6,
  kResumeSiteNestedHandoff = 7,
  kResumeSiteYieldFlag = 8,
  kResumeSiteWai = 9,
  kResumeSiteDeadlineUnwind = 10,
  kResumeSiteYieldUnwind = 11,
  kResumeSiteYieldPrimitive = 12,
  kResumeSiteStepCap = 13,
  kResumeSiteExternal = 14,
  kResumeSiteRollback = 15,
};

enum InterpResumeKind : uint8_t {
  kResumeKindSet = 0,
  kResumeKindUnwindArm = 1,
  kResumeKindUnwindConsume = 2,
  kResumeKindRestore = 3,
};

enum InterpEdgeKind : uint8_t {
  kEdgeBranch = 1,
  kEdgeJump = 2,
  kEdgeCall = 3,
  kEdgeReturn = 4,
  kEdgeVector = 5,
  kEdgeExternal = 6,
  kEdgeAotCall = 7,
  kEdgeEntry = 8,
};

void resume_ring_note(uint8_t site, uint8_t kind, uint32_t from24, uint32_t to24, uint16_t sp);

// An edge as one word: from, to (24 bits) and kind, each whole, so that two
// edges the ring tells apart never share a word.
inline uint64_t interp_edge_key(uint32_t from24, uint32_t to24, uint8_t kind) {
  return (uint64_t)kind << 56 | (uint64_t)(to24 & 0xFFFFFF) << 32 | from24;
}

// What the run core's step reads inline from this module: edge_last, the
// index of the edge the last note merged into or added (UINT64_MAX: none
// yet); edge_last_entry, the entry it names, and edge_last_key, its key, set
// wherever that index is (the key starts as UINT64_MAX, which only an edge
// of kind $FF from $FFFFFFFF would have: no note's kind is $FF). Every note
// leaves the entry it touched in the merge window, and an entry's edge never
// changes once added, so an edge with this key is that entry's, which lies
// among the eight newest: the repeat the note counts there. And the number
// of pre-opcode hooks installed (below), the run loop's one test per step.
struct InterpHistoryHot {
  uint64_t edge_last;
  uint64_t edge_last_key;
  InterpEdge *edge_last_entry;
  int pre_opcode_hook_count;
};
extern InterpHistoryHot g_interp_history_hot;
uint64_t interp_bridge_edge_last();  // edge_last, for tests

// Makes index i, which holds the edge of key, the one the last note touched.
inline void interp_edge_touched(uint64_t i, uint64_t key);

// The rest of a note after its repeat test missed: merges into another
// match in the window or appends.
void interp_edge_merge_or_append(uint32_t from24, uint32_t to24, uint8_t kind, uint8_t opcode, uint16_t sp);

// The merge's common case after the repeat test missed: the edge is the
// entry right after or right before the last touched one (a loop's
// transfers were added in the order it takes them, so it goes on to the
// next entry, or back to the one before where two of them alternate).
// Merges and returns true when it is. The window never holds two entries of
// one edge, so the match found here is the one the scan would find.
inline __attribute__((always_inline)) bool interp_edge_beside(uint32_t from24, uint32_t to24, uint8_t kind) {
  const uint64_t n = g_interp_history.g_interp_edges_n, last = g_interp_history_hot.edge_last;
  if (!(last < n && n - last <= (uint64_t)kInterpEdgeMergeWindow)) return false;
  to24 &= 0xFFFFFF;
  // last - 1 wraps past 0 to an index no entry has; both stay in the window
  // of the newest min(n, 8) when they are below n. The two written out, not
  // a loop over a list, which the compiler keeps in memory.
  const auto merged_at = [&](uint64_t i) __attribute__((always_inline)) {
    if (!(i < n && n - i <= (uint64_t)kInterpEdgeMergeWindow)) return false;
    InterpEdge &e = g_interp_history.g_interp_edges[i & (kInterpEdgeCapacity - 1)];
    if (e.to != to24 || e.from != from24 || e.kind != kind) return false;
    e.count++;
    e.last_frame = (uint32_t)snes_frame_counter;
    interp_edge_touched(i, interp_edge_key(from24, to24, kind));
    return true;
  };
  return merged_at(last + 1) || merged_at(last - 1);
}

inline void interp_edge_touched(uint64_t i, uint64_t key) {
  InterpHistoryHot &h = g_interp_history_hot;
  h.edge_last = i;
  h.edge_last_key = key;
  h.edge_last_entry = &g_interp_history.g_interp_edges[i & (kInterpEdgeCapacity - 1)];
}

// Inline whole: the run core notes edges on its step path. The repeat of the
// last touched edge (a loop's back edge) is one compare of keys.
// The repeat alone: counts the edge of key where it is the last touched one
// and returns true, else false.
inline __attribute__((always_inline)) bool interp_edge_count_repeat(uint64_t key) {
  if (key != g_interp_history_hot.edge_last_key) return false;
  InterpEdge &e = *g_interp_history_hot.edge_last_entry;
  e.count++;
  e.last_frame = (uint32_t)snes_frame_counter;
  return true;
}

inline __attribute__((always_inline)) void interp_edge_note(uint32_t from24, uint32_t to24, uint8_t kind,
                                                            uint8_t opcode, uint16_t sp) {
  if (interp_edge_count_repeat(interp_edge_key(from24, to24, kind))) return;
  if (!interp_edge_beside(from24, to24, kind)) interp_edge_merge_or_append(from24, to24, kind, opcode, sp);
}


// ---- Interpreter target list ----
// "TARVEX_LLE_INTERP_TARGET_FILE": guest addresses (one hexadecimal number a
// line) whose calls stay in the interpreter. Read once per process.
void ensure_interp_file_targets_loaded();
int interp_file_target_cmp(const void *a, const void *b);
// Returns 1 when the 24-bit PC is listed.
int rtl_aot_node_denied(uint32_t pc24);
// The loaded list (sorted) and its size; null and 0 when there is none.
const uint32_t *interp_file_targets(uint32_t *count);
// Tests: forgets the list so the next query reads the file again.
void interp_file_targets_reset();

// ---- Pre-opcode hooks ----
// Functions run before the instruction at an address (bit 23 ignored). A
// hook may call interp_bridge_pre_opcode_redirect to continue elsewhere
// without running that instruction.
typedef int (*PreOpcodeHookFn)(CpuState *cpu, uint32_t pc24);
struct PreOpcodeHook {
  uint32_t address;  // bits 0-22
  PreOpcodeHookFn hook;
};
constexpr int kPreOpcodeHookMax = 192;

int interp_bridge_add_pre_opcode_hook(uint32_t pc24, PreOpcodeHookFn hook);
void interp_bridge_set_pre_opcode_hook(uint32_t pc24, PreOpcodeHookFn hook);
void interp_bridge_pre_opcode_redirect(uint32_t pc24);
// Hooks installed; the run loop's one test per step.
inline int interp_bridge_pre_opcode_hook_count() { return g_interp_history_hot.pre_opcode_hook_count; }
int interp816_opcode_hook();
// Runs the hooks installed for pc in table order; 1 with *redirect24 set when
// one asked to continue elsewhere (later hooks are then skipped).
int interp_bridge_run_pre_opcode_hooks(CpuState *cpu, uint32_t pc24, uint32_t *redirect24);

// ---- Trace switches ----
// Environment switches of the run loop's trace lines, read once (on the first
// run) and kept; interp_bridge_reload_switches forgets them.
struct InterpTraceSwitches {
  uint8_t trace;       // "TARVEX_INTERP_TRACE": the run's trace ring and its lines
  uint8_t dtrace;      // "TARVEX_INTERP_DTRACE"
  uint8_t xce;         // "TARVEX_XCE_TRACE"
  uint8_t c2watch;     // "TARVEX_C2WATCH"
  uint8_t trap_badpb;  // "TARVEX_TRAP_BADPB"
  uint8_t cyc_watch;   // "TARVEX_CYC_WATCH" gave a range
  uint8_t vff_log;     // "TARVEX_VFF_LOG"
  uint8_t yield_diag;  // "TARVEX_YIELD_DIAG"
  uint8_t ibrwatch;    // "TARVEX_IBRWATCH" gave a range
  uint8_t per_step;    // any switch that looks at every step
  long pctrace;        // "TARVEX_INTERP_PCTRACE": every N-th step, 0 = off
  uint32_t cyc_lo, cyc_hi;
  uint32_t ibr_lo, ibr_hi;
  long ibr_frame;  // "TARVEX_IBRWATCH_FRAME"; negative = any frame
};
const InterpTraceSwitches &interp_trace_switches();
void interp_trace_switches_reload();
// "TARVEX_DEADLINE_DIAG", looked up when first needed.
int interp_deadline_diag_on();

// " $PC/OP" for the last n of a run's trace-ring pairs, oldest first.
void itrace_print_prior(FILE *f, const InterpTracePair *ring, uint64_t run_steps, uint64_t n);

// The process's recent-history dump: g_interp_bridge.g_interp_recent_dump_hook.
// The same history as text lines (no line feed) handed to a callback,
// formatted without the C library, so that a crash handler can use it.
typedef void (*InterpLineFn)(void *user, const char *line, size_t length);
typedef void (*InterpRecentLinesHook)(int count, InterpLineFn line, void *user);
InterpRecentLinesHook interp_recent_lines_hook();  // null until installed
void interp_set_recent_lines_hook(InterpRecentLinesHook hook);
void interp_bridge_recent_lines(int count, InterpLineFn line, void *user);
void interp_bridge_recent_step_lines(int count, InterpLineFn line, void *user);
void interp_bridge_recent_edge_lines(int count, InterpLineFn line, void *user);
void interp_bridge_resume_lines(int count, InterpLineFn line, void *user);

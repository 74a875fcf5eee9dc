// The guest call stack that native routines keep in step with the guest's
// JSR/JSL nesting, and the return protocol built on it: skip counts for
// returns that belong to an ancestor, the pending tail-call return context,
// the interrupt-context depth and the table of unresolved abandons.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/recomp_hw.h"

struct CpuState;

constexpr int kRecompStackMax = 64;
constexpr int kUnresolvedAbandonMax = 256;

// The guest call stack lives in g_native_call (below).
// Pushes beyond 64 frames: counted, not recorded; pops consume them first.
uint32_t recomp_stack_overflow();

// A counting probe of native code, for coverage counts in tests and tools;
// null in the program, where it costs one test per block. entry runs when a
// native wrapper is entered and goes on into its body (the 24-bit entry,
// PB << 16 | address); block when a native block start has charged its
// cycles (its 24-bit address and that charge).
struct NativeProbe {
  void (*entry)(uint32_t entry24);
  void (*block)(uint32_t block24, uint32_t cycles);
};

void RecompStackPush(const char *name);
void RecompStackPushInterpreter(const char *text);
const char *RecompStackPop();
const char *RecompStackPopYield();
// A body prologue's entry S for its own frame. Frames beyond the cap are not
// recorded, so their prologues must not overwrite the recorded top frame.
void recomp_stack_set_entry_s(uint16_t entry_s);
// Empties the stack, the tail-call context, the interrupt depth and the
// native tail depth (at every frame start, so an abandoned frame leaves
// nothing behind).
void recomp_stack_reset();

// Native tail transfers running on the host stack right now. A chain longer
// than kNativeTailDepthMax hands its continuation to the interpreter, so a
// self-looping chain of jumps cannot overflow the host stack.
constexpr uint32_t kNativeTailDepthMax = 1024;

// The native call state, one record: what the native template reads inline
// at every routine entry, block and tail transfer - the probe (null in the
// program, see above; set through native_probe_set) and the tail depth (kept
// by the template itself, emptied by recomp_stack_reset) - and the guest
// call stack with its tail-call return context and interrupt depth.
struct NativeCallState {
  const NativeProbe *probe;
  uint32_t tail_depth;
  int32_t g_recomp_stack_top;  // recorded depth, 0..64
  // Name of the routine entered last; "(none)" when the stack is empty.
  const char *g_last_recomp_func = "(none)";
  // Pending tail-call return context.
  uint8_t g_tailcall_context_valid;
  uint16_t g_tailcall_entry_s;
  uint8_t g_tailcall_hrv;
  // Nested interrupt-handler entries.
  uint32_t g_interrupt_context_depth;
  // Parallel arrays, slot 0 outermost.
  const char *g_recomp_stack[kRecompStackMax];
  uint16_t g_cpu_entry_s[kRecompStackMax];            // guest S at entry
  uint8_t g_cpu_entry_return_frame[kRecompStackMax];  // return size at entry: 2, 3 or 0
  uint8_t g_cpu_entry_s_valid[kRecompStackMax];       // 1: a return may match this frame
  uint8_t g_cpu_entry_tailcall[kRecompStackMax];      // 1: entered by a tail call
};
extern NativeCallState g_native_call;
inline const NativeProbe *native_probe() { return g_native_call.probe; }
void native_probe_set(const NativeProbe *probe);
inline uint32_t native_tail_depth() { return g_native_call.tail_depth; }
// Tests: a chain already that deep.
void native_tail_depth_set(uint32_t depth);

// The pending tail-call return context (g_native_call's g_tailcall_ fields).
struct TailcallContextSnapshot {
  uint8_t valid;
  uint16_t entry_s;
  uint8_t hrv;
};

void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t hrv);
int cpu_take_tailcall_return_context(uint16_t *entry_s, uint8_t *hrv);
void cpu_tailcall_context_save(TailcallContextSnapshot *out);
void cpu_tailcall_context_restore(const TailcallContextSnapshot *in);

// Nested interrupt-handler entries (g_native_call.g_interrupt_context_depth).
void cpu_interrupt_context_enter();
uint32_t cpu_interrupt_context_leave();
int cpu_interrupt_context_active();

// Skip count that unwinds to the frame whose entry S matches, or -1.
int cpu_resolve_ancestor_skip(uint16_t ret_s);
int cpu_resolve_post_return_skip(uint16_t s);

// Unresolved abandons: a guest dispatch the interpreter did not finish.
struct UnresolvedAbandonSite {
  uint32_t site;  // 24-bit guest address
  uint64_t hits;
  int32_t first_frame;
  int32_t last_frame;
  uint8_t last_hrv;
};
// The sites seen so far (the first kUnresolvedAbandonMax; later new sites
// are counted in overflow), and every abandon counted in total.
struct UnresolvedAbandons {
  UnresolvedAbandonSite sites[kUnresolvedAbandonMax];
  int32_t count;
  uint64_t total;
  uint64_t overflow;
};
const UnresolvedAbandons &unresolved_abandons();
void unresolved_abandons_reset();

uint32_t cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site24, uint16_t entry_s,
                                         uint8_t hrv);

// Dumps.
void RecompStackDump();
void recomp_dump_frame_array(FILE *f, uint16_t mark_s);
void CpuUnresolvedAbandonDumpJson(FILE *f);
void RecompStackBalDumpStderr();
void RecompStackBalDumpJson(FILE *f);
// The dispatch event log is disabled: writes its empty member.
void CpuDispatchLogDumpJson(FILE *f);
// The same dumps through a signal-safe writer (the crash report's path).
struct SafeWriter;
void RecompStackDumpTo(SafeWriter *writer);
void CpuUnresolvedAbandonDumpJsonTo(SafeWriter *writer);
void RecompStackBalDumpJsonTo(SafeWriter *writer);
void CpuDispatchLogDumpJsonTo(SafeWriter *writer);
int recomp_snap_lookup();

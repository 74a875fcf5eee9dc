// Building blocks of native guest routines: every translated routine is made
// of these steps, in this order, so the guest call stack, the return protocol,
// guest time and the hand-back to the interpreter stay exact.
//
// Shape of one compiled variant of the entry BB:AAAA (M = m, X = x):
//
//   static uint32_t body_00_9000(CpuState *cpu) {
//     NativeFrame f;
//     native_prologue(cpu, &f);
//     KVL_BLOCK(0x9000, 8);                 // entry block: 8 cycles
//     ... instructions ...
//     KVL_CALL(native_jsr(cpu, 0x009004, 0xA000, kVariants_00_A000));
//     KVL_BLOCK(0x9007, 6);                 // return point after the JSR
//     ...
//     return native_rts(cpu, &f, 0x00900C);
//   }
//   KVL_NATIVE_WRAPPER(fn_00_9000_M1X0, 0x9000, body_00_9000)
//
// Result protocol: 0 = returned normally; any other value is a skip count or
// RECOMP_YIELD_UNWIND. After a JSR or JSL a nonzero result makes the caller
// pop its frame and return the result minus 1 (KVL_CALL); after a tail
// transfer the result passes unchanged; a wrapper returns its body's result.
// Every path out of a body pops the wrapper's frame exactly once:
// RecompStackPopYield on the yield paths, RecompStackPop on all others.
//
// Guest time is charged once per block (KVL_BLOCK), plus one cycle for each
// direct-page instruction while D's low byte is nonzero (native_dp_penalty)
// and for each taken conditional branch (native_branch_taken). A cycle costs
// 6 master clocks with FastROM on and PB >= $80, else 8.
//
// The watchdog may long-jump out of any block start: nothing in a routine may
// hold a resource that needs releasing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/recomp_hw.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"

// Values a body keeps for itself while it runs.
struct NativeFrame {
  uint16_t entry_s;       // S at entry, or the entry S a tail caller handed over
  uint8_t hrv;            // size of the return address this routine's return pulls
  uint32_t expected_ret;  // where a normal return goes; 0xFFFFFFFF when hrv is not 2 or 3
};

// The four compiled variants of an entry, indexed (M << 1) | X; null = none.
typedef RecompFn NativeVariants[4];

// ---- Deadline ----

// Whether the clock is short of the deadline, or no deadline is set (0,
// which wraps to the largest clock): one compare.
static inline bool native_clock_short_of_deadline(const CpuState *cpu) {
  return cpu->master_clock <= *g_interp_master_deadline - 1;
}

// interp_bridge_lle_master_deadline_reached's answer, with the common case
// decided inline: only a clock past the deadline asks the bridge whether it
// counts.
static inline int native_deadline_reached(CpuState *cpu) {
  if (native_clock_short_of_deadline(cpu)) [[likely]]
    return 0;
  return interp_bridge_lle_master_deadline_reached(cpu);
}

// ---- Flags ----

static inline void cpu_p_to_mirrors(CpuState *cpu) {
  uint8_t p = cpu->P;
  cpu->c_flag = p & 1;
  cpu->z_flag = (p >> 1) & 1;
  cpu->i_flag = (p >> 2) & 1;
  cpu->d_flag = (p >> 3) & 1;
  cpu->x_flag = (p >> 4) & 1;
  cpu->m_flag = (p >> 5) & 1;
  cpu->v_flag = (p >> 6) & 1;
  cpu->n_flag = (p >> 7) & 1;
}

static inline void cpu_mirrors_to_p(CpuState *cpu) { cpu->P = cpu_packed_p(cpu); }

// With the X flag set the index registers keep only their low bytes.
static inline void native_narrow_index(CpuState *cpu) {
  if (cpu->x_flag) {
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
  }
}

// REP #m and SEP #m.
static inline void native_rep(CpuState *cpu, uint8_t mask) {
  cpu_mirrors_to_p(cpu);
  cpu->P &= (uint8_t)~mask;
  cpu_p_to_mirrors(cpu);
}

static inline void native_sep(CpuState *cpu, uint8_t mask) {
  cpu_mirrors_to_p(cpu);
  cpu->P |= mask;
  cpu_p_to_mirrors(cpu);
  native_narrow_index(cpu);
}

// ---- Stack (bank 0, S wraps at 16 bits) ----

static inline void native_push8(CpuState *cpu, uint8_t v) {
  cpu_write8(cpu, 0, cpu->S, v);
  cpu->S--;
}

static inline void native_push16(CpuState *cpu, uint16_t v) {
  cpu->S--;
  cpu_write16(cpu, 0, cpu->S, v);
  cpu->S--;
}

static inline uint8_t native_pull8(CpuState *cpu) {
  cpu->S++;
  return cpu_read8(cpu, 0, cpu->S);
}

static inline uint16_t native_pull16(CpuState *cpu) {
  cpu->S++;
  uint16_t v = cpu_read16(cpu, 0, cpu->S);
  cpu->S++;
  return v;
}

// ---- Guest time ----

static inline uint32_t native_clocks_per_cycle(const CpuState *cpu) {
  return (g_memsel && cpu->PB >= 0x80) ? 6 : 8;
}

static inline void native_charge(CpuState *cpu, uint32_t cycles) {
  cpu->cycles += cycles;
  cpu->block_master_clock = cpu->master_clock;
  cpu->master_clock += (uint64_t)cycles * native_clocks_per_cycle(cpu);
}

// One extra cycle, leaving the block's start clock alone.
static inline void native_extra_cycle(CpuState *cpu) {
  cpu->cycles += 1;
  cpu->master_clock += native_clocks_per_cycle(cpu);
}

// After an instruction with a direct-page operand.
static inline void native_dp_penalty(CpuState *cpu) {
  if (cpu->D & 0xFF) native_extra_cycle(cpu);
}

// A read through abs,X, abs,Y or (dp),Y with 8-bit index registers: one
// cycle more when the index carries the address into the next page, as the
// processor pays it (16-bit index registers always pay it, in the block's
// charge). Returns the address.
static inline uint32_t native_index_page_penalty(CpuState *cpu, uint32_t ea24, uint16_t index) {
  if ((ea24 >> 8) != (((ea24 - index) & 0xFFFFFF) >> 8)) native_extra_cycle(cpu);
  return ea24;
}

// After a conditional branch that is taken.
static inline void native_branch_taken(CpuState *cpu) { native_extra_cycle(cpu); }

// ---- Entry wrapper ----

// Every yield out of a body: pops its frame and arms the unwind to PB:addr16,
// where the interpreter resumes.
static inline uint32_t native_yield_at(CpuState *cpu, uint16_t addr16) {
  RecompStackPopYield();
  return interp_bridge_lle_yield_unwind(cpu, (uint32_t)cpu->PB << 16 | addr16);
}

// Steps of the wrapper before the body: name, frame, deadline. False when the
// deadline has passed, or for a scheduler-yield entry (a routine that also
// leaves the scheduler's runs to the interpreter: frame waits, sound
// handshakes) while a scheduler run is active; *result holds the yield for
// PB:addr16.
static inline bool native_wrapper_enter(CpuState *cpu, const char *name, uint16_t addr16,
                                        bool sched_yield, uint32_t *result) {
  g_native_call.g_last_recomp_func = name;
  RecompStackPush(name);
  cpu_dbg_funcname(name);
  if (native_deadline_reached(cpu) ||
      (sched_yield && interp_bridge_in_lle_scheduler())) {
    *result = native_yield_at(cpu, addr16);
    return false;
  }
  if (const NativeProbe *probe = g_native_call.probe) probe->entry((uint32_t)cpu->PB << 16 | addr16);
  return true;
}

#define KVL_NATIVE_WRAPPER_AS(wrapper_name, addr16, body, sched_yield)                  \
  uint32_t wrapper_name(CpuState *cpu) {                                                 \
    uint32_t kvl_yield_;                                                                 \
    if (!native_wrapper_enter(cpu, #wrapper_name, (addr16), (sched_yield), &kvl_yield_)) \
      return kvl_yield_;                                                                 \
    return body(cpu);                                                                    \
  }
#define KVL_NATIVE_WRAPPER(wrapper_name, addr16, body) \
  KVL_NATIVE_WRAPPER_AS(wrapper_name, addr16, body, false)
#define KVL_NATIVE_WRAPPER_SCHED_YIELD(wrapper_name, addr16, body) \
  KVL_NATIVE_WRAPPER_AS(wrapper_name, addr16, body, true)

// ---- Body ----

static inline void native_prologue(CpuState *cpu, NativeFrame *f) {
  f->entry_s = cpu->S;
  f->hrv = cpu->host_return_valid;
  // Only a pending tail-call context changes anything here; without one the
  // take returns at its first test.
  if (g_native_call.g_tailcall_context_valid && cpu_take_tailcall_return_context(&f->entry_s, &f->hrv))
    cpu->host_return_valid = f->hrv;
  if (f->hrv == 2 || f->hrv == 3) {
    // Bus reads even where the value goes unused: they move the open-bus byte.
    uint8_t lo = cpu_read8(cpu, 0, (uint16_t)(f->entry_s + 1));
    uint8_t hi = cpu_read8(cpu, 0, (uint16_t)(f->entry_s + 2));
    uint8_t bank = f->hrv == 3 ? cpu_read8(cpu, 0, (uint16_t)(f->entry_s + 3)) : cpu->PB;
    f->expected_ret = (uint32_t)(uint16_t)((hi << 8 | lo) + 1) | (uint32_t)bank << 16;
  } else {
    f->expected_ret = 0xFFFFFFFFu;
  }
  if (g_native_call.g_recomp_stack_top > 0) recomp_stack_set_entry_s(f->entry_s);
}

// A block that runs: its cycles charged, and the probe told.
static inline void native_block_runs(CpuState *cpu, uint16_t addr16, uint32_t cycles) {
  native_charge(cpu, cycles);
  if (const NativeProbe *probe = g_native_call.probe) probe->block((uint32_t)cpu->PB << 16 | addr16, cycles);
}

// A block start past its refresh charge, as WatchdogCheck and the rest make it.
static __attribute__((noinline)) bool native_block_general(CpuState *cpu, uint16_t addr16, uint32_t cycles,
                                                            uint32_t *result) {
  watchdog_count();
  if (native_deadline_reached(cpu)) {
    *result = native_yield_at(cpu, addr16);
    return false;
  }
  native_block_runs(cpu, addr16, cycles);
  return true;
}

// Start of a block at PB:addr16 worth `cycles` guest cycles. False when the
// deadline has passed: nothing of the block ran or was charged, the frame is
// popped and *result holds the yield. Nearly every block start, once its
// refresh charge is made, has a watchdog count short of its period and a
// clock short of the deadline: that case is told apart by reads alone and
// then makes the general path's stores itself; every other one takes the
// general path.
static inline bool native_block(CpuState *cpu, uint16_t addr16, uint32_t cycles, uint32_t *result) {
  snes_refresh_charge();
  const bool counting = watchdog_counting();
  if ((counting && g_watchdog.g_watchdog_counter + 1 >= kWatchdogPeriod) || !native_clock_short_of_deadline(cpu)) [[unlikely]]
    return native_block_general(cpu, addr16, cycles, result);
  if (counting) g_watchdog.g_watchdog_counter++;
  native_block_runs(cpu, addr16, cycles);
  return true;
}

#define KVL_BLOCK(addr16, cycles)                                          \
  do {                                                                     \
    uint32_t kvl_yield_;                                                   \
    if (!native_block(cpu, (addr16), (cycles), &kvl_yield_)) return kvl_yield_; \
  } while (0)

// ---- Calls ----

// JSR abs at site24 to PB:target16. Returns the callee's result; the caller
// hands a nonzero one on with KVL_CALL and otherwise starts the block at
// site + 3. host_return_valid is left at 2 (the caller keeps its own hrv in
// its NativeFrame).
static inline uint32_t native_jsr(CpuState *cpu, uint32_t site24, uint16_t target16,
                                  const RecompFn *variants) {
  uint16_t ret = (uint16_t)(site24 + 2);
  native_push8(cpu, (uint8_t)(ret >> 8));
  native_push8(cpu, (uint8_t)ret);
  cpu->host_return_valid = 2;
  RecompFn fn = variants ? variants[cpu_variant_index(cpu)] : nullptr;
  if (fn) return fn(cpu);
  return interp_tier_run_call_frame(cpu, (uint32_t)cpu->PB << 16 | target16, site24 & 0xFFFFFF, 2,
                                    nullptr);
}

// JSL at site24 to target24; PB is the caller's again afterwards in every
// case. The caller's next block starts at site + 4.
static inline uint32_t native_jsl(CpuState *cpu, uint32_t site24, uint32_t target24,
                                  const RecompFn *variants) {
  uint16_t ret = (uint16_t)(site24 + 3);
  native_push8(cpu, cpu->PB);
  native_push8(cpu, (uint8_t)(ret >> 8));
  native_push8(cpu, (uint8_t)ret);
  uint8_t saved_pb = cpu->PB;
  cpu->PB = (uint8_t)(target24 >> 16);
  cpu->host_return_valid = 3;
  RecompFn fn = variants ? variants[cpu_variant_index(cpu)] : nullptr;
  uint32_t r = fn ? fn(cpu)
                  : interp_tier_run_call_frame(cpu, target24 & 0xFFFFFF, site24 & 0xFFFFFF, 3,
                                               nullptr);
  cpu->PB = saved_pb;
  return r;
}

#define KVL_CALL(expr)               \
  do {                               \
    uint32_t kvl_r_ = (expr);        \
    if (kvl_r_) {                    \
      RecompStackPop();              \
      return kvl_r_ - 1;             \
    }                                \
  } while (0)

// ---- Jumps out of the body ----

// JMP/JML/BRA/BRL (or a taken branch) to another entry's compiled variant.
// A JML sets PB to the target's bank before this.
static inline uint32_t native_tail_call(CpuState *cpu, const NativeFrame *f, RecompFn wrapper) {
  cpu->host_return_valid = f->hrv;
  cpu_tailcall_inherit_return_context(f->entry_s, f->hrv);
  uint32_t r = wrapper(cpu);
  RecompStackPop();
  return r;
}

// The generated form of the same transfer: past kNativeTailDepthMax nested
// native tail transfers the target runs in the interpreter instead (as
// native_tail_dispatch), so the host stack stays bounded.
static inline uint32_t native_tail_call_to(CpuState *cpu, const NativeFrame *f, RecompFn wrapper,
                                           uint32_t target24, uint32_t block24) {
  cpu->host_return_valid = f->hrv;
  if (g_native_call.tail_depth >= kNativeTailDepthMax) {
    uint32_t r = interp_tier_dispatch_tail(cpu, target24 & 0xFFFFFF, block24 & 0xFFFFFF,
                                           f->entry_s, f->hrv);
    RecompStackPop();
    return r;
  }
  cpu_tailcall_inherit_return_context(f->entry_s, f->hrv);
  g_native_call.tail_depth++;
  uint32_t r = wrapper(cpu);
  g_native_call.tail_depth--;
  RecompStackPop();
  return r;
}

// The same transfer to an entry without a variant for the tracked flags;
// block24 is the address of the block that ends in the transfer.
static inline uint32_t native_tail_dispatch(CpuState *cpu, const NativeFrame *f, uint32_t target24,
                                            uint32_t block24) {
  cpu->host_return_valid = f->hrv;
  uint32_t r = interp_tier_dispatch_tail(cpu, target24 & 0xFFFFFF, block24 & 0xFFFFFF, f->entry_s,
                                         f->hrv);
  RecompStackPop();
  return r;
}

// A transfer (or fall-through) to code that is no entry and not in this body.
static inline uint32_t native_goto_balanced(CpuState *cpu, const NativeFrame *f, uint32_t target24) {
  RecompStackPop();
  return interp_tier_dispatch_balanced(cpu, target24 & 0xFFFFFF, target24 & 0xFFFF, f->entry_s,
                                       f->hrv, 1);
}

// A block ending in a transfer whose target was not known when translating.
static inline uint32_t native_unresolved(CpuState *cpu, const NativeFrame *f, uint32_t block24) {
  RecompStackPop();
  return cpu_unresolved_abandon_balanced(cpu, block24 & 0xFFFFFF, f->entry_s, f->hrv);
}

// JMP (table,X) with X out of the table's bound, or a case whose target is
// no entry: the pointer is read in bank PB and the interpreter goes there.
static inline uint32_t native_jump_table_read(CpuState *cpu, const NativeFrame *f, uint16_t table16,
                                              uint32_t site24) {
  cpu->host_return_valid = f->hrv;
  uint16_t ptr = cpu_read16(cpu, cpu->PB, (uint16_t)(table16 + cpu->X));
  RecompStackPop();
  return interp_tier_dispatch_tail(cpu, (uint32_t)cpu->PB << 16 | ptr, site24 & 0xFFFFFF,
                                   f->entry_s, f->hrv);
}

// A table case whose target is an entry: its variant for the live flags, or
// the interpreter. A case is a tail transfer like native_tail_call_to, so it
// counts towards the same bound: a command stream whose handlers jump back
// through their tables never nests deeper than kNativeTailDepthMax.
static inline uint32_t native_jump_table_case(CpuState *cpu, const NativeFrame *f, uint16_t target16,
                                              uint32_t site24, const RecompFn *variants) {
  cpu->host_return_valid = f->hrv;
  RecompFn fn = variants ? variants[cpu_variant_index(cpu)] : nullptr;
  uint32_t r;
  if (fn && g_native_call.tail_depth < kNativeTailDepthMax) {
    cpu_tailcall_inherit_return_context(f->entry_s, f->hrv);
    g_native_call.tail_depth++;
    r = fn(cpu);
    g_native_call.tail_depth--;
  } else {
    r = interp_tier_dispatch_tail(cpu, (uint32_t)cpu->PB << 16 | target16, site24 & 0xFFFFFF,
                                  f->entry_s, f->hrv);
  }
  RecompStackPop();
  return r;
}

// ---- Returns ----

// RTS (size 2) or RTL (size 3) at site24. Pops the frame before the runtime
// call its path ends in. Stack comparisons are signed 16-bit differences.
static inline uint32_t native_return(CpuState *cpu, const NativeFrame *f, uint32_t site24, int size) {
  site24 &= 0xFFFFFF;
  uint16_t s0 = cpu->S;
  uint8_t lo = native_pull8(cpu);
  uint8_t hi = native_pull8(cpu);
  uint8_t bank = size == 3 ? native_pull8(cpu) : cpu->PB;
  uint16_t s1 = (uint16_t)(s0 + size);
  uint32_t t = (uint32_t)(uint16_t)((hi << 8 | lo) + 1) | (uint32_t)bank << 16;
  uint16_t ret_s = (uint16_t)(f->entry_s + size);
  bool expected = f->hrv == size && t == f->expected_ret;
  if (s0 == f->entry_s) {
    RecompStackPop();
    if (expected) return 0;
    if (f->hrv == size && !cpu_dispatch_has_entry(cpu, t))
      return interp_tier_dispatch_rewritten_return(cpu, t, site24);
    return cpu_dispatch_pc_from(cpu, t, ret_s, site24);
  }
  int k = cpu_resolve_ancestor_skip(s0);
  if (k >= 0) {
    RecompStackPop();
    return (uint32_t)k;
  }
  int16_t above = (int16_t)(uint16_t)(s0 - f->entry_s);
  if (expected && above >= 0) {
    RecompStackPop();
    return 0;
  }
  if (interp_bridge_return_targets_owner(s0, s1)) {
    RecompStackPopYield();
    return interp_bridge_lle_yield_unwind(cpu, t);
  }
  if ((above > 0 || s1 == f->entry_s) && interp_bridge_has_direct_paired_bounce()) {
    RecompStackPop();
    return interp_tier_dispatch_rewritten_return(cpu, t, site24);
  }
  if (above > 0) {
    RecompStackPop();
    return cpu_dispatch_pc_from(cpu, t, ret_s, site24);
  }
  if ((int16_t)(uint16_t)(s1 - f->entry_s) > 0) {
    RecompStackPop();
    return interp_tier_dispatch_rewritten_return(cpu, t, site24);
  }
  RecompStackPop();
  if (!cpu_dispatch_has_entry(cpu, t)) return interp_tier_dispatch_popped_return(cpu, t, site24, ret_s);
  return cpu_dispatch_pc_from(cpu, t, ret_s, site24);
}

static inline uint32_t native_rts(CpuState *cpu, const NativeFrame *f, uint32_t site24) {
  return native_return(cpu, f, site24, 2);
}

static inline uint32_t native_rtl(CpuState *cpu, const NativeFrame *f, uint32_t site24) {
  return native_return(cpu, f, site24, 3);
}

// RTI: P comes back, the return address is dropped unread; whoever delivered
// the interrupt resumes the interrupted code. Every interrupt entry builds the
// same four-byte frame (P, PC, PB), in emulation mode too, so RTI always
// drops three bytes after P.
static inline uint32_t native_rti(CpuState *cpu) {
  cpu->P = native_pull8(cpu);
  cpu_p_to_mirrors(cpu);
  native_narrow_index(cpu);
  cpu->S = (uint16_t)(cpu->S + 3);
  RecompStackPop();
  return 0;
}

// ---- Block move ----

// MVN at PB:site16 (the move instruction), from src_bank:X to dst_bank:Y.
// The first byte is part of the block's charge; each further byte first tests
// the deadline and then costs 7 cycles. False when the deadline stopped the
// move: X, Y and A are already advanced, the frame is popped and *result
// holds the yield, so the interpreter re-runs the move for the rest.
static inline bool native_mvn(CpuState *cpu, uint8_t dst_bank, uint8_t src_bank, uint16_t site16,
                              uint32_t *result) {
  cpu->DB = dst_bank;
  for (bool first = true;; first = false) {
    if (!first) {
      if (native_deadline_reached(cpu)) {
        *result = native_yield_at(cpu, site16);
        return false;
      }
      cpu->cycles += 7;
      cpu->master_clock += 7ull * native_clocks_per_cycle(cpu);
    }
    // Each byte's step fetches the move again; the source bank is its last byte.
    cpu->open_bus = src_bank;
    uint8_t v = cpu_read8(cpu, src_bank, cpu->X);
    cpu_write8(cpu, dst_bank, cpu->Y, v);
    cpu->X = (uint16_t)(cpu->X + 1);
    cpu->Y = (uint16_t)(cpu->Y + 1);
    native_narrow_index(cpu);
    uint16_t count = cpu->A;
    cpu->A = (uint16_t)(count - 1);
    if (count == 0) return true;
  }
}

#define KVL_MVN(dst_bank, src_bank, site16)                                        \
  do {                                                                             \
    uint32_t kvl_yield_;                                                           \
    if (!native_mvn(cpu, (dst_bank), (src_bank), (site16), &kvl_yield_)) return kvl_yield_; \
  } while (0)

// ---- Void alias ----

// The flag-free entry of a routine: its variant for the live flags, or the
// interpreter. A nonzero result cannot go anywhere from here.
static inline void native_void_alias(CpuState *cpu, const char *alias_name, uint32_t entry24,
                                     const RecompFn *variants) {
  RecompFn fn = variants ? variants[cpu_variant_index(cpu)] : nullptr;
  uint32_t r = fn ? fn(cpu) : interp_tier_dispatch(cpu, entry24 & 0xFFFFFF);
  if (r) {
    fprintf(stderr, "[recomp] non-local-return SKIP_%d leaked past void alias %s\n", (int)r,
            alias_name);
    abort();
  }
}

// The void alias of an interrupt handler entry.
static inline void native_void_alias_interrupt(CpuState *cpu, const char *alias_name,
                                               uint32_t entry24, const RecompFn *variants) {
  uint8_t saved = cpu->host_return_valid;
  cpu->host_return_valid = 0;
  cpu_interrupt_context_enter();
  RecompFn fn = variants ? variants[cpu_variant_index(cpu)] : nullptr;
  uint32_t r = fn ? fn(cpu) : interp_tier_dispatch(cpu, entry24 & 0xFFFFFF);
  cpu_interrupt_context_leave();
  cpu->host_return_valid = saved;
  if (r) {
    fprintf(stderr, "[recomp] non-local-return SKIP_%d leaked past void alias %s\n", (int)r,
            alias_name);
    abort();
  }
}

// Lookup of guest entry addresses in the generated dispatch table, the bank
// $80 mirror retry, and the guards that keep native code for routines in work
// RAM from running once the live bytes differ from the translated ones.
#pragma once

#include <cstdint>

#include "runtime/recomp_hw.h"

struct CpuState;

// The built-in tables of the generated program (generated/ defines them and
// registers them with cpu_set_builtin_program; the runtime never names them).
extern const DispatchEntry g_dispatch_table[];
extern const uint32_t g_dispatch_table_count;
extern const RamRoutineGuard g_ram_routine_guards[];
extern const uint32_t g_ram_routine_guard_count;

// Sets the built-in tables (null: none).
void cpu_set_builtin_program(const DispatchEntry *table, uint32_t count, const RamRoutineGuard *guards,
                             uint32_t guard_count);
// A null table selects the built-in tables.
void cpu_select_program(const DispatchEntry *table, uint32_t count, const RamRoutineGuard *guards,
                        uint32_t guard_count);
void cpu_select_interpreted_program();

// Variant index for the state's M and X flags: (M << 1) | X.
inline int cpu_variant_index(const CpuState *cpu);

RecompFn _cpu_dispatch_lookup(CpuState *cpu, uint32_t addr24);
int cpu_dispatch_has_entry(CpuState *cpu, uint32_t addr24);
// The live variant of an interrupt-time row (kDispatchInterruptTime) at
// addr24, with the mirror retry; null for any other row or none.
RecompFn cpu_dispatch_interrupt_time(CpuState *cpu, uint32_t addr24);
uint32_t cpu_dispatch_pc_from(CpuState *cpu, uint32_t target24, uint16_t s_after, uint32_t site24);
uint32_t cpu_dispatch_pc(CpuState *cpu, uint32_t target24, uint16_t s_after);
uint32_t cpu_dispatch_pc_paired(CpuState *cpu, uint32_t target24, uint8_t return_size);
uint32_t cpu_dispatch_call_pc(CpuState *cpu, uint32_t target24, uint32_t site24);
uint32_t cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target24, uint32_t site24,
                                     uint8_t return_size, void *passthrough);
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t addr24);
const char *cpu_dispatch_entry_reason(uint32_t addr24, int variant_index);
int cpu_aot_rom_mapping_matches(uint32_t addr24, uint32_t rom_offset, uint32_t n);
void cpu_dispatch_found_totals(uint64_t *native_hits, uint64_t *fallbacks);

// The dispatch event log is not kept.
int cpu_dispatch_log_count();
const void *cpu_dispatch_log_at(int index);

// FNV-1a 32-bit; a hash computed piecewise passes the running value on.
constexpr uint32_t kFnv1a32Basis = 0x811C9DC5u;
uint32_t fnv1a32(const uint8_t *data, uint32_t len, uint32_t hash = kFnv1a32Basis);

#include "runtime/cpu_state.h"
inline int cpu_variant_index(const CpuState *cpu) {
  return ((cpu->m_flag << 1) & 2) | (cpu->x_flag & 1);
}

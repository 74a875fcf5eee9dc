// Dispatch: guest entry addresses looked up in the generated table, the bank $80 retry, work-RAM guards.
#include "runtime/dispatch.h"

#include <cstdio>

#include "runtime/cpu_state.h"
#include "runtime/interp_tier.h"
#include "runtime/rtl_io.h"
#include "snes/cart.h"
#include "snes/snes.h"

// Dispatches that reached a native variant, and those that fell back or
// found nothing (read through the counters query below).
static uint64_t s_dispatch_found1 = 0;
static uint64_t s_dispatch_found0 = 0;

// The built-in tables: the generated program's, which it registers before
// main() runs; an empty table until then (or in a build without it).
static const DispatchEntry kNoEntries[1] = {};
static const DispatchEntry *s_builtin_table = kNoEntries;
static uint32_t s_builtin_count = 0;
static const RamRoutineGuard *s_builtin_guards = nullptr;
static uint32_t s_builtin_guard_count = 0;

static const DispatchEntry *s_table = nullptr;  // null: the built-in tables
static uint32_t s_table_count = 0;
static const RamRoutineGuard *s_guards = nullptr;
static uint32_t s_guard_count = 0;

struct GuardLogRow {
  uint32_t addr;
  uint64_t hits;
};
static GuardLogRow s_guard_log[32];
static int s_guard_log_count = 0;

static inline const DispatchEntry *active_table(uint32_t *count) {
  if (!s_table) {
    *count = s_builtin_count;
    return s_builtin_table;
  }
  *count = s_table_count;
  return s_table;
}

static inline const RamRoutineGuard *active_guards(uint32_t *count) {
  if (!s_table) {
    *count = s_builtin_guard_count;
    return s_builtin_guards;
  }
  *count = s_guard_count;
  return s_guards;
}

void cpu_set_builtin_program(const DispatchEntry *table, uint32_t count, const RamRoutineGuard *guards,
                             uint32_t guard_count) {
  s_builtin_table = table ? table : kNoEntries;
  s_builtin_count = table ? count : 0;
  s_builtin_guards = table ? guards : nullptr;
  s_builtin_guard_count = table && guards ? guard_count : 0;
}

void cpu_select_program(const DispatchEntry *table, uint32_t count, const RamRoutineGuard *guards,
                        uint32_t guard_count) {
  s_table = table;
  s_table_count = table ? count : 0;
  s_guards = table ? guards : nullptr;
  s_guard_count = table && guards ? guard_count : 0;
}

void cpu_select_interpreted_program() {
  static const DispatchEntry kEmpty[1] = {};
  s_table = kEmpty;
  s_table_count = 0;
  s_guards = nullptr;
  s_guard_count = 0;
}

// Binary search of a table sorted ascending by addr.
template <typename Row>
static const Row *find_by_addr(const Row *rows, uint32_t count, uint32_t addr24) {
  if (!rows)
    return nullptr;
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (rows[mid].addr == addr24)
      return &rows[mid];
    if (rows[mid].addr < addr24)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

static const DispatchEntry *find_row(uint32_t addr24) {
  uint32_t count;
  const DispatchEntry *t = active_table(&count);
  return find_by_addr(t, count, addr24);
}

static const RamRoutineGuard *find_guard(uint32_t addr24) {
  uint32_t count;
  const RamRoutineGuard *g = active_guards(&count);
  return find_by_addr(g, count, addr24);
}

uint32_t fnv1a32(const uint8_t *data, uint32_t len, uint32_t hash) {
  for (uint32_t i = 0; i < len; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

static bool is_power_of_two(uint64_t v) { return v && (v & (v - 1)) == 0; }

// Counts a guard refusal; true when its message should be printed.
static GuardLogRow *guard_log_hit(uint32_t addr24) {
  for (int i = 0; i < s_guard_log_count; ++i) {
    if (s_guard_log[i].addr == addr24) {
      s_guard_log[i].hits++;
      return &s_guard_log[i];
    }
  }
  if (s_guard_log_count < 32) {
    GuardLogRow *r = &s_guard_log[s_guard_log_count++];
    r->addr = addr24;
    r->hits = 1;
    return r;
  }
  // Table full: a new address counts on the first row.
  s_guard_log[0].hits++;
  return &s_guard_log[0];
}

static bool ram_guard_blocks(CpuState *cpu, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  if (bank != 0x7E && bank != 0x7F)
    return false;
  const RamRoutineGuard *g = find_guard(addr24);
  if (g) {
    uint32_t h = kFnv1a32Basis;
    uint16_t a = (uint16_t)addr24;
    for (uint32_t i = 0; i < g->len; ++i, ++a) {
      uint8_t b = cpu_read8(cpu, bank, a);
      h = fnv1a32(&b, 1, h);
    }
    if (h == g->hash)
      return false;
    GuardLogRow *r = guard_log_hit(addr24);
    if (is_power_of_two(r->hits)) {
      fprintf(stderr,
              "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV "
              "%08X, got %08X); running interpreter floor [x%llu]\n",
              addr24, g->hash, h, (unsigned long long)r->hits);
      fflush(stderr);
    }
    return true;
  }
  GuardLogRow *r = guard_log_hit(addr24);
  if (is_power_of_two(r->hits)) {
    fprintf(stderr,
            "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running "
            "interpreter floor [x%llu]\n",
            addr24, (unsigned long long)r->hits);
    fflush(stderr);
  }
  return true;
}

RecompFn _cpu_dispatch_lookup(CpuState *cpu, uint32_t addr24) {
  const DispatchEntry *row = find_row(addr24);
  if (!row)
    return nullptr;
  RecompFn fn = row->fn[cpu_variant_index(cpu)];
  if (!fn || ram_guard_blocks(cpu, addr24))
    return nullptr;
  return fn;
}

static bool mirror_rule_applies(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  return (bank & 0x40) == 0 && (addr24 & 0xFFFF) >= 0x8000;
}

// The mirrored bank maps the same ROM byte (always true without a machine).
static bool mirror_maps_same(uint32_t addr24) {
  if (!g_snes || !g_snes->cart)
    return true;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  uint8_t *a = cart_getRomPtr(g_snes->cart, bank, addr);
  uint8_t *b = cart_getRomPtr(g_snes->cart, (uint8_t)((bank - 0x80) & 0xFF), addr);
  return a && a == b;
}

// The row of an address, else the row of its bank $80 mirror where that maps
// the same ROM byte.
static const DispatchEntry *find_row_or_mirror(uint32_t addr24) {
  const DispatchEntry *row = find_row(addr24);
  if (!row && mirror_rule_applies(addr24) && mirror_maps_same(addr24))
    row = find_row(addr24 ^ 0x800000);
  return row;
}

// Lookup with the mirror retry, the form every bounce uses.
static RecompFn lookup_with_mirror(CpuState *cpu, uint32_t addr24) {
  RecompFn fn = _cpu_dispatch_lookup(cpu, addr24);
  if (fn || !mirror_rule_applies(addr24) || !mirror_maps_same(addr24))
    return fn;
  return _cpu_dispatch_lookup(cpu, addr24 ^ 0x800000);
}

int cpu_dispatch_has_entry(CpuState *cpu, uint32_t addr24) {
  return lookup_with_mirror(cpu, addr24) ? 1 : 0;
}

RecompFn cpu_dispatch_interrupt_time(CpuState *cpu, uint32_t addr24) {
  addr24 &= 0xFFFFFF;
  const DispatchEntry *row = find_row(addr24);
  if (!row && mirror_rule_applies(addr24) && mirror_maps_same(addr24)) row = find_row(addr24 ^ 0x800000);
  if (!row || !(row->flags & kDispatchInterruptTime)) return nullptr;
  return lookup_with_mirror(cpu, addr24);
}

uint32_t cpu_dispatch_pc_paired(CpuState *cpu, uint32_t target24, uint8_t return_size) {
  RecompFn fn = lookup_with_mirror(cpu, target24);
  if (!fn) {
    s_dispatch_found0++;
    return 0;
  }
  s_dispatch_found1++;
  cpu->host_return_valid = return_size;
  return fn(cpu);
}

uint32_t cpu_dispatch_pc_from(CpuState *cpu, uint32_t target24, uint16_t s_after, uint32_t site24) {
  uint8_t bank = (uint8_t)(target24 >> 16);
  const DispatchEntry *row = find_row(target24);
  bool had_row = row != nullptr;
  RecompFn fn = row ? row->fn[cpu_variant_index(cpu)] : nullptr;
  if (fn && ram_guard_blocks(cpu, target24))
    fn = nullptr;
  if (!fn && mirror_rule_applies(target24)) {
    // Mirror retry; no RAM guard is consulted for the mirrored row.
    const DispatchEntry *mrow = mirror_maps_same(target24) ? find_row(target24 ^ 0x800000) : nullptr;
    if (mrow) {
      had_row = true;
      fn = mrow->fn[cpu_variant_index(cpu)];
    }
  }
  cpu->PB = bank;
  if (fn) {
    s_dispatch_found1++;
    cpu->host_return_valid = 0;
    return fn(cpu);
  }
  s_dispatch_found0++;
  if (!had_row) {
    cpu->S = s_after;
    return 0;
  }
  cpu->host_return_valid = 0;
  return interp_tier_dispatch_popped_return(cpu, target24, site24 & 0xFFFFFF, s_after);
}

uint32_t cpu_dispatch_pc(CpuState *cpu, uint32_t target24, uint16_t s_after) {
  return cpu_dispatch_pc_from(cpu, target24, s_after, 0xFFFFFF);
}

uint32_t cpu_dispatch_call_pc(CpuState *cpu, uint32_t target24, uint32_t site24) {
  uint16_t ret = (uint16_t)(site24 + 2);
  cpu_write8(cpu, 0, cpu->S, (uint8_t)(ret >> 8));
  cpu->S--;
  cpu_write8(cpu, 0, cpu->S, (uint8_t)ret);
  cpu->S--;
  RecompFn fn = lookup_with_mirror(cpu, target24);
  if (fn) {
    s_dispatch_found1++;
    cpu->host_return_valid = 2;
    return fn(cpu);
  }
  s_dispatch_found0++;
  return interp_tier_run_call(cpu, target24, site24);
}

uint32_t cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target24, uint32_t site24,
                                     uint8_t return_size, void *passthrough) {
  RecompFn fn = lookup_with_mirror(cpu, target24);
  if (fn) {
    s_dispatch_found1++;
    cpu->host_return_valid = return_size;
    return fn(cpu);
  }
  s_dispatch_found0++;
  return interp_tier_run_call_frame(cpu, target24, site24, return_size, passthrough);
}

uint8_t cpu_dispatch_inline_arg_bytes(uint32_t addr24) {
  const DispatchEntry *row = find_row_or_mirror(addr24);
  return row ? row->inline_arg_bytes : 0;
}

const char *cpu_dispatch_entry_reason(uint32_t addr24, int variant_index) {
  const DispatchEntry *row = find_row_or_mirror(addr24);
  if (!row)
    return "missing_entry";
  if (!row->fn[variant_index & 3])
    return "missing_exact_variant";
  uint8_t bank = (uint8_t)(addr24 >> 16);
  if (bank != 0x7E && bank != 0x7F)
    return "compiled_entry_available_check_policy";
  const RamRoutineGuard *g = find_guard(addr24);
  if (!g)
    return "ram_guard_missing";
  // Hash the live bytes straight from work RAM: no bus side effects.
  uint32_t base = bank == 0x7F ? 0x10000u : 0u;
  uint32_t h = kFnv1a32Basis;
  uint16_t a = (uint16_t)addr24;
  for (uint32_t i = 0; i < g->len; ++i, ++a)
    h = fnv1a32(&g_ram[base + a], 1, h);
  return h == g->hash ? "compiled_entry_available_check_policy" : "ram_guard_mismatch";
}

int cpu_aot_rom_mapping_matches(uint32_t addr24, uint32_t rom_offset, uint32_t n) {
  if (!g_snes || !g_snes->cart || !g_snes->cart->rom)
    return 0;
  Cart *cart = g_snes->cart;
  if (n < 1 || n > 4 || rom_offset >= cart->romSize || cart->romSize - rom_offset < n)
    return 0;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t *p = cart_getRomPtr(cart, bank, (uint16_t)(addr24 + i));
    if (p != cart->rom + rom_offset + i)
      return 0;
  }
  return 1;
}

void cpu_dispatch_found_totals(uint64_t *native_hits, uint64_t *fallbacks) {
  if (native_hits)
    *native_hits = s_dispatch_found1;
  if (fallbacks)
    *fallbacks = s_dispatch_found0;
}

int cpu_dispatch_log_count() { return 0; }
const void *cpu_dispatch_log_at(int) { return nullptr; }

// The one 65816 register record that every native guest routine, the
// interpreter bridge and the frame drivers share, and the guest bus accessors
// over it.
//
// The accessors decode the 24-bit guest address as the main CPU sees it:
// work RAM directly, the register window through the register dispatcher,
// coprocessor windows through the cartridge, save RAM by a per-board offset,
// everything else as ROM through RomPtr. The work-RAM cases are decided here,
// inline; every other address takes the out-of-line slow path.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

static_assert(std::endian::native == std::endian::little,
              "guest words are loaded and stored as host words");

struct CpuState {
  uint16_t A;
  uint16_t X;
  uint16_t Y;
  uint16_t S;
  uint16_t D;
  uint8_t DB;
  uint8_t PB;
  // Size of the return address the caller of the running native routine
  // pushed: 2 after JSR, 3 after JSL, 0 when none.
  uint8_t host_return_valid;
  uint8_t P;  // packed C Z I D X M V N from bit 0; packed from the flag bytes before a push
  uint8_t m_flag;
  uint8_t x_flag;
  uint8_t e_flag;
  uint8_t n_flag;
  uint8_t v_flag;
  uint8_t z_flag;
  uint8_t c_flag;
  uint8_t i_flag;
  uint8_t d_flag;
  uint8_t open_bus;  // last byte on the data bus
  uint8_t *ram;      // 128 KiB work RAM: $7E:0000 at 0, $7F:0000 at 0x10000
  uint64_t cycles;
  uint64_t master_clock;
  uint64_t block_master_clock;  // master_clock at the start of the native block
};

extern CpuState g_cpu;

// Power-on values: S = $01FF, P = $34 with M, X, E and I set, everything else
// zero, ram = the given work RAM.
void cpu_state_init(CpuState *cpu, uint8_t *ram);

// P packed from the flag bytes (C Z I D X M V N from bit 0; a nonzero byte
// sets its bit; E has none).
inline uint8_t cpu_packed_p(const CpuState *cpu) {
  return (uint8_t)((cpu->c_flag ? 0x01 : 0) | (cpu->z_flag ? 0x02 : 0) | (cpu->i_flag ? 0x04 : 0) |
                   (cpu->d_flag ? 0x08 : 0) | (cpu->x_flag ? 0x10 : 0) | (cpu->m_flag ? 0x20 : 0) |
                   (cpu->v_flag ? 0x40 : 0) | (cpu->n_flag ? 0x80 : 0));
}

// E, M and X as bits 2, 1 and 0: the mode flags coverage records carry.
inline uint8_t cpu_mode_flags(const CpuState *cpu) {
  return (uint8_t)((cpu->e_flag ? 4 : 0) | (cpu->m_flag ? 2 : 0) | (cpu->x_flag ? 1 : 0));
}

// ---- Bus accessors (inline work-RAM cases, out-of-line rest) ----

uint8_t cpu_read8_slow(CpuState *cpu, uint8_t bank, uint16_t addr);
// The first byte of the 4 KiB page at bank:page (page a multiple of $1000)
// when the slow read path answers every address of it from the cartridge's
// ROM at consecutive bytes, or null. Lets hot read paths keep one pointer per
// page; the answer holds while the cartridge and save-RAM mapping stay.
const uint8_t *cpu_plain_rom_page(uint8_t bank, uint16_t page);
uint16_t cpu_read16_slow(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8_slow(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16_slow(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);

// Offers one CPU write to the write logs (width 1 or 2).
void cpu_wlog_note(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value, int width);

// Store hook for a window of work RAM the title names (work-RAM offset,
// 24-bit PC). Byte stores inside the window are reported by their offset;
// word stores with either byte inside it by their low offset, or by their
// high offset where report_high_mask has bit (low offset - first) set.
// Without a window the hook sees nothing.
struct CpuStageWindow {
  uint32_t first;  // first work-RAM offset of the window
  uint32_t count;  // its length in bytes, 0 = none
  uint32_t report_high_mask;
};
typedef void (*CpuStageWindowStoreHook)(uint32_t wram_offset, uint32_t pc24);
void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook);
void cpu_set_stage_window(const CpuStageWindow *window);  // null = none
const CpuStageWindow *cpu_stage_window();                  // count 0 when none
// See cpu_set_reg_write_observer (below).
typedef void (*CpuRegWriteObserver)(uint8_t bank, uint16_t addr, uint16_t value, int width);

// The CPU store hooks and write-log gates, one record, read inline by every
// store.
struct CpuStoreHooks {
  // Nonzero while a write log may want to see CPU writes: a per-routine
  // scope is open, or the address write log is on or not yet configured
  // (set until the address log has read its switches, so the first CPU
  // write configures it).
  uint8_t g_cpu_wlog_gate = 1;
  // The per-routine write log: -1 before the switches were read, 0 off, 1
  // on (file open).
  int8_t g_wlog_func_configured = -1;
  CpuStageWindowStoreHook g_cpu_stage_window_store_hook;
  CpuRegWriteObserver g_cpu_reg_write_observer;  // the one installed, or null
};
extern CpuStoreHooks g_cpu_hooks;

// The window tests for an installed hook (byte and word stores).
void cpu_stage_window_store8(uint32_t wram_offset);
void cpu_stage_window_store16(uint32_t wram_offset);

// Title hooks on every CPU store to work RAM (empty in this title). Inline,
// so that the stores around them keep their values in registers.
inline void debug_on_wram_write_byte(uint32_t offset, uint8_t old_value, uint8_t new_value) {}
inline void debug_on_wram_write_word(uint32_t offset, uint16_t old_value, uint16_t new_value) {}

// Tells the cartridge where the main CPU is on the bus (the SA-1 reads it).
inline void cpu_bus_report(uint8_t bank, uint16_t addr) {
  Snes *snes = g_snes;
  if (snes) cart_note_cpu_bus(snes->cart, bank, addr);
}

// The work-RAM end of every CPU store (17-bit offset): the store, the
// stage-window hook and the title's write hook.
inline __attribute__((always_inline)) void cpu_wram_store8(CpuState *cpu, uint32_t off,
                                                           uint8_t value) {
  uint8_t old = cpu->ram[off];
  cpu->ram[off] = value;
  if (g_cpu_hooks.g_cpu_stage_window_store_hook) cpu_stage_window_store8(off);
  debug_on_wram_write_byte(off, old, value);
}

// The same for a word that does not cross the end of its bank or window.
inline __attribute__((always_inline)) void cpu_wram_store16(CpuState *cpu, uint32_t off,
                                                            uint16_t value) {
  uint16_t old;
  memcpy(&old, cpu->ram + off, 2);
  memcpy(cpu->ram + off, &value, 2);
  if (g_cpu_hooks.g_cpu_stage_window_store_hook) cpu_stage_window_store16(off);
  debug_on_wram_write_word(off, old, value);
}

inline uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr) {
  uint32_t off;
  if ((uint8_t)(bank - 0x7E) < 2)
    off = (uint32_t)(bank & 1) << 16 | addr;
  else if (!(bank & 0x40) && addr < 0x2000)
    off = addr;
  else
    return cpu_read8_slow(cpu, bank, addr);
  cpu_bus_report(bank, addr);
  uint8_t v = cpu->ram[off];
  cpu->open_bus = v;
  return v;
}

inline uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr) {
  uint32_t off;
  if ((uint8_t)(bank - 0x7E) < 2 && addr != 0xFFFF)
    off = (uint32_t)(bank & 1) << 16 | addr;
  else if (!(bank & 0x40) && addr < 0x1FFF)
    off = addr;
  else
    return cpu_read16_slow(cpu, bank, addr);
  cpu_bus_report(bank, addr);
  uint16_t v;
  memcpy(&v, cpu->ram + off, 2);
  cpu->open_bus = (uint8_t)(v >> 8);
  return v;
}

inline void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) {
  uint32_t off;
  if ((uint8_t)(bank - 0x7E) < 2)
    off = (uint32_t)(bank & 1) << 16 | addr;
  else if (!(bank & 0x40) && addr < 0x2000)
    off = addr;
  else
    return cpu_write8_slow(cpu, bank, addr, value);
  cpu_bus_report(bank, addr);
  cpu->open_bus = value;
  if (g_cpu_hooks.g_cpu_wlog_gate) cpu_wlog_note(cpu, bank, addr, value, 1);
  cpu_wram_store8(cpu, off, value);
}

inline void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) {
  uint32_t off;
  if ((uint8_t)(bank - 0x7E) < 2 && addr != 0xFFFF)
    off = (uint32_t)(bank & 1) << 16 | addr;
  else if (!(bank & 0x40) && addr < 0x1FFF)
    off = addr;
  else
    return cpu_write16_slow(cpu, bank, addr, value);
  cpu_bus_report(bank, addr);
  if (g_cpu_hooks.g_cpu_wlog_gate) cpu_wlog_note(cpu, bank, addr, value, 2);
  cpu->open_bus = (uint8_t)(value >> 8);
  cpu_wram_store16(cpu, off, value);
}

// The read of an internal register $4200-$421F in an I/O bank, as
// cpu_read8 does it, with the address already decoded: polling loops read
// $4210-$4212 at every step. What ReadRegOpenBus gives for the range is the
// machine's register (recomp_read_internal_reg's), or the bus's byte
// without a machine; no APU port lies in it.
inline uint8_t cpu_read8_internal_reg(CpuState *cpu, uint8_t bank, uint16_t addr) {
  Snes *snes = g_snes;
  if (snes) cart_note_cpu_bus(snes->cart, bank, addr);
  g_main_cpu_cycles_estimate += 256;
  const uint8_t v = !snes ? cpu->open_bus : addr == 0x4212 ? snes_read_hvbjoy(snes) : snes_readReg(snes, addr);
  cpu->open_bus = v;
  return v;
}

// What the register dispatcher does with a store to $4200-$421F once the
// beam is synced: the HDMAEN and MEMSEL shadows, then the machine's
// register (what recomp_write_internal_reg does).
inline void cpu_internal_reg_store(Snes *snes, uint16_t addr, uint8_t value) {
  if (addr == 0x420C) g_tarvex_last_hdmaen = value;
  if (addr == 0x420D) g_memsel = value & 1;
  if (snes) snes_writeReg(snes, addr, value);
}

// Observer of every CPU store that reaches an I/O register (bank without
// bit 6, $2000-$5FFF), in program order: width 1 or 2 (a word store as one
// call). Null: none. For tests that compare two runs' register writes.
void cpu_set_reg_write_observer(CpuRegWriteObserver observer);  // g_cpu_hooks.g_cpu_reg_write_observer

// The store to an internal register $4200-$421F in an I/O bank, as
// cpu_write8 and the register dispatcher make it, with the address already
// decoded.
inline __attribute__((always_inline)) void cpu_write8_internal_reg(CpuState *cpu, uint8_t bank, uint16_t addr,
                                                                   uint8_t value) {
  cpu_bus_report(bank, addr);
  cpu->open_bus = value;
  if (g_cpu_hooks.g_cpu_wlog_gate) cpu_wlog_note(cpu, bank, addr, value, 1);
  if (g_cpu_hooks.g_cpu_reg_write_observer) g_cpu_hooks.g_cpu_reg_write_observer(bank, addr, value, 1);
  g_main_cpu_cycles_estimate += 256;
  Snes *snes = g_snes;
  if (snes) snes_sync_master_clock(snes, g_cpu.master_clock);
  cpu_internal_reg_store(snes, addr, value);
}

// The same accesses with the bus time charged to master_clock first.
uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t addr);
uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);

// Master clocks of one access at a 24-bit address: 6, 8 or 12. Inline: the
// interpreter asks it for every bus access.
inline uint32_t cpu_region_speed(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank >= 0x40 && bank < 0x80) return 8;
  if (bank >= 0xC0) return g_memsel ? 6 : 8;
  if (addr >= 0x8000) return (bank >= 0x80 && g_memsel) ? 6 : 8;
  if (addr < 0x2000) return 8;
  if (addr < 0x4000) return 6;
  if (addr < 0x4200) return 12;
  if (addr < 0x6000) return 6;
  return 8;
}

// The speed of every address of a 4 KiB page that lies outside the I/O
// banks' low halves (banks $00-$3F and $80-$BF below $8000): 8 master clocks,
// 6 in banks $80-$FF while MEMSEL selects fast ROM. The interpreter's views
// lie only in such pages.
inline uint32_t cpu_page_speed_outside_io(uint32_t addr24) {
  return (addr24 & 0x800000) && g_memsel ? 6 : 8;
}

// Offset into save RAM for an address under the board, or 0xFFFFFFFF.
uint32_t cpu_sram_offset(uint8_t bank, uint16_t addr);

// Called by every native entry wrapper with its own name; does nothing, and
// inline so that the entry pays no call for it.
inline void cpu_dbg_funcname(const char *) {}

// CPU internal registers $4200-$421F, forwarded to the machine.
void recomp_write_internal_reg(uint16_t addr, uint8_t value);
uint8_t recomp_read_internal_reg(uint16_t addr);

// ---- Write logs ----

// Per-routine write log: whether a scope may open now (reads the switches
// on first use), open one for a routine, close the open one.
int wlog_scope_available();
void wlog_scope_enter(const char *name);
void wlog_scope_exit();
// g_cpu_hooks.g_wlog_func_configured tells whether it is configured.
// True when the name begins with the per-routine log's routine prefix.
bool wlog_scope_name_matches(const char *name);

// The machine's own work-RAM writes (17-bit offset) for the address log.
void wlog_addr_note_direct(uint32_t offset, uint8_t value, const char *via);
// Closes the write logs; they start afresh, from the switches' values then,
// at the next write.
void wlog_switches_reload();

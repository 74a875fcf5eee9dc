// The guest memory buffers and the process-wide pointers and counters that
// the machine, the bus accessors and the register dispatcher share. They
// depend on nothing of the machine, so they live at the bottom of the machine layer where
// every layer above can reach them.
#pragma once

#include <cstdint>

#include "platform/byte_order.h"

struct Snes;
struct Ppu;
struct Dma;

// 128 KiB work RAM: $7E:0000 at 0, $7F:0000 at 0x10000.
extern uint8_t g_ram[131072];
// The cartridge's ROM image and save RAM, published when the machine starts.
extern uint8_t *g_rom;
extern uint8_t *g_sram;
extern int32_t g_sram_size;
// Bit 0 of the last MEMSEL ($420D) write: FastROM.
extern uint8_t g_memsel;
// Counters the APU pacing reads: +256 per register access, and per APU-port
// access for the second.
extern uint64_t g_main_cpu_cycles_estimate;
extern uint64_t g_apu_pace_cycles_estimate;
// Frames run since the last reset.
extern int32_t snes_frame_counter;

// The machine record, created once by SnesInit, and its PPU and DMA records.
extern Snes *g_snes;
extern Ppu *g_ppu;
extern Dma *g_dma;

// Set while the interpreter bridge drives the APU itself (a run is active and
// not inside a bounce): the machine then leaves the auto-joypad beam alone.
// Every writer stores 0 or 1 (a rollback blob holding anything else is
// refused on load), so interp_apu_driving reads its first byte alone.
extern int g_interp_apu_driving;
inline bool interp_apu_driving() { return switch_byte_on(g_interp_apu_driving); }

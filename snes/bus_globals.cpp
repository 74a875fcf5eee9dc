// The guest memory buffers and the process-wide pointers and counters the bus
// accessors, the machine bring-up and the register dispatcher share.
#include "snes/bus_globals.h"

alignas(64) uint8_t g_ram[131072];
uint8_t *g_rom = nullptr;
uint8_t *g_sram = nullptr;
int32_t g_sram_size = 0;
uint8_t g_memsel = 0;
uint64_t g_main_cpu_cycles_estimate = 0;
uint64_t g_apu_pace_cycles_estimate = 0;
int32_t snes_frame_counter = 0;
Ppu *g_ppu = nullptr;
Dma *g_dma = nullptr;
Snes *g_snes = nullptr;
int g_interp_apu_driving = 0;

// The ROM loader's verdict on an image, without loading it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether snes_loadRom would refuse these bytes (too short, too large, a
// board it does not model), and its reason without the newline; loads and
// prints nothing. A null reason buffer is allowed.
bool snes_rom_refusal(const uint8_t *data, size_t length, char *why, size_t why_size);
// The save RAM size in bytes snes_loadRom gives the cartridge of these bytes
// (0: it has none), or false with the refusal as snes_rom_refusal words it.
bool snes_rom_sram_size(const uint8_t *data, size_t length, uint32_t *size, char *why, size_t why_size);

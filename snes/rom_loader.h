// The ROM loader's verdict on an image, without loading it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether snes_loadRom would refuse these bytes (too short, too large, a
// board it does not model), and its reason without the newline; loads and
// prints nothing. A null reason buffer is allowed.
bool snes_rom_refusal(const uint8_t *data, size_t length, char *why, size_t why_size);

// CRC-32 as used by IEEE 802.3 and ZIP (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds bytes into a CRC-32 register with no initial or final inversion, so a
// computation can be continued over several buffers.
uint32_t crc32_update(uint32_t crc, const void *data, size_t length);

// The standard CRC-32 of a buffer: register started at 0xFFFFFFFF, result
// inverted. crc32_compute("123456789", 9) == 0xCBF43926.
uint32_t crc32_compute(const void *data, size_t length);

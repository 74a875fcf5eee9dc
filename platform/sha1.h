// SHA-1 (FIPS 180-4), one-shot.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the 20-byte digest (five big-endian words) of the buffer.
void sha1_compute(const void *data, size_t length, uint8_t out[20]);

// The compression function over one 64-byte block.
void sha1_block(uint32_t state[5], const uint8_t block[64]);

// SHA-256 (FIPS 180-4), one-shot.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the 32-byte digest of the buffer.
void sha256_compute(const void *data, size_t length, uint8_t out[32]);

// The compression function over one 64-byte block.
void sha256_block(uint32_t state[8], const uint8_t block[64]);

// Lower-case hexadecimal form of a digest into 65 bytes.
void rom_digest_hex(const uint8_t digest[32], char out[65]);

// The launcher's checksums under its own names; the implementations are the
// platform layer's (one CRC-32, SHA-256 and SHA-1 for the whole program).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t recompui_crc32_compute(const void *data, uint64_t size);  // 0 for no data
void recompui_sha256_compute(const void *data, uint64_t size, uint8_t out[32]);
void recompui_sha1_compute(const void *data, uint64_t size, uint8_t out[20]);
// 40 lower-case hexadecimal digits and a NUL.
void recompui_sha1_hex(const uint8_t digest[20], char out[41]);

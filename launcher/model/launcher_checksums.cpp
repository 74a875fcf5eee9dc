// The launcher's checksum entries over the platform's CRC-32, SHA-256, SHA-1.
#include "launcher/model/launcher_checksums.h"

#include "platform/crc32.h"
#include "platform/sha1.h"
#include "platform/sha256.h"

uint32_t recompui_crc32_compute(const void *data, uint64_t size) {
  // Null or empty data never reaches the platform function. bps_apply gets its checksum of an
  // empty source or target from here.
  if (!data || !size) return 0;
  return crc32_compute(data, (size_t)size);
}

void recompui_sha256_compute(const void *data, uint64_t size, uint8_t out[32]) {
  // Null data is hashed as an empty message: the platform function gets a valid address with
  // length 0.
  static const uint8_t kNone = 0;
  sha256_compute(data ? data : &kNone, data ? (size_t)size : 0, out);
}

void recompui_sha1_compute(const void *data, uint64_t size, uint8_t out[20]) {
  static const uint8_t kNone = 0;
  sha1_compute(data ? data : &kNone, data ? (size_t)size : 0, out);
}

void recompui_sha1_hex(const uint8_t digest[20], char out[41]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 20; i++) {
    // The high half of each byte comes first, so 0xA7 becomes "a7".
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 15];
  }
  out[40] = 0;
}

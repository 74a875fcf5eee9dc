// CRC-32 (IEEE 802.3 / ZIP, reflected polynomial 0xEDB88320).
#include "platform/crc32.h"

namespace {

// Slicing by eight: entry[0] is the classic byte table; entry[k][n] is the
// register change of byte n followed by k zero bytes, so eight input bytes
// fold into the register with eight independent lookups in place of a chain
// of eight dependent ones.
struct Crc32Table {
  uint32_t entry[8][256];
};

// Built by the first caller under the C++ static-initialisation guard, so a
// second thread can never see it half-built.
const Crc32Table &crc32_table() {
  static const Crc32Table table = [] {
    Crc32Table t{};
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++)
        c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t.entry[0][n] = c;
    }
    for (int k = 1; k < 8; k++)
      for (uint32_t n = 0; n < 256; n++) {
        uint32_t prev = t.entry[k - 1][n];
        t.entry[k][n] = (prev >> 8) ^ t.entry[0][prev & 0xFF];
      }
    return t;
  }();
  return table;
}

// The four bytes at p as a little-endian word, whatever the host's byte
// order and alignment.
inline uint32_t crc32_load_le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
  if (!data || length == 0)
    return crc;
  const Crc32Table &t = crc32_table();
  const uint8_t *p = (const uint8_t *)data;
  while (length >= 8) {
    uint32_t lo = crc32_load_le32(p) ^ crc;
    uint32_t hi = crc32_load_le32(p + 4);
    crc = t.entry[7][lo & 0xFF] ^ t.entry[6][(lo >> 8) & 0xFF] ^ t.entry[5][(lo >> 16) & 0xFF] ^
          t.entry[4][lo >> 24] ^ t.entry[3][hi & 0xFF] ^ t.entry[2][(hi >> 8) & 0xFF] ^
          t.entry[1][(hi >> 16) & 0xFF] ^ t.entry[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length--)
    crc = (crc >> 8) ^ t.entry[0][(crc ^ *p++) & 0xFF];
  return crc;
}

uint32_t crc32_compute(const void *data, size_t length) {
  return crc32_update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

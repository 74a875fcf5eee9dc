// CRC-32 (IEEE 802.3 / ZIP, reflected polynomial 0xEDB88320).
#include "platform/crc32.h"

namespace {

struct Crc32Table {
  uint32_t entry[256];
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
      t.entry[n] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
  if (!data || length == 0)
    return crc;
  const uint32_t *k = crc32_table().entry;
  const uint8_t *p = (const uint8_t *)data;
  for (size_t i = 0; i < length; i++)
    crc = (crc >> 8) ^ k[(crc ^ p[i]) & 0xFF];
  return crc;
}

uint32_t crc32_compute(const void *data, size_t length) {
  return crc32_update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

// A 64-bit digest, eight bytes a step: the font atlas cache's key and the
// frame loop's picture comparison (the inputs are megabytes of fonts or a
// frame's draw lists).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct Digest {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void mix(uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
  }
  void bytes(const void *data, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    mix(n);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      memcpy(&v, p + i, 8);
      mix(v);
    }
    uint64_t tail = 0;
    if (n > i) memcpy(&tail, p + i, n - i);
    mix(tail);
  }
  template <typename T>
  void value(const T &v) {
    bytes(&v, sizeof v);
  }
};

// What the patch fuzz entry points share: the source every patch is applied
// to, the little-endian words of a BPS footer, and a read of a whole result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline void fuzz_put_le32(std::vector<uint8_t> *out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back((uint8_t)(v >> (8 * i)));
}

// 4096 bytes of a fixed pattern, made once; an input applies its patch to
// a prefix of it.
inline const uint8_t *fuzz_patch_source() {
  static uint8_t source[4096];
  static bool filled = false;
  if (!filled) {
    for (size_t i = 0; i < sizeof source; ++i) source[i] = (uint8_t)(i * 37 + 11);
    filled = true;
  }
  return source;
}

// Touches every byte of a result so the sanitizer sees its whole length.
inline void fuzz_touch_all(const uint8_t *out, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum = (uint8_t)(sum ^ out[i]);
  volatile uint8_t sink = sum;
  (void)sink;
}

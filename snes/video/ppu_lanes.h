// The drawers' eight-lane groups: the vector types both the layer drawer and
// the compositor work in, and the equality tests of groups.
#pragma once

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ppu_lanes {

typedef uint8_t V8u8 __attribute__((vector_size(8)));
typedef uint16_t V8u16 __attribute__((vector_size(16)));

// Whether two groups of eight entries are equal.
__attribute__((always_inline)) inline bool SameEight(V8u16 a, V8u16 b) {
#ifdef __SSE2__
  __m128i ai, bi;
  memcpy(&ai, &a, 16);
  memcpy(&bi, &b, 16);
  return _mm_movemask_epi8(_mm_cmpeq_epi16(ai, bi)) == 0xFFFF;
#else
  return memcmp(&a, &b, 16) == 0;
#endif
}

// Whether the 32 entries at p (four groups) all equal the lanes of v, in
// one test.
__attribute__((always_inline)) inline bool SameFourGroups(const uint16_t *p, V8u16 v) {
#ifdef __SSE2__
  __m128i a, b, c, d, vi;
  memcpy(&a, p, 16);
  memcpy(&b, p + 8, 16);
  memcpy(&c, p + 16, 16);
  memcpy(&d, p + 24, 16);
  memcpy(&vi, &v, 16);
  const __m128i all = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(a, vi), _mm_cmpeq_epi16(b, vi)),
                                    _mm_and_si128(_mm_cmpeq_epi16(c, vi), _mm_cmpeq_epi16(d, vi)));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  for (int k = 0; k < 32; k += 8) {
    V8u16 g;
    memcpy(&g, p + k, 16);
    if (!SameEight(g, v)) return false;
  }
  return true;
#endif
}

}  // namespace ppu_lanes

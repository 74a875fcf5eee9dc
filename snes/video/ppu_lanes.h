// The drawers' eight-lane groups: the vector types both the layer drawer and
// the compositor work in, and the one equality test of two groups.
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

}  // namespace ppu_lanes

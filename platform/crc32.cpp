// CRC-32 (IEEE 802.3 / ZIP, reflected polynomial 0xEDB88320).
#include "platform/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KVL_CRC32_CLMUL 1
#endif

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

#if KVL_CRC32_CLMUL
// Carry-less multiplication (PCLMULQDQ) folds 64 bytes per step into four
// 128-bit remainders, then those into one, which a Barrett reduction turns
// into the register: the method of Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", with its constants for
// the reflected polynomial 0xEDB88320 (x^n mod P for the fold distances,
// floor(x^64 / P) and P itself). Sixteen bytes are read per load, so a
// sanitized build checks a sixteenth of the reads the tables take.
// `length` is at least 64 and a multiple of 16.
#define KVL_CRC32_TARGET __attribute__((target("pclmul,sse2")))

KVL_CRC32_TARGET inline __m128i crc32_load(const uint8_t *q) { return _mm_loadu_si128((const __m128i *)q); }

// a folded over the distance whose two constants k holds, then b added.
KVL_CRC32_TARGET inline __m128i crc32_fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

KVL_CRC32_TARGET uint32_t crc32_clmul(uint32_t crc, const uint8_t *p, size_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // 512-bit fold
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // 128-bit fold
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);              // 64 to 32 bits
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // mu and P
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(crc32_load(p), _mm_cvtsi32_si128((int)crc));
  __m128i x2 = crc32_load(p + 16), x3 = crc32_load(p + 32), x4 = crc32_load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = crc32_fold(x1, k1k2, crc32_load(p));
    x2 = crc32_fold(x2, k1k2, crc32_load(p + 16));
    x3 = crc32_fold(x3, k1k2, crc32_load(p + 32));
    x4 = crc32_fold(x4, k1k2, crc32_load(p + 48));
  }
  x1 = crc32_fold(x1, k3k4, x2);
  x1 = crc32_fold(x1, k3k4, x3);
  x1 = crc32_fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = crc32_fold(x1, k3k4, crc32_load(p));
  // 128 bits to 64 (with 32 zero bits appended), then to 32.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  // Barrett reduction to the 32-bit register.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x1, t), 4));
}

bool crc32_has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t length) {
  if (!data || length == 0)
    return crc;
  const Crc32Table &t = crc32_table();
  const uint8_t *p = (const uint8_t *)data;
#if KVL_CRC32_CLMUL
  if (length >= 64 && crc32_has_clmul()) {
    const size_t whole = length & ~(size_t)15;
    crc = crc32_clmul(crc, p, whole);
    p += whole;
    length -= whole;
  }
#endif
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

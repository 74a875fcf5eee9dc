// SHA-1 (FIPS 180-4), one-shot: whole blocks straight from the data, the
// tail and padding in one local block.
#include "platform/sha1.h"

#include <cstring>

namespace {
// Hashes a whole buffer in one call. sha1_compute feeds full 64-byte blocks directly to
// sha1_block, then pads the remainder in a local buffer and feeds that too. The five state words
// carry the result from block to block, so blocks must be processed in order.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

void sha1_block(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++)
    w[t] = (uint32_t)block[t * 4] << 24 | (uint32_t)block[t * 4 + 1] << 16 | (uint32_t)block[t * 4 + 2] << 8 |
           (uint32_t)block[t * 4 + 3];
  for (int t = 16; t < 80; t++) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; t++) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    const uint32_t tmp = rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = tmp;
  }
  // Adding to the old state, not replacing it, chains this block to the ones before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void sha1_compute(const void *data, size_t length, uint8_t out[20]) {
  uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  const uint8_t *p = static_cast<const uint8_t *>(data);
  size_t left = length;
  for (; left >= 64; left -= 64, p += 64) sha1_block(state, p);
  uint8_t tail[128] = {};
  // The guard keeps memcpy from being called with a null pointer when data is null and length is
  // 0.
  if (left) memcpy(tail, p, left);
  tail[left] = 0x80;
  // The 0x80 marker and the 8-byte length need 9 bytes: a remainder of 55 still fits one block, 56
  // needs two.
  const size_t blocks = left + 9 > 64 ? 2 : 1;
  const uint64_t bits = (uint64_t)length * 8;
  for (int i = 0; i < 8; i++) tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (8 * i));
  for (size_t i = 0; i < blocks; i++) sha1_block(state, tail + 64 * i);
  for (int i = 0; i < 5; i++) {
    out[i * 4] = (uint8_t)(state[i] >> 24);
    out[i * 4 + 1] = (uint8_t)(state[i] >> 16);
    out[i * 4 + 2] = (uint8_t)(state[i] >> 8);
    out[i * 4 + 3] = (uint8_t)state[i];
  }
}

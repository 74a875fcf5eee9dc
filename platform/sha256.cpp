// SHA-256 (FIPS 180-4), one-shot.
#include "platform/sha256.h"

#include <cstring>

namespace {

// Hashes a whole buffer in one call and can render the digest as hexadecimal text. sha256_compute
// starts from the fixed initial state, passes full blocks and then the padded tail through
// sha256_block, and writes the state words out big-endian. The table here supplies one constant
// for each of the 64 rounds.
const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint32_t kSha256Init[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must lie between 1 and 31, as a shift by 32 would be undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// Updates state in place. Bytes are assembled by shifts, so the result depends on neither the
// host's byte order nor the alignment of block.
void sha256_block(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int t = 0; t < 16; t++)
    w[t] = (uint32_t)block[t * 4] << 24 | (uint32_t)block[t * 4 + 1] << 16 |
           (uint32_t)block[t * 4 + 2] << 8 | (uint32_t)block[t * 4 + 3];
  // Each later word mixes four earlier ones, so the schedule has to be filled in ascending order.
  for (int t = 16; t < 64; t++) {
    uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < 64; t++) {
    uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + S1 + ch + kSha256K[t] + w[t];
    uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = S0 + maj;
    // The variables shift from h down to a, so each is copied before it is overwritten; t1 and t2
    // were computed from the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

void sha256_compute(const void *data, size_t length, uint8_t out[32]) {
  uint32_t state[8];
  memcpy(state, kSha256Init, sizeof(state));
  const uint8_t *p = (const uint8_t *)data;
  // A null pointer is hashed as an empty message, whatever length was passed. This has to come
  // before the block count and the bit length are derived.
  if (!p)
    length = 0;
  size_t whole = length / 64;
  for (size_t i = 0; i < whole; i++)
    sha256_block(state, p + i * 64);

  uint8_t tail[128] = {0};
  size_t rest = length % 64;
  if (rest)
    memcpy(tail, p + whole * 64, rest);
  tail[rest] = 0x80;
  // Marker and length take 9 bytes, so 55 remaining bytes fill one block exactly and 56 spill into
  // a second.
  size_t blocks = rest <= 55 ? 1 : 2;
  // The bit length covers the whole message, not just the tail, and goes big-endian into the last
  // 8 bytes of the final block.
  uint64_t bits = (uint64_t)length * 8;
  for (int i = 0; i < 8; i++)
    tail[blocks * 64 - 1 - i] = (uint8_t)(bits >> (8 * i));
  for (size_t i = 0; i < blocks; i++)
    sha256_block(state, tail + i * 64);

  for (int i = 0; i < 8; i++) {
    out[i * 4] = (uint8_t)(state[i] >> 24);
    out[i * 4 + 1] = (uint8_t)(state[i] >> 16);
    out[i * 4 + 2] = (uint8_t)(state[i] >> 8);
    out[i * 4 + 3] = (uint8_t)state[i];
  }
}

// Two lower-case digits per byte, leading zeros kept, so 0x0A becomes "0a" and the text is always
// 64 characters plus the terminator.
void rom_digest_hex(const uint8_t digest[32], char out[65]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; i++) {
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 15];
  }
  out[64] = 0;
}

// CRC-32 and SHA-256 against their published test vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/sha256.h"

namespace {

std::string hex(const uint8_t d[32]) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; i++) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

std::string sha_hex(const std::string &msg) {
  uint8_t d[32];
  sha256_compute(msg.data(), msg.size(), d);
  return hex(d);
}

}  // namespace

TEST(Crc32, PublishedCheckValues) {
  EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute("", 0), 0u);
  const char *fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(crc32_compute(fox, strlen(fox)), 0x414FA339u);
}

TEST(Crc32, UpdateIsRawRegisterWithoutInversion) {
  EXPECT_EQ(crc32_update(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
  EXPECT_EQ(crc32_update(0, "", 0), 0u);
  EXPECT_EQ(crc32_update(0x12345678u, "", 0), 0x12345678u);
  // A register started at 0 over one zero byte stays 0 (table entry 0).
  uint8_t zero = 0;
  EXPECT_EQ(crc32_update(0, &zero, 1), 0u);
  // Entry 1 of the reflected table.
  uint8_t one = 1;
  EXPECT_EQ(crc32_update(0, &one, 1), 0x77073096u);
}

TEST(Crc32, PiecesGiveTheSameRegisterAsOneBuffer) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = (uint8_t)(i * 7 + 3);
  uint32_t whole = crc32_update(0xFFFFFFFFu, data.data(), data.size());
  const size_t cuts[] = {0, 1, 63, 64, 500, 999, 1000};
  for (size_t cut : cuts) {
    uint32_t r = crc32_update(0xFFFFFFFFu, data.data(), cut);
    r = crc32_update(r, data.data() + cut, data.size() - cut);
    EXPECT_EQ(r, whole) << "cut at " << cut;
  }
}

// The byte-at-a-time register update, one table lookup per byte: the form
// the eight-byte folding must agree with for every length, alignment and
// starting register.
static uint32_t checksums_crc32_bytewise(uint32_t crc, const uint8_t *p, size_t n) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  for (size_t i = 0; i < n; i++)
    crc = (crc >> 8) ^ table[(crc ^ p[i]) & 0xFF];
  return crc;
}

// crc32_update against the bytewise update for every length from first to
// last at every offset below offsets, each from a random register.
static void ExpectEveryLengthMatchesBytewise(std::mt19937 &gen, const std::vector<uint8_t> &pool, size_t offsets,
                                             size_t first, size_t last) {
  for (size_t off = 0; off < offsets; off++)
    for (size_t len = first; len <= last; len++) {
      const uint8_t *p = pool.data() + off;
      uint32_t start = gen();
      ASSERT_EQ(crc32_update(start, p, len), checksums_crc32_bytewise(start, p, len))
          << "offset " << off << " length " << len;
    }
}

TEST(Crc32, EightByteFoldingMatchesTheBytewiseUpdateOverRandomBuffers) {
  std::mt19937 gen(0x98C3u);
  std::vector<uint8_t> pool(4096 + 16);
  for (auto &b : pool)
    b = (uint8_t)gen();
  // Every length up to 40 at every offset within 8 (short tails, unaligned
  // starts), then random long buffers with random starting registers.
  ExpectEveryLengthMatchesBytewise(gen, pool, 8, 0, 40);
  for (int round = 0; round < 200; round++) {
    size_t off = gen() % 16, len = gen() % 4096;
    for (size_t i = 0; i < len; i++)
      pool[off + i] = (uint8_t)gen();
    const uint8_t *p = pool.data() + off;
    uint32_t start = round == 0 ? 0xFFFFFFFFu : gen();
    ASSERT_EQ(crc32_update(start, p, len), checksums_crc32_bytewise(start, p, len))
        << "round " << round << " offset " << off << " length " << len;
    ASSERT_EQ(crc32_compute(p, len), checksums_crc32_bytewise(0xFFFFFFFFu, p, len) ^ 0xFFFFFFFFu);
  }
}

// From 64 bytes on, the update folds sixteen bytes at a time by carry-less
// multiplication where the processor has it (the tables take the tail):
// every length from the first fold to past the 64-byte loop's boundaries, at
// every offset within 16, and a work-RAM-sized buffer.
TEST(Crc32, CarryLessFoldingMatchesTheBytewiseUpdateAtEveryLength) {
  std::mt19937 gen(0x5EEDu);
  std::vector<uint8_t> pool(0x20000 + 32);
  for (auto &b : pool)
    b = (uint8_t)gen();
  ExpectEveryLengthMatchesBytewise(gen, pool, 16, 41, 400);
  for (size_t off : {size_t(0), size_t(13)}) {
    const uint8_t *p = pool.data() + off;
    EXPECT_EQ(crc32_compute(p, 0x20000), checksums_crc32_bytewise(0xFFFFFFFFu, p, 0x20000) ^ 0xFFFFFFFFu) << off;
  }
}

TEST(Sha256, Fips180Examples) {
  EXPECT_EQ(sha_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
  EXPECT_EQ(sha_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PaddingBoundaries) {
  // 55 bytes pad into one block, 56 into two; 64 is one whole block plus a
  // padding block.
  struct Case {
    size_t n;
    const char *digest;
  };
  const Case kCases[] = {
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(sha_hex(std::string(c.n, 'a')), c.digest) << c.n << " bytes";
}

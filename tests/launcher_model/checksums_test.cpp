// The launcher's checksums against the published check values and the
// FIPS 180-4 vectors, including the one- and two-block message endings.
#include <gtest/gtest.h>

#include <string>

#include "launcher/model/launcher_checksums.h"
#include "platform/sha256.h"

namespace {

// The buffer is 41 bytes because a 20-byte digest prints as 40 hex digits, and the terminator ends
// the string built on return.
std::string sha1_hex(const std::string &msg) {
  uint8_t d[20];
  recompui_sha1_compute(msg.data(), msg.size(), d);
  char hex[41];
  recompui_sha1_hex(d, hex);
  return hex;
}

std::string sha256_hex(const std::string &msg) {
  uint8_t d[32];
  recompui_sha256_compute(msg.data(), msg.size(), d);
  char hex[65];
  rom_digest_hex(d, hex);
  return hex;
}

// 0xCBF43926 is the standard CRC-32 check value for the nine digits. A length of zero must give 0
// whether the pointer is null or not, so the length alone decides that nothing is read.
TEST(LauncherChecksums, Crc32CheckValueAndNoData) {
  EXPECT_EQ(recompui_crc32_compute("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(recompui_crc32_compute(nullptr, 0), 0u);
  EXPECT_EQ(recompui_crc32_compute("x", 0), 0u);
}

struct Vector {
  std::string message;
  const char *sha1;
  const char *sha256;
};

// Both hashes append one marker byte and an 8-byte length, then fill up to 64-byte blocks. 55
// letters give 55 + 1 + 8 = 64, exactly one block, while 56 push the length into a second block.
// 64 letters fill a block and leave the second for padding alone. The million letters are 15625
// full blocks.
TEST(LauncherChecksums, Sha1AndSha256Vectors) {
  const Vector kVectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a",
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699",
       "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
       "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d",
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector &v : kVectors) {
    // The length is printed on failure because it tells the rows apart.
    EXPECT_EQ(sha1_hex(v.message), v.sha1) << v.message.size();
    EXPECT_EQ(sha256_hex(v.message), v.sha256) << v.message.size();
  }
}

}  // namespace

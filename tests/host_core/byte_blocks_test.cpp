// The host's byte blocks: the growable byte array and the packed memory
// block lookups.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/byte_blocks.h"

namespace {

TEST(ByteArrayTest, GrowsAndKeepsData) {
  ByteArray a = {};
  ByteArray_AppendData(&a, "abc", 3);
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.capacity, 8u);  // max(3, 0 + 0 + 8)
  ByteArray_AppendData(&a, "defghij", 7);
  EXPECT_EQ(a.size, 10u);
  EXPECT_EQ(a.capacity, 20u);  // 8 + 4 + 8
  EXPECT_EQ(memcmp(a.data, "abcdefghij", 10), 0);
  ByteArray_Resize(&a, 100);
  EXPECT_EQ(a.size, 100u);
  EXPECT_EQ(a.capacity, 100u);
  EXPECT_EQ(memcmp(a.data, "abcdefghij", 10), 0);
  ByteArray_Resize(&a, 2);
  EXPECT_EQ(a.size, 2u);
  EXPECT_EQ(a.capacity, 100u);
  ByteArray_Destroy(&a);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 2u);  // size and capacity stay
}

// --- packed memory blocks ---

std::vector<uint8_t> Le16(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
void Put(std::vector<uint8_t> &v, const std::vector<uint8_t> &more) {
  v.insert(v.end(), more.begin(), more.end());
}
std::string AsString(MemBlk b) {
  return b.ptr ? std::string((const char *)b.ptr, b.size) : std::string("<empty>");
}

TEST(MemBlkTest, FindIndexWithoutRemapping) {
  // Offsets 2, 3 (16-bit): elements "ab", "c" and the rest "def".
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, Le16(3));
  Put(blk, {'a', 'b', 'c', 'd', 'e', 'f'});
  Put(blk, Le16(0x8000 | 2));
  MemBlk m = {blk.data(), blk.size()};
  const char *want[] = {"ab", "c", "def", "<empty>", "<empty>"};
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(AsString(FindIndexInMemblk(m, i)), want[i]) << i;

  // 32-bit offsets.
  std::vector<uint8_t> wide = {1, 0, 0, 0, 'x', 'y', 'z'};
  Put(wide, Le16(1));
  MemBlk w = {wide.data(), wide.size()};
  EXPECT_EQ(AsString(FindIndexInMemblk(w, 0)), "x");
  EXPECT_EQ(AsString(FindIndexInMemblk(w, 1)), "yz");
}

TEST(MemBlkTest, FindIndexWithRemapping) {
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, Le16(3));
  Put(blk, {'a', 'b', 'c', 'd', 'e', 'f'});
  Put(blk, {2, 0, 1});  // requested index -> element index
  Put(blk, Le16(2));    // n
  Put(blk, Le16(0xC000 | 2));
  MemBlk m = {blk.data(), blk.size()};
  const char *want[] = {"def", "ab", "c", "<empty>"};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(AsString(FindIndexInMemblk(m, i)), want[i]) << i;
}

TEST(MemBlkTest, FindIndexRefusesMalformedBlocks) {
  uint8_t one = 0;
  EXPECT_EQ(FindIndexInMemblk({&one, 1}, 0).ptr, nullptr);
  EXPECT_EQ(FindIndexInMemblk({nullptr, 0}, 0).ptr, nullptr);
  // Offset table larger than the data area.
  std::vector<uint8_t> big_count = {0, 0};
  Put(big_count, Le16(0x8000 | 50));
  EXPECT_EQ(FindIndexInMemblk({big_count.data(), big_count.size()}, 0).ptr, nullptr);
  // An offset that points past the data area, and one that runs backwards.
  std::vector<uint8_t> past;
  Put(past, Le16(40));
  Put(past, {'a', 'b'});
  Put(past, Le16(0x8000 | 1));
  EXPECT_EQ(FindIndexInMemblk({past.data(), past.size()}, 0).ptr, nullptr);
  std::vector<uint8_t> back;
  Put(back, Le16(2));
  Put(back, Le16(1));
  Put(back, {'a', 'b'});
  Put(back, Le16(0x8000 | 2));
  EXPECT_EQ(FindIndexInMemblk({back.data(), back.size()}, 1).ptr, nullptr);
  // A remapping table that does not fit.
  std::vector<uint8_t> remap = {1, 0};
  Put(remap, Le16(0xC000 | 40));
  EXPECT_EQ(FindIndexInMemblk({remap.data(), remap.size()}, 0).ptr, nullptr);
}

TEST(MemBlkTest, FindAddrMapsRangesByTheirKey) {
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, {0x00, 0x80, 0x00, 0x00, 0x80, 0x01});  // keys $008000, $018000
  Put(blk, {0x10, 0x00, 0x00, 0x20, 0x00, 0x00});  // values $10, $20
  blk.resize(64, 0xEE);
  MemBlk m = {blk.data(), blk.size()};
  struct Case {
    uint32_t addr;
    long offset;  // -1: null
  };
  const Case cases[] = {
      {0x008000, 0x10}, {0x008005, 0x15}, {0x018000, 0x20}, {0x018003, 0x23},
      {0x007FFF, -1},   {0x020000, -1},   {0x01801F, 0x3F}, {0x018020, -1},
  };
  for (const Case &c : cases) {
    const uint8_t *p = FindAddrInMemblk(m, c.addr);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr) << std::hex << c.addr;
    }
    else EXPECT_EQ(p, blk.data() + c.offset) << std::hex << c.addr;
  }
  EXPECT_EQ(FindAddrInMemblk({blk.data(), 13}, 0x008000), nullptr);  // shorter than 2 + 6c
  EXPECT_EQ(FindAddrInMemblk({blk.data(), 1}, 0x008000), nullptr);
}

TEST(ByteArrayDeathTest, ByteArrayAllocationFailureEndsThroughDie) {
  EXPECT_EXIT(
      {
        ByteArray a = {};
        a.size = SIZE_MAX - 2;
        a.capacity = SIZE_MAX - 2;
        ByteArray_AppendData(&a, "abcdef", 6);
      },
      ::testing::ExitedWithCode(1), "Error: memory allocation failed");
}

}  // namespace

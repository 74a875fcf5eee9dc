// The guard wrapper: identity rules, layout, and what opening refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "services/snapshot_guard.h"

namespace {

std::vector<uint8_t> wrap(const std::vector<uint8_t> &payload, const char *identity) {
  std::vector<uint8_t> buf(payload.size() + kSnapshotGuardOverhead, 0xCC);
  memcpy(buf.data() + kSnapshotGuardHeaderSize, payload.data(), payload.size());
  const uint64_t n = snes_snapshot_guard_finish(buf.data(), buf.size(), payload.size(), identity);
  EXPECT_EQ(n, buf.size());
  return buf;
}

bool opens(const std::vector<uint8_t> &buf, const char *identity) {
  const uint8_t *p = nullptr;
  uint64_t n = 0;
  return snes_snapshot_guard_open(buf.data(), buf.size(), identity, &p, &n) == 1;
}

TEST(SnapshotGuard, IdentityValidity) {
  const std::string k31(31, 'x'), k32(32, 'x');
  struct {
    const char *identity;
    int valid;
  } cases[] = {{nullptr, 0}, {"", 0}, {"a", 1}, {k31.c_str(), 1}, {k32.c_str(), 0}};
  for (const auto &c : cases)
    EXPECT_EQ(snes_snapshot_guard_identity_valid(c.identity), c.valid)
        << (c.identity ? strlen(c.identity) : 0) << " characters";
}

TEST(SnapshotGuard, LayoutOfAFinishedWrapper) {
  const std::vector<uint8_t> payload = {'S', 'L', 'T', 'R', 10, 0, 0, 0, 0xAA};
  const std::vector<uint8_t> buf = wrap(payload, "korv");
  EXPECT_EQ(memcmp(buf.data(), "RSGUARD\x01", 8), 0);
  uint64_t p = 0;
  memcpy(&p, buf.data() + 8, 8);
  EXPECT_EQ(p, payload.size());
  EXPECT_EQ(memcmp(buf.data() + 16, "korv", 4), 0);
  for (int i = 20; i < 48; i++) EXPECT_EQ(buf[i], 0) << "identity padding at " << i;
  EXPECT_EQ(memcmp(buf.data() + 48, payload.data(), payload.size()), 0);
  const uint32_t crc = crc32_compute(buf.data(), 48 + payload.size());
  const size_t t = 48 + payload.size();
  EXPECT_EQ(buf[t], (uint8_t)crc);
  EXPECT_EQ(buf[t + 3], (uint8_t)(crc >> 24));

  const uint8_t *out = nullptr;
  uint64_t out_n = 0;
  ASSERT_EQ(snes_snapshot_guard_open(buf.data(), buf.size(), "korv", &out, &out_n), 1);
  EXPECT_EQ(out, buf.data() + 48);
  EXPECT_EQ(out_n, payload.size());
}

TEST(SnapshotGuard, FinishRefuses) {
  uint8_t buf[64] = {};
  EXPECT_EQ(snes_snapshot_guard_finish(nullptr, 0, 100, "id"), 152u);  // counting
  EXPECT_EQ(snes_snapshot_guard_finish(buf, sizeof(buf), 13, "id"), 0u);  // 65 > 64
  EXPECT_EQ(snes_snapshot_guard_finish(buf, sizeof(buf), 12, "id"), 64u);
  EXPECT_EQ(snes_snapshot_guard_finish(buf, sizeof(buf), 12, ""), 0u);
  EXPECT_EQ(snes_snapshot_guard_finish(nullptr, 0, UINT64_MAX - 51, "id"), 0u);  // above 2^64 - 53
  EXPECT_EQ(snes_snapshot_guard_finish(nullptr, 0, UINT64_MAX - 52, "id"), UINT64_MAX);
}

struct OpenCase {
  const char *what;
  const char *written_as;  // null: a plain buffer
  const char *opened_as;
  int damage;  // 0 none, 1 last byte changed, 2 byte appended, 3 stored length changed
  bool opens;
};

void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.what; }


class GuardOpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(GuardOpenTable, AcceptsOnlyIntactMatchingWrappers) {
  const OpenCase c = GetParam();
  const std::vector<uint8_t> payload = {'S', 'L', 'T', 'R', 10, 0, 0, 0, 1, 2, 3};
  std::vector<uint8_t> buf = c.written_as ? wrap(payload, c.written_as) : payload;
  if (c.damage == 1) buf.back() ^= 0x01;
  if (c.damage == 2) buf.push_back(0);
  if (c.damage == 3) buf[8] ^= 0x01;
  EXPECT_EQ(opens(buf, c.opened_as), c.opens) << c.what;
}

const std::string k32(32, 'q');

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardOpenTable,
    ::testing::Values(OpenCase{"intact", "a", "a", 0, true},
                      OpenCase{"last byte changed", "a", "a", 1, false},
                      OpenCase{"byte appended", "a", "a", 2, false},
                      OpenCase{"stored length changed", "a", "a", 3, false},
                      OpenCase{"one letter opened as two", "a", "ab", 0, false},
                      OpenCase{"two letters opened as one", "ab", "a", 0, false},
                      OpenCase{"guarded without identity", "a", nullptr, 0, false},
                      OpenCase{"guarded with empty identity", "a", "", 0, false},
                      OpenCase{"guarded with a 32-character identity", "a", k32.c_str(), 0, false},
                      OpenCase{"plain without identity", nullptr, nullptr, 0, true},
                      OpenCase{"plain once an identity is named", nullptr, "a", 0, false}));

TEST(SnapshotGuard, ShortBuffersPassThroughWithoutIdentity) {
  const uint8_t five[5] = {'R', 'S', 'G', 'U', 'A'};
  const uint8_t *p = nullptr;
  uint64_t n = 0;
  ASSERT_EQ(snes_snapshot_guard_open(five, 5, nullptr, &p, &n), 1);
  EXPECT_EQ(p, five);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(snes_snapshot_guard_open(five, 5, "id", &p, &n), 0);
  // A wrapper header alone, shorter than the 52-byte minimum.
  uint8_t head[51] = {};
  memcpy(head, "RSGUARD\x01", 8);
  EXPECT_EQ(snes_snapshot_guard_open(head, sizeof(head), "id", &p, &n), 0);
}

TEST(SnapshotGuard, OpenNeedsItsOutputs) {
  const uint8_t plain[8] = {'S', 'L', 'T', 'R', 10, 0, 0, 0};
  const uint8_t *p = nullptr;
  uint64_t n = 0;
  EXPECT_EQ(snes_snapshot_guard_open(nullptr, 0, nullptr, &p, &n), 0);
  EXPECT_EQ(snes_snapshot_guard_open(plain, 8, nullptr, nullptr, &n), 0);
  EXPECT_EQ(snes_snapshot_guard_open(plain, 8, nullptr, &p, nullptr), 0);
  EXPECT_EQ(p, nullptr);
}

}  // namespace

// Rollback blobs: layout, refusals that leave the live state alone, the
// output ring and state generation kept across a load, frames run again
// after a load equal to the frames first run, the execution-state record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "busy_machine.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/state_stream.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "services/rollback.h"
#include "services/snapshot.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "title/host_contract.h"

namespace {

class RollbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.Boot());
    for (int f = 0; f < 30; f++) m_.Frame(busy_test_input(f));
    blob_.resize(RtlRollbackSnapshotBound());
  }
  size_t Save() { return RtlRollbackSaveToMemory(blob_.data(), blob_.size()); }
  static uint32_t LiveCrc() {
    return crc32_update(crc32_compute(g_ram, sizeof g_ram), &g_cpu, offsetof(CpuState, ram));
  }
  BusyMachine m_;
  std::vector<uint8_t> blob_;
};

TEST_F(RollbackTest, BlobEndsInTheResidueAndItsExtraLength) {
  EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u);
  const size_t n = Save();
  ASSERT_GT(n, kRtlRollbackTail);
  const uint8_t *r = blob_.data() + n - kRtlRollbackResidueSize;
  EXPECT_EQ(memcmp(r, "RBRS", 4), 0);
  EXPECT_EQ(le_get32(r + 4), 7u);
  EXPECT_EQ(le_get32(blob_.data() + n - kRtlRollbackTail), 0u);  // this title has no extra
  // The snapshot in front is a plain snapshot of the same machine.
  EXPECT_EQ(n - kRtlRollbackTail, RtlSaveSnapshotToMemory(nullptr, 0));
  // No host pointer in the CPU copy; the frame counter is the live one.
  uint64_t ram_field = 0;
  memcpy(&ram_field, r + kRbOffCpu + offsetof(CpuState, ram), 8);
  EXPECT_EQ(ram_field, 0u);
  int32_t counter = 0;
  memcpy(&counter, r + kRbOffFrameCounter, 4);
  EXPECT_EQ(counter, snes_frame_counter);
  // Reserved bytes stay zero.
  for (size_t i = kRbOffReserved; i < kRbOffMemsel; i++) ASSERT_EQ(r[i], 0) << i;
}

// Saves write over what the buffer held (run-ahead and rewind save into the
// buffer of an earlier blob) and leave nothing of it: every byte, the gaps
// between the residue's fields included, is the one a save into zeros
// writes. The ringless save gives the netplay blob's bytes.
TEST_F(RollbackTest, BlobsSavedOverAnyBytesAreTheBlobsSavedIntoZeros) {
  std::vector<uint8_t> earlier(blob_.size(), 0);
  ASSERT_GT(RtlRollbackSaveRingless(earlier.data(), earlier.size()), 0u);
  for (int f = 30; f < 33; f++) m_.Frame(busy_test_input(f));
  const size_t n = Save();
  ASSERT_GT(n, kRtlRollbackTail);
  std::vector<uint8_t> ringless(blob_.size(), 0);
  ASSERT_EQ(RtlNetplaySnapshotToMemory(ringless.data(), ringless.size()), n);
  struct Case {
    const char *what;
    std::vector<uint8_t> held;
  };
  const Case cases[] = {
      {"zeros", std::vector<uint8_t>(blob_.size(), 0)},
      {"0xA5 throughout", std::vector<uint8_t>(blob_.size(), 0xA5)},
      {"0xFF throughout", std::vector<uint8_t>(blob_.size(), 0xFF)},
      {"a blob of three frames before", earlier},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = c.held;
    ASSERT_EQ(RtlRollbackSaveToMemory(b.data(), b.size()), n) << c.what;
    EXPECT_EQ(memcmp(b.data(), blob_.data(), n), 0) << c.what;
    b = c.held;
    ASSERT_EQ(RtlRollbackSaveRingless(b.data(), b.size()), n) << c.what;
    EXPECT_EQ(memcmp(b.data(), ringless.data(), n), 0) << c.what << ", ringless";
    EXPECT_EQ(RtlRollbackMatchesRingless(ringless.data(), n), 1) << c.what;
  }
}

TEST_F(RollbackTest, SaveRefusesNullAndShortBuffers) {
  EXPECT_EQ(RtlRollbackSaveToMemory(nullptr, blob_.size()), 0u);
  const size_t s = RtlSaveSnapshotToMemory(nullptr, 0);
  EXPECT_EQ(RtlRollbackSaveToMemory(blob_.data(), s + kRtlRollbackTail - 1), 0u);
  EXPECT_EQ(RtlRollbackSaveToMemory(blob_.data(), s + kRtlRollbackTail), s + kRtlRollbackTail);
}

TEST_F(RollbackTest, DamagedBlobsAreRefusedAndTheMachineStaysAsItWas) {
  const size_t n = Save();
  ASSERT_GT(n, 0u);
  m_.Frame(0x40000000u);
  const uint32_t live = LiveCrc();
  const uint64_t generation = RtlStateGeneration();
  const int32_t counter = snes_frame_counter;

  struct Case {
    const char *what;
    size_t length;
    size_t offset_from_end;  // byte changed, counted from the end (0: none)
    uint8_t xor_value;
  };
  const size_t tag = kRtlRollbackResidueSize;
  const Case cases[] = {
      {"exactly the tail", kRtlRollbackTail, 0, 0},
      {"shorter than the tail", 100, 0, 0},
      {"residue tag", n, tag, 0x01},
      {"residue version", n, tag - 4, 0x01},
      {"extra length beyond the blob", n, kRtlRollbackTail - 3, 0xFF},
      {"extra length without a reader", n, kRtlRollbackTail, 0x10},
      {"bridge tag", n, tag - kRbOffBridge, 0x01},
      {"APU driving flag past 1", n, tag - kRbOffApuDriving, 0x02},
      {"port queue indices", n, tag - (kRbOffPortSchedule + sizeof(ApuPortWrite) * kApuPortQueueSize + 4 + 3), 0x40},
      {"snapshot magic", n, n, 0x01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad(blob_.begin(), blob_.begin() + n);
    if (c.offset_from_end) bad[n - c.offset_from_end] ^= c.xor_value;
    const size_t len = c.length;
    const uint8_t *start = len < n ? bad.data() + (n - len) : bad.data();
    EXPECT_EQ(RtlRollbackLoadFromMemory(start, len), 0);
    EXPECT_EQ(LiveCrc(), live);
    EXPECT_EQ(snes_frame_counter, counter);
    EXPECT_EQ(RtlStateGeneration(), generation);
  }
  EXPECT_EQ(RtlRollbackLoadFromMemory(nullptr, n), 0);
}

TEST_F(RollbackTest, LoadKeepsTheOutputRingAndTheGeneration) {
  const size_t n = Save();
  ASSERT_GT(n, 0u);
  // Leave sound in the ring (not drained) so that there is something to keep.
  m_.BeginDrawing();
  RtlRunFrame(0x40000000u);
  RtlRunFrame(0x40000000u);
  std::vector<uint8_t> before(kDspOutputRingBlobSize), after(kDspOutputRingBlobSize);
  RtlApuLock();
  dsp_output_ring_save(g_snes->apu->dsp, before.data());
  RtlApuUnlock();
  const uint64_t generation = RtlStateGeneration();
  ASSERT_EQ(RtlRollbackLoadFromMemory(blob_.data(), n), 1);
  RtlApuLock();
  dsp_output_ring_save(g_snes->apu->dsp, after.data());
  RtlApuUnlock();
  EXPECT_EQ(before, after);
  EXPECT_EQ(RtlStateGeneration(), generation);
}

TEST_F(RollbackTest, FramesRunAgainAfterALoadAreTheFramesFirstRun) {
  m_.Take();
  const size_t n = Save();
  ASSERT_GT(n, 0u);
  std::vector<FrameCrc> first;
  for (int f = 0; f < 40; f++) first.push_back(m_.Frame(busy_test_input(f)));
  ASSERT_EQ(RtlRollbackLoadFromMemory(blob_.data(), n), 1);
  for (int f = 0; f < 40; f++) {
    const FrameCrc again = m_.Frame(busy_test_input(f));
    ASSERT_EQ(again.wram, first[f].wram) << f;
    ASSERT_EQ(again.frame, first[f].frame) << f;
  }
}

TEST(RollbackBlob, HashedBytesLeaveOutTheResidue) {
  const struct {
    size_t length, hashed;
  } cases[] = {{0, 0}, {18567, 0}, {18568, 0}, {18569, 1}, {20000, 1432}};
  for (const auto &c : cases) EXPECT_EQ(RtlNetplaySnapshotHashedBytes(c.length), c.hashed) << c.length;
}

TEST_F(RollbackTest, NetplayBlobHasASilentRingAndLeavesTheLiveOne) {
  m_.BeginDrawing();
  RtlRunFrame(0x40000000u);  // sound waiting in the ring
  std::vector<uint8_t> live(kDspOutputRingBlobSize), after(kDspOutputRingBlobSize);
  RtlApuLock();
  dsp_output_ring_save(g_snes->apu->dsp, live.data());
  RtlApuUnlock();
  const size_t a = RtlNetplaySnapshotToMemory(blob_.data(), blob_.size());
  ASSERT_GT(a, 0u);
  RtlApuLock();
  dsp_output_ring_save(g_snes->apu->dsp, after.data());
  RtlApuUnlock();
  EXPECT_EQ(live, after);
  // Two netplay blobs around more buffered sound compare equal.
  std::vector<uint8_t> first(blob_.begin(), blob_.begin() + a);
  RtlApuLock();
  std::vector<uint8_t> noisy(live);
  for (size_t i = 0; i < 4096; i++) noisy[i] ^= 0x5A;
  dsp_output_ring_restore(g_snes->apu->dsp, noisy.data());
  RtlApuUnlock();
  const size_t b = RtlNetplaySnapshotToMemory(blob_.data(), blob_.size());
  ASSERT_EQ(a, b);
  const size_t hashed = RtlNetplaySnapshotHashedBytes(a);
  EXPECT_EQ(memcmp(first.data(), blob_.data(), hashed), 0);
}

// Execution-state records: the long form applies; the short form of version
// 6 applies and keeps the live APU frame clock; the short form marked 7 is
// read but not valid.
TEST_F(RollbackTest, ExecutionStateRecords) {
  std::vector<uint8_t> buf(64 * 1024);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  RtlSaveExecutionState(&w);
  ASSERT_FALSE(w.failed);
  ASSERT_EQ(w.position, 4 + kRtlRollbackResidueSize + 8);
  EXPECT_EQ(le_get32(buf.data()), kRtlRollbackResidueSize);
  const int32_t counter = snes_frame_counter;

  RtlStateStream r = rtl_stream_memory_reader(buf.data(), w.position);
  EXPECT_EQ(RtlLoadExecutionState(&r), 1);
  snes_frame_counter += 5;
  RtlApplyExecutionState();
  EXPECT_EQ(snes_frame_counter, counter);
  snes_frame_counter += 5;
  RtlApplyExecutionState();  // consumed: nothing pending any more
  EXPECT_EQ(snes_frame_counter, counter + 5);
  snes_frame_counter = counter;

  // The short form: length 18536, the residue without its APU frame clock.
  auto short_form = [&](uint32_t version) {
    std::vector<uint8_t> s(4 + kRtlRollbackResidueOldSize + 8, 0);
    le_put32(s.data(), (uint32_t)kRtlRollbackResidueOldSize);
    memcpy(s.data() + 4, buf.data() + 4, kRtlRollbackResidueOldSize);
    le_put32(s.data() + 4 + kRbOffVersion, version);
    memcpy(s.data() + 4 + kRtlRollbackResidueOldSize, buf.data() + 4 + kRtlRollbackResidueSize, 8);
    return s;
  };
  uint64_t clock[4];
  memcpy(clock, g_apu_pacing.g_apu_frame_clock, sizeof clock);
  g_apu_pacing.g_apu_frame_clock[2] += 1234;
  memcpy(clock, g_apu_pacing.g_apu_frame_clock, sizeof clock);
  std::vector<uint8_t> v6 = short_form(6);
  RtlStateStream r6 = rtl_stream_memory_reader(v6.data(), v6.size());
  EXPECT_EQ(RtlLoadExecutionState(&r6), 1);
  snes_frame_counter += 3;
  RtlApplyExecutionState();
  EXPECT_EQ(snes_frame_counter, counter);
  EXPECT_EQ(memcmp(clock, g_apu_pacing.g_apu_frame_clock, sizeof clock), 0);

  std::vector<uint8_t> v7 = short_form(7);
  RtlStateStream r7 = rtl_stream_memory_reader(v7.data(), v7.size());
  EXPECT_EQ(RtlLoadExecutionState(&r7), 0);
  snes_frame_counter += 3;
  RtlApplyExecutionState();
  EXPECT_EQ(snes_frame_counter, counter + 3);

  std::vector<uint8_t> odd(buf.begin(), buf.begin() + w.position);
  le_put32(odd.data(), 18000);
  RtlStateStream ro = rtl_stream_memory_reader(odd.data(), odd.size());
  EXPECT_EQ(RtlLoadExecutionState(&ro), 0);
  EXPECT_EQ(ro.position, 4u);  // nothing read past the length
}

// A title with a rollback extra: the extra is carried, and a reader that
// refuses it leaves the whole live state as it was.
size_t s_extra_size = 16;
bool s_extra_refuse = false;
uint8_t s_extra_value = 0;
size_t extra_size() { return s_extra_size; }
size_t extra_save(uint8_t *dst, size_t capacity) {
  if (capacity < 16) return 0;
  memset(dst, s_extra_value, 16);
  return 16;
}
int extra_load(const uint8_t *data, size_t length) {
  if (s_extra_refuse || length != 16) return 0;
  s_extra_value = data[0];
  return 1;
}

TEST_F(RollbackTest, TitleExtraIsCarriedAndARefusalKeepsTheLiveState) {
  RtlGameInfo info = kGameInfo;
  info.rollback_extra_size = extra_size;
  info.rollback_extra_save = extra_save;
  info.rollback_extra_load = extra_load;
  RtlRegisterGame(&info);
  EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u + 16);
  s_extra_value = 0x11;
  const size_t n = Save();
  ASSERT_GT(n, 0u);
  EXPECT_EQ(le_get32(blob_.data() + n - kRtlRollbackTail), 16u);
  m_.Frame(0x40000000u);
  s_extra_value = 0x22;
  ASSERT_EQ(RtlRollbackLoadFromMemory(blob_.data(), n), 1);
  EXPECT_EQ(s_extra_value, 0x11);

  m_.Frame(0x40000000u);
  const uint32_t live = LiveCrc();
  const int32_t counter = snes_frame_counter;
  s_extra_refuse = true;
  EXPECT_EQ(RtlRollbackLoadFromMemory(blob_.data(), n), 0);
  s_extra_refuse = false;
  EXPECT_EQ(LiveCrc(), live);
  EXPECT_EQ(snes_frame_counter, counter);
  RtlRegisterGame(&kGameInfo);
}

}  // namespace

// APU pacing: the master-clock to APU-clock mapping, port writes with and
// without a frame timeline, the observer lists, the catch-up estimate and the
// high-level upload.
#include <cstring>
#include <vector>

#include "frame_fixture.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/spc.h"

namespace {

class ApuPacingTest : public FrameTest {
 protected:
  void SetUp() override {
    frame_boot(frame_halt_image());
    rtl_reset_host_pacing();
    apu = g_snes->apu;
  }
  void TearDown() override {
    g_apu_pacing.g_apu_frame_time_valid = 0;
    FrameTest::TearDown();
  }
  Apu *apu = nullptr;
};

struct NormalCase {
  int32_t frame;
  uint64_t offset;  // master clocks after the frame's start (may wrap)
  uint64_t target;
};

TEST_F(ApuPacingTest, NormalTimingMapsThePositionInTheFrame) {
  const uint64_t start = 10000000;
  const NormalCase cases[] = {
      {0, 0, 0},
      {5, 0, 5 * 17088},
      {5, 178684, 5 * 17088 + 8544},  // half a frame
      {5, 357367, 5 * 17088 + 17087},
      {5, 357368, 5 * 17088 + 17087},  // past the frame's end: capped
      {5, 50000000, 5 * 17088 + 17087},
      {5, (uint64_t)-1, 5 * 17088 + 17087},  // behind the start counts as past the end
  };
  g_apu_pacing.g_apu_frame_start_master = start;
  for (const NormalCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " +" << c.offset);
    snes_frame_counter = c.frame;
    EXPECT_EQ(rtl_apu_target_for_master(start + c.offset), c.target);
  }
}

TEST_F(ApuPacingTest, ExtendedTimingMapsFromThePreviousBoundaryWithoutCap) {
  g_apu_pacing.g_extended_frame_timing = 1;
  g_apu_pacing.g_apu_frame_clock[0] = 1000000;
  g_apu_pacing.g_apu_frame_clock[1] = 51264;
  EXPECT_EQ(rtl_apu_target_for_master(1000000), 51264u);
  EXPECT_EQ(rtl_apu_target_for_master(999999), 51264u);
  EXPECT_EQ(rtl_apu_target_for_master(1000000 + 178684), 51264u + 8544);
  EXPECT_EQ(rtl_apu_target_for_master(1000000 + 10 * 357368), 51264u + 170880);
}

TEST_F(ApuPacingTest, WriteWithATimelineIsQueuedWithoutOneWrittenAtOnce) {
  g_apu_pacing.g_apu_frame_time_valid = 0;
  RtlApuWrite(0x2141, 0x5A);
  EXPECT_EQ(apu->portFromCpu[1], 0x5A);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);

  g_apu_pacing.g_apu_frame_time_valid = 1;
  g_apu_pacing.g_apu_frame_start_master = g_cpu.master_clock;
  RtlApuWrite(0x2142, 0x77);
  EXPECT_EQ(apu_portQueueDepth(apu), 1u);
  RtlApuLock();
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 100000));
  RtlApuUnlock();
  EXPECT_EQ(apu->portFromCpu[2], 0x77);
}

TEST_F(ApuPacingTest, FullQueueNeverDropsAWrite) {
  g_apu_pacing.g_apu_frame_time_valid = 1;
  g_apu_pacing.g_apu_frame_start_master = g_cpu.master_clock;
  for (int i = 0; i < 1500; i++) {
    g_cpu.master_clock += 4;
    RtlApuWrite(0x2140, (uint8_t)i);
  }
  EXPECT_LE(apu_portQueueDepth(apu), kApuPortQueueSize);
  RtlApuLock();
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 1 << 22));
  RtlApuUnlock();
  EXPECT_EQ(apu->portFromCpu[0], (uint8_t)1499);
}

std::vector<int> s_calls;
int obs_a(uint16_t, uint8_t) { s_calls.push_back(1); return 0; }
int obs_b(uint16_t, uint8_t) { s_calls.push_back(2); return 1; }
int obs_c(uint16_t, uint8_t) { s_calls.push_back(3); return 0; }
int obs_fill(uint16_t, uint8_t) { return 0; }

template <int N>
int obs_n(uint16_t, uint8_t) { return 0; }

TEST_F(ApuPacingTest, WriteObserverListKeepsOrderAndEightEntries) {
  ApuPortObserverFn eight[] = {obs_n<0>, obs_n<1>, obs_n<2>, obs_n<3>,
                               obs_n<4>, obs_n<5>, obs_n<6>, obs_n<7>};
  for (auto fn : eight) EXPECT_EQ(RtlAddApuPortObserver(fn), 1);
  EXPECT_EQ(RtlAddApuPortObserver(obs_fill), 0);  // a ninth
  EXPECT_EQ(RtlAddApuPortObserver(obs_n<3>), 1);  // already present
  EXPECT_EQ(RtlAddApuPortObserver(nullptr), 0);
  for (auto fn : eight) RtlRemoveApuPortObserver(fn);

  ASSERT_EQ(RtlAddApuPortObserver(obs_a), 1);
  ASSERT_EQ(RtlAddApuPortObserver(obs_b), 1);
  ASSERT_EQ(RtlAddApuPortObserver(obs_c), 1);
  ASSERT_EQ(RtlAddApuPortObserver(obs_b), 1);
  s_calls.clear();
  // Every observer is called even after one claims the write.
  EXPECT_EQ(rtl_apu_port_observers_filter(0x2140, 1), 1);
  EXPECT_EQ(s_calls, (std::vector<int>{1, 2, 3}));
  RtlRemoveApuPortObserver(obs_a);
  s_calls.clear();
  rtl_apu_port_observers_filter(0x2140, 1);
  EXPECT_EQ(s_calls, (std::vector<int>{2, 3}));
  // A claimed write never reaches the port.
  g_apu_pacing.g_apu_frame_time_valid = 0;
  apu->portFromCpu[0] = 0;
  EXPECT_EQ(RtlApuWrite(0x2140, 0x42), 1);
  EXPECT_EQ(apu->portFromCpu[0], 0);
  RtlRemoveApuPortObserver(obs_b);
  RtlRemoveApuPortObserver(obs_c);
  EXPECT_EQ(RtlApuWrite(0x2140, 0x42), 0);
  EXPECT_EQ(apu->portFromCpu[0], 0x42);
}

int read_plus_one(uint16_t, uint8_t *v) { *v = (uint8_t)(*v + 1); return 0; }
int read_claim_xor(uint16_t, uint8_t *v) { *v ^= 0xF0; return 1; }
int read_never(uint16_t, uint8_t *v) { *v = 0xEE; return 0; }

TEST_F(ApuPacingTest, ReadObserversRewriteUntilOneClaims) {
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0x10);
  ASSERT_EQ(RtlAddApuPortReadObserver(read_plus_one), 1);
  ASSERT_EQ(RtlAddApuPortReadObserver(read_claim_xor), 1);
  ASSERT_EQ(RtlAddApuPortReadObserver(read_never), 1);
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0x11 ^ 0xF0);
  RtlRemoveApuPortReadObserver(read_claim_xor);
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0xEE);
  RtlRemoveApuPortReadObserver(read_plus_one);
  RtlRemoveApuPortReadObserver(read_never);
  EXPECT_EQ(rtl_apu_port_observers_read(0x2141, 0x33), 0x33);
}

uint64_t s_wall = 0;
uint64_t fake_wall() { return s_wall; }

struct CatchupStep {
  uint64_t wall_ms;
  uint32_t touches;     // APU port accesses since the last step
  bool consumer_moved;  // the audio side consumed frames since the last step
  double owed_added;
};

TEST_F(ApuPacingTest, CatchupAddsTouchesAndAtMost32MsOfWallTime) {
  rtl_apu_pacing_set_wall_clock(fake_wall);
  rtl_apu_pacing_reload_switches();
  const CatchupStep steps[] = {
      {1000, 0, false, 0.0},          // first step: no previous call
      {2000, 0, false, 32 * 1024.0},  // a second without a consumer: capped at 32 ms
      {2010, 7, false, 512.0 + 10 * 1024.0},
      {2011, 0, true, 0.0},       // the consumer drains the ring: no bonus
      {2200, 0, false, 0.0},      // it moved 189 ms ago: still active
      {2260, 0, false, 0.0},      // 249 ms: the last active moment
      {2261, 0, false, 1024.0},   // 250 ms: idle, 1 ms since the last call
      {2300, 14, false, 1024.0 + 32 * 1024.0},
  };
  Dsp *dsp = apu->dsp;
  for (const CatchupStep &s : steps) {
    SCOPED_TRACE(testing::Message() << "at " << s.wall_ms << " ms");
    s_wall = s.wall_ms;
    g_apu_pace_cycles_estimate += 256ull * s.touches;
    if (s.consumer_moved) dsp->ringRead++, dsp->ringWrite++;
    const double before = g_snes->apuOwed;
    rtl_accumulate_apu_catchup();
    EXPECT_DOUBLE_EQ(g_snes->apuOwed - before, s.owed_added);
  }
}

TEST_F(ApuPacingTest, TouchScaleComesFromTheEnvironmentOnce) {
  rtl_apu_pacing_set_wall_clock(fake_wall);
  rtl_apu_pacing_reload_switches();
  s_wall = 0;  // no wall-time bonus without a previous call
  ScopedEnv env("TARVEX_APU_TOUCH_CYCLES", "512");
  g_apu_pace_cycles_estimate += 256 * 7;
  double before = g_snes->apuOwed;
  rtl_accumulate_apu_catchup();
  EXPECT_DOUBLE_EQ(g_snes->apuOwed - before, 1024.0);
  ScopedEnv later("TARVEX_APU_TOUCH_CYCLES", "-5");  // not read again
  g_apu_pace_cycles_estimate += 256 * 7;
  before = g_snes->apuOwed;
  s_wall = 0;
  rtl_accumulate_apu_catchup();
  EXPECT_NEAR(g_snes->apuOwed - before, 1024.0, 1e-9);
}

// ---- High-level upload ----

class SpcUploadTest : public ApuPacingTest {
 protected:
  // The block stream at $7E:4000, pointed to from the direct page at $0080.
  void Image(const std::vector<uint8_t> &stream, uint32_t at = 0x4000) {
    memcpy(g_ram + at, stream.data(), stream.size());
    g_cpu.D = 0x0080;
    g_ram[0x80] = (uint8_t)at;
    g_ram[0x81] = (uint8_t)(at >> 8);
    g_ram[0x82] = (uint8_t)(0x7E + (at >> 16));
  }
};

TEST_F(SpcUploadTest, EmptyFirstBlockStartsTheProgramWithoutCopying) {
  ASSERT_EQ(apu->iplMapped, 1);
  std::vector<uint8_t> ram_before(apu->audioRam, apu->audioRam + 65536);
  apu->portFromCpu[0] = 0x12;
  apu->portToCpu[1] = 0x34;
  apu->spc->sp = 0;
  Image({0x00, 0x00, 0x00, 0x05});  // length 0, entry $0500
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 1);
  EXPECT_EQ(apu->iplMapped, 0);
  EXPECT_EQ(apu->spc->pc, 0x0500);
  EXPECT_EQ(apu->spc->sp, 0xEF);
  EXPECT_EQ(apu->spc->a | apu->spc->x | apu->spc->y, 0);
  EXPECT_EQ(apu->portFromCpu[0], 0);
  EXPECT_EQ(apu->portToCpu[1], 0);
  EXPECT_EQ(g_snes->apuOwed, 0.0);
  EXPECT_EQ(memcmp(ram_before.data(), apu->audioRam, 65536), 0);
}

TEST_F(SpcUploadTest, BlocksAreCopiedWithTheAddressWrapping) {
  Image({0x03, 0x00, 0x00, 0x03, 0xA1, 0xA2, 0xA3,  // 3 bytes at $0300
         0x02, 0x00, 0xFF, 0xFF, 0xB1, 0xB2,        // 2 bytes at $FFFF, wrapping to $0000
         0x00, 0x00, 0x00, 0x00});                  // end, entry 0: the SPC700 stays put
  const uint16_t pc = apu->spc->pc;
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 1);
  EXPECT_EQ(apu->audioRam[0x0300], 0xA1);
  EXPECT_EQ(apu->audioRam[0x0302], 0xA3);
  EXPECT_EQ(apu->audioRam[0xFFFF], 0xB1);
  EXPECT_EQ(apu->audioRam[0x0000], 0xB2);
  EXPECT_EQ(apu->spc->pc, pc);
}

TEST_F(SpcUploadTest, FinishLeavesTheCpuAsTheGuestRoutineWould) {
  Image({0x00, 0x00, 0x00, 0x04});
  g_cpu.A = 0x12FF;
  g_cpu.X = 0x55;
  g_cpu.Y = 0x66;
  g_cpu.n_flag = 1;
  g_cpu.z_flag = 0;
  g_cpu.P = 0x80;
  EXPECT_EQ(RtlHandleSpcUpload(&g_cpu), 1);
  EXPECT_EQ(g_cpu.A, 0x1200);
  EXPECT_EQ(g_cpu.X, 0);
  EXPECT_EQ(g_cpu.Y, 0);
  EXPECT_EQ(g_cpu.n_flag, 0);
  EXPECT_EQ(g_cpu.z_flag, 1);
  EXPECT_EQ(g_cpu.P, 0x02);
}

TEST_F(SpcUploadTest, StreamWithoutTerminatorWithin513BlocksIsRefused) {
  std::vector<uint8_t> s;
  for (int i = 0; i < 514; i++) s.insert(s.end(), {0x01, 0x00, 0x00, 0x10, (uint8_t)i});
  s.insert(s.end(), {0x00, 0x00, 0x00, 0x10});
  Image(s, 0x8000);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[apu] bad SPC upload stream at 7E:8000\n");
  // Exactly 513 blocks and the terminator are fine.
  s.erase(s.begin() + 513 * 5, s.begin() + 514 * 5);
  Image(s, 0x8000);
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 1);
}

TEST_F(SpcUploadTest, StreamRunningOffTheEndOfItsBufferIsRefused) {
  // A block whose length reaches past the end of work RAM.
  Image({0x00, 0x10, 0x00, 0x02}, 0x1FFF0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[apu] bad SPC upload stream at 7F:FFF0\n");
  // A header cut off by the end.
  Image({0x01, 0x00}, 0x1FFFE);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RtlUploadSpcImageFromDp(&g_cpu), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[apu] bad SPC upload stream at 7F:FFFE\n");
}

TEST_F(ApuPacingTest, PacingSnapshotRoundTrips) {
  g_apu_pacing.g_apu_frame_start_master = 1234;
  g_apu_pacing.g_apu_frame_time_valid = 1;
  uint64_t start = 0;
  uint8_t valid = 0;
  rtl_apu_snapshot_pacing(&start, &valid);
  EXPECT_EQ(start, 1234u);
  EXPECT_EQ(valid, 1);
  rtl_apu_snapshot_pacing(nullptr, nullptr);
  rtl_apu_restore_pacing(99, 7);
  EXPECT_EQ(g_apu_pacing.g_apu_frame_start_master, 99u);
  EXPECT_EQ(g_apu_pacing.g_apu_frame_time_valid, 1);
  rtl_apu_restore_pacing(5, 0);
  EXPECT_EQ(g_apu_pacing.g_apu_frame_time_valid, 0);
}

// A frame opened at a master clock: the timeline valid from there, [0] the
// frame's start, [1] the boundary the last frame ended at ([2]); what a
// state save takes comes back whole on a load, the switch of extended
// timing and the timeouts count left as they are, and a load of any
// non-zero validity byte opens the timeline.
TEST_F(ApuPacingTest, AFrameOpensAndAStateSavesAndLoadsThePacingRecord) {
  g_apu_pacing.g_apu_frame_time_valid = 0;
  g_apu_pacing.g_apu_frame_clock[2] = 51264;
  g_apu_pacing.g_apu_frame_clock[3] = 17100;
  rtl_apu_frame_open(1000000);
  EXPECT_EQ(apu_pacing().g_apu_frame_time_valid, 1);
  EXPECT_EQ(apu_pacing().g_apu_frame_start_master, 1000000u);
  EXPECT_EQ(apu_pacing().g_apu_frame_clock[0], 1000000u);
  EXPECT_EQ(apu_pacing().g_apu_frame_clock[1], 51264u);
  EXPECT_EQ(apu_pacing().g_apu_frame_clock[2], 51264u);
  EXPECT_EQ(apu_pacing().g_apu_frame_clock[3], 17100u);

  g_apu_pacing.g_apu_last_sync_cycles = 11;
  g_apu_pacing.g_apu_last_sync_master = 22;
  const ApuPacingSaved saved = rtl_apu_pacing_saved();
  struct Case {
    const char *name;
    uint8_t valid_byte;
    uint8_t valid;
  };
  const Case cases[] = {{"closed", 0, 0}, {"open", 1, 1}, {"any non-zero byte", 7, 1}};
  for (const Case &c : cases) {
    rtl_apu_frame_open(5);
    g_apu_pacing.g_apu_last_sync_cycles = 0;
    g_apu_pacing.g_apu_last_sync_master = 0;
    g_apu_pacing.g_extended_frame_timing = 1;
    g_apu_pacing.g_apu_sync_timeouts = 3;
    ApuPacingSaved s = saved;
    s.frame_time_valid = c.valid_byte;
    rtl_apu_pacing_load(s);
    EXPECT_EQ(apu_pacing().g_apu_frame_time_valid, c.valid) << c.name;
    EXPECT_EQ(apu_pacing().g_apu_last_sync_cycles, 11u) << c.name;
    EXPECT_EQ(apu_pacing().g_apu_last_sync_master, 22u) << c.name;
    EXPECT_EQ(apu_pacing().g_apu_frame_start_master, 1000000u) << c.name;
    EXPECT_EQ(memcmp(apu_pacing().g_apu_frame_clock, saved.frame_clock, sizeof saved.frame_clock), 0) << c.name;
    EXPECT_EQ(apu_pacing().g_extended_frame_timing, 1) << c.name;
    EXPECT_EQ(apu_pacing().g_apu_sync_timeouts, 3u) << c.name;
    EXPECT_EQ(rtl_apu_pacing_saved().frame_time_valid, c.valid) << c.name;
  }
  g_apu_pacing.g_extended_frame_timing = 0;
  g_apu_pacing.g_apu_sync_timeouts = 0;
}

}  // namespace

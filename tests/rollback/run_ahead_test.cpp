// Run-ahead: the depth setting and its messages, the frames it runs and the
// flags around them, its fall-backs, and on the busy cartridge the identity
// with a run without it: the same work RAM and sound after every iteration
// and the picture of the frame `depth` frames ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busy_machine.h"
#include "platform/env_switches.h"
#include "runtime/program_module.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/run_ahead.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "title/host_contract.h"

namespace {

const FrameCrc kRecorded[] = {
#include "../frame/busy_crc_table.inc"
};

// Records what each RtlRunFrame saw.
struct FrameSeen {
  uint8_t hidden;
  uint8_t speculative;
};
std::vector<FrameSeen> s_seen;
void (*s_inner_run_frame)() = nullptr;
void recording_run_frame() {
  s_seen.push_back({g_snes->hiddenFrame, (uint8_t)RtlSpeculativeFrame()});
  if (s_inner_run_frame) s_inner_run_frame();
}

struct Capture {
  BusyMachine *m;
  int finals[2];
  int32_t counter_at_0;
  uint32_t producer_at_0;
  uint8_t hidden_at_1;
};
void capture(void *context, int final) {
  Capture *c = static_cast<Capture *>(context);
  c->finals[final ? 1 : 0]++;
  if (!final) {
    c->counter_at_0 = snes_frame_counter;
    c->producer_at_0 = RtlAudioProducerCursor();
    c->m->Draw();
  } else {
    c->hidden_at_1 = g_snes->hiddenFrame;
    c->m->BeginDrawing();
    c->m->Draw();
  }
}

class RunAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_.Boot());
    cap_.m = &m_;
    snes_runahead_set_capture(capture, &cap_);
  }
  void TearDown() override {
    testing::internal::CaptureStderr();
    snes_runahead_set_frames(0);
    testing::internal::GetCapturedStderr();
    snes_runahead_shutdown();
    env_switches_reset();
    RtlRegisterGame(&kGameInfo);
  }
  // Sets the depth and returns what it printed.
  static std::string SetFrames(int n) {
    testing::internal::CaptureStderr();
    snes_runahead_set_frames(n);
    return testing::internal::GetCapturedStderr();
  }
  BusyMachine m_;
  Capture cap_ = {};
};

TEST_F(RunAheadTest, DepthIsClampedAndEachChangePrintedOnce) {
  struct Case {
    int n;
    int depth;
    const char *printed;
  } const cases[] = {
      {7, 4, "[runahead] 4 frame(s)\n"},
      {7, 4, ""},  // the same value again
      {2, 2, "[runahead] 2 frame(s)\n"},
      {-2, 0, "[runahead] 0 frame(s) (off)\n"},
      {0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(SetFrames(c.n), c.printed);
    EXPECT_EQ(snes_runahead_frames(), c.depth);
  }
}

TEST_F(RunAheadTest, EnvironmentOverridesTheConfiguredDepthUnlessEmpty) {
  struct Case {
    const char *env;
    int depth;
  } const cases[] = {{"", 2}, {nullptr, 2}, {"3", 3}, {"99", 4}, {"-1", 0}, {"junk", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    SetFrames(2);
    env_switch_set(kEnvRunahead, c.env);
    testing::internal::CaptureStderr();
    snes_runahead_configure();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(snes_runahead_frames(), c.depth);
  }
}

TEST_F(RunAheadTest, DepthZeroRunsNothing) {
  SetFrames(0);
  const int32_t counter = snes_frame_counter;
  EXPECT_EQ(snes_runahead_run_frame(0x40000000u), 0);
  EXPECT_EQ(snes_frame_counter, counter);
  EXPECT_FALSE(snes_runahead_active());
}

TEST_F(RunAheadTest, DepthTwoRunsThreeFramesAndPutsTheFlagsBack) {
  RtlGameInfo info = kGameInfo;
  s_inner_run_frame = kGameInfo.run_frame;
  info.run_frame = recording_run_frame;
  RtlRegisterGame(&info);
  for (int f = 0; f < 10; f++) m_.Frame(0x40000000u);
  SetFrames(2);
  EXPECT_TRUE(snes_runahead_active());
  for (uint8_t hidden : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(hidden);
    g_snes->hiddenFrame = hidden;
    s_seen.clear();
    cap_ = {};
    cap_.m = &m_;
    m_.BeginDrawing();
    ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].speculative, 0);
    EXPECT_EQ(s_seen[1].hidden, 1);
    EXPECT_EQ(s_seen[1].speculative, 1);
    EXPECT_EQ(s_seen[2].hidden, 0);
    EXPECT_EQ(s_seen[2].speculative, 1);
    EXPECT_EQ(cap_.finals[0], 1);
    EXPECT_EQ(cap_.finals[1], 1);
    EXPECT_EQ(cap_.hidden_at_1, hidden);
    EXPECT_EQ(g_snes->hiddenFrame, hidden);
    EXPECT_EQ(RtlSpeculativeFrame(), 0);
    EXPECT_EQ(snes_frame_counter, cap_.counter_at_0);
    EXPECT_EQ(RtlAudioProducerCursor(), cap_.producer_at_0);
  }
}

TEST_F(RunAheadTest, NoCaptureCallbackSwitchesItselfOff) {
  SetFrames(1);
  snes_runahead_set_capture(nullptr, nullptr);
  const int32_t counter = snes_frame_counter;
  testing::internal::CaptureStderr();
  EXPECT_EQ(snes_runahead_run_frame(0x40000000u), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[runahead] host provided no frame capture; disabling run-ahead\n"), std::string::npos) << err;
  EXPECT_EQ(snes_runahead_frames(), 0);
  EXPECT_EQ(snes_frame_counter, counter);
}

size_t s_rewindable = 0;
size_t extra_size() { return s_rewindable; }

TEST_F(RunAheadTest, UnrewindableTitleRunsOneFrameAndLosesRunAheadAfter120InARow) {
  RtlGameInfo info = kGameInfo;
  info.rollback_extra_size = extra_size;
  RtlRegisterGame(&info);
  SetFrames(1);
  s_rewindable = 0;
  const int32_t counter = snes_frame_counter;
  for (int i = 0; i < 100; i++) {
    m_.BeginDrawing();
    ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  }
  EXPECT_EQ(snes_frame_counter, counter + 100);  // one frame per iteration
  EXPECT_EQ(cap_.finals[1], 100);
  EXPECT_EQ(cap_.finals[0], 0);
  // One rewindable iteration starts the count again.
  s_rewindable = 1;
  ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  EXPECT_EQ(cap_.finals[0], 1);
  s_rewindable = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 119; i++) ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  EXPECT_EQ(snes_runahead_frames(), 1);
  ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n"),
            std::string::npos);
  EXPECT_EQ(snes_runahead_frames(), 0);
}

bool refuse_loads(const uint8_t *, size_t, int) { return false; }

TEST_F(RunAheadTest, RefusedRollbackSwitchesItOffAndSaysHowFarTheGuestRan) {
  for (int f = 0; f < 5; f++) m_.Frame(0x40000000u);
  RtlGameInfo info = kGameInfo;
  info.load_accept = refuse_loads;
  RtlRegisterGame(&info);
  SetFrames(3);
  const int32_t counter = snes_frame_counter;
  testing::internal::CaptureStderr();
  m_.BeginDrawing();
  EXPECT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced 3 extra frame(s))\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(snes_runahead_frames(), 0);
  EXPECT_EQ(snes_frame_counter, counter + 1);  // the counter is put back all the same
  EXPECT_EQ(snes_runahead_run_frame(0x40000000u), 0);
}

// 300 iterations at one depth against the CRCs recorded without run-ahead.
void IdentityAtDepth(int depth) {
  BusyMachine m;
  ASSERT_TRUE(m.Boot());
  Capture cap = {};
  cap.m = &m;
  snes_runahead_set_capture(capture, &cap);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(depth);
  testing::internal::GetCapturedStderr();
  constexpr int kIterations = 300;
  ASSERT_GE(sizeof kRecorded / sizeof kRecorded[0], size_t(kIterations + depth));
  for (int k = 0; k < kIterations; k++) {
    m.BeginDrawing();
    ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
    ASSERT_EQ(snes_runahead_frames(), depth) << "run-ahead switched itself off at iteration " << k;
    EXPECT_EQ(snes_frame_counter, cap.counter_at_0) << k;
    EXPECT_EQ(RtlAudioProducerCursor(), cap.producer_at_0) << k;
    const FrameCrc seen = m.Take();
    ASSERT_EQ(seen.wram, kRecorded[k].wram) << "work RAM first differs after iteration " << k;
    ASSERT_EQ(seen.audio, kRecorded[k].audio) << "the sound first differs at iteration " << k;
    ASSERT_EQ(seen.frame, kRecorded[k + depth].frame) << "the picture shown first differs at iteration " << k;
  }
  EXPECT_EQ(cap.finals[0], kIterations);
  EXPECT_EQ(cap.finals[1], kIterations);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(0);
  testing::internal::GetCapturedStderr();
}

TEST(RunAheadIdentity, DepthOne) { IdentityAtDepth(1); }
TEST(RunAheadIdentity, DepthTwo) { IdentityAtDepth(2); }
TEST(RunAheadIdentity, DepthThree) { IdentityAtDepth(3); }
TEST(RunAheadIdentity, DepthFour) { IdentityAtDepth(4); }

}  // namespace

namespace run_ahead_unshown {

// What the draws of one run-ahead iteration saw: the render flags at each
// call and whether the real frame's draw changed the frame buffer.
struct UnshownSeen {
  BusyMachine *m;
  uint32_t flags[2];
  bool unshown_changed_picture;
};

void unshown_capture(void *context, int final) {
  UnshownSeen *s = static_cast<UnshownSeen *>(context);
  s->flags[final ? 1 : 0] = g_snes->ppu->render.renderFlags;
  if (!final) {
    const uint32_t before = s->m->FrameBufferCrc();
    s->m->Draw();
    s->unshown_changed_picture = s->m->FrameBufferCrc() != before;
  } else {
    s->m->BeginDrawing();
    s->m->Draw();
  }
}

TEST(RunAheadUnshownTest, TheRealFrameIsDrawnWithoutPixelsAndTheShownOneWithThem) {
  BusyMachine m;
  ASSERT_TRUE(m.Boot());
  UnshownSeen seen = {};
  seen.m = &m;
  snes_runahead_set_capture(unshown_capture, &seen);
  for (int f = 0; f < 30; f++) m.Frame(0x40000000u);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(1);
  testing::internal::GetCapturedStderr();
  for (int f = 0; f < 5; f++) {
    SCOPED_TRACE(f);
    m.BeginDrawing();
    const uint32_t flags = g_snes->ppu->render.renderFlags;
    ASSERT_EQ(flags & kPpuRenderNoPixels, 0u);
    ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
    EXPECT_EQ(seen.flags[0], flags | kPpuRenderNoPixels);
    EXPECT_EQ(seen.flags[1] & kPpuRenderNoPixels, 0u);
    EXPECT_FALSE(seen.unshown_changed_picture);
    EXPECT_EQ(g_snes->ppu->render.renderFlags & kPpuRenderNoPixels, 0u);
  }
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(0);
  testing::internal::GetCapturedStderr();
  snes_runahead_set_capture(nullptr, nullptr);
  snes_runahead_shutdown();
}

}  // namespace run_ahead_unshown

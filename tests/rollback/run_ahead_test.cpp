// Run-ahead: the depth setting and its messages, the frames it runs and the
// flags around them, its fall-backs, and on the busy cartridge the identity
// with a run without it: the same work RAM and sound after every iteration
// and the picture of the frame `depth` frames ahead; the frame kept from one
// iteration for the next, against run-ahead running every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busy_machine.h"
#include "platform/crc32.h"
#include "platform/env_switches.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/rollback.h"
#include "services/run_ahead.h"
#include "services/snapshot.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/dsp.h"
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
    const char *said;  // what standard error says of the value (null: nothing)
  } const cases[] = {
      {"", 2, nullptr},
      {nullptr, 2, nullptr},
      {"3", 3, nullptr},
      {"4", 4, nullptr},
      {"0", 0, nullptr},
      {"7", 4, "[runahead] TARVEX_RUNAHEAD=7 is outside 0-4; using 4\n"},
      {"99", 4, "[runahead] TARVEX_RUNAHEAD=99 is outside 0-4; using 4\n"},
      {"-1", 0, "[runahead] TARVEX_RUNAHEAD=-1 is outside 0-4; using 0\n"},
      {"junk", 0, "[runahead] TARVEX_RUNAHEAD=junk is not a number; using 0 (off)\n"},
      {"2x", 0, "[runahead] TARVEX_RUNAHEAD=2x is not a number; using 0 (off)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    SetFrames(2);
    env_switch_set(kEnvRunahead, c.env);
    testing::internal::CaptureStderr();
    snes_runahead_configure();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(snes_runahead_frames(), c.depth);
    EXPECT_EQ(err.rfind("[runahead] TARVEX_RUNAHEAD=", 0) == 0, c.said != nullptr) << err;
    if (c.said) {
      EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.said);
    }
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

namespace run_ahead_keep {

// What one iteration leaves: the sound drained, work RAM, the picture shown,
// the whole machine (a ringless rollback blob) and the PPU's raster record
// (host state the next frame records into and its draw replays).
struct Step {
  FrameCrc crc;
  uint32_t state, raster;
  bool operator==(const Step &o) const { return crc == o.crc && state == o.state && raster == o.raster; }
};

uint32_t raster_crc() {
  static std::vector<uint8_t> copy;
  copy.resize(ppu_rasterCopyBound());
  return crc32_compute(copy.data(), ppu_rasterCopySave(copy.data()));
}

uint32_t machine_crc() {
  static std::vector<uint8_t> blob;
  blob.resize(RtlRollbackSnapshotBound());
  const size_t n = RtlRollbackSaveRingless(blob.data(), blob.size());
  return crc32_compute(blob.data(), n);
}

void keep_capture(void *context, int final) {
  BusyMachine *m = static_cast<BusyMachine *>(context);
  if (final) m->BeginDrawing();
  m->Draw();
}

// Input schedules: the word of iteration k.
struct Schedule {
  const char *name;
  uint32_t (*input)(int k);
  int kept_at_least, kept_at_most;  // of kIterations
};
constexpr int kIterations = 90;
uint32_t steady(int) { return 0x40000000u; }
// A new word on every iteration: the frame run ahead never matches.
uint32_t every_frame(int k) { return 0x40000000u | (uint32_t)(k & 0xFFF); }
// The word changes on exactly the iteration after each kept frame.
uint32_t every_other(int k) { return 0x40000000u | ((k / 2) & 1 ? 0x80u : 0x100u); }
uint32_t held_runs(int k) { return busy_test_input(k); }
// Pad 2 and the present bits change alone.
uint32_t pad2_only(int k) { return (k % 5 == 4 ? 0xC0000000u : 0x40000000u) | ((k / 3) & 1 ? 0x10000u : 0); }
const Schedule kSchedules[] = {
    {"steady", steady, kIterations - 1, kIterations - 1},
    {"every frame", every_frame, 0, 0},
    {"every other frame", every_other, kIterations / 2 - 1, kIterations / 2},
    {"held runs", held_runs, kIterations * 5 / 7, kIterations - 1},
    {"pad 2 and present bits", pad2_only, 1, kIterations - 2},
};

// Between iterations, what the host may do to the machine.
typedef void (*HostAction)(int k);

struct KeepRun {
  std::vector<Step> steps;
  uint64_t kept = 0;
  std::vector<uint64_t> kept_after;  // the running count after each iteration
};

// kIterations at depth 1 from a fresh boot; depth 0 is the plain run.
KeepRun run_schedule(uint32_t (*input)(int), int depth, bool keeping, HostAction between = nullptr) {
  KeepRun r;
  BusyMachine m;
  EXPECT_TRUE(m.Boot());
  // The interpreter's watched-value cache and the last HDMAEN value (which
  // the raster record's first field notes) outlive a boot: each run starts
  // from empty ones, so that the runs compare machine for machine.
  interp_bridge_reset_dynamic_cache();
  g_tarvex_last_hdmaen = 0;
  snes_runahead_set_capture(keep_capture, &m);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(depth);
  testing::internal::GetCapturedStderr();
  snes_runahead_set_keeping(keeping);
  const uint64_t kept0 = snes_runahead_frames_kept();
  for (int k = 0; k < kIterations; k++) {
    if (between) between(k);
    m.BeginDrawing();
    if (!snes_runahead_run_frame(input(k))) {
      RtlRunFrame(input(k));
      m.Draw();
    }
    r.steps.push_back({m.Take(), machine_crc(), raster_crc()});
    r.kept_after.push_back(snes_runahead_frames_kept() - kept0);
  }
  r.kept = snes_runahead_frames_kept() - kept0;
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(0);
  testing::internal::GetCapturedStderr();
  snes_runahead_set_keeping(true);
  snes_runahead_set_capture(nullptr, nullptr);
  snes_runahead_shutdown();
  return r;
}

// Keeping changes nothing anyone sees: every iteration's sound, work RAM,
// picture and whole machine are those of run-ahead running every frame, and
// the sound, work RAM and machine those of the plain run.
TEST(RunAheadKeepTest, KeptFramesLeaveEveryIterationAsRunningTheFrameDoes) {
  for (const Schedule &s : kSchedules) {
    SCOPED_TRACE(s.name);
    const KeepRun plain = run_schedule(s.input, 0, true);
    const KeepRun ran = run_schedule(s.input, 1, false);
    const KeepRun kept = run_schedule(s.input, 1, true);
    EXPECT_EQ(ran.kept, 0u);
    EXPECT_GE(kept.kept, (uint64_t)s.kept_at_least);
    EXPECT_LE(kept.kept, (uint64_t)s.kept_at_most);
    ASSERT_EQ(kept.steps.size(), ran.steps.size());
    for (int k = 0; k < kIterations; k++) {
      ASSERT_EQ(kept.steps[k], ran.steps[k]) << "first differs at iteration " << k;
      ASSERT_EQ(kept.steps[k].crc.wram, plain.steps[k].crc.wram) << k;
      ASSERT_EQ(kept.steps[k].crc.audio, plain.steps[k].crc.audio) << "sound differs at iteration " << k;
      ASSERT_EQ(kept.steps[k].state, plain.steps[k].state) << "machine differs at iteration " << k;
      ASSERT_EQ(kept.steps[k].raster, plain.steps[k].raster) << "raster record differs at iteration " << k;
    }
  }
}

// Whatever the host changes between two iterations makes the next one run
// its frame: the kept frame started from another machine.
void poke_ram(int k) {
  if (k == 40) g_ram[0x0040] ^= 0x5A;
}
void poke_pad3(int k) {
  if (k == 40) RtlSetPadState(2, 0x100);
}
void unplug_pad2(int k) {
  if (k == 40) RtlSetPadConnected(1, 0);
}
void hide_frame(int k) {
  if (g_snes) g_snes->hiddenFrame = k == 40 ? 1 : 0;
}
std::vector<uint8_t> s_state_at_30;
void load_state(int k) {
  if (k == 30) {
    s_state_at_30.resize(RtlRollbackSnapshotBound());
    s_state_at_30.resize(RtlSaveSnapshotToMemory(s_state_at_30.data(), s_state_at_30.size()));
  }
  if (k == 40) {
    ASSERT_EQ(RtlLoadSnapshotFromMemory(s_state_at_30.data(), s_state_at_30.size()), 1);
  }
}

TEST(RunAheadKeepTest, AChangeBetweenIterationsRunsTheNextFrame) {
  struct Case {
    const char *name;
    HostAction action;
  } const cases[] = {
      {"a work RAM poke", poke_ram},     {"pad 3's buttons", poke_pad3}, {"pad 2 unplugged", unplug_pad2},
      {"a hidden frame", hide_frame},    {"a state loaded", load_state},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const KeepRun ran = run_schedule(steady, 1, false, c.action);
    const KeepRun kept = run_schedule(steady, 1, true, c.action);
    for (int k = 0; k < kIterations; k++) ASSERT_EQ(kept.steps[k], ran.steps[k]) << "first differs at iteration " << k;
    // Iteration 40 ran its frame; the ones around it took theirs.
    EXPECT_EQ(kept.kept_after[40], kept.kept_after[39]);
    EXPECT_EQ(kept.kept_after[39], 39u);
    EXPECT_GT(kept.kept_after[kIterations - 1], kept.kept_after[41]);
  }
}

// The frame tick (the mod runtime's frame callbacks) runs once per real
// frame, taken or run, in frame order; a frame run ahead never ticks.
std::vector<int32_t> s_ticks;
void counting_tick() { s_ticks.push_back(snes_frame_counter); }

TEST(RunAheadKeepTest, TheFrameTickRunsOncePerRealFrame) {
  for (bool keeping : {false, true}) {
    SCOPED_TRACE(keeping);
    s_ticks.clear();
    RtlSetFrameTickHook(counting_tick);
    const KeepRun r = run_schedule(held_runs, 1, keeping);
    RtlSetFrameTickHook(nullptr);
    EXPECT_EQ(r.kept > 0, keeping);
    ASSERT_EQ(s_ticks.size(), size_t(kIterations));
    for (size_t i = 1; i < s_ticks.size(); i++) EXPECT_EQ(s_ticks[i], s_ticks[i - 1] + 1) << i;
  }
}

// Anything that watches frames one by one switches keeping off.
int veto_on() { return 1; }
void dump_nothing(uint32_t, const uint8_t *) {}
bool accept_input(uint32_t *) { return true; }

TEST(RunAheadKeepTest, FrameWatchersSwitchKeepingOff) {
  struct Case {
    const char *name;
    void (*on)();
    void (*off)();
  } const cases[] = {
      {"a veto", [] { RtlSetFrameKeepVeto(veto_on); }, [] { RtlSetFrameKeepVeto(nullptr); }},
      {"the frame dumper", [] { g_framedump_callback = dump_nothing; }, [] { g_framedump_callback = nullptr; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.on();
    const KeepRun r = run_schedule(steady, 1, true);
    c.off();
    EXPECT_EQ(r.kept, 0u);
  }
  // A title's input filter, checked on a title of its own.
  RtlGameInfo info = kGameInfo;
  info.input_filter = accept_input;
  BusyMachine m;
  ASSERT_TRUE(m.Boot());
  RtlRegisterGame(&info);
  snes_runahead_set_capture(keep_capture, &m);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(1);
  testing::internal::GetCapturedStderr();
  const uint64_t kept0 = snes_runahead_frames_kept();
  for (int k = 0; k < 10; k++) {
    m.BeginDrawing();
    ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
  }
  EXPECT_EQ(snes_runahead_frames_kept(), kept0);
  testing::internal::CaptureStderr();
  snes_runahead_set_frames(0);
  testing::internal::GetCapturedStderr();
  snes_runahead_shutdown();
  RtlRegisterGame(&kGameInfo);
}

// Nobody drains the ring: it fills and drops frames. A kept frame's sound
// meets the full ring as the frame's own S-DSP would, and a frame whose own
// sound may have met it is not kept.
TEST(RunAheadKeepTest, AFullRingHearsTheSameAsRunningTheFrame) {
  std::vector<std::vector<int16_t>> heard(2);
  std::vector<uint64_t> kept(2);
  for (int keeping = 0; keeping < 2; keeping++) {
    BusyMachine m;
    ASSERT_TRUE(m.Boot());
    snes_runahead_set_capture(keep_capture, &m);
    testing::internal::CaptureStderr();
    snes_runahead_set_frames(1);
    testing::internal::GetCapturedStderr();
    snes_runahead_set_keeping(keeping != 0);
    const uint64_t kept0 = snes_runahead_frames_kept();
    for (int k = 0; k < 40; k++) {
      m.BeginDrawing();
      ASSERT_EQ(snes_runahead_run_frame(0x40000000u), 1);
    }
    kept[keeping] = snes_runahead_frames_kept() - kept0;
    int16_t block[2 * 1024];
    RtlApuLock();
    for (int n; (n = dsp_getSamples(g_snes->apu->dsp, block, 1024)) > 0;)
      heard[keeping].insert(heard[keeping].end(), block, block + 2 * n);
    RtlApuUnlock();
    testing::internal::CaptureStderr();
    snes_runahead_set_frames(0);
    testing::internal::GetCapturedStderr();
    snes_runahead_set_keeping(true);
    snes_runahead_shutdown();
  }
  EXPECT_EQ(kept[0], 0u);
  EXPECT_GT(kept[1], 0u);
  EXPECT_LT(kept[1], 39u);  // not once the ring was full
  EXPECT_EQ(heard[0].size(), size_t(2) * kDspRingFrames);
  EXPECT_TRUE(heard[1] == heard[0]);
}


}  // namespace run_ahead_keep

// The audio output stage over a synthetic S-DSP ring: priming, fades, frames
// consumed and produced, rate steering bounds, the producer cursor and the
// fast-forward trim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "services/audio_output.h"
#include "snes/apu.h"
#include "snes/dsp.h"
#include "snes/snes.h"

// Ring services, the MSU-1 mix point and the machine pointer, for as long as
// the sound unit, MSU-1 and the runtime are not linked in: the same ring semantics over the Dsp record.
__attribute__((weak)) int dsp_available(const Dsp *dsp) { return (int)(dsp->ringWrite - dsp->ringRead); }
__attribute__((weak)) void dsp_peek(const Dsp *dsp, int offset, int16_t *left, int16_t *right) {
  uint32_t slot = (dsp->ringRead + (uint32_t)offset) % kDspRingFrames;
  *left = dsp->ring[slot][0];
  *right = dsp->ring[slot][1];
}
__attribute__((weak)) void dsp_advance(Dsp *dsp, int count) {
  int avail = dsp_available(dsp);
  if (count > avail)
    count = avail;
  if (count > 0)
    dsp->ringRead += (uint32_t)count;
}
__attribute__((weak)) int dsp_trimSamples(Dsp *dsp, int keep) {
  int avail = dsp_available(dsp);
  if (avail <= keep)
    return 0;
  dsp->ringRead += (uint32_t)(avail - keep);
  return avail - keep;
}
__attribute__((weak)) uint32_t dsp_output_ring_write(const Dsp *dsp) { return dsp ? dsp->ringWrite : 0; }
__attribute__((weak)) void dsp_output_ring_set_write(Dsp *dsp, uint32_t write) {
  dsp->ringWrite = (int32_t)(write - dsp->ringRead) < 0 ? dsp->ringRead : write;
}
__attribute__((weak)) void msu1_mix(int16_t *, int) {}
__attribute__((weak)) Snes *g_snes = nullptr;

namespace {

constexpr int16_t kLevel = 6400;  // divides by 64 exactly

class AudioOutput : public ::testing::Test {
 protected:
  Snes snes{};
  Apu *apu = nullptr;
  Dsp *dsp = nullptr;
  Snes *saved = nullptr;

  void SetUp() override {
    apu = new Apu{};
    dsp = new Dsp{};
    apu->dsp = dsp;
    snes.apu = apu;
    saved = g_snes;
    g_snes = &snes;
    RtlSetAudioOutputRate(32040);
    rtl_audio_output_reset();
    // The state after start-up: priming, nothing faded, no fade-in pending.
    prime_as_at_startup();
  }
  void TearDown() override {
    g_snes = saved;
    delete dsp;
    delete apu;
  }

  // A reset arms a 64-step fade-out of the (zero) held frame; play it out so
  // the tests start from the start-up state.
  void prime_as_at_startup() {
    std::vector<int16_t> sink(128 * 2);
    RtlRenderAudio(sink.data(), 64, 2);
  }

  void push(int frames, int16_t l, int16_t r) {
    for (int i = 0; i < frames; i++) {
      dsp->ring[dsp->ringWrite % kDspRingFrames][0] = l;
      dsp->ring[dsp->ringWrite % kDspRingFrames][1] = r;
      dsp->ringWrite++;
    }
  }
  // A ramp: frame value = scale x its counter, right channel negated.
  void push_ramp(int frames, int scale = 1) {
    for (int i = 0; i < frames; i++) {
      int16_t v = (int16_t)(dsp->ringWrite * (uint32_t)scale % 32000);
      dsp->ring[dsp->ringWrite % kDspRingFrames][0] = v;
      dsp->ring[dsp->ringWrite % kDspRingFrames][1] = (int16_t)-v;
      dsp->ringWrite++;
    }
  }
  void fill_to(int queued, int16_t l, int16_t r) {
    int a = avail();
    if (a < queued)
      push(queued - a, l, r);
  }
  int avail() { return (int)(dsp->ringWrite - dsp->ringRead); }
  RtlAudioOutputState state() {
    RtlAudioOutputState s{};
    rtl_audio_output_get_state(&s);
    return s;
  }
  std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out((size_t)frames * 2 + 2, 0x5A5A);
    RtlRenderAudio(out.data(), frames, 2);
    EXPECT_EQ(out[(size_t)frames * 2], 0x5A5A) << "wrote past the block";
    out.resize((size_t)frames * 2);
    return out;
  }
  // Back to the start-up state with an empty ring.
  void restart() {
    dsp->ringRead = dsp->ringWrite = 0;
    RtlSetAudioOutputRate(32040);
    rtl_audio_output_reset();
    prime_as_at_startup();
  }
  // Leaves priming with exactly 2136 queued and one block played.
  void start_playing(int16_t l, int16_t r) {
    fill_to(2136, l, r);
    render(534);
  }
};

TEST_F(AudioOutput, StartupWith2000QueuedIsSilenceAndConsumesNothing) {
  push(2000, kLevel, -kLevel);
  std::vector<int16_t> out = render(534);
  for (int16_t s : out)
    ASSERT_EQ(s, 0);
  EXPECT_EQ(avail(), 2000);
  EXPECT_EQ(state().priming, 1);
}

TEST_F(AudioOutput, With2136QueuedPlaysWithA64FrameFadeIn) {
  push(2136, kLevel, -kLevel);
  std::vector<int16_t> out = render(534);
  for (int i = 0; i < 534; i++) {
    int16_t want = i < 64 ? (int16_t)(kLevel * i / 64) : kLevel;
    ASSERT_EQ(out[i * 2], want) << "frame " << i;
    ASSERT_EQ(out[i * 2 + 1], -want) << "frame " << i;
  }
  RtlAudioOutputState s = state();
  EXPECT_EQ(s.priming, 0);
  EXPECT_EQ(s.starved, 0);
  EXPECT_DOUBLE_EQ(s.occ_ema, 2136.0);
}

TEST_F(AudioOutput, StepIsExactlyOneAt32040HzWithTheTargetQueued) {
  push_ramp(2136);
  std::vector<int16_t> out = render(534);
  // 534 frames produced from exactly 534 source frames, unchanged after the fade.
  EXPECT_EQ(avail(), 2136 - 534);
  EXPECT_EQ(state().phase, 0.0);
  for (int i = 64; i < 534; i++) {
    ASSERT_EQ(out[i * 2], i) << i;
    ASSERT_EQ(out[i * 2 + 1], -i) << i;
  }
}

TEST_F(AudioOutput, ResamplingToAnotherRateInterpolatesLinearly) {
  RtlSetAudioOutputRate(48000);
  push_ramp(2136, 4);
  std::vector<int16_t> out = render(800);
  const double step = 32040.0 / 48000.0;
  for (int i = 64; i < 800; i++) {
    double p = i * step;
    int j = (int)p;
    int want = (int)(4 * j + (double)(4 * (j + 1) - 4 * j) * (p - j));
    ASSERT_EQ(out[i * 2], want) << i;
    ASSERT_EQ(out[i * 2 + 1], -want) << i;
  }
  // 800 output frames at 0.6675 source frames each.
  EXPECT_EQ(avail(), 2136 - (int)std::floor(800 * step));
  EXPECT_NEAR(state().phase, 800 * step - std::floor(800 * step), 1e-9);
}

TEST_F(AudioOutput, RateCorrectionStaysWithinHalfAPercent) {
  struct Case {
    int queued;
    double ratio_bound;
  };
  // Far above the target the ring plays at most 0.5 % fast; far below, at
  // most 0.5 % slow.
  const Case kCases[] = {{8000, 1.005}, {600, 0.995}};
  for (const Case &c : kCases) {
    restart();
    start_playing(kLevel, kLevel);
    for (int block = 0; block < 40; block++) {
      fill_to(c.queued, kLevel, kLevel);
      while (avail() > c.queued)
        dsp->ringRead++;
      double phase = state().phase;
      int before = avail();
      render(534);
      int consumed = before - avail();
      double ema = state().occ_ema;
      double ratio = 1.0 + 0.05 * (ema - 2136) / 2136;
      if (ratio > 1.005)
        ratio = 1.005;
      if (ratio < 0.995)
        ratio = 0.995;
      ASSERT_EQ(consumed, (int)std::floor(534 * ratio + phase)) << "block " << block;
      if (block >= 30) {
        ASSERT_EQ(consumed, (int)std::floor(534 * c.ratio_bound + phase)) << "block " << block;
      }
    }
  }
}

TEST_F(AudioOutput, RingThatRunsDryFadesOutTheLastFrameAndReprimes) {
  start_playing(kLevel, -kLevel);
  fill_to(2136, kLevel, -kLevel);
  std::vector<int16_t> out = render(3000);
  // Step 1.0: 2135 frames can be made from 2136 (the last needs a successor).
  const int k = 2135;
  for (int i = 0; i < k; i++)
    ASSERT_EQ(out[i * 2], kLevel) << i;
  for (int m = 0; m < 3000 - k; m++) {
    int16_t want = m < 63 ? (int16_t)(kLevel * (63 - m) / 64) : 0;
    ASSERT_EQ(out[(k + m) * 2], want) << "missing frame " << m;
    ASSERT_EQ(out[(k + m) * 2 + 1], -want) << "missing frame " << m;
  }
  EXPECT_EQ(avail(), 1);
  RtlAudioOutputState s = state();
  EXPECT_EQ(s.priming, 1);
  EXPECT_EQ(s.fade_out, 0);
  EXPECT_EQ(s.hold_l, 0);
  EXPECT_EQ(s.phase, 0.0);
  // Playing resumes only once 2136 frames are queued again, with a fade-in.
  fill_to(2135, kLevel, -kLevel);
  for (int16_t v : render(100))
    ASSERT_EQ(v, 0);
  fill_to(2136, kLevel, -kLevel);
  out = render(100);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], kLevel / 64);
  EXPECT_EQ(out[99 * 2], kLevel);
}

TEST_F(AudioOutput, ShortUnderflowFinishesItsFadeOutBeforePlayingAgain) {
  start_playing(kLevel, kLevel);
  fill_to(2136, kLevel, kLevel);
  // 10 frames short: the fade-out runs 63/64 .. 54/64 and keeps 54 steps.
  std::vector<int16_t> out = render(2145);
  EXPECT_EQ(out[2135 * 2], kLevel * 63 / 64);
  EXPECT_EQ(out[2144 * 2], kLevel * 54 / 64);
  EXPECT_EQ(state().fade_out, 54);
  // Even with the ring full, the next block plays the rest of the fade first.
  fill_to(4000, kLevel, kLevel);
  out = render(100);
  EXPECT_EQ(out[0], kLevel * 53 / 64);
  EXPECT_EQ(out[53 * 2], 0);
  EXPECT_EQ(out[99 * 2], 0);
  EXPECT_EQ(avail(), 4000);
  out = render(100);
  EXPECT_EQ(state().priming, 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[10 * 2], kLevel * 10 / 64);
}

TEST_F(AudioOutput, EmptyBlockChangesNoResamplingState) {
  RtlSetAudioOutputRate(44100);
  start_playing(kLevel, kLevel);
  fill_to(3000, kLevel, kLevel);
  render(333);
  RtlAudioOutputState before = state();
  int queued = avail();
  int16_t dummy[4] = {1, 2, 3, 4};
  RtlRenderAudio(dummy, 0, 2);
  RtlRenderAudio(dummy, -5, 2);
  RtlAudioOutputState after = state();
  EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
  EXPECT_EQ(avail(), queued);
  EXPECT_EQ(dummy[0], 1);
}

TEST_F(AudioOutput, OnlyStereoIsRendered) {
  push(3000, kLevel, kLevel);
  for (int channels : {1, 6}) {
    std::vector<int16_t> out(534 * channels + 1, 0x1234);
    RtlRenderAudio(out.data(), 534, channels);
    for (int i = 0; i < 534 * channels; i++)
      ASSERT_EQ(out[i], 0) << channels << " channels";
    EXPECT_EQ(out[534 * channels], 0x1234);
  }
  EXPECT_EQ(avail(), 3000);
  EXPECT_EQ(state().priming, 1);
}

TEST_F(AudioOutput, OutputRateBounds) {
  struct Case {
    int hz;
    double after;
  };
  RtlSetAudioOutputRate(48000);
  const Case kCases[] = {{7999, 48000}, {192001, 48000}, {192000, 192000}, {8000, 8000}, {0, 8000}, {44100, 44100}};
  for (const Case &c : kCases) {
    RtlSetAudioOutputRate(c.hz);
    EXPECT_EQ(RtlAudioOutputRate(), c.after) << c.hz;
  }
}

TEST_F(AudioOutput, ProducerCursorAndRewind) {
  struct Case {
    uint32_t read, write, rewind_to, expect_write;
  };
  const Case kCases[] = {
      {1000, 3000, 2000, 2000},               // back inside the queued frames
      {1000, 3000, 500, 1000},                // behind the reader: empty, never negative
      {1000, 3000, 1000, 1000},
      {0xFFFFFFF0u, 0x10u, 0xFFFFFFF8u, 0xFFFFFFF8u},  // across the counter wrap
      {0xFFFFFFF0u, 0x10u, 0xFFFFFFE0u, 0xFFFFFFF0u},
  };
  for (const Case &c : kCases) {
    dsp->ringRead = c.read;
    dsp->ringWrite = c.write;
    EXPECT_EQ(RtlAudioProducerCursor(), c.write);
    RtlAudioRewindProducer(c.rewind_to);
    EXPECT_EQ(dsp->ringWrite, c.expect_write) << c.rewind_to;
    EXPECT_EQ(dsp->ringRead, c.read);
    EXPECT_GE(avail(), 0);
  }
  // No machine: cursor 0 and nothing to rewind.
  g_snes = nullptr;
  EXPECT_EQ(RtlAudioProducerCursor(), 0u);
  RtlAudioRewindProducer(5);
  int16_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  RtlRenderAudio(out, 4, 2);
  for (int16_t v : out)
    EXPECT_EQ(v, 0);
  g_snes = &snes;
}

TEST_F(AudioOutput, RestartAfterALoadAndReset) {
  start_playing(kLevel, kLevel);
  RtlAudioSetFastForward(1);
  rtl_audio_output_restart();
  RtlAudioOutputState s = state();
  EXPECT_EQ(s.priming, 1);
  EXPECT_EQ(s.occ_ema, -1.0);
  EXPECT_EQ(s.starved, 1);
  EXPECT_EQ(s.fade_pos, 0);
  EXPECT_EQ(s.fade_out, 64);
  EXPECT_EQ(s.phase, 0.0);
  EXPECT_EQ(g_audio_fast_forward, 1);  // a load keeps fast-forward
  // The held frame fades out over the first block after the restart.
  fill_to(4000, kLevel, kLevel);
  std::vector<int16_t> out = render(100);
  EXPECT_EQ(out[0], kLevel * 63 / 64);
  EXPECT_EQ(out[62 * 2], kLevel * 1 / 64);
  EXPECT_EQ(out[63 * 2], 0);
  rtl_audio_output_reset();
  EXPECT_EQ(g_audio_fast_forward, 0);
  EXPECT_EQ(g_audio_last_output_l, 0);
  EXPECT_EQ(g_audio_recovery_frames, 0);
}

TEST_F(AudioOutput, FastForwardTrimAndCrossfade) {
  start_playing(1000, 1000);
  fill_to(2136, 1000, 1000);
  render(534);
  EXPECT_EQ(g_audio_last_output_l, 1000);
  RtlAudioSetFastForward(1);
  EXPECT_EQ(g_audio_fast_forward, 1);
  fill_to(5000, 3000, 3000);
  RtlAudioSetFastForward(0);
  EXPECT_EQ(g_audio_fast_forward, 0);
  EXPECT_EQ(avail(), 2136);
  EXPECT_EQ(g_audio_recovery_frames, 30);
  EXPECT_EQ(g_audio_recovery_remaining, 128);
  EXPECT_EQ(g_audio_recovery_anchor_l, 1000);
  // The next block eases from the anchor into the new signal over 128 frames.
  std::vector<int16_t> out = render(200);
  for (int i = 0; i < 128; i++) {
    int r = 127 - i;
    ASSERT_EQ(out[i * 2], (3000 * (128 - r) + 1000 * r) / 128) << i;
  }
  EXPECT_EQ(out[150 * 2], 3000);
  EXPECT_EQ(g_audio_recovery_remaining, 0);
  // Calls that drop nothing use up the recovery frames, then return at once.
  for (int i = 0; i < 30; i++)
    RtlAudioSetFastForward(0);
  EXPECT_EQ(g_audio_recovery_frames, 0);
  fill_to(6000, 3000, 3000);
  RtlAudioSetFastForward(0);
  EXPECT_EQ(avail(), 6000);
}

TEST_F(AudioOutput, TrimThatDropsFramesReArmsTheCrossfade) {
  start_playing(1000, 1000);
  RtlAudioSetFastForward(1);
  RtlAudioSetFastForward(0);
  ASSERT_EQ(g_audio_recovery_frames, 29);  // granted 30, nothing dropped
  fill_to(2500, 2000, 2000);
  RtlAudioSetFastForward(0);
  EXPECT_EQ(avail(), 2136);
  EXPECT_EQ(g_audio_recovery_frames, 30);
  EXPECT_EQ(g_audio_recovery_remaining, 128);
}

}  // namespace

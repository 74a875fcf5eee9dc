// The audio stream callback on a real machine's S-DSP ring: silence until the
// ring fills past 2135 frames, priming dropped when a render leaves 3 frames
// or fewer, blocks split and joined across requests, the mixer volume, and a
// real SDL device with the disk driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/audio_stream.h"
#include "host/sdl_compat.h"
#include "runtime/program_module.h"
#include "services/audio_output.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "support/rom_builder.h"

namespace {

class AudioStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_snes) {
      TestRomImage rom = build_rom(RomSpec{});
      ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
    }
  }
  void SetUp() override {
    ASSERT_NE(g_snes, nullptr);
    dsp_ = g_snes->apu->dsp;
    ASSERT_NE(dsp_, nullptr);
    ASSERT_TRUE(AudioStreamSetupBlocks(48000, 2));
    ASSERT_EQ(audio_stream_state().g_frames_per_block, 800);
    dsp_->ringRead = dsp_->ringWrite = 0;
    AudioStreamTestSetMixerVolume(128);
    AudioStreamTestClearUnderflows();
    rtl_audio_output_reset();  // the output stage starts priming, as after power-on
  }
  // Appends n frames of a square wave to the ring.
  void Queue(int n) {
    uint32_t w = dsp_->ringWrite;
    for (int i = 0; i < n; i++) {
      int16_t v = ((w + i) / 40) % 2 ? 6000 : -6000;
      dsp_->ring[(w + i) % kDspRingFrames][0] = v;
      dsp_->ring[(w + i) % kDspRingFrames][1] = v;
    }
    dsp_->ringWrite = w + n;
  }
  int Ring() const { return dsp_available(dsp_); }
  // One callback of `bytes`; returns what it fed.
  std::vector<int16_t> Feed(int bytes) {
    AudioStreamCallback(nullptr, nullptr, bytes, bytes);
    const int16_t *p = (const int16_t *)audio_stream_state().g_audio_stream_buffer;
    return std::vector<int16_t>(p, p + bytes / 2);
  }
  static bool AllZero(const std::vector<int16_t> &v) {
    for (int16_t s : v)
      if (s)
        return false;
    return true;
  }
  Dsp *dsp_ = nullptr;
};

TEST(AudioBlock, FramesPerBlockIsOneEmulatedFrameAtTheOutputRate) {
  const struct {
    int rate, frames;
  } cases[] = {{48000, 800}, {44100, 735}, {32040, 534}, {32000, 533}, {22050, 368}, {11025, 184}};
  for (const auto &c : cases)
    EXPECT_EQ(AudioFramesPerBlock(c.rate), c.frames) << c.rate;
}

TEST_F(AudioStreamTest, UnprimedStreamRendersOnlyAboveTheFillLevel) {
  const struct {
    int queued;
    bool renders;
  } cases[] = {{0, false}, {2000, false}, {2135, false}, {2136, true}, {5000, true}};
  for (const auto &c : cases) {
    dsp_->ringRead = dsp_->ringWrite = 0;
    AudioStreamTestSetPrimed(0);
    AudioStreamTestSetBlock(nullptr, 0, 0);  // no unread block
    AudioStreamTestClearUnderflows();
    rtl_audio_output_reset();
    Queue(c.queued);
    std::vector<int16_t> out = Feed(audio_stream_state().g_frames_per_block * 4);
    // The output stage fades out its priming on the first block it renders,
    // so its fade counter tells whether it was asked for a block.
    RtlAudioOutputState st;
    rtl_audio_output_get_state(&st);
    if (c.renders) {
      EXPECT_EQ(audio_stream_state().g_audio_primed, 1) << c.queued;
      EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 0u) << c.queued;
      EXPECT_EQ(st.fade_out, 0) << "the output stage rendered the block";
    } else {
      EXPECT_EQ(st.fade_out, kAudioFadeFrames) << "the output stage was not asked";
      EXPECT_EQ(audio_stream_state().g_audio_primed, 0) << c.queued;
      EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 1u) << c.queued;
      EXPECT_EQ(Ring(), c.queued) << "silence leaves the ring alone";
      EXPECT_TRUE(AllZero(out)) << c.queued;
    }
  }
}

TEST_F(AudioStreamTest, ARenderThatEmptiesTheRingWaitsForItToRefill) {
  AudioStreamTestSetBlock(nullptr, 0, 0);
  Queue(2600);
  // Rendered blocks drain the ring with nothing refilling it, until a render
  // leaves 3 frames or fewer.
  int blocks = 0;
  do {
    Feed(audio_stream_state().g_frames_per_block * 4);
    blocks++;
  } while (audio_stream_state().g_audio_primed && blocks < 20);
  EXPECT_LE(Ring(), 3);
  EXPECT_EQ(audio_stream_state().g_audio_primed, 0);
  EXPECT_GE(blocks, 4) << "2600 frames last at least four blocks of 534";
  EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 0u);
  Queue(2000);
  Feed(audio_stream_state().g_frames_per_block * 4);
  EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 1u);
  EXPECT_EQ(audio_stream_state().g_audio_primed, 0);
  Queue(200);  // now 2200 or so
  Feed(audio_stream_state().g_frames_per_block * 4);
  EXPECT_EQ(audio_stream_state().g_audio_primed, 1);
  EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 1u);
}

TEST_F(AudioStreamTest, ShortRequestsShareOneBlockAndLongOnesSpanSeveral) {
  // A known block: sample i holds i.
  int samples = audio_stream_state().g_frames_per_block * 2;
  std::vector<int16_t> block(samples);
  for (int i = 0; i < samples; i++) block[i] = (int16_t)i;
  AudioStreamTestSetBlock(block.data(), samples, samples);
  std::vector<int16_t> a = Feed(100);
  std::vector<int16_t> b = Feed(100);
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(a[i], i);
    EXPECT_EQ(b[i], 50 + i);
  }
  EXPECT_EQ(audio_stream_state().g_audiobuffer_cur, audio_stream_state().g_audiobuffer + 100)
      << "the rest of the block stays for the next call";
  EXPECT_EQ(audio_stream_state().g_audio_underflow_blocks, 0u);

  // Three whole blocks from a well filled ring.
  AudioStreamTestSetBlock(nullptr, 0, 0);
  Queue(5000);
  int before = Ring();
  Feed(audio_stream_state().g_frames_per_block * 4 * 3);
  EXPECT_GT(before - Ring(), 2 * 534) << "more than two blocks' worth of source frames consumed";
  EXPECT_EQ(audio_stream_state().g_audiobuffer_cur, audio_stream_state().g_audiobuffer_end) << "exactly three blocks";
}

TEST_F(AudioStreamTest, VolumeScalesEachSampleThroughTheMixer) {
  const int16_t in[] = {1000, -1000, 1001, -1001, 32767, -32768, 1, -1};
  const struct {
    int volume;
    int16_t out[8];
  } cases[] = {
      {128, {1000, -1000, 1001, -1001, 32767, -32768, 1, -1}},
      {64, {500, -500, 500, -500, 16383, -16384, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    AudioStreamTestSetBlock(in, 8, audio_stream_state().g_frames_per_block * 2);
    AudioStreamTestSetMixerVolume(c.volume);
    std::vector<int16_t> out = Feed(16);
    for (int i = 0; i < 8; i++)
      EXPECT_EQ(out[i], c.out[i]) << "volume " << c.volume << " sample " << i;
  }
}

TEST_F(AudioStreamTest, EveryCallbackCountsAndANonPositiveRequestDoesNothing) {
  uint64_t n = g_audio_callback_count;
  AudioStreamCallback(nullptr, nullptr, 0, 0);
  AudioStreamCallback(nullptr, nullptr, -4, 0);
  EXPECT_EQ(g_audio_callback_count, n);
  Feed(64);
  EXPECT_EQ(g_audio_callback_count, n + 1);
  EXPECT_EQ(RtlApuLockDepth(), 0);
}

TEST_F(AudioStreamTest, FlushDropsTheBlockAndPriming) {
  AudioStreamTestSetPrimed(1);
  AudioStreamTestSetBlock(nullptr, 0, 100);
  AudioStreamFlush();
  EXPECT_EQ(audio_stream_state().g_audio_primed, 0);
  EXPECT_EQ(audio_stream_state().g_audiobuffer_end, audio_stream_state().g_audiobuffer_cur);
  EXPECT_EQ(RtlApuLockDepth(), 0);
}

// SDL's disk driver writes what the device's callback fed it to a file.
TEST_F(AudioStreamTest, DiskDeviceReceivesTheRenderedTone) {
  char tmpl[] = "/tmp/kvl_disk_audio_XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
  SDL_setenv("SDL_DISKAUDIOFILE", tmpl, 1);
  SDL_setenv("SDL_DISKAUDIODELAY", "1", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  const char *err = nullptr;
  ASSERT_EQ(AudioStreamOpen(48000, 512, &err), 0) << (err ? err : "");
  EXPECT_NE(audio_stream_state().g_audio_device, 0u);
  EXPECT_EQ(AudioStreamRate(), 48000);
  EXPECT_EQ(audio_stream_state().g_frames_per_block, 800);
  RtlApuLock();
  dsp_->ringRead = dsp_->ringWrite = 0;
  Queue(8000);
  RtlApuUnlock();
  uint64_t start = g_audio_callback_count;
  AudioStreamResume();
  // Wait for the device to have pulled a few buffers (bounded, not timed).
  for (int i = 0; i < 5000 && g_audio_callback_count < start + 20; i++)
    SDL_Delay(1);
  AudioStreamClose();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_GE(g_audio_callback_count, start + 20);
  FILE *f = fopen(tmpl, "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> data(1 << 20);
  size_t got = fread(data.data(), 2, data.size(), f);
  fclose(f);
  remove(tmpl);
  data.resize(got);
  ASSERT_GT(got, 4000u);
  int max = 0;
  for (int16_t s : data)
    max = std::max(max, std::abs((int)s));
  EXPECT_GT(max, 1000) << "the ring's square wave reached the device";
}

}  // namespace

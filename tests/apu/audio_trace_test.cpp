// The audio-trace entry points keep what the machine tells them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "snes/audio_trace.h"

namespace {

// Line, clock and return value are fixed, so the test can tell that the stored pointer is this
// function by calling it.
uint16_t probe(uint16_t *line, uint16_t *clock) {
  *line = 100;
  *clock = 200;
  return 200;
}

TEST(AudioTrace, KeepsTheProducerMarkerAndTheBeamProbe) {
  audio_trace_set_producer(1);
  EXPECT_EQ(audio_trace_producer(), 1);
  audio_trace_set_producer(0);
  EXPECT_EQ(audio_trace_producer(), 0);
  audio_trace_set_beam_probe(probe);
  AudioTraceBeamProbe p = audio_trace_beam_probe();
  // Fatal on null, since the pointer is called just below.
  ASSERT_NE(p, nullptr);
  uint16_t line = 0, clock = 0;
  EXPECT_EQ(p(&line, &clock), 200);
  EXPECT_EQ(line, 100);
  audio_trace_set_beam_probe(nullptr);
  EXPECT_EQ(audio_trace_beam_probe(), nullptr);
}

// The PCM ring as a WAV file's bytes.
std::vector<char> pcm_wav(const char *name) {
  const std::string path = ::testing::TempDir() + name;
  // ASSERT_ macros need a void function, so a failed dump is only recorded here and reading goes
  // on.
  EXPECT_EQ(audio_trace_dump_wav(path.c_str(), 0, 0, nullptr, nullptr), 0);
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

// Frames handed over in batches, the ring's end falling inside batches long
// and short, leave the PCM ring and the counts as the same frames one by
// one do.
TEST(AudioTrace, BatchesAcrossThePcmRingsEndKeepWhatSingleFramesKeep) {
  static const uint32_t kBatches[] = {1, 5, 17, 40, 64, 3, 64, 16, 33};
  // The first four batches total 63 frames, so the 64-frame one starts 7 short of the ring's end
  // and puts 57 past it.
  const uint32_t lead = kAudioTracePcmRing - 70;
  auto frame = [](uint32_t i, int16_t *f) {
    // Odd multipliers give each channel no repeat within 65536 consecutive frames, so a misplaced
    // frame changes the bytes.
    f[0] = static_cast<int16_t>(i * 7919u);
    f[1] = static_cast<int16_t>(~(i * 104729u));
  };
  std::vector<char> wav[2];
  AudioTraceStats stats[2];
  for (int batched = 0; batched < 2; batched++) {
    // Both passes start from a reset and share the single-frame lead; only the tail's calls
    // differ.
    audio_trace_reset();
    uint32_t i = 0;
    for (; i < lead; i++) {
      int16_t f[2];
      frame(i, f);
      audio_trace_on_sample(f[0], f[1], 0, 1);
    }
    for (int round = 0; round < 3; round++) {
      for (uint32_t len : kBatches) {
        // Must hold the largest entry of kBatches, 64.
        int16_t frames[64][2];
        for (uint32_t j = 0; j < len; j++) frame(i + j, frames[j]);
        if (batched) {
          audio_trace_on_samples(frames, len, len, 1);
        } else {
          for (uint32_t j = 0; j < len; j++) audio_trace_on_sample(frames[j][0], frames[j][1], 0, 1);
        }
        i += len;
      }
    }
    wav[batched] = pcm_wav(batched ? "trace_batched.wav" : "trace_single.wav");
    audio_trace_get_stats(&stats[batched]);
  }
  audio_trace_reset();
  EXPECT_EQ(stats[1].produced, stats[0].produced);
  // Three rounds of 243 frames less the 70 short make 659 past one full ring.
  EXPECT_GT(stats[0].produced, static_cast<uint64_t>(kAudioTracePcmRing) + 300);
  // A 44-byte header, then two 16-bit samples per frame.
  ASSERT_EQ(wav[0].size(), 44 + kAudioTracePcmRing * 4);
  EXPECT_TRUE(wav[1] == wav[0]);
}

}  // namespace

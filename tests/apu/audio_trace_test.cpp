// The audio-trace entry points keep what the machine tells them.
#include <gtest/gtest.h>

#include "snes/audio_trace.h"

namespace {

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
  ASSERT_NE(p, nullptr);
  uint16_t line = 0, clock = 0;
  EXPECT_EQ(p(&line, &clock), 200);
  EXPECT_EQ(line, 100);
  audio_trace_set_beam_probe(nullptr);
  EXPECT_EQ(audio_trace_beam_probe(), nullptr);
}

}  // namespace

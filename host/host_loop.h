// The main loop's record, which the modal screens that hold the game in its
// place (the save-state browser, rewind, the in-game menu) pump through, and
// the save-RAM write-back every such loop ticks. The loop itself is
// host/host_main_loop.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/host_clock.h"

struct HostLoop {
  bool running;
  const char *exit_reason;
  uint32_t frames;           // frames simulated
  uint64_t presentations;
  SnesHostClock clock;
  double presentation_hz;
  double next_display_check;
  bool last_paused;          // starts true: the first iteration resumes audio
  uint64_t state_generation;
  uint32_t run_frames;       // RUN_FRAMES limit, 0 = none
  bool pause_after_first;    // --paused: the first frame is run and shown, then the game pauses
  FILE *state_trace;
  double start_seconds;
  int audio_output_rate;     // 0 with audio off
  // Profiling (HOST_PROFILE, FRAME_TIMING).
  bool profile_enabled;
  uint32_t profile_start_frame;  // first profiled frame, at least 1
  double profile_start_seconds;
  const char *frame_timing_path; // null: no table
};

// The write-back of changed save RAM (RtlSramFlushTick) on the host's clock:
// once per iteration of the main loop and once per pump of every loop that
// holds the game in its place, so a change just before a modal screen opened
// reaches its file while the screen stays open.
void HostSramFlushTick();

// The host's video profile and frame-timing table.
#include "host/host_profile.h"

#include <cstdlib>

// Adds up measured seconds for each stage in one static record and turns the growth of those
// totals into table rows of milliseconds. HostProfileNote and HostProfileNoteIteration do not test
// g_profile, so their callers decide when to measure; FrameTimingAppend does test it. A row is
// written only between FrameTimingBegin and FrameTimingEnd, and the pointer from FrameTimingRows
// is good only until FrameTimingEnd.
const char *const kProfStageNames[kProfStage_Count] = {
    "guest", "raster-capture", "surface-acquire", "compose", "upload-present",
    "state-trace", "game-hook", "event-pump", "deadline-wait",
};

// g_profile: whether profiling is active.
static bool g_profile;

// The module's record: the stage totals and the frame-timing table.
struct HostProfileState {
  HostProfileStage stages[kProfStage_Count];
  HostProfileIterations iterations;
  double appended[kProfStage_Count];  // the stage totals at the last row
  FrameTimingRow *rows;                // null when FRAME_TIMING is not set
  uint32_t row_count;
};
static HostProfileState s_profile;

const HostProfileStage *HostProfileStages() { return s_profile.stages; }
bool HostProfiling() { return g_profile; }
void HostProfileStart() { g_profile = true; }

void HostProfileNote(int stage, double seconds, uint32_t frame) {
  if (stage < 0 || stage >= kProfStage_Count)
    return;
  HostProfileStage *s = &s_profile.stages[stage];
  s->total += seconds;
  s->count++;
  // The comparison is strict, so of two equal maxima the earlier frame number stays.
  if (seconds > s->max) {
    s->max = seconds;
    s->max_frame = frame;
  }
}

void HostProfileNoteIteration(double seconds, uint32_t frame) {
  HostProfileIterations *it = &s_profile.iterations;
  it->count++;
  if (seconds > it->max) {
    it->max = seconds;
    it->max_frame = frame;
  }
}

const HostProfileIterations *HostProfileIterationTimes() { return &s_profile.iterations; }

bool FrameTimingBegin() {
  s_profile.rows = (FrameTimingRow *)calloc(kFrameTimingMaxRows, sizeof(FrameTimingRow));
  s_profile.row_count = 0;
  return s_profile.rows != nullptr;
}

const FrameTimingRow *FrameTimingRows(uint32_t *count) {
  *count = s_profile.row_count;
  return s_profile.rows;
}

void FrameTimingEnd() {
  // free accepts null, so ending without a table does no harm.
  free(s_profile.rows);
  s_profile.rows = nullptr;
  s_profile.row_count = 0;
}

void FrameTimingAppend(uint32_t frame, double seconds, double periods) {
  if (!g_profile || !s_profile.rows || s_profile.row_count >= kFrameTimingMaxRows)
    return;
  FrameTimingRow *row = &s_profile.rows[s_profile.row_count++];
  row->frame = frame;
  row->seconds = seconds;
  row->periods = periods;
  for (int i = 0; i < kProfStage_Count; i++) {
    // A total of 0.050 s that stood at 0.034 s at the last row gives 16 ms. The first row also
    // takes in whatever was noted before it, as appended starts at zero.
    row->stage_ms[i] = (s_profile.stages[i].total - s_profile.appended[i]) * 1000.0;
    s_profile.appended[i] = s_profile.stages[i].total;
  }
}

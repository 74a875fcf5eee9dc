// The host's video profile and frame-timing table.
#include "host/host_profile.h"

#include <cstdlib>

const char *const kProfStageNames[kProfStage_Count] = {
    "guest", "raster-capture", "surface-acquire", "compose", "upload-present",
    "state-trace", "game-hook", "event-pump", "deadline-wait",
};

static HostProfileStage g_video_profile[kProfStage_Count];
static bool g_profile;
static FrameTimingRow *g_frame_timing;
static uint32_t g_frame_timing_count;

const HostProfileStage *HostProfileStages() { return g_video_profile; }
bool HostProfiling() { return g_profile; }
void HostProfileStart() { g_profile = true; }

void HostProfileNote(int stage, double seconds, uint32_t frame) {
  if (stage < 0 || stage >= kProfStage_Count)
    return;
  HostProfileStage *s = &g_video_profile[stage];
  s->total += seconds;
  s->count++;
  if (seconds > s->max) {
    s->max = seconds;
    s->max_frame = frame;
  }
}

bool FrameTimingBegin() {
  g_frame_timing = (FrameTimingRow *)calloc(kFrameTimingMaxRows, sizeof(FrameTimingRow));
  g_frame_timing_count = 0;
  return g_frame_timing != nullptr;
}

const FrameTimingRow *FrameTimingRows(uint32_t *count) {
  *count = g_frame_timing_count;
  return g_frame_timing;
}

void FrameTimingEnd() {
  free(g_frame_timing);
  g_frame_timing = nullptr;
  g_frame_timing_count = 0;
}

void FrameTimingAppend(uint32_t frame, double seconds, double periods) {
  static double s_prev[kProfStage_Count];
  if (!g_profile || !g_frame_timing || g_frame_timing_count >= kFrameTimingMaxRows)
    return;
  FrameTimingRow *row = &g_frame_timing[g_frame_timing_count++];
  row->frame = frame;
  row->seconds = seconds;
  row->periods = periods;
  for (int i = 0; i < kProfStage_Count; i++) {
    row->stage_ms[i] = (g_video_profile[i].total - s_prev[i]) * 1000.0;
    s_prev[i] = g_video_profile[i].total;
  }
}

// The host's video profile: the time each stage of a frame took, summed
// while profiling is active, and the frame-timing table that FRAME_TIMING
// writes. The presenter notes its stages here, the main loop the rest.
// Main thread only.
#pragma once

#include <cstdint>

// Video profile. Stages in the order of the frame-timing file.
enum {
  kProfStage_Guest = 0,
  kProfStage_RasterCapture,
  kProfStage_SurfaceAcquire,
  kProfStage_Compose,
  kProfStage_UploadPresent,
  kProfStage_StateTrace,
  kProfStage_GameHook,
  kProfStage_EventPump,
  kProfStage_DeadlineWait,
  kProfStage_Count,
};
struct HostProfileStage {
  double total;      // seconds
  double max;        // seconds
  uint32_t count;
  uint32_t max_frame;
};
extern const char *const kProfStageNames[kProfStage_Count];
// The stage totals and whether profiling is active (g_profile; the main
// loop switches it on).
const HostProfileStage *HostProfileStages();
bool HostProfiling();
void HostProfileStart();
// Adds one measured duration to a stage.
void HostProfileNote(int stage, double seconds, uint32_t frame);
// The main loop's iterations while profiling, each without its deadline
// wait (iterations that pause or hold the game in a modal screen left
// out): how many, and the longest with its frame number, which is how long
// the longest frame kept the loop from its next one.
struct HostProfileIterations {
  uint32_t count;
  double max;  // seconds
  uint32_t max_frame;
};
void HostProfileNoteIteration(double seconds, uint32_t frame);
const HostProfileIterations *HostProfileIterationTimes();

// Frame-timing table (FRAME_TIMING): allocated by the main loop, one row
// appended per presentation while profiling.
struct FrameTimingRow {
  uint32_t frame;
  double seconds;        // performance-counter seconds at the presentation
  double periods;        // RtlLastFramePeriods
  double stage_ms[kProfStage_Count];  // growth of each stage total since the previous row
};
constexpr uint32_t kFrameTimingMaxRows = 36000;
// The table: Begin allocates it (false when it cannot), Rows gives it (null
// when none), End frees it.
bool FrameTimingBegin();
const FrameTimingRow *FrameTimingRows(uint32_t *count);
void FrameTimingEnd();
// Appends one row for a presentation while profiling and the table has room
// (each stage's growth since the previous row).
void FrameTimingAppend(uint32_t frame, double seconds, double periods);

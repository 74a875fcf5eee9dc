// Preparation jobs: the host's long steps (prepare or generate from the
// game file, rebuild, toolchain install, optimise, video timing, BIOS
// prepare) run one at a time on a joinable worker thread; the launcher
// thread starts them and polls every frame for progress and the result.
//
// The worker touches only `g_prep_job`; the model is touched only on the
// launcher thread. `g_prep_lock` (statically initialised) guards the
// progress fields, `done` and `owner`.
#pragma once

#include <cstdint>

struct LauncherModel;

// LauncherPrepKind
enum {
  kPrepPrepare = 0, kPrepRebuild = 1, kPrepToolchain = 2, kPrepOptimise = 3, kPrepVideoTiming = 4, kPrepBios = 5,
};

struct LauncherPrepJob {
  LauncherModel *owner;      // null once the result was taken
  char input[512];
  char output[512];          // the prepared file, or "ok" (kinds 2 and 5)
  char error[256];
  char progress_text[256];
  char toolchain_zip[512];   // kind 2: a chosen zip, empty for a download
  float progress;            // negative: unknown
  int32_t kind;
  int32_t toolchain_mode;    // 0 zip, 1 download and install, 2 update
  int32_t succeeded;
  int32_t done;              // set by the worker, last, under the lock
  int32_t progress_updated;  // set by a report, cleared by the poll
};
extern LauncherPrepJob g_prep_job;

// The progress report the host calls from the worker (job = &g_prep_job).
void prep_progress_cb(void *job, float fraction, const char *text);
// The worker's entry.
int prep_thread_main(LauncherPrepJob *job);

// Start operations (launcher thread); each does nothing while a job runs.
int launcher_model_begin_rebuild_locked(LauncherModel *m);
void launcher_model_start_rebuild(LauncherModel *m);
void launcher_model_start_prepare_disc(LauncherModel *m, const char *path);
void launcher_model_request_pgo_optimize(LauncherModel *m);
void launcher_model_pgo_confirm_cancel(LauncherModel *m);
void launcher_model_pgo_confirm_accept(LauncherModel *m);
void launcher_model_request_fmv_timing_optimize(LauncherModel *m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m);
void launcher_model_begin_bios_prepare(LauncherModel *m);
int launcher_model_can_advance_toolchain(const LauncherModel *m);
// The toolchain zip the player picked (null: nothing picked, nothing
// changes); a path that does not fit is refused as lm_path_fits says.
void launcher_model_set_toolchain_zip(LauncherModel *m, const char *path);
void launcher_model_skip_toolchain_update(LauncherModel *m);
void launcher_model_start_ensure_toolchain(LauncherModel *m);
// Every frame while the model's job runs: progress, then a finished job's
// result and its next step.
void launcher_model_poll_prepare_disc(LauncherModel *m);

// The spinner's phase 0..1 (advanced by the poll).
float launcher_job_spinner();
// True while a worker thread exists that was not joined yet.
bool launcher_job_thread_alive();
// Waits for the worker to end and joins it (closing the launcher).
void launcher_job_join();
// Test hook: when set, starting a worker fails as if the system refused.
extern bool g_prep_thread_refuse;

// The launch preparation job through which a mod provider commits the
// player's selection on a worker thread before the game starts: its record
// and its operations, which the frame loop and the PLAY button drive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

struct LauncherModel;
struct RecompLauncherCModProvider;

// The launch preparation job: idle -> armed -> running -> finished ->
// collected. The worker writes `ok` and `error`, then `done`; the launcher
// thread reads them only after it saw `done` and joined the worker.
struct LauncherModCommitJob {
  std::thread thread;
  std::atomic<bool> done{false};
  bool active = false;
  bool start_requested = false;
  bool ok = false;
  int (*commit)(void *user, const char *game_path) = nullptr;
  const char *(*last_error)(void *user) = nullptr;
  void *user = nullptr;
  std::string rom_path;
  char error[1024] = "";
  const RecompLauncherCModProvider *check_provider = nullptr;
  std::string check_rom_path;
  uint64_t check_generation = 0;
  bool check_valid = false;
  bool launch_when_done = false;
  bool check_failed = false;
  char check_error[1024] = "";
  bool close_when_done = false;
};

// The provider's error text when it gives one, else "The mod operation
// failed.".
const char *launch_commit_provider_error(const RecompLauncherCModProvider *provider);
// Inside a catch block: the caught standard exception's message (the fixed
// failure text when it is empty), or `other` for anything else.
void launch_commit_caught(char *dst, size_t cap, const char *other);

// Arms the idle job for the provider's commit on `rom` (start_requested
// when PLAY armed it, so the loop starts it after the frame).
void launch_commit_arm(LauncherModCommitJob *job, const RecompLauncherCModProvider *provider, const char *rom,
                       bool start_requested);
// Starts the worker of an armed job; a thread that cannot start finishes
// the job at once as failed.
void launch_commit_start(LauncherModCommitJob *job);
// Collects a finished job: true when the loop ends (a close was asked for,
// or a successful run that was to launch). `close_requested` may be set.
bool launch_commit_collect(LauncherModCommitJob *job, LauncherModel *model, uint8_t *close_requested);
// The per-frame check whether the provider's selection needs preparing for
// the current game file: true when it armed the job.
bool launch_commit_check(LauncherModCommitJob *job, LauncherModel *model);
// Shows a failed check or commit: the text in the model's mod_error and
// the Mods page.
void launch_commit_show_failure(LauncherModCommitJob *job, LauncherModel *model);
// Closing in game without an action: the provider commits on this thread,
// and the game resumes whatever the result.
void launch_commit_close_in_game(LauncherModel *model);
// PLAY's commit: without a mod provider the launcher ends and the game
// starts; a provider first commits the player's selection, at once or as
// `job` (null outside the frame loop: the commit runs at once and a failure
// only leaves its text).
void launch_commit_play(LauncherModel *model, LauncherModCommitJob *job);

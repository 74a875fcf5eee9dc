// The launcher's front end as the entry runs it: one launcher frame per
// iteration on the open window until the player acts or closes it, and the
// launch preparation job through which a mod provider commits the player's
// selection on a worker thread before the game starts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;
struct RecompLauncherCModProvider;

// 1 play, 2 quit, 3 relaunch after a rebuild, 0 none. Closing the window
// without an action gives 2 (1 when opened in game, after the provider's
// commit). Never closes the window itself.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);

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

// The frame loop's job record while launcher_backend_run runs, else null.
extern LauncherModCommitJob *s_launch_commit;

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

// Images the frame loop loads at start and frees at its end (gl_name 0 when
// the file is missing), read by the pages, and the pads polled each frame.
struct LauncherTexture;
struct LauncherPadInfo;
extern LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_about_image, g_wordmark, g_memcard;
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_tpak;
extern LauncherTexture g_cart[5];
extern LauncherPadInfo g_pads[8];
extern int g_pad_count;
// Gamepad navigation waits for the first pad button press; the controller
// page's automatic mapping holds it off while it runs (index >= 0).
extern bool s_pad_nav_armed;
extern int s_automap_i;

// The four font files the atlas is built from (main, Japanese, symbol,
// emoji): each asset under "assets/fonts/" when it exists, else the Debian
// package's font that stands in for it, else empty (Dear ImGui's built-in
// font replaces a missing main font; a missing merged font is left out).
void launcher_font_paths(std::string out[4]);
// The box art's file: the model's boxart_path as given, else the asset
// "assets/img/boxart.tga".
std::string launcher_boxart_file(const LauncherModel *model);
// RUR_NAV_ALWAYS's value keeps the navigation cursor always visible when
// its first character is '1'.
bool launcher_nav_always(const char *value);

// Whether the gamepad may move Dear ImGui's navigation cursor this frame.
bool launcher_pad_nav_enabled(const LauncherModel *model);

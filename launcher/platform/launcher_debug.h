// The launcher's debug script (RUR_SCRIPT): commands split at ';' and run
// one per rendered frame to drive the launcher without a person, and its
// screenshots.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

constexpr int kLauncherDebugMaxCommands = 64;

// Reads RUR_SCRIPT once (at most 2047 characters, 64 commands).
void launcher_debug_init();
int launcher_debug_active();
// One frame's step: a waiting frame or the next command; the end of the
// script sets the model's action to quit.
void launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
// The step for frames in which the model must not be touched: only commands
// that need no model run. 1 at the end of the script.
int launcher_debug_step_pending(LauncherPlatform *platform);

// Writes the current frame buffer, width x height pixels read from 0,0, as
// an RGB PNG with the top row first: 1 when written.
int launcher_capture_png(const char *path, int width, int height);

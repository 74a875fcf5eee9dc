// The launcher's front end as the entry runs it: one launcher frame per
// iteration on the open window until the player acts or closes it, with the
// launch preparation job (launcher/model/launcher_launch_commit.h) between
// frames.
#pragma once

#include <string>

#include "launcher/model/launcher_launch_commit.h"

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;
struct RecompLauncherCModProvider;

// 1 play, 2 quit, 3 relaunch after a rebuild, 0 none. Closing the window
// without an action gives 2 (1 when opened in game, after the provider's
// commit). Never closes the window itself.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);

// Whether the model or the launch preparation job needs the frame loop's
// full pace (launcher_backend_pace.h): a job runs, a binding capture or the
// automatic pad mapping waits, or an online page is open (its state comes
// from the network).
bool launcher_pace_model_busy(const LauncherModel *model, const LauncherModCommitJob *job);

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
bool launcher_pad_nav_enabled(const LauncherModel *model, const LauncherModCommitJob *job);

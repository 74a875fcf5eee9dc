// The controller page's parts of the other consoles: the PlayStation and
// N64 pad-profile buttons of the source section, the PlayStation binding
// grids (pad and two-key keyboard) and the 3D camera keys of the NES store.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// In the source section, after the source combo ("psx" / "n64" only).
void controls_console_profile_buttons(LauncherModel *m, const LauncherTheme *t, int p);
// The "cfg_binds" section on "psx".
void controls_psx_binds(LauncherModel *m, const LauncherTheme *t, int p);
// Whether the page shows "cfg_camera": player 1 and an enabled mod feature
// that takes camera input.
bool controls_camera_offered(const LauncherModel *m, int p);
void controls_camera_section(LauncherModel *m, const LauncherTheme *t);

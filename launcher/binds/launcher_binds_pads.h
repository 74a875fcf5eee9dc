// The pad profiles of the "psx" and "n64" profiles: giving gamepad players a
// connected or remembered pad, keeping their pad names in step with the
// gamepad-profile store, saving, renaming and deleting a pad's profile, and
// the launch preparation. Players are numbered 1..8 unless stated; other
// profiles make the calls do nothing (the three remembered-pad queries
// excepted, which always use the PlayStation store).
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherPadInfo;

// The pad-store paths, rebuilt from the binding path on every call:
// "input.ini" beside the binding file ("keybinds.ini" / "input.cfg").
const char *launcher_binds_psx_pad_path();
const char *launcher_binds_n64_pad_path();

// "Controller", "Controller <guid>" (under 8 characters) or
// "Controller …<last 8>", cut to the buffer.
void launcher_binds_fallback_pad_name(const char *guid, char *out, size_t size);

void launcher_binds_hydrate_psx_pad_names(LauncherModel *model);
void launcher_binds_sync_psx_pad_sources(LauncherModel *model, const LauncherPadInfo *pads, int count);
// Player index 0..7 (clamped).
void launcher_binds_apply_psx_pad_profile(LauncherModel *model, int index);
void launcher_binds_save_psx_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_psx_gamepad(LauncherModel *model, int player);
void launcher_binds_save_psx_keyboard(LauncherModel *model, int player);
void launcher_binds_prepare_psx_launch(LauncherModel *model, const LauncherPadInfo *pads, int count);
int launcher_binds_psx_known_count();
int launcher_binds_psx_known_at(int index, char *guid_out, int guid_size, char *name_out, int name_size);
int launcher_binds_psx_name_is_custom(const char *guid);
void launcher_binds_save_n64_gamepad(LauncherModel *model, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name);
void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player);

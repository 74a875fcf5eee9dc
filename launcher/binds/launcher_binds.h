// The binding facade: the one set of entry points the launcher's pages and
// frame loop call to show and change bindings. It picks the store from the
// current profile's system id, turns stored binding codes into the model's
// label rows and writes captured keys, pad inputs and resets through the
// right store. This title's "snes" profile (and every profile without a
// store of its own) uses the generic keyboard store keybinds.ini plus, on
// "snes", the pad map in config.ini; "psx", "n64", "nes", "genesis", "gb"
// and "gbc" have stores of their own, reached through these same calls.
#pragma once

#include <string>

struct LauncherModel;

// Binding codes of the keyboard stores: 0 unbound, 1..512 SDL scancodes,
// 513..517 mouse buttons 1..5.
constexpr int kBindMouseBase = 512;

// "(unbound)", "Mouse1".."Mouse5" or the SDL scancode name, cut to 31.
std::string launcher_binds_key_label(int code);

// Remembers the configuration path (null or empty: "config.ini") and the
// binding path, opens the current system's store and fills the label rows,
// the camera labels and the hotkey labels.
void launcher_binds_load(LauncherModel *model, const char *config_path, const char *keybinds_path);
// The configuration path launcher_binds_load remembered.
const char *launcher_binds_config_path();
// The binding path launcher_binds_load remembered ("" when none was given:
// each store then uses its own default file name).
const char *launcher_binds_keybinds_path();
// Sets that binding path as launcher_binds_load does.
void launcher_binds_set_keybinds_path(const char *path);
// Writes the light gun's "mouse" and "crosshair" of [zapper] in the binds
// file (the NES store's "keybinds.ini" when none) as "true" or "false".
void launcher_binds_set_zapper(int mouse_on, int crosshair_on);
// Reloads one player's label rows (players from 1).
void launcher_binds_reload_player(LauncherModel *model, int player);
// Reloads the label rows of players 1..8.
void launcher_binds_refresh(LauncherModel *model);
// Players from 1, inputs from 0; out-of-range calls do nothing.
void launcher_binds_set_button(LauncherModel *model, int player, int input, int code);
void launcher_binds_set_button_slot(LauncherModel *model, int player, int input, int slot, int code);
void launcher_binds_set_field(LauncherModel *model, int player, int input, int slot, int kind, int code);
// kind 0 clear, 1 pad button, 2 axis; value: the axis direction's sign.
void launcher_binds_set_pad_button(LauncherModel *model, int player, int input, int kind, int code, int value);
void launcher_binds_reset_player(LauncherModel *model, int player);
void launcher_binds_refresh_camera(LauncherModel *model);
void launcher_binds_set_camera(LauncherModel *model, int control, int code);
void launcher_binds_reset_camera(LauncherModel *model);

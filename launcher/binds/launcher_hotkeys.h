// The launcher hotkeys: eighteen of the game's keyboard shortcuts in
// [KeyMap] of config.ini, shown as the model's hotkey labels and rebound
// from a captured key combination ("Ctrl+Alt+Shift+Key", "None" unbound).
//
// The defaults shown for keys the file lacks are the host's: its descriptor
// hands the single-command [KeyMap] rows with KeyRowDefaultText, what the
// game binds then; a host that hands none keeps kHotkeyDef.
#pragma once

#include <cstdint>
#include <string>

struct LauncherModel;

constexpr int kLauncherHotkeys = 18;
// The [KeyMap] key of each hotkey and the text shown when the file has none.
extern const char *const kHotkeyKey[kLauncherHotkeys];
extern const char *const kHotkeyDef[kLauncherHotkeys];

// The text hotkey `index` shows when the file names none: the host's default
// when its shortcut table has the key, else kHotkeyDef's.
const char *launcher_hotkey_default(const LauncherModel *model, int index);
// The value written for an SDL key code with an SDL modifier state.
std::string launcher_hotkey_text(int32_t key, uint16_t modifiers);
// The hotkeys the Settings page shows: the profile's set (0x7FF without
// one), the solar keys and "Open launcher" where the host offers them.
uint32_t launcher_hotkeys_shown_mask(const LauncherModel *model);
// Fills the model's hotkey labels from [KeyMap] of the file.
void launcher_hotkeys_load_labels(LauncherModel *model, const char *config_path);
// Index 0..17; key 0 unbinds. Writes the key's value and updates its label.
// A key another shown hotkey has is taken from it (written "None", shown as
// unbound); a key of a game command the panel does not show (the host's
// [KeyMap] rows: a load slot, a pad button) is refused and nothing is
// written. The model's hotkey_note says which ("" when neither happened).
// A default key counts as the command's key while the file names none.
void launcher_binds_set_hotkey(LauncherModel *model, int index, int32_t key, uint16_t modifiers);

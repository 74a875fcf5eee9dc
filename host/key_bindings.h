// The key and gamepad binding tables built from the [KeyMap] and
// [GamepadMap] sections of the configuration file: the command rows with
// their default keys and the lines a new file gives them, the syntax of key
// and button lists, the defaults that fill every row and seat the file
// leaves out, the key migrations, and the lookups the input handling calls.
// Everything here runs on the main thread.
#pragma once

#include <string>

#include <cstdint>

#include "services/key_items.h"  // the 13-bit key codes

// Command ids: pad buttons of players 1 and 2 (1-12, 13-24, in the order Up,
// Down, Left, Right, Select, Start, A, B, X, Y, L, R), load and save slots,
// host commands, pad buttons of players 3 to 8.
enum {
  kKeys_Null = 0,
  kKeys_Controls = 1,
  kKeys_Controls_Last = 12,
  kKeys_ControlsP2 = 13,
  kKeys_ControlsP2_Last = 24,
  kKeys_Load = 25,
  kKeys_Load_Last = 44,
  kKeys_Save = 45,
  kKeys_Save_Last = 64,
  kKeys_Fullscreen = 65,
  kKeys_Reset = 66,
  kKeys_Pause = 67,
  kKeys_PauseDimmed = 68,
  kKeys_Turbo = 69,
  kKeys_WindowBigger = 70,
  kKeys_WindowSmaller = 71,
  kKeys_DisplayPerf = 72,
  kKeys_ToggleRenderer = 73,
  kKeys_ToggleWidescreen = 74,
  kKeys_VolumeUp = 75,
  kKeys_VolumeDown = 76,
  kKeys_SaveStateMenu = 77,
  kKeys_Rewind = 78,
  kKeys_Screenshot = 79,
  kKeys_OpenLauncher = 80,
  kKeys_ControlsP3 = 81,
  kKeys_ControlsP8_Last = 152,
  kKeys_Total = 153,
};

// One row of kKeyNameId: a command name bound to `count` consecutive ids,
// and what config.ini says about it besides the row's default keys.
struct KeyNameId {
  const char *name;
  uint16_t id;
  uint16_t count;
  const char *new_file_keys;     // its [KeyMap] value in a new config.ini, or null
  const char *state_menu_keys;   // the same with the save-state-menu defaults (null: as above)
  const char *new_file_buttons;  // its [GamepadMap] value in a new config.ini, or null
  const char *old_keys;          // a key item older files gave it, read and rewritten as new_file_keys
};
constexpr int kKeyNameIdCount = 27;
extern const KeyNameId kKeyNameId[kKeyNameIdCount];

// The comments a new config.ini puts above its binding lines.
extern const char kNewFileKeyMapComment[];
extern const char kNewFileGamepadMapComment[];


// Gamepad buttons 0-14 are SDL game-controller buttons; 15 and 16 the
// triggers. 17 buttons per player, chains indexed 17 x player + button.
constexpr int kGamepadButtonCount = 17;

// The name of the row that binds the single command `id`, or "".
const char *KeyRowName(int id);

// The text of the key a single-command row has when config.ini names none
// (the current defaults: the save-state-menu and in-game-launcher ones once
// chosen), as the file writes it: the row's own file text when that names the
// same key ("Ctrl+r"), else the modifiers and the SDL key name; "" when the
// row has no default key.
std::string KeyRowDefaultText(int row);

// The default keys of a row of several commands (Load, Save, Controls) as a
// [KeyMap] list: one item per command in id order, an empty item for a
// command without a default key, up to the last that has one; "" for a row
// of one command, Null, or a row without default keys.
std::string KeyRowDefaultList(int row);
// A key code as config.ini writes it: "Ctrl+", "Alt+", "Shift+", then SDL's
// name of the key.
std::string KeyCodeFileText(uint16_t code);

// Row index in kKeyNameId (names compared without case), or -1.
int FindKeyNameRow(const char *name);

// Binds a [KeyMap] key list / a [GamepadMap] button list to row `row`.
void BindKeyList(int row, char *value);
void BindGamepadList(int row, char *value);

// Adds the default keys of every row no [KeyMap] line named.
void AddDefaultKeyBindings();

// Empties the key table and the "row named" flags.
void ConfigClearKeyMap();
// Empties the gamepad table and the "seat bound" flags.
void ConfigClearGamepadMap();

// Adds the default pad layout of every one of the first `seats` seats that
// no [GamepadMap] row bound.
void AddDefaultGamepadControls(int seats);

// Command bound to an SDL key code with an SDL modifier state, or 0.
int FindCmdForSdlKey(int32_t sdl_key, uint32_t sdl_mods);
// The key codes bound to command `cmd` now, in the order they were bound (a
// [KeyMap] list's order, then the defaults): the first `capacity` of them go
// to `codes`; returns how many there are.
int KeysBoundToCmd(int cmd, uint16_t *codes, int capacity);
// A key code as the in-game menu names keys: the modifiers, each followed by
// " + ", then the key ("Ctrl + T", "Alt + Enter", "Shift + F1", "Tab", "Esc").
std::string KeyCodeHintName(uint16_t code);
// Command bound to a pad button (chain 17 x player + button) with the set of
// held buttons (bit n for button n), or 0.
int FindCmdForGamepadButton(int chain, uint32_t held);

bool ConfigKeyMapMigrated();
void ConfigUseStateMenuDefaults();
void ConfigUseInGameLauncherDefaults();

// Loads keybinds.ini (the keyboard seats' SNES buttons) from the run's
// directory: at start-up and whenever settings are applied during the game,
// so that both read and write the same file.
void KeybindsLoadForRun();

// True when a [KeyMap] key item of row `row` is the row's old_keys binding.
bool KeyItemIsOld(int row, const char *item);

// The PlayStation keyboard store: two keys (or mouse buttons) for each of
// the 24 DualShock inputs of 5 players, in the binding file keybinds.ini
// that the PlayStation runtime reads too. The file is always written whole.
#pragma once

constexpr int kPsxKbPlayers = 5;
constexpr int kPsxKbInputs = 24;

// Players 0..4, inputs 0..23, slot 0 first key or 1 second key.
void rui_psx_binds_init(const char *path);
int rui_psx_binds_get(const char *path, int player, int input);
int rui_psx_binds_get_slot(const char *path, int player, int input, int slot);
void rui_psx_binds_set(const char *path, int player, int input, int code);
void rui_psx_binds_set_slot(const char *path, int player, int input, int slot, int code);
void rui_psx_binds_save(const char *path);
void rui_psx_binds_reset(const char *path, int player);

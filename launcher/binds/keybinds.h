// The launcher's generic key binds store: the keyboard bindings of two
// players in keybinds.ini, the file the game reads for its keyboard.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRecompuiKeybindsRows = 16;
// A key binds file larger than this is not read.
constexpr size_t kRecompuiKeybindsFileCap = 1u << 20;
// The comment header every written file begins with.
extern const char kKeybindsHeader[];

// Chooses the file (keybinds.ini beside `path`, else in the working
// directory) and reads it; a missing file gets the default file written.
// A file that is there but cannot be read keeps the default bindings in
// memory and is never replaced: saves are refused until an init reads or
// creates the file. 1 when the file was read or created.
int recompui_keybinds_init(const char *path);
const uint32_t (*recompui_keybinds_get())[kRecompuiKeybindsRows];
int recompui_keybinds_button_count();
const char *recompui_keybinds_button_name(int row);
uint32_t recompui_keybinds_get_button(int player, int row);
void recompui_keybinds_set_button(int player, int row, uint32_t scancode);
void recompui_keybinds_reset_player(int player);
// Writes the rows changed since the file was read or written into the file
// as it is now, re-read under its lock, so another writer's rows stay; the
// table then holds what the file gives. Written atomically; 0 (standard
// error says why) when the file cannot be locked, read or written, or when
// init found a file it could not read.
int recompui_keybinds_save();
uint16_t recompui_keybinds_read_player(const uint8_t *keyboard_state, int player);
// The path init chose ("keybinds.ini" when never set).
const char *recompui_keybinds_path();

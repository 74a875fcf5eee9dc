// The launcher's generic key binds store: the keyboard bindings of two
// players in keybinds.ini, the file the game reads for its keyboard.
#pragma once

#include <cstdint>

constexpr int kRecompuiKeybindsRows = 16;
// The comment header every written file begins with.
extern const char kKeybindsHeader[];

int recompui_keybinds_init(const char *path);
const uint32_t (*recompui_keybinds_get())[kRecompuiKeybindsRows];
int recompui_keybinds_button_count();
const char *recompui_keybinds_button_name(int row);
uint32_t recompui_keybinds_get_button(int player, int row);
void recompui_keybinds_set_button(int player, int row, uint32_t scancode);
void recompui_keybinds_reset_player(int player);
int recompui_keybinds_save();
uint16_t recompui_keybinds_read_player(const uint8_t *keyboard_state, int player);
// The path init chose ("keybinds.ini" when never set).
const char *recompui_keybinds_path();

// keybinds.ini: SDL scancode names per player and SNES button, for up to
// eight keyboard players, and the conversion of keyboard state to pad bits.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kKeybindsPlayers = 8;
constexpr int kKeybindsButtons = 12;
constexpr int kKeybindsMaxScancode = 512;  // SDL_NUM_SCANCODES: valid codes are 0..511
// A key binds file larger than this is not read.
constexpr size_t kKeybindsFileCap = 1u << 20;

// Rows: a b x y l r start select up down left right. Scancode 0 = unbound.
struct KeybindsPlayer {
  int32_t scancode[kKeybindsButtons];
};

// Resets to the defaults, fixes the path (keybinds.ini beside the given
// program path, else in the working directory) and loads the file, writing
// the default file (under the file's lock) when there is none.
void keybinds_init(const char *program_path);
const KeybindsPlayer *keybinds_get(void);
int keybinds_button_count(void);
const char *keybinds_button_name(int row);
// Player 2..8 select that player; any other number selects player 1.
int32_t keybinds_get_button(int player, int row);
// Stores a scancode; a row of 12 or more or a scancode outside 0..511 is
// refused (returns 0).
int keybinds_set_button(int player, int row, int32_t scancode);
const KeybindsPlayer *keybinds_reset_player(int player);
// Writes the buttons changed since the file was read into keybinds.ini as
// it is now, re-read under its lock: another writer's buttons, the rows
// another store keeps in a player's section and the sections that are no
// player's stay; the file is written whole in this store's layout. 1 when
// the file holds the table, 0 (standard error says why) when it could not
// be locked, read or written, or could not be read at start.
int keybinds_save(void);
// The path fixed by keybinds_init ("" before).
const char *keybinds_path(void);

// Pad bits in SnesPadBits order (bit 0 B, 1 Y, 2 Select, 3 Start, 4 Up,
// 5 Down, 6 Left, 7 Right, 8 A, 9 X, 10 L, 11 R). key_state is SDL's keyboard
// state indexed by scancode (kKeybindsMaxScancode entries).
uint32_t keybinds_read_player_runner(const uint8_t *key_state, int player);
// The same buttons in the serial report's order shifted down by four (bit 0
// R, 1 L, 2 X, 3 A, 4 Right, 5 Left, 6 Down, 7 Up, 8 Start, 9 Select, 10 Y,
// 11 B).
uint32_t keybinds_read_player(const uint8_t *key_state, int player);

// The Genesis input store in the runner's settings.ini: for 4 players one
// key and one pad binding for each of the 12 inputs of a six-button pad,
// in [input.pN] sections of 24 lines. A write changes only one player's
// lines and leaves every other line of the file as it was.
#pragma once

constexpr int kGenPlayers = 4;
constexpr int kGenInputs = 12;

void rui_genesis_binds_init(const char *path);
int rui_genesis_binds_get_key(const char *path, int player, int input);
// kind 0 none, 1 pad button, 2 axis (sign +1 / -1).
void rui_genesis_binds_get_pad(const char *path, int player, int input, int *kind, int *code, int *sign);
void rui_genesis_binds_set_key(const char *path, int player, int input, int code);
void rui_genesis_binds_set_pad(const char *path, int player, int input, int kind, int code, int sign);
void rui_genesis_binds_reset(const char *path, int player);

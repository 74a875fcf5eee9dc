// The N64 input store: the input configuration input.cfg of the N64
// runner, one binding set for the keyboard (device 0, "kb") and one shared
// by all gamepads (device 1, "pad"), two slots per input, written whole as
// "<dev>.<input>.<slot>=<field>" lines.
#pragma once

constexpr int kN64Inputs = 18;

// Kinds: 0 none, 1 key, 2 pad button, 3 axis+, 4 axis-, 5 joystick button,
// 6 joystick axis+, 7 joystick axis-. An empty binding is kind 0, code -1.
void rui_n64_binds_init(const char *path);
void rui_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *code);
void rui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code);
void rui_n64_binds_reset_device(const char *path, int device);
void rui_n64_binds_label(int kind, int code, char *out, int size);

// The NES store in the binding file keybinds.ini shared with the NES
// runner: the keys of the 8 pad inputs of 4 players, the light-gun options
// and 12 keys of the 3D camera. A missing file gets a complete default
// file; otherwise single lines change in place (the in-place key writer),
// so comments and the runner's [gamepadN] sections stay.
#pragma once

constexpr int kNesPlayers = 4;
constexpr int kNesInputs = 8;
constexpr int kNesCameraKeys = 12;

void rui_nes_binds_init(const char *path);
int rui_nes_binds_get(const char *path, int player, int input);
void rui_nes_binds_set(const char *path, int player, int input, int code);
void rui_nes_binds_reset(const char *path, int player);
void rui_nes_zapper_get(const char *path, int *mouse, int *crosshair);
void rui_nes_zapper_set(const char *path, int mouse, int crosshair);
int rui_nes_camera_bind_get(const char *path, int key);
void rui_nes_camera_bind_set(const char *path, int key, int code);
void rui_nes_camera_bind_reset(const char *path);

// The launcher's gamepad poll: up to eight gamepads kept open through SDL's
// game-controller API while the launcher runs, listed once per frame.
#pragma once

#include <cstdint>

struct LauncherPadInfo {
  uint32_t id;          // SDL joystick instance id
  char name[64];        // "Gamepad" when SDL has none
  char guid[40];
  int32_t gyro_valid;
  float gyro;           // third gyro component, rad/s
};

constexpr int kLauncherMaxPads = 8;
// Axis readings within this distance of the centre count as at rest.
constexpr int kLauncherPadRestThreshold = 7999;

int launcher_input_poll(LauncherPadInfo *records, int capacity, bool want_gyro);
uint32_t launcher_input_gamepad_button_mask(uint32_t id);
int launcher_input_gamepad_at_rest(uint32_t id);
void launcher_input_shutdown();

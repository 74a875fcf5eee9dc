// Binding capture routing: while a key, mouse, pad, hotkey or camera
// capture waits, the frame loop hands every SDL event here instead of to
// Dear ImGui, and the matching input is bound through the binding facade.
#pragma once

#include <SDL.h>

#include <cstdint>

struct LauncherModel;
struct LauncherPadInfo;

// Axis values of at least this size bind (from -19999 to 19999 nothing).
constexpr int kCaptureAxisThreshold = 20000;

// The pad of a player (0..7): its pad_device when not 0, else the listed
// pad whose GUID is the player's while its source is a gamepad (a pad of
// instance id 0 is found this way). False when neither gives one.
bool launcher_capture_player_pad(const LauncherModel *model, int player, const LauncherPadInfo *pads, int pad_count,
                                 uint32_t *id);
// True while any capture waits (no event may reach the pages).
bool launcher_capture_waiting(const LauncherModel *model);
// Routes one event. `close_request` tells that the loop took it as a quit or
// window close. True when the event is consumed: the pages must not see it.
bool launcher_capture_route_event(LauncherModel *model, const SDL_Event &event, bool close_request,
                                  const LauncherPadInfo *pads, int pad_count);
// The per-frame poll after the pads were listed: the release wait of a pad
// capture and the held D-pad directions of "psx".
void launcher_capture_poll(LauncherModel *model, const LauncherPadInfo *pads, int pad_count);
// A pad or joystick button was pressed outside a capture since the last
// clear: the loop may turn on pad navigation.
void launcher_capture_arm_pad_nav();
bool launcher_capture_pad_nav_armed();
void launcher_capture_clear_pad_nav();

// The frame loop's pace. Frames come at the full pace (one about every
// kLauncherFrameMs) while something needs them: an input and the few frames
// after it (Dear ImGui's hover and active states settle a frame late), held
// keys, mouse buttons or pad directions, a job, a binding capture, the debug
// script, an online page, or a picture that changed since the frame before.
// Otherwise the loop sleeps in the event wait and looks again after
// kLauncherIdleLookMs (new pads, messages that expire), or sooner when a
// focused text field's caret blinks or a hover tooltip is due; a look
// presents its frame only when the picture changed.
#pragma once

#include <cstdint>
#include <functional>

union SDL_Event;
struct ImDrawData;

constexpr int kLauncherFrameMs = 16;
constexpr int kLauncherIdleLookMs = 250;
constexpr int kLauncherSettleFrames = 3;

struct LauncherPace {
  uint64_t next_ms = 0;      // when the next frame is due without input
  bool input = true;         // an input came since the last frame (the first frame is due at once)
  bool full = true;          // the next frame is drawn at the full pace, not as an idle look
  int settle = 0;            // frames still drawn at the full pace after the last input
  uint64_t last_picture = 0;   // launcher_picture_hash of the last frame built
  uint64_t shown_picture = 0;  // ... and of the last one presented
  // Counts since the loop started: frames built, frames presented, event
  // waits that could sleep.
  uint64_t frames = 0, shown = 0, waits = 0;
};

// The clock and the event wait the loop uses: SDL's (launcher_pace_sdl_io),
// or a test's stand-in. next_event waits up to timeout_ms (0: only looks)
// and answers whether it filled the event.
struct LauncherPaceIo {
  uint64_t (*now_ms)(void *ctx);
  bool (*next_event)(void *ctx, SDL_Event *event, int timeout_ms);
  void *ctx;
};
LauncherPaceIo launcher_pace_sdl_io();

// What the loop knows about the frame it just built.
struct LauncherPaceFrame {
  bool busy = false;    // something runs or waits that needs the full pace
  bool forced = false;  // the frame must be presented (its fonts were rebuilt)
  uint64_t picture = 0;  // launcher_picture_hash of its draw data
  int due_ms = -1;       // ms until the interface changes by itself (launcher_pace_ui_due_ms), -1 never
};

// Whether an event is input that needs a frame. Not: a pad's stick within
// its rest zone, sensor readings, the raw joystick events beside the
// game-controller ones, battery and audio-device notices.
bool launcher_pace_event_counts(const SDL_Event &event);
// The same test with the stick's rest zone given (the frozen game screens
// use their own): a stick counts once beyond `stick_rest` of its centre.
bool sdl_event_counts_as_input(const SDL_Event &event, int stick_rest);
// ms the loop may sleep waiting for an event before the next frame is due
// (0: due now).
int launcher_pace_wait_ms(const LauncherPace *pace, uint64_t now_ms);
// Waits until the next frame is due, handing every event that came to
// on_event in order.
void launcher_pace_wait(LauncherPace *pace, const LauncherPaceIo &io, const std::function<void(SDL_Event &)> &on_event);
// The frame being built is thrown away and the next one is due at once.
void launcher_pace_redraw(LauncherPace *pace);
// Whether the frame just built is presented: always, except on an idle
// look whose picture is the one on screen.
bool launcher_pace_show(const LauncherPace *pace, const LauncherPaceFrame &frame);
// After the frame (presented or not): when the next one is due.
void launcher_pace_drawn(LauncherPace *pace, uint64_t now_ms, const LauncherPaceFrame &frame, bool shown);

// A hash of everything a draw data draws (vertices, indices, commands,
// textures, clip rectangles, display size): equal pictures hash equal.
uint64_t launcher_picture_hash(const ImDrawData *draw_data);
// From the current Dear ImGui context, after its frame: ms until it changes
// by itself (a focused text field's caret blink, a hover tooltip's delay),
// -1 never.
int launcher_pace_ui_due_ms();
// Whether a key or mouse button is held (Dear ImGui repeats and drags need
// frames while nothing new comes).
bool launcher_pace_ui_held();

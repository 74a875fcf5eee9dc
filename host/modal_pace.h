// The pace of the windows that freeze the game (the in-game menu, the
// save-state browser, the rewind strip). Each pump waits for an event, at
// most kModalPumpMs, and presents a frame only when something on the window
// changed since the frame on screen: an input (and the few frames after it,
// for a renderer whose hover states settle a frame late), a held button's
// repeat, a notice of the on-screen display coming or going, or anything
// else the screen's own look (a digest of what it shows) catches. A screen
// that is busy (a timed status line, a drill) presents every pump.
#pragma once

#include <cstdint>

union SDL_Event;

constexpr int kModalPumpMs = 8;         // the longest wait of a pump
constexpr int kModalSettleFrames = 3;   // frames presented after an input

// The clock and the event wait the pumps use: SDL's, or a test's stand-in.
// next_event waits up to timeout_ms (0: only looks) and answers whether it
// filled the event.
struct ModalPaceIo {
  uint32_t (*now_ms)(void *ctx);
  bool (*next_event)(void *ctx, SDL_Event *event, int timeout_ms);
  void *ctx;
};
// Null puts SDL's back.
void ModalPaceSetIo(const ModalPaceIo *io);
uint32_t ModalPaceNowMs();

struct ModalPace {
  bool input = true;     // an input or a change came since the last frame (the first is due at once)
  int settle = 0;        // frames still presented after the last input
  uint64_t shown = 0;    // the look of the frame on screen
  // Counts since the screen opened: pumps, event waits, frames presented.
  uint32_t pumps = 0, waits = 0, presented = 0;
};

// Whether an event asks for a frame: not a pad's stick within its rest
// zone, sensor readings, the raw joystick events beside the game-controller
// ones, battery and audio-device notices.
bool ModalPaceEventCounts(const SDL_Event &event);
// The pump's events: waits up to kModalPumpMs for the first (not at all
// while a frame is due at once), then takes those queued; each goes to
// on_event(ctx, event) in order.
void ModalPaceEvents(ModalPace *pace, void (*on_event)(void *ctx, SDL_Event &event), void *ctx);
// Something on the screen changed that no look shows (a navigation event).
void ModalPaceChanged(ModalPace *pace);
// Whether this pump presents: an input or change since the last frame, a
// frame still settling, a busy screen, or a look unlike the one on screen.
bool ModalPaceDue(const ModalPace *pace, uint64_t look, bool busy);
// After the pump: the look presented (when it presented) and the counts.
void ModalPacePumped(ModalPace *pace, uint64_t look, bool presented);

// Digest pieces of a look: a value, a text, and what the on-screen display
// shows now (its status line, message and volume popup, after their
// expiry) with the window's size.
uint64_t ModalLookMix(uint64_t h, uint64_t value);
uint64_t ModalLookText(uint64_t h, const char *text);
uint64_t ModalLookDisplay();

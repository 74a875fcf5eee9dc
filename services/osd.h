// On-screen display: a status line (frames-per-second counter, "TURBO"), a
// timed message and a volume popup, each rendered on demand into its own
// image that the host blends over the presented frame. Text is white, drawn
// from the 8x8 font at twice its size.
//
// Emulation thread only.
#pragma once

#include <cstdint>

struct SDL_Renderer;

// Largest status-and-message image and the popup's fixed size.
constexpr int kOsdImageMaxWidth = 1032;
constexpr int kOsdImageMaxHeight = 60;  // the status line and a message of two lines
constexpr int kOsdVolumeWidth = 60;
constexpr int kOsdVolumeHeight = 160;
constexpr int kOsdFpsHistory = 64;

void snes_osd_toggle_fps();
void snes_osd_set_fps_visible(int visible);
int snes_osd_fps_visible();
int snes_osd_turbo();
float snes_osd_fps();
// One presented frame.
void snes_osd_note_frame();
void snes_osd_set_turbo(int on);
// Shows the text (cut to 63 characters) for the duration; 2000 ms when the
// duration is 0 or less. Null or empty text is ignored.
void snes_osd_push(const char *text, int duration_ms);
// The most characters a line of the image holds (0, the start: no limit). A
// longer message is broken at its last space within the line (or cut there
// when it has none) and takes a second line, itself cut to the line.
void snes_osd_set_columns(int columns);
void snes_osd_push_slot_saved(int n);
void snes_osd_push_slot_loaded(int n);
void snes_osd_push_slot_empty(int n);
// Clamped to 0..100; shows the popup for 1500 ms from now.
void snes_osd_note_volume(int percent);
// 1 with the image and its size while shown; else 0, null and zeros. Any
// output may be null.
int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height);
int snes_osd_image(const uint32_t **pixels, int *width, int *height);
// 1 while something is shown or a notice that just went away must be cleared.
int snes_osd_needs_present();
void snes_osd_present_done();
// Draws the status-and-message image at (8, 8) with an SDL renderer.
void snes_osd_draw_sdl(SDL_Renderer *renderer);

// The current status line and message texts (empty when none).
const char *snes_osd_status_text();
const char *snes_osd_message_text();

// Tests: the clocks (host milliseconds, performance counter and its
// frequency; null restores SDL's), and everything back to its start state.
void snes_osd_set_clock(uint32_t (*ticks_ms)(), uint64_t (*counter)(), uint64_t (*frequency)());
void snes_osd_reset();

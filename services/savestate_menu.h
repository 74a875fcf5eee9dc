// The save-state menu: an in-game browser of the twelve numbered save-state
// slots and the quick slot, opened with Select and R together. Each slot
// shows a thumbnail of the game when it was saved and the file's date; the
// selected slot is saved (X) or loaded (A). While open, the host freezes the
// game and blends the 512 x 448 panel over the frozen frame.
//
// Thumbnails ("<slot file>.thumb", little-endian): "STHB", width 128,
// height 112, then 14336 pixels 0xAARRGGBB with alpha 0xFF. They are written
// through the atomic replace right after their slot file, on every road that
// writes one; when no picture can be written the old one is removed. A file
// with another header or short data counts as absent, and so does one older
// than its slot file (left by a slot write cut off before its picture).
//
// Emulation thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kStateThumbWidth = 128;
constexpr int kStateThumbHeight = 112;
constexpr int kStateThumbPixels = kStateThumbWidth * kStateThumbHeight;
constexpr uint32_t kStateThumbMagic = 0x42485453u;  // "STHB"
constexpr size_t kStateThumbFileSize = 12 + 4 * kStateThumbPixels;
constexpr int kSaveMenuPanelWidth = 512;
constexpr int kSaveMenuPanelHeight = 448;
constexpr int kSaveMenuSlots = 13;  // 0..11 numbered, 12 the quick slot
constexpr size_t kSaveMenuComposeCapacity = 262144;
// Pad navigation repeat: first step after 350 ms, then every 90 ms.
constexpr int kSaveMenuRepeatFirstMs = 350;
constexpr int kSaveMenuRepeatNextMs = 90;

// Fills dst (capacity in pixels) with the composed current frame; non-zero on
// success with the frame size in width and height.
typedef int (*SaveStateComposeFn)(uint32_t *dst, size_t capacity_pixels, int *width, int *height);

void snes_savestate_menu_set_compose(SaveStateComposeFn fn);
// Samples a frame (rows packed at width) into the live thumbnail; ignored
// while the menu is open.
void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height);
// 1 when this poll opened the menu (Select and R newly held together).
int snes_savestate_menu_poll_open(uint32_t pad);
// Pad navigation of the open menu; time in host milliseconds.
void snes_savestate_menu_poll_nav(uint32_t pad, uint32_t time_ms);
// Keyboard navigation by character code; repeats are ignored.
void snes_savestate_menu_handle_key(int character, int is_repeat);
// The pad without the buttons held when the menu closed (until released).
uint32_t snes_savestate_menu_filter_guest_input(uint32_t pad);
int snes_savestate_menu_is_open();
int snes_savestate_menu_selected();
void snes_savestate_menu_close();
// 1 with the panel (redrawn when needed), 512 and 448 while open; else 0,
// null and zeros. Any output may be null.
int snes_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height);
// The part of the panel (panel pixels) that holds no text: the room on the
// title band between the title and the hint, where the host puts the
// on-screen message while the panel is up. Any output may be null.
void snes_savestate_menu_notice_area(int *x, int *y, int *width, int *height);
// The largest 4:3 area centred in width x height.
void snes_savestate_menu_viewport(int width, int height, int *x, int *y, int *view_w, int *view_h);
// For a slot saved elsewhere: writes the live thumbnail as its picture (or
// removes the old picture when there is no live one or it cannot be
// written), then rescans.
void snes_savestate_menu_note_slot_saved(int slot);
// Saves a slot as the hotkeys, the runtime menu and the autosave do
// (RtlSaveLoad) and, in the same step, puts the current frame's picture
// beside it as the browser does, or removes the old picture; 1 on success.
// A slot that could not be saved keeps its file and its picture.
int snes_savestate_menu_save_slot(int slot);

// Netplay mode (never entered in this program, which has no netplay engine).
int snes_savestate_menu_netplay_show();
int snes_savestate_menu_netplay_hide();
void snes_savestate_menu_netplay_cursor(int slot);
void snes_savestate_menu_netplay_status(const char *format, int slot);
int snes_savestate_menu_netplay_write_slot(int slot);

// The status line shown at the bottom of the panel ("" when hidden).
const char *snes_savestate_menu_status();

// Samples a frame of w x h pixels (rows packed at w) into a thumbnail.
void snes_state_thumbnail_sample(const uint32_t *frame, int w, int h, uint32_t out[kStateThumbPixels]);
// Thumbnail file of a slot: write (1 on success) and read (1 when present
// and valid). The path is the slot file's path with ".thumb".
int snes_state_thumbnail_write(int slot, const uint32_t pixels[kStateThumbPixels]);
int snes_state_thumbnail_read(int slot, uint32_t out[kStateThumbPixels]);
int snes_state_thumbnail_path(int slot, char *buffer, size_t capacity);

// Tests: back to the start state (closed, slot 0 selected, no pictures).
void snes_savestate_menu_reset();

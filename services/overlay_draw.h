// Software drawing for the host's overlay panels (save-state menu, rewind
// strip, frozen-frame presentation, on-screen display): rectangles, a disc,
// 8x8 bitmap text, controller-button glyphs, a nearest-neighbour frame rescale
// and a scaled, alpha-aware panel copy. Pixels are 0xAARRGGBB. Every primitive
// clips to its destination and never writes outside it; none allocates.
//
// Emulation thread only.
#pragma once

#include <cstdint>

// A plain panel buffer: rows packed at the image width (no pitch).
struct OverlayImage {
  uint32_t *pixels;
  int width;
  int height;
};

// The public-domain 8x8 basic Latin font, one byte per row from the top, bit 0
// the leftmost pixel. FONT8 holds the characters 32 (space) to 90 ('Z');
// FONT8X8 the characters 32 to 126 ('~'), with the same shapes where both
// hold a character.
constexpr int kOvlFontFirst = 32;
constexpr int kOvlFont8Count = 59;
constexpr int kOvlFont8x8Count = 95;
extern const uint8_t (&FONT8)[kOvlFont8Count][8];
extern const uint8_t FONT8X8[kOvlFont8x8Count][8];

// The FONT8 glyph drawn for a character: lower case folds to upper case,
// 32..90 map to themselves, anything else to '?'.
const uint8_t *snes_ovl_glyph(int character);

// Colour of the button glyph's inner disc (leaves a one-pixel ring).
constexpr uint32_t kOvlButtonInner = 0xFF171B25u;

// Positions are pixels from the top left and may lie partly or wholly outside.
void snes_ovl_fill_rect(uint32_t *pixels, int width, int height, int x, int y, int rect_w,
                        int rect_h, uint32_t colour);
void snes_ovl_stroke_rect(uint32_t *pixels, int width, int height, int x, int y, int rect_w,
                          int rect_h, uint32_t colour);
void snes_ovl_fill_disc(uint32_t *pixels, int width, int height, int cx, int cy, int radius,
                        uint32_t colour);
// Each set bit of the glyph becomes a scale x scale square; clear bits leave
// the destination untouched.
void snes_ovl_draw_char(uint32_t *pixels, int width, int height, int x, int y, int character,
                        uint32_t colour, int scale);
// NUL-terminated text, 8 x scale pixels per character, no line breaks.
void snes_ovl_draw_text(uint32_t *pixels, int width, int height, int x, int y, const char *text,
                        uint32_t colour, int scale);
// Circular button glyph in a 19 x 19 box at (x, y).
void snes_ovl_draw_button(uint32_t *pixels, int width, int height, int x, int y, int letter,
                          uint32_t colour);

// Nearest-neighbour rescale of a whole frame; pitches in bytes.
void snes_ovl_upscale_frame(uint32_t *dst, int dst_pitch, int dst_w, int dst_h,
                            const uint32_t *src, int src_pitch, int src_w, int src_h);
// Scales the panel (rows at its own width) to target_w x target_h at (x, y):
// alpha 0 leaves the destination, 255 stores the panel pixel, anything in
// between blends per channel and stores alpha 0xFF.
void snes_ovl_blit_panel_rect(uint32_t *dst, int dst_pitch, int dst_w, int dst_h,
                              const uint32_t *panel, int panel_w, int panel_h, int x, int y,
                              int target_w, int target_h);
// Fits the panel into the destination keeping its aspect ratio, centred.
void snes_ovl_blit_panel(uint32_t *dst, int dst_pitch, int dst_w, int dst_h,
                         const uint32_t *panel, int panel_w, int panel_h);

// The rectangle snes_ovl_blit_panel uses (all zero when nothing is drawn).
struct OvlFit {
  int x, y, w, h;
};
OvlFit snes_ovl_fit_panel(int dst_w, int dst_h, int panel_w, int panel_h);

// Overlay drawing: font rows, case folding and the replacement glyph, clipped
// rectangles and discs, text advance, button glyph, rescale, panel blending
// and the fitted panel rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "services/overlay_draw.h"

namespace {

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  Canvas(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  int count(uint32_t c) const {
    int n = 0;
    for (uint32_t p : px) n += p == c;
    return n;
  }
};

// The pixels a glyph sets at scale 1, as eight row bytes read back.
std::vector<uint8_t> ReadGlyph(const Canvas &c, int x0, int y0, uint32_t colour) {
  std::vector<uint8_t> rows(8, 0);
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b)
      if (c.at(x0 + b, y0 + r) == colour) rows[r] |= static_cast<uint8_t>(1u << b);
  return rows;
}

TEST(OverlayFont, TellingRows) {
  struct Row {
    char c;
    uint8_t bytes[8];
  } rows[] = {
      {'A', {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00}},
      {'0', {0x3E, 0x63, 0x73, 0x7B, 0x6F, 0x67, 0x3E, 0x00}},
      {'?', {0x1E, 0x33, 0x30, 0x18, 0x0C, 0x00, 0x0C, 0x00}},
      {'!', {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.c);
    EXPECT_EQ(0, std::memcmp(FONT8[r.c - 32], r.bytes, 8));
    EXPECT_EQ(0, std::memcmp(FONT8X8[r.c - 32], r.bytes, 8));
    Canvas c(8, 8);
    snes_ovl_draw_char(c.px.data(), 8, 8, 0, 0, r.c, 0xFFFFFFFFu, 1);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + 8), ReadGlyph(c, 0, 0, 0xFFFFFFFFu));
  }
  // The panel font is the upper-case part of the display font.
  EXPECT_EQ(0, std::memcmp(FONT8, FONT8X8, sizeof FONT8));
  EXPECT_EQ(0, std::memcmp(FONT8X8['~' - 32], "\x6E\x3B\0\0\0\0\0\0", 8));
}

TEST(OverlayFont, CaseFoldingAndReplacement) {
  struct Case {
    int drawn, same_as;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'~', '?'}, {'[', '?'},
               {'`', '?'}, {127, '?'}, {200, '?'}, {31, '?'}, {-5, '?'}, {' ', ' '}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.drawn);
    Canvas a(8, 8), b(8, 8);
    snes_ovl_draw_char(a.px.data(), 8, 8, 0, 0, k.drawn, 0xFF00FF00u, 1);
    snes_ovl_draw_char(b.px.data(), 8, 8, 0, 0, k.same_as, 0xFF00FF00u, 1);
    EXPECT_EQ(a.px, b.px);
  }
  // Text drawing folds and replaces the same way, high bytes included.
  Canvas t1(24, 8), t2(24, 8);
  snes_ovl_draw_text(t1.px.data(), 24, 8, 0, 0, "a~\xE9", 0xFFFFFFFFu, 1);
  snes_ovl_draw_text(t2.px.data(), 24, 8, 0, 0, "A??", 0xFFFFFFFFu, 1);
  EXPECT_EQ(t1.px, t2.px);
}

TEST(OverlayDraw, RectanglesClip) {
  Canvas c(10, 10);
  snes_ovl_fill_rect(c.px.data(), 10, 10, -3, 7, 6, 6, 1);  // half outside
  EXPECT_EQ(3 * 3, c.count(1));
  EXPECT_EQ(1u, c.at(0, 9));
  EXPECT_EQ(1u, c.at(2, 7));
  EXPECT_EQ(0u, c.at(3, 7));
  struct Outside {
    int x, y, w, h;
  } outs[] = {{10, 0, 5, 5}, {-5, 0, 5, 5}, {0, 10, 5, 5}, {0, -5, 5, 5}, {2, 2, 0, 4},
              {2, 2, 4, -1}, {INT32_MAX, 0, INT32_MAX, 3}, {INT32_MIN, 0, 5, 5}};
  for (const Outside &o : outs) {
    Canvas d(10, 10);
    snes_ovl_fill_rect(d.px.data(), 10, 10, o.x, o.y, o.w, o.h, 7);
    EXPECT_EQ(0, d.count(7)) << o.x << "," << o.y;
  }
  // A huge rectangle over everything fills exactly the image.
  Canvas e(10, 10);
  snes_ovl_fill_rect(e.px.data(), 10, 10, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 9);
  EXPECT_EQ(0, e.count(9));  // ends at -1 on both axes
  snes_ovl_fill_rect(e.px.data(), 10, 10, -100, -100, INT32_MAX, INT32_MAX, 9);
  EXPECT_EQ(100, e.count(9));
}

TEST(OverlayDraw, StrokeIsOnePixelOutline) {
  Canvas c(8, 8);
  snes_ovl_stroke_rect(c.px.data(), 8, 8, 1, 1, 5, 4, 2);
  EXPECT_EQ(2 * 5 + 2 * 2, c.count(2));
  EXPECT_EQ(2u, c.at(1, 1));
  EXPECT_EQ(2u, c.at(5, 4));
  EXPECT_EQ(0u, c.at(3, 2));
  Canvas d(8, 8);
  snes_ovl_stroke_rect(d.px.data(), 8, 8, 6, 6, 10, 10, 3);  // only the top-left corner shows
  EXPECT_EQ(3, d.count(3));
}

TEST(OverlayDraw, Disc) {
  Canvas c(9, 9);
  snes_ovl_fill_disc(c.px.data(), 9, 9, 4, 4, 1, 5);
  EXPECT_EQ(5, c.count(5));  // centre and its four neighbours
  Canvas d(9, 9);
  snes_ovl_fill_disc(d.px.data(), 9, 9, 4, 4, -1, 5);
  EXPECT_EQ(0, d.count(5));
  snes_ovl_fill_disc(d.px.data(), 9, 9, 4, 4, 0, 5);
  EXPECT_EQ(1, d.count(5));
  Canvas e(4, 4);
  snes_ovl_fill_disc(e.px.data(), 4, 4, -1, -1, 3, 5);  // only the part inside
  EXPECT_EQ(4, e.count(5));
}

TEST(OverlayDraw, TextAdvancesEightTimesScale) {
  Canvas c(64, 16);
  snes_ovl_draw_text(c.px.data(), 64, 16, 0, 0, "II", 0xFFFFFFFFu, 2);
  Canvas one(64, 16);
  snes_ovl_draw_char(one.px.data(), 64, 16, 0, 0, 'I', 0xFFFFFFFFu, 2);
  snes_ovl_draw_char(one.px.data(), 64, 16, 16, 0, 'I', 0xFFFFFFFFu, 2);
  EXPECT_EQ(one.px, c.px);
  // Each set bit becomes a 2 x 2 square: 'I' has 4+2+2+2+2+2+4 bits.
  EXPECT_EQ(2 * 18 * 4, c.count(0xFFFFFFFFu));
  // Clear bits leave the destination alone; a null text draws nothing.
  Canvas bg(8, 8, 0x11111111u);
  snes_ovl_draw_char(bg.px.data(), 8, 8, 0, 0, 'A', 0xFFFFFFFFu, 1);
  EXPECT_EQ(64 - 28, bg.count(0x11111111u));  // 'A' sets 28 bits
  Canvas n(8, 8);
  snes_ovl_draw_text(n.px.data(), 8, 8, 0, 0, nullptr, 1, 1);
  EXPECT_EQ(64, n.count(0));
  // Text partly off the left edge still draws its visible characters.
  Canvas l(16, 8), r(16, 8);
  snes_ovl_draw_text(l.px.data(), 16, 8, -8, 0, "AB", 0xFFFFFFFFu, 1);
  snes_ovl_draw_char(r.px.data(), 16, 8, 0, 0, 'B', 0xFFFFFFFFu, 1);
  EXPECT_EQ(r.px, l.px);
}

TEST(OverlayDraw, ButtonGlyph) {
  Canvas c(19, 19);
  snes_ovl_draw_button(c.px.data(), 19, 19, 0, 0, 'A', 0xFF6BE06Bu);
  EXPECT_EQ(0xFF6BE06Bu, c.at(0, 9));   // ring, dx = -9
  EXPECT_EQ(0xFF6BE06Bu, c.at(9, 18));  // ring, dy = +9
  EXPECT_EQ(0u, c.at(0, 0));            // corner outside the disc
  EXPECT_EQ(kOvlButtonInner, c.at(9, 1));
  EXPECT_EQ(kOvlButtonInner, c.at(5, 5));  // top-left of 'A' is clear
  std::vector<uint8_t> want(FONT8['A' - 32], FONT8['A' - 32] + 8);
  EXPECT_EQ(want, ReadGlyph(c, 5, 5, 0xFF6BE06Bu));
}

TEST(OverlayDraw, UpscaleNearest) {
  uint32_t src[2 * 2] = {1, 2, 3, 4};
  std::vector<uint32_t> dst(4 * 4 + 4, 0xEEu);  // pitch of 5 pixels: the fifth column stays
  snes_ovl_upscale_frame(dst.data(), 20, 4, 4, src, 8, 2, 2);
  const uint32_t want[4][5] = {
      {1, 1, 2, 2, 0xEE}, {1, 1, 2, 2, 0xEE}, {3, 3, 4, 4, 0xEE}, {3, 3, 4, 4, 0xEE}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(want[y][x], dst[y * 5 + x]) << x << "," << y;
  // Refused: null, zero sizes, a pitch too small for the row.
  std::vector<uint32_t> keep(16, 9);
  snes_ovl_upscale_frame(keep.data(), 16, 4, 4, nullptr, 8, 2, 2);
  snes_ovl_upscale_frame(keep.data(), 0, 4, 4, src, 8, 2, 2);
  snes_ovl_upscale_frame(keep.data(), 12, 4, 4, src, 8, 2, 2);
  snes_ovl_upscale_frame(keep.data(), 16, 4, 4, src, 4, 2, 2);
  snes_ovl_upscale_frame(keep.data(), 16, 0, 4, src, 8, 2, 2);
  EXPECT_EQ(std::vector<uint32_t>(16, 9), keep);
}

TEST(OverlayDraw, PanelAlpha) {
  const uint32_t panel[4] = {0x00FFFFFFu, 0xFF123456u, 0x80C86432u, 0x80FFFFFFu};
  std::vector<uint32_t> dst(4, 0xFF000000u);
  dst[3] = 0xFF646464u;
  snes_ovl_blit_panel_rect(dst.data(), 16, 4, 1, panel, 4, 1, 0, 0, 4, 1);
  EXPECT_EQ(0xFF000000u, dst[0]);  // alpha 0 leaves it
  EXPECT_EQ(0xFF123456u, dst[1]);  // opaque copies
  // channel x 128 / 255 over black
  EXPECT_EQ(0xFF000000u | ((200u * 128 / 255) << 16) | ((100u * 128 / 255) << 8) | (50u * 128 / 255),
            dst[2]);
  uint32_t mix = (255u * 128 + 100u * 127) / 255;
  EXPECT_EQ(0xFF000000u | mix << 16 | mix << 8 | mix, dst[3]);
}

TEST(OverlayDraw, PanelScalesAndClips) {
  const uint32_t panel[2 * 2] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  Canvas c(6, 6);
  // Target 4 x 4 at (3, -1): only columns 3..5 and rows 0..2 land.
  snes_ovl_blit_panel_rect(c.px.data(), 24, 6, 6, panel, 2, 2, 3, -1, 4, 4);
  EXPECT_EQ(0xFF000001u, c.at(3, 0));  // target row 1 -> panel row 0
  EXPECT_EQ(0xFF000002u, c.at(5, 0));
  EXPECT_EQ(0xFF000003u, c.at(3, 1));
  EXPECT_EQ(0xFF000004u, c.at(5, 2));
  EXPECT_EQ(0u, c.at(2, 0));
  EXPECT_EQ(0u, c.at(3, 3));
  EXPECT_EQ(9, 36 - c.count(0));
  Canvas d(6, 6);
  snes_ovl_blit_panel_rect(d.px.data(), 24, 6, 6, panel, 2, 2, 0, 0, 0, 4);
  snes_ovl_blit_panel_rect(d.px.data(), 24, 6, 6, panel, 0, 2, 0, 0, 4, 4);
  snes_ovl_blit_panel_rect(d.px.data(), 24, 6, 6, nullptr, 2, 2, 0, 0, 4, 4);
  snes_ovl_blit_panel_rect(d.px.data(), -4, 6, 6, panel, 2, 2, 0, 0, 4, 4);
  snes_ovl_blit_panel_rect(d.px.data(), 24, 6, 6, panel, 2, 2, INT32_MAX, INT32_MAX, 4, 4);
  EXPECT_EQ(36, d.count(0));
}

TEST(OverlayDraw, FitTable) {
  struct Case {
    int W, H, w, h, x, y, tw, th;
  } cases[] = {
      {1024, 768, 512, 448, 73, 0, 877, 767},  // the panel in a 4:3 window
      {512, 448, 512, 448, 0, 0, 512, 448},
      {512, 1000, 512, 448, 0, 276, 512, 448},  // taller: width-bound, centred down
      {100, 100, 0, 10, 0, 0, 0, 0},
      {0, 100, 10, 10, 0, 0, 0, 0},
  };
  for (const Case &k : cases) {
    OvlFit f = snes_ovl_fit_panel(k.W, k.H, k.w, k.h);
    EXPECT_EQ(k.x, f.x) << k.W << "x" << k.H;
    EXPECT_EQ(k.y, f.y);
    EXPECT_EQ(k.tw, f.w);
    EXPECT_EQ(k.th, f.h);
  }
  // The fitted panel lands exactly in that rectangle of a 1024 x 768 frame.
  std::vector<uint32_t> panel(512 * 448, 0xFF336699u);
  Canvas c(1024, 768);
  snes_ovl_blit_panel(c.px.data(), 1024 * 4, 1024, 768, panel.data(), 512, 448);
  EXPECT_EQ(877 * 767, c.count(0xFF336699u));
  EXPECT_EQ(0xFF336699u, c.at(73, 0));
  EXPECT_EQ(0xFF336699u, c.at(73 + 876, 766));
  EXPECT_EQ(0u, c.at(72, 0));
  EXPECT_EQ(0u, c.at(73 + 877, 0));
  EXPECT_EQ(0u, c.at(73, 767));
}

}  // namespace

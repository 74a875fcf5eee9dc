// The rewind strip image, drawn from the ring's selection and its thumbnails.
#include "services/rewind_strip.h"

#include <algorithm>
#include <cstring>

#include "services/overlay_draw.h"
#include "services/rewind.h"

namespace {

constexpr int W = kRewindStripWidth;
constexpr int H = kRewindStripHeight;
constexpr int kCells = 6;
constexpr int kCellW = 72;
constexpr int kCellH = 63;
constexpr int kCellTop = 42;

void fill(uint32_t *px, int x, int y, int w, int h, uint32_t c) { snes_ovl_fill_rect(px, W, H, x, y, w, h, c); }

}  // namespace

int rewind_strip_cell_selection(int selection, int count, int cell) {
  int first = std::max(selection - 3, 0);
  if (count < first + kCells) first = std::max(count - kCells, 0);
  const int e = first + (kCells - 1) - cell;
  return e < count ? e : -1;
}

void rewind_strip_draw(const RewindStripInput *in, uint32_t *px) {
  fill(px, 0, 0, W, H, 0xE0101014u);
  snes_ovl_draw_text(px, W, H, 12, 10, "REWIND", 0xFFFFD24Du, 2);

  char label[32];
  snes_rewind_time_label(in->selection, in->interval, label, sizeof label);
  snes_ovl_draw_text(px, W, H, 500 - 16 * (int)strlen(label), 10, label, 0xFFE2E5EBu, 2);

  // Position bar: full at the newest snapshot, shrinking towards the oldest.
  fill(px, 12, 30, 488, 4, 0xFF303030u);
  if (in->count > 1) {
    const int p = in->selection * 488 / (in->count - 1);
    const int right = std::max(499 - p, 13);
    fill(px, 12, 30, right - 12 + 1, 4, 0xFFE0E0E0u);
  }

  fill(px, 0, 132, 512, 44, 0xFF171B25u);
  snes_ovl_draw_button(px, W, H, 12, 145, 'A', 0xFF6BE06Bu);
  snes_ovl_draw_text(px, W, H, 36, 150, "SELECT", 0xFFE2E5EBu, 1);
  snes_ovl_draw_button(px, W, H, 120, 145, 'B', 0xFFFF6B6Bu);
  snes_ovl_draw_text(px, W, H, 144, 150, "BACK", 0xFFE2E5EBu, 1);

  for (int k = 0; k < kCells; k++) {
    const int e = rewind_strip_cell_selection(in->selection, in->count, k);
    if (e < 0) continue;
    const int x0 = 11 + 78 * k;
    const uint32_t *thumb = in->thumbnail_of ? in->thumbnail_of(e) : nullptr;
    if (thumb) {
      for (int y = 0; y < kCellH; y++) {
        const uint32_t *row = thumb + (y * kRewindThumbHeight / kCellH) * kRewindThumbWidth;
        uint32_t *out = px + (kCellTop + y) * W + x0 + 1;
        for (int x = 0; x < kCellW; x++) out[x] = row[x * kRewindThumbWidth / kCellW] | 0xFF000000u;
      }
    } else {
      fill(px, x0 + 1, kCellTop, kCellW, kCellH, 0xFF202028u);
    }
    // The frame spans (x0, 41) to (x0 + 73, 105) inclusive.
    if (e == in->selection) {
      snes_ovl_stroke_rect(px, W, H, x0, 41, 74, 65, 0xFFFFFFFFu);
      snes_ovl_stroke_rect(px, W, H, x0 + 1, 42, 72, 63, 0xFFFFFFFFu);
    } else {
      snes_ovl_stroke_rect(px, W, H, x0, 41, 74, 65, 0xFF404048u);
    }
  }
}

// The rewind strip image: 512 by 176 pixels, 0xAARRGGBB, drawn from the
// ring's selection and its thumbnails.
#pragma once

#include <cstdint>

struct RewindStripInput {
  int selection;  // 0 newest
  int count;      // stored snapshots
  int interval;   // frames between snapshots
  // The 128 by 112 picture of a selection, or null when it has none.
  const uint32_t *(*thumbnail_of)(int selection);
};

// Cell k (0..5) shows this selection; -1 leaves the cell empty.
int rewind_strip_cell_selection(int selection, int count, int cell);
void rewind_strip_draw(const RewindStripInput *in, uint32_t *pixels);

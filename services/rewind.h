// Rewind: every few frames the whole machine goes into the next slot of a
// ring of snapshots with a small picture of the frame. On request the host
// freezes the game and shows a strip of those pictures; the player moves the
// selection and either commits (the game continues from the chosen snapshot
// and the newer ones are dropped) or backs out. Emulation thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRewindThumbWidth = 128;
constexpr int kRewindThumbHeight = 112;
constexpr int kRewindStripWidth = 512;
constexpr int kRewindStripHeight = 176;
constexpr int kRewindDefaultDepth = 60;
constexpr int kRewindDefaultInterval = 6;
constexpr int kRewindMinDepth = 4;
constexpr int kRewindMaxDepth = 240;
constexpr int kRewindMinInterval = 1;
constexpr int kRewindMaxInterval = 60;
// The one-off size probe.
constexpr size_t kRewindProbeBytes = 2u << 20;

void snes_rewind_set_defaults(int enabled, int depth, int interval);
void snes_rewind_configure();
void snes_rewind_shutdown();
int snes_rewind_enabled();
void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height);
void snes_rewind_note_frame();
int snes_rewind_open();
int snes_rewind_is_open();
void snes_rewind_step(int direction);
float snes_rewind_selected_seconds();
void snes_rewind_commit();
void snes_rewind_close();
int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height);

// Read-only view for tests and the host's diagnostics.
struct RewindView {
  int depth;
  int interval;
  int enabled;
  int count;
  int head;
  int selection;
  int tick;
  size_t snapshot_size;
  size_t slot_bytes;       // what one slot takes holding a snapshot, as printed
  size_t allocated_bytes;  // the slot records and the blobs' room allocated so far
};
RewindView snes_rewind_view();
// The slot index holding the snapshot at a selection, -1 outside 0..count-1.
int snes_rewind_slot_of(int selection);

// The time label of a selection, "-%d.%dS", into out (at least 16 bytes).
void snes_rewind_time_label(int selection, int interval, char *out, size_t size);

// Flash guard: watches the mean brightness of each colour channel from frame
// to frame and eases a jump larger than the limit toward the new picture,
// for longer while the picture keeps flipping between brighter and darker.
// Works in place on 32-bit frames (bytes B, G, R, A). Main thread.
#pragma once

#include <cstdint>

struct RecompFlashGuard {
  uint32_t *held;     // packed; the last frame as shown
  uint64_t capacity;  // pixels
  int32_t width, height;
  int32_t has_frame;
  int32_t limit;             // 0..255, 0 switches the guard off
  int32_t output_means[3];   // of the last frame as shown
  int32_t previous_means[3]; // of the last input frame
  int32_t consecutive;       // frames limited in a row
  int32_t polarity;          // +1 brighter, -1 darker, 0 none yet
  int32_t window;            // frames left in the reversal window
  uint64_t frames;
  uint64_t limited_frames;
  uint64_t reversals;
  int32_t largest_change;
};

struct RecompFlashGuardStats {
  uint64_t frames;
  uint64_t limited_frames;
  uint64_t reversals;
  int32_t largest_change;
  int32_t window_open;
};

constexpr int kFlashGuardDefaultLimit = 12;
constexpr int kFlashGuardReversalWindow = 44;

RecompFlashGuard *recomp_flash_guard_create();
void recomp_flash_guard_destroy(RecompFlashGuard *guard);
void recomp_flash_guard_set_limit(RecompFlashGuard *guard, int limit);
int recomp_flash_guard_get_limit(const RecompFlashGuard *guard);
void recomp_flash_guard_reset(RecompFlashGuard *guard);
// 1 when the frame was changed.
int recomp_flash_guard_apply(RecompFlashGuard *guard, uint32_t *pixels, int width, int height, int pitch);
void recomp_flash_guard_get_stats(const RecompFlashGuard *guard, RecompFlashGuardStats *stats);

// Channel means over every fourth pixel of every second row.
void FlashGuardMeans(const uint32_t *pixels, int width, int height, int pitch, int32_t means[3]);

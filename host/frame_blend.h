// Frame blending: each presented frame averaged 50/50 per channel with the
// previous guest frame. Repeats of one guest frame are blended against the
// held frame without replacing it. Main thread.
#pragma once

#include <cstdint>

struct RecompFrameBlend {
  uint32_t *held;     // packed, width x 4 bytes per row
  uint64_t capacity;  // pixels
  int32_t width, height;
  int32_t has_frame;
};

RecompFrameBlend *recomp_frame_blend_create();
void recomp_frame_blend_destroy(RecompFrameBlend *blend);
void recomp_frame_blend_reset(RecompFrameBlend *blend);
// 1 when the frame was blended; the first frame after a reset or a size
// change passes unchanged (and, for apply, becomes the held frame).
int recomp_frame_blend_apply(RecompFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch);
int recomp_frame_blend_apply_holding(RecompFrameBlend *blend, uint32_t *pixels, int width, int height,
                                     int pitch);

// The per-channel average, each channel rounded down.
inline uint32_t FrameBlendAverage(uint32_t a, uint32_t b) {
  return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

// The presenter's frame-blend object, null without blending (defined in
// host/host_main_api.cpp beside the reset that clears it).
extern RecompFrameBlend *g_blend;

// Brings g_blend in line with the FrameBlend setting (start-up, the menu).
void FrameBlendConfigure();

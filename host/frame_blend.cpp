// Frame blending: each presented frame averaged with the previous guest frame.
#include "host/frame_blend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/desktop_api.h"
#include "host/config_file.h"
#include "services/host_report.h"



RecompFrameBlend *recomp_frame_blend_create() {
  return static_cast<RecompFrameBlend *>(calloc(1, sizeof(RecompFrameBlend)));
}

void recomp_frame_blend_destroy(RecompFrameBlend *blend) {
  if (!blend)
    return;
  free(blend->held);
  free(blend);
}

void recomp_frame_blend_reset(RecompFrameBlend *blend) {
  if (blend)
    blend->has_frame = 0;
}

static bool ArgsOk(const RecompFrameBlend *blend, const uint32_t *pixels, int width, int height, int pitch) {
  return blend && pixels && width > 0 && height > 0 && (int64_t)pitch >= (int64_t)width * 4;
}

// Grows the held buffer for a new size; false (object unchanged) when the
// memory cannot be had.
static bool Resize(RecompFrameBlend *blend, int width, int height) {
  uint64_t need = (uint64_t)width * (uint64_t)height;
  if (blend->capacity < need) {
    if (need > SIZE_MAX / sizeof(uint32_t))
      return false;
    uint32_t *p = static_cast<uint32_t *>(malloc((size_t)need * sizeof(uint32_t)));
    if (!p)
      return false;
    free(blend->held);
    blend->held = p;
    blend->capacity = need;
  }
  blend->width = width;
  blend->height = height;
  blend->has_frame = 0;
  return true;
}

static inline uint32_t *Row(uint32_t *pixels, int pitch, int y) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + (size_t)y * (size_t)pitch);
}

int recomp_frame_blend_apply(RecompFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch) {
  if (!ArgsOk(blend, pixels, width, height, pitch))
    return 0;
  if (blend->width == width && blend->height == height && blend->held && blend->has_frame) {
    for (int y = 0; y < height; y++) {
      uint32_t *row = Row(pixels, pitch, y);
      uint32_t *held = blend->held + (size_t)y * width;
      int x = 0;
      for (; x + 4 <= width; x += 4) {
        uint32_t a0 = row[x], a1 = row[x + 1], a2 = row[x + 2], a3 = row[x + 3];
        row[x] = FrameBlendAverage(a0, held[x]);
        row[x + 1] = FrameBlendAverage(a1, held[x + 1]);
        row[x + 2] = FrameBlendAverage(a2, held[x + 2]);
        row[x + 3] = FrameBlendAverage(a3, held[x + 3]);
        held[x] = a0;
        held[x + 1] = a1;
        held[x + 2] = a2;
        held[x + 3] = a3;
      }
      for (; x < width; x++) {
        uint32_t a = row[x];
        row[x] = FrameBlendAverage(a, held[x]);
        held[x] = a;
      }
    }
    return 1;
  }
  if (blend->width != width || blend->height != height || !blend->held) {
    if (!Resize(blend, width, height))
      return 0;
  }
  for (int y = 0; y < height; y++)
    memcpy(blend->held + (size_t)y * width, Row(pixels, pitch, y), (size_t)width * 4);
  blend->has_frame = 1;
  return 0;
}

int recomp_frame_blend_apply_holding(RecompFrameBlend *blend, uint32_t *pixels, int width, int height,
                                     int pitch) {
  if (!ArgsOk(blend, pixels, width, height, pitch))
    return 0;
  if (blend->width == width && blend->height == height && blend->held) {
    if (!blend->has_frame)
      return 0;
    for (int y = 0; y < height; y++) {
      uint32_t *row = Row(pixels, pitch, y);
      const uint32_t *held = blend->held + (size_t)y * width;
      int x = 0;
      for (; x + 4 <= width; x += 4) {
        row[x] = FrameBlendAverage(row[x], held[x]);
        row[x + 1] = FrameBlendAverage(row[x + 1], held[x + 1]);
        row[x + 2] = FrameBlendAverage(row[x + 2], held[x + 2]);
        row[x + 3] = FrameBlendAverage(row[x + 3], held[x + 3]);
      }
      for (; x < width; x++)
        row[x] = FrameBlendAverage(row[x], held[x]);
    }
    return 1;
  }
  Resize(blend, width, height);
  return 0;
}

void FrameBlendConfigure() {
  if (g_config.FrameBlend && !g_blend) {
    g_blend = recomp_frame_blend_create();
    if (!g_blend) {
      fprintf(stderr, "[video] frame blending unavailable (out of memory)\n");
      g_config.FrameBlend = 0;
    }
  }
  if (g_blend)
    recomp_frame_blend_reset(g_blend);
  g_blend_frame = 0;
  if (g_config.FrameBlend)
    host_report_breadcrumb("frame blending on ([Graphics] FrameBlend)");
}

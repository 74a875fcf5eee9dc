// Frame presentation: the drawn frame into the host's surface, and the BMP frame dumps.
#include "snes/video/frame_present.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "snes/bus_globals.h"

namespace {

constexpr int kBmpHeaderSize = 54;
constexpr int kSingleFileInterval = 60;
constexpr int kDefaultDirStep = 60;

struct FrameDumpSwitches {
  bool read;
  bool any;                // any dump switch is on
  const char *singlePath;  // null = off
  long long targetFrame;   // -1 = none
  bool targetDone;
  const char *dir;         // null = off
  long long dirNext;       // -1 until the directory switch is read
  long long dirLast;
  long long dirStep;
  long long presented;
};

FrameDumpSwitches s_dump = {false, false, nullptr, -1, false, nullptr, -1, INT_MAX, kDefaultDirStep, 0};

const char *NonEmptyEnv(EnvSwitchId name) {
  const char *v = env_switch_text(name);
  return (v && *v) ? v : nullptr;
}

long long EnvDecimal(EnvSwitchId name, long long fallback) {
  const char *v = NonEmptyEnv(name);
  if (!v) return fallback;
  return strtoll(v, nullptr, 10);
}

void ReadSwitches() {
  FrameDumpSwitches &d = s_dump;
  d.read = true;
  d.singlePath = NonEmptyEnv(kEnvFrameBmp);
  d.targetFrame = -1;
  if (const char *t = NonEmptyEnv(kEnvFrameBmpFrame)) d.targetFrame = strtoll(t, nullptr, 10);
  d.targetDone = false;
  d.dir = NonEmptyEnv(kEnvFrameBmpDir);
  d.dirNext = -1;
  d.dirLast = INT_MAX;
  d.dirStep = kDefaultDirStep;
  if (d.dir) {
    d.dirNext = EnvDecimal(kEnvFrameBmpStart, 0);
    d.dirLast = EnvDecimal(kEnvFrameBmpEnd, INT_MAX);
    d.dirStep = EnvDecimal(kEnvFrameBmpStep, kDefaultDirStep);
    if (d.dirStep < 1) d.dirStep = kDefaultDirStep;
  }
  d.presented = 0;
  d.any = d.singlePath || d.dir;
}

void WriteDirFrames(const uint32_t *pixels, int width, int height) {
  FrameDumpSwitches &d = s_dump;
  const long long now = snes_frame_counter;
  while (d.dirNext <= now && d.dirNext <= d.dirLast) {
    char path[4096];
    int n = snprintf(path, sizeof path, "%s/frame_%06lld.bmp", d.dir, d.dirNext);
    // A name that does not fit is skipped like a file that cannot be opened.
    if (n > 0 && size_t(n) < sizeof path) RtlWriteFrameBmp(path, pixels, width, height);
    d.dirNext += d.dirStep;
  }
}

void WriteDumps(const uint32_t *pixels, int width, int height) {
  FrameDumpSwitches &d = s_dump;
  if (d.singlePath) {
    if (d.targetFrame < 0) {
      if (++d.presented % kSingleFileInterval == 0)
        RtlWriteFrameBmp(d.singlePath, pixels, width, height);
    } else if (!d.targetDone && snes_frame_counter >= d.targetFrame) {
      d.targetDone = true;  // not tried again, even when the file failed
      RtlWriteFrameBmp(d.singlePath, pixels, width, height);
    }
  }
  if (d.dir) WriteDirFrames(pixels, width, height);
}

}  // namespace

bool RtlWriteFrameBmp(const char *path, const uint32_t *pixels, int width, int height) {
  if (!path || !*path || !pixels || width <= 0 || height <= 0) return false;
  const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * 4;
  if (pixelBytes + kBmpHeaderSize > UINT32_MAX) return false;
  uint8_t h[kBmpHeaderSize] = {};
  h[0] = 'B';
  h[1] = 'M';
  le_put32(h + 2, uint32_t(pixelBytes + kBmpHeaderSize));
  le_put32(h + 10, kBmpHeaderSize);
  le_put32(h + 14, 40);
  le_put32(h + 18, uint32_t(width));
  le_put32(h + 22, uint32_t(-int64_t(height)));  // negative: rows top to bottom
  le_put16(h + 26, 1);
  le_put16(h + 28, 32);
  le_put32(h + 34, uint32_t(pixelBytes));
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(h, 1, sizeof h, f) == sizeof h;
  // The frame buffer's own byte order (B, G, R, 0) is the BMP's.
  if (ok) ok = fwrite(pixels, 1, size_t(pixelBytes), f) == size_t(pixelBytes);
  if (fclose(f) != 0) ok = false;
  return ok;
}

void RtlFrameDumpReload() {
  // The switches are read again from the environment.
  for (EnvSwitchId id : {kEnvFrameBmp, kEnvFrameBmpFrame, kEnvFrameBmpDir, kEnvFrameBmpStart,
                         kEnvFrameBmpEnd, kEnvFrameBmpStep})
    env_switch_forget(id);
  s_dump.read = false;
}

void RtlWidescreenPresent(void *dst, int dstPitch, const void *src, int width, int height) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  const size_t rowBytes = size_t(width) * 4;
  const uint8_t *s = static_cast<const uint8_t *>(src);
  uint8_t *d = static_cast<uint8_t *>(dst);
  for (int y = 0; y < height; y++) {
    memcpy(d, s, rowBytes);
    d += dstPitch;
    s += rowBytes;
  }
  if (!s_dump.read) ReadSwitches();
  if (s_dump.any) WriteDumps(static_cast<const uint32_t *>(src), width, height);
}

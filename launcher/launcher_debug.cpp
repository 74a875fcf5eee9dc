// The launcher's debug script: commands from RUR_SCRIPT run one per frame,
// injecting SDL events, resizing, waiting and writing screenshots.
#include "launcher/launcher_debug.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/launcher_gl.h"

namespace {

// Reads the frame buffer and writes it as PNG; false on any failure.
bool write_png(const char *path, int w, int h) {
  const LauncherGl *gl = launcher_gl();
  if (!gl || !path || !*path)
    return false;
  size_t row = (size_t)w * 4;
  std::vector<unsigned char> rgba;
  std::vector<unsigned char> rgb;
  try {
    rgba.resize(row * (size_t)h);
    rgb.resize((size_t)w * 3 * (size_t)h);
  } catch (...) {
    return false;
  }
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's first row is the bottom one: flip while dropping alpha.
  for (int y = 0; y < h; ++y) {
    const unsigned char *src = rgba.data() + (size_t)(h - 1 - y) * row;
    unsigned char *dst = rgb.data() + (size_t)y * (size_t)w * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  std::vector<unsigned char> png;
  auto append = [](void *ctx, void *data, int size) {
    auto *out = static_cast<std::vector<unsigned char> *>(ctx);
    out->insert(out->end(), (unsigned char *)data, (unsigned char *)data + size);
  };
  if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3) || png.empty())
    return false;
  FILE *f = fopen(path, "wb");
  if (!f)
    return false;
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int launcher_capture_png(const char *path, int width, int height) {
  if (width <= 0 || height <= 0)
    return 0;
  if (!write_png(path, width, height)) {
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
    return 0;
  }
  fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  return 1;
}

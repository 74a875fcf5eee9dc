// A screenshot's pixels (RGB, row after row) as the window tests read them
// back: loaded with stb_image, a pixel and the mean colour of a rectangle.
// Header only: the programs that include it link the launcher, which holds
// stb_image's implementation.
#pragma once

#include <stb/stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

struct RgbShot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool load(const std::string &path) {
    int n = 0;
    unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!img) return false;
    rgb.assign(img, img + (size_t)w * h * 3);
    stbi_image_free(img);
    return true;
  }
  const unsigned char *at(int x, int y) const { return &rgb[3 * ((size_t)y * w + x)]; }
  // The mean colour of [x0, x1) x [y0, y1) inside the picture; -1 when none of it is.
  void mean(int x0, int y0, int x1, int y1, float out[3]) const {
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += rgb[3 * ((size_t)y * w + x) + c];
    for (int c = 0; c < 3; ++c) out[c] = n ? (float)(sum[c] / n) : -1;
  }
};

// The flag sheet: decoded once at start and kept for the process; which of
// its 676 cells hold a flag is found when it loads.
#include "launcher/online/recomp_emoji.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> g_sheet;  // RGBA, empty when no sheet is loaded
int g_sheet_w = 0, g_cell_w = 0, g_cell_h = 0;
uint8_t g_present[26 * 26];

int letter(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

}  // namespace

extern "C" int recomp_emoji_flags_load(const char *path) {
  if (!path || !*path) return 0;
  int w = 0, h = 0, n = 0;
  stbi_uc *px = stbi_load(path, &w, &h, &n, 4);
  if (!px) return 0;
  if (w < 26 || h < 26 || w % 26 || h % 26) {
    stbi_image_free(px);
    return 0;
  }
  g_sheet.assign(px, px + (size_t)w * h * 4);
  stbi_image_free(px);
  g_sheet_w = w;
  g_cell_w = w / 26;
  g_cell_h = h / 26;
  for (int r = 0; r < 26; ++r)
    for (int c = 0; c < 26; ++c) {
      uint8_t any = 0;
      for (int y = r * g_cell_h; y < (r + 1) * g_cell_h && !any; ++y)
        for (int x = c * g_cell_w; x < (c + 1) * g_cell_w && !any; ++x)
          any = g_sheet[((size_t)y * g_sheet_w + x) * 4 + 3] != 0;
      g_present[r * 26 + c] = any;
    }
  return 1;
}

extern "C" int recomp_emoji_flags_available() { return g_sheet.empty() ? 0 : 1; }

extern "C" int recomp_emoji_flags_has(int first, int second) {
  const int a = letter(first), b = letter(second);
  if (a < 0 || b < 0 || g_sheet.empty()) return 0;
  return g_present[a * 26 + b];
}

extern "C" int recomp_emoji_flags_render(int first, int second, int pixel_height, RecompEmojiImage *image) {
  if (!image) return 0;
  *image = RecompEmojiImage{0, 0, nullptr};
  const int row = letter(first), col = letter(second);
  if (row < 0 || col < 0 || g_sheet.empty() || !g_present[row * 26 + col] || pixel_height <= 0) return 0;
  const int H = pixel_height;
  const int W = (int)((float)g_cell_w * (float)H / (float)g_cell_h + 0.5f);
  if (W <= 0) return 0;
  uint8_t *out = static_cast<uint8_t *>(malloc((size_t)W * H * 4));
  if (!out) return 0;
  const int x0 = col * g_cell_w, y0 = row * g_cell_h;
  const float sx = (float)g_cell_w / (float)W, sy = (float)g_cell_h / (float)H;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int ya = (int)(y * sy), xa = (int)(x * sx);
      const int yb = std::min(std::max((int)((y + 1) * sy), ya + 1), g_cell_h);
      const int xb = std::min(std::max((int)((x + 1) * sx), xa + 1), g_cell_w);
      // Colour weighted by alpha, so transparent edges do not darken it.
      float n = 0, as = 0, rs = 0, gs = 0, bs = 0;
      for (int yy = ya; yy < yb; ++yy)
        for (int xx = xa; xx < xb; ++xx) {
          const uint8_t *q = &g_sheet[((size_t)(y0 + yy) * g_sheet_w + (x0 + xx)) * 4];
          const float a = q[3] / 255.0f;
          n += 1;
          as += a;
          rs += q[0] * a;
          gs += q[1] * a;
          bs += q[2] * a;
        }
      uint8_t *o = out + ((size_t)y * W + x) * 4;
      if (n == 0 || as <= 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      o[0] = (uint8_t)(int)(rs / as + 0.5f);
      o[1] = (uint8_t)(int)(gs / as + 0.5f);
      o[2] = (uint8_t)(int)(bs / as + 0.5f);
      o[3] = (uint8_t)(int)(as / n * 255 + 0.5f);
    }
  *image = RecompEmojiImage{W, H, out};
  return 1;
}

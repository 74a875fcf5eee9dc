// The flag sheet: decoded once at start and kept for the process; which of
// its 676 cells hold a flag is found when it loads.
#include "launcher/ui/recomp_emoji.h"

#include <stb/stb_image.h>

#include <cstdint>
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

extern "C" const char *recomp_emoji_backend_name() { return "none"; }
extern "C" int recomp_emoji_backend_available() { return 0; }

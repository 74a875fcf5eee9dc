// Emoji in the launcher's text: the cluster scanner over UTF-8, the flag
// sheet (a PNG of 26 x 26 equal cells holding one national flag per pair of
// letters: row the first letter, column the second; a cell whose pixels are
// all transparent holds none) and the colour renderer. On this platform the
// system renderer draws with the system's colour emoji font through
// FreeType; without that font it is absent and only flags from the sheet
// render. Every renderer returns straight-alpha RGBA, top row first.
//
// The system renderer shapes with HarfBuzz and scales to P / 1.33 points: a
// joined, keycap, flag, skin-tone or tagged sequence the font has draws as
// its one glyph, one it lacks as its parts side by side.
#pragma once

#include <cstddef>

extern "C" {
struct RecompEmojiImage {
  int width;
  int height;
  unsigned char *pixels;  // width x height x 4 (R, G, B, A), C heap
};

// The first emoji cluster at or after byte `start`: 1 with its offset and
// length, 0 when there is none (or a pointer is null).
int recomp_emoji_scan(const char *text, size_t length, size_t start, size_t *out_offset, size_t *out_length);
// Renders one cluster at `pixel_size`: a flag from the sheet when it has the
// pair, else the system renderer. 0 (image untouched) for bad arguments.
int recomp_emoji_render(const char *text, size_t length, int pixel_size, RecompEmojiImage *image);
void recomp_emoji_free(RecompEmojiImage *image);
// "freetype" when the system renderer works, else "none" (probed once).
const char *recomp_emoji_backend_name();
int recomp_emoji_backend_available();
// The system renderer: the colour emoji font's glyph of the cluster, scaled
// to the laid-out height of text at P / 1.33 points (1..1024 pixels a side).
int recomp_emoji_render_freetype(const char *text, size_t length, int pixel_size, RecompEmojiImage *image);
// "freetype" when the colour emoji font opened, else "none".
const char *recomp_emoji_freetype_name();

// Loads the sheet (1) or refuses it (0: no path, not a PNG, a side below 26
// or not a multiple of 26); a refused sheet keeps the one loaded before.
int recomp_emoji_flags_load(const char *path);
int recomp_emoji_flags_available();
// Whether the sheet holds the flag of the two letters (either case); 0 for
// any other character or without a sheet.
int recomp_emoji_flags_has(int first, int second);
// An 8-byte regional-indicator pair: 1 with its upper-case letters.
int recomp_emoji_flags_code(const char *text, size_t length, char *out_first, char *out_second);
// One flag at `pixel_height`, box-filtered from its cell.
int recomp_emoji_flags_render(int first, int second, int pixel_height, RecompEmojiImage *image);
}

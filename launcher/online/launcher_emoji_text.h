// Emoji in launcher text: each emoji cluster of a UTF-8 string is replaced by
// one private-use character kEmojiGlyphBase + i, where i indexes a cached
// colour sprite; the font atlas rebuild adds one custom glyph per rendered
// sprite under that character, so Dear ImGui's own text functions and text
// fields draw the sprite as a letter.
//
// Debian's Dear ImGui 1.86 has 16-bit characters: a character above U+FFFF
// can be neither an atlas glyph nor kept by a text field while it is edited.
// The glyph codes are therefore taken from the Basic Multilingual Plane's
// private-use area (U+E000 + i, three UTF-8 bytes) rather than plane 15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

struct LauncherTheme;

constexpr int kEmojiGlyphBase = 0xE000;
constexpr int kEmojiMaxSprites = 1024;
constexpr uint64_t kEmojiMaxSpriteBytes = 8388607;  // 8 MiB - 1

struct EmojiSprite {
  std::string text;  // the cluster's UTF-8 bytes
  int codepoint = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // straight-alpha RGBA
  bool rendered = false;
  int glyph_id = -1;  // the atlas custom rectangle, -1 when none
};

// The sprite cache, one record: the sprites in index order, the index of
// each cluster, the pixel height they were rendered at, the bytes their
// pixels take, and whether the set changed since the font atlas was built
// (the frame loop then rebuilds it; apply_scale clears it).
struct EmojiCache {
  std::vector<EmojiSprite> sprites;
  std::unordered_map<std::string, int> lookup;
  int px = 0;
  uint64_t sprite_bytes = 0;
  bool atlas_dirty = false;
};
EmojiCache &emoji_cache();

// Copies `text` into `out` (capacity >= 1, always terminated) with every
// cluster that has a rendered sprite replaced by its glyph.
void emoji_display(const char *text, char *out, size_t capacity);
// The reverse: glyphs back to their clusters; `out` holds 1024 bytes.
void emoji_restore(const char *text, char *out);
// A text field's edit callback (ImGuiInputTextFlags_CallbackEdit): keeps the
// field in display form with the cursor after the same text.
int emoji_input_callback(ImGuiInputTextCallbackData *data);
// A two-letter country code as a flag (tooltip: the letters), or "[XY]".
void np_draw_country_flag(const LauncherTheme *theme, const char *code);

// The atlas side, from apply_scale: re-renders every sprite when the pixel
// size changes (within the pixel budget) and adds their glyphs to `font`
// before the atlas is built; emoji_atlas_fill copies the sprites into the
// built atlas.
void emoji_atlas_add_glyphs(ImFontAtlas *atlas, ImFont *font, int pixel_size);
void emoji_atlas_fill(ImFontAtlas *atlas);
// Empties the cache (tests only: the launcher keeps it for the process).
void emoji_cache_reset();

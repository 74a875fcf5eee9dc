// The launcher's font atlas from a cache file: rasterising the Latin,
// Japanese and symbol glyphs at every start costs more than the rest of the
// launcher's first frame, so the built atlas (pixels, glyphs, packed
// rectangles) is kept in a file named by a digest of everything the build
// reads (the font files' bytes, sizes, glyph ranges, settings, the custom
// glyph rectangles and the Dear ImGui version). A file that does not fit
// the atlas being built in every count is ignored and the atlas is built.
//
// The file keeps the alpha pixels, the packed rectangles and each font's
// glyphs but those the finish step adds, and is put back through Dear ImGui
// 1.86's finish step. The Japanese glyphs come on demand: the atlas is built
// without them, with a copy of its fallback glyph under U+F8FE (above the
// emoji sprites) as the font's fallback, and a frame whose draw data samples
// that copy asks for the atlas with them and is not presented.
#pragma once

#include <cstdint>
#include <string>

struct ImFontAtlas;
struct ImFontBuilderIO;

// The builder to set as an atlas's FontBuilderIO: the cache when it is on
// and holds this atlas, else stb_truetype (and the result saved).
const ImFontBuilderIO *launcher_font_cache_builder();

// Turns the cache on in `dir` (made when missing); an empty dir means the
// user's cache folder ($XDG_CACHE_HOME/korvalen, else ~/.cache/korvalen);
// null turns it off (the default: atlases are built every time).
void launcher_font_cache_set_dir(const char *dir);

enum LauncherFontCacheResult {
  kFontCacheOff = 0,    // no cache: built
  kFontCacheSaved = 1,  // built, then saved
  kFontCacheBuilt = 2,  // built; the file could not be written
  kFontCacheHit = 3,    // taken from the file
};
// What the last build through the builder did, and the file it used.
int launcher_font_cache_last();
std::string launcher_font_cache_last_path();

// The digest naming an atlas's cache file (its inputs, before the build).
uint64_t launcher_font_cache_key(const ImFontAtlas *atlas);

// Japanese glyphs on demand. Rasterised at every start they cost most of
// the atlas, and the launcher's own texts (English) need none. The atlas is
// built without them and with a marked copy of its fallback glyph; a frame
// that draws that glyph (some text needed a glyph the atlas lacks: a file
// name in Japanese, say) asks for the atlas with the Japanese glyphs, which
// serves from then on, and that frame is not shown.
bool launcher_font_wants_cjk();
// Starts with (true) or without them; a wanted rebuild is forgotten.
void launcher_font_set_cjk(bool on);
struct ImFont;
struct ImDrawData;
// Before the build of an atlas without the Japanese glyphs: the marker's
// rectangle, large enough for the fallback glyph at this raster size.
void launcher_font_reserve_marker(ImFontAtlas *atlas, ImFont *font, float raster);
// After that build, before the pixels go to RGBA: the fallback glyph's
// pixels into the marker, which becomes the font's fallback. False (and the
// Japanese glyphs wanted) when it cannot be set up.
bool launcher_font_install_marker(ImFontAtlas *atlas, ImFont *font);
// After a frame's Render: true when it drew the marker; the Japanese glyphs
// are then wanted.
bool launcher_font_marker_drawn(const ImDrawData *draw_data);
// The atlas must be built again (with the Japanese glyphs) before the next
// frame.
bool launcher_font_rebuild_wanted();

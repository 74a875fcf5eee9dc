// The font atlas cache: a builder over stb_truetype's that saves what a
// build produced and, when the inputs are the same, puts it back instead of
// rasterising again.
#include "launcher/ui/launcher_font_cache.h"
#include "launcher/ui/launcher_digest.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr char kMagic[8] = {'K', 'V', 'L', 'F', 'O', 'N', 'T', '1'};
// A cache file is outside input: one larger than any atlas is not read.
constexpr size_t kMaxCacheFile = 96u << 20;
constexpr int kMaxTexSide = 16384;

bool s_on = false;
std::string s_dir;
int s_last = kFontCacheOff;
std::string s_last_path;


int font_index(const ImFontAtlas *a, const ImFont *f) {
  for (int i = 0; i < a->Fonts.Size; i++)
    if (a->Fonts[i] == f) return i;
  return -1;
}

// Glyphs the finish step adds itself (the custom rectangles' glyphs and the
// tab glyph), at the end of each font's list: not kept in the file.
int finish_glyphs(const ImFontAtlas *a, const ImFont *f) {
  int n = 0;
  for (const ImFontAtlasCustomRect &r : a->CustomRects)
    if (r.Font == f && r.GlyphID != 0) n++;
  if (f->Glyphs.Size > n && f->Glyphs.back().Codepoint == '\t') n++;
  return n < f->Glyphs.Size ? n : f->Glyphs.Size;
}

std::string cache_dir() {
  if (!s_dir.empty()) return s_dir;
  const char *xdg = platform_getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/korvalen";
  const char *home = platform_getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/korvalen";
  return "";
}

std::string cache_path(uint64_t key) {
  const std::string dir = cache_dir();
  if (dir.empty()) return "";
  char name[48];
  snprintf(name, sizeof name, "/font-atlas-%016llx.bin", (unsigned long long)key);
  return dir + name;
}

struct Writer {
  std::vector<uint8_t> out;
  void put(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    out.insert(out.end(), b, b + n);
  }
  template <typename T>
  void value(const T &v) {
    put(&v, sizeof v);
  }
};

struct Reader {
  const uint8_t *p, *end;
  bool get(void *dst, size_t n) {
    if ((size_t)(end - p) < n) return false;
    memcpy(dst, p, n);
    p += n;
    return true;
  }
  template <typename T>
  bool value(T *v) {
    return get(v, sizeof *v);
  }
};

std::vector<uint8_t> serialise(const ImFontAtlas *a, uint64_t key) {
  Writer w;
  w.put(kMagic, sizeof kMagic);
  w.value(key);
  w.value((int32_t)a->TexWidth);
  w.value((int32_t)a->TexHeight);
  w.value((int32_t)a->CustomRects.Size);
  for (const ImFontAtlasCustomRect &r : a->CustomRects) {
    w.value(r.X);
    w.value(r.Y);
  }
  w.value((int32_t)a->Fonts.Size);
  for (const ImFont *f : a->Fonts) {
    w.value(f->FontSize);
    w.value(f->Ascent);
    w.value(f->Descent);
    const int n = f->Glyphs.Size - finish_glyphs(a, f);
    w.value((int32_t)n);
    w.put(f->Glyphs.Data, sizeof(ImFontGlyph) * (size_t)n);
  }
  w.put(a->TexPixelsAlpha8, (size_t)a->TexWidth * (size_t)a->TexHeight);
  return w.out;
}

// Puts a saved build back: false (the atlas left to be built) when the file
// does not describe this atlas.
bool restore(ImFontAtlas *a, const std::vector<uint8_t> &file, uint64_t key) {
  Reader r{file.data(), file.data() + file.size()};
  char magic[8];
  uint64_t k = 0;
  int32_t tw = 0, th = 0, rects = 0, fonts = 0;
  if (!r.get(magic, 8) || memcmp(magic, kMagic, 8) != 0 || !r.value(&k) || k != key) return false;
  if (!r.value(&tw) || !r.value(&th) || tw <= 0 || th <= 0 || tw > kMaxTexSide || th > kMaxTexSide) return false;
  ImFontAtlasBuildInit(a);  // the cursor and line rectangles, as a build adds them
  if (!r.value(&rects) || rects != a->CustomRects.Size) return false;
  std::vector<uint16_t> xy((size_t)rects * 2);
  for (int i = 0; i < rects; i++)
    if (!r.value(&xy[2 * i]) || !r.value(&xy[2 * i + 1])) return false;
  if (!r.value(&fonts) || fonts != a->Fonts.Size) return false;
  struct Saved {
    float size, ascent, descent;
    std::vector<ImFontGlyph> glyphs;
  };
  std::vector<Saved> saved((size_t)fonts);
  for (Saved &s : saved) {
    int32_t n = 0;
    if (!r.value(&s.size) || !r.value(&s.ascent) || !r.value(&s.descent) || !r.value(&n) || n < 0 ||
        (size_t)n > (size_t)(r.end - r.p) / sizeof(ImFontGlyph))
      return false;
    s.glyphs.resize((size_t)n);
    if (n && !r.get(s.glyphs.data(), sizeof(ImFontGlyph) * (size_t)n)) return false;
  }
  const size_t pixels = (size_t)tw * (size_t)th;
  if ((size_t)(r.end - r.p) != pixels) return false;
  for (int i = 0; i < rects; i++) {
    ImFontAtlasCustomRect &c = a->CustomRects[i];
    if (xy[2 * i] == 0xFFFF || xy[2 * i] + c.Width > tw || xy[2 * i + 1] + c.Height > th) return false;
  }
  a->ClearTexData();
  a->TexWidth = tw;
  a->TexHeight = th;
  a->TexUvScale = ImVec2(1.0f / (float)tw, 1.0f / (float)th);
  a->TexPixelsAlpha8 = static_cast<unsigned char *>(IM_ALLOC(pixels));
  memcpy(a->TexPixelsAlpha8, r.p, pixels);
  for (int i = 0; i < rects; i++) {
    a->CustomRects[i].X = xy[2 * i];
    a->CustomRects[i].Y = xy[2 * i + 1];
  }
  for (int i = 0; i < fonts; i++) {
    ImFont *f = a->Fonts[i];
    const ImFontConfig *first = nullptr;
    short count = 0;
    for (const ImFontConfig &cfg : a->ConfigData) {
      if (cfg.DstFont != f) continue;
      if (!first) first = &cfg;
      count++;
    }
    f->ClearOutputData();
    f->FontSize = saved[i].size;
    f->ConfigData = first;
    f->ConfigDataCount = count;
    f->ContainerAtlas = a;
    f->Ascent = saved[i].ascent;
    f->Descent = saved[i].descent;
    for (const ImFontGlyph &g : saved[i].glyphs) {
      f->Glyphs.push_back(g);
      f->MetricsTotalSurface += (int)((g.U1 - g.U0) * (float)tw + 1.99f) * (int)((g.V1 - g.V0) * (float)th + 1.99f);
    }
    f->DirtyLookupTables = true;
  }
  // The white pixel, cursors and lines, the custom glyphs and the lookup
  // tables, as after any build.
  ImFontAtlasBuildFinish(a);
  a->TexReady = true;
  return true;
}

bool build(ImFontAtlas *a) {
  if (!s_on) {
    s_last = kFontCacheOff;
    s_last_path.clear();
    return ImFontAtlasGetBuilderForStbTruetype()->FontBuilder_Build(a);
  }
  const uint64_t key = launcher_font_cache_key(a);
  s_last_path = cache_path(key);
  if (!s_last_path.empty()) {
    std::vector<uint8_t> file;
    if (platform_read_file(s_last_path, &file, kMaxCacheFile) && restore(a, file, key)) {
      s_last = kFontCacheHit;
      return true;
    }
  }
  if (!ImFontAtlasGetBuilderForStbTruetype()->FontBuilder_Build(a)) return false;
  s_last = kFontCacheBuilt;
  if (!s_last_path.empty() && a->TexPixelsAlpha8 && platform_make_dir(cache_dir())) {
    const std::vector<uint8_t> bytes = serialise(a, key);
    if (platform_atomic_write(s_last_path, bytes.data(), bytes.size())) s_last = kFontCacheSaved;
  }
  return true;
}

const ImFontBuilderIO kBuilder = {build};

}  // namespace

const ImFontBuilderIO *launcher_font_cache_builder() { return &kBuilder; }

void launcher_font_cache_set_dir(const char *dir) {
  s_on = dir != nullptr;
  s_dir = dir ? dir : "";
  if (!s_dir.empty() && s_dir != "/")
    while (s_dir.size() > 1 && s_dir.back() == '/') s_dir.pop_back();
  if (s_on && s_dir.empty()) {
    // The user's cache folder: its parent first (~/.cache may be missing).
    const char *xdg = platform_getenv("XDG_CACHE_HOME");
    const char *home = platform_getenv("HOME");
    if (!(xdg && xdg[0] == '/') && home && home[0] == '/') platform_make_dir(std::string(home) + "/.cache");
  }
}

int launcher_font_cache_last() { return s_last; }
std::string launcher_font_cache_last_path() { return s_last_path; }

uint64_t launcher_font_cache_key(const ImFontAtlas *a) {
  Digest d;
  d.bytes(IMGUI_VERSION, sizeof IMGUI_VERSION);
  d.value(sizeof(ImFontGlyph));
  d.value(sizeof(ImWchar));
  d.value(a->Flags);
  d.value(a->TexDesiredWidth);
  d.value(a->TexGlyphPadding);
  d.value(a->FontBuilderFlags);
  d.value(a->ConfigData.Size);
  for (const ImFontConfig &c : a->ConfigData) {
    d.bytes(c.FontData, c.FontData ? (size_t)c.FontDataSize : 0);
    d.value(c.FontNo);
    d.value(c.SizePixels);
    d.value(c.OversampleH);
    d.value(c.OversampleV);
    d.value(c.PixelSnapH);
    d.value(c.GlyphExtraSpacing.x);
    d.value(c.GlyphExtraSpacing.y);
    d.value(c.GlyphOffset.x);
    d.value(c.GlyphOffset.y);
    d.value(c.GlyphMinAdvanceX);
    d.value(c.GlyphMaxAdvanceX);
    d.value(c.MergeMode);
    d.value(c.FontBuilderFlags);
    d.value(c.RasterizerMultiply);
    d.value(c.EllipsisChar);
    d.value(font_index(a, c.DstFont));
    size_t ranges = 0;
    while (c.GlyphRanges && c.GlyphRanges[ranges]) ranges++;
    d.bytes(c.GlyphRanges, ranges * sizeof(ImWchar));
  }
  d.value(a->CustomRects.Size);
  for (const ImFontAtlasCustomRect &r : a->CustomRects) {
    d.value(r.Width);
    d.value(r.Height);
    d.value(r.GlyphID);
    d.value(r.GlyphAdvanceX);
    d.value(r.GlyphOffset.x);
    d.value(r.GlyphOffset.y);
    d.value(font_index(a, r.Font));
  }
  return d.h;
}

// ---- Japanese glyphs on demand ----

namespace {

constexpr ImWchar kMarkerCodepoint = 0xF8FE;  // private use, above the emoji sprites (U+E000 + index)
bool s_cjk = false;
bool s_rebuild = false;
int s_marker_rect = -1;
ImVec4 s_marker_uv(0, 0, 0, 0);  // u0, v0, u1, v1 of the marker glyph
bool s_marker_live = false;

}  // namespace

bool launcher_font_wants_cjk() { return s_cjk; }

void launcher_font_set_cjk(bool on) {
  s_cjk = on;
  s_rebuild = false;
}

bool launcher_font_rebuild_wanted() { return s_rebuild; }

void launcher_font_reserve_marker(ImFontAtlas *atlas, ImFont *font, float raster) {
  s_marker_rect = -1;
  s_marker_live = false;
  if (!atlas || !font) return;
  // The fallback ("?" or U+FFFD) rasterised with the font's oversampling
  // fits in three times the raster size.
  const int side = (int)std::ceil(raster * 3.0f) + 2;
  s_marker_rect = atlas->AddCustomRectFontGlyph(font, kMarkerCodepoint, side, side, 0.0f);
}

bool launcher_font_install_marker(ImFontAtlas *atlas, ImFont *font) {
  s_marker_live = false;
  auto give_up = [] {
    s_cjk = true;
    s_rebuild = true;
    return false;
  };
  if (!atlas || !font || s_marker_rect < 0 || s_marker_rect >= atlas->CustomRects.Size || !atlas->TexPixelsAlpha8 ||
      atlas->TexPixelsRGBA32)
    return give_up();
  const ImFontGlyph *fallback = font->FallbackGlyph;
  ImFontGlyph *marker = const_cast<ImFontGlyph *>(font->FindGlyphNoFallback(kMarkerCodepoint));
  const ImFontAtlasCustomRect &r = atlas->CustomRects[s_marker_rect];
  if (!fallback || !marker || fallback == marker || !r.IsPacked()) return give_up();
  const int tw = atlas->TexWidth, th = atlas->TexHeight;
  const int fx = (int)std::lround(fallback->U0 * tw), fy = (int)std::lround(fallback->V0 * th);
  const int fw = (int)std::lround((fallback->U1 - fallback->U0) * tw);
  const int fh = (int)std::lround((fallback->V1 - fallback->V0) * th);
  if (fw < 0 || fh < 0 || fw > r.Width || fh > r.Height || fx < 0 || fy < 0 || fx + fw > tw || fy + fh > th)
    return give_up();
  for (int y = 0; y < fh; y++)
    memcpy(atlas->TexPixelsAlpha8 + (size_t)(r.Y + y) * tw + r.X, atlas->TexPixelsAlpha8 + (size_t)(fy + y) * tw + fx,
           (size_t)fw);
  // The marker looks and measures as the fallback; only its texels differ.
  const unsigned int codepoint = marker->Codepoint;
  *marker = *fallback;
  marker->Codepoint = codepoint;
  marker->U0 = (float)r.X / tw;
  marker->V0 = (float)r.Y / th;
  marker->U1 = (float)(r.X + fw) / tw;
  marker->V1 = (float)(r.Y + fh) / th;
  font->FallbackGlyph = marker;
  s_marker_uv = ImVec4(marker->U0, marker->V0, marker->U1, marker->V1);
  s_marker_live = fw > 0 && fh > 0;
  if (!s_marker_live) return give_up();
  return true;
}

bool launcher_font_marker_drawn(const ImDrawData *draw_data) {
  if (!s_marker_live || s_cjk || !draw_data) return false;
  const float eps = 1e-6f;
  for (int n = 0; n < draw_data->CmdListsCount; n++) {
    const ImDrawList *list = draw_data->CmdLists[n];
    for (const ImDrawVert &v : list->VtxBuffer) {
      if (v.uv.x >= s_marker_uv.x - eps && v.uv.x <= s_marker_uv.z + eps && v.uv.y >= s_marker_uv.y - eps &&
          v.uv.y <= s_marker_uv.w + eps) {
        s_cjk = true;
        s_rebuild = true;
        return true;
      }
    }
  }
  return false;
}

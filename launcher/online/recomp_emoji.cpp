// The emoji cluster scanner, the render dispatch between the flag sheet and
// the system renderer, the backend probe and the colour renderer: the
// system's colour emoji font shaped with HarfBuzz and drawn with FreeType.
#include "launcher/online/recomp_emoji.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Both ends are inclusive, so a single code point is stored as lo == hi.
struct Range {
  uint32_t lo, hi;
};

// Code points that scan_element accepts as an element on their own; a following U+FE0F is optional
// and is absorbed into the length.
const Range kPresentation[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}};

// Code points that count only when U+FE0F follows directly; alone they stay ordinary text.
const Range kTextDefault[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23ED, 0x23EF}, {0x23F1, 0x23F2},
    {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FC},
    {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
    {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267E, 0x267E}, {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A0},
    {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD}, {0x26CF, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D3},
    {0x26E9, 0x26E9}, {0x26EB, 0x26F1}, {0x26F4, 0x26F4}, {0x26F7, 0x26F9}, {0x2702, 0x2704}, {0x2708, 0x2709},
    {0x270C, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764}, {0x27A1, 0x27A1},
    {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
    {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202}, {0x1F237, 0x1F237}};

template <size_t N>
bool in_table(const Range (&t)[N], uint32_t c) {
  // A linear scan, so the tables need not be sorted.
  for (const Range &r : t)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

bool is_cont(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// One code point; an invalid or cut sequence is U+FFFD of one byte.
uint32_t utf8_decode(const uint8_t *p, size_t left, size_t *len) {
  // Reads p[0] unchecked, so callers must pass left >= 1.
  const uint8_t b = p[0];
  *len = 1;
  // *len is already 1 here and grows only after every continuation byte has passed, so each early
  // return consumes a single byte.
  if (b < 0x80) return b;
  size_t n;
  uint32_t c;
  if ((b & 0xE0) == 0xC0) n = 2, c = b & 0x1F;
  else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F;
  else if ((b & 0xF8) == 0xF0) n = 4, c = b & 0x07;
  else return 0xFFFD;
  if (left < n) return 0xFFFD;
  for (size_t i = 1; i < n; ++i) {
    if (!is_cont(p[i])) return 0xFFFD;
    // Each continuation byte adds six bits: F0 9F 87 A6 goes 0, 0x1F, 0x7C7, 0x1F1E6.
    c = (c << 6) | (p[i] & 0x3F);
  }
  *len = n;
  return c;
}

bool is_modifier(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool is_regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The code point at p + at (0 when at the end), with its length.
uint32_t peek(const uint8_t *p, size_t left, size_t at, size_t *len) {
  *len = 0;
  // A length of 0 marks the end and tells it apart from a real NUL byte, which has length 1; that
  // is why callers test m before c.
  if (at >= left) return 0;
  return utf8_decode(p + at, left - at, len);
}

// The length of the emoji element at p, 0 when none starts there.
size_t scan_element(const uint8_t *p, size_t left) {
  size_t n = 0, m = 0;
  const uint32_t b = utf8_decode(p, left, &n);
  // Keycaps: the digit, # or * needs U+20E3 after it, with U+FE0F optional between. "1" FE0F 20E3
  // is 1 + 3 + 3 = 7 bytes; a bare "1" returns 0 and stays text.
  if (b == '#' || b == '*' || (b >= '0' && b <= '9')) {
    size_t at = n;
    uint32_t c = peek(p, left, at, &m);
    if (m && c == 0xFE0F) at += m, c = peek(p, left, at, &m);
    return m && c == 0x20E3 ? at + m : 0;
  }
  // Regional indicators pair from the left: three in a row give one element of 8 bytes, then a
  // lone one of 4.
  if (is_regional(b)) {
    const uint32_t c = peek(p, left, n, &m);
    return m && is_regional(c) ? n + m : n;
  }
  if (in_table(kPresentation, b)) {
    size_t at = n;
    uint32_t c = peek(p, left, at, &m);
    if (m && c == 0xFE0F) at += m, c = peek(p, left, at, &m);
    // The modifiers lie inside the 1F300..1F64F range of kPresentation, so b itself can be one.
    if (m && is_modifier(c)) {
      if (is_modifier(b)) return at;  // two modifiers stay two elements
      at += m;
      // Peeks again past the modifier, because the tag loop below starts from the current c and m.
      c = peek(p, left, at, &m);
    }
    // A tag run counts only when its cancel tag arrives before the end.
    size_t t = at;
    while (m && c >= 0xE0020 && c <= 0xE007E) t += m, c = peek(p, left, t, &m);
    // t > at demands at least one tag before the cancel tag. A base with five tags is 4 + 5 * 4 +
    // 4 = 28 bytes; an unfinished run is left out and only the base is returned.
    if (t > at && m && c == 0xE007F) return t + m;
    return at;
  }
  if (in_table(kTextDefault, b)) {
    size_t at = n;
    uint32_t c = peek(p, left, at, &m);
    if (!m || c != 0xFE0F) return 0;
    at += m;
    c = peek(p, left, at, &m);
    if (m && is_modifier(c)) at += m;
    return at;
  }
  return 0;
}

// Advance over one UTF-8 sequence when it is complete, else one byte.
size_t skip_sequence(const uint8_t *p, size_t left) {
  size_t n = 0;
  utf8_decode(p, left, &n);
  // Never 0 for non-empty input, so the scan loop always moves forward.
  return n;
}

// Written only by probe(): whether the test drawing was tried, and whether it worked.
int g_probed = 0;
int g_backend = 0;

// The FreeType face of the system's colour emoji font, opened once.
struct {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  hb_font_t *hb = nullptr;
  // Set before the first attempt, so a failed open is remembered and not repeated.
  bool tried = false;
} g_ft;

// Tried in this order; the first file that passes the checks in ft_open wins.
const char *const kEmojiFontPaths[] = {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                                       "/usr/share/fonts/noto/NotoColorEmoji.ttf",
                                       "/usr/local/share/fonts/NotoColorEmoji.ttf"};

bool ft_open() {
  if (g_ft.tried) return g_ft.face != nullptr;
  g_ft.tried = true;
  if (FT_Init_FreeType(&g_ft.lib)) return false;
  for (const char *path : kEmojiFontPaths) {
    FT_Face f = nullptr;
    if (FT_New_Face(g_ft.lib, path, 0, &f)) continue;
    // A colour bitmap font (CBDT) with at least one strike.
    if (!FT_HAS_COLOR(f) || f->num_fixed_sizes < 1 || FT_Select_Size(f, 0)) {
      FT_Done_Face(f);
      continue;
    }
    g_ft.face = f;
    // Comes after FT_Select_Size because HarfBuzz takes its scale from the face's current size;
    // the font holds its own reference to the face.
    g_ft.hb = hb_ft_font_create_referenced(f);
    return true;
  }
  return false;
}

// The cluster laid out as the font's text layout draws it: a sequence the
// font has (a joined family, a keycap, a flag, a tagged flag, a skin tone)
// is one glyph; one it lacks is its parts side by side. Premultiplied BGRA
// at the strike's size; empty when nothing draws.
struct Canvas {
  int w = 0, h = 0;
  std::vector<uint8_t> bgra;
};

// Needs a successful ft_open() first, since it uses g_ft.hb and g_ft.face unchecked. It works in
// two passes: collect the glyph bitmaps and their bounding box, then blend them onto one canvas.
Canvas ft_layout(const char *text, size_t len) {
  Canvas c;
  hb_buffer_t *buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text, (int)len, 0, (int)len);
  hb_buffer_guess_segment_properties(buf);
  // Joiners and selectors draw nothing of their own.
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(g_ft.hb, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &n);
  struct Piece {
    // x is the left edge on the canvas; top is the height of the first row above the baseline,
    // counted upwards.
    int x, top, w, h;
    std::vector<uint8_t> px;
  };
  std::vector<Piece> pieces;
  int pen = 0, top = 0, bottom = 0, right = 0;
  for (unsigned i = 0; i < n; ++i) {
    // Positions are in 1/64 pixel, hence the division.
    const int x = pen + pos[i].x_offset / 64;
    // The pen moves before the skips below, so a glyph that cannot be drawn still takes up its
    // width.
    pen += pos[i].x_advance / 64;
    // After shaping, codepoint holds a glyph index, and 0 means the font has no glyph.
    if (!info[i].codepoint || FT_Load_Glyph(g_ft.face, info[i].codepoint, FT_LOAD_COLOR)) continue;
    const FT_GlyphSlot g = g_ft.face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || !bm.width || !bm.rows) continue;
    // A negative left edge is clamped to 0, which keeps the later blend inside the canvas.
    Piece p{std::max(0, x + g->bitmap_left), g->bitmap_top, (int)bm.width, (int)bm.rows, {}};
    p.px.resize((size_t)p.w * p.h * 4);
    // Copied because the next FT_Load_Glyph reuses the slot's bitmap, and row by row because the
    // pitch may exceed width * 4.
    for (int y = 0; y < p.h; ++y) memcpy(&p.px[(size_t)y * p.w * 4], bm.buffer + (size_t)y * bm.pitch, (size_t)p.w * 4);
    // The first piece seeds the box; starting from 0 would add blank rows for a glyph that does
    // not touch the baseline.
    if (pieces.empty()) top = p.top, bottom = p.top - p.h;
    top = std::max(top, p.top);
    bottom = std::min(bottom, p.top - p.h);
    right = std::max(right, p.x + p.w);
    pieces.push_back(std::move(p));
  }
  hb_buffer_destroy(buf);
  if (pieces.empty() || right <= 0 || top <= bottom) return c;
  c.w = right;
  // Pieces with top 100, height 120 and top 90, height 128 give bottom -38 and a height of 138;
  // the second one starts at row 10.
  c.h = top - bottom;
  c.bgra.assign((size_t)c.w * c.h * 4, 0);
  for (const Piece &p : pieces)
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const uint8_t *s = &p.px[((size_t)y * p.w + x) * 4];
        // The row index turns the upward top into a downward offset. With premultiplied input no
        // channel exceeds its alpha, so the blended sum stays within 255.
        uint8_t *d = &c.bgra[((size_t)(top - p.top + y) * c.w + p.x + x) * 4];
        // Premultiplied "over": a later glyph covers an earlier one.
        for (int k = 0; k < 4; ++k) d[k] = (uint8_t)(s[k] + d[k] * (255 - s[3]) / 255);
      }
  return c;
}

}  // namespace

extern "C" int recomp_emoji_scan(const char *text, size_t length, size_t start, size_t *out_offset,
                                 size_t *out_length) {
  if (!text || !out_offset || !out_length) return 0;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
  // start may fall inside a sequence: a stray continuation byte is skipped as one invalid byte.
  // The outputs are written only on success, and the offset counts from text, not from start.
  for (size_t pos = start; pos < length;) {
    size_t len = scan_element(p + pos, length - pos);
    if (!len) {
      pos += skip_sequence(p + pos, length - pos);
      continue;
    }
    // Joined elements: a joiner counts only with an element after it.
    for (;;) {
      size_t m = 0;
      const uint32_t c = peek(p + pos, length - pos, len, &m);
      if (!m || c != 0x200D) break;
      const size_t next = pos + len + m;
      // The bound check is needed because scan_element reads its first byte unconditionally.
      const size_t e = next < length ? scan_element(p + next, length - next) : 0;
      if (!e) break;
      // Two 4-byte elements around a 3-byte joiner make 11 bytes; a trailing joiner stays outside
      // the cluster.
      len += m + e;
    }
    *out_offset = pos;
    *out_length = len;
    return 1;
  }
  return 0;
}

extern "C" void recomp_emoji_free(RecompEmojiImage *image) {
  if (!image) return;
  // Pixels must come from malloc. Clearing the pointer makes a second call on the same image
  // harmless.
  free(image->pixels);
  image->pixels = nullptr;
  image->width = image->height = 0;
}

// Reports only that the font opened; recomp_emoji_backend_name also requires a test drawing to
// succeed.
extern "C" const char *recomp_emoji_freetype_name() { return ft_open() ? "freetype" : "none"; }

extern "C" int recomp_emoji_render_freetype(const char *text, size_t length, int pixel_size,
                                            RecompEmojiImage *image) {
  if (!image || !text || !length || pixel_size <= 0) return 0;
  *image = RecompEmojiImage{0, 0, nullptr};
  // The image was emptied just above, so each failure from here on leaves it with no pixels.
  if (!ft_open()) return 0;
  const Canvas c = ft_layout(text, length);
  if (!c.w || !c.h) return 0;
  // Text of P / 1.33 points at 96 dpi has an em of P pixels; the strike's
  // bitmap is scaled from its own em to that.
  const float em = (float)pixel_size / 1.33f * 96.0f / 72.0f;
  const float ppem = g_ft.face->size->metrics.y_ppem > 0 ? (float)g_ft.face->size->metrics.y_ppem : 1.0f;
  const float s = em / ppem;
  // For a 136 x 128 canvas at ppem 109 and pixel_size 32, s is about 0.294 and the result is 41 x
  // 38.
  const int w = (int)std::ceil(c.w * s), h = (int)std::ceil(c.h * s);
  if (w < 1 || h < 1 || w > 1024 || h > 1024) return 0;
  uint8_t *out = static_cast<uint8_t *>(malloc((size_t)w * h * 4));
  if (!out) return 0;
  // Recomputed from the rounded-up size, so the boxes span the whole canvas.
  const float sx = (float)c.w / w, sy = (float)c.h / h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int ya = (int)(y * sy), xa = (int)(x * sx);
      // Each box holds at least one source pixel, even when enlarging. With sx = 136 / 41, x = 1
      // averages columns 3 to 5.
      int yb = std::max((int)((y + 1) * sy), ya + 1), xb = std::max((int)((x + 1) * sx), xa + 1);
      yb = std::min(yb, c.h);
      xb = std::min(xb, c.w);
      // Premultiplied BGRA averaged over the box, then made straight RGBA.
      uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = ya; yy < yb; ++yy)
        for (int xx = xa; xx < xb; ++xx, ++n) {
          const uint8_t *q = &c.bgra[((size_t)yy * c.w + xx) * 4];
          for (int k = 0; k < 4; ++k) sum[k] += q[k];
        }
      uint8_t *o = out + ((size_t)y * w + x) * 4;
      // Adding n / 2 rounds to the nearest value instead of down.
      const uint32_t a = n ? (sum[3] + n / 2) / n : 0;
      const uint32_t bgr[3] = {n ? (sum[0] + n / 2) / n : 0, n ? (sum[1] + n / 2) / n : 0,
                               n ? (sum[2] + n / 2) / n : 0};
      for (int k = 0; k < 3; ++k) {
        // Alpha 0 would divide by zero and 255 needs no change. Otherwise 64 at alpha 128 becomes
        // 127; the cap covers averages rounded above their alpha.
        const uint32_t v = (a == 0 || a == 255) ? bgr[k] : std::min<uint32_t>(255, bgr[k] * 255 / a);
        // Swaps blue and red, turning BGR order into RGB.
        o[2 - k] = (uint8_t)v;
      }
      o[3] = (uint8_t)a;
    }
  *image = RecompEmojiImage{w, h, out};
  return 1;
}

namespace {

void probe() {
  if (g_probed) return;
  g_probed = 1;
  RecompEmojiImage img{0, 0, nullptr};
  // Draws a real cluster, so a font that opens but yields no image counts as absent.
  g_backend = recomp_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &img) ? 1 : 0;
  recomp_emoji_free(&img);
}

}  // namespace

extern "C" const char *recomp_emoji_backend_name() {
  probe();
  return g_backend ? "freetype" : "none";
}

extern "C" int recomp_emoji_backend_available() {
  probe();
  return g_backend;
}

extern "C" int recomp_emoji_render(const char *text, size_t length, int pixel_size, RecompEmojiImage *image) {
  // Checked before the image is cleared, so bad arguments leave it untouched.
  if (!text || !length || pixel_size <= 0 || !image) return 0;
  *image = RecompEmojiImage{0, 0, nullptr};
  char a = 0, b = 0;
  // Flags come first, which lets them render without a font. A pair the sheet lacks goes on to the
  // system renderer, but a failed sheet render is returned as it is.
  if (recomp_emoji_flags_code(text, length, &a, &b) && recomp_emoji_flags_has(a, b))
    return recomp_emoji_flags_render(a, b, pixel_size, image);
  probe();
  if (!g_backend) return 0;
  return recomp_emoji_render_freetype(text, length, pixel_size, image);
}

extern "C" int recomp_emoji_flags_code(const char *text, size_t length, char *out_first, char *out_second) {
  // Exactly two 4-byte indicators; a single one or a longer cluster is refused.
  if (!text || length != 8) return 0;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
  for (int i = 0; i < 8; i += 4)
    if (p[i] != 0xF0 || p[i + 1] != 0x9F || p[i + 2] != 0x87 || p[i + 3] < 0xA6 || p[i + 3] > 0xBF) return 0;
  // The last byte A6..BF maps to A..Z: AB is 5 past A6, so F, and B7 is 17 past, so R. Either
  // output pointer may be null.
  if (out_first) *out_first = (char)('A' + (p[3] - 0xA6));
  if (out_second) *out_second = (char)('A' + (p[7] - 0xA6));
  return 1;
}

// The emoji sprite cache and the text functions built on it.
#include "launcher/online/launcher_emoji_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/recomp_emoji.h"

// Turns emoji clusters in UTF-8 text into single glyph codes that an ImGui font can draw, and
// turns them back. emoji_display renders a new cluster into a sprite and puts its code in the
// text; emoji_restore finds the cluster again from that code. A newly rendered sprite marks the
// atlas dirty; emoji_atlas_add_glyphs reserves the rectangles before the atlas is built, and
// emoji_atlas_fill copies the pixels in afterwards. They share one cache, created on first use,
// where a sprite's position fixes its code, so sprites are appended and only a reset removes them.
EmojiCache &emoji_cache() {
  static EmojiCache cache;
  return cache;
}

namespace {

bool render_into(EmojiSprite &s, int px) {
  RecompEmojiImage img{0, 0, nullptr};
  if (!recomp_emoji_render(s.text.data(), s.text.size(), px, &img)) return false;
  s.width = img.width;
  s.height = img.height;
  // The pixels are copied, four bytes each, because the image is freed right after.
  s.pixels.assign(img.pixels, img.pixels + (size_t)img.width * img.height * 4);
  recomp_emoji_free(&img);
  s.rendered = true;
  return true;
}

// Writes the three-byte UTF-8 form, which fits codes from 0x800 to 0xFFFF: 0xE000 becomes EE 80
// 80.
size_t encode_glyph(int c, char *o) {
  o[0] = (char)(0xE0 | (c >> 12));
  o[1] = (char)(0x80 | ((c >> 6) & 0x3F));
  o[2] = (char)(0x80 | (c & 0x3F));
  return 3;
}

// Copies text[a, b) cut to the room left; returns the new output length.
size_t copy_cut(const char *text, size_t a, size_t b, char *out, size_t o, size_t room) {
  const size_t n = std::min(b - a, room > o ? room - o : 0);
  memcpy(out + o, text + a, n);
  return o + n;
}

// The sprite's glyph code for a cluster, or 0 to keep the cluster as text.
int glyph_for(const char *p, size_t len) {
  std::string key(p, len);
  auto it = emoji_cache().lookup.find(key);
  // A cluster that failed to render is in the lookup too, so it returns 0 here without another
  // attempt until the size changes.
  if (it != emoji_cache().lookup.end()) {
    const EmojiSprite &s = emoji_cache().sprites[it->second];
    return s.rendered ? s.codepoint : 0;
  }
  if (emoji_cache().sprites.size() >= (size_t)kEmojiMaxSprites || emoji_cache().sprite_bytes > kEmojiMaxSpriteBytes) return 0;
  EmojiSprite s;
  s.text = key;
  s.codepoint = kEmojiGlyphBase + (int)emoji_cache().sprites.size();
  if (render_into(s, emoji_cache().px)) {
    emoji_cache().atlas_dirty = true;
    emoji_cache().sprite_bytes += s.pixels.size();
  }
  // The lookup keeps an index, since push_back may move the sprites.
  emoji_cache().lookup.emplace(key, (int)emoji_cache().sprites.size());
  emoji_cache().sprites.push_back(std::move(s));
  return emoji_cache().sprites.back().rendered ? emoji_cache().sprites.back().codepoint : 0;
}

}  // namespace

void emoji_display(const char *text, char *out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!text) return;
  const size_t L = strlen(text), room = capacity - 1;
  size_t r = 0, o = 0;
  while (true) {
    size_t off = 0, len = 0;
    if (!recomp_emoji_scan(text, L, r, &off, &len)) {
      o = copy_cut(text, r, L, out, o, room);
      break;
    }
    o = copy_cut(text, r, off, out, o, room);
    if (off >= L) break;
    const int glyph = emoji_cache().px > 0 ? glyph_for(text + off, len) : 0;
    if (glyph) {
      // The code takes three bytes and the terminator one: with a capacity of 32, an o of 28 still
      // fits and 29 does not.
      if (o + 3 >= capacity) break;  // the rest of the text is dropped
      o += encode_glyph(glyph, out + o);
    } else {
      o = copy_cut(text, off, off + len, out, o, room);
    }
    r = off + len;
    if (r >= L || o + 1 >= capacity) break;
  }
  out[o] = 0;
}

// out must hold 1024 bytes: up to 1023 of text and the terminator.
void emoji_restore(const char *text, char *out) {
  if (!out) return;
  out[0] = 0;
  if (!text) return;
  const size_t L = strlen(text);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
  size_t o = 0;
  for (size_t i = 0; i < L && o < 1022;) {
    const uint8_t b = p[i];
    size_t n = 1;
    if ((b & 0xE0) == 0xC0) n = 2;
    else if ((b & 0xF0) == 0xE0) n = 3;
    else if ((b & 0xF8) == 0xF0) n = 4;
    // A sequence cut off by the end is copied bytewise, which also keeps the reads of p[i + 1] and
    // p[i + 2] inside the text.
    if (i + n > L) n = 1;
    const char *chunk = text + i;
    size_t plen = n;
    if (n == 3) {
      const int c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      if (c >= kEmojiGlyphBase && c < kEmojiGlyphBase + (int)emoji_cache().sprites.size()) {
        const std::string &t = emoji_cache().sprites[c - kEmojiGlyphBase].text;
        chunk = t.data();
        plen = t.size();
      }
    }
    if (o + plen > 1023) break;
    memcpy(out + o, chunk, plen);
    o += plen;
    i += n;
  }
  out[o] = 0;
}

int emoji_input_callback(ImGuiInputTextCallbackData *d) {
  if (!d || d->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  char a[1024], b[1024];
  // Restoring first gives typed emoji and codes already in the buffer one common form before both
  // are turned into codes.
  emoji_restore(d->Buf, a);
  emoji_display(a, b, sizeof b);
  if (strcmp(b, d->Buf) == 0) return 0;
  const int blen = (int)strlen(b);
  if (blen >= d->BufSize) return 0;
  const int n = std::min({std::max(d->CursorPos, 0), d->BufTextLen, 1023});
  char prefix[1024], pa[1024], c[1024];
  memcpy(prefix, d->Buf, (size_t)n);
  prefix[n] = 0;
  // The text before the cursor goes through the same conversion and its new length is the cursor:
  // a four-byte emoji with a sprite and one letter move it from 5 to 4.
  emoji_restore(prefix, pa);
  emoji_display(pa, c, sizeof c);
  d->DeleteChars(0, d->BufTextLen);
  d->InsertChars(0, b);
  d->CursorPos = d->SelectionStart = d->SelectionEnd = (int)strlen(c);
  return 0;
}

void np_draw_country_flag(const LauncherTheme *theme, const char *code) {
  if (!code || !code[0] || !code[1]) return;
  const int a = toupper((unsigned char)code[0]), b = toupper((unsigned char)code[1]);
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
  const bool drawable = recomp_emoji_flags_has(a, b) ||
                        (recomp_emoji_backend_available() && strcmp(recomp_emoji_backend_name(), "directwrite") != 0);
  if (!drawable) {
    ImGui::TextColored(theme ? theme_colour(theme->text_muted) : ImGui::GetStyle().Colors[ImGuiCol_TextDisabled],
                       "[%c%c]", a, b);
    ImGui::SameLine(0, 6);
    return;
  }
  // Each letter becomes a regional indicator symbol: D is three after A, so its last byte is 0xA6
  // + 3 = 0xA9.
  const char pair[9] = {'\xF0', '\x9F', '\x87', (char)(0xA6 + a - 'A'), '\xF0', '\x9F', '\x87',
                        (char)(0xA6 + b - 'A'), 0};
  char shown[32];
  emoji_display(pair, shown, sizeof shown);
  ImGui::TextUnformatted(shown);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  ImGui::SameLine(0, 6);
}

void emoji_atlas_add_glyphs(ImFontAtlas *atlas, ImFont *font, int pixel_size) {
  if (pixel_size != emoji_cache().px) {
    // A new size: every sprite again, at the same index, within the budget.
    emoji_cache().px = pixel_size;
    emoji_cache().sprite_bytes = 0;
    for (EmojiSprite &s : emoji_cache().sprites) {
      s.rendered = false;
      s.pixels.clear();
      s.width = s.height = 0;
      if (emoji_cache().sprite_bytes > kEmojiMaxSpriteBytes) continue;
      if (render_into(s, pixel_size)) emoji_cache().sprite_bytes += s.pixels.size();
    }
  }
  for (EmojiSprite &s : emoji_cache().sprites) {
    // Indexes from an earlier atlas mean nothing in this one; -1 makes emoji_atlas_fill pass over
    // the sprite.
    s.glyph_id = -1;
    if (!atlas || !font || !s.rendered || s.width <= 0 || s.height <= 0) continue;
    // Placed on the line once the atlas is built (emoji_atlas_fill).
    const float top = 0;
    s.glyph_id = atlas->AddCustomRectFontGlyph(font, (ImWchar)s.codepoint, s.width, s.height, (float)s.width + 1.0f,
                                               ImVec2(0.5f, top));
  }
}

void emoji_atlas_fill(ImFontAtlas *atlas) {
  if (!atlas) return;
  unsigned char *tex = nullptr;
  int tw = 0, th = 0;
  // This call builds the atlas if needed, and the rectangles have their places only after that.
  atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
  if (!tex) return;
  for (const EmojiSprite &s : emoji_cache().sprites) {
    if (s.glyph_id < 0) continue;
    const ImFontAtlasCustomRect *r = atlas->GetCustomRectByIndex(s.glyph_id);
    if (!r->IsPacked()) continue;
    // A colour glyph is drawn untinted by the text colour.
    if (r->Font)
      if (ImFontGlyph *g = const_cast<ImFontGlyph *>(r->Font->FindGlyphNoFallback((ImWchar)s.codepoint))) {
        g->Colored = 1;
        // Now that the font's ascent is known: a fifth of the sprite below
        // the baseline, as emoji sit beside letters.
        const float top = std::max(0.0f, r->Font->Ascent - 0.8f * (float)s.height);
        // With an ascent of 18 and a height of 20, top is 2 and the bottom 22, four units below
        // the baseline.
        g->Y0 = top;
        g->Y1 = top + (float)s.height;
      }
    for (int y = 0; y < s.height; ++y)
      memcpy(tex + ((size_t)(r->Y + y) * tw + r->X) * 4, s.pixels.data() + (size_t)y * s.width * 4,
             (size_t)s.width * 4);
  }
}

// Codes still held in some text lose their meaning here: emoji_restore copies them through
// unchanged until new sprites take the same numbers.
void emoji_cache_reset() {
  emoji_cache().sprites.clear();
  emoji_cache().lookup.clear();
  emoji_cache().px = 0;
  emoji_cache().sprite_bytes = 0;
  emoji_cache().atlas_dirty = false;
}

// The software menu renderer: rectangles, borders and a 5 x 7 bitmap font
// straight into ARGB pixels, scaled by a whole factor of the 224-line
// picture. The fallback when no OpenGL context can be had.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/runtime_ui.h"

namespace {

// Draws the menu and its toast into a caller's pixel buffer, one filled rectangle at a time: text,
// borders, scroll bar and veil all end in fill_rect, which does the clipping and blending. The
// render call at the bottom picks a palette and a scale, then paints back to front: veil, panel,
// heading, rows, footer, toast. The heading and the wrapped footer hint are measured before the
// rows, because both take height from the list. Drawing also changes the menu's state: the list
// position and rectangle are updated, and the status countdown drops by one per open frame.
struct Surface {
  uint32_t *pixels;
  int width, height, pitch;
};

// Colours are 0xRRGGBB with no alpha, which fill_rect takes separately. palette_for fills these by
// position, so reordering the fields would silently swap colours in each theme.
struct Palette {
  uint32_t rule, selection, accent, panel, muted, text;
};

// Glyphs of codes 32-95: row r in bits 5r..5r+4, the leftmost column highest.
const uint64_t kFont[64] = {
    0x000000000, 0x100421084, 0x100420A2E, 0x015F52BEA, 0x100420A2E, 0x460821051, 0x100420A2E, 0x000000884,
    0x088842082, 0x208210888, 0x100420A2E, 0x0084F9080, 0x10C600000, 0x0000F8000, 0x18C000000, 0x410820841,
    0x3A39ACE2E, 0x388421184, 0x7D041062E, 0x78217043E, 0x085F928C2, 0x7821F421F, 0x3A31F420E, 0x21082083F,
    0x3A317462E, 0x38217C62E, 0x008401080, 0x100420A2E, 0x088882082, 0x001F07C00, 0x208208888, 0x10041062E,
    0x100420A2E, 0x4631FC62E, 0x7A31F463E, 0x3A308422E, 0x7A318C63E, 0x7E10F421F, 0x4210F421F, 0x3E31BC22E,
    0x4631FC631, 0x38842108E, 0x325210847, 0x4654C5251, 0x7E1084210, 0x4631AD771, 0x46319D731, 0x3A318C62E,
    0x4210F463E, 0x36558C62E, 0x4654F463E, 0x78217420F, 0x10842109F, 0x3A318C631, 0x11518C631, 0x2AB5AC631,
    0x462A22A31, 0x108422A31, 0x7E082083F, 0x39084210E, 0x100420A2E, 0x38421084E, 0x100420A2E, 0x7C0000000,
};
// Drawn for control codes and for codes above 95 that remain after lower case is folded, such as
// '{' or '~'. The same value fills table cells in kFont.
constexpr uint64_t kFallbackGlyph = 0x100420A2E;

// Only name is folded to upper case, so prefix must be given in capitals. A name shorter than the
// prefix fails at its terminating zero, before anything past it is read.
bool starts_with_nocase(const char *name, const char *prefix) {
  for (; *prefix; prefix++, name++) {
    char c = *name;
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    if (c != *prefix) return false;
  }
  return true;
}

Palette palette_for(const char *theme) {
  if (theme) {
    if (starts_with_nocase(theme, "PS")) return {0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5};
    if (starts_with_nocase(theme, "GBA")) return {0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4};
    if (starts_with_nocase(theme, "GBC")) return {0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0};
    // Must stay after GBA and GBC: the match is by prefix, so testing "GB" first would catch both
    // of them.
    if (starts_with_nocase(theme, "GB")) return {0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF};
    if (starts_with_nocase(theme, "GE")) return {0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5};
    if (starts_with_nocase(theme, "NDS")) return {0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4};
    if (starts_with_nocase(theme, "N64")) return {0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0};
    if (starts_with_nocase(theme, "NES")) return {0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED};
  }
  return {0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6};
}

// Clips to the surface, so callers may pass rectangles that lie partly or wholly outside it. The
// result is written opaque whatever the alpha, which only weighs the new colour against the old
// pixel.
void fill_rect(const Surface &s, int x, int y, int w, int h, uint32_t colour, int alpha) {
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // The right edge comes from the unclipped x, so x = -3 with w = 10 fills columns 0 to 6 rather
  // than sliding the rectangle right. The 64-bit sum cannot overflow.
  int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
  if (x1 > s.width) x1 = s.width;
  if (y1 > s.height) y1 = s.height;
  if (x0 >= x1 || y0 >= y1) return;
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  const uint32_t cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
  for (int yy = y0; yy < y1; yy++) {
    // The pitch counts bytes, not pixels, so the row is found through a byte pointer.
    uint32_t *row = (uint32_t *)((uint8_t *)s.pixels + (size_t)yy * (size_t)s.pitch);
    if (alpha == 255) {
      const uint32_t px = 0xFF000000u | (colour & 0xFFFFFFu);
      for (int xx = x0; xx < x1; xx++) row[xx] = px;
      continue;
    }
    const uint32_t a = (uint32_t)alpha, na = 255 - a;
    for (int xx = x0; xx < x1; xx++) {
      const uint32_t old = row[xx];
      // Weighted mean with truncation: black at alpha 130 over a channel of 200 gives 200 * 125 /
      // 255 = 98.
      const uint32_t r = (cr * a + ((old >> 16) & 0xFF) * na) / 255;
      const uint32_t g = (cg * a + ((old >> 8) & 0xFF) * na) / 255;
      const uint32_t b = (cb * a + (old & 0xFF) * na) / 255;
      row[xx] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
}

// The frame lies inside the rectangle. The corners are painted twice, which shows no seam because
// the strips are opaque.
void border(const Surface &s, int x, int y, int w, int h, int t, uint32_t colour) {
  fill_rect(s, x, y, w, t, colour, 255);
  fill_rect(s, x, y + h - t, w, t, colour, 255);
  fill_rect(s, x, y, t, h, colour, 255);
  fill_rect(s, x + w - t, y, t, h, colour, 255);
}

// Each character counts six columns, including the gap after the last one, so right-aligned text
// ends one scaled column before its limit. The bytes skipped here must be those draw_text skips,
// or alignment drifts. Null measures 0.
int text_width(const char *text, int scale) {
  int n = 0;
  for (const unsigned char *c = (const unsigned char *)text; text && *c; c++)
    if (*c < 128) n++;
  return n * 6 * scale;
}

void draw_text(const Surface &s, int x, int y, int size, uint32_t colour, const char *text, int right) {
  if (!text) return;
  for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
    unsigned ch = *c;
    if (ch >= 128) continue;
    // A glyph is drawn whole or not at all, and the first that would cross the limit ends the
    // text. With size 2, x = 100 and right = 109, 110 > 109 stops it.
    if (x + 5 * size > right) break;
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    // Row 0 is the top row, so the top left pixel is bit 4 and the bottom right one is bit 30.
    const uint64_t glyph = (ch >= 32 && ch <= 95) ? kFont[ch - 32] : kFallbackGlyph;
    for (int r = 0; r < 7; r++)
      for (int col = 0; col < 5; col++)
        if ((glyph >> (5 * r + (4 - col))) & 1) fill_rect(s, x + col * size, y + r * size, size, size, colour, 255);
    x += 6 * size;
  }
}

// The footer hint broken at spaces into lines of at most `per_line`
// characters (a longer word is cut), so a long description is read whole
// rather than cut at the panel's edge; past kHintLines lines the last one
// ends in "...".
constexpr int kHintLines = 5;
// A row holds 95 characters and the terminating zero; wrap_hint clamps its width to match.
struct HintLines {
  char text[kHintLines][96];
  int count;
};

HintLines wrap_hint(const char *hint, int per_line) {
  HintLines out = {};
  if (per_line < 4) per_line = 4;
  if (per_line > 95) per_line = 95;
  const char *p = hint ? hint : "";
  while (*p && out.count < kHintLines) {
    while (*p == ' ') p++;
    if (!*p) break;
    // cut remembers the last space inside the window. With per_line 12, "LEFT/RIGHT CHANGE" fills
    // the window up to "C", finds cut = 10 and yields "LEFT/RIGHT"; the next pass skips the space
    // and takes "CHANGE". Without a space cut stays -1 and the word is split.
    int n = 0, cut = -1;
    for (; p[n] && n < per_line; n++)
      if (p[n] == ' ') cut = n;
    int take = n;
    if (p[n] && p[n] != ' ' && cut > 0) take = cut;  // break before the word that does not fit
    char *line = out.text[out.count++];
    memcpy(line, p, (size_t)take);
    line[take] = 0;
    p += take;
  }
  while (*p == ' ') p++;
  // Trailing spaces were skipped just above, so the dots appear only when real text is left over.
  if (*p && out.count == kHintLines) {
    char *last = out.text[kHintLines - 1];
    size_t len = strlen(last);
    // Shortens the last line just enough for the dots: at 20 per line, a length of 19 becomes 17
    // plus three. The copy of 4 bytes brings the terminating zero along.
    if (len + 3 > (size_t)per_line) len = per_line > 3 ? (size_t)per_line - 3 : 0;
    memcpy(last + len, "...", 4);
  }
  // An empty hint still counts as one blank line; its text is already zeroed.
  if (out.count == 0) out.count = 1;
  return out;
}

// The value a row shows; empty for rows that show none.
void value_text(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, char *out, size_t capacity) {
  // Set first because some kinds return without writing, and draw_rows tests value[0] to decide
  // whether the label may use the full width.
  out[0] = 0;
  if (row->kind == kUiKindReading || row->kind == kUiKindPicture) return;
  if (row->kind == kUiKindAction) {
    snprintf(out, capacity, ">");
    return;
  }
  if (row->kind == kUiKindText) {
    if (!recomp_runtime_ui_current_text(ui, row, out, capacity)) snprintf(out, capacity, "?");
    return;
  }
  int32_t v = 0;
  if (!recomp_runtime_ui_current_value(ui, row, &v)) {
    snprintf(out, capacity, "?");
    return;
  }
  if (row->kind == kUiKindToggle) {
    snprintf(out, capacity, "%s", v ? "On" : "Off");
    return;
  }
  if (row->kind == kUiKindChoice && row->choice_labels) {
    // A choice_count of 0 means one label per integer from minimum to maximum inclusive: 2 to 5
    // gives 4 labels. The arithmetic is 64-bit so that extreme limits cannot overflow.
    const int64_t n = row->choice_count ? (int64_t)(row->choice_count > INT32_MAX ? INT32_MAX : row->choice_count)
                                        : (int64_t)row->maximum - row->minimum + 1;
    int64_t index = -1;
    // With choice_values the label's index is that of the first equal value; without them it is
    // the distance from minimum, so value 4 in 2 to 5 picks label 2. No match, an index out of
    // range or a null label shows "?".
    if (row->choice_values) {
      for (int64_t i = 0; i < n; i++)
        if (row->choice_values[i] == v) {
          index = i;
          break;
        }
    } else {
      index = (int64_t)v - row->minimum;
    }
    const char *label = index >= 0 && index < n ? row->choice_labels[index] : nullptr;
    snprintf(out, capacity, "%s", label ? label : "?");
    return;
  }
  snprintf(out, capacity, "%d", (int)v);
}

// Lines are kept as pointers into the title and body with separate lengths, since a body line ends
// at a newline rather than a zero. Eight lines at most are shown, the title included; an empty
// title and body draw nothing.
void draw_toast(const RecompRuntimeUi *ui, const Surface &s, const Palette &pal, int sc) {
  const char *lines[8];
  int lengths[8];
  int count = 0;
  bool has_title = ui->toast_title[0] != 0;
  if (has_title) {
    lines[count] = ui->toast_title;
    lengths[count++] = (int)strlen(ui->toast_title);
  }
  const char *b = ui->toast_body;
  while (*b && count < 8) {
    const char *nl = strchr(b, '\n');
    int len = nl ? (int)(nl - b) : (int)strlen(b);
    lines[count] = b;
    lengths[count++] = len;
    if (!nl) break;
    b = nl + 1;
  }
  if (!count) return;
  int widest = 0;
  for (int i = 0; i < count; i++) {
    int n = 0;
    for (int k = 0; k < lengths[i]; k++)
      if ((unsigned char)lines[i][k] < 128) n++;
    if (n * 6 * sc > widest) widest = n * 6 * sc;
  }
  // Leaves 4 * sc on both sides of the widest line, matching the text limits below. The height
  // does likewise: at scale 1, two lines give a box from y = 4 to 28 with glyphs from 8 to 24.
  int bw = widest + 8 * sc;
  if (bw > s.width - 2 * sc) bw = s.width - 2 * sc;
  const int bh = 9 * sc * count + 6 * sc;
  const int bx = (s.width - bw) / 2, by = 4 * sc;
  fill_rect(s, bx, by, bw, bh, pal.panel, (int)(230.0f * ui->panel_opacity));
  border(s, bx, by, bw, bh, sc / 2 ? sc / 2 : 1, pal.accent);
  char line[330];
  for (int i = 0; i < count; i++) {
    // draw_text needs a terminated string, so each line is copied and cut at 329 bytes if longer.
    int len = lengths[i] < (int)sizeof line - 1 ? lengths[i] : (int)sizeof line - 1;
    memcpy(line, lines[i], (size_t)len);
    line[len] = 0;
    const uint32_t colour = (i == 0 && has_title) ? pal.accent : pal.text;
    draw_text(s, bx + 4 * sc, 8 * sc + 9 * sc * i, sc, colour, line, bx + bw - 4 * sc);
  }
}

}  // namespace

namespace {

// The panel's columns at scale sc: its left edge and width, and the text's
// left and right limits.
struct PanelBox {
  int sc, px, pw, L, R;
};

// The title and the subtitle (or the open folder's title), on one line
// when they fit, else the second below the first; returns how far that
// moved the rest down.
int draw_heading(RecompRuntimeUi *ui, const Surface &s, const Palette &pal, const PanelBox &b) {
  const int sc = b.sc;
  const char *title = ui->config.title ? ui->config.title : "Settings";
  draw_text(s, b.L, 14 * sc, sc, pal.accent, title, b.R);
  // Declared outside the branch because second may point into it until the text is drawn.
  char page_title[256];
  const char *second = ui->config.subtitle;
  if (ui->in_section && ui->folder_path[0]) {
    recomp_runtime_ui_page_title(ui, page_title, sizeof page_title);
    second = page_title;
  }
  int shift = 0;
  if (second && second[0]) {
    const int tw = text_width(title, sc), sw = text_width(second, sc);
    int y = 14 * sc;
    // b.pw - 16 * sc is the width between L and R, and 4 * sc the smallest gap. At scale 1 with a
    // panel of 244, widths of 48 and 180 need 232 of 228, so the second text moves down.
    if (tw + sw + 4 * sc > b.pw - 16 * sc) {
      y = 24 * sc;
      shift = 10 * sc;
    }
    int x = b.R - sw;
    // Text wider than the panel starts at the left edge, so draw_text cuts its end rather than its
    // beginning.
    if (x < b.L) x = b.L;
    draw_text(s, x, y, sc, pal.muted, second, b.R);
  }
  fill_rect(s, b.L, 30 * sc + shift, b.pw - 16 * sc, sc, pal.rule, 255);
  return shift;
}

// Every row of the software renderer is one pitch tall.
float soft_row_height(void *pitch, uint64_t) { return *(const float *)pitch; }

// The rows of the page (or the sections) that fit between top and the
// footer, from the list's first (moved so that the highlighted one shows),
// with a bar at the panel's right edge when some are hidden.
void draw_rows(RecompRuntimeUi *ui, const Surface &s, const Palette &pal, const PanelBox &b, int top, int bottom,
               uint64_t rows, uint64_t highlighted) {
  const int sc = b.sc, pitch_y = 15 * sc;
  const bool on_page = ui->in_section != 0;
  const int list = on_page ? kRuntimeUiPageList : kRuntimeUiSectionList;
  float pitch = (float)pitch_y;
  const uint64_t shown = recomp_runtime_ui_fit_list(ui, list, (float)(bottom - top), 0.0f, soft_row_height, &pitch);
  // Read after the fit call, which may have moved it.
  const uint64_t first = ui->list_first[list];
  recomp_runtime_ui_note_list_rect(ui, list, (float)(b.px + 4 * sc), (float)(top - 3 * sc),
                                   (float)(b.px + b.pw - 4 * sc), (float)(bottom - 3 * sc));
  for (uint64_t k = 0; k < shown && first + k < rows; k++) {
    const uint64_t index = first + k;
    const int y = top + (int)k * pitch_y;
    const bool hl = index == highlighted;
    if (hl) fill_rect(s, b.px + 4 * sc, y - 3 * sc, b.pw - 8 * sc, 15 * sc, pal.selection, 255);
    char name[192];
    const RecompRuntimeUiItem *row = nullptr;
    if (on_page)
      row = recomp_runtime_ui_page_entry(ui, index, name, sizeof name);
    else
      snprintf(name, sizeof name, "%s", ui->sections[index]);
    // Sections leave row null, and a page entry may too; these show just the name and an arrow,
    // with 12 * sc kept free for it.
    if (!row) {
      draw_text(s, b.L, y, sc, hl ? pal.text : pal.muted, name, b.R - 12 * sc);
      draw_text(s, b.R - 5 * sc, y, sc, hl ? pal.accent : pal.muted, ">", b.R);
      continue;
    }
    const bool enabled = recomp_runtime_ui_item_enabled(ui, row) != 0;
    // A disabled row keeps the selection bar when highlighted, but its label and value stay muted.
    const uint32_t label_colour = hl && enabled ? pal.text : pal.muted;
    char value[128];
    value_text(ui, row, value, sizeof value);
    int vx = b.R - text_width(value, sc);
    if (value[0]) draw_text(s, vx, y, sc, hl && enabled ? pal.accent : label_colour, value, b.R);
    // The label stops 8 * sc before the value, so a long label is cut instead of running into it.
    draw_text(s, b.L, y, sc, label_colour, row->label, value[0] ? vx - 8 * sc : b.R);
  }
  if (shown < rows && shown > 0) {
    // Where the shown rows lie in the list: a thumb on a track between the
    // highlight's edge and the border.
    const int track_y = top - 3 * sc, track_h = (int)shown * pitch_y;
    // At scale 1, 5 of 20 rows give a track of 75 and a thumb of 18. With first = 15 the thumb
    // moves 57 * 15 / 15 = 57 and ends exactly at the track's bottom. The enclosing test keeps
    // rows - shown above zero for the division.
    int thumb_h = (int)((int64_t)track_h * (int64_t)shown / (int64_t)rows);
    if (thumb_h < 4 * sc) thumb_h = 4 * sc;
    const int thumb_y = track_y + (int)((int64_t)(track_h - thumb_h) * (int64_t)first / (int64_t)(rows - shown));
    fill_rect(s, b.px + b.pw - 3 * sc, track_y, sc, track_h, pal.rule, 255);
    fill_rect(s, b.px + b.pw - 3 * sc, thumb_y, sc, thumb_h, pal.muted, 255);
  }
}

}  // namespace

// The pitch is in bytes and must cover a full row of 4-byte pixels; otherwise the call returns
// with nothing drawn or changed.
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi *ui, uint32_t *pixels, int width, int height, int pitch) {
  if (!ui || !pixels || width <= 0 || height <= 0 || (int64_t)pitch < 4 * (int64_t)width) return;
  const Surface s = {pixels, width, height, pitch};
  const Palette pal = palette_for(ui->config.theme_name);
  // Comes before the return for a closed menu, so it also runs on frames without a list; draw_rows
  // notes the new rectangle later.
  recomp_runtime_ui_forget_lists(ui);
  // Rounds down, so 720 lines give scale 3; pictures under 224 lines use 1.
  int sc = height / 224;
  if (sc < 1) sc = 1;
  if (!ui->open) {
    if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, s, pal, sc);
    return;
  }
  int pw = 244 * sc;
  if (pw > width - 12 * sc) pw = width - 12 * sc;
  const int px = (width - pw) / 2;
  const PanelBox b = {sc, px, pw, px + 8 * sc, px + pw - 8 * sc};
  const int L = b.L, R = b.R;

  // Veil and panel.
  long veil = lround(130.0 * ui->backdrop_dim / 0.5882353);
  fill_rect(s, 0, 0, width, height, 0, veil > 255 ? 255 : (int)veil);
  fill_rect(s, px, 6 * sc, pw, height - 12 * sc, pal.panel, (int)(238.0f * ui->panel_opacity));
  border(s, px, 6 * sc, pw, height - 12 * sc, sc, pal.accent);
  const int shift = draw_heading(ui, s, pal, b);

  // The footer's hint first: a long one takes more lines, and the list
  // gives way to them.
  const bool on_page = ui->in_section != 0;
  const uint64_t rows = on_page ? recomp_runtime_ui_page_entry_count(ui) : ui->section_count;
  const uint64_t highlighted = on_page ? ui->cursor : ui->section_index;
  const char *hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
  // The range check keeps the general hint on an empty page, where there is no entry to ask for.
  if (on_page && highlighted < rows) {
    char name[192];
    const RecompRuntimeUiItem *row = recomp_runtime_ui_page_entry(ui, highlighted, name, sizeof name);
    if (row && row->help && row->help[0])
      hint = row->help;
    else if (!row)
      hint = "ENTER OPEN  ESC BACK";
  }
  // The last character needs five columns, not six, hence the added 1. At scale 1 with 228
  // columns, 223 / 6 + 1 = 38 characters, which end at column 227.
  const HintLines hint_lines = wrap_hint(hint, (R - L - 5 * sc) / (6 * sc) + 1);
  // Two lines fit in the footer; more lift the footer into the list.
  const int lift = (hint_lines.count > 2 ? hint_lines.count - 2 : 0) * 9 * sc;
  draw_rows(ui, s, pal, b, 38 * sc + shift, height - 34 * sc - lift, rows, highlighted);

  // Footer and status.
  fill_rect(s, L, height - 38 * sc - lift, pw - 16 * sc, sc, pal.rule, 255);
  // The last line shares its height with the status, which keeps its place
  // at the right while it is shown.
  const int status_left = ui->status_frames > 0 ? R - text_width(ui->status_text, sc) - 6 * sc : R;
  for (int i = 0; i < hint_lines.count; i++)
    draw_text(s, L, height - 31 * sc - lift + i * 9 * sc, sc, pal.muted, hint_lines.text[i],
              i == hint_lines.count - 1 && i > 0 ? status_left : R);
  if (ui->status_frames > 0) {
    draw_text(s, R - text_width(ui->status_text, sc), height - 18 * sc, sc, pal.accent, ui->status_text, R);
    // Counts drawn frames, not time, and stands still while the menu is closed.
    ui->status_frames--;
  }
  // Last, so that the toast lies over the panel.
  if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, s, pal, sc);
}

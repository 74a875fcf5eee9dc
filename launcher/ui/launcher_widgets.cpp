// The launcher's widget kit over Dear ImGui 1.86: asset paths, fonts and
// style from the theme, and the drawn widgets the pages share.
#include "launcher/ui/launcher_widgets.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/launcher_emoji_text.h"
#include "launcher/online/recomp_emoji.h"
#include "launcher/ui/launcher_font_cache.h"

// Builds the launcher's font atlas and style from the theme and paints the shared widgets into
// Dear ImGui's draw lists. apply_scale sets up fonts and style together: glyphs are rasterised at
// font size times scale and drawn back at 1/scale, so the widgets lay out in logical units. The
// painted widgets read the cursor, draw there, and submit an invisible button or a dummy of the
// same extent so that layout moves on. Some read the theme from g_th and cope with it being null,
// while those that take a theme argument dereference it untested. begin_child_auto_y and
// end_child_auto_y work as a pair that hands a height from one frame to the next.
const LauncherTheme *g_th = nullptr;

// Inclusive first/last pairs ended by a zero. The second pair takes in U+2026, the ellipsis that
// elide_left puts in front of shortened text. The atlas keeps a pointer to the ranges and not a
// copy, so they must live as long as the fonts do.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0, 0x25FF,
                                 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// The theme record carries no scanline colour; this title's is black at 18%.
const ImVec4 kScanlineColour(0, 0, 0, 0.18f);
// Debian's Dear ImGui is built with 16-bit characters, so the emoji planes
// (U+1F300 and up) cannot be held by the atlas: the emoji font gets no
// ranges and is not merged; emoji reach the atlas as the sprite glyphs of
// launcher_emoji_text instead.
const ImWchar kEmojiRanges[] = {0};

namespace {

// Works in place on bytes. UTF-8 names survive, because the byte of a backslash does not occur
// inside a multi-byte sequence.
void forward_slashes(std::string &s) {
  for (char &c : s)
    if (c == '\\') c = '/';
}

// Accepts a leading slash of either kind, or a drive letter followed by colon and slash: "C:/x" is
// absolute, while "C:x" and "C:" are not. The size test comes first so that s[1] and s[2] exist
// when they are read.
bool is_absolute(const std::string &s) {
  if (!s.empty() && (s[0] == '/' || s[0] == '\\')) return true;
  return s.size() > 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
         (s[2] == '/' || s[2] == '\\');
}

ImFontConfig font_config(float scale) {
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 2;
  // 1.86 has no rasterizer density: the glyphs are rasterised at size x
  // scale and drawn at 1/scale (FontGlobalScale), so sizes stay logical.
  cfg.SizePixels = 0;
  (void)scale;
  return cfg;
}

}  // namespace

// Null and empty paths count as unreadable, which lets apply_scale pass optional font paths
// without testing them first.
bool readable_file(const char *path) {
  if (!path || !*path) return false;
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

ImVec4 theme_colour(const LauncherColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }
// With the style's alpha, so that widgets drawn inside a disabled scope fade
// as Dear ImGui's own do.
ImU32 theme_u32(const LauncherColor &c, float alpha_mul) {
  // The three alphas multiply: a colour of alpha 1 with alpha_mul 0.1 under a style alpha of 0.6
  // comes out at 0.06. The live style is read, so a Dear ImGui context must exist.
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_mul * ImGui::GetStyle().Alpha));
}

// Joins with exactly one added slash where it is needed: "C:\app" and "img\a.png" give
// "C:/app/img/a.png". With an empty rel the base comes back without an added slash, and with an
// empty base the result stays relative.
std::string asset_under(const char *base, const char *rel) {
  std::string r = rel ? rel : "";
  forward_slashes(r);
  if (is_absolute(r)) return r;
  std::string b = base ? base : "";
  forward_slashes(b);
  if (!b.empty() && b.back() != '/' && !r.empty()) b += '/';
  return b + r;
}

std::string asset(const char *rel) {
  // SDL2 allocates this string, so it is freed here once asset_under has copied it. SDL may return
  // null, and then the relative path comes back alone and resolves against the working directory.
  char *base = SDL_GetBasePath();
  std::string out = asset_under(base, rel);
  SDL_free(base);
  return out;
}

// Starts from a fresh style instead of the live one, so repeated calls do not build on each other,
// and colours not set below keep their dark defaults. Sizes are the theme's own, without the
// scale, to match the logical units of the text.
ImGuiStyle launcher_style(const LauncherTheme *t) {
  ImGuiStyle s;
  ImGui::StyleColorsDark(&s);
  s.WindowPadding = ImVec2(t->gap_wide, t->gap_wide);
  s.WindowRounding = s.ChildRounding = t->window_rounding;
  s.ChildBorderSize = s.FrameBorderSize = 1;
  s.FramePadding = s.ItemSpacing = ImVec2(t->label_gap, t->item_spacing);
  s.FrameRounding = s.GrabRounding = t->corner_rounding;
  ImVec4 *c = s.Colors;
  c[ImGuiCol_Text] = theme_colour(t->text);
  c[ImGuiCol_TextDisabled] = theme_colour(t->text_muted);
  c[ImGuiCol_WindowBg] = theme_colour(t->window_bg);
  c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = theme_colour(t->surface);
  c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = theme_colour(t->border);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = theme_colour(t->control);
  for (int i : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarGrabHovered,
                ImGuiCol_ButtonHovered, ImGuiCol_Header, ImGuiCol_HeaderHovered})
    c[i] = theme_colour(t->control_hover);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = theme_colour(t->accent);
  // 1.86 names the navigation cursor's colour NavHighlight and has no link
  // text colour.
  c[ImGuiCol_NavHighlight] = theme_colour(t->focus_ring);
  return s;
}

// Must run outside a frame: Dear ImGui locks the atlas between NewFrame and Render, and Clear
// asserts on a locked one. Fonts from an earlier call are gone after Clear, so no ImFont pointer
// may be kept across this function.
void apply_scale(const LauncherTheme *t, float scale, const char *main_font, const char *jp_font,
                 const char *symbol_font, const char *emoji_font, bool upload) {
  ImGuiIO &io = ImGui::GetIO();
  io.Fonts->Clear();
  // Written as a negated comparison so that NaN is replaced too, along with zero and negative
  // values. The scale is a divisor further down.
  if (!(scale > 0)) scale = 1;
  const float size = t->font_size;
  // A font size of 16 at scale 1.5 is rasterised at 24 pixels, and the FontGlobalScale of 1/1.5
  // brings it back to 16 in layout.
  const float raster = size * scale;
  ImFontConfig cfg = font_config(scale);
  // The Japanese glyphs only once a frame has needed one (see
  // launcher_font_cache.h); until then a marked fallback glyph tells.
  const bool cjk = launcher_font_wants_cjk() || !(jp_font && *jp_font);
  // Takes the request itself and not cjk. The two differ when no Japanese font path was given: cjk
  // is then true without a request, which skips the marker steps below.
  launcher_font_set_cjk(launcher_font_wants_cjk());
  ImFont *main = nullptr;
  // The file is tested first because AddFontFromFileTTF raises an assertion when it cannot open
  // its file.
  if (main_font && *main_font && readable_file(main_font))
    main = io.Fonts->AddFontFromFileTTF(main_font, raster, &cfg, kRanges);
  // Reached when the path is missing or unreadable, or the load fails. A main font must exist from
  // here on, since merging needs an earlier font in the atlas to merge into.
  if (!main) {
    ImFontConfig d = cfg;
    // AddFontDefault has no size argument and reads the config. Left at 0 it would pick 13 pixels,
    // which the 1/scale drawing factor would then shrink.
    d.SizePixels = raster;
    main = io.Fonts->AddFontDefault(&d);
  }
  struct Merge {
    const char *path;
    const ImWchar *ranges;
    bool snap;
  } merges[] = {{cjk ? jp_font : nullptr, io.Fonts->GetGlyphRangesJapanese(), false},
                {symbol_font, kSymbolRanges, true},
                {emoji_font, kEmojiRanges, true}};
  for (const Merge &mg : merges) {
    // Leaves out the Japanese font while cjk is false, because its path is then null, and the
    // emoji font, because its range list begins with the terminator.
    if (!readable_file(mg.path) || !mg.ranges[0]) continue;
    ImFontConfig m = cfg;
    m.MergeMode = true;
    // Symbols advance by whole pixels, while Japanese text keeps its fractional advances.
    m.PixelSnapH = mg.snap;
    io.Fonts->AddFontFromFileTTF(mg.path, raster, &m, mg.ranges);
  }
  // The order around Build matters: custom glyph rectangles have to be registered before it packs
  // the atlas, and pixels can be written into them only once it has allocated the bitmap. The
  // sprite size is a whole number, so a raster of 16.25 becomes 16.
  emoji_atlas_add_glyphs(io.Fonts, main, (int)std::lround(raster));
  if (!cjk) launcher_font_reserve_marker(io.Fonts, main, raster);
  io.Fonts->FontBuilderIO = launcher_font_cache_builder();  // a cached atlas when the inputs are the same
  io.Fonts->Build();
  if (!cjk) launcher_font_install_marker(io.Fonts, main);
  emoji_atlas_fill(io.Fonts);
  io.FontGlobalScale = 1.0f / scale;
  emoji_cache().atlas_dirty = false;
  static bool s_logged = false;
  if (!s_logged) {
    s_logged = true;
    fprintf(stderr, "[rui] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
            recomp_emoji_flags_available() ? "bundled sheet" : "provider");
  }
  // A rebuild moves the glyphs within the bitmap, so the old texture no longer matches their
  // coordinates. It is destroyed first, or its GL name would be lost when the new one is made.
  // This needs a current GL context; without upload the caller has to replace the texture itself.
  if (upload) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  // Replaces the whole live style, so style changes made elsewhere before this call are lost.
  ImGui::GetStyle() = launcher_style(t);
}

// Two vertical gradients meet 42% of the way down, at 420 for a height of 1000, with the middle
// colour on both sides of the seam so that it does not show. They go to the background list,
// behind all windows, and the scanlines to the foreground list, over them.
void draw_crt_background(ImVec2 p, ImVec2 s) {
  const LauncherTheme *t = g_th;
  if (!t) return;
  ImDrawList *bg = ImGui::GetBackgroundDrawList();
  const float mid = p.y + 0.42f * s.y;
  const ImU32 top = theme_u32(t->window_bg), middle = theme_u32(t->window_bg_mid);
  bg->AddRectFilledMultiColor(p, ImVec2(p.x + s.x, mid), top, top, middle, middle);
  bg->AddRectFilledMultiColor(ImVec2(p.x, mid), ImVec2(p.x + s.x, p.y + s.y), middle, middle, top, top);
  // The far end is the accent at zero alpha and not plain transparent black, so the band fades
  // without drifting towards another hue.
  const ImU32 glow = theme_u32(t->accent, 0.1f), clear = theme_u32(t->accent, 0.0f);
  bg->AddRectFilledMultiColor(p, ImVec2(p.x + s.x, p.y + 90), glow, glow, clear, clear);
  if (t->crt_background) {  // read as an integer: non-zero draws the scanlines
    ImDrawList *fg = ImGui::GetForegroundDrawList();
    const ImU32 line = ImGui::ColorConvertFloat4ToU32(kScanlineColour);
    // One unit of line in every three: a height of 720 gets 240 lines.
    for (float y = p.y; y < p.y + s.y; y += 3)
      fg->AddRectFilled(ImVec2(p.x, y), ImVec2(p.x + s.x, y + 1), line);
  }
}

// InvisibleButton handles input, focus and layout under id, and the look is painted over its
// rectangle afterwards, from the state it has just reported. Without a theme the button still
// responds but draws nothing.
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool play_icon) {
  const LauncherTheme *t = g_th;
  if (!enabled) ImGui::BeginDisabled();
  // Read before the button is submitted, because submitting it moves the cursor on.
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 p1(p0.x + size.x, p0.y + size.y);
  const float r = t ? t->corner_rounding : 6;
  const bool clicked = ImGui::InvisibleButton(id, size);
  const bool hovered = enabled && ImGui::IsItemHovered();
  const bool focused = enabled && ImGui::IsItemFocused();  // no ring on a button that cannot be pressed
  if (t && !enabled) {
    // As every other disabled button draws: Dear ImGui's button frame and
    // text colours, faded by the disabled scope; no glow, no gradient.
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImGuiStyle &s = ImGui::GetStyle();
    dl->AddRectFilled(p0, p1, ImGui::GetColorU32(ImGuiCol_Button), s.FrameRounding);
    if (s.FrameBorderSize > 0)
      dl->AddRect(p0, p1, ImGui::GetColorU32(ImGuiCol_Border), s.FrameRounding, 0, s.FrameBorderSize);
    const float tw = ImGui::CalcTextSize(label).x;
    // The icon adds 21: a triangle 11 wide and a gap of 10. With a button 200 wide and a label of
    // 79 the content is 100, so the icon starts 50 in and the text 71 in.
    const float x = p0.x + (size.x - (play_icon ? tw + 21 : tw)) * 0.5f, cy = p0.y + size.y * 0.5f;
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    if (play_icon) dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x, cy + 6.05f), ImVec2(x + 11, cy), text);
    dl->AddText(ImVec2(play_icon ? x + 21 : x, cy - ImGui::GetTextLineHeight() / 2), text, label);
  } else if (t) {
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float f = hovered ? 0.16f : 0.1f;
    // Stacks six translucent rectangles from the outside in. The first reaches 12 beyond the
    // button at alpha f/6, the last 2 beyond it at alpha f, so the glow thickens towards the edge.
    // The radius grows with the reach to keep the corners concentric.
    for (int n = 6; n >= 1; --n) {
      const float g = 2.0f * n;
      dl->AddRectFilled(ImVec2(p0.x - g, p0.y - g), ImVec2(p1.x + g, p1.y + g),
                        theme_u32(t->accent, (7 - n) * f / 6), r + g);
    }
    dl->AddRectFilled(p0, p1, theme_u32(t->accent_deep), r);
    dl->PushClipRect(p0, p1, true);
    dl->AddRectFilledMultiColor(p0, p1, theme_u32(t->accent), theme_u32(t->accent), theme_u32(t->accent_deep),
                                theme_u32(t->accent_deep));
    dl->PopClipRect();
    dl->AddRect(p0, p1, theme_u32(t->accent, hovered ? 0.9f : 0.5f), r, 0, 1);
    if (focused)
      dl->AddRect(ImVec2(p0.x - 2, p0.y - 2), ImVec2(p1.x + 2, p1.y + 2), theme_u32(t->focus_ring), r + 2, 0,
                  t->focus_ring_width);
    const float tw = ImGui::CalcTextSize(label).x;
    const float content = play_icon ? tw + 21 : tw;
    const float x = p0.x + (size.x - content) * 0.5f, cy = p0.y + size.y * 0.5f;
    const float lh = ImGui::GetTextLineHeight();
    const ImU32 on = theme_u32(t->on_accent);
    if (play_icon) {
      dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x, cy + 6.05f), ImVec2(x + 11, cy), on);
      dl->AddText(ImVec2(x + 21, cy - lh / 2), on, label);
    } else {
      dl->AddText(ImVec2(x, cy - lh / 2), on, label);
    }
  }
  if (!enabled) ImGui::EndDisabled();
  return clicked && enabled;
}

void eyebrow_tracked(const char *text) {
  const LauncherTheme *t = g_th;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float lh = ImGui::GetTextLineHeight();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 col = t ? theme_u32(t->heading) : ImGui::GetColorU32(ImGuiCol_Text);
  dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * lh), ImVec2(p.x + 3, p.y + 0.9f * lh), col, 1.5f);
  float pen = p.x + 10;
  for (const char *c = text ? text : ""; *c; ++c) {
    char one[2] = {*c, 0};
    dl->AddText(ImVec2(pen, p.y), col, one);
    pen += ImGui::CalcTextSize(one).x + 2.2f;
  }
  // The text went straight to the draw list, so this dummy claims its room: two letters 8 wide
  // take 10 + 2 * (8 + 2.2) = 30.4, the last gap included.
  ImGui::Dummy(ImVec2(pen - p.x, lh));
  ImGui::Spacing();
}

// The label is also the Dear ImGui ID, so callers that draw several of these with the same words
// must push an ID of their own. Hover and press colours stay those of the style.
bool accent_button(const LauncherTheme *t, const char *label, ImVec2 size) {
  ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(t->accent));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->on_accent));
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleColor(2);
  return clicked;
}

// Measures are fractions of the line height, so the mark follows the font: at 20 high the tick
// runs from 3.2 through 8 to 16.8 across. The dummy claims a square one line high, which lines up
// with text put on the same line.
void state_mark(bool ok, const LauncherTheme *t) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float lh = ImGui::GetTextLineHeight(), x = p.x, cy = p.y + 0.5f * lh;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  if (ok) {
    const ImU32 c = theme_u32(t->ok);
    dl->AddLine(ImVec2(x + 0.16f * lh, cy), ImVec2(x + 0.4f * lh, cy + 0.26f * lh), c, 2);
    dl->AddLine(ImVec2(x + 0.4f * lh, cy + 0.26f * lh), ImVec2(x + 0.84f * lh, cy - 0.26f * lh), c, 2);
  } else {
    const ImU32 c = theme_u32(t->warn);
    dl->AddLine(ImVec2(x + 0.22f * lh, cy - 0.24f * lh), ImVec2(x + 0.78f * lh, cy + 0.24f * lh), c, 2);
    dl->AddLine(ImVec2(x + 0.78f * lh, cy - 0.24f * lh), ImVec2(x + 0.22f * lh, cy + 0.24f * lh), c, 2);
  }
  ImGui::Dummy(ImVec2(lh, lh));
}

// Shortens from the front, so the end of a path, its file name, stays visible. Null text counts as
// empty, and a zero out_size leaves out untouched.
void elide_left(const char *text, float max_width, char *out, size_t out_size) {
  if (!out || out_size == 0) return;
  const char *s = text ? text : "";
  if (max_width >= ImGui::CalcTextSize(s).x) {
    snprintf(out, out_size, "%s", s);
    return;
  }
  const size_t len = strlen(s);
  char form[320];
  // Starts with the least cut, so the first form that fits keeps the most text: "C:/games/a.bin"
  // may become "…games/a.bin". When not even the last byte fits behind the ellipsis, the ellipsis
  // stands alone.
  for (size_t k = 1; k < len; ++k) {
    snprintf(form, sizeof form, "\xE2\x80\xA6%s", s + k);
    if (ImGui::CalcTextSize(form).x <= max_width) {
      snprintf(out, out_size, "%s", form);
      return;
    }
  }
  snprintf(out, out_size, "\xE2\x80\xA6");
}

void image_fit(const LauncherTexture &tex, float max_w, float max_h) {
  if (tex.width > 0 && tex.height > 0 && tex.gl_name != 0) {
    // The smaller ratio keeps the proportions and fits both sides: 320 x 240 in a box of 160 x 160
    // is drawn at 160 x 120. Images smaller than the box are enlarged. Only the scaled size is
    // taken up in the layout, whereas a missing texture reserves the full box.
    const float s = std::fmin(max_w / tex.width, max_h / tex.height);
    ImGui::Image((ImTextureID)(intptr_t)tex.gl_name, ImVec2(tex.width * s, tex.height * s), ImVec2(0, 0),
                 ImVec2(1, 1));
  } else {
    ImGui::Dummy(ImVec2(max_w, max_h));
  }
}

// The content height is unknown until it has been laid out, so the height measured last frame is
// used, and a change shows one frame late. The first frame uses 1, because a height of 0 would
// mean the rest of the window. end_child_auto_y must follow whatever this returns, as with
// BeginChild itself.
bool begin_child_auto_y(const char *id, float width, ImGuiWindowFlags flags, bool border) {
  ImGuiStorage *st = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  const float h = st->GetFloat(key, 1.0f);
  ImGui::PushID(id);
  // Keys move between the controls of nested panels as if they were one
  // window (a panel is never one stop of its own).
  const bool open =
      ImGui::BeginChild(id, ImVec2(width, h), border, flags | ImGuiWindowFlags_NoScrollbar | kLayoutChild);
  // From here the current window is the child, so this is its own storage and not the one the
  // height came from. Leaving the key there lets the end call find it without an argument, and
  // nested pairs do not overwrite each other's.
  ImGui::GetStateStorage()->SetInt(ImGui::GetID("##auto_key"), (int)key);
  return open;
}

void end_child_auto_y() {
  // The key and the content height must be read before EndChild, while the child is still the
  // current window.
  const ImGuiID key = (ImGuiID)ImGui::GetStateStorage()->GetInt(ImGui::GetID("##auto_key"));
  // A bordered child pads its contents: the bottom padding belongs to it.
  const float content =
      ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + GImGui->CurrentWindow->WindowPadding.y;
  ImGui::EndChild();
  ImGui::PopID();
  // Back in the parent, whose storage the begin call reads. A cursor at 148 with spacing 8 and
  // bottom padding 12 stores 152: the spacing after the last item is taken off and the padding
  // added.
  ImGui::GetStateStorage()->SetFloat(key, content > 1 ? content : 1);
}

void indeterminate_bar(float width, float height) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  // Zero progress draws just the empty frame, and the empty overlay text suppresses the
  // percentage.
  ImGui::ProgressBar(0.0f, ImVec2(w, height), "");
  // A third of the bar slides across once a second and wraps at the end.
  const float seg = w / 3, phase = (float)std::fmod(ImGui::GetTime(), 1.0);
  // The segment starts wholly left of the bar and ends wholly right of it; the clamps below cut
  // off what sticks out. For a width of 300, phase 0.1 puts it at -60 to 40, drawn as 0 to 40, and
  // phase 0.5 at 100 to 200.
  const float x0 = p.x - seg + (w + seg) * phase;
  const float a = std::fmax(x0, p.x), b = std::fmin(x0 + seg, p.x + w);
  if (b > a)
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(a, p.y), ImVec2(b, p.y + height),
                                              g_th ? theme_u32(g_th->accent) : ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                                              ImGui::GetStyle().FrameRounding);
}

float launcher_tooltip_wrap() {
  // The wrap position counts from the tooltip's left edge, its left padding
  // included; its right padding and the display's safe margins stay clear.
  const ImGuiStyle &s = ImGui::GetStyle();
  const float room = ImGui::GetMainViewport()->Size.x - s.WindowPadding.x - 2 * s.DisplaySafeAreaPadding.x - 2;
  // With a font size of 16 the limits are 64 and 512: a room of 380 wraps at 380, a room of 900 at
  // 512. The lower limit wins even over the window's width, so that very narrow windows still get
  // readable lines.
  return std::max(ImGui::GetFontSize() * 4, std::min(ImGui::GetFontSize() * 32, room));
}

// Call it once the item is known to be hovered, as it does not test that itself. The wrap position
// belongs to the current window, so it is pushed after BeginTooltip and popped before EndTooltip.
// Ready-made text should go through "%s", or a percent sign in it would be read as a format.
void launcher_tooltip(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(launcher_tooltip_wrap());
  ImGui::TextV(fmt, args);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  va_end(args);
}

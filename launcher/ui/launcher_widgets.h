// The launcher pages' widget kit: asset paths, the font atlas and style built
// from the theme, the backdrop, the call-to-action button, section headings,
// marks, left elision of long paths and images fitted into boxes.
#pragma once

#include <string>

#include <imgui.h>

#include "launcher/model/launcher_i18n.h"  // T(), the pages' text look-up
#include "launcher/ui/launcher_items.h"    // the item registry the pages fill

struct LauncherTheme;
struct LauncherTexture;

// The theme the frame loop handed in; read by the widgets without a theme
// argument.
extern const LauncherTheme *g_th;

// The full path of an asset under the executable's folder (an absolute path
// comes back unchanged, with forward slashes). `base` stands in for
// SDL_GetBasePath when not null (tests).
// True when path names a file this process can open for reading.
bool readable_file(const char *path);
std::string asset(const char *rel);
std::string asset_under(const char *base, const char *rel);

// The glyph ranges of the main and the symbol font.
extern const ImWchar kRanges[];
extern const ImWchar kSymbolRanges[];
extern const ImWchar kEmojiRanges[];


// Rebuilds the font atlas (and, with `upload`, the OpenGL3 back end's font
// texture) and the style from the theme. Names the emoji back ends on
// standard error once per process.
void apply_scale(const LauncherTheme *theme, float scale, const char *main_font, const char *jp_font,
                 const char *symbol_font, const char *emoji_font, bool upload = true);
// The style the theme gives (Dear ImGui's dark style with the theme's values).
ImGuiStyle launcher_style(const LauncherTheme *theme);

void draw_crt_background(ImVec2 pos, ImVec2 size);
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool play_icon);
void eyebrow_tracked(const char *text);
void state_mark(bool ok, const LauncherTheme *theme);
// A button in the accent colour (an input being waited for).
bool accent_button(const LauncherTheme *theme, const char *label, ImVec2 size);
void elide_left(const char *text, float max_width, char *out, size_t out_size);
void image_fit(const LauncherTexture &texture, float max_width, float max_height);
// A progress bar of unknown progress (1.86's bar has no animated form): a
// segment that slides across it with the time. A width of 0 or less is the
// full available width.
void indeterminate_bar(float width, float height);

// A tooltip, formatted as ImGui::SetTooltip's, that stays inside the
// launcher's window: it wraps at launcher_tooltip_wrap() (1.86's tooltip
// never wraps, and a long one ran past the window's right edge).
void launcher_tooltip(const char *fmt, ...) IM_FMTARGS(1);
// The wrap position of a tooltip's text: 32 font sizes, or less where the
// window is narrower than that tooltip would be.
float launcher_tooltip_wrap();

// The flag of every child window that only lays a page out (the body, the
// dashboard's columns, a panel, a card): keys move between the controls
// inside as in one window, so the navigation cursor stops on controls and
// never rings a whole panel (1.86 makes a plain child one stop of its own,
// entered only by activating it).
constexpr ImGuiWindowFlags kLayoutChild = ImGuiWindowFlags_NavFlattened;

// Dear ImGui 1.86 lacks auto-resizing children: these keep a child's content
// height of the last frame in the window's storage and size it to that. A
// bordered child keeps its bottom padding below the content.
bool begin_child_auto_y(const char *id, float width, ImGuiWindowFlags flags = 0, bool border = false);
void end_child_auto_y();

ImVec4 theme_colour(const struct LauncherColor &c);
ImU32 theme_u32(const struct LauncherColor &c, float alpha_mul = 1.0f);

// The launcher's page shell: header, body by view, footer and the global
// modals; the panel registry and the compositions of the dashboard and the
// Settings page.
#pragma once

#include <string_view>
#include <vector>

#include <imgui.h>

#include "launcher/model/launcher_model_setup.h"  // the model checks PLAY needs
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_items.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherTexture;

struct LauncherPanel {
  const char *id;
  int group;  // 0 dashboard, 1 settings, 2 controller page
  int order;  // 0 left column, 1 right column, 2 full width after them
  bool (*available)(const LauncherModel *model);
  void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};

extern "C" {
const char *launcher_backend_name();
const LauncherPanel *launcher_panels_all();
const LauncherPanel *launcher_panel_find(const char *id);
int launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model);
}

const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *model);

// In the item registry: PLAY's rectangle in the last frame ("play"), and the
// dashboard header's page buttons by the view they open ("header/<view>",
// zero when not drawn).

// PLAY's id, set when the footer draws it.
ImGuiID launcher_play_id();
// Called after Return set the frame's enter_pressed and before Dear ImGui's
// new frame: when the navigation cursor is visible on an item other than
// PLAY (and no text is being typed), Return is that item's. Dear ImGui 1.86
// activates buttons with Space only, so the press is handed to its
// activation input and PLAY does not see it. Otherwise PLAY, the footer's
// default, takes it.
void launcher_route_enter(LauncherFrame &frame = launcher_frame());

// Called after Dear ImGui's new frame when Tab went down: with no text being
// typed and no item held, the navigation cursor moves to the next control in
// the order the page draws them (Shift+Tab: the previous one; from none, the
// first), every button, box and list included, and wraps at the end. Dear
// ImGui 1.86 tabs through text fields and sliders only.
void launcher_route_tab(LauncherFrame &frame = launcher_frame());

// Called before Dear ImGui's new frame, when an arrow key's move was scored
// over the last frame: the nearest control wins, in whichever of the page's
// nested windows it lies. Dear ImGui 1.86 takes a control of the cursor's own
// window over a nearer one in another (so Up from PLAY skipped the whole
// body for the header's buttons).
void launcher_nav_prefer_nearest();

// The dashboard's page buttons, in order: labels and the views they open.
struct HeaderButton {
  const char *label;
  int view;
};
int header_buttons(const LauncherModel *model, HeaderButton out[6]);

// The About page's paragraphs: the text split at every empty line; a
// trailing empty line adds none, two in a row give an empty paragraph.
std::vector<std::string_view> about_paragraphs(const char *text);

// The header's brand mark: the box it is fitted into, and the height it
// is drawn at (the header centres it on the title block).
ImVec2 brand_box(const LauncherModel *model, const LauncherTexture &brand);
float brand_drawn_height(const LauncherTexture &brand, ImVec2 box);

// One frame of the launcher: the frame loop hands its record (the page
// width in it); a frame drawn without the loop uses the shell's own.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, LauncherFrame *frame);
void draw_ui(LauncherModel *model, const LauncherTheme *theme, int page_width);
void draw_footer(LauncherModel *model, const LauncherTheme *theme);
void draw_dashboard(LauncherModel *model, const LauncherTheme *theme, int width);
void draw_settings(LauncherModel *model, const LauncherTheme *theme);

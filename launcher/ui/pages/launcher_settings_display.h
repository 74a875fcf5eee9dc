// The Settings page's DISPLAY panel ("video"): the panel frame, the settings
// row both the display and the audio panels use, the compact and the
// extended layout, the graphics preset block and the shader row with the
// preset list of the program's "assets/shaders" folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/ui/launcher_items.h"

#include "launcher/model/launcher_shader_presets.h"

struct LauncherModel;
struct LauncherTheme;

// One control of the last drawn Settings panels: its row label (English, as
// passed to the translation hook) or, for an entry of an open list, the
// list's id, '/' and the entry's text; and where it was drawn. Tests read
// which rows a host gets and what they show, scripts where to click.
// The panels' lists in the item registry: ui_items("display"), ui_items("audio").
using SettingsItem = UiItem;

// The settings row: the label in `text_muted`, then the cursor pushed right
// so that a control `w` wide ends at the region's right edge (never closer
// than `label_gap` to the label). The control drawn next is recorded in
// `items` under `label` with the size `w` x `h`.
void settings_row(const char *label, float w, const LauncherTheme *theme, std::vector<SettingsItem> *items,
                  float h = 30);
// A panel's frame: a bordered child that grows to its content, or that
// fills the space it is given without scrolling; `items` is cleared before
// `draw` runs and ends with the frame itself as "##panel".
void settings_panel(const char *id, bool grow, std::vector<SettingsItem> *items, const std::function<void()> &draw);
// Records the next control, `w` x `h` at the cursor, under `label`.
void settings_item(std::vector<SettingsItem> *items, const char *label, float w, float h, const char *shows = "");
// Records an entry of an open list at the next item's place.
void settings_entry(std::vector<SettingsItem> *items, const char *list, const char *text, float w);

// The file and folder questions of the Settings panels: pick requests like
// every other (the desktop dialog, or the built-in browser where there is
// none); the answer (null when cancelled) goes to the completion. Replaceable
// by tests.
struct SettingsPickers {
  std::function<void(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                     const char *filter_label, std::function<void(const char *)> done)>
      file;
  std::function<void(LauncherModel *model, const char *title, std::function<void(const char *)> done)> folder;
  // Opens a folder in the desktop's file manager.
  std::function<void(const std::string &path)> open_folder;
};
extern SettingsPickers g_settings_pickers;

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_display_controls(LauncherModel *model, const LauncherTheme *theme);
void row_window_scale(LauncherModel *model, const LauncherTheme *theme);
void row_fullscreen(LauncherModel *model, const LauncherTheme *theme);
void row_run_ahead(LauncherModel *model, const LauncherTheme *theme);
void draw_aspect_row(LauncherModel *model, const LauncherTheme *theme);
void draw_extended_layout(LauncherModel *model, const LauncherTheme *theme);

// The scan of `asset("assets/shaders")` into the shader row's list.
void refresh_shader_presets();
bool shader_path_matches(const std::string &entry, const std::string &configured);
void draw_shader_row(LauncherModel *model, const LauncherTheme *theme);
// The preset folder, null for `asset("assets/shaders")` (computed on the
// next scan); tests point it elsewhere.
void shader_presets_use_root(const char *root);

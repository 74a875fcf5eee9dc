// The Settings page's DISPLAY panel: panel frame, settings row, graphics
// preset block, shared and simple rows, the compact layout of hosts with the
// classic options, the extended layout of hosts with renderer-level
// options, and the shader row over the presets under "assets/shaders".
// Hosts: every host, this title included (the Settings page).
//
// Sections, in file order: rows and the graphics preset; the compact layout;
// the extended layout's rows; the settings rows, the extended layout and the
// panel; the shader row.
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/launcher_frame.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_pickers.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_settings_offers.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"

namespace {
// The presets under the shader folder, scanned when the shader list opens.
std::vector<ShaderPresetEntry> g_shader_presets;
}  // namespace

namespace {

// One entry of a combo: the value kept in the settings and its English label, which is translated
// only when drawn. Entries are found by value, so a table may list them in whatever order reads
// best.
struct Choice {
  int value;
  const char *label;
};
// The row functions pass the lengths of these tables to combo_row as plain numbers (6, 3 and 5),
// so an added entry stays hidden until the number in its row function grows too.
const Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
const Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const Choice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// Listed in this order, not by value.
const Choice kVsync[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
// Runs parallel to kFloors: the same index gives the label and the stored value, and the code that
// walks them counts to 4. Both arrays and those loops must change together.
const char *const kFloorLabels[] = {"Native", "720p", "1080p", "1440p"};
const int kFloors[] = {1, 720, 1080, 1440};

const char kFrameBlendTip[] =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
// For the compact layout's checkbox, which has no Adaptive choice. The hex escapes are the UTF-8
// bytes of a dash; the space after the last one matters, because a hex digit there would be read
// as part of the escape.
const char kVsyncTip[] =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
    "run the game fast.";
// For the extended layout's combo, which also lists Adaptive.
const char kVsyncModeTip[] =
    "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest display "
    "latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
    "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run the game "
    "fast.";
const char kRunAheadTip[] =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
    "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
    "netplay,\nwhere a peer's input cannot be predicted.";

// ---- rows and the graphics preset ------------------------------------------

std::vector<SettingsItem> *items() { return &ui_items("display"); }
// Fills in the text of the entry registered last, so it has to follow its settings_row call before
// anything else is registered. Null becomes an empty text, and an empty list is left alone.
void shows(const char *text) {
  if (!ui_items("display").empty()) ui_items("display").back().shows = text ? text : "";
}

ImVec4 muted(const LauncherTheme *t) { return theme_colour(t->text_muted); }

// Tests the item submitted last, so it must be called straight after the control it explains. The
// text goes through "%s", so a percent sign in it is harmless.
void tooltip_if_hovered(const char *text, ImGuiHoveredFlags flags = 0) {
  if (ImGui::IsItemHovered(flags)) launcher_tooltip("%s", text);
}

// A cycle button W x 30 with the value's translated label.
void cycle_row(LauncherModel *m, const LauncherTheme *t, const char *label, float w, const char *text,
               void (*op)(LauncherModel *), const char *scope = nullptr, const char *tip = nullptr) {
  settings_row(label, w, t, items());
  shows(T(text));
  // The button's ID comes from its text, which changes with the value and can be the same in two
  // rows, for example "Off". The scope keeps them apart; without one the row's label serves.
  ImGui::PushID(scope ? scope : label);
  // The operation runs after the text has been drawn, so the new value appears in the next frame.
  if (ImGui::Button(T(text), ImVec2(w, 30))) op(m);
  ImGui::PopID();
  if (tip) tooltip_if_hovered(tip);
}

// A checkbox row, ticked while `on`; W is the frame height.
bool check_row(const LauncherTheme *t, const char *label, const char *id, bool on, const char *tip = nullptr) {
  const float fh = ImGui::GetFrameHeight();
  // The frame height is passed as width and as height, so the registered rectangle is the square
  // box itself.
  settings_row(label, fh, t, items(), fh);
  shows(on ? "on" : "off");
  // The checkbox edits a copy. The setting changes only when the caller acts on the returned true,
  // usually by calling the model's toggle.
  bool v = on;
  const bool changed = ImGui::Checkbox(id, &v);
  if (tip) tooltip_if_hovered(tip);
  return changed;
}

// A combo over a choice table; the setter receives the chosen or the current
// value every frame, so its clamping applies as soon as the row is shown.
void combo_row(LauncherModel *m, const LauncherTheme *t, const char *label, const char *id, int current,
               const Choice *table, int n, void (*setter)(LauncherModel *, int), const char *tip = nullptr) {
  settings_row(label, 150, t, items());
  // Stays empty when no entry has the current value, so the closed combo then shows no text. For
  // the window scale, a value of 2 gives "2x".
  const char *closed = "";
  for (int i = 0; i < n; ++i)
    if (table[i].value == current) closed = table[i].label;
  // Starts as the current value, so the setter below gets that same value back in a frame without
  // a pick.
  int chosen = current;
  shows(T(closed));
  ImGui::SetNextItemWidth(150);
  const bool open = ImGui::BeginCombo(id, T(closed));
  // Tested only while the list is closed: once it is open, the items being drawn belong to the
  // popup and not to the combo.
  if (!open && tip) tooltip_if_hovered(tip);
  if (open) {
    for (int i = 0; i < n; ++i) {
      const bool selected = table[i].value == current;
      // Registered before the Selectable is drawn, because the rectangle is taken from the cursor
      // position, which the Selectable moves on.
      settings_entry(items(), id, table[i].label, ImGui::GetContentRegionAvail().x);
      if (ImGui::Selectable(T(table[i].label), selected)) chosen = table[i].value;
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  setter(m, chosen);
}

// One of these offers is enough to switch the whole panel to the extended layout. Offers that both
// layouts have a row for, such as VSync, run-ahead or the HD pack, are not tested here.
bool extended_offered(const LauncherModel *m) {
  return m->offers_window_size || launcher_model_renderer_offered(m) || m->offers_supersampling ||
         m->offers_antialiasing || m->offers_texture_filter || m->offers_screen_model || m->offers_scanlines ||
         m->offers_fmv_filter || m->offers_frame_interp || m->offers_skip_fmv || m->offers_perspective_textures ||
         m->offers_rewind;
}

void graphics_preset_block(LauncherModel *m, const LauncherTheme *t) {
  // Runs before the preset is read, so a change it makes to the preset already shows in this
  // frame's label.
  launcher_model_quality_track(m);
  const float sp = t->item_spacing;
  // The reserved width covers the combo (110), one gap and the Re-detect button (92); with a
  // spacing of 8 that is 210.
  settings_row("Graphics preset", 110 + sp + 92, t, items());
  // A reference, not a copy: the lines under the combo see the settings as they are after a pick
  // in this frame.
  const LauncherSettings &s = m->settings;
  ImGui::SetNextItemWidth(110);
  const char *closed = s.quality_preset == 0 ? T("Detected") : T(launcher_model_quality_label(s.quality_preset));
  shows(closed);
  const bool open = ImGui::BeginCombo("##quality_preset", closed);
  if (open) {
    for (int p = 1; p <= 4; ++p) {
      // Preset p is offered by bit p - 1 of the mask. A mask of 11 (binary 1011) lists presets 1,
      // 2 and 4 and skips 3.
      if (!(m->host.quality_mask & (1 << (p - 1)))) continue;
      char text[64];
      if (p == m->host.quality_detected)
        snprintf(text, sizeof text, "%s (%s)", T(launcher_model_quality_label(p)), T("detected"));
      else
        snprintf(text, sizeof text, "%s", T(launcher_model_quality_label(p)));
      // Registers the plain label without the "(detected)" mark, so an entry keeps its name
      // whichever preset was detected.
      settings_entry(items(), "##quality_preset", launcher_model_quality_label(p), ImGui::GetContentRegionAvail().x);
      ImGui::PushID(p);
      if (ImGui::Selectable(text, p == s.quality_preset)) launcher_model_quality_select(m, p);
      ImGui::PopID();
    }
    // Value 5 is the custom state. It is listed only while it is in force, ticked but disabled,
    // since it comes from changing single options and can't be picked.
    if (s.quality_preset == 5) {
      settings_entry(items(), "##quality_preset", "Custom", ImGui::GetContentRegionAvail().x);
      ImGui::BeginDisabled();
      ImGui::Selectable(T("Custom"), true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  } else {
    tooltip_if_hovered(T("Sets every graphics option below for your hardware.\nChange any of them and the preset "
                         "becomes Custom;\nyour choices are then kept until you pick a preset again.\nDynamic "
                         "resolution still steps down if a frame runs late."));
  }
  ImGui::SameLine(0, sp);
  // Without a detection function from the host the button is drawn disabled. Its tooltip passes
  // AllowWhenDisabled, as ImGui otherwise reports a disabled item as not hovered.
  const bool no_detect = m->host.quality_detect == nullptr;
  if (no_detect) ImGui::BeginDisabled();
  if (ImGui::Button(T("Re-detect"), ImVec2(92, 0))) launcher_model_quality_redetect(m);
  tooltip_if_hovered(T("Detect this computer again and apply the preset it suits."),
                     ImGuiHoveredFlags_AllowWhenDisabled);
  if (no_detect) ImGui::EndDisabled();
  if (m->host.quality_note && *m->host.quality_note) {
    ImGui::PushStyleColor(ImGuiCol_Text, muted(t));
    const int d = m->host.quality_detected;
    // The detected preset is named only when it is one of the four real ones; with another value
    // the host's note stands alone.
    if (d >= 1 && d <= 4)
      ImGui::TextWrapped("%s %s: %s", T("Detected"), T(launcher_model_quality_label(d)), m->host.quality_note);
    else
      ImGui::TextWrapped("%s", m->host.quality_note);
    // Part of the note block, so the preset a custom setup started from is shown only when the
    // host supplies a note.
    if (s.quality_preset == 5 && s.quality_base >= 1 && s.quality_base <= 4)
      ImGui::TextWrapped("%s %s", T("Custom, based on"), T(launcher_model_quality_label(s.quality_base)));
    ImGui::PopStyleColor();
  }
}

// A checkbox bound directly to a settings field (0 or 1 written on change),
// placed where a 150-wide control would start.
void field_check_row(const LauncherTheme *t, const char *label, const char *id, int32_t *field, const char *tip) {
  // The row reserves 150 although the box is narrower, so the box lines up with the left edge of
  // the combos in other rows. The registered rectangle has the full 150 too.
  settings_row(label, 150, t, items(), ImGui::GetFrameHeight());
  shows(*field ? "on" : "off");
  bool v = *field != 0;
  // Writes the field itself without a model call, so whatever depends on the field must be worked
  // out by the caller afterwards.
  if (ImGui::Checkbox(id, &v)) *field = v ? 1 : 0;
  tooltip_if_hovered(tip, ImGuiHoveredFlags_AllowWhenDisabled);
}

void render_pipeline_block(LauncherModel *m, const LauncherTheme *t) {
  LauncherSettings &s = m->settings;
  field_check_row(t, "Render thread", "##render_thread", &s.render_thread,
                  "Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you "
                  "see stutter or glitches. Applies at next launch.");
  // Evaluated after the first row, so a change takes effect in this frame.
  const bool enabled = launcher_model_render_pipeline_children_enabled(m) != 0;
  // Disabling only blocks input. The two settings keep their stored values and show them again as
  // they were when Render thread is turned back on.
  if (!enabled) ImGui::BeginDisabled();
  field_check_row(t, "Present thread", "##present_thread", &s.present_thread,
                  "Shows finished frames from another thread so waiting for the display never stalls "
                  "drawing.\nNeeds Render thread. Applies at next launch.");
  field_check_row(t, "Smooth motion", "##frame_generation", &s.frame_generation,
                  "Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds "
                  "up to one frame of delay. Needs Render thread. Applies at next launch.");
  if (!enabled) ImGui::EndDisabled();
}

// ---- the compact layout ----------------------------------------------------

void screen_layout_row(LauncherModel *m, const LauncherTheme *t) {
  // Without a layout from the host there is nothing to cycle through, and the row is left out.
  if (m->display_layout_count > 0)
    cycle_row(m, t, "Screen layout", 180, launcher_model_display_layout_label(m), launcher_model_cycle_display_layout,
              "screen_layout");
}

void integer_scale_row(LauncherModel *m, const LauncherTheme *t) {
  // check_row draws the row as well as testing it, so the offer must be tested first: the short
  // circuit is what keeps the row off the screen when it isn't offered. The rows below that
  // combine an offer with check_row rely on the same order.
  if (m->offers_integer_scale && check_row(t, "Integer scaling", "##intscale", m->settings.integer_scale != 0))
    launcher_model_toggle_integer_scale(m);
}

void smooth_pixels_row(LauncherModel *m, const LauncherTheme *t) {
  // Has no offer test of its own. Both layouts use this row as the fallback when the host offers
  // no other filter row.
  if (check_row(t, "Smooth pixels (blurry)", "##filter", m->settings.linear_filtering != 0))
    launcher_model_toggle_filter(m);
}

void affine_row(LauncherModel *m, const LauncherTheme *t) {
  if (m->offers_affine_filter &&
      check_row(t, "Affine background smoothing", "##affine_filter", m->settings.affine_filter != 0))
    launcher_model_toggle_affine_filter(m);
}

void frame_blend_row(LauncherModel *m, const LauncherTheme *t) {
  if (m->offers_frame_blend &&
      check_row(t, "Frame blending", "##frame_blend", m->settings.frame_blend != 0, kFrameBlendTip))
    launcher_model_toggle_frame_blend(m);
}

// The HD pack folder, shortened from the left to `width` pixels.
void muted_path(const LauncherTheme *t, const char *text, float width) {
  // The buffer limits the shown path to 191 bytes and a terminator, however wide the row is.
  char shown[192];
  elide_left(text, width, shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(muted(t), "%s", shown);
}

void hd_pack_row_compact(LauncherModel *m, const LauncherTheme *t) {
  bool on = m->settings.hd_pack != 0;
  const char *dir = m->settings.hd_pack_dir[0] ? m->settings.hd_pack_dir : T("(not set)");
  // The registered text is the folder, not "on" or "off" as in the rows made by check_row.
  settings_item(items(), "HD texture pack", ImGui::GetFrameHeight(), ImGui::GetFrameHeight(), dir);
  if (ImGui::Checkbox(T("HD texture pack"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, 14);
  // Keeps 78 for the Browse button and one gap, with a floor of 50: with 400 left and a spacing of
  // 8 the path gets 314.
  muted_path(t, dir, std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - t->item_spacing));
  // Measured from the right edge of the content, so the button stays there whatever the length of
  // the path.
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78);
  if (ImGui::Button(T("Browse"), ImVec2(78, 30)) && g_settings_pickers.folder)
    g_settings_pickers.folder(m, T("Select HD pack folder (contains hires.txt)"), [m](const char *path) {
      // A null path changes nothing. The model pointer is captured, so the model has to outlive
      // the picker.
      if (path) launcher_model_set_hdpack_dir(m, path);
    });
}

void compact_layout(LauncherModel *m, const LauncherTheme *t) {
  row_window_scale(m, t);
  if (launcher_model_render_pipeline_offered(m)) render_pipeline_block(m, t);
  row_fullscreen(m, t);
  screen_layout_row(m, t);
  draw_aspect_row(m, t);
  integer_scale_row(m, t);
  // Takes the place of the smooth pixels checkbox, so exactly one of the two rows is drawn.
  if (m->offers_sharp_scaling)
    cycle_row(m, t, "Scaling filter", 180, launcher_model_scaling_filter_label(m), launcher_model_cycle_scaling_filter);
  else
    smooth_pixels_row(m, t);
  affine_row(m, t);
  frame_blend_row(m, t);
  if (m->offers_run_ahead) row_run_ahead(m, t);
  // Only the value 2 means off. A stored 3, Adaptive in the extended layout, therefore shows as a
  // ticked box here.
  if (m->offers_vsync && check_row(t, "VSync", "##vsync", m->settings.vsync != 2, kVsyncTip))
    launcher_model_toggle_vsync(m);
  draw_shader_row(m, t);
  if (m->offers_hd_pack) hd_pack_row_compact(m, t);
}

// Extended layout pieces.

// ---- the extended layout's rows --------------------------------------------

void renderer_row(LauncherModel *m, const LauncherTheme *t) {
  settings_row("Renderer", 150, t, items());
  ImGui::SetNextItemWidth(150);
  const char *label = launcher_model_renderer_label(m);
  shows(label);
  if (ImGui::BeginCombo("##renderer", label)) {
    for (int i = 0; i < launcher_model_renderer_count(m); ++i) {
      const char *l = launcher_model_renderer_label_at(m, i);
      // Skips a renderer without a name. The index isn't renumbered, so the later entries still
      // select the right one.
      if (!l || !*l) continue;
      settings_entry(items(), "##renderer", l, ImGui::GetContentRegionAvail().x);
      ImGui::PushID(i);
      if (ImGui::Selectable(l, i == m->settings.renderer_index)) launcher_model_set_renderer(m, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  } else {
    // Repeats the label in a tooltip, since a long name may not fit the 150 wide combo.
    tooltip_if_hovered(launcher_model_renderer_label(m));
  }
  // Asked for after the combo, so the question is put to the model with this frame's pick already
  // made.
  const char *note = launcher_model_renderer_note(m);
  if (note && *note) ImGui::TextColored(muted(t), "%s", note);
}

void internal_resolution_row(LauncherModel *m, const LauncherTheme *t) {
  settings_row("Internal resolution", 150, t, items());
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##internal_resolution", launcher_model_internal_resolution_label(m))) {
    // Read once before the loop, so all entries are compared with the same index even if one of
    // them is picked on the way.
    const int current = launcher_model_internal_resolution_index(m);
    for (int i = 0; i < launcher_model_internal_resolution_count(m); ++i) {
      const char *l = launcher_model_internal_resolution_label_at(m, i);
      if (!l || !*l) continue;
      settings_entry(items(), "##internal_resolution", l, ImGui::GetContentRegionAvail().x);
      ImGui::PushID(i);
      if (ImGui::Selectable(l, i == current)) launcher_model_set_internal_resolution(m, i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  } else {
    tooltip_if_hovered(T("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                         "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                         "starts.\nNetplay: your view only; other players are unaffected."));
  }
  const char *note = launcher_model_internal_resolution_note(m);
  if (note && *note) {
    // TextWrapped takes no colour, so the muted one is pushed around it; a host's long note then
    // wraps at the window's edge.
    ImGui::PushStyleColor(ImGuiCol_Text, muted(t));
    ImGui::TextWrapped("%s", note);
    ImGui::PopStyleColor();
  }
}

// Turns a stored height into an index for the two tables: 1080 gives 2. A height that isn't in the
// table, say 900, gives 1 and reads as 720p. The setting itself isn't rewritten until an entry is
// picked.
int floor_index(int floor) {
  for (int i = 0; i < 4; ++i)
    if (kFloors[i] == floor) return i;
  return 1;
}

void dynamic_resolution_block(LauncherModel *m, const LauncherTheme *t) {
  LauncherSettings &s = m->settings;
  field_check_row(t, "Dynamic resolution", "##dynamic_resolution", &s.dynamic_resolution,
                  "Steps down when the game misses frame budgets, then returns to full resolution when there is "
                  "room.");
  // Read after the checkbox, so the row for the lowest resolution comes and goes in the same frame
  // as the click.
  if (!s.dynamic_resolution) return;
  settings_row("Lowest resolution", 150, t, items());
  const int current = floor_index(s.dynamic_resolution_floor);
  shows(kFloorLabels[current]);
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##dynamic_resolution_min", kFloorLabels[current])) {
    for (int i = 0; i < 4; ++i) {
      settings_entry(items(), "##dynamic_resolution_min", kFloorLabels[i], ImGui::GetContentRegionAvail().x);
      // Stores the height and not the index: picking "1440p" writes 1440, and "Native" writes 1.
      if (ImGui::Selectable(kFloorLabels[i], i == current)) s.dynamic_resolution_floor = kFloors[i];
    }
    ImGui::EndCombo();
  }
}

void fmv_filter_row(LauncherModel *m, const LauncherTheme *t) {
  settings_row("FMV filtering", 150, t, items());
  // With antialiasing offered but set to 0 samples, the row is fixed at Nearest. The stored filter
  // isn't touched, so it is back once samples are turned on.
  const bool hard = m->offers_antialiasing && m->settings.aa_samples == 0;
  shows(hard ? "Nearest (disabled)" : T(launcher_model_fmv_filter_label(m)));
  ImGui::PushID("fmv_filter");
  if (hard) {
    ImGui::BeginDisabled();
    ImGui::Button(T("Nearest"), ImVec2(150, 30));
    // The button is disabled at this point, so without this flag the explanation would never
    // appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      launcher_tooltip("%s", "Antialiasing is off, so video is presented with hard pixels.");
    ImGui::EndDisabled();
  } else if (ImGui::Button(T(launcher_model_fmv_filter_label(m)), ImVec2(150, 30))) {
    launcher_model_cycle_fmv_filter(m);
  }
  ImGui::PopID();
}

void scanlines_block(LauncherModel *m, const LauncherTheme *t) {
  // The label is drawn here and not by settings_row, so the control follows right after label_gap
  // and isn't pushed to the right edge.
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(muted(t), "%s", T("Scanlines"));
  ImGui::SameLine(0, t->label_gap);
  settings_item(items(), "Scanlines", ImGui::GetFrameHeight(), ImGui::GetFrameHeight(), m->settings.scanlines ? "on" : "off");
  bool on = m->settings.scanlines != 0;
  if (ImGui::Checkbox("##scanlines", &on)) launcher_model_toggle_scanlines(m);
  tooltip_if_hovered("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own "
                     "scanline pitch; cleanest when the\nwindow is at least twice the console's line count tall.");
  // Tested after the toggle, so the strength slider follows the checkbox in the same frame.
  if (!m->settings.scanlines) return;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(muted(t), "%s", T("Scanline strength"));
  ImGui::SameLine(0, t->label_gap);
  ImGui::PushID("scanline_strength");
  int pct = launcher_model_scanline_strength_pct(m);
  settings_item(items(), "Scanline strength", 150, ImGui::GetFrameHeight());
  ImGui::SetNextItemWidth(150);
  // The slider works on a local percentage fetched anew each frame, and the model is told only
  // when it moves. The doubled percent sign prints one, as in "35%".
  if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%")) launcher_model_set_scanline_strength_pct(m, pct);
  ImGui::PopID();
}

void frame_interp_block(LauncherModel *m, const LauncherTheme *t) {
  if (check_row(t, "Frame interpolation", "##fi", m->settings.frame_interp != 0)) launcher_model_toggle_frame_interp(m);
  // Reads the setting again after the toggle, so the target row appears or goes away together with
  // the click.
  if (m->settings.frame_interp)
    cycle_row(m, t, "Presentation target", 150, launcher_model_interp_fps_label(m), launcher_model_cycle_interp_fps);
}

void vsync_combo_row(LauncherModel *m, const LauncherTheme *t) {
  settings_row("VSync", 150, t, items());
  shows(T(launcher_model_vsync_label(m)));
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##vsync_mode", T(launcher_model_vsync_label(m)))) {
    for (const Choice &c : kVsync) {
      settings_entry(items(), "##vsync_mode", c.label, ImGui::GetContentRegionAvail().x);
      // Calls the setter only on a pick, unlike combo_row, which calls its setter every frame.
      if (ImGui::Selectable(T(c.label), c.value == m->settings.vsync)) launcher_model_set_vsync(m, c.value);
    }
    ImGui::EndCombo();
  } else {
    tooltip_if_hovered(kVsyncModeTip);
  }
}

void rewind_block(LauncherModel *m, const LauncherTheme *t) {
  if (check_row(t, "Rewind", "##rewind_enabled", m->settings.rewind_enabled != 0,
                "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
                "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off "
                "frees that immediately."))
    launcher_model_toggle_rewind_enabled(m);
  // After this frame's change, so the rows turn off in the same frame.
  const bool off = m->settings.rewind_enabled == 0;
  // The two rows are disabled and not hidden, so the panel keeps its height when rewind is
  // switched. Their values can still be read.
  if (off) ImGui::BeginDisabled();
  cycle_row(m, t, "Rewind buffer", 150, launcher_model_rewind_depth_label(m), launcher_model_cycle_rewind_depth,
            nullptr,
            "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of machine "
            "state.\nTakes effect on the next launch.");
  cycle_row(m, t, "Rewind interval", 150, launcher_model_rewind_interval_label(m),
            launcher_model_cycle_rewind_interval, nullptr,
            "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this is "
            "sparser.\nTakes effect on the next launch.");
  if (off) ImGui::EndDisabled();
}

// The last component of a folder: the text after the last separator that
// has a character after it, so a trailing separator stays with its name.
std::string last_component(const char *dir) {
  const size_t n = strlen(dir);
  // Counts down from the last character; testing before the decrement keeps the unsigned index
  // from wrapping, and an empty text skips the loop. In "C:/packs/hd/" the final separator has
  // nothing after it, so the search goes on to the one before "hd" and returns "hd/".
  for (size_t i = n; i-- > 0;)
    if ((dir[i] == '/' || dir[i] == '\\') && i + 1 < n) return std::string(dir + i + 1);
  // Without a usable separator the whole text is the name.
  return dir;
}

void hd_textures_row_extended(LauncherModel *m, const LauncherTheme *t) {
  bool on = m->settings.hd_pack != 0;
  const char *dir = m->settings.hd_pack_dir;
  // Only the last part of the folder is shown; the full path is in the tooltip below.
  const std::string shown = dir[0] ? last_component(dir) : std::string(T("(none selected)"));
  settings_item(items(), "HD textures", ImGui::GetFrameHeight(), ImGui::GetFrameHeight(), shown.c_str());
  if (ImGui::Checkbox(T("HD textures"), &on)) launcher_model_toggle_hdpack(m);
  ImGui::SameLine(0, 14);
  // This row has no Browse button, so the name may use all the width that is left.
  muted_path(t, shown.c_str(), ImGui::GetContentRegionAvail().x);
  // Refers to the text that muted_path has just drawn, which must stay the last item before this
  // test.
  if (dir[0] && ImGui::IsItemHovered()) launcher_tooltip("%s", dir);
}

// The folder the presets are read from, computed on the first scan.
std::string s_root;
// A flag of its own, because an empty s_root can also be a root that was set on purpose.
bool s_root_known = false;

// ---- the settings rows, the extended layout and the panel ------------------

const std::string &preset_root() {
  // Resolves the folder on first use and keeps it. The result is a reference to s_root, so it
  // changes when shader_presets_use_root is called; a caller that needs a stable value takes a
  // copy.
  if (!s_root_known) {
    s_root = asset("assets/shaders");
    s_root_known = true;
  }
  return s_root;
}

std::string percent_encoded_file_url(const std::string &path) {
  std::string out = "file://";
  // The unsigned type matters: a UTF-8 byte above 127 would be negative as a signed char, which
  // isalnum doesn't accept and which would print as more than two hex digits.
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/-._~", c)) {
      out += (char)c;
    } else {
      // Exactly enough for the percent sign, two digits and the terminator.
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

// The table through which the rows open the file picker, the folder picker and the file manager,
// in that order. The entries can be replaced, and the rows test an entry before calling it, so an
// empty one just makes its button do nothing. The callbacks must accept a null path as "no
// choice".
SettingsPickers g_settings_pickers = {
    [](LauncherModel *m, const char *title, std::vector<std::string> patterns, const char *label,
       std::function<void(const char *)> done) { ui_pick_file(m, title, std::move(patterns), label, std::move(done)); },
    [](LauncherModel *m, const char *title, std::function<void(const char *)> done) {
      ui_pick_folder(m, title, std::move(done));
    },
    [](const std::string &path) { launcher_open_url(percent_encoded_file_url(path).c_str(), nullptr); },
};

// Draws the translated label and leaves the cursor where the control belongs, so the caller must
// draw the control next. The entry it registers carries the untranslated label and a rectangle of
// w by h from that position.
void settings_row(const char *label, float w, const LauncherTheme *t, std::vector<SettingsItem> *out, float h) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", T(label));
  // Puts the cursor directly behind the label, so the width measured next is what remains to its
  // right.
  ImGui::SameLine(0, 0);
  // Moves the control against the right edge. With 400 left and a width of 150 it skips 250; with
  // only 120 left the difference is negative, and label_gap keeps the control off the label.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(t->label_gap, ImGui::GetContentRegionAvail().x - w));
  if (out) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    out->push_back({label, p, ImVec2(p.x + w, p.y + h)});
  }
}

void settings_item(std::vector<SettingsItem> *out, const char *label, float w, float h, const char *text) {
  // A caller that keeps no list passes null, and nothing is registered.
  if (!out) return;
  // Only reads the cursor, so the layout is the same with or without a list. The call has to come
  // just before the control whose place it records.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  out->push_back({label, p, ImVec2(p.x + w, p.y + h), text ? text : ""});
}

// Registers a list entry under the combo's ID and its own text, as in "##fullscreen/Borderless",
// so equal words in two lists stay distinct.
void settings_entry(std::vector<SettingsItem> *out, const char *list, const char *text, float w) {
  settings_item(out, (std::string(list) + "/" + text).c_str(), w, ImGui::GetTextLineHeight());
}

void row_window_scale(LauncherModel *m, const LauncherTheme *t) {
  // A stored scale below 1 is read as 1. As combo_row passes the current value to the setter, the
  // model is handed that 1 as soon as the row is drawn.
  combo_row(m, t, "Window scale", "##window_scale", std::max(1, m->settings.window_scale), kScaleChoices, 6,
            launcher_model_set_scale);
}

void row_fullscreen(LauncherModel *m, const LauncherTheme *t) {
  combo_row(m, t, "Fullscreen", "##fullscreen", m->settings.fullscreen, kFullscreenChoices, 3,
            launcher_model_set_fullscreen);
}

void row_run_ahead(LauncherModel *m, const LauncherTheme *t) {
  combo_row(m, t, "Run-ahead", "##run_ahead", m->settings.run_ahead, kRunAheadChoices, 5, launcher_model_set_run_ahead,
            kRunAheadTip);
}

void draw_aspect_row(LauncherModel *m, const LauncherTheme *t) {
  if (!m) return;
  // Needs either a list from the host with at least one usable choice or a mask that isn't zero.
  if (!((m->host.aspect_list && m->aspect_choice_count > 0) || m->host.aspect_mask)) return;
  const char *label = m->host.aspect_label && *m->host.aspect_label ? m->host.aspect_label : T("Aspect ratio");
  // The marker counts towards the width, so button and marker together end at the right edge. A
  // marker 90 wide makes 90 + 8 + 180 = 278.
  const float w = m->aspect_experimental ? ImGui::CalcTextSize("EXPERIMENTAL").x + 8 + 180 : 180;
  // The host's label is shown as it stands.
  ImGui::AlignTextToFramePadding();
  // settings_row would pass the label through T, which is why its steps are repeated here for the
  // host's own text.
  ImGui::TextColored(muted(t), "%s", label);
  ImGui::SameLine(0, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(t->label_gap, ImGui::GetContentRegionAvail().x - w));
  // Registered under a fixed name, so the entry can be found whatever label the host gives the
  // row.
  settings_item(items(), "Aspect ratio", 180, 30, launcher_model_aspect_label(m));
  ImGui::PushID("aspect_ratio");
  if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(180, 30))) launcher_model_cycle_aspect(m);
  ImGui::PopID();
  if (m->aspect_experimental) {
    ImGui::SameLine(0, 8);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme_colour(t->warn), "%s", "EXPERIMENTAL");
  }
  // Belongs to the item drawn last: the EXPERIMENTAL marker when there is one, otherwise the
  // button.
  if (m->host.aspect_note && *m->host.aspect_note) tooltip_if_hovered(m->host.aspect_note);
}

void draw_extended_layout(LauncherModel *m, const LauncherTheme *t) {
  // A host that offers window sizes gets those in place of the whole-number scale, never both.
  if (m->offers_window_size)
    cycle_row(m, t, "Window size", 150, launcher_model_window_size_label(m), launcher_model_cycle_window_size);
  else
    row_window_scale(m, t);
  integer_scale_row(m, t);
  if (launcher_model_renderer_offered(m)) renderer_row(m, t);
  // An offered internal resolution replaces the supersampling row, even when the host offers both.
  if (launcher_model_internal_resolution_offered(m))
    internal_resolution_row(m, t);
  else if (m->offers_supersampling)
    cycle_row(m, t, "Supersampling", 150, launcher_model_supersampling_label(m), launcher_model_cycle_supersampling,
              "supersampling",
              "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
              "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  // Depends on the renderer and the internal resolution, both read after their rows above. A pick
  // there shows or hides this block in the same frame.
  if (m->offers_dynamic_resolution && m->settings.renderer_index == 1 && m->settings.internal_resolution != 1)
    dynamic_resolution_block(m, t);
  row_fullscreen(m, t);
  screen_layout_row(m, t);
  draw_aspect_row(m, t);
  // Exactly one filter row is drawn: sharp scaling comes first, then texture filtering, and the
  // smooth pixels checkbox is what remains.
  if (m->offers_sharp_scaling)
    cycle_row(m, t, "Scaling filter", 150, launcher_model_scaling_filter_label(m), launcher_model_cycle_scaling_filter);
  else if (m->offers_texture_filter)
    cycle_row(m, t, "Texture filtering", 150, launcher_model_texture_filter_label(m),
              launcher_model_toggle_texture_filter);
  else
    smooth_pixels_row(m, t);
  frame_blend_row(m, t);
  if (m->offers_antialiasing)
    cycle_row(m, t, "Antialiasing", 150, launcher_model_aa_label(m), launcher_model_cycle_aa, "antialiasing");
  if (m->offers_fmv_filter) fmv_filter_row(m, t);
  affine_row(m, t);
  draw_shader_row(m, t);
  if (m->offers_perspective_textures &&
      check_row(t, "Perspective textures", "##persptex", m->settings.perspective_textures != 0))
    launcher_model_toggle_perspective_texturing(m);
  // The perspective tooltip shows at once.
  if (m->offers_perspective_textures && ImGui::IsItemHovered())
    launcher_tooltip("%s", "Interpolates textures with perspective, which stops large floors and walls from "
                            "warping as the camera moves.\n\nApplied only to polygons the runtime can prove came "
                            "from the 3D pipeline, so 2D art and menus are left alone.");
  // cycle_row takes a plain function pointer, and a lambda that captures nothing converts to one.
  if (m->offers_screen_model)
    cycle_row(m, t, "Screen model", 220, launcher_model_screen_kind_label(m),
              [](LauncherModel *mm) { launcher_model_cycle_screen_kind(mm); });
  if (m->offers_scanlines) scanlines_block(m, t);
  // Left out for renderer index 0 even when the host offers it.
  if (m->offers_frame_interp && m->settings.renderer_index != 0) frame_interp_block(m, t);
  if (m->offers_vsync) vsync_combo_row(m, t);
  if (m->offers_skip_fmv && check_row(t, "Skip FMVs", "##skipfmv", m->settings.skip_fmv != 0))
    launcher_model_toggle_skip_fmv(m);
  if (m->offers_rewind) rewind_block(m, t);
  if (m->offers_run_ahead) row_run_ahead(m, t);
  if (m->offers_hd_pack) hd_textures_row_extended(m, t);
}

void draw_display_controls(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked(T("DISPLAY"));
  // Comes before the other rows, so they already draw with the settings of a preset picked in this
  // frame.
  if (launcher_model_quality_offered(m)) graphics_preset_block(m, t);
  if (extended_offered(m))
    draw_extended_layout(m, t);
  else
    compact_layout(m, t);
}

// The frame around one panel: empties the list, opens a child window, lets draw fill it and
// registers the panel's own rectangle at the end. With grow the child takes its height from the
// content; without it the child fills the available space and doesn't scroll.
void settings_panel(const char *id, bool grow, std::vector<SettingsItem> *out, const std::function<void()> &draw) {
  // The entries hold screen positions, so last frame's must go before the rows add new ones.
  out->clear();
  bool visible;
  if (grow)
    visible = begin_child_auto_y(id, 0, 0, true);
  else
    visible = ImGui::BeginChild(id, ImVec2(0, 0), true,
                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | kLayoutChild);
  if (visible) draw();
  // Each begin needs its own end, and the end is called even when the child isn't visible, as
  // ImGui requires for child windows.
  if (grow)
    end_child_auto_y();
  else
    ImGui::EndChild();
  // Once the child has ended it counts as the last item, so these two calls give the panel's outer
  // rectangle. It has to stay after the end call.
  out->push_back({"##panel", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ""});
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *t) {
  settings_panel("disp", settings_display_offered(m) || !launcher_frame().settings_two_col, items(),
                 [&] { draw_display_controls(m, t); });
}

// Shader presets.

// ---- the shader row --------------------------------------------------------

void shader_presets_use_root(const char *root) {
  // A given root, even an empty one, is used as it stands. Null clears the flag, so the next
  // preset_root call works out the default folder again.
  s_root_known = root != nullptr;
  s_root = root ? root : "";
}

// Replaces the whole list, so pointers and references to earlier entries or their names are no
// longer valid after it.
void refresh_shader_presets() { g_shader_presets = shader_presets_scan(preset_root()); }

// Supplies the asset folder as the base for the comparison, so callers need only the two paths.
bool shader_path_matches(const std::string &entry, const std::string &configured) {
  return shader_path_matches_under(asset(""), entry, configured);
}

namespace {

void store_preset(LauncherModel *m, const ShaderPresetEntry &e) {
  std::error_code ec;
  // The overload with an error code doesn't throw. If the working directory can't be read, an
  // empty one is passed on below.
  const std::string cwd = std::filesystem::current_path(ec).generic_string();
  const std::string stored = shader_preset_store_path(m->host.system_name, preset_root(), ec ? "" : cwd, e.path);
  launcher_model_set_shader_path(m, stored.c_str());
}

}  // namespace

void draw_shader_row(LauncherModel *m, const LauncherTheme *t) {
  if (!m || !m->offers_shaders) return;
  const char *path = m->settings.shader_path;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(muted(t), "%s", T("Shader"));
  ImGui::SameLine(0, t->label_gap);
  const float a = ImGui::GetContentRegionAvail().x, sp = t->item_spacing;
  // Scanned in each frame that draws the row, since the closed combo also needs the preset names
  // to find its text.
  refresh_shader_presets();
  const char *closed = T("None");
  bool custom = false;
  if (*path) {
    // A configured path counts as custom until an entry in the list matches it; the first match
    // supplies the name and ends the search.
    closed = T("Custom");
    custom = true;
    for (const ShaderPresetEntry &e : g_shader_presets)
      if (shader_path_matches(e.path, path)) {
        closed = e.name.c_str();
        custom = false;
        break;
      }
    // A preset named "Custom" reads as the word too.
    custom = custom || strcmp(closed, "Custom") == 0;
  }
  // The text may point into a name held by g_shader_presets. The scan inside the open list
  // replaces those strings, so the caption needs its own copy.
  const std::string closed_text = closed;  // the list below is scanned again
  // What the three buttons (78, 72 and 64) and three gaps leave over, but at least 120. With 600
  // available and a spacing of 8 that is 600 - 214 - 24 = 362.
  const float w = std::max(120.0f, a - 78 - 72 - 64 - 3 * sp);
  settings_item(items(), "Shader", w, ImGui::GetFrameHeight(), closed_text.c_str());
  ImGui::SetNextItemWidth(w);
  if (ImGui::BeginCombo("##shader_preset", closed_text.c_str())) {
    refresh_shader_presets();
    settings_entry(items(), "##shader_preset", "None", ImGui::GetContentRegionAvail().x);
    if (ImGui::Selectable(T("None"), !*path)) launcher_model_clear_shader_path(m);
    if (!*path) ImGui::SetItemDefaultFocus();
    for (size_t i = 0; i < g_shader_presets.size(); ++i) {
      const ShaderPresetEntry &e = g_shader_presets[i];
      const bool selected = *path && shader_path_matches(e.path, path);
      settings_entry(items(), "##shader_preset", e.name.c_str(), ImGui::GetContentRegionAvail().x);
      // The index serves as the ID, because two presets may have the same name. The tooltip with
      // the path tells such a pair apart.
      ImGui::PushID((int)i);
      // A preset from the list goes through store_preset, which works out the form of the path to
      // keep from the root and the working directory.
      if (ImGui::Selectable(e.name.c_str(), selected)) store_preset(m, e);
      ImGui::PopID();
      if (ImGui::IsItemHovered()) launcher_tooltip("%s", e.path.c_str());
    }
    // Shown ticked but disabled: it tells that the path matches no listed preset, and there is
    // nothing to pick.
    if (*path && custom) {
      settings_entry(items(), "##shader_preset", "Custom", ImGui::GetContentRegionAvail().x);
      ImGui::BeginDisabled();
      ImGui::Selectable(T("Custom"), true);
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  } else if (*path && ImGui::IsItemHovered()) {
    launcher_tooltip("%s", path);
  }
  ImGui::SameLine(0, sp);
  const bool browse = ImGui::Button(T("Browse"), ImVec2(78, 30));
  ui_item_mark("settings/shader/browse");
  if (browse && g_settings_pickers.file)
    g_settings_pickers.file(m, T("Select GLSL shader"), {"*.glsl", "*.glslp"}, T("GLSL shader (.glsl .glslp)"),
                            [m](const char *picked) {
                              // A picked file is handed over exactly as the picker returned it,
                              // without the conversion that list entries get. Null means no
                              // change.
                              if (picked) launcher_model_set_shader_path(m, picked);
                            });
  ImGui::SameLine(0, sp);
  if (ImGui::Button(T("Folder"), ImVec2(72, 30))) {
    const std::string dir = preset_root();
    std::error_code ec;
    // Creates the folder first, so that there is something to open before the first preset has
    // been added.
    std::filesystem::create_directories(dir, ec);  // a failure is ignored
    if (g_settings_pickers.open_folder) g_settings_pickers.open_folder(dir);
  }
  tooltip_if_hovered("Open assets/shaders to add presets.");
  ImGui::SameLine(0, sp);
  // Kept in a local because Clear can empty the path between the two tests. Testing the path again
  // would then call EndDisabled without its BeginDisabled.
  const bool none = !*m->settings.shader_path;
  if (none) ImGui::BeginDisabled();
  if (ImGui::Button(T("Clear"), ImVec2(64, 30))) launcher_model_clear_shader_path(m);
  if (none) ImGui::EndDisabled();
}

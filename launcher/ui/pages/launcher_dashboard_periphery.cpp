// The system section, the identity, input and light-sensor panels, the assist
// tools page and the setup wizard's decisions.
// Hosts: hosts that offer these panels (other consoles' hosts); this title's descriptor offers none.
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "launcher/ui/launcher_frame.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <functional>
#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"


namespace {

// Draws the panels for the BIOS, online name, input switches, light sensor and assist shortcuts,
// and keeps the decisions behind them in small functions that read the model. In each frame a
// panel asks those functions what to show, draws it, and passes most clicks to launcher_model
// functions; a few fields are edited in place. The input, solar and assist panels also list what
// they show in the registry group "periphery". Each clears that group before filling it, so it
// describes the one drawn last.
void row(const char *text) { ui_items("periphery").push_back(UiItem{text, {}, {}, text}); }

// Tries the needle at each position of the text and stops at the text's end. An empty needle is
// found in any text that is not empty itself.
bool contains_nocase(const char *hay, const char *needle) {
  const size_t n = strlen(needle);
  for (const char *p = hay; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && tolower((unsigned char)p[i]) == tolower((unsigned char)needle[i])) ++i;
    if (i == n) return true;
  }
  return false;
}

// A missing model, profile or id counts as no match, so such hosts take the general branches.
bool is_profile(const LauncherModel *m, const char *id) {
  return m && m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// With when_disabled the tooltip also shows on a greyed item, which ImGui otherwise reports as not
// hovered.
void tooltip(const char *text, bool when_disabled = false) {
  if (ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) launcher_tooltip("%s", text);
}

// A tooltip after the normal hover delay, wrapped at 320 (1.86 has no
// delayed-hover flag: the item's hover time stands in).
void delayed_tooltip(const char *text) {
  // The timer is in seconds and comes from ImGui's internal context, which is why imgui_internal.h
  // is included.
  if (!ImGui::IsItemHovered() || ImGui::GetCurrentContext()->HoveredIdTimer < 0.5f) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(320);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// Pushes the next control right so that one `w` wide ends at the right edge.
void align_right(float w) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // With 300 available and a width of 200 the control moves 100 to the right. When it does not fit
  // it stays where it is and is not pulled left over its label.
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
}

void row_label(const LauncherTheme &t, const char *label) {
  // Lowers the text to the baseline of a framed control, so label and button line up.
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T(label));
  ImGui::SameLine(0, t.label_gap);
}

}  // namespace

// Looks for parts of the name without regard to case, and the first family that matches wins. A
// null, empty or unmatched name gives kOther.
SetupFamily setup_family(const char *name) {
  if (!name || !*name) return SetupFamily::kOther;
  if (contains_nocase(name, "PLAYSTATION") || contains_nocase(name, "psx") || contains_nocase(name, "ps1"))
    return SetupFamily::kPlayStation;
  if (contains_nocase(name, "GAME BOY ADVANCE") || contains_nocase(name, "gba")) return SetupFamily::kGameBoyAdvance;
  if (contains_nocase(name, "SUPER NINTENDO") || contains_nocase(name, "snes")) return SetupFamily::kSuperNintendo;
  return SetupFamily::kOther;
}

// Needs one disc to start from and one still missing: 1 of 3 is enabled, 0 of 3 and 3 of 3 are
// not, and a single-disc game cannot be.
bool setup_find_discs_enabled(int located, int total) { return located >= 1 && located < total; }

// Case matters here. "WARNING" counts at the start of the text, the other two phrases anywhere in
// it.
bool progress_status_is_warning(const char *s) {
  if (!s) return false;
  return !strncmp(s, "WARNING", 7) || strstr(s, "Do not close") || strstr(s, "DO NOT");
}

// Returns the text unchanged when it fits, else the longest beginning that fits together with the
// "…". The search relies on a longer beginning never being lower than a shorter one. If not even
// one character fits, the "…" alone comes back.
std::string progress_status_fit(const char *status, float wrap_width, float max_height) {
  std::string s = status ? status : "";
  auto height = [&](const std::string &x) { return ImGui::CalcTextSize(x.c_str(), nullptr, false, wrap_width).y; };
  if (height(s) <= max_height) return s;
  // The character boundaries of the text (never inside a UTF-8 sequence).
  std::vector<size_t> cuts;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || ((unsigned char)s[i] & 0xC0) != 0x80) cuts.push_back(i);
  size_t lo = 0, hi = cuts.size() - 1;  // cuts[lo] fits, cuts[hi] may not
  while (lo < hi) {
    // Rounded up because lo takes the value of mid. With lo 3 and hi 4, rounding down would give 3
    // again and the loop would not end.
    const size_t mid = (lo + hi + 1) / 2;
    if (height(s.substr(0, cuts[mid]) + "…") <= max_height) lo = mid;
    else hi = mid - 1;
  }
  return s.substr(0, cuts[lo]) + "…";
}

// The picker title of a host that names its BIOS: "Select <name>".
const char *named_bios_picker_title(const LauncherModel *m) {
  // One static buffer serves all calls, so the result holds until the next call and must be copied
  // to be kept.
  static char title[160];
  snprintf(title, sizeof title, "Select %s", m && m->host.bios_name ? m->host.bios_name : "");
  return title;
}

// Decides the whole BIOS row without drawing it. A host that names its BIOS gets a status line and
// a search tooltip; the others get texts chosen by profile.
BiosRowState system_bios_row(const LauncherModel *m, float content_width, float spacing) {
  BiosRowState r;
  const bool has_path = m->settings.bios_path[0] != 0;
  if (m->host.bios_name) {
    r.button = "Select BIOS...";
    r.picker_title = named_bios_picker_title(m);
    // 120 is the button width draw_system_controls uses for this kind of host, and both must
    // change together. A content width of 400 with a spacing of 8 leaves 272 for the file; it does
    // not go below 50.
    r.file_width = std::max(50.0f, content_width - 120 - spacing);
    // The path is shown as it is; the two fallback texts go through T.
    r.file = has_path ? m->settings.bios_path : T(m->bios_ok ? "Found automatically" : "Not selected");
    r.file_muted = !has_path;
    // A note from the model replaces the general "OK" or "required" text. A BIOS that is accepted
    // but carries a warning note still counts as not ok for the colour.
    if (m->bios_note[0]) r.status = m->bios_note;
    else r.status = std::string(m->host.bios_name) + " " + T(m->bios_ok ? "OK" : "required");
    r.status_ok = m->bios_ok && !m->bios_note_warn;
    r.clear_shown = has_path;
    char tip[256];
    snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
             m->host.bios_name);
    r.clear_tooltip = tip;
    return r;
  }
  const bool gba = is_profile(m, "gba"), psx = is_profile(m, "psx");
  r.button = "Browse";
  r.picker_title = gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file";
  // 96 is the width of the Browse button in draw_system_controls.
  r.file_width = std::max(50.0f, content_width - 96 - spacing);
  r.file = has_path ? m->settings.bios_path : T(gba ? "Retail GBA BIOS required" : "OpenBIOS");
  r.file_muted = !has_path;
  // The psx profile keeps its OpenBIOS button on show and greys it while no file is chosen. The
  // other profiles get a Clear button, and that only when there is a file to forget.
  if (psx) {
    r.use_openbios_shown = true;
    r.use_openbios_enabled = has_path;
    r.use_openbios_tooltip = has_path ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.";
  } else if (has_path) {
    r.clear_shown = true;
    r.clear_tooltip = gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                          : "Stop using this BIOS and go back to the one included with this build.";
  }
  return r;
}

// Needs a loaded ROM with a known size, where "--" stands for unknown, and no running job. The tip
// may be null. When both reasons apply, the running job is the one named.
bool system_pgo_enabled(const LauncherModel *m, const char **tip) {
  const bool ok = m->rom_loaded && strcmp(m->rom_size_label, "--") != 0 && !m->job_running;
  if (tip)
    *tip = ok ? "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated C (no setup wizard)."
              : m->job_running ? "A build job is already running." : "Select a disc image first.";
  return ok;
}

// Zero and negative values mean not set and show as 900; a stored 650 shows as 650.
int solar_full_sun_shown(int stored) { return stored <= 0 ? 900 : stored; }

// Profiles other than psx have the column in any case. For psx, player 1 must be set to a gamepad,
// which is source 2, and that gamepad must be among the connected ones.
bool assist_pad_column_available(const LauncherModel *m) {
  if (!m || !m->profile || !is_profile(m, "psx")) return true;
  if (m->settings.player_source[0] != 2) return false;
  const char *guid = m->settings.pad_guid[0];
  for (int i = 0; i < launcher_frame().pad_count; ++i) {
    // An id of 0 marks a slot that cannot match.
    if (launcher_frame().pads[i].id != 0 && (int32_t)launcher_frame().pads[i].id == m->pad_device[0]) return true;
    // A pad whose id has changed is still found by its GUID. Both sides must have one, so two
    // empty GUIDs do not match.
    if (guid[0] && launcher_frame().pads[i].guid[0] && strcmp(launcher_frame().pads[i].guid, guid) == 0) return true;
  }
  return false;
}

std::string assist_pad_text(const LauncherModel *m, int code) {
  char label[96];
  settings_pad_label(code, label, sizeof label);
  // For psx the codes 1 to 999 are single buttons that fire with Select held, so the label says
  // so. assist_chord_hint_shown tests the same range.
  if (is_profile(m, "psx") && code >= 1 && code <= 999) return std::string("select + ") + label;
  return label;
}

bool assist_chord_hint_shown(const LauncherModel *m) {
  if (!m || m->assist_count <= 0 || !is_profile(m, "psx")) return false;
  // Stops at eight entries whatever assist_count says, as the shortcut table does. One
  // single-button bind is enough for the hint.
  for (int i = 0; i < m->assist_count && i < 8; ++i)
    if (m->settings.assist_pad_binds[i] >= 1 && m->settings.assist_pad_binds[i] <= 999) return true;
  return false;
}

void request_bios_picker(LauncherModel *m, const char *title, bool in_wizard) {
  PickRequest r;
  r.title = title && *title ? title : "Select BIOS file";
  // The host's patterns are used when it gives a list with entries, and null entries in it are
  // passed over. Otherwise the general pair of patterns applies.
  if (m->host.bios_patterns && m->host_bios_pattern_count > 0) {
    for (int i = 0; i < m->host_bios_pattern_count; ++i)
      if (m->host.bios_patterns[i]) r.patterns.push_back(m->host.bios_patterns[i]);
    r.filter_label = m->host.bios_filter_label ? m->host.bios_filter_label : "BIOS image";
  } else {
    r.patterns = {"*.bin", "*.rom"};
    r.filter_label = "BIOS image (.bin .rom)";
  }
  if (m->settings.bios_path[0]) r.start_path = m->settings.bios_path;
  r.embed = in_wizard;
  r.done = [m](const char *path) {
    // A null path means the picker was cancelled, and the chosen BIOS stays as it was. The
    // callback holds the model pointer, so the model must outlive the picker.
    if (path) launcher_model_request_bios_path(m, path);
  };
  ui_pick(m, std::move(r));
}

void draw_system_controls(LauncherModel *m, const LauncherTheme &t) {
  eyebrow_tracked(T("SYSTEM"));
  // Popped at the end of the function. A return added in between would leave the style stack
  // unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
  const BiosRowState r = system_bios_row(m, ImGui::GetContentRegionAvail().x, t.item_spacing);
  const float bw = m->host.bios_name ? 120 : 96;
  row_label(t, "BIOS");
  char shown[192];
  // The path is shortened to the width system_bios_row worked out, which keeps the button's place
  // free.
  elide_left(r.file.c_str(), r.file_width, shown, sizeof shown);
  ImGui::TextColored(theme_colour(r.file_muted ? t.text_muted : t.text), "%s", shown);
  ImGui::SameLine();
  align_right(bw);
  if (ImGui::Button(T(r.button), ImVec2(bw, 34))) request_bios_picker(m, r.picker_title.c_str(), false);
  if (m->host.bios_name) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(theme_colour(r.status_ok ? t.ok : t.warn), "%s", r.status.c_str());
    ImGui::PopTextWrapPos();
  }
  if (r.clear_shown || r.use_openbios_shown) {
    // Without a named BIOS the button lines up under the file name. A label 30 wide with a gap of
    // 12 moves it 42 to the right. With a named BIOS it stands at the left edge, under the status
    // line.
    if (!m->host.bios_name) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::CalcTextSize(T("BIOS")).x + t.label_gap);
    // system_bios_row sets at most one of the two flags, so this is a plain choice between them.
    // The optimise block sits in the other branch and so appears for the psx profile alone.
    if (r.clear_shown) {
      if (ImGui::Button(T("Clear"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      tooltip(T(r.clear_tooltip.c_str()));
    } else {
      // Called with a condition, so the matching EndDisabled can follow in both cases.
      ImGui::BeginDisabled(!r.use_openbios_enabled);
      if (ImGui::Button(T("Use OpenBIOS"), ImVec2(0, 34))) launcher_model_request_bios_path(m, "");
      ImGui::EndDisabled();
      tooltip(T(r.use_openbios_tooltip), true);
      if (m->host.optimise) {
        ImGui::Dummy(ImVec2(0, 14));
        ImGui::PushTextWrapPos(0);
        ImGui::TextColored(theme_colour(t.text_muted), "%s",
                           T("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                             "for rollback netplay — each peer may optimize independently."));
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0, 8));
        const char *tip = nullptr;
        // One call gives both the button's state and its tooltip text, so the two cannot disagree.
        const bool ok = system_pgo_enabled(m, &tip);
        ImGui::BeginDisabled(!ok);
        if (ImGui::Button(T("Optimize FMV Playback"), ImVec2(0, 34))) launcher_model_request_pgo_optimize(m);
        ImGui::EndDisabled();
        tooltip(T(tip), true);
      }
    }
  }
  ImGui::PopStyleVar();
}

void panel_system_draw(LauncherModel *m, const LauncherTheme *t) {
  if (begin_child_auto_y("system", 0, 0, true)) draw_system_controls(m, *t);
  // Called whatever the begin call returned, as ImGui child windows require.
  end_child_auto_y();
}

void panel_identity_draw(LauncherModel *m, const LauncherTheme *t) {
  if (begin_child_auto_y("identity", 0, 0, true)) {
    eyebrow_tracked(T("ONLINE"));
    ImGui::TextUnformatted(T("Player name"));
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Edits the model's buffer in place, so there is no separate save step. The size given
    // includes the closing zero.
    ImGui::InputTextWithHint("##identity_name", T("console default"), m->online_name, sizeof m->online_name);
    tooltip(T("The name other players see online (the console nickname). Leave empty for the default."));
    if (m->identity_note && *m->identity_note) {
      ImGui::Dummy(ImVec2(0, 4));
      ImGui::PushTextWrapPos(0);
      ImGui::TextColored(theme_colour(t->text_muted), "%s", m->identity_note);
      ImGui::PopTextWrapPos();
    }
  }
  end_child_auto_y();
}

void panel_input_draw(LauncherModel *m, const LauncherTheme *t) {
  if (begin_child_auto_y("input", 0, 0, true)) {
    eyebrow_tracked(T("INPUT"));
    // Cleared inside the condition, so a panel that is not visible leaves the group as it was.
    ui_items("periphery").clear();
    bool drawn = false;
    if (launcher_model_multitap_available(m)) {
      bool on = launcher_model_multitap_enabled(m) != 0;
      row("Multitap");
      // The model offers a toggle and not a setter, so its state is read again and the call is
      // made only if it differs from the checkbox. Otherwise a change could be turned back.
      if (ImGui::Checkbox("Multitap", &on) && on != (launcher_model_multitap_enabled(m) != 0))
        launcher_model_toggle_multitap(m);
      delayed_tooltip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                      "ports. Netplay lobbies with 3 or more players always use multitap.");
      drawn = true;
    }
    if (launcher_model_multitap_analog_available(m)) {
      // The gap comes only after an earlier switch, so a panel whose first switch is missing has
      // no empty space at the top. The comma keeps both calls under the one condition.
      if (drawn) ImGui::Dummy(ImVec2(0, t->item_spacing)), row("gap");
      bool on = launcher_model_multitap_analog_enabled(m) != 0;
      row("Multitap analog (hack)");
      if (ImGui::Checkbox("Multitap analog (hack)", &on) && on != (launcher_model_multitap_analog_enabled(m) != 0))
        launcher_model_toggle_multitap_analog(m);
      delayed_tooltip("Allow DualShock sticks on multitap tap seats (not faithful — many titles expect digital taps). "
                      "Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.");
      drawn = true;
    }
    if (launcher_model_virtual_stylus_available(m)) {
      if (drawn) ImGui::Dummy(ImVec2(0, t->item_spacing)), row("gap");
      bool on = launcher_model_virtual_stylus_enabled(m) != 0;
      row("Virtual Stylus");
      if (ImGui::Checkbox("Virtual Stylus", &on) && on != (launcher_model_virtual_stylus_enabled(m) != 0))
        launcher_model_toggle_virtual_stylus(m);
    }
  }
  end_child_auto_y();
}

namespace {

// One postal-code or country editor row of the solar panel.
void solar_text_row(LauncherModel *m, const LauncherTheme &t, const char *label, const char *id, LauncherTextEdit &e,
                    size_t size, const char *stored, const char *empty_text, float min_width,
                    const char *save, const char *cancel, const char *edit,
                    void (*set)(LauncherModel *, const char *)) {
  row_label(t, label);
  if (e.editing) {
    row(id);
    // 156 is the width of the two 78-wide buttons, and two gaps come on top. With 400 available
    // and a spacing of 8 the field gets 400 - 156 - 16 = 228, but not less than min_width.
    const float w = std::max(min_width, ImGui::GetContentRegionAvail().x - 156 - 2 * t.item_spacing);
    ImGui::SetNextItemWidth(w);
    // With this flag InputText returns true on Enter and not on each keystroke, so typing alone
    // saves nothing.
    const bool enter = ImGui::InputText(id, e.text, size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0, t.item_spacing);
    const bool saved = ImGui::Button(T(save), ImVec2(78, 28));
    ImGui::SameLine(0, t.item_spacing);
    if (ImGui::Button(T(cancel), ImVec2(78, 28))) launcher_text_edit_end(&e);
    // Acted on after all three controls are drawn, so the row stays complete in the frame that
    // closes it. The setter runs before the edit ends because it reads the edit's text.
    if (enter || saved) {
      set(m, e.text);
      launcher_text_edit_end(&e);
    }
    return;
  }
  // The registry gets the fallback text untranslated, while the screen shows it through T.
  row(stored[0] ? stored : empty_text);
  if (stored[0]) ImGui::TextColored(theme_colour(t.text), "%s", stored);
  else ImGui::TextColored(theme_colour(t.text_muted), "%s", T(empty_text));
  ImGui::SameLine();
  align_right(78);
  row(edit);
  if (ImGui::Button(T(edit), ImVec2(78, 28))) {
    // The edit starts from the stored value, and the same size limits both this copy and the
    // field.
    launcher_text_edit_begin(&e, stored, size);
  }
}


}  // namespace

// The solar panel's controls, under its title.
void draw_solar_controls(LauncherModel *m, const LauncherTheme &t) {
  LauncherSettings &s = m->settings;
  {
    row_label(t, "Light source");
    // Room for two buttons of 96 and one gap; with a spacing of 8 that is 200.
    align_right(96 * 2 + t.item_spacing);
    // ImGui takes the ID from "###" onwards, so the button remains the same one when the tick
    // appears or goes.
    if (ImGui::Button(s.solar_source == 0 ? "Live ✓###solar_live" : "Live###solar_live", ImVec2(96, 28)))
      launcher_model_set_solar_source(m, 0);
    tooltip("Read the current sunlight where you are.");
    ImGui::SameLine(0, t.item_spacing);
    if (ImGui::Button(s.solar_source == 1 ? "Fixed ✓###solar_fixed" : "Fixed###solar_fixed", ImVec2(96, 28)))
      launcher_model_set_solar_source(m, 1);
    tooltip("Hold a chosen level. Makes no network request.");
    ImGui::Dummy(ImVec2(0, 4));
    // Source 0 needs a place and a scale, any other source just the fixed level, so one group of
    // rows is drawn.
    if (s.solar_source != 0) {
      row_label(t, "Level");
      align_right(200);
      int step = s.solar_manual_step;
      ImGui::SetNextItemWidth(200);
      // The slider moves a copy, and the setter is called when the user changes it. The level runs
      // from 0 to 8.
      if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, step);
    } else {
      // The size of 16 includes the closing zero, so a postal code has at most 15 bytes; the
      // country below has at most 7.
      solar_text_row(m, t, "Postal code", "##solarzip", m->edits.solar_zip, 16, s.solar_zip,
                     "(not set — sensor stays dark)", 80, "Save", "Cancel", "Edit", launcher_model_set_solar_zip);
      ImGui::Dummy(ImVec2(0, 4));
      solar_text_row(m, t, "Country", "##solarcc", m->edits.solar_country, 8, s.solar_country, "us", 60,
                     "Save##cc", "Cancel##cc", "Edit##cc", launcher_model_set_solar_country);
      ImGui::Dummy(ImVec2(0, 4));
      row_label(t, "Full sun");
      align_right(200);
      // The value shown for an unset level is not stored until the user moves the slider.
      int v = solar_full_sun_shown(s.solar_full_sun);
      // The row carries the value, as in "##solarfullsun=900", so a reader of the registry sees
      // the number and not just that the slider is there.
      row(("##solarfullsun=" + std::to_string(v)).c_str());
      ImGui::SetNextItemWidth(200);
      if (ImGui::SliderInt("##solarfullsun", &v, 300, 1200, "%d W/m²")) launcher_model_set_solar_full_sun(m, v);
      tooltip(T("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
    }
  }
}

void panel_solar_draw(LauncherModel *m, const LauncherTheme *tp) {
  if (begin_child_auto_y("solar", 0, 0, true)) {
    eyebrow_tracked(T("SOLAR SENSOR"));
    ui_items("periphery").clear();
    draw_solar_controls(m, *tp);
  }
  end_child_auto_y();
}

// Draws nothing unless a psx bind is a single button; a table of chords needs no such hint.
void draw_assist_pad_chord_hint(LauncherModel *m, const LauncherTheme *t) {
  if (!assist_chord_hint_shown(m)) return;
  row("chord hint");
  ImGui::TextColored(theme_colour(t->text_muted), "%s",
                     T("Single-button shortcuts fire with Select held; capture two buttons together for a chord "
                       "without Select."));
}

namespace {

// The shortcut table of the assist page and of the controller page: one row
// per action with its key and (with the column) pad buttons. The look says
// what differs; each shown text goes to `shown`, and with `items` each button
// is the registry's "<items>/key/<action>" and "<items>/pad/<action>".
struct AssistTableLook {
  const char *id;
  bool stretch;          // columns by weight, buttons fill them; else fixed widths
  const char *key_wait;  // a key button's text while its capture waits
  const char *pad_wait;
};

// A click on a button starts a capture in the model. From then on the row named by capture_button
// shows the waiting text, in the key or the pad column, until the model ends the capture.
void draw_assist_bind_table(LauncherModel *m, const AssistTableLook &look, bool pad_col,
                            const std::function<void(const std::string &)> &shown, const char *items) {
  LauncherSettings &s = m->settings;
  const ImGuiTableFlags sizing = look.stretch ? ImGuiTableFlags_SizingStretchProp : ImGuiTableFlags_SizingFixedFit;
  // EndTable must not be called when BeginTable returns false, hence the early return.
  if (!ImGui::BeginTable(look.id, pad_col ? 3 : 2, sizing | ImGuiTableFlags_RowBg)) return;
  const ImGuiTableColumnFlags column = look.stretch ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed;
  // The last number is a weight for stretched columns and a width for fixed ones. Weights of 1.1,
  // 1 and 1 share 620 as about 220, 200 and 200.
  ImGui::TableSetupColumn(look.stretch ? T("Action") : "Action", column, look.stretch ? 1.1f : 150);
  ImGui::TableSetupColumn(look.stretch ? T("Keyboard") : "Keyboard", column, look.stretch ? 1.0f : 180);
  if (pad_col) ImGui::TableSetupColumn(look.stretch ? T("Controller") : "Controller", column, look.stretch ? 1.0f : 180);
  ImGui::TableHeadersRow();
  // Fills the cell when the columns stretch; else 170, a little less than the fixed column of 180.
  const ImVec2 button(look.stretch ? -FLT_MIN : 170, 0);
  // Called right after the button it describes. With a null items it does nothing.
  auto mark = [items](const char *kind, int i, const std::string &text) {
    if (items) ui_item_mark((std::string(items) + "/" + kind + "/" + std::to_string(i)).c_str(), text.c_str());
  };
  for (int i = 0; i < m->assist_count && i < 8; ++i) {
    // The rows use the same "###key" and "###pad" IDs, so the row number has to tell them apart.
    ImGui::PushID(i);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m->host.assist_names[i] ? m->host.assist_names[i] : "");
    ImGui::TableSetColumnIndex(1);
    // The capture fields also serve captures that are not for assist shortcuts, so assist_capture
    // must be set as well before the row number means anything here.
    const bool capturing = m->capture_active && m->assist_capture && m->capture_button == i;
    std::string key;
    if (capturing && !m->capture_pad) {
      key = look.key_wait;
    } else {
      const int code = s.assist_key_binds[i];
      // Codes of 0 or less are unbound. SDL gives an empty name for a key it does not know, and
      // that shows as "(unbound)" too.
      const char *name = code > 0 ? SDL_GetScancodeName((SDL_Scancode)code) : "";
      key = name && *name ? name : "(unbound)";
    }
    shown(key);
    // The ID after "###" stays fixed while the text changes from a key name to the waiting text.
    // The last argument is 0 for a key and 1 for a pad button.
    if (ImGui::Button((key + "###key").c_str(), button)) launcher_model_begin_assist_capture(m, i, 0);
    mark("key", i, key);
    if (pad_col) {
      ImGui::TableSetColumnIndex(2);
      const std::string pad = capturing && m->capture_pad ? look.pad_wait : assist_pad_text(m, s.assist_pad_binds[i]);
      shown(pad);
      if (ImGui::Button((pad + "###pad").c_str(), button)) launcher_model_begin_assist_capture(m, i, 1);
      mark("pad", i, pad);
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

}  // namespace

// Asked before drawing, because the table indexes assist_names without testing the list itself; a
// null entry within it is allowed.
bool controller_assist_binds_offered(const LauncherModel *m) {
  return m && m->assist_count > 0 && m->host.assist_names;
}

void draw_controller_assist_binds(LauncherModel *m, const LauncherTheme *tp) {
  const LauncherTheme &t = *tp;
  // Old entries go before the early return below, so the registry shows nothing left over when the
  // host offers no shortcuts.
  ui_items_forget("controller_assist/");
  std::vector<UiItem> &items = ui_items("controller_assist");
  items.clear();
  if (!controller_assist_binds_offered(m)) return;
  // Holds a reference to the list and is called only while this function runs.
  auto shown = [&items](const std::string &text) { items.push_back(UiItem{text, {}, {}, text}); };
  LauncherSettings &s = m->settings;
  // Changes the title and the note; the table and its binds are the same in both modes.
  const bool assist = m->assist_mode != 0;
  const char *title = assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS";
  const char *note = assist ? "(global; requires Assist Tools)" : "(keyboard and controller)";
  shown(title);
  ImGui::TextColored(theme_colour(t.heading), "%s", T(title));
  ImGui::SameLine();
  shown(note);
  ImGui::TextColored(theme_colour(t.text_muted), "%s", T(note));
  const bool pad_col = assist_pad_column_available(m);
  draw_assist_bind_table(m, {"controller_assist_binds", true, "[ key... ]", "[ button... ]"}, pad_col,
                         shown, "controller_assist");
  if (pad_col) {
    // Asked here as well because the drawing function records its row in "periphery", while this
    // page keeps its own list.
    if (assist_chord_hint_shown(m)) shown("chord hint");
    draw_assist_pad_chord_hint(m, tp);
  } else {
    // Reached for the psx profile when the column is missing. Source 2 means a gamepad is chosen
    // but not connected; any other source means none is chosen.
    const char *hidden = s.player_source[0] == 2
                             ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                             : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
    shown(hidden);
    ImGui::TextColored(theme_colour(t.text_muted), "%s", T(hidden));
  }
  if (m->capture_active && m->assist_capture) {
    shown("Listening... (Esc cancels, Backspace unbinds)");
    ImGui::TextColored(theme_colour(t.warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
  }
}

void draw_assist_tools(LauncherModel *m, const LauncherTheme *tp) {
  const LauncherTheme &t = *tp;
  if (!begin_child_auto_y("assist_tools_page", 0, 0, true)) {
    // The child window has to be ended even when its contents are skipped.
    end_child_auto_y();
    return;
  }
  LauncherSettings &s = m->settings;
  ui_items("periphery").clear();
  eyebrow_tracked(T("ASSIST TOOLS / CHEATS"));
  bool on = m->assist_enabled != 0;
  // Written to the model only when clicked, and kept there as 1 or 0.
  if (ImGui::Checkbox(T("Enable Assist Tools / Cheats"), &on)) m->assist_enabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(theme_colour(t.text_muted), "%s",
                     m->host.assist_description && *m->host.assist_description
                         ? m->host.assist_description
                         : "This optional host mode enables game-specific convenience features. The game window "
                           "should disclose when it is active.");
  ImGui::PopTextWrapPos();
  // Equal limits leave nothing to choose, so a host that sets none or just one speed gets no
  // slider. The slider writes straight into the settings.
  if (m->assist_speed_min < m->assist_speed_max) {
    ImGui::Dummy(ImVec2(0, 8));
    row("FAST-FORWARD SPEED");
    ImGui::TextColored(theme_colour(t.heading), "%s", T("FAST-FORWARD SPEED"));
    ImGui::TextColored(theme_colour(t.text_muted), "%s", "Target emulation speed while Fast-forward is held or latched.");
    ImGui::SetNextItemWidth(360);
    ImGui::SliderInt("##assist_fast_forward_speed", &s.assist_speed, m->assist_speed_min, m->assist_speed_max, "%dx");
  }
  // The shortcut editor is for hosts that own their inputs; the switch and the speed above do not
  // depend on that.
  if (m->host_owns_inputs) {
    ImGui::Dummy(ImVec2(0, 8));
    if (m->assist_count > 0 && m->host.assist_names) {
      const bool assist = m->assist_mode != 0;
      row(assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
      ImGui::TextColored(theme_colour(t.heading), "%s", assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
      ImGui::TextColored(theme_colour(t.text_muted), "%s",
                         assist ? "Global controls; they only operate while Assist Tools is enabled."
                                : "Press a controller button or chord.");
      const bool pad_col = assist_pad_column_available(m);
      // Records the layout as text, so a reader can tell whether the controller column was there.
      row(pad_col ? "columns=3" : "columns=2");
      // Same table as on the controller page, here with fixed widths. The null at the end means
      // the buttons get no registry items of their own; their texts go to "periphery" through the
      // callback.
      draw_assist_bind_table(m, {"assist_binds", false, "[ press a key... ]", "[ press a button... ]"}, pad_col,
                             [](const std::string &text) { row(text.c_str()); }, nullptr);
      if (pad_col) {
        draw_assist_pad_chord_hint(m, tp);
      } else {
        const char *note = s.player_source[0] == 2
                               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
        row(note);
        ImGui::TextColored(theme_colour(t.text_muted), "%s", note);
      }
      if (ImGui::Button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))
        launcher_model_reset_assist_bindings(m);
      if (m->capture_active && m->assist_capture)
        ImGui::TextColored(theme_colour(t.warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
  }
  end_child_auto_y();
}

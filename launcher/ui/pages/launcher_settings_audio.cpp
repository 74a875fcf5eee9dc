// The Settings page's audio panel: sample rate, the volume group, output
// device, high-quality SPU, MSU-1 music and the language of LOCALIZATION.
// Hosts: every host, this title included (the Settings page).
#include "launcher/ui/pages/launcher_settings_audio.h"
#include "launcher/ui/launcher_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <imgui.h>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/pages/launcher_settings_offers.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"

namespace {

// The list registered under "audio", shared by all rows of this panel. settings_panel clears it,
// then each row appends an entry as it draws. A write to ui_items("audio").back() must come right
// after the settings_row call whose entry it fills in, before another row adds its own.
std::vector<SettingsItem> *items() { return &ui_items("audio"); }

// Both clicks are only remembered while the row draws and applied after PopID, so the percentage
// shown in the frame of a click is still the old one.
void volume_row(LauncherModel *m, const LauncherTheme *t) {
  settings_row("Volume", 150, t, items());
  ImGui::PushID("vol");
  const bool minus = ImGui::Button("-", ImVec2(32, 30));
  ImGui::SameLine(0, 6);
  const float x0 = ImGui::GetCursorPosX();
  char text[16];
  snprintf(text, sizeof text, "%d%s", m->settings.volume, "%");
  ui_items("audio").back().shows = text;
  // Centres the number in a slot 74 wide: a text 30 wide starts 22 to the right of x0.
  ImGui::SetCursorPosX(x0 + (74 - ImGui::CalcTextSize(text).x) * 0.5f);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine();
  // Places the plus button from x0 and not from the end of the text, so it stays put between "5%"
  // and "100%". The row adds up to 32 + 6 + 74 + 6 + 32 = 150, the width given to settings_row.
  ImGui::SetCursorPosX(x0 + 74 + 6);
  const bool plus = ImGui::Button("+", ImVec2(32, 30));
  ImGui::PopID();
  if (plus)
    launcher_model_volume_delta(m, +5);
  else if (minus)
    launcher_model_volume_delta(m, -5);
}

void device_row(LauncherModel *m, const LauncherTheme *t) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", T("Output device"));
  ImGui::SameLine(0, t->label_gap);
  const float w = ImGui::GetContentRegionAvail().x;
  // A device name is the host's own text; only the default's words translate.
  const char *closed = m->settings.audio_device[0] ? launcher_model_audio_device_label(m)
                                                   : T(launcher_model_audio_device_label(m));
  settings_item(items(), "Output device", w, ImGui::GetFrameHeight(), closed);
  ImGui::SetNextItemWidth(w);
  if (ImGui::BeginCombo("##audiodev", closed)) {
    const char *current = m->settings.audio_device;
    // An empty stored name stands for the system default, and a null name is what selects it.
    if (ImGui::Selectable(T("(system default)"), !*current)) launcher_model_set_audio_device(m, nullptr);
    for (int i = 0; i < m->audio_device_count; ++i) {
      const char *name = m->host.audio_devices[i];
      if (!name || !*name) continue;
      settings_entry(items(), "##audiodev", name, ImGui::GetContentRegionAvail().x);
      // The index keeps two devices of the same name apart for ImGui, which would otherwise give
      // both entries one ID.
      ImGui::PushID(i);
      if (ImGui::Selectable(name, strcmp(name, current) == 0)) launcher_model_set_audio_device(m, name);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void msu1_row(LauncherModel *m, const LauncherTheme *t) {
  bool on = m->settings.msu1_enabled != 0;
  const char *dir = m->settings.msu1_dir[0] ? m->settings.msu1_dir : T("(not set)");
  settings_item(items(), "Enable MSU-1 music", ImGui::GetFrameHeight(), ImGui::GetFrameHeight(), dir);
  if (ImGui::Checkbox(T("Enable MSU-1 music"), &on)) launcher_model_toggle_msu1(m);
  if (m->host.msu1_text && *m->host.msu1_text) {
    ImGui::SameLine(0, 6);
    ImGui::TextColored(theme_colour(t->accent), "%s", "(?)");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(360);
      ImGui::TextUnformatted(m->host.msu1_text);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  ImGui::SameLine(0, 14);
  char shown[192];
  // Leaves room for the Browse button (78) and one gap, but keeps at least 50 for the folder. With
  // 300 left and a spacing of 8 the text gets 214.
  elide_left(dir, std::max(50.0f, ImGui::GetContentRegionAvail().x - 78 - t->item_spacing), shown, sizeof shown);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", shown);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 78);
  if (ImGui::Button(T("Browse"), ImVec2(78, 30)) && g_settings_pickers.folder)
    g_settings_pickers.folder(m, T("Select MSU-1 music folder"), [m](const char *path) {
      // A null path leaves the stored folder as it was. The callback keeps the pointer m, so the
      // model must still exist when the picker calls it.
      if (path) launcher_model_set_msu1_dir(m, path);
    });
}

}  // namespace

void draw_audio_controls(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked(T("AUDIO"));
  const float fh = ImGui::GetFrameHeight();
  // A missing profile counts as one that doesn't hide the row.
  if (!(m->profile && m->profile->hide_sample_rate)) {
    settings_row("Sample rate", 150, t, items());
    ui_items("audio").back().shows = launcher_model_freq_label(m);
    if (ImGui::Button(launcher_model_freq_label(m), ImVec2(150, 30))) launcher_model_cycle_freq(m);
  }
  volume_row(m, t);
  // Both tests are needed: device_row indexes host.audio_devices up to audio_device_count.
  if (m->audio_device_count > 0 && m->host.audio_devices) device_row(m, t);
  if (m->offers_hq_spu) {
    settings_row("High-quality SPU", fh, t, items(), fh);
    bool on = m->settings.spu_hq != 0;
    ui_items("audio").back().shows = on ? "on" : "off";
    if (ImGui::Checkbox("##spuhq", &on)) launcher_model_toggle_spu_hq(m);
  }
  if (m->offers_msu1) msu1_row(m, t);
  if (m->language_count >= 1) {
    ImGui::Dummy(ImVec2(0, 6));
    eyebrow_tracked(T("LOCALIZATION"));
    settings_row("Language", 150, t, items());
    ui_items("audio").back().shows = launcher_model_language_label(m);
    // ImGui derives a button's ID from its text, here the language name, so the scope keeps it
    // apart from other buttons with the same text.
    ImGui::PushID("language");
    if (ImGui::Button(launcher_model_language_label(m), ImVec2(150, 30))) launcher_model_cycle_language(m);
    ImGui::PopID();
  }
}

// The panel grows with its content when the audio offer test holds or the page isn't in two
// columns; otherwise it fills the space it is given.
void panel_audio_draw(LauncherModel *m, const LauncherTheme *t) {
  settings_panel("audio", settings_audio_offered(m) || !launcher_frame().settings_two_col, items(),
                 [&] { draw_audio_controls(m, t); });
}

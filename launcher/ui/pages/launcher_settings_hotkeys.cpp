// The hotkeys panel of the Settings page: the shown hotkeys in a table of
// one to three columns, their buttons aligned after the widest name.
// Hosts: every host, this title included (the Settings page).
#include "launcher/ui/pages/launcher_settings_hotkeys.h"

#include <imgui.h>

#include <algorithm>

#include "launcher/model/launcher_i18n.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/launcher_widgets.h"


// Draws one button per shown hotkey and hands a click to the model's key capture. The draw makes
// two passes over the same mask: the first measures the translated names, the second places them
// and their buttons. The model holds the capture state, so a button reads as waiting from the
// frame after its click.
uint32_t hotkeys_shown_mask(const LauncherModel *m) { return launcher_hotkeys_shown_mask(m); }

// Width 700 gives 2.5, cut to 2; width 200 gives 0, raised to 1; width 1200 gives 4, held at 3.
int hotkeys_columns(float width) { return std::clamp((int)(width / 280.0f), 1, 3); }

void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *t) {
  ui_items("hotkeys").clear();
  if (begin_section("hotkeys")) {
    eyebrow_tracked(launcher_i18n_text("HOTKEYS"));
    const uint32_t mask = hotkeys_shown_mask(m);
    float widest = 0;
    for (int i = 0; i < kLauncherHotkeys; i++)
      if (mask & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(launcher_i18n_text(launcher_hotkey_name(i))).x);
    const int cols = hotkeys_columns(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginTable("hk", cols, 0)) {
      for (int i = 0; i < kLauncherHotkeys; i++) {
        if (!(mask & (1u << i))) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        const char *name = launcher_i18n_text(launcher_hotkey_name(i));
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_colour(t->text_muted), "%s", name);
        // The gap makes up for shorter names: with a widest name of 100 and this one 60, it is 56,
        // so the button starts at 116 in every row.
        ImGui::SameLine(0, widest + 16 - ImGui::CalcTextSize(name).x);
        const bool waiting = m->hotkey_capture && m->hotkey_capture_index == i;
        const char *text = waiting                    ? launcher_i18n_text("[ press... ]")
                           : m->hotkey_labels[i][0] ? m->hotkey_labels[i]
                                                    : launcher_i18n_text("(unbound)");
        settings_item(&ui_items("hotkeys"), launcher_hotkey_name(i), 130, ImGui::GetFrameHeight(), text);
        // Both the push and the pop test the same constant, so the style stack stays balanced.
        if (waiting) ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(t->accent));
        const bool clicked = ImGui::Button(text, ImVec2(130, 0));
        if (waiting) ImGui::PopStyleColor();
        if (clicked) launcher_model_begin_hk_capture(m, i);
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    // A key taken from another hotkey, or refused, says so under the grid.
    if (m->hotkey_note[0]) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->warn));
      ImGui::TextWrapped("%s", m->hotkey_note);
      ImGui::PopStyleColor();
      ui_item_mark("hotkeys/note", m->hotkey_note);
    }
  }
  // Runs whether or not begin_section returned true.
  end_section();
}

// The PlayStation and N64 parts of the controller page and its 3D camera
// section.
// Hosts: the PlayStation and N64 hosts; this title never reaches it.
#include "launcher/ui/pages/launcher_controls_consoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_binds_pads.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"

namespace {

// Draws the PlayStation binding grids, the profile buttons for PlayStation and N64 pads, and the
// 3D camera section. Each frame reads labels and capture flags from the model, and a click starts
// a capture or calls a launcher_binds function, so the cell shown as waiting is simply the one the
// model's capture fields name. controls_psx_binds refreshes the labels first and then picks the
// pad or the key grid by the player's input source. State kept here is limited to the rename
// requests with their text buffers and the end times of the saved notes. The player index p counts
// from 0, while the launcher_binds calls that take a player are given p + 1.
bool s_rename_open = false;
char s_rename_buf[64];
bool s_n64_rename_open = false;
char s_n64_rename_buf[64];
// End times on the ImGui::GetTime clock; a save sets its own to 2.5 seconds ahead, and 0 shows no
// note. They are not kept per player, so a note stays up when the page turns to another player.
double s_n64_saved_until = 0, s_profile_saved_until = 0, s_kb_profile_saved_until = 0;

// The 24 PlayStation inputs in grid order: 8 rows of 3 columns.
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// Indexed by camera action, in step with kPadDefaults and the model's camera_labels, so an entry
// moved in one must move in the others. The English text is what T() is given to look up.
const char *const kActionLabels[12] = {"Look up",  "Look down", "Look left",       "Look right",
                                       "Roll left", "Roll right", "Zoom in",        "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
const char *const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                      "-", "-", "-", "-", "-", "-", "-", "-"};

bool is(const LauncherModel *m, const char *id) { return launcher_profile_is(m, id); }

// Needs both the source value 2 and a stored GUID. It does not tell whether a device is open,
// which is why callers test pad_device separately before asking about its rest state.
bool has_pad(const LauncherModel *m, int p) {
  return m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0];
}

// Covers inputs 0 to 23. Without a profile, or past the end of its button list, the name is "?",
// so the grids can still draw all 24 cells.
const char *name_of(const LauncherModel *m, int input) {
  if (input < 0 || input > 23) return "?";
  if (m->profile && input < m->profile->button_count) return m->profile->buttons[input].name;
  return "?";
}

// Moves the cursor to the right only. With a region ending at 600 and a width of 120 it goes to
// 480, but a cursor already at 500 stays, so the item follows its neighbours instead of covering
// them.
void right_align(float width) {
  const float right = ImGui::GetWindowContentRegionMax().x - width;
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
}

void saved_note(const LauncherTheme *t, double until) {
  if (ImGui::GetTime() < until) ImGui::TextColored(theme_colour(t->heading), "%s", T("Input Profile Saved!"));
}

// The rename dialog shared by the PlayStation and N64 variants.
void rename_dialog(LauncherModel *m, int p, bool *open, char *buf, size_t size, const char *field, bool n64) {
  // The title is also the popup's ID, so OpenPopup and BeginPopupModal must get the same string at
  // the same ID stack level.
  const char *title = T("Rename Gamepad");
  // The flag is a request used up once; Dear ImGui itself keeps the popup open afterwards. Left
  // set, it would open the dialog again after Cancel.
  if (*open) {
    ImGui::OpenPopup(title);
    *open = false;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Applies to the next window begun, which is the popup below. The pivot of 0.5 puts the
    // dialog's middle at the viewport's middle, and only on appearing, so the user can drag it
    // away.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
  }
  bool keep = true;
  // Passing keep gives the dialog a close button, which closes the popup by itself, so the value
  // is not looked at again. EndPopup belongs only to a begin that returned true.
  if (!ImGui::BeginPopupModal(title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(T("Display name for this gamepad:"));
  ImGui::SetNextItemWidth(320);
  const bool enter = ImGui::InputText(field, buf, size, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  // Taken after the text field, so it reflects what was typed in this very frame.
  const bool empty = !buf[0];
  ImGui::BeginDisabled(empty);
  const bool ok = ImGui::Button(T("OK"), ImVec2(120, 0));
  ImGui::EndDisabled();
  // Disabling OK does not stop the Enter key, which arrives through the text field, so emptiness
  // is tested again here. Without that, Enter would store an empty name.
  if ((ok || enter) && !empty) {
    if (n64)
      launcher_binds_rename_n64_gamepad(m, p + 1, buf);
    else
      launcher_binds_rename_psx_gamepad(m, p + 1, buf);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Rebinds one input, so a Map All run in progress ends here. If the pad has something held when
// the capture starts, for instance the button that pressed this cell, capture_wait_release is
// raised so that this press is not meant to count as the new binding. The flags are cleared before
// the capture starts, to leave nothing over from the last one.
void begin_pad_capture(LauncherModel *m, int p, int input) {
  m->capture_map_all = 0;
  m->capture_wait_release = 0;
  launcher_model_begin_pad_capture(m, input);
  if (m->capture_active && m->pad_device[p] && !launcher_input_gamepad_at_rest((uint32_t)m->pad_device[p]))
    m->capture_wait_release = 1;
}

// The width of the grids' name column: the widest input name, so that
// every cell's buttons start at one place.
float psx_name_width(const LauncherModel *m) {
  float widest = 0;
  for (int i = 0; i < 24; i++) widest = std::max(widest, ImGui::CalcTextSize(name_of(m, i)).x);
  // A widest name of 64 gives 84, which the floor lifts to 90; a widest name of 100 gives 120.
  return std::max(90.0f, widest + 20);
}

// Opens the grid cell of row r, column c: its input's name, the cursor past
// the name column, and the input's ID pushed. Returns the input.
int psx_begin_cell(const LauncherModel *m, const LauncherTheme *t, int r, int c, float w, int rows = 8) {
  // The order runs down the columns while the table is filled along the rows. Row 2 of column 1 is
  // entry 8 + 2 = 10, input 7, with 8 rows, and entry 12 + 2 = 14, input 22, with 12 rows. Rows
  // times columns must be 24, or the index leaves the table.
  const int input = kPsxGamepadBindOrder[rows * c + r];
  begin_bind_cell(t, input, name_of(m, input), w);
  return input;
}

// Shows one button per input, which starts a capture for it, then the row of actions and a line
// telling what the running capture waits for.
void psx_pad_grid(LauncherModel *m, const LauncherTheme *t, int p) {
  char title[64];
  snprintf(title, sizeof title, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
  ImGui::TextColored(theme_colour(t->heading), "%s", title);
  const float w = psx_name_width(m);
  const float bw = bind_button_width(140, w, 1, 3);  // narrower in a narrow window
  if (ImGui::BeginTable("psx_pad_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < 3; c++) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w + bw + 16);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 3; c++) {
        const int input = psx_begin_cell(m, t, r, c, w);
        // Key, pad and assist captures share the same model fields, so the kind has to be checked
        // along with the input number, or a key capture would light up a cell here.
        const bool waiting = m->capture_active && m->capture_pad && !m->assist_capture && m->capture_button == input;
        if (waiting) {
          const char *words = m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]";
          // Pressing the waiting cell starts its capture afresh, with a new check for held
          // buttons.
          if (accent_button(t, bind_waiting_label(words, bw), ImVec2(bw, 0))) begin_pad_capture(m, p, input);
        } else {
          const char *label = m->pad_labels[p][input][0] ? m->pad_labels[p][input] : "(unbound)";
          if (ImGui::Button(label, ImVec2(bw, 0))) begin_pad_capture(m, p, input);
        }
        // Matches the ID pushed when the cell was opened by psx_begin_cell.
        ImGui::PopID();
      }
    ImGui::EndTable();
  }
  if (ImGui::Button(T("Map All Bindings"))) {
    launcher_model_begin_map_all(m);
    // The same check for held buttons as in begin_pad_capture, repeated because that function
    // clears capture_map_all and would end the run just started.
    if (m->capture_active && m->pad_device[p] && !launcher_input_gamepad_at_rest((uint32_t)m->pad_device[p]))
      m->capture_wait_release = 1;
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  ImGui::SameLine();
  // Must equal the width of the button that follows, or its right edge misses the region's edge.
  right_align(120);
  if (ImGui::Button(T("Save Profile"), ImVec2(120, 0))) {
    launcher_binds_save_psx_gamepad(m, p + 1);
    s_profile_saved_until = ImGui::GetTime() + 2.5;
  }
  if (m->capture_active && m->capture_pad && !m->assist_capture) {
    const char *all = m->capture_map_all ? " — Map All" : "";
    char line[160];
    if (m->capture_wait_release)
      snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", all);
    else
      snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
               name_of(m, m->capture_button), all);
    ImGui::TextColored(theme_colour(t->warn), "%s", line);
  }
  saved_note(t, s_profile_saved_until);
}

// How often a label stands among the player's 48 key cells.
int label_uses(const LauncherModel *m, int p, const char *label) {
  int n = 0;
  // The cell being asked about is counted too, so a result of 1 means unique and 2 or more means
  // shared. One key in both slots of a single input also gives 2.
  for (int i = 0; i < 24; i++) n += !strcmp(m->key_labels[p][i], label) + !strcmp(m->key2_labels[p][i], label);
  return n;
}

// Looks through both slots of all 24 inputs for the same label and lists the inputs found. Labels
// are passed as "%s" arguments, so a key named with a percent sign prints as it is.
void key_tooltip(const LauncherModel *m, int p, int input, int slot, const char *label) {
  std::string others;
  for (int i = 0; i < 24; i++)
    for (int s = 0; s < 2; s++) {
      // Leaves out this one cell, not the whole input: a key that sits in both slots of an input
      // lists that input as also bound.
      if (i == input && s == slot) continue;
      const char *cell = s ? m->key2_labels[p][i] : m->key_labels[p][i];
      if (strcmp(cell, label)) continue;
      const std::string name = name_of(m, i);
      if (others.find(name) != std::string::npos) continue;
      others += (others.empty() ? "" : ", ") + name;
    }
  others = others.substr(0, 159);
  const char *which = slot ? "Alternate" : "Primary";
  if (others.empty())
    launcher_tooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, label);
  else
    launcher_tooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                      which, label, others.c_str());
}

// Like the pad grid, but with two buttons per input: slot 0 from key_labels is the primary, slot 1
// from key2_labels the alternate.
void psx_key_grid(LauncherModel *m, const LauncherTheme *t, int p) {
  char title[64];
  snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  ImGui::TextColored(theme_colour(t->heading), "%s", title);
  ImGui::SameLine();
  ImGui::TextColored(theme_colour(t->text_muted), "%s",
                     T("  (click to rebind, right-click to clear; yellow = bound more than once)"));
  const float w = psx_name_width(m);
  // Three columns of eight, or in a narrow window two of twelve (the same
  // order) where three would leave the key buttons too narrow.
  const int cols = bind_button_width(112, w, 2, 3) >= 96 ? 3 : 2, rows = 24 / cols;
  // Worked out again for the number of columns chosen, since the first call assumed three. If
  // three columns would leave 90 per button, below the limit of 96, the grid becomes two columns
  // of twelve.
  const float bw = bind_button_width(112, w, 2, cols);
  if (ImGui::BeginTable("psx_key_binds", cols, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < cols; c++)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 2 * bw + w + 6 + 16);
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) {
        const int input = psx_begin_cell(m, t, r, c, w, rows);
        for (int s = 0; s < 2; s++) {
          if (s) ImGui::SameLine(0, 6);
          // A button's ID comes from its text, and both slots can show the same key, so the slot
          // number is pushed to tell them apart.
          ImGui::PushID(s);
          const char *cell = s ? m->key2_labels[p][input] : m->key_labels[p][input];
          // An unbound cell may be either empty or hold the literal "(unbound)"; both must count,
          // or unbound cells would be marked as duplicates of one another.
          const bool bound = cell[0] && strcmp(cell, "(unbound)");
          const bool waiting = m->capture_active && !m->capture_pad && !m->assist_capture &&
                               m->capture_button == input && m->capture_slot == s;
          if (waiting) {
            if (accent_button(t, "[ press... ]", ImVec2(bw, 0))) launcher_model_begin_capture_slot(m, input, s);
          } else {
            const char *text = bound ? cell : s ? "-" : "(unbound)";
            const bool twice = bound && label_uses(m, p, cell) >= 2;
            // Two cases change the text colour: a key used more than once gets the warning colour,
            // and an empty alternate is muted. An empty primary keeps the normal colour. The same
            // flag decides the pop, so pushes and pops stay balanced.
            const bool pushed = twice || (!bound && s);
            if (pushed) ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(twice ? t->warn : t->text_muted));
            if (ImGui::Button(text, ImVec2(bw, 0))) {
              m->capture_map_all = 0;
              launcher_model_begin_capture_slot(m, input, s);
            }
            if (pushed) ImGui::PopStyleColor();
            // Button answers to the left mouse button only, so the right one is tested by hand on
            // the hovered item. It is ignored during a capture, when mouse buttons are themselves
            // possible input.
            if (bound && !m->capture_active && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right))
              launcher_binds_set_button_slot(m, p + 1, input, s, 0);
            if (bound && ImGui::IsItemHovered()) key_tooltip(m, p, input, s, cell);
          }
          ImGui::PopID();
        }
        ImGui::PopID();
      }
    ImGui::EndTable();
  }
  if (ImGui::Button(T("Map All Bindings"))) launcher_model_begin_map_all(m);
  ImGui::SameLine();
  if (ImGui::Button(T("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
  ImGui::SameLine();
  right_align(120);
  if (ImGui::Button(T("Save Profile"), ImVec2(120, 0))) {
    launcher_binds_save_psx_keyboard(m, p + 1);
    s_kb_profile_saved_until = ImGui::GetTime() + 2.5;
  }
  if (m->capture_active && !m->capture_pad && !m->assist_capture) {
    char line[200];
    snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
             m->capture_slot == 1 ? "an alternate key / mouse button" : "a key", name_of(m, m->capture_button),
             m->capture_map_all ? " — Map All" : "");
    ImGui::TextColored(theme_colour(t->warn), "%s", line);
  }
  saved_note(t, s_kb_profile_saved_until);
}

}  // namespace

// Draws nothing for profiles other than n64 and psx. The buttons are disabled while the player has
// no pad selected, since they act on that pad's stored entry.
void controls_console_profile_buttons(LauncherModel *m, const LauncherTheme *t, int p) {
  const bool enabled = has_pad(m, p);
  if (is(m, "n64")) {
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button(T("Save Profile"))) {
      launcher_binds_save_n64_gamepad(m, p + 1);
      s_n64_saved_until = ImGui::GetTime() + 2.5;
    }
    if (enabled && ImGui::IsItemHovered())
      launcher_tooltip("%s", T("Store this controller's mapping, name and deadzone so it comes back next time it is selected"));
    ImGui::SameLine();
    if (ImGui::Button(T("Rename Gamepad"))) {
      // Copied once, at the click. The dialog then edits the buffer over many frames, and copying
      // in each of them would undo the typing.
      lm_copy(s_n64_rename_buf, sizeof s_n64_rename_buf, m->pad_name[p]);
      s_n64_rename_open = true;
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Delete Gamepad"))) launcher_binds_delete_n64_gamepad(m, p + 1);
    if (enabled && ImGui::IsItemHovered())
      launcher_tooltip("%s", T("Forget this controller's saved mapping, name and deadzone."));
    ImGui::EndDisabled();
    saved_note(t, s_n64_saved_until);
    // Called in every frame, because the popup lasts only while it is submitted, and after
    // EndDisabled, so that the dialog does not inherit the disabled state.
    rename_dialog(m, p, &s_n64_rename_open, s_n64_rename_buf, sizeof s_n64_rename_buf, "##n64_rename_pad", true);
  } else if (is(m, "psx")) {
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button(T("Rename Gamepad"))) {
      lm_copy(s_rename_buf, sizeof s_rename_buf, m->pad_name[p]);
      s_rename_open = true;
    }
    ImGui::SameLine();
    const char *del = T("Delete Gamepad");
    // Wide enough for a long translation: a text of 150 with a padding of 8 gives 166, while
    // shorter ones stay at 130. The same width feeds right_align, so the right edge holds.
    const float del_w = std::max(130.0f, ImGui::CalcTextSize(del).x + 2 * ImGui::GetStyle().FramePadding.x);
    right_align(del_w);
    if (ImGui::Button(del, ImVec2(del_w, 0))) launcher_binds_delete_psx_gamepad(m, p + 1);
    ImGui::EndDisabled();
    rename_dialog(m, p, &s_rename_open, s_rename_buf, sizeof s_rename_buf, "##rename_pad", false);
  }
}

void controls_psx_binds(LauncherModel *m, const LauncherTheme *t, int p) {
  // end_section is called on both paths, so a section whose begin returned false is closed as
  // well.
  if (!begin_section("cfg_binds")) {
    end_section();
    return;
  }
  // Comes before either grid, as both draw straight from the model's label arrays.
  launcher_binds_refresh(m);
  if (has_pad(m, p))
    psx_pad_grid(m, t, p);
  else
    psx_key_grid(m, t, p);
  end_section();
}

// Offered to the first player only, and only if the mod provider reports at least one feature that
// is both enabled and takes camera input. The provider and both callbacks are tested before use,
// so a host without mods gets false.
bool controls_camera_offered(const LauncherModel *m, int p) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (p != 0 || !mp || !mp->feature_count || !mp->feature_get) return false;
  const int n = mp->feature_count(mp->user);
  for (int i = 0; i < n; i++) {
    RecompLauncherCModFeature f;
    // Cleared for each feature, so that fields the provider leaves unwritten read as off.
    memset(&f, 0, sizeof f);
    if (mp->feature_get(mp->user, i, &f) && f.enabled && f.camera_input) return true;
  }
  return false;
}

// Camera actions have capture fields of their own, camera_capture and camera_capture_index, apart
// from those the grids use. Only the keyboard column can be changed here; the gamepad column shows
// fixed text.
void controls_camera_section(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_section("cfg_camera")) {
    end_section();
    return;
  }
  launcher_binds_refresh_camera(m);
  eyebrow_tracked(T("3D CAMERA"));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text_muted));
  ImGui::TextWrapped("%s", T("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                             "keyboard actions use the numpad."));
  ImGui::PopStyleColor();
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
    // The three weights share out the width: 320 splits into 120, 100 and 100.
    ImGui::TableSetupColumn(T("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(T("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn(T("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int a = 0; a < 12; a++) {
      // Several rows can read "(unbound)" at once, and without the row's number their buttons
      // would share one ID.
      ImGui::PushID(a);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // Lowers the text to the baseline of the framed button in the next column.
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(T(kActionLabels[a]));
      ImGui::TableNextColumn();
      // Read after moving to the column, so it is the width of this cell, and the button fills it.
      const float w = ImGui::GetContentRegionAvail().x;
      if (m->camera_capture && m->camera_capture_index == a) {
        if (accent_button(t, "[ press a key... ]", ImVec2(w, 0))) launcher_model_begin_camera_capture(m, a);
      } else if (ImGui::Button(m->camera_labels[a][0] ? m->camera_labels[a] : "(unbound)", ImVec2(w, 0))) {
        launcher_model_begin_camera_capture(m, a);
      }
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(theme_colour(t->text_muted), "%s", T(kPadDefaults[a]));
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(T("Reset Camera Bindings"))) launcher_binds_reset_camera(m);
  if (m->camera_capture)
    ImGui::TextColored(theme_colour(t->warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
  end_section();
}

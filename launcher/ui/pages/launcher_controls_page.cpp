// The controller panel of the dashboard (player tabs and cards, the input
// source list) and the controller configuration page (source, pad profile,
// dead zone, mouse and light-gun options, the binding grid).
// Hosts: every host, this title included (the dashboard's controller panel and the controller page).
//
// Sections, in file order: small pieces: pad pictures, mode buttons,
// connection and seat; controller configuration page; the binding grid; the
// player panel of the dashboard.
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/launcher_frame.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_binds_pads.h"
#include "launcher/model/launcher_capture.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_pad_map.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/model/launcher_text.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_controls_consoles.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "launcher/ui/launcher_widgets.h"

namespace {

int s_player_tab = 0;
int s_automap_i = -1;       // the auto map's position, -1 when it does not run
// Set and cleared together with s_automap_i. section_binds advances a run only while it draws this
// player's page, so on another player's page the run waits instead of binding the wrong player.
int s_automap_player = -1;
constexpr size_t kPadRenameLimit = 64;  // a pad name's size

// ---- small pieces: pad pictures, mode buttons, connection and seat ---------

bool is(const LauncherModel *m, const char *id) { return launcher_profile_is(m, id); }

// ImGui adds its usual item spacing around the dummy, so the visible distance is somewhat larger
// than h.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Source codes, as draw_source_selectables sets them: 0 none, 1 keyboard, 2 gamepad. Only the
// stored GUID is tested, so an assigned pad still counts while it is unplugged.
bool has_pad(const LauncherModel *m, int p) {
  return m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0];
}

// A greyed row for the source combos that can't be picked, shown where the pad list would
// otherwise be empty.
void disabled_text(const char *text) {
  ImGui::BeginDisabled();
  ImGui::Selectable(text, false);
  ImGui::EndDisabled();
}

// The source is stored first, because the profile and refresh calls after it take only the player
// and not the pad. The binds calls count players from 1, the model calls from 0, hence p + 1
// beside p.
void choose_pad(LauncherModel *m, int p, const SourceCandidate &c) {
  launcher_model_set_source(m, p, 2, c.id, c.name.c_str(), c.guid.c_str());
  if (is(m, "snes")) {
    launcher_binds_apply_snes_pad_profile(m, p + 1);
    launcher_binds_refresh(m);
  } else if (is(m, "psx") || is(m, "n64")) {
    launcher_binds_refresh(m);
  }
}

// Pad picture of the card.
void pad_picture(const LauncherModel *m, int p) {
  const LauncherTexture *tex = &launcher_frame().pad;
  if (m->profile && m->profile->pad_image) {
    const bool no_modes = !m->profile->pad_modes || m->profile->pad_mode_count <= 0;
    // Mode id 2 selects the digital picture. A keyboard player also gets it when the profile has
    // no modes of its own; with modes present, the chosen mode alone decides.
    const bool digital = m->settings.pad_mode[p] == 2 || (m->settings.player_source[p] == 1 && no_modes);
    tex = digital ? &launcher_frame().pad_digital : &launcher_frame().pad_analog;
  }
  const float avail = ImGui::GetContentRegionAvail().x;
  float w = 120, h = 78;
  // Without a usable texture the 120 x 78 default size is kept as an empty box, so the card's
  // layout doesn't jump. The test also keeps the scale below from dividing by zero.
  const bool usable = tex->gl_name != 0 && tex->width > 0 && tex->height > 0;
  if (usable) {
    // The smaller ratio fits both sides and keeps the proportions. A 240 x 200 texture gives
    // min(0.5, 0.39) = 0.39, so 93.6 x 78; smaller textures are enlarged by the same rule.
    const float s = std::min(120.0f / tex->width, 78.0f / tex->height);
    w = tex->width * s;
    h = tex->height * s;
  }
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) / 2);
  if (usable)
    ImGui::Image((ImTextureID)(intptr_t)tex->gl_name, ImVec2(w, h));
  else
    ImGui::Dummy(ImVec2(w, h));
  gap(6);
}

void pad_mode_buttons(LauncherModel *m, const LauncherTheme *t, int p) {
  if (!m->pad_modes_offered || !m->analog_offered) return;
  // Used when the profile brings no modes. Id 2 here is the same value that pad_picture treats as
  // digital.
  static const LauncherPadMode kDefaultModes[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
  const bool own = m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
  const LauncherPadMode *modes = own ? m->profile->pad_modes : kDefaultModes;
  const int count = own ? std::min(m->profile->pad_mode_count, 8) : 2;
  // The buttons share the row with 4 pixel gaps between them: 204 pixels and two modes give (204 -
  // 4) / 2 = 100 each.
  const float w = (ImGui::GetContentRegionAvail().x - 4 * (count - 1)) / count;
  for (int i = 0; i < count; i++) {
    if (i) ImGui::SameLine(0, 4);
    ImGui::PushID(i);
    const bool current = m->settings.pad_mode[p] == modes[i].id;
    // Of the built-in pair, Analog is unavailable to a keyboard player. Modes that come from the
    // profile are never greyed here.
    const bool off = !own && i == 0 && m->settings.player_source[p] == 1;
    const LauncherColor &fill = off ? t->control : current ? t->accent : t->control;
    // Four colours are pushed for each button and popped together below; a colour added here needs
    // the count in PopStyleColor raised as well.
    ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_colour(off ? t->control : current ? t->accent : t->control_hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_colour(off ? t->control : t->accent));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(off ? t->text_muted : current ? t->on_accent : t->text));
    if (off) ImGui::BeginDisabled();
    if (ImGui::Button(T(modes[i].label), ImVec2(w, 28)) && !off) launcher_model_set_pad_mode(m, p, modes[i].id);
    if (off) ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopID();
  }
  gap(6);
}

void connection_indicator(const LauncherModel *m, const LauncherTheme *t, int p) {
  // Any source other than none counts as connected, so a keyboard does, and so does an assigned
  // pad that is currently unplugged.
  const bool connected = m->settings.player_source[p] != 0;
  const char *text = T(connected ? "connected" : "not assigned");
  const float lh = ImGui::GetTextLineHeight();
  // The 18 covers the 10 pixel box of the dot and the 8 pixel gap before the text, both laid out
  // further down.
  const float item_w = ImGui::CalcTextSize(text).x + 18;
  const float half = (ImGui::GetContentRegionAvail().x - item_w) / 2;
  if (half > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + half);
  // Centres the line against the 32 pixel Configure button it stands beside: a 16 pixel text line
  // moves down by 8.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - lh) / 2);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 centre(at.x + 5, at.y + lh / 2);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const LauncherColor &col = connected ? t->ok : t->text_muted;
  if (connected)
    dl->AddCircleFilled(centre, 5, theme_u32(col));
  else
    dl->AddCircle(centre, 5, theme_u32(col), 0, 1.5f);
  // Draw-list shapes take no room in the layout, so this box reserves the place of the dot and
  // SameLine can put the text after it.
  ImGui::Dummy(ImVec2(10, lh));
  ImGui::SameLine(0, 8);
  ImGui::TextColored(theme_colour(col), "%s", text);
}

// Reads entry n of the host's netplay table as a function of type F. The cast checks nothing, so F
// must match the real signature exactly. The result is null without a netplay host or for an empty
// slot, and callers test it before the call.
template <typename F>
F netplay_slot(const LauncherModel *m, int n) {
  return m->host.netplay ? reinterpret_cast<F>(m->host.netplay->slots[n]) : nullptr;
}

// ---- controller configuration page ----

void rename_dialog(LauncherModel *m, int player) {
  // The editing flag serves as a request to open the popup. It is handled here so that OpenPopup
  // and BeginPopupModal run under the same ImGui ID stack; otherwise their IDs would differ and
  // the popup wouldn't appear. The player number is already counted from 1.
  LauncherTextEdit &rename = m->edits.pad_rename;
  if (rename.editing) {
    ImGui::OpenPopup("Rename Controller");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    launcher_text_edit_end(&rename);
  }
  bool open = true;
  if (!ImGui::BeginPopupModal("Rename Controller", &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("Display name for this controller:");
  ImGui::SetNextItemWidth(320);
  // With this flag InputText returns true only on Enter, while the typed text still goes straight
  // into rename.text.
  const bool enter = ImGui::InputText("##snes_rename_pad", rename.text, kPadRenameLimit,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  // Read after the input field, so it reflects what was typed in this frame.
  const bool empty = !rename.text[0];
  ImGui::BeginDisabled(empty);
  const bool ok = ImGui::Button("OK", ImVec2(120, 0));
  ImGui::EndDisabled();
  // Enter doesn't pass through the disabled OK button, so the empty name has to be ruled out here
  // again.
  if ((ok || enter) && !empty) {
    launcher_binds_rename_snes_gamepad(m, player, rename.text);
    ImGui::CloseCurrentPopup();
  }
  // Must be reached only when BeginPopupModal returned true, which is why the closed case returns
  // early above.
  ImGui::EndPopup();
}

void snes_profile_buttons(LauncherModel *m, int p) {
  // All three buttons act on the selected pad's stored profile, so they are greyed together when
  // the player has no gamepad assigned.
  const bool enabled = has_pad(m, p);
  ImGui::BeginDisabled(!enabled);
  ImGui::SameLine();
  if (ImGui::Button("Save Profile")) launcher_binds_save_snes_gamepad(m, p + 1);
  if (enabled && ImGui::IsItemHovered())
    launcher_tooltip("Store this controller's mapping, name and deadzone so it comes back next time it is selected");
  ImGui::SameLine();
  if (ImGui::Button("Rename")) {
    // Starts the edit from the pad's current name; rename_dialog picks the request up at the end
    // of this function.
    launcher_text_edit_begin(&m->edits.pad_rename, m->pad_name[p], kPadRenameLimit);
  }
  ImGui::SameLine();
  // As wide as its label needs, at least 130.
  const float del_w = std::max(130.0f, ImGui::CalcTextSize("Delete Profile").x + 2 * ImGui::GetStyle().FramePadding.x);
  const float right = ImGui::GetWindowContentRegionMax().x - del_w;
  // Moves the button to the right edge only if that lies ahead of the cursor, so in a narrow
  // window it follows Rename instead of covering it.
  if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
  if (ImGui::Button("Delete Profile", ImVec2(del_w, 0))) launcher_binds_delete_snes_gamepad(m, p + 1);
  if (enabled && ImGui::IsItemHovered())
    launcher_tooltip("Forget this controller's saved profile. The mapping in use is not changed.");
  ImGui::EndDisabled();
  // Called outside the disabled block and on each pass, because a modal popup has to be submitted
  // every frame for as long as it is open.
  rename_dialog(m, p + 1);
}

void section_source(LauncherModel *m, const LauncherTheme *t, int p) {
  // end_section is called even when the section isn't open, since the child window behind it has
  // to be closed in either case. The other sections keep the same pairing.
  if (!begin_section("cfg_src")) {
    end_section();
    return;
  }
  char title[64];
  snprintf(title, sizeof title, "%s %d", T("CONTROLLER - PLAYER"), p + 1);
  ImGui::TextColored(theme_colour(t->heading), "%s", title);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", T("Input source"));
  ImGui::SameLine(0, t->label_gap);
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo("##csrc", T(launcher_model_player_src_label(m, p)))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  if (is(m, "snes"))
    snes_profile_buttons(m, p);
  else
    controls_console_profile_buttons(m, t, p);
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", T("Deadzone"));
  ImGui::SameLine(0, t->label_gap);
  // The slider edits a copy and the model changes only through the setter, and only when the
  // slider reports a change.
  int dz = m->settings.player_deadzone[p];
  ImGui::SetNextItemWidth(240);
  // The range normally ends at 50 but opens to 100 when the stored value is above that, so a
  // stored 70 is shown instead of being clamped to 50. Once the value is 50 or less, the next
  // frame shows the short range again. AlwaysClamp holds typed numbers to the range too.
  if (ImGui::SliderInt("##dz", &dz, 0, dz <= 50 ? 50 : 100, "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, p, dz);
  end_section();
}

void section_mouse(LauncherModel *m) {
  if (begin_section("cfg_mouse")) {
    eyebrow_tracked(T("MOUSE"));
    float sens = m->settings.mouse_sensitivity;
    ImGui::TextUnformatted(T("Sensitivity"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sens);
    // The checkboxes flip these copies, while the model calls toggle the stored flags. Both start
    // from the same value in each frame, so they stay in step.
    bool x = m->settings.mouse_invert_x != 0, y = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(T("Invert X"), &x)) launcher_model_toggle_mouse_invert_x(m);
    if (ImGui::Checkbox(T("Invert Y"), &y)) launcher_model_toggle_mouse_invert_y(m);
    static const char *const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
    // Without a profile the count is 0, so each combo offers just None and the profile pointer
    // isn't followed.
    const int buttons = m->profile ? m->profile->button_count : 0;
    for (int r = 0; r < 3; r++) {
      // The three combos share the label "##mbtn"; the pushed row number keeps their IDs apart.
      ImGui::PushID(r);
      const int bound = m->settings.mouse_binds[r];
      // A stored index outside the current profile's buttons is shown as None rather than used to
      // read the table. With 8 buttons, -1 and 8 both show None.
      const char *preview = bound >= 0 && bound < buttons ? m->profile->buttons[bound].name : "None";
      ImGui::TextUnformatted(T(kMouseRows[r]));
      ImGui::SameLine();
      ImGui::SetNextItemWidth(200);
      if (ImGui::BeginCombo("##mbtn", preview)) {
        if (ImGui::Selectable("None", bound < 0)) launcher_model_set_mouse_bind(m, r, -1);
        for (int b = 0; b < buttons; b++)
          if (ImGui::Selectable(m->profile->buttons[b].name, bound == b)) launcher_model_set_mouse_bind(m, r, b);
        ImGui::EndCombo();
      }
      ImGui::PopID();
    }
  }
  end_section();
}

void section_pak(LauncherModel *m, const LauncherTheme *t, int p) {
  if (begin_section("cfg_pak")) {
    eyebrow_tracked(T("CONTROLLER PAK"));
    ImGui::PushID(p);
    pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    // Looked up after the picker has run, so that a choice made in this frame can already decide
    // which body is drawn. A kind without a body shows the picker alone.
    const PakKind &kind = pak_kind_at(m, p);
    if (kind.body) {
      gap(8);
      kind.body(m, *t, p);
    }
    ImGui::PopID();
  }
  end_section();
}

void section_zapper(LauncherModel *m, const LauncherTheme *t) {
  if (begin_section("cfg_zapper")) {
    ImGui::TextColored(theme_colour(t->accent), "%s", T("ZAPPER (LIGHT GUN)"));
    ImGui::Spacing();
    ImGui::TextColored(theme_colour(t->text_muted), "%s", T("The mouse is the Zapper: move to aim, left-click to fire."));
    gap(4);
    // Copies for the checkboxes; the stored flags change through the toggle calls.
    bool aim = m->zapper_mouse != 0, cross = m->zapper_crosshair != 0;
    if (ImGui::Checkbox(T("Mouse acts as the Zapper"), &aim)) launcher_model_toggle_zapper_mouse(m);
    if (ImGui::Checkbox(T("Show crosshair (hides the OS cursor)"), &cross)) launcher_model_toggle_zapper_crosshair(m);
  }
  end_section();
}

// The pad the motion section reads: player 1's, by id, else by GUID.
const LauncherPadInfo *motion_pad(const LauncherModel *m) {
  // Motion belongs to player 1 alone, and only while that player's source is a gamepad.
  if (m->settings.player_source[0] != 2) return nullptr;
  // A non-zero pad_device must match a pad's id, with no second try by GUID if that id is absent.
  // With pad_device 0 the GUID decides, and the first match wins when two pads share one.
  for (int i = 0; i < launcher_frame().pad_count; i++)
    if (m->pad_device[0] != 0 ? (int)launcher_frame().pads[i].id == m->pad_device[0] : !strcmp(launcher_frame().pads[i].guid, m->settings.pad_guid[0]))
      return &launcher_frame().pads[i];
  return nullptr;
}

void section_motion(LauncherModel *m, const LauncherTheme *t) {
  if (begin_section("cfg_motion")) {
    eyebrow_tracked(T("MOTION"));
    ImGui::TextUnformatted(T("Gyro sensitivity"));
    ImGui::SameLine();
    float sens = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sens);
    const LauncherPadInfo *pad = motion_pad(m);
    // A missing pad or an invalid reading counts as 0, which leaves the meter empty while the text
    // above it tells the two cases apart.
    const float sensor = pad && pad->gyro_valid ? pad->gyro : 0.0f;
    const float output = pad ? gyro_meter_output(sensor, m->settings.gyro_sensitivity) : 0.0f;
    ImGui::TextUnformatted(!pad ? "No gyro controller detected"
                                : pad->gyro_valid ? pad->name : "Selected controller has no gyro sensor");
    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f), h = 26;
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + h);
    // Reserves the meter's area in the layout. The shapes below are drawn at absolute screen
    // positions and take up no room themselves.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w, h));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, theme_u32(t->control), t->corner_rounding);
    dl->AddRect(a, b, theme_u32(t->border), t->corner_rounding, 0, 1);
    const float cx = a.x + w / 2;
    // Five ticks spaced a fifth of the width apart around the centre. At 360 pixels they stand at
    // 36, 108, 180, 252 and 324, the middle one thicker.
    for (int i = -2; i <= 2; i++)
      dl->AddLine(ImVec2(cx + i * w * 0.2f, a.y + 7), ImVec2(cx + i * w * 0.2f, b.y - 7),
                  theme_u32(i == 0 ? t->text_muted : t->border), i == 0 ? 2.0f : 1.0f);
    if (output != 0) {
      // Half the width stands for the full 1536. At 360 pixels an output of 768 ends 90 pixels
      // right of the centre, and -1536 ends at the left edge.
      const float end = cx + w * (output / 1536.0f) * 0.5f;
      // A negative output puts the end left of the centre, so the corners are sorted to keep the
      // rectangle the right way round.
      dl->AddRectFilled(ImVec2(std::min(cx, end), a.y + 9), ImVec2(std::max(cx, end), b.y - 9), theme_u32(t->accent), 3);
      dl->AddLine(ImVec2(end, a.y + 3), ImVec2(end, b.y - 3), theme_u32(pad && pad->gyro_valid ? t->ok : t->warn), 3);
    }
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, sensor);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text_muted));
    ImGui::TextWrapped("%s", T("A compatible controller motion sensor is used automatically. Mouse drag remains "
                               "available as a fallback."));
    ImGui::PopStyleColor();
  }
  end_section();
}

// ---- the binding grid ------------------------------------------------------

// Input shown in grid cell k.
int grid_input(const LauncherModel *m, int k, int count, int *cols) {
  // cols is written only when the profile has a fixed grid whose size matches count exactly.
  // Callers preset it to 0 and read 0 as "no fixed grid", in which case cell k simply holds input
  // k. The size check also keeps the index within cols x rows for every k below count.
  const LauncherSystemProfile *pr = m->profile;
  if (pr && pr->bind_order && pr->bind_grid_cols > 0 && pr->bind_grid_rows > 0 &&
      pr->bind_grid_cols * pr->bind_grid_rows == count) {
    *cols = pr->bind_grid_cols;
    // Table cells run row by row, but bind_order is stored column by column. With 2 columns and 6
    // rows, cell 3 is row 1, column 1, so the entry read is 1 + 1 * 6 = 7.
    return pr->bind_order[k / pr->bind_grid_cols + (k % pr->bind_grid_cols) * pr->bind_grid_rows];
  }
  return k;
}

const char *input_name(const LauncherModel *m, int input) {
  // Indexes the profile doesn't cover fall through to the general button names, so callers need no
  // range check of their own.
  if (m->profile && input >= 0 && input < m->profile->button_count) return m->profile->buttons[input].name;
  return launcher_button_name(input);
}

bool awaiting_key(const LauncherModel *m, int input) {
  // The assist bindings share the same capture state, so their captures are excluded here;
  // otherwise a grid button with the same index would light up as well. The caller compares the
  // slot itself.
  return m->capture_active && !m->capture_pad && !m->assist_capture && m->capture_button == input;
}
bool awaiting_pad(const LauncherModel *m, int input) {
  // Pad counterpart of awaiting_key. Pad bindings have a single button per input, so there is no
  // slot to compare.
  return m->capture_active && m->capture_pad && !m->assist_capture && m->capture_button == input;
}

void automap_step(LauncherModel *m, int p, int count, bool pad_mode) {
  // Runs once per drawn frame while the auto map is active and opens at most one capture each
  // time. Escape is tested before anything else, so it ends the run even while a capture is open.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    s_automap_i = s_automap_player = -1;
    return;
  }
  // The previous input is still being captured. Waiting here, ahead of the end test below, also
  // lets the last input finish before the run is closed.
  if (m->capture_active) return;
  uint32_t pad = 0;
  const bool has_device = launcher_capture_player_pad(m, p, launcher_frame().pads, launcher_frame().pad_count, &pad);
  // The button that answered the last prompt may still be held and would be taken for the next
  // input too, so the run waits until the pad is at rest.
  if (pad_mode && has_device && !launcher_input_gamepad_at_rest(pad)) return;
  if (s_automap_i >= count) {
    s_automap_i = s_automap_player = -1;
    return;
  }
  int cols = 0;
  const int input = grid_input(m, s_automap_i, count, &cols);
  // From here on s_automap_i is the cell's number counted from 1, and the cell being captured is
  // s_automap_i - 1. section_binds relies on this for its progress text.
  s_automap_i++;
  if (pad_mode)
    launcher_model_begin_pad_capture(m, input);
  else
    launcher_model_begin_capture(m, input);
}

void section_binds(LauncherModel *m, const LauncherTheme *t, int p) {
  if (!begin_section("cfg_binds")) {
    end_section();
    return;
  }
  // Done before any label is read, so the grid below is drawn from refreshed text.
  launcher_binds_refresh(m);
  const bool host = m->host_owns_inputs != 0;
  // A host that owns the inputs has one key per input. Otherwise the profile decides, with at
  // least one slot so that the width sums stay valid.
  const int slots = host ? 1 : std::max(1, m->profile ? m->profile->key_slots : 1);
  const bool pad_bindings = host || (m->profile && m->profile->pad_bindings);
  // The grid shows either pad or keyboard bindings, never both; the player's source picks which.
  const bool pad_mode = pad_bindings && m->settings.player_source[p] == 2;
  char title[64];
  snprintf(title, sizeof title, pad_bindings ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  ImGui::TextColored(theme_colour(t->heading), "%s", title);
  ImGui::Spacing();

  const int count = launcher_model_active_button_count(m, p);
  float widest = 0;
  for (int i = 0; i < count; i++) widest = std::max(widest, ImGui::CalcTextSize(input_name(m, i)).x);
  // One name width for all cells, measured from the longest name, keeps the buttons aligned in
  // every column.
  const float name_w = std::max(70.0f, widest + 20);
  const float wanted = slots == 1 ? 160.0f : 118.0f;
  int cols = 0;
  // Called only for the column count; the returned input is ignored.
  grid_input(m, 0, count, &cols);
  // Without a fixed grid, as many columns as fit are used, from 1 to 4. With names of 70 and one
  // 160 pixel slot a cell needs 70 + 160 + 16 = 246, so 800 pixels hold 3 columns.
  if (cols == 0)
    cols = std::clamp((int)(ImGui::GetContentRegionAvail().x / (name_w + slots * wanted + (slots - 1) * 6 + 16)), 1, 4);
  // A profile's fixed grid in a narrow window: the key buttons narrow so
  // that every column stays whole.
  const float button_w = bind_button_width(wanted, name_w, slots, cols);
  const float cell_w = name_w + slots * button_w + (slots - 1) * 6 + 16;
  auto waiting = [button_w](const char *words) { return bind_waiting_label(words, button_w); };
  // The grid's buttons by input name (and slot), with the text each shows.
  std::vector<UiItem> &shown = ui_items("controller_binds");
  // The list is refilled on each drawn frame, so entries from an earlier player, mode or layout
  // don't linger.
  shown.clear();
  // Must be called directly after the button it describes, because the rectangle comes from
  // ImGui's last item. Slot 0 is recorded under the bare name, slot 1 under the name with "/2"
  // added.
  auto record = [&shown](const char *name, int slot, const char *label) {
    shown.push_back({slot ? std::string(name) + "/" + std::to_string(slot + 1) : name, ImGui::GetItemRectMin(),
                     ImGui::GetItemRectMax(), label, ImGui::GetFrameCount()});
  };
  if (count > 0 && ImGui::BeginTable("binds", cols, ImGuiTableFlags_SizingFixedFit)) {
    for (int c = 0; c < cols; c++) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell_w);
    for (int k = 0; k < count; k++) {
      int unused = 0;
      const int input = grid_input(m, k, count, &unused);
      begin_bind_cell(t, input, input_name(m, input), name_w);
      if (pad_mode) {
        ImGui::PushID("pad");
        if (awaiting_pad(m, input)) {
          const char *words = waiting("[ press a button... ]");
          // Pressing the waiting button again starts the capture anew for the same input.
          if (accent_button(t, words, ImVec2(button_w, 0))) launcher_model_begin_pad_capture(m, input);
          record(input_name(m, input), 0, words);
        } else {
          char label[96];
          // Host bindings are numeric codes and are turned into text here; the others come as
          // ready labels, where an empty one means unbound.
          if (host)
            settings_pad_label(m->settings.host_pad_binds[p][input], label, sizeof label);
          else
            lm_copy(label, sizeof label, m->pad_labels[p][input][0] ? m->pad_labels[p][input] : "(unbound)");
          if (ImGui::Button(label, ImVec2(button_w, 0))) launcher_model_begin_pad_capture(m, input);
          record(input_name(m, input), 0, label);
        }
        ImGui::PopID();
      } else {
        for (int s = 0; s < slots; s++) {
          if (s) ImGui::SameLine(0, 6);
          ImGui::PushID(s);
          if (awaiting_key(m, input) && m->capture_slot == s) {
            const char *words = waiting("[ press a key... ]");
            if (accent_button(t, words, ImVec2(button_w, 0))) launcher_model_begin_capture_slot(m, input, s);
            record(input_name(m, input), s, words);
          } else {
            std::string label = host ? launcher_binds_key_label(m->settings.host_key_binds[p][input])
                                     : (s == 0 ? m->key_labels[p][input] : m->key2_labels[p][input]);
            if (label.empty()) label = "(unbound)";
            // The click is kept and acted on after record, so that the recorded rectangle is read
            // while this button is still the last item.
            const bool clicked = ImGui::Button(label.c_str(), ImVec2(button_w, 0));
            record(input_name(m, input), s, label.c_str());
            if (clicked && slots == 1) launcher_model_begin_capture(m, input);
            if (clicked && slots > 1) launcher_model_begin_capture_slot(m, input, s);
          }
          ImGui::PopID();
        }
      }
      // Closes the ID that begin_bind_cell pushed for this input.
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (s_automap_i >= 0 && s_automap_player == p) {
    // This step may end the run, which is why s_automap_i is tested again before the progress text
    // is drawn.
    automap_step(m, p, count, pad_mode);
    if (ImGui::Button(T("Cancel Auto Map"))) s_automap_i = s_automap_player = -1;
    ImGui::SameLine();
    if (ImGui::Button(T("Reset to Defaults"))) launcher_binds_reset_player(m, p + 1);
    uint32_t pad = 0;
    // Same rest test as in automap_step, repeated so the page can tell the user why the run is
    // standing still.
    const bool waiting = pad_mode && !m->capture_active && launcher_capture_player_pad(m, p, launcher_frame().pads, launcher_frame().pad_count, &pad) &&
                         !launcher_input_gamepad_at_rest(pad);
    if (waiting) {
      ImGui::TextColored(theme_colour(t->warn), "%s", T("Auto Map - release the controller to continue"));
    } else if (s_automap_i >= 0) {
      int unused = 0;
      // s_automap_i is already one past the cell being captured, so 5 names cell 4. The fallback
      // to 0 covers the time before the first capture opens.
      const int at = s_automap_i - 1 >= 0 && s_automap_i - 1 < count ? s_automap_i - 1 : 0;
      ImGui::TextColored(theme_colour(t->accent), "Auto Map %d/%d - press %s%s", s_automap_i, count,
                         input_name(m, grid_input(m, at, count, &unused)), pad_mode ? " on the controller" : "");
    }
  } else {
    if (ImGui::Button(T("Auto Map All"))) {
      // The first capture opens on the next frame, since the branch that calls automap_step has
      // already been passed in this one.
      s_automap_i = 0;
      s_automap_player = p;
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Reset to Defaults"))) {
      // Host-owned bindings are reset through the model with the player counted from 0, the others
      // through the binds module, which counts from 1.
      if (host)
        launcher_model_reset_player_bindings(m, p);
      else
        launcher_binds_reset_player(m, p + 1);
    }
    if (m->capture_active)
      ImGui::TextColored(theme_colour(t->warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
  }
  end_section();
}

}  // namespace

// ---- the player panel of the dashboard -------------------------------------

void begin_bind_cell(const LauncherTheme *t, int input, const char *name, float w) {
  ImGui::TableNextColumn();
  // This ID stays pushed on return, so that the caller's buttons fall under it; the caller must
  // pop it after the last button of the cell.
  ImGui::PushID(input);
  const float x0 = ImGui::GetCursorPosX();
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(theme_colour(t->text_muted), "%s", name);
  ImGui::SameLine();
  // Buttons start w after the cell's left edge, or directly after the name if that is longer, so
  // text and button never overlap.
  ImGui::SetCursorPosX(std::max(x0 + w, ImGui::GetCursorPosX()));
}

float bind_button_width(float wanted, float name_w, int slots, int cols) {
  // Has to be called before the table begins, while the available width is still that of the whole
  // section.
  const float fit = ImGui::GetContentRegionAvail().x / std::max(1, cols) - 2 * ImGui::GetStyle().CellPadding.x;
  // With 800 pixels, 4 columns and a cell padding of 4, fit is 200 - 8 = 192. A name width of 70
  // and one slot leave 192 - 70 - 16 = 106, so a wanted 160 becomes 106. Two slots would leave 50
  // each and get the minimum of 72, so the columns can then be wider than the window.
  const float room = (fit - name_w - 16 - (slots - 1) * 6) / std::max(1, slots);
  return std::max(72.0f, std::min(wanted, room));
}

const char *bind_waiting_label(const char *words, float width) {
  // The frame padding on both sides counts towards the width. The result is either the caller's
  // pointer or a literal, so nothing has to be freed.
  return ImGui::CalcTextSize(words).x + 2 * ImGui::GetStyle().FramePadding.x <= width ? words : "[ press... ]";
}

bool begin_section(const char *id, float width) {
  // Whatever this returns, end_section must follow; the result only says whether the content
  // should be drawn.
  return begin_child_auto_y(id, width, ImGuiWindowFlags_AlwaysUseWindowPadding);
}

void end_section() {
  // The child is closed first, because only then does ImGui report it as the last item and give
  // the rectangle that the border follows. Until a theme is set, a plain grey is used.
  end_child_auto_y();
  const LauncherColor border = g_th ? g_th->border : LauncherColor{0.5f, 0.5f, 0.5f, 1};
  ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), theme_u32(border),
                                      ImGui::GetStyle().ChildRounding);
}

int source_candidates(const LauncherModel *m, int p, SourceCandidate out[32]) {
  int n = 0;
  auto add = [&](const char *guid, const char *name, int id, bool connected) {
    // Entries without a GUID are dropped, as is everything past the 32 that the caller's array
    // holds.
    if (n >= 32 || !guid || !guid[0]) return;
    // One row per GUID: two pads reporting the same GUID appear as a single candidate, and the
    // player's own pad isn't repeated by the loop over connected pads.
    for (int i = 0; i < n; i++)
      if (out[i].guid == guid) return;
    SourceCandidate &c = out[n++];
    c.guid = guid;
    // strcmp is non-zero when the name differs from "Gamepad", so a missing, empty or purely
    // generic name becomes "Controller".
    c.name = name && name[0] && strcmp(name, "Gamepad") ? name : "Controller";
    c.id = id;
    c.connected = connected;
  };
  // The assigned pad goes in first, so it stays in the list when unplugged, marked as disconnected
  // and carrying the stored device id. If it is plugged in, the id comes from the live list
  // instead.
  if (m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0]) {
    bool connected = false;
    int id = m->pad_device[p];
    for (int i = 0; i < launcher_frame().pad_count; i++)
      if (!strcmp(launcher_frame().pads[i].guid, m->settings.pad_guid[p])) {
        connected = true;
        id = (int)launcher_frame().pads[i].id;
        break;
      }
    add(m->settings.pad_guid[p], m->pad_name[p], id, connected);
  }
  for (int i = 0; i < launcher_frame().pad_count; i++) add(launcher_frame().pads[i].guid, launcher_frame().pads[i].name, (int)launcher_frame().pads[i].id, true);
  return n;
}

bool source_taken_by_other(const LauncherModel *m, int p, const std::string &guid) {
  // The count function takes a non-const model, hence the cast. Only visible players are checked
  // below, so a pad stored for a hidden player doesn't block anyone.
  const int visible = launcher_model_visible_player_count(const_cast<LauncherModel *>(m));
  for (int q = 0; q < visible && q < kLauncherPlayers; q++)
    if (q != p && m->settings.player_source[q] == 2 && guid == m->settings.pad_guid[q]) return true;
  return false;
}

void draw_source_selectables(LauncherModel *m, int p) {
  // Shared by the configuration page and the dashboard card. src is read once, so all rows of this
  // frame are marked from the same state even after one has been clicked.
  const int src = m->settings.player_source[p];
  if (ImGui::Selectable(T("None"), src == 0)) {
    launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
    if (is(m, "psx")) launcher_binds_refresh(m);
  }
  // Player 1 gets the keyboard entry split in two when a mouse is offered; both rows keep source 1
  // and differ in the keyboard_mouse flag. All others get the single row.
  if (p == 0 && m->mouse_offered) {
    if (ImGui::Selectable(T("Keyboard + Mouse"), src == 1 && m->settings.keyboard_mouse)) launcher_model_set_mouse_source(m, 1);
    if (ImGui::Selectable(T("Keyboard"), src == 1 && !m->settings.keyboard_mouse)) launcher_model_set_mouse_source(m, 0);
  } else if (ImGui::Selectable(T("Keyboard"), src == 1)) {
    launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    if (is(m, "psx")) launcher_binds_refresh(m);
  }
  // This list holds connected pads only and goes by device id rather than GUID, so two pads of the
  // same model stay separate rows. It returns before the candidate list used for the other
  // systems.
  if (is(m, "nes")) {
    for (int i = 0; i < launcher_frame().pad_count; i++) {
      ImGui::PushID(i);
      bool selected = false;
      // pad_index holds the device id plus 1, so that 0 can mean "not set": the pad with id 0 is
      // stored as 1. When it isn't set, the GUID decides.
      if (src == 2)
        selected = m->settings.pad_index[p] != 0 ? m->settings.pad_index[p] == (int)launcher_frame().pads[i].id + 1
                                                 : !strcmp(m->settings.pad_guid[p], launcher_frame().pads[i].guid);
      if (ImGui::Selectable(launcher_frame().pads[i].name, selected))
        launcher_model_set_source(m, p, 2, (int)launcher_frame().pads[i].id, launcher_frame().pads[i].name, launcher_frame().pads[i].guid);
      ImGui::PopID();
    }
    if (launcher_frame().pad_count == 0) disabled_text(T("(no gamepad connected)"));
    return;
  }
  SourceCandidate list[32];
  const int n = source_candidates(m, p, list);
  for (int i = 0; i < n; i++) {
    char label[96];
    if (list[i].connected)
      snprintf(label, sizeof label, "%s", list[i].name.c_str());
    else
      snprintf(label, sizeof label, "%s %s", list[i].name.c_str(), T("(disconnected)"));
    // Pads may have equal names, so the row number keeps their IDs distinct.
    ImGui::PushID(i);
    // A pad in use by another visible player is shown but greyed, so one pad can't be given to two
    // players.
    const bool taken = source_taken_by_other(m, p, list[i].guid);
    if (taken) ImGui::BeginDisabled();
    if (ImGui::Selectable(label, src == 2 && list[i].guid == m->settings.pad_guid[p]) && !taken) choose_pad(m, p, list[i]);
    if (taken) ImGui::EndDisabled();
    ImGui::PopID();
  }
  if (n == 0) disabled_text(T("(no gamepad connected)"));
}

int netplay_seat_number(const LauncherModel *m) {
  // Tries the launched session first, then a search for the local name among the members, and
  // settles for seat 1 whenever neither gives an answer.
  if (!m || !m->netplay_enabled || !m->host.netplay) return 1;
  void *user = m->host.netplay->user_data;
  if (auto launch = netplay_slot<int (*)(void *, LauncherNetplaySession *)>(m, 27)) {
    // The record is trusted only once it is settled and its slot isn't negative. Slots count from
    // 0, so slot 2 is shown as seat 3.
    LauncherNetplaySession record{};
    if (launch(user, &record) && record.settled && record.local_slot >= 0) return record.local_slot + 1;
  }
  const char *name = m->settings.netplay_name;
  // An empty name in the settings is replaced by the one the netplay host reports, if it reports
  // any.
  if (!name[0]) {
    auto local = netplay_slot<const char *(*)(void *)>(m, 7);
    name = local ? local(user) : nullptr;
  }
  auto count = netplay_slot<int (*)(void *)>(m, 18);
  auto get = netplay_slot<int (*)(void *, int, NetplayMember *)>(m, 19);
  if (!name || !name[0] || !count || !get) return 1;
  const int members = count(user);
  for (int i = 0; i < members; i++) {
    NetplayMember member{};
    if (!get(user, i, &member)) continue;
    // Forces an end onto the name, so strcmp can't run past the buffer if the host filled it
    // completely.
    member.name[sizeof member.name - 1] = 0;
    // The first member with the local name wins. A negative seat means none is given, so the list
    // position is used: seat -1 at index 2 yields 3.
    if (!strcmp(member.name, name)) return (member.seat >= 0 ? member.seat : i) + 1;
  }
  return 1;
}

std::string player_card_title(const LauncherModel *m, int p) {
  char title[96];
  // Only the first card carries the netplay seat, and its number is the seat in the session, not
  // the local player's. The returned string copies the text, so it outlives the local buffer.
  if (p == 0 && m->netplay_enabled)
    snprintf(title, sizeof title, "%s %d / %s", T("PLAYER"), netplay_seat_number(m), T("NETPLAY"));
  else
    snprintf(title, sizeof title, "%s %d", T("PLAYER"), p + 1);
  return T(title);
}

void draw_player_panel(LauncherModel *m, const LauncherTheme *t, int p, float width) {
  const std::string title = player_card_title(m, p);
  char id[16];
  // A separate child name for each player keeps the cards' ImGui state apart.
  snprintf(id, sizeof id, "player%d", p);
  if (begin_section(id, width)) {
    ImGui::PushID(p);
    eyebrow_tracked(title.c_str());
    pad_picture(m, p);
    pad_mode_buttons(m, t, p);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo("##src", T(launcher_model_player_src_label(m, p)))) {
      draw_source_selectables(m, p);
      ImGui::EndCombo();
    }
    gap(4);
    // Configure takes half the row less its share of the gap; connection_indicator centres itself
    // in the other half.
    if (ImGui::Button(T("Configure"), ImVec2((ImGui::GetContentRegionAvail().x - t->item_spacing) / 2, 32)))
      launcher_model_open_config(m, p);
    ImGui::SameLine(0, t->item_spacing);
    connection_indicator(m, t, p);
    if (p < launcher_model_pak_ports(m)) {
      gap(6);
      pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
    }
    ImGui::PopID();
  }
  end_section();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *t) {
  if (m->controller_panel_hidden) return;
  const int tabs = std::clamp(launcher_model_visible_player_count(m), 1, 8);
  // The number of visible players can shrink between frames, so a selected tab that no longer
  // exists falls back to player 1.
  if (s_player_tab >= tabs) s_player_tab = 0;
  if (tabs > 1) {
    // Tabs share the row but grow no wider than 120: with 1000 pixels and 4 tabs, (1000 - 12) / 4
    // = 247 is cut to 120.
    const float w = std::min(120.0f, (ImGui::GetContentRegionAvail().x - 4 * (tabs - 1)) / tabs);
    for (int i = 0; i < tabs; i++) {
      if (i) ImGui::SameLine(0, 4);
      char label[48];
      // The part after ### alone forms the ImGui ID, so a tab keeps its identity when the
      // translated label changes.
      snprintf(label, sizeof label, "%s %d###ptab%d", T("PLAYER"), i + 1, i);
      const bool selected = i == s_player_tab;
      ImGui::PushStyleColor(ImGuiCol_Button, theme_colour(selected ? t->accent : t->control));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_colour(selected ? t->accent : t->control_hover));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_colour(t->accent));
      ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(selected ? t->on_accent
                                                        : m->settings.player_source[i] ? t->text : t->text_muted));
      if (ImGui::Button(label, ImVec2(w, 30))) s_player_tab = i;
      ImGui::PopStyleColor(4);
    }
    gap(t->item_spacing);
  }
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));  // the card region alone is see-through
  const bool open = begin_child_auto_y("pc", 0);
  ImGui::PopStyleColor();
  if (open) {
    const int p = s_player_tab;
    const float W = ImGui::GetContentRegionAvail().x;
    // The port check comes first, so the pak lookup runs only for players that have a port. A kind
    // without a body gets no card of its own.
    const bool pak = p < launcher_model_pak_ports(m) && pak_kind_at(m, p).body;
    if (!pak) {
      draw_player_panel(m, t, p, W);
    } else if (W >= 600 + t->label_gap) {
      // Two cards stand side by side from 600 pixels plus the gap upwards. With a gap of 20 and W
      // = 800 each is 390 wide; below 620 the pak card goes underneath.
      const float half = (W - t->label_gap) / 2;
      draw_player_panel(m, t, p, half);
      ImGui::SameLine(0, t->label_gap);
      draw_pak_card(m, *t, p, half);
    } else {
      draw_player_panel(m, t, p, W);
      // The pak card's top edge stands label_gap below the card's bottom.
      ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetItemRectMax().y + t->label_gap));
      draw_pak_card(m, *t, p, W);
    }
  }
  end_child_auto_y();
}

float gyro_meter_output(float rate, float sensitivity) {
  // The sign is reversed, so a positive rate gives a negative output. At sensitivity 1 a rate of 1
  // rad/s gives -128 and the limit is reached at 12 rad/s; at sensitivity 4 it is reached at 3.
  return std::clamp(-128.0f * rate * sensitivity, -1536.0f, 1536.0f);
}

bool controller_automap_running() { return s_automap_i >= 0; }
// Counts the cells already opened for capture, which is one more than the index of the cell in
// progress, and is -1 when nothing runs.
int controller_automap_index() { return s_automap_i; }
// Takes the player counted from 0. It only arms the run: captures open once section_binds draws
// that player's page, and a run already under way starts over.
void controller_automap_start(int player) {
  s_automap_i = 0;
  s_automap_player = player;
}
// Clears the run's own state only; a capture already open in the model is left as it is.
void controller_automap_stop() { s_automap_i = s_automap_player = -1; }

void draw_controller_config_view(LauncherModel *m, const LauncherTheme *t) {
  // Clamped because p indexes the per-player arrays throughout the page.
  const int p = lm_clamp(m->config_tab, 0, kLauncherPlayers - 1);
  // Asks for the names only while the assigned pad has none, so the call isn't repeated once the
  // name is filled in.
  if (is(m, "psx") && m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0] && !m->pad_name[p][0])
    launcher_binds_hydrate_psx_pad_names(m);
  section_source(m, t, p);
  if (p < launcher_model_pak_ports(m)) section_pak(m, t, p);
  if (m->mouse_offered && m->settings.player_source[p] == 1) section_mouse(m);
  if (p == 0 && m->motion_offered) section_motion(m, t);
  if (controls_camera_offered(m, p)) controls_camera_section(m, t);
  if (m->bindings_hidden) return;  // the page ends before the grid
  if (is(m, "psx"))
    controls_psx_binds(m, t, p);
  else
    section_binds(m, t, p);
  if (m->zapper_enabled) section_zapper(m, t);
  // Assist bindings come last and use the same capture state as the grid, told apart by the
  // assist_capture flag.
  if (controller_assist_binds_offered(m)) {
    if (begin_section("cfg_assist_binds")) draw_controller_assist_binds(m, t);
    end_section();
  }
}

void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *t) { draw_controller_config_view(m, t); }

std::string settings_pad_button_label(int button) {
  // SDL returns null for a value outside its button range, which then shows as plain "button".
  // Names without a short form in the table pass through unchanged.
  const char *s = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
  if (!s || !s[0]) return "button";
  static const struct {
    const char *sdl, *shown;
  } kShort[] = {{"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"},
                {"rightshoulder", "r1"}};
  for (const auto &k : kShort)
    if (!strcmp(s, k.sdl)) return k.shown;
  return s;
}

void settings_pad_label(int code, char *out, size_t size) {
  std::string text;
  // The code's range tells its kind: 0 and below is unbound, 1 to 99 a single button, 100 to 999
  // an axis direction, and from 1000 up a set of buttons held together.
  if (code <= 0) {
    text = "(unbound)";
  } else if (code < 100) {
    // Buttons are stored plus 1 to leave 0 free for unbound: code 1 is SDL button 0, "a", and code
    // 5 is button 4, "back", shown as "select".
    text = settings_pad_button_label(code - 1);
  } else if (code < 1000) {
    // The lowest bit is the direction and the rest the axis. Code 100 gives 50 - 50 = axis 0 and
    // "leftx-", 101 gives "leftx+", and 105 gives axis 2 and "rightx+".
    const char *axis = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)((code >> 1) - 50));
    text = std::string(axis && axis[0] ? axis : "axis") + (code & 1 ? '+' : '-');
  } else {
    const unsigned mask = (unsigned)(code - 1000);
    // Each set bit adds one button: code 1003 has mask 3, bits 0 and 1, and reads "a + b". Code
    // 1000 has no bits set and ends up as unbound.
    for (int b = 0; b < 32; b++)
      if (mask & (1u << b)) text += (text.empty() ? "" : " + ") + settings_pad_button_label(b);
    if (text.empty()) text = "(unbound)";
  }
  // Long combinations are cut to 95 characters, which with the terminator fits the 96 byte label
  // buffer of the binding grid.
  text = text.substr(0, 95);
  if (out && size) lm_copy(out, size, text.c_str());
}

// The launcher's page shell over Dear ImGui 1.86: the header with its page
// buttons, the page body by view, the footer with PLAY, the global modals,
// the About and Credits pages, and the panel registry with the dashboard's
// and the Settings page's compositions.
//
// Sections, in file order: panel availability and small pieces; header, pages
// and body; modals; panels and the dashboard; settings, footer and the frame.
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_frame.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <imgui_internal.h>

#include "launcher/model/launcher_launch_commit.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "launcher/ui/pages/launcher_settings_audio.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/pages/launcher_settings_offers.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_game_page.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/pages/launcher_settings_hotkeys.h"
#include "launcher/ui/pages/launcher_mods_page.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"


namespace {

// The record outside the loop's frames, and the one being drawn.
LauncherFrame s_idle_frame;
// Never null: the frame-taking draw_ui points it at the caller's record, or back at s_idle_frame
// when given null, and restores s_idle_frame when it is done. So launcher_frame() can be called at
// any time, but what is written to it outside a draw lands in the idle record.
LauncherFrame *s_frame = &s_idle_frame;
// PLAY's id, set when the footer draws it.
ImGuiID s_play_id = 0;

// ---- panel availability and small pieces -----------------------------------

bool avail_identity(const LauncherModel *m) { return m->offers_identity; }
// Kind 2 is offered unconditionally, kind 1 only when the model also has a save path, and any
// other kind not at all. Without a profile there is no kind to read, so the panel is left out.
bool avail_save(const LauncherModel *m) {
  if (!m->profile) return false;
  if (m->profile->save_kind == 2) return true;
  return m->profile->save_kind == 1 && m->has_save_path;
}
// One usable port is enough: with kinds 2, 2 and 1 on three ports the loop runs to the third and
// returns true, while 2 on all of them hides the panel even though offers_tpak is set.
bool avail_tpak(const LauncherModel *m) {
  if (!m->offers_tpak) return false;
  // Only the pak kinds 0 and 1 have a body on the Saves panel.
  for (int i = 0; i < launcher_model_pak_ports(const_cast<LauncherModel *>(m)); ++i) {
    // The model's accessors take a non-const pointer, while the registry's callbacks receive a
    // const one, hence the casts here and in avail_input.
    const int kind = launcher_model_tpak_enabled(const_cast<LauncherModel *>(m), i);
    if (kind == 0 || kind == 1) return true;
  }
  return false;
}
// The panel appears when at least one of its three settings applies.
bool avail_input(const LauncherModel *m) {
  LauncherModel *w = const_cast<LauncherModel *>(m);
  return launcher_model_multitap_available(w) || launcher_model_multitap_analog_available(w) ||
         launcher_model_virtual_stylus_available(w);
}
bool avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m); }
bool avail_solar(const LauncherModel *m) { return m->offers_solar; }

// The table behind all panel lookups. A null availability callback means the panel can always be
// shown, and the row with the null id ends the search in launcher_panel_find, so it must stay
// last. The ids are the strings that a profile's panel lists name and that the dashboard and
// settings compositions look up; renaming one here alone makes that panel vanish without an error.
const LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

// Each push needs its pop_clear_child on every path out, early returns included, as the ImGui
// style stack has to balance within the frame.
void push_clear_child() { ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0)); }
void pop_clear_child() { ImGui::PopStyleColor(); }

void gap_dummy(float gap) { ImGui::Dummy(ImVec2(0, gap)); }

}  // namespace

// Splits on blank lines without copying: the views point into `text`, which must outlive them, and
// they are not null-terminated. "A\n\nB" gives "A" and "B"; null or empty text gives no paragraph.
// A third newline in a row stays at the head of the next paragraph, and a trailing "\n\n" adds
// nothing, because the loop ends at the terminator.
std::vector<std::string_view> about_paragraphs(const char *text) {
  std::vector<std::string_view> out;
  const char *s = text ? text : "";
  while (*s) {
    const char *e = strstr(s, "\n\n");
    out.emplace_back(s, e ? (size_t)(e - s) : strlen(s));
    if (!e) break;
    s = e + 2;
  }
  return out;
}

// The box the brand image is fitted into. A profile with its own brand image gets a height of 32
// and a width that follows the image's shape, up to 130: 200x50 gives 200 * 32 / 50 = 128, while
// 400x50 would give 256 and is held at 130. The height test keeps the division from meeting zero.
// Everything else uses the fixed 44x33.
ImVec2 brand_box(const LauncherModel *m, const LauncherTexture &brand) {
  if (m->profile && m->profile->brand_image && *m->profile->brand_image && brand.height > 0)
    return ImVec2(std::min(130.0f, brand.width * 32.0f / brand.height), 32);
  return ImVec2(44, 33);
}

// The height the image really takes once scaled to fit, which is less than the box when the width
// is the limit: 400x50 in 130x32 scales by min(0.325, 0.64), so it is 16.25 high. draw_header
// needs this to centre a wide logo. The caller has to rule out a zero width; only the height is
// tested here.
float brand_drawn_height(const LauncherTexture &brand, ImVec2 box) {
  if (brand.height <= 0) return box.y;
  return brand.height * std::min(box.x / brand.width, box.y / brand.height);
}

namespace {

// ---- header, pages and body ------------------------------------------------

void draw_header(LauncherModel *m, const LauncherTheme *t) {
  // All positions below are relative to this top edge, so the logo, the title block and the
  // buttons share one row whatever the cursor does in between.
  const float y0 = ImGui::GetCursorPosY();
  const float lh = ImGui::GetTextLineHeight();
  // The height of the title block before it is drawn: a title line at 1.55 scale, the item spacing
  // and a normal line. With a line height of 16 and a spacing of 4 it is 44.8, so a logo drawn 32
  // high starts 6.4 below y0.
  const float h = 1.55f * lh + ImGui::GetStyle().ItemSpacing.y + lh;
  if (launcher_frame().brand.gl_name != 0 && launcher_frame().brand.width > 0) {
    const ImVec2 box = brand_box(m, launcher_frame().brand);
    ImGui::SetCursorPosY(y0 + (h - brand_drawn_height(launcher_frame().brand, box)) * 0.5f);
    image_fit(launcher_frame().brand, box.x, box.y);
    ImGui::SameLine(0, 12);
    // SameLine puts the cursor back at the logo's own lowered top, so the title has to be moved up
    // to the row's top again.
    ImGui::SetCursorPosY(y0);
  }
  // The title and the line under it form one group so that both stay to the right of the logo;
  // without it the second line would start at the window's left edge.
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->title ? m->title : "(null)");
  ImGui::SetWindowFontScale(1.0f);
  if (launcher_frame().wordmark.gl_name != 0) {
    ImGui::Dummy(ImVec2(0, 2));
    image_fit(launcher_frame().wordmark, 240, 20);
  } else if (m->host.system_name && *m->host.system_name) {
    ImGui::TextColored(theme_colour(t->text_muted), "%s", m->host.system_name);
  }
  ImGui::EndGroup();
  // Taken before the buttons are placed, because they move the cursor. It is put back at the end
  // so that the divider lands below the title block and not below whichever button came last.
  const ImVec2 after = ImGui::GetCursorPos();
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Clears last frame's rectangles first, so that a button not drawn this frame, as on every page
  // but the dashboard, is recorded as empty instead of keeping its old place.
  for (int v = 0; v < 12; ++v) ui_item("header", v).min = ui_item("header", v).max = ImVec2(0, 0);
  if (m->view == kViewDashboard) {
    HeaderButton b[6];
    const int n = header_buttons(m, b);
    // Right-aligns the row: n buttons of 110 with 6 between them. Three take 2 * 6 + 3 * 110 =
    // 342, and the last starts 2 * 116 = 232 further on and so ends exactly at `right`. The step
    // of 116 has to stay equal to width plus gap.
    float x = right - ((n - 1) * 6 + n * 110);
    for (int i = 0; i < n; ++i, x += 116) {
      ImGui::SetCursorPos(ImVec2(x, y0 + 6));
      const bool pressed = ImGui::Button(T(b[i].label), ImVec2(110, 34));
      if (b[i].view >= 0 && b[i].view < 12) {
        UiItem &item = ui_item("header", b[i].view);
        item.min = ImGui::GetItemRectMin();
        item.max = ImGui::GetItemRectMax();
        item.shows = b[i].label;
      }
      // The view changes at once, while the header is still being drawn for the old one. The body
      // and the footer read m->view afterwards, so they already show the new page in this frame
      // and the header follows in the next.
      if (pressed) launcher_model_set_view(m, b[i].view);
    }
  } else if (m->view == kViewLobby) {
    const std::string line = np_lobby_header_line(m);
    const float lh_text = ImGui::GetTextLineHeight();
    // Right-aligned by the text's measured width and centred on the 34 high band that the buttons
    // use on other pages, so the line sits where they would.
    ImGui::SetCursorPos(ImVec2(right - ImGui::CalcTextSize(line.c_str()).x, y0 + 6 + (34 - lh_text) * 0.5f));
    ImGui::TextColored(theme_colour(t->heading), "%s", line.c_str());
  } else {
    if ((m->view == kViewNetplay || m->view == kViewNetplayMode) && m->netplay_enabled)
      draw_netplay_header_name(m, right, y0);
    ImGui::SetCursorPos(ImVec2(right - 110, y0 + 6));
    // The netplay and sign-in pages lie below the netplay mode page and go back one level to it;
    // the remaining pages with this button return straight to the dashboard.
    if (ImGui::Button(T("< Back"), ImVec2(110, 34)))
      launcher_model_set_view(m, m->view == kViewNetplay || m->view == kViewSignIn ? kViewNetplayMode
                                                                                  : kViewDashboard);
  }
  ImGui::SetCursorPos(after);
}

// Draws straight into the window's draw list, which moves no cursor; the two Dummy calls are what
// reserve the room around the line.
void draw_divider(const LauncherTheme *t) {
  ImGui::Dummy(ImVec2(0, 8));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 l = theme_u32(t->heading, 0.9f), r = theme_u32(t->heading, 0.15f);
  // The corners go clockwise from the top left, so l, r, r, l makes a purely horizontal fade from
  // 0.9 to 0.15 opacity.
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), l, r, r, l);
  // A soft glow from three nested rounded boxes over the left half, the largest first. Box i
  // reaches 2 * i beyond the line, with an opacity of (4 - i) * 0.05 / 3: about 0.017 for the
  // outer one and 0.05 for the inner, so the overlap brightens towards the line.
  for (int i = 3; i >= 1; --i)
    dl->AddRectFilled(ImVec2(p.x - 2 * i, p.y - 2 * i), ImVec2(p.x + w / 2 + 2 * i, p.y + 2 + 2 * i),
                      theme_u32(t->heading, (4 - i) * 0.05f / 3), 2.0f * i);
  ImGui::Dummy(ImVec2(0, 12));
}

// The Credits page (one wrapped text) and the About page (paragraphs, then
// the About image and link of `about`), each in a bordered child.
void draw_text_page(const char *child, const char *heading, const char *text, const LauncherTheme *t,
                    bool paragraphs, const LauncherModel *about = nullptr) {
  push_clear_child();
  // end_child_auto_y runs whether or not the child is visible, just as ImGui wants EndChild after
  // every BeginChild; only the contents are skipped.
  if (begin_child_auto_y(child, 0, 0, true)) {
    eyebrow_tracked(heading);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text));
    // Position 0 wraps at the right edge of the content region, so the text follows the window's
    // width.
    ImGui::PushTextWrapPos(0);
    if (!paragraphs) {
      ImGui::TextUnformatted(text);
    } else {
      for (const std::string_view &para : about_paragraphs(text)) {
        // The end pointer is required: a paragraph is a view into the whole text, and without it
        // the rest of the text would be drawn again with every paragraph.
        ImGui::TextUnformatted(para.data(), para.data() + para.size());
        ImGui::Dummy(ImVec2(0, 6));
      }
    }
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (about) {
      if (launcher_frame().about_image.gl_name != 0) image_fit(launcher_frame().about_image, 240, 84);
      if (about->host.tip_url && *about->host.tip_url) {
        ImGui::Dummy(ImVec2(0, 6));
        const char *label =
            about->host.tip_label && *about->host.tip_label ? about->host.tip_label : "Open link";
        if (ImGui::Button(T(label), ImVec2(220, 38))) launcher_open_url(about->host.tip_url, nullptr);
      }
    }
  }
  end_child_auto_y();
  pop_clear_child();
}

void draw_about(LauncherModel *m, const LauncherTheme *t) {
  draw_text_page("about_page", "ABOUT", m->host.about_text ? m->host.about_text : "", t, true, m);
}

// Declared ahead of its definition beside the modals, because the Mods page uses it first.
void coloured(const LauncherColor &c, const char *text);

// The Mods page's frame: the packages that could not be loaded, then the
// view switch with the package or feature view, whose top row carries the
// page's status line (a failed launch preparation lands there).
void draw_mods_page(LauncherModel *m, const LauncherTheme *t) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (!mp) return;
  // Both callbacks have to be present. A provider that can count problems but not describe them is
  // treated as having none, so the loop below can call load_problem_get without testing it.
  const int n = mp->load_problem_count && mp->load_problem_get ? mp->load_problem_count(mp->user) : 0;
  if (n > 0) {
    char title[128];
    snprintf(title, sizeof title,
             T(n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded"), n);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
      coloured(t->text_muted,
               "These are not installed. Fix the manifest and restart, or run: brenvoxmod validate <path>");
      for (int i = 0; i < n; ++i) {
        RecompLauncherCModDiagnostic d{};
        // An entry the provider cannot deliver is skipped, so fewer lines than the title's count
        // may appear.
        if (!mp->load_problem_get(mp->user, i, &d)) continue;
        // The provider fills fixed-size arrays, and the last byte is forced to zero so that an
        // unterminated message or key cannot make the text calls read past its end. The cost is at
        // most the final character.
        d.message[sizeof d.message - 1] = 0;
        d.key[sizeof d.key - 1] = 0;
        ImGui::PushID(i);
        ImGui::TextColored(theme_colour(t->warn), "%s", d.message);
        if (d.key[0]) ImGui::TextWrapped("%s", d.key);
        ImGui::PopID();
      }
      ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
  }
  draw_mod_views(m, t);
}

// Picks the page by m->view as it stands after the header, which may have just changed it. `width`
// matters to the dashboard alone, which chooses its layout by it; a view without a case draws an
// empty body.
void draw_body(LauncherModel *m, const LauncherTheme *t, int width) {
  switch (m->view) {
    case kViewDashboard: draw_dashboard(m, t, width); break;
    case kViewSettings: draw_settings(m, t); break;
    case kViewController:
      // The controller page exists only if the profile lists the controller_config panel;
      // otherwise the body stays empty, as it also does when there is no profile.
      if (m->profile && m->profile->controller_panels)
        if (const LauncherPanel *p = find_composed(m->profile->controller_panels, "controller_config", m))
          p->draw(m, t);
      break;
    case kViewCredits:
      draw_text_page("credits_page", "CREDITS",
                     m->host.credits_text && *m->host.credits_text ? m->host.credits_text
                                                          : T("Credits have not been supplied for this title."),
                     t, false);
      break;
    case kViewAbout: draw_about(m, t); break;
    case kViewGameOptions: draw_game_page(m, t); break;
    case kViewMods:
      // The ROM patch section first; without a provider it is the whole page.
      if (m->rom_patch_offered) {
        draw_rom_patch(m, *t);
        if (m->host.mod_provider) ImGui::Dummy(ImVec2(0, 8));
      }
      if (m->host.mod_provider) draw_mods_page(m, t);
      break;
    case kViewAssist: draw_assist_tools(m, t); break;
    case kViewNetplay: draw_netplay(m, t); break;
    case kViewLobby: draw_lobby(m, t); break;
    case kViewNetplayMode: draw_netplay_mode_page(m, t); break;
    case kViewSignIn: draw_signin_page(m, t); break;
    default: break;
  }
}

// ---- modals ----------------------------------------------------------------

// A confirmation modal that its own buttons close.
void confirm_modal(const char *name, uint8_t open_flag, const char *text, const char *cancel, void (*on_cancel)(LauncherModel *),
                   const char *ok, float ok_w, void (*on_ok)(LauncherModel *), LauncherModel *m) {
  // The popup is opened on each frame that finds the flag set and the popup closed. on_cancel and
  // on_ok therefore have to clear the flag: CloseCurrentPopup alone would bring the question back
  // in the next frame.
  if (open_flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // An auto-resizing window takes its width from its contents, so the text needs an explicit
    // wrap column or it would stretch the modal to one long line.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
    ImGui::TextUnformatted(T(text));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button(T(cancel), ImVec2(120, 0))) {
      on_cancel(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(T(ok), ImVec2(ok_w, 0))) {
      on_ok(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// Opens the named modal while its flag is set, centred when it appears;
// true while it is open this frame. Unless `self_closing`, a modal whose
// flag was cleared closes in the frame it is found clear.
bool begin_flag_modal(const char *name, bool flag, bool self_closing = false) {
  // Callers must pair a true result with ImGui::EndPopup and must not call it after false, since
  // the paths that return false have either opened nothing or already ended the popup.
  if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // This is how the model closes a modal: a button's handler clears the flag, the popup finishes
  // its current frame, and the next call ends up here. The BIOS and rebuild modals rely on it, as
  // none of their buttons closes the popup itself.
  if (!flag && !self_closing) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

// The text goes through "%s" after translation, so a percent sign in it is printed and not read as
// a format.
void wrapped(const char *text) { ImGui::TextWrapped("%s", T(text)); }
void coloured(const LauncherColor &c, const char *text) { ImGui::TextColored(theme_colour(c), "%s", T(text)); }

// The two BIOS questions share their body and their generate button.
void bios_modal(LauncherModel *m, const LauncherTheme *t, bool play_prompt) {
  // `a` selects the model's own way of preparing the BIOS, with its note and its button text. When
  // it is false the fixed wording and the generate button are used, and that button also needs a
  // loaded disc and a prepare or generate callback in the host.
  const bool a = launcher_model_bios_prepare_available(m) != 0;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + (play_prompt ? 440 : 420));
  if (a) wrapped(launcher_model_bios_prepare_note(m));
  else if (!play_prompt)
    wrapped("This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
            "and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this — "
            "use Use OpenBIOS instead.");
  else
    wrapped("The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
            "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.");
  ImGui::Dummy(ImVec2(0, 8));
  // The two questions concern different paths: before PLAY it is the BIOS already stored in the
  // settings, otherwise the candidate that still awaits confirmation. An empty path is shown as
  // OpenBIOS in both.
  const char *path = play_prompt ? m->settings.bios_path : m->bios_confirm_path;
  if (path[0]) {
    coloured(t->text_muted, play_prompt ? "Current selection:" : "Selected:");
    ImGui::TextWrapped("%s", path);
  } else {
    coloured(t->text_muted, play_prompt ? "Current selection: OpenBIOS" : "Selected: OpenBIOS");
  }
  if (m->bios_note[0]) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->warn));
    ImGui::TextWrapped("%s", m->bios_note);
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  const bool disc_jobs = m->host.prepare || m->host.generate;
  bool pressed = false;
  if (a) {
    pressed = ImGui::Button(T(launcher_model_bios_prepare_button(m)), ImVec2(200, 32));
  } else if (m->rom_loaded && m->rom_path[0] && disc_jobs) {
    pressed = ImGui::Button(T("Generate & rebuild…"), ImVec2(200, 32));
  } else {
    ImGui::BeginDisabled();
    ImGui::Button(T("Generate & rebuild…"), ImVec2(200, 32));
    ImGui::EndDisabled();
    // A disabled item does not count as hovered by default, so the flag is needed for the tooltip
    // that tells the player why the button is grey. The test has to follow the button directly, as
    // it looks at the last item.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      const char *tip = disc_jobs ? (m->rom_loaded && m->rom_path[0] ? "Generate is unavailable."
                                                                     : "Select a disc image first")
                                  : "Generate is unavailable (project/SDK not found).\nLaunch from Pellori "
                                    "Launcher, or run the game from its source tree (src/current).";
      launcher_tooltip("%s", T(tip));
    }
  }
  // Acting after the branches lets the model's button and the generate button share one handler;
  // the disabled button's result is never stored, so it cannot get here.
  if (pressed) {
    if (play_prompt) launcher_model_bios_play_generate(m);
    else launcher_model_bios_confirm_accept(m);
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Use OpenBIOS"), ImVec2(130, 32))) {
    if (play_prompt) {
      launcher_model_bios_play_use_openbios(m);
    } else {
      // The pending question is cancelled before the new selection is requested, so the request
      // starts with no candidate left over from this modal.
      launcher_model_bios_confirm_cancel(m);
      launcher_model_request_bios_path(m, "");
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) {
    if (play_prompt) launcher_model_bios_play_cancel(m);
    else launcher_model_bios_confirm_cancel(m);
  }
}

// A rebuild question: its text, a warning, a note, and two buttons.
void rebuild_modal(const LauncherTheme *t, LauncherModel *m, const char *text, const char *warning,
                   const char *note, const char *ok, float ok_w, void (*on_ok)(LauncherModel *),
                   void (*on_cancel)(LauncherModel *)) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
  wrapped(text);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->warn));
  ImGui::TextWrapped("%s", T(warning));
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, 6));
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text_muted));
  ImGui::TextWrapped("%s", T(note));
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 12));
  // Neither button closes the popup. The handlers are expected to clear the modal's flag, after
  // which begin_flag_modal closes it in the next frame; a handler that left the flag set would
  // keep the question on screen.
  if (ImGui::Button(T(ok), ImVec2(ok_w, 32))) on_ok(m);
  ImGui::SameLine();
  if (ImGui::Button(T("Cancel"), ImVec2(100, 32))) on_cancel(m);
}

// The global modals, every frame, in their fixed order (a modal opened later
// in the order replaces one opened earlier in the same frame), the setup
// wizard first. The netplay and online modals belong in their places of this
// order but wait for their turn instead (modal_turn): their requests last,
// and replacing would trade them with another modal every frame. Without
// netplay (this title) none of those can open.
void draw_modals(LauncherModel *m, const LauncherTheme *t) {
  draw_setup_wizard_modal(m, *t);
  if (begin_flag_modal("Switch BIOS?", m->bios_confirm_open)) {
    bios_modal(m, t, false);
    ImGui::EndPopup();
  }
  if (begin_flag_modal("BIOS not ready to Play", m->bios_play_prompt_open)) {
    bios_modal(m, t, true);
    ImGui::EndPopup();
  }
  // The host refused PLAY (its mod plan, say): the reason stays in the
  // launcher until the player closes it.
  if (begin_flag_modal("The game cannot start", m->play_refusal_open)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->warn));
    ImGui::TextWrapped("%s", m->play_refusal);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 10));
    // The press is kept in a variable because ui_item_mark has to come straight after the button
    // it records, before anything else is drawn or closed.
    const bool ok = ImGui::Button(T("OK"), ImVec2(120, 32));
    ui_item_mark("play_refusal/ok", "OK");
    if (ok) {
      // Both steps matter: with the flag left set the modal would reopen in the next frame, and
      // the explicit close saves waiting a frame for begin_flag_modal to notice.
      m->play_refusal_open = 0;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  if (begin_flag_modal("Optimize FMV Playback?", m->pgo_confirm_open)) {
    rebuild_modal(t, m,
                  "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window "
                  "open — do not close or interact with it), then rebuild the game with those profiles. Existing "
                  "generated C is reused; the setup wizard is not run.",
                  "Expect several minutes. Keep this launcher open until training finishes, then the optimized "
                  "binary relaunches.",
                  "Each peer may run this independently for rollback netplay. Digests must still match.",
                  "Start training", 160, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel);
    ImGui::EndPopup();
  }
  if (begin_flag_modal("Apply FMV Timing Opt?", m->fmv_timing_confirm_open)) {
    rebuild_modal(t, m,
                  "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                  "rebuilds. It does not disable load-delay and does not run PGO training.",
                  "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                  "Both peers need the same load_charge_batch setting for matching rollback digests.",
                  "Generate & rebuild", 180, launcher_model_fmv_timing_confirm_accept,
                  launcher_model_fmv_timing_confirm_cancel);
    ImGui::EndPopup();
  }
  draw_builtin_picker_modal(m, *t);
  confirm_modal("Skip the launcher on boot?", m->skip_confirm_open,
                "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                "\"SkipLauncher = 0\" in config.ini to bring it back.",
                "Cancel", launcher_model_skip_cancel, "Skip on Boot", 140, launcher_model_skip_confirm, m);
  draw_netplay_player_modal(m, t);
  draw_network_settings_modal(m, t);
  draw_netplay_host_modal(m, t);
  draw_join_lobby_modal(m, t);
  draw_join_direct_modal(m, t);
  draw_netplay_automatch_modal(m, t);
  draw_moderation_modal(m, t);
  draw_netplay_report_modal(m, t);
  confirm_modal("Restore default settings?", m->restore_confirm_open,
                "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                "states are not changed.",
                "Cancel", launcher_model_cancel_restore_defaults, "Restore Defaults", 150,
                launcher_model_restore_defaults, m);
}

// ---- panels and the dashboard ----------------------------------------------

const char *play_tooltip(const LauncherModel *m, char *buf, size_t n) {
  const char *noun = m->media_noun ? m->media_noun : "ROM";
  if (m->host.bios_name && launcher_model_bios_missing(m))
    snprintf(buf, n, T("Select the %s first"), m->host.bios_name);
  else if (m->uses_bios && !m->bios_ok)
    snprintf(buf, n, "%s", T("Select a valid BIOS first (or Use OpenBIOS when this build allows it)."));
  else if (!m->rom_loaded || strcmp(m->rom_size_label, "--") == 0)
    snprintf(buf, n, T("Select a valid %s first"), noun);
  else if (m->profile && m->profile->disc_verdict_ui == 1 && (m->disc.verdict == 0 || m->disc.verdict == 3))
    snprintf(buf, n, T("Select a verified %s first"), noun);
  else if (m->job_running)
    snprintf(buf, n, "%s", T("Wait for the current setup job to finish"));
  else
    snprintf(buf, n, T("Select a valid %s first"), noun);
  return buf;
}

}  // namespace

extern "C" const char *launcher_backend_name() { return "Dear ImGui"; }
extern "C" const LauncherPanel *launcher_panels_all() { return kPanelRegistry; }
// Returns a pointer into the static table, so callers may keep it and must not free it. An unknown
// or null id gives null, which launcher_panel_available accepts and reports as 0.
extern "C" const LauncherPanel *launcher_panel_find(const char *id) {
  if (!id) return nullptr;
  for (const LauncherPanel *p = kPanelRegistry; p->id; ++p)
    if (strcmp(p->id, id) == 0) return p;
  return nullptr;
}
extern "C" int launcher_panel_available(const LauncherPanel *p, const LauncherModel *m) {
  if (!p) return 0;
  return !p->available || p->available(m) ? 1 : 0;
}

// A panel is returned only if the profile's list names it, the registry knows it and it is
// available now; each failure gives null, so callers need a single test. The list ends with a null
// pointer. For "save" listed by a profile whose save_kind is 0, the first two tests pass and
// avail_save still turns it away.
const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *m) {
  if (!list || !id) return nullptr;
  for (; *list; ++list)
    if (strcmp(*list, id) == 0) break;
  if (!*list) return nullptr;
  const LauncherPanel *p = launcher_panel_find(id);
  if (!p) return nullptr;
  return !p->available || p->available(m) ? p : nullptr;
}

// Fills `out` from the left in a fixed order and returns the count, which is at least 1 because
// Settings has no condition and at most 6. A seventh button would need a larger array here and in
// draw_header, and a view number below 12 if its place is to be recorded.
int header_buttons(const LauncherModel *m, HeaderButton out[6]) {
  int n = 0;
  if (m->game_option_count) out[n++] = {"Game", kViewGameOptions};
  out[n++] = {"Settings", kViewSettings};
  if (m->host.mod_provider) out[n++] = {"Mods", kViewMods};
  if (m->assist_mode) out[n++] = {"Assist Tools", kViewAssist};
  if (m->host.credits_text && *m->host.credits_text) out[n++] = {"Credits", kViewCredits};
  if (m->host.about_text && *m->host.about_text) out[n++] = {"About", kViewAbout};
  return n;
}

void draw_dashboard(LauncherModel *m, const LauncherTheme *t, int width) {
  // Measured before the early return and in the body window, before any dashboard child is begun;
  // inside one, GetWindowHeight would give the child's height instead.
  launcher_frame().game_visible_h = ImGui::GetWindowHeight();
  if (!m->profile || !m->profile->dashboard_panels) return;
  const char *const *list = m->profile->dashboard_panels;
  const LauncherPanel *game = find_composed(list, "game", m), *ctrl = find_composed(list, "controller", m),
                      *save = find_composed(list, "save", m), *tpak = find_composed(list, "tpak", m),
                      *ident = find_composed(list, "identity", m);
  const float gap = t->label_gap;
  // The narrow layout is a single column that the body scrolls as a whole. The game panel is told
  // not to fill the height, since that would push the panels below it out of view.
  if (width <= 819) {  // 820 and more is wide
    if (game) {
      launcher_frame().game_fill_h = false;
      game->draw(m, t);
    }
    if (ctrl) {
      if (game) ImGui::Spacing();
      ctrl->draw(m, t);
    }
    for (const LauncherPanel *p : {tpak, ident, save})
      if (p) {
        ImGui::Spacing();
        p->draw(m, t);
      }
    return;
  }
  push_clear_child();
  const float avail_h = ImGui::GetContentRegionAvail().y;
  if (game) {
    // Without a save panel the left column is a child as high as the body, which the game panel
    // may fill. With one, the column takes its height from its contents, so there is no fixed
    // height to fill.
    launcher_frame().game_fill_h = !save;
    if (save) {
      begin_child_auto_y("dash_l", 400);
      game->draw(m, t);
      end_child_auto_y();
    } else {
      // Width 400 is fixed for the left column in both cases, and height 0 means all that is left;
      // the right column takes the remaining width.
      ImGui::BeginChild("dash_l", ImVec2(400, 0), false, kLayoutChild);
      game->draw(m, t);
      ImGui::EndChild();
    }
    if (!ctrl) {
      pop_clear_child();
      return;
    }
    ImGui::SameLine(0, gap);
  }
  if (!ctrl) {
    pop_clear_child();
    return;
  }
  // With more than two players the controller rows would push the save panel far down. The right
  // column is therefore held to the visible height and the controller panel gets a child of its
  // own that scrolls, so the save panel stays in reach.
  if (save && launcher_model_visible_player_count(m) > 2) {
    ImGui::BeginChild("dash_r", ImVec2(0, std::max(80.0f, avail_h)), false, ImGuiWindowFlags_NoScrollbar | kLayoutChild);
    const float h2 = ImGui::GetContentRegionAvail().y;
    // Leaves 300 and one gap for what follows. With h2 = 700 and a gap of 12 the controllers get
    // 388; with h2 = 380 the result of 68 is raised to 100, and the column then runs past its
    // visible height.
    ImGui::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, h2 - 300 - gap)), false, kLayoutChild);
    ctrl->draw(m, t);
    ImGui::EndChild();
    for (const LauncherPanel *p : {tpak, ident})
      if (p) {
        gap_dummy(gap);
        p->draw(m, t);
      }
    gap_dummy(gap);
    // Set only around this one draw. The record lives on after the call, so a flag left set would
    // make the save panel of the other layouts try to fill as well.
    launcher_frame().save_fill_h = true;
    save->draw(m, t);
    launcher_frame().save_fill_h = false;
    ImGui::EndChild();
  } else {
    const bool auto_y = save != nullptr;
    // The same condition has to choose the begin and the end call, as the two kinds of child are
    // closed by different functions; hence auto_y is kept.
    if (auto_y) begin_child_auto_y("dash_r", 0);
    else ImGui::BeginChild("dash_r", ImVec2(0, 0), false, kLayoutChild);
    ctrl->draw(m, t);
    for (const LauncherPanel *p : {tpak, ident})
      if (p) {
        gap_dummy(gap);
        p->draw(m, t);
      }
    if (save) {
      gap_dummy(gap);
      save->draw(m, t);
    }
    if (auto_y) end_child_auto_y();
    else ImGui::EndChild();
  }
  pop_clear_child();
}

// ---- settings, footer and the frame ----------------------------------------

void draw_settings(LauncherModel *m, const LauncherTheme *t) {
  const float gap = t->label_gap, a = ImGui::GetContentRegionAvail().x, half = (a - gap) * 0.5f;
  // The room one column needs: a long setting label, 150 for its control and three gaps. With a
  // label of 190 and a gap of 12 that is 376, so two columns need a = 2 * 376 + 12 = 764. Below
  // that each panel gets the full width. The result is kept in the frame record as well as used
  // here.
  const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * gap;
  launcher_frame().settings_two_col = half >= need;
  const float w = launcher_frame().settings_two_col ? half : a;
  if (!m->profile || !m->profile->settings_panels) return;
  const char *const *list = m->profile->settings_panels;
  const LauncherPanel *video = find_composed(list, "video", m), *audio = find_composed(list, "audio", m),
                      *hotkeys = find_composed(list, "hotkeys", m);
  const bool psx = m->profile->id && strcmp(m->profile->id, "psx") == 0;
  const float x0 = ImGui::GetCursorScreenPos().x;
  float l = 0, r = 0, xr = x0;
  push_clear_child();
  // Draws one panel in a child of width w and returns the child's lower edge in screen
  // coordinates. That works because the child counts as the last item once it has ended, and the
  // edge is where the next panel of the same column starts.
  auto column = [&](const char *id, const LauncherPanel *p, bool fixed) {
    if (fixed) {
      ImGui::BeginChild(id, ImVec2(w, 240), false, kLayoutChild);
      p->draw(m, t);
      ImGui::EndChild();
    } else {
      begin_child_auto_y(id, w);
      p->draw(m, t);
      end_child_auto_y();
    }
    return ImGui::GetItemRectMax().y;
  };
  // The fixed height of 240 applies only side by side and without the extra display settings;
  // otherwise the panel takes the height of its contents. The audio panel follows the same rule
  // with its own offers.
  if (video) l = column("set_l", video, launcher_frame().settings_two_col && !settings_display_offered(m));
  const bool right = audio != nullptr;
  if (audio) {
    if (video && launcher_frame().settings_two_col) ImGui::SameLine(0, gap);
    else if (video) ImGui::SetCursorScreenPos(ImVec2(x0, l + gap));
    // Read back from the cursor, so it is right for both layouts: the second column side by side,
    // or x0 when stacked.
    xr = ImGui::GetCursorScreenPos().x;
    r = column("set_r", audio, launcher_frame().settings_two_col && !settings_audio_offered(m));
  }
  bool placed_any = false, hotkeys_placed = false;
  // The remaining panels follow the order of the profile's list. Video and audio are done already,
  // and hotkeys is accepted in this loop for the "psx" profile alone; elsewhere it is drawn below
  // both columns at the end.
  for (const char *const *e = list; *e; ++e) {
    const char *id = *e;
    if (!*id || !strcmp(id, "video") || !strcmp(id, "audio") || (!psx && !strcmp(id, "hotkeys"))) continue;
    const LauncherPanel *p = find_composed(list, id, m);
    if (!p) continue;
    const bool is_hk = psx && !strcmp(id, "hotkeys");
    // Keeps panels of any other order out of the column, with hotkeys on "psx" as the one
    // exception.
    if (p->order != 1 && !is_hk) continue;
    if (is_hk) hotkeys_placed = true;
    if (right) {
      ImGui::SetCursorScreenPos(ImVec2(xr, r + gap));
      char name[48];
      snprintf(name, sizeof name, "set_r_%s", id);
      begin_child_auto_y(name, w);
      p->draw(m, t);
      end_child_auto_y();
      // Moves the column's end down, so each panel is stacked under the one before it; without
      // this they would all be drawn on top of each other below audio.
      r = ImGui::GetItemRectMax().y;
      placed_any = true;
    } else {
      p->draw(m, t);
    }
  }
  pop_clear_child();
  // The last child may end above the foot of the other column. Going to the lower of the two edges
  // keeps the hotkeys panel from overlapping either: l = 500 and r = 420 with a gap of 12 puts it
  // at 512.
  if (placed_any) ImGui::SetCursorScreenPos(ImVec2(x0, std::max(l, r) + gap));
  if (hotkeys && !hotkeys_placed) hotkeys->draw(m, t);
}

void draw_footer(LauncherModel *m, const LauncherTheme *t) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 l = theme_u32(t->border, 0.2f), r = theme_u32(t->heading, 0.7f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), l, r, r, l);
  // The top of the 46 high button row, 23.75 below the separator's top. Together with 22.25 under
  // the row that makes 23.75 + 46 + 22.25 = 92, the height draw_ui keeps back for the footer, so
  // the numbers have to change together.
  const float y = p.y + 1.5f + 22.25f;
  if (m->view == kViewDashboard) {
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + (46 - ImGui::GetFrameHeight()) * 0.5f));
    // A copy: ticking the box only sends a request to the model. As the box is read from the
    // settings again in the next frame, it stays as it was until the model really changes the
    // setting.
    bool on = m->settings.skip_launcher != 0;
    if (ImGui::Checkbox(T("Skip launcher on boot"), &on)) launcher_model_request_skip_toggle(m);
  } else if (m->view == kViewSettings && launcher_model_can_restore_defaults(m)) {
    // Centres the 34 high button in the row of 46.
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + 6));
    if (ImGui::Button(T("Restore Defaults"), ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
  }
  if (m->view == kViewNetplay) {
    draw_netplay_footer(m, t, p.x, y, w);
    return;
  }
  if (m->view == kViewLobby) {
    draw_lobby_footer(m, t, p.x, y, w);
    return;
  }
  // PLAY must not react to keys meant for something else: typed text, a held control or any open
  // popup, at whatever level.
  const bool idle = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
                    !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const bool focus_key = idle && launcher_frame().focus_key_pressed;
  const float x = p.x + w - 210;
  const bool can = launcher_model_can_launch(m), blocks = launcher_model_bios_blocks_play(m);
  // PLAY also stays live when only the BIOS blocks it. Pressing it then opens the BIOS question
  // below, which a grey button could not offer.
  const bool play_on = can || blocks;
  // The navigation cursor never stands on a PLAY that cannot be pressed: a
  // focus key then goes to the button beside it, or nowhere.
  const bool beside = m->opened_in_game || (m->netplay_enabled && m->view <= kViewController);
  // Applies to the next item submitted, so it has to come before the button beside PLAY, or before
  // PLAY itself when there is none.
  if (focus_key && (beside || play_on)) ImGui::SetKeyboardFocusHere();
  if (m->opened_in_game) {
    ImGui::SetCursorScreenPos(ImVec2(x - 170 - 12, y));
    if (ImGui::Button(T("QUIT GAME"), ImVec2(170, 46))) m->action = kActionQuit;
  } else if (m->netplay_enabled && m->view <= kViewController) {
    ImGui::SetCursorScreenPos(ImVec2(x - 170 - 12, y));
    if (ImGui::Button(T("NETPLAY"), ImVec2(170, 46))) launcher_model_set_view(m, kViewNetplayMode);
  }
  if (m->view == kViewNetplayMode) return;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  // Recorded from the layout and not from the drawn item, so the place is known whether PLAY is
  // enabled or not.
  ui_item("play").min = ImVec2(x, y);
  ui_item("play").max = ImVec2(x + 210, y + 46);
  // Has to be taken in the same window and ID scope as the call below, with the same string, to
  // name the same item. launcher_route_enter compares the navigation cursor with it.
  s_play_id = ImGui::GetID("##play");
  bool pressed = neon_cta("##play", T(m->opened_in_game ? "RESUME" : "PLAY"), ImVec2(210, 46), play_on, true);
  // Enter reaches this point only if launcher_route_enter left it, that is when no other item had
  // the visible cursor. The play_on test is needed because this path bypasses the button and its
  // disabled state.
  if (launcher_frame().enter_pressed && idle && play_on) pressed = true;
  if (pressed) {
    // The order is deliberate: the BIOS question comes first, then the ROM patch is prepared, and
    // the launch is committed only when neither stands in the way.
    if (blocks) {
      launcher_model_bios_play_prompt(m);
    } else if (!launcher_model_prepare_rom_patch(m)) {
      // The Mods page's ROM patch section shows why it cannot start.
      if (m->rom_patch_offered && m->settings.rom_patch_enabled) launcher_model_set_view(m, kViewMods);
    } else {
      launch_commit_play(m, launcher_frame().job);
    }
  } else if (!play_on) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      char tip[160];
      launcher_tooltip("%s", play_tooltip(m, tip, sizeof tip));
    }
    // With the setup wizard enabled, a click on the grey PLAY opens it, so the player is led to
    // what is missing. The mouse is read directly because a disabled button reports no press.
    if (m->setup_enabled && ImGui::IsMouseClicked(0) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      m->setup_open = 1;
  }
  if (play_on) ImGui::SetItemDefaultFocus();
}

namespace {

// The navigation cursor's rectangle ("nav", while the keyboard or a pad
// moves it, with its window's name; each new place it takes is added to the
// list "nav/moves"), the tooltip's window ("tooltip"; each new rectangle is
// added to "tooltips") and each page drawn after another ("page/views", by
// view number), as this frame placed them.
void record_nav_and_tooltip(const LauncherModel *m) {
  ImGuiContext &g = *GImGui;
  static ImGuiID s_last_nav = 0;
  static int s_last_view = -1;
  // The starting value of -1 matches no page, so the first frame is recorded too.
  if (m->view != s_last_view) {
    UiItem view;
    view.label = std::to_string(m->view);
    ui_items("page/views").push_back(view);
    s_last_view = m->view;
  }
  UiItem &nav = ui_item("nav");
  nav.min = nav.max = ImVec2(0, 0);
  nav.shows.clear();
  nav.frame = ImGui::GetFrameCount();
  if (g.NavWindow && g.NavId && !g.NavDisableHighlight) {
    // ImGui keeps the navigation rectangle relative to its window; the conversion gives screen
    // coordinates like the other recorded items have.
    const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    nav.min = r.Min;
    nav.max = r.Max;
    nav.shows = g.NavWindow->Name;
    if (g.NavId != s_last_nav) ui_items("nav/moves").push_back(nav);
  }
  // A hidden cursor is stored as 0, so when it shows again on the same item that counts as a new
  // move and is listed again.
  s_last_nav = g.NavDisableHighlight ? 0 : g.NavId;
  UiItem &tip = ui_item("tooltip");
  tip.min = tip.max = ImVec2(0, 0);
  tip.frame = ImGui::GetFrameCount();
  for (ImGuiWindow *w : g.Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) {
      tip.min = w->Pos;
      tip.max = ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    }
  std::vector<UiItem> &shown = ui_items("tooltips");
  // Compared with the last entry only. A tooltip that stays put is listed once, while one that
  // goes elsewhere and comes back gets a new entry.
  if (tip.max.x > tip.min.x && (shown.empty() || shown.back().min.x != tip.min.x || shown.back().min.y != tip.min.y ||
                                shown.back().max.x != tip.max.x || shown.back().max.y != tip.max.y))
    shown.push_back(tip);
}

}  // namespace

LauncherFrame &launcher_frame() { return *s_frame; }

ImGuiID launcher_play_id() { return s_play_id; }

// Hands Enter to the item under the visible navigation cursor and marks it used, so that the
// footer does not also start the game. On PLAY, or with no cursor shown, the key is left for
// draw_footer. ImGui reads NavInputs in NewFrame and clears them in EndFrame, so this has to run
// between the two.
void launcher_route_enter(LauncherFrame &frame) {
  if (!frame.enter_pressed) return;
  ImGuiContext &g = *GImGui;
  if (g.IO.WantTextInput || g.NavId == 0 || g.NavId == s_play_id || g.NavDisableHighlight) return;
  g.IO.NavInputs[ImGuiNavInput_Activate] = 1.0f;
  frame.enter_pressed = false;
}

// The entry point with a frame record: everything drawn inside the inner call sees this record
// through launcher_frame(). The pointer is reset afterwards, so the caller's record need not
// outlive the call.
void draw_ui(LauncherModel *m, const LauncherTheme *t, LauncherFrame *frame) {
  s_frame = frame ? frame : &s_idle_frame;
  draw_ui(m, t, s_frame->page_width);
  s_frame = &s_idle_frame;
}

namespace {

// Escape and Backspace leave a page that has "< Back" for the dashboard, as
// that button does, while no text is typed, no item is held and no popup is
// open (a capture takes both keys before they get here). The online pages,
// whose way back is their own, keep theirs, and so does the controller page
// while its automatic mapping runs.
void leave_page_on_back_key(LauncherModel *m) {
  if (!launcher_frame().back_pressed || m->view == kViewDashboard || m->view == kViewLobby ||
      m->view == kViewNetplay || m->view == kViewNetplayMode || m->view == kViewSignIn)
    return;
  if (ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive() || controller_automap_running() ||
      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  launcher_model_set_view(m, kViewDashboard);
  // Marks the key as used, so nothing later in the frame acts on it again.
  launcher_frame().back_pressed = false;
  launcher_frame().focus_key_pressed = false;  // Backspace left the page; it moves no focus
}

}  // namespace

// Turns a Tab press into a navigation move over all items. It writes into the move request that
// NewFrame resets, so it belongs after NewFrame and before the items are submitted, which are what
// the request is scored against.
void launcher_route_tab(LauncherFrame &frame) {
  if (!frame.tab_pressed) return;
  // Cleared before the tests, so a Tab that arrives during typing or a held item is dropped and
  // not kept for a later frame.
  frame.tab_pressed = false;
  ImGuiContext &g = *GImGui;
  if (g.IO.WantTextInput || g.ActiveId != 0 || g.NavWindowingTarget) return;
  // Before anything has been focused there is no window to move in, so the main one is looked up
  // by the name draw_ui gives it. In the very first frame it does not exist yet, and the next line
  // gives up.
  if (!g.NavWindow) g.NavWindow = ImGui::FindWindowByName("##launcher");
  if (!g.NavWindow || (g.NavWindow->Flags & ImGuiWindowFlags_NoNavInputs)) return;
  // The request Dear ImGui makes for Tab, with the focus flag that counts
  // every item rather than text fields only.
  const int dir = frame.tab_backward ? -1 : g.NavId == 0 ? 0 : +1;
  ImGui::NavMoveRequestSubmit(ImGuiDir_None, dir < 0 ? ImGuiDir_Up : ImGuiDir_Down,
                              ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
                              ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  // Set after the submit call, which prepares the general request; these three fields start the
  // tabbing search from a clean state.
  g.NavTabbingDir = dir;
  g.NavTabbingResultFirst.Clear();
  g.NavTabbingCounter = -1;
}

// ImGui prefers a result from the current window over one in another window in most cases, even if
// the other is nearer. This copies the nearer one over the local result, with the centre distance
// deciding a tie: boxes 12 and 12 with centres 40 and 30 pick the other. It has to run after the
// items are submitted and before the next NewFrame applies the result. Tabbing is left alone, as
// it goes by order and not by distance.
void launcher_nav_prefer_nearest() {
  ImGuiContext &g = *GImGui;
  if (!g.NavMoveSubmitted || g.NavMoveDir == ImGuiDir_None || (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing)) return;
  ImGuiNavItemData &local = g.NavMoveResultLocal;
  const ImGuiNavItemData &other = g.NavMoveResultOther;
  if (local.ID == 0 || other.ID == 0) return;  // one of them alone is taken as it is
  if (other.DistBox < local.DistBox || (other.DistBox == local.DistBox && other.DistCenter < local.DistCenter))
    local = other;
}

void draw_ui(LauncherModel *m, const LauncherTheme *t, int page_width) {
  // Comes first so that the header, body and footer all draw the dashboard in the same frame that
  // the key was pressed.
  leave_page_on_back_key(m);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoSavedSettings);
  // Begin has drawn the window's background by now, so the clear colour can go at once and does
  // not leak into the windows drawn later. The body child below is handled the same way.
  ImGui::PopStyleColor();
  np_page_switch(m);
  draw_header(m, t);
  draw_divider(t);
  // Keeps 92 back for the footer: 700 left gives a body of 608. In a very low window the body
  // stays at 80 and the footer moves past the edge instead.
  const float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
  push_clear_child();
  ImGui::BeginChild("body", ImVec2(0, body_h), false, kLayoutChild);
  pop_clear_child();
  // Fetched while the child is current, because after EndChild the current window is the main one
  // again. Its fit is recorded only after EndChild, when its contents are complete.
  ImGuiWindow *body = ImGui::GetCurrentWindow();
  draw_body(m, t, page_width);
  ImGui::EndChild();
  ui_item_record_fit("page/fit", body);
  draw_footer(m, t);
  launcher_files_frame(m, *t);
  // No modal opens while the launch preparation job runs.
  if (!(launcher_frame().job && launcher_frame().job->active)) draw_modals(m, t);
  // The modal on top, recorded as the body is, with its name as the label.
  ImGuiWindow *modal = nullptr;
  // The stack runs from the oldest popup to the newest, so the last match is the one on top.
  // Without a modal the pointer stays null, which is passed on as it is, and the label becomes
  // empty.
  for (const ImGuiPopupData &p : GImGui->OpenPopupStack)
    if (p.Window && p.Window->Active && (p.Window->Flags & ImGuiWindowFlags_Modal)) modal = p.Window;
  ui_item_record_fit("modal/fit", modal);
  ui_item("modal/fit").label = modal ? modal->Name : "";
  // Runs after the modals so that a cursor or tooltip inside one of them is recorded in the frame
  // that drew it.
  record_nav_and_tooltip(m);
  ImGui::End();
}

// The launcher's page shell over Dear ImGui 1.86: the header with its page
// buttons, the page body by view, the footer with PLAY, the global modals,
// the About and Credits pages, and the panel registry with the dashboard's
// and the Settings page's compositions.
#include "launcher/ui/launcher_shell.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform_sdl.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_controls_page.h"
#include "launcher/ui/launcher_hotkeys_panel.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"

bool g_game_fill_h = false;
float g_game_visible_h = 0;
bool g_save_fill_h = false;
bool g_settings_two_col = false;
bool g_dashboard_wide = false;
bool g_enter_pressed = false;
ImVec2 g_play_min, g_play_max;

namespace {

const char *T(const char *s) { return launcher_i18n_text(s); }

// The panels whose pages later work fills: a framed card with its heading.
void panel_card(const char *heading, const char *line) {
  eyebrow_tracked(heading);
  if (line && *line) ImGui::TextDisabled("%s", T(line));
}

void panel_game_draw(LauncherModel *m, const LauncherTheme *t) {
  eyebrow_tracked("GAME");
  if (!m->rom_loaded) {
    ImGui::TextDisabled("%s", T("No ROM selected"));
    return;
  }
  state_mark(launcher_model_rom_verified(m), t);
  ImGui::SameLine();
  char name[160];
  elide_left(m->rom_file_name[0] ? m->rom_file_name : m->rom_path, ImGui::GetContentRegionAvail().x, name,
             sizeof name);
  ImGui::TextUnformatted(name);
}
void panel_identity_draw(LauncherModel *, const LauncherTheme *) { panel_card("IDENTITY", ""); }
void panel_save_draw(LauncherModel *, const LauncherTheme *) { panel_card("SAVES", ""); }
void panel_tpak_draw(LauncherModel *, const LauncherTheme *) { panel_card("TRANSFER PAK", ""); }
void panel_video_draw(LauncherModel *, const LauncherTheme *) { panel_card("DISPLAY", ""); }
void panel_audio_draw(LauncherModel *, const LauncherTheme *) { panel_card("AUDIO", ""); }
void panel_input_draw(LauncherModel *, const LauncherTheme *) { panel_card("INPUT", ""); }
void panel_system_draw(LauncherModel *, const LauncherTheme *) { panel_card("SYSTEM", ""); }
void panel_solar_draw(LauncherModel *, const LauncherTheme *) { panel_card("LIGHT SENSOR", ""); }

bool avail_identity(const LauncherModel *m) { return m->offers_identity; }
bool avail_save(const LauncherModel *m) {
  if (!m->profile) return false;
  if (m->profile->save_kind == 2) return true;
  return m->profile->save_kind == 1 && m->has_save_path;
}
bool avail_tpak(const LauncherModel *m) {
  if (!m->offers_tpak) return false;
  // Only the pak kinds 0 and 1 have a body on the Saves panel.
  for (int i = 0; i < launcher_model_pak_ports(const_cast<LauncherModel *>(m)); ++i) {
    const int kind = launcher_model_tpak_enabled(const_cast<LauncherModel *>(m), i);
    if (kind == 0 || kind == 1) return true;
  }
  return false;
}
bool avail_input(const LauncherModel *m) {
  LauncherModel *w = const_cast<LauncherModel *>(m);
  return launcher_model_multitap_available(w) || launcher_model_multitap_analog_available(w) ||
         launcher_model_virtual_stylus_available(w);
}
bool avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m); }
bool avail_solar(const LauncherModel *m) { return m->offers_solar; }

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

void push_clear_child() { ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0)); }
void pop_clear_child() { ImGui::PopStyleColor(); }

void gap_dummy(float gap) { ImGui::Dummy(ImVec2(0, gap)); }

void draw_header(LauncherModel *m, const LauncherTheme *t) {
  const float y0 = ImGui::GetCursorPosY();
  const float lh = ImGui::GetTextLineHeight();
  const float h = 1.55f * lh + ImGui::GetStyle().ItemSpacing.y + lh;
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->title ? m->title : "(null)");
  ImGui::SetWindowFontScale(1.0f);
  if (m->system_name && *m->system_name)
    ImGui::TextColored(theme_colour(t->text_muted), "%s", m->system_name);
  ImGui::EndGroup();
  const ImVec2 after = ImGui::GetCursorPos();
  const float right = ImGui::GetWindowContentRegionMax().x;
  if (m->view == kViewDashboard) {
    HeaderButton b[6];
    const int n = header_buttons(m, b);
    float x = right - ((n - 1) * 6 + n * 110);
    for (int i = 0; i < n; ++i, x += 116) {
      ImGui::SetCursorPos(ImVec2(x, y0 + 6));
      if (ImGui::Button(T(b[i].label), ImVec2(110, 34))) launcher_model_set_view(m, b[i].view);
    }
  } else if (m->view != kViewLobby) {
    ImGui::SetCursorPos(ImVec2(right - 110, y0 + 6));
    if (ImGui::Button(T("< Back"), ImVec2(110, 34)))
      launcher_model_set_view(m, m->view == kViewNetplay || m->view == kViewSignIn ? kViewNetplayMode
                                                                                  : kViewDashboard);
  }
  (void)h;
  ImGui::SetCursorPos(after);
}

void draw_divider(const LauncherTheme *t) {
  ImGui::Dummy(ImVec2(0, 8));
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 l = theme_u32(t->heading, 0.9f), r = theme_u32(t->heading, 0.15f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), l, r, r, l);
  for (int i = 3; i >= 1; --i)
    dl->AddRectFilled(ImVec2(p.x - 2 * i, p.y - 2 * i), ImVec2(p.x + w / 2 + 2 * i, p.y + 2 + 2 * i),
                      theme_u32(t->heading, (4 - i) * 0.05f / 3), 2.0f * i);
  ImGui::Dummy(ImVec2(0, 12));
}

void draw_text_page(const char *child, const char *heading, const char *text, const LauncherTheme *t,
                    bool paragraphs) {
  push_clear_child();
  if (begin_child_auto_y(child, 0)) {
    eyebrow_tracked(heading);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text));
    ImGui::PushTextWrapPos(0);
    if (!paragraphs) {
      ImGui::TextUnformatted(text);
    } else {
      // Paragraphs split at empty lines; a trailing empty line adds none.
      const char *s = text;
      while (*s) {
        const char *e = strstr(s, "\n\n");
        const char *end = e ? e : s + strlen(s);
        ImGui::TextUnformatted(s, end);
        ImGui::Dummy(ImVec2(0, 6));
        if (!e) break;
        s = e + 2;
      }
    }
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  end_child_auto_y();
  pop_clear_child();
}

void draw_about(LauncherModel *m, const LauncherTheme *t) {
  draw_text_page("about_page", "ABOUT", m->about_text ? m->about_text : "", t, true);
  if (m->about_link_url && *m->about_link_url) {
    ImGui::Dummy(ImVec2(0, 6));
    const char *label = m->about_link_label && *m->about_link_label ? m->about_link_label : "Open link";
    if (ImGui::Button(T(label), ImVec2(220, 38))) SDL_OpenURL(m->about_link_url);
  }
}

void draw_body(LauncherModel *m, const LauncherTheme *t, int width) {
  switch (m->view) {
    case kViewDashboard: draw_dashboard(m, t, width); break;
    case kViewSettings: draw_settings(m, t); break;
    case kViewController:
      if (m->profile && m->profile->controller_panels)
        if (const LauncherPanel *p = find_composed(m->profile->controller_panels, "controller_config", m))
          p->draw(m, t);
      break;
    case kViewCredits:
      draw_text_page("credits_page", "CREDITS",
                     m->credits_text && *m->credits_text ? m->credits_text
                                                          : T("Credits have not been supplied for this title."),
                     t, false);
      break;
    case kViewAbout: draw_about(m, t); break;
    default: break;  // pages of hosts with mods, netplay or assist tools
  }
}

// A confirmation modal that its own buttons close.
void confirm_modal(const char *name, uint8_t open_flag, const char *text, const char *cancel, void (*on_cancel)(LauncherModel *),
                   const char *ok, float ok_w, void (*on_ok)(LauncherModel *), LauncherModel *m) {
  if (open_flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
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

const char *play_tooltip(const LauncherModel *m, char *buf, size_t n) {
  const char *noun = m->media_noun ? m->media_noun : "ROM";
  if (m->bios_name && launcher_model_bios_missing(m))
    snprintf(buf, n, T("Select the %s first"), m->bios_name);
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

// PLAY: without a mod provider (this title) the launcher ends and the game
// starts; a provider first commits the player's mod selection, and a failed
// commit keeps the launcher open on the Mods page with the provider's text.
void play(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->mod_provider;
  if (!mp || !mp->commit) {
    m->mod_error[0] = 0;
    m->action = kActionPlay;
    return;
  }
  const char *rom = launcher_model_effective_rom_path(m);
  try {
    if (mp->commit(mp->user, rom ? rom : "")) {
      m->mod_error[0] = 0;
      m->action = kActionPlay;
      return;
    }
    const char *e = mp->error ? mp->error(mp->user) : nullptr;
    snprintf(m->mod_error, sizeof m->mod_error, "%s", e && *e ? e : "The mod operation failed.");
  } catch (const std::exception &ex) {
    snprintf(m->mod_error, sizeof m->mod_error, "%s", *ex.what() ? ex.what() : "The mod operation failed.");
  } catch (...) {
    snprintf(m->mod_error, sizeof m->mod_error, "%s", "The mod preparation callback raised an exception.");
  }
  launcher_model_set_view(m, kViewMods);
}

}  // namespace

extern "C" const char *launcher_backend_name() { return "Dear ImGui"; }
extern "C" const LauncherPanel *launcher_panels_all() { return kPanelRegistry; }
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

const LauncherPanel *find_composed(const char *const *list, const char *id, const LauncherModel *m) {
  if (!list || !id) return nullptr;
  for (; *list; ++list)
    if (strcmp(*list, id) == 0) break;
  if (!*list) return nullptr;
  const LauncherPanel *p = launcher_panel_find(id);
  if (!p) return nullptr;
  return !p->available || p->available(m) ? p : nullptr;
}

int header_buttons(const LauncherModel *m, HeaderButton out[6]) {
  int n = 0;
  if (m->game_option_count) out[n++] = {"Game", kViewGameOptions};
  out[n++] = {"Settings", kViewSettings};
  if (m->mod_provider) out[n++] = {"Mods", kViewMods};
  if (m->assist_mode) out[n++] = {"Assist Tools", kViewAssist};
  if (m->credits_text && *m->credits_text) out[n++] = {"Credits", kViewCredits};
  if (m->about_text && *m->about_text) out[n++] = {"About", kViewAbout};
  return n;
}

void draw_dashboard(LauncherModel *m, const LauncherTheme *t, int width) {
  g_game_visible_h = ImGui::GetWindowHeight();
  if (!m->profile || !m->profile->dashboard_panels) return;
  const char *const *list = m->profile->dashboard_panels;
  const LauncherPanel *game = find_composed(list, "game", m), *ctrl = find_composed(list, "controller", m),
                      *save = find_composed(list, "save", m), *tpak = find_composed(list, "tpak", m),
                      *ident = find_composed(list, "identity", m);
  const float gap = t->label_gap;
  g_dashboard_wide = width > 819;
  if (!g_dashboard_wide) {
    if (game) {
      g_game_fill_h = false;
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
    g_game_fill_h = !save;
    if (save) {
      begin_child_auto_y("dash_l", 400);
      game->draw(m, t);
      end_child_auto_y();
    } else {
      ImGui::BeginChild("dash_l", ImVec2(400, 0));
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
  if (save && launcher_model_visible_player_count(m) > 2) {
    ImGui::BeginChild("dash_r", ImVec2(0, std::max(80.0f, avail_h)), false, ImGuiWindowFlags_NoScrollbar);
    const float h2 = ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("dash_ctrl", ImVec2(0, std::max(100.0f, h2 - 300 - gap)));
    ctrl->draw(m, t);
    ImGui::EndChild();
    for (const LauncherPanel *p : {tpak, ident})
      if (p) {
        gap_dummy(gap);
        p->draw(m, t);
      }
    gap_dummy(gap);
    g_save_fill_h = true;
    save->draw(m, t);
    g_save_fill_h = false;
    ImGui::EndChild();
  } else {
    const bool auto_y = save != nullptr;
    if (auto_y) begin_child_auto_y("dash_r", 0);
    else ImGui::BeginChild("dash_r", ImVec2(0, 0));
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

namespace {
bool display_offered(const LauncherModel *m) {
  return m->offers_window_size || launcher_model_renderer_offered(m) || m->offers_supersampling ||
         m->offers_texture_filter || m->offers_screen_model || m->offers_scanlines ||
         m->offers_fmv_filter || m->offers_frame_interp ||
         m->offers_rewind || (m->aspect_choices && m->aspect_choice_count > 0) || m->aspect_mask ||
         m->offers_shaders || m->offers_sharp_scaling || m->offers_affine_filter || m->offers_frame_blend ||
         m->offers_vsync || m->offers_run_ahead || m->display_layout_count > 0 || m->offers_integer_scale ||
         m->offers_hd_pack;
}
bool audio_offered(const LauncherModel *m) {
  return m->language_count > 0 || m->audio_device_count > 0;
}
}  // namespace

void draw_settings(LauncherModel *m, const LauncherTheme *t) {
  const float gap = t->label_gap, a = ImGui::GetContentRegionAvail().x, half = (a - gap) * 0.5f;
  const float need = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * gap;
  g_settings_two_col = half >= need;
  const float w = g_settings_two_col ? half : a;
  if (!m->profile || !m->profile->settings_panels) return;
  const char *const *list = m->profile->settings_panels;
  const LauncherPanel *video = find_composed(list, "video", m), *audio = find_composed(list, "audio", m),
                      *hotkeys = find_composed(list, "hotkeys", m);
  const bool psx = m->profile->id && strcmp(m->profile->id, "psx") == 0;
  const float x0 = ImGui::GetCursorScreenPos().x;
  float l = 0, r = 0, xr = x0;
  push_clear_child();
  auto column = [&](const char *id, const LauncherPanel *p, bool fixed) {
    if (fixed) {
      ImGui::BeginChild(id, ImVec2(w, 240));
      p->draw(m, t);
      ImGui::EndChild();
    } else {
      begin_child_auto_y(id, w);
      p->draw(m, t);
      end_child_auto_y();
    }
    return ImGui::GetItemRectMax().y;
  };
  if (video) l = column("set_l", video, g_settings_two_col && !display_offered(m));
  const bool right = audio != nullptr;
  if (audio) {
    if (video && g_settings_two_col) ImGui::SameLine(0, gap);
    else if (video) ImGui::SetCursorScreenPos(ImVec2(x0, l + gap));
    xr = ImGui::GetCursorScreenPos().x;
    r = column("set_r", audio, g_settings_two_col && !audio_offered(m));
  }
  bool placed_any = false, hotkeys_placed = false;
  for (const char *const *e = list; *e; ++e) {
    const char *id = *e;
    if (!*id || !strcmp(id, "video") || !strcmp(id, "audio") || (!psx && !strcmp(id, "hotkeys"))) continue;
    const LauncherPanel *p = find_composed(list, id, m);
    if (!p) continue;
    const bool is_hk = psx && !strcmp(id, "hotkeys");
    if (p->order != 1 && !is_hk) continue;
    if (is_hk) hotkeys_placed = true;
    if (right) {
      ImGui::SetCursorScreenPos(ImVec2(xr, r + gap));
      char name[48];
      snprintf(name, sizeof name, "set_r_%s", id);
      begin_child_auto_y(name, w);
      p->draw(m, t);
      end_child_auto_y();
      r = ImGui::GetItemRectMax().y;
      placed_any = true;
    } else {
      p->draw(m, t);
    }
  }
  pop_clear_child();
  if (placed_any) ImGui::SetCursorScreenPos(ImVec2(x0, std::max(l, r) + gap));
  if (hotkeys && !hotkeys_placed) hotkeys->draw(m, t);
}

bool launcher_model_can_launch(const LauncherModel *m) {
  if (!m || !m->rom_loaded || m->job_running || strcmp(m->rom_size_label, "--") == 0) return false;
  if (m->bios_name && launcher_model_bios_missing(m)) return false;
  if (m->uses_bios && !m->bios_ok) return false;
  if (m->profile && m->profile->disc_verdict_ui == 1 && (m->disc.verdict == 0 || m->disc.verdict == 3))
    return false;
  // The checks the host asked for: a declared checksum must match.
  const bool asked = m->crc32_declared || m->sha256_count || m->sha1_count;
  return !asked || launcher_model_rom_verified(m);
}

bool launcher_model_bios_blocks_play(const LauncherModel *m) {
  if (!m || !m->uses_bios || m->job_running || !m->rom_loaded) return false;
  if (m->profile && m->profile->disc_verdict_ui == 1 && (m->disc.verdict == 0 || m->disc.verdict == 3))
    return false;
  return m->bios_path[0] && (m->bios_needs_rebuild || !m->bios_ok);
}

void draw_footer(LauncherModel *m, const LauncherTheme *t) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 l = theme_u32(t->border, 0.2f), r = theme_u32(t->heading, 0.7f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), l, r, r, l);
  const float y = p.y + 1.5f + 22.25f;
  if (m->view == kViewDashboard) {
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + (46 - ImGui::GetFrameHeight()) * 0.5f));
    bool on = m->settings.skip_launcher != 0;
    if (ImGui::Checkbox(T("Skip launcher on boot"), &on)) launcher_model_request_skip_toggle(m);
  } else if (m->view == kViewSettings && launcher_model_can_restore_defaults(m)) {
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + 6));
    if (ImGui::Button(T("Restore Defaults"), ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
  }
  if (m->view == kViewLobby || m->view == kViewNetplay) return;  // their own footers
  const bool idle = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
                    !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const bool focus_key = idle && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false);
  const float x = p.x + w - 210;
  if (focus_key) ImGui::SetKeyboardFocusHere();
  if (m->opened_in_game) {
    ImGui::SetCursorScreenPos(ImVec2(x - 170 - 12, y));
    if (ImGui::Button(T("QUIT GAME"), ImVec2(170, 46))) m->action = kActionQuit;
  } else if (m->netplay_enabled && m->view <= kViewController) {
    ImGui::SetCursorScreenPos(ImVec2(x - 170 - 12, y));
    if (ImGui::Button(T("NETPLAY"), ImVec2(170, 46))) launcher_model_set_view(m, kViewNetplayMode);
  }
  if (m->view == kViewNetplayMode) return;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  const bool can = launcher_model_can_launch(m), blocks = launcher_model_bios_blocks_play(m);
  g_play_min = ImVec2(x, y);
  g_play_max = ImVec2(x + 210, y + 46);
  bool pressed = neon_cta("##play", T(m->opened_in_game ? "RESUME" : "PLAY"), ImVec2(210, 46), can || blocks, true);
  if (g_enter_pressed && idle && (can || blocks)) pressed = true;
  if (pressed) {
    if (blocks) {
      m->bios_play_prompt_open = 1;
    } else if (m->rom_patch_offered && m->settings.rom_patch_enabled) {
      launcher_model_set_view(m, kViewMods);  // the patch section shows why it cannot start
    } else {
      play(m);
    }
  } else if (!(can || blocks)) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      char tip[160];
      ImGui::SetTooltip("%s", play_tooltip(m, tip, sizeof tip));
    }
    if (m->setup_enabled && ImGui::IsMouseClicked(0) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      m->setup_open = 1;
  }
  ImGui::SetItemDefaultFocus();
}

void draw_ui(LauncherModel *m, const LauncherTheme *t, int page_width) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  draw_header(m, t);
  draw_divider(t);
  const float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
  push_clear_child();
  ImGui::BeginChild("body", ImVec2(0, body_h));
  pop_clear_child();
  draw_body(m, t, page_width);
  ImGui::EndChild();
  draw_footer(m, t);
  confirm_modal("Skip the launcher on boot?", m->skip_confirm_open,
                "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                "\"SkipLauncher = 0\" in config.ini to bring it back.",
                "Cancel", launcher_model_skip_cancel, "Skip on Boot", 140, launcher_model_skip_confirm, m);
  confirm_modal("Restore default settings?", m->restore_confirm_open,
                "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                "states are not changed.",
                "Cancel", launcher_model_cancel_restore_defaults, "Restore Defaults", 150,
                launcher_model_restore_defaults, m);
  ImGui::End();
}

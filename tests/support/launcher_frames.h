// The launcher tests' one fixture for headless frames: a Dear ImGui context
// with the launcher's theme and fonts as the frame loop builds them, frames
// of any drawing at a size, clicks on the widgets the item registry holds
// (by id) or at a point, and the text each window drew, read back from its
// glyph quads (blanks draw nothing, so "QUIT GAME" reads "QUITGAME").
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/ui/launcher_items.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_widgets.h"

namespace launcher_frames {

// The glyphs a window drew in the last frame, in drawing order.
inline std::string drawn_text(const char *window_name) {
  ImGuiWindow *w = ImGui::FindWindowByName(window_name);
  if (!w || !w->Active) return "";
  std::map<std::pair<float, float>, const ImFontGlyph *> by_uv;
  for (const ImFontGlyph &g : ImGui::GetIO().Fonts->Fonts[0]->Glyphs)
    if (g.Visible) by_uv[{g.U0, g.V0}] = &g;
  std::string out;
  const ImVector<ImDrawVert> &v = w->DrawList->VtxBuffer;
  for (int i = 0; i + 2 < v.Size; ++i) {
    const auto it = by_uv.find({v[i].uv.x, v[i].uv.y});
    if (it == by_uv.end() || v[i + 2].uv.x != it->second->U1 || v[i + 2].uv.y != it->second->V1) continue;
    char utf8[5] = {};
    ImTextCharToUtf8(utf8, it->second->Codepoint);
    out += utf8;
    i += 3;  // a glyph is one quad of four vertices
  }
  return out;
}

// Everything every active window drew, each window's text followed by `sep`.
inline std::string all_drawn_text(const char *sep = "|") {
  std::string out;
  for (ImGuiWindow *w : GImGui->Windows)
    if (w->Active) out += drawn_text(w->Name) + sep;
  return out;
}

class LauncherFrames {
 public:
  // The theme of `system_id` (null: the launcher's own); the fonts at the
  // paths given, the built-in one where a path is empty.
  explicit LauncherFrames(const char *system_id = "snes", const char *latin_font = "", const char *cjk_font = "",
                          const char *symbol_font = "") {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    launcher_theme_for_system(&theme, system_id);
    g_th = &theme;
    apply_scale(&theme, 1.0f, latin_font, cjk_font, symbol_font, "", false);
  }
  ~LauncherFrames() {
    ImGui::DestroyContext();
    g_th = nullptr;
  }
  LauncherFrames(const LauncherFrames &) = delete;
  LauncherFrames &operator=(const LauncherFrames &) = delete;

  // One frame of `draw` at w x h that moves Dear ImGui's clock by `dt` seconds.
  void frame(const std::function<void()> &draw, float w = 900, float h = 700, float dt = 1.0f / 60) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = dt;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
  }
  // A click at `at`: the button down for a frame, then up, then a frame
  // more for what the click opened.
  void click_at(ImVec2 at, const std::function<void()> &draw, float w = 900, float h = 700) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = true;
    frame(draw, w, h);
    io.MouseDown[0] = false;
    frame(draw, w, h);
    frame(draw, w, h);
  }
  // A click on the middle of the widget the registry holds under `id`;
  // false (and a test failure) when nothing was drawn under it.
  bool click(const std::string &id, const std::function<void()> &draw, float w = 900, float h = 700) {
    const UiItem *item = ui_find(id);
    if (!item || item->max.x <= item->min.x) {
      ADD_FAILURE() << "no item " << id << " was drawn";
      return false;
    }
    click_at(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), draw, w, h);
    return true;
  }

  LauncherTheme theme{};
};

}  // namespace launcher_frames

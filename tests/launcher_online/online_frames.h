// Headless frames of the launcher shell for the online pages' tests: the
// text each window drew (read back from its glyph quads), frames that move
// Dear ImGui's clock, and the mouse pointed at controls the pages recorded
// (clicks, right clicks, drags, typing).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_modal_queue.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "fake_netplay.h"

namespace {

using launcher_frames::all_drawn_text;
using launcher_frames::drawn_text;

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    online_state_reset();
    np_network_settings_reset();
    modal_queue_reset();
    ui_items_forget("online/");
    cwd_ = std::make_unique<CwdGuard>();
    std::filesystem::current_path(nm_->tmp.path);
  }
  void TearDown() override {
    cwd_.reset();
    np_network_settings_reset();
  }
  void frame(float w = 1000, float h = 700) { frames_.frame([&] { draw_ui(nm_->m.get(), &theme_, (int)w); }, w, h); }
  launcher_frames::LauncherFrames frames_{"snes"};
  LauncherTheme &theme_ = frames_.theme;
  std::unique_ptr<NetModel> nm_ = std::make_unique<NetModel>();
  std::unique_ptr<CwdGuard> cwd_;
};

class PageFrames : public Pages {
 protected:
  // Frames that move Dear ImGui's clock by `step` seconds each.
  void frames(int n, float step, float w = 1200, float h = 800) {
    for (int i = 0; i < n; ++i) frames_.frame([&] { draw_ui(nm_->m.get(), &theme_, (int)w); }, w, h, step);
  }
  void click(ImVec2 a, ImVec2 b) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
    frames(1, 1.0f / 60);
    io.MouseDown[0] = true;
    frames(1, 1.0f / 60);
    io.MouseDown[0] = false;
    frames(1, 1.0f / 60);
  }
  // The control recorded under `key` in the last frame (a failure when it
  // was not drawn then).
  ImRect item(const std::string &key) {
    const UiItem *it = ui_find("online/" + key);
    if (!it || it->frame != ImGui::GetFrameCount()) {
      ADD_FAILURE() << key << " was not drawn in the last frame";
      return ImRect(-100, -100, -90, -90);
    }
    return ImRect(it->min, it->max);
  }
  void click(const std::string &key) {
    const ImRect r = item(key);
    click(r.Min, r.Max);
  }
  void right_click(const std::string &key) {
    const ImRect r = item(key);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = r.GetCenter();
    frames(1, 1.0f / 60);
    io.MouseDown[1] = true;
    frames(1, 1.0f / 60);
    io.MouseDown[1] = false;
    frames(2, 1.0f / 60);
  }
  // Presses on one control, moves past the drag threshold and releases
  // over another, a frame at each step.
  void drag(const std::string &from, const std::string &to) {
    const ImRect a = item(from), b = item(to);
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = a.GetCenter();
    frames(1, 1.0f / 60);
    io.MouseDown[0] = true;
    frames(1, 1.0f / 60);
    io.MousePos = ImVec2(a.GetCenter().x + 12, a.GetCenter().y + 12);
    frames(2, 1.0f / 60);
    io.MousePos = b.GetCenter();
    frames(2, 1.0f / 60);
    io.MouseDown[0] = false;
    frames(2, 1.0f / 60);
  }
  // Typed characters into the focused field.
  void type(const char *text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frames(1, 1.0f / 60);
  }
  void press_enter() {
    ImGuiIO &io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeysDown[13] = true;
    frames(1, 1.0f / 60);
    io.KeysDown[13] = false;
    frames(1, 1.0f / 60);
  }
  // Keyboard focus leaves the field: a click on empty backdrop.
  void click_away() { click(ImVec2(2, 2), ImVec2(4, 4)); }
};

}  // namespace

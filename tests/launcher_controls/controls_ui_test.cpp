// The controller pages and the hotkeys panel drawn by Dear ImGui frames
// with a built font atlas and no renderer: the hotkeys listed and their
// columns by width, the source list's candidates, pad code labels and the
// binding grid's layout.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_controls_page.h"
#include "launcher/ui/launcher_hotkeys_panel.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

class ControlsUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    launcher_theme_for_system(&theme_, "snes");
    g_th = &theme_;
    apply_scale(&theme_, 1.0f, "", "", "", "", false);
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), snes_config());
    testing::internal::CaptureStdout();
    launcher_binds_load(model_.get(), (dir_.path + "/config.ini").c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    g_pad_count = 0;
  }
  void TearDown() override {
    g_pad_count = 0;
    ImGui::DestroyContext();
    g_th = nullptr;
  }
  LauncherModel *m() { return model_.get(); }
  // Two frames with `draw` inside a window whose sections have `width`
  // pixels of content (the window and the section each pad both sides; a
  // section sizes itself to its content of the frame before); the tables
  // drawn in the second.
  template <typename F>
  std::vector<ImGuiTable *> frame(float width, F draw) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(2000, 1200);
    io.DeltaTime = 1.0f / 60;
    for (int i = 0; i < 2; i++) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width + 4 * ImGui::GetStyle().WindowPadding.x, 1000));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoScrollWithMouse);
      draw();
      ImGui::End();
      ImGui::Render();
    }
    std::vector<ImGuiTable *> tables;
    ImGuiContext &g = *GImGui;
    for (int i = 0; i < g.Tables.GetMapSize(); i++)
      if (ImGuiTable *t = g.Tables.TryGetMapData(i))
        if (t->LastFrameActive == ImGui::GetFrameCount()) tables.push_back(t);
    return tables;
  }
  // The section child of that name drawn in the last frame, or null.
  ImGuiWindow *child(const char *part) {
    for (ImGuiWindow *w : GImGui->Windows)
      if (strstr(w->Name, part) && w->LastFrameActive == ImGui::GetFrameCount()) return w;
    return nullptr;
  }
  bool drawn(const char *part) { return child(part) != nullptr; }
  void set_pad(int i, uint32_t id, const char *name, const char *guid) {
    g_pads[i] = LauncherPadInfo{};
    g_pads[i].id = id;
    snprintf(g_pads[i].name, sizeof g_pads[i].name, "%s", name);
    snprintf(g_pads[i].guid, sizeof g_pads[i].guid, "%s", guid);
  }
  TempDir dir_{"lc_ui"};
  CwdGuard cwd_;
  LauncherTheme theme_{};
  std::unique_ptr<LauncherModel> model_;
};

TEST_F(ControlsUi, TheSnesHotkeysAreThirteenInOrder) {
  std::vector<std::string> names;
  const uint32_t mask = hotkeys_shown_mask(m());
  for (int i = 0; i < 18; i++)
    if (mask & (1u << i)) names.push_back(launcher_hotkey_name(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward",
                                             "Window bigger", "Window smaller", "Volume up", "Volume down",
                                             "FPS readout", "Toggle renderer", "Rewind", "Save states menu"}));
  m()->offers_solar = 1;
  m()->offers_launcher_hotkey = 1;
  EXPECT_EQ(hotkeys_shown_mask(m()), 0xC7FFu | 0x3800u | 0x10000u);
  EXPECT_EQ(hotkeys_shown_mask(nullptr), 0x7FFu);
}

TEST_F(ControlsUi, HotkeyColumnsByWidth) {
  const struct {
    float width;
    int columns;
  } cases[] = {{100, 1}, {559, 1}, {560, 2}, {839, 2}, {840, 3}, {1200, 3}, {1900, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(hotkeys_columns(c.width), c.columns);
    const auto tables = frame(c.width, [&] { panel_hotkeys_draw(m(), &theme_); });
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->ColumnsCount, c.columns);
  }
}

// What each hotkey button of the last panel showed, by hotkey name.
std::map<std::string, std::string> hotkey_texts() {
  std::map<std::string, std::string> out;
  for (const SettingsItem &i : g_hotkey_items) out[i.label] = i.shows;
  return out;
}

TEST_F(ControlsUi, TheWaitingHotkeyAndEmptyLabelsDraw) {
  m()->hotkey_labels[5][0] = 0;  // shown as "(unbound)"
  snprintf(m()->hotkey_labels[2], sizeof m()->hotkey_labels[2], "%s", "P");
  snprintf(m()->hotkey_labels[3], sizeof m()->hotkey_labels[3], "%s", "Shift+P");
  auto draw = [&] { panel_hotkeys_draw(m(), &theme_); };
  frame(900, draw);
  ASSERT_EQ(g_hotkey_items.size(), 13u);
  std::map<std::string, std::string> texts = hotkey_texts();
  EXPECT_EQ(texts["Window bigger"], "(unbound)");
  EXPECT_EQ(texts["Pause"], "P");
  EXPECT_EQ(texts["Pause (dimmed)"], "Shift+P");
  // A click on a button waits on it; a click on another moves the wait there.
  auto click = [&](const std::string &name) {
    const SettingsItem *b = nullptr;
    for (const SettingsItem &i : g_hotkey_items)
      if (i.label == name) b = &i;
    ASSERT_NE(b, nullptr) << name;
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2);
    io.MouseDown[0] = true;
    frame(900, draw);
    io.MouseDown[0] = false;
    frame(900, draw);
  };
  click("Pause");
  EXPECT_TRUE(m()->hotkey_capture);
  EXPECT_EQ(m()->hotkey_capture_index, 2);
  texts = hotkey_texts();
  EXPECT_EQ(texts["Pause"], "[ press... ]");
  EXPECT_EQ(texts["Pause (dimmed)"], "Shift+P");
  click("Pause (dimmed)");
  EXPECT_EQ(m()->hotkey_capture_index, 3);
  texts = hotkey_texts();
  EXPECT_EQ(texts["Pause"], "P");
  EXPECT_EQ(texts["Pause (dimmed)"], "[ press... ]");
  int waiting = 0;
  for (const auto &t : texts) waiting += t.second == "[ press... ]";
  EXPECT_EQ(waiting, 1);
}

TEST_F(ControlsUi, HotkeyButtonsStartSixteenPixelsAfterTheWidestName) {
  for (float width : {500.0f, 900.0f}) {
    SCOPED_TRACE(width);
    float widest = 0;
    const auto tables = frame(width, [&] {
      panel_hotkeys_draw(m(), &theme_);
      const uint32_t mask = hotkeys_shown_mask(m());
      for (int i = 0; i < 18; i++)
        if (mask & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(launcher_hotkey_name(i)).x);
    });
    ASSERT_EQ(tables.size(), 1u);
    const int cols = tables[0]->ColumnsCount;
    ASSERT_EQ(g_hotkey_items.size(), 13u);
    for (size_t k = 0; k < g_hotkey_items.size(); k++) {
      const SettingsItem &b = g_hotkey_items[k];
      const float cell = tables[0]->Columns[(int)k % cols].WorkMinX;
      EXPECT_NEAR(b.min.x, cell + widest + 16, 0.01f) << b.label;
      EXPECT_NEAR(b.max.x - b.min.x, 130, 0.01f) << b.label;
      // Every button of a column at that column's first button's x.
      EXPECT_NEAR(b.min.x, g_hotkey_items[k % cols].min.x, 0.01f) << b.label;
    }
  }
}

TEST_F(ControlsUi, SourceCandidates) {
  set_pad(0, 3, "Gamepad", "G1");
  set_pad(1, 4, "Second", "G1");  // the same GUID once
  set_pad(2, 5, "No Guid", "");
  set_pad(3, 6, "Stick", "G2");
  g_pad_count = 4;
  launcher_model_set_source(m(), 0, 2, 9, "Old Pad", "G9");  // unplugged
  SourceCandidate list[32];
  const int n = source_candidates(m(), 0, list);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0].guid, "G9");
  EXPECT_EQ(list[0].name, "Old Pad");
  EXPECT_FALSE(list[0].connected);
  EXPECT_EQ(list[1].guid, "G1");
  EXPECT_EQ(list[1].name, "Controller");
  EXPECT_EQ(list[1].id, 3);
  EXPECT_TRUE(list[1].connected);
  EXPECT_EQ(list[2].name, "Stick");

  launcher_model_set_source(m(), 1, 2, 6, "Stick", "G2");
  EXPECT_TRUE(source_taken_by_other(m(), 0, "G2"));
  EXPECT_FALSE(source_taken_by_other(m(), 1, "G2"));
  launcher_model_set_source(m(), 2, 2, 3, "Gamepad", "G1");  // player 3 is not visible
  EXPECT_FALSE(source_taken_by_other(m(), 0, "G1"));

  g_pad_count = 0;
  launcher_model_set_source(m(), 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(source_candidates(m(), 0, list), 0);
}

TEST_F(ControlsUi, PadCodeLabels) {
  const struct {
    int code;
    const char *label;
  } cases[] = {{0, "(unbound)"},  {-3, "(unbound)"}, {1, "a"},        {5, "select"}, {10, "l1"}, {9, "r3"},
               {109, "lefttrigger+"}, {102, "lefty-"}, {1005, "a + x"}, {1000, "(unbound)"}};
  for (const auto &c : cases) {
    char out[96];
    settings_pad_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.code;
  }
  char small[4];
  settings_pad_label(1005, small, sizeof small);
  EXPECT_STREQ(small, "a +");
}

TEST_F(ControlsUi, ThePlayerCardConfiguresItsPlayer) {
  m()->settings.player_source[0] = 0;
  // The card sits in a region that sizes itself too: two frames each.
  for (int i = 0; i < 2; i++) frame(700, [&] { panel_controller_draw(m(), &theme_); });
  ImGuiWindow *card = child("/player0_");
  ASSERT_NE(card, nullptr);
  // Configure (32 high) is the card's last row, on its left half, above the
  // card's bottom padding.
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(card->Pos.x + pad.x + 20, card->Pos.y + card->Size.y - pad.y - 16);
  io.MouseDown[0] = true;
  frame(700, [&] { panel_controller_draw(m(), &theme_); });
  io.MouseDown[0] = false;
  frame(700, [&] { panel_controller_draw(m(), &theme_); });
  EXPECT_EQ(m()->view, kViewController);
  EXPECT_EQ(m()->config_tab, 0);
}

TEST_F(ControlsUi, TheMotionMeter) {
  const struct {
    float rate, sensitivity, output;
  } cases[] = {{0, 1, 0}, {1, 1, -128}, {-2, 1.5f, 384}, {20, 4, -1536}, {-20, 4, 1536}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(gyro_meter_output(c.rate, c.sensitivity), c.output) << c.rate;
  // Drawn for player 1 with a gyro pad, and not for player 2.
  m()->motion_offered = 1;
  m()->settings.gyro_sensitivity = 1;
  set_pad(0, 3, "Gyro Pad", "G1");
  g_pads[0].gyro_valid = 1;
  g_pads[0].gyro = 0.5f;
  g_pad_count = 1;
  launcher_model_set_source(m(), 0, 2, 3, "Gyro Pad", "G1");
  m()->config_tab = 0;
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_TRUE(drawn("/cfg_motion_"));
  EXPECT_TRUE(drawn("/cfg_binds_"));
  m()->config_tab = 1;
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_FALSE(drawn("/cfg_motion_"));
}

TEST_F(ControlsUi, TheSnesGridHasThreeColumnsOfFour) {
  m()->settings.player_source[0] = 1;
  m()->config_tab = 0;
  auto tables = frame(1400, [&] { draw_controller_config_view(m(), &theme_); });
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->ColumnsCount, 3);
  // A gamepad player's grid while a pad capture waits, and the cards.
  set_pad(0, 3, "Pad", "G1");
  g_pad_count = 1;
  launcher_model_set_source(m(), 1, 2, 3, "Pad", "G1");
  m()->config_tab = 1;
  launcher_model_begin_pad_capture(m(), 2);
  tables = frame(700, [&] { draw_controller_config_view(m(), &theme_); });
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->ColumnsCount, 3);
  EXPECT_STREQ(m()->pad_labels[1][0], "D-Pad Up");
  EXPECT_EQ(frame(700, [&] { panel_controller_draw(m(), &theme_); }).size(), 0u);
}

}  // namespace

// The launcher front end's widgets, shell and footer, driven frame by frame
// through a Dear ImGui context that has fonts but no renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/launcher_checksums.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform_sdl.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    launcher_theme_for_system(&theme_, "snes");
    g_th = &theme_;
    apply_scale(&theme_, 1.0f, "", "", "", "", false);
    model_ = std::make_unique<LauncherModel>();
  }
  void TearDown() override {
    ImGui::DestroyContext();
    g_th = nullptr;
  }
  void build(const char *rom = nullptr) { build_model(model_.get(), config_, nullptr, rom); }
  // One frame of the page shell at width x height.
  void frame(float w = 900, float h = 700) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    draw_ui(model_.get(), &theme_, (int)w);
    ImGui::Render();
  }
  void click_play() {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((g_play_min.x + g_play_max.x) / 2, (g_play_min.y + g_play_max.y) / 2);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  // A synthetic ROM the config declares by its CRC-32.
  std::string verified_rom() {
    std::string data(32768, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
    const std::string path = tmp_.path + "/game.sfc";
    write_text_file(path, data);
    config_.expected_crc32 = recompui_crc32_compute(data.data(), data.size());
    config_.crc32_declared = 1;
    return path;
  }
  TempDir tmp_{"launcher_ui"};
  LauncherTheme theme_{};
  RecompLauncherCConfig config_ = snes_config();
  std::unique_ptr<LauncherModel> model_;
};

TEST(Asset, PathsResolveAgainstTheProgramFolder) {
  struct Case {
    const char *base, *rel, *want;
  } cases[] = {
      {"C:\\Game\\", "assets/img/x.png", "C:/Game/assets/img/x.png"},
      {"/opt/kvl", "assets\\fonts\\a.ttf", "/opt/kvl/assets/fonts/a.ttf"},
      {"/opt/kvl/", "D:\\data\\f.ttf", "D:/data/f.ttf"},
      {"/opt/kvl/", "/tmp/f.ttf", "/tmp/f.ttf"},
      {"/opt/kvl", "C:", "/opt/kvl/C:"},
      {"/opt/kvl", "", "/opt/kvl"},
      {nullptr, "assets/x", "assets/x"},
      {"/opt/kvl", nullptr, "/opt/kvl"},
  };
  for (const Case &c : cases) EXPECT_EQ(asset_under(c.base, c.rel), c.want) << c.rel;
}

TEST_F(Ui, WidgetCases) {
  ImGuiIO &io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 300);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::Begin("w");
  // image_fit scales into the box keeping the shape; an empty texture keeps the box.
  struct Fit {
    LauncherTexture tex;
    float w, h;
    ImVec2 want;
  } fits[] = {{{7, 200, 100}, 120, 78, {120, 60}}, {{7, 100, 200}, 120, 78, {39, 78}}, {{0, 200, 100}, 120, 78, {120, 78}}};
  for (const Fit &f : fits) {
    image_fit(f.tex, f.w, f.h);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, f.want.x);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, f.want.y);
  }
  // elide_left keeps a text that fits and otherwise the longest tail after "…".
  const char *path = "/home/player/games/super/long/path/game.sfc";
  char out[64];
  elide_left(path, 10000, out, sizeof out);
  EXPECT_STREQ(out, path);
  const float w = ImGui::CalcTextSize("\xE2\x80\xA6path/game.sfc").x;
  elide_left(path, w, out, sizeof out);
  EXPECT_STREQ(out, "\xE2\x80\xA6path/game.sfc");
  elide_left(path, 1, out, sizeof out);
  EXPECT_STREQ(out, "\xE2\x80\xA6");
  elide_left(path, 10000, out, 5);
  EXPECT_STREQ(out, "/hom");
  // A disabled button returns false even when clicked.
  io.MousePos = ImVec2(ImGui::GetCursorScreenPos().x + 5, ImGui::GetCursorScreenPos().y + 5);
  ImGui::End();
  ImGui::Render();
  for (int i = 0; i < 3; ++i) {
    io.MouseDown[0] = i == 1;
    ImGui::NewFrame();
    ImGui::Begin("w");
    EXPECT_FALSE(neon_cta("##off", "PLAY", ImVec2(100, 40), false, true));
    ImGui::End();
    ImGui::Render();
  }
}

TEST_F(Ui, TheStyleComesFromTheTheme) {
  const ImGuiStyle s = launcher_style(&theme_);
  EXPECT_EQ(s.WindowPadding.x, theme_.gap_wide);
  EXPECT_EQ(s.FramePadding.x, theme_.label_gap);
  EXPECT_EQ(s.ItemSpacing.y, theme_.item_spacing);
  EXPECT_EQ(s.FrameRounding, theme_.corner_rounding);
  EXPECT_EQ(s.Colors[ImGuiCol_WindowBg].x, theme_.window_bg.r);
  EXPECT_EQ(s.Colors[ImGuiCol_CheckMark].z, theme_.accent.b);
  EXPECT_EQ(s.Colors[ImGuiCol_NavHighlight].y, theme_.focus_ring.g);
}

TEST_F(Ui, HeaderButtonsFollowTheHost) {
  build();
  HeaderButton b[6];
  ASSERT_EQ(header_buttons(model_.get(), b), 1);
  EXPECT_STREQ(b[0].label, "Settings");
  // The title's host offers game options and an About text.
  model_->game_option_count = 3;
  model_->about_text = "Korvalen";
  const int n = header_buttons(model_.get(), b);
  ASSERT_EQ(n, 3);
  const char *want[] = {"Game", "Settings", "About"};
  const int views[] = {kViewGameOptions, kViewSettings, kViewAbout};
  for (int i = 0; i < n; ++i) {
    EXPECT_STREQ(b[i].label, want[i]);
    EXPECT_EQ(b[i].view, views[i]);
  }
}

TEST_F(Ui, PlayWaitsForAVerifiedRomAndThenEndsWithPlay) {
  build();
  frame();
  click_play();
  EXPECT_EQ(model_->action, kActionNone);
  EXPECT_FALSE(launcher_model_can_launch(model_.get()));
  const std::string rom = verified_rom();
  build(rom.c_str());
  ASSERT_TRUE(launcher_model_rom_verified(model_.get()));
  frame();
  click_play();
  EXPECT_EQ(model_->action, kActionPlay);
}

// A provider whose commit answers as the case says.
int s_commit_result = 0;
std::string s_committed;
int fake_commit(void *, const char *path) {
  s_committed = path;
  return s_commit_result;
}
const char *fake_error(void *) { return "pack missing"; }

TEST_F(Ui, PlayCommitsTheProvidersSelectionFirst) {
  const std::string rom = verified_rom();
  struct Case {
    int result;
    int action, view;
    const char *error;
  } cases[] = {{1, kActionPlay, kViewDashboard, ""}, {0, kActionNone, kViewMods, "pack missing"}};
  for (const Case &c : cases) {
    build(rom.c_str());
    RecompLauncherCModProvider provider{};
    provider.commit = fake_commit;
    provider.error = fake_error;
    model_->mod_provider = &provider;
    s_commit_result = c.result;
    s_committed.clear();
    frame();
    click_play();
    EXPECT_EQ(s_committed, rom);
    EXPECT_EQ(model_->action, c.action);
    EXPECT_EQ(model_->view, c.view);
    EXPECT_STREQ(model_->mod_error, c.error);
    model_->mod_provider = nullptr;
  }
}

TEST_F(Ui, AnUnverifiedRomKeepsPlayDisabled) {
  const std::string rom = verified_rom();
  config_.expected_crc32 ^= 1;
  build(rom.c_str());
  frame();
  click_play();
  EXPECT_EQ(model_->action, kActionNone);
}

TEST_F(Ui, OpenedInGameShowsResumeAndQuitGame) {
  const std::string rom = verified_rom();
  build(rom.c_str());
  model_->opened_in_game = 1;
  frame();
  // QUIT GAME stands 12 to the left of RESUME.
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(g_play_min.x - 12 - 85, g_play_min.y + 23);
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_EQ(model_->action, kActionQuit);
}

TEST_F(Ui, TheDashboardStacksBelow820) {
  build();
  ASSERT_NE(model_->profile, nullptr);
  for (float w : {819.0f, 820.0f}) {
    frame(w, 700);
    EXPECT_EQ(g_dashboard_wide, w >= 820) << w;
  }
}

TEST_F(Ui, TheRegistryAndItsLookups) {
  EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
  int rows = 0;
  for (const LauncherPanel *p = launcher_panels_all(); p->id; ++p) ++rows;
  EXPECT_EQ(rows, 12);
  EXPECT_EQ(launcher_panel_find("nosuch"), nullptr);
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  build();
  EXPECT_EQ(launcher_panel_available(launcher_panel_find("game"), model_.get()), 1);
  EXPECT_EQ(launcher_panel_available(nullptr, model_.get()), 0);
  const char *list[] = {"game", "identity", nullptr};
  EXPECT_NE(find_composed(list, "game", model_.get()), nullptr);
  EXPECT_EQ(find_composed(list, "controller", model_.get()), nullptr);  // not listed
  model_->offers_identity = 0;
  EXPECT_EQ(find_composed(list, "identity", model_.get()), nullptr);  // fails its test
  model_->offers_identity = 1;
  EXPECT_NE(find_composed(list, "identity", model_.get()), nullptr);
}

}  // namespace

// The launcher front end's widgets, shell and footer, driven frame by frame
// through a Dear ImGui context that has fonts but no renderer.
//
// Sections, in file order: Assets and widgets; The header and Play; The
// dashboard and the registry; Play's commit path, the job and the preparation
// check; Closing in game and the modals; The brand mark, pad navigation,
// focus and the mods page; The ROM patch, Return and the keyboard ring; Rare
// rows, the patch section and the browser modal; Glyphs and the font atlas;
// Loop switches, box art, the flag sheet and shell items.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>

#include "host/launcher_handover.h"
#include "launcher/launcher_backend.h"
#include "launcher/model/launcher_capture.h"
#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/pages/launcher_settings_offers.h"
#include "launcher/ui/launcher_font_cache.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/recomp_emoji.h"
#include "support/launcher_frames.h"
#include "launcher/online/launcher_emoji_text.h"
#include "mods/mod_provider.h"
#include "title/host_contract.h"
#include "services/rom_image_verify.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// The child window drawn in the last frame whose own name (Dear ImGui names
// a child "parent/name_id") begins with `name`.
ImGuiWindow *drawn_child(const char *name) {
  const std::string prefix = std::string(name) + "_";
  for (ImGuiWindow *w : GImGui->Windows) {
    const char *slash = strrchr(w->Name, '/');
    if (w->Active && slash && std::string(slash + 1).rfind(prefix, 0) == 0) return w;
  }
  return nullptr;
}

using launcher_frames::drawn_text;

class Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    launcher_theme_for_system(&theme_, "snes");
    g_th = &theme_;
    apply_scale(&theme_, 1.0f, "", "", "", "", false);
    model_ = std::make_unique<LauncherModel>();
    // Drawn as inside the frame loop, which holds the preparation job.
    launcher_frame().job = &job_;
  }
  void TearDown() override {
    if (job_.thread.joinable()) job_.thread.join();
    launcher_frame().job = nullptr;
    ImGui::DestroyContext();
    g_th = nullptr;
  }
  void build(const char *rom = nullptr) { build_model(model_.get(), config_, nullptr, rom); }
  // One frame of the page shell at width x height, Return routed as the
  // frame loop routes it.
  void frame(float w = 900, float h = 700) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = 1.0f / 60;
    launcher_route_enter();
    ImGui::NewFrame();
    draw_ui(model_.get(), &theme_, (int)w);
    ImGui::Render();
  }
  // Return pressed for one frame, then released.
  void press_return() {
    launcher_frame().enter_pressed = true;
    frame();
    launcher_frame().enter_pressed = false;
    ImGui::GetIO().NavInputs[ImGuiNavInput_Activate] = 0.0f;
    frame();
  }
  // A keyboard-navigation input held for one frame, then released.
  void nav_input(int input) {
    ImGuiIO &io = ImGui::GetIO();
    io.NavInputs[input] = 1.0f;
    frame();
    io.NavInputs[input] = 0.0f;
    frame();
  }
  void enable_keyboard_nav() {
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::GetIO().KeyMap[ImGuiKey_Space] = 32;  // keyboard navigation needs it mapped
  }
  // A new Dear ImGui context (no popup left open), as at the launcher's start.
  void fresh_context() {
    ImGui::DestroyContext();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    apply_scale(&theme_, 1.0f, "", "", "", "", false);
  }
  void click_play() {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(ui_item_middle("play").x, ui_item_middle("play").y);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  // A synthetic ROM the config declares by its CRC-32 and its SHA-1.
  std::string verified_rom() {
    std::string data(32768, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
    const std::string path = tmp_.path + "/game.sfc";
    write_text_file(path, data);
    config_.expected_crc32 = recompui_crc32_compute(data.data(), data.size());
    config_.crc32_declared = 1;
    uint8_t d[20];
    recompui_sha1_compute(data.data(), data.size(), d);
    recompui_sha1_hex(d, rom_sha1_);
    sha1_entry_ = rom_sha1_;
    config_.sha1_list = &sha1_entry_;
    config_.sha1_count = 1;
    return path;
  }
  char rom_sha1_[41] = "";
  const char *sha1_entry_ = nullptr;
  LauncherModCommitJob job_;
  TempDir tmp_{"launcher_ui"};
  LauncherTheme theme_{};
  RecompLauncherCConfig config_ = snes_config();
  std::unique_ptr<LauncherModel> model_;
};

// ---- Assets and widgets ----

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

// ---- The header and Play ----

TEST_F(Ui, HeaderButtonsFollowTheHost) {
  // A host without game options, mods, assist tools, credits or About text.
  build();
  HeaderButton b[6];
  ASSERT_EQ(header_buttons(model_.get(), b), 1);
  EXPECT_STREQ(b[0].label, "Settings");
  // This title's own host, its records filled as the program fills them.
  const std::string config_path = tmp_.path + "/config.ini";
  ASSERT_TRUE(write_text_file(config_path, "[General]\n"));
  g_game = &kGameHost;
  LauncherSettings settings{};
  RecompLauncherCConfig config{};
  PrepareLauncherSettings(&settings, &config, config_path.c_str(), 0);
  g_game = nullptr;
  build_model(model_.get(), config, &settings);
  const int n = header_buttons(model_.get(), b);
  ASSERT_EQ(n, 3);
  const char *want[] = {"Game", "Settings", "About"};
  const int views[] = {kViewGameOptions, kViewSettings, kViewAbout};
  for (int i = 0; i < n; ++i) {
    EXPECT_STREQ(b[i].label, want[i]);
    EXPECT_EQ(b[i].view, views[i]);
  }
  // Drawn at the launcher's first size: three 110 x 34 buttons 6 apart, the
  // last ending at the content edge, found under the mouse by their labels.
  const float w = 1100, h = 880;
  frame(w, h);
  ImGuiWindow *win = ImGui::FindWindowByName("##launcher");
  ASSERT_NE(win, nullptr);
  const float right = win->ContentRegionRect.Max.x, y = win->Pos.y + theme_.gap_wide + 6 + 17;
  const float first = right - (2 * 6 + 3 * 110);
  ImGuiIO &io = ImGui::GetIO();
  for (int i = 0; i <= n; ++i) {
    // One slot further left than the first button there is none.
    const int slot = i < n ? i : -1;
    io.MousePos = ImVec2(first + slot * 116 + 55, y);
    frame(w, h);
    if (i < n) {
      EXPECT_EQ(GImGui->HoveredId, win->GetIDNoKeepAlive(want[i])) << want[i];
    }
    else EXPECT_EQ(GImGui->HoveredId, 0u);
    for (const char *other : {"Mods", "Assist Tools", "Credits"})
      EXPECT_NE(GImGui->HoveredId, win->GetIDNoKeepAlive(other));
  }
  // Each end of the row: a button's edge pixel is inside it, one more is not.
  for (const auto &edge : {std::pair<float, const char *>{first + 1, "Game"}, {right - 1, "About"}}) {
    io.MousePos = ImVec2(edge.first, y);
    frame(w, h);
    EXPECT_EQ(GImGui->HoveredId, win->GetIDNoKeepAlive(edge.second)) << edge.second;
  }
  for (float x : {first - 1, right + 1}) {
    io.MousePos = ImVec2(x, y);
    frame(w, h);
    EXPECT_EQ(GImGui->HoveredId, 0u) << x;
  }
  EXPECT_EQ(model_->view, kViewDashboard);
}

TEST_F(Ui, PlayWaitsForAVerifiedRomAndThenEndsWithPlay) {
  build();
  frame();
  // Hovered while disabled, PLAY says why.
  ImGui::GetIO().MousePos = ImVec2(ui_item_middle("play").x, ui_item_middle("play").y);
  frame();
  frame();  // a tooltip takes its size in its first frame
  EXPECT_EQ(drawn_text("##Tooltip_00"), "SelectavalidROMfirst");
  EXPECT_NE(drawn_text("##launcher").find("PLAY"), std::string::npos) << drawn_text("##launcher");
  click_play();
  EXPECT_EQ(model_->action, kActionNone);
  EXPECT_FALSE(launcher_model_can_launch(model_.get()));
  const std::string rom = verified_rom();
  build(rom.c_str());
  ASSERT_TRUE(launcher_model_rom_verified(model_.get()));
  frame();
  EXPECT_EQ(drawn_text("##Tooltip_00"), "");  // enabled: no tooltip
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
    model_->host.mod_provider = &provider;
    s_commit_result = c.result;
    s_committed.clear();
    frame();
    click_play();
    EXPECT_EQ(s_committed, rom);
    EXPECT_EQ(model_->action, c.action);
    EXPECT_EQ(model_->view, c.view);
    EXPECT_STREQ(model_->mod_error, c.error);
    model_->host.mod_provider = nullptr;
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
  const std::string shown = drawn_text("##launcher");
  EXPECT_NE(shown.find("QUITGAMERESUME"), std::string::npos) << shown;  // QUIT GAME, then RESUME
  EXPECT_EQ(shown.find("PLAY"), std::string::npos) << shown;            // neither PLAY nor NETPLAY
  // QUIT GAME stands 12 to the left of RESUME.
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(ui_item("play").min.x - 12 - 85, ui_item("play").min.y + 23);
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
  EXPECT_EQ(model_->action, kActionQuit);
}

// ---- The dashboard and the registry ----

TEST_F(Ui, TheDashboardStacksBelow820) {
  build();
  ASSERT_NE(model_->profile, nullptr);
  for (float w : {819.0f, 820.0f}) {
    SCOPED_TRACE(w);
    for (int i = 0; i < 3; ++i) frame(w, 700);  // content heights settle
    ImGuiWindow *game = drawn_child("game"), *ctrl = drawn_child("pc");
    ImGuiWindow *left = drawn_child("dash_l"), *right = drawn_child("dash_r");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(ctrl, nullptr);
    if (w < 820) {
      // One column: the controller card under the game card, both full width.
      EXPECT_EQ(left, nullptr);
      EXPECT_EQ(right, nullptr);
      EXPECT_FLOAT_EQ(ctrl->Pos.x, game->Pos.x);
      EXPECT_FLOAT_EQ(ctrl->Size.x, game->Size.x);
      EXPECT_GT(game->Size.x, 700);
      EXPECT_GE(ctrl->Pos.y, game->Pos.y + game->Size.y);
    } else {
      // The 400-wide game column, then the controller column one gap to its right.
      ASSERT_NE(left, nullptr);
      ASSERT_NE(right, nullptr);
      EXPECT_FLOAT_EQ(left->Size.x, 400);
      EXPECT_FLOAT_EQ(right->Pos.x, left->Pos.x + 400 + theme_.label_gap);
      EXPECT_FLOAT_EQ(right->Pos.y, left->Pos.y);
      EXPECT_EQ(game->ParentWindow, left);
      EXPECT_LE(game->Size.x, 400);
      EXPECT_GE(ctrl->Pos.x, right->Pos.x);
      EXPECT_LT(ctrl->Pos.y, game->Pos.y + game->Size.y);  // beside it, not under it
    }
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

// A provider whose every answer the test sets; the user data points to it.
struct Fake {
  int commit_result = 1;
  int status = 0;
  uint64_t generation = 7;
  int throws = 0;  // 1 a standard exception, 2 anything else
  int commits = 0, statuses = 0;
  std::string committed;
};
int f_commit(void *u, const char *path) {
  Fake *f = static_cast<Fake *>(u);
  ++f->commits;
  f->committed = path;
  return f->commit_result;
}
const char *f_error(void *) { return "pack missing"; }
int f_status(void *u, const char *) {
  Fake *f = static_cast<Fake *>(u);
  ++f->statuses;
  if (f->throws == 1) throw std::runtime_error("bad manifest");
  if (f->throws == 2) throw 5;
  return f->status;
}
uint64_t f_generation(void *u) { return static_cast<Fake *>(u)->generation; }

RecompLauncherCModProvider make_provider(Fake *f, bool async, bool status_slots) {
  RecompLauncherCModProvider p{};
  p.user = f;
  p.commit = f_commit;
  p.error = f_error;
  p.flags.async_commit = async;
  if (status_slots) {
    p.commit_status = f_status;
    p.commit_generation = f_generation;
  }
  return p;
}

// ---- Play's commit path, the job and the preparation check ----

TEST_F(Ui, PlayTakesTheProvidersCommitPath) {
  const std::string rom = verified_rom();
  struct Case {
    const char *name;
    bool async, slots, in_game;
    int status, throws, commit_result;
    int action, view;
    bool armed;
    int commits;
    const char *error;
  } cases[] = {
      {"synchronous", false, false, false, 0, 0, 1, kActionPlay, kViewDashboard, false, 1, ""},
      {"synchronous failing", false, false, false, 0, 0, 0, kActionNone, kViewMods, false, 1, "pack missing"},
      {"in game commits at once", true, true, true, 0, 0, 1, kActionPlay, kViewDashboard, false, 1, ""},
      {"no status slots", true, false, false, 0, 0, 1, kActionNone, kViewDashboard, true, 0, ""},
      {"nothing to prepare", true, true, false, 1, 0, 1, kActionPlay, kViewDashboard, false, 0, ""},
      {"needs a commit", true, true, false, 0, 0, 1, kActionNone, kViewDashboard, true, 0, ""},
      {"status failure", true, true, false, 2, 0, 1, kActionNone, kViewMods, false, 0, "pack missing"},
      {"status throws", true, true, false, 0, 1, 1, kActionNone, kViewMods, false, 0, "bad manifest"},
      {"status throws other", true, true, false, 0, 2, 1, kActionNone, kViewMods, false, 0,
       "The mod preparation callback raised an exception."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    job_.~LauncherModCommitJob();
    new (&job_) LauncherModCommitJob();
    build(rom.c_str());
    model_->opened_in_game = c.in_game;
    Fake f;
    f.status = c.status;
    f.throws = c.throws;
    f.commit_result = c.commit_result;
    const RecompLauncherCModProvider provider = make_provider(&f, c.async, c.slots);
    model_->host.mod_provider = &provider;
    frame();
    click_play();
    EXPECT_EQ(model_->action, c.action);
    EXPECT_EQ(model_->view, c.view);
    EXPECT_STREQ(model_->mod_error, c.error);
    EXPECT_EQ(f.commits, c.commits);
    EXPECT_EQ(job_.active, c.armed);
    if (c.armed) {
      // Armed by PLAY: started after the frame, launching when it succeeds.
      EXPECT_TRUE(job_.start_requested);
      EXPECT_TRUE(job_.launch_when_done);
      EXPECT_EQ(job_.rom_path, rom);
      // Pressing PLAY again while the job is active does nothing.
      const int statuses = f.statuses;
      click_play();
      EXPECT_EQ(f.statuses, statuses);
      EXPECT_EQ(f.commits, 0);
    }
    model_->host.mod_provider = nullptr;
  }
}

TEST_F(Ui, WithoutTheFrameLoopPlayCommitsAndStays) {
  const std::string rom = verified_rom();
  launcher_frame().job = nullptr;
  for (int result : {1, 0}) {
    build(rom.c_str());
    Fake f;
    f.commit_result = result;
    const RecompLauncherCModProvider provider = make_provider(&f, true, true);
    model_->host.mod_provider = &provider;
    frame();
    click_play();
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(model_->action, result ? kActionPlay : kActionNone);
    EXPECT_EQ(model_->view, kViewDashboard);
    EXPECT_STREQ(model_->mod_error, result ? "" : "pack missing");
    model_->host.mod_provider = nullptr;
  }
}

TEST_F(Ui, TheJobCommitsOnItsWorkerAndIsCollected) {
  const std::string rom = verified_rom();
  struct Case {
    int commit_result;
    bool close_when_done;
    bool ends;
    int action, view;
    uint8_t close;
    const char *error;
  } cases[] = {
      {1, false, true, kActionPlay, kViewDashboard, 0, ""},
      {0, false, false, kActionNone, kViewMods, 0, "pack missing"},
      // A close asked for while it ran wins over launching.
      {1, true, true, kActionNone, kViewDashboard, 1, ""},
  };
  for (const Case &c : cases) {
    job_.~LauncherModCommitJob();
    new (&job_) LauncherModCommitJob();
    build(rom.c_str());
    Fake f;
    f.commit_result = c.commit_result;
    const RecompLauncherCModProvider provider = make_provider(&f, true, false);
    job_.launch_when_done = true;
    launch_commit_arm(&job_, &provider, rom.c_str(), true);
    job_.close_when_done = c.close_when_done;
    launch_commit_start(&job_);
    EXPECT_FALSE(job_.start_requested);
    job_.thread.join();
    EXPECT_TRUE(job_.done.load());
    uint8_t close = 0;
    EXPECT_EQ(launch_commit_collect(&job_, model_.get(), &close), c.ends);
    EXPECT_FALSE(job_.active);
    EXPECT_EQ(f.committed, rom);
    EXPECT_EQ(model_->action, c.action);
    EXPECT_EQ(model_->view, c.view);
    EXPECT_EQ(close, c.close);
    EXPECT_STREQ(model_->mod_error, c.error);
  }
}

TEST_F(Ui, ThePreparationCheckRunsOncePerSelection) {
  const std::string rom = verified_rom();
  build(rom.c_str());
  Fake f;
  RecompLauncherCModProvider provider = make_provider(&f, true, true);
  model_->host.mod_provider = &provider;
  // A selection that needs preparing arms the job without launching.
  ASSERT_TRUE(launch_commit_check(&job_, model_.get()));
  EXPECT_TRUE(job_.active);
  EXPECT_FALSE(job_.launch_when_done);
  launch_commit_start(&job_);
  job_.thread.join();
  uint8_t close = 0;
  EXPECT_FALSE(launch_commit_collect(&job_, model_.get(), &close));
  EXPECT_EQ(model_->action, kActionNone);
  EXPECT_EQ(f.commits, 1);
  // The same generation is not checked again; a new one is.
  EXPECT_FALSE(launch_commit_check(&job_, model_.get()));
  EXPECT_EQ(f.statuses, 1);
  f.generation = 8;
  f.status = 1;
  EXPECT_FALSE(launch_commit_check(&job_, model_.get()));
  EXPECT_EQ(f.statuses, 2);
  // A check that throws is shown once and not repeated for the same file.
  f.generation = 9;
  f.throws = 2;
  EXPECT_FALSE(launch_commit_check(&job_, model_.get()));
  EXPECT_STREQ(model_->mod_error, "The mod preparation callback raised an exception.");
  EXPECT_EQ(model_->view, kViewMods);
  f.generation = 10;
  EXPECT_FALSE(launch_commit_check(&job_, model_.get()));
  EXPECT_EQ(f.statuses, 3);
  // Opened in game there is nothing to check.
  job_.check_failed = false;
  model_->opened_in_game = 1;
  EXPECT_FALSE(launch_commit_check(&job_, model_.get()));
  EXPECT_EQ(f.statuses, 3);
  model_->host.mod_provider = nullptr;
}

// ---- Closing in game and the modals ----

TEST_F(Ui, ClosingInGameCommitsAndResumes) {
  const std::string rom = verified_rom();
  for (int result : {1, 0}) {
    build(rom.c_str());
    model_->opened_in_game = 1;
    Fake f;
    f.commit_result = result;
    const RecompLauncherCModProvider provider = make_provider(&f, true, true);
    model_->host.mod_provider = &provider;
    launch_commit_close_in_game(model_.get());
    EXPECT_EQ(f.committed, rom);
    EXPECT_EQ(model_->action, kActionPlay);  // resumes whatever the commit gave
    EXPECT_STREQ(model_->mod_error, result ? "" : "pack missing");
    model_->host.mod_provider = nullptr;
  }
  build(rom.c_str());
  launch_commit_close_in_game(model_.get());
  EXPECT_EQ(model_->action, kActionPlay);
}

// The name of the modal open on top, or empty.
std::string open_modal() {
  ImGuiContext &g = *GImGui;
  if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack.back().Window) return "";
  return g.OpenPopupStack.back().Window->Name;
}

TEST_F(Ui, NoModalOpensWhileTheJobIsActive) {
  build();
  model_->skip_confirm_open = 1;
  job_.active = true;
  frame();
  frame();
  EXPECT_EQ(open_modal(), "");
  job_.active = false;
  frame();
  frame();
  EXPECT_EQ(open_modal(), "Skip the launcher on boot?");
}

TEST_F(Ui, ModalsOpenFromTheirFlags) {
  build();
  struct Case {
    uint8_t LauncherModel::*flag;
    const char *name;
  } cases[] = {{&LauncherModel::bios_confirm_open, "Switch BIOS?"},
               {&LauncherModel::bios_play_prompt_open, "BIOS not ready to Play"},
               {&LauncherModel::pgo_confirm_open, "Optimize FMV Playback?"},
               {&LauncherModel::fmv_timing_confirm_open, "Apply FMV Timing Opt?"},
               {&LauncherModel::restore_confirm_open, "Restore default settings?"}};
  for (const Case &c : cases) {
    model_.get()->*c.flag = 1;
    frame();
    frame();
    EXPECT_EQ(open_modal(), c.name);
    // These close in the frame their flag is found clear.
    if (c.flag == &LauncherModel::restore_confirm_open) continue;
    model_.get()->*c.flag = 0;
    frame();
    frame();
    EXPECT_EQ(open_modal(), "") << c.name;
  }
}

TEST_F(Ui, TheSetupWizardOpensFirstOnlyForAHostThatAsksForSetup) {
  // This title's descriptor asks for no setup: no wizard, even without a ROM.
  build();
  frame();
  frame();
  EXPECT_EQ(open_modal(), "");
  // A host that asks for it, with no game file yet: the wizard opens.
  fresh_context();
  config_.setup_required = 1;
  build();
  ASSERT_EQ(model_->setup_open, 1);
  frame();
  frame();
  EXPECT_EQ(open_modal(), "First-run setup");
  // It stands first in the order: a later modal asked for at once replaces it.
  model_->skip_confirm_open = 1;
  frame();
  frame();
  EXPECT_EQ(open_modal(), "Skip the launcher on boot?");
}

// A BIOS check that wants anything named "retail" compiled in first.
int bios_check(const char *bios, LauncherBiosCheck *out, int) {
  out->usable = strstr(bios, "bad") == nullptr;
  out->needs_regeneration = strstr(bios, "retail") != nullptr;
  return 1;
}

TEST_F(Ui, BiosRequestsFromTheQuestions) {
  build();
  model_->uses_bios = 1;
  model_->host.bios_check = bios_check;
  const std::string dir = tmp_.path;
  launcher_model_request_bios_path(model_.get(), (dir + "/open.bin").c_str());
  EXPECT_EQ(std::string(model_->bios_path), dir + "/open.bin");
  // A BIOS that must be compiled in asks first and keeps the path.
  launcher_model_request_bios_path(model_.get(), (dir + "/retail.bin").c_str());
  EXPECT_TRUE(model_->bios_confirm_open);
  EXPECT_EQ(std::string(model_->bios_confirm_path), dir + "/retail.bin");
  EXPECT_EQ(std::string(model_->bios_path), dir + "/open.bin");
  launcher_model_bios_confirm_cancel(model_.get());
  EXPECT_FALSE(model_->bios_confirm_open);
  EXPECT_STREQ(model_->bios_confirm_path, "");
  // An unusable file is refused with the reason.
  launcher_model_request_bios_path(model_.get(), (dir + "/bad.bin").c_str());
  EXPECT_EQ(std::string(model_->bios_path), dir + "/open.bin");
  EXPECT_STREQ(model_->bios_note, "That file is not a usable BIOS.");
  // The PLAY question's OpenBIOS choice closes it and empties the path.
  launcher_model_bios_play_prompt(model_.get());
  EXPECT_TRUE(model_->bios_play_prompt_open);
  launcher_model_bios_play_use_openbios(model_.get());
  EXPECT_FALSE(model_->bios_play_prompt_open);
  EXPECT_STREQ(model_->bios_path, "");
  EXPECT_STREQ(model_->settings.bios_path, "");
  EXPECT_STREQ(launcher_model_bios_prepare_button(model_.get()), "Prepare BIOS");
  EXPECT_EQ(launcher_model_bios_prepare_available(model_.get()), 0);
}

// ---- The brand mark, pad navigation, focus and the mods page ----

TEST(Header, TheBrandMarkBox) {
  LauncherSystemProfile named{}, unnamed{};
  named.brand_image = "mark.tga";
  LauncherModel m{};
  struct Case {
    const LauncherSystemProfile *profile;
    LauncherTexture tex;
    ImVec2 box;
    float drawn;
  } cases[] = {
      {&named, {1, 64, 16}, {128, 32}, 32},
      {&named, {1, 400, 40}, {130, 32}, 13},
      {&named, {1, 50, 0}, {44, 33}, 33},  // no height: the default box
      {&unnamed, {1, 88, 66}, {44, 33}, 33},
      {nullptr, {1, 44, 66}, {44, 33}, 33},
  };
  for (const Case &c : cases) {
    m.profile = c.profile;
    const ImVec2 box = brand_box(&m, c.tex);
    EXPECT_FLOAT_EQ(box.x, c.box.x);
    EXPECT_FLOAT_EQ(box.y, c.box.y);
    EXPECT_FLOAT_EQ(brand_drawn_height(c.tex, box), c.drawn);
  }
}

TEST(PadNavigation, WaitsForThePadAndStaysOffDuringCaptures) {
  LauncherModel m{};
  LauncherModCommitJob job;
  struct Case {
    bool armed, capture, automap, job;
    bool want;
  } cases[] = {{true, false, false, false, true},  {false, false, false, false, false},
               {true, true, false, false, false},  {true, false, true, false, false},
               {true, false, false, true, false}};
  for (const Case &c : cases) {
    if (c.armed) launcher_capture_arm_pad_nav();
    else launcher_capture_clear_pad_nav();
    m.hotkey_capture = c.capture;
    if (c.automap) controller_automap_start(0);
    else controller_automap_stop();
    job.active = c.job;
    launcher_frame().job = &job;
    EXPECT_EQ(launcher_pad_nav_enabled(&m, &job), c.want);
  }
  launcher_frame().job = nullptr;
  launcher_capture_clear_pad_nav();
  controller_automap_stop();
}

TEST_F(Ui, AFocusKeyTakesTheFocusToTheFooterButtons) {
  const std::string rom = verified_rom();
  build(rom.c_str());
  model_->opened_in_game = 1;
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::GetIO().KeyMap[ImGuiKey_Space] = 32;  // keyboard navigation needs it mapped
  frame();
  launcher_frame().focus_key_pressed = true;
  frame();
  launcher_frame().focus_key_pressed = false;
  frame();
  // The first right-side button, QUIT GAME in game, has the focus now.
  ImGui::GetIO().NavInputs[ImGuiNavInput_Activate] = 1.0f;
  frame();
  ImGui::GetIO().NavInputs[ImGuiNavInput_Activate] = 0.0f;
  frame();
  EXPECT_EQ(model_->action, kActionQuit);
}

int s_failed_gets = 0;
int f_failed_count(void *) { return 2; }
int f_failed_get(void *, int index, RecompLauncherCModDiagnostic *out) {
  ++s_failed_gets;
  snprintf(out->message, sizeof out->message, "package %d: bad manifest", index);
  return 1;
}

TEST_F(Ui, TheModsPageListsThePackagesThatCouldNotLoad) {
  build();
  Fake f;
  RecompLauncherCModProvider provider = make_provider(&f, false, false);
  provider.load_problem_count = f_failed_count;
  provider.load_problem_get = f_failed_get;
  model_->host.mod_provider = &provider;
  launcher_model_set_view(model_.get(), kViewMods);
  s_failed_gets = 0;
  frame();
  EXPECT_EQ(s_failed_gets, 2);  // each row of the open section, every frame
  // Without a provider the page has nothing to list.
  model_->host.mod_provider = nullptr;
  s_failed_gets = 0;
  frame();
  EXPECT_EQ(s_failed_gets, 0);
}

TEST(About, ParagraphsSplitAtEmptyLines) {
  struct Case {
    const char *text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"One line.", {"One line."}},
      {"First.\n\nSecond\nline.", {"First.", "Second\nline."}},
      {"Ends empty.\n\n", {"Ends empty."}},
      {"A\n\n\n\nB", {"A", "", "B"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got;
    for (std::string_view p : about_paragraphs(c.text)) got.emplace_back(p);
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_TRUE(about_paragraphs(nullptr).empty());
}

// ---- The ROM patch, Return and the keyboard ring ----

TEST_F(Ui, PlayPreparesTheRomPatchFirst) {
  const std::string rom = verified_rom();
  const std::string cache = tmp_.path + "/patched";
  ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
  const std::string patch = tmp_.path + "/fix.ips";
  ASSERT_TRUE(write_text_file(patch, std::string("PATCH\x00\x00\x10\x00\x02" "AB" "EOF", 15)));
  config_.rom_patch_offered = 1;
  config_.rom_patch_cache_dir = cache.c_str();
  struct Case {
    const char *name;
    const char *patch;  // null: no patch chosen
    int action, view;
    bool patched;
    const char *status;
  } cases[] = {
      {"no patch", nullptr, kActionPlay, kViewDashboard, false, ""},
      {"patched", "fix.ips", kActionPlay, kViewDashboard, true, "Patch prepared and checksum-verified."},
      {"patch missing", "gone.ips", kActionNone, kViewMods, false, "Could not read the source ROM or patch file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(rom.c_str());
    if (c.patch) launcher_model_set_rom_patch(model_.get(), (tmp_.path + "/" + c.patch).c_str());
    frame();
    click_play();
    EXPECT_EQ(model_->action, c.action);
    EXPECT_EQ(model_->view, c.view);
    EXPECT_STREQ(model_->rom_patch_status, c.status);
    const std::string played = launcher_model_effective_rom_path(model_.get());
    if (c.patched) {
      EXPECT_EQ(played.rfind(cache + "/", 0), 0u) << played;
      const std::string bytes = read_text_file(played);
      ASSERT_EQ(bytes.size(), 32768u);
      EXPECT_EQ(bytes.substr(0x10, 2), "AB");
    } else {
      EXPECT_EQ(played, rom);
    }
  }
}

TEST_F(Ui, ReturnPressesPlayUnlessTheCursorIsOnAnotherItem) {
  const std::string rom = verified_rom();
  // No navigation cursor: Return is PLAY's.
  build(rom.c_str());
  enable_keyboard_nav();
  frame();
  press_return();
  EXPECT_EQ(model_->action, kActionPlay);
  // In game a focus key puts the cursor on QUIT GAME: Return presses that
  // button, not RESUME.
  build(rom.c_str());
  model_->opened_in_game = 1;
  frame();
  launcher_frame().focus_key_pressed = true;
  frame();
  launcher_frame().focus_key_pressed = false;
  frame();
  ASSERT_NE(GImGui->NavId, 0u);
  EXPECT_NE(GImGui->NavId, launcher_play_id());
  press_return();
  EXPECT_EQ(model_->action, kActionQuit);
  // Moved on to RESUME, the cursor leaves Return to it.
  fresh_context();
  enable_keyboard_nav();
  build(rom.c_str());
  model_->opened_in_game = 1;
  frame();
  launcher_frame().focus_key_pressed = true;
  frame();
  launcher_frame().focus_key_pressed = false;
  frame();
  nav_input(ImGuiNavInput_KeyRight_);
  frame();
  EXPECT_EQ(GImGui->NavId, launcher_play_id());
  press_return();
  EXPECT_EQ(model_->action, kActionPlay);
}

// The vertices the launcher window drew in the theme's focus-ring colour
// (at any alpha: a disabled button draws it dimmed) around PLAY (the ring
// runs 2 pixels outside the button).
int ring_vertices_around_play(const LauncherTheme &t) {
  ImGuiWindow *w = ImGui::FindWindowByName("##launcher");
  if (!w) return -1;
  const ImU32 ring = theme_u32(t.focus_ring) & ~IM_COL32_A_MASK;
  const UiItem &play = ui_item("play");
  int n = 0;
  for (const ImDrawVert &v : w->DrawList->VtxBuffer)
    n += (v.col & ~IM_COL32_A_MASK) == ring && (v.col & IM_COL32_A_MASK) && v.pos.x >= play.min.x - 4 && v.pos.x <= play.max.x + 4 && v.pos.y >= play.min.y - 4 &&
         v.pos.y <= play.max.y + 4;
  return n;
}

// The keyboard ring stands on PLAY while it can be pressed; a game file the
// loader refuses, chosen while the cursor is there (a picker's answer),
// disables PLAY and takes the ring off it; the next good file brings it back.
TEST_F(Ui, TheKeyboardRingLeavesAPlayThatCanNoLongerBePressed) {
  const std::string rom = verified_rom();
  const std::string text = tmp_.path + "/notarom.sfc";
  ASSERT_TRUE(write_text_file(text, "I am not a ROM :)\n"));
  config_.rom_check = tarvex_rom_loader_check;
  build(rom.c_str());
  enable_keyboard_nav();
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(GImGui->NavId, launcher_play_id());  // PLAY takes the default focus
  EXPECT_GT(ring_vertices_around_play(theme_), 0);
  game_file_chosen(model_.get(), text.c_str());
  frame();
  frame();
  ASSERT_FALSE(launcher_model_can_launch(model_.get()));
  EXPECT_EQ(ring_vertices_around_play(theme_), 0) << "the ring stands on a disabled PLAY";
  // The focus key does not bring it back while PLAY cannot be pressed.
  launcher_frame().focus_key_pressed = true;
  frame();
  launcher_frame().focus_key_pressed = false;
  frame();
  EXPECT_EQ(ring_vertices_around_play(theme_), 0);
  game_file_chosen(model_.get(), rom.c_str());
  frame();
  frame();
  ASSERT_TRUE(launcher_model_can_launch(model_.get()));
  EXPECT_GT(ring_vertices_around_play(theme_), 0);
}

// ---- Rare rows, the patch section and the browser modal ----

TEST_F(Ui, ASingleRareRowOffersItsSettingsColumn) {
  const float w = 1400, h = 900;  // two columns
  build();
  model_->view = kViewSettings;
  for (int i = 0; i < 3; ++i) frame(w, h);
  ASSERT_TRUE(launcher_frame().settings_two_col);
  EXPECT_FALSE(settings_display_offered(model_.get()));
  EXPECT_FALSE(settings_audio_offered(model_.get()));
  // Neither column offers a row of its own: both keep the fixed height.
  ASSERT_NE(drawn_child("set_l"), nullptr);
  ASSERT_NE(drawn_child("set_r"), nullptr);
  EXPECT_FLOAT_EQ(drawn_child("set_l")->Size.y, 240);
  EXPECT_FLOAT_EQ(drawn_child("set_r")->Size.y, 240);
  struct Case {
    const char *name;
    uint8_t LauncherModel::*flag;
    bool display;
  } cases[] = {{"antialiasing", &LauncherModel::offers_antialiasing, true},
               {"skip FMV", &LauncherModel::offers_skip_fmv, true},
               {"perspective textures", &LauncherModel::offers_perspective_textures, true},
               {"high-quality SPU", &LauncherModel::offers_hq_spu, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build();
    model_->view = kViewSettings;
    model_.get()->*c.flag = 1;
    EXPECT_EQ(settings_display_offered(model_.get()), c.display);
    EXPECT_EQ(settings_audio_offered(model_.get()), !c.display);
    for (int i = 0; i < 3; ++i) frame(w, h);
    // The column that offers the row grows with its panel; the other keeps 240.
    ImGuiWindow *grown = drawn_child(c.display ? "set_l" : "set_r");
    ImGuiWindow *fixed = drawn_child(c.display ? "set_r" : "set_l");
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(fixed, nullptr);
    const SettingsItem &panel = (c.display ? ui_items("display") : ui_items("audio")).back();
    ASSERT_EQ(panel.label, "##panel");
    EXPECT_FLOAT_EQ(grown->Size.y, panel.max.y - panel.min.y);
    EXPECT_FLOAT_EQ(fixed->Size.y, 240);
  }
}

TEST_F(Ui, TheModsPageStartsWithTheRomPatchSection) {
  Fake f;
  RecompLauncherCModProvider provider = make_provider(&f, false, false);
  provider.load_problem_count = f_failed_count;
  provider.load_problem_get = f_failed_get;
  struct Case {
    bool offered, provider;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "patch " << c.offered << ", provider " << c.provider);
    config_.rom_patch_offered = c.offered;
    build();
    model_->host.mod_provider = c.provider ? &provider : nullptr;
    launcher_model_set_view(model_.get(), kViewMods);
    s_failed_gets = 0;
    frame();
    ImGuiWindow *patch = drawn_child("##rom_patch");
    EXPECT_EQ(patch != nullptr, c.offered);
    EXPECT_EQ(s_failed_gets, c.provider ? 2 : 0);  // the provider's part, under the section
    if (c.offered && c.provider) {
      // The provider's part starts below the section, the item spacing and
      // an 8-pixel spacer: just under the section there is nothing.
      ImGuiWindow *body = drawn_child("body");
      ASSERT_NE(body, nullptr);
      const ImGuiID header = body->GetIDNoKeepAlive("2 mod packages could not be loaded");
      const float bottom = patch->Pos.y + patch->Size.y, x = patch->Pos.x + 40;
      const float gap = ImGui::GetStyle().ItemSpacing.y;
      ImGui::GetIO().MousePos = ImVec2(x, bottom + gap + 4);
      frame();
      EXPECT_EQ(GImGui->HoveredId, 0u);
      ImGui::GetIO().MousePos = ImVec2(x, bottom + gap + 8 + gap + 4);
      frame();
      EXPECT_EQ(GImGui->HoveredId, header);
      ImGui::GetIO().MousePos = ImVec2(-100, -100);
    }
    model_->host.mod_provider = nullptr;
  }
}

TEST_F(Ui, TheBrowserModalStandsSixthAmongTheModals) {
  build();
  // When two modals ask at once, the later one in the order stays open.
  struct Case {
    uint8_t LauncherModel::*flag;
    const char *open;
  } cases[] = {{&LauncherModel::bios_confirm_open, "##builtin_picker_modal"},
               {&LauncherModel::fmv_timing_confirm_open, "##builtin_picker_modal"},
               {&LauncherModel::skip_confirm_open, "Skip the launcher on boot?"},
               {&LauncherModel::restore_confirm_open, "Restore default settings?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.open);
    fresh_context();
    build();
    g_picker = BuiltinPickerState{};
    g_picker.open = true;
    snprintf(g_picker.folder, sizeof g_picker.folder, "%s", tmp_.path.c_str());
    model_.get()->*c.flag = 1;
    frame();
    frame();
    EXPECT_EQ(open_modal(), c.open);
  }
  // Like every global modal, it waits while the launch preparation runs.
  fresh_context();
  build();
  job_.active = true;
  frame();
  frame();
  EXPECT_EQ(open_modal(), "");
  job_.active = false;
  frame();
  frame();
  EXPECT_EQ(open_modal(), "##builtin_picker_modal");
  g_picker = BuiltinPickerState{};
}

// ---- Glyphs and the font atlas ----

TEST_F(Ui, TheStatusGlyphsAreInTheAtlas) {
  // The fonts the frame loop builds from: Debian's when no assets/fonts
  // stand beside the program (as beside this test).
  std::string fonts[4];
  launcher_font_paths(fonts);
  ASSERT_FALSE(fonts[0].empty()) << "no Latin font installed";
  ASSERT_FALSE(fonts[2].empty()) << "no symbol font installed";
  for (float scale : {1.0f, 1.5f}) {
    emoji_cache().atlas_dirty = true;
    apply_scale(&theme_, scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_FALSE(emoji_cache().atlas_dirty);
    const ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
    // … — → · ×
    for (ImWchar c : {0x2026, 0x2014, 0x2192, 0x00B7, 0x00D7})
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << (int)c << " at scale " << scale;
  }
}

// One frame that draws `text` in a plain window; true when it drew the
// marked fallback glyph.
bool ui_test_frame_with_text(const char *text) {
  ImGuiIO &io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 300);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::Begin("t");
  ImGui::TextUnformatted(text);
  ImGui::End();
  ImGui::Render();
  return launcher_font_marker_drawn(ImGui::GetDrawData());
}

// The atlas leaves the Japanese glyphs out until a frame needs one: that
// frame draws the marked fallback, and the atlas built next holds them.
TEST_F(Ui, JapaneseGlyphsJoinTheAtlasWhenAFrameNeedsOne) {
  std::string fonts[4];
  launcher_font_paths(fonts);
  if (fonts[1].empty()) GTEST_SKIP() << "no Japanese font installed";
  launcher_font_set_cjk(false);
  apply_scale(&theme_, 1.0f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
  const ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
  EXPECT_EQ(font->FindGlyphNoFallback(0x30B2), nullptr);  // ゲ
  const ImFontGlyph *fallback = font->FallbackGlyph;
  ASSERT_NE(fallback, nullptr);
  const ImFontGlyph *question = font->FindGlyphNoFallback('?');
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(fallback->AdvanceX, question->AdvanceX) << "the marker measures as the fallback";
  // Latin text and a real question mark are no missing glyph.
  EXPECT_FALSE(ui_test_frame_with_text("Browse For ROM? (none) \xE2\x80\x94 \xE2\x80\xA6"));
  EXPECT_FALSE(launcher_font_rebuild_wanted());
  // A Japanese file name is.
  EXPECT_TRUE(ui_test_frame_with_text("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.sfc"));
  EXPECT_TRUE(launcher_font_rebuild_wanted());
  EXPECT_TRUE(launcher_font_wants_cjk());
  apply_scale(&theme_, 1.0f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
  EXPECT_FALSE(launcher_font_rebuild_wanted());
  font = ImGui::GetIO().Fonts->Fonts[0];
  EXPECT_NE(font->FindGlyphNoFallback(0x30B2), nullptr);
  EXPECT_FALSE(ui_test_frame_with_text("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.sfc"));
  launcher_font_set_cjk(false);
}

// The atlas from the cache is the atlas the build makes: the same texture
// and the same glyphs, with and without the Japanese glyphs; another raster
// size is another file.
TEST_F(Ui, TheCachedFontAtlasIsTheBuiltOne) {
  std::string fonts[4];
  launcher_font_paths(fonts);
  ASSERT_FALSE(fonts[0].empty()) << "no Latin font installed";
  TempDir dir("font_cache");
  struct Shot {
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    std::vector<ImFontGlyph> glyphs;
    ImWchar fallback = 0;
    float ascent = 0, descent = 0;
  };
  auto shoot = [](Shot *s) {
    ImFontAtlas *a = ImGui::GetIO().Fonts;
    unsigned char *px = nullptr;
    a->GetTexDataAsRGBA32(&px, &s->w, &s->h);
    s->pixels.assign(px, px + (size_t)s->w * s->h * 4);
    const ImFont *f = a->Fonts[0];
    s->glyphs.assign(f->Glyphs.begin(), f->Glyphs.end());
    s->fallback = (ImWchar)f->FallbackGlyph->Codepoint;
    s->ascent = f->Ascent;
    s->descent = f->Descent;
  };
  for (bool cjk : {false, true}) {
    SCOPED_TRACE(cjk ? "with the Japanese glyphs" : "without them");
    launcher_font_set_cjk(cjk);
    launcher_font_cache_set_dir(nullptr);
    apply_scale(&theme_, 1.25f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_EQ(launcher_font_cache_last(), kFontCacheOff);
    Shot built, saved, restored;
    shoot(&built);
    launcher_font_cache_set_dir(dir.path.c_str());
    apply_scale(&theme_, 1.25f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_EQ(launcher_font_cache_last(), kFontCacheSaved);
    shoot(&saved);
    const std::string file = launcher_font_cache_last_path();
    EXPECT_EQ(file.rfind(dir.path + "/font-atlas-", 0), 0u) << file;
    apply_scale(&theme_, 1.25f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_EQ(launcher_font_cache_last(), kFontCacheHit);
    EXPECT_EQ(launcher_font_cache_last_path(), file);
    shoot(&restored);
    for (const Shot *s : {&saved, &restored}) {
      EXPECT_EQ(s->w, built.w);
      EXPECT_EQ(s->h, built.h);
      EXPECT_TRUE(s->pixels == built.pixels);
      ASSERT_EQ(s->glyphs.size(), built.glyphs.size());
      EXPECT_EQ(memcmp(s->glyphs.data(), built.glyphs.data(), built.glyphs.size() * sizeof(ImFontGlyph)), 0);
      EXPECT_EQ(s->fallback, built.fallback);
      EXPECT_EQ(s->ascent, built.ascent);
      EXPECT_EQ(s->descent, built.descent);
    }
    // A damaged file is not taken: the atlas is built again and saved.
    ASSERT_TRUE(write_text_file(file, read_text_file(file).substr(0, 100)));
    apply_scale(&theme_, 1.25f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_EQ(launcher_font_cache_last(), kFontCacheSaved);
    // Another size: another file.
    apply_scale(&theme_, 1.0f, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), false);
    EXPECT_EQ(launcher_font_cache_last(), kFontCacheSaved);
    EXPECT_NE(launcher_font_cache_last_path(), file);
  }
  launcher_font_cache_set_dir(nullptr);
  launcher_font_set_cjk(false);
}

// ---- Loop switches, box art, the flag sheet and shell items ----

TEST(LoopSwitches, NavAlwaysReadsTheFirstCharacter) {
  struct Case {
    const char *value;
    bool on;
  } cases[] = {{"1", true}, {"10", true}, {"0", false}, {"01", false}, {"", false}, {nullptr, false}, {"yes", false}};
  for (const Case &c : cases) EXPECT_EQ(launcher_nav_always(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(LoopImages, BoxArtIsTheHostsOrTheBundledOne) {
  LauncherModel m{};
  EXPECT_EQ(launcher_boxart_file(&m), asset("assets/img/boxart.tga"));
  m.boxart_path = "";
  EXPECT_EQ(launcher_boxart_file(&m), asset("assets/img/boxart.tga"));
  m.boxart_path = "covers/front.png";  // used as given, not under the program's folder
  EXPECT_EQ(launcher_boxart_file(&m), "covers/front.png");
  EXPECT_EQ(launcher_boxart_file(nullptr), asset("assets/img/boxart.tga"));
}

// A w x h RGBA sheet, transparent but for the cells listed (row, column).
bool write_sheet(const std::string &path, int w, int h, std::vector<std::pair<int, int>> cells) {
  std::vector<uint8_t> px((size_t)w * h * 4, 0);
  const int cw = w / 26, ch = h / 26;
  for (auto [r, c] : cells) {
    uint8_t *p = &px[(((size_t)r * ch + ch / 2) * w + c * cw + cw / 2) * 4];
    p[0] = 200;
    p[3] = 255;
  }
  return stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

TEST(FlagSheet, LoadsOnlyA26By26GridAndKeepsTheSheetBefore) {
  TempDir dir("flags");
  const std::string good = dir.path + "/flags.png", narrow = dir.path + "/narrow.png", odd = dir.path + "/odd.png",
                    text = dir.path + "/text.png";
  ASSERT_TRUE(write_sheet(good, 52, 52, {{18, 4}}));  // "SE"
  ASSERT_TRUE(write_sheet(narrow, 25, 26, {}));
  ASSERT_TRUE(write_sheet(odd, 52, 27, {}));
  ASSERT_TRUE(write_text_file(text, "not a picture"));
  EXPECT_EQ(recomp_emoji_flags_load(nullptr), 0);
  EXPECT_EQ(recomp_emoji_flags_load(""), 0);
  EXPECT_EQ(recomp_emoji_flags_load((dir.path + "/missing.png").c_str()), 0);
  EXPECT_EQ(recomp_emoji_flags_available(), 0);
  EXPECT_EQ(recomp_emoji_flags_has('S', 'E'), 0);
  ASSERT_EQ(recomp_emoji_flags_load(good.c_str()), 1);
  EXPECT_EQ(recomp_emoji_flags_available(), 1);
  struct Case {
    int a, b, has;
  } cases[] = {{'S', 'E', 1}, {'s', 'e', 1}, {'S', 'e', 1}, {'E', 'S', 0}, {'A', 'A', 0}, {'1', 'E', 0}, {'S', '[', 0}};
  for (const std::string &refused : {narrow, odd, text}) {
    EXPECT_EQ(recomp_emoji_flags_load(refused.c_str()), 0) << refused;
    for (const Case &c : cases) EXPECT_EQ(recomp_emoji_flags_has(c.a, c.b), c.has) << (char)c.a << (char)c.b;
  }
  // The system renderer works exactly when the colour emoji font opens.
  const bool font = strcmp(recomp_emoji_freetype_name(), "freetype") == 0;
  EXPECT_STREQ(recomp_emoji_backend_name(), font ? "freetype" : "none");
  EXPECT_EQ(recomp_emoji_backend_available(), font ? 1 : 0);
}

}  // namespace

namespace {

// The one frame fixture over the item registry: the dashboard's header
// buttons are found by their ids and clicked there, and each holds the label
// it showed.
TEST(ShellItems, AHeaderButtonIsClickedThroughItsRegistryId) {
  launcher_frames::LauncherFrames frames;
  auto model = std::make_unique<LauncherModel>();
  build_model(model.get(), snes_config(), nullptr, nullptr);
  auto draw = [&] { draw_ui(model.get(), &frames.theme, 900); };
  frames.frame(draw);
  HeaderButton buttons[6];
  const int n = header_buttons(model.get(), buttons);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(buttons[i].label);
    EXPECT_EQ(ui_item("header", buttons[i].view).shows, buttons[i].label);
  }
  ASSERT_TRUE(frames.click("header/" + std::to_string(kViewSettings), draw));
  EXPECT_EQ(model->view, kViewSettings);
  EXPECT_NE(launcher_frames::drawn_text("##launcher").find("PLAY"), std::string::npos);
}

}  // namespace

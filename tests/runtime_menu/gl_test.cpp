// Under an X server: the offscreen ImGui renderer (size limits, size
// changes, the veil, the status lifetime at its fixed 1/60 s step) and the
// program's unattended menu drill (scripted keys open the menu, move,
// change the volume, dump the picture at output size and close it with its
// breadcrumb; config.ini then holds the change with its comments and
// unknown keys). Without a display every test is skipped with a message.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/runtime_menu.h"
#include "host_main/program_run.h"
#include "runtime_menu/blue_cartridge.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

bool HaveDisplay() {
  const char *d = getenv("DISPLAY");
  return d && d[0];
}

int get_value(void *, const RecompRuntimeUiItem *, int32_t *out) {
  *out = 0;
  return 1;
}
int g_gl_test_sets;  // values the menu wrote
int set_value(void *, const RecompRuntimeUiItem *, int32_t) {
  g_gl_test_sets++;
  return 1;
}

// The centre of a widget the last render drew.
bool gl_test_centre(const char *key, float *x, float *y) {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!snes_rtmenu_gl_hit_rect(key, &x0, &y0, &x1, &y1)) return false;
  *x = (x0 + x1) / 2;
  *y = (y0 + y1) / 2;
  return true;
}

class OffscreenTest : public ::testing::Test {
 protected:
  // One display connection for the whole suite: an X server that loses its
  // last client resets and refuses connections for a moment.
  static void SetUpTestSuite() {
    if (!HaveDisplay()) return;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    s_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    s_gl = s_video && snes_rtmenu_gl_init() == 1;
  }
  static void TearDownTestSuite() {
    if (s_gl) snes_rtmenu_gl_shutdown();
    if (s_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_gl = s_video = false;
  }
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(s_video) << SDL_GetError();
    ASSERT_TRUE(s_gl) << "no OpenGL 3.3 context under this X server";
    row_ = {"t", "Display", "Toggle", "help", kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr};
    RecompRuntimeUiConfig c = {};
    c.title = "Korvalen";
    c.subtitle = "SUPER NINTENDO";
    c.items = &row_;
    c.item_count = 1;
    c.get_value = get_value;
    c.set_value = set_value;
    ui_ = recomp_runtime_ui_create(&c);
    ASSERT_NE(ui_, nullptr);
    recomp_runtime_ui_open(ui_);
  }
  void TearDown() override { recomp_runtime_ui_destroy(ui_); }
  static bool s_video, s_gl;
  RecompRuntimeUiItem row_;
  RecompRuntimeUi *ui_ = nullptr;
};
bool OffscreenTest::s_video, OffscreenTest::s_gl;

TEST_F(OffscreenTest, RendersAtTheAskedSizeWithTheVeil) {
  EXPECT_EQ(snes_rtmenu_gl_render(ui_, 15, 600), nullptr);
  EXPECT_EQ(snes_rtmenu_gl_render(nullptr, 64, 64), nullptr);
  EXPECT_NE(snes_rtmenu_gl_render(ui_, 16, 16), nullptr);
  const uint32_t *px = snes_rtmenu_gl_render(ui_, 640, 480);
  ASSERT_NE(px, nullptr);
  // The corner lies outside the window: only the veil, black at 150/255.
  EXPECT_EQ(px[0], 0x96000000u);
  EXPECT_EQ(px[640 * 480 - 1], 0x96000000u);
  // The window's middle is drawn opaque enough to hide the game.
  EXPECT_GE(px[240 * 640 + 320] >> 24, 0xF0u);
  // Another size gives a picture of that size.
  px = snes_rtmenu_gl_render(ui_, 320, 200);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[320 * 200 - 1], 0x96000000u);
  // Nothing of the menu window when it is closed.
  recomp_runtime_ui_close(ui_);
  px = snes_rtmenu_gl_render(ui_, 320, 200);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px[100 * 320 + 160], 0u);
}

// A row's description longer than the menu is wide wraps under its label:
// a word added at its end changes the picture (cut at the panel's edge, it
// would not).
TEST_F(OffscreenTest, ALongDescriptionWrapsInsteadOfBeingCut) {
  std::string help;
  for (int i = 0; i < 60; i++) help += "word ";
  std::vector<uint32_t> shots[2];
  const std::string texts[2] = {help + "end", help + "end and a tail"};
  for (int k = 0; k < 2; k++) {
    row_.help = texts[k].c_str();
    recomp_runtime_ui_enter_section(ui_, 0);
    const uint32_t *px = nullptr;
    for (int i = 0; i < 3; i++) px = snes_rtmenu_gl_render(ui_, 640, 480);  // layout settles
    ASSERT_NE(px, nullptr);
    shots[k].assign(px, px + 640 * 480);
  }
  EXPECT_NE(shots[0], shots[1]);
}

TEST_F(OffscreenTest, StatusOfNinetyFramesStaysForNinetyRenders) {
  recomp_runtime_ui_enter_section(ui_, 0);
  recomp_runtime_ui_handle_input(ui_, kRuntimeUiAccept, 1, 0);
  ASSERT_STREQ(ui_->status_text, "Saved");
  int renders = 0;
  while (ui_->status_frames > 0 && renders < 200) {
    ASSERT_NE(snes_rtmenu_gl_render(ui_, 320, 240), nullptr);
    renders++;
  }
  EXPECT_EQ(renders, 90);
}

// The footer at the window's sizes, from scale 1 (256 x 224, the smallest
// the window is made) up: the key hint, the "Saved" status and Resume are
// each drawn whole inside the menu window and none over another, and the row
// stays inside the window too.
TEST_F(OffscreenTest, FooterKeepsEveryControlVisibleAtEverySize) {
  struct Rect {
    float x0, y0, x1, y1;
  };
  auto rect = [](const char *key, Rect *r) { return snes_rtmenu_gl_hit_rect(key, &r->x0, &r->y0, &r->x1, &r->y1) == 1; };
  auto inside = [](const Rect &a, const Rect &w) {
    return a.x0 >= w.x0 && a.y0 >= w.y0 && a.x1 <= w.x1 && a.y1 <= w.y1 && a.x1 > a.x0 && a.y1 > a.y0;
  };
  auto apart = [](const Rect &a, const Rect &b) { return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0; };
  // The host's own key names.
  ui_->config.accept_hint = "Enter / A";
  ui_->config.back_hint = "Backspace / B";
  const struct {
    int w, h;
  } sizes[] = {{256, 224}, {512, 448}, {640, 480}, {768, 672}, {1000, 720}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    recomp_runtime_ui_enter_section(ui_, 0);
    recomp_runtime_ui_handle_input(ui_, kRuntimeUiAccept, 1, 0);  // the toggle: "Saved"
    ASSERT_STREQ(ui_->status_text, "Saved");
    for (int i = 0; i < 3; i++) ASSERT_NE(snes_rtmenu_gl_render(ui_, size.w, size.h), nullptr);  // layout settles
    Rect window, resume, row;
    ASSERT_TRUE(rect("##menu-window", &window));
    ASSERT_TRUE(rect("Resume", &resume));
    ASSERT_TRUE(rect("t", &row));
    std::vector<std::pair<std::string, Rect>> drawn = {{"Resume", resume}, {"row", row}};
    for (const char *key : {"##footer-hint", "##footer-hint-2", "##footer-status"}) {
      Rect r;
      if (rect(key, &r)) drawn.push_back({key, r});
      else EXPECT_STRNE(key, "##footer-status") << "the status is drawn";
    }
    EXPECT_TRUE(window.x0 >= 0 && window.y0 >= 0 && window.x1 <= size.w && window.y1 <= size.h);
    for (size_t i = 0; i < drawn.size(); i++) {
      const Rect &r = drawn[i].second;
      EXPECT_TRUE(inside(r, window)) << drawn[i].first << " " << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1
                                     << " outside " << window.x0 << "," << window.y0 << " - " << window.x1 << ","
                                     << window.y1;
      for (size_t j = i + 1; j < drawn.size(); j++)
        EXPECT_TRUE(apart(r, drawn[j].second)) << drawn[i].first << " overlaps " << drawn[j].first << ": " << r.x0
                                               << "," << r.y0 << " - " << r.x1 << "," << r.y1 << " and "
                                               << drawn[j].second.x0 << "," << drawn[j].second.y0 << " - "
                                               << drawn[j].second.x1 << "," << drawn[j].second.y1;
    }
  }
}

// A press and its release often arrive in one pump: each still reaches the
// menu's ImGui context on a frame of its own, so the click acts once.
TEST_F(OffscreenTest, AClickDrainedInOnePumpActsOnce) {
  recomp_runtime_ui_enter_section(ui_, 0);
  for (int i = 0; i < 3; i++) ASSERT_NE(snes_rtmenu_gl_render(ui_, 640, 480), nullptr);
  float x = 0, y = 0;
  ASSERT_TRUE(gl_test_centre("t", &x, &y));
  g_gl_test_sets = 0;
  snes_rtmenu_gl_mouse_pos(x, y);
  snes_rtmenu_gl_mouse_button(0, 1);
  snes_rtmenu_gl_mouse_button(0, 0);
  for (int i = 0; i < 4; i++) ASSERT_NE(snes_rtmenu_gl_render(ui_, 640, 480), nullptr);
  EXPECT_EQ(g_gl_test_sets, 1);
  // Two clicks queued at once are two clicks.
  for (int k = 0; k < 2; k++) {
    snes_rtmenu_gl_mouse_button(0, 1);
    snes_rtmenu_gl_mouse_button(0, 0);
  }
  for (int i = 0; i < 6; i++) ASSERT_NE(snes_rtmenu_gl_render(ui_, 640, 480), nullptr);
  EXPECT_EQ(g_gl_test_sets, 3);
  // A release with no press before it, or a press away from the rows, does nothing.
  snes_rtmenu_gl_mouse_button(0, 0);
  snes_rtmenu_gl_mouse_pos(2, 2);
  snes_rtmenu_gl_mouse_button(0, 1);
  snes_rtmenu_gl_mouse_button(0, 0);
  for (int i = 0; i < 4; i++) ASSERT_NE(snes_rtmenu_gl_render(ui_, 640, 480), nullptr);
  EXPECT_EQ(g_gl_test_sets, 3);
}

// The host's menu loop over synthetic SDL mouse events: on the Audio page,
// two clicks on the volume's "-" lower it two steps, and a click on Resume
// closes the menu (long before the self-test's 45 pumps would).
class MenuMouseLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    video_ = true;
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    saved_config_ = g_config;
    g_game = &kGameHost;
    desktop_run().g_active_config_file = nullptr;
    g_window = SDL_CreateWindow("menu", 0, 0, 1000, 720, SDL_WINDOW_HIDDEN);  // two panes
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    ASSERT_EQ(RtEnsureMenu(), 1);
    ASSERT_EQ(RtMenuUsesImGui(), 1) << "no OpenGL 3.3 context under this X server";
    setenv("TARVEX_RUNTIME_MENU_SELFTEST", "1", 1);  // a guard: closes after 45 pumps
  }
  void TearDown() override {
    unsetenv("TARVEX_RUNTIME_MENU_SELFTEST");
    RtMenuShutdown();
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_game = nullptr;
    g_config = saved_config_;
    if (old_[0]) {
      EXPECT_EQ(chdir(old_), 0);
    }
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  static void Push(uint32_t type, float x, float y) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = SDL_GetWindowID(g_window);
      e.motion.x = (int)x;
      e.motion.y = (int)y;
    } else {
      e.button.windowID = SDL_GetWindowID(g_window);
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = (int)x;
      e.button.y = (int)y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void Click(float x, float y) {
    Push(SDL_MOUSEMOTION, x, y);
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Push(SDL_MOUSEBUTTONUP, x, y);
  }
  TempDir dir_{"menu_mouse"};
  char old_[4096] = "";
  HostConfig saved_config_;
  bool video_ = false;
};

TEST_F(MenuMouseLoopTest, ClicksOnMinusAndResumeAct) {
  // The page the loop opens on: the Audio section, current in the section
  // list, its rows in the right-hand pane.
  recomp_runtime_ui_open(RtMenu());
  for (uint64_t i = 0; i < RtMenu()->section_count; i++)
    if (!strcmp(RtMenu()->sections[i], "Audio")) recomp_runtime_ui_enter_section(RtMenu(), i);
  recomp_runtime_ui_open(RtMenu());
  int w = 0, h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  for (int i = 0; i < 3; i++) ASSERT_NE(snes_rtmenu_gl_render(RtMenu(), w, h), nullptr);
  float mx = 0, my = 0, rx = 0, ry = 0;
  ASSERT_TRUE(gl_test_centre("audio.volume:-", &mx, &my)) << "the volume row's - button is drawn";
  ASSERT_TRUE(gl_test_centre("Resume", &rx, &ry));
  recomp_runtime_ui_close(RtMenu());
  g_config.Volume = 60;
  g_config.EnableAudio = true;
  int32_t before = 0;
  const RecompRuntimeUiItem *volume = nullptr;
  for (uint64_t i = 0; i < RtMenu()->config.item_count; i++)
    if (RtMenu()->config.items[i].id && !strcmp(RtMenu()->config.items[i].id, "audio.volume")) volume = &RtMenu()->config.items[i];
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(recomp_runtime_ui_current_value(RtMenu(), volume, &before), 1);
  Click(mx, my);
  Click(mx, my);
  Click(rx, ry);
  bool running = true;
  testing::internal::CaptureStderr();
  RunRuntimeMenuLoop(&running);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(running);
  EXPECT_EQ(recomp_runtime_ui_is_open(RtMenu()), 0);
  int32_t after = 0;
  ASSERT_EQ(recomp_runtime_ui_current_value(RtMenu(), volume, &after), 1);
  EXPECT_EQ(after, before - 2 * (volume->step > 0 ? volume->step : 1));
  std::smatch pumps;
  ASSERT_TRUE(std::regex_search(err, pumps, std::regex("CLOSED after ([0-9]+) pumps"))) << err;
  EXPECT_LT(std::stoi(pumps[1]), 45) << "Resume closed the menu, not the self-test";
}

TEST(MenuDrill, ScriptedMenuChangesTheVolumeDumpsAndCloses) {
  if (!HaveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
  ProgramSandbox box;
  ASSERT_TRUE(box.ok());
  ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
  const std::string rom = box.Path("blue.sfc");
  ASSERT_TRUE(write_file_bytes(rom, BlueCartridge()));
  const std::string config =
      "# the player's own notes\n[Graphics]\nWindowScale = 2\nMyUnknownKey = kept\n[Sound]\n"
      "# Volume = 10\nVolume = 100 # loud\nEnableAudio = 0\n";
  write_text_file(box.Path("config.ini"), config);
  // Sections: Display, Graphics, Audio, ...; the script opens Audio at pump 8,
  // moves to Volume and steps it down by 5.
  const ProgramRun r = box.Run({box.exe(), "--no-launcher", rom},
                               {{"SDL_VIDEODRIVER", "x11"},
                                // Mesa and D-Bus keep allocations past exit that the
                                // leak checker cannot attribute (their modules are
                                // unloaded by then); the headless tests check ours.
                                {"ASAN_OPTIONS", "detect_leaks=0"},
                                {"DISPLAY", getenv("DISPLAY")},
                                {"TARVEX_RUN_FRAMES", "8"},
                                {"TARVEX_RUNTIME_MENU_SELFTEST", "3"},
                                {"TARVEX_RUNTIME_MENU_SCRIPT", "down,down,accept,down,left"},
                                {"TARVEX_RUNTIME_MENU_DUMP", "menu.ppm"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("in-game menu OPEN - guest frozen until it closes (Esc, or Resume)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("in-game menu CLOSED after 121 pumps - guest resuming"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("using the software renderer"), std::string::npos) << r.err;

  std::string want = config;
  want.replace(want.find("Volume = 100 # loud"), 19, "Volume = 95");
  EXPECT_EQ(read_text_file(box.Path("config.ini")), want);

  // The dump: a P6 picture of the presenter's output size.
  const std::string ppm = read_text_file(box.Path("menu.ppm"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ppm, m, std::regex("^P6\n([0-9]+) ([0-9]+)\n255\n"))) << ppm.substr(0, 32);
  const int w = std::stoi(m[1]), h = std::stoi(m[2]);
  EXPECT_EQ(ppm.size(), m[0].length() + (size_t)w * h * 3);
  std::smatch win;
  ASSERT_TRUE(std::regex_search(r.err, win, std::regex("window created: ([0-9]+)x([0-9]+)"))) << r.err;
  EXPECT_EQ(w, std::stoi(win[1]));
  EXPECT_EQ(h, std::stoi(win[2]));
  // Its corner is the veil over the frozen frame: dark, not the bare blue.
  const unsigned char *px = (const unsigned char *)ppm.data() + m[0].length();
  EXPECT_LT(px[2], 200);
}

}  // namespace

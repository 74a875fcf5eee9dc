// Under an X server: the offscreen ImGui renderer (size limits, size
// changes, the veil, the status lifetime at its fixed 1/60 s step, the
// selection kept inside its pane at the window's sizes), the host's menu
// loop over synthetic mouse events (clicks, the wheel), the menu over a
// window resized before it opened, and the program's unattended menu drill
// (scripted keys open the menu, move, change the volume, dump the picture
// at output size and close it with its breadcrumb; config.ini then holds the
// change with its comments and unknown keys). Without a display every test
// is skipped with a message.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/runtime_menu.h"
#include "host/sdl_presenter.h"
#include "host_main/program_run.h"
#include "runtime/program_module.h"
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
    desktop_run_set_config_file(nullptr);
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

// Where the last render drew a widget, and whether it lies inside a list's
// rectangle: wholly, or (an entry taller than the list) from the list's top.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool Drawn(const std::string &key, Box *b) {
  return snes_rtmenu_gl_hit_rect(key.c_str(), &b->x0, &b->y0, &b->x1, &b->y1) == 1;
}

testing::AssertionResult InsideList(const std::string &key, const char *list_key) {
  Box e, l;
  if (!Drawn(key, &e)) return testing::AssertionFailure() << key << " is not drawn";
  if (!Drawn(list_key, &l)) return testing::AssertionFailure() << list_key << " is not drawn";
  const float eps = 0.01f;
  const bool across = e.x0 >= l.x0 - eps && e.x1 <= l.x1 + eps;
  const bool down = (e.y0 >= l.y0 - eps && e.y1 <= l.y1 + eps) ||
                    (e.y1 - e.y0 > l.y1 - l.y0 && std::fabs(e.y0 - l.y0) <= eps);
  if (across && down) return testing::AssertionSuccess();
  return testing::AssertionFailure() << key << " at " << e.x0 << "," << e.y0 << " - " << e.x1 << "," << e.y1
                                     << " is not inside " << list_key << " at " << l.x0 << "," << l.y0 << " - "
                                     << l.x1 << "," << l.y1;
}

// The hit key of the page's entry: its row's id, or the folder's name.
std::string EntryKey(const RecompRuntimeUi *ui, uint64_t index) {
  char name[192];
  const RecompRuntimeUiItem *row = recomp_runtime_ui_page_entry(ui, index, name, sizeof name);
  return row ? std::string(row->id ? row->id : "") : std::string("folder:") + name;
}

// The host's menu at the smallest window and at scales 2 and 3 (one pane,
// one pane, two panes): each section the keys reach in the section list, and
// each row they reach on every page, is drawn inside its list's visible
// rectangle, right at the render after the key (the key that moves the
// cursor there: a row taller than the list takes presses that scroll it).
using HostMenuOnDisplayTest = MenuMouseLoopTest;
TEST_F(HostMenuOnDisplayTest, EverySectionAndRowReachedByDownLiesInsideItsList) {
  RecompRuntimeUi *ui = RtMenu();
  snes_rtmenu_gl_mouse_pos(-1, -1);  // no pointer over the menu
  const struct {
    int w, h;
  } sizes[] = {{256, 224}, {512, 448}, {768, 672}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    recomp_runtime_ui_open(ui);
    for (uint64_t k = 0; k < ui->section_count; k++) {
      if (k) recomp_runtime_ui_handle_input(ui, kRuntimeUiDown, 1, 0);
      ASSERT_NE(snes_rtmenu_gl_render(ui, size.w, size.h), nullptr);
      EXPECT_TRUE(InsideList(std::string("section:") + ui->sections[ui->section_index], "##list:sections"));
    }
    for (uint64_t s = 0; s < ui->section_count; s++) {
      recomp_runtime_ui_open(ui);
      recomp_runtime_ui_enter_section(ui, s);
      const uint64_t n = recomp_runtime_ui_page_entry_count(ui);
      for (uint64_t k = 0; k < n; k++) {
        // A row taller than the list takes a press a line before the cursor
        // moves on.
        for (int press = 0; k && press < 40 && ui->cursor == k - 1; press++) {
          recomp_runtime_ui_handle_input(ui, kRuntimeUiDown, 1, 0);
          ASSERT_NE(snes_rtmenu_gl_render(ui, size.w, size.h), nullptr);
        }
        ASSERT_EQ(ui->cursor, k);
        ASSERT_NE(snes_rtmenu_gl_render(ui, size.w, size.h), nullptr);
        EXPECT_TRUE(InsideList(EntryKey(ui, k), "##list:rows")) << ui->sections[s] << " row " << k;
      }
    }
  }
  recomp_runtime_ui_close(ui);
}

// One wheel event over the section list (at scale 2 it shows four of the
// seven) moves the list two rows down, dragging the current section along;
// one a notch up moves it back a row and leaves the section, still shown,
// where it is; one over no list moves nothing.
TEST_F(MenuMouseLoopTest, TheWheelScrollsTheListUnderThePointer) {
  SDL_SetWindowSize(g_window, 512, 448);
  int w = 0, h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  ASSERT_EQ(w, 512);
  RecompRuntimeUi *ui = RtMenu();
  recomp_runtime_ui_open(ui);
  ASSERT_NE(snes_rtmenu_gl_render(ui, w, h), nullptr);
  Box list, display;
  ASSERT_TRUE(Drawn("##list:sections", &list));
  ASSERT_TRUE(Drawn("section:Display", &display));
  ASSERT_GE(ui->list_shown[kRuntimeUiSectionList], 3u);
  ASSERT_LT(ui->list_shown[kRuntimeUiSectionList], ui->section_count);
  recomp_runtime_ui_close(ui);
  auto wheel = [](float x, float y, int notches) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(g_window);
    e.wheel.y = notches;
    e.wheel.preciseY = (float)notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = (int)x;
    e.wheel.mouseY = (int)y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  const float cx = (list.x0 + list.x1) / 2, cy = (list.y0 + list.y1) / 2;
  wheel(cx, cy, -2);  // toward the player: down the list
  wheel(cx, cy, 1);
  wheel(2, 2, -3);  // outside the menu window
  bool running = true;
  testing::internal::CaptureStderr();
  RunRuntimeMenuLoop(&running);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(running);
  EXPECT_EQ(ui->list_first[kRuntimeUiSectionList], 1u);
  EXPECT_EQ(ui->section_index, 2u);
  // The loop's last picture shows the list moved: Display is gone and
  // Graphics stands where it stood.
  Box graphics;
  EXPECT_FALSE(Drawn("section:Display", &display));
  ASSERT_TRUE(Drawn("section:Graphics", &graphics));
  EXPECT_FLOAT_EQ(graphics.y0, display.y0);
}

// A window the window manager resized before the menu opened (here from
// scale 2 to 3): the menu draws over the frozen game picture filling the new
// size, and the Window scale row says 3.
TEST_F(MenuMouseLoopTest, AWindowResizedBeforeTheMenuOpensKeepsThePictureAndShowsItsScale) {
  if (!g_ppu) {
    const std::vector<uint8_t> rom = BlueCartridge();
    ASSERT_NE(SnesInit(rom.data(), rom.size()), nullptr);
  }
  int bw = 0, bh = 0;
  WindowBaseSize(256, &bw, &bh);
  SDL_DestroyWindow(g_window);
  g_window = SDL_CreateWindow("menu", 0, 0, 2 * bw, 2 * bh, 0);
  ASSERT_NE(g_window, nullptr) << SDL_GetError();
  g_current_window_scale = 2;
  g_config.IntegerScale = false;
  g_config.DisplayAspect = 0;
  SdlRenderer_Fill(&g_renderer_funcs);
  ASSERT_EQ(g_renderer_funcs.Init(g_window), 1);
  for (int i = 0; i < 256 * 224; i++) g_my_pixels[i] = 0x00FF0000u;  // the game: red
  DrawPpuFrameWithPerf();
  SDL_SetWindowSize(g_window, 3 * bw, 3 * bh);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
  }
  const std::string shot = dir_.path + "/menu_over_resized.ppm";
  SdlRenderer_RequestReadBack(shot.c_str());
  bool running = true;
  testing::internal::CaptureStderr();
  RunRuntimeMenuLoop(&running);
  testing::internal::GetCapturedStderr();
  const RecompRuntimeUiItem *scale = nullptr;
  for (uint64_t i = 0; i < RtMenu()->config.item_count; i++)
    if (RtMenu()->config.items[i].id && !strcmp(RtMenu()->config.items[i].id, "display.window_scale"))
      scale = &RtMenu()->config.items[i];
  ASSERT_NE(scale, nullptr);
  int32_t value = 0;
  EXPECT_EQ(recomp_runtime_ui_current_value(RtMenu(), scale, &value), 1);
  EXPECT_EQ(value, 3);
  g_renderer_funcs.Destroy();
  g_renderer_funcs = RendererFuncs{};
  // The first picture the menu showed: the new size, and outside the menu
  // window the game's red under the veil (150/255 black) in every corner.
  const std::string ppm = read_text_file(shot);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ppm, m, std::regex("^P6\n([0-9]+) ([0-9]+)\n255\n"))) << ppm.substr(0, 32);
  const int w = std::stoi(m[1]), h = std::stoi(m[2]);
  ASSERT_EQ(w, 3 * bw);
  ASSERT_EQ(h, 3 * bh);
  ASSERT_EQ(ppm.size(), m[0].length() + (size_t)w * h * 3);
  const unsigned char *rgb = (const unsigned char *)ppm.data() + m[0].length();
  for (const auto &p : {std::pair<int, int>{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}}) {
    const unsigned char *px = rgb + ((size_t)p.second * w + p.first) * 3;
    EXPECT_NEAR(px[0], 255 * 105 / 255, 2) << p.first << "," << p.second;
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
  }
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

// The frame loop in a virtual X server with Mesa: a left click that the
// debug script pushes on PLAY starts the game, and the same click pushed
// while a key capture waits reaches no page: the launcher only quits when
// the script ends.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <imgui.h>

#include "launcher/launcher_entry.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/model/launcher_records.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "launcher/ui/launcher_shell.h"
#include "support/test_files.h"
#include "../launcher_platform/x_window_fixture.h"

// D-Bus, which SDL's device and sensor support loads, keeps allocations
// past exit that the leak checker cannot attribute; Mesa's software driver
// keeps those of the front end's shader compile past its unload (held as
// never unloaded, they stay attributable and are left out the same way).
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }
namespace {
[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
}

namespace {

class FrameLoop : public LauncherXTest {
 protected:
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    // The generic key binds store lives in the working directory.
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    config_path_ = tmp_.path + "/config.ini";
    rom_ = tmp_.path + "/game.sfc";
    ASSERT_TRUE(write_text_file(config_path_, "[General]\n"));
    ASSERT_TRUE(write_text_file(rom_, std::string(32768, '\x5a')));
    config_.system_name = "Super Nintendo";
    config_.system_id = "snes";
    config_.config_path = config_path_.c_str();
    env_.Set("RUR_TEST_HIDDEN", "1");
  }
  void TearDown() override { launcher_platform_set_quit_sdl(1); }
  // One launcher run over the script: the entry's result.
  int run(const std::string &script, std::string *err) {
    env_.Set("RUR_SCRIPT", script.c_str());
    LauncherSettings settings{};
    char out[512] = "";
    testing::internal::CaptureStderr();
    const int r = recomp_launcher_run_window("Korvalen", &settings, &config_, ".", rom_.c_str(), out, sizeof out);
    *err = testing::internal::GetCapturedStderr();
    return r;
  }
  TempDir tmp_{"lc_frame_loop"};
  CwdGuard cwd_;
  std::string config_path_, rom_;
  RecompLauncherCConfig config_{};
};

// The debug script finds a widget by its id in the item registry: "item:play"
// presses PLAY where the last frame drew it; an id nothing drew is reported.
TEST_F(FrameLoop, TheScriptClicksAWidgetByItsRegistryId) {
  std::string err;
  ASSERT_EQ(run("size:900x700;wait:3;item:no/such;wait:2;item:play;wait:30", &err), 0) << err;
  EXPECT_NE(err.find("[dbg] no item no/such was drawn"), std::string::npos) << err;
  EXPECT_GT(ui_item("play").max.x, ui_item("play").min.x);
}

TEST_F(FrameLoop, AClickDuringACaptureReachesNoPage) {
  std::string err;
  // Where PLAY stands on the dashboard of a 900 x 700 window.
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  const int x = (int)(ui_item_middle("play").x), y = (int)(ui_item_middle("play").y);
  ASSERT_GT(x, 450);
  ASSERT_GT(y, 350);
  const std::string at = "click:" + std::to_string(x) + "," + std::to_string(y);
  const std::string binds = read_text_file("keybinds.ini");
  ASSERT_NE(binds.find("[player1]\na       = X\n"), std::string::npos) << binds;

  // Without a capture the click presses PLAY: the game starts (0).
  EXPECT_EQ(run("size:900x700;wait:3;" + at + ";wait:30;quit", &err), 0) << err;

  // While SNES A of player 1 waits for a key the same click presses nothing;
  // Escape then ends the capture without binding, and the script quits (1).
  EXPECT_EQ(run("size:900x700;wait:3;capbtn:4;wait:1;" + at + ";wait:5;key:escape;wait:3;quit", &err), 1) << err;
  EXPECT_EQ(read_text_file("keybinds.ini"), binds);
}


// A host with assist tools: the controller page ends with its shortcut
// section, and a key pressed after a click on an action's key button binds
// that action.
TEST_F(FrameLoop, TheControllerPageEndsWithTheAssistShortcuts) {
  static const char *const kActions[] = {"Fast-forward", "Quick save"};
  config_.assist_offered = 1;
  config_.assist_names = kActions;
  config_.assist_count = 2;
  std::string err;
  ASSERT_EQ(run("size:1280x1000;view:controller;wait:3;quit", &err), 1) << err;
  std::vector<std::string> want = {"ASSIST SHORTCUTS", "(global; requires Assist Tools)", "(unbound)", "(unbound)",
                                   "(unbound)", "(unbound)"};
  EXPECT_EQ(ui_item_labels("controller_assist"), want) << err;
  const ImVec2 k = ui_item_middle("controller_assist/key/1");
  ASSERT_GT(k.x, 0) << err;
  ASSERT_LT(k.y, 1000 - 92) << "the section is below the fold";
  const std::string at = "click:" + std::to_string((int)k.x) + "," + std::to_string((int)k.y);
  // Clicked: the button waits for a key.
  ASSERT_EQ(run("size:1280x1000;view:controller;wait:3;" + at + ";wait:3;quit", &err), 1) << err;
  want = {"ASSIST SHORTCUTS", "(global; requires Assist Tools)", "(unbound)", "(unbound)", "[ key... ]", "(unbound)",
          "Listening... (Esc cancels, Backspace unbinds)"};
  EXPECT_EQ(ui_item_labels("controller_assist"), want) << err;
  // A key pressed then is the action's key, and no player's button.
  const std::string binds = read_text_file("keybinds.ini");
  ASSERT_EQ(run("size:1280x1000;view:controller;wait:3;" + at + ";wait:3;key:f5;wait:3;quit", &err), 1) << err;
  const std::vector<std::string> shown = ui_item_labels("controller_assist");
  ASSERT_EQ(shown.size(), 6u) << err;
  EXPECT_EQ(shown[4], "F5") << err;
  EXPECT_EQ(read_text_file("keybinds.ini"), binds);

  // Without named actions the page has no such section.
  config_.assist_count = 0;
  ui_items("controller_assist") = {UiItem{"left from before", {}, {}, "left from before"}};
  ASSERT_EQ(run("size:1280x1000;view:controller;wait:3;quit", &err), 1) << err;
  EXPECT_EQ(ui_item_labels("controller_assist"), std::vector<std::string>{"left from before"});
}


// Closing the in-game launcher resumes the game, and the PlayStation launch
// preparation runs after that close rule: the gamepad player's profile is
// stored as it is for PLAY.
TEST_F(FrameLoop, ClosingTheInGameLauncherResumesWithThePadProfilesStored) {
  config_.system_name = "PLAYSTATION";
  config_.system_id = "psx";
  config_.in_game = 1;
  env_.Set("RUR_SCRIPT", "size:900x700;wait:100000");
  LauncherSettings settings{};
  settings.player_source[0] = 2;
  snprintf(settings.pad_guid[0], sizeof settings.pad_guid[0], "%s", "030000005e0400008e02000010010000");
  std::atomic<bool> running{true};
  // The window's close, as the desktop sends it, until the launcher ends.
  std::thread closer([&running] {
    while (running) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PushEvent(&e);
      SDL_Delay(100);
    }
  });
  char out[512] = "";
  testing::internal::CaptureStderr();
  const int r = recomp_launcher_run_window("Korvalen", &settings, &config_, ".", rom_.c_str(), out, sizeof out);
  const std::string err = testing::internal::GetCapturedStderr();
  running = false;
  closer.join();
  if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvent(SDL_QUIT);
  EXPECT_EQ(r, 0) << err;  // the game goes on
  const std::string store = read_text_file("input.ini");
  EXPECT_NE(store.find("[mapping.030000005e0400008e02000010010000]"), std::string::npos) << store << "\n" << err;
}

}  // namespace

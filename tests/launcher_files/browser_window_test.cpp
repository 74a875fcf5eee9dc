// The launcher in a virtual X server, driven by its debug script, picks a
// test cartridge in the built-in browser: the game card's browse button
// opens the browser (no desktop dialog helper is installed for the run),
// the cartridge's path is typed into the name field, the finish button
// loads it and the card says it is verified. The browser and the card are
// shot and the pictures kept in the test's build folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/launcher_shell.h"
#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "../launcher_platform/launcher_run_fixture.h"

// As in the launcher's window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

class BrowserRun : public LauncherScriptRun {
 protected:
  BrowserRun() : LauncherScriptRun("browser_run") {}
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    // An assembled test cartridge; the test declares its identity as the
    // host would: the CRC-32 and the SHA-256 of the file.
    std::vector<uint8_t> rom;
    ASSERT_NO_FATAL_FAILURE(declare_cart(&rom));
    ASSERT_EQ(rom.size(), 0x8000u);
    ASSERT_NO_FATAL_FAILURE(enter_scratch());
  }
  int run(const std::string &script, std::string *err) { return LauncherScriptRun::run(script, "", err); }
  static std::string at(float x, float y) {
    char b[64];
    snprintf(b, sizeof b, "click:%d,%d", (int)x, (int)y);
    return b;
  }
};

TEST_F(BrowserRun, ACartridgeTypedIntoTheBuiltInBrowserIsVerified) {
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string browser_png = keep + "/launcher_builtin_browser.png", card_png = keep + "/launcher_game_card.png";
  std::filesystem::remove(browser_png);
  std::filesystem::remove(card_png);
  std::string err;
  // Where the buttons are: the card's browse button, then the browser's
  // finish button (the launcher's end closes the browser unanswered).
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  EXPECT_EQ(ui_item("game/state").shows, "No ROM loaded");
  const float bx = ui_item_middle("game/browse").x, by = ui_item_middle("game/browse").y;
  ASSERT_GT(bx, 0) << err;
  ASSERT_EQ(run("size:900x700;wait:3;" + at(bx, by) + ";wait:3;quit", &err), 1) << err;
  EXPECT_FALSE(g_picker.open);
  ASSERT_GT(ui_item_middle("browser/finish").x, 0) << err;
  const float fx = ui_item_middle("browser/finish").x, fy = ui_item_middle("browser/finish").y;
  // The pick itself: browse, type the path, shoot the browser, finish.
  const std::string script = "size:900x700;wait:3;" + at(bx, by) + ";wait:3;text:" + cart_ + ";wait:3;shot:" +
                             browser_png + ";" + at(fx, fy) + ";wait:3;shot:" + card_png + ";quit";
  ASSERT_EQ(run(script, &err), 1) << err;
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified") << err;
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), cart_ + "\n");  // remembered for the next start
  EXPECT_TRUE(launcher_shot_ok(browser_png)) << err;
  EXPECT_TRUE(launcher_shot_ok(card_png)) << err;
}


// The Settings page's Browse buttons ask through the same pick requests as
// every other picker: with no desktop dialog helper installed the shader's
// Browse opens the built-in browser, and the file typed there becomes the
// shader.
TEST_F(BrowserRun, TheShaderBrowseButtonOpensTheBuiltInBrowser) {
  config_.shader_presets_offered = 1;
  const std::string shader = tmp_.path + "/mine.glsl";
  ASSERT_TRUE(write_text_file(shader, "void main() {}\n"));
  std::string err;
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  const UiItem &settings = ui_item("header", kViewSettings);
  const float sx = (settings.min.x + settings.max.x) / 2, sy = (settings.min.y + settings.max.y) / 2;
  ASSERT_GT(sx, 0) << err;
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;quit", &err), 1) << err;
  const float bx = ui_item_middle("settings/shader/browse").x, by = ui_item_middle("settings/shader/browse").y;
  ASSERT_GT(bx, 0) << "no shader Browse button on the Settings page\n" << err;
  ui_items_forget("browser/");
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;" + at(bx, by) + ";wait:3;quit", &err), 1) << err;
  EXPECT_GT(ui_item_middle("browser/finish").x, 0) << "the built-in browser did not open\n" << err;
  EXPECT_EQ(err.find("no desktop file dialog"), std::string::npos) << err;
  const float fx = ui_item_middle("browser/finish").x, fy = ui_item_middle("browser/finish").y;
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string png = keep + "/launcher_shader_browser.png";
  std::filesystem::remove(png);
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;" + at(bx, by) + ";wait:3;text:" + shader +
                    ";wait:3;shot:" + png + ";" + at(fx, fy) + ";wait:3;quit",
                &err),
            1)
      << err;
  EXPECT_NE(std::string(settings_.shader_path).find("mine.glsl"), std::string::npos) << settings_.shader_path << "\n" << err;
  EXPECT_TRUE(launcher_shot_ok(png)) << err;
}

int no_generation(const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) { return 0; }

// The game card of a host that offers the rebuild (as the game rebuild host
// does inside its source tree) with a save file: the NATIVE BUILD section is
// counted in the card's layout, so the save row stays in sight at 1100x760
// (no scrolling) and the art shrinks instead.
TEST_F(BrowserRun, TheSaveRowStaysInSightBesideTheRebuildSection) {
  const std::string save = tmp_.path + "/game.srm";
  ASSERT_TRUE(write_text_file(save, "save"));
  config_.save_path = save.c_str();
  config_.rebuild_services = 1;
  config_.generate_offered = 1;
  config_.generate = no_generation;
  config_.rebuild_label = "Generate & rebuild…";
  config_.rebuild_note = "Regenerates sources with the local tarvex SDK, then quits and rebuilds via a helper so the "
                         "running executable is not replaced while it runs. You must legally own this ROM.";
  for (const char *size : {"1100x760", "1280x1100"}) {
    SCOPED_TRACE(size);
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(size, "%dx%d", &w, &h), 2);
    ui_items_forget("save/");
    std::string err;
    ASSERT_EQ(LauncherScriptRun::run(std::string("size:") + size + ";wait:4;quit", cart_.c_str(), &err), 1) << err;
    EXPECT_EQ(ui_item("game/state").shows, "ROM verified") << err;
    // The footer takes the window's last 92 pixels; the save row's Clear
    // button lies above it, inside the card's visible part.
    const float clear_y = ui_item_middle("save/clear").y;
    EXPECT_GT(clear_y, 0) << err;
    EXPECT_LT(clear_y + 15, h - 92) << "the save row is below the fold";
  }
}

}  // namespace

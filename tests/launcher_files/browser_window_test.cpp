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

}  // namespace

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

#include "launcher/launcher_checksums.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/launcher_game_panel.h"
#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "../launcher_platform/x_window_fixture.h"

// As in the launcher's window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

class BrowserRun : public LauncherXTest {
 protected:
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    config_path_ = tmp_.path + "/config.ini";
    write_text_file(config_path_, "[General]\n");
    config_.system_name = "Super Nintendo";
    config_.system_id = "snes";
    config_.config_path = config_path_.c_str();
    // An assembled test cartridge; the test declares its identity as the
    // host would: the CRC-32 and the SHA-256 of the file.
    cart_ = test_rom_path("minimal");
    std::vector<uint8_t> rom;
    ASSERT_TRUE(platform_read_file(cart_, &rom, 1 << 20)) << cart_;
    ASSERT_EQ(rom.size(), 0x8000u);
    config_.expected_crc32 = recompui_crc32_compute(rom.data(), rom.size());
    config_.crc32_declared = 1;
    recompui_sha256_compute(rom.data(), rom.size(), sha256_[0]);
    config_.sha256_list = sha256_;
    config_.sha256_count = 1;
    env_.Set("PATH", empty_.path.c_str());  // no zenity or kdialog: the built-in browser serves
    env_.Set("HOME", tmp_.path.c_str());
    env_.Set("RECOMP_APPIMAGE_PATH", nullptr);
    work_ = std::make_unique<CwdGuard>();
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    lm_set_program_dir(tmp_.path.c_str());  // rom.cfg stays out of the build tree, where the cartridge lives
  }
  void TearDown() override {
    lm_set_program_dir(nullptr);
    work_.reset();
  }
  int run(const std::string &script, std::string *err) {
    env_.Set("RUR_SCRIPT", script.c_str());
    char out[512] = "";
    testing::internal::CaptureStderr();
    const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", "", out, sizeof out);
    *err = testing::internal::GetCapturedStderr();
    return r;
  }
  static std::string at(float x, float y) {
    char b[64];
    snprintf(b, sizeof b, "click:%d,%d", (int)x, (int)y);
    return b;
  }
  TempDir tmp_{"browser_run"};
  TempDir empty_{"no_helpers"};
  std::unique_ptr<CwdGuard> work_;
  std::string config_path_, cart_;
  uint8_t sha256_[1][32] = {};
  RecompLauncherCConfig config_{};
  LauncherSettings settings_{};
};

bool shot_ok(const std::string &path) {
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!img) return false;
  stbi_image_free(img);
  return w == 900 && h == 700;
}

TEST_F(BrowserRun, ACartridgeTypedIntoTheBuiltInBrowserIsVerified) {
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string browser_png = keep + "/launcher_builtin_browser.png", card_png = keep + "/launcher_game_card.png";
  std::filesystem::remove(browser_png);
  std::filesystem::remove(card_png);
  std::string err;
  // Where the buttons are: the card's browse button, then the browser's
  // finish button (the launcher's end closes the browser unanswered).
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  EXPECT_STREQ(g_game_state_text, "No ROM loaded");
  const float bx = (g_rom_browse_min.x + g_rom_browse_max.x) / 2, by = (g_rom_browse_min.y + g_rom_browse_max.y) / 2;
  ASSERT_GT(bx, 0) << err;
  ASSERT_EQ(run("size:900x700;wait:3;" + at(bx, by) + ";wait:3;quit", &err), 1) << err;
  EXPECT_FALSE(g_picker.open);
  ASSERT_GT(g_picker_finish_x, 0) << err;
  const float fx = g_picker_finish_x, fy = g_picker_finish_y;
  // The pick itself: browse, type the path, shoot the browser, finish.
  const std::string script = "size:900x700;wait:3;" + at(bx, by) + ";wait:3;text:" + cart_ + ";wait:3;shot:" +
                             browser_png + ";" + at(fx, fy) + ";wait:3;shot:" + card_png + ";quit";
  ASSERT_EQ(run(script, &err), 1) << err;
  EXPECT_STREQ(g_game_state_text, "ROM verified") << err;
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), cart_ + "\n");  // remembered for the next start
  EXPECT_TRUE(shot_ok(browser_png)) << err;
  EXPECT_TRUE(shot_ok(card_png)) << err;
}

}  // namespace

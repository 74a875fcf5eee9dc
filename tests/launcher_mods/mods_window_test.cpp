// The Mods page in a virtual X server, driven by the launcher's debug
// script, with the mod runtime's own provider over a scratch mods root: a
// package archive is picked in the built-in browser (no desktop dialog
// helper is installed for the run) and installed, its feature is switched
// on from the list, and PLAY commits the selection to state.toml. The page
// is shot after the install and after the switch, and the pictures are
// kept in the test's build folder.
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
#include "launcher/model/launcher_mod_visibility.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_mods_page.h"
#include "launcher/ui/launcher_shell.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_entry.h"
#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "../launcher_platform/launcher_run_fixture.h"
#include "../mods/mods_fixture.h"
#include "../mods/zip_builder.h"

// As in the launcher's window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

class ModsRun : public LauncherScriptRun {
 protected:
  ModsRun() : LauncherScriptRun("mods_run") {}
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    Tarvex::state() = Tarvex::Runtime{};
    // The game file: an assembled test cartridge whose identity the test
    // declares as the host would, and which the mods catalog targets.
    std::vector<uint8_t> rom;
    ASSERT_NO_FATAL_FAILURE(declare_cart(&rom));
    rom_sha_ = sha256_hex(rom);
    std::filesystem::create_directories(mods_.root());
    std::string error;
    ASSERT_TRUE(Tarvex::mod_runtime_initialize(mods_.root(), kGameId, rom_sha_, &error)) << error;
    // What the title's launcher hook takes away, handed back for the test.
    config_.mod_provider = Tarvex::mod_runtime_launcher_provider();
    ASSERT_NO_FATAL_FAILURE(enter_scratch());
  }
  void TearDown() override {
    LauncherScriptRun::TearDown();
    Tarvex::state() = Tarvex::Runtime{};
  }
  int run(const std::string &script, std::string *err) { return LauncherScriptRun::run(script, cart_.c_str(), err); }
  static std::string at(ImVec2 a, ImVec2 b) {
    char s[64];
    snprintf(s, sizeof s, "click:%d,%d", (int)((a.x + b.x) / 2), (int)((a.y + b.y) / 2));
    return s;
  }
  ModsRoot mods_;
  std::string rom_sha_;
};

TEST_F(ModsRun, APackageInstalledThroughThePageIsSwitchedOnAndCommitted) {
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string installed_png = keep + "/launcher_mods_installed.png", enabled_png = keep + "/launcher_mods_enabled.png";
  std::filesystem::remove(installed_png);
  std::filesystem::remove(enabled_png);
  std::string manifest = manifest_head("demo.pack", "1.0", rom_sha_);
  manifest.replace(manifest.find("name = \"Demo\""), 13, "name = \"Demo Pack\"\nauthor = \"Ann\"");
  manifest += "group = \"Sound\"\ndescription = \"Brighter battle music.\"\n";
  const std::string archive = tmp_.path + "/demo.tarvexmod";
  write_file_bytes(archive, build_zip(RawArchive{{deflated_entry("manifest.toml", bytes_of(manifest))}}));

  // Where the buttons are, one run each: the header's Mods button, the
  // install button, then the browser's finish button.
  std::string err;
  const std::string start = "size:900x700;wait:3;";
  ASSERT_EQ(run(start + "quit", &err), 1) << err;
  const ImVec2 mods_min = ui_item("header", kViewMods).min, mods_max = ui_item("header", kViewMods).max;
  ASSERT_GT(mods_max.x, 0) << err;
  const std::string to_mods = start + at(mods_min, mods_max) + ";wait:3;";
  ASSERT_EQ(run(to_mods + "quit", &err), 1) << err;
  ASSERT_GT(ui_item("mods/install").max.x, 0) << err;
  const std::string install = at(ui_item("mods/install").min, ui_item("mods/install").max);
  ASSERT_EQ(run(to_mods + install + ";wait:3;quit", &err), 1) << err;
  ASSERT_GT(ui_item_middle("browser/finish").x, 0) << err;
  char finish[64];
  snprintf(finish, sizeof finish, "click:%d,%d", (int)ui_item_middle("browser/finish").x, (int)ui_item_middle("browser/finish").y);

  // The install: the archive's path typed into the browser, finished.
  ui_item("mods/first_enable").max = ImVec2(0, 0);
  ASSERT_EQ(run(to_mods + install + ";wait:3;text:" + archive + ";wait:3;" + finish + ";wait:3;shot:" +
                    installed_png + ";quit",
                &err),
            1)
      << err;
  const RecompLauncherCModProvider *p = config_.mod_provider;
  // The one listed feature (the runtime's built-in coverage feature stays
  // hidden while it is off).
  ASSERT_EQ(launcher_mod_listed_feature_count(p), 1) << err;
  EXPECT_TRUE(std::filesystem::exists(mods_.root() + "/packages/demo.pack/1.0/manifest.toml"));
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("demo.pack", "music"), 0);
  EXPECT_FALSE(std::filesystem::exists(mods_.root() + "/state.toml"));  // nothing is written before PLAY
  // The list without the install's status line above it, as the next run
  // starts.
  ui_item("mods/first_enable").max = ImVec2(0, 0);
  ASSERT_EQ(run(to_mods + "quit", &err), 1) << err;
  ASSERT_GT(ui_item("mods/first_enable").max.x, 0) << err;

  // Its feature switched on from the list, shot, and PLAY.
  ASSERT_GT(ui_item("play").max.x, 0);
  const std::string play = at(ui_item("play").min, ui_item("play").max);
  ASSERT_EQ(run(to_mods + at(ui_item("mods/first_enable").min, ui_item("mods/first_enable").max) + ";wait:3;shot:" + enabled_png + ";" +
                    play + ";wait:3;quit",
                &err),
            0)
      << err;
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("demo.pack", "music"), 1);
  const std::string state = read_text_file(mods_.root() + "/state.toml");
  EXPECT_NE(state.find("[[package]]\nid = \"demo.pack\"\nversion = \"1.0\"\n"), std::string::npos) << state;
  EXPECT_NE(state.find("[[feature]]\npackage_id = \"demo.pack\"\nid = \"music\"\nenabled = true\n"), std::string::npos)
      << state;
  EXPECT_TRUE(launcher_shot_ok(installed_png)) << err;
  EXPECT_TRUE(launcher_shot_ok(enabled_png)) << err;
}

}  // namespace

// Where a run keeps its files: the directory start-up settles on (beside the
// program, where config.ini is found, or beside --config's file), and the key
// binds and ROM cache that are named from it at start-up and again when the
// in-game menu applies its settings.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/key_bindings.h"
#include "host/runtime_menu.h"
#include "host_main_fixture.h"
#include "services/host_paths.h"
#include "services/keybinds.h"

using namespace kvl_host_test;

namespace {

// The working directory lies deep enough that the search for config.ini
// above it stays inside the scratch directory.
const char *const kDirs[] = {"bin", "home", "up/up/work"};

class RunFiles : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    old_cwd_ = current_dir();
    root_ = std::filesystem::canonical(tmp_.path).string();
    for (const char *d : kDirs) std::filesystem::create_directories(root_ + "/" + d);
    saved_program_ = desktop_run().g_program_path;
    saved_config_ = g_config;
  }
  void TearDown() override {
    tarvex_exe_path_override(nullptr);
    tarvex_run_dir_set(nullptr);
    desktop_run_set_program_path(saved_program_);
    g_config = saved_config_;
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    ScratchDirTest::TearDown();
  }
  std::string At(const std::string &name) const { return root_ + "/" + name; }

  // The settings applied from the in-game menu with nothing changed: only
  // the reloads that follow every change run.
  std::string ApplyFromTheMenu() {
    const HostConfig previous = g_config;
    testing::internal::CaptureStdout();
    ApplyLiveSettings(&previous);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  std::string old_cwd_, root_;
  const char *saved_program_ = nullptr;
  HostConfig saved_config_;
};

// `make run` starts ./build/release/korvalen: argument 0 is relative to the
// directory the program left when it anchored itself beside its file. A
// change in the menu reloads the player's keys from that same file.
TEST_F(RunFiles, MenuReloadsKeyBindsBesideAProgramStartedByARelativePath) {
  tarvex_exe_path_override(At("bin/korvalen").c_str());
  ASSERT_EQ(chdir(At("bin").c_str()), 0);  // anchored
  desktop_run_set_program_path("./bin/korvalen");
  ASSERT_TRUE(write_text_file(At("bin/keybinds.ini"), "[player1]\na = Q\n"));
  const std::string out = ApplyFromTheMenu();
  EXPECT_EQ(std::string(keybinds_path()), At("bin/keybinds.ini"));
  EXPECT_EQ(keybinds_get_button(1, 0), SDL_SCANCODE_Q) << out;
  EXPECT_NE(out.find("[Keybinds] Loaded " + At("bin/keybinds.ini") + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Could not write"), std::string::npos) << out;
  EXPECT_EQ(read_text_file(At("bin/keybinds.ini")), "[player1]\na = Q\n");
}

// One rule for every file of a run: the settled directory holds config.ini
// (or is --config's), and key binds and rom.cfg are named from it, at
// start-up and from the menu alike.
TEST_F(RunFiles, EveryFileOfARunFollowsTheSettledDirectory) {
  struct Case {
    const char *what;
    std::string program;  // the executable's path
    std::string config;   // --config, empty: none
    std::string run_dir;  // where the run's files go
  };
  const Case cases[] = {
      {"program directory writable", At("bin/korvalen"), "", At("bin")},
      // Nobody writes /proc/, the superuser neither: the working directory
      // takes config.ini and everything else.
      {"program directory not writable", "/proc/korvalen", "", At("up/up/work")},
      {"--config elsewhere", At("bin/korvalen"), At("home/mine.ini"), At("home")},
  };
  DesktopGameDescriptor game;
  memset(&game, 0, sizeof game);
  game.display_name = "Game";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *d : kDirs)
      for (const char *f : {"config.ini", "keybinds.ini", "rom.cfg"}) std::filesystem::remove(At(d + std::string("/") + f));
    tarvex_exe_path_override(c.program.c_str());
    tarvex_run_dir_set(nullptr);
    ASSERT_EQ(chdir(At("up/up/work").c_str()), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    HostSettleRunDirectory(&game, c.config.empty() ? nullptr : c.config.c_str());
    KeybindsLoadForRun();
    const bool cached = tarvex_rom_cache_write("/games/k.sfc") == 1;
    fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(current_dir(), c.run_dir) << log;
    EXPECT_EQ(file_exists(c.run_dir + "/config.ini"), c.config.empty()) << log;  // generated without --config
    EXPECT_TRUE(cached);
    EXPECT_EQ(read_text_file(c.run_dir + "/rom.cfg"), "/games/k.sfc\n");
    EXPECT_EQ(std::string(keybinds_path()), c.run_dir + "/keybinds.ini");
    EXPECT_TRUE(file_exists(c.run_dir + "/keybinds.ini"));
    // A working directory changed later moves none of them.
    ASSERT_EQ(chdir(At("bin").c_str()), 0);
    const std::string out = ApplyFromTheMenu();
    EXPECT_EQ(std::string(keybinds_path()), c.run_dir + "/keybinds.ini") << out;
    char cache[1024];
    tarvex_rom_cache_path(cache, sizeof cache);
    EXPECT_EQ(std::string(cache), c.run_dir + "/rom.cfg");
  }
}

}  // namespace

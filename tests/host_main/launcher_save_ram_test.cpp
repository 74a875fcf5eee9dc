// The in-game launcher holds the game in a window loop of its own, which
// ticks no save RAM write-back: save RAM changed just before it opened is on
// disk by the time its window runs, and an unchanged one is not written.
// The launcher's entry point is a stand-in that looks at saves/save.srm.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/launcher_handover.h"
#include "host_main_fixture.h"
#include "services/host_paths.h"
#include "services/save_slots.h"
#include "snes/bus_globals.h"

using namespace kvl_host_test;

namespace {
constexpr size_t kSramSize = 8192;
const char kSrm[] = "saves/save.srm";
struct WindowDouble {
  int calls = 0;
  bool file_there = false;
  std::string file;  // saves/save.srm as the window opened
};
WindowDouble g_window_double;
}  // namespace

int recomp_launcher_run_window(const char *, LauncherSettings *, RecompLauncherCConfig *, const char *, const char *,
                               char *rom_out, size_t rom_out_size) {
  g_window_double.calls++;
  g_window_double.file_there = access(kSrm, F_OK) == 0;
  g_window_double.file = read_text_file(kSrm);
  if (rom_out_size) rom_out[0] = 0;
  return 2;  // no launcher window: settings untouched
}

namespace {

class LauncherSaveRamTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    memset(&game_, 0, sizeof game_);
    game_.display_name = "Launcher save RAM";
    game_.players = 1;
    game_.in_game_launcher = 1;
    saved_game_ = g_game;
    g_game = &game_;
    tarvex_exe_path_override(Path("korvalen").c_str());
    ASSERT_TRUE(write_text_file(Path("config.ini"), "[General]\nSkipLauncher = 0\n"));
    ParseConfigFile(Path("config.ini").c_str());
    rom_ = Path("game.sfc");
    ASSERT_TRUE(write_text_file(rom_, std::string(32768, '\0')));
    saved_rom_ = desktop_run().g_rom_path;
    desktop_run_set_rom_path(rom_.c_str());
    desktop_run_set_relaunch(DesktopRelaunchRequest{});
    ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);  // the save root "saves" is relative
    saved_sram_ = g_sram;
    saved_sram_size_ = g_sram_size;
    g_sram = sram_.data();
    g_sram_size = (int32_t)sram_.size();
    rtl_save_slots_reset_state();
    RtlSetSaveRoot(nullptr);
  }
  void TearDown() override {
    rtl_save_slots_reset_state();
    g_sram = saved_sram_;
    g_sram_size = saved_sram_size_;
    EXPECT_EQ(chdir(cwd_), 0);
    desktop_run_set_rom_path(saved_rom_);
    g_game = saved_game_;
    tarvex_exe_path_override(nullptr);
  }

  DesktopGameDescriptor game_;
  const DesktopGameDescriptor *saved_game_ = nullptr;
  std::string rom_;
  const char *saved_rom_ = nullptr;
  char cwd_[4096] = "";
  std::vector<uint8_t> sram_ = std::vector<uint8_t>(kSramSize, 0);
  uint8_t *saved_sram_ = nullptr;
  int32_t saved_sram_size_ = 0;
};

TEST_F(LauncherSaveRamTest, ChangedSaveRamIsOnDiskWhenTheWindowRuns) {
  struct Case {
    const char *name;
    const char *change;  // stored into save RAM just before the launcher opens (null: nothing)
    bool written;
  };
  const Case cases[] = {
      {"changed", "KVL SAVE MOMENT!", true},
      {"unchanged", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    std::filesystem::remove_all(Path("saves"), ec);
    std::fill(sram_.begin(), sram_.end(), 0x11);
    rtl_save_slots_reset_state();
    RtlReadSram();  // no file: save RAM as it is is the image to compare with
    if (c.change) memcpy(sram_.data(), c.change, strlen(c.change));
    g_window_double = WindowDouble{};
    bool running = true;
    const char *reason = "loop ended";
    testing::internal::CaptureStderr();
    RunInGameLauncher(&running, &reason);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_window_double.calls, 1) << err;
    EXPECT_TRUE(running);
    EXPECT_EQ(g_window_double.file_there, c.written) << err;
    if (c.written) {
      EXPECT_TRUE(g_window_double.file == std::string(sram_.begin(), sram_.end())) << err;
    }
  }
}

}  // namespace

// Settings on a file system that takes no locks (flock answers ENOLCK): the
// first start's config.ini and keybinds.ini are still written, every later
// change of a key lands, in the host's writers, the game's and the
// launcher's key binds and the launcher's key writer alike, and the run
// says once that it writes without the lock; the saves folder says for
// itself that a second instance would not be noticed.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config_fixture.h"
#include "host/config_file.h"
#include "launcher/binds/keybinds.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "services/keybinds.h"
#include "services/save_slots.h"
#include "support/test_files.h"

namespace {

int NoLocks(const std::string &) { return ENOLCK; }

class SettingsWithoutLocksTest : public ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    platform_set_lock_hook(NoLocks);
    ini_forget_unlocked_notice();
  }
  void TearDown() override {
    platform_set_lock_hook(nullptr);
    RtlReleaseSaveDir();
    ConfigDirTest::TearDown();
  }
};

TEST_F(SettingsWithoutLocksTest, TheDefaultFilesAreWrittenAndChangedKeysLand) {
  const std::string program = tmp_.path + "/korvalen";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The first start's files.
  EXPECT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 1);
  keybinds_init(program.c_str());
  EXPECT_EQ(recompui_keybinds_init(program.c_str()), 1);  // the launcher reads what the game made
  // A change of each writer.
  g_config.Volume = 55;
  EXPECT_EQ(UpdateConfigFile("config.ini", kConfigUpdate_Volume), 1);
  EXPECT_TRUE(ini_write_key("config.ini", "KeyMap", "Turbo", "F5"));
  EXPECT_EQ(keybinds_set_button(1, 0, 4), 1);  // the game's player 1 "a" on the A key
  EXPECT_EQ(keybinds_save(), 1);
  recompui_keybinds_set_button(2, 1, 5);       // the launcher's player 2 "b" on the B key
  EXPECT_EQ(recompui_keybinds_save(), 1);
  // The saves folder goes on too, and says why a second instance would
  // not be noticed.
  EXPECT_EQ(RtlClaimSaveDir(), 1);
  EXPECT_EQ(RtlSaveDirWritable(), 1);
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  std::string want = kDefaultConfigIniContent;
  want.replace(want.find("Volume = 100"), 12, "Volume = 55");
  want.replace(want.find("Turbo = Tab"), 11, "Turbo = F5");
  EXPECT_EQ(read_text_file("config.ini"), want);
  const std::string binds = read_text_file(tmp_.path + "/keybinds.ini");
  EXPECT_NE(binds.find("[player1]\na       = A\n"), std::string::npos) << binds;
  EXPECT_NE(binds.find("[player2]\na       = X\nb       = B\n"), std::string::npos) << binds;
  EXPECT_EQ(count_of(err, "cannot be locked here"), 1u) << err;
  EXPECT_NE(err.find("[settings] config.ini.lock cannot be locked here (" + std::string(strerror(ENOLCK)) + ")"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[saves] saves/ cannot be locked (" + std::string(strerror(ENOLCK)) +
                     "); another instance would not be noticed\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(count_of(err, "\n"), 2u) << err;  // nothing else failed
}

}  // namespace

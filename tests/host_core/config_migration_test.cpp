// Migrations and the switches start-up throws once (rewind keys, pad seats,
// state-menu and launcher defaults). They are process-wide and only ever
// turn on, so every test here checks lines and bindings that hold whatever
// ran before it in the same process.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "config_fixture.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "support/paused_writer.h"

namespace {

using MigrationTest = ConfigDirTest;

TEST_F(MigrationTest, OldDeadZoneDefaultIsMigratedAndWrittenBack) {
  WriteText("config.ini", "[GamepadMap]\nGamepadDeadzone = 10000\n");
  ParseConfigFile("config.ini");
  EXPECT_EQ(g_config.GamepadDeadzone, 3277);
  EXPECT_TRUE(ConfigDeadzoneMigrated());
  WriteConfigFile("config.ini");
  std::string text = read_text_file("config.ini");
  EXPECT_EQ(text.rfind("[GamepadMap]\nGamepadDeadzone = 3277\n", 0), 0u) << text;
  EXPECT_EQ(text.find("10000"), std::string::npos);
}

TEST_F(MigrationTest, OldVolumeKeysMoveToTheKeypad) {
  WriteText("config.ini", "[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\nPause = p\n");
  testing::internal::CaptureStderr();
  ParseConfigFile("config.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(ConfigKeyMapMigrated());
  EXPECT_EQ(FindCmdForSdlKey(SDLK_KP_PLUS, 0), kKeys_VolumeUp);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_KP_MINUS, 0), kKeys_VolumeDown);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_EQUALS, KMOD_LSHIFT), 0);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_MINUS, KMOD_LSHIFT), 0);

  WriteConfigFile("config.ini");
  std::string text = read_text_file("config.ini");
  EXPECT_EQ(text.rfind("[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\nPause = p\n", 0), 0u)
      << text;

  // Once migrated, a file without [KeyMap] gets the two rows appended.
  WriteText("fresh.ini", "[Sound]\nVolume = 3\n");
  WriteConfigFile("fresh.ini");
  text = read_text_file("fresh.ini");
  size_t at = text.find("\n[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(at + strlen("\n[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n"), text.size());
}

// Start-up's rewrite after a migration: the migrated values alone change,
// every other byte of the file stays, whatever config.local.ini set.
TEST_F(MigrationTest, MigrationRewritesOnlyTheMigratedValues) {
  static const char kNul[] = "PlayerName = Ada\0Lovelace\n";
  const std::string nul_line(kNul, sizeof kNul - 1);
  const std::string before =
      "# my settings\r\n"
      "[Sound]\r\n"
      "Volume = 30\r\n"
      "AudioFreq = 32k\n"
      "Msu1Enabled = 1\n"
      "[GamepadMap]\n"
      "EnableGamepad2 = false\n"
      "# GamepadDeadzone = 10000\n"
      "  GamepadDeadzone=10000   # the old default\n"
      "[KeyMap]\n"
      "VolumeUp = Shift+=, F9\n"
      "VolumeDown = shift+-\n"
      "Pause = Shift+=\n"
      "[Netplay]\n" +
      nul_line + "GamepadDeadzone = 10000\n";  // another section's key of that name
  const std::string after =
      "# my settings\r\n"
      "[Sound]\r\n"
      "Volume = 30\r\n"
      "AudioFreq = 32k\n"
      "Msu1Enabled = 1\n"
      "[GamepadMap]\n"
      "EnableGamepad2 = false\n"
      "# GamepadDeadzone = 10000\n"
      "  GamepadDeadzone=3277   # the old default\n"
      "[KeyMap]\n"
      "VolumeUp = Keypad +, F9\n"
      "VolumeDown = Keypad -\n"
      "Pause = Shift+=\n"
      "[Netplay]\n" +
      nul_line + "GamepadDeadzone = 10000\n";
  WriteText("config.ini", before);
  WriteText("config.local.ini", "[Sound]\nVolume = 80\n");
  ParseConfigFile("config.ini");
  ParseConfigOverlayFile("config.local.ini");
  ASSERT_TRUE(ConfigDeadzoneMigrated());
  ASSERT_TRUE(ConfigKeyMapMigrated());
  EXPECT_EQ(g_config.Volume, 80);
  EXPECT_EQ(WriteConfigMigrations("config.ini"), 1);
  EXPECT_EQ(read_text_file("config.ini"), after);
  EXPECT_TRUE(temp_files_left("config.ini").empty());

  // Read again, it gives the migrated values without migrating anything more.
  EXPECT_EQ(WriteConfigMigrations("config.ini"), 0);
  EXPECT_EQ(read_text_file("config.ini"), after);
  ParseConfigFile("config.ini");
  EXPECT_EQ(g_config.GamepadDeadzone, 3277);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_KP_PLUS, 0), kKeys_VolumeUp);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F9, 0), kKeys_VolumeUp);

  // The old value came from another file: config.ini is not touched, and a
  // missing one is not made.
  WriteText("other.ini", "[GamepadMap]\nGamepadDeadzone = 4000\n");
  EXPECT_EQ(WriteConfigMigrations("other.ini"), 0);
  EXPECT_EQ(read_text_file("other.ini"), "[GamepadMap]\nGamepadDeadzone = 4000\n");
  EXPECT_EQ(WriteConfigMigrations("missing.ini"), 0);
  EXPECT_FALSE(std::filesystem::exists("missing.ini"));
}

TEST_F(MigrationTest, RewindKeysAreWrittenOnlyOnceEnabled) {
  WriteText("config.ini", "[Rewind]\nEnabled = 0\nDepth = 30\n# Interval = 2\nOther = x\n");
  ParseConfigFile("config.ini");
  EXPECT_FALSE(g_config.Enabled);
  EXPECT_EQ(g_config.Depth, 30);
  EXPECT_EQ(g_config.Interval, 6);
  g_config.Depth = 90;
  ConfigEnableRewindKeys();
  WriteConfigFile("config.ini");
  std::string text = read_text_file("config.ini");
  EXPECT_EQ(text.rfind("[Rewind]\nEnabled = 0\nDepth = 90\nInterval = 6\nOther = x\n", 0), 0u)
      << text;
}

TEST_F(MigrationTest, PadSeatsAreClampedAndExtendTheWriterAndDefaults) {
  struct Case {
    int requested, stored;
  };
  const Case cases[] = {{1, 2}, {-3, 2}, {2, 2}, {5, 5}, {8, 8}, {9, 8}};
  for (const Case &c : cases) {
    ConfigSetPadSeats(c.requested);
    EXPECT_EQ(ConfigPadSeats(), c.stored) << c.requested;
  }

  ConfigSetPadSeats(3);
  WriteText("config.ini", "[GamepadMap]\nEnableGamepad4 = true\n[Controller]\n");
  ParseConfigFile("config.ini");
  // Player 3 gets the default pad layout on ids 81..92.
  EXPECT_EQ(FindCmdForGamepadButton(2 * kGamepadButtonCount + 11, 0), 81);
  EXPECT_EQ(FindCmdForGamepadButton(2 * kGamepadButtonCount + 10, 0), 92);
  EXPECT_EQ(FindCmdForGamepadButton(3 * kGamepadButtonCount + 11, 0), 0);
  g_config.SourceP[2] = 2;
  WriteConfigFile("config.ini");
  std::string text = read_text_file("config.ini");
  EXPECT_NE(text.find("EnableGamepad3 = false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SourceP3 = 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[GamepadMap]\nEnableGamepad4 = true\n"), std::string::npos);
  EXPECT_EQ(text.find("SourceP4"), std::string::npos);
  ConfigSetPadSeats(2);
}

TEST_F(MigrationTest, StateMenuAndLauncherDefaults) {
  ConfigUseStateMenuDefaults();
  ConfigUseInGameLauncherDefaults();
  WriteText("config.ini", "[KeyMap]\nLoad = F1,F2,F3,F4,F5,F6,F7,F8,F9,F10\n");
  ParseConfigFile("config.ini");
  // The seventh and eighth slots given plain F7 and F8 move to F11 and F12,
  // and the state menu and rewind take F7 and F8 by default.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F11, 0), kKeys_Load + 6);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F12, 0), kKeys_Load + 7);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, 0), kKeys_SaveStateMenu);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, 0), kKeys_Rewind);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_l, KMOD_LCTRL), kKeys_OpenLauncher);

  // Shift+F7 on the seventh position is not the old default and stays.
  WriteText("config.ini", "[KeyMap]\nLoad = ,,,,,,Shift+F7\n");
  ConfigReloadKeyMap("config.ini");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, KMOD_LSHIFT), kKeys_Load + 6);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F11, 0), 0);
}

// Start-up's migration write and another program's write of the same file
// interleaved (each held between its read and its rename while the other
// runs in a child process): both land. With the lock held by someone else
// the migration reports failure, says why and leaves the file alone.
TEST_F(MigrationTest, MigrationAndAnotherWriterBothLand) {
  const std::string before = "[Sound]\nVolume = 30\n[GamepadMap]\nGamepadDeadzone = 10000\n";
  const std::string after = "[Sound]\nVolume = 55\n[GamepadMap]\nGamepadDeadzone = 3277\n";
  auto migrate = [] { return WriteConfigMigrations("config.ini") == 1; };
  auto volume = [] {
    g_config.Volume = 55;
    return UpdateConfigFile("config.ini", kConfigUpdate_Volume) == 1;
  };
  struct Case {
    const char *name;
    bool (*held)();
    bool (*other)();
  };
  const Case cases[] = {
      {"the migration held, the menu's Volume in another process", +migrate, +volume},
      {"the menu's Volume held, the migration in another process", +volume, +migrate},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteText("config.ini", before);
    ParseConfigFile("config.ini");
    ASSERT_TRUE(ConfigDeadzoneMigrated());
    bool held_ok = false;
    const InterleaveResult r = run_interleaved(
        "config.ini", PlatformWriteStep::kPublish, [&] { held_ok = c.held(); }, [&] { return c.other() ? 0 : 1; });
    EXPECT_TRUE(r.paused);
    EXPECT_TRUE(r.child_waited);
    EXPECT_TRUE(held_ok);
    EXPECT_EQ(r.child_exit, 0);
    EXPECT_EQ(read_text_file("config.ini"), after);
    EXPECT_TRUE(temp_files_left("config.ini").empty());
  }

  WriteText("config.ini", before);
  ParseConfigFile("config.ini");
  ini_set_lock_wait_ms(20);
  PlatformFileLock held;
  ASSERT_EQ(platform_lock("config.ini.lock", PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteConfigMigrations("config.ini"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unable to write config file config.ini: another program is writing it (its lock "
            "config.ini.lock stayed taken for 20 ms)\n");
  ini_set_lock_wait_ms(-1);
  EXPECT_EQ(read_text_file("config.ini"), before);
}

}  // namespace

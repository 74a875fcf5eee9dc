// The settings bridge: reading config.ini into the settings block with the
// table's ranges, names and gates, and writing back only the changed keys,
// which the host's own reader then reads the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "host/config_file.h"
#include "launcher/model/launcher_settings_bridge.h"
#include "launcher/model/launcher_records.h"
#include "launcher_test_util.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace {

// Each test starts with its own temporary directory, a copy of the SNES host configuration and a
// zeroed settings block. Text goes through load() into config.ini and from there into s. The tests
// then compare single fields, or save an edited copy against a snapshot and compare the whole
// file. Gates are opened by changing cfg before the call that should see them.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    path = dir.path + "/config.ini";
    cfg = snes_config();
    cfg.settings_from_file = 1;  // a host that leaves config.ini to the launcher
    // cfg borrows the buffer of path, so path must not be assigned again after this line or the
    // bridge would be left with a dangling pointer.
    cfg.config_path = path.c_str();
    memset(&s, 0, sizeof s);
  }
  // s is not cleared here, so a key the bridge refuses leaves whatever the field held before. A
  // failed write returns from this helper but does not stop the calling test.
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path, text));
    launcher_settings_load(&s, &cfg);
  }
  TempDir dir{"lm_bridge"};
  std::string path;
  RecompLauncherCConfig cfg;
  LauncherSettings s;
};

// The row count is asserted first because a shorter table would make the reads at index 24 and 25
// run past its end.
TEST_F(Bridge, TableHasItsRows) {
  ASSERT_EQ(kSettingsRows, 26);
  EXPECT_STREQ(kSettings[0].key, "WindowScale");
  EXPECT_STREQ(kSettings[25].key, "GuidP2");
  EXPECT_EQ(kSettings[24].capacity, 40u);
  EXPECT_EQ(kSettings[5].capacity, 512u);
}

// Accepted cases use a starting value that differs from the result, so a skipped key cannot pass
// as a parsed one. Refused input keeps the starting value: 9 is past the upper limit of 8, and
// window_scale stays 2 instead of being clamped. VSync has its own numbering in the settings
// block: true gives 1, false or 0 gives 2, and adaptive gives 3, while the text "2" is refused.
TEST_F(Bridge, RangesNamesAndInlineComments) {
  const struct {
    const char *line;  // under [Graphics] or [Sound]
    // A pointer to member lets one loop seed and check a different field for each row.
    int32_t LauncherSettings::*field;
    int before, after;
  } kCases[] = {
      {"[graphics]\nwindowscale = 3 ; three", &LauncherSettings::window_scale, 2, 3},
      {"[Graphics]\nWindowScale=8", &LauncherSettings::window_scale, 2, 8},
      {"[Graphics]\nWindowScale=9", &LauncherSettings::window_scale, 2, 2},
      {"[Graphics]\nWindowScale=0", &LauncherSettings::window_scale, 2, 2},
      {"[Graphics]\nWindowScale=3x", &LauncherSettings::window_scale, 2, 2},
      {"[Sound]\nAudioFreq = 8000", &LauncherSettings::audio_freq, 1, 8000},
      {"[Sound]\nAudioFreq = 96000", &LauncherSettings::audio_freq, 1, 96000},
      {"[Sound]\nAudioFreq = 7999", &LauncherSettings::audio_freq, 1, 1},
      {"[Sound]\nAudioFreq = 96001", &LauncherSettings::audio_freq, 1, 1},
      {"[Sound]\nAudioFreq = 99999999999999999999", &LauncherSettings::audio_freq, 1, 1},
      {"[Graphics]\nVSync = false", &LauncherSettings::vsync, 1, 2},
      {"[Graphics]\nVSync = TRUE", &LauncherSettings::vsync, 2, 1},
      {"[Graphics]\nVSync = 0", &LauncherSettings::vsync, 1, 2},
      {"[Graphics]\nVSync = Adaptive", &LauncherSettings::vsync, 1, 3},
      {"[Graphics]\nVSync = 2", &LauncherSettings::vsync, 1, 1},
      {"[Graphics]\nOutputMethod = opengl", &LauncherSettings::output_method, 0, 2},
      {"[Graphics]\nOutputMethod = 2", &LauncherSettings::output_method, 0, 0},
      {"[Graphics]\nDisplayAspect = SquarePixels", &LauncherSettings::display_aspect, 0, 1},
      {"[Graphics]\nIgnoreAspectRatio = true", &LauncherSettings::ignore_aspect_ratio, 0, 1},
      {"[Graphics]\nIgnoreAspectRatio = 2", &LauncherSettings::ignore_aspect_ratio, 0, 0},
      {"WindowScale = 4", &LauncherSettings::window_scale, 2, 2},  // outside any section
      {"[Sound]\nMsu1Enabled = 1", &LauncherSettings::msu1_enabled, 0, 0},  // not offered
  };
  cfg.vsync_offered = cfg.display_aspect_offered = 1;
  for (const auto &c : kCases) {
    memset(&s, 0, sizeof s);
    // The seed must come after the memset and before load(), since it stands for the setting held
    // before the file is read.
    s.*c.field = c.before;
    load(c.line + std::string("\n"));
    EXPECT_EQ(s.*c.field, c.after) << c.line;
  }
}

// Text values follow other rules than numbers: the "# keep" tail stays part of the shader path,
// whereas "3 ; three" is read as 3. The 3000-character line without a key must not stop the lines
// after it from being read.
TEST_F(Bridge, TextRowsAndLongLines) {
  cfg.shader_presets_offered = 1;
  load("[Graphics]\n" + std::string(3000, 'x') + "\nShader = crt.glslp # keep\n[Controller]\nGuidP1 = " +
       std::string(40, 'a') + "\nGuidP2 = 030000005e04\n");
  EXPECT_STREQ(s.shader_path, "crt.glslp # keep");
  // The value needs 41 bytes with its terminator. It is dropped whole, not cut to 39 characters,
  // so the field keeps its zeroed state.
  EXPECT_STREQ(s.pad_guid[0], "");  // 40 characters do not fit 40 bytes
  EXPECT_STREQ(s.pad_guid[1], "030000005e04");
}

// The name is compared whole and without regard to letter case, and settings_from_file must be set
// as well. A null configuration answers 0.
TEST_F(Bridge, OnlyTheSuperNintendoNameIsServed) {
  cfg.system_name = "super nintendo";
  EXPECT_EQ(launcher_settings_supported(&cfg), 1);
  cfg.settings_from_file = 0;  // a host that writes config.ini itself
  EXPECT_EQ(launcher_settings_supported(&cfg), 0);
  cfg.settings_from_file = 1;
  cfg.system_name = "SUPER NINTENDO 2";
  EXPECT_EQ(launcher_settings_supported(&cfg), 0);
  load("[Graphics]\nWindowScale = 5\n");
  // 5 is a valid scale, so the 0 left from SetUp shows that loading does nothing for a host that
  // is not supported.
  EXPECT_EQ(s.window_scale, 0);
  EXPECT_EQ(launcher_settings_supported(nullptr), 0);
}

// The comments, blank lines and the unknown MyOwnKey are there to show that saving leaves them as
// they are.
const char kFixture[] =
    "# My settings\n"
    "[Graphics]\n"
    "WindowScale = 2\n"
    "; a note\n"
    "Fullscreen = 0\n"
    "VSync = 1\n"
    "DisplayAspect = SquarePixels\n"
    "MyOwnKey = kept\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "AudioFreq = 32000\n"
    "Volume = 100\n"
    "\n"
    "[Controller]\n"
    "SourceP1 = 1\n"
    "SourceP2 = 1\n"
    "\n"
    "[GamepadMap]\n"
    "EnableGamepad1 = false\n"
    "EnableGamepad2 = false\n";

// Saving writes the difference between edited and snapshot, so both start as the same loaded block
// and four fields are then changed.
TEST_F(Bridge, EditedFixtureChangesOnlyItsKeysAndTheHostReadsThem) {
  cfg.vsync_offered = cfg.display_aspect_offered = 1;
  load(kFixture);
  EXPECT_EQ(s.window_scale, 2);
  EXPECT_EQ(s.display_aspect, 1);
  LauncherSettings snapshot = s;
  LauncherSettings edited = s;
  edited.window_scale = 4;
  edited.audio_freq = 48000;
  edited.vsync = 3;
  edited.player_source[1] = 2;
  edited.display_aspect = 1;  // unchanged: not written
  launcher_settings_save(&edited, &snapshot, &cfg);
  const std::string expect = std::string(kFixture);
  std::string want = expect;
  // Replaces the first match, whatever the two lengths are. A text that is not found makes
  // replace() throw, so a mistyped expectation cannot pass unnoticed.
  auto swap = [&](const char *a, const char *b) { want.replace(want.find(a), strlen(a), b); };
  swap("WindowScale = 2", "WindowScale = 4");
  swap("VSync = 1", "VSync = adaptive");
  swap("AudioFreq = 32000", "AudioFreq = 48000");
  swap("SourceP2 = 1", "SourceP2 = 2");
  // The single edit player_source[1] = 2 changes two keys: SourceP2 and the EnableGamepad2 switch
  // in another section.
  swap("EnableGamepad2 = false", "EnableGamepad2 = true");
  EXPECT_EQ(read_text_file(path), want);

  ParseConfigFile(path.c_str());
  EXPECT_EQ(g_config.WindowScale, 4);
  EXPECT_EQ(g_config.AudioFreq, 48000);
  // The two sides number this mode differently: the launcher's 3 is written as "adaptive", which
  // the host reads as 2.
  EXPECT_EQ(g_config.VSync, 2);  // the host's adaptive
  EXPECT_EQ(g_config.SourceP[1], 2);
  EXPECT_EQ(g_config.DisplayAspect, 1);
  EXPECT_TRUE(g_config.EnableGamepad[1]);
  // The bridge reads back what it wrote.
  LauncherSettings again{};
  launcher_settings_load(&again, &cfg);
  EXPECT_EQ(again.window_scale, 4);
  EXPECT_EQ(again.vsync, 3);
  EXPECT_EQ(again.player_source[1], 2);
}

// The same edit is saved twice, first with the gates closed and then with them open, so the
// difference in the file comes from the gates alone.
TEST_F(Bridge, WritesNamesAndSkipsOutOfRangeOrGatedValues) {
  load("[Graphics]\nDisplayAspect = SquarePixels\n");
  LauncherSettings snap = s, edited = s;
  edited.display_aspect = 2;
  edited.vsync = 2;
  edited.window_scale = 9;         // out of range: never written
  edited.msu1_enabled = 1;         // not offered
  launcher_settings_save(&edited, &snap, &cfg);
  EXPECT_EQ(read_text_file(path), "[Graphics]\nDisplayAspect = SquarePixels\n");  // both gated off
  cfg.display_aspect_offered = cfg.vsync_offered = 1;
  launcher_settings_save(&edited, &snap, &cfg);
  // DisplayAspect is replaced in place by the name for value 2. VSync had no line yet, so one is
  // added to the section, with 2 written as 0. The scale of 9 and the MSU-1 switch are still left
  // out.
  EXPECT_EQ(read_text_file(path), "[Graphics]\nDisplayAspect = 1:1\nVSync = 0\n");
}

}  // namespace

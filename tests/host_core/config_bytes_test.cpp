// Pins the bytes of config.ini: the text a new run writes, the record a file
// with every key reads into, and what the writers make of a file, against
// fixture files kept beside this test.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <string>

#include "config_fixture.h"
#include "host/config_keys.h"
#include "host/config_file.h"

namespace {

// The path starts at KVL_SOURCE_DIR and not at the working directory, because the tests here run
// in a fresh directory that holds no fixtures.
std::string Fixture(const char *name) {
  return read_text_file(std::string(KVL_SOURCE_DIR) + "/tests/host_core/fixtures/" + name);
}


class ConfigBytesTest : public ConfigDirTest {
 protected:
  // Reads `name` from the fixtures as config.ini; returns standard error.
  std::string ReadFixture(const char *name) {
    WriteText("config.ini", Fixture(name));
    // Set on each call and not once per test: SetUp zeroes the record a single time, while the
    // looping tests below come through here several times, one of them right after a case that
    // turned the flag off.
    g_config.IntegerScale = true;  // as start-up does before the first read
    testing::internal::CaptureStderr();
    ParseConfigFile("config.ini");
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(ConfigBytesTest, NewFileTextStaysAsItIs) {
  const std::string want = Fixture("default_config.ini");
  // Stops here if the fixture came back empty, so that the comparisons below cannot pass by
  // matching one empty text with another.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 1);
  EXPECT_EQ(read_text_file("config.ini"), want);
  EXPECT_EQ(std::string(kDefaultConfigIniContent), want);

  char composed[4096];
  // The result is taken by its returned length n, so the comparison covers exactly the bytes
  // composed and needs no terminator in the buffer.
  size_t n = ConfigComposeStateMenuDefaultText(composed, sizeof composed);
  EXPECT_EQ(std::string(composed, n), Fixture("default_config_state_menu.ini"));
}

TEST_F(ConfigBytesTest, EveryKeyReadsIntoTheRecord) {
  EXPECT_EQ(ReadFixture("every_key.ini"),
            "config.ini:1: Expecting [section]\n"
            "config.ini:11: Can't parse 'UnknownGeneral'\n"
            "config.ini:12: Expecting 'key=value'\n"
            "config.ini:28: Can't parse 'VSync'\n"
            "config.ini:32: Can't parse 'Bogus'\n"
            "config.ini:39: Can't parse 'Msu1Enabled'\n"
            "config.ini:50: Can't parse 'SourceP3'\n"
            "config.ini:60: Can't parse 'EnableGamepad0'\n"
            "config.ini:68: Can't parse 'Something'\n"
            "config.ini:69: Invalid .ini section [Nope]\n");
  HostConfig want;
  // A field not set below is expected to be zero. That matters for the pads: a read of an empty
  // text leaves pads 1 and 2 on, so the false expected in EnableGamepad[0] and [1] shows that the
  // fixture turned them off.
  memset(&want, 0, sizeof want);
  want.WindowSize = {1280, 720};
  want.NewRenderer = true;
  want.IgnoreAspectRatio = true;
  want.DisplayAspect = 1;
  want.Fullscreen = 2;  // 258 kept in 8 bits
  want.WindowScale = 4;
  want.EnableAudio = false;
  want.LinearFiltering = true;  // [Emulation] LinearFilter after [Graphics]
  want.IntegerScale = false;
  want.OutputMethod = 2;
  want.AudioFreq = 44100;  // 70000 does not fit the field: the key's fallback, not a wrapped 4464
  want.AudioChannels = 1;
  want.AudioSamples = 1024;
  want.Autosave = true;
  want.NoSpriteLimits = true;
  want.Widescreen = true;
  want.DisplayPerfInTitle = true;
  want.DisableFrameDelay = true;
  want.SkipLauncher = true;
  want.ExposeCoverageMod = true;
  want.CoverageCapture = 0;
  strcpy(want.PlayerName, "Ada Lovelace");
  strcpy(want.RewindGesture, "L+R");
  strcpy(want.LauncherGesture, "Select+Start");
  want.FrameBlend = true;  // [Video]
  want.VSync = 0;          // [Video] Vsync
  want.Enabled = false;
  want.Depth = 30;
  want.Interval = 3;
  want.RunAhead = 4;  // [Emulation]
  strcpy(want.Renderer, "opengl");
  want.Volume = 100;  // 150 clamped
  want.EnableGamepad[2] = true;
  want.SourceP[0] = 2;
  want.SourceP[1] = 1;
  want.SourceP[3] = 2;
  want.GamepadDeadzone = 5000;
  want.ScreenStyle = 3;

  // Shader is a pointer into text held elsewhere, so it is compared by its characters and then
  // taken out of the copy; its address means nothing here.
  ASSERT_NE(g_config.Shader, nullptr);
  EXPECT_STREQ(g_config.Shader, "shaders/crt.glslp");
  HostConfig got = g_config;
  got.Shader = nullptr;
  EXPECT_EQ(got.WindowSize.width, want.WindowSize.width);
  EXPECT_EQ(got.WindowSize.height, want.WindowSize.height);
// The macro puts the field's name into the failure message. Comparing field by field also keeps
// the padding bytes of the struct out of the result, which a memcmp would not.
#define KVL_SAME(f) EXPECT_EQ(got.f, want.f) << #f
  KVL_SAME(NewRenderer); KVL_SAME(IgnoreAspectRatio); KVL_SAME(DisplayAspect);
  KVL_SAME(Fullscreen); KVL_SAME(WindowScale); KVL_SAME(EnableAudio);
  KVL_SAME(LinearFiltering); KVL_SAME(IntegerScale); KVL_SAME(OutputMethod);
  KVL_SAME(AudioFreq); KVL_SAME(AudioChannels); KVL_SAME(AudioSamples);
  KVL_SAME(Autosave); KVL_SAME(NoSpriteLimits); KVL_SAME(Widescreen);
  KVL_SAME(DisplayPerfInTitle); KVL_SAME(DisableFrameDelay); KVL_SAME(SkipLauncher);
  KVL_SAME(ExposeCoverageMod); KVL_SAME(CoverageCapture); KVL_SAME(FrameBlend);
  KVL_SAME(VSync); KVL_SAME(Enabled); KVL_SAME(Depth); KVL_SAME(Interval);
  KVL_SAME(RunAhead); KVL_SAME(Volume); KVL_SAME(GamepadDeadzone); KVL_SAME(ScreenStyle);
#undef KVL_SAME
  EXPECT_STREQ(got.PlayerName, want.PlayerName);
  EXPECT_STREQ(got.RewindGesture, want.RewindGesture);
  EXPECT_STREQ(got.LauncherGesture, want.LauncherGesture);
  EXPECT_STREQ(got.Renderer, want.Renderer);
  // Seat 3 (p == 2) has a SourceP3 line in the fixture, but its value is refused, as the messages
  // above show, so its flag must stay off.
  for (int p = 0; p < 8; p++) {
    EXPECT_EQ(got.EnableGamepad[p], want.EnableGamepad[p]) << p;
    EXPECT_EQ(got.SourceP[p], want.SourceP[p]) << p;
    EXPECT_EQ(ConfigHasPlayerSource(p), p == 0 || p == 1 || p == 3) << p;
  }
}

TEST_F(ConfigBytesTest, OneChangedValueIsWrittenInPlace) {
  struct Case {
    const char *file;
    uint32_t which;
    void (*change)();
    const char *from, *to;
  };
  const Case kCases[] = {
      {"default_config.ini", kConfigUpdate_IntegerScale, [] { g_config.IntegerScale = false; },
       "IntegerScale = 1\n", "IntegerScale = 0\n"},
      {"default_config.ini", kConfigUpdate_Volume, [] { g_config.Volume = 35; }, "Volume = 100\n",
       "Volume = 35\n"},
      {"every_key.ini", kConfigUpdate_Volume, [] { g_config.Volume = 55; }, "Volume = 150\n",
       "Volume = 55\n"},
      {"every_key.ini", kConfigUpdate_WindowScale, [] { g_config.WindowScale = 2; },
       "WindowScale = 4\n", "WindowScale = 2\n"},
  };
  for (const Case &c : kCases) {
    // The read fills the record from the same file that is then updated, so a key that was not
    // chosen may still differ between the two. In every_key.ini the text says Volume = 150 while
    // the record holds 100; the WindowScale case must leave the 150 alone.
    ReadFixture(c.file);
    c.change();
    std::string want = Fixture(c.file);
    // If the fixture no longer holds `from`, find returns npos and replace throws, so an outdated
    // case fails instead of comparing unchanged text.
    want.replace(want.find(c.from), strlen(c.from), c.to);
    EXPECT_EQ(UpdateConfigFile("config.ini", c.which), 1);
    EXPECT_EQ(read_text_file("config.ini"), want) << c.file << " " << c.to;
  }
}

TEST_F(ConfigBytesTest, FullRewriteKeepsCommentsAndUnknownKeys) {
  const struct {
    const char *file, *written;
  } kCases[] = {
      {"default_config.ini", "default_config_written.ini"},
      {"every_key.ini", "every_key_written.ini"},
  };
  for (const auto &c : kCases) {
    ReadFixture(c.file);
    // One changed value among the kept lines shows that the rewrite takes its values from the
    // record, not from the file.
    g_config.Volume = 55;
    WriteConfigFile("config.ini");
    EXPECT_EQ(read_text_file("config.ini"), Fixture(c.written)) << c.file;
  }
}

// A key has one row (also under its older names), and the lines of a new
// file stand at ranks 1, 2, ... of their section.
TEST(ConfigKeyTable, EveryKeyHasOneRowAndOnePlace) {
  for (int i = 0; i < kConfigKeyCount; i++) {
    const ConfigKey &a = kConfigKeys[i];
    // Starting at i + 1 looks at each pair of rows once and never compares a row with itself.
    for (int j = i + 1; j < kConfigKeyCount; j++) {
      const ConfigKey &b = kConfigKeys[j];
      // The player number is part of a row's identity, so two rows may share section and key when
      // they serve different seats. Names are compared without case, as the reader does.
      EXPECT_FALSE(a.section == b.section && a.player == b.player && strcasecmp(a.key, b.key) == 0)
          << a.key << " has two rows";
      // Rank 0 marks a row that has no line in a new file, so any number of rows may share it.
      if (a.new_file_rank && a.section == b.section) {
        EXPECT_NE(a.new_file_rank, b.new_file_rank) << a.key;
      }
    }
    // Each rank above 1 needs its predecessor in the same section. Together with the uniqueness
    // check above this leaves no gap: ranks 1, 2, 4 would fail at 4, since no row has 3.
    if (a.new_file_rank > 1) {
      bool before = false;
      for (int j = 0; j < kConfigKeyCount; j++)
        before |= kConfigKeys[j].section == a.section && kConfigKeys[j].new_file_rank == a.new_file_rank - 1;
      EXPECT_TRUE(before) << a.key << ": no line before its rank";
    }
  }
}

}  // namespace

// The host's configuration file: the built-in text and its defaults, local
// files and includes, the line and comment rules, and the writer that
// rewrites only the lines it owns.
//
// Sections, in file order: Defaults and the built-in text; Local files,
// warnings and the key table; Comment rules, NUL bytes and values; Includes
// and FIFOs; Writing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "config_fixture.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "support/paused_writer.h"

namespace {

// ParseText drives the reader and Rewrite the writer. Rewrite does not read `before` into
// g_config: the values it writes are whatever the record holds at that moment. A test that wants
// record and file to agree has to call ParseText first, or set the fields itself.
class ConfigTest : public ConfigDirTest {
 protected:
  // Parses `text` as config.ini and returns what went to standard error.
  std::string ParseText(const std::string &text, const char *path = "config.ini") {
    WriteText(path, text);
    // Googletest allows one capture of standard error at a time, so a caller must not have one
    // open when it calls ParseText.
    testing::internal::CaptureStderr();
    ParseConfigFile(path);
    return testing::internal::GetCapturedStderr();
  }

  // Writes the file from g_config and returns its new text.
  std::string Rewrite(const std::string &before, const char *path = "config.ini") {
    // Replaces the file that an earlier ParseText left behind, so the writer meets exactly
    // `before`.
    WriteText(path, before);
    WriteConfigFile(path);
    return read_text_file(path);
  }
};

// ---- Defaults and the built-in text ----

TEST_F(ConfigTest, MissingConfigIsGeneratedFromTheBuiltInText) {
  // Makes sure the result 1 below stands for a file that was really created. The three results
  // used in this test are 1 for written, 0 for already there and -1 for failed.
  ASSERT_FALSE(std::filesystem::exists("config.ini"));
  EXPECT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 1);
  EXPECT_EQ(read_text_file("config.ini"), kDefaultConfigIniContent);
  EXPECT_TRUE(temp_files_left("config.ini").empty());

  // An existing file, even one the player changed, is left as it is.
  WriteText("config.ini", "[General]\nAutosave = 1\n");
  EXPECT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 0);
  EXPECT_EQ(read_text_file("config.ini"), "[General]\nAutosave = 1\n");

  // A title's own default text.
  EXPECT_EQ(ConfigGenerateDefaultFile("other.ini", "[Sound]\nVolume = 10\n"), 1);
  EXPECT_EQ(read_text_file("other.ini"), "[Sound]\nVolume = 10\n");
  // A place that cannot be written.
  EXPECT_EQ(ConfigGenerateDefaultFile("no/such/dir/config.ini", nullptr), -1);
}

TEST_F(ConfigTest, DefaultTextReadsAsDocumented) {
  // Puts the built-in text on disk first; the read below gets a null path and must find this same
  // file, config.ini in the working directory.
  ASSERT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 1);
  g_config.IntegerScale = true;  // start-up sets it before the first read
  testing::internal::CaptureStderr();
  ParseConfigFile(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // every line is understood

  EXPECT_FALSE(g_config.Autosave);
  EXPECT_FALSE(g_config.DisableFrameDelay);
  EXPECT_EQ(g_config.WindowSize.width, 0);
  EXPECT_EQ(g_config.WindowSize.height, 0);
  EXPECT_EQ(g_config.Fullscreen, 0);
  EXPECT_EQ(g_config.WindowScale, 3);
  EXPECT_TRUE(g_config.NewRenderer);
  EXPECT_FALSE(g_config.IgnoreAspectRatio);
  EXPECT_TRUE(g_config.IntegerScale);
  EXPECT_TRUE(g_config.NoSpriteLimits);
  EXPECT_TRUE(g_config.EnableAudio);
  EXPECT_EQ(g_config.Volume, 100);
  // This field tells the text apart from the reset values: the text gives 32000, while a read that
  // names no frequency leaves 32040.
  EXPECT_EQ(g_config.AudioFreq, 32000);
  EXPECT_EQ(g_config.AudioChannels, 2);
  EXPECT_EQ(g_config.AudioSamples, 512);
  EXPECT_TRUE(g_config.EnableGamepad[0]);
  EXPECT_TRUE(g_config.EnableGamepad[1]);
  EXPECT_EQ(g_config.VSync, 1);
  EXPECT_EQ(g_config.SourceP[0], 1);
  // -1 is what remains when no valid CoverageCapture line was read; the key itself gives 0 or 1,
  // so "not set" can be told from "off".
  EXPECT_EQ(g_config.CoverageCapture, -1);
  EXPECT_EQ(g_config.GamepadDeadzone, 3277);
  EXPECT_EQ(g_config.Shader, nullptr);

  // Keyboard bindings of the [KeyMap] lines.
  struct Key {
    SDL_Keycode key;
    uint32_t mods;
    // 0 means that nothing is bound to this key with these modifiers.
    int cmd;
  };
  // Commands that come in tens have consecutive ids: F1 to F10 give kKeys_Load to kKeys_Load + 9,
  // and the same keys with Shift count up from kKeys_Save. The modifiers here are sometimes the
  // left and sometimes the right key, as a binding written with Shift or Ctrl has to answer to
  // both.
  const Key keys[] = {
      {SDLK_RETURN, KMOD_LALT, kKeys_Fullscreen}, {SDLK_r, KMOD_RCTRL, kKeys_Reset},
      {SDLK_p, KMOD_LSHIFT, kKeys_Pause},         {SDLK_p, 0, kKeys_PauseDimmed},
      {SDLK_TAB, 0, kKeys_Turbo},                 {SDLK_UP, KMOD_LCTRL, kKeys_WindowBigger},
      {SDLK_DOWN, KMOD_LCTRL, kKeys_WindowSmaller}, {SDLK_KP_PLUS, 0, kKeys_VolumeUp},
      {SDLK_KP_MINUS, 0, kKeys_VolumeDown},       {SDLK_f, 0, kKeys_DisplayPerf},
      {SDLK_r, 0, kKeys_ToggleRenderer},          {SDLK_F11, 0, kKeys_SaveStateMenu},
      {SDLK_F12, 0, kKeys_Rewind},                {SDLK_F1, 0, kKeys_Load},
      {SDLK_F10, 0, kKeys_Load + 9},              {SDLK_F1, KMOD_RSHIFT, kKeys_Save},
      {SDLK_F10, KMOD_LSHIFT, kKeys_Save + 9},
      // Rows the text does not name keep their built-in keys.
      {SDLK_w, KMOD_LALT, kKeys_ToggleWidescreen},
      // Player 1's pad from the built-in defaults.
      {SDLK_UP, 0, 1}, {SDLK_DOWN, 0, 2}, {SDLK_LEFT, 0, 3}, {SDLK_RIGHT, 0, 4},
      {SDLK_RSHIFT, 0, 5}, {SDLK_RETURN, 0, 6}, {SDLK_x, 0, 7}, {SDLK_z, 0, 8},
      {SDLK_s, 0, 9}, {SDLK_a, 0, 10}, {SDLK_c, 0, 11}, {SDLK_v, 0, 12},
      // Not bound.
      {SDLK_F11, KMOD_LSHIFT, 0}, {SDLK_q, 0, 0},
  };
  for (const Key &k : keys)
    EXPECT_EQ(FindCmdForSdlKey(k.key, k.mods), k.cmd) << SDL_GetKeyName(k.key) << " " << k.mods;

  // The pad layout of players 1 and 2: DpadUp, DpadDown, DpadLeft, DpadRight,
  // Back, Start, B, A, Y, X, Lb, Rb.
  const int buttons[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};
  // Each player has a block of kGamepadButtonCount button numbers and a block of twelve command
  // ids, 1 to 12 and then 13 to 24. Start of player 2, for example, is button kGamepadButtonCount
  // + 6 and sits at k = 5, so it must give 13 + 5 = 18.
  for (int player = 0; player < 2; player++) {
    int first = player == 0 ? 1 : 13;
    for (int k = 0; k < 12; k++)
      EXPECT_EQ(FindCmdForGamepadButton(kGamepadButtonCount * player + buttons[k], 0), first + k)
          << player << " " << k;
  }
  EXPECT_EQ(FindCmdForGamepadButton(kGamepadButtonCount * 2 + 0, 0), 0);  // two seats only
}

TEST_F(ConfigTest, StateMenuDefaultTextReplacesItsThreeKeyLines) {
  std::string text = kDefaultConfigIniContent;
  // The three lines to be replaced fill bytes 1226 to 1346 of the built-in text. These checks pin
  // both ends, so an edit of the text that shifts the lines stops the test here, before the
  // comparisons by offset below turn into confusing differences.
  ASSERT_EQ(text.compare(1226, 20, "SaveStateMenu = F11\n"), 0);
  ASSERT_EQ(text[1346], '\n');
  ASSERT_EQ(text.compare(1347, 7, "Save = "), 0);

  char buf[2174];
  // Three lines of 121 bytes are exchanged for three of 71, so the composed text is 50 bytes
  // shorter than the built-in one. What stands before and after them must be carried over
  // unchanged.
  size_t n = ConfigComposeStateMenuDefaultText(buf, sizeof(buf));
  ASSERT_GT(n, 0u);
  std::string composed(buf, n);
  EXPECT_EQ(composed.substr(0, 1226), text.substr(0, 1226));
  EXPECT_EQ(composed.substr(1226),
            "SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n" +
                text.substr(1347));
  // A buffer that cannot take the whole text gives 0 and not a cut-off text, so a caller has to
  // test the result before using the buffer.
  char small[100];
  EXPECT_EQ(ConfigComposeStateMenuDefaultText(small, sizeof(small)), 0u);
}

TEST_F(ConfigTest, EveryFullReadRestoresTheResetValues) {
  WriteText("config.ini",
            "[Sound]\nVolume = 40\nAudioFreq = 44100\n[Graphics]\nWindowScale = 5\n");
  WriteText("config.local.ini", "[Sound]\nVolume = 70\n");
  // Both reads in this test are full ones. A full read first puts back the fields that have a
  // reset value and then applies the file, so the second read loses the first one's AudioFreq
  // although its own text never mentions that key.
  ParseConfigFile("config.ini");
  EXPECT_EQ(g_config.Volume, 40);
  EXPECT_EQ(g_config.AudioFreq, 44100);
  ParseConfigFile("config.local.ini");
  EXPECT_EQ(g_config.Volume, 70);        // the local key wins
  EXPECT_EQ(g_config.AudioFreq, 32040);  // a reset field the local file does not name
  EXPECT_EQ(g_config.WindowScale, 5);    // a field without a reset value stays
}

// ---- Local files, warnings and the key table ----

TEST_F(ConfigTest, LocalFileOverridesOnlyTheKeysItNames) {
  // The values differ from what a reset would leave, for instance Volume 30 against 100, AudioFreq
  // 48000 against 32040, VSync 0 against 1 and GamepadDeadzone 5000 against 3277. If reading the
  // overlay reset the record, the checks below would see it.
  WriteText("config.ini",
            "[Sound]\nVolume = 30\nAudioFreq = 48000\nAudioSamples = 1024\nEnableAudio = 0\n"
            "[Graphics]\nVSync = 0\nWindowScale = 5\n"
            "[GamepadMap]\nEnableGamepad2 = false\nEnableGamepad3 = true\nGamepadDeadzone = 5000\n"
            "[Controller]\nSourceP1 = 2\nSourceP2 = 1\n"
            "[General]\nSkipLauncher = 1\n"
            "[Rewind]\nDepth = 90\n"
            "[Diagnostics]\nCoverageCapture = on\n");
  WriteText("config.local.ini", "[Sound]\nAudioChannels = 1\n[Graphics]\nWindowScale = 2\n");
  ParseConfigFile("config.ini");
  testing::internal::CaptureStderr();
  // The overlay read skips the reset that ParseConfigFile does. It therefore has to come after the
  // full read; the other way round the local values would be wiped.
  ParseConfigOverlayFile("config.local.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The two keys the local file names...
  EXPECT_EQ(g_config.AudioChannels, 1);
  // Both files name this key, 5 in config.ini and 2 here, and the file read last wins.
  EXPECT_EQ(g_config.WindowScale, 2);
  // ...and every field with a reset value keeps what config.ini gave it.
  EXPECT_EQ(g_config.Volume, 30);
  EXPECT_EQ(g_config.AudioFreq, 48000);
  EXPECT_EQ(g_config.AudioSamples, 1024);
  EXPECT_FALSE(g_config.EnableAudio);
  EXPECT_EQ(g_config.VSync, 0);
  EXPECT_FALSE(g_config.EnableGamepad[1]);
  EXPECT_TRUE(g_config.EnableGamepad[2]);
  EXPECT_EQ(g_config.GamepadDeadzone, 5000);
  EXPECT_EQ(g_config.SourceP[0], 2);
  EXPECT_EQ(g_config.SourceP[1], 1);
  EXPECT_TRUE(ConfigHasPlayerSource(0));  // seen in config.ini
  EXPECT_TRUE(g_config.SkipLauncher);
  EXPECT_EQ(g_config.Depth, 90);
  EXPECT_EQ(g_config.CoverageCapture, 1);

  // A missing overlay warns like any unreadable file and changes nothing.
  testing::internal::CaptureStderr();
  // The earlier values must survive a failed overlay, so the missing file may not fall back to the
  // defaults the way a full read of a missing file does.
  ParseConfigOverlayFile("none.local.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Unable to read config file none.local.ini\n");
  EXPECT_EQ(g_config.Volume, 30);
}

TEST_F(ConfigTest, MissingFileWarnsAndStillAddsDefaults) {
  testing::internal::CaptureStderr();
  // Without a file the reset values and the built-in bindings are still put in place, which the
  // last checks of this test look at.
  ParseConfigFile("nothing.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Unable to read config file nothing.ini\n");
  // A name from the command line with a line break or an escape in it is
  // shown escaped: it cannot print a line of its own on the terminal.
  testing::internal::CaptureStderr();
  // The name holds a real line break (byte 0x0A) and a real escape character (0x1B). The expected
  // text spells them as the four visible characters \x0A and \x1B, so the warning stays on one
  // line.
  ParseConfigFile("no\nWarning: forged\x1b[2J.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Unable to read config file no\\x0AWarning: forged\\x1B[2J.ini\n");
  EXPECT_EQ(g_config.Volume, 100);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F1, 0), kKeys_Load);
  // Button 6 is Start in the default pad layout, and Start is the sixth of player 1's commands.
  EXPECT_EQ(FindCmdForGamepadButton(6, 0), 6);  // Start of player 1
}

// One key of one section: accepted or not, and the field it leaves behind.
struct KeyCase {
  // A plain int, so that the last case can hand in the bare number 42.
  int section;
  const char *key;
  const char *value;
  // Says whether the handler takes the key, not whether a field changes: some sections accept keys
  // they do not use, such as "AnythingElse" in the video section.
  int accepted;
  // May be empty; then the case tests acceptance alone.
  std::function<void(const HostConfig &)> check;
};

// Feeds the key handler directly, without a file around it, so that the outcome of one key and
// value can be seen apart from the reader's line rules and messages.
TEST_F(ConfigTest, KeyValueTable) {
  // Numbers out of range are treated key by key. Volume is clamped to 0..100 and text counts as 0;
  // AudioFreq falls back to 44100 when the value does not fit; WindowScale 258 becomes 10, yet 12
  // is kept; Fullscreen keeps the low 8 bits, 258 - 256 = 2. Long strings are cut to their field:
  // 40 characters of Renderer become 31, and 70 of PlayerName become 63.
  const KeyCase cases[] = {
      {kIniSection_Graphics, "WindowSize", "1280x720", 1,
       [](const HostConfig &c) { EXPECT_EQ(c.WindowSize.width, 1280); EXPECT_EQ(c.WindowSize.height, 720); }},
      {kIniSection_Graphics, "WindowSize", "1280", 0,
       [](const HostConfig &c) { EXPECT_EQ(c.WindowSize.width, 640); EXPECT_EQ(c.WindowSize.height, 480); }},
      {kIniSection_Graphics, "windowsize", "aUtO", 1,
       [](const HostConfig &c) { EXPECT_EQ(c.WindowSize.width, 0); EXPECT_EQ(c.WindowSize.height, 0); }},
      {kIniSection_Graphics, "WindowSize", "800x", 0,
       [](const HostConfig &c) { EXPECT_EQ(c.WindowSize.width, 640); }},
      {kIniSection_Sound, "Volume", "150", 1, [](const HostConfig &c) { EXPECT_EQ(c.Volume, 100); }},
      {kIniSection_Sound, "Volume", "-5", 1, [](const HostConfig &c) { EXPECT_EQ(c.Volume, 0); }},
      {kIniSection_Sound, "Volume", "loud", 1, [](const HostConfig &c) { EXPECT_EQ(c.Volume, 0); }},
      {kIniSection_Sound, "Volume", "99999999999999999999", 1, [](const HostConfig &c) { EXPECT_EQ(c.Volume, 100); }},
      // Values the field cannot hold take the key's rule instead of wrapping
      // into one that looks valid; values it holds stay as written.
      {kIniSection_Sound, "AudioFreq", "70000", 1, [](const HostConfig &c) { EXPECT_EQ(c.AudioFreq, 44100); }},
      {kIniSection_Sound, "AudioFreq", "96000", 1, [](const HostConfig &c) { EXPECT_EQ(c.AudioFreq, 44100); }},
      {kIniSection_Sound, "AudioFreq", "-1", 1, [](const HostConfig &c) { EXPECT_EQ(c.AudioFreq, 44100); }},
      {kIniSection_Sound, "AudioFreq", "8000", 1, [](const HostConfig &c) { EXPECT_EQ(c.AudioFreq, 8000); }},
      {kIniSection_Graphics, "WindowScale", "258", 1, [](const HostConfig &c) { EXPECT_EQ(c.WindowScale, 10); }},
      {kIniSection_Graphics, "WindowScale", "12", 1, [](const HostConfig &c) { EXPECT_EQ(c.WindowScale, 12); }},
      {kIniSection_Sound, "AudioChannels", "6", 1, [](const HostConfig &c) { EXPECT_EQ(c.AudioChannels, 6); }},
      {kIniSection_Sound, "EnableAudio", "off", 1, [](const HostConfig &c) { EXPECT_FALSE(c.EnableAudio); }},
      {kIniSection_Sound, "EnableAudio", "nah", 0, [](const HostConfig &c) { EXPECT_TRUE(c.EnableAudio); }},
      {kIniSection_Sound, "Msu1Enabled", "1", 0, nullptr},
      {kIniSection_Graphics, "VSync", "adaptive", 1, [](const HostConfig &c) { EXPECT_EQ(c.VSync, 2); }},
      {kIniSection_Graphics, "VSync", "2", 1, [](const HostConfig &c) { EXPECT_EQ(c.VSync, 2); }},
      {kIniSection_Graphics, "VSync", "off", 1, [](const HostConfig &c) { EXPECT_EQ(c.VSync, 0); }},
      {kIniSection_Graphics, "VSync", "sometimes", 0, [](const HostConfig &c) { EXPECT_EQ(c.VSync, 1); }},
      {kIniSection_Video, "Vsync", "ADAPTIVE", 1, [](const HostConfig &c) { EXPECT_EQ(c.VSync, 2); }},
      {kIniSection_Graphics, "DisplayAspect", "squarepixels", 1, [](const HostConfig &c) { EXPECT_EQ(c.DisplayAspect, 1); }},
      {kIniSection_Graphics, "DisplayAspect", "1:1", 1, [](const HostConfig &c) { EXPECT_EQ(c.DisplayAspect, 2); }},
      {kIniSection_Graphics, "DisplayAspect", "CRT", 1, [](const HostConfig &c) { EXPECT_EQ(c.DisplayAspect, 0); }},
      {kIniSection_Graphics, "DisplayAspect", "16:9", 0, [](const HostConfig &c) { EXPECT_EQ(c.DisplayAspect, 0); }},
      {kIniSection_Graphics, "OutputMethod", "opengl", 1, [](const HostConfig &c) { EXPECT_EQ(c.OutputMethod, 2); }},
      {kIniSection_Graphics, "OutputMethod", "SDL-Software", 1, [](const HostConfig &c) { EXPECT_EQ(c.OutputMethod, 1); }},
      {kIniSection_Graphics, "OutputMethod", "Vulkan", 1, [](const HostConfig &c) { EXPECT_EQ(c.OutputMethod, 0); }},
      {kIniSection_Graphics, "Fullscreen", "258", 1, [](const HostConfig &c) { EXPECT_EQ(c.Fullscreen, 2); }},
      {kIniSection_Graphics, "Renderer", "0123456789012345678901234567890123456789", 1,
       [](const HostConfig &c) { EXPECT_STREQ(c.Renderer, "0123456789012345678901234567890"); }},
      {kIniSection_Graphics, "Bogus", "1", 0, nullptr},
      {kIniSection_Video, "LinearFilter", "yes", 1, [](const HostConfig &c) { EXPECT_TRUE(c.LinearFiltering); }},
      {kIniSection_Video, "AnythingElse", "x", 1, nullptr},
      {kIniSection_Video, "RunAhead", "2", 1, [](const HostConfig &c) { EXPECT_EQ(c.RunAhead, 2); }},
      {kIniSection_General, "Autosave", "5", 1, [](const HostConfig &c) { EXPECT_TRUE(c.Autosave); }},
      {kIniSection_General, "SkipLauncher", "true", 1, [](const HostConfig &c) { EXPECT_TRUE(c.SkipLauncher); }},
      {kIniSection_General, "EnableReferenceOracle", "on", 1, nullptr},
      {kIniSection_General, "EnableReferenceOracle", "maybe", 0, nullptr},
      {kIniSection_General, "Bogus", "1", 0, nullptr},
      {kIniSection_Features, "Anything", "1", 0, nullptr},
      {kIniSection_Controller, "SourceP3", "3", 0, [](const HostConfig &c) { EXPECT_EQ(c.SourceP[2], 0); }},
      {kIniSection_Controller, "SourceP3", "2", 1, [](const HostConfig &c) { EXPECT_EQ(c.SourceP[2], 2); }},
      {kIniSection_Controller, "SourceP9", "2", 1, nullptr},
      {kIniSection_Controller, "SourceP10", "2", 1, nullptr},
      {kIniSection_Controller, "Whatever", "x", 1, nullptr},
      {kIniSection_Controller, "RewindGesture", "Select+R3", 1, [](const HostConfig &c) { EXPECT_STREQ(c.RewindGesture, "Select+R3"); }},
      {kIniSection_ControllerProfile, "Anything", "x", 1, nullptr},
      {kIniSection_GamepadMap, "EnableGamepad0", "true", 0, nullptr},
      {kIniSection_GamepadMap, "EnableGamepad9", "true", 0, nullptr},
      {kIniSection_GamepadMap, "EnableGamepad8", "yes", 1, [](const HostConfig &c) { EXPECT_TRUE(c.EnableGamepad[7]); }},
      {kIniSection_GamepadMap, "GamepadDeadzone", "5000", 1, [](const HostConfig &c) { EXPECT_EQ(c.GamepadDeadzone, 5000); }},
      {kIniSection_GamepadMap, "Bogus", "A", 0, nullptr},
      {kIniSection_Netplay, "PlayerName",
       "0123456789012345678901234567890123456789012345678901234567890123456789", 1,
       [](const HostConfig &c) { EXPECT_EQ(strlen(c.PlayerName), 63u); }},
      {kIniSection_Netplay, "Server", "x", 0, nullptr},
      {kIniSection_Rewind, "Enabled", "no", 1, [](const HostConfig &c) { EXPECT_FALSE(c.Enabled); }},
      {kIniSection_Rewind, "Depth", "120", 1, [](const HostConfig &c) { EXPECT_EQ(c.Depth, 120); }},
      {kIniSection_Rewind, "Other", "x", 1, nullptr},
      {kIniSection_Diagnostics, "CoverageCapture", "on", 1, [](const HostConfig &c) { EXPECT_EQ(c.CoverageCapture, 1); }},
      {kIniSection_Diagnostics, "CoverageCapture", "maybe", 0, [](const HostConfig &c) { EXPECT_EQ(c.CoverageCapture, -1); }},
      {kIniSection_Diagnostics, "Other", "1", 0, nullptr},
      {kIniSection_KeyMap, "NotARow", "F1", 0, nullptr},
      {42, "Volume", "1", 0, nullptr},
  };
  for (const KeyCase &c : cases) {
    // A read binds the default pad buttons, so the table is emptied before each one and the cases
    // start alike.
    ConfigClearGamepadMap();
    ParseText("");  // reset values
    // An empty read does not give this field a useful starting value, so it is set by hand.
    // 640x480 is neither the 1280x720 nor the 0x0 of the accepted cases, and so it shows that a
    // refused value leaves the field untouched.
    g_config.WindowSize = {640, 480};
    // Passes a writable copy, so the handler never works on the string literals of the table.
    std::string value = c.value;
    // Any result other than 0 counts as accepted; both sides are reduced to true or false before
    // they are compared.
    EXPECT_EQ(HandleIniConfig(c.section, c.key, value.data()) != 0, c.accepted != 0)
        << c.section << " " << c.key << " = " << c.value;
    if (c.check) c.check(g_config);
  }
}

TEST_F(ConfigTest, FileMessagesNameFileLineAndKey) {
  std::string err = ParseText(
      "Orphan = 1\n"              // 1: before any section
      "[Sound]\n"                 // 2
      "Volume = 30   # comment\n" // 3
      "just words\n"              // 4
      "\n"                        // 5
      "[Nonsense]\n"              // 6
      "Volume = 10\n"             // 7: skipped silently
      "words again\n"             // 8
      "[controller]\n"            // 9: headers compare without case
      "SourceP3 = 3\n"            // 10
      "[Features]\n"              // 11
      "Thing = 1\n");             // 12
  EXPECT_EQ(err,
            "config.ini:1: Expecting [section]\n"
            "config.ini:4: Expecting 'key=value'\n"
            "config.ini:6: Invalid .ini section [Nonsense]\n"
            "config.ini:8: Expecting 'key=value'\n"
            "config.ini:10: Can't parse 'SourceP3'\n"
            "config.ini:12: Can't parse 'Thing'\n");
  EXPECT_EQ(g_config.Volume, 30);
  // A refused value must not count as a source chosen by the player, although the line names the
  // key.
  EXPECT_FALSE(ConfigHasPlayerSource(2));
}

// ---- Comment rules, NUL bytes and values ----

// config.ini's comment rules: a '#' ends any line, headers too, before the
// line is told apart; a ';' is text; a header is its name exactly.
TEST_F(ConfigTest, CommentRulesOfTheFile) {
  // The '#' is cut off before anything else is looked at, so "Volume # = 9" is left as "Volume",
  // which has no '='. A ';' before a key becomes part of its name, and after a number it is
  // trailing text that the number reader ignores: "43 ; loud" gives 43. In the two cases with a
  // bad header the key is skipped and Volume keeps its reset value, 100.
  const struct {
    const char *text, *err;
    int volume;
  } kCases[] = {
      {"[Sound] # the audio\nVolume = 41\n", "", 41},
      {"[Sound]\nVolume # = 9\nVolume = 42\n", "config.ini:2: Expecting 'key=value'\n", 42},
      {"[Sound]\n; Volume = 9\nVolume = 43 ; loud\n", "config.ini:2: Can't parse '; Volume'\n", 43},
      {"[ Sound ]\nVolume = 9\n", "config.ini:1: Invalid .ini section [ Sound ]\n", 100},
      {"[Sound]x\nVolume = 9\n", "config.ini:1: Invalid .ini section [Sound]x\n", 100},
      {"  [sound]\t\r\n\tvolume\t=\t44\t\r\n", "", 44},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.text);
    // SetUp clears the record once per test, not once per case. Without this a case could pass on
    // a value left by the one before it.
    memset(&g_config, 0, sizeof g_config);
    EXPECT_EQ(ParseText(c.text), c.err);
    EXPECT_EQ(g_config.Volume, c.volume);
  }
}

// A NUL byte costs only its own line, with a warning; the reading goes on
// (a broken header also takes its keys with it, as an unknown one does).
TEST_F(ConfigTest, NulByteSkipsItsLineAndTheRestIsRead) {
  struct Case {
    const char *name;
    // `include` becomes inc.ini when it is not empty, and `err` is the complete expected output,
    // so an additional warning fails the case as well.
    std::string text, include, err;
    int volume, channels, fullscreen;
    const char *player;
  };
  // Held as a std::string of length 1 because a NUL inside a plain literal would end the text at
  // that point when it is turned into a string.
  const std::string nul(1, '\0');
  // In the broken header case Fullscreen = 2 must be neither applied nor reported. Had the reader
  // stayed in [Sound], it would have complained about an unknown key, so the silence shows that
  // the section was left. Two NUL bytes in one line give one warning, and a warning about an
  // included file carries that file's own name and line number.
  const Case cases[] = {
      {"in a value", "[Netplay]\nPlayerName = Ada" + nul + "Lovelace\n[Sound]\nVolume = 30\n", "",
       "config.ini:2: Skipping a line that holds a NUL byte\n", 30, 2, 0, ""},
      {"alone on the first line", nul + "\n[Sound]\nVolume = 31\n", "",
       "config.ini:1: Skipping a line that holds a NUL byte\n", 31, 2, 0, ""},
      {"in a comment", "[Sound]\n# a" + nul + "b\r\nVolume = 32\n", "",
       "config.ini:2: Skipping a line that holds a NUL byte\n", 32, 2, 0, ""},
      {"in a header", "[Sound]\nVolume = 33\n  [Gra" + nul + "phics]\nFullscreen = 2\n[Sound]\nAudioChannels = 1\n", "",
       "config.ini:3: Skipping a line that holds a NUL byte\n", 33, 1, 0, ""},
      {"two in one line, then the last line without its end",
       "[Sound]\nVolume = 34\nAudio" + nul + "Channels = 1" + nul + "\n[Netplay]\nPlayerName = Bo", "",
       "config.ini:3: Skipping a line that holds a NUL byte\n", 34, 2, 0, "Bo"},
      {"in the last line", "[Sound]\nVolume = 35\nAudioChannels = 1" + nul, "",
       "config.ini:3: Skipping a line that holds a NUL byte\n", 35, 2, 0, ""},
      {"in an included file", "!include inc.ini\n[Sound]\nAudioChannels = 1\n",
       "[Sound]\nVolume = " + nul + "9\nVolume = 36\n",
       "inc.ini:2: Skipping a line that holds a NUL byte\n", 36, 1, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.include.empty()) WriteText("inc.ini", c.include);
    memset(&g_config, 0, sizeof g_config);
    EXPECT_EQ(ParseText(c.text), c.err);
    EXPECT_EQ(g_config.Volume, c.volume);
    EXPECT_EQ(g_config.AudioChannels, c.channels);
    EXPECT_EQ(g_config.Fullscreen, c.fullscreen);
    EXPECT_STREQ(g_config.PlayerName, c.player);
  }
}

TEST_F(ConfigTest, HashCutsValuesAndShaderPointsIntoTheText) {
  // The cut at '#' also applies inside a word: "a#b.glsl" becomes "a", so a path with a '#' cannot
  // be given in this file.
  ParseText("[Graphics]\nShader = a#b.glsl\n");
  ASSERT_NE(g_config.Shader, nullptr);
  EXPECT_STREQ(g_config.Shader, "a");
  ParseText("[Graphics]\nShader = shaders/crt.glslp\n");
  EXPECT_STREQ(g_config.Shader, "shaders/crt.glslp");
  // Remembers the pointer itself and not a copy of the text. The last check reads through it after
  // another file has been parsed, which is valid as long as earlier texts are not released.
  const char *kept = g_config.Shader;
  ParseText("[Graphics]\nShader =\n");
  // An empty value is stored as a null pointer and not as an empty string, so code that uses
  // Shader has to test for null.
  EXPECT_EQ(g_config.Shader, nullptr);
  EXPECT_STREQ(kept, "shaders/crt.glslp");  // the text of an earlier read stays alive
}

TEST_F(ConfigTest, PlayerSourceFlags) {
  // SourceP8 = 0 is included because the flag records that the key was present, not that its value
  // differs from 0.
  ParseText("[Controller]\nSourceP2 = 2\nSourceP8 = 0\n");
  EXPECT_EQ(g_config.SourceP[1], 2);
  // Runs one step past both ends of the seats; -1 and 8 must simply answer no.
  for (int p = -1; p <= 8; p++) EXPECT_EQ(ConfigHasPlayerSource(p), p == 1 || p == 7) << p;
  ParseText("[Controller]\n");
  EXPECT_FALSE(ConfigHasPlayerSource(1));  // cleared on every read
  EXPECT_EQ(g_config.SourceP[1], 0);
}

// ---- Includes and FIFOs ----

TEST_F(ConfigTest, IncludeIsRelativeToTheIncludingFile) {
  // The files sit in cfg/ while the test runs one level above it, so a name looked up from the
  // working directory would not be found.
  WriteText("cfg/other.ini", "[Sound]\nVolume = 12\n");
  WriteText("cfg/my file.ini", "[Graphics]\nWindowScale = 4\n");
  WriteText("cfg/sectionless.ini", "AudioSamples = 1024\n");
  WriteText("cfg/config.ini",
            "[General]\n"
            "!include other.ini\n"
            "Autosave = 1\n"  // still [General] after the include
            "!include \"my file.ini\"\n"
            "!include sectionless.ini\n"
            "!include missing.ini\n"
            "!Include other.ini\n");  // not an include: upper case
  // The one capture spans the whole tree of includes, so the expected text also fixes the order of
  // messages: those of an included file appear where its !include line stands.
  testing::internal::CaptureStderr();
  ParseConfigFile("cfg/config.ini");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_config.Volume, 12);
  // An include has its own current section and the includer's comes back afterwards. If [Graphics]
  // or [Sound] leaked out of an included file, Autosave would be an unknown key here.
  EXPECT_TRUE(g_config.Autosave);
  EXPECT_EQ(g_config.WindowScale, 4);
  EXPECT_EQ(g_config.AudioSamples, 512);  // the included file starts without a section
  EXPECT_EQ(err,
            "cfg/sectionless.ini:1: Expecting [section]\n"
            "Warning: Unable to read cfg/missing.ini\n"
            "cfg/config.ini:7: Expecting 'key=value'\n");
}

TEST_F(ConfigTest, IncludeChainStopsBelowTheNestingLimit) {
  // f0 includes f1, ..., f11 includes f12: thirteen files.
  for (int i = 0; i <= 12; i++) {
    // Volume is set before the include line, so each deeper file overwrites the one that named it,
    // and the final value tells how far the chain was followed.
    std::string text = "[Sound]\nVolume = " + std::to_string(i) + "\n";
    if (i < 12) text += "!include f" + std::to_string(i + 1) + ".ini\n";
    WriteText("chain/f" + std::to_string(i) + ".ini", text);
  }
  testing::internal::CaptureStderr();
  ParseConfigFile("chain/f0.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Unable to read chain/f12.ini\n");
  EXPECT_EQ(g_config.Volume, 11);  // twelve files read, the thirteenth refused
}

TEST_F(ConfigTest, IncludeOfItselfEnds) {
  // Volume stands after the include line, so reading 7 shows that a refused include costs that
  // line alone and the rest of the file is still read.
  WriteText("self.ini", "[Sound]\n!include self.ini\nVolume = 7\n");
  testing::internal::CaptureStderr();
  ParseConfigFile("self.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Not including self.ini: it is already being read (include loop)\n");
  EXPECT_EQ(g_config.Volume, 7);
}

// Runs `body` in a child process so that a read or write that never ends
// fails the test instead of hanging it: `volume` is the child's exit code
// (what `body` returns), its standard error is kept in `err`. The wait is a
// safety bound only.
struct BoundedRead {
  // True only for a child that came to its own exit. It stays false when fork fails, when a signal
  // ends the child and when the time runs out.
  bool finished = false;
  // An exit code carries 8 bits, so a body may return 0 to 255; -1 can therefore never come from
  // the child. 200 is already used for a failed set-up of standard error.
  int volume = -1;
  std::string err;
};

// Starts the child with fork, so the body sees a copy of the record, the tables and the working
// directory. Whatever it changes in memory is lost with the child; the exit code, the captured
// text and files on disk are what comes back.
static BoundedRead RunInChild(const std::function<int()> &body) {
  BoundedRead r;
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard error goes to a file because a pipe holds a limited amount: with nobody reading
    // while the parent waits, a child that prints a lot would block and look like an endless read.
    const int fd = open("child_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(200);
    // Uses _exit and not exit or return, so the child neither runs the test program's exit
    // handlers nor carries on with the tests that follow. It also leaves alone the buffered output
    // inherited from the parent, which would otherwise be printed twice.
    _exit(body());
  }
  if (pid < 0) return r;
  int status = 0;
  // 60000 / 5 gives up to 12000 looks at the child with 5 ms between them, about a minute. WNOHANG
  // makes waitpid return at once, without which the limit would have no effect.
  for (int waited_ms = 0; waited_ms < 60000; waited_ms += 5) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      r.finished = WIFEXITED(status);
      r.volume = r.finished ? WEXITSTATUS(status) : -1;
      r.err = read_text_file("child_stderr.txt");
      return r;
    }
    usleep(5000);
  }
  // The second waitpid may block, but not for long: a killed child ends, and it has to be
  // collected to leave no zombie process. `finished` stays false.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  r.err = read_text_file("child_stderr.txt");
  return r;
}

TEST_F(ConfigTest, IncludesThatRepeatFilesStayBounded) {
  // 700 * 1024 is 716800 bytes. One copy fits below the 1048576 named in the warning and two do
  // not, so the second include of big.ini is the one refused.
  const std::string big(700 * 1024, '#');  // one comment line, read as nothing
  struct Case {
    const char *name;
    // Runs after the clean-up at the top of the loop. The ASSERT macros need a function that
    // returns void, and on failure they leave this lambda, not the whole test.
    std::function<void()> make;  // writes top.ini and what it includes
    int volume;                  // what the read leaves in Volume
    // Compared as a part of the output, so a case may give just the end of a line and leave out a
    // number that stands before it.
    std::string warning;         // a line the read must print
    size_t warnings;             // how often
  };
  const std::string loop = "Warning: Not including ";
  const Case cases[] = {
      // Four lines that once grew to 3^11 reads.
      {"self three times",
       [] { WriteText("top.ini", "[Sound]\n!include top.ini\n!include top.ini\n!include top.ini\n"); }, 100,
       loop + "top.ini: it is already being read (include loop)\n", 3},
      {"two files in a ring",
       [] {
         // Volume is set ahead of the include here, so the 12 from b.ini comes later and stays.
         // b.ini names top.ini twice while that is still open, which gives the two warnings.
         WriteText("top.ini", "[Sound]\nVolume = 11\n!include b.ini\n");
         WriteText("b.ini", "[Sound]\nVolume = 12\n!include top.ini\n!include top.ini\n");
       },
       12, loop + "top.ini: it is already being read (include loop)\n", 2},
      {"itself under another name",
       [] {
         // The outer file is opened as top.ini, a link to sub/top.ini, and then includes
         // sub/top.ini. The two names differ as text, so the loop is found only if the reader
         // recognises the file behind them.
         WriteText("sub/top.ini", "[Sound]\nVolume = 13\n!include sub/top.ini\n");
         ASSERT_EQ(symlink("sub/top.ini", "top.ini"), 0);
       },
       13, loop + "sub/top.ini: it is already being read (include loop)\n", 1},
      // No loop, but each level names the next twice: 2^12 - 1 reads.
      {"doubling chain",
       [] {
         // Each file starts at most two more reads, yet the total doubles from level to level: 1 +
         // 2 + 4 + ... up to 2048 for f11.ini.
         WriteText("top.ini", "[Sound]\nVolume = 14\n!include f1.ini\n!include f1.ini\n");
         // With top.ini this makes twelve levels, which the nesting limit still admits, and no
         // file includes itself. What stops the read has to be the bound on the number of files.
         for (int i = 1; i <= 11; i++) {
           const std::string next = "f" + std::to_string(i + 1) + ".ini";
           WriteText("f" + std::to_string(i) + ".ini",
                     i < 11 ? "[General]\n!include " + next + "\n!include " + next + "\n" : "[General]\n");
         }
       },
       14, "configuration files in one read\n", 1},
      {"bytes past the bound",
       [&big] {
         WriteText("big.ini", big + "\n");
         WriteText("top.ini", "[Sound]\n!include big.ini\n!include big.ini\nVolume = 15\n");
       },
       15, "Warning: Not reading big.ini: the configuration files of one read would pass 1048576 bytes\n", 1},
      {"a FIFO is not opened",
       [] {
         // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody
         // does here, so a reader that tried would hang and the case would end on the time limit.
         ASSERT_EQ(mkfifo("pipe.ini", 0644), 0);
         WriteText("top.ini", "[Sound]\n!include pipe.ini\nVolume = 16\n");
       },
       16, "Warning: Unable to read pipe.ini\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("sub");
    // The link left by an earlier case has to go before the next top.ini is written, or the text
    // would be written through the link. Removing a link does not touch its target, and names that
    // do not exist are no error.
    for (const char *name : {"top.ini", "b.ini", "big.ini", "pipe.ini"}) std::filesystem::remove(name);
    c.make();
    // Volume lies between 0 and 100 after a read, so it fits the child's exit code.
    const BoundedRead r = RunInChild([] {
      ParseConfigFile("top.ini");
      return g_config.Volume;
    });
    EXPECT_TRUE(r.finished) << r.err.substr(0, 400);
    // Without a finished child there is no value to compare; the remaining cases still run.
    if (!r.finished) continue;
    EXPECT_EQ(r.volume, c.volume);
    EXPECT_EQ(count_of(r.err, c.warning), c.warnings) << r.err.substr(0, 400);
    EXPECT_LT(r.err.size(), 2000u) << r.err.substr(0, 400);  // a few lines, not one per repeat
  }
}

TEST_F(ConfigTest, FifosAreNeitherReadNorReplaced) {
  // The local file's place is taken by a FIFO. If the reload waited for it, the child would not
  // return, and the bounded run turns that into a failure.
  ASSERT_EQ(mkfifo("config.local.ini", 0644), 0);
  WriteText("config.ini", "[KeyMap]\nScreenshot = F9\n");
  BoundedRead r = RunInChild([] {
    ConfigReloadKeyMap("config.ini");
    // The command id travels as the exit code, so this check depends on the id being below 256.
    return FindCmdForSdlKey(SDLK_F9, 0);
  });
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.volume, kKeys_Screenshot);

  // Every writer leaves a FIFO in the file's place alone.
  ASSERT_EQ(mkfifo("pipe.ini", 0644), 0);
  WriteText("old.ini", "[GamepadMap]\nGamepadDeadzone = 10000\n");
  // The first two writers give 0 whatever happens, so for them the warning and the file type below
  // are the real checks. The third one also tests its result, -1 for a write that failed.
  const std::function<int()> writers[] = {
      [] { WriteConfigFile("pipe.ini"); return 0; },
      [] { UpdateConfigFile("pipe.ini", kConfigUpdate_Volume); return 0; },
      [] {
        ParseConfigFile("old.ini");  // a migration to write (in the child only)
        return WriteConfigMigrations("pipe.ini") == -1 ? 0 : 1;
      },
  };
  for (const auto &writer : writers) {
    r = RunInChild(writer);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.volume, 0);
    EXPECT_EQ(r.err, "Warning: unable to write config file pipe.ini: it is not a regular file\n");
    struct stat st;
    // A writer that renames a finished temporary file into place would remove the FIFO without
    // ever opening it, so its type is looked at again after each writer.
    ASSERT_EQ(stat("pipe.ini", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // not replaced by a regular file
  }
}

// ---- Writing ----

// A file that names every key the writer owns (two seats, no rewind keys)
// with the values they read as, among comments, unknown keys and sections.
const char kFullFile[] =
    "# My settings\n"
    "[General]\n"
    "Autosave = 0   # keep this comment\n"
    "SkipLauncher = 1\n"
    "RunAhead = 0\n"
    "SomethingNew = hello\n"
    "\n"
    "[Graphics]\n"
    "WindowSize = 1280x720\n"
    "WindowScale = 2\n"
    "Fullscreen = 1\n"
    "DisplayAspect = 8:7\n"
    "OutputMethod = OpenGL\n"
    "LinearFiltering = 1\n"
    "IntegerScale = 0\n"
    "Shader = shaders/crt.glslp\n"
    "Widescreen = 0\n"
    "FrameBlend = 1\n"
    "VSync = adaptive\n"
    "Renderer = auto\n"
    "\n"
    "[Video]\n"
    "Vsync = 0\n"
    "Strange = yes\n"
    "[Emulation]\n"
    "LinearFilter = 0\n"
    "[Features]\n"
    "Cheats = on\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "AudioFreq = 48000\n"
    "Volume = 80\n"
    "[KeyMap]\n"
    "Pause = Shift+p\n"
    "VolumeUp = Keypad +\n"
    "[GamepadMap]\n"
    "EnableGamepad1 = true\n"
    "EnableGamepad2 = false\n"
    "EnableGamepad3 = true\n"
    "GamepadDeadzone = 4000\n"
    "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "[Netplay]\n"
    "PlayerName = Ada\n"
    "[Controller]\n"
    "SourceP1 = 1\n"
    "SourceP2 = 2\n"
    "SourceP3 = 2\n"
    "[Controller.MyPad]\n"
    "SourceP1 = 2\n"
    "Volume = 3\n"
    "[Rewind]\n"
    "Enabled = 0\n";

TEST_F(ConfigTest, RewriteKeepsEverythingWhenNothingChanged) {
  // Just two lines are reported. 'Strange' in [Video] and the keys of [Controller.MyPad] are
  // unknown too, but those sections accept any key in silence.
  std::string err = ParseText(kFullFile);
  EXPECT_EQ(err,
            "config.ini:6: Can't parse 'SomethingNew'\n"
            "config.ini:28: Can't parse 'Cheats'\n");
  // [Video] and [Emulation] come after [Graphics] and override two of its
  // keys; put back the values the writer's own lines say.
  EXPECT_EQ(g_config.VSync, 0);
  EXPECT_FALSE(g_config.LinearFiltering);
  // The file holds VSync twice, adaptive in [Graphics] and 0 in [Video], and the record has room
  // for one. The writer owns the [Graphics] line, so without this it would change "adaptive" to
  // the 0 that was read last. LinearFiltering has the same conflict with [Emulation].
  g_config.VSync = 2;
  g_config.LinearFiltering = true;
  // A comparison of the whole file: no key may be added, moved or respelled. The lines of seat 3
  // and those under [Controller.MyPad] pass through as text, although they carry names the writer
  // uses for other lines.
  EXPECT_EQ(Rewrite(kFullFile), kFullFile);
  EXPECT_TRUE(temp_files_left("config.ini").empty());
}

TEST_F(ConfigTest, RewriteReplacesOnlyOwnedLinesInPlace) {
  ParseText(kFullFile);
  // Brings the record back in line with the two [Graphics] lines, so that the changes below are
  // the only differences left between record and file.
  g_config.VSync = 2;
  g_config.LinearFiltering = true;
  g_config.Volume = 55;
  g_config.Fullscreen = 0;
  g_config.SourceP[2] = 1;  // seat 3 is not the writer's with two seats
  g_config.EnableGamepad[2] = false;
  std::string want = kFullFile;
  want.replace(want.find("Volume = 80"), 11, "Volume = 55");
  want.replace(want.find("Fullscreen = 1"), 14, "Fullscreen = 0");
  // Seat 3 was changed in the record but not in `want`: EnableGamepad3 = true and SourceP3 = 2
  // must remain as the file has them.
  EXPECT_EQ(Rewrite(kFullFile), want);
}

TEST_F(ConfigTest, ReplacedLineLosesItsTrailingCommentAndCommentedKeysComeAlive) {
  g_config.Volume = 64;
  // A string literal lives as long as the program, so the record may point at it without a copy.
  g_config.Shader = "presets/scanlines.glslp";
  // The volume line is found in spite of its indent, lower case and missing spaces, and comes back
  // in the writer's own form. A commented-out key serves as the place for the live one.
  // "#Shaderish" must stay a comment: names are compared whole, not by their beginning.
  const std::string before =
      "[Sound]\n"
      "  volume=10 # old\n"
      "[Graphics]\n"
      "# Shader = shaders/old.glslp\n"
      "#Shaderish = 1\n";
  std::string after = Rewrite(before);
  // The two pieces are searched for one at a time, since the rewrite also adds the missing rows
  // and the complete text is not the subject here.
  EXPECT_NE(after.find("[Sound]\nVolume = 64\n"), std::string::npos) << after;
  EXPECT_NE(after.find("[Graphics]\nShader = presets/scanlines.glslp\n#Shaderish = 1\n"),
            std::string::npos)
      << after;
}

TEST_F(ConfigTest, MissingNetplaySectionIsAppendedAtTheEnd) {
  ParseText(kFullFile);
  g_config.VSync = 2;
  g_config.LinearFiltering = true;
  std::string before = kFullFile;
  size_t at = before.find("[Netplay]\nPlayerName = Ada\n");
  before.erase(at, strlen("[Netplay]\nPlayerName = Ada\n"));
  // The read had stored "Ada". With an empty name the row is still written, as "PlayerName = "
  // with a space at its end.
  g_config.PlayerName[0] = 0;
  std::string after = Rewrite(before);
  // The section returns at the end of the file and not where it was cut out, with one empty line
  // in front of its header.
  EXPECT_EQ(after, before + "\n[Netplay]\nPlayerName = \n");
}

TEST_F(ConfigTest, MissingRowsGoToTheEndOfTheirSection) {
  ParseText("");
  // A section reaches to the next header, so the comment about graphics still belongs to [Sound],
  // and the new sound rows go below it. The update of single keys places a missing key
  // differently, ahead of the section's closing blank lines.
  const std::string before =
      "[Sound]\n"
      "EnableAudio = 1\n"
      "\n"
      "# next comes graphics\n"
      "[Graphics]\n"
      "WindowScale = 3\n";
  // The added values come from the record after an empty read, hence the reset values such as
  // AudioFreq = 32040 and Volume = 100. Keys that the writer does not own, WindowSize and Autosave
  // among them, are not added.
  EXPECT_EQ(Rewrite(before),
            "[Sound]\n"
            "EnableAudio = 1\n"
            "\n"
            "# next comes graphics\n"
            "AudioFreq = 32040\n"
            "Volume = 100\n"
            "[Graphics]\n"
            "WindowScale = 3\n"
            // Graphics' own missing rows follow its last line...
            "Fullscreen = 0\nDisplayAspect = 4:3\nOutputMethod = SDL\nLinearFiltering = 0\n"
            "IntegerScale = 0\nShader = \nWidescreen = 0\nFrameBlend = 0\nVSync = 1\n"
            "Renderer = auto\n"
            // ...then the absent sections, in row order.
            "\n[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = true\nGamepadDeadzone = 3277\n"
            "\n[General]\nSkipLauncher = 0\nRunAhead = 0\n"
            "\n[Netplay]\nPlayerName = \n"
            "\n[Controller]\nSourceP1 = 1\nSourceP2 = 0\n");
}

TEST_F(ConfigTest, MissingFileIsWrittenWithEveryOwnedKey) {
  ParseText("");
  // ParseText has just written an empty config.ini; it must go, so that the writer meets a missing
  // file and not an empty one.
  std::filesystem::remove("config.ini");
  WriteConfigFile("config.ini");
  std::string text = read_text_file("config.ini");
  // Sections are appended with an empty line before the header even when nothing stands above
  // them, so a file made from nothing begins with a line break.
  EXPECT_EQ(text.rfind("\n[Graphics]\nWindowScale = 3\n", 0), 0u) << text;
  // Read back, it gives the same settings.
  HostConfig before = g_config;
  ParseConfigFile("config.ini");
  EXPECT_EQ(g_config.Volume, before.Volume);
  EXPECT_EQ(g_config.AudioFreq, before.AudioFreq);
  EXPECT_EQ(g_config.WindowScale, 3);
  EXPECT_EQ(g_config.VSync, before.VSync);
}

TEST_F(ConfigTest, WriterLeavesSeatsBeyondTheTitlesPlayersAlone) {
  // This test relies on two pad seats being in force. ConfigSetPadSeats changes that number for
  // the whole process, so a test that raises it has to set it back to 2.
  ParseText("");
  g_config.EnableGamepad[2] = true;
  g_config.SourceP[3] = 2;
  // The file says the opposite of the record for seat 4, so a writer that touched these lines
  // would be noticed.
  const std::string before = "[GamepadMap]\nEnableGamepad4 = false\n[Controller]\nSourceP4 = 0\n";
  std::string after = Rewrite(before);
  EXPECT_NE(after.find("EnableGamepad4 = false\n"), std::string::npos);
  EXPECT_NE(after.find("SourceP4 = 0\n"), std::string::npos);
  // Looks for the record's values under seats 3 to 8; none of them may show up, neither in a
  // changed line nor in an added one.
  for (int p = 3; p <= 8; p++) {
    EXPECT_EQ(after.find("EnableGamepad" + std::to_string(p) + " = true"), std::string::npos);
    EXPECT_EQ(after.find("SourceP" + std::to_string(p) + " = 2"), std::string::npos);
  }
  // Seat 3 has no line in the file, and the true in the record must not bring one into being.
  EXPECT_EQ(after.find("EnableGamepad3"), std::string::npos);
}

TEST_F(ConfigTest, CrlfBecomesLfAndDuplicatesKeepTheSecondLine) {
  ParseText("");
  g_config.Volume = 90;
  // A full rewrite turns CR LF into LF throughout, unlike UpdateConfigFile, which keeps the line
  // ends it finds.
  std::string after = Rewrite("[Sound]\r\nVolume = 10\r\nVolume = 20\r\n# note\r\n");
  EXPECT_EQ(after.find('\r'), std::string::npos);
  // The first of the two Volume lines takes the record's 90 and the second is kept as written.
  EXPECT_EQ(after.rfind("[Sound]\nVolume = 90\nVolume = 20\n# note\n", 0), 0u) << after;
  ParseConfigFile("config.ini");
  EXPECT_EQ(g_config.Volume, 20);  // the second line is read last
}

TEST_F(ConfigTest, MsuLinesAreDroppedFromSound) {
  ParseText("");
  // Msu1Enabled and Msu1Dir are removed from [Sound], even when commented out. The other two lines
  // mark the limits of the rule: Msu1Directory merely begins with such a name, and the Msu1Dir
  // under [General] is in another section.
  std::string after = Rewrite(
      "[Sound]\nMsu1Enabled = 1\n# Msu1Dir = msu\nMsu1Directory = x\n[General]\nMsu1Dir = y\n");
  EXPECT_EQ(after.find("Msu1Enabled"), std::string::npos);
  EXPECT_EQ(after.find("# Msu1Dir"), std::string::npos);
  EXPECT_NE(after.find("Msu1Directory = x\n"), std::string::npos);  // another key
  EXPECT_NE(after.find("[General]\nMsu1Dir = y\n"), std::string::npos);  // another section
}

TEST_F(ConfigTest, LongLinesAndLongValuesSurviveWhole) {
  ParseText("");
  // 5002 characters of comment and a path of 914 are there to show that neither reading nor
  // writing cuts a line at a fixed length.
  std::string long_comment = "# " + std::string(5000, 'c');
  std::string long_path = "shaders/" + std::string(900, 'p') + ".glslp";
  // The record borrows the string's memory, so long_path has to stay alive and unchanged until
  // Rewrite has finished.
  g_config.Shader = long_path.c_str();
  std::string after = Rewrite("[Graphics]\n" + long_comment + "\nSomething = 1\n");
  EXPECT_EQ(after.rfind("[Graphics]\n" + long_comment + "\nSomething = 1\n", 0), 0u);
  EXPECT_NE(after.find("Shader = " + long_path + "\n"), std::string::npos);
}

TEST_F(ConfigTest, LineBreaksInValuesCannotAddLines) {
  ParseText("");
  // Written out as it is, this name would close its own line and add an Autosave setting under
  // [General]. The writer ends the value at the first line break, which leaves "Eve".
  strcpy(g_config.PlayerName, "Eve\n[General]\nAutosave = 1");
  std::string after = Rewrite("[Netplay]\nPlayerName = x\n");
  EXPECT_EQ(after.rfind("[Netplay]\nPlayerName = Eve\n", 0), 0u) << after;
  EXPECT_EQ(after.find("Autosave"), std::string::npos);
}

// What shut-down writes after the player changed the volume or the
// fullscreen mode: those lines alone, every other byte as it was.
TEST_F(ConfigTest, QuitKeepsTheDefaultFileButItsChangedVolume) {
  // Starts from the file a new player has, which is full of comments, so the final comparison
  // shows that they survive the update.
  ASSERT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), 1);
  g_config.IntegerScale = true;
  ParseConfigFile(nullptr);
  g_config.Volume = 75;
  // A null path means config.ini here as well, which the check of that file confirms.
  UpdateConfigFile(nullptr, kConfigUpdate_Volume);
  std::string want = kDefaultConfigIniContent;
  want.replace(want.find("Volume = 100\n"), 13, "Volume = 75\n");
  EXPECT_EQ(read_text_file("config.ini"), want);  // comments kept, no key added
  EXPECT_TRUE(temp_files_left("config.ini").empty());
}

TEST_F(ConfigTest, QuitUpdateWritesOnlyTheChangedSettings) {
  struct Case {
    const char *name;
    std::string before;
    // A set of kConfigUpdate_ bits, combined with |. With 0 the file must stay as it is.
    uint32_t which;
    std::string after;
  };
  static const char kNulLine[] = "PlayerName = Ada\0Lovelace\n";
  // sizeof counts the embedded NUL and the terminator; subtracting 1 drops the terminator and
  // keeps the rest. Building the string without a length would stop after "Ada".
  const std::string nul_line(kNulLine, sizeof kNulLine - 1);
  // A chosen line is rewritten as a whole: "Volume=30" gains its spaces and "# windowed" is lost.
  // Around it nothing moves, so CR LF stays and a last line without a line end remains without
  // one. Unlike the full rewrite, this update does not turn a commented-out key into a live one
  // but adds a new line.
  const Case cases[] = {
      {"both in place, the rest untouched",
       "# mine\n[Graphics]\nFullscreen = 0 # windowed\nShader = crt.glslp\n[Sound]\nAudioFreq = 32k\n"
       "Volume=30\n[Netplay]\n" + nul_line,
       kConfigUpdate_Volume | kConfigUpdate_Fullscreen,
       "# mine\n[Graphics]\nFullscreen = 1\nShader = crt.glslp\n[Sound]\nAudioFreq = 32k\n"
       "Volume = 45\n[Netplay]\n" + nul_line},
      {"volume alone leaves the fullscreen line",
       "[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 30\n", kConfigUpdate_Volume,
       "[Graphics]\nFullscreen = 0\n[Sound]\nVolume = 45\n"},
      {"CRLF lines keep their ends",
       "[Sound]\r\nEnableAudio = 1\r\nVolume = 30\r\n# note\r\n", kConfigUpdate_Volume,
       "[Sound]\r\nEnableAudio = 1\r\nVolume = 45\r\n# note\r\n"},
      {"missing key goes after the last line of its section, before the blank lines",
       "[Sound]\nEnableAudio = 1\n\n[KeyMap]\nPause = p", kConfigUpdate_Volume,
       "[Sound]\nEnableAudio = 1\nVolume = 45\n\n[KeyMap]\nPause = p"},
      {"missing key of the last section, blank lines at the end", "[Sound]\nEnableAudio = 1\n\n\n",
       kConfigUpdate_Volume, "[Sound]\nEnableAudio = 1\nVolume = 45\n\n\n"},
      {"missing section is added at the end",
       "[KeyMap]\nPause = p", kConfigUpdate_Fullscreen, "[KeyMap]\nPause = p\n\n[Graphics]\nFullscreen = 1\n"},
      {"comments stay comments",
       "[Sound]\n# Volume = 50 (too loud)\nVolume = 30\n[Graphics]\n#Fullscreen = 2\n",
       kConfigUpdate_Volume | kConfigUpdate_Fullscreen,
       "[Sound]\n# Volume = 50 (too loud)\nVolume = 45\n[Graphics]\n#Fullscreen = 2\nFullscreen = 1\n"},
      {"last line without a line end",
       "[Sound]\nVolume = 30", kConfigUpdate_Volume, "[Sound]\nVolume = 45"},
      {"nothing chosen writes nothing", "[Sound]\nVolume = 30\n", 0, "[Sound]\nVolume = 30\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParseText("");
    // Values that differ from the file's own lines: only the chosen ones may land.
    g_config.Volume = 45;
    g_config.Fullscreen = 1;
    g_config.AudioFreq = 32;
    g_config.Shader = nullptr;
    g_config.PlayerName[0] = 0;
    // Written after the record is filled and never parsed, so the two disagree on purpose.
    // AudioFreq is 32 in the record and 32k in the file; a writer that also wrote keys not chosen
    // would change that line.
    WriteText("config.ini", c.before);
    UpdateConfigFile("config.ini", c.which);
    EXPECT_EQ(read_text_file("config.ini"), c.after);
  }
  // A missing file gets just the chosen line.
  std::filesystem::remove("config.ini");
  UpdateConfigFile("config.ini", kConfigUpdate_Volume);
  // The new file holds the one chosen key, not the complete set of rows that WriteConfigFile would
  // put there.
  EXPECT_EQ(read_text_file("config.ini"), "\n[Sound]\nVolume = 45\n");
  // One that is there but cannot be read is left alone.
  std::filesystem::remove("config.ini");
  // A folder exists under the name but cannot be read as a file. It must not be taken for a
  // missing file, which would be created.
  std::filesystem::create_directory("config.ini");
  testing::internal::CaptureStderr();
  UpdateConfigFile("config.ini", kConfigUpdate_Volume);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file config.ini: it is a folder\n");
  EXPECT_TRUE(std::filesystem::is_directory("config.ini"));
}

// Empty lines are kept as they are wherever they stand, the first line of the
// file and the first thing the rewrite emits included.
TEST_F(ConfigTest, RewriteKeepsLeadingEmptyLines) {
  ParseText("");
  // The first text ends in a broken header without a line end; it has to be kept like any other
  // line the writer does not know.
  const char *const cases[] = {"\n[Sh", "\n\n[Sound]\n", "\r\n[Graphics]\n\nSomething = 1\n"};
  for (const char *before : cases) {
    SCOPED_TRACE(before);
    std::string expected = before;
    // The rewrite closes the last line, so the expected text needs a line end as well.
    if (expected.back() != '\n') expected += '\n';
    // Deletes the CR at the very start. One deletion is enough, because the other lines of that
    // case already end in LF.
    if (expected.rfind("\r\n", 0) == 0) expected.erase(0, 1);  // CR LF lines end in LF
    const std::string after = Rewrite(before);
    // Everything before the first '[' consists of empty lines, so `head` is also their number: 1
    // for "\n[Sh" and 2 for "\n\n[Sound]\n".
    const size_t head = expected.find('[');
    EXPECT_EQ(after.substr(0, head), expected.substr(0, head)) << after;
    // Beyond the empty lines just the header line is looked for, since the rewrite adds rows after
    // it.
    EXPECT_NE(after.find(expected.substr(head, expected.find('\n', head) - head)), std::string::npos) << after;
  }
}

TEST_F(ConfigTest, UnreadableExistingFileIsNotReplaced) {
  std::filesystem::create_directory("config.ini");
  testing::internal::CaptureStderr();
  WriteConfigFile("config.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unable to write config file config.ini: it is a folder\n");
  // Checked along with the message, because a warning alone would not show that the folder is
  // still in its place.
  EXPECT_TRUE(std::filesystem::is_directory("config.ini"));
  EXPECT_TRUE(temp_files_left("config.ini").empty());
}

TEST_F(ConfigTest, UnwritablePlaceWarns) {
  ParseText("");
  testing::internal::CaptureStderr();
  // The lock file lies beside the configuration file, so a missing directory already fails at the
  // lock, and the warning names the lock and the system's reason.
  WriteConfigFile("no/such/dir/config.ini");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unable to write config file no/such/dir/config.ini: its lock no/such/dir/config.ini.lock could "
            "not be taken: No such file or directory\n");
}

// ---- Two writers ----

// config.ini as the writers below find it, and each writer with the one
// line it changes: the in-game menu (and the shut-down write, the same
// function), the launcher's hand-back and the launcher's one-key writer.
const char kSharedFile[] =
    "# my settings\n"
    "[Graphics]\n"
    "Fullscreen = 0\n"
    "WindowScale = 2\n"
    "[Sound]\n"
    "Volume = 80\n"
    "[KeyMap]\n"
    "Turbo = Tab\n";

// A writer paired with the one text change it makes to kSharedFile. Each `from` occurs once in
// that file and no two overlap, so the changes can be combined in any order.
struct ConfigWriter {
  const char *name;
  bool (*write)();  // true when the writer reports success
  const char *from, *to;
};

const ConfigWriter kMenuVolume = {"the menu's Volume",
                                  [] {
                                    // The writer sets its own field first, so it does the same
                                    // work in this process and in a forked child.
                                    g_config.Volume = 55;
                                    return UpdateConfigFile("config.ini", kConfigUpdate_Volume) == 1;
                                  },
                                  "Volume = 80", "Volume = 55"};
const ConfigWriter kHandBackFullscreen = {"the hand-back's Fullscreen",
                                          [] {
                                            // WriteConfigChanges writes what differs between the
                                            // earlier record and g_config. The copy makes every
                                            // other field equal, and setting both sides of
                                            // Fullscreen guarantees a difference whatever the
                                            // record held before.
                                            HostConfig before = g_config;
                                            before.Fullscreen = 0;
                                            g_config.Fullscreen = 1;
                                            return WriteConfigChanges("config.ini", before) == 1;
                                          },
                                          "Fullscreen = 0", "Fullscreen = 1"};
const ConfigWriter kLauncherHotkey = {"the launcher's Turbo key",
                                      [] { return ini_write_key("config.ini", "KeyMap", "Turbo", "F5"); },
                                      "Turbo = Tab", "Turbo = F5"};

std::string SharedFileWith(std::initializer_list<const ConfigWriter *> writers) {
  std::string text = kSharedFile;
  // A `from` that is not in the text makes replace throw, so an outdated entry cannot go
  // unnoticed.
  for (const ConfigWriter *w : writers) text.replace(text.find(w->from), strlen(w->from), w->to);
  return text;
}

// The shorter lock wait of a test that holds the lock itself.
struct ShortLockWait {
  explicit ShortLockWait(int ms) { ini_set_lock_wait_ms(ms); }
  // Runs on every way out of the test, including the early return of a failed ASSERT, so the short
  // wait does not carry over to the tests that follow.
  ~ShortLockWait() { ini_set_lock_wait_ms(-1); }
};

// A writer held between its read and its rename while a second process
// writes another key: the second waits for the lock, re-reads, and both
// changes are in the file.
TEST_F(ConfigTest, TwoWritersInterleavedKeepBothChanges) {
  // `held` runs in this process and is stopped at `step`; `other` runs in a child process during
  // the pause. The cases include writers in both roles, since either side could be the one that
  // loses a change.
  struct Case {
    const ConfigWriter *held;
    PlatformWriteStep step;
    const ConfigWriter *other;
  };
  const Case cases[] = {
      {&kHandBackFullscreen, PlatformWriteStep::kPublish, &kMenuVolume},
      {&kMenuVolume, PlatformWriteStep::kCreate, &kHandBackFullscreen},
      {&kLauncherHotkey, PlatformWriteStep::kPublish, &kMenuVolume},
      {&kMenuVolume, PlatformWriteStep::kPublish, &kLauncherHotkey},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.held->name) + " held at " + (c.step == PlatformWriteStep::kCreate ? "create" : "publish") +
                 ", " + c.other->name + " in another process");
    // Without this the values set by the writers of an earlier case would still be in the record,
    // and the child would inherit them too.
    memset(&g_config, 0, sizeof(g_config));
    WriteText("config.ini", kSharedFile);
    bool held_ok = false;
    // The writer in this process can report through held_ok, but a change made by the child stays
    // in the child's memory. Its success therefore comes back as an exit code, 0 for yes.
    const InterleaveResult r = run_interleaved(
        "config.ini", c.step, [&] { held_ok = c.held->write(); }, [&] { return c.other->write() ? 0 : 1; });
    EXPECT_TRUE(r.paused);
    // Shows that the two writers really overlapped. If the child had merely run after the first
    // one was done, both changes would be there even without a lock.
    EXPECT_TRUE(r.child_waited) << "the second writer did not wait for the lock";
    EXPECT_TRUE(held_ok);
    EXPECT_EQ(r.child_exit, 0);
    // The second writer has to read the file after it gets the lock. Had it kept a text read
    // earlier, its rename would put back the old line of the first writer.
    EXPECT_EQ(read_text_file("config.ini"), SharedFileWith({c.held, c.other}));
    EXPECT_TRUE(temp_files_left("config.ini").empty());
  }
}

// The lock held by someone else for the whole wait: every writer reports
// failure with the reason and the file keeps its bytes.
TEST_F(ConfigTest, AWriterThatCannotTakeTheLockWritesNothingAndSaysWhy) {
  // The same 20 appears in the expected messages below, so the two must be changed together.
  ShortLockWait wait(20);
  PlatformFileLock held;
  // The test holds the lock in its own process, and the writers called below in that same process
  // must still find it taken.
  ASSERT_EQ(platform_lock(platform_lock_path_for("config.ini"), PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  const std::string why = "another program is writing it (its lock config.ini.lock stayed taken for 20 ms)";
  const std::string config_warning = "Warning: unable to write config file config.ini: " + why + "\n";
  struct Case {
    const char *name;
    std::function<bool()> write;
    std::string err;
  };
  const Case cases[] = {
      {kMenuVolume.name, kMenuVolume.write, config_warning},
      {kHandBackFullscreen.name, kHandBackFullscreen.write, config_warning},
      {kLauncherHotkey.name, kLauncherHotkey.write,
       "[settings] Could not write Turbo = F5 in [KeyMap] of config.ini: " + why + "\n"},
      {"the full rewrite",
       [] {
         // WriteConfigFile's outcome is not examined here, so the lambda returns a fixed false to
         // satisfy the common check. For this case the warning and the unchanged bytes are what
         // counts.
         WriteConfigFile("config.ini");
         return false;
       },
       config_warning},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The writers set their fields before they ask for the lock, so a failed case still leaves its
    // value in the record.
    memset(&g_config, 0, sizeof(g_config));
    WriteText("config.ini", kSharedFile);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.write());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(read_text_file("config.ini"), kSharedFile);
    // A writer that prepared its new file before asking for the lock would leave that file behind
    // here.
    EXPECT_TRUE(temp_files_left("config.ini").empty());
  }
  // A new file is not made while another writer may be making one.
  std::filesystem::remove("config.ini");
  testing::internal::CaptureStderr();
  // Called with the lock still taken. The result has to be -1 and not 0, since no file is there
  // that could have been left as it is.
  EXPECT_EQ(ConfigGenerateDefaultFile("config.ini", nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), config_warning);
  EXPECT_FALSE(std::filesystem::exists("config.ini"));
}

}  // namespace

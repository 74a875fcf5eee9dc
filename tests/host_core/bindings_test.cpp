#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "host/config_file.h"
#include "host/key_bindings.h"

namespace {

class BindingsTest : public ConfigDirTest {
 protected:
  // Rebuilds one table from a file holding only the given lines of its
  // section; returns the messages on standard error.
  std::string ReloadKeys(const std::string &keymap_lines) {
    WriteText("binds.ini", "[KeyMap]\n" + keymap_lines);
    testing::internal::CaptureStderr();
    ConfigReloadKeyMap("binds.ini");
    return testing::internal::GetCapturedStderr();
  }
  std::string ReloadPads(const std::string &gamepad_lines) {
    WriteText("binds.ini", "[GamepadMap]\n" + gamepad_lines);
    testing::internal::CaptureStderr();
    ConfigReloadGamepadMap("binds.ini");
    return testing::internal::GetCapturedStderr();
  }
};

struct KeyExpect {
  SDL_Keycode key;
  uint32_t mods;
  int cmd;
};

struct KeyCase {
  const char *lines;
  const char *messages;
  std::vector<KeyExpect> expect;
};

// The defaults the host hands the launcher: the row's own file text when it
// names the default key, the modifiers and SDL's name otherwise, "" for a
// row without a default key or with several commands.
TEST(KeyRowDefaults, TextOfEachSingleCommandRow) {
  const struct {
    const char *row, *text;
  } kCases[] = {
      {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+r"},     {"Pause", "Shift+p"},   {"PauseDimmed", "p"},
      {"Turbo", "Tab"},             {"WindowBigger", "Ctrl+Up"}, {"VolumeUp", "Keypad +"}, {"DisplayPerf", "f"},
      {"ToggleRenderer", "r"},      {"ToggleWidescreen", "Alt+W"}, {"SaveStateMenu", "F11"}, {"Rewind", "F12"},
      {"Screenshot", ""},           {"Load", ""},             {"Controls", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(KeyRowDefaultText(FindKeyNameRow(c.row)), c.text);
  }
  EXPECT_EQ(KeyRowDefaultText(-1), "");
  EXPECT_EQ(KeyRowDefaultText(kKeyNameIdCount), "");
}

// The rows of several commands hand their defaults as a list, one item per
// command (the launcher tells by them whose key a key is).
TEST(KeyRowDefaults, ListOfEachRowOfSeveralCommands) {
  const struct {
    const char *row, *list;
  } kCases[] = {
      {"Load", "F1, F2, F3, F4, F5, F6, F7, F8, F9, F10"},
      {"Save", "Shift+F1, Shift+F2, Shift+F3, Shift+F4, Shift+F5, Shift+F6, Shift+F7, Shift+F8, Shift+F9, Shift+F10"},
      {"Controls", "Up, Down, Left, Right, Right Shift, Return, X, Z, S, A, C, V"},
      {"ControlsP2", ""},
      {"Reset", ""},
      {"Null", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(KeyRowDefaultList(FindKeyNameRow(c.row)), c.list);
  }
}

TEST_F(BindingsTest, KeyListsTable) {
  const KeyCase cases[] = {
      // An empty item leaves its position unbound; later ones still bind.
      {"Load = F1, , F3\n", "",
       {{SDLK_F1, 0, 25}, {SDLK_F2, 0, 0}, {SDLK_F3, 0, 27}, {SDLK_F1, KMOD_LSHIFT, 45}}},
      {"Load = F1, None, (unbound), F4\n", "", {{SDLK_F1, 0, 25}, {SDLK_F4, 0, 28}}},
      // A one-id row binds every key of its list.
      {"Pause = p, Shift+p\n", "",
       {{SDLK_p, 0, kKeys_Pause}, {SDLK_p, KMOD_RSHIFT, kKeys_Pause}}},
      // The state menu and rewind keys win over a slot, in either order.
      {"Load = F11\nSaveStateMenu = F11\n", "", {{SDLK_F11, 0, kKeys_SaveStateMenu}}},
      {"SaveStateMenu = F11\nLoad = F11\n", "", {{SDLK_F11, 0, kKeys_SaveStateMenu}}},
      {"Save = Shift+F12\nRewind = Shift+F12\n", "", {{SDLK_F12, KMOD_LSHIFT, kKeys_Rewind}}},
      // Null swallows a key, and the default that wanted it does not get it.
      {"Null = r\n", "", {{SDLK_r, 0, 0}, {SDLK_r, KMOD_LCTRL, kKeys_Reset}}},
      // Modifiers in any order and case; either side of the keyboard.
      {"Reset = shift+CTRL+r\n", "",
       {{SDLK_r, KMOD_RCTRL | KMOD_LSHIFT, kKeys_Reset}, {SDLK_r, KMOD_LCTRL, 0}}},
      {"Turbo = Alt+Tab\n", "", {{SDLK_TAB, KMOD_RALT, kKeys_Turbo}, {SDLK_TAB, 0, 0}}},
      // A modifier key alone is looked up without its own modifier.
      {"Turbo = Left Ctrl\n", "", {{SDLK_LCTRL, KMOD_LCTRL, kKeys_Turbo}}},
      {"Fullscreen = Bogus, Shift+Nope\n", "Unknown key: 'Bogus'\nUnknown key: 'Nope'\n",
       {{SDLK_RETURN, KMOD_LALT, 0}}},
      {"Reset = x\nTurbo = x\n", "Duplicate key: 'x'\n",
       {{SDLK_x, 0, kKeys_Reset}, {SDLK_TAB, 0, 0}}},
      // A default that is already taken is refused silently.
      {"Reset = f\n", "", {{SDLK_f, 0, kKeys_Reset}}},
      {"Save = F1\n", "", {{SDLK_F1, 0, kKeys_Save}, {SDLK_F2, 0, kKeys_Load + 1}}},
      // Pad rows bind position by position; a row named loses its defaults.
      {"Controls = w, s, a, d\n", "",
       {{SDLK_w, 0, 1}, {SDLK_s, 0, 2}, {SDLK_a, 0, 3}, {SDLK_d, 0, 4}, {SDLK_UP, 0, 0}}},
      {"ControlsP3 = i, k\n", "", {{SDLK_i, 0, 81}, {SDLK_k, 0, 82}}},
      // Items beyond a row's count are ignored.
      {"ControlsP2 = 1,2,3,4,5,6,7,8,9,0,q,e,t\n", "",
       {{SDLK_1, 0, 13}, {SDLK_e, 0, 24}, {SDLK_t, 0, 0}}},
      // Row names compare without case.
      {"pauseDIMMED = o\n", "", {{SDLK_o, 0, kKeys_PauseDimmed}, {SDLK_p, 0, 0}}},
      // Keys outside the 13-bit code have no binding.
      {"", "", {{0x20AC, 0, 0}, {SDLK_F1 | 0x200, 0, 0}}},
  };
  for (const KeyCase &c : cases) {
    EXPECT_EQ(ReloadKeys(c.lines), c.messages) << c.lines;
    for (const KeyExpect &e : c.expect)
      EXPECT_EQ(FindCmdForSdlKey(e.key, e.mods), e.cmd)
          << c.lines << " key " << SDL_GetKeyName(e.key) << " mods " << e.mods;
  }
}

// A file without [KeyMap], or one that binds only some commands, leaves no
// command dead: every command the file does not name has its default key
// (the window scale steps on Ctrl+Up and Ctrl+Down, as a new file writes
// them), and a command the file names has the file's key.
TEST_F(BindingsTest, EveryCommandTheFileDoesNotBindHasItsDefault) {
  const struct {
    const char *lines;
    std::vector<KeyExpect> expect;
  } cases[] = {
      {nullptr, {{SDLK_UP, KMOD_LCTRL, kKeys_WindowBigger}, {SDLK_DOWN, KMOD_RCTRL, kKeys_WindowSmaller}}},
      {"", {{SDLK_UP, KMOD_LCTRL, kKeys_WindowBigger}, {SDLK_F12, 0, kKeys_Rewind}}},
      {"Reset = F2\n", {{SDLK_F2, 0, kKeys_Reset}, {SDLK_DOWN, KMOD_LCTRL, kKeys_WindowSmaller}}},
      {"WindowBigger = Ctrl+PageUp\n",
       {{SDLK_PAGEUP, KMOD_LCTRL, kKeys_WindowBigger}, {SDLK_UP, KMOD_LCTRL, 0},
        {SDLK_DOWN, KMOD_LCTRL, kKeys_WindowSmaller}}},
      {"WindowSmaller = None\n", {{SDLK_DOWN, KMOD_LCTRL, 0}, {SDLK_UP, KMOD_LCTRL, kKeys_WindowBigger}}},
      // The plain arrows stay the pad's.
      {"Turbo = Tab\n", {{SDLK_UP, 0, kKeys_Controls}, {SDLK_DOWN, 0, kKeys_Controls + 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines ? c.lines : "(no [KeyMap])");
    if (c.lines) {
      EXPECT_EQ(ReloadKeys(c.lines), "");
    } else {
      WriteText("binds.ini", "[General]\nSkipLauncher = 1\n");
      ConfigReloadKeyMap("binds.ini");
    }
    for (const KeyExpect &e : c.expect)
      EXPECT_EQ(FindCmdForSdlKey(e.key, e.mods), e.cmd) << SDL_GetKeyName(e.key) << " mods " << e.mods;
    // Every single-command row the file leaves out has a key.
    for (int r = 0; r < kKeyNameIdCount; r++) {
      const KeyNameId &row = kKeyNameId[r];
      if (row.count != 1 || row.id == 0 || KeyRowDefaultText(r).empty()) continue;
      if (c.lines && strstr(c.lines, (std::string(row.name) + " =").c_str())) continue;
      uint16_t code = 0;
      EXPECT_GT(KeysBoundToCmd(row.id, &code, 1), 0) << row.name << " is dead";
    }
  }
}

TEST_F(BindingsTest, KeyMapRowsFromTheConfigurationReader) {
  std::string load = "F1";
  EXPECT_NE(HandleIniConfig(kIniSection_KeyMap, "Load", load.data()), 0);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F1, 0), kKeys_Load);
  std::string other = "F2";
  EXPECT_EQ(HandleIniConfig(kIniSection_KeyMap, "NoSuchRow", other.data()), 0);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F2, 0), 0);
}

TEST_F(BindingsTest, ReloadReadsTheLocalFileToo) {
  WriteText("config.local.ini", "[KeyMap]\nScreenshot = F9\n[GamepadMap]\nScreenshot = Guide\n");
  ReloadKeys("Screenshot = F8\n");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, 0), kKeys_Screenshot);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F9, 0), kKeys_Screenshot);
  ReloadPads("");
  EXPECT_EQ(FindCmdForGamepadButton(5, 0), kKeys_Screenshot);

  // A second reload starts from an empty table.
  std::filesystem::remove("config.local.ini");
  ReloadKeys("Screenshot = F7\n");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, 0), kKeys_Load + 7);  // back to its default
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, 0), kKeys_Screenshot);
}

TEST_F(BindingsTest, GamepadReloadSkipsEnablesAndDeadZone) {
  g_config.EnableGamepad[0] = true;
  g_config.EnableGamepad[2] = false;
  g_config.GamepadDeadzone = 1234;
  ReloadPads("EnableGamepad1 = false\nEnableGamepad3 = true\nGamepadDeadzone = 99\n");
  EXPECT_TRUE(g_config.EnableGamepad[0]);
  EXPECT_TRUE(g_config.EnableGamepad[2]);
  EXPECT_EQ(g_config.GamepadDeadzone, 1234);
}

struct PadExpect {
  int chain;
  uint32_t held;
  int cmd;
};

struct PadCase {
  const char *lines;
  const char *messages;
  std::vector<PadExpect> expect;
};

constexpr int kA = 0, kB = 1, kX = 2, kY = 3, kBack = 4, kGuide = 5, kStart = 6, kL3 = 7,
              kR3 = 8, kL1 = 9, kR1 = 10, kUp = 11, kL2 = 15, kR2 = 16;
constexpr uint32_t Bit(int b) { return 1u << b; }
constexpr int P2 = kGamepadButtonCount;  // chain offset of player 2

// Names player 1's pad row with no buttons, so that its default layout (which
// goes in front of every other chord-less entry) stays out of the way.
#define NO_P1_DEFAULTS "Controls = ,\n"

TEST_F(BindingsTest, ButtonListsTable) {
  const PadCase cases[] = {
      // A chord: Start with Back held; Start alone keeps its own binding.
      {NO_P1_DEFAULTS "Pause = Back+Start\nReset = Start\n", "",
       {{kStart, Bit(kBack), kKeys_Pause}, {kStart, 0, kKeys_Reset},
        {kStart, Bit(kBack) | Bit(kA), kKeys_Pause}}},
      {"Pause = Back +Start\n", "", {{kStart, Bit(kBack), kKeys_Pause}}},
      // A blank after the plus is not a name; Start keeps the default pad id.
      {"Pause = Back + Start\n", "Unknown gamepad button: 'Back + Start'\n",
       {{kStart, Bit(kBack), 6}}},
      {"Reset = Backx\n", "Unknown gamepad button: 'Backx'\n", {{kBack, 0, 5}}},
      {NO_P1_DEFAULTS "Reset = Back  \n", "", {{kBack, 0, kKeys_Reset}}},  // blanks after the last name
      // Names match as prefixes, first in table order, without case.
      {NO_P1_DEFAULTS "Reset = lb\nPause = RB\nTurbo = l2\nFullscreen = R2\n", "",
       {{kL1, 0, kKeys_Reset}, {kR1, 0, kKeys_Pause}, {kL2, 0, kKeys_Turbo},
        {kR2, 0, kKeys_Fullscreen}}},
      {"Reset = Guide\nPause = L3\nTurbo = R3\n", "",
       {{kGuide, 0, kKeys_Reset}, {kL3, 0, kKeys_Pause}, {kR3, 0, kKeys_Turbo}}},
      // The default layout goes in front of chord-less entries bound earlier.
      {"Reset = Y\n", "", {{kY, 0, 9}, {kY, Bit(kBack), 9}}},
      // Binding player 1's pad replaces its defaults; player 2 keeps them.
      {"Controls = A, B\n", "",
       {{kA, 0, 1}, {kB, 0, 2}, {kUp, 0, 0}, {P2 + kUp, 0, 13}, {P2 + kA, 0, 20}}},
      {"ControlsP2 = Lb, Rb, L2, R2\n", "",
       {{P2 + kL1, 0, 13}, {P2 + kR1, 0, 14}, {P2 + kL2, 0, 15}, {P2 + kR2, 0, 16},
        {kUp, 0, 1}}},
      // Empty and unknown items use up their positions.
      {NO_P1_DEFAULTS "Load = A, , B, Nope, X\n", "Unknown gamepad button: 'Nope'\n",
       {{kA, 0, 25}, {kB, 0, 27}, {kX, 0, 29}}},
      // The most specific chord wins; among equals, the one bound last.
      {"Pause = Back+Start+A\nReset = Back+A\n", "",
       {{kA, Bit(kBack) | Bit(kStart), kKeys_Pause}, {kA, Bit(kBack), kKeys_Reset},
        {kA, 0, 8}}},
      {"Pause = Back+A\nReset = Start+A\n", "",
       {{kA, Bit(kBack) | Bit(kStart), kKeys_Reset}, {kA, Bit(kBack), kKeys_Pause},
        {kA, Bit(kStart), kKeys_Reset}}},
      // A one-id row takes only its first item.
      {NO_P1_DEFAULTS "Reset = Y, X\n", "", {{kY, 0, kKeys_Reset}, {kX, 0, 0}}},
      // Player 3 binds in its own chains even with two seats.
      {"ControlsP3 = A, Start\n", "", {{2 * P2 + kA, 0, 81}, {2 * P2 + kB, 0, 0}}},
      // Null items bind id 0, which is no command.
      {NO_P1_DEFAULTS "Null = A\n", "", {{kA, 0, 0}}},
  };
  for (const PadCase &c : cases) {
    EXPECT_EQ(ReloadPads(c.lines), c.messages) << c.lines;
    for (const PadExpect &e : c.expect)
      EXPECT_EQ(FindCmdForGamepadButton(e.chain, e.held), e.cmd)
          << c.lines << " chain " << e.chain << " held " << e.held;
  }
  // Indexes outside the table answer 0.
  EXPECT_EQ(FindCmdForGamepadButton(-1, 0), 0);
  EXPECT_EQ(FindCmdForGamepadButton(8 * kGamepadButtonCount, 0), 0);
}

TEST_F(BindingsTest, GamepadTableHasALimit) {
  std::string items;
  for (int i = 0; i < 1100; i++) items += i ? ", A" : "A";
  WriteText("binds.ini", "[GamepadMap]\nNull = " + items + "\n");
  EXPECT_EXIT(ConfigReloadGamepadMap("binds.ini"), ::testing::ExitedWithCode(1),
              "Error: Too many joypad keys");
  // 1000 entries plus the 24 defaults fit.
  items.clear();
  for (int i = 0; i < 1000; i++) items += i ? ", A" : "A";
  WriteText("binds.ini", "[GamepadMap]\nNull = " + items + "\n");
  ConfigReloadGamepadMap("binds.ini");
  EXPECT_EQ(FindCmdForGamepadButton(kStart, 0), 6);
}

}  // namespace

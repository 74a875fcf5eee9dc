// The binding facade on the "snes" profile with golden files: the pad map
// lines of config.ini, the key binds file, the pad profiles and the
// launcher hotkeys of [KeyMap].
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "launcher/binds/keybinds.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_binds_ini.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_pad_map.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// Each test writes a small config.ini, loads it into a model, calls the binding functions and
// compares the model's labels with the file's text. Two button orders meet here. This list is in
// file order, where SNES A sits at position 6, while the label arrays use UI order, where it is
// index 4; kSnesUiToGamepadConfig converts from UI to file. Players are counted from 1 in the
// launcher_binds calls, but from 0 in the model's arrays, launcher_model_set_source and
// snes_gamepad_read_config_order.
const char kDefaultList[] = "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb";
// UI order: UI 4 shows B because file position 6 holds B, and Start and Back come last here though
// the file lists them at positions 5 and 4.
const char *const kDefaultPadLabels[12] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "B",     "A",
                                           "Y",        "X",          "L1",         "R1",          "Start", "Back"};

class Binds : public ::testing::Test {
 protected:
  // The chdir comes first because the key store keeps keybinds.ini in the working directory.
  // Resetting both players then clears keys that an earlier test in the same process left in the
  // store, which is not part of the model.
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    recompui_keybinds_reset_player(1);
    recompui_keybinds_reset_player(2);
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), snes_config());
    ASSERT_TRUE(launcher_profile_is(model_.get(), "snes"));
  }
  // Empty text writes nothing, so a config.ini that already exists stays and is read again; a test
  // that needs a file without bindings passes a harmless section instead. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void load(const std::string &config_text, const char *binds_path = nullptr) {
    if (!config_text.empty()) {
      ASSERT_TRUE(write_text_file(config_, config_text));
    }
    testing::internal::CaptureStdout();
    launcher_binds_load(model_.get(), config_.c_str(), binds_path);
    testing::internal::GetCapturedStdout();
  }
  LauncherModel *m() { return model_.get(); }
  // p counts from 0. Source 2 is a gamepad, and 7 + p gives the two players different device ids.
  void give_pad(int p, const char *guid, const char *name = "Pad") {
    launcher_model_set_source(m(), p, 2, 7 + p, name, guid);
  }
  // The order of these members matters: config_ is built from dir_.path, and since destruction
  // runs backwards, cwd_ is destroyed before the folder object.
  TempDir dir_{"lc_binds"};
  CwdGuard cwd_;
  std::string config_ = dir_.path + "/config.ini";
  std::unique_ptr<LauncherModel> model_;
};

TEST_F(Binds, AnEmptyConfigGivesTheDefaultLabelsInUiOrder) {
  load("");
  // Both players start with the same keys. Index 4 is SNES A on the X key, and index 11 is Select
  // on Right Shift.
  const char *const kKeys[12] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "C", "V", "Return", "Right Shift"};
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < 12; i++) {
      EXPECT_STREQ(m()->pad_labels[p][i], kDefaultPadLabels[i]) << p << " " << i;
      EXPECT_STREQ(m()->key_labels[p][i], kKeys[i]) << p << " " << i;
    }
  EXPECT_TRUE(file_exists(dir_.path + "/keybinds.ini"));  // the store wrote its default file
}

TEST_F(Binds, WritingControlsP2ChangesOnlyThatLine) {
  // Player 2's line is indented, lower case and without spaces, so the write must match the key
  // regardless of case and spacing. Player 1's line carries a comment and other spellings, which
  // would show up if a write touched more than its own line.
  const std::string before =
      "# my pads\n"
      "[Graphics]\n"
      "OutputMethod = OpenGL\n"
      "[GamepadMap]\n"
      "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, X, Y, L1, R1  # mine\n"
      "  controlsp2=DpadUp,DpadDown,DpadLeft,DpadRight,Back,Start,B,A,Y,X,Lb,Rb\n"
      "\n"
      "[Sound]\n"
      "EnableAudio = 0\n";
  load(before);
  // Player 2's SNES R (UI 9) on the right trigger: list position 11.
  launcher_binds_set_pad_button(m(), 2, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
  // The line is replaced where it stood and comes out in the standard spelling, with Rb at
  // position 11 now R2. Comments, blank lines and other sections stay byte for byte.
  EXPECT_EQ(read_text_file(config_),
            "# my pads\n"
            "[Graphics]\n"
            "OutputMethod = OpenGL\n"
            "[GamepadMap]\n"
            "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, X, Y, L1, R1  # mine\n"
            "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, R2\n"
            "\n"
            "[Sound]\n"
            "EnableAudio = 0\n");
  EXPECT_STREQ(m()->pad_labels[1][9], "R2");
  // The reader counts players from 0, so 1 is player 2 here, while the write above named that
  // player 2.
  EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 1).token[11], "R2");
  // Player 1's list, with its comment dropped, is read as written.
  EXPECT_STREQ(m()->pad_labels[0][4], "A");
  // L1 and Lb are two spellings of one button and share the label L1.
  EXPECT_STREQ(m()->pad_labels[0][8], "L1");
}

TEST_F(Binds, AMissingFileGetsExactlyTheSectionAndTheKey) {
  const std::string path = dir_.path + "/new.ini";
  ASSERT_TRUE(launcher_ini_kv_write(path.c_str(), "S", "k", "v"));
  EXPECT_EQ(read_text_file(path), "[S]\nk = v\n");
}

TEST_F(Binds, PadButtonsAndAxesBecomeTokens) {
  struct Case {
    // kind is 0 to clear, 1 for an SDL controller button and 2 for an axis. code is the SDL
    // number, and value is the direction of an axis, 1 or -1.
    int ui, kind, code, value;
    const char *token;  // at the UI index's list position; null: nothing written
    const char *label;
  } cases[] = {
      {8, 1, 9, 0, "Lb", "L1"},          // left shoulder on SNES L
      {4, 1, 0, 0, "A", "A"},            // south button on SNES A
      {0, 1, 14, 0, "DpadRight", "D-Pad Right"},
      {10, 1, 6, 0, "Start", "Start"},
      {9, 2, 4, 1, "L2", "L2"},          // left trigger
      {5, 0, 0, 0, "", "(unbound)"},     // clear
      {3, 2, 0, 1, nullptr, nullptr},    // a stick axis is no button
      {3, 2, 5, -1, nullptr, nullptr},   // a trigger's negative direction
      {3, 1, 15, 0, nullptr, nullptr},   // a button SDL's list ends before
      {12, 1, 0, 0, nullptr, nullptr},   // no 13th SNES button
  };
  load("[GamepadMap]\n");
  for (const Case &c : cases) {
    // The trace number joins both values: UI 8 with code 9 shows as 809.
    SCOPED_TRACE(c.ui * 100 + c.code);
    const std::string file_before = read_text_file(config_);
    launcher_binds_set_pad_button(m(), 1, c.ui, c.kind, c.code, c.value);
    // A refused input must leave the file unchanged. The continue also keeps the null token out of
    // the string comparison below.
    if (!c.token) {
      EXPECT_EQ(read_text_file(config_), file_before);
      continue;
    }
    // The writes pile up in one file, so each case checks just its own slot: UI 8 is read back at
    // position 10, UI 4 at position 6.
    EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 0).token[kSnesUiToGamepadConfig[c.ui]], c.token);
    EXPECT_STREQ(m()->pad_labels[0][c.ui], c.label);
  }
  // Player 3 has no pad map.
  const std::string file_before = read_text_file(config_);
  launcher_binds_set_pad_button(m(), 3, 0, 1, 0, 0);
  EXPECT_EQ(read_text_file(config_), file_before);
}

TEST_F(Binds, ReadingThePadMap) {
  // A short list replaces the leading positions and the defaults fill the rest. An empty entry
  // still takes its place: in A,B,,Y position 2 is unbound and Y lands on position 3. The first of
  // two Controls lines wins, tokens are kept even when they name no button, and a 13th is dropped.
  struct Case {
    const char *file;
    int player;
    const char *want;  // the list joined with ", "
  } cases[] = {
      {"[GamepadMap]\nControls = DpadUp, DpadDown\n", 0, kDefaultList},
      {"[GamepadMap]\nControls = DpadDown, DpadUp\n", 0,
       "DpadDown, DpadUp, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"},
      {"[gamepadmap]\ncontrolsp2 = A,B,,Y # a comment\n", 1,
       "A, B, , Y, Back, Start, B, A, Y, X, Lb, Rb"},
      {"[GamepadMap]\nControlsP2 = X\n", 0, kDefaultList},  // another player's key
      {"[Other]\nControls = X\n", 0, kDefaultList},
      {"[GamepadMap]\n# Controls = X\nControls = Y\nControls = Z\n", 0,
       "Y, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb"},
      {"[GamepadMap]\nControls = 1,2,3,4,5,6,7,8,9,10,11,12,13\n", 0, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(write_text_file(config_, c.file));
    const SnesPadList list = snes_gamepad_read_config_order(config_.c_str(), c.player);
    std::string joined;
    for (int i = 0; i < 12; i++) joined += (i ? ", " : "") + list.token[i];
    EXPECT_EQ(joined, c.want);
  }
  // A file that does not exist reads as the default list.
  EXPECT_EQ(snes_gamepad_read_config_order((dir_.path + "/none.ini").c_str(), 0).token[10], "Lb");
}

TEST_F(Binds, TokenLabels) {
  // Tokens match without regard to case, and one that is not known, such as Paddle1, is shown as
  // written.
  const struct {
    const char *token, *label;
  } cases[] = {{"", "(unbound)"}, {"dpadup", "D-Pad Up"}, {"BACK", "Back"}, {"rb", "R1"}, {"L1", "L1"},
               {"r2", "R2"},      {"l3", "L3"},           {"Y", "Y"},       {"Paddle1", "Paddle1"}};
  for (const auto &c : cases) EXPECT_EQ(snes_gamepad_label(c.token), c.label) << c.token;
}

TEST_F(Binds, KeyLabelsAndKeyWrites) {
  // Mouse buttons follow 512, so 514 is Mouse2, while 512 itself is no button. Smaller codes are
  // SDL scancodes; one without a name, such as 3, counts as unbound.
  const struct {
    int code;
    const char *label;
  } labels[] = {{0, "(unbound)"}, {514, "Mouse2"}, {517, "Mouse5"}, {4, "A"}, {40, "Return"}, {3, "(unbound)"},
                {512, "(unbound)"}};
  for (const auto &c : labels) EXPECT_EQ(launcher_binds_key_label(c.code), c.label) << c.code;

  // A binding path does not move the generic store out of the working directory.
  load("", "elsewhere/keys.ini");
  launcher_binds_set_button(m(), 1, 4, SDL_SCANCODE_J);  // SNES A: store row "a"
  launcher_binds_set_button(m(), 2, 11, SDL_SCANCODE_K);  // SNES Select: row "select"
  launcher_binds_set_button(m(), 3, 0, SDL_SCANCODE_L);   // no player 3
  launcher_binds_set_button(m(), 1, 12, SDL_SCANCODE_L);  // no 13th button
  const std::string keys = read_text_file(dir_.path + "/keybinds.ini");
  // Names are padded to eight columns before the equals sign, so the search text needs the same
  // spaces.
  EXPECT_NE(keys.find("[player1]\na       = J\n"), std::string::npos) << keys;
  EXPECT_NE(keys.find("select  = K\n"), std::string::npos) << keys;
  // Both refused calls use the L key, so one search covers the missing player and the missing
  // button.
  EXPECT_EQ(keys.find("= L\n"), std::string::npos) << keys;
  EXPECT_STREQ(m()->key_labels[0][4], "J");
  EXPECT_STREQ(m()->key_labels[1][11], "K");

  // Reset restores the keys and the pad map of that player only.
  launcher_binds_set_pad_button(m(), 1, 8, 1, 0, 0);
  // The pad write just before changed position 10 from Lb to A, which gives the reset something to
  // undo.
  launcher_binds_reset_player(m(), 1);
  EXPECT_STREQ(m()->key_labels[0][4], "X");
  EXPECT_STREQ(m()->key_labels[1][11], "K");
  EXPECT_EQ(snes_gamepad_read_config_order(config_.c_str(), 0).token[10], "Lb");
  // The reset writes the full default list into the file; it does not remove the line.
  EXPECT_NE(read_text_file(config_).find(std::string("Controls = ") + kDefaultList + "\n"), std::string::npos);
}

TEST_F(Binds, GbaRowsAndOtherConsolesWithoutRows) {
  RecompLauncherCConfig c = snes_config();
  c.system_name = "GAME BOY ADVANCE";
  // The rebuild must come before load, because the profile decides which store row each UI index
  // reaches.
  build_model(m(), c);
  ASSERT_TRUE(launcher_profile_is(m(), "gba"));
  load("");
  launcher_binds_set_button(m(), 1, 9, SDL_SCANCODE_J);   // Select: store row 7
  launcher_binds_set_button(m(), 1, 10, SDL_SCANCODE_K);  // there are ten buttons
  // This asks the store directly, since UI index 9 and store row 7 differ and the label alone
  // would not show which row was written.
  EXPECT_EQ(recompui_keybinds_get_button(1, 7), (uint32_t)SDL_SCANCODE_J);
  EXPECT_STREQ(m()->key_labels[0][9], "J");
  EXPECT_EQ(read_text_file(dir_.path + "/keybinds.ini").find("= K\n"), std::string::npos);
}

TEST_F(Binds, HotkeyLabelsFromKeyMap) {
  // Text from the file is shown as typed, so Ctrl+r keeps its small r, and a trailing comment is
  // cut. Here the last of two lines for a key wins, unlike the pad map. An empty value in the file
  // reads as unbound, while WindowBigger without a line shows an empty label.
  struct Case {
    const char *file;
    int index;
    const char *label;
  } cases[] = {
      {"", 0, "Alt+Return"},
      {"", 1, "Ctrl+R"},
      {"", 2, "Shift+P"},
      {"", 3, "P"},
      {"", 4, "Tab"},
      {"", 5, ""},
      {"", 7, "Keypad +"},
      {"", 14, "F8"},
      {"", 16, "Ctrl+L"},
      {"", 17, "F9"},
      {"[KeyMap]\nRewind = F3   # back in time\n", 14, "F3"},
      {"[KeyMap]\nturbo = none\n", 4, "(unbound)"},
      {"[keymap]\nReset=Ctrl+r\n", 1, "Ctrl+r"},
      {"[KeyMap]\nReset = Ctrl+r\nReset = F2\n", 1, "F2"},
      {"[KeyMap]\nWindowBigger =\n", 5, "(unbound)"},
      {"[KeyMap]\nResetX = F2\n", 1, "Ctrl+R"},
      {"[GamepadMap]\nReset = F2\n", 1, "Ctrl+R"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " #" + std::to_string(c.index));
    // The previous case's file has to go first, or its [KeyMap] lines could decide this label.
    remove(config_.c_str());
    load(c.file[0] ? c.file : "[General]\n");
    EXPECT_STREQ(m()->hotkey_labels[c.index], c.label);
  }
}

// A host that hands its shortcut table: its defaults are shown as it writes
// them (they are what the game binds); a key it does not list keeps the
// launcher's own, and a line of the file still wins.
TEST_F(Binds, HotkeyLabelsFromTheHostsTable) {
  // Names match without regard to case, so rewind sets index 14. An empty or null combination
  // gives an empty default, not the launcher's own.
  const LauncherHotkeyRow host[] = {
      {"Reset", "Ctrl+r"}, {"rewind", "F12"}, {"WindowBigger", ""}, {"OpenLauncher", nullptr}, {"Pause", "Shift+p"}};
  RecompLauncherCConfig c = snes_config();
  c.hotkeys = host;
  // The count must equal the number of rows in the array above.
  c.hotkey_count = 5;
  build_model(m(), c);
  const struct {
    const char *file;
    int index;
    // shown_default ignores the file: with Reset = F2 the label is F2 and the default stays
    // Ctrl+r.
    const char *label, *shown_default;
  } cases[] = {
      {"", 1, "Ctrl+r", "Ctrl+r"},
      {"", 14, "F12", "F12"},
      {"", 2, "Shift+p", "Shift+p"},
      {"", 5, "", ""},
      {"", 16, "", ""},
      {"", 0, "Alt+Return", "Alt+Return"},  // not in the host's table
      {"", 17, "F9", "F9"},
      {"[KeyMap]\nReset = F2\n", 1, "F2", "Ctrl+r"},
      {"[KeyMap]\nRewind = none\n", 14, "(unbound)", "F12"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.file) + " #" + std::to_string(k.index));
    remove(config_.c_str());
    load(k.file[0] ? k.file : "[General]\n");
    EXPECT_STREQ(m()->hotkey_labels[k.index], k.label);
    EXPECT_STREQ(launcher_hotkey_default(m(), k.index), k.shown_default);
  }
}

TEST_F(Binds, HotkeyWritesTheCombinationAndNoneWhenUnbound) {
  // Hotkeys take an SDL keycode with its modifier mask, where player keys take a scancode. Left
  // and right modifiers count alike, the written order is Ctrl, Alt, Shift, and the GUI and Num
  // Lock bits are left out. Without a usable key the modifiers are dropped too and None is
  // written.
  struct Case {
    int index;
    int32_t key;
    uint16_t mods;
    const char *line, *label;
  } cases[] = {
      {4, SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT, "Turbo = Ctrl+Shift+F5", "Ctrl+Shift+F5"},
      {4, SDLK_F5, KMOD_LGUI | KMOD_NUM, "Turbo = F5", "F5"},
      {0, SDLK_RETURN, KMOD_RALT | KMOD_LSHIFT | KMOD_RCTRL, "Fullscreen = Ctrl+Alt+Shift+Return",
       "Ctrl+Alt+Shift+Return"},
      {1, SDLK_r, KMOD_LCTRL, "Reset = Ctrl+R", "Ctrl+R"},
      {1, 0, KMOD_LCTRL, "Reset = None", "(unbound)"},
      {2, 0x40000FFF, KMOD_LSHIFT, "Pause = None", "(unbound)"},  // a key SDL has no name for
  };
  load("[KeyMap]\nTurbo = Tab\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    launcher_binds_set_hotkey(m(), c.index, c.key, c.mods);
    // The newlines on both sides make this match a whole line, so leftover text before or after
    // the combination would fail.
    EXPECT_NE(read_text_file(config_).find(std::string("\n") + c.line + "\n"), std::string::npos) << read_text_file(config_);
    EXPECT_STREQ(m()->hotkey_labels[c.index], c.label);
  }
  const std::string before = read_text_file(config_);
  // Index 18 lies past the hotkeys and must write nothing.
  launcher_binds_set_hotkey(m(), 18, SDLK_a, 0);
  EXPECT_EQ(read_text_file(config_), before);
}

TEST_F(Binds, PadProfilesSaveApplyRenameAndDelete) {
  // The two tokens given here are filled up to twelve when the profile is saved.
  load("[GamepadMap]\nControls = A, B\n");
  const char *guid = "03000000aa00000001000000";
  const std::string section = std::string("[Controller.") + guid + "]";
  EXPECT_EQ(launcher_binds_snes_profile_exists(m(), 1), 0);
  launcher_binds_save_snes_gamepad(m(), 1);  // no pad: nothing
  EXPECT_EQ(read_text_file(config_).find("Controller."), std::string::npos);

  give_pad(0, guid, "Arcade Stick");
  // 130 is above the range, so the profile stores 100.
  m()->settings.player_deadzone[0] = 130;
  launcher_binds_save_snes_gamepad(m(), 1);
  // The section name and its keys are searched as one text, which also fixes their order.
  // NameCustom is absent until a rename.
  EXPECT_NE(read_text_file(config_).find(section +
                                         "\nControls = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
                                         "Deadzone = 100\nName = Arcade Stick\n"),
            std::string::npos)
      << read_text_file(config_);
  EXPECT_EQ(launcher_binds_snes_profile_exists(m(), 1), 1);

  launcher_binds_rename_snes_gamepad(m(), 1, "");  // an empty name is ignored
  launcher_binds_rename_snes_gamepad(m(), 1, "My Stick");
  EXPECT_STREQ(m()->pad_name[0], "My Stick");
  EXPECT_NE(read_text_file(config_).find("Name = My Stick\nNameCustom = 1\n"), std::string::npos);

  // Player 2 takes the same pad: its profile becomes ControlsP2.
  give_pad(1, guid, "other name");
  // Applying goes from profile to player: the list is written to ControlsP2, and the stored
  // deadzone and name replace what player 2 had.
  launcher_binds_apply_snes_pad_profile(m(), 2);
  EXPECT_NE(read_text_file(config_).find(
                "ControlsP2 = A, B, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"),
            std::string::npos);
  EXPECT_EQ(m()->settings.player_deadzone[1], 100);
  EXPECT_STREQ(m()->pad_name[1], "My Stick");
  // UI 0 is D-Pad Up, but the profile's first token is A, so that is its label.
  EXPECT_STREQ(m()->pad_labels[1][0], "A");

  // Deleting blanks the values and keeps the section, so the check for an existing profile cannot
  // rest on the section header alone.
  launcher_binds_delete_snes_gamepad(m(), 1);
  EXPECT_NE(read_text_file(config_).find(section + "\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"),
            std::string::npos)
      << read_text_file(config_);
  EXPECT_EQ(launcher_binds_snes_profile_exists(m(), 1), 0);
}

TEST_F(Binds, AppliedDeadzones) {
  const char *guid = "0300000bb";
  // A missing or empty Deadzone gives 10. Other numbers are held between 0 and 100, so 250 becomes
  // 100 and -5 becomes 0.
  const struct {
    const char *line;
    int want;
  } cases[] = {{"", 10}, {"Deadzone =\n", 10}, {"Deadzone = 250\n", 100}, {"Deadzone = -5\n", 0}, {"deadzone = 35\n", 35}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    load(std::string("[Controller.") + guid + "]\nName = Pad\n" + c.line);
    give_pad(0, guid);
    // 55 is none of the expected results, so a profile that left the old value alone would fail.
    m()->settings.player_deadzone[0] = 55;
    launcher_binds_apply_snes_pad_profile(m(), 1);
    EXPECT_EQ(m()->settings.player_deadzone[0], c.want);
  }
}

TEST_F(Binds, HydrationNeverGivesBothPlayersOnePad) {
  load("[Controller.G1]\nName = Named In Profile\n");
  LauncherPadInfo pads[3] = {};
  // Two pads of the same GUID come first, so taking the next pad in the list would give both
  // players G1.
  const char *guids[3] = {"G1", "G1", "G2"};
  for (int i = 0; i < 3; i++) {
    pads[i].id = (uint32_t)(10 + i);
    snprintf(pads[i].name, sizeof pads[i].name, "Pad %d", i);
    snprintf(pads[i].guid, sizeof pads[i].guid, "%s", guids[i]);
  }
  m()->settings.player_source[0] = 2;
  m()->settings.player_source[1] = 2;
  // Player 1 gets G1, and player 2 passes over the second G1 pad to the third, whose id is 12. The
  // profile's name wins over the device name for G1; G2 has no profile and keeps Pad 2.
  launcher_binds_hydrate_snes_pad_names(m(), pads, 3);
  EXPECT_STREQ(m()->settings.pad_guid[0], "G1");
  EXPECT_STREQ(m()->settings.pad_guid[1], "G2");
  EXPECT_STREQ(m()->pad_name[0], "Named In Profile");
  EXPECT_STREQ(m()->pad_name[1], "Pad 2");
  EXPECT_EQ(m()->pad_device[1], 12);
  // Without pads nothing is assigned and the names stay.
  launcher_model_set_source(m(), 1, 2, 0, "", "");
  // A null list is passed with a count of 0, and player 2's GUID, emptied just before, must stay
  // empty.
  launcher_binds_hydrate_snes_pad_names(m(), nullptr, 0);
  EXPECT_STREQ(m()->settings.pad_guid[1], "");
}

}  // namespace

// What the launcher writes is what the game reads: a hotkey, a pad-map
// button and a keyboard key bound through the binding facade, read back by
// the game host's own key-map, pad-map and key binds readers.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host/config_file.h"
#include "host/key_bindings.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/model/launcher_model.h"
#include "services/keybinds.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

TEST(GameReadsTheBindings, HotkeysPadMapAndKeysTheLauncherWrote) {
  TempDir dir("lc_game_reads");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  const std::string config = dir.path + "/config.ini";
  ASSERT_TRUE(write_text_file(config, "[General]\nSkipLauncher = 0\n"));
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), snes_config());
  testing::internal::CaptureStdout();
  launcher_binds_load(m.get(), config.c_str(), nullptr);
  launcher_binds_set_hotkey(m.get(), 4, SDLK_F5, KMOD_LCTRL | KMOD_LSHIFT);  // Turbo
  launcher_binds_set_hotkey(m.get(), 1, 0, 0);                               // Reset unbound
  launcher_binds_set_pad_button(m.get(), 2, 9, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);  // P2 R on R2
  launcher_binds_set_button(m.get(), 1, 4, SDL_SCANCODE_J);                                // P1 A on J
  testing::internal::GetCapturedStdout();

  ConfigReloadKeyMap(config.c_str());
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F5, KMOD_LCTRL | KMOD_RSHIFT), kKeys_Turbo);
  EXPECT_NE(FindCmdForSdlKey(SDLK_TAB, 0), kKeys_Turbo);
  EXPECT_NE(FindCmdForSdlKey(SDLK_r, KMOD_LCTRL), kKeys_Reset);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_RETURN, KMOD_LALT), kKeys_Fullscreen);  // untouched rows keep theirs

  ConfigReloadGamepadMap(config.c_str());
  // Player 2's chain, button 16 (the right trigger): the twelfth pad command.
  EXPECT_EQ(FindCmdForGamepadButton(kGamepadButtonCount + 16, 1u << 16), kKeys_ControlsP2 + 11);
  EXPECT_EQ(FindCmdForGamepadButton(kGamepadButtonCount + 10, 1u << 10), 0);  // Rb is no longer R

  testing::internal::CaptureStdout();
  keybinds_init((dir.path + "/korvalen").c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(keybinds_get_button(1, 0), SDL_SCANCODE_J);  // row "a"
  uint8_t keys[kKeybindsMaxScancode] = {};
  keys[SDL_SCANCODE_J] = 1;
  EXPECT_EQ(keybinds_read_player_runner(keys, 1), 1u << 8);  // the game's A bit
}

// The game keeps players 3 to 8 in the same keybinds.ini: a key bound on
// the launcher's controller page leaves them to the game.
TEST(GameReadsTheBindings, PlayersThreeToEightOutliveALauncherSave) {
  TempDir dir("lc_game_reads_seats");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  const std::string config = dir.path + "/config.ini";
  ASSERT_TRUE(write_text_file(config, "[General]\nSkipLauncher = 0\n"));
  ASSERT_TRUE(write_text_file("keybinds.ini", "[player1]\na = X\n\n[player5]\na = I\nb = O\n"));
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), snes_config());
  testing::internal::CaptureStdout();
  launcher_binds_load(m.get(), config.c_str(), nullptr);
  launcher_binds_set_button(m.get(), 1, 4, SDL_SCANCODE_J);  // P1 A on J, saved at once
  keybinds_init((dir.path + "/korvalen").c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(keybinds_get_button(1, 0), SDL_SCANCODE_J);
  EXPECT_EQ(keybinds_get_button(5, 0), SDL_SCANCODE_I);
  EXPECT_EQ(keybinds_get_button(5, 1), SDL_SCANCODE_O);
  EXPECT_NE(read_text_file("keybinds.ini").find("\n[player5]\na = I\nb = O\n"), std::string::npos);
}

}  // namespace

namespace {

// The game's shortcut table as its host hands it to the launcher: every
// [KeyMap] row with the keys it has when the file names none.
struct HostRows {
  std::string texts[kKeyNameIdCount];
  LauncherHotkeyRow rows[kKeyNameIdCount];
  int count = 0;
  HostRows() {
    for (int r = 0; r < kKeyNameIdCount; r++) {
      if (kKeyNameId[r].id == 0) continue;
      texts[count] = kKeyNameId[r].count == 1 ? KeyRowDefaultText(r) : KeyRowDefaultList(r);
      rows[count] = {kKeyNameId[r].name, texts[count].c_str()};
      count++;
    }
  }
};

struct HotkeySet {
  int index;
  int32_t key;
  uint16_t mods;
};
struct GameKey {
  int32_t key;
  uint16_t mods;
  int cmd;
};

}  // namespace

// Binding sets from the Settings page's hotkeys: a key another command has
// is taken from it (it then shows as unbound, or keeps its other keys) or,
// for a command the panel does not show, refused with the reason; either
// way the game then reads one command on each key, every other command
// keeps its own, and reading the file reports no duplicate.
TEST(GameReadsTheBindings, AHotkeyNeverSharesItsKeyWithAnotherCommand) {
  const HostRows host;
  const struct {
    const char *name;
    const char *keymap;  // the file's [KeyMap] lines
    std::vector<HotkeySet> sets;
    const char *note;                           // what the panel says afterwards
    std::vector<std::pair<int, const char *>> labels;
    std::vector<GameKey> game;
  } cases[] = {
      {"Toggle renderer takes F12 from Rewind", "", {{10, SDLK_F12, 0}},
       "F12 was Rewind's key: Rewind is now unbound.", {{10, "F12"}, {14, "(unbound)"}},
       {{SDLK_F12, 0, kKeys_ToggleRenderer}, {SDLK_r, 0, 0}, {SDLK_F11, 0, kKeys_SaveStateMenu}}},
      {"a key the file gave", "Rewind = Home\n", {{1, SDLK_HOME, 0}}, "Home was Rewind's key: Rewind is now unbound.",
       {{1, "Home"}, {14, "(unbound)"}}, {{SDLK_HOME, 0, kKeys_Reset}, {SDLK_r, KMOD_LCTRL, 0}}},
      {"the window steps trade keys", "", {{5, SDLK_DOWN, KMOD_LCTRL}},
       "Ctrl+Down was Window smaller's key: Window smaller is now unbound.", {{5, "Ctrl+Down"}, {6, "(unbound)"}},
       {{SDLK_DOWN, KMOD_RCTRL, kKeys_WindowBigger}, {SDLK_UP, KMOD_LCTRL, 0}}},
      {"a hotkey of two keys keeps the other", "Pause = Shift+p, Ctrl+p\n", {{3, SDLK_p, KMOD_LCTRL}},
       "Ctrl+P was Pause's key: Pause keeps Shift+p.", {{3, "Ctrl+P"}, {2, "Shift+p"}},
       {{SDLK_p, KMOD_LCTRL, kKeys_PauseDimmed}, {SDLK_p, KMOD_LSHIFT, kKeys_Pause}}},
      {"a load slot's key is refused", "", {{4, SDLK_F1, 0}},
       "F1 is the game's key for Load state 1 (not shown here): choose another key.", {{4, "Tab"}},
       {{SDLK_F1, 0, kKeys_Load}, {SDLK_TAB, 0, kKeys_Turbo}}},
      {"a pad button's key is refused", "", {{2, SDLK_x, 0}},
       "X is the game's key for Player 1 A (not shown here): choose another key.", {{2, "Shift+p"}},
       {{SDLK_x, 0, kKeys_Controls + 6}, {SDLK_p, KMOD_LSHIFT, kKeys_Pause}}},
      {"a hidden command's key is refused", "", {{1, SDLK_w, KMOD_LALT}},
       "Alt+W is the game's key for ToggleWidescreen (not shown here): choose another key.", {{1, "Ctrl+r"}},
       {{SDLK_w, KMOD_LALT, kKeys_ToggleWidescreen}, {SDLK_r, KMOD_LCTRL, kKeys_Reset}}},
      {"a hotkey's own key again", "", {{14, SDLK_F12, 0}}, "", {{14, "F12"}}, {{SDLK_F12, 0, kKeys_Rewind}}},
      {"a chain of moves", "", {{10, SDLK_F12, 0}, {14, SDLK_r, 0}, {0, SDLK_F12, 0}},
       "F12 was Toggle renderer's key: Toggle renderer is now unbound.",
       {{0, "F12"}, {10, "(unbound)"}, {14, "R"}},
       {{SDLK_F12, 0, kKeys_Fullscreen}, {SDLK_r, 0, kKeys_Rewind}, {SDLK_RETURN, KMOD_LALT, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("lc_hotkey_sets");
    CwdGuard cwd;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const std::string config = dir.path + "/config.ini";
    ASSERT_TRUE(write_text_file(config, std::string("[General]\nSkipLauncher = 0\n[KeyMap]\n") + c.keymap));
    RecompLauncherCConfig descriptor = snes_config();
    descriptor.hotkeys = host.rows;
    descriptor.hotkey_count = host.count;
    auto m = std::make_unique<LauncherModel>();
    build_model(m.get(), descriptor);
    testing::internal::CaptureStdout();
    launcher_binds_load(m.get(), config.c_str(), nullptr);
    for (const HotkeySet &s : c.sets) launcher_binds_set_hotkey(m.get(), s.index, s.key, s.mods);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(m->hotkey_note, c.note);
    for (const auto &[index, label] : c.labels) EXPECT_STREQ(m->hotkey_labels[index], label) << index;

    testing::internal::CaptureStderr();
    ConfigReloadKeyMap(config.c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.find("Duplicate key"), std::string::npos) << messages << read_text_file(config);
    for (const GameKey &k : c.game)
      EXPECT_EQ(FindCmdForSdlKey(k.key, k.mods), k.cmd) << SDL_GetKeyName(k.key) << " " << k.mods;
    // Every command the panel shows has at most the keys its label names.
    uint16_t codes[8];
    for (int i = 0; i < kLauncherHotkeys; i++) {
      if (!(launcher_hotkeys_shown_mask(m.get()) & (1u << i))) continue;
      const int row = FindKeyNameRow(kHotkeyKey[i]);
      ASSERT_GE(row, 0) << kHotkeyKey[i];
      const int n = KeysBoundToCmd(kKeyNameId[row].id, codes, 8);
      EXPECT_EQ(n == 0, std::string(m->hotkey_labels[i]) == "(unbound)") << kHotkeyKey[i] << " " << n;
    }
  }
}

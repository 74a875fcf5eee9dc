// The binding facade on the other consoles' profiles over fixture files:
// their label rows, key, slot, field and pad writes, resets, the NES light
// gun and camera, and the PlayStation and N64 pad profiles (source
// matching, names, save, rename, delete and the launch preparation).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_binds_ini.h"
#include "launcher/binds/launcher_binds_pads.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_store_pad.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// The two ids must differ, since pad sections such as [mapping.<guid>] and the lines under
// [gamepads] are keyed on them. The tail of kGuidB, 00000001, is also what the fallback name test
// expects to see.
const char kGuidA[] = "03000000aabb00000000000000000000";
const char kGuidB[] = "03000000ccdd00000000000000000001";

// Zeroes the whole record first, so fields not set here hold zero rather than stack contents. The
// two snprintf calls cut an overlong name or guid to the array and still terminate it.
LauncherPadInfo pad(uint32_t id, const char *name, const char *guid) {
  LauncherPadInfo p;
  memset(&p, 0, sizeof p);
  p.id = id;
  snprintf(p.name, sizeof p.name, "%s", name);
  snprintf(p.guid, sizeof p.guid, "%s", guid);
  return p;
}

// Member order matters: cwd_ is constructed before SetUp changes the folder, and it is destroyed
// before dir_, because members go in reverse order of declaration.
class ConsoleBinds : public ::testing::Test {
 protected:
  // The stores' default names are relative, so the process must stand in the scratch folder before
  // a test passes a null file. A failed chdir is fatal here, and gtest then skips the test body.
  void SetUp() override { ASSERT_EQ(chdir(dir_.path.c_str()), 0); }
  // A model of the named system, its stores loaded from `file` (a path in
  // the scratch folder; null: the store's default name there).
  LauncherModel *make(const char *system, const char *file, int players = 2, bool host_inputs = false) {
    // Settings go into the model between build_model and launcher_binds_load, because the load
    // looks at them; host_owns_inputs, for one, decides whether the stores are read. The returned
    // pointer belongs to the fixture: a second call destroys the earlier model.
    RecompLauncherCConfig c = snes_config();
    c.system_name = system;
    c.player_count = players;
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), c);
    model_->host_owns_inputs = host_inputs;
    if (players > 2) model_->settings.multitap = 1;
    keybinds_ = file ? dir_.path + "/" + file : "";
    // The load's console output is captured and dropped. The two calls must stay paired, as gtest
    // allows a single stdout capture at a time.
    testing::internal::CaptureStdout();
    launcher_binds_load(model_.get(), (dir_.path + "/config.ini").c_str(), file ? keybinds_.c_str() : nullptr);
    testing::internal::GetCapturedStdout();
    return model_.get();
  }
  std::string at(const char *name) { return dir_.path + "/" + name; }
  TempDir dir_{"console_binds"};
  CwdGuard cwd_;
  std::string keybinds_;
  std::unique_ptr<LauncherModel> model_;
};

TEST_F(ConsoleBinds, PlayStationRowsComeFromTheKeyboardAndPadStores) {
  ASSERT_TRUE(write_text_file(at("keybinds.ini"), "[player1]\ncross = C, Mouse2\n[player2]\nl1 = Tab\n"));
  ASSERT_TRUE(write_text_file(at("input.ini"), std::string("[mapping]\nls_up = lefty-\ncircle = x\n[mapping.") +
                                                   kGuidA + "]\ncross = rightshoulder\n"));
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini");
  // Player numbers come in two forms: launcher_model_set_source and the label arrays count from 0,
  // while the launcher_binds setters count from 1. Source 2 is a gamepad. The labels were filled
  // at load, before this pad was chosen, so the refresh is needed to bring in its own mapping
  // section.
  launcher_model_set_source(m, 0, 2, 5, "Pad", kGuidA);
  launcher_binds_refresh(m);
  EXPECT_STREQ(m->key_labels[0][6], "C");
  EXPECT_STREQ(m->key2_labels[0][6], "Mouse2");
  EXPECT_STREQ(m->key2_labels[0][0], "(unbound)");
  EXPECT_STREQ(m->key_labels[1][8], "Tab");
  EXPECT_STREQ(m->pad_labels[0][6], "rightshoulder");
  EXPECT_STREQ(m->pad_labels[0][5], "x");  // the console-wide mapping
  EXPECT_STREQ(m->pad_labels[1][4], "y");  // no pad: the default
  EXPECT_STREQ(m->key_labels[6][6], "(unbound)");  // the store holds 5 players

  // A key sits in one slot at a time, so writing C to slot 1 replaces Mouse2 there and empties
  // slot 0.
  launcher_binds_set_button_slot(m, 1, 6, 1, SDL_SCANCODE_C);  // C moves to the second slot
  EXPECT_STREQ(m->key_labels[0][6], "(unbound)");
  EXPECT_STREQ(m->key2_labels[0][6], "C");
  // The fourth argument gives the kind of pad input: 1 is a button, 2 an axis whose sign is the
  // last argument, and 0 clears the binding.
  launcher_binds_set_pad_button(m, 1, 4, 1, SDL_CONTROLLER_BUTTON_START, 0);
  EXPECT_STREQ(m->pad_labels[0][4], "start");
  // A pad player's reset resets only the pad profile.
  launcher_binds_reset_player(m, 1);
  EXPECT_STREQ(m->pad_labels[0][4], "y");
  EXPECT_STREQ(m->pad_labels[0][6], "a");
  EXPECT_STREQ(m->key2_labels[0][6], "C");
  // The None keeps the first slot's place in the list; without it C would read back as the first
  // key.
  EXPECT_NE(read_text_file(at("keybinds.ini")).find("cross     = None, C\n"), std::string::npos);
}

TEST_F(ConsoleBinds, N64KeyboardLabelsAreSharedAndPadWritesReachBothFiles) {
  // The number after key: is an SDL scancode, and 4 is the A key.
  ASSERT_TRUE(write_text_file(at("input.cfg"), "kb.A.0=key:4\n"));
  LauncherModel *m = make("NINTENDO 64", "input.cfg", 4);
  for (int p = 0; p < 8; p++) EXPECT_STREQ(m->key_labels[p][0], "A") << p;
  EXPECT_STREQ(m->key_labels[0][2], "Left Shift");
  EXPECT_STREQ(m->pad_labels[0][2], "lefttrigger+");
  // The write names player 3, yet the label changes in all eight rows, since the keyboard device
  // is shared.
  launcher_binds_set_button(m, 3, 1, SDL_SCANCODE_M);
  for (int p = 0; p < 8; p++) EXPECT_STREQ(m->key_labels[p][1], "M") << p;

  launcher_model_set_source(m, 1, 2, 9, "Pad", kGuidB);
  // SDL numbers the right stick's Y axis 3 and the direction goes into the prefix, so -1 on that
  // axis is stored as axis-:3. The same write also adds a section for this pad to input.ini.
  launcher_binds_set_pad_button(m, 2, 10, 2, SDL_CONTROLLER_AXIS_RIGHTY, -1);
  EXPECT_STREQ(m->pad_labels[1][10], "righty-");
  EXPECT_NE(read_text_file(at("input.cfg")).find("pad.C_UP.0=axis-:3\n"), std::string::npos);
  EXPECT_NE(read_text_file(at("input.ini")).find(std::string("[mapping.") + kGuidB + "]\n"), std::string::npos);
  // The arguments after the player are row 0, slot 1, kind 2 and code 3, which give
  // pad.A.1=button:3. Kind 2 means a button here, while in launcher_binds_set_pad_button it means
  // an axis.
  launcher_binds_set_field(m, 2, 0, 1, 2, 3);  // a gamepad player's field goes to the pad device
  EXPECT_NE(read_text_file(at("input.cfg")).find("pad.A.1=button:3\n"), std::string::npos);
  launcher_binds_set_pad_button(m, 2, 0, 0, 0, 0);  // a clear
  EXPECT_EQ(read_text_file(at("input.cfg")).find("pad.A.0="), std::string::npos);  // empty: no line
  launcher_binds_reset_player(m, 1);  // a keyboard player resets the keyboard device
  for (int p = 0; p < 8; p++) EXPECT_STREQ(m->key_labels[p][1], "Z") << p;
}

TEST_F(ConsoleBinds, NesStoreLightGunAndCamera) {
  // Leaves crosshair out of the [zapper] section, so the test sees a parsed "no" beside a default
  // of 1.
  ASSERT_TRUE(write_text_file(at("keybinds.ini"), "[player2]\na = Q\n[zapper]\nmouse = no\n[camera]\nzoom_in = E\n"));
  LauncherModel *m = make("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini", 4);
  EXPECT_EQ(m->zapper_mouse, 0);
  EXPECT_EQ(m->zapper_crosshair, 1);
  EXPECT_STREQ(m->key_labels[1][4], "Q");
  EXPECT_STREQ(m->key_labels[0][4], "Z");
  EXPECT_STREQ(m->key_labels[5][4], "(unbound)");
  EXPECT_STREQ(m->camera_labels[6], "E");
  EXPECT_STREQ(m->camera_labels[0], "Keypad 8");
  launcher_binds_set_camera(m, 0, SDL_SCANCODE_I);
  EXPECT_STREQ(m->camera_labels[0], "I");
  launcher_binds_reset_camera(m);
  EXPECT_STREQ(m->camera_labels[6], "Keypad +");
  launcher_binds_set_button(m, 3, 0, SDL_SCANCODE_G);
  EXPECT_STREQ(m->key_labels[2][0], "G");
  EXPECT_NE(read_text_file(at("keybinds.ini")).find("[player3]\nup = G\n"), std::string::npos);
  // Takes no model, so it writes to the store that the earlier load opened. Flags are written as
  // true and false, although the file was read with "no".
  launcher_binds_set_zapper(1, 0);
  EXPECT_NE(read_text_file(at("keybinds.ini")).find("[zapper]\nmouse = true\ncrosshair = false\n"), std::string::npos);
}

TEST_F(ConsoleBinds, NesHostKeptInputsTakeTheHostsLightGunFlags) {
  // The expected flags follow the overrides: -1 gives 0, while 0 and 3 both give 1.
  struct Case {
    int mouse_override, crosshair_override, mouse, crosshair;
  } cases[] = {{0, -1, 1, 0}, {-1, 3, 0, 1}};
  for (const Case &c : cases) {
    // Built by hand instead of through make(), because the overrides and marker labels must be in
    // place after build_model and before the load.
    RecompLauncherCConfig cfg = snes_config();
    cfg.system_name = "NINTENDO ENTERTAINMENT SYSTEM";
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), cfg);
    LauncherModel *m = model_.get();
    m->host_owns_inputs = 1;
    m->settings.zapper_mouse_override = c.mouse_override;
    m->settings.zapper_crosshair_override = c.crosshair_override;
    // Marker text: a load that filled the labels from a store would overwrite it.
    snprintf(m->key_labels[0][0], 32, "keep");
    snprintf(m->camera_labels[0], 32, "keep");
    // Null paths would otherwise lead to the default file in the scratch folder, so the missing
    // keybinds.ini checked below shows that no store was created.
    launcher_binds_load(m, nullptr, nullptr);
    EXPECT_EQ(m->zapper_mouse, c.mouse);
    EXPECT_EQ(m->zapper_crosshair, c.crosshair);
    EXPECT_STREQ(m->key_labels[0][0], "keep");
    EXPECT_STREQ(m->camera_labels[0], "keep");
    EXPECT_FALSE(file_exists(at("keybinds.ini")));
  }
}

TEST_F(ConsoleBinds, GenesisKeysAndPadLabels) {
  // Axis 0 is the left stick's X, so axis:0:- shows as leftx-. Scancode 9 is the F key.
  ASSERT_TRUE(write_text_file(at("settings.ini"), "[input.p1]\npad.A = axis:0:-\npad.B = none\nkey.C = 9\n"));
  LauncherModel *m = make("SEGA GENESIS", nullptr);
  EXPECT_STREQ(m->pad_labels[0][4], "leftx-");
  EXPECT_STREQ(m->pad_labels[0][5], "(unbound)");
  EXPECT_STREQ(m->pad_labels[0][0], "dpup");
  EXPECT_STREQ(m->key_labels[0][6], "F");
  EXPECT_STREQ(m->key_labels[1][7], "Right Shift");
  launcher_binds_set_pad_button(m, 2, 0, 2, SDL_CONTROLLER_AXIS_LEFTY, 1);
  EXPECT_STREQ(m->pad_labels[1][0], "lefty+");
  EXPECT_NE(read_text_file(at("settings.ini")).find("[input.p2]\n"), std::string::npos);
  // Taken after player 2's write, so the comparison below isolates the two calls for player 3.
  const std::string before = read_text_file(at("settings.ini"));
  launcher_binds_set_button(m, 3, 0, SDL_SCANCODE_Q);  // players 1..2 only
  launcher_binds_set_pad_button(m, 3, 0, 1, 0, 0);
  EXPECT_EQ(read_text_file(at("settings.ini")), before);
  // Restores the pad row although this test gave player 1 no pad, unlike the PlayStation reset
  // above, which followed the player's source.
  launcher_binds_reset_player(m, 1);
  EXPECT_STREQ(m->pad_labels[0][4], "b");
}

TEST_F(ConsoleBinds, GameBoyHasOnePlayerWithTwoSlots) {
  // Scancode 44 is Space, and the .1 puts it in the second slot, so the default Z stays in the
  // first.
  ASSERT_TRUE(write_text_file(at("runtime_prefs.ini"), "volume=3\nkeyboard.a.1=key:44\n"));
  LauncherModel *m = make("GAME BOY COLOR", nullptr);
  EXPECT_STREQ(m->key_labels[0][4], "Z");
  EXPECT_STREQ(m->key2_labels[0][4], "Space");
  const std::string before = read_text_file(at("runtime_prefs.ini"));
  launcher_binds_set_button(m, 2, 0, SDL_SCANCODE_Q);
  EXPECT_EQ(read_text_file(at("runtime_prefs.ini")), before);
  launcher_binds_set_button(m, 1, 5, SDL_SCANCODE_Z);  // Z moves from a to b
  EXPECT_STREQ(m->key_labels[0][5], "Z");
  EXPECT_STREQ(m->key_labels[0][4], "(unbound)");
  // rfind with position 0 matches at the start of the text alone, so this is a prefix test: the
  // unrelated volume line and the old binding keep their places, and new lines follow them.
  // Scancode 82 is the Up key.
  EXPECT_EQ(read_text_file(at("runtime_prefs.ini")).rfind("volume=3\nkeyboard.a.1=key:44\nkeyboard.up.0=key:82\n", 0),
            0u);
}

TEST_F(ConsoleBinds, SourceMatchingGivesPadsInOrder) {
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini");
  const LauncherPadInfo two[2] = {pad(11, "First", kGuidA), pad(12, "Second", kGuidB)};
  // A gamepad source with a null guid is a player who has not picked a pad yet, which is what the
  // sync fills in.
  launcher_model_set_source(m, 0, 2, 0, nullptr, nullptr);
  launcher_model_set_source(m, 1, 2, 0, nullptr, nullptr);
  launcher_binds_sync_psx_pad_sources(m, two, 2);
  EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
  EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
  EXPECT_EQ(m->pad_device[1], 12);
  // One pad: both players get it, player 2 by the first-pad rule.
  launcher_model_set_source(m, 0, 2, 0, nullptr, nullptr);
  // Both choices are emptied again, so the guids checked next come from the second sync and not
  // from the first.
  launcher_model_set_source(m, 1, 2, 0, nullptr, nullptr);
  launcher_binds_sync_psx_pad_sources(m, two, 1);
  EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
  EXPECT_STREQ(m->settings.pad_guid[1], kGuidA);
  // A new name is remembered once; the next frame writes nothing.
  const LauncherPadInfo renamed[1] = {pad(11, "Renamed", kGuidA)};
  launcher_binds_sync_psx_pad_sources(m, renamed, 1);
  EXPECT_STREQ(m->pad_name[0], "Renamed");
  const std::string after = read_text_file(at("input.ini"));
  EXPECT_NE(after.find(std::string(kGuidA) + " = Renamed\n"), std::string::npos) << after;
  // With the file gone, a second sync that wrote anything would bring it back, so its absence
  // proves the unchanged name was not saved again.
  ASSERT_EQ(unlink(at("input.ini").c_str()), 0);
  launcher_binds_sync_psx_pad_sources(m, renamed, 1);
  EXPECT_FALSE(file_exists(at("input.ini")));
}

TEST_F(ConsoleBinds, SourceMatchingWithoutPadsTakesARememberedOne) {
  ASSERT_TRUE(write_text_file(at("input.ini"), std::string("[mapping]\nls_up = lefty-\n[gamepads]\n") + kGuidA +
                                                   " = Held\n" + kGuidB + " = Free\n"));
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini");
  // Player 1 holds kGuidA with device 3 although no pad is connected. That makes the first
  // remembered pad taken, so player 2 gets kGuidB, and the sync drops device 3 to 0.
  launcher_model_set_source(m, 0, 2, 3, "Held", kGuidA);
  launcher_model_set_source(m, 1, 2, 0, nullptr, nullptr);
  launcher_binds_sync_psx_pad_sources(m, nullptr, 0);
  EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
  EXPECT_STREQ(m->pad_name[1], "Free");
  EXPECT_EQ(m->pad_device[1], 0);
  EXPECT_EQ(m->pad_device[0], 0);  // its pad is not connected
}

TEST_F(ConsoleBinds, CustomNamesAndFallbackNames) {
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini");
  launcher_model_set_source(m, 0, 2, 4, "Pad", kGuidA);
  launcher_binds_rename_psx_gamepad(m, 1, "");  // nothing
  EXPECT_STREQ(m->pad_name[0], "Pad");
  launcher_binds_rename_psx_gamepad(m, 1, "Mine");
  EXPECT_EQ(launcher_binds_psx_name_is_custom(kGuidA), 1);
  // The pad reports another name under the same guid; a custom name must win over it in the sync.
  const LauncherPadInfo pads[1] = {pad(4, "Reported", kGuidA)};
  launcher_binds_sync_psx_pad_sources(m, pads, 1);
  EXPECT_STREQ(m->pad_name[0], "Mine");

  // A long guid is shortened to its last eight characters after an ellipsis, a short one is used
  // whole, and an empty one leaves the bare word.
  struct Case {
    const char *guid, *name;
  } cases[] = {{kGuidB, "Controller …00000001"}, {"abc", "Controller abc"}, {"", "Controller"}};
  for (const Case &c : cases) {
    char out[64];
    launcher_binds_fallback_pad_name(c.guid, out, sizeof out);
    EXPECT_STREQ(out, c.name);
  }
  // Nothing in this test stores a name for kGuidB, so hydrating replaces the placeholder "Gamepad"
  // with the fallback name.
  launcher_model_set_source(m, 1, 2, 0, "Gamepad", kGuidB);
  launcher_binds_hydrate_psx_pad_names(m);
  EXPECT_STREQ(m->pad_name[1], "Controller …00000001");
}

TEST_F(ConsoleBinds, DeletingMovesEveryHolderToTheKeyboard) {
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini", 8);
  for (int p : {0, 2, 4}) launcher_model_set_source(m, p, 2, 0, "Pad", kGuidA);
  launcher_model_set_source(m, 1, 2, 0, "Other", kGuidB);
  // Player 3 is index 2, one of the three holders of kGuidA. The deletion goes by that player's
  // guid, so it also reaches indexes 0 and 4 and leaves kGuidB's holder alone. Source 1 below is
  // the keyboard.
  launcher_binds_save_psx_gamepad(m, 3);
  EXPECT_EQ(launcher_binds_psx_known_count(), 1);
  launcher_binds_delete_psx_gamepad(m, 3);
  for (int p : {0, 2, 4}) {
    EXPECT_EQ(m->settings.player_source[p], 1) << p;
    EXPECT_STREQ(m->settings.pad_guid[p], "") << p;
  }
  EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
}

TEST_F(ConsoleBinds, LaunchPreparationStoresEveryGamepadPlayersProfile) {
  LauncherModel *m = make("PLAYSTATION", "keybinds.ini", 8);
  const LauncherPadInfo pads[2] = {pad(21, "Left Pad", kGuidA), pad(22, "Right Pad", kGuidB)};
  for (int p : {0, 1, 5}) launcher_model_set_source(m, p, 2, 0, nullptr, nullptr);
  m->settings.player_deadzone[0] = 60;
  m->settings.player_deadzone[1] = 25;
  m->settings.player_deadzone[5] = 140;  // player 6 shares player 1's pad and saves last
  // Matches pads to players first, then saves. Player 1 stores 60 under kGuidA, then player 6, on
  // the same pad, overwrites it with 140 limited to 100; player 2's 25 goes to kGuidB unchanged.
  launcher_binds_prepare_psx_launch(m, pads, 2);
  EXPECT_STREQ(m->settings.pad_guid[0], kGuidA);
  EXPECT_STREQ(m->settings.pad_guid[1], kGuidB);
  EXPECT_STREQ(m->settings.pad_guid[5], kGuidA);  // every pad held: the first
  EXPECT_EQ(m->pad_device[1], 22);
  const std::string text = read_text_file(at("input.ini"));
  EXPECT_NE(text.find(std::string(kGuidA) + " = Left Pad\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("[mapping.") + kGuidA + "]\ndeadzone  = 100\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("[mapping.") + kGuidB + "]\ndeadzone  = 25\n"), std::string::npos) << text;
}

TEST_F(ConsoleBinds, OnTheSnesProfileThePadProfileOperationsDoNothing) {
  LauncherModel *m = make("SUPER NINTENDO", "keybinds.ini");
  launcher_model_set_source(m, 0, 2, 1, "Pad", kGuidA);
  const LauncherPadInfo pads[1] = {pad(1, "Another", kGuidA)};
  launcher_binds_sync_psx_pad_sources(m, pads, 1);
  launcher_binds_save_psx_gamepad(m, 1);
  launcher_binds_prepare_psx_launch(m, pads, 1);
  launcher_binds_save_n64_gamepad(m, 1);
  EXPECT_STREQ(m->pad_name[0], "Pad");
  // Must come before the remembered-pad query below, which creates input.ini itself.
  EXPECT_FALSE(file_exists(at("input.ini")));
  // The remembered-pad queries look at no profile: they open the store.
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
  EXPECT_TRUE(file_exists(at("input.ini")));
  EXPECT_EQ(launcher_binds_psx_name_is_custom(""), 0);
}

}  // namespace

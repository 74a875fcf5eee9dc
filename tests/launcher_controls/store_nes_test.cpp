// The NES store over fixture keybinds.ini files: the default file's bytes,
// section names, light-gun values, the camera keys an older file gains,
// a reset through the key writer and the name lookup.
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/launcher_store_nes.h"
#include "support/test_files.h"

namespace {

// Runs the NES store against a keybinds.ini in a temporary directory and checks both what its
// getters answer and the exact text it leaves on disk. rui_nes_binds_init may itself write: it
// creates a missing file with the text below and adds missing camera keys to an existing one. For
// that reason fixtures carry camera_block() where the test is about something else. The setters
// and resets edit the file in place, so the tests compare the surrounding text too.
const char kDefaultFile[] =
    "# NES Controller Keybinds\n"
    "# Edit key names to customize. Use SDL key names.\n"
    "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
    "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
    "\n"
    "[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\nleft = Left\nright = Right\n\n"
    "[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\ndown = S\nleft = A\nright = D\n\n"
    "[zapper]\n"
    "# Mouse as the Zapper light gun (default on for Zapper games):\n"
    "# left click = trigger, mouse position = aim.  Set false to disable.\n"
    "mouse = true\n"
    "# Show a crosshair at the aim point (and hide the OS cursor).\n"
    "crosshair = true\n\n"
    "[camera]\n"
    "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n"
    "look_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n\n"
    "# Gamepad bindings (SDL game-controller button names).\n"
    "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
    "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
    "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
    "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
    "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
    "\n"
    "[gamepad1]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n"
    "[gamepad2]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
    "right = dpright\ndeadzone = 16000\nanalog = true\n\n";

// Lists the twelve keys in index order, so look_up is camera key 0, zoom_in 6 and toggle 11. It
// ends without the blank line that the default file has there, because an added block is compared
// with it up to the last byte.
std::string camera_block() {
  return "[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
         "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
         "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n";
}

// Indices follow the order a reset writes (up, down, left, right, a, b, start, select), not that
// of the default file, where select comes before start.
constexpr int kStart = 6, kA = 4;

class NesStore : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_nes_binds_init(path_.c_str());
  }
  TempDir dir_{"nes_store"};
  std::string path_ = dir_.path + "/keybinds.ini";
};

TEST_F(NesStore, AMissingFileGetsTheDefaultFileByteForByte) {
  rui_nes_binds_init(path_.c_str());
  EXPECT_EQ(read_text_file(path_), kDefaultFile);
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 0, 7), 49);  // select: the backslash key
  // Reading the default file back changes nothing in it.
  rui_nes_binds_init(path_.c_str());
  EXPECT_EQ(read_text_file(path_), kDefaultFile);
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 1, 7), 229);
}

TEST_F(NesStore, OnlyExactPlayerSectionsCount) {
  // The Q under [Player1] is ignored and player 0 keeps its default Z (29), while W (26) does
  // reach player 1. The E under [player5] does not reach index 4, which reads 0.
  load("[Player1]\na = Q\n[player2]\na = W\n[player5]\na = E\n[gamepad1]\na = R\n" + camera_block());
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 0, kA), 29);  // [Player1] skipped
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 1, kA), 26);
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 2, kA), 0);
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 4, kA), 0);
}

TEST_F(NesStore, LightGunValues) {
  // YES in capitals counts as true, but on does not and reads as false. A missing line gives 1, so
  // in the third case the crosshair stays on beside mouse = False.
  struct Case {
    const char *lines;
    int mouse, crosshair;
  } cases[] = {{"mouse = YES\ncrosshair = 0\n", 1, 0},
               {"mouse = on\ncrosshair = 1\n", 0, 1},
               {"mouse = False\n", 0, 1},
               {"", 1, 1}};
  for (const Case &c : cases) {
    load(camera_block() + "[zapper]\n" + c.lines);
    int mouse = -1, crosshair = -1;
    rui_nes_zapper_get(path_.c_str(), &mouse, &crosshair);
    EXPECT_EQ(mouse, c.mouse) << c.lines;
    EXPECT_EQ(crosshair, c.crosshair) << c.lines;
  }
  // The last case left an empty [zapper] section, so both lines are new here, and the nonzero 5 is
  // written as true.
  rui_nes_zapper_set(path_.c_str(), 0, 5);
  EXPECT_NE(read_text_file(path_).find("[zapper]\nmouse = false\ncrosshair = true\n"), std::string::npos)
      << read_text_file(path_);
}

TEST_F(NesStore, AnOlderFileGainsTheCameraKeysAndKeepsItsLines) {
  const std::string old = "# my keys\n[player1]\nstart = esc\nselect = numpad0\n\n[gamepad1]\na = a,b\n";
  load(old);
  const std::string text = read_text_file(path_);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the old file, unchanged.
  EXPECT_EQ(text.rfind(old, 0), 0u) << text;
  EXPECT_EQ(text.substr(old.size()), "\n" + camera_block());
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 0, kStart), 41);
  // numpad0 is not a name the store knows: the line still counts and leaves select at 0, not at
  // the default backslash (49).
  EXPECT_EQ(rui_nes_binds_get(path_.c_str(), 0, 7), 0);
  EXPECT_EQ(rui_nes_camera_bind_get(path_.c_str(), 11), 98);
  // A camera key the file names is kept; only the missing ones are added.
  load("[camera]\nzoom_in = Q\n");
  const std::string partial = read_text_file(path_);
  EXPECT_NE(partial.find("[camera]\nzoom_in = Q\nlook_up = Keypad 8\n"), std::string::npos) << partial;
  EXPECT_EQ(rui_nes_camera_bind_get(path_.c_str(), 6), 20);
}

TEST_F(NesStore, ResetAndSetWriteSingleLines) {
  load("# keep\n[player1]\nup = W # mine\n\n" + camera_block());
  // Index 2 is [player3], which the file lacks: the reset adds the section with None for its eight
  // inputs.
  rui_nes_binds_reset(path_.c_str(), 2);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("\n[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\nb = None\n"
                      "start = None\nselect = None\n"),
            std::string::npos)
      << text;
  rui_nes_binds_set(path_.c_str(), 0, 0, 82);
  // The line for up is replaced whole, its trailing "# mine" included, while the comment above,
  // the blank line and the next section stay put.
  EXPECT_EQ(read_text_file(path_).rfind("# keep\n[player1]\nup = Up\n\n[camera]", 0), 0u) << read_text_file(path_);
  rui_nes_camera_bind_set(path_.c_str(), 0, 4);
  EXPECT_NE(read_text_file(path_).find("[camera]\nlook_up = A\n"), std::string::npos);
  rui_nes_camera_bind_reset(path_.c_str());
  EXPECT_NE(read_text_file(path_).find("[camera]\nlook_up = Keypad 8\n"), std::string::npos);
  const std::string before = read_text_file(path_);
  // Player index 4 and camera index 12 are out of range, the camera keys ending at 11, so neither
  // call may touch the file.
  rui_nes_binds_set(path_.c_str(), 4, 0, 4);
  rui_nes_camera_bind_set(path_.c_str(), 12, 4);
  EXPECT_EQ(read_text_file(path_), before);
}

}  // namespace

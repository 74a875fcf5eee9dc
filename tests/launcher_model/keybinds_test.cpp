// The key binds store: the file it creates in an empty folder, reading it
// back, its line rules and the pad word it reads from a keyboard state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "launcher/keybinds.h"
#include "support/test_files.h"

namespace {

const char kPlayerBlock[] =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n"
    "\n";

class Keybinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    recompui_keybinds_reset_player(1);
    recompui_keybinds_reset_player(2);
  }
  TempDir dir{"lm_keys"};
  CwdGuard cwd;
};

TEST_F(Keybinds, CreatesTheDefaultFileAndReadsItBack) {
  EXPECT_EQ(std::string(kKeybindsHeader).size(), 638u);
  testing::internal::CaptureStdout();
  ASSERT_EQ(recompui_keybinds_init(nullptr), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[Keybinds] Wrote keybinds.ini\n");
  const std::string want =
      std::string(kKeybindsHeader) + "[player1]\n" + kPlayerBlock + "[player2]\n" + kPlayerBlock;
  EXPECT_EQ(read_text_file("keybinds.ini"), want);
  recompui_keybinds_set_button(1, 0, 0);
  testing::internal::CaptureStdout();
  recompui_keybinds_init(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded keybinds.ini\n");
  EXPECT_EQ(recompui_keybinds_get_button(1, 0), 27u);
  EXPECT_EQ(recompui_keybinds_get_button(2, 7), 229u);
  EXPECT_EQ(recompui_keybinds_get_button(1, 16), 0u);
}

TEST_F(Keybinds, LineRules) {
  ASSERT_TRUE(write_text_file("keybinds.ini",
                              "[player1]\n  A = x\nStart = enter\nselect = None\nbogus = Q\n"
                              "[Player1]\nb = Q\n[player2]\nl = esc\nr =\n"));
  testing::internal::CaptureStdout();
  // The file beside the configuration; that folder does not exist, so
  // nothing is read or written there.
  EXPECT_EQ(recompui_keybinds_init("some/dir/config.ini"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(recompui_keybinds_path(), "some/dir/keybinds.ini");
  testing::internal::CaptureStdout();
  recompui_keybinds_init(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recompui_keybinds_get_button(1, 0), 27u);   // "x" is SDL's X
  EXPECT_EQ(recompui_keybinds_get_button(1, 6), 40u);   // short name
  EXPECT_EQ(recompui_keybinds_get_button(1, 7), 0u);    // None unbinds
  EXPECT_EQ(recompui_keybinds_get_button(1, 1), 29u);   // [Player1] selects nobody
  EXPECT_EQ(recompui_keybinds_get_button(2, 4), 41u);
  EXPECT_EQ(recompui_keybinds_get_button(2, 5), 0u);    // empty value
}

TEST_F(Keybinds, ReadPlayerBits) {
  uint8_t state[512] = {};
  state[40] = 1;  // Return: start
  EXPECT_EQ(recompui_keybinds_read_player(state, 1), 0x100);
  state[29] = 1;  // Z: b
  EXPECT_EQ(recompui_keybinds_read_player(state, 1), 0x900);
  EXPECT_EQ(recompui_keybinds_read_player(nullptr, 1), 0);
}

}  // namespace

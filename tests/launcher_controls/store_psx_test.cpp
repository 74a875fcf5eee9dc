// The PlayStation keyboard store over fixture keybinds.ini files: key and
// mouse names, the older-layout rewrite, the all-"None" player, section
// names, and the two slots of one input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/binds/launcher_store_psx.h"
#include "support/test_files.h"

namespace {

// Drives the PlayStation keyboard store, which keeps two keys per input for five players in
// keybinds.ini. load writes a fixture and lets rui_psx_binds_init read it, which may replace an
// older layout on disk; get then returns a key code, with 0 for an empty slot or a player out of
// range. Tests of writing go through the set, reset and save calls and search the text that
// results. Players, inputs and slots count from 0, so [player1] is player 0.
class PsxStore : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_psx_binds_init(path_.c_str());
  }
  int get(int p, int i, int slot = 0) { return rui_psx_binds_get_slot(path_.c_str(), p, i, slot); }
  TempDir dir_{"psx_store"};
  std::string path_ = dir_.path + "/keybinds.ini";
};

constexpr int kL1 = 8, kCross = 6, kCircle = 5, kSelect = 15, kUp = 0;

TEST_F(PsxStore, KeyNamesMouseButtonsAndAliases) {
  // Mouse buttons are 512 plus their number: lmb is 513 and Mouse2 is 514, while Mouse6 is no
  // known name and reads as 0. An empty or None first part still leaves the key after the comma in
  // the second slot.
  struct Case {
    const char *value;
    int first, second;
  } cases[] = {
      {"q, Mouse2", 20, 514}, {"rshift", 229, 0},      {"Right Shift", 229, 0}, {"esc, lmb", 41, 513},
      {"None, Space", 0, 44}, {"Mouse6", 0, 0},         {", x", 0, 27},          {"return,  tab ", 40, 43},
  };
  for (const Case &c : cases) {
    load(std::string("[player1]\nl1 = ") + c.value + "\n");
    EXPECT_EQ(get(0, kL1), c.first) << c.value;
    EXPECT_EQ(get(0, kL1, 1), c.second) << c.value;
  }
  load("[player1]\nl1 = q, Mouse2\n");
  // Saving writes the store's own spelling, so q comes back as Q, and inputs the fixture left out
  // appear with their defaults.
  rui_psx_binds_save(path_.c_str());
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("\nl1        = Q, Mouse2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nselect    = Right Shift\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nrs_up     = None\n"), std::string::npos) << text;
}

TEST_F(PsxStore, OlderLayoutIsReplacedByTheDefaultFile) {
  // The W for up is not carried over: after the load up reads 82, the default Up key.
  load("[player1]\nup = W\ndown = S\nleft = A\nright = D\nl2 = 1\nr2 = 2\nl3 = 3\nr3 = 4\nstart = 5\nselect = 6\n");
  EXPECT_EQ(get(0, kUp), 82);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("# Brenvox Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(text.find("# Use SDL key names, or \"None\" to leave an input unbound.\n\n[player1]\nup        = Up\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[player5]\n"), std::string::npos);
}

TEST_F(PsxStore, AnAllNonePlayerReadsAsTheDefaultsWithoutARewrite) {
  std::string text = "[player1]\ncross = C\n[player2]\n";
  for (const char *k : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1",
                        "r2", "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",
                        "rs_down", "rs_left", "rs_right"})
    text += std::string(k) + " = None\n";
  // square comes a second time and this line counts: its first key is still None, so the player
  // has no first key at all, but Tab goes to the second slot.
  text += "square = None, Tab\n";
  load(text);
  EXPECT_EQ(get(0, kCross), 6);
  EXPECT_EQ(get(1, kCross), 27);
  EXPECT_EQ(get(1, 7, 1), 43);  // its second keys stay
  EXPECT_EQ(read_text_file(path_), text);
}

TEST_F(PsxStore, OnlyExactPlayerSectionsOneToFiveCount) {
  struct Case {
    const char *header;
    int player;  // -1 none
  } cases[] = {{"[player1]", 0}, {"[player5]", 4}, {"[player6]", -1}, {"[player0]", -1}, {"[Player1]", -1},
               {"[player]", -1}, {"[player2 ]", 1}};
  for (const Case &c : cases) {
    // A refused header must also end [player3]; otherwise "circle = B" would land on player 2,
    // where the loop expects the default 22.
    load(std::string("[player3]\ncross = C\n") + c.header + "\ncircle = B\n");
    for (int p = 0; p < kPsxKbPlayers; p++)
      EXPECT_EQ(get(p, kCircle), p == c.player ? 5 : 22) << c.header << " " << p;
  }
}

// Sections that are not the five players' (another store's, the player's
// own) are written back after the players on every rewrite, the older-layout
// rewrite included.
TEST_F(PsxStore, ARewriteKeepsTheSectionsOfOthers) {
  const std::string foreign = "[hotkeys]\nsave = F5\n; note\n\n[Player1]\ncross = Q\n";
  // The foreign text sits between two players here and has to end up behind [player5], its comment
  // and blank line included.
  load("[player1]\ncross = C\n" + foreign + "[player2]\ncircle = B\n");
  EXPECT_EQ(get(1, kCircle), 5);
  rui_psx_binds_set(path_.c_str(), 0, kCircle, 20);
  std::string text = read_text_file(path_);
  const size_t kept = text.find(foreign);
  // Has to stop the test, because npos would satisfy the order check that follows.
  ASSERT_NE(kept, std::string::npos) << text;
  EXPECT_GT(kept, text.find("[player5]"));
  rui_psx_binds_init(path_.c_str());
  rui_psx_binds_save(path_.c_str());
  text = read_text_file(path_);
  EXPECT_EQ(text.find("[hotkeys]"), text.rfind("[hotkeys]")) << text;
  EXPECT_NE(text.find(foreign), std::string::npos);
  // An older layout is replaced by the default players, with the others kept.
  load("[other]\nkey = 1\n[player1]\nup = W\n");
  EXPECT_NE(read_text_file(path_).find("[other]\nkey = 1\n"), std::string::npos);
  EXPECT_EQ(get(0, kUp), 82);
}

TEST_F(PsxStore, TheTwoSlotsOfOneInputExcludeEachOther) {
  load("[player1]\ncross = X, C\n");
  rui_psx_binds_set(path_.c_str(), 0, kCross, 6);  // C: the second key
  EXPECT_EQ(get(0, kCross), 6);
  // The second slot held C and is emptied, so that one input does not list the same key twice.
  EXPECT_EQ(get(0, kCross, 1), 0);
  rui_psx_binds_set(path_.c_str(), 0, kCross, 22);  // circle's key stays on circle
  EXPECT_EQ(get(0, kCircle), 22);
  // The rule works in the other direction too: 22 sat in slot 0, which becomes None so that S
  // keeps its second place in the file.
  rui_psx_binds_set_slot(path_.c_str(), 0, kCross, 1, 22);
  EXPECT_EQ(get(0, kCross), 0);
  EXPECT_EQ(get(0, kCross, 1), 22);
  EXPECT_NE(read_text_file(path_).find("\ncross     = None, S\n"), std::string::npos);
  // Out of range: nothing, nothing written.
  const std::string before = read_text_file(path_);
  // Player 5, input 24 and player -1 lie just outside the five players and 24 inputs.
  rui_psx_binds_set(path_.c_str(), 5, 0, 4);
  rui_psx_binds_set_slot(path_.c_str(), 0, 24, 1, 4);
  rui_psx_binds_reset(path_.c_str(), -1);
  EXPECT_EQ(read_text_file(path_), before);
  EXPECT_EQ(get(5, 0), 0);
  rui_psx_binds_reset(path_.c_str(), 0);
  EXPECT_EQ(get(0, kCross), 27);
  EXPECT_EQ(get(0, kCross, 1), 0);
}

TEST_F(PsxStore, MissingFileIsCreatedAndAnUnreadableOneIsKept) {
  rui_psx_binds_init(path_.c_str());
  EXPECT_NE(read_text_file(path_).find("[player1]\nup        = Up\n"), std::string::npos);
  const std::string blocked = dir_.path + "/dir.ini";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  // The directory cannot be read as a file, so the binding set next lives in memory and nothing is
  // written over the path.
  rui_psx_binds_init(blocked.c_str());
  rui_psx_binds_set(blocked.c_str(), 0, 0, 4);
  EXPECT_EQ(rui_psx_binds_get(blocked.c_str(), 0, 0), 4);  // in memory
  struct stat st{};
  ASSERT_EQ(stat(blocked.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace

// The Game Boy input store over fixture runtime_prefs.ini files: the
// duplicate keeper, binding moves, the exact key texts and the runtime's
// own preferences kept in place.
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/launcher_store_gb.h"
#include "support/test_files.h"

namespace {

constexpr int kUp = 0, kDown = 1, kA = 4, kB = 5, kStart = 6, kSelect = 7;

class GbStore : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_gb_binds_init(path_.c_str());
  }
  int get(int action, int slot) { return rui_gb_binds_get_slot(path_.c_str(), action, slot); }
  TempDir dir_{"gb_store"};
  std::string path_ = dir_.path + "/runtime_prefs.ini";
};

TEST_F(GbStore, DuplicateKeeper) {
  struct Case {
    const char *lines;
    int keep_action, keep_slot;  // who keeps the key
    int lose_action, lose_slot;  // who loses it
    int code;
  } cases[] = {
      {"keyboard.select.0=key:29\n", kSelect, 0, kA, 0, 29},          // own choice over the default
      {"keyboard.up.1=key:29\n", kUp, 1, kA, 0, 29},                  // own choice even in slot 1
      {"keyboard.down.1=key:44\nkeyboard.start.0=key:44\n", kStart, 0, kDown, 1, 44},  // slot 0
      {"keyboard.b.1=key:44\nkeyboard.up.1=key:44\n", kUp, 1, kB, 1, 44},             // lower action
  };
  for (const Case &c : cases) {
    load(c.lines);
    EXPECT_EQ(get(c.keep_action, c.keep_slot), c.code) << c.lines;
    EXPECT_EQ(get(c.lose_action, c.lose_slot), 0) << c.lines;
  }
  // Reading writes nothing back.
  EXPECT_EQ(read_text_file(path_), cases[3].lines);
}

TEST_F(GbStore, BindingMovesAKeyAndWritesAllSixteenLines) {
  load("");
  rui_gb_binds_set(path_.c_str(), kB, 82);
  EXPECT_EQ(get(kUp, 0), 0);
  EXPECT_EQ(get(kB, 0), 82);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text,
            "keyboard.up.0=none\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
            "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
            "keyboard.a.0=key:29\nkeyboard.a.1=key:13\nkeyboard.b.0=key:82\nkeyboard.b.1=key:14\n"
            "keyboard.start.0=key:40\nkeyboard.start.1=none\nkeyboard.select.0=key:42\nkeyboard.select.1=key:229\n");
  rui_gb_binds_set_slot(path_.c_str(), kA, 1, 0);  // clears only that slot
  EXPECT_EQ(get(kA, 1), 0);
  EXPECT_EQ(get(kA, 0), 29);
  rui_gb_binds_set_slot(path_.c_str(), kA, 0, 513);  // no mouse buttons
  rui_gb_binds_set_slot(path_.c_str(), 8, 0, 4);
  rui_gb_binds_set_slot(path_.c_str(), 0, 2, 4);
  EXPECT_EQ(get(kA, 0), 29);
  rui_gb_binds_reset(path_.c_str());
  EXPECT_EQ(get(kUp, 0), 82);
}

TEST_F(GbStore, KeyTextsAreExact) {
  struct Case {
    const char *line;
    int code;
  } cases[] = {{"keyboard.start.1=key:44", 44},       {"keyboard.start.1 = key:44", 44},
               {"  keyboard.start.1=key:44 \r", 44},  {"Keyboard.start.1=key:44", 0},
               {"keyboard.start.1=bogus", 0},         {"keyboard.start.2=key:44", 0},
               {"# keyboard.start.1=key:44", 0}};
  for (const Case &c : cases) {
    load(std::string(c.line) + "\n");
    EXPECT_EQ(get(kStart, 1), c.code) << c.line;
  }
  load("keyboard.start.0=none\n");
  EXPECT_EQ(get(kStart, 0), 0);
}

TEST_F(GbStore, OtherPreferencesStayInPlaceAndCrBecomesLf) {
  load("volume=80\r\nkeyboard.a.0 = key:4\r\n# note\r\nscale=2");
  rui_gb_binds_set(path_.c_str(), kA, 5);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("volume=80\nkeyboard.a.0=key:5\n# note\nscale=2\nkeyboard.up.0=key:82\n", 0), 0u) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(count_of(text, "keyboard."), 16u);
}

TEST(GbStoreNoPath, ANullPathReadsAndWritesNothing) {
  rui_gb_binds_init(nullptr);
  EXPECT_EQ(rui_gb_binds_get(nullptr, kUp), 82);
  rui_gb_binds_set(nullptr, kUp, 4);
  EXPECT_EQ(rui_gb_binds_get(nullptr, kUp), 4);
  EXPECT_EQ(rui_gb_binds_get(nullptr, kA), 29);
}

}  // namespace

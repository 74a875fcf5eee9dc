// The N64 input store over fixture input.cfg files: the slot order rule,
// the strict line form, empty slots across a rewrite, and the labels.
#include <gtest/gtest.h>

#include <string>

#include "launcher/binds/launcher_store_n64.h"
#include "support/test_files.h"

namespace {

// Writes small input.cfg texts into a temporary directory, has the store read them, and compares
// the (kind, code) pairs or the rewritten text. load goes through rui_n64_binds_init and get
// through rui_n64_binds_get, while tests of writing call rui_n64_binds_set and read the file back.
// A binding is named by device (0 for kb. lines, 1 for pad.), input and slot 0 or 1; an empty slot
// is the pair (0, -1). The label test at the end needs no file.
constexpr int kA = 0, kZ = 2, kStart = 3;

class N64Store : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_n64_binds_init(path_.c_str());
  }
  std::pair<int, int> get(int dev, int input, int slot) {
    // Neither 9 is an expected value, so a getter that leaves its outputs alone fails even where
    // an empty slot is expected.
    int kind = 9, code = 9;
    rui_n64_binds_get(path_.c_str(), dev, input, slot, &kind, &code);
    return {kind, code};
  }
  TempDir dir_{"n64_store"};
  std::string path_ = dir_.path + "/input.cfg";
};

using P = std::pair<int, int>;

TEST_F(N64Store, ASlotZeroLineEmptiesSlotOne) {
  load("pad.Z.0=axis+:4\npad.Z.1=axis+:5\n");
  EXPECT_EQ(get(1, kZ, 0), P(3, 4));
  EXPECT_EQ(get(1, kZ, 1), P(3, 5));
  // The same two lines in reverse: pad.Z.0 sets slot 0 to axis 4 and clears slot 1, so the 5 read
  // just before is gone.
  load("pad.Z.1=axis+:5\npad.Z.0=axis+:4\n");
  EXPECT_EQ(get(1, kZ, 0), P(3, 4));
  EXPECT_EQ(get(1, kZ, 1), P(0, -1));
}

TEST_F(N64Store, OnlyTheExactLineFormIsRead) {
  // Key is kind 1, button 2, joyaxis- 7 and none 0. A skipped line leaves slot 0 at its default,
  // key 27, whereas none is a valid line and empties it.
  struct Case {
    const char *line;
    P slot0, slot1;
  } cases[] = {
      {"kb.A.0 = key:27", {1, 27}, {0, -1}},          // default stays (line skipped)
      {"KB.A.0=key:4", {1, 27}, {0, -1}},
      {"kb.a.0=key:4", {1, 27}, {0, -1}},
      {"kb.A.2=key:4", {1, 27}, {0, -1}},
      {"kb.A.0=key: 4", {1, 27}, {0, -1}},
      {"kb.A.0=keys:4", {1, 27}, {0, -1}},
      {"kb.A=key:4", {1, 27}, {0, -1}},
      {"kb.A.0=key:4\r", {1, 4}, {0, -1}},
      {"kb.A.0=joyaxis-:3", {7, 3}, {0, -1}},
      {"kb.A.1=button:2", {1, 27}, {2, 2}},
      {"kb.A.0=none", {0, -1}, {0, -1}},
  };
  for (const Case &c : cases) {
    load(std::string("# header\n\n") + c.line + "\n");
    EXPECT_EQ(get(0, kA, 0), c.slot0) << c.line;
    EXPECT_EQ(get(0, kA, 1), c.slot1) << c.line;
  }
  load("kb.START.1=none\n");
  EXPECT_EQ(get(0, kStart, 0), P(1, 40));
  EXPECT_EQ(get(0, kStart, 1), P(0, -1));
  EXPECT_EQ(get(1, kStart, 0), P(2, 6));
  // Input 18 and device 2 read like an empty slot instead of leaving the outputs at 9.
  EXPECT_EQ(get(0, 18, 0), P(0, -1));
  EXPECT_EQ(get(2, 0, 0), P(0, -1));
}

TEST_F(N64Store, EmptySlotsAcrossARewrite) {
  load("");
  rui_n64_binds_set(path_.c_str(), 0, kStart, 1, 0, -1);  // slot 1 empty, slot 0 bound
  rui_n64_binds_set(path_.c_str(), 0, kA, 0, 0, -1);      // slot 0 empty
  rui_n64_binds_set(path_.c_str(), 1, kZ, 0, 0, -1);      // both of pad Z empty
  rui_n64_binds_set(path_.c_str(), 1, kZ, 1, 0, -1);
  rui_n64_binds_set(path_.c_str(), 1, kA, 1, 12, 3);      // no such kind: "none"
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("# Halvessa input bindings - managed by the launcher's\n# per-controller", 0), 0u);
  // START.0 is followed directly by DPAD_UP.0: an empty slot gets no line of its own, while the
  // unknown kind 12 below is spelled out as none.
  EXPECT_NE(text.find("\nkb.START.0=key:40\nkb.DPAD_UP.0=key:82\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\npad.A.0=button:0\npad.A.1=none\npad.B.0=button:1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("pad.Z."), std::string::npos);
  EXPECT_EQ(text.find("kb.A."), std::string::npos);
  rui_n64_binds_init(path_.c_str());
  EXPECT_EQ(get(0, kStart, 1), P(0, -1));  // kept empty by its slot-0 line
  EXPECT_EQ(get(0, kA, 0), P(1, 27));      // its default came back
  EXPECT_EQ(get(1, kZ, 0), P(3, 4));
  EXPECT_EQ(get(1, kZ, 1), P(3, 5));
  rui_n64_binds_reset_device(path_.c_str(), 0);
  EXPECT_NE(read_text_file(path_).find("kb.A.0=key:27\n"), std::string::npos);
}

// The runner's own lines in its input.cfg, and lines the store cannot read,
// survive a rewrite after the bindings; the header comments are the store's.
TEST_F(N64Store, ARewriteKeepsTheLinesThatAreNotItsBindings) {
  // The second kb.A.0 line has spaces around its equals sign, so it is no binding: slot 0 stays at
  // key 4 and the line is kept as foreign text.
  load("# old header\nvideo.scale=3\nkb.A.0=key:4\nkb.A.0 = key:27\n\naudio.rate=48000\r\n");
  rui_n64_binds_set(path_.c_str(), 0, kStart, 0, 1, 44);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.find("# old header"), std::string::npos);
  const size_t kept = text.find("\nvideo.scale=3\nkb.A.0 = key:27\naudio.rate=48000\n");
  // This has to stop the test: npos is the largest size_t, so the order check below would pass on
  // a missing match.
  ASSERT_NE(kept, std::string::npos) << text;
  EXPECT_GT(kept, text.find("pad.STICK_RIGHT.0="));  // after the bindings
  EXPECT_NE(text.find("\nkb.A.0=key:4\n"), std::string::npos);
  EXPECT_NE(text.find("\nkb.START.0=key:44\n"), std::string::npos);
  // Read and written again, the kept lines stay once.
  rui_n64_binds_init(path_.c_str());
  rui_n64_binds_set(path_.c_str(), 0, kStart, 0, 1, 40);
  const std::string again = read_text_file(path_);
  EXPECT_EQ(again.find("video.scale=3"), again.rfind("video.scale=3"));
  EXPECT_NE(again.find("audio.rate=48000\n"), std::string::npos);
}

TEST_F(N64Store, MissingFileIsCreatedOnlyByAChange) {
  rui_n64_binds_init(path_.c_str());
  EXPECT_FALSE(file_exists(path_));
  rui_n64_binds_set(path_.c_str(), 0, kA, 0, 1, 4);
  EXPECT_NE(read_text_file(path_).find("kb.A.0=key:4\n"), std::string::npos);
}

TEST(N64Labels, EveryKind) {
  // The kind decides how a code reads: axis 1 is L-Stick Down as kind 3 and L-Stick Up as kind 4.
  // Codes without a name fall back to a general label such as Axis+ or Button, and kinds 0 and 9
  // both give a dash.
  struct Case {
    int kind, code;
    const char *label;
  } cases[] = {{3, 1, "L-Stick Down"}, {4, 1, "L-Stick Up"}, {2, 20, "Button"}, {2, 14, "D-Pad Right"},
               {6, 3, "Axis 3+"},      {7, 0, "Axis 0-"},    {5, 7, "Btn 7"},   {0, 0, "—"},
               {9, 0, "—"},            {1, 4, "A"},          {1, 0, "Key 0"},   {3, 9, "Axis+"}};
  for (const Case &c : cases) {
    char out[32];
    rui_n64_binds_label(c.kind, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.kind << " " << c.code;
  }
}

}  // namespace

// The Genesis input store over fixture settings.ini files: pad values, key
// numbers, exact input names, appending and growing a player's section,
// and CR line ends turned to LF on rewrite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "launcher/binds/launcher_store_genesis.h"
#include "support/test_files.h"

namespace {

constexpr int kUp = 0, kA = 4, kStart = 7;

std::string section_p2() {
  return "[input.p2]\nkey.Up = 12\nkey.Down = 14\nkey.Left = 13\nkey.Right = 15\nkey.A = 17\nkey.B = 16\n"
         "key.C = 54\nkey.Start = 4\nkey.X = 24\nkey.Y = 18\nkey.Z = 19\nkey.Mode = 56\n"
         "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
         "pad.A = button:1\npad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
         "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n";
}

class GenesisStore : public ::testing::Test {
 protected:
  void load(const std::string &text) {
    ASSERT_TRUE(write_text_file(path_, text));
    rui_genesis_binds_init(path_.c_str());
  }
  TempDir dir_{"gen_store"};
  std::string path_ = dir_.path + "/settings.ini";
};

TEST_F(GenesisStore, PadValuesAreReadAndWrittenBack) {
  struct Case {
    const char *value;
    int kind, code, sign;
    const char *written;
  } cases[] = {{"axis:2:-", 2, 2, -1, "pad.A = axis:2:-"},  {"axis:2", 2, 2, 1, "pad.A = axis:2:+"},
               {"none", 0, 0, 0, "pad.A = none"},          {"whatever", 0, 0, 0, "pad.A = none"},
               {"button:7", 1, 7, 0, "pad.A = button:7"},  {"axis:5:+", 2, 5, 1, "pad.A = axis:5:+"}};
  for (const Case &c : cases) {
    load(std::string("[input.p1]\npad.A = ") + c.value + "\n");
    int kind = -1, code = -1, sign = -1;
    rui_genesis_binds_get_pad(path_.c_str(), 0, kA, &kind, &code, &sign);
    EXPECT_EQ(kind, c.kind) << c.value;
    EXPECT_EQ(code, c.code) << c.value;
    EXPECT_EQ(sign, c.sign) << c.value;
    rui_genesis_binds_set_key(path_.c_str(), 0, kUp, 82);
    EXPECT_NE(read_text_file(path_).find(std::string("\n") + c.written + "\n"), std::string::npos) << c.value;
  }
}

TEST_F(GenesisStore, KeysAreNumbersAndInputNamesExact) {
  load("[input.p1]\nkey.Up = Up\nkey.up = 99\n\tkey.Down\t=\t7 \n[input.p5]\nkey.A = 9\n");
  EXPECT_EQ(rui_genesis_binds_get_key(path_.c_str(), 0, kUp), 0);
  EXPECT_EQ(rui_genesis_binds_get_key(path_.c_str(), 0, 1), 7);
  EXPECT_EQ(rui_genesis_binds_get_key(path_.c_str(), 0, kA), 29);
  rui_genesis_binds_set_key(path_.c_str(), 0, kA, 30);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("[input.p1]\nkey.Up = 0\nkey.up = 99\nkey.Down = 7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[input.p5]\nkey.A = 9\n"), std::string::npos) << text;
}

TEST_F(GenesisStore, AMissingSectionIsAppendedWithAllLines) {
  const std::string before = "; runner settings\n[video]\nscale = 3\n[input.p1]\nkey.Up = 82\n";
  load(before);
  rui_genesis_binds_set_key(path_.c_str(), 1, kStart, 4);
  EXPECT_EQ(read_text_file(path_), before + "\n" + section_p2());
  // Without a trailing non-empty line no empty line is added.
  load("[video]\nscale = 3\n\n");
  rui_genesis_binds_set_key(path_.c_str(), 1, kStart, 4);
  EXPECT_EQ(read_text_file(path_), "[video]\nscale = 3\n\n" + section_p2());
}

TEST_F(GenesisStore, AMissingLineGoesAfterTheSectionsLastNonBlankLine) {
  std::string full;
  for (const char *k : {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"})
    full += std::string("key.") + k + " = 1\n";
  for (const char *k : {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z"})
    full += std::string("pad.") + k + " = button:1\n";
  load("[input.p1]\n" + full + "\n\n[audio]\nrate = 48000\n");
  rui_genesis_binds_set_pad(path_.c_str(), 0, kUp, 2, 1, 0);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("pad.Z = button:1\npad.Mode = button:4\n\n\n[audio]\nrate = 48000\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("pad.Up = axis:1:+\n"), std::string::npos);
  rui_genesis_binds_reset(path_.c_str(), 0);
  EXPECT_NE(read_text_file(path_).find("[input.p1]\nkey.Up = 82\n"), std::string::npos);
}

TEST_F(GenesisStore, CarriageReturnsBecomeLineFeeds) {
  load("[video]\r\nscale = 3\r\n[input.p1]\r\nkey.Up = 5\r\n");
  EXPECT_EQ(rui_genesis_binds_get_key(path_.c_str(), 0, kUp), 5);
  rui_genesis_binds_set_key(path_.c_str(), 0, kUp, 6);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.rfind("[video]\nscale = 3\n[input.p1]\nkey.Up = 6\nkey.Down = 81\n", 0), 0u) << text;
}

TEST_F(GenesisStore, MissingFileWaitsForAChangeAndAnUnreadableOneIsKept) {
  rui_genesis_binds_init(path_.c_str());
  EXPECT_FALSE(file_exists(path_));
  const std::string blocked = dir_.path + "/dir.ini";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  rui_genesis_binds_init(blocked.c_str());
  rui_genesis_binds_set_key(blocked.c_str(), 0, 0, 9);
  EXPECT_EQ(rui_genesis_binds_get_key(blocked.c_str(), 0, 0), 9);
  EXPECT_TRUE(temp_files_left(blocked).empty());
}

}  // namespace

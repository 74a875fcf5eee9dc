// The host's text scanning: lines, tokens, key/value pairs, case-blind
// comparisons, hex digits and whole-file reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/text_scan.h"
#include "temp_dir.h"

namespace {

// All the lines NextLineStripComments yields over a text, until null.
std::vector<std::string> AllLines(const char *text) {
  std::vector<char> buf(text, text + strlen(text) + 1);
  std::vector<std::string> out;
  char *cursor = buf.data();
  while (char *line = NextLineStripComments(&cursor)) out.push_back(line);
  return out;
}

TEST(TextUtil, NextLineStripCommentsCutsCommentsBlanksAndCrlf) {
  EXPECT_EQ(AllLines("  Key = value   # a comment\r\nword\n"),
            (std::vector<std::string>{"Key = value", "word", ""}));
  EXPECT_EQ(AllLines("no newline"), (std::vector<std::string>{"no newline"}));
  EXPECT_EQ(AllLines("\t# only a comment\n\n  \t \r\nx"),
            (std::vector<std::string>{"", "", "", "x"}));
  EXPECT_EQ(AllLines(""), (std::vector<std::string>{""}));
  char *null_cursor = nullptr;
  EXPECT_EQ(NextLineStripComments(&null_cursor), nullptr);
}

TEST(TextUtil, NextDelimSplitsOnTheCharacter) {
  char text[] = " first, second";
  char *cursor = text;
  EXPECT_STREQ(NextDelim(&cursor, ','), "first");
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(NextDelim(&cursor, ','), "second");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(NextDelim(&cursor, ','), nullptr);

  char trailing[] = "\ta  ,b";
  cursor = trailing;
  EXPECT_STREQ(NextDelim(&cursor, ','), "a  ");  // trailing blanks stay
  char empty_items[] = ",,";
  cursor = empty_items;
  EXPECT_STREQ(NextDelim(&cursor, ','), "");
  EXPECT_STREQ(NextDelim(&cursor, ','), "");
  EXPECT_STREQ(NextDelim(&cursor, ','), "");
  EXPECT_EQ(cursor, nullptr);
}

TEST(TextUtil, SplitKeyValue) {
  struct Case {
    const char *line;
    const char *key;
    const char *value;  // null: no '='
  };
  const Case cases[] = {
      {"Volume \t =  \t80", "Volume", "80"},
      {"Volume=80", "Volume", "80"},
      {"Shader = a = b", "Shader", "a = b"},
      {"Empty =", "Empty", ""},
      {" = v", "", "v"},  // blanks before '=' go even when the key is empty
      {"no equals sign", "no equals sign", nullptr},
  };
  for (const Case &c : cases) {
    std::string s = c.line;
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back(0);
    char *value = SplitKeyValue(buf.data());
    if (!c.value) {
      EXPECT_EQ(value, nullptr) << c.line;
      EXPECT_STREQ(buf.data(), c.line);
      continue;
    }
    ASSERT_NE(value, nullptr) << c.line;
    EXPECT_STREQ(buf.data(), c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST(TextUtil, NextPossiblyQuotedString) {
  char text[] = "  \"my file.ini\"  next\tlast";
  char *cursor = text;
  EXPECT_STREQ(NextPossiblyQuotedString(&cursor), "my file.ini");
  EXPECT_STREQ(cursor, "next\tlast");
  EXPECT_STREQ(NextPossiblyQuotedString(&cursor), "next");
  EXPECT_STREQ(NextPossiblyQuotedString(&cursor), "last");
  EXPECT_STREQ(NextPossiblyQuotedString(&cursor), "");

  char open_quote[] = "\"unterminated name";
  cursor = open_quote;
  EXPECT_STREQ(NextPossiblyQuotedString(&cursor), "unterminated name");
}

TEST(TextUtil, ReplaceFilenameWithNewPath) {
  struct Case {
    const char *path, *name, *want;
  };
  const Case cases[] = {
      {"cfg/sub/config.ini", "other.ini", "cfg/sub/other.ini"},
      {"config.ini", "other.ini", "other.ini"},
      {"C:\\games\\config.ini", "x.ini", "C:\\games\\x.ini"},
      {"a\\b/c.ini", "d.ini", "a\\b/d.ini"},
      {"dir/", "f", "dir/f"},
  };
  for (const Case &c : cases) {
    char *r = ReplaceFilenameWithNewPath(c.path, c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.want) << c.path;
    free(r);
  }
}

TEST(TextUtil, CaseFoldingComparisons) {
  EXPECT_TRUE(StringEqualsNoCase("KeyMap", "keymap"));
  EXPECT_TRUE(StringEqualsNoCase("", ""));
  EXPECT_FALSE(StringEqualsNoCase("KeyMap", "KeyMaps"));
  EXPECT_FALSE(StringEqualsNoCase("[", "{"));  // only A-Z fold

  const char *text = "Shift+F1";
  EXPECT_EQ(StringStartsWithNoCase(text, "shift+"), text + 6);
  EXPECT_EQ(StringStartsWithNoCase(text, ""), text);
  EXPECT_EQ(StringStartsWithNoCase(text, "Ctrl+"), nullptr);
  EXPECT_EQ(StringStartsWithNoCase("Sh", "Shift"), nullptr);

  EXPECT_EQ(SkipPrefix(text, "Shift+"), text + 6);
  EXPECT_EQ(SkipPrefix(text, "shift+"), nullptr);  // with case
}

TEST(TextUtil, ParseBoolWords) {
  struct Case {
    const char *text;
    int accepted;
    bool value;
  };
  const Case cases[] = {
      {"0", 1, false},   {"1", 1, true},    {"false", 1, false}, {"TRUE", 1, true},
      {"No", 1, false},  {"yEs", 1, true},  {"OFF", 1, false},   {"On", 1, true},
      {"2", 0, false},   {"yes!", 0, false}, {"true ", 0, false}, {"", 0, false},
      {"enabled", 0, false},
  };
  for (const Case &c : cases) {
    const bool untouched = !c.value;  // differs from any value a word would store
    bool result = untouched;
    EXPECT_EQ(ParseBool(c.text, &result), c.accepted) << c.text;
    EXPECT_EQ(result, c.accepted ? c.value : untouched) << c.text;
    EXPECT_EQ(ParseBool(c.text, nullptr), c.accepted ? (int)c.value : 0) << c.text;
  }
}

TEST(TextUtil, HexDigitsAndBytes) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  const int kNotDigits[] = {'g', 'G', '/', ':', '@', '`', ' ', 0, 0xC3};
  for (int c : kNotDigits) EXPECT_EQ(HexDigitValue(c), -1) << c;

  uint8_t out[3] = {};
  EXPECT_TRUE(DecodeHexBytes("00aBff", 3, out));
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0xAB);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_TRUE(DecodeHexBytes("12zz", 1, out));  // only the pairs asked for are read
  EXPECT_EQ(out[0], 0x12);
  EXPECT_FALSE(DecodeHexBytes("12z4", 2, out));
  EXPECT_FALSE(DecodeHexBytes("1", 1, out));  // the text ends inside the pair
  EXPECT_FALSE(DecodeHexBytes("", 1, out));
}

TEST(TextUtil, StrSetCopiesEvenFromTheStringItReplaces) {
  char *s = nullptr;
  StrSet(&s, "hello world");
  EXPECT_STREQ(s, "hello world");
  StrSet(&s, s + 6);
  EXPECT_STREQ(s, "world");
  StrSet(&s, s);
  EXPECT_STREQ(s, "world");
  free(s);
}

class ReadWholeFileTest : public TempDirTest {};

TEST_F(ReadWholeFileTest, ReadsBytesWithATerminatingNul) {
  std::string data("a\0b\r\nc", 6);
  WriteText("f.bin", data);
  size_t length = 99;
  uint8_t *buf = ReadWholeFile("f.bin", &length);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(memcmp(buf, data.data(), 6), 0);
  EXPECT_EQ(buf[6], 0);
  free(buf);

  WriteText("empty", "");
  buf = ReadWholeFile("empty", nullptr);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(buf[0], 0);
  free(buf);

  EXPECT_EQ(ReadWholeFile("missing", &length), nullptr);
  std::filesystem::create_directory("adir");
  EXPECT_EQ(ReadWholeFile("adir", &length), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/util.h"
#include "platform/crc32.h"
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

TEST(ByteArrayTest, GrowsAndKeepsData) {
  ByteArray a = {};
  ByteArray_AppendData(&a, "abc", 3);
  EXPECT_EQ(a.size, 3u);
  EXPECT_EQ(a.capacity, 8u);  // max(3, 0 + 0 + 8)
  ByteArray_AppendData(&a, "defghij", 7);
  EXPECT_EQ(a.size, 10u);
  EXPECT_EQ(a.capacity, 20u);  // 8 + 4 + 8
  EXPECT_EQ(memcmp(a.data, "abcdefghij", 10), 0);
  ByteArray_Resize(&a, 100);
  EXPECT_EQ(a.size, 100u);
  EXPECT_EQ(a.capacity, 100u);
  EXPECT_EQ(memcmp(a.data, "abcdefghij", 10), 0);
  ByteArray_Resize(&a, 2);
  EXPECT_EQ(a.size, 2u);
  EXPECT_EQ(a.capacity, 100u);
  ByteArray_Destroy(&a);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 2u);  // size and capacity stay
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

// --- packed memory blocks ---

std::vector<uint8_t> Le16(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
void Put(std::vector<uint8_t> &v, const std::vector<uint8_t> &more) {
  v.insert(v.end(), more.begin(), more.end());
}
std::string AsString(MemBlk b) {
  return b.ptr ? std::string((const char *)b.ptr, b.size) : std::string("<empty>");
}

TEST(MemBlkTest, FindIndexWithoutRemapping) {
  // Offsets 2, 3 (16-bit): elements "ab", "c" and the rest "def".
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, Le16(3));
  Put(blk, {'a', 'b', 'c', 'd', 'e', 'f'});
  Put(blk, Le16(0x8000 | 2));
  MemBlk m = {blk.data(), blk.size()};
  const char *want[] = {"ab", "c", "def", "<empty>", "<empty>"};
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(AsString(FindIndexInMemblk(m, i)), want[i]) << i;

  // 32-bit offsets.
  std::vector<uint8_t> wide = {1, 0, 0, 0, 'x', 'y', 'z'};
  Put(wide, Le16(1));
  MemBlk w = {wide.data(), wide.size()};
  EXPECT_EQ(AsString(FindIndexInMemblk(w, 0)), "x");
  EXPECT_EQ(AsString(FindIndexInMemblk(w, 1)), "yz");
}

TEST(MemBlkTest, FindIndexWithRemapping) {
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, Le16(3));
  Put(blk, {'a', 'b', 'c', 'd', 'e', 'f'});
  Put(blk, {2, 0, 1});  // requested index -> element index
  Put(blk, Le16(2));    // n
  Put(blk, Le16(0xC000 | 2));
  MemBlk m = {blk.data(), blk.size()};
  const char *want[] = {"def", "ab", "c", "<empty>"};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(AsString(FindIndexInMemblk(m, i)), want[i]) << i;
}

TEST(MemBlkTest, FindIndexRefusesMalformedBlocks) {
  uint8_t one = 0;
  EXPECT_EQ(FindIndexInMemblk({&one, 1}, 0).ptr, nullptr);
  EXPECT_EQ(FindIndexInMemblk({nullptr, 0}, 0).ptr, nullptr);
  // Offset table larger than the data area.
  std::vector<uint8_t> big_count = {0, 0};
  Put(big_count, Le16(0x8000 | 50));
  EXPECT_EQ(FindIndexInMemblk({big_count.data(), big_count.size()}, 0).ptr, nullptr);
  // An offset that points past the data area, and one that runs backwards.
  std::vector<uint8_t> past;
  Put(past, Le16(40));
  Put(past, {'a', 'b'});
  Put(past, Le16(0x8000 | 1));
  EXPECT_EQ(FindIndexInMemblk({past.data(), past.size()}, 0).ptr, nullptr);
  std::vector<uint8_t> back;
  Put(back, Le16(2));
  Put(back, Le16(1));
  Put(back, {'a', 'b'});
  Put(back, Le16(0x8000 | 2));
  EXPECT_EQ(FindIndexInMemblk({back.data(), back.size()}, 1).ptr, nullptr);
  // A remapping table that does not fit.
  std::vector<uint8_t> remap = {1, 0};
  Put(remap, Le16(0xC000 | 40));
  EXPECT_EQ(FindIndexInMemblk({remap.data(), remap.size()}, 0).ptr, nullptr);
}

TEST(MemBlkTest, FindAddrMapsRangesByTheirKey) {
  std::vector<uint8_t> blk;
  Put(blk, Le16(2));
  Put(blk, {0x00, 0x80, 0x00, 0x00, 0x80, 0x01});  // keys $008000, $018000
  Put(blk, {0x10, 0x00, 0x00, 0x20, 0x00, 0x00});  // values $10, $20
  blk.resize(64, 0xEE);
  MemBlk m = {blk.data(), blk.size()};
  struct Case {
    uint32_t addr;
    long offset;  // -1: null
  };
  const Case cases[] = {
      {0x008000, 0x10}, {0x008005, 0x15}, {0x018000, 0x20}, {0x018003, 0x23},
      {0x007FFF, -1},   {0x020000, -1},   {0x01801F, 0x3F}, {0x018020, -1},
  };
  for (const Case &c : cases) {
    const uint8_t *p = FindAddrInMemblk(m, c.addr);
    if (c.offset < 0) EXPECT_EQ(p, nullptr) << std::hex << c.addr;
    else EXPECT_EQ(p, blk.data() + c.offset) << std::hex << c.addr;
  }
  EXPECT_EQ(FindAddrInMemblk({blk.data(), 13}, 0x008000), nullptr);  // shorter than 2 + 6c
  EXPECT_EQ(FindAddrInMemblk({blk.data(), 1}, 0x008000), nullptr);
}

// --- BPS ---

struct BpsBuilder {
  std::vector<uint8_t> bytes = {'B', 'P', 'S', '1'};
  void Number(uint64_t v) {
    for (;;) {
      uint8_t x = v & 0x7f;
      v >>= 7;
      if (v == 0) {
        bytes.push_back(0x80 | x);
        return;
      }
      bytes.push_back(x);
      v--;
    }
  }
  void Action(int kind, uint64_t length) { Number(((length - 1) << 2) | kind); }
  void Offset(int64_t rel) { Number(((uint64_t)(rel < 0 ? -rel : rel) << 1) | (rel < 0)); }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
  }
  std::vector<uint8_t> Finish(const std::vector<uint8_t> &source,
                              const std::vector<uint8_t> &target) {
    Put32(crc32_compute(source.data(), source.size()));
    Put32(crc32_compute(target.data(), target.size()));
    Put32(crc32_compute(bytes.data(), bytes.size()));
    return bytes;
  }
};

const std::vector<uint8_t> kSource = {'H', 'E', 'L', 'L', 'O', ' ', 'W', 'O', 'R', 'L', 'D'};

// Target "HELLO aaaaa WORLD!": SourceRead, TargetRead, TargetCopy (overlapping),
// SourceCopy, TargetRead.
std::vector<uint8_t> GoodTarget() {
  std::string t = "HELLO aaaaa WORLD!";
  return std::vector<uint8_t>(t.begin(), t.end());
}
std::vector<uint8_t> GoodPatch(size_t declared_source, size_t declared_target,
                               const std::vector<uint8_t> &crc_source) {
  BpsBuilder b;
  b.Number(declared_source);
  b.Number(declared_target);
  b.Number(3);
  b.bytes.insert(b.bytes.end(), {'m', 'e', 't'});
  b.Action(0, 6);  // "HELLO "
  b.Action(1, 1);  // "a"
  b.bytes.push_back('a');
  b.Action(3, 4);  // "aaaa" copied from the byte just written
  b.Offset(6);
  b.Action(1, 1);  // " "
  b.bytes.push_back(' ');
  b.Action(2, 5);  // "WORLD" from source offset 6
  b.Offset(6);
  b.Action(1, 1);
  b.bytes.push_back('!');
  return b.Finish(crc_source, GoodTarget());
}

TEST(BpsTest, AppliesAllFourActions) {
  std::vector<uint8_t> patch = GoodPatch(kSource.size(), 18, kSource);
  size_t length = 0;
  uint8_t *out = ApplyBps(kSource.data(), kSource.size(), patch.data(), patch.size(), &length);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string((char *)out, length), "HELLO aaaaa WORLD!");
  free(out);
}

TEST(BpsTest, RefusesMismatchesAndMalformedPatches) {
  size_t length = 0;
  auto apply = [&](const std::vector<uint8_t> &src, const std::vector<uint8_t> &patch) {
    uint8_t *out = ApplyBps(src.data(), src.size(), patch.data(), patch.size(), &length);
    bool ok = out != nullptr;
    free(out);
    return ok;
  };
  std::vector<uint8_t> good = GoodPatch(kSource.size(), 18, kSource);
  ASSERT_TRUE(apply(kSource, good));

  // A source of another length, and one with another checksum.
  std::vector<uint8_t> longer = kSource;
  longer.push_back('!');
  EXPECT_FALSE(apply(longer, good));
  EXPECT_FALSE(apply(longer, GoodPatch(kSource.size(), 18, longer)));  // checksum fits, size not
  std::vector<uint8_t> other = kSource;
  other[0] = 'J';
  EXPECT_FALSE(apply(other, good));

  // Patch checksum broken; magic broken.
  std::vector<uint8_t> bad_crc = good;
  bad_crc[10] ^= 1;
  EXPECT_FALSE(apply(kSource, bad_crc));
  std::vector<uint8_t> bad_magic = good;
  bad_magic[3] = '2';
  EXPECT_FALSE(apply(kSource, bad_magic));

  // Actions that produce less, or more, than the target size.
  EXPECT_FALSE(apply(kSource, GoodPatch(kSource.size(), 19, kSource)));
  EXPECT_FALSE(apply(kSource, GoodPatch(kSource.size(), 17, kSource)));

  // Copies that reach outside the source or read unwritten target bytes.
  {
    BpsBuilder b;
    b.Number(kSource.size());
    b.Number(4);
    b.Number(0);
    b.Action(2, 4);
    b.Offset(9);  // source bytes 9..12 of an 11-byte source
    std::vector<uint8_t> p = b.Finish(kSource, {'L', 'D', 0, 0});
    EXPECT_FALSE(apply(kSource, p));
  }
  {
    BpsBuilder b;
    b.Number(kSource.size());
    b.Number(4);
    b.Number(0);
    b.Action(3, 4);
    b.Offset(0);  // target copy before anything was written
    std::vector<uint8_t> p = b.Finish(kSource, {0, 0, 0, 0});
    EXPECT_FALSE(apply(kSource, p));
  }
  {
    BpsBuilder b;
    b.Number(kSource.size());
    b.Number(20);
    b.Number(0);
    b.Action(0, 20);  // source read past the source's end
    std::vector<uint8_t> t(20, 0);
    EXPECT_FALSE(apply(kSource, b.Finish(kSource, t)));
  }
  std::vector<uint8_t> tiny = {'B', 'P', 'S', '1'};
  EXPECT_FALSE(apply(kSource, tiny));
}

TEST(UtilDeathTest, ByteArrayAllocationFailureEndsThroughDie) {
  EXPECT_EXIT(
      {
        ByteArray a = {};
        a.size = SIZE_MAX - 2;
        a.capacity = SIZE_MAX - 2;
        ByteArray_AppendData(&a, "abcdef", 6);
      },
      ::testing::ExitedWithCode(1), "Error: memory allocation failed");
}

}  // namespace

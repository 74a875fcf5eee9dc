// The translation table reader: comments and quotes, section headers, the
// top-level, glyph and patch keys with their fall-through, the three value
// syntaxes, and the two errors with what a failed read leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mods/snes_text_xlate_internal.h"
#include "support/test_files.h"

using namespace Tarvex::xlate;

namespace {

struct Read {
  bool ok;
  std::string error;
  State st;
};

Read read_table(const std::string &text) {
  TempDir dir("xlate");
  const std::string path = dir.path + "/table.txt";
  EXPECT_TRUE(write_text_file(path, text));
  Read r;
  r.ok = parse_table(path, r.st, &r.error);
  return r;
}

Bytes bytes(std::initializer_list<int> b) {
  Bytes out;
  for (int v : b) out.push_back((uint8_t)v);
  return out;
}

TEST(XlateValues, QuotedStrings) {
  struct Case {
    const char *value;
    bool ok;
    const char *text;
  };
  const Case cases[] = {
      {"\"plain\"", true, "plain"},
      {"  \"padded\"  ", true, "padded"},
      {"\"\"", true, ""},
      {"\"a\\\"b\\\\c\\nd\\re\\tf\"", true, "a\"b\\c\nd\re\tf"},
      {"\"in\"side\"", true, "in\"side"},  // an inner quote is copied
      {"\"bad \\x escape\"", false, ""},
      {"\"ends in a backslash\\\"", false, ""},
      {"\"", false, ""},
      {"bare", false, ""},
      {"42", false, ""},
      {"'single'", false, ""},
  };
  for (const Case &c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(parse_string(c.value, &out), c.ok) << c.value;
    EXPECT_EQ(out, c.ok ? c.text : "unchanged") << c.value;
  }
}

TEST(XlateValues, Numbers) {
  struct Case {
    const char *value;
    bool ok;
    uint32_t n;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"4096", true, 4096},
      {"0x7E0100", true, 0x7E0100},
      {"0XfF", true, 0xFF},
      {"4294967295", true, 0xFFFFFFFFu},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"0x100000000", false, 0},  // past 32 bits: refused, not cut
      {"4294967296", false, 0},
      {"99999999999999999999999", false, 0},
      {"-1", false, 0},  // no wrap-around to 0xFFFFFFFF
      {"-0x10", false, 0},
      {"0x", false, 0},
      {"12ab", false, 0},
      {"1 2", false, 0},
      {"\"7\"", false, 0},
      {"", false, 0},
  };
  for (const Case &c : cases) {
    uint32_t out = 12345;
    EXPECT_EQ(parse_u32(c.value, &out), c.ok) << c.value;
    EXPECT_EQ(out, c.ok ? c.n : 12345u) << c.value;
  }
}

TEST(XlateValues, ByteLists) {
  struct Case {
    const char *value;
    bool ok;
    Bytes b;
  };
  const Case cases[] = {
      {"\"0A1b2C\"", true, bytes({0x0A, 0x1B, 0x2C})},
      {"\"0a 1b-2c:3d_4e\\t5f\"", true, bytes({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F})},
      {"\"\"", true, {}},
      {"\"abc\"", false, {}},  // odd count
      {"\"zz\"", false, {}},
      {"\"0x12\"", false, {}},
      {"0A1B", false, {}},  // not quoted
  };
  for (const Case &c : cases) {
    Bytes out = bytes({0xEE});
    EXPECT_EQ(parse_hex(c.value, &out), c.ok) << c.value;
    EXPECT_EQ(out, c.ok ? c.b : bytes({0xEE})) << c.value;
  }
}

TEST(XlateTable, CommentsQuotesAndTopLevelKeys) {
  const Read r = read_table(
      "# a table\n"
      "default_lang = \"fr#1\"   # the \"#\" in quotes stays\n"
      "fallback_de = \"fr\"\n"
      "de_fallback = \"en\"\n"        // the same entry: the later line wins
      "es_fallback = \"de\"\n"
      "_fallback = \"x\"\n"           // too short for the suffix form: ignored
      "fallback_ = \"y\"\n"           // the empty language
      "fallback_it = \"a\\\"#b\"\n"   // an escaped quote does not end the quotes
      "unknown = \"ignored\"\n"
      "default_lang2 = \"ignored\"\n"
      "\r\n"
      "   \t\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.st.default_lang, "fr#1");
  const std::map<std::string, std::string> want = {{"de", "en"}, {"es", "de"}, {"", "y"}, {"it", "a\"#b"}};
  EXPECT_EQ(r.st.fallbacks, want);
}

TEST(XlateTable, GlyphsAreCleanedAtTheEnd) {
  const Read r = read_table(
      "[[glyph]]\nchar = \"é\"\nhex = \"8A\"\n"
      "[[glyph]]\nutf8 = \"ü\"\nbytes_hex = \"8B 8C\"\n"
      "[[glyph]]\nchar = \"no bytes\"\n"
      "[[glyph]]\nhex = \"01\"\n"   // no character
      "[[glyph]]\nchar = \"ß\"\nhex = \"odd\"\n"  // a bad list leaves the bytes empty
      "[[ glyph ]]\nchar = \"a\"\nhex = \"61\"\nextra = \"ignored\"\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.st.glyphs.size(), 3u);
  EXPECT_EQ(r.st.glyphs[0].text, "é");
  EXPECT_EQ(r.st.glyphs[0].bytes, bytes({0x8A}));
  EXPECT_EQ(r.st.glyphs[1].text, "ü");
  EXPECT_EQ(r.st.glyphs[1].bytes, bytes({0x8B, 0x8C}));
  EXPECT_EQ(r.st.glyphs[2].text, "a");
}

TEST(XlateTable, PatchKeysAndTheirFallThrough) {
  const Read r = read_table(
      "[[rom_patch]]\n"
      "address = 0x100\n"
      "address = 0x100000000\n"    // invalid: the address stays
      "address = \"0x200\"\n"      // a quoted number is text of a language "address"
      "src_hex = \"01 02\"\n"
      "guard_address = 16\n"
      "guard_hex = \"AA\"\n"
      "fr_hex = \"03-04\"\n"
      "de_hex = \"hallo\"\n"       // not hex: the text of language "de_hex"
      "_hex = \"05\"\n"            // too short for a language: text of "_hex"
      "en = \"Hi\"\n"
      "en = \"Yo\"\n"              // the later line wins
      "ja = 12\n"                  // neither hex nor text: ignored
      "[[entry]]\naddr = 0x7E0010\n"
      "[[ram_patch]]\nsource_hex = \"00\"\n"
      "[[glyph_label]]\n"
      "[[vram_patch]]\naddress = 65535\n"
      "[[  ]]\n"                   // back to the top level
      "default_lang = \"de\"\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.st.rom_patches.size(), 1u);
  const Patch &p = r.st.rom_patches[0];
  EXPECT_EQ(p.kind, "rom_patch");
  EXPECT_EQ(p.address, 0x100u);
  EXPECT_EQ(p.source, bytes({1, 2}));
  EXPECT_EQ(p.guard_address, 16u);
  EXPECT_EQ(p.guard, bytes({0xAA}));
  EXPECT_EQ(p.hex_targets, (std::map<std::string, Bytes>{{"fr", bytes({3, 4})}}));
  const std::map<std::string, std::string> texts = {
      {"address", "0x200"}, {"de_hex", "hallo"}, {"_hex", "05"}, {"en", "Yo"}};
  EXPECT_EQ(p.text_targets, texts);
  ASSERT_EQ(r.st.ram_patches.size(), 3u);  // three sections, one list, in file order
  EXPECT_EQ(r.st.ram_patches[0].kind, "entry");
  EXPECT_EQ(r.st.ram_patches[0].address, 0x7E0010u);
  EXPECT_EQ(r.st.ram_patches[1].kind, "ram_patch");
  EXPECT_EQ(r.st.ram_patches[1].source, bytes({0}));
  EXPECT_EQ(r.st.ram_patches[2].kind, "glyph_label");
  ASSERT_EQ(r.st.vram_patches.size(), 1u);
  EXPECT_EQ(r.st.vram_patches[0].address, 65535u);
  EXPECT_EQ(r.st.default_lang, "de");
}

TEST(XlateTable, UnknownSectionsAndEmptyFiles) {
  const Read unknown = read_table("[[Glyph]]\nchar = \"a\"\nhex = \"61\"\n[[rom_patches]]\naddress = 1\n");
  ASSERT_TRUE(unknown.ok) << unknown.error;
  EXPECT_TRUE(unknown.st.glyphs.empty());  // names are case-sensitive
  EXPECT_TRUE(unknown.st.rom_patches.empty());
  const Read comments = read_table("# only\n\n   # comments\n\t\n");
  EXPECT_TRUE(comments.ok);
  EXPECT_TRUE(comments.st.glyphs.empty() && comments.st.rom_patches.empty() && comments.st.fallbacks.empty());
  EXPECT_TRUE(read_table("").ok);
}

TEST(XlateTable, ErrorsStopTheReadAndKeepWhatCameBefore) {
  struct Case {
    const char *text;
    const char *error;
  };
  const Case cases[] = {
      {"default_lang = \"en\"\n\nno equals sign here\n", "invalid translation line 3"},
      {"[[rom_patch\n", "invalid translation line 1"},          // not a header, and no "="
      {"[[nonsense]]\n# c\nstill no equals\n", "invalid translation line 3"},
      {"[[glyph]]\nchar = \"a\"\r\nhex = \"61\"\r\n[[rom_patch]]\naddress = 5\nbroken\n",
       "invalid translation line 6"},
  };
  for (const Case &c : cases) {
    const Read r = read_table(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
  // What the lines before the failing one set stays; the glyph clean-up does
  // not run.
  const Read r = read_table("[[glyph]]\nchar = \"x\"\n[[rom_patch]]\naddress = 5\nbroken\n");
  EXPECT_EQ(r.st.glyphs.size(), 1u);
  ASSERT_EQ(r.st.rom_patches.size(), 1u);
  EXPECT_EQ(r.st.rom_patches[0].address, 5u);

  State st;
  std::string error;
  EXPECT_FALSE(parse_table("/nonexistent/dir/table.txt", st, &error));
  EXPECT_EQ(error, "cannot open translation table: /nonexistent/dir/table.txt");
}

TEST(XlateTable, OpenErrorNamesThePathAndReadsNothing) {
  TempDir dir("xlate_open");
  ASSERT_FALSE(dir.path.empty());
  // A directory opens as a stream on Linux but is no table.
  const std::string directory = dir.path + "/tables";
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  ASSERT_TRUE(write_text_file(directory + "/inside.txt", "default_lang = \"de\"\n"));
  const std::string paths[] = {
      dir.path + "/missing.txt",
      directory,
      directory + "/",
      dir.path + "/\u00fcbersetzung \u65e5\u672c\u8a9e.txt",  // UTF-8 bytes, kept as they are
  };
  for (const std::string &path : paths) {
    State st;
    st.default_lang = "kept";
    std::string error = "earlier error";
    EXPECT_FALSE(parse_table(path, st, &error)) << path;
    EXPECT_EQ(error, "cannot open translation table: " + path);
    EXPECT_EQ(st.default_lang, "kept") << path;
    EXPECT_TRUE(st.glyphs.empty() && st.rom_patches.empty() && st.ram_patches.empty() && st.vram_patches.empty());
  }
  // The same UTF-8 name, once the file exists, reads.
  ASSERT_TRUE(write_text_file(paths[3], "default_lang = \"ja\"\n"));
  State st;
  std::string error;
  EXPECT_TRUE(parse_table(paths[3], st, &error));
  EXPECT_EQ(st.default_lang, "ja");
  EXPECT_EQ(error, "");
}

}  // namespace

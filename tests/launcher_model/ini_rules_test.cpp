// The line rules a store's own format keeps, as options of the one INI line
// scanner: what is cut at each end, header names as they stand, headers that
// need their ']', a fixed line buffer's pieces and lines read up to a NUL.
// Each case is a tricky line and what the store's former hand-written loop
// read from it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/ini_lines.h"
#include "platform/text_trim.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool blank_or_line_end(char c) { return blank(c) || c == '\r' || c == '\n'; }
bool line_end(char c) { return c == '\r' || c == '\n'; }

// Blanks and tabs before a key or value, any white space after (the Game Boy store).
const IniRules kLeadBlankTrailSpace{.line_trim = {blank, text_is_space}, .field_trim = {blank, text_is_space}};
// Blanks and tabs at a field's ends, CR and LF too at the line's end; a
// header needs its ']' and keeps its name as it stands (the Genesis store).
const IniRules kClosedHeaders{.line_trim = {blank, blank_or_line_end},
                              .field_trim = {blank, blank},
                              .trim_names = false,
                              .header_needs_close = true};
// White space at every end, names as they stand (the NES, pad, PlayStation
// stores and the host's key binds).
const IniRules kSpaceNamesAsTheyStand{.line_trim = {text_is_space, text_is_space},
                                      .field_trim = {text_is_space, text_is_space},
                                      .trim_names = false};
// Only '#' comments and nothing but the line end cut (the N64 store).
const IniRules kNothingCut{.semicolon_comments = false,
                           .line_trim = {ini_no_blank, line_end},
                           .field_trim = {ini_no_blank, ini_no_blank}};

}  // namespace

TEST(IniRules, TrimsNamesAndHeadersAsEachFormatReadsThem) {
  const struct {
    const char *line;
    const IniRules *rules;
    IniLineKind kind;
    const char *name_or_key, *value;
  } kCases[] = {
      // A vertical tab is no blank before a key, but white space after one.
      {"\vkeyboard.up.0 = key:5", &kLeadBlankTrailSpace, kIniKey, "\vkeyboard.up.0", "key:5"},
      {"keyboard.up.0\v= none\v\f", &kLeadBlankTrailSpace, kIniKey, "keyboard.up.0", "none"},
      {"\t keyboard.a.0 =\vkey:29", &kLeadBlankTrailSpace, kIniKey, "keyboard.a.0", "\vkey:29"},
      {"\r# not a comment = 1", &kLeadBlankTrailSpace, kIniKey, "\r# not a comment", "1"},
      // A CR inside a line stays in the key; one at the line's end goes.
      {"key.Up\r = 12\r\r", &kClosedHeaders, kIniKey, "key.Up\r", "12"},
      {"[input.p1", &kClosedHeaders, kIniOther, "", ""},
      {"[input.p1=2", &kClosedHeaders, kIniOther, "", ""},
      {"[ input.p1 ] trailing", &kClosedHeaders, kIniSection, " input.p1 ", ""},
      {"  [player1]  ", &kSpaceNamesAsTheyStand, kIniSection, "player1", ""},
      {"[ player1 ", &kSpaceNamesAsTheyStand, kIniSection, " player1", ""},
      {"\fup\v=\v W \r", &kSpaceNamesAsTheyStand, kIniKey, "up", "W"},
      {"  kb.A.0=key:27", &kNothingCut, kIniKey, "  kb.A.0", "key:27"},
      {"kb.A.0 = key:27 \r\n", &kNothingCut, kIniKey, "kb.A.0 ", " key:27 "},
      {"  # indented", &kNothingCut, kIniOther, "", ""},
      {"; a note", &kNothingCut, kIniOther, "", ""},
      {"  ", &kNothingCut, kIniOther, "", ""},
      {"\r\n", &kNothingCut, kIniBlank, "", ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    const IniLine l = ini_parse_line(c.line, *c.rules);
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(std::string(l.kind == kIniSection ? l.name : l.key), c.name_or_key);
    EXPECT_EQ(std::string(l.value), c.value);
  }
  // Nothing cut: the line's text is every byte but its line end.
  EXPECT_EQ(ini_parse_line("  x \r\n", kNothingCut).text, "  x ");
}

// A fixed line buffer of N bytes reads at most N - 1 of them as one line: a
// longer line goes on as lines of its own, the line feed after exactly
// N - 1 bytes being a blank line; a CR before a line feed stays in the line.
TEST(IniRules, LineCapReadsLinesAsAFixedBufferDoes) {
  const struct {
    const char *text;
    size_t cap;
    const char *lines;  // each raw line, then '|'
  } kCases[] = {
      {"abcdef\nxy", 4, "abc|def||xy|"},
      {"abc\nde\n", 4, "abc||de|"},
      {"ab\nc", 4, "ab|c|"},
      {"ab\r\ncd\r", 8, "ab\r|cd\r|"},
      {"a\n\nb", 2, "a|||b|"},
      {"", 4, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    IniRules rules;
    rules.line_cap = c.cap;
    std::string seen;
    ini_scan(c.text, rules, [&](const IniLine &, std::string_view raw, std::string_view) {
      seen += std::string(raw) + "|";
    });
    EXPECT_EQ(seen, c.lines);
  }
  // A key past the buffer's length starts a line of its own and is read
  // there, as the stores' line buffers read it.
  const std::string text = std::string(300, 'x') + "up = W\n[s]\nb = 2\n";
  IniRules rules;
  rules.line_cap = 256;
  std::string keys;
  ini_scan(text, rules, [&](const IniLine &l, std::string_view, std::string_view section) {
    if (l.kind == kIniKey) keys += std::string(section) + ":" + std::string(l.key) + "=" + std::string(l.value) + "|";
  });
  EXPECT_EQ(keys, std::string(":") + std::string(45, 'x') + "up=W|s:b=2|");
}

// With the rest dropped, a line that fills the buffer keeps its first N - 1
// bytes and the rest of it, line feed and all, is gone; a line of exactly
// N - 1 bytes loses only its line feed, and one cut short by a NUL keeps
// what follows as lines of its own, as a C string's length tells.
TEST(IniRules, DropLongRestKeepsTheBufferfulOfALongLine) {
  const struct {
    std::string text;
    bool nul;
    const char *lines;  // each raw line, then '|'
  } kCases[] = {
      {"abcdef\nxy", false, "abc|xy|"},
      {"abc\nde\n", false, "abc|de|"},
      {"abcdef", false, "abc|"},
      {"ab\nc", false, "ab|c|"},
      {std::string("a\0cdef\nxy", 9), true, "a|def|xy|"},
      {std::string("abc\0ef\nxy", 9), true, "abc|xy|"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    IniRules rules;
    rules.line_cap = 4;
    rules.drop_long_rest = true;
    rules.nul_ends_line = c.nul;
    std::string seen;
    ini_scan(c.text, rules, [&](const IniLine &, std::string_view raw, std::string_view) {
      seen += std::string(raw) + "|";
    });
    EXPECT_EQ(seen, c.lines);
  }
}

// A line read as a C string ends at its first NUL byte; the next line starts
// after the line feed all the same.
TEST(IniRules, NulEndsALineReadAsACString) {
  IniRules rules = kSpaceNamesAsTheyStand;
  rules.line_cap = 256;
  rules.nul_ends_line = true;
  std::string seen;
  const std::string text("up = W\0junk\nkey\0= X\n[player1\0]x\ndown = S", 40);
  ini_scan(text, rules, [&](const IniLine &l, std::string_view raw, std::string_view section) {
    seen += std::to_string(l.kind) + ":" + std::string(section) + ":" + std::string(raw) + ":" + std::string(l.value) +
            "|";
  });
  EXPECT_EQ(seen, "3::up = W:W|4::key:|2:player1:[player1:|3:player1:down = S:S|");
  // Without the rule the NUL is a byte of the line like any other.
  const IniLine whole = ini_parse_line(std::string_view("up = W\0junk", 11), kSpaceNamesAsTheyStand);
  EXPECT_EQ(whole.value, std::string_view("W\0junk", 6));
}

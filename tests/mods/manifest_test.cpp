// The manifest reader: one fixture per error text with its line number, the
// value readers, the id and version rules, and what a valid manifest holds.
#include <gtest/gtest.h>

#include "mods/mod_runtime.h"
#include "mods_fixture.h"

using namespace Tarvex;

namespace {

// Drives the manifest reader with small TOML-like texts and checks the exact error text or the
// fields of the resulting package. Most tests build on a valid twelve-line head, append the lines
// under test, and pass the whole to read_manifest_text, which writes a real file and parses it.
// The error table runs with both line endings, so a carriage return may change neither a message
// nor a line number. Further tests call the value readers and the id, version and option rules
// directly, and the last one probes the declaration caps at their exact edges.
const std::string kSha(64, 'a');
// Forty lower-case hex digits, the length of a SHA-1 in hex. Like the 64-digit string above it
// only has to be well formed: no test here hashes anything to match it.
const std::string kSha1(40, 'b');

// One malformed manifest. The text is the complete file, not a fragment, and the error must match
// in full, so a change of wording or of the counted line fails the case. The name serves only to
// tell the cases apart in the test output.
struct ErrorCase {
  const char *name;
  std::string text;
  std::string error;
};

std::string head() { return manifest_head(); }

// Messages that name a field or a malformed line carry a line number; those about a missing,
// duplicate or inconsistent declaration name only the rule, or the option or variant concerned. A
// new case should hold a single mistake, since only one error text comes back and a second mistake
// could hide the one meant.
std::vector<ErrorCase> error_cases() {
  const std::string bom = "\xEF\xBB\xBF";
  return {
      {"choice before option", head() + "[[option.choice]]\nvalue = \"a\"\n", "option.choice appears before option"},
      {"unknown section", head() + "[[bogus]]\n", "unsupported manifest section [[bogus]]"},
      {"empty section name", head() + "[[  ]]\n", "unsupported manifest section [[]]"},
      {"single bracket table", head() + "[feature]\n", "invalid manifest line 13"},
      {"text after the header", head() + "[[feature]] x\n", "invalid manifest line 13"},
      {"line without equals", head() + "\n# note\nname\n", "invalid manifest line 15"},
      {"unquoted string", head() + "description = plain\n", "invalid or unsupported manifest field 'description' on line 13"},
      {"format version 2", "format_version = 2\n", "invalid or unsupported manifest field 'format_version' on line 1"},
      // Only a leading mark is skipped: one further on is no blank.
      {"byte-order mark after the first line", head() + bom + "description = \"x\"\n",
       "invalid or unsupported manifest field '" + bom + "description' on line 13"},
      {"key of another section", head() + "size = 4\n", "invalid or unsupported manifest field 'size' on line 13"},
      {"top-level key after a header", head() + "license = \"MIT\"\n", "invalid or unsupported manifest field 'license' on line 13"},
      {"resolver", "format_version = 1\nresolver = \"other\"\n", "invalid or unsupported manifest field 'resolver' on line 2"},
      {"size zero", head() + "[[resource]]\nsize = 0\n", "invalid or unsupported manifest field 'size' on line 14"},
      {"quoted hex in an integer", head() + "[[variant]]\nselector_order = \"0x10\"\n",
       "invalid or unsupported manifest field 'selector_order' on line 14"},
      {"hex digits without prefix", head() + "[[variant]]\nboot_entry = 8000\nboot_entry = ff\n",
       "invalid or unsupported manifest field 'boot_entry' on line 15"},
      {"octal with a bad digit", head() + "[[variant]]\nboot_entry = 08\n", "invalid or unsupported manifest field 'boot_entry' on line 14"},
      {"boot entry too large", head() + "[[variant]]\nboot_entry = 0x1000000\n", "invalid or unsupported manifest field 'boot_entry' on line 14"},
      {"ninth boot poke", head() + "[[variant]]\nboot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n",
       "invalid or unsupported manifest field 'boot_pokes' on line 14"},
      {"boot poke value 0x100", head() + "[[variant]]\nboot_pokes = \"0x8000=0x100\"\n", "invalid or unsupported manifest field 'boot_pokes' on line 14"},
      {"selector wram too high", head() + "[[variant]]\nselector_wram = \"0x20000=1\"\n", "invalid or unsupported manifest field 'selector_wram' on line 14"},
      {"selector wram without equals", head() + "[[variant]]\nselector_wram = \"0x100\"\n", "invalid or unsupported manifest field 'selector_wram' on line 14"},
      {"option type", head() + "[[option]]\ntype = \"slider\"\n", "invalid or unsupported manifest field 'type' on line 14"},
      {"bad escape", head() + "description = \"a\\x\"\n", "invalid or unsupported manifest field 'description' on line 13"},
      {"plugin before its feature", "format_version = 1\n[[plugin]]\nfeature = \"music\"\nid = \"p\"\n[[feature]]\n",
       "plugin has an invalid feature or id"},
      {"plugin with a bad id", head() + "[[plugin]]\nfeature = \"music\"\nid = \"Bad\"\n", "plugin has an invalid feature or id"},
      {"no format version", "id = \"a\"\nversion = \"1\"\nname = \"A\"\n[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" + kSha +
                                "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n",
       "manifest is missing required package fields"},
      {"no feature", "format_version = 1\nid = \"a\"\nversion = \"1\"\nname = \"A\"\n", "manifest is missing required package fields"},
      {"bad package id", manifest_head("Demo"), "manifest is missing required package fields"},
      {"climbing version", manifest_head("demo.pack", "../../x"), "manifest has an invalid version"},
      {"absolute version", manifest_head("demo.pack", "/abs"), "manifest has an invalid version"},
      {"dot version", manifest_head("demo.pack", "."), "manifest has an invalid version"},
      {"long version", manifest_head("demo.pack", std::string(32, '1')), "manifest has an invalid version"},
      {"upper-case target digest", manifest_head("demo.pack", "1.0.0", std::string(64, 'A')), "manifest has an invalid target"},
      {"duplicate feature", head() + "[[feature]]\nid = \"music\"\nname = \"Again\"\n", "manifest has an invalid or duplicate feature"},
      {"option of no feature", head() + "[[option]]\nfeature = \"none\"\nid = \"o\"\nlabel = \"O\"\n", "manifest has an invalid option"},
      {"boolean default", head() + "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Loud\"\ndefault = \"yes\"\n",
       "Loud must be true or false"},
      {"choice default", head() + "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"b\"\n"
                                  "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n",
       "Mix has an unknown choice"},
      {"integer off step", head() + "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Vol\"\ntype = \"integer\"\ndefault = 5\n"
                                    "min = 0\nmax = 10\nstep = 3\n",
       "Vol is outside its allowed range"},
      {"integer step zero", head() + "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Vol\"\ntype = \"integer\"\ndefault = 0\n"
                                     "step = 0\n",
       "Vol is outside its allowed range"},
      {"choice without label", head() + "[[option]]\nfeature = \"music\"\nid = \"o\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"a\"\n"
                                        "[[option.choice]]\nvalue = \"a\"\n",
       "choice option has no valid choices"},
      {"bad shared key", head() + "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"R\"\nshared_key = \"Bad Key\"\n",
       "manifest has an invalid shared resource key or sha256"},
      {"resource without label", head() + "[[external_rom]]\nfeature = \"music\"\nid = \"r\"\n", "manifest has an invalid resource"},
      {"short sha1", head() + "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"R\"\nnormalized_sha1 = \"abc\"\n",
       "manifest has an invalid resource sha1"},
      {"upper-case sha256", head() + "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"R\"\nsha256 = \"" + std::string(64, 'F') + "\"\n",
       "manifest has an invalid resource sha256"},
      {"climbing patch", head() + "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"../x.ips\"\n", "manifest has an invalid patch"},
      {"absolute patch", head() + "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"/x.ips\"\n", "manifest has an invalid patch"},
      {"drive-letter patch", head() + "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"C:x.ips\"\n", "manifest has an invalid patch"},
      {"patch target digest", head() + "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"p/x.ips\"\ntarget_sha256 = \"12\"\n",
       "manifest has an invalid patch target_sha256"},
      {"duplicate variant", head() + "[[feature]]\nid = \"alt\"\nname = \"Alt\"\n[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"m\"\n"
                                     "[[variant]]\nfeature = \"alt\"\nid = \"v\"\nmodule = \"m\"\n",
       "manifest has an invalid or duplicate variant"},
      {"climbing save namespace", head() + "[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"m\"\nsave_namespace = \"../../evil\"\n",
       "variant 'v' has an invalid save_namespace"},
      {"unknown source rom", head() + "[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"m\"\nsource_rom = \"none\"\n",
       "variant 'v' names a source_rom that is not an external_rom of its feature"},
      {"unknown patch", head() + "[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"m\"\npatch = \"none\"\n",
       "variant 'v' names a patch that is not declared by its feature"},
      // Bytes of a binary file come back escaped, never raw on a terminal.
      {"binary key", head() + "\x1b]0;x\x07\xff\xc3\xa9 = 1\n",
       "invalid or unsupported manifest field '\\x1B]0;x\\x07\\xFF\xc3\xa9' on line 13"},
      {"binary section", head() + "[[\x1b[2J]]\n", "unsupported manifest section [[\\x1B[2J]]"},
  };
}

// Puts a carriage return before each newline, so "a\nb\n" becomes "a\r\nb\r\n". The number of
// newlines stays the same, which is why one expected line number serves both forms. The input must
// use bare newlines, as text that already has CRLF would get a second carriage return.
std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Manifest, EachErrorTextWithItsLine) {
  // The checks are EXPECT rather than ASSERT, so one failing case does not keep the rest of the
  // table from running.
  for (const ErrorCase &c : error_cases()) {
    for (const std::string &text : {c.text, crlf(c.text)}) {
      // Package and error are new for each text, so nothing left by the previous read can satisfy
      // the comparison.
      Package pkg;
      std::string error;
      EXPECT_FALSE(read_manifest_text(text, pkg, &error)) << c.name;
      EXPECT_EQ(error, c.error) << c.name << (text == c.text ? "" : " (CRLF)");
    }
  }
}

// A byte-order mark at the start, as some editors write one, is no part of
// the first key: the manifest reads as it does without it.
TEST(Manifest, ALeadingByteOrderMarkIsSkipped) {
  for (const std::string &text : {head(), crlf(head())}) {
    Package plain, marked;
    std::string error;
    ASSERT_TRUE(read_manifest_text(text, plain, &error)) << error;
    ASSERT_TRUE(read_manifest_text("\xEF\xBB\xBF" + text, marked, &error)) << error;
    EXPECT_EQ(marked.id, plain.id);
    EXPECT_EQ(marked.version, plain.version);
    EXPECT_EQ(marked.name, plain.name);
  }
}

// Calls read_manifest itself, because read_manifest_text creates the file before reading it and so
// cannot produce this error.
TEST(Manifest, MissingFileNamesThePath) {
  Package pkg;
  std::string error;
  EXPECT_FALSE(read_manifest("/nonexistent/manifest.toml", pkg, &error));
  EXPECT_EQ(error, "cannot open manifest: /nonexistent/manifest.toml");
  // The error pointer is optional: a failing read with nullptr must still return false without
  // writing through it.
  EXPECT_FALSE(read_manifest("/nonexistent/manifest.toml", pkg, nullptr));
}

// Packs the accepted spellings and the defaults into one manifest: blanks inside section brackets,
// comments after values, hash signs and escaped quotes inside strings, a repeated key, quoted
// numbers and omitted optional fields. A field that is left out of the text but checked below
// shows its default.
TEST(Manifest, ValidManifestHoldsEveryField) {
  // The first three appended lines precede any new header, so they extend the music feature of the
  // head. That is how name replaces "Music" with "Music!".
  const std::string text = head() +
                           "description = \"Tunes # not a comment \\\"quoted\\\"\"  # a comment\n"
                           "default_enabled = true\n"
                           "name = \"Music!\"\n"  // a key given twice keeps its last value
                           "[[plugin]]\nfeature = \"music\"\nid = \"tune.player\"\n"
                           "[[plugin]]\n"
                           "[[ option ]]\nfeature = \"music\"\nid = \"volume\"\nlabel = \"Volume\"\ntype = \"integer\"\n"
                           "default = 007\nmin = -5\nmax = 10\nstep = 3\n"
                           "[[option]]\nfeature = \"music\"\nid = \"loud\"\nlabel = \"Loud\"\ndefault = true\n"
                           "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                           "identity = \"snes.msu1.pack\"\nrequired = false\n"
                           "[[external_rom]]\nfeature = \"music\"\nid = \"rom\"\nlabel = \"ROM\"\nsize = 65536\nnormalized_sha1 = \"" +
                           kSha1 + "\"\nsha256 = \"" + kSha +
                           "\"\n"
                           "[[patch]]\nfeature = \"music\"\nid = \"fix\"\nfile = \"patches/fix.ips\"\n"
                           "[[variant]]\nfeature = \"music\"\nid = \"alt\"\nmodule = \"main\"\nsource_rom = \"rom\"\npatch = \"fix\"\n"
                           "selector_wram = \"0x1FFFF = 0xFF\"\nboot_pokes = \"0x7E0010=1, ,\\\"0x7E0011\\\"=010\"\n"
                           "boot_entry = \"0x8000\"\nselector_order = -2\n"
                           "[[plugin]]\nfeature = \"music\"\nid = \"tune.player\"\n";
  Package pkg;
  std::string error;
  // Read in CRLF form, so a carriage return left on any value would show up in the string
  // comparisons below.
  ASSERT_TRUE(read_manifest_text(crlf(text), pkg, &error)) << error;
  EXPECT_EQ(pkg.format_version, 1);
  ASSERT_EQ(pkg.features.size(), 1u);
  const Feature &f = pkg.features[0];
  EXPECT_EQ(f.name, "Music!");
  // The hash inside the quotes is kept and the one after the closing quote starts a comment; the
  // escaped quotes come back as plain ones.
  EXPECT_EQ(f.description, "Tunes # not a comment \"quoted\"");
  EXPECT_TRUE(f.default_enabled);
  // No group is given in the text, so this is the default.
  EXPECT_EQ(f.group, "General");
  // The text has three [[plugin]] sections. The one without any fields adds nothing and raises no
  // error, while the id declared twice is kept twice, so the list is not made unique.
  EXPECT_EQ(f.plugins, (std::vector<std::string>{"tune.player", "tune.player"}));
  const Option *volume = find_option(pkg, "music", "volume");
  ASSERT_NE(volume, nullptr);
  // Integer defaults are stored as normalized text: 007 becomes "7". The value also has to lie on
  // a step counted from min, not from zero: 7 - (-5) = 12, which is four steps of 3.
  EXPECT_EQ(volume->default_value, "7");
  EXPECT_EQ(volume->min, -5);
  // This option states no type and still takes true as its default, so an option without a type is
  // a boolean.
  EXPECT_EQ(find_option(pkg, "music", "loud")->default_value, "true");
  const Resource *pack = find_resource(pkg, "music", "pack");
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(resource_is_directory(*pack));
  EXPECT_EQ(pack->file_patterns, "");  // folders get no picker defaults
  const Resource *rom = find_resource(pkg, "music", "rom");
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(rom->size, 65536);
  // The external ROM names neither patterns nor a description, so both of these are filled in by
  // the reader, in contrast to the folder above.
  EXPECT_EQ(rom->file_patterns, "*");
  EXPECT_EQ(rom->file_description, "Owner resource");
  ASSERT_EQ(pkg.variants.size(), 1u);
  const PackageVariant &v = pkg.variants[0];
  // With no display name and no save namespace given, both fall back to the variant's id.
  EXPECT_EQ(v.display_name, "alt");
  EXPECT_EQ(v.save_namespace, "alt");
  EXPECT_TRUE(v.has_selector_wram);
  // The highest address accepted, paired with the largest byte value. The blanks around the equals
  // sign inside the quoted string are ignored.
  EXPECT_EQ(v.selector_wram_address, 0x1FFFFu);
  EXPECT_EQ(v.selector_wram_value, 0xFF);
  // The list has three comma-separated parts, but the blank one in the middle is skipped instead
  // of refused. The address of the second poke is itself quoted and still reads as a number.
  ASSERT_EQ(v.boot_pokes.size(), 2u);
  EXPECT_EQ(v.boot_pokes[1].address, 0x7E0011u);
  EXPECT_EQ(v.boot_pokes[1].value, 8);  // octal
  // Written as a quoted string in the text, which this field accepts; selector_order takes only a
  // bare decimal, as the quoted case in the error table shows.
  EXPECT_EQ(v.boot_entry, 0x8000u);
  EXPECT_EQ(v.selector_order, -2);
}

// Options are kept in one list for the whole package, in file order, and a choice goes to the one
// declared last, whatever its feature. The two options here belong to different features, so a
// choice attached by feature or always to the first option would give wrong counts.
TEST(Manifest, ChoiceAttachesToTheLastOptionOfTheFile) {
  const std::string text = head() + "[[feature]]\nid = \"b\"\nname = \"B\"\n" +
                           "[[option]]\nfeature = \"music\"\nid = \"x\"\nlabel = \"X\"\ntype = \"choice\"\ndefault = \"a\"\n"
                           "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
                           "[[option]]\nfeature = \"b\"\nid = \"y\"\nlabel = \"Y\"\ntype = \"choice\"\ndefault = \"c\"\n"
                           "[[option.choice]]\nvalue = \"c\"\nlabel = \"C\"\n";
  Package pkg;
  std::string error;
  ASSERT_TRUE(read_manifest_text(text, pkg, &error)) << error;
  EXPECT_EQ(pkg.options[0].choices.size(), 1u);
  // ASSERT guards the index on the next line, which would read past the end of an empty list.
  ASSERT_EQ(pkg.options[1].choices.size(), 1u);
  EXPECT_EQ(pkg.options[1].choices[0].value, "c");
}

// Each reader gets accepted and refused spellings side by side. The integer reader takes plain
// decimal only, the hex reader also takes 0x, leading-zero octal and double quotes, and the string
// reader demands double quotes.
TEST(ValueReaders, Table) {
  struct IntCase {
    const char *text;
    bool ok;
    int64_t value;
  };
  // 007 stays decimal here, while the next table reads 010 as octal 8. The two 19-digit values are
  // the lowest int64_t and one more than the highest, so overflow has to be refused, not wrapped
  // or clamped.
  for (const IntCase &c : std::vector<IntCase>{{" 42 ", true, 42}, {"007", true, 7}, {"+3", true, 3}, {"-9223372036854775808", true, INT64_MIN},
                                               {"9223372036854775808", false, 0}, {"0x10", false, 0}, {"1.5", false, 0},
                                               {"1 2", false, 0}, {"\"5\"", false, 0}, {"", false, 0}, {"-", false, 0}}) {
    // The starting value marks an untouched output: after a refused text it must still be -1, so
    // callers keep what they had.
    int64_t v = -1;
    EXPECT_EQ(parse_int(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
  }
  struct HexCase {
    const char *text;
    bool ok;
    uint32_t value;
  };
  // The prefix selects the base: 0x is hexadecimal, a leading 0 octal, anything else decimal. So
  // 16 is sixteen, 09 fails on its digit and ff fails for lack of a prefix. The largest 32-bit
  // value passes and the next one is refused, as is -1, although -0 counts as zero.
  for (const HexCase &c : std::vector<HexCase>{{"0x7E0010", true, 0x7E0010}, {"0X1f", true, 0x1F}, {"16", true, 16}, {"010", true, 8},
                                               {"\" 0x20 \"", true, 0x20}, {"'0x20'", false, 0}, {"-0", true, 0}, {"-1", false, 0},
                                               {"0xFFFFFFFF", true, 0xFFFFFFFF}, {"0x100000000", false, 0}, {"ff", false, 0},
                                               {"0x", false, 0}, {"\"\"", false, 0}, {"09", false, 0}}) {
    uint32_t v = 1234;
    EXPECT_EQ(parse_hex_u32(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 1234u) << c.text;
  }
  struct StringCase {
    const char *text;
    bool ok;
    const char *value;
  };
  // Quotes inside the outer pair are kept even when not escaped. A backslash before the last quote
  // escapes it, so that string has no end and is refused, as are an unknown escape and a lone
  // quote.
  for (const StringCase &c : std::vector<StringCase>{{"\"\"", true, ""}, {"\"a\\tb\\n\"", true, "a\tb\n"}, {"\"say \"hi\"\"", true, "say \"hi\""},
                                                     {"\"a\\\"", false, ""}, {"\"\\x\"", false, ""}, {"\"", false, ""}, {"'a'", false, ""}}) {
    std::string s;
    EXPECT_EQ(parse_string(c.text, s), c.ok) << c.text;
    // The output is compared only on success; what a refused string leaves in it is not pinned
    // down here, unlike for the two number readers.
    if (c.ok) {
      EXPECT_EQ(s, c.value) << c.text;
    }
  }
  bool b = false;
  // Surrounding blanks and a carriage return are dropped before the comparison, but the word
  // itself is case-sensitive.
  EXPECT_TRUE(parse_bool(" true\r", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(parse_bool("True", b));
  EXPECT_EQ(trim("\t\v\f x \r\n"), "x");
}

// The distance from min to max is 2^64 - 1, which does not fit a signed 64-bit integer. A step
// check that subtracts in int64_t would overflow here, so this test holds the arithmetic to the
// full range.
TEST(OptionValues, IntegerRangeAtTheEdgesOf64Bits) {
  Option o;
  o.label = "Wide";
  o.type = kOptionInteger;
  o.min = INT64_MIN;
  o.max = INT64_MAX;
  o.step = 1;
  EXPECT_TRUE(validate_option_value(o, "9223372036854775807", nullptr));
  o.step = 2;
  std::string error;
  EXPECT_FALSE(validate_option_value(o, "9223372036854775807", &error));  // max - min is odd
  EXPECT_EQ(error, "Wide is outside its allowed range");
  // The minimum is zero steps away from itself, so it is valid for any positive step.
  EXPECT_TRUE(validate_option_value(o, "-9223372036854775808", nullptr));
  // A step below zero is refused even for a value well inside the range, just as a step of zero is
  // in the error table.
  o.step = -1;
  EXPECT_FALSE(validate_option_value(o, "0", nullptr));
  o.type = 7;  // any other type is checked as an integer
  o.step = 1;
  EXPECT_TRUE(validate_option_value(o, " 12 ", nullptr));
}

TEST(IdRules, Table) {
  // The longest id allowed is 96 characters; the refused list starts with the same string plus one
  // more.
  const std::string longest(96, 'a');
  for (const std::string &id : {longest, std::string("a.b-c_d"), std::string("123"), std::string("a")}) EXPECT_TRUE(valid_id(id)) << id;
  // Ids take only lower-case ASCII letters, digits, dots, dashes and underscores, and may not
  // begin or end with a dot.
  for (const std::string &id : {longest + "a", std::string(), std::string("."), std::string(".a"), std::string("a."), std::string("A"),
                                std::string("a b"), std::string("a/b"), std::string("caf\xC3\xA9")})
    EXPECT_FALSE(valid_id(id)) << id;
  // Versions are looser than ids, taking upper case and a plus sign. Separators, blanks and a
  // leading dot stay refused, which matters because a version also names a package directory.
  for (const char *v : {"1.0.0", "1.0.0+build", "V2_beta-1", "a"}) EXPECT_TRUE(valid_version(v)) << v;
  for (const char *v : {"", ".", "..", ".hidden", "../../x", "/abs", "a/b", "a\\b", "a b"}) EXPECT_FALSE(valid_version(v)) << v;
}

}  // namespace

// A manifest of many features and options is read in time linear in their
// number (every start reads it), up to a cap far above any real package.
TEST(Manifest, FeatureAndOptionCountsAreCapped) {
  // Builds a manifest with exactly the given numbers of features and options. The head already
  // declares music, so the loop starts at 1 and 1000 features means music plus f1 to f999. The
  // options all belong to music and have distinct ids.
  auto with = [](size_t features, size_t options) {
    std::string text = manifest_head();
    // The estimate covers the longest blocks: a feature with a five-digit number takes 37 bytes
    // and an option 55, so large texts are built without repeated reallocation.
    text.reserve(features * 40 + options * 60);
    for (size_t i = 1; i < features; i++) text += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n";
    for (size_t i = 0; i < options; i++)
      text += "[[option]]\nfeature = \"music\"\nid = \"o" + std::to_string(i) + "\"\nlabel = \"O\"\n";
    return text;
  };
  struct Case {
    size_t features, options;
    std::string error;  // empty: read
  };
  // Each cap is tried at 65536, which must be read, and at one more, which must be refused.
  const Case cases[] = {
      {65536, 0, ""},
      {65537, 0, "manifest declares more than 65536 features"},
      {1, 65536, ""},
      {1, 65537, "manifest declares more than 65536 options"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.features) + " features, " + std::to_string(c.options) + " options");
    Package pkg;
    std::string error;
    EXPECT_EQ(read_manifest_text(with(c.features, c.options), pkg, &error), c.error.empty());
    // On success the expected error is empty, so this also checks that a good read leaves the
    // string untouched.
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(pkg.features.size(), c.features);
      EXPECT_EQ(pkg.options.size(), c.options);
    }
  }
  // The look-ups behind the checks still find what is declared twice or not
  // at all among many.
  Package pkg;
  std::string error;
  // The block added at the end repeats f500, which already lies in the middle of the list.
  EXPECT_FALSE(read_manifest_text(with(1000, 0) + "[[feature]]\nid = \"f500\"\nname = \"F\"\n", pkg, &error));
  EXPECT_EQ(error, "manifest has an invalid or duplicate feature");
  // Start again from an empty package, so the features of the refused manifest cannot count toward
  // the next read.
  pkg = Package{};
  // f1000 is one past the last id generated, so the option names a feature that does not exist.
  EXPECT_FALSE(read_manifest_text(with(1000, 0) + "[[option]]\nfeature = \"f1000\"\nid = \"x\"\nlabel = \"X\"\n", pkg,
                                  &error));
  EXPECT_EQ(error, "manifest has an invalid option");
  pkg = Package{};
  EXPECT_TRUE(read_manifest_text(with(1000, 0) + "[[plugin]]\nfeature = \"f999\"\nid = \"p\"\n", pkg, &error)) << error;
  ASSERT_EQ(pkg.features.size(), 1000u);
  // Index 999 is f999, because music takes index 0. The plugin must reach the last feature, not
  // merely some feature.
  EXPECT_EQ(pkg.features[999].plugins, std::vector<std::string>{"p"});
}

// The moderation list: the reader's sections, trimming and limits, the
// questions the netplay pages ask of it, the changes with the file written
// after each, and the blocked-id text for the lobby server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/online/recomp_moderation.h"
#include "support/test_files.h"

namespace {

struct Row {
  std::string id, name;
  int level;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  for (int i = 0; i < recomp_moderation_count(); ++i) {
    char id[40], name[64];
    int level = -1;
    EXPECT_EQ(recomp_moderation_get(i, id, sizeof id, name, sizeof name, &level), 1);
    out.push_back({id, name, level});
  }
  return out;
}

bool operator==(const Row &a, const Row &b) { return a.id == b.id && a.name == b.name && a.level == b.level; }
void PrintTo(const Row &r, std::ostream *os) { *os << "{" << r.id << ", " << r.name << ", " << r.level << "}"; }

TEST(Moderation, AMissingFileGivesAnEmptyList) {
  TempDir dir("moderation");
  ASSERT_TRUE(write_text_file(dir.path + "/moderation.ini", "[blocked]\nold = Old\n"));
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 1);
  TempDir empty("moderation_none");
  recomp_moderation_load(empty.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 0);
  EXPECT_EQ(std::string(recomp_moderation_path()), empty.path + "/moderation.ini");
  EXPECT_EQ(recomp_moderation_level("old"), 0);
  for (const char *folder : {(const char *)nullptr, ""}) {
    recomp_moderation_load(folder);
    EXPECT_STREQ(recomp_moderation_path(), "./moderation.ini");
  }
}

TEST(Moderation, SectionsLinesAndLimits) {
  TempDir dir("moderation");
  const std::string id40(40, 'x'), id39(39, 'y'), long_name(80, 'n');
  ASSERT_TRUE(write_text_file(dir.path + "/moderation.ini",
                              "# Players you have chosen not to hear from.\n"
                              "before = Nobody\n"
                              "[ignored]\n"
                              "  acc-1 =  Alice  \r\n"
                              "\t; a comment\n"
                              "acc-2\n"
                              " = no id\n" +
                                  id40 + " = Too long\n" + id39 + " = " + long_name +
                                  "\n"
                                  "[Blocked]\n"
                                  "hidden = Under an unknown section\n"
                                  "[blocked]\n"
                                  "acc-3=Bob=Smith\n"
                                  "acc-1 = Alice again\n"));
  recomp_moderation_load(dir.path.c_str());
  const std::vector<Row> want = {{"acc-1", "Alice", 1},
                                 {"acc-2", "", 1},
                                 {id39, std::string(63, 'n'), 1},
                                 {"acc-3", "Bob=Smith", 2},
                                 {"acc-1", "Alice again", 2}};
  EXPECT_EQ(rows(), want);
  struct Case {
    const char *id;
    int level, ignored, blocked;
  } cases[] = {{"acc-1", 1, 1, 0},  // the first entry of an id answers
               {"acc-2", 1, 1, 0}, {"acc-3", 2, 1, 1}, {"before", 0, 0, 0}, {"hidden", 0, 0, 0},
               {"", 0, 0, 0},      {nullptr, 0, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(recomp_moderation_level(c.id), c.level) << (c.id ? c.id : "(null)");
    EXPECT_EQ(recomp_moderation_is_ignored(c.id), c.ignored);
    EXPECT_EQ(recomp_moderation_is_blocked(c.id), c.blocked);
  }
  // Outputs may be left out; an index outside the list gives 0.
  int level = 0;
  EXPECT_EQ(recomp_moderation_get(3, nullptr, 0, nullptr, 0, &level), 1);
  EXPECT_EQ(level, 2);
  char id[4];
  EXPECT_EQ(recomp_moderation_get(0, id, sizeof id, nullptr, 0, nullptr), 1);
  EXPECT_STREQ(id, "acc");
  EXPECT_EQ(recomp_moderation_get(5, id, sizeof id, nullptr, 0, &level), 0);
  EXPECT_EQ(recomp_moderation_get(-1, id, sizeof id, nullptr, 0, &level), 0);
}

TEST(Moderation, ReadingStopsAt512Entries) {
  TempDir dir("moderation");
  std::string text = "[blocked]\n";
  for (int i = 0; i < 600; ++i) text += "id" + std::to_string(i) + " = p\n";
  ASSERT_TRUE(write_text_file(dir.path + "/moderation.ini", text));
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), kModerationMaxEntries);
  EXPECT_EQ(recomp_moderation_level("id511"), 2);
  EXPECT_EQ(recomp_moderation_level("id512"), 0);
}

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

TEST(Moderation, ChangesAreSavedAfterEachAndReadBack) {
  TempDir dir("moderation");
  const std::string file = dir.path + "/moderation.ini";
  recomp_moderation_load(dir.path.c_str());  // missing: an empty list
  ASSERT_EQ(recomp_moderation_count(), 0);
  // The first change creates the file with the header and one section.
  recomp_moderation_set("acc-1", "Alice", 2);
  EXPECT_EQ(read_text_file(file), std::string(kHeader) + "\n[blocked]\nacc-1 = Alice\n");
  recomp_moderation_set("acc-2", "Bram", 1);
  recomp_moderation_set("acc-3", "Cleo", 2);
  recomp_moderation_set("acc-2", nullptr, 2);   // another level, the label kept
  recomp_moderation_set("acc-3", "Cleo B", 1);  // and a new label
  recomp_moderation_set("nobody", "N", 0);      // level 0 for an unlisted id: nothing
  EXPECT_EQ(read_text_file(file),
            std::string(kHeader) + "\n[ignored]\nacc-3 = Cleo B\n\n[blocked]\nacc-1 = Alice\nacc-2 = Bram\n");
  // Removing the first of three entries moves the third into its place.
  recomp_moderation_set("acc-1", nullptr, 0);
  const std::vector<Row> after = {{"acc-3", "Cleo B", 1}, {"acc-2", "Bram", 2}};
  EXPECT_EQ(rows(), after);
  const std::string golden = std::string(kHeader) + "\n[ignored]\nacc-3 = Cleo B\n\n[blocked]\nacc-2 = Bram\n";
  EXPECT_EQ(read_text_file(file), golden);
  EXPECT_FALSE(file_exists(file + ".tmp"));
  // Read back, the list is the same, and saving it again gives the same file.
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(rows(), after);
  EXPECT_EQ(recomp_moderation_save(), 0);
  EXPECT_EQ(read_text_file(file), golden);
  // Labels are cut to 63 characters; an empty id changes nothing.
  const std::string id39(39, 'x');
  EXPECT_EQ(recomp_moderation_set(id39.c_str(), std::string(70, 'l').c_str(), 1), 1);
  char id[64], label[80];
  int level = 0;
  ASSERT_EQ(recomp_moderation_get(2, id, sizeof id, label, sizeof label, &level), 1);
  EXPECT_EQ(std::string(id), id39);
  EXPECT_EQ(std::string(label), std::string(63, 'l'));
  EXPECT_EQ(recomp_moderation_set("", "x", 1), 0);
  EXPECT_EQ(recomp_moderation_set(nullptr, "x", 1), 0);
  EXPECT_EQ(recomp_moderation_count(), 3);
}

// The label is the lobby server's name for a player (outside input): no
// character of it ends its line or starts a section, so after a reload the
// list is what was set, and nothing more. An id the file cannot hold whole
// is refused with a message, not cut (a cut id never matches, so the block
// would never work).
TEST(Moderation, LabelsAndIdsStayOnTheirOneLine) {
  struct Case {
    const char *name;
    std::string id, label;
    int result;           // recomp_moderation_set's answer
    std::string stored;   // the label kept, when listed
    const char *message;  // on standard error
  };
  const std::string refused_long = "moderation: account id too long (";
  const Case cases[] = {
      {"mallory", "acct-1111", "Mallory\n[blocked]\nacct-victim = x", 1, "Mallory [blocked] acct-victim = x", ""},
      {"carriage return", "acct-2", "Eve\r[ignored]\racct-victim", 1, "Eve [ignored] acct-victim", ""},
      {"CRLF at the end", "acct-3", "Trent\r\n", 1, "Trent", ""},
      {"equals signs", "acct-4", "a = b = c", 1, "a = b = c", ""},
      {"brackets", "acct-5", "[blocked]", 1, "[blocked]", ""},
      {"closing bracket", "acct-6", "]x[", 1, "]x[", ""},
      {"line break first", "acct-7", "\n# not a comment", 1, "# not a comment", ""},
      {"other control bytes", "acct-8", "tab\there\x1b[31m", 1, "tab here [31m", ""},
      // A label longer than the 63 bytes kept is cut before a whole character.
      {"63 bytes ending in a whole character", "acct-11", std::string(61, 'a') + "\xC3\xA9", 1,
       std::string(61, 'a') + "\xC3\xA9", ""},
      {"cut inside a 2-byte character", "acct-12", std::string(62, 'a') + "\xC3\xA9", 1, std::string(62, 'a'), ""},
      {"cut inside a 3-byte character", "acct-13", std::string(61, 'a') + "\xE2\x82\xAC" + "z", 1,
       std::string(61, 'a'), ""},
      {"cut inside a 4-byte character", "acct-14", std::string(60, 'a') + "\xF0\x9F\x98\x80", 1,
       std::string(60, 'a'), ""},
      {"id of 39", std::string(39, 'i'), "Nine", 1, "Nine", ""},
      {"id of 40", std::string(40, 'j'), "Forty", -1, "",
       "moderation: account id too long (40 bytes, at most 39); nothing was stored\n"},
      {"id of 100", std::string(100, 'k'), "Hundred", -1, "",
       "moderation: account id too long (100 bytes, at most 39); nothing was stored\n"},
      {"id with a line break", "acct-9\n[blocked]\nacct-victim", "x", -1, "", "holds what moderation.ini"},
      {"id with '='", "acct=victim", "x", -1, "", "holds what moderation.ini"},
      {"id starting a section", "[blocked]", "x", -1, "", "holds what moderation.ini"},
      {"id starting a comment", "#acct", "x", -1, "", "holds what moderation.ini"},
      {"id ending in a blank", "acct-10 ", "x", -1, "", "holds what moderation.ini"},
  };
  for (const int level : {1, 2}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
      TempDir dir("moderation");
      recomp_moderation_load(dir.path.c_str());
      ASSERT_EQ(recomp_moderation_set("acct-0", "Before", 1), 1);
      testing::internal::CaptureStderr();
      EXPECT_EQ(recomp_moderation_set(c.id.c_str(), c.label.c_str(), level), c.result);
      const std::string err = testing::internal::GetCapturedStderr();
      if (c.message[0])
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
      else
        EXPECT_EQ(err, "");
      std::vector<Row> expected = {{"acct-0", "Before", 1}};
      if (c.result == 1) expected.push_back({c.id, c.stored, level});
      EXPECT_EQ(rows(), expected);
      // Each entry is one line of its section.
      const std::string text = read_text_file(dir.path + "/moderation.ini");
      const long added = c.result != 1 ? 0 : level == 1 ? 1 : 3;  // an entry, or a section with it
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                std::count(kHeader, kHeader + strlen(kHeader), '\n') + 3 + added);
      recomp_moderation_load(dir.path.c_str());
      EXPECT_EQ(rows(), expected);
      EXPECT_EQ(recomp_moderation_level("acct-victim"), 0);
      // A listed id takes a new label the same way.
      if (c.result == 1) {
        EXPECT_EQ(recomp_moderation_set(c.id.c_str(), "New\n[blocked]\nacct-victim", level), 1);
        recomp_moderation_load(dir.path.c_str());
        EXPECT_EQ(recomp_moderation_level("acct-victim"), 0);
        EXPECT_EQ(recomp_moderation_count(), 2);
      }
    }
  }
}

TEST(Moderation, AFullListTakesNoMoreAndAFailedSaveKeepsTheFile) {
  TempDir dir("moderation");
  std::string text = "[ignored]\n";
  for (int i = 0; i < kModerationMaxEntries; ++i) text += "id" + std::to_string(i) + " = p\n";
  ASSERT_TRUE(write_text_file(dir.path + "/moderation.ini", text));
  recomp_moderation_load(dir.path.c_str());
  ASSERT_EQ(recomp_moderation_count(), kModerationMaxEntries);
  recomp_moderation_set("one-more", "x", 2);
  EXPECT_EQ(recomp_moderation_count(), kModerationMaxEntries);
  EXPECT_EQ(recomp_moderation_level("one-more"), 0);
  // A folder that cannot be written: -1, and nothing there changes.
  TempDir locked("moderation_ro");
  recomp_moderation_load(locked.path.c_str());
  ASSERT_EQ(chmod(locked.path.c_str(), 0555), 0);
  if (access(locked.path.c_str(), W_OK) != 0) {  // not when running as root
    EXPECT_EQ(recomp_moderation_save(), -1);
    EXPECT_FALSE(file_exists(locked.path + "/moderation.ini"));
  }
  chmod(locked.path.c_str(), 0755);
}

TEST(Moderation, TheBlockedList) {
  TempDir dir("moderation");
  ASSERT_TRUE(write_text_file(dir.path + "/moderation.ini",
                              "[blocked]\nblocked-01 = a\n[ignored]\nignored-01 = b\n[blocked]\n"
                              "blocked-02 = c\nblocked-03 = d\n"));
  recomp_moderation_load(dir.path.c_str());
  struct Case {
    size_t size;
    const char *text;
  } cases[] = {{25, "blocked-01;blocked-02"}, {33, "blocked-01;blocked-02;blocked-03"},
               {32, "blocked-01;blocked-02"}, {11, "blocked-01"}, {10, ""}, {1, ""}};
  for (const Case &c : cases) {
    char buf[64];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(recomp_moderation_blocked_list(buf, c.size), 32u) << c.size;
    EXPECT_STREQ(buf, c.text) << c.size;
  }
  EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 32u);
}

// Without any load the list lives in memory only. Run in a fresh process
// (a death test re-runs the program for it), since every earlier load sets
// the loaded flag for good.
TEST(ModerationDeathTest, BeforeAnyLoadNothingIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (recomp_moderation_save() != -1) _exit(1);
        recomp_moderation_set("acc-1", "Alice", 1);
        if (recomp_moderation_level("acc-1") != 1 || recomp_moderation_path()[0]) _exit(2);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The moderation list's reader: its sections, trimming and limits, and the
// questions the netplay pages ask of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/recomp_moderation.h"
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

}  // namespace

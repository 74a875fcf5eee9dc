// Disc sets: the set's size from the host's table, choosing the current
// disc, SBI files resolved to their disc image through the host, and the
// sibling autofill that renumbers the name of the disc that was found.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher_test_util.h"
#include "support/test_files.h"

namespace {

RecompLauncherCConfig psx_config() {
  RecompLauncherCConfig c = snes_config();
  c.system_name = "PLAYSTATION";
  return c;
}

// The host's SBI resolver: answers the image's path with ".resolved" added,
// or refuses with a message of its own for an SBI named "bad.sbi".
std::string g_resolved_from;
int resolve_sbi(const char *rom, const char *sbi, char *out, size_t out_cap, char *msg, size_t msg_cap) {
  g_resolved_from = rom;
  if (strstr(sbi, "bad.sbi")) {
    snprintf(msg, msg_cap, "%s", "That SBI belongs to another disc.");
    return 0;
  }
  snprintf(out, out_cap, "%s.resolved", rom);
  return 1;
}

class Discs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(chdir(dir_.path.c_str()), 0); }
  std::string at(const std::string &name) { return dir_.path + "/" + name; }
  std::string put(const std::string &name) {
    EXPECT_TRUE(write_text_file(at(name), "disc"));
    return at(name);
  }
  // A set from (number, default path) rows.
  void build(const std::vector<std::pair<int, std::string>> &rows) {
    paths_.clear();
    for (const auto &r : rows) paths_.push_back(r.second);
    rows_.clear();
    for (size_t i = 0; i < rows.size(); i++) rows_.push_back({rows[i].first, nullptr, paths_[i].c_str()});
    cfg_.disc_table = rows_.data();
    cfg_.disc_count = (int32_t)rows_.size();
    cfg_.sbi_resolve = resolve_sbi;
    fresh();
  }
  // The model without any game a cache file may name (another test's).
  void fresh() {
    build_model(m_.get(), cfg_, nullptr, nullptr);
    launcher_model_set_rom(m_.get(), "");
    memset(m_->disc_paths, 0, sizeof m_->disc_paths);
  }
  TempDir dir_{"discs"};
  CwdGuard cwd_;
  RecompLauncherCConfig cfg_ = psx_config();
  std::vector<std::string> paths_;
  std::vector<LauncherDiscRow> rows_;
  std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(Discs, TheSetHoldsAtMostEightLeadingRowsWithAPath) {
  std::vector<std::pair<int, std::string>> nine;
  for (int i = 0; i < 9; i++) nine.push_back({i + 1, at("d" + std::to_string(i) + ".cue")});
  build(nine);
  EXPECT_EQ(launcher_model_disc_count(m_.get()), 8);
  build({{1, at("a.cue")}, {2, ""}, {3, at("c.cue")}});
  EXPECT_EQ(launcher_model_disc_count(m_.get()), 1);  // an empty path ends the set
  build({{1, ""}, {2, at("b.cue")}});
  EXPECT_EQ(launcher_model_disc_count(m_.get()), 0);
  EXPECT_EQ(m_->disc_table, nullptr);
  EXPECT_EQ(launcher_model_disc_selected(m_.get()), -1);
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m_.get()), 0);
}

TEST_F(Discs, AutofillRenumbersTheFoundDiscsName) {
  struct Case {
    const char *name;
    const char *source;    // found, number 1 (or `source_number`)
    int source_number, other_number;
    const char *sibling;   // the file that exists beside it ("" none)
    int filled;
    const char *want;      // the slot's path after the fill ("" = unchanged)
  } cases[] = {
      {"with a space", "Game (Disc 1).cue", 1, 2, "Game (Disc 2).cue", 1, "Game (Disc 2).cue"},
      {"the source's case kept", "game (DISC 1).cue", 1, 2, "game (DISC 2).cue", 1, "game (DISC 2).cue"},
      {"without a space", "Game CD1.bin", 1, 2, "Game CD2.bin", 1, "Game CD2.bin"},
      {"numbers above 9", "Saga disc 9.cue", 9, 10, "Saga disc 10.cue", 1, "Saga disc 10.cue"},
      {"a digit after the pattern", "Game Disc 10.cue", 1, 2, "Game Disc 20.cue", 0, ""},
      {"one number for two rows", "Game (Disc 1).cue", 1, 1, "Game (Disc 2).cue", 0, ""},
      {"the sibling is missing", "Game (Disc 1).cue", 1, 2, "", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir sub("discs_case");
    const std::string source = sub.path + "/" + c.source;
    ASSERT_TRUE(write_text_file(source, "disc"));
    if (*c.sibling) {
      ASSERT_TRUE(write_text_file(sub.path + "/" + c.sibling, "disc"));
    }
    build({{c.source_number, source}, {c.other_number, sub.path + "/missing.cue"}});
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m_.get()), c.filled);
    EXPECT_EQ(std::string(m_->disc_paths[1]), *c.want ? sub.path + "/" + c.want : "");
    EXPECT_EQ(launcher_model_discs_ready_count(m_.get()), 1 + c.filled);
  }
}

TEST_F(Discs, AutofillStartsFromTheFirstDiscThatOpens) {
  put("Quest (Disc 2).cue");
  put("Quest (Disc 3).cue");
  build({{1, at("gone.cue")}, {2, at("Quest (Disc 2).cue")}, {3, at("missing3.cue")}});
  // Disc 1 would be "Quest (Disc 1).cue", which does not exist.
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m_.get()), 1);
  EXPECT_EQ(std::string(m_->disc_paths[2]), at("Quest (Disc 3).cue"));
  EXPECT_STREQ(m_->disc_paths[0], "");
  // A filled slot that is the selected disc is loaded.
  put("Quest (Disc 1).cue");
  build({{1, at("missing1.cue")}, {2, at("Quest (Disc 2).cue")}});
  ASSERT_EQ(m_->disc_selected, 0);
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m_.get()), 1);
  EXPECT_EQ(std::string(m_->rom_path), at("Quest (Disc 1).cue"));
}

TEST_F(Discs, SelectingADiscLoadsItOnce) {
  const std::string one = put("one.cue"), two = put("two.cue");
  build({{1, one}, {2, two}});
  launcher_model_select_disc(m_.get(), 1);
  EXPECT_EQ(std::string(m_->rom_path), two);
  EXPECT_EQ(m_->disc_number, 2);
  // Selecting the selected disc again does not reload it.
  snprintf(m_->rom_size_label, sizeof m_->rom_size_label, "%s", "marker");
  launcher_model_select_disc(m_.get(), 1);
  EXPECT_STREQ(m_->rom_size_label, "marker");
  for (int bad : {-1, 2}) {
    launcher_model_select_disc(m_.get(), bad);
    EXPECT_EQ(m_->disc_selected, 1);
  }
  launcher_model_select_disc(m_.get(), 0);
  EXPECT_EQ(std::string(m_->rom_path), one);
}

TEST_F(Discs, APathOrAnSbiFileOnASlot) {
  const std::string one = put("one.cue"), two = put("two.cue"), other = put("other.cue");
  put("two.cue.resolved");  // the image the host's resolver answers
  static const char kSbiFirst[] = "Select a supported disc first, then select its matching SBI file.";
  // An SBI on a slot whose image is missing stores nothing.
  build({{1, one}, {2, at("absent.cue")}});
  launcher_model_set_disc_path(m_.get(), 1, at("two.SBI").c_str());
  EXPECT_STREQ(m_->error_text, kSbiFirst);
  EXPECT_STREQ(m_->disc_paths[1], "");
  // With its image present the host resolves it to the path to use.
  build({{1, one}, {2, two}});
  launcher_model_set_disc_path(m_.get(), 1, at("two.sbi").c_str());
  EXPECT_EQ(g_resolved_from, two);
  EXPECT_EQ(std::string(m_->disc_paths[1]), two + ".resolved");
  EXPECT_STREQ(m_->error_text, "");
  // A refusal keeps the host's message and the slot.
  launcher_model_set_disc_path(m_.get(), 1, at("bad.sbi").c_str());
  EXPECT_STREQ(m_->error_text, "That SBI belongs to another disc.");
  EXPECT_EQ(std::string(m_->disc_paths[1]), two + ".resolved");
  // Without the host's resolver nothing can resolve it.
  cfg_.sbi_resolve = nullptr;
  fresh();
  launcher_model_set_disc_path(m_.get(), 1, at("two.sbi").c_str());
  EXPECT_STREQ(m_->error_text, kSbiFirst);
  EXPECT_STREQ(m_->disc_paths[1], "");
  // A plain path is kept, and loaded when the slot is the selected disc.
  build({{1, one}, {2, two}});
  launcher_model_set_disc_path(m_.get(), 1, other.c_str());
  EXPECT_EQ(std::string(m_->disc_paths[1]), other);
  EXPECT_NE(std::string(m_->rom_path), other);
  launcher_model_set_disc_path(m_.get(), 0, other.c_str());
  EXPECT_EQ(std::string(m_->rom_path), other);
  launcher_model_set_disc_path(m_.get(), 0, nullptr);  // back to the row's path
  EXPECT_EQ(std::string(m_->rom_path), one);
}

}  // namespace

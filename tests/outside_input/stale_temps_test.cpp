// The leftovers of writers that no longer run: which names are a writer's
// own, and which files a sweep of a folder removes (a dead writer's regular
// temporary files) and leaves (a running process's, links, folders, pipes,
// look-alike names, other files), also in the folder a player's file links
// to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/stale_temps.h"
#include "support/test_files.h"

namespace {

// The id of a child that has ended and been reaped: no process runs with it.
long EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child < 0 || waitpid(child, nullptr, 0) != child) return 0;
  return platform_process_runs(child) ? 0 : (long)child;
}

class StaleTempsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path.empty());
    dead_ = EndedPid();
    ASSERT_GT(dead_, 0) << "no ended child's id to use";
    live_ = fork();
    if (live_ == 0) {
      pause();
      _exit(0);
    }
    ASSERT_GT(live_, 0);
  }
  void TearDown() override {
    if (live_ > 0) {
      kill(live_, SIGKILL);
      waitpid(live_, nullptr, 0);
    }
  }
  std::string At(const std::string &name) const { return dir_.path + "/" + name; }
  std::string Dead(const std::string &file, int n) const {
    return file + ".tmp-" + std::to_string(dead_) + "-" + std::to_string(n);
  }

  TempDir dir_{"stale_temps"};
  long dead_ = 0;
  pid_t live_ = -1;
};

TEST_F(StaleTempsTest, OnlyTheWritersOwnNamesCarryAProcess) {
  const std::string d = std::to_string(dead_);
  const struct {
    std::string name, file;
    long pid;
  } cases[] = {
      {"config.ini.tmp-" + d + "-1", "", dead_},
      {"config.ini.tmp-" + d + "-1", "config.ini", dead_},
      {"save.srm.bak.tmp-" + d + "-12", "save.srm", dead_},   // the staged ".bak"
      {"save.srm.bak.tmp-" + d + "-12", "save.srm.bak", dead_},
      {"a.tmp-1-2.tmp-" + d + "-3", "", dead_},               // a file whose own name looks like one
      {"config.ini.tmp-" + d + "-1", "keybinds.ini", 0},      // another file's
      {"config.ini.tmp-" + d + "-1", "config", 0},
      {"config.ini.tmp-" + d, "", 0},
      {"config.ini.tmp-" + d + "-", "", 0},
      {"config.ini.tmp-" + d + "-x", "", 0},
      {"config.ini.tmp-" + d + "-1-2", "", 0},
      {"config.ini.tmp-0" + d + "-1", "", 0},                 // no writer pads its numbers
      {"config.ini.tmp-" + d + "-01", "", 0},
      {"config.ini.tmp--" + d + "-1", "", 0},
      {"config.ini.tmp-+" + d + "-1", "", 0},
      {"config.ini.tmp-0-1", "", 0},
      {"config.ini.tmp-2147483648-1", "", 0},                 // no process has that id
      {"config.ini.tmp-99999999999-1", "", 0},
      {".tmp-" + d + "-1", "", 0},
      {"config.ini.tmp", "", 0},
      {"config.ini.TMP-" + d + "-1", "", 0},
      {"config.ini", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + " of " + c.file);
    EXPECT_EQ(platform_temp_name_pid(c.name, c.file), c.pid);
  }
  EXPECT_FALSE(platform_process_runs(dead_));
  EXPECT_TRUE(platform_process_runs(getpid()));
  EXPECT_TRUE(platform_process_runs(live_));
  EXPECT_TRUE(platform_process_runs(1));
}

// A folder of every kind of entry: only a dead writer's regular temporary
// files go, each named in the one summary line.
TEST_F(StaleTempsTest, ASweepRemovesDeadWritersFilesAndNothingElse) {
  const std::string self = std::to_string(getpid()), live = std::to_string(live_), d = std::to_string(dead_);
  const struct {
    std::string name;
    char kind;  // 'f' regular file, 'l' link to the victim, 'd' folder, 'p' named pipe
    bool goes;
  } cases[] = {
      {Dead("config.ini", 1), 'f', true},
      {Dead("save.srm.bak", 2), 'f', true},
      {Dead("state.toml", 17), 'f', true},
      {Dead("never-written.ini", 3), 'f', true},        // a write cut short before its first rename
      {"config.ini.tmp-" + self + "-3", 'f', false},    // this process's own
      {"config.ini.tmp-" + live + "-1", 'f', false},    // another running process's
      {"config.ini.tmp-" + d, 'f', false},
      {"config.ini.tmp-0" + d + "-1", 'f', false},
      {"config.ini.tmp", 'f', false},
      {Dead("keybinds.ini", 4), 'l', false},
      {Dead("save.srm", 5), 'd', false},
      {Dead("rom.cfg", 6), 'p', false},
      {"config.ini", 'f', false},
      {"config.ini.bak", 'f', false},
      {"notes.txt", 'f', false},
  };
  const std::string victim = At("victim");
  ASSERT_TRUE(write_text_file(victim, "untouched"));
  ASSERT_EQ(mkdir(At("run").c_str(), 0755), 0);
  for (const auto &c : cases) {
    const std::string path = At("run/" + c.name);
    switch (c.kind) {
      case 'f': ASSERT_TRUE(write_text_file(path, "x")); break;
      case 'l': ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
      case 'd': ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
      case 'p': ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    }
  }
  // A folder inside is not swept.
  ASSERT_EQ(mkdir(At("run/sub").c_str(), 0755), 0);
  ASSERT_TRUE(write_text_file(At("run/sub/" + Dead("config.ini", 7)), "x"));

  PlatformStaleTemps sweep;
  platform_remove_stale_temps_in({At("run")}, &sweep);
  std::vector<std::string> gone;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    EXPECT_EQ(lstat(At("run/" + c.name).c_str(), &st) != 0, c.goes);
    if (c.goes) gone.push_back(At("run/" + c.name));
  }
  EXPECT_TRUE(file_exists(At("run/sub/" + Dead("config.ini", 7))));
  EXPECT_EQ(read_text_file(victim), "untouched");
  std::sort(gone.begin(), gone.end());
  std::vector<std::string> removed = sweep.removed;
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, gone);
  EXPECT_TRUE(sweep.failed.empty());
  const std::string line = platform_stale_temps_summary(sweep);
  EXPECT_EQ(line.rfind("[files] removed 4 temporary files left by writers that no longer run: ", 0), 0u) << line;
  for (const std::string &path : gone) EXPECT_NE(line.find(path), std::string::npos) << line;

  // Nothing is left to find the next time.
  PlatformStaleTemps again;
  platform_remove_stale_temps_in({At("run")}, &again);
  EXPECT_TRUE(again.removed.empty());
  EXPECT_EQ(platform_stale_temps_summary(again), "");
}

// A player's file that is a link (through a chain, or dangling) has its own
// temporary names removed in the folder of the file it names, and only
// those: another file's there stays.
TEST_F(StaleTempsTest, ALinkedFilesTemporaryFilesGoInTheFolderItLinksTo) {
  ASSERT_EQ(mkdir(At("run").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(At("elsewhere").c_str(), 0755), 0);
  ASSERT_TRUE(write_text_file(At("elsewhere/real.srm"), "save"));
  ASSERT_EQ(symlink("../elsewhere/real.srm", At("run/save.srm").c_str()), 0);
  ASSERT_TRUE(write_text_file(At("elsewhere/final.ini"), "[Sound]\n"));
  ASSERT_EQ(symlink(At("elsewhere/final.ini").c_str(), At("elsewhere/hop.ini").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere/hop.ini", At("run/config.ini").c_str()), 0);
  ASSERT_EQ(symlink(At("elsewhere/gone.ini").c_str(), At("run/keybinds.ini").c_str()), 0);
  const std::string self = std::to_string(getpid());
  const struct {
    std::string name;
    bool goes;
  } cases[] = {
      {Dead("real.srm", 1), true},
      {Dead("real.srm.bak", 2), true},
      {Dead("final.ini", 3), true},
      {Dead("hop.ini", 4), true},
      {Dead("gone.ini", 5), true},
      {"real.srm.tmp-" + self + "-6", false},  // a running writer's
      {Dead("other.srm", 7), false},           // no linked file's
      {Dead("real", 8), false},
  };
  for (const auto &c : cases) ASSERT_TRUE(write_text_file(At("elsewhere/" + c.name), "x"));
  PlatformStaleTemps sweep;
  platform_remove_stale_temps_in({At("run")}, &sweep);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!file_exists(At("elsewhere/" + c.name)), c.goes);
  }
  EXPECT_EQ(sweep.removed.size(), 5u);
  EXPECT_EQ(read_text_file(At("elsewhere/real.srm")), "save");
  EXPECT_EQ(read_text_file(At("run/config.ini")), "[Sound]\n");
}

}  // namespace

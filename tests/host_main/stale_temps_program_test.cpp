// What a killed writer leaves, and the next start of the korvalen program
// (headless SDL drivers, the sram_writer cartridge): a kill while the
// program writes save RAM, config.ini or keybinds.ini leaves the write's
// temporary file; the next start removes it, and every other dead writer's
// temporary file beside the player's files (planted with the id of a child
// that has ended, as a kill at any other moment would leave them), says so
// in one line, and leaves everything else: a running process's temporary
// file, names that only look like one, a link, a folder, the player's files,
// and another file's temporary names in a folder a player's file links to.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/stale_temps.h"
#include "program_run.h"
#include "support/test_files.h"

namespace {

// "KVL SAVE MOMENT!", the bytes the script has the guest copy into save RAM.
const char kMomentHex[] = "4B564C2053415645204D4F4D454E5421";
// Only against a program that hangs; no test waits this long when it passes.
constexpr auto kKillLimit = std::chrono::seconds(60);
// A write missed (it ended before the program stopped) is tried again in a
// fresh start, at most this often.
constexpr int kKillTries = 3;

const std::map<std::string, std::string> kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

// The id of a child that has ended and been reaped.
long EndedChildPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child < 0 || waitpid(child, nullptr, 0) != child) return 0;
  return platform_process_runs(child) ? 0 : (long)child;
}

std::string TempName(const std::string &file, long pid, int n) {
  return file + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
}

// One row of the kill table: the file the program is killed writing, the
// folder it lies in, the script that keeps the program running until then,
// and the player's file the row takes away so that the start writes it.
struct KillRow {
  const char *target;
  const char *folder;  // relative to the run's directory
  const char *script;
  const char *missing;
};

class StaleTempsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
    ASSERT_TRUE(box_.ok());
    rom_ = box_.Path("sram.sfc");
    std::filesystem::copy_file(KVL_TEST_ROM_DIR "/sram_writer.sfc", rom_);
    dead_ = EndedChildPid();
    ASSERT_GT(dead_, 0);
  }
  std::vector<std::string> Args(const std::string &script) const {
    return {box_.exe(), "--no-launcher", "--script", script, rom_};
  }
  // Starts the program and stops it the moment a write of `target` in
  // `folder` has made its temporary file, then kills it while it stands
  // still; the temporary file when it was still there (the write was cut
  // short), else empty.
  std::string KillWhileWriting(const KillRow &row) {
    const std::string dir = box_.Path(row.folder);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    const std::string script = box_.Path("kill.script");
    EXPECT_TRUE(write_text_file(script, row.script));
    const ChildRun child = box_.Start(Args(script), kHeadless);
    EXPECT_GT(child.pid, 0);
    std::string made;
    const auto limit = std::chrono::steady_clock::now() + kKillLimit;
    while (made.empty() && std::chrono::steady_clock::now() < limit && ChildRunning(child)) {
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      alignas(inotify_event) char buf[4096];
      const ssize_t n = read(watch, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const inotify_event *e = reinterpret_cast<const inotify_event *>(buf + at);
        if (made.empty() && e->len && platform_temp_name_pid(e->name, row.target) == child.pid) {
          kill((pid_t)child.pid, SIGSTOP);
          made = dir + "/" + e->name;
        }
        at += (ssize_t)(sizeof(inotify_event) + e->len);
      }
    }
    close(watch);
    const bool left = !made.empty() && file_exists(made);
    kill((pid_t)child.pid, SIGKILL);
    EXPECT_EQ(WaitChild(child), 128 + SIGKILL) << read_text_file(child.err_path);
    EXPECT_FALSE(made.empty()) << row.target << " was never written\n" << read_text_file(child.err_path);
    return left ? made : "";
  }

  ProgramSandbox box_;
  std::string rom_;
  long dead_ = 0;
};

TEST_F(StaleTempsProgramTest, AKilledWritersTemporaryFilesGoAtTheNextStartAndNothingElse) {
  const std::string save_script = std::string("until 0 == 4B 600\nwait 30\npoke 100 ") + kMomentHex +
                                  "\npoke 120 01\nwait 1000000\nquit\n";
  const KillRow rows[] = {
      {"save.srm", "saves", save_script.c_str(), nullptr},
      {"config.ini", ".", "wait 1000000\nquit\n", "config.ini"},
      {"keybinds.ini", ".", "wait 1000000\nquit\n", "keybinds.ini"},
  };
  const std::string self = std::to_string(getpid()), dead = std::to_string(dead_);
  int caught = 0;
  for (const KillRow &row : rows) {
    SCOPED_TRACE(row.target);
    // The player's files as a start finds them; the row's own is taken away.
    ASSERT_TRUE(write_text_file(box_.Path("config.ini"), "[General]\nAutosave = 0\n"));
    ASSERT_TRUE(write_text_file(box_.Path("keybinds.ini"), "[player1]\na = X\n"));
    std::filesystem::create_directories(box_.Path("saves"));
    std::filesystem::create_directories(box_.Path("mods/preloaded"));
    std::filesystem::remove(box_.Path("saves/save.srm"));
    if (row.missing) std::filesystem::remove(box_.Path(row.missing));
    std::string real;
    for (int attempt = 0; attempt < kKillTries && real.empty(); attempt++) {
      real = KillWhileWriting(row);
      if (real.empty() && row.missing) std::filesystem::remove(box_.Path(row.missing));
      if (real.empty()) std::filesystem::remove(box_.Path("saves/save.srm"));
    }
    if (!real.empty()) caught++;

    // What killed writers leave anywhere else, and what only looks like it.
    const std::string here = std::string(row.folder) == "." ? "" : std::string(row.folder) + "/";
    const std::vector<std::string> dead_files = {
        here + TempName(row.target, dead_, 1), TempName("config.ini", dead_, 2), TempName("keybinds.ini", dead_, 3),
        "saves/" + TempName("save.srm", dead_, 4), "saves/" + TempName("save.srm.bak", dead_, 5),
        "saves/" + TempName("save0.sav", dead_, 6), "mods/preloaded/" + TempName("state.toml", dead_, 7)};
    const std::vector<std::string> kept_files = {
        TempName("config.ini", getpid(), 1), "saves/" + TempName("save.srm", getpid(), 2),  // a running process's
        "config.ini.tmp-" + dead, "config.ini.tmp-" + dead + "-", "config.ini.tmp", "keybinds.ini.tmp-0" + dead + "-1",
        "saves/sub/" + TempName("save.srm", dead_, 8),  // not a folder that is swept
        "notes.txt", "saves/save0.sav", "config.ini.bak"};
    std::filesystem::create_directories(box_.Path("saves/sub"));
    for (const std::string &f : dead_files) ASSERT_TRUE(write_text_file(box_.Path(f), "half"));
    for (const std::string &f : kept_files) ASSERT_TRUE(write_text_file(box_.Path(f), "mine"));
    ASSERT_TRUE(write_text_file(box_.Path("victim"), "untouched"));
    const std::string link = box_.Path(TempName("keybinds.ini", dead_, 9));
    ASSERT_EQ(symlink(box_.Path("victim").c_str(), link.c_str()), 0);
    const std::string folder = box_.Path("saves/" + TempName("save.srm", dead_, 10));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::map<std::string, std::string> players;  // the player's files there now, with their bytes
    for (const char *name : {"config.ini", "keybinds.ini", "saves/save.srm"})
      if (file_exists(box_.Path(name))) players[name] = read_text_file(box_.Path(name));

    // The next start.
    ASSERT_TRUE(write_text_file(box_.Path("quit.script"), "wait 2\nquit\n"));
    const ProgramRun next = box_.Run(Args(box_.Path("quit.script")));
    EXPECT_EQ(next.exit_code, 0) << next.err;
    std::vector<std::string> gone = dead_files;
    if (!real.empty()) gone.push_back(real.substr(box_.dir().size() + 1));
    for (const std::string &f : gone) {
      EXPECT_FALSE(file_exists(box_.Path(f))) << f << " stayed";
      const std::string shown = f.rfind("./", 0) == 0 ? f.substr(2) : f;
      EXPECT_NE(next.err.find(shown), std::string::npos) << shown << " not named\n" << next.err;
    }
    EXPECT_EQ(count_of(next.err, "[files] removed " + std::to_string(gone.size()) + " temporary files"), 1u)
        << next.err;
    for (const std::string &f : kept_files) EXPECT_EQ(read_text_file(box_.Path(f)), "mine") << f;
    struct stat st;
    EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(read_text_file(box_.Path("victim")), "untouched");
    EXPECT_TRUE(lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    for (const auto &kv : players) EXPECT_EQ(read_text_file(box_.Path(kv.first)), kv.second) << kv.first;

    // Clear for the next row.
    for (const std::string &f : kept_files) std::filesystem::remove(box_.Path(f));
    std::filesystem::remove(link);
    std::filesystem::remove(folder);
  }
  std::cout << "[figure] kills that cut a write short and left its temporary file: " << caught << " of "
            << std::size(rows) << " rows" << std::endl;
}

// A player's files kept in another folder through links: the next start
// removes a dead writer's temporary files of the linked files beside them,
// and leaves another file's there and the links and their files.
TEST_F(StaleTempsProgramTest, ALinkedFilesTemporaryFilesGoBesideTheFileItNames) {
  TempDir elsewhere("stale_linked");
  ASSERT_FALSE(elsewhere.path.empty());
  const std::string there = elsewhere.path;
  ASSERT_TRUE(write_text_file(there + "/my.ini", "[General]\nAutosave = 0\n"));
  ASSERT_TRUE(write_text_file(there + "/my_binds.ini", "[player1]\na = X\n"));
  ASSERT_TRUE(write_text_file(there + "/my.srm", std::string(8192, '\x11')));
  std::filesystem::create_directories(box_.Path("saves"));
  ASSERT_EQ(symlink((there + "/my.ini").c_str(), box_.Path("config.ini").c_str()), 0);
  ASSERT_EQ(symlink((there + "/my_binds.ini").c_str(), box_.Path("keybinds.ini").c_str()), 0);
  ASSERT_EQ(symlink((there + "/my.srm").c_str(), box_.Path("saves/save.srm").c_str()), 0);
  const std::vector<std::string> gone = {TempName("my.ini", dead_, 1), TempName("my_binds.ini", dead_, 2),
                                         TempName("my.srm", dead_, 3), TempName("my.srm.bak", dead_, 4)};
  const std::vector<std::string> kept = {TempName("other.ini", dead_, 5), TempName("my.ini", getpid(), 6),
                                         "my.ini.tmp-" + std::to_string(dead_)};
  for (const std::string &f : gone) ASSERT_TRUE(write_text_file(there + "/" + f, "half"));
  for (const std::string &f : kept) ASSERT_TRUE(write_text_file(there + "/" + f, "mine"));

  ASSERT_TRUE(write_text_file(box_.Path("quit.script"), "wait 2\nquit\n"));
  const ProgramRun next = box_.Run(Args(box_.Path("quit.script")));
  EXPECT_EQ(next.exit_code, 0) << next.err;
  for (const std::string &f : gone) {
    EXPECT_FALSE(file_exists(there + "/" + f)) << f << " stayed";
    EXPECT_NE(next.err.find(there + "/" + f), std::string::npos) << f << " not named\n" << next.err;
  }
  for (const std::string &f : kept) EXPECT_EQ(read_text_file(there + "/" + f), "mine") << f;
  EXPECT_EQ(count_of(next.err, "[files] removed 4 temporary files"), 1u) << next.err;
  EXPECT_EQ(read_text_file(there + "/my.ini"), "[General]\nAutosave = 0\n");
  EXPECT_EQ(read_text_file(there + "/my_binds.ini"), "[player1]\na = X\n");
  EXPECT_EQ(read_text_file(there + "/my.srm"), std::string(8192, '\x11'));
  struct stat st;
  for (const char *name : {"config.ini", "keybinds.ini", "saves/save.srm"})
    EXPECT_TRUE(lstat(box_.Path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << name;
}

}  // namespace

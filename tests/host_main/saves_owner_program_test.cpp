// Two real instances on one saves folder (headless SDL drivers, the
// sram_writer cartridge, whose guest leaves its save RAM as it is): the
// korvalen program, kept running by its script, owns saves/. This test
// process, a second instance to it, builds the launcher's model from the
// host's own descriptor and presses the save row's Import and Clear, which
// are refused with the reason and leave save.srm and its .bak as they were.
// A second instance's in-game-launcher restart writes no resume state into
// the owner's folder. And an owner's own restart hands the folder to the
// restarted game with no moment in which a third start could take it: a
// probe tries to take the folder's lock all through the restart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/config_file.h"
#include "host/launcher_handover.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "platform/file_lock.h"
#include "program_run.h"
#include "services/save_slots.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

constexpr size_t kSramSize = 8192;
// Only against a program that hangs; no test waits this long when it passes.
constexpr auto kLimit = std::chrono::seconds(90);
const char kOwnerNotice[] = "another instance is using saves/";

// An image of the cartridge's save RAM size, distinct per seed.
std::string Image(int seed) {
  std::string s(kSramSize, '\0');
  for (size_t i = 0; i < kSramSize; i++) s[i] = (char)(i * 13 + seed * 71 + 1);
  return s;
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// A child process of the test, reaped once with its status.
struct Child {
  ChildRun run;
  bool ended = false;
  int code = -1;
  bool Running() {
    if (ended || run.pid <= 0) return false;
    int status = 0;
    if (waitpid((pid_t)run.pid, &status, WNOHANG) != (pid_t)run.pid) return true;
    ended = true;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return false;
  }
  int Wait() {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (Running() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) Kill();
    return code;
  }
  void Kill() {
    if (!Running()) return;
    kill((pid_t)run.pid, SIGKILL);
    int status = 0;
    waitpid((pid_t)run.pid, &status, 0);
    ended = true;
    code = 128 + SIGKILL;
  }
  std::string Err() const { return read_text_file(run.err_path); }
};

class SavesOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
    ASSERT_TRUE(box_.ok());
    rom_ = box_.Path("sram.sfc");
    std::filesystem::copy_file(KVL_TEST_ROM_DIR "/sram_writer.sfc", rom_);
    ASSERT_TRUE(std::filesystem::create_directories(box_.Path("saves")));
    srm_ = box_.Path("saves/save.srm");
    // The program that restarts itself lives beside korvalen, so that both
    // anchor their files in this folder.
    restart_exe_ = box_.Path("kvl_restart_host");
    std::error_code ec;
    std::filesystem::create_hard_link(KVL_RESTART_HOST, restart_exe_, ec);
    if (ec) std::filesystem::copy_file(KVL_RESTART_HOST, restart_exe_, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void TearDown() override {
    for (Child *c : {&owner_, &restarting_}) c->Kill();
  }

  // The owner: korvalen kept running by its script until it is killed
  // (or for a bounded time), with its save RAM left as it read it.
  void StartOwner() {
    ASSERT_TRUE(write_text_file(box_.Path("owner.script"), "until 0 == 4B 600\nwait 20000\nquit\n"));
    owner_.run = box_.Start({box_.exe(), "--no-launcher", "--script", box_.Path("owner.script"), rom_},
                            {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_GT(owner_.run.pid, 0);
    ASSERT_TRUE(WaitForText(owner_, "first frame simulated")) << owner_.Err();
    ASSERT_EQ(owner_.Err().find(kOwnerNotice), std::string::npos) << owner_.Err();
  }
  // The program whose in-game launcher asks for a restart at frame 30.
  void StartRestarting(int frames) {
    restarting_.run = box_.StartProgram(restart_exe_, {restart_exe_, "--no-launcher", rom_},
                                        {{"SDL_VIDEODRIVER", "dummy"},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"ASAN_OPTIONS", "detect_leaks=0"},
                                         {"TARVEX_INGAME_LAUNCHER_SELFTEST_RESTART", "1"},
                                         {"TARVEX_RUN_FRAMES", std::to_string(frames)},
                                         {"KVL_TEST_RESTART_AT", "30"}});
    ASSERT_GT(restarting_.run.pid, 0);
  }
  // Waits until the child's standard error holds the text; false when it
  // ended first or the limit passed.
  bool WaitForText(Child &child, const std::string &text) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (child.Err().find(text) == std::string::npos) {
      if (!child.Running() || std::chrono::steady_clock::now() > limit) return child.Err().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void PutSaves(const std::string &save, const std::string &bak) {
    ASSERT_TRUE(write_text_file(srm_, save));
    ASSERT_TRUE(write_text_file(srm_ + ".bak", bak));
  }

  ProgramSandbox box_;
  std::string rom_, srm_, restart_exe_;
  Child owner_, restarting_;
};

// The launcher's model as the host's own hand-over builds it, run from the
// program's folder (the save path "saves/save.srm" is relative).
class LauncherOfThisProcess {
 public:
  LauncherOfThisProcess(const std::string &dir, const std::string &rom) {
    EXPECT_TRUE(getcwd(cwd_, sizeof cwd_));
    EXPECT_EQ(chdir(dir.c_str()), 0);
    rtl_save_slots_reset_state();
    RtlSetSaveRoot(nullptr);
    saved_game_ = g_game;
    game_ = kGameHost;
    g_game = &game_;
    PrepareLauncherSettings(&settings_, &config_, nullptr, 0);
    model_ = launcher_entry_open_model(&settings_, &config_, rom.c_str(), &snapshot_);
  }
  ~LauncherOfThisProcess() {
    delete model_;
    rtl_save_slots_reset_state();  // lets go of saves/ when this process took it
    g_game = saved_game_;
    EXPECT_EQ(chdir(cwd_), 0);
  }
  LauncherModel *model() { return model_; }
  const RecompLauncherCConfig &config() const { return config_; }

 private:
  char cwd_[4096] = "";
  DesktopGameDescriptor game_{};
  const DesktopGameDescriptor *saved_game_ = nullptr;
  LauncherSettings settings_{}, snapshot_{};
  RecompLauncherCConfig config_{};
  LauncherModel *model_ = nullptr;
};

TEST_F(SavesOwnerTest, TheSaveRowOfASecondInstanceRefusesImportAndClear) {
  const std::string owned = Image(1), older = Image(2), chosen = Image(3);
  PutSaves(owned, older);
  ASSERT_TRUE(write_text_file(box_.Path("other.srm"), chosen));
  StartOwner();

  LauncherOfThisProcess launcher(box_.dir(), rom_);
  LauncherModel *m = launcher.model();
  ASSERT_TRUE(launcher.config().save_dir_claim && launcher.config().sram_size);
  ASSERT_TRUE(m->rom_loaded && m->has_save_path) << m->rom_path;
  EXPECT_EQ(launcher_model_import_sram(m, box_.Path("other.srm").c_str()), 0);
  EXPECT_EQ(std::string(m->error_text), "Import refused: another instance is using saves/. The current save was kept.");
  EXPECT_EQ(launcher_model_clear_sram(m), 0);
  EXPECT_EQ(std::string(m->error_text), "Clear refused: another instance is using saves/. The save was kept.");
  // The card still shows the save the owner keeps.
  EXPECT_EQ(save_line(m).size, (int64_t)kSramSize);
  // Longer than the owner's write-back takes to notice a change: nothing of
  // this process reached the files, and the owner had nothing to undo.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(read_text_file(srm_) == owned);
  EXPECT_TRUE(read_text_file(srm_ + ".bak") == older);
  EXPECT_TRUE(temp_files_left(srm_).empty());
  EXPECT_TRUE(owner_.Running()) << owner_.Err();

  // Once the owner has gone the folder is free, and the same Import lands.
  owner_.Kill();
  EXPECT_EQ(launcher_model_import_sram(m, box_.Path("other.srm").c_str()), 1) << m->error_text;
  EXPECT_TRUE(read_text_file(srm_) == chosen);
  EXPECT_TRUE(read_text_file(srm_ + ".bak") == owned);
}

TEST_F(SavesOwnerTest, ASecondInstancesRestartWritesNoResumeStateIntoTheOwnersFolder) {
  const std::string owned = Image(4), older = Image(5);
  PutSaves(owned, older);
  StartOwner();
  StartRestarting(120);
  const std::string resume = box_.Path("saves/resume.sav");
  bool resume_seen = false;
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  while (restarting_.Running() && std::chrono::steady_clock::now() < limit) {
    resume_seen = resume_seen || std::filesystem::exists(resume);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const int code = restarting_.Wait();
  const std::string err = restarting_.Err();
  EXPECT_EQ(code, 0) << err;
  EXPECT_FALSE(resume_seen) << err;
  EXPECT_FALSE(std::filesystem::exists(resume));
  // It says why and plays on to its end; no restart.
  EXPECT_EQ(Count(err, "another instance is using saves/; this run's battery saves and save states are not written"),
            1u)
      << err;
  EXPECT_NE(err.find("[restart-test] launcher window stand-in: PLAY"), std::string::npos) << err;
  EXPECT_NE(err.find("in-game launcher: the self-test changed, but another instance is using saves/, where this run "
                     "writes nothing, so it is not restarted"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("in-game launcher: restarted"), std::string::npos) << err;
  EXPECT_EQ(err.find("resume.sav"), std::string::npos) << err;
  EXPECT_NE(err.find("RUN_FRAMES reached"), std::string::npos) << err;
  // The owner's files are as it keeps them.
  EXPECT_TRUE(owner_.Running()) << owner_.Err();
  EXPECT_TRUE(read_text_file(srm_) == owned);
  EXPECT_TRUE(read_text_file(srm_ + ".bak") == older);
}

TEST_F(SavesOwnerTest, TheOwnersRestartHandsTheFolderOnWithNoGap) {
  StartRestarting(150);
  ASSERT_TRUE(WaitForText(restarting_, "first frame simulated")) << restarting_.Err();
  ASSERT_EQ(restarting_.Err().find(kOwnerNotice), std::string::npos) << restarting_.Err();
  // A third start, as fast as it can, from now until the restarted game has
  // restored its saves (which it does after it claimed the folder).
  const std::string saves = box_.Path("saves");
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  unsigned tries = 0, taken = 0;
  bool restored = false;
  while (!restored && std::chrono::steady_clock::now() < limit) {
    PlatformFileLock probe;
    if (platform_lock(saves, PlatformLockMode::kExclusive, kLockTryOnce, &probe) == PlatformLockResult::kTaken) taken++;
    platform_unlock(&probe);
    if (++tries % 32 == 0) restored = restarting_.Err().find("resume state loaded") != std::string::npos;
  }
  const std::string err = restarting_.Err();
  ASSERT_TRUE(restored) << err;
  EXPECT_EQ(taken, 0u) << "a third start took saves/ " << taken << " times in " << tries << " tries\n" << err;
  EXPECT_EQ(restarting_.Wait(), 0) << err;
  EXPECT_NE(err.find("in-game launcher: restarted (saves/ handed on)"), std::string::npos) << err;
  EXPECT_NE(err.find("saves/ taken over from the restart that started this run"), std::string::npos) << err;
  EXPECT_EQ(err.find(kOwnerNotice), std::string::npos) << err;

  // The restarted game ends by itself and lets the folder go; its resume
  // state, the restart's own file, is gone.
  bool free_again = false;
  while (!free_again && std::chrono::steady_clock::now() < limit) {
    PlatformFileLock probe;
    free_again = platform_lock(saves, PlatformLockMode::kExclusive, kLockTryOnce, &probe) == PlatformLockResult::kTaken;
    if (!free_again) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(free_again) << restarting_.Err();
  EXPECT_EQ(Count(restarting_.Err(), "RUN_FRAMES reached"), 1u) << restarting_.Err();
  EXPECT_FALSE(std::filesystem::exists(box_.Path("saves/resume.sav")));
}

}  // namespace

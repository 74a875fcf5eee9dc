// Save RAM while the korvalen program runs (headless SDL drivers, the
// sram_writer cartridge, which stores into its battery RAM on every frame):
// what the guest changed reaches saves/save.srm a short while after it
// stops changing, so a kill keeps it, and nothing more is written while it
// stays the same; a save RAM the guest only stores the same bytes into is
// never written during play.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/test_files.h"

namespace {

constexpr size_t kSramSize = 8192;
// "KVL SAVE MOMENT!", the bytes the script has the guest copy into save RAM.
const char kMoment[] = "KVL SAVE MOMENT!";
const char kMomentHex[] = "4B564C2053415645204D4F4D454E5421";
// Longer than the write-back's quiet time and its gap together.
constexpr auto kUnchangedSpell = std::chrono::seconds(5);
// Only against a program that hangs; no test waits this long when it passes.
constexpr auto kLimit = std::chrono::seconds(90);

std::string Hex(const std::string &bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

class SaveRamProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(KVL_BINARY_DIR) + "/korvalen"));
    ASSERT_TRUE(box_.ok());
    rom_ = box_.Path("sram.sfc");
    std::filesystem::copy_file(KVL_TEST_ROM_DIR "/sram_writer.sfc", rom_);
    srm_ = box_.Path("saves/save.srm");
  }
  void TearDown() override {
    if (child_.pid > 0 && !reaped_) Kill();
  }
  // Starts the program with a script that keeps it running until it is killed.
  void Start(const std::string &script) {
    ASSERT_TRUE(write_text_file(box_.Path("run.script"), script));
    child_ = box_.Start({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), rom_},
                        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_GT(child_.pid, 0);
  }
  // Waits until `done` holds; false when the program ended first or the
  // limit passed.
  bool WaitFor(const std::function<bool()> &done) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      int status = 0;
      if (waitpid((pid_t)child_.pid, &status, WNOHANG) != 0) {
        reaped_ = true;
        return false;
      }
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Kills the program as a crash or a power cut would end it; its exit code.
  int Kill() {
    kill((pid_t)child_.pid, SIGKILL);
    int status = 0;
    waitpid((pid_t)child_.pid, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  std::string Err() const { return read_text_file(child_.err_path); }
  static size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  bool SrmStartsWith(const std::string &bytes) const {
    const std::string now = read_text_file(srm_);
    return now.size() == kSramSize && now.compare(0, bytes.size(), bytes) == 0;
  }

  ProgramSandbox box_;
  std::string rom_, srm_;
  ChildRun child_;
  bool reaped_ = false;
};

TEST_F(SaveRamProgramTest, ChangedSaveRamReachesTheFileBeforeAKill) {
  Start(std::string("until 0 == 4B 600\nwait 30\npoke 100 ") + kMomentHex +
        "\npoke 120 01\nwait 1000000\nquit\n");
  ASSERT_TRUE(WaitFor([&] { return SrmStartsWith(kMoment); }))
      << "save RAM never reached the file while the game ran\n" << Err();
  struct stat written;
  ASSERT_EQ(stat(srm_.c_str(), &written), 0);
  // The guest keeps storing the same bytes: nothing more is written.
  std::this_thread::sleep_for(kUnchangedSpell);
  const int code = Kill();
  EXPECT_EQ(code, 128 + SIGKILL) << "the program ended by itself:\n" << Err();
  EXPECT_TRUE(SrmStartsWith(kMoment)) << Hex(read_text_file(srm_).substr(0, 16));
  struct stat after;
  ASSERT_EQ(stat(srm_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, written.st_ino) << "written again while unchanged";
  EXPECT_FALSE(std::filesystem::exists(srm_ + ".tmp"));
  const std::string err = Err();
  EXPECT_EQ(Count(err, "save RAM written during play: "), 1u) << err;
  EXPECT_EQ(Count(err, "save RAM keeps changing"), 0u) << err;
  // The figure for the record: the program's own count from the poll that
  // first saw the last change (at most one frame after the guest's store) to
  // the file committed on disk.
  const size_t at = err.find("save RAM written during play: on disk ");
  if (at != std::string::npos)
    std::cout << "[figure] " << err.substr(at, err.find('\n', at) - at) << std::endl;
}

TEST_F(SaveRamProgramTest, UnchangedSaveRamIsNeverWrittenDuringPlay) {
  std::string image(kSramSize, '\0');
  for (size_t i = 0; i < kSramSize; i++) image[i] = (char)(i * 7 + 1);
  ASSERT_TRUE(std::filesystem::create_directories(box_.Path("saves")));
  ASSERT_TRUE(write_text_file(srm_, image));
  struct stat before;
  ASSERT_EQ(stat(srm_.c_str(), &before), 0);
  // The guest stores its own bytes into save RAM on every frame.
  Start("until 0 == 4B 600\nwait 1000000\nquit\n");
  ASSERT_TRUE(WaitFor([&] { return Err().find("first frame simulated") != std::string::npos; })) << Err();
  std::this_thread::sleep_for(kUnchangedSpell);
  EXPECT_EQ(Kill(), 128 + SIGKILL) << "the program ended by itself:\n" << Err();
  struct stat after;
  ASSERT_EQ(stat(srm_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_TRUE(read_text_file(srm_) == image);
  EXPECT_FALSE(std::filesystem::exists(srm_ + ".bak"));
  EXPECT_FALSE(std::filesystem::exists(srm_ + ".tmp"));
  const std::string err = Err();
  EXPECT_EQ(err.find("save RAM written during play"), std::string::npos) << err;
  EXPECT_EQ(err.find("save RAM keeps changing"), std::string::npos) << err;
}

// A player who keeps the save in a synced folder links saves/save.srm to
// it: the game's writes land in the linked file (mode kept, its ".bak"
// beside it) and the link stays, during play and at the end of the run.
TEST_F(SaveRamProgramTest, ALinkedSaveFileIsWrittenWhereTheLinkPoints) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::create_directories(box_.Path("saves")));
  ASSERT_TRUE(fs::create_directories(box_.Path("cloud")));
  const std::string cloud = box_.Path("cloud/save.srm");
  ASSERT_TRUE(write_text_file(cloud, std::string(kSramSize, '\0')));
  ASSERT_EQ(chmod(cloud.c_str(), 0600), 0);
  ASSERT_EQ(symlink("../cloud/save.srm", srm_.c_str()), 0);
  ASSERT_TRUE(write_text_file(box_.Path("run.script"), std::string("until 0 == 4B 600\nwait 30\npoke 100 ") +
                                                           kMomentHex + "\npoke 120 01\nwait 150\nquit\n"));
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), rom_});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string now = read_text_file(cloud);
  EXPECT_EQ(now.size(), kSramSize);
  EXPECT_EQ(now.compare(0, strlen(kMoment), kMoment), 0) << Hex(now.substr(0, 16)) << "\n" << r.err;
  EXPECT_TRUE(fs::is_symlink(srm_)) << "the link became a file of its own";
  EXPECT_EQ(fs::read_symlink(srm_).string(), "../cloud/save.srm");
  EXPECT_TRUE(read_text_file(cloud + ".bak") == std::string(kSramSize, '\0')) << "the old image is not the .bak";
  EXPECT_FALSE(fs::exists(fs::symlink_status(srm_ + ".bak")));
  struct stat st;
  ASSERT_EQ(stat(cloud.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(temp_files_left(cloud).empty());
  EXPECT_EQ(Count(r.err, "save RAM written during play: "), 1u) << r.err;
  EXPECT_EQ(r.err.find("Unable to"), std::string::npos) << r.err;
}

// A battery write that fails at the end of the run is said on standard
// error with the system's reason (the exit code stays the run's own).
TEST_F(SaveRamProgramTest, AFailedWriteAtTheEndOfTheRunSaysWhy) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::create_directories(box_.Path("saves/save.srm.bak/kept")));  // the old image has nowhere to go
  ASSERT_TRUE(write_text_file(srm_, std::string(kSramSize, '\0')));
  // The run ends right after the change, before the write-back's quiet time.
  ASSERT_TRUE(write_text_file(box_.Path("run.script"), std::string("until 0 == 4B 600\nwait 30\npoke 100 ") +
                                                           kMomentHex + "\npoke 120 01\nwait 2\nquit\n"));
  const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), rom_});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Count(r.err, "Unable to rotate saves/save.srm to saves/save.srm.bak: Is a directory\n"), 1u) << r.err;
  EXPECT_TRUE(read_text_file(srm_) == std::string(kSramSize, '\0')) << "the save was changed";
  EXPECT_TRUE(fs::is_directory(box_.Path("saves/save.srm.bak/kept")));
}

// Two instances on one run directory: the first owns saves/, the second
// says so and writes nothing there, so the first one's save stays whatever
// the second does; and the first one's writes never leave the file missing
// or rolled back.
TEST_F(SaveRamProgramTest, ASecondInstanceOnTheSameSavesFolderWritesNothing) {
  const char kOther[] = "OTHER INSTANCE!!";
  const std::string other_hex = Hex(kOther);
  Start(std::string("until 0 == 4B 600\nwait 30\npoke 100 ") + kMomentHex + "\npoke 120 01\nwait 1000000\nquit\n");
  ASSERT_TRUE(WaitFor([&] { return SrmStartsWith(kMoment); })) << "the first instance never saved\n" << Err();

  // The second instance stores its own bytes and keeps changing save RAM.
  ASSERT_TRUE(write_text_file(box_.Path("second.script"),
                              "until 0 == 4B 600\nwait 30\npoke 100 " + other_hex + "\npoke 120 01\npoke 121 01\n"
                              "wait 1000000\nquit\n"));
  const ChildRun second = box_.Start({box_.exe(), "--no-launcher", "--script", box_.Path("second.script"), rom_},
                                     {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_GT(second.pid, 0);
  const std::string notice =
      "another instance is using saves/; this run's battery saves and save states are not written";
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  while (read_text_file(second.err_path).find("first frame simulated") == std::string::npos &&
         ChildRunning(second) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Longer than the write-back's quiet time and gap: the second instance
  // would have written by now.
  std::this_thread::sleep_for(kUnchangedSpell);
  const std::string second_err = read_text_file(second.err_path);
  EXPECT_TRUE(ChildRunning(second)) << "the second instance did not play on:\n" << second_err;
  kill((pid_t)second.pid, SIGKILL);
  WaitChild(second);
  EXPECT_EQ(Kill(), 128 + SIGKILL) << "the first instance ended by itself:\n" << Err();

  EXPECT_EQ(Count(second_err, notice), 1u) << second_err;
  EXPECT_EQ(second_err.find("save RAM written during play"), std::string::npos) << second_err;
  EXPECT_EQ(Count(Err(), notice), 0u) << Err();
  // On disk: the first instance's save, whole; no second instance's bytes
  // anywhere, no temporary file left.
  EXPECT_TRUE(SrmStartsWith(kMoment)) << Hex(read_text_file(srm_).substr(0, 16));
  EXPECT_TRUE(temp_files_left(srm_).empty());
  for (const auto &entry : std::filesystem::directory_iterator(box_.Path("saves")))
    EXPECT_EQ(read_text_file(entry.path().string()).find(kOther), std::string::npos) << entry.path();
}

}  // namespace

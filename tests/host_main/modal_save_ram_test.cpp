// Save RAM reaches saves/save.srm while the game is held: paused, or under
// the in-game menu, the save-state browser or the rewind strip, each opened
// in the very frame the guest changed save RAM and left open, so only the
// holding loop itself can write the change before a kill. The program is
// modal_host_main.cpp's (this title's program with a hook that presses the
// key in that frame), run headless on the sram_writer cartridge; the rows
// run side by side, each in a directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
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
// Only against a program that never writes; a passing row waits about the
// write-back's quiet time (one second) past start-up.
constexpr auto kLimit = std::chrono::seconds(30);
const char kWritten[] = "save RAM written during play: ";

struct Row {
  const char *name;   // the modal host's --press word
  const char *open;   // the breadcrumb of the screen that holds the game (null: the pause)
  const char *closed;
};
constexpr Row kRows[] = {
    {"pause", nullptr, nullptr},
    {"menu", "in-game menu OPEN", "in-game menu CLOSED"},
    {"browser", "save-state browser OPEN", "save-state browser CLOSED"},
    {"rewind", "rewind filmstrip OPEN", "rewind filmstrip CLOSED"},
};

struct RowRun {
  const Row *row;
  std::unique_ptr<ProgramSandbox> box;
  ChildRun child;
  bool ended = false;  // the program ended by itself (or was reaped)
  std::string srm;

  bool SrmHoldsMoment() const {
    const std::string now = read_text_file(srm);
    return now.size() == kSramSize && now.compare(0, sizeof kMoment - 1, kMoment) == 0;
  }
  std::string Err() const { return read_text_file(child.err_path); }
  void Kill() {
    if (ended || child.pid <= 0) return;
    kill((pid_t)child.pid, SIGKILL);
    int status = 0;
    waitpid((pid_t)child.pid, &status, 0);
    ended = true;
  }
};

// One row's account: the file held the change while the program still ran,
// the key came first, the screen that holds the game opened before the
// write and was still open, and no guest frame ran after the key.
void ExpectHeldWrite(const Row &row, bool ended, bool written, const std::string &err) {
  EXPECT_FALSE(ended) << "the program ended by itself:\n" << err;
  EXPECT_TRUE(written) << "save RAM never reached the file while the game was held\n" << err;
  const size_t pressed = err.find(std::string("[modal_host] pressed ") + row.name);
  const size_t wrote = err.find(kWritten);
  ASSERT_NE(pressed, std::string::npos) << err;
  ASSERT_NE(wrote, std::string::npos) << err;
  EXPECT_LT(pressed, wrote) << err;
  EXPECT_EQ(err.find("[modal_host] a guest frame ran after the key"), std::string::npos) << err;
  if (!row.open) return;
  const size_t open = err.find(row.open);
  ASSERT_NE(open, std::string::npos) << err;
  EXPECT_LT(open, wrote) << "written before the screen opened\n" << err;
  EXPECT_EQ(err.find(row.closed), std::string::npos) << "the screen closed\n" << err;
}

TEST(ModalSaveRamProgramTest, SaveRamChangedAsTheGameIsHeldReachesTheFileWhileHeld) {
  ASSERT_TRUE(std::filesystem::exists(KVL_MODAL_HOST));
  std::vector<RowRun> runs;
  // No program outlives the test, whichever check stops it.
  struct KillAll {
    std::vector<RowRun> &runs;
    ~KillAll() {
      for (RowRun &run : runs) run.Kill();
    }
  } kill_all{runs};
  runs.reserve(std::size(kRows));
  for (const Row &row : kRows) {
    RowRun run;
    run.row = &row;
    run.box = std::make_unique<ProgramSandbox>();
    ProgramSandbox &box = *run.box;
    ASSERT_TRUE(box.ok());
    std::error_code ec;
    std::filesystem::remove(box.exe(), ec);
    std::filesystem::create_hard_link(KVL_MODAL_HOST, box.exe(), ec);
    if (ec) std::filesystem::copy_file(KVL_MODAL_HOST, box.exe(), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string rom = box.Path("sram.sfc");
    std::filesystem::copy_file(KVL_TEST_ROM_DIR "/sram_writer.sfc", rom);
    run.srm = box.Path("saves/save.srm");
    // The strip opens once the ring holds two snapshots.
    ASSERT_TRUE(write_text_file(box.Path("config.ini"), "[Rewind]\nEnabled = 1\nInterval = 1\n"));
    ASSERT_TRUE(write_text_file(box.Path("run.script"), std::string("until 0 == 4B 600\nwait 30\npoke 100 ") +
                                                            kMomentHex + "\npoke 120 01\nwait 1000000\nquit\n"));
    run.child = box.Start({box.exe(), std::string("--press=") + row.name, "--no-launcher", "--script",
                           box.Path("run.script"), rom},
                          {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_GT(run.child.pid, 0);
    runs.push_back(std::move(run));
  }
  // Every row until its file holds the change and the program said it wrote
  // it (the rename comes before the breadcrumb), its program ends, or the
  // limit.
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  for (RowRun &run : runs) {
    while (!(run.SrmHoldsMoment() && run.Err().find(kWritten) != std::string::npos) &&
           std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (waitpid((pid_t)run.child.pid, &status, WNOHANG) != 0) {
        run.ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  for (RowRun &run : runs) {
    SCOPED_TRACE(run.row->name);
    // What the program said while still holding the game, then the kill.
    const bool written = run.SrmHoldsMoment();
    const std::string err = run.Err();
    const bool ended = run.ended;
    run.Kill();
    ExpectHeldWrite(*run.row, ended, written, err);
    EXPECT_TRUE(run.SrmHoldsMoment()) << "after the kill";
  }
}

}  // namespace

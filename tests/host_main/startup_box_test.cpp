// Start-up failures as the player sees them, with the program run under a
// virtual X server: on a desktop run (a display, no --script, neither the
// dummy nor the offscreen driver) a failure that ends the start shows a box
// once standard error has the message, and closing the box ends the run;
// a scripted or headless run under the same display shows none and ends on
// its own, and so does a picker the player closed without a pick. A build made from a player's ROM, started on another ROM, says
// so in one line and, on the desktop only, in the Wrong ROM box, and the
// game plays once it is closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../host_io/box_watch.h"
#include "../host_io/program_harness.h"
#include "support/program_dir.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

// Lines of standard error that tell the ROM is not the build's.
int mismatch_lines(const std::string &err) {
  int n = 0;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    if (line.find("mismatch") != std::string::npos || line.find("interpreter-only") != std::string::npos ||
        line.find("does not match") != std::string::npos)
      n++;
    at = end + 1;
  }
  return n;
}

// The title's window title, which its boxes carry.
const char kBoxTitle[] = "Korvalen";

enum class RunKind { kDesktop, kScripted, kDummyDriver };

const char *run_name(RunKind r) {
  switch (r) {
    case RunKind::kDesktop: return "desktop run";
    case RunKind::kScripted: return "--script";
    default: return "SDL_VIDEODRIVER=dummy";
  }
}

class StartUpBox : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_x = new XServer(1024, 768); }
  static void TearDownTestSuite() {
    delete s_x;
    s_x = nullptr;
  }
  void SetUp() override {
    if (s_x->display().empty()) GTEST_SKIP() << "no X server can be started: " << s_x->why();
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(write_text_file(dir_.Path("run.script"), "wait 2\nquit\n"));
    watch_ = std::make_unique<BoxWatch>(s_x->display());
    ASSERT_TRUE(watch_->ok());
  }
  // The program under the display; a desktop run names no video driver, as
  // a player's session does.
  ChildRun Start(RunKind how, std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {{"DISPLAY", s_x->display()},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};  // the X client libraries' own
    if (how == RunKind::kDummyDriver) env["SDL_VIDEODRIVER"] = "dummy";
    if (how == RunKind::kScripted) args.insert(args.begin() + 1, {"--script", dir_.Path("run.script")});
    for (const auto &kv : extra) env[kv.first] = kv.second;
    return dir_.Start(args, env);
  }
  static std::string Out(const ChildRun &run) { return read_text_file(run.out_path) + read_text_file(run.err_path); }
  // The program as a build made from a player's ROM (own_rom_host_main.cpp).
  void UseOwnRomHost() {
    std::error_code ec;
    std::filesystem::remove(dir_.exe(), ec);
    std::filesystem::copy_file(KVL_OWN_ROM_HOST, dir_.exe(), ec);
    ASSERT_FALSE(ec) << ec.message();
  }

  static inline XServer *s_x = nullptr;
  ProgramDir dir_;
  std::unique_ptr<BoxWatch> watch_;
};

TEST_F(StartUpBox, AFailedStartIsBoxedOnlyOnTheDesktopAndClosingTheBoxEndsTheRun) {
  ASSERT_TRUE(write_text_file(dir_.Path("empty.sfc"), ""));
  // No dialog program on the PATH, and one that the player closes without
  // a pick.
  const std::string no_picker = dir_.Path("no_picker"), cancel = dir_.Path("cancel");
  std::filesystem::create_directories(no_picker);
  std::filesystem::create_directories(cancel);
  ASSERT_TRUE(write_text_file(cancel + "/zenity", "#!/bin/sh\nexit 1\n"));
  std::filesystem::permissions(cancel + "/zenity", std::filesystem::perms::owner_all);
  struct Rom {
    const char *what;
    std::vector<std::string> args;  // after the program
    int code;
    std::string why;   // on standard error before the box, and in it
    std::string then;  // what follows it there, before the box
    std::string path;  // PATH, when the case sets it
    bool desktop_box;  // a desktop run shows a box
  };
  const std::string long_path = dir_.Path(std::string(1100, 'a') + ".sfc");
  const Rom roms[] = {
      // What a file manager's "Open with" runs.
      {"an empty ROM", {dir_.Path("empty.sfc")}, 1, "[rom] '" + dir_.Path("empty.sfc") + "' is empty, not a ROM image\n",
       "Error: unable to load rom\n", "", true},
      {"a missing ROM", {"--no-launcher", dir_.Path("missing.sfc")}, 1,
       "[rom] '" + dir_.Path("missing.sfc") + "' not found\n", "Error: unable to load rom\n", "", true},
      // A path the program cannot keep ends the start as the command line
      // does, but it is the ROM's.
      {"a ROM path too long", {long_path}, 2,
       "ROM: path too long (" + std::to_string(long_path.size()) + " bytes, at most 1023)\n", "", "", true},
      {"no ROM and no file picker", {"--no-launcher"}, 1,
       "[Launcher] No file picker is available (install zenity or kdialog); name the ROM on the command line instead.\n",
       "\nYou must legally own a copy of Korvalen.\n", no_picker, true},
      // The player's own answer: nothing more to tell.
      {"a picker closed without a pick", {"--no-launcher"}, 1, "[Launcher] No ROM selected - exiting.\n",
       "\nYou must legally own a copy of Korvalen.\n", cancel, false},
  };
  for (const Rom &rom : roms) {
    for (RunKind how : {RunKind::kDesktop, RunKind::kScripted, RunKind::kDummyDriver}) {
      SCOPED_TRACE(std::string(rom.what) + ", " + run_name(how));
      std::vector<std::string> args = {dir_.exe()};
      args.insert(args.end(), rom.args.begin(), rom.args.end());
      std::map<std::string, std::string> env;
      if (!rom.path.empty()) env["PATH"] = rom.path;
      const ChildRun run = Start(how, args, env);
      ASSERT_GT(run.pid, 0);
      const WatchedRun r = WatchRun(*watch_, run, kBoxTitle);
      const std::string out = Out(run);
      EXPECT_EQ(r.exit_code, rom.code) << out;
      EXPECT_NE(out.find(rom.why), std::string::npos) << out;
      if (how == RunKind::kDesktop && rom.desktop_box) {
        ASSERT_TRUE(r.box_seen) << "no box on a desktop run\n" << out;
        EXPECT_EQ(r.box_title, kBoxTitle);
        EXPECT_TRUE(r.closed_it);
        // Standard error had the whole message before the box opened.
        const size_t why = r.err_at_box.find(rom.why);
        EXPECT_NE(why, std::string::npos) << r.err_at_box;
        EXPECT_NE(r.err_at_box.find(rom.then, why), std::string::npos) << r.err_at_box;
      } else {
        EXPECT_FALSE(r.box_seen) << "a box titled '" << r.box_title << "' opened\n" << out;
      }
    }
  }
}

// A ROM the build was not made from plays interpreter-only: one line on
// standard error says so, and a desktop run also shows the Wrong ROM box
// (once that line is there) and plays once it is closed. The build's own
// ROM is told nothing and runs its program.
TEST_F(StartUpBox, AnotherRomThanTheBuildsIsToldOnceAndBoxedOnlyOnTheDesktop) {
  UseOwnRomHost();
  const std::string other = test_rom_path("io_cart");
  for (RunKind how : {RunKind::kDesktop, RunKind::kScripted, RunKind::kDummyDriver}) {
    SCOPED_TRACE(run_name(how));
    const ChildRun run = Start(how, {dir_.exe(), "--no-launcher", other}, {{"TARVEX_RUN_FRAMES", "30"}});
    ASSERT_GT(run.pid, 0);
    const WatchedRun r = WatchRun(*watch_, run, "Wrong ROM");
    const std::string err = read_text_file(run.err_path);
    EXPECT_EQ(r.exit_code, 0) << Out(run);
    EXPECT_EQ(mismatch_lines(err), 1) << err;
    EXPECT_NE(err.find("running interpreter-only\n"), std::string::npos) << err;
    EXPECT_NE(err.find("entering main loop"), std::string::npos) << err;  // the game played
    if (how == RunKind::kDesktop) {
      ASSERT_TRUE(r.box_seen) << err;
      EXPECT_EQ(r.box_title, "Wrong ROM");
      EXPECT_TRUE(r.closed_it);
      EXPECT_NE(r.err_at_box.find("running interpreter-only\n"), std::string::npos) << r.err_at_box;
      EXPECT_EQ(r.err_at_box.find("entering main loop"), std::string::npos) << "the game waited for the box";
    } else {
      EXPECT_FALSE(r.box_seen) << "a box titled '" << r.box_title << "' opened\n" << err;
    }
  }
  const ChildRun own = Start(RunKind::kDummyDriver, {dir_.exe(), "--no-launcher", KVL_OWN_ROM_IMAGE}, {{"TARVEX_RUN_FRAMES", "3"}});
  const WatchedRun r = WatchRun(*watch_, own, "");
  const std::string err = read_text_file(own.err_path);
  EXPECT_EQ(r.exit_code, 0) << Out(own);
  EXPECT_EQ(mismatch_lines(err), 0) << err;
  EXPECT_FALSE(r.box_seen);
}

}  // namespace

// What a new player meets on the first runs of the program, run end to end
// with the test cartridges: files beside a program started by a relative
// path, the ROM cache, refused ROM paths and files too short for a ROM, where
// a run with --config keeps its files, state slots that do not load, and the
// platform the messages talk about.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/test_files.h"

namespace {

const std::string kCart = std::string(KVL_TEST_ROM_DIR) + "/minimal.sfc";

std::string Diagnose(const ProgramRun &r) {
  return "exit " + std::to_string(r.exit_code) + "\n--- stdout:\n" + r.out + "\n--- stderr:\n" + r.err;
}

std::vector<std::string> FilesIn(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

bool HasCrashCopy(const std::string &dir) {
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind("crash_report_", 0) == 0) return true;
  return false;
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCart)) << kCart;
    ASSERT_TRUE(box_.ok());
  }
  // A short headless run of the cartridge (or of `rom`; empty: none named).
  ProgramRun RunRom(const std::string &rom, const std::string &frames = "2") {
    std::vector<std::string> args = {box_.exe(), "--no-launcher"};
    if (!rom.empty()) args.push_back(rom);
    return box_.Run(args, {{"TARVEX_RUN_FRAMES", frames}});
  }
  ProgramSandbox box_;
};

// `make run` starts ./build/release/korvalen: argument 0 is relative to the
// directory the program leaves when it anchors itself beside its file.
TEST_F(FirstRun, KeyBindsBesideAProgramStartedByARelativePath) {
  const std::filesystem::path dir(box_.dir());
  const std::string parent = dir.parent_path().string();
  const std::string relative = "./" + dir.filename().string() + "/korvalen";
  const std::string binds = box_.Path("keybinds.ini");
  const std::string mine = "# my keys\n[player1]\na = Q\n";
  struct Case {
    bool present;
    const char *line;  // on standard output
  };
  const Case cases[] = {{false, "[Keybinds] Wrote "}, {true, "[Keybinds] Loaded "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    if (c.present) {
      ASSERT_TRUE(write_text_file(binds, mine));
    }
    const ProgramRun r = box_.Run({relative, "--no-launcher", kCart}, {{"TARVEX_RUN_FRAMES", "1"}}, parent);
    ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
    EXPECT_NE(r.out.find(c.line + binds + "\n"), std::string::npos) << Diagnose(r);
    EXPECT_EQ(r.err.find("[Keybinds] Could not write"), std::string::npos) << r.err;
    const std::string text = read_text_file(binds);
    if (c.present) {
      EXPECT_EQ(text, mine);
    } else {
      EXPECT_EQ(text.rfind("# SNES Controller Keybinds\n", 0), 0u) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(binds + ".tmp"));
  }
}

TEST_F(FirstRun, RomCacheKeepsOnlyARomThatLoaded) {
  const std::string cache = box_.Path("rom.cfg");
  const ProgramRun good = RunRom(kCart);
  ASSERT_EQ(good.exit_code, 0) << Diagnose(good);
  ASSERT_EQ(read_text_file(cache), kCart + "\n");

  write_text_file(box_.Path("junk.sfc"), "not a cartridge");
  std::filesystem::create_directories(box_.Path("adir.sfc"));
  for (const std::string &bad : {box_.Path("missing.sfc"), box_.Path("adir.sfc"), box_.Path("junk.sfc")}) {
    SCOPED_TRACE(bad);
    const ProgramRun r = RunRom(bad);
    EXPECT_EQ(r.exit_code, 1) << Diagnose(r);
    EXPECT_EQ(read_text_file(cache), kCart + "\n");
  }
  // The next start without a ROM plays the last one that loaded.
  const ProgramRun again = RunRom("");
  ASSERT_EQ(again.exit_code, 0) << Diagnose(again);
  EXPECT_NE(again.err.find("rom resolved: " + kCart + "\n"), std::string::npos) << again.err;
}

// No display and no video driver asked for: SDL would fall back to a driver
// that shows nothing, and a launcher there could never be seen nor closed.
// The launcher reports "no launcher window"; without a ROM the usage and
// exit code 1 follow, with a cached ROM the game starts as without one.
TEST_F(FirstRun, WithoutADisplayTheLauncherStepsAsideAndNoRomEndsWithTheUsage) {
  // SDL's fallback driver loads Mesa's EGL, which keeps allocations past
  // exit that the leak checker cannot attribute.
  const std::map<std::string, std::string> no_display = {{"SDL_VIDEODRIVER", ""},
                                                         {"DISPLAY", ""},
                                                         {"WAYLAND_DISPLAY", ""},
                                                         {"TARVEX_RUN_FRAMES", "2"},
                                                         {"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const char *flag : {"", "--launcher"}) {
    SCOPED_TRACE(flag);
    std::vector<std::string> args = {box_.exe()};
    if (flag[0]) args.push_back(flag);
    const ProgramRun r = box_.Run(args, no_display);
    EXPECT_EQ(r.exit_code, 1) << Diagnose(r);
    EXPECT_NE(r.err.find("no launcher window"), std::string::npos) << Diagnose(r);
    EXPECT_NE(r.err.find("launcher: action=2"), std::string::npos) << Diagnose(r);
    EXPECT_NE((r.out + r.err).find("You must legally own a copy of Korvalen."), std::string::npos) << Diagnose(r);
  }
  // With the ROM cached by an earlier run, that ROM is played.
  ASSERT_EQ(RunRom(kCart).exit_code, 0);
  const ProgramRun cached = box_.Run({box_.exe()}, no_display);
  EXPECT_EQ(cached.exit_code, 0) << Diagnose(cached);
  EXPECT_NE(cached.err.find("rom resolved: " + kCart + "\n"), std::string::npos) << Diagnose(cached);
}

TEST_F(FirstRun, BadRomPathsSayWhatIsWrongAndAreNoCrash) {
  std::filesystem::create_directories(box_.Path("adir.sfc"));
  write_text_file(box_.Path("locked.sfc"), "x");
  chmod(box_.Path("locked.sfc").c_str(), 0);
  FILE *probe = fopen(box_.Path("locked.sfc").c_str(), "rb");
  const bool can_lock = probe == nullptr;  // root reads it all the same
  if (probe) fclose(probe);
  struct Case {
    std::string path;
    std::string why;
  };
  std::vector<Case> cases = {
      {box_.Path("missing.sfc"), "[rom] '" + box_.Path("missing.sfc") + "' not found\n"},
      {box_.Path("gone/missing.sfc"), "[rom] '" + box_.Path("gone/missing.sfc") + "' not found\n"},
      {box_.Path("adir.sfc"), "[rom] '" + box_.Path("adir.sfc") + "' is a directory, not a ROM file\n"},
  };
  if (can_lock)
    cases.push_back({box_.Path("locked.sfc"), "[rom] '" + box_.Path("locked.sfc") + "' is unreadable: Permission denied\n"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramRun r = RunRom(c.path);
    EXPECT_EQ(r.exit_code, 1) << Diagnose(r);
    const size_t why = r.err.find(c.why);
    EXPECT_NE(why, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: unable to load rom\n", why), std::string::npos) << r.err;
    // A refused path is the player's slip: no fatal error and no crash copy.
    const std::string report = read_text_file(box_.Path("last_run_report.json"));
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos) << report;
    EXPECT_EQ(report.find("\"fatal\""), std::string::npos) << report;
    EXPECT_FALSE(HasCrashCopy(box_.dir()));
  }
}

// A script's load fails its run: what follows would play on another state.
TEST_F(FirstRun, AnEmptySlotSaysItDidNotLoad) {
  write_text_file(box_.Path("run.script"), "loadstate 4\nwait 2\nquit\n");
  const ProgramRun r =
      box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("run.script"), kCart}, {{"TARVEX_RUN_FRAMES", "60"}});
  ASSERT_EQ(r.exit_code, 3) << Diagnose(r);
  const size_t loading = r.out.find("*** Loading slot 4: saves/save4.sav\n");
  ASSERT_NE(loading, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*** Loading slot 4 failed: ", loading), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("savestate load FAILED: slot 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" loadstate 4 failed\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(" quit\n"), std::string::npos) << r.err;
}

// An empty file or one too short for a cartridge is the player's wrong file:
// refused with what is wrong, never kept in rom.cfg for the next start, and
// no crash report.
TEST_F(FirstRun, FilesTooShortForARomAreRefusedAndNotFiledAsCrashes) {
  struct Case {
    size_t size;
    std::string why;  // on standard output or error
  };
  const Case cases[] = {
      {0, "[rom] '" + box_.Path("short0.sfc") + "' is empty, not a ROM image\n"},
      {100, "Failed to load rom: rom to small (100 bytes)\n"},
      {32767, "Failed to load rom: rom to small (32767 bytes)\n"},
  };
  for (const Case &c : cases) {
    const std::string rom = box_.Path("short" + std::to_string(c.size) + ".sfc");
    SCOPED_TRACE(rom);
    ASSERT_TRUE(write_text_file(rom, std::string(c.size, '\x5A')));
    const ProgramRun r = RunRom(rom);
    EXPECT_EQ(r.exit_code, 1) << Diagnose(r);
    EXPECT_NE((r.out + r.err).find(c.why), std::string::npos) << Diagnose(r);
    EXPECT_NE(r.err.find("Error: unable to load rom\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(box_.Path("rom.cfg")));
    const std::string report = read_text_file(box_.Path("last_run_report.json"));
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos) << report;
    EXPECT_EQ(report.find("\"fatal\""), std::string::npos) << report;
    EXPECT_FALSE(HasCrashCopy(box_.dir()));
  }
}

// With --config naming a file elsewhere, that file's directory is the run's:
// key binds, the ROM cache, saves and the report all land beside it, none
// beside the program or in the directory the program was started from.
TEST_F(FirstRun, WithConfigElsewhereEveryFileLandsBesideIt) {
  const std::string home = box_.Path("home"), work = box_.Path("work");
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(work);
  ASSERT_TRUE(write_text_file(home + "/mine.ini", "[General]\nAutosave = 1\n"));
  const ProgramRun r =
      box_.Run({box_.exe(), "--config", "../home/mine.ini", "--no-launcher", kCart}, {{"TARVEX_RUN_FRAMES", "2"}}, work);
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  for (const char *name : {"keybinds.ini", "rom.cfg", "saves", "last_run_report.json"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::filesystem::exists(home + "/" + name)) << Diagnose(r);
    EXPECT_FALSE(std::filesystem::exists(work + "/" + name));
    EXPECT_FALSE(std::filesystem::exists(box_.Path(name)));
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/config.ini"));  // nothing generated beside the named file
  EXPECT_FALSE(std::filesystem::exists(box_.Path("config.ini")));
  EXPECT_EQ(read_text_file(home + "/rom.cfg"), kCart + "\n");
  EXPECT_FALSE(FilesIn(home + "/saves").empty());  // the autosave's slot
}

TEST_F(FirstRun, MessagesTalkAboutThisPlatform) {
  const ProgramRun r = RunRom(kCart);
  ASSERT_EQ(r.exit_code, 0) << Diagnose(r);
  for (const char *other : {"Windows", "XInput", "DirectX", ".exe"}) {
    EXPECT_EQ(r.out.find(other), std::string::npos) << other << "\n" << r.out;
    EXPECT_EQ(r.err.find(other), std::string::npos) << other << "\n" << r.err;
  }
  if (r.out.find("[Gamepad] SDL reports 0 joystick(s).") == std::string::npos)
    GTEST_SKIP() << "a joystick is attached here: the no-joystick line is not shown";
  EXPECT_NE(r.out.find("[Gamepad] No joysticks detected. A controller plugged in while the game runs is picked up"),
            std::string::npos)
      << r.out;
}

}  // namespace

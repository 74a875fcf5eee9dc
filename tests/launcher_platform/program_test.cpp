// The program opens the launcher first: under a virtual X server the debug
// script shoots the launcher window and presses Return, and the game then
// plays in the game window; --no-launcher leaves the launcher out.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <filesystem>
#include <map>
#include <string>

#include "../host_io/program_harness.h"
#include "support/program_dir.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

const std::string kCart = test_rom_path("io_cart");

struct ProgramRun {
  int code = -1;
  std::string out, err;
  bool launcher_shot = false, game_dumped = false;
  int shot_w = 0, shot_h = 0;
};

ProgramRun RunProgram(const XServer &x, bool no_launcher) {
  ProgramRun r;
  ProgramDir dir;
  EXPECT_TRUE(dir.ok());
  EXPECT_TRUE(write_text_file(dir.Path("config.ini"), "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n"));
  const std::string shot = dir.Path("launcher.png"), dump = dir.Path("present.ppm");
  std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            {"RUR_SCRIPT", "wait:2;shot:" + shot + ";key:return;wait:100"},
                                            {"RUR_TEST_HIDDEN", "1"},
                                            {"TARVEX_RUN_FRAMES", "60"},
                                            {"TARVEX_PRESENT_DUMP", dump},
                                            {"TARVEX_PRESENT_DUMP_FRAME", "20"}};
  std::vector<std::string> args = {dir.exe(), no_launcher ? "--no-launcher" : "--launcher", kCart};
  ChildRun run = dir.Start(args, env);
  EXPECT_GT(run.pid, 0);
  r.code = WaitChild(run);
  r.out = read_text_file(run.out_path);
  r.err = read_text_file(run.err_path);
  int n = 0;
  if (unsigned char *img = stbi_load(shot.c_str(), &r.shot_w, &r.shot_h, &n, 3)) {
    r.launcher_shot = true;
    stbi_image_free(img);
  }
  r.game_dumped = std::filesystem::exists(dump);
  return r;
}

TEST(LauncherProgram, TheLauncherOpensFirstAndPlayStartsTheGame) {
  XServer x(1600, 1200);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramRun r = RunProgram(x, false);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("[launcher] SDL runtime "), std::string::npos) << r.err;
  EXPECT_TRUE(r.launcher_shot) << r.err;
  EXPECT_EQ(r.shot_w, 1100);
  EXPECT_EQ(r.shot_h, 880);
  EXPECT_TRUE(r.game_dumped) << "the game did not present a frame after play\n" << r.err;

  ProgramRun skipped = RunProgram(x, true);
  EXPECT_EQ(skipped.code, 0) << skipped.out << skipped.err;
  EXPECT_EQ(skipped.err.find("[launcher]"), std::string::npos) << skipped.err;
  EXPECT_FALSE(skipped.launcher_shot);
  EXPECT_TRUE(skipped.game_dumped) << skipped.err;
}

}  // namespace

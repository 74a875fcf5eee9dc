// The program opens the launcher first: under a virtual X server the debug
// script shoots the launcher window and presses Return, and the game then
// plays in the game window; --no-launcher leaves the launcher out. A program
// with the in-game launcher opens it over the running game, shows RESUME
// there, and RESUME continues the same game.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// An RGB picture read back from a launcher screenshot.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool ok() const { return !rgb.empty(); }
  int px(int x, int y, int c) const { return rgb[((size_t)y * w + x) * 3 + c]; }
};

Shot LoadShot(const std::string &path) {
  Shot s;
  int n = 0;
  if (unsigned char *img = stbi_load(path.c_str(), &s.w, &s.h, &n, 3)) {
    s.rgb.assign(img, img + (size_t)s.w * s.h * 3);
    stbi_image_free(img);
  }
  return s;
}

// Pixels of the rectangle that differ clearly between two pictures.
int Differing(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c)
        if (abs(a.px(x, y, c) - b.px(x, y, c)) > 40) {
          ++n;
          break;
        }
  return n;
}

bool Scan(const std::string &err, const char *format, unsigned *frame, unsigned long long *generation) {
  const size_t at = err.find(std::string(format).substr(0, std::string(format).find('%')));
  return at != std::string::npos && sscanf(err.c_str() + at, format, frame, generation) == 2;
}

TEST(LauncherProgram, TheInGameLauncherShowsResumeAndResumeContinuesTheGame) {
  XServer x(1600, 1200);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  std::error_code ec;
  std::filesystem::remove(dir.exe(), ec);
  std::filesystem::create_hard_link(KVL_INGAME_HOST, dir.exe(), ec);
  if (ec) std::filesystem::copy_file(KVL_INGAME_HOST, dir.exe(), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n"));
  // The pictures stay in the build folder for a look.
  const std::string before = std::string(KVL_SHOT_DIR) + "/launcher_before_play.png";
  const std::string in_game = std::string(KVL_SHOT_DIR) + "/launcher_in_game.png";
  std::filesystem::remove(before, ec);
  std::filesystem::remove(in_game, ec);
  const std::map<std::string, std::string> env = {
      {"DISPLAY", x.display()},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
      {"RUR_SCRIPT", "wait:2;shot:" + before + ";key:return;wait:100"},
      {"KVL_TEST_INGAME_SCRIPT", "wait:2;shot:" + in_game + ";key:return;wait:100"},
      {"KVL_TEST_INGAME_AT", "20"},
      {"RUR_TEST_HIDDEN", "1"},
      {"TARVEX_RUN_FRAMES", "60"}};
  ChildRun run = dir.Start({dir.exe(), "--launcher", kCart}, env);
  ASSERT_GT(run.pid, 0);
  const int code = WaitChild(run);
  const std::string err = read_text_file(run.err_path);
  EXPECT_EQ(code, 0) << err;

  // PLAY started the game; the in-game launcher opened over it once.
  EXPECT_NE(err.find("launcher: action=0"), std::string::npos) << err;
  EXPECT_NE(err.find("in-game launcher OPEN"), std::string::npos) << err;
  EXPECT_NE(err.find("in-game launcher: action=0"), std::string::npos) << err;
  EXPECT_NE(err.find("in-game launcher CLOSED - settings applied, guest resuming"), std::string::npos) << err;
  EXPECT_EQ(err.find("restarting"), std::string::npos) << err;
  EXPECT_NE(err.find("RUN_FRAMES reached"), std::string::npos) << err;

  // The same game went on: the next frame follows the one the launcher
  // opened at, with no reset or state load between them.
  unsigned opened = 0, next = 0;
  unsigned long long gen_opened = 0, gen_next = 0;
  ASSERT_TRUE(Scan(err, "[ingame-test] open at frame %u generation %llu", &opened, &gen_opened)) << err;
  ASSERT_TRUE(Scan(err, "[ingame-test] next frame %u generation %llu", &next, &gen_next)) << err;
  EXPECT_EQ(opened, 20u);
  EXPECT_EQ(next, opened + 1);
  EXPECT_EQ(gen_next, gen_opened);

  // Opened in game the footer holds QUIT GAME 12 left of RESUME (the page
  // is padded by 24), where the launcher before the game shows the
  // backdrop; the footer's left part stays as it was.
  const Shot a = LoadShot(before), b = LoadShot(in_game);
  ASSERT_TRUE(a.ok()) << err;
  ASSERT_TRUE(b.ok()) << err;
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  const int quit_x1 = a.w - 24 - 210 - 12, quit_x0 = quit_x1 - 170;
  EXPECT_GT(Differing(a, b, quit_x0, a.h - 100, quit_x1, a.h - 20), 300);
  EXPECT_LT(Differing(a, b, quit_x0 - 300, a.h - 100, quit_x0 - 20, a.h - 20), 20);
}

}  // namespace

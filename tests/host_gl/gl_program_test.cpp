// The korvalen program with OutputMethod = OpenGL in config.ini: under Xvfb
// the window shows the io_cart picture (an xwd screenshot of the screen
// compared with the presenter's own read-back), a shader preset from the
// configuration is applied, and without any OpenGL (SDL's dummy video
// driver) the program says so, plays on through the SDL presenter and logs
// that presenter as the one initialized.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../host_io/program_harness.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

const std::string kCart = test_rom_path("io_cart");
const char kFallback[] = "[video] OpenGL 3.3 core profile unavailable (";

bool Near(uint32_t p, uint32_t want) {
  for (int sh = 0; sh < 24; sh += 8) {
    int a = (int)(p >> sh & 0xFF), b = (int)(want >> sh & 0xFF);
    if (std::abs(a - b) > 60)
      return false;
  }
  return true;
}

struct Seen {
  int x0, y0, x1, y1;
  size_t count;
};

// Bounding box of the pixels near either of two colours.
Seen Picture(const std::vector<uint32_t> &px, int w, int h, uint32_t a, uint32_t b) {
  Seen s{w, h, -1, -1, 0};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t p = px[(size_t)y * w + x];
      if (Near(p, a) || Near(p, b)) {
        s.x0 = std::min(s.x0, x);
        s.y0 = std::min(s.y0, y);
        s.x1 = std::max(s.x1, x);
        s.y1 = std::max(s.y1, y);
        s.count++;
      }
    }
  return s;
}

// Runs the program in a window until its read-back is written, then takes
// screenshots until two in a row agree; false with `why` when it cannot.
struct WindowRun {
  int code = -1;
  std::string out, err;
  int sw = 0, sh = 0, dw = 0, dh = 0;
  std::vector<uint32_t> screen, dump;
  bool shot = false, dumped = false;
};

WindowRun RunInWindow(const XServer &x, const std::string &config, const std::vector<std::pair<std::string,
                      std::string>> &files, uint32_t left, uint32_t right,
                      const std::map<std::string, std::string> &extra_env = {}) {
  WindowRun r;
  ProgramDir dir;
  EXPECT_TRUE(dir.ok());
  EXPECT_TRUE(write_text_file(dir.Path("config.ini"), config));
  for (const auto &f : files)
    EXPECT_TRUE(write_text_file(dir.Path(f.first), f.second));
  std::string dump = dir.Path("present.ppm");
  std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                            {"SDL_VIDEODRIVER", "x11"},
                                            {"SDL_AUDIODRIVER", "dummy"},
                                            {"TARVEX_RUN_FRAMES", "120"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            {"TARVEX_PRESENT_DUMP", dump},
                                            {"TARVEX_PRESENT_DUMP_FRAME", "20"}};
  env.insert(extra_env.begin(), extra_env.end());
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart}, env);
  EXPECT_GT(run.pid, 0);
  for (int i = 0; i < 6000 && !std::filesystem::exists(dump) && ChildRunning(run); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string why;
  size_t last = 0;
  for (int i = 0; i < 100 && ChildRunning(run); i++) {
    r.shot = XScreenshot(x.display(), dir.Path("screen.xwd"), &r.sw, &r.sh, &r.screen, &why);
    if (!r.shot)
      break;
    size_t now = Picture(r.screen, r.sw, r.sh, left, right).count;
    if (now > 0 && now == last)
      break;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.code = WaitChild(run);
  r.out = read_text_file(run.out_path);
  r.err = read_text_file(run.err_path);
  r.dumped = ReadPpm(dump, &r.dw, &r.dh, &r.dump);
  return r;
}

// The window's content on the screen equals the presenter's read-back.
void ExpectScreenMatchesReadBack(const WindowRun &r, uint32_t left, uint32_t right) {
  Seen s = Picture(r.screen, r.sw, r.sh, left, right);
  ASSERT_GE(s.x1, 0) << "no picture on the screen";
  EXPECT_EQ(s.x1 - s.x0 + 1, 597);
  EXPECT_EQ(s.y1 - s.y0 + 1, 448);
  auto at = [&](int dx, int dy) { return r.screen[(size_t)(s.y0 + dy) * r.sw + s.x0 + dx]; };
  EXPECT_TRUE(Near(at(0, 0), left));
  EXPECT_TRUE(Near(at(295, 224), left));
  EXPECT_TRUE(Near(at(301, 224), right));
  EXPECT_TRUE(Near(at(596, 447), right));
  ASSERT_TRUE(r.dumped);
  EXPECT_EQ(r.dw, 598);
  EXPECT_EQ(r.dh, 448);
  int differ = 0;
  for (int y = 0; y < std::min(r.dh, 448); y++)
    for (int xx = 0; xx < std::min(r.dw, 597); xx++)
      if (r.dump[(size_t)y * r.dw + xx] != at(xx, y))
        differ++;
  EXPECT_EQ(differ, 0);
}

const char kConfig[] =
    "[Graphics]\nWindowScale = 2\nIntegerScale = 1\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n";

TEST(GlProgram, TheOpenGlWindowShowsTheGameAsItsReadBackDoes) {
  XServer x(1280, 1024);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  WindowRun r = RunInWindow(x, kConfig, {}, 0xFF0000, 0x0000FF);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(r.shot);
  EXPECT_EQ(r.err.find(kFallback), std::string::npos) << r.err;
  ExpectScreenMatchesReadBack(r, 0xFF0000, 0x0000FF);
}

TEST(GlProgram, TheConfiguredShaderPresetIsApplied) {
  XServer x(1280, 1024);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  const std::string invert =
      "#ifdef VERTEX\n"
      "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
      "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
      "#endif\n"
      "#ifdef FRAGMENT\n"
      "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"
      "void main() { color = vec4(vec3(1.0) - texture(Texture, uv).rgb, 1.0); }\n"
      "#endif\n";
  WindowRun r = RunInWindow(x, std::string(kConfig) + "[Graphics]\nShader = invert.glslp\n",
                            {{"invert.glslp", "shaders = 1\nshader0 = invert.glsl\n"}, {"invert.glsl", invert}},
                            0x00FFFF, 0xFFFF00);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(r.shot);
  // Red and blue halves come out cyan and yellow.
  ExpectScreenMatchesReadBack(r, 0x00FFFF, 0xFFFF00);
}

TEST(GlProgram, ADriverBelowOpenGl33HandsTheWindowToTheSdlPresenter) {
  XServer x(1280, 1024);
  if (x.display().empty())
    GTEST_SKIP() << "no X server can be started: " << x.why();
  // Mesa then offers no 3.3 core context; the window itself is made.
  WindowRun r = RunInWindow(x, kConfig, {}, 0xFF0000, 0x0000FF, {{"MESA_GL_VERSION_OVERRIDE", "2.1"}});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(kFallback), std::string::npos) << r.err;
  ASSERT_TRUE(r.shot);
  ExpectScreenMatchesReadBack(r, 0xFF0000, 0x0000FF);
}

TEST(GlProgram, WithoutOpenGlTheSdlPresenterPlaysOn) {
  ProgramDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_text_file(dir.Path("config.ini"), kConfig));
  ChildRun run = dir.Start({dir.exe(), "--no-launcher", kCart}, {{"SDL_VIDEODRIVER", "dummy"},
                                                                 {"SDL_AUDIODRIVER", "dummy"},
                                                                 {"TARVEX_RUN_FRAMES", "30"}});
  ASSERT_GT(run.pid, 0);
  int code = WaitChild(run);
  std::string err = read_text_file(run.err_path), out = read_text_file(run.out_path);
  EXPECT_EQ(code, 0) << out << err;
  EXPECT_NE(err.find(kFallback), std::string::npos) << err;
  EXPECT_NE(err.find("); using the SDL presenter\n"), std::string::npos) << err;
  // The start-up log names the presenter that draws, not the one asked for.
  EXPECT_NE(err.find("] renderer initialized: sdl\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("renderer initialized: opengl"), std::string::npos) << err;
}

}  // namespace

// The OpenGL presenter in a window of an Xvfb server with Mesa: a known
// frame uploaded and written back as the screenshot BMP at scale 1 and at an
// integer scale, shader presets (an inverting pass, a two-pass chain, the
// frame history, clamped parameters), a pass that fails to compile, and the
// screenshot's independence of the white flash.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "../host_io/program_harness.h"
#include "host/desktop_api.h"
#include "host/gl_presenter.h"
#include "host/input.h"
#include "host/sdl_presenter.h"
#include "host/shader_preset.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "platform/platform.h"
#include "support/test_files.h"

// The X client libraries and Mesa's driver keep allocations to process
// exit (dbus, the JIT of the software renderer); they are not this program's.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

// One X server serves the whole suite, as starting one for each test would be slow. It is created
// before the first test and deleted after the last.
XServer *s_x;
// Stays false when no server came up or SDL refused to start, and then SDL_Quit is not called.
bool s_sdl;

// 7 and 3 are odd, so red differs in each of 256 columns and green in each of 256 rows. No two
// pixels of a 256 x 224 frame are equal, and a shift, flip or swapped channel shows up. At (10, 2)
// the value is 0x00460608. The top byte is 0, as in the pixels ReadBmp returns.
uint32_t Pattern(int x, int y) { return (uint32_t)(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF)); }

// A screenshot read back from its file, with the first row at the top. It stays 0 x 0 when nothing
// was read.
struct Bmp {
  int width = 0, height = 0;
  std::vector<uint32_t> top_down;  // 0x00RRGGBB
};

uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
  // Puts the bytes together by shifts, so the byte order of the machine does not matter. at + 3
  // must lie within b; the callers check the size first.
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// Checks the 54-byte header and turns the bottom-up rows around.
bool ReadBmp(const std::string &path, Bmp *out, std::string *why) {
  std::vector<uint8_t> b = read_file_bytes(path);
  // The header fields are read up to byte 53, so a shorter file has to be turned away before the
  // first of them.
  if (b.size() < 54) {
    *why = "short file";
    return false;
  }
  int w = (int)Le32(b, 18), h = (int)Le32(b, 22);
  // Widened to 64 bits before multiplying, so that a large width and height in a damaged header do
  // not overflow an int.
  uint64_t px = (uint64_t)w * h * 4;
  // Expects one plane of 32 bits, no compression, and sizes that agree with each other and with
  // the real file length. A 256 x 224 picture has 229376 pixel bytes and a file of 229430.
  if (b[0] != 'B' || b[1] != 'M' || Le32(b, 2) != px + 54 || Le32(b, 6) != 0 || Le32(b, 10) != 54 ||
      Le32(b, 14) != 40 || (b[26] | b[27] << 8) != 1 || (b[28] | b[29] << 8) != 32 || Le32(b, 30) != 0 ||
      Le32(b, 34) != px || Le32(b, 38) || Le32(b, 42) || Le32(b, 46) || Le32(b, 50) || b.size() != px + 54) {
    *why = "bad header";
    return false;
  }
  // out is written from here on, after the checks have passed, so a rejected file leaves it as it
  // was.
  out->width = w;
  out->height = h;
  out->top_down.assign((size_t)w * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The file holds the bottom row first: with h = 224, the top row of the picture is row 223
      // of the file.
      size_t at = 54 + ((size_t)(h - 1 - y) * w + x) * 4;
      // The bytes are stored blue, green, red. The fourth is dropped, so comparisons need no mask
      // for it.
      out->top_down[(size_t)y * w + x] = (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16;
    }
  return true;
}

class GlPresenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // If no display comes up, SDL is left alone and SetUp skips the tests one by one, which keeps
    // machines without an X server from failing.
    s_x = new XServer(1024, 768);
    if (s_x->display().empty())
      return;
    // Both variables must be set before SDL_Init, which reads them to choose the video driver and
    // the display.
    setenv("DISPLAY", s_x->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    s_sdl = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  static void TearDownTestSuite() {
    // SDL holds a connection to the server, so it is shut down before the server goes away.
    if (s_sdl)
      SDL_Quit();
    delete s_x;
    s_x = nullptr;
  }
  void SetUp() override {
    if (s_x->display().empty())
      GTEST_SKIP() << "no X server can be started: " << s_x->why();
    ASSERT_TRUE(s_sdl) << SDL_GetError();
    ASSERT_FALSE(tmp_.path.empty());
    // Screenshots are written to a relative path, and this makes them land in the test's own
    // folder.
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    // The configuration is global and single tests change it, so the settings they depend on are
    // set again before each one.
    g_config.DisplayAspect = 1;  // square pixels
    g_config.IntegerScale = 1;
    g_config.IgnoreAspectRatio = 0;
    g_config.LinearFiltering = 0;
    g_config.Shader = nullptr;
    g_config.OutputMethod = 2;
  }
  void TearDown() override {
    // Null when the test was skipped, failed before the window existed, or closed the window
    // itself.
    if (window_) {
      // The renderer goes first, because its OpenGL context belongs to the window.
      OpenGLRenderer_Destroy();
      SDL_DestroyWindow(window_);
      g_window = nullptr;
    }
    // The setting points into a string owned by the test body, so it must not be carried over into
    // the next test.
    g_config.Shader = nullptr;
  }
  // A window of w x h with the presenter in it, the preset `shader` loaded.
  void Open(int w, int h, const char *shader = nullptr) {
    // Set before Init, since that is when the preset is read. Tests that look for its messages
    // therefore capture stderr around Open.
    g_config.Shader = shader;
    OpenGLRenderer_Create(&g_renderer_funcs);
    window_ = SDL_CreateWindow("gl test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_OPENGL);
    // A failing ASSERT leaves this function but not the test that called it.
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    g_window = window_;
    ASSERT_EQ(g_renderer_funcs.Init(window_), 1);
    ASSERT_TRUE(OpenGLRenderer_Active()) << "no OpenGL 3.3 core context from Mesa";
  }
  // Presents one frame of the pattern (or `fill`) and returns the screenshot.
  Bmp Present(int fw, int fh, uint32_t (*fill)(int, int) = Pattern, bool shot = true) {
    uint32_t *px = nullptr;
    int pitch = 0;
    g_renderer_funcs.BeginDraw(fw, fh, &px, &pitch);
    // ASSERT cannot be used in a function that returns a value, so failures are recorded here and
    // the code goes on; the loop below checks px for that reason.
    EXPECT_NE(px, nullptr);
    EXPECT_EQ(pitch, fw * 4);
    for (int y = 0; y < fh && px; y++)
      for (int x = 0; x < fw; x++)
        px[(size_t)y * fw + x] = fill(x, y);
    // The request has to come before EndDraw, which draws the frame and writes the file.
    if (shot)
      OpenGLRenderer_RequestScreenshot();
    // The message about the saved file goes to stdout. It is captured here so that it can be
    // compared with the reported path below.
    testing::internal::CaptureStdout();
    g_renderer_funcs.EndDraw();
    std::string out = testing::internal::GetCapturedStdout();
    Bmp bmp;
    // Without a requested shot the result is an empty picture; a caller that wants a file has to
    // find it through the last path.
    if (!shot)
      return bmp;
    std::string path = OpenGLRenderer_LastScreenshotPath();
    EXPECT_EQ(out, "Screenshot saved: " + path + "\n");
    // The path is relative and starts with the folder, so it is found from the working directory
    // SetUp chose.
    EXPECT_EQ(path.rfind("screenshots/screenshot_", 0), 0u) << path;
    std::string why;
    EXPECT_TRUE(ReadBmp(path, &bmp, &why)) << why;
    return bmp;
  }
  // Counts pixels of the picture at `scale` that differ from want(x, y).
  static int Differ(const Bmp &b, int fw, int fh, int scale, uint32_t (*want)(uint32_t)) {
    int bad = 0;
    // Counts from the top left corner, so it suits windows that the scaled frame fills without
    // bars. At scale 2, output pixels 6 and 7 of rows 4 and 5 are compared with Pattern(3, 2). The
    // bounds on b keep a smaller picture from being read past its end, which is why several tests
    // check the size first.
    for (int y = 0; y < fh * scale && y < b.height; y++)
      for (int x = 0; x < fw * scale && x < b.width; x++)
        if (b.top_down[(size_t)y * b.width + x] != want(Pattern(x / scale, y / scale)))
          bad++;
    return bad;
  }
  SDL_Window *window_ = nullptr;
  TempDir tmp_{"host_gl_present"};
  // Members are destroyed in reverse order, so cwd_ goes before tmp_, while the folder still
  // exists.
  CwdGuard cwd_;
};

uint32_t Same(uint32_t p) { return p; }
// The mask clears the top byte, which the complement has set, to match the pixels from ReadBmp.
uint32_t Inverted(uint32_t p) { return ~p & 0x00FFFFFF; }
// Exchanges red and blue after inverting: 0x00112233 becomes 0x00EEDDCC and then 0x00CCDDEE.
uint32_t InvertedSwapped(uint32_t p) {
  uint32_t i = Inverted(p);
  return (i & 0xFF) << 16 | (i & 0xFF00) | (i >> 16 & 0xFF);
}

TEST_F(GlPresenterTest, ScreenshotMatchesTheUploadedFrameAtScaleOne) {
  // Window and frame have the same size, so there is neither scaling nor a bar and the pixels must
  // agree one to one.
  Open(256, 224);
  Bmp b = Present(256, 224);
  ASSERT_EQ(b.width, 256);
  ASSERT_EQ(b.height, 224);
  EXPECT_EQ(Differ(b, 256, 224, 1, Same), 0);
}

TEST_F(GlPresenterTest, ScreenshotMatchesAtAnIntegerScaleLetterboxed) {
  // 600 x 500: scale 2 (512 x 448) centred with bars of 44 and 26 pixels.
  Open(600, 500);
  Bmp b = Present(256, 224);
  ASSERT_EQ(b.width, 600);
  ASSERT_EQ(b.height, 500);
  int bad = 0, bars = 0;
  for (int y = 0; y < 500; y++)
    for (int x = 0; x < 600; x++) {
      uint32_t got = b.top_down[(size_t)y * 600 + x];
      // Negative or too large values mean a bar. Inside, halving maps each 2 x 2 block back to its
      // source pixel.
      int px = x - 44, py = y - 26;
      if (px >= 0 && px < 512 && py >= 0 && py < 448)
        bad += got != Pattern(px / 2, py / 2);
      else
        bars += got != 0;
    }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(bars, 0) << "the bars are black";
}

TEST_F(GlPresenterTest, TheScreenshotNeverShowsTheFlashAndSizeChangesRespecify) {
  Open(256, 224);
  // Its pixels are not compared; this call is here to start the flash.
  Bmp a = Present(256, 224);
  // The flash of the first screenshot is running; the next one shows the frame.
  Bmp b = Present(256, 224);
  EXPECT_EQ(Differ(b, 256, 224, 1, Same), 0);
  EXPECT_NE(OpenGLRenderer_LastScreenshotPath(), "");
  // A narrower frame re-specifies the texture; the same size replaces it.
  Bmp c = Present(128, 112);
  // 128 x 112 fits the 256 x 224 window exactly twice, so there are no bars and Differ can count
  // from the corner.
  EXPECT_EQ(Differ(c, 128, 112, 2, Same), 0);
}

// One source holds both stages. It is compiled once with VERTEX and once with FRAGMENT defined, so
// each stage sees just its own half.
const char kInvert[] =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
    "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"
    "void main() { vec4 c = texture(Texture, uv); color = vec4(vec3(1.0) - c.rgb, 1.0); }\n"
    "#endif\n";

// Unlike the shader above it has no #version line. OutputSize is declared but not used, so the
// GLSL compiler is free to drop it and the presenter has to cope with a uniform it cannot find.
const char kSwap[] =
    "#ifdef VERTEX\n"
    "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
    "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec2 uv; uniform sampler2D Texture; uniform vec2 OutputSize; out vec4 color;\n"
    "void main() { color = vec4(texture(Texture, uv).bgr, 1.0); }\n"
    "#endif\n";

TEST_F(GlPresenterTest, AnInvertShaderInvertsEveryPixel) {
  write_text_file(tmp_.path + "/invert.glsl", kInvert);
  std::string path = tmp_.path + "/invert.glsl";
  // At 512 x 448 the picture is exactly twice the frame, again without bars.
  Open(512, 448, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  Bmp b = Present(256, 224);
  EXPECT_EQ(Differ(b, 256, 224, 2, Inverted), 0);
}

// The launcher stores its presets relative to the program's folder; a run
// whose working directory is elsewhere still finds them there.
TEST_F(GlPresenterTest, ARelativePresetMissingHereIsReadUnderTheProgramsFolder) {
  // The process number keeps test runs that go on at the same time from sharing a folder next to
  // the program.
  const std::string rel = "kvl_presets_" + std::to_string(getpid()) + "/invert.glsl";
  const std::string under = platform_exe_dir() + "/" + rel;
  std::filesystem::create_directories(std::filesystem::path(under).parent_path());
  ASSERT_TRUE(write_text_file(under, kInvert));
  ASSERT_FALSE(std::filesystem::exists(rel));  // the working directory is the test's scratch folder
  testing::internal::CaptureStderr();
  Open(512, 448, rel.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  // The preset has been read by now. Removing the folder before the assertions keeps a failure
  // from leaving it behind.
  std::filesystem::remove_all(std::filesystem::path(under).parent_path());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr) << err;
  // The message must name the path the preset was really read from, not the relative one that was
  // asked for.
  EXPECT_NE(err.find("[video] shader preset '" + under + "': 1 pass\n"), std::string::npos) << err;
  EXPECT_EQ(Differ(Present(256, 224), 256, 224, 2, Inverted), 0);
}

TEST_F(GlPresenterTest, ATwoPassPresetChainsItsPasses) {
  write_text_file(tmp_.path + "/invert.glsl", kInvert);
  std::filesystem::create_directories(tmp_.path + "/passes");
  ASSERT_TRUE(write_text_file(tmp_.path + "/passes/swap.glsl", kSwap));
  // The first pass is told to render at the size of its source, 256 x 224, and the second fills
  // the 512 x 448 picture. Linear filtering is off for both, as blended edges would spoil an exact
  // comparison.
  ASSERT_TRUE(write_text_file(tmp_.path + "/two.glslp",
                              "shaders = 2\nshader0 = invert.glsl\nscale_type0 = source\nscale0 = 1\n"
                              "filter_linear0 = false\nshader1 = passes/swap.glsl\nfilter_linear1 = false\n"));
  std::string path = tmp_.path + "/two.glslp";
  Open(512, 448, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  // The passes array is used from index 1 on, so passes[1] below is the inverting pass.
  EXPECT_EQ(OpenGLRenderer_Shader()->pass_count, 2);
  Bmp b = Present(256, 224);
  EXPECT_EQ(Differ(b, 256, 224, 2, InvertedSwapped), 0);
  // The intermediate pass rendered at the source size.
  EXPECT_EQ(OpenGLRenderer_Shader()->passes[1].output.width, 256);
  EXPECT_EQ(OpenGLRenderer_Shader()->passes[1].output.height, 224);
}

uint32_t Flat(uint32_t v, int, int) { return v; }
// The fill argument is a plain function pointer and cannot carry a colour, so the colour is handed
// to FlatFill through this variable. Set it before calling Present.
uint32_t s_flat;
uint32_t FlatFill(int x, int y) { return Flat(s_flat, x, y); }

TEST_F(GlPresenterTest, PrevShowsThePreviousSourceFrameOnceThereIsOne) {
  write_text_file(tmp_.path + "/prev.glsl",
                  "#ifdef VERTEX\n"
                  "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
                  "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
                  "#endif\n"
                  "#ifdef FRAGMENT\n"
                  "in vec2 uv; uniform sampler2D Texture; uniform sampler2D PrevTexture; out vec4 color;\n"
                  "void main() { color = vec4(texture(Texture, uv).r, texture(PrevTexture, uv).r, 0.0, 1.0); }\n"
                  "#endif\n");
  std::string path = tmp_.path + "/prev.glsl";
  Open(64, 56, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  // The shader uses PrevTexture and no older frame, so one frame of history is enough.
  EXPECT_EQ(OpenGLRenderer_Shader()->history_depth, 1);
  const uint32_t reds[] = {0x00100000, 0x00200000, 0x00300000, 0x00400000};
  for (int i = 0; i < 4; i++) {
    s_flat = reds[i];
    Bmp b = Present(64, 56, FlatFill);
    ASSERT_EQ(b.width, 64);
    // On the first frame the history is empty and PrevTexture stays unbound.
    if (i == 0)
      continue;
    // The shader writes the previous frame's red into green. Frame 2 has red 0x30 after 0x20, so
    // the pixel is 0x00302000.
    uint32_t want_g = reds[i - 1] >> 16;
    EXPECT_EQ(b.top_down[0], (reds[i] & 0xFF0000) | want_g << 8) << "frame " << i << std::hex << " "
                                                                  << b.top_down[0];
  }
}

TEST_F(GlPresenterTest, ParametersAreClampedAndPresetValuesWin) {
  // The numbers after the label are the initial value, the minimum and the maximum. The initial
  // 5.0 of level lies above its maximum of 0.5 on purpose.
  write_text_file(tmp_.path + "/param.glsl",
                  "#pragma parameter level \"Level\" 5.0 0.0 0.5\n"
                  "#pragma parameter other \"Other\" 0.1 0.0 1.0\n"
                  "#ifdef VERTEX\n"
                  "in vec2 VertexCoord; uniform mat4 MVPMatrix;\n"
                  "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
                  "#endif\n"
                  "#ifdef FRAGMENT\n"
                  "uniform float level; uniform float other; out vec4 color;\n"
                  "void main() { color = vec4(level, other, 0.0, 1.0); }\n"
                  "#endif\n");
  write_text_file(tmp_.path + "/param.glslp",
                  "shaders = 1\nshader0 = param.glsl\nparameters = other\nother = 0.8\n");
  std::string path = tmp_.path + "/param.glslp";
  Open(64, 56, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  Bmp b = Present(64, 56);
  ASSERT_EQ(b.width, 64);
  // The shader gives one colour for the whole picture, so the first pixel stands for the rest.
  uint32_t p = b.top_down[0];
  // 0.5 x 255 is 127.5, which may be rounded either way, hence the tolerance of 1. Below, 0.8 x
  // 255 is 204.
  EXPECT_NEAR((int)(p >> 16 & 0xFF), 128, 1) << "5.0 clamped to 0.5";
  EXPECT_NEAR((int)(p >> 8 & 0xFF), 204, 1) << "the preset's 0.8";
}

TEST_F(GlPresenterTest, AShaderThatFailsToCompilePrintsItsLogAndThePictureStays) {
  write_text_file(tmp_.path + "/broken.glsl", "#ifdef FRAGMENT\nthis is not glsl;\n#endif\nvoid main() {}\n");
  std::string path = tmp_.path + "/broken.glsl";
  // Compiling happens inside Open, so the capture has to start before it.
  testing::internal::CaptureStderr();
  Open(256, 224, path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  // The broken shader is dropped altogether, while Open's own checks still require the presenter
  // to be active.
  EXPECT_EQ(OpenGLRenderer_Shader(), nullptr);
  EXPECT_NE(err.find("Error compiling fragment shader in file '" + path + "':"), std::string::npos) << err;
  EXPECT_NE(err.find("presenting without it"), std::string::npos) << err;
  Bmp b = Present(256, 224);
  EXPECT_EQ(Differ(b, 256, 224, 1, Same), 0) << "the plain quad, never a black window";
}

TEST_F(GlPresenterTest, ReconfigureLoadsAndDropsThePreset) {
  write_text_file(tmp_.path + "/invert.glsl", kInvert);
  std::string path = tmp_.path + "/invert.glsl";
  Open(256, 224);
  EXPECT_EQ(OpenGLRenderer_Shader(), nullptr);
  g_config.Shader = path.c_str();
  // Takes up the changed setting in the running presenter; the window stays the same throughout
  // the test.
  g_renderer_funcs.Reconfigure();
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  EXPECT_EQ(Differ(Present(256, 224), 256, 224, 1, Inverted), 0);
  g_config.Shader = "";
  g_renderer_funcs.Reconfigure();
  EXPECT_EQ(OpenGLRenderer_Shader(), nullptr);
  EXPECT_EQ(Differ(Present(256, 224), 256, 224, 1, Same), 0);
}

// The vertex half shared by the shaders below, which append their own fragment half. It has to
// come first, as it is a complete #ifdef block.
const char kPassVertex[] =
    "#ifdef VERTEX\n"
    "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"
    "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n"
    "#endif\n";

TEST_F(GlPresenterTest, Prev6ReadsTheSeventhFrameBackOnceTheRingHasIt) {
  write_text_file(tmp_.path + "/prev6.glsl",
                  std::string(kPassVertex) +
                      "#ifdef FRAGMENT\n"
                      "in vec2 uv; uniform sampler2D Texture; uniform sampler2D Prev6Texture; out vec4 color;\n"
                      "void main() { color = vec4(texture(Texture, uv).r, texture(Prev6Texture, uv).r, 0, 1); }\n"
                      "#endif\n");
  std::string path = tmp_.path + "/prev6.glsl";
  Open(64, 56, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  // PrevTexture is one frame back, so Prev6Texture is seven back, and the history must be that
  // deep even though the frames between are not used.
  EXPECT_EQ(OpenGLRenderer_Shader()->history_depth, 7);
  for (int i = 0; i < 11; i++) {
    // The reds run from 0x10 to 0xB0, so eleven steps fit in one byte and each frame can be told
    // by its value.
    s_flat = (uint32_t)(0x10 + i * 0x10) << 16;
    Bmp b = Present(64, 56, FlatFill);
    ASSERT_EQ(b.width, 64);
    EXPECT_EQ(b.top_down[0] >> 16, (uint32_t)(0x10 + i * 0x10)) << i;
    // Earlier there is no frame seven back. Frame 10 must show the red of frame 3, 0x40, in green;
    // eleven frames are more than the history holds, so old entries have to be reused correctly.
    if (i >= 7) {
      EXPECT_EQ(b.top_down[0] >> 8 & 0xFF, (uint32_t)(0x10 + (i - 7) * 0x10)) << "frame " << i;
    }
  }
}

TEST_F(GlPresenterTest, TwentyPassesKeepOneParameterLocationEach) {
  std::string preset = "shaders = 20\nparameters = bump\nbump = 0.25\n";
  for (int i = 0; i < 20; i++) {
    // Each pass must really use bump, or the compiler would drop the uniform and leave it without
    // a location. The first nineteen scale the picture by 1.000025, too little to move an 8-bit
    // value; the last one writes bump into green.
    std::string body = std::string(kPassVertex) + "#pragma parameter bump \"Bump\" 0.0 0.0 1.0\n" +
                       "#ifdef FRAGMENT\n"
                       "in vec2 uv; uniform sampler2D Texture; uniform float bump; out vec4 color;\n" +
                       (i == 19 ? "void main() { color = vec4(texture(Texture, uv).r, bump, 0, 1); }\n"
                                : "void main() { color = texture(Texture, uv) * (1.0 + bump * 1e-4); }\n") +
                       "#endif\n";
    std::string name = "p" + std::to_string(i) + ".glsl";
    write_text_file(tmp_.path + "/" + name, body);
    preset += "shader" + std::to_string(i) + " = " + name + "\n";
  }
  write_text_file(tmp_.path + "/twenty.glslp", preset);
  std::string path = tmp_.path + "/twenty.glslp";
  Open(64, 56, path.c_str());
  GlslShader *s = OpenGLRenderer_Shader();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->pass_count, 20);
  // The twenty files declare the same parameter, which must be merged into one entry with a
  // location for each pass.
  ASSERT_EQ(s->params.size(), 1u);
  // Locations are indexed by pass from 1, like the passes themselves.
  for (int i = 1; i <= 20; i++)
    EXPECT_GE(s->params[0].location[(size_t)i], 0) << "pass " << i;
  s_flat = 0x00800000;
  Bmp b = Present(64, 56, FlatFill);
  ASSERT_EQ(b.width, 64);
  EXPECT_EQ(b.top_down[0] >> 16, 0x80u) << "the picture went through all twenty passes";
  // 0.25 x 255 is 63.75, so 64 within one step. It also shows that the preset's value replaced the
  // initial 0.0.
  EXPECT_NEAR((int)(b.top_down[0] >> 8 & 0xFF), 64, 1);
}

TEST_F(GlPresenterTest, LookUpTexturesFromPngsIncludingOneChannelImages) {
  // Two pixels side by side, red and blue; the grey ones are 200 = 0xC8 and 40 = 0x28. The last
  // argument of stbi_write_png is the row length in bytes, 6 and 2.
  const uint8_t rgb[2 * 3] = {255, 0, 0, 0, 0, 255};
  const uint8_t grey[2] = {200, 40};
  ASSERT_NE(stbi_write_png((tmp_.path + "/rgb.png").c_str(), 2, 1, 3, rgb, 6), 0);
  ASSERT_NE(stbi_write_png((tmp_.path + "/grey.png").c_str(), 2, 1, 1, grey, 2), 0);
  write_text_file(tmp_.path + "/lut.glsl",
                  std::string(kPassVertex) +
                      "#ifdef FRAGMENT\n"
                      "in vec2 uv; uniform sampler2D Texture; uniform sampler2D colors; uniform sampler2D levels;\n"
                      "uniform sampler2D missing; uniform sampler2D huge; out vec4 color;\n"
                      "void main() { vec4 c = texture(colors, uv); vec4 l = texture(levels, uv);\n"
                      "  color = vec4(c.r, l.g, c.b * l.a, 1); }\n"
                      "#endif\n");
  // A picture whose header claims 100000 x 100000 pixels is refused before
  // anything is allocated for it.
  std::vector<uint8_t> huge = read_file_bytes(tmp_.path + "/grey.png");
  ASSERT_GT(huge.size(), 24u);
  // 100000 is 0x000186A0, and PNG stores it with the high byte first. Width and height are at
  // bytes 16 and 20, behind the 8-byte signature and the length and type of the first chunk.
  const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
  std::copy(side, side + 4, huge.begin() + 16);
  std::copy(side, side + 4, huge.begin() + 20);
  ASSERT_TRUE(write_file_bytes(tmp_.path + "/huge.png", huge));
  write_text_file(tmp_.path + "/lut.glslp",
                  "shaders = 1\nshader0 = lut.glsl\ntextures = colors;levels;missing;huge\ncolors = rgb.png\n"
                  "levels = grey.png\nmissing = nothere.png\nhuge = huge.png\n");
  std::string path = tmp_.path + "/lut.glslp";
  testing::internal::CaptureStderr();
  Open(64, 56, path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  // The two unreadable pictures are reported, but they must not stop the shader from loading.
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr) << err;
  EXPECT_NE(err.find("Unable to read PNG '" + tmp_.path + "/nothere.png'"), std::string::npos) << err;
  EXPECT_NE(err.find("Unable to read PNG '" + tmp_.path + "/huge.png'"), std::string::npos) << err;
  Bmp b = Present(64, 56);
  ASSERT_EQ(b.width, 64);
  // Left half samples texel 0, right half texel 1 (nearest filtering); the
  // one-channel image reads like luminance with an opaque alpha.
  EXPECT_EQ(b.top_down[10 * 64 + 5], 0x00FFC800u) << std::hex << b.top_down[10 * 64 + 5];
  // On the right, red is 0, green is 40 = 0x28, and blue is 255 times the grey image's alpha. If
  // that alpha were not 1, the blue would fall below 0xFF. Columns 5 and 60 lie well within their
  // halves, which meet at 32.
  EXPECT_EQ(b.top_down[10 * 64 + 60], 0x000028FFu) << std::hex << b.top_down[10 * 64 + 60];
}

TEST_F(GlPresenterTest, IgnoringTheAspectRatioFillsTheWholeWindow) {
  g_config.IgnoreAspectRatio = 1;
  // Neither side is a multiple of the frame, and 200 rows are fewer than its 224, so the picture
  // has to be stretched. A flat colour is used because the pattern could no longer be compared
  // pixel by pixel.
  Open(300, 200);
  s_flat = 0x00406080;
  Bmp b = Present(256, 224, FlatFill);
  ASSERT_EQ(b.width, 300);
  ASSERT_EQ(b.height, 200);
  int other = 0;
  // A bar left at an edge would be black and be counted here.
  for (uint32_t p : b.top_down)
    other += p != 0x00406080u;
  EXPECT_EQ(other, 0);
  g_config.IgnoreAspectRatio = 0;
}

TEST_F(GlPresenterTest, AFloatFramebufferKeepsWhatEightBitsWouldRound) {
  write_text_file(tmp_.path + "/half.glsl", std::string(kPassVertex) +
                                                "#ifdef FRAGMENT\n"
                                                "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"
                                                "void main() { color = texture(Texture, uv) * 0.5; }\n"
                                                "#endif\n");
  write_text_file(tmp_.path + "/double.glsl", std::string(kPassVertex) +
                                                  "#ifdef FRAGMENT\n"
                                                  "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"
                                                  "void main() { color = vec4(texture(Texture, uv).rgb * 2.0, 1); }\n"
                                                  "#endif\n");
  const struct {
    const char *flag;
    bool exact;
  } cases[] = {{"float_framebuffer0 = true\n", true}, {"", false}};
  for (const auto &c : cases) {
    write_text_file(tmp_.path + "/fb.glslp",
                    std::string("shaders = 2\nshader0 = half.glsl\nshader1 = double.glsl\n") + c.flag);
    std::string path = tmp_.path + "/fb.glslp";
    Open(64, 56, path.c_str());
    ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
    // 0x81 is 129 and half of it is 64.5. Eight bits must make that 64 or 65, which doubles to 128
    // or 130; a float buffer keeps 64.5 and gives 129 again.
    s_flat = 0x00817F03;  // odd channels: halved they fall between two 8-bit steps
    Bmp b = Present(64, 56, FlatFill);
    ASSERT_EQ(b.width, 64);
    if (c.exact) {
      EXPECT_EQ(b.top_down[0], 0x00817F03u) << std::hex << b.top_down[0];
    } else {
      EXPECT_NE(b.top_down[0], 0x00817F03u) << "eight bits between the passes round the halves";
    }
    // The loop opens the presenter once per case, so it is closed here in the same order as in
    // TearDown. Clearing window_ keeps TearDown from destroying it a second time.
    OpenGLRenderer_Destroy();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

TEST_F(GlPresenterTest, FrameCountRunsModuloThePassModulus) {
  write_text_file(tmp_.path + "/count.glsl", std::string(kPassVertex) +
                                                 "#ifdef FRAGMENT\n"
                                                 "uniform int FrameCount; out vec4 color;\n"
                                                 "void main() { color = vec4(float(FrameCount) / 255.0, 0, 0, 1); }\n"
                                                 "#endif\n");
  // With a modulus of 3 the shader sees 0, 1, 2 and then 0 again.
  write_text_file(tmp_.path + "/count.glslp", "shaders = 1\nshader0 = count.glsl\nframe_count_mod0 = 3\n");
  std::string path = tmp_.path + "/count.glslp";
  Open(64, 56, path.c_str());
  ASSERT_NE(OpenGLRenderer_Shader(), nullptr);
  const uint32_t want[] = {0, 1, 2, 0, 1, 2, 0};
  for (uint32_t w : want) {
    Bmp b = Present(64, 56);
    ASSERT_EQ(b.width, 64);
    // The shader divides the count by 255, so the red byte is the count itself.
    EXPECT_EQ(b.top_down[0] >> 16, w);
  }
}

// Time in seconds that the test sets by hand, so the half-second rule can be checked without
// waiting.
double s_clock;
double Clock() { return s_clock; }

TEST_F(GlPresenterTest, TheScreenshotHotkeyWritesTheNextPresentedPictureOncePerHalfSecond) {
  Open(512, 448);
  PresenterSetScreenshotClock(Clock);
  s_clock = 100.0;
  HandleCommand(kKeys_Screenshot, true);
  // The last argument is false because the hotkey has already asked for the shot; a request from
  // Present would hide a hotkey that does nothing.
  Bmp b = Present(256, 224, Pattern, false);
  std::string first = OpenGLRenderer_LastScreenshotPath();
  ASSERT_FALSE(first.empty());
  std::string why;
  ASSERT_TRUE(ReadBmp(first, &b, &why)) << why;
  EXPECT_EQ(Differ(b, 256, 224, 2, Same), 0);
  // With the first file gone, its coming back would show that the press after 0.3 seconds was
  // taken after all.
  ASSERT_TRUE(std::filesystem::remove(first));
  // A second press within half a second is ignored; after it, one is taken.
  s_clock = 100.3;
  HandleCommand(kKeys_Screenshot, true);
  Present(256, 224, Pattern, false);
  EXPECT_FALSE(std::filesystem::exists(first));
  // 0.6 seconds after the accepted press but just 0.3 after the ignored one, so an ignored press
  // must not start the half second anew.
  s_clock = 100.6;
  HandleCommand(kKeys_Screenshot, true);
  Present(256, 224, Pattern, false);
  EXPECT_TRUE(std::filesystem::exists(OpenGLRenderer_LastScreenshotPath()));
  // The clock is kept by the presenter beyond this test, so the fake one is taken out again.
  PresenterSetScreenshotClock(nullptr);
}

// Works on bytes in memory and therefore runs without the fixture, even where no X server can be
// started.
TEST(ScreenshotBmp, HeaderFieldsAndRowsAsGiven) {
  const uint8_t px[2 * 3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  std::vector<uint8_t> b = ScreenshotBmpBytes(px, 2, 3);
  // 54 bytes of header and 2 x 3 x 4 = 24 bytes of pixels; the file size field below must hold
  // their sum, 78.
  ASSERT_EQ(b.size(), 54u + 24u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), 78u);
  EXPECT_EQ(Le32(b, 10), 54u);
  EXPECT_EQ(Le32(b, 14), 40u);
  EXPECT_EQ(Le32(b, 18), 2u);
  EXPECT_EQ(Le32(b, 22), 3u);
  EXPECT_EQ(b[28], 32);
  EXPECT_EQ(Le32(b, 34), 24u);
  // The rows are copied in the order given. Turning them around is left to the reader, as ReadBmp
  // does.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()), std::vector<uint8_t>(px, px + 24));
  EXPECT_TRUE(ScreenshotBmpBytes(px, 0, 3).empty());
  // 40000 x 40000 x 4 is 6.4 billion bytes, more than 4294967295. px holds just 24 bytes, so the
  // size has to be refused before a pixel is read.
  EXPECT_TRUE(ScreenshotBmpBytes(px, 40000, 40000).empty()) << "more than a 32-bit file size";
}

}  // namespace

// The paused game's picture in a window of an Xvfb server with Mesa, read
// back from each presenter (the SDL renderer's and the OpenGL one): the
// pause shows the last frame as it was, the dimmed pause the same frame
// under black of alpha 159, both presenters alike; unpausing presents
// nothing of its own.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../host_io/program_harness.h"
#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/gl_presenter.h"
#include "host/input.h"
#include "host/key_bindings.h"
#include "host/sdl_presenter.h"
#include "platform/platform.h"
#include "runtime/program_module.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

XServer *s_pause_x;
bool s_pause_sdl;

uint32_t PauseFramePixel(int x, int y) {
  return (uint32_t)(((x * 5) & 0xFF) << 16 | ((y * 9) & 0xFF) << 8 | ((x + y) & 0xFF));
}

uint32_t DimmedPixel(uint32_t p) {
  const uint32_t keep = 255 - kPauseDimAlpha;
  return ((p >> 16 & 0xFF) * keep / 255) << 16 | ((p >> 8 & 0xFF) * keep / 255) << 8 | (p & 0xFF) * keep / 255;
}

// A binary PPM's pixels as 0xRRGGBB; empty when it is none.
std::vector<uint32_t> ReadPausePpm(const std::string &path, int *w, int *h) {
  const std::string s = read_text_file(path);
  int n = 0;
  if (sscanf(s.c_str(), "P6\n%d %d\n255\n%n", w, h, &n) != 2 || n <= 0 || s.size() != (size_t)n + (size_t)*w * *h * 3)
    return {};
  std::vector<uint32_t> px((size_t)*w * *h);
  for (size_t i = 0; i < px.size(); i++) {
    const unsigned char *p = (const unsigned char *)s.data() + n + i * 3;
    px[i] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
  }
  return px;
}

class PausePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_ppu) {
      TestRomImage rom = build_rom(RomSpec{});
      ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
    }
    s_pause_x = new XServer(1024, 768);
    if (s_pause_x->display().empty()) return;
    setenv("DISPLAY", s_pause_x->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    s_pause_sdl = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  static void TearDownTestSuite() {
    if (s_pause_sdl) SDL_Quit();
    delete s_pause_x;
    s_pause_x = nullptr;
  }
  void SetUp() override {
    if (s_pause_x->display().empty()) GTEST_SKIP() << "no X server can be started: " << s_pause_x->why();
    ASSERT_TRUE(s_pause_sdl) << SDL_GetError();
    ASSERT_FALSE(tmp_.path.empty());
    game_ = DesktopGameDescriptor{};
    game_.display_name = "Pause picture test";
    g_game = &game_;
    g_config.DisplayAspect = 1;  // square pixels: the frame at twice its size fills 512 x 448
    g_config.IntegerScale = 1;
    g_config.IgnoreAspectRatio = 0;
    g_config.LinearFiltering = 0;
    g_config.FrameBlend = 0;
    g_config.Shader = nullptr;
    PresenterForgetFrozenFrame();
    HostSetPaused(0);
  }
  void TearDown() override {
    HostSetPaused(0);
    if (window_) {
      g_renderer_funcs.Destroy();
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      g_window = nullptr;
    }
    g_renderer_funcs = RendererFuncs{};
    g_game = nullptr;
  }
  void Open(bool opengl) {
    g_config.OutputMethod = opengl ? 2 : 1;  // the SDL presenter's software renderer reads back exactly
    if (opengl)
      OpenGLRenderer_Create(&g_renderer_funcs);
    else
      SdlRenderer_Fill(&g_renderer_funcs);
    window_ = SDL_CreateWindow("pause test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512, 448,
                               opengl ? SDL_WINDOW_OPENGL : 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    g_window = window_;
    ASSERT_EQ(g_renderer_funcs.Init(window_), 1);
    if (opengl) {
      ASSERT_TRUE(OpenGLRenderer_Active()) << "no OpenGL 3.3 core context from Mesa";
    }
  }
  SDL_Window *window_ = nullptr;
  DesktopGameDescriptor game_;
  TempDir tmp_{"host_gl_pause"};
};

TEST_F(PausePicture, BothPresentersShowThePausedFrameAndDimItAlike) {
  struct Case {
    uint32_t command;
    bool dimmed;
  };
  const Case cases[] = {{kKeys_Pause, false}, {kKeys_PauseDimmed, true}};
  for (const bool opengl : {false, true}) {
    SCOPED_TRACE(opengl ? "OpenGL" : "SDL renderer");
    TearDown();
    SetUp();
    Open(opengl);
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) g_my_pixels[y * 256 + x] = PauseFramePixel(x, y);
    PresenterSetFrame(1);
    DrawPpuFrameWithPerf();  // the game's last frame before the pause
    for (const Case &c : cases) {
      SCOPED_TRACE(c.dimmed ? "dimmed pause" : "pause");
      const std::string path = tmp_.path + "/paused.ppm";
      std::remove(path.c_str());
      SdlRenderer_RequestReadBack(path.c_str());
      HandleCommand(c.command, true);
      ASSERT_EQ(HostPaused(), 1);
      int w = 0, h = 0;
      const std::vector<uint32_t> px = ReadPausePpm(path, &w, &h);
      ASSERT_EQ(w, 512) << "pausing presents the paused picture";
      ASSERT_EQ(h, 448);
      int bad = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint32_t frame = PauseFramePixel(x / 2, y / 2);
          bad += px[(size_t)y * w + x] != (c.dimmed ? DimmedPixel(frame) : frame);
        }
      EXPECT_EQ(bad, 0);
      // Unpausing shows nothing of its own: the next frame of the game does.
      std::remove(path.c_str());
      SdlRenderer_RequestReadBack(path.c_str());
      HandleCommand(c.command, true);
      EXPECT_EQ(HostPaused(), 0);
      EXPECT_FALSE(platform_file_exists(path));
      SdlRenderer_RequestReadBack(nullptr);
    }
  }
}

}  // namespace

// The launcher window in a virtual X server with Mesa: its size on a forced
// usable area, the SDL runtime line, textures, screenshots read back from
// the frame buffer, and closing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <string>

#include <dlfcn.h>

#include "launcher/platform/launcher_debug.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "support/test_files.h"
#include "x_window_fixture.h"

// D-Bus, which SDL's device and sensor support loads, keeps allocations
// past exit that the leak checker cannot attribute; ours are still checked.
// Mesa's software driver, loaded and unloaded with each GL context, keeps
// allocations of the front end's shader compile past its unload: held as
// never unloaded, they stay attributable and are left out the same way.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }
namespace {
[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
}

namespace {

class LauncherWindow : public LauncherXTest {
 protected:
  void TearDown() override { launcher_platform_set_quit_sdl(1); }
  TempDir tmp_{"launcher_window"};
};

TEST_F(LauncherWindow, OpensFittedToTheForcedAreaAndSaysWhichSdlRuns) {
  ScopedEnv area("RUR_FORCE_USABLE_BOUNDS", "1280x800");
  LauncherPlatform p;
  testing::internal::CaptureStderr();
  ASSERT_EQ(launcher_platform_open(&p, nullptr, 1100, 880), 1);
  std::string err = testing::internal::GetCapturedStderr();
  SDL_version v;
  SDL_GetVersion(&v);
  char line[64];
  snprintf(line, sizeof line, "[launcher] SDL runtime %d.%d.%d (", v.major, v.minor, v.patch);
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
  // Created 920x736 (fitted), then placed at the wanted size on the area
  // with no window manager's borders: 1100 by 800 - 32 = 768.
  EXPECT_EQ(p.logical_width, 1100);
  EXPECT_EQ(p.logical_height, 768);
  EXPECT_EQ(p.pixel_width, 1100);
  EXPECT_FLOAT_EQ(p.content_scale, 1.0f);
  ASSERT_NE(launcher_gl(), nullptr);
  launcher_platform_close(&p);
  EXPECT_EQ(p.window, nullptr);
  EXPECT_EQ(p.gl_context, nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  launcher_platform_close(&p);  // twice is harmless
}

TEST_F(LauncherWindow, AForcedScaleEnlargesTheWindowAndKeepsTheLogicalSize) {
  ScopedEnv area("RUR_FORCE_USABLE_BOUNDS", nullptr);
  ScopedEnv scale("RUR_FORCE_SCALE", "2");
  LauncherPlatform p;
  ASSERT_EQ(launcher_platform_open(&p, "Scaled", 400, 300), 1);
  EXPECT_FLOAT_EQ(p.display_scale, 2.0f);
  EXPECT_EQ(p.pixel_width, 800);
  EXPECT_EQ(p.logical_width, 400);
  EXPECT_EQ(p.logical_height, 300);
  EXPECT_FLOAT_EQ(p.content_scale, 2.0f);
  launcher_platform_close(&p);
}

TEST_F(LauncherWindow, TexturesScreenshotsAndAClosedWindowThatKeepsSdl) {
  launcher_platform_set_quit_sdl(0);
  LauncherPlatform p;
  ASSERT_EQ(launcher_platform_open(&p, "Shots", 320, 200), 1);
  const LauncherGl *gl = launcher_gl();
  ASSERT_NE(gl, nullptr);

  // A 2x2 image: a texture of its size, and an icon from it.
  unsigned char px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  std::string png = tmp_.path + "/img.png";
  ASSERT_TRUE(stbi_write_png(png.c_str(), 2, 2, 4, px, 8));
  LauncherTexture t = launcher_texture_load_colorkey(png.c_str(), -5);
  EXPECT_NE(t.gl_name, 0u);
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.height, 2);
  launcher_texture_free(&t);
  EXPECT_EQ(t.gl_name, 0u);
  launcher_platform_set_icon(&p, png.c_str());
  launcher_platform_set_icon(&p, (tmp_.path + "/missing.png").c_str());

  // The cleared frame buffer, read back: every pixel the clear colour and
  // the top row first (a band drawn at the top shows it).
  gl->glViewport(0, 0, p.pixel_width, p.pixel_height);
  gl->glClearColor(0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
  std::string shot = tmp_.path + "/shot.png";
  testing::internal::CaptureStderr();
  ASSERT_EQ(launcher_capture_png(shot.c_str(), p.pixel_width, p.pixel_height), 1);
  EXPECT_EQ(launcher_capture_png(shot.c_str(), 0, 10), 0);
  EXPECT_EQ(launcher_capture_png((tmp_.path + "/no/such/dir.png").c_str(), 4, 4), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dbg] shot -> " + shot + " (320x200)"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] shot FAILED -> " + tmp_.path + "/no/such/dir.png"), std::string::npos) << err;
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(img[0], 0x20);
  EXPECT_EQ(img[1], 0x40);
  EXPECT_EQ(img[2], 0x60);
  stbi_image_free(img);

  launcher_platform_close(&p);
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // kept for the game
  SDL_Quit();
}

}  // namespace

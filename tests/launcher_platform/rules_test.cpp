// The launcher window's pure rules: fitting the wanted size to the usable
// area, placing the window once its scale is known, the metrics, colour
// keying, and the boot-timing switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "support/test_files.h"

namespace {

TEST(LauncherFit, WantedSizeFittedToTheUsableArea) {
  struct Case {
    int want_w, want_h, area_w, area_h, w, h;
  } cases[] = {
      {1100, 880, 1280, 800, 920, 736},    // scaled by H' / height
      {1100, 880, 700, 700, 636, 600},     // height floor 600; W' not above 819 keeps min(W', nw)
      {1100, 880, 1920, 1080, 1100, 880},  // fits with the 64-unit margin
      {1100, 880, 1164, 944, 1100, 880},   // exactly fits W' and H'
      {1100, 880, 1000, 2000, 936, 748},   // scaled by W' / width
      {1100, 880, 900, 500, 820, 436},     // H' below 600: no height floor; nw 545 gets the width floor
      {1100, 880, 64, 900, 1100, 880},     // no room after the margin: unchanged
      {2000, 400, 1000, 800, 936, 600},    // nw is W': no width floor; nh 187 gets the height floor
      {1100, 880, 800, 2000, 736, 600},    // W' 736 not above 819: no width floor; nh 588 floored
  };
  for (const Case &c : cases) {
    LauncherArea area{0, 0, c.area_w, c.area_h};
    int w = 0, h = 0;
    launcher_fit_window_size(c.want_w, c.want_h, &area, &w, &h);
    EXPECT_EQ(w, c.w) << c.want_w << "x" << c.want_h << " on " << c.area_w << "x" << c.area_h;
    EXPECT_EQ(h, c.h) << c.want_w << "x" << c.want_h << " on " << c.area_w << "x" << c.area_h;
  }
  int w = 0, h = 0;
  launcher_fit_window_size(1100, 880, nullptr, &w, &h);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 880);
}

TEST(LauncherFit, ForcedUsableBoundsNeedTwoPositiveNumbers) {
  LauncherArea a{};
  EXPECT_TRUE(launcher_forced_usable_bounds("1280x800", &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.w, 1280);
  EXPECT_EQ(a.h, 800);
  for (const char *bad : {"", "1280", "0x800", "1280x-5", "x800", "wide"})
    EXPECT_FALSE(launcher_forced_usable_bounds(bad, &a)) << bad;
  EXPECT_FALSE(launcher_forced_usable_bounds(nullptr, &a));
}

TEST(LauncherPlace, CentredWhenItFitsAndShrunkAndMaximisedWhenItDoesNot) {
  LauncherArea area{100, 50, 1280, 800};
  LauncherBorders b{30, 2, 2, 2};
  // 920x736 at scale 1: room 1280-4-32 = 1244 by 800-32-32 = 736: fits.
  LauncherPlacement p = launcher_place_window(920, 736, 1.0f, &area, b);
  EXPECT_FALSE(p.maximise);
  EXPECT_EQ(p.w, 920);
  EXPECT_EQ(p.h, 736);
  EXPECT_EQ(p.x, 100 + 2 + (1280 - 924) / 2);
  EXPECT_EQ(p.y, 50 + 30 + (800 - 768) / 2);
  // At scale 2 the target 1840x1472 does not fit: room with m = 64 is
  // 1212 by 704; the window is centred at that size and maximised.
  p = launcher_place_window(920, 736, 2.0f, &area, b);
  EXPECT_TRUE(p.maximise);
  EXPECT_EQ(p.w, 1212);
  EXPECT_EQ(p.h, 704);
  EXPECT_EQ(p.x, 100 + 2 + (1280 - 1216) / 2);
  EXPECT_EQ(p.y, 50 + 30 + (800 - 736) / 2);
  // A scale that is not positive counts as 1; no area: the size alone.
  p = launcher_place_window(400, 300, 0.0f, nullptr, b);
  EXPECT_EQ(p.w, 400);
  EXPECT_EQ(p.h, 300);
  EXPECT_FALSE(p.maximise);
  // A window larger than the area is never placed above or left of it.
  LauncherArea tiny{10, 20, 90, 70};
  p = launcher_place_window(400, 300, 1.0f, &tiny, b);
  EXPECT_GE(p.x, 12);
  EXPECT_GE(p.y, 50);
}

TEST(LauncherMetrics, ForcedScaleAndLogicalSize) {
  struct Case {
    const char *force;
    float reported;
    int points_w, pixel_w;
    float display;
    int logical_w;
  } cases[] = {
      {nullptr, 0.0f, 1000, 1000, 1.0f, 1000},  // no scale anywhere: 1
      {"1", 1.5f, 1000, 1000, 1.5f, 666},       // 1 changes nothing
      {"5", 1.5f, 1000, 1000, 1.5f, 666},       // above 4 changes nothing
      {"2", 1.5f, 1000, 1000, 2.0f, 500},       // 2 replaces the display's 1.5
      {"2", 0.0f, 1000, 1000, 2.0f, 500},       // and a display reporting none
      {"", 2.0f, 1000, 2000, 2.0f, 1000},       // the system scales the window itself
      {"4", 1.0f, 800, 800, 4.0f, 200},
  };
  for (const Case &c : cases) {
    LauncherMetrics m = launcher_compute_metrics(c.points_w, 600, c.pixel_w, 1200, c.reported, c.force);
    EXPECT_FLOAT_EQ(m.display_scale, c.display) << (c.force ? c.force : "unset");
    EXPECT_EQ(m.logical_width, c.logical_w) << (c.force ? c.force : "unset");
    EXPECT_FLOAT_EQ(m.content_scale, (float)c.points_w / (float)c.logical_w);
  }
}

TEST(LauncherTextureKey, ToleranceAgainstTheTopLeftPixel) {
  // Key colour 10,20,30; the pixels differ from it by 0, 1, 5 and 40.
  std::vector<unsigned char> base = {10, 20, 30, 255, 10, 20, 30, 255, 11, 19, 30, 255,
                                     15, 20, 25, 255, 50, 20, 30, 255, 10, 20, 30, 128};
  struct Case {
    int tolerance;
    std::vector<int> alpha;
  } cases[] = {
      {-1, {255, 255, 255, 255, 255, 128}},
      {0, {0, 0, 255, 255, 255, 0}},
      {1, {0, 0, 0, 255, 255, 0}},
      {5, {0, 0, 0, 0, 255, 0}},
      {40, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> px = base;
    launcher_colour_key(px.data(), 3, 2, c.tolerance);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(px[4 * i + 3], c.alpha[i]) << "tolerance " << c.tolerance << " pixel " << i;
  }
}

TEST(LauncherImage, UndecodableAndMissingFilesGiveNothing) {
  TempDir tmp("launcher_img");
  std::string junk = tmp.path + "/junk.png";
  ASSERT_TRUE(write_text_file(junk, "not an image"));
  int w = 7, h = 7;
  EXPECT_EQ(launcher_image_load_rgba(junk.c_str(), &w, &h), nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(launcher_image_load_rgba("", nullptr, nullptr), nullptr);
  EXPECT_EQ(launcher_image_load_rgba(nullptr, &w, &h), nullptr);
  LauncherTexture t = launcher_texture_load(junk.c_str());
  EXPECT_EQ(t.gl_name, 0u);
  EXPECT_EQ(t.width, 0);
  launcher_texture_free(&t);
  launcher_texture_free(nullptr);
  launcher_image_free(nullptr);
}

std::string marks(const char *rur, const char *psx) {
  ScopedEnv env;
  env.Set("RUR_BOOT_TIMING", rur);
  env.Set("PSX_LAUNCHER_BOOT_TIMING", psx);
  launcher_boot_timing_reset();
  testing::internal::CaptureStderr();
  launcher_boot_timing_mark("rui:first");
  launcher_boot_timing_mark(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  launcher_boot_timing_reset();
  return err;
}

TEST(LauncherBootTiming, TheSwitchAndTheLines) {
  EXPECT_EQ(marks(nullptr, nullptr), "");
  EXPECT_EQ(marks("0", nullptr), "");
  EXPECT_EQ(marks("", nullptr), "");
  // The older name is read first.
  std::string on = marks("0", "1");
  std::vector<std::string> l = lines_of(on);
  ASSERT_EQ(l.size(), 2u) << on;
  EXPECT_EQ(l[0].rfind("[boot-timing] +", 0), 0u);
  EXPECT_NE(l[0].find(" ms  total "), std::string::npos);
  EXPECT_NE(l[0].find(" ms  rui:first"), std::string::npos);
  EXPECT_EQ(l[1].substr(l[1].size() - 5), "ms  ?");
  EXPECT_EQ(lines_of(marks("yes", nullptr)).size(), 2u);
  EXPECT_EQ(marks("1", "0"), "");  // the older name says off
}

}  // namespace

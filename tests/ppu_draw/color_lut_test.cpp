// Screen-style colour tables: the published samples of each style, the
// mapping of finished pixels and the TARVEX_SCREEN rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/env_switches.h"
#include "snes/video/color_lut.h"

namespace {

class ColorLutTest : public ::testing::Test {
 protected:
  void TearDown() override {
    env_switch_forget(kEnvScreen);
    snes_color_lut_setup_kind(kScreenRaw);
  }
  // The mapped pixel of a 15-bit colour given as an 0x00RRGGBB pixel whose
  // channels' top five bits are the colour's.
  static uint32_t Map(uint32_t pixel) {
    uint32_t out = 0;
    snes_color_lut_map(&pixel, &out, 1);
    return out;
  }
};

TEST_F(ColorLutTest, SamplesOfEveryStyle) {
  struct Case {
    int style;
    uint32_t black, white, red;
  };
  const Case cases[] = {
      {kScreenCrt, 0x0D0D0D, 0xF6F6F6, 0xEF270D},
      {kScreenComposite, 0x1D1D1D, 0xF4F4F4, 0},
      {kScreenTrinitron, 0x070707, 0xF9F9F9, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(snes_color_lut_kind_name(c.style));
    ASSERT_EQ(snes_color_lut_setup_kind(c.style), 1u);
    EXPECT_EQ(snes_color_lut_active(), 1);
    EXPECT_EQ(Map(0x000000), c.black);
    EXPECT_EQ(Map(0xFFFFFF), c.white);
    if (c.red) { EXPECT_EQ(Map(0xF80000), c.red); }
  }
  ASSERT_EQ(snes_color_lut_setup_kind(kScreenTrinitron), 1u);
  EXPECT_EQ(Map(0xF80000) >> 16, 0xFFu);  // trinitron's red reaches 255
}

TEST_F(ColorLutTest, MappingKeepsTheTopByteAndUsesTheTopFiveBits) {
  ASSERT_EQ(snes_color_lut_setup_kind(kScreenCrt), 1u);
  EXPECT_EQ(Map(0xAB000000) >> 24, 0xABu);
  EXPECT_EQ(Map(0x07070707) & 0xFFFFFF, Map(0) & 0xFFFFFF);  // the low three bits do not count
  // In place and in a second buffer alike.
  std::vector<uint32_t> px = {0xFF0000FF, 0x1200FF00, 0x00FFFFFF};
  std::vector<uint32_t> copy(3);
  snes_color_lut_map(px.data(), copy.data(), 3);
  snes_color_lut_map(px.data(), px.data(), 3);
  EXPECT_EQ(px, copy);
  EXPECT_EQ(copy[2], 0xF6F6F6u);
  // Off: a copy as it is.
  snes_color_lut_setup_kind(kScreenRaw);
  EXPECT_EQ(snes_color_lut_active(), 0);
  EXPECT_EQ(Map(0x12345678), 0x12345678u);
}

TEST_F(ColorLutTest, SetupResultsAndNames) {
  EXPECT_EQ(snes_color_lut_setup_kind(kScreenRaw), 0u);
  EXPECT_EQ(snes_color_lut_setup_kind(4), 0xFFFFFFFFu);
  EXPECT_EQ(snes_color_lut_setup_kind(-1), 0xFFFFFFFFu);
  EXPECT_EQ(snes_color_lut_active(), 0);
  int style = -1;
  EXPECT_EQ(snes_color_lut_kind_from_name("composite", &style), 1);
  EXPECT_EQ(style, kScreenComposite);
  EXPECT_EQ(snes_color_lut_kind_from_name("CRT", &style), 0);  // lower case only
  EXPECT_EQ(snes_color_lut_kind_from_name(nullptr, &style), 0);
  EXPECT_EQ(snes_color_lut_kind_from_name("raw", nullptr), 0);
  EXPECT_STREQ(snes_color_lut_kind_name(kScreenCrt), "CRT");
  EXPECT_STREQ(snes_color_lut_kind_name(kScreenTrinitron), "Trinitron");
  EXPECT_STREQ(snes_color_lut_kind_name(9), "Raw");
}

TEST_F(ColorLutTest, EnvironmentSwitch) {
  struct Case {
    const char *value;
    uint32_t result;
    int active_after;  // with crt active before
  };
  const Case cases[] = {
      {nullptr, 0, 1}, {"", 0, 1}, {"raw", 0, 1}, {"sepia", 0, 1}, {"composite", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ASSERT_EQ(snes_color_lut_setup_kind(kScreenCrt), 1u);
    env_switch_set(kEnvScreen, c.value);
    EXPECT_EQ(snes_color_lut_setup(), c.result);
    EXPECT_EQ(snes_color_lut_active(), c.active_after);
    // "raw" leaves the earlier style (crt) in the table.
    EXPECT_EQ(Map(0), c.result ? 0x1D1D1Du : 0x0D0D0Du);
  }
}

TEST_F(ColorLutTest, MatrixSteps) {
  const double xy[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  double m[9], inv[9];
  rgb_to_xyz(m, xy);
  // White (1, 1, 1) lands on the white point with Y = 1.
  EXPECT_NEAR(m[3] + m[4] + m[5], 1.0, 1e-12);
  EXPECT_NEAR((m[0] + m[1] + m[2]) / (m[0] + m[1] + m[2] + 1 + m[6] + m[7] + m[8]), 0.3127, 1e-9);
  EXPECT_NEAR(m[0], 0.4124, 1e-3);  // the well-known sRGB matrix
  EXPECT_NEAR(m[4], 0.7152, 1e-3);
  mat_inverse(inv, m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      double v = 0;
      for (int k = 0; k < 3; k++) v += m[r * 3 + k] * inv[k * 3 + c];
      EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-12);
    }
}

}  // namespace

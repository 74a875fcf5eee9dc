// TARVEX_LAYER_MASK: read at the first PpuBeginDrawing of a switch setting;
// later calls do not read the environment again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/env_switches.h"
#include "snes/video/ppu_render.h"

namespace {

struct MaskCase {
  const char *value;  // null: unset
  int mask;
};

void PrintTo(const MaskCase &c, std::ostream *os) { *os << (c.value ? c.value : "(unset)"); }

class LayerMaskEnvTest : public ::testing::TestWithParam<MaskCase> {
 protected:
  void TearDown() override {
    unsetenv("TARVEX_LAYER_MASK");
    env_switches_reset();
    g_snes_ppu_dbg_layer_mask = 0xFF;
  }
};

TEST_P(LayerMaskEnvTest, ParsedOnceInCNotation) {
  const MaskCase &c = GetParam();
  g_snes_ppu_dbg_layer_mask = 0xFF;
  env_switch_set(kEnvLayerMask, c.value);
  PpuBeginDrawing(nullptr, nullptr, 0, 0);
  EXPECT_EQ(g_snes_ppu_dbg_layer_mask, c.mask);
  setenv("TARVEX_LAYER_MASK", "3", 1);  // later calls do not read it again
  PpuBeginDrawing(nullptr, nullptr, 0, 0);
  EXPECT_EQ(g_snes_ppu_dbg_layer_mask, c.mask);
}

TEST_F(LayerMaskEnvTest, TheEnvironmentIsReadOnceUntilTheTableIsForgotten) {
  g_snes_ppu_dbg_layer_mask = 0xFF;
  setenv("TARVEX_LAYER_MASK", "0x0C", 1);
  env_switches_reset();
  PpuBeginDrawing(nullptr, nullptr, 0, 0);
  EXPECT_EQ(g_snes_ppu_dbg_layer_mask, 0x0C);
  setenv("TARVEX_LAYER_MASK", "5", 1);
  PpuBeginDrawing(nullptr, nullptr, 0, 0);
  EXPECT_EQ(g_snes_ppu_dbg_layer_mask, 0x0C);
}

INSTANTIATE_TEST_SUITE_P(Table, LayerMaskEnvTest,
                         ::testing::Values(MaskCase{nullptr, 255}, MaskCase{"", 255},
                                           MaskCase{"0x0E", 14}, MaskCase{"7", 7},
                                           MaskCase{"010", 8}, MaskCase{"0x1FF", 255},
                                           MaskCase{"0x113", 0x13}, MaskCase{"abc", 0}));

}  // namespace

// The widescreen shadow world: nothing happens without a layer set up; the
// game's tilemap writes land in their world cells; prefills, forced tiles and
// the margin tile lookup with its fold and blank rules.
#include <gtest/gtest.h>

#include "platform/env_switches.h"
#include "snes/video/ppu.h"
#include "snes/video/ws_shadow.h"

namespace {

class WsShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WsShadowReset();
    ppu = ppu_init();
    ASSERT_NE(ppu, nullptr);
    ppu->bgsc[0] = 0x04;  // BG1 map at word $0400, 32 x 32
    // The counters are the process's: each test counts from where it began.
    for (int l = 0; l < 2; l++) WsShadowGetMarginStats(l, base[l]);
  }
  // The margin counters of a layer since the test began.
  void Stats(int layer, uint64_t out[12]) {
    WsShadowGetMarginStats(layer, out);
    for (int i = 0; i < 12; i++) out[i] -= base[layer][i];
  }
  uint64_t base[2][12];
  void TearDown() override {
    WsShadowReset();
    WsShadowFrame(ppu);  // nothing requested: every layer leaves the frame
    ppu_free(ppu);
  }
  Ppu *ppu = nullptr;
};

TEST_F(WsShadowTest, NothingWithoutALayer) {
  WsShadowFrame(ppu);
  WsShadowOnVramWrite(0x0405, 0x1234);
  EXPECT_EQ(WsShadowLayerActive(0), 0);
  EXPECT_EQ(WsShadowLayerActive(1), 0);
  EXPECT_EQ(WsShadowLayerActive(2), 0);
  EXPECT_EQ(WsShadowTile(0, -8, 0, 0, 0x0400, 0x55), 0x55);
}

TEST_F(WsShadowTest, TilemapWriteLandsInItsWorldCell) {
  WsShadowSetWorld(0, 256, 0);
  WsShadowOnVramWrite(0x0405, 0x1234);  // before the frame step: not live yet
  uint16_t e = 0;
  EXPECT_EQ(WsShadowLookupWorldTile(0, 37, 0, &e), 0);
  WsShadowFrame(ppu);
  ASSERT_EQ(WsShadowLayerActive(0), 1);
  for (int i = 0; i < 1024; i++) ppu->vram[0x0400 + i] = 0;
  WsShadowOnVramWrite(0x0405, 0x1234);
  ASSERT_EQ(WsShadowLookupWorldTile(0, 37, 0, &e), 1);
  EXPECT_EQ(e, 0x1234);
  EXPECT_EQ(WsShadowDebugCell(0, 37, 0, &e), 1);  // from the game, not a prefill
  WsShadowOnVramWrite(0x0405 + 3 * 32, 0x0042);   // tilemap row 3
  EXPECT_EQ(WsShadowLookupWorldTile(0, 37, 3, &e), 1);
  EXPECT_EQ(e, 0x0042);
  WsShadowOnVramWrite(0x0800, 0x7777);  // not BG1's map
  EXPECT_EQ(WsShadowLookupWorldTile(0, 32, 0, &e), 1);  // the frame's capture of cell (32, 0)
  EXPECT_EQ(e, 0);
  // The margin lookup serves the world's cell for a margin tile: screen x
  // 296 is world column (296 + 256) / 8 = 69, not captured (the window is
  // columns 32-63).
  EXPECT_EQ(WsShadowTile(0, 296, 0, 0, 0x0400, 0x99), 0x99);
  WsShadowForceTile(0, 69, 0, 0x0ABC);
  EXPECT_EQ(WsShadowTile(0, 296, 0, 0, 0x0400, 0x99), 0x0ABC);
  EXPECT_EQ(WsShadowTile(0, 100, 0, 0, 0x0400, 0x99), 0x99);  // inside the picture: the live entry
  uint64_t stats[12];
  Stats(0, stats);
  EXPECT_EQ(stats[2], 1u);  // one east hit
  EXPECT_EQ(stats[3], 1u);  // one east miss
  // Without another request the layer leaves the next frame.
  WsShadowFrame(ppu);
  EXPECT_EQ(WsShadowLayerActive(0), 0);
}

TEST_F(WsShadowTest, PrefillsAndForcedTiles) {
  WsShadowSetWorld(1, 0, 0);
  WsShadowPrefillTile(1, 500, 10, 0x0011);
  uint16_t e = 0;
  EXPECT_EQ(WsShadowDebugCell(1, 500, 10, &e), 2);
  EXPECT_EQ(e, 0x0011);
  WsShadowPrefillTile(1, 500, 10, 0x0022);  // replaces a prefill
  EXPECT_EQ(WsShadowDebugCell(1, 500, 10, &e), 2);
  EXPECT_EQ(e, 0x0022);
  WsShadowForceTile(1, 500, 10, 0x0033);
  EXPECT_EQ(WsShadowDebugCell(1, 500, 10, &e), 1);
  WsShadowPrefillTile(1, 500, 10, 0x0044);  // a real entry is not replaced by a prefill
  EXPECT_EQ(WsShadowDebugCell(1, 500, 10, &e), 1);
  EXPECT_EQ(e, 0x0033);
  WsShadowPrefillTile(1, 5000, 10, 0x0055);  // outside the world: only counted
  WsShadowForceTile(1, 10, 600, 0x0055);
  uint64_t stats[12];
  Stats(1, stats);
  EXPECT_EQ(stats[4], 2u);
  EXPECT_EQ(stats[5], 1u);
  WsShadowInvalidateTile(1, 500, 10);
  EXPECT_EQ(WsShadowDebugCell(1, 500, 10, &e), 0);
  WsShadowGetMarginStats(7, stats);
  EXPECT_EQ(stats[4], 0u);
}

TEST_F(WsShadowTest, SetterRanges) {
  WsShadowSetWorld(0, 0, 0);
  WsShadowSetBlankTile(0, 0xFFFF);
  WsShadowFrame(ppu);
  // A margin tile with no world cell (west of world column 0) and no fold:
  // the blank tile.
  EXPECT_EQ(WsShadowTile(0, -8, 0, 0, 0x07FF, 0x99), 0xFFFF);
  WsShadowSetBlankTile(0, 0x10000);  // out of range: none
  EXPECT_EQ(WsShadowTile(0, -8, 0, 0, 0x07FF, 0x99), 0x99);
  WsShadowSetWestKeep(0, 40);
  WsShadowSetEastKeep(0, -1);
  WsShadowSetRespectGameWrites(0, 300);
  WsShadowSetScroll(0, 12, 34);
  EXPECT_EQ(WsShadowScrollX(0), 12);
  EXPECT_EQ(WsShadowPresentWorldY(0), 0);  // without retained history: the world Y
  WsShadowSetRetainHistory(0, 1);
  EXPECT_EQ(WsShadowPresentWorldY(0), 34);
}

TEST_F(WsShadowTest, PeriodicRowFoldsAWestTile) {
  for (int c = 0; c < 32; c++) {
    ppu->vram[0x0400 + c] = uint16_t(0x100 + c % 8);     // row 0 repeats every 8
    ppu->vram[0x0400 + 1024 + c] = uint16_t(0x100 + c % 8);
  }
  WsShadowSetPeriodicFold(0);
  WsShadowFrame(ppu);
  ASSERT_EQ(WsShadowLayerActive(0), 1);
  // The west margin tile is map column 63 (second screen, column 31): it
  // folds to the entry eight columns on, column 7.
  EXPECT_EQ(WsShadowTile(0, -8, 0, 0, uint16_t(0x0400 + 1024 + 31), 0xEEEE), 0x107);
  EXPECT_EQ(WsShadowTile(0, -16, 0, 0, uint16_t(0x0400 + 1024 + 30), 0xEEEE), 0x106);
  uint64_t stats[12];
  Stats(0, stats);
  EXPECT_EQ(stats[6], 2u);  // west folds
  // A row that does not repeat falls back to the live entry.
  for (int c = 0; c < 32; c++) ppu->vram[0x0400 + 32 + c] = uint16_t(c * 3);
  EXPECT_EQ(WsShadowTile(0, -8, 8, 0, uint16_t(0x0400 + 1024 + 32 + 31), 0xEEEE), 0xEEEE);
}

// With retained history the window is written at the estimated vertical
// step, west history is kept, and each estimate can be logged.
TEST_F(WsShadowTest, RetainedHistoryCapture) {
  for (int i = 0; i < 1024; i++) ppu->vram[0x0400 + i] = uint16_t(0x100 + i);
  env_switch_set(kEnvWsYlog, "1");
  testing::internal::CaptureStderr();
  WsShadowSetRetainHistory(0, 1);
  WsShadowSetWorld(0, 0, 0);
  WsShadowFrame(ppu);
  uint16_t e = 0;
  ASSERT_EQ(WsShadowLookupWorldTile(0, 3, 2, &e), 1);
  EXPECT_EQ(e, 0x100 + 2 * 32 + 3);
  WsShadowSetWorld(0, 0, 8);  // one tile row further down
  WsShadowFrame(ppu);
  // The moved world row placed the second window: world row 3 holds
  // tilemap row 3 again.
  ASSERT_EQ(WsShadowLookupWorldTile(0, 3, 3, &e), 1);
  EXPECT_EQ(e, 0x100 + 3 * 32 + 3);
  // A scene that moves up a row while the world row stays: the content
  // comparison finds the step and the window follows it, so world row 3
  // keeps the same tile.
  for (int i = 0; i < 1024 - 32; i++) ppu->vram[0x0400 + i] = ppu->vram[0x0400 + i + 32];
  WsShadowSetWorld(0, 0, 8);
  WsShadowFrame(ppu);
  const std::string log = testing::internal::GetCapturedStderr();
  env_switch_set(kEnvWsYlog, nullptr);
  EXPECT_NE(log.find("[ws_ylog] est=1 "), std::string::npos) << log;
  EXPECT_NE(log.find(" world_dty=1 apply=0 "), std::string::npos) << log;
  EXPECT_NE(log.find(" world_dty=0 apply=1 "), std::string::npos) << log;
  ASSERT_EQ(WsShadowLookupWorldTile(0, 3, 3, &e), 1);
  EXPECT_EQ(e, 0x100 + 3 * 32 + 3);
  // Prefills are refused while history is kept; west viewport tiles are not.
  WsShadowPrefillTile(0, 1000, 5, 0x0111);
  EXPECT_EQ(WsShadowDebugCell(0, 1000, 5, &e), 0);
}

TEST_F(WsShadowTest, ViewportScore) {
  uint16_t a[32 * 32] = {}, b[32 * 32] = {};
  uint8_t ac[32 * 32] = {}, bc[32 * 32] = {};
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      a[r * 32 + c] = uint16_t(r * 8 + c + 1);
      ac[r * 32 + c] = 1;
      if (r >= 1) {
        b[(r - 1) * 32 + c] = a[r * 32 + c];  // b is a moved up one row
        bc[(r - 1) * 32 + c] = 1;
      }
    }
  int cmp = 0;
  EXPECT_EQ(ScoreLiveViewportDy(a, ac, 8, 8, 0, b, bc, 8, 7, 0, 1, &cmp), 2 * 56);
  EXPECT_EQ(cmp, 56);
  EXPECT_LT(ScoreLiveViewportDy(a, ac, 8, 8, 0, b, bc, 8, 7, 0, 0, &cmp), 2 * 56);
  EXPECT_EQ(ScoreLiveViewportDy(a, ac, 3, 8, 0, b, bc, 3, 7, 0, 1, &cmp), -1);  // fewer than 4 columns
}

}  // namespace

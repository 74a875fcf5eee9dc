// Background layer drawers, BG modes 0 to 7.
#include <string>

#include "ppu_draw_fixture.h"

using namespace ppu_test;

namespace {

// ---- Layer order of every BG mode --------------------------------------------

// One thing that can own column 0: a BG layer tile (with or without its
// priority bit) or a sprite of a priority.
struct Item {
  int layer;  // 0-3 BG1-BG4, 4 sprite
  int prio;   // BG: 0/1; sprite: 0-3
};

std::string Name(const Item &it) {
  if (it.layer == 4) return "S" + std::to_string(it.prio);
  return std::to_string(it.layer + 1) + (it.prio ? "H" : "L");
}

struct OrderCase {
  const char *name;
  int bgmode;
  int bpp[4];
  std::vector<Item> frontToBack;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class LayerOrderTest : public PpuDrawTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  void Place(const OrderCase &c, const Item &it) {
    if (it.layer == 4) {
      ppu->tm |= 0x10;
      SetSprite(ppu, 0, 0, 0, 1, 4, it.prio);
      return;
    }
    ppu->tm |= uint8_t(1 << it.layer);
    SetMap(it.layer, 0, 0, MapEntry(1, 1, it.prio != 0));
    (void)c;
  }
  uint16_t DrawOnly(const OrderCase &c, std::initializer_list<Item> items) {
    Layout(c.bgmode);
    ppu->tm = 0;
    for (int l = 0; l < 4; l++) SetMap(l, 0, 0, 0);
    HideSprites(ppu);
    for (const Item &it : items) Place(c, it);
    Draw(1);
    return Main(0);
  }
};

TEST_P(LayerOrderTest, EachItemCoversAllLaterOnes) {
  const OrderCase &c = GetParam();
  Layout(c.bgmode);
  for (int l = 0; l < 4; l++)
    if (c.bpp[l]) Solid(l, 1, c.bpp[l], 1);
  PutSolidTile(ppu, 16, 4, 1);  // sprite tile 1 at name base 0
  const auto &v = c.frontToBack;
  for (size_t i = 0; i < v.size(); i++) {
    const uint16_t alone = DrawOnly(c, {v[i]});
    ASSERT_NE(alone, kPpuBackdropEntry) << c.name << " " << Name(v[i]) << " draws nothing";
    for (size_t j = i + 1; j < v.size(); j++) {
      if (v[i].layer == v[j].layer) continue;  // one map entry / one sprite plays each layer
      EXPECT_EQ(DrawOnly(c, {v[i], v[j]}), alone)
          << c.name << ": " << Name(v[i]) << " should cover " << Name(v[j]);
    }
  }
}

const Item S3{4, 3}, S2{4, 2}, S1{4, 1}, S0{4, 0};
const Item B1H{0, 1}, B1L{0, 0}, B2H{1, 1}, B2L{1, 0}, B3H{2, 1}, B3L{2, 0}, B4H{3, 1}, B4L{3, 0};

INSTANTIATE_TEST_SUITE_P(
    Modes, LayerOrderTest,
    ::testing::Values(
        OrderCase{"mode 0", 0, {2, 2, 2, 2}, {S3, B1H, B2H, S2, B1L, B2L, S1, B3H, B4H, S0, B3L, B4L}},
        OrderCase{"mode 1", 1, {4, 4, 2, 0}, {S3, B1H, B2H, S2, B1L, B2L, S1, B3H, S0, B3L}},
        OrderCase{"mode 1 BG3 front", 9, {4, 4, 2, 0}, {B3H, S3, B1H, B2H, S2, B1L, B2L, S1, S0, B3L}},
        OrderCase{"mode 2", 2, {4, 4, 0, 0}, {S3, B1H, S2, B2H, S1, B1L, S0, B2L}},
        OrderCase{"mode 3", 3, {8, 4, 0, 0}, {S3, B1H, S2, B2H, S1, B1L, S0, B2L}},
        OrderCase{"mode 4", 4, {8, 2, 0, 0}, {S3, B1H, S2, B2H, S1, B1L, S0, B2L}},
        OrderCase{"mode 5", 5, {4, 2, 0, 0}, {S3, B1H, S2, B2H, S1, B1L, S0, B2L}},
        OrderCase{"mode 6", 6, {4, 0, 0, 0}, {S3, B1H, S2, S1, B1L, S0}}),
    [](const ::testing::TestParamInfo<OrderCase> &info) {
      std::string n = info.param.name;
      for (char &ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// ---- Mode 0 and 1 golden pixels -----------------------------------------------

TEST_F(PpuDrawTest, Mode0LayersUseTheirOwnPaletteBlocks) {
  Layout(0);
  ppu->tm = 0x0F;
  for (int l = 0; l < 4; l++) {
    Columns(l, 1, 2, {1, 2, 3, 1, 2, 3, 1, 2});
    SetMap(l, l, 0, MapEntry(1, l + 1));
  }
  ppu->cgram[37] = Bgr(3, 6, 9);
  Draw(1);
  // BG n, palette n + 1: index 32 (n - 1) + 4 (n + 1) + pixel.
  EXPECT_EQ(Main(0) & 0xFF, 0 + 4 + 1);
  EXPECT_EQ(Main(10) & 0xFF, 32 + 8 + 3);
  EXPECT_EQ(Main(17) & 0xFF, 64 + 12 + 2);
  EXPECT_EQ(Main(31) & 0xFF, 96 + 16 + 2);
  EXPECT_EQ(Main(8), 0x7100 + 32 + 8 + 1);  // BG2 palette 2 colour 1
  EXPECT_EQ(Main(40), kPpuBackdropEntry);

  SetMap(1, 1, 0, MapEntry(1, 1));
  Draw(1);
  EXPECT_EQ(Main(8) & 0xFF, 37);  // BG2 palette 1 colour 1
  EXPECT_EQ(Pixel(1, 8), Px(Bgr(3, 6, 9)));
}

TEST_F(PpuDrawTest, Mode0Bg3CoversBg4AtEqualPriority) {
  Layout(0);
  ppu->tm = 0x0C;
  Solid(2, 1, 2, 1);
  Solid(3, 1, 2, 2);
  for (bool prio : {false, true}) {
    SetMap(2, 0, 0, MapEntry(1, 0, prio));
    SetMap(3, 0, 0, MapEntry(1, 0, prio));
    Draw(1);
    EXPECT_EQ(Main(3) & 0xFF, 64 + 1) << prio;
  }
}

TEST_F(PpuDrawTest, Mode0Bg4ColourMathFollowsBg4Bit) {
  Layout(0);
  ppu->tm = 0x08;
  Solid(3, 1, 2, 1);
  FillLayer(3, MapEntry(1));
  ppu->cgram[97] = Bgr(10, 0, 0);
  ppu->fixedColor = Bgr(5, 0, 0);
  ppu->cgadsub = 0x08;  // BG4
  Draw(1);
  EXPECT_EQ(Pixel(1, 0), 123u << 16);
  ppu->cgadsub = 0x02;  // BG2 only
  Draw(1);
  EXPECT_EQ(Pixel(1, 0), 82u << 16);
}

TEST_F(PpuDrawTest, Mode1FourBppPaletteAndFlips) {
  Layout(1);
  ppu->tm = 0x01;
  TileGrid g = {};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) g[y][x] = uint8_t(x + 1 + (y == 0 ? 8 : 0));  // row 0: 9..15,0
  Tile(0, 1, 4, g);
  SetMap(0, 0, 0, MapEntry(1, 3));
  SetMap(0, 1, 0, MapEntry(1, 3, false, true));         // horizontal flip
  SetMap(0, 2, 0, MapEntry(1, 3, false, false, true));  // vertical flip
  Draw(1);  // line 1 shows layer row 1
  EXPECT_EQ(Main(0), 0x8000 + 48 + 1);
  EXPECT_EQ(Main(7), 0x8000 + 48 + 8);
  EXPECT_EQ(Main(8), 0x8000 + 48 + 8);
  EXPECT_EQ(Main(15), 0x8000 + 48 + 1);
  EXPECT_EQ(Main(16), 0x8000 + 48 + 1);  // row 6 of the tile
  Draw(7);  // layer row 7: the flipped tile shows row 0
  EXPECT_EQ(Main(16), 0x8000 + 48 + 9);
  EXPECT_EQ(Main(23), kPpuBackdropEntry);  // pixel 16 of row 0 is 0
}

TEST_F(PpuDrawTest, Mode1Bg3PriorityBit) {
  Layout(1);
  ppu->tm = 0x15;
  Solid(0, 1, 4, 1);
  Solid(2, 1, 2, 2);
  PutSolidTile(ppu, 16, 4, 3);
  SetMap(0, 0, 0, MapEntry(1, 0, true));
  SetMap(2, 0, 0, MapEntry(1, 0, true));
  SetMap(2, 1, 0, MapEntry(1, 0, true));
  SetSprite(ppu, 0, 8, 0, 1, 4, 3);
  Draw(1);
  EXPECT_EQ(Main(0) >> 8, 0xC0);  // BG1 high covers BG3 high (0x32xx)
  EXPECT_EQ(Main(8) >> 8, 0xE4);  // sprite of priority 3 covers BG3
  ppu->bgmode = 0x09;
  Draw(1);
  EXPECT_EQ(Main(0), 0xF202);
  EXPECT_EQ(Main(8), 0xF202);
}

TEST_F(PpuDrawTest, ScrollAndSixtyFourWideMap) {
  Layout(1);
  ppu->tm = 0x01;
  ppu->bgsc[0] = uint8_t((kMap[0] >> 8) | 1);  // 64 x 32
  Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  Columns(0, 2, 4, {9, 9, 9, 9, 9, 9, 9, 9});
  SetMap(0, 0, 0, MapEntry(1));
  ppu->vram[kMap[0] + 1024] = MapEntry(2);  // tile column 32: the right screen
  ppu->bgHofs[0] = 3;
  Draw(1);
  EXPECT_EQ(Main(0) & 0xFF, 4);
  EXPECT_EQ(Main(4) & 0xFF, 8);
  EXPECT_EQ(Main(5), kPpuBackdropEntry);
  ppu->bgHofs[0] = 256;
  Draw(1);
  EXPECT_EQ(Main(0) & 0xFF, 9);
  EXPECT_EQ(Main(8), kPpuBackdropEntry);
  // Vertical scroll: line 1 with VOFS 7 reads layer row 8, tile row 1.
  ppu->bgHofs[0] = 0;
  ppu->bgVofs[0] = 7;
  SetMap(0, 0, 1, MapEntry(2));
  Draw(1);
  EXPECT_EQ(Main(0) & 0xFF, 9);
}

TEST_F(PpuDrawTest, SixteenPixelTiles) {
  Layout(1);
  ppu->bgmode = 0x11;  // BG1 16x16
  ppu->tm = 0x01;
  Solid(0, 1, 4, 1);
  Solid(0, 2, 4, 2);
  Solid(0, 17, 4, 3);
  Solid(0, 18, 4, 4);
  SetMap(0, 0, 0, MapEntry(1));
  SetMap(0, 1, 0, MapEntry(1, 0, false, true));  // flipped: halves swap
  Draw(1);
  EXPECT_EQ(Main(0) & 0xFF, 1);
  EXPECT_EQ(Main(8) & 0xFF, 2);
  EXPECT_EQ(Main(16) & 0xFF, 2);
  EXPECT_EQ(Main(24) & 0xFF, 1);
  Draw(9);
  EXPECT_EQ(Main(0) & 0xFF, 3);
  EXPECT_EQ(Main(15) & 0xFF, 4);
}

// Runs of one 16-pixel entry, plain and flipped, scrolled and cut by a
// window so that runs start and end inside a tile: every column shows its
// own pixel.
TEST_F(PpuDrawTest, SixteenPixelTileRunsAcrossWindowEdges) {
  Layout(1);
  ppu->bgmode = 0x11;  // BG1 16x16
  ppu->tm = 0x01;
  ppu->tmw = 0x01;
  ppu->wsel[0] = 0x02;  // BG1 W1: columns 37..200 hidden
  ppu->wh[0] = 37, ppu->wh[1] = 200;
  ppu->bgHofs[0] = 5;
  Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  Columns(0, 2, 4, {9, 10, 11, 12, 13, 14, 15, 1});
  auto flipped = [](int tx) { return tx % 5 >= 3; };
  for (int tx = 0; tx < 32; tx++) SetMap(0, tx, 0, MapEntry(1, 0, false, flipped(tx)));
  Draw(1);
  for (int x = 0; x < 256; x++) {
    if (x >= 37 && x <= 200) {
      EXPECT_EQ(Main(x), kPpuBackdropEntry) << x;
      continue;
    }
    const int w = x + 5;
    const int c = flipped((w >> 4) & 31) ? 15 - (w & 15) : (w & 15);  // column in the unflipped tile
    const int expected = c < 8 ? c + 1 : (c == 15 ? 1 : c + 1);
    EXPECT_EQ(Main(x) & 0xFF, expected) << x;
  }
}

TEST_F(PpuDrawTest, MosaicBlocks) {
  Layout(1);
  ppu->tm = 0x01;
  TileGrid g;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) g[y][x] = uint8_t(1 + x + (y & 1) * 8);
  Tile(0, 1, 4, g);
  FillLayer(0, MapEntry(1));
  ppu->mosaic = 0x31;  // size 4, BG1
  Draw(5);             // line 5 uses the block's first line 4
  for (int x = 0; x < 8; x++) EXPECT_EQ(Main(x) & 0xFF, 1 + (x & ~3)) << x;
  Draw(7);
  EXPECT_EQ(Main(6) & 0xFF, 1 + 4);
  ppu->mosaic = 0x30;  // size 4 but no layer enabled
  Draw(7);
  EXPECT_EQ(Main(6) & 0xFF, 1 + 6 + 8);
}

TEST_F(PpuDrawTest, MosaicSpanFromLeftMarginFormsOneBlock) {
  BindWide(16);
  Layout(1);
  ppu->tm = 0x01;
  Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  FillLayer(0, MapEntry(1));
  ppu->mosaic = 0x31;
  Draw(4);
  for (int x = -16; x <= 3; x++) EXPECT_EQ(Main(x) & 0xFF, 1) << x;  // pixel of column -16
  EXPECT_EQ(Main(4) & 0xFF, 5);
  EXPECT_EQ(Main(271) & 0xFF, 5);
}

// ---- Modes 2 to 6 ----------------------------------------------------------------

class OptTest : public PpuDrawTest {
 protected:
  void SetUpOpt(int mode) {
    Layout(mode);
    ppu->tm = 0x03;
    for (int l = 0; l < 2; l++) {
      const int bpp = mode == 4 ? (l == 0 ? 8 : 2) : 4;
      Columns(l, 1, bpp, {1, 1, 1, 1, 1, 1, 1, 1});
      Columns(l, 2, bpp, {2, 2, 2, 2, 2, 2, 2, 2});
      FillLayer(l, MapEntry(1));
      for (int tx = 0; tx < 32; tx++) SetMap(l, tx, 5, MapEntry(2));  // layer row 5 differs
    }
    SetMap(0, 9, 0, MapEntry(2));
    SetMap(1, 9, 0, MapEntry(2));
  }
  // BG3 offset entry for screen tile column `t` (1..32) in BG3 row `row`.
  void Offset(int row, int t, uint16_t v) { SetMap(2, t - 1, row, v); }
};

TEST_F(OptTest, Mode2HorizontalEntryMovesOnlyTheLayersItNames) {
  SetUpOpt(2);
  ppu->bgVofs[2] = 8;  // horizontal row 0, vertical row 1
  Offset(0, 2, 0x2000 | 56);  // screen tile 2 shows layer tile column 9 (BG1 only)
  Draw(1);
  EXPECT_EQ(Main(8) & 0xFF, 1);
  EXPECT_EQ(Main(16) & 0xFF, 2);
  EXPECT_EQ(Main(16) >> 8, 0x40);  // BG1 over BG2 at equal tile priority
  ppu->tm = 0x02;
  Draw(1);
  EXPECT_EQ(Main(16) & 0xFF, 1);  // BG2 ignores bit 13
  Offset(0, 2, 0x4000 | 56);
  Draw(1);
  EXPECT_EQ(Main(16) & 0xFF, 2);
  EXPECT_EQ(Main(16) >> 8, 0x11);
}

TEST_F(OptTest, Mode2FirstColumnKeepsLayerOffsetsAndFineScrollStays) {
  SetUpOpt(2);
  ppu->bgVofs[2] = 8;
  ppu->tm = 0x01;
  ppu->bgHofs[0] = 3;
  Offset(0, 1, 0x2000 | 69);  // coarse 64, low bits from BGHOFS
  Draw(1);
  EXPECT_EQ(Main(0) & 0xFF, 1);  // first partial tile: own offsets
  EXPECT_EQ(Main(4) & 0xFF, 1);
  EXPECT_EQ(Main(5) & 0xFF, 2);  // screen tile 1 reads layer column (5 + 67) >> 3 = 9
  EXPECT_EQ(Main(12) & 0xFF, 2);
  EXPECT_EQ(Main(13) & 0xFF, 1);
}

TEST_F(OptTest, Mode2VerticalEntryGivesLinePlusEntryPlusOne) {
  SetUpOpt(2);
  ppu->bgVofs[2] = 8;
  ppu->tm = 0x01;
  Offset(1, 3, 0x2000 | 37);  // layer row 1 + 37 + 1 = 39: tile row 4
  Offset(1, 4, 0x2000 | 38);  // layer row 1 + 38 + 1 = 40: tile row 5
  Draw(1);
  EXPECT_EQ(Main(24) & 0xFF, 1);
  EXPECT_EQ(Main(32) & 0xFF, 2);
  EXPECT_EQ(Main(40) & 0xFF, 1);
}

TEST_F(OptTest, Mode4OneRowWithDirectionBit) {
  SetUpOpt(4);
  ppu->bgVofs[2] = 8;
  ppu->tm = 0x01;
  Offset(0, 2, 0x2000 | 56);           // horizontal: layer tile column 9
  Offset(0, 3, 0xA000 | 38);           // vertical: tile row 5
  Offset(1, 4, 0x2000 | 38);           // second row is not read in mode 4
  Draw(1);
  EXPECT_EQ(Main(16) & 0xFF, 2);
  EXPECT_EQ(Main(24) & 0xFF, 2);
  EXPECT_EQ(Main(32) & 0xFF, 1);
}

TEST_F(PpuDrawTest, Mode3And4EightBitBg1AndMode4TwoBitBg2) {
  Layout(3);
  ppu->tm = 0x01;
  Columns(0, 1, 8, {200, 1, 255, 0, 0, 0, 0, 0});
  SetMap(0, 0, 0, MapEntry(1, 5));  // the palette does not apply at 8bpp
  Draw(1);
  EXPECT_EQ(Main(0), 0x4000 + 200);
  EXPECT_EQ(Main(2), 0x4000 + 255);
  EXPECT_EQ(Main(3), kPpuBackdropEntry);

  Layout(4);
  ppu->tm = 0x03;
  Columns(1, 1, 2, {0, 3, 0, 0, 0, 0, 0, 0});
  SetMap(1, 0, 0, MapEntry(1, 2));
  Draw(1);
  EXPECT_EQ(Main(0), 0x4000 + 200);  // BG1 8bpp
  EXPECT_EQ(Main(1), 0x4000 + 1);
  ppu->tm = 0x02;
  Draw(1);
  EXPECT_EQ(Main(1), 0x1100 + 2 * 4 + 3);  // BG2 2bpp, palette 2
}

TEST_F(PpuDrawTest, Mode5HiresShowsOddHalfPixelsOfSixteenWideTiles) {
  Layout(5);
  ppu->tm = 0x01;
  ppu->ts = 0x01;
  Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  Columns(0, 2, 4, {9, 10, 11, 12, 13, 14, 15, 1});
  SetMap(0, 0, 0, MapEntry(1));  // one map entry covers 16 half-pixels: tiles 1 and 2
  Draw(1);
  // Output column x shows half-pixel 2x + 1 on the main screen.
  EXPECT_EQ(Main(0) & 0xFF, 2);
  EXPECT_EQ(Main(3) & 0xFF, 8);
  EXPECT_EQ(Main(4) & 0xFF, 10);
  EXPECT_EQ(Main(7) & 0xFF, 1);
  EXPECT_EQ(Main(8), kPpuBackdropEntry);  // next map entry is empty

  // BG2 is 2bpp in mode 5.
  ppu->tm = 0x02;
  Columns(1, 1, 2, {1, 2, 3, 1, 2, 3, 1, 2});
  SetMap(1, 0, 0, MapEntry(1, 3));
  Draw(1);
  EXPECT_EQ(Main(0), 0x1100 + 12 + 2);
  EXPECT_EQ(Main(1), 0x1100 + 12 + 1);
}

TEST_F(PpuDrawTest, Mode6HiresFourBitBg1) {
  Layout(6);
  ppu->tm = 0x03;
  Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  Columns(0, 2, 4, {9, 10, 11, 12, 13, 14, 15, 1});
  Solid(1, 1, 4, 5);
  SetMap(0, 0, 0, MapEntry(1, 2));
  FillLayer(1, MapEntry(1));  // mode 6 has no BG2
  Draw(1);
  EXPECT_EQ(Main(1), 0x4000 + 32 + 4);
  EXPECT_EQ(Main(6), 0x4000 + 32 + 14);
  EXPECT_EQ(Main(8), kPpuBackdropEntry);
}

// ---- Mode 7 ----------------------------------------------------------------------

class Mode7Test : public PpuDrawTest {
 protected:
  void SetUp() override {
    PpuDrawTest::SetUp();
    ppu->bgmode = 7;
    ppu->tm = 0x01;
    ppu->m7a = 0x100;
    ppu->m7d = 0x100;
    // Tile 1: pixel (x, y) = 16 + 8y + x; tile 0: all 0xEE.
    for (int i = 0; i < 64; i++) {
      SetPix(1, i, uint8_t(16 + i));
      SetPix(0, i, 0xEE);
    }
    // Map: tile 1 at map (0, 0) and (2, 1); everything else tile 2 (blank).
    for (int i = 0; i < 128 * 128; i++) SetMapByte(i, 2);
    SetMapByte(0, 1);
    SetMapByte(128 + 2, 1);
  }
  void SetMapByte(int i, uint8_t v) { ppu->vram[i] = uint16_t((ppu->vram[i] & 0xFF00) | v); }
  void SetPix(int tile, int i, uint8_t v) {
    uint16_t &w = ppu->vram[tile * 64 + i];
    w = uint16_t((w & 0x00FF) | (v << 8));
  }
};

TEST_F(Mode7Test, IdentityMatrixShowsThePlane) {
  Draw(3);  // plane row 3
  EXPECT_EQ(Main(0), 0x5000 + 16 + 24);
  EXPECT_EQ(Main(7), 0x5000 + 16 + 31);
  EXPECT_EQ(Main(8), kPpuBackdropEntry);
  Draw(9);  // plane row 9: map row 1, tile 1 at columns 16-23
  EXPECT_EQ(Main(17), 0x5000 + 16 + 8 + 1);
}

TEST_F(Mode7Test, ScaleAndFlip) {
  ppu->m7a = 0x200;  // two plane pixels per column
  Draw(1);
  EXPECT_EQ(Main(0), 0x5000 + 16 + 8);
  EXPECT_EQ(Main(1), 0x5000 + 16 + 10);
  EXPECT_EQ(Main(4), kPpuBackdropEntry);
  ppu->m7a = 0x100;
  ppu->m7sel = 0x01;  // horizontal flip: column x shows plane column 255 - x
  Draw(1);
  EXPECT_EQ(Main(255), 0x5000 + 16 + 8);
  EXPECT_EQ(Main(248), 0x5000 + 16 + 8 + 7);
  EXPECT_EQ(Main(247), kPpuBackdropEntry);
  EXPECT_EQ(Main(0), kPpuBackdropEntry);
  ppu->m7sel = 0x02;  // vertical flip: line 1 shows plane row 254
  SetMapByte(31 * 128, 1);
  Draw(1);
  EXPECT_EQ(Main(0), 0x5000 + 16 + 6 * 8);
}

struct OutsideCase {
  uint8_t m7sel;
  uint16_t expected;
};

void PrintTo(const OutsideCase &c, std::ostream *os) { *os << "M7SEL " << int(c.m7sel); }

class Mode7OutsideTest : public Mode7Test, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(Mode7OutsideTest, BeyondThePlane) {
  ppu->m7sel = GetParam().m7sel;
  ppu->m7hofs = 1020;  // columns 4.. lie past plane column 1023
  SetMapByte(127, 1);
  Draw(1);
  EXPECT_EQ(Main(0), 0x5000 + 16 + 8 + 4);  // plane column 1020, row 1
  EXPECT_EQ(Main(5), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Mode7OutsideTest,
                         ::testing::Values(OutsideCase{0x00, 0x5000 + 16 + 8 + 1},  // wraps to (1, 1)
                                           OutsideCase{0x80, kPpuBackdropEntry},    // transparent
                                           OutsideCase{0xC0, 0x5000 + 0xEE}));      // tile 0

TEST_F(Mode7Test, BgReplacesColumnAndSpritesMergeAfter) {
  ppu->tm = 0x11;
  PutSolidTile(ppu, 0x4000, 4, 3);  // sprite tile at name base $4000
  ppu->obsel = 0x02;
  SetSprite(ppu, 0, 0, 0, 0, 4, 1);  // priority 1: in front of BG1
  SetSprite(ppu, 1, 8, 0, 0, 4, 0);  // priority 0: behind BG1, lost
  SetSprite(ppu, 2, 16, 0, 0, 4, 0);
  SetMapByte(1, 1);
  Draw(1);
  EXPECT_EQ(Main(0) >> 8, 0x64);
  EXPECT_EQ(Main(8), 0x5000 + 16 + 8);
  EXPECT_EQ(Main(16) >> 8, 0x24);  // blank plane: the sprite shows
}

// Every column of a line shows its layer column whatever the fine scroll:
// the eight-column groups that a window or the line's ends cut, those that
// reach past the line buffer's first and last entries (margins of 272), and
// whole groups, some of them transparent tiles.
TEST_F(PpuDrawTest, ScrolledLayerShowsEveryColumnOfTheLine) {
  struct Case {
    int extra, hofs;
    bool window;
  };
  const Case cases[] = {{0, 0, false},  {0, 3, false},  {0, 7, true},    {13, 5, false},
                        {13, 9, true},  {272, 0, false}, {272, 3, false}, {272, 14, true}};
  const int columns[8] = {1, 2, 0, 3, 4, 0, 5, 15};
  for (const Case &c : cases) {
    SCOPED_TRACE("margins " + std::to_string(c.extra) + ", scroll " + std::to_string(c.hofs) +
                 (c.window ? ", window" : ""));
    BindWide(c.extra);
    Layout(1);
    ppu->tm = 0x01;
    Columns(0, 1, 4, {1, 2, 0, 3, 4, 0, 5, 15});
    for (int ty = 0; ty < 32; ty++)
      for (int tx = 0; tx < 32; tx++) SetMap(0, tx, ty, MapEntry(tx % 3 ? 1 : 0, tx % 4));
    ppu->bgHofs[0] = uint16_t(c.hofs);
    ppu->tmw = c.window ? 0x01 : 0x00;
    ppu->wsel[0] = 0x02;  // BG1: window 1
    ppu->wh[0] = 21, ppu->wh[1] = 130;
    Draw(1);
    for (int x = -c.extra; x < 256 + c.extra; x++) {
      const int lc = x + c.hofs, tx = (lc >> 3) & 31;
      const int pix = tx % 3 ? columns[lc & 7] : 0;
      const bool hidden = c.window && x >= 21 && x <= 130;
      const uint16_t want = pix && !hidden ? uint16_t(0x8000 + (tx % 4) * 16 + pix) : kPpuBackdropEntry;
      ASSERT_EQ(Main(x), want) << "column " << x;
    }
  }
}

}  // namespace

// Sprite evaluation and drawing: limits, overflow flags, placement, order,
// colour math of sprite palettes, extra objects and the position history.
#include <cstring>
#include <vector>

#include "platform/state_stream.h"
#include "ppu_draw_fixture.h"

using namespace ppu_test;

namespace {

class SpriteTest : public PpuDrawTest {
 protected:
  void SetUp() override {
    PpuDrawTest::SetUp();
    Layout(1);
    ppu->tm = 0x10;
    // Name base 0: tile 1 has a pixel of colour 1 in column 0 only; tiles 2
    // and 17/18 the same, so a 16-pixel sprite of tile 1 shows columns 0, 8.
    for (int t : {1, 2, 17, 18}) PutColumnsTile(ppu, uint32_t(t * 16), 4, {1});
    // Tiles 4, 5, 20, 21: solid colour 2 (a 16x16 sprite of tile 4).
    for (int t : {4, 5, 20, 21}) PutSolidTile(ppu, uint32_t(t * 16), 4, 2);
  }
  bool Drawn(int x) const { return Obj(x) != kPpuBackdropEntry; }
  uint8_t Stat77() { return ppu_read(ppu, 0x3E); }
};

// A sprite tile row drawn on one line and again by another sprite on the
// next: a change of that row in between (through the data port, DMA's port
// run, a state load, or a direct store before a frame's first line) shows
// on the second line.
TEST_F(SpriteTest, TileRowChangedBetweenLinesShowsOnTheNextLine) {
  struct Case {
    const char *how;
    bool nextFrame;  // the change comes between two frames
    void (*change)(Ppu *);
  };
  // Row 0 of tile 1 (word 16) becomes colour 1 in column 7 only.
  const Case cases[] = {
      {"data port", false,
       [](Ppu *p) {
         ppu_write(p, 0x15, 0x80);
         ppu_write(p, 0x16, 16);
         ppu_write(p, 0x17, 0);
         ppu_write(p, 0x18, 0x01);
         ppu_write(p, 0x19, 0x00);
       }},
      {"port run", false,
       [](Ppu *p) {
         ppu_write(p, 0x15, 0x80);
         ppu_write(p, 0x16, 16);
         ppu_write(p, 0x17, 0);
         const uint8_t regs[4] = {0x18, 0x19, 0x18, 0x19}, bytes[2] = {0x01, 0x00};
         ppu_dma_data_port_run(p, regs, 0, bytes, 1, 2);
       }},
      {"state load", false,
       [](Ppu *p) {
         const uint16_t keep = p->vram[16];
         p->vram[16] = 0x0001;
         std::vector<uint8_t> block(kPpuSnapshotBlockSize);
         RtlStateStream w = rtl_stream_memory_writer(block.data(), block.size());
         ppu_saveload(p, &w);
         p->vram[16] = keep;
         RtlStateStream r = rtl_stream_memory_reader(block.data(), block.size());
         ppu_saveload(p, &r);
       }},
      {"direct store", true, [](Ppu *p) { p->vram[16] = 0x0001; }},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    SetSprite(ppu, 0, 20, 0, 1);   // row 0 on line 1
    SetSprite(ppu, 1, 100, 1, 1);  // row 0 on line 2
    ppu_runLine(ppu, 0);
    ppu_runLine(ppu, 1);
    ppu_runLine(ppu, 2);
    EXPECT_TRUE(Drawn(100)) << c.how;
    if (c.nextFrame) {
      c.change(ppu);
      ppu_runLine(ppu, 0);
      ppu_runLine(ppu, 1);
    } else {
      ppu_runLine(ppu, 1);
      c.change(ppu);
    }
    ppu_runLine(ppu, 2);
    EXPECT_FALSE(Drawn(100)) << c.how;
    EXPECT_TRUE(Drawn(107)) << c.how;
  }
}

TEST_F(SpriteTest, ThirtyThreeSpritesOnALine) {
  for (int i = 0; i < 33; i++) SetSprite(ppu, i, 7 * i, 10, 1, 4);
  Draw(11);
  for (int i = 0; i < 32; i++) EXPECT_TRUE(Drawn(7 * i)) << i;
  EXPECT_FALSE(Drawn(7 * 32));
  EXPECT_EQ(Stat77() & 0xC0, 0x40);

  // With the limits lifted all 33 are drawn and the flag stays clear.
  PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | kPpuRenderNoSpriteLimits);
  Draw(11);
  EXPECT_TRUE(Drawn(7 * 32));
  EXPECT_EQ(Stat77() & 0xC0, 0x00);
}

TEST_F(SpriteTest, RangeLimitCountsFromRotationStart) {
  for (int i = 0; i < 33; i++) SetSprite(ppu, i, 7 * i, 10, 1, 4);
  ppu->oamaddl = 2;  // rotation start: sprite 1
  ppu->oamaddh = 0x80;
  Draw(11);
  EXPECT_FALSE(Drawn(0));  // sprite 0 is the 33rd from the start
  EXPECT_TRUE(Drawn(7 * 32));
  EXPECT_EQ(Stat77() & 0x40, 0x40);
}

TEST_F(SpriteTest, ThirtyFiveTilesLoseTheEarliestListedSprite) {
  // Sprites 1-17: 16 pixels wide, 2 tiles each (34); sprite 0: one more tile.
  SetSprite(ppu, 0, 250, 10, 1, 4);
  for (int i = 1; i <= 17; i++) SetSprite(ppu, i, 14 * (i - 1), 10, 1, 4, 0, true);
  Draw(11);
  EXPECT_FALSE(Drawn(250));
  for (int i = 1; i <= 17; i++) {
    EXPECT_TRUE(Drawn(14 * (i - 1))) << i;
    EXPECT_TRUE(Drawn(14 * (i - 1) + 8)) << i;
  }
  EXPECT_EQ(Stat77() & 0xC0, 0x80);
  // The next frame clears the flags at line 0.
  HideSprites(ppu);
  Draw(11);
  EXPECT_EQ(Stat77() & 0xC0, 0x00);

  SetSprite(ppu, 0, 250, 10, 1, 4);
  for (int i = 1; i <= 17; i++) SetSprite(ppu, i, 14 * (i - 1), 10, 1, 4, 0, true);
  PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | kPpuRenderNoSpriteLimits);
  Draw(11);
  EXPECT_TRUE(Drawn(250));
  EXPECT_EQ(Stat77() & 0x80, 0x00);
}

TEST_F(SpriteTest, HorizontalWrapWithoutExtraColumns) {
  SetSprite(ppu, 0, 300, 10, 1, 4);               // placed at -212
  SetSprite(ppu, 1, 500, 40, 4, 4, 0, true);      // 16 pixels at -12
  Draw(11);
  for (int x = 0; x < 256; x++) ASSERT_FALSE(Drawn(x)) << x;
  Draw(41);
  for (int x = 0; x < 4; x++) EXPECT_EQ(Obj(x), 0x2400 | (128 + 64 + 2)) << x;
  EXPECT_FALSE(Drawn(4));
}

TEST_F(SpriteTest, PriorityRotationGivesStartSpriteThePriority) {
  SetSprite(ppu, 0, 0, 10, 4, 4);  // palette 4
  SetSprite(ppu, 4, 0, 10, 4, 5);  // palette 5, same place
  Draw(11);
  EXPECT_EQ(Obj(0) & 0xFF, 128 + 64 + 2);
  ppu->oamaddl = 8;
  ppu->oamaddh = 0x80;
  Draw(11);
  EXPECT_EQ(Obj(0) & 0xFF, 128 + 80 + 2);
}

TEST_F(SpriteTest, EncodingSizesFlipsAndNameSelect) {
  ppu->obsel = (3 << 5) | (1 << 3);  // 16/32 sizes, name gap 2 x 4096 words
  // Tile 1 of the second name table: columns 1..8 across, colour 3 at row 2.
  TileGrid g = {};
  for (int x = 0; x < 8; x++) g[0][x] = uint8_t(x + 1);
  g[2][0] = 3;
  PutTile(ppu, 0x2000 + 16, 4, g);
  SetSprite(ppu, 0, 0, 10, 1, 6, 2);
  ppu->oam[1] |= 0x100;  // second name table
  SetSprite(ppu, 1, 40, 10, 1, 1, 1, false, true, false);
  ppu->oam[3] |= 0x100;
  SetSprite(ppu, 2, 80, 10, 1, 7, 3, false, false, true);
  ppu->oam[5] |= 0x100;
  Draw(11);
  EXPECT_EQ(Obj(0), ((2 << 6 | 0x24) << 8) | (128 + 96 + 1));
  EXPECT_EQ(Obj(7), ((2 << 6 | 0x24) << 8) | (128 + 96 + 8));
  EXPECT_EQ(Obj(8), kPpuBackdropEntry);  // tile 2 of that table is empty
  // Horizontal flip of a 16-pixel sprite: tile 1 lands in columns 8-15, reversed.
  EXPECT_EQ(Obj(40 + 8), ((1 << 6 | 0x26) << 8) | (128 + 16 + 8));
  EXPECT_EQ(Obj(40 + 15), ((1 << 6 | 0x26) << 8) | (128 + 16 + 1));
  EXPECT_EQ(Obj(40 + 7), kPpuBackdropEntry);
  // Vertical flip: line 11 is row 15 of the sprite, the lower-left tile (17).
  EXPECT_EQ(Obj(80), kPpuBackdropEntry);
  Draw(24);  // row 13 flipped = row 2: tile 1, colour 3
  EXPECT_EQ(Obj(80), ((3 << 6 | 0x24) << 8) | (128 + 112 + 3));
}

// A sprite covers the rows of its own size, whatever the other size is.
TEST_F(SpriteTest, SpritesCoverTheRowsOfTheirOwnSize) {
  // Solid colour 2 down the first tile column of a sprite of tile 4, to 64 rows.
  for (int k = 0; k < 8; k++) PutSolidTile(ppu, uint32_t((4 + 16 * k) * 16), 4, 2);
  struct Case {
    int sizeMode;  // OBSEL bits 5-7
    bool interlace, large;
    int dy;  // row of the sprite the line shows
    bool drawn;
  };
  const Case cases[] = {
      {1, false, false, 7, true},  {1, false, false, 8, false},  // 8 of 8/32
      {1, false, true, 31, true},  {1, false, true, 32, false},  // 32 of 8/32
      {3, false, false, 15, true}, {3, false, false, 16, false}, // 16 of 16/32
      {5, false, true, 63, true},  {5, false, true, 64, false},  // 64 of 32/64
      {1, true, false, 3, true},   {1, true, false, 4, false},   // interlace: half the rows
      {1, true, true, 15, true},   {1, true, true, 16, false},
      {0, false, true, 15, true},  {0, false, true, 16, false},  // 16 of 8/16
  };
  for (const Case &c : cases) {
    ppu->obsel = uint8_t(c.sizeMode << 5);
    ppu->setini = c.interlace ? 2 : 0;
    SetSprite(ppu, 0, 0, 10, 4, 0, 0, c.large);
    Draw(11 + c.dy);
    EXPECT_EQ(Drawn(0), c.drawn) << c.sizeMode << " " << c.interlace << " " << c.large << " " << c.dy;
  }
}

// A line on which neither limit is reached draws the sprite line it draws
// with the limits lifted: random sprites of every size mode, flip, palette
// and priority, overlapping and across both edges of the picture, random
// tile rows, and leftovers of earlier lines in the columns outside the
// picture, with sprite interlace on some lines.
TEST_F(SpriteTest, LinesWithinTheLimitsDrawAsWithTheLimitsLifted) {
  uint32_t seed = 4242;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int a = 0; a < 0x8000; a++) ppu->vram[a] = uint16_t(next() & 0xFFFF);
  int compared = 0;
  for (int scene = 0; scene < 300; scene++) {
    HideSprites(ppu);
    ppu->obsel = uint8_t((next() % 6) << 5 | (next() & 0x1F));
    ppu->setini = (scene % 5 == 0) ? 2 : 0;
    const int line = 11 + int(next() % 200);
    const int n = 1 + int(next() % 12);
    for (int k = 0; k < n; k++) {
      const int i = int(next() % 128);
      // Mostly near the edges, where a tile is cut by one.
      const int x = (next() & 1) ? int(next() % 80) - 72 : (next() & 1) ? 200 + int(next() % 70) : int(next() % 512);
      const int y = line - 1 - int(next() % 64);
      SetSprite(ppu, i, x & 0x1FF, y, int(next() & 0xFF), int(next() & 7), int(next() & 3), (next() & 1) != 0,
                (next() & 1) != 0, (next() & 1) != 0);
      if (next() & 1) ppu->oam[i * 2 + 1] |= 0x100;  // the second name table
    }
    uint16_t sprites[2][kPpuLineEntries];
    for (int lifted = 0; lifted < 2; lifted++) {
      PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | (lifted ? uint32_t(kPpuRenderNoSpriteLimits) : 0u));
      for (int e = 0; e < kPpuLineEntries; e++)
        if (e < kPpuLineOrigin || e >= kPpuLineOrigin + 256) ppu->render.objLine[e] = uint16_t(0x3100 + e);
      ppu->fieldFlag = 0;  // the frame's start turns it to 1 for both
      Draw(line);
      memcpy(sprites[lifted], ppu->render.objLine, sizeof sprites[lifted]);
      if (!lifted && (Stat77() & 0xC0)) break;  // a limit was reached
      if (lifted) {
        compared++;
        for (int e = 0; e < kPpuLineEntries; e++)
          ASSERT_EQ(sprites[0][e], sprites[1][e]) << "scene " << scene << " entry " << e;
      }
    }
  }
  EXPECT_GT(compared, 200);
}

// A line of a frame nobody sees (no pixels) sets the range and time flags
// and tells whether it has sprites as the drawn line does: scenes of up to
// 40 sprites around the line, some off the picture's left edge, and every
// other one of 30 to 37 on it, at the limits and past them by one.
TEST_F(SpriteTest, UnseenLinesKeepTheFlagsAndSpritesOfDrawnOnes) {
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int over = 0, within = 0, none = 0;
  for (int scene = 0; scene < 600; scene++) {
    HideSprites(ppu);
    const bool dense = scene & 1;
    // Dense: small sprites of 8 pixels.
    ppu->obsel = uint8_t((next() % (dense ? 3 : 6)) << 5);
    const int line = 11 + int(next() % 200);
    const int n = dense ? 30 + int(next() % 8) : int(next() % (scene & 2 ? 41 : 6));
    for (int k = 0; k < n; k++) {
      // Dense: distinct sprites, small ones all on the line and a few
      // large ones (two tiles across) on it too.
      const int i = dense ? k : int(next() % 128);
      const bool large = dense ? next() % 16 == 0 : (next() & 1) != 0;
      // Else a third off the left edge, where only its size keeps it listed.
      const int x = !dense && next() % 3 == 0 ? 512 - 8 - int(next() % 16) : int(next() % 256);
      SetSprite(ppu, i, x & 0x1FF, line - 1 - int(next() % (dense ? 8 : 64)), 1, 0, 0, large);
    }
    ppu->oamWriteCount++;  // as the data port's writes count them
    uint8_t flags[2], has[2];
    for (int unseen = 0; unseen < 2; unseen++) {
      PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | (unseen ? uint32_t(kPpuRenderNoPixels) : 0u));
      Draw(line);
      flags[unseen] = Stat77() & 0xC0;
      has[unseen] = ppu->render.objOnLine;
    }
    ASSERT_EQ(flags[1], flags[0]) << "scene " << scene;
    ASSERT_EQ(has[1], has[0]) << "scene " << scene;
    (flags[0] ? over : has[0] ? within : none)++;
  }
  // Each kind of line came up.
  EXPECT_GT(over, 20);
  EXPECT_GT(within, 20);
  EXPECT_GT(none, 20);
}

// A size change between two lines of one draw, with no OAM write and the
// same larger size, moves where a small sprite ends.
TEST_F(SpriteTest, SizeChangeBetweenLinesOfOneDraw) {
  SetSprite(ppu, 0, 0, 10, 4);
  SetSprite(ppu, 1, 100, 10, 4, 0, 0, true);
  ppu->obsel = 3 << 5;  // 16/32
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 20);  // row 9
  EXPECT_TRUE(Drawn(0));
  EXPECT_TRUE(Drawn(100));
  ppu->obsel = 1 << 5;  // 8/32: the small sprite ends at row 7
  ppu_runLine(ppu, 21);
  EXPECT_FALSE(Drawn(0));
  EXPECT_TRUE(Drawn(100));
  ppu->obsel = 3 << 5;
  ppu_runLine(ppu, 22);
  EXPECT_TRUE(Drawn(0));
}

// A sprite line copied onto the main line leaves no column of an earlier
// line behind, where the sprite window or the margins keep it from covering
// the main line.
TEST_F(SpriteTest, MainLineColumnsOutsideTheSpriteCopyHoldTheBackdrop) {
  struct Case {
    bool window;  // the sprite window hides columns 0..100
    int extra;    // margin columns on each side
  };
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 13}}) {
    if (c.extra) BindWide(c.extra);
    // A line whose BG1 covers every column, margins included.
    Solid(0, 1, 4, 3);
    FillLayer(0, MapEntry(1));
    ppu->tm = 0x11;
    ppu->tmw = 0;
    Draw(11);
    ASSERT_NE(Main(0), kPpuBackdropEntry);
    // Then sprites alone.
    ppu->tm = 0x10;
    ppu->tmw = c.window ? 0x10 : 0;
    ppu->wsel[2] = c.window ? 0x02 : 0;  // sprites: W1
    ppu->wh[0] = 0, ppu->wh[1] = 100;
    SetSprite(ppu, 0, 200, 10, 4);
    Draw(11);
    EXPECT_NE(Main(200), kPpuBackdropEntry);
    int from, to;
    PpuLineFillRange(ppu->render, &from, &to);
    for (int x = from - kPpuLineOrigin; x < to - kPpuLineOrigin; x++) {
      if (x >= 200 && x < 216) continue;
      EXPECT_EQ(Main(x), kPpuBackdropEntry) << c.window << " " << c.extra << " " << x;
    }
    HideSprites(ppu);
  }
}

TEST_F(SpriteTest, LowPalettesAreNeverColourMathTargets) {
  ppu->cgram[128 + 32 + 2] = Bgr(10, 0, 0);  // palette 2
  ppu->cgram[128 + 80 + 2] = Bgr(10, 0, 0);  // palette 5
  ppu->fixedColor = Bgr(5, 0, 0);
  ppu->cgadsub = 0x10;
  SetSprite(ppu, 0, 0, 10, 4, 2, 0, true);
  SetSprite(ppu, 1, 32, 10, 4, 5, 0, true);
  Draw(11);
  EXPECT_EQ(Pixel(11, 3), 82u << 16);
  EXPECT_EQ(Pixel(11, 35), 123u << 16);
}

TEST_F(SpriteTest, SpriteWindowHidesSprites) {
  SetSprite(ppu, 0, 0, 10, 4, 4, 0, true);
  ppu->tmw = 0x10;
  ppu->wsel[2] = 0x02;  // sprites: W1
  ppu->wh[0] = 4, ppu->wh[1] = 7;
  Draw(11);
  EXPECT_NE(Main(3), kPpuBackdropEntry);
  EXPECT_EQ(Main(4), kPpuBackdropEntry);
  EXPECT_EQ(Main(7), kPpuBackdropEntry);
  EXPECT_NE(Main(8), kPpuBackdropEntry);
  EXPECT_NE(Obj(5), kPpuBackdropEntry);  // the sprite line itself is whole
}

TEST_F(SpriteTest, ForcedBlankLineHasNoSprites) {
  SetSprite(ppu, 0, 0, 10, 4, 4, 0, true);
  ppu->inidisp = 0x8F;
  Draw(11);
  EXPECT_EQ(ppu->render.objOnLine, 0);
  EXPECT_FALSE(Drawn(0));
}

TEST_F(SpriteTest, ExtraObjectsSitAmongSpritesByOrder) {
  // Sprites 0, 1, 2 put one pixel each at columns 0, 2 and 4.
  SetSprite(ppu, 0, 0, 10, 1, 4);
  SetSprite(ppu, 1, 2, 10, 1, 4);
  SetSprite(ppu, 2, 4, 10, 1, 4);
  uint16_t pixels[8 * 2];
  for (auto &p : pixels) p = uint16_t(0x8000 | Bgr(0, 31, 0));
  pixels[8 + 7] = 0;  // transparent in row 1, column 7
  PpuExtraObject obj = {};
  obj.left = 0;
  obj.top = 9;
  obj.width = 8;
  obj.height = 2;
  obj.stride = 8;
  obj.priority = 1;
  obj.colorMath = 1;
  obj.spriteOrder = 1;
  obj.identity = 7;
  obj.pixels = pixels;
  PpuSetExtraObjects(ppu, &obj, 1);
  ppu->cgram[128 + 64 + 1] = Bgr(31, 0, 0);
  Draw(11);  // row 1 of the object
  const uint16_t objEntry = ((1 << 6 | 0x24) << 8) | 0xC0;
  EXPECT_EQ(Obj(0) & 0xFF, 128 + 64 + 1);  // order 0 is in front
  EXPECT_EQ(Obj(2) & 0xFF, 128 + 64 + 1);  // its own order too
  EXPECT_EQ(Obj(4), objEntry);             // order 2 is behind
  EXPECT_EQ(Obj(6), objEntry);
  EXPECT_EQ(Obj(7), kPpuBackdropEntry);
  EXPECT_EQ(Pixel(11, 4), Px(Bgr(0, 31, 0)));
  EXPECT_EQ(Pixel(11, 0), Px(Bgr(31, 0, 0)));

  // Disabled objects are skipped.
  for (int field = 0; field < 4; field++) {
    PpuExtraObject bad = obj;
    if (field == 0) bad.identity = 0;
    if (field == 1) bad.priority = 4;
    if (field == 2) bad.spriteOrder = -1;
    if (field == 3) bad.stride = 7;
    PpuSetExtraObjects(ppu, &bad, 1);
    Draw(11);
    EXPECT_EQ(Obj(6), kPpuBackdropEntry) << field;
  }
  PpuSetExtraObjects(ppu, nullptr, 5);
  EXPECT_EQ(ppu->render.extraObjectCount, 0u);
}

TEST_F(SpriteTest, ComposeExtraObjectsClipsToTheLine) {
  uint16_t pixels[4] = {0x8001, 0x8002, 0x8003, 0x8004};
  PpuExtraObject obj = {};
  obj.left = -274;  // two columns left of the first entry
  obj.top = 0;
  obj.width = 4;
  obj.height = 1;
  obj.stride = 4;
  obj.priority = 0;
  obj.colorMath = 0;
  obj.spriteOrder = 0;
  obj.identity = 1;
  obj.pixels = pixels;
  uint16_t line[kPpuLineEntries], color[kPpuLineEntries] = {};
  uint64_t keys[kPpuLineEntries];
  for (int i = 0; i < kPpuLineEntries; i++) line[i] = kPpuBackdropEntry, keys[i] = ~0ull;
  EXPECT_EQ(PpuComposeExtraObjects(&obj, 1, 0, -272, 800, 0, line, color, keys), 1);
  EXPECT_EQ(color[0], 0x8003);
  EXPECT_EQ(color[1], 0x8004);
  EXPECT_EQ(line[0], (0x26 << 8) | 0x80);
  EXPECT_EQ(line[2], kPpuBackdropEntry);
  obj.left = 800 - 272 - 1;  // only its first column fits
  EXPECT_EQ(PpuComposeExtraObjects(&obj, 1, 0, -272, 800, 0, line, color, keys), 1);
  EXPECT_EQ(color[799], 0x8001);
  EXPECT_EQ(PpuComposeExtraObjects(&obj, 1, 1, -272, 800, 0, line, color, keys), 0);  // row 1
}

TEST_F(SpriteTest, PositionHistoryCountsSmallMoves) {
  // The history is taken once per frame, when the line number goes back to 0.
  auto nextFrame = [&] {
    ppu_runLine(ppu, 224);
    ppu_runLine(ppu, 0);
  };
  SetSprite(ppu, 5, 100, 10, 1, 4);
  ppu_runLine(ppu, 0);  // first frame: history rebuilt, sprite becomes valid
  EXPECT_EQ(ppu->edgeCounter[5], 0);
  EXPECT_EQ(ppu->objXHistory[5], 100);
  SetSprite(ppu, 5, 103, 10, 1, 4);
  ppu_runLine(ppu, 0);  // line 0 twice in a row is the same frame
  EXPECT_EQ(ppu->objXHistory[5], 100);
  nextFrame();
  EXPECT_EQ(ppu->edgeCounter[5], 4);
  EXPECT_EQ(ppu->objXHistory[5], 103);
  nextFrame();  // unmoved: counts down
  EXPECT_EQ(ppu->edgeCounter[5], 3);
  SetSprite(ppu, 5, 200, 10, 1, 4);  // a jump is not a small move
  nextFrame();
  EXPECT_EQ(ppu->edgeCounter[5], 2);
  SetSprite(ppu, 5, 200, 10, 2, 4);  // another tile: a new identity
  nextFrame();
  EXPECT_EQ(ppu->edgeCounter[5], 0);
  EXPECT_EQ(ppu->lastLine, 0);
}

// A frame in which no sprite moved only counts the edge counters down,
// unless the history it meets is not the one the last frame left (a state
// load put back another) or a sprite's X reads differently (margins, hints).
struct HistoryCase {
  const char *name;
  int x0;     // the sprite's X; the next frame moves it by 3
  int extra;  // margin columns per side from the start
  void (*change)(Ppu *p);
  int counter;  // edge counter after the changed frame
  int x;        // its X in the history
  bool valid;
};

void PrintTo(const HistoryCase &c, std::ostream *os) { *os << c.name; }

class HistoryUnmovedTest : public SpriteTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryUnmovedTest, MatchesAFullPass) {
  const HistoryCase c = GetParam();
  PpuSetExtraSpace(ppu, uint16_t(c.extra));
  auto nextFrame = [&] {
    ppu_runLine(ppu, 224);
    ppu_runLine(ppu, 0);
  };
  SetSprite(ppu, 5, c.x0, 10, 1, 4);
  ppu_runLine(ppu, 0);
  SetSprite(ppu, 5, c.x0 + 3, 10, 1, 4);
  nextFrame();
  ASSERT_EQ(ppu->edgeCounter[5], 4);
  nextFrame();  // unmoved
  ASSERT_EQ(ppu->edgeCounter[5], 3);
  c.change(ppu);
  nextFrame();
  EXPECT_EQ(ppu->edgeCounter[5], c.counter);
  EXPECT_EQ(ppu->objXHistory[5], c.x);
  EXPECT_EQ((ppu->historyValid[0] >> 5) & 1, c.valid ? 1 : 0);
  EXPECT_EQ(ppu->lastLine, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryUnmovedTest,
    ::testing::Values(
        HistoryCase{"nothing changed", 100, 0, [](Ppu *) {}, 2, 103, true},
        HistoryCase{"another sprite's data rewritten the same", 100, 0,
                    [](Ppu *p) { SetSprite(p, 9, 0, 224, 0); }, 2, 103, true},
        HistoryCase{"a history with another X put back", 100, 0, [](Ppu *p) { p->objXHistory[5] = 101; }, 4, 103,
                    true},
        HistoryCase{"a history with the sprite not yet seen", 100, 0,
                    [](Ppu *p) { p->historyValid[0] &= uint8_t(~(1u << 5)); }, 0, 103, true},
        HistoryCase{"a history with another identity", 100, 0, [](Ppu *p) { p->objIdentity[5] ^= 1; }, 0, 103,
                    true},
        HistoryCase{"margins keep a sprite past the picture on the right", 263, 0,
                    [](Ppu *p) { PpuSetExtraSpace(p, 16); }, 2, 266, true},
        HistoryCase{"right hints without the sprite wrap it", 257, 16,
                    [](Ppu *p) { p->render.rightHintsOn = 1; }, 2, 260 - 512, true}));

namespace sprite_flags_unseen {

// A line whose sprites no screen shows, or whose picture nobody sees, still
// sets the range and time flags exactly as a line that draws them.
struct UnseenCase {
  const char *name;
  uint8_t tm, ts, inidisp;
  uint32_t extraFlags;
  bool drawsSprites;  // objLine holds the sprites afterwards
};

void PrintTo(const UnseenCase &c, std::ostream *os) { *os << c.name; }

class SpriteFlagsUnseenTest : public SpriteTest, public ::testing::WithParamInterface<UnseenCase> {
 protected:
  void Configure(const UnseenCase &c) {
    ppu->tm = c.tm;
    ppu->ts = c.ts;
    ppu->inidisp = c.inidisp;
    PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | c.extraFlags);
  }
};

TEST_P(SpriteFlagsUnseenTest, RangeAndTimeFlagsMatchADrawnLine) {
  const UnseenCase c = GetParam();
  struct Layout {
    const char *what;
    void (*place)(Ppu *);
    uint8_t flags;
    int column;  // a column a drawn sprite covers
  };
  const Layout layouts[] = {
      {"33 sprites", [](Ppu *p) { for (int i = 0; i < 33; i++) SetSprite(p, i, 7 * i, 10, 1, 4); }, 0x40, 14},
      {"35 tiles",
       [](Ppu *p) {
         SetSprite(p, 0, 250, 10, 1, 4);
         for (int i = 1; i <= 17; i++) SetSprite(p, i, 14 * (i - 1), 10, 1, 4, 0, true);
       },
       0x80, 14},
      {"both, rotated",
       [](Ppu *p) {
         for (int i = 0; i < 40; i++) SetSprite(p, i, 6 * i, 10, 1, 4, 0, true);
         p->oamaddl = 6;  // rotation start: sprite 3; sprites 18-34 get their 34 tiles
         p->oamaddh = 0x80;
       },
       0xC0, 108},
      {"none on the line", [](Ppu *p) { for (int i = 0; i < 40; i++) SetSprite(p, i, 6 * i, 40, 1, 4); }, 0x00, 0},
  };
  for (const Layout &l : layouts) {
    HideSprites(ppu);
    ppu->oamaddl = ppu->oamaddh = 0;
    l.place(ppu);
    Configure(c);
    Draw(11);
    EXPECT_EQ(Stat77() & 0xC0, l.flags) << l.what;
    if (l.flags) {
      EXPECT_EQ(Drawn(l.column), c.drawsSprites) << l.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpriteFlagsUnseenTest,
    ::testing::Values(UnseenCase{"sprites on the main screen", 0x10, 0x00, 0x0F, 0, true},
                      UnseenCase{"sprites on the sub screen only", 0x01, 0x10, 0x0F, 0, true},
                      UnseenCase{"sprites on neither screen", 0x01, 0x01, 0x0F, 0, false},
                      UnseenCase{"brightness 0", 0x10, 0x00, 0x00, 0, false},
                      UnseenCase{"a frame that is never shown", 0x10, 0x00, 0x0F, kPpuRenderNoPixels, false}));

TEST_F(SpriteTest, LinesFollowOamChangesBetweenFramesAndThroughTheDataPort) {
  ppu->tm = 0x01;  // sprites unseen: only the flags tell
  for (int i = 0; i < 33; i++) SetSprite(ppu, i, 7 * i, 10, 1, 4);
  Draw(11);
  EXPECT_EQ(Stat77() & 0x40, 0x40);
  // The same OAM again, then one sprite moved away by hand: the next frame
  // sees 32.
  Draw(11);
  EXPECT_EQ(Stat77() & 0x40, 0x40);
  SetSprite(ppu, 32, 0, 100, 1, 4);
  Draw(11);
  EXPECT_EQ(Stat77() & 0x40, 0x00);
  // Between two lines of one draw, a write through the data port moves it
  // back onto line 12: the line after the write counts 33 again.
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 11);
  EXPECT_EQ(Stat77() & 0x40, 0x00);
  ppu_write(ppu, 0x02, 64);  // OAM word 64: sprite 32's X and Y
  ppu_write(ppu, 0x03, 0x00);
  ppu_write(ppu, 0x04, 0);   // X
  ppu_write(ppu, 0x04, 10);  // Y
  ppu_runLine(ppu, 12);
  EXPECT_EQ(Stat77() & 0x40, 0x40);
}

}  // namespace sprite_flags_unseen

}  // namespace

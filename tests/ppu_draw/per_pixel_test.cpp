// The per-pixel renderer against the line compositor: the same PPU state is
// drawn by both and the frames compared pixel for pixel, plus the per-pixel
// renderer's own rules (layer walk, direct colour, windows, mode 7 edges).
#include <algorithm>
#include <cstring>

#include "mode1_cartridge.h"
#include "ppu_draw_fixture.h"
#include "snes/video/ppu_widescreen.h"

using namespace ppu_test;

namespace {

class PerPixelTest : public PpuDrawTest {
 public:  // the scene table reaches the helpers
  using PpuDrawTest::ppu;
  using PpuDrawTest::Layout;
  using PpuDrawTest::Columns;
  using PpuDrawTest::SetMap;
  using PpuDrawTest::Tile;
  using PpuDrawTest::FillLayer;

  // Draws a whole frame with the given render flags into fb and returns it.
  std::vector<uint32_t> Frame(uint32_t flags) {
    std::fill(fb.begin(), fb.end(), 0xA5A5A5A5u);
    PpuBeginDrawing(ppu, fb.data(), size_t(pitchPixels) * 4, flags);
    for (int line = 0; line <= 224; line++) ppu_runLine(ppu, line);
    return std::vector<uint32_t>(fb.begin(), fb.begin() + size_t(pitchPixels) * 224);
  }

  // Both renderers from the same state; reports the first differing pixel.
  // Returns whether the frame shows more than one colour.
  bool SameFrame(const char *what) {
    const uint8_t field = ppu->fieldFlag;
    const std::vector<uint32_t> compositor = Frame(kPpuRenderLineCompositor);
    ppu->fieldFlag = field;
    const std::vector<uint32_t> perPixel = Frame(0);
    int differing = 0;
    for (size_t i = 0; i < compositor.size(); i++) {
      if (compositor[i] == perPixel[i]) continue;
      if (differing++ == 0)
        ADD_FAILURE() << what << ": line " << i / pitchPixels + 1 << " column " << i % pitchPixels
                      << " compositor " << std::hex << compositor[i] << " per-pixel " << perPixel[i];
    }
    EXPECT_EQ(differing, 0) << what;
    return std::count(perPixel.begin(), perPixel.end(), perPixel[0]) != long(perPixel.size());
  }
  void ExpectSameFrame(const char *what) { EXPECT_TRUE(SameFrame(what)) << what << ": nothing drawn"; }

  // VRAM, CGRAM (kept to cgramMask), OAM, BG mode `mode` and the layer,
  // mode 7 and window registers from a generator.
  template <class Next>
  void RandomLayers(Next &next, int mode, uint16_t cgramMask) {
    for (auto &w : ppu->vram) w = uint16_t(next());
    for (auto &c : ppu->cgram) c = uint16_t(next() & cgramMask);
    for (auto &o : ppu->oam) o = uint16_t(next());
    for (auto &h : ppu->highOam) h = uint8_t(next());
    ppu->bgmode = uint8_t(mode | (next() & 0xF8));
    for (int i = 0; i < 4; i++) {
      ppu->bgsc[i] = uint8_t(next());
      ppu->bgHofs[i] = uint16_t(next() & 0x3FF);
      ppu->bgVofs[i] = uint16_t(next() & 0x3FF);
    }
    ppu->bg12nba = uint8_t(next()), ppu->bg34nba = uint8_t(next());
    ppu->obsel = uint8_t(next());
    ppu->m7sel = uint8_t(next() & 0xC3);
    ppu->m7a = int16_t(next()), ppu->m7b = int16_t(next()), ppu->m7c = int16_t(next()), ppu->m7d = int16_t(next());
    ppu->m7x = uint16_t(next() & 0x1FFF), ppu->m7y = uint16_t(next() & 0x1FFF);
    ppu->m7hofs = uint16_t(next() & 0x1FFF), ppu->m7vofs = uint16_t(next() & 0x1FFF);
    for (int i = 0; i < 3; i++) ppu->wsel[i] = uint8_t(next());
    for (int i = 0; i < 4; i++) ppu->wh[i] = uint8_t(next());
    ppu->wbglog = uint8_t(next()), ppu->wobjlog = uint8_t(next() & 15);
  }

  void Palette() {
    for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t((i * 0x2F1B + 0x1234) & 0x7FFF);
  }

  // A two-layer mode 1 scene: BG1 columns of colours, BG2 a checker of
  // priority tiles, BG3 a 2 bpp stripe.
  void Mode1Scene() {
    Layout(1);
    Palette();
    Columns(0, 1, 4, {1, 2, 0, 3, 4, 0, 5, 15});
    Solid(1, 1, 4, 7);
    Columns(2, 1, 2, {1, 0, 2, 0, 3, 0, 1, 0});
    for (int ty = 0; ty < 32; ty++)
      for (int tx = 0; tx < 32; tx++) {
        SetMap(0, tx, ty, MapEntry((tx + ty) % 3 ? 1 : 0, tx % 4, ty % 2 == 0, tx % 3 == 0, ty % 5 == 0));
        SetMap(1, tx, ty, MapEntry(1, (tx + ty) % 8, (tx ^ ty) & 1));
        SetMap(2, tx, ty, MapEntry(1, ty % 8, tx % 2 == 0));
      }
    ppu->bgHofs[0] = 3, ppu->bgVofs[0] = 5;
    ppu->bgHofs[1] = 100, ppu->bgVofs[1] = 7;
    ppu->tm = 0x17;
  }

  void Sprites() {
    ppu->obsel = 0x03;  // sprite tiles at word $6000
    for (int t = 0; t < 4; t++) {
      TileGrid g = {};
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) g[y][x] = uint8_t((x + y + t) % 4 ? (x * 2 + t) % 16 : 0);
      PutTile(ppu, 0x6000 + t * 16, 4, g);
    }
    for (int i = 0; i < 24; i++) SetSprite(ppu, i, (i * 37) % 280 - 12, (i * 29) % 220, i % 4, i % 8, i % 4, i % 3 == 0);
  }
};

TEST_F(PerPixelTest, Mode1PictureOfTheCartridgeMatches) {
  ASSERT_TRUE(UploadMode1Cartridge(ppu));
  const std::vector<uint32_t> perPixel = Frame(0);
  for (int line = 1; line <= 224; line++)
    for (int x = 0; x < 256; x++)
      ASSERT_EQ(perPixel[size_t(line - 1) * 256 + x], mode1_pixel(line, x)) << line << " " << x;
  ExpectSameFrame("cartridge picture");
}

TEST_F(PerPixelTest, ScenesMatchTheCompositor) {
  struct Scene {
    const char *name;
    void (*setup)(PerPixelTest *t);
  };
  const Scene scenes[] = {
      {"mode 1 layers", [](PerPixelTest *t) { t->Mode1Scene(); }},
      {"mode 1 with BG3 in front",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->Sprites();
         t->ppu->bgmode |= 8;
       }},
      {"sprites over layers",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->Sprites();
       }},
      {"windows on BG1, sprites and the colour window",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->Sprites();
         t->ppu->wh[0] = 40, t->ppu->wh[1] = 120, t->ppu->wh[2] = 90, t->ppu->wh[3] = 200;
         t->ppu->wsel[0] = 0x02;        // BG1: window 1
         t->ppu->wsel[2] = 0xB8 | 0x03;  // sprites: window 1 inverted, window 2; colour: both
         t->ppu->wobjlog = 0x06;        // sprites XOR, colour AND
         t->ppu->tmw = 0x11;
         t->ppu->cgwsel = 0x40;         // clip to black outside the colour window
       }},
      {"colour math: add half with the sub screen",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->Sprites();
         t->ppu->tm = 0x11, t->ppu->ts = 0x06;
         t->ppu->cgwsel = 0x02;
         t->ppu->cgadsub = 0x71;  // half add on BG1, sprites and the backdrop
         t->ppu->fixedColor = Bgr(9, 3, 30);
       }},
      {"colour math: subtract the fixed colour",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->ppu->cgwsel = 0x10;  // prevent math outside the colour window
         t->ppu->wsel[2] = 0x20, t->ppu->wh[0] = 30, t->ppu->wh[1] = 180;
         t->ppu->cgadsub = 0xBF;
         t->ppu->fixedColor = Bgr(12, 20, 5);
       }},
      {"brightness 9",
       [](PerPixelTest *t) {
         t->Mode1Scene();
         t->ppu->inidisp = 9;
       }},
      {"mode 0 four layers",
       [](PerPixelTest *t) {
         t->Layout(0);
         t->Palette();
         for (int l = 0; l < 4; l++) {
           t->Columns(l, 1, 2, {1, 2, 3, 0, 3, 2, 1, 0});
           for (int ty = 0; ty < 32; ty++)
             for (int tx = 0; tx < 32; tx++)
               t->SetMap(l, tx, ty, MapEntry((tx + l) % 3 ? 1 : 0, (tx + ty) % 8, (ty + l) & 1, l & 1));
           t->ppu->bgHofs[l] = uint16_t(l * 3);
         }
         t->Sprites();
         t->ppu->tm = 0x1F;
       }},
      {"mode 7 rotated",
       [](PerPixelTest *t) {
         t->Palette();
         t->ppu->bgmode = 7;
         for (int i = 0; i < 128 * 128; i++) t->ppu->vram[i] = uint16_t((t->ppu->vram[i] & 0xFF00) | ((i * 7 + i / 128) & 0xFF));
         for (int tile = 0; tile < 256; tile++)
           for (int p = 0; p < 64; p++) {
             uint16_t &w = t->ppu->vram[tile * 64 + p];
             w = uint16_t((w & 0x00FF) | (((tile + p * 3) % 256) << 8));
           }
         t->ppu->m7a = 0x00D0, t->ppu->m7b = 0x0060, t->ppu->m7c = -0x0060, t->ppu->m7d = 0x00D0;
         t->ppu->m7x = 0x0080, t->ppu->m7y = 0x0070, t->ppu->m7hofs = 0x1F00, t->ppu->m7vofs = 0x0020;
         t->ppu->m7sel = 0x80;  // outside the plane: transparent
         t->ppu->tm = 0x11;
         t->Sprites();
       }},
  };
  for (const Scene &s : scenes) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    s.setup(this);
    ExpectSameFrame(s.name);
  }
}

// Where the two renderers are specified apart: with no sub-screen layer
// enabled (TS = 0) and CGWSEL asking for the sub screen, the compositor uses
// the fixed colour halved, the per-pixel renderer sees the sub screen's
// backdrop and adds the fixed colour whole.
TEST_F(PerPixelTest, EmptySubScreenHalvesOnlyInTheCompositor) {
  ppu->cgram[0] = Bgr(20, 20, 20);
  ppu->tm = 0, ppu->ts = 0;
  ppu->cgwsel = 0x02;
  ppu->cgadsub = 0x60;  // half add on the backdrop
  ppu->fixedColor = Bgr(10, 0, 2);
  const uint32_t compositor = Frame(kPpuRenderLineCompositor)[0];
  const uint32_t perPixel = Frame(0)[0];
  EXPECT_EQ(compositor, Px(Bgr(15, 10, 11)));
  EXPECT_EQ(perPixel, Px(Bgr(30, 20, 22)));
}

// The line compositor has no direct colour: an 8 bpp layer with CGWSEL bit 0
// takes CGRAM there and the colour built from the index here.
TEST_F(PerPixelTest, DirectColourOnlyInThePerPixelRenderer) {
  Layout(3);
  Palette();
  TileGrid g;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) g[y][x] = uint8_t(y * 32 + x * 4 + 1);
  Tile(0, 1, 8, g);
  FillLayer(0, MapEntry(1, 5));
  ppu->tm = 0x01;
  ppu->cgwsel = 0x01;
  const std::vector<uint32_t> compositor = Frame(kPpuRenderLineCompositor);
  const std::vector<uint32_t> perPixel = Frame(0);
  // Line 1 shows tile row 1: index 33 ($21), palette 5 (c = $521).
  EXPECT_EQ(compositor[0], Px(ppu->cgram[33]));
  EXPECT_EQ(perPixel[0], Px(Bgr(6, 16, 4)));
  ppu->cgwsel = 0;
  EXPECT_EQ(Frame(0), compositor);
}

TEST_F(PerPixelTest, ResolveFollowsTheLayerWalk) {
  Layout(1);
  ppu->cgram[1] = Bgr(31, 0, 0);
  Solid(2, 1, 2, 1);
  FillLayer(2, MapEntry(1, 0, true));  // BG3 priority 1, palette 0, colour 1
  ppu->obsel = 0x03;
  PutSolidTile(ppu, 0x6000, 4, 1);
  SetSprite(ppu, 0, 0, 0, 0, 5, 3);  // priority 3, palette 5: entry 128 + 80 + 1
  ppu->cgram[209] = Bgr(0, 0, 31);
  ppu->tm = 0x14;
  int r, g, b;
  // Without BGMODE bit 3 the priority-3 sprite is in front (objLine holds
  // line 1's sprites after drawing it).
  Draw(1);
  EXPECT_EQ(ppu_resolve_pixel(ppu, 2, 1, 0, &r, &g, &b), 4);
  EXPECT_EQ(b, 31);
  // With it, BG3's priority-1 tiles cover every sprite.
  ppu->bgmode |= 8;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 2, 1, 0, &r, &g, &b), 2);
  EXPECT_EQ(r, 31);
  // A sprite of palette 2 resolves as layer 6 (never a math target).
  SetSprite(ppu, 0, 0, 0, 0, 2, 3);
  ppu->bgmode &= ~8;
  Draw(1);
  EXPECT_EQ(ppu_resolve_pixel(ppu, 2, 1, 0, &r, &g, &b), 6);
  // Nothing enabled: the backdrop.
  ppu->tm = 0;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 2, 1, 0, &r, &g, &b), 5);
}

TEST_F(PerPixelTest, Mode0Bg2PaletteOneColourOneIsEntry37) {
  Layout(0);
  for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t(i);
  Solid(1, 1, 2, 1);
  FillLayer(1, MapEntry(1, 1));
  ppu->tm = 0x02;
  int r, g, b;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 10, 5, 0, &r, &g, &b), 1);
  EXPECT_EQ(r | (g << 5) | (b << 10), 37);
}

TEST_F(PerPixelTest, DirectColourBuildsChannelsFromTheIndex) {
  Layout(3);
  Solid(0, 1, 8, 0xFF);             // index bits BBGGGRRR all set
  FillLayer(0, MapEntry(1, 7));     // palette bits bgr all set
  ppu->tm = 0x01;
  ppu->cgwsel = 0x01;
  int r, g, b;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 0, 1, 0, &r, &g, &b), 0);
  EXPECT_EQ(r, 30);
  EXPECT_EQ(g, 30);
  EXPECT_EQ(b, 28);
  FillLayer(0, MapEntry(1, 0));
  Solid(0, 1, 8, 0x07);  // red 7 only
  EXPECT_EQ(ppu_resolve_pixel(ppu, 0, 1, 0, &r, &g, &b), 0);
  EXPECT_EQ(r, 28);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(PerPixelTest, WindowLogicTable) {
  ppu->wh[0] = 10, ppu->wh[1] = 20, ppu->wh[2] = 15, ppu->wh[3] = 30;
  struct Case {
    uint8_t sel, logic;
    int x, inside;
  };
  const Case cases[] = {
      {0x00, 0, 12, 0},  // no window enabled
      {0x02, 0, 12, 1}, {0x02, 0, 9, 0}, {0x03, 0, 9, 1},   // window 1, inverted
      {0x08, 0, 25, 1}, {0x0C, 0, 25, 0},                   // window 2, inverted
      {0x0A, 0, 12, 1}, {0x0A, 1, 12, 0}, {0x0A, 1, 17, 1},  // OR, AND
      {0x0A, 2, 17, 0}, {0x0A, 2, 25, 1}, {0x0A, 3, 17, 1}, {0x0A, 3, 40, 1}, {0x0A, 3, 12, 0},
  };
  for (const Case &c : cases) {
    ppu->wsel[0] = uint8_t(c.sel << 4);  // BG2's nibble
    ppu->wbglog = uint8_t(c.logic << 2);
    EXPECT_EQ(ppu_window_contains(ppu, 1, c.x), c.inside)
        << "sel " << int(c.sel) << " logic " << int(c.logic) << " x " << c.x;
  }
}

TEST_F(PerPixelTest, Mode7OutsideThePlane) {
  ppu->bgmode = 7;
  ppu->cgram[0] = Bgr(1, 1, 1);
  ppu->cgram[9] = Bgr(31, 31, 0);
  ppu->cgram[5] = Bgr(0, 31, 31);
  for (int i = 0; i < 128 * 128; i++) ppu->vram[i] = 1;  // every map cell shows tile 1
  for (int p = 0; p < 64; p++) {
    ppu->vram[p] = uint16_t((ppu->vram[p] & 0xFF) | (9 << 8));       // tile 0: colour 9
    ppu->vram[64 + p] = uint16_t((ppu->vram[64 + p] & 0xFF) | (5 << 8));  // tile 1: colour 5
  }
  ppu->m7a = 0x100, ppu->m7d = 0x100;
  ppu->m7hofs = 0x1FC0;  // -64: columns 0-63 lie left of the plane
  ppu->tm = 0x01;
  auto row = [&](uint8_t m7sel) {
    ppu->m7sel = m7sel;
    return Frame(0);
  };
  std::vector<uint32_t> f = row(0x80);
  EXPECT_EQ(f[10], Px(Bgr(1, 1, 1)));     // transparent: the backdrop
  EXPECT_EQ(f[100], Px(Bgr(0, 31, 31)));  // inside: tile 1
  f = row(0xC0);
  EXPECT_EQ(f[10], Px(Bgr(31, 31, 0)));   // tile 0 outside
  f = row(0x00);
  EXPECT_EQ(f[10], Px(Bgr(0, 31, 31)));   // wrapped
}

TEST_F(PerPixelTest, MathClampsBeforeBrightness) {
  ppu->cgram[0] = Bgr(25, 3, 16);
  ppu->tm = 0;
  ppu->cgadsub = 0x20;
  ppu->fixedColor = Bgr(20, 10, 16);
  EXPECT_EQ(Frame(0)[0], Px(Bgr(31, 13, 31)));
  ppu->cgadsub = 0xA0;
  EXPECT_EQ(Frame(0)[0], Px(Bgr(5, 0, 0)));
}

TEST_F(PerPixelTest, ForcedBlankBlacksTheDrawnColumns) {
  Mode1Scene();
  ppu->inidisp = 0x8F;
  const std::vector<uint32_t> f = Frame(0);
  EXPECT_EQ(std::count(f.begin(), f.end(), 0u), long(f.size()));
}

}  // namespace

namespace {

// Offset-per-tile: the per-pixel renderer reads BG3's rows 0 and 1 at its
// own scroll; the line compositor reads the rows above and below BG3's
// scroll line (vofs - 1 and vofs + 7), so the two draw it apart.
TEST_F(PerPixelTest, OffsetPerTileReadsBg3RowsZeroAndOne) {
  Layout(2);
  ppu->cgram[1] = Bgr(31, 0, 0);
  ppu->cgram[2] = Bgr(0, 31, 0);
  ppu->cgram[3] = Bgr(0, 0, 31);
  FillLayer(0, MapEntry(1));
  SetMap(0, 5, 0, MapEntry(2));   // tile column 5 of row 0: green
  SetMap(0, 1, 4, MapEntry(3));   // tile column 1 of row 4: blue
  ppu->tm = 0x01;
  struct Case {
    int mode;
    uint16_t row0, row1;  // BG3 entries of column 0
    uint32_t columns0to7, columns8to15, columns16on;
  };
  const uint32_t red = Px(Bgr(31, 0, 0)), green = Px(Bgr(0, 31, 0)), blue = Px(Bgr(0, 0, 31));
  const Case cases[] = {
      {2, 0x2000 | 0x20, 0, red, green, red},       // horizontal: X = 8 + 32
      {2, 0x4000 | 0x20, 0, red, red, red},         // BG2's bit: BG1 keeps its offsets
      {2, 0, 0x2000 | 32, red, blue, red},          // vertical: Y = 32 + line
      {4, 0x8000 | 0x2000 | 32, 0, red, blue, red},  // mode 4: bit 15 makes row 0 vertical
      {4, 0x2000 | 0x20, 0x2000 | 32, red, green, red},  // mode 4 ignores row 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row0 " << c.row0 << " row1 " << c.row1);
    ppu->bgmode = uint8_t(c.mode);
    const int bpp = c.mode == 4 ? 8 : 4;  // BG1's depth in the mode
    for (int t = 1; t <= 3; t++) Solid(0, t, bpp, uint8_t(t));
    ppu->vram[kMap[2]] = c.row0;
    ppu->vram[kMap[2] + 32] = c.row1;
    const std::vector<uint32_t> f = Frame(0);
    EXPECT_EQ(f[3], c.columns0to7);
    EXPECT_EQ(f[12], c.columns8to15);
    EXPECT_EQ(f[20], c.columns16on);
  }
}

// Tilemap rows of repeated entries, as a flat area or a tiled floor lays
// them out: whole rows of one entry and runs of every length from 1 to 9
// (one row of runs starting at each phase), ending at the screen's edge or
// running across it, including runs of entry $FFFF, at scrolls that put the
// runs' first columns at every position in a group of eight; or every row
// one entry across both screens, at fine scrolls 0 to 7.
TEST_F(PerPixelTest, RepeatedMapEntriesMatchTheCompositor) {
  struct Case {
    uint16_t hofs;
    uint8_t bgsc;   // size bits: 1 two screens across
    bool sprites;   // sprite pixels over the layer first
    bool whole;     // each row one entry
  };
  const Case cases[] = {{0, 0, false, false},   {3, 0, false, false},    {8, 0, true, false},
                        {13, 1, false, false},  {250, 1, true, false},   {509, 1, false, false},
                        {1019, 0, true, false}, {0, 0, false, true},     {5, 1, true, true},
                        {258, 0, false, true},  {1023, 1, false, true},  {99, 1, true, true},
                        {44, 0, false, true},   {14, 1, false, true},    {257, 0, true, true}};
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    Layout(1);
    Palette();
    ppu->bgsc[0] = uint8_t((kMap[0] >> 8) | c.bgsc);
    Columns(0, 1, 4, {1, 2, 0, 3, 4, 0, 5, 15});
    Solid(0, 2, 4, 6);
    // Entry $FFFF: tile $3FF of palette 7, in front, flipped both ways.
    PutColumnsTile(ppu, kChr[0] + 0x3FF * 16, 4, {9, 0, 10, 11, 0, 12, 13, 14});
    const uint16_t entries[3] = {MapEntry(1, 2), MapEntry(2, 5, true, true), 0xFFFF};
    for (int screen = 0; screen < 2; screen++)
      for (int ty = 0; ty < 32; ty++) {
        int tx = 0, run = ty % 8 == 7 ? 32 : 1 + ty % 9, which = ty % 3;  // some rows of one entry
        for (int left = (ty * 5) % run; tx < 32; tx++) {
          ppu->vram[kMap[0] + screen * 1024 + ty * 32 + tx] = entries[c.whole ? ty % 3 : which];
          if (++left == run) {
            left = 0;
            which = (which + 1 + screen) % 3;
            run = 1 + (run + ty) % 9;
          }
        }
      }
    ppu->bgHofs[0] = c.hofs;
    ppu->bgVofs[0] = 2;
    ppu->tm = c.sprites ? 0x11 : 0x01;
    if (c.sprites) Sprites();
    char what[96];
    snprintf(what, sizeof what, "scroll %u screens %u sprites %d whole rows %d", c.hofs, c.bgsc + 1u, c.sprites,
             c.whole);
    ExpectSameFrame(what);
  }
}

// Sprites on a line of mode 1 without margins, with the first layer drawn
// through the widescreen step (its margin settings change nothing without
// margins) or left off the screen: the sprite line still lies under and
// over the layers as the per-pixel renderer shows it.
TEST_F(PerPixelTest, SpritesUnderLayersDrawnThroughTheWidescreenStep) {
  struct Case {
    const char *what;
    uint8_t mirror, repeat;       // layer masks
    uint8_t bandStart, bandEnd;   // BG1's repeat band
    uint8_t tm;
  };
  const Case cases[] = {
      {"BG1 mirrored", 0x01, 0, 0, 0, 0x17},
      {"BG1 repeated", 0, 0x01, 0, 0, 0x17},
      {"BG1 in a repeat band", 0, 0, 20, 120, 0x17},
      {"BG2 repeated, BG1 off", 0, 0x02, 0, 0, 0x16},
      {"no layer, sprites alone", 0, 0, 0, 0, 0x10},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    Mode1Scene();
    Sprites();
    ppu->tm = c.tm;
    PpuSetWidescreenLayerMirror(ppu, c.mirror);
    PpuSetWidescreenLayerRepeat(ppu, c.repeat);
    if (c.bandEnd) PpuSetWidescreenLayerRepeatBand(ppu, 0, c.bandStart, c.bandEnd);
    ExpectSameFrame(c.what);
  }
}

// Random states: VRAM, CGRAM, OAM and the registers from a fixed generator,
// with the features the two renderers draw apart (mosaic, direct colour,
// the empty sub screen with halving) left out.
TEST_F(PerPixelTest, RandomStatesMatchTheCompositor) {
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int pictures = 0;
  for (int round = 0; round < 40; round++) {
    TearDown();
    SetUp();
    RandomLayers(next, round % 8, 0x7FFF);
    ppu->tm = uint8_t(next() & 0x1F) | 1, ppu->ts = uint8_t(next() & 0x1F) | 1;
    ppu->tmw = uint8_t(next() & 0x1F), ppu->tsw = uint8_t(next() & 0x1F);
    ppu->cgwsel = uint8_t(next() & 0xB2), ppu->cgadsub = uint8_t(next());
    ppu->fixedColor = uint16_t(next() & 0x7FFF);
    ppu->inidisp = uint8_t(next() % 15 + 1);
    ppu->setini = 0;
    ppu->mosaic = 0;
    // Offset-per-tile (modes 2, 4, 6) is drawn apart (see OffsetPerTile...):
    // BG3's map entries carry no enable bits here.
    const int mode = ppu->bgmode & 7;
    if (mode == 2 || mode == 4 || mode == 6) {
      const uint32_t base = uint32_t(ppu->bgsc[2] >> 2) << 10;
      for (uint32_t i = 0; i < 4096; i++) ppu->vram[(base + i) & 0x7FFF] &= 0x9FFF;
    }
    char what[64];
    snprintf(what, sizeof what, "round %d mode %d bgmode %02X", round, ppu->bgmode & 7, ppu->bgmode);
    pictures += SameFrame(what);
  }
  EXPECT_GE(pictures, 30);  // most states show a picture, not one colour
}

// The renderer works each line out layer by layer; every pixel must still be
// what the layer walk of ppu_resolve_pixel and the colour steps give at that
// pixel alone. Random states with everything the walk reads: mosaic, direct
// colour, offset-per-tile, hires and interlace, windows, colour math, margins
// (of 16 and 13 columns) with an anchor band.
TEST_F(PerPixelTest, LinesAreTheResolvedPixels) {
  uint32_t seed = 777;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // One pixel from the walk alone, with the renderer's colour steps.
  auto resolved = [&](int x, int line) -> uint32_t {
    if (ppu->inidisp & 0x80) return 0;
    int R, G, B;
    const int f = ppu_resolve_pixel(ppu, x, line, 0, &R, &G, &B);
    const bool w = ppu_window_contains(ppu, 5, x) != 0;
    if (PpuWindowModeApplies(ppu->cgwsel >> 6, w)) R = G = B = 0;
    if (f <= 5 && ((ppu->cgadsub >> f) & 1) && !PpuWindowModeApplies((ppu->cgwsel >> 4) & 3, w)) {
      int sr = ppu->fixedColor & 31, sg = (ppu->fixedColor >> 5) & 31, sb = (ppu->fixedColor >> 10) & 31;
      bool halve = (ppu->cgadsub & 0x40) != 0;
      if (ppu->cgwsel & 2) {
        int r2, g2, b2;
        if (ppu_resolve_pixel(ppu, x, line, 1, &r2, &g2, &b2) == 5)
          halve = false;
        else
          sr = r2, sg = g2, sb = b2;
      }
      auto mix = [&](int m, int c) {
        int v = (ppu->cgadsub & 0x80) ? m - c : m + c;
        if (halve) v >>= 1;
        return v < 0 ? 0 : v > 31 ? 31 : v;
      };
      R = mix(R, sr), G = mix(G, sg), B = mix(B, sb);
    }
    auto level = [&](int v) { return uint32_t(((v << 3) | (v >> 2)) * (ppu->inidisp & 15) / 15); };
    return level(R) << 16 | level(G) << 8 | level(B);
  };
  int differing = 0, shown = 0;
  for (int round = 0; round < 48; round++) {
    TearDown();
    SetUp();
    // Margins of 13 leave the line 282 columns, which the renderer's
    // eight-at-a-time steps do not cover whole.
    const int extra = round % 3 == 2 ? (round % 6 == 5 ? 13 : 16) : 0;
    pitchPixels = kPitchPixels;
    if (extra) {
      BindWide(extra);
      PpuSetWidescreenLayerAnchorBand(ppu, next() % 4, 1, 225, uint8_t(8 + next() % 64), uint8_t(128 + next() % 120));
    }
    PpuBeginDrawing(ppu, fb.data(), size_t(pitchPixels) * 4, 0);
    RandomLayers(next, round % 8, 0xFFFF);  // CGRAM bit 15 as a program may write it
    ppu->tm = uint8_t(next() & 0x1F), ppu->ts = uint8_t(next() & 0x1F);
    ppu->tmw = uint8_t(next() & 0x1F), ppu->tsw = uint8_t(next() & 0x1F);
    ppu->cgwsel = uint8_t(next()), ppu->cgadsub = uint8_t(next());
    ppu->fixedColor = uint16_t(next() & 0x7FFF);
    ppu->inidisp = uint8_t(round % 12 == 11 ? 0x80 : next() % 16);
    ppu->setini = uint8_t(next() & 0x41);
    ppu->mosaic = round % 4 == 1 ? uint8_t(next()) : 0;
    if (round % 4 == 3) {
      // No colour math, no clipping; in mode 3 BG1 alone, unwindowed.
      ppu->cgadsub &= 0xC0, ppu->cgwsel &= 0x3E;
      if (round % 8 == 3) ppu->tm = 0x01, ppu->tmw = 0;
    }
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= 224; line += 3) {
      ppu_runLine(ppu, line);
      for (int x = -extra; x < 256 + extra; x++) {
        const uint32_t want = resolved(x, line), got = Pixel(line, x);
        shown += want != 0;
        if (got != want && differing++ < 5)
          ADD_FAILURE() << "round " << round << " mode " << (ppu->bgmode & 7) << " line " << line << " column "
                        << x << ": drawn " << std::hex << got << ", resolved " << want;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(shown, 100000);  // the states show pictures, not black
}

}  // namespace

// Widescreen layouts on drawn lines: the anchor, the BG3 HUD split, margin
// gaps, viewport insets, shadow-world margin tiles, HUD sprites and sprite
// hints, and the colour window's whole-row HUD lines in the output row.
#include <cstring>
#include <vector>

#include "ppu_draw_fixture.h"
#include "snes/video/ppu_widescreen.h"
#include "snes/video/ws_shadow.h"

using namespace ppu_test;

namespace {

constexpr int kBg3Pixels[8] = {1, 2, 3, 0, 1, 2, 3, 1};

class WidescreenLayoutTest : public PpuDrawTest {
 protected:
  void TearDown() override {
    // The shadow world is the process's: leave it as the next test expects.
    WsShadowSetBlankTile(0, 0x10000);
    WsShadowReset();
    WsShadowFrame(ppu);  // nothing requested: every layer leaves the frame
    PpuDrawTest::TearDown();
  }
  // BG1 (4bpp, mode 1) shows picture column c as colour index Col(c).
  void Bg1Scene(int extra) {
    BindWide(extra);
    Layout(1);
    Columns(0, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    for (int ty = 0; ty < 32; ty++)
      for (int tx = 0; tx < 32; tx++) SetMap(0, tx, ty, MapEntry(1, tx % 8));
    ppu->tm = 0x01;
  }
  // BG3 (2bpp, mode 1) shows picture column c as colour index B3(c) (0 where
  // its pixel is transparent).
  void Bg3Scene(int extra) {
    BindWide(extra);
    Layout(1);
    Columns(2, 1, 2, {1, 2, 3, 0, 1, 2, 3, 1});
    for (int ty = 0; ty < 32; ty++)
      for (int tx = 0; tx < 32; tx++) SetMap(2, tx, ty, MapEntry(1, tx % 8));
    ppu->tm = 0x04;
  }
  static int Col(int c) {
    c &= 255;
    return (c / 8 % 8) * 16 + c % 8 + 1;
  }
  static int B3(int c) {
    c &= 255;
    return kBg3Pixels[c % 8] ? (c / 8 % 8) * 4 + kBg3Pixels[c % 8] : -1;
  }
  int At(int x) const { return Main(x) == kPpuBackdropEntry ? -1 : Main(x) & 0xFF; }
  bool ObjAt(int x) const { return Obj(x) != kPpuBackdropEntry; }
  // A solid 4bpp sprite tile 1 (VRAM word 16) of colour 1.
  void SpriteTile() { PutSolidTile(ppu, 16, 4, 1); }
};

// The layer's picture column each output column shows (-1: the layer is absent).
struct Expect {
  int from, to;  // output columns from .. to - 1
  int shift;     // picture column = output column + shift; kGap: nothing
};
constexpr int kGap = 9999;

// The plain 4bpp drawer (mode 1) and the offset-per-tile drawer (mode 2,
// BG3 holding no offsets) lay out the anchor alike.
TEST_F(WidescreenLayoutTest, AnchorPinsTheOuterColumnsToTheEdges) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    Bg1Scene(16);
    Layout(mode);
    PpuSetWidescreenLayerAnchorBand(ppu, 0, 1, 2, 40, 216);
    Draw(1);
    const Expect want[] = {{-16, 24, 16}, {24, 40, kGap}, {40, 216, 0}, {216, 232, kGap}, {232, 272, -16}};
    for (const Expect &e : want)
      for (int x = e.from; x < e.to; x++)
        ASSERT_EQ(At(x), e.shift == kGap ? -1 : Col(x + e.shift)) << "column " << x;
    // Outside the band's lines the layer is drawn plainly.
    Draw(2);
    EXPECT_EQ(At(30), Col(30));
    EXPECT_EQ(At(-1), Col(255));
  }
}

TEST_F(WidescreenLayoutTest, AnchorCases) {
  struct Case {
    const char *what;
    void (*set)(Ppu *);
    int at30, atMinus16;  // what columns 30 and -16 show (-1: nothing)
  };
  const Case cases[] = {
      {"second slot", [](Ppu *p) { PpuSetWidescreenLayerAnchorBandSlot(p, 1, 0, 1, 2, 40, 216); }, -1, Col(0)},
      {"invalid columns stored as off", [](Ppu *p) { PpuSetWidescreenLayerAnchorBand(p, 0, 1, 2, 40, 40); },
       Col(30), Col(240)},
      // A layer on its way to an elastic merge keeps its own spans.
      {"elastic band wins", [](Ppu *p) {
         PpuSetWidescreenLayerAnchorBand(p, 0, 1, 2, 40, 216);
         const PpuElasticSpan span = {0, 256, 0, 256};
         PpuSetWidescreenLayerElasticBand(p, 0, 1, 2, &span, 1);
       }, Col(30), -1},
      // Another layer's anchor leaves BG1 alone.
      {"BG2's anchor", [](Ppu *p) { PpuSetWidescreenLayerAnchorBand(p, 1, 1, 2, 40, 216); }, Col(30), Col(240)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bg1Scene(16);
    c.set(ppu);
    Draw(1);
    EXPECT_EQ(At(30), c.at30);
    EXPECT_EQ(At(-16), c.atMinus16);
  }
}

TEST_F(WidescreenLayoutTest, AnchorWithTheAlwaysVisibleHudUsesTheWholeExtraSpace) {
  Bg1Scene(16);
  PpuSetExtraSideSpace(ppu, 4, 4, 0);  // narrower drawn margins
  PpuSetWidescreenHudAlwaysVisible(ppu, 1);
  PpuSetWidescreenLayerAnchorBand(ppu, 0, 1, 2, 40, 216);
  Draw(1);
  EXPECT_EQ(At(-16), Col(0));
  EXPECT_EQ(At(23), Col(39));
  EXPECT_EQ(At(24), -1);
  EXPECT_EQ(At(271), Col(255));
  // Without the flag the drawn margins (4) set the widths.
  PpuSetWidescreenHudAlwaysVisible(ppu, 0);
  Draw(1);
  EXPECT_EQ(At(-4), Col(0));
  EXPECT_EQ(At(35), Col(39));
  EXPECT_EQ(At(36), -1);
  EXPECT_EQ(At(-5), -1);
}

TEST_F(WidescreenLayoutTest, Bg3HudSplitAboveItsLine) {
  Bg3Scene(8);
  PpuSetWidescreenHudSplit(ppu, 40, 16, 240);
  Draw(10);
  const Expect want[] = {{-8, 8, 8}, {8, 16, kGap}, {16, 240, 0}, {240, 248, kGap}, {248, 264, -8}};
  for (const Expect &e : want)
    for (int x = e.from; x < e.to; x++)
      ASSERT_EQ(At(x), e.shift == kGap ? -1 : B3(x + e.shift)) << "column " << x;
  // From the split line on, BG3 stays in the picture (no widen line).
  Draw(40);
  EXPECT_EQ(At(-2), -1);
  EXPECT_EQ(At(10), B3(10));
  EXPECT_EQ(At(257), -1);
}

TEST_F(WidescreenLayoutTest, MarginGapSkipsLayerColumnsNextToThePicture) {
  Bg1Scene(8);
  PpuSetWidescreenLayerMarginGap(ppu, 0, 4, 6);
  Draw(1);
  const int cols[] = {-8, -1, 0, 255, 256, 263};
  const int shows[] = {-12, -5, 0, 255, 262, 269};
  for (int i = 0; i < 6; i++) EXPECT_EQ(At(cols[i]), Col(shows[i])) << cols[i];
}

void NoEnhancer(Ppu *, int, int, uint64_t) {}

TEST_F(WidescreenLayoutTest, LineEnhancerInsetsAndMarginsLeftToIt) {
  Bg1Scene(8);
  Solid(1, 1, 4, 3);
  FillLayer(1, MapEntry(1));
  PpuSetWidescreenLineEnhancer(ppu, NoEnhancer, 7);
  Draw(1);
  EXPECT_EQ(At(-1), -1);  // BG1 leaves the margins to the enhancer
  EXPECT_EQ(At(0), Col(0));
  ppu->tm = 0x02;
  Draw(1);
  EXPECT_EQ(At(-1), 3);   // BG2 draws its margins
  PpuSetWidescreenLayerViewportInset(ppu, 1, 8, 16);
  Draw(1);
  EXPECT_EQ(At(-1), -1);
  EXPECT_EQ(At(7), -1);
  EXPECT_EQ(At(8), 3);
  EXPECT_EQ(At(239), 3);
  EXPECT_EQ(At(240), -1);
  // Without an enhancer the insets change nothing.
  PpuSetWidescreenLineEnhancer(ppu, nullptr, 7);
  Draw(1);
  EXPECT_EQ(At(-1), 3);
  EXPECT_EQ(At(250), 3);
}

TEST_F(WidescreenLayoutTest, ShadowWorldServesTheMarginTiles) {
  Bg1Scene(8);
  Solid(0, 2, 4, 9);
  WsShadowSetWorld(0, 256, 0);
  WsShadowFrame(ppu);
  ASSERT_EQ(WsShadowLayerActive(0), 1);
  WsShadowForceTile(0, 31, 0, MapEntry(2));  // the west margin tile: world column (256 - 8) / 8
  Draw(1);
  for (int x = -8; x < 0; x++) EXPECT_EQ(At(x), 9) << x;
  EXPECT_EQ(At(0), Col(0));     // picture tiles come from the tilemap
  EXPECT_EQ(At(256), Col(0));   // an unknown cell falls back to the live entry
  WsShadowSetBlankTile(0, MapEntry(2, 1));
  Draw(1);
  EXPECT_EQ(At(256), 16 + 9);   // or to the blank tile
  EXPECT_EQ(At(-1), 9);
  EXPECT_EQ(At(100), Col(100));
}

TEST_F(WidescreenLayoutTest, ShadowWorldIn16x16TilesOnlyInTheMargins) {
  Bg1Scene(8);
  ppu->bgmode |= 0x10;  // BG1 16x16 tiles
  for (int t : {4, 5, 20, 21}) Solid(0, t, 4, 9);
  WsShadowSetWorld(0, 256, 0);
  WsShadowFrame(ppu);
  ASSERT_EQ(WsShadowLayerActive(0), 1);
  WsShadowForceTile(0, 15, 0, MapEntry(4));  // world column (256 - 8) / 16
  WsShadowForceTile(0, 16, 0, MapEntry(4));  // a picture tile: never asked for
  Draw(1);
  for (int x = -8; x < 0; x++) EXPECT_EQ(At(x), 9) << x;
  EXPECT_NE(At(0), 9);
  EXPECT_NE(At(8), 9);
}

TEST_F(WidescreenLayoutTest, HudSpritesMoveToTheEdges) {
  BindWide(16);
  SpriteTile();
  ppu->tm = 0x10;
  PpuSetWsHudOamBand(ppu, 100, 32, 224);
  PpuSetWsHudOamShiftRange(ppu, 0, 4);
  SetSprite(ppu, 0, 8, 10, 1);    // HUD sprite left of the band: 16 further left
  SetSprite(ppu, 1, 230, 10, 1);  // right of it: 16 further right
  SetSprite(ppu, 2, 100, 10, 1);  // inside the band: in place
  SetSprite(ppu, 5, 40, 10, 1);   // not in the HUD range
  SetSprite(ppu, 3, 8, 120, 1);   // below the HUD line: in place
  Draw(11);
  EXPECT_TRUE(ObjAt(-8));
  EXPECT_TRUE(ObjAt(-1));
  EXPECT_FALSE(ObjAt(0));
  EXPECT_TRUE(ObjAt(246));
  EXPECT_TRUE(ObjAt(253));
  EXPECT_FALSE(ObjAt(245));
  EXPECT_TRUE(ObjAt(100));
  EXPECT_TRUE(ObjAt(40));
  Draw(121);
  EXPECT_TRUE(ObjAt(8));
  EXPECT_FALSE(ObjAt(-8));
  // The always-visible HUD shifts by the whole extra space.
  PpuSetExtraSideSpace(ppu, 4, 4, 0);
  Draw(11);
  EXPECT_TRUE(ObjAt(4));  // by the drawn margin
  EXPECT_FALSE(ObjAt(3));
  PpuSetWidescreenHudAlwaysVisible(ppu, 1);
  Draw(11);
  EXPECT_TRUE(ObjAt(-8));
}

TEST_F(WidescreenLayoutTest, SpriteHints) {
  BindWide(16);
  SpriteTile();
  ppu->tm = 0x10;  // sprites on the main screen: a line draws them only where a screen shows them
  uint8_t hints[16] = {};
  // X 504 wraps to -8: the sprite ends at the picture's left edge.
  SetSprite(ppu, 0, 504, 10, 1);
  Draw(11);
  EXPECT_TRUE(ObjAt(-8));
  PpuWsSetOamLeftHints(ppu, hints);
  Draw(11);
  EXPECT_FALSE(ObjAt(-8));  // unhinted: skipped
  hints[0] = 0x01;
  PpuWsSetOamLeftHints(ppu, hints);
  Draw(11);
  EXPECT_TRUE(ObjAt(-8));
  // An unhinted sprite across the edge loses its pixels left of column 0.
  hints[0] = 0;
  PpuWsSetOamLeftHints(ppu, hints);
  SetSprite(ppu, 0, 0, 224, 0);
  SetSprite(ppu, 1, 508, 10, 1);
  Draw(11);
  EXPECT_FALSE(ObjAt(-1));
  EXPECT_TRUE(ObjAt(0));
  EXPECT_TRUE(ObjAt(3));
  PpuWsSetOamLeftHints(ppu, nullptr);
  Draw(11);
  EXPECT_TRUE(ObjAt(-4));
  // Right hints: a sprite past column 255 wraps left unless hinted.
  SetSprite(ppu, 1, 0, 224, 0);
  SetSprite(ppu, 2, 260, 10, 1);
  Draw(11);
  EXPECT_TRUE(ObjAt(260));
  uint8_t right[16] = {};
  PpuWsSetOamRightHints(ppu, right);
  Draw(11);
  EXPECT_FALSE(ObjAt(260));
  right[0] = 0x04;
  PpuWsSetOamRightHints(ppu, right);
  Draw(11);
  EXPECT_TRUE(ObjAt(260));
}

// Output rows: with narrower drawn margins than the row's extra space, the
// always-visible HUD and the repeat band still reach across the whole row.
TEST_F(WidescreenLayoutTest, HudRowsReachAcrossTheWholeRow) {
  Bg3Scene(16);
  for (int i = 0; i < 64; i++) ppu->cgram[i] = Bgr(i & 31, 31 - (i & 31), 5);
  ppu->cgram[0] = Bgr(0, 0, 20);
  PpuSetExtraSideSpace(ppu, 0, 0, 0);
  PpuSetWidescreenHudSplit(ppu, 40, 16, 240);
  PpuSetWidescreenHudAlwaysVisible(ppu, 1);
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 10);
  ppu_runLine(ppu, 50);
  for (int x = -16; x < 0; x++) {
    const int c = B3(x + 16);
    ASSERT_EQ(Pixel(10, x), c < 0 ? 0u : Px(ppu->cgram[c])) << x;  // BG3 in its colour, else black
  }
  EXPECT_EQ(Pixel(10, 0), Px(ppu->cgram[0]));  // the split's gap shows the backdrop
  EXPECT_EQ(Pixel(10, 260), Px(ppu->cgram[B3(244)]));    // BG3's column 244 pinned right
  EXPECT_EQ(Pixel(50, -8), 0xA5A5A5A5u);  // below the split nothing is written outside the picture
  // Without the flag the split row is composited whole: backdrop, not black.
  PpuSetWidescreenHudAlwaysVisible(ppu, 0);
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 10);
  EXPECT_EQ(Pixel(10, -13), Px(ppu->cgram[0]));
  EXPECT_EQ(Pixel(10, -16), Px(ppu->cgram[B3(0)]));
}

// Padded mirror and repeat columns in the output row of a drawn frame.
TEST_F(WidescreenLayoutTest, PaddedColumnsOnAFrame) {
  struct Case {
    const char *what;
    void (*set)(Ppu *);
    int left1, left2, right0;  // picture columns shown at -1, -2 and 256
  };
  const Case cases[] = {
      {"mirror", [](Ppu *p) { PpuSetWidescreenLayerMirror(p, 1); }, 1, 2, 254},
      {"repeat", [](Ppu *p) { PpuSetWidescreenLayerRepeat(p, 1); }, 255, 254, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Bg1Scene(8);
    for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t(i * 97 + 5);
    c.set(ppu);
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
    for (int line : {1, 100, 224}) {
      EXPECT_EQ(Pixel(line, -1), Px(ppu->cgram[Col(c.left1)])) << line;
      EXPECT_EQ(Pixel(line, -2), Px(ppu->cgram[Col(c.left2)])) << line;
      EXPECT_EQ(Pixel(line, 256), Px(ppu->cgram[Col(c.right0)])) << line;
      EXPECT_EQ(Pixel(line, 77), Px(ppu->cgram[Col(77)])) << line;
    }
  }
}

// Overlay captures on wide lines: a layer's rectangle goes to the surface at
// its own extra columns ((pitch / 4 - 256) / 2) and, with the cut flag,
// leaves the picture; a narrow surface gets only the picture's columns.
TEST_F(WidescreenLayoutTest, LayerOverlayCaptureOnWideAndNarrowSurfaces) {
  struct Case {
    int surfaceWidth;  // pixels per surface row
    int first, last;   // picture columns that reach the surface
  };
  for (const Case &c : {Case{288, -16, 15}, Case{256, 0, 15}}) {
    SCOPED_TRACE(c.surfaceWidth);
    TearDown();
    SetUp();
    Bg1Scene(16);
    for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t(i * 97 + 5);
    std::vector<uint32_t> surface(size_t(c.surfaceWidth) * 240, 0x12345678u);
    ASSERT_EQ(PpuBindOverlaySurface(ppu, 0, surface.data(), uint64_t(c.surfaceWidth) * 4), 1);
    ASSERT_EQ(PpuSetOverlayCapture(ppu, 0, -16, 10, 32, 10, 1), 1);  // columns -16..15, lines 11..20, cut
    ppu_runLine(ppu, 0);
    for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
    const int e = (c.surfaceWidth - 256) / 2;
    auto at = [&](int row, int x) { return surface[size_t(row) * c.surfaceWidth + size_t(x + e)]; };
    for (int x = -e; x < c.surfaceWidth - e; x++) {
      const uint32_t want = x >= c.first && x <= c.last ? 0xFF000000u | Px(ppu->cgram[Col(x)]) : 0u;
      ASSERT_EQ(at(10, x), want) << "column " << x;
      ASSERT_EQ(at(9, x), 0u) << "column " << x;   // the line above the rectangle: cleared
      ASSERT_EQ(at(20, x), 0u) << "column " << x;  // and the line below it
    }
    EXPECT_EQ(Pixel(11, -16), Px(ppu->cgram[0]));  // cut from the picture
    EXPECT_EQ(Pixel(11, 15), Px(ppu->cgram[0]));
    EXPECT_EQ(Pixel(11, 16), Px(ppu->cgram[Col(16)]));
    EXPECT_EQ(Pixel(10, 0), Px(ppu->cgram[Col(0)]));
    EXPECT_EQ(Pixel(21, -16), Px(ppu->cgram[Col(240)]));
  }
}

TEST_F(WidescreenLayoutTest, SpriteOverlayCaptureTakesItsSpriteRange) {
  BindWide(16);
  SpriteTile();
  ppu->tm = 0x10;
  for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t(i * 97 + 5);
  SetSprite(ppu, 0, 504, 10, 1);  // at -8
  SetSprite(ppu, 1, 40, 10, 1);
  std::vector<uint32_t> surface(288 * 240, 0x12345678u);
  ASSERT_EQ(PpuBindOverlaySurface(ppu, 4, surface.data(), 288 * 4), 1);
  ASSERT_EQ(PpuSetOverlayCapture(ppu, 4, -16, 0, 80, 224, 1), 1);
  ASSERT_EQ(PpuSetOverlayOamRange(ppu, 1, 1), 1);
  Draw(11);
  const uint32_t sprite = Px(ppu->cgram[129]);
  for (int x = -16; x < 272; x++) {
    const uint32_t want = x >= 40 && x < 48 ? 0xFF000000u | sprite : 0u;
    ASSERT_EQ(surface[10 * 288 + size_t(x + 16)], want) << x;
  }
  EXPECT_EQ(Pixel(11, -8), sprite);              // not in the range: stays in the picture
  EXPECT_EQ(Pixel(11, 40), Px(ppu->cgram[0]));   // captured and cut
}

// An extra object placed in the left margin shows there in its own colour.
TEST_F(WidescreenLayoutTest, ExtraObjectInTheMargin) {
  BindWide(16);
  ppu->tm = 0x10;
  ppu->cgram[0] = Bgr(0, 0, 20);
  const uint16_t pixels[4] = {uint16_t(0x8000 | Bgr(31, 0, 0)), uint16_t(0x8000 | Bgr(0, 31, 0)), 0,
                              uint16_t(0x8000 | Bgr(31, 31, 0))};
  PpuExtraObject obj{};
  obj.left = -12;
  obj.top = 10;
  obj.width = 4;
  obj.height = 1;
  obj.stride = 4;
  obj.priority = 0;
  obj.colorMath = 1;
  obj.spriteOrder = 0;
  obj.identity = 1;
  obj.pixels = pixels;
  PpuSetExtraObjects(ppu, &obj, 1);
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 11);
  EXPECT_EQ(Pixel(11, -13), Px(ppu->cgram[0]));
  EXPECT_EQ(Pixel(11, -12), Px(Bgr(31, 0, 0)));
  EXPECT_EQ(Pixel(11, -11), Px(Bgr(0, 31, 0)));
  EXPECT_EQ(Pixel(11, -10), Px(ppu->cgram[0]));  // a clear pixel
  EXPECT_EQ(Pixel(11, -9), Px(Bgr(31, 31, 0)));
  ppu_runLine(ppu, 12);  // not on the object's line
  EXPECT_EQ(Pixel(12, -12), Px(ppu->cgram[0]));
  PpuSetExtraObjects(ppu, nullptr, 1);
}

// The mode-2 layer capture: colour indices of the captured layer and BG1's
// palette bases, row r for line r + 1, in BG mode 1 (its own tile walk) and
// BG mode 2 (while drawing).
TEST_F(WidescreenLayoutTest, Mode2LayerCapture) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    TearDown();
    SetUp();
    Layout(mode);
    Solid(0, 1, 4, 5);
    FillLayer(0, MapEntry(1, 2));  // BG1: colour 5 of palette 2
    Columns(1, 1, 4, {1, 0, 2, 0, 3, 0, 4, 0});
    FillLayer(1, MapEntry(1, 3));  // BG2: palette 3, every other column clear
    ppu->tm = 0x03;
    ppu->wh[0] = 0, ppu->wh[1] = 9;  // BG1's window 1 hides columns 0-9 on the main screen
    ppu->wsel[0] = 0x02;
    ppu->tmw = 0x01;
    EXPECT_EQ(PpuSetMode2LayerCapture(ppu, 7), 0);
    EXPECT_EQ(PpuGetMode2LayerCapture(ppu), nullptr);
    ASSERT_NE(PpuGetMode2Bg1Palette(ppu), nullptr);
    ASSERT_EQ(PpuSetMode2LayerCapture(ppu, 1), 2);
    const uint8_t *color = PpuGetMode2LayerCapture(ppu);
    const uint8_t *palette = PpuGetMode2Bg1Palette(ppu);
    ASSERT_NE(color, nullptr);
    memset(ppu->render.captureColor, 0x77, sizeof ppu->render.captureColor);
    ppu_runLine(ppu, 0);
    EXPECT_EQ(color[0], 0x77);  // line 0 changes nothing
    for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
    for (int row : {0, 100, 223}) {
      const uint8_t *c = color + 256 * row, *pal = palette + 256 * row;
      EXPECT_EQ(c[0], 3 * 16 + 1) << row;
      EXPECT_EQ(c[1], 0) << row;
      EXPECT_EQ(c[6], 3 * 16 + 4) << row;
      EXPECT_EQ(c[255], 0) << row;
      EXPECT_EQ(pal[9], 0) << row;  // outside BG1's spans
      EXPECT_EQ(pal[10], 2 * 16) << row;
      EXPECT_EQ(pal[255], 2 * 16) << row;
    }
    EXPECT_EQ(Main(20) & 0xFF, 2 * 16 + 5);  // the picture is drawn as without the capture
    // A layer that is off leaves its rows cleared.
    ppu->tm = 0x01;
    ppu_runLine(ppu, 0);
    ppu_runLine(ppu, 1);
    EXPECT_EQ(color[0], 0);
    EXPECT_EQ(color[6], 0);
    EXPECT_EQ(palette[10], 2 * 16);
  }
}

}  // namespace

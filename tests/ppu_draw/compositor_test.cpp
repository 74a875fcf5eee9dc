// Line compositor: binding, brightness, forced blank, windows, colour math.
#include <cstring>
#include <vector>

#include "platform/state_stream.h"

#include "ppu_draw_fixture.h"

using namespace ppu_test;

namespace {

struct BrightnessCase {
  int brightness;
  int channel;
  uint32_t expected;
};

void PrintTo(const BrightnessCase &c, std::ostream *os) {
  *os << "brightness " << c.brightness << " channel " << c.channel;
}

class BrightnessTest : public PpuDrawTest, public ::testing::WithParamInterface<BrightnessCase> {};

TEST_P(BrightnessTest, BackdropChannelThroughBrightnessTable) {
  const BrightnessCase c = GetParam();
  ppu->inidisp = uint8_t(c.brightness);
  ppu->cgram[0] = Bgr(c.channel, c.channel, c.channel);
  Draw(10);
  const uint32_t e = c.expected;
  EXPECT_EQ(Pixel(10, 0), (e << 16) | (e << 8) | e);
  EXPECT_EQ(Pixel(10, 255), (e << 16) | (e << 8) | e);
}

INSTANTIATE_TEST_SUITE_P(Table, BrightnessTest,
                         ::testing::Values(BrightnessCase{15, 31, 255}, BrightnessCase{15, 1, 8},
                                           BrightnessCase{15, 0, 0}, BrightnessCase{0, 31, 0},
                                           BrightnessCase{7, 31, 119}, BrightnessCase{1, 31, 17},
                                           BrightnessCase{8, 16, 70}));

TEST_F(PpuDrawTest, BrightnessChangeBetweenLinesRebuildsTable) {
  ppu->cgram[0] = Bgr(31, 0, 0);
  ppu_runLine(ppu, 0);
  ppu_runLine(ppu, 1);
  ppu->inidisp = 7;
  ppu_runLine(ppu, 2);
  EXPECT_EQ(Pixel(1, 0), 255u << 16);
  EXPECT_EQ(Pixel(2, 0), 119u << 16);
}

// A colour changed between two lines of one draw shows from the second
// line on, however it reached CGRAM: the data port (a byte pair, or DMA's
// port run) or a state load.
TEST_F(PpuDrawTest, PaletteChangeBetweenLinesShowsOnTheNextLine) {
  const uint16_t before = Bgr(31, 0, 0), after = Bgr(0, 31, 4);
  struct Case {
    const char *how;
    void (*change)(Ppu *, uint16_t);
  };
  const Case cases[] = {
      {"data port",
       [](Ppu *p, uint16_t c) {
         ppu_write(p, 0x21, 0x11);
         ppu_write(p, 0x22, uint8_t(c));
         ppu_write(p, 0x22, uint8_t(c >> 8));
       }},
      {"port run",
       [](Ppu *p, uint16_t c) {
         ppu_write(p, 0x21, 0x11);
         const uint8_t regs[4] = {0x22, 0x22, 0x22, 0x22}, bytes[2] = {uint8_t(c), uint8_t(c >> 8)};
         ppu_dma_data_port_run(p, regs, 0, bytes, 1, 2);
       }},
      {"state load",
       [](Ppu *p, uint16_t c) {
         std::vector<uint8_t> block(kPpuSnapshotBlockSize);
         RtlStateStream w = rtl_stream_memory_writer(block.data(), block.size());
         ppu_saveload(p, &w);
         // The block's CGRAM starts at byte 72, low bytes first.
         block[72 + 2 * 0x11] = uint8_t(c);
         block[72 + 2 * 0x11 + 1] = uint8_t(c >> 8);
         RtlStateStream r = rtl_stream_memory_reader(block.data(), block.size());
         ppu_saveload(p, &r);
       }},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    Layout(1);
    Solid(0, 1, 4, 1);
    FillLayer(0, MapEntry(1, 1));  // colour 17
    ppu->tm = 0x01;
    ppu->cgram[0x11] = before;
    for (int line = 0; line <= 3; line++) {
      if (line == 2) c.change(ppu, after);
      ppu_runLine(ppu, line);
    }
    EXPECT_EQ(Pixel(1, 100), Px(before)) << c.how;
    EXPECT_EQ(Pixel(2, 100), Px(after)) << c.how;
    EXPECT_EQ(Pixel(3, 7), Px(after)) << c.how;
  }
}

TEST_F(PpuDrawTest, ForcedBlankClearsWholeRowIncludingExtraColumns) {
  BindWide(16);
  ppu->cgram[0] = Bgr(31, 31, 31);
  ppu->inidisp = 0x8F;
  Draw(5);
  for (int x = -16; x < 272; x++) ASSERT_EQ(Pixel(5, x), 0u) << "column " << x;
  EXPECT_EQ(Pixel(6, -16), 0xA5A5A5A5u);  // the next row is untouched
  EXPECT_EQ(Pixel(4, 271), 0xA5A5A5A5u);
}

TEST_F(PpuDrawTest, LineZeroOnlyPreparesTheFrame) {
  ppu->timeOver = 1;
  ppu->rangeOver = 1;
  const uint8_t field = ppu->fieldFlag;
  ppu_runLine(ppu, 0);
  EXPECT_EQ(ppu->timeOver, 0);
  EXPECT_EQ(ppu->rangeOver, 0);
  EXPECT_NE(ppu->fieldFlag, field);
  for (size_t i = 0; i < 256 * 224; i++) ASSERT_EQ(fb[i], 0xA5A5A5A5u);
}

TEST_F(PpuDrawTest, NoExtraSpaceTouchesOnlyPictureEntries) {
  Layout(1);
  ppu->tm = 0x01;
  Solid(0, 1, 4, 3);
  FillLayer(0, MapEntry(1));
  for (auto *line : {ppu->render.mainLine, ppu->render.objLine})
    for (int i = 0; i < kPpuLineEntries; i++) line[i] = 0xDEAD;
  Draw(3);
  for (auto *line : {ppu->render.mainLine, ppu->render.objLine}) {
    EXPECT_EQ(line[271], 0xDEAD);
    EXPECT_EQ(line[528], 0xDEAD);
  }
  EXPECT_EQ(Main(0), 0x8003);
  EXPECT_EQ(Main(255), 0x8003);
  EXPECT_EQ(Obj(0), kPpuBackdropEntry);
}

TEST_F(PpuDrawTest, ExtraSpaceIsClampedAndPlacesColumns) {
  PpuSetExtraSpace(ppu, 1000);
  EXPECT_EQ(ppu->render.extraSpace, 272);
  EXPECT_EQ(ppu->render.extraLeft, 272);
  EXPECT_EQ(ppu->render.extraRight, 272);

  BindWide(8);
  Layout(1);
  ppu->tm = 0x01;
  ppu->cgram[0] = Bgr(0, 0, 31);
  ppu->cgram[5] = Bgr(31, 0, 0);
  Columns(0, 1, 4, {5, 0, 0, 0, 0, 0, 0, 0});
  FillLayer(0, MapEntry(1));
  Draw(1);
  // Picture column -8 starts tile column -1 of the layer: its first pixel.
  EXPECT_EQ(fb[0], Px(Bgr(31, 0, 0)));
  EXPECT_EQ(fb[1], Px(Bgr(0, 0, 31)));
  EXPECT_EQ(Pixel(1, 0), Px(Bgr(31, 0, 0)));
  EXPECT_EQ(Pixel(1, 263), Px(Bgr(0, 0, 31)));
  EXPECT_EQ(Pixel(1, 264 - 8), Px(Bgr(31, 0, 0)));  // column 256 starts a tile
}

TEST_F(PpuDrawTest, ResetKeepsBindingAndRenderFlags) {
  ppu->render.mainLine[300] = 0x1234;
  ppu->render.extraSpace = 5;
  ppu_reset(ppu);
  EXPECT_EQ(ppu->render.outputBuffer, reinterpret_cast<uint8_t *>(fb.data()));
  EXPECT_EQ(ppu->render.outputPitch, 1024u);
  EXPECT_EQ(ppu->render.renderFlags, uint32_t(kPpuRenderLineCompositor));
  EXPECT_EQ(ppu->render.mainLine[300], 0);
  EXPECT_EQ(ppu->render.extraSpace, 0);
  // Drawing continues without a new binding.
  ppu->inidisp = 0x0F;
  ppu->cgram[0] = Bgr(0, 31, 0);
  Draw(2);
  EXPECT_EQ(Pixel(2, 100), Px(Bgr(0, 31, 0)));
}

TEST_F(PpuDrawTest, DebugLayerMaskHidesLayers) {
  Layout(1);
  ppu->tm = 0x13;
  Solid(0, 1, 4, 1);
  Solid(1, 1, 4, 2);
  SetMap(0, 0, 0, MapEntry(1));
  for (int tx = 0; tx < 32; tx++) SetMap(1, tx, 0, MapEntry(1));
  g_snes_ppu_dbg_layer_mask = 0xFE;  // BG1 off
  Draw(1);
  EXPECT_EQ(Main(0), 0x7102);
  g_snes_ppu_dbg_layer_mask = 0x00;
  Draw(1);
  EXPECT_EQ(Main(0), kPpuBackdropEntry);
}

// ---- Windows ----------------------------------------------------------------

struct WindowCase {
  const char *name;
  uint8_t sel;    // the layer's four selection bits
  uint8_t logic;  // the layer's two logic bits
  uint8_t wh[4];
  std::vector<int> edges;
  uint8_t bits;
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class WindowSpanTest : public PpuDrawTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowSpanTest, SpansOfBg2) {
  const WindowCase &c = GetParam();
  ppu->wsel[0] = uint8_t(c.sel << 4);  // BG2 is W12SEL's high nibble
  ppu->wbglog = uint8_t(c.logic << 2);
  memcpy(ppu->wh, c.wh, 4);
  PpuWindowSpans s;
  PpuWindows_CalcWithExtra(&s, ppu, 1, 10, 0, 0);
  ASSERT_EQ(s.n + 1u, c.edges.size()) << c.name;
  for (size_t i = 0; i < c.edges.size(); i++) EXPECT_EQ(s.edges[i], c.edges[i]) << c.name << " edge " << i;
  EXPECT_EQ(s.bits, c.bits) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowSpanTest,
    ::testing::Values(WindowCase{"none", 0x0, 0, {10, 20, 15, 30}, {0, 256}, 0},
                      WindowCase{"w1", 0x2, 0, {10, 20, 15, 30}, {0, 10, 21, 256}, 0b010},
                      WindowCase{"w1 inverted", 0x3, 0, {10, 20, 15, 30}, {0, 10, 21, 256}, 0b101},
                      WindowCase{"w2 only", 0x8, 0, {10, 20, 15, 30}, {0, 15, 31, 256}, 0b010},
                      WindowCase{"or", 0xA, 0, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b01110},
                      WindowCase{"and", 0xA, 1, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b00100},
                      WindowCase{"xor", 0xA, 2, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b01010},
                      WindowCase{"xnor", 0xA, 3, {10, 20, 15, 30}, {0, 10, 15, 21, 31, 256}, 0b10101},
                      WindowCase{"empty", 0x2, 0, {30, 20, 0, 0}, {0, 256}, 0},
                      WindowCase{"empty inverted", 0x3, 0, {30, 20, 0, 0}, {0, 256}, 0b1},
                      WindowCase{"full width", 0x2, 0, {0, 255, 0, 0}, {0, 256}, 0b1},
                      WindowCase{"single column", 0x2, 0, {255, 255, 0, 0}, {0, 255, 256}, 0b10}));

TEST_F(PpuDrawTest, ColourWindowUsesWobjselHighNibbleAndWobjlog) {
  ppu->wsel[2] = 0xA0;   // colour window: W1 and W2 enabled
  ppu->wobjlog = 0x04;   // colour window logic (bits 2-3) = AND
  ppu->wh[0] = 10, ppu->wh[1] = 20, ppu->wh[2] = 15, ppu->wh[3] = 30;
  PpuWindowSpans s;
  PpuWindows_CalcWithExtra(&s, ppu, 5, 1, 0, 0);
  ASSERT_EQ(s.n, 5);
  EXPECT_EQ(s.bits, 0b00100);
  PpuWindows_CalcWithExtra(&s, ppu, 4, 1, 0, 0);  // sprites: WOBJSEL low nibble, all clear
  EXPECT_EQ(s.n, 1);
  EXPECT_EQ(s.bits, 0);
}

// Every column of colour-window spans with uneven edges shows its entry's
// palette colour as it is (no clipping, no colour math).
TEST_F(PpuDrawTest, PlainSpansShowEachEntrysPaletteColour) {
  Layout(1);
  ppu->tm = 0x01;
  Columns(0, 1, 4, {1, 2, 3, 0, 5, 6, 7, 15});
  for (int tx = 0; tx < 32; tx++) SetMap(0, tx, 1, MapEntry(1, tx & 7));
  for (int i = 0; i < 256; i++) ppu->cgram[i] = uint16_t((i * 0x1357 + 0x0421) & 0x7FFF);
  ppu->bgHofs[0] = 3;  // the tile columns start off the spans' edges
  ppu->wsel[2] = 0xA0;   // colour window: W1 and W2 (clip and prevent never apply)
  ppu->wh[0] = 3, ppu->wh[1] = 250, ppu->wh[2] = 17, ppu->wh[3] = 30;
  Draw(9);
  int shown = 0;
  for (int x = 0; x < 256; x++) {
    const uint16_t m = Main(x);
    if (m != kPpuBackdropEntry) shown++;
    EXPECT_EQ(Pixel(9, x), Px(ppu->cgram[m & 0xFF])) << x;
  }
  EXPECT_GT(shown, 200);
}

TEST_F(PpuDrawTest, WindowTouchingPictureEdgesReachesIntoExtraColumns) {
  ppu->wsel[0] = 0x02;  // BG1 W1
  ppu->wh[0] = 0, ppu->wh[1] = 100;
  PpuWindowSpans s;
  PpuWindows_CalcWithExtra(&s, ppu, 0, 1, 16, 16);
  ASSERT_EQ(s.n, 2);
  EXPECT_EQ(s.edges[0], -16);
  EXPECT_EQ(s.edges[1], 101);
  EXPECT_EQ(s.edges[2], 272);
  EXPECT_EQ(s.bits, 0b01);
}

TEST_F(PpuDrawTest, MainScreenWindowMasksLayer) {
  Layout(1);
  ppu->tm = 0x01;
  ppu->tmw = 0x01;
  ppu->wsel[0] = 0x02;
  ppu->wh[0] = 100, ppu->wh[1] = 150;
  ppu->cgram[0] = Bgr(0, 0, 10);
  ppu->cgram[1] = Bgr(20, 0, 0);
  Solid(0, 1, 4, 1);
  FillLayer(0, MapEntry(1));
  Draw(7);
  EXPECT_EQ(Pixel(7, 99), Px(Bgr(20, 0, 0)));
  EXPECT_EQ(Pixel(7, 100), Px(Bgr(0, 0, 10)));
  EXPECT_EQ(Pixel(7, 150), Px(Bgr(0, 0, 10)));
  EXPECT_EQ(Pixel(7, 151), Px(Bgr(20, 0, 0)));
  // The window only applies where TMW says so.
  ppu->tmw = 0;
  Draw(7);
  EXPECT_EQ(Pixel(7, 120), Px(Bgr(20, 0, 0)));
}

// ---- Colour math ------------------------------------------------------------

enum SubKind { kNoSub, kSubPixel, kSubTransparent };

struct MathCase {
  const char *name;
  int main;    // red channel of BG1's colour
  int sub;     // red channel of BG2's colour (kSubPixel)
  int fixed;   // red channel of the fixed colour
  SubKind subKind;
  uint8_t cgwsel;
  uint8_t cgadsub;
  uint32_t red;  // expected 8-bit red channel
};

void PrintTo(const MathCase &c, std::ostream *os) { *os << c.name; }

class ColourMathTest : public PpuDrawTest, public ::testing::WithParamInterface<MathCase> {};

TEST_P(ColourMathTest, RedChannel) {
  const MathCase &c = GetParam();
  Layout(1);
  ppu->tm = 0x01;
  ppu->ts = c.subKind == kNoSub ? 0 : 0x02;
  ppu->cgwsel = c.cgwsel;
  ppu->cgadsub = c.cgadsub;
  ppu->fixedColor = Bgr(c.fixed, 0, 0);
  ppu->cgram[1] = Bgr(c.main, 0, 0);
  ppu->cgram[2] = Bgr(c.sub, 0, 0);
  Solid(0, 1, 4, 1);
  FillLayer(0, MapEntry(1));
  if (c.subKind == kSubPixel) {
    Solid(1, 1, 4, 2);
    FillLayer(1, MapEntry(1));
  }
  Draw(20);
  EXPECT_EQ(Pixel(20, 64), c.red << 16) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourMathTest,
    ::testing::Values(
        MathCase{"no math", 10, 0, 20, kNoSub, 0x00, 0x00, 82},
        MathCase{"add fixed saturates", 20, 0, 20, kNoSub, 0x00, 0x01, 255},
        MathCase{"add fixed", 10, 0, 5, kNoSub, 0x00, 0x01, 123},
        MathCase{"half add fixed", 10, 0, 20, kNoSub, 0x00, 0x41, 123},
        MathCase{"half add full channels", 31, 0, 31, kNoSub, 0x00, 0x41, 255},
        MathCase{"subtract clamps at zero", 5, 0, 10, kNoSub, 0x00, 0x81, 0},
        MathCase{"subtract", 20, 0, 5, kNoSub, 0x00, 0x81, 123},
        MathCase{"half subtract", 20, 0, 4, kNoSub, 0x00, 0xC1, 66},
        MathCase{"layer bit clear", 10, 0, 20, kNoSub, 0x00, 0x02, 82},
        MathCase{"sub enabled but TS empty", 10, 0, 20, kNoSub, 0x02, 0x41, 123},
        MathCase{"sub pixel halved", 10, 6, 20, kSubPixel, 0x02, 0x41, 66},
        MathCase{"sub pixel added", 10, 6, 20, kSubPixel, 0x02, 0x01, 132},
        MathCase{"transparent sub uses fixed unhalved", 10, 0, 20, kSubTransparent, 0x02, 0x41, 247},
        MathCase{"sub screen off uses fixed", 10, 6, 3, kSubPixel, 0x00, 0x01, 107},
        MathCase{"clip to black always", 10, 0, 12, kNoSub, 0xC0, 0x01, 99},
        MathCase{"clip to black no math", 10, 0, 12, kNoSub, 0xC0, 0x00, 0},
        MathCase{"prevent math always", 10, 0, 20, kNoSub, 0x30, 0x01, 82}));

TEST_F(PpuDrawTest, ClipAndPreventFollowColourWindow) {
  Layout(1);
  ppu->tm = 0x01;
  ppu->wsel[2] = 0x20;  // colour window = W1
  ppu->wh[0] = 100, ppu->wh[1] = 150;
  ppu->cgram[1] = Bgr(10, 0, 0);
  ppu->fixedColor = Bgr(5, 0, 0);
  Solid(0, 1, 4, 1);
  FillLayer(0, MapEntry(1));

  struct Case {
    uint8_t cgwsel;
    uint32_t outside, inside;
  } cases[] = {
      {0x40, 5 << 3 | 1, 15 << 3 | 3},    // clip outside: outside is black + fixed
      {0x80, 15 << 3 | 3, 5 << 3 | 1},    // clip inside
      {0x10, 82, 123},                    // prevent math outside
      {0x20, 123, 82},                    // prevent math inside
  };
  ppu->cgadsub = 0x01;
  for (const Case &c : cases) {
    ppu->cgwsel = c.cgwsel;
    Draw(9);
    EXPECT_EQ(Pixel(9, 50), c.outside << 16) << int(c.cgwsel);
    EXPECT_EQ(Pixel(9, 120), c.inside << 16) << int(c.cgwsel);
  }
}

TEST_F(PpuDrawTest, BackdropTakesMathByItsOwnBit) {
  ppu->cgram[0] = Bgr(0, 10, 0);
  ppu->fixedColor = Bgr(0, 5, 0);
  ppu->cgadsub = 0x20;
  Draw(1);
  EXPECT_EQ(Pixel(1, 0), 123u << 8);
  ppu->cgadsub = 0x1F;
  Draw(1);
  EXPECT_EQ(Pixel(1, 0), 82u << 8);
}

// ---- Overlay captures and the line enhancer ---------------------------------

TEST_F(PpuDrawTest, OverlaySlotCapturesItsRectangleAndCutsIt) {
  Layout(1);
  ppu->tm = 0x01;
  ppu->cgram[0] = Bgr(0, 0, 10);
  ppu->cgram[1] = Bgr(20, 0, 0);
  Solid(0, 1, 4, 1);
  FillLayer(0, MapEntry(1));
  std::vector<uint32_t> surface(256 * 240, 0x12345678);
  PpuRenderState &r = ppu->render;
  r.overlaySurface[0] = surface.data();
  r.overlayPitch[0] = 256 * 4;
  r.overlayCaptures[0] = PpuOverlayCapture{8, 16, 10, 20, 1, 0, 0};

  ppu_runLine(ppu, 0);
  for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
  for (int line : {10, 21}) {  // outside rows 10..19: picture whole, surface row cleared
    EXPECT_EQ(Pixel(line, 8), Px(Bgr(20, 0, 0))) << line;
    EXPECT_EQ(surface[size_t(line - 1) * 256 + 8], 0u) << line;
  }
  for (int line : {11, 20}) {
    EXPECT_EQ(Pixel(line, 7), Px(Bgr(20, 0, 0)));
    EXPECT_EQ(Pixel(line, 8), Px(Bgr(0, 0, 10)));   // cut from the picture
    EXPECT_EQ(Pixel(line, 15), Px(Bgr(0, 0, 10)));
    EXPECT_EQ(Pixel(line, 16), Px(Bgr(20, 0, 0)));
    const uint32_t *row = &surface[size_t(line - 1) * 256];
    EXPECT_EQ(row[7], 0u);
    EXPECT_EQ(row[8], 0xFF000000u | Px(Bgr(20, 0, 0)));
    EXPECT_EQ(row[15], 0xFF000000u | Px(Bgr(20, 0, 0)));
    EXPECT_EQ(row[16], 0u);
  }
  EXPECT_EQ(surface[224 * 256], 0x12345678u);  // rows below the picture are not touched
}

TEST_F(PpuDrawTest, SpriteOverlayCapturesItsSpriteRange) {
  ppu->tm = 0x10;
  ppu->cgram[128 + 64 + 2] = Bgr(0, 31, 0);
  PutSolidTile(ppu, 16, 4, 2);
  SetSprite(ppu, 3, 0, 0, 1, 4);
  SetSprite(ppu, 4, 8, 0, 1, 4);
  std::vector<uint32_t> surface(256 * 240, 0);
  PpuRenderState &r = ppu->render;
  r.overlaySurface[4] = surface.data();
  r.overlayPitch[4] = 256 * 4;
  r.overlayCaptures[4] = PpuOverlayCapture{0, 256, 0, 224, 1, 4, 1};  // sprite 4 only, cut
  Draw(1);
  EXPECT_EQ(Pixel(1, 0), Px(Bgr(0, 31, 0)));  // sprite 3 stays in the picture
  EXPECT_EQ(Pixel(1, 8), Px(ppu->cgram[0]));  // sprite 4 moved to the surface
  EXPECT_EQ(surface[0], 0u);
  EXPECT_EQ(surface[8], 0xFF000000u | Px(Bgr(0, 31, 0)));
}

int s_enhancer_calls[2];

void CountingEnhancer(Ppu *, int, int sub, uint64_t user) {
  EXPECT_EQ(user, 42u);
  s_enhancer_calls[sub & 1]++;
}

TEST_F(PpuDrawTest, LineEnhancerLeavesBg1MarginsAndRunsAfterEachPass) {
  BindWide(8);
  Layout(1);
  Solid(0, 1, 4, 1);
  Solid(1, 1, 4, 2);
  FillLayer(0, MapEntry(1));
  FillLayer(1, MapEntry(1));
  ppu->render.lineEnhancer = CountingEnhancer;
  ppu->render.lineEnhancerUser = 42;
  s_enhancer_calls[0] = s_enhancer_calls[1] = 0;
  ppu->tm = 0x01;
  Draw(1);
  EXPECT_EQ(Main(-4), kPpuBackdropEntry);
  EXPECT_EQ(Main(0), 0x8001);
  EXPECT_EQ(Main(256), kPpuBackdropEntry);
  ppu->tm = 0x02;
  ppu->ts = 0x01;
  ppu->cgwsel = 0x02;
  ppu->cgadsub = 0x02;
  Draw(1);
  EXPECT_EQ(Main(-4), 0x7102);
  EXPECT_EQ(Main(263), 0x7102);
  EXPECT_EQ(s_enhancer_calls[0], 2);
  EXPECT_EQ(s_enhancer_calls[1], 1);
}

}  // namespace

namespace compositor_unseen {

// A frame drawn as never shown writes no pixel anywhere, whatever its lines
// hold, and still keeps the frame's bookkeeping.
TEST_F(PpuDrawTest, FrameThatIsNeverShownWritesNoPixels) {
  Layout(1);
  ppu->tm = 0x11;
  ppu->cgram[0] = Bgr(31, 0, 0);
  FillMap(ppu, 0, MapEntry(1));
  PutSolidTile(ppu, 16, 4, 3);
  SetSprite(ppu, 0, 20, 10, 1, 4);
  PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor | kPpuRenderNoPixels);
  const uint8_t field = ppu->fieldFlag;
  ppu_runLine(ppu, 0);
  for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
  EXPECT_EQ(ppu->fieldFlag, field ^ 1);
  for (size_t i = 0; i < fb.size(); i++) ASSERT_EQ(fb[i], 0xA5A5A5A5u) << "pixel " << i;
  // Drawn again as shown, the same lines reach the picture.
  PpuBeginDrawing(ppu, fb.data(), 1024, kPpuRenderLineCompositor);
  Draw(11);
  EXPECT_NE(Pixel(11, 100), 0xA5A5A5A5u);
  EXPECT_NE(Pixel(11, 100), Pixel(10, 100));
}

TEST_F(PpuDrawTest, BrightnessZeroLineIsBlackAcrossTheWholeRow) {
  BindWide(16);
  Layout(1);
  ppu->tm = 0x11;
  ppu->cgram[0] = Bgr(31, 31, 31);
  FillMap(ppu, 0, MapEntry(1));
  PutSolidTile(ppu, 16, 4, 3);
  ppu->inidisp = 0x00;
  Draw(5);
  for (int x = -16; x < 272; x++) ASSERT_EQ(Pixel(5, x), 0u) << "column " << x;
  EXPECT_EQ(Pixel(6, -16), 0xA5A5A5A5u);
  EXPECT_EQ(Pixel(4, 271), 0xA5A5A5A5u);
}

// A line of backdrop alone: its colour through the brightness table, unless
// the colour window clips it or colour math changes it.
struct BackdropCase {
  const char *name;
  uint8_t tm, cgwsel, cgadsub, inidisp;
  uint16_t fixed;
  uint32_t expected;
};

void PrintTo(const BackdropCase &c, std::ostream *os) { *os << c.name; }

class BackdropLineTest : public PpuDrawTest, public ::testing::WithParamInterface<BackdropCase> {};

TEST_P(BackdropLineTest, RowShowsTheBackdropAsComposited) {
  const BackdropCase c = GetParam();
  ppu->cgram[0] = Bgr(31, 16, 0);
  ppu->tm = c.tm;
  ppu->cgwsel = c.cgwsel;
  ppu->cgadsub = c.cgadsub;
  ppu->inidisp = c.inidisp;
  ppu->fixedColor = c.fixed;
  Draw(20);
  for (int x = 0; x < 256; x++) ASSERT_EQ(Pixel(20, x), c.expected) << "column " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackdropLineTest,
    ::testing::Values(BackdropCase{"nothing on the main screen", 0x00, 0x00, 0x00, 0x0F, 0, 0xFF8400},
                      BackdropCase{"sprites on with none on the line", 0x10, 0x00, 0x00, 0x0F, 0, 0xFF8400},
                      BackdropCase{"half brightness", 0x00, 0x00, 0x00, 0x07, 0, 0x773D00},
                      BackdropCase{"clipped to black", 0x00, 0xC0, 0x00, 0x0F, 0, 0x000000},
                      BackdropCase{"fixed colour added", 0x00, 0x00, 0x20, 0x0F, Bgr(0, 0, 31), 0xFF84FF},
                      BackdropCase{"math on other layers only", 0x00, 0x00, 0x01, 0x0F, Bgr(0, 0, 31), 0xFF8400}));

// A backdrop line that also feeds something else takes the whole compositor:
// margins, a bound overlay surface, sprites the sub screen shows.
class BackdropFeedTest;
struct BackdropFeedCase {
  const char *name;
  void (*setUp)(BackdropFeedTest &t, Ppu *p, std::vector<uint32_t> &surface);
  void (*check)(BackdropFeedTest &t, Ppu *p, const std::vector<uint32_t> &surface);
};

void PrintTo(const BackdropFeedCase &c, std::ostream *os) { *os << c.name; }

class BackdropFeedTest : public PpuDrawTest, public ::testing::WithParamInterface<BackdropFeedCase> {
 public:
  using PpuDrawTest::BindWide;
  using PpuDrawTest::Obj;
  using PpuDrawTest::Pixel;
};

TEST_P(BackdropFeedTest, LineKeepsWhatItFeeds) {
  const BackdropFeedCase c = GetParam();
  std::vector<uint32_t> surface(256 * 240, 0x12345678u);
  ppu->cgram[0] = Bgr(31, 16, 0);
  ppu->tm = 0x00;
  c.setUp(*this, ppu, surface);
  Draw(20);
  for (int x = 0; x < 256; x++) ASSERT_EQ(Pixel(20, x), 0xFF8400u) << "column " << x;
  c.check(*this, ppu, surface);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackdropFeedTest,
    ::testing::Values(
        BackdropFeedCase{"margins",
                         [](BackdropFeedTest &t, Ppu *, std::vector<uint32_t> &) {
                           t.BindWide(8);
                         },
                         [](BackdropFeedTest &t, Ppu *, const std::vector<uint32_t> &) {
                           for (int x : {-8, -1, 256, 263}) EXPECT_EQ(t.Pixel(20, x), 0xFF8400u) << "column " << x;
                         }},
        BackdropFeedCase{"an overlay surface",
                         [](BackdropFeedTest &, Ppu *p, std::vector<uint32_t> &surface) {
                           p->render.overlaySurface[0] = surface.data();
                           p->render.overlayPitch[0] = 256 * 4;
                           p->render.overlayCaptures[0] = PpuOverlayCapture{8, 16, 30, 40, 1, 0, 0};
                         },
                         [](BackdropFeedTest &, Ppu *, const std::vector<uint32_t> &surface) {
                           EXPECT_EQ(surface[size_t(19) * 256 + 8], 0u);  // the line's surface row is cleared
                           EXPECT_EQ(surface[size_t(20) * 256 + 8], 0x12345678u);
                         }},
        BackdropFeedCase{"sprites on the sub screen only",
                         [](BackdropFeedTest &, Ppu *p, std::vector<uint32_t> &) {
                           p->ts = 0x10;
                           PutSolidTile(p, 16, 4, 2);
                           SetSprite(p, 0, 40, 15, 1, 4);
                         },
                         [](BackdropFeedTest &t, Ppu *p, const std::vector<uint32_t> &) {
                           EXPECT_NE(t.Obj(40), kPpuBackdropEntry);  // drawn for the sub screen
                           EXPECT_EQ(t.Obj(60), kPpuBackdropEntry);
                           EXPECT_EQ(p->render.objOnLine, 1);
                         }}));

}  // namespace compositor_unseen

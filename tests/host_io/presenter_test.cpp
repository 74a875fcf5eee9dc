// Frame composition and the SDL presenter: letterbox fit and window sizes as
// tables, the frame size and widescreen binding handed to the PPU, the
// composed frame through a presenter table, blending, the frozen copy, the
// on-screen display's blend point, screenshots and the present log, the
// renderer list, and the SDL 2D renderer on the dummy video driver with the
// presenter's own read-back of the scaled picture.
//
// Sections, in file order: Geometry tables; Composition; Screenshots and the
// present log; Renderer list; The SDL presenter on the dummy video driver.
#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/desktop_api.h"
#include "host/frame_blend.h"
#include "host/input.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "services/osd.h"
#include "services/savestate_menu.h"
#include "platform/crc32.h"
#include "runtime/program_module.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

// Stand-ins for the rewind strip and the OpenGL presenter (other modules);
// each records its calls. Frame blend, overlay drawing and the on-screen
// display are the real ones.
static std::vector<uint32_t> s_rewind_img;
static int s_rewind_w, s_rewind_h;
// Fills the image with opaque green (0xFF00FF00) and hands out a pointer into the caller's vector.
// The pointer holds until the next call, since assign may move the storage. A width or height of 0
// or less gives a null pointer, a size of 0 x 0 and the result 0.
static int ImageOut(std::vector<uint32_t> &img, int w, int h, const uint32_t **p, int *ow, int *oh) {
  if (w <= 0 || h <= 0) {
    *p = nullptr;
    *ow = *oh = 0;
    return 0;
  }
  img.assign((size_t)w * h, 0xFF00FF00u);
  *p = img.data();
  *ow = w;
  *oh = h;
  return 1;
}
// Weak, so that a full definition linked into the same program takes its place without a
// duplicate-symbol error.
__attribute__((weak)) int snes_rewind_overlay_image(const uint32_t **p, int *w, int *h) {
  return ImageOut(s_rewind_img, s_rewind_w, s_rewind_h, p, w, h);
}
// The on-screen display's clock stands still at 1000 ms. Nothing here advances it, so messages and
// popups do not age while a test looks at them.
static uint32_t s_osd_ms = 1000;
static uint32_t OsdTicks() { return s_osd_ms; }
static int s_gl_screenshots;
// The presenter's frozen copy and its size.
static const uint32_t *FrozenFrame() { return PresenterFrozenFrame(nullptr, nullptr); }
// Asks for one dimension and passes null for the other. The 0 set beforehand is what a caller sees
// if no size is written.
static int FrozenW() {
  int w = 0;
  PresenterFrozenFrame(&w, nullptr);
  return w;
}
static int FrozenH() {
  int h = 0;
  PresenterFrozenFrame(nullptr, &h);
  return h;
}
__attribute__((weak)) void OpenGLRenderer_RequestScreenshot() { s_gl_screenshots++; }

namespace {

// A presenter table over a plain buffer with a pitch wider than the frame.
constexpr int kFakePitchPixels = 1100;
// Sized for the largest frames these tests compose: 1024 columns and 672 rows fit into 1100 x 700.
// The spare columns keep their fill value, which shows a write past the frame's width or a
// presenter that takes the pitch for the width.
std::vector<uint32_t> s_fake_pixels(kFakePitchPixels * 700);
int s_fake_w, s_fake_h, s_fake_begins, s_fake_ends;
// When set, FakeBegin hands out no pixels, as a presenter does whose texture cannot be locked. The
// begin and end counters still move.
bool s_fake_fail;
// The size is recorded before the failure is considered, so a test can read what was asked for
// even when it gets no buffer. The pitch is in bytes: 1100 pixels x 4 = 4400.
void FakeBegin(int w, int h, uint32_t **px, int *pitch) {
  s_fake_begins++;
  s_fake_w = w;
  s_fake_h = h;
  *px = s_fake_fail ? nullptr : s_fake_pixels.data();
  *pitch = s_fake_fail ? 0 : kFakePitchPixels * 4;
}
// The frozen picture's overlay is laid over the frame as a presenter does:
// opaque pixels replace it, clear ones leave it, the rest blend.
void FakeEnd() {
  s_fake_ends++;
  int w = 0, h = 0;
  const uint32_t *ov = PresenterPictureOverlay(&w, &h);
  // No overlay, or no pixels to lay it on, ends the call here. The end has been counted already,
  // so a test still sees that EndDraw ran.
  if (!ov || s_fake_fail)
    return;
  // Bounded by the overlay and by the frame, as the two sizes need not agree. The overlay is read
  // at its own width and the frame at the buffer's pitch.
  for (int y = 0; y < h && y < s_fake_h; y++)
    for (int x = 0; x < w && x < s_fake_w; x++) {
      const uint32_t p = ov[(size_t)y * w + x], a = p >> 24;
      uint32_t &d = s_fake_pixels[(size_t)y * kFakePitchPixels + x];
      if (a == 255) {
        d = p;
      } else if (a != 0) {
        // The result starts opaque and the loop fills blue, green and red at shifts 0, 8 and 16.
        // The division truncates: a channel of 200 with alpha 128 over 100 gives (200 x 128 + 100
        // x 127) / 255 = 150.
        uint32_t out = 0xFF000000u;
        for (int sh = 0; sh <= 16; sh += 8)
          out |= ((((p >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a)) / 255) << sh;
        d = out;
      }
    }
}
void FakeSize(int *w, int *h) {
  *w = 1920;
  *h = 1080;
}
// Output size reported by SetSize, chosen case by case; 0 x 0 plays a renderer that has no size to
// give.
int s_out_w, s_out_h;
void SetSize(int *w, int *h) {
  *w = s_out_w;
  *h = s_out_h;
}

int s_fs_w, s_fs_h;
// Ignores the size it is offered and returns what the test chose, so sizes outside the accepted
// range can be fed to PreparePpuFrame.
void FrameSizeFn(int, int, int *w, int *h) {
  *w = s_fs_w;
  *h = s_fs_h;
}
uint32_t s_present_color;
// 0 makes PresentFn decline before it touches the destination, and the host must then compose the
// picture itself.
int s_present_result;
// One flat colour over the whole frame tells this function's output from the plain copy of
// FillPattern. Rows are stepped in bytes because the pitch is a byte count, and the pixel index is
// applied after the cast.
int32_t PresentFn(void *dst, int pitch, const uint32_t *, int w, int h, float) {
  if (!s_present_result)
    return 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      ((uint32_t *)((uint8_t *)dst + (size_t)y * pitch))[x] = s_present_color;
  return 1;
}
// With the 256-pixel frame these give 300 x 200, a size that none of the computed cases in the
// window size table has, so it can only come from the hooks.
int32_t WindowWidthFn(int fw) { return fw + 44; }
int32_t WindowHeightFn() { return 200; }

// Gives neighbouring pixels different values, so a copy shifted by a row or a column is noticed.
// The row sits from bit 12 up and the column in the low bits: x = 1, y = 2 becomes 0x00A02001.
// Rows are packed at w pixels, the layout in which the tests read g_my_pixels back.
void FillPattern(int w, int h) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      g_my_pixels[y * w + x] = (uint32_t)((y << 12) ^ x ^ 0x00A00000u);
}

class PresenterTest : public ::testing::Test {
 protected:
  // The derived fixture inherits this function, so it runs for both suites in one program. The
  // check of g_ppu keeps the second suite from building the machine again.
  static void SetUpTestSuite() {
    if (!g_ppu) {
      TestRomImage rom = build_rom(RomSpec{});
      ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
    }
  }
  // The code under test works on globals that outlive a test, so whatever an earlier test may have
  // changed is put back here: settings, render flags, the presenter table, the display, the frozen
  // copy and the diagnostics. A test that changes a setting missing from this list has to restore
  // it itself.
  void SetUp() override {
    game_ = DesktopGameDescriptor{};
    game_.display_name = "Presenter Test";
    g_game = &game_;
    g_config.DisplayAspect = 0;
    g_config.IntegerScale = false;
    g_config.IgnoreAspectRatio = false;
    g_config.FrameBlend = false;
    g_config.NoSpriteLimits = false;
    g_config.OutputMethod = 0;
    g_config.Renderer[0] = 0;
    g_ppu_render_flags = 0;
    g_blend = nullptr;
    g_renderer_funcs = RendererFuncs{};
    g_renderer_funcs.BeginDraw = FakeBegin;
    g_renderer_funcs.EndDraw = FakeEnd;
    s_fake_begins = s_fake_ends = 0;
    s_fake_fail = false;
    // A recognisable fill: a pixel that still holds 0xDEADBEEF after a draw was not written, while
    // one that holds 0 was cleared.
    std::fill(s_fake_pixels.begin(), s_fake_pixels.end(), 0xDEADBEEFu);
    s_rewind_w = s_rewind_h = 0;
    snes_osd_set_clock(OsdTicks, nullptr, nullptr);
    snes_osd_reset();
    snes_savestate_menu_reset();
    PresenterForgetFrozenFrame();
    PresenterSetFrame(1);
    unsetenv("TARVEX_SCREENSHOT");
    unsetenv("TARVEX_SCREENSHOT_FRAME");
    unsetenv("TARVEX_SCREENSHOT_DIR");
    unsetenv("TARVEX_PRESENT_LOG");
    unsetenv("TARVEX_SCREENSHOT_FROM");
    unsetenv("TARVEX_SCREENSHOT_TO");
    // Comes after the variables are gone. Tests that set one of them call this again afterwards,
    // so that the presenter works from the new values and not from those of the test before.
    PresenterResetDiagnostics();
    ASSERT_FALSE(tmp_.path.empty());
  }
  // g_game points at a member of this fixture, which is destroyed after the test, so the pointer
  // must not stay behind. The table is emptied for the same reason: no later draw should reach
  // this test's presenter.
  void TearDown() override {
    snes_osd_reset();
    snes_osd_set_clock(nullptr, nullptr, nullptr);
    snes_savestate_menu_reset();
    PresenterResetDiagnostics();
    g_game = nullptr;
    g_renderer_funcs = RendererFuncs{};
  }
  uint32_t FakeAt(int x, int y) const { return s_fake_pixels[(size_t)y * kFakePitchPixels + x]; }
  DesktopGameDescriptor game_;
  TempDir tmp_{"host_io_present"};
};

// ---- Geometry tables -----------------------------------------------------------------

TEST_F(PresenterTest, LetterboxFit) {
  // A rectangle is x, y, width, height. At 4:3 a 224-line picture is 298.67 wide. Into 1920 x 1080
  // the fractional fit takes the full height, 1080 x 4 / 3 = 1440, and leaves (1920 - 1440) / 2 =
  // 240 at the side. The integer fit takes 1080 / 224 = 4 times: 896 lines, 1195 columns, bars of
  // 92 and 362.
  const struct {
    const char *name;
    int w, h, out_w, out_h, aspect;
    bool integer, ignore;
    int rect[4];
  } cases[] = {
      {"4:3 fractional", 256, 224, 1920, 1080, 0, false, false, {240, 0, 1440, 1080}},
      {"4:3 integer", 256, 224, 1920, 1080, 0, true, false, {362, 92, 1195, 896}},
      {"8:7 fractional", 256, 224, 1920, 1080, 1, false, false, {343, 0, 1234, 1080}},
      {"1:1 fractional", 256, 224, 1920, 1080, 2, false, false, {420, 0, 1080, 1080}},
      {"aspect above 2 reads as 4:3", 256, 224, 1920, 1080, 7, false, false, {240, 0, 1440, 1080}},
      {"aspect ignored", 256, 224, 1920, 1080, 0, false, true, {0, 0, 1920, 1080}},
      {"no output", 256, 224, 0, 0, 0, false, false, {0, 0, 1, 1}},
      {"no frame", 0, 224, 640, 480, 0, false, false, {0, 0, 640, 480}},
      {"2-pixel leftover stretches across", 256, 224, 599, 448, 0, false, false, {0, 0, 599, 448}},
      {"wide leftover keeps its bars", 256, 224, 620, 448, 0, false, false, {11, 0, 597, 448}},
      {"1-line leftover stretches down", 256, 224, 597, 449, 0, false, false, {0, 0, 597, 449}},
      {"integer keeps a 1-pixel bar", 256, 224, 599, 448, 0, true, false, {1, 0, 597, 448}},
      {"integer below 1x is not truncated", 256, 224, 299, 112, 0, true, false, {75, 0, 149, 112}},
  };
  // The small leftovers differ by mode. In 599 x 448 the picture is 597 wide: the fractional fit
  // stretches over the 2 spare columns, the integer fit keeps them as bars. With 620 columns the
  // 23 left over stay bars in the fractional fit too, 11 of them at the left. Below one times, 112
  // of 224 lines, the integer fit uses the factor 0.5 and gives 149 x 112 instead of nothing.
  for (const auto &c : cases) {
    g_config.DisplayAspect = (uint8_t)c.aspect;
    g_config.IntegerScale = c.integer;
    g_config.IgnoreAspectRatio = c.ignore;
    int r[4];
    PresenterLetterboxFit(c.w, c.h, c.out_w, c.out_h, r);
    EXPECT_EQ(r[0], c.rect[0]) << c.name;
    EXPECT_EQ(r[1], c.rect[1]) << c.name;
    EXPECT_EQ(r[2], c.rect[2]) << c.name;
    EXPECT_EQ(r[3], c.rect[3]) << c.name;
  }
}

TEST_F(PresenterTest, WindowBaseSizeForScaleOne) {
  // With integer scale the height is the frame's 224 and the width follows the aspect: 298.67
  // rounds to 299 at 4:3, 256 at 8:7, 224 at 1:1. Without it the base is 320 x 240, widened with
  // the frame: 400 / 256 x 320 = 500. A frame width of 0 counts as 256.
  const struct {
    int frame_w, aspect;
    bool integer, hooks;
    int w, h;
  } cases[] = {
      {256, 0, true, false, 299, 224}, {256, 1, true, false, 256, 224}, {256, 2, true, false, 224, 224},
      {256, 0, false, false, 320, 240}, {0, 0, true, false, 299, 224},  {400, 0, false, false, 500, 240},
      {256, 0, true, true, 300, 200},
  };
  for (const auto &c : cases) {
    g_config.DisplayAspect = (uint8_t)c.aspect;
    g_config.IntegerScale = c.integer;
    // Where the title supplies both functions, they decide the size and neither the aspect nor the
    // scale setting counts.
    game_.window_width = c.hooks ? WindowWidthFn : nullptr;
    game_.window_height = c.hooks ? WindowHeightFn : nullptr;
    int w = 0, h = 0;
    WindowBaseSize(c.frame_w, &w, &h);
    EXPECT_EQ(w, c.w) << c.frame_w << " aspect " << c.aspect << " integer " << c.integer;
    EXPECT_EQ(h, c.h) << c.frame_w << " aspect " << c.aspect << " integer " << c.integer;
  }
}

TEST_F(PresenterTest, FrameSizeBoundsAndWidescreenColumns) {
  // A refused dimension falls back alone: 256 for the width, 224 for the height, so 1025 x 240
  // becomes 256 x 240. 1024 is the widest accepted, but 900 is refused once widescreen is on. The
  // extra columns are counted per side: (800 - 256) / 2 = 272 and (480 - 256) / 2 = 112. Frames of
  // 256 or narrower have none.
  const struct {
    int fs_w, fs_h, widescreen;
    int w, h, extra;
  } cases[] = {
      {900, 224, 0, 900, 224, 0}, {900, 224, 1, 256, 224, 0}, {256, 0, 0, 256, 224, 0},
      {256, 241, 0, 256, 224, 0}, {800, 224, 1, 800, 224, 272}, {256, 224, 1, 256, 224, 0},
      {200, 224, 1, 200, 224, 0}, {1024, 240, 0, 1024, 240, 0}, {1025, 240, 0, 256, 240, 0},
      {0, 1, 0, 256, 1, 0},       {480, 224, 1, 480, 224, 112},
  };
  game_.frame_size = FrameSizeFn;
  g_renderer_funcs.GetOutputSize = FakeSize;
  for (const auto &c : cases) {
    s_fs_w = c.fs_w;
    s_fs_h = c.fs_h;
    game_.widescreen = c.widescreen;
    PreparePpuFrame();
    EXPECT_EQ(g_snes_width, c.w) << c.fs_w << "x" << c.fs_h << " ws " << c.widescreen;
    EXPECT_EQ(g_snes_height, c.h) << c.fs_w << "x" << c.fs_h << " ws " << c.widescreen;
    EXPECT_EQ(g_ws_extra, c.extra) << c.fs_w << "x" << c.fs_h << " ws " << c.widescreen;
    EXPECT_EQ(g_ws_active, c.extra != 0);
    EXPECT_EQ(g_ppu->render.extraSpace, c.extra) << "the PPU receives the extra columns";
    EXPECT_EQ(g_ppu->render.outputBuffer, (uint8_t *)g_my_pixels);
    // Without widescreen the pitch stays at 256 x 4 = 1024 bytes even when the frame is 900 wide;
    // with it the pitch follows the frame, 800 x 4 = 3200.
    EXPECT_EQ(g_ppu->render.outputPitch, c.widescreen ? (uint32_t)c.w * 4 : 1024u);
    EXPECT_EQ(g_ppu->render.renderFlags & 1, c.extra ? 1u : 0u) << "line compositor forced only with columns";
    EXPECT_EQ(PresenterNewPpu(), c.extra ? 1 : 0);
  }
  // The size kept from the last PreparePpuFrame, which got it from FakeSize.
  int drawable_w = 0, drawable_h = 0;
  PresenterLastDrawableSize(&drawable_w, &drawable_h);
  EXPECT_EQ(drawable_w, 1920);
  EXPECT_EQ(drawable_h, 1080);
  g_config.NoSpriteLimits = true;
  PreparePpuFrame();
  EXPECT_EQ(g_ppu_render_flags & 8, 8);
  EXPECT_EQ(g_ppu->render.renderFlags & 8, 8u);
  // Preparing a frame again after the setting is switched off must take the bit out: the flags
  // follow the setting both ways and do not pile up.
  g_config.NoSpriteLimits = false;
  PreparePpuFrame();
  EXPECT_EQ(g_ppu_render_flags & 8, 0);
}

// ---- Composition -----------------------------------------------------------------------

TEST_F(PresenterTest, DrawCopiesThePictureKeepsAFrozenCopyAndPresents) {
  FillPattern(256, 224);
  DrawPpuFrameWithPerf();
  EXPECT_EQ(s_fake_begins, 1);
  EXPECT_EQ(s_fake_ends, 1);
  EXPECT_EQ(s_fake_w, 256);
  EXPECT_EQ(s_fake_h, 224);
  for (int y : {0, 100, 223})
    for (int x : {0, 128, 255}) {
      EXPECT_EQ(FakeAt(x, y), g_my_pixels[y * 256 + x]) << x << "," << y;
      EXPECT_EQ(FrozenFrame()[y * 256 + x], g_my_pixels[y * 256 + x]);
    }
  // Column 256 is the first pixel after the row but still inside the pitch.
  EXPECT_EQ(FakeAt(256, 0), 0xDEADBEEFu) << "nothing beyond the frame's width in the row";
  EXPECT_EQ(FrozenW(), 256);
  EXPECT_EQ(FrozenH(), 224);

  // The title's present function composes instead, unless it declines.
  game_.present = PresentFn;
  s_present_color = 0x00123456;
  s_present_result = 1;
  DrawPpuFrameWithPerf();
  EXPECT_EQ(FakeAt(10, 10), 0x00123456u);
  // With the same guest picture still in place, a declined call must fall back to the copy. The
  // pattern has to replace the flat colour left in the buffer by the draw before.
  s_present_result = 0;
  DrawPpuFrameWithPerf();
  EXPECT_EQ(FakeAt(10, 10), g_my_pixels[10 * 256 + 10]);
}

TEST_F(PresenterTest, NoPixelsMeansNoCompositionButStillAPresent) {
  FillPattern(256, 224);
  DrawPpuFrameWithPerf();
  uint32_t frozen = FrozenFrame()[5];
  // Inverting the pixel makes the guest picture differ from the frozen copy. If the failed draw
  // took a new copy after all, the last check would see the inverted value.
  g_my_pixels[5] = ~g_my_pixels[5];
  s_fake_fail = true;
  DrawPpuFrameWithPerf();
  EXPECT_EQ(s_fake_ends, 2) << "EndDraw runs so the last picture is shown again";
  EXPECT_EQ(FrozenFrame()[5], frozen);
}

TEST_F(PresenterTest, AFrameWiderThanTheHostBufferIsClampedNotOverread) {
  // 1024 x 240 fits the staging buffer but holds more pixels than the PPU's
  // buffer: only its first 187 rows can come from there.
  game_.frame_size = FrameSizeFn;
  s_fs_w = 1024;
  s_fs_h = 240;
  // White fills the whole guest buffer, so the values below tell three cases apart: white came
  // from the buffer, 0 was cleared by the composer, and 0xDEADBEEF would be a row left unwritten.
  for (size_t i = 0; i < (size_t)kMyPixelsWidth * kMyPixelsHeight; i++)
    g_my_pixels[i] = 0x00FFFFFF;
  DrawPpuFrameWithPerf();
  EXPECT_EQ(s_fake_w, 1024);
  EXPECT_EQ(FakeAt(1023, 186), 0x00FFFFFFu);
  EXPECT_EQ(FakeAt(0, 187), 0u);
  EXPECT_EQ(FakeAt(1023, 239), 0u);
}

TEST_F(PresenterTest, BlendHoldsWithinOneGuestFrameAndTakesEachNewOne) {
  RecompFrameBlend *blend = recomp_frame_blend_create();
  ASSERT_NE(blend, nullptr);
  g_blend = blend;
  g_config.FrameBlend = true;
  // The first picture below belongs to frame 5, so it differs from this value and counts as a new
  // guest frame.
  g_blend_frame = 0;
  // Each presentation composes a flat picture of `color`; the window shows
  // it averaged with the held guest frame, which only a new guest frame
  // replaces.
  const struct {
    // The average drops the fraction: (0xFF + 0x00) / 2 = 0x7F. What is held is the picture as
    // composed, not the mixture shown: the third draw shows 0x007F007F, yet the fourth averages
    // white with pure blue and gives 0x007F7FFF.
    uint32_t frame, color, shown;
  } seq[] = {
      {5, 0x00FF0000, 0x00FF0000},  // first frame: unblended, held
      {5, 0x0000FF00, 0x007F7F00},  // same guest frame: against the held red
      {6, 0x000000FF, 0x007F007F},  // new guest frame: against red, then held
      {6, 0x00FFFFFF, 0x007F7FFF},  // repeat: against the held blue
      {7, 0x00000000, 0x0000007F},  // new: against blue
  };
  for (const auto &s : seq) {
    for (size_t i = 0; i < 256 * 224; i++)
      g_my_pixels[i] = s.color;
    PresenterSetFrame(s.frame);
    DrawPpuFrameWithPerf();
    EXPECT_EQ(FakeAt(0, 0), s.shown) << s.frame << " " << std::hex << s.color;
    EXPECT_EQ(FakeAt(255, 223), s.shown);
    EXPECT_EQ(g_blend_frame, s.frame);
  }
  g_config.FrameBlend = false;
  for (size_t i = 0; i < 256 * 224; i++)
    g_my_pixels[i] = 0x00FFFFFF;
  DrawPpuFrameWithPerf();
  EXPECT_EQ(FakeAt(0, 0), 0x00FFFFFFu) << "no blending with FrameBlend off";
  // The global lets go of the blend before it is destroyed, so no later draw can use a freed
  // object.
  g_blend = nullptr;
  recomp_frame_blend_destroy(blend);
}

TEST_F(PresenterTest, OnScreenDisplayPanelsArePlacedByTheDivisor) {
  // A message "AB" (40 x 24) at the top left and the volume popup (60 x 160,
  // alpha 0xC0) at the right edge, both scaled down by the divisor.
  snes_osd_push("AB", 1000);
  snes_osd_note_volume(50);
  const uint32_t popup_bg = 0xFF000000u | 0x18u << 16 | 0x18u << 8 | 0x18u;  // 0x20 x 0xC0 / 255 over black
  const struct {
    int w, h, divisor;
  } cases[] = {{256, 224, 2}, {512, 448, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.divisor);
    std::vector<uint32_t> buf((size_t)c.w * c.h, 0);
    ComposeOsd(buf.data(), c.w * 4, c.w, c.h, c.divisor);
    auto at = [&](int x, int y) { return buf[(size_t)y * c.w + x]; };
    // With divisor 2 the margin is 2 and the message 20 x 12. The popup is 30 x 80 at x = 256 - 2
    // - 30 = 224 and y = (224 - 80) / 2 = 72. The checks take opposite corners of a panel and the
    // pixels just outside it, so a shift by one pixel in either direction fails.
    const int m = 4 / c.divisor, mw = 40 / c.divisor, mh = 24 / c.divisor;
    EXPECT_EQ(at(m, m), 0xFF202020u);
    EXPECT_EQ(at(m + mw - 1, m + mh - 1), 0xFF202020u);
    EXPECT_EQ(at(m - 1, m), 0u);
    EXPECT_EQ(at(m + mw, m), 0u);
    EXPECT_EQ(at(m, m + mh), 0u);
    const int vw = 60 / c.divisor, vh = 160 / c.divisor;
    const int vx = c.w - m - vw, vy = (c.h - vh) / 2;
    EXPECT_EQ(at(vx, vy), popup_bg);
    EXPECT_EQ(at(vx + vw - 1, vy + vh - 1), popup_bg);
    EXPECT_EQ(at(vx - 1, vy), 0u);
    EXPECT_EQ(at(vx + vw, vy), 0u);
    EXPECT_EQ(at(vx, vy - 1), 0u);
    EXPECT_EQ(at(vx, vy + vh), 0u);
  }
  // Nothing shown: nothing drawn, but the display is told it was presented.
  snes_osd_reset();
  // Turbo on and off again leaves nothing to show but does leave a change to be presented.
  // ComposeOsd must clear that mark even though it draws nothing, or the host would go on being
  // asked for a present.
  snes_osd_set_turbo(1);
  snes_osd_set_turbo(0);
  EXPECT_EQ(snes_osd_needs_present(), 1);
  std::vector<uint32_t> buf(256 * 224, 0);
  ComposeOsd(buf.data(), 1024, 256, 224, 2);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0u), 256 * 224);
  EXPECT_EQ(snes_osd_needs_present(), 0);
}

// The second instance's notice, 38 characters, over the game's frame (the
// 256 x 224 frame at every window size, the default 897 x 672 among them)
// and over the frozen picture: it stays within the picture's margins, on
// two lines where one does not hold it.
TEST_F(PresenterTest, ANoticeLongerThanThePictureTakesTwoLines) {
  const struct {
    int w, h, divisor, lines;
  } cases[] = {{256, 224, 2, 2}, {512, 448, 1, 2}, {768, 672, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    snes_osd_reset();
    snes_osd_push("No saves: another instance uses saves/", 10000);
    std::vector<uint32_t> buf((size_t)c.w * c.h, 0);
    ComposeOsd(buf.data(), c.w * 4, c.w, c.h, c.divisor);
    // Both start at -1, so a buffer in which nothing was drawn gives a bottom of 0 and fails the
    // height check instead of slipping through.
    int right = -1, bottom = -1;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        if (buf[(size_t)y * c.w + x]) {
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    const int m = 4 / c.divisor;
    EXPECT_LE(right, c.w - 1 - m) << "the notice ends within the right margin";
    // The panel is 6 + 18 x lines high before the divisor. Two lines in the small frame end at 2 +
    // 42 / 2 = 23, two in the 512 x 448 one at 4 + 42 = 46, and the single line in the 768 x 672
    // one at 4 + 24 = 28.
    EXPECT_EQ(bottom + 1, m + (6 + 18 * c.lines) / c.divisor);
  }
}

TEST_F(PresenterTest, FrozenFrameUnderTheRewindStripAtTwiceItsSize) {
  FillPattern(256, 224);
  DrawPpuFrameWithPerf();
  // The frozen picture is shown at 512 x 448, as the table has no GetOutputSize here. A strip of
  // up to half that height, 224, keeps its own height; the one of 300 lines is brought down to a
  // third, 448 / 3 = 149.
  const struct {
    int img_h, band;
  } cases[] = {{176, 176}, {224, 224}, {300, 448 / 3}, {1, 1}};
  for (const auto &c : cases) {
    s_rewind_w = 512;
    s_rewind_h = c.img_h;
    PresentFrozenWithOverlay();
    EXPECT_EQ(s_fake_w, 512);
    EXPECT_EQ(s_fake_h, 448);
    EXPECT_EQ(FakeAt(3, 5), FrozenFrame()[2 * 256 + 1]) << "nearest-neighbour enlargement";
    // The strip (opaque green) fills the band across the bottom, the frozen
    // frame shows above it.
    const int top = 448 - c.band;
    EXPECT_EQ(FakeAt(0, top), 0xFF00FF00u) << c.img_h;
    EXPECT_EQ(FakeAt(511, 447), 0xFF00FF00u) << c.img_h;
    EXPECT_EQ(FakeAt(512, 447), 0xDEADBEEFu) << "nothing beyond the output's width";
    EXPECT_EQ(FakeAt(6, top - 1), FrozenFrame()[((top - 1) / 2) * 256 + 3]) << c.img_h;
  }
}

// The browser and the strip cover the window where the game's picture was,
// at every window scale: the frozen frame is presented at the whole multiple
// the game's picture gets, so the letterbox fit (integer or not) puts it on
// the game's own rectangle rather than in a frame around a twofold picture.
TEST_F(PresenterTest, FrozenFrameFillsTheWindowAsTheGameDoesAtEveryScale) {
  g_renderer_funcs.GetOutputSize = SetSize;
  const struct {
    const char *what;
    int out_w, out_h;
    bool integer;
    // The factor is the whole number of times the picture fits, held between 2 and 16. 672 / 224
    // gives 3 and 1080 / 224 gives 4. A window at scale 1 still gets 2, because the overlay needs
    // the finer picture, and the huge output stops at 16.
    int scale;
  } cases[] = {
      {"window scale 1", 299, 224, true, 2},   {"window scale 2", 598, 448, true, 2},
      {"window scale 3", 897, 672, true, 3},   {"window scale 4", 1196, 896, true, 4},
      {"1080p integer", 1920, 1080, true, 4},  {"1080p fractional", 1920, 1080, false, 4},
      {"scale 3 fractional", 897, 672, false, 3}, {"no output size", 0, 0, true, 2},
      {"huge output", 40000, 40000, true, 16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_config.IntegerScale = c.integer;
    s_out_w = c.out_w;
    s_out_h = c.out_h;
    const int n = FrozenPresentScale(256, 224);
    EXPECT_EQ(n, c.scale);
    // The fit is compared just for real window sizes: without an output there is no rectangle to
    // share, and past the upper limit of the factor the sizes are not meant to match.
    if (c.out_w == 0 || c.out_w > 4000) continue;
    int game[4], frozen[4];
    PresenterLetterboxFit(256, 224, c.out_w, c.out_h, game);
    PresenterLetterboxFit(256 * n, 224 * n, c.out_w, c.out_h, frozen);
    // One pixel of difference is allowed, since the two fits round from different frame sizes.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(frozen[i], game[i], 1) << i;
  }

  // At window scale 3 the strip keeps its share of the height: 176 of 448.
  g_config.IntegerScale = true;
  s_out_w = 897;
  s_out_h = 672;
  FillPattern(256, 224);
  DrawPpuFrameWithPerf();
  s_rewind_w = 512;
  s_rewind_h = 176;
  PresentFrozenWithOverlay();
  ASSERT_EQ(s_fake_w, 768);
  ASSERT_EQ(s_fake_h, 672);
  EXPECT_EQ(FakeAt(0, 672 - 264), 0xFF00FF00u);
  EXPECT_EQ(FakeAt(767, 671), 0xFF00FF00u);
  EXPECT_EQ(FakeAt(4, 672 - 265), FrozenFrame()[((672 - 265) / 3) * 256 + 1]);
}

TEST_F(PresenterTest, ThumbnailsAndCallerBuffersComposeThroughThePresentFunction) {
  std::vector<uint32_t> dst(256 * 224, 0xDEADBEEFu);
  int w = 0, h = 0;
  // Set by hand because this test composes without PreparePpuFrame, which otherwise decides the
  // frame size.
  g_snes_width = 256;
  g_snes_height = 224;
  EXPECT_EQ(ComposeStateThumbnail(dst.data(), dst.size(), &w, &h), 0) << "no present function";
  game_.present = PresentFn;
  s_present_color = 0x00ABCDEF;
  s_present_result = 1;
  // The capacity is counted in pixels. One short of the frame is refused before the first write,
  // which the untouched first pixel shows.
  EXPECT_EQ(ComposeStateThumbnail(dst.data(), dst.size() - 1, &w, &h), 0) << "too small";
  EXPECT_EQ(dst[0], 0xDEADBEEFu);
  ASSERT_EQ(ComposeStateThumbnail(dst.data(), dst.size(), &w, &h), 1);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 224);
  EXPECT_EQ(dst[256 * 224 - 1], 0x00ABCDEFu);
  s_present_result = 0;
  EXPECT_EQ(ComposeStateThumbnail(dst.data(), dst.size(), &w, &h), 0) << "declined: the menu keeps its own";

  // A caller's buffer: the present function, or the plain copy when it declines.
  FillPattern(256, 224);
  // A null buffer must be accepted and ignored: the call passes if it returns. In the next call
  // the present function still declines, so the buffer gets the plain copy. Pixel 300 lies in the
  // second row, at column 44, and so also checks the pitch of 1024 bytes.
  RtlDrawPpuFrame(nullptr, 1024);
  RtlDrawPpuFrame(dst.data(), 1024);
  EXPECT_EQ(dst[300], g_my_pixels[300]);
  s_present_result = 1;
  RtlDrawPpuFrame(dst.data(), 1024);
  EXPECT_EQ(dst[300], 0x00ABCDEFu);
}

// ---- Screenshots and the present log ----------------------------------------------------

TEST_F(PresenterTest, WritePpmStoresRgbRowsAtThePitch) {
  // Rows of two pixels at a pitch of 12 bytes: the third pixel of a row is padding and must not
  // reach the file. 0x00102030 is stored as the bytes 10 20 30, red first, with the top byte
  // dropped.
  uint32_t px[2 * 3] = {0x00102030, 0x00405060, 0xFFFFFFFF, 0x00708090, 0x00A0B0C0, 0xFFFFFFFF};
  std::string path = tmp_.path + "/shot.ppm";
  WritePpm(path.c_str(), px, 12, 2, 2, 7, true);
  std::string want = std::string("P6\n2 2\n255\n") + "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0";
  EXPECT_EQ(read_text_file(path), want);
  std::string bad = tmp_.path + "/missing/shot.ppm";
  // A path in a folder that does not exist must neither make the folder nor bring the program
  // down.
  WritePpm(bad.c_str(), px, 12, 2, 2, 7, true);
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(PresenterTest, OneShotScreenshotAtTheConfiguredFrame) {
  std::string path = tmp_.path + "/one.ppm";
  setenv("TARVEX_SCREENSHOT", path.c_str(), 1);
  setenv("TARVEX_SCREENSHOT_FRAME", "0x10", 1);
  PresenterResetDiagnostics();
  EXPECT_EQ(PresenterScreenshotFrame(), 16) << "any base";
  FillPattern(256, 224);
  PresenterSetFrame(15);
  DrawPpuFrameWithPerf();
  EXPECT_FALSE(std::filesystem::exists(path));
  PresenterSetFrame(16);
  DrawPpuFrameWithPerf();
  std::string ppm = read_text_file(path);
  // The header has 15 bytes and the picture 256 x 224 x 3 = 172032. The exact size proves that no
  // row padding or fourth channel got in.
  ASSERT_EQ(ppm.size(), std::string("P6\n256 224\n255\n").size() + 256 * 224 * 3);
  uint32_t p = g_my_pixels[0];
  size_t off = std::string("P6\n256 224\n255\n").size();
  EXPECT_EQ((uint8_t)ppm[off], (uint8_t)(p >> 16));
  EXPECT_EQ((uint8_t)ppm[off + 2], (uint8_t)p);
  // The file is taken away first, so that if it is there after the next frame it must have been
  // written a second time.
  std::filesystem::remove(path);
  PresenterSetFrame(17);
  DrawPpuFrameWithPerf();
  EXPECT_FALSE(std::filesystem::exists(path)) << "written at most once";
}

TEST_F(PresenterTest, PresentLogOfTheFramesInRange) {
  std::string csv = tmp_.path + "/log.csv";
  setenv("TARVEX_PRESENT_LOG", csv.c_str(), 1);
  setenv("TARVEX_SCREENSHOT_DIR", tmp_.path.c_str(), 1);
  setenv("TARVEX_SCREENSHOT_FROM", "2", 1);
  setenv("TARVEX_SCREENSHOT_TO", "3", 1);
  PresenterResetDiagnostics();
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      g_my_pixels[y * 256 + x] = 0x00030609;  // R+G+B = 18: luma 6
  uint32_t crc = 0;
  // Fed row by row, the checksum equals the one over the whole picture in a single run. It covers
  // the stored 32-bit pixels, the top byte included, and not the three-byte form of the PPM.
  for (int y = 0; y < 224; y++)
    crc = crc32_update(crc, &g_my_pixels[y * 256], 256 * 4);
  // Both ends of the range count: frames 2 and 3 are logged, 1 and 4 are not. The first column and
  // the picture's file name number the logged presents from 0, so frame 2 is present 0.
  for (uint32_t f = 1; f <= 4; f++) {
    PresenterSetFrame(f);
    PresenterSetAlpha(1.0);
    DrawPpuFrameWithPerf();
  }
  char line[128];
  std::string want = "present,frame,alpha,crc32,luma\n";
  snprintf(line, sizeof line, "0,2,1.0000,%08x,6.000\n", crc);
  want += line;
  snprintf(line, sizeof line, "1,3,1.0000,%08x,6.000\n", crc);
  want += line;
  EXPECT_EQ(read_text_file(csv), want);
  EXPECT_TRUE(std::filesystem::exists(tmp_.path + "/present_000000.ppm"));
  EXPECT_TRUE(std::filesystem::exists(tmp_.path + "/present_000001.ppm"));
  EXPECT_FALSE(std::filesystem::exists(tmp_.path + "/present_000002.ppm"));
}

// A screenshot folder that is not there (or is a file) fails every frame
// alike: one line says so, and nothing more is tried; a present log named
// apart is still written.
TEST_F(PresenterTest, AScreenshotFolderThatIsNoFolderIsSaidOnce) {
  ASSERT_TRUE(write_text_file(tmp_.path + "/plain", "x"));
  const struct {
    std::string dir, why;
    bool own_log;
  } cases[] = {
      {tmp_.path + "/missing", strerror(ENOENT), false},
      {tmp_.path + "/plain", "it is another kind of file", false},
      {tmp_.path + "/missing", strerror(ENOENT), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dir + (c.own_log ? " with a log of its own" : ""));
    const std::string csv = tmp_.path + "/own.csv";
    setenv("TARVEX_SCREENSHOT_DIR", c.dir.c_str(), 1);
    if (c.own_log) setenv("TARVEX_PRESENT_LOG", csv.c_str(), 1);
    PresenterResetDiagnostics();
    testing::internal::CaptureStderr();
    // Four presents fail in the same way. The captured text must equal one line exactly, so a
    // message per frame would fail the comparison.
    for (uint32_t f = 1; f <= 4; f++) {
      PresenterSetFrame(f);
      DrawPpuFrameWithPerf();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[present] TARVEX_SCREENSHOT_DIR " + c.dir + " is no folder (" + c.why +
                  "); nothing is written there this run\n");
    if (c.own_log) {
      EXPECT_EQ(count_of(read_text_file(csv), "\n"), 5u);  // the header and four frames
    }
    // Without this the log named for one case would still be in force for a case added after it.
    unsetenv("TARVEX_PRESENT_LOG");
    PresenterResetDiagnostics();
  }
  EXPECT_FALSE(std::filesystem::exists(tmp_.path + "/missing"));
  EXPECT_EQ(read_text_file(tmp_.path + "/plain"), "x");
}

// Time in seconds, as RequestScreenshot reads it through FakeClock.
double s_fake_clock;
double FakeClock() { return s_fake_clock; }

TEST_F(PresenterTest, ScreenshotRequestsAreGatedByHalfASecond) {
  PresenterSetScreenshotClock(FakeClock);
  const char *msg = "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n";
  const struct {
    double t;
    // The wait runs from the last request that acted, and half a second exactly is enough: 10.5
    // acts after 10.0. The refused request at 10.49 does not start the wait anew, or 10.5 would be
    // refused as well. 10.6 is then measured from 10.5.
    bool acts;
  } seq[] = {{10.0, true}, {10.3, false}, {10.49, false}, {10.5, true}, {10.6, false}, {11.2, true}};
  for (const auto &s : seq) {
    s_fake_clock = s.t;
    testing::internal::CaptureStderr();
    RequestScreenshot();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), s.acts ? msg : "") << s.t;
  }
  // With the OpenGL presenter the request goes to it, without the message.
  g_config.OutputMethod = 2;
  s_gl_screenshots = 0;
  s_fake_clock = 20.0;
  testing::internal::CaptureStderr();
  RequestScreenshot();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s_gl_screenshots, 1);
  // The screenshot clock is not part of TearDown, so the test removes its own.
  PresenterSetScreenshotClock(nullptr);
}

// ---- Renderer list ------------------------------------------------------------------------

TEST_F(PresenterTest, RendererListChoiceAndApply) {
  RendererEnumerate();
  ASSERT_GE(RendererCount(), 3);
  EXPECT_STREQ(RendererId(0), "auto");
  EXPECT_STREQ(RendererLabels()[0], "Auto");
  EXPECT_STREQ(RendererId(1), "opengl");
  EXPECT_STREQ(RendererLabels()[1], "OpenGL");
  // Entries 0 and 1 have fixed places, while the rest follow the render drivers SDL was built
  // with. The software renderer's index therefore has to be looked up.
  int software = -1;
  for (int i = 2; i < RendererCount(); i++) {
    EXPECT_STRNE(RendererId(i), "opengl");
    EXPECT_STRNE(RendererId(i), "opengles2");
    EXPECT_STRNE(RendererId(i), "opengles");
    if (!strcmp(RendererId(i), "software")) {
      software = i;
      EXPECT_STREQ(RendererLabels()[i], "Software");
    }
  }
  ASSERT_GT(software, 1) << "SDL always offers its software renderer";

  // A name in Renderer decides before OutputMethod does: "auto" with method 2 still gives entry 0.
  // With an empty name the method chooses: 0 is Auto, 1 the software renderer, 2 OpenGL. An
  // unknown name falls back to Auto and says so on stderr.
  const struct {
    const char *renderer;
    int output_method;
    int choice;
    bool warns;
  } cases[] = {
      {"", 0, 0, false},        {"", 1, software, false}, {"", 2, 1, false},
      {"software", 0, software, false}, {"nosuchdriver", 0, 0, true}, {"auto", 2, 0, false},
  };
  for (const auto &c : cases) {
    snprintf(g_config.Renderer, sizeof g_config.Renderer, "%s", c.renderer);
    g_config.OutputMethod = (uint8_t)c.output_method;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RendererChoice(), c.choice) << c.renderer << "/" << c.output_method;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("is not available in this build; using Auto") != std::string::npos, c.warns) << err;
  }
  const struct {
    int index;
    const char *id;
    int output_method;
  } applies[] = {{software, "software", 1}, {1, "opengl", 2}, {0, "auto", 0}, {99, "auto", 0}, {-1, "auto", 0}};
  for (const auto &a : applies) {
    // No case expects 5, so an apply that leaves the method alone is caught. Indexes outside the
    // list, 99 and -1, must act like entry 0.
    g_config.OutputMethod = 5;
    RendererApply(a.index);
    EXPECT_STREQ(g_config.Renderer, a.id) << a.index;
    EXPECT_EQ(g_config.OutputMethod, a.output_method) << a.index;
  }
}

// ---- The SDL presenter on the dummy video driver -------------------------------------------

class SdlPresenterTest : public PresenterTest {
 protected:
  // The order matters. The base SetUp installs the fake table, which SdlRenderer_Fill then
  // overwrites. The driver is chosen before SDL starts its video, and the output method is set
  // before Init, which creates the renderer. The window of 598 x 448 is twice the base size of 299
  // x 224.
  void SetUp() override {
    PresenterTest::SetUp();
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    g_window = SDL_CreateWindow("kvl presenter test", 598, 448, 0);
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    SdlRenderer_Fill(&g_renderer_funcs);
    g_config.OutputMethod = 1;  // the software renderer reads back exactly
    ASSERT_EQ(g_renderer_funcs.Init(g_window), 1);
  }
  // Taken down in reverse: the renderer goes before the window it draws into, and the base
  // TearDown runs last because it empties the table through which Destroy is called.
  void TearDown() override {
    g_renderer_funcs.Destroy();
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    PresenterTest::TearDown();
  }
  static std::vector<uint8_t> ReadPpm(const std::string &path, int *w, int *h) {
    std::string s = read_text_file(path);
    int n = 0;
    // %n is not counted in sscanf's result, so two sizes read means 2. n stays 0 if the text after
    // the sizes did not match, and the file is then refused with an empty result. Otherwise n is
    // the header's length and the pixel bytes start there.
    if (sscanf(s.c_str(), "P6\n%d %d\n255\n%n", w, h, &n) != 2 || n <= 0)
      return {};
    return std::vector<uint8_t>(s.begin() + n, s.end());
  }
};

TEST_F(SdlPresenterTest, ThePictureIsScaledIntoTheWindowAsConfigured) {
  int ow = 0, oh = 0;
  g_renderer_funcs.GetOutputSize(&ow, &oh);
  EXPECT_EQ(ow, 598);
  EXPECT_EQ(oh, 448);
  // Left half red, right half blue, the bottom line green.
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      g_my_pixels[y * 256 + x] = y == 223 ? 0x0000FF00 : x < 128 ? 0x00FF0000 : 0x000000FF;
  // At 4:3 and twice the size the picture is 597 wide in a window of 598. The integer fit leaves
  // the last column black, and the fractional one stretches over it.
  const struct {
    bool integer;
    int rect[4];
  } cases[] = {{true, {0, 0, 597, 448}}, {false, {0, 0, 598, 448}}};
  for (const auto &c : cases) {
    g_config.IntegerScale = c.integer;
    std::string dump = tmp_.path + (c.integer ? "/int.ppm" : "/frac.ppm");
    setenv("TARVEX_PRESENT_DUMP", dump.c_str(), 1);
    setenv("TARVEX_PRESENT_DUMP_FRAME", "1", 1);
    PresenterResetDiagnostics();
    PresenterSetFrame(1);
    DrawPpuFrameWithPerf();
    // SetUp does not clear these two variables, so they are removed as soon as the frame is drawn;
    // otherwise a later test would write the dump too.
    unsetenv("TARVEX_PRESENT_DUMP");
    unsetenv("TARVEX_PRESENT_DUMP_FRAME");
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(SdlRenderer_PresentRect()[i], c.rect[i]) << i;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = ReadPpm(dump, &w, &h);
    ASSERT_EQ(w, 598);
    ASSERT_EQ(h, 448);
    ASSERT_EQ(rgb.size(), (size_t)598 * 448 * 3);
    auto at = [&](int x, int y) {
      const uint8_t *p = &rgb[((size_t)y * 598 + x) * 3];
      return (uint32_t)(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(296, 200), 0xFF0000u);  // 127 source columns of red ~ 296 pixels
    EXPECT_EQ(at(300, 200), 0x0000FFu);
    EXPECT_EQ(at(596, 100), 0x0000FFu);
    EXPECT_EQ(at(300, 446), 0x00FF00u) << "one source line is two output lines";
    EXPECT_EQ(at(300, 445), 0x0000FFu);
    EXPECT_EQ(at(597, 100), c.integer ? 0u : 0x0000FFu) << "integer scale leaves the last column black";
  }
}

// Without a window manager (the dummy driver has none, like a bare X
// server) a window leaving fullscreen keeps the screen's size; the next
// present puts back the windowed size (or, for a window that started
// fullscreen, the configured scale) and lays the picture out in it.
TEST_F(SdlPresenterTest, LeavingFullscreenWithoutAWindowManagerPutsTheWindowBack) {
  g_config.IntegerScale = true;
  g_config.DisplayAspect = 0;
  // The scale from which a window that was not seen windowed gets its size back: 2 x 299 by 2 x
  // 224 is 598 x 448, the same size the first round expects.
  g_current_window_scale = 2;
  FillPattern(256, 224);
  auto pump = [] {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
  };
  for (bool started_fullscreen : {false, true}) {
    SCOPED_TRACE(started_fullscreen ? "started fullscreen" : "started windowed");
    // This draw is what lets the presenter learn the windowed size. The second round leaves it out
    // and so has to rely on the scale.
    if (!started_fullscreen) DrawPpuFrameWithPerf();  // seen windowed at 598 x 448
    ASSERT_TRUE(SdlSetWindowFullscreen(g_window, true));
    pump();
    DrawPpuFrameWithPerf();
    int ow = 0, oh = 0;
    g_renderer_funcs.GetOutputSize(&ow, &oh);
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    EXPECT_EQ(ow, screen.w);
    EXPECT_EQ(oh, screen.h);
    ASSERT_TRUE(SdlSetWindowFullscreen(g_window, false));
    pump();
    // This present puts the window's size back. The output size and the rectangle are read after
    // one more present, when the picture has been laid out in the restored window.
    DrawPpuFrameWithPerf();
    int w = 0, h = 0;
    SDL_GetWindowSize(g_window, &w, &h);
    EXPECT_EQ(w, 598);
    EXPECT_EQ(h, 448);
    DrawPpuFrameWithPerf();
    g_renderer_funcs.GetOutputSize(&ow, &oh);
    EXPECT_EQ(ow, 598);
    EXPECT_EQ(oh, 448);
    const int rect[4] = {0, 0, 597, 448};
    for (int i = 0; i < 4; i++) EXPECT_EQ(SdlRenderer_PresentRect()[i], rect[i]) << i;
    // The next round starts from a new window that has never been windowed.
    g_renderer_funcs.Destroy();
    SDL_DestroyWindow(g_window);
    g_window = SDL_CreateWindow("kvl presenter test", 598, 448, 0);
    ASSERT_NE(g_window, nullptr);
    ASSERT_EQ(g_renderer_funcs.Init(g_window), 1);
  }
}

TEST_F(SdlPresenterTest, TheTextureFollowsTheFrameSize) {
  uint32_t *px = nullptr;
  int pitch = 0;
  g_renderer_funcs.BeginDraw(512, 448, &px, &pitch);
  ASSERT_NE(px, nullptr);
  EXPECT_GE(pitch, 512 * 4);
  // The far end of the first row and the start of the last one, both within the 512 x 448 that was
  // asked for. The driver may pad its rows, so the last row is found through the returned pitch
  // and not through the width.
  px[511] = 0x00FFFFFF;
  px[(size_t)447 * (pitch / 4)] = 0x00FFFFFF;
  g_renderer_funcs.EndDraw();
  int tw = 0, th = 0;
  ASSERT_EQ(SDL_QueryTexture(SdlRenderer_Texture(), nullptr, nullptr, &tw, &th), 0);
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 448);
  g_config.LinearFiltering = true;
  g_renderer_funcs.Reconfigure();
  SDL_ScaleMode mode;
  ASSERT_EQ(SDL_GetTextureScaleMode(SdlRenderer_Texture(), &mode), 0);
  EXPECT_EQ(mode, SDL_ScaleModeLinear);
  // SetUp does not reset this setting, so the test puts it back itself.
  g_config.LinearFiltering = false;
}

TEST_F(SdlPresenterTest, BorderlessHitTestAreas) {
  // The window is 598 x 448 and the border zone 20 pixels deep: x = 19 is still the left edge and
  // 20 is not, 577 is inside and 578 = 598 - 20 is the right edge, and 428 = 448 - 20 begins the
  // bottom one. Where two edges meet, the corner wins.
  const struct {
    int x, y;
    SDL_HitTestResult r;
  } cases[] = {
      {5, 5, SDL_HITTEST_RESIZE_TOPLEFT},      {300, 5, SDL_HITTEST_RESIZE_TOP},
      {590, 5, SDL_HITTEST_RESIZE_TOPRIGHT},   {590, 200, SDL_HITTEST_RESIZE_RIGHT},
      {590, 440, SDL_HITTEST_RESIZE_BOTTOMRIGHT}, {300, 440, SDL_HITTEST_RESIZE_BOTTOM},
      {5, 440, SDL_HITTEST_RESIZE_BOTTOMLEFT}, {5, 200, SDL_HITTEST_RESIZE_LEFT},
      {300, 200, SDL_HITTEST_NORMAL},          {19, 200, SDL_HITTEST_RESIZE_LEFT},
      {20, 200, SDL_HITTEST_NORMAL},           {577, 200, SDL_HITTEST_NORMAL},
      {578, 200, SDL_HITTEST_RESIZE_RIGHT},    {300, 427, SDL_HITTEST_NORMAL},
      {300, 428, SDL_HITTEST_RESIZE_BOTTOM},
  };
  for (const auto &c : cases) {
    SDL_Point p = {c.x, c.y};
    EXPECT_EQ(HitTestCallback(g_window, &p, nullptr), c.r) << c.x << "," << c.y;
  }
  // With Ctrl held the window can be dragged from anywhere, so even the corner point no longer
  // resizes. The modifier state belongs to SDL as a whole and is cleared again below.
  SDL_SetModState(KMOD_LCTRL);
  SDL_Point p = {5, 5};
  EXPECT_EQ(HitTestCallback(g_window, &p, nullptr), SDL_HITTEST_DRAGGABLE);
  SDL_SetModState(KMOD_NONE);
}

TEST_F(SdlPresenterTest, WindowScaleStepsWithinTheDisplay) {
  g_config.IntegerScale = true;
  g_snes_width = 256;
  SDL_Rect b;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &b), 0);
  int largest = WindowLargestScale(299, 224);
  // The assumed frame takes 1 + 1 columns and 31 + 1 lines off the usable bounds. A quarter of the
  // base size, 74 and 56, is added back, so a scale that overruns by less than that still counts.
  // On usable bounds of 1024 x 768 this gives min(1096 / 299, 792 / 224) = 3.
  EXPECT_EQ(largest, std::min((b.w - 2 + 74) / 299, (b.h - 32 + 56) / 224)) << "border sizes unknown: 31/1/1/1";
  g_current_window_scale = 1;
  // Two steps more than the way up needs, to show that the scale stops at the largest one.
  for (int step = 0; step < largest + 2; step++)
    ChangeWindowScale(1);
  EXPECT_EQ(g_current_window_scale, largest);
  int w, h;
  SDL_GetWindowSize(g_window, &w, &h);
  EXPECT_EQ(w, 299 * largest);
  EXPECT_EQ(h, 224 * largest);
  // At the largest scale a further step keeps the size but moves the window
  // back inside the usable bounds around the pointer.
  SDL_SetWindowPosition(g_window, b.x + b.w + 500, b.y + b.h + 500);
  ChangeWindowScale(1);
  SDL_GetWindowSize(g_window, &w, &h);
  EXPECT_EQ(w, 299 * largest);
  int x, y;
  SDL_GetWindowPosition(g_window, &x, &y);
  // The window must clear the assumed frame as well: one pixel at the left, right and bottom and
  // 31 for the title bar.
  EXPECT_GE(x, b.x + 1);
  EXPECT_LE(x + w, b.x + b.w - 1);
  EXPECT_GE(y, b.y + 31);
  EXPECT_LE(y + h, b.y + b.h - 1);
  for (int step = 0; step < 20; step++)
    ChangeWindowScale(-1);
  EXPECT_EQ(g_current_window_scale, 1);
  SDL_GetWindowSize(g_window, &w, &h);
  EXPECT_EQ(w, 299);
  EXPECT_EQ(h, 224);
}

// A scale step of Ctrl+Up / Ctrl+Down (bound by default, with no [KeyMap]
// in the file) or of the Ctrl+wheel is kept for the next start, as the
// in-game menu's Window scale row keeps it: the settings written at
// shut-down carry it. A step that changes nothing writes nothing.
TEST_F(SdlPresenterTest, AScaleStepIsKeptForTheNextStart) {
  const std::string config = tmp_.path + "/config.ini";
  g_config.IntegerScale = true;
  g_snes_width = 256;
  const struct {
    int start;
    SDL_Keycode key;  // 0: the wheel, up
    int scale;        // after the step, and in the file
    bool written;
  } cases[] = {
      {1, SDLK_UP, 2, true}, {2, SDLK_DOWN, 1, true}, {1, SDLK_DOWN, 1, false}, {1, 0, 2, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " key " + std::to_string(c.key));
    const std::string before = "[Graphics]\nWindowScale = " + std::to_string(c.start) + "\n";
    ASSERT_TRUE(write_text_file(config, before));
    ParseConfigFile(config.c_str());
    g_current_window_scale = (uint8_t)c.start;
    // Marks left from earlier changes would be written to the file along with this step's, and the
    // case where nothing changes could not be told apart.
    HostClearConfigChanges();
    SDL_Event e{};
    // A key event carries its modifiers itself. A wheel event has no such field, so Ctrl has to be
    // set in SDL's own modifier state, which is cleared after the event.
    if (c.key) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.sym = c.key;
      e.key.keysym.mod = KMOD_LCTRL;
    } else {
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = 1;
      SDL_SetModState(KMOD_LCTRL);
    }
    HandleHostEvent(&e);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(g_current_window_scale, c.scale);
    EXPECT_EQ((HostConfigChanges() & kConfigUpdate_WindowScale) != 0, c.written);
    // Writing with no change marked must also succeed, and it must leave the text exactly as it
    // was.
    ASSERT_EQ(UpdateConfigFile(config.c_str(), HostConfigChanges()), 1);
    if (!c.written) {
      EXPECT_EQ(read_text_file(config), before);
      continue;
    }
    // Reading the file back replaces the value in g_config, so the check sees what the next start
    // would see and not what the step left in memory.
    ParseConfigFile(config.c_str());
    EXPECT_EQ(g_config.WindowScale, c.scale) << read_text_file(config);
  }
  HostClearConfigChanges();
}

TEST_F(SdlPresenterTest, MouseGesturesResizeAndUnframeTheWindow) {
  g_config.IntegerScale = true;
  g_snes_width = 256;
  g_current_window_scale = 1;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  HandleHostEvent(&wheel);
  EXPECT_EQ(g_current_window_scale, 1) << "the wheel resizes only with Ctrl held";
  SDL_SetModState(KMOD_RCTRL);
  HandleHostEvent(&wheel);
  EXPECT_EQ(g_current_window_scale, 2);
  // A wheel event without vertical movement, such as a sideways scroll, must not count as a step.
  wheel.wheel.y = 0;
  HandleHostEvent(&wheel);
  EXPECT_EQ(g_current_window_scale, 2);
  wheel.wheel.y = -3;
  HandleHostEvent(&wheel);
  EXPECT_EQ(g_current_window_scale, 1);
  SDL_SetModState(KMOD_NONE);

  uint32_t flags = g_win_flags;
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.clicks = 2;
  HandleHostEvent(&click);
  EXPECT_EQ(g_win_flags, flags) << "a double click without Shift does nothing";
  SDL_SetModState(KMOD_LSHIFT);
  click.button.clicks = 1;
  // A single click with Shift held changes nothing: the gesture needs both the modifier and the
  // second click.
  HandleHostEvent(&click);
  EXPECT_EQ(g_win_flags, flags);
  click.button.clicks = 2;
  HandleHostEvent(&click);
  EXPECT_EQ(g_win_flags, flags ^ SDL_WINDOW_BORDERLESS);
  // The same gesture again gives the border back, which also leaves the global flags as the test
  // found them.
  HandleHostEvent(&click);
  EXPECT_EQ(g_win_flags, flags);
  SDL_SetModState(KMOD_NONE);
}

// A run that finds another instance on its saves folder steps its window
// off the first's: right and down, or back where that would leave the
// display.
TEST_F(SdlPresenterTest, AnotherInstancesWindowStepsOffTheFirst) {
  SDL_Rect b;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &b), 0) << SDL_GetError();
  int w = 0, h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  const int d = kAnotherInstanceOffset;
  // The axes are decided separately. Ten pixels from the right edge a step right would leave the
  // display, so x goes back by the offset while y still goes down; near the bottom it is the other
  // way round. These two cases need an offset larger than 10.
  const struct {
    int x, y, want_x, want_y;
  } cases[] = {
      {b.x + 100, b.y + 100, b.x + 100 + d, b.y + 100 + d},
      {b.x + b.w - w - 10, b.y + 100, b.x + b.w - w - 10 - d, b.y + 100 + d},
      {b.x + 100, b.y + b.h - h - 10, b.x + 100 + d, b.y + b.h - h - 10 - d},
  };
  for (const auto &c : cases) {
    SDL_SetWindowPosition(g_window, c.x, c.y);
    OffsetWindowFromAnother();
    int x = 0, y = 0;
    SDL_GetWindowPosition(g_window, &x, &y);
    EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
  }
}

TEST_F(SdlPresenterTest, PauseDimmedDarkensTheWindowOnPausing) {
  HostSetPaused(0);
  HandleCommand(kKeys_PauseDimmed, true);
  EXPECT_EQ(HostPaused(), 1);
  // One command does both: given again, it ends the pause. That also leaves the host running for
  // the tests that follow.
  HandleCommand(kKeys_PauseDimmed, true);
  EXPECT_EQ(HostPaused(), 0);
}

}  // namespace

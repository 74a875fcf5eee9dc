// Frame blending and the flash guard on synthetic frames: the per-channel
// average, the held frame across resets, size changes, repeats and padded
// rows; the guard's sampling, limits, easing and reversal window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/desktop_api.h"
#include "host/flash_guard.h"
#include "host/frame_blend.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"

namespace {

// A frame of w x h pixels in rows of pitch_px pixels; the padding is marked.
struct Frame {
  int w, h, pitch_px;
  std::vector<uint32_t> px;
  // pad is counted in pixels, so a width of 6 with a pad of 3 gives rows of 9 pixels, or 36 bytes.
  Frame(int w_, int h_, uint32_t fill, int pad = 0) : w(w_), h(h_), pitch_px(w_ + pad) {
    // The marker goes everywhere first and the loop below overwrites the visible pixels, which
    // leaves it standing in the padding columns.
    px.assign((size_t)pitch_px * h, 0xDEADBEEFu);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        at(x, y) = fill;
  }
  // There is no bounds check. x may run up to pitch_px - 1, which is how padding_intact reaches
  // the columns beyond w.
  uint32_t &at(int x, int y) { return px[(size_t)y * pitch_px + x]; }
  // The functions under test take the row length in bytes, four to a pixel: 8 unpadded pixels give
  // 32.
  int pitch() const { return pitch_px * 4; }
  uint32_t *data() { return px.data(); }
  // Compares whole 32-bit words, so the top byte has to match as well; the padding is not looked
  // at.
  bool all(uint32_t v) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (at(x, y) != v)
          return false;
    return true;
  }
  // Trivially true for a frame without padding, because the inner loop then has no columns to
  // visit.
  bool padding_intact() {
    for (int y = 0; y < h; y++)
      for (int x = w; x < pitch_px; x++)
        if (at(x, y) != 0xDEADBEEFu)
          return false;
    return true;
  }
};

// A plain shift of the whole word would let a channel's low bit fall into its neighbour:
// 0x00010101 with 0 would give 0x00008080. The wanted value is 0, as 1 / 2 rounds down in each
// byte. The top byte is averaged like the others, so 0xFF and 0 give 0x7F.
TEST(FrameBlend, AverageRoundsEachChannelDown) {
  const struct {
    uint32_t a, b, want;
  } cases[] = {
      {0x00FF0000, 0x0000FF00, 0x007F7F00},
      {0x00010101, 0x00000000, 0x00000000},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x00030507, 0x00010101, 0x00020304},
      {0xFF000000, 0x00000000, 0x7F000000},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FrameBlendAverage(c.a, c.b), c.want) << std::hex << c.a << " " << c.b;
    // The average must not depend on which of the two frames is the older one.
    EXPECT_EQ(FrameBlendAverage(c.b, c.a), c.want);
  }
}

TEST(FrameBlend, BadArgumentsLeaveTheFrameAlone) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  ASSERT_NE(b, nullptr);
  Frame f(8, 2, 0x00112233);
  // Each row spoils one argument of a good call. The last pitch, 31, is one byte less than the 8 x
  // 4 = 32 bytes a row needs.
  const struct {
    RecompFrameBlend *blend;
    uint32_t *px;
    int w, h, pitch;
  } cases[] = {
      {nullptr, f.data(), 8, 2, 32}, {b, nullptr, 8, 2, 32}, {b, f.data(), 0, 2, 32},
      {b, f.data(), 8, 0, 32},       {b, f.data(), -1, 2, 32}, {b, f.data(), 8, 2, 31},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(recomp_frame_blend_apply(c.blend, c.px, c.w, c.h, c.pitch), 0);
    EXPECT_EQ(recomp_frame_blend_apply_holding(c.blend, c.px, c.w, c.h, c.pitch), 0);
  }
  EXPECT_TRUE(f.all(0x00112233));
  // A refused call must not be remembered either, or the next good frame would be blended with it
  // instead of passing as the first.
  EXPECT_EQ(b->has_frame, 0);
  recomp_frame_blend_destroy(b);
  // Null has to be accepted here and by the reset below, as it is by both apply functions above.
  recomp_frame_blend_destroy(nullptr);
  recomp_frame_blend_reset(nullptr);
}

TEST(FrameBlend, FirstFramePassesThenEachIsBlendedWithThePreviousGuestFrame) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  // Width 7: four pixels at a time plus a remainder of three.
  Frame red(7, 3, 0x00FF0000), green(7, 3, 0x0000FF00), blue(7, 3, 0x000000FF);
  // The result says whether the pixels were changed: 0 for a frame that passes as it is, 1 for one
  // that was mixed.
  EXPECT_EQ(recomp_frame_blend_apply(b, red.data(), 7, 3, red.pitch()), 0);
  EXPECT_TRUE(red.all(0x00FF0000));
  EXPECT_EQ(recomp_frame_blend_apply(b, green.data(), 7, 3, green.pitch()), 1);
  EXPECT_TRUE(green.all(0x007F7F00));
  // The held frame is the unblended green, not the shown mix.
  EXPECT_EQ(recomp_frame_blend_apply(b, blue.data(), 7, 3, blue.pitch()), 1);
  // Blue is averaged with green: 0xFF / 2 = 0x7F in both channels. Had the mix 0x007F7F00 been
  // held, this would read 0x003F3F7F.
  EXPECT_TRUE(blue.all(0x00007F7F));

  // After a reset the next frame passes and the one after is blended.
  recomp_frame_blend_reset(b);
  Frame a(7, 3, 0x00FF0000), c(7, 3, 0x00000000);
  EXPECT_EQ(recomp_frame_blend_apply(b, a.data(), 7, 3, a.pitch()), 0);
  EXPECT_TRUE(a.all(0x00FF0000));
  EXPECT_EQ(recomp_frame_blend_apply(b, c.data(), 7, 3, c.pitch()), 1);
  EXPECT_TRUE(c.all(0x007F0000));
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, ANewSizePassesUnchangedAndRestartsTheHeldFrame) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  Frame small(4, 2, 0x00FF0000);
  recomp_frame_blend_apply(b, small.data(), 4, 2, small.pitch());
  Frame big(16, 8, 0x0000FF00);
  // Nothing of the 4 x 2 frame can be matched pixel for pixel with 16 x 8, so the call reports 0
  // and starts afresh.
  EXPECT_EQ(recomp_frame_blend_apply(b, big.data(), 16, 8, big.pitch()), 0);
  EXPECT_TRUE(big.all(0x0000FF00));
  EXPECT_EQ(b->width, 16);
  EXPECT_EQ(b->height, 8);
  // The capacity is counted in pixels: 16 x 8 = 128.
  EXPECT_GE(b->capacity, 128u);
  Frame next(16, 8, 0x00000000);
  // The frame that passed must have become the held one. Black mixed with its green gives 0x7F,
  // which would not appear if the size change had merely emptied the object.
  EXPECT_EQ(recomp_frame_blend_apply(b, next.data(), 16, 8, next.pitch()), 1);
  EXPECT_TRUE(next.all(0x00007F00));
  // Shrinking keeps the larger buffer.
  Frame tiny(2, 2, 0x00FFFFFF);
  EXPECT_EQ(recomp_frame_blend_apply(b, tiny.data(), 2, 2, tiny.pitch()), 0);
  EXPECT_GE(b->capacity, 128u);
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, HoldingBlendsRepeatsWithoutReplacingTheHeldFrame) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  Frame f(5, 2, 0x00FFFFFF);
  // Empty object: holding returns 0 and touches nothing, and never fills it.
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, f.data(), 5, 2, f.pitch()), 0);
  EXPECT_TRUE(f.all(0x00FFFFFF));
  // The second call would return 1 if the first had stored its frame.
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, f.data(), 5, 2, f.pitch()), 0);
  EXPECT_EQ(b->has_frame, 0);
  Frame first(5, 2, 0x00000000);
  EXPECT_EQ(recomp_frame_blend_apply(b, first.data(), 5, 2, first.pitch()), 0);
  for (int i = 0; i < 3; i++) {
    // A fresh frame is needed for each turn because the mix is written into the caller's pixels.
    // Reusing one buffer would halve it again, from 0x7F to 0x3F.
    Frame rep(5, 2, 0x00FEFEFE);
    EXPECT_EQ(recomp_frame_blend_apply_holding(b, rep.data(), 5, 2, rep.pitch()), 1);
    // 0xFE against the held black gives 0x7F every time. If a repeat had replaced the held frame,
    // the next one would be mixed with itself and stay 0xFE.
    EXPECT_TRUE(rep.all(0x007F7F7F)) << "repeat " << i;
  }
  // A size change in holding mode empties the object without copying.
  Frame other(6, 2, 0x00FFFFFF);
  EXPECT_EQ(recomp_frame_blend_apply_holding(b, other.data(), 6, 2, other.pitch()), 0);
  EXPECT_TRUE(other.all(0x00FFFFFF));
  EXPECT_EQ(b->has_frame, 0);
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, PaddedRowsAreHonouredAndTheHeldBufferStaysPacked) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  // Rows of 6 visible pixels lie 9 pixels apart, so code that takes the width for the pitch reads
  // markers from the second row on.
  Frame a(6, 4, 0, 3), c(6, 4, 0, 3);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      // The values are doubled so that halving them against 0 loses nothing: x = 5, y = 3 stores
      // 106 and comes back as 53. They also differ at every position, which exposes a shifted row.
      a.at(x, y) = (uint32_t)(y * 16 + x) << 1;
      c.at(x, y) = 0;
    }
  recomp_frame_blend_apply(b, a.data(), 6, 4, a.pitch());
  // The held copy has no padding: its second row starts at index 6, where the frame's own starts
  // at 9.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++)
      EXPECT_EQ(b->held[y * 6 + x], (uint32_t)(y * 16 + x) << 1);
  EXPECT_EQ(recomp_frame_blend_apply(b, c.data(), 6, 4, c.pitch()), 1);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++)
      EXPECT_EQ(c.at(x, y), (uint32_t)(y * 16 + x)) << x << "," << y;
  EXPECT_TRUE(a.padding_intact());
  EXPECT_TRUE(c.padding_intact());
  recomp_frame_blend_destroy(b);
}

TEST(FrameBlend, ConfigureFollowsTheSettingAndKeepsTheObjectWhenTurnedOff) {
  // The blend object is a global of the presenter, so the test works on its own and puts the
  // former one back at the end.
  RecompFrameBlend *saved = g_blend;
  g_blend = nullptr;
  g_config.FrameBlend = 1;
  // A value other than 0 shows that configuring really clears the counter; the 4 further down does
  // the same for switching off.
  g_blend_frame = 9;
  FrameBlendConfigure();
  ASSERT_NE(g_blend, nullptr);
  EXPECT_EQ(g_blend_frame, 0u);
  Frame f(4, 1, 0x00FFFFFF);
  // Gives the object a held frame, so that the reset on switching off has something to clear.
  recomp_frame_blend_apply(g_blend, f.data(), 4, 1, f.pitch());
  EXPECT_EQ(g_blend->has_frame, 1);
  RecompFrameBlend *obj = g_blend;
  g_config.FrameBlend = 0;
  g_blend_frame = 4;
  FrameBlendConfigure();
  EXPECT_EQ(g_blend, obj) << "turning the setting off keeps the object";
  EXPECT_EQ(g_blend->has_frame, 0) << "but resets it";
  EXPECT_EQ(g_blend_frame, 0u);
  // This object was created for the test and has to be freed before the global is pointed back at
  // the saved one.
  recomp_frame_blend_destroy(g_blend);
  g_blend = saved;
}

// ---- Flash guard ----------------------------------------------------------------

RecompFlashGuardStats Stats(const RecompFlashGuard *g) {
  RecompFlashGuardStats s;
  recomp_flash_guard_get_stats(g, &s);
  return s;
}

TEST(FlashGuard, LimitIsClampedAndZeroSwitchesTheGuardOff) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  ASSERT_NE(g, nullptr);
  // 12 is the limit of a new guard; the easing tests below rely on it without setting it.
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 12);
  // Values outside 0 to 255 are pulled to the nearer end: 300 becomes 255 and -5 becomes 0.
  const struct {
    int in, want;
  } limits[] = {{300, 255}, {-5, 0}, {255, 255}, {0, 0}, {1, 1}, {12, 12}};
  for (const auto &l : limits) {
    recomp_flash_guard_set_limit(g, l.in);
    EXPECT_EQ(recomp_flash_guard_get_limit(g), l.want) << l.in;
  }
  EXPECT_EQ(recomp_flash_guard_get_limit(nullptr), 0);
  recomp_flash_guard_set_limit(g, 0);
  // Black, white and black again are the largest possible changes, yet with a limit of 0 they pass
  // untouched and are not even counted.
  for (uint32_t fill : {0x00000000u, 0x00FFFFFFu, 0x00000000u}) {
    Frame f(8, 4, fill);
    EXPECT_EQ(recomp_flash_guard_apply(g, f.data(), 8, 4, f.pitch()), 0);
    EXPECT_TRUE(f.all(fill));
  }
  RecompFlashGuardStats s = Stats(g);
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.limited_frames, 0u);
  EXPECT_EQ(s.largest_change, 0);
  recomp_flash_guard_get_stats(nullptr, &s);
  EXPECT_EQ(s.frames, 0u);
  recomp_flash_guard_destroy(g);
  recomp_flash_guard_destroy(nullptr);
}

TEST(FlashGuard, MeansSampleEveryFourthPixelOfEverySecondRow) {
  Frame f(8, 4, 0x00000000, 2);
  // Bright pixels only where the sample does not look.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++)
      if (y % 2 == 1 || x % 4 != 0)
        f.at(x, y) = 0x00FFFFFF;
  // The sample consists of four pixels, x = 0 and 4 in rows 0 and 2. Two are set here and the
  // other two stay 0, hence the division by 4.
  f.at(0, 0) = 0x00102030;  // sampled: bytes 0, 1, 2 = 0x30, 0x20, 0x10
  f.at(4, 2) = 0x00302010;
  int32_t m[3];
  FlashGuardMeans(f.data(), 8, 4, f.pitch(), m);
  // Index 0 is the lowest byte. Each of the three sums is 0x40, so each mean is 16; a single white
  // pixel in the sample would raise it by more than 60.
  EXPECT_EQ(m[0], (0x30 + 0x00 + 0x10 + 0x00) / 4);
  EXPECT_EQ(m[1], (0x20 + 0x20) / 4);
  EXPECT_EQ(m[2], (0x10 + 0x30) / 4);
}

TEST(FlashGuard, BlackToWhiteCutIsEasedTwiceThenPasses) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  Frame black(16, 8, 0xFF000000);
  EXPECT_EQ(recomp_flash_guard_apply(g, black.data(), 16, 8, black.pitch()), 0) << "first frame passes";
  EXPECT_TRUE(black.all(0xFF000000));
  // a = 12 x 256 / 255 = 12: each byte becomes 255 x 12 >> 8 = 11.
  Frame w1(16, 8, 0x80FFFFFF);
  EXPECT_EQ(recomp_flash_guard_apply(g, w1.data(), 16, 8, w1.pitch()), 1);
  // 0x0B is 11. The top byte keeps the 0x80 of the incoming frame, since the easing works on the
  // three colour bytes.
  EXPECT_TRUE(w1.all(0x800B0B0B)) << std::hex << w1.at(0, 0);
  // e = 244, a = 12: 11 + (244 x 12 >> 8) = 22.
  Frame w2(16, 8, 0x80FFFFFF);
  EXPECT_EQ(recomp_flash_guard_apply(g, w2.data(), 16, 8, w2.pitch()), 1);
  EXPECT_TRUE(w2.all(0x80161616)) << std::hex << w2.at(0, 0);
  Frame w3(16, 8, 0x80FFFFFF);
  EXPECT_EQ(recomp_flash_guard_apply(g, w3.data(), 16, 8, w3.pitch()), 0);
  EXPECT_TRUE(w3.all(0x80FFFFFF));
  RecompFlashGuardStats s = Stats(g);
  EXPECT_EQ(s.frames, 4u);
  EXPECT_EQ(s.limited_frames, 2u);
  // Black to white is a change in one direction; a reversal needs a second change going the other
  // way.
  EXPECT_EQ(s.reversals, 0u);
  EXPECT_EQ(s.largest_change, 255);
  EXPECT_EQ(s.window_open, 0);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, ADarkeningCutEasesDownwardRoundingTowardMinusInfinity) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  Frame white(8, 2, 0x00FFFFFF);
  recomp_flash_guard_apply(g, white.data(), 8, 2, white.pitch());
  // 255 + ((0 - 255) x 12 >> 8) = 255 - 12 = 243 (floor of -11.95).
  Frame black(8, 2, 0x00000000);
  EXPECT_EQ(recomp_flash_guard_apply(g, black.data(), 8, 2, black.pitch()), 1);
  // 243 is 0xF3. Rounding toward zero would take off 11 and leave 0xF4.
  EXPECT_TRUE(black.all(0x00F3F3F3)) << std::hex << black.at(0, 0);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, ResetAndSizeChangeLetTheNextFramePass) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  Frame b(8, 4, 0);
  recomp_flash_guard_apply(g, b.data(), 8, 4, b.pitch());
  recomp_flash_guard_reset(g);
  Frame w(8, 4, 0x00FFFFFF);
  // With nothing to compare against, white directly after black passes. Without the reset it would
  // be eased as in the cut above.
  EXPECT_EQ(recomp_flash_guard_apply(g, w.data(), 8, 4, w.pitch()), 0);
  EXPECT_TRUE(w.all(0x00FFFFFF));
  Frame other(12, 4, 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, other.data(), 12, 4, other.pitch()), 0);
  EXPECT_TRUE(other.all(0));
  // Statistics survive the reset; the limit persists.
  EXPECT_EQ(Stats(g).frames, 3u);
  recomp_flash_guard_set_limit(g, 30);
  recomp_flash_guard_reset(g);
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 30);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, AlternatingFramesOpenOneReversalWindowThatRestarts) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  int limited = 0;
  for (int i = 0; i < 12; i++) {
    Frame f(8, 4, i % 2 ? 0x00FFFFFF : 0x00000000);
    limited += recomp_flash_guard_apply(g, f.data(), 8, 4, f.pitch());
    RecompFlashGuardStats s = Stats(g);
    // Frame 1 goes up and frame 2 comes down, so the first reversal is seen at frame 2. The later
    // ones fall into the open window and leave the count at 1.
    if (i >= 2) {
      EXPECT_EQ(s.reversals, 1u) << "frame " << i;
      EXPECT_EQ(s.window_open, 1) << "frame " << i;
      EXPECT_EQ(g->window, kFlashGuardReversalWindow) << "each reversal restarts the window";
    }
  }
  // Every white frame is eased while the window stays open (frames 1, 3, ...).
  EXPECT_EQ(limited, 6);
  // A steady picture then lets the window run down, one frame at a time.
  for (int i = 0; i < kFlashGuardReversalWindow; i++) {
    // The last alternating frame was white as well, so no further change comes to restart the
    // window.
    Frame f(8, 4, 0x00FFFFFF);
    recomp_flash_guard_apply(g, f.data(), 8, 4, f.pitch());
  }
  EXPECT_EQ(Stats(g).window_open, 0);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, ChangesThatCancelOutSetNoPolarityButAreStillLimited) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  Frame a(8, 4, 0x00000080);  // blue 0x80
  recomp_flash_guard_apply(g, a.data(), 8, 4, a.pitch());
  Frame b(8, 4, 0x00800000);  // red up, blue down by the same amount
  // The mean of red rises by 128 and that of blue falls by 128. The sum is 0 and gives no
  // direction, but each channel alone is far above the limit of 12.
  EXPECT_EQ(recomp_flash_guard_apply(g, b.data(), 8, 4, b.pitch()), 1);
  EXPECT_EQ(g->polarity, 0);
  EXPECT_NE(b.at(0, 0), 0x00800000u);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, BadArgumentsAndPaddedRows) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  Frame f(8, 4, 0x00FFFFFF, 4);
  EXPECT_EQ(recomp_flash_guard_apply(nullptr, f.data(), 8, 4, f.pitch()), 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, nullptr, 8, 4, f.pitch()), 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, f.data(), 0, 4, f.pitch()), 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, f.data(), 8, -1, f.pitch()), 0);
  EXPECT_EQ(recomp_flash_guard_apply(g, f.data(), 8, 4, 31), 0);
  // Refused calls are not counted as frames.
  EXPECT_EQ(Stats(g).frames, 0u);
  Frame black(8, 4, 0, 4);
  recomp_flash_guard_apply(g, black.data(), 8, 4, black.pitch());
  // f is still white after the refused calls, so it serves as the cut from black. The result is
  // the same 11 as without padding.
  EXPECT_EQ(recomp_flash_guard_apply(g, f.data(), 8, 4, f.pitch()), 1);
  EXPECT_TRUE(f.all(0x000B0B0B));
  EXPECT_TRUE(f.padding_intact());
  recomp_flash_guard_destroy(g);
}

}  // namespace

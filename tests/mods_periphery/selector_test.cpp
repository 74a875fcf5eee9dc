// The in-game variant selector: when it opens, how pad 1 browses the group
// and what the game still sees, the pending switch, and the banner drawn
// into an overlay frame buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/content_variant.h"
#include "mods/variant_selector.h"
#include "services/overlay_draw.h"

namespace {

constexpr uint32_t kFlagAddr = 0x1234;
constexpr uint8_t kFlagOpen = 0x77;

// The builtin "alpha" is registered first, so it is the active variant for
// the whole program; the tests declare its group mates.
class Selector : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    snes_variant_register_builtin("alpha", "Alpha Quest", "main", "g", 5, 1, kFlagAddr, kFlagOpen);
    testing::internal::GetCapturedStderr();
  }
  void SetUp() override {
    ASSERT_STREQ(snes_variant_active()->id, "alpha");
    wram_.assign(0x20000, 0);
    snes_variant_selector_sync();
    snes_variant_selector_filter_input(0, nullptr);  // no buttons held
  }
  void TearDown() override {
    snes_variant_selector_take_switch(nullptr, nullptr);
    snes_variant_clear_declared();
    snes_variant_selector_sync();
  }
  // A group mate; available ones are as a refresh that found their source
  // ROM leaves them.
  const SnesVariant *declare(const char *id, const char *name, int order, bool available,
                             const char *status = "") {
    SnesDeclaredVariant d{};
    // Cut to fit the record's field (one case draws a name longer than it).
    const auto put = [](char *dst, size_t cap, const char *src) {
      const size_t n = strnlen(src, cap - 1);
      memcpy(dst, src, n);
      dst[n] = 0;
    };
    put(d.id, sizeof d.id, id);
    put(d.display_name, sizeof d.display_name, name);
    snprintf(d.selector_group, sizeof d.selector_group, "g");
    d.selector_order = order;
    const SnesVariant *v = snes_variant_register_declared(&d);
    auto *row = const_cast<SnesVariant *>(v);
    row->available = available ? 1 : 0;
    if (status[0]) snprintf(row->status, sizeof row->status, "%s", status);
    return v;
  }
  void open() { wram_[kFlagAddr] = kFlagOpen; }
  void close() { wram_[kFlagAddr] = 0; }
  uint32_t feed(uint32_t input) { return snes_variant_selector_filter_input(input, wram_.data()); }
  std::vector<uint8_t> wram_;
};

TEST_F(Selector, AGroupOfOneNeverOpens) {
  open();
  EXPECT_EQ(feed(kSelA | kSelRight | 0x1000), kSelA | kSelRight | 0x1000);
  EXPECT_EQ(snes_variant_selector_visible(), 0);
  // Another group's variant does not join alpha's.
  SnesDeclaredVariant d{};
  snprintf(d.id, sizeof d.id, "other");
  snprintf(d.selector_group, sizeof d.selector_group, "h");
  snes_variant_register_declared(&d);
  EXPECT_EQ(feed(kSelRight), kSelRight);
  EXPECT_EQ(snes_variant_selector_visible(), 0);
}

TEST_F(Selector, OpensOnlyWhileTheWorkRamByteHoldsItsValue) {
  declare("beta", "Beta", 7, true);
  EXPECT_EQ(snes_variant_selector_filter_input(kSelB, nullptr), kSelB);  // no work RAM given
  EXPECT_EQ(snes_variant_selector_visible(), 0);
  EXPECT_EQ(feed(0), 0u);
  EXPECT_EQ(snes_variant_selector_visible(), 0);
  open();
  EXPECT_EQ(feed(0), 0u);
  EXPECT_EQ(snes_variant_selector_visible(), 1);
  close();
  feed(0);
  EXPECT_EQ(snes_variant_selector_visible(), 0);
}

// One press per row, from the playing variant: what the game sees, where the
// highlight is and which profile it shows. The group sorts by order: alpha
// (5), gamma (6, unavailable), beta (7).
TEST_F(Selector, BrowsingHidesTheGamesInputWhileAnotherVariantIsHighlighted) {
  declare("beta", "Beta", 7, true);
  declare("gamma", "Gamma", 6, false, "source rom missing");
  open();
  struct Step {
    const char *what;
    uint32_t input;
    uint32_t seen;
    int highlight;
    int profile;
  };
  const Step steps[] = {
      {"open, nothing held", 0, 0, 0, 1},
      {"B on the playing variant reaches the game", kSelB, kSelB, 0, 1},
      {"released", 0, 0, 0, 1},
      {"Right to gamma: nothing but Select/L/R gets through", kSelRight, 0, 1, 1},
      {"Right held, Select and L pressed", kSelRight | kSelSelect | kSelL, kSelSelect | kSelL, 1, 1},
      {"released", 0, 0, 1, 1},
      {"Up from profile 1 shows 3", kSelUp, 0, 1, 3},
      {"released", 0, 0, 1, 3},
      {"Down from 3 shows 1", kSelDown, 0, 1, 1},
      {"released", 0, 0, 1, 1},
      {"Start on an unavailable variant", kSelStart, 0, 1, 1},
      {"released", 0, 0, 1, 1},
      {"Right to beta", kSelRight, 0, 2, 1},
      {"released", 0, 0, 2, 1},
      {"Right wraps to alpha: the active profile, input flows", kSelRight, 0, 0, 1},
      {"Right still held: consumed until released", kSelRight | kSelY, kSelY, 0, 1},
      {"released", 0, 0, 0, 1},
      {"Left wraps to beta", kSelLeft, 0, 2, 1},
      {"released", 0, 0, 2, 1},
      {"Up on beta", kSelUp, 0, 2, 3},
      {"released", 0, 0, 2, 3},
      {"X cancels back to the playing variant", kSelX, 0, 0, 1},
      {"X held", kSelX, 0, 0, 1},
      {"released; A reaches the game", kSelA, kSelA, 0, 1},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(feed(s.input), s.seen) << s.what;
    EXPECT_EQ(snes_variant_selector_highlight_index(), s.highlight) << s.what;
    EXPECT_EQ(snes_variant_selector_highlight_profile(), s.profile) << s.what;
    EXPECT_EQ(snes_variant_selector_visible(), 1) << s.what;
  }
  EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);  // Start on gamma recorded nothing
}

// When the selector opens, by the active variant's check flag and work-RAM
// address: Right from the playing variant is consumed only while open. The
// address is a plain offset into the 128 KiB work RAM; anything above
// 0x1FFFF (a guest bank address too) keeps it closed and is never read.
TEST_F(Selector, OpensByCheckFlagAndAddress) {
  declare("beta", "Beta", 7, true);
  auto *alpha = const_cast<SnesVariant *>(snes_variant_active());
  struct Case {
    const char *what;
    uint32_t check;
    uint32_t address;
    uint32_t value_at;  // where the test writes the selector value
    bool open;
  };
  const Case cases[] = {
      {"check on, the byte holds the value", 1, kFlagAddr, kFlagAddr, true},
      {"the last work-RAM byte", 1, 0x1FFFF, 0x1FFFF, true},
      {"one past work RAM", 1, 0x20000, 0x1FFFF, false},
      {"a guest address in bank $7E", 1, 0x7E0000 | kFlagAddr, kFlagAddr, false},
      {"the largest address", 1, 0xFFFFFFFFu, 0x1FFFF, false},
      {"check off, the byte holds the value", 0, kFlagAddr, kFlagAddr, false},
  };
  for (const Case &c : cases) {
    alpha->selector_wram_check = c.check;
    alpha->selector_wram_address = c.address;
    wram_.assign(0x20000, 0);
    wram_[c.value_at] = kFlagOpen;
    EXPECT_EQ(feed(0), 0u) << c.what;
    EXPECT_EQ(feed(kSelRight), c.open ? 0u : kSelRight) << c.what;
    EXPECT_EQ(snes_variant_selector_visible(), c.open ? 1 : 0) << c.what;
    EXPECT_EQ(snes_variant_selector_highlight_index(), c.open ? 1 : 0) << c.what;
    feed(0);
    snes_variant_selector_sync();
  }
  alpha->selector_wram_check = 1;
  alpha->selector_wram_address = kFlagAddr;
}

// Presses that meet in one frame (the first rule that matches wins: Left,
// Right, then Up, Down, Start or A, and cancel), and a group that shrinks
// under the highlight while the selector stays open. The group starts as
// alpha (5), gamma (6), beta (7); the shrink leaves omega (1), alpha (5).
TEST_F(Selector, SimultaneousPressesAndAShrinkingGroup) {
  declare("beta", "Beta", 7, true);
  declare("gamma", "Gamma", 6, true);
  open();
  struct Step {
    const char *what;
    bool shrink_first;
    uint32_t input;
    uint32_t seen;
    int highlight;
    int profile;
  };
  const Step steps[] = {
      {"Left and Right in one frame: Left wins and wraps to beta", false, kSelLeft | kSelRight, 0, 2, 1},
      {"both still held: nothing new", false, kSelLeft | kSelRight, 0, 2, 1},
      {"Left released, Right still held: no new press", false, kSelRight, 0, 2, 1},
      {"released", false, 0, 0, 2, 1},
      {"Right and Up: Right wraps to alpha, Up reaches the game", false, kSelRight | kSelUp, kSelUp, 0, 1},
      {"released", false, 0, 0, 0, 1},
      {"Right to gamma", false, kSelRight, 0, 1, 1},
      {"released", false, 0, 0, 1, 1},
      {"Up and Down in one frame: Up wins, 1 to 3", false, kSelUp | kSelDown, 0, 1, 3},
      {"released", false, 0, 0, 1, 3},
      {"Right to beta", false, kSelRight, 0, 2, 1},
      {"released", false, 0, 0, 2, 1},
      {"the group shrinks: the highlight past its end becomes 0 (omega)", true, 0, 0, 0, 1},
      {"A and B in one frame on omega: A wins", false, kSelA | kSelB, 0, 0, 1},
      {"released", false, 0, 0, 0, 1},
      {"B cancels back to alpha, now index 1", false, kSelB, 0, 1, 1},
      {"released; the game sees its input", false, kSelY, kSelY, 1, 1},
  };
  for (const Step &st : steps) {
    if (st.shrink_first) {
      snes_variant_clear_declared();
      declare("omega", "Omega", 1, true);
    }
    EXPECT_EQ(feed(st.input), st.seen) << st.what;
    EXPECT_EQ(snes_variant_selector_highlight_index(), st.highlight) << st.what;
    EXPECT_EQ(snes_variant_selector_highlight_profile(), st.profile) << st.what;
    EXPECT_EQ(snes_variant_selector_visible(), 1) << st.what;
  }
  const SnesVariant *v = nullptr;
  int profile = 0;
  ASSERT_EQ(snes_variant_selector_take_switch(&v, &profile), 1);
  EXPECT_STREQ(v->id, "omega");
  EXPECT_EQ(profile, 1);
}

TEST_F(Selector, StartOrALeavesOnePendingSwitch) {
  const SnesVariant *beta = declare("beta", "Beta", 7, true);
  open();
  feed(kSelRight);
  feed(0);
  feed(kSelUp);  // profile 3
  feed(0);
  EXPECT_EQ(feed(kSelStart), 0u);
  feed(0);
  feed(kSelDown);  // profile 1
  feed(0);
  EXPECT_EQ(feed(kSelA), 0u);  // replaces the untaken switch
  const SnesVariant *v = nullptr;
  int profile = 0;
  EXPECT_EQ(snes_variant_selector_take_switch(&v, &profile), 1);
  EXPECT_EQ(v, beta);
  EXPECT_EQ(profile, 1);
  EXPECT_EQ(snes_variant_selector_take_switch(&v, &profile), 0);
  // A sync drops a pending switch and realigns on the playing variant.
  feed(0);
  feed(kSelStart);
  snes_variant_selector_sync();
  EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
}

TEST_F(Selector, AButtonHeldWhenTheSelectorClosesStaysHiddenUntilReleased) {
  declare("beta", "Beta", 7, true);
  open();
  feed(kSelRight);
  feed(0);
  EXPECT_EQ(feed(kSelA), 0u);
  close();
  EXPECT_EQ(feed(kSelA | kSelB), kSelB);
  EXPECT_EQ(snes_variant_selector_visible(), 0);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);  // back on the playing variant
  EXPECT_EQ(feed(kSelA | kSelB), kSelB);
  EXPECT_EQ(feed(0), 0u);
  EXPECT_EQ(feed(kSelA), kSelA);
}

struct Frame {
  int width, height;
  std::vector<uint32_t> px;
  Frame(int w, int h) : width(w), height(h), px((size_t)w * h, 0) {}
  uint32_t at(int x, int y) const { return px[(size_t)y * width + x]; }
  void draw() { snes_variant_selector_draw(px.data(), width * 4, width, height); }
};

// The rows the expected text covers, drawn alone into an empty buffer.
std::vector<uint32_t> text_rows(int width, int height, int x, int y, const std::string &text, uint32_t colour,
                                int scale) {
  std::vector<uint32_t> px((size_t)width * height, 0);
  snes_ovl_draw_text(px.data(), width, height, x, y, text.c_str(), colour, scale);
  return px;
}

TEST_F(Selector, BannerAtWidth640) {
  declare("beta", "Beta", 7, true);
  declare("gamma", "Gamma", 6, false, "source rom missing");
  open();
  feed(kSelRight);  // gamma highlighted
  Frame f(640, 80);
  f.draw();
  // Scale 2: the band spans y 8 to 59 across the whole width.
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(f.at(x, 7), 0u);
    EXPECT_EQ(f.at(x, 8), 0xC0101018u);
    EXPECT_EQ(f.at(x, 59), 0xC0101018u);
    EXPECT_EQ(f.at(x, 60), 0u);
  }
  // Three dots, 8x4 at y 54, from x (640 - 36) / 2 = 302, 12 apart; the
  // highlighted (second) one in yellow.
  const uint32_t dot_colour[] = {0xFF8A8A96u, 0xFFFFD24Du, 0xFF8A8A96u};
  for (int i = 0; i < 3; i++) {
    const int x = 302 + 12 * i;
    EXPECT_EQ(f.at(x, 54), dot_colour[i]) << i;
    EXPECT_EQ(f.at(x + 7, 57), dot_colour[i]) << i;
    EXPECT_EQ(f.at(x + 8, 54), 0xC0101018u) << i;
    EXPECT_EQ(f.at(x, 53), 0xC0101018u) << i;
  }
  // The status: the variant's own text upper-cased, centred at y 34, in the
  // unavailable colour; the title "GAMMA" at y 14.
  const std::string status = "SOURCE ROM MISSING";
  const int status_x = (640 - 16 * (int)status.size()) / 2;
  const auto want = text_rows(640, 80, status_x, 34, status, 0xFFFF8A6Bu, 2);
  int lit = 0;
  for (int y = 34; y < 50; y++)
    for (int x = 0; x < 640; x++) {
      if (want[(size_t)y * 640 + x]) {
        lit++;
        EXPECT_EQ(f.at(x, y), 0xFFFF8A6Bu) << x << "," << y;
      } else {
        EXPECT_EQ(f.at(x, y), 0xC0101018u) << x << "," << y;
      }
    }
  EXPECT_GT(lit, 100);
  const int title_x = (640 - 16 * 5) / 2;
  const auto title = text_rows(640, 80, title_x, 14, "GAMMA", 0xFFF0F0F0u, 2);
  for (int y = 14; y < 30; y++)
    for (int x = title_x; x < title_x + 80; x++)
      EXPECT_EQ(f.at(x, y), title[(size_t)y * 640 + x] ? 0xFFF0F0F0u : 0xC0101018u) << x << "," << y;
  // The arrows stand 16 pixels before the title and 8 after it.
  const auto arrows = text_rows(640, 80, title_x - 32, 14, "<", 0xFFFFD24Du, 2);
  int arrow_lit = 0;
  for (size_t i = 0; i < arrows.size(); i++)
    if (arrows[i]) arrow_lit += f.px[i] == 0xFFFFD24Du;
  EXPECT_GT(arrow_lit, 0);
}

TEST_F(Selector, BannerTextsByHighlight) {
  declare("beta", "beta run", 7, true);
  open();
  // On the playing variant the arrows blink: frames with bit 4 clear draw no
  // arrows and the grey status; the filter count decides.
  Frame f(300, 40);
  feed(kSelRight);
  f.draw();
  const std::string other = "PROFILE 1/3  A: PLAY  B: BACK";
  const int other_x = (300 - 8 * (int)other.size()) / 2;
  const auto want_other = text_rows(300, 40, other_x, 17, other, 0xFFF0F0F0u, 1);
  for (int y = 17; y < 25; y++)
    for (int x = 0; x < 300; x++)
      if (want_other[(size_t)y * 300 + x]) {
        EXPECT_EQ(f.at(x, y), 0xFFF0F0F0u) << x << "," << y;
      }
  EXPECT_EQ(f.at(0, 4), 0xC0101018u);  // scale 1 below 512: the band starts at y 4
  EXPECT_EQ(f.at(0, 30), 0u);

  feed(0);
  feed(kSelLeft);  // back on alpha
  const std::string playing = "PLAYING  PROFILE 1";
  const int playing_x = (300 - 8 * (int)playing.size()) / 2;
  const auto want_playing = text_rows(300, 40, playing_x, 17, playing, 0xFF8A8A96u, 1);
  const auto want_title = text_rows(300, 40, (300 - 8 * 11) / 2, 7, "ALPHA QUEST", 0xFF6BE06Bu, 1);
  bool saw_arrows = false, saw_none = false;
  for (int frame = 0; frame < 40; frame++) {
    Frame g(300, 40);
    feed(0);
    g.draw();
    for (size_t i = 0; i < want_playing.size(); i++)
      if (want_playing[i]) {
        ASSERT_EQ(g.px[i], 0xFF8A8A96u);
      }
    for (size_t i = 0; i < want_title.size(); i++)
      if (want_title[i]) {
        ASSERT_EQ(g.px[i], 0xFF6BE06Bu);
      }
    int yellow = 0;
    for (uint32_t p : g.px) yellow += p == 0xFFFFD24Du;
    // The highlighted dot is yellow (4x2 pixels) with or without arrows.
    (yellow > 8 ? saw_arrows : saw_none) = true;
  }
  EXPECT_TRUE(saw_arrows);
  EXPECT_TRUE(saw_none);
}

TEST_F(Selector, DrawingClipsATitleWiderThanTheFrame) {
  declare("beta", "a very long variant name that runs past both edges of a narrow frame", 7, true);
  open();
  feed(kSelRight);
  for (int width : {1, 64, 100}) {
    Frame f(width, 40);
    f.draw();  // the title's x is negative here; the sanitizer sees any stray write
    EXPECT_EQ(f.at(0, 4), 0xC0101018u) << width;
  }
  Frame f(100, 40);
  snes_variant_selector_draw(nullptr, 400, 100, 40);
  snes_variant_selector_draw(f.px.data(), 400, 0, 40);
  snes_variant_selector_draw(f.px.data(), 400, 100, 0);
  for (uint32_t p : f.px) ASSERT_EQ(p, 0u);
  close();
  feed(0);
  f.draw();  // closed: nothing drawn
  for (uint32_t p : f.px) ASSERT_EQ(p, 0u);
}

}  // namespace

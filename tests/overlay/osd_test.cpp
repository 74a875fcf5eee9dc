// On-screen display with injected clocks: the FPS counter, turbo tag and the
// needs-clear pass, timed messages, the status-and-message image and the
// volume popup.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "services/osd.h"
#include "services/overlay_draw.h"

namespace {

uint32_t g_ms;
uint64_t g_counter;
uint32_t Ticks() { return g_ms; }
uint64_t Counter() { return g_counter; }
uint64_t Frequency() { return 6000; }  // 100 counts per frame at 60 Hz

class OsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ms = 1000;
    g_counter = 12345;
    snes_osd_set_clock(Ticks, Counter, Frequency);
    snes_osd_reset();
  }
  void TearDown() override {
    snes_osd_reset();
    snes_osd_set_clock(nullptr, nullptr, nullptr);
  }
  static void frames(int n, uint64_t step = 100) {
    for (int i = 0; i < n; ++i) {
      g_counter += step;
      snes_osd_note_frame();
    }
  }
  struct Image {
    const uint32_t *px = nullptr;
    int w = 0, h = 0;
    int shown = 0;
    uint32_t at(int x, int y) const { return px[y * w + x]; }
  };
  static Image image() {
    Image i;
    i.shown = snes_osd_image(&i.px, &i.w, &i.h);
    return i;
  }
  static Image volume() {
    Image i;
    i.shown = snes_osd_volume_image(&i.px, &i.w, &i.h);
    return i;
  }
};

TEST_F(OsdTest, CounterShowsZeroThenTheAverageOfWhatWasRecorded) {
  snes_osd_toggle_fps();
  EXPECT_STREQ(snes_osd_status_text(), "0 FPS");
  snes_osd_note_frame();  // first frame: only the time is kept
  EXPECT_STREQ(snes_osd_status_text(), "0 FPS");
  frames(10);  // ten rates of 60 Hz, history not yet filled
  EXPECT_STREQ(snes_osd_status_text(), "60 FPS");
  EXPECT_FLOAT_EQ(snes_osd_fps(), 60.0f);
  frames(64, 200);  // a full history of 30 Hz
  EXPECT_STREQ(snes_osd_status_text(), "30 FPS");
  // Turning it off and on again clears the history.
  snes_osd_toggle_fps();
  EXPECT_STREQ(snes_osd_status_text(), "");
  snes_osd_toggle_fps();
  EXPECT_STREQ(snes_osd_status_text(), "0 FPS");
  EXPECT_FLOAT_EQ(snes_osd_fps(), 0.0f);
  // The same counter reading twice records no rate.
  snes_osd_note_frame();
  snes_osd_note_frame();
  EXPECT_STREQ(snes_osd_status_text(), "0 FPS");
}

TEST_F(OsdTest, SetVisibleFromTheConfigurationOnlyActsOnAChange) {
  snes_osd_set_fps_visible(5);
  EXPECT_EQ(snes_osd_fps_visible(), 1);
  snes_osd_note_frame();
  frames(3);
  EXPECT_STREQ(snes_osd_status_text(), "60 FPS");
  snes_osd_set_fps_visible(1);  // same value: history kept
  EXPECT_STREQ(snes_osd_status_text(), "60 FPS");
  snes_osd_set_fps_visible(0);
  EXPECT_STREQ(snes_osd_status_text(), "");
}

TEST_F(OsdTest, TurboTagAndTheClearingPresent) {
  EXPECT_EQ(snes_osd_needs_present(), 0);
  snes_osd_set_turbo(1);
  EXPECT_STREQ(snes_osd_status_text(), "TURBO");
  EXPECT_EQ(snes_osd_turbo(), 1);
  EXPECT_EQ(snes_osd_needs_present(), 1);
  snes_osd_toggle_fps();
  EXPECT_STREQ(snes_osd_status_text(), "0 FPS  TURBO");
  snes_osd_toggle_fps();
  snes_osd_set_turbo(0);
  EXPECT_STREQ(snes_osd_status_text(), "");
  EXPECT_EQ(image().shown, 0);
  EXPECT_EQ(snes_osd_needs_present(), 1);  // one more present removes it
  snes_osd_present_done();
  EXPECT_EQ(snes_osd_needs_present(), 0);
}

TEST_F(OsdTest, MessagesExpireAndAreCut) {
  snes_osd_push(std::string(80, 'x').c_str(), 0);
  EXPECT_EQ(std::string(snes_osd_message_text()), std::string(63, 'x'));
  g_ms += 1999;
  EXPECT_EQ(image().shown, 1);
  g_ms += 1;  // 2000 ms for a duration of 0
  EXPECT_EQ(image().shown, 0);
  EXPECT_STREQ(snes_osd_message_text(), "");
  EXPECT_EQ(snes_osd_needs_present(), 1);
  snes_osd_present_done();
  snes_osd_push(nullptr, 100);
  snes_osd_push("", 100);
  EXPECT_EQ(snes_osd_needs_present(), 0);
  // Expiry across the 32-bit wrap of the millisecond clock.
  g_ms = 0xFFFFFF00u;
  snes_osd_push("late", 500);
  g_ms = 0x100u;  // 512 ms later
  EXPECT_EQ(snes_osd_needs_present(), 1);  // cleared now, the clearing present pending
  EXPECT_STREQ(snes_osd_message_text(), "");
  struct Slot {
    void (*fn)(int);
    const char *text;
  } slots[] = {{snes_osd_push_slot_saved, "Slot 4 saved"},
               {snes_osd_push_slot_loaded, "Slot 4 loaded"},
               {snes_osd_push_slot_empty, "Slot 4 empty"}};
  for (const Slot &s : slots) {
    s.fn(4);
    EXPECT_STREQ(snes_osd_message_text(), s.text);
  }
}

TEST_F(OsdTest, ImageHeightAndWidthFollowTheLines) {
  snes_osd_push("Slot 1 saved", 1000);
  Image one = image();
  ASSERT_EQ(one.shown, 1);
  EXPECT_EQ(one.h, 24);
  EXPECT_EQ(one.w, 16 * 12 + 8);
  snes_osd_set_turbo(1);  // status "TURBO" above the message
  Image two = image();
  ASSERT_EQ(two.shown, 1);
  EXPECT_EQ(two.h, 42);
  EXPECT_EQ(two.w, 16 * 12 + 8);  // as wide as the longer text
  EXPECT_EQ(two.at(0, 0), 0xFF202020u);
  // 'T' top row 0x3F: six set bits from x = 4, each 2 x 2 white.
  for (int x = 4; x < 16; ++x) EXPECT_EQ(two.at(x, 4), 0xFFFFFFFFu) << x;
  EXPECT_EQ(two.at(16, 4), 0xFF202020u);
  EXPECT_EQ(two.at(4, 5), 0xFFFFFFFFu);
  // The message line starts at y = 22: 'S' top row 0x1E (bits 1-4).
  EXPECT_EQ(two.at(4, 22), 0xFF202020u);
  EXPECT_EQ(two.at(6, 22), 0xFFFFFFFFu);
  // Characters outside the font draw '?'.
  snes_osd_set_turbo(0);
  snes_osd_push("\x7F", 1000);
  Image q = image();
  ASSERT_EQ(q.shown, 1);
  const uint8_t *glyph = FONT8X8['?' - 32];
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(q.at(4 + 2 * b, 4 + 2 * r), (glyph[r] >> b) & 1 ? 0xFFFFFFFFu : 0xFF202020u);
}

// A message longer than the line is broken at its last space that fits
// (cut where it has none) and takes a second line 18 pixels below; the
// image is as wide as its longest line.
TEST_F(OsdTest, AMessageLongerThanTheLineTakesTwo) {
  struct Case {
    const char *text;
    int columns;
    bool turbo;
    const char *first, *second;  // the lines' texts, by their widths and glyphs
  };
  const Case cases[] = {
      {"No saves: another instance uses saves/", 31, false, "No saves: another instance uses", "saves/"},
      {"No saves: another instance uses saves/", 31, true, "No saves: another instance uses", "saves/"},
      {"No saves: another instance uses saves/", 0, false, "No saves: another instance uses saves/", ""},
      {"No saves: another instance uses saves/", 38, false, "No saves: another instance uses saves/", ""},
      {"Slot 1 saved", 31, false, "Slot 1 saved", ""},
      {"abcdefghij", 4, false, "abcd", "efgh"},  // no space: cut, the rest cut to the line
      {"ab cdefghij", 4, false, "ab", "cdef"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.columns) + (c.turbo ? " / turbo" : ""));
    snes_osd_reset();
    snes_osd_set_turbo(c.turbo ? 1 : 0);
    snes_osd_set_columns(c.columns);
    snes_osd_push(c.text, 1000);
    Image im = image();
    ASSERT_EQ(im.shown, 1);
    const int lines = (c.turbo ? 1 : 0) + 1 + (c.second[0] ? 1 : 0);
    EXPECT_EQ(im.h, 6 + 18 * lines);
    const size_t longest = std::max({strlen(c.first), strlen(c.second), c.turbo ? strlen("TURBO") : 0});
    EXPECT_EQ(im.w, (int)(16 * longest + 8));
    // Each line's glyphs where its text puts them.
    const int top = c.turbo ? 22 : 4;
    for (int line = 0; line < 2; line++) {
      const char *text = line ? c.second : c.first;
      for (size_t i = 0; text[i]; i++) {
        const uint8_t *glyph = FONT8X8[text[i] - 32];
        for (int r = 0; r < 8; ++r)
          for (int b = 0; b < 8; ++b)
            ASSERT_EQ(im.at(4 + 16 * (int)i + 2 * b, top + 18 * line + 2 * r),
                      (glyph[r] >> b) & 1 ? 0xFFFFFFFFu : 0xFF202020u)
                << "line " << line << " char " << i;
      }
    }
  }
}

TEST_F(OsdTest, VolumePopupLevels) {
  struct Case {
    int given, shown, first_lit_row;  // 132 when nothing is lit
    const char *text;
  } cases[] = {{50, 50, 68, "50%"}, {0, 0, 132, "0%"}, {130, 100, 4, "100%"}, {-4, 0, 132, "0%"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    snes_osd_note_volume(c.given);
    Image v = volume();
    ASSERT_EQ(v.shown, 1);
    ASSERT_EQ(v.w, 60);
    ASSERT_EQ(v.h, 160);
    for (int y = 4; y < 132; ++y)
      for (int x = 22; x < 38; ++x)
        ASSERT_EQ(v.at(x, y), y >= c.first_lit_row ? 0xFFFFFFFFu : 0xFF505050u) << x << "," << y;
    EXPECT_EQ(v.at(21, 99), 0xC0202020u);
    EXPECT_EQ(v.at(21, 101), 0xFFC0C0C0u);
    EXPECT_EQ(v.at(20, 36), 0xFFC0C0C0u);
    EXPECT_EQ(v.at(39, 101), 0xFFC0C0C0u);
    EXPECT_EQ(v.at(20, 38), 0xC0202020u);
    // The text: left edge 2 x ((30 - 8 x length) >> 1), top 138.
    const int len = static_cast<int>(strlen(c.text));
    const int x0 = 2 * ((30 - 8 * len) >> 1);
    const uint8_t *glyph = FONT8X8[c.text[0] - 32];
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const int x = x0 + 2 * b, y = 138 + 2 * r;
        if (x < 0) continue;
        EXPECT_EQ(v.at(x, y), (glyph[r] >> b) & 1 ? 0xFFFFFFFFu : 0xC0202020u) << x << "," << y;
      }
  }
}

TEST_F(OsdTest, SameVolumeExtendsWithoutRedrawing) {
  snes_osd_note_volume(40);
  Image v = volume();
  ASSERT_EQ(v.shown, 1);
  uint32_t *scribble = const_cast<uint32_t *>(v.px);
  scribble[0] = 0x12345678u;
  g_ms += 1000;
  snes_osd_note_volume(40);
  EXPECT_EQ(volume().px[0], 0x12345678u);  // not redrawn
  g_ms += 1499;  // 1500 ms after the second note is the end
  EXPECT_EQ(volume().shown, 1);
  g_ms += 1;
  EXPECT_EQ(snes_osd_needs_present(), 1);
  Image gone = volume();
  EXPECT_EQ(gone.shown, 0);
  EXPECT_EQ(gone.px, nullptr);
  EXPECT_EQ(gone.w, 0);
  EXPECT_EQ(snes_osd_needs_present(), 1);  // needs-clear after hiding
  snes_osd_present_done();
  EXPECT_EQ(snes_osd_needs_present(), 0);
  snes_osd_note_volume(45);
  EXPECT_EQ(volume().px[0], 0xC0202020u);  // a new value redraws
  EXPECT_EQ(snes_osd_volume_image(nullptr, nullptr, nullptr), 1);
}

// The SDL drawing path, on software renderers over plain surfaces.
TEST_F(OsdTest, DrawSdlPutsTheImageAtEightEight) {
  snes_osd_draw_sdl(nullptr);  // nothing happens
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  SDL_Renderer *r = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(r, nullptr) << SDL_GetError();
  auto pixel = [&](int x, int y) {
    return static_cast<const uint32_t *>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFFu;
  };
  // Nothing shown: nothing drawn, and the pending clear is spent.
  snes_osd_set_turbo(1);
  snes_osd_set_turbo(0);
  ASSERT_EQ(snes_osd_needs_present(), 1);
  snes_osd_draw_sdl(r);
  EXPECT_EQ(snes_osd_needs_present(), 0);
  EXPECT_EQ(pixel(8, 8), 0u);
  snes_osd_push("AB", 1000);
  snes_osd_draw_sdl(r);
  SDL_RenderPresent(r);
  EXPECT_EQ(pixel(7, 8), 0u);
  EXPECT_EQ(pixel(8, 8), 0x202020u);
  EXPECT_EQ(pixel(8 + 39, 8 + 23), 0x202020u);
  EXPECT_EQ(pixel(8 + 40, 8), 0u);
  // A longer text (a new texture size) and a second renderer both draw.
  snes_osd_push("ABCDEFGH", 1000);
  SDL_Surface *surface2 = SDL_CreateRGBSurfaceWithFormat(0, 320, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface2, nullptr);
  SDL_Renderer *r2 = SDL_CreateSoftwareRenderer(surface2);
  ASSERT_NE(r2, nullptr);
  snes_osd_draw_sdl(r2);
  SDL_RenderPresent(r2);
  EXPECT_EQ(static_cast<const uint32_t *>(surface2->pixels)[8 * (surface2->pitch / 4) + 8 + 16 * 8 + 7] & 0xFFFFFFu,
            0x202020u);
  snes_osd_draw_sdl(r);
  SDL_RenderPresent(r);
  EXPECT_EQ(pixel(8 + 16 * 8 + 7, 8), 0x202020u);
  snes_osd_reset();  // forgets the texture before its renderer goes
  SDL_DestroyRenderer(r2);
  SDL_FreeSurface(surface2);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}

}  // namespace

// The emoji layer: the cluster scanner, the flag sheet, the colour renderer
// from the system's emoji font, and the sprite cache with its text
// functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include "launcher/ui/launcher_theme.h"
#include "launcher/online/launcher_emoji_text.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/recomp_emoji.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"

namespace {

// Encodes code points as UTF-8 by hand; the byte offsets expected below rest on its lengths: one
// byte below 0x80, two below 0x800, three below 0x10000, otherwise four. For example 0x20E3
// becomes E2 83 A3. Surrogates and values past 0x10FFFF are not checked, so callers pass valid
// code points.
std::string u8(std::initializer_list<uint32_t> cps) {
  std::string s;
  for (uint32_t c : cps) {
    if (c < 0x80) s += (char)c;
    else if (c < 0x800) s += (char)(0xC0 | (c >> 6)), s += (char)(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      s += (char)(0xE0 | (c >> 12)), s += (char)(0x80 | ((c >> 6) & 0x3F)), s += (char)(0x80 | (c & 0x3F));
    else
      s += (char)(0xF0 | (c >> 18)), s += (char)(0x80 | ((c >> 12) & 0x3F)), s += (char)(0x80 | ((c >> 6) & 0x3F)),
          s += (char)(0x80 | (c & 0x3F));
  }
  return s;
}

struct Clusters {
  std::vector<std::pair<size_t, size_t>> found;  // offset, length
};

// Collects clusters by calling the scanner again from the end of the last match, so neighbours
// with no gap between them are still found separately. It stops when the scanner returns 0, which
// means every match must have a length above zero or the loop would not advance.
Clusters scan_all(const std::string &s, size_t start = 0) {
  Clusters c;
  size_t off = 0, len = 0;
  while (recomp_emoji_scan(s.data(), s.size(), start, &off, &len)) {
    c.found.push_back({off, len});
    start = off + len;
  }
  return c;
}

// One row of the table; `what` is printed when the row fails, and `clusters` holds byte offsets
// and lengths, not counts of characters.
struct ScanCase {
  const char *what;
  std::string text;
  std::vector<std::pair<size_t, size_t>> clusters;
};

TEST(EmojiScan, TheClusterTable) {
  // Expected lengths are sums of UTF-8 sizes. The family is three 4-byte people and two 3-byte
  // joiners, 18 bytes; the finger with selector and tone is 3 + 3 + 4 = 10. Where a sequence is
  // incomplete, the cluster ends before the part that does not belong: a trailing joiner is left
  // out of the 4 bytes reported, and tags with no cancel character leave the bare flag.
  const ScanCase cases[] = {
      {"keycap", u8({'#', 0x20E3}), {{0, 4}}},
      {"keycap with selector", u8({'#', 0xFE0F, 0x20E3}), {{0, 7}}},
      {"a digit alone", "1", {}},
      {"a digit with a selector only", u8({'1', 0xFE0F}), {}},
      {"three regional indicators", u8({0x1F1F8, 0x1F1EA, 0x1F1EB}), {{0, 8}, {8, 4}}},
      {"heart alone", u8({0x2764}), {}},
      {"heart with selector", u8({0x2764, 0xFE0F}), {{0, 6}}},
      {"heart with a tone only: the tone stands alone", u8({0x2764, 0x1F3FB}), {{3, 4}}},
      {"finger, selector, tone", u8({0x261D, 0xFE0F, 0x1F3FB}), {{0, 10}}},
      {"thumbs up, two tones", u8({0x1F44D, 0x1F3FB, 0x1F3FC}), {{0, 8}, {8, 4}}},
      {"two tones", u8({0x1F3FB, 0x1F3FC}), {{0, 4}, {4, 4}}},
      {"tags without cancel", u8({0x1F3F4, 0xE0067, 0xE0062}), {{0, 4}}},
      {"tags with cancel", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F}), {{0, 28}}},
      {"family", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), {{0, 18}}},
      {"trailing joiner", u8({0x1F468, 0x200D}), {{0, 4}}},
      {"joiner before text", u8({0x1F468, 0x200D, 'a'}), {{0, 4}}},
      {"text around", "hi " + u8({0x1F600}) + " ok", {{3, 4}}},
      {"plain text", "plain text", {}},
      {"cut sequence", std::string("\xF0\x9F\x98"), {}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const ScanCase &c : cases) EXPECT_EQ(scan_all(c.text).found, c.clusters) << c.what;
}

// Offset 1 lies within the first face's bytes 0 to 3, so that face is passed over and the match is
// the second one at byte 4. The scanner must also return 0 for null text or a null output pointer.
TEST(EmojiScan, AStartInsideASequenceSkipsItsContinuationBytes) {
  const std::string s = u8({0x1F600, 0x1F601});
  EXPECT_EQ(scan_all(s, 1).found, (std::vector<std::pair<size_t, size_t>>{{4, 4}}));
  size_t off = 0, len = 0;
  EXPECT_EQ(recomp_emoji_scan(nullptr, 4, 0, &off, &len), 0);
  EXPECT_EQ(recomp_emoji_scan(s.data(), s.size(), 0, nullptr, &len), 0);
}

// A sheet of 26 x 26 cells of cw x ch pixels; `flags` names the cells that
// hold a flag (filled with `rgb`).
std::string write_sheet(const TempDir &dir, const char *name, int w, int h, const std::vector<std::string> &flags,
                        uint32_t rgb = 0x3060C0) {
  // The sheet starts fully transparent, so a cell not named in `flags` keeps alpha 0 and counts as
  // having no flag.
  std::vector<uint8_t> px((size_t)w * h * 4, 0);
  // A side shorter than 26 would give a cell size of 0; it is raised to 1 so that undersized
  // sheets can still be written for the refusal cases.
  const int cw = w / 26 ? w / 26 : 1, ch = h / 26 ? h / 26 : 1;
  for (const std::string &f : flags) {
    // The first letter picks the row and the second the column: "SE" fills row 18, column 4.
    const int r = f[0] - 'A', c = f[1] - 'A';
    // The extra tests against `h` and `w` keep writes inside the buffer when 26 cells do not fit,
    // as with a width of 25.
    for (int y = r * ch; y < (r + 1) * ch && y < h; ++y)
      for (int x = c * cw; x < (c + 1) * cw && x < w; ++x) {
        uint8_t *q = &px[((size_t)y * w + x) * 4];
        q[0] = rgb >> 16, q[1] = (rgb >> 8) & 0xFF, q[2] = rgb & 0xFF, q[3] = 255;
      }
  }
  const std::string path = dir.path + "/" + name;
  stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
  return path;
}

// The sheet is held outside the test and outlives each call, so a failed load must not disturb it.
// The bad sheets carry FI while the good one has SE: if FI ever appeared, or SE vanished, a
// refused picture would have replaced the loaded one.
TEST(EmojiFlags, ARefusedSheetKeepsTheOneLoadedBefore) {
  TempDir dir("emoji_flags");
  ASSERT_EQ(recomp_emoji_flags_load(write_sheet(dir, "good.png", 26 * 4, 26 * 4, {"SE"}).c_str()), 1);
  EXPECT_EQ(recomp_emoji_flags_has('S', 'E'), 1);
  EXPECT_EQ(recomp_emoji_flags_has('s', 'e'), recomp_emoji_flags_has('S', 'E'));
  EXPECT_EQ(recomp_emoji_flags_has('F', 'I'), 0);
  EXPECT_EQ(recomp_emoji_flags_has('1', 'E'), 0);
  // 25 is too narrow for 26 columns, and 27 rows of pixels do not divide evenly into 26 cells.
  for (auto [w, h] : {std::pair{25, 26}, std::pair{52, 27}}) {
    EXPECT_EQ(recomp_emoji_flags_load(write_sheet(dir, "bad.png", w, h, {"FI"}).c_str()), 0) << w << "x" << h;
    EXPECT_EQ(recomp_emoji_flags_has('S', 'E'), 1);
    EXPECT_EQ(recomp_emoji_flags_has('F', 'I'), 0);
  }
  write_text_file(dir.path + "/text.png", "not a picture");
  EXPECT_EQ(recomp_emoji_flags_load((dir.path + "/text.png").c_str()), 0);
  EXPECT_EQ(recomp_emoji_flags_load(""), 0);
  EXPECT_EQ(recomp_emoji_flags_available(), 1);
}

// The caller gives the height and the width follows from the cell's proportions. Square 8 x 8
// cells give 13 x 13 at height 13, while 30 x 20 cells give a wider image.
TEST(EmojiFlags, RenderedWidthFollowsTheCellShape) {
  TempDir dir("emoji_flags");
  ASSERT_EQ(recomp_emoji_flags_load(write_sheet(dir, "sq.png", 26 * 8, 26 * 8, {"SE"}).c_str()), 1);
  RecompEmojiImage img{};
  ASSERT_EQ(recomp_emoji_flags_render('s', 'e', 13, &img), 1);
  EXPECT_EQ(img.width, 13);
  EXPECT_EQ(img.height, 13);
  // The whole cell has one colour, so scaling leaves it unchanged and the corner pixel can be
  // compared exactly with the sheet's 0x3060C0, in RGBA order.
  EXPECT_EQ(img.pixels[0], 0x30);
  EXPECT_EQ(img.pixels[2], 0xC0);
  EXPECT_EQ(img.pixels[3], 255);
  // Freeing also clears the fields, which lets the same struct be passed to the next render.
  recomp_emoji_free(&img);
  EXPECT_EQ(img.pixels, nullptr);
  EXPECT_EQ(img.width, 0);
  ASSERT_EQ(recomp_emoji_flags_load(write_sheet(dir, "wide.png", 26 * 30, 26 * 20, {"SE"}).c_str()), 1);
  ASSERT_EQ(recomp_emoji_flags_render('S', 'E', 15, &img), 1);
  EXPECT_EQ(img.width, 23);  // 30 x 15 / 20 + 0.5
  EXPECT_EQ(img.height, 15);
  recomp_emoji_free(&img);
  EXPECT_EQ(recomp_emoji_flags_render('F', 'I', 15, &img), 0);
  EXPECT_EQ(img.pixels, nullptr);
  EXPECT_EQ(recomp_emoji_flags_render('S', 'E', 0, &img), 0);
  char a = 0, b = 0;
  // Turns a pair of regional indicators back into letters: 0x1F1F8 is 18 places past the indicator
  // for A, hence S. Both halves must be indicators, so one followed by a face is refused.
  EXPECT_EQ(recomp_emoji_flags_code(u8({0x1F1F8, 0x1F1EA}).data(), 8, &a, &b), 1);
  EXPECT_EQ(std::string() + a + b, "SE");
  EXPECT_EQ(recomp_emoji_flags_code(u8({0x1F1F8, 0x1F600}).data(), 8, &a, &b), 0);
}

TEST(EmojiRender, APairTheSheetLacksGoesToTheSystemRenderer) {
  TempDir dir("emoji_flags");
  ASSERT_EQ(recomp_emoji_flags_load(write_sheet(dir, "one.png", 26 * 4, 26 * 4, {"SE"}).c_str()), 1);
  const std::string fi = u8({0x1F1EB, 0x1F1EE});
  RecompEmojiImage img{};
  // FI is not on this sheet, so success depends entirely on whether a system renderer exists. The
  // free that follows runs in either case and must accept an image that was never filled.
  EXPECT_EQ(recomp_emoji_render(fi.data(), fi.size(), 18, &img), recomp_emoji_backend_available());
  recomp_emoji_free(&img);
  const std::string se = u8({0x1F1F8, 0x1F1EA});
  ASSERT_EQ(recomp_emoji_render(se.data(), se.size(), 18, &img), 1);
  EXPECT_EQ(img.height, 18);  // from the sheet
  recomp_emoji_free(&img);
  img = RecompEmojiImage{7, 7, nullptr};
  EXPECT_EQ(recomp_emoji_render(se.data(), 0, 18, &img), 0);
  EXPECT_EQ(img.width, 7);  // refused arguments leave the image alone
}

// The name and the availability flag must agree: "none" goes with no backend and "freetype" with a
// working one. The pixel checks use loose bounds because the exact drawing belongs to the
// installed font.
TEST(EmojiRender, TheColourFontDrawsAGrinningFace) {
  if (!recomp_emoji_backend_available()) {
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    GTEST_SKIP() << "no colour emoji font (fonts-noto-color-emoji) is installed: the backend reports \"none\"";
  }
  EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
  const std::string grin = u8({0x1F600});
  RecompEmojiImage img{};
  ASSERT_EQ(recomp_emoji_render(grin.data(), grin.size(), 18, &img), 1);
  EXPECT_GT(img.width, 0);
  EXPECT_LE(img.width, 1024);
  EXPECT_GE(img.height, 18);
  size_t opaque = 0, coloured = 0;
  for (int i = 0; i < img.width * img.height; ++i) {
    const uint8_t *q = img.pixels + i * 4;
    opaque += q[3] > 0;
    coloured += q[3] == 255 && q[0] > 150 && q[2] < 100;  // the face's yellow
  }
  // More than a third of the image must have some alpha, so a nearly blank picture fails even if
  // its size is right.
  EXPECT_GT(opaque, (size_t)(img.width * img.height / 3));
  EXPECT_GT(coloured, 0u);
  recomp_emoji_free(&img);
}

// A sequence the font has draws as its one glyph, as wide as a single emoji;
// a joined pair it lacks draws as its parts side by side.
TEST(EmojiRender, SequencesTheFontHasAreOneGlyphOthersTheirParts) {
  if (!recomp_emoji_backend_available()) GTEST_SKIP() << "no colour emoji font (fonts-noto-color-emoji) is installed";
  // Calls the font renderer directly, bypassing the flag sheet, so the flag row really tests the
  // font. It overwrites the struct without freeing it; an image that holds pixels must be freed
  // before being passed in again.
  const auto render = [](const std::string &text, RecompEmojiImage *img) {
    *img = RecompEmojiImage{};
    return recomp_emoji_render_freetype(text.data(), text.size(), 18, img);
  };
  RecompEmojiImage one{};
  ASSERT_EQ(render(u8({0x1F600}), &one), 1);
  const struct {
    const char *what;
    std::string text;
    int glyphs;
  } cases[] = {
      {"a family", u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), 1},
      {"a keycap", u8({'#', 0xFE0F, 0x20E3}), 1},
      {"a flag", u8({0x1F1F8, 0x1F1EA}), 1},
      {"a skin tone", u8({0x1F44D, 0x1F3FD}), 1},
      {"a tagged flag", u8({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F}), 1},
      {"a pair the font does not join", u8({0x1F600, 0x200D, 0x1F600}), 2},
  };
  for (const auto &c : cases) {
    RecompEmojiImage img{};
    ASSERT_EQ(render(c.text, &img), 1) << c.what;
    // The allowance is 2 pixels per glyph, so the unjoined pair may differ by up to 4 from twice
    // the width of a single face.
    EXPECT_NEAR(img.width, c.glyphs * one.width, 2 * c.glyphs) << c.what;
    EXPECT_EQ(img.height, one.height) << c.what;
    recomp_emoji_free(&img);
  }
  // The family's one glyph is not the man its sequence begins with.
  RecompEmojiImage family{}, man{};
  ASSERT_EQ(render(u8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}), &family), 1);
  ASSERT_EQ(render(u8({0x1F468}), &man), 1);
  // Equal areas must be established first, since the comparison below reads the man's byte count
  // from both buffers.
  ASSERT_EQ(family.width * family.height, man.width * man.height);
  EXPECT_NE(memcmp(family.pixels, man.pixels, (size_t)man.width * man.height * 4), 0);
  recomp_emoji_free(&family);
  recomp_emoji_free(&man);
  recomp_emoji_free(&one);
}

// The sprite cache over a sheet whose flags always render, so the cases
// need no system font.
class EmojiText : public ::testing::Test {
 protected:
  // The cache is global, so it is emptied before each case. `px` is then set by hand, standing in
  // for an atlas build: while it is 0, clusters are passed through as text and no sprite is made.
  void SetUp() override {
    emoji_cache_reset();
    ASSERT_EQ(recomp_emoji_flags_load(write_sheet(dir_, "s.png", 26 * 4, 26 * 4, {"SE", "FI", "JP"}).c_str()), 1);
    emoji_cache().px = 16;
  }
  void TearDown() override { emoji_cache_reset(); }
  std::string display(const std::string &in, size_t cap = 256) {
    // The buffer is filled with 'x' instead of zeros, so the terminator has to come from
    // emoji_display itself, including when the text is cut at `cap`.
    std::vector<char> out(cap, 'x');
    emoji_display(in.c_str(), out.data(), cap);
    return out.data();
  }
  TempDir dir_{"emoji_text"};
  const std::string se_ = u8({0x1F1F8, 0x1F1EA});
  const std::string fi_ = u8({0x1F1EB, 0x1F1EE});
};

// A capacity of 6 leaves room for five characters and the terminator. Text without emoji must not
// create a cache entry.
TEST_F(EmojiText, PlainTextIsCopiedAndCut) {
  EXPECT_EQ(display("no emoji here"), "no emoji here");
  EXPECT_EQ(display("no emoji here", 6), "no em");
  EXPECT_TRUE(emoji_cache().sprites.empty());
}

// The glyph takes 3 bytes, so "hi " plus glyph plus terminator needs exactly 7. With 6 the glyph
// is dropped whole; writing part of it would leave invalid UTF-8. The new sprite also marks the
// atlas for rebuilding.
TEST_F(EmojiText, AGlyphFitsOnlyWithRoomForItAndTheTerminator) {
  const std::string glyph = u8({(uint32_t)kEmojiGlyphBase});
  EXPECT_EQ(display("hi " + se_, 7), "hi " + glyph);
  EXPECT_EQ(display("hi " + se_, 6), "hi ");
  EXPECT_FALSE(emoji_cache().atlas_dirty == false);
}

// Sprites are numbered from 0xE000 in order of first appearance, and a repeated cluster reuses its
// number. Restoring maps each number back to the cluster's text, so the round trip must be exact.
// Two 16 x 16 RGBA sprites account for 2048 bytes.
TEST_F(EmojiText, OneClusterOneSprite) {
  const std::string out = display(se_ + " and " + se_ + " and " + fi_);
  EXPECT_EQ(out, u8({0xE000}) + " and " + u8({0xE000}) + " and " + u8({0xE001}));
  ASSERT_EQ(emoji_cache().sprites.size(), 2u);
  EXPECT_EQ(emoji_cache().sprites[0].text, se_);
  EXPECT_EQ(emoji_cache().sprites[0].codepoint, 0xE000);
  EXPECT_EQ(emoji_cache().sprite_bytes, (uint64_t)(2 * 16 * 16 * 4));
  // emoji_restore is given no capacity, so the destination must be large enough beforehand: each
  // 3-byte glyph here grows back to 8 bytes, 34 in total.
  char back[1024];
  emoji_restore(out.c_str(), back);
  EXPECT_EQ(std::string(back), se_ + " and " + se_ + " and " + fi_);
  // A private-use character past the cache stays as it is.
  const std::string stray = u8({0xE002}) + "x";
  emoji_restore(stray.c_str(), back);
  EXPECT_EQ(std::string(back), stray);
}

TEST_F(EmojiText, BeforeTheFirstAtlasBuildClustersPassUnchanged) {
  emoji_cache().px = 0;
  EXPECT_EQ(display("a" + se_), "a" + se_);
  EXPECT_TRUE(emoji_cache().sprites.empty());
}

// A cluster that cannot be drawn still occupies an entry, marked as not rendered, and its original
// text is shown. With a system font the same cluster succeeds, so the expectations follow the
// backend.
TEST_F(EmojiText, AFailedRenderTakesAnIndexAndStaysText) {
  const std::string us = u8({0x1F1FA, 0x1F1F8});  // not on the sheet
  const bool system = recomp_emoji_backend_available();
  const std::string out = display(us);
  ASSERT_EQ(emoji_cache().sprites.size(), 1u);
  EXPECT_EQ(emoji_cache().sprites[0].rendered, system);
  EXPECT_EQ(out, system ? u8({0xE000}) : us);
}

TEST_F(EmojiText, AFullCacheLeavesNewClustersAsTextAndKeepsKnownOnes) {
  display(se_);
  EmojiSprite filler;
  filler.text = "filler";
  while (emoji_cache().sprites.size() < (size_t)kEmojiMaxSprites) {
    // Keeps each filler's code point equal to the base plus its index, the same relation real
    // sprites have.
    filler.codepoint = kEmojiGlyphBase + (int)emoji_cache().sprites.size();
    emoji_cache().sprites.push_back(filler);
  }
  // The limit applies to new entries, not lookups: SE was cached before the filling and still
  // becomes its glyph, while FI has no slot left.
  EXPECT_EQ(display(se_ + fi_), u8({0xE000}) + fi_);
  EXPECT_EQ(emoji_cache().sprites.size(), (size_t)kEmojiMaxSprites);
}

// The budget is tested before a sprite is added, not against the resulting total. At exactly the
// limit SE is accepted and its 16 x 16 x 4 = 1024 bytes take the count over; FI is then refused.
TEST_F(EmojiText, TheBudgetStopsNewSpritesOnceExceeded) {
  emoji_cache().sprite_bytes = kEmojiMaxSpriteBytes;  // at the limit: one more may come
  EXPECT_EQ(display(se_), u8({0xE000}));
  EXPECT_GT(emoji_cache().sprite_bytes, kEmojiMaxSpriteBytes);
  EXPECT_EQ(display(fi_), fi_);
  EXPECT_EQ(emoji_cache().sprites.size(), 1u);
}

TEST_F(EmojiText, ANewSizeRendersEverySpriteAgainWithinTheBudget) {
  display(se_ + fi_);
  emoji_atlas_add_glyphs(nullptr, nullptr, 20);
  EXPECT_EQ(emoji_cache().px, 20);
  EXPECT_EQ(emoji_cache().sprites[1].height, 20);
  // The byte count is rebuilt for the new size: 2 x 20 x 20 x 4 = 3200. Adding to the old 2048
  // would give 5248 and use up the budget with every change of size. Code points stay the same, so
  // text already in display form remains valid.
  EXPECT_EQ(emoji_cache().sprite_bytes, (uint64_t)(2 * 20 * 20 * 4));
  EXPECT_EQ(emoji_cache().sprites[1].codepoint, 0xE001);
}

// The 8-byte pair shrinks to a 3-byte glyph, so a cursor at byte 9 (1 + 8) has to move to byte 4
// (1 + 3). Both selection ends follow it, leaving nothing selected.
TEST_F(EmojiText, TypingTheSecondIndicatorMakesOneFlagAndKeepsTheCursorAfterIt) {
  ImGuiContext *ctx = ImGui::CreateContext();
  // Without a file name ImGui does not write its settings file into the working directory.
  ImGui::GetIO().IniFilename = nullptr;
  char buf[64];
  const std::string typed = "a" + u8({0x1F1F8}) + u8({0x1F1EA}) + "b";
  snprintf(buf, sizeof buf, "%s", typed.c_str());
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufTextLen = (int)strlen(buf);
  d.BufSize = sizeof buf;
  d.CursorPos = 9;  // after the second indicator
  EXPECT_EQ(emoji_input_callback(&d), 0);
  EXPECT_EQ(std::string(buf), "a" + u8({0xE000}) + "b");
  EXPECT_EQ(d.CursorPos, 4);
  EXPECT_EQ(d.SelectionStart, 4);
  EXPECT_EQ(d.SelectionEnd, 4);
  // Another edit in display form changes nothing.
  d.CursorPos = 2;
  EXPECT_EQ(emoji_input_callback(&d), 0);
  EXPECT_EQ(std::string(buf), "a" + u8({0xE000}) + "b");
  EXPECT_EQ(d.CursorPos, 2);
  ImGui::DestroyContext(ctx);
}

TEST_F(EmojiText, AFieldTooSmallForTheDisplayFormKeepsItsText) {
  ImGuiContext *ctx = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  // Display form needs 4 bytes and the terminator; a 4-byte field keeps the
  // typed text (the callback also sees fields shorter than their form).
  char buf[9];
  memcpy(buf, se_.data(), 8);
  buf[8] = 0;
  ImGuiInputTextCallbackData d;
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufTextLen = 8;
  // Three bytes would hold the glyph but not its terminator, so the conversion is refused and all
  // 8 typed bytes stay, although `buf` itself is larger.
  d.BufSize = 3;
  d.CursorPos = 8;
  emoji_input_callback(&d);
  EXPECT_EQ(std::string(buf), se_);
  ImGui::DestroyContext(ctx);
}

}  // namespace

namespace {

// A country code drawn as a flag: either case draws the sheet's one flag with
// the upper-case code as its tooltip; a code that is not two letters draws
// nothing; a pair nobody can draw shows its letters in brackets.
TEST_F(EmojiText, ACountryCodeDrawsItsFlagInEitherCase) {
  launcher_frames::LauncherFrames frames;
  // GetIO needs a current ImGui context, so `frames` has to be constructed before this line.
  ImGuiIO &io = ImGui::GetIO();
  LauncherTheme theme{};
  ImRect item;
  float advance = 0;
  bool tooltip = false;
  // Runs one frame with a single flag and records what later checks need: the item's rectangle,
  // how far the cursor moved to the right, and whether a tooltip showed. The default mouse
  // position is outside the window, so nothing is hovered unless asked for.
  const auto draw = [&](const char *code, ImVec2 mouse = ImVec2(-1, -1)) {
    io.MousePos = mouse;
    frames.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(300, 200));
          ImGui::Begin("flags", nullptr, ImGuiWindowFlags_NoSavedSettings);
          const float x0 = ImGui::GetCursorScreenPos().x;
          np_draw_country_flag(&theme, code);
          // Read before End, while the flag is still the last item submitted.
          item = GImGui->LastItemData.Rect;
          advance = ImGui::GetCursorScreenPos().x - x0;
          ImGui::End();
        },
        400, 300);
    ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
    // ImGui keeps a window object after it was last shown, so finding it by name is not enough;
    // Active tells whether it is in use now.
    tooltip = tip && tip->Active;
  };
  // The first draw creates the sprite; the advance kept is from the second, when it is already
  // cached.
  for (int i = 0; i < 2; ++i) draw("se");
  ASSERT_EQ(emoji_cache().sprites.size(), 1u);
  EXPECT_EQ(emoji_cache().sprites[0].text, se_);
  const float se_advance = advance;
  EXPECT_GT(se_advance, 0);
  draw("SE");
  EXPECT_EQ(emoji_cache().sprites.size(), 1u);  // the same flag, the same sprite
  EXPECT_FLOAT_EQ(advance, se_advance);
  // The hover position comes from the rectangle of the draw just made, so an unhovered frame has
  // to come first.
  const ImVec2 centre = item.GetCenter();
  draw("SE", centre);
  draw("SE", centre);
  EXPECT_TRUE(tooltip);
  for (const char *none : {"S", "S1", "", "1E"}) {
    draw(none);
    EXPECT_FLOAT_EQ(advance, 0) << none;
  }
  EXPECT_EQ(emoji_cache().sprites.size(), 1u);
  // "US" is not on the sheet: only the system renderer can draw it.
  draw("us");
  // Without a renderer the fallback is the upper-case code in brackets, even for "us", and the
  // advance is that text's width plus 6 pixels.
  const float bracketed = ImGui::CalcTextSize("[US]").x + 6;
  if (recomp_emoji_backend_available()) {
    EXPECT_EQ(emoji_cache().sprites.size(), 2u);
  }
  else EXPECT_FLOAT_EQ(advance, bracketed);
}

}  // namespace

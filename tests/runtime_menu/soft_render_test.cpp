// The software menu renderer: the panel at its rectangle for 256 x 224 and
// 512 x 448 (the same picture at twice the scale), golden CRCs of rendered
// menus, refusals, scrolling (the highlight kept inside the list where the
// model says it is, the wheel), the second heading line, the font's
// fallbacks and the toast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/runtime_ui.h"
#include "platform/crc32.h"

namespace {

constexpr uint32_t kBase = 0xFF808080u;   // what lies under the menu
constexpr uint32_t kAccent = 0xFF9A5CFFu;  // the default theme's colours, opaque
constexpr uint32_t kSelection = 0xFF242F46u;
constexpr uint32_t kRule = 0xFF2B3550u;

const char *const kModes[3] = {"Windowed", "Borderless", "Exclusive"};

int get_value(void *, const RecompRuntimeUiItem *row, int32_t *out) {
  if (!row->id) return 0;
  const std::string id = row->id;
  if (id == "t") *out = 1;
  else if (id == "c") *out = 1;
  else if (id == "r") *out = 55;
  else return 0;
  return 1;
}
int set_value(void *, const RecompRuntimeUiItem *, int32_t) { return 1; }

struct Menu {
  std::vector<RecompRuntimeUiItem> rows;
  RecompRuntimeUi *ui = nullptr;
  Menu(std::vector<RecompRuntimeUiItem> r, const char *title = "Korvalen", const char *subtitle = "SUPER NINTENDO")
      : rows(std::move(r)) {
    RecompRuntimeUiConfig c = {};
    c.title = title;
    c.subtitle = subtitle;
    c.items = rows.data();
    c.item_count = rows.size();
    c.get_value = get_value;
    c.set_value = set_value;
    c.theme_name = "snes";
    ui = recomp_runtime_ui_create(&c);
  }
  ~Menu() { recomp_runtime_ui_destroy(ui); }
};

std::vector<RecompRuntimeUiItem> StandardRows() {
  return {
      {"t", "Display", "Integer scaling", "Snap output to whole native-pixel multiples.", kUiKindToggle, 0, 1, 1,
       nullptr, 0, nullptr, nullptr},
      {"c", "Display", "Fullscreen", "Choose windowed or fullscreen output.", kUiKindChoice, 0, 2, 1, kModes, 3,
       nullptr, nullptr},
      {"r", "Audio", "Volume", nullptr, kUiKindRange, 0, 100, 5, nullptr, 0, nullptr, nullptr},
      {"a", "System", "Resume game", nullptr, kUiKindAction, 0, 0, 0, nullptr, 0, nullptr, nullptr},
      {"f", "System/More", "Hidden", nullptr, kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr},
  };
}

struct Picture {
  int w, h;
  std::vector<uint32_t> px;
  Picture(int width, int height, uint32_t fill = kBase) : w(width), h(height), px((size_t)width * height, fill) {}
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  uint32_t crc() const { return crc32_compute(px.data(), px.size() * 4); }
};

Picture Render(RecompRuntimeUi *ui, int w, int h) {
  Picture p(w, h);
  recomp_runtime_ui_render_argb8888(ui, p.px.data(), w, h, w * 4);
  return p;
}

TEST(SoftRender, PanelAtItsRectangleAndTwiceTheScaleIsTheSamePicture) {
  Menu m(StandardRows());
  recomp_runtime_ui_open(m.ui);
  const Picture small = Render(m.ui, 256, 224);
  // s = 1: the panel is 244 x 212 at (6, 6), bordered in the accent colour.
  for (int x : {6, 100, 249}) {
    EXPECT_EQ(small.at(x, 6), kAccent) << x;
    EXPECT_EQ(small.at(x, 217), kAccent) << x;
  }
  for (int y : {6, 100, 217}) {
    EXPECT_EQ(small.at(6, y), kAccent) << y;
    EXPECT_EQ(small.at(249, y), kAccent) << y;
  }
  // Outside it the veil: black at alpha 130 over the picture.
  const uint32_t veiled = 0xFF000000u | 0x3E3E3Eu;  // 128 x 125 / 255 = 62
  EXPECT_EQ(small.at(5, 5), veiled);
  EXPECT_EQ(small.at(250, 218), veiled);
  EXPECT_EQ(small.at(14, 30), kRule);  // the rule at y = 30s from L
  // The first section is highlighted from 3s above its text.
  EXPECT_EQ(small.at(10, 35), kSelection);

  recomp_runtime_ui_open(m.ui);
  const Picture big = Render(m.ui, 512, 448);
  bool same = true;
  for (int y = 0; y < 448 && same; y++)
    for (int x = 0; x < 512 && same; x++) same = big.at(x, y) == small.at(x / 2, y / 2);
  EXPECT_TRUE(same);
  // Golden pictures: the section list (its hint, longer than a line, ends
  // on a second line) and a page.
  EXPECT_EQ(small.crc(), 0xD6042015u);
  EXPECT_EQ(big.crc(), 0x66B8E5ADu);
  recomp_runtime_ui_enter_section(m.ui, 0);
  recomp_runtime_ui_handle_input(m.ui, kRuntimeUiDown, 1, 0);
  EXPECT_EQ(Render(m.ui, 256, 224).crc(), 0x2274F123u);
  EXPECT_EQ(Render(m.ui, 512, 448).crc(), 0x46139D72u);
}

TEST(SoftRender, ShortBuffersDrawAtScaleOne) {
  Menu m(StandardRows());
  recomp_runtime_ui_open(m.ui);
  const Picture p = Render(m.ui, 256, 200);
  EXPECT_EQ(p.at(6, 6), kAccent);
  EXPECT_EQ(p.at(6, 193), kAccent);  // panel height H - 12
  EXPECT_EQ(p.at(5, 5), 0xFF3E3E3Eu);
}

TEST(SoftRender, RefusesBadBuffers) {
  Menu m(StandardRows());
  recomp_runtime_ui_open(m.ui);
  struct Case {
    int w, h, pitch;
    bool null_pixels;
  };
  const Case cases[] = {{256, 224, 256 * 4 - 1, false}, {0, 224, 0, false}, {256, 0, 1024, false},
                        {256, 224, 1024, true},         {-4, 224, 1024, false}};
  for (const Case &c : cases) {
    Picture p(256, 224);
    recomp_runtime_ui_render_argb8888(m.ui, c.null_pixels ? nullptr : p.px.data(), c.w, c.h, c.pitch);
    EXPECT_EQ(p.crc(), Picture(256, 224).crc()) << c.w << "x" << c.h << " pitch " << c.pitch;
  }
}

TEST(SoftRender, TheHighlightedRowScrollsIntoTheLastVisibleRow) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) names.push_back("Section " + std::to_string(i));
  std::vector<RecompRuntimeUiItem> rows;
  for (const std::string &n : names)
    rows.push_back({"x", n.c_str(), "x", nullptr, kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr});
  Menu m(rows);
  recomp_runtime_ui_open(m.ui);
  for (int i = 0; i < 10; i++) recomp_runtime_ui_handle_input(m.ui, kRuntimeUiDown, 1, 0);
  ASSERT_EQ(m.ui->section_index, 10u);
  // Ten rows fit (top 38, pitch 15); the eleventh section is drawn as the
  // tenth row: its band starts at 38 + 9 x 15 - 3.
  const Picture p = Render(m.ui, 256, 224);
  EXPECT_EQ(p.at(10, 170), kSelection);
  EXPECT_NE(p.at(10, 35), kSelection);
}

// The highlight band down column x: its first row and its height (0 when
// none is drawn there).
std::pair<int, int> Band(const Picture &p, int x) {
  int top = -1, n = 0;
  for (int y = 0; y < p.h; y++)
    if (p.at(x, y) == kSelection) {
      if (top < 0) top = y;
      n++;
    }
  return {top, n};
}

// Twelve sections, the first with 24 rows every other of which has a help
// long enough to lift the footer by three lines: at the window's sizes each
// section and each row the keys reach is highlighted whole between the
// heading's rule and the footer's, inside the list's rectangle, at the place
// the model's first shown entry gives it, also on the way back up.
TEST(SoftRender, EverySectionAndRowReachedByDownLiesInsideItsList) {
  std::vector<std::string> sections, ids;
  const std::string long_help(150, 'h');
  std::vector<RecompRuntimeUiItem> rows;
  for (int i = 0; i < 12; i++) sections.push_back("Section " + std::to_string(i));
  for (int i = 0; i < 24; i++) ids.push_back("row" + std::to_string(i));
  for (int i = 0; i < 24; i++)
    rows.push_back({ids[i].c_str(), sections[0].c_str(), ids[i].c_str(), i % 2 ? long_help.c_str() : nullptr,
                    kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr});
  for (int i = 1; i < 12; i++)
    rows.push_back({"x", sections[i].c_str(), "x", nullptr, kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr});
  Menu m(rows);
  RecompRuntimeUi *ui = m.ui;
  const struct {
    int w, h;
  } sizes[] = {{256, 224}, {512, 448}, {768, 672}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    const int sc = size.h / 224, pw = std::min(244 * sc, size.w - 12 * sc), px = (size.w - pw) / 2;
    auto check = [&](int list, uint64_t selected, const std::string &what) {
      const Picture p = Render(ui, size.w, size.h);
      const std::pair<int, int> band = Band(p, px + 5 * sc);
      ASSERT_EQ(band.second, 15 * sc) << what;
      // The rules: the heading's at 30s, the footer's the lowest rule-coloured
      // pixel of the text column above the footer's text.
      int footer = -1;
      for (int y = size.h - 30 * sc; y > band.first && footer < 0; y--)
        if (p.at(px + 8 * sc, y) == kRule) footer = y;
      EXPECT_EQ(p.at(px + 8 * sc, 30 * sc), kRule) << what;
      EXPECT_GT(band.first, 30 * sc) << what;
      EXPECT_LE(band.first + band.second, footer) << what;
      const float *r = ui->list_rect[list];
      EXPECT_GE(band.first, r[1]) << what;
      EXPECT_LE(band.first + band.second, r[3]) << what;
      EXPECT_EQ(ui->list_first[list] + (uint64_t)(band.first - (int)r[1]) / (uint64_t)(15 * sc), selected) << what;
      EXPECT_LT(selected - ui->list_first[list], ui->list_shown[list]) << what;
    };
    recomp_runtime_ui_open(ui);
    for (uint64_t k = 0; k < ui->section_count; k++) {
      if (k) recomp_runtime_ui_handle_input(ui, kRuntimeUiDown, 1, 0);
      check(kRuntimeUiSectionList, ui->section_index, "section " + std::to_string(k));
    }
    recomp_runtime_ui_open(ui);
    recomp_runtime_ui_enter_section(ui, 0);
    for (uint64_t k = 0; k < 24; k++) {
      if (k) recomp_runtime_ui_handle_input(ui, kRuntimeUiDown, 1, 0);
      check(kRuntimeUiPageList, ui->cursor, "row " + std::to_string(k));
    }
    // Back up a row and another: the footer gives the list back its room,
    // and the band stays where the model's list puts it.
    recomp_runtime_ui_handle_input(ui, kRuntimeUiUp, 1, 0);
    check(kRuntimeUiPageList, 22, "up to row 22");
    recomp_runtime_ui_handle_input(ui, kRuntimeUiUp, 1, 0);
    check(kRuntimeUiPageList, 21, "up to row 21");
  }
}

// The wheel over the software renderer's list: two rows down moves the
// first shown section to the third, the highlight dragged to it; a row back
// up leaves the highlight where it is, now on the second row shown.
TEST(SoftRender, TheWheelMovesTheListItsPictureShows) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) names.push_back("Section " + std::to_string(i));
  std::vector<RecompRuntimeUiItem> rows;
  for (const std::string &n : names)
    rows.push_back({"x", n.c_str(), "x", nullptr, kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr});
  Menu m(rows);
  recomp_runtime_ui_open(m.ui);
  const Picture before = Render(m.ui, 256, 224);
  ASSERT_EQ(m.ui->list_shown[kRuntimeUiSectionList], 10u);
  EXPECT_EQ(recomp_runtime_ui_list_at(m.ui, 128, 100), kRuntimeUiSectionList);
  EXPECT_EQ(recomp_runtime_ui_list_at(m.ui, 128, 20), -1);  // the heading
  recomp_runtime_ui_scroll_list(m.ui, kRuntimeUiSectionList, 2);
  const Picture down = Render(m.ui, 256, 224);
  EXPECT_EQ(m.ui->list_first[kRuntimeUiSectionList], 2u);
  EXPECT_EQ(m.ui->section_index, 2u);
  EXPECT_EQ(Band(down, 11).first, 35);  // the first row shown
  EXPECT_NE(down.crc(), before.crc());
  recomp_runtime_ui_scroll_list(m.ui, kRuntimeUiSectionList, -1);
  const Picture up = Render(m.ui, 256, 224);
  EXPECT_EQ(m.ui->list_first[kRuntimeUiSectionList], 1u);
  EXPECT_EQ(m.ui->section_index, 2u);
  EXPECT_EQ(Band(up, 11).first, 50);
  // The list cannot go past its end: ten of twelve shown, the first is at most 2.
  recomp_runtime_ui_scroll_list(m.ui, kRuntimeUiSectionList, 50);
  Render(m.ui, 256, 224);
  EXPECT_EQ(m.ui->list_first[kRuntimeUiSectionList], 2u);
}

// A description longer than the panel is wide is read whole: it wraps onto
// lines in the footer (seven 4-letter words to a 38-character line), the
// rule moves up for a third line, and a word added at its end shows.
TEST(SoftRender, ALongDescriptionWrapsInsteadOfBeingCut) {
  std::string help;
  for (int i = 0; i < 20; i++) help += i ? " ABCD" : "ABCD";
  const std::string texts[2] = {help, help + " WXYZ"};
  std::vector<Picture> shots;
  for (const std::string &text : texts) {
    Menu m({{"t", "Display", "Integer scaling", text.c_str(), kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr}});
    recomp_runtime_ui_open(m.ui);
    recomp_runtime_ui_enter_section(m.ui, 0);
    shots.push_back(Render(m.ui, 256, 224));
  }
  EXPECT_NE(shots[0].crc(), shots[1].crc()) << "the last word is drawn";
  // Three lines: the footer holds two, the third lifts the rule 9 pixels.
  EXPECT_EQ(shots[0].at(14, 224 - 38 - 9), kRule);
  EXPECT_NE(shots[0].at(14, 224 - 38), kRule);
}

TEST(SoftRender, LongHeadingsTakeASecondLine) {
  Menu m(StandardRows(), "A very long menu title here", "AND A LONG SUBTITLE");
  recomp_runtime_ui_open(m.ui);
  const Picture p = Render(m.ui, 256, 224);
  EXPECT_EQ(p.at(14, 40), kRule);
  EXPECT_NE(p.at(14, 30), kRule);
  EXPECT_EQ(p.at(10, 45), kSelection);  // the list moved down 10
}

TEST(SoftRender, FontCapitalisesSkipsHighBytesAndFallsBack) {
  auto crc_of_title = [](const char *title) {
    Menu m(StandardRows(), title, nullptr);
    recomp_runtime_ui_open(m.ui);
    return Render(m.ui, 256, 224).crc();
  };
  EXPECT_EQ(crc_of_title("korvalen"), crc_of_title("KORVALEN"));
  EXPECT_EQ(crc_of_title("K\xC3\xA9V"), crc_of_title("KV"));
  EXPECT_EQ(crc_of_title("A~B"), crc_of_title("A\"B"));  // no glyph of its own: the fallback shape
  EXPECT_NE(crc_of_title("A~B"), crc_of_title("A?B"));
  EXPECT_NE(crc_of_title("AB"), crc_of_title("BA"));
}

TEST(SoftRender, ToastAloneWhenClosed) {
  Menu m(StandardRows());
  recomp_runtime_ui_set_toast(m.ui, "Title", "line one\nline two\n");
  const Picture p = Render(m.ui, 256, 224);
  EXPECT_EQ(p.at(0, 0), kBase);  // no veil: the menu is closed
  // Three lines (nothing after the last break is no line): 9 x 3 + 6
  // high at y = 4, as wide as "line one" + 8, centred, bordered in the accent.
  const int bw = 8 * 6 + 8, bx = (256 - bw) / 2;
  EXPECT_EQ(p.at(bx, 4), kAccent);
  EXPECT_EQ(p.at(bx + bw - 1, 4 + 33 - 1), kAccent);
  EXPECT_EQ(p.at(bx - 1, 4), kBase);
  EXPECT_EQ(p.at(bx, 4 + 33), kBase);
  recomp_runtime_ui_set_toast(m.ui, nullptr, nullptr);
  EXPECT_EQ(Render(m.ui, 256, 224).crc(), Picture(256, 224).crc());
}

}  // namespace

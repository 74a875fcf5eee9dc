// The software menu renderer: the panel at its rectangle for 256 x 224 and
// 512 x 448 (the same picture at twice the scale), golden CRCs of rendered
// menus, refusals, scrolling, the second heading line, the font's fallbacks
// and the toast.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

// Steps of the menu loop that take outside input or shape its output: the
// navigation script from the environment, the dump's composition over the
// frozen frame, and the read-back conversion of the offscreen renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/runtime_menu.h"
#include <imgui.h>
#include <imgui_internal.h>

namespace {

TEST(MenuScript, WordsByIndex) {
  struct Case {
    const char *script;
    unsigned index;
    int event;
  };
  const Case cases[] = {
      {"down,down,accept", 0, kRuntimeUiDown}, {"down,down,accept", 2, kRuntimeUiAccept},
      {"down,down,accept", 3, -1},             {"up,left,right,back", 1, kRuntimeUiLeft},
      {"up,left,right,back", 3, kRuntimeUiBack}, {"downward,x", 0, kRuntimeUiDown},  // a word that begins with one
      {"x,up", 0, -1},                         {",up", 0, -1},
      {",up", 1, kRuntimeUiUp},                {"", 0, -1},
      {nullptr, 0, -1},                        {"right", 63, -1},
      {"Down", 0, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RuntimeMenuScriptEvent(c.script, c.index), c.event) << (c.script ? c.script : "(null)") << " #" << c.index;
}

// The dump takes the path of a picture file, folders included; what names
// no file, or does not fit, is refused rather than cut.
TEST(MenuDump, APathThatNamesAPictureFile) {
  const std::string longest(4095, 'a'), too_long(4096, 'a');
  const std::string deep = std::string(4000, 'd') + "/menu.ppm";
  struct Case {
    const char *path;
    int ok;
  };
  const Case cases[] = {
      {"menu.ppm", 1},      {"..menu", 1},       {"dir/menu.ppm", 1}, {"/tmp/menu.ppm", 1},
      {"../menu.ppm", 1},   {"a\\b", 1},         {longest.c_str(), 1}, {deep.c_str(), 1},
      {nullptr, 0},         {"", 0},             {".", 0},            {"..", 0},
      {"dir/", 0},          {"/", 0},            {"dir/..", 0},       {"dir/.", 0},
      {too_long.c_str(), 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RuntimeMenuDumpPathOk(c.path), c.ok) << (c.path ? std::string(c.path).substr(0, 40) : "(null)");
}

TEST(MenuDump, ComposesTheMenuOverTheFrozenFrame) {
  // A 2 x 1 frozen frame under a 4 x 2 picture: nearest-neighbour columns.
  const uint32_t frozen[2] = {0x00FF0000u, 0x000000FFu};
  const uint32_t menu[8] = {0x00000000u, 0xFF00FF00u, 0x80FFFFFFu, 0x00123456u,
                            0xFF000000u, 0x00000000u, 0x00000000u, 0x40404040u};
  std::vector<uint8_t> rgb(8 * 3);
  RuntimeMenuComposeRgb(menu, 4, 2, frozen, 2, 1, rgb.data());
  const std::vector<uint8_t> want = {
      255, 0,   0,    // transparent: the frame
      0,   255, 0,    // opaque: the menu
      128, 128, 255,  // half white over blue: (0 x 127 + 255 x 128) / 255 = 128
      0,   0,   255,  //
      0,   0,   0,    //
      255, 0,   0,    //
      0,   0,   255,  //
      16,  16,  207,  // (0 x 191 + 64 x 64) / 255 = 16; (255 x 191 + 64 x 64) / 255 = 207
  };
  EXPECT_EQ(rgb, want);
  // Without a frozen frame the background is black.
  RuntimeMenuComposeRgb(menu, 4, 2, nullptr, 0, 0, rgb.data());
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[6], 128);
}

TEST(MenuReadBack, UnpremultipliesAndFlipsRows) {
  // Two rows as read back, bottom first.
  const uint8_t rgba[2 * 2 * 4] = {
      128, 128, 128, 128, 0, 0, 0, 0,        // bottom row
      10,  20,  30,  255, 200, 100, 50, 100,  // top row
  };
  uint32_t argb[4];
  snes_rtmenu_unpremultiply(rgba, argb, 2, 2);
  EXPECT_EQ(argb[0], 0xFF0A141Eu);  // opaque: copied
  EXPECT_EQ(argb[1], 0x64FFFF7Fu);  // 200 x 255 / 100 capped at 255; 100 -> 255; 50 -> 127
  EXPECT_EQ(argb[2], 0x80FFFFFFu);  // half-transparent white
  EXPECT_EQ(argb[3], 0x00000000u);  // transparent stays 0
}

// The ImGui menu window's size and panes follow the display, drawn into a
// context of the test's own (no GL needed to lay out a frame).
TEST(MenuImGuiLayout, WindowSizeAndPanesFollowTheDisplay) {
  static const RecompRuntimeUiItem row = {"t", "Display", "Toggle", nullptr, kUiKindToggle, 0, 1, 1,
                                          nullptr, 0, nullptr, nullptr};
  RecompRuntimeUiConfig c = {};
  c.items = &row;
  c.item_count = 1;
  RecompRuntimeUi *ui = recomp_runtime_ui_create(&c);
  ASSERT_NE(ui, nullptr);
  recomp_runtime_ui_open(ui);
  struct Case {
    float w, h;
    float win_w, win_h;
    bool two_panes;
  };
  const Case cases[] = {{1280, 720, 780, 672, true}, {600, 400, 552, 352, false}};
  for (const Case &k : cases) {
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(k.w, k.h);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *tex;
    int tw, th;
    io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
    for (int frame = 0; frame < 2; frame++) {  // the second frame has the sizes settled
      ImGui::NewFrame();
      recomp_runtime_ui_render_imgui(ui);
      ImGui::Render();
    }
    ImGuiWindow *win = ImGui::FindWindowByName("##recomp-runtime-ui");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->Size.x, k.win_w) << k.w << "x" << k.h;
    EXPECT_EQ(win->Size.y, k.win_h) << k.w << "x" << k.h;
    bool sections = false, content = false;
    for (ImGuiWindow *w : GImGui->Windows) {
      sections = sections || strstr(w->Name, "##sections") != nullptr;
      content = content || strstr(w->Name, "##content") != nullptr;
    }
    EXPECT_EQ(sections, k.two_panes);
    EXPECT_EQ(content, !k.two_panes);
    ImGui::DestroyContext(ctx);
  }
  // Without a current context the renderer does nothing.
  recomp_runtime_ui_render_imgui(ui);
  recomp_runtime_ui_destroy(ui);
}

}  // namespace

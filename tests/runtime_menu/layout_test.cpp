// The host's in-game menu laid out by its Dear ImGui renderer in a context
// of the test's own (no OpenGL needed to lay out a frame), at the smallest
// window, at scale 1 and at larger sizes: every row the keys reach on every
// page lies whole in its list with its help's last line, its value neither
// over its label nor out of the row, and a range row's help not under its
// - and + buttons.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/runtime_menu.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

struct LayoutBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool meets(const LayoutBox &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool within(const LayoutBox &o, float eps = 0.01f) const {
    return x0 >= o.x0 - eps && x1 <= o.x1 + eps && y0 >= o.y0 - eps && y1 <= o.y1 + eps;
  }
};

bool LaidOut(const std::string &key, LayoutBox *b) {
  return snes_rtmenu_gl_hit_rect(key.c_str(), &b->x0, &b->y0, &b->x1, &b->y1) == 1;
}

std::string Describe(const LayoutBox &b) {
  return std::to_string(b.x0) + "," + std::to_string(b.y0) + " - " + std::to_string(b.x1) + "," + std::to_string(b.y1);
}

class MenuRowLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    saved_config_ = g_config;
    g_game = &kGameHost;
    desktop_run_set_config_file(nullptr);
    ASSERT_EQ(RtEnsureMenu(), 1);
    ctx_ = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *tex;
    int tw, th;
    io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
  }
  void TearDown() override {
    if (ctx_) ImGui::DestroyContext(ctx_);
    RtMenuShutdown();
    g_game = nullptr;
    g_config = saved_config_;
    if (old_[0]) {
      EXPECT_EQ(chdir(old_), 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A frame of the menu at w x h; the second of two has the sizes settled.
  static void Render(float w, float h) {
    ImGui::GetIO().DisplaySize = ImVec2(w, h);
    for (int frame = 0; frame < 2; frame++) {
      ImGui::NewFrame();
      recomp_runtime_ui_render_imgui(RtMenu());
      ImGui::Render();
    }
  }
  ImGuiContext *ctx_ = nullptr;
  TempDir dir_{"menu_layout"};
  char old_[4096] = "";
  HostConfig saved_config_;
};

// Each row as Down reaches it: its label and value inside the list, the
// value neither over the label nor out of the row, a range row's help not
// under its buttons; and, pressing Down on, the help's last line comes
// into the list before the cursor leaves the row (a row taller than the
// list scrolls a line a press).
TEST_F(MenuRowLayout, EveryRowIsWholeInItsListAtEverySize) {
  RecompRuntimeUi *ui = RtMenu();
  const struct {
    float w, h;
  } sizes[] = {{256, 224}, {299, 224}, {320, 240}, {512, 448}, {897, 672}};
  int rows_checked = 0;
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string((int)size.w) + "x" + std::to_string((int)size.h));
    for (uint64_t s = 0; s < ui->section_count; s++) {
      recomp_runtime_ui_open(ui);
      recomp_runtime_ui_enter_section(ui, s);
      const uint64_t n = recomp_runtime_ui_page_entry_count(ui);
      Render(size.w, size.h);
      for (uint64_t k = 0; k < n; k++) {
        ASSERT_EQ(ui->cursor, k);
        const RecompRuntimeUiItem *row = recomp_runtime_ui_page_entry(ui, k, nullptr, 0);
        const std::string id = row && row->id ? row->id : "";
        SCOPED_TRACE(std::string(ui->sections[s]) + ": " + id);
        LayoutBox r, list, help, label, value, minus, plus;
        Render(size.w, size.h);
        if (!id.empty()) {
          ASSERT_TRUE(LaidOut(id, &r));
          ASSERT_TRUE(LaidOut("##list:rows", &list));
          EXPECT_GE(r.y0, list.y0 - 0.01f) << "row " << Describe(r) << " list " << Describe(list);
          if (LaidOut(id + ":label", &label)) {
            EXPECT_TRUE(label.within(list)) << "label " << Describe(label) << " list " << Describe(list);
          }
          if (LaidOut(id + ":value", &value)) {
            EXPECT_TRUE(value.within(r)) << "value " << Describe(value) << " row " << Describe(r);
            EXPECT_TRUE(value.within(list)) << "value " << Describe(value) << " list " << Describe(list);
            EXPECT_FALSE(value.meets(label)) << "value " << Describe(value) << " label " << Describe(label);
          }
          const bool setting = row->kind != kUiKindReading && row->kind != kUiKindPicture;
          EXPECT_EQ(LaidOut(id + ":label", &label), setting);
          if (setting && row->help && row->help[0]) {
            EXPECT_TRUE(LaidOut(id + ":help", &help));
          }
          if (LaidOut(id + ":help", &help)) {
            EXPECT_TRUE(help.within(r)) << "help " << Describe(help) << " row " << Describe(r);
            if (LaidOut(id + ":-", &minus) && LaidOut(id + ":+", &plus)) {
              EXPECT_FALSE(help.meets(minus)) << "help " << Describe(help) << " - " << Describe(minus);
              EXPECT_FALSE(help.meets(plus)) << "help " << Describe(help) << " + " << Describe(plus);
            }
          }
        }
        // Down until the cursor moves on; the help is read whole on the way.
        bool whole = !LaidOut(id + ":help", &help) || help.y1 <= list.y1 + 0.01f;
        for (int press = 0; press < 40 && ui->cursor == k; press++) {
          recomp_runtime_ui_handle_input(ui, kRuntimeUiDown, 1, 0);
          Render(size.w, size.h);
          if (ui->cursor == k && LaidOut(id + ":help", &help) && LaidOut("##list:rows", &list))
            whole = whole || help.y1 <= list.y1 + 0.01f;
        }
        EXPECT_TRUE(whole) << "the help's last line never came into the list";
        EXPECT_EQ(ui->cursor, k + 1 < n ? k + 1 : 0);
        rows_checked++;
      }
    }
  }
  EXPECT_GT(rows_checked, 100);
  recomp_runtime_ui_close(ui);
}

}  // namespace

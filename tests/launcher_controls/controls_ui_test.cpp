// The controller pages and the hotkeys panel drawn by Dear ImGui frames
// with a built font atlas and no renderer: the hotkeys listed and their
// columns by width, the source list's candidates, pad code labels, the
// binding grid's layout, the hidden panel and grid, the pak card and
// picker of a profile with pak ports, the netplay title of player 1 and
// the auto map's wait for a held pad (an SDL2 virtual joystick).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/keybinds.h"
#include "launcher/launcher_backend.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/pages/launcher_settings_hotkeys.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/launcher_widgets.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

class ControlsUi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    model_ = std::make_unique<LauncherModel>();
    build_model(model_.get(), snes_config());
    testing::internal::CaptureStdout();
    launcher_binds_load(model_.get(), (dir_.path + "/config.ini").c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    launcher_frame().pad_count = 0;
  }
  void TearDown() override { launcher_frame().pad_count = 0; }
  LauncherModel *m() { return model_.get(); }
  // Two frames with `draw` inside a window whose sections have `width`
  // pixels of content (the window and the section each pad both sides; a
  // section sizes itself to its content of the frame before); the tables
  // drawn in the second.
  template <typename F>
  std::vector<ImGuiTable *> frame(float width, F draw) {
    for (int i = 0; i < 2; i++)
      frames_.frame(
          [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width + 4 * ImGui::GetStyle().WindowPadding.x, 1000));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoScrollWithMouse);
            draw();
            ImGui::End();
          },
          2000, 1200);
    std::vector<ImGuiTable *> tables;
    ImGuiContext &g = *GImGui;
    for (int i = 0; i < g.Tables.GetMapSize(); i++)
      if (ImGuiTable *t = g.Tables.TryGetMapData(i))
        if (t->LastFrameActive == ImGui::GetFrameCount()) tables.push_back(t);
    return tables;
  }
  // The section child of that name drawn in the last frame, or null.
  ImGuiWindow *child(const char *part) {
    for (ImGuiWindow *w : GImGui->Windows)
      if (strstr(w->Name, part) && w->LastFrameActive == ImGui::GetFrameCount()) return w;
    return nullptr;
  }
  bool drawn(const char *part) { return child(part) != nullptr; }
  // A left click at (x, y): a frame pair with the button down, one with it up.
  template <typename F>
  void click(float x, float y, float width, F draw) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = true;
    frame(width, draw);
    io.MouseDown[0] = false;
    frame(width, draw);
  }
  // Whether the window drew anything in that colour (text or fill).
  static bool drew_colour(const ImGuiWindow *w, const LauncherColor &colour) {
    const ImU32 want = theme_u32(colour);
    for (const ImDrawVert &v : w->DrawList->VtxBuffer)
      if (v.col == want) return true;
    return false;
  }
  void set_pad(int i, uint32_t id, const char *name, const char *guid) {
    launcher_frame().pads[i] = LauncherPadInfo{};
    launcher_frame().pads[i].id = id;
    snprintf(launcher_frame().pads[i].name, sizeof launcher_frame().pads[i].name, "%s", name);
    snprintf(launcher_frame().pads[i].guid, sizeof launcher_frame().pads[i].guid, "%s", guid);
  }
  launcher_frames::LauncherFrames frames_{"snes"};
  LauncherTheme &theme_ = frames_.theme;
  TempDir dir_{"lc_ui"};
  CwdGuard cwd_;
  std::unique_ptr<LauncherModel> model_;
};

TEST_F(ControlsUi, TheSnesHotkeysAreThirteenInOrder) {
  std::vector<std::string> names;
  const uint32_t mask = hotkeys_shown_mask(m());
  for (int i = 0; i < 18; i++)
    if (mask & (1u << i)) names.push_back(launcher_hotkey_name(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward",
                                             "Window bigger", "Window smaller", "Volume up", "Volume down",
                                             "FPS readout", "Toggle renderer", "Rewind", "Save states menu"}));
  m()->offers_solar = 1;
  m()->offers_launcher_hotkey = 1;
  EXPECT_EQ(hotkeys_shown_mask(m()), 0xC7FFu | 0x3800u | 0x10000u);
  EXPECT_EQ(hotkeys_shown_mask(nullptr), 0x7FFu);
}

TEST_F(ControlsUi, HotkeyColumnsByWidth) {
  const struct {
    float width;
    int columns;
  } cases[] = {{100, 1}, {559, 1}, {560, 2}, {839, 2}, {840, 3}, {1200, 3}, {1900, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(hotkeys_columns(c.width), c.columns);
    const auto tables = frame(c.width, [&] { panel_hotkeys_draw(m(), &theme_); });
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->ColumnsCount, c.columns);
  }
}

// What each hotkey button of the last panel showed, by hotkey name.
std::map<std::string, std::string> hotkey_texts() {
  std::map<std::string, std::string> out;
  for (const SettingsItem &i : ui_items("hotkeys")) out[i.label] = i.shows;
  return out;
}

TEST_F(ControlsUi, TheWaitingHotkeyAndEmptyLabelsDraw) {
  m()->hotkey_labels[5][0] = 0;  // shown as "(unbound)"
  snprintf(m()->hotkey_labels[2], sizeof m()->hotkey_labels[2], "%s", "P");
  snprintf(m()->hotkey_labels[3], sizeof m()->hotkey_labels[3], "%s", "Shift+P");
  auto draw = [&] { panel_hotkeys_draw(m(), &theme_); };
  frame(900, draw);
  ASSERT_EQ(ui_items("hotkeys").size(), 13u);
  std::map<std::string, std::string> texts = hotkey_texts();
  EXPECT_EQ(texts["Window bigger"], "(unbound)");
  EXPECT_EQ(texts["Pause"], "P");
  EXPECT_EQ(texts["Pause (dimmed)"], "Shift+P");
  // A click on a button waits on it; a click on another moves the wait there.
  auto click = [&](const std::string &name) {
    const SettingsItem *b = nullptr;
    for (const SettingsItem &i : ui_items("hotkeys"))
      if (i.label == name) b = &i;
    ASSERT_NE(b, nullptr) << name;
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2((b->min.x + b->max.x) / 2, (b->min.y + b->max.y) / 2);
    io.MouseDown[0] = true;
    frame(900, draw);
    io.MouseDown[0] = false;
    frame(900, draw);
  };
  click("Pause");
  EXPECT_TRUE(m()->hotkey_capture);
  EXPECT_EQ(m()->hotkey_capture_index, 2);
  texts = hotkey_texts();
  EXPECT_EQ(texts["Pause"], "[ press... ]");
  EXPECT_EQ(texts["Pause (dimmed)"], "Shift+P");
  click("Pause (dimmed)");
  EXPECT_EQ(m()->hotkey_capture_index, 3);
  texts = hotkey_texts();
  EXPECT_EQ(texts["Pause"], "P");
  EXPECT_EQ(texts["Pause (dimmed)"], "[ press... ]");
  int waiting = 0;
  for (const auto &t : texts) waiting += t.second == "[ press... ]";
  EXPECT_EQ(waiting, 1);
}

TEST_F(ControlsUi, HotkeyButtonsStartSixteenPixelsAfterTheWidestName) {
  for (float width : {500.0f, 900.0f}) {
    SCOPED_TRACE(width);
    float widest = 0;
    const auto tables = frame(width, [&] {
      panel_hotkeys_draw(m(), &theme_);
      const uint32_t mask = hotkeys_shown_mask(m());
      for (int i = 0; i < 18; i++)
        if (mask & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(launcher_hotkey_name(i)).x);
    });
    ASSERT_EQ(tables.size(), 1u);
    const int cols = tables[0]->ColumnsCount;
    ASSERT_EQ(ui_items("hotkeys").size(), 13u);
    for (size_t k = 0; k < ui_items("hotkeys").size(); k++) {
      const SettingsItem &b = ui_items("hotkeys")[k];
      const float cell = tables[0]->Columns[(int)k % cols].WorkMinX;
      EXPECT_NEAR(b.min.x, cell + widest + 16, 0.01f) << b.label;
      EXPECT_NEAR(b.max.x - b.min.x, 130, 0.01f) << b.label;
      // Every button of a column at that column's first button's x.
      EXPECT_NEAR(b.min.x, ui_items("hotkeys")[k % cols].min.x, 0.01f) << b.label;
    }
  }
}

TEST_F(ControlsUi, SourceCandidates) {
  set_pad(0, 3, "Gamepad", "G1");
  set_pad(1, 4, "Second", "G1");  // the same GUID once
  set_pad(2, 5, "No Guid", "");
  set_pad(3, 6, "Stick", "G2");
  launcher_frame().pad_count = 4;
  launcher_model_set_source(m(), 0, 2, 9, "Old Pad", "G9");  // unplugged
  SourceCandidate list[32];
  const int n = source_candidates(m(), 0, list);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0].guid, "G9");
  EXPECT_EQ(list[0].name, "Old Pad");
  EXPECT_FALSE(list[0].connected);
  EXPECT_EQ(list[1].guid, "G1");
  EXPECT_EQ(list[1].name, "Controller");
  EXPECT_EQ(list[1].id, 3);
  EXPECT_TRUE(list[1].connected);
  EXPECT_EQ(list[2].name, "Stick");

  launcher_model_set_source(m(), 1, 2, 6, "Stick", "G2");
  EXPECT_TRUE(source_taken_by_other(m(), 0, "G2"));
  EXPECT_FALSE(source_taken_by_other(m(), 1, "G2"));
  launcher_model_set_source(m(), 2, 2, 3, "Gamepad", "G1");  // player 3 is not visible
  EXPECT_FALSE(source_taken_by_other(m(), 0, "G1"));

  launcher_frame().pad_count = 0;
  launcher_model_set_source(m(), 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(source_candidates(m(), 0, list), 0);
}

TEST_F(ControlsUi, PadCodeLabels) {
  const struct {
    int code;
    const char *label;
  } cases[] = {{0, "(unbound)"},  {-3, "(unbound)"}, {1, "a"},        {5, "select"}, {10, "l1"}, {9, "r3"},
               {109, "lefttrigger+"}, {102, "lefty-"}, {1005, "a + x"}, {1000, "(unbound)"}};
  for (const auto &c : cases) {
    char out[96];
    settings_pad_label(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.label) << c.code;
  }
  char small[4];
  settings_pad_label(1005, small, sizeof small);
  EXPECT_STREQ(small, "a +");
}

TEST_F(ControlsUi, ThePlayerCardConfiguresItsPlayer) {
  m()->settings.player_source[0] = 0;
  // The card sits in a region that sizes itself too: two frames each.
  for (int i = 0; i < 2; i++) frame(700, [&] { panel_controller_draw(m(), &theme_); });
  ImGuiWindow *card = child("/player0_");
  ASSERT_NE(card, nullptr);
  // Configure (32 high) is the card's last row, on its left half, above the
  // card's bottom padding.
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = ImVec2(card->Pos.x + pad.x + 20, card->Pos.y + card->Size.y - pad.y - 16);
  io.MouseDown[0] = true;
  frame(700, [&] { panel_controller_draw(m(), &theme_); });
  io.MouseDown[0] = false;
  frame(700, [&] { panel_controller_draw(m(), &theme_); });
  EXPECT_EQ(m()->view, kViewController);
  EXPECT_EQ(m()->config_tab, 0);
}

TEST_F(ControlsUi, TheMotionMeter) {
  const struct {
    float rate, sensitivity, output;
  } cases[] = {{0, 1, 0}, {1, 1, -128}, {-2, 1.5f, 384}, {20, 4, -1536}, {-20, 4, 1536}};
  for (const auto &c : cases) EXPECT_FLOAT_EQ(gyro_meter_output(c.rate, c.sensitivity), c.output) << c.rate;
  // Drawn for player 1 with a gyro pad, and not for player 2.
  m()->motion_offered = 1;
  m()->settings.gyro_sensitivity = 1;
  set_pad(0, 3, "Gyro Pad", "G1");
  launcher_frame().pads[0].gyro_valid = 1;
  launcher_frame().pads[0].gyro = 0.5f;
  launcher_frame().pad_count = 1;
  launcher_model_set_source(m(), 0, 2, 3, "Gyro Pad", "G1");
  m()->config_tab = 0;
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_TRUE(drawn("/cfg_motion_"));
  EXPECT_TRUE(drawn("/cfg_binds_"));
  m()->config_tab = 1;
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_FALSE(drawn("/cfg_motion_"));
}

TEST_F(ControlsUi, TheSnesGridHasThreeColumnsOfFour) {
  m()->settings.player_source[0] = 1;
  m()->config_tab = 0;
  auto tables = frame(1400, [&] { draw_controller_config_view(m(), &theme_); });
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->ColumnsCount, 3);
  // A gamepad player's grid while a pad capture waits, and the cards.
  set_pad(0, 3, "Pad", "G1");
  launcher_frame().pad_count = 1;
  launcher_model_set_source(m(), 1, 2, 3, "Pad", "G1");
  m()->config_tab = 1;
  launcher_model_begin_pad_capture(m(), 2);
  tables = frame(700, [&] { draw_controller_config_view(m(), &theme_); });
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->ColumnsCount, 3);
  EXPECT_STREQ(m()->pad_labels[1][0], "D-Pad Up");
  EXPECT_EQ(frame(700, [&] { panel_controller_draw(m(), &theme_); }).size(), 0u);
}

TEST_F(ControlsUi, AHiddenControllerPanelDrawsNothing) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    m()->controller_panel_hidden = hidden;
    for (int i = 0; i < 2; i++) frame(700, [&] { panel_controller_draw(m(), &theme_); });
    EXPECT_EQ(drawn("/pc_"), !hidden);
    EXPECT_EQ(drawn("/player0_"), !hidden);
    // Not even the tab row: the host window holds nothing.
    ImGuiWindow *host = ImGui::FindWindowByName("host");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->ContentSize.y > 0, !hidden);
  }
}

TEST_F(ControlsUi, HiddenBindingsEndTheControllerPage) {
  m()->zapper_enabled = 1;
  m()->config_tab = 0;
  const struct {
    bool hidden;
    bool binds, zapper;
  } cases[] = {{false, true, true}, {true, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hidden);
    m()->bindings_hidden = c.hidden;
    frame(900, [&] { draw_controller_config_view(m(), &theme_); });
    EXPECT_TRUE(drawn("/cfg_src_"));
    EXPECT_EQ(drawn("/cfg_binds_"), c.binds);
    EXPECT_EQ(drawn("/cfg_zapper_"), c.zapper);
  }
}

// A console with a pak port beside every player (as the N64's), built on
// the SNES profile's buttons.
class PakPorts : public ControlsUi {
 protected:
  void SetUp() override {
    ControlsUi::SetUp();
    profile_ = kSystemProfileSnes;
    profile_.id = "pakhost";
    profile_.tpak = 1;
    profile_.paks_on_every_port = 1;
    m()->profile = &profile_;
    ASSERT_EQ(launcher_model_pak_ports(m()), 2);
  }
  // The panel drawn until its self-sizing regions settle, with the card
  // region `w` wide (the window pads both sides once).
  void panel(float w) {
    const float pad = ImGui::GetStyle().WindowPadding.x;
    for (int i = 0; i < 2; i++) frame(w - 2 * pad, [&] { panel_controller_draw(m(), &theme_); });
  }
  LauncherSystemProfile profile_{};
};

TEST_F(PakPorts, ThePakCardStandsBesideOrBelowThePlayerCard) {
  m()->settings.tpak_port[0] = 1;  // a transfer pak in port 1
  ASSERT_NE(pak_kind_at(m(), 0).body, nullptr);
  const float gap = theme_.label_gap;
  ASSERT_EQ(gap, 16);
  const struct {
    float width;
    bool side_by_side;
  } cases[] = {{1000, true}, {600 + 16, true}, {600 + 15, false}, {400, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    panel(c.width);
    ImGuiWindow *region = child("/pc_"), *card = child("/player0_"), *pak = child("/pk0_");
    ASSERT_NE(region, nullptr);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(pak, nullptr);
    ASSERT_FLOAT_EQ(region->Size.x, c.width);
    if (c.side_by_side) {
      EXPECT_FLOAT_EQ(card->Size.x, (c.width - gap) / 2);
      EXPECT_FLOAT_EQ(pak->Size.x, (c.width - gap) / 2);
      EXPECT_FLOAT_EQ(pak->Pos.x, card->Pos.x + card->Size.x + gap);
      EXPECT_FLOAT_EQ(pak->Pos.y, card->Pos.y);
    } else {
      EXPECT_FLOAT_EQ(card->Size.x, c.width);
      EXPECT_FLOAT_EQ(pak->Size.x, c.width);
      EXPECT_FLOAT_EQ(pak->Pos.x, card->Pos.x);
      EXPECT_FLOAT_EQ(pak->Pos.y, card->Pos.y + card->Size.y + gap);
    }
  }
  // No pak in the port, or a player without a port: the card alone, full width.
  m()->settings.tpak_port[0] = -1;
  panel(1000);
  EXPECT_FALSE(drawn("/pk0_"));
  EXPECT_FLOAT_EQ(child("/player0_")->Size.x, 1000);
  m()->profile = &kSystemProfileSnes;
  m()->settings.tpak_port[0] = 1;
  panel(1000);
  EXPECT_FALSE(drawn("/pk0_"));
}

TEST_F(PakPorts, ThePickerOnThePlayerCardSwitchesThePak) {
  m()->settings.tpak_port[0] = -1;
  panel(700);
  ImGuiWindow *card = child("/player0_");
  ASSERT_NE(card, nullptr);
  // The picker is the card's last row, at the content width.
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  const float row_y = card->Pos.y + card->Size.y - pad.y - ImGui::GetFrameHeight() / 2;
  const float pw = 700 - 2 * ImGui::GetStyle().WindowPadding.x;
  click(card->Pos.x + card->Size.x - pad.x - 30, row_y, pw, [&] { panel_controller_draw(m(), &theme_); });
  ImGuiWindow *list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_TRUE(list && list->Active) << "the pak picker did not open";
  // Its second entry, "Transfer Pak", puts the pak in and its card beside.
  const float item_y = list->Pos.y + pad.y + ImGui::GetTextLineHeightWithSpacing() * 1.5f;
  click(list->Pos.x + pad.x + 10, item_y, pw, [&] { panel_controller_draw(m(), &theme_); });
  EXPECT_EQ(launcher_model_tpak_enabled(m(), 0), 1);
  panel(700);
  EXPECT_TRUE(drawn("/pk0_"));
}

TEST_F(PakPorts, TheControllerPageHasAPakSection) {
  m()->config_tab = 0;
  float with_body = 0, without = 0;
  for (const int port : {1, -1}) {
    m()->settings.tpak_port[0] = port;
    for (int i = 0; i < 2; i++) frame(900, [&] { draw_controller_config_view(m(), &theme_); });
    ImGuiWindow *pak = child("/cfg_pak_");
    ASSERT_NE(pak, nullptr);
    // Between the source section and the grid.
    EXPECT_GT(pak->Pos.y, child("/cfg_src_")->Pos.y);
    EXPECT_LT(pak->Pos.y, child("/cfg_binds_")->Pos.y);
    (port == 1 ? with_body : without) = pak->Size.y;
  }
  // The transfer pak's body (122 high) after an 8 px spacer.
  EXPECT_GE(with_body - without, 122 + 8);
  m()->config_tab = 2;  // beyond the two pak ports
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_FALSE(drawn("/cfg_pak_"));
  m()->profile = &kSystemProfileSnes;
  m()->config_tab = 0;
  frame(900, [&] { draw_controller_config_view(m(), &theme_); });
  EXPECT_FALSE(drawn("/cfg_pak_"));
}

// A host netplay table whose launch record and room members the test sets;
// the table's user data is the fake itself.
struct FakeRoom {
  int launch_answer = 0;  // 0: the launch slot refuses
  LauncherNetplaySession record{};
  const char *local_name = nullptr;
  std::vector<NetplayMember> members;
  int refuse_member = -1;  // this index is refused
  RecompLauncherCNetplayCallbacks table{};

  static FakeRoom *of(void *user) { return static_cast<FakeRoom *>(user); }
  static int launch(void *user, LauncherNetplaySession *r) {
    *r = of(user)->record;
    return of(user)->launch_answer;
  }
  static const char *name(void *user) { return of(user)->local_name; }
  static int count(void *user) { return (int)of(user)->members.size(); }
  static int member(void *user, int i, NetplayMember *out) {
    FakeRoom *f = of(user);
    if (i < 0 || i >= (int)f->members.size() || i == f->refuse_member) return 0;
    *out = f->members[(size_t)i];
    return 1;
  }
  explicit FakeRoom(bool with_launch_slot = true) {
    table.user_data = this;
    if (with_launch_slot) table.slots[27] = (void *)&launch;
    table.slots[7] = (void *)&name;
    table.slots[18] = (void *)&count;
    table.slots[19] = (void *)&member;
  }
  void add(int seat, const char *who) {
    NetplayMember mem{};
    mem.seat = seat;
    snprintf(mem.name, sizeof mem.name, "%s", who);
    members.push_back(mem);
  }
};

TEST_F(ControlsUi, PlayerOneShowsTheNetplaySeat) {
  struct Case {
    const char *what;
    bool launch_slot;
    int launch_answer, settled, seat;
    const char *own_name, *host_name;
    int refuse;
    int want;
  };
  const Case cases[] = {
      {"the launch record's seat", true, 1, 1, 2, "Ann", nullptr, -1, 3},
      {"an unsettled record: the member named as the player", true, 1, 0, 5, "Ann", nullptr, -1, 2},
      {"a negative seat in the record", true, 1, 1, -1, "Ann", nullptr, -1, 2},
      {"a refused record", true, 0, 1, 4, "Ann", nullptr, -1, 2},
      {"no launch slot", false, 0, 0, 0, "Ann", nullptr, -1, 2},
      {"the host's own name when the player has none", true, 0, 0, 0, "", "Cy", -1, 8},
      {"a member without a seat: its list index", true, 0, 0, 0, "Dee", nullptr, -1, 4},
      {"a refused member is skipped", true, 0, 0, 0, "Ann", nullptr, 1, 1},
      {"nobody of that name", true, 0, 0, 0, "Zed", nullptr, -1, 1},
      {"no name at all", true, 0, 0, 0, "", nullptr, -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeRoom room(c.launch_slot);
    room.launch_answer = c.launch_answer;
    room.record.settled = c.settled;
    room.record.local_slot = c.seat;
    room.local_name = c.host_name;
    room.refuse_member = c.refuse;
    room.add(0, "Bob");
    room.add(1, "Ann");
    room.add(7, "Cy");
    room.add(-1, "Dee");
    snprintf(m()->settings.netplay_name, sizeof m()->settings.netplay_name, "%s", c.own_name);
    m()->host.netplay = &room.table;
    m()->netplay_enabled = 1;
    EXPECT_EQ(netplay_seat_number(m()), c.want);
    EXPECT_EQ(player_card_title(m(), 0), "PLAYER " + std::to_string(c.want) + " / NETPLAY");
    EXPECT_EQ(player_card_title(m(), 1), "PLAYER 2");
    for (int i = 0; i < 2; i++) frame(700, [&] { panel_controller_draw(m(), &theme_); });
    EXPECT_TRUE(drawn("/player0_"));
    m()->netplay_enabled = 0;
    EXPECT_EQ(player_card_title(m(), 0), "PLAYER 1");
    EXPECT_EQ(netplay_seat_number(m()), 1);
    m()->host.netplay = nullptr;
  }
}

// The auto map on a gamepad player waits while the player's pad is held.
// SDL2 numbers instance ids from 0: the pad of id 0 is the player's pad as
// much as one known by its GUID alone, and pad_device 0 says nothing.
class AutoMapPad : public ControlsUi {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ControlsUi::SetUp();
    ASSERT_EQ(attach_virtual_pad("kvl pad zero", 0x1300), 0) << "the only joystick, at device index 0";
    launcher_frame().pad_count = launcher_input_poll(launcher_frame().pads, 8, false);
    ASSERT_EQ(launcher_frame().pad_count, 1);
    pad_ = SDL_JoystickFromInstanceID((SDL_JoystickID)launcher_frame().pads[0].id);
    ASSERT_NE(pad_, nullptr);
  }
  void TearDown() override {
    controller_automap_stop();
    launcher_model_cancel_capture(m());
    ControlsUi::TearDown();
    launcher_input_shutdown();
    for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_Quit();
  }
  void hold(bool down) {
    SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_A, down);
    SDL_GameControllerUpdate();
    ASSERT_EQ(launcher_input_gamepad_at_rest(launcher_frame().pads[0].id), down ? 0 : 1);
  }
  SDL_Joystick *pad_ = nullptr;
};

TEST_F(AutoMapPad, TheAutoMapWaitsForPadZeroToBeReleased) {
  launcher_model_set_source(m(), 1, 2, (int)launcher_frame().pads[0].id, launcher_frame().pads[0].name, launcher_frame().pads[0].guid);
  // Run alone (as CTest runs each test) this is SDL's first joystick, id 0;
  // in one run with other tests it is found by its GUID all the same.
  m()->pad_device[1] = 0;
  m()->config_tab = 1;
  auto page = [&] { draw_controller_config_view(m(), &theme_); };
  frame(900, page);
  frame(900, page);
  hold(true);
  ImGuiWindow *binds = child("/cfg_binds_");
  ASSERT_NE(binds, nullptr);
  // "Auto Map All" opens the last row of the section.
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  click(binds->Pos.x + pad.x + 20, binds->Pos.y + binds->Size.y - pad.y - ImGui::GetFrameHeight() / 2, 900, page);
  ASSERT_EQ(controller_automap_index(), 0) << "the auto map did not start";
  frame(900, page);
  EXPECT_FALSE(m()->capture_active) << "a step began while the pad was held";
  EXPECT_TRUE(drew_colour(child("/cfg_binds_"), theme_.warn)) << "no \"release the controller\" note";
  hold(false);
  frame(900, page);
  EXPECT_TRUE(m()->capture_active);
  EXPECT_TRUE(m()->capture_pad);
  EXPECT_EQ(m()->capture_button, 0);  // Up first
  EXPECT_EQ(controller_automap_index(), 1);
  EXPECT_FALSE(drew_colour(child("/cfg_binds_"), theme_.warn));
}

}  // namespace

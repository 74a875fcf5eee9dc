// The host's standard menu: the rows it builds from a description, the
// section list with the title's rows, the host rows' reads, writes, clamps
// and actions, the two-press "Close game", the configuration written back in
// place (and kept on a failed write), the live-settings hooks, and the
// software renderer chosen when no OpenGL context can be had.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/input.h"
#include "host/runtime_menu.h"
#include "host/config_file.h"
#include "services/rewind.h"
#include "services/run_ahead.h"
#include "services/save_slots.h"
#include "snes/dsp.h"
#include "runtime/program_module.h"
#include "services/save_slots.h"
#include "snes/snes.h"
#include "support/browser_view.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "support/write_fault.h"
#include "title/host_contract.h"

namespace {

std::vector<std::string> Ids(const RecompRuntimeUi *ui) {
  std::vector<std::string> ids;
  for (uint64_t i = 0; i < ui->config.item_count; i++) ids.push_back(ui->config.items[i].id ? ui->config.items[i].id : "");
  return ids;
}

TEST(StandardMenu, BuildsTheRowsItsBitsAskFor) {
  EXPECT_EQ(recomp_runtime_ui_create_standard(nullptr), nullptr);
  RecompRuntimeUiDesc none = {};
  EXPECT_EQ(recomp_runtime_ui_create_standard(&none), nullptr);

  RecompRuntimeUiDesc dim = {};
  dim.standard_rows = 1ull << 19;
  RecompRuntimeUi *ui = recomp_runtime_ui_create_standard(&dim);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(Ids(ui), (std::vector<std::string>{"display.menu_dim", "display.menu_opacity"}));
  EXPECT_STREQ(ui->config.items[0].label, "Game dimming");
  EXPECT_STREQ(ui->config.items[1].label, "Menu opacity");
  recomp_runtime_ui_destroy(ui);

  RecompRuntimeUiDesc view = {};
  view.standard_rows = 1 | 4;
  view.view_mode_options = 4;
  ui = recomp_runtime_ui_create_standard(&view);
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(Ids(ui), (std::vector<std::string>{"display.fullscreen", "display.view_mode"}));
  const RecompRuntimeUiItem &v = ui->config.items[1];
  ASSERT_EQ(v.choice_count, 2u);
  EXPECT_STREQ(v.choice_labels[0], "Native");
  EXPECT_EQ(v.choice_values[0], 0);
  EXPECT_STREQ(v.choice_labels[1], "Adaptive");
  EXPECT_EQ(v.choice_values[1], 2);
  recomp_runtime_ui_destroy(ui);

  // The confirm texts sit at their rows' places; the defaults of the maxima.
  RecompRuntimeUiDesc sys = {};
  sys.standard_rows = (1ull << 1) | (1ull << 17) | (1ull << 18) | (1ull << 21);
  ui = recomp_runtime_ui_create_standard(&sys);
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(Ids(ui), (std::vector<std::string>{"display.window_scale", "system.state_slot",
                                               "system.return_to_launcher", "system.quit"}));
  EXPECT_EQ(ui->config.items[0].maximum, 8);
  EXPECT_EQ(ui->config.items[1].maximum, 10);
  ASSERT_NE(ui->confirm_texts, nullptr);
  EXPECT_EQ(ui->confirm_texts[1], nullptr);
  EXPECT_STREQ(ui->confirm_texts[2], "Press again for the launcher");
  EXPECT_STREQ(ui->confirm_texts[3], "Press again to quit");
  recomp_runtime_ui_destroy(ui);
}

// A title with more rows than the menu holds, one of them with a host id.
int s_title_gets;
int title_get(void *, const RecompRuntimeUiItem *, int32_t *out) {
  s_title_gets++;
  *out = 7;
  return 1;
}
const GameMenuCallbacks kCountingCallbacks = {nullptr, title_get, nullptr, nullptr, nullptr, nullptr};

class HostMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    saved_config_ = g_config;
    g_game = &kGameHost;
    desktop_run_set_config_file(nullptr);
    RtClearLiveSettingsHooks();
  }
  void TearDown() override {
    RtMenuShutdown();
    g_game = nullptr;
    g_config = saved_config_;
    g_dsp_voice_mute_mask = 0;
    ASSERT_EQ(chdir(old_), 0);
  }
  const RecompRuntimeUiItem *Find(const char *id) {
    for (uint64_t i = 0; i < RtMenu()->config.item_count; i++)
      if (RtMenu()->config.items[i].id && strcmp(RtMenu()->config.items[i].id, id) == 0) return &RtMenu()->config.items[i];
    return nullptr;
  }
  // Opens the menu on the named section's page.
  void OpenSection(const char *name) {
    recomp_runtime_ui_open(RtMenu());
    for (uint64_t i = 0; i < RtMenu()->section_count; i++)
      if (strcmp(RtMenu()->sections[i], name) == 0) recomp_runtime_ui_enter_section(RtMenu(), i);
    ASSERT_EQ(RtMenu()->in_section, 1) << name;
  }
  void CursorTo(const char *id) {
    for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(RtMenu()); i++) {
      const RecompRuntimeUiItem *r = recomp_runtime_ui_page_entry(RtMenu(), i, nullptr, 0);
      if (r && r->id && strcmp(r->id, id) == 0) {
        RtMenu()->cursor = i;
        return;
      }
    }
    FAIL() << id;
  }

  TempDir dir_{"runtime_menu"};
  char old_[4096];
  HostConfig saved_config_;
};

TEST_F(HostMenuTest, WithoutOpenGlTheSoftwareRendererIsUsed) {
  ASSERT_EQ(RtEnsureMenu(), 1);
  EXPECT_EQ(RtMenuUsesImGui(), 0);
  EXPECT_EQ(snes_rtmenu_gl_render(RtMenu(), 256, 224), nullptr);  // no offscreen renderer behind it
  EXPECT_EQ(RtEnsureMenu(), 1);                                 // later calls: at once
  EXPECT_EQ(HostGesture(kHostGesture_MenuGuide)->extra, 0x20u);
  EXPECT_EQ(HostGesture(kHostGesture_MenuGuide)->configured, 1);
  EXPECT_NE(HostGesture(kHostGesture_MenuPad)->mask, 0u);
}

TEST_F(HostMenuTest, SectionsHoldTheHostAndTitleRows) {
  ASSERT_EQ(RtEnsureMenu(), 1);
  std::vector<std::string> sections;
  for (uint64_t i = 0; i < RtMenu()->section_count; i++) sections.push_back(RtMenu()->sections[i]);
  EXPECT_EQ(sections,
            (std::vector<std::string>{"Display", "Graphics", "Audio", "System", "Controls", "Cheats", "About"}));
  EXPECT_STREQ(RtMenu()->config.title, "Korvalen");
  EXPECT_STREQ(RtMenu()->config.subtitle, "SUPER NINTENDO");
  OpenSection("System");
  const uint64_t n = recomp_runtime_ui_page_entry_count(RtMenu());
  EXPECT_EQ(recomp_runtime_ui_page_entry(RtMenu(), n - 1, nullptr, 0)->id, std::string("snes.quit"));
  OpenSection("Audio");
  EXPECT_EQ(recomp_runtime_ui_page_entry(RtMenu(), 1, nullptr, 0)->id, std::string("audio.volume"));
  EXPECT_EQ(recomp_runtime_ui_page_entry(RtMenu(), 2, nullptr, 0)->id, std::string("kvl.mute.0"));
  // A title row goes to the title's callbacks.
  CursorTo("kvl.mute.0");
  recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiAccept, 1, 0);
  EXPECT_EQ(g_dsp_voice_mute_mask & 1, 1);
  // Hint rows are shown but cannot be activated.
  const RecompRuntimeUiItem *hint = Find("snes.hint.menu");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(recomp_runtime_ui_item_enabled(RtMenu(), hint), 0);
}

// The About page says true things. Each section is a page of its own, so
// it names the sections of the title's switches rather than pointing
// "above" them; and the save files it speaks of go to the saves folder of the
// run's directory, where config.ini is, not beside the program.
TEST_F(HostMenuTest, AboutTextsSayWhereThingsAre) {
  ASSERT_EQ(RtEnsureMenu(), 1);
  std::string about;
  std::vector<std::string> switch_sections;  // the sections of the title's own switches
  for (uint64_t i = 0; i < RtMenu()->config.item_count; i++) {
    const RecompRuntimeUiItem &row = RtMenu()->config.items[i];
    if (!row.id || strncmp(row.id, "kvl.", 4) != 0) continue;
    if (!strcmp(row.section, "About") && row.kind == kUiKindReading) about += std::string(row.help) + "\n";
    const bool switch_row = row.kind == kUiKindToggle || row.kind == kUiKindChoice || row.kind == kUiKindAction;
    if (switch_row && strcmp(row.section, "About") != 0 &&
        std::find(switch_sections.begin(), switch_sections.end(), row.section) == switch_sections.end())
      switch_sections.push_back(row.section);
  }
  EXPECT_EQ(switch_sections, (std::vector<std::string>{"Audio", "Cheats"}));
  for (const std::string &section : switch_sections)
    EXPECT_NE(about.find(section + " section"), std::string::npos) << section << " is not named:\n" << about;
  for (const char *where : {"above", "below"}) EXPECT_EQ(about.find(where), std::string::npos) << about;

  // A save slot's file lies in the saves folder of the working directory,
  // the run's directory that holds config.ini.
  char slot[1024];
  const int length = RtlSaveSlotPath(0, slot, sizeof slot);
  ASSERT_GT(length, 0);
  ASSERT_LT((size_t)length, sizeof slot);
  EXPECT_EQ(std::string(slot).rfind(std::string(RtlSaveRoot()) + "/", 0), 0u) << slot;
  EXPECT_STREQ(RtlSaveRoot(), "saves");
  EXPECT_NE(about.find("saves folder beside config.ini"), std::string::npos) << about;
  EXPECT_NE(about.find("--config"), std::string::npos) << about;
  EXPECT_EQ(about.find("beside the program"), std::string::npos) << about;
}

TEST_F(HostMenuTest, HostRowsClampAndApply) {
  ASSERT_EQ(RtEnsureMenu(), 1);
  struct Case {
    const char *id;
    int32_t write, read;
  };
  const Case cases[] = {{"audio.volume", 150, 100}, {"audio.volume", -3, 0},     {"audio.volume", 5, 5},
                        {"system.state_slot", 0, 1}, {"system.state_slot", 11, 10}, {"system.state_slot", 3, 3},
                        {"display.fullscreen", 7, 2}, {"display.fullscreen", 0, 0},  {"graphics.integer_scale", 5, 1}};
  for (const Case &c : cases) {
    const RecompRuntimeUiItem *row = Find(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    ASSERT_EQ(RtSetValue(nullptr, row, c.write), 1) << c.id;
    int32_t v = -1;
    ASSERT_EQ(RtGetValue(nullptr, row, &v), 1);
    EXPECT_EQ(v, c.read) << c.id << " <- " << c.write;
  }
  RtSetValue(nullptr, Find("audio.volume"), 100);
  EXPECT_EQ(audio_stream_state().g_sdl_audio_mixer_volume, 128);
  RtSetValue(nullptr, Find("audio.volume"), 5);
  EXPECT_EQ(audio_stream_state().g_sdl_audio_mixer_volume, 6);
  // Window scale is greyed out while fullscreen.
  g_config.Fullscreen = 1;
  EXPECT_EQ(RtIsEnabled(nullptr, Find("display.window_scale")), 0);
  g_config.Fullscreen = 0;
  EXPECT_EQ(RtIsEnabled(nullptr, Find("display.window_scale")), 1);
}

TEST_F(HostMenuTest, TitleRowsBeyondTheRoomAreLeftOutAndHostIdsStayTheHosts) {
  static std::vector<RecompRuntimeUiItem> rows;
  static std::vector<std::string> ids;
  ids.clear();
  for (int i = 0; i < 60; i++) ids.push_back("t." + std::to_string(i));
  rows.clear();
  rows.push_back({"audio.volume", "Extra", "Shadow volume", nullptr, kUiKindRange, 0, 100, 1, nullptr, 0, nullptr,
                  nullptr});
  for (int i = 0; i < 59; i++)
    rows.push_back({ids[i].c_str(), "Extra", "x", nullptr, kUiKindToggle, 0, 1, 1, nullptr, 0, nullptr, nullptr});
  static DesktopGameDescriptor game;
  game = kGameHost;
  game.menu_items = rows.data();
  game.menu_item_count = rows.size();
  game.menu_callbacks = &kCountingCallbacks;
  g_game = &game;
  ASSERT_EQ(RtEnsureMenu(), 1);
  const std::vector<std::string> all = Ids(RtMenu());
  ASSERT_EQ(all.size(), 11u + 7u + 56u + 1u);
  EXPECT_EQ(all[all.size() - 2], "t.54");
  EXPECT_EQ(all.back(), "snes.quit");
  g_config.Volume = 40;
  s_title_gets = 0;
  int32_t v = 0;
  ASSERT_EQ(RtGetValue(nullptr, &rows[0], &v), 1);
  EXPECT_EQ(v, 40);
  EXPECT_EQ(s_title_gets, 0);
  ASSERT_EQ(RtGetValue(nullptr, &rows[5], &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(s_title_gets, 1);
  // Missing title callbacks: unavailable, no effect, enabled.
  EXPECT_EQ(RtSetValue(nullptr, &rows[5], 1), 0);
  EXPECT_EQ(RtRunAction(nullptr, &rows[5]), 0);
  EXPECT_EQ(RtIsEnabled(nullptr, &rows[5]), 1);
}

TEST_F(HostMenuTest, CloseGameNeedsTwoPressesWithinOneOpening) {
  ASSERT_EQ(RtEnsureMenu(), 1);
  ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS) != 0 || SDL_InitSubSystem(SDL_INIT_EVENTS) == 0, true);
  SDL_FlushEvent(SDL_QUIT);
  const RecompRuntimeUiItem *quit = Find("snes.quit");
  OpenSection("System");
  EXPECT_EQ(RtRunAction(nullptr, quit), 0);
  EXPECT_STREQ(RtMenu()->status_text, "Press again to quit");
  // Closing and opening the menu between the presses starts over.
  recomp_runtime_ui_close(RtMenu());
  recomp_runtime_ui_open(RtMenu());
  EXPECT_EQ(RtQuitArmed(), 0u);
  EXPECT_EQ(RtRunAction(nullptr, quit), 0);
  EXPECT_EQ(RtRunAction(nullptr, quit), 1);
  SDL_Event ev;
  EXPECT_EQ(SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
}

// "Save state" saves the menu's slot (3 here: slot 2, the browser's third),
// which holds an older picture: afterwards the browser shows the frame of
// the new save, or no picture when the host has drawn none.
TEST_F(HostMenuTest, SaveStateTakesTheSlotsPictureAlong) {
  if (!g_snes) {
    TestRomImage rom = build_rom(RomSpec{});
    ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
  }
  ASSERT_EQ(RtlSetSaveRoot("saves"), 1);
  ASSERT_EQ(RtEnsureMenu(), 1);
  const RecompRuntimeUiItem *save = Find("system.save_state");
  ASSERT_NE(save, nullptr);
  RtSetStateSlot(3);
  char slot_file[256];
  RtlSaveSlotPath(2, slot_file, sizeof slot_file);
  const std::vector<uint32_t> old_picture(kStateThumbPixels, 0xFF0000FFu);
  const std::vector<uint32_t> frame(256 * 224, 0x00CC2211u);
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "after a drawn frame" : "before any frame was drawn");
    snes_savestate_menu_reset();
    RtlEnsureSaveDir();
    ASSERT_EQ(snes_state_thumbnail_write(2, old_picture.data()), 1);
    ASSERT_EQ(BrowserPictureBox(2).pixel, 0xFF0000FFu);
    if (drawn) snes_savestate_menu_note_frame(frame.data(), 256, 224);
    remove(slot_file);
    OpenSection("System");
    testing::internal::CaptureStdout();
    EXPECT_EQ(RtRunAction(nullptr, save), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(RtMenu()->status_text, "State saved");
    recomp_runtime_ui_close(RtMenu());
    struct stat st;
    EXPECT_EQ(stat(slot_file, &st), 0);
    const BrowserBox box = BrowserPictureBox(2);
    ASSERT_TRUE(box.open);
    EXPECT_EQ(box.pixel, drawn ? 0xFFCC2211u : kBrowserNoPicture);
  }
  snes_savestate_menu_reset();
}

// The arm by SDL tick: a first press in SDL's first millisecond (tick 0)
// arms like any other, and 2999 ms is the last confirming gap.
TEST(CloseGameArm, SecondPressConfirmsWithinTheWindowFromAnyTick) {
  struct Case {
    uint64_t first, second;
    int quits;
  };
  const Case cases[] = {
      {0, 0, 1}, {0, 1, 1}, {0, 2999, 1}, {0, 3000, 0}, {5, 3004, 1}, {5, 3005, 0}, {1u << 20, (1u << 20) + 10, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    RtVisibility(nullptr, 1);
    EXPECT_EQ(RtQuitPress(c.first), 0);
    EXPECT_NE(RtQuitArmed(), 0u);
    EXPECT_EQ(RtQuitPress(c.second), c.quits);
  }
  // A late second press arms again, and the third press within the window quits.
  RtVisibility(nullptr, 0);
  EXPECT_EQ(RtQuitPress(0), 0);
  EXPECT_EQ(RtQuitPress(4000), 0);
  EXPECT_EQ(RtQuitPress(4000), 1);
  RtVisibility(nullptr, 0);
  EXPECT_EQ(RtQuitArmed(), 0u);
}

TEST_F(HostMenuTest, ChangesAreWrittenInPlaceAndAFailedWriteKeepsTheFile) {
  const std::string text =
      "# my settings\n[Graphics]\nWindowScale = 3 # comment kept\nMyOwnKey = 12\n[Sound]\n# Volume = 10\n"
      "Volume = 100\nOddKey=1\n";
  write_text_file("config.ini", text);
  g_config.Volume = 100;
  ASSERT_EQ(RtEnsureMenu(), 1);
  OpenSection("Audio");
  CursorTo("audio.volume");
  recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiLeft, 1, 0);
  EXPECT_EQ(g_config.Volume, 95);
  EXPECT_STREQ(RtMenu()->status_text, "Saved");
  std::string want = text;
  want.replace(want.find("Volume = 100"), 12, "Volume = 95");
  EXPECT_EQ(read_text_file("config.ini"), want);
  {
    // The temporary file cannot be made: the old file stays, the status says so.
    ScopedWriteHook fail("config.ini", [](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(PlatformWriteStep::kCreate, step);
    });
    recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiLeft, 1, 0);
    EXPECT_EQ(g_config.Volume, 90);
    EXPECT_STREQ(RtMenu()->status_text, "Unable to write config file");
    EXPECT_EQ(read_text_file("config.ini"), want);
    EXPECT_TRUE(temp_files_left("config.ini").empty());
  }
  // The next change after the file can be written again carries both.
  recomp_runtime_ui_handle_input(RtMenu(), kRuntimeUiLeft, 1, 0);
  want.replace(want.find("Volume = 95"), 11, "Volume = 85");
  EXPECT_EQ(read_text_file("config.ini"), want);
}

std::vector<int> s_hook_calls;
int s_hook_seen_previous, s_hook_seen_current;
void hook_a(const HostConfig *previous, const HostConfig *current) {
  s_hook_calls.push_back(1);
  s_hook_seen_previous = previous->RunAhead;
  s_hook_seen_current = current->RunAhead;
}
void hook_b(const HostConfig *, const HostConfig *) { s_hook_calls.push_back(2); }

TEST_F(HostMenuTest, LiveSettingsRunTheRegisteredHooksInOrder) {
  s_hook_calls.clear();
  EXPECT_EQ(RtRegisterLiveSettingsHook(nullptr), 0);
  EXPECT_EQ(RtRegisterLiveSettingsHook(hook_b), 1);
  EXPECT_EQ(RtRegisterLiveSettingsHook(hook_a), 1);
  EXPECT_EQ(RtRegisterLiveSettingsHook(hook_b), 1);  // kept once
  HostConfig previous = g_config;
  previous.RunAhead = 0;
  g_config.RunAhead = 2;
  ApplyLiveSettings(&previous);
  EXPECT_EQ(s_hook_calls, (std::vector<int>{2, 1}));
  EXPECT_EQ(s_hook_seen_previous, 0);
  EXPECT_EQ(s_hook_seen_current, 2);
  ApplyLiveSettings(nullptr);  // nothing to compare with: nothing happens
  EXPECT_EQ(s_hook_calls.size(), 2u);
  // A changed seat source closes and reopens the pads: their state is cleared.
  g_pad_buttons = kSnesPad_A;
  g_gamepad[2].instance_id = 42;
  previous = g_config;
  previous.SourceP[3] = g_config.SourceP[3] + 1;
  ApplyLiveSettings(&previous);
  EXPECT_EQ(g_pad_buttons, 0u);
  EXPECT_EQ(g_gamepad[2].instance_id, -1);
  EXPECT_EQ(g_gamepad[2].player, 2);
}

// The subsystems that follow a setting take a changed one at once: run-ahead
// its depth, the rewind ring its length and interval (only for a title with
// the rewind keys).
TEST_F(HostMenuTest, LiveSettingsReconfigureRunAheadAndTheRewindRing) {
  HostConfig previous = g_config;
  previous.RunAhead = 0;
  g_config.RunAhead = 3;
  ApplyLiveSettings(&previous);
  EXPECT_EQ(snes_runahead_frames(), 3);

  DesktopGameDescriptor with_rewind = kGameHost, without_rewind = kGameHost;
  with_rewind.rewind = 1;
  without_rewind.rewind = 0;
  g_game = &with_rewind;
  previous = g_config;
  g_config.Enabled = true;
  g_config.Depth = 12;
  g_config.Interval = 5;
  previous.Depth = 30;
  ApplyLiveSettings(&previous);
  RewindView v = snes_rewind_view();
  EXPECT_EQ(v.enabled, 1);
  EXPECT_EQ(v.depth, 12);
  EXPECT_EQ(v.interval, 5);

  // A title without the rewind keys never touches the ring.
  previous = g_config;
  g_config.RunAhead = 1;
  g_game = &without_rewind;
  g_config.Depth = 20;
  previous.Depth = 12;
  ApplyLiveSettings(&previous);
  EXPECT_EQ(snes_rewind_view().depth, 12);
  EXPECT_EQ(snes_runahead_frames(), 1);
  snes_rewind_shutdown();
  snes_runahead_set_frames(0);
}

// The loop itself under the dummy driver (no window, so the software
// renderer's picture is empty and nothing is presented): the script moves
// the model, the self-test closes it, and pad buttons held across it are
// neither taken by the menu nor handed to the game.
class MenuLoopTest : public HostMenuTest {
 protected:
  void SetUp() override {
    HostMenuTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(RtEnsureMenu(), 1);
    setenv("TARVEX_RUNTIME_MENU_SELFTEST", "1", 1);
  }
  void TearDown() override {
    unsetenv("TARVEX_RUNTIME_MENU_SELFTEST");
    unsetenv("TARVEX_RUNTIME_MENU_SCRIPT");
    g_pad_buttons = 0;
    OverlayReleaseMaskSet(0);
    HostMenuTest::TearDown();
  }
  std::string Run(bool *running) {
    testing::internal::CaptureStderr();
    RunRuntimeMenuLoop(running);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(MenuLoopTest, ScriptMovesTheMenuAndTheSelfTestClosesIt) {
  setenv("TARVEX_RUNTIME_MENU_SCRIPT", "down,down,accept,bogus,down", 1);
  bool running = true;
  const std::string err = Run(&running);
  EXPECT_TRUE(running);
  EXPECT_EQ(recomp_runtime_ui_is_open(RtMenu()), 0);
  EXPECT_EQ(RtMenu()->section_index, 2u);  // Audio was entered at pump 8
  EXPECT_EQ(RtMenu()->cursor, 1u);         // and moved once at pump 16
  EXPECT_NE(err.find("in-game menu OPEN - guest frozen until it closes (Esc, or Resume)"), std::string::npos) << err;
  EXPECT_NE(err.find("in-game menu CLOSED after 121 pumps - guest resuming"), std::string::npos) << err;
  EXPECT_EQ(OverlayModal(), 0);
}

TEST_F(MenuLoopTest, HeldButtonsActOnlyAfterARelease) {
  // B held from the gesture that opened the menu: were it taken, back on the
  // section list would close the menu at once.
  g_pad_buttons = kSnesPad_B;
  bool running = true;
  const std::string err = Run(&running);
  EXPECT_NE(err.find("CLOSED after 46 pumps"), std::string::npos) << err;  // 45 without a script
  // Still held as the menu closes: withheld from the game until released.
  EXPECT_EQ(OverlayReleaseMask() & kSnesPad_B, (uint32_t)kSnesPad_B);
}

TEST_F(MenuLoopTest, AQuitEventEndsTheLoopAndTheRun) {
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  bool running = true;
  const std::string err = Run(&running);
  EXPECT_FALSE(running);
  EXPECT_NE(err.find("CLOSED after 1 pumps"), std::string::npos) << err;
}

}  // namespace

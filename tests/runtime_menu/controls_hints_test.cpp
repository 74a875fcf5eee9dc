// The in-game menu's Controls page names the keys bound now: a [KeyMap]
// that rebinds commands shows the new keys (several, or none, read as such),
// the hints whose keys are the catalogue's keep its text byte for byte, the
// rewind hint follows the rewind gesture, a rebinding while the game runs
// shows at the next opening, and the rendered footer says the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/input.h"
#include "host/key_bindings.h"
#include "host/runtime_menu.h"
#include "host/runtime_ui.h"
#include "platform/crc32.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace controls_hints {

// The catalogue's texts, for the keys it names.
const std::map<std::string, std::string> kCatalogue = {
    {"snes.hint.menu", "Esc on the keyboard. On a controller: the Guide / Home button, or Select + left stick click."},
    {"snes.hint.state", "Shift + F1 to F10 saves, F1 to F10 loads (ten slots)."},
    {"snes.hint.reset", "Ctrl + R."},
    {"snes.hint.fullscreen", "Alt + Enter."},
    {"snes.hint.turbo", "Hold Tab."},
    {"snes.hint.rewind", "F12 (controller: Select + right stick click)."},
    {"snes.hint.pause", "Shift + P."},
};

class ControlsHints : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    saved_config_ = g_config;
    saved_gesture_ = *HostGesture(kHostGesture_Rewind);
    g_game = &kGameHost;
    desktop_run_set_config_file(nullptr);
    Gesture("");
  }
  void TearDown() override {
    RtMenuShutdown();
    ConfigClearKeyMap();
    *HostGesture(kHostGesture_Rewind) = saved_gesture_;
    g_game = nullptr;
    g_config = saved_config_;
    ASSERT_EQ(chdir(old_), 0);
  }
  // Binds the keys of a config.ini whose [KeyMap] holds these lines, the
  // defaults filling the rest, as the start-up and a launcher hand-over do.
  void Keys(const std::string &keymap_lines) {
    write_text_file("config.ini", "[KeyMap]\n" + keymap_lines);
    testing::internal::CaptureStderr();
    ConfigReloadKeyMap("config.ini");
    testing::internal::GetCapturedStderr();
  }
  // The rewind gesture as [Controller] RewindGesture sets it ("" the default).
  void Gesture(const char *text) {
    testing::internal::CaptureStderr();
    PadGestureConfigure(HostGesture(kHostGesture_Rewind), text, "Select+R3", "rewind", "RewindGesture");
    testing::internal::GetCapturedStderr();
  }
  // Opens the menu on its Controls page.
  void OpenControls() {
    recomp_runtime_ui_open(RtMenu());
    for (uint64_t i = 0; i < RtMenu()->section_count; i++)
      if (strcmp(RtMenu()->sections[i], "Controls") == 0) recomp_runtime_ui_enter_section(RtMenu(), i);
    ASSERT_EQ(RtMenu()->in_section, 1);
  }
  // The help texts of the Controls page's hint rows, by row id.
  std::map<std::string, std::string> PageHints() {
    std::map<std::string, std::string> hints;
    for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(RtMenu()); i++) {
      const RecompRuntimeUiItem *r = recomp_runtime_ui_page_entry(RtMenu(), i, nullptr, 0);
      if (r && r->id && strncmp(r->id, "snes.hint.", 10) == 0) hints[r->id] = r->help ? r->help : "(null)";
    }
    return hints;
  }

  TempDir dir_{"controls_hints"};
  char old_[4096];
  HostConfig saved_config_;
  PadGesture saved_gesture_;
};

// Each case: the [KeyMap] lines, the rewind gesture, and the hints that
// differ from the catalogue; every other hint is the catalogue's text.
struct HintCase {
  const char *name;
  const char *keymap;
  const char *gesture;
  std::map<std::string, std::string> changed;
};

TEST_F(ControlsHints, TheControlsPageNamesTheKeysBoundNow) {
  const HintCase cases[] = {
      {"defaults", "", "", {}},
      // Three commands rebound, one with a modifier; the rest untouched.
      {"three rebound",
       "Reset = Ctrl+t\nTurbo = Space\nRewind = Backspace\n",
       "",
       {{"snes.hint.reset", "Ctrl + T."},
        {"snes.hint.turbo", "Hold Space."},
        {"snes.hint.rewind", "Backspace (controller: Select + right stick click)."}}},
      // Several keys; none; Esc, which opens the menu first, left out. F5
      // taken by Reset leaves load slot 5 without its default key.
      {"several and none",
       "Reset = Ctrl+t, F5\nPause = None\nTurbo = Tab, Escape\nFullscreen = Alt+Return, F11, Ctrl+Shift+f\n",
       "",
       {{"snes.hint.reset", "Ctrl + T or F5."},
        {"snes.hint.pause", "No key bound (Pause in config.ini's [KeyMap])."},
        {"snes.hint.fullscreen", "Alt + Enter, F11 or Ctrl + Shift + F."},
        {"snes.hint.state",
         "Saves: Shift + F1 to F10 (slots 1 to 10). Loads: F1 to F4 (slots 1 to 4), F6 to F10 (slots 6 to 10)."}}},
      // Other slot keys, in the catalogue's form.
      {"state keys",
       "Save = Ctrl+1, Ctrl+2, Ctrl+3\nLoad = 1, 2, 3\n",
       "",
       {{"snes.hint.state", "Ctrl + 1 to 3 saves, 1 to 3 loads (three slots)."}}},
      {"no state keys", "Save = \nLoad = \n", "",
       {{"snes.hint.state", "No keys bound (Save and Load in config.ini's [KeyMap])."}}},
      // The rewind gesture follows its setting.
      {"other gesture", "", "Select+L", {{"snes.hint.rewind", "F12 (controller: Select + L)."}}},
      {"gesture off", "", "none", {{"snes.hint.rewind", "F12."}}},
      {"rewind unbound", "Rewind = None\n", "none",
       {{"snes.hint.rewind",
         "No key or controller gesture bound (Rewind in config.ini's [KeyMap], RewindGesture in [Controller])."}}},
      {"rewind on the pad only", "Rewind = None\n", "",
       {{"snes.hint.rewind",
         "Controller: Select + right stick click. No key bound (Rewind in config.ini's [KeyMap])."}}},
  };
  for (const HintCase &c : cases) {
    SCOPED_TRACE(c.name);
    Keys(c.keymap);
    Gesture(c.gesture);
    ASSERT_EQ(RtEnsureMenu(), 1);
    OpenControls();
    std::map<std::string, std::string> expected = kCatalogue;
    for (const auto &[id, text] : c.changed) expected[id] = text;
    EXPECT_EQ(PageHints(), expected);
    RtMenuShutdown();
  }
}

// Keys rebound while the game runs (a launcher hand-over reloads [KeyMap])
// show the next time the menu opens.
TEST_F(ControlsHints, ARebindingShowsAtTheNextOpening) {
  Keys("");
  ASSERT_EQ(RtEnsureMenu(), 1);
  OpenControls();
  EXPECT_EQ(PageHints()["snes.hint.reset"], "Ctrl + R.");
  recomp_runtime_ui_close(RtMenu());
  Keys("Reset = Ctrl+t\n");
  ASSERT_EQ(RtEnsureMenu(), 1);
  OpenControls();
  EXPECT_EQ(PageHints()["snes.hint.reset"], "Ctrl + T.");
}

// The rendered page: with the Reset hint highlighted, its footer is the one
// a menu of the same rows draws with "Ctrl + T." written in, not "Ctrl + R.".
TEST_F(ControlsHints, TheRenderedFooterNamesTheNewKey) {
  Keys("Reset = Ctrl+t\n");
  ASSERT_EQ(RtEnsureMenu(), 1);
  auto highlight_reset = [](RecompRuntimeUi *ui) {
    recomp_runtime_ui_open(ui);
    for (uint64_t i = 0; i < ui->section_count; i++)
      if (strcmp(ui->sections[i], "Controls") == 0) recomp_runtime_ui_enter_section(ui, i);
    for (uint64_t i = 0; i < recomp_runtime_ui_page_entry_count(ui); i++) {
      const RecompRuntimeUiItem *r = recomp_runtime_ui_page_entry(ui, i, nullptr, 0);
      if (r && r->id && strcmp(r->id, "snes.hint.reset") == 0) ui->cursor = i;
    }
    ASSERT_STREQ(recomp_runtime_ui_page_entry(ui, ui->cursor, nullptr, 0)->id, "snes.hint.reset");
  };
  auto render = [](RecompRuntimeUi *ui) {
    std::vector<uint32_t> px(256 * 224, 0xFF808080u);
    recomp_runtime_ui_render_argb8888(ui, px.data(), 256, 224, 256 * 4);
    return crc32_compute(px.data(), px.size() * 4);
  };
  highlight_reset(RtMenu());
  const uint32_t shown = render(RtMenu());

  // The same rows with the Reset hint's text written in.
  auto twin_with = [&](const char *reset_help) {
    std::vector<RecompRuntimeUiItem> rows(RtMenu()->config.items, RtMenu()->config.items + RtMenu()->config.item_count);
    for (RecompRuntimeUiItem &r : rows)
      if (r.id && strcmp(r.id, "snes.hint.reset") == 0) r.help = reset_help;
    RecompRuntimeUiConfig config = RtMenu()->config;
    config.items = rows.data();
    RecompRuntimeUi *twin = recomp_runtime_ui_create(&config);
    highlight_reset(twin);
    const uint32_t crc = render(twin);
    recomp_runtime_ui_destroy(twin);
    return crc;
  };
  EXPECT_EQ(shown, twin_with("Ctrl + T."));
  EXPECT_NE(shown, twin_with("Ctrl + R."));
}

}  // namespace controls_hints

// The launcher in a virtual X server, driven by its debug script, picks a
// test cartridge in the built-in browser: the game card's browse button
// opens the browser (no desktop dialog helper is installed for the run),
// the cartridge's path is typed into the name field, the finish button
// loads it and the card says it is verified. The browser and the card are
// shot and the pictures kept in the test's build folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/model/launcher_ui_rows.h"
#include "launcher/ui/launcher_theme.h"
#include "services/rom_image_verify.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/pages/launcher_settings_display.h"
#include "launcher/ui/launcher_shell.h"
#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/rgb_shot.h"
#include "support/test_files.h"
#include "../launcher_platform/launcher_run_fixture.h"

// As in the launcher's window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

class BrowserRun : public LauncherScriptRun {
 protected:
  BrowserRun() : LauncherScriptRun("browser_run") {}
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    // An assembled test cartridge; the test declares its identity as the
    // host would: the CRC-32 and the SHA-256 of the file.
    std::vector<uint8_t> rom;
    ASSERT_NO_FATAL_FAILURE(declare_cart(&rom));
    ASSERT_EQ(rom.size(), 0x8000u);
    ASSERT_NO_FATAL_FAILURE(enter_scratch());
  }
  int run(const std::string &script, std::string *err) { return LauncherScriptRun::run(script, "", err); }
  static std::string at(float x, float y) {
    char b[64];
    snprintf(b, sizeof b, "click:%d,%d", (int)x, (int)y);
    return b;
  }
};

TEST_F(BrowserRun, ACartridgeTypedIntoTheBuiltInBrowserIsVerified) {
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string browser_png = keep + "/launcher_builtin_browser.png", card_png = keep + "/launcher_game_card.png";
  std::filesystem::remove(browser_png);
  std::filesystem::remove(card_png);
  std::string err;
  // Where the buttons are: the card's browse button, then the browser's
  // finish button (the launcher's end closes the browser unanswered).
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  EXPECT_EQ(ui_item("game/state").shows, "No ROM loaded");
  const float bx = ui_item_middle("game/browse").x, by = ui_item_middle("game/browse").y;
  ASSERT_GT(bx, 0) << err;
  ASSERT_EQ(run("size:900x700;wait:3;" + at(bx, by) + ";wait:3;quit", &err), 1) << err;
  EXPECT_FALSE(g_picker.open);
  ASSERT_GT(ui_item_middle("browser/finish").x, 0) << err;
  const float fx = ui_item_middle("browser/finish").x, fy = ui_item_middle("browser/finish").y;
  // The pick itself: browse, type the path, shoot the browser, finish.
  const std::string script = "size:900x700;wait:3;" + at(bx, by) + ";wait:3;text:" + cart_ + ";wait:3;shot:" +
                             browser_png + ";" + at(fx, fy) + ";wait:3;shot:" + card_png + ";quit";
  ASSERT_EQ(run(script, &err), 1) << err;
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified") << err;
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), cart_ + "\n");  // remembered for the next start
  EXPECT_TRUE(launcher_shot_ok(browser_png)) << err;
  EXPECT_TRUE(launcher_shot_ok(card_png)) << err;
}


// The Settings page's Browse buttons ask through the same pick requests as
// every other picker: with no desktop dialog helper installed the shader's
// Browse opens the built-in browser, and the file typed there becomes the
// shader.
TEST_F(BrowserRun, TheShaderBrowseButtonOpensTheBuiltInBrowser) {
  config_.shader_presets_offered = 1;
  const std::string shader = tmp_.path + "/mine.glsl";
  ASSERT_TRUE(write_text_file(shader, "void main() {}\n"));
  std::string err;
  ASSERT_EQ(run("size:900x700;wait:3;quit", &err), 1) << err;
  const UiItem &settings = ui_item("header", kViewSettings);
  const float sx = (settings.min.x + settings.max.x) / 2, sy = (settings.min.y + settings.max.y) / 2;
  ASSERT_GT(sx, 0) << err;
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;quit", &err), 1) << err;
  const float bx = ui_item_middle("settings/shader/browse").x, by = ui_item_middle("settings/shader/browse").y;
  ASSERT_GT(bx, 0) << "no shader Browse button on the Settings page\n" << err;
  ui_items_forget("browser/");
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;" + at(bx, by) + ";wait:3;quit", &err), 1) << err;
  EXPECT_GT(ui_item_middle("browser/finish").x, 0) << "the built-in browser did not open\n" << err;
  EXPECT_EQ(err.find("no desktop file dialog"), std::string::npos) << err;
  const float fx = ui_item_middle("browser/finish").x, fy = ui_item_middle("browser/finish").y;
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string png = keep + "/launcher_shader_browser.png";
  std::filesystem::remove(png);
  ASSERT_EQ(run("size:900x700;wait:3;" + at(sx, sy) + ";wait:3;" + at(bx, by) + ";wait:3;text:" + shader +
                    ";wait:3;shot:" + png + ";" + at(fx, fy) + ";wait:3;quit",
                &err),
            1)
      << err;
  EXPECT_NE(std::string(settings_.shader_path).find("mine.glsl"), std::string::npos) << settings_.shader_path << "\n" << err;
  EXPECT_TRUE(launcher_shot_ok(png)) << err;
}

int no_generation(const char *, char *, size_t, char *, size_t, LauncherProgressFn, void *) { return 0; }

// The game card of a host that offers the rebuild (as the game rebuild host
// does inside its source tree) with a save file: the NATIVE BUILD section is
// counted in the card's layout, so the save row stays in sight at 1100x760
// (no scrolling) and the art shrinks instead.
TEST_F(BrowserRun, TheSaveRowStaysInSightBesideTheRebuildSection) {
  const std::string save = tmp_.path + "/game.srm";
  ASSERT_TRUE(write_text_file(save, "save"));
  config_.save_path = save.c_str();
  config_.rebuild_services = 1;
  config_.generate_offered = 1;
  config_.generate = no_generation;
  config_.rebuild_label = "Generate & rebuild…";
  config_.rebuild_note = "Regenerates sources with the local tarvex SDK, then quits and rebuilds via a helper so the "
                         "running executable is not replaced while it runs. You must legally own this ROM.";
  for (const char *size : {"1100x760", "1280x1100"}) {
    SCOPED_TRACE(size);
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(size, "%dx%d", &w, &h), 2);
    ui_items_forget("save/");
    std::string err;
    ASSERT_EQ(LauncherScriptRun::run(std::string("size:") + size + ";wait:4;quit", cart_.c_str(), &err), 1) << err;
    EXPECT_EQ(ui_item("game/state").shows, "ROM verified") << err;
    // The footer takes the window's last 92 pixels; the save row's Clear
    // button lies above it, inside the card's visible part.
    const float clear_y = ui_item_middle("save/clear").y;
    EXPECT_GT(clear_y, 0) << err;
    EXPECT_LT(clear_y + 15, h - 92) << "the save row is below the fold";
  }
}

int tools_found() { return 1; }
int tools_missing() { return 0; }
int g_rebuilds = 0;
int quick_rebuild(const char *in, char *out, size_t cap, char *, size_t, LauncherProgressFn, void *) {
  snprintf(out, cap, "%s", in);
  ++g_rebuilds;
  return 1;
}

using Shot = RgbShot;

// The game card as the game rebuild host offers it inside its source tree
// (the build tools step, the rebuild note, a save file), with no desktop
// dialog helper: at 900x700 and at the smallest size the window allows (a
// smaller size asked for is held at 820x600) every control of the card lies
// inside the card's visible part, whole, with the tools found and with them
// missing (their step's controls then open from "Build tools…").
class CardLayoutRun : public BrowserRun {
 protected:
  void SetUp() override {
    BrowserRun::SetUp();
    if (IsSkipped()) return;
    save_ = tmp_.path + "/game.srm";
    ASSERT_TRUE(write_text_file(save_, "save"));
    config_.save_path = save_.c_str();
    config_.rebuild_services = 1;
    config_.generate_offered = 1;
    config_.generate = quick_rebuild;
    config_.rebuild_label = "Generate & rebuild…";
    config_.rebuild_note = "Regenerates sources with the local tarvex SDK, then quits and rebuilds via a helper so "
                           "the running executable is not replaced while it runs. You must legally own this ROM.";
    config_.toolchain_services = 1;
    config_.subtitle = "(USA)";  // the card's Region row, as the game's host gives it
  }
  std::string save_;
};

TEST_F(CardLayoutRun, EveryControlOfTheCardStaysInsideItAtTheSmallestSize) {
  const std::string keep = std::filesystem::path(work_->saved).string();
  for (auto ready : {tools_found, tools_missing}) {
    config_.toolchain_ready = ready;
    for (const char *size : {"900x700", "640x480"}) {
      const bool smallest = std::string(size) == "640x480";
      SCOPED_TRACE(std::string(size) + (ready() ? ", tools found" : ", tools missing"));
      const std::string png = keep + "/launcher_card_" + size + (ready() ? "_tools.png" : "_no_tools.png");
      ui_items_forget("");
      std::string err;
      ASSERT_EQ(LauncherScriptRun::run(std::string("size:") + size + ";wait:4;shot:" + png + ";quit", cart_.c_str(),
                                       &err),
                1)
          << err;
      Shot shot;
      ASSERT_TRUE(shot.load(png)) << err;
      EXPECT_EQ(shot.w, smallest ? 820 : 900);
      EXPECT_EQ(shot.h, smallest ? 600 : 700);
      EXPECT_EQ(ui_item("game/state").shows, "ROM verified") << err;
      EXPECT_EQ(ui_item("game/tools").shows, ready() ? "Build tools ready" : "Build tools needed");
      const UiItem card = ui_item("game/card");
      ASSERT_GT(card.max.y, card.min.y) << err;
      EXPECT_EQ(ui_item("game/card/scroll").shows, "fits") << "the card needs a scroll bar";
      std::vector<const char *> controls = {"game/browse", "game/browse/builtin", "game/rebuild", "save/import",
                                            "save/clear"};
      if (!ready()) controls.push_back("game/tools/open");
      for (const char *id : controls) {
        const UiItem &c = ui_item(id);
        SCOPED_TRACE(id);
        ASSERT_GT(c.max.x, c.min.x) << "not drawn";
        EXPECT_GE(c.min.x, card.min.x);
        EXPECT_GE(c.min.y, card.min.y);
        EXPECT_LE(c.max.x, card.max.x - 8) << "cut at the card's right edge (or under a scroll bar)";
        EXPECT_LE(c.max.y, card.max.y - 8) << "below the card's visible part";
      }
    }
  }
}

// The card's and the Game page's texts: the build tools are "ready" (the ok
// colour) when they resolve, and right after a successful rebuild when they
// were reported missing; the "Start at fighter" combo shows its longest
// choice whole (the text ends clear of the arrow button); a disabled PLAY
// never carries the keyboard ring, not even after the footer's focus key
// and a move, while an enabled one does.
const char *const kStartLabels[] = {"Off (start with the first fight)", "Harbor 1: Dockhand Vell",
                                    "Skyreach 3: Sable"};
const RecompRuntimeUiItem kStartRow[1] = {
    {"kvl.start", "Cheats", "Start at fighter", nullptr, kUiKindChoice, 0, 2, 1, kStartLabels, 3, nullptr}};
int start_get(void *, const RecompRuntimeUiItem *, int32_t *out) {
  *out = 0;
  return 1;
}
int start_set(void *, const RecompRuntimeUiItem *, int32_t) { return 1; }
const GameMenuCallbacks kStartCallbacks = {nullptr, start_get, start_set, nullptr, nullptr, nullptr};

TEST_F(CardLayoutRun, BuildToolsAreReadyAfterASuccessfulRebuild) {
  config_.toolchain_ready = tools_found;
  std::string err;
  ASSERT_EQ(LauncherScriptRun::run("size:1100x880;wait:3;quit", cart_.c_str(), &err), 1) << err;
  EXPECT_EQ(ui_item("game/tools").shows, "Build tools ready") << err;
  // Missing at the start; the rebuild (no relaunch here) ran with them.
  config_.toolchain_ready = tools_missing;
  config_.rebuild = quick_rebuild;
  config_.rebuild_offered = 1;
  ASSERT_EQ(LauncherScriptRun::run("size:1100x880;wait:3;quit", cart_.c_str(), &err), 1) << err;
  EXPECT_EQ(ui_item("game/tools").shows, "Build tools needed") << err;
  g_rebuilds = 0;
  ASSERT_EQ(LauncherScriptRun::run("size:1100x880;wait:3;item:game/rebuild;wait:30;quit", cart_.c_str(), &err), 1)
      << err;
  EXPECT_EQ(g_rebuilds, 2) << "the generation and the rebuild ran\n" << err;
  EXPECT_EQ(ui_item("game/tools").shows, "Build tools ready") << err;
}

TEST_F(CardLayoutRun, TheLongestChoiceShowsWhole) {
  config_.menu_items = kStartRow;
  config_.menu_item_count = 1;
  config_.menu_callbacks = &kStartCallbacks;
  const std::string png = std::filesystem::path(work_->saved).string() + "/launcher_game_page.png";
  std::string err;
  ASSERT_EQ(LauncherScriptRun::run("size:900x700;view:game;wait:3;shot:" + png + ";quit", cart_.c_str(), &err), 1)
      << err;
  ASSERT_EQ(ui_items("game/combos").size(), 1u) << err;
  const UiItem combo = ui_items("game/combos")[0];  // the combo's frame, without its label
  Shot shot;
  ASSERT_TRUE(shot.load(png)) << err;
  // The preview's text: the light pixels of the frame left of its arrow
  // button (a square as high as the frame).
  const int y0 = (int)combo.min.y + 2, y1 = (int)combo.max.y - 2;
  const int arrow = (int)(combo.max.x - (combo.max.y - combo.min.y));
  int last = -1;
  for (int x = (int)combo.min.x; x < arrow; ++x)
    for (int y = y0; y < y1; ++y) {
      const unsigned char *px = shot.at(x, y);
      if (px[0] + px[1] + px[2] > 3 * 150) last = x;
    }
  ASSERT_GT(last, 0) << "no preview text";
  EXPECT_GE(arrow - last, 8) << "the preview runs into the arrow button: cut";
}

TEST_F(CardLayoutRun, ADisabledPlayCarriesNoKeyboardRing) {
  env_.Set("RUR_NAV_ALWAYS", "1");
  config_.rom_check = tarvex_rom_loader_check;
  // The theme's ring is cyan (its green far above its red) over the purple
  // button and backdrop, whose green stays low: a pixel of the ring, even
  // dimmed as a disabled button draws it, shows that green.
  LauncherTheme theme;
  launcher_theme_for_system(&theme, "snes");
  ASSERT_GT(theme.focus_ring.g - theme.focus_ring.r, 0.5f);
  ASSERT_LT(theme.accent.g, 0.5f * theme.accent.b);
  const std::string keep = std::filesystem::path(work_->saved).string();
  const std::string text = tmp_.path + "/notarom.sfc";
  ASSERT_TRUE(write_text_file(text, "I am not a ROM :)\n"));
  struct Case {
    const char *name;
    const char *start;   // the game file handed in at start-up, or none
    std::string script;  // after the first frames
    bool ring;
  } cases[] = {
      {"PLAY enabled", cart_.c_str(), "", true},
      // A file the loader refuses, named by rom.cfg or the command line.
      {"a refused file at start-up", text.c_str(), "", false},
      {"a refused file, then the focus key", text.c_str(), "key:Backspace;wait:3;", false},
      // A pick the loader refuses after a good one.
      {"PLAY disabled by a refused pick", cart_.c_str(),
       "item:game/browse/builtin;wait:3;text:" + text + ";wait:3;item:browser/finish;wait:3;", false},
      // No game file: Backspace (the footer's focus key), then a move.
      {"PLAY disabled from the start", nullptr, "key:Backspace;wait:3;key:Down;wait:3;", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    remove((tmp_.path + "/rom.cfg").c_str());
    const std::string png = keep + "/launcher_play_" + std::to_string(&c - cases) + ".png";
    std::string err;
    ASSERT_EQ(LauncherScriptRun::run("size:900x700;wait:3;" + c.script + "wait:3;shot:" + png + ";quit",
                                     c.start, &err),
              1)
        << err;
    EXPECT_EQ(ui_item("game/state").shows == "ROM verified", c.ring) << ui_item("game/state").shows;
    Shot shot;
    ASSERT_TRUE(shot.load(png)) << err;
    const UiItem play = ui_item("play");
    ASSERT_GT(play.max.x, play.min.x) << err;
    // The ring runs 2 pixels outside the button: count its pixels along its
    // top and bottom edges.
    int hits = 0, seen = 0;
    for (int x = (int)play.min.x + 10; x < (int)play.max.x - 10; ++x)
      for (int y : {(int)play.min.y - 3, (int)play.min.y - 2, (int)play.max.y + 1, (int)play.max.y + 2}) {
        const unsigned char *px = shot.at(x, y);
        hits += px[1] >= 100 && px[1] > px[0] + 60;
        ++seen;
      }
    if (c.ring) {
      EXPECT_GT(hits, seen / 4) << "the ring is missing on an enabled PLAY";
    } else {
      EXPECT_EQ(hits, 0) << "the ring stands on a disabled PLAY";
    }
  }
}

}  // namespace

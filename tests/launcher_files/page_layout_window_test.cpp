// This title's launcher (the real host hand-over, the game rebuild host's
// build section as it offers it inside its source tree, no desktop dialog
// helper) in a virtual X server at the smallest window it allows (820x600:
// a smaller size asked for is held there), each page in the states that
// bring out its messages: the dashboard, Settings, the controller page,
// the Game page, About, the Mods page (over the mod runtime's own provider,
// which this title's hook takes away), the online pages (over a stand-in
// netplay service), the built-in browser and the set-up wizard. Every
// control lies inside its page: nothing runs past a window's or a table
// column's edge, and only a page's own body (or modal) scrolls, the
// dashboard's nothing at all; a message longer than the room left is cut
// there (whole in its tooltip) rather than pushing controls out of sight.
// The pages are also drawn at 820x1200, where the long pages lay out all
// they hold, and no control is cut at that width either. A disabled PLAY
// is drawn as the other disabled buttons are. The shots are kept in the
// test's build folder (launcher_page_*.png).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/launcher_handover.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_items.h"
#include "launcher/ui/launcher_theme.h"
#include "mods/mod_runtime.h"
#include "support/rgb_shot.h"
#include "support/write_fault.h"
#include "title/host_contract.h"
#include "../launcher_platform/launcher_run_fixture.h"
#include "../launcher_online/fake_netplay.h"
#include "../mods/mods_fixture.h"

// As in the launcher's other window tests: D-Bus (loaded by SDL) and Mesa's
// software driver keep allocations past exit that the leak checker cannot
// attribute; the driver is held loaded so that its own stay attributable.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace page_layout {

[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

// The generator's answer for the run: its error text, or success.
const char *g_generate_error = nullptr;
int generate(const char *in, char *out, size_t out_cap, char *err, size_t cap, LauncherProgressFn, void *) {
  if (g_generate_error) {
    snprintf(err, cap, "%s", g_generate_error);
    return 0;
  }
  snprintf(out, out_cap, "%s", in);
  return 1;
}
// A cartridge with 12 bytes of save RAM, the size of the save an import here
// brings in (the test cartridge itself has none).
int twelve_bytes_of_save_ram(const char *, uint32_t *size, char *, size_t) {
  *size = 12;
  return 1;
}
int tools_found() { return 1; }
int tools_missing() { return 0; }
int update_offered(char *installed, size_t icap, char *latest, size_t lcap) {
  snprintf(installed, icap, "%s", "cmake-clang-v1.2");
  snprintf(latest, lcap, "%s", "cmake-clang-v1.3");
  return 1;
}

const char kTwoLines[] = "tarvex generate failed (exit 2).\nSee the log for the reason.";
// As the game rebuild host words a generator's failure: its exit, its hint,
// its first error lines and its log.
const char kLong[] =
    "tarvex generate failed (exit 2).\nThe generator stopped at the first function it could not translate.\n"
    "error: unknown opcode at 00:8123\nerror: giving up\nLog: /home/player/korvalen/build/release/tarvex-codegen.log";

using Picture = RgbShot;

class TitlePages : public LauncherScriptRun {
 protected:
  TitlePages() : LauncherScriptRun("page_layout") {}
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(enter_scratch());
    config_path_ = tmp_.path + "/config.ini";
    ASSERT_TRUE(write_text_file(config_path_, "[General]\n"));
    g_game = &kGameHost;
    ParseConfigFile(config_path_.c_str());
    PrepareLauncherSettings(&settings_, &config_, config_path_.c_str(), 0);
    std::vector<uint8_t> rom;
    ASSERT_NO_FATAL_FAILURE(declare_cart(&rom));  // the test cartridge's identity in the host's place
    config_.system_name = "SUPER NINTENDO";
    config_.system_id = nullptr;
    save_ = tmp_.path + "/saves/save.srm";
    std::filesystem::create_directories(tmp_.path + "/saves");
    config_.save_path = save_.c_str();
    config_.rebuild_services = 1;
    config_.generate_offered = 1;
    config_.generate = generate;
    config_.generate_check = nullptr;  // the stand-in generator takes any file
    config_.generate_done_status = "Sources generated. Rebuild manually, then relaunch.";
    config_.rebuild_label = "Generate & rebuild…";
    config_.rebuild_note = "Regenerates sources with the local tarvex SDK, then quits and rebuilds via a helper so "
                           "the running executable is not replaced while it runs. You must legally own this ROM.";
    config_.rebuild = nullptr;
    config_.rebuild_offered = 0;
    config_.toolchain_services = 1;
    config_.toolchain_ready = tools_found;
    config_.toolchain_update_check = nullptr;
    config_.setup_required = config_.setup_required_again = 0;
    g_generate_error = nullptr;
    shots_ = std::filesystem::path(work_->saved).string();
  }
  void TearDown() override {
    LauncherScriptRun::TearDown();
    g_game = nullptr;
    Tarvex::state() = Tarvex::Runtime{};
  }
  // One run: the script after the first frames, at `size`, ending with a
  // shot kept as launcher_page_<name>.png; the registry holds its last frame.
  void run_page(const std::string &name, const char *size, const std::string &script, const char *game,
                std::string *err) {
    png_ = shots_ + "/launcher_page_" + name + ".png";
    std::filesystem::remove(png_);
    ui_items_forget("");
    ASSERT_EQ(LauncherScriptRun::run(std::string("size:") + size + ";wait:4;" + script + "wait:4;shot:" + png_ +
                                         ";quit",
                                     game, err),
              1)
        << *err;
  }
  std::string save_, shots_, png_;
  bool no_game_ = false;
};

// Drawn in the last frame (an item of a list, or one whose rectangle the
// page sets itself, has no frame).
bool drawn(const UiItem &i) { return (i.frame == -1 || i.frame == ui_item("page/fit").frame) && i.max.x > i.min.x; }

// The page's own record: nothing cut, nothing scrolling but the body (and
// on the dashboard not even that), no modal left open.
void expect_page_whole(bool body_scrolls) {
  const std::string fit = ui_item("page/fit").shows;
  const bool body_only = fit.rfind("scrolls: body (", 0) == 0 && fit.find(';') == std::string::npos;
  EXPECT_TRUE(fit == "fits" || (body_scrolls && body_only)) << fit;
  EXPECT_EQ(ui_item("modal/fit").shows, "") << "a modal stayed open: " << ui_item("modal/fit").label;
}

// A control inside a rectangle (whole, 8 pixels clear of its right and
// bottom edges: the card's padding, or a scroll bar's width).
void expect_inside(const char *id, const UiItem &c, const UiItem &in, bool vertical = true) {
  SCOPED_TRACE(id);
  ASSERT_TRUE(drawn(c)) << "not drawn";
  EXPECT_GE(c.min.x, in.min.x);
  EXPECT_LE(c.max.x, in.max.x - 8) << "cut at the right edge (or under a scroll bar)";
  if (!vertical) return;
  EXPECT_GE(c.min.y, in.min.y);
  EXPECT_LE(c.max.y, in.max.y - 8) << "below the visible part";
}

// ---- The dashboard's card ----------------------------------------------------

struct CardCase {
  const char *name;
  std::function<void()> set_up;        // the run's host answers and files
  const char *game;                    // "cart": the test cartridge; null: none
  std::string script;
  std::vector<const char *> controls;  // besides the two browse buttons, the rebuild and the save row
  const char *error, *status;          // the whole message each line stands for, or null
};

TEST_F(TitlePages, TheCardKeepsEveryControlAndMessageInSight) {
  const std::string text = tmp_.path + "/notarom.sfc", other = tmp_.path + "/other.srm";
  ASSERT_TRUE(write_text_file(text, "I am not a ROM :)\n"));
  ASSERT_TRUE(write_text_file(other, "another save"));
  std::unique_ptr<ScopedWriteHook> hook;
  const LauncherSramSizeFn host_sram_size = config_.sram_size;
  const std::string failed_import = "item:save/import;wait:3;text:" + other + ";wait:3;item:browser/finish;wait:3;";
  auto with_save = [this]() { ASSERT_TRUE(write_text_file(save_, "save")); };
  const uint32_t own_crc = config_.expected_crc32;
  const CardCase cases[] = {
      {"ROM verified", with_save, "cart", "", {}, nullptr, nullptr},
      // The longest state line: a cartridge this build plays though it is not its own ROM.
      {"a cartridge the build does not recognize",
       [&]() {
         with_save();
         config_.expected_crc32 = own_crc ^ 1;
       },
       "cart", "", {"game/state"}, nullptr, nullptr},
      {"the failed rebuild's two-line error",
       [&]() {
         with_save();
         g_generate_error = kTwoLines;
       },
       "cart", "item:game/rebuild;wait:20;", {}, kTwoLines, nullptr},
      {"a longer error than the card has room for",
       [&]() {
         with_save();
         g_generate_error = kLong;
       },
       "cart", "item:game/rebuild;wait:20;", {}, kLong, nullptr},
      {"a failed import",
       [&]() {
         with_save();
         config_.sram_size = twelve_bytes_of_save_ram;
         hook = std::make_unique<ScopedWriteHook>("saves/save.srm", [](PlatformWriteStep s, const std::string &,
                                                                       const std::string &) {
           return FailStep(PlatformWriteStep::kPublish, s);
         });
       },
       "cart", failed_import, {}, "The chosen save could not be imported; the old save was kept.", nullptr},
      {"the status of a finished generation, then a failed clear",
       [&]() {
         with_save();
         hook = std::make_unique<ScopedWriteHook>("save.srm.bak", [](PlatformWriteStep s, const std::string &,
                                                                     const std::string &) {
           return FailStep(PlatformWriteStep::kCreate, s);
         });
       },
       "cart", "item:game/rebuild;wait:20;item:save/clear;wait:3;", {},
       "The save file could not be backed up; it was kept unchanged.",
       "Sources generated. Rebuild manually, then relaunch."},
      {"a file the loader refuses", with_save, "notarom", "", {}, nullptr, nullptr},
      {"no game file and no save", nullptr, nullptr, "", {}, nullptr, nullptr},
      {"the build tools missing",
       [&]() {
         with_save();
         config_.toolchain_ready = tools_missing;
       },
       "cart", "", {"game/tools/open"}, nullptr, nullptr},
      {"a build tools update offered",
       [&]() {
         with_save();
         config_.toolchain_update_check = update_offered;
       },
       "cart", "", {"game/tools/open"}, nullptr, nullptr},
  };
  for (const CardCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(save_);
    std::filesystem::remove(save_ + ".bak");
    std::filesystem::remove(tmp_.path + "/rom.cfg");
    config_.toolchain_ready = tools_found;
    config_.toolchain_update_check = nullptr;
    config_.expected_crc32 = own_crc;
    config_.sram_size = host_sram_size;
    g_generate_error = nullptr;
    hook.reset();
    if (c.set_up) c.set_up();
    const char *game = !c.game ? nullptr : std::string(c.game) == "cart" ? cart_.c_str() : text.c_str();
    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_page("card_" + std::to_string(&c - cases), "640x480", c.script, game, &err));
    hook.reset();
    Picture shot;
    ASSERT_TRUE(shot.load(png_)) << err;
    EXPECT_EQ(shot.w, 820);
    EXPECT_EQ(shot.h, 600);
    expect_page_whole(false);
    if (std::string(c.name) == "a cartridge the build does not recognize") {
      EXPECT_EQ(ui_item("game/state").shows, "ROM not recognized: plays without native code or mods");
    }
    const UiItem card = ui_item("game/card");
    ASSERT_TRUE(drawn(card)) << err << ui_item("page/fit").frame << " " << card.frame;
    EXPECT_EQ(ui_item("game/card/scroll").shows, "fits") << "the card needs a scroll bar";
    std::vector<const char *> controls = {"game/browse", "game/browse/builtin", "game/rebuild", "save/import",
                                          "save/clear"};
    controls.insert(controls.end(), c.controls.begin(), c.controls.end());
    for (const char *id : controls) expect_inside(id, ui_item(id), card);
    // Nothing on the card stands over another thing.
    const char *const parts[] = {"game/state", "game/browse", "game/browse/builtin", "game/error", "game/build/help",
                                 "game/tools", "game/tools/open", "game/rebuild", "game/status", "save/import",
                                 "save/clear"};
    for (const char *const *a = parts; a != std::end(parts); ++a)
      for (const char *const *b = a + 1; b != std::end(parts); ++b) {
        const UiItem &x = ui_item(*a), &y = ui_item(*b);
        if (!drawn(x) || !drawn(y)) continue;
        EXPECT_TRUE(x.max.x <= y.min.x || y.max.x <= x.min.x || x.max.y <= y.min.y || y.max.y <= x.min.y)
            << *a << " overlaps " << *b;
      }
    // Each message is on the card, whole; only the long error is cut, at a
    // character after its second line, and ends in "…".
    for (auto [id, whole] : {std::pair<const char *, const char *>{"game/error", c.error}, {"game/status", c.status}}) {
      SCOPED_TRACE(id);
      const UiItem &line = ui_item(id);
      if (!whole) {
        EXPECT_FALSE(drawn(line)) << line.shows;
        continue;
      }
      expect_inside(id, line, card);
      const std::string shown = line.shows, full = whole;
      if (whole != kLong) {
        EXPECT_EQ(shown, full);
        continue;
      }
      ASSERT_GT(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), "…") << shown;
      EXPECT_EQ(full.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
      EXPECT_GT(shown.size(), full.find('\n') + 4) << "not even the first line is whole: " << shown;
    }
  }
}

// ---- The other pages and the modals ------------------------------------------

struct PageCase {
  const char *name;
  std::function<void()> set_up;  // the run's host answers
  std::string script;
  bool body_scrolls;                // a page longer than the smallest window
  std::vector<const char *> lists;  // the registry lists of its controls
  const char *modal;                // the modal open over it, or null
};

// The controls of a list drawn in the last frame (lists keep no frame: a
// page refills its own each frame it draws).
std::vector<UiItem> list_controls(const char *list) {
  std::vector<UiItem> out;
  for (const UiItem &i : ui_items(list))
    if (i.max.x > i.min.x && i.label != "##panel") out.push_back(i);
  return out;
}

TEST_F(TitlePages, EveryPageKeepsItsControlsInside) {
  ASSERT_TRUE(write_text_file(save_, "save"));
  // The wizard opens at the start of a run without a game file.
  auto setup = [this](int (*ready)(), LauncherUpdateCheckFn update) {
    return [this, ready, update] {
      no_game_ = true;
      config_.setup_required = config_.setup_required_again = 1;
      config_.toolchain_ready = ready;
      config_.toolchain_update_check = update;
    };
  };
  // The Mods page over the mod runtime's own provider (this title's hook
  // takes it away) with one package for the game, and the ROM patch section.
  ModsRoot mods;
  std::vector<uint8_t> rom;
  ASSERT_TRUE(platform_read_file(cart_, &rom, 1 << 20));
  std::string manifest = manifest_head("demo.pack", "1.0", sha256_hex(rom));
  manifest += "group = \"Sound\"\ndescription = \"Brighter battle music for every fight of the harbor.\"\n";
  mods.add("demo.pack", "1.0", manifest);
  auto with_mods = [&] {
    Tarvex::state() = Tarvex::Runtime{};
    std::string error;
    ASSERT_TRUE(Tarvex::mod_runtime_initialize(mods.root(), kGameId, sha256_hex(rom), &error)) << error;
    config_.mod_provider = Tarvex::mod_runtime_launcher_provider();
    config_.rom_patch_offered = 1;
  };
  // The online pages over a stand-in netplay service (no traffic): a
  // connected server with lobbies, players and chat, then a room of four.
  FakeNet net;
  net.connected = 1;
  net.lobbies = {lobby("a1", "Evening race", 1, 2), lobby("a2", "Speedrun practice with the harbor regulars", 2, 4, 1),
                 lobby("lan:10.0.0.9:7790", "Living room", 1, 2)};
  NetplayOnlinePlayer zed{};
  np_set(zed.name, "Zed");
  np_set(zed.account_id, "acct-z");
  zed.in_lobby = zed.hosting = 1;
  net.online = {zed};
  NetplayChatMessage hello{};
  np_set(hello.author, "Zed");
  np_set(hello.text, "anyone up for a race? bring your best fighter, the harbor stage is open");
  hello.serial = 1;
  net.server_chat = net.lobby_chat = {hello};
  net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo", 0, 0, 0, 42), member(2, "Cy", 1, 0, 0, 87)};
  net.room_size = 4;
  auto with_netplay = [&](bool room) {
    return [&, room] {
      config_.netplay_enabled = 1;
      config_.netplay = &net.table;
      net.in_room = net.is_host = room;
      np_set(settings_.netplay_name, "Ann");
    };
  };
  const PageCase cases[] = {
      {"mods", with_mods, "item:header/4;wait:4;", true, {}, nullptr},
      {"netplay mode", with_netplay(false), "view:netplay_mode;wait:4;", true, {}, nullptr},
      {"online", with_netplay(false), "view:netplay;wait:4;", true, {}, nullptr},
      {"lobby room", with_netplay(true), "view:lobby;wait:4;", true, {}, nullptr},
      {"settings", nullptr, "view:settings;wait:4;", true, {"display", "audio", "hotkeys"}, nullptr},
      {"controller", nullptr, "view:controller;wait:4;", true, {"controller_binds"}, nullptr},
      {"controller waiting for a key", nullptr, "view:controller;wait:4;capbtn:4;wait:3;", true,
       {"controller_binds"}, nullptr},
      {"game options", nullptr, "view:game;wait:4;", true, {"game/combos"}, nullptr},
      {"about", nullptr, "view:about;wait:4;", false, {}, nullptr},
      {"the built-in browser", nullptr, "item:game/browse/builtin;wait:4;", false, {}, "##builtin_picker_modal"},
      {"the built-in browser's error", nullptr,
       "item:game/browse/builtin;wait:4;text:/no/such/file.sfc;wait:2;item:browser/finish;wait:4;", false, {},
       "##builtin_picker_modal"},
      {"the set-up wizard's build tools", setup(tools_missing, nullptr), "", false, {}, "First-run setup"},
      {"the set-up wizard's tools update", setup(tools_found, update_offered), "", false, {}, "First-run setup"},
  };
  for (const char *size : {"640x480", "820x1200"}) {
    const bool smallest = std::string(size) == "640x480";
    for (const PageCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + size);
      config_.setup_required = config_.setup_required_again = 0;
      config_.toolchain_ready = tools_found;
      config_.toolchain_update_check = nullptr;
      no_game_ = false;
      config_.mod_provider = nullptr;
      config_.rom_patch_offered = 0;
      config_.netplay_enabled = 0;
      config_.netplay = nullptr;
      if (c.set_up) c.set_up();
      std::filesystem::remove(tmp_.path + "/rom.cfg");
      std::string err;
      ASSERT_NO_FATAL_FAILURE(run_page(std::string("page_") + std::to_string(&c - cases) + (smallest ? "" : "_tall"),
                                       size, c.script, no_game_ ? nullptr : cart_.c_str(), &err));
      Picture shot;
      ASSERT_TRUE(shot.load(png_)) << err;
      EXPECT_EQ(shot.w, 820);
      EXPECT_EQ(shot.h, smallest ? 600 : 1200);
      const UiItem page = ui_item("page/fit");
      if (c.modal) {
        EXPECT_NE(ui_item("modal/fit").label.find(c.modal), std::string::npos) << ui_item("modal/fit").label;
        const std::string fit = ui_item("modal/fit").shows;
        EXPECT_TRUE(fit == "fits" || (fit.rfind("scrolls: ", 0) == 0 && fit.find(';') == std::string::npos)) << fit;
        continue;
      }
      expect_page_whole(c.body_scrolls);
      for (const char *list : c.lists) {
        const std::vector<UiItem> controls = list_controls(list);
        // At the smallest size a panel out of sight draws nothing.
        if (!smallest) {
          EXPECT_FALSE(controls.empty()) << list << ": nothing drawn";
        }
        for (const UiItem &i : controls) expect_inside((std::string(list) + ": " + i.label).c_str(), i, page, false);
      }
    }
  }
}

// ---- PLAY ---------------------------------------------------------------------

// The mean colour of a strip across the top of a button, inside its border
// and above its label: three rows, so that each strip holds one row of the
// backdrop's scanlines.
void button_fill(const Picture &shot, const UiItem &b, float out[3]) {
  shot.mean((int)b.min.x + 10, (int)b.min.y + 2, (int)b.max.x - 10, (int)b.min.y + 5, out);
}

// Without a game file PLAY is disabled, as the save row's Clear (no save
// yet) and the rebuild are: it is drawn as they are, in the button colour
// faded as they fade, with no call-to-action gradient around or on it.
TEST_F(TitlePages, ADisabledPlayLooksLikeTheOtherDisabledButtons) {
  float clear[3], rebuild[3], play[3], enabled[3];
  std::string err;
  ASSERT_NO_FATAL_FAILURE(run_page("play_disabled", "900x700", "", nullptr, &err));
  Picture shot;
  ASSERT_TRUE(shot.load(png_)) << err;
  ASSERT_EQ(ui_item("save/clear").shows, "disabled");
  ASSERT_EQ(ui_item("game/rebuild").shows, "disabled");
  ASSERT_TRUE(drawn(ui_item("play"))) << err;
  button_fill(shot, ui_item("save/clear"), clear);
  button_fill(shot, ui_item("game/rebuild"), rebuild);
  button_fill(shot, ui_item("play"), play);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(clear[c], rebuild[c], 8) << "the two disabled buttons differ";
    EXPECT_NEAR(play[c], clear[c], 10) << "the disabled PLAY is not drawn as the disabled Clear is";
  }
  // An enabled PLAY keeps its own look.
  ASSERT_NO_FATAL_FAILURE(run_page("play_enabled", "900x700", "", cart_.c_str(), &err));
  ASSERT_TRUE(shot.load(png_)) << err;
  button_fill(shot, ui_item("play"), enabled);
  EXPECT_GT(enabled[2] - clear[2], 60) << "an enabled PLAY looks disabled";
}

}  // namespace page_layout

namespace page_layout {

// ---- Tooltips and keys ----------------------------------------------------------

// A tooltip wraps inside the window, at its smallest size too: the native
// build's "(?)" beside its heading stands near the right edge of the card,
// and a disabled PLAY's reason at the bottom right. Every rectangle a
// tooltip takes while it shows is inside.
TEST_F(TitlePages, TooltipsStayInsideTheWindow) {
  std::filesystem::remove(tmp_.path + "/rom.cfg");
  ui_items("tooltips").clear();
  std::string err;
  ASSERT_NO_FATAL_FAILURE(
      run_page("tooltips", "640x480", "hover:game/build/help;wait:4;hover:play;wait:4;", nullptr, &err));
  const std::vector<UiItem> shown = ui_items("tooltips");
  ASSERT_FALSE(shown.empty()) << "no tooltip was shown\n" << err;
  float right_most = 0, lowest = 0;
  for (const UiItem &tip : shown) {
    EXPECT_GE(tip.min.x, 0);
    EXPECT_GE(tip.min.y, 0);
    EXPECT_LE(tip.max.x, 820) << "past the window's right edge";
    EXPECT_LE(tip.max.y, 600) << "past the window's bottom edge";
    right_most = std::max(right_most, tip.max.x);
    lowest = std::max(lowest, tip.max.y);
  }
  EXPECT_GT(right_most, 600) << "the help's tooltip was not shown";
  EXPECT_GT(lowest, 500) << "PLAY's tooltip was not shown";
}

// The keys move the navigation cursor from control to control as a
// keyboard player expects: Down and Up to the nearest control that way, in
// whichever panel it stands (never a whole card or the player area as one
// stop), Tab to the next control in the order the page draws them. Each
// stop is one control, and each key a new stop.
TEST_F(TitlePages, KeysMoveFromControlToControl) {
  ASSERT_TRUE(write_text_file(save_, "save"));
  const struct {
    const char *name;
    std::string script;
    size_t stops;
    size_t first_in_body;  // the stops from this one on lie in the page's body
  } cases[] = {
      {"Down to PLAY, then Up through the card and the player area", "key:down;key:up;key:up;key:up;", 4, 1},
      {"Tab from < Back into the Settings page's panels, then Down",
       "view:settings;wait:3;key:tab;key:tab;key:tab;key:down;key:down;", 5, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ui_items("nav/moves").clear();
    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_page("keys_" + std::to_string(&c - cases), "640x480", c.script, cart_.c_str(), &err));
    const std::vector<UiItem> stops = ui_items("nav/moves");
    const UiItem body = ui_item("page/fit");
    EXPECT_EQ(stops.size(), c.stops) << "a key moved the cursor nowhere";
    for (size_t i = 0; i < stops.size(); i++) {
      SCOPED_TRACE("stop " + std::to_string(i) + " in " + stops[i].shows);
      const UiItem &s = stops[i];
      EXPECT_LE(s.max.y - s.min.y, 60) << "the cursor rings a whole panel";
      EXPECT_LE(s.max.x - s.min.x, 400) << "the cursor rings a whole panel";
      if (i >= c.first_in_body) {
        EXPECT_GE(s.min.y, body.min.y) << "not a control of the page";
        EXPECT_LE(s.max.y, body.max.y) << "not a control of the page";
      }
      for (size_t j = 0; j < i; j++)
        EXPECT_FALSE(s.min.x == stops[j].min.x && s.min.y == stops[j].min.y) << "back at stop " << j;
    }
  }
}

// A hotkey given another's key: the Settings page says which key was taken
// from which hotkey, under the grid and inside the page, and the game's file
// holds the key once.
TEST_F(TitlePages, TheHotkeysPanelSaysWhichKeyWasTaken) {
  std::string err;
  ASSERT_NO_FATAL_FAILURE(
      run_page("hotkey_taken", "820x1200", "view:settings;wait:4;caphk:10;wait:2;key:F12;wait:4;", cart_.c_str(), &err));
  const UiItem note = ui_item("hotkeys/note");
  EXPECT_EQ(note.shows, "F12 was Rewind's key: Rewind is now unbound.") << err;
  expect_inside("hotkeys/note", note, ui_item("page/fit"));
  const std::string file = read_text_file(config_path_);
  EXPECT_NE(file.find("ToggleRenderer = F12\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Rewind = None\n"), std::string::npos) << file;
}

// Escape and Backspace leave a page for the dashboard, as its "< Back"
// does; on the dashboard they leave nothing (and the launcher stays open to
// the script's end).
TEST_F(TitlePages, EscapeAndBackspaceLeaveAPage) {
  ui_items("page/views").clear();
  std::string err;
  ASSERT_NO_FATAL_FAILURE(run_page("back", "640x480",
                                   "view:settings;wait:1;key:escape;wait:1;view:settings;wait:1;key:backspace;wait:1;"
                                   "view:game;wait:1;key:escape;wait:1;view:game;wait:1;key:backspace;wait:1;"
                                   "view:about;wait:1;key:escape;wait:1;view:controller;wait:1;key:backspace;wait:1;"
                                   "key:escape;wait:1;key:backspace;wait:1;",
                                   cart_.c_str(), &err));
  std::vector<std::string> views = ui_item_labels("page/views");
  if (!views.empty() && views.front() == "0") views.erase(views.begin());  // the dashboard the run opened on
  EXPECT_EQ(views, (std::vector<std::string>{"1", "0", "1", "0", "10", "0", "10", "0", "11", "0", "2", "0"}))
      << "a page was not left, or the dashboard was\n" << err;
}

}  // namespace page_layout

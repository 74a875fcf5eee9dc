// The controller page of each console's profile in a virtual X server: the
// page draws the rows its binding store holds for a player with a stored
// pad profile (or keyboard bindings) from fixture files, and the debug
// script keeps one screenshot per console under the build folder's
// tests/launcher_controls/console_shots/.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>

#include "launcher/launcher_backend.h"
#include "launcher/binds/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_items.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "mods/mod_provider.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"
#include "../launcher_platform/x_window_fixture.h"

// As the frame-loop test: D-Bus and Mesa's software driver keep allocations
// the leak checker cannot attribute.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }
namespace {
[[maybe_unused]] void *const s_mesa_driver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

const char kGuid[] = "03000000aabb00000000000000000000";

// A mod provider with one enabled feature that takes camera input: the
// page then shows the NES store's 3D camera keys.
int feature_count(void *) { return 1; }
int feature_get(void *, int index, RecompLauncherCModFeature *out) {
  if (index != 0) return 0;
  snprintf(out->id, sizeof out->id, "voxel");
  out->enabled = 1;
  out->camera_input = 1;
  return 1;
}

struct Console {
  const char *tag;          // screenshot name
  const char *system_name;  // picks the profile
  const char *file;         // binding file name
  const char *file_text;
  const char *pad_store;    // input.ini beside it, or null
  int source;               // player 1: 1 keyboard, 2 gamepad with kGuid
  bool camera;
  // Cells the page draws: (row kind 0 key, 1 second key, 2 pad, 3 camera), input, text.
  struct Cell {
    int row, input;
    const char *text;
  } cells[4];
};

const Console kConsoles[] = {
    {"psx_pad", "PLAYSTATION", "keybinds.ini", "[player1]\ncross = C, Space\n",
     "[gamepads]\n03000000aabb00000000000000000000 = Arcade Stick\n[mapping]\nls_up = lefty-\n"
     "[mapping.03000000aabb00000000000000000000]\ndeadzone = 22\ncross = rightshoulder\n",
     2, false, {{2, 6, "rightshoulder"}, {2, 4, "y"}, {0, 6, "C"}, {1, 6, "Space"}}},
    {"psx_keys", "PLAYSTATION", "keybinds.ini", "[player1]\ncross = C, Space\nl1 = q, Mouse2\n", nullptr, 1, false,
     {{0, 6, "C"}, {1, 6, "Space"}, {1, 8, "Mouse2"}, {0, 4, "A"}}},
    {"n64", "NINTENDO 64", "input.cfg", "kb.A.0=key:4\npad.A.0=button:2\n",
     "[gamepads]\n03000000aabb00000000000000000000 = Wired Pad\n[mapping.03000000aabb00000000000000000000]\n"
     "c_up = righty+\n",
     2, false, {{0, 0, "A"}, {2, 10, "righty+"}, {2, 0, "a"}, {0, 2, "Left Shift"}}},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini",
     "[player1]\na = K\n[zapper]\nmouse = true\ncrosshair = true\n[camera]\nzoom_in = E\n", nullptr, 1, true,
     {{0, 4, "K"}, {0, 0, "Up"}, {3, 6, "E"}, {3, 0, "Keypad 8"}}},
    {"genesis", "SEGA GENESIS", "settings.ini", "[input.p1]\npad.A = axis:0:-\nkey.C = 9\n", nullptr, 2, false,
     {{2, 4, "leftx-"}, {2, 0, "dpup"}, {0, 6, "F"}, {0, 7, "Return"}}},
    {"gb", "GAME BOY", "runtime_prefs.ini", "volume=3\nkeyboard.a.1=key:44\nkeyboard.select.0=key:29\n", nullptr, 1,
     false, {{0, 7, "Z"}, {0, 4, "(unbound)"}, {1, 4, "Space"}, {1, 0, "W"}}},
};

void PrintTo(const Console &c, std::ostream *os) { *os << c.tag; }

class ConsolePages : public LauncherXTest, public ::testing::WithParamInterface<Console> {
 protected:
  // One run of the frame loop on the console's controller page at w x h
  // (a smaller size is held at the smallest, 820x600), from its fixture
  // files in a scratch folder, ending with a shot to `png`; the model it
  // drew.
  std::unique_ptr<LauncherModel> run_page(const Console &c, int w, int h, const std::string &png) {
    TempDir dir("lc_console_page");
    CwdGuard cwd;
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
    const std::string binds = dir.path + "/" + c.file;
    EXPECT_TRUE(write_text_file(binds, c.file_text));
    if (c.pad_store) {
      EXPECT_TRUE(write_text_file(dir.path + "/input.ini", c.pad_store));
    }
    unlink(png.c_str());
    ui_items("controller_binds").clear();  // a grid of another console's page

    RecompLauncherCModProvider provider;
    memset(&provider, 0, sizeof provider);
    provider.feature_count = feature_count;
    provider.feature_get = feature_get;
    RecompLauncherCConfig config = snes_config();
    config.system_name = c.system_name;
    config.keybinds_path = binds.c_str();
    if (c.camera) config.mod_provider = &provider;
    LauncherSettings settings{};
    settings.player_source[0] = c.source;
    if (c.source == 2) {
      snprintf(settings.pad_guid[0], sizeof settings.pad_guid[0], "%s", kGuid);
      settings.pad_index[0] = 0;
    }
    auto model = std::make_unique<LauncherModel>();
    build_model(model.get(), config, &settings);
    LauncherModel *m = model.get();
    EXPECT_EQ(m->settings.player_source[0], c.source);

    env_.Set("RUR_TEST_HIDDEN", "1");
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    env_.Set("RUR_SCRIPT", ("size:" + size + ";view:controller;wait:4;shot:" + png + ";quit").c_str());
    LauncherPlatform platform{};
    EXPECT_TRUE(launcher_platform_open(&platform, "Korvalen", w, h));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    launcher_binds_load(m, nullptr, binds.c_str());
    LauncherTheme theme;
    launcher_theme_for_system(&theme, nullptr);
    launcher_backend_run(&platform, m, &theme);
    launcher_platform_close(&platform);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    model->host.mod_provider = nullptr;  // the provider lived in this call
    return model;
  }
  static std::string shot_path(const char *name) {
    const std::string shots = std::string(KVL_BINARY_DIR) + "/tests/launcher_controls/console_shots";
    mkdir(shots.c_str(), 0755);
    return shots + "/" + name + ".png";
  }
};

TEST_P(ConsolePages, TheControllerPageShowsTheStoresRows) {
  if (IsSkipped()) return;
  const Console &c = GetParam();
  const std::string png = shot_path(c.tag);
  const std::unique_ptr<LauncherModel> model = run_page(c, 1580, 1190, png);
  ASSERT_FALSE(HasFailure());
  LauncherModel *m = model.get();

  for (const Console::Cell &cell : c.cells) {
    const char *shown = cell.row == 0   ? m->key_labels[0][cell.input]
                        : cell.row == 1 ? m->key2_labels[0][cell.input]
                        : cell.row == 2 ? m->pad_labels[0][cell.input]
                                        : m->camera_labels[cell.input];
    EXPECT_STREQ(shown, cell.text) << c.tag << " row " << cell.row << " input " << cell.input;
  }
  // The PlayStation pad's name comes from its stored profile.
  if (c.source == 2 && !strcmp(c.system_name, "PLAYSTATION")) {
    EXPECT_STREQ(m->pad_name[0], "Arcade Stick");
  }
  struct stat st{};
  ASSERT_EQ(stat(png.c_str(), &st), 0) << png;
  EXPECT_GT(st.st_size, 10000) << png;
}

// At the smallest window every console's page keeps its controls whole:
// nothing runs past a window's or a binding grid column's edge, only the
// page body scrolls, and every key button lies inside the page.
TEST_P(ConsolePages, TheControllerPageIsWholeAtTheSmallestWindow) {
  if (IsSkipped()) return;
  const Console &c = GetParam();
  const std::string png = shot_path((std::string(c.tag) + "_smallest").c_str());
  run_page(c, 820, 600, png);
  ASSERT_FALSE(HasFailure());
  const UiItem page = ui_item("page/fit");
  const std::string fit = page.shows;
  EXPECT_TRUE(fit == "fits" || (fit.rfind("scrolls: body (", 0) == 0 && fit.find(';') == std::string::npos)) << fit;
  EXPECT_LE(page.max.x, 820);
  for (const UiItem &b : ui_items("controller_binds")) {
    EXPECT_GE(b.min.x, page.min.x) << b.label;
    EXPECT_LE(b.max.x, page.max.x - 8) << b.label << ": cut at the page's right edge (or under its scroll bar)";
  }
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsolePages, ::testing::ValuesIn(kConsoles),
                         [](const ::testing::TestParamInfo<Console> &i) { return std::string(i.param.tag); });

}  // namespace

// PLAY in the launcher of an own-ROM build, with the host's mod step as the
// check PLAY runs before the launcher closes: a plan the mod runtime refuses
// keeps the launcher open with the reason over the page, and a package
// copied into the mods folder while the launcher is open is in the plan
// that PLAY commits. Dear ImGui frames without a renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/desktop_api.h"
#include "host/host_mods.h"
#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_launch_commit.h"
#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_shell.h"
#include "mods/mod_runtime_entry.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string sha256_text(const std::string &bytes) {
  uint8_t d[32];
  sha256_compute(bytes.data(), bytes.size(), d);
  std::string out;
  char pair[3];
  for (uint8_t b : d) {
    snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// A package of one feature, on by default, for the game and ROM given; the
// lines after it (plug-ins, resources) follow its feature table.
std::string manifest(const std::string &id, const std::string &game, const std::string &sha, const std::string &more) {
  return "format_version = 1\nid = \"" + id + "\"\nversion = \"1.0\"\nname = \"Demo\"\n\n[[target]]\ngame_id = \"" + game +
         "\"\nrom_sha256 = \"" + sha + "\"\n\n[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n" + more;
}

class LauncherPlayCheck : public testing::Test {
 protected:
  void SetUp() override {
    // The game file the launcher verifies (by CRC-32 and SHA-1, as the host
    // declares it) and the mod catalog serves (by SHA-256).
    std::string data(32768, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 5 + 1);
    rom_ = dir_.path + "/game.sfc";
    ASSERT_TRUE(write_text_file(rom_, data));
    sha_ = sha256_text(data);
    config_.expected_crc32 = recompui_crc32_compute(data.data(), data.size());
    config_.crc32_declared = 1;
    uint8_t d[20];
    recompui_sha1_compute(data.data(), data.size(), d);
    recompui_sha1_hex(d, sha1_);
    sha1_entry_ = sha1_;
    config_.sha1_list = &sha1_entry_;
    config_.sha1_count = 1;
    config_.play_check = HostModsPlayCheck;
    game_.game_id = "korvalen-usa";
    game_.rom_sha256 = sha_.c_str();
    tarvex_run_dir_set(dir_.path.c_str());
    root_ = dir_.path + "/mods/preloaded";
    launcher_frame().job = &job_;
  }
  void TearDown() override {
    if (job_.thread.joinable()) job_.thread.join();
    launcher_frame().job = nullptr;
    snes_mod_runtime_turn_off_c();
    desktop_run_set_mods(nullptr);
    tarvex_run_dir_set(nullptr);
  }
  void add(const std::string &id, const std::string &text) {
    fs::create_directories(root_ + "/packages/" + id + "/1.0");
    ASSERT_TRUE(write_text_file(root_ + "/packages/" + id + "/1.0/manifest.toml", text));
  }
  // Start-up's mod step for this title, then the launcher on the game file.
  void open_launcher() {
    HostStartMods(&game_);
    ASSERT_TRUE(desktop_run().g_mods_ready) << snes_mod_runtime_last_error_c();
    build_model(model_.get(), config_, nullptr, rom_.c_str());
    ASSERT_TRUE(launcher_model_can_launch(model_.get()));
    frames_.frame(draw_);
  }
  // Whether the last frame drew the refusal over the page (its title bar).
  static bool refusal_shown() {
    return launcher_frames::all_drawn_text().find("Thegamecannotstart") != std::string::npos;
  }
  // PLAY pressed; what the mod step printed meanwhile.
  std::string press_play() {
    testing::internal::CaptureStderr();
    frames_.click("play", draw_);
    return testing::internal::GetCapturedStderr();
  }

  TempDir dir_{"launcher_play_check"};
  std::string rom_, sha_, root_;
  char sha1_[41] = "";
  const char *sha1_entry_ = nullptr;
  DesktopGameDescriptor game_{};
  RecompLauncherCConfig config_ = snes_config();
  LauncherModCommitJob job_;
  std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
  launcher_frames::LauncherFrames frames_;
  std::function<void()> draw_ = [this] { draw_ui(model_.get(), &frames_.theme, 900); };
};

// Two packages of this ROM claim one plug-in the program does not hold: the
// plan is refused, the launcher stays (no action) and shows why over the
// page until OK closes it; with the package taken out, PLAY starts the game.
TEST_F(LauncherPlayCheck, ARefusedPlanKeepsTheLauncherOpenWithTheReason) {
  add("a.pack", manifest("a.pack", "korvalen-usa", sha_, "[[plugin]]\nfeature = \"music\"\nid = \"no.such.plugin\"\n"));
  add("b.pack", manifest("b.pack", "korvalen-usa", sha_, ""));
  open_launcher();
  const std::string err = press_play();
  EXPECT_EQ(model_->action, kActionNone);
  EXPECT_NE(err.find("mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n"), std::string::npos)
      << err;
  EXPECT_EQ(ui_item("modal/fit").label, "The game cannot start");
  EXPECT_TRUE(refusal_shown());
  const std::string shown = launcher_frames::all_drawn_text();
  for (const char *words : {"Themodplanwasrefused:", "a.pack/music:plugin:no.such.plugin:",
                            "Theexecutabledoesnotprovidethistrustedplugin.", "/mods/preloaded/packages:"})
    EXPECT_NE(shown.find(words), std::string::npos) << words << " in " << shown;
  // The reason stays over the page, frame after frame.
  for (int i = 0; i < 5; i++) frames_.frame(draw_);
  EXPECT_EQ(ui_item("modal/fit").label, "The game cannot start");
  EXPECT_EQ(model_->action, kActionNone);
  frames_.click("play_refusal/ok", draw_);
  EXPECT_FALSE(refusal_shown());
  // The player takes the package out of the folder and presses PLAY again.
  fs::remove_all(root_ + "/packages/a.pack");
  const std::string again = press_play();
  EXPECT_EQ(model_->action, kActionPlay);
  EXPECT_NE(again.find("mods: 1 package enabled (b.pack)\n"), std::string::npos) << again;
  // Start-up does not commit the plan a second time once the launcher closed.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HostCommitMods(rom_.c_str(), nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The launcher opens on an empty mods folder; a package copied in while it
// is open is found by the commit at PLAY, and one for another ROM beside it
// is left off without stopping the game.
TEST_F(LauncherPlayCheck, APackageCopiedInWhileTheLauncherIsOpenIsInThePlan) {
  open_launcher();
  add("late.pack", manifest("late.pack", "korvalen-usa", sha_, ""));
  add("other.pack", manifest("other.pack", "other-game", sha_, ""));
  const std::string err = press_play();
  EXPECT_EQ(model_->action, kActionPlay);
  EXPECT_FALSE(refusal_shown());
  EXPECT_NE(err.find("mods: left off other.pack@1.0 for this run: it is made for other-game, ROM SHA-256 " + sha_ + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("mods: 1 package enabled (late.pack), 1 left off\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("none installed"), std::string::npos) << err;
  const std::string saved = read_text_file(root_ + "/state.toml");
  EXPECT_NE(saved.find("package_id = \"late.pack\"\nid = \"music\"\nenabled = true"), std::string::npos) << saved;
  // The package left off stays on in the selection.
  EXPECT_NE(saved.find("package_id = \"other.pack\"\nid = \"music\"\nenabled = true"), std::string::npos) << saved;
}

}  // namespace

// The prepare job over the game rebuild host's own callbacks, in a scratch
// project tree with a stand-in generator and cmake: the launcher model
// built from the descriptor the host wired generates from the player's
// ROM on the worker, chains the rebuild (the build folder is known) and
// ends with the relaunch action and the rebuild script as the program to
// start next. The game card over that descriptor, with the fields the
// hand-over sets, in each state a chosen file can give: what it says, PLAY,
// and "Generate & rebuild…" with its reason, and a job the generator would
// refuse that never starts and leaves rom.cfg and disc.cfg alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/codegen_host.h"
#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/launcher_items.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_dashboard_periphery.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "services/rom_image_verify.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// Reports two phases, writes its arguments down and succeeds.
const char kGenerator[] = R"(import os, sys
with open(os.environ["PREP_GEN_ARGS"], "w") as fh:
    fh.write("\n".join(sys.argv[1:]) + "\n")
print('{"event":"phase","phase":"scan","pct":0.25}')
print('{"event":"phase","message":"Writing the tree","pct":0.9}')
)";

// A scratch project tree the rebuild host finds, with a stand-in generator
// and cmake; the working directory (where the setup cache files land) and
// the program's folder are scratch folders of their own.
class PrepareChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    program_dir_before_ = lm_program_dir();
    lm_set_program_dir(program_dir_.path.c_str());
    root_ = tmp_.path + "/proj";
    build_ = root_ + "/build";
    const std::string bin = tmp_.path + "/bin";
    for (const std::string &d : {bin, root_, root_ + "/tools", root_ + "/tools/recomp", root_ + "/generated",
                                 root_ + "/generated/config"})
      ASSERT_TRUE(platform_make_dir(d)) << d;
    ASSERT_TRUE(write_text_file(root_ + "/tools/recomp/recomp.py", kGenerator));
    ASSERT_TRUE(write_text_file(root_ + "/generated/CMakeLists.txt", "# marker\n"));
    ASSERT_TRUE(write_text_file(bin + "/cmake", "#!/bin/sh\nexit 0\n"));
    ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0755), 0);
    const char *path = getenv("PATH");
    env_.Set("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    env_.Set("TARVEX_PROJECT_ROOT", root_.c_str());
    env_.Set("TARVEX_BUILD_DIR", build_.c_str());
    env_.Set("VELMORA_TOOLCHAIN_DIR", nullptr);
    env_.Set("VELMORA_TOOLCHAIN_CACHE", (tmp_.path + "/cache").c_str());
    env_.Set("PREP_GEN_ARGS", (tmp_.path + "/gen_args").c_str());
    tarvex_exe_path_override((tmp_.path + "/elsewhere/game").c_str());
  }
  void TearDown() override {
    launcher_job_join();
    tarvex_exe_path_override(nullptr);
    codegen_host_reset();
    lm_set_program_dir(program_dir_before_.c_str());
  }
  // The descriptor as the rebuild host wires it for a build that expects a
  // ROM of `expected_size` bytes (0: any).
  RecompLauncherCConfig Wire(uint64_t expected_size = 0) {
    CodegenHostConfig host{};
    host.display_name = "Korvalen";
    host.cmake_target = "game";
    host.exe_name = "game";
    host.built_tree = "";
    host.expected_size = expected_size;
    RecompLauncherCConfig launcher = snes_config();
    tarvex_codegen_host_apply(&launcher, &host);
    EXPECT_EQ(launcher.rebuild_services, 1);
    return launcher;
  }
  // Runs the job the model started to its end, every step polled.
  void RunJob(LauncherModel *m) {
    while (m->job_running) launcher_model_poll_prepare_disc(m);
    launcher_job_join();
  }
  // The cache files a job start writes, in both their homes.
  std::string CacheFiles() const {
    std::string out;
    for (const std::string &dir : {tmp_.path, program_dir_.path})
      for (const char *name : {"rom.cfg", "disc.cfg"})
        if (file_exists(dir + "/" + name)) out += dir + "/" + name + ": " + read_text_file(dir + "/" + name);
    return out;
  }
  void RemoveCacheFiles() const {
    for (const std::string &dir : {tmp_.path, program_dir_.path})
      for (const char *name : {"rom.cfg", "disc.cfg"}) remove((dir + "/" + name).c_str());
  }

  TempDir tmp_{"prep_chain"};
  TempDir program_dir_{"prep_chain_program"};
  ScopedEnv env_;
  CwdGuard cwd_;
  std::string program_dir_before_, root_, build_;
};

TEST_F(PrepareChain, TheHostsGeneratorRunsOnTheWorkerAndTheRebuildEndsWithRelaunch) {
  const std::string rom = tmp_.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, std::string(0x8000, '\x5a')));
  RecompLauncherCConfig launcher = Wire();
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), launcher, nullptr, rom.c_str());
  ASSERT_TRUE(m->job_host);
  ASSERT_NE(m->host.generate, nullptr);

  testing::internal::CaptureStderr();
  launcher_model_start_prepare_disc(m.get(), m->rom_path);
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->status_text, "Generating sources…");
  bool saw_rebuild = false;
  while (m->job_running) {
    launcher_model_poll_prepare_disc(m.get());
    saw_rebuild = saw_rebuild || strcmp(m->status_text, "Scheduling rebuild…") == 0;
  }
  launcher_job_join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saw_rebuild) << err;
  EXPECT_EQ(m->action, kActionRelaunch) << m->error_text << "\n" << err;
  EXPECT_STREQ(m->status_text, "Build complete — restarting…");
  EXPECT_EQ(std::string(m->prepared_output), build_ + "/recomp_deferred_rebuild.sh");
  EXPECT_TRUE(file_exists(build_ + "/recomp_deferred_rebuild.sh"));
  // The generator got the player's ROM.
  EXPECT_NE(read_text_file(tmp_.path + "/gen_args").find(rom), std::string::npos);
}

// The launcher's card states. The descriptor is the one the rebuild host
// wires for a build expecting a 64 KiB ROM, with what the hand-over adds:
// the ROM loader's check, a file it takes playing without native code or
// mods, and the identity of the ROM an own-ROM build was generated from
// (the default build declares none). For each chosen file: the card's
// line, PLAY, "Generate & rebuild…" and the reason its tooltip gives, and
// whether its job starts and names the file in rom.cfg and disc.cfg (a file
// the generator would refuse starts nothing and writes neither).
TEST_F(PrepareChain, TheCardSaysHowEachFilePlaysAndTheRebuildRefusesBeforeItsJob) {
  std::string own(0x10000, '\0');
  for (size_t i = 0; i < own.size(); ++i) own[i] = (char)(i >> 8);
  std::string other64(0x10000, '\0');  // the right size, another game
  for (size_t i = 0; i < other64.size(); ++i) other64[i] = (char)(i * 7);
  const struct File {
    const char *name;
    std::string bytes;
  } files[] = {
      {"own.sfc", own},
      {"other.sfc", other64},
      {"io_cart.sfc", std::string(0x8000, '\0')},  // a 32 KiB cartridge the loader plays
      {"notarom.sfc", "I am not a ROM :)\n"},
  };
  for (const File &f : files) ASSERT_TRUE(write_text_file(tmp_.path + "/" + f.name, f.bytes)) << f.name;
  uint8_t own_sha[32];
  sha256_compute(reinterpret_cast<const uint8_t *>(own.data()), own.size(), own_sha);
  const uint32_t own_crc = recompui_crc32_compute(own.data(), own.size());
  const char *const kWrongSize = "Wrong ROM: 32768 bytes, expected 65536 (not this game's ROM).";
  const char *const kRefused = "Failed to load rom: rom to small (18 bytes)";
  const char *const kUnrecognizedPlays = "ROM not recognized: plays without native code or mods";
  enum Build { kOwnRom, kDefault, kStrict };  // kStrict: a host that plays only what it recognizes
  const struct Case {
    Build build;
    const char *file;  // null: none chosen
    bool play;
    const char *state;
    const char *rebuild_blocker;  // null: "Generate & rebuild…" enabled
    // Started past the button, the job runs (and names the file in rom.cfg
    // and disc.cfg): the generator takes the file (it judges the identity
    // itself).
    bool job_runs;
  } cases[] = {
      {kOwnRom, "own.sfc", true, "ROM verified", nullptr, true},
      {kOwnRom, "other.sfc", true, kUnrecognizedPlays, "Select a verified ROM first", true},
      {kOwnRom, "io_cart.sfc", true, kUnrecognizedPlays, kWrongSize, false},
      {kOwnRom, "notarom.sfc", false, kRefused, kRefused, false},
      {kOwnRom, nullptr, false, "No ROM loaded", "Select a verified ROM first", false},
      {kDefault, "other.sfc", true, "ROM not recognized", nullptr, true},
      {kDefault, "io_cart.sfc", true, "ROM not recognized", kWrongSize, false},
      {kDefault, "notarom.sfc", false, kRefused, kRefused, false},
      {kDefault, nullptr, false, "No ROM loaded", "Select a verified ROM first", false},
      {kStrict, "other.sfc", false, "ROM not recognized", "Select a verified ROM first", true},
  };
  launcher_frames::LauncherFrames frames("snes");
  for (const Case &c : cases) {
    const std::string path = c.file ? tmp_.path + "/" + c.file : "";
    SCOPED_TRACE(std::string(c.build == kOwnRom ? "own-ROM build, " : c.build == kDefault ? "default build, " : "strict host, ") +
                 (c.file ? c.file : "no file"));
    RemoveCacheFiles();
    RecompLauncherCConfig config = Wire(0x10000);
    // This title's program carries its generated code: it asks for no set-up.
    config.setup_required = config.setup_required_again = 0;
    config.rom_check = tarvex_rom_loader_check;
    config.unrecognized_rom_plays = c.build != kStrict;
    if (c.build != kDefault) {
      config.expected_crc32 = own_crc;
      config.crc32_declared = 1;
      config.sha256_list = &own_sha;
      config.sha256_count = 1;
    }
    auto m = std::make_unique<LauncherModel>();
    build_model(m.get(), config, nullptr, c.file ? path.c_str() : nullptr);
    auto draw = [&] { draw_ui(m.get(), &frames.theme, 900); };
    frames.frame(draw, 900, 1200);
    frames.frame(draw, 900, 1200);
    EXPECT_EQ(ui_item("game/state").shows, c.state);
    EXPECT_EQ(launcher_model_can_launch(m.get()) != 0, c.play);
    EXPECT_EQ(launcher_model_bios_blocks_play(m.get()), 0);
    EXPECT_EQ(ui_item("game/rebuild").shows, c.rebuild_blocker ? "disabled" : "enabled");
    const char *blocker = build_blocker(m.get());
    EXPECT_STREQ(blocker ? blocker : "(none)", c.rebuild_blocker ? c.rebuild_blocker : "(none)");
    if (c.rebuild_blocker) {
      // Hovered, the disabled button shows the reason (the glyphs it drew).
      ImGui::GetIO().MousePos = ui_item_middle("game/rebuild");
      frames.frame(draw, 900, 1200);
      frames.frame(draw, 900, 1200);
      std::string want = c.rebuild_blocker;
      want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
      EXPECT_EQ(launcher_frames::drawn_text("##Tooltip_00"), want);
      ImGui::GetIO().MousePos = ImVec2(-1, -1);
    }
    if (!c.file) continue;
    // The job, as the set-up chain starts it past the button.
    testing::internal::CaptureStderr();
    launcher_model_start_prepare_disc(m.get(), m->rom_path);
    EXPECT_EQ(m->job_running != 0, c.job_runs);
    if (!c.job_runs) {
      EXPECT_STREQ(m->error_text, c.rebuild_blocker);
      EXPECT_EQ(CacheFiles(), "") << "a refused job writes no cache file";
    }
    RunJob(m.get());
    testing::internal::GetCapturedStderr();
    if (c.job_runs) {
      EXPECT_EQ(m->action, kActionRelaunch) << m->error_text;
      EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), path + "\n");
      EXPECT_EQ(read_text_file(tmp_.path + "/disc.cfg"), path + "\n");
    }
    codegen_host_reset();
  }
}

// A file that changed after it was chosen (now of another size) is asked
// about again when its job starts: the job is refused with the generator's
// reason and neither cache file is written, from the card's start and from
// the set-up chain's.
TEST_F(PrepareChain, AFileThatChangedSinceItWasChosenIsRefusedWhenItsJobStarts) {
  const std::string rom = tmp_.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, std::string(0x10000, '\x11')));
  RecompLauncherCConfig config = Wire(0x10000);
  config.rom_check = tarvex_rom_loader_check;
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), config, nullptr, rom.c_str());
  ASSERT_TRUE(build_can_start(m.get()));
  ASSERT_TRUE(write_text_file(rom, std::string(0x8000, '\x11')));
  const char *const kWrongSize = "Wrong ROM: 32768 bytes, expected 65536 (not this game's ROM).";
  launcher_model_start_prepare_disc(m.get(), m->rom_path);
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->error_text, kWrongSize);
  EXPECT_STREQ(build_blocker(m.get()), kWrongSize);
  EXPECT_EQ(CacheFiles(), "");
  // The set-up chain's start (the wizard's, past its buttons).
  ASSERT_TRUE(write_text_file(rom, std::string(0x10000, '\x11')));
  launcher_model_set_rom(m.get(), rom.c_str());
  ASSERT_TRUE(build_can_start(m.get()));
  ASSERT_TRUE(write_text_file(rom, std::string(0x8000, '\x11')));
  ASSERT_TRUE(host_toolchain_is_ready()) << "the chain goes on to the job only with the tools found";
  m->setup_enabled = 1;
  m->error_text[0] = 0;
  launcher_model_bios_play_generate(m.get());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->error_text, kWrongSize);
  EXPECT_EQ(CacheFiles(), "");
}

// The set-up wizard over the rebuild host's own toolchain checks: with the
// tools found already (a pack of v1.2) it opens on its toolchain page while
// the release server names a newer pack, offering the update and its skip,
// and goes to the media page once the update is skipped; with the pack up to
// date it opens on the media page.
TEST_F(PrepareChain, ReadyToolsOpenTheWizardOnTheirUpdateOnlyWhileOneIsOut) {
  const std::string pack = tmp_.path + "/pack", bin = tmp_.path + "/bin";
  ASSERT_TRUE(platform_make_dir(pack));
  ASSERT_TRUE(platform_make_dir(pack + "/bin"));
  ASSERT_TRUE(write_text_file(pack + "/bin/cmake", "#!/bin/sh\nexit 0\n"));
  ASSERT_EQ(chmod((pack + "/bin/cmake").c_str(), 0755), 0);
  ASSERT_TRUE(write_text_file(pack + "/velmora-toolchain.json", "{\"version\": \"v1.2\"}\n"));
  // Serves the release data for the latest-release address.
  ASSERT_TRUE(write_text_file(bin + "/curl", "#!/bin/sh\nout=\nwhile [ $# -gt 0 ]; do case \"$1\" in -o) out=$2; "
                                             "shift;; esac; shift; done\ncp \"$PREP_RELEASE\" \"$out\"\n"));
  ASSERT_EQ(chmod((bin + "/curl").c_str(), 0755), 0);
  const std::string release = tmp_.path + "/release.json";
  env_.Set("PREP_RELEASE", release.c_str());
  env_.Set("TARVEX_TOOLCHAIN_SERVER", "https://api.example");
  env_.Set("TARVEX_TOOLCHAIN_REPO", "velmora/toolchain");
  env_.Set("VELMORA_TOOLCHAIN_DIR", pack.c_str());
  launcher_frames::LauncherFrames frames("snes");
  for (const char *tag : {"v1.3", "v1.2"}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(write_text_file(release, std::string("{\"tag_name\": \"") + tag + "\"}\n"));
    RecompLauncherCConfig config = Wire();
    ASSERT_EQ(config.setup_required, 1);  // no generated tree: a first-run set-up
    ASSERT_EQ(config.toolchain_ready(), 1);
    auto m = std::make_unique<LauncherModel>();
    build_model(m.get(), config, nullptr, nullptr);
    ASSERT_TRUE(m->setup_open);
    auto draw = [&] { draw_setup_wizard_modal(m.get(), frames.theme); };
    frames.frame(draw);
    frames.frame(draw);
    auto shows = [](const char *label) {
      const std::vector<std::string> shown = ui_item_labels("periphery");
      return std::find(shown.begin(), shown.end(), label) != shown.end();
    };
    const bool update = std::string(tag) == "v1.3";
    EXPECT_EQ(shows("Toolchain update"), update);
    EXPECT_EQ(shows("Skip for now##tc_skip"), update);
    EXPECT_EQ(shows("Continue to launcher"), !update);  // the media page's finish
    EXPECT_STREQ(m->toolchain_installed_version, "v1.2");
    EXPECT_STREQ(m->toolchain_latest_version, tag);
    codegen_host_reset();
    if (!update) continue;
    launcher_model_skip_toolchain_update(m.get());
    frames.frame(draw);
    EXPECT_FALSE(shows("Toolchain update"));
    EXPECT_TRUE(shows("Continue to launcher"));
  }
}

}  // namespace

// The game card, the save row and the game options page drawn by Dear ImGui
// frames without a renderer: the card's three states from content identity,
// game-file picks remembered in rom.cfg, the save row's Import and Clear,
// and the option rows over the host's callbacks.
//
// Sections, in file order: The card and its game file; The save row; The
// options page; Memory cards, passwords, IPS patches and the MSU-1 offer.
#include <gtest/gtest.h>
#include <filesystem>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/model/launcher_ui_rows.h"
#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/ips_patch.h"
#include "launcher/model/launcher_model_game.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_game_page.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "services/rom_image_verify.h"
#include "support/launcher_frames.h"
#include "support/test_files.h"
#include "support/write_fault.h"
#include "../launcher_model/launcher_test_util.h"
#include "fake_pickers.h"

namespace {

class Card : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_pickers_reset();
    g_native_picker_failed = false;
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);  // rom.cfg lands here
    lm_set_program_dir(tmp_.path.c_str());
    model_ = std::make_unique<LauncherModel>();
    std::string data(32768, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
    good_ = tmp_.path + "/game.sfc";
    ASSERT_TRUE(write_text_file(good_, data));
    config_.expected_crc32 = recompui_crc32_compute(data.data(), data.size());
    config_.crc32_declared = 1;
  }
  void TearDown() override {
    ui_pick_set_platform(nullptr);
    g_picker = BuiltinPickerState{};
  }
  void build(const char *rom = nullptr) { build_model(model_.get(), config_, nullptr, rom); }
  void frame(float w = 900, float h = 800) {
    frames_.frame([&] { draw_ui(model_.get(), &theme_, (int)w); }, w, h);
  }
  void click(float x, float y) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();  // the frame after the press shows its result
  }
  launcher_frames::LauncherFrames frames_{"snes"};
  LauncherTheme &theme_ = frames_.theme;
  CwdGuard cwd_;
  TempDir tmp_{"game_card"};
  RecompLauncherCConfig config_ = snes_config();
  std::unique_ptr<LauncherModel> model_;
  std::string good_;
};

// ---- The card and its game file ----

TEST_F(Card, TheCardShowsTheThreeStatesOfContentIdentity) {
  const std::string unknown = tmp_.path + "/other.sfc";
  ASSERT_TRUE(write_text_file(unknown, std::string(32768, 'u')));
  const std::string folder = tmp_.path + "/a_folder.sfc";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  struct Case {
    const char *rom;
    const char *state;
    bool can_play;
  } cases[] = {
      {nullptr, "No ROM loaded", false},
      {good_.c_str(), "ROM verified", true},
      {unknown.c_str(), "ROM not recognized", false},
      {folder.c_str(), "ROM not recognized", false},  // unreadable: no size, no verdict
      {"/no/such/game.sfc", "ROM not recognized", false},
  };
  for (const Case &c : cases) {
    build(c.rom);
    frame();
    EXPECT_EQ(ui_item("game/state").shows, c.state) << (c.rom ? c.rom : "none");
    EXPECT_EQ(launcher_model_can_launch(model_.get()), c.can_play) << (c.rom ? c.rom : "none");
  }
  EXPECT_STREQ(model_->rom_size_label, "--");
  // The noun comes from the host.
  config_.media_noun = "Cartridge";
  build();
  frame();
  EXPECT_EQ(ui_item("game/state").shows, "No Cartridge loaded");
}

int quick_generate(const char *in, char *out, size_t cap, char *, size_t, LauncherProgressFn, void *) {
  snprintf(out, cap, "%s", in);
  return 1;
}

// The host hands the launcher its ROM loader's check: a file the loader
// refuses shows the loader's reason on the card, cannot be played and is
// never written to rom.cfg; one it takes is remembered when it passes the
// identity the build declares (or when the build declares none). The
// rebuild section (a host inside its source tree) takes the same word:
// "Generate & rebuild…" is disabled with the loader's reason for a refused
// file, and its job (started as the set-up chain starts it, past the
// button) writes rom.cfg and disc.cfg only for a file the loader takes.
TEST_F(Card, OnlyAFileTheLoaderTakesIsPlayableAndRememberedInRomCfg) {
  std::string dsp(32768, '\0');
  dsp[0x7FD5] = 0x20;  // LoROM
  dsp[0x7FD6] = 0x05;  // a DSP board the loader does not model on this map
  std::string matching(65536, '\0');
  for (size_t i = 0; i < matching.size(); ++i) matching[i] = (char)(i >> 8);
  const struct File {
    const char *name;
    std::string bytes;
  } files[] = {
      {"empty.sfc", ""},
      {"notarom.sfc", "I am not a ROM :)\n"},  // 18 bytes of text
      {"short.sfc", std::string(100, 'x')},
      {"cart.sfc", std::string(32768, '\0')},   // a plain 32 KiB cartridge
      {"dsp.sfc", dsp},
      {"korvalen.sfc", matching},
  };
  for (const File &f : files) ASSERT_TRUE(write_text_file(tmp_.path + "/" + f.name, f.bytes)) << f.name;
  struct Case {
    const char *file;
    bool identity;  // the build declares the matching image's identity
    const char *state;
    bool can_play, cached;
    bool can_build;  // "Generate & rebuild…" is enabled
    bool generates;  // the job starts and rom.cfg and disc.cfg name the file
  } cases[] = {
      {"empty.sfc", false, "Failed to load rom: rom to small (0 bytes)", false, false, false, false},
      {"notarom.sfc", false, "Failed to load rom: rom to small (18 bytes)", false, false, false, false},
      {"short.sfc", false, "Failed to load rom: rom to small (100 bytes)", false, false, false, false},
      {"cart.sfc", false, "ROM not recognized", true, true, true, true},
      {"dsp.sfc", false, "Failed to load rom: unsupported NEC DSP board (map=20, cartridge type=05)", false, false,
       false, false},
      {"notarom.sfc", true, "Failed to load rom: rom to small (18 bytes)", false, false, false, false},
      {"cart.sfc", true, "ROM not recognized", false, false, false, true},  // the generator judges it
      {"korvalen.sfc", true, "ROM verified", true, true, true, true},
  };
  for (const Case &c : cases) {
    const std::string path = tmp_.path + "/" + c.file;
    SCOPED_TRACE(std::string(c.file) + (c.identity ? " (identity declared)" : " (no identity)"));
    config_ = snes_config();
    config_.rom_check = tarvex_rom_loader_check;
    config_.rebuild_services = 1;
    config_.generate_offered = 1;
    config_.generate = quick_generate;
    config_.rebuild_label = "Generate & rebuild…";
    if (c.identity) {
      config_.expected_crc32 = recompui_crc32_compute(matching.data(), matching.size());
      config_.crc32_declared = 1;
    }
    remove((tmp_.path + "/rom.cfg").c_str());
    build();
    game_file_chosen(model_.get(), path.c_str());  // a pick, from the dialog or the built-in browser
    frame();
    EXPECT_EQ(ui_item("game/state").shows, c.state);
    EXPECT_EQ(launcher_model_can_launch(model_.get()) != 0, c.can_play);
    LauncherSettings settings{};
    launcher_model_commit(model_.get(), &settings);  // the launcher closing
    EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), c.cached ? path + "\n" : "");
    // Handed in at start-up (rom.cfg, the command line), the same verdict.
    build(path.c_str());
    frame();
    EXPECT_EQ(ui_item("game/state").shows, c.state);
    EXPECT_EQ(launcher_model_can_launch(model_.get()) != 0, c.can_play);
    // The rebuild section: the button, and its tooltip for a refused file.
    EXPECT_EQ(build_can_start(model_.get()), c.can_build);
    EXPECT_EQ(ui_item("game/rebuild").shows, c.can_build ? "enabled" : "disabled");
    const bool refused = std::string(c.state).rfind("Failed to load rom:", 0) == 0;
    if (refused) {
      ASSERT_NE(build_blocker(model_.get()), nullptr);
      EXPECT_STREQ(build_blocker(model_.get()), c.state);
    }
    remove((tmp_.path + "/rom.cfg").c_str());
    remove((tmp_.path + "/disc.cfg").c_str());
    launcher_model_start_prepare_disc(model_.get(), path.c_str());
    EXPECT_EQ(model_->job_running != 0, c.generates);
    if (!c.generates) {
      EXPECT_STREQ(model_->error_text, c.state);
    }
    while (model_->job_running) frame();  // every frame polls the job
    launcher_files_end();
    EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), c.generates ? path + "\n" : "");
    EXPECT_EQ(read_text_file(tmp_.path + "/disc.cfg"), c.generates ? path + "\n" : "");
  }
  // A refused pick after a good one leaves rom.cfg naming the good one.
  config_ = snes_config();
  config_.rom_check = tarvex_rom_loader_check;
  build();
  game_file_chosen(model_.get(), (tmp_.path + "/cart.sfc").c_str());
  game_file_chosen(model_.get(), (tmp_.path + "/empty.sfc").c_str());
  launcher_model_commit(model_.get(), nullptr);
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), tmp_.path + "/cart.sfc\n");
}

TEST_F(Card, TheBrowseButtonPicksAndAVerifiedRomIsRememberedInRomCfg) {
  build();
  frame();
  g_fake.result = 1;
  g_fake.answer = good_;
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  ASSERT_EQ(g_fake.calls.size(), 1u);
  EXPECT_EQ(g_fake.calls[0], "file|Select ROM|*.sfc,*.smc,*.fig,*.swc|SNES ROM (.sfc .smc .fig .swc)")
      << "the profile's list when the host gives none";
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified");
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), good_ + "\n");
  // A ROM that does not verify stays chosen but is not remembered.
  const std::string unknown = tmp_.path + "/other.sfc";
  ASSERT_TRUE(write_text_file(unknown, std::string(4096, 'u')));
  g_fake.answer = unknown;
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  EXPECT_EQ(ui_item("game/state").shows, "ROM not recognized");
  EXPECT_STREQ(model_->rom_path, unknown.c_str());
  EXPECT_EQ(read_text_file(tmp_.path + "/rom.cfg"), good_ + "\n");
  // A cancel changes nothing.
  g_fake.result = 0;
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  EXPECT_STREQ(model_->rom_path, unknown.c_str());
}

TEST_F(Card, WithoutADesktopPickerTheBuiltInBrowserAnswersTheCard) {
  g_fake.available = 0;
  build();
  frame();
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Select ROM");
  EXPECT_EQ(g_picker.filter_label, "SNES ROM (.sfc .smc .fig .swc)");
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", good_.c_str());
  builtin_picker_press_finish(false);
  EXPECT_FALSE(g_picker.open);
  frame();
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified");
}

TEST_F(Card, ANameTypedIntoTheBuiltInBrowserAndReturnChooseTheFile) {
  g_fake.available = 0;
  build();
  frame();
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  ASSERT_TRUE(g_picker.open);
  snprintf(g_picker.folder, sizeof g_picker.folder, "%s", tmp_.path.c_str());
  g_picker.selected[0] = 0;
  g_picker.focus_name = true;
  frame();  // the field takes the keyboard
  ImGuiIO &io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Enter] = 13;
  for (const char *c = "game.sfc"; *c; ++c) {
    io.AddInputCharacter((unsigned)*c);
    frame();
  }
  EXPECT_STREQ(g_picker.selected, "game.sfc");
  EXPECT_TRUE(g_picker.open);
  io.KeysDown[13] = true;
  frame();
  io.KeysDown[13] = false;
  frame();
  EXPECT_FALSE(g_picker.open) << g_picker.error;
  EXPECT_STREQ(model_->rom_path, good_.c_str());
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified");
}

TEST_F(Card, ADialogHelperThatFailsHandsThePickToTheBuiltInBrowser) {
  // The platform's own pickers, over an installed zenity that ends with an
  // error instead of answering.
  TempDir bin("broken_zenity");
  ASSERT_TRUE(write_text_file(bin.path + "/zenity", "#!/bin/sh\nexit 2\n"));
  ASSERT_EQ(chmod((bin.path + "/zenity").c_str(), 0755), 0);
  ScopedEnv path("PATH", bin.path.c_str());
  ui_pick_set_platform(nullptr);
  build();
  frame();
  EXPECT_EQ(g_picker_notice, nullptr);  // a helper is installed: no notice yet
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Select ROM");
  EXPECT_TRUE(g_native_picker_failed);
  EXPECT_STREQ(g_picker_notice, "The desktop file picker could not run.");
  snprintf(g_picker.selected, sizeof g_picker.selected, "%s", good_.c_str());
  builtin_picker_press_finish(false);
  frame();
  EXPECT_EQ(ui_item("game/state").shows, "ROM verified");
  // A helper that says cancel is the player's answer: no browser.
  g_native_picker_failed = false;
  ASSERT_TRUE(write_text_file(bin.path + "/zenity", "#!/bin/sh\nexit 1\n"));
  click(ui_item_middle("game/browse").x, ui_item_middle("game/browse").y);
  EXPECT_FALSE(g_picker.open);
  EXPECT_FALSE(g_native_picker_failed);
  EXPECT_STREQ(model_->rom_path, good_.c_str());
}

TEST_F(Card, TheGameFileRequestTakesItsStartPathFromTheRomOrTheHint) {
  build();
  const std::string hint = tmp_.path + "/hint.sfc";
  ASSERT_TRUE(write_text_file(hint, "h"));
  ScopedEnv env("RECOMP_DISC_HINT", hint.c_str());
  const char *patterns[] = {"*.sfc", nullptr, "*.smc"};
  PickRequest r = rom_pick_request(model_.get(), "", patterns, 3, "ROMs", true);
  EXPECT_EQ(r.title, "Select game file");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
  EXPECT_EQ(r.filter_label, "ROMs");
  EXPECT_TRUE(r.embed);
  EXPECT_EQ(r.start_path, hint);  // no game file yet
  snprintf(model_->rom_path, sizeof model_->rom_path, "%s", tmp_.path.c_str());  // a folder does not count
  EXPECT_EQ(rom_pick_request(model_.get(), "T", nullptr, 0, nullptr, false).start_path, hint);
  snprintf(model_->rom_path, sizeof model_->rom_path, "%s", good_.c_str());
  EXPECT_EQ(rom_pick_request(model_.get(), "T", nullptr, 0, nullptr, false).start_path, good_);
  env.Set("RECOMP_DISC_HINT", (tmp_.path + "/missing.sfc").c_str());
  model_->rom_path[0] = 0;
  EXPECT_EQ(rom_pick_request(model_.get(), "T", nullptr, 0, nullptr, false).start_path, "");
}

// A generate callback that waits for the test, so a job is running while
// the window is closed.
std::atomic<bool> g_generate_may_end{false};
int held_generate(const char *in, char *out, size_t cap, char *, size_t, LauncherProgressFn, void *) {
  while (!g_generate_may_end.load()) std::this_thread::yield();
  snprintf(out, cap, "%s", in);
  return 1;
}

TEST_F(Card, ClosingTheWindowWhileAJobRunsIsRefusedWithAMessage) {
  build(good_.c_str());
  EXPECT_FALSE(launcher_job_refuse_close(model_.get()));
  model_->job_host = 1;
  model_->host.generate = held_generate;
  model_->host.rebuild_label = "Generate & rebuild…";
  frame();
  ASSERT_TRUE(build_can_start(model_.get()));
  launcher_model_start_prepare_disc(model_.get(), model_->rom_path);
  ASSERT_TRUE(model_->job_running);
  EXPECT_FALSE(build_can_start(model_.get()));
  frame();  // the progress modal
  EXPECT_TRUE(launcher_job_refuse_close(model_.get()));
  EXPECT_STREQ(model_->error_text,
               "A preparation job is still running. Wait for it to finish before closing the launcher.");
  g_generate_may_end = true;
  while (model_->job_running) frame();  // every frame polls the job
  EXPECT_EQ(model_->prepared, 1);
  EXPECT_FALSE(launcher_job_refuse_close(model_.get()));
  launcher_files_end();
}

// The save row, with the host's save file in the scratch folder.
class SaveRow : public Card {
 protected:
  void SetUp() override {
    Card::SetUp();
    save_ = tmp_.path + "/save.srm";
    config_.save_path = save_.c_str();
    // The ROM's cartridge holds 8 bytes of save RAM, the size of the saves here.
    config_.sram_size = [](const char *, uint32_t *size, char *, size_t) {
      *size = 8;
      return 1;
    };
    build(good_.c_str());
  }
  std::string save_;
};

// ---- The save row ----

TEST_F(SaveRow, WithNoSaveItSaysNoSaveYetAndClearIsDisabled) {
  ASSERT_TRUE(model_->has_save_path);
  frame();
  EXPECT_EQ(save_line(model_.get()).size, -1);
  EXPECT_FALSE(ui_item("save/clear").shows == "enabled");
  click(ui_item_middle("save/clear").x, ui_item_middle("save/clear").y);
  EXPECT_STREQ(model_->error_text, "");
  ASSERT_TRUE(write_text_file(save_, "sram"));
  frame();
  EXPECT_TRUE(ui_item("save/clear").shows == "enabled");
  EXPECT_EQ(save_line(model_.get()).file_name, "save.srm");
  EXPECT_EQ(save_line(model_.get()).size, 4);
}

TEST_F(SaveRow, ImportOverAnExistingSaveKeepsTheOldOneInBak) {
  ASSERT_TRUE(write_text_file(save_, "old sram"));
  const std::string chosen = tmp_.path + "/from_elsewhere.sav";
  ASSERT_TRUE(write_text_file(chosen, "new sram"));
  g_fake.result = 1;
  g_fake.answer = chosen;
  save_row_import(model_.get());
  ASSERT_EQ(g_fake.calls.size(), 1u);
  EXPECT_EQ(g_fake.calls[0], "file|Import SRAM save|*.srm,*.sav|Battery save (.srm .sav)");
  EXPECT_EQ(read_text_file(save_), "new sram");
  EXPECT_EQ(read_text_file(save_ + ".bak"), "old sram");
  EXPECT_FALSE(file_exists(save_ + ".tmp"));
}

// Without a desktop dialog the built-in browser asks. Import starts in the
// ROM's folder with an empty File field (the ROM chosen there would be the
// file imported); the ROM picker still starts with the ROM chosen.
TEST_F(SaveRow, TheImportBrowserStartsWithoutTheRomChosen) {
  g_fake.available = 0;
  save_row_import(model_.get());
  ASSERT_TRUE(g_picker.open);
  EXPECT_STREQ(g_picker.title, "Import SRAM save");
  EXPECT_STREQ(g_picker.selected, "");
  EXPECT_EQ(std::string(g_picker.folder), tmp_.path);
  builtin_picker_finish(nullptr);
  request_rom_picker(model_.get(), "Select ROM", nullptr, 0, nullptr, false);
  ASSERT_TRUE(g_picker.open);
  EXPECT_EQ(std::string(g_picker.selected), good_);
  builtin_picker_finish(nullptr);
  EXPECT_TRUE(g_fake.calls.empty());
}

TEST_F(SaveRow, ImportBeforeTheSaveFolderExistsMakesTheFolder) {
  // The title's save lies in saves/, which the game makes on its first run;
  // the launcher runs before that.
  const std::string chosen = tmp_.path + "/from_elsewhere.srm";
  ASSERT_TRUE(write_text_file(chosen, "imported"));
  ASSERT_TRUE(write_text_file(tmp_.path + "/taken", "a file, not a folder"));
  struct Case {
    std::string save;
    bool ok;
  } cases[] = {
      {"saves/save.srm", true},
      {tmp_.path + "/deeper/saves/save.srm", true},
      {tmp_.path + "/taken/save.srm", false},  // a file stands where the folder would be
  };
  for (const Case &c : cases) {
    config_.save_path = c.save.c_str();
    build(good_.c_str());
    g_fake.result = 1;
    g_fake.answer = chosen;
    save_row_import(model_.get());
    if (c.ok) {
      EXPECT_STREQ(model_->error_text, "") << c.save;
      EXPECT_EQ(read_text_file(c.save), "imported") << c.save;
      EXPECT_FALSE(file_exists(c.save + ".bak")) << c.save;  // there was no old save
      EXPECT_FALSE(file_exists(c.save + ".tmp")) << c.save;
    } else {
      EXPECT_STREQ(model_->error_text, "The chosen save could not be imported; the old save was kept.") << c.save;
      EXPECT_EQ(read_text_file(tmp_.path + "/taken"), "a file, not a folder");
    }
  }
  // The password record's file may lie in the same missing folder.
  const std::string pw = tmp_.path + "/pw/password.txt";
  config_.password_file = pw.c_str();
  build(good_.c_str());
  launcher_model_password_commit(model_.get(), "1234-5678-1234");
  EXPECT_EQ(read_text_file(pw), "1234-5678-1234\n");
  EXPECT_STREQ(model_->password_text, "1234-5678-1234");
}

TEST_F(SaveRow, ClearWithAnUnwritableFolderKeepsTheSaveAndSaysSo) {
  ASSERT_TRUE(write_text_file(save_, "keep me"));
  // The backup's temporary file cannot be made (a full disk): the folder
  // cannot take the backup.
  auto fault = std::make_unique<ScopedWriteHook>(
      ".bak", [](PlatformWriteStep step, const std::string &, const std::string &) {
        return FailStep(PlatformWriteStep::kCreate, step);
      });
  frame();
  ASSERT_TRUE(ui_item("save/clear").shows == "enabled");
  click(ui_item_middle("save/clear").x, ui_item_middle("save/clear").y);
  EXPECT_EQ(read_text_file(save_), "keep me");
  EXPECT_STREQ(model_->error_text, "The save file could not be backed up; it was kept unchanged.");
  // With the disk free again, Clear removes it after a verified backup.
  fault.reset();
  click(ui_item_middle("save/clear").x, ui_item_middle("save/clear").y);
  EXPECT_FALSE(file_exists(save_));
  EXPECT_EQ(read_text_file(save_ + ".bak"), "keep me");
}

// The title's option rows: eight voice toggles, three cheat toggles and a
// choice list, and one action row the page leaves out.
const char *const kSpeeds[] = {"Normal", "Fast", "Faster", "Same as fast"};
const int32_t kSpeedValues[] = {0, 2, 3, 2};
const RecompRuntimeUiItem kRows[13] = {
    {"kvl.mute.0", "Audio", "Voice 1", nullptr, kUiKindToggle},
    {"kvl.mute.1", "Audio", "Voice 2", nullptr, kUiKindToggle},
    {"kvl.mute.2", "Audio", "Voice 3", nullptr, kUiKindToggle},
    {"kvl.mute.3", "Audio", "Voice 4", nullptr, kUiKindToggle},
    {"kvl.mute.4", "Audio", "Voice 5", nullptr, kUiKindToggle},
    {"kvl.mute.5", "Audio", "Voice 6", nullptr, kUiKindToggle},
    {"kvl.mute.6", "Audio", "Voice 7", nullptr, kUiKindToggle},
    {"kvl.mute.7", "Audio", "Voice 8", "Mutes the eighth voice.", kUiKindToggle},
    {"kvl.reset", "Audio", "Reset voices", nullptr, kUiKindAction},
    {"kvl.cheat.hp", "Cheats", "Infinite health", nullptr, kUiKindToggle},
    {"kvl.cheat.mp", "Cheats", "Infinite magic", nullptr, kUiKindToggle},
    {"kvl.cheat.gold", "Cheats", "Rich start", nullptr, kUiKindToggle},
    {"kvl.cheat.speed", "Cheats", "Walk speed", nullptr, kUiKindChoice, 0, 3, 1, kSpeeds, 4, kSpeedValues},
};

struct HostOptions {
  int values[13] = {};
  std::vector<std::pair<std::string, int>> sets;
};
HostOptions g_host;

// ---- The options page ----

int host_get(void *, const RecompRuntimeUiItem *row, int32_t *out) {
  *out = g_host.values[row - kRows];
  return 1;
}
int host_set(void *, const RecompRuntimeUiItem *row, int32_t v) {
  g_host.sets.push_back({row->id, v});
  g_host.values[row - kRows] = v;
  return 1;
}
const GameMenuCallbacks kHostCallbacks = {nullptr, host_get, host_set, nullptr, nullptr, nullptr};

TEST_F(Card, TheOptionsPageShowsTwelveRowsUnderTheirSections) {
  g_host = HostOptions{};
  config_.menu_items = kRows;
  config_.menu_item_count = 13;
  config_.menu_callbacks = &kHostCallbacks;
  build();
  const std::vector<GamePageRow> rows = game_page_rows(model_.get());
  ASSERT_EQ(rows.size(), 12u);
  std::vector<std::string> headings;
  for (const GamePageRow &r : rows)
    if (r.heading) headings.push_back(r.heading);
  EXPECT_EQ(headings, (std::vector<std::string>{"Audio", "Cheats"}));
  EXPECT_STREQ(rows[0].heading, "Audio");
  EXPECT_STREQ(rows[8].heading, "Cheats");
  EXPECT_EQ(rows[8].index, 9);  // the action row is skipped
  EXPECT_EQ(rows[11].control, 2);
  // Choice values: the last matching choice is selected, none matches -1.
  for (auto [value, selected] : {std::pair{0, 0}, {2, 3}, {3, 2}, {7, -1}}) {
    g_host.values[12] = value;
    EXPECT_EQ(game_page_rows(model_.get())[11].selected, selected) << value;
  }
  g_host.values[12] = 0;
  launcher_model_set_view(model_.get(), kViewGameOptions);
  frame();
  ASSERT_EQ(ui_item_middles("game/controls").size(), 12u);
  click(ui_item_middles("game/controls")[1].x, ui_item_middles("game/controls")[1].y);
  ASSERT_EQ(g_host.sets.size(), 1u);  // one change, one call
  EXPECT_EQ(g_host.sets[0], (std::pair<std::string, int>{"kvl.mute.1", 1}));
  frame();
  EXPECT_EQ(game_page_rows(model_.get())[1].value, 1);  // read back from the host
  // Without callbacks the page draws nothing.
  config_.menu_callbacks = nullptr;
  build();
  EXPECT_TRUE(game_page_rows(model_.get()).empty());
}

// A choice row whose first two choices read the same: each still selects
// its own value.
const char *const kTwinLabels[] = {"Same", "Same", "Other"};
const int32_t kTwinValues[] = {4, 9, 1};
const RecompRuntimeUiItem kTwinRows[1] = {
    {"kvl.twins", "Game", "Twins", nullptr, kUiKindChoice, 0, 9, 1, kTwinLabels, 3, kTwinValues},
};
std::vector<int> g_twin_sets;
int twin_get(void *, const RecompRuntimeUiItem *, int32_t *out) {
  *out = g_twin_sets.empty() ? 1 : g_twin_sets.back();
  return 1;
}
int twin_set(void *, const RecompRuntimeUiItem *, int32_t v) {
  g_twin_sets.push_back(v);
  return 1;
}
const GameMenuCallbacks kTwinCallbacks = {nullptr, twin_get, twin_set, nullptr, nullptr, nullptr};

TEST_F(Card, ChoicesWithTheSameLabelSelectTheirOwnValues) {
  g_twin_sets.clear();
  config_.menu_items = kTwinRows;
  config_.menu_item_count = 1;
  config_.menu_callbacks = &kTwinCallbacks;
  build();
  launcher_model_set_view(model_.get(), kViewGameOptions);
  frame();
  ASSERT_EQ(ui_item_middles("game/controls").size(), 1u);
  for (int pick : {1, 0, 1}) {
    const ImVec2 combo = ui_item_middles("game/controls")[0];
    click(combo.x, combo.y);  // opens the list
    ASSERT_EQ(ui_item_middles("game/choices").size(), 3u);
    const ImVec2 item = ui_item_middles("game/choices")[pick];
    const size_t before = g_twin_sets.size();
    click(item.x, item.y);
    ASSERT_EQ(g_twin_sets.size(), before + 1) << pick;  // one choice, one call
    EXPECT_EQ(g_twin_sets.back(), kTwinValues[pick]) << pick;
    EXPECT_TRUE(ui_item_middles("game/choices").empty());  // the list closed
  }
}

// ---- Memory cards, passwords, IPS patches and the MSU-1 offer ----

TEST(MemoryCards, UsedBlocksCountTheFifteenSlotsOnly) {
  for (auto [mask, used] : {std::pair{0u, 0}, {1u, 1}, {0x7FFFu, 15}, {0xFFFFu, 15}, {0x8001u, 1}})
    EXPECT_EQ(memcard_used_blocks(mask), used) << mask;
}

TEST_F(Card, MemoryCardsAndPaksDrawForTheProfilesThatHaveThem) {
  // Two memory cards on the PlayStation profile, in the tall layout too.
  config_.system_name = "PLAYSTATION";
  build();
  ASSERT_EQ(model_->profile->save_kind, 2);
  for (bool tall : {false, true}) {
    frames_.frame(
        [&] {
          ImGui::Begin("saves");
          launcher_frame().save_fill_h = tall;
          panel_save_draw(model_.get(), &theme_);
          EXPECT_FALSE(launcher_frame().save_fill_h);  // cleared at the panel's end
          ImGui::End();
        },
        900, 800);
  }
  // A transfer pak on the N64 profile: Remove keeps the pak switched on.
  config_.system_name = "NINTENDO 64";
  config_.tpak_offered = 1;
  config_.accessory_port_limit = 4;
  config_.player_count = 4;
  build();
  ASSERT_GT(launcher_model_pak_ports(model_.get()), 0);
  launcher_model_set_tpak_rom(model_.get(), 0, "/carts/pocket.gb");
  ASSERT_EQ(launcher_model_tpak_enabled(model_.get(), 0), 1);
  frames_.frame(
      [&] {
        ImGui::Begin("paks");
        panel_tpak_draw(model_.get(), &theme_);
        pak_kind_picker(model_.get(), 0, 200);
        ImGui::End();
      },
      900, 800);
  pak_remove(model_.get(), 0);
  EXPECT_STREQ(model_->settings.tpak_rom_path[0], "");
  EXPECT_EQ(launcher_model_tpak_enabled(model_.get(), 0), 1);
}

TEST_F(Card, APasswordWithoutASaveFileShowsOnlyThePasswordLine) {
  const std::string pw = tmp_.path + "/password.txt";
  ASSERT_TRUE(write_text_file(pw, "ABCD\n"));
  config_.password_file = pw.c_str();
  build();
  EXPECT_FALSE(model_->has_save_path);
  ui_item("save/clear") = UiItem{"save/clear", ImVec2(-1, -1), ImVec2(-1, -1), "enabled"};
  frames_.frame(
      [&] {
        ImGui::Begin("row");
        draw_save_row(model_.get(), theme_);
        ImGui::End();
      },
      900, 800);
  EXPECT_EQ(ui_item_middle("save/clear").x, -1);  // no save line was drawn
}

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(IpsPatch, RecordsRunsAndMalformedPatches) {
  const std::vector<uint8_t> base = bytes("abcdefgh");
  struct Case {
    std::string patch;
    bool ok;
    std::string out;
  } cases[] = {
      {std::string("PATCH\0\0\x02\0\x02XYEOF", 15), true, "abXYefgh"},
      {std::string("PATCH\0\0\x0a\0\x01ZEOF", 14), true, std::string("abcdefgh\0\0Z", 11)},  // grows
      {std::string("PATCH\0\0\x01\0\0\0\x03-EOF", 16), true, "a---efgh"},                   // a run
      {std::string("PATCH\0\0\0\0\x01QEOF\0\0\x04", 17), true, "Qbcdefgh"},  // nothing after "EOF" is read
      {std::string("PATCX\0\0\0\0\x01QEOF", 14), false, ""},
      {std::string("PATCH\0\0\0\0\x05QEOF", 14), false, ""},                                 // record cut short
      {std::string("PATCH\xff\xff\xff\xff\xff", 10), false, ""},                             // data cut short
  };
  for (const Case &c : cases) {
    const std::vector<uint8_t> patch = bytes(c.patch);
    uint8_t *out = nullptr;
    size_t len = 0;
    EXPECT_EQ(ips_apply(base.data(), base.size(), patch.data(), patch.size(), &out, &len), c.ok ? 1 : 0) << c.out;
    if (c.ok) {
      EXPECT_EQ(std::string((const char *)out, len), c.out);
    }
    free(out);
  }
}

TEST_F(Card, TheMsu1OfferPatchesACopyBesideTheRomAndTheRomPatchRow) {
  const std::string ips = tmp_.path + "/msu1.ips";
  ASSERT_TRUE(write_text_file(ips, std::string("PATCH\0\0\x10\0\x04MSU1EOF", 17)));
  config_.msu1_offered = 1;
  config_.msu1_patch_file = ips.c_str();
  build(good_.c_str());
  ASSERT_TRUE(model_->msu1_offer);
  frame();  // the offer block draws
  launcher_model_apply_msu1_patch(model_.get());
  const std::string copy = tmp_.path + "/game.msu1.sfc";
  EXPECT_STREQ(model_->rom_path, copy.c_str());
  EXPECT_FALSE(model_->msu1_offer);
  const std::string patched = read_text_file(copy);
  ASSERT_EQ(patched.size(), 32768u);
  EXPECT_EQ(patched.substr(0x10, 4), "MSU1");
  EXPECT_EQ(read_text_file(good_).substr(0x10, 4), std::string(1, (char)(0x10 * 7)) + (char)(0x11 * 7) +
                                                       (char)(0x12 * 7) + (char)(0x13 * 7));  // untouched
  // The copy cannot be made whole (a file size limit stops the write): the
  // message says so and the model keeps its game file.
  {
    std::filesystem::remove(copy);
    build(good_.c_str());
    ASSERT_TRUE(model_->msu1_offer);
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 1000;
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    launcher_model_apply_msu1_patch(model_.get());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("launcher: short write to " + copy + "\n"), std::string::npos) << err;
    EXPECT_STREQ(model_->rom_path, good_.c_str());
    EXPECT_TRUE(model_->msu1_offer);
    EXPECT_FALSE(file_exists(copy));
    EXPECT_FALSE(file_exists(copy + ".tmp"));
  }
  // Declining keeps the game file and withdraws the offer.
  build(good_.c_str());
  ASSERT_TRUE(model_->msu1_offer);
  launcher_model_skip_msu1_patch(model_.get());
  EXPECT_FALSE(model_->msu1_offer);
  EXPECT_STREQ(model_->rom_path, good_.c_str());
  // The ROM patch row of a host that offers patching: a path switches
  // patching on; the switch needs a path.
  model_->rom_patch_offered = 1;
  launcher_model_toggle_rom_patch(model_.get());
  EXPECT_EQ(model_->settings.rom_patch_enabled, 0);
  launcher_model_set_rom_patch(model_.get(), "/patches/fix.bps");
  EXPECT_EQ(model_->settings.rom_patch_enabled, 1);
  launcher_model_toggle_rom_patch(model_.get());
  EXPECT_EQ(model_->settings.rom_patch_enabled, 0);
  launcher_model_clear_rom_patch(model_.get());
  EXPECT_STREQ(model_->settings.rom_patch_path, "");
  // The section on the Mods page (without a provider it holds the section
  // alone): the host's note wrapped, then the status line.
  const std::string long_note =
      "Patches change the game and its saves. Keep the original ROM, and pick IPS or BPS files made for this "
      "release of the game; a patch for another release is refused when the game starts.";
  config_.rom_patch_offered = 1;
  config_.rom_patch_note = long_note.c_str();
  build(good_.c_str());
  EXPECT_EQ(model_->host.rom_patch_note, long_note.c_str());
  launcher_model_set_view(model_.get(), kViewMods);
  const char *status = "Patch rejected: wrong source, invalid data, or checksum failure.";
  snprintf(model_->rom_patch_status, sizeof model_->rom_patch_status, "%s", status);  // as a failed preparation
  frame(420, 800);
  ASSERT_TRUE(ui_find("game/patch/note") != nullptr);
  const float line = ImGui::GetTextLineHeight();
  EXPECT_GT(ui_item("game/patch/note").max.y - ui_item("game/patch/note").min.y, 1.5f * line);  // wrapped
  EXPECT_LE(ui_item("game/patch/note").max.x, ui_item("game/patch/section").max.x);
  ASSERT_TRUE(ui_find("game/patch/status") != nullptr);
  EXPECT_GE(ui_item("game/patch/status").min.y, ui_item("game/patch/note").max.y);  // below the note
  // An empty note, or none, leaves only the status.
  for (const char *none : {"", static_cast<const char *>(nullptr)}) {
    config_.rom_patch_note = none;
    build(good_.c_str());
    launcher_model_set_view(model_.get(), kViewMods);
    snprintf(model_->rom_patch_status, sizeof model_->rom_patch_status, "%s", status);
    frame(420, 800);
    EXPECT_FALSE(ui_find("game/patch/note") != nullptr);
    EXPECT_TRUE(ui_find("game/patch/status") != nullptr);
  }
  // Not offered: nothing of the section is drawn.
  config_.rom_patch_offered = 0;
  config_.rom_patch_note = long_note.c_str();
  build(good_.c_str());
  launcher_model_set_view(model_.get(), kViewMods);
  snprintf(model_->rom_patch_status, sizeof model_->rom_patch_status, "%s", status);
  ui_items_forget("game/patch/");  // the section records itself only when it is drawn
  frame(420, 800);
  EXPECT_FALSE(ui_find("game/patch/note") != nullptr);
  EXPECT_FALSE(ui_find("game/patch/status") != nullptr);
}

}  // namespace

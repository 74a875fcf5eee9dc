// The model record and its build: system profiles by name, player counts,
// view switching, restore defaults, normalisation in the fixed order, pad
// modes, the disc table and the host records' fixed sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher_test_util.h"
#include "support/test_files.h"

#include <unistd.h>

namespace {

TEST(LauncherRecords, FixedSizes) {
  EXPECT_EQ(sizeof(LauncherNetplaySession), 248u);
  EXPECT_EQ(sizeof(LauncherTpakInfo), 152u);
  EXPECT_EQ(sizeof(RecompLauncherCNetplayCallbacks), sizeof(void *) * 126);
}

TEST(LauncherProfiles, ChosenByNameCaseBlind) {
  const struct {
    const char *name;
    int32_t RecompLauncherCConfig::*flag;
    const char *id;
  } kCases[] = {
      {"SUPER NINTENDO", nullptr, "snes"},
      {"super nintendo", nullptr, "snes"},
      {"SUPER NINTENDO ENTERTAINMENT", nullptr, "snes"},  // unknown, no disc flags
      {"PlayStation", nullptr, "psx"},
      {"famicom", nullptr, "nes"},
      {"FAMICOM DISK SYSTEM", nullptr, "nes"},
      {"Genesis", nullptr, "genesis"},
      {"GAME BOY", nullptr, "gb"},
      {"game boy color", nullptr, "gbc"},
      {"GAME BOY ADVANCE", nullptr, "gba"},
      {"NINTENDO DS", nullptr, "nds"},
      {"MASTER SYSTEM", nullptr, "smsgg"},
      {"VIRTUAL BOY", nullptr, "vb"},
      {"NINTENDO 64", nullptr, "n64"},
      {"", nullptr, "snes"},
      {"Dreamcast", &RecompLauncherCConfig::renderer_choice, "psx"},
      {"Dreamcast", &RecompLauncherCConfig::bios_needed, "psx"},
      {"", &RecompLauncherCConfig::pad_modes_offered, "psx"},
      {"Dreamcast", &RecompLauncherCConfig::vsync_offered, "snes"},
  };
  for (const auto &c : kCases) {
    RecompLauncherCConfig cfg = snes_config();
    cfg.system_name = c.name;
    if (c.flag) cfg.*c.flag = 1;
    EXPECT_STREQ(launcher_profile_for_name(c.name, &cfg)->id, c.id) << c.name;
  }
  EXPECT_STREQ(launcher_profile_for_name("PLAYSTATION", nullptr)->id, "snes");
}

TEST(LauncherProfiles, RowsCarryTheirFacts) {
  const LauncherSystemProfile *kRows[] = {&kSystemProfileSnes, &kSystemProfilePsx,     &kSystemProfileN64,
                                          &kSystemProfileNes,  &kSystemProfileGenesis, &kSystemProfileGb,
                                          &kSystemProfileGbc,  &kSystemProfileGba,     &kSystemProfileNds,
                                          &kSystemProfile_smsgg, &kSystemProfile_vb};
  const int kButtons[11] = {12, 24, 18, 8, 12, 8, 8, 10, 12, 12, 12};
  const int kPlayers[11] = {2, 8, 4, 4, 4, 1, 1, 1, 1, 2, 2};
  const uint32_t kMasks[11] = {0xC7FF, 0x2C391, 0, 0, 0, 0, 0, 0x3F5, 0, 0x7FF, 0x7FF};
  for (int i = 0; i < 11; i++) {
    EXPECT_EQ(kRows[i]->button_count, kButtons[i]) << kRows[i]->id;
    EXPECT_EQ(kRows[i]->max_players, kPlayers[i]) << kRows[i]->id;
    EXPECT_EQ(kRows[i]->hotkey_mask, kMasks[i]) << kRows[i]->id;
  }
  EXPECT_STREQ(kSystemProfileSnes.rom_filter_label, "SNES ROM (.sfc .smc .fig .swc)");
  EXPECT_EQ(kSystemProfileSnes.store_id, nullptr);
  EXPECT_EQ(kSystemProfilePsx.media_kind, 1);
  EXPECT_STREQ(kSystemProfileGenesis.pad_modes[1].label, "6-Button");
  EXPECT_EQ(kSystemProfileGb.screen_kind_count, 7);
}

TEST(LauncherModelInit, BareDescriptorBuildsAWorkingSnesLauncher) {
  TempDir dir("lm_bare");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  LauncherModel m;
  build_model(&m, snes_config());
  EXPECT_STREQ(m.profile->id, "snes");
  EXPECT_EQ(m.player_count, 2);
  EXPECT_STREQ(m.title, "Unknown Game");
  EXPECT_STREQ(m.media_noun, "ROM");
  EXPECT_EQ(m.view, kViewDashboard);
  EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
  EXPECT_STREQ(m.rom_file_name, "(none)");
  EXPECT_STREQ(m.rom_size_label, "--");
  EXPECT_STREQ(m.key_labels[0][10], "Enter");
  EXPECT_STREQ(m.pad_labels[1][0], "(unbound)");
  EXPECT_EQ(m.bios_ok, 1);  // no BIOS used
  EXPECT_STREQ(m.netplay.preferred_port, "7777");
  EXPECT_STREQ(m.netplay.host_address, "Detecting...");
}

TEST(LauncherModelInit, PlayerCounts) {
  const int kCases[][2] = {{0, 2}, {12, 2}, {1, 1}, {-3, 1}, {2, 2}};
  for (const auto &c : kCases) {
    RecompLauncherCConfig cfg = snes_config();
    cfg.player_count = c[0];
    LauncherModel m;
    build_model(&m, cfg);
    EXPECT_EQ(m.player_count, c[1]) << c[0];
  }
}

TEST(LauncherModelInit, RewindNormalisation) {
  const int kDepths[][2] = {{50, 50}, {100, 100}, {150, 150}, {200, 200}, {75, 50}, {0, 50}, {600, 50}};
  const int kIntervals[][2] = {{1, 1}, {4, 4}, {8, 8}, {12, 12}, {15, 15}, {30, 15}, {2, 15}, {60, 15}};
  for (const auto &d : kDepths) {
    LauncherSettings s{};
    s.rewind_depth = d[0];
    LauncherModel m;
    build_model(&m, snes_config(), &s);
    EXPECT_EQ(m.settings.rewind_depth, d[1]) << d[0];
  }
  for (const auto &v : kIntervals) {
    LauncherSettings s{};
    s.rewind_interval = v[0];
    LauncherModel m;
    build_model(&m, snes_config(), &s);
    EXPECT_EQ(m.settings.rewind_interval, v[1]) << v[0];
  }
}

TEST(LauncherModelInit, GatedNormalisationsAndSessionCleared) {
  RecompLauncherCConfig cfg = snes_config();
  cfg.run_ahead_offered = cfg.frame_blend_offered = cfg.vsync_offered = cfg.sharp_scaling_offered = 1;
  cfg.deadzone_steps_of_five = 1;
  LauncherSettings s{};
  s.run_ahead = 9;
  s.frame_blend = 7;
  s.vsync = 0;
  s.linear_filtering = 5;
  s.sharp_fractional = 1;
  s.player_deadzone[0] = 57;
  s.netplay_launch.settled = 1;
  strcpy(s.rom_patch_path, "x.ips");
  s.rom_patch_enabled = 1;
  LauncherModel m;
  build_model(&m, cfg, &s);
  EXPECT_EQ(m.settings.run_ahead, 4);
  EXPECT_EQ(m.settings.frame_blend, 1);
  EXPECT_EQ(m.settings.vsync, 1);
  EXPECT_EQ(m.settings.linear_filtering, 1);
  EXPECT_EQ(m.settings.sharp_fractional, 0);
  EXPECT_EQ(m.settings.player_deadzone[0], 50);
  EXPECT_EQ(m.settings.player_deadzone[1], 50);
  EXPECT_EQ(m.settings.netplay_launch.settled, 0);
  EXPECT_EQ(m.settings.rom_patch_enabled, 0);  // no patches offered
  EXPECT_STREQ(m.settings.rom_patch_path, "");
}

TEST(LauncherModelInit, PadModesFollowTheSource) {
  RecompLauncherCConfig cfg = snes_config();
  cfg.pad_modes_offered = cfg.analog_allowed = 1;
  LauncherSettings s{};
  s.player_source[0] = 1;
  s.player_source[1] = 2;
  LauncherModel m;
  build_model(&m, cfg, &s);
  EXPECT_EQ(m.settings.pad_mode[0], 2);
  EXPECT_EQ(m.settings.pad_mode[1], 1);
  launcher_model_set_pad_mode(&m, 0, 1);  // a keyboard player stays digital
  EXPECT_EQ(m.settings.pad_mode[0], 2);
  cfg.analog_allowed = 0;
  cfg.default_pad_mode = 5;
  build_model(&m, cfg, &s);
  EXPECT_EQ(m.settings.pad_mode[3], 2);
}

TEST(LauncherModelInit, DiscTableCountsLeadingRows) {
  const LauncherDiscRow rows[3] = {{1, "One", "a.cue"}, {2, "Two", ""}, {3, "Three", "c.cue"}};
  RecompLauncherCConfig cfg = snes_config();
  cfg.disc_table = rows;
  cfg.disc_count = 3;
  LauncherModel m;
  build_model(&m, cfg);
  EXPECT_EQ(launcher_model_disc_count(&m), 1);
  EXPECT_STREQ(launcher_model_disc_label(&m, 0), "One");
  const LauncherDiscRow unnamed[1] = {{0, nullptr, "games\\sub/x\\Game (Disc 1).cue"}};
  cfg.disc_table = unnamed;
  cfg.disc_count = 1;
  build_model(&m, cfg);
  EXPECT_STREQ(launcher_model_disc_label(&m, 0), "Disc 1");
  EXPECT_STREQ(launcher_model_disc_suggested_name(&m, 0), "Game (Disc 1).cue");
  EXPECT_EQ(launcher_model_disc_selected(&m), 0);
  cfg.disc_table = nullptr;
  build_model(&m, cfg);
  EXPECT_EQ(launcher_model_disc_selected(&m), -1);
}

int g_active_calls[2];
void netplay_active(int on) { g_active_calls[on ? 1 : 0]++; }

TEST(LauncherModel, SetViewAndNetplayReports) {
  LauncherModel m;
  build_model(&m, snes_config());
  m.host.netplay_active = netplay_active;
  launcher_model_set_view(&m, 12);
  EXPECT_EQ(m.view, kViewDashboard);
  launcher_model_set_view(&m, kViewNetplay);  // netplay not enabled: no report
  EXPECT_EQ(g_active_calls[1], 0);
  EXPECT_EQ(m.view, kViewNetplay);
  m.netplay_enabled = 1;
  launcher_model_set_view(&m, kViewLobby);
  launcher_model_set_view(&m, kViewNetplay);
  EXPECT_EQ(g_active_calls[1], 1);
  launcher_model_set_view(&m, kViewDashboard);
  EXPECT_EQ(g_active_calls[0], 1);
  launcher_model_open_config(&m, 11);
  EXPECT_EQ(m.view, kViewController);
  EXPECT_EQ(m.config_tab, 7);
}

TEST(LauncherModel, RestoreDefaults) {
  LauncherModel m;
  build_model(&m, snes_config());
  m.restore_confirm_open = 1;
  m.settings.volume = 3;
  launcher_model_restore_defaults(&m);  // no defaults: nothing
  EXPECT_EQ(m.settings.volume, 3);
  EXPECT_EQ(m.restore_confirm_open, 1);
  EXPECT_EQ(launcher_model_can_restore_defaults(&m), 0);

  LauncherSettings defaults{};
  defaults.volume = 80;
  defaults.rewind_interval = 30;
  defaults.rewind_depth = 120;
  defaults.run_ahead = 7;
  RecompLauncherCConfig cfg = snes_config();
  cfg.defaults = &defaults;
  build_model(&m, cfg);
  m.settings.volume = 3;
  launcher_model_request_restore_defaults(&m);
  EXPECT_EQ(m.restore_confirm_open, 1);
  launcher_model_restore_defaults(&m);
  EXPECT_EQ(m.settings.volume, 80);
  EXPECT_EQ(m.settings.rewind_interval, 15);
  EXPECT_EQ(m.settings.rewind_depth, 50);
  EXPECT_EQ(m.settings.run_ahead, 4);
  EXPECT_EQ(m.restore_confirm_open, 0);
}

TEST(LauncherModel, CommitHandsTheEditedSettingsBack) {
  TempDir dir("lm_commit");
  CwdGuard cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  LauncherModel m;
  build_model(&m, snes_config());
  launcher_model_set_scale(&m, 4);
  LauncherSettings host{};
  launcher_model_commit(&m, &host);
  EXPECT_EQ(host.window_scale, 4);
}

// The pages' edited texts live in the model: editing begins with the stored
// text cut to the field's limit and ends on save or cancel.
TEST(LauncherEdits, ABeginCopiesTheStoredTextWithinItsLimitAndAnEndCloses) {
  const std::string long_text(200, 'x');
  const struct {
    const char *stored;
    size_t limit;
    const char *text;
  } cases[] = {
      {"12345", 16, "12345"},
      {"123456789012345678", 16, "123456789012345"},
      {"usa", 3, "us"},
      {"", 8, ""},
      {nullptr, 8, ""},
      {long_text.c_str(), 500, nullptr},  // the record's 128 bytes at most
  };
  for (const auto &c : cases) {
    LauncherTextEdit e{};
    std::memset(e.text, 'z', sizeof e.text);
    launcher_text_edit_begin(&e, c.stored, c.limit);
    EXPECT_EQ(e.editing, 1);
    if (c.text)
      EXPECT_STREQ(e.text, c.text) << c.limit;
    else
      EXPECT_EQ(std::strlen(e.text), sizeof e.text - 1);
    launcher_text_edit_end(&e);
    EXPECT_EQ(e.editing, 0);
  }
}

}  // namespace

// The title binding: its constant data, the bounce exclusions, the cheats
// and the options file.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "frame_fixture.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/rtl_io.h"
#include "snes/dma.h"
#include "snes/dsp.h"
#include "title/host_contract.h"

namespace {

// Pins down the title binding from outside: the constant descriptor and menu tables, the data
// handed to the runtime on the first frame, the cheats applied after each frame, and the options
// stored in korvalen.ini. The tests drive it through GameRunOneFrame, KvlCheatsApplyAfterFrame and
// the menu callbacks, then read the results from g_ram, g_kvl_cheats and the runtime's getters.
// All of that is process-wide state, so the fixture resets the title and the bridge's exclusion
// list on both sides of a test. Environment text is taken up once after a reset, which is why
// loops over settings reset the title before each case.
class TitleTest : public FrameTest {
 protected:
  void SetUp() override {
    kvl_title_reset_for_tests();
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    // The cheats act on game state in work RAM, so zeroed RAM means no fight is running until a
    // test says so.
    memset(g_ram, 0, sizeof g_ram);
  }
  void TearDown() override {
    kvl_title_reset_for_tests();
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    FrameTest::TearDown();
  }
};

TEST_F(TitleTest, GameInfoFillsOnlyTheTitlesSlots) {
  EXPECT_STREQ(kGameInfo.title, "korvalen");
  EXPECT_EQ(kGameInfo.run_frame, GameRunOneFrame);
  EXPECT_EQ(kGameInfo.draw_ppu_frame, GameDrawPpuFrame);
  EXPECT_EQ(kGameInfo.session_reset, GameSessionReset);
  EXPECT_STREQ(kGameInfo.save_prefix, "save");
  EXPECT_EQ(kGameInfo.init_hook, nullptr);
  EXPECT_EQ(kGameInfo.after_reset, nullptr);
  EXPECT_EQ(kGameInfo.input_filter, nullptr);
  EXPECT_EQ(kGameInfo.end_of_frame, nullptr);
  EXPECT_EQ(kGameInfo.coverage_default, 0u);
  EXPECT_EQ(kGameInfo.min_snapshot_version, 0u);
}

TEST_F(TitleTest, DescriptorCarriesTheTitlesData) {
  EXPECT_STREQ(kGameHost.display_name, "Korvalen");
  EXPECT_STREQ(kGameHost.window_title, "Korvalen");
  EXPECT_STREQ(kGameHost.region, "USA");
  EXPECT_STREQ(kGameHost.rom_file_name, "Korvalen (USA).sfc");
  EXPECT_STREQ(kGameHost.game_id, "korvalen-usa");
  EXPECT_STREQ(kGameHost.version, "0.1.4");
  EXPECT_STREQ(kGameHost.save_path, "saves/save.srm");
  EXPECT_EQ(kGameHost.game_info, &kGameInfo);
  // An address comparison: the descriptor must point at the very table the other tests index, not
  // at an equal copy.
  EXPECT_EQ(kGameHost.menu_items, kKvlMenuItems);
  // The support row is shown only when the build names a support page; no
  // placeholder address is ever carried.
  if (kKvlTipUrl[0]) {
    // The tip row is the last of the 19, at index 18. With a count of 18 it stays in the table but
    // lies past the end of what is shown, so the rows before it keep their indices.
    EXPECT_EQ(kGameHost.menu_item_count, 19u);
    EXPECT_STREQ(kGameHost.tip_url, kKvlTipUrl);
    EXPECT_EQ(strncmp(kKvlTipUrl, "http", 4), 0);
  } else {
    EXPECT_EQ(kGameHost.menu_item_count, 18u);
    EXPECT_EQ(kGameHost.tip_url, nullptr);
  }
  EXPECT_EQ(strstr(kKvlTipUrl, ".example"), nullptr);
  // Without a page the row's action opens nothing.
  if (!kKvlTipUrl[0]) {
    // The row can still be indexed here although the count leaves it out.
    EXPECT_EQ(kvl_run_action(nullptr, &kKvlMenuItems[18]), 0);
  }
  // 13 is the number of Audio and Cheats rows, eight mutes plus meter, hit, rest, start and skip,
  // all of which precede the About rows in the table.
  EXPECT_EQ(kGameHost.launcher_item_count, 13u);
  EXPECT_EQ(kGameHost.menu_callbacks, &kKvlMenuCallbacks);
  EXPECT_STREQ(kGameHost.about_image, "brisel-signature.png");
  EXPECT_STREQ(kGameHost.tip_label, "Leave a Tip");
  EXPECT_EQ(kGameHost.launcher_hook, ConfigureLauncher);
  EXPECT_NE(kGameHost.ui_load_hook, nullptr);
  EXPECT_EQ(kGameHost.env_prefix, nullptr);
  // This build was not told the ROM's identity: no digest at all, so every
  // ROM counts as unverified.
  if (!kvl_rom_identity_known()) {
    EXPECT_EQ(kGameHost.rom_sha256, nullptr);
    EXPECT_EQ(kGameHost.rom_crc32, nullptr);
  } else {
    // The digests are hexadecimal text: 32 bytes of SHA-256 make 64 digits, and 4 bytes of CRC-32
    // make 8.
    EXPECT_EQ(strlen(kGameHost.rom_sha256), 64u);
    EXPECT_EQ(strlen(kGameHost.rom_crc32), 8u);
  }
}

// Order matters beyond appearance, because tests here address rows by number (2, 11, 17, 18). A
// row inserted in the middle shifts those indices and the two counts in the descriptor.
TEST_F(TitleTest, MenuRowsInOrder) {
  const struct {
    const char *id;
    const char *section;
    int32_t kind;
  } want[19] = {
      {"kvl.mute.0", "Audio", kUiKindToggle},   {"kvl.mute.1", "Audio", kUiKindToggle},
      {"kvl.mute.2", "Audio", kUiKindToggle},   {"kvl.mute.3", "Audio", kUiKindToggle},
      {"kvl.mute.4", "Audio", kUiKindToggle},   {"kvl.mute.5", "Audio", kUiKindToggle},
      {"kvl.mute.6", "Audio", kUiKindToggle},   {"kvl.mute.7", "Audio", kUiKindToggle},
      {"kvl.meter", "Cheats", kUiKindToggle},   {"kvl.hit", "Cheats", kUiKindToggle},
      {"kvl.rest", "Cheats", kUiKindToggle},    {"kvl.start", "Cheats", kUiKindChoice},
      {"kvl.skip", "Cheats", kUiKindAction},    {"kvl.about.1", "About", kUiKindReading},
      {"kvl.about.2", "About", kUiKindReading}, {"kvl.about.3", "About", kUiKindReading},
      {"kvl.about.4", "About", kUiKindReading}, {"kvl.about.sig", "About", kUiKindPicture},
      {"kvl.about.tip", "About", kUiKindAction},
  };
  for (int i = 0; i < 19; i++) {
    SCOPED_TRACE(want[i].id);
    EXPECT_STREQ(kKvlMenuItems[i].id, want[i].id);
    EXPECT_STREQ(kKvlMenuItems[i].section, want[i].section);
    EXPECT_EQ(kKvlMenuItems[i].kind, want[i].kind);
  }
  // Ids count voices from 0 and labels from 1, so kvl.mute.2 is voice 3 to the player.
  EXPECT_STREQ(kKvlMenuItems[2].label, "Mute voice 3");
  EXPECT_STREQ(kKvlMenuItems[11].choice_labels[0], "Off (start with the first fight)");
  // Off plus four groups of four fights: 1 + 4 * 4 = 17.
  EXPECT_EQ(kKvlMenuItems[11].choice_count, 17u);
  EXPECT_EQ(kKvlMenuItems[17].picture, &kSignature);
  EXPECT_STREQ(kKvlMenuItems[18].label, "Leave a Tip");
}

// ---- Bounce exclusions ----

struct ExclusionCase {
  const char *exclude;     // KVL_EXCLUDE (null: unset)
  const char *none;        // KVL_NO_EXCLUSIONS (null: unset)
  int count;
};

TEST_F(TitleTest, ExclusionsComeFromTheEnvironmentOnTheFirstFrame) {
  // One boot serves all the cases; between them only the title's state and the exclusion list are
  // put back.
  frame_boot(frame_halt_image());
  const ExclusionCase cases[] = {
      {nullptr, nullptr, 4},
      {"", nullptr, 4},                 // empty: the defaults
      {"8000,9000,,A000", nullptr, 3},
      {"C08000", nullptr, 1},
      {"zz", nullptr, 64},              // not a number: zeros without advancing
      {"8000", "", 0},                  // present with any value: none at all
      {nullptr, "1", 0},
  };
  for (const ExclusionCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "KVL_EXCLUDE=" << (c.exclude ? c.exclude : "(unset)"));
    // Makes the next GameRunOneFrame a first frame again, so that it reads this case's
    // environment.
    kvl_title_reset_for_tests();
    // Emptied so that a count left by the case before, such as the 64 ahead of an expected 0,
    // cannot be taken for this one's.
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    ScopedEnv ex("KVL_EXCLUDE", c.exclude);
    ScopedEnv no("KVL_NO_EXCLUSIONS", c.none);
    // Zeroed so that the 2 checked below must come from this frame, including in the cases that
    // switch the exclusions off.
    g_dma_hdma_midframe_inert = 0;
    GameRunOneFrame();
    EXPECT_EQ(interp_bridge_lle_bounce_exclusion_count(), c.count);
    EXPECT_EQ(g_dma_hdma_midframe_inert, 2);
  }
}

// The addresses and patterns the runtime takes from the title reach it on
// the first frame, whatever the exclusion switches say.
TEST_F(TitleTest, RuntimeDataIsHandedOverOnTheFirstFrame) {
  frame_boot(frame_halt_image());
  // The three settings are cleared first, so whatever the getters return after the frame was put
  // there by that frame.
  interp_bridge_set_title_waits(nullptr);
  cpu_set_stage_window(nullptr);
  interp_tier_set_wlog_target(kNoWlogTarget);
  ScopedEnv no("KVL_NO_EXCLUSIONS", "1");
  GameRunOneFrame();
  const InterpBridgeTitleWaits *w = interp_bridge_title_waits();
  EXPECT_EQ(w->flag_wait_pc24, 0xC084B2u);
  EXPECT_EQ(w->flag_wait_dp, 0xD9);
  EXPECT_EQ(w->flag_wait_vtime, 216);
  // Must stop the test on a mismatch, since the checks below index entry 21. The first and last
  // entries stand for the whole list.
  ASSERT_EQ(w->vblank_wait_count, 22);
  EXPECT_EQ(w->vblank_wait_pcs[0], 0xC0849Eu);
  EXPECT_EQ(w->vblank_wait_pcs[21], 0xCC0553u);
  ASSERT_EQ(w->joypad_wait_len, 8);
  const uint8_t joy[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
  EXPECT_EQ(memcmp(w->joypad_wait, joy, 8), 0);
  EXPECT_EQ(cpu_stage_window()->first, 0x1E72u);
  EXPECT_EQ(cpu_stage_window()->count, 8u);
  EXPECT_EQ(cpu_stage_window()->report_high_mask, 0x44u);
  EXPECT_EQ(interp_tier_wlog_target(), 0xBB8CB5u);
  // Cleared again so that later tests do not run with this title's addresses in the runtime.
  interp_bridge_set_title_waits(nullptr);
  cpu_set_stage_window(nullptr);
  interp_tier_set_wlog_target(kNoWlogTarget);
}

// ---- Cheat tokens ----

struct TokenCase {
  const char *cheats;
  // The loop compares by position, so this order must stay that of g_kvl_cheats. Groups count from
  // 0 and fights from 1, and fight 0 means no start was chosen: "start=2:3" gives fight 3, group
  // 2.
  uint8_t want[7];     // hearts stars nohit skip rest fight group
  const char *message;  // prefix expected on standard error ("" for none)
};

// A start without a fight means fight 1. A group may be given by number or by a shortened name,
// and a group of 4 or a fight of 5 is out of range and leaves both bytes 0. Commas and spaces both
// separate tokens, and an unknown token is reported without stopping the others: "bogus,stars"
// still sets stars.
TEST_F(TitleTest, CheatTokensParseOnce) {
  const TokenCase cases[] = {
      {"start=2:3", {0, 0, 0, 0, 0, 3, 2}, ""},
      {"start=2", {0, 0, 0, 0, 0, 1, 2}, ""},
      {"start=skyreach:4", {0, 0, 0, 0, 0, 4, 3}, ""},
      {"start=Harbor", {0, 0, 0, 0, 0, 1, 0}, ""},
      {"start=found:2", {0, 0, 0, 0, 0, 2, 1}, ""},
      {"start=skyre:1", {0, 0, 0, 0, 0, 0, 0}, "[kvl cheats] bad start= value"},  // the fourth needs 7
      {"start=4:5", {0, 0, 0, 0, 0, 0, 0}, "[kvl cheats] bad start= value"},
      {"start=1:5", {0, 0, 0, 0, 0, 0, 0}, "[kvl cheats] bad start= value"},
      {"stars,nohit rest", {0, 1, 1, 0, 1, 0, 0}, ""},
      {"hearts", {1, 0, 0, 0, 0, 0, 0}, ""},
      {"skip", {0, 0, 0, 1, 0, 0, 0}, ""},
      {"bogus,stars", {0, 1, 0, 0, 0, 0, 0}, "[kvl cheats] unknown KVL_CHEATS entry 'bogus'\n"},
  };
  for (const TokenCase &c : cases) {
    SCOPED_TRACE(c.cheats);
    kvl_title_reset_for_tests();
    ScopedEnv env("KVL_CHEATS", c.cheats);
    testing::internal::CaptureStderr();
    KvlCheatsApplyAfterFrame();
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this is a prefix test. An empty prefix
    // matches any text, hence the separate check for silence below.
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    if (!c.message[0]) {
      EXPECT_EQ(err, "");
    }
    for (int i = 0; i < 7; i++) EXPECT_EQ(g_kvl_cheats[i], c.want[i]) << "cheat byte " << i;
  }
}

TEST_F(TitleTest, CheatsWaitForTheirFrame) {
  ScopedEnv env("KVL_CHEATS", "stars");
  ScopedEnv from("KVL_CHEATS_FROM", "100");
  // Calls count from 0: these are 0 to 99, and the next is number 100, the first at which the
  // cheats are read.
  for (int i = 0; i < 100; i++) KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_kvl_cheats[kKvlCheatStars], 0);
  KvlCheatsApplyAfterFrame();  // the 101st frame
  EXPECT_EQ(g_kvl_cheats[kKvlCheatStars], 1);
}

// The byte count may be decimal or 0x-prefixed, defaults to 8192, and is capped at 131072, the 128
// KiB of work RAM. So 300000 gives 131072 bytes a frame.
TEST_F(TitleTest, RamTraceAppendsTheConfiguredBytesCapped) {
  const struct {
    const char *bytes;
    size_t per_frame;
  } cases[] = {{nullptr, 8192}, {"300000", 131072}, {"0x100", 256}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes ? c.bytes : "(default)");
    kvl_title_reset_for_tests();
    const std::string path = frame_temp_path("ram_trace");
    ScopedEnv p("KVL_RAM_TRACE", path.c_str());
    ScopedEnv b("KVL_RAM_TRACE_BYTES", c.bytes);
    g_ram[0] = 0x11;
    KvlCheatsApplyAfterFrame();
    KvlCheatsApplyAfterFrame();
    kvl_title_reset_for_tests();  // closes the file
    const std::string data = read_text_file(path);
    // Two calls must leave exactly two frames' worth. Stopping here on a mismatch also keeps
    // data[0] from being read out of an empty trace.
    ASSERT_EQ(data.size(), 2 * c.per_frame);
    EXPECT_EQ((uint8_t)data[0], 0x11);
    // Removed so that no bytes of this case can add to the size measured in another.
    unlink(path.c_str());
  }
}

// ---- Cheat effects ----

void enter_fight(bool decidable = true) {
  // These flags together make the cheats see a running fight; the tests leave the fight by
  // clearing $0B00 alone.
  g_ram[0x0000] = 1;
  g_ram[0x0001] = 1;
  g_ram[0x0B00] = 1;
  g_ram[0x0B21] = decidable ? 0 : 1;
}

// The cheat acts when $0606 rises from 0 to 3, so one call must first see the 0. $0601 then
// receives the group, and $0600 the expected 10, which equals 2 * 4 + (3 - 1), the fight's place
// counted from 0 across groups of four.
TEST_F(TitleTest, StartCheatPicksTheOpponentOfANewGame) {
  g_kvl_cheats[kKvlCheatStartGroup] = 2;
  g_kvl_cheats[kKvlCheatStartFight] = 3;
  KvlCheatsApplyAfterFrame();  // remembers $0606 = 0
  g_ram[0x0606] = 3;
  g_ram[0x0602] = 3;
  g_ram[0x0601] = 0;
  g_ram[0x0600] = 0;
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0601], 2);
  EXPECT_EQ(g_ram[0x0600], 10);
  EXPECT_EQ(g_ram[0x0602], 1);
  // Only on the edge: the next frame leaves a changed state alone.
  g_ram[0x0600] = 0x44;
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0600], 0x44);
}

// Each call compares $0606 with the value kept from the call before. The drop from 3 to 2 is
// undone, and the kept value must then be the restored 3: were it 2, the later 1 would look like a
// single lost try and be undone too.
TEST_F(TitleTest, RestCheatPutsALostTryBack) {
  g_kvl_cheats[kKvlCheatRest] = 1;
  g_ram[0x0000] = 1;
  g_ram[0x0606] = 3;
  KvlCheatsApplyAfterFrame();
  g_ram[0x0606] = 2;
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0606], 3);
  g_ram[0x0606] = 1;  // a drop by two is not a lost try
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0606], 1);
}

struct HealthCase {
  // Values of the 16-bit word at $089E, low byte first, on either side of one call.
  uint16_t before, after;
};

// Both cheats set floors rather than fixed values. Health below 0x5000 is raised to it, 0x6000 is
// left alone, and 0 stays 0, so a fighter already at zero is not revived. The meter at $089C goes
// from 10 up to 27, but 30 is not pulled down.
TEST_F(TitleTest, HitAndMeterCheatsHoldDuringAFight) {
  g_kvl_cheats[kKvlCheatNoHit] = 1;
  g_kvl_cheats[kKvlCheatStars] = 1;
  enter_fight();
  const HealthCase cases[] = {{0x1000, 0x5000}, {0x4FFF, 0x5000}, {0x5000, 0x5000}, {0x6000, 0x6000}, {0, 0}};
  for (const HealthCase &c : cases) {
    SCOPED_TRACE(c.before);
    g_ram[0x089E] = (uint8_t)c.before;
    g_ram[0x089F] = (uint8_t)(c.before >> 8);
    g_ram[0x089C] = 10;
    KvlCheatsApplyAfterFrame();
    EXPECT_EQ(g_ram[0x089E] | g_ram[0x089F] << 8, c.after);
    EXPECT_EQ(g_ram[0x089C], 27);
  }
  g_ram[0x089C] = 30;
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x089C], 30);
  // Outside a fight nothing changes.
  g_ram[0x0B00] = 0;
  g_ram[0x089C] = 3;
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x089C], 3);
}

TEST_F(TitleTest, SkipEndsTheFightAfterItsTimer) {
  g_kvl_cheats[kKvlCheatSkip] = 1;
  enter_fight();
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0C00], 0x82);
  int frames = 0;
  // The frame limit turns a skip that never finishes into a failed check instead of a hang. The
  // arming call above is not among the 205.
  while (g_ram[0x0BA4] != 14 && frames < 1000) {
    KvlCheatsApplyAfterFrame();
    frames++;
  }
  EXPECT_EQ(frames, 205);
  EXPECT_EQ(g_ram[0x0C00], 0);
  EXPECT_EQ(g_ram[0x0BA6], 8);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatSkip], 0);  // a single skip
}

// With skipall the request outlives the fight: leaving it cancels the countdown under way but
// keeps the flag at 1, so the next fight is armed afresh.
TEST_F(TitleTest, SkipAllArmsAgainAndLeavingTheFightDisarms) {
  ScopedEnv env("KVL_CHEATS", "skipall");
  enter_fight();
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0C00], 0x82);
  g_ram[0x0B00] = 0;  // the fight ends some other way
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_kvl_cheats[kKvlCheatSkip], 1);
  // Cleared by hand, since an 0x82 left from the first fight would satisfy the last check without
  // any new arming.
  g_ram[0x0C00] = 0;
  enter_fight();
  KvlCheatsApplyAfterFrame();
  EXPECT_EQ(g_ram[0x0C00], 0x82);
}

// ---- Menu callbacks and the options file ----

class TitleOptionsTest : public TitleTest {
 protected:
  // The options file is named relative to the working directory, so each test moves into a
  // directory of its own and cannot touch a real korvalen.ini. The old directory has to be
  // recorded before the move.
  void SetUp() override {
    TitleTest::SetUp();
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    dir_ = frame_temp_path("options");
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mask_ = g_dsp_voice_mute_mask;
    g_dsp_voice_mute_mask = 0;
  }
  // The order matters. Setting a value writes korvalen.ini, so the start option is put back first,
  // while still inside the test's directory, and the file is deleted after that. rmdir removes
  // only an empty directory.
  void TearDown() override {
    kvl_set_value(nullptr, Row("kvl.start"), 0);
    unlink("korvalen.ini");
    EXPECT_EQ(chdir(old_cwd_), 0);
    rmdir(dir_.c_str());
    g_dsp_voice_mute_mask = mask_;
    TitleTest::TearDown();
  }
  static const RecompRuntimeUiItem *Row(const char *id) {
    for (const RecompRuntimeUiItem &r : kKvlMenuItems)
      if (strcmp(r.id, id) == 0) return &r;
    // Stands in for an id the table lacks, so Row never returns null and the callbacks can be
    // tried with an unknown key. It is static because its address outlives the call.
    static const RecompRuntimeUiItem unknown = {"kvl.nothing", "Cheats", "", "", 0, 0, 0, 0, nullptr, 0, nullptr, nullptr};
    return &unknown;
  }
  char old_cwd_[PATH_MAX];
  std::string dir_;
  uint8_t mask_ = 0;
};

// Voice 2 is bit 2 of the mask, 1 << 2 = 4. One change writes all five options, not just the one
// touched.
TEST_F(TitleOptionsTest, TogglingAVoiceWritesTheOptionsFileAtOnce) {
  EXPECT_EQ(kvl_set_value(nullptr, Row("kvl.mute.2"), 1), 1);
  EXPECT_EQ(g_dsp_voice_mute_mask, 0x04);
  EXPECT_EQ(read_text_file("korvalen.ini"), "mute_mask=4\nmeter=0\nhit=0\nrest=0\nstart=0\n");
  // Starts at a value no toggle has, so a getter that reports success without storing anything is
  // noticed.
  int32_t v = -1;
  EXPECT_EQ(kvl_get_value(nullptr, Row("kvl.mute.2"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(kvl_get_value(nullptr, Row("kvl.mute.3"), &v), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(kvl_set_value(nullptr, Row("kvl.mute.2"), 0), 1);
  EXPECT_EQ(g_dsp_voice_mute_mask, 0);
}

struct StartCase {
  int32_t value;
  int32_t stored;
  uint8_t group, fight;
};

// Value 0 is off; otherwise the group is (value - 1) / 4 and the fight (value - 1) % 4 + 1. So 6
// gives 5 / 4 = 1 and 5 % 4 + 1 = 2, and 16 gives group 3, fight 4. Values outside 0 to 16 are
// accepted but stored as 0, so the call still returns 1.
TEST_F(TitleOptionsTest, StartOptionSelectsGroupAndFight) {
  const StartCase cases[] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {6, 6, 1, 2}, {16, 16, 3, 4}, {17, 0, 0, 0}, {-3, 0, 0, 0}};
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(kvl_set_value(nullptr, Row("kvl.start"), c.value), 1);
    int32_t v = -1;
    EXPECT_EQ(kvl_get_value(nullptr, Row("kvl.start"), &v), 1);
    EXPECT_EQ(v, c.stored);
    EXPECT_EQ(g_kvl_cheats[kKvlCheatStartGroup], c.group);
    EXPECT_EQ(g_kvl_cheats[kKvlCheatStartFight], c.fight);
  }
}

TEST_F(TitleOptionsTest, FlagsActionsAndUnknownKeys) {
  // Any nonzero value counts as on: 5 is stored and read back as 1.
  EXPECT_EQ(kvl_set_value(nullptr, Row("kvl.hit"), 5), 1);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatNoHit], 1);
  int32_t v = 0;
  EXPECT_EQ(kvl_get_value(nullptr, Row("kvl.hit"), &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(kvl_run_action(nullptr, Row("kvl.skip")), 1);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatSkip], 1);
  // The accepted change above wrote the file, so it must go before its absence can prove anything
  // about the unknown keys.
  unlink("korvalen.ini");
  EXPECT_EQ(kvl_set_value(nullptr, Row("kvl.nothing"), 1), 0);
  EXPECT_EQ(kvl_get_value(nullptr, Row("kvl.nothing"), &v), 0);
  EXPECT_EQ(kvl_run_action(nullptr, Row("kvl.nothing")), 0);
  EXPECT_FALSE(platform_file_exists("korvalen.ini"));  // unknown keys write nothing
  // One past the last voice: the mask has eight bits, for voices 0 to 7, so the key is refused and
  // no bit changes.
  const RecompRuntimeUiItem mute8 = {"kvl.mute.8", "Audio", "", "", 0, 0, 0, 0, nullptr, 0, nullptr, nullptr};
  EXPECT_EQ(kvl_set_value(nullptr, &mute8, 1), 0);
  EXPECT_EQ(g_dsp_voice_mute_mask, 0);
}

// Loaded values go through the same limits as menu values: rest=7 becomes 1, and start=20 becomes
// 0, not the nearest valid 16. Unknown keys are skipped, and a file may hold just some of the
// options.
TEST_F(TitleOptionsTest, LoadReadsTheFileAndClampsTheStart) {
  EXPECT_EQ(KvlUiLoad(), 0);  // no file: options untouched
  EXPECT_EQ(g_dsp_voice_mute_mask, 0);
  const char text[] = "mute_mask=5\nmeter=1\nhit=0\nrest=7\nstart=20\nunknown=3\n";
  // The length leaves out the array's terminating zero, which is not part of the file.
  ASSERT_TRUE(platform_atomic_write("korvalen.ini", text, sizeof text - 1));
  EXPECT_EQ(KvlUiLoad(), 1);
  EXPECT_EQ(g_dsp_voice_mute_mask, 5);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatStars], 1);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatNoHit], 0);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatRest], 1);
  EXPECT_EQ(kvl_start_option(), 0);
  const char start[] = "start=16\n";
  ASSERT_TRUE(platform_atomic_write("korvalen.ini", start, sizeof start - 1));
  EXPECT_EQ(KvlUiLoad(), 1);
  EXPECT_EQ(kvl_start_option(), 16);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatStartGroup], 3);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatStartFight], 4);
  // Lines are read 63 bytes at a time: the rest of a longer line is matched
  // as a line of its own.
  const std::string longer = std::string(63, '#') + "hit=1\n" + std::string(62, '#') + "\nrest=0\n";
  // The 63 marks fill one read, so "hit=1" arrives as a line of its own and takes effect. In the
  // second line the newline is the 63rd byte, so nothing is left over and "rest=0" is read
  // normally.
  ASSERT_TRUE(platform_atomic_write("korvalen.ini", longer.data(), longer.size()));
  EXPECT_EQ(KvlUiLoad(), 1);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatNoHit], 1);
  EXPECT_EQ(g_kvl_cheats[kKvlCheatRest], 0);
}

}  // namespace

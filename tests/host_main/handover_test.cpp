// The launcher hand-over: the start-up decision table over a stand-in of the
// launcher's entry point, the settings mapping both ways, and the in-game
// launcher's restart decision.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/input.h"
#include "host/launcher_handover.h"
#include "host/codegen_host.h"
#include "host/config_file.h"
#include "host_main_fixture.h"
#include "launcher/model/launcher_records.h"
#include "platform/env_switches.h"
#include "services/host_paths.h"
#include "services/rom_image_verify.h"
#include "support/bounded_child.h"

using namespace kvl_host_test;

// ---- The launcher's entry point, scripted by the tests ----
namespace {
// Runs the host's launcher hand-over and in-game launcher against a scripted entry point that
// records what the host offered and answers with a result code, a ROM path and edits the test
// chose. A test fills g_double, writes a scratch config.ini, calls the host, then checks the
// outcome, the double's record and g_config read back from the file. The host state involved
// (g_double, g_game, g_config, the environment switches, the run's ROM path and relaunch request)
// belongs to the whole process, so fixtures restore what they redirect and table loops reset the
// double per row.
struct LauncherDouble {
  int calls = 0;
  // 0 plays the returned ROM, 1 quits, 2 means no window could be opened and 3 asks for a rebuilt
  // program; the tests use 7 as an unknown answer. With the default of 2, a test that sets no
  // result gets the fall-back outcome and nothing applied.
  int result = 2;
  std::string returned_rom;
  std::string initial;  // what the host offered ("(null)" for none)
  // Set when both record pointers were non-null on the latest call, and false while there was no
  // call.
  bool had_records = false;
  LauncherSettings seen{};
  // A plain function pointer carries no context, so the lambdas given here and to handoff cannot
  // capture; what they need has to be global or static, like g_handoffs and s_marker.
  void (*edit)(LauncherSettings *) = nullptr;  // the player's edits
  void (*handoff)(int) = nullptr;               // a netplay hand-off the launcher installs
  bool match = false;                           // the launcher settled a netplay match
};
// Global because the entry point below is a free function without a context argument. Assign a
// fresh LauncherDouble before each run that is checked, or calls and initial still describe the
// previous one.
LauncherDouble g_double;
}  // namespace

// Defines the symbol the host calls, so the linker binds the host to this body and no window
// opens. Edits go straight into the host's own record, as a player's would, whatever the result
// code is: the host has to decide from the returned number whether they count.
int recomp_launcher_run_window(const char *, LauncherSettings *settings, RecompLauncherCConfig *config, const char *,
                               const char *initial_rom, char *rom_out, size_t rom_out_size) {
  g_double.calls++;
  // The marker text tells a null pointer apart from an empty path.
  g_double.initial = initial_rom ? initial_rom : "(null)";
  g_double.had_records = settings && config;
  if (settings) {
    g_double.seen = *settings;
    if (g_double.edit) g_double.edit(settings);
    if (g_double.match) settings->netplay_launch.settled = 1;
  }
  // Written even when handoff is null, so the field never keeps an earlier hand-off.
  if (config) config->netplay_handoff = g_double.handoff;
  // An empty returned_rom leaves an empty string in the host's buffer, which is how the launcher
  // says that no ROM was chosen.
  snprintf(rom_out, rom_out_size, "%s", g_double.returned_rom.c_str());
  return g_double.result;
}

namespace {

// Gives each test a two-player title, a config.ini and a loadable ROM in a scratch directory.
// g_game points at a member of the fixture during the test, so it must be put back before the
// fixture is destroyed.
class HandOverTest : public ScratchDirTest {
 protected:
  // The base runs first because Path() needs the scratch directory.
  void SetUp() override {
    ScratchDirTest::SetUp();
    g_double = LauncherDouble{};
    // Zeroing turns the descriptor's optional features off; a test sets the flags it needs, such
    // as launcher_shader or rewind, before it prepares the settings.
    memset(&game_, 0, sizeof game_);
    game_.display_name = "Handover";
    game_.players = 2;
    saved_game_ = g_game;
    g_game = &game_;
    tarvex_exe_path_override(Path("korvalen").c_str());  // rom.cfg lives in the scratch dir
    config_ = Path("config.ini");
    ASSERT_TRUE(write_text_file(config_, "[General]\nSkipLauncher = 0\n"));
    ParseConfigFile(config_.c_str());
    // A test run may itself use the dummy video driver, and with that the host skips the launcher,
    // as the "dummy video" row shows. Both this and the no-launcher switch are cleared so that the
    // launcher is reachable by default.
    env_.Set("SDL_VIDEODRIVER", nullptr);
    env_switch_set(kEnvNoLauncher, nullptr);
    rom_ = Path("game.sfc");
    // The size matters: a file of 32767 bytes is refused as too small, while this one, a byte
    // longer, is taken although it holds nothing but zeros.
    ASSERT_TRUE(write_text_file(rom_, std::string(32768, '\0')));  // a cartridge the ROM loader takes
  }
  void TearDown() override {
    g_game = saved_game_;
    tarvex_exe_path_override(nullptr);
    env_switch_forget(kEnvNoLauncher);
  }

  DesktopGameDescriptor game_;
  const DesktopGameDescriptor *saved_game_ = nullptr;
  std::string config_, rom_;
};

// Each row sets up the configuration, the cache, the environment and the launcher's answer from
// scratch, performs one hand-over and checks the outcome, the ROM buffer, the messages and the
// file left behind.
TEST_F(HandOverTest, DecisionTable) {
  // Live names the scratch ROM, gone names a file that is never created, and refused names an
  // existing file that is too short for the loader.
  enum Cache { kNoCache, kCacheLive, kCacheGone, kCacheRefused };
  struct Case {
    const char *name;
    LauncherStartInput in;  // config_path filled below
    const char *video;      // SDL_VIDEODRIVER
    const char *no_env;     // TARVEX_NO_LAUNCHER
    bool skip_setting;      // SkipLauncher
    Cache cache;
    // Rows that expect no call mostly answer 0 with a ROM here, so a launcher opened by mistake
    // would also show as a wrong outcome and a filled ROM buffer.
    int result;             // the launcher's answer
    const char *returned;   // its ROM path ("rom" = the scratch ROM)
    // expected
    int calls;
    LauncherStartOutcome outcome;
    int exit_code;
    const char *rom;        // resolved ROM ("rom" = the scratch ROM, "" none)
    // True just for a ROM the player picked in the launcher; one that came out of the cache does
    // not need to be stored again.
    bool cache_rom;
    // Quitting, launching without a ROM and the unknown answer 7 still keep the player's edits.
    // Answer 2 does not, because no window was there to edit in.
    bool applied;           // the player's change was taken and written
  };
  const LauncherStartInput none{};
  LauncherStartInput script = none, frames = none, paused = none, nolaunch = none, cmd = none, forced = none;
  script.script = true;
  frames.framedump = true;
  paused.paused = true;
  nolaunch.no_launcher = true;
  cmd.cmd_rom = "cmd.sfc";
  // A command-line ROM alone skips the launcher; together with this flag the launcher opens and
  // gets that ROM as its initial choice.
  forced.launcher = true;
  forced.cmd_rom = "cmd.sfc";
  // Reading one row, "play": the answer is 0 with the scratch ROM, so one call is expected, the
  // outcome is kLauncherRom with that path, cache_rom is set and Volume reads back as 40.
  // SkipLauncher gives way when the cached ROM is gone or refused: the launcher opens after all,
  // since there is nothing to start.
  const Case cases[] = {
      {"script", script, nullptr, nullptr, false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false, false},
      {"framedump", frames, nullptr, nullptr, false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false, false},
      {"paused", paused, nullptr, nullptr, false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false, false},
      {"--no-launcher", nolaunch, nullptr, nullptr, false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false,
       false},
      {"dummy video", none, "dummy", nullptr, false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false, false},
      {"TARVEX_NO_LAUNCHER", none, nullptr, "1", false, kNoCache, 0, "rom", 0, kLauncherFallBack, 0, "", false, false},
      {"empty TARVEX_NO_LAUNCHER", none, nullptr, "", false, kNoCache, 1, "", 1, kLauncherExit, 0, "", false, true},
      {"command-line ROM", cmd, nullptr, nullptr, true, kCacheLive, 0, "rom", 0, kLauncherFallBack, 0, "", false,
       false},
      {"SkipLauncher, cached ROM", none, nullptr, nullptr, true, kCacheLive, 0, "", 0, kLauncherRom, 0, "rom", false,
       false},
      {"SkipLauncher, cached ROM deleted", none, nullptr, nullptr, true, kCacheGone, 2, "", 1, kLauncherFallBack, 0,
       "", false, false},
      {"SkipLauncher, cached file the loader refuses", none, nullptr, nullptr, true, kCacheRefused, 1, "", 1,
       kLauncherExit, 0, "", false, true},
      {"--launcher with SkipLauncher", forced, nullptr, nullptr, true, kCacheLive, 1, "", 1, kLauncherExit, 0, "",
       false, true},
      {"no launcher window", none, nullptr, nullptr, false, kNoCache, 2, "rom", 1, kLauncherFallBack, 0, "", false,
       false},
      {"play", none, nullptr, nullptr, false, kNoCache, 0, "rom", 1, kLauncherRom, 0, "rom", true, true},
      {"play without a ROM", none, nullptr, nullptr, false, kNoCache, 0, "", 1, kLauncherExit, 1, "", false, true},
      {"quit", none, nullptr, nullptr, false, kNoCache, 1, "", 1, kLauncherExit, 0, "", false, true},
      {"unknown result", none, nullptr, nullptr, false, kNoCache, 7, "rom", 1, kLauncherFallBack, 0, "", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_double = LauncherDouble{};
    g_double.result = c.result;
    // The scratch path is known at run time only, so the table writes "rom" for it and the
    // comparison further down translates it in the same way.
    g_double.returned_rom = strcmp(c.returned, "rom") ? c.returned : rom_;
    g_double.edit = [](LauncherSettings *s) { s->volume = 40; };
    // Rewritten per row because an applied row has put its volume into this file. EnableAudio = 0
    // is the setting the player leaves alone, to show that applying does not touch it.
    ASSERT_TRUE(write_text_file(config_, std::string("[General]\nSkipLauncher = ") + (c.skip_setting ? "1" : "0") +
                                             "\n[Sound]\nEnableAudio = 0\n"));
    ParseConfigFile(config_.c_str());
    // An earlier row's cache would change which branch this row takes.
    remove(Path("rom.cfg").c_str());
    ASSERT_TRUE(write_text_file(Path("junk.sfc"), "not a cartridge"));
    const std::string cached = c.cache == kCacheLive ? rom_ : Path(c.cache == kCacheGone ? "gone.sfc" : "junk.sfc");
    if (c.cache != kNoCache) { ASSERT_TRUE(tarvex_rom_cache_write(cached.c_str())); }
    env_.Set("SDL_VIDEODRIVER", c.video);
    env_switch_set(kEnvNoLauncher, c.no_env);
    LauncherStartInput in = c.in;
    in.config_path = config_.c_str();
    // Rows without a ROM expect an empty string here, so the hand-over has to clear the buffer
    // even when it falls back or exits.
    char rom[1024] = "untouched";
    testing::internal::CaptureStderr();
    const LauncherStartResult r = HostLauncherHandOver(&in, rom, sizeof rom);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_double.calls, c.calls);
    EXPECT_EQ(r.outcome, c.outcome);
    // The exit code carries a meaning for kLauncherExit alone, so the other outcomes are not held
    // to a value.
    if (c.outcome == kLauncherExit) { EXPECT_EQ(r.exit_code, c.exit_code); }
    EXPECT_EQ(std::string(rom), strcmp(c.rom, "rom") ? c.rom : rom_);
    EXPECT_EQ(r.cache_rom, c.cache_rom);
    EXPECT_EQ(g_double.had_records, c.calls > 0);
    // Applying takes what the player changed, and only that: audio stays off.
    ParseConfigFile(config_.c_str());
    // Checked after a fresh parse, so 40 proves that the change reached the file. Without a Volume
    // key the parse gives 100, even when the previous row left 40 in g_config.
    EXPECT_EQ(g_config.Volume, c.applied ? 40 : 100);
    EXPECT_FALSE(g_config.EnableAudio);
    if (!strcmp(c.name, "play without a ROM")) {
      EXPECT_NE(err.find("launcher: LAUNCH returned without a ROM path; refusing to fall back to a file picker\n"),
                std::string::npos)
          << err;
    }
    if (!strcmp(c.name, "--launcher with SkipLauncher")) { EXPECT_EQ(g_double.initial, "cmd.sfc"); }
    // A cached path that cannot be played is still offered to the launcher as the initial ROM.
    if (!strcmp(c.name, "SkipLauncher, cached ROM deleted")) { EXPECT_EQ(g_double.initial, Path("gone.sfc")); }
    if (c.cache == kCacheRefused) { EXPECT_EQ(g_double.initial, Path("junk.sfc")); }
    if (!strcmp(c.name, "quit")) { EXPECT_NE(err.find("exit: player quit from the launcher"), std::string::npos); }
  }
}

// Collects the values passed to the hand-off callback, in order; 0 declines.
std::vector<int> g_handoffs;

// A rebuilt program takes over through the rebuild host, which ends this
// process: with no program kept by the launcher, with exit code 1 and its
// message, after the hand-off was declined.
TEST_F(HandOverTest, RebuiltResultEndsTheProcessThroughTheRebuildHost) {
  // Static so that the captureless hand-off lambda can name it.
  static std::string s_marker;
  s_marker = Path("handoff");
  const std::string err_path = Path("stderr.txt");
  // The hand-over ends the process it runs in, so it gets a child of its own, and what happened
  // there comes back through the exit code and two files instead of variables.
  const int code = run_in_bounded_child([&] {
    g_double = LauncherDouble{};
    g_double.result = 3;
    g_double.handoff = [](int accepted) { write_text_file(s_marker, std::to_string(accepted)); };
    LauncherStartInput in{};
    in.config_path = config_.c_str();
    // 90 and 91 differ from the expected exit code 1, so a failed redirection or an unexpected
    // return cannot pass for the real ending.
    if (!freopen(err_path.c_str(), "w", stderr)) return 90;
    char rom[1024];
    HostLauncherHandOver(&in, rom, sizeof rom);
    return 91;  // not reached: the hand-over never comes back
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_text_file(s_marker), "0");
  EXPECT_NE(read_text_file(err_path).find("tarvex-codegen: relaunch requested but no path\n"), std::string::npos)
      << read_text_file(err_path);
}

// The descriptor the launcher gets: the ROM loader's check, a file it takes
// playing even when it is not the build's own ROM (the card says it plays
// without native code or mods), the identity an own-ROM build declares, and
// the rebuild host told the run's configuration file, which the rebuilt
// program is started with.
TEST_F(HandOverTest, TheDescriptorPlaysWhatTheLoaderTakesAndTheRebuildKeepsTheConfiguration) {
  uint8_t sha[32];
  memset(sha, 0xab, sizeof sha);
  for (const bool own_rom : {false, true}) {
    SCOPED_TRACE(own_rom ? "own-ROM build" : "default build");
    // The identity is process-wide. Running both builds in one loop checks that the declared
    // counts follow it: none when cleared, one checksum and one hash when set.
    if (own_rom) desktop_run_set_rom_identity(sha, 0x12345678);
    else desktop_run_clear_rom_identity();
    LauncherSettings s;
    RecompLauncherCConfig c;
    // The last argument says whether a game is running; 0 is the start-up launcher, and 1 shows up
    // as in_game in the record.
    PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
    EXPECT_EQ(c.rom_check, tarvex_rom_loader_check);
    EXPECT_EQ(c.unrecognized_rom_plays, 1);
    EXPECT_EQ(c.crc32_declared, own_rom ? 1 : 0);
    EXPECT_EQ(c.sha256_count, own_rom ? 1u : 0u);
    if (own_rom) {
      ASSERT_NE(c.sha256_list, nullptr);
      EXPECT_EQ(memcmp(c.sha256_list[0], sha, sizeof sha), 0);
      EXPECT_EQ(c.expected_crc32, 0x12345678u);
    }
    EXPECT_EQ(codegen_host_state().config_path, config_);
  }
  // Left set, the identity and the rebuild host's configuration path would carry over into later
  // tests.
  desktop_run_clear_rom_identity();
  codegen_host_reset();
}

// A hand-off that the launcher installed must be answered exactly once with 0, unless the result
// is 0 and a match was settled. The third row settles a match but quits, so it is declined all the
// same.
TEST_F(HandOverTest, NetplayHandOffIsDeclinedUnlessAMatchPlays) {
  struct Case {
    int result;
    bool match;
    std::vector<int> calls;
    const char *message;  // for a play without a ROM
  };
  const Case cases[] = {
      {0, false, {0}, nullptr},
      {0, true, {}, nullptr},  // the match goes on: the hand-off is not declined
      {1, true, {0}, nullptr},
      {2, false, {0}, nullptr},
      {7, false, {0}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    g_double = LauncherDouble{};
    g_double.result = c.result;
    g_double.match = c.match;
    g_double.returned_rom = rom_;
    g_double.handoff = [](int accepted) { g_handoffs.push_back(accepted); };
    // The list is global, so without this a row would also see the calls of the rows before it.
    g_handoffs.clear();
    LauncherStartInput in{};
    in.config_path = config_.c_str();
    char rom[1024];
    testing::internal::CaptureStderr();
    HostLauncherHandOver(&in, rom, sizeof rom);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_handoffs, c.calls);
  }
  // A match that plays without a ROM says so.
  g_double = LauncherDouble{};
  // returned_rom stays empty here. A settled match does not excuse the missing path: the host
  // exits with code 1 and names the match in its message.
  g_double.result = 0;
  g_double.match = true;
  LauncherStartInput in{};
  in.config_path = config_.c_str();
  char rom[1024];
  testing::internal::CaptureStderr();
  const LauncherStartResult r = HostLauncherHandOver(&in, rom, sizeof rom);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.outcome, kLauncherExit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(err.find("without a ROM path (netplay match); refusing"), std::string::npos) << err;
}

TEST_F(HandOverTest, InitialRomPrefersCommandLineThenDefaultThenCache) {
  ASSERT_TRUE(tarvex_rom_cache_write(rom_.c_str()));
  struct Case {
    const char *cmd, *def;
    std::string expected;
  };
  const Case cases[] = {{"c.sfc", "d.sfc", "c.sfc"}, {nullptr, "d.sfc", "d.sfc"}, {nullptr, nullptr, rom_}};
  for (const Case &c : cases) {
    g_double = LauncherDouble{};
    LauncherStartInput in{};
    // Needed for the first row, where a command-line ROM would otherwise skip the launcher and
    // leave nothing to compare. The double's default answer 2 keeps the rows from changing the
    // settings.
    in.launcher = true;
    in.cmd_rom = c.cmd;
    in.default_rom = c.def;
    in.config_path = config_.c_str();
    char rom[1024];
    testing::internal::CaptureStderr();
    HostLauncherHandOver(&in, rom, sizeof rom);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_double.initial, c.expected);
  }
}

TEST_F(HandOverTest, SettingsMapping) {
  struct VsyncCase {
    int config, launcher;
  };
  // The two sides number the same choices differently: 0, 1 and 2 in the configuration are 2, 1
  // and 3 for the launcher.
  for (const VsyncCase &v : {VsyncCase{0, 2}, VsyncCase{1, 1}, VsyncCase{2, 3}}) {
    g_config.VSync = (uint8_t)v.config;
    LauncherSettings s;
    RecompLauncherCConfig c;
    PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
    EXPECT_EQ(s.vsync, v.launcher) << v.config;
  }
  // The way back reverses that mapping, and the launcher values 0 and 9, which have no
  // counterpart, end as 1.
  for (const VsyncCase &v : {VsyncCase{0, 2}, VsyncCase{2, 3}, VsyncCase{1, 1}, VsyncCase{1, 0}, VsyncCase{1, 9}}) {
    LauncherSettings s;
    RecompLauncherCConfig c;
    PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
    s.vsync = v.launcher;
    ApplyLauncherSettings(&s, config_.c_str());
    EXPECT_EQ(g_config.VSync, v.config) << v.launcher;
  }

  // Dead zone: 3277 stick units are 10 percent for every player, and back.
  g_config.GamepadDeadzone = 3277;
  LauncherSettings s;
  RecompLauncherCConfig c;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  for (int p = 0; p < 8; p++) EXPECT_EQ(s.player_deadzone[p], 10) << p;
  s.player_deadzone[1] = 99;  // only player 1's value counts
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_EQ(g_config.GamepadDeadzone, 3277);
  s.player_deadzone[0] = 30;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_EQ(g_config.GamepadDeadzone, 9830);
  // Cleared in memory so that the value checked next can only have come from the file.
  g_config.GamepadDeadzone = 0;
  ParseConfigFile(config_.c_str());  // and it was written
  EXPECT_EQ(g_config.GamepadDeadzone, 9830);
}

TEST_F(HandOverTest, SettingsEdgeValues) {
  // Set directly in g_config, past the parser, to show that preparing the settings copes with
  // values out of range: scale 0 is offered as 2 and aspect 5 as 0.
  g_config.WindowScale = 0;
  g_config.DisplayAspect = 5;
  g_config.EnableAudio = false;
  LauncherSettings s;
  RecompLauncherCConfig c;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  EXPECT_EQ(s.window_scale, 2);
  EXPECT_EQ(s.display_aspect, 0);
  EXPECT_EQ(s.audio_enabled, 0);
  EXPECT_STREQ(c.system_name, "SUPER NINTENDO");
  EXPECT_STREQ(c.media_noun, "ROM");
  EXPECT_EQ(c.player_count, 2);
  EXPECT_EQ(c.aspect_count, 0);  // no labels and no display-aspect flag
  // Out-of-range values land in range instead of wrapping.
  s.volume = 250;
  // Cut to 16 bits, 96000 becomes 30464, which looks like a usable rate. The range check therefore
  // has to happen before the value is narrowed, and the result is 44100.
  s.audio_freq = 96000;  // would wrap to a valid-looking 16-bit rate
  s.window_scale = 300;
  s.fullscreen = -4;
  s.output_method = 9;
  s.display_aspect = 2;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_EQ(g_config.Volume, 100);
  EXPECT_EQ(g_config.AudioFreq, 44100);
  EXPECT_EQ(g_config.WindowScale, 10);
  EXPECT_EQ(g_config.Fullscreen, 0);
  EXPECT_EQ(g_config.OutputMethod, 0);
  EXPECT_FALSE(g_config.EnableAudio) << "the launcher did not change it";
  EXPECT_EQ(g_config.DisplayAspect, 5) << "untouched without the display-aspect flag";
  // The host reads this flag through g_game, so applying the same record again now takes the
  // aspect it ignored before.
  game_.launcher_display_aspect = 1;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_EQ(g_config.DisplayAspect, 2);
  PrepareLauncherSettings(&s, &c, config_.c_str(), 1);
  EXPECT_EQ(c.aspect_count, 3);
  EXPECT_STREQ(c.aspect_list[1], "8:7 (Square pixels)");
  EXPECT_STREQ(c.aspect_label, "Display aspect");
  EXPECT_EQ(c.display_aspect_offered, 1);
  EXPECT_EQ(c.in_game, 1);
}

// The launcher shows what the game will use: a rate or a scale out of its
// key's range is handed over as start-up brings it into range, and handing
// it back unchanged leaves the player's own text in the file.
TEST_F(HandOverTest, TheLauncherIsHandedTheValuesTheGameWillUse) {
  // A rate out of range becomes 44100 rather than the nearest limit, for 8000 as well as for
  // 65000. Files without a rate give 32040. A scale of 15 is cut to 10, while 0 becomes 2.
  const struct {
    const char *line;
    int audio_freq, window_scale;
  } cases[] = {
      {"[Graphics]\nWindowScale = 2\n[Sound]\nAudioFreq = 8000\n", 44100, 2},
      {"[Graphics]\nWindowScale = 2\n[Sound]\nAudioFreq = 65000\n", 44100, 2},
      {"[Graphics]\nWindowScale = 2\n[Sound]\nAudioFreq = 22050\n", 22050, 2},
      {"[Graphics]\nWindowScale = 3\n[Sound]\nAudioFreq = 48000\n", 48000, 3},
      {"[Graphics]\nWindowScale = 15\n", 32040, 10},
      {"[Graphics]\nWindowScale = 0\n", 32040, 2},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.line);
    ASSERT_TRUE(write_text_file(config_, k.line));
    ParseConfigFile(config_.c_str());
    LauncherSettings s;
    RecompLauncherCConfig c;
    PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
    EXPECT_EQ(s.audio_freq, k.audio_freq);
    EXPECT_EQ(s.window_scale, k.window_scale);
    // Start-up's own clamping runs on g_config after the launcher record was made; both must
    // arrive at the same rate, or the launcher would show one and the game play another.
    HostClampStartupSettings();
    EXPECT_EQ(g_config.AudioFreq, k.audio_freq) << "start-up uses another rate than the launcher shows";
    ApplyLauncherSettings(&s, config_.c_str());
    // Compared as whole text, so even a reformatted line would fail. An AudioFreq of 8000 stays in
    // the file although the launcher was shown 44100.
    EXPECT_EQ(read_text_file(config_), k.line) << "a value the player did not change was rewritten";
  }
}

TEST_F(HandOverTest, TheLauncherGetsIntegerScalingAndNotTheGamesRewind) {
  game_.rewind = 1;  // the game's own ring, set from config.ini's [Rewind] keys
  ASSERT_TRUE(write_text_file(config_, "[Graphics]\nIntegerScale = 0\n[Rewind]\nEnabled = 0\nDepth = 60\nInterval = 6\n"));
  // Called before the parse, which is then expected to read the [Rewind] section.
  ConfigEnableRewindKeys();
  ParseConfigFile(config_.c_str());
  LauncherSettings s;
  RecompLauncherCConfig c;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  EXPECT_EQ(c.integer_scale_offered, 1);
  EXPECT_EQ(c.frame_blend_offered, 1);
  EXPECT_EQ(c.run_ahead_offered, 1);
  EXPECT_EQ(c.vsync_offered, 1);
  EXPECT_EQ(c.renderer_choice, 1);
  EXPECT_EQ(c.renderer_ids, nullptr);
  EXPECT_EQ(c.rewind_offered, 0);
  EXPECT_EQ(s.integer_scale, 0);
  EXPECT_EQ(s.rewind_depth, 0) << "not handed to a launcher that does not offer rewind";
  // Rewind values rounded to a launcher's own choices do not come back;
  // integer scaling does.
  s.rewind_enabled = 1;
  s.rewind_depth = 50;
  s.rewind_interval = 15;
  s.integer_scale = 1;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_TRUE(g_config.IntegerScale);
  // Both fields are blanked first, so the checks below see what the file holds: the scaling that
  // was written and the depth of 60 that was left alone.
  g_config.IntegerScale = false;
  g_config.Depth = 0;
  ParseConfigFile(config_.c_str());  // and it was written so
  EXPECT_TRUE(g_config.IntegerScale);
  EXPECT_FALSE(g_config.Enabled);
  EXPECT_EQ(g_config.Depth, 60);
  EXPECT_EQ(g_config.Interval, 6);

  // A title whose hook offers the launcher rewind hands the values over and
  // takes them back.
  game_.launcher_hook = [](RecompLauncherCConfig *config) { config->rewind_offered = 1; };
  // Preparing again runs the title's hook on the launcher record, and the rewind values are filled
  // in only now that the hook has offered rewind.
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  EXPECT_EQ(s.rewind_enabled, 0);
  EXPECT_EQ(s.rewind_depth, 60);
  EXPECT_EQ(s.rewind_interval, 6);
  s.rewind_enabled = 1;
  s.rewind_depth = 100;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_TRUE(g_config.Enabled);
  EXPECT_EQ(g_config.Depth, 100);
  EXPECT_EQ(g_config.Interval, 6);
}

TEST_F(HandOverTest, ShaderPathTooLongForTheLauncherIsKept) {
  game_.launcher_shader = 1;
  // 9 + 600 + 6 = 615 characters, more than the launcher's field can hold.
  const std::string long_path = "/shaders/" + std::string(600, 's') + ".glslp";
  ASSERT_TRUE(write_text_file(config_, "[Graphics]\nShader = " + long_path + "\n"));
  ParseConfigFile(config_.c_str());
  ASSERT_STREQ(g_config.Shader, long_path.c_str());
  LauncherSettings s;
  RecompLauncherCConfig c;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  // The launcher gets a truncated path that fills its buffer up to the terminator. Handed back
  // unchanged, that shortened text must not replace the full path in the configuration.
  EXPECT_EQ(strlen(s.shader_path), sizeof s.shader_path - 1);
  ApplyLauncherSettings(&s, config_.c_str());  // handed back untouched
  EXPECT_STREQ(g_config.Shader, long_path.c_str());
  strcpy(s.shader_path, "/shaders/crt.glslp");  // a new choice replaces it
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_STREQ(g_config.Shader, "/shaders/crt.glslp");
  s.shader_path[0] = 0;  // and none clears it
  ApplyLauncherSettings(&s, config_.c_str());
  // No shader is a null pointer, not an empty string.
  EXPECT_EQ(g_config.Shader, nullptr);
}

TEST_F(HandOverTest, PlayerSources) {
  // Named in the file: taken as written; otherwise from the gamepad switches.
  ASSERT_TRUE(write_text_file(config_, "[Controller]\nSourceP2 = 1\n[GamepadMap]\nEnableGamepad1 = true\n"
                                       "EnableGamepad3 = true\n"));
  ParseConfigFile(config_.c_str());
  LauncherSettings s;
  RecompLauncherCConfig c;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  // Source 0 is none, 1 the keyboard and 2 a gamepad.
  EXPECT_EQ(s.player_source[0], 2);  // gamepad 1 on, two players
  EXPECT_EQ(s.player_source[1], 1);  // named
  EXPECT_EQ(s.player_source[2], 2);
  EXPECT_EQ(s.player_source[3], 0);
  // Player 1's gamepad is still enabled in the file; the title's player count alone moves the
  // default to the keyboard. The count also limits the way back, where player 3's choice is
  // dropped.
  game_.players = 1;
  PrepareLauncherSettings(&s, &c, config_.c_str(), 0);
  EXPECT_EQ(s.player_source[0], 1);  // a one-player title starts on the keyboard
  // Back: players 1 and 2 always, 3.. only up to the title's count.
  s.player_source[0] = 1;
  s.player_source[1] = 2;
  s.player_source[2] = 1;
  ApplyLauncherSettings(&s, config_.c_str());
  EXPECT_EQ(g_config.SourceP[0], 1);
  EXPECT_TRUE(g_config.EnableGamepad[0]);  // one player, a source that is not none
  EXPECT_EQ(g_config.SourceP[1], 2);
  EXPECT_TRUE(g_config.EnableGamepad[1]);
  EXPECT_EQ(g_config.SourceP[2], 0) << "beyond the title's players";
}

// ---- In-game launcher ----

class InGameTest : public HandOverTest {
 protected:
  // The base must run first, since it creates the directory and the ROM used here. The old ROM
  // path and working directory are saved before they are replaced.
  void SetUp() override {
    HandOverTest::SetUp();
    desktop_run_set_relaunch(DesktopRelaunchRequest{});
    saved_rom_ = desktop_run().g_rom_path;
    desktop_run_set_rom_path(rom_.c_str());
    ASSERT_TRUE(getcwd(cwd_, sizeof cwd_));
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);  // saves/resume.sav goes here
  }
  // Leaves the scratch directory and stops the run from pointing at rom_, which goes away with the
  // fixture, before the base undoes its own part.
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_), 0);
    desktop_run_set_rom_path(saved_rom_);
    HandOverTest::TearDown();
  }
  const char *saved_rom_ = nullptr;
  char cwd_[4096] = "";
};

TEST_F(InGameTest, ResultsAndRestarts) {
  // A different path with equal content must not restart the game: the comparison is by bytes, not
  // by name.
  ASSERT_TRUE(write_text_file(Path("copy.sfc"), read_text_file(rom_)));  // the same bytes as the game's ROM
  ASSERT_TRUE(write_text_file(Path("other.sfc"), "other bytes"));
  struct Case {
    const char *name;
    int result;
    std::string returned;
    void (*edit)(LauncherSettings *);
    bool running;
    bool restart;
    const char *breadcrumb;
  };
  // A restart needs result 0 and a ROM with other bytes: "rebuilt" returns the same other.sfc but
  // keeps the game running. The audio row changes 44100 to 22050, which would need a restart too,
  // but without a saved game to return to the current one goes on.
  const Case cases[] = {
      {"resume", 0, "", nullptr, true, false, "in-game launcher CLOSED - settings applied, guest resuming"},
      {"same bytes elsewhere", 0, Path("copy.sfc"), nullptr, true, false, "in-game launcher CLOSED"},
      {"different ROM", 0, Path("other.sfc"), nullptr, false, true,
       "in-game launcher: a different ROM changed, which a running game cannot take; restarting\n"},
      {"rebuilt", 3, Path("other.sfc"), nullptr, true, false, "in-game launcher: action=3"},
      {"no window", 2, "", nullptr, true, false, "in-game launcher: action=2 rom=(unchanged)"},
      {"quit", 1, "", nullptr, false, false, "in-game launcher: action=1"},
      // With no machine to save, a setting change cannot restart.
      {"audio rate", 0, "", [](LauncherSettings *s) { s->audio_freq = 22050; }, true, false,
       "in-game launcher: the audio rate changed but the game could not be saved to restart"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_text_file(config_, "[Sound]\nAudioFreq = 44100\n"));
    ParseConfigFile(config_.c_str());
    g_config.Renderer[0] = 0;  // the automatic choice, which the launcher names "auto"
    // The row with a different ROM leaves a request behind, which the next row would otherwise
    // report as its own.
    desktop_run_set_relaunch(DesktopRelaunchRequest{});
    g_double = LauncherDouble{};
    g_double.result = c.result;
    g_double.returned_rom = c.returned;
    g_double.edit = c.edit;
    // Both start as the game loop would have them, so a change shows that the in-game launcher
    // ended the loop.
    bool running = true;
    const char *reason = "loop ended";
    testing::internal::CaptureStderr();
    RunInGameLauncher(&running, &reason);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_double.initial, rom_);
    EXPECT_EQ(running, c.running);
    EXPECT_EQ(desktop_run().g_relaunch.requested, c.restart);
    EXPECT_NE(err.find(c.breadcrumb), std::string::npos) << err;
    if (c.restart) {
      EXPECT_STREQ(reason, "in-game launcher: restarting to apply a setting");
      EXPECT_STREQ(desktop_run().g_relaunch.rom_path, Path("other.sfc").c_str());
      // A saved state belongs to the old ROM, so the restart with another one starts without
      // resuming.
      EXPECT_FALSE(desktop_run().g_relaunch.resume_valid);
    } else if (!running) {
      EXPECT_STREQ(reason, "player quit from the in-game launcher");
    }
  }
}

TEST_F(InGameTest, LoopStepOpensOnlyForAnInGameLauncherTitle) {
  struct Case {
    int flag;     // the descriptor's in-game-launcher flag
    int request;  // the hotkey's request
    bool opened;
  };
  // The first row asks for the launcher in a title without one: nothing opens, yet the request is
  // consumed, so it cannot fire later. The double's default answer 2 keeps the game running in the
  // row that does open it.
  for (const Case &c : {Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}}) {
    g_double = LauncherDouble{};
    game_.in_game_launcher = c.flag;
    HostRequestSet(kHostRequest_OpenLauncher, (uint32_t)c.request);
    bool running = true;
    const char *reason = "loop ended";
    testing::internal::CaptureStderr();
    EXPECT_EQ(HostInGameLauncherTick(&running, &reason), c.opened);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_double.calls, c.opened ? 1 : 0);
    EXPECT_EQ(HostRequestPending(kHostRequest_OpenLauncher), 0u) << "the request is spent";
    EXPECT_TRUE(running);
  }
}

// The argument is compared with "snes" over its whole length: a missing or an extra character
// fails, and a null pointer counts as no match.
TEST(LpsStreqCi, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(lps_streq_ci("snes"));
  EXPECT_TRUE(lps_streq_ci("SnEs"));
  EXPECT_FALSE(lps_streq_ci("snes "));
  EXPECT_FALSE(lps_streq_ci("sne"));
  EXPECT_FALSE(lps_streq_ci(""));
  EXPECT_FALSE(lps_streq_ci(nullptr));
}

}  // namespace

// config.ini through a launcher run: the host hands the launcher its values,
// the launcher's model edits them as its pages do and hands them back, and
// the host writes what the player changed. One table of {the file before,
// what the player changes} -> {the file after PLAY}: a key the player did not
// change keeps its line byte for byte (value, spelling, comments, place),
// and a key the launcher never shows is never added. Under a virtual X
// server the program itself, PLAY then the game's end, or the launcher
// window closed, leaves an untouched file byte-identical.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "../host_io/program_harness.h"
#include "host/config_file.h"
#include "host/launcher_handover.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "support/paused_writer.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

const std::string kTripCart = test_rom_path("minimal");

// One launcher run of this title's host over `path`: the host's start-up
// read, the hand-over, the launcher's model as its entry builds and ends
// it, the player's `change` in between, and the host taking the values back.
// True when the host wrote what the player changed.
bool TripRun(const std::string &path, const std::function<void(LauncherModel *)> &change) {
  DesktopGameDescriptor game = kGameHost;
  const DesktopGameDescriptor *saved = g_game;
  g_game = &game;
  ParseConfigFile(path.c_str());
  LauncherSettings settings{};
  RecompLauncherCConfig config{};
  PrepareLauncherSettings(&settings, &config, path.c_str(), 0);
  LauncherSettings snapshot{};
  LauncherModel *model = launcher_entry_open_model(&settings, &config, kTripCart.c_str(), &snapshot);
  if (change) change(model);
  launcher_entry_close_model(model, &settings, &config, snapshot);
  delete model;
  const bool written = ApplyLauncherSettings(&settings, path.c_str());
  g_game = saved;
  return written;
}

// The player's file: its own spellings, comments, blank lines, a section
// the host does not know, and values outside the host's own choices.
const char kTripBefore[] =
    "# my settings\n"
    "[General]\n"
    "SkipLauncher = 0\n"
    "\n"
    "[Graphics]\n"
    "OutputMethod = opengl\n"
    "windowscale=2\n"
    "# no border\n"
    "Fullscreen = 0\n"
    "VSync = true\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 0\n"
    "AudioFreq = 8000\n"
    "Volume = 80\n"
    "\n"
    "[MyTool]\n"
    "Colour = green\n"
    "\n"
    "[GamepadMap]\n"
    "GamepadDeadzone = 3277\n";

// `before` with one line replaced, or with a line added after another one.
std::string TripWith(std::initializer_list<std::pair<const char *, const char *>> edits) {
  std::string text = kTripBefore;
  for (const auto &e : edits) {
    const size_t at = text.find(e.first);
    if (at == std::string::npos) return "(no line " + std::string(e.first) + ")";
    text.replace(at, strlen(e.first), e.second);
  }
  return text;
}

TEST(ConfigRoundTrip, TheFileKeepsEveryLineThePlayerDidNotChange) {
  struct Case {
    const char *name;
    std::function<void(LauncherModel *)> change;
    std::string after;
  };
  const Case cases[] = {
      {"nothing", nullptr, kTripBefore},
      {"window scale (DISPLAY)", [](LauncherModel *m) { launcher_model_set_scale(m, 3); },
       TripWith({{"windowscale=2\n", "WindowScale = 3\n"}})},
      {"fullscreen (DISPLAY)", [](LauncherModel *m) { launcher_model_set_fullscreen(m, 1); },
       TripWith({{"Fullscreen = 0\n", "Fullscreen = 1\n"}})},
      {"integer scaling (DISPLAY), a key the file lacks",
       [](LauncherModel *m) { launcher_model_toggle_integer_scale(m); },
       TripWith({{"VSync = true\n", "VSync = true\nIntegerScale = 1\n"}})},
      {"smooth pixels (DISPLAY)", [](LauncherModel *m) { launcher_model_toggle_filter(m); },
       TripWith({{"VSync = true\n", "VSync = true\nLinearFiltering = 1\n"}})},
      {"frame blending (DISPLAY)", [](LauncherModel *m) { launcher_model_toggle_frame_blend(m); },
       TripWith({{"VSync = true\n", "VSync = true\nFrameBlend = 1\n"}})},
      {"run-ahead (DISPLAY)", [](LauncherModel *m) { launcher_model_set_run_ahead(m, 2); },
       TripWith({{"SkipLauncher = 0\n", "SkipLauncher = 0\nRunAhead = 2\n"}})},
      {"vsync off (DISPLAY)", [](LauncherModel *m) { launcher_model_toggle_vsync(m); },
       TripWith({{"VSync = true\n", "VSync = 0\n"}})},
      // The launcher shows the 44100 the game uses for the file's 8000: the
      // next rate after it.
      {"sample rate (AUDIO)", [](LauncherModel *m) { launcher_model_cycle_freq(m); },
       TripWith({{"AudioFreq = 8000\n", "AudioFreq = 48000\n"}})},
      {"volume (AUDIO)", [](LauncherModel *m) { launcher_model_volume_delta(m, -10); },
       TripWith({{"Volume = 80\n", "Volume = 70\n"}})},
      {"skip the launcher (dashboard)", [](LauncherModel *m) { m->settings.skip_launcher = 1; },
       TripWith({{"SkipLauncher = 0\n", "SkipLauncher = 1\n"}})},
      {"player 1's dead zone (controller)", [](LauncherModel *m) { launcher_model_set_deadzone(m, 0, 20); },
       TripWith({{"GamepadDeadzone = 3277\n", "GamepadDeadzone = 6553\n"}})},
      {"changed and changed back", [](LauncherModel *m) {
         launcher_model_set_scale(m, 5);
         launcher_model_set_scale(m, 2);
       },
       kTripBefore},
  };
  TempDir dir("config_round_trip");
  const std::string path = dir.path + "/config.ini";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_text_file(path, kTripBefore));
    TripRun(path, c.change);
    EXPECT_EQ(read_text_file(path), c.after);
    // The game starts with what the file says, audio still off.
    ParseConfigFile(path.c_str());
    EXPECT_FALSE(g_config.EnableAudio);
    // A second run that changes nothing leaves the file as the first left it.
    TripRun(path, nullptr);
    EXPECT_EQ(read_text_file(path), c.after);
  }
}

// The hand-back and the game's own write of config.ini interleaved: one is
// held between its read and its rename while the other runs in another
// process (the game's shut-down write of its Volume, or the launcher of a
// second instance handing back Fullscreen). The second waits for the file's
// lock, re-reads, and both changes land. With the lock held by someone else
// for the whole wait the hand-back reports failure, says why and leaves the
// file alone.
TEST(ConfigRoundTrip, TheHandBackAndTheGamesWriteBothLand) {
  TempDir dir("config_round_trip_two");
  const std::string path = dir.path + "/config.ini";
  static std::string s_path;
  s_path = path;
  auto hand_back = [] { return TripRun(s_path, [](LauncherModel *m) { launcher_model_set_fullscreen(m, 1); }); };
  auto game_volume = [] {
    g_config.Volume = 55;
    return UpdateConfigFile(s_path.c_str(), kConfigUpdate_Volume) == 1;
  };
  struct Case {
    const char *name;
    PlatformWriteStep step;
    bool (*held)();
    bool (*other)();
  };
  const Case cases[] = {
      {"the hand-back held before its rename, the game's write in another process", PlatformWriteStep::kPublish,
       +hand_back, +game_volume},
      {"the game's write held before its temporary file, a hand-back in another process", PlatformWriteStep::kCreate,
       +game_volume, +hand_back},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_text_file(path, kTripBefore));
    ParseConfigFile(path.c_str());
    bool held_ok = false;
    const InterleaveResult r =
        run_interleaved(path, c.step, [&] { held_ok = c.held(); }, [&] { return c.other() ? 0 : 1; });
    EXPECT_TRUE(r.paused);
    EXPECT_TRUE(r.child_waited);
    EXPECT_TRUE(held_ok);
    EXPECT_EQ(r.child_exit, 0);
    EXPECT_EQ(read_text_file(path), TripWith({{"Fullscreen = 0\n", "Fullscreen = 1\n"}, {"Volume = 80\n", "Volume = 55\n"}}));
    EXPECT_TRUE(temp_files_left(path).empty());
  }

  ASSERT_TRUE(write_text_file(path, kTripBefore));
  ini_set_lock_wait_ms(20);
  PlatformFileLock held;
  ASSERT_EQ(platform_lock(path + ".lock", PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hand_back());
  const std::string err = testing::internal::GetCapturedStderr();
  ini_set_lock_wait_ms(-1);
  EXPECT_NE(err.find("Warning: unable to write config file " + path + ": another program is writing it (its lock " +
                     path + ".lock stayed taken for 20 ms)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(read_text_file(path), kTripBefore);
  EXPECT_TRUE(temp_files_left(path).empty());
}

// Carriage-return line ends, a key spelt with odd blanks, and a commented-out
// key: an unchanged file stays byte-identical, a changed key keeps its line
// end and the comment stays a comment.
TEST(ConfigRoundTrip, LineEndsAndCommentedKeysStay) {
  TempDir dir("config_round_trip_crlf");
  const std::string path = dir.path + "/config.ini";
  const std::string before = "[Graphics]\r\n#WindowScale = 4\r\n  WindowScale   =   2  \r\n[Sound]\r\nVolume=100";
  ASSERT_TRUE(write_text_file(path, before));
  TripRun(path, nullptr);
  EXPECT_EQ(read_text_file(path), before);
  TripRun(path, [](LauncherModel *m) { launcher_model_set_scale(m, 3); });
  EXPECT_EQ(read_text_file(path), "[Graphics]\r\n#WindowScale = 4\r\nWindowScale = 3\r\n[Sound]\r\nVolume=100");
}

// The program as the player starts it, with no setting changed in the
// launcher: PLAY, then the game's run to its end; and the launcher window
// closed. Both leave config.ini as it was.
TEST(ConfigRoundTrip, TheProgramLeavesAnUntouchedFileByteIdentical) {
  XServer x(1280, 1024);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  const char kFile[] = "[General]\nSkipLauncher = 0\n\n[Sound]\nEnableAudio = 0\nAudioFreq = 8000\n";
  const struct {
    const char *name, *script;
  } kRuns[] = {{"PLAY", "wait:10;key:return;wait:200"}, {"closing", "wait:10;quit"}};
  for (const auto &r : kRuns) {
    SCOPED_TRACE(r.name);
    ProgramDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(write_text_file(dir.Path("config.ini"), kFile));
    std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"ASAN_OPTIONS", "detect_leaks=0"},
                                              {"RUR_SCRIPT", r.script},
                                              {"RUR_TEST_HIDDEN", "1"},
                                              {"TARVEX_RUN_FRAMES", "30"}};
    ChildRun run = dir.Start({dir.exe(), "--launcher", kTripCart}, env);
    ASSERT_GT(run.pid, 0);
    const int code = WaitChild(run);
    const std::string err = read_text_file(run.err_path);
    EXPECT_EQ(code, 0) << err;
    if (!strcmp(r.name, "PLAY")) { EXPECT_NE(err.find("launcher: action=0"), std::string::npos) << err; }
    EXPECT_EQ(read_text_file(dir.Path("config.ini")), kFile) << err;
  }
}

}  // namespace

// The launcher's entry: the netplay hand-off with and without the host's
// table, the picker self-test, and whole launcher runs in a virtual X server
// driven by the debug script.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_records.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/recomp_moderation.h"
#include "launcher/ui/launcher_font_cache.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"
#include "services/host_paths.h"
#include "support/test_files.h"
#include "x_window_fixture.h"

namespace {

// The backdrop at pixel row y of an h-row window: the theme's two vertical
// gradients, the accent's glow over the top 90 rows and, over everything, a
// scanline of black at 18% on every third row.
void backdrop_rgb(int y, int h, float out[3]) {
  LauncherTheme t;
  launcher_theme_for_system(&t, "snes");
  const float c = y + 0.5f, mid = 0.42f * h;
  const float f = c < mid ? c / mid : 1.0f - (c - mid) / (h - mid);
  const float top[3] = {t.window_bg.r, t.window_bg.g, t.window_bg.b};
  const float middle[3] = {t.window_bg_mid.r, t.window_bg_mid.g, t.window_bg_mid.b};
  const float accent[3] = {t.accent.r, t.accent.g, t.accent.b};
  const float glow = c < 90 ? t.accent.a * 0.1f * (1.0f - c / 90) : 0.0f;
  for (int i = 0; i < 3; ++i) {
    float v = top[i] + (middle[i] - top[i]) * f;
    v = v * (1 - glow) + accent[i] * glow;
    if (y % 3 == 0) v *= 1 - 0.18f;
    out[i] = v;
  }
}

// The four corners and the two margin columns at mid-height show the
// backdrop alone.
void expect_backdrop_corners(const unsigned char *img, int w, int h) {
  const int pts[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {2, h / 2}, {w - 3, h / 2}, {1, 1}};
  for (const auto &pt : pts) {
    float want[3];
    backdrop_rgb(pt[1], h, want);
    const unsigned char *px = img + 3 * ((size_t)pt[1] * w + pt[0]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(px[i], std::lround(want[i] * 255.0f), 2) << pt[0] << "," << pt[1] << " channel " << i;
  }
}

// A host netplay table whose answers the test sets.
struct FakeNetplay {
  int parse_result = 0;
  std::string parse_message;
  int fetch_result = 1;
  LauncherNetplaySession session{};
  const char *match_error = nullptr;
  int accepted = 0;
  std::string record_seen;
};
FakeNetplay *s_fake = nullptr;

int fake_parse(void *, const char *record, char *msg, size_t cap) {
  s_fake->record_seen = record;
  snprintf(msg, cap, "%s", s_fake->parse_message.c_str());
  return s_fake->parse_result;
}
int fake_fetch(void *, LauncherNetplaySession *s) {
  *s = s_fake->session;
  return s_fake->fetch_result;
}
const char *fake_match_error(void *) { return s_fake->match_error; }
void fake_accepted(void *) { s_fake->accepted++; }
int s_mods_match = 1;
std::string s_mods_rom;
int fake_mods_match(void *, const char *rom) {
  s_mods_rom = rom;
  return s_mods_match;
}

struct HandOff {
  TempDir tmp{"launcher_handoff"};
  FakeNetplay fake;
  RecompLauncherCNetplayCallbacks table{};
  RecompLauncherCModProvider mods{};
  RecompLauncherCConfig config{};
  LauncherSettings settings{};
  std::string record;
  HandOff() {
    s_fake = &fake;
    table.slots[118] = (void *)&fake_parse;
    table.slots[27] = (void *)&fake_fetch;
    table.slots[30] = (void *)&fake_match_error;
    table.slots[26] = (void *)&fake_accepted;
    config.netplay = &table;
    record = tmp.path + "/rec";
    write_text_file(record, "match=1");
  }
  ~HandOff() { s_fake = nullptr; }
  int run(std::string *err, char *out = nullptr, size_t out_size = 0) {
    ScopedEnv env("RECOMP_NETPLAY_LAUNCH", record.c_str());
    testing::internal::CaptureStderr();
    int r = recomp_launcher_run_window("T", &settings, &config, ".", "/roms/game.sfc", out, out_size);
    *err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(getenv("RECOMP_NETPLAY_LAUNCH"), nullptr) << "the variable is not left for a later program";
    return r;
  }
  std::string status() { return read_text_file(record + ".status"); }
};

TEST(LauncherEntry, NetplayHandOffWithoutATableFails) {
  HandOff h;
  h.config.netplay = nullptr;
  h.settings.netplay_launch.settled = 7;
  std::string err;
  EXPECT_EQ(h.run(&err), 1);
  const char *why = "this build of the game cannot start a match it did not negotiate itself; update the game";
  EXPECT_EQ(err, std::string("netplay handoff: ") + why + "\n");
  EXPECT_EQ(h.status(), std::string("{\"ok\":false,\"why\":\"") + why + "\"}\n");
  EXPECT_EQ(h.settings.netplay_launch.settled, 7);  // untouched
}

TEST(LauncherEntry, NetplayHandOffSucceedsAndCopiesTheSession) {
  HandOff h;
  h.fake.session.settled = 1;
  h.fake.session.local_slot = 2;
  h.fake.session.session_number = 4242;
  h.fake.session.host_data[5] = 0x5A;
  h.mods.netplay_match = &fake_mods_match;
  h.config.mod_provider = &h.mods;
  s_mods_match = 1;
  char out[64] = "x";
  std::string err;
  EXPECT_EQ(h.run(&err, out, sizeof out), 0);
  EXPECT_EQ(err, "netplay handoff: " + h.record + " -> session 4242, slot 2\n");
  EXPECT_EQ(h.status(), "{\"ok\":true}\n");
  EXPECT_EQ(h.fake.record_seen, "match=1");
  EXPECT_EQ(h.fake.accepted, 1);
  EXPECT_EQ(s_mods_rom, "/roms/game.sfc");
  EXPECT_STREQ(out, "/roms/game.sfc");
  EXPECT_EQ(memcmp(&h.settings.netplay_launch, &h.fake.session, sizeof h.fake.session), 0);
}

TEST(LauncherEntry, NetplayHandOffRefusals) {
  struct Case {
    int parse;
    const char *parse_msg;
    int fetch;
    int settled;
    const char *match_error;
    int mods;
    std::string why;
  } cases[] = {
      {3, "", 1, 1, nullptr, 1, "the game refused the launch record"},
      {3, "seat \"2\" taken\t\\", 1, 1, nullptr, 1, "seat \\\"2\\\" taken \\\\"},
      {0, "", 0, 1, "relay down", 1, "the game could not settle the match: relay down"},
      {0, "", 1, 0, "", 1, "the game could not settle the match"},
      {0, "", 1, 1, nullptr, 0, "the game's mods could not be cleared for the match"},
  };
  for (const Case &c : cases) {
    HandOff h;
    h.fake.parse_result = c.parse;
    h.fake.parse_message = c.parse_msg;
    h.fake.fetch_result = c.fetch;
    h.fake.session.settled = c.settled;
    h.fake.match_error = c.match_error;
    h.mods.netplay_match = &fake_mods_match;
    h.config.mod_provider = &h.mods;
    s_mods_match = c.mods;
    std::string err;
    EXPECT_EQ(h.run(&err), 1) << c.why;
    EXPECT_EQ(h.status(), "{\"ok\":false,\"why\":\"" + c.why + "\"}\n");
    EXPECT_EQ(h.fake.accepted, 0);
  }
  // A record of 4 MiB is read; one byte more is refused before the host sees it.
  HandOff h;
  h.fake.session.settled = 1;
  ASSERT_TRUE(write_text_file(h.record, std::string(4194304, 'r')));
  std::string err;
  EXPECT_EQ(h.run(&err), 0) << err;
  EXPECT_EQ(h.fake.record_seen.size(), 4194304u);
  ASSERT_TRUE(write_text_file(h.record, std::string(4194305, 'r')));
  h.fake.record_seen.clear();
  EXPECT_EQ(h.run(&err), 1);
  EXPECT_EQ(err, "netplay handoff: the launch record " + h.record + " is empty or too large\n");
  EXPECT_TRUE(h.fake.record_seen.empty());
}

// A record path at the host's limit (1023 bytes) is handed off; a longer one
// fails with the reason before the host sees a record, and no status file is
// written, beside it or beside its cut form (where another file may be).
TEST(LauncherEntry, NetplayHandOffRefusesARecordPathThatDoesNotFit) {
  for (const size_t length : {(size_t)1023, (size_t)1024, (size_t)5000}) {
    SCOPED_TRACE(length);
    HandOff h;
    h.fake.session.settled = 1;
    std::string path = h.tmp.path;
    std::error_code ec;
    while (path.size() + 1 + 200 + 1 + 8 < length) {
      path += "/" + std::string(200, 'd');
      std::filesystem::create_directory(path, ec);
    }
    path += "/";
    path += std::string(length - path.size(), 'r');
    h.record = path;
    write_text_file(path, "match=1");  // beyond the system's own limit it cannot be made: refused all the same
    const std::string cut = path.substr(0, 1023);
    if (length > 1023) write_text_file(cut, "match=2");  // what the cut path would name
    std::string err;
    const int result = h.run(&err);
    if (length <= 1023) {
      EXPECT_EQ(result, 0) << err;
      EXPECT_EQ(h.fake.record_seen, "match=1");
      EXPECT_EQ(h.status(), "{\"ok\":true}\n");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(err, "netplay handoff: RECOMP_NETPLAY_LAUNCH: path too long (" + std::to_string(length) +
                         " bytes, at most 1023)\n");
      EXPECT_TRUE(h.fake.record_seen.empty());
      EXPECT_EQ(h.fake.accepted, 0);
      EXPECT_FALSE(file_exists(cut + ".status"));
      EXPECT_FALSE(file_exists(path + ".status"));
    }
  }
}

TEST(LauncherEntry, ThePickerSelfTestEndsTheRunWithoutAWindow) {
  TempDir empty("launcher_selftest");
  ScopedEnv env;
  env.Set("PATH", empty.path.c_str());
  env.Set("RECOMP_UI_PICKER_SELFTEST", "1");
  env.Set("RECOMP_NETPLAY_LAUNCH", "/nowhere");
  LauncherSettings s{};
  s.volume = 33;
  testing::internal::CaptureStdout();
  EXPECT_EQ(recomp_launcher_run_window("T", &s, nullptr, ".", nullptr, nullptr, 0), 2);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("builtin_fallback=yes"), std::string::npos);
  EXPECT_STREQ(getenv("RECOMP_NETPLAY_LAUNCH"), "/nowhere");  // the self-test comes first
  EXPECT_EQ(s.volume, 33);
  char exe[16];
  EXPECT_EQ(recomp_launcher_relaunch_exe(exe, sizeof exe), 0);
}

class LauncherRun : public LauncherXTest {
 protected:
  void SetUp() override {
    LauncherXTest::SetUp();
    if (IsSkipped())
      return;
    config_path_ = tmp_.path + "/config.ini";
    write_text_file(config_path_, "[General]\n");
    config_.system_name = "Super Nintendo";
    config_.system_id = "snes";
    config_.config_path = config_path_.c_str();
  }
  TempDir tmp_{"launcher_run"};
  std::string config_path_;
  RecompLauncherCConfig config_{};
  LauncherSettings settings_{};
};

TEST_F(LauncherRun, TheScriptResizesShootsAndQuits) {
  const std::string shot = tmp_.path + "/out.png";
  env_.Set("RUR_SCRIPT", ("size:900x700;wait:2;shot:" + shot + ";quit").c_str());
  env_.Set("RUR_TEST_HIDDEN", "1");
  settings_.netplay_launch.settled = 9;
  char out[64] = "x";
  testing::internal::CaptureStderr();
  int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", "/roms/game.sfc", out, sizeof out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1) << err;
  EXPECT_NE(err.find("[launcher] SDL runtime "), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] script: 4 commands"), std::string::npos) << err;
  // No flag sheet stands beside this test program; the moderation list is
  // read from the program's folder.
  EXPECT_NE(err.find("[rui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::string(recomp_moderation_path()), asset("") + "/moderation.ini");
  EXPECT_EQ(settings_.netplay_launch.settled, 0);  // a run that ends without play clears it
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr) << err;
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 700);
  expect_backdrop_corners(img, w, h);
  stbi_image_free(img);
  // The window's size at close is remembered beside the configuration.
  EXPECT_EQ(read_text_file(tmp_.path + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
}

// Without --config the host hands no configuration path: config.ini is
// the run directory's, and the window size is kept beside it there.
TEST_F(LauncherRun, WithoutAConfigPathTheWindowSizeIsKeptInTheRunDirectory) {
  config_.config_path = nullptr;
  tarvex_run_dir_set(tmp_.path.c_str());
  env_.Set("RUR_SCRIPT", "size:820x640;wait:2;quit");
  env_.Set("RUR_TEST_HIDDEN", "1");
  testing::internal::CaptureStderr();
  const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", nullptr, nullptr, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  tarvex_run_dir_set("");
  EXPECT_EQ(r, 1) << err;
  EXPECT_EQ(read_text_file(tmp_.path + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=820\nlogical_height=640\n");
}

// The atlas starts without the Japanese glyphs; a game file named in
// Japanese on the card brings them in before the frame that shows it.
TEST_F(LauncherRun, AJapaneseFileNameBringsTheJapaneseGlyphsIn) {
  const std::string rom = tmp_.path + "/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.sfc";  // ゲーム.sfc
  ASSERT_TRUE(write_text_file(rom, std::string(32768, '\0')));
  const std::string shot = tmp_.path + "/jp.png";
  env_.Set("RUR_SCRIPT", ("size:900x700;wait:3;shot:" + shot + ";quit").c_str());
  env_.Set("RUR_TEST_HIDDEN", "1");
  launcher_font_set_cjk(false);
  testing::internal::CaptureStderr();
  const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", rom.c_str(), nullptr, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1) << err;
  EXPECT_TRUE(launcher_font_wants_cjk()) << "the card's file name needed them";
  EXPECT_TRUE(std::filesystem::exists(shot)) << err;
  launcher_font_set_cjk(false);
}

TEST_F(LauncherRun, TheDashboardAndTheSettingsPageAreShotOverTheBackdrop) {
  // Both pictures stay in the test's build folder for a person to look at.
  const std::string dash = (std::filesystem::current_path() / "launcher_dashboard.png").string();
  const std::string settings = (std::filesystem::current_path() / "launcher_settings.png").string();
  std::filesystem::remove(dash);
  std::filesystem::remove(settings);
  env_.Set("RUR_SCRIPT", ("size:900x700;wait:2;shot:" + dash + ";view:settings;wait:2;shot:" + settings + ";quit").c_str());
  char out[64] = "";
  testing::internal::CaptureStderr();
  int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", "", out, sizeof out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1) << err;
  std::vector<std::vector<unsigned char>> pictures;
  for (const std::string &shot : {dash, settings}) {
    int w = 0, h = 0, n = 0;
    unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr) << shot << err;
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    expect_backdrop_corners(img, w, h);
    pictures.emplace_back(img, img + (size_t)w * h * 3);
    stbi_image_free(img);
  }
  // The two pages differ: the game and controller cards against the display,
  // audio and hotkey panels; PLAY in the footer stays as it was.
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  auto differing = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = ((size_t)y * 900 + x) * 3 + c;
          if (abs(pictures[0][i] - pictures[1][i]) > 40) {
            ++n;
            break;
          }
        }
    return n;
  };
  EXPECT_GT(differing(24, 110, 876, 580), 10000);
  EXPECT_LT(differing(900 - 24 - 210, 700 - 24 - 46 - 20, 900 - 24, 700 - 24), 20);
}

TEST_F(LauncherRun, SmokeFramesLimitTheFramesPresented) {
  // One screenshot per frame: the shots that exist count the frames.
  struct Case {
    const char *value;
    bool in_game;
    int frames, result;
  } cases[] = {
      {"3", false, 3, 1},    // closed without an action: quit
      {"3", true, 3, 0},     // closed in game without an action: resume
      {"0", false, 4, 1},    // no limit: the end of the script quits
      {"-2", false, 4, 1},
      {"abc", false, 4, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.in_game ? " in game" : ""));
    std::string script, shots[4];
    for (int i = 0; i < 4; ++i) {
      shots[i] = tmp_.path + "/frame" + std::to_string(i + 1) + ".png";
      std::filesystem::remove(shots[i]);
      script += (i ? ";shot:" : "shot:") + shots[i];
    }
    env_.Set("RUR_SCRIPT", script.c_str());
    env_.Set("RUR_SMOKE_FRAMES", c.value);
    env_.Set("RUR_TEST_HIDDEN", "1");
    config_.in_game = c.in_game;
    char out[64] = "";
    testing::internal::CaptureStderr();
    const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", "", out, sizeof out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.result) << err;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::filesystem::exists(shots[i]), i < c.frames) << shots[i];
  }
}

TEST_F(LauncherRun, ClosingTheWindowWithoutAnActionQuitsOrResumes) {
  for (bool in_game : {false, true}) {
    SCOPED_TRACE(in_game ? "in game" : "before the game");
    const std::string first = tmp_.path + "/first.png", never = tmp_.path + "/never.png";
    std::filesystem::remove(first);
    std::filesystem::remove(never);
    // The window is closed once the first frame is shown, long before the
    // script would end it.
    env_.Set("RUR_SCRIPT", ("shot:" + first + ";wait:3000;shot:" + never).c_str());
    env_.Set("RUR_TEST_HIDDEN", "1");
    config_.in_game = in_game;
    std::thread closer([&] {
      for (int i = 0; i < 6000 && !std::filesystem::exists(first); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    char out[64] = "";
    testing::internal::CaptureStderr();
    const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", "", out, sizeof out);
    const std::string err = testing::internal::GetCapturedStderr();
    closer.join();
    EXPECT_EQ(r, in_game ? 0 : 1) << err;  // resume in game, else quit
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(never));
  }
}

TEST_F(LauncherRun, ReturnPlaysTheRomTheHostGave) {
  // PLAY, which Return activates, waits for a game file that loads.
  const std::string rom = tmp_.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, std::string(32768, '\x5a')));
  env_.Set("RUR_SCRIPT", "wait:1;key:return;wait:50");
  write_text_file(tmp_.path + "/launcher-window.ini", "logical_width=640\nlogical_height=480\n");
  char out[64] = "";
  testing::internal::CaptureStderr();
  int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", rom.c_str(), out, sizeof out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0) << err;
  EXPECT_STREQ(out, rom.c_str());
  EXPECT_EQ(read_text_file(tmp_.path + "/launcher-window.ini"),
            "# Launcher dimensions in logical UI units.\nlogical_width=640\nlogical_height=480\n");
}

// A provider that commits on the launcher's worker: its commit returns once
// the debug script has shot the window the launcher shows meanwhile.
struct WaitingCommit {
  std::string shot;
  std::thread::id thread;
  std::string rom;
  bool saw_shot = false;
};
int waiting_commit(void *user, const char *path) {
  WaitingCommit *w = static_cast<WaitingCommit *>(user);
  w->thread = std::this_thread::get_id();
  w->rom = path;
  // A safety limit that no run reaches: the shot comes a few frames in.
  for (int i = 0; i < 6000 && !w->saw_shot; ++i) {
    w->saw_shot = std::filesystem::exists(w->shot);
    if (!w->saw_shot) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 1;
}

TEST_F(LauncherRun, PlayWithAnAsynchronousProviderPreparesThenPlays) {
  const std::string rom = tmp_.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, std::string(32768, '\x5a')));
  // The picture stays in the test's build folder for a person to look at.
  const std::string shot = (std::filesystem::current_path() / "launcher_preparing.png").string();
  std::filesystem::remove(shot);
  WaitingCommit wait;
  wait.shot = shot;
  RecompLauncherCModProvider provider{};
  provider.user = &wait;
  provider.commit = waiting_commit;
  provider.flags.async_commit = 1;
  config_.mod_provider = &provider;
  env_.Set("RUR_SCRIPT", ("size:900x700;wait:1;key:return;wait:3;shot:" + shot + ";wait:400").c_str());
  char out[512] = "";
  testing::internal::CaptureStderr();
  int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", rom.c_str(), out, sizeof out);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0) << err;
  EXPECT_STREQ(out, rom.c_str());
  EXPECT_TRUE(wait.saw_shot) << err;
  EXPECT_NE(wait.thread, std::this_thread::get_id());
  EXPECT_EQ(wait.rom, rom);
  // The preparing window stands at the centre, in the theme's window colour
  // over the backdrop; the corners keep the backdrop.
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr) << err;
  expect_backdrop_corners(img, w, h);
  LauncherTheme t;
  launcher_theme_for_system(&t, "snes");
  const unsigned char *px = img + 3 * ((size_t)(h / 2) * w + w / 2 + 150);
  EXPECT_NEAR(px[0], std::lround(t.window_bg.r * 255.0f), 2);
  EXPECT_NEAR(px[1], std::lround(t.window_bg.g * 255.0f), 2);
  EXPECT_NEAR(px[2], std::lround(t.window_bg.b * 255.0f), 2);
  stbi_image_free(img);
}

TEST_F(LauncherRun, AnUnknownCommandIsReportedAndTheEndOfTheScriptQuits) {
  env_.Set("RUR_SCRIPT", "  view:settings; player:12;bogus;key:nosuchkey;quit ");
  testing::internal::CaptureStderr();
  int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", nullptr, nullptr, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 1);
  EXPECT_NE(err.find("[dbg] unknown command: bogus"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] unknown key: nosuchkey"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] unknown command: quit "), std::string::npos) << err;
}

}  // namespace

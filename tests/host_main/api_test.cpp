// The desktop API: the environment lookup, the frame size before start-up,
// MkDir, GameReset and the fatal end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/desktop_api.h"
#include "host_main_fixture.h"

using namespace kvl_host_test;

namespace {

class HostGetenvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_game;
    memset(&game_, 0, sizeof game_);
    game_.display_name = "Env test";
    g_game = &game_;
  }
  void TearDown() override { g_game = saved_; }
  DesktopGameDescriptor game_;
  const DesktopGameDescriptor *saved_ = nullptr;
  ScopedEnv env_;
};

TEST_F(HostGetenvTest, PrefixesAndEmptyValues) {
  struct Case {
    const char *prefix;       // descriptor prefix (null: absent)
    const char *tarvex;       // TARVEX_KVLX (null: unset)
    const char *prefixed;     // <prefix>_KVLX (null: unset)
    const char *expected;     // null: none
  };
  const Case cases[] = {
      {nullptr, "", nullptr, nullptr},   // an empty value counts as absent
      {nullptr, "7", nullptr, "7"},
      {"ABC", nullptr, "1", "1"},
      {"ABC", "2", "1", "2"},            // the TARVEX_ value wins
      {"ABC", "", "3", "3"},
      {"ABC", "", "", nullptr},
      {"", nullptr, "4", nullptr},       // an empty prefix is no prefix
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    game_.env_prefix = c.prefix;
    env_.Set("TARVEX_KVLX", c.tarvex);
    env_.Set("ABC_KVLX", c.prefix && *c.prefix ? c.prefixed : nullptr);
    env_.Set("_KVLX", c.prefix && !*c.prefix ? c.prefixed : nullptr);
    const char *got = HostGetenv("KVLX");
    if (c.expected) {
      EXPECT_STREQ(got, c.expected);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
}

TEST_F(HostGetenvTest, LongNameIsCutToTheBuffer) {
  // "TARVEX_" + name is cut to 95 characters before the lookup.
  const std::string name(120, 'Q');
  const std::string cut = ("TARVEX_" + name).substr(0, 95);
  env_.Set(cut.c_str(), "cut");
  EXPECT_STREQ(HostGetenv(name.c_str()), "cut");
  EXPECT_EQ(HostGetenv(nullptr), nullptr);
}

TEST(DesktopApi, FrameSizeBeforeStartUp) {
  EXPECT_EQ(tarvex_desktop_frame_width(), 256);
  EXPECT_EQ(tarvex_desktop_frame_height(), 224);
  const int w = g_snes_width, h = g_snes_height;
  g_snes_width = 0;
  g_snes_height = -3;
  EXPECT_EQ(tarvex_desktop_frame_width(), 256);
  EXPECT_EQ(tarvex_desktop_frame_height(), 224);
  g_snes_width = 320;
  g_snes_height = 239;
  EXPECT_EQ(tarvex_desktop_frame_width(), 320);
  EXPECT_EQ(tarvex_desktop_frame_height(), 239);
  g_snes_width = w;
  g_snes_height = h;
}

class MkDirTest : public ScratchDirTest {};

TEST_F(MkDirTest, OneLevelAndExistingIsAFailure) {
  EXPECT_EQ(MkDir(Path("shots").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("shots")));
  EXPECT_EQ(MkDir(Path("shots").c_str()), -1);
  EXPECT_EQ(MkDir(Path("a/b").c_str()), -1);
  EXPECT_EQ(MkDir(""), -1);
  EXPECT_EQ(MkDir(nullptr), -1);
}

int s_hook_calls = 0;
void hook() { s_hook_calls++; }

TEST(DesktopApi, GameResetRequestsAClockReset) {
  const DesktopGameDescriptor *saved = g_game;
  DesktopGameDescriptor game;
  memset(&game, 0, sizeof game);
  game.display_name = "Reset";
  game.reset_hook = hook;
  g_game = &game;
  g_reset_clock = false;
  g_blend_frame = 99;
  GameReset();
  EXPECT_EQ(s_hook_calls, 1);
  EXPECT_TRUE(g_reset_clock);
  EXPECT_EQ(g_blend_frame, 0u);
  game.reset_hook = nullptr;  // an absent hook is skipped
  g_reset_clock = false;
  GameReset();
  EXPECT_TRUE(g_reset_clock);
  g_reset_clock = false;
  tarvex_desktop_request_clock_reset();
  EXPECT_TRUE(g_reset_clock);
  g_reset_clock = false;
  g_game = saved;
}

TEST(DesktopApiDeathTest, DieExitsWithStatusOneWithoutAWindow) {
  // No window exists; the headless driver means no message box either.
  ScopedEnv env;
  env.Set("SDL_VIDEODRIVER", "dummy");
  EXPECT_EXIT(Die("unable to load rom"), ::testing::ExitedWithCode(1), "Error: unable to load rom\n");
}

}  // namespace

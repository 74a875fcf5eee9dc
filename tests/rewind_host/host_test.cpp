// The rewind request in the main loop: the hotkey opens the strip's modal
// loop, whose keys step, commit or close; the loop leaves the modal state,
// the release mask and the sampled generation as the loop continues with.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "../rollback/busy_machine.h"
#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/input.h"
#include "host/rewind_host.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "platform/crc32.h"
#include "services/common_rtl.h"
#include "services/rewind.h"
#include "snes/bus_globals.h"

namespace {

class RewindHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(m_.Boot());
    memset(&game_, 0, sizeof game_);
    game_.display_name = "Rewind host test";
    game_.rewind = 1;
    saved_game_ = g_game;
    g_game = &game_;
    memset(&loop_, 0, sizeof loop_);
    loop_.running = true;
    // The [Rewind] keys of the configuration reach the ring.
    saved_config_ = g_config;
    g_config.Enabled = true;
    g_config.Depth = 10;
    g_config.Interval = 1;
    testing::internal::CaptureStderr();
    HostRewindStartup(&game_, &loop_);
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    HostRewindShutdown();
    snes_rewind_set_defaults(1, 60, 6);
    g_config = saved_config_;
    g_game = saved_game_;
    HostRequestSet(kHostRequest_Rewind, 0);
    OverlayReleaseMaskSet(0);
    SDL_Quit();
  }
  // A frame as the loop runs it; returns the work-RAM CRC after it.
  uint32_t Frame() {
    m_.Frame(0x40000000u);
    for (size_t i = 0; i < 256 * 224; i++) g_my_pixels[i] = m_.fb[i];
    HostRewindAfterFrame();
    return crc32_compute(g_ram, sizeof g_ram);
  }
  static void Key(SDL_Keycode key) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
  }
  BusyMachine m_;
  DesktopGameDescriptor game_;
  const DesktopGameDescriptor *saved_game_ = nullptr;
  HostLoop loop_;
  HostConfig saved_config_;
};

TEST_F(RewindHostTest, HotkeyOpensTheStripAndEnterCommitsTheSelection) {
  uint32_t crc[5];
  for (uint32_t &c : crc) c = Frame();
  ASSERT_EQ(snes_rewind_view().depth, 10);
  ASSERT_EQ(snes_rewind_view().count, 5);
  Key(SDLK_LEFT);
  Key(SDLK_LEFT);
  Key(SDLK_RIGHT);
  Key(SDLK_LEFT);
  Key(SDLK_RETURN);
  HostRequestSet(kHostRequest_Rewind, 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HostRewindRequest(&loop_, false));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("rewind filmstrip OPEN"), std::string::npos) << err;
  EXPECT_NE(err.find("rewind filmstrip CLOSED after 1 pumps - guest resuming"), std::string::npos) << err;
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 0u);
  EXPECT_EQ(OverlayModal(), 0);
  EXPECT_EQ(snes_rewind_is_open(), 0);
  EXPECT_EQ(crc32_compute(g_ram, sizeof g_ram), crc[2]);  // two back from the newest
  EXPECT_EQ(snes_rewind_view().count, 3);
  // The commit is taken as the current state: the loop does not restart
  // the history on its next iteration.
  EXPECT_EQ(loop_.state_generation, RtlStateGeneration());
  EXPECT_TRUE(loop_.running);
}

TEST_F(RewindHostTest, EscapeClosesWithoutLoading) {
  for (int i = 0; i < 4; i++) Frame();
  const uint32_t now = crc32_compute(g_ram, sizeof g_ram);
  const uint64_t generation = RtlStateGeneration();
  Key(SDLK_LEFT);
  Key(SDLK_ESCAPE);
  HostRequestSet(kHostRequest_Rewind, 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HostRewindRequest(&loop_, false));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(crc32_compute(g_ram, sizeof g_ram), now);
  EXPECT_EQ(RtlStateGeneration(), generation);
  EXPECT_EQ(snes_rewind_view().count, 4);
}

TEST_F(RewindHostTest, RequestIsSpentWithoutEffectWhenItCannotOpen) {
  Frame();  // one snapshot only
  HostRequestSet(kHostRequest_Rewind, 1);
  EXPECT_FALSE(HostRewindRequest(&loop_, false));
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 0u);
  Frame();
  HostRequestSet(kHostRequest_Rewind, 1);
  EXPECT_FALSE(HostRewindRequest(&loop_, true));  // another modal is open
  EXPECT_EQ(HostRequestPending(kHostRequest_Rewind), 0u);
  EXPECT_EQ(snes_rewind_is_open(), 0);
}

TEST_F(RewindHostTest, QuitInsideTheStripEndsTheLoop) {
  Frame();
  Frame();
  SDL_Event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&ev), 1);
  HostRequestSet(kHostRequest_Rewind, 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HostRewindRequest(&loop_, false));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(loop_.running);
  EXPECT_EQ(snes_rewind_is_open(), 0);
}

}  // namespace

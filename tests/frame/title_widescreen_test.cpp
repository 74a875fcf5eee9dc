// The title's widescreen view: the descriptor offers widescreen, and its
// frame-size and window-width functions follow [Graphics] Widescreen and
// TARVEX_WS_EXTRA; with the setting off both give what the host gives
// without them.
#include <gtest/gtest.h>

#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "platform/env_switches.h"
#include "snes/video/ppu_widescreen.h"
#include "title/host_contract.h"

namespace {

TEST(TitleWidescreen, FrameAndWindowFollowTheSetting) {
  ASSERT_EQ(kGameHost.widescreen, 1);
  ASSERT_NE(kGameHost.frame_size, nullptr);
  ASSERT_NE(kGameHost.window_width, nullptr);
  const bool saved = g_config.Widescreen;
  struct Case {
    bool on;
    const char *extra;  // TARVEX_WS_EXTRA, null: unset
    int width;          // the frame width chosen
  };
  const Case cases[] = {
      {false, "32", 256},
      {false, nullptr, 256},
      {true, "32", 320},
      {true, nullptr, 256 + 2 * kKvlWidescreenDefaultExtra},
      {true, "-5", 256 + 2 * kKvlWidescreenDefaultExtra},  // a negative count asks for the default
      {true, "0", 256},
      {true, "500", 800},  // at most 272 per side
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << " extra " << (c.extra ? c.extra : "unset"));
    PpuWsExtraOverrideReset();
    env_switch_set(kEnvWsExtra, c.extra);
    g_config.Widescreen = c.on;
    int w = 256, h = 224;
    kGameHost.frame_size(640, 480, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, 224);
    int bw = 0, bh = 0;
    WindowBaseSizeFor(nullptr, c.width, &bw, &bh);
    EXPECT_EQ(kGameHost.window_width(256), bw);      // at start-up
    EXPECT_EQ(kGameHost.window_width(c.width), bw);  // once the frame is sized
  }
  g_config.Widescreen = saved;
  PpuWsExtraOverrideReset();
}

}  // namespace

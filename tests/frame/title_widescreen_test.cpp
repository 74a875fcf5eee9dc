// The title's picture: this title asks for no widescreen columns, so
// whatever [Graphics] Widescreen and TARVEX_WS_EXTRA say, the host prepares
// the game's 256 x 224 frame at the plain pitch, hands the PPU no extra
// columns and opens the window at that frame's base width.
#include <gtest/gtest.h>

#include "host/config_file.h"
#include "host/sdl_presenter.h"
#include "platform/env_switches.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_widescreen.h"
#include "title/host_contract.h"

namespace {

TEST(TitleWidescreen, FrameStays256WideWhateverTheSetting) {
  const DesktopGameDescriptor *saved_game = g_game;
  const RendererFuncs saved_funcs = g_renderer_funcs;
  const bool saved = g_config.Widescreen;
  g_game = &kGameHost;
  g_renderer_funcs = RendererFuncs{};
  struct Case {
    bool on;
    const char *extra;  // TARVEX_WS_EXTRA, null: unset
  };
  const Case cases[] = {{false, nullptr}, {false, "32"}, {true, nullptr}, {true, "32"}, {true, "272"}};
  int plain_w = 0, plain_h = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "on " << c.on << " extra " << (c.extra ? c.extra : "unset"));
    PpuWsExtraOverrideReset();
    env_switch_set(kEnvWsExtra, c.extra);
    g_config.Widescreen = c.on;
    if (c.on == false && !c.extra) WindowBaseSizeFor(nullptr, 256, &plain_w, &plain_h);
    PreparePpuFrame();
    EXPECT_EQ(g_snes_width, 256);
    EXPECT_EQ(g_snes_height, 224);
    EXPECT_EQ(g_ws_extra, 0);
    EXPECT_FALSE(g_ws_active);
    if (g_ppu) {
      EXPECT_EQ(g_ppu->render.extraSpace, 0);
      EXPECT_EQ(g_ppu->render.outputPitch, 1024u);
    }
    int w = 0, h = 0;
    WindowBaseSize(g_snes_width, &w, &h);
    EXPECT_EQ(w, plain_w);
    EXPECT_EQ(h, plain_h);
  }
  g_config.Widescreen = saved;
  env_switch_set(kEnvWsExtra, nullptr);
  PpuWsExtraOverrideReset();
  g_renderer_funcs = saved_funcs;
  g_game = saved_game;
}

}  // namespace

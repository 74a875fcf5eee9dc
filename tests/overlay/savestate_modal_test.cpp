// The save-state browser's modal loop in the host: opening from the pad
// chord and from the hotkey, keys and pad steps of the open browser, and
// what closing leaves behind (held buttons withheld, clock reset, the quit
// that ends the program).
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/input.h"
#include "host/savestate_modal.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/savestate_menu.h"
#include "support/test_files.h"

namespace {

// Drives SaveStateBrowserStep through a whole open-and-close cycle, without a window or a real
// pad. Input goes in by three routes: the pad word passed as an argument, the global
// g_input_state, and events queued in SDL. A step that opens the browser returns only once it has
// closed again, so each test queues its closing input first and then checks what is left in the
// globals and in loop_. Those globals outlive a test, which is why SetUp puts them back to a known
// state.
class ModalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    guard_ = std::make_unique<CwdGuard>();
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // The SDL queue is shared by the whole process; a leftover key or quit event would be taken as
    // input by the next browser that opens.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    snes_savestate_menu_reset();
    snes_osd_reset();
    g_renderer_funcs = RendererFuncs{};  // presents nothing
    g_input_state = g_pad_buttons = 0;
    OverlayReleaseMaskSet(0);
    OverlayModalSet(0);
    HostRequestSet(kHostRequest_SaveStateMenu, 0);
    g_reset_clock = false;
    loop_ = HostLoop{};
    loop_.running = true;
    // A placeholder that differs from the quit reason, so the quit test can tell that the step
    // replaced it.
    loop_.exit_reason = "loop ended";
  }
  void TearDown() override {
    snes_savestate_menu_reset();
    snes_osd_reset();
    g_input_state = 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // Runs before tmp_ is destroyed, since members outlive TearDown.
    guard_.reset();
  }
  static void PushKey(SDL_Keycode key, bool down = true) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
  }
  // Searches from the newest entry back and needs the whole line to match. With a count of zero
  // the loop body never runs and the result is false.
  static bool Breadcrumb(const std::string &text) {
    char line[256];
    uint32_t t = 0;
    for (uint32_t i = host_report_write_count(); i-- > 0;)
      if (host_report_get_breadcrumb(i, &t, line, sizeof line) && text == line) return true;
    return false;
  }
  TempDir tmp_{"overlay_modal"};
  std::unique_ptr<CwdGuard> guard_;
  HostLoop loop_;
};

TEST_F(ModalTest, NothingOpensWithoutTheChordOrTheHotkey) {
  // 0x0800 and 0x0004 are the two halves of the chord 0x0804; neither opens the browser alone.
  EXPECT_FALSE(SaveStateBrowserStep(&loop_, 0x0800));
  EXPECT_FALSE(SaveStateBrowserStep(&loop_, 0x0004));
  EXPECT_EQ(OverlayModal(), 0);
  EXPECT_FALSE(g_reset_clock);
}

TEST_F(ModalTest, TheChordOpensItAndKeysDriveIt) {
  SaveStateBrowserStep(&loop_, 0);
  // Slots count from 1 on the keys but from 0 in the menu, so '3' gives selected index 2.
  PushKey('3');  // slot 03
  PushKey(SDLK_ESCAPE);
  EXPECT_TRUE(SaveStateBrowserStep(&loop_, 0x0804));
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
  EXPECT_EQ(snes_savestate_menu_selected(), 2);
  EXPECT_EQ(OverlayModal(), 0);
  EXPECT_TRUE(g_reset_clock) << "closing re-bases the clock";
  EXPECT_TRUE(loop_.running);
  EXPECT_TRUE(Breadcrumb(
      "save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)"));
  // One pump handles both queued keys.
  EXPECT_TRUE(Breadcrumb("save-state browser CLOSED after 1 pumps - guest resuming"));
}

TEST_F(ModalTest, TheHotkeyOpensItAndHeldButtonsStayWithheld) {
  HostRequestSet(kHostRequest_SaveStateMenu, 1);
  g_input_state = 1u << 0;  // B held: the first pad step closes the browser
  EXPECT_TRUE(SaveStateBrowserStep(&loop_, 0));
  EXPECT_EQ(HostRequestPending(kHostRequest_SaveStateMenu), 0u);
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
  EXPECT_EQ(OverlayReleaseMask(), 1u << 0);
  // The order of these three calls matters: held B is masked to 0, the call with 0 counts as the
  // release, and only then does B pass through as 1.
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(1u << 0), 0u) << "B stays hidden until released";
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(0), 0u);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(1u << 0), 1u << 0);
  // With no request and no chord the iteration goes on.
  g_input_state = 0;
  EXPECT_FALSE(SaveStateBrowserStep(&loop_, 0));
}

TEST_F(ModalTest, AQuitWhileOpenClosesItAndEndsTheLoop) {
  SDL_Event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&ev), 1);
  HostRequestSet(kHostRequest_SaveStateMenu, 1);
  EXPECT_TRUE(SaveStateBrowserStep(&loop_, 0));
  EXPECT_FALSE(loop_.running);
  EXPECT_STREQ(loop_.exit_reason, "SDL_QUIT event");
  EXPECT_EQ(snes_savestate_menu_is_open(), 0);
}

}  // namespace

// The pace of the windows that freeze the game, over a simulated clock:
// each screen's own modal loop (the in-game menu, the save-state browser,
// the rewind strip) waits in a stand-in event wait that moves the clock,
// and a stand-in presenter counts the frames it is handed, with the time
// of each. Nothing touched, a screen presents a few frames and then rests,
// pumping at the 8 ms longest wait; a key, a held pad direction and a
// notice that goes each bring frames back, the key's within its own pump.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../rollback/busy_machine.h"
#include "host/config_file.h"
#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host/input.h"
#include "host/modal_pace.h"
#include "host/rewind_host.h"
#include "host/runtime_menu.h"
#include "host/savestate_modal.h"
#include "host/sdl_presenter.h"
#include "services/osd.h"
#include "services/rewind.h"
#include "services/savestate_menu.h"
#include "support/test_files.h"
#include "title/host_contract.h"

namespace {

constexpr uint64_t kOpenMs = 1000, kCloseMs = 21000;

// The clock, the queued events and the state changes no event announces,
// and the frames presented.
struct PaceWorld {
  uint64_t now = kOpenMs;
  std::vector<std::pair<uint64_t, SDL_Event>> events;
  std::vector<std::pair<uint64_t, std::function<void()>>> changes;
  std::vector<uint64_t> presented;
  std::vector<int> waits;  // the timeout of each wait that found nothing

  void queue(uint64_t at, const SDL_Event &e) {
    auto it = std::upper_bound(events.begin(), events.end(), at,
                               [](uint64_t t, const auto &q) { return t < q.first; });
    events.insert(it, {at, e});
  }
  void key(uint64_t at, SDL_Keycode sym, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    queue(at, e);
  }
  void at(uint64_t t, std::function<void()> f) { changes.push_back({t, std::move(f)}); }
  void apply_changes() {
    for (auto it = changes.begin(); it != changes.end();) {
      if (it->first > now) {
        ++it;
        continue;
      }
      it->second();
      it = changes.erase(it);
    }
  }
  // The next event due within the timeout moves the clock to its time; none
  // moves it by the whole timeout (a change due before then stops it there).
  bool next(SDL_Event *e, int timeout_ms) {
    uint64_t until = now + (uint64_t)timeout_ms;
    for (const auto &c : changes) until = std::max(now, std::min(until, c.first));
    if (!events.empty() && events.front().first <= until) {
      now = std::max(now, events.front().first);
      *e = events.front().second;
      events.erase(events.begin());
      apply_changes();
      return true;
    }
    if (timeout_ms > 0) waits.push_back(timeout_ms);
    now = until;
    apply_changes();
    return false;
  }
  int presented_between(uint64_t from, uint64_t to) const {
    return (int)std::count_if(presented.begin(), presented.end(), [&](uint64_t t) { return t >= from && t < to; });
  }
};

PaceWorld *s_world;
uint32_t world_ms(void *) { return (uint32_t)s_world->now; }
uint32_t world_ticks() { return (uint32_t)s_world->now; }
bool world_event(void *, SDL_Event *e, int timeout_ms) { return s_world->next(e, timeout_ms); }

uint32_t s_pixels[1024 * 1024];
void fake_output(int *w, int *h) {
  *w = 512;
  *h = 448;
}
void fake_begin(int, int, uint32_t **pixels, int *pitch) {
  *pixels = s_pixels;
  *pitch = 1024 * 4;
}
void fake_end() { s_world->presented.push_back(s_world->now); }

enum Screen { kMenu, kBrowser, kRewind };
const char *const kScreenNames[] = {"in-game menu", "save-state browser", "rewind strip"};
// The pad direction each screen repeats while it is held.
const uint32_t kHeldDirection[] = {kSnesPad_Down, kSnesPad_Down, kSnesPad_Left};

class FrozenPace : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_FALSE(tmp_.path.empty());
    guard_ = std::make_unique<CwdGuard>();
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    saved_config_ = g_config;
    saved_game_ = g_game;
    saved_funcs_ = g_renderer_funcs;
    g_renderer_funcs = RendererFuncs{};
    g_renderer_funcs.GetOutputSize = fake_output;
    g_renderer_funcs.BeginDraw = fake_begin;
    g_renderer_funcs.EndDraw = fake_end;
    g_input_state = g_pad_buttons = 0;
    OverlayReleaseMaskSet(0);
    memset(&rewind_game_, 0, sizeof rewind_game_);
    rewind_game_.display_name = "Frozen pace test";
    rewind_game_.rewind = 1;
    g_game = &rewind_game_;
    snes_savestate_menu_reset();
    snes_osd_reset();
    ASSERT_TRUE(m_.Boot());
    world_ = PaceWorld{};
    s_world = &world_;
    snes_osd_set_clock(world_ticks, nullptr, nullptr);
    const ModalPaceIo io = {world_ms, world_event, nullptr};
    ModalPaceSetIo(&io);
  }
  void TearDown() override {
    ModalPaceSetIo(nullptr);
    snes_osd_set_clock(nullptr, nullptr, nullptr);
    snes_osd_reset();
    snes_savestate_menu_reset();
    RtMenuShutdown();
    HostRewindShutdown();
    snes_rewind_set_defaults(1, 60, 6);
    g_input_state = g_pad_buttons = 0;
    OverlayReleaseMaskSet(0);
    HostRequestSet(kHostRequest_Rewind, 0);
    HostRequestSet(kHostRequest_SaveStateMenu, 0);
    g_renderer_funcs = saved_funcs_;
    g_config = saved_config_;
    g_game = saved_game_;
    s_world = nullptr;
    guard_.reset();
    SDL_Quit();
  }

  // Opens the screen and runs its loop until it closes (Escape, queued at
  // kCloseMs by every case).
  void Run(Screen screen) {
    HostLoop loop{};
    loop.running = true;
    loop.exit_reason = "loop ended";
    world_.key(kCloseMs, SDLK_ESCAPE);
    testing::internal::CaptureStderr();
    if (screen == kMenu) {
      g_game = &kGameHost;
      ASSERT_EQ(RtEnsureMenu(), 1);
      RunRuntimeMenuLoop(&loop.running);
    } else if (screen == kBrowser) {
      HostRequestSet(kHostRequest_SaveStateMenu, 1);
      EXPECT_TRUE(SaveStateBrowserStep(&loop, 0));
    } else {
      g_config.Enabled = true;
      g_config.Depth = 10;
      g_config.Interval = 1;
      HostRewindStartup(&rewind_game_, &loop);
      for (int i = 0; i < 10; i++) {
        m_.Frame(0x40000000u);
        for (size_t p = 0; p < 256 * 224; p++) g_my_pixels[p] = m_.fb[p];
        HostRewindAfterFrame();
      }
      HostRequestSet(kHostRequest_Rewind, 1);
      EXPECT_TRUE(HostRewindRequest(&loop, false));
    }
    stderr_ = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loop.running);
    EXPECT_GE(world_.now, kCloseMs) << "the screen closed on the Escape at its end";
  }

  BusyMachine m_;
  PaceWorld world_;
  TempDir tmp_{"frozen_pace"};
  std::unique_ptr<CwdGuard> guard_;
  HostConfig saved_config_;
  const DesktopGameDescriptor *saved_game_ = nullptr;
  RendererFuncs saved_funcs_{};
  DesktopGameDescriptor rewind_game_;
  std::string stderr_;
};

// Each case lasts from `from` to `until` (ms on the simulated clock);
// between them the screen presents at least min and at most max frames,
// the first within `latency` ms of `from` (-1: none is asked for); from a
// second after `until` to the close nothing is presented.
struct Stimulus {
  const char *what;
  std::function<void(PaceWorld &, Screen)> apply;
  uint64_t from, until;
  int min_shown, max_shown;
  int latency;
};

TEST_F(FrozenPace, EachFrozenScreenPresentsOnlyWhenSomethingChanged) {
  const std::vector<Stimulus> cases = {
      {"nothing touched", [](PaceWorld &, Screen) {}, 1100, 21000, 0, 0, -1},
      {"a key pressed and released",
       [](PaceWorld &w, Screen s) {
         const SDL_Keycode key = s == kMenu ? SDLK_DOWN : s == kBrowser ? SDLK_3 : SDLK_LEFT;
         w.key(5000, key);
         w.key(5080, key, false);
       },
       5000, 5500, 1, 2 * (1 + kModalSettleFrames), 0},
      {"a pad direction held for 2 s",
       [](PaceWorld &w, Screen s) {
         const uint32_t bit = kHeldDirection[s];
         w.at(5000, [bit] { g_input_state |= bit; });
         w.at(7000, [bit] { g_input_state &= ~bit; });
       },
       5000, 7000, 5, 2000 / kModalPumpMs, kModalPumpMs},
      {"a notice whose time runs out",
       [](PaceWorld &, Screen) { snes_osd_push("Slot 1 saved", 4000); },
       5000, 5100, 1, 1 + kModalSettleFrames, kModalPumpMs},
  };
  for (const Screen screen : {kMenu, kBrowser, kRewind}) {
    for (const Stimulus &c : cases) {
      SCOPED_TRACE(std::string(kScreenNames[screen]) + ": " + c.what);
      TearDown();
      SetUp();
      c.apply(world_, screen);
      Run(screen);
      // The first frames come at once, and a few settle after them.
      EXPECT_GE(world_.presented_between(kOpenMs, kOpenMs + 1), 1) << stderr_;
      EXPECT_LE(world_.presented_between(kOpenMs, 1100), 1 + kModalSettleFrames);
      const int shown = world_.presented_between(c.from, c.until);
      EXPECT_GE(shown, c.min_shown);
      EXPECT_LE(shown, c.max_shown);
      if (c.latency >= 0) {
        EXPECT_GE(world_.presented_between(c.from, c.from + c.latency + 1), 1);
      }
      EXPECT_EQ(world_.presented_between(std::max<uint64_t>(c.until + 1000, 1100), kCloseMs), 0);
      EXPECT_EQ(world_.presented_between(1100, std::min<uint64_t>(c.from, 5000)), 0);
      // At rest it pumps at the longest wait, asleep in the event wait.
      EXPECT_GE(world_.waits.size(), (kCloseMs - kOpenMs) / kModalPumpMs - 300);
      EXPECT_LE(world_.waits.size(), (kCloseMs - kOpenMs) / kModalPumpMs + 10);
      for (int t : world_.waits) EXPECT_EQ(t, kModalPumpMs);
    }
  }
}

// A text being edited in the menu has a caret that blinks: frames come
// while it is edited, five a second, and stop when the edit ends.
TEST_F(FrozenPace, TheMenuPresentsTheCaretsBlinkWhileATextIsEdited) {
  world_.at(5000, [] { RtMenu()->editing = 1; });
  world_.at(7000, [] { RtMenu()->editing = 0; });
  Run(kMenu);
  EXPECT_GE(world_.presented_between(5000, 7000), 2000 / 200 - 1);
  EXPECT_LE(world_.presented_between(5000, 7000), 2000 / 200 + 2 + kModalSettleFrames);
  EXPECT_EQ(world_.presented_between(7100, kCloseMs), 0);
}

}  // namespace

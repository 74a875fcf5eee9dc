// The save-state browser in the main loop: its opening, its modal loop and its drills.
#include "host/savestate_modal.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/host_loop.h"
#include "host/input.h"
#include "host/modal_pace.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/key_bindings.h"
#include "platform/platform.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/savestate_menu.h"

namespace {

constexpr uint32_t kPadChord = 0x0804;  // Select and R
constexpr uint32_t kPadA = 1u << 8;
constexpr uint32_t kPadX = 1u << 9;

struct Drills {
  bool read;
  long selftest;  // -1: off
  long loadat;
  bool saveonly, saveload;
  const char *hold;  // OVERLAY_SELFTEST_HOLD: marker path prefix, or null
};
Drills s_drills = {false, -1, -1, false, false, nullptr};

long FrameVariable(const char *name) {
  const char *v = HostGetenv(name);
  if (!v) return -1;
  char *end = nullptr;
  long n = strtol(v, &end, 10);
  return (end != v && n >= 0) ? n : -1;
}

void ReadDrills() {
  if (s_drills.read) return;
  s_drills.read = true;
  s_drills.selftest = FrameVariable("OVERLAY_SELFTEST");
  s_drills.loadat = FrameVariable("OVERLAY_SELFTEST_LOADAT");
  s_drills.saveonly = HostGetenv("OVERLAY_SELFTEST_SAVEONLY") != nullptr;
  s_drills.saveload = HostGetenv("OVERLAY_SELFTEST_SAVELOAD") != nullptr;
  s_drills.hold = HostGetenv("OVERLAY_SELFTEST_HOLD");
}

// OVERLAY_SELFTEST_HOLD: the drill shows the frozen picture (with whatever
// overlay and notice is up), reads the presented window back into
// "<prefix>.<what>.ppm", then creates the marker "<prefix>.<what>" and keeps
// presenting until the marker is removed (at most 20 s), so that a test can
// take a screenshot of a picture that holds still.
void HoldForScreenshot(const char *what) {
  if (!s_drills.hold) return;
  char marker[512], dump[520];
  const int n = snprintf(marker, sizeof marker, "%s.%s", s_drills.hold, what);
  if (n <= 0 || (size_t)n >= sizeof marker) return;
  snprintf(dump, sizeof dump, "%s.ppm", marker);
  SdlRenderer_RequestReadBack(dump);
  PresentFrozenWithOverlay();
  if (FILE *f = fopen(marker, "w")) fclose(f);
  fprintf(stderr, "[overlay_selftest] holding the %s picture\n", what);
  const uint32_t start = SDL_GetTicks();
  while (platform_file_exists(marker) && SDL_GetTicks() - start < 20000) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    PresentFrozenWithOverlay();
    HostSramFlushTick();
    SDL_Delay(8);
  }
}

// OVERLAY_SELFTEST_HOLD, for a picture nobody takes a screenshot of: one
// present read back into "<prefix>.<what>.ppm", with no marker and no wait.
void ReadBack(const char *what) {
  if (!s_drills.hold) return;
  char dump[520];
  const int n = snprintf(dump, sizeof dump, "%s.%s.ppm", s_drills.hold, what);
  if (n <= 0 || (size_t)n >= sizeof dump) return;
  SdlRenderer_RequestReadBack(dump);
  PresentFrozenWithOverlay();
}

// Opens the browser as the Select+R chord does; true when it is open.
bool OpenAsChord() {
  if (!snes_savestate_menu_is_open()) snes_savestate_menu_poll_open(kPadChord);
  return snes_savestate_menu_is_open() != 0;
}

void PressAndRelease(uint32_t button) {
  const uint32_t t = SDL_GetTicks();
  snes_savestate_menu_poll_nav(button, t);
  snes_savestate_menu_poll_nav(0, t + 1);
}

// The follow-up of every closing: the game's reset hook, the blend frame and
// a clock reset.
void AfterClose() { GameReset(); }

void ModalKey(const SDL_Event &ev, bool down) {
  const int cmd = FindCmdForSdlKey(ev.key.keysym.sym, ev.key.keysym.mod);
  if (down) {
    if (cmd >= 1 && cmd <= 12) g_input_state |= 1u << kKbdRemap[cmd - 1];
    snes_savestate_menu_handle_key((int)ev.key.keysym.sym, ev.key.repeat ? 1 : 0);
  } else if (cmd >= 1 && cmd <= 12) {
    g_input_state &= ~(1u << kKbdRemap[cmd - 1]);
  } else if (cmd >= 13 && cmd <= 24) {
    g_input_state &= ~(1u << (12 + kKbdRemap[cmd - 13]));
  } else if (cmd) {
    HandleCommand((uint32_t)cmd, false);
  }
}

void RunModal(HostLoop *loop) {
  host_report_breadcrumb(
      "save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)");
  OverlayModalBegin();
  AudioStreamPause();
  ModalPace pace;
  while (snes_savestate_menu_is_open() && loop->running) {
    PumpModalEvents(&pace, &loop->running, &loop->exit_reason, ModalKey);
    snes_savestate_menu_poll_nav(HostHeldPadWord(), ModalPaceNowMs());
    OverlaySelftestPadTick((int)pace.pumps);
    // What the panel shows: the slot picked, its status line, the display.
    uint64_t look = ModalLookMix(ModalLookDisplay(), (uint64_t)snes_savestate_menu_selected());
    look = ModalLookText(ModalLookMix(look, (uint64_t)snes_savestate_menu_is_open()), snes_savestate_menu_status());
    const bool due = ModalPaceDue(&pace, look, OverlaySelftest()->pad != nullptr);
    if (due) PresentFrozenWithOverlay();
    ModalPacePumped(&pace, look, due);
    HostSramFlushTick();
  }
  const uint32_t pumps = pace.pumps;
  // A quit while open closes the browser too.
  if (snes_savestate_menu_is_open()) snes_savestate_menu_close();
  ModalScreenEnd();
  OverlayReleaseHeld();
  host_report_breadcrumb("save-state browser CLOSED after %u pumps - guest resuming", pumps);
  AfterClose();
}

}  // namespace

void SaveStateBrowserStartup(bool display_perf) {
  const char *v = HostGetenv("OSD_FPS");
  if ((v && strtol(v, nullptr, 10) != 0) || display_perf) snes_osd_set_fps_visible(1);
  snes_savestate_menu_set_compose(ComposeStateThumbnail);
}

bool SaveStateBrowserStep(HostLoop *loop, uint32_t pad) {
  snes_savestate_menu_poll_open(pad);
  if (HostRequestTake(kHostRequest_SaveStateMenu)) {
    OpenAsChord();
  }
  if (!snes_savestate_menu_is_open()) return false;
  RunModal(loop);
  return true;
}

void SaveStateBrowserDiagnostics(uint32_t frame) {
  ReadDrills();
  if (s_drills.loadat >= 0 && frame == (uint32_t)s_drills.loadat) {
    s_drills.loadat = -1;
    fprintf(stderr, "[overlay_selftest] loading the state saved earlier, at frame %ld\n", (long)frame);
    if (OpenAsChord()) {
      PressAndRelease(kPadA);
      if (snes_savestate_menu_is_open()) snes_savestate_menu_close();
      AfterClose();
      fprintf(stderr, "[overlay_selftest] load issued\n");
    }
  }
  if (s_drills.selftest >= 0 && frame == (uint32_t)s_drills.selftest) {
    s_drills.selftest = -1;
    fprintf(stderr, "[overlay_selftest] opening save-state browser at frame %ld\n", (long)frame);
    if (!OpenAsChord()) {
      fprintf(stderr, "[overlay_selftest] FAILED: gesture did not open it\n");
      return;
    }
    for (int i = 0; i < 30; i++) PresentFrozenWithOverlay();
    HoldForScreenshot("menu");
    if (s_drills.saveonly) {
      fprintf(stderr, "[overlay_selftest] pad X (save) only\n");
      PressAndRelease(kPadX);
      ReadBack("saved");  // the browser with the save's message
    } else if (s_drills.saveload) {
      fprintf(stderr, "[overlay_selftest] pad X (save)...\n");
      PressAndRelease(kPadX);
      PresentFrozenWithOverlay();
      fprintf(stderr, "[overlay_selftest] pad A (load)...\n");
      PressAndRelease(kPadA);
      fprintf(stderr, "[overlay_selftest] after load, menu is %s\n", snes_savestate_menu_is_open() ? "open" : "closed");
    }
    snes_savestate_menu_close();
    fprintf(stderr, "[overlay_selftest] pumped 30 present passes, closed: %s\n",
            snes_savestate_menu_is_open() ? "STILL OPEN" : "ok");
    HoldForScreenshot("osd");
    AfterClose();
  }
}

void SaveStateBrowserNoteFrame() {
  const int w = (g_game && g_game->widescreen) ? g_snes_width : 256;
  const int h = g_snes_height;
  if (w > 0 && h > 0 && (int64_t)w * h <= (int64_t)kMyPixelsWidth * kMyPixelsHeight)
    snes_savestate_menu_note_frame(g_my_pixels, w, h);
}

void SaveStateBrowserResetDiagnostics() { s_drills = Drills{false, -1, -1, false, false, nullptr}; }

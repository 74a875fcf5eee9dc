// The host's side of rewind and run-ahead: settings, the run-ahead frame, the rewind strip's loop.
#include "host/rewind_host.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/host_loop.h"
#include "host/input.h"
#include "host/modal_pace.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "services/host_report.h"
#include "services/rewind.h"
#include "services/run_ahead.h"

namespace {

void draw_slot() {
  if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
}

// final 0 keeps the PPU's bookkeeping of the real frame; final 1 draws the
// frame to show (counted as the frame the loop is about to count).
void runahead_capture(void *context, int final) {
  if (!final) {
    draw_slot();
    return;
  }
  const uint32_t frame = *static_cast<const uint32_t *>(context) + 1;
  PreparePpuFrame();
  if (g_game->before_draw_hook) g_game->before_draw_hook(frame);
  draw_slot();
  if (g_game->after_draw_hook) g_game->after_draw_hook(g_my_pixels, frame);
}

constexpr uint32_t kPadLeft = 0x40, kPadRight = 0x80, kPadA = 0x100, kPadB = 0x1;
constexpr uint32_t kRepeatDelayMs = 350, kRepeatStepMs = 90;

struct PadStep {
  uint32_t last_word = 0;
  uint32_t pressed_at = 0;
  uint32_t stepped_at = 0;
};

// Pad navigation of the strip; false once it closed.
void pad_step(PadStep *p, uint32_t now_ms) {
  const uint32_t word = HostHeldPadWord();
  const uint32_t fresh = word & ~p->last_word;
  p->last_word = word;
  if (fresh & kPadLeft) snes_rewind_step(-1);
  if (fresh & kPadRight) snes_rewind_step(1);
  if (fresh & (kPadLeft | kPadRight)) p->pressed_at = p->stepped_at = now_ms;
  if (fresh & kPadA) {
    snes_rewind_commit();
    return;
  }
  if (fresh & kPadB) {
    snes_rewind_close();
    return;
  }
  const uint32_t lr = word & (kPadLeft | kPadRight);
  if ((lr == kPadLeft || lr == kPadRight) && !(fresh & lr) && now_ms - p->pressed_at >= kRepeatDelayMs &&
      now_ms - p->stepped_at >= kRepeatStepMs) {
    snes_rewind_step(lr == kPadLeft ? -1 : 1);
    p->stepped_at = now_ms;
  }
}

void run_modal(HostLoop *loop) {
  host_report_breadcrumb(
      "rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A or Enter commits)");
  OverlayModalBegin();
  AudioStreamPause();
  PadStep pad;
  pad.last_word = HostHeldPadWord();
  ModalPace pace;
  while (snes_rewind_is_open() && loop->running) {
    PumpModalEvents(&pace, &loop->running, &loop->exit_reason, [](const SDL_Event &ev, bool down) {
      if (down)
        RewindKeyDown(ev.key.keysym.sym);
      else
        HandleHostEvent(&ev);
    });
    if (snes_rewind_is_open()) pad_step(&pad, ModalPaceNowMs());
    OverlaySelftestPadTick((int)pace.pumps);
    // What the strip shows: the moment picked, and the display.
    const float seconds = snes_rewind_selected_seconds();
    uint32_t bits = 0;
    memcpy(&bits, &seconds, sizeof bits);
    const uint64_t look = ModalLookMix(ModalLookMix(ModalLookDisplay(), bits), (uint64_t)snes_rewind_is_open());
    const bool due = ModalPaceDue(&pace, look, OverlaySelftest()->pad != nullptr);
    if (due) PresentFrozenWithOverlay();
    ModalPacePumped(&pace, look, due);
    HostSramFlushTick();
  }
  const uint32_t pumps = pace.pumps;
  if (snes_rewind_is_open()) snes_rewind_close();
  ModalScreenEnd();
  // A commit is a load the ring made itself: it must not restart the history.
  loop->state_generation = RtlStateGeneration();
  OverlayReleaseHeld();
  host_report_breadcrumb("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
  if (g_game->reset_hook) g_game->reset_hook();
  g_reset_clock = true;
}

struct Drill {
  bool read = false;
  long start = -1;
  uint32_t last_frame = UINT32_MAX;
};
Drill s_drill;

}  // namespace

void HostRunaheadStartup() {
  snes_runahead_set_frames(g_config.RunAhead);
  snes_runahead_configure();
}

void HostRewindStartup(const DesktopGameDescriptor *game, HostLoop *loop) {
  if (game->rewind) snes_rewind_set_defaults(g_config.Enabled, g_config.Depth, g_config.Interval);
  snes_runahead_set_capture(runahead_capture, &loop->frames);
  snes_rewind_configure();
}

void HostRewindShutdown() {
  snes_rewind_shutdown();
  snes_runahead_shutdown();
}

void HostRewindRestart() {
  snes_rewind_shutdown();
  snes_rewind_configure();
}

void HostRewindAfterFrame() {
  // The frame's rows are packed at its own width, wider than 256 columns in
  // the widescreen view.
  const int width = tarvex_desktop_frame_width();
  const int height = tarvex_desktop_frame_height();
  if (width > 0 && height > 0 && (int64_t)width * height <= (int64_t)kMyPixelsWidth * kMyPixelsHeight)
    snes_rewind_note_framebuffer(g_my_pixels, width, height);
  snes_rewind_note_frame();
}

bool HostRewindRequest(HostLoop *loop, bool other_modal_open) {
  bool requested = HostRequestTake(kHostRequest_Rewind);
  if (!requested) requested = PadGestureTick(HostGesture(kHostGesture_Rewind)) != 0;
  if (!requested || other_modal_open || snes_rewind_is_open()) return false;
  if (!snes_rewind_open()) return false;
  run_modal(loop);
  return true;
}

void HostOverlaySelftestFrame(uint32_t frame) {
  if (!s_drill.read) {
    s_drill.read = true;
    if (const char *v = HostGetenv("OVERLAY_SELFTEST_PAD")) {
      // The drill counts frames (32 bits) up to 120 past its start: a start
      // beyond the last frame is held there, so that sum never overflows.
      char *end = nullptr;
      const long long n = strtoll(v, &end, 10);
      if (end != v && n >= 0) s_drill.start = n > (long long)UINT32_MAX ? (long)UINT32_MAX : (long)n;
    }
  }
  if (s_drill.start < 0 || !OverlaySelftest()->pad || frame == s_drill.last_frame) return;
  s_drill.last_frame = frame;
  const long n = s_drill.start;
  if ((long)frame == n) {
    fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", frame);
    OverlaySelftest()->phase = 1;
    OverlaySelftestPadSetButton(kPadBtn_Back, true);
    OverlaySelftestPadSetButton(kPadBtn_R1, true);
  } else if ((long)frame == n + 60) {
    fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", frame);
    OverlaySelftest()->phase = 2;
    OverlaySelftestPadSetButton(kPadBtn_Back, true);
    OverlaySelftestPadSetButton(kPadBtn_R3, true);
  } else if ((long)frame == n + 120) {
    if ((OverlaySelftest()->opened & 3) == 3) {
      fprintf(stderr, "[overlay_selftest_pad] %s\n",
              OverlaySelftest()->failed ? "FAIL" : "ok: browser and rewind both opened and closed from the pad");
    } else {
      fprintf(stderr, "[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
              (OverlaySelftest()->opened & 1) ? "rewind" : "the save-state browser");
      fprintf(stderr, "[overlay_selftest_pad] %s\n", "FAIL");
    }
    OverlaySelftest()->phase = 0;
  } else {
    for (int b = 0; b < 15; b++) OverlaySelftestPadSetButton(b, false);
  }
}

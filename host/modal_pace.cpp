// The pace of the windows that freeze the game: the pump's event wait and
// whether a pump presents.
#include "host/modal_pace.h"

#include <SDL.h>

#include "host/desktop_api.h"
#include "host/sdl_presenter.h"
#include "launcher/launcher_backend_pace.h"
#include "services/osd.h"

namespace {

uint32_t sdl_now_ms(void *) { return SDL_GetTicks(); }

bool sdl_next_event(void *, SDL_Event *e, int timeout_ms) {
  return timeout_ms > 0 ? SDL_WaitEventTimeout(e, timeout_ms) != 0 : SDL_PollEvent(e) != 0;
}

const ModalPaceIo kSdlIo = {sdl_now_ms, sdl_next_event, nullptr};
ModalPaceIo s_io = kSdlIo;

// A stick within this distance of its centre rests (the pad slots' own
// dead zone is wider, so nothing that moves them is left out).
constexpr int kStickRest = 8000;

}  // namespace

void ModalPaceSetIo(const ModalPaceIo *io) { s_io = io ? *io : kSdlIo; }
uint32_t ModalPaceNowMs() { return s_io.now_ms(s_io.ctx); }

bool ModalPaceEventCounts(const SDL_Event &e) { return sdl_event_counts_as_input(e, kStickRest); }

void ModalPaceEvents(ModalPace *pace, void (*on_event)(void *ctx, SDL_Event &event), void *ctx) {
  // A frame due now (the first of the screen, or after an input) does not wait.
  const int wait = pace->input ? 0 : kModalPumpMs;
  if (wait) pace->waits++;
  SDL_Event e;
  for (bool got = s_io.next_event(s_io.ctx, &e, wait); got; got = s_io.next_event(s_io.ctx, &e, 0)) {
    if (ModalPaceEventCounts(e)) pace->input = true;
    on_event(ctx, e);
  }
}

void ModalPaceChanged(ModalPace *pace) { pace->input = true; }

bool ModalPaceDue(const ModalPace *pace, uint64_t look, bool busy) {
  return pace->input || pace->settle > 0 || busy || look != pace->shown;
}

void ModalPacePumped(ModalPace *pace, uint64_t look, bool presented) {
  if (pace->input)
    pace->settle = kModalSettleFrames;
  else if (presented && pace->settle > 0)
    pace->settle--;
  pace->input = false;
  if (presented) {
    pace->shown = look;
    pace->presented++;
  }
  pace->pumps++;
}

uint64_t ModalLookMix(uint64_t h, uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0x100000001B3ull;
}

uint64_t ModalLookText(uint64_t h, const char *text) {
  if (!text) return ModalLookMix(h, 0);
  for (const char *p = text; *p; p++) h = ModalLookMix(h, (unsigned char)*p);
  return ModalLookMix(h, 1);
}

uint64_t ModalLookDisplay() {
  // Asking for the images lets a notice whose time is over go.
  const uint32_t *pixels = nullptr;
  int w = 0, h = 0;
  uint64_t look = ModalLookMix(0, (uint64_t)snes_osd_image(&pixels, &w, &h));
  look = ModalLookText(look, snes_osd_status_text());
  look = ModalLookText(look, snes_osd_message_text());
  if (snes_osd_volume_image(&pixels, &w, &h) && pixels)
    for (int i = 0; i < w * h; i++) look = ModalLookMix(look, pixels[i]);
  int ow = 0, oh = 0;
  w = h = 0;
  if (g_renderer_funcs.GetOutputSize) g_renderer_funcs.GetOutputSize(&ow, &oh);
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  return ModalLookMix(ModalLookMix(look, ((uint64_t)(uint32_t)ow << 32) | (uint32_t)oh),
                      ((uint64_t)(uint32_t)w << 32) | (uint32_t)h);
}

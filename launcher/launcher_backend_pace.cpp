// The frame loop's pace: when the next frame is due, whether it is
// presented, and what in the interface asks for frames. It depends on SDL,
// Dear ImGui and the pad poll's rest zone alone: what the model and the
// launch job ask for is the frame loop's (launcher_pace_model_busy,
// launcher_backend.h).
#include "launcher/launcher_backend_pace.h"
#include "launcher/ui/launcher_digest.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/platform/launcher_input.h"

namespace {

// The hover time after which the pages' tooltips open.
constexpr float kHoverTooltipDelay = 0.5f;

uint64_t sdl_now_ms(void *) { return SDL_GetTicks64(); }

bool sdl_next_event(void *, SDL_Event *e, int timeout_ms) {
  return timeout_ms > 0 ? SDL_WaitEventTimeout(e, timeout_ms) != 0 : SDL_PollEvent(e) != 0;
}

// Seconds until Dear ImGui 1.86 toggles the caret of the active text field:
// it is drawn while CursorAnim (seconds, set negative by each edit) is at
// most zero or its remainder over 1.2 s is at most 0.8 s.
double caret_due(float anim) {
  if (anim <= 0) return 0.8 - anim;
  const double phase = std::fmod((double)anim, 1.2);
  return phase <= 0.8 ? 0.8 - phase : 1.2 - phase;
}

}  // namespace

LauncherPaceIo launcher_pace_sdl_io() { return LauncherPaceIo{sdl_now_ms, sdl_next_event, nullptr}; }

bool sdl_event_counts_as_input(const SDL_Event &e, int stick_rest) {
  switch (e.type) {
    case SDL_CONTROLLERAXISMOTION: return e.caxis.value < -stick_rest || e.caxis.value > stick_rest;
    case SDL_CONTROLLERSENSORUPDATE:
    case SDL_SENSORUPDATE:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYBATTERYUPDATED:
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
    case SDL_POLLSENTINEL: return false;
    default: return true;
  }
}

bool launcher_pace_event_counts(const SDL_Event &e) { return sdl_event_counts_as_input(e, kLauncherPadRestThreshold); }

int launcher_pace_wait_ms(const LauncherPace *pace, uint64_t now_ms) {
  if (pace->input || now_ms >= pace->next_ms) return 0;
  return (int)std::min<uint64_t>(pace->next_ms - now_ms, 60000);
}

void launcher_pace_wait(LauncherPace *pace, const LauncherPaceIo &io,
                        const std::function<void(SDL_Event &)> &on_event) {
  for (;;) {
    const int wait = launcher_pace_wait_ms(pace, io.now_ms(io.ctx));
    if (wait > 0) pace->waits++;
    SDL_Event e;
    for (bool got = io.next_event(io.ctx, &e, wait); got; got = io.next_event(io.ctx, &e, 0)) {
      if (launcher_pace_event_counts(e)) pace->input = true;
      on_event(e);
    }
    if (launcher_pace_wait_ms(pace, io.now_ms(io.ctx)) == 0) return;
  }
}

void launcher_pace_redraw(LauncherPace *pace) { pace->input = true; }

bool launcher_pace_show(const LauncherPace *pace, const LauncherPaceFrame &f) {
  const bool look = !pace->input && !pace->full && !f.busy && !f.forced;
  return !look || f.picture != pace->shown_picture;
}

void launcher_pace_drawn(LauncherPace *pace, uint64_t now_ms, const LauncherPaceFrame &f, bool shown) {
  const bool changed = f.picture != pace->last_picture;
  if (pace->input) pace->settle = kLauncherSettleFrames;
  else if (pace->settle > 0) pace->settle--;
  // A picture that changed may be moving: it is drawn again until a frame
  // matches the one before it.
  if (changed || f.forced) pace->settle = std::max(pace->settle, 1);
  pace->full = f.busy || pace->settle > 0;
  int wait = pace->full ? kLauncherFrameMs : kLauncherIdleLookMs;
  if (f.due_ms >= 0) wait = std::min(wait, f.due_ms);
  pace->next_ms = now_ms + (uint64_t)wait;
  pace->input = false;
  pace->last_picture = f.picture;
  pace->frames++;
  if (shown) {
    pace->shown_picture = f.picture;
    pace->shown++;
  }
}

uint64_t launcher_picture_hash(const ImDrawData *d) {
  Digest h;
  if (!d || !d->Valid) return h.h;
  h.value(d->DisplayPos);
  h.value(d->DisplaySize);
  h.value(d->FramebufferScale);
  h.value(d->CmdListsCount);
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList *l = d->CmdLists[i];
    h.bytes(l->VtxBuffer.Data, (size_t)l->VtxBuffer.Size * sizeof(ImDrawVert));
    h.bytes(l->IdxBuffer.Data, (size_t)l->IdxBuffer.Size * sizeof(ImDrawIdx));
    for (const ImDrawCmd &c : l->CmdBuffer) {
      h.value(c.ClipRect);
      h.value(c.TextureId);
      h.value(c.VtxOffset);
      h.value(c.IdxOffset);
      h.value(c.ElemCount);
      h.value(c.UserCallback);
    }
  }
  return h.h;
}

int launcher_pace_ui_due_ms() {
  const ImGuiContext *g = ImGui::GetCurrentContext();
  if (!g) return -1;
  double due = -1;
  auto take = [&](double s) {
    if (due < 0 || s < due) due = s;
  };
  if (g->IO.ConfigInputTextCursorBlink && g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId)
    take(caret_due(g->InputTextState.CursorAnim));
  if (g->HoveredId != 0 && g->HoveredIdTimer < kHoverTooltipDelay) take(kHoverTooltipDelay - g->HoveredIdTimer);
  // A millisecond past the moment, so the frame lands after it.
  return due < 0 ? -1 : (int)std::ceil(due * 1000.0) + 1;
}

bool launcher_pace_ui_held() {
  const ImGuiContext *g = ImGui::GetCurrentContext();
  if (!g) return false;
  const ImGuiIO &io = g->IO;
  for (bool down : io.MouseDown)
    if (down) return true;
  for (bool down : io.KeysDown)
    if (down) return true;
  return false;
}

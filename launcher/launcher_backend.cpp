// The launcher's least front end: the theme's backdrop, Return to play and
// Escape or closing the window to quit, and the debug script's steps. The
// pages themselves are drawn by the full front end.
#include "launcher/launcher_backend.h"

#include <SDL.h>

#include "launcher/launcher_debug.h"
#include "launcher/launcher_gl.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform_sdl.h"
#include "launcher/launcher_theme.h"

namespace {

void handle(const SDL_Event &e, LauncherPlatform *p, LauncherModel *m) {
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && p->window &&
       e.window.windowID == SDL_GetWindowID(p->window))) {
    p->close_requested = 1;
    return;
  }
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    SDL_Keycode k = e.key.keysym.sym;
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
      m->action = kActionPlay;
    else if (k == SDLK_ESCAPE)
      m->action = kActionQuit;
  }
}

void draw(const LauncherPlatform *p, const LauncherTheme *t) {
  const LauncherGl *gl = launcher_gl();
  if (!gl)
    return;
  gl->glViewport(0, 0, p->pixel_width, p->pixel_height);
  gl->glClearColor(t->window_bg.r, t->window_bg.g, t->window_bg.b, 1.0f);
  gl->glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *t) {
  if (!p || !m || !t)
    return kActionQuit;
  launcher_debug_init();
  while (m->action == kActionNone && !p->close_requested) {
    Uint32 start = SDL_GetTicks();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      handle(e, p, m);
    if (m->action != kActionNone || p->close_requested)
      break;
    launcher_platform_refresh_metrics(p);
    draw(p, t);
    // After drawing and before presenting, so a shot holds this frame.
    launcher_debug_step(p, m);
    launcher_platform_present(p);
    // Swap intervals are not honoured everywhere (a virtual X server): keep
    // the loop near 60 frames a second.
    Uint32 spent = SDL_GetTicks() - start;
    if (spent < 16)
      SDL_Delay(16 - spent);
  }
  p->close_requested = 0;
  if (m->action == kActionNone)
    m->action = m->opened_in_game ? kActionPlay : kActionQuit;
  return m->action;
}

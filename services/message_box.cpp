// The message box's rules (who may open one, and when) and the choice
// between the X11 box and SDL's.
#include "services/message_box.h"

#include <SDL.h>

#include <string>

#include "services/message_box_x11.h"

namespace {

SDL_Window *s_owner = nullptr;
bool s_scripted = false;
bool s_desktop_run = false;
MessageBoxShowHook s_hook = nullptr;

bool shows_nothing_name(const std::string &name) {
  return !SDL_strcasecmp(name.c_str(), "dummy") || !SDL_strcasecmp(name.c_str(), "offscreen");
}

// Drivers that show nothing: a box there could never be seen. The one SDL
// chose once its video is up; before that the one SDL_VIDEODRIVER asks for
// (the first of a list, which SDL tries first).
bool shows_nothing() {
  if (const char *current = SDL_GetCurrentVideoDriver())
    return shows_nothing_name(current);
  const char *wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (!wanted)
    return false;
  std::string first(wanted);
  first = first.substr(0, first.find(','));
  return !first.empty() && shows_nothing_name(first);
}

bool names_display() {
  const char *x = SDL_getenv("DISPLAY"), *wayland = SDL_getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

Uint32 sdl_flags(MessageBoxKind kind) {
  switch (kind) {
    case MessageBoxKind::kError: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxKind::kWarning: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

}  // namespace

void message_box_set_owner(SDL_Window *window) { s_owner = window; }

SDL_Window *message_box_owner() { return s_owner; }

void message_box_set_scripted(bool scripted) { s_scripted = scripted; }

void message_box_set_desktop_run(bool desktop) { s_desktop_run = desktop; }

bool message_box_may_open() {
  if (s_scripted || shows_nothing())
    return false;
  return s_owner || (s_desktop_run && names_display());
}

void message_box_set_show_hook(MessageBoxShowHook hook) { s_hook = hook; }

bool message_box_show(MessageBoxKind kind, const char *title, const char *text) {
  if (!message_box_may_open())
    return false;
  const char *t = title && *title ? title : "Message";
  const char *body = text ? text : "";
  if (s_hook)
    return s_hook(kind, t, body, s_owner);
  if (message_box_x11_show(t, body, s_owner))
    return true;
  // Not an X11 window (or its display took no box): SDL's box over it.
  // Without an owner the X display has had its try, so SDL's box serves a
  // Wayland session only.
  if (!s_owner) {
    const char *wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
      return false;
  }
  return SDL_ShowSimpleMessageBox(sdl_flags(kind), t, body, s_owner) == 0;
}

// The message box's rules (who may open one, and when) and the choice
// between the X11 box and SDL's.
#include "services/message_box.h"

#include <SDL.h>

#include "services/message_box_x11.h"

namespace {

SDL_Window *s_owner = nullptr;
bool s_scripted = false;
MessageBoxShowHook s_hook = nullptr;

// Drivers that show nothing: a box there could never be seen.
bool shows_nothing(const char *driver) {
  return driver && (!SDL_strcasecmp(driver, "dummy") || !SDL_strcasecmp(driver, "offscreen"));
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

bool message_box_may_open() {
  if (s_scripted || !s_owner)
    return false;
  return !shows_nothing(SDL_GetCurrentVideoDriver());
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
  return SDL_ShowSimpleMessageBox(sdl_flags(kind), t, body, s_owner) == 0;
}

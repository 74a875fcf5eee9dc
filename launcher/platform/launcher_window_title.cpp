// SDL's X11 driver writes WM_NAME through the C library's locale: under "C"
// the UTF-8 title arrives as Latin-1 (and _NET_WM_NAME is left out), under a
// UTF-8 locale its type is the locale's encoding name "UTF-8", which Xlib's
// text readers do not know, so tools that search windows by WM_NAME
// (xdotool, window managers that read only WM_NAME) find nothing. Both
// properties are written here as UTF8_STRING, whatever the locale; in its own
// file because Xlib's headers define short macros (None, Bool, Status).
#include "launcher/platform/launcher_window_title.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <initializer_list>

bool launcher_window_title_set(SDL_Window *window, const char *title) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window || !title) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display *display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  if (!display || !xwindow) return false;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto *bytes = reinterpret_cast<const unsigned char *>(title);
  const int length = (int)strlen(title);
  for (const Atom name : {XA_WM_NAME, XInternAtom(display, "_NET_WM_NAME", False)})
    XChangeProperty(display, xwindow, name, utf8, 8, PropModeReplace, bytes, length);
  XFlush(display);
  return true;
#else
  (void)window;
  (void)title;
  return false;
#endif
}

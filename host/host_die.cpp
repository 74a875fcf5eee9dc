// The host's fatal end and refusals: a message box where one can be seen,
// the line on standard error, and for Die the report and exit code 1. The
// window and its title live here, beside the only code that must reach
// them from anywhere (allocation failures in the lowest readers included).
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/desktop_api.h"
#include "services/host_report.h"

SDL_Window *g_window = nullptr;

static char g_window_title[128];

void HostSetWindowTitle(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_window_title, sizeof g_window_title, format, ap);
  va_end(ap);
}

const char *HostWindowTitle() { return g_window_title; }

namespace {

// A message box only where one can be seen: a headless run (the dummy video
// driver, or no display at all) would otherwise wait on a window nobody can
// close.
bool can_show_message_box() {
  const char *driver = getenv("SDL_VIDEODRIVER");
  if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen"))) return false;
  const char *x11 = getenv("DISPLAY");
  const char *wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void show_error(const char *text) {
  if (can_show_message_box()) {
    const char *title = g_window_title[0] ? g_window_title : "Error";
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, g_window);
  }
  fprintf(stderr, "Error: %s\n", text);
}

}  // namespace

[[noreturn]] void Die(const char *message) {
  const char *text = message ? message : "(null)";
  host_report_fatal(text);
  show_error(text);
  exit(1);
}

void Refuse(const char *message) {
  show_error(message ? message : "(null)");
  fflush(stderr);
}

// The host's fatal end and refusals: a message box where one can be seen,
// the line on standard error, and for Die the report and exit code 1. The
// window and its title live here, beside the only code that must reach
// them from anywhere (allocation failures in the lowest readers included).
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/desktop_api.h"
#include "services/host_report.h"
#include "services/message_box.h"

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

void box(const char *text) {
  message_box_show(MessageBoxKind::kError, g_window_title[0] ? g_window_title : "Error", text);
}

// Standard error first, then a box where one may open
// (services/message_box.h): on a desktop run, with or without the game's
// window; under a script or a driver that shows nothing the line on
// standard error is the whole report, and nothing waits on a window nobody
// sees.
void show_error(const char *text, const char *reason) {
  fprintf(stderr, "Error: %s\n", text);
  fflush(stderr);
  if (!reason || !*reason) {
    box(text);
    return;
  }
  std::string both = std::string(text) + "\n\n" + reason;
  box(both.c_str());
}

}  // namespace

[[noreturn]] void Die(const char *message) {
  const char *text = message ? message : "(null)";
  host_report_fatal(text);
  show_error(text, nullptr);
  exit(1);
}

void Refuse(const char *message, const char *reason) { show_error(message ? message : "(null)", reason); }

void ShowRefusal(const char *text) {
  fflush(stderr);
  box(text ? text : "(null)");
}

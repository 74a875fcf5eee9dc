// The game rebuild host's module state and the small helpers every one of
// its files shares (texts, paths, the progress callback), below the wiring,
// the toolchain and the steps that use them.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace codegen {

// ---- Module state ----
// Static storage: zero-filled before any constructor runs, so a call made
// during static initialisation finds the state empty.
static RebuildHost g_codegen_host;

const RebuildHost &host_state() { return g_codegen_host; }

RebuildHost &host_state_to_change() { return g_codegen_host; }

// ---- Shared helpers ----

const char *or_default(const char *v, const char *d) { return v && *v ? v : d; }

void copy_out(char *dst, size_t cap, const char *src) {
  if (dst && cap) snprintf(dst, cap, "%s", src ? src : "");
}

void fail_text(char *err, size_t cap, const char *fmt, ...) {
  if (!err || !cap) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err, cap, fmt, ap);
  va_end(ap);
}

void progress_to(LauncherProgressFn cb, void *user, float fraction, const char *text) {
  if (cb) cb(user, fraction, text);
}

// a + "/" + b (no separator when a is empty or ends in one); false when the
// result does not fit.
bool join(char *dst, size_t cap, const char *a, const char *b) {
  const size_t la = strlen(a);
  const bool sep = la > 0 && a[la - 1] != '/' && a[la - 1] != '\\';
  const int n = snprintf(dst, cap, "%s%s%s", a, sep ? "/" : "", b);
  if (n < 0 || (size_t)n >= cap) {
    if (cap) dst[0] = 0;
    return false;
  }
  return true;
}

std::string join_s(const std::string &a, const char *b) {
  if (a.empty()) return b;
  const char last = a.back();
  return a + (last == '/' || last == '\\' ? "" : "/") + b;
}

bool is_file(const std::string &p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

bool is_dir(const std::string &p) { return !p.empty() && platform_is_directory(p); }

const char *env_text(const char *name) {
  const char *v = platform_getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace codegen

// Boot-timing marks: the time since the previous mark and since the first,
// on the monotonic clock.
#include "launcher/platform/launcher_boot_timing.h"

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace {

int s_on = -1;  // -1 not decided yet, 0 off, 1 on
int64_t s_freq = 0;
int64_t s_t0 = 0;
int64_t s_prev = 0;

const char *first_set(const char *a, const char *b) {
  const char *v = platform_getenv(a);
  if (v && *v)
    return v;
  v = platform_getenv(b);
  return (v && *v) ? v : nullptr;
}

}  // namespace

void launcher_boot_timing_mark(const char *label) {
  if (s_on < 0) {
    // The older name is read first, so it wins over the newer one.
    const char *v = first_set("PSX_LAUNCHER_BOOT_TIMING", "RUR_BOOT_TIMING");
    s_on = 0;
    if (v && v[0] != '0') {
      s_freq = 1000000000;  // the clock counts nanoseconds
      s_t0 = s_prev = (int64_t)platform_now_ns();
      s_on = 1;
    }
  }
  if (s_on != 1)
    return;
  int64_t now = (int64_t)platform_now_ns();
  double delta = (double)(now - s_prev) * 1000.0 / (double)s_freq;
  double total = (double)(now - s_t0) * 1000.0 / (double)s_freq;
  s_prev = now;
  fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", delta, total,
          (label && *label) ? label : "?");
  fflush(stderr);
}

void launcher_boot_timing_reset() { s_on = -1; }

// The APU lock without threads: a depth count.

#include "snes/apu_lock.h"
#include "support/doubles/doubles.h"

static int s_depth;
static int s_calls;

__attribute__((weak)) void RtlApuLock() {
  s_depth++;
  s_calls++;
}

__attribute__((weak)) void RtlApuUnlock() {
  if (s_depth > 0) s_depth--;
}

__attribute__((weak)) int RtlApuLockDepth() { return s_depth; }

int dbl_apu_lock_depth() { return s_depth; }
int dbl_apu_lock_calls() { return s_calls; }

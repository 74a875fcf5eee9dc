// The host's side of the APU lock: the producer's wait on the SDL clock.
#include "host/apu_lock.h"

#include <SDL.h>

static double SdlNowSeconds() {
  return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

static void SdlSleepMs(int ms) { SDL_Delay((Uint32)ms); }

bool RtlApuLockInit() {
  ApuThrottleSetDefaultClock(SdlNowSeconds, SdlSleepMs);
  return true;
}

void RtlApuLockShutdown() {}

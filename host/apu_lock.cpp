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

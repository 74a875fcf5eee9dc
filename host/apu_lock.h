// The desktop host's side of the APU lock: the lock itself lives with the
// machine (snes/apu_lock.h); the host gives its producer wait the SDL clock.
#pragma once

#include "snes/apu_lock.h"

// Start-up creates the mutex before the audio stream (false: start-up ends
// with "No mutex") and sets the throttle's clock to the SDL performance
// counter and SDL_Delay; shut-down destroys it. The mutex is usable even
// without these calls (tests, headless tools).
bool RtlApuLockInit();
void RtlApuLockShutdown();

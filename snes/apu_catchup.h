// The APU catch-up's body, inline for the interpreter's APU hand-over, which
// runs it every few guest instructions (snes_catchupApu is the same call out
// of line).
#pragma once

#include <cstdint>

#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/snes.h"

// Calls and clocks of the catch-up (snes_catchup_stats reads them).
extern uint64_t g_snes_catchup_calls;
extern uint64_t g_snes_catchup_clocks;

// Runs the whole owed clocks, at most 10000 (a larger debt is dropped), and
// returns what stays owed; the caller holds the APU lock.
inline double snes_catchup_owed(Snes *snes) {
  int64_t k = 0;
  if (snes->apuOwed > 10000.0) {
    snes->apuOwed = 10000.0;  // a larger debt is dropped
    k = 10000;
  } else if (snes->apuOwed > 0) {
    k = (int64_t)snes->apuOwed;
  }
  Apu *const apu = snes->apu;
  // A run of no clocks without timer lag leaves the unit as it was: the
  // call is skipped (the producer mark still ends cleared).
  if (apu && (k != 0 || apu->timerLag != 0)) {
    audio_trace_set_producer(1);
    apu_cycles(apu, (uint64_t)k);
  }
  audio_trace_set_producer(0);
  g_snes_catchup_calls++;
  g_snes_catchup_clocks += (uint64_t)k;
  snes->apuOwed -= (double)k;
  if (snes->apuOwed < 0) snes->apuOwed = 0;
  return snes->apuOwed;
}

// The APU catch-up's body, inline for the interpreter's APU hand-over, which
// runs it every few guest instructions (snes_catchupApu is the same call out
// of line).
#pragma once

#include <cstdint>

#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/snes.h"

// The first half of a catch-up: takes the whole owed clocks, at most 10000 (a
// larger debt is dropped), off the debt, counts the call and its clocks, and
// returns them. Nothing the run reads is touched, so the bookkeeping may come
// before it: then no value has to outlive the run's call.
inline int64_t snes_catchup_take(Snes *snes) {
  // What stays is the debt less the clocks taken, never below 0. Less than
  // the debt it cannot go below 0 (a double no smaller than the integer taken
  // off it), so only a debt below 0 needs the floor.
  double owed = snes->apuOwed;
  int64_t k = 0;
  if (owed > 10000.0) [[unlikely]] {
    k = 10000;
    owed = 10000.0 - 10000.0;  // a larger debt is dropped
  } else if (owed > 0) [[likely]] {
    k = (int64_t)owed;
    owed -= (double)k;
  } else if (owed < 0) {
    owed = 0;
  }
  snes->apuOwed = owed;
  g_snes_process.catchup_calls++;
  g_snes_process.catchup_clocks += (uint64_t)k;
  return k;
}

// The second half: runs the k clocks taken. A run of no clocks without timer
// lag leaves the unit as it was: the call is skipped (the producer mark still
// ends cleared).
inline void snes_catchup_run(Apu *apu, int64_t k) {
  if (apu && (k != 0 || apu->timerLag != 0)) {
    audio_trace_set_producer(1);
    apu_cycles(apu, (uint64_t)k);
  }
  audio_trace_set_producer(0);
}

// Runs the whole owed clocks, at most 10000 (a larger debt is dropped), and
// returns what stays owed; the caller holds the APU lock.
inline double snes_catchup_owed(Snes *snes) {
  const int64_t k = snes_catchup_take(snes);
  snes_catchup_run(snes->apu, k);
  return snes->apuOwed;
}

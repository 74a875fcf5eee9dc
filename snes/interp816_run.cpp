// The interpreter's multi-step runs, without and with a cycle limit: their
// inline leg builds in interp816_run_leg.cpp.
#include "snes/interp816_internal.h"

uint64_t interp816_run(Interp816 *c, uint64_t steps) { return run_steps<false>(c, steps, 0); }

uint64_t interp816_run_cycles(Interp816 *c, uint64_t steps, uint64_t cycles) {
  return run_steps<true>(c, steps, cycles);
}

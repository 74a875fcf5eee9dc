// The interpreter's multi-step run that ends once its cycles reach a limit.
#include "snes/interp816_internal.h"

uint64_t interp816_run_cycles(Interp816 *c, uint64_t steps, uint64_t cycles) {
  return run_steps<true>(c, steps, cycles);
}

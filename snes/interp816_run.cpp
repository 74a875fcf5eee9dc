// The interpreter's multi-step run without a cycle limit (the one with a
// limit builds in interp816_run_cycles.cpp, beside it).
#include "snes/interp816_internal.h"

uint64_t interp816_run(Interp816 *c, uint64_t steps) { return run_steps<false>(c, steps, 0); }

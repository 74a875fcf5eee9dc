// The multi-step run's inline leg: the bodies of every opcode for 16-bit
// index registers under each M, in a unit of its own so that it builds
// beside the rest of the interpreter. A sanitized build has no inline leg,
// so there this unit builds nothing.
#define KVL_INTERP816_RUN_LEG_UNIT 1
#include "snes/interp816_internal.h"

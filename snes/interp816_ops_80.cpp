// The interpreter's opcode functions for opcodes $80-$9F (an eighth of the
// map per unit, so that the eight build side by side).
#include "snes/interp816_internal.h"

KVL_INTERP816_OPS_EIGHTH(8, 9)

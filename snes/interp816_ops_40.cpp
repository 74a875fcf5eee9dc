// The interpreter's opcode functions for opcodes $40-$7F (a quarter of the
// map per unit, so that the four build side by side).
#define KVL_INTERP816_OPS_UNIT 1
#include "snes/interp816_internal.h"

KVL_INTERP816_OPS_QUARTER(4, 5, 6, 7)

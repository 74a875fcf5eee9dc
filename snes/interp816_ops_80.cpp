// The interpreter's opcode functions for opcodes $80-$BF (a quarter of the
// map per unit, so that the four build side by side).
#define KVL_INTERP816_OPS_UNIT 1
#include "snes/interp816_internal.h"

KVL_INTERP816_OPS_QUARTER(8, 9, A, B)

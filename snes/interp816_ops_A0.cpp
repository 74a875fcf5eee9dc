// The interpreter's opcode functions for opcodes $A0-$BF (an eighth of the
// map per unit, so that the eight build side by side).
#include "snes/interp816_internal.h"

KVL_INTERP816_OPS_EIGHTH(A, B)

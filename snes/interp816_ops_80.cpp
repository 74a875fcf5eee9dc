// The interpreter's opcode functions for opcodes $80-$BF, in and out of the
// code view's page, and in a sanitized build the multi-step runs' bodies of
// the same opcodes (a quarter of the map per unit, so that the four build
// side by side).
#define KVL_INTERP816_OPS_UNIT 1
#include "snes/interp816_internal.h"

#define KVL_RUN_INSTANCE(op, in_page) \
  template int interp816_run_fetched<op, in_page>(Interp816 *, uint32_t, const uint8_t *);
KVL_OPS_QUARTER(KVL_RUN_INSTANCE, true, 8, 9, A, B)
KVL_OPS_QUARTER(KVL_RUN_INSTANCE, false, 8, 9, A, B)
#undef KVL_RUN_INSTANCE

#if defined(KVL_INTERP_OUTLINED)
#define KVL_OUTLINED_INSTANCE(op, arg) template void interp816_execute_outlined<op>(Interp816 *, Step &);
KVL_OPS_QUARTER(KVL_OUTLINED_INSTANCE, 0, 8, 9, A, B)
#undef KVL_OUTLINED_INSTANCE
#endif

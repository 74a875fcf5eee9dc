// The opcode functions by opcode and widths (g_interp816_run_in_page_mx), in
// a unit of its own: it names the steps the opcode units build
// (interp816_ops_*.cpp) and builds none.
#define KVL_INTERP816_WIDTH_TABLE_UNIT 1
#include "snes/interp816_internal.h"

#define KVL_AT_WIDTHS_ENTRY(op, mx) in_page_at_widths_entries<op>()[mx],
const RunFetchedFn g_interp816_run_in_page_mx[1024] = {
    KVL_OPS(KVL_AT_WIDTHS_ENTRY, 0) KVL_OPS(KVL_AT_WIDTHS_ENTRY, 1) KVL_OPS(KVL_AT_WIDTHS_ENTRY, 2)
        KVL_OPS(KVL_AT_WIDTHS_ENTRY, 3)};
#undef KVL_AT_WIDTHS_ENTRY

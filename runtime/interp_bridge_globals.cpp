// Bridge globals that the bus accessors, the machine and the APU pacing read
// even in builds that never run the interpreter.

#include <cstdio>

#include "runtime/interp_bridge.h"

uint32_t g_interp_wlog_pc24;
int (*g_interp_recent_dump_hook)(int count, FILE *stream);

static InterpRecentLinesHook s_recent_lines_hook;

InterpRecentLinesHook interp_recent_lines_hook() { return s_recent_lines_hook; }
void interp_set_recent_lines_hook(InterpRecentLinesHook hook) { s_recent_lines_hook = hook; }


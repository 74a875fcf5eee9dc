// Bridge globals that the bus accessors, the machine and the APU pacing read
// even in builds that never run the interpreter.

#include <cstdio>

#include "runtime/interp_bridge.h"

uint32_t g_interp_wlog_pc24;
int (*g_interp_recent_dump_hook)(int count, FILE *stream);
void (*g_interp_recent_lines_hook)(int count, InterpLineFn line, void *user);


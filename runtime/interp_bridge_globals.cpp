// Bridge globals that the bus accessors, the machine and the APU pacing read
// even in builds that never run the interpreter.

#include <cstdio>

#include "runtime/interp_bridge.h"

InterpBridgeCounters g_interp_bridge;

static InterpRecentLinesHook s_recent_lines_hook;

InterpRecentLinesHook interp_recent_lines_hook() { return s_recent_lines_hook; }
void interp_set_recent_lines_hook(InterpRecentLinesHook hook) { s_recent_lines_hook = hook; }


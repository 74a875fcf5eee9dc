// Interpreter globals that the bus accessors and the write logs read.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/interp_bridge.h"

#define KVL_WEAK __attribute__((weak))

KVL_WEAK uint32_t g_interp816_cur_pc;
KVL_WEAK InterpBridgeCounters g_interp_bridge;

typedef void (*RecentLinesHook)(int count, void (*line)(void *user, const char *text, size_t length), void *user);
static RecentLinesHook s_recent_lines_hook;
KVL_WEAK RecentLinesHook interp_recent_lines_hook() { return s_recent_lines_hook; }
KVL_WEAK void interp_set_recent_lines_hook(RecentLinesHook hook) { s_recent_lines_hook = hook; }

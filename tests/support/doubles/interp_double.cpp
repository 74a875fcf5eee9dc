// Interpreter globals that the bus accessors and the write logs read.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define KVL_WEAK __attribute__((weak))

KVL_WEAK uint32_t g_interp816_cur_pc;
KVL_WEAK uint32_t g_interp_wlog_pc24;
KVL_WEAK int (*g_interp_recent_dump_hook)(int count, FILE *stream);
KVL_WEAK void (*g_interp_recent_lines_hook)(int count, void (*line)(void *user, const char *text, size_t length),
                                          void *user);

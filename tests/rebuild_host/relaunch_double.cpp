#include "relaunch_double.h"

#include <cstddef>
#include <cstdio>

std::string g_relaunch_program;

// The launcher keeps the program to start after a rebuild.
int recomp_launcher_relaunch_exe(char *buffer, size_t capacity) {
  if (!buffer || !capacity || g_relaunch_program.empty()) return 0;
  snprintf(buffer, capacity, "%s", g_relaunch_program.c_str());
  return 1;
}

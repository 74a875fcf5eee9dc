// The launcher's kept program for the rebuild host's tests: what
// recomp_launcher_relaunch_exe hands back (empty: nothing kept).
#pragma once

#include <string>

extern std::string g_relaunch_program;

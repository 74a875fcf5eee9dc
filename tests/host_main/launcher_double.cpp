// The launcher's other entry points for the hand-over test, whose own
// recomp_launcher_run_window stands in for the launcher window: with the
// whole entry set defined here, the launcher layer's least forms are not
// linked in beside it. Both answer as the least forms do.
#include "launcher/launcher_entry.h"

void recomp_launcher_set_preserve_sdl(int) {}

int recomp_launcher_relaunch_exe(char *, size_t) { return 0; }

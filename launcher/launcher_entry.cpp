// The launcher's entry points in their least form: there is no launcher
// window in this build yet, so every run reports "no launcher window" (2)
// and start-up goes on as if no launcher had run.
#include "launcher/launcher_entry.h"

int recomp_launcher_run_window(const char *, LauncherSettings *, RecompLauncherCConfig *, const char *, const char *,
                               char *rom_out, size_t rom_out_size) {
  if (rom_out && rom_out_size) rom_out[0] = 0;
  return 2;
}

void recomp_launcher_set_preserve_sdl(int) {}

// No rebuild ever ran, so no program path is kept.
int recomp_launcher_relaunch_exe(char *, size_t) { return 0; }

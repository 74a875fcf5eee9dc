// The launcher's entry points, as the host reaches them. Their least forms
// are in launcher_entry.cpp until the launcher window is built.
#pragma once

#include <cstddef>

struct LauncherSettings;
struct RecompLauncherCConfig;

// 0 play (ROM path in rom_out, possibly empty), 1 quit, 2 no launcher window,
// 3 relaunch after a rebuild.
int recomp_launcher_run_window(const char *title, LauncherSettings *settings, RecompLauncherCConfig *config,
                               const char *base_dir, const char *initial_rom, char *rom_out, size_t rom_out_size);
void recomp_launcher_set_preserve_sdl(int on);
// The program to start after a rebuild: 1 and the path in buffer, 0 none.
int recomp_launcher_relaunch_exe(char *buffer, size_t capacity);

// The launcher's entry points, as the host reaches them.
#pragma once

#include <cstddef>

struct LauncherSettings;
struct RecompLauncherCConfig;

// Runs the launcher: 0 play (ROM path in rom_out, possibly empty), 1 closed,
// 2 no launcher window (settings untouched), 3 relaunch after a rebuild.
// With RECOMP_NETPLAY_LAUNCH set, hands its launch record to the host's
// netplay table instead of opening a window (0 handed off, 1 failed).
int recomp_launcher_run_window(const char *title, LauncherSettings *settings, RecompLauncherCConfig *config,
                               const char *base_dir, const char *initial_rom, char *rom_out, size_t rom_out_size);
// Keeps SDL initialised past the launcher window (the in-game launcher).
void recomp_launcher_set_preserve_sdl(int on);
// The program to start after a rebuild: 1 and the path in buffer, 0 none.
int recomp_launcher_relaunch_exe(char *buffer, size_t capacity);
// The language of the launcher's texts, and a text in it (English texts
// are their own keys).
const char *launcher_i18n_language();
const char *launcher_i18n_text(const char *text);

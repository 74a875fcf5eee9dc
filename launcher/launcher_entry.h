// The launcher's entry points, as the host reaches them.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_i18n.h"

struct LauncherModel;
struct LauncherSettings;
struct RecompLauncherCConfig;

// Runs the launcher: 0 play (ROM path in rom_out, possibly empty), 1 closed,
// 2 no launcher window (settings untouched), 3 relaunch after a rebuild.
// With RECOMP_NETPLAY_LAUNCH set, hands its launch record to the host's
// netplay table instead of opening a window (0 handed off, 1 failed; a
// record path of more than 1023 bytes fails with the reason and no status
// file).
int recomp_launcher_run_window(const char *title, LauncherSettings *settings, RecompLauncherCConfig *config,
                               const char *base_dir, const char *initial_rom, char *rom_out, size_t rom_out_size);
// The model of one run, as the window's run builds it from the host's
// records: the settings bridge's read where the host asks for it, the model,
// the bindings; `snapshot` gets the settings the player has not touched yet.
LauncherModel *launcher_entry_open_model(LauncherSettings *settings, const RecompLauncherCConfig *config,
                                         const char *rom, LauncherSettings *snapshot);
// The end of that run: the model's commit into the host's block, then the
// bridge's write-back where the host asks for it. The model stays the caller's.
void launcher_entry_close_model(LauncherModel *model, LauncherSettings *settings, const RecompLauncherCConfig *config,
                                const LauncherSettings &snapshot);
// Keeps SDL initialised past the launcher window (the in-game launcher).
void recomp_launcher_set_preserve_sdl(int on);
// The program to start after a rebuild: 1 and the path in buffer, 0 none.
int recomp_launcher_relaunch_exe(char *buffer, size_t capacity);

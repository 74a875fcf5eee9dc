// The launcher hand-over: whether the launcher runs before the game, the
// translation between the configuration record and the launcher's records,
// what each launcher result leads to, and the in-game launcher with its
// restart. Main thread only.
#pragma once

#include <cstddef>

struct LauncherSettings;
struct RecompLauncherCConfig;

// Fills both records from g_config and the descriptor (zero-filled first),
// then gives the descriptor's launcher hook the last word.
void PrepareLauncherSettings(LauncherSettings *settings, RecompLauncherCConfig *config, const char *config_path,
                             int in_game);

// Writes the edited settings back into g_config, writes the keys the player
// changed into the configuration file (WriteConfigChanges: re-read under
// its lock, so what another program wrote there meanwhile stays) and
// reloads its key and gamepad maps. False when the changes could not be
// written (standard error says why); the settings still apply to this run.
bool ApplyLauncherSettings(const LauncherSettings *settings, const char *config_path);

// True when the text is "snes" in any case of its letters.
bool lps_streq_ci(const char *text);

// What start-up knows when it decides about the launcher.
struct LauncherStartInput {
  bool script;            // --script
  bool framedump;         // --framedump
  bool paused;            // --paused
  bool no_launcher;       // --no-launcher
  bool launcher;          // --launcher
  const char *cmd_rom;    // the command line's ROM, null when none
  const char *default_rom;
  const char *config_path;  // the active configuration, null: config.ini
};

enum LauncherStartOutcome {
  kLauncherFallBack,  // resolve the ROM without the launcher
  kLauncherRom,       // rom_out holds the ROM to play, without an identity check
  kLauncherExit,      // start-up ends with exit_code
};

struct LauncherStartResult {
  LauncherStartOutcome outcome;
  int exit_code;    // with kLauncherExit
  bool cache_rom;   // the chosen ROM goes into rom.cfg once it has loaded
};

// Scripts, frame dumps, a paused start, --no-launcher, TARVEX_NO_LAUNCHER
// and the dummy video driver go without the launcher.
bool HostLauncherSkipped(const LauncherStartInput *in);

// The start-up decision and hand-over.
LauncherStartResult HostLauncherHandOver(const LauncherStartInput *in, char *rom_out, size_t rom_out_size);

// The launcher over the running game; may clear *running and set *reason.
void RunInGameLauncher(bool *running, const char **reason);

// Step 22 of a loop iteration: with the in-game-launcher flag, a launcher
// request or the launcher gesture opens it. True when the iteration ends
// there. The request is spent in every call.
bool HostInGameLauncherTick(bool *running, const char **reason);

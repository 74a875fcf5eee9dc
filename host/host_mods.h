// The start-up's mods step: the mod runtime for a title with a game id, and
// the plan for the ROM to play, committed at PLAY while the launcher is still
// open or, without the launcher, once the ROM is resolved. Main thread only.
#pragma once

#include <cstddef>

struct DesktopGameDescriptor;

// Installs the runtime's hooks and, for a title with a game id, starts the
// mod runtime on mods/preloaded; the game runs without mods when it is
// unavailable (one "mods: unavailable" line says why).
void HostStartMods(const DesktopGameDescriptor *game);

// The mod plan for the ROM, with the lines on standard error that say what
// the mod runtime does. Another ROM than the one the mods are for plays
// without them. True: the game may start; a plan already committed for
// the same path (at PLAY) is not committed again. False: the plan was
// refused; `why` (when given room) then holds the reason, the findings and
// where the packages are, one a line.
bool HostCommitMods(const char *rom_path, char *why, size_t why_cap);

// The launcher's check at PLAY (LauncherPlayCheckFn): HostCommitMods as 1 or
// 0, so that a refused plan keeps the launcher open with its reason.
int HostModsPlayCheck(const char *rom_path, char *why, size_t why_cap);

// Shared fixtures of the launcher tests: a descriptor as the SNES host
// fills it and a model built from it.
#pragma once

#include <string>

#include "launcher/launcher_model.h"

// Only the system name set, as the bare SNES host would.
RecompLauncherCConfig snes_config();
// A model built from the config and a zeroed settings block, no ROM.
void build_model(LauncherModel *m, const RecompLauncherCConfig &c, const LauncherSettings *s = nullptr,
                 const char *rom = nullptr);

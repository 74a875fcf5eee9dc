// Shared fixtures of the launcher tests: a descriptor as the SNES host
// fills it and a model built from it.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/model/launcher_model.h"

// Only the system name set, as the bare SNES host would.
RecompLauncherCConfig snes_config();
// A model built from the config and a zeroed settings block, no ROM.
void build_model(LauncherModel *m, const RecompLauncherCConfig &c, const LauncherSettings *s = nullptr,
                 const char *rom = nullptr);
// Attaches an SDL2 virtual gamepad of 6 axes and 15 buttons: its device
// index, or -1 (SDL's error tells why).
int attach_virtual_pad(const char *name, uint16_t vendor = 0);

// The mod runtime's flat entry points in their least form: the runtime is not
// part of this build yet, so its initialisation fails with a reason and the
// game runs without mods.
#include "mods/mod_runtime_entry.h"

int snes_mod_runtime_initialize_c(const char *, const char *, const char *) { return 0; }

const char *snes_mod_runtime_last_error_c() { return "the mod runtime is not part of this build"; }

// Never reached: start-up commits only after a successful initialisation.
int snes_mod_runtime_commit_c(const char *) { return 0; }

void snes_mod_runtime_activate_plugins_c() {}

// No mods, so no coverage selection either.
int snes_mod_runtime_coverage_selection_c() { return -1; }

const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c() { return nullptr; }

// No callbacks, no consumed writes, no synthetic save RAM.
void snes_mod_runtime_frame_tick_c() {}

int snes_mod_runtime_filter_apu_write_c(uint16_t, uint8_t) { return 0; }

uint32_t snes_mod_runtime_synthetic_sram_size_c() { return 0; }

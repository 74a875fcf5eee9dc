// The mod runtime's flat entry points, as the host and the lower layers'
// hooks reach them. Their least forms are in mod_runtime_entry.cpp until the
// mod runtime itself is built.
#pragma once

#include <cstdint>

struct RecompLauncherCModProvider;

// Start-up: 1 when the runtime came up (the reason of a 0 is in last_error).
int snes_mod_runtime_initialize_c(const char *mods_root, const char *game_id, const char *rom_sha256_hex);
const char *snes_mod_runtime_last_error_c();
int snes_mod_runtime_commit_c(const char *rom_path);
void snes_mod_runtime_activate_plugins_c();
// Whether the coverage feature is selected among the mods: -1 no setting, 0, 1.
int snes_mod_runtime_coverage_selection_c();
const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c();

// What the frame, the APU ports and the cartridge ask of the runtime (through
// RtlSetFrameTickHook, rtl_set_apu_write_filter and
// snes_set_synthetic_sram_size_hook once it registers them).
void snes_mod_runtime_frame_tick_c();
int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value);
uint32_t snes_mod_runtime_synthetic_sram_size_c();

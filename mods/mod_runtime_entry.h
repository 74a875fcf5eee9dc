// The mod runtime's flat entry points, as the host, the lower layers' hooks
// and compiled-in plug-ins reach them. Nothing is thrown across them; a
// failed initialise or commit leaves its reason in last_error.
#pragma once

#include <cstddef>
#include <cstdint>

struct RecompLauncherCModProvider;

typedef void (*ModActivateFn)();
typedef void (*ModFrameFn)();
typedef void (*ModResetFn)();
// Nonzero: the write is consumed and never reaches the APU.
typedef int (*ModApuWriteFn)(uint16_t addr, uint8_t value);

// Start-up: 1 when the runtime came up (the reason of a 0 is in last_error).
// Null root means "mods"; null game id or digest the empty text.
int snes_mod_runtime_initialize_c(const char *mods_root, const char *game_id, const char *rom_sha256_hex);
const char *snes_mod_runtime_last_error_c();
// Once the ROM is chosen (null: no ROM check).
int snes_mod_runtime_commit_c(const char *rom_path);
// Right after SnesInit: runs the plug-ins of the last committed plan.
void snes_mod_runtime_activate_plugins_c();
// Whether the coverage feature is selected among the mods: -1 no setting, 0, 1.
int snes_mod_runtime_coverage_selection_c();
const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c();
// Points the frame tick, the APU-port write filter and the cartridge's
// synthetic save-RAM size at the runtime (idempotent; the host calls it at
// start-up, before the machine is built).
void snes_mod_runtime_install_hooks_c();

// Queries for game-side code.
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id);
int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id, const char *option_id,
                                            char *out, unsigned size);
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id, const char *resource_id,
                                     char *out, unsigned size);

// Registration of compiled-in plug-ins and their callbacks: 1 done, 0 refused.
int snes_mod_register_activation_plugin(const char *id, ModActivateFn fn);
int snes_mod_register_presentation_plugin(const char *id, ModActivateFn fn);
int snes_mod_register_apu_write_callback(ModApuWriteFn fn);
int snes_mod_register_reset_callback(ModResetFn fn);
int snes_mod_register_frame_callback(ModFrameFn fn);
// A power of two from 1024 to 131072; the first accepted size wins.
int snes_mod_request_synthetic_sram_c(unsigned size);

// What the frame, the APU ports and the cartridge ask of the runtime.
void snes_mod_runtime_frame_tick_c();
int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value);
uint32_t snes_mod_runtime_synthetic_sram_size_c();

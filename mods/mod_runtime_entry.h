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
// Once the ROM is chosen (null: no ROM check). The mods folder is read
// again first; a package none of whose targets is this game and ROM is left
// off for the run (one standard-error line names it), and the others go on.
int snes_mod_runtime_commit_c(const char *rom_path);
// Why the last commit refused its plan, for a player who has no page that
// highlights it: one line a finding, separated by line feeds (cut to fit;
// empty when the commit went through). Returns the number of lines.
int snes_mod_runtime_refusal_c(char *out, unsigned size);
// Whether a ROM file is the one the catalog serves (its SHA-256 is the
// target's, as commit checks it): 1 it is, 0 it is another ROM (its digest,
// 64 hex digits, in `digest` when given room), -1 the runtime is not
// initialised or the file cannot be read.
int snes_mod_runtime_rom_is_target_c(const char *rom_path, char *digest, unsigned size);
// The game runs without mods after all (its ROM is not the target): the
// runtime goes back to the state a failed initialise leaves, and the content
// variants initialise declared are withdrawn.
void snes_mod_runtime_turn_off_c();
// What a committed plan enables, as one line for the player: "N packages
// enabled (id, id)", "no package enabled (N installed)" or "none installed"
// (the built-in diagnostics package is no installed one), with ", M left
// off" after it (inside the brackets of "no package enabled") when the
// commit left packages for another ROM off. Returns the number of enabled
// packages, -1 (and an empty text) when not initialised.
int snes_mod_runtime_summary_c(char *out, unsigned size);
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

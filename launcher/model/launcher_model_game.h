// Model operations of the game card: the ROM patch options, PLAY's
// preparation of the patched game file and the MSU-1 patch offer.
#pragma once

#include <string>

struct LauncherModel;

// Only when the host offers patching: a path switches patching on, an empty
// one off; either drops a prepared file. A path that does not fit its field
// is refused (lm_path_fits) and changes nothing.
void launcher_model_set_rom_patch(LauncherModel *m, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *m);
// Without a patch path the switch stays off and says "Select a patch file first."
void launcher_model_toggle_rom_patch(LauncherModel *m);
// PLAY's preparation of the game file: 1 when it is ready to start (no
// patch wanted, or the patched copy was published in the host's cache
// folder and is what the game loads); 0 when a wanted patch could not be
// prepared, with the reason in rom_patch_status. A null model answers 1.
int launcher_model_prepare_rom_patch(LauncherModel *m);
// The cache file of a source and a patch: "<dir>/<sha1 source>-<sha1
// patch><ext>", the extension the source name's own when shorter than 13
// characters, else ".rom". Empty for an empty folder.
std::string launcher_patched_rom_cache_name(const char *dir, const char *source_sha1, const char *patch_sha1,
                                            const char *source_path);
// Patches a copy of the game file with the host's MSU-1 IPS patch, writes it
// beside the game file as "<name>.msu1<ext>" and loads it; the original is
// never modified. Failures are reported on standard error and change
// nothing.
void launcher_model_apply_msu1_patch(LauncherModel *m);
void launcher_model_skip_msu1_patch(LauncherModel *m);
// "<folder>/<name>.msu1<ext>" beside the ROM ("<path>.msu1" without an extension).
std::string launcher_msu1_patched_name(const char *rom_path);

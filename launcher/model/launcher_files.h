// The launcher's cache files (rom.cfg, disc.cfg, bios.cfg) and the small
// file helpers of the model. Every writer replaces its file atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LauncherModel;

// The program's directory the cache files use besides the working
// directory: the run's directory (the executable's unless start-up pinned
// another), where the host reads rom.cfg. A non-empty dir replaces it (tests
// point it at a scratch folder); null or empty restores it.
void lm_set_program_dir(const char *dir);
std::string lm_program_dir();

int lm_cache_candidate_path(const char *folder, const char *name, char *buf, size_t size);
// Writes "%s\n" of the value as folder/name, or removes it for a null or
// empty value. True when the file holds the value (or is gone) afterwards.
bool lm_write_sidecar_in_dir(const char *folder, const char *name, const char *value);
int lm_try_cached_rom_name(const char *cache_name, char *out, size_t out_size);
int lm_persist_setup_sidecars(LauncherModel *m);
// Asks the host's generator check anew about the loaded cartridge and keeps
// its answer (generate_refused, generate_refusal): true when the generator
// takes the file or the host has no such check.
bool lm_generate_accepts(LauncherModel *m);
void lm_persist_cart_rom(LauncherModel *m);
// Reads a whole regular file of at most max_size bytes into a malloc'd
// buffer (one byte for an empty file); 1 on success.
int lm_read_whole_file(const char *path, uint8_t **out, uint64_t *out_size, uint64_t max_size = 64ull << 20);
// Copies source over destination through a temporary file and a rename,
// so the destination is either the old file or the whole copy. True on
// success.
bool lm_copy_file(const char *source, const char *destination);
// Makes every missing folder above a file's path (the save folder may not
// exist before the game first runs). True when the folder is there.
bool lm_make_parent_dirs(const char *path);
int lm_same_cache_name(const char *a, const char *b);
int lm_path_stem(const char *path, char out[128]);
void lm_inspect_tpak(LauncherModel *m, int port);
// 1 when the path names a file that opens for binary reading.
int lm_file_opens(const char *path);

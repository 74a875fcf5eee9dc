// The game rebuild host: inside the project tree the program was built from,
// the launcher can regenerate the native sources from the player's ROM with
// tools/recomp, rebuild the program once it has exited and start the new
// one. Outside a project tree nothing is wired.
//
// The entry points run one at a time (the launcher's single job thread, or
// the main thread before and after the launcher); the module state has no
// lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/model/launcher_records.h"

// The rebuild host's configuration; a null or empty text means its default.
struct CodegenHostConfig {
  const char *display_name;       // "Game"
  const char *project_root_var;   // "TARVEX_PROJECT_ROOT"
  const char *build_dir_var;      // "TARVEX_BUILD_DIR"
  const char *force_setup_var;    // "TARVEX_FORCE_SETUP"
  const char *generator_script;   // relative to the project root: "tools/recomp/recomp.py"
  const char *config_marker;      // relative to the project root: "generated/CMakeLists.txt"
  const char *config_dir;         // relative to the project root: "generated/config"
  const char *output_dir;         // relative to the build directory: "generated/tree"
  const char *source_probe;       // relative to the build directory: "generated/tree/dispatch_v2.cpp"
  const char *build_dir_name;     // relative to the project root, or absolute: "build"
  const char *cmake_target;       // required
  const char *exe_name;           // required
  const char *expected_crc32;     // 8 hex digits, or null
  const char *expected_sha256;    // 64 hex digits, or null
  // Bytes of the ROM the configuration describes (a copier header not
  // counted), checked before the generator runs and passed to it as
  // --expect-size, as the build's own generation step does; 0: any size.
  uint64_t expected_size;
  const char *rebuild_note;       // description of the rebuild entry
  const char *no_build_dir_note;  // description without a build directory
  // The tree the program was built from, tried after the project-root
  // variable; null: the one compiled in, empty: none.
  const char *built_tree;
  // The run's configuration file: the rebuilt program starts with --config
  // and it, so it keeps this run's directory (settings and saves). Null or
  // empty: config.ini of the run's directory.
  const char *config_path;
};

// Fills a static configuration for the running program (display name, its
// executable's base name as target and program, its own build directory when
// it lies in one, the descriptor's configuration path) and applies it.
void tarvex_codegen_host_autowire(RecompLauncherCConfig *launcher, const char *display_name);
// Applies a configuration that names a target and a program; else nothing.
void tarvex_codegen_host_apply(RecompLauncherCConfig *launcher, const CodegenHostConfig *config);
// 1 when the project tree is found and the generated-source probe is missing.
int tarvex_codegen_host_sources_missing(const CodegenHostConfig *config);

int host_toolchain_is_ready();
int host_ensure_toolchain_with_progress(int mode, const char *zip, char *err, size_t err_cap,
                                        LauncherProgressFn progress, void *user);
int host_toolchain_update_available(char *installed, size_t installed_cap, char *latest, size_t latest_cap);
// Whether the generator takes the ROM, as host_prepare_generate checks it
// before the generator starts (the configuration's size, then its declared
// digests): 1, or 0 with the reason in why. The launcher asks it when a file
// is chosen, so the rebuild is refused before any job or cache file.
int host_generate_check(const char *rom, char *why, size_t why_cap);
int host_prepare_generate(const char *rom, char *rom_out, size_t rom_out_cap, char *err, size_t err_cap,
                          LauncherProgressFn progress, void *user);
int host_rebuild_game(const char *rom, char *script_out, size_t script_out_cap, char *err, size_t err_cap,
                      LauncherProgressFn progress, void *user);

// Starts the program the launcher kept (the rebuild helper, or the rebuilt
// program with "--launcher") and ends this process; never returns.
[[noreturn]] void tarvex_codegen_host_relaunch_or_exit(const char *rom);

// ---- Pieces the entry points are made of ----

// 1 when the release tag is newer than the installed version ("v1.2" against
// "1.10" is newer; one leading v or V is ignored on each side).
int codegen_version_newer(const char *installed, const char *tag);

// One line of the generator's standard output (without its line end): a
// progress record when it starts with "{", else a log line.
void codegen_handle_output_line(const char *line, LauncherProgressFn progress, void *user);

// The string value of "key" in a one-line JSON record, escapes decoded, cut
// to cap - 1 characters; false when the key is absent.
bool codegen_json_string(const char *record, const char *key, char *out, size_t cap);

// Writes the deferred rebuild script for the given parent process id; the
// script waits for that process to end. 1 on success, else 0 with err.
int codegen_write_rebuild_script(const char *path, long parent_pid, char *err, size_t err_cap);

// The relaunch without the exit: 1 with the new process's id, 0 with a
// message on standard error. The program (or the rebuild script, for the
// program it builds) gets "--launcher" and "--config" with the run's
// configuration file.
int codegen_relaunch_start(const char *rom, long *pid_out);

// Archive member names a toolchain pack may hold: relative, no "..", no
// backslash, no drive letter.
bool codegen_member_name_ok(const char *name);

// What the module state holds (tests and diagnostics).
struct CodegenHostState {
  bool ready;
  bool relaunch_is_helper;
  std::string project_root, cli_path, build_dir, exe_path, helper_path, toolchain_root, cmake, python, log_path,
      hint, config_path;
  int error_count;
};
CodegenHostState codegen_host_state();
// Closes the log and forgets everything (tests).
void codegen_host_reset();

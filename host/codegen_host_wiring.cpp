// The game rebuild host's wiring: finding the project tree the program was
// built from, and the launcher entries a configuration turns on. The module
// state and the shared helpers are in codegen_host_state.cpp. The launcher's
// set-up page is asked for only when the generated tree is missing and the
// running program carries no generated program of its own, or when
// TARVEX_FORCE_SETUP asks.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "host/text_scan.h"
#include "platform/platform.h"
#include "runtime/program_module.h"
#include "services/host_paths.h"

#ifndef KVL_PROJECT_SOURCE_DIR
// The tree used when a configuration names no built_tree; discover_project_root tries it after the
// environment variable and before the upward searches.
#define KVL_PROJECT_SOURCE_DIR ""
#endif

namespace codegen {

namespace {

// ---- Project tree ----

bool looks_like_project_root(const char *dir) {
  // Both the generator script and the marker file must be there, so a directory that holds just
  // one of them does not match. The names come from g_cfg, which has to be filled before this is
  // called.
  char a[1100], b[1100];
  return join(a, sizeof a, dir, host_state().g_cfg.script.c_str()) && is_file(a) &&
         join(b, sizeof b, dir, host_state().g_cfg.marker.c_str()) && is_file(b);
}

// The path without its trailing separators and last component, or ".".
std::string parent_of(const std::string &dir) {
  // For "/a/b/" end stops at 4, cut at 3 and keep at 2, which gives "/a". The limits of 1 keep a
  // leading separator, so "/a" gives "/" and "/" gives itself.
  size_t end = dir.size();
  while (end > 1 && (dir[end - 1] == '/' || dir[end - 1] == '\\')) end--;
  size_t cut = end;
  while (cut > 0 && dir[cut - 1] != '/' && dir[cut - 1] != '\\') cut--;
  if (cut == 0) return ".";
  size_t keep = cut;
  while (keep > 1 && (dir[keep - 1] == '/' || dir[keep - 1] == '\\')) keep--;
  return dir.substr(0, keep);
}

// Tests start and at most seven directories above it. The nearest match decides: g_project_root is
// written for it alone, and a failed copy ends the search instead of going further up.
bool search_upward(const std::string &start) {
  std::string dir = start;
  for (int i = 0; i < 8 && !dir.empty(); i++) {
    if (looks_like_project_root(dir.c_str())) return copy_to(host_state_to_change().g_project_root, dir.c_str());
    const std::string up = parent_of(dir);
    // "/" and "." are their own parents, so an unchanged path means the top has been reached.
    if (up == dir) break;
    dir = up;
  }
  return false;
}

// Tries the candidates from the most explicit to the least: the environment variable, the built
// tree, then upward from the working directory and from the program's directory. A variable that
// names no project tree is passed over without a message. Needs g_cfg and g_exe_dir set
// beforehand.
bool discover_project_root() {
  RebuildHost &st = host_state_to_change();
  st.g_project_root[0] = 0;
  const char *var = env_text(st.g_cfg.root_var.c_str());
  if (var && looks_like_project_root(var)) return copy_to(st.g_project_root, var);
  if (!st.g_cfg.built_tree.empty() && looks_like_project_root(st.g_cfg.built_tree.c_str()))
    return copy_to(st.g_project_root, st.g_cfg.built_tree.c_str());
  char cwd[1024];
  // A working directory that cannot be read or does not fit the buffer leaves the search to the
  // program's directory.
  if (getcwd(cwd, sizeof cwd) && cwd[0] && search_upward(cwd)) return true;
  return st.g_exe_dir[0] && search_upward(st.g_exe_dir);
}

// The length must match exactly: a CRC-32 takes 8 digits, so one written with a 0x prefix has 10
// characters and is refused.
bool hex_ok(const std::string &text, size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

// Empties each path by its first byte and takes back g_ready. The step log's fields and g_cfg are
// not touched here; codegen_host_reset clears those itself.
void clear_state() {
  RebuildHost &st = host_state_to_change();
  st.g_ready = st.g_relaunch_is_helper = false;
  st.g_display[0] = st.g_cfg_dir[0] = st.g_out_dir[0] = st.g_probe[0] = st.g_cmake_target[0] = 0;
  st.g_exe_dir[0] = st.g_project_root[0] = st.g_cli_path[0] = st.g_build_dir[0] = st.g_exe_path[0] = 0;
  st.g_helper_path[0] = st.g_toolchain_root[0] = st.g_cmake[0] = st.g_python[0] = st.g_ninja[0] = 0;
  st.g_last_rom[0] = st.g_config_path[0] = 0;
}

// The run's configuration file as an absolute path (the rebuilt program
// starts in the project tree): the given one, else config.ini of the run's
// directory.
void remember_config_path(const char *given) {
  // An empty path counts as none given. When no absolute path can be made, the stored one is
  // emptied, so a partly written result is never kept.
  RebuildHost &st = host_state_to_change();
  char run_file[1100];
  const char *path = given && *given ? given : nullptr;
  if (!path && tarvex_run_file_path("config.ini", run_file, sizeof run_file)) path = run_file;
  if (!path || !tarvex_abspath(path, st.g_config_path, sizeof st.g_config_path)) st.g_config_path[0] = 0;
}

// Looks under the build directory if one is set, else under the project root, so the build
// directory must be settled first. A path too long to join counts as missing.
bool probe_missing() {
  const RebuildHost &st = host_state();
  char p[1400];
  return !join(p, sizeof p, st.g_build_dir[0] ? st.g_build_dir : st.g_project_root, st.g_probe) || !is_file(p);
}

// The build that made this program compiled its generated tree into it: the
// program runs the game without the tree's files, so their absence (a tree
// removed after the build, another build directory) asks for no setup.
bool program_carries_generated_code() {
  // A module that is registered but has an empty dispatch table does not count as a generated
  // program.
  const SnesProgramModule *m = snes_program_module_find("main");
  return m && m->dispatch_count > 0;
}

// Only the first character is looked at: "0" and "01" leave set-up alone, while "1" and also "no"
// force it.
bool force_setup() {
  const char *v = env_text(host_state().g_cfg.setup_var.c_str());
  return v && v[0] != '0';
}

}  // namespace

}  // namespace codegen

using namespace codegen;

// Fills g_cfg, finds the project tree, settles the build directory and then writes the launcher
// entries. A return before g_ready is set leaves c as the caller passed it. With a null c the
// module state is still filled.
void tarvex_codegen_host_apply(RecompLauncherCConfig *c, const CodegenHostConfig *config) {
  RebuildHost &st = host_state_to_change();
  if (!config || !config->cmake_target || !*config->cmake_target || !config->exe_name || !*config->exe_name) return;
  // Clearing first means that a later early return leaves g_ready false, not true from a previous
  // call.
  clear_state();
  st.g_cfg.root_var = or_default(config->project_root_var, "TARVEX_PROJECT_ROOT");
  st.g_cfg.build_var = or_default(config->build_dir_var, "TARVEX_BUILD_DIR");
  st.g_cfg.setup_var = or_default(config->force_setup_var, "TARVEX_FORCE_SETUP");
  st.g_cfg.script = or_default(config->generator_script, "tools/recomp/recomp.py");
  st.g_cfg.marker = or_default(config->config_marker, "generated/CMakeLists.txt");
  // Only a null built_tree takes the build's own directory; an empty one is kept and makes
  // discover_project_root skip this candidate.
  st.g_cfg.built_tree = config->built_tree ? config->built_tree : KVL_PROJECT_SOURCE_DIR;
  st.g_cfg.exe_name = config->exe_name;
  // A checksum of the wrong length or with other characters is stored as empty text, the same as
  // one that was not given.
  st.g_cfg.crc32 = config->expected_crc32 && hex_ok(config->expected_crc32, 8) ? config->expected_crc32 : "";
  st.g_cfg.sha256 = config->expected_sha256 && hex_ok(config->expected_sha256, 64) ? config->expected_sha256 : "";
  st.g_cfg.expected_size = config->expected_size;
  st.g_cfg.build_name = or_default(config->build_dir_name, "build");
  snprintf(st.g_display, sizeof st.g_display, "%s", or_default(config->display_name, "Game"));
  copy_to(st.g_cfg_dir, or_default(config->config_dir, "generated/config"));
  copy_to(st.g_out_dir, or_default(config->output_dir, "generated/tree"));
  copy_to(st.g_probe, or_default(config->source_probe, "generated/tree/dispatch_v2.cpp"));
  copy_to(st.g_cmake_target, config->cmake_target);
  // Must come before discover_project_root, whose last search starts from this directory.
  if (!tarvex_exe_dir_path(".", st.g_exe_dir, sizeof st.g_exe_dir)) st.g_exe_dir[0] = 0;
  remember_config_path(config->config_path);

  if (!discover_project_root()) return;
  if (!join(st.g_cli_path, sizeof st.g_cli_path, st.g_project_root, st.g_cfg.script.c_str()) || !is_file(st.g_cli_path))
    return;
  resolve_tools(nullptr, 0);
  // Set before the build directory is known, because sources can be generated without one; only
  // the rebuild needs it.
  st.g_ready = true;

  // The variable is taken as it stands, and so is a build name starting with '/'. Other names go
  // under the project root: "build" with the root "/src/game" gives "/src/game/build". Whether the
  // directory exists is not checked here.
  const char *build_var = env_text(st.g_cfg.build_var.c_str());
  bool have_build = false;
  if (build_var)
    have_build = copy_to(st.g_build_dir, build_var);
  else if (st.g_cfg.build_name[0] == '/')
    have_build = copy_to(st.g_build_dir, st.g_cfg.build_name.c_str());
  else
    have_build = join(st.g_build_dir, sizeof st.g_build_dir, st.g_project_root, st.g_cfg.build_name.c_str());
  have_build = have_build && join(st.g_exe_path, sizeof st.g_exe_path, st.g_build_dir, st.g_cfg.exe_name.c_str());
  // Both are emptied together, so probe_missing falls back to the project root and no half of the
  // pair is reported.
  if (!have_build) st.g_build_dir[0] = st.g_exe_path[0] = 0;

  if (!c) return;
  c->toolchain_services = 1;
  c->toolchain_ready = host_toolchain_is_ready;
  c->toolchain_install = host_ensure_toolchain_with_progress;
  c->toolchain_update_check = host_toolchain_update_available;
  c->generate_offered = 1;
  c->generate_title = "2. Generate C sources & rebuild";
  c->generate = host_prepare_generate;
  c->generate_check = host_generate_check;
  c->generate_status = "Generating sources…";
  // Without a build directory only generation is offered: the texts change, and the rebuild
  // callback and its flags keep what the caller had in them.
  if (have_build) {
    c->generate_done_status = "Sources ready — building…";
    c->rebuild_label = "Generate & rebuild…";
    c->rebuild_note = config->rebuild_note ? config->rebuild_note
                                           : "Regenerates sources with the local tarvex SDK, then quits and rebuilds "
                                             "via a helper so the running executable is not replaced while it runs. "
                                             "You must legally own this ROM.";
    c->rebuild = host_rebuild_game;
    c->rebuild_offered = 1;
    c->rebuild_relaunches = 1;
    c->rebuild_status = "Scheduling rebuild…";
    c->rebuild_exit_status = "Exiting for Linux rebuild — a helper will finish the build…";
  } else {
    c->generate_done_status = "Sources generated. Rebuild manually, then relaunch.";
    c->rebuild_label = "Generate sources…";
    c->rebuild_note = config->no_build_dir_note
                          ? config->no_build_dir_note
                          : "Regenerates sources with the local tarvex SDK. CMake/build dir not found — rebuild "
                            "manually with cmake --build, then relaunch.";
  }
  // A missing probe file gives 1, but 0 if the program carries its generated code. The forcing
  // variable stands outside that condition and gives 1 in either case.
  const int setup = (probe_missing() && !program_carries_generated_code()) || force_setup() ? 1 : 0;
  c->setup_required = setup;
  c->setup_required_again = setup;
  c->rebuild_services = 1;
}

// Builds a configuration from the running program alone, taking its base name as both CMake target
// and executable name. The buffers are static because s_config keeps pointers into them, so each
// call overwrites the last one's values.
void tarvex_codegen_host_autowire(RecompLauncherCConfig *c, const char *display_name) {
  static char s_base[256];
  static char s_build[1100];
  if (!c || !tarvex_exe_basename(s_base, sizeof s_base) || !s_base[0]) return;
  static CodegenHostConfig s_config;
  s_config = CodegenHostConfig{};
  s_config.display_name = display_name;
  s_config.cmake_target = s_base;
  s_config.exe_name = s_base;
  s_config.config_path = c->config_path;  // the hand-over filled it: this run's configuration
#ifdef KVL_GUEST_IMAGE_SIZE
  s_config.expected_size = KVL_GUEST_IMAGE_SIZE;  // the size the build's generation step expects
#endif
  // A program that lies in a configured build directory is rebuilt there.
  char cache[1100];
  // CMake puts CMakeCache.txt at the top of a build tree, so a program in a subdirectory of it
  // does not match, and the default build name applies.
  if (tarvex_exe_dir_path("CMakeCache.txt", cache, sizeof cache) && is_file(cache) &&
      tarvex_exe_dir_path("", s_build, sizeof s_build))
    s_config.build_dir_name = s_build;
  tarvex_codegen_host_apply(c, &s_config);
}

// Runs the whole of tarvex_codegen_host_apply on a scratch launcher record, so an accepted
// configuration replaces the module state. The answer is also 0 when the host did not become
// ready, and generated code inside the program is not considered.
int tarvex_codegen_host_sources_missing(const CodegenHostConfig *config) {
  if (!config || !config->cmake_target || !config->exe_name) return 0;
  RecompLauncherCConfig scratch{};
  tarvex_codegen_host_apply(&scratch, config);
  return host_state().g_ready && probe_missing() ? 1 : 0;
}

// Check ready before using the paths: project_root can be filled while ready is false. An empty
// build_dir with ready true means that sources can be generated but not rebuilt from here.
CodegenHostState codegen_host_state() {
  const RebuildHost &st = host_state();
  CodegenHostState s;
  s.ready = st.g_ready;
  s.relaunch_is_helper = st.g_relaunch_is_helper;
  s.project_root = st.g_project_root;
  s.cli_path = st.g_cli_path;
  s.build_dir = st.g_build_dir;
  s.exe_path = st.g_exe_path;
  s.helper_path = st.g_helper_path;
  s.toolchain_root = st.g_toolchain_root;
  s.cmake = st.g_cmake;
  s.python = st.g_python;
  s.log_path = st.g_step_log_path;
  s.hint = st.g_step_hint;
  s.config_path = st.g_config_path;
  s.error_count = st.g_step_err_n;
  return s;
}

// Returns the module to its state before any configuration, after which tarvex_codegen_host_apply
// has to run again. Launcher entries already written to a caller's record stay.
void codegen_host_reset() {
  RebuildHost &st = host_state_to_change();
  if (st.g_step_log) fclose(st.g_step_log);
  // Dropping the pointer right after the close keeps a second reset from closing the same log
  // twice.
  st.g_step_log = nullptr;
  st.g_step_log_path[0] = 0;
  st.g_step_hint.clear();
  st.g_step_err_n = st.g_step_err_at = 0;
  clear_state();
  st.g_cfg = Remembered{};
}

// The game rebuild host's deferred rebuild: the script that rebuilds the program
// once it has exited, and the relaunch that starts that script or the new program,
// each handing on the run's configuration file so the run's directory stays.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "launcher/launcher_entry.h"
#include "platform/platform.h"
#include "services/host_paths.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

// A value of the rebuild script as one shell word: single quotes, with each
// quote of the value written as '\''. Nothing inside is expanded.
std::string sh_quote(const char *v) {
  // For example, it's becomes 'it'\''s': the quoting is closed, an escaped quote added and the
  // quoting opened again.
  std::string s = "'";
  for (const char *p = v; *p; p++) {
    if (*p == '\'') s += "'\\''";
    else s += *p;
  }
  return s + "'";
}

}  // namespace

}  // namespace codegen

using namespace codegen;

// Writes the assignments first and a fixed body after them, so paths reach the shell only as
// quoted values. The tools, the ROM and the configuration path are read from the module state at
// this moment, so they must be set before the call.
int codegen_write_rebuild_script(const char *path, long parent_pid, char *err, size_t cap) {
  const RebuildHost &st = host_state();
  std::string s = "#!/bin/sh\n# Rebuilds the program once the running one has ended, then starts it.\n";
  char pid[32];
  snprintf(pid, sizeof pid, "%ld", parent_pid);
  const std::pair<const char *, const char *> values[] = {{"PARENT_PID", pid},           {"CMAKE", st.g_cmake},
                                                          {"BUILD_DIR", st.g_build_dir}, {"EXE", st.g_exe_path},
                                                          {"ROOT", st.g_project_root},   {"TARGET", st.g_cmake_target},
                                                          {"TITLE", st.g_display},       {"PACK", st.g_toolchain_root},
                                                          {"ROM", st.g_last_rom},        {"NINJA", st.g_ninja},
                                                          {"CONFIG", st.g_config_path}};
  // Empty values are written too, as '': the body's -n tests then see them as empty, and a
  // variable of the same name inherited from the environment cannot take their place.
  for (const auto &v : values) s += std::string(v.first) + "=" + sh_quote(v.second) + "\n";
  s += "LOG=\"$BUILD_DIR/" + std::string(kLogName) + "\"\n";
  // A parent that has ended but is not yet reaped still answers kill -0, so state Z in /proc also
  // ends the wait; sed cuts through the last ") " because the process name may hold blanks. Before
  // a first configure, files dated later than a fresh marker are touched, since future dates can
  // keep Ninja re-running CMake. The build's exit code goes through a file because the pipeline's
  // own status is that of tee.
  s += R"SH(echo "Waiting for $TITLE to exit..."
while kill -0 "$PARENT_PID" 2>/dev/null; do
  case "$(sed 's/.*) //' "/proc/$PARENT_PID/stat" 2>/dev/null)" in Z*) break ;; esac
  sleep 1
done
if [ -n "$PACK" ] && [ -f "$PACK/env.sh" ]; then . "$PACK/env.sh"; fi
cd "$ROOT" || exit 1
set -- -S "$ROOT" -B "$BUILD_DIR"
if [ -n "$ROM" ]; then set -- "$@" "-DKVL_GUEST_ROM=$ROM"; fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  mkdir -p "$BUILD_DIR" && touch "$BUILD_DIR/.rebuild_now" &&
    find . -path ./build -prune -o -type f -newer "$BUILD_DIR/.rebuild_now" -exec touch {} +
  rm -f "$BUILD_DIR/.rebuild_now"
  set -- "$@" -G Ninja -DCMAKE_BUILD_TYPE=Release
  if [ -n "$NINJA" ]; then set -- "$@" "-DCMAKE_MAKE_PROGRAM=$NINJA"; fi
fi
echo Configuring...
if ! "$CMAKE" "$@"; then
  echo
  echo "Configure failed. Fix the errors above, then retry."
  exit 1
fi
echo Building...
status="$BUILD_DIR/.rebuild_status"
{ "$CMAKE" --build "$BUILD_DIR" --parallel --target "$TARGET" 2>&1; echo "$?" >"$status"; } | tee -a "$LOG"
if [ "$(cat "$status" 2>/dev/null)" != 0 ]; then
  rm -f "$status"
  echo
  echo "Build failed. Fix the errors above, then rebuild manually."
  exit 1
fi
rm -f "$status"
echo "Starting $TITLE..."
# The run's configuration names its directory: settings and saves stay.
if [ -n "$CONFIG" ]; then set -- --config "$CONFIG"; else set --; fi
cd "$ROOT" && exec "$EXE" --launcher "$@"
)SH";
  if (!platform_atomic_write(path, s.data(), s.size())) {
    fail_text(err, cap, "Failed to write rebuild helper: %s", strerror(errno));
    return 0;
  }
  return 1;
}

int host_rebuild_game(const char *rom, char *script_out, size_t script_out_cap, char *err, size_t cap,
                      LauncherProgressFn cb, void *user) {
  RebuildHost &st = host_state_to_change();
  // Cleared first, so a failure below does not leave an earlier helper selected for the relaunch.
  st.g_relaunch_is_helper = false;
  if (!st.g_ready || !st.g_build_dir[0]) {
    fail_text(err, cap, "Project tree is not available.");
    return 0;
  }
  // The error text is dropped here: missing tools lead to a fetch, which gets err for its own
  // failure.
  if (!resolve_tools(nullptr, 0)) {
    progress_to(cb, user, 0.02f, "Toolchain missing — fetching…");
    if (!host_ensure_toolchain_with_progress(1, nullptr, err, cap, cb, user)) return 0;
  }
  if (!st.g_cmake[0]) {
    fail_text(err, cap, "CMake build environment is not available.");
    return 0;
  }
  // The tree was generated from the last ROM; without one the given ROM
  // is the one to build from.
  if (!st.g_last_rom[0] && rom && *rom && !tarvex_abspath(rom, st.g_last_rom, sizeof st.g_last_rom))
    st.g_last_rom[0] = 0;
  progress_to(cb, user, 0.40f, "Scheduling Linux rebuild after exit…");
  if (!join(st.g_helper_path, sizeof st.g_helper_path, st.g_build_dir, kHelperName)) {
    fail_text(err, cap, "Failed to form helper path.");
    return 0;
  }
  std::error_code ec;
  fs::create_directories(st.g_build_dir, ec);
  // The id is this process's own: the script waits for it to end before it builds.
  if (!codegen_write_rebuild_script(st.g_helper_path, platform_process_id(), err, cap)) return 0;
  // Set only once the script is written; codegen_relaunch_start then accepts no program path other
  // than g_helper_path.
  st.g_relaunch_is_helper = true;
  copy_out(script_out, script_out_cap, st.g_helper_path);
  progress_to(cb, user, 1.0f, "Exiting so Linux can rebuild safely…");
  return 1;
}

int codegen_relaunch_start(const char *rom, long *pid_out) {
  const RebuildHost &st = host_state();
  if (pid_out) *pid_out = -1;
  char program[512];
  if (!recomp_launcher_relaunch_exe(program, sizeof program) || !program[0]) {
    fprintf(stderr, "tarvex-codegen: relaunch requested but no path\n");
    return 0;
  }
  program[sizeof program - 1] = 0;
  // The ROM path goes to rom.cfg in the current directory. A failed write does not stop the
  // relaunch, and a null or empty ROM leaves the file alone.
  if (rom && *rom) {
    const std::string line = std::string(rom) + "\n";
    platform_atomic_write("rom.cfg", line.data(), line.size());
  }
  PlatformSpawnOptions o;
  o.cwd = st.g_project_root;
  std::vector<std::string> argv;
  if (st.g_relaunch_is_helper) {
    // Only the script this run wrote is ever started as the helper.
    if (strcmp(program, st.g_helper_path) != 0) {
      fprintf(stderr, "tarvex-codegen: relaunch requested but no path\n");
      return 0;
    }
    fprintf(stderr, "tarvex-codegen: starting deferred rebuild helper\n");
    // Run through /bin/sh, so the script needs no execute bit. It gets no arguments, as the
    // configuration path is already written in it.
    argv = {"/bin/sh", st.g_helper_path};
    o.new_session = true;
  } else {
    fprintf(stderr, "tarvex-codegen: relaunching %s\n", program);
    argv = {program, "--launcher"};
    if (st.g_config_path[0]) argv.insert(argv.end(), {"--config", st.g_config_path});
  }
  fflush(stdout);
  fflush(stderr);
  const long pid = platform_spawn_with(argv, o);
  if (pid < 0) {
    fprintf(stderr, "tarvex-codegen: CreateProcess failed\n");
    return 0;
  }
  if (pid_out) *pid_out = pid;
  return 1;
}

// The exit has to follow a successful start too, because the helper waits for this process to end.
// The exit code is 0 when the new process was started, else 1.
void tarvex_codegen_host_relaunch_or_exit(const char *rom) { exit(codegen_relaunch_start(rom, nullptr) ? 0 : 1); }

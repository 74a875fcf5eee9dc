// Relaunch: ends the program and starts its own executable again with a new argument list.
#include "host/host_relaunch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "services/host_paths.h"
#include "services/host_report.h"
#include "services/save_slots.h"

const char kRelaunchResumeFile[] = "saves/resume.sav";

bool HostIsRelaunchResumeFile(const char *path) {
  if (!path || !*path) return false;
  // Removing a link would leave what it points at, and following it could
  // remove a file the program never wrote: only the file itself counts.
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char file[PATH_MAX], own[PATH_MAX];
  if (!realpath(path, file) || !realpath(kRelaunchResumeFile, own)) return false;
  return strcmp(file, own) == 0;
}

int AppendQuoted(char *cmdline, size_t *len, const char *arg) {
  if (!cmdline || !len || !arg) return 0;
  constexpr size_t kLimit = kRelaunchCommandLineSize - 1;  // last index a character may take, exclusive
  size_t n = *len;
  auto put = [&](char c) {
    if (n >= kLimit) return false;
    cmdline[n++] = c;
    return true;
  };
  auto put_run = [&](size_t count) {
    for (size_t i = 0; i < count; i++)
      if (!put('\\')) return false;
    return true;
  };
  bool ok = true;
  if (n > 0) ok = put(' ');
  ok = ok && put('"');
  size_t backslashes = 0;
  for (const char *p = arg; ok && *p; p++) {
    if (*p == '\\') {
      backslashes++;
      continue;
    }
    if (*p == '"') {
      ok = put_run(2 * backslashes + 1) && put('"');
    } else {
      ok = put_run(backslashes) && put(*p);
    }
    backslashes = 0;
  }
  // Trailing backslashes are doubled so the closing quote stays a quote.
  ok = ok && put_run(2 * backslashes);
  // The closing quote and the NUL must both fit.
  if (!ok || n + 1 > kLimit) {
    cmdline[n < kRelaunchCommandLineSize ? n : kRelaunchCommandLineSize - 1] = 0;
    *len = n;
    return 0;
  }
  cmdline[n++] = '"';
  cmdline[n] = 0;
  *len = n;
  return 1;
}

int HostRelaunchStart(int count, const char *const *args, long *pid_out, int handed_lock_fd) {
  if (pid_out) *pid_out = -1;
  char exe[1024];
  if (!tarvex_exe_path(exe, sizeof exe) || !exe[0]) {
    fprintf(stderr, "[relaunch] cannot determine this executable's path\n");
    return 0;
  }
  if (count < 0 || (count > 0 && !args)) return 0;
  static char s_cmdline[kRelaunchCommandLineSize];
  s_cmdline[0] = 0;
  size_t len = 0;
  if (!AppendQuoted(s_cmdline, &len, exe)) return 0;
  std::vector<std::string> argv{exe};
  for (int i = 0; i < count; i++) {
    if (!args[i] || !AppendQuoted(s_cmdline, &len, args[i])) return 0;
    argv.emplace_back(args[i]);
  }
  fflush(stdout);
  fflush(stderr);
  const long pid = handed_lock_fd >= 0
                       ? platform_spawn_file_handing(exe, argv, handed_lock_fd, env_switch_info(kEnvSavesLockFd).name)
                       : platform_spawn_file(exe, argv);
  if (pid < 0) {
    const int err = errno;
    fprintf(stderr, "[relaunch] CreateProcess failed (%lu): %s\n", (unsigned long)err, s_cmdline);
    return 0;
  }
  if (pid_out) *pid_out = pid;
  return 1;
}

int tarvex_host_relaunch(int count, const char *const *args) { return HostRelaunchStart(count, args, nullptr); }

int HostRelaunchArguments(const DesktopRelaunchRequest *request, const char *config_path, const char *out[7]) {
  int n = 0;
  out[n++] = "--no-launcher";
  if (config_path) {
    out[n++] = "--config";
    out[n++] = config_path;
  }
  if (request && request->resume_valid) {
    out[n++] = "--resume-state";
    out[n++] = request->resume_path;
  }
  out[n++] = "--rom";
  out[n++] = request ? request->rom_path : "";
  return n;
}

int HostRestartAfterShutDown() {
  const char *args[7];
  const int n = HostRelaunchArguments(&desktop_run().g_relaunch, desktop_run().g_active_config_file, args);
  // The saves folder this run owns goes to the new process with its lock
  // held (the same open file), and this run's own descriptor is closed only
  // after that: between the two runs no other start can take the folder.
  const int held = RtlSaveDirLockFd();
  const int started = HostRelaunchStart(n, args, nullptr, held);
  RtlReleaseSaveDir();
  if (!started) {
    host_report_breadcrumb("in-game launcher: restart FAILED; start the game again");
    return 1;
  }
  if (held >= 0)
    host_report_breadcrumb("in-game launcher: restarted (%s/ handed on)", RtlSaveRoot());
  else
    host_report_breadcrumb("in-game launcher: restarted");
  return 0;
}

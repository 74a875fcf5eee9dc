// Relaunch: the program ends and starts its own executable again with a new
// argument list (the in-game launcher's restart). The command line is built
// with the Windows C run time's quoting rules, so its length limit and its
// text are the same everywhere; the process itself is started from the
// argument vector, never through a shell.
#pragma once

#include <cstddef>

struct DesktopRelaunchRequest;

constexpr size_t kRelaunchCommandLineSize = 8192;  // 8191 characters and the NUL

// Appends one argument to the command line `cmdline` (kRelaunchCommandLineSize
// bytes) whose length is *len: a blank when it is not empty, then the
// argument in double quotes with its backslashes and quotes escaped. 1 when
// it fitted, else 0 (the buffer then holds a partial line nobody uses).
int AppendQuoted(char *cmdline, size_t *len, const char *arg);

// Starts this executable again with the arguments after its own path and
// does not wait for it. 1 when the new process started, else 0.
int tarvex_host_relaunch(int count, const char *const *args);

// tarvex_host_relaunch, also handing back the new process's id (-1 when
// none started) for callers that wait on it. A handed_lock_fd of 0 or more
// is a lock descriptor the new process gets (as descriptor 3, named by
// TARVEX_SAVES_LOCK_FD in its environment alone) with the lock still held.
int HostRelaunchStart(int count, const char *const *args, long *pid_out, int handed_lock_fd = -1);

// Shut-down's arguments for a requested restart: "--no-launcher", then
// "--config" and the path when there is one, "--resume-state" and the
// resume path when that state is valid, then "--rom" and the ROM path.
// Fills out (room for 7) and returns the count.
int HostRelaunchArguments(const DesktopRelaunchRequest *request, const char *config_path, const char *out[7]);

// The state the in-game launcher's restart saves the running game to, in
// the run's directory, and hands on with --resume-state.
extern const char kRelaunchResumeFile[];
// True when path is that file itself (a regular file, not a link to one):
// the only resume state start-up removes once it has loaded.
bool HostIsRelaunchResumeFile(const char *path);

// Shut-down's last step when the in-game launcher asked for a restart:
// relaunches with g_relaunch and the active configuration, handing the new
// process the lock on the saves folder this run holds (shut-down keeps it
// until here), then lets this run's descriptor go. 0 when the new process
// started, 1 when it did not (exit code 1).
int HostRestartAfterShutDown();

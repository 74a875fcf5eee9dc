// Start-up benchmark: starts the program as a process with SDL's dummy
// drivers and the workload cartridge, and measures the wall time until it
// exits. Two scripts: "quit" (ends before the first frame) and "turbo on /
// wait 1 / quit" (ends right after the first frame, unpaced; turbo shows
// only every sixteenth frame, so this one is not presented). A third run,
// "wait 1 / quit", is timed from the spawn to the program's "first frame
// presented" line: the start-up a player sees, without the shutdown.
// Prints the median and the spread of each, and the largest resident size of
// the children.
//   startup_bench [runs] [program] [rom]
//   (defaults: 11 runs, <build>/korvalen, <build>/tests/roms/frame_busy.sfc)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Runs argv once with the child's output sent to /dev/null; returns the
// seconds from the spawn to the child's exit, or -1.
// Spawns argv with its standard output sent to /dev/null and its standard
// error to err_fd (-1: /dev/null too); *t0 is the clock just before the
// spawn. Returns the child's id, or -1.
long spawn_quiet(const std::vector<std::string> &argv, int err_fd, uint64_t *t0) {
  fflush(stdout);
  fflush(stderr);
  const int null_fd = open("/dev/null", O_WRONLY);
  const int saved_out = dup(1), saved_err = dup(2);
  long pid = -1;
  if (null_fd >= 0 && saved_out >= 0 && saved_err >= 0) {
    dup2(null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    *t0 = platform_now_ns();
    pid = platform_spawn(argv);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
  }
  if (saved_out >= 0) close(saved_out);
  if (saved_err >= 0) close(saved_err);
  if (null_fd >= 0) close(null_fd);
  return pid;
}

double run_once(const std::vector<std::string> &argv) {
  uint64_t t0 = 0;
  const long pid = spawn_quiet(argv, -1, &t0);
  if (pid < 0) return -1;
  const int code = platform_wait(pid);
  const uint64_t t1 = platform_now_ns();
  if (code != 0) return -1;
  return (double)(t1 - t0) / 1e9;
}

// Runs argv once with its standard error read through a pipe; returns the
// seconds from the spawn to the first line holding `marker`, or -1 when the
// child never wrote it or failed.
double run_until_line(const std::vector<std::string> &argv, const char *marker) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  uint64_t t0 = 0;
  const long pid = spawn_quiet(argv, fds[1], &t0);
  close(fds[1]);
  double seen = -1;
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    if (seen >= 0) continue;  // drain the rest
    text.append(buf, (size_t)n);
    if (text.find(marker) != std::string::npos) seen = (double)(platform_now_ns() - t0) / 1e9;
  }
  close(fds[0]);
  if (pid < 0) return -1;
  if (platform_wait(pid) != 0) return -1;
  return seen;
}

bool write_text(const std::string &path, const char *text) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs(text, f);
  return fclose(f) == 0;
}

void report(const char *label, std::vector<double> times) {
  if (times.empty()) {
    printf("startup_bench: %s: no successful run\n", label);
    return;
  }
  std::sort(times.begin(), times.end());
  printf("startup_bench: %-28s median %.1f ms (min %.1f, max %.1f, %zu runs)\n", label,
         times[times.size() / 2] * 1e3, times.front() * 1e3, times.back() * 1e3, times.size());
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
  const std::string dir = platform_exe_dir();
  const std::string program = argc > 2 ? argv[2] : dir + "/../korvalen";
  const std::string rom = argc > 3 ? argv[3] : dir + "/../tests/roms/frame_busy.sfc";

  char tmpl[] = "/tmp/kvl_startup_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("startup_bench: mkdtemp");
    return 1;
  }
  const std::string work = tmpl;
  const std::string quit_script = work + "/quit.txt", frame_script = work + "/frame.txt";
  const std::string shown_script = work + "/shown.txt";
  if (!write_text(quit_script, "quit\n") || !write_text(frame_script, "turbo on\nwait 1\nquit\n") ||
      !write_text(shown_script, "wait 1\nquit\n")) {
    fprintf(stderr, "startup_bench: cannot write the scripts in %s\n", work.c_str());
    return 1;
  }
  platform_setenv("SDL_VIDEODRIVER", "dummy");
  platform_setenv("SDL_AUDIODRIVER", "dummy");

  // The program anchors its configuration beside itself; a config in the
  // scratch directory keeps the runs from writing there.
  const std::string config = work + "/config.ini";
  write_text(config, "");
  auto args = [&](const std::string &script) {
    return std::vector<std::string>{program, "--no-launcher", "--config", config, "--script", script, rom};
  };

  std::vector<double> before_frame, first_frame, presented;
  run_once(args(quit_script));  // warm the page cache
  for (int i = 0; i < runs; i++) {
    double t = run_once(args(quit_script));
    if (t >= 0) before_frame.push_back(t);
    t = run_once(args(frame_script));
    if (t >= 0) first_frame.push_back(t);
    t = run_until_line(args(shown_script), "first frame presented");
    if (t >= 0) presented.push_back(t);
  }
  report("quit before the first frame:", before_frame);
  report("quit after the first frame:", first_frame);
  report("to the first presented frame:", presented);
  struct rusage ru = {};
  getrusage(RUSAGE_CHILDREN, &ru);
  printf("startup_bench: largest resident size of a run: %.1f MiB\n", ru.ru_maxrss / 1024.0);
  unlink(quit_script.c_str());
  unlink(frame_script.c_str());
  unlink(shown_script.c_str());
  unlink(config.c_str());
  rmdir(work.c_str());
  return 0;
}

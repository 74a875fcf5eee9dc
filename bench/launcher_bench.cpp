// Launcher start-up benchmark, under the current display (run it under
// Xvfb, or on a desktop): starts the program N times each way and prints the
// medians of
//   - process start -> the launcher's first drawn frame,
//   - PLAY (Return, pressed by the launcher's debug script) -> the game's
//     first presented frame, in the same process,
//   - the direct start (--no-launcher) -> the game's first presented frame,
// and the first two as ratios of the third. The times are read from the
// child's standard error as its lines arrive (the launcher's boot-timing
// marks and the host's "first frame presented"); each child is ended with
// SIGTERM once its last mark is seen. Audio uses SDL's dummy driver.
// Last, the CPU an idle launcher (no script, no input, nothing running)
// uses over 20 s, as a fraction of one core (target under 5 %), from the
// child's own CPU time in /proc/<pid>/stat.
//   launcher_bench [runs] [program] [rom]
//   (defaults: 7 runs, <build>/korvalen, <build>/generated/guest.sfc)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr double kRunTimeout = 20.0;  // seconds a child may take to show its marks

struct Marks {
  std::vector<std::string> wanted;  // markers, in the order they come
  std::vector<double> seen;         // seconds from the spawn, -1 when not seen
};

// A spawned child with standard output to /dev/null and standard error on
// a pipe (`err`, the read end).
struct Child {
  long pid = -1;
  int err = -1;
  uint64_t t0 = 0;  // platform_now_ns() at the spawn
};

bool spawn_child(const std::vector<std::string> &argv, Child *c) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(stdout);
  fflush(stderr);
  const int null_fd = open("/dev/null", O_WRONLY);
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(null_fd, 1);
  dup2(fds[1], 2);
  c->t0 = platform_now_ns();
  c->pid = platform_spawn(argv);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(null_fd);
  close(fds[1]);
  if (c->pid < 0) {
    close(fds[0]);
    return false;
  }
  c->err = fds[0];
  return true;
}

// Reads the child's lines for up to `seconds` (from now), marking each
// wanted marker in order as it comes; stops early once every one was seen
// when `until_marks`. The pipe is drained either way, so the child never
// blocks writing.
void read_lines(Child *c, Marks *marks, size_t *next, std::string *line, double seconds, bool until_marks) {
  const uint64_t start = platform_now_ns();
  char buf[4096];
  while (!(until_marks && *next >= marks->wanted.size())) {
    if ((double)(platform_now_ns() - start) / 1e9 > seconds) break;
    struct pollfd p = {c->err, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(c->err, buf, sizeof buf);
    if (n <= 0) break;
    const double at = (double)(platform_now_ns() - c->t0) / 1e9;
    for (ssize_t i = 0; i < n; i++) {
      if (buf[i] != '\n') {
        *line += buf[i];
        continue;
      }
      if (*next < marks->wanted.size() && line->find(marks->wanted[*next]) != std::string::npos)
        marks->seen[(*next)++] = at;
      line->clear();
    }
  }
}

// Ends the child with SIGTERM (SIGKILL when it lingers), draining the pipe
// while it shuts down.
void end_child(Child *c) {
  kill((pid_t)c->pid, SIGTERM);
  const uint64_t t_end = platform_now_ns();
  int status = 0;
  char buf[4096];
  for (;;) {
    if (waitpid((pid_t)c->pid, &status, WNOHANG) == (pid_t)c->pid) break;
    struct pollfd p = {c->err, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && read(c->err, buf, sizeof buf) <= 0) {
      waitpid((pid_t)c->pid, &status, 0);
      break;
    }
    if (platform_now_ns() - t_end > 5000000000ull) {
      kill((pid_t)c->pid, SIGKILL);
      waitpid((pid_t)c->pid, &status, 0);
      break;
    }
  }
  close(c->err);
}

// Spawns argv, reads lines until every marker was seen (or the time is up),
// then ends the child.
bool run_marks(const std::vector<std::string> &argv, Marks *marks) {
  marks->seen.assign(marks->wanted.size(), -1.0);
  Child c;
  if (!spawn_child(argv, &c)) return false;
  size_t next = 0;
  std::string line;
  read_lines(&c, marks, &next, &line, kRunTimeout, true);
  end_child(&c);
  return next == marks->wanted.size();
}

// The child's CPU time so far (user + system, every thread) in seconds from
// /proc/<pid>/stat; negative when it cannot be read.
double child_cpu_seconds(long pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE *f = fopen(path, "r");
  if (!f) return -1;
  char text[1024];
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // The command name (field 2) may hold spaces: the fields after it start
  // past its closing parenthesis, with utime and stime the 14th and 15th.
  const char *p = strrchr(text, ')');
  if (!p) return -1;
  unsigned long long utime = 0, stime = 0;
  if (sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
  const long ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? (double)(utime + stime) / (double)ticks : -1;
}

// An idle launcher's CPU use as a fraction of one core: started without a
// script, left 2 s after its first frame to settle, then measured over
// `span` seconds. Negative when the run failed.
double idle_cpu_fraction(const std::vector<std::string> &argv, double span) {
  Marks marks{{"rui:first_swap"}, {}};
  marks.seen.assign(1, -1.0);
  Child c;
  if (!spawn_child(argv, &c)) return -1;
  size_t next = 0;
  std::string line;
  read_lines(&c, &marks, &next, &line, kRunTimeout, true);
  double fraction = -1;
  if (next == 1) {
    read_lines(&c, &marks, &next, &line, 2.0, false);
    const double cpu0 = child_cpu_seconds(c.pid);
    const uint64_t w0 = platform_now_ns();
    read_lines(&c, &marks, &next, &line, span, false);
    const double cpu1 = child_cpu_seconds(c.pid);
    const double wall = (double)(platform_now_ns() - w0) / 1e9;
    if (cpu0 >= 0 && cpu1 >= 0 && wall > 0) fraction = (cpu1 - cpu0) / wall;
  }
  end_child(&c);
  return fraction;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char *label, const std::vector<double> &v) {
  if (v.empty()) {
    printf("launcher_bench: %-44s no successful run\n", label);
    return;
  }
  const auto mm = std::minmax_element(v.begin(), v.end());
  printf("launcher_bench: %-44s median %7.1f ms (min %.1f, max %.1f, %zu runs)\n", label, median(v) * 1e3,
         *mm.first * 1e3, *mm.second * 1e3, v.size());
}

bool write_text(const std::string &path, const char *text) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs(text, f);
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const std::string dir = platform_exe_dir();
  const std::string program = argc > 2 ? argv[2] : dir + "/../korvalen";
  const std::string rom = argc > 3 ? argv[3] : dir + "/../generated/guest.sfc";
  const char *display = getenv("DISPLAY");
  const char *wayland = getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) {
    fprintf(stderr, "launcher_bench: no display (run it under xvfb-run -a, or on a desktop)\n");
    return 1;
  }
  char tmpl[] = "/tmp/kvl_launcher_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("launcher_bench: mkdtemp");
    return 1;
  }
  const std::string work = tmpl;
  // The runs keep their files (config.ini, rom.cfg, launcher-window.ini,
  // saves) in the scratch directory, never beside the program.
  const std::string config = work + "/config.ini";
  if (!write_text(config, "")) {
    fprintf(stderr, "launcher_bench: cannot write %s\n", config.c_str());
    return 1;
  }
  platform_setenv("SDL_AUDIODRIVER", "dummy");
  platform_setenv("RUR_BOOT_TIMING", "1");
  // Return presses PLAY; the wait keeps the script from ending the launcher
  // before the press is handled.
  platform_setenv("RUR_SCRIPT", "key:Return;wait:100000");

  const std::vector<std::string> launcher_argv{program, "--launcher", "--config", config, rom};
  const std::vector<std::string> direct_argv{program, "--no-launcher", "--config", config, rom};
  std::vector<double> first_frame, handover, direct;
  int failed = 0;
  {
    // The page cache, and the caches the program keeps between starts (the
    // launcher's font atlas): the medians are of starts after the first.
    Marks warm{{"first frame presented"}, {}};
    run_marks(direct_argv, &warm);
    Marks warm_launcher{{"rui:first_swap", "rui:action_requested", "first frame presented"}, {}};
    run_marks(launcher_argv, &warm_launcher);
    if (warm_launcher.seen[0] >= 0)
      printf("launcher_bench: first start (caches cold): launcher first drawn frame after %.1f ms\n",
             warm_launcher.seen[0] * 1e3);
  }
  for (int i = 0; i < runs; i++) {
    Marks l{{"rui:first_swap", "rui:action_requested", "first frame presented"}, {}};
    if (run_marks(launcher_argv, &l)) {
      first_frame.push_back(l.seen[0]);
      handover.push_back(l.seen[2] - l.seen[1]);
    } else {
      failed++;
    }
    Marks d{{"first frame presented"}, {}};
    if (run_marks(direct_argv, &d))
      direct.push_back(d.seen[0]);
    else
      failed++;
  }
  report("process start -> launcher first drawn frame:", first_frame);
  report("PLAY -> game's first presented frame:", handover);
  report("direct start -> game's first presented frame:", direct);
  const double d = median(direct);
  if (d > 0 && !first_frame.empty())
    printf("launcher_bench: launcher first frame / direct start: %.2fx (target at most 1.25x)\n",
           median(first_frame) / d);
  if (d > 0 && !handover.empty())
    printf("launcher_bench: hand-over / direct start:            %.2fx (target at most 1.00x)\n",
           median(handover) / d);
  if (failed) printf("launcher_bench: %d run(s) did not show every mark within %.0f s\n", failed, kRunTimeout);
  // No script: nothing but the launcher's own frame loop runs.
  platform_setenv("RUR_SCRIPT", nullptr);
  constexpr double kIdleSpan = 20.0;
  const double idle = idle_cpu_fraction(launcher_argv, kIdleSpan);
  if (idle >= 0)
    printf("launcher_bench: idle launcher CPU over %.0f s:              %.1f %% of a core (target under 5 %%)\n",
           kIdleSpan, idle * 100);
  else
    printf("launcher_bench: idle launcher CPU: the run failed\n");
  std::string cleanup = work;
  std::vector<std::string> rm{"rm", "-rf", "--", cleanup};
  const long pid = platform_spawn(rm);
  if (pid >= 0) platform_wait(pid);
  return failed == runs * 2 ? 1 : 0;
}

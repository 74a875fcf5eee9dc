// Start-up benchmark: starts the program as a process with SDL's dummy
// drivers and the workload cartridge, and measures the wall time until it
// exits. Two scripts: "quit" (ends before the first frame) and "turbo on /
// wait 1 / quit" (ends right after the first presented frame, unpaced).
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
double run_once(const std::vector<std::string> &argv) {
  fflush(stdout);
  fflush(stderr);
  const int null_fd = open("/dev/null", O_WRONLY);
  const int saved_out = dup(1), saved_err = dup(2);
  if (null_fd < 0 || saved_out < 0 || saved_err < 0) return -1;
  dup2(null_fd, 1);
  dup2(null_fd, 2);
  const uint64_t t0 = platform_now_ns();
  const long pid = platform_spawn(argv);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(null_fd);
  if (pid < 0) return -1;
  const int code = platform_wait(pid);
  const uint64_t t1 = platform_now_ns();
  if (code != 0) return -1;
  return (double)(t1 - t0) / 1e9;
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
  if (!write_text(quit_script, "quit\n") || !write_text(frame_script, "turbo on\nwait 1\nquit\n")) {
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

  std::vector<double> before_frame, first_frame;
  run_once(args(quit_script));  // warm the page cache
  for (int i = 0; i < runs; i++) {
    double t = run_once(args(quit_script));
    if (t >= 0) before_frame.push_back(t);
    t = run_once(args(frame_script));
    if (t >= 0) first_frame.push_back(t);
  }
  report("quit before the first frame:", before_frame);
  report("quit after the first frame:", first_frame);
  struct rusage ru = {};
  getrusage(RUSAGE_CHILDREN, &ru);
  printf("startup_bench: largest resident size of a run: %.1f MiB\n", ru.ru_maxrss / 1024.0);
  unlink(quit_script.c_str());
  unlink(frame_script.c_str());
  unlink(config.c_str());
  rmdir(work.c_str());
  return 0;
}

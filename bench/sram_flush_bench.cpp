// Save RAM write-back benchmark: runs the program (SDL's dummy drivers,
// paced as a player's session is) with the sram_writer cartridge twice:
// once changing its battery RAM on every frame, once storing the same bytes
// on every frame (nothing to write). For the first run it counts how often
// save.srm is written while the game runs: the program's own count at
// shut-down, and the replacements of the file seen from outside (a new
// inode each time), as writes per minute of play. For both it prints the
// longest main-loop iteration the program's profile measured (its deadline
// wait left out): what a write costs the frame it is made in shows as the
// difference between the two.
//   sram_flush_bench [seconds] [program] [rom]
//   (defaults: 60 s a run, <build>/korvalen, <build>/tests/roms/sram_writer.sfc)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace {

bool write_text(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs(text.c_str(), f);
  return fclose(f) == 0;
}

std::string read_text(const std::string &path) {
  std::string out;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    fclose(f);
  }
  return out;
}

// The number after `key` in the first line holding `anchor`, or -1.
double figure(const std::string &log, const std::string &anchor, const std::string &key) {
  const size_t line = log.find(anchor);
  if (line == std::string::npos) return -1;
  const size_t end = log.find('\n', line);
  const size_t at = log.find(key, line);
  if (at == std::string::npos || (end != std::string::npos && at > end)) return -1;
  return atof(log.c_str() + at + key.size());
}

struct RunFigures {
  int code = -1;
  double wall = 0, played = 0;
  int frames = 0, replaced = 0;
  unsigned during = 0;
  double longest_ms = -1, longest_frame = -1, iterations = -1;
};

// One run of `seconds` in a scratch directory of its own; `changing` has
// the cartridge count in save RAM on every frame.
bool run_once(const std::string &program, const std::string &rom, double seconds, bool changing, RunFigures *r) {
  char tmpl[] = "/tmp/kvl_sram_flush_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("sram_flush_bench: mkdtemp");
    return false;
  }
  const std::string work = tmpl;
  // The cartridge counts in save RAM on every frame once $7E:0121 is set.
  r->frames = (int)(seconds * 60.0988);
  const std::string script = work + "/run.script", config = work + "/config.ini", err = work + "/err.txt";
  const std::string text = std::string(changing ? "poke 121 01\n" : "") + "wait " + std::to_string(r->frames) + "\nquit\n";
  if (!write_text(script, text) || !write_text(config, "")) {
    fprintf(stderr, "sram_flush_bench: cannot write in %s\n", work.c_str());
    return false;
  }
  if (chdir(work.c_str()) != 0) return false;  // saves/ goes there
  fflush(stdout);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_fd = open("/dev/null", O_WRONLY);
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(null_fd, 1);
  dup2(err_fd, 2);
  const uint64_t t0 = platform_now_ns();
  const long pid = platform_spawn({program, "--no-launcher", "--config", config, "--script", script, rom});
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(err_fd);
  close(null_fd);
  if (pid < 0) {
    fprintf(stderr, "sram_flush_bench: cannot start %s\n", program.c_str());
    return false;
  }
  // Every replacement of save.srm is a new file: count the inodes seen
  // (writes are seconds apart; the file is looked at every 5 ms).
  const std::string srm = work + "/saves/save.srm";
  ino_t last = 0;
  for (;;) {
    struct stat st;
    if (stat(srm.c_str(), &st) == 0 && st.st_ino != last) {
      last = st.st_ino;
      r->replaced++;
    }
    int status = 0;
    if (waitpid((pid_t)pid, &status, WNOHANG) == (pid_t)pid) {
      r->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    usleep(5000);
  }
  r->wall = (double)(platform_now_ns() - t0) / 1e9;
  const std::string log = read_text(err);
  // The shut-down breadcrumb "save RAM written N times during play".
  const size_t count_at = log.find(" times during play");
  const size_t b = count_at == std::string::npos ? count_at : log.rfind("save RAM written ", count_at);
  if (b != std::string::npos) r->during = (unsigned)strtoul(log.c_str() + b + 17, nullptr, 10);
  r->played = figure(log, "video totals: simulations=", " seconds=");
  r->longest_ms = figure(log, "main loop profile: ", "longest_ms=");
  r->longest_frame = figure(log, "main loop profile: ", "longest_frame=");
  r->iterations = figure(log, "main loop profile: ", "iterations=");
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return true;
}

void print_longest(const char *what, const RunFigures &r) {
  if (r.longest_ms < 0) {
    printf("sram_flush_bench: %s: the program printed no main loop profile\n", what);
    return;
  }
  printf("sram_flush_bench: %s: longest frame %.3f ms (frame %.0f of %.0f iterations, deadline waits left out)\n",
         what, r.longest_ms, r.longest_frame, r.iterations);
}

}  // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::max(5.0, atof(argv[1])) : 60.0;
  const std::string dir = platform_exe_dir();
  // Absolute: each run's directory is a scratch directory of its own.
  auto absolute = [](const std::string &path) {
    char *full = realpath(path.c_str(), nullptr);
    const std::string out = full ? full : path;
    free(full);
    return out;
  };
  const std::string program = absolute(argc > 2 ? argv[2] : dir + "/../korvalen");
  const std::string rom = absolute(argc > 3 ? argv[3] : dir + "/../tests/roms/sram_writer.sfc");
  platform_setenv("SDL_VIDEODRIVER", "dummy");
  platform_setenv("SDL_AUDIODRIVER", "dummy");
  // The main loop's profile gives the longest frame, from the third second
  // on (the first frames set up the window, sound and caches).
  platform_setenv("TARVEX_HOST_PROFILE", "1");
  platform_setenv("TARVEX_HOST_PROFILE_START_FRAME", "120");
  RunFigures changing, steady;
  if (!run_once(program, rom, seconds, true, &changing) || !run_once(program, rom, seconds, false, &steady)) return 1;
  printf("sram_flush_bench: exit %d after %.1f s (%.1f s of play, %d frames asked)\n", changing.code, changing.wall,
         changing.played, changing.frames);
  printf("sram_flush_bench: save RAM changed on every frame; written %u times during play (program's count), "
         "file replaced %d times seen from outside (the shut-down write included)\n",
         changing.during, changing.replaced);
  if (changing.played > 0)
    printf("sram_flush_bench: %.1f writes per minute of play\n", changing.during * 60.0 / changing.played);
  print_longest("save RAM changing on every frame", changing);
  printf("sram_flush_bench: exit %d after %.1f s (%.1f s of play)\n", steady.code, steady.wall, steady.played);
  print_longest("save RAM unchanged", steady);
  return changing.code == 0 && steady.code == 0 ? 0 : 1;
}

// The report every run leaves behind (last_run_report.json) and the hooks
// that write it: at exit and on the abort signal. This is the part start-up
// and shut-down rely on; the full post-mortem writer (thread stacks, the
// runtime's own dumps, minidumps) takes this file's place when it is built.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/host_main_internal.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "services/host_report.h"
#include "services/state_dump.h"

namespace {

pthread_mutex_t s_report_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void write_bytes(FILE *f, const char *key, uint32_t offset, uint32_t count, bool last) {
  fprintf(f, "    \"%s\": [", key);
  for (uint32_t i = 0; i < count; i++) fprintf(f, "%s%u", i ? ", " : "", g_ram[offset + i]);
  fprintf(f, "]%s\n", last ? "" : ",");
}

void write_escaped(FILE *f, const char *text, size_t size) {
  char buf[256];
  host_report_json_escape(text ? text : "", buf, size < sizeof buf ? size : sizeof buf);
  fprintf(f, "\"%s\"", buf);
}

// The interpreter's recent history (steps, control transfers, resume-PC
// changes) as a JSON array of its text lines.
void write_interp_history(FILE *f) {
  if (!g_interp_recent_dump_hook) return;
  char *text = nullptr;
  size_t size = 0;
  FILE *m = open_memstream(&text, &size);
  if (!m) return;
  g_interp_recent_dump_hook(512, m);
  fclose(m);
  fprintf(f, "  \"interp_history\": [");
  bool first = true;
  for (char *line = text; line && *line;) {
    char *end = strchr(line, '\n');
    size_t n = end ? (size_t)(end - line) : strlen(line);
    char buf[256];
    size_t take = n < sizeof buf - 1 ? n : sizeof buf - 1;
    memcpy(buf, line, take);
    buf[take] = 0;
    fputs(first ? "\n    " : ",\n    ", f);
    first = false;
    write_escaped(f, buf, 512);
    line = end ? end + 1 : line + n;
  }
  fprintf(f, "\n  ],\n");
  free(text);
}

}  // namespace

void recomp_post_mortem_dump(const char *reason, void *exception_pointers) {
  (void)exception_pointers;
  pthread_mutex_lock(&s_report_lock);
  const char *name = "last_run_report.json";
  FILE *f = fopen(name, "w");
  if (!f) {
    fprintf(stderr, "[post_mortem] cannot write %s: %s\n", name, strerror(errno));
    pthread_mutex_unlock(&s_report_lock);
    return;
  }
  const bool crash = reason && (!strcmp(reason, "seh") || !strcmp(reason, "signal"));
  char stamp[32] = "?";
  time_t now = time(nullptr);
  struct tm utc;
  if (gmtime_r(&now, &utc)) strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

  fprintf(f, "{\n  \"reason\": \"%s\",\n  \"timestamp\": \"%s\",\n", reason ? reason : "unknown", stamp);
  host_report_dump_json(f);
  fprintf(f, "  \"seh\": null,\n");
  fprintf(f,
          "  \"status\": {\"frame\": %d, \"main_cycles\": %llu, \"trace_write_idx\": 0, \"dbpb_write_idx\": 0},\n",
          snes_frame_counter, (unsigned long long)g_main_cpu_cycles_estimate);
  fprintf(f,
          "  \"cpu\": {\"A\": %u, \"X\": %u, \"Y\": %u, \"S\": %u, \"D\": %u, \"DB\": %u, \"PB\": %u, \"P\": %u, "
          "\"m_flag\": %u, \"x_flag\": %u, \"emulation\": %u},\n",
          g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P, g_cpu.m_flag, g_cpu.x_flag,
          g_cpu.e_flag);
  fprintf(f, "  \"wram\": {\n");
  write_bytes(f, "GameMode_0100", 0x0100, 16, false);
  write_bytes(f, "DP_0080", 0x0080, 32, false);
  write_bytes(f, "DP_low_0000", 0x0000, 32, false);
  write_bytes(f, "sprite_type_009E", 0x009E, 12, false);
  write_bytes(f, "sprite_status_14C8", 0x14C8, 12, false);
  write_bytes(f, "player_state_1925", 0x1925, 32, false);
  write_bytes(f, "init_sig_7F8000", 0x18000, 4, true);
  fprintf(f, "  },\n");

  int top = g_recomp_stack_top;
  fprintf(f, "  \"recomp_stack\": {\"top\": %d, \"last_func\": ", top);
  write_escaped(f, g_last_recomp_func ? g_last_recomp_func : "(none)", 256);
  fprintf(f, ", \"frames\": [");
  if (top < 0) top = 0;
  if (top > kRecompStackMax) top = kRecompStackMax;
  for (int i = top - 1; i >= 0; i--) {
    if (i != top - 1) fputs(", ", f);
    const char *fn = g_recomp_stack[i];
    write_escaped(f, fn && *fn ? fn : "?", 256);
  }
  fprintf(f, "]},\n");
  ppudma_dump_json(f);
  if (crash || host_report_has_fatal()) write_interp_history(f);
  fprintf(f, "  \"trace_recent\": {\"disabled\": true},\n  \"dbpb_recent\": {\"disabled\": true},\n");
  fprintf(f, "  \"scoped_tripwire\": {\"disabled\": true},\n  \"px_tripwire\": {\"disabled\": true},\n");
  // No thread walker on this platform yet.
  fprintf(f, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n}\n");
  fclose(f);

  if (crash || host_report_has_fatal()) {
    if (const char *copy = host_report_preserve_crash_copy(name))
      fprintf(stderr, "[post_mortem] crash report preserved: %s\n", copy);
  }
  pthread_mutex_unlock(&s_report_lock);
}

void post_mortem_atexit() {
  recomp_post_mortem_dump("atexit", nullptr);
  fflush(stdout);
  fflush(stderr);
}

namespace {

// After a crash handler's first line: the registers, the guest call stack,
// the report with `reason`, then the end with 128 + the signal.
[[noreturn]] void report_crash_and_exit(int sig, const char *reason) {
  fprintf(stderr, "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u e=%u\n", g_cpu.A,
          g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB, g_cpu.PB, g_cpu.P, g_cpu.m_flag, g_cpu.x_flag, g_cpu.e_flag);
  RecompStackDump();
  if (g_interp_recent_dump_hook) g_interp_recent_dump_hook(512, stderr);
  fflush(stderr);
  recomp_post_mortem_dump(reason, nullptr);
  fflush(stdout);
  fflush(stderr);
  _exit(128 + sig);
}

}  // namespace

void crash_handler(int sig) {
  fprintf(stderr, "\n*** CRASH (signal %d) in recomp func: %s ***\n", sig,
          g_last_recomp_func ? g_last_recomp_func : "(unknown)");
  report_crash_and_exit(sig, "signal");
}

// Faults (the platform's unhandled exceptions): the report, then the process
// ends as the fault would have ended it.
void fault_handler(int sig, siginfo_t *info, void *) {
  const void *addr = info ? info->si_addr : nullptr;
  fprintf(stderr, "\n*** SEH CRASH code=0x%08lX at %p, last recomp func: %s ***\n", (unsigned long)sig, addr,
          g_last_recomp_func ? g_last_recomp_func : "(unknown)");
  report_crash_and_exit(sig, "seh");
}

void host_install_crash_hooks() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = crash_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
  struct sigaction fault;
  memset(&fault, 0, sizeof fault);
  fault.sa_sigaction = fault_handler;
  fault.sa_flags = SA_SIGINFO | SA_RESETHAND;  // a fault inside the handler ends the process
  sigemptyset(&fault.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &fault, nullptr);
  atexit(post_mortem_atexit);
}

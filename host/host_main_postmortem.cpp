// The report every run leaves behind (last_run_report.json) and the hooks
// that write it: at exit, on the abort signal and on the faults (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL). The crash path runs inside a signal handler on
// its own stack, so the whole report is formatted by the signal-safe writer
// and written with write(2); what needs the C library (OS facts, module
// list) was gathered before. A crash while a report is being written ends
// the process at once instead of starting another report.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "host/host_main_internal.h"
#include "platform/safe_writer.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "services/host_report.h"
#include "services/state_dump.h"

namespace {

constexpr int kStackFramesMax = 24;

// What a crash handler knows about the fault; the report's "exception
// pointers".
struct CrashInfo {
  int sig;
  bool fault;         // a fault rather than the abort signal
  uint64_t pc, sp, bp;
  uint64_t addr;      // the data address of the fault
  int access;         // -1 none, 0 read, 1 write, 2 execute
  void *frames[kStackFramesMax];
  int frame_count;
};

pthread_mutex_t s_report_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local bool t_writing;          // this thread is inside the writer
volatile sig_atomic_t s_crashing = 0;  // a crash handler has begun
PostMortemSectionFn s_game_section = nullptr;
alignas(16) char s_alt_stack[128 * 1024];

void write_bytes(SafeWriter *w, const char *key, uint32_t offset, uint32_t count, bool last) {
  sw_text(w, "    \"");
  sw_text(w, key);
  sw_text(w, "\": [");
  for (uint32_t i = 0; i < count; i++) {
    if (i) sw_text(w, ", ");
    sw_u64(w, g_ram[offset + i]);
  }
  sw_text(w, last ? "]\n" : "],\n");
}

void member_u64(SafeWriter *w, const char *key, uint64_t v, bool first = false) {
  sw_text(w, first ? "\"" : ", \"");
  sw_text(w, key);
  sw_text(w, "\": ");
  sw_u64(w, v);
}

struct JsonLines {
  SafeWriter *w;
  bool first;
};

void json_line(void *user, const char *line, size_t len) {
  JsonLines *j = (JsonLines *)user;
  sw_text(j->w, j->first ? "\n    " : ",\n    ");
  j->first = false;
  sw_json_string(j->w, line, len, 512);
}

void stderr_line(void *user, const char *line, size_t len) {
  SafeWriter *w = (SafeWriter *)user;
  sw_bytes(w, line, len);
  sw_char(w, '\n');
}

// The interpreter's recent history (steps, control transfers, resume-PC
// changes) as a JSON array of its text lines.
void write_interp_history(SafeWriter *w) {
  const InterpRecentLinesHook lines = interp_recent_lines_hook();
  if (!lines) return;
  sw_text(w, "  \"interp_history\": [");
  JsonLines j{w, true};
  lines(512, json_line, &j);
  sw_text(w, "\n  ],\n");
}

void write_seh(SafeWriter *w, const CrashInfo *info) {
  if (!info || !info->fault) {
    sw_text(w, "  \"seh\": null,\n");
    return;
  }
  sw_text(w, "  \"seh\": {");
  member_u64(w, "code", (uint64_t)info->sig, true);
  member_u64(w, "address", info->pc);
  sw_text(w, ", \"last_recomp_func\": ");
  sw_json_string(w, g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "(none)", 256, 256);
  if (info->access >= 0) {
    static const char *const kAccess[] = {"read", "write", "execute"};
    sw_text(w, ", \"access\": \"");
    sw_text(w, kAccess[info->access]);
    sw_char(w, '"');
    member_u64(w, "fault_addr", info->addr);
  }
  sw_text(w, "},\n");
}

// One thread's frames: the crashing thread's from the handler, the calling
// thread's taken now, none for the others.
void write_frames(SafeWriter *w, void *const *frames, int count, bool in_signal) {
  sw_text(w, "\"frames\": [");
  for (int i = 0; i < count; i++) {
    const uint64_t pc = (uint64_t)(uintptr_t)frames[i];
    if (i) sw_char(w, ',');
    sw_text(w, "{\"i\": ");
    sw_i64(w, i);
    member_u64(w, "pc", pc);
    const char *name = nullptr;
    Dl_info dl;
    // The loader's lookup takes its lock: never inside a signal handler.
    if (!in_signal && dladdr(frames[i], &dl) && dl.dli_sname) name = dl.dli_sname;
    sw_text(w, ", \"name\": ");
    sw_json_string(w, name ? name : "?", 256, 256);
    const char *file = host_report_module_of(pc, nullptr);
    sw_text(w, ", \"file\": ");
    sw_json_string(w, file ? file : "?", 256, 512);
    sw_text(w, ", \"line\": 0}");
  }
  sw_char(w, ']');
}

// A thread's name from /proc (at most 127 bytes), empty when unreadable.
void thread_name(long tid, char *out, size_t size) {
  out[0] = 0;
  SafeWriter p;
  sw_init_capture(&p);
  sw_text(&p, "/proc/self/task/");
  sw_i64(&p, tid);
  sw_text(&p, "/comm");
  const int fd = open(p.buf, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = read(fd, out, size - 1);
  close(fd);
  if (n < 0) n = 0;
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == 0)) n--;
  out[n] = 0;
}

// Every thread of the process, in the order /proc lists them; the calling
// thread with its registers and stack.
void dump_all_threads_json(SafeWriter *w, const CrashInfo *info, bool in_signal) {
  const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    sw_text(w, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n");
    return;
  }
  const long self = syscall(SYS_gettid);
  void *own[kStackFramesMax];
  int own_count = 0;
  uint64_t rip = 0, rsp = 0, rbp = 0;
  if (info) {
    own_count = info->frame_count;
    memcpy(own, info->frames, sizeof(void *) * (size_t)own_count);
    rip = info->pc;
    rsp = info->sp;
    rbp = info->bp;
  } else {
    own_count = backtrace(own, kStackFramesMax);
    rip = own_count > 0 ? (uint64_t)(uintptr_t)own[0] : 0;
    rsp = (uint64_t)(uintptr_t)&own;
    rbp = (uint64_t)(uintptr_t)__builtin_frame_address(0);
  }
  sw_text(w, "  \"threads\": [");
  bool first = true;
  alignas(8) char dents[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, dents, sizeof dents);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const uint16_t reclen = *(const uint16_t *)(dents + at + 16);
      const char *name = dents + at + 19;
      at += reclen;
      if (reclen == 0) break;
      long tid = 0;
      bool digits = *name != 0;
      for (const char *c = name; *c; c++) {
        if (*c < '0' || *c > '9') digits = false;
        tid = tid * 10 + (*c - '0');
      }
      if (!digits) continue;
      char tname[128];
      thread_name(tid, tname, sizeof tname);
      const bool mine = tid == self;
      sw_text(w, first ? "\n    {" : ",\n    {");
      first = false;
      member_u64(w, "tid", (uint64_t)tid, true);
      sw_text(w, ", \"name\": ");
      sw_json_string(w, tname, sizeof tname, 256);
      member_u64(w, "rip", mine ? rip : 0);
      member_u64(w, "rsp", mine ? rsp : 0);
      member_u64(w, "rbp", mine ? rbp : 0);
      sw_text(w, ", ");
      write_frames(w, own, mine ? own_count : 0, in_signal);
      sw_char(w, '}');
    }
  }
  close(dir);
  sw_text(w, first ? "]\n" : "\n  ]\n");
}

void write_report(SafeWriter *w, const char *reason, const CrashInfo *info, bool crash, bool in_signal) {
  char stamp[32] = "?";
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0) safe_utc_text((int64_t)now.tv_sec, true, stamp);
  sw_text(w, "{\n  \"reason\": \"");
  sw_text(w, reason ? reason : "unknown");
  sw_text(w, "\",\n  \"timestamp\": \"");
  sw_text(w, stamp);
  sw_text(w, "\",\n");
  host_report_dump_json_to(w);
  write_seh(w, info);
  sw_text(w, "  \"status\": {");
  sw_text(w, "\"frame\": ");
  sw_i64(w, snes_frame_counter);
  member_u64(w, "main_cycles", g_main_cpu_cycles_estimate);
  sw_text(w, ", \"trace_write_idx\": 0, \"dbpb_write_idx\": 0},\n");
  sw_text(w, "  \"cpu\": {");
  member_u64(w, "A", g_cpu.A, true);
  member_u64(w, "X", g_cpu.X);
  member_u64(w, "Y", g_cpu.Y);
  member_u64(w, "S", g_cpu.S);
  member_u64(w, "D", g_cpu.D);
  member_u64(w, "DB", g_cpu.DB);
  member_u64(w, "PB", g_cpu.PB);
  member_u64(w, "P", g_cpu.P);
  member_u64(w, "m_flag", g_cpu.m_flag);
  member_u64(w, "x_flag", g_cpu.x_flag);
  member_u64(w, "emulation", g_cpu.e_flag);
  sw_text(w, "},\n  \"wram\": {\n");
  write_bytes(w, "GameMode_0100", 0x0100, 16, false);
  write_bytes(w, "DP_0080", 0x0080, 32, false);
  write_bytes(w, "DP_low_0000", 0x0000, 32, false);
  write_bytes(w, "sprite_type_009E", 0x009E, 12, false);
  write_bytes(w, "sprite_status_14C8", 0x14C8, 12, false);
  write_bytes(w, "player_state_1925", 0x1925, 32, false);
  write_bytes(w, "init_sig_7F8000", 0x18000, 4, true);
  sw_text(w, "  },\n");

  int top = g_native_call.g_recomp_stack_top;
  sw_text(w, "  \"recomp_stack\": {\"top\": ");
  sw_i64(w, top);
  sw_text(w, ", \"last_func\": ");
  sw_json_string(w, g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "(none)", 256, 256);
  sw_text(w, ", \"frames\": [");
  if (top < 0) top = 0;
  if (top > kRecompStackMax) top = kRecompStackMax;
  for (int i = top - 1; i >= 0; i--) {
    if (i != top - 1) sw_text(w, ", ");
    const char *fn = g_native_call.g_recomp_stack[i];
    sw_json_string(w, fn && *fn ? fn : "?", 256, 256);
  }
  sw_text(w, "]},\n");
  if (s_game_section) s_game_section(w);
  RecompStackBalDumpJsonTo(w);
  CpuUnresolvedAbandonDumpJsonTo(w);
  CpuDispatchLogDumpJsonTo(w);
  ppudma_dump_json_to(w);
  if (crash || host_report_has_fatal()) write_interp_history(w);
  sw_text(w, "  \"trace_recent\": {\"disabled\": true},\n  \"dbpb_recent\": {\"disabled\": true},\n");
  sw_text(w, "  \"scoped_tripwire\": {\"disabled\": true},\n  \"px_tripwire\": {\"disabled\": true},\n");
  dump_all_threads_json(w, info, in_signal);
  sw_text(w, "}\n");
}

bool lock_report(bool in_signal) {
  if (!in_signal) return pthread_mutex_lock(&s_report_lock) == 0;
  // Another thread may be writing: wait a little, then write anyway.
  for (int i = 0; i < 100; i++) {
    if (pthread_mutex_trylock(&s_report_lock) == 0) return true;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

void dump(const char *reason, const CrashInfo *info, bool in_signal) {
  const bool locked = lock_report(in_signal);
  t_writing = true;
  const bool crash = reason && (!strcmp(reason, "seh") || !strcmp(reason, "signal"));
  if (crash) host_report_write_minidump((void *)info);
  if (!in_signal) host_report_refresh_sections();
  static const char kName[] = "last_run_report.json";
  // A link planted under the report's name is not followed, and a pipe or a
  // device there is refused without waiting for a reader: only a regular
  // file is emptied and written.
  int fd = open(kName, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0644);
  int open_error = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0) {
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ftruncate(fd, 0) != 0) {
      open_error = regular ? errno : EINVAL;
      close(fd);
      fd = -1;
    }
  }
  SafeWriter err;
  if (fd < 0) {
    const int e = open_error;
    if (!in_signal) fflush(stderr);
    sw_init_fd(&err, 2);
    sw_text(&err, "[post_mortem] cannot write ");
    sw_text(&err, kName);
    sw_text(&err, ": ");
    const char *why = e == EINVAL ? "not a regular file" : strerrordesc_np(e);
    sw_text(&err, why ? why : "unknown error");
    sw_char(&err, '\n');
    sw_flush(&err);
  } else {
    static SafeWriter s_out;  // large: kept off the signal stack
    sw_init_fd(&s_out, fd);
    write_report(&s_out, reason, info, crash, in_signal);
    sw_flush(&s_out);
    close(fd);
    if (crash || host_report_has_fatal()) {
      if (const char *copy = host_report_preserve_crash_copy(kName)) {
        if (!in_signal) fflush(stderr);
        sw_init_fd(&err, 2);
        sw_text(&err, "[post_mortem] crash report preserved: ");
        sw_text(&err, copy);
        sw_char(&err, '\n');
        sw_flush(&err);
      }
    }
  }
  t_writing = false;
  if (locked) pthread_mutex_unlock(&s_report_lock);
}

// The lines a crash prints before its report, then the report and the end
// with 128 + the signal.
[[noreturn]] void report_crash_and_exit(const CrashInfo *info) {
  SafeWriter w;
  sw_init_fd(&w, 2);
  const char *fn = g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "(unknown)";
  if (info->fault) {
    sw_text(&w, "\n*** SEH CRASH code=0x");
    sw_hex(&w, (uint64_t)info->sig, 8);
    sw_text(&w, " at ");
    sw_hex(&w, info->pc, 16);
    sw_text(&w, ", last recomp func: ");
    sw_text(&w, fn);
    sw_text(&w, " ***\n");
    if (info->access >= 0) {
      static const char *const kAccess[] = {"read", "write", "execute"};
      sw_text(&w, "    access violation: ");
      sw_text(&w, kAccess[info->access]);
      sw_text(&w, " at 0x");
      sw_hex(&w, info->addr, 16);
      sw_char(&w, '\n');
    }
  } else {
    sw_text(&w, "\n*** CRASH (signal ");
    sw_i64(&w, info->sig);
    sw_text(&w, ") in recomp func: ");
    sw_text(&w, fn);
    sw_text(&w, " ***\n");
  }
  sw_text(&w, "  CpuState: A=");
  sw_hex(&w, g_cpu.A, 4);
  sw_text(&w, " X=");
  sw_hex(&w, g_cpu.X, 4);
  sw_text(&w, " Y=");
  sw_hex(&w, g_cpu.Y, 4);
  sw_text(&w, " S=");
  sw_hex(&w, g_cpu.S, 4);
  sw_text(&w, " D=");
  sw_hex(&w, g_cpu.D, 4);
  sw_text(&w, " DB=");
  sw_hex(&w, g_cpu.DB, 2);
  sw_text(&w, " PB=");
  sw_hex(&w, g_cpu.PB, 2);
  sw_text(&w, " P=");
  sw_hex(&w, g_cpu.P, 2);
  sw_text(&w, " m=");
  sw_u64(&w, g_cpu.m_flag);
  sw_text(&w, " x=");
  sw_u64(&w, g_cpu.x_flag);
  sw_text(&w, " e=");
  sw_u64(&w, g_cpu.e_flag);
  sw_char(&w, '\n');
  RecompStackDumpTo(&w);
  if (const InterpRecentLinesHook lines = interp_recent_lines_hook()) lines(512, stderr_line, &w);
  sw_flush(&w);
  dump(info->fault ? "seh" : "signal", info, true);
  _exit(128 + info->sig);
}

void crash_signal(int sig, siginfo_t *si, void *context) {
  if (s_crashing || t_writing) {
    // A crash inside the crash path (or inside a report being written):
    // end now rather than recurse.
    static const char kMsg[] = "[post_mortem] crashed while writing the report; ending\n";
    ssize_t ignored = write(2, kMsg, sizeof kMsg - 1);
    (void)ignored;
    _exit(128 + sig);
  }
  s_crashing = 1;
  static CrashInfo s_info;  // off the signal stack
  CrashInfo &info = s_info;
  memset(&info, 0, sizeof info);
  info.sig = sig;
  info.fault = sig != SIGABRT;
  info.access = -1;
#if defined(__x86_64__)
  if (context) {
    const ucontext_t *uc = (const ucontext_t *)context;
    info.pc = (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
    info.sp = (uint64_t)uc->uc_mcontext.gregs[REG_RSP];
    info.bp = (uint64_t)uc->uc_mcontext.gregs[REG_RBP];
    // Only a fault the processor raised carries an error code and an
    // address; a signal sent by a process (raise, kill) has neither.
    if (info.fault && (sig == SIGSEGV || sig == SIGBUS) && si && si->si_code > 0) {
      // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
      const uint64_t err = (uint64_t)uc->uc_mcontext.gregs[REG_ERR];
      info.access = (err & 16) ? 2 : ((err & 2) ? 1 : 0);
    }
  }
#else
  (void)context;
  if (info.fault && (sig == SIGSEGV || sig == SIGBUS) && si && si->si_code > 0) info.access = 0;
#endif
  if (info.access >= 0) info.addr = (uint64_t)(uintptr_t)si->si_addr;
  info.frame_count = backtrace(info.frames, kStackFramesMax);
  report_crash_and_exit(&info);
}

}  // namespace

void recomp_post_mortem_dump(const char *reason, void *exception_pointers) {
  // Called from a handler, the pointers are its crash record.
  dump(reason, (const CrashInfo *)exception_pointers, exception_pointers != nullptr);
}

void recomp_post_mortem_set_game_section(PostMortemSectionFn section) { s_game_section = section; }

namespace {
bool s_no_report_at_exit = false;
}  // namespace

void post_mortem_no_report_at_exit() { s_no_report_at_exit = true; }

void post_mortem_atexit() {
  if (t_writing) return;  // exit() from inside a report: it is being written
  if (s_no_report_at_exit) return;
  recomp_post_mortem_dump("atexit", nullptr);
  fflush(stdout);
  fflush(stderr);
}

void crash_handler(int sig) { crash_signal(sig, nullptr, nullptr); }

void host_install_crash_hooks() {
  // Load what backtrace needs now: its first call may allocate.
  void *warm[2];
  backtrace(warm, 2);
  stack_t alt;
  memset(&alt, 0, sizeof alt);
  alt.ss_sp = s_alt_stack;
  alt.ss_size = sizeof s_alt_stack;
  sigaltstack(&alt, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = crash_signal;
  // A second fault of the same kind inside the handler takes the default end.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
  atexit(post_mortem_atexit);
}

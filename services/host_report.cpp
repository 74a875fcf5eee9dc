// The host report: breadcrumbs of notable host events and the fatal message.
#include "services/host_report.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <elf.h>
#include <link.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <mutex>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/safe_writer.h"

// The host's fatal end (message box, fatal record, "Error: %s", exit code
// 1), registered by the host; until then the same end without a box.
[[noreturn]] static void report_die(const char *message) {
  // The message goes into the report state before it is printed, so a report written during exit
  // already holds it. host_report_fatal takes s_lock, which is not recursive, so this must not be
  // reached by a thread that holds the lock.
  host_report_fatal(message);
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}
static HostReportDieFn s_die = report_die;

// Null puts the built-in end back, so s_die can be called without a null check.
void host_report_set_die(HostReportDieFn die) { s_die = die ? die : report_die; }

namespace {

// Copies of the report one second may keep before the next is dropped.
constexpr int kCrashCopiesPerSecond = 1000;

// t_ms counts milliseconds from the first breadcrumb, not from the epoch. The text is stored
// through copy_cut, so it is cut to fit and zero-terminated.
struct Breadcrumb {
  uint32_t t_ms;
  char text[kHostReportMsgSize];
};

char s_game_name[64] = "unknown";
char s_build_version[64] = "dev";
char s_output_dir[512] = ".";
// Filled in a circle: entry number n goes to slot n % kHostReportRingSize. s_write_count is the
// total ever written, not the fill level, so readers work out for themselves which entries
// survive.
Breadcrumb s_ring[kHostReportRingSize];
uint32_t s_write_count = 0;
int64_t s_base_ms = 0;
// A separate flag, because an injected clock may start at 0 and a zero base would then be
// ambiguous.
bool s_have_base = false;
char s_fatal[512];
// Read without the lock (the crash path asks too).
std::atomic<bool> s_fatal_recorded{false};
// Statically initialised (constexpr constructor): usable from the first
// breadcrumb and from the crash path, which only tries it.
std::mutex s_lock;
uint64_t (*s_clock)(void) = nullptr;

// The environment is looked at on the first tick only; after that the state is either off or on
// for the rest of the run.
enum DrillState { kDrillUnread, kDrillOff, kDrillOn };
DrillState s_drill = kDrillUnread;
char s_drill_value[64];
uint32_t s_drill_ticks = 0;

uint64_t report_now_ms() { return s_clock ? s_clock() : platform_now_ms(); }

// dst_size must be at least 1, since dst_size - 1 would wrap at 0. A 10-byte text into 8 bytes
// keeps 7 and the terminator. src and dst must not overlap.
void copy_cut(char *dst, size_t dst_size, const char *src) {
  size_t n = strlen(src);
  if (n >= dst_size)
    n = dst_size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

size_t json_escape_n(const char *src, size_t src_size, char *out, size_t out_size) {
  return safe_json_escape(src, src_size, out, out_size);
}

void write_os_section(FILE *f) {
  struct utsname u;
  char version[64] = "0.0.0";
  char arch[64] = "";
  if (uname(&u) == 0) {
    unsigned v[3] = {0, 0, 0};
    const char *r = u.release;
    // Release "6.8.0-45-generic" gives 6, 8, 0: strtoul moves r past each number, and a dot lets
    // the loop go on. "6.1-rc3" stops at the dash and leaves the third number 0. The digit check
    // comes first because strtoul would also accept blanks or a sign.
    for (int i = 0; i < 3; i++) {
      if (*r < '0' || *r > '9')
        break;
      v[i] = (unsigned)strtoul(r, (char **)&r, 10);
      if (*r != '.')
        break;
      r++;
    }
    snprintf(version, sizeof(version), "%u.%u.%u", v[0], v[1], v[2]);
    copy_cut(arch, sizeof(arch), u.machine);
  }
  // sysconf answers -1 on failure; the report then shows 0 processors.
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus < 0)
    cpus = 0;

  char brand[49] = "";
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // Leaf 0x80000000 returns the highest extended leaf in a. The brand text needs leaves up to
  // 0x80000004, so a processor that stops earlier keeps an empty brand.
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    unsigned regs[12];
    for (unsigned leaf = 0; leaf < 3; leaf++)
      __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                  &regs[leaf * 4 + 3]);
    // Three leaves of four 4-byte registers make 48 bytes, already in text order. The text may
    // fill them all, hence the 49th byte for the terminator.
    memcpy(brand, regs, 48);
    brand[48] = 0;
  }
#endif

  unsigned long long total_mb = 0, avail_mb = 0;
  bool have_avail = false;
  // Preferred over sysinfo because MemAvailable includes cache the kernel can reclaim, while
  // freeram counts only unused pages. Values are in kB, so 16384000 becomes 16000 MB.
  if (FILE *m = fopen("/proc/meminfo", "r")) {
    char line[256];
    while (fgets(line, sizeof(line), m)) {
      unsigned long long kb;
      if (sscanf(line, "MemTotal: %llu kB", &kb) == 1)
        total_mb = kb >> 10;
      else if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        avail_mb = kb >> 10;
        have_avail = true;
      }
    }
    fclose(m);
  }
  // Fills in only the value that is missing, for instance on a kernel without a MemAvailable line.
  // The cast makes the product with mem_unit 64 bits wide where long has 32.
  if (total_mb == 0 || !have_avail) {
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
      if (total_mb == 0)
        total_mb = ((unsigned long long)si.totalram * si.mem_unit) >> 20;
      if (!have_avail)
        avail_mb = ((unsigned long long)si.freeram * si.mem_unit) >> 20;
    }
  }

  char e_version[128], e_arch[128], e_brand[128];
  json_escape_n(version, sizeof(version), e_version, sizeof(e_version));
  json_escape_n(arch, sizeof(arch), e_arch, sizeof(e_arch));
  json_escape_n(brand, sizeof(brand), e_brand, sizeof(e_brand));
  fprintf(f,
          "  \"os\": {\"platform\": \"linux\", \"version\": \"%s\", \"arch\": \"%s\", \"cpus\": %ld, "
          "\"cpu_brand\": \"%s\", \"ram_total_mb\": %llu, \"ram_avail_mb\": %llu},\n",
          e_version, e_arch, cpus, e_brand, total_mb, avail_mb);
}

// SDL returns null for a driver whose subsystem is not initialised, so a report made early shows
// "(none)".
void write_sdl_section(FILE *f) {
  SDL_version linked;
  SDL_GetVersion(&linked);
  const char *video = SDL_GetCurrentVideoDriver();
  const char *audio = SDL_GetCurrentAudioDriver();
  char e_video[64], e_audio[64];
  json_escape_n(video ? video : "(none)", 64, e_video, sizeof(e_video));
  json_escape_n(audio ? audio : "(none)", 64, e_audio, sizeof(e_audio));
  fprintf(f,
          "  \"sdl\": {\"compiled\": \"%d.%d.%d\", \"linked\": \"%d.%d.%d\", \"video_driver\": \"%s\", "
          "\"audio_driver\": \"%s\"},\n",
          SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL, linked.major, linked.minor,
          linked.patch, e_video, e_audio);
}

// The loaded modules as last listed, for naming the module of a code
// address on the crash path.
constexpr int kModuleTableSize = 128;
// base is the run-time address of the lowest loaded segment, and size reaches to the end of the
// highest, gaps included. The path is cut at 255 bytes.
struct ModuleEntry {
  uint64_t base;
  uint64_t size;
  char path[256];
};
ModuleEntry s_modules[kModuleTableSize];
int s_module_count = 0;

// The sections that need the C library to gather (build, os, sdl,
// modules), formatted ahead of any crash. s_sections_len is 0 while they
// are rewritten.
constexpr size_t kSectionsSize = 300000;
char s_sections[kSectionsSize];
volatile size_t s_sections_len = 0;

// count is the number of entries put in the JSON text (at most 256). It can run ahead of
// s_module_count, which stops at kModuleTableSize.
struct ModuleWalk {
  FILE *f;
  int count;
};

// Called by dl_iterate_phdr once per loaded object. Returning 0 goes on to the next object,
// anything else ends the walk.
int module_callback(struct dl_phdr_info *info, size_t, void *data) {
  ModuleWalk *w = (ModuleWalk *)data;
  if (w->count >= 256)
    return 1;
  // Segments at 0x0 of 0x1000 bytes and at 0x2000 of 0x500 bytes give lo 0 and hi 0x2500. These
  // are offsets within the image; dlpi_addr is added later to get real addresses.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD)
      continue;
    if (ph.p_vaddr < lo)
      lo = ph.p_vaddr;
    if (ph.p_vaddr + ph.p_memsz > hi)
      hi = ph.p_vaddr + ph.p_memsz;
  }
  // lo is unchanged when the object has no loadable segment: it covers no addresses, so it is left
  // out and the walk goes on.
  if (lo == UINT64_MAX)
    return 0;
  const char *name = info->dlpi_name;
  char self[1024];
  if (!name || !name[0]) {
    // The first entry is the program itself, listed without a name.
    std::string exe = platform_exe_path();
    copy_cut(self, sizeof(self), exe.c_str());
    name = self;
  }
  // Once the table is full, further modules still reach the JSON text but can no longer be found
  // by host_report_module_of.
  if (s_module_count < kModuleTableSize) {
    ModuleEntry &m = s_modules[s_module_count++];
    m.base = info->dlpi_addr + lo;
    m.size = hi - lo;
    copy_cut(m.path, sizeof m.path, name);
  }
  char e_path[1024];
  json_escape_n(name, 1024, e_path, sizeof(e_path));
  fprintf(w->f, "%s    {\"base\": %llu, \"size\": %llu, \"path\": \"%s\"}", w->count ? ",\n" : "",
          (unsigned long long)(info->dlpi_addr + lo), (unsigned long long)(hi - lo), e_path);
  w->count++;
  return 0;
}

// "%Y%m%d_%H%M%S" in UTC; safe on the crash path.
void utc_stamp(char *out) {
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
    // Eight bytes: the seven letters and the terminator.
    memcpy(out, "unknown", 8);
    return;
  }
  safe_utc_text((int64_t)ts.tv_sec, false, out);
}

}  // namespace

size_t host_report_json_escape(const char *text, char *out, size_t out_size) {
  return json_escape_n(text, SIZE_MAX, out, out_size);
}

void host_report_set_clock(uint64_t (*now_ms)(void)) { s_clock = now_ms; }

// A null argument keeps the current name. The names are copied out under the lock and used after
// it is released, because host_report_breadcrumb and host_report_refresh_sections take the same
// lock. The refresh at the end gives the crash path prepared sections from start-up on.
void host_report_init(const char *game_name, const char *build_version) {
  char game[sizeof(s_game_name)], version[sizeof(s_build_version)];
  {
    std::lock_guard<std::mutex> g(s_lock);
    if (game_name)
      copy_cut(s_game_name, sizeof(s_game_name), game_name);
    if (build_version)
      copy_cut(s_build_version, sizeof(s_build_version), build_version);
    memcpy(game, s_game_name, sizeof(game));
    memcpy(version, s_build_version, sizeof(version));
  }
  host_report_breadcrumb("host_report: %s %s", game, version);
  host_report_refresh_sections();
}

// Formatting happens before the lock is taken, to keep the locked part short. A null or failing
// format still records an entry, with empty text. The result is that of the last fflush: 0 on
// success.
int host_report_breadcrumb(const char *fmt, ...) {
  char msg[kHostReportMsgSize];
  va_list ap;
  va_start(ap, fmt);
  int n = fmt ? vsnprintf(msg, sizeof(msg), fmt, ap) : -1;
  va_end(ap);
  if (n < 0)
    msg[0] = 0;
  uint32_t t;
  {
    std::lock_guard<std::mutex> g(s_lock);
    int64_t now = (int64_t)report_now_ms();
    // The first breadcrumb defines time zero, so its own t_ms is 0.
    if (!s_have_base) {
      s_base_ms = now;
      s_have_base = true;
    }
    // Milliseconds in 32 bits wrap after about 49 days. A value of 12345 prints as "+12.345s".
    t = (uint32_t)(now - s_base_ms);
    Breadcrumb &b = s_ring[s_write_count % kHostReportRingSize];
    b.t_ms = t;
    copy_cut(b.text, sizeof(b.text), msg);
    s_write_count++;
  }
  fprintf(stderr, "[host +%u.%03us] %s\n", t / 1000, t % 1000, msg);
  fflush(stdout);
  return fflush(stderr);
}

// The flag is set after the text, so whoever sees it set finds a message in s_fatal. A later fatal
// replaces an earlier one. The lock is released before the breadcrumb, which takes it again.
void host_report_fatal(const char *message) {
  const char *m = message ? message : "(null)";
  {
    std::lock_guard<std::mutex> g(s_lock);
    copy_cut(s_fatal, sizeof(s_fatal), m);
    s_fatal_recorded = true;
  }
  host_report_breadcrumb("FATAL: %s", m);
}

int host_report_has_fatal(void) { return s_fatal_recorded ? 1 : 0; }

void host_report_set_output_directory(const char *directory) {
  if (!directory || !directory[0])
    return;
  std::lock_guard<std::mutex> g(s_lock);
  copy_cut(s_output_dir, sizeof(s_output_dir), directory);
}

uint32_t host_report_write_count(void) {
  std::lock_guard<std::mutex> g(s_lock);
  return s_write_count;
}

// index is the entry's number since the start, not a ring slot. With a ring of 4 and 10 entries
// written, 6 to 9 can be read: 10 - 6 is 4, but 10 - 5 is 5 and entry 5 is overwritten. Testing
// index against the count first keeps the subtraction from wrapping.
bool host_report_get_breadcrumb(uint32_t index, uint32_t *t_ms, char *text, size_t text_size) {
  std::lock_guard<std::mutex> g(s_lock);
  if (index >= s_write_count || s_write_count - index > kHostReportRingSize)
    return false;
  const Breadcrumb &b = s_ring[index % kHostReportRingSize];
  if (t_ms)
    *t_ms = b.t_ms;
  if (text && text_size)
    copy_cut(text, text_size, b.text);
  return true;
}

// Builds the text in a growing memory stream and copies it to s_sections only when complete. It
// allocates and walks the loader's list, so it belongs to normal running, not to a crash handler.
void host_report_refresh_sections(void) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  if (!f)
    return;
  char e_game[128], e_version[128];
  {
    std::lock_guard<std::mutex> g(s_lock);
    json_escape_n(s_game_name, sizeof(s_game_name), e_game, sizeof(e_game));
    json_escape_n(s_build_version, sizeof(s_build_version), e_version, sizeof(e_version));
  }
  // An ELF image carries no link time stamp.
  fprintf(f, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": 0},\n", e_game,
          e_version);
  write_os_section(f);
  write_sdl_section(f);
  fprintf(f, "  \"modules\": [\n");
  // Zeroed before the module table and s_sections are rewritten: a crash in between makes
  // host_report_dump_json_to write its short sections instead of half-updated text.
  s_sections_len = 0;
  s_module_count = 0;
  ModuleWalk w{f, 0};
  dl_iterate_phdr(module_callback, &w);
  fprintf(f, "%s  ],\n", w.count ? "\n" : "");
  // text and size are final only after fclose. When the text does not fit, the length stays 0 and
  // dumps use the short form.
  if (fclose(f) == 0 && text && size < kSectionsSize) {
    memcpy(s_sections, text, size);
    s_sections_len = size;
  }
  // The stream's buffer belongs to the caller once the stream is closed.
  free(text);
}

// Comparing the difference with the size avoids computing base + size, which could overflow. The
// returned path points into s_modules, so it holds only until the next refresh. When no module
// matches, offset is left untouched.
const char *host_report_module_of(uint64_t address, uint64_t *offset) {
  for (int i = 0; i < s_module_count && i < kModuleTableSize; i++) {
    const ModuleEntry &m = s_modules[i];
    if (address >= m.base && address - m.base < m.size) {
      if (offset)
        *offset = address - m.base;
      return m.path;
    }
  }
  return nullptr;
}

// Writes a run of object members, each ending in a comma, without the enclosing braces; the caller
// must supply those and at least one more member.
void host_report_dump_json_to(SafeWriter *w) {
  // The crash path may interrupt a thread that holds the lock: try for a
  // short while, then write what needs no lock.
  bool locked = false;
  // 50 tries with pauses of 2 ms, so about a tenth of a second at most in the usual case.
  for (int i = 0; i < 50 && !locked; i++) {
    locked = s_lock.try_lock();
    if (!locked) {
      struct timespec pause = {0, 2000000};
      nanosleep(&pause, nullptr);
    }
  }
  // Read once, so the length tested is also the length written.
  const size_t sections = s_sections_len;
  if (sections) {
    sw_bytes(w, s_sections, sections);
  } else {
    sw_text(w, "  \"build\": {\"game\": ");
    sw_json_string(w, s_game_name, sizeof s_game_name, 128);
    sw_text(w, ", \"version\": ");
    sw_json_string(w, s_build_version, sizeof s_build_version, 128);
    sw_text(w, ", \"pe_timestamp\": 0},\n  \"os\": {\"platform\": \"linux\"},\n  \"sdl\": {},\n  \"modules\": [],\n");
  }
  if (locked) {
    const uint32_t count = s_write_count;
    const uint32_t shown = count < kHostReportRingSize ? count : kHostReportRingSize;
    sw_text(w, "  \"breadcrumbs\": {\"write_idx\": ");
    sw_u64(w, count);
    sw_text(w, ", \"events\": [\n");
    for (uint32_t k = 0; k < shown; k++) {
      // Oldest first: with a ring of 4 and a count of 10, shown is 4 and the slots are 2, 3, 0, 1,
      // which hold entries 6 to 9.
      const Breadcrumb &b = s_ring[(count - shown + k) % kHostReportRingSize];
      sw_text(w, "    {\"t_ms\": ");
      sw_u64(w, b.t_ms);
      sw_text(w, ", \"msg\": ");
      sw_json_string(w, b.text, sizeof(b.text), 384);
      sw_text(w, k + 1 < shown ? "},\n" : "}\n");
    }
    sw_text(w, "  ]},\n");
    if (s_fatal_recorded) {
      sw_text(w, "  \"fatal\": ");
      sw_json_string(w, s_fatal, sizeof(s_fatal), 1024);
      sw_text(w, ",\n");
    }
    s_lock.unlock();
  } else {
    // lock_busy tells a reader that the breadcrumbs could not be read, as opposed to none having
    // been recorded. The fatal message is left out too, since its text is guarded by the same
    // lock.
    sw_text(w, "  \"breadcrumbs\": {\"write_idx\": 0, \"lock_busy\": true, \"events\": []},\n");
  }
}

void host_report_dump_json(FILE *f) {
  if (!f)
    return;
  // The process is still running normally here, so the sections can be gathered afresh, including
  // modules loaded since the last refresh.
  host_report_refresh_sections();
  SafeWriter w;
  sw_init_file(&w, f);
  host_report_dump_json_to(&w);
  sw_flush(&w);
}

// No minidump is written here: the result is null whatever is passed.
const char *host_report_write_minidump(void *exception_pointers) {
  (void)exception_pointers;
  return nullptr;
}

namespace {

// "<dir>/crash_report_<stamp>[_<copy>].json" into out; false when it does not fit.
bool crash_copy_name(char *out, size_t size, const char *stamp, int copy) {
  SafeWriter w;
  sw_init_capture(&w);
  sw_text(&w, s_output_dir);
  sw_text(&w, "/crash_report_");
  sw_text(&w, stamp);
  if (copy > 1) {
    sw_char(&w, '_');
    sw_u64(&w, (uint64_t)copy);
  }
  sw_text(&w, ".json");
  // The name and its terminator must fit the caller's buffer. A capture that has filled w.buf
  // counts as too long, because its end may be missing.
  if (w.len + 1 > size || w.len + 1 >= sizeof w.buf)
    return false;
  memcpy(out, w.buf, w.len + 1);
  return true;
}

}  // namespace

// Only open, read, write and close: the crash path calls this.
const char *host_report_preserve_crash_copy(const char *report_path) {
  // Static, so the returned path outlives the call; the next successful call overwrites it. The
  // copy buffer is shared as well, so two calls must not overlap.
  static char s_copy_path[768];
  static char s_copy_buf[4096];
  if (!report_path)
    return nullptr;
  char stamp[32];
  utc_stamp(stamp);
  // Only a regular file is copied; a pipe there is never waited on.
  const int in = open(report_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0)
    return nullptr;
  struct stat st;
  // The check is made on the open descriptor, so it concerns the very file that will be read, even
  // if the name is replaced meanwhile.
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return nullptr;
  }
  // Several ends within one second each keep their own copy: the first takes
  // the plain name, the next ones "_2", "_3", ... Created exclusively, so no
  // copy ever replaces another.
  char path[768];
  int out = -1;
  // Only a name already taken leads to the next number. A name that does not fit or any other
  // error ends the search, as a new number would not help. With all 1000 names taken, out stays
  // negative and no copy is made.
  for (int copy = 1; copy <= kCrashCopiesPerSecond && out < 0; copy++) {
    if (!crash_copy_name(path, sizeof path, stamp, copy))
      break;
    out = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0 && errno != EEXIST)
      break;
  }
  if (out < 0) {
    close(in);
    return nullptr;
  }
  bool ok = true;
  for (;;) {
    // An interrupted read is simply repeated. Zero is the end of the file, and any other negative
    // result marks the copy as failed.
    const ssize_t got = read(in, s_copy_buf, sizeof s_copy_buf);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      ok = false;
    if (got <= 0)
      break;
    SafeWriter w;
    sw_init_fd(&w, out);
    sw_bytes(&w, s_copy_buf, (size_t)got);
    if (!sw_flush(&w)) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some file systems report a failed write only at close, so its result counts towards success.
  if (close(out) != 0)
    ok = false;
  if (!ok)
    return nullptr;
  copy_cut(s_copy_path, sizeof(s_copy_path), path);
  return s_copy_path;
}

void host_report_crash_test_tick(void) {
  if (s_drill == kDrillUnread) {
    const char *v = env_switch_text(kEnvCrashTest);
    if (v && v[0]) {
      copy_cut(s_drill_value, sizeof(s_drill_value), v);
      s_drill = kDrillOn;
    } else {
      s_drill = kDrillOff;
    }
  }
  if (s_drill != kDrillOn)
    return;
  // Counts ticks, not time, and fires on the 120th, which leaves the host running for a while
  // first. Testing for equality makes it fire at one count only.
  if (++s_drill_ticks != 120)
    return;
  host_report_breadcrumb("TARVEX_CRASH_TEST firing (mode=%s)", s_drill_value);
  if (strcmp(s_drill_value, "die") == 0)
    s_die("TARVEX_CRASH_TEST=die drill");
  // Any other value takes the path of a real fault: the crash hooks write the
  // report as for an unhandled exception.
  raise(SIGSEGV);
  // Reached when the signal is ignored or its handler returns; the drill must end the process
  // either way.
  abort();
}

#include "services/host_report.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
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
#include <mutex>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/env_switches.h"
#include "platform/platform.h"

// The host's fatal end (message box, fatal record, "Error: %s", exit code
// 1), registered by the host; until then the same end without a box.
[[noreturn]] static void report_die(const char *message) {
  host_report_fatal(message);
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}
static HostReportDieFn s_die = report_die;

void host_report_set_die(HostReportDieFn die) { s_die = die ? die : report_die; }

namespace {

// Copies of the report one second may keep before the next is dropped.
constexpr int kCrashCopiesPerSecond = 1000;

struct Breadcrumb {
  uint32_t t_ms;
  char text[kHostReportMsgSize];
};

char s_game_name[64] = "unknown";
char s_build_version[64] = "dev";
char s_output_dir[512] = ".";
Breadcrumb s_ring[kHostReportRingSize];
uint32_t s_write_count = 0;
int64_t s_base_ms = 0;
bool s_have_base = false;
char s_fatal[512];
bool s_fatal_recorded = false;
// Statically initialised (constexpr constructor): usable from the first
// breadcrumb and from the crash path, which only tries it.
std::mutex s_lock;
uint64_t (*s_clock)(void) = nullptr;

enum DrillState { kDrillUnread, kDrillOff, kDrillOn };
DrillState s_drill = kDrillUnread;
char s_drill_value[64];
uint32_t s_drill_ticks = 0;

uint64_t report_now_ms() { return s_clock ? s_clock() : platform_now_ms(); }

void copy_cut(char *dst, size_t dst_size, const char *src) {
  size_t n = strlen(src);
  if (n >= dst_size)
    n = dst_size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// Length of a valid UTF-8 sequence starting at p (at most avail bytes), or 0
// when the bytes there do not form one.
size_t utf8_sequence_length(const unsigned char *p, size_t avail) {
  unsigned char c = p[0];
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (avail < len)
    return 0;
  for (size_t i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// Escapes at most src_size bytes of src (stopping at a terminator).
size_t json_escape_n(const char *src, size_t src_size, char *out, size_t out_size) {
  if (!out || out_size == 0)
    return 0;
  size_t o = 0;
  const unsigned char *p = (const unsigned char *)(src ? src : "");
  size_t n = src ? strnlen(src, src_size) : 0;
  size_t i = 0;
  while (i < n) {
    char piece[8];
    size_t plen;
    size_t used = 1;
    unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      piece[0] = '\\';
      piece[1] = (char)c;
      plen = 2;
    } else if (c == '\n') {
      memcpy(piece, "\\n", 2);
      plen = 2;
    } else if (c == '\r') {
      memcpy(piece, "\\r", 2);
      plen = 2;
    } else if (c == '\t') {
      memcpy(piece, "\\t", 2);
      plen = 2;
    } else if (c < 32) {
      snprintf(piece, sizeof(piece), "\\u%04x", c);
      plen = 6;
    } else if (c < 128) {
      piece[0] = (char)c;
      plen = 1;
    } else {
      size_t seq = utf8_sequence_length(p + i, n - i);
      if (seq) {
        memcpy(piece, p + i, seq);
        plen = seq;
        used = seq;
      } else {
        // Not UTF-8: keep the byte as the Latin-1 character of that value
        // so the report stays valid JSON.
        snprintf(piece, sizeof(piece), "\\u%04x", c);
        plen = 6;
      }
    }
    if (o + plen + 6 > out_size)
      break;
    memcpy(out + o, piece, plen);
    o += plen;
    i += used;
  }
  out[o] = 0;
  return o;
}

void write_os_section(FILE *f) {
  struct utsname u;
  char version[64] = "0.0.0";
  char arch[64] = "";
  if (uname(&u) == 0) {
    unsigned v[3] = {0, 0, 0};
    const char *r = u.release;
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
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus < 0)
    cpus = 0;

  char brand[49] = "";
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    unsigned regs[12];
    for (unsigned leaf = 0; leaf < 3; leaf++)
      __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                  &regs[leaf * 4 + 3]);
    memcpy(brand, regs, 48);
    brand[48] = 0;
  }
#endif

  unsigned long long total_mb = 0, avail_mb = 0;
  bool have_avail = false;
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

struct ModuleWalk {
  FILE *f;
  int count;
};

int module_callback(struct dl_phdr_info *info, size_t, void *data) {
  ModuleWalk *w = (ModuleWalk *)data;
  if (w->count >= 256)
    return 1;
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
  char e_path[1024];
  json_escape_n(name, 1024, e_path, sizeof(e_path));
  fprintf(w->f, "%s    {\"base\": %llu, \"size\": %llu, \"path\": \"%s\"}", w->count ? ",\n" : "",
          (unsigned long long)(info->dlpi_addr + lo), (unsigned long long)(hi - lo), e_path);
  w->count++;
  return 0;
}

void utc_stamp(char *out, size_t size) {
  time_t now = time(nullptr);
  struct tm tm;
  if (now == (time_t)-1 || !gmtime_r(&now, &tm) || strftime(out, size, "%Y%m%d_%H%M%S", &tm) == 0)
    copy_cut(out, size, "unknown");
}

}  // namespace

size_t host_report_json_escape(const char *text, char *out, size_t out_size) {
  return json_escape_n(text, SIZE_MAX, out, out_size);
}

void host_report_set_clock(uint64_t (*now_ms)(void)) { s_clock = now_ms; }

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
}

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
    if (!s_have_base) {
      s_base_ms = now;
      s_have_base = true;
    }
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

void host_report_fatal(const char *message) {
  const char *m = message ? message : "(null)";
  {
    std::lock_guard<std::mutex> g(s_lock);
    copy_cut(s_fatal, sizeof(s_fatal), m);
    s_fatal_recorded = true;
  }
  host_report_breadcrumb("FATAL: %s", m);
}

int host_report_has_fatal(void) {
  std::lock_guard<std::mutex> g(s_lock);
  return s_fatal_recorded ? 1 : 0;
}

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

void host_report_dump_json(FILE *f) {
  if (!f)
    return;
  // The crash path may interrupt a thread that holds the lock: try for a
  // short while, then write what needs no lock.
  bool locked = false;
  for (int i = 0; i < 50 && !locked; i++) {
    locked = s_lock.try_lock();
    if (!locked)
      platform_sleep_ms(2);
  }

  char e_game[128], e_version[128];
  json_escape_n(s_game_name, sizeof(s_game_name), e_game, sizeof(e_game));
  json_escape_n(s_build_version, sizeof(s_build_version), e_version, sizeof(e_version));
  // An ELF image carries no link time stamp.
  fprintf(f, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": 0},\n", e_game,
          e_version);
  write_os_section(f);
  write_sdl_section(f);

  fprintf(f, "  \"modules\": [\n");
  ModuleWalk w{f, 0};
  dl_iterate_phdr(module_callback, &w);
  fprintf(f, "%s  ],\n", w.count ? "\n" : "");

  if (locked) {
    uint32_t count = s_write_count;
    uint32_t shown = count < kHostReportRingSize ? count : kHostReportRingSize;
    fprintf(f, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [\n", count);
    for (uint32_t k = 0; k < shown; k++) {
      const Breadcrumb &b = s_ring[(count - shown + k) % kHostReportRingSize];
      char e_msg[384];
      json_escape_n(b.text, sizeof(b.text), e_msg, sizeof(e_msg));
      fprintf(f, "    {\"t_ms\": %u, \"msg\": \"%s\"}%s\n", b.t_ms, e_msg, k + 1 < shown ? "," : "");
    }
    fprintf(f, "  ]},\n");
    if (s_fatal_recorded) {
      char e_fatal[1024];
      json_escape_n(s_fatal, sizeof(s_fatal), e_fatal, sizeof(e_fatal));
      fprintf(f, "  \"fatal\": \"%s\",\n", e_fatal);
    }
    s_lock.unlock();
  } else {
    fprintf(f, "  \"breadcrumbs\": {\"write_idx\": 0, \"lock_busy\": true, \"events\": []},\n");
  }
}

const char *host_report_write_minidump(void *exception_pointers) {
  (void)exception_pointers;
  return nullptr;
}

const char *host_report_preserve_crash_copy(const char *report_path) {
  static char s_copy_path[768];
  if (!report_path)
    return nullptr;
  char stamp[32];
  utc_stamp(stamp, sizeof(stamp));
  FILE *in = fopen(report_path, "rb");
  if (!in)
    return nullptr;
  // Several ends within one second each keep their own copy: the first takes
  // the plain name, the next ones "_2", "_3", ... Created exclusively, so no
  // copy ever replaces another.
  char path[768];
  FILE *out = nullptr;
  for (int copy = 1; copy <= kCrashCopiesPerSecond && !out; copy++) {
    char name[80];
    if (copy == 1)
      snprintf(name, sizeof(name), "crash_report_%s.json", stamp);
    else
      snprintf(name, sizeof(name), "crash_report_%s_%d.json", stamp, copy);
    int n = snprintf(path, sizeof(path), "%s/%s", s_output_dir, name);
    if (n < 0 || (size_t)n >= sizeof(path))
      break;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      out = fdopen(fd, "wb");
      if (!out)
        close(fd);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!out) {
    fclose(in);
    return nullptr;
  }
  char buf[4096];
  size_t got;
  bool ok = true;
  while ((got = fread(buf, 1, sizeof(buf), in)) > 0) {
    if (fwrite(buf, 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  if (ferror(in))
    ok = false;
  fclose(in);
  if (fclose(out) != 0)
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
  if (++s_drill_ticks != 120)
    return;
  host_report_breadcrumb("TARVEX_CRASH_TEST firing (mode=%s)", s_drill_value);
  if (strcmp(s_drill_value, "die") == 0)
    s_die("TARVEX_CRASH_TEST=die drill");
  // Any other value takes the path of a real fault: the crash hooks write the
  // report as for an unhandled exception.
  raise(SIGSEGV);
  abort();
}

#include "host/codegen_host.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/crc32.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "services/rom_image_verify.h"

#ifndef KVL_PROJECT_SOURCE_DIR
#define KVL_PROJECT_SOURCE_DIR ""
#endif

int recomp_launcher_relaunch_exe(char *buffer, size_t capacity);

namespace fs = std::filesystem;

namespace {

constexpr const char *kStepName = "tarvex generate";
constexpr const char *kPackAsset = "cmake-clang-v1-linux-x64.zip";
constexpr const char *kHelperName = "recomp_deferred_rebuild.sh";
constexpr const char *kLogName = "tarvex_rebuild.log";
constexpr const char *kDirtyHint =
    "Files in this folder are dated in the future (zip from another time zone). In this folder run: find . -exec "
    "touch {} +";
constexpr size_t kToolsErrCap = 57;  // 56 characters
constexpr int kErrRing = 6;
constexpr size_t kErrLine = 200;

// ---- Module state ----
bool g_ready;
bool g_relaunch_is_helper;
char g_display[128];
char g_cfg_dir[256];
char g_out_dir[256];
char g_probe[256];
char g_cmake_target[256];
char g_exe_dir[1100];
char g_project_root[1024];
char g_cli_path[1100];
char g_build_dir[1100];
char g_exe_path[1100];
char g_helper_path[1100];
char g_toolchain_root[1100];
char g_cmake[512];
char g_python[512];
char g_ninja[512];
FILE *g_step_log;
char g_step_log_path[1400];
std::string g_step_hint;
char g_step_errs[kErrRing][kErrLine];
int g_step_err_n;   // remembered lines (up to kErrRing)
int g_step_err_at;  // slot of the next line
char g_last_rom[1100];
// The remembered configuration (its texts copied, defaults filled in).
struct Remembered {
  std::string root_var, build_var, setup_var, script, marker, built_tree, exe_name, crc32, sha256, build_name;
} g_cfg;

const char *or_default(const char *v, const char *d) { return v && *v ? v : d; }

template <size_t N>
bool copy_to(char (&dst)[N], const char *src) {
  const size_t n = strlen(src);
  if (n >= N) {
    dst[0] = 0;
    return false;
  }
  memcpy(dst, src, n + 1);
  return true;
}

void copy_out(char *dst, size_t cap, const char *src) {
  if (dst && cap) snprintf(dst, cap, "%s", src ? src : "");
}

void fail_text(char *err, size_t cap, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void fail_text(char *err, size_t cap, const char *fmt, ...) {
  if (!err || !cap) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(err, cap, fmt, ap);
  va_end(ap);
}

void progress_to(LauncherProgressFn cb, void *user, float fraction, const char *text) {
  if (cb) cb(user, fraction, text);
}

// a + "/" + b (no separator when a is empty or ends in one); false when the
// result does not fit.
bool join(char *dst, size_t cap, const char *a, const char *b) {
  const size_t la = strlen(a);
  const bool sep = la > 0 && a[la - 1] != '/' && a[la - 1] != '\\';
  const int n = snprintf(dst, cap, "%s%s%s", a, sep ? "/" : "", b);
  if (n < 0 || (size_t)n >= cap) {
    if (cap) dst[0] = 0;
    return false;
  }
  return true;
}

std::string join_s(const std::string &a, const char *b) {
  if (a.empty()) return b;
  const char last = a.back();
  return a + (last == '/' || last == '\\' ? "" : "/") + b;
}

bool is_file(const std::string &p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}
bool is_dir(const std::string &p) { return !p.empty() && platform_is_directory(p); }

const char *env_text(const char *name) {
  const char *v = platform_getenv(name);
  return v && *v ? v : nullptr;
}

// ---- Project tree ----

bool looks_like_project_root(const char *dir) {
  char a[1100], b[1100];
  return join(a, sizeof a, dir, g_cfg.script.c_str()) && is_file(a) &&
         join(b, sizeof b, dir, g_cfg.marker.c_str()) && is_file(b);
}

// The path without its trailing separators and last component, or ".".
std::string parent_of(const std::string &dir) {
  size_t end = dir.size();
  while (end > 1 && (dir[end - 1] == '/' || dir[end - 1] == '\\')) end--;
  size_t cut = end;
  while (cut > 0 && dir[cut - 1] != '/' && dir[cut - 1] != '\\') cut--;
  if (cut == 0) return ".";
  size_t keep = cut;
  while (keep > 1 && (dir[keep - 1] == '/' || dir[keep - 1] == '\\')) keep--;
  return dir.substr(0, keep);
}

bool search_upward(const std::string &start) {
  std::string dir = start;
  for (int i = 0; i < 8 && !dir.empty(); i++) {
    if (looks_like_project_root(dir.c_str())) return copy_to(g_project_root, dir.c_str());
    const std::string up = parent_of(dir);
    if (up == dir) break;
    dir = up;
  }
  return false;
}

bool discover_project_root() {
  g_project_root[0] = 0;
  const char *var = env_text(g_cfg.root_var.c_str());
  if (var && looks_like_project_root(var)) return copy_to(g_project_root, var);
  if (!g_cfg.built_tree.empty() && looks_like_project_root(g_cfg.built_tree.c_str()))
    return copy_to(g_project_root, g_cfg.built_tree.c_str());
  char cwd[1024];
  if (getcwd(cwd, sizeof cwd) && cwd[0] && search_upward(cwd)) return true;
  return g_exe_dir[0] && search_upward(g_exe_dir);
}

// ---- Toolchain ----

bool pack_has_cmake(const std::string &dir) { return is_file(join_s(dir, "bin/cmake")); }

std::string resolve_pack_under(const std::string &dir) {
  for (const char *sub : {"latest", "offline"}) {
    const std::string p = join_s(dir, sub);
    if (pack_has_cmake(p)) return p;
  }
  std::vector<std::string> names;
  if (!platform_list_dir(dir, &names)) return "";
  for (const std::string &n : names) {
    if (n.empty() || n[0] == '.') continue;
    const std::string p = join_s(dir, n.c_str());
    if (is_dir(p) && pack_has_cmake(p)) return p;
  }
  return "";
}

std::string pack_in(const std::string &dir) {
  if (!is_dir(dir)) return "";
  return pack_has_cmake(dir) ? dir : resolve_pack_under(dir);
}

// The cache bases in order, each only when its variable is set.
std::vector<std::string> cache_bases() {
  std::vector<std::string> out;
  if (const char *v = env_text("VELMORA_TOOLCHAIN_CACHE")) out.push_back(v);
  if (const char *v = env_text("VELMORA_DATA_HOME")) out.push_back(join_s(v, "toolchains/cmake-clang-v1"));
  if (const char *v = env_text("LOCALAPPDATA")) out.push_back(join_s(v, "velmora/toolchains/cmake-clang-v1"));
  if (const char *v = env_text("XDG_DATA_HOME")) out.push_back(join_s(v, "velmora/toolchains/cmake-clang-v1"));
  if (const char *v = env_text("HOME")) out.push_back(join_s(v, ".local/share/velmora/toolchains/cmake-clang-v1"));
  return out;
}

std::string resolve_toolchain_root() {
  std::string p;
  if (const char *v = env_text("VELMORA_TOOLCHAIN_DIR")) p = pack_in(v);
  if (p.empty() && g_exe_dir[0]) p = pack_in(join_s(g_exe_dir, "toolchain"));
  if (p.empty() && g_project_root[0]) p = pack_in(join_s(g_project_root, "toolchain"));
  for (const std::string &base : cache_bases()) {
    if (!p.empty()) break;
    p = pack_in(base);
  }
  return p;
}

void path_prepend(const std::string &dir) {
  const char *old = platform_getenv("PATH");
  if (old && strstr(old, dir.c_str())) return;
  platform_setenv("PATH", (dir + ":" + (old ? old : "")).c_str());
}

// The pack's tools come first for this process and everything it starts.
void activate_toolchain(const std::string &pack) {
  path_prepend(join_s(pack, "bin"));
  for (const char *sub : {"python/bin", "python"}) {
    const std::string d = join_s(pack, sub);
    if (is_dir(d)) path_prepend(d);
  }
  platform_setenv("VELMORA_TOOLCHAIN_DIR", pack.c_str());
  const std::string cc = join_s(pack, "bin/clang"), cxx = join_s(pack, "bin/clang++");
  if (is_file(cc)) platform_setenv("CC", cc.c_str());
  if (is_file(cxx)) platform_setenv("CXX", cxx.c_str());
  const std::string sdl = join_s(pack, "deps/lib/cmake/SDL3");
  if (is_dir(sdl)) platform_setenv("SDL3_DIR", sdl.c_str());
  if (is_file(join_s(pack, "deps/include/zlib.h"))) platform_setenv("ZLIB_ROOT", join_s(pack, "deps").c_str());
  platform_setenv("PYTHONNOUSERSITE", "1");
}

template <size_t N>
bool find_tool(char (&dst)[N], const char *env_var, std::initializer_list<const char *> names) {
  if (env_var) {
    const char *v = env_text(env_var);
    if (v && is_file(v)) return copy_to(dst, v);
  }
  for (const char *n : names) {
    std::string found;
    if (platform_find_program(n, &found)) return copy_to(dst, found.c_str());
  }
  return false;
}

// CMake, Ninja, Python and the compilers: the pack's, else the PATH's.
bool resolve_tools(char *err, size_t cap) {
  char msg[kToolsErrCap];
  msg[0] = 0;
  g_cmake[0] = g_python[0] = g_ninja[0] = 0;
  const std::string pack = resolve_toolchain_root();
  copy_to(g_toolchain_root, pack.c_str());
  bool cc_found = false, cxx_found = false;
  if (!pack.empty()) {
    activate_toolchain(pack);
    copy_to(g_cmake, join_s(pack, "bin/cmake").c_str());
    for (const char *p : {"python/bin/python3", "python/python3", "python/bin/python"}) {
      const std::string cand = join_s(pack, p);
      if (is_file(cand)) {
        copy_to(g_python, cand.c_str());
        break;
      }
    }
    const std::string ninja = join_s(pack, "bin/ninja");
    if (is_file(ninja)) copy_to(g_ninja, ninja.c_str());
    cc_found = is_file(join_s(pack, "bin/clang"));
    cxx_found = is_file(join_s(pack, "bin/clang++"));
  }
  bool ok = true;
  if (!g_cmake[0] && !find_tool(g_cmake, "CMAKE", {"cmake"})) {
    snprintf(msg, sizeof msg, "cmake was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else if (!g_python[0] && !find_tool(g_python, "PYTHON", {"python3", "python"})) {
    snprintf(msg, sizeof msg, "python3 was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else if (!g_ninja[0] && !find_tool(g_ninja, nullptr, {"ninja"})) {
    snprintf(msg, sizeof msg, "ninja was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else {
    char tmp[512];
    if (!cc_found && !find_tool(tmp, nullptr, {"cc", "clang", "gcc"})) {
      snprintf(msg, sizeof msg, "No C compiler found (toolchain pack incomplete?).");
      ok = false;
    } else if (!cxx_found && !find_tool(tmp, nullptr, {"c++", "clang++", "g++"})) {
      snprintf(msg, sizeof msg, "No C++ compiler found (toolchain pack incomplete?).");
      ok = false;
    }
  }
  copy_out(err, cap, msg);
  return ok;
}

// ---- Hidden commands and archives ----

int run_quiet(const std::vector<std::string> &argv) {
  PlatformSpawnOptions o;
  o.quiet = true;
  const long pid = platform_spawn_with(argv, o);
  return pid < 0 ? -1 : platform_wait(pid);
}

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A link target that stays inside the pack when resolved from the link's
// own folder (both given relative to the pack).
bool link_stays_inside(const std::string &link_name, const std::string &target) {
  if (target.empty() || target[0] == '/' || target.find('\\') != std::string::npos) return false;
  int depth = 0;
  for (size_t i = 0; i < link_name.size(); i++)
    if (link_name[i] == '/' && i + 1 < link_name.size()) depth++;
  size_t at = 0;
  while (at <= target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      depth++;
    }
    at = end + 1;
  }
  return true;
}

// Reads the zip's central directory and checks every member before anything
// is unpacked: names relative and without "..", links stored plainly and
// pointing inside the pack.
bool check_zip_members(const std::string &zip, std::string *bad) {
  std::vector<uint8_t> z;
  if (!platform_read_file(zip, &z, (size_t)4 << 30)) {
    *bad = "(unreadable)";
    return false;
  }
  if (z.size() < 22) {
    *bad = "(no zip directory)";
    return false;
  }
  size_t eocd = std::string::npos;
  const size_t lowest = z.size() > 22 + 65535 ? z.size() - 22 - 65535 : 0;
  for (size_t i = z.size() - 22 + 1; i-- > lowest;) {
    if (le32(&z[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) {
    *bad = "(no zip directory)";
    return false;
  }
  const uint32_t count = le16(&z[eocd + 10]);
  size_t at = le32(&z[eocd + 16]);
  for (uint32_t k = 0; k < count; k++) {
    if (at + 46 > z.size() || le32(&z[at]) != 0x02014b50) {
      *bad = "(damaged zip directory)";
      return false;
    }
    const uint16_t method = le16(&z[at + 10]);
    const uint32_t csize = le32(&z[at + 20]);
    const uint16_t nlen = le16(&z[at + 28]), xlen = le16(&z[at + 30]), clen = le16(&z[at + 32]);
    const uint32_t attrs = le32(&z[at + 38]);
    const uint32_t local = le32(&z[at + 42]);
    if (at + 46 + nlen > z.size()) {
      *bad = "(damaged zip directory)";
      return false;
    }
    const std::string name((const char *)&z[at + 46], nlen);
    if (!codegen_member_name_ok(name.c_str())) {
      *bad = name;
      return false;
    }
    const bool unix_made = (le16(&z[at + 4]) >> 8) == 3;
    if (unix_made && ((attrs >> 16) & 0170000) == 0120000) {
      // A link's target is its stored data.
      bool ok = method == 0 && local + 30 <= z.size() && le32(&z[local]) == 0x04034b50;
      if (ok) {
        const size_t data = (size_t)local + 30 + le16(&z[local + 26]) + le16(&z[local + 28]);
        ok = data + csize <= z.size() &&
             link_stays_inside(name, std::string((const char *)&z[data], csize));
      }
      if (!ok) {
        *bad = name;
        return false;
      }
    }
    at += 46 + nlen + xlen + clen;
  }
  return true;
}

// After unpacking: no link anywhere in the pack may lead out of it.
bool tree_links_inside(const std::string &root) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path real = fs::weakly_canonical(it->path(), ec);
    const std::string r = real.string(), b = base.string();
    if (ec || r.compare(0, b.size(), b) != 0 || (r.size() > b.size() && r[b.size()] != '/')) return false;
  }
  return !ec;
}

bool extract_zip(const std::string &zip, const std::string &target, char *err, size_t cap) {
  if (!is_file(zip)) {
    fail_text(err, cap, "Toolchain zip not found: %s", zip.c_str());
    return false;
  }
  std::string bad;
  if (!check_zip_members(zip, &bad)) {
    fail_text(err, cap, "The toolchain zip holds an unsafe member: %s", bad.c_str());
    return false;
  }
  std::error_code ec;
  if (is_dir(target)) fs::remove_all(target, ec);
  fs::create_directories(target, ec);
  if (run_quiet({"tar", "-xf", zip, "-C", target}) != 0 && run_quiet({"unzip", "-q", zip, "-d", target}) != 0) {
    fail_text(err, cap, "Failed to extract the toolchain zip (tar/unzip).");
    return false;
  }
  if (!tree_links_inside(target)) {
    fs::remove_all(target, ec);
    fail_text(err, cap, "The toolchain zip holds a link that leads out of the pack; nothing was installed.");
    return false;
  }
  if (pack_has_cmake(target) || !resolve_pack_under(target).empty()) return true;
  fail_text(err, cap, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
  return false;
}

// ---- Release data ----

// The string value of a key in a JSON text, blanks allowed around the colon.
bool json_value_after(const std::string &text, size_t from, const char *key, std::string *out, size_t *at_out) {
  const std::string k = std::string("\"") + key + "\"";
  for (size_t at = text.find(k, from); at != std::string::npos; at = text.find(k, at + 1)) {
    size_t p = at + k.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) p++;
    if (p >= text.size() || text[p] != ':') continue;
    p++;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) p++;
    if (p >= text.size() || text[p] != '"') continue;
    std::string v;
    for (p++; p < text.size() && text[p] != '"'; p++) {
      if (text[p] == '\\' && p + 1 < text.size()) p++;
      v += text[p];
    }
    *out = v;
    if (at_out) *at_out = p;
    return true;
  }
  return false;
}

// Where the release data comes from: both settings given, the server over
// https. Without them nothing is downloaded.
bool release_api(std::string *url) {
  const char *server = env_text("TARVEX_TOOLCHAIN_SERVER");
  const char *repo = env_text("TARVEX_TOOLCHAIN_REPO");
  if (!server || !repo || strncmp(server, "https://", 8) != 0) return false;
  std::string s = server;
  while (!s.empty() && s.back() == '/') s.pop_back();
  *url = s + "/repos/" + repo + "/releases/latest";
  return true;
}

bool read_small(const std::string &path, size_t cap, std::string *out) {
  std::vector<uint8_t> b;
  if (!platform_read_file(path, &b, SIZE_MAX)) return false;
  if (b.size() > cap) b.resize(cap);
  out->assign(b.begin(), b.end());
  return true;
}

bool hex_digest(const std::string &text, uint8_t out[32]) {
  if (text.size() != 64) return false;
  for (size_t i = 0; i < 32; i++) {
    unsigned v;
    if (sscanf(text.c_str() + 2 * i, "%2x", &v) != 1 || !isxdigit((unsigned char)text[2 * i]) ||
        !isxdigit((unsigned char)text[2 * i + 1]))
      return false;
    out[i] = (uint8_t)v;
  }
  return true;
}

// Fetches the latest release's data into dl/latest.json; empty on failure.
std::string fetch_release(const std::string &dl, bool quick) {
  std::string api;
  if (!release_api(&api)) return "";
  const std::string file = join_s(dl, "latest.json");
  std::vector<std::string> argv{"curl", "-fsSL"};
  if (quick) argv.insert(argv.end(), {"--connect-timeout", "5", "--max-time", "15"});
  argv.insert(argv.end(), {"-o", file, api});
  std::string text;
  const bool ok = run_quiet(argv) == 0 && read_small(file, 8191, &text);
  std::error_code ec;
  fs::remove(file, ec);
  return ok ? text : "";
}

bool download_pack(const std::string &base, int mode, char *err, size_t cap, LauncherProgressFn cb, void *user) {
  progress_to(cb, user, 0.05f,
              mode == 2 ? "Downloading toolchain update…"
                        : "Downloading portable cmake/clang (this is large; one time per machine)…");
  const std::string dl = join_s(base, "dl");
  std::error_code ec;
  fs::create_directories(dl, ec);
  const std::string release = fetch_release(dl, false);
  // The asset's address and its published digest, from the release data.
  std::string url, digest, name;
  size_t at = 0;
  while (json_value_after(release, at, "name", &name, &at)) {
    if (name != kPackAsset) continue;
    std::string u, d;
    size_t end = release.find('}', at);
    if (json_value_after(release, at, "browser_download_url", &u, nullptr) &&
        release.find("\"browser_download_url\"", at) < end)
      url = u;
    if (json_value_after(release, at, "digest", &d, nullptr) && release.find("\"digest\"", at) < end) digest = d;
    break;
  }
  uint8_t want[32];
  if (url.compare(0, 8, "https://") != 0 || digest.compare(0, 7, "sha256:") != 0 ||
      !hex_digest(digest.substr(7), want)) {
    fail_text(err, cap, "Toolchain release data has no %s with a SHA-256 digest; nothing was downloaded.",
              kPackAsset);
    return false;
  }
  const std::string zip = join_s(dl, kPackAsset);
  fs::remove(zip, ec);
  const int rc = run_quiet({"curl", "-fsSL", "--retry", "3", "--retry-delay", "2", "-o", zip, url});
  if (rc != 0) {
    fail_text(err, cap,
              "Toolchain download failed (curl exit %lu). Check your network, or pick a cmake-clang-v1 zip you "
              "downloaded.",
              (unsigned long)(rc < 0 ? 1 : rc));
    return false;
  }
  if (!is_file(zip)) {
    copy_out(err, cap, "");
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t got[32];
  const bool read = platform_read_file(zip, &bytes, SIZE_MAX);
  if (read) sha256_compute(bytes.data(), bytes.size(), got);
  if (!read || memcmp(got, want, 32) != 0) {
    fs::remove(zip, ec);
    fail_text(err, cap, "The toolchain download did not match its published SHA-256 digest; it was deleted.");
    return false;
  }
  progress_to(cb, user, 0.70f, "Unpacking toolchain…");
  const bool ok = extract_zip(zip, join_s(base, "latest"), err, cap);
  fs::remove(zip, ec);
  return ok;
}

// ---- Generator ----

void remember_error(const char *line) {
  snprintf(g_step_errs[g_step_err_at], kErrLine, "%s", line);
  g_step_err_at = (g_step_err_at + 1) % kErrRing;
  if (g_step_err_n < kErrRing) g_step_err_n++;
}

// The k-th newest remembered line (0 the newest).
const char *error_line(int k) { return g_step_errs[((g_step_err_at - 1 - k) % kErrRing + kErrRing) % kErrRing]; }

void step_log_line(const char *line) {
  fprintf(stderr, "  %s\n", line);
  if (g_step_log) {
    fprintf(g_step_log, "%s\n", line);
    fflush(g_step_log);
  }
  if (g_step_hint.empty() && strstr(line, "still dirty after 100 tries")) g_step_hint = kDirtyHint;
  static const char *const kMarks[] = {"error", "Error", "ERROR", "FAILED", "undefined reference",
                                       "fatal", "No such file", "ninja: build stopped"};
  for (const char *m : kMarks) {
    if (strstr(line, m)) {
      remember_error(line);
      break;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

float json_pct(const char *record) {
  const char *k = strstr(record, "\"pct\"");
  if (!k) return -1.0f;
  const char *p = k + 5;
  if (*p != ':') return -1.0f;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  char *end = nullptr;
  const double v = strtod(p, &end);
  return end == p ? -1.0f : (float)v;
}

bool hex_ok(const std::string &text, size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text)
    if (hex_value(c) < 0) return false;
  return true;
}

// The identity check the generator would do, before it starts.
bool rom_matches_expected(const char *rom) {
  if (g_cfg.crc32.empty() && g_cfg.sha256.empty()) return true;
  RomImage img;
  if (!rom_image_load(rom, &img)) return false;
  bool ok = true;
  if (!g_cfg.crc32.empty()) {
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", crc32_compute(img.data, (size_t)img.length));
    ok = strcasecmp(hex, g_cfg.crc32.c_str()) == 0;
  }
  if (ok && !g_cfg.sha256.empty()) {
    uint8_t d[32];
    char hex[65];
    sha256_compute(img.data, (size_t)img.length, d);
    rom_digest_hex(d, hex);
    ok = strcasecmp(hex, g_cfg.sha256.c_str()) == 0;
  }
  rom_image_free(&img);
  return ok;
}

bool output_dir(char *dst, size_t cap) {
  if (g_out_dir[0] == '/') {
    copy_out(dst, cap, g_out_dir);
    return strlen(g_out_dir) < cap;
  }
  return join(dst, cap, g_build_dir[0] ? g_build_dir : g_project_root, g_out_dir);
}

bool run_generate(const char *rom, char *err, size_t cap, LauncherProgressFn cb, void *user) {
  char out[1400];
  if (!output_dir(out, sizeof out)) {
    fail_text(err, cap, "Failed to spawn %s.", kStepName);
    return false;
  }
  const std::vector<std::string> argv{g_python, g_cli_path, "--rom",  rom, "--config", g_cfg_dir,
                                      "--out",  out,        "--json-progress"};
  PlatformSpawnOptions o;
  o.cwd = g_project_root;
  int fd = -1;
  o.stdout_fd = &fd;
  fflush(stderr);
  const long pid = platform_spawn_with(argv, o);
  if (pid < 0) {
    fail_text(err, cap, "Failed to spawn %s.", kStepName);
    return false;
  }
  std::string line;
  auto finish_line = [&]() {
    if (!line.empty()) {
      if (line[0] == '{') {
        if (cb) codegen_handle_output_line(line.c_str(), cb, user);
      } else {
        step_log_line(line.c_str());
      }
    }
    line.clear();
  };
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; i++) {
      const char c = buf[i];
      if (c == '\r') continue;
      if (c == '\n') {
        finish_line();
        continue;
      }
      if (line.size() < 1023) line += c;  // the rest of a long line is dropped
    }
  }
  finish_line();
  close(fd);
  const int code = platform_wait(pid);
  if (code == 0) return true;
  if (code == 3) {
    copy_out(err, cap, "ROM verification failed (wrong dump).");
    return false;
  }
  std::string text;
  {
    char head[96];
    snprintf(head, sizeof head, "%s failed (exit %d).", kStepName, code);
    text = head;
  }
  if (!g_step_hint.empty() && text.size() + 8 < cap) text += "\n" + g_step_hint;
  for (int k = 0; k < 2 && k < g_step_err_n; k++) {
    if (text.size() + 8 >= cap) break;
    char l[128];
    snprintf(l, sizeof l, "\n%.120s", error_line(k));
    text += l;
  }
  if (g_step_log_path[0] && text.size() + 12 < cap) text += std::string("\nLog: ") + g_step_log_path;
  copy_out(err, cap, text.c_str());
  fprintf(stderr, "tarvex-codegen: %s failed (exit %d)\n", kStepName, code);
  if (!g_step_hint.empty()) fprintf(stderr, "tarvex-codegen: %s\n", g_step_hint.c_str());
  for (int k = g_step_err_n - 1; k >= 0; k--) fprintf(stderr, "tarvex-codegen:   %s\n", error_line(k));
  if (g_step_log_path[0]) fprintf(stderr, "tarvex-codegen: full log: %s\n", g_step_log_path);
  return false;
}

// A value of the rebuild script as one shell word: single quotes, with each
// quote of the value written as '\''. Nothing inside is expanded.
std::string sh_quote(const char *v) {
  std::string s = "'";
  for (const char *p = v; *p; p++) {
    if (*p == '\'') s += "'\\''";
    else s += *p;
  }
  return s + "'";
}

void clear_state() {
  g_ready = g_relaunch_is_helper = false;
  g_display[0] = g_cfg_dir[0] = g_out_dir[0] = g_probe[0] = g_cmake_target[0] = 0;
  g_exe_dir[0] = g_project_root[0] = g_cli_path[0] = g_build_dir[0] = g_exe_path[0] = 0;
  g_helper_path[0] = g_toolchain_root[0] = g_cmake[0] = g_python[0] = g_ninja[0] = 0;
  g_last_rom[0] = 0;
}

bool probe_missing() {
  char p[1400];
  return !join(p, sizeof p, g_build_dir[0] ? g_build_dir : g_project_root, g_probe) || !is_file(p);
}

bool force_setup() {
  const char *v = env_text(g_cfg.setup_var.c_str());
  return v && v[0] != '0';
}

}  // namespace

// ---- Applying a configuration ----

void tarvex_codegen_host_apply(RecompLauncherCConfig *c, const CodegenHostConfig *config) {
  if (!config || !config->cmake_target || !*config->cmake_target || !config->exe_name || !*config->exe_name) return;
  clear_state();
  g_cfg.root_var = or_default(config->project_root_var, "TARVEX_PROJECT_ROOT");
  g_cfg.build_var = or_default(config->build_dir_var, "TARVEX_BUILD_DIR");
  g_cfg.setup_var = or_default(config->force_setup_var, "TARVEX_FORCE_SETUP");
  g_cfg.script = or_default(config->generator_script, "tools/recomp/recomp.py");
  g_cfg.marker = or_default(config->config_marker, "generated/CMakeLists.txt");
  g_cfg.built_tree = config->built_tree ? config->built_tree : KVL_PROJECT_SOURCE_DIR;
  g_cfg.exe_name = config->exe_name;
  g_cfg.crc32 = config->expected_crc32 && hex_ok(config->expected_crc32, 8) ? config->expected_crc32 : "";
  g_cfg.sha256 = config->expected_sha256 && hex_ok(config->expected_sha256, 64) ? config->expected_sha256 : "";
  g_cfg.build_name = or_default(config->build_dir_name, "build");
  snprintf(g_display, sizeof g_display, "%s", or_default(config->display_name, "Game"));
  copy_to(g_cfg_dir, or_default(config->config_dir, "generated/config"));
  copy_to(g_out_dir, or_default(config->output_dir, "generated/tree"));
  copy_to(g_probe, or_default(config->source_probe, "generated/tree/dispatch_v2.cpp"));
  copy_to(g_cmake_target, config->cmake_target);
  if (!tarvex_exe_dir_path(".", g_exe_dir, sizeof g_exe_dir)) g_exe_dir[0] = 0;

  if (!discover_project_root()) return;
  if (!join(g_cli_path, sizeof g_cli_path, g_project_root, g_cfg.script.c_str()) || !is_file(g_cli_path)) return;
  resolve_tools(nullptr, 0);
  g_ready = true;

  const char *build_var = env_text(g_cfg.build_var.c_str());
  bool have_build = false;
  if (build_var) have_build = copy_to(g_build_dir, build_var);
  else if (g_cfg.build_name[0] == '/') have_build = copy_to(g_build_dir, g_cfg.build_name.c_str());
  else have_build = join(g_build_dir, sizeof g_build_dir, g_project_root, g_cfg.build_name.c_str());
  have_build = have_build && join(g_exe_path, sizeof g_exe_path, g_build_dir, g_cfg.exe_name.c_str());
  if (!have_build) g_build_dir[0] = g_exe_path[0] = 0;

  if (!c) return;
  c->toolchain_services = 1;
  c->toolchain_ready = host_toolchain_is_ready;
  c->toolchain_install = host_ensure_toolchain_with_progress;
  c->toolchain_update_check = host_toolchain_update_available;
  c->generate_offered = 1;
  c->generate_title = "2. Generate C sources & rebuild";
  c->generate = host_prepare_generate;
  c->generate_status = "Generating sources…";
  if (have_build) {
    c->generate_done_status = "Sources ready — building…";
    c->rebuild_label = "Generate & rebuild…";
    c->rebuild_note = config->rebuild_note ? config->rebuild_note
                                           : "Regenerates sources with the local tarvex SDK, then quits and rebuilds "
                                             "via a helper so the running executable is not replaced while it runs. "
                                             "You must legally own this ROM.";
    c->rebuild = host_rebuild_game;
    c->rebuild_offered = 1;
    c->rebuild_relaunches = 1;
    c->rebuild_status = "Scheduling rebuild…";
    c->rebuild_exit_status = "Exiting for Linux rebuild — a helper will finish the build…";
  } else {
    c->generate_done_status = "Sources generated. Rebuild manually, then relaunch.";
    c->rebuild_label = "Generate sources…";
    c->rebuild_note = config->no_build_dir_note
                          ? config->no_build_dir_note
                          : "Regenerates sources with the local tarvex SDK. CMake/build dir not found — rebuild "
                            "manually with cmake --build, then relaunch.";
  }
  const int setup = probe_missing() || force_setup() ? 1 : 0;
  c->setup_required = setup;
  c->setup_required_again = setup;
  c->rebuild_services = 1;
}

void tarvex_codegen_host_autowire(RecompLauncherCConfig *c, const char *display_name) {
  static char s_base[256];
  static char s_build[1100];
  if (!c || !tarvex_exe_basename(s_base, sizeof s_base) || !s_base[0]) return;
  static CodegenHostConfig s_config;
  s_config = CodegenHostConfig{};
  s_config.display_name = display_name;
  s_config.cmake_target = s_base;
  s_config.exe_name = s_base;
  // A program that lies in a configured build directory is rebuilt there.
  char cache[1100];
  if (tarvex_exe_dir_path("CMakeCache.txt", cache, sizeof cache) && is_file(cache) &&
      tarvex_exe_dir_path("", s_build, sizeof s_build))
    s_config.build_dir_name = s_build;
  tarvex_codegen_host_apply(c, &s_config);
}

int tarvex_codegen_host_sources_missing(const CodegenHostConfig *config) {
  if (!config || !config->cmake_target || !config->exe_name) return 0;
  RecompLauncherCConfig scratch{};
  tarvex_codegen_host_apply(&scratch, config);
  return g_ready && probe_missing() ? 1 : 0;
}

// ---- Entry points ----

int host_toolchain_is_ready() { return resolve_tools(nullptr, 0) ? 1 : 0; }

int host_ensure_toolchain_with_progress(int mode, const char *zip, char *err, size_t cap, LauncherProgressFn cb,
                                        void *user) {
  char tools_err[kToolsErrCap];
  if (resolve_tools(tools_err, sizeof tools_err) && mode != 2) return 1;
  const std::vector<std::string> bases = cache_bases();
  std::error_code ec;
  if (!bases.empty()) fs::create_directories(bases[0], ec);
  if (bases.empty() || !is_dir(bases[0])) {
    fail_text(err, cap, "No writable toolchain cache (set VELMORA_TOOLCHAIN_CACHE).");
    return 0;
  }
  const std::string &base = bases[0];
  std::string api;
  if (zip && *zip) {
    progress_to(cb, user, 0.05f, "Installing toolchain from zip…");
    if (!extract_zip(zip, join_s(base, "offline"), err, cap)) return 0;
  } else if (mode == 0 || !release_api(&api)) {
    fail_text(err, cap,
              "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
              "VELMORA_TOOLCHAIN_DIR. (%s)%s",
              tools_err, mode == 0 ? "" : " Download is off: set TARVEX_TOOLCHAIN_SERVER and TARVEX_TOOLCHAIN_REPO.");
    return 0;
  } else if (!download_pack(base, mode, err, cap, cb, user)) {
    return 0;
  }
  progress_to(cb, user, 0.95f, "Checking toolchain…");
  if (resolve_tools(tools_err, sizeof tools_err)) {
    progress_to(cb, user, 1.0f, "Toolchain ready");
    return 1;
  }
  fail_text(err, cap, "Toolchain installed but unusable: %s", tools_err);
  return 0;
}

int host_toolchain_update_available(char *installed, size_t installed_cap, char *latest, size_t latest_cap) {
  copy_out(installed, installed_cap, "");
  copy_out(latest, latest_cap, "");
  const std::string pack = resolve_toolchain_root();
  if (pack.empty()) return 0;
  activate_toolchain(pack);
  std::string text, version;
  if (!read_small(join_s(pack, "velmora-toolchain.json"), 4095, &text) ||
      !json_value_after(text, 0, "version", &version, nullptr))
    return 0;
  copy_out(installed, installed_cap, version.c_str());
  const std::vector<std::string> bases = cache_bases();
  if (bases.empty()) return 0;
  const std::string dl = join_s(bases[0], "dl");
  std::error_code ec;
  fs::create_directories(dl, ec);
  const std::string release = fetch_release(dl, true);
  std::string tag;
  if (release.empty() || !json_value_after(release, 0, "tag_name", &tag, nullptr)) return 0;
  copy_out(latest, latest_cap, tag.c_str());
  return codegen_version_newer(version.c_str(), tag.c_str());
}

int host_prepare_generate(const char *rom, char *rom_out, size_t rom_out_cap, char *err, size_t cap,
                          LauncherProgressFn cb, void *user) {
  if (!g_ready) {
    fail_text(err, cap, "Local codegen tools are not available.");
    return 0;
  }
  if (!rom || !*rom) {
    fail_text(err, cap, "No ROM selected.");
    return 0;
  }
  char tools_err[kToolsErrCap];
  if (!resolve_tools(tools_err, sizeof tools_err)) {
    copy_out(err, cap, tools_err);
    return 0;
  }
  g_step_hint.clear();
  g_step_err_n = g_step_err_at = 0;
  if (!g_step_log && g_build_dir[0]) {
    std::error_code ec;
    fs::create_directories(g_build_dir, ec);
    if (join(g_step_log_path, sizeof g_step_log_path, g_build_dir, kLogName)) g_step_log = platform_fopen_append(g_step_log_path);
    if (!g_step_log) g_step_log_path[0] = 0;
  }
  if (g_step_log) {
    fprintf(g_step_log, "\n==== %s ====\n", kStepName);
    fflush(g_step_log);
  }
  fprintf(stderr, "tarvex-codegen: ==== %s ====\n", kStepName);
  progress_to(cb, user, 0.02f, "Starting tarvex generate…");
  char abs_rom[1100];
  if (!tarvex_abspath(rom, abs_rom, sizeof abs_rom)) copy_to(abs_rom, rom);
  if (!rom_matches_expected(abs_rom)) {
    copy_out(err, cap, "ROM verification failed (wrong dump).");
    return 0;
  }
  if (!run_generate(abs_rom, err, cap, cb, user)) return 0;
  copy_to(g_last_rom, abs_rom);
  copy_out(rom_out, rom_out_cap, rom);
  progress_to(cb, user, 1.0f, "Generate complete");
  return 1;
}

int codegen_write_rebuild_script(const char *path, long parent_pid, char *err, size_t cap) {
  std::string s = "#!/bin/sh\n# Rebuilds the program once the running one has ended, then starts it.\n";
  char pid[32];
  snprintf(pid, sizeof pid, "%ld", parent_pid);
  const std::pair<const char *, const char *> values[] = {
      {"PARENT_PID", pid}, {"CMAKE", g_cmake},       {"BUILD_DIR", g_build_dir},    {"EXE", g_exe_path},
      {"ROOT", g_project_root}, {"TARGET", g_cmake_target}, {"TITLE", g_display}, {"PACK", g_toolchain_root},
      {"ROM", g_last_rom}, {"NINJA", g_ninja}};
  for (const auto &v : values) s += std::string(v.first) + "=" + sh_quote(v.second) + "\n";
  s += "LOG=\"$BUILD_DIR/" + std::string(kLogName) + "\"\n";
  s += R"SH(echo "Waiting for $TITLE to exit..."
while kill -0 "$PARENT_PID" 2>/dev/null; do
  case "$(sed 's/.*) //' "/proc/$PARENT_PID/stat" 2>/dev/null)" in Z*) break ;; esac
  sleep 1
done
if [ -n "$PACK" ] && [ -f "$PACK/env.sh" ]; then . "$PACK/env.sh"; fi
cd "$ROOT" || exit 1
set -- -S "$ROOT" -B "$BUILD_DIR"
if [ -n "$ROM" ]; then set -- "$@" "-DKVL_GUEST_ROM=$ROM"; fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  mkdir -p "$BUILD_DIR" && touch "$BUILD_DIR/.rebuild_now" &&
    find . -path ./build -prune -o -type f -newer "$BUILD_DIR/.rebuild_now" -exec touch {} +
  rm -f "$BUILD_DIR/.rebuild_now"
  set -- "$@" -G Ninja -DCMAKE_BUILD_TYPE=Release
  if [ -n "$NINJA" ]; then set -- "$@" "-DCMAKE_MAKE_PROGRAM=$NINJA"; fi
fi
echo Configuring...
if ! "$CMAKE" "$@"; then
  echo
  echo "Configure failed. Fix the errors above, then retry."
  exit 1
fi
echo Building...
status="$BUILD_DIR/.rebuild_status"
{ "$CMAKE" --build "$BUILD_DIR" --parallel --target "$TARGET" 2>&1; echo "$?" >"$status"; } | tee -a "$LOG"
if [ "$(cat "$status" 2>/dev/null)" != 0 ]; then
  rm -f "$status"
  echo
  echo "Build failed. Fix the errors above, then rebuild manually."
  exit 1
fi
rm -f "$status"
echo "Starting $TITLE..."
cd "$ROOT" && exec "$EXE" --launcher
)SH";
  if (!platform_atomic_write(path, s.data(), s.size())) {
    fail_text(err, cap, "Failed to write rebuild helper: %s", strerror(errno));
    return 0;
  }
  return 1;
}

int host_rebuild_game(const char *rom, char *script_out, size_t script_out_cap, char *err, size_t cap,
                      LauncherProgressFn cb, void *user) {
  g_relaunch_is_helper = false;
  if (!g_ready || !g_build_dir[0]) {
    fail_text(err, cap, "Project tree is not available.");
    return 0;
  }
  if (!resolve_tools(nullptr, 0)) {
    progress_to(cb, user, 0.02f, "Toolchain missing — fetching…");
    if (!host_ensure_toolchain_with_progress(1, nullptr, err, cap, cb, user)) return 0;
  }
  if (!g_cmake[0]) {
    fail_text(err, cap, "CMake build environment is not available.");
    return 0;
  }
  // The tree was generated from the last ROM; without one the given ROM
  // is the one to build from.
  if (!g_last_rom[0] && rom && *rom && !tarvex_abspath(rom, g_last_rom, sizeof g_last_rom)) g_last_rom[0] = 0;
  progress_to(cb, user, 0.40f, "Scheduling Linux rebuild after exit…");
  if (!join(g_helper_path, sizeof g_helper_path, g_build_dir, kHelperName)) {
    fail_text(err, cap, "Failed to form helper path.");
    return 0;
  }
  std::error_code ec;
  fs::create_directories(g_build_dir, ec);
  if (!codegen_write_rebuild_script(g_helper_path, platform_process_id(), err, cap)) return 0;
  g_relaunch_is_helper = true;
  copy_out(script_out, script_out_cap, g_helper_path);
  progress_to(cb, user, 1.0f, "Exiting so Linux can rebuild safely…");
  return 1;
}

int codegen_relaunch_start(const char *rom, long *pid_out) {
  if (pid_out) *pid_out = -1;
  char program[512];
  if (!recomp_launcher_relaunch_exe(program, sizeof program) || !program[0]) {
    fprintf(stderr, "tarvex-codegen: relaunch requested but no path\n");
    return 0;
  }
  program[sizeof program - 1] = 0;
  if (rom && *rom) {
    const std::string line = std::string(rom) + "\n";
    platform_atomic_write("rom.cfg", line.data(), line.size());
  }
  PlatformSpawnOptions o;
  o.cwd = g_project_root;
  std::vector<std::string> argv;
  if (g_relaunch_is_helper) {
    // Only the script this run wrote is ever started as the helper.
    if (strcmp(program, g_helper_path) != 0) {
      fprintf(stderr, "tarvex-codegen: relaunch requested but no path\n");
      return 0;
    }
    fprintf(stderr, "tarvex-codegen: starting deferred rebuild helper\n");
    argv = {"/bin/sh", g_helper_path};
    o.new_session = true;
  } else {
    fprintf(stderr, "tarvex-codegen: relaunching %s\n", program);
    argv = {program, "--launcher"};
  }
  fflush(stdout);
  fflush(stderr);
  const long pid = platform_spawn_with(argv, o);
  if (pid < 0) {
    fprintf(stderr, "tarvex-codegen: CreateProcess failed\n");
    return 0;
  }
  if (pid_out) *pid_out = pid;
  return 1;
}

void tarvex_codegen_host_relaunch_or_exit(const char *rom) { exit(codegen_relaunch_start(rom, nullptr) ? 0 : 1); }

// ---- Pieces ----

int codegen_version_newer(const char *installed, const char *tag) {
  const char *a = installed ? installed : "", *b = tag ? tag : "";
  if (*a == 'v' || *a == 'V') a++;
  if (*b == 'v' || *b == 'V') b++;
  if (!*a && !*b) return 0;
  for (;;) {
    unsigned long x = 0, y = 0;
    while (*a >= '0' && *a <= '9') x = x * 10 + (unsigned long)(*a++ - '0');
    while (*b >= '0' && *b <= '9') y = y * 10 + (unsigned long)(*b++ - '0');
    if (x != y) return x < y ? 1 : 0;
    if (*a == '.') a++;
    if (*b == '.') b++;
    if (!*a) return *b ? 1 : 0;
    if (!*b) return 0;
  }
}

bool codegen_json_string(const char *record, const char *key, char *out, size_t cap) {
  if (!record || !key || !out || !cap) return false;
  const std::string k = std::string("\"") + key + "\":\"";
  const char *p = strstr(record, k.c_str());
  if (!p) return false;
  p += k.size();
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < cap) out[n++] = c;
  };
  while (*p && *p != '"') {
    if (*p != '\\') {
      put(*p++);
      continue;
    }
    p++;
    const char e = *p;
    if (!e) break;
    p++;
    switch (e) {
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
      case 'u': {
        int v = 0, digits = 0;
        while (digits < 4 && hex_value(*p) >= 0) v = v * 16 + hex_value(*p++), digits++;
        put(digits == 4 && v >= 0x20 && v <= 0x7E ? (char)v : '?');
        break;
      }
      default: put(e); break;
    }
  }
  out[n] = 0;
  return true;
}

void codegen_handle_output_line(const char *line, LauncherProgressFn cb, void *user) {
  if (!line || !*line) return;
  if (line[0] != '{') {
    step_log_line(line);
    return;
  }
  char event[32], message[4096], phase[64];
  if (!codegen_json_string(line, "event", event, sizeof event)) return;
  if (!codegen_json_string(line, "message", message, sizeof message)) message[0] = 0;
  if (!strcmp(event, "phase")) {
    if (!codegen_json_string(line, "phase", phase, sizeof phase)) phase[0] = 0;
    const char *text = message[0] ? message : (phase[0] ? phase : nullptr);
    progress_to(cb, user, json_pct(line), text);
  } else if ((!strcmp(event, "log") || !strcmp(event, "error")) && message[0]) {
    step_log_line(message);
    progress_to(cb, user, -1.0f, message);
  }
}

bool codegen_member_name_ok(const char *name) {
  if (!name || !*name || name[0] == '/' || strchr(name, '\\')) return false;
  if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') return false;
  for (const char *p = name; *p; p++)
    if ((unsigned char)*p < 0x20) return false;
  const char *at = name;
  while (*at) {
    const char *end = strchr(at, '/');
    const size_t len = end ? (size_t)(end - at) : strlen(at);
    if (len == 2 && at[0] == '.' && at[1] == '.') return false;
    at += len;
    if (*at == '/') at++;
  }
  return true;
}

CodegenHostState codegen_host_state() {
  CodegenHostState s;
  s.ready = g_ready;
  s.relaunch_is_helper = g_relaunch_is_helper;
  s.project_root = g_project_root;
  s.cli_path = g_cli_path;
  s.build_dir = g_build_dir;
  s.exe_path = g_exe_path;
  s.helper_path = g_helper_path;
  s.toolchain_root = g_toolchain_root;
  s.cmake = g_cmake;
  s.python = g_python;
  s.log_path = g_step_log_path;
  s.hint = g_step_hint;
  s.error_count = g_step_err_n;
  return s;
}

void codegen_host_reset() {
  if (g_step_log) fclose(g_step_log);
  g_step_log = nullptr;
  g_step_log_path[0] = 0;
  g_step_hint.clear();
  g_step_err_n = g_step_err_at = 0;
  clear_state();
  g_cfg = Remembered{};
}

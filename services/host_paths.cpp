// The executable's path and directory, absolute paths and the ROM path cache rom.cfg.
#include "services/host_paths.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr size_t kModuleNameMax = 1024;
constexpr size_t kRomCachePathMax = 512;
// No path the host keeps is longer than 1023 bytes.
constexpr size_t kAbsPathMax = 1024;

char s_exe_override[4096];
bool s_have_override = false;
char s_run_dir[kModuleNameMax];  // empty: not pinned

// The module file name, or false when it cannot be had or does not fit.
bool module_file_name(char *out, size_t size) {
  std::string p = s_have_override ? std::string(s_exe_override) : platform_exe_path();
  if (p.empty() || p.size() >= kModuleNameMax || p.size() >= size)
    return false;
  memcpy(out, p.c_str(), p.size() + 1);
  return true;
}

// The executable's directory with its trailing separator, or "./" when it is
// unknown.
void exe_dir(char *out, size_t size) {
  char name[kModuleNameMax];
  if (module_file_name(name, sizeof(name))) {
    char *sep = strrchr(name, '/');
    char *bsep = strrchr(name, '\\');
    if (bsep && (!sep || bsep > sep))
      sep = bsep;
    if (sep) {
      sep[1] = 0;
      if (strlen(name) < size) {
        strcpy(out, name);
        return;
      }
    }
  }
  snprintf(out, size, "./");
}

bool dir_unknown(const char *dir) {
  return dir[0] == '.' && (dir[1] == '/' || dir[1] == '\\' || dir[1] == 0);
}

}  // namespace

void tarvex_exe_path_override(const char *path) {
  if (!path) {
    s_have_override = false;
    s_exe_override[0] = 0;
    return;
  }
  snprintf(s_exe_override, sizeof(s_exe_override), "%s", path);
  s_have_override = true;
}

namespace {

// The absolute form of a non-empty path: joined to the working directory
// (however long it is) when relative, then "." and ".." and repeated
// separators folded lexically, as the platform's full-path call does; the
// file need not exist. Empty when the working directory cannot be had.
std::string absolute_form(const char *path) {
  std::string work;
  if (path[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
      return "";
    work = cwd;
    free(cwd);
    if (work == "/")
      work.clear();
  }
  const char *p = path;
  while (*p) {
    while (*p == '/')
      p++;
    if (!*p)
      break;
    const char *end = strchr(p, '/');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == 1 && p[0] == '.') {
      // nothing
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      const size_t slash = work.find_last_of('/');
      work.resize(slash == std::string::npos ? 0 : slash);
    } else {
      work += '/';
      work.append(p, n);
    }
    p += n;
  }
  if (work.empty())
    work = "/";
  return work;
}

}  // namespace

int tarvex_abspath(const char *path, char *dest, size_t size) {
  if (!path || !path[0] || !dest || size == 0)
    return 0;
  const std::string full = absolute_form(path);
  if (full.empty() || full.size() >= size || full.size() >= kAbsPathMax)
    return 0;
  memcpy(dest, full.c_str(), full.size() + 1);
  return 1;
}

size_t tarvex_abspath_length(const char *path) {
  return path && path[0] ? absolute_form(path).size() : 0;
}

int tarvex_exe_path(char *dest, size_t size) {
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;
  char name[kModuleNameMax];
  if (!module_file_name(name, sizeof(name)) || strlen(name) + 1 > size)
    return 0;
  strcpy(dest, name);
  return 1;
}

int tarvex_exe_basename(char *dest, size_t size) {
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;
  char name[kModuleNameMax];
  if (!module_file_name(name, sizeof(name)))
    return 0;
  const char *base = name;
  for (const char *c = name; *c; c++)
    if (*c == '/' || *c == '\\')
      base = c + 1;
  size_t n = strlen(base);
  if (n == 0)
    return 0;
  if (n > 4 && strcasecmp(base + n - 4, ".exe") == 0)
    n -= 4;
  if (n >= size)
    return 0;
  memcpy(dest, base, n);
  dest[n] = 0;
  return 1;
}

int tarvex_exe_dir_path(const char *name, char *dest, size_t size) {
  if (!name || !dest || size == 0)
    return 0;
  char dir[kModuleNameMax];
  exe_dir(dir, sizeof(dir));
  if (dir_unknown(dir))
    return 0;
  int n = snprintf(dest, size, "%s%s", dir, name);
  if (n < 0 || (size_t)n >= size) {
    dest[0] = 0;
    return 0;
  }
  return 1;
}

int tarvex_anchor_to_exe_dir(void) {
  char dir[kModuleNameMax];
  exe_dir(dir, sizeof(dir));
  if (dir_unknown(dir))
    return 0;
  // The probe gets a fresh unique name, created exclusively: a link planted
  // in the directory can never redirect the test write.
  char probe[1024];
  int n = snprintf(probe, sizeof(probe), "%s.tarvex_write_probe.XXXXXX", dir);
  int fd = -1;
  if (n > 0 && (size_t)n < sizeof(probe))
    fd = mkostemp(probe, O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr,
            "[Launcher] Executable directory '%s' is not writable; config and saves stay in the "
            "current directory.\n",
            dir);
    return 0;
  }
  close(fd);
  unlink(probe);
  if (chdir(dir) != 0) {
    fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
    return 0;
  }
  fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
  return 1;
}

void tarvex_run_dir_set(const char *dir) {
  s_run_dir[0] = 0;
  if (!dir || !dir[0] || strlen(dir) >= sizeof(s_run_dir))
    return;
  strcpy(s_run_dir, dir);
  // "/" stays itself; any other trailing separator goes, so names join with one.
  size_t n = strlen(s_run_dir);
  while (n > 1 && s_run_dir[n - 1] == '/')
    s_run_dir[--n] = 0;
}

int tarvex_run_file_path(const char *name, char *dest, size_t size) {
  if (!name || !dest || size == 0)
    return 0;
  if (!s_run_dir[0])
    return tarvex_exe_dir_path(name, dest, size);
  const char *sep = strcmp(s_run_dir, "/") == 0 ? "" : "/";
  int n = snprintf(dest, size, "%s%s%s", s_run_dir, sep, name);
  if (n < 0 || (size_t)n >= size) {
    dest[0] = 0;
    return 0;
  }
  return 1;
}

void tarvex_rom_cache_path(char *dest, size_t size) {
  if (!dest || size == 0)
    return;
  char joined[kRomCachePathMax];
  if (tarvex_run_file_path("rom.cfg", joined, sizeof(joined)) && strlen(joined) < size) {
    strcpy(dest, joined);
    return;
  }
  snprintf(dest, size, "rom.cfg");
}

int tarvex_rom_cache_read(char *dest, size_t size) {
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;
  char path[kRomCachePathMax];
  tarvex_rom_cache_path(path, sizeof(path));
  // One line is read, so only the open needs guarding (a pipe there would
  // wait for a writer).
  FILE *f = platform_fopen_regular(path);
  if (!f)
    return 0;
  if (size < 2 || !fgets(dest, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), f)) {
    dest[0] = 0;
    fclose(f);
    return 0;
  }
  size_t n = strlen(dest);
  // A line longer than dest would come back cut, naming another file:
  // such a cache names no ROM the caller can use.
  bool whole = n > 0 && dest[n - 1] == '\n';
  if (!whole) {
    int c = fgetc(f);  // the line may end right where dest did
    if (c == '\r') c = fgetc(f);
    whole = c == EOF || c == '\n';
  }
  fclose(f);
  if (!whole) {
    dest[0] = 0;
    return 0;
  }
  while (n > 0 && (dest[n - 1] == '\r' || dest[n - 1] == '\n'))
    dest[--n] = 0;
  return n > 0 ? 1 : 0;
}

int tarvex_rom_cache_write(const char *path) {
  if (!path || !path[0])
    return 0;
  char cache[kRomCachePathMax];
  tarvex_rom_cache_path(cache, sizeof(cache));
  std::string text(path);
  text += '\n';
  // A cache that already names the ROM stays as it is: no write on every start.
  std::vector<uint8_t> now;
  if (platform_read_file(cache, &now, text.size() + 1) && now.size() == text.size() &&
      memcmp(now.data(), text.data(), text.size()) == 0)
    return 1;
  return platform_atomic_write(cache, text.data(), text.size()) ? 1 : 0;
}

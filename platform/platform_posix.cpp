// POSIX implementation of the platform layer.
//
// Sections, in file order: Clock and sleep; The executable's path; The
// atomic write (`platform_atomic_write`: temporary file, ".bak" image, write
// target through links); Reading files (regular, bounded); New files,
// folders and listings; Spawning and waiting; Programs on PATH and the
// environment; ParseBool.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

uint64_t platform_now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t platform_now_ms() { return platform_now_ns() / 1000000ull; }

uint64_t platform_cpu_time_ns() {
  rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) != 0)
    return 0;
  auto tv_ns = [](const timeval &tv) {
    return (uint64_t)tv.tv_sec * 1000000000ull + (uint64_t)tv.tv_usec * 1000ull;
  };
  return tv_ns(ru.ru_utime) + tv_ns(ru.ru_stime);
}

void platform_sleep_ms(double ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts;
  ts.tv_sec = (time_t)(ms / 1000.0);
  ts.tv_nsec = (long)((ms - (double)ts.tv_sec * 1000.0) * 1e6);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::string platform_exe_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0 || n >= (ssize_t)sizeof(buf) - 1)
    return std::string();
  buf[n] = 0;
  return std::string(buf);
}

// The directory part of a path without a trailing separator ("/" for the
// root), or `none` when the path has no separator.
static std::string dir_of(const std::string &path, const char *none) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return none;
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// Makes a new or renamed directory entry durable.
static void sync_dir_of(const std::string &path) {
  int dfd = open(dir_of(path, ".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

std::string platform_exe_dir() { return dir_of(platform_exe_path(), ""); }

static bool write_all(int fd, const void *data, size_t size) {
  const uint8_t *p = (const uint8_t *)data;
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    p += n;
    size -= (size_t)n;
  }
  return true;
}

namespace {

std::atomic<PlatformWriteHook> s_write_hook{nullptr};
std::atomic<unsigned long> s_temp_counter{0};

// The test hook's answer for a step; false fails it with EIO.
bool step_allowed(PlatformWriteStep step, const std::string &target, const std::string &temp) {
  const PlatformWriteHook hook = s_write_hook.load();
  if (!hook || hook(step, target, temp)) return true;
  errno = EIO;
  return false;
}

// The file name part of a path (all of it without a separator).
std::string base_of(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link's target as a path from here: a relative one is read from the
// link's folder, and the folder it lands in is written out in full when it
// exists, so that messages name the place the player put the file.
std::string link_target_path(const std::string &link, const std::string &text) {
  std::string joined = text;
  if (text[0] != '/') {
    const std::string dir = dir_of(link, "");
    if (!dir.empty()) joined = (dir == "/" ? "" : dir) + "/" + text;
  }
  const std::string base = base_of(joined);
  if (base.empty() || base == "." || base == "..") return joined;
  char *full = realpath(dir_of(joined, ".").c_str(), nullptr);
  if (!full) return joined;
  std::string out = full;
  free(full);
  return (out == "/" ? "" : out) + "/" + base;
}

// Creates a fresh temporary file for target (never one that is there
// already: a name left by an ended process or planted as a link is passed
// over), with the given permission bits when `mode` is set. Returns the
// descriptor, or -1.
int create_temp_for(const std::string &target, const mode_t *mode, std::string *temp) {
  for (int attempt = 0; attempt < 64; attempt++) {
    *temp = platform_temp_path_for(target);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0 && mode && fchmod(fd, *mode) != 0) {
      const int why = errno;
      close(fd);
      unlink(temp->c_str());
      errno = why;
      return -1;
    }
    return fd;
  }
  return -1;
}

// Writes the bytes to a fresh temporary file for target and commits them
// to disk; on failure nothing is left and errno tells why.
PlatformAtomicWriteResult write_temp_for(const std::string &target, const void *data, size_t size,
                                         const mode_t *mode, std::string *temp) {
  const int fd = create_temp_for(target, mode, temp);
  if (fd < 0) return kAtomicWriteCreate;
  bool ok = write_all(fd, data, size) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    const int why = errno;
    unlink(temp->c_str());
    errno = why;
    return kAtomicWriteShort;
  }
  return kAtomicWriteDone;
}

// Errors of link(2) that mean the file system makes no hard links here.
bool links_unsupported(int error) {
  return error == EPERM || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV;
}

// The old image for "<path>.bak", linked (or copied, with its mode) under a
// temporary name before the new file is published; `staged` stays empty
// when there is no old image. A ".bak" that is no regular file could never
// be replaced, so the write fails here, before anything changed.
bool stage_backup_of(const std::string &path, std::string *staged) {
  staged->clear();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  const std::string bak = path + ".bak";
  if (lstat(bak.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  for (int attempt = 0; attempt < 64; attempt++) {
    std::string temp = platform_temp_path_for(bak);
    if (link(path.c_str(), temp.c_str()) == 0) {
      *staged = temp;
      return true;
    }
    if (errno == ENOENT) return true;  // the target went away meanwhile: there is nothing to keep
    if (links_unsupported(errno)) {
      std::vector<uint8_t> bytes;
      if (!platform_read_file(path, &bytes)) return errno == ENOENT;
      if (write_temp_for(bak, bytes.data(), bytes.size(), &mode, &temp) != kAtomicWriteDone) return false;
      *staged = temp;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Once the new file is in place, the staged old image replaces the ".bak"
// in one rename, so the ".bak" is whole at every instant too. A failure
// leaves the previous ".bak" (one image older) and is no failure of the write.
void commit_backup_of(const std::string &path, const std::string &staged) {
  if (staged.empty()) return;
  if (rename(staged.c_str(), (path + ".bak").c_str()) != 0) {
    fprintf(stderr, "[files] %s.bak kept its older image: %s\n", path.c_str(), strerror(errno));
    unlink(staged.c_str());
  }
}

}  // namespace

bool platform_write_target(const std::string &path, std::string *target) {
  std::string at = path;
  for (int hop = 0; hop <= kPlatformLinkHops; hop++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    if (hop == kPlatformLinkHops) break;
    char text[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), text, sizeof text - 1);
    if (n < 0) {
      if (errno == ENOENT || errno == EINVAL) continue;  // replaced meanwhile: look again
      return false;
    }
    if (n == 0 || n >= (ssize_t)sizeof text - 1) {
      errno = ENAMETOOLONG;
      return false;
    }
    text[n] = 0;
    at = link_target_path(at, text);
  }
  errno = ELOOP;
  return false;
}

std::string platform_temp_path_for(const std::string &path) {
  char tail[64];
  snprintf(tail, sizeof tail, ".tmp-%ld-%lu", (long)getpid(), s_temp_counter.fetch_add(1) + 1);
  return path + tail;
}

bool platform_is_temp_path_of(const std::string &name, const std::string &target) {
  const std::string head = target + ".tmp-";
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return false;
  size_t dashes = 0;
  for (size_t i = head.size(); i < name.size(); i++) {
    if (name[i] == '-')
      dashes++;
    else if (name[i] < '0' || name[i] > '9')
      return false;
  }
  return dashes == 1 && name.back() != '-' && name[head.size()] != '-';
}

void platform_set_write_hook(PlatformWriteHook hook) { s_write_hook.store(hook); }

PlatformAtomicWriteResult platform_atomic_write_steps(const std::string &path, const void *data, size_t size,
                                                      bool keep_backup, PlatformAtomicWriteInfo *info) {
  PlatformAtomicWriteInfo own;
  PlatformAtomicWriteInfo &in = info ? *info : own;
  in = PlatformAtomicWriteInfo{};
  if (path.empty()) {
    errno = ENOENT;
    return kAtomicWriteCreate;
  }
  if (!platform_write_target(path, &in.target)) {
    in.target.clear();
    return kAtomicWriteCreate;
  }
  const std::string &target = in.target;
  // The file it replaces keeps its permission bits.
  struct stat st;
  mode_t mode = 0;
  const bool replaces = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (replaces) mode = st.st_mode & 07777;
  if (!step_allowed(PlatformWriteStep::kCreate, target, "")) {
    const int why = errno;
    in.temp = platform_temp_path_for(target);  // the name it would have made
    errno = why;
    return kAtomicWriteCreate;
  }
  const PlatformAtomicWriteResult written = write_temp_for(target, data, size, replaces ? &mode : nullptr, &in.temp);
  if (written != kAtomicWriteDone) return written;
  const std::string &tmp = in.temp;
  auto drop = [&](PlatformAtomicWriteResult result) {
    const int why = errno;
    unlink(tmp.c_str());
    errno = why;
    return result;
  };
  std::string staged;
  if (keep_backup && (!step_allowed(PlatformWriteStep::kBackup, target, tmp) || !stage_backup_of(target, &staged)))
    return drop(kAtomicWriteBackup);
  if (!step_allowed(PlatformWriteStep::kPublish, target, tmp) || rename(tmp.c_str(), target.c_str()) != 0) {
    const int why = errno;
    if (!staged.empty()) unlink(staged.c_str());
    errno = why;
    return drop(kAtomicWritePublish);
  }
  commit_backup_of(target, staged);
  sync_dir_of(target);
  return kAtomicWriteDone;
}

bool platform_atomic_write(const std::string &path, const void *data, size_t size, bool keep_backup) {
  return platform_atomic_write_steps(path, data, size, keep_backup) == kAtomicWriteDone;
}

int platform_open_regular(const char *path, uint64_t *size_out) {
  if (!path || !path[0]) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const int why = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = why;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int why = errno;
    close(fd);
    errno = why;
    return -1;
  }
  if (size_out)
    *size_out = (uint64_t)st.st_size;
  return fd;
}

FILE *platform_fopen_regular(const char *path, uint64_t *size_out) {
  int fd = platform_open_regular(path, size_out);
  if (fd < 0)
    return nullptr;
  FILE *f = fdopen(fd, "rb");
  if (!f) {
    const int why = errno;
    close(fd);
    errno = why;
  }
  return f;
}

FILE *platform_fopen_append(const char *path) {
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  FILE *f = fdopen(fd, "a");
  if (!f) close(fd);
  return f;
}

bool platform_read_file(const std::string &path, std::vector<uint8_t> *out, size_t max_size, bool *opened) {
  out->clear();
  uint64_t size = 0;
  int fd = platform_open_regular(path.c_str(), &size);
  if (opened)
    *opened = fd >= 0;
  if (fd < 0)
    return false;
  if (size > max_size) {
    close(fd);
    errno = EFBIG;
    return false;
  }
  // The size is only a hint (a file may grow while it is read, and some
  // report 0): read to the end, never past the cap.
  out->resize((size_t)size);
  size_t have = 0;
  bool ok = true;
  for (;;) {
    if (have == out->size()) {
      if (out->size() > max_size) {
        errno = EFBIG;
        ok = false;
        break;
      }
      const size_t room = max_size - out->size();
      size_t add = std::max<size_t>(4096, std::min<size_t>(out->size(), 1u << 20));
      if (room < add)
        add = room + 1;  // one byte past the cap tells a larger file
      out->resize(out->size() + add);
    }
    ssize_t n = read(fd, out->data() + have, out->size() - have);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ok = false;
      break;
    }
    if (n == 0)
      break;
    have += (size_t)n;
  }
  const int why = errno;
  close(fd);
  if (!ok) {
    out->clear();
    errno = why;
    return false;
  }
  out->resize(have);
  return true;
}

namespace {

struct BoundedFile {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

ssize_t bounded_read(void *cookie, char *buf, size_t size) {
  BoundedFile *b = (BoundedFile *)cookie;
  const size_t n = std::min(size, b->bytes.size() - b->position);
  memcpy(buf, b->bytes.data() + b->position, n);
  b->position += n;
  return (ssize_t)n;
}

int bounded_close(void *cookie) {
  delete (BoundedFile *)cookie;
  return 0;
}

}  // namespace

FILE *platform_fopen_bounded(const char *path, size_t max_size) {
  BoundedFile *b = new BoundedFile;
  if (!platform_read_file(path ? path : "", &b->bytes, max_size)) {
    const int why = errno;
    delete b;
    errno = why;
    return nullptr;
  }
  cookie_io_functions_t io = {bounded_read, nullptr, nullptr, bounded_close};
  FILE *f = fopencookie(b, "r", io);
  if (!f)
    delete b;
  return f;
}

bool platform_write_new_file(const std::string &path, const void *data, size_t size) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  bool ok = write_all(fd, data, size) && fsync(fd) == 0;
  if (close(fd) != 0)
    ok = false;
  if (!ok) {
    const int why = errno;
    unlink(path.c_str());
    errno = why;
    return false;
  }
  sync_dir_of(path);
  return true;
}

bool platform_file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool platform_make_dir(const std::string &path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0777) == 0) {
    sync_dir_of(path);
    return true;
  }
  return errno == EEXIST && platform_is_directory(path);
}

bool platform_rename(const std::string &from, const std::string &to) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  sync_dir_of(to);
  return true;
}

long platform_process_id() { return (long)getpid(); }

bool platform_path_component_ok(const char *name) {
  if (!name || !name[0]) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char *p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20) return false;
  return true;
}

bool platform_is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_list_dir(const std::string &dir, std::vector<std::string> *names) {
  names->clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec)
    return false;
  for (const auto &e : it)
    names->push_back(e.path().filename().string());
  std::sort(names->begin(), names->end());
  return true;
}

static std::vector<char *> argv_ptrs(const std::vector<std::string> &argv) {
  std::vector<char *> v;
  for (const auto &a : argv)
    v.push_back(const_cast<char *>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

long platform_spawn(const std::vector<std::string> &argv) {
  if (argv.empty())
    return -1;
  std::vector<char *> v = argv_ptrs(argv);
  pid_t pid;
  if (posix_spawnp(&pid, v[0], nullptr, nullptr, v.data(), environ) != 0)
    return -1;
  return (long)pid;
}

long platform_spawn_file(const std::string &path, const std::vector<std::string> &argv) {
  return platform_spawn_file_handing(path, argv, -1, nullptr);
}

long platform_spawn_file_handing(const std::string &path, const std::vector<std::string> &argv, int fd,
                                 const char *env_name) {
  const bool hand = fd >= 0;
  if (path.empty() || argv.empty() || (hand && (!env_name || !env_name[0] || strchr(env_name, '=')))) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char *> v = argv_ptrs(argv);
  // The handed descriptor goes in by a copy numbered above the standard
  // streams and kPlatformHandedFd, so the dup2 below always makes a new
  // descriptor (which starts without close-on-exec).
  int copy = -1;
  std::vector<std::string> env_texts;
  std::vector<char *> env;
  if (hand) {
    copy = fcntl(fd, F_DUPFD_CLOEXEC, kPlatformHandedFd + 1);
    if (copy < 0) return -1;
    const std::string head = std::string(env_name) + "=";
    for (char **e = environ; e && *e; e++)
      if (strncmp(*e, head.c_str(), head.size()) != 0) env_texts.emplace_back(*e);
    env_texts.push_back(head + std::to_string(kPlatformHandedFd));
    for (std::string &t : env_texts) env.push_back(t.data());
    env.push_back(nullptr);
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (hand) posix_spawn_file_actions_adddup2(&fa, copy, kPlatformHandedFd);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The new process keeps only the three standard streams (and the handed
  // descriptor).
  posix_spawn_file_actions_addclosefrom_np(&fa, hand ? kPlatformHandedFd + 1 : 3);
#endif
  pid_t pid;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, v.data(), hand ? env.data() : environ);
  posix_spawn_file_actions_destroy(&fa);
  if (copy >= 0) close(copy);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return (long)pid;
}

long platform_spawn_with(const std::vector<std::string> &argv, const PlatformSpawnOptions &options) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  int fds[2] = {-1, -1};
  if (options.stdout_fd && pipe2(fds, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (options.stdout_fd)
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (options.quiet) {
    if (!options.stdout_fd)
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!options.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (options.new_session)
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char *> v = argv_ptrs(argv);
  pid_t pid;
  const int rc = posix_spawnp(&pid, v[0], &fa, &attr, v.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (options.stdout_fd)
    close(fds[1]);
  if (rc != 0) {
    if (options.stdout_fd)
      close(fds[0]);
    errno = rc;
    return -1;
  }
  if (options.stdout_fd)
    *options.stdout_fd = fds[0];
  return (long)pid;
}

int platform_wait(long pid) {
  if (pid <= 0)
    return -1;
  int status = 0;
  while (waitpid((pid_t)pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

int platform_run_capture(const std::vector<std::string> &argv, std::string *out) {
  if (argv.empty())
    return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<char *> v = argv_ptrs(argv);
  pid_t pid;
  int rc = posix_spawnp(&pid, v[0], &fa, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  if (out)
    out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    if (out)
      out->append(buf, (size_t)n);
  }
  close(fds[0]);
  return platform_wait(pid);
}

bool platform_find_program(const std::string &name, std::string *path_out) {
  if (name.empty())
    return false;
  if (name.find('/') != std::string::npos) {
    if (access(name.c_str(), X_OK) == 0) {
      if (path_out)
        *path_out = name;
      return true;
    }
    return false;
  }
  const char *path = getenv("PATH");
  if (!path)
    return false;
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos)
      end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty()) {
      std::string cand = dir + "/" + name;
      struct stat st;
      if (stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(cand.c_str(), X_OK) == 0) {
        if (path_out)
          *path_out = cand;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

const char *platform_getenv(const char *name) { return getenv(name); }

bool platform_setenv(const char *name, const char *value) {
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

bool platform_env_switch_on(const char *name) {
  const char *v = getenv(name);
  return v && v[0] && v[0] != '0';
}

static bool equals_ascii_no_case(const char *a, const char *b) {
  for (;;) {
    int ca = (unsigned char)*a++, cb = (unsigned char)*b++;
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

int ParseBool(const char *text, bool *result) {
  static const char *const kWords[8] = {"0", "1", "false", "true", "no", "yes", "off", "on"};
  for (int i = 0; i < 8; i++) {
    if (equals_ascii_no_case(text, kWords[i])) {
      bool v = (i & 1) != 0;
      if (!result) return v;
      *result = v;
      return 1;
    }
  }
  return 0;
}

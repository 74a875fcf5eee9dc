// Advisory locks with flock(2) on a directory or a lock file.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace {

std::atomic<PlatformLockHook> s_lock_hook{nullptr};

// flock, or the test hook's failure in its place.
int lock_call(int fd, int op, const std::string &path) {
  const PlatformLockHook hook = s_lock_hook.load();
  if (const int injected = hook ? hook(path) : 0) {
    errno = injected;
    return -1;
  }
  return flock(fd, op);
}

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// How long a writer waits for the folder's lock before it replaces an odd
// entry without it.
constexpr uint64_t kReplaceWaitMs = 1000;

// The folder part of a path ("." for a bare name).
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Replaces what is at a lock path that is neither a regular file nor a
// directory (a link goes, never what it names) by a fresh regular file, in
// one rename, so the name is never empty. The writers that replace take
// the folder's lock for it, and look again under it: a second one finds
// the first one's regular file, which no one ever replaces, so two writers
// never each hold a file of that name. Where the folder cannot be locked
// (no locks there, or a holder that keeps it) the rename goes ahead
// without. False when the entry could not be replaced.
bool replace_odd_entry(const std::string &path) {
  const std::string folder = folder_of(path);
  const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    const uint64_t deadline = platform_now_ms() + kReplaceWaitMs;
    while (lock_call(dfd, LOCK_EX | LOCK_NB, folder) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           platform_now_ms() < deadline)
      platform_sleep_ms(5);
  }
  bool ok = true;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    std::string fresh;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
      fresh = platform_temp_path_for(path);
      fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
    ok = fd >= 0;
    if (ok) {
      close(fd);
      ok = rename(fresh.c_str(), path.c_str()) == 0;
      const int why = errno;
      if (!ok) unlink(fresh.c_str());
      errno = why;
    }
  }
  const int why = errno;
  if (dfd >= 0) close(dfd);  // and with it the folder's lock
  errno = why;
  return ok;
}

// A directory is opened itself (a link to one is followed: a saves folder
// may live on another disk); a lock file is made when missing and never
// reached through a link. With kReplace, an entry there that is no regular
// file is replaced first.
int open_lock_target(const std::string &path, PlatformOddLockFile odd) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int attempt = 0; attempt < 4; attempt++) {
    if (odd == PlatformOddLockFile::kReplace && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
      if (!replace_odd_entry(path)) return -1;
      continue;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // another holder made it first
    }
    if (fd < 0 && errno == ELOOP && odd == PlatformOddLockFile::kReplace) continue;  // a link came meanwhile
    if (fd < 0) return -1;
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
      close(fd);
      if (stated && odd == PlatformOddLockFile::kReplace) continue;  // it came meanwhile
      errno = EINVAL;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether path still names the lock file the descriptor holds. Where an
// odd entry was replaced without the folder's lock, two writers may each
// have put a file there: a holder of one no longer at the path locks
// nothing and tries again.
bool still_named(int fd, const std::string &path) {
  struct stat held, named;
  if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return true;  // a directory
  return lstat(path.c_str(), &named) == 0 && same_file(held, named);
}

}  // namespace

PlatformFileLock::PlatformFileLock(PlatformFileLock &&other) noexcept : fd(other.fd) { other.fd = -1; }

PlatformFileLock &PlatformFileLock::operator=(PlatformFileLock &&other) noexcept {
  if (this != &other) {
    platform_unlock(this);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

PlatformFileLock::~PlatformFileLock() { platform_unlock(this); }

PlatformLockResult platform_lock(const std::string &path, PlatformLockMode mode, int wait_ms,
                                 PlatformFileLock *lock, PlatformOddLockFile odd) {
  platform_unlock(lock);
  if (path.empty()) {
    errno = ENOENT;
    return PlatformLockResult::kFailed;
  }
  const int op = mode == PlatformLockMode::kExclusive ? LOCK_EX : LOCK_SH;
  const uint64_t deadline = platform_now_ms() + (uint64_t)(wait_ms < 0 ? 0 : wait_ms);
  for (int attempt = 0;; attempt++) {
    const int fd = open_lock_target(path, odd);
    if (fd < 0) return PlatformLockResult::kFailed;
    int rc;
    if (wait_ms < 0) {
      while ((rc = lock_call(fd, op, path)) != 0 && errno == EINTR) {
      }
    } else {
      while ((rc = lock_call(fd, op | LOCK_NB, path)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
             platform_now_ms() < deadline)
        platform_sleep_ms(5);
    }
    if (rc != 0) {
      const int why = errno;
      close(fd);
      errno = why;
      return why == EWOULDBLOCK ? PlatformLockResult::kBusy : PlatformLockResult::kFailed;
    }
    if (odd == PlatformOddLockFile::kReplace && !still_named(fd, path)) {
      close(fd);
      if (attempt < 8) continue;
      errno = EAGAIN;
      return PlatformLockResult::kFailed;
    }
    lock->fd = fd;
    return PlatformLockResult::kTaken;
  }
}

bool platform_lock_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

void platform_set_lock_hook(PlatformLockHook hook) { s_lock_hook.store(hook); }
PlatformLockResult platform_lock_adopt(int fd, const std::string &path, PlatformLockMode mode,
                                       PlatformFileLock *lock) {
  platform_unlock(lock);
  struct stat held, named;
  if (fd <= 2 || fcntl(fd, F_GETFD) < 0 || fstat(fd, &held) != 0) {
    errno = EBADF;
    return PlatformLockResult::kFailed;
  }
  // The path as platform_lock opens it: a folder through a link, a lock
  // file never.
  bool same = !path.empty() && lstat(path.c_str(), &named) == 0;
  if (same && S_ISLNK(named.st_mode)) same = stat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode);
  same = same && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  if (!same) {
    // A handed folder this process does not use is let go; any other
    // descriptor is not the hand-over's and stays as it is.
    if (S_ISDIR(held.st_mode)) close(fd);
    errno = EBADF;
    return PlatformLockResult::kFailed;
  }
  const int op = mode == PlatformLockMode::kExclusive ? LOCK_EX : LOCK_SH;
  int rc;
  while ((rc = flock(fd, op | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int why = errno;
    close(fd);
    errno = why;
    return why == EWOULDBLOCK ? PlatformLockResult::kBusy : PlatformLockResult::kFailed;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // the program's own children get no copy
  lock->fd = fd;
  return PlatformLockResult::kTaken;
}

void platform_unlock(PlatformFileLock *lock) {
  if (!lock || lock->fd < 0) return;
  close(lock->fd);  // closing the only descriptor releases the lock
  lock->fd = -1;
}

bool platform_lock_held(const PlatformFileLock &lock) { return lock.fd >= 0; }

std::string platform_lock_path_for(const std::string &path) { return path + ".lock"; }

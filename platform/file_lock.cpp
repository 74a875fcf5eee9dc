// Advisory locks with flock(2) on a directory or a lock file.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace {

// A directory is opened itself (a link to one is followed: a saves folder
// may live on another disk); a lock file is made when missing and never
// reached through a link.
int open_lock_target(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int attempt = 0; attempt < 4; attempt++) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // another holder made it first
    }
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      errno = EINVAL;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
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
                                 PlatformFileLock *lock) {
  platform_unlock(lock);
  if (path.empty()) {
    errno = ENOENT;
    return PlatformLockResult::kFailed;
  }
  const int fd = open_lock_target(path);
  if (fd < 0) return PlatformLockResult::kFailed;
  const int op = mode == PlatformLockMode::kExclusive ? LOCK_EX : LOCK_SH;
  int rc;
  if (wait_ms < 0) {
    while ((rc = flock(fd, op)) != 0 && errno == EINTR) {
    }
  } else {
    const uint64_t deadline = platform_now_ms() + (uint64_t)wait_ms;
    while ((rc = flock(fd, op | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           platform_now_ms() < deadline)
      platform_sleep_ms(5);
  }
  if (rc != 0) {
    const int why = errno;
    close(fd);
    errno = why;
    return why == EWOULDBLOCK ? PlatformLockResult::kBusy : PlatformLockResult::kFailed;
  }
  lock->fd = fd;
  return PlatformLockResult::kTaken;
}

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

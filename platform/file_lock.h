// Advisory locks (flock) between processes that share a folder or a file:
// one instance per saves folder, one read-change-replace of a settings file
// at a time, one install or repair of a cache at a time. A lock is held by
// its record until it is released or the record goes, and by the system
// until the process ends however it ends, so a kill never leaves a stale
// lock behind. Two records of one process exclude each other too (each
// opens the path itself), which lets a test hold a lock against the code
// it checks.
#pragma once

#include <string>

enum class PlatformLockMode { kShared, kExclusive };

// What a lock attempt found.
enum class PlatformLockResult {
  kTaken,   // the record holds the lock
  kBusy,    // another holder kept it for the whole wait
  kFailed,  // the path could not be opened or locked (errno tells why)
};

struct PlatformFileLock {
  int fd = -1;
  PlatformFileLock() = default;
  PlatformFileLock(const PlatformFileLock &) = delete;
  PlatformFileLock &operator=(const PlatformFileLock &) = delete;
  PlatformFileLock(PlatformFileLock &&other) noexcept;
  PlatformFileLock &operator=(PlatformFileLock &&other) noexcept;
  ~PlatformFileLock();
};

// Waits for nothing, for at most wait_ms milliseconds, or for as long as
// it takes (kLockWaitForever).
constexpr int kLockTryOnce = 0;
constexpr int kLockWaitForever = -1;

// What a lock file that is no regular file (a symbolic link, dangling or
// not, a named pipe, a socket, a device) is met with: refused (kFailed,
// errno ELOOP or EINVAL), or replaced by a regular lock file of the
// locker's own, which a settings file's writers do, so that such an entry
// never blocks the file for good. Only the entry itself goes (in one
// rename, under the folder's lock, so two writers that find it together
// still lock one file): a link's target is never touched.
enum class PlatformOddLockFile { kRefuse, kReplace };

// Takes the lock on path. A directory (or a link to one) is locked itself;
// any other path is a lock file that is made when missing and never
// removed, so that every holder locks the same file. A record that already
// holds a lock releases it first. Where the file system takes no locks,
// the result is kFailed with errno telling so (platform_lock_unsupported).
PlatformLockResult platform_lock(const std::string &path, PlatformLockMode mode, int wait_ms,
                                 PlatformFileLock *lock, PlatformOddLockFile odd = PlatformOddLockFile::kRefuse);
// True for the errors of a file system that takes no advisory locks
// (ENOLCK, EOPNOTSUPP, ENOSYS), as against a lock that could not be had.
bool platform_lock_unsupported(int error);

// Tests make a lock fail as a file system would: the hook runs before each
// flock with the path being locked and answers the errno that flock then
// fails with, or 0 to let it run. Null removes it.
using PlatformLockHook = int (*)(const std::string &path);
void platform_set_lock_hook(PlatformLockHook hook);
// Takes over a descriptor another process handed on with its lock (a
// restart that keeps a folder held): fd must be an open descriptor of path
// itself (the same folder or file, by device and inode), on which the lock
// is then taken without waiting; where fd already holds it (the hand-over)
// that cannot fail. kTaken: the record holds fd. kBusy: another holder has
// the lock; fd is closed. kFailed: fd is no open descriptor of path; one of
// another folder is closed (a hand-over this process does not use), any
// other descriptor is left as it is.
PlatformLockResult platform_lock_adopt(int fd, const std::string &path, PlatformLockMode mode,
                                       PlatformFileLock *lock);
// Releases the lock (a record that holds none is left as it is). It closes
// the record's descriptor only: a lock shared with a descriptor handed to
// another process stays held there.
void platform_unlock(PlatformFileLock *lock);
bool platform_lock_held(const PlatformFileLock &lock);

// The lock file beside a settings file that its read-change-replace holds
// ("<path>.lock").
std::string platform_lock_path_for(const std::string &path);
// How long a writer of a shared settings file waits for another one.
constexpr int kSettingsLockWaitMs = 5000;

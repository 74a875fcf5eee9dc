#include "support/read_only_folder.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr uid_t kNobody = 65534;

// The raw calls change the calling thread alone; the C library's wrappers
// would change every thread of the process.
bool thread_set_effective_ids(uid_t uid, gid_t gid) {
  if (uid != 0) {
    if (syscall(SYS_setresgid, (gid_t)-1, gid, (gid_t)-1) != 0) return false;
    return syscall(SYS_setresuid, (uid_t)-1, uid, (uid_t)-1) == 0;
  }
  if (syscall(SYS_setresuid, (uid_t)-1, uid, (uid_t)-1) != 0) return false;
  return syscall(SYS_setresgid, (gid_t)-1, gid, (gid_t)-1) == 0;
}

bool chown_tree(const std::string &tree, uid_t uid, gid_t gid) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (lchown(tree.c_str(), uid, gid) != 0) return false;
  for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (lchown(it->path().c_str(), uid, gid) != 0) return false;
  return !ec;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(const std::string &folder, const std::string &tree) : folder_(folder), tree_(tree) {
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0) {
    reason_ = folder + ": " + strerror(errno);
    return;
  }
  old_mode_ = st.st_mode & 07777;
  if (geteuid() != 0) {
    if (chmod(folder.c_str(), old_mode_ & ~0222u) == 0) how_ = How::Mode;
    else reason_ = std::string("chmod: ") + strerror(errno);
    return;
  }
  // The superuser: a read-only bind mount in this thread's own namespace,
  // made private first so that nothing reaches the machine's mounts.
  if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        how_ = How::Mount;
        return;
      }
      umount2(folder.c_str(), MNT_DETACH);
    }
  }
  reason_ = std::string("no private read-only mount (") + strerror(errno) + ")";
  // Otherwise an unprivileged user that owns the scratch tree.
  if (!chown_tree(tree, kNobody, kNobody)) {
    reason_ += ", and the scratch tree cannot be handed to an unprivileged user";
    return;
  }
  if (chmod(folder.c_str(), old_mode_ & ~0222u) != 0 || !thread_set_effective_ids(kNobody, kNobody)) {
    chmod(folder.c_str(), old_mode_);
    chown_tree(tree, 0, 0);
    reason_ += ", and no unprivileged user to drop to";
    return;
  }
  how_ = How::User;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  switch (how_) {
    case How::None: break;
    case How::Mode: chmod(folder_.c_str(), old_mode_); break;
    case How::Mount: umount2(folder_.c_str(), MNT_DETACH); break;
    case How::User:
      thread_set_effective_ids(0, 0);
      chmod(folder_.c_str(), old_mode_);
      chown_tree(tree_, 0, 0);
      break;
  }
}

const char *ReadOnlyFolder::how() const {
  switch (how_) {
    case How::Mode: return "mode";
    case How::Mount: return "read-only mount";
    case How::User: return "unprivileged user";
    default: return "none";
  }
}

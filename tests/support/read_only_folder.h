// A folder that writes into it must fail for, even when the tests run as the
// superuser (as CI does), whom file modes do not stop. For an ordinary user
// the folder's mode is cleared of its write bits. For the superuser the
// calling thread moves into a private mount namespace and the folder is
// bind-mounted over itself read-only there; where that is refused (no
// CAP_SYS_ADMIN), the thread's effective user drops to an unprivileged one
// that owns the scratch tree, with the folder's mode as for an ordinary user.
// Everything is undone by the destructor (the thread keeps its private, by
// then unchanged, namespace). When nothing works, `ready()` is false and
// `reason()` says why, for the skip message.
#pragma once

#include <string>

class ReadOnlyFolder {
 public:
  // `tree` is the scratch folder that holds `folder` (its owner changes
  // only on the unprivileged-user road).
  ReadOnlyFolder(const std::string &folder, const std::string &tree);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder &) = delete;
  ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

  bool ready() const { return how_ != How::None; }
  const std::string &reason() const { return reason_; }
  // "mode", "read-only mount" or "unprivileged user".
  const char *how() const;

 private:
  enum class How { None, Mode, Mount, User };
  How how_ = How::None;
  std::string folder_, tree_, reason_;
  unsigned old_mode_ = 0755;
};

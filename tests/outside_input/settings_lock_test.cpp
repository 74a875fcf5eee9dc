// The lock beside a shared settings file as its writers meet it: an entry
// there that is no regular file (a pipe, a socket, a link, dangling or not)
// is replaced by a regular lock file and never blocks the file; a folder
// there is locked itself; where the file system takes no locks the file is
// written without one, and that is said once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "support/test_files.h"

namespace {

// The errno every flock of a ".lock" path fails with while a case runs.
int s_lock_errno = 0;
int FailLockFiles(const std::string &path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".lock") == 0 ? s_lock_errno : 0;
}

struct ScopedLockFailure {
  explicit ScopedLockFailure(int error) {
    s_lock_errno = error;
    platform_set_lock_hook(FailLockFiles);
  }
  ~ScopedLockFailure() {
    platform_set_lock_hook(nullptr);
    s_lock_errno = 0;
  }
};

struct ShortWait {
  explicit ShortWait(int ms) { ini_set_lock_wait_ms(ms); }
  ~ShortWait() { ini_set_lock_wait_ms(-1); }
};

class SettingsLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path.empty()); }
  std::string At(const std::string &name) const { return dir_.path + "/" + name; }
  TempDir dir_{"settings_lock"};
};

bool MakeSocket(const std::string &path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  strcpy(addr.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

TEST_F(SettingsLockTest, AnOddEntryAtTheLockPathIsReplacedByARegularLockFile) {
  ASSERT_TRUE(write_text_file(At("target.txt"), "the player's own file"));
  ASSERT_EQ(mkfifo(At("pipe").c_str(), 0644), 0);
  const struct {
    const char *name;
    bool (*make)(const std::string &lock, const std::string &dir);
    const char *target;  // what a link names, which must stay as it was
  } cases[] = {
      {"a named pipe", [](const std::string &l, const std::string &) { return mkfifo(l.c_str(), 0644) == 0; }, nullptr},
      {"a socket", [](const std::string &l, const std::string &) { return MakeSocket(l); }, nullptr},
      {"a dangling link",
       [](const std::string &l, const std::string &d) { return symlink((d + "/missing").c_str(), l.c_str()) == 0; },
       nullptr},
      {"a link to a file",
       [](const std::string &l, const std::string &d) { return symlink((d + "/target.txt").c_str(), l.c_str()) == 0; },
       "target.txt"},
      {"a link to a pipe",
       [](const std::string &l, const std::string &d) { return symlink((d + "/pipe").c_str(), l.c_str()) == 0; },
       "pipe"},
  };
  int i = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = At("settings" + std::to_string(i++) + ".ini");
    const std::string lock = platform_lock_path_for(file);
    ASSERT_TRUE(write_text_file(file, "[Sound]\nVolume = 80\n"));
    ASSERT_TRUE(c.make(lock, dir_.path));
    // The other lockers keep refusing such an entry.
    PlatformFileLock refused;
    EXPECT_EQ(platform_lock(lock, PlatformLockMode::kExclusive, kLockTryOnce, &refused), PlatformLockResult::kFailed);

    EXPECT_TRUE(ini_write_key(file.c_str(), "Sound", "Volume", "40"));
    EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 40\n");
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(temp_files_left(lock).empty()) << "the entry moved aside was left";
    EXPECT_EQ(read_text_file(At("target.txt")), "the player's own file");
    ASSERT_EQ(lstat(At("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(file_exists(At("missing")));

    // The new lock file is one: while another holds it, the writer waits
    // and gives up; once it is free, the write goes through it again.
    PlatformFileLock held;
    ASSERT_EQ(platform_lock(lock, PlatformLockMode::kExclusive, kLockTryOnce, &held), PlatformLockResult::kTaken);
    {
      ShortWait wait(20);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(ini_write_key(file.c_str(), "Sound", "Volume", "10"));
      testing::internal::GetCapturedStderr();
    }
    platform_unlock(&held);
    EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 40\n");
    EXPECT_TRUE(ini_write_key(file.c_str(), "Sound", "Volume", "10"));
    EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 10\n");
  }
}

// Writers that start together at a lock path holding a pipe: each of them
// may find the pipe and replace it, yet one holds the lock at a time, so
// every writer's key lands.
TEST_F(SettingsLockTest, WritersThatReplaceTheSameOddEntryTogetherAllLand) {
  constexpr int kWriters = 6;
  const std::string file = At("shared.ini");
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::remove(file.c_str());
    std::remove(platform_lock_path_for(file).c_str());
    ASSERT_EQ(mkfifo(platform_lock_path_for(file).c_str(), 0644), 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; i++) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        alarm(20);
        close(go[1]);
        char byte;
        if (read(go[0], &byte, 1) != 0) _exit(3);  // all start when the pipe closes
        const std::string key = "Key" + std::to_string(i);
        _exit(ini_write_key(file.c_str(), "Shared", key.c_str(), "1") ? 0 : 1);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = read_text_file(file);
    for (int i = 0; i < kWriters; i++)
      EXPECT_NE(text.find("Key" + std::to_string(i) + " = 1\n"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(lstat(platform_lock_path_for(file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(temp_files_left(platform_lock_path_for(file)).empty());
  }
}

// A folder at the lock path is locked itself, as a saves folder is: nothing
// is made in it, and its holder keeps a writer out.
TEST_F(SettingsLockTest, AFolderAtTheLockPathIsLockedItself) {
  const std::string file = At("config.ini");
  const std::string lock = platform_lock_path_for(file);
  ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
  EXPECT_TRUE(ini_write_key(file.c_str(), "Sound", "Volume", "40"));
  EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 40\n");
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  std::vector<std::string> names;
  ASSERT_TRUE(platform_list_dir(lock, &names));
  EXPECT_TRUE(names.empty());
  PlatformFileLock held;
  ASSERT_EQ(platform_lock(lock, PlatformLockMode::kExclusive, kLockTryOnce, &held), PlatformLockResult::kTaken);
  ShortWait wait(20);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ini_write_key(file.c_str(), "Sound", "Volume", "10"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("stayed taken for 20 ms"), std::string::npos) << err;
  EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 40\n");
}

// Where flock answers that locks are not supported, every write goes ahead
// without the lock, and the first one says so for the run; a lock that
// fails for any other reason still keeps the file as it is.
TEST_F(SettingsLockTest, WithoutLocksSettingsAreWrittenAndThatIsSaidOnce) {
  for (int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(error));
    ScopedLockFailure no_locks(error);
    ini_forget_unlocked_notice();
    const std::string a = At("a" + std::to_string(error) + ".ini"), b = At("b" + std::to_string(error) + ".ini");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ini_write_key(a.c_str(), "Sound", "Volume", "40"));  // a file made
    EXPECT_TRUE(ini_write_key(a.c_str(), "Sound", "Volume", "30"));  // a key changed
    EXPECT_TRUE(ini_write_key(b.c_str(), "KeyMap", "Turbo", "F5"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text_file(a), "[Sound]\nVolume = 30\n");
    EXPECT_EQ(read_text_file(b), "[KeyMap]\nTurbo = F5\n");
    EXPECT_EQ(count_of(err, "\n"), 1u) << err;
    EXPECT_EQ(err, "[settings] " + a + ".lock cannot be locked here (" + strerror(error) +
                       "): settings files are written without their lock, so a change another program makes to "
                       "one at the same moment may be lost\n");
    // Every other locker is told why (the saves folder's says so itself).
    PlatformFileLock other;
    EXPECT_EQ(platform_lock(At("x.lock"), PlatformLockMode::kExclusive, kLockTryOnce, &other),
              PlatformLockResult::kFailed);
    EXPECT_TRUE(platform_lock_unsupported(errno));
  }
  ScopedLockFailure other(EIO);
  const std::string c = At("c.ini");
  ASSERT_TRUE(write_text_file(c, "[Sound]\nVolume = 80\n"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ini_write_key(c.c_str(), "Sound", "Volume", "40"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("could not be taken: " + std::string(strerror(EIO))), std::string::npos) << err;
  EXPECT_EQ(read_text_file(c), "[Sound]\nVolume = 80\n");
  EXPECT_FALSE(platform_lock_unsupported(EIO));
  EXPECT_FALSE(platform_lock_unsupported(EWOULDBLOCK));
}

}  // namespace

// The platform's atomic replace and advisory locks, as two writers or two
// instances meet them: each write's own temporary name, the old image kept
// as ".bak" by a link, the target whole at every step, and locks that one
// holder at a time gets, across processes and within one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "support/test_files.h"
#include "support/write_fault.h"

namespace {

class PlatformWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path.empty()); }
  std::string At(const std::string &name) const { return dir_.path + "/" + name; }
  TempDir dir_{"platform_write"};
};

// Two writers' temporary names never meet: a writer held between its steps
// keeps its file while another writes the same target, and neither removes
// the other's (the old fixed "<name>.tmp" had the second remove the first's).
TEST_F(PlatformWriteTest, TwoWritersOfOneTargetKeepTheirOwnTemporaryFiles) {
  const std::string target = At("config.ini");
  ASSERT_TRUE(write_text_file(target, "old\n"));
  std::string first_temp;
  bool second_ok = false;
  {
    ScopedWriteHook pause("config.ini", [&](PlatformWriteStep step, const std::string &, const std::string &temp) {
      if (step != PlatformWriteStep::kPublish || !first_temp.empty()) return true;
      first_temp = temp;
      // The other writer runs to its end while this one waits to publish.
      second_ok = platform_atomic_write(target, "second\n", 7);
      EXPECT_EQ(read_text_file(temp), "first\n") << "the other writer touched this one's file";
      return true;
    });
    EXPECT_TRUE(platform_atomic_write(target, "first\n", 6));
  }
  EXPECT_TRUE(second_ok);
  ASSERT_FALSE(first_temp.empty());
  EXPECT_NE(first_temp, target + ".tmp");
  EXPECT_TRUE(platform_is_temp_path_of(first_temp, target));
  EXPECT_FALSE(platform_is_temp_path_of(target + ".tmp", target));
  EXPECT_FALSE(platform_is_temp_path_of(target + ".tmp-1-", target));
  EXPECT_EQ(read_text_file(target), "first\n");  // the last rename wins, whole
  EXPECT_TRUE(temp_files_left(target).empty());
}

// With keep_backup the old image becomes the ".bak" by a link, after the new
// file is in place; the target is whole between every two steps, and a
// failed step changes neither file.
TEST_F(PlatformWriteTest, KeptBackupIsTheImageBeforeTheWrite) {
  const std::string target = At("save.srm");
  ASSERT_TRUE(platform_atomic_write(target, "one", 3, true));
  EXPECT_FALSE(file_exists(target + ".bak"));  // nothing to keep yet
  struct stat one;
  ASSERT_EQ(stat(target.c_str(), &one), 0);
  std::vector<std::string> between;
  {
    ScopedWriteHook watch("save.srm", [&](PlatformWriteStep, const std::string &, const std::string &) {
      between.push_back(read_text_file(target));
      return true;
    });
    ASSERT_TRUE(platform_atomic_write(target, "two", 3, true));
  }
  EXPECT_EQ(between, (std::vector<std::string>{"one", "one", "one"}));
  EXPECT_EQ(read_text_file(target), "two");
  EXPECT_EQ(read_text_file(target + ".bak"), "one");
  struct stat bak;
  ASSERT_EQ(stat((target + ".bak").c_str(), &bak), 0);
  EXPECT_EQ(bak.st_ino, one.st_ino) << "kept by a link, not a copy";

  for (PlatformWriteStep failing : {PlatformWriteStep::kCreate, PlatformWriteStep::kBackup, PlatformWriteStep::kPublish}) {
    ScopedWriteHook fault("save.srm", [failing](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(failing, step);
    });
    EXPECT_FALSE(platform_atomic_write(target, "three", 5, true));
    EXPECT_EQ(read_text_file(target), "two");
    EXPECT_EQ(read_text_file(target + ".bak"), "one");
    EXPECT_TRUE(temp_files_left(target).empty());
    EXPECT_TRUE(temp_files_left(target + ".bak").empty());
  }
  // A ".bak" that is no file cannot take the old image: nothing changes.
  ASSERT_EQ(unlink((target + ".bak").c_str()), 0);
  ASSERT_EQ(mkdir((target + ".bak").c_str(), 0755), 0);
  EXPECT_EQ(platform_atomic_write_steps(target, "three", 5, true), kAtomicWriteBackup);
  EXPECT_EQ(read_text_file(target), "two");
}

// A link planted under a name the writer might use is never followed.
TEST_F(PlatformWriteTest, APlantedLinkIsNeverWrittenThrough) {
  const std::string target = At("keybinds.ini");
  const std::string victim = At("victim");
  ASSERT_TRUE(write_text_file(victim, "untouched"));
  // Plant links under the next names this process would make.
  const std::string probe = platform_temp_path_for(target);
  const long n = strtol(probe.substr(probe.rfind('-') + 1).c_str(), nullptr, 10);
  for (long k = n + 1; k <= n + 4; k++)
    ASSERT_EQ(symlink(victim.c_str(), (target + ".tmp-" + std::to_string((long)getpid()) + "-" + std::to_string(k)).c_str()), 0);
  ASSERT_TRUE(platform_atomic_write(target, "mine", 4));
  EXPECT_EQ(read_text_file(victim), "untouched");
  EXPECT_EQ(read_text_file(target), "mine");
}

// A player's file kept elsewhere behind a chain of links is replaced where
// the last link points (the links all stay); a loop of links is refused
// with nothing changed; and the read-change-replace locks beside the linked
// file, so a writer that names that file and one that goes through the link
// exclude each other.
TEST_F(PlatformWriteTest, AChainOfLinksIsWrittenThroughAndLockedAtItsEnd) {
  ASSERT_EQ(mkdir(At("here").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(At("cloud").c_str(), 0755), 0);
  const std::string file = At("cloud/config.ini");
  ASSERT_TRUE(write_text_file(file, "[Sound]\nVolume = 80\n"));
  ASSERT_EQ(symlink("../cloud/config.ini", At("here/middle.ini").c_str()), 0);
  ASSERT_EQ(symlink("middle.ini", At("here/config.ini").c_str()), 0);
  std::string target;
  ASSERT_TRUE(platform_write_target(At("here/config.ini"), &target));
  EXPECT_EQ(target, file);
  const std::string seventy = "[Sound]\nVolume = 70\n";
  ASSERT_TRUE(platform_atomic_write(At("here/config.ini"), seventy.data(), seventy.size()));
  EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 70\n");
  struct stat st;
  ASSERT_EQ(lstat(At("here/config.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(At("here/middle.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // The lock of the file itself holds off a writer that goes through the link.
  PlatformFileLock other;
  ASSERT_EQ(platform_lock(platform_lock_path_for(file), PlatformLockMode::kExclusive, kLockTryOnce, &other),
            PlatformLockResult::kTaken);
  ini_set_lock_wait_ms(20);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ini_write_key(At("here/config.ini").c_str(), "Sound", "Volume", "60"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 70\n");
  platform_unlock(&other);
  EXPECT_TRUE(ini_write_key(At("here/config.ini").c_str(), "Sound", "Volume", "60"));
  ini_set_lock_wait_ms(-1);
  EXPECT_EQ(read_text_file(file), "[Sound]\nVolume = 60\n");
  EXPECT_FALSE(file_exists(At("here/config.ini.lock")));
  ASSERT_EQ(lstat(At("here/config.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A loop: refused, and neither link changed.
  ASSERT_EQ(symlink("loop-b", At("here/loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", At("here/loop-b").c_str()), 0);
  EXPECT_EQ(platform_atomic_write_steps(At("here/loop-a"), "x", 1), kAtomicWriteCreate);
  EXPECT_EQ(errno, ELOOP);
  ASSERT_EQ(lstat(At("here/loop-a").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(temp_files_left(At("here/loop-a")).empty());
}

// One holder at a time, across processes (a child holds the lock) and within
// one process (two records); a bounded wait gives up; a lock held by a killed
// process is free again; a directory locks itself, and a lock file is never
// reached through a link or a pipe.
TEST_F(PlatformWriteTest, LocksHaveOneHolderAtATime) {
  const std::string folder = At("saves");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PlatformFileLock held;
    const bool ok = platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &held) == PlatformLockResult::kTaken;
    if (write(ready[1], ok ? "1" : "0", 1) != 1) _exit(2);
    pause();  // until the parent kills it
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, '1');
  PlatformFileLock mine;
  EXPECT_EQ(platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &mine), PlatformLockResult::kBusy);
  EXPECT_EQ(platform_lock(folder, PlatformLockMode::kShared, 50, &mine), PlatformLockResult::kBusy);
  EXPECT_FALSE(platform_lock_held(mine));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &mine), PlatformLockResult::kTaken);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));  // the folder itself, no file made in it
  std::vector<std::string> names;
  ASSERT_TRUE(platform_list_dir(folder, &names));
  EXPECT_TRUE(names.empty());

  // Within one process: a second record is another holder.
  PlatformFileLock second;
  EXPECT_EQ(platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &second), PlatformLockResult::kBusy);
  platform_unlock(&mine);
  EXPECT_EQ(platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &second), PlatformLockResult::kTaken);

  // Shared holders meet; an exclusive one waits for them.
  const std::string file_lock = platform_lock_path_for(At("config.ini"));
  PlatformFileLock a, b, c;
  EXPECT_EQ(platform_lock(file_lock, PlatformLockMode::kShared, kLockTryOnce, &a), PlatformLockResult::kTaken);
  EXPECT_EQ(platform_lock(file_lock, PlatformLockMode::kShared, kLockTryOnce, &b), PlatformLockResult::kTaken);
  EXPECT_EQ(platform_lock(file_lock, PlatformLockMode::kExclusive, 20, &c), PlatformLockResult::kBusy);
  EXPECT_TRUE(file_exists(At("config.ini.lock")));

  // A link or a pipe in the lock file's place is refused at once.
  ASSERT_TRUE(write_text_file(At("elsewhere"), ""));
  ASSERT_EQ(symlink(At("elsewhere").c_str(), At("linked.lock").c_str()), 0);
  EXPECT_EQ(platform_lock(At("linked.lock"), PlatformLockMode::kExclusive, kLockTryOnce, &c), PlatformLockResult::kFailed);
  ASSERT_EQ(mkfifo(At("pipe.lock").c_str(), 0644), 0);
  EXPECT_EQ(platform_lock(At("pipe.lock"), PlatformLockMode::kExclusive, kLockTryOnce, &c), PlatformLockResult::kFailed);
}

}  // namespace

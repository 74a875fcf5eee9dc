// keybinds.ini has two writers: the game's key binds store and the
// launcher's. Each saves under the file's lock over the file as it is then,
// so when one is held between its read and its rename while the other
// saves in another process, both players' keys land; with the lock held by
// someone else the launcher's save reports failure and writes nothing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/binds/keybinds.h"
#include "platform/file_lock.h"
#include "platform/ini_lines.h"
#include "services/keybinds.h"
#include "support/paused_writer.h"
#include "support/test_files.h"

namespace {

class SharedKeybinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    file = dir.path + "/keybinds.ini";
    program = dir.path + "/korvalen";
    // The game's first start writes the file both stores then share.
    testing::internal::CaptureStdout();
    keybinds_init(program.c_str());
    testing::internal::GetCapturedStdout();
    base = read_text_file(file);
    ASSERT_FALSE(base.empty());
  }
  // `base` with the row line `from` of [section] changed to `to`.
  std::string With(std::string text, const char *section, const char *from, const char *to) {
    const size_t at = text.find(from, text.find(section));
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, strlen(from), to);
    return text;
  }
  TempDir dir{"lc_shared_keys"};
  CwdGuard cwd;
  std::string file, program, base;
};

// The game binds and saves (keybinds_save), the launcher's controller page
// binds and saves (recompui_keybinds_save); either one read the file before
// the other's save landed.
bool GameSaves(int player, int row, int32_t code) {
  keybinds_init(nullptr);  // keybinds.ini in the working directory
  keybinds_set_button(player, row, code);
  return keybinds_save() == 1;
}
bool LauncherSaves(int player, int row, uint32_t code) {
  if (recompui_keybinds_init(nullptr) != 1) return false;
  recompui_keybinds_set_button(player, row, code);
  return recompui_keybinds_save() == 1;
}

TEST_F(SharedKeybinds, TheGameAndTheLauncherSavingInterleavedKeepBothKeys) {
  enum { kA = 0, kB = 1, kX = 2, kY = 3 };
  struct Case {
    const char *name;
    PlatformWriteStep step;
    bool (*held)();
    bool (*other)();
    const char *section;
    const char *from1, *to1, *from2, *to2;
  };
  const Case cases[] = {
      {"the game held before its rename, the launcher in another process", PlatformWriteStep::kPublish,
       [] { return GameSaves(1, kB, SDL_SCANCODE_K); }, [] { return LauncherSaves(1, kA, SDL_SCANCODE_J); },
       "[player1]", "b       = Z", "b       = K", "a       = X", "a       = J"},
      {"the launcher held before its temporary file, the game in another process", PlatformWriteStep::kCreate,
       [] { return LauncherSaves(2, kX, SDL_SCANCODE_M); }, [] { return GameSaves(2, kY, SDL_SCANCODE_N); },
       "[player2]", "x       = S", "x       = M", "y       = A", "y       = N"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_text_file(file, base));
    testing::internal::CaptureStdout();
    bool held_ok = false;
    const InterleaveResult r = run_interleaved(
        file, c.step, [&] { held_ok = c.held(); }, [&] { return c.other() ? 0 : 1; });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.paused);
    EXPECT_TRUE(r.child_waited);
    EXPECT_TRUE(held_ok);
    EXPECT_EQ(r.child_exit, 0);
    EXPECT_EQ(read_text_file(file), With(With(base, c.section, c.from1, c.to1), c.section, c.from2, c.to2));
    EXPECT_TRUE(temp_files_left(file).empty());
  }
}

TEST_F(SharedKeybinds, TheLauncherCannotTakeTheLockAndWritesNothing) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(recompui_keybinds_init(nullptr), 1);
  testing::internal::GetCapturedStdout();
  ini_set_lock_wait_ms(20);
  PlatformFileLock held;
  ASSERT_EQ(platform_lock("keybinds.ini.lock", PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  recompui_keybinds_set_button(1, 0, SDL_SCANCODE_J);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(recompui_keybinds_save(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Keybinds] Could not write keybinds.ini: another program is writing it (its lock keybinds.ini.lock "
            "stayed taken for 20 ms); the bindings are not saved\n");
  ini_set_lock_wait_ms(-1);
  EXPECT_EQ(read_text_file(file), base);
  EXPECT_TRUE(temp_files_left(file).empty());
}

}  // namespace

// Relaunch: the quoted command line, its length limit, the argument vector
// that reaches the new process (with the saves folder's lock when it is
// handed on), shut-down's restart arguments, and which resume state is the
// restart's own file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/host_relaunch.h"
#include "host_main_fixture.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "services/host_paths.h"

using namespace kvl_host_test;

namespace {

std::string quoted(const std::vector<std::string> &args, int *ok_out = nullptr) {
  static char line[kRelaunchCommandLineSize];
  line[0] = 0;
  size_t len = 0;
  int ok = 1;
  for (const std::string &a : args) ok = ok && AppendQuoted(line, &len, a.c_str());
  if (ok_out) *ok_out = ok;
  EXPECT_EQ(strlen(line), len);
  return line;
}

TEST(AppendQuoted, BackslashAndQuoteRules) {
  struct Case {
    const char *arg;
    const char *expected;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"with blank", "\"with blank\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},       // a bare quote gets one backslash
      {"C:\\dir\\", "\"C:\\dir\\\\\""},            // a trailing run is doubled
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},          // 2 backslashes + quote -> 5 + quote
      {"a\\b\\\\c", "\"a\\b\\\\c\""},              // runs before other characters stay
      {"end\\\\\\", "\"end\\\\\\\\\\\\\""},        // 3 trailing -> 6
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    int ok = 0;
    EXPECT_EQ(quoted({c.arg}, &ok), c.expected);
    EXPECT_EQ(ok, 1);
  }
  // Arguments after the first are separated by one blank.
  EXPECT_EQ(quoted({"a", "", "b c"}), "\"a\" \"\" \"b c\"");
}

TEST(AppendQuoted, LineOf8192CharactersOrMoreDoesNotFit) {
  struct Case {
    size_t length;  // of one argument into an empty line
    int fits;
  };
  // Quote + n characters + quote: 8191 characters is the most there is room for.
  const Case cases[] = {{8188, 1}, {8189, 1}, {8190, 0}, {9000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    int ok = -1;
    const std::string line = quoted({std::string(c.length, 'x')}, &ok);
    EXPECT_EQ(ok, c.fits);
    if (c.fits) { EXPECT_EQ(line.size(), c.length + 2); }
    EXPECT_LT(line.size(), kRelaunchCommandLineSize);
  }
  // Escapes count: 4095 quotes need 8190 characters, plus the two quotes.
  int ok = -1;
  quoted({std::string(4095, '"')}, &ok);
  EXPECT_EQ(ok, 0);
  // A second argument that no longer fits fails the whole line.
  quoted({std::string(8000, 'x'), std::string(200, 'y')}, &ok);
  EXPECT_EQ(ok, 0);
}

class RelaunchTest : public ScratchDirTest {
 protected:
  void TearDown() override { tarvex_exe_path_override(nullptr); }

  // Relaunches the echo helper and returns the arguments it received.
  std::vector<std::string> Relaunch(const std::vector<const char *> &args, int *result) {
    tarvex_exe_path_override(KVL_ARGV_ECHO);
    const std::string out = Path("argv.bin");
    env_.Set("KVL_ARGV_ECHO_OUT", out.c_str());
    long pid = -1;
    *result = HostRelaunchStart((int)args.size(), args.data(), &pid);
    std::vector<std::string> got;
    if (!*result) {
      EXPECT_EQ(pid, -1);
      return got;
    }
    EXPECT_EQ(platform_wait(pid), 0);
    const std::string bytes = read_text_file(out);
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t end = bytes.find('\0', at);
      if (end == std::string::npos) break;
      got.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    return got;
  }
};

TEST_F(RelaunchTest, ArgumentsArriveUnchanged) {
  const std::vector<const char *> args = {"--config", "/tmp/a folder/config.ini", "say \"hi\"", "C:\\saves\\", "",
                                          "--rom", "tail\\\\", "$(touch no_shell_here) | ;"};
  int result = 0;
  const std::vector<std::string> got = Relaunch(args, &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(got.size(), args.size() + 1);
  EXPECT_EQ(got[0], KVL_ARGV_ECHO);  // the executable's own path leads
  for (size_t i = 0; i < args.size(); i++) EXPECT_EQ(got[i + 1], args[i]) << i;
  EXPECT_FALSE(platform_file_exists(Path("no_shell_here")));
}

// The saves folder's lock handed to the new process: its descriptor 3 is the
// same open folder, holding the lock (so it can take it again while this
// process still holds it), named by TARVEX_SAVES_LOCK_FD in its environment
// alone. Without one, no descriptor above the standard streams goes over.
TEST_F(RelaunchTest, AHandedLockReachesTheNewProcessStillHeld) {
  std::filesystem::create_directories(Path("saves"));
  PlatformFileLock held;
  ASSERT_EQ(platform_lock(Path("saves"), PlatformLockMode::kExclusive, kLockTryOnce, &held),
            PlatformLockResult::kTaken);
  tarvex_exe_path_override(KVL_ARGV_ECHO);
  env_.Set("KVL_ARGV_ECHO_OUT", Path("argv.bin").c_str());
  env_.Set("KVL_ARGV_ECHO_LOCK", Path("lock.txt").c_str());
  const char *one[] = {"x"};
  const std::string folder = std::filesystem::canonical(Path("saves")).string();
  struct Case {
    int handed;
    std::string report;
  };
  const Case cases[] = {
      {held.fd, "env=3\nfd3=" + folder + "\nholds=1\nheld_for_others=1\n"},
      {-1, "env=(none)\nfd3=\nholds=0\nheld_for_others=0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.handed);
    long pid = -1;
    ASSERT_EQ(HostRelaunchStart(1, one, &pid, c.handed), 1);
    EXPECT_EQ(platform_wait(pid), 0);
    EXPECT_EQ(read_text_file(Path("lock.txt")), c.report);
    EXPECT_EQ(getenv("TARVEX_SAVES_LOCK_FD"), nullptr);  // this process's environment stays as it was
  }
  EXPECT_TRUE(platform_lock_held(held));
}

TEST_F(RelaunchTest, RefusedLinesStartNothing) {
  const std::string big(9000, 'x');
  int result = -1;
  EXPECT_TRUE(Relaunch({big.c_str()}, &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(platform_file_exists(Path("argv.bin")));
  // An absent argument is refused too.
  EXPECT_TRUE(Relaunch({"a", nullptr}, &result).empty());
  EXPECT_EQ(result, 0);
  // An executable that cannot be started reports and returns 0.
  tarvex_exe_path_override(Path("missing-program").c_str());
  long pid = 0;
  const char *one[] = {"x"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostRelaunchStart(1, one, &pid), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(pid, -1);
  EXPECT_NE(err.find("[relaunch] CreateProcess failed ("), std::string::npos) << err;
  EXPECT_NE(err.find("missing-program\" \"x\"\n"), std::string::npos) << err;
}

TEST_F(RelaunchTest, ShutDownRestartsWithTheRequest) {
  tarvex_exe_path_override(KVL_ARGV_ECHO);
  const std::string out = Path("argv.bin");
  env_.Set("KVL_ARGV_ECHO_OUT", out.c_str());
  const DesktopRelaunchRequest saved = desktop_run().g_relaunch;
  const char *saved_config = desktop_run().g_active_config_file;
  DesktopRelaunchRequest request{};
  request.requested = true;
  request.resume_valid = true;
  snprintf(request.rom_path, sizeof request.rom_path, "%s", "/roms/a b.sfc");
  snprintf(request.resume_path, sizeof request.resume_path, "%s", "/s/resume.sav");
  desktop_run_set_relaunch(request);
  desktop_run_set_config_file("/c/config.ini");
  testing::internal::CaptureStderr();
  const int code = HostRestartAfterShutDown();
  const std::string err = testing::internal::GetCapturedStderr();
  desktop_run_set_relaunch(saved);
  desktop_run_set_config_file(saved_config);
  ASSERT_EQ(code, 0) << err;
  EXPECT_NE(err.find("in-game launcher: restarted"), std::string::npos) << err;
  int status = -1;
  ASSERT_GT(wait(&status), 0);  // the only child of this test
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string bytes = read_text_file(out);
  EXPECT_EQ(bytes, std::string(KVL_ARGV_ECHO) + '\0' + "--no-launcher" + '\0' + "--config" + '\0' + "/c/config.ini" +
                       '\0' + "--resume-state" + '\0' + "/s/resume.sav" + '\0' + "--rom" + '\0' + "/roms/a b.sfc" +
                       '\0');
  // A restart that cannot start says so and ends with 1.
  tarvex_exe_path_override(Path("missing").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostRestartAfterShutDown(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("in-game launcher: restart FAILED; start the game again"),
            std::string::npos);
}

TEST(RelaunchArguments, InGameRestartList) {
  DesktopRelaunchRequest rq{};
  snprintf(rq.rom_path, sizeof rq.rom_path, "%s", "/games/other rom.sfc");
  snprintf(rq.resume_path, sizeof rq.resume_path, "%s", "/games/saves/resume.sav");
  struct Case {
    const char *config;
    bool resume;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {nullptr, false, {"--no-launcher", "--rom", "/games/other rom.sfc"}},
      {"/c/config.ini", false, {"--no-launcher", "--config", "/c/config.ini", "--rom", "/games/other rom.sfc"}},
      {nullptr, true, {"--no-launcher", "--resume-state", "/games/saves/resume.sav", "--rom", "/games/other rom.sfc"}},
      {"/c/config.ini",
       true,
       {"--no-launcher", "--config", "/c/config.ini", "--resume-state", "/games/saves/resume.sav", "--rom",
        "/games/other rom.sfc"}},
  };
  for (const Case &c : cases) {
    rq.resume_valid = c.resume;
    const char *out[7];
    const int n = HostRelaunchArguments(&rq, c.config, out);
    EXPECT_EQ(std::vector<std::string>(out, out + n), c.expected);
  }
}

class RestartResumeFile : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    old_cwd_ = current_dir();
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    std::filesystem::create_directories("saves");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    ScratchDirTest::TearDown();
  }
  std::string old_cwd_;
};

// Only the file the restart writes, as itself, is the restart's: a slot save,
// a copy elsewhere or a link by that name (whose target would stay, or be a
// file the program never wrote) is the player's.
TEST_F(RestartResumeFile, OnlyTheRestartsOwnFileCounts) {
  ASSERT_TRUE(write_text_file("saves/save0.sav", "slot"));
  ASSERT_TRUE(write_text_file("resume.sav", "elsewhere"));
  struct Case {
    const char *setup;  // "file", "link" or "none": what saves/resume.sav is
    std::string path;
    bool own;
  };
  const Case cases[] = {
      {"file", "saves/resume.sav", true},
      {"file", Path("saves/resume.sav"), true},
      {"file", "saves/../saves//resume.sav", true},
      {"file", "saves/save0.sav", false},
      {"file", "resume.sav", false},
      {"link", "saves/resume.sav", false},
      {"none", "saves/resume.sav", false},
      {"file", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.setup) + " " + c.path);
    std::filesystem::remove("saves/resume.sav");
    if (!strcmp(c.setup, "file")) {
      ASSERT_TRUE(write_text_file("saves/resume.sav", "state"));
    } else if (!strcmp(c.setup, "link")) {
      ASSERT_EQ(symlink("save0.sav", "saves/resume.sav"), 0);
    }
    EXPECT_EQ(HostIsRelaunchResumeFile(c.path.c_str()), c.own);
  }
  EXPECT_FALSE(HostIsRelaunchResumeFile(nullptr));
}

}  // namespace

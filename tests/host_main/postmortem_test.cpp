// The post-mortem report and the crash hooks, each end taken in a child
// process: an abort, a fault with its address, a normal exit, Die, a crash
// inside the report, and an unwritable working directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/desktop_api.h"
#include "host/host_main_internal.h"
#include "host_main_fixture.h"
#include "platform/platform.h"
#include "platform/safe_writer.h"
#include "services/host_report.h"

using namespace kvl_host_test;

namespace {

// The child's start: the crash hooks and the host report in a directory of
// its own.
void start_child(const std::string &dir) {
  if (chdir(dir.c_str()) != 0) _exit(90);
  host_install_crash_hooks();
  host_report_init("Crash test", "t1");
  host_report_breadcrumb("child ready");
}

int count_copies(const std::string &dir) {
  int n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().rfind("crash_report_", 0) == 0;
  return n;
}

bool json_ok(const std::string &path, std::string *why) {
  return platform_run_capture({"python3", "-m", "json.tool", path}, why) == 0;
}

class PostMortemTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    // Forked without re-running the program, so the child writes into this
    // test's scratch directory.
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  std::string Report() const { return read_text_file(Path("last_run_report.json")); }
};

TEST_F(PostMortemTest, AbortEndsWith134AndKeepsACopy) {
  EXPECT_EXIT(
      {
        start_child(tmp_.path);
        abort();
      },
      testing::ExitedWithCode(128 + SIGABRT), "\\*\\*\\* CRASH \\(signal 6\\) in recomp func: .* \\*\\*\\*\n  CpuState: A=0000 ");
  const std::string report = Report();
  std::string why;
  EXPECT_TRUE(json_ok(Path("last_run_report.json"), &why)) << why << report.substr(0, 4000);
  EXPECT_NE(report.find("\"reason\": \"signal\""), std::string::npos);
  EXPECT_NE(report.find("\"seh\": null"), std::string::npos);
  EXPECT_NE(report.find("\"msg\": \"child ready\""), std::string::npos);  // the breadcrumbs
  EXPECT_NE(report.find("\"game\": \"Crash test\""), std::string::npos);
  EXPECT_NE(report.find("\"recomp_stack\": {\"top\": 0, \"last_func\": \"(none)\", \"frames\": []}"),
            std::string::npos);
  EXPECT_NE(report.find("\"stack_balance_disabled\": true"), std::string::npos);
  EXPECT_NE(report.find("\"interp_history\": ["), std::string::npos);
  // The crashing thread's stack was walked.
  EXPECT_NE(report.find("\"frames\": [{\"i\": 0, \"pc\": "), std::string::npos) << report;
  ASSERT_GT(report.size(), 6u);
  EXPECT_EQ(report.substr(report.size() - 6), "  ]\n}\n");
  EXPECT_EQ(count_copies(tmp_.path), 1);
}

TEST_F(PostMortemTest, FaultReportsItsAddress) {
  EXPECT_EXIT(
      {
        start_child(tmp_.path);
        volatile int *bad = (volatile int *)(uintptr_t)0x1230;
        *bad = 7;
      },
      testing::ExitedWithCode(128 + SIGSEGV),
      "\\*\\*\\* SEH CRASH code=0x0000000B at [0-9A-F]{16}, last recomp func: .* \\*\\*\\*\n"
      "    access violation: write at 0x0000000000001230\n");
  const std::string report = Report();
  std::string why;
  EXPECT_TRUE(json_ok(Path("last_run_report.json"), &why)) << why;
  EXPECT_NE(report.find("\"reason\": \"seh\""), std::string::npos);
  EXPECT_NE(report.find("\"seh\": {\"code\": 11, \"address\": "), std::string::npos) << report.substr(0, 3000);
  EXPECT_NE(report.find("\"access\": \"write\", \"fault_addr\": 4656}"), std::string::npos);
  EXPECT_EQ(count_copies(tmp_.path), 1);
}

TEST_F(PostMortemTest, NormalExitAndDie) {
  struct Case {
    const char *name;
    bool die;
    int code;
    int copies;
  };
  for (const Case &c : {Case{"exit", false, 0, 0}, Case{"Die", true, 1, 1}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Path("run"));
    ASSERT_TRUE(platform_make_dir(Path("run")));
    const std::string dir = Path("run");
    EXPECT_EXIT(
        {
          start_child(dir);
          if (c.die) Die("the test says so");
          exit(0);
        },
        testing::ExitedWithCode(c.code), c.die ? "Error: the test says so" : "");
    const std::string report = read_text_file(dir + "/last_run_report.json");
    std::string why;
    EXPECT_TRUE(json_ok(dir + "/last_run_report.json", &why)) << why;
    EXPECT_NE(report.find("\"reason\": \"atexit\""), std::string::npos);
    EXPECT_NE(report.find("\"seh\": null"), std::string::npos);
    EXPECT_EQ(report.find("\"fatal\"") != std::string::npos, c.die);
    if (c.die) { EXPECT_NE(report.find("\"fatal\": \"the test says so\""), std::string::npos); }
    EXPECT_EQ(count_copies(dir), c.copies);
  }
}

TEST_F(PostMortemTest, SentSignalHasNoFaultAddress) {
  EXPECT_EXIT(
      {
        start_child(tmp_.path);
        raise(SIGFPE);
      },
      testing::ExitedWithCode(128 + SIGFPE), "SEH CRASH code=0x00000008 at ");
  const std::string report = Report();
  EXPECT_NE(report.find("\"seh\": {\"code\": 8, \"address\": "), std::string::npos);
  EXPECT_EQ(report.find("\"fault_addr\""), std::string::npos);
  EXPECT_EQ(report.find("access violation"), std::string::npos);
}

void crash_in_section(SafeWriter *w) {
  sw_text(w, "  \"title\": 1,\n");
  raise(SIGSEGV);
}

TEST_F(PostMortemTest, CrashWhileWritingDoesNotRecurse) {
  EXPECT_EXIT(
      {
        start_child(tmp_.path);
        recomp_post_mortem_set_game_section(crash_in_section);
        abort();
      },
      testing::ExitedWithCode(128 + SIGSEGV), "crashed while writing the report; ending\n$");
  // The first report's beginning is on disk; no second report replaced it.
  const std::string report = Report();
  EXPECT_EQ(report.rfind("{\n  \"reason\": \"signal\"", 0), 0u) << report.substr(0, 200);
  EXPECT_EQ(count_copies(tmp_.path), 0);
}

TEST_F(PostMortemTest, UnwritableDirectoryNamesTheFile) {
  // A working directory that was removed takes no new file, even for root.
  const std::string dir = Path("gone");
  ASSERT_TRUE(platform_make_dir(dir));
  EXPECT_EXIT(
      {
        start_child(dir);
        if (rmdir(dir.c_str()) != 0) _exit(91);
        exit(0);
      },
      testing::ExitedWithCode(0), "\\[post_mortem\\] cannot write last_run_report.json: No such file or directory\n");
  EXPECT_FALSE(platform_file_exists(dir));
}

TEST_F(PostMortemTest, LinkAtTheReportNameIsNotFollowed) {
  const std::string dir = Path("linked");
  ASSERT_TRUE(platform_make_dir(dir));
  ASSERT_TRUE(write_text_file(Path("victim.txt"), "keep"));
  ASSERT_EQ(symlink(Path("victim.txt").c_str(), (dir + "/last_run_report.json").c_str()), 0);
  EXPECT_EXIT(
      {
        start_child(dir);
        exit(0);
      },
      testing::ExitedWithCode(0), "\\[post_mortem\\] cannot write last_run_report.json: ");
  EXPECT_EQ(read_text_file(Path("victim.txt")), "keep");
}

TEST(SafeWriter, FormatsWithoutTheCLibrary) {
  SafeWriter w;
  sw_init_capture(&w);
  sw_i64(&w, -42);
  sw_char(&w, ' ');
  sw_u64(&w, 18446744073709551615ull);
  sw_char(&w, ' ');
  sw_hex(&w, 0xB, 8);
  sw_char(&w, ' ');
  sw_text_left(&w, "ab", 4);
  sw_char(&w, '|');
  sw_i64_left(&w, 7, 3);
  sw_char(&w, '|');
  sw_json_string(&w, "q\"\\\n\x01\xff", 64, 64);
  EXPECT_STREQ(w.buf, "-42 18446744073709551615 0000000B ab  |7  |\"q\\\"\\\\\\n\\u0001\\u00ff\"");
  // A capture cuts instead of overflowing.
  sw_init_capture(&w);
  for (int i = 0; i < 5000; i++) sw_char(&w, 'x');
  EXPECT_EQ(strlen(w.buf), sizeof w.buf - 1);

  struct Stamp {
    int64_t seconds;
    const char *iso, *compact;
  };
  const Stamp stamps[] = {
      {0, "1970-01-01T00:00:00Z", "19700101_000000"},
      {951782400, "2000-02-29T00:00:00Z", "20000229_000000"},  // a leap day
      {1798761599, "2026-12-31T23:59:59Z", "20261231_235959"},
  };
  for (const Stamp &s : stamps) {
    char out[32];
    safe_utc_text(s.seconds, true, out);
    EXPECT_STREQ(out, s.iso);
    safe_utc_text(s.seconds, false, out);
    EXPECT_STREQ(out, s.compact);
  }
}

}  // namespace

// The host report: breadcrumb ring, echo, JSON members and escaping, fatal
// record, crash copy and the crash drill.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "services/host_report.h"
#include "support/test_files.h"

// The host's Die, until the desktop host provides it: the same visible
// behaviour without a message box.
__attribute__((weak, noreturn)) void Die(const char *message) {
  // The message goes into the report before it is printed, so the FATAL line comes ahead of the
  // Error line; the die drill below matches them in that order.
  host_report_fatal(message);
  fprintf(stderr, "Error: %s\n", message);
  fflush(nullptr);
  // Status 1 is what the die drill expects, and exit still runs the atexit handlers, which _exit
  // would skip.
  exit(1);
}

namespace {

// Time in milliseconds, moved by hand. A test sets it before each breadcrumb whose stamp it
// checks; changes made in a death test's child process do not reach other tests.
uint64_t s_fake_ms = 0;
uint64_t fake_clock() { return s_fake_ms; }

// Collects the dump through an unnamed temporary file, because the dump function writes to a FILE.
// The text is a run of members without the enclosing braces; a caller that needs a whole JSON
// document adds them. If no temporary file can be made, the test is marked failed and the result
// is empty.
std::string dump_json_text() {
  FILE *f = tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f)
    return "";
  host_report_dump_json(f);
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    s.append(buf, n);
  fclose(f);
  return s;
}

// Also checks on each call that the returned length is the length of the terminated text. The
// string keeps its own terminator after out_size bytes, so strlen stays in bounds even if the
// buffer is filled completely.
std::string escaped(const char *in, size_t out_size = 512) {
  std::string out(out_size, '\0');
  size_t n = host_report_json_escape(in, out.data(), out_size);
  EXPECT_EQ(n, strlen(out.c_str()));
  return std::string(out.c_str());
}

// State that lives for the process (ring, base time, drill) is checked in a
// fresh process so that no other test's breadcrumbs are in the way.
class HostReportFresh : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary again for the child and runs just this test there,
  // so the ring is empty. A plain fork would inherit the breadcrumbs of the tests that ran before.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A failed EXPECT in the child becomes exit status 1, which the parent reports; the empty pattern
// accepts whatever was printed. The body is a block of its own, so its locals are destroyed before
// _exit, and streams need the explicit fflush because _exit does not flush them. Braces do not
// protect commas in a macro argument: a declaration such as "int a, b;" in a body would split it,
// while commas inside parentheses are fine.
#define IN_FRESH_PROCESS(body)                                                  \
  EXPECT_EXIT(                                                                  \
      {                                                                         \
        body;                                                                   \
        fflush(nullptr);                                                        \
        _exit(::testing::Test::HasFailure() ? 1 : 0);                           \
      },                                                                        \
      ::testing::ExitedWithCode(0), "")

// The first breadcrumb at 50000 ms becomes time zero. The second is 1234 ms later, the third 1234
// + 61005 = 62239 ms, printed as 62.239 with no minutes split off. Breadcrumb indexes count from
// 0, so index 1 is "second".
TEST_F(HostReportFresh, EchoCarriesSecondsAndMillisecondsSinceTheFirstBreadcrumb) {
  IN_FRESH_PROCESS({
    host_report_set_clock(fake_clock);
    s_fake_ms = 50000;
    testing::internal::CaptureStderr();
    host_report_breadcrumb("first %d", 1);
    s_fake_ms += 1234;
    host_report_breadcrumb("second");
    s_fake_ms += 61005;
    host_report_breadcrumb("third");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[host +0.000s] first 1\n"
              "[host +1.234s] second\n"
              "[host +62.239s] third\n");
    uint32_t t = 99;
    char text[192];
    ASSERT_TRUE(host_report_get_breadcrumb(1, &t, text, sizeof(text)));
    EXPECT_EQ(t, 1234u);
    EXPECT_STREQ(text, "second");
  });
}

// The write count goes on past the ring's size. After 200 writes, indexes 0 to 39 have been
// overwritten, so index 39 ("crumb 40") is refused and index 40 ("crumb 41") is the oldest one
// left.
TEST_F(HostReportFresh, RingKeepsTheLast160InOrder) {
  IN_FRESH_PROCESS({
    host_report_set_clock(fake_clock);
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 200; i++) {
      // Crumb 1 is written at 10 ms and sets time zero, so crumb i carries (i - 1) * 10: 400 for
      // crumb 41 and 1990 for crumb 200.
      s_fake_ms = (uint64_t)i * 10;
      host_report_breadcrumb("crumb %d", i);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_report_write_count(), 200u);
    EXPECT_FALSE(host_report_get_breadcrumb(39, nullptr, nullptr, 0));
    std::string json = dump_json_text();
    EXPECT_NE(json.find("\"write_idx\": 200,"), std::string::npos);
    // Events are breadcrumbs 41 to 200, oldest first.
    size_t pos = json.find("\"events\": [");
    ASSERT_NE(pos, std::string::npos);
    EXPECT_EQ(json.find("\"msg\": \"crumb 40\""), std::string::npos);
    for (int i = 41; i <= 200; i++) {
      char want[64];
      snprintf(want, sizeof(want), "{\"t_ms\": %d, \"msg\": \"crumb %d\"}", (i - 1) * 10, i);
      size_t at = json.find(want, pos);
      ASSERT_NE(at, std::string::npos) << want;
      // The next search starts at this event, so one that stands earlier in the list than its
      // predecessor is not found.
      pos = at;
    }
  });
}

// The distinct first letter shows that the start of the message is kept and its tail dropped. The
// 400-byte read buffer is larger than the message, so the cut seen is that of the stored text.
TEST(HostReport, LongMessageIsCutTo191Characters) {
  std::string msg(300, 'x');
  msg[0] = 'L';
  testing::internal::CaptureStderr();
  host_report_breadcrumb("%s", msg.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  // Other tests may have written breadcrumbs in this process, so the newest index is taken from
  // the count instead of being fixed.
  uint32_t idx = host_report_write_count() - 1;
  char text[400];
  ASSERT_TRUE(host_report_get_breadcrumb(idx, nullptr, text, sizeof(text)));
  EXPECT_EQ(strlen(text), 191u);
  EXPECT_EQ(std::string(text), msg.substr(0, 191));
  // The elapsed time in the prefix varies from run to run; the comparison starts after it.
  size_t close = err.find("] ");
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(err.substr(close + 2), msg.substr(0, 191) + "\n");
}

TEST(HostReport, EscapingTable) {
  struct Case {
    const char *in;
    const char *out;
  };
  // Bytes that do not form valid UTF-8 are escaped one by one, so the three-byte surrogate yields
  // three escapes. When adding cases, note that a hex escape in C++ swallows every hex digit after
  // it: "\x80x" works because x is not one.
  const Case kCases[] = {
      {"plain", "plain"},
      {"say \"hi\"\n", "say \\\"hi\\\"\\n"},
      {"back\\slash", "back\\\\slash"},
      {"tab\there\rcr", "tab\\there\\rcr"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                  // valid UTF-8 kept
      {"\xe2\x82\xac euro", "\xe2\x82\xac euro"},      // 3-byte sequence kept
      {"\xf0\x9f\x8e\xae", "\xf0\x9f\x8e\xae"},        // 4-byte sequence kept
      {"bad\xff\xfe", "bad\\u00ff\\u00fe"},            // not UTF-8 at all
      {"cut\xc3", "cut\\u00c3"},                       // sequence cut short
      {"\xc0\xaf", "\\u00c0\\u00af"},                  // overlong form
      {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},       // surrogate
      {"\x80x", "\\u0080x"},                           // lone continuation byte
  };
  for (const Case &c : kCases)
    EXPECT_EQ(escaped(c.in), c.out) << "input " << c.in;
}

TEST(HostReport, EscapingStopsSixBytesShortOfTheBuffer) {
  // 16-byte buffer: at most 10 bytes of output.
  EXPECT_EQ(escaped("abcdefghijklmnop", 16), "abcdefghij");
  // A piece that would cross the limit is left out whole.
  EXPECT_EQ(escaped("abcdefghi\n", 16), "abcdefghi");
  // Eight letters and the two characters of the escape make exactly 10; with nine letters the
  // total would be 11.
  EXPECT_EQ(escaped("abcdefgh\n", 16), "abcdefgh\\n");
  EXPECT_EQ(escaped("abcdefghi\xc3\xa9", 16), "abcdefghi");
  EXPECT_EQ(escaped("abcdefgh\xc3\xa9", 16), "abcdefgh\xc3\xa9");
  // A control byte takes six characters, so 4 + 6 = 10 fits and 5 + 6 = 11 does not.
  EXPECT_EQ(escaped("abcd\x01", 16), "abcd\\u0001");
  EXPECT_EQ(escaped("abcde\x01", 16), "abcde");
}

TEST(HostReport, QuoteAndNewlineInBreadcrumbAreEscapedInJson) {
  testing::internal::CaptureStderr();
  host_report_breadcrumb("menu \"Load\"\nslot 3");
  testing::internal::GetCapturedStderr();
  std::string json = dump_json_text();
  EXPECT_NE(json.find("\"msg\": \"menu \\\"Load\\\"\\nslot 3\""), std::string::npos);
}

// Needs a fresh process because it first checks that no fatal is recorded and that the member is
// absent altogether, not merely empty.
TEST_F(HostReportFresh, FatalNullIsRecordedAsNullText) {
  IN_FRESH_PROCESS({
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_report_has_fatal(), 0);
    EXPECT_EQ(dump_json_text().find("\"fatal\""), std::string::npos);
    host_report_fatal(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_report_has_fatal(), 1);
    EXPECT_NE(err.find("] FATAL: (null)\n"), std::string::npos);
    EXPECT_NE(dump_json_text().find("  \"fatal\": \"(null)\",\n"), std::string::npos);
  });
}

// The closing "end" member is written straight after the dump, so the file parses only if the dump
// ends its last member with a comma.
TEST_F(HostReportFresh, JsonIsValidWithNonUtf8AndControlBytes) {
  IN_FRESH_PROCESS({
    std::string python;
    if (!platform_find_program("python3", &python)) {
      // Without python3 the child leaves with status 0, which the parent counts as a pass.
      fprintf(stderr, "python3 not installed\n");
      _exit(0);
    }
    testing::internal::CaptureStderr();
    host_report_init("Korvalen \"JP\"\xff", "1.0\t\x80");
    host_report_breadcrumb("bytes \xff\xfe\x80 end");
    host_report_breadcrumb("ctl \x01\x1b[31m red");
    host_report_breadcrumb("utf8 caf\xc3\xa9 \xe2\x82\xac");
    host_report_fatal("fatal \xc3 cut");
    testing::internal::GetCapturedStderr();

    TempDir dir;
    std::string path = dir.path + "/report.json";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "{\n");
    host_report_dump_json(f);
    fprintf(f, "  \"end\": true\n}\n");
    fclose(f);

    std::string out;
    int rc = platform_run_capture({python, "-m", "json.tool", path}, &out);
    EXPECT_EQ(rc, 0);
    // Every member is there, in order.
    size_t at = 0;
    for (const char *key : {"\"build\"", "\"os\"", "\"sdl\"", "\"modules\"", "\"breadcrumbs\"",
                            "\"fatal\"", "\"end\""}) {
      // Searching from the previous key checks the order. The position moves only on a hit, so one
      // absent key does not make the later ones fail too.
      size_t p = out.find(key, at);
      EXPECT_NE(p, std::string::npos) << key;
      if (p != std::string::npos)
        at = p;
    }
    EXPECT_NE(out.find("\"platform\": \"linux\""), std::string::npos);
    // The \u00XX escapes name the original byte values.
    EXPECT_NE(out.find("bytes \\u00ff\\u00fe\\u0080 end"), std::string::npos);
  });
}

TEST(HostReport, PlatformFactsAreThisSystems) {
  std::string json = dump_json_text();
  EXPECT_NE(json.find("\"platform\": \"linux\""), std::string::npos);
  char cpus[64];
  // The trailing comma is part of the text looked for, so 4 processors cannot match a report of 4
  // followed by more digits.
  snprintf(cpus, sizeof(cpus), "\"cpus\": %ld,", sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_NE(json.find(cpus), std::string::npos);
  // The program itself heads the module list with its own path.
  std::string exe = platform_exe_path();
  EXPECT_NE(json.find("\"path\": \"" + exe + "\""), std::string::npos);
  EXPECT_EQ(json.find("\"ram_total_mb\": 0,"), std::string::npos);
}

// The 100-letter name is cut to 63 and a null version becomes "dev". Init writes a breadcrumb of
// its own, which is why the result shows up in the echo as well as in the JSON.
TEST_F(HostReportFresh, InitCutsNamesAndRecordsThem) {
  IN_FRESH_PROCESS({
    std::string longname(100, 'g');
    testing::internal::CaptureStderr();
    host_report_init(longname.c_str(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("] host_report: " + longname.substr(0, 63) + " dev\n"), std::string::npos);
    std::string json = dump_json_text();
    EXPECT_NE(json.find("\"game\": \"" + longname.substr(0, 63) + "\", \"version\": \"dev\""),
              std::string::npos);
  });
}

TEST(HostReport, CrashCopyDuplicatesTheReportIntoTheOutputDirectory) {
  TempDir dir;
  std::string report = dir.path + "/last_run_report.json";
  // Over 9000 bytes, so a copy that stopped after one 4096-byte or 8192-byte block would differ.
  std::string body = "{\"reason\": \"seh\"}\n" + std::string(9000, 'r');
  ASSERT_TRUE(write_text_file(report, body));
  host_report_set_output_directory(dir.path.c_str());
  const char *copy = host_report_preserve_crash_copy(report.c_str());
  ASSERT_NE(copy, nullptr);
  std::string name = std::string(copy).substr(dir.path.size() + 1);
  EXPECT_EQ(name.rfind("crash_report_", 0), 0u) << name;
  // The date and time digits vary, so only the prefix and the total length are compared.
  EXPECT_EQ(name.size(), strlen("crash_report_YYYYMMDD_HHMMSS.json")) << name;
  EXPECT_EQ(read_text_file(copy), body);
  EXPECT_EQ(host_report_preserve_crash_copy((dir.path + "/missing.json").c_str()), nullptr);
  EXPECT_EQ(host_report_write_minidump(nullptr), nullptr);
  // The output directory is shared by the whole process; it is put back so that later tests do not
  // write into this one's folder.
  host_report_set_output_directory(".");
}

// File names carry the time only to the second, and three quick copies usually fall within one, so
// the names must differ by more than the time.
TEST(HostReport, CrashCopiesOfOneSecondEachKeepTheirOwnFile) {
  TempDir dir;
  const std::string report = dir.path + "/last_run_report.json";
  host_report_set_output_directory(dir.path.c_str());
  std::vector<std::string> copies;
  for (int i = 0; i < 3; i++) {
    const std::string body = "{\"reason\": \"atexit\", \"run\": " + std::to_string(i) + "}\n";
    ASSERT_TRUE(write_text_file(report, body));
    const char *copy = host_report_preserve_crash_copy(report.c_str());
    ASSERT_NE(copy, nullptr);
    copies.push_back(copy);
    EXPECT_EQ(read_text_file(copy), body) << copy;
  }
  host_report_set_output_directory(".");
  // Every copy still holds its own run, whatever second it fell in.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(read_text_file(copies[i]), "{\"reason\": \"atexit\", \"run\": " + std::to_string(i) + "}\n");
    // With j below i, each pair is compared once: 1-0, 2-0 and 2-1.
    for (int j = 0; j < i; j++) EXPECT_NE(copies[i], copies[j]);
  }
}

// 500 ticks go well past the 120th, where the drill would fire. The variable is cleared first in
// case the surrounding environment sets it.
TEST_F(HostReportFresh, CrashDrillStaysQuietWhenUnset) {
  IN_FRESH_PROCESS({
    unsetenv("TARVEX_CRASH_TEST");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 500; i++)
      host_report_crash_test_tick();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("TARVEX_CRASH_TEST"), std::string::npos);
    EXPECT_EQ(host_report_has_fatal(), 0);
  });
}

// Tick 120 must not return. The pattern ends in "$" right after the Error line, so a printed
// "still running after 120" would fail the match, as would the exit status 0 that follows.
TEST_F(HostReportFresh, CrashDrillDieEndsTheProgramOnThe120thIteration) {
  EXPECT_EXIT(
      {
        setenv("TARVEX_CRASH_TEST", "die", 1);
        for (int i = 0; i < 119; i++)
          host_report_crash_test_tick();
        fprintf(stderr, "still running after 119\n");
        host_report_crash_test_tick();
        fprintf(stderr, "still running after 120\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(1),
      "still running after 119\n.*TARVEX_CRASH_TEST firing \\(mode=die\\)\n.*FATAL: "
      "TARVEX_CRASH_TEST=die drill\nError: TARVEX_CRASH_TEST=die drill\n$");
}

// Death here means any end other than exit status 0, whether by signal or by code. If all 120
// ticks return, _exit(0) makes the test fail.
TEST_F(HostReportFresh, CrashDrillWithAnotherValueTakesTheCrashPath) {
  EXPECT_DEATH(
      {
        setenv("TARVEX_CRASH_TEST", "seh", 1);
        for (int i = 0; i < 120; i++)
          host_report_crash_test_tick();
        fprintf(stderr, "survived\n");
        _exit(0);
      },
      "TARVEX_CRASH_TEST firing \\(mode=seh\\)");
}

}  // namespace

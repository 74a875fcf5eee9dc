// The trace writer: rows through the ring into rotating segment files, the
// row bound, the ring's wrap, the drain at close, and segments that survive a
// writer killed without any chance to clean up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "services/trace_writer.h"
#include "support/test_files.h"

namespace {

const char kHeader[] = "frame,pc,value\n";

std::string segment(const std::string &base, unsigned n) {
  char name[64];
  snprintf(name, sizeof name, "-%03u.csv", n);
  return base + name;
}

bool write_row(SnesTraceWriter *w, const std::string &row) { return SnesTraceWriterWrite(w, row.data(), row.size()) == 1; }

// Waits until the thread has taken everything queued (never on time alone).
void wait_drained(SnesTraceWriter *w) {
  for (int i = 0; i < 20000 && SnesTraceWriterQueuedBytes(w) != 0; ++i) platform_sleep_ms(1);
  ASSERT_EQ(SnesTraceWriterQueuedBytes(w), 0u);
}

TEST(TraceWriter, RowsLandInOrderAfterTheHeader) {
  TempDir dir("trace");
  const std::string base = dir.path + "/run";
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1 << 20, 4);
  ASSERT_NE(w, nullptr);
  std::string expected = kHeader;
  for (int i = 0; i < 100; ++i) {
    std::string row = std::to_string(i) + ",8000," + std::to_string(i * 3) + "\n";
    ASSERT_TRUE(write_row(w, row));
    expected += row;
  }
  EXPECT_EQ(SnesTraceWriterClose(w), nullptr);
  EXPECT_EQ(read_text_file(segment(base, 1)), expected);
  EXPECT_FALSE(file_exists(segment(base, 2)));
}

TEST(TraceWriter, SegmentCountThreeKeepsSegmentsTwoToFour) {
  TempDir dir("trace");
  const std::string base = dir.path + "/rot";
  // A limit no larger than the header: segment 1 holds only the header and
  // every row opens a segment of its own.
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, sizeof kHeader - 1, 3);
  ASSERT_NE(w, nullptr);
  for (const char *row : {"a\n", "b\n", "c\n"}) ASSERT_TRUE(write_row(w, row));
  EXPECT_EQ(SnesTraceWriterClose(w), nullptr);
  EXPECT_FALSE(file_exists(segment(base, 1)));
  EXPECT_EQ(read_text_file(segment(base, 2)), std::string(kHeader) + "a\n");
  EXPECT_EQ(read_text_file(segment(base, 3)), std::string(kHeader) + "b\n");
  EXPECT_EQ(read_text_file(segment(base, 4)), std::string(kHeader) + "c\n");
  EXPECT_FALSE(file_exists(segment(base, 5)));
}

TEST(TraceWriter, HeaderOnlyFirstSegmentWhenLimitIsTheHeader) {
  TempDir dir("trace");
  const std::string base = dir.path + "/h";
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1, 10);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(write_row(w, "x\n"));
  EXPECT_EQ(SnesTraceWriterClose(w), nullptr);
  EXPECT_EQ(read_text_file(segment(base, 1)), kHeader);
  EXPECT_EQ(read_text_file(segment(base, 2)), std::string(kHeader) + "x\n");
}

TEST(TraceWriter, RowOf8193BytesSetsTheRowError) {
  TempDir dir("trace");
  const std::string base = dir.path + "/big";
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1 << 20, 2);
  ASSERT_NE(w, nullptr);
  const std::string largest(8192, 'r');
  EXPECT_TRUE(write_row(w, largest));
  EXPECT_EQ(SnesTraceWriterError(w), nullptr);
  EXPECT_FALSE(write_row(w, std::string(8193, 's')));
  EXPECT_STREQ(SnesTraceWriterError(w), "diagnostic row exceeds its bounded buffer");
  EXPECT_FALSE(write_row(w, "later\n"));
  EXPECT_STREQ(SnesTraceWriterClose(w), "diagnostic row exceeds its bounded buffer");
  // What was queued before the error is still on disk.
  EXPECT_EQ(read_text_file(segment(base, 1)), std::string(kHeader) + largest);
}

TEST(TraceWriter, EmptyAndMissingRowsAreRefused) {
  TempDir dir("trace");
  const std::string base = dir.path + "/e";
  for (int which = 0; which < 2; ++which) {
    SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1 << 20, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(which ? SnesTraceWriterWrite(w, nullptr, 5) : SnesTraceWriterWrite(w, "x", 0), 0);
    EXPECT_STREQ(SnesTraceWriterClose(w), "diagnostic row exceeds its bounded buffer");
  }
  EXPECT_EQ(SnesTraceWriterWrite(nullptr, "x", 1), 0);
  EXPECT_EQ(SnesTraceWriterError(nullptr), nullptr);
  EXPECT_EQ(SnesTraceWriterClose(nullptr), nullptr);
}

TEST(TraceWriter, OpenRefusesMissingArguments) {
  TempDir dir("trace");
  const std::string base = dir.path + "/o";
  EXPECT_EQ(SnesTraceWriterOpen(nullptr, kHeader, 10, 1), nullptr);
  EXPECT_EQ(SnesTraceWriterOpen("", kHeader, 10, 1), nullptr);
  EXPECT_EQ(SnesTraceWriterOpen(base.c_str(), nullptr, 10, 1), nullptr);
  EXPECT_EQ(SnesTraceWriterOpen(base.c_str(), kHeader, 0, 1), nullptr);
  EXPECT_EQ(SnesTraceWriterOpen(base.c_str(), kHeader, 10, 0), nullptr);
  const std::string too_long = dir.path + "/" + std::string(2047 - dir.path.size(), 'p');
  ASSERT_EQ(too_long.size(), 2048u);
  EXPECT_EQ(SnesTraceWriterOpen(too_long.c_str(), kHeader, 10, 1), nullptr);
}

TEST(TraceWriter, UnwritableDirectoryIsAFileError) {
  TempDir dir("trace");
  const std::string base = dir.path + "/missing/deeper/t";  // only one level is made
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1 << 20, 2);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 20000 && !SnesTraceWriterError(w); ++i) platform_sleep_ms(1);
  EXPECT_STREQ(SnesTraceWriterError(w), "cannot write diagnostic file");
  EXPECT_FALSE(write_row(w, "x\n"));
  EXPECT_STREQ(SnesTraceWriterClose(w), "cannot write diagnostic file");
}

TEST(TraceWriter, MakesOneDirectoryLevel) {
  TempDir dir("trace");
  const std::string base = dir.path + "/newdir/t";
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, 1 << 20, 2);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(write_row(w, "1\n"));
  EXPECT_EQ(SnesTraceWriterClose(w), nullptr);
  EXPECT_EQ(read_text_file(segment(base, 1)), std::string(kHeader) + "1\n");
}

// Rows of an odd size go round the 4 MiB ring more than once; the ones that
// straddle its end must arrive intact.
TEST(TraceWriter, RowsStraddlingTheRingEndArriveIntact) {
  TempDir dir("trace");
  const std::string base = dir.path + "/wrap";
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), "", 1ull << 40, 2);
  ASSERT_NE(w, nullptr);
  std::string expected;
  const uint64_t total = 2ull * kTraceRingBytes + 12345;
  for (int i = 0; expected.size() < total; ++i) {
    std::string row(8191, (char)('a' + i % 26));
    row[0] = (char)('0' + i % 10);
    row.back() = '\n';
    if (i % 256 == 255) wait_drained(w);  // never more than 2 MiB ahead
    ASSERT_TRUE(write_row(w, row)) << SnesTraceWriterError(w);
    expected += row;
  }
  EXPECT_EQ(SnesTraceWriterClose(w), nullptr);
  std::string got = read_text_file(segment(base, 1));
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A disk that does not move (a pipe nobody reads yet): the ring takes as
// many rows as fit, then refuses with the queue-full error and keeps refusing;
// every row taken before it reaches the file once the disk moves again.
TEST(TraceWriter, FullRingRefusesAndKeepsEarlierRows) {
  TempDir dir("trace");
  const std::string base = dir.path + "/full";
  ASSERT_EQ(mkfifo(segment(base, 1).c_str(), 0600), 0);
  SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), "", 1ull << 40, 2);
  ASSERT_NE(w, nullptr);
  const std::string row(8192, 'f');
  const int fits = (int)((kTraceRingBytes - 1) / (8192 + 4));  // one byte stays free
  for (int i = 0; i < fits; ++i) ASSERT_TRUE(write_row(w, row)) << i;
  EXPECT_EQ(SnesTraceWriterError(w), nullptr);
  EXPECT_FALSE(write_row(w, row));
  EXPECT_STREQ(SnesTraceWriterError(w), "disk writer fell behind; bounded queue full");
  EXPECT_FALSE(write_row(w, "x"));
  std::string got;
  std::thread reader([&] { got = read_text_file(segment(base, 1)); });
  EXPECT_STREQ(SnesTraceWriterClose(w), "disk writer fell behind; bounded queue full");
  reader.join();
  EXPECT_EQ(got.size(), (size_t)fits * row.size());
}

// A writer killed with SIGKILL: every segment the thread closed, and the
// current one once its timed flush has happened, is whole and readable.
TEST(TraceWriter, SegmentsSurviveSigkill) {
  TempDir dir("trace");
  const std::string base = dir.path + "/kill";
  const std::string header = kHeader;
  const int rows_per_segment = 50;
  auto row_text = [](int i) {
    char r[64];
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    snprintf(r, sizeof r, "%05d,00:8123,%.*s\n", i, 20, &kLetters[i % 6]);
    return std::string(r);
  };
  const uint64_t limit = header.size() + (uint64_t)rows_per_segment * row_text(0).size();
  const int rows = 3 * rows_per_segment + 1;  // three full segments and one row of a fourth
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    SnesTraceWriter *w = SnesTraceWriterOpen(base.c_str(), kHeader, limit, 10);
    if (!w) _exit(2);
    for (int i = 0; i < rows; ++i) {
      std::string r = row_text(i);
      if (SnesTraceWriterWrite(w, r.data(), r.size()) != 1) _exit(3);
    }
    // Segment 4 exists once segments 1-3 are closed; its row is on disk
    // after the thread's periodic flush. Then keep writing until killed.
    const std::string fourth = segment(base, 4);
    const uint64_t fourth_size = header.size() + row_text(rows - 1).size();
    uint64_t size = 0;
    for (int i = 0; i < 60000; ++i) {
      if (platform_open_regular(fourth.c_str(), &size) >= 0 && size >= fourth_size) break;
      platform_sleep_ms(1);
    }
    if (size < fourth_size) _exit(4);
    if (write(ready[1], "r", 1) != 1) _exit(5);
    for (;;) {
      SnesTraceWriterWrite(w, "late,row\n", 9);
      platform_sleep_ms(1);
    }
  }
  close(ready[1]);
  char c = 0;
  ssize_t got = read(ready[0], &c, 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, 1) << "child ended early, status " << status;
  ASSERT_TRUE(WIFSIGNALED(status));
  for (int s = 0; s < 3; ++s) {
    std::string expected = header;
    for (int i = s * rows_per_segment; i < (s + 1) * rows_per_segment; ++i) expected += row_text(i);
    EXPECT_EQ(read_text_file(segment(base, s + 1)), expected) << "segment " << s + 1;
  }
  std::string fourth = read_text_file(segment(base, 4));
  ASSERT_GE(fourth.size(), header.size() + row_text(rows - 1).size());
  EXPECT_EQ(fourth.substr(0, header.size() + row_text(rows - 1).size()), header + row_text(rows - 1));
}

TEST(TraceWriter, ErrorTexts) {
  EXPECT_EQ(snes_trace_writer_error_text(0), nullptr);
  EXPECT_STREQ(snes_trace_writer_error_text(1), "disk writer fell behind; bounded queue full");
  EXPECT_STREQ(snes_trace_writer_error_text(2), "diagnostic row exceeds its bounded buffer");
  EXPECT_STREQ(snes_trace_writer_error_text(3), "cannot write diagnostic file");
}

}  // namespace

// The platform's whole-file reader: only regular files, never waiting on a
// pipe or reading an endless device, and never past its cap; and the
// no-replace writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/bounded_child.h"
#include "support/test_files.h"

namespace {

class PlatformReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    fifo_ = tmp_.path + "/pipe";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0644), 0);
  }
  std::string Path(const char *name) const { return tmp_.path + "/" + name; }

  TempDir tmp_{"platform_read"};
  std::string fifo_;
};

// Each opener, given something that is no regular file, returns at once
// with the reason in errno (exit code: 0 refused as expected, 1 wrong
// result; an alarm means it blocked or kept reading).
TEST_F(PlatformReadTest, NoRegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char *what;
    std::string path;
    int errno_expected;
  };
  const Case cases[] = {
      {"named pipe", fifo_, EINVAL},
      {"endless device", "/dev/zero", EINVAL},
      {"directory", tmp_.path, EISDIR},
      {"missing file", Path("missing"), ENOENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_in_bounded_child([&] {
                std::vector<uint8_t> bytes;
                errno = 0;
                if (platform_read_file(c.path, &bytes, 1u << 20) || errno != c.errno_expected) return 1;
                return bytes.empty() ? 0 : 1;
              }),
              0);
    EXPECT_EQ(run_in_bounded_child([&] {
                errno = 0;
                FILE *f = platform_fopen_bounded(c.path.c_str(), 1u << 20);
                if (f) fclose(f);
                return !f && errno == c.errno_expected ? 0 : 1;
              }),
              0);
    EXPECT_EQ(run_in_bounded_child([&] {
                errno = 0;
                const int fd = platform_open_regular(c.path.c_str());
                if (fd >= 0) close(fd);
                return fd < 0 && errno == c.errno_expected ? 0 : 1;
              }),
              0);
  }
}

TEST_F(PlatformReadTest, CapIsTheLargestSizeRead) {
  ASSERT_TRUE(write_text_file(Path("f"), std::string(5000, 'x')));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform_read_file(Path("f"), &bytes, 5000));
  EXPECT_EQ(bytes, std::vector<uint8_t>(5000, 'x'));
  errno = 0;
  EXPECT_FALSE(platform_read_file(Path("f"), &bytes, 4999));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(bytes.empty());

  ASSERT_TRUE(write_text_file(Path("empty"), ""));
  EXPECT_TRUE(platform_read_file(Path("empty"), &bytes, 0));
  EXPECT_TRUE(bytes.empty());
}

// Files whose reported size says nothing (the kernel's own files report 0)
// are read to their end, still never past the cap.
TEST_F(PlatformReadTest, ReportedSizeIsOnlyAHint) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform_read_file("/proc/self/status", &bytes, 1u << 20));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Name:"), std::string::npos);
  errno = 0;
  EXPECT_FALSE(platform_read_file("/proc/self/status", &bytes, 8));
  EXPECT_EQ(errno, EFBIG);
}

TEST_F(PlatformReadTest, BoundedStreamReadsLinesUpToTheCap) {
  ASSERT_TRUE(write_text_file(Path("lines"), "one\ntwo\n"));
  FILE *f = platform_fopen_bounded(Path("lines").c_str(), 64);
  ASSERT_NE(f, nullptr);
  char line[16];
  std::string seen;
  while (fgets(line, sizeof line, f)) seen += std::string("[") + line + "]";
  EXPECT_EQ(seen, "[one\n][two\n]");
  EXPECT_EQ(fclose(f), 0);
  errno = 0;
  EXPECT_EQ(platform_fopen_bounded(Path("lines").c_str(), 7), nullptr);
  EXPECT_EQ(errno, EFBIG);
}

TEST_F(PlatformReadTest, NewFileNeverReplacesOne) {
  ASSERT_TRUE(platform_write_new_file(Path("kept"), "first", 5));
  EXPECT_EQ(read_text_file(Path("kept")), "first");
  errno = 0;
  EXPECT_FALSE(platform_write_new_file(Path("kept"), "second", 6));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_text_file(Path("kept")), "first");
  // Nor a pipe in its place.
  EXPECT_FALSE(platform_write_new_file(fifo_, "x", 1));
  struct stat st;
  ASSERT_EQ(lstat(fifo_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

// ROM images, identity checks, the rom.cfg cache, the picker and the three
// resolvers, with the executable's directory pinned to a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "services/launcher_picker.h"
#include "services/rom_image_verify.h"
#include "support/test_files.h"

namespace {

// Stands in for a dialog program. The fixture leaves nothing but its own directory on PATH, so the
// script sets one of its own before it calls dirname, cat and sed. It keeps its state beside
// itself: count is the number of calls so far, args the arguments of the latest call, one to a
// line, and picks the answers. Call n prints line n of picks; with picks of bad and good, call 1
// prints bad, call 2 good, and call 3 finds no line and exits 1 without output, as a cancelled
// dialog.
const char kFakePicker[] =
    "#!/bin/sh\n"
    "PATH=/usr/bin:/bin\n"
    "d=$(dirname \"$0\")\n"
    "n=$(cat \"$d/count\" 2>/dev/null || echo 0)\n"
    "n=$((n+1))\n"
    "echo $n > \"$d/count\"\n"
    "printf '%s\\n' \"$@\" > \"$d/args\"\n"
    "line=$(sed -n \"${n}p\" \"$d/picks\")\n"
    "[ -z \"$line\" ] && exit 1\n"
    "printf '%s\\n' \"$line\"\n";

// Deterministic bytes in which a shift by a copier header shows. Since 512 * 31 is a multiple of
// 256, seed + i * 31 alone would read the same 512 bytes further on; the i >> 9 term makes byte i
// + 512 differ from byte i by one. Two seeds that differ give files that differ at each offset.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = (uint8_t)(seed + i * 31 + (i >> 9));
  return v;
}

// Digest of what follows the first skip bytes, to match an image whose header was removed. skip
// must not exceed the size, or the unsigned length wraps.
std::array<uint8_t, 32> sha(const std::vector<uint8_t> &b, size_t skip = 0) {
  std::array<uint8_t, 32> d;
  sha256_compute(b.data() + skip, b.size() - skip, d.data());
  return d;
}

// Gives each test three directories under one scratch directory: bin is where the executable
// claims to be and so where rom.cfg goes, work is the current directory, and pickbin is the whole
// of PATH. cwd_guard is declared after tmp and is therefore destroyed before it; keep that order.
class RomResolution : public ::testing::Test {
 protected:
  TempDir tmp;
  CwdGuard cwd_guard;
  std::string bin, work, pickbin, saved_path;
  // Tells an unset PATH from an empty one, so that TearDown can unset it again instead of leaving
  // an empty string.
  bool had_path = false;
  std::vector<uint8_t> good_bytes, bad_bytes;
  std::array<uint8_t, 32> good_sha;
  std::string good, bad;

  void SetUp() override {
    bin = tmp.path + "/bin";
    work = tmp.path + "/work";
    pickbin = tmp.path + "/pickbin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(pickbin.c_str(), 0755), 0);
    // Relative names resolve against this directory, which is why tests expect paths that begin
    // with work.
    ASSERT_EQ(chdir(work.c_str()), 0);
    // The path is only a name: no such file is created. What the tests need is its directory part,
    // bin.
    tarvex_exe_path_override((bin + "/korvalen").c_str());
    if (const char *p = getenv("PATH")) {
      had_path = true;
      saved_path = p;
    }
    // pickbin is still empty here, so a dialog program installed on the host is not found, and a
    // picker exists only after install_picker. The old value has to be saved before this line.
    setenv("PATH", pickbin.c_str(), 1);
    // No message box may open during a test.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // 0x8000 bytes is a multiple of 1024, so neither file counts as having a copier header and the
    // digest of the whole file is its identity.
    good_bytes = pattern(0x8000, 1);
    bad_bytes = pattern(0x8000, 2);
    good_sha = sha(good_bytes);
    good = tmp.path + "/good.sfc";
    bad = tmp.path + "/bad.sfc";
    ASSERT_TRUE(write_file_bytes(good, good_bytes));
    ASSERT_TRUE(write_file_bytes(bad, bad_bytes));
  }
  void TearDown() override {
    // The pinned path and the environment belong to the process, not to the fixture object, so
    // they would carry over into the next test.
    tarvex_exe_path_override(nullptr);
    if (had_path)
      setenv("PATH", saved_path.c_str(), 1);
    else
      unsetenv("PATH");
  }

  // Installs a dialog program under the given name that answers with the
  // given paths in turn, then cancels.
  void install_picker(const std::vector<std::string> &picks, const char *name = "zenity") {
    std::string exe = pickbin + "/" + name;
    // An ASSERT in a helper returns from the helper alone; the calling test runs on, though it is
    // marked as failed.
    ASSERT_TRUE(write_text_file(exe, kFakePicker));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    std::string list;
    for (const std::string &p : picks)
      list += p + "\n";
    // An empty list makes the first call cancel. The count file is not reset here, so a second
    // installation in one test goes on from the old call number, whatever name the dialog program
    // has.
    ASSERT_TRUE(write_text_file(pickbin + "/picks", list));
  }
  // Before the first call there is no count file; tests that expect no picker rely on this giving
  // 0 then.
  int picker_calls() { return atoi(read_text_file(pickbin + "/count").c_str()); }
  std::string cache_file() { return bin + "/rom.cfg"; }
};

// What one run of a resolver leaves behind: its return value, the destination buffer as a string,
// and both captured streams.
struct Out {
  int result;
  std::string dest, out, err;
};

// Runs the SHA-256 resolver as a command line would. argc is passed on as given, so it has to
// equal the number of args; the closing null pointer is added here and not counted.
Out resolve_sha(int argc, std::vector<const char *> args, const uint8_t *expected) {
  std::vector<char *> argv;
  for (const char *a : args)
    argv.push_back(const_cast<char *>(a));
  argv.push_back(nullptr);
  // Starts with junk so that a test can see the resolver clear the buffer when it finds no ROM.
  char dest[1024] = "junk";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int r = tarvex_launcher_resolve_rom_sha256(argc, argv.data(), dest, sizeof(dest), expected);
  Out o{r, dest, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return o;
}

TEST_F(RomResolution, CopierHeaderIsStrippedOnlyWhenSizeModulo1024Is512) {
  struct Case {
    size_t size;
    size_t skip;
  };
  // The rule looks at the size alone: 0x100000 + 512 and 1536 both leave 512 modulo 1024 and lose
  // 512 bytes, so 1536 becomes an image of 1024. A surplus of 1024 leaves 0 and stays, and a
  // single byte is still a loadable image.
  const Case kCases[] = {{0x100000 + 512, 512}, {0x100000 + 1024, 0}, {0x100000, 0}, {1536, 512}, {1, 0}};
  for (const Case &c : kCases) {
    std::vector<uint8_t> bytes = pattern(c.size, 7);
    std::string path = tmp.path + "/img.sfc";
    ASSERT_TRUE(write_file_bytes(path, bytes));
    RomImage img;
    ASSERT_EQ(rom_image_load(path.c_str(), &img), 1) << c.size;
    EXPECT_EQ(img.length, c.size - c.skip);
    // data points into the buffer that begins at base; it is not a second buffer.
    EXPECT_EQ(img.data, img.base + c.skip);
    EXPECT_EQ(memcmp(img.data, bytes.data() + c.skip, img.length), 0);
    rom_image_free(&img);
    // The identity is that of the bytes after the header.
    EXPECT_EQ(tarvex_rom_verify_sha256(path.c_str(), sha(bytes, c.skip).data()), 1) << c.size;
    EXPECT_EQ(tarvex_rom_verify_crc32(path.c_str(), crc32_compute(bytes.data() + c.skip, c.size - c.skip)),
              1);
  }
}

TEST_F(RomResolution, ImagesThatCannotBeLoaded) {
  std::string empty = tmp.path + "/empty.sfc";
  ASSERT_TRUE(write_text_file(empty, ""));
  std::string huge = tmp.path + "/huge.sfc";
  FILE *f = fopen(huge.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Sets the length to one byte past the limit without writing the contents, so the test needs no
  // large write.
  ASSERT_EQ(ftruncate(fileno(f), (off_t)kRomImageMaxFileSize + 1), 0);
  fclose(f);
  struct Case {
    std::string path;
    std::string err;
  };
  // A directory is reported like a missing file, while an empty file fails without a message,
  // which leaves it to the caller to say something.
  const Case kCases[] = {
      {tmp.path + "/missing.sfc", "[Launcher] Cannot open '" + tmp.path + "/missing.sfc'\n"},
      {tmp.path, "[Launcher] Cannot open '" + tmp.path + "'\n"},
      {empty, ""},
      {huge, "[Launcher] '" + huge + "' is too large for a ROM image\n"},
  };
  for (const Case &c : kCases) {
    RomImage img;
    // A value that is neither null nor a real buffer, to prove that a failed load resets the
    // fields. Without the reset, a caller that frees the image after a failure would pass on a
    // wild pointer.
    img.base = (uint8_t *)1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rom_image_load(c.path.c_str(), &img), 0) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(img.base, nullptr);
    EXPECT_EQ(img.length, 0u);
  }
}

TEST_F(RomResolution, IdentityChecksAndTheirMessages) {
  testing::internal::CaptureStderr();
  // Nothing expected: any file passes, even one that does not exist.
  EXPECT_EQ(tarvex_rom_verify_crc32((tmp.path + "/none.sfc").c_str(), 0), 1);
  // For the digest a null pointer means no expectation; for the CRC above, the value 0 does. The
  // file is missing, so a pass with no output shows that it was not needed.
  EXPECT_EQ(tarvex_rom_verify_sha256((tmp.path + "/none.sfc").c_str(), nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  uint32_t good_crc = crc32_compute(good_bytes.data(), good_bytes.size());
  uint32_t bad_crc = crc32_compute(bad_bytes.data(), bad_bytes.size());
  EXPECT_EQ(tarvex_rom_verify_crc32(good.c_str(), good_crc), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_rom_verify_crc32(bad.c_str(), good_crc), 0);
  char want[256];
  // The CRCs are printed as eight upper-case digits with leading zeros, so the expected text must
  // be formatted the same way.
  snprintf(want, sizeof(want),
           "[Launcher] ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct "
           "ROM file.\n",
           good_crc, bad_crc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), want);

  // 64 hex digits for 32 bytes, and the terminator.
  char good_hex[65], bad_hex[65];
  rom_digest_hex(good_sha.data(), good_hex);
  rom_digest_hex(sha(bad_bytes).data(), bad_hex);
  EXPECT_EQ(tarvex_rom_verify_sha256(good.c_str(), good_sha.data()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_rom_verify_sha256(bad.c_str(), good_sha.data()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("[Launcher] ROM SHA-256 mismatch.\n\nExpected:\n") + good_hex + "\n\nGot:\n" + bad_hex +
                "\n\nPlease select the correct ROM file.\n");

  // The good digest stands at both 1 and 2, so the result 1 below shows that the first match
  // counts. Index 0 is a valid answer, which is why no match is reported as -1.
  uint8_t list[3][32];
  memcpy(list[0], sha(pattern(10, 9)).data(), 32);
  memcpy(list[1], good_sha.data(), 32);
  memcpy(list[2], good_sha.data(), 32);
  EXPECT_EQ(tarvex_rom_match_sha256(good.c_str(), list, 3), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_rom_match_sha256(bad.c_str(), list, 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("[Launcher] ROM SHA-256 ") + bad_hex + " matches no known hash.\n");
}

TEST_F(RomResolution, CommandLineRomThatMismatchesOnlyWarns) {
  // The option comes before the path, so this also covers that an argument with leading dashes is
  // not taken for the ROM.
  Out o = resolve_sha(3, {"kvl", "--paused", bad.c_str()}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, bad);
  EXPECT_NE(o.err.find("[Launcher] ROM SHA-256 mismatch."), std::string::npos);
  EXPECT_NE(o.err.find("[Launcher] Warning: SHA-256 mismatch for '" + bad + "' - continuing anyway\n"),
            std::string::npos);
  EXPECT_EQ(o.out, "[Launcher] ROM: " + bad + "\n");
  // A mismatch named on the command line is cached all the same. A later start without arguments
  // checks the cached path again and, as CachedPathThatMismatchesAsksThePickerAgain shows, turns
  // to the picker.
  EXPECT_EQ(read_text_file(cache_file()), bad + "\n");
}

TEST_F(RomResolution, CommandLineRomIsMadeAbsolute) {
  ASSERT_TRUE(write_file_bytes(work + "/local.sfc", good_bytes));
  Out o = resolve_sha(2, {"kvl", "local.sfc"}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, work + "/local.sfc");
  EXPECT_EQ(o.err, "");
  // The cache holds the absolute form, so the entry still names the same file when the program is
  // started from another directory.
  EXPECT_EQ(read_text_file(cache_file()), work + "/local.sfc\n");
}

TEST_F(RomResolution, CachedPathThatMatchesIsUsedAndWrittenBack) {
  // Only the first line counts and its carriage return is dropped; the write-back then leaves the
  // bare path and one newline, so the second line disappears from the file.
  ASSERT_TRUE(write_text_file(cache_file(), good + "\r\nignored second line\n"));
  Out o = resolve_sha(1, {"kvl"}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, good);
  EXPECT_EQ(o.out, "[Launcher] ROM: " + good + "\n");
  EXPECT_EQ(read_text_file(cache_file()), good + "\n");
  EXPECT_EQ(picker_calls(), 0);
}

TEST_F(RomResolution, CachedPathThatMismatchesAsksThePickerAgain) {
  ASSERT_TRUE(write_text_file(cache_file(), bad + "\n"));
  // Three checks in a row: the cached bad file fails, the first pick is the same bad file and
  // fails too, and the second pick passes. A wrong file is thus accepted from the command line but
  // not from the cache or the picker.
  install_picker({bad, good});
  Out o = resolve_sha(1, {"kvl"}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, good);
  // The picked wrong file is refused and the picker shown again.
  EXPECT_EQ(picker_calls(), 2);
  EXPECT_EQ(read_text_file(cache_file()), good + "\n");
  std::string args = read_text_file(pickbin + "/args");
  // The script writes one argument to a line, so the newline in the searched text proves that the
  // argument ends there.
  EXPECT_NE(args.find("--file-selection\n"), std::string::npos);
  EXPECT_NE(args.find("--title=Select SNES ROM\n"), std::string::npos);
}

// A binary rom.cfg: its bytes reach the terminal escaped, never raw.
TEST_F(RomResolution, BinaryCachedPathIsShownEscaped) {
  // A hex escape in C++ takes in all hex digits that follow it, so the characters after these
  // escapes matter: ], / and . end them. There is no zero byte, so the conversion from a C string
  // keeps the whole text.
  ASSERT_TRUE(write_text_file(cache_file(), std::string("\x1b]0;owned\x07/x\xff\x01.sfc\n")));
  install_picker({good});
  Out o = resolve_sha(1, {"kvl"}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, good);
  EXPECT_NE(o.err.find("[Launcher] Cannot open '\\x1B]0;owned\\x07/x\\xFF\\x01.sfc'\n"), std::string::npos) << o.err;
  for (const std::string *text : {&o.err, &o.out}) {
    EXPECT_EQ(text->find('\x1b'), std::string::npos);
    EXPECT_EQ(text->find('\x07'), std::string::npos);
    EXPECT_EQ(text->find('\xff'), std::string::npos);
  }
}

TEST_F(RomResolution, MissingCachedFileFallsBackToThePickerSilently) {
  ASSERT_TRUE(write_text_file(cache_file(), tmp.path + "/gone.sfc\n"));
  install_picker({good});
  Out o = resolve_sha(1, {"kvl"}, good_sha.data());
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.dest, good);
  // The vanished file costs no extra round: the first pick is verified and taken.
  EXPECT_EQ(picker_calls(), 1);
}

TEST_F(RomResolution, CancelledPickerEndsWithNoRom) {
  // With no picks the very first call cancels. The resolver then gives 0, empties the destination
  // and writes no cache file, so the next start begins afresh.
  install_picker({});
  Out o = resolve_sha(1, {"kvl"}, good_sha.data());
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.dest, "");
  EXPECT_EQ(o.err, "[Launcher] No ROM selected - exiting.\n");
  EXPECT_FALSE(file_exists(cache_file()));
}

TEST_F(RomResolution, NoRomEndsStartupWithUsageAndTheLegalLine) {
  // No dialog program at all: the picker asks for the ROM on the command line.
  char dest[1024];
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The return value has the opposite sense to the launcher resolvers: here it is an exit code, 1
  // when there is no ROM and 0 when start-up may go on.
  int code = tarvex_resolve_rom_for_startup("kvl", nullptr, good_sha.data(), "Korvalen", dest, sizeof(dest));
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dest[0], 0);
  EXPECT_NE(err.find("command line"), std::string::npos);
  size_t usage = err.find("[Launcher] No ROM selected - exiting.\nusage: kvl [options] [<rom>]\n\n");
  ASSERT_NE(usage, std::string::npos);
  const char kLegal[] = "  --help, -h            this message.\n\nYou must legally own a copy of Korvalen.\n";
  // Guards the subtraction below: with a shorter text the unsigned offset would wrap and substr
  // would throw instead of the test failing plainly.
  ASSERT_GE(err.size(), strlen(kLegal));
  EXPECT_EQ(err.substr(err.size() - strlen(kLegal)), kLegal);
}

TEST_F(RomResolution, StartupResolutionWithACandidate) {
  char dest[1024];
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_resolve_rom_for_startup("kvl", good.c_str(), good_sha.data(), "Korvalen", dest, sizeof(dest)),
            0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Launcher] ROM: " + good + "\n");
  EXPECT_EQ(std::string(dest), good);
}

TEST_F(RomResolution, CrcResolverWithZeroDoesNotOpenTheCachedFile) {
  // The cached file does not exist, yet its path comes back with result 1 and no message: with an
  // expected CRC of 0 there is nothing to compare. Whoever loads the ROM has to cope with a
  // missing file.
  ASSERT_TRUE(write_text_file(cache_file(), tmp.path + "/not-there.sfc\n"));
  char dest[1024];
  char *argv[] = {(char *)"kvl", nullptr};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_launcher_resolve_rom(1, argv, dest, sizeof(dest), 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(dest), tmp.path + "/not-there.sfc");
}

TEST_F(RomResolution, CrcResolverWarnsForACommandLineMismatch) {
  char dest[1024];
  char *argv[] = {(char *)"kvl", (char *)bad.c_str(), nullptr};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_launcher_resolve_rom(2, argv, dest, sizeof(dest),
                                        crc32_compute(good_bytes.data(), good_bytes.size())),
            1);
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("[Launcher] Warning: CRC mismatch for '" + bad + "' - continuing anyway\n"),
            std::string::npos);
}

TEST_F(RomResolution, MultiResolverRepicksUnreadableAndOnlyWarnsOnAListMismatch) {
  ASSERT_TRUE(write_text_file(cache_file(), tmp.path + "/gone.sfc\n"));
  // One pick is enough. The cached path is refused because it cannot be read, but a readable file
  // outside the list is accepted with a warning, whereas the resolver for a single digest would
  // open the picker again.
  install_picker({bad});
  uint8_t list[1][32];
  memcpy(list[0], good_sha.data(), 32);
  char dest[1024];
  char *argv[] = {(char *)"kvl", nullptr};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_launcher_resolve_rom_sha256_multi(1, argv, dest, sizeof(dest), list, 1), 1);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(dest), bad);
  EXPECT_NE(err.find("[Launcher] '" + tmp.path + "/gone.sfc' is not readable - pick again.\n"),
            std::string::npos);
  EXPECT_NE(err.find("[Launcher] Warning: '" + bad +
                     "' is not a recognized ROM for this build - loading anyway; the game may misbehave.\n"),
            std::string::npos);
  EXPECT_EQ(out, "[Launcher] ROM: " + bad + "\n");
  EXPECT_EQ(picker_calls(), 1);
}

TEST_F(RomResolution, RomCacheLines) {
  struct Case {
    std::string content;
    int result;
    std::string path;
  };
  // A blank first line means no path, even when the second line holds one. Several carriage
  // returns are stripped, not just one, but spaces are kept, so a line of three spaces is a path
  // of three spaces. The final newline may be missing.
  const Case kCases[] = {
      {"\n/some/rom.sfc\n", 0, ""},
      {"\r\r\n\n", 0, ""},
      {"", 0, ""},
      {"   \n", 1, "   "},
      {"/a/b.sfc", 1, "/a/b.sfc"},
      {"/a/b.sfc\r\n", 1, "/a/b.sfc"},
  };
  for (const Case &c : kCases) {
    ASSERT_TRUE(write_text_file(cache_file(), c.content));
    char dest[256] = "junk";
    EXPECT_EQ(tarvex_rom_cache_read(dest, sizeof(dest)), c.result) << c.content;
    EXPECT_EQ(std::string(dest), c.path);
  }
  unlink(cache_file().c_str());
  char dest[16] = "junk";
  EXPECT_EQ(tarvex_rom_cache_read(dest, sizeof(dest)), 0);
  EXPECT_EQ(dest[0], 0);
  // Neither call may leave an empty cache file behind as if it named a ROM; both report 0.
  EXPECT_EQ(tarvex_rom_cache_write(""), 0);
  EXPECT_EQ(tarvex_rom_cache_write(nullptr), 0);
  EXPECT_EQ(tarvex_rom_cache_write("/x/y.sfc"), 1);
  EXPECT_EQ(read_text_file(cache_file()), "/x/y.sfc\n");
  // A line longer than the destination is no path: cut, it would name
  // another file (which a skipped launcher would run unchecked).
  ASSERT_TRUE(write_text_file(cache_file(), "/abcdefghijklmnopqrstuvwxyz\n"));
  // The path has 27 characters and the buffer holds 15 and the terminator. The result is 0 and an
  // empty string, not the first 15 characters.
  EXPECT_EQ(tarvex_rom_cache_read(dest, sizeof(dest)), 0);
  EXPECT_EQ(dest[0], 0);
  // One that just fits, with or without its line end, is read whole.
  for (const char *text : {"/abcdefghijklmn\n", "/abcdefghijklmn\r\n", "/abcdefghijklmn"}) {
    // The path is 15 characters, exactly what 16 bytes can hold. With its line end the line is
    // longer than the buffer, up to 17 bytes, so the limit must apply to the path after stripping.
    ASSERT_TRUE(write_text_file(cache_file(), text));
    EXPECT_EQ(tarvex_rom_cache_read(dest, sizeof(dest)), 1) << text;
    EXPECT_EQ(std::string(dest), "/abcdefghijklmn");
  }
}

TEST_F(RomResolution, LongExecutableDirectoryPutsTheCacheInTheWorkingDirectory) {
  struct Case {
    size_t dir_len;  // length of the directory including its final separator
    bool beside_exe;
  };
  // "rom.cfg" is 7 characters: a joined path of 511 fits, 512 does not.
  const Case kCases[] = {{504, true}, {505, false}};
  for (const Case &c : kCases) {
    // Two separators and dir_len - 2 letters give exactly dir_len characters. The directory does
    // not exist; the loop asks for the path and opens nothing.
    std::string dir = "/" + std::string(c.dir_len - 2, 'd') + "/";
    tarvex_exe_path_override((dir + "korvalen").c_str());
    char path[1024];
    tarvex_rom_cache_path(path, sizeof(path));
    EXPECT_EQ(std::string(path), c.beside_exe ? dir + "rom.cfg" : std::string("rom.cfg")) << c.dir_len;
  }
  // Read and written in the working directory.
  EXPECT_EQ(tarvex_rom_cache_write("/x/z.sfc"), 1);
  EXPECT_EQ(read_text_file(work + "/rom.cfg"), "/x/z.sfc\n");
  char dest[64];
  EXPECT_EQ(tarvex_rom_cache_read(dest, sizeof(dest)), 1);
  EXPECT_EQ(std::string(dest), "/x/z.sfc");
}

TEST_F(RomResolution, PickerPrefersZenityThenKdialogThenExplains) {
  char dest[1024];
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_pick_rom_file(dest, sizeof(dest)), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("install zenity or kdialog"), std::string::npos);
  EXPECT_EQ(dest[0], 0);

  // Only kdialog exists now, so the search has to go past zenity. It is called with other options,
  // which the args file shows.
  install_picker({good}, "kdialog");
  EXPECT_EQ(tarvex_pick_rom_file(dest, sizeof(dest)), 1);
  EXPECT_EQ(std::string(dest), good);
  std::string args = read_text_file(pickbin + "/args");
  EXPECT_NE(args.find("--getopenfilename\n"), std::string::npos);
  EXPECT_NE(args.find("Select SNES ROM\n"), std::string::npos);

  EXPECT_EQ(tarvex_pick_rom_file(nullptr, 10), 0);
  EXPECT_EQ(tarvex_pick_rom_file(dest, 0), 0);
  // A picked path that does not fit the destination is no pick.
  unlink((pickbin + "/count").c_str());
  char small[8];
  EXPECT_EQ(tarvex_pick_rom_file(small, sizeof(small)), 0);
  EXPECT_EQ(small[0], 0);
}

TEST_F(RomResolution, ExecutablePathOperations) {
  struct Case {
    const char *exe;
    const char *basename;  // null: fails
    const char *dir_rom_cfg;
  };
  // The ending .exe is dropped in either case of letters, unless it is the whole name. A backslash
  // separates directories as a slash does. A path that ends in a separator has a directory but no
  // base name, and a bare name has it the other way round.
  const Case kCases[] = {
      {"/opt/kvl/korvalen", "korvalen", "/opt/kvl/rom.cfg"},
      {"/opt/kvl/korvalen.EXE", "korvalen", "/opt/kvl/rom.cfg"},
      {"/opt/kvl/Game.exe", "Game", "/opt/kvl/rom.cfg"},
      {"/opt/kvl/.exe", ".exe", "/opt/kvl/rom.cfg"},
      {"C:\\games\\kvl.exe", "kvl", "C:\\games\\rom.cfg"},
      {"/opt/kvl/", nullptr, "/opt/kvl/rom.cfg"},
      {"korvalen", "korvalen", nullptr},  // no separator: directory unknown
  };
  for (const Case &c : kCases) {
    tarvex_exe_path_override(c.exe);
    char buf[256] = "junk";
    EXPECT_EQ(tarvex_exe_basename(buf, sizeof(buf)), c.basename ? 1 : 0) << c.exe;
    // A failed base name leaves an empty string in place of the junk. For a failed directory path
    // the test checks the result alone.
    EXPECT_EQ(std::string(buf), c.basename ? c.basename : "") << c.exe;
    EXPECT_EQ(tarvex_exe_dir_path("rom.cfg", buf, sizeof(buf)), c.dir_rom_cfg ? 1 : 0) << c.exe;
    if (c.dir_rom_cfg) {
      EXPECT_EQ(std::string(buf), c.dir_rom_cfg);
    }
    EXPECT_EQ(tarvex_exe_path(buf, sizeof(buf)), 1);
    EXPECT_EQ(std::string(buf), c.exe);
  }
  tarvex_exe_path_override("/opt/kvl/korvalen");
  char small[8] = "junk";
  EXPECT_EQ(tarvex_exe_path(small, sizeof(small)), 0);
  EXPECT_EQ(small[0], 0);
  // The name korvalen has 8 characters and needs 9 bytes with its terminator, so it misses the
  // buffer by one.
  EXPECT_EQ(tarvex_exe_basename(small, sizeof(small)), 0);
  EXPECT_EQ(tarvex_exe_dir_path("rom.cfg", small, sizeof(small)), 0);
  EXPECT_EQ(tarvex_exe_dir_path(nullptr, small, sizeof(small)), 0);
  // A module name of 1024 characters or more cannot be had.
  tarvex_exe_path_override(("/" + std::string(1023, 'm')).c_str());
  char big[2048];
  // The slash and 1023 letters make 1024 characters. The buffer has 2048 bytes, so the limit is
  // the function's own and not the caller's.
  EXPECT_EQ(tarvex_exe_path(big, sizeof(big)), 0);
  // The running program's own path when nothing is pinned.
  tarvex_exe_path_override(nullptr);
  EXPECT_EQ(tarvex_exe_path(big, sizeof(big)), 1);
  EXPECT_EQ(big[0], '/');
}

TEST_F(RomResolution, AbsolutePaths) {
  struct Case {
    const char *in;
    std::string out;  // empty: fails
  };
  // The paths are worked out as text: none of a, x or y exists here, and ./a/../b.sfc still
  // resolves. A .. at the root stays at the root, so /x/../../y gives /y, and a lone .. gives the
  // parent of work. Doubled slashes collapse.
  const Case kCases[] = {
      {"rom.sfc", work + "/rom.sfc"},
      {"./a/../b.sfc", work + "/b.sfc"},
      {"/x//y/./z", "/x/y/z"},
      {"/x/../../y", "/y"},
      {"/", "/"},
      {"..", tmp.path},
      {"", ""},
  };
  for (const Case &c : kCases) {
    // On failure the destination keeps its old contents, unlike the cache and executable path
    // functions, which empty it. A caller must therefore go by the result and not by an empty
    // string.
    char dest[1024] = "untouched";
    EXPECT_EQ(tarvex_abspath(c.in, dest, sizeof(dest)), c.out.empty() ? 0 : 1) << c.in;
    EXPECT_EQ(std::string(dest), c.out.empty() ? "untouched" : c.out) << c.in;
  }
  char small[4] = "abc";
  EXPECT_EQ(tarvex_abspath("/long/path", small, sizeof(small)), 0);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(tarvex_abspath(nullptr, small, sizeof(small)), 0);
  EXPECT_EQ(tarvex_abspath("x", nullptr, 10), 0);
  EXPECT_EQ(tarvex_abspath("x", small, 0), 0);
  char dest[2048];
  // 1101 characters would fit these 2048 bytes, so a limit inside the function refuses them.
  EXPECT_EQ(tarvex_abspath(("/" + std::string(1100, 'q')).c_str(), dest, sizeof(dest)), 0);
}

TEST_F(RomResolution, AnchoringToAWritableDirectory) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_anchor_to_exe_dir(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Launcher] Config/saves anchored to '" + bin + "/'.\n");
  // Success changes the current directory of the whole process from work to bin, so relative paths
  // used afterwards resolve there.
  EXPECT_EQ(current_dir(), bin);
  // Nothing of the probe is left behind.
  std::vector<std::string> names;
  for (auto &e : std::filesystem::directory_iterator(bin))
    names.push_back(e.path().filename().string());
  // The message operand is evaluated only when the expectation fails, so names[0] is not read
  // while the list is empty.
  EXPECT_TRUE(names.empty()) << names[0];
}

TEST_F(RomResolution, AnchoringNeverWritesThroughAPlantedLink) {
  std::string target = tmp.path + "/target";
  // The link sits under the name of the write probe and points to a file that does not exist.
  // Opening it for creation in the ordinary way would follow the link and create the target.
  ASSERT_EQ(symlink(target.c_str(), (bin + "/.tarvex_write_probe").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_anchor_to_exe_dir(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(file_exists(target));
  struct stat st;
  // lstat looks at the link itself; stat would follow it to the missing target and fail. The link
  // has to survive, since the probe did not create it and must not remove it.
  EXPECT_EQ(lstat((bin + "/.tarvex_write_probe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(RomResolution, AnchoringToADirectoryThatCannotBeWritten) {
  // Files cannot be created in /proc even by the superuser, so the refusal is tested whoever runs
  // the tests.
  std::vector<std::string> dirs = {"/proc/"};
  if (geteuid() != 0) {
    // Read-only permissions bind everybody but the superuser.
    std::string ro = tmp.path + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    dirs.push_back(ro + "/");
  }
  for (const std::string &dir : dirs) {
    tarvex_exe_path_override((dir + "korvalen").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(tarvex_anchor_to_exe_dir(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Launcher] Executable directory '" + dir +
                  "' is not writable; config and saves stay in the current directory.\n");
    // A refused directory leaves the current one as it was, so the config and saves stay where the
    // message says.
    EXPECT_EQ(current_dir(), work);
  }
  // An unknown directory declines without a message.
  tarvex_exe_path_override("korvalen");
  testing::internal::CaptureStderr();
  EXPECT_EQ(tarvex_anchor_to_exe_dir(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

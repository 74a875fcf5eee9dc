// File helpers of the tests: whole-file reads and writes, a scratch
// directory removed at the end of its scope, a working-directory guard,
// environment variables put back afterwards, and counting text in output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The whole file; empty when it cannot be read.
std::string read_text_file(const std::string &path);
std::vector<uint8_t> read_file_bytes(const std::string &path);
// Writes the whole file; false on failure.
bool write_text_file(const std::string &path, const std::string &text);
bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool file_exists(const std::string &path);
// The temporary files a write of target left in its folder (names that
// begin with target's own name and ".tmp"); empty when none is left.
std::vector<std::string> temp_files_left(const std::string &target);

// The lines of a text, without their line breaks (a last line without one
// counts too).
std::vector<std::string> lines_of(const std::string &text);

// How often `what` occurs in `text`, overlapping occurrences included.
size_t count_of(const std::string &text, const std::string &what);

// A fresh directory /tmp/kvl_<tag>_XXXXXX (path stays empty when none could
// be made), removed with everything in it, read-only parts included.
struct TempDir {
  explicit TempDir(const char *tag = "test");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path;
};

// Restores the working directory when the scope ends.
struct CwdGuard {
  CwdGuard();
  ~CwdGuard();
  std::string saved;
};

std::string current_dir();

// Sets environment variables (null: unset) for a scope and puts back what
// was there before, the last change first.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char *name, const char *value) { Set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;
  void Set(const char *name, const char *value);

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

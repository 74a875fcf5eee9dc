// Small platform layer: the process, clock, file and environment services the
// program needs, with a POSIX implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Monotonic clock.
uint64_t platform_now_ns();
uint64_t platform_now_ms();

// CPU time consumed by this process, in nanoseconds (user + system).
uint64_t platform_cpu_time_ns();

// Sleeps for the given milliseconds (0 yields).
void platform_sleep_ms(double ms);

// Absolute path of the running executable ("" when it cannot be told), and
// its directory without a trailing separator.
std::string platform_exe_path();
std::string platform_exe_dir();

// The file a write of path replaces: a symbolic link there is followed,
// link by link, to the file it names (a player may keep a save or a
// settings file in another folder), even when that file does not exist
// yet; any other path is itself. A link's target is named from the link's
// folder, with that file's folder written out in full when it exists.
// False, with errno ELOOP, for a chain longer than kPlatformLinkHops links
// (or a loop).
constexpr int kPlatformLinkHops = 40;
bool platform_write_target(const std::string &path, std::string *target);

// Writes the bytes to path through a temporary file of its own in the
// target's folder (platform_temp_path_for): write, flush, fsync, then one
// rename over the target and an fsync of the directory, so that at every
// instant the target holds either its old or its new image and two writers
// never share a temporary name. The target is the file path names
// (platform_write_target): a symbolic link is written through and stays a
// link, the temporary file and the ".bak" lying beside the file it names.
// A replaced file keeps its permission bits; a new one is made with mode
// 0644 less the umask. With keep_backup the old image is first
// kept for "target.bak" (a hard link, or a copy where links cannot be made)
// and replaces "target.bak" in one rename once the new file is in place. Returns true
// only when every step succeeded; on failure the file at path is untouched
// and nothing of the write is left behind.
enum PlatformAtomicWriteResult {
  kAtomicWriteDone = 0,
  kAtomicWriteCreate,   // the temporary file could not be made
  kAtomicWriteShort,    // not every byte reached the disk
  kAtomicWritePublish,  // the rename over the target failed
  kAtomicWriteBackup,   // the old image could not be kept as ".bak"
};
// What a write did, for a writer's own messages.
struct PlatformAtomicWriteInfo {
  std::string target;  // the file replaced (links followed); empty when the path could not be resolved
  std::string temp;    // the temporary file it was written to (or the name tried); may be empty
};
PlatformAtomicWriteResult platform_atomic_write_steps(const std::string &path, const void *data, size_t size,
                                                      bool keep_backup = false,
                                                      PlatformAtomicWriteInfo *info = nullptr);
bool platform_atomic_write(const std::string &path, const void *data, size_t size, bool keep_backup = false);
// The temporary name a write of path uses: "<path>.tmp-<pid>-<n>", unique
// to this process and this write.
std::string platform_temp_path_for(const std::string &path);
// True for a name platform_temp_path_for makes for target (a scan that
// must skip another writer's half-written file asks this).
bool platform_is_temp_path_of(const std::string &name, const std::string &target);

// Tests stop an atomic write between its steps: the hook runs before each
// step with the target (links followed) and the temporary file, and a
// false answer fails that step (errno EIO). It may run on any thread that
// writes. Null removes it.
enum class PlatformWriteStep { kCreate, kBackup, kPublish };
using PlatformWriteHook = bool (*)(PlatformWriteStep step, const std::string &target, const std::string &temp);
void platform_set_write_hook(PlatformWriteHook hook);

// Opens a file for reading only when the path names a regular file. The open
// itself never waits, so a named pipe or a device in a file's place is
// refused instead of blocking the program. On failure errno tells why:
// ENOENT when nothing is there, EISDIR for a directory, EINVAL for anything
// else that is no regular file. size_out (optional) receives the file's size.
// Returns a descriptor (close it) or -1.
int platform_open_regular(const char *path, uint64_t *size_out = nullptr);
// The same as a stdio stream ("rb"), or null.
FILE *platform_fopen_regular(const char *path, uint64_t *size_out = nullptr);
// A stream appending to a regular file (made when missing); a named pipe
// or a device in its place is refused (errno EINVAL) without waiting.
FILE *platform_fopen_append(const char *path);

// Reads a whole regular file of at most max_size bytes; every whole-file read
// of outside input goes through here with its cap. Returns false (out empty)
// when it cannot be opened or read, or holds more than max_size bytes (errno
// EFBIG); errno is ENOENT when the file is missing. opened (optional) tells
// whether the file opened, so that a caller can say which of the two failed.
bool platform_read_file(const std::string &path, std::vector<uint8_t> *out,
                        size_t max_size = SIZE_MAX, bool *opened = nullptr);

// A read-only stream over a whole regular file of at most max_size bytes,
// read into memory first, so that line-by-line readers end at the cap too.
// Null on failure, errno as platform_read_file. Close it with fclose.
FILE *platform_fopen_bounded(const char *path, size_t max_size);

// Creates a new file at path holding the bytes, committed to disk; never
// replaces anything already there (errno EEXIST). On failure no file of that
// name is left behind.
bool platform_write_new_file(const std::string &path, const void *data, size_t size);

bool platform_file_exists(const std::string &path);

// Creates a directory; true when it was made or a directory is already there.
bool platform_make_dir(const std::string &path);
// Renames a file over nothing or an existing file; false on failure (errno).
bool platform_rename(const std::string &from, const std::string &to);
// This process's id.
long platform_process_id();
// A single path component built from outside input: not empty, no separator,
// not "." or "..", no control character.
bool platform_path_component_ok(const char *name);
bool platform_is_directory(const std::string &path);

// Names of the entries of a directory (no "." or ".."), sorted. Returns false
// when the directory cannot be listed.
bool platform_list_dir(const std::string &dir, std::vector<std::string> *names);

// Starts a program with an argument vector (argv[0] is looked up on PATH when
// it has no separator). Never goes through a shell. Returns the child's pid,
// or -1.
long platform_spawn(const std::vector<std::string> &argv);

// Starts the program file at `path` (no PATH lookup) with the argument
// vector, the current environment and working directory; descriptors above
// standard error are not passed on. Never goes through a shell. Returns the
// child's pid, or -1 with errno set.
long platform_spawn_file(const std::string &path, const std::vector<std::string> &argv);
// The same, handing the new process one descriptor of this one: fd becomes
// its descriptor kPlatformHandedFd (the same open file, so a lock on it
// stays held across the start) and "env_name=3" is added to its environment
// alone. A negative fd hands nothing (platform_spawn_file).
constexpr int kPlatformHandedFd = 3;
long platform_spawn_file_handing(const std::string &path, const std::vector<std::string> &argv, int fd,
                                 const char *env_name);

// How platform_spawn_with starts a program.
struct PlatformSpawnOptions {
  std::string cwd;           // working directory of the new process (empty: this one's)
  int *stdout_fd = nullptr;  // receives the read end of a pipe on its standard output
  bool quiet = false;        // standard output and error go to /dev/null
  bool new_session = false;  // detached from this process's session and terminal
};

// Starts a program with an argument vector (argv[0] is looked up on PATH
// when it has no separator); descriptors above standard error are not
// passed on. Never goes through a shell. Returns the child's pid, or -1.
long platform_spawn_with(const std::vector<std::string> &argv, const PlatformSpawnOptions &options);

// Waits for a spawned child and returns its exit code (128 + signal when it
// was killed), or -1.
int platform_wait(long pid);

// Runs a program with an argument vector and captures its standard output.
// Returns its exit code, or -1 when it could not be started.
int platform_run_capture(const std::vector<std::string> &argv, std::string *out);

// True when an executable of that name exists on PATH.
bool platform_find_program(const std::string &name, std::string *path_out = nullptr);

// Environment.
const char *platform_getenv(const char *name);
// A null value removes the variable.
bool platform_setenv(const char *name, const char *value);

// A boolean switch is on when the variable is set, not empty and does not
// begin with '0'.
bool platform_env_switch_on(const char *name);

// Boolean words "0" "1" "false" "true" "no" "yes" "off" "on" (any case).
// With a result pointer: stores the value and returns 1 for a word, returns 0
// and stores nothing otherwise. With a null result pointer: returns the
// parsed value (0 for anything that is not a word).
int ParseBool(const char *text, bool *result);

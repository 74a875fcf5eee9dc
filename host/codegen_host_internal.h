// What the game rebuild host's files share: the module state, the small
// text and path helpers, and the toolchain, unpacking and download steps that
// one file does for another. The module state has no lock (see
// host/codegen_host.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/codegen_host.h"

namespace codegen {

inline constexpr const char *kStepName = "tarvex generate";
inline constexpr const char *kPackAsset = "cmake-clang-v1-linux-x64.zip";
inline constexpr const char *kHelperName = "recomp_deferred_rebuild.sh";
inline constexpr const char *kLogName = "tarvex_rebuild.log";
inline constexpr const char *kDirtyHint =
    "Files in this folder are dated in the future (zip from another time zone). In this folder run: find . -exec "
    "touch {} +";
inline constexpr size_t kToolsErrCap = 57;  // 56 characters
inline constexpr int kErrRing = 6;
inline constexpr size_t kErrLine = 200;

// The remembered configuration (its texts copied, defaults filled in).
struct Remembered {
  std::string root_var, build_var, setup_var, script, marker, built_tree, exe_name, crc32, sha256, build_name;
  uint64_t expected_size = 0;  // the generator's --expect-size; 0: none
};

// ---- Module state (one record, owned by codegen_host_state.cpp) ----
// Only the rebuild host's own files include this header: they read the
// record through host_state() and change it through host_state_to_change();
// everyone else sees codegen_host_state()'s copy (host/codegen_host.h).
struct RebuildHost {
  bool g_ready;
  bool g_relaunch_is_helper;
  char g_display[128];
  char g_cfg_dir[256];
  char g_out_dir[256];
  char g_probe[256];
  char g_cmake_target[256];
  char g_exe_dir[1100];
  char g_project_root[1024];
  char g_cli_path[1100];
  char g_build_dir[1100];
  char g_exe_path[1100];
  char g_helper_path[1100];
  char g_toolchain_root[1100];
  char g_cmake[512];
  char g_python[512];
  char g_ninja[512];
  FILE *g_step_log;
  char g_step_log_path[1400];
  std::string g_step_hint;
  char g_step_errs[kErrRing][kErrLine];
  int g_step_err_n;   // remembered lines (up to kErrRing)
  int g_step_err_at;  // slot of the next line
  char g_last_rom[1100];
  char g_config_path[1100];  // the run's configuration file, absolute; empty: none known
  Remembered g_cfg;
};
const RebuildHost &host_state();
RebuildHost &host_state_to_change();

// ---- Shared helpers (codegen_host_wiring.cpp) ----
const char *or_default(const char *v, const char *d);

// Copies src when it fits; else an empty text and false.
template <size_t N>
bool copy_to(char (&dst)[N], const char *src) {
  const size_t n = strlen(src);
  if (n >= N) {
    dst[0] = 0;
    return false;
  }
  memcpy(dst, src, n + 1);
  return true;
}

void copy_out(char *dst, size_t cap, const char *src);
void fail_text(char *err, size_t cap, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void progress_to(LauncherProgressFn cb, void *user, float fraction, const char *text);
// a + "/" + b (no separator when a is empty or ends in one); false when the
// result does not fit.
bool join(char *dst, size_t cap, const char *a, const char *b);
std::string join_s(const std::string &a, const char *b);
bool is_file(const std::string &p);
bool is_dir(const std::string &p);
// The variable's value, or null when it is unset or empty.
const char *env_text(const char *name);

// ---- Toolchain (codegen_host_toolchain.cpp) ----
bool pack_has_cmake(const std::string &dir);
// A pack below dir: "latest", "offline", then any folder holding one.
std::string resolve_pack_under(const std::string &dir);
// The cache bases in order, each only when its variable is set.
std::vector<std::string> cache_bases();
std::string resolve_toolchain_root();
// The pack's tools come first for this process and everything it starts.
void activate_toolchain(const std::string &pack);
// CMake, Ninja, Python and the compilers: the pack's, else the PATH's.
bool resolve_tools(char *err, size_t cap);

// ---- Unpacking (codegen_host_unzip.cpp) ----
// Runs a command with its output discarded; its exit code, or -1.
int run_quiet(const std::vector<std::string> &argv);
// A pack put in place by extract_zip, and where the pack it replaced waits
// (a hidden sibling of the target) until the install is settled.
struct PackSwap {
  std::string target, old;
  bool had_old = false;
};
// Checks the zip, unpacks it into a hidden sibling of target, checks what
// was written and only then puts it in place of target, the pack there kept
// aside in swap. On failure nothing has changed and swap is empty. Holds
// the lock on target's folder (pack_lock_path) from its start until
// settle_pack, waiting up to the install wait for another holder; without
// it, it fails saying why and changes nothing.
bool extract_zip(const std::string &zip, const std::string &target, PackSwap *swap, char *err, size_t cap);
// Keeps the new pack and removes the one it replaced, or removes the new one
// and puts the old one back, then releases the folder's lock. Nothing
// changes for an empty swap.
void settle_pack(const PackSwap &swap, bool keep_new);
// A pack folder's hidden sibling (".unpacking", ".replaced").
std::string hidden_sibling(const std::string &target, const char *suffix);
// The folder whose advisory lock (platform_lock on the folder itself) an
// install holds from extract_zip to settle_pack, and that a repair takes
// before it changes anything: the folder the pack lies in (the cache).
std::string pack_lock_path(const std::string &target);
// How long an install waits for another holder of that lock (a repair
// holds it briefly, another install for the whole install).
inline constexpr int kPackLockWaitMs = 10000;
// Sets that wait (a test that holds the lock shortens it).
void set_pack_lock_wait_ms(int ms);
// Mends a swap cut short: puts a pack set aside back in its place when that
// place is empty, or when the new pack there was never proven usable. It
// waits for no lock: while another process holds the folder's lock (an
// install under way) it leaves the swap alone, and it leaves this process's
// own open swap alone.
void recover_pack_swap(const std::string &target);
// The steps of a pack install that change the cache, each announced to the
// step hook just before it runs (with the path it acts on): a test stops
// the process at any of them, or makes the step fail by answering false.
enum class PackStep {
  kRemoveLeftover,
  kMark,
  kMoveOldAside,
  kPlaceNew,
  kClearMark,
  kRemoveOld,
  kMoveNewAside,
  kPutOldBack,
  kRemoveNew
};
using PackStepHook = bool (*)(PackStep step, const std::string &path);
void set_pack_step_hook(PackStepHook hook);
// An unpacked tree walked without following links: true when it holds only
// folders, files and links that lead inside it (a link whose target is
// missing judged by where it would lead).
bool tree_links_inside(const std::string &root);

// ---- Release data and download (codegen_host_download.cpp) ----
// The string value of a key in a JSON text, blanks allowed around the colon.
bool json_value_after(const std::string &text, size_t from, const char *key, std::string *out, size_t *at_out);
// Where the release data comes from: both settings given, the server over
// https. Without them nothing is downloaded.
bool release_api(std::string *url);
bool read_small(const std::string &path, size_t cap, std::string *out);
// Fetches the latest release's data through a file of its own in dl/;
// empty on failure.
std::string fetch_release(const std::string &dl, bool quick);
// Downloads the release's pack, checks it against the digest the release
// data gives with its address, and installs it as "latest" (see extract_zip).
bool download_pack(const std::string &base, int mode, PackSwap *swap, char *err, size_t cap, LauncherProgressFn cb,
                   void *user);

}  // namespace codegen

// The game rebuild host's toolchain: finding a cmake-clang pack (or the PATH's
// tools), putting it first for this process, and installing or updating one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

// The directory may be a pack itself or a folder that holds packs; the direct test comes first,
// and an empty result means neither.
std::string pack_in(const std::string &dir) {
  if (!is_dir(dir)) return "";
  return pack_has_cmake(dir) ? dir : resolve_pack_under(dir);
}

void path_prepend(const std::string &dir) {
  const char *old = platform_getenv("PATH");
  // resolve_tools activates the pack again on each call, so a directory already on PATH must not
  // be added a second time.
  if (old && strstr(old, dir.c_str())) return;
  platform_setenv("PATH", (dir + ":" + (old ? old : "")).c_str());
}

// A file named by env_var wins over the names, which are tried in order of preference; a null
// env_var skips that override. The array reference carries the buffer size to copy_to.
template <size_t N>
bool find_tool(char (&dst)[N], const char *env_var, std::initializer_list<const char *> names) {
  if (env_var) {
    const char *v = env_text(env_var);
    // The value is tested as a path, not searched for: CMAKE=cmake counts only if such a file
    // exists in the working directory, otherwise the PATH search below decides.
    if (v && is_file(v)) return copy_to(dst, v);
  }
  for (const char *n : names) {
    std::string found;
    if (platform_find_program(n, &found)) return copy_to(dst, found.c_str());
  }
  return false;
}

// The variables that activating a pack changes, as they were before an
// install, so that one whose new pack proved unusable puts them back.
struct SavedEnv {
  std::vector<std::pair<std::string, std::string>> set;
  // Kept apart from set because restoring these means removing them; giving them an empty value
  // would leave them defined.
  std::vector<std::string> unset;
};

SavedEnv save_pack_env() {
  SavedEnv saved;
  // This list has to match the variables activate_toolchain writes; one added there but not here
  // would survive a failed install.
  for (const char *name : {"PATH", "VELMORA_TOOLCHAIN_DIR", "CC", "CXX", "SDL3_DIR", "ZLIB_ROOT", "PYTHONNOUSERSITE"}) {
    if (const char *v = platform_getenv(name))
      saved.set.emplace_back(name, v);
    else
      saved.unset.push_back(name);
  }
  return saved;
}

void restore_pack_env(const SavedEnv &saved) {
  for (const auto &[name, value] : saved.set) platform_setenv(name.c_str(), value.c_str());
  for (const std::string &name : saved.unset) unsetenv(name.c_str());
}

}  // namespace

// This one file is the whole test for a pack, here and in the check of a freshly unpacked zip.
bool pack_has_cmake(const std::string &dir) { return is_file(join_s(dir, "bin/cmake")); }

// The two fixed names are tried first, then the other subfolders in the order the listing gives
// them; an empty string means no pack or an unreadable folder.
std::string resolve_pack_under(const std::string &dir) {
  for (const char *sub : {"latest", "offline"}) {
    const std::string p = join_s(dir, sub);
    // An install cut short may have left the only good pack under its hidden name, so it is put
    // back before the test below looks for it.
    recover_pack_swap(p);
    if (pack_has_cmake(p)) return p;
  }
  std::vector<std::string> names;
  if (!platform_list_dir(dir, &names)) return "";
  for (const std::string &n : names) {
    // Hidden names include the installer's own folders, such as ".latest.unpacking", which can
    // hold bin/cmake while only partly unpacked.
    if (n.empty() || n[0] == '.') continue;
    const std::string p = join_s(dir, n.c_str());
    if (is_dir(p) && pack_has_cmake(p)) return p;
  }
  return "";
}

// The cache bases in order, each only when its variable is set.
std::vector<std::string> cache_bases() {
  std::vector<std::string> out;
  // This value is used as it stands, while the later ones get a subpath: HOME=/home/u gives
  // /home/u/.local/share/velmora/toolchains/cmake-clang-v1. The first entry is also where installs
  // go; the rest are only searched.
  if (const char *v = env_text("VELMORA_TOOLCHAIN_CACHE")) out.push_back(v);
  if (const char *v = env_text("VELMORA_DATA_HOME")) out.push_back(join_s(v, "toolchains/cmake-clang-v1"));
  if (const char *v = env_text("LOCALAPPDATA")) out.push_back(join_s(v, "velmora/toolchains/cmake-clang-v1"));
  if (const char *v = env_text("XDG_DATA_HOME")) out.push_back(join_s(v, "velmora/toolchains/cmake-clang-v1"));
  if (const char *v = env_text("HOME")) out.push_back(join_s(v, ".local/share/velmora/toolchains/cmake-clang-v1"));
  return out;
}

std::string resolve_toolchain_root() {
  const RebuildHost &st = host_state();
  std::string p;
  // activate_toolchain sets this variable to the pack it activates, so later calls find that pack
  // here first for as long as it keeps its bin/cmake.
  if (const char *v = env_text("VELMORA_TOOLCHAIN_DIR")) p = pack_in(v);
  if (p.empty() && st.g_exe_dir[0]) p = pack_in(join_s(st.g_exe_dir, "toolchain"));
  if (p.empty() && st.g_project_root[0]) p = pack_in(join_s(st.g_project_root, "toolchain"));
  for (const std::string &base : cache_bases()) {
    if (!p.empty()) break;
    p = pack_in(base);
  }
  return p;
}

// The pack's tools come first for this process and everything it starts.
void activate_toolchain(const std::string &pack) {
  path_prepend(join_s(pack, "bin"));
  for (const char *sub : {"python/bin", "python"}) {
    const std::string d = join_s(pack, sub);
    if (is_dir(d)) path_prepend(d);
  }
  platform_setenv("VELMORA_TOOLCHAIN_DIR", pack.c_str());
  const std::string cc = join_s(pack, "bin/clang"), cxx = join_s(pack, "bin/clang++");
  // A pack without its own compiler leaves the caller's CC and CXX untouched.
  if (is_file(cc)) platform_setenv("CC", cc.c_str());
  if (is_file(cxx)) platform_setenv("CXX", cxx.c_str());
  const std::string sdl = join_s(pack, "deps/lib/cmake/SDL3");
  if (is_dir(sdl)) platform_setenv("SDL3_DIR", sdl.c_str());
  if (is_file(join_s(pack, "deps/include/zlib.h"))) platform_setenv("ZLIB_ROOT", join_s(pack, "deps").c_str());
  // Keeps Python from loading packages out of the user's own site directory.
  platform_setenv("PYTHONNOUSERSITE", "1");
}

// CMake, Ninja, Python and the compilers: the pack's, else the PATH's.
bool resolve_tools(char *err, size_t cap) {
  RebuildHost &st = host_state_to_change();
  char msg[kToolsErrCap];
  msg[0] = 0;
  // The searches below run only for empty fields, so a path left from an earlier call would hide a
  // tool that has since gone.
  st.g_cmake[0] = st.g_python[0] = st.g_ninja[0] = 0;
  const std::string pack = resolve_toolchain_root();
  copy_to(st.g_toolchain_root, pack.c_str());
  bool cc_found = false, cxx_found = false;
  if (!pack.empty()) {
    activate_toolchain(pack);
    // No file test is needed: resolve_toolchain_root returns only folders that passed
    // pack_has_cmake.
    copy_to(st.g_cmake, join_s(pack, "bin/cmake").c_str());
    for (const char *p : {"python/bin/python3", "python/python3", "python/bin/python"}) {
      const std::string cand = join_s(pack, p);
      if (is_file(cand)) {
        copy_to(st.g_python, cand.c_str());
        break;
      }
    }
    const std::string ninja = join_s(pack, "bin/ninja");
    if (is_file(ninja)) copy_to(st.g_ninja, ninja.c_str());
    cc_found = is_file(join_s(pack, "bin/clang"));
    cxx_found = is_file(join_s(pack, "bin/clang++"));
  }
  bool ok = true;
  // The conditions do the searching as well as the testing, filling each field from the PATH when
  // the pack lacked the tool. The chain stops at the first tool missing, so msg names just that
  // one and later fields may stay empty.
  if (!st.g_cmake[0] && !find_tool(st.g_cmake, "CMAKE", {"cmake"})) {
    snprintf(msg, sizeof msg, "cmake was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else if (!st.g_python[0] && !find_tool(st.g_python, "PYTHON", {"python3", "python"})) {
    snprintf(msg, sizeof msg, "python3 was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else if (!st.g_ninja[0] && !find_tool(st.g_ninja, nullptr, {"ninja"})) {
    snprintf(msg, sizeof msg, "ninja was not found (no toolchain pack, none on PATH).");
    ok = false;
  } else {
    // Only the presence of a compiler matters here, so the path found is dropped.
    char tmp[512];
    if (!cc_found && !find_tool(tmp, nullptr, {"cc", "clang", "gcc"})) {
      snprintf(msg, sizeof msg, "No C compiler found (toolchain pack incomplete?).");
      ok = false;
    } else if (!cxx_found && !find_tool(tmp, nullptr, {"c++", "clang++", "g++"})) {
      snprintf(msg, sizeof msg, "No C++ compiler found (toolchain pack incomplete?).");
      ok = false;
    }
  }
  copy_out(err, cap, msg);
  return ok;
}

}  // namespace codegen

using namespace codegen;

// More than a query: it rewrites the host state and, when a pack is found, changes this process's
// environment.
int host_toolchain_is_ready() { return resolve_tools(nullptr, 0) ? 1 : 0; }

int host_ensure_toolchain_with_progress(int mode, const char *zip, char *err, size_t cap, LauncherProgressFn cb,
                                        void *user) {
  char tools_err[kToolsErrCap];
  // Mode 2 goes on to install even when the tools are ready. The call still matters then, since it
  // activates the current pack before the environment is saved.
  if (resolve_tools(tools_err, sizeof tools_err) && mode != 2) return 1;
  const std::vector<std::string> bases = cache_bases();
  std::error_code ec;
  if (!bases.empty()) fs::create_directories(bases[0], ec);
  // The folder test decides, not ec, so a base that already exists passes.
  if (bases.empty() || !is_dir(bases[0])) {
    fail_text(err, cap, "No writable toolchain cache (set VELMORA_TOOLCHAIN_CACHE).");
    return 0;
  }
  const std::string &base = bases[0];
  std::string api;
  const SavedEnv saved_env = save_pack_env();
  // A successful extract_zip fills this and keeps the folder's lock, so each path after it must
  // reach settle_pack.
  PackSwap swap;
  if (zip && *zip) {
    // Only a download is checked against a published digest.
    progress_to(cb, user, 0.05f,
                "Installing an unverified toolchain pack from zip (a picked zip has no published digest)…");
    if (!extract_zip(zip, join_s(base, "offline"), &swap, err, cap)) return 0;
  } else if (mode == 0 || !release_api(&api)) {
    fail_text(err, cap,
              "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
              "VELMORA_TOOLCHAIN_DIR. (%s)%s",
              tools_err, mode == 0 ? "" : " Download is off: set TARVEX_TOOLCHAIN_SERVER and TARVEX_TOOLCHAIN_REPO.");
    return 0;
  } else if (!download_pack(base, mode, &swap, err, cap, cb, user)) {
    return 0;
  }
  progress_to(cb, user, 0.95f, "Checking toolchain…");
  if (resolve_tools(tools_err, sizeof tools_err)) {
    settle_pack(swap, true);
    progress_to(cb, user, 1.0f, "Toolchain ready");
    return 1;
  }
  // An unusable pack is taken out again: the one it replaced, if any, and
  // the environment come back as they were.
  settle_pack(swap, false);
  restore_pack_env(saved_env);
  // Points the host state back at whatever tools are found now, since the failed check left it
  // describing the dropped pack. The null buffer keeps tools_err for the message below.
  resolve_tools(nullptr, 0);
  fail_text(err, cap, "Toolchain installed but unusable: %s%s", tools_err,
            swap.had_old ? " The previous pack was kept." : "");
  return 0;
}

int host_toolchain_update_available(char *installed, size_t installed_cap, char *latest, size_t latest_cap) {
  // Both are emptied first so that an early return leaves valid strings; installed is filled even
  // when the release lookup then fails.
  copy_out(installed, installed_cap, "");
  copy_out(latest, latest_cap, "");
  const std::string pack = resolve_toolchain_root();
  if (pack.empty()) return 0;
  activate_toolchain(pack);
  std::string text, version;
  if (!read_small(join_s(pack, "velmora-toolchain.json"), 4095, &text) ||
      !json_value_after(text, 0, "version", &version, nullptr))
    return 0;
  copy_out(installed, installed_cap, version.c_str());
  const std::vector<std::string> bases = cache_bases();
  if (bases.empty()) return 0;
  const std::string dl = join_s(bases[0], "dl");
  std::error_code ec;
  fs::create_directories(dl, ec);
  const std::string release = fetch_release(dl, true);
  std::string tag;
  if (release.empty() || !json_value_after(release, 0, "tag_name", &tag, nullptr)) return 0;
  copy_out(latest, latest_cap, tag.c_str());
  return codegen_version_newer(version.c_str(), tag.c_str());
}

int codegen_version_newer(const char *installed, const char *tag) {
  const char *a = installed ? installed : "", *b = tag ? tag : "";
  // One leading v is dropped from either side, so "v1.4" and "1.4" compare as equal, and null
  // counts as empty.
  if (*a == 'v' || *a == 'V') a++;
  if (*b == 'v' || *b == 'V') b++;
  if (!*a && !*b) return 0;
  for (;;) {
    unsigned long x = 0, y = 0;
    while (*a >= '0' && *a <= '9') x = x * 10 + (unsigned long)(*a++ - '0');
    while (*b >= '0' && *b <= '9') y = y * 10 + (unsigned long)(*b++ - '0');
    // Parts compare as numbers, not text: installed 1.9 against tag 1.10 reaches 9 < 10 and
    // returns 1.
    if (x != y) return x < y ? 1 : 0;
    if (*a == '.') a++;
    if (*b == '.') b++;
    // With all parts equal so far, the longer version is the newer: 1.2 against 1.2.1 returns 1,
    // as does 1.2 against 1.2.0, and the reverse returns 0.
    if (!*a) return *b ? 1 : 0;
    if (!*b) return 0;
  }
}

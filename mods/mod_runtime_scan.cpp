// The mod runtime's catalog record and the scan of the mods root's installed
// package versions, with the engine's own coverage package.

#include <atomic>

#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "platform/file_lock.h"

namespace Tarvex {

namespace fs = std::filesystem;

Runtime &state() {
  static Runtime runtime;
  return runtime;
}

namespace {

Package builtin_package(const Runtime &runtime) {
  Package p;
  p.builtin = true;
  p.format_version = 1;
  p.id = kBuiltinPackageId;
  p.version = kBuiltinPackageVersion;
  p.name = "Developer diagnostics";
  p.author = "tarvex";
  p.description = "Local diagnostics shared by every SNES game.";
  p.targets.push_back({runtime.game_id, runtime.rom_sha256});
  Feature f;
  f.id = "capture";
  f.name = "Coverage Capture";
  f.group = "Developer";
  f.description =
      "Record interpreted code and AOT candidates to local files. Checkpoints are saved automatically during play "
      "and on exit.";
  p.features.push_back(f);
  return p;
}

// The directories among a directory's entries (symbolic links followed).
// An entry whose type cannot be read (a link that loops, a look-up that is
// denied) is skipped and reported among the load failures under its own
// path, so one odd entry costs only itself; false with the system's message
// when the directory itself cannot be iterated.
bool list_directories(Runtime &runtime, const fs::path &dir, std::vector<fs::path> &out, std::string &message) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    bool is_dir = it->is_directory(type_ec);
    if (type_ec && type_ec != std::errc::no_such_file_or_directory) {
      runtime.load_failures.push_back({it->path().string(), "cannot scan mods directory: " + type_ec.message()});
      continue;
    }
    if (is_dir) out.push_back(it->path());
  }
  if (ec) {
    message = ec.message();
    return false;
  }
  return true;
}

// One package version's folder, listed under the id and version its place
// names; a bad one is left out and reported, and the others load.
void load_version(Runtime &runtime, const fs::path &version_dir, const std::string &id_name,
                  const std::string &version_name) {
  const fs::path manifest = version_dir / "manifest.toml";
  std::error_code mec;
  if (!fs::is_regular_file(manifest, mec)) {
    if (mec && mec != std::errc::no_such_file_or_directory)
      runtime.load_failures.push_back({manifest.string(), "cannot scan mods directory: " + mec.message()});
    return;
  }
  Package pkg;
  std::string reason;
  if (!read_manifest(manifest, pkg, &reason)) {
    runtime.load_failures.push_back({manifest.string(), reason});
    return;
  }
  if (id_name != pkg.id || version_name != pkg.version) {
    runtime.load_failures.push_back({manifest.string(), "package directory does not match manifest: " + manifest.string()});
    return;
  }
  if (pkg.id == kBuiltinPackageId) {
    runtime.load_failures.push_back(
        {manifest.string(), "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."});
    return;
  }
  pkg.root = version_dir;
  const std::string id = pkg.id, version = pkg.version;
  runtime.packages[id][version] = std::move(pkg);
}

std::atomic<int> g_scan_lock_wait_ms{kScanLockWaitMs};

}  // namespace

bool scan(Runtime &runtime, std::string *error, const ModsRootLock *held) {
  runtime.packages.clear();
  runtime.load_failures.clear();
  auto fail = [&](const std::string &text) {
    if (error) *error = text;
    return false;
  };
  const fs::path packages_dir = runtime.root / "packages";
  std::error_code ec;
  fs::create_directories(packages_dir, ec);
  if (ec) return fail("cannot create mods directory: " + ec.message());
  // No one else holds the lock: the repair runs under it. Otherwise the
  // listing waits for the holder, briefly; a lock file that cannot be made
  // (a root this user cannot change) means no install runs there either.
  PlatformFileLock cover;
  if (!held) {
    const std::string lock_path = mods_root_lock_path(runtime.root).string();
    if (platform_lock(lock_path, PlatformLockMode::kExclusive, kLockTryOnce, &cover) == PlatformLockResult::kTaken)
      mend_interrupted_installs(runtime);
    else
      platform_lock(lock_path, PlatformLockMode::kShared, g_scan_lock_wait_ms.load(), &cover);
  }
  // Read before and after the listing: a replace that goes on meanwhile
  // (the wait ran out) has its old version in one of them while its place
  // is empty.
  std::vector<AsideVersion> aside = versions_moved_aside(runtime);
  std::vector<fs::path> id_dirs;
  std::string message;
  if (!list_directories(runtime, packages_dir, id_dirs, message)) return fail("cannot scan mods directory: " + message);
  for (const fs::path &id_dir : id_dirs) {
    // An id folder that cannot be read costs its own versions only.
    std::vector<fs::path> version_dirs;
    if (!list_directories(runtime, id_dir, version_dirs, message)) {
      runtime.load_failures.push_back({id_dir.string(), "cannot scan mods directory: " + message});
      continue;
    }
    for (const fs::path &version_dir : version_dirs)
      load_version(runtime, version_dir, id_dir.filename().string(), version_dir.filename().string());
  }
  for (AsideVersion &v : versions_moved_aside(runtime)) aside.insert(aside.begin(), std::move(v));
  for (const AsideVersion &v : aside) {
    const auto listed = runtime.packages.find(v.id);
    if (listed != runtime.packages.end() && listed->second.count(v.version)) continue;
    const fs::path place = version_directory(runtime, v.id, v.version);
    if (place.empty() || fs::exists(fs::symlink_status(place, ec))) continue;
    load_version(runtime, v.path, v.id, v.version);
  }
  runtime.packages[kBuiltinPackageId][kBuiltinPackageVersion] = builtin_package(runtime);
  return true;
}

void set_scan_lock_wait_ms(int ms) { g_scan_lock_wait_ms.store(ms < 0 ? 0 : ms); }

}  // namespace Tarvex

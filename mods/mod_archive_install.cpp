// Installing a mod archive: the whole archive is checked, every entry is
// extracted into a fresh staging directory under the mods root, the manifest
// is read from there, and the staging directory becomes the package version
// directory by a rename. A failure removes the staging directory. Removing
// a version moves it out of the scanned tree before deleting it. Both hold
// the mods root's lock, which the repair of interrupted installs respects.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "mods/mod_archive.h"
#include "platform/printable.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

uint64_t clock_ticks() { return (uint64_t)std::chrono::system_clock::now().time_since_epoch().count(); }

InstallStepHook g_step_hook = nullptr;

void step(InstallStep s, const fs::path &path) {
  if (g_step_hook) g_step_hook(s, path);
}

bool starts_with(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// A new directory <root>/<prefix><ticks>; an existing one of that name is
// never reused.
bool fresh_directory(const fs::path &root, const char *prefix, fs::path &out, std::error_code &ec) {
  fs::create_directories(root, ec);
  if (ec) return false;
  const uint64_t ticks = clock_ticks();
  for (uint64_t n = 0; n < 64; n++) {
    out = root / (prefix + std::to_string(ticks + n));
    step(InstallStep::kMakeStaging, out);
    if (fs::create_directory(out, ec)) return true;
    if (ec) return false;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

// Removes a tree entry by entry, deepest first, never following a link.
void remove_tree(const fs::path &path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return;
  if (st.type() == fs::file_type::directory) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    for (const fs::path &c : children) remove_tree(c);
  }
  step(InstallStep::kRemove, path);
  fs::remove(path, ec);
}

// Where a replaced version waits until its successor is in place
// (".replaced-"), or a removed one until it is deleted (".removing-"); the
// name carries the id and version (neither holds '@'), so a later start can
// put a replaced one back without reading it.
fs::path hidden_name(const fs::path &root, const char *prefix, const std::string &id, const std::string &version) {
  const uint64_t ticks = clock_ticks();
  std::error_code ec;
  for (uint64_t n = 0;; n++) {
    fs::path p = root / (prefix + std::to_string(ticks + n) + "-" + id + "@" + version);
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

fs::path lock_path(const fs::path &root) { return root / ".lock"; }

// The lock for a repair: taken only when no one holds it. False when an
// install or a removal holds it, or when the lock file can be neither made
// nor opened (a root this user cannot change, where a repair could remove
// nothing anyway).
bool try_lock_for_repair(const fs::path &root, ModsRootLock &lock) {
  const fs::path path = lock_path(root);
  lock.fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (lock.fd < 0) lock.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lock.fd < 0) return false;
  return flock(lock.fd, LOCK_EX | LOCK_NB) == 0;
}

// The staging folder of one install, with an open descriptor on it: the
// folder the install made is still the one at its path (it was not removed,
// nor replaced by another of that name) while the two agree.
struct Staging {
  fs::path path;
  int fd = -1;
  Staging() = default;
  Staging(const Staging &) = delete;
  Staging &operator=(const Staging &) = delete;
  ~Staging() {
    if (fd >= 0) close(fd);
  }
};

bool staging_intact(const Staging &staging) {
  struct stat held, named;
  if (staging.fd < 0 || fstat(staging.fd, &held) != 0 || held.st_nlink == 0) return false;
  if (lstat(staging.path.c_str(), &named) != 0 || !S_ISDIR(named.st_mode)) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string staging_removed_text(const Staging &staging) {
  return "the staging directory " + staging.path.string() +
         " was removed while the archive was being unpacked; nothing was installed";
}

// Makes the folders of a normalised relative name below the staging folder,
// one level at a time: the staging folder itself is never made again.
bool make_below(const fs::path &staging, const fs::path &relative, std::error_code &ec) {
  fs::path at = staging;
  for (const fs::path &part : relative) {
    at /= part;
    fs::create_directory(at, ec);
    if (ec) return false;
  }
  return true;
}

// The id and version a ".replaced-" folder stands for: from its name, or
// for one named only by its number, from the manifest inside.
bool aside_identity(const fs::path &path, std::string &id, std::string &version) {
  const std::string name = path.filename().string();
  const size_t dash = name.find('-', std::string(".replaced-").size()), at = name.rfind('@');
  if (dash != std::string::npos && at != std::string::npos && at > dash) {
    id = name.substr(dash + 1, at - dash - 1);
    version = name.substr(at + 1);
    return true;
  }
  Package pkg;
  if (!read_manifest(path / "manifest.toml", pkg, nullptr)) return false;
  id = pkg.id;
  version = pkg.version;
  return true;
}

// False with the system's reason when the file cannot be made or written
// whole (a full disk, say).
bool write_bytes(const fs::path &path, const std::vector<uint8_t> &bytes, std::string &reason) {
  errno = 0;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    reason = strerror(errno);
    return false;
  }
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = fflush(f) == 0 && ok;
  int why = ok ? 0 : errno;
  if (fclose(f) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) reason = strerror(why ? why : EIO);
  return ok;
}

// Steps 9 to 12 of an install, with the staging directory in place. Each
// entry and the publish first check that the staging folder is still the
// one the install made: one that another program removed is reported as
// such, never made again and published with part of the archive.
bool unpack_and_publish(Runtime &runtime, const fs::path &archive_path, const std::vector<uint8_t> &archive,
                        const std::vector<ArchiveEntry> &entries, const Staging &staging, Package &pkg,
                        std::string *error, bool replace, const InstallAdmit &admit) {
  std::error_code ec;
  std::vector<uint8_t> data;
  auto removed = [&] { return fail(error, staging_removed_text(staging)); };
  for (const ArchiveEntry &e : entries) {
    const fs::path relative = normal_archive_name(e.name);
    const fs::path dest = staging.path / relative;
    if (!e.directory) step(InstallStep::kWriteEntry, dest);  // the entry's folders and its file
    if (!staging_intact(staging)) return removed();
    if (e.directory) {
      if (!make_below(staging.path, relative, ec))
        return staging_intact(staging) ? fail(error, "cannot create archive directory: " + ec.message()) : removed();
      continue;
    }
    if (!extract_entry(archive, e, data, error)) return false;
    if (!make_below(staging.path, relative.parent_path(), ec))
      return staging_intact(staging) ? fail(error, "cannot create archive parent directory: " + ec.message()) : removed();
    std::string reason;
    if (!write_bytes(dest, data, reason))
      return staging_intact(staging) ? fail(error, "cannot extract archive entry: " + e.name + ": " + reason) : removed();
  }
  if (!staging_intact(staging)) return removed();
  if (!read_manifest(staging.path / "manifest.toml", pkg, error)) {
    // The staging folder is gone when the player reads this: the archive's
    // manifest is named instead.
    if (error) {
      const std::string staged = (staging.path / "manifest.toml").string();
      const std::string archive_name = printable(archive_path.string());
      const std::pair<std::string, std::string> forms[] = {
          {"manifest " + printable(staged), "the manifest.toml in " + archive_name},
          {staged, "manifest.toml in " + archive_name}};
      for (const auto &[form, named] : forms)
        for (size_t at = error->find(form); at != std::string::npos; at = error->find(form, at + named.size()))
          error->replace(at, form.size(), named);
    }
    return false;
  }
  if (pkg.id == kBuiltinPackageId)
    return fail(error, "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
  const fs::path dest = version_directory(runtime, pkg.id, pkg.version);
  if (dest.empty()) return fail(error, "manifest has an invalid version");
  const bool installed = fs::exists(fs::symlink_status(dest, ec));
  if (installed && !replace) return fail(error, pkg.id + " " + pkg.version + " is already installed");
  if (admit && !admit(pkg, installed, error)) return false;
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return fail(error, "cannot publish installed package: " + ec.message());
  // The old version is moved aside, not removed, until the new one is in
  // place, so a failed publish leaves it installed; a start after a kill
  // between the two renames puts it back (recover_interrupted_installs).
  fs::path aside;
  if (installed) {
    aside = hidden_name(runtime.root, ".replaced-", pkg.id, pkg.version);
    step(InstallStep::kMoveOldAside, dest);
    fs::rename(dest, aside, ec);
    if (ec) return fail(error, "cannot replace the installed package: " + ec.message());
  }
  step(InstallStep::kPublish, dest);
  if (staging_intact(staging)) fs::rename(staging.path, dest, ec);
  else ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) {
    std::error_code back;
    if (installed) fs::rename(aside, dest, back);
    if (!staging_intact(staging)) return removed();
    return fail(error, "cannot publish installed package: " + ec.message());
  }
  if (installed) remove_tree(aside);
  return true;
}

}  // namespace

ModsRootLock::~ModsRootLock() {
  if (fd >= 0) close(fd);
}

bool lock_mods_root(const fs::path &root, ModsRootLock &lock, std::string *error) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(error, "cannot lock the mods folder: " + ec.message());
  const fs::path path = lock_path(root);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A lock file that is there but cannot be written (a read-only root)
  // still locks; what the holder then cannot change it says itself.
  if (fd < 0) {
    const int why = errno;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail(error, "cannot lock the mods folder: " + path.string() + ": " + strerror(why));
  }
  int rc;
  while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int why = errno;
    close(fd);
    return fail(error, "cannot lock the mods folder: " + path.string() + ": " + strerror(why));
  }
  if (lock.fd >= 0) close(lock.fd);
  lock.fd = fd;
  return true;
}

void set_install_step_hook(InstallStepHook hook) { g_step_hook = hook; }

fs::path mods_root_lock_path(const fs::path &root) { return lock_path(root); }

void recover_interrupted_installs(const Runtime &runtime) {
  // A live install or removal (in another start, or in this process) holds
  // the lock: its staging folder, incoming archive and moved versions are
  // its own, and the next start mends whatever it leaves.
  ModsRootLock lock;
  if (!try_lock_for_repair(runtime.root, lock)) return;
  mend_interrupted_installs(runtime);
}

std::vector<AsideVersion> versions_moved_aside(const Runtime &runtime) {
  std::vector<AsideVersion> out;
  std::error_code ec;
  for (fs::directory_iterator it(runtime.root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    std::error_code type_ec;
    if (!starts_with(p.filename().string(), ".replaced-") || !fs::is_directory(fs::symlink_status(p, type_ec))) continue;
    AsideVersion v;
    v.path = p;
    if (aside_identity(p, v.id, v.version)) out.push_back(std::move(v));
  }
  return out;
}

void mend_interrupted_installs(const Runtime &runtime) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(runtime.root, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const fs::path &p : entries) {
    const std::string name = p.filename().string();
    if (starts_with(name, ".staging-") || starts_with(name, ".incoming-") || starts_with(name, ".removing-")) {
      remove_tree(p);
      continue;
    }
    if (!starts_with(name, ".replaced-") || !fs::is_directory(fs::symlink_status(p, ec))) continue;
    std::string id, version;
    if (!aside_identity(p, id, version)) {
      // Left empty by a kill before the move; anything else is kept.
      if (fs::is_empty(p, ec) && !ec) remove_tree(p);
      continue;
    }
    const fs::path dest = version_directory(runtime, id, version);
    if (dest.empty()) continue;
    if (fs::exists(fs::symlink_status(dest, ec))) {
      remove_tree(p);  // the replacement made it into place
      continue;
    }
    fs::create_directories(dest.parent_path(), ec);
    fs::rename(p, dest, ec);
  }
}

fs::path version_directory(const Runtime &runtime, const std::string &package_id, const std::string &version) {
  if (!valid_id(package_id) || !valid_version(version)) return fs::path();
  const fs::path base = (runtime.root / "packages" / package_id).lexically_normal();
  const fs::path dir = (base / version).lexically_normal();
  if (dir.parent_path() != base || dir.filename() != version) return fs::path();
  return dir;
}

void forget_version_memos(Runtime &runtime, const std::string &package_id, const std::string &version) {
  runtime.digest_memo.erase(package_id + "@" + version);
  runtime.presentation_memo.erase(package_id + "@" + version);
}

bool install_archive(Runtime &runtime, const fs::path &archive_path, std::string &package_id, std::string &version,
                     std::string *error, bool replace, const InstallAdmit &admit, const ModsRootLock *held) {
  if (archive_path.extension() != ".tarvexmod")
    return fail(error, "SNES mod archives must use the .tarvexmod extension");
  std::vector<uint8_t> archive;
  if (!read_file(archive_path, archive, error)) return false;
  std::vector<ArchiveEntry> entries;
  if (!read_archive(archive, entries, error)) return false;
  Staging staging;
  std::error_code ec;
  fs::create_directories(runtime.root, ec);
  if (ec) return fail(error, "cannot create staging directory: " + ec.message());
  ModsRootLock own;
  if (!held && !lock_mods_root(runtime.root, own, error)) return false;
  if (!fresh_directory(runtime.root, ".staging-", staging.path, ec))
    return fail(error, "cannot create staging directory: " + ec.message());
  staging.fd = open(staging.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (staging.fd < 0) {
    const std::string why = strerror(errno);
    remove_tree(staging.path);
    return fail(error, "cannot create staging directory: " + why);
  }
  Package pkg;
  const bool ok = unpack_and_publish(runtime, archive_path, archive, entries, staging, pkg, error, replace, admit);
  if (!ok) {
    // Only the install's own folder: a name another program reused is not.
    if (staging_intact(staging)) remove_tree(staging.path);
    return false;
  }
  forget_version_memos(runtime, pkg.id, pkg.version);
  package_id = pkg.id;
  version = pkg.version;
  return true;
}

bool remove_version(Runtime &runtime, const std::string &package_id, const std::string &version, std::string *error) {
  const fs::path dir = version_directory(runtime, package_id, version);
  if (dir.empty()) return fail(error, "invalid package version");
  ModsRootLock lock;
  if (!lock_mods_root(runtime.root, lock, error)) return false;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return fail(error, package_id + " " + version + " is not installed");
  // One rename takes the whole version out of what the scan lists; what
  // follows deletes a folder no start reads.
  const fs::path out = hidden_name(runtime.root, ".removing-", package_id, version);
  step(InstallStep::kMoveOut, dir);
  fs::rename(dir, out, ec);
  if (ec) return fail(error, "cannot remove the package version: " + ec.message());
  forget_version_memos(runtime, package_id, version);
  remove_tree(out);
  return true;
}

}  // namespace Tarvex

// Installing a mod archive: the whole archive is checked, every entry is
// extracted into a fresh staging directory under the mods root, the manifest
// is read from there, and the staging directory becomes the package version
// directory by a rename. A failure removes the staging directory.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "mods/mod_archive.h"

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

// Where a replaced version waits until its successor is in place; the name
// carries the id and version (neither holds '@'), so a later start can put
// it back without reading it.
fs::path aside_name(const fs::path &root, const std::string &id, const std::string &version) {
  const uint64_t ticks = clock_ticks();
  std::error_code ec;
  for (uint64_t n = 0;; n++) {
    fs::path p = root / (".replaced-" + std::to_string(ticks + n) + "-" + id + "@" + version);
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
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
  step(InstallStep::kWriteEntry, path);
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

// Steps 9 to 12 of an install, with the staging directory in place.
bool unpack_and_publish(Runtime &runtime, const std::vector<uint8_t> &archive, const std::vector<ArchiveEntry> &entries,
                        const fs::path &staging, Package &pkg, std::string *error, bool replace,
                        const InstallAdmit &admit) {
  std::error_code ec;
  std::vector<uint8_t> data;
  for (const ArchiveEntry &e : entries) {
    const fs::path dest = staging / normal_archive_name(e.name);
    if (e.directory) {
      fs::create_directories(dest, ec);
      if (ec) return fail(error, "cannot create archive directory: " + ec.message());
      continue;
    }
    if (!extract_entry(archive, e, data, error)) return false;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
    std::string reason;
    if (!write_bytes(dest, data, reason)) return fail(error, "cannot extract archive entry: " + e.name + ": " + reason);
  }
  if (!read_manifest(staging / "manifest.toml", pkg, error)) return false;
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
    aside = aside_name(runtime.root, pkg.id, pkg.version);
    step(InstallStep::kMoveOldAside, dest);
    fs::rename(dest, aside, ec);
    if (ec) return fail(error, "cannot replace the installed package: " + ec.message());
  }
  step(InstallStep::kPublish, dest);
  fs::rename(staging, dest, ec);
  if (ec) {
    std::error_code back;
    if (installed) fs::rename(aside, dest, back);
    return fail(error, "cannot publish installed package: " + ec.message());
  }
  if (installed) remove_tree(aside);
  return true;
}

}  // namespace

void set_install_step_hook(InstallStepHook hook) { g_step_hook = hook; }

void recover_interrupted_installs(const Runtime &runtime) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(runtime.root, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const fs::path &p : entries) {
    const std::string name = p.filename().string();
    if (starts_with(name, ".staging-") || starts_with(name, ".incoming-")) {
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
                     std::string *error, bool replace, const InstallAdmit &admit) {
  if (archive_path.extension() != ".tarvexmod")
    return fail(error, "SNES mod archives must use the .tarvexmod extension");
  std::vector<uint8_t> archive;
  if (!read_file(archive_path, archive, error)) return false;
  std::vector<ArchiveEntry> entries;
  if (!read_archive(archive, entries, error)) return false;
  fs::path staging;
  std::error_code ec;
  if (!fresh_directory(runtime.root, ".staging-", staging, ec))
    return fail(error, "cannot create staging directory: " + ec.message());
  Package pkg;
  const bool ok = unpack_and_publish(runtime, archive, entries, staging, pkg, error, replace, admit);
  if (!ok) {
    remove_tree(staging);
    return false;
  }
  forget_version_memos(runtime, pkg.id, pkg.version);
  package_id = pkg.id;
  version = pkg.version;
  return true;
}

}  // namespace Tarvex

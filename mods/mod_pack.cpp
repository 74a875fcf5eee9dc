// Package export, digest and blob install: a version directory packed into a
// stored ZIP whose bytes depend only on file names and contents, its SHA-256
// as the package digest (memoised per id@version), the exported blob, and
// the install of a received blob checked against the digest it should have.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "mods/mod_archive.h"
#include "mods/mod_netplay.h"
#include "mods/mod_netplay_internal.h"
#include "platform/crc32.h"
#include "platform/sha256.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

// This count also fits the 16-bit entry fields of the ZIP end record: 4096 files pass, and the
// 4097th stops the walk.
constexpr size_t kPackMaxFiles = 4096;
constexpr uint64_t kPackMaxBytes = 268435456;  // 256 MiB

bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

// The split elements drive the sort and the archive name; the full path is what opens the file.
struct PackFile {
  std::vector<std::string> elements;
  fs::path path;
};

// Writes the run of fields that local and central headers share, so the caller must put the
// signature and version fields before it and the name after it. Time and date stay zero because a
// real modification time would give two equal copies different digests. The size goes in twice
// because stored data is as long packed as unpacked.
void put_header_common(std::vector<uint8_t> &out, uint32_t crc, uint32_t size, uint32_t name_length) {
  put16(out, 0);  // flags
  put16(out, 0);  // method: stored
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, crc);
  put32(out, size);
  put32(out, size);
  put16(out, name_length & 0xFFFF);
  put16(out, 0);  // extra field
}

std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

// The installed package's digest, packed afresh (no memo).
bool directory_digest(const fs::path &dir, std::string &digest) {
  std::vector<uint8_t> archive;
  // The packing error's text is dropped here, and digest keeps its old value on failure.
  if (!zip_store_tree(dir, archive, nullptr)) return false;
  digest = sha256_hex_of(archive.data(), archive.size());
  return true;
}

// Whether the host's last mod set names the package version.
bool peer_names(const Runtime &rt, const std::string &id, const std::string &version) {
  for (const SetLine &line : parse_set(rt.peer_set))
    if (line.package_id == id && line.version == version) return true;
  return false;
}

// Checks the arguments and the digest first, then takes the lock, writes the blob to a temporary
// file, hands that to install_archive and re-reads the catalog. On a false return the reason is in
// error, and id and version must not be relied on.
bool install_blob(const uint8_t *blob, size_t length, const char *expected_digest, bool consent, std::string &id,
                  std::string &version, std::string &error) {
  Runtime &rt = state();
  if (!blob || length == 0) return fail(&error, "nothing was received");
  if (!expected_digest || !*expected_digest) return fail(&error, "refusing to install without a digest to check against");
  if (!rt.initialized) return fail(&error, "mod runtime is not initialized");
  // sha256_hex_of yields lower-case digits, so an expected "AB12" start must become "ab12" before
  // the comparison.
  const std::string expected = lower(expected_digest);
  // The blob is hashed in memory before any of it reaches the disk, so a mismatch leaves nothing
  // to clean up.
  if (sha256_hex_of(blob, length) != expected)
    return fail(&error, "the package that arrived is not the one the host sent (digest mismatch); nothing was installed");
  // The root's lock covers the incoming archive as well as the install, so
  // another start's repair never removes it half-way.
  ModsRootLock lock;
  if (!lock_mods_root(rt.root, lock, &error)) return false;
  std::error_code ec;
  const fs::path incoming =
      rt.root / (".incoming-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + ".tarvexmod");
  // O_EXCL makes open fail when the name already exists, so a clash ends in a refusal and not in
  // an overwritten file.
  const int fd = open(incoming.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(&error, "cannot write the incoming package");
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop resumes after the last one taken: if 4096
  // of 10000 bytes went out, the next call offers 5904 from offset 4096.
  while (written < length) {
    const ssize_t n = write(fd, blob + written, length - written);
    if (n <= 0) break;
    written += (size_t)n;
  }
  // close stands first in the condition so that the descriptor is released even after a short
  // write; it can also report a write error itself.
  const bool wrote = close(fd) == 0 && written == length;
  if (!wrote) {
    fs::remove(incoming, ec);
    return fail(&error, "cannot write the incoming package");
  }
  // Only a package the host's plan names, and never over an installed copy
  // with other contents unless the player agreed.
  auto admit = [&](const Package &staged, bool installed, std::string *why) {
    // This test precedes the one for consent, so the player's agreement cannot admit a package
    // that the host's set does not name.
    if (!peer_names(rt, staged.id, staged.version))
      return fail(why, staged.id + " " + staged.version + " is not in the host's mod set; nothing was installed");
    if (!installed || consent) return true;
    std::string local;
    // The installed copy is packed the same way as an export, so a digest equal to the expected
    // one means the same names and contents, and replacing it needs no consent. A copy that cannot
    // be packed counts as different.
    if (directory_digest(version_directory(rt, staged.id, staged.version), local) && local == expected) return true;
    return fail(why, staged.id + " " + staged.version +
                         " is installed here with other contents; replacing it needs the player's consent");
  };
  std::string reason;
  const bool installed = install_archive(rt, incoming, id, version, &reason, true, admit, &lock);
  // The temporary archive goes whether or not the install worked; passing ec keeps a failed
  // removal from throwing.
  fs::remove(incoming, ec);
  if (!installed) return fail(&error, reason.empty() ? "the package could not be installed" : reason);
  reason.clear();
  // Still under this install's lock: a scan that waited for it would wait
  // for itself.
  if (!scan(rt, &reason, &lock)) return fail(&error, reason.empty() ? "installed, but the mod catalog could not be re-read" : reason);
  // Makes the received version the selected one, adding an entry if the package had none. A failed
  // re-read has returned before this point.
  rt.selections[id].version = version;
  refresh_validation();
  return true;
}

}  // namespace

void put16(std::vector<uint8_t> &out, uint32_t value) {
  out.push_back((uint8_t)value);
  out.push_back((uint8_t)(value >> 8));
}

// Low half first, and put16 writes the low byte first, so 0x04034B50 comes out as the bytes 50 4B
// 03 04 on a host of either byte order.
void put32(std::vector<uint8_t> &out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// High four bits first, so 0x3F gives "3f". The result has 64 characters, which is why the C
// functions ask for 65 bytes with the terminator.
std::string hex32(const uint8_t digest[32]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; i++) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string sha256_hex_of(const uint8_t *data, size_t length) {
  uint8_t digest[32];
  sha256_compute(data, length, digest);
  return hex32(digest);
}

// Appends one archive to out: the tree is walked and sorted, then come the local entries, the
// central directory and the end record. A failure can leave part of an archive in out, so the
// caller must discard it. Empty directories leave no trace, since just regular files are
// collected.
bool zip_store_tree(const fs::path &directory, std::vector<uint8_t> &out, std::string *error) {
  std::vector<PackFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(directory, ec), end;
  if (ec) it = end;  // a directory that cannot be opened holds no files
  while (it != end) {
    // Symbolic links are never followed, to files or to directories: a link
    // could bring in a file from outside the package.
    std::error_code type_ec;
    const fs::file_status st = it->symlink_status(type_ec);
    if (!type_ec && fs::is_regular_file(st)) {
      PackFile f;
      f.path = it->path();
      for (const fs::path &e : f.path.lexically_relative(directory)) f.elements.push_back(e.string());
      files.push_back(std::move(f));
      if (files.size() > kPackMaxFiles) return fail(error, "package has too many files");
    }
    it.increment(ec);
    if (ec) return fail(error, "cannot walk the package: " + ec.message());
  }
  if (files.empty()) return fail(error, "package directory is empty");
  // Element by element, each by byte value; a path that runs out first sorts first.
  std::sort(files.begin(), files.end(), [](const PackFile &a, const PackFile &b) { return a.elements < b.elements; });
  struct Central {
    std::string name;
    uint32_t crc, size, offset;
  };
  std::vector<Central> central;
  // Offsets in the archive count from here and not from the start of out: with 100 bytes already
  // present, the first entry still gets offset 0.
  const size_t base = out.size();
  std::vector<uint8_t> bytes;
  for (const PackFile &f : files) {
    if (f.elements.empty()) return fail(error, "cannot relativize " + f.path.string());
    std::string name;
    for (const std::string &e : f.elements) name += (name.empty() ? "" : "/") + e;
    if (!safe_archive_name(name)) return fail(error, "unsafe path in package: " + name);
    if (!read_file(f.path, bytes, error)) return false;
    // Tested before the append, so each recorded file size and entry offset is at most 268435456
    // and fits its 32-bit field.
    if ((uint64_t)(out.size() - base) + bytes.size() > kPackMaxBytes)
      return fail(error, "package exceeds the archive size limit");
    const Central c{name, crc32_compute(bytes.data(), bytes.size()), (uint32_t)bytes.size(), (uint32_t)(out.size() - base)};
    put32(out, 0x04034B50);
    put16(out, 20);  // version needed
    put_header_common(out, c.crc, c.size, (uint32_t)name.size());
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    central.push_back(c);
  }
  // For a single file "a.txt" of 3 bytes, the local entry takes 30 + 5 + 3 bytes, so the directory
  // starts at 38. Its one record takes 46 + 5 = 51 bytes, and the 22-byte end record brings the
  // archive to 111.
  const uint32_t dir_offset = (uint32_t)(out.size() - base);
  for (const Central &c : central) {
    put32(out, 0x02014B50);
    put16(out, 20);  // made by
    put16(out, 20);  // needed
    put_header_common(out, c.crc, c.size, (uint32_t)c.name.size());
    put16(out, 0);  // comment
    put16(out, 0);  // disk number start
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, c.offset);
    out.insert(out.end(), c.name.begin(), c.name.end());
  }
  // Has to be taken before the end record is written, or that record would be counted as part of
  // the directory.
  const uint32_t dir_size = (uint32_t)(out.size() - base) - dir_offset;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, (uint32_t)central.size());
  put16(out, (uint32_t)central.size());
  put32(out, dir_size);
  put32(out, dir_offset);
  put16(out, 0);
  return true;
}

bool package_digest(Runtime &runtime, const std::string &package_id, const std::string &version, std::string &digest) {
  const std::string key = package_id + "@" + version;
  auto memo = runtime.digest_memo.find(key);
  if (memo != runtime.digest_memo.end()) {
    digest = memo->second;
    return !digest.empty();
  }
  // Stored before the work starts, so each failing return below leaves an empty entry behind. The
  // next call with this key then returns false at once without packing again; success overwrites
  // the entry.
  runtime.digest_memo[key] = "";
  auto pkg = runtime.packages.find(package_id);
  if (pkg == runtime.packages.end()) return false;
  auto ver = pkg->second.find(version);
  if (ver == pkg->second.end() || ver->second.root.empty()) return false;
  if (!directory_digest(ver->second.root, digest)) return false;
  runtime.digest_memo[key] = digest;
  return true;
}

}  // namespace Tarvex

using namespace Tarvex;

int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *out, unsigned size) {
  if (out && size) out[0] = 0;
  Runtime &rt = state();
  if (!package_id || !rt.initialized) return 0;
  std::string v = version ? version : "";
  if (v.empty()) {
    const Package *p = selected_package(rt, package_id);
    if (!p) return 0;
    v = p->version;
  }
  std::string digest;
  if (!package_digest(rt, package_id, v, digest)) return 0;
  // With no buffer the call just tells whether a digest can be had.
  if (out && size) {
    if (size < 65) return 0;
    copy_text(digest, out, size);
  }
  return 1;
}

// On success the caller owns the block in *blob and must release it with free. The package is
// packed anew and hashed from those very bytes, without the memo, so the digest matches the blob
// even if the directory has changed since an earlier call. The digest buffer is optional; blob and
// length are not.
int snes_mod_runtime_export_package_c(const char *package_id, const char *version, uint8_t **blob, int *length,
                                      char *digest, unsigned digest_size, char *error, unsigned error_size) {
  if (blob) *blob = nullptr;
  if (length) *length = 0;
  if (digest && digest_size) digest[0] = 0;
  copy_text("", error, error_size);
  auto refuse = [&](const std::string &text) {
    copy_text(text, error, error_size);
    return 0;
  };
  if (!package_id || !version || !blob || !length) return refuse("bad arguments");
  Runtime &rt = state();
  if (!rt.initialized) return refuse("mod runtime is not initialized");
  auto pkg = rt.packages.find(package_id);
  if (pkg == rt.packages.end()) return refuse(std::string("not installed: ") + package_id);
  auto ver = pkg->second.find(version);
  if (ver == pkg->second.end())
    return refuse(std::string(package_id) + " is not installed at version " + version);
  std::vector<uint8_t> archive;
  std::string reason;
  if (!zip_store_tree(ver->second.root, archive, &reason))
    return refuse(reason.empty() ? "could not pack the package" : reason);
  const std::string hex = sha256_hex_of(archive.data(), archive.size());
  if (digest) {
    if (digest_size < 65) return refuse("digest buffer too small");
    copy_text(hex, digest, digest_size);
  }
  uint8_t *block = (uint8_t *)malloc(archive.size());
  if (!block) return refuse("out of memory packing the package");
  memcpy(block, archive.data(), archive.size());
  *blob = block;
  *length = (int)archive.size();
  return 1;
}

// The id and version buffers are cleared first and filled on success alone, so after a return of 0
// the caller finds just the error text.
int snes_mod_runtime_install_blob_consent_c(const uint8_t *blob, size_t length, const char *expected_digest,
                                            int replace_consent, char *package_id, unsigned id_size, char *version,
                                            unsigned version_size, char *error, unsigned error_size) {
  copy_text("", package_id, id_size);
  copy_text("", version, version_size);
  copy_text("", error, error_size);
  std::string id, ver, reason;
  if (!install_blob(blob, length, expected_digest, replace_consent != 0, id, ver, reason)) {
    copy_text(reason, error, error_size);
    return 0;
  }
  copy_text(id, package_id, id_size);
  copy_text(ver, version, version_size);
  return 1;
}

// Passes no consent: an installed copy with other contents is refused, while one with the same
// digest may be installed again.
int snes_mod_runtime_install_blob_c(const uint8_t *blob, size_t length, const char *expected_digest,
                                    char *package_id, unsigned id_size, char *version, unsigned version_size,
                                    char *error, unsigned error_size) {
  return snes_mod_runtime_install_blob_consent_c(blob, length, expected_digest, 0, package_id, id_size, version,
                                                 version_size, error, error_size);
}

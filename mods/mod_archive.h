// Mod archives: the DEFLATE decoder (RFC 1951), the ZIP reader with its
// limits, safe member names, the installer that stages an archive and
// publishes it as a package version, and the deterministic stored-ZIP packer
// with the package digest.
//
// The removal of a version moves it out of packages/ to ".removing-*" in one
// rename and then deletes it. The installer and the removal hold the advisory
// lock on "<root>/.lock" for their whole length (lock_mods_root), as does a
// commit's save of state.toml (through a temporary name of its own, the file
// never removed first), and the scan first runs, under that lock, the
// recovery of installs and removals cut short; while another start holds it
// the scan waits for it briefly, shared, and then lists a version moved aside
// by a replace in place of its empty folder. set_install_step_hook lets a
// test stop an install or a removal at each of its steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"

namespace Tarvex {

// ---- DEFLATE ----

struct DeflateBits {
  const uint8_t *next = nullptr;
  const uint8_t *end = nullptr;
  uint64_t buffer = 0;
  int count = 0;
};

struct DeflateHuffman {
  uint16_t counts[16] = {};
  std::vector<uint16_t> symbols;
};

// One raw DEFLATE stream whose output must be exactly `expected` bytes.
bool inflate_deflate(const uint8_t *input, size_t length, uint64_t expected, std::vector<uint8_t> &output);
bool build_huffman(const std::vector<uint8_t> &lengths, DeflateHuffman &table);
bool decode_symbol(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol);

// ---- ZIP archives ----

constexpr uint64_t kArchiveMaxEntries = 4096;
constexpr uint64_t kArchiveMaxExpanded = 268435456;  // 256 MiB
constexpr size_t kArchiveNameMax = 512;

struct ArchiveEntry {
  std::string name;  // slashes only, no trailing slash
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t local_offset = 0;
  bool directory = false;
};

// True when the name may be used below a target directory.
bool safe_archive_name(const std::string &name);
// The lexically normalised form of a safe name ("a/../b" -> "b").
std::string normal_archive_name(const std::string &name);
// The end record and the central directory, with every limit checked.
bool read_archive(const std::vector<uint8_t> &archive, std::vector<ArchiveEntry> &entries, std::string *error);
// One file entry's bytes (local header, payload, stored or inflated, CRC).
bool extract_entry(const std::vector<uint8_t> &archive, const ArchiveEntry &entry, std::vector<uint8_t> &data,
                   std::string *error);

// Looks at the staged package before it is published: false (with a text)
// keeps it out. `installed` says whether that id and version are on disk.
using InstallAdmit = std::function<bool(const Package &staged, bool installed, std::string *error)>;

// The advisory lock (flock) on <root>/.lock that an install or a removal
// holds for its whole length, so that another start's repair of interrupted
// installs (recover_interrupted_installs) leaves alone what it has under
// way. Released when the record goes, or when the process ends however it
// ends.
struct ModsRootLock {
  int fd = -1;
  ModsRootLock() = default;
  ModsRootLock(const ModsRootLock &) = delete;
  ModsRootLock &operator=(const ModsRootLock &) = delete;
  ~ModsRootLock();
};
// Creates the root and its lock file as needed and waits for the lock
// (another install or removal of the same root finishes first). False with
// a text when the lock file cannot be made or locked.
bool lock_mods_root(const std::filesystem::path &root, ModsRootLock &lock, std::string *error);
// The lock file itself, <root>/.lock.
std::filesystem::path mods_root_lock_path(const std::filesystem::path &root);

// Checks and unpacks the archive into <root>/packages/<id>/<version>. Does
// not rescan the catalog. Nothing is left under the root on failure. Holds
// the root's lock throughout, unless the caller already does (`held`).
bool install_archive(Runtime &runtime, const std::filesystem::path &archive_path, std::string &package_id,
                     std::string &version, std::string *error, bool replace, const InstallAdmit &admit = {},
                     const ModsRootLock *held = nullptr);

// Removes one installed version under the root's lock: first moved out of
// <root>/packages in one rename (to <root>/.removing-<n>-<id>@<version>),
// then deleted, so that a start after a kill at any point lists the version
// whole or not at all. Does not rescan the catalog. False with the system's
// reason when the version cannot be moved; what a deletion leaves is
// finished by the next repair.
bool remove_version(Runtime &runtime, const std::string &package_id, const std::string &version, std::string *error);

// The steps of an install or a removal that change the disk, each announced
// to the step hook just before it runs (the path it acts on): a test stops
// the process at any of them and checks what the next start makes of the
// tree left.
enum class InstallStep { kMakeStaging, kWriteEntry, kMoveOldAside, kPublish, kRemove, kMoveOut };
using InstallStepHook = void (*)(InstallStep step, const std::filesystem::path &path);
void set_install_step_hook(InstallStepHook hook);

// Mends what an install or a removal cut short (a crash, a kill, a power
// cut) left under the mods root: a version moved aside whose place is empty
// goes back, one whose replacement is in place is removed, staging folders,
// incoming archives and versions moved out for removal are removed. While
// another install or removal holds the root's lock it does nothing.
void recover_interrupted_installs(const Runtime &runtime);
// The same repair for a caller that already holds the root's lock
// exclusively and has nothing of its own under way (the scan, when no one
// else held the lock).
void mend_interrupted_installs(const Runtime &runtime);

// A version a replace moved aside (<root>/.replaced-...), with the id and
// version it stands for.
struct AsideVersion {
  std::filesystem::path path;
  std::string id;
  std::string version;
};
// Every such folder whose identity can be told. A scan that could not wait
// out a live replace lists one of these where the place under packages/ is
// empty: between the replace's two renames the old version is there.
std::vector<AsideVersion> versions_moved_aside(const Runtime &runtime);

// The directory of an installed package version, normalised; empty when
// id or version could climb out of <root>/packages/<id>/.
std::filesystem::path version_directory(const Runtime &runtime, const std::string &package_id,
                                        const std::string &version);
// Drops what the runtime remembers of one version's files (digest and
// presentation verdict), once that directory was replaced or removed.
void forget_version_memos(Runtime &runtime, const std::string &package_id, const std::string &version);

// ---- Stored-ZIP packer and digest ----

void put16(std::vector<uint8_t> &out, uint32_t value);
void put32(std::vector<uint8_t> &out, uint32_t value);
std::string hex32(const uint8_t digest[32]);
// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex_of(const uint8_t *data, size_t length);

// Appends a stored ZIP of the directory's regular files (symbolic links are
// not followed) whose bytes depend only on names and contents.
bool zip_store_tree(const std::filesystem::path &directory, std::vector<uint8_t> &out, std::string *error);
bool package_digest(Runtime &runtime, const std::string &package_id, const std::string &version, std::string &digest);

}  // namespace Tarvex

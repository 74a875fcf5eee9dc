// What the mod runtime's tests share: manifests built from a valid head,
// a mods root in a scratch directory with packages written into it, and
// synthetic ROM images with and without a copier header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "support/test_files.h"

constexpr const char *kGameId = "korvalen-usa";

// A LoROM-sized image of `banks` 32 KiB banks filled from the seed.
std::vector<uint8_t> synthetic_rom(int banks, uint8_t seed);
// The same image behind a 512-byte copier header.
std::vector<uint8_t> with_copier_header(const std::vector<uint8_t> &rom);
// 64 lower-case hex digits of the image's SHA-256.
std::string sha256_hex(const std::vector<uint8_t> &bytes);
// The SHA-256 text the catalogs of these tests serve (synthetic_rom(2, 1)).
const std::string &target_sha256();

// The head of a valid manifest: lines 1-12, one target for the test game,
// one feature "music"; what a case appends starts on line 13.
std::string manifest_head(const std::string &id = "demo.pack", const std::string &version = "1.0.0",
                          const std::string &sha256 = target_sha256());

// A mods root in a scratch directory.
struct ModsRoot {
  TempDir dir{"mods"};
  std::string root() const { return dir.path + "/root"; }
  // Writes root/packages/<id_dir>/<version_dir>/manifest.toml.
  void add(const std::string &id_dir, const std::string &version_dir, const std::string &manifest) const;
  // Writes a file under the scratch directory (outside the root) and returns its path.
  std::string file(const std::string &name, const std::vector<uint8_t> &bytes) const;
};

// How many processes wait in a blocking flock(2) on the file at path (the
// "->" lines of /proc/locks for its inode): a test holds a writer between
// its steps until another writer is seen queued behind it.
size_t flock_waiters(const std::string &path);
// Waits (bounded, about ten seconds) until one is seen; false when none came.
bool await_flock_waiter(const std::string &path);

// Reads the text as a manifest through a scratch file.
bool read_manifest_text(const std::string &text, Tarvex::Package &pkg, std::string *error);

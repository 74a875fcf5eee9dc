// The mod runtime tests' shared fixtures: manifests, mods roots and ROMs.
#include "mods_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/sha256.h"

// Supplies the building blocks for the mod tests: reproducible ROM images and their digests,
// manifest text, files laid out under a mods root, and a way to see a process blocked on a file
// lock. The ROM bytes depend only on bank count and seed, so a digest computed from them stays the
// same between runs.
std::vector<uint8_t> synthetic_rom(int banks, uint8_t seed) {
  std::vector<uint8_t> rom((size_t)banks * 32768);
  // The i * 7 part repeats every 256 bytes; i >> 9 adds one per 512 bytes, so byte 512 is seed + 1
  // and not a copy of byte 0.
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(seed + i * 7 + (i >> 9));
  return rom;
}

// Prepends 512 zero bytes, so a two-bank ROM grows from 65536 to 66048 bytes.
std::vector<uint8_t> with_copier_header(const std::vector<uint8_t> &rom) {
  std::vector<uint8_t> out(512, 0);
  out.insert(out.end(), rom.begin(), rom.end());
  return out;
}

// Digits must be lower case, since the manifest reader refuses upper-case digests.
std::string sha256_hex(const std::vector<uint8_t> &bytes) {
  uint8_t d[32];
  sha256_compute(bytes.data(), bytes.size(), d);
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

// Computed on first use and then shared. It matches only synthetic_rom(2, 1).
const std::string &target_sha256() {
  static const std::string s = sha256_hex(synthetic_rom(2, 1));
  return s;
}

std::string manifest_head(const std::string &id, const std::string &version, const std::string &sha256) {
  return "format_version = 1\n"
         "id = \"" + id + "\"\n"
         "version = \"" + version + "\"\n"
         "name = \"Demo\"\n"
         "\n"
         "[[target]]\n"
         "game_id = \"korvalen-usa\"\n"
         "rom_sha256 = \"" + sha256 + "\"\n"
         "\n"
         "[[feature]]\n"
         "id = \"music\"\n"
         "name = \"Music\"\n";
}

// The directory names are independent of the id and version inside the manifest, so the two can be
// made to disagree.
void ModsRoot::add(const std::string &id_dir, const std::string &version_dir, const std::string &manifest) const {
  const std::string dir_path = root() + "/packages/" + id_dir + "/" + version_dir;
  std::filesystem::create_directories(dir_path);
  write_text_file(dir_path + "/manifest.toml", manifest);
}

// The name may contain subdirectories, which are created first.
std::string ModsRoot::file(const std::string &name, const std::vector<uint8_t> &bytes) const {
  const std::string path = dir.path + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file_bytes(path, bytes);
  return path;
}

bool read_manifest_text(const std::string &text, Tarvex::Package &pkg, std::string *error) {
  TempDir dir("manifest");
  const std::string path = dir.path + "/manifest.toml";
  write_text_file(path, text);
  return Tarvex::read_manifest(path, pkg, error);
}

size_t flock_waiters(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  // "2: -> FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF": the device and
  // inode field ends in ":<inode>".
  const std::string inode = ":" + std::to_string((unsigned long long)st.st_ino);
  std::ifstream locks("/proc/locks");
  std::string line;
  size_t waiting = 0;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string index, arrow, kind, advisory, mode, pid, device;
    // Only blocked requests have the arrow; a holder's line has the lock kind there.
    if (!(fields >> index >> arrow) || arrow != "->") continue;
    if (!(fields >> kind >> advisory >> mode >> pid >> device) || kind != "FLOCK") continue;
    // The leading colon keeps inode 678 from matching 5678.
    if (device.size() > inode.size() && device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
      waiting++;
  }
  return waiting;
}

// Polls for about ten seconds, 5000 times 2 ms, before giving up.
bool await_flock_waiter(const std::string &path) {
  for (int i = 0; i < 5000; i++) {
    if (flock_waiters(path) > 0) return true;
    platform_sleep_ms(2);
  }
  return false;
}

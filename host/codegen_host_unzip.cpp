// The game rebuild host's pack installer: checks every member and link of a
// toolchain zip before and after unpacking it, so nothing lands outside the pack.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A link target that stays inside the pack when resolved from the link's
// own folder (both given relative to the pack).
bool link_stays_inside(const std::string &link_name, const std::string &target) {
  if (target.empty() || target[0] == '/' || target.find('\\') != std::string::npos) return false;
  int depth = 0;
  for (size_t i = 0; i < link_name.size(); i++)
    if (link_name[i] == '/' && i + 1 < link_name.size()) depth++;
  size_t at = 0;
  while (at <= target.size()) {
    size_t end = target.find('/', at);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      depth++;
    }
    at = end + 1;
  }
  return true;
}

// Reads the zip's central directory and checks every member before anything
// is unpacked: names relative and without "..", links stored plainly and
// pointing inside the pack.
bool check_zip_members(const std::string &zip, std::string *bad) {
  std::vector<uint8_t> z;
  if (!platform_read_file(zip, &z, (size_t)4 << 30)) {
    *bad = "(unreadable)";
    return false;
  }
  if (z.size() < 22) {
    *bad = "(no zip directory)";
    return false;
  }
  size_t eocd = std::string::npos;
  const size_t lowest = z.size() > 22 + 65535 ? z.size() - 22 - 65535 : 0;
  for (size_t i = z.size() - 22 + 1; i-- > lowest;) {
    if (le32(&z[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) {
    *bad = "(no zip directory)";
    return false;
  }
  const uint32_t count = le16(&z[eocd + 10]);
  size_t at = le32(&z[eocd + 16]);
  for (uint32_t k = 0; k < count; k++) {
    if (at + 46 > z.size() || le32(&z[at]) != 0x02014b50) {
      *bad = "(damaged zip directory)";
      return false;
    }
    const uint16_t method = le16(&z[at + 10]);
    const uint32_t csize = le32(&z[at + 20]);
    const uint16_t nlen = le16(&z[at + 28]), xlen = le16(&z[at + 30]), clen = le16(&z[at + 32]);
    const uint32_t attrs = le32(&z[at + 38]);
    const uint32_t local = le32(&z[at + 42]);
    if (at + 46 + nlen > z.size()) {
      *bad = "(damaged zip directory)";
      return false;
    }
    const std::string name((const char *)&z[at + 46], nlen);
    if (!codegen_member_name_ok(name.c_str())) {
      *bad = name;
      return false;
    }
    const bool unix_made = (le16(&z[at + 4]) >> 8) == 3;
    if (unix_made && ((attrs >> 16) & 0170000) == 0120000) {
      // A link's target is its stored data.
      bool ok = method == 0 && local + 30 <= z.size() && le32(&z[local]) == 0x04034b50;
      if (ok) {
        const size_t data = (size_t)local + 30 + le16(&z[local + 26]) + le16(&z[local + 28]);
        ok = data + csize <= z.size() &&
             link_stays_inside(name, std::string((const char *)&z[data], csize));
      }
      if (!ok) {
        *bad = name;
        return false;
      }
    }
    at += 46 + nlen + xlen + clen;
  }
  return true;
}

// After unpacking: no link anywhere in the pack may lead out of it.
bool tree_links_inside(const std::string &root) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path real = fs::weakly_canonical(it->path(), ec);
    const std::string r = real.string(), b = base.string();
    if (ec || r.compare(0, b.size(), b) != 0 || (r.size() > b.size() && r[b.size()] != '/')) return false;
  }
  return !ec;
}

}  // namespace

int run_quiet(const std::vector<std::string> &argv) {
  PlatformSpawnOptions o;
  o.quiet = true;
  const long pid = platform_spawn_with(argv, o);
  return pid < 0 ? -1 : platform_wait(pid);
}

bool extract_zip(const std::string &zip, const std::string &target, char *err, size_t cap) {
  if (!is_file(zip)) {
    fail_text(err, cap, "Toolchain zip not found: %s", zip.c_str());
    return false;
  }
  std::string bad;
  if (!check_zip_members(zip, &bad)) {
    fail_text(err, cap, "The toolchain zip holds an unsafe member: %s", bad.c_str());
    return false;
  }
  std::error_code ec;
  if (is_dir(target)) fs::remove_all(target, ec);
  fs::create_directories(target, ec);
  if (run_quiet({"tar", "-xf", zip, "-C", target}) != 0 && run_quiet({"unzip", "-q", zip, "-d", target}) != 0) {
    fail_text(err, cap, "Failed to extract the toolchain zip (tar/unzip).");
    return false;
  }
  if (!tree_links_inside(target)) {
    fs::remove_all(target, ec);
    fail_text(err, cap, "The toolchain zip holds a link that leads out of the pack; nothing was installed.");
    return false;
  }
  if (pack_has_cmake(target) || !resolve_pack_under(target).empty()) return true;
  fail_text(err, cap, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
  return false;
}

}  // namespace codegen

using namespace codegen;

bool codegen_member_name_ok(const char *name) {
  if (!name || !*name || name[0] == '/' || strchr(name, '\\')) return false;
  if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') return false;
  for (const char *p = name; *p; p++)
    if ((unsigned char)*p < 0x20) return false;
  const char *at = name;
  while (*at) {
    const char *end = strchr(at, '/');
    const size_t len = end ? (size_t)(end - at) : strlen(at);
    if (len == 2 && at[0] == '.' && at[1] == '.') return false;
    at += len;
    if (*at == '/') at++;
  }
  return true;
}

// Validation of the player's selection against the game, the stock ROM, the
// required files and the compiled-in plug-ins; the resource-file check with
// its SHA-256 memo, and the file helpers it shares.
#include <cerrno>
#include <cstdio>

#include "mods/mod_runtime.h"
#include "platform/platform.h"
#include "platform/sha256.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kReadFileMax = 268435456;  // 256 MiB
constexpr uint64_t kHashedRomMax = 67108864;  // 64 MiB

struct HashMemo {
  uint64_t size = 0;
  fs::file_time_type written;
  std::string sha256;
};

std::map<std::string, HashMemo> &memo() {
  static std::map<std::string, HashMemo> m;
  return m;
}

void set_text(std::string *out, const std::string &text) {
  if (out) *out = text;
}

}  // namespace

bool read_file(const fs::path &path, std::vector<uint8_t> &out, std::string *error) {
  // A regular file only, read to its end and never past the cap: a pipe or
  // a device in its place is refused at once.
  bool opened = false;
  if (platform_read_file(path.string(), &out, kReadFileMax, &opened)) return true;
  if (errno == EFBIG)
    set_text(error, "archive is too large");
  else
    set_text(error, (opened ? "cannot read " : "cannot open ") + path.string());
  return false;
}

bool sha256_file(const fs::path &path, std::string &out, std::string *error) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, bytes, error)) return false;
  // A copier header: 512 bytes more than a multiple of 32 KiB.
  size_t skip = bytes.size() >= 512 && bytes.size() % 32768 == 512 ? 512 : 0;
  uint8_t digest[32];
  sha256_compute(bytes.data() + skip, bytes.size() - skip, digest);
  static const char kHex[] = "0123456789abcdef";
  out.clear();
  for (uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return true;
}

bool validate_resource_file(const Resource &resource, const std::string &path, std::string *status) {
  const bool folder = resource_is_directory(resource);
  auto verdict = [&](const char *text, bool ok) {
    set_text(status, text);
    return ok;
  };
  if (path.empty()) {
    if (!resource.required) return verdict("Not selected", true);
    return verdict(folder ? "Required: select a folder" : "Required: select a file", false);
  }
  std::error_code ec;
  if (folder) {
    if (!fs::is_directory(path, ec)) return verdict("Folder not found", false);
  } else if (!fs::is_regular_file(path, ec)) {
    return verdict("File not found", false);
  }
  if (resource.size != 0 && !folder) {
    uint64_t size = fs::file_size(path, ec);
    if (ec || size != (uint64_t)resource.size) return verdict("File size does not match", false);
  }
  if (resource.normalized_sha256.empty())
    return verdict(resource.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch", true);
  const uint64_t size = fs::file_size(path, ec);
  if (ec || size > kHashedRomMax) return verdict("ROM size is invalid", false);
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return verdict("Cannot read ROM", false);
  std::string hash;
  auto it = memo().find(path);
  if (it != memo().end() && it->second.size == size && it->second.written == written) {
    hash = it->second.sha256;
  } else {
    if (!sha256_file(path, hash, nullptr)) return verdict("Cannot read ROM", false);
    memo()[path] = HashMemo{size, written, hash};
  }
  if (hash == resource.normalized_sha256) return verdict("ROM verified", true);
  return verdict("Wrong ROM: select the original supported version", false);
}

ValidationResult validate(Runtime &runtime) {
  ValidationResult result;
  std::map<std::string, ResolvedPlugin> claimed;
  auto finding = [&](const Package &p, const Feature &f, const std::string &key, const std::string &message,
                     const std::string &related_package = {}, const std::string &related_feature = {}) {
    result.diagnostics.push_back({p.id, f.id, related_package, related_feature, key, message});
    result.ok = false;
  };
  for (const Package *pp : selected_packages(runtime)) {
    const Package &p = *pp;
    for (const Feature &f : p.features) {
      if (!feature_enabled(runtime, p, f)) continue;
      bool target = false;
      for (const PackageTarget &t : p.targets) target |= t.game_id == runtime.game_id && t.rom_sha256 == runtime.rom_sha256;
      if (!target) {
        finding(p, f, "target:" + runtime.game_id, "This feature does not support the selected stock ROM.");
        continue;
      }
      for (const Resource &r : p.resources) {
        if (r.feature != f.id || !r.required) continue;
        std::string status;
        if (!validate_resource_file(r, resource_path(runtime, p, f, r), &status))
          finding(p, f, "resource:" + r.id, status);
      }
      for (const std::string &plugin : f.plugins) {
        ModActivateFn fn = find_plugin(plugin);
        auto earlier = claimed.find(plugin);
        if (!fn) {
          finding(p, f, "plugin:" + plugin, "The executable does not provide this trusted plugin.");
        } else if (earlier != claimed.end()) {
          const ResolvedPlugin &e = earlier->second;
          const char *kTwice = "Two enabled features claim the same trusted plugin.";
          finding(p, f, "plugin:" + plugin, kTwice, e.package_id, e.feature_id);
          result.diagnostics.push_back({e.package_id, e.feature_id, p.id, f.id, "plugin:" + plugin, kTwice});
        } else {
          claimed[plugin] = ResolvedPlugin{plugin, p.id, f.id, fn};
        }
      }
    }
  }
  for (auto &entry : claimed) result.plugins.push_back(entry.second);
  return result;
}

void refresh_validation() {
  Runtime &rt = state();
  rt.validation = validate(rt);
}

}  // namespace Tarvex

// Netplay mod sets: the local selection as a line per counted feature, the
// check of a peer's set with the first difference in words, the adoption of
// a host's set, and the exemption of presentation-only features through the
// cosmetic allowlist and the presentation-claim test.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/mod_archive.h"
#include "mods/mod_netplay.h"
#include "mods/mod_netplay_internal.h"
#include "mods/mod_provider_edit.h"
#include "runtime/tier2_capture.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSetCompareMax = 4096;
const char *kNone = "(none)";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Values travel percent-escaped, so a space, a line break or a '%' in a
// choice cannot split or fake an item.
std::string escape_value(const std::string &value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (is_space((char)c) || c == '%') {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back((char)c);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape_value(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    int hi, lo;
    if (text[i] == '%' && i + 2 < text.size() && (hi = hex_value(text[i + 1])) >= 0 && (lo = hex_value(text[i + 2])) >= 0) {
      out.push_back((char)(hi << 4 | lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<const Option *> sorted_options(const Package &p, const std::string &feature_id) {
  std::vector<const Option *> out;
  for (const Option &o : p.options)
    if (o.feature == feature_id) out.push_back(&o);
  std::sort(out.begin(), out.end(), [](const Option *a, const Option *b) { return a->id < b->id; });
  return out;
}

// The presentation file test: only manifests may ship with the package.
bool only_manifests(const fs::path &root) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) return true;
  while (it != end) {
    std::error_code type_ec;
    const fs::file_status st = it->symlink_status(type_ec);
    bool file = false;
    if (!type_ec) {
      if (fs::is_regular_file(st)) file = true;
      else if (fs::is_symlink(st)) file = fs::is_regular_file(fs::status(it->path(), type_ec));
    }
    if (file && it->path().filename() != "manifest.toml") return false;
    it.increment(ec);
    if (ec) return false;
  }
  return true;
}

// The check of a peer's set; the explanation gets the first difference.
unsigned check_set(Runtime &rt, const std::string &peer, std::string &why) {
  why.clear();
  rt.peer_set = peer;
  const std::string local = effective_set_text(rt);
  if (local.size() > kSetCompareMax - 1) {
    why = "local mod set too large to compare";
    return 4;
  }
  if (local == peer) return 0;
  for (const SetLine &line : parse_set(peer)) {
    auto pkg = rt.packages.find(line.package_id);
    if (pkg == rt.packages.end() || pkg->second.empty()) {
      why = "missing mod: " + line.package_id;
      return 1;
    }
    auto ver = pkg->second.find(line.version);
    if (ver == pkg->second.end()) {
      why = line.package_id + " needs version " + line.version;
      return 2;
    }
    const Package &p = ver->second;
    if (!find_feature(p, line.feature_id)) {
      why = line.package_id + " has no feature " + line.feature_id;
      return 3;
    }
    for (const SetLine::Item &item : line.items) {
      const Option *o = find_option(p, line.feature_id, item.option_id);
      if (!o) {
        why = line.package_id + " has no option " + item.option_id;
        return 3;
      }
      if (!validate_option_value(*o, item.value, nullptr)) {
        why = item.option_id + "=" + item.value + " not available here";
        return 3;
      }
    }
  }
  why = "your selection differs; match the host's";
  return 3;
}

int adopt_set(Runtime &rt, const std::string &host, std::string &why) {
  // Without a mods root the save below would land in the working directory.
  if (!rt.initialized) {
    why = "mod runtime is not initialized";
    return 3;
  }
  std::string checked;
  const unsigned code = check_set(rt, host, checked);
  if (code != 3) {
    why = code == 0 ? "" : checked.substr(0, 95);  // the check's own 96-byte explanation
    return (int)code;
  }
  // Everything off but the exempt features, then the host's lines on.
  std::vector<std::pair<std::string, std::string>> off;
  for (const WalkedFeature &w : walk_features(rt))
    if (!w.package->builtin && (w.counted || !w.enabled)) off.emplace_back(*w.package_id, w.feature->id);
  for (const auto &f : off) provider_feature_enable(nullptr, f.first.c_str(), f.second.c_str(), 0);
  for (const SetLine &line : parse_set(host)) {
    auto pkg = rt.packages.find(line.package_id);
    if (pkg != rt.packages.end() && pkg->second.count(line.version)) rt.selections[line.package_id].version = line.version;
    if (!provider_feature_enable(nullptr, line.package_id.c_str(), line.feature_id.c_str(), 1)) {
      why = "could not enable " + line.package_id + "/" + line.feature_id;
      return 3;
    }
    for (const SetLine::Item &item : line.items) {
      if (!provider_feature_set_option(nullptr, line.package_id.c_str(), line.feature_id.c_str(),
                                       item.option_id.c_str(), item.value.c_str())) {
        why = "could not set " + item.raw;
        return 3;
      }
    }
  }
  if (!save_state(rt, &rt.last_error)) {
    why = rt.last_error.empty() ? "could not save the adopted settings" : rt.last_error;
    return 3;
  }
  why.clear();
  return 0;
}

}  // namespace

size_t copy_text(const std::string &text, char *out, size_t capacity) {
  if (out && capacity) {
    const size_t n = std::min(text.size(), capacity - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
  }
  return text.size();
}

std::vector<WalkedFeature> walk_features(Runtime &rt, bool test_exempt) {
  std::vector<WalkedFeature> out;
  for (auto &entry : rt.selections) {
    const Package *p = selected_package(rt, entry.first);
    if (!p) continue;
    PackageSelection &sel = entry.second;
    for (const Feature &f : p->features) {
      if (sel.version.empty()) sel.version = p->version;
      FeatureSelection &fs_ = sel.features[f.id];
      if (!fs_.explicit_choice) fs_.enabled = f.default_enabled;
      const bool enabled = fs_.enabled;
      bool counted = enabled;
      if (p->builtin) {
        tier2_capture_set_selection(enabled ? 1 : 0);
        counted = false;
      } else if (enabled && test_exempt && f.presentation_only && claim_admissible(rt, *p, f) && cosmetic_allowed(rt, *p)) {
        counted = false;
      }
      out.push_back({&entry.first, &sel.version, p, &f, enabled, counted});
    }
  }
  return out;
}

bool claim_admissible(Runtime &rt, const Package &package, const Feature &feature) {
  const auto &plugins = registered_plugins();
  for (const std::string &id : feature.plugins) {
    auto it = plugins.find(id);
    if (it == plugins.end() || !it->second.activate || !it->second.presentation) {
      fprintf(stderr,
              "mods: %s/%s claims presentation_only, but this build does not classify plugin '%s' as presentation -- "
              "the claim is refused and the feature is treated as simulation-affecting\n",
              package.id.c_str(), feature.id.c_str(), id.c_str());
      return false;
    }
  }
  const std::string key = package.id + "@" + package.version;
  auto memo = rt.presentation_memo.find(key);
  const bool verdict = memo != rt.presentation_memo.end() ? memo->second : (rt.presentation_memo[key] = only_manifests(package.root));
  if (!verdict)
    fprintf(stderr, "mods: %s claims presentation_only but ships files beyond its manifest -- the claim is refused\n",
            package.id.c_str());
  return verdict;
}

bool cosmetic_allowed(Runtime &rt, const Package &package) {
  if (rt.cosmetic_allow.empty() || package.id.empty() || package.version.empty()) return false;
  const std::string key = package.id + "@" + package.version;
  size_t start = 0;
  while (start <= rt.cosmetic_allow.size()) {
    size_t stop = rt.cosmetic_allow.find(';', start);
    if (stop == std::string::npos) stop = rt.cosmetic_allow.size();
    const std::string entry = trim(rt.cosmetic_allow.substr(start, stop - start));
    start = stop + 1;
    if (entry.empty()) continue;
    const size_t hash = entry.find('#');
    const std::string name = trim(entry.substr(0, hash));
    const std::string want = hash == std::string::npos ? "" : trim(entry.substr(hash + 1));
    if (name != key) continue;
    if (want.empty()) return true;
    std::string digest;
    if (!package_digest(rt, package.id, package.version, digest)) return false;
    if (digest.size() == want.size() && strncasecmp(digest.c_str(), want.c_str(), want.size()) == 0) return true;
  }
  return false;
}

std::string effective_set_text(Runtime &rt) {
  if (!rt.initialized) return std::string(kNone) + "\n";
  std::string out;
  for (const WalkedFeature &w : walk_features(rt)) {
    if (!w.counted) continue;
    out += *w.package_id + "@" + *w.version + "/" + w.feature->id;
    const FeatureSelection &sel = rt.selections[*w.package_id].features[w.feature->id];
    for (const Option *o : sorted_options(*w.package, w.feature->id)) {
      auto v = sel.values.find(o->id);
      out += " " + o->id + "=" + escape_value(v != sel.values.end() ? v->second : o->default_value);
    }
    out += "\n";
  }
  return out.empty() ? std::string(kNone) + "\n" : out;
}

std::vector<SetLine> parse_set(const std::string &text) {
  std::vector<SetLine> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    const std::string line = text.substr(start, stop - start);
    start = stop + 1;
    if (line.empty() || line == kNone) continue;
    const size_t at = line.find('@');
    if (at == std::string::npos) continue;
    const size_t slash = line.find('/', at + 1);
    if (slash == std::string::npos) continue;
    SetLine s;
    s.package_id = line.substr(0, at);
    s.version = line.substr(at + 1, slash - at - 1);
    const size_t space = line.find(' ', slash + 1);
    s.feature_id = line.substr(slash + 1, space == std::string::npos ? std::string::npos : space - slash - 1);
    if (space != std::string::npos) {
      size_t i = space + 1;
      while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) i++;
        size_t j = i;
        while (j < line.size() && !is_space(line[j])) j++;
        if (j > i) {
          const std::string item = line.substr(i, j - i);
          const size_t eq = item.find('=');
          if (eq != std::string::npos) s.items.push_back({item, item.substr(0, eq), unescape_value(item.substr(eq + 1))});
        }
        i = j;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace Tarvex

using namespace Tarvex;

int snes_mod_runtime_effective_set_c(char *out, unsigned capacity) {
  return (int)copy_text(effective_set_text(state()), out, capacity);
}

unsigned snes_mod_runtime_check_set_c(const char *peer_set, char *explanation, int capacity) {
  const size_t cap = capacity > 0 ? (size_t)capacity : 0;
  std::string why = "no set supplied";
  const unsigned code = peer_set ? check_set(state(), peer_set, why) : 3;
  copy_text(why, explanation, cap);
  return code;
}

int snes_mod_runtime_adopt_set_c(const char *host_set, char *explanation, unsigned capacity) {
  std::string why = "no set supplied";
  const int code = host_set ? adopt_set(state(), host_set, why) : 3;
  copy_text(why, explanation, capacity);
  return code;
}

void snes_mod_runtime_set_cosmetic_allow_c(const char *allowlist) {
  const std::string text = allowlist ? allowlist : "";
  Runtime &rt = state();
  if (text == rt.cosmetic_allow) return;
  rt.cosmetic_allow = text;
  fprintf(stderr, "mods: cosmetic allowlist = %s\n", text.empty() ? "(nothing exempt)" : text.c_str());
}

uint64_t snes_mod_runtime_get_cosmetic_allow_c(char *out, unsigned capacity) {
  return copy_text(state().cosmetic_allow, out, capacity);
}

int snes_mod_runtime_unapproved_cosmetics_c(char *out, unsigned capacity) {
  Runtime &rt = state();
  std::string text;
  if (rt.initialized) {
    for (const WalkedFeature &w : walk_features(rt, false)) {
      if (w.package->builtin && !tier2_capture_enabled()) continue;
      if (!w.enabled || !w.feature->presentation_only) continue;
      if (claim_admissible(rt, *w.package, *w.feature) && !cosmetic_allowed(rt, *w.package))
        text += *w.package_id + "@" + *w.version + "/" + w.feature->id + "\n";
    }
  }
  return (int)copy_text(text, out, capacity);
}

int snes_mod_runtime_exempted_packages_c(char *out, unsigned capacity) {
  Runtime &rt = state();
  std::string text;
  if (rt.initialized) {
    for (auto &entry : rt.selections) {
      const Package *p = selected_package(rt, entry.first);
      if (!p) continue;
      bool listed = false;
      for (const Feature &f : p->features) {
        if (listed || !feature_enabled(rt, *p, f)) continue;
        listed = p->builtin || (f.presentation_only && claim_admissible(rt, *p, f) && cosmetic_allowed(rt, *p));
      }
      if (!listed) continue;
      std::string digest;
      package_digest(rt, p->id, p->version, digest);
      text += p->id + "@" + p->version + "#" + digest + "\n";
    }
  }
  return (int)copy_text(text, out, capacity);
}

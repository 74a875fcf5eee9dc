// The selection file state.toml: written whole into a temporary file of its
// own and put in place by one rename, under the mods root's lock; read by a
// tolerant line reader that ignores what it does not know.
#include <cerrno>
#include <cstring>
#include <sstream>

#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "platform/platform.h"
#include "platform/printable.h"

namespace Tarvex {

namespace fs = std::filesystem;

namespace {

// The set written: the live selection, or during a temporary selection the
// saved one with the live resource paths.
SelectionMap written_set(const Runtime &runtime) {
  if (!runtime.temporary) return runtime.selections;
  SelectionMap out = runtime.saved_selections;
  for (const auto &pkg : runtime.selections)
    for (const auto &feat : pkg.second.features) out[pkg.first].features[feat.first].resources = feat.second.resources;
  return out;
}

}  // namespace

std::string state_text(const Runtime &runtime) {
  const SelectionMap set = written_set(runtime);
  std::string o = "format_version = 1\n";
  for (const auto &s : runtime.shared_resources)
    o += "\n[[shared_resource]]\nid = " + quote_toml(s.first) + "\npath = " + quote_toml(s.second) + "\n";
  for (const auto &p : set) o += "\n[[package]]\nid = " + quote_toml(p.first) + "\nversion = " + quote_toml(p.second.version) + "\n";
  for (const auto &p : set) {
    for (const auto &f : p.second.features) {
      o += "\n[[feature]]\npackage_id = " + quote_toml(p.first) + "\nid = " + quote_toml(f.first) +
           "\nenabled = " + (f.second.enabled ? "true" : "false") + "\n";
      if (!f.second.values.empty()) {
        o += "\n[feature.values]\n";
        for (const auto &v : f.second.values) o += v.first + " = " + quote_toml(v.second) + "\n";
      }
      for (const auto &r : f.second.resources) {
        if (r.second.empty()) continue;
        o += "\n[[resource]]\npackage_id = " + quote_toml(p.first) + "\nfeature_id = " + quote_toml(f.first) +
             "\nid = " + quote_toml(r.first) + "\npath = " + quote_toml(r.second) + "\n";
      }
    }
  }
  return o;
}

namespace {

enum class Table { kNone, kPackage, kFeature, kValues, kResource, kShared };

}  // namespace

std::string quote_toml(const std::string &text) {
  std::string o = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '"': o += "\\\""; break;
      case '\t': o += "\\t"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      default: o.push_back(c);
    }
  }
  return o + "\"";
}

bool save_state(Runtime &runtime, std::string *error, const ModsRootLock *held) {
  auto fail = [&](const std::string &text) {
    if (error) *error = text;
    return false;
  };
  // Another start's commit waits for this one, so each writes a whole
  // selection and the last one stands.
  ModsRootLock own;
  std::string lock_error;
  if (!held && !lock_mods_root(runtime.root, own, &lock_error)) return fail(lock_error);
  const std::string text = state_text(runtime);
  const fs::path target = runtime.root / "state.toml";
  // A temporary file of this write's own and one rename: the old file stands
  // until the new one replaces it whole, and a failure leaves it as it was.
  switch (platform_atomic_write_steps(target.string(), text.data(), text.size())) {
    case kAtomicWriteDone: return true;
    case kAtomicWriteCreate: return fail(std::string("cannot write mod state: ") + strerror(errno));
    case kAtomicWriteShort: return fail("cannot finish writing mod state");
    default: return fail(std::string("cannot publish mod state: ") + strerror(errno));
  }
}

void load_state_text(Runtime &runtime, const std::string &text) {
  Table table = Table::kNone;
  std::string package_id, feature_id, item_id;
  std::istringstream in(text);
  std::string raw;
  auto package_sel = [&]() -> PackageSelection & { return runtime.selections[package_id]; };
  // package_id and feature_id (or a feature's id) read the same in every table.
  auto take_package = [&](const std::string &value) {
    package_id = value;
    package_sel();
  };
  auto take_feature = [&](const std::string &value) {
    feature_id = value;
    if (!package_id.empty()) package_sel().features[feature_id];
  };
  while (std::getline(in, raw)) {
    const std::string line = trim(cut_comment(raw));
    if (line.empty()) continue;
    if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]") {
      table = line == "[[package]]" ? Table::kPackage : line == "[[feature]]" ? Table::kFeature : Table::kResource;
      package_id.clear();
      feature_id.clear();
      item_id.clear();
      continue;
    }
    if (line == "[[shared_resource]]") {
      table = Table::kShared;
      item_id.clear();
      continue;
    }
    if (line == "[feature.values]") {
      table = Table::kValues;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value_text = trim(line.substr(eq + 1));
    std::string value;
    bool flag;
    const bool is_string = parse_string(value_text, value);
    switch (table) {
      case Table::kNone: break;
      case Table::kPackage:
        if (key == "id" && is_string) {
          take_package(value);
        } else if (key == "version" && is_string && !package_id.empty()) {
          package_sel().version = value;
        }
        break;
      case Table::kFeature:
        if (key == "package_id" && is_string) {
          take_package(value);
        } else if (key == "id" && is_string) {
          take_feature(value);
        } else if (key == "enabled" && parse_bool(value_text, flag) && !package_id.empty() && !feature_id.empty()) {
          FeatureSelection &fs_ = package_sel().features[feature_id];
          fs_.enabled = flag;
          fs_.explicit_choice = true;
        }
        break;
      case Table::kValues:
        if (is_string && !package_id.empty() && !feature_id.empty()) package_sel().features[feature_id].values[key] = value;
        break;
      case Table::kResource:
        if (key == "package_id" && is_string) {
          take_package(value);
        } else if (key == "feature_id" && is_string) {
          take_feature(value);
        } else if (key == "id" && is_string) {
          item_id = value;
          if (package_id.empty()) break;
          if (!feature_id.empty()) {
            package_sel().features[feature_id].resources[item_id];
            break;
          }
          // No feature named: the first feature of the selected version that
          // declares a resource of this id.
          const Package *p = selected_package(runtime, package_id);
          if (!p) break;
          for (const Feature &f : p->features) {
            if (!find_resource(*p, f.id, item_id)) continue;
            feature_id = f.id;
            package_sel().features[feature_id].resources[item_id];
            break;
          }
        } else if (key == "path" && is_string && !package_id.empty() && !feature_id.empty() && !item_id.empty()) {
          package_sel().features[feature_id].resources[item_id] = value;
        }
        break;
      case Table::kShared:
        if (key == "id" && is_string) item_id = value;
        else if (key == "path" && is_string && !item_id.empty()) runtime.shared_resources[item_id] = value;
        break;
    }
  }
}

bool load_state(Runtime &runtime, std::string *error) {
  runtime.selections.clear();
  runtime.shared_resources.clear();
  const fs::path path = runtime.root / "state.toml";
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  // Only a regular file within the cap: a pipe, a device or a directory in
  // its place counts as one that cannot be opened, and is never waited on.
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path.string(), &bytes, kStateFileMax)) {
    const int why = errno;
    // The file and the reason: the player has to find it to mend it.
    const std::string reason = why == EINVAL ? "not a regular file" : strerror(why ? why : EIO);
    if (error)
      *error = why == EFBIG ? "mod state " + printable(path.string()) + " is larger than " +
                                  std::to_string(kStateFileMax >> 20) + " MiB; it was left as it is"
                            : "cannot read mod state " + printable(path.string()) + ": " + reason;
    return false;
  }
  load_state_text(runtime, std::string(bytes.begin(), bytes.end()));
  return true;
}

}  // namespace Tarvex

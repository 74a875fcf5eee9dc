// The selection queries: which version of a package is chosen, whether a
// feature is on, option values and resource paths, with their lazy defaults
// (a query creates the selection entries it reads), and their flat entries.
#include <cstring>

#include "mods/mod_runtime.h"
#include "runtime/tier2_capture.h"

namespace Tarvex {

PackageSelection &ensure_package(Runtime &runtime, const Package &package) {
  PackageSelection &sel = runtime.selections[package.id];
  if (sel.version.empty()) sel.version = package.version;
  return sel;
}

FeatureSelection &ensure_feature(Runtime &runtime, const Package &package, const std::string &feature_id) {
  return ensure_package(runtime, package).features[feature_id];
}

namespace {

// Copies the text cut to size - 1 bytes with its terminator.
void copy_cut(const std::string &text, char *out, unsigned size) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// The feature of the selected version of an initialised runtime's package,
// or null (also for null ids).
const Feature *flat_feature(const char *package_id, const char *feature_id, const Package **package) {
  if (!package_id || !feature_id || !state().initialized) return nullptr;
  *package = selected_package(state(), package_id);
  return *package ? find_feature(**package, feature_id) : nullptr;
}

}  // namespace

const Package *selected_package(const Runtime &runtime, const std::string &package_id) {
  auto it = runtime.packages.find(package_id);
  if (it == runtime.packages.end() || it->second.empty()) return nullptr;
  auto sel = runtime.selections.find(package_id);
  if (sel != runtime.selections.end() && !sel->second.version.empty()) {
    auto v = it->second.find(sel->second.version);
    if (v != it->second.end()) return &v->second;
  }
  // Byte-wise greatest version text (1.9.0 wins over 1.10.0).
  return &it->second.rbegin()->second;
}

std::vector<const Package *> selected_packages(const Runtime &runtime) {
  std::vector<const Package *> out;
  for (const auto &entry : runtime.packages)
    if (const Package *p = selected_package(runtime, entry.first)) out.push_back(p);
  return out;
}

std::vector<std::pair<const Package *, const Feature *>> selected_features(const Runtime &runtime) {
  std::vector<std::pair<const Package *, const Feature *>> out;
  for (const Package *p : selected_packages(runtime))
    for (const Feature &f : p->features) out.emplace_back(p, &f);
  return out;
}

std::vector<const Package *> visible_packages(const Runtime &runtime) {
  std::vector<const Package *> out;
  for (const Package *p : selected_packages(runtime))
    if (!p->builtin || tier2_capture_exposed() || tier2_capture_enabled()) out.push_back(p);
  return out;
}

bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature) {
  FeatureSelection &sel = ensure_feature(runtime, package, feature.id);
  bool value;
  if (sel.explicit_choice) {
    value = sel.enabled;
  } else {
    value = feature.default_enabled;
    sel.enabled = value;
  }
  if (!package.builtin) return value;
  // The coverage capture decides, with the mod selection as one input.
  tier2_capture_set_selection(value ? 1 : 0);
  return tier2_capture_enabled() != 0;
}

std::string option_value(Runtime &runtime, const Package &package, const Feature &feature, const Option &option) {
  FeatureSelection &sel = ensure_feature(runtime, package, feature.id);
  auto it = sel.values.find(option.id);
  return it != sel.values.end() ? it->second : option.default_value;
}

std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature, const Resource &resource) {
  if (resource.shared_key.empty()) {
    FeatureSelection &sel = ensure_feature(runtime, package, feature.id);
    auto it = sel.resources.find(resource.id);
    return it != sel.resources.end() ? it->second : std::string();
  }
  auto shared = runtime.shared_resources.find(resource.shared_key);
  if (shared != runtime.shared_resources.end()) return shared->second;
  for (const Package *p : selected_packages(runtime)) {
    for (const Resource &r : p->resources) {
      if (r.shared_key != resource.shared_key) continue;
      FeatureSelection &sel = ensure_feature(runtime, *p, r.feature);
      auto it = sel.resources.find(r.id);
      if (it != sel.resources.end() && !it->second.empty()) {
        const std::string path = it->second;
        runtime.shared_resources[resource.shared_key] = path;
        return path;
      }
    }
  }
  return std::string();
}

void deselect_plugin_rivals(Runtime &runtime, const Package &package, const Feature &feature) {
  if (feature.plugins.empty()) return;
  for (const Package *p : selected_packages(runtime)) {
    for (const Feature &f : p->features) {
      if (p->id == package.id && f.id == feature.id) continue;
      bool rival = false;
      for (const std::string &a : f.plugins)
        for (const std::string &b : feature.plugins) rival |= a == b;
      if (!rival || !feature_enabled(runtime, *p, f)) continue;
      FeatureSelection &sel = ensure_feature(runtime, *p, f.id);
      sel.enabled = false;
      sel.explicit_choice = true;
      if (p->builtin) tier2_capture_set_selection(0);
    }
  }
}

}  // namespace Tarvex

using namespace Tarvex;

int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id) {
  const Package *p = nullptr;
  const Feature *f = flat_feature(package_id, feature_id, &p);
  return f && feature_enabled(state(), *p, *f) ? 1 : 0;
}

int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id, const char *option_id,
                                            char *out, unsigned size) {
  if (!option_id || !out || size == 0) return 0;
  const Package *p = nullptr;
  const Feature *f = flat_feature(package_id, feature_id, &p);
  const Option *o = f ? find_option(*p, feature_id, option_id) : nullptr;
  if (!o) return 0;
  copy_cut(option_value(state(), *p, *f, *o), out, size);
  return 1;
}

int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id, const char *resource_id,
                                     char *out, unsigned size) {
  if (out && size) out[0] = 0;
  if (!resource_id || !out || size == 0) return 0;
  const Package *p = nullptr;
  const Feature *f = flat_feature(package_id, feature_id, &p);
  const Resource *r = f ? find_resource(*p, feature_id, resource_id) : nullptr;
  if (!r) return 0;
  const std::string path = resource_path(state(), *p, *f, *r);
  // A path that would not fit is not handed out cut short.
  if (path.empty() || path.size() >= size) return 0;
  memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

int snes_mod_runtime_coverage_selection_c() {
  // Read without side effects: the capture asks this while it resolves.
  Runtime &rt = state();
  if (!rt.initialized) return -1;
  auto sel = rt.selections.find(kBuiltinPackageId);
  if (sel == rt.selections.end()) return -1;
  auto f = sel->second.features.find("capture");
  if (f == sel->second.features.end() || !f->second.explicit_choice) return -1;
  return f->second.enabled ? 1 : 0;
}

int snes_mod_runtime_summary_c(char *out, unsigned size) {
  if (out && size) out[0] = 0;
  const Runtime &rt = state();
  if (!rt.initialized) return -1;
  // Read without creating selection entries: a feature without one is at
  // its manifest default.
  int installed = 0;
  std::vector<std::string> enabled;
  for (const Package *p : selected_packages(rt)) {
    if (p->builtin) continue;
    installed++;
    auto sel = rt.selections.find(p->id);
    for (const Feature &f : p->features) {
      bool on = f.default_enabled;
      if (sel != rt.selections.end()) {
        auto fs_ = sel->second.features.find(f.id);
        if (fs_ != sel->second.features.end() && fs_->second.explicit_choice) on = fs_->second.enabled;
      }
      if (on) {
        enabled.push_back(p->id);
        break;
      }
    }
  }
  // Packages left off for this run are installed, and out of the plan.
  const size_t off = rt.left_off.size();
  installed += (int)off;
  const std::string left_off = off ? ", " + std::to_string(off) + " left off" : "";
  std::string text;
  if (installed == 0) {
    text = "none installed";
  } else if (enabled.empty()) {
    text = "no package enabled (" + std::to_string(installed) + " installed" + left_off + ")";
  } else {
    text = std::to_string(enabled.size()) + (enabled.size() == 1 ? " package" : " packages") + " enabled (";
    for (size_t i = 0; i < enabled.size(); i++) text += (i ? ", " : "") + enabled[i];
    text += ")" + left_off;
  }
  if (out && size) copy_cut(text, out, size);
  return (int)enabled.size();
}

// A netplay match's side of the mod runtime: the temporary selection that is
// rolled back when the match ends (file choices survive), the fixed-size rows
// of installed and used packages, package presence and directory queries,
// the features whose required files are missing, and the release of blobs.
#include <cstdlib>
#include <cstring>

#include "mods/mod_netplay.h"
#include "mods/mod_netplay_internal.h"

using namespace Tarvex;

namespace {

// A row is written only when its id and version fit whole; a name that
// does not fit is left empty.
bool fill_row(ModPlanRow &row, const std::string &id, const std::string &version, const Package &p,
              const std::string &features) {
  if (id.size() > sizeof row.package_id - 1 || version.size() > sizeof row.version - 1) return false;
  memset(&row, 0, sizeof row);
  copy_text(id, row.package_id, sizeof row.package_id);
  copy_text(version, row.version, sizeof row.version);
  const std::string name = p.name.empty() ? p.id : p.name;
  if (name.size() <= sizeof row.display_name - 1) copy_text(name, row.display_name, sizeof row.display_name);
  copy_text(features, row.features, sizeof row.features);
  return true;
}

}  // namespace

int snes_mod_runtime_begin_temporary_c() {
  Runtime &rt = state();
  if (!rt.initialized) return 0;
  if (!rt.temporary) {
    rt.saved_selections = rt.selections;
    rt.temporary = true;
  }
  return 1;
}

void snes_mod_runtime_end_temporary_c() {
  Runtime &rt = state();
  if (!rt.temporary) return;
  for (const auto &pkg : rt.selections)
    for (const auto &feat : pkg.second.features) rt.saved_selections[pkg.first].features[feat.first].resources = feat.second.resources;
  rt.selections = std::move(rt.saved_selections);
  rt.saved_selections.clear();
  rt.temporary = false;
  rt.applied = ValidationResult{};
  rt.cosmetic_allow.clear();
  refresh_validation();
}

int snes_mod_runtime_plan_rows_c(ModPlanRow *rows, int capacity) {
  Runtime &rt = state();
  if (!rows || capacity <= 0 || !rt.initialized) return 0;
  int written = 0;
  const std::vector<WalkedFeature> walked = walk_features(rt);
  for (size_t i = 0; i < walked.size() && written < capacity;) {
    // One package's features follow each other in the walk.
    const std::string *id = walked[i].package_id;
    std::string features;
    size_t j = i;
    for (; j < walked.size() && walked[j].package_id == id; j++)
      if (walked[j].counted) features += (features.empty() ? "" : ",") + walked[j].feature->id;
    if (!features.empty() && fill_row(rows[written], *id, *walked[i].version, *walked[i].package, features)) written++;
    i = j;
  }
  return written;
}

int snes_mod_runtime_installed_rows_c(ModPlanRow *rows, int capacity) {
  Runtime &rt = state();
  if (!rows || capacity <= 0 || !rt.initialized) return 0;
  int written = 0;
  for (const auto &pkg : rt.packages) {
    for (const auto &ver : pkg.second) {
      if (written >= capacity) return written;
      if (ver.second.builtin) continue;
      if (fill_row(rows[written], pkg.first, ver.first, ver.second, "")) written++;
    }
  }
  return written;
}

int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name, unsigned capacity) {
  copy_text("", name, capacity);
  Runtime &rt = state();
  auto pkg = package_id ? rt.packages.find(package_id) : rt.packages.end();
  if (pkg == rt.packages.end() || pkg->second.empty()) return -1;
  const Package &first = pkg->second.begin()->second;
  copy_text(first.name.empty() ? first.id : first.name, name, capacity);
  if (!version || !*version) return 1;
  return pkg->second.count(version) ? 1 : 0;
}

int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *path, unsigned capacity) {
  if (!path || capacity == 0) return 0;
  path[0] = 0;
  Runtime &rt = state();
  if (!package_id || !rt.initialized) return 0;
  const Package *p = nullptr;
  if (version && *version) {
    auto pkg = rt.packages.find(package_id);
    if (pkg == rt.packages.end()) return 0;
    auto ver = pkg->second.find(version);
    if (ver == pkg->second.end()) return 0;
    p = &ver->second;
  } else {
    p = selected_package(rt, package_id);
  }
  // The built-in package has no directory.
  const std::string dir = p ? p->root.string() : "";
  if (dir.empty() || dir.size() + 1 > capacity) return 0;
  memcpy(path, dir.c_str(), dir.size() + 1);
  return 1;
}

int snes_mod_runtime_missing_files_c(const char *package_id, char *list, unsigned capacity) {
  copy_text("", list, capacity);
  Runtime &rt = state();
  const Package *p = package_id ? selected_package(rt, package_id) : nullptr;
  if (!p) return 0;
  int count = 0;
  size_t used = 0;
  for (const Feature &f : p->features) {
    for (const Resource &r : p->resources) {
      if (r.feature != f.id || !r.required) continue;
      if (validate_resource_file(r, resource_path(rt, *p, f, r), nullptr)) continue;
      count++;
      // Added only when it fits with its comma and the terminator.
      const size_t comma = used ? 1 : 0;
      if (list && used + comma + f.id.size() + 1 <= capacity) {
        if (comma) list[used++] = ',';
        memcpy(list + used, f.id.c_str(), f.id.size() + 1);
        used += f.id.size();
      }
      break;
    }
  }
  return count;
}

void snes_mod_runtime_free_blob_c(void *blob) { free(blob); }

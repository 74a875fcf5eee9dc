// A mod package's manifest.toml: read with every check; a manifest that
// passes must hold the package invariants the rest of the mod runtime relies on.
#include <cstdlib>

#include "fuzz_support.h"
#include "mods/mod_runtime.h"

using namespace Tarvex;

namespace {

void require(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzz_write_file("manifest.toml", data, size);
  Package pkg;
  std::string error;
  if (!read_manifest(path, pkg, &error)) {
    require(!error.empty());
    return 0;
  }
  require(pkg.format_version == 1 && valid_id(pkg.id) && valid_version(pkg.version) && !pkg.name.empty());
  require(!pkg.targets.empty() && !pkg.features.empty());
  for (const Feature &f : pkg.features) {
    require(valid_id(f.id) && find_feature(pkg, f.id) == &f);
    for (const std::string &p : f.plugins) require(valid_id(p));
  }
  for (const Option &o : pkg.options) require(find_feature(pkg, o.feature) && validate_option_value(o, o.default_value, nullptr));
  for (const Resource &r : pkg.resources) require(find_feature(pkg, r.feature) && valid_id(r.id));
  for (const PackagePatch &p : pkg.patches)
    require(p.file.find("..") == std::string::npos && p.file[0] != '/' && p.file[0] != '\\');
  for (const PackageVariant &v : pkg.variants) {
    require(valid_id(v.save_namespace) && !v.display_name.empty() && v.boot_pokes.size() <= kMaxBootPokes);
    require(v.selector_wram_address <= 0x1FFFF && v.boot_entry <= 0xFFFFFF);
  }
  return 0;
}

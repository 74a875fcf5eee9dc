// The mod selection file state.toml: read by the tolerant line reader into a
// catalog with one installed package, written back, and read again; the
// second reading must give the same selection (option values under valid
// option ids; a key the writer cannot quote is the format's own limit).
#include <cstdlib>

#include "fuzz_support.h"
#include "mods/mod_runtime.h"

using namespace Tarvex;

namespace {

void require(bool ok) {
  if (!ok) abort();
}

void install(Runtime &rt) {
  rt.root = fuzz_scratch_dir() + "/mods";
  Package p;
  p.format_version = 1;
  p.id = "demo.pack";
  p.version = "1.0";
  p.name = "Demo";
  p.features.push_back(Feature{"a", "A"});
  p.features.push_back(Feature{"b", "B"});
  Resource r;
  r.feature = "b";
  r.id = "rom";
  r.label = "ROM";
  p.resources.push_back(r);
  rt.packages["demo.pack"]["1.0"] = p;
}

struct Comparable {
  std::map<std::string, std::string> versions;
  std::map<std::string, std::tuple<bool, std::map<std::string, std::string>, std::map<std::string, std::string>>> features;
  std::map<std::string, std::string> shared;
  bool operator==(const Comparable &) const = default;
};

Comparable comparable(const Runtime &rt) {
  Comparable c;
  for (const auto &p : rt.selections) {
    c.versions[p.first] = p.second.version;
    for (const auto &f : p.second.features) {
      std::map<std::string, std::string> values, paths;
      for (const auto &v : f.second.values)
        if (valid_id(v.first)) values.insert(v);
      for (const auto &r : f.second.resources)
        if (!r.second.empty()) paths.insert(r);
      c.features[p.first + '\n' + f.first] = {f.second.enabled, values, paths};
    }
  }
  c.shared = rt.shared_resources;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Runtime first;
  install(first);
  load_state_text(first, std::string((const char *)data, size));
  std::string error;
  require(save_state(first, &error));
  Runtime second;
  install(second);
  require(load_state(second));
  require(comparable(first) == comparable(second));
  return 0;
}

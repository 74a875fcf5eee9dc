// What the netplay mod-set, session and package modules share: the bounded
// copy into caller buffers, the counted-feature walk, the presentation claim
// and allowlist tests, and the mod-set line reader.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"

namespace Tarvex {

// Clears the buffer (when given with a nonzero capacity), copies the text
// cut to capacity minus one with its terminator, returns the full length.
size_t copy_text(const std::string &text, char *out, size_t capacity);

// One feature met by the walk of the selection entries in id order.
struct WalkedFeature {
  const std::string *package_id;  // the selection entry's key
  const std::string *version;     // and its chosen-version text
  const Package *package;         // the selected version
  const Feature *feature;
  bool enabled;
  bool counted;  // enabled, not built in and not exempt
};

// The counted-feature walk (defaults written into the selection, the
// built-in package handed to the coverage capture). With test_exempt false
// the presentation claims are not tested and every enabled feature of an
// ordinary package counts.
std::vector<WalkedFeature> walk_features(Runtime &runtime, bool test_exempt = true);
bool claim_admissible(Runtime &runtime, const Package &package, const Feature &feature);
bool cosmetic_allowed(Runtime &runtime, const Package &package);
std::string effective_set_text(Runtime &runtime);

struct SetLine {
  std::string package_id, version, feature_id;
  // Option items with "=": raw text, option id and decoded value.
  struct Item {
    std::string raw, option_id, value;
  };
  std::vector<Item> items;
};
std::vector<SetLine> parse_set(const std::string &text);

}  // namespace Tarvex

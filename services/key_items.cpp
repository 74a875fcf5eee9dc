// Key items of the key map: the modifier prefixes of an item.
#include "services/key_items.h"

#include <strings.h>

#include <cstring>

const char *KeyItemSplitModifiers(const char *item, int *mods) {
  static const struct {
    const char *prefix;
    int bit;
  } kPrefixes[] = {{"Shift+", kKeyMod_Shift}, {"Ctrl+", kKeyMod_Ctrl}, {"Alt+", kKeyMod_Alt}};
  *mods = 0;
  const char *name = item;
  for (bool found = true; found;) {
    found = false;
    for (const auto &p : kPrefixes) {
      const size_t n = strlen(p.prefix);
      if (strncasecmp(name, p.prefix, n) == 0) {
        *mods |= p.bit;
        name += n;
        found = true;
      }
    }
  }
  return name;
}

// The Mods page's listing rules over the provider's feature records.
#include "launcher/model/launcher_mod_visibility.h"

#include <cstring>
#include <memory>

#include "mods/mod_provider.h"

namespace {

bool conceals(const RecompLauncherCModProvider *provider) {
  return provider && provider->flags.conceal_hidden;
}

bool can_walk(const RecompLauncherCModProvider *provider) {
  return provider && provider->feature_count && provider->feature_get;
}

// Each feature record is several kilobytes: one zeroed record on the heap,
// fetched afresh for every index.
template <typename Fn>
void for_each_feature(const RecompLauncherCModProvider *provider, Fn fn) {
  const int count = provider->feature_count(provider->user);
  auto record = std::make_unique<RecompLauncherCModFeature>();
  for (int i = 0; i < count; i++) {
    *record = RecompLauncherCModFeature{};
    if (!provider->feature_get(provider->user, i, record.get())) continue;
    // The provider may fill the id to its last byte: cut it to capacity
    // minus one, as every model text, before it is compared.
    record->package_id[sizeof record->package_id - 1] = '\0';
    if (!fn(*record)) return;
  }
}

}  // namespace

int launcher_mod_feature_concealed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature) {
  return feature && provider && feature->hidden && conceals(provider) ? 1 : 0;
}

int launcher_mod_feature_listed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature) {
  if (!feature) return 0;
  if (!feature->hidden) return 1;
  if (conceals(provider)) return 0;
  return feature->enabled ? 1 : 0;
}

int launcher_mod_package_listed(const RecompLauncherCModProvider *provider, const char *package_id) {
  if (!conceals(provider) || !can_walk(provider) || !package_id) return 1;
  bool any = false, visible = false;
  for_each_feature(provider, [&](const RecompLauncherCModFeature &f) {
    if (strcmp(f.package_id, package_id) != 0) return true;
    any = true;
    if (!f.hidden) visible = true;
    return !visible;  // the first visible feature settles it
  });
  return any && !visible ? 0 : 1;
}

int launcher_mod_listed_feature_count(const RecompLauncherCModProvider *provider) {
  if (!can_walk(provider)) return 0;
  int listed = 0;
  for_each_feature(provider, [&](const RecompLauncherCModFeature &f) {
    listed += launcher_mod_feature_listed(provider, &f);
    return true;
  });
  return listed;
}

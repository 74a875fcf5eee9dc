// Which mod features and packages the Mods page lists: a provider may ask
// for features marked hidden to be concealed, and every list, count and
// detail view of the page follows these rules so that they agree.
#pragma once

struct RecompLauncherCModProvider;
struct RecompLauncherCModFeature;

int launcher_mod_feature_concealed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature);
int launcher_mod_feature_listed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature);
int launcher_mod_package_listed(const RecompLauncherCModProvider *provider, const char *package_id);
int launcher_mod_listed_feature_count(const RecompLauncherCModProvider *provider);

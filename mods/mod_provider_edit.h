// The edit slots of the launcher's mod provider: install, remove, enable,
// select, options, resource paths and commit, over the runtime's in-memory
// selection. Every function takes the provider's user data first and
// ignores it; 1 done, 0 refused (with the reason in the last-error text).
#pragma once

namespace Tarvex {

int provider_install(void *user, const char *archive_path);
int provider_remove(void *user, const char *package_id, const char *version);
int provider_enable(void *user, const char *package_id, int on);
int provider_select(void *user, const char *package_id, const char *version);
int provider_set_option(void *user, const char *package_id, const char *option_id, const char *value);
int provider_commit(void *user, const char *game_path);
int provider_feature_enable(void *user, const char *package_id, const char *feature_id, int on);
int provider_feature_set_option(void *user, const char *package_id, const char *feature_id, const char *option_id,
                                const char *value);
int provider_feature_resource_set_path(void *user, const char *package_id, const char *feature_id,
                                       const char *resource_id, const char *path);

}  // namespace Tarvex

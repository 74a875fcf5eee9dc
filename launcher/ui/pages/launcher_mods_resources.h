// The files and folders that a mod feature needs: the "Files" section of
// the feature details, the picker for one resource, the chain of prompts
// for missing required resources when a feature is enabled, and the file:
// URL of a folder for the system file manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;
struct RecompLauncherCModResource;

// The "Files" section of one feature (drawn when the provider has the
// resource slots and the feature has resources).
void draw_mod_feature_resources(LauncherModel *model, const LauncherTheme *theme, const char *package_id,
                                const char *feature_id);

// The picker patterns of a resource: the comma-separated pieces, empty
// ones dropped, spaces kept.
std::vector<std::string> mod_resource_patterns(const char *patterns);
// A folder resource is one whose kind is exactly "directory" or "folder".
bool mod_resource_is_folder(const RecompLauncherCModResource &resource);

// Opens a file or folder picker for the resource and sends the choice to
// the provider; `done` (may be empty) gets the path (null when cancelled)
// and whether the provider took it.
void pick_mod_feature_resource(LauncherModel *model, const char *package_id, const char *feature_id,
                               const RecompLauncherCModResource &resource,
                               std::function<void(const char *path, bool ok)> done);
// Asks, one after another, for every required resource without a path
// from index `start` on; a cancel or a refusal ends the chain.
void prompt_missing_mod_resources(LauncherModel *model, const char *package_id, const char *feature_id, int start);

// A file: URL for an existing folder; false with the reason otherwise.
bool launcher_directory_url(const char *path, std::string *url, std::string *error);
// The file: URL of an absolute path (percent-encoded byte by byte).
std::string launcher_directory_path_url(const std::string &path);

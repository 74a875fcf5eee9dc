// The Mods page over the host's mod provider: the installed packages with
// install, rollback, enable and remove; the features of every package in
// a stable order with their enable boxes, "Disable all", details and
// options; and the author line with its links. Every text a package
// carries is drawn as it stands: it never becomes a format, an ImGui id or
// a command line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "mods/mod_provider.h"

struct LauncherModel;
struct LauncherTheme;

// The page below the shell's load problems: the view switch (when the
// provider offers features) and the package or feature view.
void draw_mod_views(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_packages(LauncherModel *model, const LauncherTheme *theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme *theme);

// Whether the provider has the feature interface (five slots).
bool mod_feature_mode(const RecompLauncherCModProvider *provider);

// Package search: name, id, author, description; ASCII case-blind substring.
bool mod_text_matches(const char *query, const RecompLauncherCModPackage &package);
// Feature search over its texts and, for tiers 1 and 2, the tier's name.
bool mod_feature_text_matches(const char *query, const RecompLauncherCModFeature &feature);
// The list order: group, name, package id, id, each compared byte-wise.
bool mod_feature_less(const RecompLauncherCModFeature &a, const RecompLauncherCModFeature &b);

// One row of the feature list: the provider's index and its record.
struct ModFeatureListItem {
  int index;
  RecompLauncherCModFeature feature;
};
// The rows as the list shows them this frame (search applied, sorted), and
// whether any feature is listed at all; repairs the model's selection.
struct ModFeatureList {
  std::vector<ModFeatureListItem> rows;
  int listed = 0;
  int first_listed = -1;
};
void mod_feature_list_build(LauncherModel *model, ModFeatureList *out);

// "Disable all": switches every enabled, unconcealed feature off; when one
// refuses, the ones already switched off are switched back on.
void mod_disable_all(LauncherModel *model);

// The author line: "by: " and the author text with the names of its links
// drawn as links. Only http(s) links open.
void draw_linkified_mod_author(const char *author, const RecompLauncherCModAuthorLink *links, int count,
                               const LauncherTheme *theme);
// A link labelled `label`; a click opens `url` when it is http(s).
void draw_mod_link(const char *label, const char *url, const LauncherTheme *theme);

// One option of a feature, drawn by type, sent through feature_set_option
// when changed.
void draw_mod_feature_option(LauncherModel *model, const RecompLauncherCModFeature &feature,
                             const RecompLauncherCModOption &option);
// The text and integer controls: true when `value` (128 bytes) holds a new
// value to send.
bool draw_mod_text_option(const RecompLauncherCModOption &option, char *value);
bool draw_mod_integer_option(const RecompLauncherCModOption &option, char *value);
// What an integer option stores for an entered value: clamped to min..max
// (min wins when max is below it), then snapped down to the step grid
// counted from min.
int64_t mod_integer_commit_value(int64_t value, int64_t min, int64_t max, int64_t step);

// The links drawn in the last frame are the item registry's list
// "mods/links": each link's address as its label, where it is, and
// "openable" as its text when it opens (read by tests and scripts).
// The last frame's rectangles of the install button and of the first
// feature row's enable box (read by tests and scripts).
// The package view's controls drawn in the last frame, by a fixed name:
// "enabled", "version", "version <i>" (the open combo's entries),
// "remove" and "remove confirm" (read by tests and scripts).
// The package view's controls are the item registry's "mods/package/<name>".

// Shared by the resources section: the provider error text into mod_error.
void mod_set_provider_error(LauncherModel *model);
// A scope for an untrusted text: the text's hash as an integer id.
void mod_push_text_id(const char *text);

// The table of mod operations the launcher lists and edits mods through,
// and the fixed-size records its functions fill. The launcher knows nothing
// else of the mod runtime. Texts are NUL-terminated and cut to capacity.
#pragma once

#include <cstdint>

struct RecompLauncherCModAuthorLink {
  char name[64];
  char url[256];
};

struct RecompLauncherCModPackage {
  char id[96];
  char version[32];
  char display_name[128];
  char author[96];
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char status[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t needs_attention;
};

struct RecompLauncherCModVersion {
  char version[32];
  int32_t selected;
  int32_t removable;
};

struct RecompLauncherCModFeature {
  char id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char display_name[128];
  char author[96];
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char status[256];
  int32_t enabled;
  int32_t option_count;
  int32_t needs_attention;
  int32_t camera_input;
  int32_t hidden;
  int32_t maturity;  // 0 ordinary, 1 not validated on this game, 2 work in progress
};

struct RecompLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];
  char default_value[128];
  uint32_t type;  // 0 boolean, 1 choice, 2 integer, 3 text
  int64_t minimum;
  int64_t maximum;
  int64_t step;
  int32_t choice_count;
  int32_t locked;  // shown but not editable (never set by this runtime)
};

struct RecompLauncherCModChoice {
  char value[128];
  char label[128];
};

struct RecompLauncherCModDiagnostic {
  uint32_t kind;  // 2 from this runtime
  char key[192];  // the resource or file concerned
  char message[512];
  char related_package[96];
  char related_feature[96];
};

struct RecompLauncherCModResource {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char patterns[128];
  char file_description[128];
  int32_t required;
  int32_t valid;
  char format[64];
};

// Slot 30: two flags in one pointer-sized slot.
struct RecompLauncherCModProviderFlags {
  int32_t conceal_hidden;  // hide features that carry the hidden flag
  int32_t async_commit;    // commit as a job through slots 31 and 32
};

// 36 pointer-sized slots, in this order; a null function is an operation
// the provider does not offer. Every function takes the user data first.
struct RecompLauncherCModProvider {
  void *user;                                                                               // 0
  int (*package_count)(void *user);                                                         // 1
  int (*package_get)(void *user, int index, RecompLauncherCModPackage *out);                // 2
  int (*option_get)(void *user, const char *pkg, int index, RecompLauncherCModOption *out);  // 3
  int (*choice_get)(void *user, const char *pkg, const char *opt, int index, RecompLauncherCModChoice *out);  // 4
  int (*version_count)(void *user, const char *pkg);                                                     // 5
  int (*version_get)(void *user, const char *pkg, int index, RecompLauncherCModVersion *out);             // 6
  int (*install)(void *user, const char *archive_path);                                                  // 7
  int (*remove)(void *user, const char *pkg, const char *version);                                       // 8
  int (*enable)(void *user, const char *pkg, int on);                                                    // 9
  int (*select)(void *user, const char *pkg, const char *version);                                       // 10
  int (*set_option)(void *user, const char *pkg, const char *opt, const char *value);                    // 11
  int (*commit)(void *user, const char *game_path);                                                      // 12
  const char *(*error)(void *user);                                                                      // 13
  int (*feature_count)(void *user);                                                                      // 14
  int (*feature_get)(void *user, int index, RecompLauncherCModFeature *out);                             // 15
  int (*feature_option_get)(void *user, const char *pkg, const char *feat, int index,
                            RecompLauncherCModOption *out);                                              // 16
  int (*feature_choice_get)(void *user, const char *pkg, const char *feat, const char *opt, int index,
                            RecompLauncherCModChoice *out);                                              // 17
  int (*feature_enable)(void *user, const char *pkg, const char *feat, int on);                          // 18
  int (*feature_set_option)(void *user, const char *pkg, const char *feat, const char *opt,
                            const char *value);                                                          // 19
  int (*diagnostic_count)(void *user, const char *pkg, const char *feat);                                // 20
  int (*diagnostic_get)(void *user, const char *pkg, const char *feat, int index,
                        RecompLauncherCModDiagnostic *out);                                              // 21
  const char *archive_extension;                                                                         // 22
  const char *archive_filter_label;                                                                      // 23
  int (*netplay_match)(void *user, const char *game_path);                                               // 24
  int (*feature_resource_count)(void *user, const char *pkg, const char *feat);                          // 25
  int (*feature_resource_get)(void *user, const char *pkg, const char *feat, int index,
                              RecompLauncherCModResource *out);                                          // 26
  int (*feature_resource_set_path)(void *user, const char *pkg, const char *feat, const char *res,
                                   const char *path);                                                    // 27
  int (*load_problem_count)(void *user);                                                                 // 28
  int (*load_problem_get)(void *user, int index, RecompLauncherCModDiagnostic *out);                     // 29
  RecompLauncherCModProviderFlags flags;                                                                 // 30
  // 1 nothing to prepare, 0 a commit is needed, other: failed (see error).
  int (*commit_status)(void *user, const char *game_path);                                               // 31
  // Changes whenever the player's selection changes.
  uint64_t (*commit_generation)(void *user);                                                             // 32
  void *unused[3];                                                                                       // 33-35
};
static_assert(sizeof(RecompLauncherCModProviderFlags) == sizeof(void *), "slot 30 is one slot");
static_assert(sizeof(RecompLauncherCModProvider) == 36 * sizeof(void *), "the provider table has 36 slots");

// The mod runtime's flat entries for netplay: the mod-set text, the check
// of a peer's set and the adoption of a host's, the cosmetic allowlist and
// its reports, the temporary selection of a match, the package rows and
// queries, and package export, digest and blob install. Texts go into caller
// buffers: cleared first, cut to capacity minus one, NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of installed packages and of the packages the selection uses.
struct ModPlanRow {
  char package_id[96];
  char version[32];
  char display_name[64];
  char features[192];  // counted feature ids joined by "," (plan rows only)
};

// Mod sets. Results of check and adopt: 0 same, 1 missing package, 2 missing
// version, 3 any other difference, 4 the local set is too large.
int snes_mod_runtime_effective_set_c(char *out, unsigned capacity);
unsigned snes_mod_runtime_check_set_c(const char *peer_set, char *explanation, int capacity);
int snes_mod_runtime_adopt_set_c(const char *host_set, char *explanation, unsigned capacity);
void snes_mod_runtime_set_cosmetic_allow_c(const char *allowlist);
uint64_t snes_mod_runtime_get_cosmetic_allow_c(char *out, unsigned capacity);
int snes_mod_runtime_unapproved_cosmetics_c(char *out, unsigned capacity);
int snes_mod_runtime_exempted_packages_c(char *out, unsigned capacity);

// Temporary selection and package queries.
int snes_mod_runtime_begin_temporary_c();
void snes_mod_runtime_end_temporary_c();
int snes_mod_runtime_plan_rows_c(ModPlanRow *rows, int capacity);
int snes_mod_runtime_installed_rows_c(ModPlanRow *rows, int capacity);
int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name, unsigned capacity);
int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *path, unsigned capacity);
int snes_mod_runtime_missing_files_c(const char *package_id, char *list, unsigned capacity);
void snes_mod_runtime_free_blob_c(void *blob);

// Package digest, export and blob install: 1 done, 0 refused (the reason in
// the error buffer).
int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *out, unsigned size);
int snes_mod_runtime_export_package_c(const char *package_id, const char *version, uint8_t **blob, int *length,
                                      char *digest, unsigned digest_size, char *error, unsigned error_size);
// Installs a received package only when its SHA-256 is the expected digest
// and the host's last mod set names its id and version; an installed copy
// with other contents is not replaced.
int snes_mod_runtime_install_blob_c(const uint8_t *blob, size_t length, const char *expected_digest,
                                    char *package_id, unsigned id_size, char *version, unsigned version_size,
                                    char *error, unsigned error_size);
// The same, replacing an installed copy with other contents when the player
// agreed to it (replace_consent nonzero).
int snes_mod_runtime_install_blob_consent_c(const uint8_t *blob, size_t length, const char *expected_digest,
                                            int replace_consent, char *package_id, unsigned id_size, char *version,
                                            unsigned version_size, char *error, unsigned error_size);

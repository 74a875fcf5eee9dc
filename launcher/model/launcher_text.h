// Small text helpers of the launcher model: every copy into a fixed-capacity
// text is cut to capacity minus one and terminated.
#pragma once

#include <cstddef>

// Copies src (null: empty) into dst of capacity cap, cut to cap - 1.
void lm_copy(char *dst, size_t cap, const char *src);
// Copies at most n characters of src, then cuts to cap - 1.
void lm_copy_n(char *dst, size_t cap, const char *src, size_t n);
// ASCII case-blind equality of whole texts (null counts as empty).
int lps_streq_ci(const char *a, const char *b);
// The part after the last '/' or '\\' (the whole text without one).
const char *lm_file_part(const char *path);
inline int lm_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Whether a path fits a path field of `field` bytes. A cut path would name
// another file or folder, so one that does not fit is refused whole: false,
// with "path too long (N bytes, at most field - 1)" in error (capacity
// error_cap). A null path always fits.
bool lm_path_fits_field(const char *path, size_t field, char *error, size_t error_cap);

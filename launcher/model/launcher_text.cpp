// Text helpers of the launcher model: bounded copies and case-blind compares.
#include "launcher/model/launcher_text.h"

#include <cstdio>
#include <cstring>

// Copies and compares C strings and paths without any shared state. The two copies write nothing
// when the target is null or has no room, and otherwise leave a terminated text; null sources
// count as empty.
void lm_copy(char *dst, size_t cap, const char *src) {
  if (!dst || !cap) return;
  size_t n = src ? strnlen(src, cap - 1) : 0;
  if (n) memmove(dst, src, n);  // dst may be src itself
  dst[n] = 0;
}

void lm_copy_n(char *dst, size_t cap, const char *src, size_t n) {
  if (!dst || !cap) return;
  // Stopping at n means src needs no terminator when it holds n characters.
  size_t len = src ? strnlen(src, n) : 0;
  if (len > cap - 1) len = cap - 1;
  if (len) memcpy(dst, src, len);
  dst[len] = 0;
}

int lps_streq_ci(const char *a, const char *b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; a++, b++) {
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return 0;
    if (!x) return 1;
  }
}

const char *lm_file_part(const char *path) {
  if (!path) return "";
  const char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
  const char *s = a > b ? a : b;
  return s ? s + 1 : path;
}

bool lm_path_fits_field(const char *path, size_t field, char *error, size_t error_cap) {
  const size_t n = path ? strlen(path) : 0;
  // A field of 512 takes 511 bytes, leaving one for the terminator.
  if (n < field) return true;
  snprintf(error, error_cap, "path too long (%zu bytes, at most %zu)", n, field - 1);
  return false;
}

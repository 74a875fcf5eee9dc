// Text scanning of the desktop host: lines, tokens, key/value pairs, hex
// digits and whole-file reads of the text files it parses.
#include "host/text_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/desktop_api.h"  // Die
#include "platform/platform.h"

static inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static inline int FoldCase(int c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

char *NextDelim(char **cursor, int delim) {
  char *s = *cursor;
  if (!s) return nullptr;
  while (IsBlank(*s)) s++;
  char *hit = strchr(s, delim);
  // Searching for delimiter 0 finds the terminator itself, so the extra test keeps the cursor from
  // being set one byte past the end of the text.
  if (hit && delim != 0) {
    *hit = 0;
    *cursor = hit + 1;
  } else {
    *cursor = nullptr;
  }
  return s;
}

bool StringEqualsNoCase(const char *a, const char *b) {
  for (;;) {
    int ca = FoldCase((unsigned char)*a++), cb = FoldCase((unsigned char)*b++);
    if (ca != cb) return false;
    // Equal bytes that are both NUL mean the strings ended together. If just one has ended, the
    // comparison above has already failed.
    if (ca == 0) return true;
  }
}

const char *StringStartsWithNoCase(const char *text, const char *prefix) {
  for (;; text++, prefix++) {
    // The prefix's end is tested first, so a text that is exactly the prefix yields a pointer to
    // its terminator. A shorter text fails at its NUL, before either pointer runs on.
    if (*prefix == 0) return text;
    if (FoldCase((unsigned char)*text) != FoldCase((unsigned char)*prefix)) return nullptr;
  }
}

uint8_t *ReadWholeFile(const char *path, size_t *length, size_t max_size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform_read_file(path, &bytes, max_size)) return nullptr;
  // The extra byte holds the terminator. It also gives an empty file a one-byte buffer, so null is
  // left to mean that reading failed.
  uint8_t *buf = (uint8_t *)malloc(bytes.size() + 1);
  if (!buf) Die("malloc failed");
  if (!bytes.empty()) memcpy(buf, bytes.data(), bytes.size());
  buf[bytes.size()] = 0;
  if (length) *length = bytes.size();
  return buf;
}

char *NextLineStripComments(char **cursor) {
  char *p = *cursor;
  if (!p) return nullptr;
  char *lf = strchr(p, '\n');
  if (lf) {
    *lf = 0;
    *cursor = lf + 1;
  } else {
    *cursor = nullptr;
  }
  // The line feed is already cut, so this search stays within the line. A '#' inside double quotes
  // is dropped too.
  char *hash = strchr(p, '#');
  if (hash) *hash = 0;
  size_t n = strlen(p);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r')) p[--n] = 0;
  while (IsBlank(*p)) p++;
  return p;
}

char *NextPossiblyQuotedString(char **cursor) {
  char *s = *cursor;
  while (IsBlank(*s)) s++;
  char *token;
  if (*s == '"') {
    token = ++s;
    while (*s && *s != '"') s++;
  } else {
    token = s;
    while (*s && !IsBlank(*s)) s++;
  }
  // Overwrites the closing quote or the blank. At the end of the text the cursor rests on the
  // terminator, so a further call gives an empty token and not null.
  if (*s) *s++ = 0;
  while (IsBlank(*s)) s++;
  *cursor = s;
  return token;
}

char *ReplaceFilenameWithNewPath(const char *path, const char *name) {
  size_t keep = 0;
  for (size_t i = 0; path[i]; i++)
    if (path[i] == '/' || path[i] == '\\') keep = i + 1;
  size_t name_len = strlen(name);
  char *out = (char *)malloc(keep + name_len + 1);
  if (!out) return nullptr;
  memcpy(out, path, keep);
  memcpy(out + keep, name, name_len + 1);
  return out;
}

char *SplitKeyValue(char *line) {
  char *eq = strchr(line, '=');
  if (!eq) return nullptr;
  char *value = eq + 1;
  char *end = eq;
  while (end > line && IsBlank(end[-1])) end--;
  *end = 0;
  while (IsBlank(*value)) value++;
  return value;
}

const char *SkipPrefix(const char *text, const char *prefix) {
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

void StrSet(char **slot, const char *text) {
  // Copying before freeing is what lets the new text lie inside the old string.
  char *copy = strdup(text);
  if (!copy) return;
  free(*slot);
  *slot = copy;
}

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHexBytes(const char *text, size_t count, uint8_t *out) {
  for (size_t i = 0; i < count; i++) {
    const int hi = HexDigitValue((unsigned char)text[2 * i]);
    if (hi < 0) return false;
    // The second digit is read only once the first was valid, so text ending on a pair boundary is
    // not read past its terminator.
    const int lo = HexDigitValue((unsigned char)text[2 * i + 1]);
    if (lo < 0) return false;
    out[i] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

// Shared text helpers of the per-console binding stores.
#include "launcher/binds/launcher_store_text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "platform/text_trim.h"

namespace {

// Shared by the plain read and the locked replace, so both work to the same size limit.
constexpr size_t kStoreFileCap = 16u << 20;

}  // namespace

StoreRead store_read_file(const char *path, std::string *out) {
  out->clear();
  std::vector<uint8_t> bytes;
  if (!path || !path[0]) return kStoreReadMissing;
  // Cleared first because a failure that sets no errno could otherwise inherit an old ENOENT and
  // be reported as a missing file, which callers may treat as free to create.
  errno = 0;
  if (!platform_read_file(path, &bytes, kStoreFileCap)) return errno == ENOENT ? kStoreReadMissing : kStoreReadUnreadable;
  out->assign(bytes.begin(), bytes.end());
  return kStoreReadOk;
}

const IniRules kStoreIniRules{.semicolon_comments = true,
                              .inline_comments = false,
                              .line_trim = {text_is_space, text_is_space},
                              .field_trim = {text_is_space, text_is_space},
                              .trim_names = false,
                              .line_cap = 256};

// An empty path fails silently; only a failed replace prints its reason.
bool store_replace_file(const char *path, const IniChange &change) {
  if (!path || !path[0]) return false;
  const IniReplaceResult r = ini_replace_locked(path, kStoreFileCap, change);
  if (!r.ok()) fprintf(stderr, "[binds] Could not write %s: %s\n", path, r.why.c_str());
  return r.ok();
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// intact.
std::string store_lower(const std::string &s) {
  std::string r = s;
  for (char &c : r)
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  return r;
}

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can be.
std::string store_rtrim(const std::string &s) {
  size_t b = s.size();
  while (b > 0 && isspace((unsigned char)s[b - 1])) b--;
  return s.substr(0, b);
}

std::string store_ltrim(const std::string &s) {
  size_t a = 0;
  while (a < s.size() && isspace((unsigned char)s[a])) a++;
  return s.substr(a);
}

std::string store_trim(const std::string &s) { return text_trimmed(s); }

// Leaves *out untouched on failure. A lone "-" and "+5" are both refused.
bool store_parse_int(const std::string &s, int *out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    i++;
  }
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v never nears the long long limit. The sign is applied later,
    // so -2147483648 is refused as well.
    if (v > INT_MAX) return false;
  }
  *out = (int)(neg ? -v : v);
  return true;
}

int store_atoi(const std::string &s) {
  size_t i = 0;
  while (i < s.size() && isspace((unsigned char)s[i])) i++;
  bool neg = false;
  // Either sign is stepped over, but only '-' sets neg.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
    v = v * 10 + (s[i] - '0');
    // Clamps instead of failing: "99999999999" gives 2147483647, and with a minus -2147483647.
    if (v > INT_MAX) v = INT_MAX;
  }
  return (int)(neg ? -v : v);
}

bool store_line_has_key(const std::string &line, const std::string &key) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  while (at < line.size() && blank(line[at])) at++;
  // Case-sensitive. A line shorter than the key compares unequal, and at never exceeds the line's
  // size, so compare cannot throw.
  if (line.compare(at, key.size(), key) != 0) return false;
  at += key.size();
  while (at < line.size() && blank(line[at])) at++;
  return at < line.size() && line[at] == '=';
}

// The in-place INI key writer and the light-gun setter of the binding
// stores, which goes through the NES store's own writer.
#include "launcher/binds/launcher_binds_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/binds/launcher_store_nes.h"
#include "launcher/model/launcher_text.h"
#include "platform/platform.h"

namespace {

// Changes one key of an INI file without disturbing the rest, and reads a named section back as
// trimmed lines. The writer loads the whole file, splits it into lines, finds the section and then
// the key, replaces or inserts a single line, and hands the joined text to one atomic write. Its
// small line helpers work on untrimmed text, so comments, indentation and blank lines elsewhere
// survive. The light-gun setter writes through the NES store instead, to the path last given to
// launcher_binds_set_file.
bool blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string &s, size_t i) {
  while (i < s.size() && blank(s[i])) i++;
  return i;
}

// Folds only ASCII letters, so the match doesn't depend on the locale. `at` must not exceed the
// string's size, or the unsigned subtraction would wrap; positions from skip_blanks keep to that.
bool starts_ci(const std::string &s, size_t at, const char *word) {
  const size_t n = strlen(word);
  if (s.size() - at < n) return false;
  for (size_t i = 0; i < n; i++) {
    char a = s[at + i], b = word[i];
    if (a >= 'A' && a <= 'Z') a += 32;
    if (b >= 'A' && b <= 'Z') b += 32;
    if (a != b) return false;
  }
  return true;
}

// The key at `at`, then only blanks before an '='.
bool key_then_equals(const std::string &s, size_t at, const char *key) {
  if (!starts_ci(s, at, key)) return false;
  const size_t i = skip_blanks(s, at + strlen(key));
  return i < s.size() && s[i] == '=';
}

bool is_header(const std::string &line) {
  const size_t i = skip_blanks(line, 0);
  return i < line.size() && line[i] == '[';
}

// Call only when is_header holds, since it steps over the '[' unchecked. A missing ']' makes the
// name run to the end of the line. Blanks inside the brackets count: "[ zapper ]" doesn't match
// "zapper".
bool header_matches(const std::string &line, const char *section) {
  const size_t open = skip_blanks(line, 0) + 1;
  size_t close = line.find(']', open);
  if (close == std::string::npos) close = line.size();
  const std::string name = line.substr(open, close - open);
  return name.size() == strlen(section) && lps_streq_ci(name.c_str(), section);
}

bool all_blank(const std::string &line) { return skip_blanks(line, 0) == line.size(); }

// Drops a CR before the line feed, so a CRLF file is written back with plain line feeds. A final
// line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> split_lines(const std::vector<uint8_t> &bytes) {
  std::vector<std::string> lines;
  lines.reserve(64);
  size_t start = 0;
  const size_t n = bytes.size();
  while (start < n) {
    size_t end = start;
    while (end < n && bytes[end] != '\n') end++;
    size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') stop--;
    lines.emplace_back(reinterpret_cast<const char *>(bytes.data()) + start, stop - start);
    start = end + 1;
  }
  return lines;
}

// While this is empty, the light-gun setter falls back to "keybinds.ini".
std::string binds_file;

}  // namespace

bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0] || !section || !key || !key[0]) return false;
  // A line break in any part would write lines of its own into the file.
  for (const char *t : {section, key, value ? value : ""})
    if (strpbrk(t, "\r\n")) return false;
  std::vector<uint8_t> bytes;
  std::vector<std::string> lines;
  // A file that doesn't exist leaves `lines` empty, and the code below then creates it with just
  // the header and the key.
  if (platform_read_file(path, &bytes, 16u << 20)) {
    lines = split_lines(bytes);
  } else if (errno != ENOENT) {
    return false;  // there but unreadable: never replace it by one key
  }
  char line_buf[768];
  snprintf(line_buf, sizeof line_buf, "%s = %s", key, value ? value : "");
  char header_buf[96];
  snprintf(header_buf, sizeof header_buf, "[%s]", section);
  const std::string new_line = line_buf;

  // lines.size() stands for "no such section". The search stops at the first match, so a later
  // section of the same name is left alone.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (is_header(lines[i]) && header_matches(lines[i], section)) {
      header = i;
      break;
    }
  if (header == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.emplace_back(header_buf);
    lines.push_back(new_line);
  } else {
    // `end` is the next header or the end of the file; as a value of `found` it means the key is
    // not there yet.
    size_t end = header + 1;
    while (end < lines.size() && !is_header(lines[end])) end++;
    size_t found = end;
    // Active lines are searched before commented ones, so a "# key = ..." hint above a live
    // setting is not taken in its place.
    for (size_t i = header + 1; i < end && found == end; i++) {
      const size_t at = skip_blanks(lines[i], 0);
      if (at < lines[i].size() && lines[i][at] != '#' && key_then_equals(lines[i], at, key)) found = i;
    }
    // With no active line, a commented-out one such as "# mouse = true" is replaced, which turns
    // the setting on where its hint stood.
    for (size_t i = header + 1; i < end && found == end; i++) {
      size_t at = skip_blanks(lines[i], 0);
      if (at < lines[i].size() && lines[i][at] == '#' && key_then_equals(lines[i], skip_blanks(lines[i], at + 1), key))
        found = i;
    }
    if (found != end) {
      lines[found] = new_line;
    } else {
      // Inserts after the section's last non-blank line, keeping the gap before the next header.
      // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, the new line
      // goes in at 7.
      size_t insert = header + 1;
      for (size_t i = header + 1; i < end; i++)
        if (!all_blank(lines[i])) insert = i + 1;
      lines.insert(lines.begin() + (long)insert, new_line);
    }
  }
  std::string text;
  for (const std::string &l : lines) {
    text += l;
    text += '\n';
  }
  return platform_atomic_write(path, text.data(), text.size());
}

std::string launcher_ini_trim(const std::string &t) {
  size_t a = 0, b = t.size();
  while (a < b && (t[a] == ' ' || t[a] == '\t' || t[a] == '\r')) a++;
  while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t' || t[b - 1] == '\r')) b--;
  return t.substr(a, b - a);
}

// Sections that repeat the name are merged in file order. An unreadable file and an empty section
// both give an empty list, so callers can't tell them apart.
std::vector<std::string> launcher_ini_section_lines(const char *path, const char *section, bool skip_semicolon) {
  std::vector<std::string> out;
  std::vector<uint8_t> bytes;
  if (!path || !section || !platform_read_file(path, &bytes, 16u << 20)) return out;
  const size_t want = strlen(section);
  bool inside = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') end++;
    // Trimming comes first, so indented headers and comments are recognised by their first
    // character.
    const std::string line =
        launcher_ini_trim(std::string(reinterpret_cast<const char *>(bytes.data()) + start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#' || (skip_semicolon && line[0] == ';')) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) close = line.size();
      const std::string name = line.substr(1, close - 1);
      inside = name.size() == want && lps_streq_ci(name.c_str(), section);
      continue;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

void launcher_binds_set_file(const char *path) { binds_file = path && path[0] ? path : ""; }

void launcher_binds_set_zapper(int mouse_on, int crosshair_on) {
  rui_nes_zapper_set(binds_file.empty() ? "keybinds.ini" : binds_file.c_str(), mouse_on, crosshair_on);
}

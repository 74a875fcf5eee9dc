// The INI line scanner and the one-key in-place writer.
#include "platform/ini_lines.h"

#include "platform/text_trim.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr size_t kIniFileCap = 16u << 20;

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') stop--;
    lines.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string_view ini_key_of(std::string_view line, bool commented) {
  std::string_view t = ini_trim(line);
  if (commented) {
    if (t.empty() || t[0] != '#') return {};
    t = ini_trim(t.substr(1));
  } else if (!t.empty() && t[0] == '#') {
    return {};
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return ini_trim(t.substr(0, eq));
}

std::string_view ini_line_end(std::string_view text, std::string_view raw) {
  const size_t at = (size_t)(raw.data() + raw.size() - text.data());
  size_t end = at;
  if (end < text.size() && text[end] == '\r') end++;
  if (end < text.size() && text[end] == '\n') end++;
  return text.substr(at, end - at);
}

bool ini_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool ini_no_blank(char) { return false; }

std::string_view ini_trim(std::string_view t) { return text_trim(t, ini_is_blank); }

bool ini_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

IniLine ini_parse_line(std::string_view line, const IniRules &rules) {
  IniLine out;
  auto field = [&](std::string_view t) { return text_trim_ends(t, rules.field_trim.lead, rules.field_trim.trail); };
  std::string_view t = text_trim_ends(line, rules.line_trim.lead, rules.line_trim.trail);
  out.text = t;
  if (t.empty()) return out;
  if (t[0] == '#' || (rules.semicolon_comments && t[0] == ';')) {
    out.kind = kIniComment;
    return out;
  }
  if (rules.inline_comments) {
    t = text_trim_ends(t.substr(0, t.find_first_of(rules.semicolon_comments ? "#;" : "#")), rules.line_trim.lead,
                       rules.line_trim.trail);
    out.text = t;
  }
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    if (close == std::string_view::npos && rules.header_needs_close) {
      out.kind = kIniOther;
      return out;
    }
    if (close == std::string_view::npos) close = t.size();
    out.kind = kIniSection;
    out.name = t.substr(1, close - 1);
    if (rules.trim_names) out.name = field(out.name);
    return out;
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    out.kind = kIniOther;
    return out;
  }
  out.kind = kIniKey;
  out.key = field(t.substr(0, eq));
  out.value = field(t.substr(eq + 1));
  return out;
}

void ini_scan(std::string_view text, const IniRules &rules,
              const std::function<void(const IniLine &, std::string_view, std::string_view)> &fn) {
  std::string_view section;
  size_t start = 0;
  while (start < text.size()) {
    std::string_view raw;
    bool full = false;  // a line_cap line that filled the buffer without its line feed
    if (rules.line_cap > 0) {
      size_t end = start;
      while (end < text.size() && end - start < rules.line_cap - 1)
        if (text[end++] == '\n') break;
      raw = text.substr(start, end - start);
      start = end;
      if (!raw.empty() && raw.back() == '\n')
        raw.remove_suffix(1);
      else
        full = raw.size() == rules.line_cap - 1;
    } else {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      raw = text.substr(start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      start = end + 1;
    }
    if (rules.nul_ends_line) raw = raw.substr(0, raw.find('\0'));
    if (rules.drop_long_rest && full && raw.size() == rules.line_cap - 1) {
      const size_t nl = text.find('\n', start);
      start = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    const IniLine line = ini_parse_line(raw, rules);
    if (line.kind == kIniSection) section = line.name;
    fn(line, raw, section);
  }
}

std::vector<std::string> ini_section_lines(const char *path, const char *section, const IniRules &rules) {
  std::vector<std::string> out;
  std::vector<uint8_t> bytes;
  if (!path || !section || !platform_read_file(path, &bytes, kIniFileCap)) return out;
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  ini_scan(text, rules, [&](const IniLine &line, std::string_view raw, std::string_view in) {
    if (line.kind == kIniBlank || line.kind == kIniComment || line.kind == kIniSection) return;
    if (ini_equal(in, section)) out.emplace_back(ini_trim(raw));
  });
  return out;
}

bool ini_write_key(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0] || !section || !key || !key[0]) return false;
  // A line break in any part would write lines of its own into the file.
  for (const char *t : {section, key, value ? value : ""})
    if (strpbrk(t, "\r\n")) return false;
  std::vector<uint8_t> bytes;
  std::vector<std::string> lines;
  if (platform_read_file(path, &bytes, kIniFileCap)) {
    lines = split_lines(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  } else if (errno != ENOENT) {
    return false;  // there but unreadable: never replace it by one key
  }
  const std::string new_line = std::string(key) + " = " + (value ? value : "");
  // Only '#' comments and '[' headers count here: a ';' line is any other
  // line of the section.
  const IniRules rules{false, false};
  auto is_header = [&](const std::string &l) { return ini_parse_line(l, rules).kind == kIniSection; };
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size() && header == lines.size(); i++) {
    const IniLine l = ini_parse_line(lines[i], rules);
    if (l.kind == kIniSection && ini_equal(l.name, section)) header = i;
  }
  if (header == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(std::string("[") + section + "]");
    lines.push_back(new_line);
  } else {
    size_t end = header + 1;
    while (end < lines.size() && !is_header(lines[end])) end++;
    size_t found = end;
    for (int commented = 0; commented < 2 && found == end; commented++)
      for (size_t i = header + 1; i < end && found == end; i++)
        if (ini_equal(ini_key_of(lines[i], commented != 0), key)) found = i;
    if (found != end) {
      lines[found] = new_line;
    } else {
      size_t insert = header + 1;
      for (size_t i = header + 1; i < end; i++)
        if (!ini_trim(lines[i]).empty()) insert = i + 1;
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

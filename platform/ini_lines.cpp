// The INI line scanner, the locked read-change-replace and the one-key
// in-place writer.
#include "platform/ini_lines.h"

#include "platform/text_trim.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/file_lock.h"
#include "platform/platform.h"

namespace {

// Reads INI text line by line and rewrites settings files under a lock. ini_scan cuts text into
// raw lines, ini_parse_line sorts each one by the caller's rules, and the callback gets the result
// with the section in force. Writing goes through ini_replace_locked, which holds a lock file
// beside the target from before the read until after the atomic replace; ini_write_key is a
// one-key change run inside it. Parsed lines are views into the caller's text, so that text must
// outlive them. The lock wait and the said-once flag are shared by the whole process.
constexpr size_t kIniFileCap = 16u << 20;

std::atomic<int> s_lock_wait_ms{kSettingsLockWaitMs};
// Set once a settings file was written without its lock (said once a run).
std::atomic<bool> s_said_unlocked{false};

// strerror may reuse its buffer on a later call, so the text is copied into a string at once.
std::string errno_text(int error) { return strerror(error); }

// Why a file that is there could not be read.
std::string unreadable_text(int error, size_t cap) {
  if (error == EISDIR) return "it is a folder";
  if (error == EINVAL) return "it is not a regular file";
  if (error == EFBIG) return "it is larger than " + std::to_string(cap) + " bytes";
  return "it cannot be read: " + errno_text(error);
}

// Why an atomic replace failed, by the step that failed.
std::string write_failure(PlatformAtomicWriteResult step, int error) {
  const char *what = step == kAtomicWriteCreate  ? "the temporary file could not be made"
                     : step == kAtomicWriteShort ? "the temporary file could not be written"
                     : step == kAtomicWriteBackup ? "the old file could not be kept as .bak"
                                                   : "the new text could not replace the file";
  return std::string(what) + ": " + errno_text(error);
}

// Folds ASCII letters only and ignores the locale, so bytes of UTF-8 names compare exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// A final line feed ends the last line and starts no new one: "a\r\nb\n" gives "a" and "b", while
// "a\n\n" gives "a" and an empty line. One carriage return before each line feed is dropped, so
// the caller cannot tell which line ends the file had.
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

// With commented set, only '#' lines count and one '#' is taken off: "# Volume = 3" gives
// "Volume", but "## Volume = 3" gives "# Volume". Without it, '#' lines give an empty view, as do
// lines with no '='. A ';' is not special here and stays part of the key.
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

// raw must be a view into text, since its place is found by subtracting pointers. The result is
// "\r\n", "\n", a lone "\r", or empty at the end of the text, so a caller can copy a line's own
// ending unchanged.
std::string_view ini_line_end(std::string_view text, std::string_view raw) {
  const size_t at = (size_t)(raw.data() + raw.size() - text.data());
  size_t end = at;
  if (end < text.size() && text[end] == '\r') end++;
  if (end < text.size() && text[end] == '\n') end++;
  return text.substr(at, end - at);
}

bool ini_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool ini_no_blank(char) { return false; }

// Carriage return counts as blank here, so lines of a CRLF file trim to the same text as those of
// an LF file.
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
  // The cut ignores context: with this rule "color = #fff" becomes "color =" and its value is
  // empty.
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
    // An unclosed header runs to the end of the line, so "[Video" names the section "Video". Text
    // after a closing bracket is ignored.
    if (close == std::string_view::npos) close = t.size();
    out.kind = kIniSection;
    out.name = t.substr(1, close - 1);
    if (rules.trim_names) out.name = field(out.name);
    return out;
  }
  // Only the first '=' splits, so "a=b=c" has the key "a" and the value "b=c".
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
    // Reads as fgets does with a buffer of line_cap bytes, at most line_cap - 1 characters a
    // piece. With a cap of 8, "abcdefghij" comes as "abcdefg" and then "hij", each parsed as a
    // line of its own. Unlike the other branch, this one leaves a carriage return in raw.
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
    // The size is checked again because a NUL may just have shortened raw; then the rest of the
    // long line is not skipped but scanned as further lines.
    if (rules.drop_long_rest && full && raw.size() == rules.line_cap - 1) {
      const size_t nl = text.find('\n', start);
      start = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    const IniLine line = ini_parse_line(raw, rules);
    // Set before the callback runs, so a header line is already reported under its own name. Lines
    // above the first header come with an empty section.
    if (line.kind == kIniSection) section = line.name;
    fn(line, raw, section);
  }
}

// Sections that repeat a name are gathered into one list. The lines are the raw ones, trimmed, so
// inline comments stay in them. A file that cannot be read or exceeds the cap gives an empty list,
// just like a missing section.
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

int ini_lock_wait_ms() { return s_lock_wait_ms.load(); }

// A negative value restores the default of 5000 ms. platform_lock would take a negative wait as
// waiting forever, so it must not reach it from here; 0 tries once.
void ini_set_lock_wait_ms(int ms) { s_lock_wait_ms.store(ms < 0 ? kSettingsLockWaitMs : ms); }

void ini_forget_unlocked_notice() { s_said_unlocked.store(false); }

IniReplaceResult ini_replace_locked(const std::string &path, size_t cap, const IniChange &change, bool keep_backup) {
  IniReplaceResult r;
  // The lock lies beside the file that is replaced, so that writers that
  // reach it through a link and those that name it exclude each other.
  std::string target;
  if (!platform_write_target(path, &target)) {
    r.status = kIniReplaceNotWritten;
    r.why = "its links could not be followed: " + errno_text(errno);
    return r;
  }
  const std::string lock_path = platform_lock_path_for(target);
  // Released by its destructor on every return below, so the lock covers the read, the change and
  // the write together.
  PlatformFileLock lock;
  const int wait_ms = ini_lock_wait_ms();
  switch (platform_lock(lock_path, PlatformLockMode::kExclusive, wait_ms, &lock, PlatformOddLockFile::kReplace)) {
    case PlatformLockResult::kTaken:
      break;
    case PlatformLockResult::kBusy:
      r.status = kIniReplaceBusy;
      r.why = "another program is writing it (its lock " + lock_path + " stayed taken for " +
              std::to_string(wait_ms) + " ms)";
      return r;
    case PlatformLockResult::kFailed:
      if (platform_lock_unsupported(errno)) {
        // Settings are never left unwritten for want of a lock the file
        // system cannot give.
        const int why = errno;
        if (!s_said_unlocked.exchange(true))
          fprintf(stderr,
                  "[settings] %s cannot be locked here (%s): settings files are written without their lock, so "
                  "a change another program makes to one at the same moment may be lost\n",
                  lock_path.c_str(), errno_text(why).c_str());
        break;
      }
      r.status = kIniReplaceNoLock;
      r.why = "its lock " + lock_path + " could not be taken: " + errno_text(errno);
      return r;
  }
  std::vector<uint8_t> bytes;
  bool exists = true;
  // Read only once the lock step is over: text read earlier could lack another writer's change,
  // and the replace would then undo it.
  if (!platform_read_file(target, &bytes, cap)) {
    // Only a missing file counts as empty. With any other error the change would start from
    // nothing and overwrite contents that are still there.
    if (errno != ENOENT) {
      r.status = kIniReplaceUnreadable;
      r.why = unreadable_text(errno, cap);
      return r;
    }
    exists = false;
  }
  const std::string before(bytes.begin(), bytes.end());
  std::string text = before;
  if (!change(&text, exists)) {
    r.status = kIniReplaceRefused;
    r.why = "the change was refused";
    return r;
  }
  // An unchanged file is not rewritten. A missing one is still created, even when the change
  // leaves the text empty.
  if (exists && text == before) return r;
  const PlatformAtomicWriteResult written = platform_atomic_write_steps(target, text.data(), text.size(), keep_backup);
  if (written != kAtomicWriteDone) {
    r.status = kIniReplaceNotWritten;
    r.why = write_failure(written, errno);
    return r;
  }
  r.status = kIniReplaceWritten;
  return r;
}

// The lines after the one-key change of ini_write_key.
static void write_key_lines(std::vector<std::string> &lines, const char *section, const char *key,
                            const char *value) {
  const std::string new_line = std::string(key) + " = " + (value ? value : "");
  // Only '#' comments and '[' headers count here: a ';' line is any other
  // line of the section.
  const IniRules rules{false, false};
  auto is_header = [&](const std::string &l) { return ini_parse_line(l, rules).kind == kIniSection; };
  // lines.size() stands for not found. The first section of that name wins, and later ones of the
  // same name are not searched.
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
    // The first pass looks for a live key through the whole section, and only the second accepts a
    // commented-out one. With "# vol = 3" above "vol = 5", the live line is replaced and the
    // comment stays; with the comment alone, the comment line becomes the setting.
    for (int commented = 0; commented < 2 && found == end; commented++)
      for (size_t i = header + 1; i < end && found == end; i++)
        if (ini_equal(ini_key_of(lines[i], commented != 0), key)) found = i;
    if (found != end) {
      lines[found] = new_line;
    } else {
      // Goes after the last line that is not blank, which keeps the gap before the next header.
      // For "[A]", "x = 1", "", "[B]" the insert index is 2, between "x = 1" and the empty line.
      size_t insert = header + 1;
      for (size_t i = header + 1; i < end; i++)
        if (!ini_trim(lines[i]).empty()) insert = i + 1;
      lines.insert(lines.begin() + (long)insert, new_line);
    }
  }
}

// Creates the file when it is missing, and a null value writes the key with nothing after the '='.
// The whole file is put together again with line feeds, so a CRLF file comes out as LF and a last
// line without an ending gains one.
bool ini_write_key(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !path[0] || !section || !key || !key[0]) return false;
  // A line break in any part would write lines of its own into the file.
  for (const char *t : {section, key, value ? value : ""})
    if (strpbrk(t, "\r\n")) return false;
  // A file that is there but cannot be read is never replaced by one key.
  const IniReplaceResult r = ini_replace_locked(path, kIniFileCap, [&](std::string *text, bool) {
    std::vector<std::string> lines = split_lines(*text);
    write_key_lines(lines, section, key, value);
    text->clear();
    for (const std::string &l : lines) {
      *text += l;
      *text += '\n';
    }
    return true;
  });
  if (!r.ok()) fprintf(stderr, "[settings] Could not write %s = %s in [%s] of %s: %s\n", key, value ? value : "",
                       section, path, r.why.c_str());
  return r.ok();
}

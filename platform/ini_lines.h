// The one INI line scanner: a text split into lines (LF, a CR before it cut),
// each line told apart as blank, comment, section header or "key = value",
// with the comment rules as options, the locked read-change-replace of a
// shared settings file, and the one-key in-place write through it. The
// host's configuration file and every binding store read and write their
// lines through it, each file keeping its own format.
//
// Each file's rules are options: its comments, what is cut at each end of a
// line and of a field, its header names, a fixed line buffer's pieces, lines
// read up to a NUL. ini_replace_locked takes the file's ".lock", reads the
// file again, applies the change to what it read and makes one atomic
// replace, so two writers' changes both land. Its users: the host's
// config.ini reader, writers and migrations, every binding store, the host's
// keybinds.ini, the netplay settings and the moderation list, the settings
// bridge and the launcher's key writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a format counts as a blank at a text's ends.
using IniBlank = bool (*)(char);
// ' ', '\t' and '\r': the blanks of ini_trim.
bool ini_is_blank(char c);
// No byte: nothing is cut.
bool ini_no_blank(char c);

// What is cut at each end of a text: `lead` before it, `trail` after it.
struct IniTrim {
  IniBlank lead = ini_is_blank;
  IniBlank trail = ini_is_blank;
};

struct IniRules {
  bool semicolon_comments = true;  // a line starting with ';' is a comment, as one with '#'
  bool inline_comments = false;    // a line ends at the first '#' (or ';' with semicolon_comments)
  IniTrim line_trim{};             // cut at the line's ends before it is told apart
  IniTrim field_trim{};            // cut at the ends of a key, a value and a section name
  bool trim_names = true;          // false: a section name is the bytes between '[' and ']' as they stand
  bool header_needs_close = false; // a '[' line without ']' is no header but a kIniOther line
  // Above 0, ini_scan reads the text as a fixed line buffer of `line_cap`
  // bytes does (fgets): each line ends after a line feed or holds
  // line_cap - 1 bytes, the rest of a longer line being lines of its own. A
  // line keeps a CR before its line feed (the trims decide), and ini_line_end
  // is not for such lines.
  size_t line_cap = 0;
  bool nul_ends_line = false;      // a line is read up to its first NUL byte, as a C string is
  // With line_cap: a line that fills the buffer (line_cap - 1 bytes, before
  // any NUL with nul_ends_line) without its line feed keeps those bytes, and
  // the rest of it up to and with its line feed is dropped rather than read
  // as lines of its own.
  bool drop_long_rest = false;
};

enum IniLineKind { kIniBlank, kIniComment, kIniSection, kIniKey, kIniOther };

struct IniLine {
  IniLineKind kind = kIniBlank;
  std::string_view name;   // kIniSection: between '[' and the first ']' (or the end), trimmed
  std::string_view key;    // kIniKey: before the first '=', trimmed
  std::string_view value;  // kIniKey: after it, trimmed (and cut at an inline comment)
  std::string_view text;   // the line as told apart: trimmed, cut at an inline comment
};

// Blanks and tabs (and CRs) on both sides cut.
std::string_view ini_trim(std::string_view text);
inline std::string ini_trim_copy(std::string_view text) { return std::string(ini_trim(text)); }
// ASCII case-blind equality.
bool ini_equal(std::string_view a, std::string_view b);
// One line (without its line end) by the rules.
IniLine ini_parse_line(std::string_view line, const IniRules &rules = IniRules{});
// The key of a line "key = ..." (trimmed), or empty; with `commented` only of
// such a line commented out with one '#', else only of an active one.
std::string_view ini_key_of(std::string_view line, bool commented);
// The line end that follows `raw`, a line ini_scan reported from `text`:
// "\n", "\r\n", or "\r" or "" at the end of the text.
std::string_view ini_line_end(std::string_view text, std::string_view raw);
// Every line of `text` in order with the section it stands in ("" before the
// first header); a header line is reported with its own name as section.
// `raw` is the line without its line feed (and, without a line_cap, without
// the CR before it).
void ini_scan(std::string_view text, const IniRules &rules,
              const std::function<void(const IniLine &line, std::string_view raw, std::string_view section)> &fn);

// The lines of every section named `section` (case-blind, every such section
// in file order) of a file: trimmed, empty and comment lines left out. A
// missing or unreadable file (or one above 16 MiB) gives no lines.
std::vector<std::string> ini_section_lines(const char *path, const char *section, const IniRules &rules);

// ---- Locked read-change-replace ----
// config.ini and keybinds.ini have several writers (the game, its in-game
// menu, the launcher, a second instance): each takes the file's lock, reads
// the file as it is now, applies only its own changes to that text and
// replaces the file before it lets go, so two writers' changes both land.

enum IniReplaceStatus {
  kIniReplaceWritten,     // the changed text is in place
  kIniReplaceUnchanged,   // the change left the file's text as it was: nothing written
  kIniReplaceBusy,        // another writer held the file's lock for the whole wait
  kIniReplaceNoLock,      // the lock file could not be made, or locked where locks work
  kIniReplaceUnreadable,  // the file is there but could not be read: left alone
  kIniReplaceRefused,     // the change refused the file's text: left alone
  kIniReplaceNotWritten,  // the atomic replace failed: the file is as it was
};

struct IniReplaceResult {
  IniReplaceStatus status = kIniReplaceUnchanged;
  std::string why;  // empty on success, else what kept the file from being written
  bool ok() const { return status == kIniReplaceWritten || status == kIniReplaceUnchanged; }
};

// Changes the text in place: it holds the file as it is now (empty, with
// `exists` false, when there is none). False leaves the file alone.
using IniChange = std::function<bool(std::string *text, bool exists)>;

// Takes the exclusive lock beside the file `path` names (a symbolic link
// followed: platform_write_target, then platform_lock_path_for), waiting
// for another writer at most ini_lock_wait_ms(); under it reads the file
// (at most `cap` bytes), hands the text to `change` and writes the result
// through the atomic replace (a temporary name of its own, one rename,
// optionally the old image kept as ".bak"). A file that exists and comes
// back unchanged is not written. A lock file that is no regular file (a
// link, a pipe) is replaced by a regular one; where the file system takes
// no locks at all, the file is read and written without one, and standard
// error is told so once a run.
IniReplaceResult ini_replace_locked(const std::string &path, size_t cap, const IniChange &change,
                                    bool keep_backup = false);
// How long ini_replace_locked waits for another writer: kSettingsLockWaitMs
// unless set (a test that holds the lock sets it shorter; below 0 the wait
// is restored).
int ini_lock_wait_ms();
void ini_set_lock_wait_ms(int ms);
// Tests: the next write without a lock says so again.
void ini_forget_unlocked_notice();

// Rewrites (or adds) "key = value" in the first [section] of the file; section
// and key compare case-blind. The active line of the key is replaced, else
// the first one commented out with '#', else the line goes after the
// section's last line that is not blank; a missing section is added at the
// end. Every other line keeps its text; lines end in LF. The file is
// re-read and replaced under its lock (ini_replace_locked); a file that
// exists but cannot be read is left alone, and a section, key or value
// holding a line break is refused. True when the file holds the line; a
// failure is said on standard error.
bool ini_write_key(const char *path, const char *section, const char *key, const char *value);

// The moderation list's reader: "[ignored]" and "[blocked]" sections of
// "id = label" lines; the label is only a reminder of the player's name and
// is never matched on.
#include "launcher/online/recomp_moderation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ini_lines.h"
#include "platform/printable.h"
#include "platform/platform.h"

namespace {

struct Entry {
  char id[kModerationIdMax + 1];
  char name[64];
  int level;
};

Entry s_list[kModerationMaxEntries];
int s_count = 0;
bool s_loaded = false;
char s_path[1024] = "";

bool blank(char c) { return c == ' ' || c == '\t'; }
bool blank_or_line_end(char c) { return blank(c) || c == '\r' || c == '\n'; }

// '#' and ';' comments; blanks and tabs cut before a line, an id and a label,
// CRs and line feeds too after them.
const IniRules kModerationRules{.semicolon_comments = true,
                                .inline_comments = false,
                                .line_trim = {blank, blank_or_line_end},
                                .field_trim = {blank, blank_or_line_end}};

void copy(char *dst, size_t cap, const char *src) {
  if (dst && cap) snprintf(dst, cap, "%s", src);
}

// A label that does not fit is cut before a whole character, never inside one.
void copy_label(char *dst, size_t cap, const char *src) {
  if (!dst || !cap) return;
  const size_t n = utf8_cut_length(src ? src : "", cap - 1);
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}

// The first entry of the id: it answers every question.
Entry *find(const char *id) {
  if (!id || !*id) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (strcmp(s_list[i].id, id) == 0) return &s_list[i];
  return nullptr;
}

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n# The key on the left is an opaque account "
    "id from the lobby server.\n# The name on the right is only a LABEL, so this file is readable --\n# it is "
    "never matched on, and it is whatever the player was last\n# called. Renaming does not escape this list, and "
    "nobody inherits an\n# entry by taking a name.\n#\n#   [ignored]  their chat is hidden\n#   [blocked]  "
    "hidden everywhere, and the matchmaker is asked not to\n#              pair you\n#\n# Written by the "
    "launcher; safe to edit by hand while it is closed.\n";

// A label as the file keeps it: control bytes (CR and LF among them) would
// end its line and start another, so each becomes a blank; blanks at its ends
// go, as the reader trims them. '=', '[' and ']' stay: after the id and its
// '=' they neither split the line nor start a section.
void store_label(char *dst, size_t cap, const char *label) {
  std::string kept;
  for (const char *p = label ? label : ""; *p; ++p) kept += (unsigned char)*p < 0x20 || *p == 0x7F ? ' ' : *p;
  const size_t first = kept.find_first_not_of(" \t");
  kept = first == std::string::npos ? "" : kept.substr(first, kept.find_last_not_of(" \t") - first + 1);
  copy_label(dst, cap, kept.c_str());
}

// True when the file can hold the id as one whole key that reads back the
// same; otherwise says why on standard error. A cut id would never match, so
// the block would silently never work.
bool id_storable(const char *id) {
  const size_t n = strlen(id);
  if (n > (size_t)kModerationIdMax) {
    fprintf(stderr, "moderation: account id too long (%zu bytes, at most %d); nothing was stored\n", n,
            kModerationIdMax);
    return false;
  }
  bool ok = !strchr("[#; \t", id[0]) && id[n - 1] != ' ' && id[n - 1] != '\t';
  for (const char *p = id; ok && *p; ++p) ok = (unsigned char)*p >= 0x20 && *p != 0x7F && *p != '=';
  if (!ok)
    fprintf(stderr,
            "moderation: account id holds what moderation.ini cannot keep (a control character, '=', blanks at "
            "its ends, or a leading '[', '#' or ';'); nothing was stored\n");
  return ok;
}

void append_section(std::string *out, const char *name, int level) {
  bool any = false;
  for (int i = 0; i < s_count; ++i) {
    if (s_list[i].level != level) continue;
    if (!any) *out += std::string("\n[") + name + "]\n";
    any = true;
    *out += std::string(s_list[i].id) + " = " + s_list[i].name + "\n";
  }
}

}  // namespace

void recomp_moderation_load(const char *folder) {
  s_count = 0;
  s_loaded = true;
  snprintf(s_path, sizeof s_path, "%s/moderation.ini", folder && *folder ? folder : ".");
  FILE *f = fopen(s_path, "r");
  if (!f) return;
  char line[512];
  int level = 0;  // lines before a known section are ignored
  // Read line by line (the file is not held whole); each line told apart by
  // the INI line rules.
  while (s_count < kModerationMaxEntries && fgets(line, sizeof line, f)) {
    const IniLine l = ini_parse_line(line, kModerationRules);
    if (l.kind == kIniBlank || l.kind == kIniComment) continue;
    if (l.kind == kIniSection) {
      // The whole header line counts: "[ignored] x" is no known section.
      level = l.text == "[ignored]" ? 1 : l.text == "[blocked]" ? 2 : 0;
      continue;
    }
    if (!level) continue;
    const std::string id(l.kind == kIniKey ? l.key : l.text), label(l.value);
    if (id.empty() || id.size() > (size_t)kModerationIdMax) continue;
    Entry &e = s_list[s_count++];
    copy(e.id, sizeof e.id, id.c_str());
    copy_label(e.name, sizeof e.name, label.c_str());
    e.level = level;
  }
  fclose(f);
}

const char *recomp_moderation_path() { return s_loaded ? s_path : ""; }

int recomp_moderation_count() { return s_count; }

int recomp_moderation_get(int index, char *id, size_t id_size, char *name, size_t name_size, int *level) {
  if (index < 0 || index >= s_count) return 0;
  copy(id, id_size, s_list[index].id);
  copy_label(name, name_size, s_list[index].name);
  if (level) *level = s_list[index].level;
  return 1;
}

int recomp_moderation_save() {
  if (!s_loaded) return -1;
  std::string text = kHeader;
  append_section(&text, "ignored", 1);
  append_section(&text, "blocked", 2);
  // Replaced whole through a temporary file, so a failed write keeps the
  // previous list.
  return platform_atomic_write(s_path, text.data(), text.size()) ? 0 : -1;
}

int recomp_moderation_set(const char *id, const char *label, int level) {
  if (!id || !*id) return 0;
  if (Entry *e = find(id)) {
    if (level == 0) {
      *e = s_list[--s_count];  // the last entry moves into its place
    } else {
      e->level = level;
      if (label && *label) store_label(e->name, sizeof e->name, label);
    }
  } else {
    if (level == 0 || s_count >= kModerationMaxEntries) return 0;
    if (!id_storable(id)) return -1;
    Entry &n = s_list[s_count++];
    copy(n.id, sizeof n.id, id);
    store_label(n.name, sizeof n.name, label);
    n.level = level;
  }
  recomp_moderation_save();
  return 1;
}

size_t recomp_moderation_blocked_list(char *buffer, size_t size) {
  if (buffer && size) buffer[0] = 0;
  size_t total = 0, used = 0;
  bool stopped = false;
  for (int i = 0; i < s_count; ++i) {
    if (s_list[i].level != 2) continue;
    const size_t sep = total ? 1 : 0, len = strlen(s_list[i].id);
    total += sep + len;
    // Whole ids only: the first that does not fit ends the buffer's text.
    if (!buffer || stopped) continue;
    if (used + sep + len + 1 > size) {
      stopped = true;
      continue;
    }
    if (sep) buffer[used++] = ';';
    memcpy(buffer + used, s_list[i].id, len + 1);
    used += len;
  }
  return total;
}

int recomp_moderation_level(const char *id) {
  const Entry *e = find(id);
  return e ? e->level : 0;
}

int recomp_moderation_is_ignored(const char *id) { return recomp_moderation_level(id) != 0; }
int recomp_moderation_is_blocked(const char *id) { return recomp_moderation_level(id) == 2; }

// The Game Boy input store in runtime_prefs.ini, with duplicate removal.
#include "launcher/binds/launcher_store_gb.h"

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/binds/launcher_store_text.h"
#include "platform/ini_lines.h"
#include "platform/text_trim.h"

namespace {

const char *const kGbActionName[kGbActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kGbDefaults[kGbActions][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int s_gb_binds[kGbActions][2];
int s_gb_binds_init;
bool s_blocked;  // the file is there but unreadable: never written over

std::string key_text(int action, int slot) {
  return std::string("keyboard.") + kGbActionName[action] + "." + std::to_string(slot);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A 256-byte line buffer; '#' and ';' comments; blanks and tabs cut before a
// key or value, any white space after; no sections (a key counts in any).
const IniRules kGbRules{.semicolon_comments = true,
                        .inline_comments = false,
                        .line_trim = {blank, text_is_space},
                        .field_trim = {blank, text_is_space},
                        .line_cap = 256};

void gb_load_prefs(const std::string &text) {
  ini_scan(text, kGbRules, [](const IniLine &line, std::string_view, std::string_view) {
    if (line.kind != kIniKey) return;
    const std::string value(line.value);
    for (int i = 0; i < kGbActions; i++)
      for (int s = 0; s < 2; s++) {
        if (line.key != key_text(i, s)) continue;
        if (value.compare(0, 4, "key:") == 0)
          s_gb_binds[i][s] = store_atoi(value.substr(4));
        else if (value == "none")
          s_gb_binds[i][s] = 0;
      }
  });
}

// Rank of a slot holding `code` as keeper: the player's own choice first,
// then slot 0, then the lower action.
bool better_keeper(int a_action, int a_slot, int b_action, int b_slot, int code) {
  const bool a_own = kGbDefaults[a_action][a_slot] != code, b_own = kGbDefaults[b_action][b_slot] != code;
  if (a_own != b_own) return a_own;
  if (a_slot != b_slot) return a_slot == 0;
  return a_action < b_action;
}

void remove_duplicates() {
  for (int i = 0; i < kGbActions; i++)
    for (int s = 0; s < 2; s++) {
      const int code = s_gb_binds[i][s];
      if (!code) continue;
      int keep_a = i, keep_s = s;
      for (int j = 0; j < kGbActions; j++)
        for (int t = 0; t < 2; t++)
          if (s_gb_binds[j][t] == code && better_keeper(j, t, keep_a, keep_s, code)) {
            keep_a = j;
            keep_s = t;
          }
      for (int j = 0; j < kGbActions; j++)
        for (int t = 0; t < 2; t++)
          if (s_gb_binds[j][t] == code && (j != keep_a || t != keep_s)) s_gb_binds[j][t] = 0;
    }
}

// The file's text with every binding line set from the table.
std::string gb_prefs_text(const std::string &old) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < old.size()) {
    size_t end = old.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = old.size();
    std::string l = old.substr(at, end - at);
    at = end + 1;
    if (!last && !l.empty() && l.back() == '\r') l.pop_back();
    if (last && l.empty()) break;
    lines.push_back(l);
  }
  for (int i = 0; i < kGbActions; i++)
    for (int s = 0; s < 2; s++) {
      const std::string key = key_text(i, s);
      const std::string line = s_gb_binds[i][s] ? key + "=key:" + std::to_string(s_gb_binds[i][s]) : key + "=none";
      bool replaced = false;
      for (std::string &l : lines)
        if (store_line_has_key(l, key)) {
          l = line;
          replaced = true;
          break;
        }
      if (!replaced) lines.push_back(line);
    }
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

// Written over the file as it is under its lock: a line another writer
// added meanwhile stays.
void gb_write_prefs(const char *path) {
  if (!path || s_blocked) return;
  store_replace_file(path, [](std::string *text, bool) {
    *text = gb_prefs_text(*text);
    return true;
  });
}

void ensure(const char *path) {
  if (!s_gb_binds_init) rui_gb_binds_init(path);
}

}  // namespace

void rui_gb_binds_init(const char *path) {
  for (int i = 0; i < kGbActions; i++)
    for (int s = 0; s < 2; s++) s_gb_binds[i][s] = kGbDefaults[i][s];
  s_blocked = false;
  if (path) {
    std::string text;
    const StoreRead read = store_read_file(path, &text);
    s_blocked = read == kStoreReadUnreadable;
    if (read == kStoreReadOk) gb_load_prefs(text);
  }
  remove_duplicates();
  s_gb_binds_init = 1;
}

int rui_gb_binds_get(const char *path, int action) { return rui_gb_binds_get_slot(path, action, 0); }

int rui_gb_binds_get_slot(const char *path, int action, int slot) {
  ensure(path);
  if (action < 0 || action >= kGbActions || slot < 0 || slot > 1) return 0;
  return s_gb_binds[action][slot];
}

void rui_gb_binds_set(const char *path, int action, int code) { rui_gb_binds_set_slot(path, action, 0, code); }

void rui_gb_binds_set_slot(const char *path, int action, int slot, int code) {
  ensure(path);
  if (action < 0 || action >= kGbActions || slot < 0 || slot > 1 || code < 0 || code >= 512) return;
  if (code)
    for (int j = 0; j < kGbActions; j++)
      for (int t = 0; t < 2; t++)
        if ((j != action || t != slot) && s_gb_binds[j][t] == code) s_gb_binds[j][t] = 0;
  s_gb_binds[action][slot] = code;
  gb_write_prefs(path);
}

void rui_gb_binds_reset(const char *path) {
  ensure(path);
  for (int i = 0; i < kGbActions; i++)
    for (int s = 0; s < 2; s++) s_gb_binds[i][s] = kGbDefaults[i][s];
  gb_write_prefs(path);
}

// The Genesis input store: [input.p1]..[input.p4] of settings.ini.
#include "launcher/binds/launcher_store_genesis.h"

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/binds/launcher_store_text.h"
#include "platform/ini_lines.h"

namespace {

struct PadBind {
  int kind, code, sign;
};

const char *const kGenKeyName[kGenInputs] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const int kGenDefaultKeyP1[kGenInputs] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int kGenDefaultKeyP2[kGenInputs] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const int kGenDefaultPad[kGenInputs] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

int s_key[kGenPlayers][kGenInputs];
PadBind s_pad[kGenPlayers][kGenInputs];
int s_init;
bool s_blocked;  // the file is there but unreadable: never written over

const char *file_of(const char *path) { return path && path[0] ? path : "settings.ini"; }

bool blank(char c) { return c == ' ' || c == '\t'; }

void defaults_for(int p) {
  for (int i = 0; i < kGenInputs; i++) {
    s_key[p][i] = p == 0 ? kGenDefaultKeyP1[i] : p == 1 ? kGenDefaultKeyP2[i] : 0;
    s_pad[p][i] = {1, kGenDefaultPad[i], 0};
  }
}

bool blank_or_line_end(char c) { return blank(c) || c == '\n' || c == '\r'; }

// A 512-byte line buffer; ';' and '#' comments; a header needs its ']' and
// its name is taken as it stands; blanks and tabs cut at a key's and a
// value's ends, CRs too at the line's end.
const IniRules kGenRules{.semicolon_comments = true,
                         .inline_comments = false,
                         .line_trim = {blank, blank_or_line_end},
                         .field_trim = {blank, blank},
                         .trim_names = false,
                         .header_needs_close = true,
                         .line_cap = 512};

void gen_load_ini(const std::string &text) {
  int player = -1;
  ini_scan(text, kGenRules, [&](const IniLine &line, std::string_view, std::string_view) {
    if (line.kind == kIniSection) {
      player = -1;
      for (int p = 0; p < kGenPlayers; p++)
        if (line.name == "input.p" + std::to_string(p + 1)) player = p;
      return;
    }
    if (player < 0 || line.kind != kIniKey) return;
    const std::string key(line.key), value(line.value);
    for (int i = 0; i < kGenInputs; i++) {
      if (key == std::string("key.") + kGenKeyName[i]) {
        s_key[player][i] = store_atoi(value);
      } else if (key == std::string("pad.") + kGenKeyName[i]) {
        PadBind &pb = s_pad[player][i];
        pb = {0, 0, 0};
        if (value.compare(0, 7, "button:") == 0) {
          pb = {1, store_atoi(value.substr(7)), 0};
        } else if (value.compare(0, 5, "axis:") == 0) {
          const size_t last = value.rfind(':');
          const bool minus = last + 1 < value.size() && value[last + 1] == '-';
          pb = {2, store_atoi(value.substr(5)), minus ? -1 : 1};
        }
      }
    }
  });
}

bool begins_with_after_blanks(const std::string &line, const std::string &text) {
  size_t at = 0;
  while (at < line.size() && blank(line[at])) at++;
  return line.compare(at, text.size(), text) == 0;
}

// The file's text with player p's section set from the table.
std::string gen_player_text(const std::string &old, int p) {
  // Lines split at line feeds only, so that a foreign line of any length
  // is written back whole.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < old.size()) {
    size_t end = old.find('\n', at);
    if (end == std::string::npos) end = old.size();
    std::string l = old.substr(at, end - at);
    at = end + 1;
    while (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  std::vector<std::pair<std::string, std::string>> own;  // key text, whole line
  char buf[64];
  for (int i = 0; i < kGenInputs; i++) {
    snprintf(buf, sizeof buf, "key.%s = %d", kGenKeyName[i], s_key[p][i]);
    own.push_back({std::string("key.") + kGenKeyName[i], buf});
  }
  for (int i = 0; i < kGenInputs; i++) {
    const PadBind &pb = s_pad[p][i];
    if (pb.kind == 1)
      snprintf(buf, sizeof buf, "pad.%s = button:%d", kGenKeyName[i], pb.code);
    else if (pb.kind == 2)
      snprintf(buf, sizeof buf, "pad.%s = axis:%d:%c", kGenKeyName[i], pb.code, pb.sign < 0 ? '-' : '+');
    else
      snprintf(buf, sizeof buf, "pad.%s = none", kGenKeyName[i]);
    own.push_back({std::string("pad.") + kGenKeyName[i], buf});
  }
  const std::string header = "[input.p" + std::to_string(p + 1) + "]";
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (begins_with_after_blanks(lines[i], header)) {
      start = i;
      break;
    }
  if (start == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    for (const auto &o : own) lines.push_back(o.second);
  } else {
    size_t end = start + 1;
    while (end < lines.size() && !begins_with_after_blanks(lines[end], "[")) end++;
    for (const auto &o : own) {
      size_t found = end;
      for (size_t i = start + 1; i < end; i++)
        if (store_line_has_key(lines[i], o.first)) {
          found = i;
          break;
        }
      if (found != end) {
        lines[found] = o.second;
        continue;
      }
      size_t insert = start + 1;
      for (size_t i = start + 1; i < end; i++)
        if (lines[i].find_first_not_of(" \t") != std::string::npos) insert = i + 1;
      lines.insert(lines.begin() + (long)insert, o.second);
      end++;
    }
  }
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

// Written over the file as it is under its lock: another section or line
// written meanwhile stays.
void gen_write_player(const char *path, int p) {
  if (s_blocked) return;
  store_replace_file(file_of(path), [p](std::string *text, bool) {
    *text = gen_player_text(*text, p);
    return true;
  });
}

void ensure(const char *path) {
  if (!s_init) rui_genesis_binds_init(path);
}

bool in_range(int player, int input) {
  return player >= 0 && player < kGenPlayers && input >= 0 && input < kGenInputs;
}

}  // namespace

void rui_genesis_binds_init(const char *path) {
  for (int p = 0; p < kGenPlayers; p++) defaults_for(p);
  std::string text;
  const StoreRead read = store_read_file(file_of(path), &text);
  s_blocked = read == kStoreReadUnreadable;
  if (read == kStoreReadOk) gen_load_ini(text);
  s_init = 1;
}

int rui_genesis_binds_get_key(const char *path, int player, int input) {
  ensure(path);
  return in_range(player, input) ? s_key[player][input] : 0;
}

void rui_genesis_binds_get_pad(const char *path, int player, int input, int *kind, int *code, int *sign) {
  ensure(path);
  PadBind pb = in_range(player, input) ? s_pad[player][input] : PadBind{0, 0, 0};
  if (kind) *kind = pb.kind;
  if (code) *code = pb.code;
  if (sign) *sign = pb.sign;
}

void rui_genesis_binds_set_key(const char *path, int player, int input, int code) {
  ensure(path);
  if (!in_range(player, input)) return;
  s_key[player][input] = code;
  gen_write_player(path, player);
}

void rui_genesis_binds_set_pad(const char *path, int player, int input, int kind, int code, int sign) {
  ensure(path);
  if (!in_range(player, input)) return;
  s_pad[player][input] = {kind, code, kind == 2 ? (sign < 0 ? -1 : 1) : 0};
  gen_write_player(path, player);
}

void rui_genesis_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player >= kGenPlayers) return;
  defaults_for(player);
  gen_write_player(path, player);
}

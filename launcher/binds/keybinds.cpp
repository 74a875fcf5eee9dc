// The generic key binds store: reads, creates and saves keybinds.ini with
// SDL scancode names for two players of sixteen button rows.
#include "launcher/binds/keybinds.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "platform/text_trim.h"

const char kKeybindsHeader[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

namespace {

struct ButtonRow {
  const char *name;
  int row;
};

const ButtonRow s_buttons[kRecompuiKeybindsRows] = {
    {"a", 0},   {"b", 1},    {"x", 2},    {"y", 3},     {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8},  {"down", 9}, {"left", 10}, {"right", 11}, {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15}};
const uint32_t kDefaults[kRecompuiKeybindsRows] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

uint32_t s_table[2][kRecompuiKeybindsRows] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};
// The bindings as the file held them when this store last read or wrote
// it: a save writes only the rows that differ (this run's changes) into the
// file as it is then, so another writer's rows stay.
uint32_t s_base[2][kRecompuiKeybindsRows] = {
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0},
    {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0}};
using Table = uint32_t[2][kRecompuiKeybindsRows];
std::string s_path = "keybinds.ini";
// The file is there but could not be read (too big, not a regular file,
// no permission): it is the player's, and no save replaces it.
bool s_keep_file = false;

int player_index(int player) { return player == 2 ? 1 : 0; }

uint32_t scancode_of(const std::string &value) {
  if (value.empty()) return 0;
  const SDL_Scancode sc = SDL_GetScancodeFromName(value.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return (uint32_t)sc;
  std::string low = value.substr(0, 31);
  for (char &c : low) c = (char)tolower((unsigned char)c);
  static const struct {
    const char *name;
    uint32_t code;
  } kShort[] = {{"enter", 40},  {"return", 40},    {"tab", 43},    {"space", 44},  {"lshift", 225},
                {"rshift", 229}, {"lctrl", 224},   {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                {"esc", 41},     {"backspace", 42}};
  for (const auto &s : kShort)
    if (low == s.name) return s.code;
  return 0;
}

std::string row_line(const Table &table, int player, int row) {
  const uint32_t sc = table[player][row];
  const char *name = sc ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
  char line[96];
  snprintf(line, sizeof line, "%-7s = %s", s_buttons[row].name, name && name[0] ? name : "None");
  return line;
}

std::string section_text(const Table &table, int player, const std::string &eol) {
  std::string text = player == 0 ? "[player1]" : "[player2]";
  text += eol;
  for (const ButtonRow &b : s_buttons) text += row_line(table, player, b.row) + eol;
  return text + eol;
}

// The whole file as a fresh one is written.
std::string file_text(const Table &table) {
  return kKeybindsHeader + section_text(table, 0, "\n") + section_text(table, 1, "\n");
}

// What one line of the file means to this store, read as the game's and
// this store's readers do: the line's first 255 characters, trimmed.
struct LineMeaning {
  bool header = false;
  int player = -1;  // a header: 0 or 1 for [player1] and [player2], -1 for any other
  int row = -1;     // a key line of one of the rows, inside a player's section
  uint32_t code = 0;
};

LineMeaning meaning_of(const std::string &raw, int player) {
  LineMeaning m;
  const std::string line = text_trimmed(raw.substr(0, 255));
  if (line.empty() || line[0] == '#' || line[0] == ';') return m;
  if (line[0] == '[') {
    const size_t close = line.find(']');
    const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    m.header = true;
    m.player = name == "player1" ? 0 : name == "player2" ? 1 : -1;
    return m;
  }
  const size_t eq = line.find('=');
  if (eq == std::string::npos || player < 0) return m;
  std::string key = text_trimmed(line.substr(0, eq));
  for (char &c : key) c = (char)tolower((unsigned char)c);
  for (const ButtonRow &b : s_buttons)
    if (key == b.name) {
      m.row = b.row;
      m.code = scancode_of(text_trimmed(line.substr(eq + 1)));
    }
  return m;
}

// The file's text with the rows this run changed (those where the table
// differs from s_base) set from the table; *merged gets the bindings the
// text then gives (the file's own for every other row, the default for a
// row it lacks). The file is shared with the game, which keeps players 3 to
// 8 in it, and with other writers, and the player may have written
// comments: only the rows of [player1] and [player2] are this store's. A
// row line whose binding differs is rewritten (the last one of its row,
// which is the one that counts); a row the section lacks and that differs
// from the default is added after the section's last row line (or its
// header); a missing section is added at the end in full. Every other byte,
// line ends included, stays as it was.
std::string merged_text(const std::string &old, Table &merged) {
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n", or "\r" or "" at the end of the text
  };
  std::vector<Line> lines;
  ini_scan(old, IniRules{}, [&](const IniLine &, std::string_view raw, std::string_view) {
    lines.push_back({std::string(raw), std::string(ini_line_end(old, raw))});
  });
  const std::string eol = !lines.empty() && lines[0].end == "\r\n" ? "\r\n" : "\n";
  std::vector<int> row_at(2 * kRecompuiKeybindsRows, -1);  // last line of each player's row
  std::vector<uint32_t> code_of(lines.size(), 0);
  int anchor[2] = {-1, -1};  // where the rows a section lacks go
  int player = -1;
  for (size_t i = 0; i < lines.size(); i++) {
    const LineMeaning m = meaning_of(lines[i].text, player);
    if (m.header) {
      player = m.player;
      if (player >= 0) anchor[player] = (int)i;
    } else if (m.row >= 0) {
      row_at[player * kRecompuiKeybindsRows + m.row] = (int)i;
      code_of[i] = m.code;
      anchor[player] = (int)i;
    }
  }
  for (int p = 0; p < 2; p++)
    for (int r = 0; r < kRecompuiKeybindsRows; r++) {
      const int at = row_at[p * kRecompuiKeybindsRows + r];
      merged[p][r] = s_table[p][r] != s_base[p][r] ? s_table[p][r] : at >= 0 ? code_of[at] : kDefaults[r];
    }
  std::string out;
  auto new_line = [&]() {
    if (!out.empty() && out.back() != '\n') out += eol;
  };
  for (size_t i = 0; i < lines.size(); i++) {
    bool rewritten = false;
    for (int p = 0; p < 2 && !rewritten; p++)
      for (int r = 0; r < kRecompuiKeybindsRows && !rewritten; r++)
        if (row_at[p * kRecompuiKeybindsRows + r] == (int)i && code_of[i] != merged[p][r]) {
          out += row_line(merged, p, r) + lines[i].end;
          rewritten = true;
        }
    if (!rewritten) out += lines[i].text + lines[i].end;
    for (int p = 0; p < 2; p++) {
      if (anchor[p] != (int)i) continue;
      for (int r = 0; r < kRecompuiKeybindsRows; r++)
        if (row_at[p * kRecompuiKeybindsRows + r] < 0 && merged[p][r] != kDefaults[r]) {
          new_line();
          out += row_line(merged, p, r) + eol;
        }
    }
  }
  for (int p = 0; p < 2; p++) {
    if (anchor[p] >= 0) continue;
    new_line();
    const std::string gap = eol + eol;  // one empty line before the section
    if (!out.empty() && (out.size() < gap.size() || out.compare(out.size() - gap.size(), gap.size(), gap) != 0))
      out += eol;
    out += section_text(merged, p, eol);
  }
  return out;
}

bool write_file() {
  if (s_keep_file) {
    fprintf(stderr, "[Keybinds] %s could not be read; it is left as it is and the bindings are not saved\n",
            s_path.c_str());
    return false;
  }
  // Under the file's lock, over the file as it is now: the game's players,
  // the comments in it and another writer's rows stay.
  Table merged;
  const IniReplaceResult r = ini_replace_locked(s_path, kRecompuiKeybindsFileCap, [&](std::string *text, bool exists) {
    if (exists) {
      *text = merged_text(*text, merged);
    } else {
      memcpy(merged, s_table, sizeof merged);
      *text = file_text(merged);
    }
    return true;
  });
  if (r.status == kIniReplaceUnreadable) {
    fprintf(stderr, "[Keybinds] Could not read %s: %s; it is left as it is and the bindings are not saved\n",
            s_path.c_str(), r.why.c_str());
    return false;
  }
  if (!r.ok()) {
    fprintf(stderr, "[Keybinds] Could not write %s: %s; the bindings are not saved\n", s_path.c_str(),
            r.why.c_str());
    return false;
  }
  memcpy(s_table, merged, sizeof s_table);
  memcpy(s_base, merged, sizeof s_base);
  printf("[Keybinds] Wrote %s\n", s_path.c_str());  // the file holds the bindings (already, when unchanged)
  return true;
}

// The file's lines as a 256-byte line buffer reads them: a longer line
// keeps its first 255 bytes and the rest of it is dropped.
void read_text(std::string_view text) {
  IniRules rules;
  rules.line_cap = 256;
  rules.drop_long_rest = true;
  rules.nul_ends_line = true;
  int player = -1;
  ini_scan(text, rules, [&](const IniLine &, std::string_view raw, std::string_view) {
    const LineMeaning m = meaning_of(std::string(raw), player);
    if (m.header) player = m.player;
    if (m.row >= 0) s_table[player][m.row] = m.code;
  });
}

}  // namespace

int recompui_keybinds_init(const char *path) {
  s_path = "keybinds.ini";
  if (path) {
    const char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
    const char *sep = a > b ? a : b;
    if (sep && (size_t)(sep - path + 1) + 14 <= 511) s_path = std::string(path, (size_t)(sep - path + 1)) + "keybinds.ini";
  }
  s_keep_file = false;
  std::vector<uint8_t> bytes;
  if (platform_read_file(s_path, &bytes, kRecompuiKeybindsFileCap)) {
    read_text(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    memcpy(s_base, s_table, sizeof s_base);
    printf("[Keybinds] Loaded %s\n", s_path.c_str());
    return 1;
  }
  // Only a missing file gets the defaults written (one another writer made
  // meanwhile is taken as it is).
  memcpy(s_base, s_table, sizeof s_base);
  if (errno == ENOENT) return write_file() ? 1 : 0;
  fprintf(stderr, "[Keybinds] Could not read %s: %s; the default bindings are used\n", s_path.c_str(),
          strerror(errno));
  recompui_keybinds_reset_player(1);
  recompui_keybinds_reset_player(2);
  s_keep_file = true;
  return 0;
}

const uint32_t (*recompui_keybinds_get())[kRecompuiKeybindsRows] { return s_table; }
int recompui_keybinds_button_count() { return kRecompuiKeybindsRows; }

const char *recompui_keybinds_button_name(int row) {
  return row >= 0 && row < kRecompuiKeybindsRows ? s_buttons[row].name : "?";
}

uint32_t recompui_keybinds_get_button(int player, int row) {
  return row >= 0 && row < kRecompuiKeybindsRows ? s_table[player_index(player)][row] : 0;
}

void recompui_keybinds_set_button(int player, int row, uint32_t scancode) {
  if (row >= 0 && row < kRecompuiKeybindsRows) s_table[player_index(player)][row] = scancode;
}

void recompui_keybinds_reset_player(int player) {
  memcpy(s_table[player_index(player)], kDefaults, sizeof kDefaults);
}

int recompui_keybinds_save() { return write_file() ? 1 : 0; }

uint16_t recompui_keybinds_read_player(const uint8_t *state, int player) {
  if (!state) return 0;
  const uint32_t *t = s_table[player_index(player)];
  // Row of each pad bit, from bit 11 down to bit 0.
  static const int kRowOfBit[12] = {5, 4, 2, 0, 11, 10, 9, 8, 6, 7, 3, 1};
  uint16_t word = 0;
  for (int bit = 0; bit < 12; bit++) {
    const uint32_t sc = t[kRowOfBit[bit]];
    if (sc && sc < SDL_NUM_SCANCODES && state[sc]) word |= (uint16_t)(1u << bit);
  }
  return word;
}

const char *recompui_keybinds_path() { return s_path.c_str(); }

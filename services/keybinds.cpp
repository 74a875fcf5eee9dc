// keybinds.ini: scancode names per player and SNES button, and keyboard state to pad bits.
#include "services/keybinds.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_lines.h"
#include "platform/platform.h"
#include "platform/text_trim.h"

static_assert(kKeybindsMaxScancode == (int)SDL_NUM_SCANCODES, "scancode bound follows SDL");

namespace {

constexpr size_t kPathMax = 510;

const char *const kButtonNames[kKeybindsButtons] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right",
};

const KeybindsPlayer kDefaultLayout = {{27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79}};

struct KeyAlias {
  const char *name;
  int32_t scancode;
};
const KeyAlias kAliases[] = {
    {"enter", 40},  {"return", 40},    {"tab", 43},   {"space", 44},     {"lshift", 225},
    {"rshift", 229}, {"lctrl", 224},   {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
    {"esc", 41},    {"backspace", 42},
};

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Pad bit of each row, in SnesPadBits order and in the serial report's order.
const uint8_t kRunnerBit[kKeybindsButtons] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};
const uint8_t kSerialBit[kKeybindsButtons] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};

KeybindsPlayer s_players[kKeybindsPlayers];
// The buttons as the file held them when this store last read or wrote
// it: a save writes only the buttons that differ (this run's changes) into
// the file as it is then, so another writer's keys stay.
KeybindsPlayer s_base[kKeybindsPlayers];
uint8_t s_named;  // bit n: player n + 3 had a section in the loaded file
char s_path[kPathMax + 1];
// Set when the file exists but could not be read: saving would replace the
// player's file with what this run only guessed.
bool s_save_blocked;

int player_index(int player) { return player >= 2 && player <= 8 ? player - 1 : 0; }

void reset_index(int idx) {
  if (idx < 2)
    s_players[idx] = kDefaultLayout;
  else
    memset(&s_players[idx], 0, sizeof(s_players[idx]));
}

bool valid_scancode(int32_t sc) { return sc >= 0 && sc < kKeybindsMaxScancode; }

// The file as a 256-byte line buffer reads it (a line read up to a NUL):
// '#' and ';' comments, white space cut at both ends of a line, key and
// value, a section name as it stands between '[' and ']'.
const IniRules kKeybindsIniRules{.semicolon_comments = true,
                                 .inline_comments = false,
                                 .line_trim = {text_is_space, text_is_space},
                                 .field_trim = {text_is_space, text_is_space},
                                 .trim_names = false,
                                 .line_cap = 256,
                                 .nul_ends_line = true};

int32_t scancode_from_value(const char *value) {
  if (!value[0])
    return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(value);
  if (sc != SDL_SCANCODE_UNKNOWN && valid_scancode((int32_t)sc))
    return (int32_t)sc;
  char lower[32];
  size_t n = 0;
  for (; value[n] && n < sizeof(lower) - 1; n++)
    lower[n] = (char)tolower((unsigned char)value[n]);
  lower[n] = 0;
  for (const KeyAlias &a : kAliases)
    if (!strcmp(lower, a.name))
      return a.scancode;
  return 0;
}

// Player number (1-8) of a section name, or 0 for any other section.
int section_player(const char *name) {
  if (!strcmp(name, "player1"))
    return 1;
  if (!strcmp(name, "player2"))
    return 2;
  if (!strncmp(name, "player", 6) && name[6] >= '3' && name[6] <= '8' && name[7] == 0)
    return name[6] - '0';
  return 0;
}

void default_players(KeybindsPlayer *players) {
  for (int idx = 0; idx < kKeybindsPlayers; idx++)
    players[idx] = idx < 2 ? kDefaultLayout : KeybindsPlayer{};
}

// The buttons a file's text gives every player (the defaults where it names
// none) and which of players 3 to 8 have a section. With `report_path` an
// unknown key name is said on standard error with its line.
void parse_text(std::string_view text, KeybindsPlayer *players, uint8_t *named, const char *report_path) {
  default_players(players);
  *named = 0;
  int current = -1;
  int lineno = 0;
  ini_scan(text, kKeybindsIniRules, [&](const IniLine &line, std::string_view, std::string_view) {
    lineno++;
    if (line.kind == kIniSection) {
      int player = section_player(std::string(line.name).c_str());
      current = player ? player - 1 : -1;
      if (player >= 3)
        *named |= (uint8_t)(1u << (player - 3));
      return;
    }
    if (line.kind != kIniKey || current < 0)
      return;
    std::string key(line.key);
    const std::string value(line.value);
    for (char &c : key)
      c = (char)tolower((unsigned char)c);
    for (int r = 0; r < kKeybindsButtons; r++) {
      if (key == kButtonNames[r]) {
        const int32_t sc = scancode_from_value(value.c_str());
        // A misspelt key would otherwise leave the button dead without a word.
        if (report_path && sc == 0 && !value.empty() && strcasecmp(value.c_str(), "none") != 0)
          fprintf(stderr, "[Keybinds] %s:%d: unknown key name '%s' for player %d %s; the button is unbound\n",
                  report_path, lineno, value.c_str(), current + 1, kButtonNames[r]);
        players[current].scancode[r] = sc;
        break;
      }
    }
  });
}

// What of a file's text this store does not write itself, kept through a
// rewrite: the key lines of a player's section that name no button of its
// (another store's rows), each after that player's rows, and the sections
// that are no player's, whole and in order at the end.
struct ForeignLines {
  std::string rows[kKeybindsPlayers];
  std::string sections;
};

ForeignLines foreign_lines(std::string_view text) {
  // Whole lines, as they stand: the reader's line buffer only decides
  // what a line means.
  IniRules rules = kKeybindsIniRules;
  rules.line_cap = 0;
  rules.nul_ends_line = false;
  ForeignLines out;
  int current = -1;
  bool foreign = false;
  ini_scan(text, rules, [&](const IniLine &, std::string_view raw, std::string_view) {
    const IniLine line = ini_parse_line(raw.substr(0, raw.find('\0')), kKeybindsIniRules);
    if (line.kind == kIniSection) {
      current = section_player(std::string(line.name).c_str()) - 1;
      foreign = current < 0;
    }
    if (foreign) {
      out.sections.append(raw.data(), raw.size());
      out.sections += ini_line_end(text, raw);
      return;
    }
    if (current < 0 || line.kind != kIniKey)
      return;
    std::string key(line.key);
    for (char &c : key)
      c = (char)tolower((unsigned char)c);
    for (const char *name : kButtonNames)
      if (key == name)
        return;
    out.rows[current].append(raw.data(), raw.size());
    out.rows[current] += '\n';
  });
  if (!out.sections.empty() && out.sections.back() != '\n')
    out.sections += '\n';
  return out;
}

// The whole file as this store writes it: the header, then each player's
// section with its twelve rows (players 3 to 8 only when bound or named),
// then what another store keeps in the file.
std::string file_text(const KeybindsPlayer *players, uint8_t named, const ForeignLines &foreign) {
  std::string text(kHeader);
  char line[128];
  for (int idx = 0; idx < kKeybindsPlayers; idx++) {
    bool any = false;
    for (int r = 0; r < kKeybindsButtons; r++)
      any |= players[idx].scancode[r] != 0;
    if (idx >= 2 && !any && !(named & (1u << (idx - 2))))
      continue;
    snprintf(line, sizeof(line), "[player%d]\n", idx + 1);
    text += line;
    for (int r = 0; r < kKeybindsButtons; r++) {
      int32_t sc = players[idx].scancode[r];
      const char *name = sc != 0 && valid_scancode(sc) ? SDL_GetScancodeName((SDL_Scancode)sc) : "";
      if (!name || !name[0])
        name = "None";
      snprintf(line, sizeof(line), "%-7s = %s\n", kButtonNames[r], name);
      text += line;
    }
    text += foreign.rows[idx];
    text += "\n";
  }
  return text + foreign.sections;
}

void loaded(std::string_view text) {
  parse_text(text, s_players, &s_named, s_path);
  memcpy(s_base, s_players, sizeof(s_base));
  printf("[Keybinds] Loaded %s\n", s_path);
  fflush(stdout);
}

void say_not_written(const char *path, const std::string &why) {
  // The player's binds would be lost without a word otherwise.
  fprintf(stderr, "[Keybinds] Could not write %s: %s\n", path, why.c_str());
  fflush(stderr);
}

void say_written(const char *path) {
  printf("[Keybinds] Wrote %s\n", path);
  fflush(stdout);
}

uint32_t read_bits(const uint8_t *key_state, int player, const uint8_t *bit_of_row) {
  if (!key_state)
    return 0;
  const KeybindsPlayer &p = s_players[player_index(player)];
  uint32_t bits = 0;
  for (int r = 0; r < kKeybindsButtons; r++) {
    int32_t sc = p.scancode[r];
    if (sc != 0 && valid_scancode(sc) && key_state[sc])
      bits |= 1u << bit_of_row[r];
  }
  return bits;
}

}  // namespace

void keybinds_init(const char *program_path) {
  for (int i = 0; i < kKeybindsPlayers; i++)
    reset_index(i);
  s_named = 0;
  s_save_blocked = false;

  snprintf(s_path, sizeof(s_path), "keybinds.ini");
  if (program_path) {
    const char *sep = nullptr;
    for (const char *c = program_path; *c; c++)
      if (*c == '/' || *c == '\\')
        sep = c;
    if (sep) {
      size_t dir_len = (size_t)(sep - program_path) + 1;
      if (dir_len + strlen("keybinds.ini") <= kPathMax) {
        memcpy(s_path, program_path, dir_len);
        strcpy(s_path + dir_len, "keybinds.ini");
      }
    }
  }

  memcpy(s_base, s_players, sizeof(s_base));
  std::vector<uint8_t> bytes;
  if (platform_read_file(s_path, &bytes, kKeybindsFileCap)) {
    loaded(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    return;
  }
  // Only a missing file gets the defaults written; one that exists but
  // cannot be read is left as the player made it.
  if (errno != ENOENT) {
    s_save_blocked = true;
    fprintf(stderr, "[Keybinds] Could not read %s: %s; the default keys are used and the file is kept\n", s_path,
            strerror(errno));
    fflush(stderr);
    return;
  }
  // Made under the file's lock: one another writer made meanwhile is read
  // instead.
  std::string found;
  bool found_file = false;
  const IniReplaceResult r = ini_replace_locked(s_path, kKeybindsFileCap, [&](std::string *text, bool exists) {
    if (exists) {
      found = *text;
      found_file = true;
      return true;
    }
    *text = file_text(s_players, s_named, ForeignLines{});
    return true;
  });
  if (found_file) {
    loaded(found);
  } else if (r.status == kIniReplaceUnreadable) {
    s_save_blocked = true;
    fprintf(stderr, "[Keybinds] Could not read %s: %s; the default keys are used and the file is kept\n", s_path,
            r.why.c_str());
    fflush(stderr);
  } else if (!r.ok()) {
    say_not_written(s_path, r.why);
  } else {
    say_written(s_path);
  }
}

const KeybindsPlayer *keybinds_get(void) { return s_players; }

int keybinds_button_count(void) { return kKeybindsButtons; }

const char *keybinds_button_name(int row) {
  return row >= 0 && row < kKeybindsButtons ? kButtonNames[row] : "?";
}

int32_t keybinds_get_button(int player, int row) {
  if (row < 0 || row >= kKeybindsButtons)
    return 0;
  return s_players[player_index(player)].scancode[row];
}

int keybinds_set_button(int player, int row, int32_t scancode) {
  if (row < 0 || row >= kKeybindsButtons || !valid_scancode(scancode))
    return 0;
  s_players[player_index(player)].scancode[row] = scancode;
  return 1;
}

const KeybindsPlayer *keybinds_reset_player(int player) {
  int idx = player_index(player);
  reset_index(idx);
  return &s_players[idx];
}

int keybinds_save(void) {
  const char *path = s_path[0] ? s_path : "keybinds.ini";
  if (s_save_blocked) {
    fprintf(stderr, "[Keybinds] Not writing %s: it could not be read at start\n", path);
    fflush(stderr);
    return 0;
  }
  KeybindsPlayer merged[kKeybindsPlayers];
  uint8_t named = s_named;
  const IniReplaceResult r = ini_replace_locked(path, kKeybindsFileCap, [&](std::string *text, bool exists) {
    if (!exists) {
      // Gone since it was read: this run's table is all there is.
      memcpy(merged, s_players, sizeof(merged));
      *text = file_text(merged, named, ForeignLines{});
      return true;
    }
    parse_text(*text, merged, &named, nullptr);
    for (int idx = 0; idx < kKeybindsPlayers; idx++)
      for (int row = 0; row < kKeybindsButtons; row++)
        if (s_players[idx].scancode[row] != s_base[idx].scancode[row])
          merged[idx].scancode[row] = s_players[idx].scancode[row];
    *text = file_text(merged, named, foreign_lines(*text));
    return true;
  });
  if (!r.ok()) {
    say_not_written(path, r.why);
    return 0;
  }
  // The table is now the file's: another writer's keys included.
  memcpy(s_players, merged, sizeof(s_players));
  memcpy(s_base, merged, sizeof(s_base));
  s_named = named;
  say_written(path);  // the file holds the table (already, when it came back unchanged)
  return 1;
}

const char *keybinds_path(void) { return s_path; }

uint32_t keybinds_read_player_runner(const uint8_t *key_state, int player) {
  return read_bits(key_state, player, kRunnerBit);
}

uint32_t keybinds_read_player(const uint8_t *key_state, int player) {
  return read_bits(key_state, player, kSerialBit);
}

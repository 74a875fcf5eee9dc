// The launcher hotkeys of [KeyMap]: their labels read from config.ini and
// a captured key combination written back as the key's value.
#include "launcher/binds/launcher_hotkeys.h"

#include <SDL.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "launcher/binds/launcher_binds.h"
#include "platform/ini_lines.h"
#include "services/key_items.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

const char *const kHotkeyKey[kLauncherHotkeys] = {
    "Fullscreen", "Reset",          "Pause",         "PauseDimmed", "Turbo",      "WindowBigger",
    "WindowSmaller", "VolumeUp",    "VolumeDown",    "DisplayPerf", "ToggleRenderer", "SolarBrighter",
    "SolarDimmer", "SolarLive",     "Rewind",        "SaveStateMenu", "OpenLauncher", "TurboToggle"};
const char *const kHotkeyDef[kLauncherHotkeys] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P", "Tab", "", "", "Keypad +", "Keypad -",
    "F",          "R",      "",        "",  "",    "F8", "F7", "Ctrl+L", "F9"};

namespace {

std::string shown(const std::string &value) {
  if (value.empty() || lps_streq_ci(value.c_str(), "None") || lps_streq_ci(value.c_str(), "(unbound)"))
    return "(unbound)";
  return value.substr(0, 31);
}

}  // namespace

const char *launcher_hotkey_default(const LauncherModel *m, int index) {
  if (index < 0 || index >= kLauncherHotkeys) return "";
  if (m && m->host.hotkeys)
    for (int r = 0; r < m->host.hotkey_count; r++) {
      const LauncherHotkeyRow &row = m->host.hotkeys[r];
      if (row.key && lps_streq_ci(row.key, kHotkeyKey[index])) return row.default_text ? row.default_text : "";
    }
  return kHotkeyDef[index];
}

std::string launcher_hotkey_text(int32_t key, uint16_t mods) {
  if (key == 0) return "None";
  const char *name = SDL_GetKeyName((SDL_Keycode)key);
  if (!name || !name[0]) return "None";
  std::string text;
  if (mods & (KMOD_LCTRL | KMOD_RCTRL)) text += "Ctrl+";
  if (mods & (KMOD_LALT | KMOD_RALT)) text += "Alt+";
  if (mods & (KMOD_LSHIFT | KMOD_RSHIFT)) text += "Shift+";
  text += name;
  return text.substr(0, 63);
}

namespace {

// The [KeyMap] values of the file, by key name as written (a later line
// overrides an earlier one).
std::vector<std::pair<std::string, std::string>> keymap_values(const char *path) {
  std::vector<std::pair<std::string, std::string>> out;
  const IniRules rules{false, false};  // a ';' line is a line of the section
  for (const std::string &text : ini_section_lines(path, "KeyMap", rules)) {
    const IniLine line = ini_parse_line(text, rules);
    if (line.kind != kIniKey) continue;
    // The value ends at a '#'.
    out.emplace_back(std::string(line.key), ini_trim_copy(line.value.substr(0, line.value.find('#'))));
  }
  return out;
}

// The value the file gives `key` (names compared without case); false when
// it names none.
bool file_value(const std::vector<std::pair<std::string, std::string>> &values, const char *key, std::string *out) {
  bool seen = false;
  for (const auto &[k, v] : values)
    if (k.size() == strlen(key) && lps_streq_ci(k.c_str(), key)) {
      *out = v;
      seen = true;
    }
  return seen;
}

// The game's 13-bit code of a key with Ctrl, Alt and Shift, as the game's key
// table looks keys up; 0 for a key the table cannot hold.
uint32_t game_key_code(int32_t key, int mods) {
  if (key == 0 || ((uint32_t)key & ~(uint32_t)(SDLK_SCANCODE_MASK | 0x1ff))) return 0;
  return KeyItemCode(key, mods);
}

// The code of one key item ("Shift+Ctrl+r", prefixes in any order and case);
// 0 for an unbound or unknown item.
uint32_t item_code(std::string item) {
  item = ini_trim_copy(item);
  if (item.empty() || lps_streq_ci(item.c_str(), "None") || lps_streq_ci(item.c_str(), "(unbound)")) return 0;
  int mods;
  const char *name = KeyItemSplitModifiers(item.c_str(), &mods);
  return game_key_code(SDL_GetKeyFromName(name), mods);
}

std::vector<std::string> split_items(const std::string &list) {
  std::vector<std::string> items;
  size_t at = 0;
  for (;;) {
    const size_t comma = list.find(',', at);
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

// The name a message gives item `n` of the game's row `row`.
std::string command_name(const char *row, int n) {
  static const char *const kPad[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                       "A",  "B",    "X",    "Y",     "L",      "R"};
  if (lps_streq_ci(row, "Load")) return "Load state " + std::to_string(n + 1);
  if (lps_streq_ci(row, "Save")) return "Save state " + std::to_string(n + 1);
  if (strncasecmp(row, "Controls", 8) == 0 && n < 12) {
    const char *p = row + 8;
    const int player = !*p ? 1 : (p[0] == 'P' || p[0] == 'p') ? atoi(p + 1) : 0;
    return "Player " + std::to_string(player) + " " + kPad[n];
  }
  return row;
}

void set_note(LauncherModel *m, const std::string &text) {
  if (m) lm_copy_n(m->hotkey_note, sizeof m->hotkey_note, text.c_str(), sizeof m->hotkey_note - 1);
}

}  // namespace

uint32_t launcher_hotkeys_shown_mask(const LauncherModel *m) {
  uint32_t mask = m && m->profile ? m->profile->hotkey_mask : 0x7FFu;
  if (m && m->offers_solar) mask |= (1u << 11) | (1u << 12) | (1u << 13);
  if (m && m->offers_launcher_hotkey) mask |= 1u << 16;
  return mask;
}

void launcher_hotkeys_load_labels(LauncherModel *m, const char *path) {
  if (!m) return;
  m->hotkey_note[0] = 0;
  const auto values = keymap_values(path);
  for (int i = 0; i < kLauncherHotkeys; i++) {
    std::string v;
    const bool seen = file_value(values, kHotkeyKey[i], &v);
    lm_copy_n(m->hotkey_labels[i], sizeof m->hotkey_labels[i], seen ? shown(v).c_str() : launcher_hotkey_default(m, i),
              31);
  }
}

void launcher_binds_set_hotkey(LauncherModel *m, int index, int32_t key, uint16_t mods) {
  if (index < 0 || index >= kLauncherHotkeys) return;
  const std::string text = launcher_hotkey_text(key, mods);
  const char *path = launcher_binds_config_path();
  // A key another command has: a hotkey of this panel gives it up (and then
  // shows as unbound); a command the panel does not show keeps it, and the
  // key is refused, so config.ini never holds two commands on one key.
  std::vector<std::pair<int, std::string>> taken;  // the hotkey and the keys it keeps
  std::string note;
  const uint32_t code = text == "None" ? 0
                                       : game_key_code(key, ((mods & (KMOD_LCTRL | KMOD_RCTRL)) ? kKeyMod_Ctrl : 0) |
                                                                ((mods & (KMOD_LALT | KMOD_RALT)) ? kKeyMod_Alt : 0) |
                                                                ((mods & (KMOD_LSHIFT | KMOD_RSHIFT)) ? kKeyMod_Shift : 0));
  if (code) {
    const auto values = keymap_values(path);
    const uint32_t shown_mask = launcher_hotkeys_shown_mask(m);
    auto current = [&](const char *row, const char *fallback) {
      std::string v;
      return file_value(values, row, &v) ? v : std::string(fallback ? fallback : "");
    };
    for (int j = 0; j < kLauncherHotkeys; j++) {
      if (j == index || !(shown_mask & (1u << j))) continue;
      // The hotkey keeps its other keys.
      std::string rest;
      bool had = false;
      for (const std::string &item : split_items(current(kHotkeyKey[j], launcher_hotkey_default(m, j)))) {
        if (item_code(item) == code) {
          had = true;
        } else if (item_code(item)) {
          rest += (rest.empty() ? "" : ", ") + ini_trim_copy(item);
        }
      }
      if (had) taken.push_back({j, rest});
    }
    const int host_rows = m && m->host.hotkeys ? m->host.hotkey_count : 0;
    for (int r = 0; r < host_rows && note.empty(); r++) {
      const LauncherHotkeyRow &row = m->host.hotkeys[r];
      if (!row.key) continue;
      bool in_panel = false;  // the panel's own hotkeys were looked at above
      for (int j = 0; j < kLauncherHotkeys; j++)
        if (lps_streq_ci(row.key, kHotkeyKey[j]) && (j == index || (shown_mask & (1u << j)))) in_panel = true;
      if (in_panel) continue;
      const std::vector<std::string> items = split_items(current(row.key, row.default_text));
      for (size_t n = 0; n < items.size(); n++)
        if (item_code(items[n]) == code) {
          note = text + " is the game's key for " + command_name(row.key, (int)n) +
                 " (not shown here): choose another key.";
          break;
        }
    }
  }
  if (!note.empty()) {  // refused: nothing is written
    set_note(m, note);
    return;
  }
  for (const auto &[j, rest] : taken) {
    ini_write_key(path, "KeyMap", kHotkeyKey[j], rest.empty() ? "None" : rest.c_str());
    if (m) lm_copy_n(m->hotkey_labels[j], sizeof m->hotkey_labels[j], rest.empty() ? "(unbound)" : rest.c_str(), 31);
    const std::string name = launcher_hotkey_name(j);
    note += (note.empty() ? "" : " ") + text + " was " + name + "'s key: " + name +
            (rest.empty() ? " is now unbound." : " keeps " + rest + ".");
  }
  set_note(m, note);
  ini_write_key(path, "KeyMap", kHotkeyKey[index], text.c_str());
  if (m) lm_copy_n(m->hotkey_labels[index], sizeof m->hotkey_labels[index], text == "None" ? "(unbound)" : text.c_str(), 31);
}

// The N64 input store in input.cfg.
#include "launcher/binds/launcher_store_n64.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/launcher_store_text.h"
#include "platform/ini_lines.h"

namespace {

// Keeps the keyboard and gamepad bindings in one table in memory and mirrors it to a text file.
// The first get, set or device reset loads the file through ensure: the defaults go in first, then
// the file's lines replace them. A setter changes the table and saves, which writes the binding
// list anew and appends the foreign lines found in the file at that moment. Loading and saving
// share kept_lines and parse_line, so both agree on what counts as a binding. After a failed read
// the defaults stay in use and saving is blocked until another init.
struct Bind {
  int kind, code;
};

const char *const kN64InputKey[kN64Inputs] = {"A",        "B",         "Z",         "START",      "DPAD_UP",
                                              "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "L",          "R",
                                              "C_UP",     "C_DOWN",    "C_LEFT",    "C_RIGHT",    "STICK_UP",
                                              "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char *const kDevices[2] = {"kb", "pad"};
constexpr Bind kNone = {0, -1};
// Rows follow kN64InputKey, with two slots each. In {1, 27} the 1 is the key kind and 27 the SDL
// scancode of X, so input A is on X; START has both Return (40) and Keypad Enter (88).
const Bind kN64DefaultsKb[kN64Inputs][2] = {
    {{1, 27}, kNone}, {{1, 29}, kNone}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, kNone}, {{1, 81}, kNone},
    {{1, 80}, kNone}, {{1, 79}, kNone}, {{1, 20}, kNone},    {{1, 8}, kNone},    {{1, 12}, kNone}, {{1, 14}, kNone},
    {{1, 13}, kNone}, {{1, 15}, kNone}, {{1, 26}, kNone},    {{1, 22}, kNone},   {{1, 4}, kNone},  {{1, 7}, kNone}};
// The kind also carries the axis direction: C_UP has {4, 3}, the negative half of axis 3, which
// rui_n64_binds_label shows as "R-Stick Up". Z takes both triggers, axes 4 and 5.
const Bind kN64DefaultsPad[kN64Inputs][2] = {
    {{2, 0}, kNone},  {{2, 1}, kNone},  {{3, 4}, {3, 5}},  {{2, 6}, kNone},  {{2, 11}, kNone}, {{2, 12}, kNone},
    {{2, 13}, kNone}, {{2, 14}, kNone}, {{2, 9}, kNone},   {{2, 10}, kNone}, {{4, 3}, kNone},  {{3, 3}, kNone},
    {{4, 2}, kNone},  {{3, 2}, kNone},  {{4, 1}, kNone},   {{3, 1}, kNone},  {{4, 0}, kNone},  {{3, 0}, kNone}};
// The position in this table is the kind, so save_file can write kFieldTokens[kind] and parse_line
// can turn the position back into the kind. Reordering it would change what existing files mean.
const char *const kFieldTokens[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};

Bind s_binds[2][kN64Inputs][2];
int s_init;
bool s_blocked;  // the file is there but unreadable: never written over
// Lines of the file that are not bindings of this store (the runner's own
// settings, or lines it could not read), written back after the bindings so a
// rewrite never drops them.
std::string s_kept;

const char *file_of(const char *path) { return path && path[0] ? path : "input.cfg"; }

void defaults(int device) {
  for (int i = 0; i < kN64Inputs; i++)
    for (int s = 0; s < 2; s++) s_binds[device][i][s] = device ? kN64DefaultsPad[i][s] : kN64DefaultsKb[i][s];
}

bool line_end(char c) { return c == '\n' || c == '\r'; }

// A 256-byte line buffer; only '#' starts a comment, in the first column;
// nothing but the line end is cut. A '[' line is no binding: it is kept.
const IniRules kN64Rules{.semicolon_comments = false,
                         .inline_comments = false,
                         .line_trim = {ini_no_blank, line_end},
                         .field_trim = {ini_no_blank, ini_no_blank},
                         .line_cap = 256};

using BindTable = Bind[2][kN64Inputs][2];

// A "<dev>.<input>.<idx>=<field>" line (the key and field as they stand),
// into the table.
bool parse_line(std::string_view key_text, std::string_view field_text, BindTable &table) {
  const std::string key(key_text), field(field_text);
  // The first and last dots split the key: in "pad.C_UP.1" they are at 3 and 8, which gives device
  // "pad", input "C_UP" and slot 1. A key with a single dot has both at the same place and is
  // refused.
  const size_t dot1 = key.find('.'), dot2 = key.rfind('.');
  if (dot1 == std::string::npos || dot1 == dot2) return false;
  const std::string dev = key.substr(0, dot1), input = key.substr(dot1 + 1, dot2 - dot1 - 1);
  int device = -1, in = -1, slot = -1;
  for (int d = 0; d < 2; d++)
    if (dev == kDevices[d]) device = d;
  for (int i = 0; i < kN64Inputs; i++)
    if (input == kN64InputKey[i]) in = i;
  if (device < 0 || in < 0 || !store_parse_int(key.substr(dot2 + 1), &slot) || slot < 0 || slot > 1) return false;
  Bind b = kNone;
  if (field != "none") {
    const size_t colon = field.find(':');
    if (colon == std::string::npos) return false;
    const std::string token = field.substr(0, colon);
    int kind = -1;
    // Starts at 1 because "none" is valid only on its own; a field like "none:5" matches no token,
    // so its line is treated as foreign.
    for (int k = 1; k < 8; k++)
      if (token == kFieldTokens[k]) kind = k;
    if (kind < 0 || !store_parse_int(field.substr(colon + 1), &b.code)) return false;
    b.kind = kind;
  }
  // The table is touched only once the whole line has been accepted, so a malformed line leaves
  // the earlier binding alone.
  table[device][in][slot] = b;
  // Without this a default could outlive the file's choice: with just "pad.Z.0=axis+:4" in the
  // file, the default axis 5 in slot 1 would stay bound.
  if (slot == 0) table[device][in][1] = kNone;  // a slot-1 line must follow its slot 0
  return true;
}

// The lines of a text that are no bindings of this store, each with a line
// feed; the bindings go into the table.
std::string kept_lines(const std::string &text, BindTable &table) {
  std::string kept;
  ini_scan(text, kN64Rules, [&](const IniLine &line, std::string_view, std::string_view) {
    // Comments and blank lines are dropped because save_file writes its own header each time;
    // keeping them would pile up one more header with every save.
    if (line.kind == kIniBlank || line.kind == kIniComment) return;
    if (line.kind != kIniKey || !parse_line(line.key, line.value, table)) {
      kept += line.text;
      kept += '\n';
    }
  });
  return kept;
}

void load_file(const char *path) {
  // Both devices get their defaults first, so an input the file doesn't mention keeps its default,
  // and a missing file gives a full set.
  defaults(0);
  defaults(1);
  s_kept.clear();
  std::string text;
  const StoreRead read = store_read_file(file_of(path), &text);
  s_blocked = read == kStoreReadUnreadable;
  if (read != kStoreReadOk) return;
  s_kept = kept_lines(text, s_binds);
}

void save_file(const char *path) {
  if (s_blocked) return;
  std::string text =
      "# Halvessa input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  // Even "pad.STICK_RIGHT.0=joyaxis+:-2147483648" with its line feed takes only 39 characters.
  char line[96];
  for (int d = 0; d < 2; d++)
    for (int i = 0; i < kN64Inputs; i++)
      for (int s = 0; s < 2; s++) {
        const Bind b = s_binds[d][i][s];
        if (b.kind == 0) continue;
        if (b.kind > 0 && b.kind < 8)
          snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", kDevices[d], kN64InputKey[i], s, kFieldTokens[b.kind], b.code);
        else
          snprintf(line, sizeof line, "%s.%s.%d=none\n", kDevices[d], kN64InputKey[i], s);
        text += line;
      }
  // Under the file's lock, the lines that are not this store's are taken
  // from the file as it is then: what another writer put there stays.
  store_replace_file(file_of(path), [&](std::string *current, bool) {
    // The bindings found in the current file go into a throwaway table: for them memory wins, and
    // only the foreign lines are taken over.
    BindTable scratch{};
    s_kept = kept_lines(*current, scratch);
    *current = text + s_kept;
    return true;
  });
}

void ensure(const char *path) {
  // Loads once, for the path of the first call. A later call with another path doesn't reload the
  // table; rui_n64_binds_init does.
  if (!s_init) rui_n64_binds_init(path);
}

}  // namespace

void rui_n64_binds_init(const char *path) {
  load_file(path);
  s_init = 1;
}

void rui_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *code) {
  // The outputs get the empty binding before the range check, so a bad index still leaves them
  // defined. Either pointer may be null.
  if (kind) *kind = 0;
  if (code) *code = -1;
  if (device < 0 || device > 1 || slot < 0 || slot > 1 || input < 0 || input >= kN64Inputs) return;
  ensure(path);
  if (kind) *kind = s_binds[device][input][slot].kind;
  if (code) *code = s_binds[device][input][slot].code;
}

void rui_n64_binds_set(const char *path, int device, int input, int slot, int kind, int code) {
  if (device < 0 || device > 1 || slot < 0 || slot > 1 || input < 0 || input >= kN64Inputs) return;
  ensure(path);
  s_binds[device][input][slot] = {kind, code};
  save_file(path);
}

void rui_n64_binds_reset_device(const char *path, int device) {
  if (device < 0 || device > 1) return;
  ensure(path);
  // Only this device's rows change, but the save writes the other device's current bindings out
  // again too.
  defaults(device);
  save_file(path);
}

void rui_n64_binds_label(int kind, int code, char *out, int size) {
  if (!out || size <= 0) return;
  // In the order of SDL's game-controller button numbers, so the code is the index; the axis
  // tables below follow SDL's axis numbers, where a positive stick Y points down.
  static const char *const kButtons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start", "L3",
                                           "R3", "LB", "RB",       "D-Pad Up",   "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  static const char *const kAxisPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  static const char *const kAxisMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  const size_t n = (size_t)size;
  switch (kind) {
    case 1: {
      // The range check comes before the cast, and a scancode for which SDL has no name falls
      // through to "Key" and its number.
      const char *s = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
      if (s && s[0])
        snprintf(out, n, "%s", s);
      else
        snprintf(out, n, "Key %d", code);
      break;
    }
    case 2: snprintf(out, n, "%s", code >= 0 && code < 15 ? kButtons[code] : "Button"); break;
    case 3: snprintf(out, n, "%s", code >= 0 && code < 6 ? kAxisPlus[code] : "Axis+"); break;
    case 4: snprintf(out, n, "%s", code >= 0 && code < 6 ? kAxisMinus[code] : "Axis-"); break;
    case 5: snprintf(out, n, "Btn %d", code); break;
    case 6: snprintf(out, n, "Axis %d+", code); break;
    case 7: snprintf(out, n, "Axis %d-", code); break;
    default: snprintf(out, n, "—"); break;
  }
}

// The NES keyboard, light-gun and camera store.
#include "launcher/binds/launcher_store_nes.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/ini_lines.h"
#include "launcher/binds/launcher_store_text.h"

namespace {

// Holds player keys, light-gun options and camera keys in static tables and keeps them in step
// with an ini file. The first call that goes through ensure fills the tables with defaults, then
// lays the file's values over them, or creates a complete default file when there is none. From
// then on getters answer from memory, while setters update memory and write just the affected
// keys. Keys are SDL scancodes in memory and key names in the file; key_name and
// nes_kb_name_to_scancode convert between the two, with 0 and "None" meaning unbound.
const char *const kNesKbKeyName[kNesInputs] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Indices into kNesKbKeyName, used only to order the lines of a new file: 4 is "a", 7 is "select"
// and 6 is "start".
const int kRunnerOrder[kNesInputs] = {4, 5, 7, 6, 0, 1, 2, 3};  // a b select start up down left right
// SDL scancodes in the order of kNesKbKeyName: the arrow keys (82, 81, 80, 79), then Z for a, X
// for b, Return for start and Backslash for select.
const int kNesDefaultsP1[kNesInputs] = {82, 81, 80, 79, 29, 27, 40, 49};
const int kNesDefaultsP2[kNesInputs] = {26, 22, 4, 7, 14, 15, 49, 229};
const char *const kNesCameraKeyName[kNesCameraKeys] = {"look_up",   "look_down",  "look_left",      "look_right",
                                                       "roll_left", "roll_right", "zoom_in",        "zoom_out",
                                                       "sprite_smaller", "sprite_larger", "reset", "toggle"};
// SDL scancodes of the numeric keypad, matched by position to kNesCameraKeyName: 96 is Keypad 8
// for look_up, 87 is Keypad + for zoom_in, 98 is Keypad 0 for toggle.
const int kNesCameraDefaults[kNesCameraKeys] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

int s_nes_binds[kNesPlayers][kNesInputs];
int s_nes_camera_binds[kNesCameraKeys];
// Set when the loaded file has a line for that camera key, even one that unbinds it, so init adds
// only the lines that are really absent.
int s_nes_camera_seen[kNesCameraKeys];
int s_nes_zapper_mouse = 1;
int s_nes_zapper_crosshair = 1;
int s_nes_binds_init;

const char *file_of(const char *path) { return path && path[0] ? path : "keybinds.ini"; }

std::string key_name(int code) {
  // Covers the unbound code 0 and keeps the cast within SDL's scancode range. "None" reads back as
  // 0, since neither SDL nor the alias table knows such a key.
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char *n = SDL_GetScancodeName((SDL_Scancode)code);
  return n && n[0] ? n : "None";
}

int nes_kb_name_to_scancode(const std::string &name) {
  if (name.empty()) return 0;
  // SDL's own names come first because key_name writes those; the aliases below only serve
  // spellings that SDL doesn't recognise, such as "lshift" or "esc".
  if (const int code = (int)SDL_GetScancodeFromName(name.c_str())) return code;
  const std::string n = store_lower(name.substr(0, 31));
  struct Alias {
    const char *name;
    int code;
  } static const kAliases[] = {{"enter", 40}, {"return", 40}, {"tab", 43},   {"space", 44},       {"lshift", 225},
                               {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                               {"esc", 41},   {"backspace", 42}};
  for (const Alias &a : kAliases)
    if (n == a.name) return a.code;
  // An unknown name gives 0, so a misspelled key in the file unbinds the input instead of leaving
  // its default.
  return 0;
}

void defaults_for(int p) {
  // Players 3 and 4 have no default keys and start unbound.
  for (int i = 0; i < kNesInputs; i++) s_nes_binds[p][i] = p == 0 ? kNesDefaultsP1[i] : p == 1 ? kNesDefaultsP2[i] : 0;
}

void nes_kb_load_ini(const std::string &text) {
  // Values 0 to 3 are player indices, so the other sections use numbers above them and "section <
  // kNesPlayers" is enough to tell a player section.
  enum { kNone = -1, kZapper = 10, kCamera = 11 };
  int section = kNone;
  ini_scan(text, kStoreIniRules, [&](const IniLine &line, std::string_view, std::string_view) {
    if (line.kind == kIniSection) {
      // Each header first cancels the previous section. Otherwise the lines of [gamepad1], such as
      // "a = a,b", would be read as keys of the player section before it.
      section = kNone;
      for (int p = 0; p < kNesPlayers; p++)
        if (line.name == "player" + std::to_string(p + 1)) section = p;
      if (line.name == "zapper") section = kZapper;
      if (line.name == "camera") section = kCamera;
      return;
    }
    if (line.kind != kIniKey || section == kNone) return;
    const std::string key = store_lower(std::string(line.key));
    const std::string value(line.value);
    if (section < kNesPlayers) {
      for (int i = 0; i < kNesInputs; i++)
        if (key == kNesKbKeyName[i]) s_nes_binds[section][i] = nes_kb_name_to_scancode(value);
    } else if (section == kZapper) {
      const std::string v = store_lower(value.substr(0, 15));
      // Anything but these three words, an empty value included, turns the option off.
      const int on = v == "true" || v == "1" || v == "yes";
      if (key == "mouse") s_nes_zapper_mouse = on;
      if (key == "crosshair") s_nes_zapper_crosshair = on;
    } else {
      for (int k = 0; k < kNesCameraKeys; k++)
        if (key == kNesCameraKeyName[k]) {
          s_nes_camera_binds[k] = nes_kb_name_to_scancode(value);
          s_nes_camera_seen[k] = 1;
        }
    }
  });
}

// Reads the tables as they stand, so they must already hold the defaults. Only players 1 and 2 get
// a section, and the [gamepadN] text is fixed: the loader above ignores those sections.
std::string default_file() {
  std::string t =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
      "\n";
  for (int p = 0; p < 2; p++) {
    t += "[player" + std::to_string(p + 1) + "]\n";
    for (int i : kRunnerOrder) t += std::string(kNesKbKeyName[i]) + " = " + key_name(s_nes_binds[p][i]) + "\n";
    t += "\n";
  }
  t += "[zapper]\n"
       "# Mouse as the Zapper light gun (default on for Zapper games):\n"
       "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  t += std::string("mouse = ") + (s_nes_zapper_mouse ? "true" : "false") + "\n";
  t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  t += std::string("crosshair = ") + (s_nes_zapper_crosshair ? "true" : "false") + "\n\n";
  t += "[camera]\n"
       "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int k = 0; k < kNesCameraKeys; k++)
    t += std::string(kNesCameraKeyName[k]) + " = " + key_name(s_nes_camera_binds[k]) + "\n";
  t += "\n";
  t += "# Gamepad bindings (SDL game-controller button names).\n"
       "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
       "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
       "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
       "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
       "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
       "\n";
  for (int p = 1; p <= 2; p++) {
    t += "[gamepad" + std::to_string(p) + "]\n";
    t += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
         "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  }
  return t;
}

void ensure(const char *path) {
  if (!s_nes_binds_init) rui_nes_binds_init(path);
}

void write_key(const char *path, const char *section, const char *key, int code) {
  ini_write_key(file_of(path), section, key, key_name(code).c_str());
}

}  // namespace

// Always starts over from the defaults, so a repeated call drops what memory held and reads the
// file again. If the file can't be read, neither branch below runs: the defaults serve in memory
// and init writes nothing.
void rui_nes_binds_init(const char *path) {
  for (int p = 0; p < kNesPlayers; p++) defaults_for(p);
  for (int k = 0; k < kNesCameraKeys; k++) {
    s_nes_camera_binds[k] = kNesCameraDefaults[k];
    s_nes_camera_seen[k] = 0;
  }
  s_nes_zapper_mouse = s_nes_zapper_crosshair = 1;
  std::string text;
  const StoreRead read = store_read_file(file_of(path), &text);
  if (read == kStoreReadOk) {
    nes_kb_load_ini(text);
    // Older files gain the camera keys.
    for (int k = 0; k < kNesCameraKeys; k++)
      if (!s_nes_camera_seen[k]) write_key(path, "camera", kNesCameraKeyName[k], kNesCameraDefaults[k]);
  } else if (read == kStoreReadMissing) {
    // Made under the file's lock; one another writer made meanwhile is
    // read instead.
    store_replace_file(file_of(path), [](std::string *t, bool exists) {
      // The file may have appeared between the read above and taking the lock. Its text is then
      // loaded and handed back unchanged, so the defaults don't overwrite it.
      if (exists)
        nes_kb_load_ini(*t);
      else
        *t = default_file();
      return true;
    });
  }
  // Set last; nothing called during the load goes through ensure, so init can't re-enter itself.
  s_nes_binds_init = 1;
}

int rui_nes_binds_get(const char *path, int player, int input) {
  ensure(path);
  // 0 is also the unbound code, so a caller can't tell a bad index from an input without a key.
  if (player < 0 || player >= kNesPlayers || input < 0 || input >= kNesInputs) return 0;
  return s_nes_binds[player][input];
}

void rui_nes_binds_set(const char *path, int player, int input, int code) {
  if (player < 0 || player >= kNesPlayers || input < 0 || input >= kNesInputs) return;
  ensure(path);
  s_nes_binds[player][input] = code;
  // Players count from 0 in the code and from 1 in the file: player 0 is [player1].
  const std::string section = "player" + std::to_string(player + 1);
  write_key(path, section.c_str(), kNesKbKeyName[input], code);
}

void rui_nes_binds_reset(const char *path, int player) {
  if (player < 0 || player >= kNesPlayers) return;
  ensure(path);
  defaults_for(player);
  const std::string section = "player" + std::to_string(player + 1);
  // Writes one key at a time from the table just reset, so for players 3 and 4 each line becomes
  // "None".
  for (int i = 0; i < kNesInputs; i++) write_key(path, section.c_str(), kNesKbKeyName[i], s_nes_binds[player][i]);
}

void rui_nes_zapper_get(const char *path, int *mouse, int *crosshair) {
  ensure(path);
  if (mouse) *mouse = s_nes_zapper_mouse;
  if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

void rui_nes_zapper_set(const char *path, int mouse, int crosshair) {
  // Any nonzero value becomes 1, so the getter returns only 0 or 1, and the words written below
  // are ones the loader understands.
  s_nes_zapper_mouse = mouse != 0;
  s_nes_zapper_crosshair = crosshair != 0;
  ini_write_key(file_of(path), "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false");
  ini_write_key(file_of(path), "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false");
}

int rui_nes_camera_bind_get(const char *path, int key) {
  ensure(path);
  // An index outside the table gives 0, the same as an unbound camera key.
  return key >= 0 && key < kNesCameraKeys ? s_nes_camera_binds[key] : 0;
}

void rui_nes_camera_bind_set(const char *path, int key, int code) {
  ensure(path);
  if (key < 0 || key >= kNesCameraKeys) return;
  s_nes_camera_binds[key] = code;
  write_key(path, "camera", kNesCameraKeyName[key], code);
}

void rui_nes_camera_bind_reset(const char *path) {
  ensure(path);
  for (int k = 0; k < kNesCameraKeys; k++) {
    s_nes_camera_binds[k] = kNesCameraDefaults[k];
    // The default goes to the file as a key name, replacing whatever the line held, an explicit
    // "None" included.
    write_key(path, "camera", kNesCameraKeyName[k], kNesCameraDefaults[k]);
  }
}

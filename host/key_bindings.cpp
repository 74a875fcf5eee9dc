// The key and gamepad binding tables: command rows, key and button lists,
// default bindings, key migrations, section reloads and the lookups.
#include "host/key_bindings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "host/config_keys.h"
#include "host/desktop_api.h"  // Die
#include "host/text_scan.h"
#include "services/host_paths.h"
#include "services/keybinds.h"

// Set when BindKeyList replaces an older file's key by the row's key of today. Nothing here clears
// it again, not even ConfigClearKeyMap.
static bool s_keymap_migrated;
// Set by ConfigUseStateMenuDefaults. It changes how BindKeyList reads the Load list and which text
// KeyRowDefaultText returns.
static bool s_state_menu_defaults;

// ---------------------------------------------------------------------------
// Command rows and default keys

const char kNewFileKeyMapComment[] =
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n";
const char kNewFileGamepadMapComment[] =
    "\n"
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n";
// Players 1 and 2 in a new file; the extra blanks line the lists up.
static const char kNewFilePad[] = "  DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb";
// The same list without its two leading blanks, because the name ControlsP2 is two characters
// longer than Controls.
static constexpr const char *kNewFilePad2 = kNewFilePad + 2;

// Row 0 must stay Null: AddDefaultKeyBindings starts at row 1, and Null's count of 65535 would run
// far past the default table. The order of the other rows matters too, since defaults are added in
// row order and the first command to take a key normally keeps it. A row with an old binding also
// needs a [KeyMap] text, which BindKeyList reads as the replacement.
const KeyNameId kKeyNameId[kKeyNameIdCount] = {
    // name, first id, ids, [KeyMap] in a new file, with the state-menu
    // defaults, [GamepadMap] in a new file, old binding
    {"Null", 0, 65535, nullptr, nullptr, nullptr, nullptr},
    {"Controls", 1, 12, nullptr, nullptr, kNewFilePad, nullptr},
    {"ControlsP2", 13, 12, nullptr, nullptr, kNewFilePad2, nullptr},
    {"ControlsP3", 81, 12, nullptr, nullptr, nullptr, nullptr},
    {"ControlsP4", 93, 12, nullptr, nullptr, nullptr, nullptr},
    {"ControlsP5", 105, 12, nullptr, nullptr, nullptr, nullptr},
    {"ControlsP6", 117, 12, nullptr, nullptr, nullptr, nullptr},
    {"ControlsP7", 129, 12, nullptr, nullptr, nullptr, nullptr},
    {"ControlsP8", 141, 12, nullptr, nullptr, nullptr, nullptr},
    {"Load", 25, 20, "     F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10",
     "F1,F2,F3,F4,F5,F6,F11,F12,F9,F10", nullptr, nullptr},
    {"Save", 45, 20, "Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10",
     nullptr, nullptr, nullptr},
    {"Fullscreen", 65, 1, "Alt+Return", nullptr, nullptr, nullptr},
    {"Reset", 66, 1, "Ctrl+r", nullptr, nullptr, nullptr},
    {"Pause", 67, 1, "Shift+p", nullptr, nullptr, nullptr},
    {"PauseDimmed", 68, 1, "p", nullptr, nullptr, nullptr},
    {"Turbo", 69, 1, "Tab", nullptr, nullptr, nullptr},
    {"WindowBigger", 70, 1, "Ctrl+Up", nullptr, nullptr, nullptr},
    {"WindowSmaller", 71, 1, "Ctrl+Down", nullptr, nullptr, nullptr},
    {"VolumeUp", 75, 1, "Keypad +", nullptr, nullptr, "Shift+="},
    {"VolumeDown", 76, 1, "Keypad -", nullptr, nullptr, "Shift+-"},
    {"DisplayPerf", 72, 1, "f", nullptr, nullptr, nullptr},
    {"ToggleRenderer", 73, 1, "r", nullptr, nullptr, nullptr},
    {"ToggleWidescreen", 74, 1, nullptr, nullptr, nullptr, nullptr},
    {"SaveStateMenu", 77, 1, "F11", "F7", nullptr, nullptr},
    {"Rewind", 78, 1, "F12", "F8", nullptr, nullptr},
    {"Screenshot", 79, 1, nullptr, nullptr, nullptr, nullptr},
    {"OpenLauncher", 80, 1, nullptr, nullptr, nullptr, nullptr},
};

// Indexed by command id, with 0 for no default key. It is not const because the ConfigUse...
// functions below rewrite single entries at start-up.
static uint16_t kDefaultKbdControls[kKeys_Total] = {
    0,
    // Controls: Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R
    KeyItemCode(SDLK_UP), KeyItemCode(SDLK_DOWN), KeyItemCode(SDLK_LEFT), KeyItemCode(SDLK_RIGHT),
    KeyItemCode(SDLK_RSHIFT), KeyItemCode(SDLK_RETURN), KeyItemCode(SDLK_x), KeyItemCode(SDLK_z),
    KeyItemCode(SDLK_s), KeyItemCode(SDLK_a), KeyItemCode(SDLK_c), KeyItemCode(SDLK_v),
    // ControlsP2
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Load
    KeyItemCode(SDLK_F1), KeyItemCode(SDLK_F2), KeyItemCode(SDLK_F3), KeyItemCode(SDLK_F4), KeyItemCode(SDLK_F5),
    KeyItemCode(SDLK_F6), KeyItemCode(SDLK_F7), KeyItemCode(SDLK_F8), KeyItemCode(SDLK_F9), KeyItemCode(SDLK_F10),
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Save
    KeyItemCode(SDLK_F1, kKeyMod_Shift), KeyItemCode(SDLK_F2, kKeyMod_Shift),
    KeyItemCode(SDLK_F3, kKeyMod_Shift), KeyItemCode(SDLK_F4, kKeyMod_Shift),
    KeyItemCode(SDLK_F5, kKeyMod_Shift), KeyItemCode(SDLK_F6, kKeyMod_Shift),
    KeyItemCode(SDLK_F7, kKeyMod_Shift), KeyItemCode(SDLK_F8, kKeyMod_Shift),
    KeyItemCode(SDLK_F9, kKeyMod_Shift), KeyItemCode(SDLK_F10, kKeyMod_Shift),
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 65 Fullscreen .. 80 OpenLauncher
    KeyItemCode(SDLK_RETURN, kKeyMod_Alt),  // Fullscreen
    KeyItemCode(SDLK_r, kKeyMod_Ctrl),      // Reset
    KeyItemCode(SDLK_p, kKeyMod_Shift),     // Pause
    KeyItemCode(SDLK_p),                    // PauseDimmed
    KeyItemCode(SDLK_TAB),                  // Turbo
    KeyItemCode(SDLK_UP, kKeyMod_Ctrl),     // WindowBigger, as a new file binds it
    KeyItemCode(SDLK_DOWN, kKeyMod_Ctrl),   // WindowSmaller
    KeyItemCode(SDLK_f),                    // DisplayPerf
    KeyItemCode(SDLK_r),                    // ToggleRenderer
    KeyItemCode(SDLK_w, kKeyMod_Alt),       // ToggleWidescreen
    KeyItemCode(SDLK_KP_PLUS),              // VolumeUp
    KeyItemCode(SDLK_KP_MINUS),             // VolumeDown
    KeyItemCode(SDLK_F11),                  // SaveStateMenu
    KeyItemCode(SDLK_F12),                  // Rewind
    0,                                  // Screenshot
    0,                                  // OpenLauncher
    // ControlsP3 .. ControlsP8 (81..152) have no default keys.
};

// Finds single-command rows only. An id inside a list row, such as 26 in Load, gives an empty
// string, and so does id 0, because Null's count is not 1.
const char *KeyRowName(int id) {
  for (const KeyNameId &r : kKeyNameId)
    if (r.count == 1 && r.id == id) return r.name;
  return "";
}

// Returns the row index, not the command id; this index is what BindKeyList and BindGamepadList
// take.
int FindKeyNameRow(const char *name) {
  for (int i = 0; i < kKeyNameIdCount; i++)
    if (StringEqualsNoCase(name, kKeyNameId[i].name)) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Key table: 255 buckets over an entry array; indexes counted from 1.

struct KeyMapHashEnt {
  // Key and modifiers packed by KeyItemCode. A code occurs at most once in the table.
  uint16_t key;
  // 0 for a key listed under Null: the key is taken but runs nothing.
  uint16_t cmd;
  // Index of the next entry in the bucket plus one, 0 at the end. Indexes stay valid when realloc
  // moves the array, where pointers would not.
  uint16_t next;
};

// By row index: true once the row was bound from a list, so it gets no default keys.
static bool has_keynameid[kKeyNameIdCount];
static KeyMapHashEnt *keymap_hash;
static int keymap_hash_size;
static int s_keymap_hash_capacity;
static uint16_t keymap_hash_first[255];

static bool IsLoadOrSave(int cmd) { return cmd >= kKeys_Load && cmd <= kKeys_Save_Last; }
static bool IsMenuOrRewind(int cmd) { return cmd == kKeys_SaveStateMenu || cmd == kKeys_Rewind; }

// Returns false when the key already belongs to another binding, which is then kept. Two cases
// count as success: a state menu or rewind command takes the key over from a load or save slot,
// and a load or save slot that meets such a command is dropped quietly. With F9 on load slot id
// 33, adding it for SaveStateMenu turns the entry into 77; in the opposite order it stays 77.
static bool KeyMapHash_Add(uint16_t key, uint16_t cmd) {
  if (keymap_hash_size == s_keymap_hash_capacity) {
    // Checked only when the array is full. At 9984 entries it still grows to 10240, and the next
    // growth dies, so a count always fits the 16-bit links.
    if (keymap_hash_size > 10000) Die("Too many keys");
    KeyMapHashEnt *grown = (KeyMapHashEnt *)realloc(
        keymap_hash, (size_t)(s_keymap_hash_capacity + 256) * sizeof(KeyMapHashEnt));
    if (!grown) Die("realloc failure");
    keymap_hash = grown;
    s_keymap_hash_capacity += 256;
  }
  // Taken after the growth above, as link may point into the array that realloc has moved.
  uint16_t *link = &keymap_hash_first[key % 255];
  while (*link) {
    KeyMapHashEnt *e = &keymap_hash[*link - 1];
    if (e->key == key) {
      // The state menu and rewind keys win over a load or save slot.
      if (IsMenuOrRewind(cmd) && IsLoadOrSave(e->cmd)) {
        e->cmd = cmd;
        return true;
      }
      // Reached with the key taken and left as it is; true only for a load or save slot that
      // yields to the menu or rewind key.
      return IsMenuOrRewind(e->cmd) && IsLoadOrSave(cmd);
    }
    link = &e->next;
  }
  KeyMapHashEnt *e = &keymap_hash[keymap_hash_size++];
  e->key = key;
  e->cmd = cmd;
  e->next = 0;
  *link = (uint16_t)keymap_hash_size;
  return true;
}

// The bucket heads must be zeroed together with the array, or a lookup would follow an index into
// freed memory. Clearing the row flags lets AddDefaultKeyBindings fill all rows again. Changed
// defaults and the migration flag survive.
void ConfigClearKeyMap() {
  free(keymap_hash);
  keymap_hash = nullptr;
  keymap_hash_size = 0;
  s_keymap_hash_capacity = 0;
  memset(keymap_hash_first, 0, sizeof(keymap_hash_first));
  memset(has_keynameid, 0, sizeof(has_keynameid));
}

// Must run after the file's lists are bound: the first binding of a key stays, so defaults added
// earlier would push out the user's keys. A default whose key is already taken is dropped without
// a message.
void AddDefaultKeyBindings() {
  for (int r = 1; r < kKeyNameIdCount; r++) {
    if (has_keynameid[r]) continue;
    for (int i = 0; i < kKeyNameId[r].count; i++) {
      int id = kKeyNameId[r].id + i;
      if (kDefaultKbdControls[id]) KeyMapHash_Add(kDefaultKbdControls[id], (uint16_t)id);
    }
  }
}

// Returns the command of exactly this key and modifier combination, or 0. There is no fallback to
// the key without modifiers.
int FindCmdForSdlKey(int32_t sdl_key, uint32_t sdl_mods) {
  // A code keeps only nine key bits and the scancode flag. A larger character such as 0x430 would
  // be cut to 0x30 and act as the 0 key.
  if ((uint32_t)sdl_key & ~(uint32_t)(SDLK_SCANCODE_MASK | 0x1ff)) return 0;
  bool ctrl = (sdl_mods & KMOD_CTRL) != 0;
  bool shift = (sdl_mods & KMOD_SHIFT) != 0;
  bool alt = (sdl_mods & KMOD_ALT) != 0;
  // A modifier key pressed alone is looked up without its own modifier.
  if (sdl_key == SDLK_LCTRL || sdl_key == SDLK_RCTRL) ctrl = false;
  // Right Shift is the default Select key. Its own press can carry KMOD_SHIFT, and the lookup
  // would then miss the entry stored without a modifier.
  if (sdl_key == SDLK_LSHIFT || sdl_key == SDLK_RSHIFT) shift = false;
  if (sdl_key == SDLK_LALT || sdl_key == SDLK_RALT) alt = false;
  uint16_t code = KeyItemCode(sdl_key, (ctrl ? kKeyMod_Ctrl : 0) | (shift ? kKeyMod_Shift : 0) |
                                       (alt ? kKeyMod_Alt : 0));
  for (uint16_t i = keymap_hash_first[code % 255]; i; i = keymap_hash[i - 1].next)
    if (keymap_hash[i - 1].key == code) return keymap_hash[i - 1].cmd;
  return 0;
}

// Returns the full number of keys even when it exceeds capacity, while only the first capacity
// codes are written. A caller must limit its loop to the smaller of the two.
int KeysBoundToCmd(int cmd, uint16_t *codes, int capacity) {
  if (cmd <= 0) return 0;  // Null's keys do nothing
  int n = 0;
  for (int i = 0; i < keymap_hash_size; i++) {
    if (keymap_hash[i].cmd != cmd) continue;
    if (n < capacity) codes[n] = keymap_hash[i].key;
    n++;
  }
  return n;
}

std::string KeyCodeHintName(uint16_t code) {
  std::string text;
  if (code & kKeyMod_Ctrl) text += "Ctrl + ";
  if (code & kKeyMod_Alt) text += "Alt + ";
  if (code & kKeyMod_Shift) text += "Shift + ";
  // Undoes the packing: the low nine bits are the key, and 0x200 stands for SDL's scancode flag.
  // F1, 0x4000003A in SDL, is stored as 0x23A and restored here.
  const SDL_Keycode key = (SDL_Keycode)((code & 0x1ff) | ((code & 0x200) ? SDLK_SCANCODE_MASK : 0));
  const char *name = SDL_GetKeyName(key);
  // The menu says Enter and Esc, as the keys are labelled.
  if (key == SDLK_RETURN) name = "Enter";
  else if (key == SDLK_ESCAPE) name = "Esc";
  // SDL gives an empty name for a key it cannot name; the number is shown instead.
  if (name && *name) return text + name;
  char unnamed[24];
  snprintf(unnamed, sizeof unnamed, "key %d", (int)key);
  return text + unnamed;
}

// The SDL key of a key item text, its prefixes' modifier bits in *mods.
static SDL_Keycode KeyOfItem(const char *item, int *mods) {
  return SDL_GetKeyFromName(KeyItemSplitModifiers(item, mods));
}

// Both the key and its modifiers must match, so a plain = is not taken for the old Shift+=.
static bool IsOldKey(const KeyNameId &r, SDL_Keycode key, int mods) {
  if (!r.old_keys) return false;
  int old_mods;
  return KeyOfItem(r.old_keys, &old_mods) == key && old_mods == mods;
}

// Prefers the spelling a new file uses, so Reset gives "Ctrl+r" rather than SDL's "Ctrl+R". List
// rows, Null and rows without a default key give an empty string.
std::string KeyRowDefaultText(int row) {
  if (row < 0 || row >= kKeyNameIdCount || kKeyNameId[row].count != 1 || kKeyNameId[row].id == 0) return "";
  const KeyNameId &r = kKeyNameId[row];
  const uint16_t code = kDefaultKbdControls[r.id];
  if (!code) return "";
  const char *file_text = s_state_menu_defaults && r.state_menu_keys ? r.state_menu_keys : r.new_file_keys;
  if (file_text) {
    int mods;
    const SDL_Keycode key = KeyOfItem(file_text, &mods);
    // The file text is used only while it means the same key as the default table; otherwise the
    // text is built from the code. ToggleWidescreen has no file text and becomes "Alt+W".
    if (key != SDLK_UNKNOWN && KeyItemCode(key, mods) == code) {
      std::string text = file_text;
      text.erase(0, text.find_first_not_of(" \t"));
      return text;
    }
  }
  return KeyCodeFileText(code);
}

// Unlike KeyCodeHintName it puts no blanks around the plus and keeps SDL's own key names, which
// SDL_GetKeyFromName can read back.
std::string KeyCodeFileText(uint16_t code) {
  std::string text;
  if (code & kKeyMod_Ctrl) text += "Ctrl+";
  if (code & kKeyMod_Alt) text += "Alt+";
  if (code & kKeyMod_Shift) text += "Shift+";
  const SDL_Keycode key = (SDL_Keycode)((code & 0x1ff) | ((code & 0x200) ? SDLK_SCANCODE_MASK : 0));
  return text + SDL_GetKeyName(key);
}

// For list rows. An id without a key inside the list leaves an empty item, because BindKeyList
// finds the id by position; ids after the last key are left off. Load thus gives 10 items for its
// 20 ids, and ControlsP2 an empty string.
std::string KeyRowDefaultList(int row) {
  if (row < 0 || row >= kKeyNameIdCount || kKeyNameId[row].count == 1 || kKeyNameId[row].id == 0) return "";
  const KeyNameId &r = kKeyNameId[row];
  std::string list;
  int items = 0;  // up to the last id that has a key
  for (int i = 0; i < r.count; i++)
    if (kDefaultKbdControls[r.id + i]) items = i + 1;
  for (int i = 0; i < items; i++) {
    if (i) list += ", ";
    if (const uint16_t code = kDefaultKbdControls[r.id + i]) list += KeyCodeFileText(code);
  }
  return list;
}

// The row is not checked here, so it must be a valid index, as FindKeyNameRow returns when it
// finds the name.
bool KeyItemIsOld(int row, const char *item) {
  int mods;
  SDL_Keycode key = KeyOfItem(item, &mods);
  return IsOldKey(kKeyNameId[row], key, mods);
}

// In a list row each item binds the id at its position; in a single-command row all items bind the
// same id, giving it several keys. Under Null all keys go to command 0, which also keeps a default
// from claiming them later.
void BindKeyList(int row, char *value) {
  const KeyNameId &r = kKeyNameId[row];
  // Set before any item is read, so an empty or wholly unknown list still switches the row's
  // defaults off.
  has_keynameid[row] = true;
  int id = r.id;
  char *cursor = value;
  for (int n = 0; cursor && (r.count == 1 || n < r.count); n++) {
    char *item = NextDelim(&cursor, ',');
    // These items leave their slot without a key, but the id below still advances, so later items
    // keep their positions.
    if (*item && !StringEqualsNoCase(item, "None") && !StringEqualsNoCase(item, "(unbound)")) {
      int mods;
      const char *name = KeyItemSplitModifiers(item, &mods);
      SDL_Keycode key = SDL_GetKeyFromName(name);
      if (key == SDLK_UNKNOWN) {
        fprintf(stderr, "Unknown key: '%s'\n", name);
      } else {
        uint16_t code = KeyItemCode(key, mods);
        // With the state-menu defaults F7 and F8 open the browser and the rewind strip. A Load
        // list that still has them in places 7 and 8 (ids 31 and 32) gets F11 and F12 there; in
        // other places they are left alone.
        if (s_state_menu_defaults && id == kKeys_Load + 6 && code == KeyItemCode(SDLK_F7))
          code = KeyItemCode(SDLK_F11);
        else if (s_state_menu_defaults && id == kKeys_Load + 7 && code == KeyItemCode(SDLK_F8))
          code = KeyItemCode(SDLK_F12);
        if (IsOldKey(r, key, mods)) {  // older files' binding: the row's key of today
          int new_mods;
          SDL_Keycode new_key = KeyOfItem(r.new_file_keys, &new_mods);
          code = KeyItemCode(new_key, new_mods);
          s_keymap_migrated = true;
        }
        if (code == 0 || !KeyMapHash_Add(code, (uint16_t)id))
          fprintf(stderr, "Duplicate key: '%s'\n", item);
      }
    }
    if (r.count != 1 && r.id != 0) id++;
  }
}

// ---------------------------------------------------------------------------
// Gamepad table: 8 players x 17 button chains; entries with more modifier
// buttons come first in a chain.

struct JoymapEnt {
  // Buttons that must be held along with the trigger, bit n for button n.
  uint32_t modifiers;
  uint16_t cmd;
  // Index plus one as in the key table, 0 at the end.
  uint16_t next;
};

// Bit p is set once player p's Controls row was bound; AddDefaultGamepadControls then skips that
// player.
static uint8_t has_assigned_joypad_controls;
static JoymapEnt *joymap_ents;
static int joymap_size;
static int s_joymap_capacity;
// The chain index is 17 * player + button, both counted from 0: Start (6) of the second player is
// chain 23.
static uint16_t joymap_first[8 * kGamepadButtonCount];

// MatchGamepadButton takes the first name that starts the text, so Back must come before B. Lb and
// Rb are second names of L1 and R1.
static const char *const kGamepadKeyNames[] = {
    "Back", "Guide", "Start", "L3", "R3", "L1", "R1", "DpadUp", "DpadDown", "DpadLeft",
    "DpadRight", "L2", "R2", "Lb", "Rb", "A", "B", "X", "Y",
};
// Button numbers parallel to kGamepadKeyNames; a name added there needs its number at the same
// place here.
static const uint8_t kGamepadKeyIds[] = {
    4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 9, 10, 0, 1, 2, 3,
};
// In Controls row order. The face buttons pair by position, not by letter: SNES A is gamepad
// button 1 (B) and SNES B is button 0 (A).
static const uint8_t kDefaultGamepadCmds[12] = {
    11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10,
};

// Keeps the chain sorted by falling modifier count. A new entry goes before those with the same
// count, so of two equal combinations the one added last is found first, the reverse of the key
// table.
static void JoymapAdd(int chain, uint32_t modifiers, uint16_t cmd) {
  if (joymap_size == s_joymap_capacity) {
    // The array grows from 960 to 1024 entries at most; the check stops the step after that.
    if (joymap_size > 1000) Die("Too many joypad keys");
    JoymapEnt *grown =
        (JoymapEnt *)realloc(joymap_ents, (size_t)(s_joymap_capacity + 64) * sizeof(JoymapEnt));
    if (!grown) Die("realloc failure");
    joymap_ents = grown;
    s_joymap_capacity += 64;
  }
  int bits = __builtin_popcount(modifiers);
  uint16_t *link = &joymap_first[chain];
  while (*link && __builtin_popcount(joymap_ents[*link - 1].modifiers) > bits)
    link = &joymap_ents[*link - 1].next;
  JoymapEnt *e = &joymap_ents[joymap_size++];
  e->modifiers = modifiers;
  e->cmd = cmd;
  e->next = *link;
  *link = (uint16_t)joymap_size;
}

void ConfigClearGamepadMap() {
  free(joymap_ents);
  joymap_ents = nullptr;
  joymap_size = 0;
  s_joymap_capacity = 0;
  memset(joymap_first, 0, sizeof(joymap_first));
  has_assigned_joypad_controls = 0;
}

// The ids have a gap: players 1 and 2 start at 1 and 13, players 3 to 8 at 81 and up. Player index
// 3 gives 81 + 12 = 93.
static int FirstPadId(int player) {
  return player == 0 ? kKeys_Controls : player == 1 ? kKeys_ControlsP2
                                                    : kKeys_ControlsP3 + 12 * (player - 2);
}

// seats must not exceed 8, the number of players that joymap_first has chains for.
void AddDefaultGamepadControls(int seats) {
  for (int p = 0; p < seats; p++) {
    if (has_assigned_joypad_controls & (1 << p)) continue;
    for (int k = 0; k < 12; k++)
      JoymapAdd(kGamepadButtonCount * p + kDefaultGamepadCmds[k], 0, (uint16_t)(FirstPadId(p) + k));
  }
}

// Takes the first entry whose modifiers are all held; other held buttons do not matter. As larger
// combinations come first, L1+Start wins over plain Start while L1 is held, and plain Start is
// found otherwise.
int FindCmdForGamepadButton(int chain, uint32_t held) {
  if (chain < 0 || chain >= 8 * kGamepadButtonCount) return 0;
  for (uint16_t i = joymap_first[chain]; i; i = joymap_ents[i - 1].next)
    if ((joymap_ents[i - 1].modifiers & ~held) == 0) return joymap_ents[i - 1].cmd;
  return 0;
}

// Button name at the start of `s` (first match in table order), or -1.
static int MatchGamepadButton(const char *s, const char **rest) {
  for (size_t i = 0; i < sizeof(kGamepadKeyNames) / sizeof(kGamepadKeyNames[0]); i++) {
    if (const char *r = StringStartsWithNoCase(s, kGamepadKeyNames[i])) {
      *rest = r;
      return kGamepadKeyIds[i];
    }
  }
  return -1;
}

// Parses "Name[+Name...]" into the trigger button and the held modifiers.
static bool ParseGamepadItem(const char *item, int *button, uint32_t *modifiers) {
  uint32_t mods = 0;
  const char *s = item;
  for (;;) {
    int b = MatchGamepadButton(s, &s);
    if (b < 0) return false;
    while (*s == ' ' || *s == '\t') s++;
    // A name followed by a plus is a modifier and the last name is the trigger: "L3+R3" gives
    // modifiers 0x80 and button 8. The outputs are written only on success.
    if (*s == '+') {
      mods |= 1u << b;
      s++;
      continue;
    }
    if (*s) return false;
    *button = b;
    *modifiers = mods;
    return true;
  }
}

// Rows other than the Controls rows go to player 0, so their commands work from the first pad
// only.
void BindGamepadList(int row, char *value) {
  const KeyNameId &r = kKeyNameId[row];
  int player = 0;
  if (r.id >= kKeys_Controls && r.id <= kKeys_ControlsP2_Last) {
    player = (r.id - 1) / 12;
    // Set before the items are read: even an empty list removes this player's default buttons.
    has_assigned_joypad_controls |= (uint8_t)(1 << player);
  } else if (r.id >= kKeys_ControlsP3 && r.id <= kKeys_ControlsP8_Last) {
    // Id 81 gives player index 2 and id 141 gives 7.
    player = (r.id - kKeys_ControlsP3) / 12 + 2;
    has_assigned_joypad_controls |= (uint8_t)(1 << player);
  }
  int id = r.id;
  // A single-command row takes only its first item here, while BindKeyList binds them all.
  int limit = r.count == 1 ? 1 : r.count;
  char *cursor = value;
  for (int n = 0; cursor && n < limit; n++) {
    char *item = NextDelim(&cursor, ',');
    if (*item) {
      int button;
      uint32_t modifiers;
      if (ParseGamepadItem(item, &button, &modifiers))
        JoymapAdd(kGamepadButtonCount * player + button, modifiers, (uint16_t)id);
      else
        fprintf(stderr, "Unknown gamepad button: '%s'\n", item);
    }
    // Empty and unknown items also use up an id, so the rest of the list stays aligned. Null stays
    // at 0.
    if (id != 0) id++;
  }
}

bool ConfigKeyMapMigrated() { return s_keymap_migrated; }

// Must run before the lists are bound and the defaults added, because both read what it sets. It
// swaps the pairs: load ids 31 and 32 move to F11 and F12, and the browser and rewind take F7 and
// F8.
void ConfigUseStateMenuDefaults() {
  s_state_menu_defaults = true;
  kDefaultKbdControls[kKeys_Load + 6] = KeyItemCode(SDLK_F11);
  kDefaultKbdControls[kKeys_Load + 7] = KeyItemCode(SDLK_F12);
  kDefaultKbdControls[kKeys_SaveStateMenu] = KeyItemCode(SDLK_F7);
  kDefaultKbdControls[kKeys_Rewind] = KeyItemCode(SDLK_F8);
}

// OpenLauncher has no default key until this runs, so it must come before AddDefaultKeyBindings.
void ConfigUseInGameLauncherDefaults() {
  kDefaultKbdControls[kKeys_OpenLauncher] = KeyItemCode(SDLK_l, kKeyMod_Ctrl);
}

void KeybindsLoadForRun() {
  // keybinds_init takes the file's directory from the path it is given.
  char path[1024];
  // When the path cannot be built, null is passed, so the uninitialised buffer is not read as a
  // path.
  keybinds_init(tarvex_run_file_path("keybinds.ini", path, sizeof path) ? path : nullptr);
}

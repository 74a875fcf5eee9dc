/*
 * Reads .ini text into g_config and two binding tables, for keys and gamepad buttons, and writes
 * settings back. ReadConfigFileAt follows includes and hands each key and value to
 * HandleIniConfig; default bindings come after the file, because they give way to rows the file
 * named. For writing, FillCfgRows turns g_config into text rows and BuildConfigText merges them
 * into the old file's lines, while the migration writer edits just the outdated values a read
 * replaced. All of this shares file-wide state, so calls that change default keys or the number of
 * seats belong before the read they should affect.
 */
#include "host/zql_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/desktop_api.h"  // Die
#include "host/util.h"
#include "platform/platform.h"
#include "snes/video/color_lut.h"

// Filled by HandleIniConfig and read back by FillCfgRows. Its Shader field can point into a
// retained file text, and such a pointer ends with ConfigReleaseFileTexts.
HostConfig g_config;

// ConfigComposeStateMenuDefaultText cuts this text at fixed byte offsets. An edit that changes the
// length of anything up to the end of the Load line must be carried into kStateMenuKeysAt and
// kStateMenuKeysEnd.
const char kDefaultConfigIniContent[] =
    "[General]\n"
    "# Automatically save state on quit and reload on start\n"
    "Autosave = 0\n"
    "\n"
    "# Disable the SDL_Delay that happens each frame (slightly better\n"
    "# perf if your display is set to exactly 60hz)\n"
    "DisableFrameDelay = 0\n"
    "\n"
    "[Graphics]\n"
    "# Window size (Auto or WidthxHeight)\n"
    "WindowSize = Auto\n"
    "\n"
    "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"
    "Fullscreen = 0\n"
    "\n"
    "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"
    "WindowScale = 3\n"
    "\n"
    "# Use the optimized SNES PPU implementation\n"
    "NewRenderer = 1\n"
    "\n"
    "# Don't keep the aspect ratio\n"
    "IgnoreAspectRatio = 0\n"
    "\n"
    "# Whole-number zoom keeps every pixel sharp\n"
    "IntegerScale = 1\n"
    "\n"
    "# Remove the sprite limits per scan line\n"
    "NoSpriteLimits = 1\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"
    "Volume = 100\n"
    "AudioFreq = 32000\n"
    "AudioChannels = 2\n"
    "AudioSamples = 512\n"
    "\n"
    "[KeyMap]\n"
    "# This section is for system-level shortcuts (save/load state,\n"
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n"
    "# in keybinds.ini next to the executable.\n"
    "Fullscreen = Alt+Return\n"
    "Reset = Ctrl+r\n"
    "Pause = Shift+p\n"
    "PauseDimmed = p\n"
    "Turbo = Tab\n"
    "WindowBigger = Ctrl+Up\n"
    "WindowSmaller = Ctrl+Down\n"
    "VolumeUp = Keypad +\n"
    "VolumeDown = Keypad -\n"
    "DisplayPerf = f\n"
    "ToggleRenderer = r\n"
    "SaveStateMenu = F11\n"
    "Rewind = F12\n"
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n"
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10\n"
    "\n"
    "[GamepadMap]\n"
    "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
    "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
    "# when plugged in. Set to false to force keyboard-only.\n"
    "EnableGamepad1 = true\n"
    "EnableGamepad2 = true\n"
    "\n"
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n"
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n"
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n"
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n";

// Where the save-state-menu variant of the default text differs: its
// SaveStateMenu, Rewind and Load lines.
static const size_t kStateMenuKeysAt = 1226;
// First byte after the Load line. The cut range is 1347 - 1226 = 121 bytes and includes the three
// line feeds.
static const size_t kStateMenuKeysEnd = 1347;
// The menu and rewind take F7 and F8 here, and the seventh and eighth load slots move to F11 and
// F12. ConfigUseStateMenuDefaults makes the same swap in the key table, so the two have to agree.
static const char kStateMenuKeys[] =
    "SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n";

// Number of player seats, kept within 2 to 8 by ConfigSetPadSeats. Seats above it get no default
// buttons, and their rows are not written.
static int s_pad_seats = 2;
// Players whose SourceP key was read with a valid value, which tells a chosen source from the
// default one.
static bool s_player_src_seen[8];
// Set when a read replaced the old dead zone. WriteConfigMigrations uses it to decide whether the
// file needs a look.
static bool s_deadzone_migrated;
// Decides whether FillCfgRows writes the [Rewind] rows at all.
static bool s_rewind_keys;
static bool s_keymap_migrated;
static bool s_state_menu_defaults;

// A file text that Shader points into stays alive for good; other texts
// are freed once read.
static char **s_texts;
// Also serves as the capacity: the pointer array has room up to the next multiple of 16.
static size_t s_text_count;

static void RetainText(char *text) {
  // True at 0, 16, 32 and so on, exactly when the array is full, so no separate capacity has to be
  // kept.
  if ((s_text_count & 15) == 0) {
    char **grown = (char **)realloc(s_texts, (s_text_count + 16) * sizeof(char *));
    if (!grown) Die("realloc failure");
    s_texts = grown;
  }
  s_texts[s_text_count++] = text;
}

// ---------------------------------------------------------------------------
// Command rows and default keys

const KeyNameId kKeyNameId[kKeyNameIdCount] = {
    {"Null", 0, 65535},
    {"Controls", 1, 12},
    {"ControlsP2", 13, 12},
    {"ControlsP3", 81, 12},
    {"ControlsP4", 93, 12},
    {"ControlsP5", 105, 12},
    {"ControlsP6", 117, 12},
    {"ControlsP7", 129, 12},
    {"ControlsP8", 141, 12},
    {"Load", 25, 20},
    {"Save", 45, 20},
    {"Fullscreen", 65, 1},
    {"Reset", 66, 1},
    {"Pause", 67, 1},
    {"PauseDimmed", 68, 1},
    {"Turbo", 69, 1},
    {"WindowBigger", 70, 1},
    {"WindowSmaller", 71, 1},
    {"VolumeUp", 75, 1},
    {"VolumeDown", 76, 1},
    {"DisplayPerf", 72, 1},
    {"ToggleRenderer", 73, 1},
    {"ToggleWidescreen", 74, 1},
    {"SaveStateMenu", 77, 1},
    {"Rewind", 78, 1},
    {"Screenshot", 79, 1},
    {"OpenLauncher", 80, 1},
};

// Packs a key into 16 bits: nine bits of the key code, 0x200 for codes that carry SDL's scancode
// mask, and the modifier bits. 'r' becomes 0x72 and F1 (0x4000003A) becomes 0x23A. Stored and
// looked-up keys must both pass through here to compare equal.
static constexpr uint16_t KeyCode(int32_t sdl_key, int mods = 0) {
  return (uint16_t)((sdl_key & 0x1ff) | ((sdl_key & SDLK_SCANCODE_MASK) ? 0x200 : 0) | mods);
}

// Indexed by command id, so the position of each entry has to match the ids in kKeyNameId; 0 means
// no default key. It is not const because the two ConfigUse... functions change entries before the
// defaults are added.
static uint16_t kDefaultKbdControls[kKeys_Total] = {
    0,
    // Controls: Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R
    KeyCode(SDLK_UP), KeyCode(SDLK_DOWN), KeyCode(SDLK_LEFT), KeyCode(SDLK_RIGHT),
    KeyCode(SDLK_RSHIFT), KeyCode(SDLK_RETURN), KeyCode(SDLK_x), KeyCode(SDLK_z),
    KeyCode(SDLK_s), KeyCode(SDLK_a), KeyCode(SDLK_c), KeyCode(SDLK_v),
    // ControlsP2
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Load
    KeyCode(SDLK_F1), KeyCode(SDLK_F2), KeyCode(SDLK_F3), KeyCode(SDLK_F4), KeyCode(SDLK_F5),
    KeyCode(SDLK_F6), KeyCode(SDLK_F7), KeyCode(SDLK_F8), KeyCode(SDLK_F9), KeyCode(SDLK_F10),
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Save
    KeyCode(SDLK_F1, kKeyMod_Shift), KeyCode(SDLK_F2, kKeyMod_Shift),
    KeyCode(SDLK_F3, kKeyMod_Shift), KeyCode(SDLK_F4, kKeyMod_Shift),
    KeyCode(SDLK_F5, kKeyMod_Shift), KeyCode(SDLK_F6, kKeyMod_Shift),
    KeyCode(SDLK_F7, kKeyMod_Shift), KeyCode(SDLK_F8, kKeyMod_Shift),
    KeyCode(SDLK_F9, kKeyMod_Shift), KeyCode(SDLK_F10, kKeyMod_Shift),
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 65 Fullscreen .. 80 OpenLauncher
    KeyCode(SDLK_RETURN, kKeyMod_Alt),  // Fullscreen
    KeyCode(SDLK_r, kKeyMod_Ctrl),      // Reset
    KeyCode(SDLK_p, kKeyMod_Shift),     // Pause
    KeyCode(SDLK_p),                    // PauseDimmed
    KeyCode(SDLK_TAB),                  // Turbo
    0,                                  // WindowBigger
    0,                                  // WindowSmaller
    KeyCode(SDLK_f),                    // DisplayPerf
    KeyCode(SDLK_r),                    // ToggleRenderer
    KeyCode(SDLK_w, kKeyMod_Alt),       // ToggleWidescreen
    KeyCode(SDLK_KP_PLUS),              // VolumeUp
    KeyCode(SDLK_KP_MINUS),             // VolumeDown
    KeyCode(SDLK_F11),                  // SaveStateMenu
    KeyCode(SDLK_F12),                  // Rewind
    0,                                  // Screenshot
    0,                                  // OpenLauncher
    // ControlsP3 .. ControlsP8 (81..152) have no default keys.
};

// Row index in kKeyNameId, or -1 (names compared without case).
static int FindKeyNameRow(const char *name) {
  for (int i = 0; i < kKeyNameIdCount; i++)
    if (StringEqualsNoCase(name, kKeyNameId[i].name)) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Key table: 255 buckets over an entry array; indexes counted from 1.

struct KeyMapHashEnt {
  // Key with its modifiers, in the form KeyCode makes.
  uint16_t key;
  uint16_t cmd;
  // An index and not a pointer, because realloc may move the array; 0 ends the chain.
  uint16_t next;
};

// Rows the configuration named. AddDefaultKeyBindings leaves them alone, even when their list was
// empty.
static bool has_keynameid[kKeyNameIdCount];
static KeyMapHashEnt *keymap_hash;
static int keymap_hash_size;
static int s_keymap_hash_capacity;
// Head of each bucket's chain, 0 when the bucket is empty.
static uint16_t keymap_hash_first[255];

static bool IsLoadOrSave(int cmd) { return cmd >= kKeys_Load && cmd <= kKeys_Save_Last; }
static bool IsMenuOrRewind(int cmd) { return cmd == kKeys_SaveStateMenu || cmd == kKeys_Rewind; }

// Binds a key to a command. The first binding of a key stays and a second one returns false,
// except between the menu or rewind keys and the load or save slots. If F7 loads a slot and then
// becomes SaveStateMenu, the entry is overwritten; in the opposite order the slot is dropped, and
// true is returned so that no duplicate is reported.
static bool KeyMapHash_Add(uint16_t key, uint16_t cmd) {
  if (keymap_hash_size == s_keymap_hash_capacity) {
    // Tested only when the array is full, so growth stops at 10240 entries. That keeps every index
    // within the 16 bits of `next`.
    if (keymap_hash_size > 10000) Die("Too many keys");
    KeyMapHashEnt *grown = (KeyMapHashEnt *)realloc(
        keymap_hash, (size_t)(s_keymap_hash_capacity + 256) * sizeof(KeyMapHashEnt));
    if (!grown) Die("realloc failure");
    keymap_hash = grown;
    s_keymap_hash_capacity += 256;
  }
  // `link` points at the field that holds the next index, either the bucket head or an entry's
  // `next`, so a new entry can be hooked on without a special case. The array must have grown
  // before this, since realloc could leave `link` dangling.
  uint16_t *link = &keymap_hash_first[key % 255];
  while (*link) {
    KeyMapHashEnt *e = &keymap_hash[*link - 1];
    if (e->key == key) {
      // The state menu and rewind keys win over a load or save slot.
      if (IsMenuOrRewind(cmd) && IsLoadOrSave(e->cmd)) {
        e->cmd = cmd;
        return true;
      }
      return IsMenuOrRewind(e->cmd) && IsLoadOrSave(cmd);
    }
    link = &e->next;
  }
  // After the increment the size equals the new entry's index counted from 1, which is the value
  // stored in the link.
  KeyMapHashEnt *e = &keymap_hash[keymap_hash_size++];
  e->key = key;
  e->cmd = cmd;
  e->next = 0;
  *link = (uint16_t)keymap_hash_size;
  return true;
}

// Also forgets which rows were named, so the next AddDefaultKeyBindings offers defaults for each
// row again.
void ConfigClearKeyMap() {
  free(keymap_hash);
  keymap_hash = nullptr;
  keymap_hash_size = 0;
  s_keymap_hash_capacity = 0;
  memset(keymap_hash_first, 0, sizeof(keymap_hash_first));
  memset(has_keynameid, 0, sizeof(has_keynameid));
}

// Runs after the file, so keys the file has taken keep their command: KeyMapHash_Add refuses most
// second bindings. Running it again after an overlay adds no duplicate entries. Row 0 is left out
// because its count of 65535 would run past the default table.
static void AddDefaultKeyBindings() {
  for (int r = 1; r < kKeyNameIdCount; r++) {
    if (has_keynameid[r]) continue;
    for (int i = 0; i < kKeyNameId[r].count; i++) {
      int id = kKeyNameId[r].id + i;
      if (kDefaultKbdControls[id]) KeyMapHash_Add(kDefaultKbdControls[id], (uint16_t)id);
    }
  }
}

// Returns the command bound to a key press, or 0 for none. A match needs exactly the same
// modifiers, so Ctrl+r does not trigger a binding for plain r. Left and right modifier keys count
// the same.
int FindCmdForSdlKey(int32_t sdl_key, uint32_t sdl_mods) {
  // Codes that KeyCode cannot hold are refused. Otherwise 0x272 would lose its upper bit and act
  // as 'r', 0x72.
  if ((uint32_t)sdl_key & ~(uint32_t)(SDLK_SCANCODE_MASK | 0x1ff)) return 0;
  bool ctrl = (sdl_mods & KMOD_CTRL) != 0;
  bool shift = (sdl_mods & KMOD_SHIFT) != 0;
  bool alt = (sdl_mods & KMOD_ALT) != 0;
  // A modifier key pressed alone is looked up without its own modifier.
  if (sdl_key == SDLK_LCTRL || sdl_key == SDLK_RCTRL) ctrl = false;
  if (sdl_key == SDLK_LSHIFT || sdl_key == SDLK_RSHIFT) shift = false;
  if (sdl_key == SDLK_LALT || sdl_key == SDLK_RALT) alt = false;
  uint16_t code = KeyCode(sdl_key, (ctrl ? kKeyMod_Ctrl : 0) | (shift ? kKeyMod_Shift : 0) |
                                       (alt ? kKeyMod_Alt : 0));
  for (uint16_t i = keymap_hash_first[code % 255]; i; i = keymap_hash[i - 1].next)
    if (keymap_hash[i - 1].key == code) return keymap_hash[i - 1].cmd;
  return 0;
}

// The key name after the Shift+, Ctrl+ and Alt+ prefixes of a key item,
// with their modifier bits in *mods.
static const char *SplitKeyModifiers(const char *item, int *mods) {
  *mods = 0;
  // Prefixes may come in any order, and the loop ends at the first text that is none of them.
  // "Ctrl+Shift+r" gives both bits and the name "r"; "Ctrl++" leaves the name "+".
  const char *name = item;
  for (;;) {
    const char *rest;
    if ((rest = StringStartsWithNoCase(name, "Shift+"))) *mods |= kKeyMod_Shift;
    else if ((rest = StringStartsWithNoCase(name, "Ctrl+"))) *mods |= kKeyMod_Ctrl;
    else if ((rest = StringStartsWithNoCase(name, "Alt+"))) *mods |= kKeyMod_Alt;
    else break;
    name = rest;
  }
  return name;
}

// Older files bound the volume keys to Shift+= and Shift+-.
static bool IsOldVolumeKey(int id, SDL_Keycode key, int mods) {
  return mods == kKeyMod_Shift && ((id == kKeys_VolumeUp && key == SDLK_EQUALS) ||
                                   (id == kKeys_VolumeDown && key == SDLK_MINUS));
}

// Binds a [KeyMap] key list to row `row`.
static void ParseKeyList(int row, char *value) {
  const KeyNameId &r = kKeyNameId[row];
  // Set before the items are parsed, so "Pause =" or "Pause = None" leaves the command without a
  // key instead of bringing its default back.
  has_keynameid[row] = true;
  int id = r.id;
  char *cursor = value;
  // A row with one command takes any number of keys, all for that command. A row with several
  // commands gives one item to each and ignores items past its count.
  for (int n = 0; cursor && (r.count == 1 || n < r.count); n++) {
    char *item = NextDelim(&cursor, ',');
    // An empty or unbound item still uses up its position: "Load = None,F2" binds F2 to the second
    // slot.
    if (*item && !StringEqualsNoCase(item, "None") && !StringEqualsNoCase(item, "(unbound)")) {
      int mods;
      const char *name = SplitKeyModifiers(item, &mods);
      SDL_Keycode key = SDL_GetKeyFromName(name);
      if (key == SDLK_UNKNOWN) {
        fprintf(stderr, "Unknown key: '%s'\n", name);
      } else {
        uint16_t code = KeyCode(key, mods);
        // With the state menu on F7 and F8, a file that still lists those keys for load slots 7
        // and 8 gets F11 and F12 there. The comparison is on plain keys, so Shift+F7 is left as
        // written.
        if (s_state_menu_defaults && id == kKeys_Load + 6 && code == KeyCode(SDLK_F7))
          code = KeyCode(SDLK_F11);
        else if (s_state_menu_defaults && id == kKeys_Load + 7 && code == KeyCode(SDLK_F8))
          code = KeyCode(SDLK_F12);
        // The replacement works at once for this run; the flag lets WriteConfigMigrations and
        // FillCfgRows carry it into the file later.
        if (IsOldVolumeKey(id, key, mods)) {
          code = KeyCode(id == kKeys_VolumeUp ? SDLK_KP_PLUS : SDLK_KP_MINUS);
          s_keymap_migrated = true;
        }
        if (code == 0 || !KeyMapHash_Add(code, (uint16_t)id))
          fprintf(stderr, "Duplicate key: '%s'\n", item);
      }
    }
    // The id stays put for single-command rows and for "Null". A key listed under "Null" is stored
    // with command 0, which lookups report as unbound, and it blocks a default for the same key
    // added afterwards.
    if (r.count != 1 && r.id != 0) id++;
  }
}

// ---------------------------------------------------------------------------
// Gamepad table: 8 players x 17 button chains; entries with more modifier
// buttons come first in a chain.

struct JoymapEnt {
  // Bit set of button numbers that have to be held; other held buttons do not matter.
  uint32_t modifiers;
  uint16_t cmd;
  uint16_t next;
};

// One bit per player whose Controls row was read. Such a player gets no default buttons.
static uint8_t has_assigned_joypad_controls;
static JoymapEnt *joymap_ents;
static int joymap_size;
static int s_joymap_capacity;
// Chain heads at kGamepadButtonCount * player + button, holding entry indexes from 1 like the key
// table.
static uint16_t joymap_first[8 * kGamepadButtonCount];

// Parallel to kGamepadKeyIds. The order matters because the first name that begins the text wins:
// "Back" has to come before "B", or "Back" would match as "B" with "ack" left over.
static const char *const kGamepadKeyNames[] = {
    "Back", "Guide", "Start", "L3", "R3", "L1", "R1", "DpadUp", "DpadDown", "DpadLeft",
    "DpadRight", "L2", "R2", "Lb", "Rb", "A", "B", "X", "Y",
};
// Button number for the name at the same position. L1 and Lb share 9, R1 and Rb share 10.
static const uint8_t kGamepadKeyIds[] = {
    4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 9, 10, 0, 1, 2, 3,
};
// Button numbers, in the order Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R. The face
// buttons are crossed by position: game button A sits on pad button 1 (B), and B on pad button 0
// (A).
static const uint8_t kDefaultGamepadCmds[12] = {
    11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10,
};

// Inserts an entry into its chain by falling number of modifiers, so that "L1+A" is tried before
// plain "A". Among entries with equally many modifiers the newest goes first and therefore wins
// when both fit.
static void JoymapAdd(int chain, uint32_t modifiers, uint16_t cmd) {
  if (joymap_size == s_joymap_capacity) {
    // Checked only when the array is full, which limits the table to 1024 entries.
    if (joymap_size > 1000) Die("Too many joypad keys");
    JoymapEnt *grown =
        (JoymapEnt *)realloc(joymap_ents, (size_t)(s_joymap_capacity + 64) * sizeof(JoymapEnt));
    if (!grown) Die("realloc failure");
    joymap_ents = grown;
    s_joymap_capacity += 64;
  }
  int bits = __builtin_popcount(modifiers);
  // Taken after the growth above, because from the second step on it may point into the array that
  // realloc moves.
  uint16_t *link = &joymap_first[chain];
  while (*link && __builtin_popcount(joymap_ents[*link - 1].modifiers) > bits)
    link = &joymap_ents[*link - 1].next;
  JoymapEnt *e = &joymap_ents[joymap_size++];
  e->modifiers = modifiers;
  e->cmd = cmd;
  e->next = *link;
  *link = (uint16_t)joymap_size;
}

// Clears the per-player bits as well, so the next AddDefaultGamepadControls fills the seats in use
// again.
void ConfigClearGamepadMap() {
  free(joymap_ents);
  joymap_ents = nullptr;
  joymap_size = 0;
  s_joymap_capacity = 0;
  memset(joymap_first, 0, sizeof(joymap_first));
  has_assigned_joypad_controls = 0;
}

// The ids of players 3 to 8 do not follow on from player 2, as other commands lie between. Index 0
// gives 1, index 1 gives 13, and index 4 gives 81 + 24 = 105.
static int FirstPadId(int player) {
  return player == 0 ? kKeys_Controls : player == 1 ? kKeys_ControlsP2
                                                    : kKeys_ControlsP3 + 12 * (player - 2);
}

// Gives the standard layout to each seat in use whose Controls row was not read. A row that was
// read but left empty still counts, which is how a file can turn a pad's buttons off.
void AddDefaultGamepadControls() {
  for (int p = 0; p < s_pad_seats; p++) {
    if (has_assigned_joypad_controls & (1 << p)) continue;
    for (int k = 0; k < 12; k++)
      JoymapAdd(kGamepadButtonCount * p + kDefaultGamepadCmds[k], 0, (uint16_t)(FirstPadId(p) + k));
  }
}

// `chain` joins player and button as in joymap_first. The first entry whose modifiers are all in
// `held` wins, and the chain's order makes that the most specific one. Returns 0 when nothing fits
// or the chain is out of range.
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
  // Each name followed by '+' becomes a modifier and the last name is the trigger. "L1+R1+A" gives
  // modifiers 0x600 (bits 9 and 10) and button 0. The outputs are written only on success.
  uint32_t mods = 0;
  const char *s = item;
  for (;;) {
    int b = MatchGamepadButton(s, &s);
    if (b < 0) return false;
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '+') {
      mods |= 1u << b;
      s++;
      continue;
    }
    // Text left after a name makes the item invalid, so "Ax" is not taken as "A".
    if (*s) return false;
    *button = b;
    *modifiers = mods;
    return true;
  }
}

// Binds a [GamepadMap] button list to row `row`.
static void ParseGamepadList(int row, char *value) {
  const KeyNameId &r = kKeyNameId[row];
  int player = 0;
  // The row's id tells the player: ids 1 to 24 cover the first two, and ControlsP4 (93) gives (93
  // - 81) / 12 + 2 = 3. Rows for other commands stay with player index 0, so they are bound on the
  // first pad only.
  if (r.id >= kKeys_Controls && r.id <= kKeys_ControlsP2_Last) {
    player = (r.id - 1) / 12;
    has_assigned_joypad_controls |= (uint8_t)(1 << player);
  } else if (r.id >= kKeys_ControlsP3 && r.id <= kKeys_ControlsP8_Last) {
    player = (r.id - kKeys_ControlsP3) / 12 + 2;
    has_assigned_joypad_controls |= (uint8_t)(1 << player);
  }
  int id = r.id;
  int limit = r.count == 1 ? 1 : r.count;
  char *cursor = value;
  for (int n = 0; cursor && n < limit; n++) {
    // As with key lists, an empty item binds nothing but still moves on to the next command.
    char *item = NextDelim(&cursor, ',');
    if (*item) {
      int button;
      uint32_t modifiers;
      if (ParseGamepadItem(item, &button, &modifiers))
        JoymapAdd(kGamepadButtonCount * player + button, modifiers, (uint16_t)id);
      else
        fprintf(stderr, "Unknown gamepad button: '%s'\n", item);
    }
    if (id != 0) id++;
  }
}

bool ConfigKeyMapMigrated() { return s_keymap_migrated; }

// Moves the default keys of four commands and makes ParseKeyList shift F7 and F8 in load lists.
// Bindings already in the table are not changed, so call it before the configuration is read.
void ConfigUseStateMenuDefaults() {
  s_state_menu_defaults = true;
  kDefaultKbdControls[kKeys_Load + 6] = KeyCode(SDLK_F11);
  kDefaultKbdControls[kKeys_Load + 7] = KeyCode(SDLK_F12);
  kDefaultKbdControls[kKeys_SaveStateMenu] = KeyCode(SDLK_F7);
  kDefaultKbdControls[kKeys_Rewind] = KeyCode(SDLK_F8);
}

// Gives OpenLauncher Ctrl+L as its default. It takes effect when defaults are next added, and not
// if the file names that row.
void ConfigUseInGameLauncherDefaults() {
  kDefaultKbdControls[kKeys_OpenLauncher] = KeyCode(SDLK_l, kKeyMod_Ctrl);
}

// ---------------------------------------------------------------------------
// Reading

bool ConfigDeadzoneMigrated() { return s_deadzone_migrated; }

// Out-of-range counts are pulled to the nearest limit: 1 becomes 2 and 12 becomes 8.
void ConfigSetPadSeats(int n) { s_pad_seats = n < 2 ? 2 : n > 8 ? 8 : n; }

int ConfigPadSeats() { return s_pad_seats; }

bool ConfigHasPlayerSource(int p) { return p >= 0 && p < 8 && s_player_src_seen[p]; }

void ConfigEnableRewindKeys() { s_rewind_keys = true; }

static void ResetConfigValues();

void ConfigReleaseFileTexts() {
  // Shader is not among the values this resets, so it has to be cleared separately before the
  // texts it may point into are freed.
  ResetConfigValues();
  g_config.Shader = nullptr;  // the one field pointing into a text
  for (size_t i = 0; i < s_text_count; i++) free(s_texts[i]);
  free(s_texts);
  s_texts = nullptr;
  s_text_count = 0;
}

// Sets the values that hold when the file leaves a key out. Fields not listed, such as Shader,
// WindowSize and WindowScale, keep what they had before.
static void ResetConfigValues() {
  g_config.DisplayAspect = 0;
  g_config.EnableAudio = true;
  g_config.AudioFreq = 32040;
  g_config.AudioChannels = 2;
  g_config.AudioSamples = 512;
  g_config.SkipLauncher = false;
  // -1 stands for "not given by the file", distinct from the 0 and 1 that a valid key stores.
  // ScreenStyle below uses -1 in the same way.
  g_config.CoverageCapture = -1;
  g_config.VSync = 1;
  g_config.Enabled = true;
  g_config.Depth = 60;
  g_config.Interval = 6;
  g_config.Volume = 100;
  for (int i = 0; i < 8; i++) {
    g_config.EnableGamepad[i] = i < 2;
    g_config.SourceP[i] = i == 0 ? 1 : 0;
  }
  g_config.GamepadDeadzone = 3277;
  g_config.ScreenStyle = -1;
  memset(s_player_src_seen, 0, sizeof(s_player_src_seen));
}

// Reads leading digits and ignores the rest; text without a number gives 0, so callers cannot tell
// it from a written 0.
static int32_t ParseInt(const char *value) { return (int32_t)strtol(value, nullptr, 10); }

// Cuts a text that is too long for the field and still terminates it.
static void CopyText(char *dst, size_t size, const char *src) {
  snprintf(dst, size, "%s", src);
}

// "Name" followed by exactly one digit 1..8: the player index 0..7, or -1.
static int PlayerKeyIndex(const char *key, const char *name) {
  const char *rest = StringStartsWithNoCase(key, name);
  // Testing rest[1] keeps longer numbers out: "EnableGamepad3" gives 2, while "EnableGamepad10"
  // gives -1.
  if (!rest || rest[0] < '1' || rest[0] > '8' || rest[1] != 0) return -1;
  return rest[0] - '1';
}

static bool ParseVSync(const char *value) {
  // Checked ahead of ParseBool because the result has three states: 0 off, 1 on, 2 adaptive. A
  // value neither accepts leaves the setting as it was.
  if (StringEqualsNoCase(value, "adaptive") || strcmp(value, "2") == 0) {
    g_config.VSync = 2;
    return true;
  }
  bool on;
  if (!ParseBool(value, &on)) return false;
  g_config.VSync = on ? 1 : 0;
  return true;
}

static bool ParseWindowSize(const char *value) {
  if (StringEqualsNoCase(value, "Auto")) {
    // 0 by 0 stands for the automatic size.
    g_config.WindowSize.width = 0;
    g_config.WindowSize.height = 0;
    return true;
  }
  char *end;
  long w = strtol(value, &end, 10);
  if (end == value || *end != 'x') return false;
  const char *second = end + 1;
  long h = strtol(second, &end, 10);
  if (end == second) return false;
  // Both numbers are stored only once both were read, so "640x" changes nothing. The separator has
  // to be a lower-case x directly after the width.
  g_config.WindowSize.width = (int32_t)w;
  g_config.WindowSize.height = (int32_t)h;
  return true;
}

static bool ParseDisplayAspect(const char *value) {
  // The stored numbers are the positions in FillCfgRows' kAspect, so a change here has to be made
  // there too. Old spellings are accepted on reading, and the writer uses just the ratio form.
  static const struct { const char *word; uint8_t v; } kWords[] = {
      {"4:3", 0}, {"CRT", 0}, {"0", 0}, {"8:7", 1}, {"SquarePixels", 1}, {"1", 1},
      {"1:1", 2}, {"SquareFrame", 2}, {"2", 2},
  };
  for (const auto &w : kWords) {
    if (StringEqualsNoCase(value, w.word)) {
      g_config.DisplayAspect = w.v;
      return true;
    }
  }
  return false;
}

// Applies one key of a section. Zero means refused, which makes ReadConfigFileAt print a message.
// Sections that end in `return 1` accept unknown keys quietly. Keys compare without case. `value`
// is writable because the list parsers cut it in place.
int HandleIniConfig(int section, const char *key, char *value) {
  auto is = [key](const char *name) { return StringEqualsNoCase(key, name); };
  switch (section) {
    case kIniSection_KeyMap: {
      int row = FindKeyNameRow(key);
      if (row < 0) return 0;
      ParseKeyList(row, value);
      return 1;
    }
    case kIniSection_Graphics:
      if (is("FrameBlend")) return ParseBool(value, &g_config.FrameBlend);
      if (is("NewRenderer")) return ParseBool(value, &g_config.NewRenderer);
      if (is("ScreenStyle")) {
        // "raw", "crt", "composite" or "trinitron", any case.
        char lower[16];
        // Copies at most 15 characters. A longer value leaves value[n] non-zero and is refused, so
        // it cannot match through its first letters alone.
        size_t n = 0;
        for (; value[n] && n + 1 < sizeof lower; n++)
          lower[n] = (char)(value[n] >= 'A' && value[n] <= 'Z' ? value[n] + 32 : value[n]);
        lower[n] = 0;
        int style;
        if (value[n] || !snes_color_lut_kind_from_name(lower, &style)) return 0;
        g_config.ScreenStyle = style;
        return 1;
      }
      if (is("IgnoreAspectRatio")) return ParseBool(value, &g_config.IgnoreAspectRatio);
      if (is("LinearFiltering")) return ParseBool(value, &g_config.LinearFiltering);
      if (is("IntegerScale")) return ParseBool(value, &g_config.IntegerScale);
      if (is("NoSpriteLimits")) return ParseBool(value, &g_config.NoSpriteLimits);
      if (is("Widescreen")) return ParseBool(value, &g_config.Widescreen);
      if (is("VSync")) return ParseVSync(value);
      if (is("Renderer")) {
        CopyText(g_config.Renderer, sizeof(g_config.Renderer), value);
        return 1;
      }
      if (is("WindowSize")) return ParseWindowSize(value);
      if (is("DisplayAspect")) return ParseDisplayAspect(value);
      if (is("Fullscreen")) {
        g_config.Fullscreen = (uint8_t)ParseInt(value);
        return 1;
      }
      if (is("WindowScale")) {
        g_config.WindowScale = (uint8_t)ParseInt(value);
        return 1;
      }
      if (is("OutputMethod")) {
        g_config.OutputMethod = StringEqualsNoCase(value, "SDL-Software") ? 1
                                : StringEqualsNoCase(value, "OpenGL")     ? 2
                                                                          : 0;
        return 1;
      }
      if (is("Shader")) {
        // Stores the pointer and not a copy. ReadConfigFileAt notices that and keeps the whole
        // file text alive.
        g_config.Shader = *value ? value : nullptr;
        return 1;
      }
      return 0;
    case kIniSection_Video:
      if (is("FrameBlend")) return ParseBool(value, &g_config.FrameBlend);
      if (is("Vsync")) return ParseVSync(value);
      if (is("Renderer")) {
        CopyText(g_config.Renderer, sizeof(g_config.Renderer), value);
        return 1;
      }
      if (is("RunAhead")) {
        g_config.RunAhead = ParseInt(value);
        return 1;
      }
      if (is("LinearFilter")) return ParseBool(value, &g_config.LinearFiltering);
      return 1;
    case kIniSection_Sound:
      if (is("Volume")) {
        long v = strtol(value, nullptr, 10);
        // Limited to 0..100, so 150 becomes 100 and -5 becomes 0.
        g_config.Volume = v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
        return 1;
      }
      if (is("EnableAudio")) return ParseBool(value, &g_config.EnableAudio);
      if (is("AudioFreq")) {
        g_config.AudioFreq = (uint16_t)ParseInt(value);
        return 1;
      }
      if (is("AudioSamples")) {
        g_config.AudioSamples = (uint16_t)ParseInt(value);
        return 1;
      }
      if (is("AudioChannels")) {
        g_config.AudioChannels = (uint8_t)ParseInt(value);
        return 1;
      }
      return 0;
    case kIniSection_General: {
      if (is("RunAhead")) {
        g_config.RunAhead = ParseInt(value);
        return 1;
      }
      if (is("Autosave")) {
        g_config.Autosave = ParseInt(value) != 0;
        return 1;
      }
      if (is("DisplayPerfInTitle")) return ParseBool(value, &g_config.DisplayPerfInTitle);
      if (is("DisableFrameDelay")) return ParseBool(value, &g_config.DisableFrameDelay);
      if (is("SkipLauncher")) return ParseBool(value, &g_config.SkipLauncher);
      if (is("EnableReferenceOracle")) {
        // The value is checked and then dropped. The key is still accepted in a file, but no
        // setting follows from it.
        bool unused;
        return ParseBool(value, &unused);
      }
      return 0;
    }
    case kIniSection_Features:
      return 0;
    case kIniSection_GamepadMap: {
      // Handles the numbered keys before the row lookup below, which knows only command names.
      int p = PlayerKeyIndex(key, "EnableGamepad");
      if (p >= 0) return ParseBool(value, &g_config.EnableGamepad[p]);
      if (is("GamepadDeadzone")) {
        int32_t v = ParseInt(value);
        // 10000 (30%) was the old default; 3277 (10%) replaces it.
        if (v == 10000) {
          // Only the exact old default is replaced, so another value the player chose stays. The
          // flag allows WriteConfigMigrations to correct the file.
          v = 3277;
          s_deadzone_migrated = true;
        }
        g_config.GamepadDeadzone = v;
        return 1;
      }
      int row = FindKeyNameRow(key);
      if (row < 0) return 0;
      ParseGamepadList(row, value);
      return 1;
    }
    case kIniSection_Netplay:
      if (is("PlayerName")) {
        CopyText(g_config.PlayerName, sizeof(g_config.PlayerName), value);
        return 1;
      }
      return 0;
    case kIniSection_Controller: {
      if (is("RewindGesture")) {
        CopyText(g_config.RewindGesture, sizeof(g_config.RewindGesture), value);
        return 1;
      }
      if (is("LauncherGesture")) {
        CopyText(g_config.LauncherGesture, sizeof(g_config.LauncherGesture), value);
        return 1;
      }
      int p = PlayerKeyIndex(key, "SourceP");
      if (p >= 0) {
        long v = strtol(value, nullptr, 10);
        // A source outside 0..2 is refused before anything is stored, and the player then does not
        // count as having one.
        if (v < 0 || v > 2) return 0;
        g_config.SourceP[p] = (int32_t)v;
        s_player_src_seen[p] = true;
      }
      return 1;
    }
    case kIniSection_ControllerProfile:
      return 1;
    case kIniSection_Rewind:
      if (is("Enabled")) return ParseBool(value, &g_config.Enabled);
      if (is("Depth")) {
        g_config.Depth = ParseInt(value);
        return 1;
      }
      if (is("Interval")) {
        g_config.Interval = ParseInt(value);
        return 1;
      }
      return 1;
    case kIniSection_Diagnostics:
      if (is("ExposeCoverageMod")) return ParseBool(value, &g_config.ExposeCoverageMod);
      if (is("CoverageCapture")) {
        bool on;
        // An unreadable value returns before the store, leaving the "not given" state of -1.
        if (!ParseBool(value, &on)) return 0;
        g_config.CoverageCapture = on ? 1 : 0;
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// Two headers may lead to one section: [Emulation] is read with the same keys as [Video].
static const struct { const char *header; int section; } kSectionHeaders[] = {
    {"[KeyMap]", kIniSection_KeyMap},       {"[Graphics]", kIniSection_Graphics},
    {"[Sound]", kIniSection_Sound},         {"[General]", kIniSection_General},
    {"[Features]", kIniSection_Features},   {"[GamepadMap]", kIniSection_GamepadMap},
    {"[Netplay]", kIniSection_Netplay},     {"[Controller]", kIniSection_Controller},
    {"[Video]", kIniSection_Video},         {"[Emulation]", kIniSection_Video},
    {"[Rewind]", kIniSection_Rewind},       {"[Diagnostics]", kIniSection_Diagnostics},
};

// Section number of a header line, or -1.
static int LookupSection(const char *line) {
  for (const auto &h : kSectionHeaders)
    if (StringEqualsNoCase(line, h.header)) return h.section;
  // Any header that begins this way is accepted, for instance "[Controller.one]". HandleIniConfig
  // takes the keys under it without using them.
  if (StringStartsWithNoCase(line, "[Controller.")) return kIniSection_ControllerProfile;
  return -1;
}

// Keys before the first header are each reported. Keys under an unknown header are skipped
// quietly, since the header already got its message.
enum { kNoSection = -2, kInvalidSection = -1 };

// The files of the include chain being read (top first) by identity, and
// what the current read has taken so far.
struct ConfigFileId {
  // Device and inode name the file itself, so a loop is found even when links or different path
  // spellings hide it.
  dev_t dev;
  ino_t ino;
};
// Entry d is the file open at include depth d. Entries below the current depth are its ancestors;
// those above are left over from finished includes.
static ConfigFileId s_include_chain[kConfigMaxIncludeDepth + 1];
static int s_files_read;
// Bytes taken by this read so far. It stays at or below kConfigMaxBytesRead, so the subtractions
// from that limit cannot wrap.
static size_t s_bytes_read;
static bool s_read_limit_hit;  // said once; later files of the read are skipped quietly

// Refused means the reader has already said why, or said it once for the whole read. Unreadable
// leaves the message to the caller.
enum ConfigReadResult { kConfigRead, kConfigUnreadable, kConfigRefused };

// Reads one file and, by recursion, the files it includes. The totals start over at depth 0, so
// the limits count for a whole include tree and not for each file.
static ConfigReadResult ReadConfigFileAt(const char *path, int depth) {
  if (depth == 0) {
    s_files_read = 0;
    s_bytes_read = 0;
    s_read_limit_hit = false;
  }
  // Only regular files: a FIFO or a device would block or never end.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return kConfigUnreadable;
  // Looks at ancestors only. A file may therefore be included twice side by side, and each time
  // counts towards the limits.
  for (int i = 0; i < depth; i++) {
    if (s_include_chain[i].dev == st.st_dev && s_include_chain[i].ino == st.st_ino) {
      fprintf(stderr, "Warning: Not including %s: it is already being read (include loop)\n", path);
      return kConfigRefused;
    }
  }
  if (s_read_limit_hit) return kConfigRefused;
  if (s_files_read >= kConfigMaxFilesRead) {
    fprintf(stderr, "Warning: Not reading %s: more than %d configuration files in one read\n", path,
            kConfigMaxFilesRead);
    s_read_limit_hit = true;
    return kConfigRefused;
  }
  size_t length = 0;
  char *text = nullptr;
  // The size is checked before reading so that a file over the limit is not loaded. ReadWholeFile
  // applies its own limit per file as well.
  if ((uint64_t)st.st_size <= kConfigMaxBytesRead - s_bytes_read) {
    text = (char *)ReadWholeFile(path, &length);
    if (!text) return kConfigUnreadable;
  }
  if (!text || length > kConfigMaxBytesRead - s_bytes_read) {  // too big, or grew since the stat
    free(text);
    fprintf(stderr, "Warning: Not reading %s: the configuration files of one read would pass %zu bytes\n", path,
            kConfigMaxBytesRead);
    s_read_limit_hit = true;
    return kConfigRefused;
  }
  s_files_read++;
  s_bytes_read += length;
  // Recorded before the lines are parsed, because an include among them compares itself with this
  // entry.
  s_include_chain[depth] = {st.st_dev, st.st_ino};

  // Local to each file: an included file must open its own section, and the including file goes on
  // in the section it was in.
  int section = kNoSection;
  int lineno = 0;
  char *cursor = text;
  while (cursor) {
    char *line = NextLineStripComments(&cursor);
    lineno++;
    if (!*line) continue;
    if (line[0] == '[') {
      section = LookupSection(line);
      if (section < 0) {
        fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, lineno, line);
        section = kInvalidSection;
      }
      continue;
    }
    if (line[0] == '!') {
      if (const char *rest = SkipPrefix(line + 1, "include ")) {
        // Turns the const pointer that SkipPrefix returned back into a writable one, since cutting
        // the name writes a terminator into the line.
        char *name_cursor = line + (rest - line);
        char *name = NextPossiblyQuotedString(&name_cursor);
        // The name is taken relative to the including file: "b.ini" named in "cfg/a.ini" opens
        // "cfg/b.ini".
        char *resolved = ReplaceFilenameWithNewPath(path, name);
        if (!resolved) Die("malloc failed");
        // At the depth limit the file is not opened at all and gets the same message. A refused
        // file gets no second message here.
        if (depth >= kConfigMaxIncludeDepth || ReadConfigFileAt(resolved, depth + 1) == kConfigUnreadable)
          fprintf(stderr, "Warning: Unable to read %s\n", resolved);
        free(resolved);
        continue;
      }
    }
    if (section == kNoSection) {
      fprintf(stderr, "%s:%d: Expecting [section]\n", path, lineno);
      continue;
    }
    // From here on `line` is just the key, because the split ended it before the '='. This runs
    // ahead of the section test, so a line without '=' is reported under an unknown header as
    // well.
    char *value = SplitKeyValue(line);
    if (!value) {
      fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, lineno);
      continue;
    }
    if (section == kInvalidSection) continue;
    if (!HandleIniConfig(section, line, value))
      fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, lineno, line);
  }
  // Compared as integers, since Shader may point into another text altogether. The text is kept
  // only if Shader points into it once all lines are read; a Shader line that a later one replaced
  // does not hold it.
  const uintptr_t shader = (uintptr_t)g_config.Shader;
  if (shader >= (uintptr_t)text && shader <= (uintptr_t)text + length)
    RetainText(text);
  else
    free(text);
  return kConfigRead;
}

// A refused file counts as not read, the same as an unreadable one.
int ParseOneConfigFile(const char *path, int depth) { return ReadConfigFileAt(path, depth) == kConfigRead; }

static void ReadTopConfigFile(const char *file) {
  // The defaults below are added even when the file cannot be read, so the program still has
  // working keys and buttons.
  if (!ParseOneConfigFile(file, 0)) fprintf(stderr, "Warning: Unable to read config file %s\n", file);
  AddDefaultKeyBindings();
  AddDefaultGamepadControls();
}

void ParseConfigFile(const char *path) {
  // Only values are reset. The binding tables are not emptied here, so bindings from earlier reads
  // stay unless the two ConfigClear functions ran first.
  ResetConfigValues();
  ReadTopConfigFile(path ? path : "config.ini");
}

// Nothing is reset, so the overlay changes just the keys it contains and the values of the main
// file stand for the rest.
void ParseConfigOverlayFile(const char *path) { ReadTopConfigFile(path ? path : "config.local.ini"); }

// Feeds the lines of one section of `path` and of "config.local.ini" to
// HandleIniConfig again; no includes, no messages, only regular files
// within the read bound.
static void ReloadSection(const char *path, const char *header, int section) {
  // The main file comes first, the local one second, matching the order in which the two are
  // loaded at the start.
  const char *files[2] = {path ? path : "config.ini", "config.local.ini"};
  for (const char *file : files) {
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > kConfigMaxBytesRead) continue;
    char *text = (char *)ReadWholeFile(file, nullptr);
    if (!text) continue;
    bool counting = false;
    char *cursor = text;
    while (cursor) {
      char *line = NextLineStripComments(&cursor);
      if (line[0] == '[') {
        counting = StringEqualsNoCase(line, header);
        continue;
      }
      if (!counting) continue;
      char *value = SplitKeyValue(line);
      if (!value) continue;
      // These keys hold settings and not bindings. Skipping them leaves their current values in
      // g_config when the button map is reloaded.
      if (section == kIniSection_GamepadMap &&
          (StringEqualsNoCase(line, "EnableGamepad1") || StringEqualsNoCase(line, "EnableGamepad2") ||
           StringEqualsNoCase(line, "GamepadDeadzone")))
        continue;
      HandleIniConfig(section, line, value);
    }
    // Freeing is possible because neither reloadable section stores a pointer into the text.
    free(text);
  }
}

// The order counts: clearing forgets the named rows, the files name them again, and then defaults
// fill only the rows that were not named.
void ConfigReloadKeyMap(const char *path) {
  ConfigClearKeyMap();
  ReloadSection(path, "[KeyMap]", kIniSection_KeyMap);
  AddDefaultKeyBindings();
}

// Works as ConfigReloadKeyMap does, for the button chains and the per-player bits.
void ConfigReloadGamepadMap(const char *path) {
  ConfigClearGamepadMap();
  ReloadSection(path, "[GamepadMap]", kIniSection_GamepadMap);
  AddDefaultGamepadControls();
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct CfgRow {
  const char *section;
  const char *key;
  // Heap text owned by the row; RewriteConfigFile frees it. It stays null for rows that were not
  // set.
  char *value;
  // True once the row is written, and also for a row that must not be written. Either way the
  // builder passes over it and leaves matching lines as they are.
  bool done;
};

struct CfgBuf {
  // Null until the first non-empty append, which WriteConfigText allows for.
  char *data;
  size_t size;
  size_t capacity;
};

}  // namespace

// The settings the writer owns. Keys missing from the file are added in this order. FillCfgRows
// has to set each row or mark it done, or it would be written with an empty value.
static const struct { const char *section, *key; } kCfgRows[] = {
    {"Graphics", "WindowScale"},     {"Graphics", "Fullscreen"},   {"Graphics", "DisplayAspect"},
    {"Graphics", "OutputMethod"},    {"Graphics", "LinearFiltering"},
    {"Graphics", "IntegerScale"},    {"Graphics", "Shader"},       {"Graphics", "Widescreen"},
    {"Sound", "EnableAudio"},        {"Sound", "AudioFreq"},
    {"GamepadMap", "EnableGamepad1"}, {"GamepadMap", "EnableGamepad2"},
    {"General", "SkipLauncher"},     {"GamepadMap", "GamepadDeadzone"},
    {"Netplay", "PlayerName"},       {"Graphics", "FrameBlend"},   {"Graphics", "VSync"},
    {"Graphics", "Renderer"},        {"General", "RunAhead"},      {"Sound", "Volume"},
    {"Controller", "SourceP1"},      {"Controller", "SourceP2"},
    {"GamepadMap", "EnableGamepad3"}, {"Controller", "SourceP3"},
    {"GamepadMap", "EnableGamepad4"}, {"Controller", "SourceP4"},
    {"GamepadMap", "EnableGamepad5"}, {"Controller", "SourceP5"},
    {"GamepadMap", "EnableGamepad6"}, {"Controller", "SourceP6"},
    {"GamepadMap", "EnableGamepad7"}, {"Controller", "SourceP7"},
    {"GamepadMap", "EnableGamepad8"}, {"Controller", "SourceP8"},
    {"Rewind", "Enabled"},           {"Rewind", "Depth"},          {"Rewind", "Interval"},
    {"KeyMap", "VolumeUp"},          {"KeyMap", "VolumeDown"},
};
static const int kCfgRowCount = (int)(sizeof(kCfgRows) / sizeof(kCfgRows[0]));

static CfgRow *CfgFind(CfgRow *rows, const char *section, const char *key) {
  for (int i = 0; i < kCfgRowCount; i++)
    if (StringEqualsNoCase(rows[i].section, section) && StringEqualsNoCase(rows[i].key, key))
      return &rows[i];
  // Reached only when a name in the code has no row in kCfgRows, so it stops the program rather
  // than dropping a setting.
  Die("WriteConfigFile: no kvs row for the requested key");
}

// Formats a row's value into new heap text, replacing an earlier one. The first vsnprintf only
// measures. The argument list has to be started again for the second, because the first has used
// it up.
__attribute__((format(printf, 4, 5)))
static void CfgSet(CfgRow *rows, const char *section, const char *key, const char *fmt, ...) {
  CfgRow *row = CfgFind(rows, section, key);
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) n = 0;
  char *value = (char *)malloc((size_t)n + 1);
  if (!value) Die("realloc failure");
  va_start(ap, fmt);
  vsnprintf(value, (size_t)n + 1, fmt, ap);
  va_end(ap);
  // A line break inside a value would start a line of its own in the file.
  value[strcspn(value, "\r\n")] = 0;
  free(row->value);
  row->value = value;
}

static void CfgMarkDone(CfgRow *rows, const char *section, const char *key) {
  CfgFind(rows, section, key)->done = true;
}

static void CfgBuf_Append(CfgBuf *buf, const char *data, size_t length) {
  // An empty line appends nothing; the buffer may not exist yet.
  if (length == 0) return;
  if (buf->size + length > buf->capacity) {
    // Grows by half plus 256, or to the needed size if larger: 0, 256, 640 for small appends.
    size_t cap = buf->capacity + buf->capacity / 2 + 256;
    if (cap < buf->size + length) cap = buf->size + length;
    char *grown = (char *)realloc(buf->data, cap);
    if (!grown) Die("realloc failure");
    buf->data = grown;
    buf->capacity = cap;
  }
  memcpy(buf->data + buf->size, data, length);
  buf->size += length;
}

static void CfgBuf_AppendStr(CfgBuf *buf, const char *s) { CfgBuf_Append(buf, s, strlen(s)); }

// Ends a last line that had no line break before anything is added after it.
static void CfgBuf_StartLine(CfgBuf *buf, const char *eol) {
  if (buf->size && buf->data[buf->size - 1] != '\n') CfgBuf_AppendStr(buf, eol);
}

// Writes "key = value" and marks the row done, so it appears once. A length of 0 means the
// replaced line was the last one and had no line end, and then none is added either.
static void CfgBuf_EmitKV(CfgBuf *buf, CfgRow *row, const char *eol, size_t eol_length) {
  CfgBuf_StartLine(buf, eol_length ? eol : "\n");
  CfgBuf_AppendStr(buf, row->key);
  CfgBuf_AppendStr(buf, " = ");
  CfgBuf_AppendStr(buf, row->value ? row->value : "");
  CfgBuf_Append(buf, eol, eol_length);
  row->done = true;
}

// Called when a section ends, to add the keys it did not contain. Rows already replaced in place
// are done and are skipped.
static void CfgEmitSectionRest(CfgBuf *buf, CfgRow *rows, const char *section, const char *eol) {
  for (int i = 0; i < kCfgRowCount; i++)
    if (!rows[i].done && StringEqualsNoCase(rows[i].section, section))
      CfgBuf_EmitKV(buf, &rows[i], eol, strlen(eol));
}

static inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when the line (optionally commented out with one '#', unless
// `active_only`) sets `key`.
static bool LineSetsKey(const char *p, const char *end, const char *key, bool active_only = false) {
  while (p < end && IsBlank(*p)) p++;
  // A commented-out line such as "# Volume = 100" counts as setting the key unless active_only is
  // given. Only one '#' is skipped.
  if (p < end && *p == '#') {
    if (active_only) return false;
    p++;
  }
  while (p < end && IsBlank(*p)) p++;
  size_t n = strlen(key);
  if ((size_t)(end - p) < n || strncasecmp(p, key, n) != 0) return false;
  p += n;
  while (p < end && IsBlank(*p)) p++;
  // Requiring '=' after the name keeps a key from matching a longer one that starts with it, such
  // as "Shader" against "ShaderPath = x".
  return p < end && *p == '=';
}

static void FillCfgRows(CfgRow *rows) {
  static const char *const kAspect[3] = {"4:3", "8:7", "1:1"};
  static const char *const kOutput[3] = {"SDL", "SDL-Software", "OpenGL"};
  const HostConfig &c = g_config;
  // 0 means the scale was not set, and is written as the default of 3.
  CfgSet(rows, "Graphics", "WindowScale", "%d", c.WindowScale ? c.WindowScale : 3);
  CfgSet(rows, "Graphics", "Fullscreen", "%d", c.Fullscreen);
  // Numbers without a name fall back to entry 0, which keeps the table access in bounds. The next
  // line does the same for the output method.
  CfgSet(rows, "Graphics", "DisplayAspect", "%s", kAspect[c.DisplayAspect < 3 ? c.DisplayAspect : 0]);
  CfgSet(rows, "Graphics", "OutputMethod", "%s", kOutput[c.OutputMethod < 3 ? c.OutputMethod : 0]);
  CfgSet(rows, "Graphics", "LinearFiltering", "%d", c.LinearFiltering ? 1 : 0);
  CfgSet(rows, "Graphics", "IntegerScale", "%d", c.IntegerScale ? 1 : 0);
  // A missing shader is written as an empty value, which HandleIniConfig turns back into null.
  CfgSet(rows, "Graphics", "Shader", "%s", c.Shader ? c.Shader : "");
  CfgSet(rows, "Graphics", "Widescreen", "%d", c.Widescreen ? 1 : 0);
  CfgSet(rows, "Sound", "EnableAudio", "%d", c.EnableAudio ? 1 : 0);
  CfgSet(rows, "Sound", "AudioFreq", "%d", c.AudioFreq);
  CfgSet(rows, "GamepadMap", "EnableGamepad1", "%s", c.EnableGamepad[0] ? "true" : "false");
  CfgSet(rows, "GamepadMap", "EnableGamepad2", "%s", c.EnableGamepad[1] ? "true" : "false");
  CfgSet(rows, "General", "SkipLauncher", "%d", c.SkipLauncher ? 1 : 0);
  CfgSet(rows, "GamepadMap", "GamepadDeadzone", "%d", c.GamepadDeadzone);
  CfgSet(rows, "Netplay", "PlayerName", "%s", c.PlayerName);
  CfgSet(rows, "Graphics", "FrameBlend", "%d", c.FrameBlend ? 1 : 0);
  CfgSet(rows, "Graphics", "VSync", "%s", c.VSync == 0 ? "0" : c.VSync == 2 ? "adaptive" : "1");
  CfgSet(rows, "Graphics", "Renderer", "%s", c.Renderer[0] ? c.Renderer : "auto");
  CfgSet(rows, "General", "RunAhead", "%d", c.RunAhead);
  CfgSet(rows, "Sound", "Volume", "%d", c.Volume);
  CfgSet(rows, "Controller", "SourceP1", "%d", c.SourceP[0]);
  CfgSet(rows, "Controller", "SourceP2", "%d", c.SourceP[1]);
  // Seats in use get real values. For the rest both rows are marked done, so nothing is added and
  // lines the player wrote for them stay.
  for (int p = 3; p <= 8; p++) {
    char pad_key[32], src_key[32];
    snprintf(pad_key, sizeof(pad_key), "EnableGamepad%d", p);
    snprintf(src_key, sizeof(src_key), "SourceP%d", p);
    if (p <= s_pad_seats) {
      CfgSet(rows, "GamepadMap", pad_key, "%s", c.EnableGamepad[p - 1] ? "true" : "false");
      CfgSet(rows, "Controller", src_key, "%d", c.SourceP[p - 1]);
    } else {
      CfgMarkDone(rows, "GamepadMap", pad_key);
      CfgMarkDone(rows, "Controller", src_key);
    }
  }
  if (s_rewind_keys) {
    CfgSet(rows, "Rewind", "Enabled", "%d", c.Enabled ? 1 : 0);
    CfgSet(rows, "Rewind", "Depth", "%d", c.Depth);
    CfgSet(rows, "Rewind", "Interval", "%d", c.Interval);
  } else {
    CfgMarkDone(rows, "Rewind", "Enabled");
    CfgMarkDone(rows, "Rewind", "Depth");
    CfgMarkDone(rows, "Rewind", "Interval");
  }
  // Key bindings otherwise belong to the player. The two volume rows are written only after a read
  // found the old bindings.
  if (s_keymap_migrated) {
    CfgSet(rows, "KeyMap", "VolumeUp", "%s", "Keypad +");
    CfgSet(rows, "KeyMap", "VolumeDown", "%s", "Keypad -");
  } else {
    CfgMarkDone(rows, "KeyMap", "VolumeUp");
    CfgMarkDone(rows, "KeyMap", "VolumeDown");
  }
}

// Builds the new file text from the old one. A full rewrite ends every line
// with LF, drops the MSU-1 lines and turns a commented-out key line into the
// active one; with `verbatim` only active key lines are replaced, every other
// line keeps its bytes and its own line end, and added lines take the file's
// first line end.
static void BuildConfigText(CfgBuf *out, CfgRow *rows, const char *text, size_t length, bool verbatim) {
  const char *eol = "\n";
  // CRLF is used for added lines when the first line ends that way. Replaced and copied lines
  // bring their own line end.
  if (verbatim && length) {
    const char *first_nl = (const char *)memchr(text, '\n', length);
    if (first_nl && first_nl > text && first_nl[-1] == '\r') eol = "\r\n";
  }
  char section[64] = "";
  size_t pos = 0;
  while (pos < length) {
    const char *b = text + pos;
    const char *nl = (const char *)memchr(b, '\n', length - pos);
    const char *next = nl ? nl + 1 : text + length;
    const char *e = nl ? nl : text + length;
    pos = (size_t)(next - text);
    // Leaves the CR out of the line's content. In verbatim mode it is still part of the line end
    // taken from `e`, so CRLF comes back unchanged.
    if (e > b && e[-1] == '\r') e--;
    // The line end a replaced or copied line gets.
    const char *line_eol = verbatim ? e : "\n";
    // 2 for CRLF, 1 for LF and 0 for a last line that has no line end.
    const size_t line_eol_length = verbatim ? (size_t)(next - e) : 1;

    const char *p = b;
    while (p < e && IsBlank(*p)) p++;
    if (p < e && *p == '[') {
      // Has to happen before the new header is copied, or the missing keys would land in the next
      // section.
      if (section[0]) CfgEmitSectionRest(out, rows, section, eol);
      const char *s = p + 1;
      size_t n = 0;
      while (s + n < e && s[n] != ']' && n < sizeof(section) - 1) n++;
      // Holds up to 63 characters of the name, without the brackets.
      memcpy(section, s, n);
      section[n] = 0;
    } else if (section[0]) {
      bool replaced = false;
      for (int i = 0; i < kCfgRowCount && !replaced; i++) {
        // Done rows are skipped, so lines for settings that are not being written are copied as
        // they stand.
        if (rows[i].done || !StringEqualsNoCase(rows[i].section, section)) continue;
        if (LineSetsKey(b, e, rows[i].key, verbatim)) {
          CfgBuf_EmitKV(out, &rows[i], line_eol, line_eol_length);
          replaced = true;
        }
      }
      if (replaced) continue;
      // MSU-1 settings are no longer kept.
      if (!verbatim && StringEqualsNoCase(section, "Sound") &&
          (LineSetsKey(b, e, "Msu1Enabled") || LineSetsKey(b, e, "Msu1Dir")))
        continue;
    }
    CfgBuf_Append(out, b, (size_t)(e - b));
    CfgBuf_Append(out, line_eol, line_eol_length);
  }
  // The last section has no following header to trigger this.
  if (section[0]) CfgEmitSectionRest(out, rows, section, eol);
  // What remains belongs to sections the file does not have. The first open row writes a blank
  // line and the header, and CfgEmitSectionRest then finishes all rows of that section, so each
  // header is added once.
  for (int i = 0; i < kCfgRowCount; i++) {
    if (rows[i].done) continue;
    CfgBuf_StartLine(out, eol);
    CfgBuf_AppendStr(out, eol);
    CfgBuf_AppendStr(out, "[");
    CfgBuf_AppendStr(out, rows[i].section);
    CfgBuf_AppendStr(out, "]");
    CfgBuf_AppendStr(out, eol);
    CfgEmitSectionRest(out, rows, rows[i].section, eol);
  }
}

// Reads the file as bytes; false (with the warning) when it is there but
// cannot be read, so the player's file is left alone. A missing file reads
// as empty.
static bool ReadConfigForRewrite(const char *file, std::vector<uint8_t> *old) {
  struct stat st;
  if (stat(file, &st) == 0 && !S_ISREG(st.st_mode)) {  // a FIFO would block the open
    fprintf(stderr, "Warning: unable to write config file %s\n", file);
    return false;
  }
  // Also fails for a file larger than the limit. The access test below then finds it present, and
  // the rewrite is given up instead of replacing it with a shortened text.
  if (platform_read_file(file, old, kTextFileCap)) return true;
  old->clear();
  if (access(file, F_OK) == 0) {
    fprintf(stderr, "Warning: unable to write config file %s\n", file);
    return false;
  }
  return true;
}

static bool WriteConfigText(const char *file, const char *data, size_t size) {
  // The buffer is still null when nothing was appended, and an empty text is passed in its place.
  if (platform_atomic_write(file, data ? data : "", size)) return true;
  fprintf(stderr, "Warning: unable to write config file %s\n", file);
  return false;
}

namespace {
struct CfgKeyRef {
  const char *section, *key;
};
}  // namespace

// Rewrites the file from g_config; `only` picks rows (null: every row the
// writer owns), `verbatim` as in BuildConfigText.
static bool RewriteConfigFile(const char *path, const CfgKeyRef *only, int only_count, bool verbatim) {
  const char *file = path ? path : "config.ini";
  std::vector<uint8_t> old;
  // Stopping here, before anything is built, leaves an existing file that could not be read as it
  // was.
  if (!ReadConfigForRewrite(file, &old)) return false;
  CfgRow rows[kCfgRowCount];
  for (int i = 0; i < kCfgRowCount; i++) rows[i] = {kCfgRows[i].section, kCfgRows[i].key, nullptr, false};
  FillCfgRows(rows);
  // Rows that were not asked for are marked done, which keeps their lines untouched. Rows
  // FillCfgRows had already excluded stay excluded even when they are chosen.
  if (only) {
    for (int i = 0; i < kCfgRowCount; i++) {
      bool chosen = false;
      for (int k = 0; k < only_count && !chosen; k++)
        chosen = StringEqualsNoCase(rows[i].section, only[k].section) && StringEqualsNoCase(rows[i].key, only[k].key);
      if (!chosen) rows[i].done = true;
    }
  }
  CfgBuf out = {nullptr, 0, 0};
  BuildConfigText(&out, rows, (const char *)old.data(), old.size(), verbatim);
  const bool written = WriteConfigText(file, out.data, out.size);
  free(out.data);
  // Frees unset rows too, since free accepts null.
  for (int i = 0; i < kCfgRowCount; i++) free(rows[i].value);
  return written;
}

// Full rewrite: commented-out key lines may become active, and line ends become LF.
void WriteConfigFile(const char *path) { RewriteConfigFile(path, nullptr, 0, false); }

// Writes only the settings whose bits are set and keeps the other lines byte for byte. Returns 1
// on success or when no bit matched, 0 when the file could not be read or written.
int UpdateConfigFile(const char *path, uint32_t which) {
  // Volume, Fullscreen and the 13 menu keys make 15 at most, so 16 is enough. Raise it when the
  // table below grows.
  CfgKeyRef only[16];
  int count = 0;
  if (which & kConfigUpdate_Volume) only[count++] = {"Sound", "Volume"};
  if (which & kConfigUpdate_Fullscreen) only[count++] = {"Graphics", "Fullscreen"};
  // The in-game menu's settings.
  static const struct { uint32_t bit; CfgKeyRef key; } kMenuKeys[] = {
      {kConfigUpdate_WindowScale, {"Graphics", "WindowScale"}},
      {kConfigUpdate_IntegerScale, {"Graphics", "IntegerScale"}},
      {kConfigUpdate_LinearFiltering, {"Graphics", "LinearFiltering"}},
      {kConfigUpdate_EnableAudio, {"Sound", "EnableAudio"}},
      {kConfigUpdate_FrameBlend, {"Graphics", "FrameBlend"}},
      {kConfigUpdate_VSync, {"Graphics", "VSync"}},
      {kConfigUpdate_RunAhead, {"General", "RunAhead"}},
      {kConfigUpdate_Rewind, {"Rewind", "Enabled"}},
      {kConfigUpdate_Rewind, {"Rewind", "Depth"}},
      {kConfigUpdate_Rewind, {"Rewind", "Interval"}},
      {kConfigUpdate_DisplayAspect, {"Graphics", "DisplayAspect"}},
      {kConfigUpdate_Renderer, {"Graphics", "Renderer"}},
      {kConfigUpdate_Shader, {"Graphics", "Shader"}},
  };
  for (const auto &k : kMenuKeys)
    if ((which & k.bit) && count < (int)(sizeof only / sizeof only[0])) only[count++] = k.key;
  return count ? (RewriteConfigFile(path, only, count, true) ? 1 : 0) : 1;
}

// ---------------------------------------------------------------------------
// Migrations written back

// One line as the reader sees it: the key and the value, both without the
// blanks around them and the value without its comment. False for empty,
// comment, section and include lines and lines without "=".
struct CfgLineParts {
  // Pointers into the file text, which has no terminators here; each end pointer is one past the
  // last character.
  const char *key, *key_end;
  const char *value, *value_end;
};

static bool SplitCfgLine(const char *b, const char *e, CfgLineParts *parts) {
  // Follows the same steps as NextLineStripComments and SplitKeyValue but without changing the
  // text. If the two disagreed, a migration could edit something the reader had not seen that way.
  const char *hash = (const char *)memchr(b, '#', (size_t)(e - b));
  if (hash) e = hash;
  while (e > b && (IsBlank(e[-1]) || e[-1] == '\r')) e--;
  while (b < e && IsBlank(*b)) b++;
  if (b == e || *b == '[' || *b == '!') return false;
  const char *eq = (const char *)memchr(b, '=', (size_t)(e - b));
  if (!eq) return false;
  const char *key_end = eq;
  while (key_end > b && IsBlank(key_end[-1])) key_end--;
  const char *value = eq + 1;
  while (value < e && IsBlank(*value)) value++;
  *parts = {b, key_end, value, e};
  return true;
}

static bool PartIs(const char *b, const char *e, const char *word) {
  // The lengths must be equal, so a key that merely starts with the word does not count.
  size_t n = strlen(word);
  return (size_t)(e - b) == n && strncasecmp(b, word, n) == 0;
}

// Appends the line with each migrated value replaced; true when it changed.
static bool MigrateCfgLine(CfgBuf *out, const char *section, const char *b, const char *next) {
  // `next` lies after the line feed, so the line end belongs to the copied bytes but not to the
  // part that is parsed.
  const char *e = (const char *)memchr(b, '\n', (size_t)(next - b));
  if (!e) e = next;
  CfgLineParts line;
  if (!SplitCfgLine(b, e, &line)) {
    CfgBuf_Append(out, b, (size_t)(next - b));
    return false;
  }
  // Spans of the value to replace, in order.
  struct Span {
    // The range lies in the original line, which is not modified. Spans are collected from left to
    // right, as the copy loop at the end requires.
    const char *from, *to;
    const char *with;
  };
  Span spans[16];
  int count = 0;
  if (s_deadzone_migrated && StringEqualsNoCase(section, "GamepadMap") &&
      PartIs(line.key, line.key_end, "GamepadDeadzone")) {
    // strtol needs a terminated string. `end` is then carried back as an offset into the original,
    // so only the number is replaced: "10000 # note" becomes "3277 # note".
    std::string value(line.value, line.value_end);
    char *end;
    if ((int32_t)strtol(value.c_str(), &end, 10) == 10000)
      spans[count++] = {line.value, line.value + (end - value.c_str()), "3277"};
  }
  if (s_keymap_migrated && StringEqualsNoCase(section, "KeyMap")) {
    // 0 means another key, and the loop below then does not start.
    int id = PartIs(line.key, line.key_end, "VolumeUp")     ? kKeys_VolumeUp
             : PartIs(line.key, line.key_end, "VolumeDown") ? kKeys_VolumeDown
                                                            : 0;
    // Items as the key list reader splits them: at commas, blanks before each.
    for (const char *item = line.value; id && item < line.value_end && count < 16;) {
      while (item < line.value_end && IsBlank(*item)) item++;
      const char *comma = (const char *)memchr(item, ',', (size_t)(line.value_end - item));
      const char *item_end = comma ? comma : line.value_end;
      std::string text(item, item_end);
      int mods;
      const char *name = SplitKeyModifiers(text.c_str(), &mods);
      // The same test ParseKeyList used, so exactly the items it replaced are rewritten. "VolumeUp
      // = Shift+=,F5" becomes "VolumeUp = Keypad +,F5".
      if (IsOldVolumeKey(id, SDL_GetKeyFromName(name), mods))
        spans[count++] = {item, item_end, id == kKeys_VolumeUp ? "Keypad +" : "Keypad -"};
      item = comma ? comma + 1 : line.value_end;
    }
  }
  // Copies the bytes between the spans unchanged, then the rest of the line with its comment and
  // line end. With no spans this is a plain copy.
  const char *at = b;
  for (int i = 0; i < count; i++) {
    CfgBuf_Append(out, at, (size_t)(spans[i].from - at));
    CfgBuf_AppendStr(out, spans[i].with);
    at = spans[i].to;
  }
  CfgBuf_Append(out, at, (size_t)(next - at));
  return count > 0;
}

// Puts the values a read has replaced into the file. Returns 1 when it was written, 0 when there
// was nothing to change and -1 on failure. The flags stay set, but a second call finds no old
// value left and writes nothing.
int WriteConfigMigrations(const char *path) {
  const char *file = path ? path : "config.ini";
  if (!s_deadzone_migrated && !s_keymap_migrated) return 0;
  if (access(file, F_OK) != 0) return 0;  // the old values came from another file
  std::vector<uint8_t> old;
  if (!ReadConfigForRewrite(file, &old)) return -1;
  const char *text = (const char *)old.data();
  const size_t length = old.size();
  CfgBuf out = {nullptr, 0, 0};
  bool changed = false;
  char section[64] = "";
  for (size_t pos = 0; pos < length;) {
    const char *b = text + pos;
    const char *nl = (const char *)memchr(b, '\n', length - pos);
    const char *next = nl ? nl + 1 : text + length;
    pos = (size_t)(next - text);
    const char *p = b;
    while (p < next && IsBlank(*p)) p++;
    if (p < next && *p == '[') {
      const char *s = p + 1;
      // Also stops at a line end, as `next` lies beyond it here and a header may lack its closing
      // bracket.
      size_t n = 0;
      while (s + n < next && s[n] != ']' && s[n] != '\n' && s[n] != '\r' && n < sizeof(section) - 1) n++;
      memcpy(section, s, n);
      section[n] = 0;
      CfgBuf_Append(&out, b, (size_t)(next - b));
      continue;
    }
    // Every line is appended, changed or not, so the buffer ends up holding the complete file.
    if (MigrateCfgLine(&out, section, b, next)) changed = true;
  }
  int result = 0;
  // Without a change the file is not written at all.
  if (changed) result = WriteConfigText(file, out.data, out.size) ? 1 : -1;
  free(out.data);
  return result;
}

// Creates the file only where none exists: 1 when written, 0 when something is already there, -1
// when writing failed. A null text means the built-in default.
int ConfigGenerateDefaultFile(const char *path, const char *text) {
  if (!text) text = kDefaultConfigIniContent;
  // Any file there, readable or not, is the player's.
  if (access(path, F_OK) == 0) return 0;
  return platform_atomic_write(path, text, strlen(text)) ? 1 : -1;
}

// Joins three pieces: the default text before the cut, the replacement lines and the text after
// the cut. Returns the length without the terminator, or 0 with `out` untouched if it does not
// fit.
size_t ConfigComposeStateMenuDefaultText(char *out, size_t size) {
  // The terminator of each literal is left out of the sums and added once at the end.
  const size_t total = sizeof(kDefaultConfigIniContent) - 1;
  const size_t keys = sizeof(kStateMenuKeys) - 1;
  size_t length = kStateMenuKeysAt + keys + (total - kStateMenuKeysEnd);
  if (length + 1 > size) return 0;
  memcpy(out, kDefaultConfigIniContent, kStateMenuKeysAt);
  memcpy(out + kStateMenuKeysAt, kStateMenuKeys, keys);
  memcpy(out + kStateMenuKeysAt + keys, kDefaultConfigIniContent + kStateMenuKeysEnd,
         total - kStateMenuKeysEnd);
  out[length] = 0;
  return length;
}

// The console specs of the gamepad-profile store and their wrappers.
#include <cstring>
#include <string>

#include "launcher/binds/launcher_store_pad.h"
#include "launcher/binds/launcher_store_text.h"

namespace {

// Position in this table is the input number callers pass, and the names are the keys written to
// the ini. kPsxPadDefaults is read by the same number, so an entry added or moved here must move
// there too: input 4 is "triangle" with default "y", input 15 is "select" with default "back".
// Renaming a key means that lines already saved under the old name no longer match it.
const char *const kPsxPadKeyName[24] = {"up",     "down",   "left",  "right",   "triangle", "circle",
                                        "cross",  "square", "l1",    "l2",      "r1",       "r2",
                                        "l3",     "r3",     "start", "select",  "ls_up",    "ls_down",
                                        "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Stick directions need a sign because one axis serves two inputs. SDL's Y axes grow downwards, so
// ls_up (16) is "lefty-" and ls_down (17) is "lefty+".
const char *const kPsxPadDefaults[24] = {
    "dpup",      "dpdown",     "dpleft",   "dpright", "y",      "b",      "a",      "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start", "back",
    "lefty-",    "lefty+",     "leftx-",   "leftx+",  "righty-", "righty+", "rightx-", "rightx+"};
// Between them the two prefixes cover the eight stick keys, inputs 16 to 23, and no other key of
// the PlayStation table begins with either. The null entry ends the list, as no length is stored
// beside it.
const char *const kPsxProbes[] = {"ls_", "rs_", nullptr};
// The text ends in an empty line so that whatever follows starts apart from it. [controller] is
// not one of the sections the store manages, so once in a file it is carried through as it stands.
const char kPsxSeed[] =
    "; Brenvox input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n\n"
    "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n";

const char *const kSnesPadKeyName[12] = {"up", "down", "left", "right", "select", "start",
                                         "a",  "b",    "x",    "y",     "l",      "r"};
// Face buttons are paired by place on the pad, not by letter: SNES A is the right-hand button,
// which SDL calls "b", and SNES X is the top one, which SDL calls "y". Matching the letters would
// swap A with B and X with Y under the player's thumb.
const char *const kSnesPadDefaults[12] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                          "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char kSnesSeed[] =
    "; tarvex input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n\n";

// This order starts with the buttons, so the d-pad sits at 4 to 7 instead of 0 to 3. kN64PadSpec
// carries that 4 as its first_cardinal, and the two have to change together.
const char *const kN64PadKeyName[18] = {"a",        "b",       "z",         "start",    "dpad_up",    "dpad_down",
                                        "dpad_left", "dpad_right", "l",      "r",        "c_up",       "c_down",
                                        "c_left",   "c_right", "stick_up",  "stick_down", "stick_left", "stick_right"};
// The C buttons default to the right stick, one axis direction each: c_up (10) is "righty-" and
// c_right (13) is "rightx+". The trigger for "z" is written with its "+" here, while the
// PlayStation table writes triggers bare.
const char *const kN64PadDefaults[18] = {"a",       "b",       "lefttrigger+", "start",   "dpup",   "dpdown",
                                         "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                         "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-", "leftx+"};
const char kN64Seed[] =
    "; trevin input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here — they stay in the runners' own input.cfg.\n\n";

// Left is the older token, right its present form. The left column must stay in lower case, since
// the lookup lowers its argument before comparing. Several old names may share one result, as "l1"
// and "lb" both give "leftshoulder".
const char *const kLegacyToken[19][2] = {
    {"dpadup", "dpup"},   {"dpaddown", "dpdown"}, {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
    {"a", "a"},           {"b", "b"},             {"x", "x"},             {"y", "y"},
    {"back", "back"},     {"start", "start"},     {"guide", "guide"},     {"l1", "leftshoulder"},
    {"lb", "leftshoulder"}, {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
    {"r2", "righttrigger"}, {"l3", "leftstick"},  {"r3", "rightstick"}};
// Indexed by the launcher's button number, giving a position in kSnesPadKeyName. The d-pad keeps
// its numbers, while button 4 becomes 6 ("a"), 10 becomes 5 ("start") and 11 becomes 4 ("select").
// Reordering the key names means redoing this table.
const int kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

}  // namespace

// The initialisers are positional, so they follow the field order of RuiPadSpec. The extern
// declarations in the header give these constants external linkage; a namespace-scope const would
// otherwise be private to this source file. The explicit width 9 replaces the computed one, which
// would be 11 as the longest PlayStation key has 8 characters.
const RuiPadSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxProbes, 0};
// Width 0 asks for the computed value: the longest key, "select", has 6 characters, so the minimum
// of 11 applies.
const RuiPadSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
const RuiPadSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// Generates one console's whole wrapper set, each function passing the address of its spec ahead
// of the caller's unchanged arguments. The label function's name is a parameter because N64 calls
// it "source". A wrapper added here also needs a declaration in the header for each of the three
// consoles.
#define RUI_PAD_FAMILY(prefix, pad_layout, label_name)                                                         \
  void prefix##init(const char *path) { rui_pad_binds_init(&pad_layout, path); }                               \
  void prefix##label_name(const char *path, const char *guid, int input, char *out, int size) {                \
    rui_pad_binds_label(&pad_layout, path, guid, input, out, size);                                            \
  }                                                                                                            \
  void prefix##set(const char *path, const char *guid, int input, int kind, int code, int sign) {              \
    rui_pad_binds_set(&pad_layout, path, guid, input, kind, code, sign);                                       \
  }                                                                                                            \
  void prefix##reset(const char *path, const char *guid) { rui_pad_binds_reset(&pad_layout, path, guid); }     \
  void prefix##remember(const char *path, const char *guid, const char *name, int deadzone) {                  \
    rui_pad_binds_remember(&pad_layout, path, guid, name, deadzone);                                           \
  }                                                                                                            \
  void prefix##save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone) {  \
    rui_pad_binds_save_profile(&pad_layout, path, guid, name, custom, deadzone);                               \
  }                                                                                                            \
  void prefix##rename(const char *path, const char *guid, const char *name) {                                  \
    rui_pad_binds_rename(&pad_layout, path, guid, name);                                                       \
  }                                                                                                            \
  void prefix##delete(const char *path, const char *guid) { rui_pad_binds_delete(&pad_layout, path, guid); }   \
  int prefix##known_count(const char *path) { return rui_pad_binds_known_count(&pad_layout, path); }           \
  int prefix##known_at(const char *path, int index, char *guid_out, int guid_size, char *name_out,             \
                       int name_size) {                                                                        \
    return rui_pad_binds_known_at(&pad_layout, path, index, guid_out, guid_size, name_out, name_size);         \
  }                                                                                                            \
  void prefix##name(const char *path, const char *guid, char *out, int size) {                                 \
    rui_pad_binds_name(&pad_layout, path, guid, out, size);                                                    \
  }                                                                                                            \
  int prefix##name_is_custom(const char *path, const char *guid) {                                             \
    return rui_pad_binds_name_is_custom(&pad_layout, path, guid);                                              \
  }                                                                                                            \
  int prefix##deadzone(const char *path, const char *guid) { return rui_pad_binds_deadzone(&pad_layout, path, guid); }

// The prefix is pasted straight onto each name, so its trailing underscore matters: this line
// yields rui_psx_pad_binds_label.
RUI_PAD_FAMILY(rui_psx_pad_binds_, kPsxPadSpec, label)
RUI_PAD_FAMILY(rui_n64_pad_binds_, kN64PadSpec, source)
RUI_PAD_FAMILY(rui_snes_pad_binds_, kSnesPadSpec, label)

void rui_n64_pad_binds_path(const char *base, char *out, int size) {
  rui_pad_binds_sibling_path(base, "input.ini", out, size);
}

const char *rui_snes_pad_binds_legacy_token(const char *token) {
  // The longest older token has 9 characters, so the length limit turns away no possible match.
  if (!token || !token[0] || strlen(token) > 23) return nullptr;
  // Lowering makes the match ignore case: "LB" becomes "lb" and returns "leftshoulder". The result
  // points at a string literal, so the caller must not free it.
  const std::string t = store_lower(token);
  for (const auto &pair : kLegacyToken)
    if (t == pair[0]) return pair[1];
  // Null also covers tokens already in the present form but absent from the left column, such as
  // "dpup"; "a" is listed and returns itself.
  return nullptr;
}

int rui_snes_pad_binds_index_from_ui(int ui_index) {
  return ui_index >= 0 && ui_index < 12 ? kUiToStore[ui_index] : -1;
}

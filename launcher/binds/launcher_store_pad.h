// The gamepad-profile store input.ini: for one console, the console-wide
// source of each input ([mapping]), a per-pad mapping keyed by the pad's SDL
// GUID ([mapping.<guid>]) with its dead zone and whether the player named
// it, and the names of the pads used before ([gamepads]). The file is
// shared with the console's runtime: lines outside these sections are
// written back as they were. Each console is described by a constant
// RuiPadSpec; thin wrappers bind the PlayStation, N64 and SNES specs in.
#pragma once

#include <cstddef>

struct RuiPadSpec {
  const char *const *key_names;        // input keys as written, lower case
  const char *const *default_sources;  // SDL gamepad tokens
  int input_count;                     // at most 24 are used
  int cardinal_count;                  // d-pad inputs of the repair
  int default_deadzone;                // percent
  int key_width;                       // <= 0: max(11, longest key)
  const char *seed;                    // header of a new file, or null
  const char *const *current_probes;   // null-ended line prefixes, or null
  int first_cardinal;
};

constexpr int RUI_PAD_MAX_STORES = 4;
constexpr int RUI_PAD_MAX_DEVICES = 16;

extern const RuiPadSpec kPsxPadSpec;
extern const RuiPadSpec kSnesPadSpec;
extern const RuiPadSpec kN64PadSpec;

// A null path means "input.ini" in the working directory.
void rui_pad_binds_init(const RuiPadSpec *pad_layout, const char *path);
void rui_pad_binds_label(const RuiPadSpec *pad_layout, const char *path, const char *guid, int input, char *out, int size);
// kind 1 pad button, 2 axis (sign < 0: "-"), anything else none.
void rui_pad_binds_set(const RuiPadSpec *pad_layout, const char *path, const char *guid, int input, int kind, int code,
                       int sign);
void rui_pad_binds_reset(const RuiPadSpec *pad_layout, const char *path, const char *guid);
void rui_pad_binds_remember(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name,
                            int deadzone);
void rui_pad_binds_save_profile(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name,
                                int custom, int deadzone);
void rui_pad_binds_rename(const RuiPadSpec *pad_layout, const char *path, const char *guid, const char *name);
void rui_pad_binds_delete(const RuiPadSpec *pad_layout, const char *path, const char *guid);
int rui_pad_binds_known_count(const RuiPadSpec *pad_layout, const char *path);
int rui_pad_binds_known_at(const RuiPadSpec *pad_layout, const char *path, int index, char *guid_out, int guid_size,
                           char *name_out, int name_size);
void rui_pad_binds_name(const RuiPadSpec *pad_layout, const char *path, const char *guid, char *out, int size);
int rui_pad_binds_name_is_custom(const RuiPadSpec *pad_layout, const char *path, const char *guid);
int rui_pad_binds_deadzone(const RuiPadSpec *pad_layout, const char *path, const char *guid);
// `name` beside `base` (up to its last '/' or '\\'), or the name alone.
void rui_pad_binds_sibling_path(const char *base, const char *name, char *out, int size);

// PlayStation wrappers.
void rui_psx_pad_binds_init(const char *path);
void rui_psx_pad_binds_label(const char *path, const char *guid, int input, char *out, int size);
void rui_psx_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int sign);
void rui_psx_pad_binds_reset(const char *path, const char *guid);
void rui_psx_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void rui_psx_pad_binds_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone);
void rui_psx_pad_binds_rename(const char *path, const char *guid, const char *name);
void rui_psx_pad_binds_delete(const char *path, const char *guid);
int rui_psx_pad_binds_known_count(const char *path);
int rui_psx_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size, char *name_out,
                               int name_size);
void rui_psx_pad_binds_name(const char *path, const char *guid, char *out, int size);
int rui_psx_pad_binds_name_is_custom(const char *path, const char *guid);
int rui_psx_pad_binds_deadzone(const char *path, const char *guid);

// N64 wrappers; the label is the pad's source.
void rui_n64_pad_binds_init(const char *path);
void rui_n64_pad_binds_source(const char *path, const char *guid, int input, char *out, int size);
void rui_n64_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int sign);
void rui_n64_pad_binds_reset(const char *path, const char *guid);
void rui_n64_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void rui_n64_pad_binds_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone);
void rui_n64_pad_binds_rename(const char *path, const char *guid, const char *name);
void rui_n64_pad_binds_delete(const char *path, const char *guid);
int rui_n64_pad_binds_known_count(const char *path);
int rui_n64_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size, char *name_out,
                               int name_size);
void rui_n64_pad_binds_name(const char *path, const char *guid, char *out, int size);
int rui_n64_pad_binds_name_is_custom(const char *path, const char *guid);
int rui_n64_pad_binds_deadzone(const char *path, const char *guid);
// "input.ini" beside the base path.
void rui_n64_pad_binds_path(const char *base, char *out, int size);

// SNES wrappers (no caller in the launcher) and their extras.
void rui_snes_pad_binds_init(const char *path);
void rui_snes_pad_binds_label(const char *path, const char *guid, int input, char *out, int size);
void rui_snes_pad_binds_set(const char *path, const char *guid, int input, int kind, int code, int sign);
void rui_snes_pad_binds_reset(const char *path, const char *guid);
void rui_snes_pad_binds_remember(const char *path, const char *guid, const char *name, int deadzone);
void rui_snes_pad_binds_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone);
void rui_snes_pad_binds_rename(const char *path, const char *guid, const char *name);
void rui_snes_pad_binds_delete(const char *path, const char *guid);
int rui_snes_pad_binds_known_count(const char *path);
int rui_snes_pad_binds_known_at(const char *path, int index, char *guid_out, int guid_size, char *name_out,
                                int name_size);
void rui_snes_pad_binds_name(const char *path, const char *guid, char *out, int size);
int rui_snes_pad_binds_name_is_custom(const char *path, const char *guid);
int rui_snes_pad_binds_deadzone(const char *path, const char *guid);
// The source of an older layout's token, or null.
const char *rui_snes_pad_binds_legacy_token(const char *token);
// Launcher SNES button order -> store input; -1 outside 0..11.
int rui_snes_pad_binds_index_from_ui(int ui_index);

// The binding facade: dispatch on the profile's system id, the model's label
// rows, and key, pad and reset writes through the console's store: the
// PlayStation keyboard and pad-profile stores, the N64 input configuration
// with its pad-profile store, the NES, Genesis and Game Boy stores, and the
// generic keyboard store with the SNES pad map for everything else.
#include "launcher/binds/launcher_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/keybinds.h"
#include "platform/ini_lines.h"
#include "launcher/binds/launcher_binds_pads.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_pad_map.h"
#include "launcher/binds/launcher_store_gb.h"
#include "launcher/binds/launcher_store_genesis.h"
#include "launcher/binds/launcher_store_n64.h"
#include "launcher/binds/launcher_store_nes.h"
#include "launcher/binds/launcher_store_pad.h"
#include "launcher/binds/launcher_store_psx.h"
#include "launcher/model/launcher_text.h"

namespace {

// Kept from launcher_binds_load so that later reloads, pad edits and resets reach the same file
// without the caller passing the path again.
std::string s_config_path = "config.ini";
std::string s_keybinds_path;  // empty: the store's default file name

// "snes" UI index -> generic store row (a b x y l r start select up down
// left right are rows 0..11).
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// "gba": Up Down Left Right A B L R Start Select.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// Indexed by code - kBindMouseBase - 1, so kBindMouseBase + 1 is "Mouse1" and kBindMouseBase + 5
// is "Mouse5".
const char *const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

// False for a null model. In an if/else chain a null model therefore fails each console test and
// lands in the generic branch, which has to cope with it.
bool is(const LauncherModel *m, const char *id) { return m && launcher_profile_is(m, id); }
bool is_gb(const LauncherModel *m) { return is(m, "gb") || is(m, "gbc"); }
// Guards the camera functions. It also covers null, so code after a passed check can dereference
// m.
bool nes_store(const LauncherModel *m) { return is(m, "nes") && !m->host_owns_inputs; }

// The number of inputs the index tables cover. Check an input against this before calling
// generic_row, which indexes its table without a bounds check.
int generic_inputs(const LauncherModel *m) { return is(m, "gba") ? 10 : 12; }
// The same input index means different buttons per system: input 6 is store row 4 ("l") for "gba"
// but row 2 ("x") for the rest.
int generic_row(const LauncherModel *m, int input) { return is(m, "gba") ? kGbaKbIndex[input] : kKbIndexSnes[input]; }

// The binding file of the current store: the caller's path, else the
// store's own default name.
const char *store_file(const LauncherModel *m) {
  // The pointer is into s_keybinds_path itself, so it must not be held across a call that assigns
  // that string.
  if (!s_keybinds_path.empty()) return s_keybinds_path.c_str();
  if (is(m, "n64")) return "input.cfg";
  if (is(m, "genesis")) return "settings.ini";
  if (is_gb(m)) return "runtime_prefs.ini";
  return "keybinds.ini";
}

// Label cells are 32 bytes, which leaves 31 characters for text.
void set_label(char *cell, const std::string &text) { lm_copy_n(cell, 32, text.c_str(), 31); }

// Kind 1 is a controller button, kind 2 an axis whose direction is the sign of value, and any
// other kind stays "(unbound)". The left stick pushed left (axis "leftx", value -1) reads
// "leftx-"; a value of 0 counts as '+'.
std::string genesis_pad_label(int kind, int code, int value) {
  char out[64] = "(unbound)";
  if (kind == 1) {
    const char *s = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)code);
    snprintf(out, sizeof out, "%s", s && s[0] ? s : "(unbound)");
  } else if (kind == 2) {
    const char *s = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)code);
    snprintf(out, sizeof out, "%s%c", s && s[0] ? s : "axis", value >= 0 ? '+' : '-');
  }
  return std::string(out).substr(0, 31);
}

// Rebuilds one player's labels from what the stores hold, not from the last edit. The player
// number counts from 1, while the label arrays and most stores count from 0, hence p.
void reload_player_display(LauncherModel *m, int player) {
  if (!m || player < 1 || player > kLauncherPlayers) return;
  const int p = player - 1;
  const char *file = store_file(m);
  char buf[64];
  if (is(m, "psx")) {
    const char *pads = launcher_binds_psx_pad_path();
    for (int i = 0; i < 24; i++) {
      set_label(m->key_labels[p][i], launcher_binds_key_label(rui_psx_binds_get_slot(file, p, i, 0)));
      set_label(m->key2_labels[p][i], launcher_binds_key_label(rui_psx_binds_get_slot(file, p, i, 1)));
      rui_psx_pad_binds_label(pads, m->settings.pad_guid[p], i, buf, sizeof buf);
      set_label(m->pad_labels[p][i], buf);
    }
  } else if (is(m, "nes")) {
    // launcher_binds_load does not initialise the NES store in this case, so the labels are left
    // as they are.
    if (m->host_owns_inputs) return;
    for (int i = 0; i < 8; i++) set_label(m->key_labels[p][i], launcher_binds_key_label(rui_nes_binds_get(file, p, i)));
  } else if (is(m, "genesis")) {
    for (int i = 0; i < 12; i++) {
      set_label(m->key_labels[p][i], launcher_binds_key_label(rui_genesis_binds_get_key(file, p, i)));
      int kind = 0, code = 0, sign = 0;
      rui_genesis_binds_get_pad(file, p, i, &kind, &code, &sign);
      set_label(m->pad_labels[p][i], genesis_pad_label(kind, code, sign));
    }
  } else if (is_gb(m)) {
    // This store's calls take no player: there is one set of keys with two slots, shown in the
    // first player's cells.
    if (player != 1) return;
    for (int i = 0; i < 8; i++) {
      set_label(m->key_labels[0][i], launcher_binds_key_label(rui_gb_binds_get_slot(file, i, 0)));
      set_label(m->key2_labels[0][i], launcher_binds_key_label(rui_gb_binds_get_slot(file, i, 1)));
    }
  } else if (is(m, "n64")) {
    const char *pads = launcher_binds_n64_pad_path();
    for (int i = 0; i < 18; i++) {
      int kind = 0, code = -1;
      // Device 0 is read whichever player is being shown, so all players display the same keyboard
      // bindings. Only the pad labels below differ by player, through the pad's GUID.
      rui_n64_binds_get(file, 0, i, 0, &kind, &code);
      rui_n64_binds_label(kind, code, buf, sizeof buf);
      set_label(m->key_labels[p][i], buf);
      rui_n64_pad_binds_source(pads, m->settings.pad_guid[p], i, buf, sizeof buf);
      set_label(m->pad_labels[p][i], buf);
    }
  } else {
    // The generic store maps any player number other than 2 to player 1, so without this check
    // player 3 and up would be shown player 1's keys.
    if (player > 2) return;
    for (int i = 0; i < generic_inputs(m); i++)
      set_label(m->key_labels[p][i],
                launcher_binds_key_label((int)recompui_keybinds_get_button(player, generic_row(m, i))));
    if (is(m, "snes")) snes_gamepad_fill_labels(m, s_config_path.c_str(), p);
  }
}

void reload_all(LauncherModel *m) {
  for (int player = 1; player <= kLauncherPlayers; player++) reload_player_display(m, player);
}

}  // namespace

// Turns a binding code into display text: zero or below is unbound, the five codes after
// kBindMouseBase are mouse buttons, and the rest are SDL scancodes, so 4 gives "A". The mouse
// range is tested before the scancode limit so that a mouse code beyond that limit still gets its
// name.
std::string launcher_binds_key_label(int code) {
  if (code <= 0) return "(unbound)";
  if (code > kBindMouseBase && code <= kBindMouseBase + 5) return kMouseNames[code - kBindMouseBase - 1];
  if (code >= SDL_NUM_SCANCODES) return "(unbound)";
  const char *name = SDL_GetScancodeName((SDL_Scancode)code);
  // SDL returns an empty string, not null, for a scancode it has no name for.
  if (!name || !name[0]) return "(unbound)";
  return std::string(name).substr(0, 31);
}

const char *launcher_binds_config_path() { return s_config_path.c_str(); }
const char *launcher_binds_keybinds_path() { return s_keybinds_path.c_str(); }

// Null and empty both clear the path, after which store_file falls back to the current system's
// default name. Nothing is reloaded here.
void launcher_binds_set_keybinds_path(const char *path) { s_keybinds_path = path && *path ? path : ""; }

void launcher_binds_set_zapper(int mouse_on, int crosshair_on) {
  rui_nes_zapper_set(s_keybinds_path.c_str(), mouse_on, crosshair_on);
}

void launcher_binds_reload_player(LauncherModel *m, int player) { reload_player_display(m, player); }

// The order matters: the paths are set first because store_file and the refresh calls read them,
// then the system's store is initialised, and only then are labels filled from it.
void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path) {
  s_config_path = (config_path && *config_path) ? config_path : "config.ini";
  s_keybinds_path = (keybinds_path && *keybinds_path) ? keybinds_path : "";
  const char *file = store_file(m);
  if (is(m, "psx")) {
    rui_psx_binds_init(file);
    rui_psx_pad_binds_init(launcher_binds_psx_pad_path());
    launcher_binds_hydrate_psx_pad_names(m);
  } else if (is(m, "n64")) {
    rui_n64_binds_init(file);
    rui_n64_pad_binds_init(launcher_binds_n64_pad_path());
  } else if (is(m, "nes")) {
    if (m->host_owns_inputs) {
      m->zapper_mouse = m->settings.zapper_mouse_override >= 0;
      m->zapper_crosshair = m->settings.zapper_crosshair_override >= 0;
    } else {
      rui_nes_binds_init(file);
      // Both start as on, which is what the model receives if the getter leaves them untouched.
      int mouse = 1, crosshair = 1;
      rui_nes_zapper_get(file, &mouse, &crosshair);
      m->zapper_mouse = mouse;
      m->zapper_crosshair = crosshair;
    }
  } else if (is(m, "genesis")) {
    rui_genesis_binds_init(file);
  } else if (is_gb(m)) {
    rui_gb_binds_init(file);
  } else {
    // The generic store always lies in the working directory: the binding
    // path is not used for it.
    recompui_keybinds_init(nullptr);
  }
  // A null model has reached the generic store's init above, but there are no labels to fill.
  if (!m) return;
  launcher_binds_refresh(m);
  launcher_binds_refresh_camera(m);
  launcher_hotkeys_load_labels(m, s_config_path.c_str());
}

void launcher_binds_refresh(LauncherModel *m) { reload_all(m); }

// Binds a key to an input's first slot, writes it to the current system's store and updates the
// labels. Out-of-range players and inputs are dropped silently, with limits that differ by system.
// A null model is accepted and edits the generic store in SNES button order.
void launcher_binds_set_button(LauncherModel *m, int player, int input, int code) {
  if (is(m, "n64")) {
    if (player < 1 || player > kLauncherPlayers || input < 0 || input >= 18) return;
    // The player is only range-checked, not passed on: device 0 is shared, so a change made for
    // one player alters every player's key labels and all of them are reloaded.
    rui_n64_binds_set(store_file(m), 0, input, 0, 1, code);
    reload_all(m);
  } else if (is(m, "psx")) {
    launcher_binds_set_button_slot(m, player, input, 0, code);
  } else if (is(m, "nes")) {
    if (player < 1 || player > kLauncherPlayers || input < 0 || input >= 8) return;
    rui_nes_binds_set(store_file(m), player - 1, input, code);
    set_label(m->key_labels[player - 1][input], launcher_binds_key_label(code));
  } else if (is(m, "genesis")) {
    if (player < 1 || player > 2 || input < 0 || input >= 12) return;
    rui_genesis_binds_set_key(store_file(m), player - 1, input, code);
    set_label(m->key_labels[player - 1][input], launcher_binds_key_label(code));
  } else if (is_gb(m)) {
    if (player < 1 || player > 2) return;
    launcher_binds_set_button_slot(m, player, input, 0, code);
  } else {
    if (player < 1 || player > 2 || input < 0 || input >= (m ? generic_inputs(m) : 12)) return;
    // A negative code is stored as 0, the store's unbound value, and the label below reads
    // "(unbound)" for it too.
    recompui_keybinds_set_button(player, m ? generic_row(m, input) : kKbIndexSnes[input],
                                 (uint32_t)(code < 0 ? 0 : code));
    // Each edit is saved at once. The save merges into the file as it is now, writing only rows
    // changed since the last read or write.
    recompui_keybinds_save();
    if (m) set_label(m->key_labels[player - 1][input], launcher_binds_key_label(code));
  }
}

// Only the PlayStation and Game Boy stores are handled here, each with two key slots per input;
// for any other system the call does nothing.
void launcher_binds_set_button_slot(LauncherModel *m, int player, int input, int slot, int code) {
  if (is(m, "psx")) {
    if (player < 1 || player > kLauncherPlayers || input < 0 || input >= 24) return;
    const int p = player - 1;
    const char *file = store_file(m);
    rui_psx_binds_set_slot(file, p, input, slot, code);
    // Both slots of all 24 inputs are read back, so the labels show what the store holds after the
    // write and not just the code passed in.
    for (int i = 0; i < 24; i++) {
      set_label(m->key_labels[p][i], launcher_binds_key_label(rui_psx_binds_get_slot(file, p, i, 0)));
      set_label(m->key2_labels[p][i], launcher_binds_key_label(rui_psx_binds_get_slot(file, p, i, 1)));
    }
  } else if (is_gb(m)) {
    if (player != 1 || input < 0 || input >= 8) return;
    rui_gb_binds_set_slot(store_file(m), input, slot, code);
    reload_player_display(m, 1);
  }
}

void launcher_binds_set_field(LauncherModel *m, int player, int input, int slot, int kind, int code) {
  if (!is(m, "n64") || player < 1 || player > kLauncherPlayers || input < 0 || input >= 18) return;
  // Kind 1 is a key, as in launcher_binds_set_button, and goes to device 0. Other kinds go to
  // device 1 only when the player's source is 2: kind 3 with source 2 is written to device 1, with
  // any other source to device 0.
  const int device = kind == 1 ? 0 : m->settings.player_source[player - 1] == 2 ? 1 : 0;
  rui_n64_binds_set(store_file(m), device, input, slot, kind, code);
  reload_all(m);
}

// Binds a pad button or axis direction. PlayStation and N64 bindings are kept per pad GUID, so
// nothing is written while the player has no pad; SNES and Genesis bindings are kept per player,
// for two players. Other systems have no branch and ignore the call.
void launcher_binds_set_pad_button(LauncherModel *m, int player, int input, int kind, int code, int value) {
  if (!m || player < 1 || player > kLauncherPlayers) return;
  const int p = player - 1;
  const char *guid = m->settings.pad_guid[p];
  char buf[64];
  if (is(m, "psx")) {
    if (input < 0 || input >= 24 || !guid[0]) return;
    const char *pads = launcher_binds_psx_pad_path();
    rui_psx_pad_binds_set(pads, guid, input, kind, code, value);
    rui_psx_pad_binds_remember(pads, guid, m->pad_name[p], -1);
    rui_psx_pad_binds_label(pads, guid, input, buf, sizeof buf);
    set_label(m->pad_labels[p][input], buf);
  } else if (is(m, "n64")) {
    if (input < 0 || input >= 18 || !guid[0]) return;
    const char *pads = launcher_binds_n64_pad_path();
    rui_n64_pad_binds_set(pads, guid, input, kind, code, value);
    rui_n64_pad_binds_remember(pads, guid, m->pad_name[p], -1);
    // The N64 input configuration numbers its kinds differently from the pad profile: a button (1)
    // becomes 2, and an axis (2) becomes 3 or 4 by direction. Axis 1 with value -1 is written as
    // kind 4, code 1; an unknown kind is written as 0 and -1.
    int kind2 = 0, code2 = -1;
    if (kind == 1) {
      kind2 = 2;
      code2 = code;
    } else if (kind == 2) {
      kind2 = value >= 0 ? 3 : 4;
      code2 = code;
    }
    // The binding goes into both N64 stores, the profile of this GUID and device 1 of the shared
    // configuration. The label is taken from the profile, as reload_player_display does.
    rui_n64_binds_set(store_file(m), 1, input, 0, kind2, code2);
    rui_n64_pad_binds_source(pads, guid, input, buf, sizeof buf);
    set_label(m->pad_labels[p][input], buf);
  } else if (is(m, "snes")) {
    if (player > 2) return;
    snes_gamepad_set_button(m, s_config_path.c_str(), p, input, kind, code, value);
  } else if (is(m, "genesis")) {
    if (player > 2 || input < 0 || input >= 12) return;
    rui_genesis_binds_set_pad(store_file(m), p, input, kind, code, value);
    set_label(m->pad_labels[p][input], genesis_pad_label(kind, code, value));
  }
}

// Restores one player's defaults in the current store, then reloads the labels. On N64 and
// PlayStation a single call resets either the pad or the keyboard bindings, not both.
void launcher_binds_reset_player(LauncherModel *m, int player) {
  const char *file = store_file(m);
  if (is(m, "n64")) {
    if (player < 1 || player > kLauncherPlayers) return;
    const int p = player - 1;
    // The pad is reset only when it is the player's source and has a GUID. Both copies made by
    // launcher_binds_set_pad_button are then reset, while the keyboard bindings on device 0 stay.
    if (m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0]) {
      rui_n64_pad_binds_reset(launcher_binds_n64_pad_path(), m->settings.pad_guid[p]);
      rui_n64_binds_reset_device(file, 1);
    } else {
      rui_n64_binds_reset_device(file, 0);
    }
    // Either device's configuration is shared between players, so all labels are reloaded, not
    // just this player's.
    reload_all(m);
    return;
  }
  if (is(m, "psx")) {
    if (player < 1 || player > kLauncherPlayers) return;
    // Having a GUID is enough to choose the pad profile here; unlike the N64 branch, the player's
    // source is not consulted.
    if (m->settings.pad_guid[player - 1][0])
      rui_psx_pad_binds_reset(launcher_binds_psx_pad_path(), m->settings.pad_guid[player - 1]);
    else
      rui_psx_binds_reset(file, player - 1);
  } else if (is(m, "nes")) {
    if (player < 1 || player > kLauncherPlayers) return;
    rui_nes_binds_reset(file, player - 1);
  } else if (is(m, "genesis")) {
    if (player < 1 || player > 2) return;
    rui_genesis_binds_reset(file, player - 1);
  } else if (is_gb(m)) {
    if (player != 1) return;
    rui_gb_binds_reset(file);
  } else {
    if (player < 1 || player > 2) return;
    // The reset changes only the table in memory; the save that follows puts it in the file. The
    // SNES pad map lives in the config file and needs its own reset.
    recompui_keybinds_reset_player(player);
    recompui_keybinds_save();
    if (is(m, "snes")) snes_gamepad_reset_player(s_config_path.c_str(), player - 1);
  }
  reload_player_display(m, player);
}

// Camera keys belong to the NES store as a whole, with no player number. Nothing happens for other
// systems or when the host owns the inputs.
void launcher_binds_refresh_camera(LauncherModel *m) {
  if (!nes_store(m)) return;
  for (int k = 0; k < 12; k++)
    set_label(m->camera_labels[k], launcher_binds_key_label(rui_nes_camera_bind_get(store_file(m), k)));
}

void launcher_binds_set_camera(LauncherModel *m, int control, int code) {
  if (!nes_store(m) || control < 0 || control >= 12) return;
  rui_nes_camera_bind_set(store_file(m), control, code);
  set_label(m->camera_labels[control], launcher_binds_key_label(code));
}

void launcher_binds_reset_camera(LauncherModel *m) {
  if (!nes_store(m)) return;
  rui_nes_camera_bind_reset(store_file(m));
  // A reset can change all twelve controls, so every label is read back, where
  // launcher_binds_set_camera updates just one.
  launcher_binds_refresh_camera(m);
}

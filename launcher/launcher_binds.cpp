// The binding facade: dispatch on the profile's system id, the model's label
// rows, and key, pad and reset writes through the generic keyboard store
// and the SNES pad map.
#include "launcher/launcher_binds.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/keybinds.h"
#include "launcher/launcher_binds_ini.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_map.h"
#include "launcher/launcher_text.h"

namespace {

std::string s_config_path = "config.ini";

// "snes" UI index -> generic store row (a b x y l r start select up down
// left right are rows 0..11).
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// "gba": Up Down Left Right A B L R Start Select.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

const char *const kMouseNames[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};

// The stores of the other consoles; none of them is built yet, so the
// facade gives them no rows and ignores their writes.
bool own_store(const LauncherModel *m) {
  for (const char *id : {"psx", "n64", "nes", "genesis", "gb", "gbc"})
    if (launcher_profile_is(m, id)) return true;
  return false;
}

bool is_gba(const LauncherModel *m) { return launcher_profile_is(m, "gba"); }
bool is_snes(const LauncherModel *m) { return launcher_profile_is(m, "snes"); }

int generic_inputs(const LauncherModel *m) { return is_gba(m) ? 10 : 12; }
int generic_row(const LauncherModel *m, int input) { return is_gba(m) ? kGbaKbIndex[input] : kKbIndexSnes[input]; }

void set_label(char *cell, const std::string &text) { lm_copy_n(cell, 32, text.c_str(), 31); }

void reload_player_display(LauncherModel *m, int player) {
  if (!m || own_store(m) || player < 1 || player > 2) return;
  const int p = player - 1;
  for (int i = 0; i < generic_inputs(m); i++)
    set_label(m->key_labels[p][i],
              launcher_binds_key_label((int)recompui_keybinds_get_button(player, generic_row(m, i))));
  if (is_snes(m)) snes_gamepad_fill_labels(m, s_config_path.c_str(), p);
}

}  // namespace

std::string launcher_binds_key_label(int code) {
  if (code <= 0) return "(unbound)";
  if (code > kBindMouseBase && code <= kBindMouseBase + 5) return kMouseNames[code - kBindMouseBase - 1];
  if (code >= SDL_NUM_SCANCODES) return "(unbound)";
  const char *name = SDL_GetScancodeName((SDL_Scancode)code);
  if (!name || !name[0]) return "(unbound)";
  return std::string(name).substr(0, 31);
}

const char *launcher_binds_config_path() { return s_config_path.c_str(); }

void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path) {
  s_config_path = (config_path && *config_path) ? config_path : "config.ini";
  launcher_binds_set_file(keybinds_path);
  if (m && launcher_profile_is(m, "nes") && m->host_owns_inputs) {
    m->zapper_mouse = m->settings.zapper_mouse_override >= 0;
    m->zapper_crosshair = m->settings.zapper_crosshair_override >= 0;
  }
  // The generic store always lies in the working directory: the binding
  // path is not used for it.
  if (!m || !own_store(m)) recompui_keybinds_init(nullptr);
  if (!m) return;
  launcher_binds_refresh(m);
  launcher_binds_refresh_camera(m);
  launcher_hotkeys_load_labels(m, s_config_path.c_str());
}

void launcher_binds_refresh(LauncherModel *m) {
  for (int player = 1; player <= kLauncherPlayers; player++) reload_player_display(m, player);
}

void launcher_binds_set_button(LauncherModel *m, int player, int input, int code) {
  if (m && own_store(m)) return;  // their stores come with their consoles
  if (player < 1 || player > 2 || input < 0 || input >= (m ? generic_inputs(m) : 12)) return;
  recompui_keybinds_set_button(player, m ? generic_row(m, input) : kKbIndexSnes[input], (uint32_t)(code < 0 ? 0 : code));
  recompui_keybinds_save();
  if (m) set_label(m->key_labels[player - 1][input], launcher_binds_key_label(code));
}

void launcher_binds_set_button_slot(LauncherModel *, int, int, int, int) {
  // Only the two-slot stores ("psx", "gb", "gbc") take slots.
}

void launcher_binds_set_field(LauncherModel *, int, int, int, int, int) {
  // Only the "n64" input configuration takes fields.
}

void launcher_binds_set_pad_button(LauncherModel *m, int player, int input, int kind, int code, int value) {
  if (!m || player < 1 || player > 2 || !is_snes(m)) return;
  snes_gamepad_set_button(m, s_config_path.c_str(), player - 1, input, kind, code, value);
}

void launcher_binds_reset_player(LauncherModel *m, int player) {
  if (m && own_store(m)) return;
  if (player < 1 || player > 2) return;
  recompui_keybinds_reset_player(player);
  recompui_keybinds_save();
  if (m && is_snes(m)) snes_gamepad_reset_player(s_config_path.c_str(), player - 1);
  reload_player_display(m, player);
}

void launcher_binds_refresh_camera(LauncherModel *) {
  // The camera keys belong to the "nes" store.
}

void launcher_binds_set_camera(LauncherModel *, int, int) {}

void launcher_binds_reset_camera(LauncherModel *) {}

// Input source and capture state: each player's source, pad mode, dead zone
// and mouse and gyro options, the binding capture state machine (with the
// map-all sequence, assist, hotkey and camera captures), the skip-launcher
// confirmation and the controller page's labels.
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

namespace {

// Without a profile the limit is 12; with one, its count is held to 0..24, so a profile asking for
// 30 yields 24. The capture starters check against this limit, while the functions that store a
// binding use mode_button_limit, which can differ.
int button_limit(const LauncherModel *m) {
  if (!m->profile) return 12;
  return lm_clamp(m->profile->button_count, 0, 24);
}

// pad_mode is read for players 0 and 1 only, so player 5 takes the mode of player 1. A mode id
// that the profile's table doesn't list falls through to the profile's general count.
int mode_button_limit(const LauncherModel *m, int player) {
  const LauncherSystemProfile *p = m->profile;
  if (!p) return 12;
  if (p->pad_modes && p->pad_mode_count > 0) {
    const int mode = m->settings.pad_mode[lm_clamp(player, 0, 1)];
    for (int i = 0; i < p->pad_mode_count; i++)
      if (p->pad_modes[i].id == mode) return lm_clamp(p->pad_modes[i].button_count, 0, 24);
  }
  return lm_clamp(p->button_count, 0, 24);
}

bool profile_has_modes(const LauncherModel *m) {
  return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// Keeps the pad mode in step with the source when the profile has no mode table of its own:
// keyboard (1) forces mode 2 and pad (2) forces mode 1. Source 0 leaves the mode as it was.
void pad_mode_follows_source(LauncherModel *m, int p) {
  if (!m->pad_modes_offered || !m->analog_offered || profile_has_modes(m)) return;
  if (m->settings.player_source[p] == 1) m->settings.pad_mode[p] = 2;
  if (m->settings.player_source[p] == 2) m->settings.pad_mode[p] = 1;
}

// Clears the live device and name along with the settings' index and guid. pad_index 0 stands for
// no pad, because launcher_model_set_source stores the device number plus one.
void clear_pad(LauncherModel *m, int p) {
  m->pad_device[p] = 0;
  m->settings.pad_index[p] = 0;
  m->pad_name[p][0] = 0;
  m->settings.pad_guid[p][0] = 0;
}

// Clearing the three other capture flags lets only one kind of capture run at a time. The map-all
// fields are left alone on purpose of the sequence, since launcher_model_map_all_advance calls
// this between its steps.
void start_capture(LauncherModel *m, int button, int slot, bool pad) {
  m->capture_active = 1;
  m->capture_button = button;
  m->capture_slot = slot;
  m->capture_pad = pad;
  m->capture_mouse = 1;
  m->camera_capture = 0;
  m->assist_capture = 0;
  m->hotkey_capture = 0;
}

// A pad source with an empty guid doesn't count, so map-all then captures keys for that player.
bool edited_player_on_pad(const LauncherModel *m) {
  const int p = lm_clamp(m->config_tab, 0, 7);
  return m->settings.player_source[p] == 2 && m->settings.pad_guid[p][0];
}


}  // namespace

void launcher_model_set_source(LauncherModel *m, int player, int kind, int device, const char *name,
                               const char *guid) {
  if (!m) return;
  const int p = lm_clamp(player, 0, 7);
  if (kind < 0) {
    // A negative kind means no source. It returns before the pad mode is adjusted, so the last
    // mode is kept.
    m->settings.player_source[p] = 0;
    clear_pad(m, p);
    return;
  }
  m->settings.player_source[p] = kind > 2 ? 2 : kind;
  if (kind == 2) {
    m->pad_device[p] = device;
    // Stored one higher than the device number: device 0 becomes 1, which keeps 0 free for no pad.
    m->settings.pad_index[p] = device + 1;
    lm_copy_n(m->pad_name[p], sizeof m->pad_name[p], name ? name : "Gamepad", 63);
    lm_copy_n(m->settings.pad_guid[p], sizeof m->settings.pad_guid[p], guid ? guid : "", 39);
  } else {
    clear_pad(m, p);
  }
  // Has to come after player_source is stored, because the mode is derived from it.
  pad_mode_follows_source(m, p);
}

// Steps None, Keyboard, Gamepad and back to None. The stored pad name and guid aren't touched, so
// returning to the pad finds them again.
int launcher_model_cycle_player_src(LauncherModel *m, int player) {
  if (!m) return 0;
  const int p = lm_clamp(player, 0, 7);
  m->settings.player_source[p] = (m->settings.player_source[p] + 1) % 3;
  // C++ remainders keep the sign: a stored -5 becomes -4 % 3 = -1, which is reset to 0 here.
  if (m->settings.player_source[p] < 0) m->settings.player_source[p] = 0;
  pad_mode_follows_source(m, p);
  return m->settings.player_source[p];
}

// Three rules apply in turn. A profile's mode table accepts just the ids it lists; otherwise a
// keyboard player accepts mode 2 alone; otherwise the mode is held to 1..2, so 0 or a negative
// value becomes 1.
void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode) {
  if (!m || !m->pad_modes_offered || !m->analog_offered) return;
  const int p = lm_clamp(player, 0, 1);
  if (profile_has_modes(m)) {
    for (int i = 0; i < m->profile->pad_mode_count; i++)
      if (m->profile->pad_modes[i].id == mode) m->settings.pad_mode[p] = mode;
    return;
  }
  if (m->settings.player_source[p] == 1) {
    if (mode == 2) m->settings.pad_mode[p] = 2;
    return;
  }
  m->settings.pad_mode[p] = mode < 0 ? 1 : lm_clamp(mode, 1, 2);
}

int launcher_model_active_button_count(const LauncherModel *m, int player) {
  return m ? mode_button_limit(m, player) : 12;
}

void launcher_model_set_deadzone(LauncherModel *m, int player, int pct) {
  if (m) m->settings.player_deadzone[lm_clamp(player, 0, 7)] = lm_clamp(pct, 0, 100);
}

void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta) {
  if (!m) return;
  const int p = lm_clamp(player, 0, 7);
  m->settings.player_deadzone[p] = lm_clamp(m->settings.player_deadzone[p] + delta, 0, 100);
}

// Mouse input goes with player 0's keyboard, so that player moves to the keyboard and loses the
// pad even when the option is being switched off.
void launcher_model_set_mouse_source(LauncherModel *m, int on) {
  if (!m || !m->mouse_offered) return;
  m->settings.player_source[0] = 1;
  clear_pad(m, 0);
  pad_mode_follows_source(m, 0);
  m->settings.keyboard_mouse = on != 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel *m, float v) {
  if (m) m->settings.mouse_sensitivity = v < 0.01f ? 0.01f : v > 0.5f ? 0.5f : v;
}

void launcher_model_toggle_mouse_invert_x(LauncherModel *m) {
  if (m) m->settings.mouse_invert_x = m->settings.mouse_invert_x ? 0 : 1;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel *m) {
  if (m) m->settings.mouse_invert_y = m->settings.mouse_invert_y ? 0 : 1;
}

// Any negative pad_button is stored as -1, giving one single value for an unbound mouse button.
void launcher_model_set_mouse_bind(LauncherModel *m, int mouse_button, int pad_button) {
  if (m && mouse_button >= 0 && mouse_button <= 2) m->settings.mouse_binds[mouse_button] = pad_button < 0 ? -1 : pad_button;
}

void launcher_model_set_gyro_sensitivity(LauncherModel *m, float v) {
  if (m && m->motion_offered) m->settings.gyro_sensitivity = v < 0.25f ? 0.25f : v > 4.0f ? 4.0f : v;
}

// Switching the option off takes effect at once. Switching it on only opens the confirmation;
// skip_launcher stays 0 until launcher_model_skip_confirm runs.
void launcher_model_request_skip_toggle(LauncherModel *m) {
  if (!m) return;
  if (m->settings.skip_launcher)
    m->settings.skip_launcher = 0;
  else
    m->skip_confirm_open = 1;
}

void launcher_model_skip_confirm(LauncherModel *m) {
  if (!m) return;
  m->settings.skip_launcher = 1;
  m->skip_confirm_open = 0;
}

void launcher_model_skip_cancel(LauncherModel *m) {
  if (m) m->skip_confirm_open = 0;
}

int launcher_model_begin_capture(LauncherModel *m, int button) { return launcher_model_begin_capture_slot(m, button, 0); }

// Returns 1 once the capture has started, 0 for a null model, and the button limit when the button
// is out of range: with a limit of 12, button 12 returns 12. Any slot other than 1 counts as slot
// 0.
int launcher_model_begin_capture_slot(LauncherModel *m, int button, int slot) {
  if (!m) return 0;
  const int limit = button_limit(m);
  if (button < 0 || button >= limit) return limit;
  start_capture(m, button, slot == 1 ? 1 : 0, false);
  return 1;
}

int launcher_model_begin_pad_capture(LauncherModel *m, int button) {
  if (!m) return 0;
  const int limit = button_limit(m);
  if (button < 0 || button >= limit) {
    // An out-of-range button starts nothing new, but a capture already running is switched to pad
    // input.
    if (m->capture_active) m->capture_pad = 1;
    return limit;
  }
  start_capture(m, button, 0, true);
  return 1;
}

// Starts the sequence for the "psx" profile only. Step 0 captures button 0, and
// launcher_model_map_all_advance picks the later buttons from kPsxGamepadBindOrder. Pad or
// keyboard is chosen from the edited player's source.
void launcher_model_begin_map_all(LauncherModel *m) {
  if (!m || !launcher_profile_is(m, "psx")) return;
  m->capture_map_all = 1;
  m->capture_map_all_pad = 0;
  m->capture_map_all_step = 0;
  const int limit = button_limit(m);
  if (edited_player_on_pad(m)) {
    if (limit > 0) {
      start_capture(m, 0, 0, true);
    } else if (m->capture_active) {
      m->capture_pad = 1;
    }
  } else if (limit > 0) {
    start_capture(m, 0, 0, false);
  }
}

void launcher_model_map_all_advance(LauncherModel *m) {
  if (!m || !m->capture_map_all) return;
  m->capture_map_all_step++;
  // Steps run from 0 to 23. Advancing from 23 gives 24, which ends the sequence here, before the
  // order table could be read past that index.
  if (m->capture_map_all_step > 23) {
    m->capture_map_all_pad = 0;
    m->capture_map_all_step = 0;
    m->capture_active = 0;
    m->capture_pad = 0;
    m->capture_map_all = 0;
    return;
  }
  const int button = kPsxGamepadBindOrder[m->capture_map_all_step];
  // A button past the limit starts no capture, so the previous capture keeps its button while the
  // step counter still moves on.
  const bool in_range = button < button_limit(m);
  if (edited_player_on_pad(m)) {
    m->capture_map_all_pad = 1;
    if (in_range) start_capture(m, button, 0, true);
    if (in_range || m->capture_active) m->capture_pad = 1;
  } else {
    m->capture_map_all_pad = 0;
    if (in_range) start_capture(m, button, 0, false);
  }
}

void launcher_model_begin_assist_capture(LauncherModel *m, int row, int pad) {
  if (!m || row < 0 || row >= m->assist_count) return;
  m->capture_active = 1;
  m->assist_capture = 1;
  m->capture_pad = pad != 0;
  // The row travels in capture_button; assist_capture tells the storing functions to read it as a
  // row and not as a pad button.
  m->capture_button = row;
  m->capture_slot = 0;
  m->hotkey_capture = 0;
}

// Ignores keys while a pad capture is running. Storing a key doesn't end the capture: the caller
// still has to advance or cancel it.
void launcher_model_set_captured_key(LauncherModel *m, int key) {
  if (!m || !m->capture_active || m->capture_pad) return;
  const int b = m->capture_button;
  if (m->assist_capture) {
    if (b >= 0 && b < m->assist_count && b < 8) m->settings.assist_key_binds[b] = key;
    return;
  }
  const int p = lm_clamp(m->config_tab, 0, 7);
  // The edited player's mode may have fewer buttons than the limit checked at the start, in which
  // case the key is dropped.
  if (b >= 0 && b < mode_button_limit(m, p)) m->settings.host_key_binds[p][b] = key;
}

void launcher_model_set_captured_pad(LauncherModel *m, int input) {
  if (!m || !m->capture_active || !m->capture_pad) return;
  const int b = m->capture_button;
  if (m->assist_capture) {
    if (b >= 0 && b < m->assist_count && b < 8) m->settings.assist_pad_binds[b] = input;
    return;
  }
  const int p = lm_clamp(m->config_tab, 0, 7);
  if (b >= 0 && b < mode_button_limit(m, p)) m->settings.host_pad_binds[p][b] = input;
}

// Encodes a pad button for an assist row. Ordinary rows use the button plus one, so button 3 gives
// 4; the mask row uses 1000 plus a bit, so button 3 gives 1008. Zero means the button is out of
// range.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int row, int button) {
  if (button < 0 || button >= 32) return 0;
  if (m && row == m->assist_mask_row) return 1000 + (int)(1u << button);
  return button + 1;
}

// Also abandons a map-all sequence. Hotkey and camera captures keep their state, since each has
// its own cancel function.
void launcher_model_cancel_capture(LauncherModel *m) {
  if (!m) return;
  m->capture_active = m->assist_capture = m->capture_pad = 0;
  m->capture_map_all = m->capture_map_all_pad = 0;
  m->capture_map_all_step = 0;
}

void launcher_model_begin_hk_capture(LauncherModel *m, int hotkey) {
  if (!m || hotkey < 0 || hotkey > 17) return;
  // With capture_active cleared, the key and pad storing functions ignore input during a hotkey
  // capture.
  m->capture_active = 0;
  m->camera_capture = 0;
  m->hotkey_capture = 1;
  m->hotkey_capture_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel *m) {
  if (m) m->hotkey_capture = 0;
}

void launcher_model_begin_camera_capture(LauncherModel *m, int key) {
  if (!m || key < 0 || key > 11) return;
  m->capture_active = 0;
  m->capture_pad = 0;
  m->hotkey_capture = 0;
  m->camera_capture = 1;
  m->camera_capture_index = key;
}

void launcher_model_cancel_camera_capture(LauncherModel *m) {
  if (m) m->camera_capture = 0;
}

// Restores all of the player's key and pad rows, whatever the current pad mode. Without
// has_defaults nothing is copied.
void launcher_model_reset_player_bindings(LauncherModel *m, int player) {
  if (!m || !m->host_owns_inputs || !m->has_defaults) return;
  const int p = lm_clamp(player, 0, 7);
  memcpy(m->settings.host_key_binds[p], m->defaults.host_key_binds[p], sizeof m->settings.host_key_binds[p]);
  memcpy(m->settings.host_pad_binds[p], m->defaults.host_pad_binds[p], sizeof m->settings.host_pad_binds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel *m) {
  if (!m) return;
  memcpy(m->settings.assist_key_binds, m->assist_default_keys, sizeof m->settings.assist_key_binds);
  memcpy(m->settings.assist_pad_binds, m->assist_default_pads, sizeof m->settings.assist_pad_binds);
}

const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
  if (!m) return "None";
  const int p = lm_clamp(player, 0, 7);
  const int src = m->settings.player_source[p];
  if (src <= 0) return "None";
  if (src == 1) return p == 0 && m->mouse_offered && m->settings.keyboard_mouse ? "Keyboard + Mouse" : "Keyboard";
  // "Gamepad" is the placeholder that launcher_model_set_source stores for a nameless pad, so the
  // guid is preferred over it.
  if (m->pad_name[p][0] && strcmp(m->pad_name[p], "Gamepad")) return m->pad_name[p];
  if (m->settings.pad_guid[p][0]) return m->settings.pad_guid[p];
  return "Gamepad";
}

const char *launcher_model_freq_label(const LauncherModel *m) {
  // The buffer is shared between calls: the next call overwrites the text, so a caller that keeps
  // it must copy it.
  static char buf[16];
  snprintf(buf, sizeof buf, "%d Hz", m ? m->settings.audio_freq : 0);
  return buf;
}

const char *launcher_model_scale_label(const LauncherModel *m) {
  static char buf[16];
  const int s = m ? m->settings.window_scale : 1;
  snprintf(buf, sizeof buf, "%dx", s > 0 ? s : 1);
  return buf;
}

const char *launcher_button_name(int i) { return i >= 0 && i < 12 ? kButtonNames[i] : "?"; }
const char *launcher_hotkey_name(int i) { return i >= 0 && i < 18 ? kHotkeyNames[i] : "?"; }
const char *launcher_view_name(int i) { return i >= 0 && i < 8 ? kViewNames[i] : "?"; }

// Null means there is no text to show, both for an empty code and for one not listed here.
// guest_flag changes the wording of "relay_unavailable" alone.
const char *launcher_model_relay_error_text(const char *code, int guest_flag) {
  if (!code || !code[0]) return nullptr;
  if (!strcmp(code, "ice_not_connected"))
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
           "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.";
  if (!strcmp(code, "host_relay_unproven"))
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (!strcmp(code, "host_relay_spectators"))
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  if (!strcmp(code, "relay_unavailable"))
    return guest_flag ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat "
                        "to show connected and remove any spectators."
                      : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                        "found. Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}

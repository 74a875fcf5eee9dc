// Binding capture routing of the frame loop: keys, mouse buttons, pad
// buttons and axes taken during a capture and written through the binding
// facade (or into the model for host-kept bindings).
#include "launcher/model/launcher_capture.h"

#include <cstdlib>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/binds/launcher_hotkeys.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

namespace {

// A pad or joystick button went down outside a capture since the last clear.
bool s_pad_nav_armed = false;

// A zero-based index, clamped so it can index the per-player arrays. The binding facade calls in
// this file take it plus one.
int player_of(const LauncherModel *m) { return lm_clamp(m->config_tab, 0, kLauncherPlayers - 1); }
bool psx(const LauncherModel *m) { return launcher_profile_is(m, "psx"); }
// Without a profile, or with a count below 2, a single slot is assumed, which selects the calls
// that take no slot.
int key_slots(const LauncherModel *m) { return m->profile && m->profile->key_slots > 1 ? m->profile->key_slots : 1; }
// An assist capture binds the assist action, whoever keeps the player's
// inputs: the controller page offers the shortcuts to every host with
// actions, and its key must never land on a player's button.
bool host_assist(const LauncherModel *m) { return m->assist_capture; }

// Called once an input is settled, whether bound or cleared: a map-all run goes on to its next
// input, a single capture ends.
void advance_or_end(LauncherModel *m) {
  if (m->capture_map_all)
    launcher_model_map_all_advance(m);
  else
    launcher_model_cancel_capture(m);
}

bool player_pad(const LauncherModel *m, const LauncherPadInfo *pads, int count, uint32_t *id) {
  return launcher_capture_player_pad(m, player_of(m), pads, count, id);
}

// Clears the input being captured through the same kind of call that would have bound it, so the
// empty binding lands in the same place and slot.
void unbind(LauncherModel *m) {
  const int player = player_of(m) + 1;
  if (m->capture_pad) {
    if (m->assist_capture)
      launcher_model_set_captured_pad(m, 0);
    else
      launcher_binds_set_pad_button(m, player, m->capture_button, 0, 0, 0);
  } else if (m->assist_capture) {
    launcher_model_set_captured_key(m, 0);
  } else if (key_slots(m) > 1) {
    if (psx(m))
      launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, 0);
    else
      launcher_binds_set_field(m, player, m->capture_button, m->capture_slot, 0, -1);
  } else {
    launcher_binds_set_button(m, player, m->capture_button, 0);
  }
  advance_or_end(m);
}

void keyboard_capture(LauncherModel *m, const SDL_Event &e) {
  const int player = player_of(m) + 1;
  // A click binds only when the profile has several slots and the capture accepts the mouse. Any
  // other click is dropped and the capture goes on waiting.
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    if (key_slots(m) > 1 && m->capture_mouse && e.button.button >= 1 && e.button.button <= 5) {
      // Mouse buttons share the slot's value with scancodes, moved up by kBindMouseBase: button 3
      // is stored as kBindMouseBase + 3.
      launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, kBindMouseBase + e.button.button);
      advance_or_end(m);
    }
    return;
  }
  if (e.type != SDL_KEYDOWN) return;
  if (m->capture_map_all && e.key.repeat) return;  // the key just bound, held
  const int scancode = (int)e.key.keysym.scancode;
  if (host_assist(m))
    launcher_model_set_captured_key(m, scancode);
  else if (key_slots(m) > 1 && launcher_profile_is(m, "n64"))
    launcher_binds_set_field(m, player, m->capture_button, m->capture_slot, 1, scancode);
  else if (key_slots(m) > 1)
    launcher_binds_set_button_slot(m, player, m->capture_button, m->capture_slot, scancode);
  else
    launcher_binds_set_button(m, player, m->capture_button, scancode);
  advance_or_end(m);
}

// The callers return after this check, so the event that ends the wait is not bound itself. This
// keeps the press that opened the capture from becoming the binding.
void release_check(LauncherModel *m, uint32_t pad) {
  if (launcher_input_gamepad_at_rest(pad)) m->capture_wait_release = 0;
}

void assist_pad_capture(LauncherModel *m, const SDL_Event &e) {
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    const int button = e.cbutton.button;
    // The polled state gives the other buttons being held; the event's own button is added in case
    // that state does not show it.
    uint32_t mask = launcher_input_gamepad_button_mask((uint32_t)e.cbutton.which);
    if (button <= 31) mask |= 1u << button;
    // Non-zero when at least two bits are set, which makes it a chord. Buttons 0 and 4 give mask
    // 17, stored as 1017.
    if (mask & (mask - 1)) {
      launcher_model_set_captured_pad(m, 1000 + (int)mask);
    } else {
      const char *label = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
      if (label && !strcmp(label, "back")) return;  // "select" starts chords only
      launcher_model_set_captured_pad(m, launcher_model_assist_pad_button_capture_binding(m, m->capture_button, button));
    }
    // Assist captures take one input and end here, without going through the map-all advance.
    launcher_model_cancel_capture(m);
  } else if (e.type == SDL_CONTROLLERAXISMOTION && abs(e.caxis.value) >= kCaptureAxisThreshold) {
    // Each axis has two codes, negative first: axis 2 is stored as 104 when pushed negative and
    // 105 when pushed positive.
    launcher_model_set_captured_pad(m, 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0));
    launcher_model_cancel_capture(m);
  }
}

void pad_capture(LauncherModel *m, const SDL_Event &e, const LauncherPadInfo *pads, int count) {
  if (host_assist(m)) {
    assist_pad_capture(m, e);
    return;
  }
  uint32_t want = 0;
  const bool known = player_pad(m, pads, count, &want);
  // These two profiles bind only from the player's own pad. With other profiles, an unresolved pad
  // means that input from whichever pad sends it is taken.
  if (!known && (psx(m) || launcher_profile_is(m, "n64"))) return;
  const bool psx_rules = known && psx(m);
  const int player = player_of(m) + 1;
  const int input = m->capture_button;
  if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
    const uint32_t pad = (uint32_t)e.cbutton.which;
    if (known && pad != want) return;
    // While the wait lasts, presses and releases alike only test whether the pad is at rest.
    if (m->capture_wait_release) {
      release_check(m, pad);
      return;
    }
    if (e.type == SDL_CONTROLLERBUTTONUP) return;
    const int button = e.cbutton.button;
    // Inputs 0 to 3 are the D-pad directions and accept only their own SDL button, 11 to 14: input
    // 2 takes button 13 and ignores the others.
    if (psx_rules && input >= 0 && input <= 3 && button != 11 + input) return;
    // The other inputs refuse the D-pad buttons in turn, so one press cannot serve both a
    // direction and a button.
    if (psx_rules && input > 3 && button >= 11 && button <= 14) return;
    launcher_binds_set_pad_button(m, player, input, 1, button, 0);
    advance_or_end(m);
  } else if (e.type == SDL_CONTROLLERAXISMOTION) {
    const uint32_t pad = (uint32_t)e.caxis.which;
    if (known && pad != want) return;
    if (m->capture_wait_release) {
      release_check(m, pad);
      return;
    }
    if (abs(e.caxis.value) < kCaptureAxisThreshold) return;
    // SDL axes 0 to 3 are the sticks, which here may bind only inputs 16 to 23. The trigger axes 4
    // and 5 pass for every input.
    if (psx_rules && e.caxis.axis <= 3 && (input < 16 || input > 23)) return;
    // Kind 2 is an axis with its direction in the last argument; kind 1 is a button with direction
    // 0, and kind 0 clears.
    launcher_binds_set_pad_button(m, player, input, 2, e.caxis.axis, e.caxis.value < 0 ? -1 : 1);
    advance_or_end(m);
  }
}

void key_down(LauncherModel *m, const SDL_Event &e, const LauncherPadInfo *pads, int count) {
  const SDL_Keysym &k = e.key.keysym;
  if (k.sym == SDLK_ESCAPE) {
    // All three kinds are cancelled without asking which one waits, so Escape can never be bound
    // here.
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
    return;
  }
  // Backspace clears the waiting binding instead of being bound. The camera is tested first, then
  // the hotkey, and what remains is a player or assist input.
  if (k.sym == SDLK_BACKSPACE && !e.key.repeat) {
    if (m->camera_capture) {
      launcher_binds_set_camera(m, m->camera_capture_index, 0);
      launcher_model_cancel_camera_capture(m);
    } else if (m->hotkey_capture) {
      launcher_binds_set_hotkey(m, m->hotkey_capture_index, 0, 0);
      launcher_model_cancel_hk_capture(m);
    } else {
      unbind(m);
    }
    return;
  }
  if (m->camera_capture) {
    launcher_binds_set_camera(m, m->camera_capture_index, (int)k.scancode);
    launcher_model_cancel_camera_capture(m);
  } else if (m->hotkey_capture) {
    // A modifier alone (Ctrl, Shift, Alt, GUI) waits for the key it modifies.
    if (k.scancode >= SDL_SCANCODE_LCTRL && k.scancode <= SDL_SCANCODE_RGUI) return;
    // Hotkeys store the key symbol with its modifiers, while the other captures store the
    // scancode, the key's physical position.
    launcher_binds_set_hotkey(m, m->hotkey_capture_index, (int32_t)k.sym, (uint16_t)k.mod);
    launcher_model_cancel_hk_capture(m);
  } else if (m->capture_pad) {
    pad_capture(m, e, pads, count);  // a pad capture ignores keys
  } else {
    keyboard_capture(m, e);
  }
}

}  // namespace

// SDL2 numbers instance ids from 0, so "found" is kept apart from the id
// instead of reading a pad_device of 0 as "none".
bool launcher_capture_player_pad(const LauncherModel *m, int player, const LauncherPadInfo *pads, int count,
                                 uint32_t *id) {
  if (!m || player < 0 || player >= kLauncherPlayers) return false;
  // An assigned device wins without being looked up in the list, so the answer may name a pad that
  // `pads` does not contain.
  if (m->pad_device[player] != 0) {
    if (id) *id = (uint32_t)m->pad_device[player];
    return true;
  }
  if (m->settings.player_source[player] != 2 || !m->settings.pad_guid[player][0]) return false;
  for (int i = 0; pads && i < count; i++)
    if (pads[i].guid[0] && !strcmp(pads[i].guid, m->settings.pad_guid[player])) {
      // Pads of the same model can share a GUID; the first one listed is then taken.
      if (id) *id = pads[i].id;
      return true;
    }
  return false;
}

bool launcher_capture_waiting(const LauncherModel *m) {
  return m && (m->capture_active || m->hotkey_capture || m->camera_capture);
}

bool launcher_capture_route_event(LauncherModel *m, const SDL_Event &e, bool close_request, const LauncherPadInfo *pads,
                                  int count) {
  if (!m) return false;
  // A close request is only reported as consumed or not. It binds nothing and leaves the capture
  // as it was.
  if (close_request) return launcher_capture_waiting(m);
  // Keys come before the split by capture kind, because Escape and Backspace must work for pad
  // captures too.
  if (e.type == SDL_KEYDOWN && launcher_capture_waiting(m)) {
    key_down(m, e, pads, count);
    return true;
  }
  if (m->capture_active) {
    if (m->capture_pad)
      pad_capture(m, e, pads, count);
    else
      keyboard_capture(m, e);
    // Consumed even when nothing was bound, so a refused button does not reach the pages as
    // navigation.
    return true;
  }
  // Hotkey and camera captures accept keys only, and those were handled above; everything else is
  // swallowed while they wait.
  if (m->hotkey_capture || m->camera_capture) return true;
  if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_JOYBUTTONDOWN) s_pad_nav_armed = true;
  return false;
}

void launcher_capture_poll(LauncherModel *m, const LauncherPadInfo *pads, int count) {
  if (!m || !m->capture_active || !m->capture_pad) return;
  uint32_t pad = 0;
  const bool known = player_pad(m, pads, count, &pad);
  // The wait can also end here without a pad event, for instance when the pad was already at rest
  // when the capture began.
  if (m->capture_wait_release) {
    if (known && launcher_input_gamepad_at_rest(pad)) m->capture_wait_release = 0;
    return;
  }
  static const int kExpect[4] = {11, 12, 13, 14};
  if (!psx(m) || !known || m->capture_button < 0 || m->capture_button > 3) return;
  const int b = kExpect[m->capture_button];
  // Binds from the held state, so a direction that is already down works without a new press
  // event. Input 1 expects button 12, which is mask bit 4096.
  if (launcher_input_gamepad_button_mask(pad) & (1u << b)) {
    launcher_binds_set_pad_button(m, player_of(m) + 1, m->capture_button, 1, b, 0);
    advance_or_end(m);
  }
}

void launcher_capture_arm_pad_nav() { s_pad_nav_armed = true; }
bool launcher_capture_pad_nav_armed() { return s_pad_nav_armed; }
void launcher_capture_clear_pad_nav() { s_pad_nav_armed = false; }

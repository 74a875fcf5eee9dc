// The desktop host's keyboard, mouse and gamepad input: pad words, host commands and pad gestures.
//
// Sections, in file order: Keyboard and mouse; Gamepads; Pad gestures;
// Test-script buttons; Overlay self-test pad.
#include "host/input.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/modal_pace.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "services/common_rtl.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/rewind.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"

// Turns SDL keyboard, mouse and gamepad events into pad bits, host commands and one-shot requests.
// An event is looked up as a command id; ApplyPadCommand takes the ids that are pad buttons and
// HandleCommand acts on the others. Keyboard and gamepad bits stay in separate words that are
// joined only when read, so letting go of a button on one device does not drop it on the other.
// InputInit has to run before a pad is opened, because it marks the slots free. Requests wait in
// their words until HostRequestTake reads and clears them.
const uint8_t kKbdRemap[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

GamepadSlot g_gamepad[kGamepadSlots];
// The pad gestures, in HostGestureId order.
static PadGesture g_rewind_gesture;
static PadGesture g_launcher_gesture;
static PadGesture g_menu_gesture_pad;
static PadGesture g_menu_gesture_guide;

// Two players share this word and g_pad_buttons: bits 0 to 11 are the first player's buttons, bits
// 12 to 23 the second's.
uint32_t g_input_state;
uint32_t g_pad_buttons;
static uint16_t g_seat_keys[kGamepadSlots];
// ApplyPadCommand fills this array and g_seat_pad from index 2 up, since the first two players'
// buttons go into the packed words above.
static uint16_t g_seat_keymap[kGamepadSlots];
static uint16_t g_seat_pad[kGamepadSlots];

// One-shot requests, in HostRequestId order.
static uint32_t g_savestate_menu_hotkey;
static uint32_t g_rewind_hotkey;
static uint32_t g_open_launcher_hotkey;
static uint32_t g_runtime_menu_hotkey;
uint8_t g_turbo;
static uint8_t g_paused;
static uint8_t g_pause_dimmed;  // the pause came from PauseDimmed
static uint8_t g_fullscreen_changed;
static uint8_t g_volume_changed;
static uint8_t g_window_scale_changed;
static uint8_t g_overlay_modal;
static uint32_t g_overlay_release_mask;

static OverlaySelftestState g_selftest = {nullptr, -1, 0, 0, 0};

PadGesture *HostGesture(HostGestureId which) {
  switch (which) {
  case kHostGesture_Rewind: return &g_rewind_gesture;
  case kHostGesture_Launcher: return &g_launcher_gesture;
  case kHostGesture_MenuPad: return &g_menu_gesture_pad;
  case kHostGesture_MenuGuide: return &g_menu_gesture_guide;
  }
  return &g_rewind_gesture;
}

static uint32_t *RequestWord(HostRequestId which) {
  switch (which) {
  case kHostRequest_SaveStateMenu: return &g_savestate_menu_hotkey;
  case kHostRequest_Rewind: return &g_rewind_hotkey;
  case kHostRequest_OpenLauncher: return &g_open_launcher_hotkey;
  case kHostRequest_RuntimeMenu: return &g_runtime_menu_hotkey;
  }
  return &g_savestate_menu_hotkey;
}

uint32_t HostRequestPending(HostRequestId which) { return *RequestWord(which); }
void HostRequestSet(HostRequestId which, uint32_t value) { *RequestWord(which) = value; }
// Reads and clears in one step, so a request is acted on once however often its key was pressed
// before.
bool HostRequestTake(HostRequestId which) {
  uint32_t *word = RequestWord(which);
  bool pending = *word != 0;
  *word = 0;
  return pending;
}
// The runtime menu's request is not counted here; ask for it with HostRequestPending.
bool HostModalRequestPending() {
  return g_savestate_menu_hotkey || g_rewind_hotkey || g_open_launcher_hotkey;
}

uint8_t HostPaused() { return g_paused; }
void HostSetPaused(uint8_t paused) { g_paused = paused; }

uint32_t HostConfigChanges() {
  return (g_volume_changed ? kConfigUpdate_Volume : 0u) | (g_fullscreen_changed ? kConfigUpdate_Fullscreen : 0u) |
         (g_window_scale_changed ? kConfigUpdate_WindowScale : 0u);
}
void HostMarkConfigChanged(uint32_t what) {
  if (what & kConfigUpdate_Volume) g_volume_changed = 1;
  if (what & kConfigUpdate_Fullscreen) g_fullscreen_changed = 1;
  if (what & kConfigUpdate_WindowScale) g_window_scale_changed = 1;
}
void HostClearConfigChanges() { g_volume_changed = g_fullscreen_changed = g_window_scale_changed = 0; }

uint8_t OverlayModal() { return g_overlay_modal; }
void OverlayModalBegin() { g_overlay_modal = 1; }
void OverlayModalSet(uint8_t modal) { g_overlay_modal = modal; }

uint32_t OverlayReleaseMask() { return g_overlay_release_mask; }
void OverlayReleaseMaskSet(uint32_t mask) { g_overlay_release_mask = mask; }
// Adds to the mask instead of replacing it, so buttons already waiting for their release stay in
// it.
void OverlayReleaseHeld() { g_overlay_release_mask |= HostHeldPadWord(); }
// Called with the buttons still held, this drops each released one from the mask. Pressing it
// again does not bring it back, as the mask only shrinks here.
void OverlayReleaseKeep(uint32_t held) { g_overlay_release_mask &= held; }

void InputSetSeatKeys(int seat, uint16_t bits) { g_seat_keys[seat] = bits; }
uint16_t InputSeatKeymap(int seat) { return g_seat_keymap[seat]; }
uint16_t InputSeatPad(int seat) { return g_seat_pad[seat]; }
void InputClearSeatPads() { std::memset(g_seat_pad, 0, sizeof g_seat_pad); }
// Joins the four sources of one seat: the bits set through InputSetSeatKeys, the bound keys, the
// pad buttons and the stick as directions. The seat indexes the arrays unchecked and must lie in 0
// to kGamepadSlots - 1.
uint16_t InputSeatWord(int seat) {
  return (uint16_t)(g_seat_keys[seat] | g_seat_keymap[seat] | g_seat_pad[seat] | g_gamepad[seat].stick_dpad);
}

OverlaySelftestState *OverlaySelftest() { return &g_selftest; }

// Puts sound and picture back according to g_paused, not simply to running, because a modal screen
// may have been opened over a game that was already paused.
void ModalScreenEnd() {
  g_overlay_modal = 0;
  AudioStreamFlush();
  if (g_paused)
    AudioStreamPause();
  else
    AudioStreamResume();
  // A paused game shows its own picture again, not the screen's last one.
  if (g_paused)
    PresentPausedPicture(g_pause_dimmed != 0);
}

void PumpModalEvents(ModalPace *pace, bool *running, const char **exit_reason,
                     void (*on_key)(const SDL_Event &ev, bool down)) {
  struct Pump {
    bool *running;
    const char **exit_reason;
    void (*on_key)(const SDL_Event &ev, bool down);
  } pump = {running, exit_reason, on_key};
  // The lambda captures nothing so that it can be passed as a plain function pointer; what it
  // needs travels through ctx. The Pump lives in this stack frame, so the callback must not be
  // used after the call returns.
  ModalPaceEvents(pace, [](void *ctx, SDL_Event &ev) {
    const Pump &p = *static_cast<const Pump *>(ctx);
    // Device events are taken first, so pads go on updating their words, and can be plugged in or
    // out, while a modal screen is open.
    if (HandleDeviceEvent(&ev)) return;
    if (ev.type == SDL_EVENT_QUIT) {
      *p.running = false;
      *p.exit_reason = "SDL_QUIT event";
    } else if (ev.type == SDL_EVENT_KEY_DOWN || ev.type == SDL_EVENT_KEY_UP) {
      p.on_key(ev, ev.type == SDL_EVENT_KEY_DOWN);
    }
  }, &pump);
}

// Directions of the eight 45-degree stick sectors, starting at up.
static const uint8_t kSegmentToButtons[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};

// Makes a slot free. The id is set to -1 because the memset leaves 0, which can be a real SDL
// instance id, and the player number is restored because HandleGamepadInput picks the bindings by
// it. The device is not closed here: the caller does that first, while the slot still has the
// handle.
static void ClearSlot(GamepadSlot *slot, int index) {
  std::memset(slot, 0, sizeof *slot);
  slot->instance_id = -1;
  slot->player = (uint8_t)index;
}

// Static storage starts with instance id 0, which the open functions take for an occupied slot, so
// no pad would find a place before this has run.
void InputInit() {
  for (int i = 0; i < kGamepadSlots; i++)
    ClearSlot(&g_gamepad[i], i);
  g_input_state = 0;
  g_pad_buttons = 0;
  std::memset(g_seat_keys, 0, sizeof g_seat_keys);
  std::memset(g_seat_keymap, 0, sizeof g_seat_keymap);
  std::memset(g_seat_pad, 0, sizeof g_seat_pad);
}

// Pad bit of a pad command (1-24, 81-152) into the words it belongs to.
static bool ApplyPadCommand(uint32_t id, bool pressed, uint32_t *pads12, uint16_t *seats) {
  uint32_t bit;
  uint32_t *word32 = nullptr;
  uint16_t *word16 = nullptr;
  if (id >= kKeys_Controls && id <= kKeys_Controls_Last) {
    // The table turns the order of the commands into bit numbers: the first control gets bit 4
    // (0x10, up), and the same control of the second player gets bit 4 + 12 = 16.
    bit = 1u << kKbdRemap[id - kKeys_Controls];
    word32 = pads12;
  } else if (id >= kKeys_ControlsP2 && id <= kKeys_ControlsP2_Last) {
    bit = 1u << (12 + kKbdRemap[id - kKeys_ControlsP2]);
    word32 = pads12;
  } else if (id >= kKeys_ControlsP3 && id <= kKeys_ControlsP8_Last) {
    // Twelve commands make one player, counted from the third. With rel = 13, 13 / 12 + 2 picks
    // seats[3], the fourth player, and 13 % 12 = 1 picks bit 5, down.
    uint32_t rel = id - kKeys_ControlsP3;
    bit = 1u << kKbdRemap[rel % 12];
    word16 = &seats[rel / 12 + 2];
  } else {
    return false;
  }
  if (word32)
    *word32 = pressed ? (*word32 | bit) : (*word32 & ~bit);
  else
    *word16 = (uint16_t)(pressed ? (*word16 | bit) : (*word16 & ~bit));
  return true;
}

static void ToggleFullscreen() {
  // The flag is flipped first, and the window's mode and the setting both follow from it, so the
  // two agree even when there is no window yet.
  g_win_flags ^= SDL_WINDOW_FULLSCREEN;
  bool on = (g_win_flags & SDL_WINDOW_FULLSCREEN) != 0;
  if (g_window)
    SdlSetWindowFullscreen(g_window, on);
  PresenterShowCursor(PresenterCursorShown() ^ 1);
  g_config.Fullscreen = on ? 1 : 0;
  g_fullscreen_changed = 1;
}

// A scale step of a key or the Ctrl+wheel is kept for the next start, as the
// in-game menu's Window scale row keeps it: WindowScale is written with the
// other changed settings.
static void StepWindowScale(int delta) {
  const uint8_t before = g_current_window_scale;
  ChangeWindowScale(delta);
  // At the end of the range the scale stays as it was, and then nothing is marked for writing.
  if (g_current_window_scale == before) return;
  g_config.WindowScale = g_current_window_scale;
  g_window_scale_changed = 1;
}

// The order matters: pad buttons and turbo need their release as well as their press, so they are
// handled before the test that drops releases. Everything after that test acts once, on the press.
void HandleCommand(uint32_t id, bool pressed) {
  if (ApplyPadCommand(id, pressed, &g_input_state, g_seat_keymap))
    return;
  if (id == kKeys_Turbo) {
    g_turbo = pressed ? 1 : 0;
    return;
  }
  if (!pressed)
    return;
  if (id >= kKeys_Load && id <= kKeys_Load_Last) {
    // Slots are counted from the first command of the range, so kKeys_Load + 3 loads slot 3.
    LoadStateSlot((int)(id - kKeys_Load));
    return;
  }
  if (id >= kKeys_Save && id <= kKeys_Save_Last) {
    snes_savestate_menu_save_slot((int)(id - kKeys_Save));
    return;
  }
  switch (id) {
  case kKeys_Fullscreen:
    ToggleFullscreen();
    break;
  case kKeys_Reset:
    ConsoleReset();
    break;
  case kKeys_Pause:
    g_paused ^= 1;
    g_pause_dimmed = 0;
    if (g_paused)
      PresentPausedPicture(false);
    break;
  case kKeys_PauseDimmed:
    g_paused ^= 1;
    // Either pause key ends a pause that the other began. The dimmed mark copies the new pause
    // state, so it never outlives the pause.
    g_pause_dimmed = g_paused;
    if (g_paused)
      PresentPausedPicture(true);
    break;
  case kKeys_WindowBigger:
    StepWindowScale(1);
    break;
  case kKeys_WindowSmaller:
    StepWindowScale(-1);
    break;
  case kKeys_DisplayPerf:
    snes_osd_toggle_fps();
    break;
  case kKeys_ToggleRenderer: {
    g_ppu_render_flags ^= 1;
    int bit = g_ppu_render_flags & 1;
    printf("New renderer = %x\n", bit);
    // While g_ws_active is set the presenter is given 1 whatever the flag now says.
    PresenterSetNewPpu(g_ws_active ? 1 : (uint8_t)bit);
    break;
  }
  case kKeys_ToggleWidescreen:
    printf("Widescreen is a per-title presentation setting; see the launcher's Mods page.\n");
    break;
  case kKeys_VolumeUp:
    HandleVolumeAdjustment(1);
    break;
  case kKeys_VolumeDown:
    HandleVolumeAdjustment(-1);
    break;
  case kKeys_SaveStateMenu:
    g_savestate_menu_hotkey = 1;
    break;
  case kKeys_Rewind:
    g_rewind_hotkey = 1;
    break;
  case kKeys_Screenshot:
    RequestScreenshot();
    break;
  case kKeys_OpenLauncher:
    // Titles without the in-game launcher ignore the key, so the request is never left pending for
    // them.
    if (g_game && g_game->in_game_launcher)
      g_open_launcher_hotkey = 1;
    break;
  default:
    break;
  }
}

// Moves the volume by 5 for each step and keeps it in 0 to 100: 98 goes up to 100, not 103, and 3
// goes down to 0. The clamped value is what the setting, the audio stream and the on-screen note
// all get.
void HandleVolumeAdjustment(int step) {
  g_volume_changed = 1;
  int v = g_config.Volume + 5 * step;
  v = v < 0 ? 0 : v > 100 ? 100 : v;
  g_config.Volume = v;
  AudioStreamSetVolume(v);
  snes_osd_note_volume(v);
}

void ConsoleReset() {
  host_report_breadcrumb("console reset");
  RtlReset(1);
  GameReset();
}

void RewindKeyDown(int key) {
  switch (key) {
  case SDLK_RETURN:
  case SDLK_SPACE:
    snes_rewind_commit();
    break;
  case SDLK_ESCAPE:
    snes_rewind_close();
    break;
  case SDLK_RIGHT:
    snes_rewind_step(1);
    break;
  case SDLK_LEFT:
    snes_rewind_step(-1);
    break;
  default:
    break;
  }
}

// ---- Keyboard and mouse -------------------------------------------------

int HandleHostEvent(const SDL_Event *ev) {
  // Only a quit event makes this return 1; other events return 0 whether or not they did anything.
  switch (ev->type) {
  case SDL_EVENT_KEY_DOWN: {
    // The first press of Escape opens the runtime menu before the bindings are looked at, so a
    // command bound to Escape does not run on that press.
    if (ev->key.keysym.sym == SDLK_ESCAPE && !ev->key.repeat) {
      g_runtime_menu_hotkey = 1;
      break;
    }
    int cmd = FindCmdForSdlKey(ev->key.keysym.sym, ev->key.keysym.mod);
    // Auto-repeat re-presses a held pad button harmlessly, but would toggle
    // pause, fullscreen or a save slot over and over: host commands act on
    // the first press only.
    if (cmd == 0 || (ev->key.repeat && cmd >= kKeys_Load && cmd < kKeys_ControlsP3))
      break;
    HandleCommand((uint32_t)cmd, true);
    break;
  }
  case SDL_EVENT_KEY_UP: {
    int cmd = FindCmdForSdlKey(ev->key.keysym.sym, ev->key.keysym.mod);
    if (cmd)
      HandleCommand((uint32_t)cmd, false);
    break;
  }
  case SDL_EVENT_MOUSE_BUTTON_DOWN:
    // A double click with Shift held switches the window's border on or off. It is ignored in
    // fullscreen.
    if (ev->button.button == SDL_BUTTON_LEFT && ev->button.clicks == 2 &&
        (SDL_GetModState() & SDL_KMOD_SHIFT) && !(g_win_flags & SDL_WINDOW_FULLSCREEN)) {
      g_win_flags ^= SDL_WINDOW_BORDERLESS;
      if (g_window)
        SDL_SetWindowBordered(g_window, (g_win_flags & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
    }
    break;
  case SDL_EVENT_MOUSE_WHEEL:
    // Each wheel event counts as one step in the direction of its sign, however large y is.
    if (SDL_GetModState() & SDL_KMOD_CTRL) {
      if (ev->wheel.y > 0)
        StepWindowScale(1);
      else if (ev->wheel.y < 0)
        StepWindowScale(-1);
    }
    break;
  case SDL_WINDOWEVENT:
    // Nothing is presented while paused: a window shown again or resized
    // gets the paused picture.
    if (g_paused && (ev->window.event == SDL_WINDOWEVENT_EXPOSED || ev->window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      PresentPausedPicture(g_pause_dimmed != 0);
    break;
  case SDL_EVENT_QUIT:
    return 1;
  default:
    break;
  }
  return 0;
}

// ---- Gamepads -------------------------------------------------------------

static GamepadSlot *FindSlot(SDL_JoystickID id) {
  // Free slots hold -1, so without this test a negative id would match the first free slot.
  if (id < 0)
    return nullptr;
  for (auto &s : g_gamepad)
    if (s.instance_id == id)
      return &s;
  return nullptr;
}

// The range is tested before the array is read, so an index out of range counts as disabled.
static bool SlotEnabled(int i) { return i >= 0 && i < kGamepadSlots && g_config.EnableGamepad[i]; }

// Sends a release for each held button that has a command, so that unplugging a pad does not leave
// its buttons down in the game. It must run before ClearSlot, which wipes the held bits and the
// cached commands it works from.
static void ReleaseSlot(GamepadSlot *slot) {
  for (int b = 0; b < kGamepadButtons; b++)
    if ((slot->held >> b & 1) && slot->cmd_cache[b])
      HandleGamepadInput(slot, b, false);
}

void OpenAllGamepads() {
  int n = SDL_GetJoystickCount();
  printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d,%d,%d,%d]\n", n,
         g_config.EnableGamepad[0], g_config.EnableGamepad[1], g_config.EnableGamepad[2],
         g_config.EnableGamepad[3], g_config.EnableGamepad[4]);
  if (n <= 0) {
    printf("[Gamepad] No joysticks detected. A controller plugged in while the game runs is picked up; if one "
           "is plugged in, check that your user may read /dev/input/event*.\n");
    return;
  }
  for (int i = 0; i < n; i++) {
    const char *name = SDL_GetJoystickNameForIndex(i);
    printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", i, name ? name : "(null)",
           SDL_IsGamepad(i) ? 1 : 0);
    OpenOneGamepad(i);
  }
}

void OpenOneGamepad(int device) {
  if (!SDL_IsGamepad(device)) {
    OpenOneJoystick(device);
    return;
  }
  SDL_Gamepad *pad = SDL_OpenGamepad(device);
  if (!pad) {
    fprintf(stderr, "Could not open gamepad %d: %s\n", device, SDL_GetError());
    return;
  }
  SDL_JoystickID id = SDL_GetJoystickID(SDL_GetGamepadJoystick(pad));
  bool is_selftest = g_selftest.pad && id == g_selftest.pad_id;
  // A pad can arrive twice, from OpenAllGamepads and from SDL's added event; the second open is
  // closed again, which leaves the first in use because SDL counts the opens. While the self-test
  // pad is attached, other pads are turned away so that they cannot disturb the test.
  if (FindSlot(id) || (g_selftest.pad && !is_selftest)) {
    SDL_CloseGamepad(pad);
    return;
  }
  int count = HostPlayerSeats();
  int preferred = -1;
  if (is_selftest) {
    preferred = 0;
  } else {
    int p = SDL_GetGamepadPlayerIndex(pad);
    // SDL gives -1 for a pad without a player number. Such a pad, or one numbered past the seats,
    // takes the first free enabled slot below.
    if (p >= 0 && p < count)
      preferred = p;
  }
  // The preferred slot is taken only when it is free, so a raw joystick
  // already served there keeps its slot.
  int slot = -1;
  if (preferred >= 0 && SlotEnabled(preferred) && g_gamepad[preferred].instance_id < 0)
    slot = preferred;
  for (int i = 0; slot < 0 && i < count; i++)
    if (g_gamepad[i].instance_id < 0 && SlotEnabled(i))
      slot = i;
  const char *name = SDL_GetGamepadName(pad);
  if (!name)
    name = "(null)";
  if (slot < 0) {
    // Players are printed from 1, so player 0 means the controller got no slot.
    printf("Found controller '%s' assigning to player %d\n", name, 0);
    SDL_CloseGamepad(pad);
    return;
  }
  GamepadSlot *s = &g_gamepad[slot];
  ClearSlot(s, slot);
  s->instance_id = id;
  s->gamepad = pad;
  printf("Found controller '%s' assigning to player %d\n", name, slot + 1);
}

void OpenOneJoystick(int device) {
  // SDL announces a pad it has a mapping for both as a joystick and as a gamepad. Leaving it to
  // OpenOneGamepad keeps the unmapped path from claiming it first.
  if (SDL_IsGamepad(device))
    return;
  SDL_Joystick *joy = SDL_OpenJoystick(device);
  if (!joy) {
    fprintf(stderr, "Could not open raw joystick %d: %s\n", device, SDL_GetError());
    return;
  }
  SDL_JoystickID id = SDL_GetJoystickID(joy);
  if (FindSlot(id) || (g_selftest.pad && id != g_selftest.pad_id)) {
    SDL_CloseJoystick(joy);
    return;
  }
  int players = g_game ? g_game->players : 0;
  if (players > kGamepadSlots)
    players = kGamepadSlots;
  int slot = -1;
  for (int k = 0; k < kGamepadSlots && slot < 0; k++) {
    // The first two slots are tried even when the title has one player or no title is set; later
    // slots only up to its player count. With 4 players, slots 0 to 3 are tried.
    if (k >= 2 && k >= players)
      break;
    if (g_gamepad[k].instance_id < 0 && SlotEnabled(k))
      slot = k;
  }
  if (slot < 0) {
    SDL_CloseJoystick(joy);
    return;
  }
  GamepadSlot *s = &g_gamepad[slot];
  ClearSlot(s, slot);
  s->raw_joystick = joy;
  s->instance_id = id;
  s->raw = 1;
  const char *name = SDL_GetJoystickName(joy);
  printf("Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)", slot + 1);
}

// Tracks one button's state and turns its changes into commands. A press finds a command from the
// bindings and remembers it; the release uses the remembered one. Pad bits are then changed in the
// pad words, and the rest goes to HandleCommand.
void HandleGamepadInput(GamepadSlot *slot, int button, bool pressed) {
  if (!slot || button < 0 || button >= kGamepadButtons)
    return;
  uint32_t bit = 1u << button;
  // Only changes go on from here. The triggers depend on this, as each of their axis events
  // reports a press or release again.
  if (((slot->held & bit) != 0) == pressed)
    return;
  // The held bits are updated before the lookup, so the button being pressed is already among
  // those the chord is matched against.
  slot->held ^= bit;
  uint32_t cmd;
  if (pressed) {
    // Each player has a block of kGamepadButtons bindings, so button 3 in slot 1 is looked up as
    // kGamepadButtons + 3.
    cmd = (uint32_t)FindCmdForGamepadButton(button + kGamepadButtons * slot->player, slot->held);
    slot->cmd_cache[button] = (uint16_t)cmd;
  } else {
    // The command found at the press, so a chord released in any order
    // releases what it pressed.
    cmd = slot->cmd_cache[button];
    slot->cmd_cache[button] = 0;
  }
  if (!cmd)
    return;
  if (ApplyPadCommand(cmd, pressed, &g_pad_buttons, g_seat_pad))
    return;
  // Pad bits were already applied above, so a modal screen can still be steered with the pad,
  // while presses bound to host commands, such as reset or load, have no effect behind it.
  if (g_overlay_modal)
    return;
  if (cmd == kKeys_Turbo) {
    g_turbo = pressed ? 1 : 0;
    return;
  }
  if (pressed)
    HandleCommand(cmd, true);
}

// Turns a stick position into direction bits without trigonometry, by approximating the angle on a
// circle of 256 steps. Inside the dead zone no direction is given; outside it there are always one
// or two.
uint8_t StickToDpad(int x, int y, int deadzone) {
  // The squares are summed in 64 bits because both axes at -32768 give 2^31, one more than a
  // 32-bit int can hold.
  int64_t r2 = (int64_t)x * x + (int64_t)y * y;
  if (r2 < (int64_t)deadzone * deadzone)
    return 0;
  double fx = x, fy = y;
  // q is the starting quarter and r, from 0 to 1, the way through it; r is negated where x and y
  // differ in sign. A quarter is 64 steps, starting at right and going on through down.
  int q = (x < 0 ? 2 : 0) + (x >= 0 && y < 0 ? 4 : 0);
  double b = std::fabs(0.596227 * fx * fy);
  double r = (fy * fy + b) / (fx * fx + fy * fy + 2.0 * b + 0.000001);
  if ((x < 0) != (y < 0))
    r = -r;
  int a = (int)((q + r) * 64.0 + 0.5);
  // Adding 64 makes up the start of the circle, and another 16, half a sector, centres each
  // direction in its sector. Straight up (x = 0, y < 0) gives q = 4, r = -1 and a = 192; 272 % 256
  // = 16, and 16 / 32 is sector 0. Straight right gives a = 0 and 80 / 32 = sector 2, 0x80.
  int sector = ((a + 80) % 256 + 256) % 256 / 32;
  return kSegmentToButtons[sector];
}

void HandleGamepadAxisInput(GamepadSlot *slot, int axis, int value) {
  if (!slot)
    return;
  // An event carries one axis only, so the slot keeps the last value of each and the direction is
  // worked out again from both.
  if (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY) {
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
      slot->stick_x = (int16_t)value;
    else
      slot->stick_y = (int16_t)value;
    slot->stick_dpad = StickToDpad(slot->stick_x, slot->stick_y, g_config.GamepadDeadzone);
  } else if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    int button = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? kPadBtn_L2 : kPadBtn_R2;
    // The gap between the two limits keeps a trigger resting near one of them from flickering:
    // 16500, 14000, 16200 is a single press, and only a value below 12000 releases it.
    if (value >= 16000)
      HandleGamepadInput(slot, button, true);
    else if (value < 12000)
      HandleGamepadInput(slot, button, false);
  }
}

// Returns 1 for each joystick and gamepad event, even from a device without a slot, so that the
// caller does not look at it further; 0 leaves the event to the caller.
int HandleDeviceEvent(const SDL_Event *ev) {
  switch (ev->type) {
  case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
    GamepadSlot *s = FindSlot(ev->jaxis.which);
    // SDL reports a mapped pad's movements as joystick events too. Only raw slots listen here,
    // otherwise such a pad would be handled twice.
    if (s && s->raw)
      HandleGamepadAxisInput(s, ev->jaxis.axis, ev->jaxis.value);
    return 1;
  }
  case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
  case SDL_EVENT_JOYSTICK_BUTTON_UP: {
    GamepadSlot *s = FindSlot(ev->jbutton.which);
    if (s && s->raw && ev->jbutton.button <= 14)
      HandleGamepadInput(s, ev->jbutton.button, ev->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN);
    return 1;
  }
  case SDL_EVENT_JOYSTICK_ADDED:
    // In an added event, which is a device index, as the open functions expect; in the removed
    // event it is the instance id that FindSlot looks for.
    OpenOneJoystick(ev->jdevice.which);
    return 1;
  case SDL_EVENT_JOYSTICK_REMOVED: {
    GamepadSlot *s = FindSlot(ev->jdevice.which);
    if (s && s->raw) {
      // The buttons are released while the slot still knows them, then the device is closed while
      // the slot still has its handle, and only then is the slot cleared.
      ReleaseSlot(s);
      SDL_CloseJoystick(s->raw_joystick);
      ClearSlot(s, (int)(s - g_gamepad));
    }
    return 1;
  }
  case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
    GamepadSlot *s = FindSlot(ev->caxis.which);
    if (s)
      HandleGamepadAxisInput(s, ev->caxis.axis, ev->caxis.value);
    return 1;
  }
  case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
  case SDL_EVENT_GAMEPAD_BUTTON_UP: {
    GamepadSlot *s = FindSlot(ev->cbutton.which);
    if (s && ev->cbutton.button <= 14)
      HandleGamepadInput(s, ev->cbutton.button, ev->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN);
    return 1;
  }
  case SDL_EVENT_GAMEPAD_ADDED:
    OpenOneGamepad(ev->cdevice.which);
    return 1;
  case SDL_EVENT_GAMEPAD_REMOVED: {
    GamepadSlot *s = FindSlot(ev->cdevice.which);
    if (s && !s->raw) {
      ReleaseSlot(s);
      SDL_CloseGamepad(s->gamepad);
      ClearSlot(s, (int)(s - g_gamepad));
    }
    return 1;
  }
  default:
    return 0;
  }
}

// ---- Pad gestures -----------------------------------------------------------

// The pad buttons by name, for gestures and test scripts.
struct PadButtonName {
  const char *name;
  uint32_t bit;
};
static const PadButtonName kPadButtonNames[] = {
    {"b", kSnesPad_B},         {"y", kSnesPad_Y},       {"select", kSnesPad_Select},
    {"start", kSnesPad_Start}, {"up", kSnesPad_Up},     {"down", kSnesPad_Down},
    {"left", kSnesPad_Left},   {"right", kSnesPad_Right}, {"a", kSnesPad_A},
    {"x", kSnesPad_X},         {"l", kSnesPad_L},       {"r", kSnesPad_R},
};

// Splits text at blanks and plus signs and adds each named button to the caller's masks, which
// must therefore start at zero. Returns how many names were read, or -1 when one was unknown; the
// known ones are in the masks even then. "Select+R" returns 2 with both bits in mask and extra
// unchanged.
int PadGestureParse(const char *text, uint32_t *mask, uint32_t *extra, const char *tag,
                    const char *key_name) {
  int count = 0;
  bool bad = false;
  const char *p = text ? text : "";
  while (*p) {
    while (*p == ' ' || *p == '+')
      p++;
    if (!*p)
      break;
    const char *start = p;
    while (*p && *p != ' ' && *p != '+')
      p++;
    size_t len = (size_t)(p - start);
    char tok[24];
    // An overlong name is cut to leave room for the NUL; p is already past the whole name, so its
    // rest is not read as another button.
    if (len > 23)
      len = 23;
    std::memcpy(tok, start, len);
    tok[len] = 0;
    // The stick clicks have no bit in the pad word. They go into extra, which PadGestureTick
    // compares with the first slot's held buttons.
    if (SDL_strcasecmp(tok, "r3") == 0) {
      *extra |= 0x100;
    } else if (SDL_strcasecmp(tok, "l3") == 0) {
      *extra |= 0x80;
    } else if (SDL_strcasecmp(tok, "back") == 0) {
      *mask |= kSnesPad_Select;
    } else {
      bool found = false;
      for (const auto &n : kPadButtonNames)
        if (SDL_strcasecmp(tok, n.name) == 0) {
          *mask |= n.bit;
          found = true;
          break;
        }
      if (!found) {
        fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", tag, tok, key_name);
        bad = true;
      }
    }
    count++;
  }
  return bad ? -1 : count;
}

// Copies in lower case, cut to fit and always ended with a NUL; a null source gives an empty
// string. The size must be at least 1.
static void LowerCopy(char *dst, size_t size, const char *src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < size; i++)
    dst[i] = (char)std::tolower((unsigned char)src[i]);
  dst[i] = 0;
}

// Sets a gesture from its configured text, or from the default when that is null or empty. "none"
// leaves configured at 0, so PadGestureTick never fires for it.
void PadGestureConfigure(PadGesture *g, const char *configured, const char *default_text,
                         const char *tag, const char *key_name) {
  std::memset(g, 0, sizeof *g);
  char text[64];
  LowerCopy(text, sizeof text, configured && *configured ? configured : default_text);
  if (std::strcmp(text, "none") == 0) {
    fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", tag, key_name);
    return;
  }
  uint32_t mask = 0, extra = 0;
  // Less than 2 covers an unknown name (-1), text without a name (0) and a single button (1).
  if (PadGestureParse(text, &mask, &extra, tag, key_name) < 2) {
    fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", tag, text, default_text);
    char def[64];
    LowerCopy(def, sizeof def, default_text);
    // The failed parse may have left bits behind; without this reset the default gesture would
    // need those buttons too.
    mask = extra = 0;
    PadGestureParse(def, &mask, &extra, tag, key_name);
  }
  g->mask = mask;
  g->extra = extra;
  g->configured = 1;
}

// The first slot's stick counts as its player's direction buttons, so gestures and release masks
// see it like a pressed pad.
uint32_t HostHeldPadWord() { return g_input_state | g_pad_buttons | g_gamepad[0].stick_dpad; }

// Returns 1 once when all the gesture's buttons are down together, then 0 until at least one has
// been let go. Other buttons held at the same time do not prevent it.
int PadGestureTick(PadGesture *g) {
  if (!g->configured)
    return 0;
  uint32_t pad = HostHeldPadWord();
  bool held = (pad & g->mask) == g->mask && (g_gamepad[0].held & g->extra) == g->extra;
  if (!held) {
    g->held = 0;
    return 0;
  }
  if (g->held)
    return 0;
  g->held = 1;
  return 1;
}

// ---- Test-script buttons ------------------------------------------------------

static uint32_t ParseOneButton(const char *text) {
  if (std::strncmp(text, "p1:", 3) == 0)
    return ParseOneButton(text + 3);
  // The second player's buttons lie 12 bits higher, so "p2:a" is the bit of "a" shifted left by
  // 12.
  if (std::strncmp(text, "p2:", 3) == 0)
    return ParseOneButton(text + 3) << 12;
  for (const auto &b : kPadButtonNames)
    if (std::strcmp(text, b.name) == 0)
      return b.bit;
  fprintf(stderr, "script: unknown button '%s'\n", text);
  return 0;
}

// Turns a list such as "up+p2:b" into one word for both players, here up in the low 12 bits and b
// in the next 12. Null gives 0, and an unknown name adds nothing beyond its message.
uint32_t ParseButtonMask(const char *text) {
  if (!text)
    return 0;
  if (!std::strpbrk(text, "+,|"))
    return ParseOneButton(text);
  uint32_t mask = 0;
  const char *p = text;
  while (*p) {
    const char *end = p + std::strcspn(p, "+,|");
    size_t len = (size_t)(end - p);
    // An empty or overlong name voids the whole list: "a++b" gives 0, not a and b.
    if (len == 0 || len > 31)
      return 0;
    char tok[32];
    std::memcpy(tok, p, len);
    tok[len] = 0;
    mask |= ParseOneButton(tok);
    if (!*end)
      break;
    p = end + 1;  // a separator at the very end ends the list
  }
  return mask;
}

// ---- Overlay self-test pad ------------------------------------------------------

int OverlaySelftestPadAttach() {
  int device = SDL_AttachVirtualJoystick(6, 15, 0, "tarvex self-test pad");
  if (device < 0)
    return 0;
  SDL_Joystick *joy = SDL_OpenJoystick(device);
  if (!joy) {
    // Without this a failed open would leave the virtual device attached.
    SDL_DetachVirtualJoystick(device);
    return 0;
  }
  // Once pad and pad_id are set, OpenOneGamepad recognises this device, prefers slot 0 for it and
  // turns other pads away.
  g_selftest.pad = joy;
  g_selftest.pad_id = SDL_GetJoystickID(joy);
  return 1;
}

void OverlaySelftestPadSetButton(int button, bool down) {
  if (g_selftest.pad)
    SDL_SetJoystickVirtualButton(g_selftest.pad, button, down);
}

// Plays a fixed script on the virtual pad, one step for each pump number, in phase 1 for the
// save-state browser and in phase 2 for rewind. The numbers are matched exactly, so pump has to
// count up by one from 0 for each screen.
void OverlaySelftestPadTick(int pump) {
  if (!g_selftest.pad || (g_selftest.phase != 1 && g_selftest.phase != 2))
    return;
  switch (pump) {
  case 0:
    // The phases 1 and 2 are separate bits, so opened is 3 once both screens have been seen.
    g_selftest.opened |= (uint8_t)g_selftest.phase;
    break;
  case 2:
    // The press of A at pump 14 is not released in its own phase, so the next one starts by
    // letting go of everything.
    for (int b = 0; b < 15; b++)
      OverlaySelftestPadSetButton(b, false);
    break;
  case 6:
    OverlaySelftestPadSetButton(g_selftest.phase == 1 ? kPadBtn_DpadDown : kPadBtn_DpadLeft, true);
    break;
  case 9:
    OverlaySelftestPadSetButton(g_selftest.phase == 1 ? kPadBtn_DpadDown : kPadBtn_DpadLeft, false);
    break;
  case 14:
    OverlaySelftestPadSetButton(kPadBtn_A, true);
    break;
  case 40:
    // Reaching this pump means the press of A did not close the screen. The failure is recorded
    // and the screen closed from here, so that the test does not stay stuck in it.
    fprintf(stderr, "[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
            g_selftest.phase == 1 ? "save-state browser" : "rewind");
    g_selftest.failed = 1;
    if (g_selftest.phase == 1) {
      snes_savestate_menu_close();
    } else {
      snes_rewind_close();
    }
    break;
  default:
    break;
  }
}

// Keyboard, mouse and gamepad input of the desktop host: pad words for the
// guest, host commands (load/save slots, fullscreen, pause, volume, ...),
// the eight gamepad slots with hot-plug, and the pad gestures that open the
// rewind strip, the in-game launcher and the runtime menu. Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

constexpr int kGamepadSlots = 8;
constexpr int kGamepadButtons = 17;  // SDL gamepad buttons 0-14, L2 15, R2 16

// Gamepad button numbers.
enum {
  kPadBtn_A = 0,
  kPadBtn_B = 1,
  kPadBtn_X = 2,
  kPadBtn_Y = 3,
  kPadBtn_Back = 4,
  kPadBtn_Guide = 5,
  kPadBtn_Start = 6,
  kPadBtn_L3 = 7,
  kPadBtn_R3 = 8,
  kPadBtn_L1 = 9,
  kPadBtn_R1 = 10,
  kPadBtn_DpadUp = 11,
  kPadBtn_DpadDown = 12,
  kPadBtn_DpadLeft = 13,
  kPadBtn_DpadRight = 14,
  kPadBtn_L2 = 15,
  kPadBtn_R2 = 16,
};

// SnesPadBits of the input word (pad 1; pad 2 is the same shifted left 12).
enum {
  kSnesPad_B = 0x1,
  kSnesPad_Y = 0x2,
  kSnesPad_Select = 0x4,
  kSnesPad_Start = 0x8,
  kSnesPad_Up = 0x10,
  kSnesPad_Down = 0x20,
  kSnesPad_Left = 0x40,
  kSnesPad_Right = 0x80,
  kSnesPad_A = 0x100,
  kSnesPad_X = 0x200,
  kSnesPad_L = 0x400,
  kSnesPad_R = 0x800,
};

// Bit of the i-th button of a Controls row (Up, Down, Left, Right, Select,
// Start, A, B, X, Y, L, R).
extern const uint8_t kKbdRemap[12];

// One player slot; slot i belongs to player i+1.
struct GamepadSlot {
  uint32_t held;               // held buttons, bit n for gamepad button n
  int32_t instance_id;         // SDL joystick instance id, -1 when free
  SDL_Joystick *raw_joystick;  // the handle when the device is a raw joystick
  uint8_t raw;                 // 1 for a raw joystick
  uint8_t player;              // the slot index
  uint8_t stick_dpad;          // d-pad bits the left stick points to
  uint16_t cmd_cache[kGamepadButtons];  // command found when the button went down
  int16_t stick_x, stick_y;    // last left-stick axis values
  SDL_GameController *gamepad; // the handle when the device is a gamepad
};
extern GamepadSlot g_gamepad[kGamepadSlots];

// A button chord held on player 1's pad.
struct PadGesture {
  uint32_t mask;       // SnesPadBits that must be held
  uint32_t extra;      // gamepad buttons that must be held (0x80 L3, 0x100 R3, 0x20 Guide)
  uint8_t configured;
  uint8_t held;        // latch: set while held, so the gesture acts once
};
// The four gestures (g_rewind_gesture, g_launcher_gesture, g_menu_gesture_pad,
// g_menu_gesture_guide) live in input.cpp; callers reach one by its id.
enum HostGestureId { kHostGesture_Rewind, kHostGesture_Launcher, kHostGesture_MenuPad, kHostGesture_MenuGuide };
PadGesture *HostGesture(HostGestureId which);

// Pad words.
extern uint32_t g_input_state;   // keyboard: pad 1 bits 0-11, pad 2 bits 12-23
extern uint32_t g_pad_buttons;   // gamepads, same layout
// Seats 2-7 (players 3-8) have three words each in input.cpp: g_seat_keys
// (key binds file), g_seat_keymap ([KeyMap] ControlsP3..P8) and g_seat_pad
// (gamepad buttons).
void InputSetSeatKeys(int seat, uint16_t bits);
uint16_t InputSeatKeymap(int seat);
uint16_t InputSeatPad(int seat);
void InputClearSeatPads();
// A seat's held word: its three words and its pad's stick as a d-pad.
uint16_t InputSeatWord(int seat);
// The held pad word of players 1 and 2 as the host sees it: the keyboard,
// the gamepads and the first pad's stick as a d-pad together. The guest's
// own input, the modal screens, the gestures and the overlay release mask
// all read it here.
uint32_t HostHeldPadWord();

// One-shot requests set by keys and read and cleared by the main loop's
// modal steps: g_savestate_menu_hotkey, g_rewind_hotkey,
// g_open_launcher_hotkey and g_runtime_menu_hotkey in input.cpp.
enum HostRequestId {
  kHostRequest_SaveStateMenu,
  kHostRequest_Rewind,
  kHostRequest_OpenLauncher,
  kHostRequest_RuntimeMenu,
};
uint32_t HostRequestPending(HostRequestId which);
void HostRequestSet(HostRequestId which, uint32_t value);
// Reads and clears a request: true when it was pending.
bool HostRequestTake(HostRequestId which);
// True while the save-state browser, rewind or launcher request waits
// (a paused loop still runs a frame for them).
bool HostModalRequestPending();

extern uint8_t g_turbo;
// g_paused (input.cpp): the pause key's state.
uint8_t HostPaused();
void HostSetPaused(uint8_t paused);
// g_volume_changed, g_fullscreen_changed and g_window_scale_changed
// (input.cpp): what shut-down rewrites in config.ini, as kConfigUpdate_ bits
// (Volume, Fullscreen, WindowScale).
uint32_t HostConfigChanges();
void HostMarkConfigChanged(uint32_t what);
void HostClearConfigChanges();
// g_overlay_modal (input.cpp): set by the modal loops while an overlay
// holds the guest; host commands of gamepad buttons are ignored then.
uint8_t OverlayModal();
void OverlayModalBegin();
void OverlayModalSet(uint8_t modal);
// Ends a modal screen (in-game menu, rewind strip, save-state browser,
// in-game launcher): the guest runs again, the sound queued while it was
// frozen is dropped and the device follows the pause state.
void ModalScreenEnd();
// The events of one pump of a modal screen, through its pace (the wait for
// the first, modal_pace.h): device events update the pad slots, a quit
// clears *running and names the reason, and key presses and releases go to
// on_key (down is true for a press).
struct ModalPace;
void PumpModalEvents(ModalPace *pace, bool *running, const char **exit_reason,
                     void (*on_key)(const SDL_Event &ev, bool down));
// g_overlay_release_mask (input.cpp): pad bits withheld from the guest until
// released. An overlay that closes adds the held word; each frame keeps only
// the bits still held.
uint32_t OverlayReleaseMask();
void OverlayReleaseMaskSet(uint32_t mask);
void OverlayReleaseHeld();
void OverlayReleaseKeep(uint32_t held);

// Resets the slots (instance id -1, player byte = index) and the pad words.
void InputInit();

// 1 when the event was a joystick or gamepad event and was consumed.
int HandleDeviceEvent(const SDL_Event *event);
// Keyboard, mouse-button, mouse-wheel and quit events; returns 1 for a quit
// event (the main loop ends with "SDL_QUIT event"), else 0.
int HandleHostEvent(const SDL_Event *event);

void OpenAllGamepads();
void OpenOneGamepad(int device);
void OpenOneJoystick(int device);
void HandleGamepadInput(GamepadSlot *slot, int button, bool pressed);
void HandleGamepadAxisInput(GamepadSlot *slot, int axis, int value);
// D-pad bits of a left-stick position with the configured dead zone.
uint8_t StickToDpad(int x, int y, int deadzone);

// Any command id of a key, a key release or a menu row.
void HandleCommand(uint32_t id, bool pressed);
void HandleVolumeAdjustment(int step);
void ConsoleReset();
void RewindKeyDown(int key);

// Returns the number of buttons read, or -1 when a token was unknown.
int PadGestureParse(const char *text, uint32_t *mask, uint32_t *extra, const char *tag,
                    const char *key_name);
void PadGestureConfigure(PadGesture *gesture, const char *configured, const char *default_text,
                         const char *tag, const char *key_name);
// Evaluates a gesture on the current pad words: 1 on the frame it starts
// being held (rising edge), else 0. Updates the latch.
int PadGestureTick(PadGesture *gesture);

// Button list of the test script -> input word bits.
uint32_t ParseButtonMask(const char *text);

// Overlay self-test pad: a virtual gamepad attached for OVERLAY_SELFTEST_PAD.
// Attach returns 1 when it was attached and opened.
int OverlaySelftestPadAttach();
void OverlaySelftestPadSetButton(int button, bool down);
struct OverlaySelftestState {
  SDL_Joystick *pad;  // null when not attached
  int32_t pad_id;     // its instance id, -1 when none
  int phase;          // 0 none, 1 save-state browser, 2 rewind strip
  uint8_t opened;     // bit 0 browser, bit 1 rewind opened
  uint8_t failed;
};
OverlaySelftestState *OverlaySelftest();
void OverlaySelftestPadTick(int pump);

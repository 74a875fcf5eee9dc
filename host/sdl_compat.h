// The one place where the host meets SDL2. The host is written against the
// newer SDL call names (audio streams with a pull callback, "gamepad",
// SDL_EVENT_*); this header provides them over SDL2 so that the rest of the
// host never spells an SDL2-only name for these areas.
//
// Device arguments keep SDL2's meaning: an int device index for opening
// gamepads and joysticks, and SDL_JoystickID for the instance ids carried by
// events. Everything else that has the same name and meaning in both versions
// (SDL_Delay, SDL_GetKeyFromName, SDL_CreateTexture, SDL_LockTexture, ...) is
// used directly from SDL2.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

// ---- Init and misc -------------------------------------------------------
inline constexpr Uint32 SDL_INIT_GAMEPAD = SDL_INIT_GAMECONTROLLER;
typedef SDL_mutex SDL_Mutex;

// ---- Events --------------------------------------------------------------
inline constexpr Uint32 SDL_EVENT_QUIT = SDL_QUIT;
inline constexpr Uint32 SDL_EVENT_KEY_DOWN = SDL_KEYDOWN;
inline constexpr Uint32 SDL_EVENT_KEY_UP = SDL_KEYUP;
inline constexpr Uint32 SDL_EVENT_MOUSE_BUTTON_DOWN = SDL_MOUSEBUTTONDOWN;
inline constexpr Uint32 SDL_EVENT_MOUSE_BUTTON_UP = SDL_MOUSEBUTTONUP;
inline constexpr Uint32 SDL_EVENT_MOUSE_WHEEL = SDL_MOUSEWHEEL;
inline constexpr Uint32 SDL_EVENT_MOUSE_MOTION = SDL_MOUSEMOTION;
inline constexpr Uint32 SDL_EVENT_JOYSTICK_AXIS_MOTION = SDL_JOYAXISMOTION;
inline constexpr Uint32 SDL_EVENT_JOYSTICK_BUTTON_DOWN = SDL_JOYBUTTONDOWN;
inline constexpr Uint32 SDL_EVENT_JOYSTICK_BUTTON_UP = SDL_JOYBUTTONUP;
inline constexpr Uint32 SDL_EVENT_JOYSTICK_ADDED = SDL_JOYDEVICEADDED;
inline constexpr Uint32 SDL_EVENT_JOYSTICK_REMOVED = SDL_JOYDEVICEREMOVED;
inline constexpr Uint32 SDL_EVENT_GAMEPAD_AXIS_MOTION = SDL_CONTROLLERAXISMOTION;
inline constexpr Uint32 SDL_EVENT_GAMEPAD_BUTTON_DOWN = SDL_CONTROLLERBUTTONDOWN;
inline constexpr Uint32 SDL_EVENT_GAMEPAD_BUTTON_UP = SDL_CONTROLLERBUTTONUP;
inline constexpr Uint32 SDL_EVENT_GAMEPAD_ADDED = SDL_CONTROLLERDEVICEADDED;
inline constexpr Uint32 SDL_EVENT_GAMEPAD_REMOVED = SDL_CONTROLLERDEVICEREMOVED;
inline constexpr Uint32 SDL_EVENT_WINDOW = SDL_WINDOWEVENT;

// Keyboard modifier masks under their newer names.
inline constexpr Uint16 SDL_KMOD_LSHIFT = KMOD_LSHIFT;
inline constexpr Uint16 SDL_KMOD_RSHIFT = KMOD_RSHIFT;
inline constexpr Uint16 SDL_KMOD_SHIFT = KMOD_SHIFT;
inline constexpr Uint16 SDL_KMOD_LCTRL = KMOD_LCTRL;
inline constexpr Uint16 SDL_KMOD_RCTRL = KMOD_RCTRL;
inline constexpr Uint16 SDL_KMOD_CTRL = KMOD_CTRL;
inline constexpr Uint16 SDL_KMOD_LALT = KMOD_LALT;
inline constexpr Uint16 SDL_KMOD_RALT = KMOD_RALT;
inline constexpr Uint16 SDL_KMOD_ALT = KMOD_ALT;

// ---- Gamepads and joysticks ----------------------------------------------
typedef SDL_GameController SDL_Gamepad;

inline bool SDL_IsGamepad(int device) { return SDL_IsGameController(device) == SDL_TRUE; }
inline SDL_Gamepad *SDL_OpenGamepad(int device) { return SDL_GameControllerOpen(device); }
inline void SDL_CloseGamepad(SDL_Gamepad *pad) {
  if (pad)
    SDL_GameControllerClose(pad);
}
inline const char *SDL_GetGamepadName(SDL_Gamepad *pad) { return SDL_GameControllerName(pad); }
inline const char *SDL_GetGamepadNameForIndex(int device) {
  return SDL_GameControllerNameForIndex(device);
}
inline int SDL_GetGamepadPlayerIndex(SDL_Gamepad *pad) {
  return SDL_GameControllerGetPlayerIndex(pad);
}
inline SDL_Joystick *SDL_GetGamepadJoystick(SDL_Gamepad *pad) {
  return SDL_GameControllerGetJoystick(pad);
}
inline SDL_Gamepad *SDL_GetGamepadFromID(SDL_JoystickID id) {
  return SDL_GameControllerFromInstanceID(id);
}
// The mapping database is outside input: SDL's own file open would wait on a
// pipe put in its place and read any size, so it goes through the platform's
// bounded reader.
inline constexpr size_t kGamepadMappingsFileCap = 8u << 20;
inline int SDL_AddGamepadMappingsFromFile(const char *path) {
  std::vector<uint8_t> text;
  if (!path || !platform_read_file(path, &text, kGamepadMappingsFileCap) || text.empty()) return -1;
  return SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(text.data(), (int)text.size()), 1);
}
inline SDL_Joystick *SDL_OpenJoystick(int device) { return SDL_JoystickOpen(device); }
inline void SDL_CloseJoystick(SDL_Joystick *joy) {
  if (joy)
    SDL_JoystickClose(joy);
}
inline SDL_JoystickID SDL_GetJoystickID(SDL_Joystick *joy) { return SDL_JoystickInstanceID(joy); }
inline const char *SDL_GetJoystickName(SDL_Joystick *joy) { return SDL_JoystickName(joy); }
inline const char *SDL_GetJoystickNameForIndex(int device) { return SDL_JoystickNameForIndex(device); }
inline SDL_Joystick *SDL_GetJoystickFromID(SDL_JoystickID id) {
  return SDL_JoystickFromInstanceID(id);
}
inline int SDL_GetJoystickCount() { return SDL_NumJoysticks(); }

// Virtual joysticks (self-test pad, tests). Returns the device index, -1 on
// failure; the joystick is of the game-controller type, so SDL maps it as a
// gamepad.
inline int SDL_AttachVirtualJoystick(int naxes, int nbuttons, int nhats, const char *name) {
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = (Uint16)naxes;
  desc.nbuttons = (Uint16)nbuttons;
  desc.nhats = (Uint16)nhats;
  desc.name = name;
  return SDL_JoystickAttachVirtualEx(&desc);
}
inline bool SDL_DetachVirtualJoystick(int device) { return SDL_JoystickDetachVirtual(device) == 0; }
inline bool SDL_SetJoystickVirtualButton(SDL_Joystick *joy, int button, bool down) {
  return SDL_JoystickSetVirtualButton(joy, button, down ? 1 : 0) == 0;
}
inline bool SDL_SetJoystickVirtualAxis(SDL_Joystick *joy, int axis, Sint16 value) {
  return SDL_JoystickSetVirtualAxis(joy, axis, value) == 0;
}

// ---- Windows, cursor, displays -------------------------------------------
// Created centred, as the newer call does by default.
// The fullscreen flag of the newer call means desktop-sized borderless
// fullscreen; SDL2 spells that SDL_WINDOW_FULLSCREEN_DESKTOP.
inline SDL_Window *SDL_CreateWindow(const char *title, int w, int h, Uint32 flags) {
  if (flags & SDL_WINDOW_FULLSCREEN)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}
// Fullscreen on means the desktop-sized borderless form, as in the newer call.
inline bool SdlSetWindowFullscreen(SDL_Window *window, bool on) {
  return SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}
inline bool SDL_HideCursor() { return SDL_ShowCursor(SDL_DISABLE) >= 0; }
inline bool SDL_ShowCursor() { return SDL_ShowCursor(SDL_ENABLE) >= 0; }
inline int SDL_GetDisplayForWindow(SDL_Window *window) { return SDL_GetWindowDisplayIndex(window); }
// Refresh rate of the window's display in Hz; 0 when unknown.
inline int SdlWindowRefreshRate(SDL_Window *window) {
  int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
    return 0;
  return mode.refresh_rate;
}

// ---- 2D renderer ----------------------------------------------------------
inline constexpr SDL_ScaleMode SDL_SCALEMODE_NEAREST = SDL_ScaleModeNearest;
inline constexpr SDL_ScaleMode SDL_SCALEMODE_LINEAR = SDL_ScaleModeLinear;

// Name of render driver `index`, null when there is none.
inline const char *SDL_GetRenderDriver(int index) {
  SDL_RendererInfo info;
  if (SDL_GetRenderDriverInfo(index, &info) != 0)
    return nullptr;
  return info.name;
}
// Driver by name (null: SDL's default choice).
inline SDL_Renderer *SDL_CreateRenderer(SDL_Window *window, const char *name) {
  int index = -1;
  if (name && *name) {
    int n = SDL_GetNumRenderDrivers();
    for (int i = 0; i < n; i++) {
      const char *d = SDL_GetRenderDriver(i);
      if (d && std::strcmp(d, name) == 0) {
        index = i;
        break;
      }
    }
    if (index < 0) {
      SDL_SetError("render driver %s is not available", name);
      return nullptr;
    }
  }
  return SDL_CreateRenderer(window, index, 0);
}
inline const char *SDL_GetRendererName(SDL_Renderer *renderer) {
  SDL_RendererInfo info;
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0)
    return nullptr;
  return info.name;
}
inline bool SDL_SetRenderVSync(SDL_Renderer *renderer, int vsync) {
  return SDL_RenderSetVSync(renderer, vsync) == 0;
}
// SDL2 reports only whether presents wait for vsync (1) or not (0).
inline bool SDL_GetRenderVSync(SDL_Renderer *renderer, int *vsync) {
  SDL_RendererInfo info;
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0)
    return false;
  *vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
  return true;
}
inline bool SDL_GetCurrentRenderOutputSize(SDL_Renderer *renderer, int *w, int *h) {
  return SDL_GetRendererOutputSize(renderer, w, h) == 0;
}
inline bool SDL_RenderTexture(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_FRect *src,
                              const SDL_FRect *dst) {
  SDL_Rect s;
  if (src) {
    s.x = (int)src->x;
    s.y = (int)src->y;
    s.w = (int)src->w;
    s.h = (int)src->h;
  }
  return SDL_RenderCopyF(renderer, texture, src ? &s : nullptr, dst) == 0;
}

// ---- Audio streams ---------------------------------------------------------
// A stream is bound to one playback device whose SDL2 callback pulls from the
// stream's queue; when the queue runs short it first asks the stream's own
// callback for the missing bytes (the newer pull model). The device is opened
// paused, as the newer call does. Formats are converted by SDL2 itself, so
// the stream's input format is always the one asked for.
typedef void (*SDL_AudioStreamCallback)(void *userdata, SDL_AudioStream *stream,
                                        int additional_amount, int total_amount);
inline constexpr SDL_AudioDeviceID SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK = 0xFFFFFFFFu;

struct SdlCompatAudioBinding {
  SDL_AudioStream *queue;  // also the handle the host holds
  SDL_AudioDeviceID device;
  SDL_AudioStreamCallback callback;
  void *userdata;
  SDL_AudioSpec fmt;
};
inline SdlCompatAudioBinding g_sdl_compat_audio[4];

inline SdlCompatAudioBinding *SdlCompatAudioFind(SDL_AudioStream *stream) {
  if (!stream)
    return nullptr;
  for (auto &b : g_sdl_compat_audio)
    if (b.queue == stream)
      return &b;
  return nullptr;
}

// Runs on SDL2's audio thread with the device lock held.
inline void SDLCALL SdlCompatAudioPull(void *ud, Uint8 *out, int len) {
  SdlCompatAudioBinding *b = (SdlCompatAudioBinding *)ud;
  int have = SDL_AudioStreamAvailable(b->queue);
  if (have < len && b->callback)
    b->callback(b->userdata, b->queue, len - have, len);
  int got = SDL_AudioStreamGet(b->queue, out, len);
  if (got < 0)
    got = 0;
  if (got < len)
    std::memset(out + got, b->fmt.silence, (size_t)(len - got));
}

inline SDL_AudioStream *SDL_OpenAudioDeviceStream(SDL_AudioDeviceID devid, const SDL_AudioSpec *fmt,
                                                  SDL_AudioStreamCallback callback, void *userdata) {
  if (!fmt) {
    SDL_SetError("no audio format");
    return nullptr;
  }
  SdlCompatAudioBinding *b = nullptr;
  for (auto &e : g_sdl_compat_audio)
    if (!e.queue) {
      b = &e;
      break;
    }
  if (!b) {
    SDL_SetError("too many audio streams");
    return nullptr;
  }
  SDL_AudioStream *queue = SDL_NewAudioStream(fmt->format, fmt->channels, fmt->freq,
                                              fmt->format, fmt->channels, fmt->freq);
  if (!queue)
    return nullptr;
  b->queue = queue;
  b->callback = callback;
  b->userdata = userdata;
  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof want);
  want.freq = fmt->freq;
  want.format = fmt->format;
  want.channels = fmt->channels;
  want.samples = fmt->samples ? fmt->samples : 1024;
  want.callback = SdlCompatAudioPull;
  want.userdata = b;
  SDL_AudioSpec have;
  const char *name = nullptr;  // default playback device whatever devid names
  (void)devid;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (dev == 0) {
    SDL_FreeAudioStream(queue);
    b->queue = nullptr;
    return nullptr;
  }
  b->device = dev;
  b->fmt = have;
  return queue;
}
inline SDL_AudioDeviceID SDL_GetAudioStreamDevice(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  return b ? b->device : 0;
}
// The format the host writes in (input) and the device's (output, the same
// after SDL2's own conversion).
inline bool SDL_GetAudioStreamFormat(SDL_AudioStream *stream, SDL_AudioSpec *src, SDL_AudioSpec *dst) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return false;
  if (src)
    *src = b->fmt;
  if (dst)
    *dst = b->fmt;
  return true;
}
inline bool SDL_PutAudioStreamData(SDL_AudioStream *stream, const void *buf, int len) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return false;
  SDL_LockAudioDevice(b->device);  // recursive: fine inside the pull callback
  int rc = SDL_AudioStreamPut(stream, buf, len);
  SDL_UnlockAudioDevice(b->device);
  return rc == 0;
}
inline bool SDL_ClearAudioStream(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return false;
  SDL_LockAudioDevice(b->device);
  SDL_AudioStreamClear(stream);
  SDL_UnlockAudioDevice(b->device);
  return true;
}
inline int SDL_GetAudioStreamQueued(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return -1;
  SDL_LockAudioDevice(b->device);
  int n = SDL_AudioStreamAvailable(stream);
  SDL_UnlockAudioDevice(b->device);
  return n;
}
inline bool SDL_PauseAudioStreamDevice(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return false;
  SDL_PauseAudioDevice(b->device, 1);
  return true;
}
inline bool SDL_ResumeAudioStreamDevice(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return false;
  SDL_PauseAudioDevice(b->device, 0);
  return true;
}
inline bool SDL_AudioStreamDevicePaused(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  return !b || SDL_GetAudioDeviceStatus(b->device) != SDL_AUDIO_PLAYING;
}
inline bool SDL_PauseAudioDevice(SDL_AudioDeviceID dev) {
  SDL_PauseAudioDevice(dev, 1);
  return true;
}
inline bool SDL_ResumeAudioDevice(SDL_AudioDeviceID dev) {
  SDL_PauseAudioDevice(dev, 0);
  return true;
}
// Closes the device (waiting for a running callback to end) and frees the
// stream.
inline void SDL_DestroyAudioStream(SDL_AudioStream *stream) {
  SdlCompatAudioBinding *b = SdlCompatAudioFind(stream);
  if (!b)
    return;
  SDL_CloseAudioDevice(b->device);
  SDL_FreeAudioStream(stream);
  std::memset(b, 0, sizeof *b);
}
// Playback devices by SDL2 index; free the list with SDL_free.
inline SDL_AudioDeviceID *SDL_GetAudioPlaybackDevices(int *count) {
  int n = SDL_GetNumAudioDevices(0);
  if (n < 0)
    n = 0;
  if (count)
    *count = n;
  SDL_AudioDeviceID *ids = (SDL_AudioDeviceID *)SDL_calloc((size_t)n + 1, sizeof(SDL_AudioDeviceID));
  for (int i = 0; ids && i < n; i++)
    ids[i] = (SDL_AudioDeviceID)i;
  return ids;
}
inline const char *SDL_GetAudioDeviceName(SDL_AudioDeviceID index) {
  return SDL_GetAudioDeviceName((int)index, 0);
}
// Mixes `len` bytes of `src` into `dst` at `volume` (1.0 = unity).
inline bool SDL_MixAudio(Uint8 *dst, const Uint8 *src, SDL_AudioFormat format, Uint32 len, float volume) {
  int v = (int)(volume * SDL_MIX_MAXVOLUME + 0.5f);
  if (v < 0)
    v = 0;
  if (v > SDL_MIX_MAXVOLUME)
    v = SDL_MIX_MAXVOLUME;
  SDL_MixAudioFormat(dst, src, format, len, v);
  return true;
}

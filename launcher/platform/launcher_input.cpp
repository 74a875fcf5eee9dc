// The launcher's gamepad poll over SDL2's game-controller API: lists the
// connected pads, keeps up to eight open, switches their gyro sensors and
// answers button and rest queries by instance id.
#include "launcher/platform/launcher_input.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

struct PadSlot {
  uint32_t id;
  SDL_GameController *pad;  // null: free slot
  int32_t sensor_on;
};

PadSlot g_slots[kLauncherMaxPads];

PadSlot *slot_of(uint32_t id) {
  for (PadSlot &s : g_slots)
    if (s.pad && s.id == id) return &s;
  return nullptr;
}

void close_slot(PadSlot &s) {
  if (!s.pad) return;
  if (s.sensor_on) SDL_GameControllerSetSensorEnabled(s.pad, SDL_SENSOR_GYRO, SDL_FALSE);
  SDL_GameControllerClose(s.pad);
  s = PadSlot{};
}

void enable_gyro(PadSlot &s) {
  if (s.sensor_on || !SDL_GameControllerHasSensor(s.pad, SDL_SENSOR_GYRO)) return;
  if (SDL_GameControllerSetSensorEnabled(s.pad, SDL_SENSOR_GYRO, SDL_TRUE) == 0) s.sensor_on = 1;
}

}  // namespace

int launcher_input_poll(LauncherPadInfo *records, int capacity, bool want_gyro) {
  if (!records || capacity < 1) return 0;
  if (capacity > kLauncherMaxPads) capacity = kLauncherMaxPads;
  memset(records, 0, sizeof(LauncherPadInfo) * (size_t)capacity);
  SDL_GameControllerUpdate();
  const int devices = SDL_NumJoysticks();
  int filled = 0;
  for (int i = 0; i < devices && filled < capacity; i++) {
    if (!SDL_IsGameController(i)) continue;
    const SDL_JoystickID jid = SDL_JoystickGetDeviceInstanceID(i);
    if (jid < 0) continue;
    LauncherPadInfo &r = records[filled++];
    r.id = (uint32_t)jid;
    const char *name = SDL_GameControllerNameForIndex(i);
    snprintf(r.name, sizeof r.name, "%s", name && name[0] ? name : "Gamepad");
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), r.guid, sizeof r.guid);
    PadSlot *s = slot_of(r.id);
    if (!s) {
      for (PadSlot &free_slot : g_slots)
        if (!free_slot.pad) {
          s = &free_slot;
          break;
        }
      if (s) {
        s->pad = SDL_GameControllerOpen(i);
        if (s->pad) {
          s->id = r.id;
          s->sensor_on = 0;
          char *mapping = SDL_GameControllerMapping(s->pad);
          fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", r.id, r.name,
                  r.guid[0] ? r.guid : "unknown", mapping ? mapping : "");
          if (mapping) SDL_free(mapping);
        } else {
          s = nullptr;  // listed this frame; the next poll tries again
        }
      }
    }
    if (!s) continue;
    if (want_gyro) {
      enable_gyro(*s);
      float data[3];
      if (s->sensor_on && SDL_GameControllerGetSensorData(s->pad, SDL_SENSOR_GYRO, data, 3) == 0) {
        r.gyro_valid = 1;
        r.gyro = data[2];
      }
    } else if (s->sensor_on) {
      SDL_GameControllerSetSensorEnabled(s->pad, SDL_SENSOR_GYRO, SDL_FALSE);
      s->sensor_on = 0;
    }
  }
  for (PadSlot &s : g_slots) {
    if (!s.pad) continue;
    bool listed = false;
    for (int k = 0; k < filled && !listed; k++) listed = records[k].id == s.id;
    if (!listed) close_slot(s);
  }
  return filled;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t id) {
  PadSlot *s = slot_of(id);
  if (!s) return 0;
  uint32_t mask = 0;
  for (int b = 0; b < 26 && b < SDL_CONTROLLER_BUTTON_MAX; b++)
    if (SDL_GameControllerGetButton(s->pad, (SDL_GameControllerButton)b)) mask |= 1u << b;
  return mask;
}

int launcher_input_gamepad_at_rest(uint32_t id) {
  PadSlot *s = slot_of(id);
  if (!s) return 1;
  if (launcher_input_gamepad_button_mask(id)) return 0;
  for (int a = 0; a < 6; a++) {
    const int v = SDL_GameControllerGetAxis(s->pad, (SDL_GameControllerAxis)a);
    if (v < -kLauncherPadRestThreshold || v > kLauncherPadRestThreshold) return 0;
  }
  return 1;
}

void launcher_input_shutdown() {
  for (PadSlot &s : g_slots) close_slot(s);
}

// Key items of the key map ("Shift+Ctrl+r"): the game's 13-bit key codes and
// the modifier prefixes of an item, for the host's key table and the
// launcher's hotkey panel alike.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

// 13-bit key codes: low 9 bits of the SDL key code, bit 9 the SDL scancode
// flag, then the modifiers.
enum {
  kKeyMod_Alt = 0x400,
  kKeyMod_Shift = 0x800,
  kKeyMod_Ctrl = 0x1000,
};

constexpr uint16_t KeyItemCode(int32_t sdl_key, int mods = 0) {
  return (uint16_t)((sdl_key & 0x1ff) | ((sdl_key & SDLK_SCANCODE_MASK) ? 0x200 : 0) | mods);
}

// The key name after the Shift+, Ctrl+ and Alt+ prefixes of a key item (any
// order and case), with their modifier bits in *mods.
const char *KeyItemSplitModifiers(const char *item, int *mods);

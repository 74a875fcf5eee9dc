// The in-game launcher's hotkey (Ctrl+L) pressed and released through SDL's
// event queue, as a player's keyboard would, for the test programs that
// open it from their frame hook.
#pragma once

#include <SDL.h>

#include <initializer_list>

inline void push_ctrl_l() {
  for (Uint32 type : {(Uint32)SDL_KEYDOWN, (Uint32)SDL_KEYUP}) {
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_l;
    e.key.keysym.scancode = SDL_SCANCODE_L;
    e.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&e);
  }
}

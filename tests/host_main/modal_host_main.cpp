// A test program that holds the game the moment save RAM changes: this
// title's program, whose before-frame hook presses a key (an SDL key-down
// event in the queue, as a player's press arrives) in the frame in which a
// test script sets work RAM $7E:0120, the frame the sram_writer cartridge
// copies its new bytes into save RAM. The first argument names the key:
//   --press=pause | menu | browser | rewind
// (the rest go to the program as they are). The hook says on standard error
// when it pressed, and when a guest frame ran after that, which a paused
// game or an open modal screen never lets happen.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "snes/bus_globals.h"
#include "title/host_contract.h"

namespace {

struct Press {
  const char *name;
  SDL_Keycode key;
  Uint16 mod;
};
// The default bindings: Shift+P pauses, Esc opens the in-game menu, F11 the
// save-state browser and F12 the rewind strip.
constexpr Press kPresses[] = {
    {"pause", SDLK_p, KMOD_LSHIFT},
    {"menu", SDLK_ESCAPE, KMOD_NONE},
    {"browser", SDLK_F11, KMOD_NONE},
    {"rewind", SDLK_F12, KMOD_NONE},
};

const Press *s_press = nullptr;
bool s_pressed = false, s_ran_after = false;
void (*s_title_hook)() = nullptr;

void before_frame() {
  if (s_title_hook) s_title_hook();
  if (s_pressed) {
    if (!s_ran_after) fprintf(stderr, "[modal_host] a guest frame ran after the key\n");
    s_ran_after = true;
    return;
  }
  if (!s_press || g_ram[0x120] == 0) return;
  SDL_Event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.keysym.sym = s_press->key;
  ev.key.keysym.scancode = SDL_GetScancodeFromKey(s_press->key);
  ev.key.keysym.mod = s_press->mod;
  if (SDL_PushEvent(&ev) != 1) {
    fprintf(stderr, "[modal_host] could not queue the key: %s\n", SDL_GetError());
    return;
  }
  s_pressed = true;
  fprintf(stderr, "[modal_host] pressed %s in the frame save RAM changes\n", s_press->name);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  if (argc > 1 && strncmp(argv[1], "--press=", 8) == 0) {
    for (const Press &p : kPresses)
      if (strcmp(argv[1] + 8, p.name) == 0) s_press = &p;
    if (!s_press) {
      fprintf(stderr, "[modal_host] unknown key %s\n", argv[1] + 8);
      return 2;
    }
    args.erase(args.begin() + 1);
  }
  args.push_back(nullptr);
  static DesktopGameDescriptor game = kGameHost;
  s_title_hook = game.before_frame_hook;
  game.before_frame_hook = before_frame;
  return tarvex_desktop_main(&game, (int)args.size() - 1, args.data());
}

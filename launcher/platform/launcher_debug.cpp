// The launcher's debug script: commands from RUR_SCRIPT run one per frame,
// injecting SDL events, resizing, waiting and writing screenshots.
#include "launcher/platform/launcher_debug.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/platform/launcher_gl.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_items.h"
#include "platform/platform.h"

namespace {

// Reads the frame buffer and writes it as PNG; false on any failure.
bool write_png(const char *path, int w, int h) {
  const LauncherGl *gl = launcher_gl();
  if (!gl || !path || !*path)
    return false;
  size_t row = (size_t)w * 4;
  std::vector<unsigned char> rgba;
  std::vector<unsigned char> rgb;
  try {
    rgba.resize(row * (size_t)h);
    rgb.resize((size_t)w * 3 * (size_t)h);
  } catch (...) {
    return false;
  }
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's first row is the bottom one: flip while dropping alpha.
  for (int y = 0; y < h; ++y) {
    const unsigned char *src = rgba.data() + (size_t)(h - 1 - y) * row;
    unsigned char *dst = rgb.data() + (size_t)y * (size_t)w * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  std::vector<unsigned char> png;
  auto append = [](void *ctx, void *data, int size) {
    auto *out = static_cast<std::vector<unsigned char> *>(ctx);
    out->insert(out->end(), (unsigned char *)data, (unsigned char *)data + size);
  };
  if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3) || png.empty())
    return false;
  // A script or a test that polls for the picture never sees half of it.
  return platform_atomic_write(path, png.data(), png.size());
}

}  // namespace

int launcher_capture_png(const char *path, int width, int height) {
  if (width <= 0 || height <= 0)
    return 0;
  if (!write_png(path, width, height)) {
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
    return 0;
  }
  fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  return 1;
}

namespace {

struct DebugScript {
  uint8_t active = 0;
  int32_t wait = 0;
  int32_t next = 0;
  int32_t count = 0;
  char copy[2048];
  const char *commands[kLauncherDebugMaxCommands];
  char text[256];
  SDL_Keycode key_up = SDLK_UNKNOWN;  // a pressed key, let go at the next step
};
DebugScript s_script;

bool starts(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Commands that need no model.
bool model_free(const char *c) {
  return starts(c, "size:") || starts(c, "click:") || starts(c, "item:") || starts(c, "hover:") || starts(c, "key:") ||
         starts(c, "text:") ||
         starts(c, "wait:") || starts(c, "shot:") || strcmp(c, "quit") == 0;
}

int view_code(const char *name) {
  static const struct {
    const char *name;
    int view;
  } views[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"netplay", 3},  {"assist_tools", 5},
               {"credits", 6},   {"lobby", 7},    {"netplay_mode", 8}, {"game", 10}, {"about", 11}};
  for (const auto &v : views)
    if (strcmp(name, v.name) == 0)
      return v.view;
  return -1;
}

Uint32 window_id(LauncherPlatform *p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

void push_motion(LauncherPlatform *p, float x, float y) {
  if (p && p->window)
    SDL_WarpMouseInWindow(p->window, (int)x, (int)y);
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.windowID = window_id(p);
  e.motion.x = (Sint32)x;
  e.motion.y = (Sint32)y;
  SDL_PushEvent(&e);
}

void push_click(LauncherPlatform *p, float x, float y) {
  push_motion(p, x, y);
  for (Uint32 type : {(Uint32)SDL_MOUSEBUTTONDOWN, (Uint32)SDL_MOUSEBUTTONUP}) {
    SDL_Event b{};
    b.button.type = type;
    b.button.windowID = window_id(p);
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    b.button.clicks = 1;
    b.button.x = (Sint32)x;
    b.button.y = (Sint32)y;
    SDL_PushEvent(&b);
  }
}

void push_key_event(LauncherPlatform *p, SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window_id(p);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

void push_key(LauncherPlatform *p, const char *name) {
  SDL_Keycode key = strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
  if (key == SDLK_UNKNOWN) {
    fprintf(stderr, "[dbg] unknown key: %s\n", name);
    return;
  }
  push_key_event(p, key, true);
  // Let go in a later frame: Dear ImGui 1.86 keeps no queue of key events,
  // so a press and its release in one frame would never be seen as a press.
  s_script.key_up = key;
}

void push_text(LauncherPlatform *p, const char *text) {
  snprintf(s_script.text, sizeof s_script.text, "%s", text);
  // SDL2's text event holds 32 bytes: longer text goes in pieces cut on
  // UTF-8 character boundaries.
  const char *s = s_script.text;
  size_t len = strlen(s);
  size_t at = 0;
  while (at < len) {
    size_t n = std::min(len - at, (size_t)SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    while (n > 0 && at + n < len && ((unsigned char)s[at + n] & 0xC0) == 0x80)
      --n;  // do not end inside a character
    if (n == 0)
      break;
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.windowID = window_id(p);
    memcpy(e.text.text, s + at, n);
    e.text.text[n] = '\0';
    SDL_PushEvent(&e);
    at += n;
  }
}

// Runs the next command: 1 at the end of the script.
int run_next(LauncherPlatform *p, LauncherModel *m) {
  if (s_script.next >= s_script.count)
    return 1;
  const char *c = s_script.commands[s_script.next];
  if (!m && !model_free(c))
    return 0;  // stays next in line for a frame with the model
  s_script.next++;
  if (starts(c, "view:")) {
    int v = view_code(c + 5);
    if (v >= 0) {
      if (v == 3)
        m->netplay.netplay_page_open = 0;
      launcher_model_set_view(m, v);
    }
  } else if (starts(c, "player:")) {
    m->config_tab = std::clamp(atoi(c + 7), 0, kLauncherPlayers - 1);
  } else if (starts(c, "capbtn:")) {
    launcher_model_begin_capture(m, atoi(c + 7));
  } else if (starts(c, "caphk:")) {
    launcher_model_begin_hk_capture(m, atoi(c + 6));
  } else if (starts(c, "size:")) {
    int w = 0, h = 0;
    if (sscanf(c + 5, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      launcher_platform_refresh_metrics(p);
    }
  } else if (starts(c, "click:")) {
    float x = 0, y = 0;
    if (sscanf(c + 6, "%f,%f", &x, &y) == 2)
      push_click(p, x, y);
  } else if (starts(c, "item:")) {
    // A widget by its id in the item registry: a click on its middle.
    const UiItem *item = ui_find(c + 5);
    if (item && item->max.x > item->min.x)
      push_click(p, (item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    else
      fprintf(stderr, "[dbg] no item %s was drawn\n", c + 5);
  } else if (starts(c, "hover:")) {
    // The pointer over a widget's middle, with no click (its tooltip shows).
    const UiItem *item = ui_find(c + 6);
    if (item && item->max.x > item->min.x)
      push_motion(p, (item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    else
      fprintf(stderr, "[dbg] no item %s was drawn\n", c + 6);
  } else if (starts(c, "key:")) {
    push_key(p, c + 4);
  } else if (starts(c, "text:")) {
    push_text(p, c + 5);
  } else if (starts(c, "wait:")) {
    s_script.wait = atoi(c + 5);
  } else if (starts(c, "shot:")) {
    if (p && p->pixel_width > 0 && p->pixel_height > 0)
      launcher_capture_png(c + 5, p->pixel_width, p->pixel_height);
  } else if (strcmp(c, "quit") == 0) {
    return 1;
  } else {
    fprintf(stderr, "[dbg] unknown command: %s\n", c);
  }
  return 0;
}

}  // namespace

void launcher_debug_init() {
  s_script = DebugScript{};
  const char *v = SDL_getenv("RUR_SCRIPT");
  if (!v || !*v)
    return;
  snprintf(s_script.copy, sizeof s_script.copy, "%s", v);
  char *save = nullptr;
  // strtok_r skips empty pieces, as the script's split does.
  for (char *piece = strtok_r(s_script.copy, ";", &save); piece; piece = strtok_r(nullptr, ";", &save)) {
    while (*piece == ' ')
      ++piece;
    if (!*piece)
      continue;
    if (s_script.count == kLauncherDebugMaxCommands)
      break;
    s_script.commands[s_script.count++] = piece;
  }
  s_script.active = s_script.count > 0;
  if (s_script.active)
    fprintf(stderr, "[dbg] script: %d commands\n", s_script.count);
}

int launcher_debug_active() { return s_script.active; }

void launcher_debug_step(LauncherPlatform *p, LauncherModel *m) {
  if (!s_script.active || !m || m->action != 0)
    return;
  if (s_script.key_up != SDLK_UNKNOWN) {  // the step after a key press lets it go
    push_key_event(p, s_script.key_up, false);
    s_script.key_up = SDLK_UNKNOWN;
    return;
  }
  if (s_script.wait > 0) {
    s_script.wait--;
    return;
  }
  if (run_next(p, m))
    m->action = (LauncherAction)2;
}

int launcher_debug_step_pending(LauncherPlatform *p) {
  if (!s_script.active)
    return 0;
  if (s_script.key_up != SDLK_UNKNOWN) {
    push_key_event(p, s_script.key_up, false);
    s_script.key_up = SDLK_UNKNOWN;
    return 0;
  }
  if (s_script.wait > 0) {
    s_script.wait--;
    return 0;
  }
  return run_next(p, nullptr);
}

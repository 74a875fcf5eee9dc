// The launcher window: SDL2 with an OpenGL 3.3 core context, fitted and
// placed on the screen's usable area, its metrics, icon and textures.
#include "launcher/platform/launcher_platform_sdl.h"

#include <SDL.h>
#include <stb/stb_image.h>

#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_window_title.h"
#include "services/message_box.h"

namespace {

uint8_t s_quit_sdl_on_close = 1;
// The window boxes opened over before the launcher's (the game's, under the
// in-game launcher), put back when the launcher's closes.
SDL_Window *s_box_owner_before = nullptr;

void quit_sdl_if_owned() {
  if (s_quit_sdl_on_close)
    SDL_Quit();
}

bool env_set(const char *name) { return SDL_getenv(name) != nullptr; }

// The usable area: RUR_FORCE_USABLE_BOUNDS at 0,0, else the display's.
bool usable_area(int display, LauncherArea *area) {
  if (launcher_forced_usable_bounds(SDL_getenv("RUR_FORCE_USABLE_BOUNDS"), area))
    return true;
  SDL_Rect r;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0)
    return false;
  *area = {r.x, r.y, r.w, r.h};
  return true;
}

// SDL2 reports no content scale of its own: a window drawn in more pixels
// than it has points (high pixel density) is the display's scale.
float reported_scale(SDL_Window *window) {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &pw, &ph);
  return (w > 0 && pw > 0) ? (float)pw / (float)w : 0.0f;
}

}  // namespace

void launcher_platform_set_quit_sdl(int quit) { s_quit_sdl_on_close = quit != 0; }

bool launcher_forced_usable_bounds(const char *text, LauncherArea *area) {
  int w = 0, h = 0;
  if (!text || sscanf(text, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
    return false;
  *area = {0, 0, w, h};
  return true;
}

void launcher_fit_window_size(int width, int height, const LauncherArea *area, int *out_width,
                              int *out_height) {
  *out_width = width;
  *out_height = height;
  if (!area)
    return;
  int wm = area->w - 64, hm = area->h - 64;
  if (wm <= 0 || hm <= 0 || (width <= wm && height <= hm))
    return;
  // Single precision, as the sizes this rule was tuned with come out of it
  // (1100x880 on 1280x800 gives 920x736, where double precision gives 919).
  float s = std::min((float)wm / (float)width, (float)hm / (float)height);
  if (s >= 1.0f)
    return;
  int nw = (int)((float)width * s), nh = (int)((float)height * s);
  if (hm >= 600 && nh <= 599) {
    *out_height = 600;
  } else {
    int v = std::min(hm, nh);
    *out_height = v ? v : height;
  }
  if (nw <= 819 && wm > 819) {
    *out_width = 820;
  } else {
    int v = std::min(wm, nw);
    *out_width = v ? v : width;
  }
}

LauncherPlacement launcher_place_window(int width, int height, float content_scale, const LauncherArea *area,
                                        LauncherBorders b) {
  float c = content_scale > 0.0f ? content_scale : 1.0f;
  int tw = (int)((float)width * c), th = (int)((float)height * c);
  LauncherPlacement p{0, 0, tw, th, false};
  if (!area)
    return p;
  int m = 2 * (int)(16.0f * c);
  int aw = area->w - b.left - b.right - m, ah = area->h - b.top - b.bottom - m;
  if (aw > 0 && ah > 0 && (tw > aw || th > ah)) {
    p.w = std::min(tw, aw);
    p.h = std::min(th, ah);
    p.maximise = true;
  }
  p.x = std::max(area->x + b.left + (area->w - (p.w + b.left + b.right)) / 2, area->x + b.left);
  p.y = std::max(area->y + b.top + (area->h - (p.h + b.top + b.bottom)) / 2, area->y + b.top);
  return p;
}

LauncherMetrics launcher_compute_metrics(int w, int h, int pixel_w, int pixel_h, float reported,
                                         const char *force_scale) {
  float d = reported;
  bool forced = false;
  if (force_scale && *force_scale) {
    float v = strtof(force_scale, nullptr);
    if (v > 1.0f && v <= 4.0f) {
      d = v;
      forced = true;
    }
  }
  LauncherMetrics m{w, h, d, 1.0f};
  if (!forced && !(reported > 0.0f) && !(force_scale && *force_scale)) {
    m.display_scale = 1.0f;
    return m;
  }
  if (!(m.display_scale > 0.0f))
    m.display_scale = 1.0f;  // a force of 1 or above 4 on a display that reports none
  if (w > 0 && m.display_scale > 1.0f && w == pixel_w) {
    m.logical_width = (int32_t)((float)pixel_w / m.display_scale);
    m.logical_height = (int32_t)((float)pixel_h / m.display_scale);
  }
  if (m.logical_width > 0)
    m.content_scale = (float)w / (float)m.logical_width;
  return m;
}

int launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height) {
  *p = LauncherPlatform{};
  launcher_boot_timing_mark("rui:platform_open:begin");
  SDL_SetMainReady();
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
    fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return 0;
  }
  {
    // With no display answering, SDL falls back to a driver that shows
    // nothing: a launcher there could never be seen nor closed. Such a
    // driver serves only when it was asked for by name (headless tests).
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    const char *hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool invisible = driver && (!SDL_strcasecmp(driver, "offscreen") || !SDL_strcasecmp(driver, "dummy"));
    const bool named = (asked && !SDL_strcasecmp(asked, driver ? driver : "")) ||
                       (hint && !SDL_strcasecmp(hint, driver ? driver : ""));
    if (invisible && !named) {
      fprintf(stderr, "[launcher] no display (SDL video driver \"%s\"): no launcher window\n", driver);
      quit_sdl_if_owned();
      return 0;
    }
  }
  SDL_version v;
  SDL_GetVersion(&v);
  fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v.major, v.minor, v.patch, SDL_GetRevision());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (env_set("RUR_SCRIPT") && env_set("RUR_TEST_HIDDEN"))
    flags |= SDL_WINDOW_HIDDEN;
  int cw = width, ch = height;
  if (width > 0 && height > 0) {
    LauncherArea area;
    bool have = usable_area(0, &area);
    launcher_fit_window_size(width, height, have ? &area : nullptr, &cw, &ch);
  }
  // SDL's X11 driver converts the title through the C library's character
  // type: under a locale that is not UTF-8 ("C", as a bare session has)
  // Xlib's conversion of the UTF-8 title fails (and leaks what it made). The
  // window is made under a UTF-8 character type, then the locale is
  // restored; the title's properties are then written as UTF8_STRING.
  std::string saved_ctype;
  bool ctype_switched = false;
  {
    const char *codeset = nl_langinfo(CODESET);
    if (!(codeset && (!strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "utf8")))) {
      const char *now = setlocale(LC_CTYPE, nullptr);
      saved_ctype = now ? now : "C";
      ctype_switched = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    }
  }
  p->window = SDL_CreateWindow(title ? title : "Launcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw,
                               ch, flags);
  if (ctype_switched) setlocale(LC_CTYPE, saved_ctype.c_str());
  if (p->window) launcher_window_title_set(p->window, title ? title : "Launcher");
  if (!p->window) {
    fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    quit_sdl_if_owned();
    return 0;
  }
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    quit_sdl_if_owned();
    return 0;
  }
  SDL_GL_MakeCurrent(p->window, (SDL_GLContext)p->gl_context);
  SDL_GL_SetSwapInterval(1);
  launcher_gl_load();
  launcher_platform_refresh_metrics(p);
  if (width > 0 && height > 0) {
    LauncherArea area;
    bool have = usable_area(SDL_GetWindowDisplayIndex(p->window), &area);
    float c = p->content_scale > 0.0f ? p->content_scale : 1.0f;
    if (!have) {
      if (c != 1.0f) {
        SDL_SetWindowSize(p->window, (int)((float)width * c), (int)((float)height * c));
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        launcher_platform_refresh_metrics(p);
      }
    } else {
      LauncherBorders b{0, 0, 0, 0};
      if (SDL_GetWindowBordersSize(p->window, &b.top, &b.left, &b.bottom, &b.right) != 0)
        b = LauncherBorders{0, 0, 0, 0};
      LauncherPlacement pl = launcher_place_window(width, height, c, &area, b);
      SDL_SetWindowSize(p->window, pl.w, pl.h);
      SDL_SetWindowPosition(p->window, pl.x, pl.y);
      if (pl.maximise)
        SDL_MaximizeWindow(p->window);
      launcher_platform_refresh_metrics(p);
    }
  }
  {
    int w = 0, h = 0;
    SDL_GetWindowSize(p->window, &w, &h);
    const float c = p->content_scale > 0.0f ? p->content_scale : 1.0f;
    SDL_SetWindowMinimumSize(p->window, std::max(1, std::min((int)(kLauncherMinWidth * c), w)),
                             std::max(1, std::min((int)(kLauncherMinHeight * c), h)));
  }
  // The player's launcher takes boxes (a refused file type) over its
  // window; one that a debug script drives opens none.
  s_box_owner_before = message_box_owner();
  if (!env_set("RUR_SCRIPT"))
    message_box_set_owner(p->window);
  launcher_boot_timing_mark("rui:platform_open:window+gl_ready");
  return 1;
}

void launcher_platform_refresh_metrics(LauncherPlatform *p) {
  if (!p || !p->window)
    return;
  int w = 0, h = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GL_GetDrawableSize(p->window, &p->pixel_width, &p->pixel_height);
  LauncherMetrics m = launcher_compute_metrics(w, h, p->pixel_width, p->pixel_height, reported_scale(p->window),
                                               SDL_getenv("RUR_FORCE_SCALE"));
  p->logical_width = m.logical_width;
  p->logical_height = m.logical_height;
  p->display_scale = m.display_scale;
  p->content_scale = m.content_scale;
}

void launcher_platform_present(LauncherPlatform *p) {
  if (p && p->window)
    SDL_GL_SwapWindow(p->window);
}

void launcher_platform_close(LauncherPlatform *p) {
  if (!p)
    return;
  if (p->gl_context) {
    launcher_gl_unload();
    SDL_GL_DeleteContext((SDL_GLContext)p->gl_context);
    p->gl_context = nullptr;
  }
  if (p->window) {
    if (message_box_owner() == p->window)
      message_box_set_owner(s_box_owner_before);
    s_box_owner_before = nullptr;
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
  }
  quit_sdl_if_owned();
}

unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height) {
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  if (!path || !*path)
    return nullptr;
  int w = 0, h = 0, n = 0;
  unsigned char *px = stbi_load(path, &w, &h, &n, 4);
  if (!px)
    return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(px);
    return nullptr;
  }
  if (width)
    *width = w;
  if (height)
    *height = h;
  return px;
}

void launcher_image_free(unsigned char *pixels) {
  if (pixels)
    stbi_image_free(pixels);
}

void launcher_platform_set_icon(LauncherPlatform *p, const char *path) {
  if (!p || !p->window || !path || !*path)
    return;
  int w = 0, h = 0;
  unsigned char *px = launcher_image_load_rgba(path, &w, &h);
  if (!px)
    return;
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(px, w, h, 32, 4 * w, SDL_PIXELFORMAT_RGBA32);
  if (s) {
    SDL_SetWindowIcon(p->window, s);
    SDL_FreeSurface(s);
  }
  launcher_image_free(px);
}

void launcher_colour_key(unsigned char *px, int width, int height, int tolerance) {
  if (!px || tolerance < 0 || width <= 0 || height <= 0)
    return;
  int kr = px[0], kg = px[1], kb = px[2];
  size_t n = (size_t)width * (size_t)height;
  for (size_t i = 0; i < n; ++i) {
    unsigned char *q = px + 4 * i;
    int d = std::max({std::abs(q[0] - kr), std::abs(q[1] - kg), std::abs(q[2] - kb)});
    if (d <= tolerance)
      q[3] = 0;
  }
}

namespace {

LauncherTexture texture_from_file(const char *path, int tolerance) {
  LauncherTexture t{0, 0, 0};
  int w = 0, h = 0;
  unsigned char *px = launcher_image_load_rgba(path, &w, &h);
  if (!px)
    return t;
  launcher_colour_key(px, w, h, tolerance);
  const LauncherGl *gl = launcher_gl();
  if (gl) {
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    t = {name, w, h};
  }
  launcher_image_free(px);
  return t;
}

}  // namespace

LauncherTexture launcher_texture_load(const char *path) { return texture_from_file(path, -1); }

LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
  return texture_from_file(path, tolerance < 0 ? 0 : tolerance);
}

void launcher_texture_free(LauncherTexture *t) {
  if (!t || t->gl_name == 0)
    return;
  if (const LauncherGl *gl = launcher_gl()) {
    GLuint name = t->gl_name;
    gl->glDeleteTextures(1, &name);
  }
  t->gl_name = 0;
}

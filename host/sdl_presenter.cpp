// Frame composition and the SDL 2D-renderer presenter, window-scale steps and screenshots.
//
// Sections, in file order: Geometry; Renderer list; SDL presenter; Frame
// composition; Frozen frame under a modal overlay.
#include "host/sdl_presenter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/frame_blend.h"
#include "host/gl_presenter.h"
#include "host/sdl_compat.h"
#include "host/config_file.h"
#include "platform/crc32.h"
#include "platform/printable.h"
#include "runtime/apu_pacing.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/framedump.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/overlay_draw.h"
#include "services/rewind.h"
#include "services/savestate_menu.h"
#include "snes/video/color_lut.h"
#include "snes/video/frame_present.h"
#include "snes/video/ppu_render.h"

// Composes each game frame, adds overlays and hands it to the presenter functions held in
// g_renderer_funcs; an SDL 2D-renderer set is included here, filled in by SdlRenderer_Fill. In a
// live frame, PreparePpuFrame settles the size and points the PPU at g_my_pixels, Compose turns
// that buffer into a picture, and the result goes into the pixels BeginDraw returned before
// EndDraw shows it. A copy without the on-screen display is kept in g_frozen_frame, which the
// paused and overlay paths redraw while the game stands still. BeginDraw must come before EndDraw,
// and EndDraw is called even when BeginDraw gave no pixels. The rest handles window scale and
// placement, the renderer list, and one-shot or per-frame picture dumps, all sharing file-level
// state without locks.
RendererFuncs g_renderer_funcs;

uint32_t g_my_pixels[kMyPixelsWidth * kMyPixelsHeight];
// The picture is composed and post-processed here when it fits, then copied row by row into the
// presenter's pixels. Blending, colour mapping and overlays read back what they wrote, and SDL
// gives out locked texture memory for writing only.
static uint32_t g_frame_stage[kFrameStageWidth * kFrameStageHeight];
// Last composed picture, stored with tight rows of g_frozen_w pixels. The two sizes below say
// whether it is valid: 0 x 0 means no picture, whatever the buffer still holds.
static uint32_t g_frozen_frame[kFrameStageWidth * kFrameStageHeight];
static int g_frozen_w, g_frozen_h;
// Borrowed pointer to the menu's ARGB image, not a copy. Whoever sets it must keep the pixels
// alive until another overlay or null is set, because EndDraw reads them on each presentation.
static const uint32_t *g_rt_overlay_pixels;
static int g_rt_overlay_w, g_rt_overlay_h;
static const uint32_t *g_picture_overlay_pixels;
static int g_picture_overlay_w, g_picture_overlay_h;
static uint8_t g_new_ppu;
// Last output size that was positive in both directions. PreparePpuFrame falls back on it when
// neither the renderer nor the window reports a usable size.
static int g_last_drawable_width, g_last_drawable_height;
static uint32_t g_present_frame;
static double g_present_alpha = 1.0;
static uint8_t g_cursor = 1;

static SDL_Renderer *g_renderer;
static SDL_Texture *g_texture;
// Source rectangle within the frame texture and, below it, the destination rectangle in output
// pixels. BeginDraw computes both and EndDraw uses them, so they describe the frame currently
// being drawn.
static int g_sdl_renderer_rect[4];
static int g_sdl_present_rect[4];

static int g_renderer_count;
static char g_renderer_id[kRendererMax][32];
static char g_renderer_label[kRendererMax][32];
static const char *g_renderer_label_ptr[kRendererMax];

// Pixel width over pixel height, indexed by AspectIndex. 7/6 widens a 256 x 224 frame to 298.67 x
// 224, which is 4:3; 1/1 keeps pixels square; 7/8 narrows 256 columns to 224.
const int kNumerators[3] = {7, 1, 7};
const int kDenominators[3] = {6, 1, 8};

// ---- Presenter state reached from outside ------------------------------------

const uint32_t *PresenterFrozenFrame(int *width, int *height) {
  if (width) *width = g_frozen_w;
  if (height) *height = g_frozen_h;
  return g_frozen_frame;
}
void PresenterForgetFrozenFrame() { g_frozen_w = g_frozen_h = 0; }

// A null image also zeroes the size, so the getter never pairs a null pointer with a stale width
// or height.
void PresenterSetMenuOverlay(const uint32_t *pixels, int width, int height) {
  g_rt_overlay_pixels = pixels;
  g_rt_overlay_w = pixels ? width : 0;
  g_rt_overlay_h = pixels ? height : 0;
}
const uint32_t *PresenterMenuOverlay(int *width, int *height) {
  *width = g_rt_overlay_w;
  *height = g_rt_overlay_h;
  return g_rt_overlay_pixels;
}

// Unlike the menu overlay, an empty or negative size switches this one off too. The getter
// therefore returns either null with 0 x 0 or an image with positive sides, and the drawing code
// needs to test only the pointer.
void PresenterSetPictureOverlay(const uint32_t *pixels, int width, int height) {
  const bool on = pixels && width > 0 && height > 0;
  g_picture_overlay_pixels = on ? pixels : nullptr;
  g_picture_overlay_w = on ? width : 0;
  g_picture_overlay_h = on ? height : 0;
}
const uint32_t *PresenterPictureOverlay(int *width, int *height) {
  *width = g_picture_overlay_w;
  *height = g_picture_overlay_h;
  return g_picture_overlay_pixels;
}

uint8_t PresenterNewPpu() { return g_new_ppu; }
void PresenterSetNewPpu(uint8_t on) { g_new_ppu = on; }
void PresenterLastDrawableSize(int *width, int *height) {
  *width = g_last_drawable_width;
  *height = g_last_drawable_height;
}

uint32_t PresenterFrame() { return g_present_frame; }
void PresenterSetFrame(uint32_t frame) { g_present_frame = frame; }
void PresenterSetAlpha(double alpha) { g_present_alpha = alpha; }

uint8_t PresenterCursorShown() { return g_cursor; }
void PresenterShowCursor(uint8_t shown) {
  g_cursor = shown;
  if (g_cursor)
    SDL_ShowCursor();
  else
    SDL_HideCursor();
}

SDL_Texture *SdlRenderer_Texture() { return g_texture; }
const int *SdlRenderer_PresentRect() { return g_sdl_present_rect; }
// Redraws the frozen picture through the active presenter, one frame pixel per texture pixel. Does
// nothing when no picture is frozen or no presenter is installed.
void PresentPausedPicture(bool dimmed) {
  if (g_frozen_w <= 0 || g_frozen_h <= 0 || !g_renderer_funcs.BeginDraw)
    return;
  uint32_t *px = nullptr;
  int pitch = 0;
  g_renderer_funcs.BeginDraw(g_frozen_w, g_frozen_h, &px, &pitch);
  // Black at kPauseDimAlpha over each channel, in the frame itself, so that
  // every presenter (and a shader preset) shows the same dimmed picture.
  constexpr uint32_t keep = 255 - kPauseDimAlpha;
  // Testing px in the loop condition skips the copy when BeginDraw returned no pixels, yet still
  // reaches EndDraw below. The pitch is in bytes, hence the cast before stepping to row y.
  for (int y = 0; px && y < g_frozen_h; y++) {
    const uint32_t *src = g_frozen_frame + (size_t)y * g_frozen_w;
    uint32_t *dst = (uint32_t *)((uint8_t *)px + (size_t)y * pitch);
    for (int x = 0; x < g_frozen_w; x++) {
      const uint32_t p = src[x];
      // Each channel is scaled by keep / 255 on its own, rounding down. The dimmed pixel comes out
      // with a zero top byte, so the frame must be drawn without alpha blending.
      dst[x] = dimmed ? ((p >> 16 & 0xFF) * keep / 255) << 16 | ((p >> 8 & 0xFF) * keep / 255) << 8 |
                            (p & 0xFF) * keep / 255
                      : p;
    }
  }
  if (g_renderer_funcs.EndDraw)
    g_renderer_funcs.EndDraw();
}

int RendererCount() { return g_renderer_count; }
const char *RendererId(int index) { return g_renderer_id[index]; }
const char *const *RendererLabels() { return g_renderer_label_ptr; }


static constexpr size_t kMyPixelsCount = (size_t)kMyPixelsWidth * kMyPixelsHeight;
static constexpr size_t kStageBytes = sizeof(g_frame_stage);

// Overlay textures are kept between frames and rebuilt when the image size changes. A size of 0 x
// 0 means there is no usable texture, which makes the next draw try to create it again.
static SDL_Texture *s_overlay_texture;
static int s_overlay_w, s_overlay_h;
static SDL_Texture *s_picture_texture;
static int s_picture_w, s_picture_h;
// Set between a successful lock in BeginDraw and the unlock in EndDraw, so that EndDraw does not
// unlock a texture whose lock failed.
static bool s_texture_locked;
static bool s_menu_dump_done;

// ---- Geometry ----------------------------------------------------------------

static int AspectIndex() { return g_config.DisplayAspect > 2 ? 0 : g_config.DisplayAspect; }

// Fits a frame into the output and writes x, y, width and height. For 256 x 224 at 7/6 in 1280 x
// 960, the scale is 960 / 224 = 4.29 and the picture fills the output. With IntegerScale the scale
// drops to 4, giving 1195 x 896 at (42, 32).
void PresenterLetterboxFit(int width, int height, int out_w, int out_h, int rect[4]) {
  rect[0] = 0;
  rect[1] = 0;
  // The whole output, at least 1 x 1, is the answer for empty input or when the aspect ratio is
  // ignored, so callers always get a rectangle with positive sides.
  rect[2] = out_w < 1 ? 1 : out_w;
  rect[3] = out_h < 1 ? 1 : out_h;
  if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0 || g_config.IgnoreAspectRatio)
    return;
  int a = AspectIndex();
  double u = (double)width * kNumerators[a] / kDenominators[a];
  double s = std::fmin(out_w / u, out_h / (double)height);
  // Rounding down applies only from 1 upwards. In an output smaller than the frame, floor would
  // give 0 and an empty picture, so there the fractional scale is kept.
  if (g_config.IntegerScale && s >= 1.0)
    s = std::floor(s);
  int w = (int)(u * s + 0.5);
  int h = (int)(height * s + 0.5);
  if (g_config.IntegerScale) {
    rect[0] = (out_w - w) / 2;
    rect[1] = (out_h - h) / 2;
    rect[2] = w;
    rect[3] = h;
    return;
  }
  // A leftover of a few output pixels is absorbed by stretching instead of
  // leaving a one-pixel bar.
  int lx = out_w - w, ly = out_h - h;
  // The largest gap that is stretched away is the output size divided by the frame size, rounded
  // up, or about one frame pixel. With 256 columns in 1280 pixels that is 5, so a total gap of 1
  // to 5 columns disappears and one of 6 is split into bars.
  int cx = (out_w + width - 1) / width, cy = (out_h + height - 1) / height;
  if (lx >= 1 && lx <= cx) {
    rect[0] = 0;
    w = out_w;
  } else {
    rect[0] = lx / 2;
  }
  if (ly >= 1 && ly <= cy) {
    rect[1] = 0;
    h = out_h;
  } else {
    rect[1] = ly / 2;
  }
  rect[2] = w;
  rect[3] = h;
}

// Window size at scale 1. A 256-wide frame gives (5 * 256 + 2) / 4 = 320 by 240, or with
// IntegerScale at 7/6 (7 * 256 + 3) / 6 = 299 by 224. The added half divisor rounds to nearest. A
// game's own callbacks override either side independently.
void WindowBaseSizeFor(const DesktopGameDescriptor *game, int frame_width, int *width, int *height) {
  int fw = frame_width > 0 ? frame_width : 256;
  if (game && game->window_width) {
    *width = game->window_width(fw);
  } else if (g_config.IntegerScale) {
    int a = AspectIndex();
    *width = (kNumerators[a] * fw + kDenominators[a] / 2) / kDenominators[a];
  } else {
    *width = (5 * fw + 2) / 4;
  }
  if (game && game->window_height)
    *height = game->window_height();
  else
    *height = g_config.IntegerScale ? 224 : 240;
}

void WindowBaseSize(int frame_width, int *width, int *height) {
  WindowBaseSizeFor(g_game, frame_width, width, height);
}

struct WindowFrame {
  int top, left, bottom, right;
};

static WindowFrame WindowBorders() {
  // Frame thickness assumed when there is no window or SDL cannot report the borders, so that size
  // and position sums still leave room for a title bar.
  WindowFrame f = {31, 1, 1, 1};
  int t, l, b, r;
  if (g_window && SDL_GetWindowBordersSize(g_window, &t, &l, &b, &r) == 0)
    f = {t, l, b, r};
  return f;
}

// Fetches the display area left over by system bars. False when there is no window, its display is
// unknown or SDL fails; bounds must not be read in that case.
static bool UsableBounds(SDL_Rect *bounds) {
  int display = g_window ? SDL_GetDisplayForWindow(g_window) : -1;
  return display >= 0 && SDL_GetDisplayUsableBounds(display, bounds) == 0;
}

// Answers 10 when the display area is unknown, leaving the scale practically unrestricted. The
// result can be 0 when even scale 1 does not fit, so the caller has to raise it.
int WindowLargestScale(int base_w, int base_h) {
  SDL_Rect b;
  if (base_w <= 0 || base_h <= 0 || !UsableBounds(&b))
    return 10;
  WindowFrame f = WindowBorders();
  // A quarter of the base size is granted as slack, so a scale that misses by little is still
  // allowed. With a base height of 240 and 940 pixels free, (940 + 60) / 240 = 4, a 960-pixel
  // window.
  int sx = (b.w - f.left - f.right + base_w / 4) / base_w;
  int sy = (b.h - f.top - f.bottom + base_h / 4) / base_h;
  return sx < sy ? sx : sy;
}

// Steps the window scale by delta and moves the window under the mouse pointer, within the usable
// area. A delta of 0 reapplies the current scale. Fullscreen, minimized and maximized windows are
// left alone, since their size is not the scale's to decide.
void ChangeWindowScale(int delta) {
  if (!g_window)
    return;
  Uint32 flags = SDL_GetWindowFlags(g_window);
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
    return;
  int bw, bh;
  WindowBaseSize(g_snes_width, &bw, &bh);
  int largest = WindowLargestScale(bw, bh);
  int s = g_current_window_scale + delta;
  if (s > largest)
    s = largest;
  // This limit comes after the upper one on purpose: when the largest scale is 0 on a small
  // display, the result must still be 1 and not an empty window.
  if (s < 1)
    s = 1;
  g_current_window_scale = (uint8_t)s;
  int w = bw * s, h = bh * s;
  SDL_SetWindowSize(g_window, w, h);
  SDL_Rect b;
  if (!UsableBounds(&b)) {
    int display = SDL_GetDisplayForWindow(g_window);
    int pos = display >= 0 ? (int)SDL_WINDOWPOS_CENTERED_DISPLAY(display) : (int)SDL_WINDOWPOS_CENTERED;
    SDL_SetWindowPosition(g_window, pos, pos);
    return;
  }
  WindowFrame f = WindowBorders();
  int mx = 0, my = 0;
  SDL_GetGlobalMouseState(&mx, &my);
  int x = mx - w / 2, y = my - h / 2;
  int xmax = b.x + b.w - f.left - f.right - w, ymax = b.y + b.h - f.top - f.bottom - h;
  // The right and bottom limits are applied first and the left and top ones last. When the window
  // is larger than the area, the later limits win and its title bar stays reachable.
  x = x < xmax ? x : xmax;
  y = y < ymax ? y : ymax;
  x = x > b.x + f.left ? x : b.x + f.left;
  y = y > b.y + f.top ? y : b.y + f.top;
  SDL_SetWindowPosition(g_window, x, y);
}

// Shifts the window diagonally by kAnotherInstanceOffset, so that it does not exactly cover
// another one at the same place. Each axis decides its direction separately; without usable bounds
// the shift is always right and down.
void OffsetWindowFromAnother() {
  if (!g_window || (SDL_GetWindowFlags(g_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
    return;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(g_window, &x, &y);
  SDL_GetWindowSize(g_window, &w, &h);
  int nx = x + kAnotherInstanceOffset, ny = y + kAnotherInstanceOffset;
  SDL_Rect b;
  if (UsableBounds(&b)) {
    // Where the step would take its frame past the right or bottom edge,
    // the window steps the other way (not past the left or top edge).
    const WindowFrame f = WindowBorders();
    if (nx + w + f.right > b.x + b.w) nx = std::max(x - kAnotherInstanceOffset, b.x + f.left);
    if (ny + h + f.bottom > b.y + b.h) ny = std::max(y - kAnotherInstanceOffset, b.y + f.top);
  }
  SDL_SetWindowPosition(g_window, nx, ny);
}

namespace {
// The window's last place while windowed, so that leaving fullscreen can put
// it back where no window manager does (the window then keeps the screen's
// size, partly off the screen).
struct WindowedPlace {
  // Identifies the window the record belongs to. When the window is recreated, its new ID makes
  // PresenterKeepWindowedPlace discard the old place.
  Uint32 window_id;
  // known tells that x, y, w and h hold a real windowed place; in_fullscreen remembers that
  // fullscreen was seen, so the first windowed call afterwards can check the result.
  bool known, in_fullscreen;
  int x, y, w, h;
};
WindowedPlace s_windowed;
}  // namespace

// Called once per prepared frame, it follows the window by polling and needs no events. It records
// the place while windowed, notes fullscreen, and on the first windowed call afterwards repairs a
// window that kept the screen's size.
void PresenterKeepWindowedPlace() {
  if (!g_window) return;
  const Uint32 id = SDL_GetWindowID(g_window);
  if (s_windowed.window_id != id) s_windowed = WindowedPlace{id, false, false, 0, 0, 0, 0};
  const Uint32 flags = SDL_GetWindowFlags(g_window);
  // Minimized and maximized states are neither recorded nor taken as the end of fullscreen, so
  // in_fullscreen survives them and the check runs once the window is normal again.
  if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
  if (flags & SDL_WINDOW_FULLSCREEN) {
    s_windowed.in_fullscreen = true;
    return;
  }
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(g_window, &x, &y);
  SDL_GetWindowSize(g_window, &w, &h);
  if (s_windowed.in_fullscreen) {
    s_windowed.in_fullscreen = false;
    const int display = SDL_GetDisplayForWindow(g_window);
    SDL_Rect b;
    // Only a window at least as large as its display in both directions counts as not restored. A
    // smaller one was already put back by the window manager, and its place is recorded below as
    // usual.
    if (display >= 0 && SDL_GetDisplayBounds(display, &b) == 0 && w >= b.w && h >= b.h) {
      if (s_windowed.known) {
        SDL_SetWindowSize(g_window, s_windowed.w, s_windowed.h);
        SDL_SetWindowPosition(g_window, s_windowed.x, s_windowed.y);
      } else {
        ChangeWindowScale(0);  // started fullscreen: the configured scale
      }
      SDL_GetWindowSize(g_window, &w, &h);
      host_report_breadcrumb("window left fullscreen still the screen's size; back to %dx%d", w, h);
      // Returns without recording, because the window manager may not have applied the new place
      // yet. The next call records whatever the window then has.
      return;
    }
  }
  s_windowed.known = true;
  s_windowed.x = x;
  s_windowed.y = y;
  s_windowed.w = w;
  s_windowed.h = h;
}

// Makes a borderless window movable and resizable: dragging with Ctrl held moves it, and a
// 20-pixel band along the edges resizes it. Ctrl is tested first, so it also moves the window from
// within that band.
SDL_HitTestResult HitTestCallback(SDL_Window *window, const SDL_Point *pt, void *data) {
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
    return SDL_HITTEST_NORMAL;
  if (SDL_GetModState() & SDL_KMOD_CTRL)
    return SDL_HITTEST_DRAGGABLE;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const int m = 20;
  bool left = pt->x < m, right = pt->x >= w - m;
  bool top = pt->y < m, bottom = pt->y >= h - m;
  // Corners are tested before edges, since a point in a corner also satisfies both edge tests and
  // would otherwise resize in one direction only.
  if (top && left)
    return SDL_HITTEST_RESIZE_TOPLEFT;
  if (top && right)
    return SDL_HITTEST_RESIZE_TOPRIGHT;
  if (bottom && right)
    return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (bottom && left)
    return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  if (top)
    return SDL_HITTEST_RESIZE_TOP;
  if (right)
    return SDL_HITTEST_RESIZE_RIGHT;
  if (bottom)
    return SDL_HITTEST_RESIZE_BOTTOM;
  if (left)
    return SDL_HITTEST_RESIZE_LEFT;
  return SDL_HITTEST_NORMAL;
}

// ---- Renderer list ---------------------------------------------------------------

static void AddRenderer(const char *id, const char *label) {
  snprintf(g_renderer_id[g_renderer_count], sizeof g_renderer_id[0], "%s", id);
  snprintf(g_renderer_label[g_renderer_count], sizeof g_renderer_label[0], "%s", label);
  g_renderer_count++;
}

// Returns the name itself when it has no label, so a driver SDL adds later still shows up in the
// list.
static const char *DriverLabel(const char *name) {
  static const struct {
    const char *name, *label;
  } kLabels[] = {
      {"direct3d", "Direct3D 9"}, {"direct3d11", "Direct3D 11"}, {"direct3d12", "Direct3D 12"},
      {"vulkan", "Vulkan"},       {"metal", "Metal"},            {"gpu", "SDL3_GPU"},
      {"software", "Software"},
  };
  for (const auto &l : kLabels)
    if (std::strcmp(name, l.name) == 0)
      return l.label;
  return name;
}

// Builds the list once; later calls return at once. \"auto\" goes in first because RendererChoice
// and RendererApply use index 0 as their fallback.
void RendererEnumerate() {
  if (g_renderer_count > 0)
    return;
  AddRenderer("auto", "Auto");
  AddRenderer("opengl", "OpenGL");
  int n = SDL_GetNumRenderDrivers();
  // The two fixed entries leave room for ten SDL drivers, twelve entries in all. SDL's own OpenGL
  // drivers are left out, because the id \"opengl\" selects OutputMethod 2 and not an SDL 2D
  // driver.
  for (int i = 0; i < n && g_renderer_count <= 11; i++) {
    const char *name = SDL_GetRenderDriver(i);
    if (!name || !*name || !std::strcmp(name, "opengl") || !std::strcmp(name, "opengles2") ||
        !std::strcmp(name, "opengles"))
      continue;
    AddRenderer(name, DriverLabel(name));
  }
  for (int i = 0; i < g_renderer_count; i++)
    g_renderer_label_ptr[i] = g_renderer_label[i];
}

// Finds the list index for the configuration. An explicit Renderer name wins over the older
// numeric OutputMethod, and a name that is not in the list falls back to Auto with a message.
int RendererChoice() {
  RendererEnumerate();
  const char *id = g_config.Renderer[0]      ? g_config.Renderer
                   : g_config.OutputMethod == 2 ? "opengl"
                   : g_config.OutputMethod == 1 ? "software"
                                                : "auto";
  for (int i = 0; i < g_renderer_count; i++)
    if (std::strcmp(g_renderer_id[i], id) == 0)
      return i;
  if (std::strcmp(id, "auto") != 0)
    fprintf(stderr, "[video] Renderer '%s' is not available in this build; using Auto\n", id);
  return 0;
}

// Writes a list choice back to both settings, Renderer and OutputMethod, so they agree. It does
// not rebuild the running presenter. An index out of range selects Auto.
void RendererApply(int index) {
  RendererEnumerate();
  if (index < 0 || index >= g_renderer_count)
    index = 0;
  const char *id = g_renderer_id[index];
  size_t n = strnlen(id, sizeof g_config.Renderer - 1);  // at most 31 characters
  std::memcpy(g_config.Renderer, id, n);
  g_config.Renderer[n] = 0;
  if (!std::strcmp(id, "opengl")) {
    g_config.OutputMethod = 2;
  } else if (!std::strcmp(id, "software")) {
    g_config.OutputMethod = 1;
  } else {
    g_config.OutputMethod = 0;
    if (std::strcmp(id, "auto") != 0) {
      // SDL reads this hint when a renderer is created without a named driver, which is what
      // SdlRenderer_Init asks for. It therefore takes effect at the next creation and not on the
      // current renderer.
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, id);
      host_report_breadcrumb("renderer request: %s ([Graphics] Renderer)", id);
    }
  }
}

// ---- SDL presenter ------------------------------------------------------------------

static int RequestedVsync() {
  if (g_game && g_game->presentation_rate && g_game->presentation_rate(0.0) > 0.0)
    return 0;
  if (g_config.DisableFrameDelay)
    return 0;
  return g_config.VSync == 0 ? 0 : g_config.VSync == 2 ? -1 : 1;
}

static void ApplyVsync() {
  int vsync = RequestedVsync();
  // Adaptive vsync is not supported everywhere; when it is refused, plain vsync is used so that
  // the player still gets a picture synchronized to the display.
  if (!SDL_SetRenderVSync(g_renderer, vsync) && vsync == -1)
    SDL_SetRenderVSync(g_renderer, 1);
}

static SDL_ScaleMode FilterMode() {
  return g_config.LinearFiltering ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST;
}

static SDL_Texture *CreateFrameTexture(int w, int h) {
  SDL_Texture *t = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, FilterMode());
  }
  return t;
}

void PresenterNoteWindowlessDriver() {
  static bool s_said;
  const char *driver = SDL_GetCurrentVideoDriver();
  // Reports once, and only for SDL's two drivers that open no window. Other drivers return here on
  // every call.
  if (s_said || !driver || (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0)) return;
  // A driver the player asked for by name is no surprise.
  const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // The hint may hold a comma-separated list of drivers, so a substring search is used instead of
  // an exact comparison.
  if (asked && strstr(asked, driver)) return;
  s_said = true;
  fprintf(stderr,
          "[video] No display could be opened (SDL fell back to its \"%s\" video driver): the game runs without a "
          "window. Set DISPLAY or WAYLAND_DISPLAY to play; a run that wants no window sets SDL_VIDEODRIVER=dummy\n",
          driver);
}

// Creates the renderer and a first frame texture; returns 1 on success and 0 on failure. It uses
// g_window and ignores its argument. The software driver is requested by name and gets no vsync
// call.
int SdlRenderer_Init(SDL_Window *) {
  PresenterNoteWindowlessDriver();
  if (g_config.Shader && *g_config.Shader)
    fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
  if (g_config.OutputMethod == 1) {
    g_renderer = SDL_CreateRenderer(g_window, "software");
  } else {
    g_renderer = SDL_CreateRenderer(g_window, (const char *)nullptr);
    if (g_renderer)
      ApplyVsync();
  }
  if (!g_renderer) {
    printf("Failed to create renderer: %s\n", SDL_GetError());
    return 0;
  }
  if (HostGetenv("HOST_PROFILE") || HostGetenv("FRAME_TIMING")) {
    const char *name = SDL_GetRendererName(g_renderer);
    // -2 is outside the values used for vsync, so in the printed line it stands for a state that
    // could not be read.
    int vsync = -2;
    if (!SDL_GetRenderVSync(g_renderer, &vsync))
      vsync = -2;
    printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", name ? name : "(unknown)", vsync,
           HostDisplayRate(), g_simulation_hz);
  }
  g_texture = CreateFrameTexture(g_snes_width, g_snes_height);
  if (!g_texture) {
    printf("Failed to create texture: %s\n", SDL_GetError());
    return 0;
  }
  return 1;
}

// Textures go before the renderer, since destroying an SDL renderer also frees its textures and a
// later destroy would touch freed memory. Each pointer is reset, which makes a second call
// harmless and lets Init start over.
void SdlRenderer_Destroy() {
  if (s_overlay_texture)
    SDL_DestroyTexture(s_overlay_texture);
  s_overlay_texture = nullptr;
  s_overlay_w = s_overlay_h = 0;
  if (s_picture_texture)
    SDL_DestroyTexture(s_picture_texture);
  s_picture_texture = nullptr;
  s_picture_w = s_picture_h = 0;
  if (g_texture)
    SDL_DestroyTexture(g_texture);
  g_texture = nullptr;
  if (g_renderer)
    SDL_DestroyRenderer(g_renderer);
  g_renderer = nullptr;
  s_texture_locked = false;
}

// Reports 0 x 0 when there is no renderer or SDL fails; PreparePpuFrame takes that as a cue to try
// the window size.
void SdlRenderer_GetOutputSize(int *width, int *height) {
  if (!g_renderer || !SDL_GetCurrentRenderOutputSize(g_renderer, width, height)) {
    *width = 0;
    *height = 0;
  }
}

// Prepares a texture of exactly the requested size, works out where it will appear and locks it
// for writing. On return *pixels is null if there is no renderer or the lock failed. The pitch is
// in bytes and may exceed width * 4.
void SdlRenderer_BeginDraw(int width, int height, uint32_t **pixels, int *pitch) {
  *pixels = nullptr;
  *pitch = 0;
  if (!g_renderer)
    return;
  int tw = 0, th = 0;
  // Frames change size between live, paused and overlay drawing, so the texture is replaced on a
  // mismatch. Failing to allocate it ends the program through Die.
  if (!g_texture || SDL_QueryTexture(g_texture, nullptr, nullptr, &tw, &th) != 0 || tw != width ||
      th != height) {
    if (g_texture)
      SDL_DestroyTexture(g_texture);
    g_texture = CreateFrameTexture(width, height);
    if (!g_texture)
      Die("SDL texture allocation failed");
  }
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  int ow = 0, oh = 0;
  SdlRenderer_GetOutputSize(&ow, &oh);
  if (g_game && g_game->viewport) {
    // The whole output is the starting value, so a viewport callback that changes nothing gives a
    // picture stretched over the window.
    SDL_Rect r = {0, 0, ow, oh};
    g_game->viewport(width, height, ow, oh, &r);
    g_sdl_present_rect[0] = r.x;
    g_sdl_present_rect[1] = r.y;
    g_sdl_present_rect[2] = r.w;
    g_sdl_present_rect[3] = r.h;
  } else {
    PresenterLetterboxFit(width, height, ow, oh, g_sdl_present_rect);
  }
  g_sdl_renderer_rect[0] = 0;
  g_sdl_renderer_rect[1] = 0;
  g_sdl_renderer_rect[2] = width;
  g_sdl_renderer_rect[3] = height;
  SDL_Rect src = {0, 0, width, height};
  void *p = nullptr;
  int lock_pitch = 0;
  if (SDL_LockTexture(g_texture, &src, &p, &lock_pitch) != 0) {
    printf("Failed to lock texture: %s\n", SDL_GetError());
    return;
  }
  s_texture_locked = true;
  *pixels = (uint32_t *)p;
  *pitch = lock_pitch;
}

static bool WritePpmRgb24(const char *path, const uint8_t *rgb, int width, int height, int pitch) {
  FILE *f = fopen(path, "wb");
  if (!f)
    return false;
  bool ok = fprintf(f, "P6\n%d %d\n255\n", width, height) > 0;
  for (int y = 0; ok && y < height; y++)
    ok = fwrite(rgb + (size_t)y * pitch, 3, (size_t)width, f) == (size_t)width;
  // fclose stands first so that the file is closed even after a failed write; buffered data may
  // also fail to reach the disk only at this point.
  return fclose(f) == 0 && ok;
}

// Reads the renderer's output back as RGB24 into a PPM.
static bool DumpRenderedOutput(const char *path) {
  int w = 0, h = 0;
  SdlRenderer_GetOutputSize(&w, &h);
  if (w <= 0 || h <= 0)
    return false;
  size_t pitch = (size_t)w * 3;
  uint8_t *buf = (uint8_t *)malloc(pitch * (size_t)h);
  if (!buf)
    return false;
  bool ok = SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_RGB24, buf, (int)pitch) == 0 &&
            WritePpmRgb24(path, buf, w, h, (int)pitch);
  free(buf);
  return ok;
}

// PRESENT_DUMP names a PPM that receives, once, the rendered window content
// of the first presentation at or after PRESENT_DUMP_FRAME (default 1): the
// presenter's own read-back of what the player sees.
struct PresentDump {
  bool read, done;
  const char *path;
  long frame;
};
static PresentDump s_present_dump;

// One read-back asked for by a drill, written at the next EndDraw.
static char s_readback_path[512];

// Holds a single request: a new one replaces the old. A null path or one that does not fit clears
// the slot, because a shortened path would name some other file.
void SdlRenderer_RequestReadBack(const char *path) {
  s_readback_path[0] = 0;
  if (path && strlen(path) < sizeof s_readback_path)
    snprintf(s_readback_path, sizeof s_readback_path, "%s", path);
}

// Hands over the pending path and empties the slot, so a request is served once. When the caller's
// buffer is too small, the request stays pending.
bool PresenterTakeReadBack(char *path, size_t capacity) {
  if (!s_readback_path[0] || !path || capacity <= strlen(s_readback_path))
    return false;
  snprintf(path, capacity, "%s", s_readback_path);
  s_readback_path[0] = 0;
  return true;
}

static void MaybeReadBack() {
  char path[sizeof s_readback_path];
  if (PresenterTakeReadBack(path, sizeof path) && !DumpRenderedOutput(path))
    host_report_breadcrumb("present dump: cannot write %s", path);
}

// The picture overlay (browser, strip, on-screen display) over the frame's
// rectangle, scaled as the frame is.
static void DrawPictureOverlay(const SDL_FRect &dst) {
  int w = 0, h = 0;
  const uint32_t *px = PresenterPictureOverlay(&w, &h);
  if (!px)
    return;
  if (!s_picture_texture || s_picture_w != w || s_picture_h != h) {
    if (s_picture_texture)
      SDL_DestroyTexture(s_picture_texture);
    s_picture_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    s_picture_w = s_picture_texture ? w : 0;
    s_picture_h = s_picture_texture ? h : 0;
    if (s_picture_texture)
      SDL_SetTextureBlendMode(s_picture_texture, SDL_BLENDMODE_BLEND);
  }
  if (!s_picture_texture)
    return;
  SDL_SetTextureScaleMode(s_picture_texture, FilterMode());
  SDL_UpdateTexture(s_picture_texture, nullptr, px, w * 4);
  SDL_RenderTexture(g_renderer, s_picture_texture, nullptr, &dst);
}

// Reads its two environment variables on the first call only. done is set before writing, so a
// path that cannot be written is reported once and not on each later frame.
static void MaybeDumpPresent() {
  PresentDump &d = s_present_dump;
  if (!d.read) {
    d.read = true;
    d.path = HostGetenv("PRESENT_DUMP");
    d.frame = 1;
    if (const char *f = HostGetenv("PRESENT_DUMP_FRAME"))
      d.frame = strtol(f, nullptr, 0);
  }
  if (!d.path || d.done || (long)g_present_frame < d.frame)
    return;
  d.done = true;
  if (DumpRenderedOutput(d.path))
    host_report_breadcrumb("present dump: wrote %s at frame %u", d.path, g_present_frame);
  else
    host_report_breadcrumb("present dump: cannot write %s", d.path);
}

// Draws in fixed layers: black bars, the frame, the picture overlay inside the frame's rectangle,
// then the menu over the whole output. Each layer covers the earlier ones.
void SdlRenderer_EndDraw() {
  if (!g_renderer)
    return;
  if (s_texture_locked) {
    // Unlocking is what passes the written pixels to the renderer, so it has to come before the
    // texture is drawn.
    SDL_UnlockTexture(g_texture);
    s_texture_locked = false;
  }
  SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  SDL_FRect src = {(float)g_sdl_renderer_rect[0], (float)g_sdl_renderer_rect[1], (float)g_sdl_renderer_rect[2],
                   (float)g_sdl_renderer_rect[3]};
  SDL_FRect dst = {(float)g_sdl_present_rect[0], (float)g_sdl_present_rect[1], (float)g_sdl_present_rect[2],
                   (float)g_sdl_present_rect[3]};
  if (g_texture)
    SDL_RenderTexture(g_renderer, g_texture, &src, &dst);
  DrawPictureOverlay(dst);
  bool overlay = g_rt_overlay_pixels && g_rt_overlay_w > 0 && g_rt_overlay_h > 0;
  if (overlay) {
    if (!s_overlay_texture || s_overlay_w != g_rt_overlay_w || s_overlay_h != g_rt_overlay_h) {
      if (s_overlay_texture)
        SDL_DestroyTexture(s_overlay_texture);
      s_overlay_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            g_rt_overlay_w, g_rt_overlay_h);
      s_overlay_w = s_overlay_texture ? g_rt_overlay_w : 0;
      s_overlay_h = s_overlay_texture ? g_rt_overlay_h : 0;
      if (s_overlay_texture)
        SDL_SetTextureBlendMode(s_overlay_texture, SDL_BLENDMODE_BLEND);
    }
    if (s_overlay_texture) {
      SDL_UpdateTexture(s_overlay_texture, nullptr, g_rt_overlay_pixels, g_rt_overlay_w * 4);
      SDL_RenderTexture(g_renderer, s_overlay_texture, nullptr, nullptr);
    }
    // The flag is set only once the variable is found, so the menu is dumped the first time it is
    // shown with the variable set.
    if (!s_menu_dump_done) {
      if (const char *path = HostGetenv("RUNTIME_MENU_PRESENT_DUMP")) {
        s_menu_dump_done = true;
        DumpRenderedOutput(path);
      }
    }
  }
  // Both read-backs must run before the present call, since SDL does not guarantee the back
  // buffer's contents after it.
  MaybeDumpPresent();
  MaybeReadBack();
  SDL_RenderPresent(g_renderer);
}

// Applies changed vsync and filter settings to the live renderer. The picture overlay needs
// nothing here, as its filter is set again at each draw.
void SdlRenderer_Reconfigure() {
  if (!g_renderer)
    return;
  if (g_config.OutputMethod != 1)
    ApplyVsync();
  if (g_texture)
    SDL_SetTextureScaleMode(g_texture, FilterMode());
}

void SdlRenderer_Fill(RendererFuncs *funcs) {
  funcs->Init = SdlRenderer_Init;
  funcs->Destroy = SdlRenderer_Destroy;
  funcs->GetOutputSize = SdlRenderer_GetOutputSize;
  funcs->BeginDraw = SdlRenderer_BeginDraw;
  funcs->EndDraw = SdlRenderer_EndDraw;
  funcs->Reconfigure = SdlRenderer_Reconfigure;
}

// ---- Frame composition ------------------------------------------------------------------

void PreparePpuFrame() {
  PresenterKeepWindowedPlace();
  int dw = 0, dh = 0;
  if (g_renderer_funcs.GetOutputSize)
    g_renderer_funcs.GetOutputSize(&dw, &dh);
  if (dw > 0 && dh > 0) {
    g_last_drawable_width = dw;
    g_last_drawable_height = dh;
  } else {
    dw = dh = 0;
    if (g_window)
      SDL_GetWindowSize(g_window, &dw, &dh);
    if (dw > 0 && dh > 0) {
      g_last_drawable_width = dw;
      g_last_drawable_height = dh;
    } else {
      dw = g_last_drawable_width;
      dh = g_last_drawable_height;
    }
  }
  int w = g_game && g_game->frame_width > 0 ? g_game->frame_width : 256;
  int h = g_game && g_game->frame_height > 0 ? g_game->frame_height : 224;
  if (g_game && g_game->frame_size)
    g_game->frame_size(dw, dh, &w, &h);
  bool ws = g_game && g_game->widescreen;
  // Sizes from the game descriptor are not trusted: a width or height out of range is replaced by
  // 256 or 224 instead of being clamped, each on its own.
  if (w < 1 || w > (ws ? 800 : 1024))
    w = 256;
  if (h < 1 || h > 240)
    h = 224;
  g_snes_width = w;
  g_snes_height = h;
  // Extra columns on each side of the 256 standard ones. A width of 398 gives (398 - 256) / 2 =
  // 71; an odd surplus loses one column to rounding.
  g_ws_extra = ws && w > 256 ? (w - 256) / 2 : 0;
  g_ws_active = g_ws_extra != 0;
  if (g_config.NoSpriteLimits)
    g_ppu_render_flags |= 8;
  else
    g_ppu_render_flags &= ~8;
  g_new_ppu = (uint8_t)((g_ppu_render_flags & 1) | (g_ws_active ? 1 : 0));
  if (g_ppu) {
    uint32_t flags = (uint32_t)g_ppu_render_flags | (g_ws_active ? 1u : 0u);
    PpuBeginDrawing(g_ppu, g_my_pixels, ws ? (size_t)w * 4 : 1024, flags);
    PpuSetExtraSpace(g_ppu, (uint16_t)g_ws_extra);
  }
}

// Copies the PPU's picture to the target. A frame wider than g_my_pixels
// holds (more than 192000 pixels) gets only the rows the buffer has; the
// rest of the target is cleared instead of being read from past its end.
static void PresentFallback(uint32_t *dst, int pitch, int width, int height) {
  int rows = height;
  // At 1024 x 224 the buffer has 192000 / 1024 = 187 whole rows, so rows 187 to 223 are cleared
  // below.
  if ((size_t)width * (size_t)height > kMyPixelsCount)
    rows = (int)(kMyPixelsCount / (size_t)width);
  if (rows > 0)
    RtlWidescreenPresent(dst, pitch, g_my_pixels, width, rows);
  for (int y = rows; y < height; y++)
    std::memset((uint8_t *)dst + (size_t)y * pitch, 0, (size_t)width * 4);
}

// Lets the game produce the picture, and falls back to copying g_my_pixels when it has no present
// callback or that returns false. alpha is the position between simulation steps passed on to the
// callback.
static void Compose(uint32_t *dst, int pitch, int width, int height, float alpha) {
  if (!(g_game && g_game->present && g_game->present(dst, pitch, g_my_pixels, width, height, alpha)))
    PresentFallback(dst, pitch, width, height);
  // The screen style maps the finished picture, before blending and the OSD.
  if (snes_color_lut_active())
    for (int y = 0; y < height; y++) {
      uint32_t *row = (uint32_t *)((uint8_t *)dst + (size_t)y * pitch);
      snes_color_lut_map(row, row, (uint64_t)width);
    }
}

void RtlDrawPpuFrame(uint32_t *dst, int dst_pitch) {
  if (!dst)
    return;
  Compose(dst, dst_pitch, g_snes_width, g_snes_height, (float)g_present_alpha);
}

// Draws the current picture at its own size for a save state, in tight rows, without colour style,
// blending or on-screen display. Returns 0 and leaves width and height untouched when the game
// cannot present or dst is too small.
int ComposeStateThumbnail(uint32_t *dst, size_t capacity_pixels, int *width, int *height) {
  int w = g_snes_width, h = g_snes_height;
  if (!g_game || !g_game->present || !dst || w <= 0 || h <= 0 || capacity_pixels < (size_t)w * (size_t)h)
    return 0;
  if (!g_game->present(dst, w * 4, g_my_pixels, w, h, 1.0f))
    return 0;
  *width = w;
  *height = h;
  return 1;
}

// A scaled copy of an ARGB image into a destination: the presenter's frame
// (opaque) or the picture overlay (straight alpha).
typedef void (*BlitFn)(uint32_t *dst, int dst_pitch, int dst_w, int dst_h, const uint32_t *img, int img_w,
                       int img_h, int x, int y, int target_w, int target_h);

// Straight-alpha "over" of s on d.
static uint32_t Over(uint32_t s, uint32_t d) {
  const uint32_t sa = s >> 24, da = d >> 24;
  // These shortcuts also protect the division below: past them sa is not 0, so total cannot be 0.
  if (sa == 255 || da == 0)
    return s;
  if (sa == 0)
    return d;
  const uint32_t k = da * (255 - sa);   // the share of d, times 255
  const uint32_t total = sa * 255 + k;  // the alpha of the result, times 255
  uint32_t out = (total / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * sa * 255 + dc * k + total / 2) / total) << shift;
  }
  return out;
}

// Nearest-neighbour scale of img to target_w x target_h at (x, y), laid over
// the destination's pixels and clipped to it (the sampling of
// snes_ovl_blit_panel_rect).
static void BlitOver(uint32_t *dst, int dst_pitch, int dst_w, int dst_h, const uint32_t *img, int img_w, int img_h,
                     int x, int y, int target_w, int target_h) {
  if (!dst || !img || img_w <= 0 || img_h <= 0 || target_w <= 0 || target_h <= 0)
    return;
  const int y0 = std::max(y, 0), y1 = (int)std::min<int64_t>((int64_t)y + target_h, dst_h);
  const int x0 = std::max(x, 0), x1 = (int)std::min<int64_t>((int64_t)x + target_w, dst_w);
  for (int ty = y0; ty < y1; ty++) {
    // Samples are taken relative to the unclipped x and y, so an image partly outside the
    // destination is cut and not shifted or squeezed. The 64-bit product avoids overflow with
    // large sizes.
    const uint32_t *src = img + (size_t)((int64_t)(ty - y) * img_h / target_h) * img_w;
    uint32_t *row = (uint32_t *)((uint8_t *)dst + (size_t)ty * dst_pitch);
    for (int tx = x0; tx < x1; tx++)
      row[tx] = Over(src[(int64_t)(tx - x) * img_w / target_w], row[tx]);
  }
}

// The on-screen display's message at the top left and its volume popup at the
// right edge, both scaled down by the divisor. With a room (x, y, w, h) the
// message goes there instead, centred, at the largest step of half its
// image's size (its 2 x 2 font pixels stay whole) up to its usual size that
// fits, and cut at the room's edge when even the smallest does not. True
// when anything was drawn.
static bool DrawOsd(uint32_t *dst, int pitch, int width, int height, int divisor, const int *room, BlitFn blit) {
  if (divisor < 1)
    divisor = 1;
  bool drawn = false;
  const uint32_t *img = nullptr;
  int iw = 0, ih = 0;
  // Over the picture a line holds what fits between the margins (a longer
  // message takes a second line); a room fits the image by its scale.
  snes_osd_set_columns(room ? 0 : std::max(((width - 2 * (4 / divisor)) * divisor - 8) / 16, 1));
  if (snes_osd_image(&img, &iw, &ih) && img && iw > 0 && ih > 0) {
    // The room is first cut to the destination, so the shifted pointer and the sizes handed to
    // blit stay inside it. A room entirely outside ends up empty and the message is not drawn.
    int rx = room ? std::clamp(room[0], 0, width) : 0, ry = room ? std::clamp(room[1], 0, height) : 0;
    int rw = room ? std::clamp(room[2], 0, width - rx) : 0, rh = room ? std::clamp(room[3], 0, height - ry) : 0;
    if (!room) {
      blit(dst, pitch, width, height, img, iw, ih, 4 / divisor, 4 / divisor, iw / divisor, ih / divisor);
      drawn = true;
    } else if (rw > 0 && rh > 0) {
      // halves counts half image sizes: 2 is full size at divisor 1, and 1 is half size at divisor
      // 2. The loop stops at 1 even if that is still too large.
      int halves = 2 / divisor > 1 ? 2 / divisor : 1;
      while (halves > 1 && (iw * halves / 2 > rw || ih * halves / 2 > rh))
        halves--;
      const int tw = std::max(iw * halves / 2, 1), th = std::max(ih * halves / 2, 1);
      // Moving the pointer to the room's corner while keeping the pitch makes the room the blit's
      // whole destination, so its ordinary clipping cuts the message at the room's edge.
      uint32_t *at = (uint32_t *)((uint8_t *)dst + (size_t)ry * pitch) + rx;
      blit(at, pitch, rw, rh, img, iw, ih, std::max((rw - tw) / 2, 0), std::max((rh - th) / 2, 0), tw, th);
      drawn = true;
    }
  }
  img = nullptr;
  iw = ih = 0;
  if (snes_osd_volume_image(&img, &iw, &ih) && img && iw > 0 && ih > 0) {
    blit(dst, pitch, width, height, img, iw, ih, width - 4 / divisor - iw / divisor, (height - ih / divisor) / 2,
         iw / divisor, ih / divisor);
    drawn = true;
  }
  // Called whether or not anything was drawn, so the on-screen display is told of each
  // presentation exactly once.
  snes_osd_present_done();
  return drawn;
}

void ComposeOsd(uint32_t *dst, int pitch, int width, int height, int divisor) {
  DrawOsd(dst, pitch, width, height, divisor, nullptr, snes_ovl_blit_panel_rect);
}

// Writes 32-bit pixels (0x00RRGGBB, pitch in bytes) as a binary PPM to an
// open file; false when a write failed.
static bool PutPpm(FILE *f, const uint32_t *pixels, int pitch, int width, int height) {
  bool ok = fprintf(f, "P6\n%d %d\n255\n", width, height) > 0;
  // A row wider than this buffer's two stage widths is written in several pieces, which keeps the
  // buffer at a fixed size for any picture.
  uint8_t row[3 * kFrameStageWidth * 2];
  for (int y = 0; ok && y < height; y++) {
    const uint32_t *src = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * pitch);
    for (int x0 = 0; ok && x0 < width;) {
      int n = width - x0;
      if (n > (int)(sizeof row / 3))
        n = (int)(sizeof row / 3);
      for (int i = 0; i < n; i++) {
        uint32_t p = src[x0 + i];
        row[3 * i] = (uint8_t)(p >> 16);
        row[3 * i + 1] = (uint8_t)(p >> 8);
        row[3 * i + 2] = (uint8_t)p;
      }
      ok = fwrite(row, 3, (size_t)n, f) == (size_t)n;
      x0 += n;
    }
  }
  return ok;
}

// The picture as a PPM file at path: 1 written, 0 it could not be opened,
// -1 not every byte was written (a full disk); errno tells why.
static int PutPpmFile(const char *path, const uint32_t *pixels, int pitch, int width, int height) {
  FILE *f = path ? fopen(path, "wb") : nullptr;
  if (!f)
    return 0;
  bool ok = PutPpm(f, pixels, pitch, width, height);
  // errno is saved before fclose, which may overwrite it; it is put back only on failure so that
  // the caller can report the write error.
  const int why = errno;
  ok = (fclose(f) == 0) && ok;
  if (!ok && why)
    errno = why;
  return ok ? 1 : -1;
}

void WritePpm(const char *path, const uint32_t *pixels, int pitch, int width, int height, uint32_t frame,
              bool log) {
  const int r = PutPpmFile(path, pixels, pitch, width, height);
  if (r == 0)
    host_report_breadcrumb("screenshot: cannot open %s", path ? path : "(null)");
  else if (r < 0)  // a full disk is not reported as a written screenshot
    host_report_breadcrumb("screenshot: cannot write %s", path);
  else if (log)
    host_report_breadcrumb("screenshot: wrote %s (%dx%d) at frame %u", path, width, height, frame);
}

static double s_last_screenshot = -1.0;
static double (*s_screenshot_clock)() = HostNowSeconds;

// Replaces the time source of the screenshot limiter, null restoring the normal one. The last time
// is cleared as well, since times from two clocks cannot be compared.
void PresenterSetScreenshotClock(double (*now)()) {
  s_screenshot_clock = now ? now : HostNowSeconds;
  s_last_screenshot = -1.0;
}

void RequestScreenshot() {
  double now = s_screenshot_clock();
  // Requests less than half a second apart are dropped. A negative last time means none was made
  // yet. The time is noted before the output check, so the message about OpenGL is limited too.
  if (s_last_screenshot >= 0.0 && now - s_last_screenshot < 0.5)
    return;
  s_last_screenshot = now;
  if (g_config.OutputMethod != 2) {
    fprintf(stderr, "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
    return;
  }
  OpenGLRenderer_RequestScreenshot();
}

// Diagnostic switches of the present path, read once.
struct PresentDiag {
  bool read;
  long screenshot_frame;
  const char *screenshot;
  bool screenshot_written;
  const char *dir;
  const char *log_path;
  long from, to;
  FILE *log;
  uint32_t logged;
  // Set once a picture could not be written into dir (or dir is no
  // folder), or the log could not be opened: said once, and not tried again
  // this run.
  bool dir_checked, dir_failed, log_failed;
};
static PresentDiag s_diag;

// Forgets all that was read from the environment and all one-shot marks, so the next presentation
// reads the variables again. An open log is closed first, as clearing the struct would lose its
// handle.
void PresenterResetDiagnostics() {
  if (s_diag.log)
    fclose(s_diag.log);
  s_diag = PresentDiag{};
  s_present_dump = PresentDump{};
  s_menu_dump_done = false;
}

static void ReadDiag() {
  if (s_diag.read)
    return;
  s_diag.read = true;
  s_diag.screenshot_frame = 1;
  if (const char *f = HostGetenv("SCREENSHOT_FRAME"))
    s_diag.screenshot_frame = strtol(f, nullptr, 0);
  s_diag.screenshot = HostGetenv("SCREENSHOT");
  s_diag.dir = HostGetenv("SCREENSHOT_DIR");
  s_diag.log_path = HostGetenv("PRESENT_LOG");
  s_diag.from = 0;
  // The largest 32-bit value serves as \"no upper limit\"; it also fits where long has only 32
  // bits.
  s_diag.to = 2147483647L;
  if (const char *f = HostGetenv("SCREENSHOT_FROM"))
    s_diag.from = strtol(f, nullptr, 0);
  if (const char *t = HostGetenv("SCREENSHOT_TO"))
    s_diag.to = strtol(t, nullptr, 0);
}

long PresenterScreenshotFrame() {
  ReadDiag();
  return s_diag.screenshot_frame;
}

// Writes a log line and, if a folder is set, a picture for each presentation whose frame lies
// between from and to, both included. The log goes to its own path if given, otherwise to
// presents.csv in the folder.
static void PresentLog(const uint32_t *px, int pitch, int width, int height) {
  if (!s_diag.dir && !s_diag.log_path)
    return;
  if ((long)g_present_frame < s_diag.from || (long)g_present_frame > s_diag.to)
    return;
  if (s_diag.dir && !s_diag.dir_checked) {
    // A folder that is not there would fail every frame alike: one line.
    s_diag.dir_checked = true;
    struct stat st;
    const bool there = stat(s_diag.dir, &st) == 0;
    if (!there || !S_ISDIR(st.st_mode)) {
      const std::string why = there ? "it is another kind of file" : strerror(errno);
      fprintf(stderr, "[present] TARVEX_SCREENSHOT_DIR %s is no folder (%s); nothing is written there this run\n",
              printable(s_diag.dir).c_str(), why.c_str());
      s_diag.dir_failed = true;
      // Without a path of its own the log would go into the missing folder, so it is given up too.
      // A log with its own path is still written.
      s_diag.log_failed = !s_diag.log_path;
    }
  }
  char path[1024];
  if (!s_diag.log && !s_diag.log_failed) {
    int n = s_diag.log_path ? snprintf(path, sizeof path, "%s", s_diag.log_path)
                            : snprintf(path, sizeof path, "%s/presents.csv", s_diag.dir);
    if (n > 0 && (size_t)n < sizeof path) {
      s_diag.log = fopen(path, "w");
      if (s_diag.log) {
        fputs("present,frame,alpha,crc32,luma\n", s_diag.log);
      } else {
        const std::string why = strerror(errno);
        fprintf(stderr, "[present] cannot write the present log %s: %s; none is written this run\n",
                printable(path).c_str(), why.c_str());
      }
    } else {
      fprintf(stderr, "[present] the present log's path is too long; none is written this run\n");
    }
    s_diag.log_failed = !s_diag.log;
  }
  if (s_diag.log) {
    uint32_t crc = 0;
    uint64_t sum = 0;
    for (int y = 0; y < height; y++) {
      const uint32_t *row = (const uint32_t *)((const uint8_t *)px + (size_t)y * pitch);
      // The checksum runs over the visible pixels row by row, leaving out pitch padding, so equal
      // pictures give equal values whatever buffer they came from.
      crc = crc32_update(crc, row, (size_t)width * 4);
      for (int x = 0; x < width; x++)
        sum += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
    }
    double pixels = (double)width * height;
    // A plain mean of the three channels, without weights for perceived brightness: a pure red
    // picture gives 85.
    double luma = pixels > 0 ? (double)sum / pixels / 3.0 : 0.0;
    fprintf(s_diag.log, "%u,%u,%.4f,%08x,%.3f\n", s_diag.logged, g_present_frame, g_present_alpha, crc, luma);
    // Flushed at each line so that the log is complete up to the last presentation even if the
    // program is killed.
    fflush(s_diag.log);
  }
  if (s_diag.dir && !s_diag.dir_failed) {
    int n = snprintf(path, sizeof path, "%s/present_%06u.ppm", s_diag.dir, s_diag.logged);
    const bool fits = n > 0 && (size_t)n < sizeof path;
    if (!fits || PutPpmFile(path, px, pitch, width, height) != 1) {
      // A missing folder (or a full disk) would fail every frame alike.
      const std::string why = fits ? strerror(errno) : "the path is too long";
      s_diag.dir_failed = true;
      fprintf(stderr, "[present] TARVEX_SCREENSHOT_DIR %s: cannot write %s: %s; no more pictures are written there\n",
              printable(s_diag.dir).c_str(), fits ? printable(path).c_str() : "a picture", why.c_str());
    }
  }
  s_diag.logged++;
}

// Charges the time since *t to a stage and moves *t forward, so successive calls split a frame
// into adjoining stages. Does nothing when not profiling.
static void ProfileStage(int stage, double *t) {
  if (!HostProfiling())
    return;
  double now = HostNowSeconds();
  HostProfileNote(stage, now - *t, g_present_frame);
  *t = now;
}

static void AppendFrameTiming() {
  if (HostProfiling()) FrameTimingAppend(g_present_frame, HostNowSeconds(), RtlLastFramePeriods());
}

// Produces one live presentation. The order matters: the frozen copy is taken after blending but
// before the on-screen display, while dumps, screenshots and the log see the picture with that
// display on it.
void DrawPpuFrameWithPerf() {
  double t = HostProfiling() ? HostNowSeconds() : 0.0;
  PreparePpuFrame();
  int w = g_snes_width, h = g_snes_height;
  uint32_t *pixels = nullptr;
  int pitch = 0;
  if (g_renderer_funcs.BeginDraw)
    g_renderer_funcs.BeginDraw(w, h, &pixels, &pitch);
  ProfileStage(kProfStage_SurfaceAcquire, &t);
  // Without a target there is nothing to compose; the presenter still gets its EndDraw, but the
  // frozen picture, the dumps and the frame timing are left as they were.
  if (!pixels) {
    if (g_renderer_funcs.EndDraw)
      g_renderer_funcs.EndDraw();
    return;
  }
  size_t bytes = (size_t)w * (size_t)h * 4;
  uint32_t *target;
  int tpitch;
  bool blending = false;
  if (g_config.FrameBlend && g_blend && bytes <= sizeof(g_my_pixels)) {
    target = g_frame_stage;
    tpitch = w * 4;
    blending = true;
  } else if (bytes <= kStageBytes) {
    target = g_frame_stage;
    tpitch = w * 4;
  } else {
    target = pixels;
    // A picture larger than the stage is composed straight into the presenter's memory, and the
    // final copy is then skipped.
    tpitch = pitch;
  }
  Compose(target, tpitch, w, h, (float)g_present_alpha);
  if (blending) {
    // The same frame may be presented more than once, for instance on a fast display. A repeat
    // uses the holding variant, and g_blend_frame moves on only with a new frame.
    if (g_present_frame == g_blend_frame) {
      recomp_frame_blend_apply_holding(g_blend, target, w, h, tpitch);
    } else {
      recomp_frame_blend_apply(g_blend, target, w, h, tpitch);
      g_blend_frame = g_present_frame;
    }
  }
  if (h > 0 && w > 0 && bytes <= sizeof(g_frozen_frame)) {
    for (int y = 0; y < h; y++)
      std::memcpy(g_frozen_frame + (size_t)y * w, (const uint8_t *)target + (size_t)y * tpitch, (size_t)w * 4);
    g_frozen_w = w;
    g_frozen_h = h;
  }
  ComposeOsd(target, tpitch, w, h, 2);
  uint32_t dump_frame = snes_frame_counter > 0 ? (uint32_t)snes_frame_counter - 1 : 0;
  FrameDump_Present(dump_frame, target, tpitch, w, h);
  FrameDump_Ppu(dump_frame, g_ppu);
  ReadDiag();
  if (s_diag.screenshot && !s_diag.screenshot_written && (long)g_present_frame >= s_diag.screenshot_frame) {
    s_diag.screenshot_written = true;
    WritePpm(s_diag.screenshot, target, tpitch, w, h, g_present_frame, true);
  }
  PresentLog(target, tpitch, w, h);
  if (target == g_frame_stage) {
    for (int y = 0; y < h; y++)
      std::memcpy((uint8_t *)pixels + (size_t)y * pitch, g_frame_stage + (size_t)y * w, (size_t)w * 4);
  }
  ProfileStage(kProfStage_Compose, &t);
  if (g_renderer_funcs.EndDraw)
    g_renderer_funcs.EndDraw();
  ProfileStage(kProfStage_UploadPresent, &t);
  AppendFrameTiming();
}

// ---- Frozen frame under a modal overlay ------------------------------------------------

static bool WriteArgbPpm(const char *path, const uint32_t *px, int pitch, int width, int height) {
  FILE *f = fopen(path, "wb");
  if (!f)
    return false;
  bool ok = PutPpm(f, px, pitch, width, height);
  return fclose(f) == 0 && ok;
}

// Picks the whole multiple at which the frozen picture is drawn so that overlay text has enough
// pixels. A 256 x 224 frame shown 960 pixels high gives 960 / 224 = 4. The side limit lowers this,
// but the result is never under 2.
int FrozenPresentScale(int frame_w, int frame_h) {
  int ow = 0, oh = 0;
  if (g_renderer_funcs.GetOutputSize) g_renderer_funcs.GetOutputSize(&ow, &oh);
  if (frame_w <= 0 || frame_h <= 0 || ow <= 0 || oh <= 0) return 2;
  // At the whole multiple the game's own picture gets, the letterbox fit
  // (integer or not) puts the frozen picture where the game was: a plain
  // twofold size would shrink it into a frame at window scale 3.
  int rect[4];
  PresenterLetterboxFit(frame_w, frame_h, ow, oh, rect);
  int n = rect[3] / frame_h;
  const int cap = std::min(kFrozenPresentMaxSide / frame_w, kFrozenPresentMaxSide / frame_h);
  if (n > cap) n = cap;
  return n < 2 ? 2 : n;
}

// Lays the overlay over the picture as a presenter does (the picture taken
// as opaque), for the dumps.
static void FlattenOverlay(uint32_t *out, const uint32_t *px, int pitch, const uint32_t *overlay, int width,
                           int height) {
  for (int y = 0; y < height; y++) {
    const uint32_t *row = (const uint32_t *)((const uint8_t *)px + (size_t)y * pitch);
    for (int x = 0; x < width; x++) {
      const size_t i = (size_t)y * width + x;
      // Frame pixels may carry a zero top byte, which Over would take as empty and drop. Setting
      // it to opaque first makes the picture show through the overlay.
      out[i] = Over(overlay[i], row[x] | 0xFF000000u);
    }
  }
}

// Presents the frozen picture, or black if there is none, enlarged, with one overlay on top. The
// save-state browser takes precedence over the rewind strip, and the on-screen display is added
// even when neither is open.
void PresentFrozenWithOverlay() {
  static bool s_dumped[2];
  // The browser, the strip and the on-screen display, laid over the frozen
  // picture by the presenter after the picture went through the player's
  // shader (as the runtime menu's overlay is): only the game is shaded.
  static std::vector<uint32_t> s_overlay;
  const uint32_t *img = nullptr;
  int iw = 0, ih = 0;
  int kind = 1;  // 0 save-state browser, 1 rewind strip (also when none)
  if (snes_savestate_menu_overlay_image(&img, &iw, &ih) && img) {
    kind = 0;
  } else {
    img = nullptr;
    iw = ih = 0;
    if (!(snes_rewind_overlay_image(&img, &iw, &ih) && img)) {
      img = nullptr;
      iw = ih = 0;
    }
  }
  PresenterKeepWindowedPlace();
  bool frozen = g_frozen_w > 0 && g_frozen_h > 0;
  int fw = frozen ? g_frozen_w : g_snes_width;
  int fh = frozen ? g_frozen_h : g_snes_height;
  const int scale = FrozenPresentScale(fw, fh);
  int W = fw * scale, H = fh * scale;
  uint32_t *px = nullptr;
  int pitch = 0;
  if (g_renderer_funcs.BeginDraw)
    g_renderer_funcs.BeginDraw(W, H, &px, &pitch);
  if (!px) {
    if (g_renderer_funcs.EndDraw)
      g_renderer_funcs.EndDraw();
    return;
  }
  if (frozen) {
    snes_ovl_upscale_frame(px, pitch, W, H, g_frozen_frame, g_frozen_w * 4, g_frozen_w, g_frozen_h);
  } else {
    for (int y = 0; y < H; y++)
      std::memset((uint8_t *)px + (size_t)y * pitch, 0, (size_t)W * 4);
  }
  // Cleared to fully transparent each time, so areas without panel or message let the game picture
  // through. The vector is static to reuse its memory between calls.
  s_overlay.assign((size_t)W * H, 0);
  uint32_t *ov = s_overlay.data();
  bool drawn = false;
  int room[4];
  const int *notice = nullptr;
  if (img && iw > 0 && ih > 0) {
    drawn = true;
    if (kind == 0) {
      const OvlFit f = snes_ovl_fit_panel(W, H, iw, ih);
      BlitOver(ov, W * 4, W, H, img, iw, ih, f.x, f.y, f.w, f.h);
      // The message goes where the panel has no text, not over its title.
      int ax = 0, ay = 0, aw = 0, ah = 0;
      snes_savestate_menu_notice_area(&ax, &ay, &aw, &ah);
      room[0] = f.x + (int)((int64_t)ax * f.w / iw);
      room[1] = f.y + (int)((int64_t)ay * f.h / ih);
      // The far edge is scaled first and the near one subtracted, instead of scaling the width
      // itself. Both edges then round the same way as positions in the panel.
      room[2] = (int)((int64_t)(ax + aw) * f.w / iw) - (room[0] - f.x);
      room[3] = (int)((int64_t)(ay + ah) * f.h / ih) - (room[1] - f.y);
      notice = room;
    } else {
      // The strip keeps the share of the height it has at twice the frame.
      int band = ih >= 1 && ih <= fh ? ih * scale / 2 : H / 3;
      BlitOver(ov, W * 4, W, H, img, iw, ih, 0, H - band, W, band);
    }
  }
  // DrawOsd stands on the left of the || so that it always runs; the other way round, an open
  // panel would suppress messages and the volume popup.
  drawn = DrawOsd(ov, W * 4, W, H, W < 512 ? 2 : 1, notice, BlitOver) || drawn;
  if (img && !s_dumped[kind]) {
    if (const char *path = HostGetenv(kind == 0 ? "OVERLAY_DUMP" : "REWIND_DUMP")) {
      s_dumped[kind] = true;
      std::vector<uint32_t> flat((size_t)W * H);
      FlattenOverlay(flat.data(), px, pitch, ov, W, H);
      if (WriteArgbPpm(path, flat.data(), W * 4, W, H))
        fprintf(stderr, "[overlay_dump] wrote %s (%dx%d, %s)\n", path, W, H,
                kind == 0 ? "save-state browser" : "rewind filmstrip");
    }
  }
  if (drawn)
    PresenterSetPictureOverlay(ov, W, H);
  if (g_renderer_funcs.EndDraw)
    g_renderer_funcs.EndDraw();
  // The presenter keeps only a pointer into s_overlay, whose memory may move at the next assign.
  // Clearing it right after EndDraw also keeps this overlay out of the next live frame.
  PresenterSetPictureOverlay(nullptr, 0, 0);
}

// Frame composition and presentation: where the PPU draws, how one presented
// frame is assembled (blend, frozen copy, on-screen display, dumps) and handed
// to the presenter table, the SDL 2D-renderer presenter, the renderer list,
// window-scale steps, the borderless hit test and screenshots. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL.h>

#include "host/host_profile.h"

struct DesktopGameDescriptor;

// The presenter table.
struct RendererFuncs {
  int (*Init)(SDL_Window *window);  // 1 on success
  void (*Destroy)();
  void (*GetOutputSize)(int *width, int *height);  // 0 x 0 when unknown
  // Pixel pointer null on failure; pitch in bytes.
  void (*BeginDraw)(int width, int height, uint32_t **pixels, int *pitch);
  void (*EndDraw)();
  void (*Reconfigure)();
};
extern RendererFuncs g_renderer_funcs;

// Fills the table with the SDL presenter.
void SdlRenderer_Fill(RendererFuncs *funcs);

int SdlRenderer_Init(SDL_Window *window);
void SdlRenderer_Destroy();
void SdlRenderer_GetOutputSize(int *width, int *height);
void SdlRenderer_BeginDraw(int width, int height, uint32_t **pixels, int *pitch);
void SdlRenderer_EndDraw();
void SdlRenderer_Reconfigure();
// The rendered output of the next EndDraw (of either presenter), read back
// once into a binary PPM at path (a path longer than 511 characters is
// refused).
void SdlRenderer_RequestReadBack(const char *path);
// The presenters' side of that request: true once with the path asked for
// (then forgotten), false when none is pending or it does not fit.
bool PresenterTakeReadBack(char *path, size_t capacity);

// Host frame buffers.
constexpr int kMyPixelsWidth = 800;
constexpr int kMyPixelsHeight = 240;
constexpr int kFrameStageWidth = 1024;
constexpr int kFrameStageHeight = 240;
extern uint32_t g_my_pixels[kMyPixelsWidth * kMyPixelsHeight];    // the PPU draws here
// The rest of the presenter's state lives in sdl_presenter.cpp: g_frame_stage
// (the frame being assembled), g_frozen_frame with g_frozen_w x g_frozen_h
// (the copy a modal screen draws over), g_new_ppu, g_last_drawable_width and
// g_last_drawable_height, g_present_frame (guest frames simulated so far, set
// by the main loop), g_present_alpha (frame clock fraction at presentation),
// the menu overlay g_rt_overlay_pixels (g_rt_overlay_w x g_rt_overlay_h),
// the frozen picture's overlay g_picture_overlay_pixels,
// g_cursor, the SDL presenter's g_renderer, g_texture, g_sdl_renderer_rect
// (source x, y, w, h) and g_sdl_present_rect (destination x, y, w, h), and
// the renderer list. These functions reach it.

// The frozen frame; width and height may be null. Forget sets its size to 0.
const uint32_t *PresenterFrozenFrame(int *width, int *height);
void PresenterForgetFrozenFrame();
// The runtime menu's overlay over the frame: ARGB pixels, non-null only
// during a present call of the menu loop (the presenters own the slot, so
// drawing through them does not bring in the menu). Null pixels clear it.
void PresenterSetMenuOverlay(const uint32_t *pixels, int width, int height);
const uint32_t *PresenterMenuOverlay(int *width, int *height);
// The overlay of the frozen picture (the save-state browser, the rewind strip
// and the on-screen display): ARGB pixels with straight alpha, the size of
// the frame handed to BeginDraw, which the presenters lay over the frame's
// rectangle after the frame went through the shader, before the menu's
// overlay. Non-null only during PresentFrozenWithOverlay's present call.
void PresenterSetPictureOverlay(const uint32_t *pixels, int width, int height);
const uint32_t *PresenterPictureOverlay(int *width, int *height);
uint8_t PresenterNewPpu();
void PresenterSetNewPpu(uint8_t on);
// The drawable size the last present saw.
void PresenterLastDrawableSize(int *width, int *height);
uint32_t PresenterFrame();
void PresenterSetFrame(uint32_t frame);
void PresenterSetAlpha(double alpha);
// 1 while the mouse cursor is shown (g_cursor); Show shows or hides it.
uint8_t PresenterCursorShown();
void PresenterShowCursor(uint8_t shown);

// SDL presenter: its texture and its destination rectangle (x, y, w, h).
SDL_Texture *SdlRenderer_Texture();
const int *SdlRenderer_PresentRect();
// The paused game's picture through whichever presenter runs: the last
// composed frame as it is (the pause), or under black of alpha
// kPauseDimAlpha (the dimmed pause). Nothing before a frame was composed.
constexpr uint32_t kPauseDimAlpha = 159;
void PresentPausedPicture(bool dimmed);

// Renderer list: ids ("auto", "opengl", then SDL's drivers) and labels.
constexpr int kRendererMax = 12;
int RendererCount();
const char *RendererId(int index);
const char *const *RendererLabels();
void RendererEnumerate();
int RendererChoice();
void RendererApply(int index);

// Display aspect: display width = width x numerator / denominator.
extern const int kNumerators[3];
extern const int kDenominators[3];

void PreparePpuFrame();
void DrawPpuFrameWithPerf();
void RtlDrawPpuFrame(uint32_t *dst, int dst_pitch);
int ComposeStateThumbnail(uint32_t *dst, size_t capacity_pixels, int *width, int *height);
// One line on standard error when SDL found no display and fell back to a
// video driver without a window that nobody asked for (both presenters'
// Init call it).
void PresenterNoteWindowlessDriver();
// Presents the frozen frame (black when there is none) with the save-state
// browser or the rewind strip and the on-screen display in the picture
// overlay; while the browser is open the message goes to the panel's notice
// area (snes_savestate_menu_notice_area), off its text.
void PresentFrozenWithOverlay();
// The whole multiple of the frozen frame's size that PresentFrozenWithOverlay
// presents: the multiple the game's picture gets in the present output (so
// the browser and the strip fill the window as the game does), at least 2, 2
// when the output size is unknown, and no side beyond kFrozenPresentMaxSide.
constexpr int kFrozenPresentMaxSide = 4096;
int FrozenPresentScale(int frame_w, int frame_h);
void ComposeOsd(uint32_t *dst, int pitch, int width, int height, int divisor);
void ChangeWindowScale(int delta);
// A run that found another instance on its saves folder steps its window
// kAnotherInstanceOffset right and down from where it opened (the other
// way where that leaves the display), so it does not cover the first's.
constexpr int kAnotherInstanceOffset = 48;
void OffsetWindowFromAnother();
// Called before each present: remembers the window's place while windowed
// and, when the window leaves fullscreen still the size of its screen (no
// window manager put it back), restores that place (or the configured scale
// when it started fullscreen), so the layout follows a window of the right
// size.
void PresenterKeepWindowedPlace();
SDL_HitTestResult HitTestCallback(SDL_Window *window, const SDL_Point *point, void *data);
void RequestScreenshot();
// Tests: the clock of the screenshot request's 0.5 s gate (null: the
// performance counter; also forgets the last request), the diagnostic
// switches read again on next use, and SCREENSHOT_FRAME as read.
void PresenterSetScreenshotClock(double (*now)());
void PresenterResetDiagnostics();
long PresenterScreenshotFrame();
void WritePpm(const char *path, const uint32_t *pixels, int pitch, int width, int height,
              uint32_t frame, bool log);

// Letterbox fit of a width x height picture into an out_w x out_h output with
// the configured aspect and integer scaling; rect is x, y, w, h.
void PresenterLetterboxFit(int width, int height, int out_w, int out_h, int rect[4]);

// Base window size for scale 1 (with the running title's size hooks, or
// those of `game`) and the largest scale that fits the display.
void WindowBaseSize(int frame_width, int *width, int *height);
void WindowBaseSizeFor(const DesktopGameDescriptor *game, int frame_width, int *width, int *height);
int WindowLargestScale(int base_w, int base_h);

// The video profile and the frame-timing table: host/host_profile.h.

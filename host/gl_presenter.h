// The OpenGL presenter: a 3.3 core-profile context on the game window, the
// frame uploaded from a host buffer and drawn letterboxed (through a shader
// preset or as a plain quad), the frozen picture's overlay and the runtime
// menu's overlay after the preset, BMP screenshots of the presented picture
// and their flash, and the drills' read-backs. When no context can be had,
// Init hands the table over to the SDL presenter. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "host/sdl_presenter.h"

struct GlslShader;

void OpenGLRenderer_Create(RendererFuncs *funcs);
int OpenGLRenderer_Init(SDL_Window *window);
void OpenGLRenderer_Destroy();
void OpenGLRenderer_GetOutputSize(int *width, int *height);
void OpenGLRenderer_BeginDraw(int width, int height, uint32_t **pixels, int *pitch);
void OpenGLRenderer_EndDraw();
void OpenGLRenderer_Reconfigure();
void OpenGLRenderer_RequestScreenshot();
void OpenGLRenderer_LoadShaderSetting();
void SaveScreenshotBmp(int width, int height);

void tarvex_opengl_set_vsync(int interval);
void tarvex_opengl_set_viewport(void (*viewport)(int width, int height, int out_w, int out_h, SDL_Rect *rect));

// Hands the presenter table to the SDL presenter with the reason on
// standard error (start-up, when a window with OpenGL cannot be made).
void OpenGLRenderer_UseSdlPresenter(const char *why);

// True while the OpenGL presenter owns the window (false after a fallback).
bool OpenGLRenderer_Active();
// The presenter that really draws the window after Init, for the log:
// "opengl", "sdl" or "sdl-software" (an OpenGL fallback names "sdl").
const char *PresenterInUseName();
// The loaded preset, or null for the plain quad.
GlslShader *OpenGLRenderer_Shader();
// Path of the last screenshot written ("" before the first).
const std::string &OpenGLRenderer_LastScreenshotPath();
// The BMP file image of a W x H picture given as bottom-up BGRA rows.
std::vector<uint8_t> ScreenshotBmpBytes(const uint8_t *bgra_bottom_up, int width, int height);
// Reads the back buffer as 0x00RRGGBB pixels, top row first.
bool OpenGLRenderer_ReadBack(int *width, int *height, std::vector<uint32_t> *pixels);

struct DesktopGameDescriptor;
// The swap interval start-up hands to tarvex_opengl_set_vsync: 0 when the
// title paces its own presentation, with DisableFrameDelay or VSync 0;
// -1 (adaptive) for VSync 2, else 1.
int OpenGlStartupSwapInterval(const DesktopGameDescriptor *game);

// The OpenGL entry points the launcher's textures, backdrop and screenshots
// use, loaded by name through SDL once the launcher's context is current.
// Launcher thread only.
#pragma once

#include <GL/glcorearb.h>

#define LAUNCHER_GL_FUNCS(X)                          \
  X(PFNGLGENTEXTURESPROC, glGenTextures)              \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)        \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)              \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)          \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)              \
  X(PFNGLREADPIXELSPROC, glReadPixels)                \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                \
  X(PFNGLVIEWPORTPROC, glViewport)                    \
  X(PFNGLCLEARCOLORPROC, glClearColor)                \
  X(PFNGLCLEARPROC, glClear)                          \
  X(PFNGLFINISHPROC, glFinish)

struct LauncherGl {
#define LAUNCHER_GL_FIELD(type, name) type name;
  LAUNCHER_GL_FUNCS(LAUNCHER_GL_FIELD)
#undef LAUNCHER_GL_FIELD
};

// Loads the table from the current context; false when an entry is missing
// (the table is then unusable).
bool launcher_gl_load();
// The table, or null when it is not loaded.
const LauncherGl *launcher_gl();
void launcher_gl_unload();

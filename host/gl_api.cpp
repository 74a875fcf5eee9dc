// OpenGL 3.3 core entry points, loaded by name through SDL for the presenter and shader passes.
#include "host/gl_api.h"

#include <SDL.h>

GlApi g_gl;

bool GlApiLoad(const char **missing) {
#define KVL_GL_LOAD(type, name)                                   \
  g_gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  if (!g_gl.name) {                                               \
    if (missing)                                                  \
      *missing = #name;                                           \
    return false;                                                 \
  }
  KVL_GL_FUNCS(KVL_GL_LOAD)
#undef KVL_GL_LOAD
  return true;
}

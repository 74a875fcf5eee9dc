// Loads the launcher's OpenGL entry points through SDL.
#include "launcher/platform/launcher_gl.h"

#include <SDL.h>

namespace {
LauncherGl s_gl;
bool s_loaded = false;
}  // namespace

bool launcher_gl_load() {
  LauncherGl gl{};
  bool ok = true;
#define LAUNCHER_GL_LOAD(type, name)                                  \
  gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));     \
  ok = ok && gl.name != nullptr;
  LAUNCHER_GL_FUNCS(LAUNCHER_GL_LOAD)
#undef LAUNCHER_GL_LOAD
  s_gl = gl;
  s_loaded = ok;
  return ok;
}

const LauncherGl *launcher_gl() { return s_loaded ? &s_gl : nullptr; }

void launcher_gl_unload() {
  s_gl = LauncherGl{};
  s_loaded = false;
}

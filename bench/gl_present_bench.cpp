// OpenGL presentation benchmark: one 256 x 224 frame presented at 2x
// (a 512 x 448 window) through a two-pass shader preset (an inverting pass
// at the source size, then a channel swap into the window), upload, both
// passes, swap and a full finish of the GL pipeline per frame. Run it under
// an X server with Mesa, for the software renderer:
//
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/release/bench/gl_present_bench [FRAMES]
//
// Prints milliseconds per presented frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "host/desktop_api.h"
#include "host/gl_api.h"
#include "host/gl_presenter.h"
#include "host/sdl_presenter.h"
#include "host/shader_preset.h"
#include "host/config_file.h"
#include "platform/platform.h"

// The two passes share one vertex stage and differ in the colour they write.
#define KVL_BENCH_PASS(colour)                                                               \
  "#ifdef VERTEX\n"                                                                         \
  "in vec2 VertexCoord; in vec2 TexCoord; uniform mat4 MVPMatrix; out vec2 uv;\n"           \
  "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = TexCoord; }\n" \
  "#endif\n"                                                                                \
  "#ifdef FRAGMENT\n"                                                                       \
  "in vec2 uv; uniform sampler2D Texture; out vec4 color;\n"                                \
  "void main() { color = vec4(" colour ", 1.0); }\n"                                        \
  "#endif\n"
static const char kInvert[] = KVL_BENCH_PASS("vec3(1.0) - texture(Texture, uv).rgb");
static const char kSwap[] = KVL_BENCH_PASS("texture(Texture, uv).bgr");
#undef KVL_BENCH_PASS

static bool Write(const std::string &path, const char *text) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f)
    return false;
  bool ok = fputs(text, f) >= 0;
  return fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
  long frames = argc > 1 ? strtol(argv[1], nullptr, 10) : 600;
  if (frames < 1)
    frames = 600;
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "gl_present_bench: no DISPLAY; run it under xvfb-run -a\n");
    return 2;
  }
  char tmpl[] = "/tmp/kvl_gl_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    return 2;
  }
  std::string dir = tmpl;
  std::string preset = dir + "/two.glslp";
  if (!Write(dir + "/invert.glsl", kInvert) || !Write(dir + "/swap.glsl", kSwap) ||
      !Write(preset, "shaders = 2\nshader0 = invert.glsl\nscale_type0 = source\nscale0 = 1\n"
                     "shader1 = swap.glsl\n")) {
    fprintf(stderr, "gl_present_bench: cannot write the preset in %s\n", dir.c_str());
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "gl_present_bench: SDL_Init: %s\n", SDL_GetError());
    return 2;
  }
  g_config.DisplayAspect = 1;
  g_config.IntegerScale = 1;
  g_config.OutputMethod = 2;
  g_config.Shader = preset.c_str();
  tarvex_opengl_set_vsync(0);
  OpenGLRenderer_Create(&g_renderer_funcs);
  g_window = SDL_CreateWindow("gl_present_bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 512, 448,
                              SDL_WINDOW_OPENGL);
  if (!g_window || !g_renderer_funcs.Init(g_window) || !OpenGLRenderer_Active() || !OpenGLRenderer_Shader()) {
    fprintf(stderr, "gl_present_bench: no OpenGL presenter with the preset\n");
    return 2;
  }
  const char *renderer = (const char *)g_gl.glGetString(GL_RENDERER);
  auto present = [](long i) {
    uint32_t *px = nullptr;
    int pitch = 0;
    g_renderer_funcs.BeginDraw(256, 224, &px, &pitch);
    for (int y = 0; y < 224 && px; y++)
      for (int x = 0; x < 256; x++)
        px[y * 256 + x] = (uint32_t)((x + i) & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | (uint32_t)((x ^ y) & 0xFF);
    g_renderer_funcs.EndDraw();
    g_gl.glFinish();
  };
  for (long i = 0; i < 30; i++)
    present(i);
  uint64_t t0 = platform_now_ns();
  for (long i = 0; i < frames; i++)
    present(i);
  double ms = (double)(platform_now_ns() - t0) / 1e6 / (double)frames;
  printf("gl_present_bench: %ld frames 256x224 at 2x (512x448), two-pass preset, renderer %s\n", frames,
         renderer ? renderer : "(unknown)");
  printf("gl_present_bench: %.3f ms per frame\n", ms);
  SDL_DestroyWindow(g_window);
  SDL_Quit();
  remove((dir + "/invert.glsl").c_str());
  remove((dir + "/swap.glsl").c_str());
  remove(preset.c_str());
  rmdir(dir.c_str());
  return 0;
}

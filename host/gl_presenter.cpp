// The OpenGL presenter: the 3.3 core context, frame upload, shader presets, overlay and screenshots.
#include "host/gl_presenter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/desktop_api.h"
#include "host/gl_api.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/shader_preset.h"
#include "host/config_file.h"
#include "platform/platform.h"
#include "services/host_report.h"

static SDL_Window *s_window;
static SDL_GLContext g_context;
static GlTextureRecord g_texture_rec;
static GLuint g_VAO, s_vbo;
static GLuint g_program, g_flash_program;
static GLint s_color_loc = -1;
static uint32_t *g_screen_buffer;
static size_t g_screen_buffer_size;
static int g_draw_width, g_draw_height;
static GlslShader *g_glsl_shader;
static char g_shader_path[1024];
static bool g_shader_resolved;
static bool g_vsync_set;
static int g_vsync_override;
static bool g_want_screenshot;
static double g_screenshot_flash_start_time = -1.0;
static void (*s_viewport)(int, int, int, int, SDL_Rect *);
static GLuint s_overlay_texture;
static GLuint s_picture_texture;
static int s_picture_w, s_picture_h;
static bool s_active;
static std::string s_last_shot;

static const float kVertices[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};

static const char kVertexShader[] =
    "#version 330 core\nlayout(location = 0) in vec3 aPos; layout(location = 1) in vec2 aTexCoord; out vec2 "
    "TexCoord; void main(void) { gl_Position = vec4(aPos, 1.0); TexCoord = vec2(aTexCoord.x, aTexCoord.y); }";
static const char kTexturedFragment[] =
    "#version 330 core\nout vec4 FragColor; in vec2 TexCoord; uniform sampler2D texture1; void main(void) { "
    "FragColor = texture(texture1, TexCoord); }";
static const char kSolidFragment[] =
    "#version 330 core\nout vec4 FragColor; uniform vec4 color; void main(void) { FragColor = color; }";

void tarvex_opengl_set_vsync(int interval) {
  g_vsync_set = true;
  g_vsync_override = interval;
}

void tarvex_opengl_set_viewport(void (*viewport)(int, int, int, int, SDL_Rect *)) { s_viewport = viewport; }

bool OpenGLRenderer_Active() { return s_active; }

const char *PresenterInUseName() {
  if (s_active) return "opengl";
  return g_config.OutputMethod == 1 ? "sdl-software" : "sdl";
}
GlslShader *OpenGLRenderer_Shader() { return g_glsl_shader; }
const std::string &OpenGLRenderer_LastScreenshotPath() { return s_last_shot; }

void OpenGLRenderer_Create(RendererFuncs *funcs) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  funcs->Init = OpenGLRenderer_Init;
  funcs->Destroy = OpenGLRenderer_Destroy;
  funcs->GetOutputSize = OpenGLRenderer_GetOutputSize;
  funcs->BeginDraw = OpenGLRenderer_BeginDraw;
  funcs->EndDraw = OpenGLRenderer_EndDraw;
  funcs->Reconfigure = OpenGLRenderer_Reconfigure;
}

static void ApplySwapInterval() {
  if (g_vsync_set) {
    if (SDL_GL_SetSwapInterval(g_vsync_override) != 0 && g_vsync_override < 0)
      SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(g_config.DisableFrameDelay ? 0 : 1);
  }
}

// A shader or program that fails prints its log; the presenter then draws
// with what it has, as before.
static GLuint CompileShader(GLenum type, const char *src) {
  char log[513];
  bool ok = false;
  GLuint sh = GlCompileShader(type, 1, &src, nullptr, &ok, log, sizeof log);
  if (!ok)
    printf("%s\n", log);
  return sh;
}

static GLuint LinkProgram(GLuint vs, const char *fragment) {
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
  GLuint prog = g_gl.glCreateProgram();
  g_gl.glAttachShader(prog, vs);
  g_gl.glAttachShader(prog, fs);
  char log[513];
  if (!GlLinkProgram(prog, log, sizeof log))
    printf("%s\n", log);
  g_gl.glDeleteShader(fs);
  return prog;
}

void OpenGLRenderer_UseSdlPresenter(const char *why) {
  fprintf(stderr, "[video] OpenGL 3.3 core profile unavailable (%s); using the SDL presenter\n",
          why && *why ? why : "no reason given");
  host_report_breadcrumb("opengl unavailable: %s", why && *why ? why : "no reason given");
  s_active = false;
  SdlRenderer_Fill(&g_renderer_funcs);
}

// The bound texture over the set viewport, through the plain program and
// blended by its alpha: the overlays drawn after the picture.
static void DrawBlendedQuad() {
  g_gl.glUseProgram(g_program);
  g_gl.glEnable(GL_BLEND);
  g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  g_gl.glBindVertexArray(g_VAO);
  g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  g_gl.glDisable(GL_BLEND);
}

// No usable context: the SDL presenter takes the window over.
static int FallBack(SDL_Window *window, const char *why_text) {
  std::string why = why_text ? why_text : "";
  if (g_context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
  }
  OpenGLRenderer_UseSdlPresenter(why.c_str());
  return g_renderer_funcs.Init(window);
}

int OpenGLRenderer_Init(SDL_Window *window) {
  PresenterNoteWindowlessDriver();
  // A second Init (a new window) starts from a new context: names of the
  // old one mean nothing in it.
  if (g_context) {
    if (g_glsl_shader)
      GlslShader_Destroy(g_glsl_shader);
    g_glsl_shader = nullptr;
    SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
  }
  s_overlay_texture = 0;
  s_picture_texture = 0;
  s_picture_w = s_picture_h = 0;
  s_window = window;
  g_context = SDL_GL_CreateContext(window);
  if (!g_context)
    return FallBack(window, SDL_GetError());
  SDL_GL_MakeCurrent(window, g_context);
  ApplySwapInterval();
  const char *missing = nullptr;
  if (!GlApiLoad(&missing))
    return FallBack(window, missing);
  GLint major = 0, minor = 0;
  g_gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  g_gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major * 10 + minor < 33)
    return FallBack(window, "You need OpenGL 3.3");
  s_active = true;
  g_gl.glGenTextures(1, &g_texture_rec.name);
  g_texture_rec.width = g_texture_rec.height = 0;
  g_gl.glGenBuffers(1, &s_vbo);
  g_gl.glGenVertexArrays(1, &g_VAO);
  g_gl.glBindVertexArray(g_VAO);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
  g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  g_gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
  g_gl.glEnableVertexAttribArray(0);
  g_gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(12));
  g_gl.glEnableVertexAttribArray(1);
  g_gl.glBindVertexArray(0);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader);
  g_program = LinkProgram(vs, kTexturedFragment);
  g_flash_program = LinkProgram(vs, kSolidFragment);
  g_gl.glDeleteShader(vs);
  s_color_loc = g_gl.glGetUniformLocation(g_flash_program, "color");
  g_gl.glUseProgram(g_program);
  g_gl.glUniform1i(g_gl.glGetUniformLocation(g_program, "texture1"), 0);
  g_gl.glUseProgram(0);
  g_shader_resolved = false;
  OpenGLRenderer_LoadShaderSetting();
  return 1;
}

void OpenGLRenderer_Destroy() {
  // The context and its objects go with the process; a preset's files and
  // the host buffer are released so that a second Init starts clean.
  if (s_active && g_glsl_shader)
    GlslShader_Destroy(g_glsl_shader);
  g_glsl_shader = nullptr;
  g_shader_resolved = false;
  g_shader_path[0] = 0;
}

void OpenGLRenderer_GetOutputSize(int *width, int *height) {
  int w = 0, h = 0;
  if (s_window)
    SDL_GL_GetDrawableSize(s_window, &w, &h);
  *width = w > 0 ? w : 0;
  *height = h > 0 ? h : 0;
}

void OpenGLRenderer_LoadShaderSetting() {
  const char *want = g_config.Shader ? g_config.Shader : "";
  if (g_shader_resolved && strcmp(want, g_shader_path) == 0)
    return;
  if (g_glsl_shader)
    GlslShader_Destroy(g_glsl_shader);
  g_glsl_shader = nullptr;
  g_shader_resolved = true;
  snprintf(g_shader_path, sizeof g_shader_path, "%s", want);
  if (*want && strlen(want) < sizeof g_shader_path) {
    // The launcher keeps its presets as paths under the program's folder
    // ("assets/shaders/..."), which the run's directory need not be.
    std::string path = want;
    if (want[0] != '/' && !platform_file_exists(want)) {
      const std::string under = platform_exe_dir() + "/" + want;
      if (platform_file_exists(under)) path = under;
    }
    g_glsl_shader = GlslShader_CreateFromFile(path.c_str());
    if (!g_glsl_shader)
      fprintf(stderr, "[video] shader preset '%s' not used; presenting without it\n", want);
    else
      fprintf(stderr, "[video] shader preset '%s': %d pass%s\n", path.c_str(), g_glsl_shader->pass_count,
              g_glsl_shader->pass_count == 1 ? "" : "es");
  }
}

void OpenGLRenderer_BeginDraw(int width, int height, uint32_t **pixels, int *pitch) {
  *pixels = nullptr;
  *pitch = 0;
  if (width <= 0 || height <= 0)
    return;
  size_t need = (size_t)width * (size_t)height;
  if (need > g_screen_buffer_size || !g_screen_buffer) {
    free(g_screen_buffer);
    g_screen_buffer = static_cast<uint32_t *>(malloc(need * sizeof(uint32_t)));
    g_screen_buffer_size = g_screen_buffer ? need : 0;
  }
  if (!g_screen_buffer) {
    g_draw_width = g_draw_height = 0;
    return;
  }
  g_draw_width = width;
  g_draw_height = height;
  *pixels = g_screen_buffer;
  *pitch = width * 4;
}

static void DrawOverlay(int W, int H) {
  int overlay_w = 0, overlay_h = 0;
  const uint32_t *overlay = PresenterMenuOverlay(&overlay_w, &overlay_h);
  if (!(overlay && overlay_w > 0 && overlay_h > 0)) return;
  if (!s_overlay_texture) {
    g_gl.glGenTextures(1, &s_overlay_texture);
    g_gl.glBindTexture(GL_TEXTURE_2D, s_overlay_texture);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  g_gl.glBindTexture(GL_TEXTURE_2D, s_overlay_texture);
  g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, overlay_w, overlay_h, 0, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, overlay);
  g_gl.glViewport(0, 0, W, H);
  DrawBlendedQuad();
}

// The frozen picture's overlay (browser, strip, on-screen display) over the
// frame's rectangle, filtered as the plain frame is: drawn after the shader,
// so that only the game's picture goes through it.
static void DrawPictureOverlay(const int rect[4]) {
  int w = 0, h = 0;
  const uint32_t *px = PresenterPictureOverlay(&w, &h);
  if (!px) return;
  if (!s_picture_texture) {
    g_gl.glGenTextures(1, &s_picture_texture);
    g_gl.glBindTexture(GL_TEXTURE_2D, s_picture_texture);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    s_picture_w = s_picture_h = 0;
  }
  g_gl.glActiveTexture(GL_TEXTURE0);
  g_gl.glBindTexture(GL_TEXTURE_2D, s_picture_texture);
  const GLint f = g_config.LinearFiltering ? GL_LINEAR : GL_NEAREST;
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (s_picture_w == w && s_picture_h == h) {
    g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px);
  } else {
    g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px);
    s_picture_w = w;
    s_picture_h = h;
  }
  g_gl.glViewport(rect[0], rect[1], rect[2], rect[3]);
  DrawBlendedQuad();
}

bool OpenGLRenderer_ReadBack(int *width, int *height, std::vector<uint32_t> *pixels) {
  if (!s_active)
    return false;
  int W = 0, H = 0;
  OpenGLRenderer_GetOutputSize(&W, &H);
  if (W <= 0 || H <= 0)
    return false;
  std::vector<uint32_t> raw((size_t)W * H);
  g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  g_gl.glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, raw.data());
  pixels->assign((size_t)W * H, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      (*pixels)[(size_t)y * W + x] = raw[(size_t)(H - 1 - y) * W + x] & 0x00FFFFFFu;
  *width = W;
  *height = H;
  return true;
}

// The back buffer as a binary PPM at path; false when it cannot be read or
// written.
static bool WriteReadBack(const char *path) {
  int W = 0, H = 0;
  std::vector<uint32_t> px;
  if (!OpenGLRenderer_ReadBack(&W, &H, &px))
    return false;
  std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  for (uint32_t p : px) {
    ppm.push_back((char)(p >> 16 & 0xFF));
    ppm.push_back((char)(p >> 8 & 0xFF));
    ppm.push_back((char)(p & 0xFF));
  }
  return platform_atomic_write(path, ppm.data(), ppm.size());
}

// A read-back a drill asked for (SdlRenderer_RequestReadBack).
static void MaybeReadBack() {
  char path[512];
  if (PresenterTakeReadBack(path, sizeof path) && !WriteReadBack(path))
    host_report_breadcrumb("present dump: cannot write %s", path);
}

// PRESENT_DUMP: the presenter's read-back of one presented picture as a PPM.
static void MaybeDumpPresent() {
  static bool s_read, s_done;
  static const char *s_path;
  static long s_frame;
  if (!s_read) {
    s_read = true;
    s_path = HostGetenv("PRESENT_DUMP");
    s_frame = 1;
    if (const char *f = HostGetenv("PRESENT_DUMP_FRAME"))
      s_frame = strtol(f, nullptr, 0);
  }
  if (!s_path || s_done || (long)PresenterFrame() < s_frame)
    return;
  s_done = true;
  if (WriteReadBack(s_path))
    host_report_breadcrumb("present dump: wrote %s at frame %u", s_path, PresenterFrame());
  else
    host_report_breadcrumb("present dump: cannot write %s", s_path);
}

void OpenGLRenderer_EndDraw() {
  if (!s_active)
    return;
  int W = 0, H = 0;
  OpenGLRenderer_GetOutputSize(&W, &H);
  int rect[4];
  PresenterLetterboxFit(g_draw_width, g_draw_height, W, H, rect);
  if (s_viewport) {
    SDL_Rect r = {rect[0], rect[1], rect[2], rect[3]};
    s_viewport(g_draw_width, g_draw_height, W, H, &r);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.w;
    rect[3] = r.h;
  }
  if (g_screen_buffer && g_draw_width > 0 && g_draw_height > 0) {
    g_gl.glBindTexture(GL_TEXTURE_2D, g_texture_rec.name);
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (g_texture_rec.width == g_draw_width && g_texture_rec.height == g_draw_height) {
      g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g_draw_width, g_draw_height, GL_BGRA,
                           GL_UNSIGNED_INT_8_8_8_8_REV, g_screen_buffer);
    } else {
      g_texture_rec.width = (uint16_t)g_draw_width;
      g_texture_rec.height = (uint16_t)g_draw_height;
      g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_draw_width, g_draw_height, 0, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, g_screen_buffer);
    }
  }
  g_gl.glViewport(0, 0, W, H);
  g_gl.glClearColor(0, 0, 0, 1);
  g_gl.glClear(GL_COLOR_BUFFER_BIT);
  if (g_glsl_shader) {
    GlslShader_Render(g_glsl_shader, &g_texture_rec, rect[0], rect[1], rect[2], rect[3]);
  } else {
    g_gl.glViewport(rect[0], rect[1], rect[2], rect[3]);
    g_gl.glUseProgram(g_program);
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(GL_TEXTURE_2D, g_texture_rec.name);
    GLint f = g_config.LinearFiltering ? GL_LINEAR : GL_NEAREST;
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    g_gl.glBindVertexArray(g_VAO);
    g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // Overlay points, after the shader: the frozen picture's overlay (the
  // browser, the rewind strip and the on-screen display) over the frame's
  // rectangle, then the runtime menu's picture over the whole window. The
  // game's own on-screen display is in the frame, drawn by the composition
  // before the buffer came here.
  DrawPictureOverlay(rect);
  DrawOverlay(W, H);
  if (g_want_screenshot) {
    g_want_screenshot = false;
    SaveScreenshotBmp(W, H);
  }
  MaybeDumpPresent();
  MaybeReadBack();
  if (g_screenshot_flash_start_time >= 0.0) {
    double t = HostNowSeconds() - g_screenshot_flash_start_time;
    if (t >= 0.15) {
      g_screenshot_flash_start_time = -1.0;
    } else {
      g_gl.glViewport(0, 0, W, H);
      g_gl.glUseProgram(g_flash_program);
      g_gl.glUniform4f(s_color_loc, 1, 1, 1, (float)((1.0 - t / 0.15) * 0.5));
      g_gl.glEnable(GL_BLEND);
      g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      g_gl.glBindVertexArray(g_VAO);
      g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      g_gl.glDisable(GL_BLEND);
    }
  }
  g_gl.glBindVertexArray(0);
  g_gl.glUseProgram(0);
  SDL_GL_SwapWindow(s_window);
}

void OpenGLRenderer_Reconfigure() {
  if (!s_active)
    return;
  SDL_GL_MakeCurrent(s_window, g_context);
  ApplySwapInterval();
  OpenGLRenderer_LoadShaderSetting();
}

void OpenGLRenderer_RequestScreenshot() {
  if (!s_active) {
    fprintf(stderr, "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
    return;
  }
  g_want_screenshot = true;
}

static void Put16(std::vector<uint8_t> *b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
static void Put32(std::vector<uint8_t> *b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

std::vector<uint8_t> ScreenshotBmpBytes(const uint8_t *bgra, int width, int height) {
  uint64_t bytes = (uint64_t)width * (uint64_t)height * 4;
  std::vector<uint8_t> b;
  if (width <= 0 || height <= 0 || bytes + 54 > 0xFFFFFFFFull)
    return b;
  b.reserve((size_t)bytes + 54);
  b.push_back('B');
  b.push_back('M');
  Put32(&b, (uint32_t)(bytes + 54));
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, (uint32_t)width);
  Put32(&b, (uint32_t)height);
  Put16(&b, 1);
  Put16(&b, 32);
  Put32(&b, 0);
  Put32(&b, (uint32_t)bytes);
  for (int i = 0; i < 4; i++)
    Put32(&b, 0);
  b.insert(b.end(), bgra, bgra + bytes);
  return b;
}

void SaveScreenshotBmp(int W, int H) {
  if (W <= 0 || H <= 0)
    return;
  std::vector<uint8_t> px;
  try {
    px.resize((size_t)W * (size_t)H * 4);
  } catch (...) {
    return;
  }
  g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  g_gl.glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  platform_make_dir("screenshots");
  time_t now = time(nullptr);
  struct tm tmv;
  int Y = 1900, M = 1, D = 0, h = 0, m = 0, sec = 0;
  if (localtime_r(&now, &tmv)) {
    Y = tmv.tm_year + 1900;
    M = tmv.tm_mon + 1;
    D = tmv.tm_mday;
    h = tmv.tm_hour;
    m = tmv.tm_min;
    sec = tmv.tm_sec;
  }
  char name[96];
  snprintf(name, sizeof name, "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d.bmp", Y, M, D, h, m, sec);
  // Two screenshots in one second keep both files.
  std::string path = name;
  for (int n = 2; platform_file_exists(path) && n < 100; n++) {
    char alt[112];
    snprintf(alt, sizeof alt, "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d_%d.bmp", Y, M, D, h, m, sec, n);
    path = alt;
  }
  std::vector<uint8_t> bmp = ScreenshotBmpBytes(px.data(), W, H);
  if (bmp.empty() || !platform_atomic_write(path, bmp.data(), bmp.size())) {
    fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", path.c_str());
    return;
  }
  printf("Screenshot saved: %s\n", path.c_str());
  s_last_shot = path;
  g_screenshot_flash_start_time = HostNowSeconds();
}

int OpenGlStartupSwapInterval(const DesktopGameDescriptor *game) {
  if (game && game->presentation_rate && game->presentation_rate(0.0) > 0.0)
    return 0;
  if (g_config.DisableFrameDelay || g_config.VSync == 0)
    return 0;
  return g_config.VSync == 2 ? -1 : 1;
}

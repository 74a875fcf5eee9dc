// The in-game menu drawn with Dear ImGui into an offscreen OpenGL texture
// of a hidden window, read back as ARGB pixels for the presenter's
// overlay. The menu keeps its own ImGui context and GL context; every entry
// point restores whatever was current before.
//
// Sections, in file order: OpenGL entry points, clickable rectangles and the
// mouse; Theme; the offscreen renderer; sections and rows; footer and toast;
// the menu window and its page.
#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/desktop_api.h"
#include "host/runtime_menu.h"

namespace {

// The few GL entry points the offscreen target needs, loaded through SDL.
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLenum;
typedef float GLfloat;
typedef unsigned int GLbitfield;
constexpr GLenum kGlFramebuffer = 0x8D40, kGlColorAttachment0 = 0x8CE0, kGlFramebufferComplete = 0x8CD5;
constexpr GLenum kGlTexture2D = 0x0DE1, kGlRgba8 = 0x8058, kGlRgba = 0x1908, kGlUnsignedByte = 0x1401;
constexpr GLenum kGlMinFilter = 0x2801, kGlMagFilter = 0x2800, kGlNearest = 0x2600;
constexpr GLbitfield kGlColorBufferBit = 0x4000;
constexpr GLenum kGlPackAlignment = 0x0D05;

struct GlFns {
  void (*GenFramebuffers)(GLsizei, GLuint *);
  void (*DeleteFramebuffers)(GLsizei, const GLuint *);
  void (*BindFramebuffer)(GLenum, GLuint);
  void (*FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
  GLenum (*CheckFramebufferStatus)(GLenum);
  void (*GenTextures)(GLsizei, GLuint *);
  void (*DeleteTextures)(GLsizei, const GLuint *);
  void (*BindTexture)(GLenum, GLuint);
  void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
  void (*TexParameteri)(GLenum, GLenum, GLint);
  void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
  void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void (*Clear)(GLbitfield);
  void (*PixelStorei)(GLenum, GLint);
  void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
};
GlFns gl;

// ---- OpenGL entry points, clickable rectangles and the mouse ---------------

bool load_gl() {
  struct Entry {
    void **slot;
    const char *name;
  } entries[] = {
      {(void **)&gl.GenFramebuffers, "glGenFramebuffers"},
      {(void **)&gl.DeleteFramebuffers, "glDeleteFramebuffers"},
      {(void **)&gl.BindFramebuffer, "glBindFramebuffer"},
      {(void **)&gl.FramebufferTexture2D, "glFramebufferTexture2D"},
      {(void **)&gl.CheckFramebufferStatus, "glCheckFramebufferStatus"},
      {(void **)&gl.GenTextures, "glGenTextures"},
      {(void **)&gl.DeleteTextures, "glDeleteTextures"},
      {(void **)&gl.BindTexture, "glBindTexture"},
      {(void **)&gl.TexImage2D, "glTexImage2D"},
      {(void **)&gl.TexParameteri, "glTexParameteri"},
      {(void **)&gl.Viewport, "glViewport"},
      {(void **)&gl.ClearColor, "glClearColor"},
      {(void **)&gl.Clear, "glClear"},
      {(void **)&gl.PixelStorei, "glPixelStorei"},
      {(void **)&gl.ReadPixels, "glReadPixels"},
  };
  for (Entry &e : entries) {
    *e.slot = SDL_GL_GetProcAddress(e.name);
    if (!*e.slot) return false;
  }
  return true;
}

SDL_Window *s_win;
SDL_GLContext s_gl;
ImGuiContext *s_ctx;
bool s_backend;
GLuint s_tex, s_fbo;
int s_w, s_h;
std::vector<uint8_t> s_rgba;
std::vector<uint32_t> s_argb;
float s_mouse_x = -1.0f, s_mouse_y = -1.0f;
bool s_mouse_down;
// Mouse changes in arrival order. One pump often drains a press and its
// release together; ImGui 1.86 sees only the button's state each frame, so
// each render takes the changes up to one button change: a click reaches
// the menu as a press frame and a release frame.
struct MouseChange {
  bool button;
  float x, y;
  bool down;
};
std::vector<MouseChange> s_mouse_queue;
constexpr size_t kMouseQueueCap = 256;
// Where the last frame drew its clickable widgets, by name.
struct HitRect {
  std::string key;
  float x0, y0, x1, y1;
};
std::vector<HitRect> s_hits;

void note_hit(std::string key) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  s_hits.push_back({std::move(key), a.x, a.y, b.x, b.y});
}

// A text's rectangle, under a name of its own (the layout tests read them).
void note_text(std::string key, float x0, float y0, float x1, float y1) {
  s_hits.push_back({std::move(key), x0, y0, x1, y1});
}

// The current window's own rectangle, under a name of its own.
void note_window(std::string key) {
  const ImVec2 a = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  s_hits.push_back({std::move(key), a.x, a.y, a.x + size.x, a.y + size.y});
}

void queue_mouse(const MouseChange &c) {
  if (!c.button && !s_mouse_queue.empty() && !s_mouse_queue.back().button) {
    s_mouse_queue.back() = c;  // only the latest position before a button change matters
    return;
  }
  if (s_mouse_queue.size() >= kMouseQueueCap) s_mouse_queue.erase(s_mouse_queue.begin());
  s_mouse_queue.push_back(c);
}

// This frame's share of the queued changes.
void take_mouse_changes() {
  size_t used = 0;
  while (used < s_mouse_queue.size()) {
    const MouseChange c = s_mouse_queue[used++];
    if (!c.button) {
      s_mouse_x = c.x;
      s_mouse_y = c.y;
    } else if (c.down != s_mouse_down) {
      s_mouse_down = c.down;
      break;
    }
  }
  s_mouse_queue.erase(s_mouse_queue.begin(), s_mouse_queue.begin() + (std::ptrdiff_t)used);
}

// With the hidden window open, closing the game window is no longer the
// last window closing, so SDL would send no quit: turn it into one.
int close_watch(void *, SDL_Event *ev) {
  if (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_CLOSE && g_window &&
      ev->window.windowID == SDL_GetWindowID(g_window)) {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  return 1;
}

// Restores the GL window and context and the ImGui context on scope exit.
struct SavedContexts {
  SDL_Window *win = SDL_GL_GetCurrentWindow();
  SDL_GLContext ctx = SDL_GL_GetCurrentContext();
  ImGuiContext *imgui = ImGui::GetCurrentContext();
  ~SavedContexts() {
    ImGui::SetCurrentContext(imgui);
    if (win && ctx)
      SDL_GL_MakeCurrent(win, ctx);
    else if (s_win)
      SDL_GL_MakeCurrent(s_win, nullptr);
  }
};

// ---- Theme ----

struct LauncherTheme {
  float v[80];
};

void set_colour(LauncherTheme &t, int slot, float r, float g, float b, float a) {
  t.v[slot * 4 + 0] = r;
  t.v[slot * 4 + 1] = g;
  t.v[slot * 4 + 2] = b;
  t.v[slot * 4 + 3] = a;
}

bool name_starts(const char *name, const char *prefix) {
  for (; *prefix; prefix++, name++) {
    char c = *name;
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    if (c != *prefix) return false;
  }
  return true;
}

ImVec4 colour(const LauncherTheme &t, int slot, float alpha_scale = 1.0f) {
  return ImVec4(t.v[slot * 4], t.v[slot * 4 + 1], t.v[slot * 4 + 2], t.v[slot * 4 + 3] * alpha_scale);
}

}  // namespace

LauncherTheme *launcher_theme_by_name(LauncherTheme *theme, const char *name);

LauncherTheme *launcher_theme_by_name(LauncherTheme *t, const char *name) {
  static const float kDefault[17][4] = {
      {0.039f, 0.051f, 0.086f, 1}, {0.071f, 0.090f, 0.145f, 1}, {0.078f, 0.102f, 0.157f, 1},
      {0.125f, 0.165f, 0.243f, 1}, {0.106f, 0.137f, 0.208f, 1}, {0.145f, 0.188f, 0.278f, 1},
      {0.169f, 0.208f, 0.314f, 1}, {0.604f, 0.361f, 1.000f, 1}, {0.431f, 0.247f, 0.812f, 1},
      {1, 1, 1, 1},                {0.604f, 0.361f, 1.000f, 1}, {0.925f, 0.933f, 0.965f, 1},
      {0.529f, 0.565f, 0.659f, 1}, {0.275f, 0.890f, 0.608f, 1}, {0.961f, 0.698f, 0.235f, 1},
      {0.220f, 0.882f, 0.902f, 1}, {0, 0, 0, 0.18f}};
  static const float kMetrics[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
  for (int i = 0; i < 17; i++) set_colour(*t, i, kDefault[i][0], kDefault[i][1], kDefault[i][2], kDefault[i][3]);
  for (int i = 0; i < 11; i++) t->v[68 + i] = kMetrics[i];
  const int32_t flag = 1;
  memcpy(&t->v[79], &flag, sizeof flag);
  // A named theme keeps the default roles with the accent of its system.
  static const struct { const char *prefix; uint32_t accent; } kAccents[] = {
      {"PS", 0x2D7CFF}, {"GBA", 0x766CF0}, {"GBC", 0x9A5CFF}, {"GB", 0x9A5CFF},
      {"GE", 0x16A1E6}, {"N64", 0x3473DF}, {"NES", 0xE43127}, {"NDS", 0x5392EC}};
  for (const auto &a : kAccents) {
    if (!name || !name_starts(name, a.prefix)) continue;
    const float r = ((a.accent >> 16) & 0xFF) / 255.0f, g = ((a.accent >> 8) & 0xFF) / 255.0f,
                b = (a.accent & 0xFF) / 255.0f;
    set_colour(*t, 7, r, g, b, 1);
    set_colour(*t, 10, r, g, b, 1);
    break;
  }
  return t;
}

// ---- the offscreen renderer ------------------------------------------------

void snes_rtmenu_unpremultiply(const uint8_t *rgba, uint32_t *argb, int width, int height) {
  if (!rgba || !argb || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; y++) {
    const uint8_t *src = rgba + (size_t)(height - 1 - y) * (size_t)width * 4;
    uint32_t *dst = argb + (size_t)y * (size_t)width;
    for (int x = 0; x < width; x++, src += 4) {
      const uint32_t a = src[3];
      uint32_t c[3] = {src[0], src[1], src[2]};
      if (a >= 1 && a <= 254)
        for (uint32_t &v : c) v = std::min<uint32_t>(255, v * 255 / a);
      dst[x] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
  }
}

int snes_rtmenu_gl_init() {
  if (s_ctx) return 1;
  SDL_Window *prev_win = SDL_GL_GetCurrentWindow();
  SDL_GLContext prev_gl = SDL_GL_GetCurrentContext();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  s_win = SDL_CreateWindow("menu", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s_win) {
    fprintf(stderr, "runtime menu: no hidden window: %s\n", SDL_GetError());
    return 0;
  }
  s_gl = SDL_GL_CreateContext(s_win);
  if (!s_gl) {
    fprintf(stderr, "runtime menu: no OpenGL context: %s\n", SDL_GetError());
    SDL_DestroyWindow(s_win);
    s_win = nullptr;
    return 0;
  }
  SDL_GL_MakeCurrent(s_win, s_gl);
  bool ok = load_gl();
  ImGuiContext *prev_imgui = ImGui::GetCurrentContext();
  if (ok) {
    IMGUI_CHECKVERSION();
    s_ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(s_ctx);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    s_backend = ImGui_ImplOpenGL3_Init("#version 150");
    ok = s_backend;
  }
  if (!ok) fprintf(stderr, "runtime menu: ImGui OpenGL init failed\n");
  ImGui::SetCurrentContext(prev_imgui);
  if (prev_win && prev_gl)
    SDL_GL_MakeCurrent(prev_win, prev_gl);
  else
    SDL_GL_MakeCurrent(s_win, nullptr);
  if (!ok) {
    snes_rtmenu_gl_shutdown();
    return 0;
  }
  SDL_AddEventWatch(close_watch, nullptr);
  return 1;
}

void snes_rtmenu_gl_shutdown() {
  SDL_DelEventWatch(close_watch, nullptr);
  if (s_win && s_gl) {
    SavedContexts saved;
    SDL_GL_MakeCurrent(s_win, s_gl);
    if (s_ctx) {
      ImGui::SetCurrentContext(s_ctx);
      if (s_backend) ImGui_ImplOpenGL3_Shutdown();
      if (saved.imgui == s_ctx) saved.imgui = nullptr;
      ImGui::DestroyContext(s_ctx);
    }
    if (s_fbo && gl.DeleteFramebuffers) gl.DeleteFramebuffers(1, &s_fbo);
    if (s_tex && gl.DeleteTextures) gl.DeleteTextures(1, &s_tex);
  } else if (s_ctx) {
    ImGui::DestroyContext(s_ctx);
  }
  s_ctx = nullptr;
  s_backend = false;
  s_mouse_queue.clear();
  s_hits.clear();
  s_mouse_down = false;
  s_mouse_x = s_mouse_y = -1.0f;
  s_fbo = s_tex = 0;
  s_w = s_h = 0;
  if (s_gl) {
    if (SDL_GL_GetCurrentContext() == s_gl) SDL_GL_MakeCurrent(s_win, nullptr);
    SDL_GL_DeleteContext(s_gl);
  }
  s_gl = nullptr;
  if (s_win) SDL_DestroyWindow(s_win);
  s_win = nullptr;
}

void snes_rtmenu_gl_mouse_pos(float x, float y) {
  if (!s_ctx) return;
  queue_mouse({false, x, y, false});
}

void snes_rtmenu_gl_mouse_button(int button, int down) {
  if (!s_ctx || button != 0) return;
  queue_mouse({true, 0, 0, down != 0});
}

int snes_rtmenu_gl_input_pending() { return s_mouse_queue.empty() ? 0 : 1; }

int snes_rtmenu_gl_hit_rect(const char *key, float *x0, float *y0, float *x1, float *y1) {
  if (!key) return 0;
  for (const HitRect &h : s_hits) {
    if (h.key != key) continue;
    if (x0) *x0 = h.x0;
    if (y0) *y0 = h.y0;
    if (x1) *x1 = h.x1;
    if (y1) *y1 = h.y1;
    return 1;
  }
  return 0;
}

const uint32_t *snes_rtmenu_gl_render(RecompRuntimeUi *ui, int width, int height) {
  if (!s_ctx || !ui || width < 16 || height < 16) return nullptr;
  if ((uint64_t)width * (uint64_t)height > (1u << 26)) return nullptr;
  SavedContexts saved;
  SDL_GL_MakeCurrent(s_win, s_gl);
  ImGui::SetCurrentContext(s_ctx);
  if (width != s_w || height != s_h || !s_fbo) {
    if (!s_fbo) gl.GenFramebuffers(1, &s_fbo);
    if (!s_tex) gl.GenTextures(1, &s_tex);
    gl.BindTexture(kGlTexture2D, s_tex);
    gl.TexImage2D(kGlTexture2D, 0, (GLint)kGlRgba8, width, height, 0, kGlRgba, kGlUnsignedByte, nullptr);
    gl.TexParameteri(kGlTexture2D, kGlMinFilter, (GLint)kGlNearest);
    gl.TexParameteri(kGlTexture2D, kGlMagFilter, (GLint)kGlNearest);
    gl.BindFramebuffer(kGlFramebuffer, s_fbo);
    gl.FramebufferTexture2D(kGlFramebuffer, kGlColorAttachment0, kGlTexture2D, s_tex, 0);
    const GLenum status = gl.CheckFramebufferStatus(kGlFramebuffer);
    gl.BindFramebuffer(kGlFramebuffer, 0);
    if (status != kGlFramebufferComplete) {
      fprintf(stderr, "runtime menu: offscreen framebuffer incomplete\n");
      return nullptr;
    }
    s_w = width;
    s_h = height;
    s_rgba.assign((size_t)width * (size_t)height * 4, 0);
    s_argb.assign((size_t)width * (size_t)height, 0);
  }
  ImGuiIO &io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60.0f;
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DisplaySize = ImVec2((float)width, (float)height);
  take_mouse_changes();
  io.MousePos = s_mouse_x >= 0 ? ImVec2(s_mouse_x, s_mouse_y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = s_mouse_down;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  s_hits.clear();
  recomp_runtime_ui_render_imgui(ui);
  ImGui::Render();
  gl.BindFramebuffer(kGlFramebuffer, s_fbo);
  gl.Viewport(0, 0, width, height);
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(kGlColorBufferBit);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  gl.PixelStorei(kGlPackAlignment, 1);
  gl.ReadPixels(0, 0, width, height, kGlRgba, kGlUnsignedByte, s_rgba.data());
  gl.BindFramebuffer(kGlFramebuffer, 0);
  snes_rtmenu_unpremultiply(s_rgba.data(), s_argb.data(), width, height);
  return s_argb.data();
}

// ---- sections and rows -----------------------------------------------------

namespace {

struct Metrics {
  float spacing, inset, padding, rounding, window_rounding, row;
};

void value_label(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, char *out, size_t cap) {
  if (row->kind == kUiKindAction) {
    snprintf(out, cap, "OPEN");
    return;
  }
  if (row->kind == kUiKindText) {
    if (!recomp_runtime_ui_current_text(ui, row, out, cap) || !out[0]) snprintf(out, cap, "(not set)");
    return;
  }
  int32_t v = 0;
  if (!recomp_runtime_ui_current_value(ui, row, &v)) {
    snprintf(out, cap, "Unavailable");
    return;
  }
  if (row->kind == kUiKindToggle) {
    snprintf(out, cap, "%s", v ? "On" : "Off");
  } else if (row->kind == kUiKindChoice && row->choice_labels) {
    const int64_t n = row->choice_count ? (int64_t)std::min<uint64_t>(row->choice_count, INT32_MAX)
                                        : (int64_t)row->maximum - row->minimum + 1;
    int64_t index = -1;
    if (row->choice_values) {
      for (int64_t i = 0; i < n; i++)
        if (row->choice_values[i] == v) index = i;
    } else if (v >= row->minimum) {
      index = (int64_t)v - row->minimum;
    }
    const char *label = index >= 0 && index < n ? row->choice_labels[index] : nullptr;
    snprintf(out, cap, "%s", label ? label : "Unavailable");
  } else if (row->id && strcmp(row->id, "input.gyro_sensitivity") == 0) {
    snprintf(out, cap, "%.2fx", v / 100.0);
  } else {
    snprintf(out, cap, "%d", (int)v);
  }
}

// A row under a pointer that did not move keeps the selection the keys gave.
bool pointer_moved() {
  const ImVec2 d = ImGui::GetIO().MouseDelta;
  return d.x != 0 || d.y != 0;
}

// Where a list stands in the current child window: from the cursor down to
// the bottom of the window's content, as wide as its rows with the halves
// of the spacing a selectable row spreads over, and how tall its entries
// may be together.
struct ListPane {
  float x0, y0, x1, y1;
  float room, gap;
};

ListPane list_pane() {
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 pos = ImGui::GetWindowPos(), max = ImGui::GetWindowContentRegionMax();
  ListPane p;
  p.gap = spacing.y;
  p.x0 = std::floor(cursor.x) - std::floor(spacing.x / 2);
  p.x1 = pos.x + max.x + (spacing.x - std::floor(spacing.x / 2));
  p.y0 = cursor.y - std::floor(spacing.y / 2);
  p.y1 = pos.y + max.y;
  p.room = p.y1 - cursor.y - (spacing.y - std::floor(spacing.y / 2));
  return p;
}

// The list's rectangle for the wheel and the tests, and a thin bar in the
// pane's right padding telling which part of a longer list is shown.
void finish_list(RecompRuntimeUi *ui, int list, const ListPane &p, uint64_t count, const LauncherTheme &t) {
  recomp_runtime_ui_note_list_rect(ui, list, p.x0, p.y0, p.x1, p.y1);
  s_hits.push_back({list == kRuntimeUiSectionList ? "##list:sections" : "##list:rows", p.x0, p.y0, p.x1, p.y1});
  const uint64_t shown = ui->list_shown[list], first = ui->list_first[list];
  if (shown == 0 || shown >= count) return;
  const float right = ImGui::GetWindowDrawList()->GetClipRectMax().x;
  const float w = std::clamp((right - p.x1) / 2, 1.0f, 4.0f);
  const float x = p.x1 + (right - p.x1 - w) / 2;
  const float track = p.y1 - p.y0;
  const float thumb = std::max(track * (float)shown / (float)count, std::min(track, 12.0f));
  const float y = p.y0 + (track - thumb) * (float)first / (float)(count - shown);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(x, p.y0), ImVec2(x + w, p.y1), ImGui::GetColorU32(colour(t, 4)), w / 2);
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + thumb), ImGui::GetColorU32(colour(t, 10)), w / 2);
}

float section_height(void *m, uint64_t) { return ((const Metrics *)m)->row; }

void draw_sections(RecompRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool two_pane) {
  const ListPane pane = list_pane();
  Metrics metrics = m;
  const uint64_t shown =
      recomp_runtime_ui_fit_list(ui, kRuntimeUiSectionList, pane.room, pane.gap, section_height, &metrics);
  const uint64_t first = ui->list_first[kRuntimeUiSectionList];
  for (uint64_t i = first; i < first + shown && i < ui->section_count; i++) {
    ImGui::PushID((int)i);
    const bool current = i == ui->section_index;
    const bool clicked = ImGui::Selectable(ui->sections[i], current, 0, ImVec2(0, m.row));
    const bool hovered = ImGui::IsItemHovered() && pointer_moved();
    note_hit(std::string("section:") + ui->sections[i]);
    if (two_pane) {
      if ((clicked || hovered) && !current) {
        const int focus = ui->in_section;
        recomp_runtime_ui_enter_section(ui, i);
        ui->in_section = focus;
      }
    } else if (clicked) {
      recomp_runtime_ui_enter_section(ui, i);
    } else if (hovered && !current) {
      ui->section_index = i;
    }
    ImGui::PopID();
  }
  finish_list(ui, kRuntimeUiSectionList, pane, ui->section_count, t);
}

// A folder row; true when it was entered (the page changed under the loop).
bool draw_folder_row(RecompRuntimeUi *ui, uint64_t i, const char *name, bool selected, const Metrics &m) {
  if (!name[0]) return false;
  char label[200];
  snprintf(label, sizeof label, "%s  >", name);
  const bool clicked = ImGui::Selectable(label, selected, 0, ImVec2(0, m.row));
  note_hit(std::string("folder:") + name);
  if (clicked) {
    ui->cursor = i;
    ui->in_section = 1;
    recomp_runtime_ui_enter_folder(ui, i);
    return true;
  }
  if (ImGui::IsItemHovered() && pointer_moved()) ui->cursor = i;
  return false;
}

// The height of a reading or picture row's content in a row `width` wide.
float reading_content_height(const RecompRuntimeUiItem *row, const Metrics &m, float width) {
  const float wrap = std::max(40.0f, width - 2 * m.inset);
  if (row->kind == kUiKindReading) return ImGui::CalcTextSize(row->help ? row->help : "", nullptr, false, wrap).y;
  if (row->picture && row->picture->width > 0)
    return row->picture->height * std::min(1.0f, std::min(240.0f, 0.6f * wrap) / row->picture->width);
  return 0;
}

// A reading row (its text wrapped to the row) or a picture row (its
// polylines scaled to fit).
void draw_reading_row(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, uint64_t i, bool selected,
                      const LauncherTheme &t, const Metrics &m) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float wrap = std::max(40.0f, width - 2 * m.inset);
  const float content = reading_content_height(row, m, width);
  const bool clicked = ImGui::Selectable("##reading", selected, 0, ImVec2(0, content + 2 * m.spacing));
  if (row->id) note_hit(row->id);
  if (clicked || (ImGui::IsItemHovered() && pointer_moved())) ui->cursor = i;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImU32 text = ImGui::GetColorU32(colour(t, 11));
  if (row->kind == kUiKindReading) {
    dl->AddText(nullptr, 0, ImVec2(origin.x + m.inset, origin.y + m.spacing), text, row->help ? row->help : "",
                nullptr, wrap);
    if (row->id)
      note_text(std::string(row->id) + ":help", origin.x + m.inset, origin.y + m.spacing,
                origin.x + m.inset + ImGui::CalcTextSize(row->help ? row->help : "", nullptr, false, wrap).x,
                origin.y + m.spacing + content);
  } else if (row->picture && row->picture->polylines && row->picture->width > 0) {
    const float k = std::min(1.0f, std::min(240.0f, 0.6f * wrap) / row->picture->width);
    const float *p = row->picture->polylines;
    for (int lines = 0; lines < 256; lines++) {
      const int count = (int)p[0];
      if (count < 2) break;
      ImVec2 pts[512];
      const int drawn = std::min(count, 512);
      for (int j = 0; j < drawn; j++)
        pts[j] = ImVec2(origin.x + m.inset + p[1 + 2 * j] * k, origin.y + m.spacing + p[2 + 2 * j] * k);
      dl->AddPolyline(pts, drawn, text, 0, 1.8f);
      p += 1 + 2 * count;
    }
  }
}

// Where a setting row stands and how big its parts are.
struct SettingBox {
  ImVec2 origin, after;
  float width, top_height, button, gap;
};

// The text field of a text row being edited, over the row's value.
void draw_text_editor(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const SettingBox &b, const Metrics &m,
                      bool touch) {
  const float fw = touch ? std::clamp(0.42f * b.width, 240.0f, 520.0f) : 200.0f;
  const float fh = touch ? std::max(0.72f * b.top_height, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(b.origin.x + b.width - m.inset - fw, b.origin.y + (b.top_height - fh) / 2));
  ImGui::SetNextItemWidth(fw);
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  if (ImGui::InputText("##edit", ui->edit_buffer, sizeof ui->edit_buffer,
                       ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue)) {
    recomp_runtime_ui_commit_text(ui, row, ui->edit_buffer);
    ui->editing = 0;
  } else if (ImGui::IsItemDeactivated() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    ui->editing = 0;
  }
  ImGui::SetCursorScreenPos(b.after);
}

// The - and + buttons of a range row.
void draw_range_buttons(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, uint64_t i, const SettingBox &b,
                        const Metrics &m, bool touch) {
  const float bh = touch ? std::max(0.72f * b.top_height, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
  const float x = b.origin.x + b.width - m.spacing - 2 * b.button - b.gap;
  ImGui::SetCursorScreenPos(ImVec2(x, b.origin.y + (b.top_height - bh) / 2));
  if (ImGui::Button("-", ImVec2(b.button, bh))) {
    ui->cursor = i;
    recomp_runtime_ui_adjust_current(ui, -1, 1, 0);
  }
  if (row->id) note_hit(std::string(row->id) + ":-");
  ImGui::SameLine(0, b.gap);
  if (ImGui::Button("+", ImVec2(b.button, bh))) {
    ui->cursor = i;
    recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  }
  if (row->id) note_hit(std::string(row->id) + ":+");
  ImGui::SetCursorScreenPos(b.after);
}

// Where a setting row's parts stand in a row `width` wide, from its top
// left: the label on the first line; the value at the right of it, or on a
// line of its own under it when the two do not fit side by side (cut at the
// row's inset then); the help below, wrapped to the row's width, and below
// the - and + buttons of a range row where it would run under them. The row
// is as tall as all of it, so a long description is read whole rather than
// cut at the panel's edge.
struct SettingLayout {
  float top_height, button, button_h, gap;
  float value_x, value_y, value_right;
  float help_y, help_wrap;
  float height;
};

SettingLayout setting_layout(const RecompRuntimeUiItem *row, const char *value, const Metrics &m, float width,
                             bool touch) {
  SettingLayout l;
  const bool has_help = row->help && row->help[0];
  const float line = ImGui::GetTextLineHeight();
  l.gap = touch ? 12.0f : 6.0f;
  l.top_height = m.row + (has_help ? m.spacing : 0);
  l.button = touch ? std::max(76.0f, 0.9f * l.top_height) : 38.0f;
  l.button_h = touch ? std::max(0.72f * l.top_height, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
  const bool range = row->kind == kUiKindRange;
  const float buttons_x = width - m.spacing - 2 * l.button - l.gap;
  l.value_right = width - m.inset - (range ? 2 * l.button + l.gap + m.spacing : 0);
  const float label_w = ImGui::CalcTextSize(row->label ? row->label : "").x;
  const float value_w = value && value[0] ? ImGui::CalcTextSize(value).x : 0;
  float text_bottom = m.spacing + line;
  l.value_y = m.spacing;
  l.value_x = l.value_right - value_w;
  if (value_w > 0 && m.inset + label_w + 2 * m.spacing + value_w > l.value_right) {
    l.value_y = text_bottom + 2;
    l.value_x = std::max(m.inset, l.value_right - value_w);
    text_bottom = l.value_y + line;
  }
  l.help_wrap = std::max(40.0f, width - 2 * m.inset);
  l.help_y = text_bottom + 2;
  float help_h = 0;
  if (has_help) {
    const ImVec2 help = ImGui::CalcTextSize(row->help, nullptr, false, l.help_wrap);
    help_h = help.y;
    const float buttons_bottom = (l.top_height + l.button_h) / 2;
    if (range && l.help_y < buttons_bottom + 2 && m.inset + help.x > buttons_x - m.spacing) l.help_y = buttons_bottom + 2;
  }
  // The height the rows always had, or more where their parts need it.
  const float help_extra = has_help ? std::max(0.0f, help_h - line) : 0.0f;
  l.height = std::max(m.row + (has_help ? m.spacing : 0) + help_extra,
                      (has_help ? l.help_y + help_h : text_bottom) + m.spacing);
  return l;
}

float setting_row_height(const RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, const Metrics &m, float width,
                         bool touch) {
  char value[128];
  value_label(ui, row, value, sizeof value);
  return setting_layout(row, value, m, width, touch).height;
}

// A setting row: its label, value and help, and the editor or the range
// buttons it carries.
void draw_setting_row(RecompRuntimeUi *ui, const RecompRuntimeUiItem *row, uint64_t i, bool selected,
                      const LauncherTheme &t, const Metrics &m, bool touch) {
  SettingBox b;
  b.origin = ImGui::GetCursorScreenPos();
  b.width = ImGui::GetContentRegionAvail().x;
  const bool enabled = recomp_runtime_ui_item_enabled(ui, row) != 0;
  char value[128];
  value_label(ui, row, value, sizeof value);
  const bool has_help = row->help && row->help[0];
  const SettingLayout l = setting_layout(row, value, m, b.width, touch);
  b.gap = l.gap;
  b.top_height = l.top_height;
  b.button = l.button;
  const bool editing = ui->editing && selected && row->kind == kUiKindText;
  if (!enabled) ImGui::BeginDisabled();
  const ImGuiSelectableFlags flags =
      (row->kind == kUiKindRange || row->kind == kUiKindText) ? ImGuiSelectableFlags_AllowItemOverlap : 0;
  if (ImGui::Selectable("##setting", selected, flags, ImVec2(0, l.height))) {
    ui->cursor = i;
    ui->in_section = 1;
    if (row->kind != kUiKindRange) recomp_runtime_ui_adjust_current(ui, 1, 1, 0);
  }
  if (row->id) note_hit(row->id);
  if (ImGui::IsItemHovered() && pointer_moved()) ui->cursor = i;
  b.after = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const float line = ImGui::GetTextLineHeight();
  const char *label = row->label ? row->label : "";
  const ImVec2 label_at(b.origin.x + m.inset, b.origin.y + m.spacing);
  dl->AddText(label_at, ImGui::GetColorU32(enabled ? colour(t, 11) : colour(t, 12, 0.65f)), label);
  if (row->id)
    note_text(std::string(row->id) + ":label", label_at.x, label_at.y, label_at.x + ImGui::CalcTextSize(label).x,
              label_at.y + line);
  if (!editing) {
    // A value wider than its line is cut at the row's inset, not drawn out of the row.
    const ImVec2 at(b.origin.x + l.value_x, b.origin.y + l.value_y);
    const float right = std::min(at.x + ImGui::CalcTextSize(value).x, b.origin.x + l.value_right);
    dl->PushClipRect(ImVec2(b.origin.x + m.inset, at.y), ImVec2(b.origin.x + l.value_right, at.y + line), true);
    dl->AddText(at, ImGui::GetColorU32(selected && enabled ? colour(t, 10) : colour(t, 12)), value);
    dl->PopClipRect();
    if (row->id) note_text(std::string(row->id) + ":value", std::max(at.x, b.origin.x + m.inset), at.y, right, at.y + line);
  }
  if (has_help) {
    const ImVec2 at(b.origin.x + m.inset, b.origin.y + l.help_y);
    dl->AddText(nullptr, 0, at, ImGui::GetColorU32(colour(t, 12)), row->help, nullptr, l.help_wrap);
    const ImVec2 size = ImGui::CalcTextSize(row->help, nullptr, false, l.help_wrap);
    if (row->id) note_text(std::string(row->id) + ":help", at.x, at.y, at.x + size.x, at.y + size.y);
  }
  if (editing && enabled)
    draw_text_editor(ui, row, b, m, touch);
  else if (row->kind == kUiKindRange && enabled)
    draw_range_buttons(ui, row, i, b, m, touch);
  if (!enabled) ImGui::EndDisabled();
}

// The page's entries as the fit measures them, `width` wide.
struct PageLayout {
  const RecompRuntimeUi *ui;
  Metrics m;
  float width;
  bool touch;
};

float page_entry_height(void *user, uint64_t i) {
  const PageLayout &l = *(const PageLayout *)user;
  char name[192];
  const RecompRuntimeUiItem *row = recomp_runtime_ui_page_entry(l.ui, i, name, sizeof name);
  if (!row) return name[0] ? l.m.row : 0;
  if (row->kind == kUiKindReading || row->kind == kUiKindPicture)
    return reading_content_height(row, l.m, l.width) + 2 * l.m.spacing;
  return setting_row_height(l.ui, row, l.m, l.width, l.touch);
}

void draw_items(RecompRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, bool touch) {
  const uint64_t n = recomp_runtime_ui_page_entry_count(ui);
  const ListPane pane = list_pane();
  PageLayout layout = {ui, m, ImGui::GetContentRegionAvail().x, touch};
  const uint64_t shown =
      recomp_runtime_ui_fit_list(ui, kRuntimeUiPageList, pane.room, pane.gap, page_entry_height, &layout);
  const uint64_t first = ui->list_first[kRuntimeUiPageList];
  // A selected entry taller than the list is drawn up by what the keys
  // scrolled it, inside the list's rectangle.
  if (ui->entry_cursor != ui->cursor) {
    ui->entry_cursor = ui->cursor;
    ui->entry_scroll = 0;
  }
  ui->entry_overflow = 0;
  if (ui->in_section && first == ui->cursor && ui->cursor < n) {
    ui->entry_overflow = std::max(0.0f, page_entry_height(&layout, ui->cursor) - pane.room);
    ui->entry_step = ImGui::GetTextLineHeightWithSpacing();
  }
  ui->entry_scroll = std::min(ui->entry_scroll, ui->entry_overflow);
  const bool scrolled = ui->entry_scroll > 0;
  if (scrolled) {
    ImGui::PushClipRect(ImVec2(pane.x0, pane.y0), ImVec2(pane.x1, pane.y1), true);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y - ui->entry_scroll));
  }
  for (uint64_t i = first; i < first + shown && i < n; i++) {
    char name[192];
    const RecompRuntimeUiItem *row = recomp_runtime_ui_page_entry(ui, i, name, sizeof name);
    ImGui::PushID((int)i);
    const bool selected = ui->in_section && ui->cursor == i;
    if (!row) {
      const bool entered = draw_folder_row(ui, i, name, selected, m);
      ImGui::PopID();
      if (entered) {
        if (scrolled) ImGui::PopClipRect();
        return;
      }
      continue;
    }
    if (row->kind == kUiKindReading || row->kind == kUiKindPicture)
      draw_reading_row(ui, row, i, selected, t, m);
    else
      draw_setting_row(ui, row, i, selected, t, m, touch);
    ImGui::PopID();
  }
  if (scrolled) ImGui::PopClipRect();
  finish_list(ui, kRuntimeUiPageList, pane, n, t);
}

// The footer: the key hints, the status of the last change and Resume. They
// share one line when they fit. Otherwise the hints flow, each whole, into a
// line above and then into the room the last line leaves beside the status
// and Resume; a hint that fits in neither is left out. So the footer takes at
// most two lines, nothing is drawn under the button or past the window's
// edge, and the rows keep the rest of the window.
struct Footer {
  std::vector<std::string> above, beside;  // the hints of the two lines
  bool status;                             // a status is shown
  ImVec2 resume;                           // the button's size
  float height;
};

// ---- footer and toast ------------------------------------------------------

Footer plan_footer(const RecompRuntimeUi *ui, const Metrics &m, bool touch, float resume_h) {
  Footer f;
  std::vector<std::string> hints;
  if (touch) {
    hints.push_back("Tap a section or setting");
  } else {
    hints.push_back(std::string(ui->config.accept_hint ? ui->config.accept_hint : "Select") + "  Select");
    hints.push_back(std::string(ui->config.back_hint ? ui->config.back_hint : "Back") + "  Back");
    hints.push_back("D-pad / Arrows  Navigate");
  }
  const float rw = 2 * m.padding + ImGui::CalcTextSize("Resume").x;
  f.resume = ImVec2(touch ? std::max(320.0f, rw) : rw, touch ? resume_h : ImGui::GetFrameHeight());
  f.status = ui->status_frames > 0 && ui->status_text[0];
  const float width = ImGui::GetContentRegionAvail().x;
  const float gap = ImGui::GetStyle().ItemSpacing.x, hint_gap = 4 * ImGui::CalcTextSize(" ").x;
  const float last_room =
      width - f.resume.x - gap - (f.status ? ImGui::CalcTextSize(ui->status_text).x + gap : 0);
  float all = 0;
  for (const std::string &h : hints) all += (all > 0 ? hint_gap : 0) + ImGui::CalcTextSize(h.c_str()).x;
  if (all <= last_room) {
    f.beside = hints;
  } else {
    float used = 0;
    size_t i = 0;
    for (; i < hints.size(); i++) {
      const float w = (used > 0 ? hint_gap : 0) + ImGui::CalcTextSize(hints[i].c_str()).x;
      if (used + w > width) break;
      used += w;
      f.above.push_back(hints[i]);
    }
    used = 0;
    for (; i < hints.size(); i++) {
      const float w = (used > 0 ? hint_gap : 0) + ImGui::CalcTextSize(hints[i].c_str()).x;
      if (used + w > last_room) break;
      used += w;
      f.beside.push_back(hints[i]);
    }
  }
  f.height = std::max(f.resume.y, ImGui::GetTextLineHeight());
  if (!f.above.empty()) f.height += ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  return f;
}

std::string join_hints(const std::vector<std::string> &hints) {
  std::string text;
  for (const std::string &h : hints) text += (text.empty() ? "" : "    ") + h;
  return text;
}

void draw_footer(RecompRuntimeUi *ui, const LauncherTheme &t, const Metrics &m, const Footer &f) {
  if (!f.above.empty()) {
    ImGui::TextDisabled("%s", join_hints(f.above).c_str());
    note_hit("##footer-hint");
  }
  const bool with_text = !f.beside.empty() || f.status;
  if (with_text && f.resume.y > ImGui::GetTextLineHeight()) ImGui::AlignTextToFramePadding();
  if (!f.beside.empty()) {
    ImGui::TextDisabled("%s", join_hints(f.beside).c_str());
    note_hit(f.above.empty() ? "##footer-hint" : "##footer-hint-2");
    if (f.status) ImGui::SameLine();
  }
  if (f.status) {
    ImGui::TextColored(colour(t, 10), "%s", ui->status_text);
    note_hit("##footer-status");
    const float dt = ImGui::GetIO().DeltaTime;
    if (dt > 0) {
      const float spend = 60.0f * dt + ui->status_carry;
      if (spend >= (float)ui->status_frames) {
        ui->status_frames = 0;
        ui->status_carry = 0;
      } else {
        const int whole = (int)spend;
        ui->status_frames -= whole;
        ui->status_carry = spend - (float)whole;
      }
    }
  }
  const float x = ImGui::GetWindowWidth() - m.padding - f.resume.x;
  if (with_text)
    ImGui::SameLine(x);
  else
    ImGui::SetCursorPosX(x);
  if (ImGui::Button("Resume", f.resume)) recomp_runtime_ui_close(ui);
  note_hit("Resume");
}

void draw_toast(const RecompRuntimeUi *ui, const LauncherTheme &t, const Metrics &m) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  if (size.x <= 0 || size.y <= 0) return;
  ImGui::SetNextWindowPos(ImVec2(size.x / 2, m.padding), ImGuiCond_Always, ImVec2(0.5f, 0));
  ImGui::SetNextWindowBgAlpha(0.92f * ui->panel_opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.window_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.padding, m.inset));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_Border, colour(t, 10, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(t, 2));
  ImGui::PushStyleColor(ImGuiCol_Text, colour(t, 11));
  ImGui::Begin("##recomp-runtime-ui-toast", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings);
  if (ui->toast_title[0]) ImGui::TextColored(colour(t, 10), "%s", ui->toast_title);
  if (ui->toast_title[0] && ui->toast_body[0]) ImGui::Separator();
  if (ui->toast_body[0]) ImGui::TextUnformatted(ui->toast_body);
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

// ---- the menu window and its page ------------------------------------------

// The menu window, centred: in the touch layout large rows and thin
// margins; else at most 780 x 680, and below scale 2 (the smallest window is
// 256 x 224) narrower margins and spacing, so the rows keep room beside the
// footer. Scales m to the layout and returns the width from which sections
// and rows stand side by side.
float place_menu_window(float W, float H, bool touch, Metrics *m) {
  float win_w, win_h;
  if (touch) {
    const float k = std::clamp(0.085f * std::min(W, H), 92.0f, 124.0f) / m->row;
    *m = {m->spacing * k, m->inset * k, m->padding * k, m->rounding * k, m->window_rounding * k, m->row * k};
    const float margin = std::max(20.0f, 0.025f * std::min(W, H));
    win_w = W - 2 * margin;
    win_h = H - 2 * margin;
  } else {
    const float k = std::clamp(std::min(W, H) / 400.0f, 0.5f, 1.0f);
    *m = {m->spacing * k, m->inset * k, m->padding * k, m->rounding, m->window_rounding, m->row};
    const float margin = 24 * k;
    win_w = std::min(W - 2 * margin, 780.0f);
    win_h = std::min(H - 2 * margin, 680.0f);
  }
  ImGui::SetNextWindowPos(ImVec2(W / 2, H / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(win_w, win_h), ImGuiCond_Always);
  return touch ? 900.0f : 640.0f;
}

constexpr int kMenuColourCount = 11;

// The theme's spacing, rounding and colours for the menu window; returns
// how many style variables it pushed (the colours are kMenuColourCount).
int push_menu_style(const LauncherTheme &theme, const Metrics &m, bool touch, float op) {
  int vars = 5;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, m.window_rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, m.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, m.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(m.padding, m.padding));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(m.spacing, m.spacing));
  if (touch) {
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, std::max(30.0f, 1.5f * m.padding));
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, std::max(30.0f, 1.5f * m.padding));
    vars += 2;
  }
  const struct { ImGuiCol col; ImVec4 c; } cols[kMenuColourCount] = {
      {ImGuiCol_WindowBg, colour(theme, 0, 0.98f * op)}, {ImGuiCol_ChildBg, colour(theme, 2, 0.96f * op)},
      {ImGuiCol_Border, colour(theme, 6)},               {ImGuiCol_Text, colour(theme, 11)},
      {ImGuiCol_TextDisabled, colour(theme, 12)},        {ImGuiCol_Header, colour(theme, 5)},
      {ImGuiCol_HeaderHovered, colour(theme, 3)},        {ImGuiCol_HeaderActive, colour(theme, 8)},
      {ImGuiCol_Button, colour(theme, 4)},               {ImGuiCol_ButtonHovered, colour(theme, 5)},
      {ImGuiCol_ButtonActive, colour(theme, 8)},
  };
  for (const auto &c : cols) ImGui::PushStyleColor(c.col, c.c);
  return vars;
}

// The panes draw only the entries they show whole (the model scrolls them),
// so ImGui neither scrolls them nor draws a scroll bar of its own.
constexpr ImGuiWindowFlags kListPaneFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// The page: the sections beside the rows in a wide window; in a narrow one
// the sections, or a section's rows with a way back.
void draw_menu_body(RecompRuntimeUi *ui, const LauncherTheme &theme, const Metrics &m, bool touch, bool wide,
                    float body) {
  char page_title[256];
  recomp_runtime_ui_page_title(ui, page_title, sizeof page_title);
  if (wide) {
    const float left = touch ? std::clamp(0.2f * ImGui::GetWindowWidth(), 280.0f, 520.0f) : 190.0f;
    ImGui::BeginChild("##sections", ImVec2(left, body), true, kListPaneFlags);
    draw_sections(ui, theme, m, true);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##items", ImVec2(0, body), true, kListPaneFlags);
    if (ui->folder_path[0]) {
      if (ImGui::SmallButton("< Back")) recomp_runtime_ui_leave_folder(ui);
      ImGui::SameLine();
    }
    ImGui::TextColored(colour(theme, 10), "%s", page_title);
    ImGui::Separator();
    draw_items(ui, theme, m, touch);
    ImGui::EndChild();
    return;
  }
  ImGui::BeginChild("##content", ImVec2(0, body), true, kListPaneFlags);
  if (ui->in_section) {
    if (ImGui::SmallButton("< Back")) {
      if (!recomp_runtime_ui_leave_folder(ui)) recomp_runtime_ui_leave_section(ui);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(page_title);
    ImGui::Separator();
    draw_items(ui, theme, m, touch);
  } else {
    draw_sections(ui, theme, m, false);
  }
  ImGui::EndChild();
}

}  // namespace

void recomp_runtime_ui_render_imgui(RecompRuntimeUi *ui) {
  if (!ui || !ImGui::GetCurrentContext()) return;
  LauncherTheme theme;
  launcher_theme_by_name(&theme, ui->config.theme_name);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float W = display.x, H = display.y;
  if (W <= 0 || H <= 0) return;
  const bool touch = (ui->config.layout_flags & 1) != 0;
  Metrics m = {theme.v[69], theme.v[70], theme.v[71], theme.v[72], theme.v[73], theme.v[74]};
  recomp_runtime_ui_forget_lists(ui);
  s_hits.clear();  // this frame's rectangles only, whoever set the frame up
  if (!ui->open) {
    if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, theme, m);
    return;
  }
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), display,
                                                IM_COL32(0, 0, 0, (int)(255 * ui->backdrop_dim + 0.5f)));
  const float threshold = place_menu_window(W, H, touch, &m);
  const int vars = push_menu_style(theme, m, touch, ui->panel_opacity);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  if (!ui->editing) flags |= ImGuiWindowFlags_NoNav;
  ImGui::Begin("##recomp-runtime-ui", nullptr, flags);
  note_window("##menu-window");
  if (touch) {
    const float target = std::clamp(0.036f * std::min(W, H), 34.0f, 48.0f);
    const float base = ImGui::GetFontSize();
    if (base > 0) ImGui::SetWindowFontScale(std::clamp(target / base, 1.0f, 4.0f));
  }
  const char *title = ui->config.title ? ui->config.title : "Settings";
  ImGui::TextColored(colour(theme, 10), "%s", title);
  if (ui->config.subtitle && ui->config.subtitle[0]) {
    ImGui::SameLine(ImGui::GetWindowWidth() - m.padding - ImGui::CalcTextSize(ui->config.subtitle).x);
    ImGui::TextDisabled("%s", ui->config.subtitle);
  }
  ImGui::Separator();
  const float resume_h = std::max(0.82f * m.row, ImGui::GetFrameHeight());
  const Footer footer = plan_footer(ui, m, touch, resume_h);
  // Below the body: its spacing, the separator with its spacing, the footer.
  const float reserve = 2 * ImGui::GetStyle().ItemSpacing.y + 1 + footer.height;
  const float body = ImGui::GetContentRegionAvail().y - reserve;
  draw_menu_body(ui, theme, m, touch, ImGui::GetWindowWidth() >= threshold, body);
  ImGui::Separator();
  draw_footer(ui, theme, m, footer);
  ImGui::End();
  ImGui::PopStyleColor(kMenuColourCount);
  ImGui::PopStyleVar(vars);
  if (recomp_runtime_ui_toast_visible(ui)) draw_toast(ui, theme, m);
}

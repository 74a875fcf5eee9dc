// The launcher's front end on Dear ImGui 1.86 (its SDL2 and OpenGL3 back
// ends): the context, images and fonts, the frame loop at about 60 frames a
// second with the debug script stepped before each present, and the action.
#include "launcher/launcher_backend.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_capture.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_gl.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_map.h"
#include "launcher/launcher_platform_sdl.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_controls_page.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"

LauncherTexture g_boxart, g_pad, g_pad_analog, g_pad_digital, g_brand, g_about_image, g_wordmark, g_memcard;
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none;
LauncherPadInfo g_pads[kLauncherMaxPads];
int g_pad_count = 0;

namespace {

// Debian's font packages (fonts-lato, fonts-vlgothic, fonts-dejavu-core)
// stand in for a bundled asset file that is missing.
struct FontSlot {
  const char *asset_name;
  const char *system_paths[3];
};
const FontSlot kFonts[4] = {
    {"assets/fonts/LatoLatin-Regular.ttf",
     {"/usr/share/fonts/truetype/lato/Lato-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", nullptr}},
    {"assets/fonts/NotoSansJP-Subset.ttf",
     {"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", nullptr, nullptr}},
    {"assets/fonts/NotoSansSymbols2-Regular.ttf",
     {"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      nullptr}},
    {"assets/fonts/OpenMoji-black-glyf.ttf", {nullptr, nullptr, nullptr}},
};

bool exists(const std::string &p) {
  FILE *f = fopen(p.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

std::string font_path(const FontSlot &slot) {
  std::string a = asset(slot.asset_name);
  if (exists(a)) return a;
  for (const char *s : slot.system_paths)
    if (s && exists(s)) return s;
  return "";
}

LauncherTexture load_img(const char *name) {
  return launcher_texture_load(asset((std::string("assets/img/") + name).c_str()).c_str());
}

bool is_close(const SDL_Event &e, const LauncherPlatform *p) {
  return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                p->window && e.window.windowID == SDL_GetWindowID(p->window));
}

// 1.86's SDL2 back end reads the mouse position from SDL's state, which
// pushed (scripted) events do not move: the last event position is handed
// to Dear ImGui instead, as later versions do from the event queue.
struct MouseTrack {
  bool seen = false;
  float x = 0, y = 0;
};

void track_mouse(const SDL_Event &e, MouseTrack *t) {
  if (e.type == SDL_MOUSEMOTION) {
    t->seen = true;
    t->x = (float)e.motion.x;
    t->y = (float)e.motion.y;
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    t->seen = true;
    t->x = (float)e.button.x;
    t->y = (float)e.button.y;
  }
}

void scale_mouse(SDL_Event *e, float s) {
  if (s == 1.0f || s <= 0) return;
  if (e->type == SDL_MOUSEMOTION) {
    e->motion.x = (Sint32)(e->motion.x / s);
    e->motion.y = (Sint32)(e->motion.y / s);
    e->motion.xrel = (Sint32)(e->motion.xrel / s);
    e->motion.yrel = (Sint32)(e->motion.yrel / s);
  } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
    e->button.x = (Sint32)(e->button.x / s);
    e->button.y = (Sint32)(e->button.y / s);
  }
}

}  // namespace

int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *t) {
  if (!p || !m || !t) return kActionQuit;
  launcher_boot_timing_mark("rui:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  const char *nav_always = getenv("RUR_NAV_ALWAYS");
  const bool nav_visible = nav_always && nav_always[0] == '1';
  g_th = t;
  ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  // The OpenGL3 back end's loader opens libGL and closes it at exit; held
  // here as never unloaded, the driver stays mapped until the process ends
  // (the game's window keeps using it after the launcher).
  static void *s_libgl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NODELETE);
  (void)s_libgl;
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("rui:imgui_gl_ready");

  const LauncherSystemProfile *prof = m->profile;
  g_boxart = load_img("boxart.tga");  // this model names no box art of its own
  g_pad = load_img(prof && prof->pad_image ? prof->pad_image : "pad.tga");
  if (prof && prof->pad_analog_image) g_pad_analog = load_img(prof->pad_analog_image);
  if (prof && prof->pad_digital_image) g_pad_digital = load_img(prof->pad_digital_image);
  if (!prof || !prof->brand_image) g_brand = load_img("brand_mark.tga");
  else if (*prof->brand_image) g_brand = load_img(prof->brand_image);
  if (m->about_image_name && *m->about_image_name) g_about_image = load_img(m->about_image_name);
  if (prof && prof->wordmark_image && *prof->wordmark_image) g_wordmark = load_img(prof->wordmark_image);
  g_verdict_ok = load_img("verdict_ok.tga");
  g_verdict_warn = load_img("verdict_warn.tga");
  g_verdict_bad = load_img("verdict_bad.tga");
  g_verdict_none = load_img("verdict_none.tga");
  g_memcard = load_img("memcard.tga");
  launcher_boot_timing_mark("rui:textures_loaded");
  std::string fonts[4];
  for (int i = 0; i < 4; ++i) fonts[i] = font_path(kFonts[i]);
  launcher_debug_init();
  launcher_capture_clear_pad_nav();
  const char *smoke = SDL_getenv("RUR_SMOKE_FRAMES");
  const int smoke_limit = smoke ? SDL_atoi(smoke) : 0;

  int frames = 0;
  float applied_scale = 0;
  bool presented = false;
  MouseTrack mouse;
  for (;;) {
    if (m->action != kActionNone || p->close_requested) break;
    if (smoke_limit > 0 && ++frames > smoke_limit) {
      p->close_requested = 1;
      break;
    }
    SDL_Event e;
    g_enter_pressed = false;
    if (SDL_WaitEventTimeout(&e, 16)) {
      do {
        scale_mouse(&e, p->content_scale);
        const bool close = is_close(e, p);
        if (close) p->close_requested = 1;
        // While a binding capture waits, no event reaches the pages.
        if (launcher_capture_route_event(m, e, close, g_pads, g_pad_count)) continue;
        track_mouse(e, &mouse);
        if (e.type == SDL_KEYDOWN && !e.key.repeat &&
            (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
          g_enter_pressed = true;
        ImGui_ImplSDL2_ProcessEvent(&e);
      } while (SDL_PollEvent(&e));
    }
    launcher_platform_refresh_metrics(p);
    const float ui_scale = p->display_scale > 0 ? p->display_scale : 1.0f;
    if (ui_scale != applied_scale) {
      apply_scale(t, ui_scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str());
      applied_scale = ui_scale;
      if (!presented) launcher_boot_timing_mark("rui:fonts_built");
    }
    g_pad_count = launcher_input_poll(g_pads, kLauncherMaxPads, m->gyro_enabled != 0);
    launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
    launcher_capture_poll(m, g_pads, g_pad_count);
    ImGui_ImplOpenGL3_NewFrame();
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    // A pad steers the pages only after one of its buttons was pressed, and
    // never while a binding is being captured.
    if (!m->job_running && !launcher_capture_waiting(m) && !controller_automap_running() &&
        launcher_capture_pad_nav_armed())
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    if (p->logical_width > 0 && p->logical_height > 0) {
      io.DisplaySize = ImVec2((float)p->logical_width, (float)p->logical_height);
      io.DisplayFramebufferScale = ImVec2((float)p->pixel_width / p->logical_width,
                                          (float)p->pixel_height / p->logical_height);
    }
    if (mouse.seen) io.MousePos = ImVec2(mouse.x, mouse.y);
    ImGui::NewFrame();
    // 1.86 has no "always show the navigation cursor" option.
    if (nav_visible) GImGui->NavDisableHighlight = false;
    draw_ui(m, t, p->logical_width);
    ImGui::Render();
    if (const LauncherGl *gl = launcher_gl()) {
      gl->glViewport(0, 0, p->pixel_width, p->pixel_height);
      gl->glClearColor(t->window_bg.r, t->window_bg.g, t->window_bg.b, t->window_bg.a);
      gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // After drawing and before presenting, so a shot holds this frame.
    launcher_debug_step(p, m);
    launcher_platform_present(p);
    if (!presented) launcher_boot_timing_mark("rui:first_swap");
    presented = true;
  }
  launcher_boot_timing_mark("rui:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("rui:input_closed");
  for (LauncherTexture *tex : {&g_boxart, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand, &g_about_image,
                               &g_wordmark, &g_memcard, &g_verdict_ok, &g_verdict_warn, &g_verdict_bad,
                               &g_verdict_none})
    launcher_texture_free(tex);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_th = nullptr;
  launcher_boot_timing_mark("rui:backend_closed");
  if (p->close_requested && m->action == kActionNone) m->action = m->opened_in_game ? kActionPlay : kActionQuit;
  p->close_requested = 0;
  return m->action;
}

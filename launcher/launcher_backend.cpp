// The launcher's front end on Dear ImGui 1.86 (its SDL2 and OpenGL3 back
// ends): the context, images and fonts, the frame loop (about 60 frames a
// second while something needs them, asleep in the event wait otherwise:
// launcher_backend_pace.h) with the debug script stepped before each
// present, and the action.
#include "launcher/launcher_backend.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "launcher/binds/launcher_binds_pads.h"
#include "launcher/launcher_backend_pace.h"
#include "launcher/platform/launcher_boot_timing.h"
#include "launcher/model/launcher_capture.h"
#include "launcher/platform/launcher_debug.h"
#include "launcher/launcher_entry.h"
#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_pad_map.h"
#include "launcher/platform/launcher_platform_sdl.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/recomp_moderation.h"
#include "launcher/ui/pages/launcher_dashboard_jobs.h"
#include "launcher/ui/pages/launcher_dashboard_saves.h"
#include "launcher/ui/pages/launcher_controls_page.h"
#include "launcher/ui/launcher_font_cache.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/online/recomp_emoji.h"
#include "launcher/online/launcher_emoji_text.h"
#include "mods/mod_provider.h"


namespace {

// Debian's font packages (fonts-lato, fonts-vlgothic, fonts-dejavu-core)
// stand in for a bundled asset file that is missing.
struct FontSlot {
  // Path handed to asset(); when that file opens, font_path never looks at the system paths.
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

// Tests by opening for reading, so a file that is there but can't be read counts as missing and
// the next candidate is tried.
bool exists(const std::string &p) {
  FILE *f = fopen(p.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// Returns the first candidate that opens, or an empty string when none does; a missing font is not
// an error here.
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

// With both "any" flags set the empty id is ignored, and a popup open at any level of the stack
// matches. The frame loop uses this to hold back launch_commit_check while the player is in the
// middle of a click, an edit or a popup.
bool popup_or_item_busy() {
  return ImGui::IsAnyItemActive() ||
         ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Stands in for draw_ui while the preparation job is active, so the pages can't change the model
// under it. Must be called between ImGui::NewFrame and ImGui::Render.
void draw_preparing(const LauncherModCommitJob &job, const LauncherTheme *t) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  // The 0.5, 0.5 pivot puts the window's own centre on the viewport's centre, which keeps it
  // centred whatever height it gets. The height of 0 in the next call lets Dear ImGui fit it to
  // the content.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  // Begin reads the background colour, so the push has to come before it; the pop right after
  // keeps the colour from reaching anything drawn later.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_colour(t->window_bg));
  ImGui::Begin("Preparing game##launch_commit", nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
  indeterminate_bar(0, 12);
  ImGui::TextWrapped("%s", launcher_i18n_text(job.close_when_done
                                                  ? "Closing when preparation finishes."
                                                  : "Checking and preparing your selected content. Please wait."));
  ImGui::End();
}

// The controller picture: a 32-bit TGA keeps its own alpha, anything else
// gets the colour of its top-left pixel keyed out.
LauncherTexture load_pad_picture(const char *name) {
  const std::string path = asset((std::string("assets/img/") + name).c_str());
  unsigned char header[18];
  bool plain = false;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    // Byte 16 of a TGA header is the bits per pixel. A file that is missing or shorter than the
    // 18-byte header leaves plain false and goes to the colour key loader.
    plain = fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
    fclose(f);
  }
  return plain ? launcher_texture_load(path.c_str()) : launcher_texture_load_colorkey(path.c_str(), 24);
}

// A close event counts only for the launcher's own window, matched by window ID; SDL_QUIT counts
// regardless of window.
bool is_close(const SDL_Event &e, const LauncherPlatform *p) {
  return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                p->window && e.window.windowID == SDL_GetWindowID(p->window));
}

// 1.86's SDL2 back end reads the mouse position from SDL's state, which
// pushed (scripted) events do not move: the last event position is handed
// to Dear ImGui instead, as later versions do from the event queue.
struct MouseTrack {
  // Until a mouse event has come, the loop leaves the position set by the SDL2 back end alone, so
  // the zeros below are never used as a real position.
  bool seen = false;
  float x = 0, y = 0;
};

// Expects an event that scale_mouse has already converted, because the stored position goes
// straight into io.MousePos, which shares its units with io.DisplaySize. Button events update it
// too, so a scripted click without a motion before it still lands in the right place.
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

// Divides window coordinates by the content scale, in place. At a scale of 1.5 an x of 300 becomes
// 200. The casts cut towards zero, so 301 also gives 200, and a relative motion of 1 becomes 0. A
// scale of 1, zero or less leaves the event as it came.
void scale_mouse(SDL_Event *e, float s) {
  if (s == 1.0f || s <= 0) return;
#if SDL_VERSION_ATLEAST(2, 26, 0)
  // The wheel event carries a mouse position only from SDL 2.26 on, hence the version guard.
  if (e->type == SDL_MOUSEWHEEL) {
    e->wheel.mouseX = (Sint32)(e->wheel.mouseX / s);
    e->wheel.mouseY = (Sint32)(e->wheel.mouseY / s);
  }
#endif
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

// The images a run's frames show, loaded once when the loop starts.
void load_frame_images(LauncherFrame *f, const LauncherModel *m) {
  // May be null: each use below checks it, and the pad and brand pictures then take their default
  // files.
  const LauncherSystemProfile *prof = m->profile;
  f->boxart = launcher_texture_load(launcher_boxart_file(m).c_str());
  f->pad = load_pad_picture(prof && prof->pad_image && *prof->pad_image ? prof->pad_image : "pad.tga");
  if (prof && prof->pad_analog_image) f->pad_analog = load_img(prof->pad_analog_image);
  if (prof && prof->pad_digital_image) f->pad_digital = load_img(prof->pad_digital_image);
  // Three cases: a null brand_image loads the default mark, an empty string loads none, and a name
  // loads that file.
  if (!prof || !prof->brand_image) f->brand = load_img("brand_mark.tga");
  else if (*prof->brand_image) f->brand = load_img(prof->brand_image);
  if (m->host.about_image && *m->host.about_image) f->about_image = load_img(m->host.about_image);
  if (prof && prof->wordmark_image && *prof->wordmark_image) f->wordmark = load_img(prof->wordmark_image);
  // Loaded only when the model has pak ports. Otherwise these entries keep their initial state,
  // and free_frame_images still passes them on.
  if (launcher_model_pak_ports(m) > 0) {
    for (int i = 0; i < 5; ++i) f->cart[i] = load_img(kCartFiles[i]);
    f->tpak = load_img("tpak_empty.tga");
  }
  f->verdict_ok = load_img("verdict_ok.tga");
  f->verdict_warn = load_img("verdict_warn.tga");
  f->verdict_bad = load_img("verdict_bad.tga");
  f->verdict_none = load_img("verdict_none.tga");
  f->memcard = load_img("memcard.tga");
}

// Must list each texture that load_frame_images can fill; one added there and not here is not
// released. It runs before the OpenGL3 back end shuts down, while the GL context is still in
// place.
void free_frame_images(LauncherFrame *f) {
  for (LauncherTexture *tex :
       {&f->boxart, &f->pad, &f->pad_analog, &f->pad_digital, &f->brand, &f->about_image,
        &f->wordmark, &f->memcard, &f->verdict_ok, &f->verdict_warn, &f->verdict_bad,
        &f->verdict_none, &f->tpak, &f->cart[0], &f->cart[1], &f->cart[2], &f->cart[3], &f->cart[4]})
    launcher_texture_free(tex);
}

}  // namespace

void launcher_font_paths(std::string out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = font_path(kFonts[i]);
}

// A null model, a null path and an empty path all give the default asset. The model's path is
// returned without going through asset().
std::string launcher_boxart_file(const LauncherModel *m) {
  if (m && m->boxart_path && *m->boxart_path) return m->boxart_path;
  return asset("assets/img/boxart.tga");
}

// Takes getenv's result directly, so null (variable unset) is accepted. "1" and "10" give true;
// "true" and an empty value give false.
bool launcher_nav_always(const char *value) { return value && value[0] == '1'; }

// The job is tested before the model, so an active job counts as busy even with a null model.
bool launcher_pace_model_busy(const LauncherModel *m, const LauncherModCommitJob *job) {
  if (job && job->active) return true;
  if (!m) return false;
  if (m->job_running || m->capture_active || m->hotkey_capture || m->camera_capture || m->assist_capture ||
      launcher_capture_waiting(m) || controller_automap_running())
    return true;
  return m->view == kViewNetplay || m->view == kViewLobby || m->view == kViewNetplayMode || m->view == kViewSignIn;
}

// Pad navigation needs all of these at once: no preparation job, no model job, no capture or
// automatic mapping, and the armed state that a controller button press sets in the frame loop.
// Without the capture test, the press meant as a new binding could also move the cursor. A null
// model counts as having no job and no capture.
bool launcher_pad_nav_enabled(const LauncherModel *m, const LauncherModCommitJob *commit) {
  const bool job = commit && commit->active;
  const bool capture = m && (m->capture_active || m->hotkey_capture || m->camera_capture || m->assist_capture ||
                             launcher_capture_waiting(m));
  const bool prep_job = m && m->job_running;
  return !job && !prep_job && !capture && !controller_automap_running() && launcher_capture_pad_nav_armed();
}

// Runs the launcher until an action is chosen or the window is closed, then tears down what it set
// up and returns the action. Each pass waits for events, polls the pads, builds one Dear ImGui
// frame, and presents it if the pace asks for that. The platform's window and GL context must
// already exist; a null argument returns kActionQuit before anything is created.
int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *t) {
  if (!p || !m || !t) return kActionQuit;
  // Lives on this stack while its worker thread uses it, so the function may not return before
  // that thread is joined, which happens at the very end.
  LauncherModCommitJob job;
  // The loop's record of each frame for the pages.
  LauncherFrame frame;
  frame.job = &job;
  launcher_boot_timing_mark("rui:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // A null name turns off Dear ImGui's own settings file, so window positions are neither read nor
  // written.
  io.IniFilename = nullptr;
  launcher_capture_clear_pad_nav();
  controller_automap_stop();
  const bool nav_visible = launcher_nav_always(getenv("RUR_NAV_ALWAYS"));
  // The interface code reads the theme through this global. It is set before any drawing and
  // cleared once the context is gone.
  g_th = t;
  ImGui_ImplSDL2_InitForOpenGL(p->window, p->gl_context);
  // The OpenGL3 back end's loader opens libGL and closes it at exit; held
  // here as never unloaded, the driver stays mapped until the process ends
  // (the game's window keeps using it after the launcher).
  static void *s_libgl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NODELETE);
  (void)s_libgl;
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("rui:imgui_gl_ready");

  load_frame_images(&frame, m);
  if (!recomp_emoji_flags_load(asset("assets/img/flags.png").c_str()))
    fprintf(stderr, "[rui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
  launcher_boot_timing_mark("rui:textures_loaded");
  std::string fonts[4];
  // Resolved once per run: later atlas rebuilds reuse these paths and don't search the disk again.
  launcher_font_paths(fonts);
  launcher_debug_init();
  recomp_moderation_load(asset("").c_str());
  launcher_capture_clear_pad_nav();
  const char *smoke = SDL_getenv("RUR_SMOKE_FRAMES");
  // Zero, from an unset or non-numeric variable, means no frame limit.
  const int smoke_limit = smoke ? SDL_atoi(smoke) : 0;

  int frames = 0;
  // ui_scale is always above zero, so starting at 0 makes the first pass build the fonts.
  float applied_scale = 0;
  bool presented = false;
  MouseTrack mouse;
  LauncherPace pace;
  const LauncherPaceIo pace_io = launcher_pace_sdl_io();
  for (;;) {
    // The acquire load keeps launch_commit_collect's reads of the job's results from moving ahead
    // of the check. A false return from collect means the launcher goes on running.
    if (job.active && job.done.load(std::memory_order_acquire) &&
        launch_commit_collect(&job, m, &p->close_requested))
      break;
    // A preparation job keeps the window open: closing is refused with a message.
    if (p->close_requested && m->action == kActionNone && launcher_job_refuse_close(m)) p->close_requested = 0;
    // An active job blocks this exit, so an action or a close request waits until the job has been
    // collected.
    if (!job.active && (m->action != kActionNone || p->close_requested)) break;
    // With a limit of 3, passes 1 to 3 run and the fourth ends the loop. If a job is active then,
    // it is only told to close when done, and frames go on until it finishes.
    if (smoke_limit > 0 && ++frames > smoke_limit) {
      if (!job.active) {
        p->close_requested = 1;
        break;
      }
      job.close_when_done = true;
    }
    // These flags describe one frame's events, so they are cleared before the wait whose callback
    // sets them; clearing them later would lose the presses.
    frame.enter_pressed = false;
    frame.focus_key_pressed = false;
    frame.back_pressed = false;
    frame.tab_pressed = frame.tab_backward = false;
    // The first frame is drawn at once; later ones when the pace says.
    launcher_pace_wait(&pace, pace_io, [&](SDL_Event &e) {
      // Comes first, so that the capture, the mouse tracking and Dear ImGui all see the same
      // converted coordinates.
      scale_mouse(&e, p->content_scale);
      if (!job.active) {
        const bool close = is_close(e, p);
        // Recorded before routing, because a waiting capture may take the event and return early,
        // and the close would then be lost.
        if (close) p->close_requested = 1;
        // While a binding capture waits, no event reaches the pages.
        if (launcher_capture_route_event(m, e, close, frame.pads, frame.pad_count)) return;
      }
      // Comes after the capture routing, so events a capture takes don't move the pointer.
      track_mouse(e, &mouse);
      // During a job only Dear ImGui gets the event, and the page flags stay clear. A close is
      // turned into close_when_done, because the job must finish first.
      if (job.active) {
        if (is_close(e, p)) job.close_when_done = true;
        ImGui_ImplSDL2_ProcessEvent(&e);
        return;
      }
      if (is_close(e, p)) p->close_requested = 1;
      if (e.type == SDL_CONTROLLERBUTTONDOWN) launcher_capture_arm_pad_nav();
      if (e.type == SDL_KEYDOWN && !e.key.repeat &&
          (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER))
        frame.enter_pressed = true;
      if (e.type == SDL_KEYDOWN && !e.key.repeat &&
          (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE))
        frame.back_pressed = true;
      // Unlike Enter, Escape and Backspace above, Tab accepts key repeats, so holding it keeps
      // moving the focus.
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_TAB) {
        frame.tab_pressed = true;
        frame.tab_backward = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      }
      // The footer's focus keys: the pad's right face button, Start, and
      // Backspace.
      if ((e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_BACKSPACE) ||
          (e.type == SDL_CONTROLLERBUTTONDOWN &&
           (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_START)))
        frame.focus_key_pressed = true;
      ImGui_ImplSDL2_ProcessEvent(&e);
    });
    // Read after the events, so a resize or a move to another display already counts for this
    // frame.
    launcher_platform_refresh_metrics(p);
    const float ui_scale = p->display_scale > 0 ? p->display_scale : 1.0f;
    bool fonts_rebuilt = false;
    // Has to happen before ImGui::NewFrame, which locks the font atlas until the frame ends.
    if (ui_scale != applied_scale || emoji_cache().atlas_dirty || launcher_font_rebuild_wanted()) {
      apply_scale(t, ui_scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str());
      applied_scale = ui_scale;
      fonts_rebuilt = true;
      if (!presented) launcher_boot_timing_mark("rui:fonts_built");
    }
    if (!job.active) {
      // Polled once per pass, and the capture below works on this same list. While a job is active
      // the poll is skipped and the last list stays.
      frame.pad_count = launcher_input_poll(frame.pads, kLauncherMaxPads, m->gyro_enabled != 0);
      launcher_binds_hydrate_snes_pad_names(m, frame.pads, frame.pad_count);
      launcher_binds_sync_psx_pad_sources(m, frame.pads, frame.pad_count);
      launcher_capture_poll(m, frame.pads, frame.pad_count);
    }
    ImGui_ImplOpenGL3_NewFrame();
    // Cleared and decided anew each frame, before ImGui::NewFrame reads it, so a capture or job
    // that has just begun takes effect at once.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    if (launcher_pad_nav_enabled(m, &job)) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    launcher_route_enter(frame);
    // Replaces the sizes ImGui_ImplSDL2_NewFrame has just set, so it must stand between that call
    // and ImGui::NewFrame. For example, 2560 pixels over a logical width of 1280 give a
    // framebuffer scale of 2. The test for positive sizes also prevents a division by zero.
    if (p->logical_width > 0 && p->logical_height > 0) {
      const bool minimised = p->window && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED);
      io.DisplaySize = minimised ? ImVec2(0, 0) : ImVec2((float)p->logical_width, (float)p->logical_height);
      io.DisplayFramebufferScale = ImVec2((float)p->pixel_width / p->logical_width,
                                          (float)p->pixel_height / p->logical_height);
    }
    // Also has to follow the back end's NewFrame, which would otherwise overwrite it.
    if (mouse.seen) io.MousePos = ImVec2(mouse.x, mouse.y);
    launcher_nav_prefer_nearest();
    ImGui::NewFrame();
    if (!job.active) launcher_route_tab(frame);
    // 1.86 has no "always show the navigation cursor" option.
    if (nav_visible) GImGui->NavDisableHighlight = false;
    if (job.active) draw_preparing(job, t);
    else {
      frame.page_width = p->logical_width;
      draw_ui(m, t, &frame);
    }
    ImGui::Render();
    bool armed = false;
    // A new job is armed only from a quiet state: a ROM is loaded, no action, close or other job
    // is pending, no online page is open, and no popup or item is in use.
    if (!job.active && m->action == kActionNone && !p->close_requested && m->rom_loaded && !m->job_running &&
        m->view != kViewNetplay && m->view != kViewLobby && m->view != kViewNetplayMode && m->view != kViewSignIn &&
        !popup_or_item_busy())
      armed = launch_commit_check(&job, m);
    // Started only after ImGui::Render, when the pages have finished with the model for this
    // frame.
    if (job.active && (job.start_requested || armed)) {
      if (p->close_requested) job.close_when_done = true;
      launch_commit_start(&job);
    }
    // A frame that needed a glyph the atlas left out is not shown: the next
    // one is drawn with the Japanese glyphs.
    if (launcher_font_marker_drawn(ImGui::GetDrawData())) {
      // Makes the next wait return at once. The continue skips launcher_pace_drawn, so the
      // discarded picture is never recorded as built or shown.
      launcher_pace_redraw(&pace);
      continue;
    }
    LauncherPaceFrame paced;
    paced.busy = launcher_pace_model_busy(m, &job) || launcher_debug_active() || smoke_limit > 0 ||
                 launcher_pace_ui_held();
    // A held stick or button sends no new events, so the pads are asked directly. The loop stops
    // at the first pad in use and is skipped when the frame is busy anyway.
    for (int i = 0; i < frame.pad_count && !paced.busy; ++i)
      if (!launcher_input_gamepad_at_rest(frame.pads[i].id)) paced.busy = true;
    paced.forced = fonts_rebuilt;
    paced.picture = launcher_picture_hash(ImGui::GetDrawData());
    paced.due_ms = launcher_pace_ui_due_ms();
    const bool show = launcher_pace_show(&pace, paced);
    // An idle look with an unchanged picture skips the drawing, the debug step and the present. A
    // running debug script sets paced.busy, so its frames always get here.
    if (show) {
      if (const LauncherGl *gl = launcher_gl()) {
        // The viewport is in pixels, not in the logical units the interface is laid out in; on a
        // scaled display the two differ.
        gl->glViewport(0, 0, p->pixel_width, p->pixel_height);
        gl->glClearColor(t->window_bg.r, t->window_bg.g, t->window_bg.b, t->window_bg.a);
        gl->glClear(GL_COLOR_BUFFER_BIT);
      }
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      // After drawing and before presenting, so a shot holds this frame.
      if (job.active) {
        if (launcher_debug_step_pending(p)) job.close_when_done = true;
      } else {
        launcher_debug_step(p, m);
      }
      launcher_platform_present(p);
      if (!presented) launcher_boot_timing_mark("rui:first_swap");
      presented = true;
    }
    // Runs for shown and skipped frames alike. The clock is read after presenting, so the delay
    // counts from the end of the frame's work: at 1000 ms the next frame is due at 1016 at full
    // pace, or at 1250 when idle, unless a caret or tooltip is due sooner.
    launcher_pace_drawn(&pace, pace_io.now_ms(pace_io.ctx), paced, show);
  }
  launcher_boot_timing_mark("rui:action_requested");
  launcher_files_end();  // a running job is waited for; an open browser is closed
  launcher_input_shutdown();
  launcher_boot_timing_mark("rui:input_closed");
  // The order matters from here: textures go first, then the two back ends, then the context they
  // keep their data in.
  free_frame_images(&frame);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_th = nullptr;
  launcher_boot_timing_mark("rui:backend_closed");
  // Applies only when no action was chosen; a Play or Relaunch already set wins over a close
  // request.
  if (p->close_requested && m->action == kActionNone) {
    if (m->opened_in_game) launch_commit_close_in_game(m);
    else m->action = kActionQuit;
  }
  // After the close rule, so a game resumed by closing the in-game launcher
  // also gets every gamepad player's pad and stored profile (the pad list is
  // the last poll's, kept past the pads' closing).
  if (m->action == kActionPlay || m->action == kActionRelaunch) launcher_binds_prepare_psx_launch(m, frame.pads, frame.pad_count);
  // Cleared so the caller gets the platform back without a stale close request.
  p->close_requested = 0;
  // Destroying a std::thread that is still joinable ends the process, so the join must come before
  // job goes out of scope.
  if (job.thread.joinable()) job.thread.join();
  return m->action;
}

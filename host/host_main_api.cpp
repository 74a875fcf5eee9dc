// The desktop API offered to titles and to the host's own modules: the
// environment lookup, frame size, seats, clock reset request, widescreen
// switch, MkDir and GameReset, the host's clock and display
// rate, with the process-wide host state that start-up fills in and the run
// record (DesktopRun) that only its desktop_run_set_* functions change.
#include <SDL.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/desktop_api.h"
#include "host/frame_blend.h"
#include "host/sdl_compat.h"
#include "host/config_file.h"

const DesktopGameDescriptor *g_game = nullptr;
int g_snes_width = 256;
int g_snes_height = 224;
double g_simulation_hz = 60.098811862;
bool g_reset_clock = false;
uint32_t g_win_flags = SDL_WINDOW_RESIZABLE;
uint8_t g_current_window_scale = 2;
int g_ws_extra = 0;
bool g_ws_active = false;
int g_ppu_render_flags = 0;
// Defined beside the reset that clears it: linking the reset must not need
// the presenter's object file (and everything the presenter draws).
RecompFrameBlend *g_blend;
uint32_t g_blend_frame = 0;

static DesktopRun s_run;

const DesktopRun &desktop_run() { return s_run; }

void desktop_run_set_program_path(const char *path) { s_run.g_program_path = path; }

void desktop_run_set_config_file(const char *path) { s_run.g_active_config_file = path; }

void desktop_run_set_rom_path(const char *path) { s_run.g_rom_path = path; }

void desktop_run_set_rom_identity(const uint8_t sha256[32], uint32_t crc32) {
  memcpy(s_run.g_rom_sha256, sha256, sizeof s_run.g_rom_sha256);
  s_run.g_rom_crc32 = crc32;
  s_run.g_rom_identity_ok = true;
}

void desktop_run_clear_rom_identity() { s_run.g_rom_identity_ok = false; }

void desktop_run_set_mods(const char *mods_root) {
  s_run.g_mods_ready = mods_root != nullptr;
  if (mods_root)
    snprintf(s_run.g_mod_state_path, sizeof s_run.g_mod_state_path, "%s/state.toml", mods_root);
  else
    s_run.g_mod_state_path[0] = 0;
}

void desktop_run_set_launcher_title(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(s_run.g_launcher_title, sizeof s_run.g_launcher_title, format, ap);
  va_end(ap);
}

void desktop_run_set_relaunch(const DesktopRelaunchRequest &request) { s_run.g_relaunch = request; }

const char *HostGetenv(const char *name) {
  if (!name) return nullptr;
  char key[96];
  snprintf(key, sizeof key, "TARVEX_%s", name);  // a long name is cut to fit
  const char *v = getenv(key);
  if (v && *v) return v;
  const char *prefix = g_game ? g_game->env_prefix : nullptr;
  if (prefix && *prefix) {
    snprintf(key, sizeof key, "%s_%s", prefix, name);
    v = getenv(key);
    if (v && *v) return v;
  }
  return nullptr;
}

double HostNowSeconds() {
  return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency();
}

double HostDisplayRate() {
  const int hz = SdlWindowRefreshRate(g_window);
  return hz > 0 ? (double)hz : 60.0;
}

int HostPlayerSeats() {
  const int n = g_game ? g_game->players : 2;
  return n < 2 ? 2 : (n > 8 ? 8 : n);
}

int32_t tarvex_desktop_frame_width() { return g_snes_width > 0 ? g_snes_width : 256; }

int32_t tarvex_desktop_frame_height() { return g_snes_height > 0 ? g_snes_height : 224; }

void tarvex_desktop_request_clock_reset() { g_reset_clock = true; }

// Writes that one key; the rest of the file stays as the player left it.
void tarvex_desktop_set_widescreen(int32_t on) {
  const HostConfig before = g_config;
  g_config.Widescreen = on != 0;
  WriteConfigChanges(s_run.g_active_config_file, before);
}

int MkDir(const char *path) {
  if (!path || !*path) return -1;
  return mkdir(path, 0777) == 0 ? 0 : -1;
}

void GameReset() {
  if (g_game && g_game->reset_hook) g_game->reset_hook();
  recomp_frame_blend_reset(g_blend);
  g_blend_frame = 0;
  g_reset_clock = true;
}

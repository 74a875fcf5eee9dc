// tarvex_desktop_main: the whole desktop program. Start-up runs in a fixed
// order (descriptor, crash hooks, command line, configuration, mods, launcher
// or ROM resolution, SDL, ROM load, window, presenter, audio, saves), then the
// main loop, then shut-down, which undoes what start-up made on every path.
// Main thread only.
//
// Sections, in file order: run directory, configuration file and ROM identity;
// start-up checks and settings; start-up steps: report, command line,
// configuration, mods, ROM, SDL, window, audio, saves; the run and shut-down.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/apu_lock.h"
#include "host/audio_stream.h"
#include "host/desktop_api.h"
#include "host/frame_blend.h"
#include "host/gl_presenter.h"
#include "host/host_clock.h"
#include "host/host_main_internal.h"
#include "host/host_mods.h"
#include "host/input.h"
#include "host/launcher_handover.h"
#include "host/host_relaunch.h"
#include "host/run_record.h"
#include "host/savestate_modal.h"

#include "host/runtime_menu.h"
#include "host/sdl_compat.h"
#include "host/sdl_presenter.h"
#include "host/test_script.h"
#include "host/rewind_host.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "host/text_scan.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/sha256.h"
#include "platform/stale_temps.h"
#include "runtime/apu_pacing.h"
#include "runtime/program_module.h"
#include "runtime/tier2_capture.h"
#include "services/common_rtl.h"
#include "services/framedump.h"
#include "snes/video/color_lut.h"
#include "services/host_args.h"
#include "services/host_paths.h"
#include "services/host_report.h"
#include "services/keybinds.h"
#include "services/launcher_picker.h"
#include "services/message_box.h"
#include "services/rom_image_verify.h"
#include "services/osd.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "services/snapshot.h"
#include "snes/msu1.h"
#include "snes/rom_loader.h"
#include "snes/snes.h"

namespace {

constexpr double kDefaultSimulationHz = 60.098811862;

char s_stdout_buf[4096];
char s_stderr_buf[4096];
char s_rom_path[1024];
bool s_rom_cacheable;  // rom.cfg takes the path once the ROM has loaded
char s_wrong_rom[512];  // the Wrong ROM text of a ROM played in spite of it, told once it loads
HostArgs s_args;

// ---- run directory, configuration file and ROM identity --------------------

// The program's own file, absolute. Argument 0 may be a path relative to the
// working directory the program started in, which anchoring has left, so
// files beside the program are found from this instead.
const char *program_file() {
  static char s_exe[PATH_MAX];
  if (tarvex_exe_path(s_exe, sizeof s_exe)) return s_exe;
  return desktop_run().g_program_path;
}

// A regular file that opens for reading (a pipe or device in its place does
// not count, and is never waited on).
bool file_opens(const char *path) {
  FILE *f = platform_fopen_regular(path);
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

// The expected identity: 64 and 8 hexadecimal digits, or nothing.
void HostParseRomIdentity(const DesktopGameDescriptor *game) {
  desktop_run_clear_rom_identity();
  const char *sha = game->rom_sha256, *crc = game->rom_crc32;
  if (!sha || !crc || strlen(sha) != 64 || strlen(crc) != 8) return;
  uint8_t digest[32], crc_bytes[4];
  if (!DecodeHexBytes(sha, 32, digest) || !DecodeHexBytes(crc, 4, crc_bytes)) return;
  const uint32_t value = (uint32_t)crc_bytes[0] << 24 | (uint32_t)crc_bytes[1] << 16 |
                         (uint32_t)crc_bytes[2] << 8 | crc_bytes[3];
  desktop_run_set_rom_identity(digest, value);
}

// Looks for config.ini in the working directory and up to two parents; a hit
// in a parent becomes the working directory.
void HostSearchConfigUpward() {
  char dir[PATH_MAX];
  if (!getcwd(dir, sizeof dir)) return;
  for (int level = 0; level < 3; level++) {
    char path[PATH_MAX + 16];
    snprintf(path, sizeof path, "%s/config.ini", dir);
    if (file_opens(path)) {
      if (level > 0) {
        printf("Found config.ini in %s\n", dir);
        if (chdir(dir) != 0) fprintf(stderr, "Warning: could not chdir to %s\n", dir);
      }
      return;
    }
    char *slash = strrchr(dir, '/');
    if (!slash) return;
    if (slash == dir) {
      if (dir[1] == 0) return;  // already at the root
      dir[1] = 0;
    } else {
      *slash = 0;
    }
  }
}

namespace {

void generate_default_config(const DesktopGameDescriptor *game) {
  char composed[2174];
  const char *text = nullptr;  // the built-in text
  if (game->default_config) {
    text = game->default_config;
  } else if (game->save_state_menu) {
    if (ConfigComposeStateMenuDefaultText(composed, sizeof composed) > 0) text = composed;
  }
  int r = ConfigGenerateDefaultFile("config.ini", text);
  if (r == 1) {
    printf("[config.ini] Generated config.ini in the anchored directory\n");
    return;
  }
  if (r == 0) return;
  // The working directory would not take it: beside the program instead.
  const char *program = program_file();
  const char *cut = program ? strrchr(program, '/') : nullptr;
  if (!cut) return;
  const size_t dir_len = (size_t)(cut - program);
  if (dir_len == 0 || dir_len >= 1012) return;
  char dir[1012];
  memcpy(dir, program, dir_len);
  dir[dir_len] = 0;
  char path[1024];
  snprintf(path, sizeof path, "%s/config.ini", dir);
  if (ConfigGenerateDefaultFile(path, text) >= 0) {
    printf("[config.ini] Generated %s\n", path);
    if (chdir(dir) != 0) fprintf(stderr, "Warning: could not chdir to %s\n", dir);
  } else {
    fprintf(stderr, "Warning: could not write default config.ini to %s\n", dir);
  }
}

// ---- start-up checks and settings ------------------------------------------

// Which of the probed keys yields each host command.
void keymap_probe() {
  static const int kCommands[] = {kKeys_VolumeUp, kKeys_VolumeDown, kKeys_SaveStateMenu,
                                  kKeys_Rewind,   kKeys_Screenshot, kKeys_DisplayPerf,
                                  kKeys_Pause,    kKeys_Reset,      kKeys_OpenLauncher};
  static const SDL_Keycode kKeys[] = {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_F11, SDLK_F12, SDLK_f, SDLK_p,
                                      SDLK_EQUALS,  SDLK_MINUS,    SDLK_F7,  SDLK_F8,  SDLK_r, SDLK_l};
  static const struct {
    const char *prefix;
    uint32_t mods;
  } kMods[] = {{"", 0}, {"Shift+", KMOD_SHIFT}, {"Ctrl+", KMOD_CTRL}};
  for (int id : kCommands) {
    char found[64] = "";
    for (SDL_Keycode key : kKeys)
      for (const auto &m : kMods)
        if (FindCmdForSdlKey(key, m.mods) == id) snprintf(found, sizeof found, "%s%s", m.prefix, SDL_GetKeyName(key));
    fprintf(stderr, "[keymap] %s = %s\n", KeyRowName(id), found[0] ? found : "(unbound among the probed keys)");
  }
}

// TARVEX_DEBUG_PORT is only checked: nothing listens on it.
void check_debug_port() {
  const char *v = env_switch_text(kEnvDebugPort);
  if (!v || !*v) return;
  char *end = nullptr;
  errno = 0;
  long port = strtol(v, &end, 0);
  if (*end || errno == ERANGE || port < 1 || port > 65535)
    fprintf(stderr, "[main] Ignoring invalid TARVEX_DEBUG_PORT='%s'\n", v);
}

void load_controller_db() {
  char *base = SDL_GetBasePath();
  char path[1200];
  if (base) {
    snprintf(path, sizeof path, "%sassets/gamecontrollerdb.txt", base);
    SDL_free(base);
    int n = SDL_AddGamepadMappingsFromFile(path);
    if (n > 0) host_report_breadcrumb("controller database: %d mappings from %s", n, path);
  }
  int n = SDL_AddGamepadMappingsFromFile("gamecontrollerdb.txt");
  if (n > 0) host_report_breadcrumb("controller database: %d mappings from %s", n, "gamecontrollerdb.txt");
}

// --config's file names the run's directory: the directory that holds it.
void enter_config_dir(const char *config_path) {
  char dir[PATH_MAX];
  if (strlen(config_path) >= sizeof dir) {
    fprintf(stderr, "Warning: could not chdir to the directory of %s\n", config_path);
    return;
  }
  strcpy(dir, config_path);
  char *slash = strrchr(dir, '/');
  if (!slash) return;  // a bare name: it is in the working directory already
  slash[slash == dir ? 1 : 0] = 0;
  if (chdir(dir) != 0) {
    fprintf(stderr, "Warning: could not chdir to %s\n", dir);
    return;
  }
  host_report_breadcrumb("run directory: %s (that of --config)", dir);
}

// Files named later (key binds, rom.cfg, the mods root) are placed from the
// working directory as it is now, whatever it becomes afterwards.
void keep_run_dir() {
  char run_dir[PATH_MAX];
  tarvex_run_dir_set(getcwd(run_dir, sizeof run_dir));
}

// The temporary files that writers of an earlier run, ended by a kill or a
// crash, left beside the player's files in the run's directory, the saves
// folders and the mods root (and beside a file one of them links to), with
// one line on what went. A running writer's files stay: a second instance
// may be writing.
void remove_stale_temps() {
  std::vector<std::string> dirs = {".", RtlSaveRoot()};
  if (RtlQuickSaveRoot()[0]) dirs.push_back(RtlQuickSaveRoot());
  char mods_root[1024];
  if (tarvex_run_file_path("mods/preloaded", mods_root, sizeof mods_root)) dirs.push_back(mods_root);
  PlatformStaleTemps sweep;
  platform_remove_stale_temps_in(dirs, &sweep);
  const std::string line = platform_stale_temps_summary(sweep);
  if (line.empty()) return;
  fprintf(stderr, "%s\n", printable(line).c_str());
  fflush(stderr);
}

}  // namespace

void HostSettleRunDirectory(const DesktopGameDescriptor *game, const char *config_path) {
  if (config_path) {
    enter_config_dir(config_path);
    keep_run_dir();
    remove_stale_temps();
    return;
  }
  const int anchored = tarvex_anchor_to_exe_dir();
  if (!anchored) HostSearchConfigUpward();
  keep_run_dir();
  // Before the default file is written, and again where that moved the run
  // beside the program.
  remove_stale_temps();
  if (!file_opens("config.ini")) {
    char before[PATH_MAX], after[PATH_MAX];
    const bool had = getcwd(before, sizeof before) != nullptr;
    generate_default_config(game);
    if (had && getcwd(after, sizeof after) && strcmp(before, after) != 0) {
      keep_run_dir();
      remove_stale_temps();
    }
  }
  char cwd[PATH_MAX];
  host_report_breadcrumb("config dir anchored: %s (exe-dir anchor: %s)", getcwd(cwd, sizeof cwd) ? cwd : "(unknown)",
                         anchored ? "ok" : "declined");
}

void HostStartWindowSize(const DesktopGameDescriptor *game, int *out_w, int *out_h) {
  if (g_config.WindowSize.width != 0 && g_config.WindowSize.height != 0) {
    *out_w = g_config.WindowSize.width;
    *out_h = g_config.WindowSize.height;
    return;
  }
  // The size the scale steps of the window use.
  int w = 0, h = 0;
  WindowBaseSizeFor(game, g_snes_width, &w, &h);
  *out_w = g_current_window_scale * w;
  *out_h = g_current_window_scale * h;
}

namespace {

const char *driver_or_none(const char *name) { return name ? name : "(none)"; }

bool is_power_of_two(unsigned v) { return v && !(v & (v - 1)); }

}  // namespace

// The ranges come from the key table; the file keeps what the player wrote.
void HostClampStartupSettings() {
  g_config.AudioFreq = (uint16_t)ConfigKeyLimit(&g_config.AudioFreq, g_config.AudioFreq);
  g_config.AudioChannels = (uint8_t)ConfigKeyLimit(&g_config.AudioChannels, g_config.AudioChannels);
  if (!is_power_of_two(g_config.AudioSamples)) g_config.AudioSamples = 2048;
  g_current_window_scale =
      g_config.WindowScale == 0 ? 2 : ConfigKeyLimit(&g_config.WindowScale, g_config.WindowScale);
}

namespace {

constexpr int kGoOn = -1;  // a start-up step's result: carry on

// What start-up has made so far. Shut-down undoes exactly that, whichever
// step ended start-up.
struct Session {
  const DesktopGameDescriptor *game = nullptr;
  uint8_t *rom = nullptr;  // the ROM file's bytes
  bool sdl_up = false;
  bool presenter_ready = false;  // g_renderer_funcs holds the presenter
  bool lock_up = false;          // the APU lock, and with it the audio stream
  int win_w = 0, win_h = 0;
  int audio_rate = 0;            // 0 with audio off
};

// Names, frame size and rate from the descriptor.
void keep_descriptor(const DesktopGameDescriptor *game) {
  g_game = game;
  if (game->window_title && *game->window_title)
    HostSetWindowTitle("%s", game->window_title);
  else
    HostSetWindowTitle("%s (Recompiled)", game->display_name);
  if (game->launcher_title && *game->launcher_title)
    desktop_run_set_launcher_title("%s", game->launcher_title);
  else
    desktop_run_set_launcher_title("%s \xE2\x80\x94 Launcher", game->display_name);
  g_snes_width = game->frame_width > 0 ? game->frame_width : 256;
  g_snes_height = game->frame_height > 0 ? game->frame_height : 224;
  g_simulation_hz = game->simulation_hz > 0 ? game->simulation_hz : kDefaultSimulationHz;
}

// ---- start-up steps: report, command line, configuration, mods, ROM, SDL, window, audio, saves ---

// The switches (read once, here), crash hooks, buffered output, the host
// report.
void start_report(const DesktopGameDescriptor *game) {
  env_switches_read_all();
  host_install_crash_hooks();
  setvbuf(stdout, s_stdout_buf, _IOFBF, sizeof s_stdout_buf);
  setvbuf(stderr, s_stderr_buf, _IOFBF, sizeof s_stderr_buf);
  host_report_init(game->display_name, game->version ? game->version : "dev");
}

// The options into s_args; argument 0 is dropped from the vector.
int read_command_line(int *argc, char ***argv) {
  desktop_run_set_program_path(*argc >= 1 ? (*argv)[0] : nullptr);
  char rom_refusal[160];
  int code = tarvex_host_args_startup(argc, argv, &s_args, rom_refusal, sizeof rom_refusal);
  if (code < 0 || rom_refusal[0]) {
    // From here a failure that ends the start is shown in a box on a
    // desktop run; a run that a script drives (--script, or the launcher's
    // debug script) opens none.
    message_box_set_scripted(s_args.script_path != nullptr || getenv("RUR_SCRIPT") != nullptr);
    message_box_set_desktop_run(true);
  }
  if (code >= 0) {
    // A command line refused (or --help) is a terminal user's: standard
    // error is the whole answer. A ROM path too long to keep is the
    // exception: the ROM may be a file manager's, for a player.
    if (rom_refusal[0]) ShowRefusal(rom_refusal);
    post_mortem_no_report_at_exit();
    return code;
  }
  if (*argc >= 1) {
    (*argc)--;
    (*argv)++;
  }
  return kGoOn;
}

// Defaults, the configuration files, the key-map probe and the migrations.
void read_configuration(const DesktopGameDescriptor *game) {
  const DesktopRun &run = desktop_run();
  if (game->save_state_menu) ConfigUseStateMenuDefaults();
  if (game->in_game_launcher) ConfigUseInGameLauncherDefaults();
  ConfigSetPadSeats(game->players);
  g_config.IntegerScale = true;
  ParseConfigFile(s_args.config_path);
  desktop_run_set_config_file(s_args.config_path);
  if (file_opens("config.local.ini")) ParseConfigOverlayFile("config.local.ini");
  if (game->rewind) ConfigEnableRewindKeys();
  if (game->ui_load_hook) game->ui_load_hook();
  if (g_config.Volume < 0) g_config.Volume = 0;
  if (g_config.Volume > 100) g_config.Volume = 100;
  AudioStreamSetVolume(g_config.Volume);

  if (HostGetenv("KEYMAP_DUMP")) keymap_probe();

  if (ConfigKeyMapMigrated()) {
    host_report_breadcrumb(
        "config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting config.ini)");
    WriteConfigMigrations(run.g_active_config_file);
  }
  if (ConfigDeadzoneMigrated()) {
    host_report_breadcrumb(
        "config: GamepadDeadzone moved from the former default 10000 (30%%) to %d (10%%) (rewriting config.ini)", 3277);
    WriteConfigMigrations(run.g_active_config_file);
  }
  host_report_breadcrumb("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d freq=%d samples=%d",
                         g_config.OutputMethod, g_config.NewRenderer, g_config.WindowScale, g_config.Fullscreen,
                         g_config.EnableAudio, g_config.AudioFreq, g_config.AudioSamples);
}

// Pad gestures and coverage capture.
void configure_gestures_and_coverage(const DesktopGameDescriptor *game) {
  PadGestureConfigure(HostGesture(kHostGesture_Rewind), g_config.RewindGesture, "Select+R3", "rewind", ConfigKeyNameOf(g_config.RewindGesture));
  if (game->in_game_launcher)
    PadGestureConfigure(HostGesture(kHostGesture_Launcher), g_config.LauncherGesture, "Select+L3", "launcher", ConfigKeyNameOf(g_config.LauncherGesture));
  // The mod selection is asked at every resolve, through the mod runtime.
  tier2_capture_set_selection_source(snes_mod_runtime_coverage_selection_c);
  tier2_capture_configure(s_args.expose_coverage_mod ? 1 : (g_config.ExposeCoverageMod ? 1 : 0),
                          g_config.CoverageCapture, s_args.coverage_capture);
}

// The descriptor's ROM file name beside the program, else in the working
// directory, when it opens; null otherwise.
const char *default_rom_candidate(const DesktopGameDescriptor *game) {
  static char s_default_rom[1024];
  if (!game->rom_file_name || !*game->rom_file_name) return nullptr;
  if (tarvex_exe_dir_path(game->rom_file_name, s_default_rom, sizeof s_default_rom) && file_opens(s_default_rom))
    return s_default_rom;
  if (file_opens(game->rom_file_name)) return game->rom_file_name;
  return nullptr;
}

// No ROM to play, with the usage and the legal line on standard error. A
// picker the player closed is their own answer; with no picker to show, the
// player has seen nothing, so the box says why.
void tell_no_rom(const DesktopGameDescriptor *game) {
  if (tarvex_rom_picker_available()) return;
  std::string text = std::string(
                         "No file picker is available (install zenity or kdialog); name the ROM on the command line "
                         "instead.\n\nYou must legally own a copy of ") +
                     game->display_name + ".";
  ShowRefusal(text.c_str());
}

// The ROM to play into s_rom_path and desktop_run().g_rom_path: the launcher's, else the
// command line's, the default candidate or rom.cfg; then the mod plan.
int resolve_rom(const DesktopGameDescriptor *game) {
  const DesktopRun &run = desktop_run();
  HostParseRomIdentity(game);
  const char *cmd_rom = (s_args.rom_path && *s_args.rom_path) ? s_args.rom_path : nullptr;
  const char *default_rom = cmd_rom ? nullptr : default_rom_candidate(game);
  bool resolved = false;
  const LauncherStartInput in{s_args.script_path != nullptr,
                              s_args.framedump_dir != nullptr,
                              s_args.paused != 0,
                              s_args.no_launcher != 0,
                              s_args.launcher != 0,
                              cmd_rom,
                              default_rom,
                              run.g_active_config_file};
  const LauncherStartResult handed = HostLauncherHandOver(&in, s_rom_path, sizeof s_rom_path);
  if (handed.outcome == kLauncherExit) return handed.exit_code;
  if (handed.outcome == kLauncherRom) {
    resolved = true;
    s_rom_cacheable = handed.cache_rom;
  }
  if (!resolved) {
    const char *candidate = cmd_rom ? cmd_rom : (default_rom ? default_rom : "");
    int r = tarvex_resolve_rom_for_startup(run.g_program_path ? run.g_program_path : "tarvex", candidate,
                                           run.g_rom_identity_ok ? run.g_rom_sha256 : nullptr, game->display_name,
                                           s_rom_path, sizeof s_rom_path, &s_rom_cacheable, s_wrong_rom,
                                           sizeof s_wrong_rom);
    if (r != 0) {
      tell_no_rom(game);
      return 1;
    }
  }
  host_report_breadcrumb("rom resolved: %s", printable(s_rom_path).c_str());
  desktop_run_set_rom_path(s_rom_path);
  // A refused plan was told on standard error; a desktop run shows its
  // reason in a box too.
  char why[2048];
  if (!HostCommitMods(s_rom_path, why, sizeof why)) {
    ShowRefusal(why[0] ? why : "mods: plan rejected");
    return 1;
  }
  return kGoOn;
}

// The debug port check, input, widescreen, render flags and the settings
// brought into range.
void prepare_host_state(const DesktopGameDescriptor *game) {
  check_debug_port();
  InputInit();
  if (game->widescreen) {
    g_ws_extra = (g_snes_width - 256) / 2;
    g_ws_active = g_ws_extra != 0;
  } else {
    g_ws_extra = 0;
    g_ws_active = false;
  }
  g_ppu_render_flags = (g_config.NoSpriteLimits ? 8 : 0) + (g_config.NewRenderer ? 1 : 0);
  // The screen style: config.ini's, then TARVEX_SCREEN over it (its "raw"
  // keeps the configured one).
  if (g_config.ScreenStyle > 0) snes_color_lut_setup_kind(g_config.ScreenStyle);
  snes_color_lut_setup();
  if (g_config.Fullscreen == 1 || g_config.Fullscreen == 2) g_win_flags |= SDL_WINDOW_FULLSCREEN;
  HostClampStartupSettings();
}

// SDL, the controller database, key binds, the window size and the
// presenter table.
int start_sdl(Session *s) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD) != 0) {
    const std::string why = std::string("Failed to init SDL: ") + SDL_GetError();
    host_report_breadcrumb("SDL_Init FAILED: %s", SDL_GetError());
    printf("%s\n", why.c_str());
    Refuse(why.c_str());
    return 1;
  }
  s->sdl_up = true;
  load_controller_db();
  host_report_breadcrumb("SDL init ok: video=%s audio=%s", driver_or_none(SDL_GetCurrentVideoDriver()),
                         driver_or_none(SDL_GetCurrentAudioDriver()));
  KeybindsLoadForRun();
  HostStartWindowSize(s->game, &s->win_w, &s->win_h);
  RendererApply(RendererChoice());
  if (g_config.OutputMethod == 2) {
    g_win_flags |= SDL_WINDOW_OPENGL;
    tarvex_opengl_set_viewport(s->game->viewport);
    tarvex_opengl_set_vsync(OpenGlStartupSwapInterval(s->game));
    OpenGLRenderer_Create(&g_renderer_funcs);
  } else {
    SdlRenderer_Fill(&g_renderer_funcs);
  }
  return kGoOn;
}

// Says why a ROM path is no file that can be read, and refuses it: a
// mistyped path is the player's slip, not a crash of the program. False when
// the path can be tried.
bool refuse_rom_path(const char *path) {
  // The path as a terminal may show it (a cached path can hold any byte).
  const std::string shown_text = printable(path);
  const char *shown = shown_text.c_str();
  char why[4400];
  struct stat st;
  FILE *f = nullptr;
  if (stat(path, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      snprintf(why, sizeof why, "'%s' not found", shown);
    else
      snprintf(why, sizeof why, "'%s' is unreadable: %s", shown, strerror(errno));
  } else if (S_ISDIR(st.st_mode)) {
    snprintf(why, sizeof why, "'%s' is a directory, not a ROM file", shown);
  } else if (!S_ISREG(st.st_mode)) {
    snprintf(why, sizeof why, "'%s' is not a regular file", shown);
  } else if (st.st_size == 0) {
    // The machine would start with no cartridge at all.
    snprintf(why, sizeof why, "'%s' is empty, not a ROM image", shown);
  } else if ((uint64_t)st.st_size > kRomImageMaxFileSize) {
    snprintf(why, sizeof why, "'%s' is too large for a ROM image (%llu bytes, at most %llu)", shown,
             (unsigned long long)st.st_size, (unsigned long long)kRomImageMaxFileSize);
  } else if (!(f = platform_fopen_regular(path))) {
    snprintf(why, sizeof why, "'%s' is unreadable: %s", shown, strerror(errno));
  } else {
    fclose(f);
    return false;
  }
  fprintf(stderr, "[rom] %s\n", why);
  host_report_breadcrumb("rom refused: %s", why);
  Refuse("unable to load rom", why);
  return true;
}

// The ROM file into the machine. A path that is no readable file, and bytes
// the cartridge loader does not take, are refused (exit code 1, no crash
// report); only a ROM that loaded goes into rom.cfg.
int load_rom(Session *s) {
  const DesktopRun &run = desktop_run();
  const DesktopGameDescriptor *game = s->game;
  if (refuse_rom_path(run.g_rom_path)) return 1;
  size_t rom_size = 0;
  s->rom = ReadWholeFile(run.g_rom_path, &rom_size, kRomImageMaxFileSize);
  if (!s->rom) Die("unable to load rom");
  host_report_breadcrumb("rom loaded: %u bytes", (unsigned)rom_size);
  run_record_patch_rom(&s->rom, &rom_size);  // a refused patch leaves the ROM as loaded
  if (game->rom_loaded_hook) game->rom_loaded_hook(s->rom, rom_size);
  RtlRegisterGame(game->game_info);
  msu1_set_rom_path(run.g_rom_path);
  Snes *machine = rom_size ? SnesInit(s->rom, rom_size) : nullptr;
  host_report_breadcrumb("SnesInit: %s", machine ? "ok" : "FAILED");
  if (!machine) {
    // With the machine built, the cartridge loader refused the bytes and has
    // said why: a wrong file, not a fault of the program.
    if (!g_snes && rom_size) Die("unable to load rom");
    host_report_breadcrumb("rom refused: the cartridge loader did not take %s", printable(run.g_rom_path).c_str());
    // The loader said why on standard output; standard error and the box
    // get it too.
    char why[256] = "";
    if (!snes_rom_refusal(s->rom, rom_size, why, sizeof why) || !why[0])
      snprintf(why, sizeof why, "the cartridge loader did not take it");
    fprintf(stderr, "[rom] %s\n", why);
    Refuse("unable to load rom", why);
    return 1;
  }
  // A ROM played although it is not the one this build was made from: one
  // line says so (the runtime's, when the module it left out was made from
  // the ROM this build declares), then the Wrong ROM box.
  if (s_wrong_rom[0]) {
    const SnesProgramModule *left_out = snes_program_module_left_out();
    const bool told = left_out && run.g_rom_identity_ok && memcmp(left_out->rom_digest, run.g_rom_sha256, 32) == 0;
    tarvex_rom_tell_wrong_rom(run.g_rom_path, s_wrong_rom, told);
  }
  HostRunaheadStartup();
  if (run.g_mods_ready) snes_mod_runtime_activate_plugins_c();
  if (s_rom_cacheable && !tarvex_rom_cache_write(run.g_rom_path))
    host_report_breadcrumb("rom.cfg: could not keep %s for the next start", printable(run.g_rom_path).c_str());
  uint8_t digest[32];
  char hex[65];
  sha256_compute(s->rom, rom_size, digest);
  rom_digest_hex(digest, hex);
  run_record_start(hex, run.g_active_config_file ? run.g_active_config_file : "config.ini");
  return kGoOn;
}

// The window and the presenter in it.
int open_window(Session *s) {
  g_window = SDL_CreateWindow(HostWindowTitle(), s->win_w, s->win_h, g_win_flags);
  if (!g_window && (g_win_flags & SDL_WINDOW_OPENGL)) {
    OpenGLRenderer_UseSdlPresenter(SDL_GetError());
    g_win_flags &= ~SDL_WINDOW_OPENGL;
    g_window = SDL_CreateWindow(HostWindowTitle(), s->win_w, s->win_h, g_win_flags);
  }
  if (!g_window) {
    const std::string why = std::string("Failed to create window: ") + SDL_GetError();
    host_report_breadcrumb("SDL_CreateWindow FAILED: %s", SDL_GetError());
    printf("%s\n", why.c_str());
    Refuse(why.c_str());
    return 1;
  }
  // Boxes (a fatal error, a refusal) open over it from here on.
  message_box_set_owner(g_window);
  SDL_SetWindowHitTest(g_window, (SDL_HitTest)HitTestCallback, nullptr);
  host_report_breadcrumb("window created: %dx%d flags=0x%x", s->win_w, s->win_h, g_win_flags);
  // Fullscreen 2 asks for a display mode change rather than the desktop form.
  if (g_config.Fullscreen == 2) SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN);
  s->presenter_ready = true;  // Destroy also undoes a half-made Init
  if (!g_renderer_funcs.Init(g_window)) {
    host_report_breadcrumb("renderer init FAILED (output_method=%d)", g_config.OutputMethod);
    char why[96];
    snprintf(why, sizeof why, "renderer init FAILED (output_method=%d)", g_config.OutputMethod);
    ShowRefusal(why);
    return 1;
  }
  host_report_breadcrumb("renderer initialized: %s", PresenterInUseName());
  return kGoOn;
}

// How to play on without a sound device: the setting and the file it goes in.
std::string no_sound_hint() {
  char cwd[PATH_MAX];
  const char *file = desktop_run().g_active_config_file;
  char path[PATH_MAX + 16];
  if (!file && getcwd(cwd, sizeof cwd)) {
    snprintf(path, sizeof path, "%s/config.ini", cwd);
    file = path;
  }
  return std::string("To play without sound, set EnableAudio = 0 in the [Sound] section of ") +
         (file ? file : "config.ini");
}

// The APU lock, the title's sound player and the audio stream.
int start_audio(Session *s) {
  const DesktopGameDescriptor *game = s->game;
  if (!RtlApuLockInit()) Die("No mutex");
  s->lock_up = true;
  if (game->sound_player_factory) {
    if (DesktopSoundPlayer *player = game->sound_player_factory()) {
      if (player->init) player->init(player);
      host_report_breadcrumb("SPC player initialized");
    }
  }
  if (!g_config.EnableAudio) {
    host_report_breadcrumb("audio disabled in config");
    return kGoOn;
  }
  int outputs = SDL_GetNumAudioDevices(0);
  host_report_breadcrumb("audio outputs: %d device(s)", outputs < 0 ? 0 : outputs);
  for (int i = 0; i < outputs && i < 8; i++) {
    const char *name = SDL_GetAudioDeviceName(i, 0);
    host_report_breadcrumb("audio output[%d]: %s", i, name ? name : "(null)");
  }
  const char *error = nullptr;
  if (AudioStreamOpen(g_config.AudioFreq, g_config.AudioSamples, &error) != 0) {
    const std::string why = std::string("Failed to open audio device: ") + (error ? error : SDL_GetError());
    const std::string hint = no_sound_hint();
    host_report_breadcrumb("audio device open FAILED: %s", error ? error : SDL_GetError());
    printf("%s\n%s\n", why.c_str(), hint.c_str());
    fprintf(stderr, "%s\n", hint.c_str());
    Refuse(why.c_str(), hint.c_str());
    return 1;
  }
  s->audio_rate = AudioStreamRate();
  host_report_breadcrumb("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d", s->audio_rate,
                         g_config.AudioFreq, audio_stream_state().g_audio_channels, g_config.AudioSamples,
                         audio_stream_state().g_frames_per_block);
  return kGoOn;
}

// The frame buffer, save RAM, gamepads, the autosave or resume state, the
// script and frame dumps.
void restore_saves() {
  PreparePpuFrame();
  mkdir("saves", 0777);
  // One instance per saves folder; a second one plays on but writes nothing
  // there, and tells the player so, as does one whose saves is no folder.
  if (!RtlClaimSaveDir()) OffsetWindowFromAnother();
  if (RtlSaveDirScreenNotice()[0]) snes_osd_push(RtlSaveDirScreenNotice(), 10000);
  RtlReadSram();
  if (HostGetenv("OVERLAY_SELFTEST_PAD")) {
    int ok = OverlaySelftestPadAttach();
    fprintf(stderr, "[overlay_selftest_pad] virtual gamepad %s\n", ok ? "attached" : "FAILED to attach");
    if (!ok) OverlaySelftest()->failed = 1;
  }
  OpenAllGamepads();
  // The autosave game resets whether or not slot 0 loaded.
  if (g_config.Autosave && !LoadStateSlot(0)) GameReset();
  if (s_args.resume_state_path) {
    if (RtlLoadSnapshot(s_args.resume_state_path)) {
      GameReset();
      host_report_breadcrumb("resume state %s: %s", "loaded", s_args.resume_state_path);
      // Only the restart's own file goes: any other state (a slot save, a
      // copy) is the player's.
      if (HostIsRelaunchResumeFile(s_args.resume_state_path)) remove(s_args.resume_state_path);
    } else {
      host_report_breadcrumb("resume state %s: %s", "FAILED to load (kept)", s_args.resume_state_path);
    }
  }
  if (s_args.script_path) LoadScript(s_args.script_path);
  if (s_args.framedump_dir) FrameDump_Init(s_args.framedump_dir);
}

// Every step from the command line to the restored saves; kGoOn when the
// main loop may run, else the exit code.
int start_up(Session *s, int argc, char **argv) {
  const DesktopGameDescriptor *game = s->game;
  int code = read_command_line(&argc, &argv);
  if (code != kGoOn) return code;
  HostSettleRunDirectory(game, s_args.config_path);
  read_configuration(game);
  configure_gestures_and_coverage(game);
  HostStartMods(game);
  if ((code = resolve_rom(game)) != kGoOn) return code;
  prepare_host_state(game);
  if ((code = start_sdl(s)) != kGoOn) return code;
  if ((code = load_rom(s)) != kGoOn) return code;
  FrameBlendConfigure();
  if ((code = open_window(s)) != kGoOn) return code;
  if ((code = start_audio(s)) != kGoOn) return code;
  restore_saves();
  if (s_args.paused)
    host_report_breadcrumb("started paused (--paused): the first frame is shown, the next runs when Pause is pressed");
  return kGoOn;
}

// ---- the run and shut-down -------------------------------------------------

// The loop's state and diagnostics, the frame clock, the loop itself and the
// figures of the run.
void run_main_loop(Session *s) {
  const DesktopGameDescriptor *game = s->game;
  RtlEnableExtendedFrameTiming();
  HostLoop loop;
  memset(&loop, 0, sizeof loop);
  loop.running = true;
  loop.exit_reason = "loop ended";
  loop.last_paused = true;
  // A paused start shows its first frame rather than an empty window.
  loop.pause_after_first = s_args.paused != 0;
  loop.audio_output_rate = s->audio_rate;
  if (const char *v = HostGetenv("RUN_FRAMES")) {
    long n = strtol(v, nullptr, 0);
    loop.run_frames = n > 0 ? (uint32_t)n : 0;
  }
  if (const char *v = HostGetenv("STATE_TRACE")) loop.state_trace = fopen(v, "w");
  HostProfileSetup(&loop);
  loop.start_seconds = HostNowSeconds();
  const double cpu_start = platform_cpu_time_ns() / 1e9;

  double wanted = game->presentation_rate ? game->presentation_rate(HostDisplayRate()) : 0.0;
  loop.presentation_hz = wanted > 0 ? wanted : g_simulation_hz;
  snes_host_clock_reset(&loop.clock, HostNowSeconds(), g_simulation_hz, loop.presentation_hz);

  HostRewindStartup(game, &loop);
  loop.state_generation = RtlStateGeneration();
  host_report_refresh_sections();  // SDL's drivers and libraries are loaded now
  SaveStateBrowserStartup(g_config.DisplayPerfInTitle);
  host_report_breadcrumb("entering main loop");
  HostMainLoop(&loop);
  HostRewindShutdown();

  const double cpu_end = platform_cpu_time_ns() / 1e9;
  if (loop.state_trace) fclose(loop.state_trace);
  HostProfileFinish(&loop);
  const double seconds = HostNowSeconds() - loop.start_seconds;
  host_report_breadcrumb("exit: %s after %u frames", loop.exit_reason, loop.frames);
  host_report_breadcrumb("video totals: simulations=%u presentations=%llu seconds=%.3f", loop.frames,
                         (unsigned long long)loop.presentations, seconds);
  const double cpu_used = cpu_end >= cpu_start ? cpu_end - cpu_start : -1.0;
  host_report_breadcrumb("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "HLE", seconds,
                         seconds > 0 ? loop.frames / seconds : 0.0, cpu_used);
  HostProfileSummary(&loop);
}

// What a finished run keeps: the autosave, changed settings, save RAM, and
// the title's own shut-down.
void save_after_run(const DesktopGameDescriptor *game) {
  // Slot 0 is also the browser's first slot: its picture goes with it.
  if (g_config.Autosave) snes_savestate_menu_save_slot(0);
  // Only what the player changed while playing; the rest of the file stays.
  if (const uint32_t changed = HostConfigChanges()) UpdateConfigFile(desktop_run().g_active_config_file, changed);
  // Waits for the write-back's last write first, so the count is whole.
  RtlWriteSramChanges();
  host_report_breadcrumb("save RAM written %u times during play", RtlSramFlushCount());
  if (game->shutdown_hook) game->shutdown_hook();
  // Nothing more is written there. A restart the in-game launcher asked for
  // gets the held lock handed on (HostRestartAfterShutDown), so no other
  // start can take the folder between this run and the next.
  if (!desktop_run().g_relaunch.requested) RtlReleaseSaveDir();
}

// Undoes what start-up made, in reverse order of making.
void shut_down(Session *s) {
  // The last coverage manifest while the machine is still whole.
  Tier2CoverageShutdown();
  run_record_stop();  // drains whatever the writers still hold
  if (s->lock_up) {
    AudioStreamClose();
    RtlApuLockShutdown();
  }
  RtMenuShutdown();
  if (s->presenter_ready && g_renderer_funcs.Destroy) g_renderer_funcs.Destroy();
  recomp_frame_blend_destroy(g_blend);
  g_blend = nullptr;
  if (message_box_owner() == g_window) message_box_set_owner(nullptr);
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  if (s->sdl_up) SDL_Quit();
  free(s->rom);
  s->rom = nullptr;
}

}  // namespace

int tarvex_desktop_main(const DesktopGameDescriptor *game, int argc, char **argv) {
  if (!game || !game->display_name || !game->game_info) {
    fprintf(stderr, "tarvex_desktop_main: descriptor needs display_name and game_info\n");
    return 2;
  }
  keep_descriptor(game);
  start_report(game);
  Session session;
  session.game = game;
  int code = start_up(&session, argc, argv);
  if (code == kGoOn) {
    run_main_loop(&session);
    save_after_run(game);
    const bool replay_differs = run_record_stop() != 0;
    code = (script_run().g_script_failed || replay_differs) ? 3 : 0;
  }
  shut_down(&session);
  if (desktop_run().g_relaunch.requested && HostRestartAfterShutDown() != 0) code = 1;
  message_box_set_desktop_run(false);
  return code;
}

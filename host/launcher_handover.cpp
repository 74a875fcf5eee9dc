// The launcher hand-over: the launcher before the game, its records and results, the in-game launcher.
#include "host/launcher_handover.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "host/audio_stream.h"
#include "host/codegen_host.h"
#include "host/desktop_api.h"
#include "host/gl_presenter.h"
#include "host/host_mods.h"
#include "host/host_relaunch.h"
#include "host/input.h"
#include "host/runtime_menu.h"
#include "host/sdl_presenter.h"
#include "host/config_file.h"
#include "host/key_bindings.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_records.h"
#include "mods/mod_runtime_entry.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "services/host_paths.h"
#include "services/host_report.h"
#include "services/osd.h"
#include "services/rewind.h"
#include "services/rom_image_verify.h"
#include "services/save_slots.h"
#include "services/savestate_menu.h"
#include "services/snapshot.h"

namespace {

char s_subtitle[64];
char s_shader[kLauncherTextSize];
// The values handed to the launcher this run, to tell what the player changed.
LauncherSettings s_handed;
// The launcher was handed the rewind values (its descriptor offers rewind).
bool s_rewind_handed = false;

const char *const kBuiltInAspects[] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};

void copy_text(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src ? src : ""); }

// The game's own shortcuts, handed to the launcher: each [KeyMap] row with
// the text of the key it has when the file names none (a list, one item per
// command, for the rows of several commands), so that the launcher can tell
// which command a key belongs to.
struct HotkeyTable {
  std::string texts[kKeyNameIdCount];
  LauncherHotkeyRow rows[kKeyNameIdCount];
  int count = 0;
};
HotkeyTable s_hotkeys;

void fill_hotkeys(RecompLauncherCConfig *c) {
  s_hotkeys.count = 0;
  for (int r = 0; r < kKeyNameIdCount; r++) {
    if (kKeyNameId[r].id == 0) continue;
    const int n = s_hotkeys.count++;
    s_hotkeys.texts[n] = kKeyNameId[r].count == 1 ? KeyRowDefaultText(r) : KeyRowDefaultList(r);
    s_hotkeys.rows[n] = {kKeyNameId[r].name, s_hotkeys.texts[n].c_str()};
  }
  c->hotkeys = s_hotkeys.rows;
  c->hotkey_count = s_hotkeys.count;
}

int players_of_title() { return g_game && g_game->players > 0 ? g_game->players : 1; }

// The save row's question before it writes the save: this run takes the
// saves folder for itself when it is free (the game then keeps it), so no
// other instance can take it between the answer and the write.
int launcher_save_dir_claim(char *why, size_t why_cap) {
  if (RtlClaimSaveDir()) return 1;
  if (why && why_cap) snprintf(why, why_cap, "another instance is using %s/", RtlSaveRoot());
  return 0;
}

void fill_config(RecompLauncherCConfig *c, const char *config_path, int in_game) {
  const DesktopRun &run = desktop_run();
  const DesktopGameDescriptor *game = g_game;
  c->title = game->display_name;
  if (game->region && *game->region) {
    snprintf(s_subtitle, sizeof s_subtitle, "(%s)", game->region);
    c->subtitle = s_subtitle;
  }
  c->expected_crc32 = run.g_rom_crc32;
  c->crc32_declared = run.g_rom_identity_ok ? 1 : 0;
  c->sha256_list = run.g_rom_identity_ok ? &run.g_rom_sha256 : nullptr;
  c->sha256_count = run.g_rom_identity_ok ? 1 : 0;
  c->sha1_list = game->rom_sha1_list;
  c->sha1_count = game->rom_sha1_list && game->rom_sha1_count > 0 ? (uint64_t)game->rom_sha1_count : 0;
  c->widescreen_offered = game->launcher_widescreen;
  c->player_count = players_of_title();
  c->msu1_offered = game->launcher_msu1;
  c->save_path = in_game ? nullptr : game->save_path;
  c->system_name = "SUPER NINTENDO";
  c->config_path = config_path;
  c->media_noun = "ROM";
  c->rom_check = tarvex_rom_loader_check;  // a file the loader refuses is neither played nor cached
  // A file the loader takes that is not the build's own ROM plays on the
  // interpreter, without the native code and the mods.
  c->unrecognized_rom_plays = 1;
  c->sram_size = tarvex_rom_loader_sram_size;  // an imported save must be the cartridge's size
  c->save_dir_claim = launcher_save_dir_claim;
  if (game->aspect_labels && game->aspect_count > 0) {
    c->aspect_list = game->aspect_labels;
    c->aspect_count = game->aspect_count;
    c->aspect_label = game->aspect_title ? game->aspect_title : "Aspect ratio";
    c->aspect_note = game->aspect_help;
  } else if (game->launcher_display_aspect) {
    c->aspect_list = kBuiltInAspects;
    c->aspect_count = 3;
    c->aspect_label = "Display aspect";
    c->aspect_note =
        "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture in a square. "
        "Also controls pixel proportions in adaptive widescreen.";
    c->display_aspect_offered = 1;
  }
  RendererEnumerate();
  c->renderer_labels = RendererLabels();
  c->renderer_count = RendererCount();
  // The title's rewind flag sets the game's own ring from config.ini's
  // [Rewind] keys; the launcher is not offered them (its rewind rows would
  // switch the DISPLAY section to its extended layout).
  c->shader_presets_offered = game->launcher_shader;
  c->renderer_choice = 1;
  c->vsync_offered = 1;
  c->frame_blend_offered = 1;
  c->run_ahead_offered = 1;
  c->integer_scale_offered = 1;
  const RecompLauncherCModProvider *provider = game->launcher_mod_provider ? game->launcher_mod_provider() : nullptr;
  if (!provider && run.g_mods_ready) provider = snes_mod_runtime_launcher_provider_c();
  c->mod_provider = provider;
  // Without a provider the host commits the mod plan itself, at PLAY, so
  // that a plan it refuses keeps the launcher open with the reason.
  if (!in_game) c->play_check = HostModsPlayCheck;
  c->in_game = in_game;
  c->open_launcher_hotkey_offered = game->in_game_launcher;
  fill_hotkeys(c);
  c->menu_items = game->menu_items;
  c->menu_item_count = game->launcher_item_count ? game->launcher_item_count : game->menu_item_count;
  c->menu_callbacks = game->menu_callbacks;
  c->about_text = game->about_text;
  c->about_image = game->about_image;
  c->tip_url = game->tip_url;
  c->tip_label = game->tip_label;
}

int vsync_to_launcher(int v) { return v == 0 ? 2 : (v == 2 ? 3 : 1); }
int vsync_from_launcher(int v) { return v == 2 ? 0 : (v == 3 ? 2 : 1); }

}  // namespace

void PrepareLauncherSettings(LauncherSettings *s, RecompLauncherCConfig *c, const char *config_path, int in_game) {
  if (!s || !c || !g_game) return;
  memset(s, 0, sizeof *s);
  memset(c, 0, sizeof *c);
  const HostConfig &cfg = g_config;
  const DesktopGameDescriptor *game = g_game;
  s->output_method = cfg.OutputMethod;
  // The values the game will use: start-up brings a value out of its key's
  // range into it after this hand-over (HostClampStartupSettings), so the
  // launcher is handed the result, not the file's text (which stays).
  s->window_scale = cfg.WindowScale == 0 ? 2 : ConfigKeyLimit(&cfg.WindowScale, cfg.WindowScale);
  s->fullscreen = cfg.Fullscreen;
  s->ignore_aspect_ratio = cfg.IgnoreAspectRatio;
  s->linear_filtering = cfg.LinearFiltering;
  s->audio_enabled = cfg.EnableAudio;
  s->audio_freq = ConfigKeyLimit(&cfg.AudioFreq, cfg.AudioFreq);
  s->volume = cfg.Volume;
  for (int p = 0; p < kLauncherPlayers; p++) {
    if (ConfigHasPlayerSource(p))
      s->player_source[p] = cfg.SourceP[p];
    else if (p == 0)
      s->player_source[p] = cfg.EnableGamepad[0] && game->players > 1 ? 2 : 1;
    else
      s->player_source[p] = cfg.EnableGamepad[p] ? 2 : 0;
    s->player_deadzone[p] = (cfg.GamepadDeadzone * 100 + 16383) / 32767;
  }
  s->skip_launcher = cfg.SkipLauncher;
  s->display_aspect = cfg.DisplayAspect > 2 ? 0 : cfg.DisplayAspect;
  s->renderer_index = RendererChoice();
  s->integer_scale = cfg.IntegerScale;
  if (game->launcher_shader) {
    copy_text(s->shader_path, sizeof s->shader_path, cfg.Shader);
  }
  s->vsync = vsync_to_launcher(cfg.VSync);
  s->frame_blend = cfg.FrameBlend;
  s->run_ahead = cfg.RunAhead;
  fill_config(c, config_path, in_game);
  // Inside the project tree the launcher can regenerate and rebuild the game
  // (the rebuilt program then starts with this run's configuration file).
  if (!in_game) tarvex_codegen_host_autowire(c, game->display_name);
  if (game->launcher_hook) game->launcher_hook(c);
  // The rewind values go to the launcher, and come back from it, only when
  // the descriptor it gets in the end offers rewind: the launcher rounds them
  // to its own choices, and a value it never showed must not be rewritten.
  s_rewind_handed = c->rewind_offered != 0;
  if (s_rewind_handed) {
    s->rewind_depth = cfg.Depth;
    s->rewind_interval = cfg.Interval;
    s->rewind_enabled = cfg.Enabled;
  }
  s_handed = *s;
}

bool ApplyLauncherSettings(const LauncherSettings *s, const char *config_path) {
  if (!s || !g_game) return true;
  HostConfig &cfg = g_config;
  const HostConfig before = cfg;
  const LauncherSettings &h = s_handed;
  const DesktopGameDescriptor *game = g_game;
  // Only what the player changed in the launcher is taken, into the range
  // the key table gives its key: a value handed back as it was handed is no
  // change, so the file keeps the player's own spelling of it (and a value
  // the field cannot hold does not wrap into another setting).
#define KVL_CHANGED(f) (s->f != h.f)
#define KVL_TAKE(field, value) (field = (std::remove_reference_t<decltype(field)>)ConfigKeyLimit(&(field), (value)))
  if (KVL_CHANGED(output_method)) KVL_TAKE(cfg.OutputMethod, s->output_method);
  if (KVL_CHANGED(window_scale)) KVL_TAKE(cfg.WindowScale, s->window_scale);
  if (KVL_CHANGED(fullscreen)) KVL_TAKE(cfg.Fullscreen, s->fullscreen);
  if (KVL_CHANGED(ignore_aspect_ratio)) cfg.IgnoreAspectRatio = s->ignore_aspect_ratio != 0;
  if (KVL_CHANGED(linear_filtering)) cfg.LinearFiltering = s->linear_filtering != 0;
  if (KVL_CHANGED(audio_enabled)) cfg.EnableAudio = s->audio_enabled != 0;
  if (KVL_CHANGED(audio_freq)) KVL_TAKE(cfg.AudioFreq, s->audio_freq);
  if (KVL_CHANGED(volume)) KVL_TAKE(cfg.Volume, s->volume);
  AudioStreamSetVolume(cfg.Volume);
  const int players = players_of_title();
  for (int p = 0; p < kLauncherPlayers; p++) {
    if (p >= 2 && p >= players) break;
    if (!KVL_CHANGED(player_source[p])) continue;
    const int src = KVL_TAKE(cfg.SourceP[p], s->player_source[p]);
    cfg.EnableGamepad[p] = src == 2 || (p == 0 && players == 1 && src != 0);
  }
  if (KVL_CHANGED(player_deadzone[0]))
    KVL_TAKE(cfg.GamepadDeadzone, ((long)s->player_deadzone[0] * 32767 + 50) / 100);
  if (KVL_CHANGED(skip_launcher)) cfg.SkipLauncher = s->skip_launcher != 0;
  if (game->launcher_display_aspect && KVL_CHANGED(display_aspect))
    KVL_TAKE(cfg.DisplayAspect, s->display_aspect);
  if (KVL_CHANGED(renderer_index)) RendererApply(s->renderer_index);
  if (KVL_CHANGED(integer_scale)) cfg.IntegerScale = s->integer_scale != 0;
  if (s_rewind_handed) {
    if (KVL_CHANGED(rewind_depth) && s->rewind_depth > 0) KVL_TAKE(cfg.Depth, s->rewind_depth);
    if (KVL_CHANGED(rewind_interval) && s->rewind_interval > 0) KVL_TAKE(cfg.Interval, s->rewind_interval);
    if (KVL_CHANGED(rewind_enabled)) cfg.Enabled = s->rewind_enabled != 0;
  }
  // A configured path longer than the launcher's field went out cut; handed
  // back unchanged it keeps the whole path.
  if (game->launcher_shader && strncmp(s->shader_path, h.shader_path, sizeof s->shader_path) != 0) {
    snprintf(s_shader, sizeof s_shader, "%.*s", (int)strnlen(s->shader_path, sizeof s->shader_path), s->shader_path);
    cfg.Shader = s_shader[0] ? s_shader : nullptr;
  }
  if (KVL_CHANGED(vsync)) KVL_TAKE(cfg.VSync, vsync_from_launcher(s->vsync));
  if (KVL_CHANGED(frame_blend)) cfg.FrameBlend = s->frame_blend != 0;
  if (KVL_CHANGED(run_ahead)) KVL_TAKE(cfg.RunAhead, s->run_ahead);
#undef KVL_TAKE
#undef KVL_CHANGED
  const bool written = WriteConfigChanges(config_path, before) != 0;
  ConfigReloadKeyMap(config_path);
  ConfigReloadGamepadMap(config_path);
  return written;
}

bool lps_streq_ci(const char *text) {
  if (!text) return false;
  static const char kWord[] = "snes";
  for (size_t i = 0;; i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != kWord[i]) return false;
    if (!c) return true;
  }
}

bool HostLauncherSkipped(const LauncherStartInput *in) {
  const char *video = getenv("SDL_VIDEODRIVER");
  const char *no_launcher_env = env_switch_text(kEnvNoLauncher);
  return in->script || in->framedump || in->paused || in->no_launcher || (video && !strcmp(video, "dummy")) ||
         (no_launcher_env && *no_launcher_env);
}

namespace {

bool file_opens(const char *path) {
  FILE *f = platform_fopen_regular(path);
  if (!f) return false;
  fclose(f);
  return true;
}

bool netplay_matched(const LauncherSettings &s) {
  return s.netplay_launch.settled != 0;
}

}  // namespace

LauncherStartResult HostLauncherHandOver(const LauncherStartInput *in, char *rom_out, size_t rom_out_size) {
  LauncherStartResult r{kLauncherFallBack, 0, false};
  if (!in || !rom_out || rom_out_size == 0) return r;
  rom_out[0] = 0;
  if (HostLauncherSkipped(in)) return r;
  if (!in->launcher) {
    if (in->cmd_rom) return r;
    char cached[1024];
    // A cached file the ROM loader refuses (an older rom.cfg may name one)
    // opens the launcher, whose card says why, instead of failing every start.
    if (g_config.SkipLauncher && tarvex_rom_cache_read(cached, sizeof cached) && cached[0] && file_opens(cached) &&
        strlen(cached) < rom_out_size && tarvex_rom_loader_check(cached, nullptr, 0)) {
      copy_text(rom_out, rom_out_size, cached);
      host_report_breadcrumb("launcher skipped (SkipLauncher=1, cached rom)");
      r.outcome = kLauncherRom;
      return r;
    }
  }
  host_report_breadcrumb("launcher: opening GUI");
  static LauncherSettings s_settings;
  static RecompLauncherCConfig s_config;
  PrepareLauncherSettings(&s_settings, &s_config, in->config_path, 0);
  char cached[1024];
  const char *initial = in->cmd_rom ? in->cmd_rom : in->default_rom;
  if (!initial && tarvex_rom_cache_read(cached, sizeof cached) && cached[0]) initial = cached;
  char chosen[1024] = "";
  // PLAY hands SDL on to the game as the launcher leaves it: the game's
  // start-up does not connect to the display and start video a second time.
  recomp_launcher_set_preserve_sdl(1);
  const int action = recomp_launcher_run_window(desktop_run().g_launcher_title, &s_settings, &s_config, ".", initial,
                                                chosen, sizeof chosen);
  recomp_launcher_set_preserve_sdl(0);
  chosen[sizeof chosen - 1] = 0;
  if (action != 0 || !chosen[0]) SDL_Quit();  // every other outcome ends SDL as the launcher did
  host_report_breadcrumb("launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(none)");
  const bool matched = netplay_matched(s_settings);
  if (s_config.netplay_handoff && (action != 0 || !matched)) s_config.netplay_handoff(0);
  if (action == 2) return r;
  if (!ApplyLauncherSettings(&s_settings, in->config_path))
    host_report_breadcrumb("launcher: the changed settings could not be written to %s",
                           in->config_path ? in->config_path : "config.ini");
  if (action == 0) {
    if (!chosen[0] || strlen(chosen) >= rom_out_size) {
      char why[160];
      snprintf(why, sizeof why, "launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a file picker",
               matched ? " (netplay match)" : "");
      fprintf(stderr, "%s\n", why);
      ShowRefusal(why);
      r.outcome = kLauncherExit;
      r.exit_code = 1;
      return r;
    }
    copy_text(rom_out, rom_out_size, chosen);
    r.outcome = kLauncherRom;
    r.cache_rom = true;
    return r;
  }
  if (action == 1) {
    host_report_breadcrumb("exit: player quit from the launcher");
    r.outcome = kLauncherExit;
    return r;
  }
  if (action == 3) {
    // The rebuild helper (or the rebuilt program) takes over; this process
    // ends there.
    tarvex_codegen_host_relaunch_or_exit(chosen);
    r.outcome = kLauncherExit;
    return r;
  }
  return r;
}

// ---- In-game launcher ----

namespace {

constexpr size_t kModStateMax = 16u << 20;

// Whether two files differ: either unreadable, other sizes or other bytes.
bool files_differ(const char *a, const char *b) {
  std::vector<uint8_t> x, y;
  if (!platform_read_file(a, &x, kRomImageMaxFileSize) || !platform_read_file(b, &y, kRomImageMaxFileSize))
    return true;
  return x != y;
}

struct ModFile {
  bool present = false;
  std::vector<uint8_t> bytes;
};

ModFile read_mod_file() {
  ModFile m;
  if (desktop_run().g_mod_state_path[0])
    m.present = platform_read_file(desktop_run().g_mod_state_path, &m.bytes, kModStateMax);
  return m;
}

void clear_selftest_switches() {
  const char *names[] = {"INGAME_LAUNCHER_SELFTEST", "INGAME_LAUNCHER_SELFTEST_RESTART"};
  for (const char *name : names) {
    char key[96];
    snprintf(key, sizeof key, "TARVEX_%s", name);
    platform_setenv(key, "");
    if (g_game && g_game->env_prefix && *g_game->env_prefix) {
      snprintf(key, sizeof key, "%s_%s", g_game->env_prefix, name);
      platform_setenv(key, "");
    }
  }
}

// An empty renderer name means the automatic choice, as "auto" does: a
// round trip through the launcher names it, which is no change.
bool same_renderer(const char *a, const char *b) {
  auto norm = [](const char *t) { return t[0] ? t : "auto"; };
  return strcmp(norm(a), norm(b)) == 0;
}

// What changed that a running game cannot take, or null.
// The cause a different ROM gives, told apart by its address.
constexpr char kCauseOtherRom[] = "a different ROM";

const char *restart_cause(const char *chosen, const HostConfig &before, const ModFile &mods_before) {
  const char *running_rom = desktop_run().g_rom_path ? desktop_run().g_rom_path : "";
  if (chosen[0] && strcmp(chosen, running_rom) != 0 && files_differ(chosen, running_rom)) return kCauseOtherRom;
  if (g_config.EnableAudio != before.EnableAudio) return "audio output";
  if (g_config.OutputMethod != before.OutputMethod || !same_renderer(g_config.Renderer, before.Renderer))
    return "the renderer";
  if (g_config.AudioFreq != before.AudioFreq) return "the audio rate";
  const ModFile now = read_mod_file();
  if (now.present != mods_before.present || now.bytes != mods_before.bytes) return "the mods";
  if (HostGetenv("INGAME_LAUNCHER_SELFTEST_RESTART")) {
    clear_selftest_switches();
    return "the self-test";
  }
  return nullptr;
}

void request_screenshot() {
  static uint64_t s_last_ms;
  static bool s_taken;
  const uint64_t now = platform_now_ms();
  if (s_taken && now - s_last_ms < 500) return;
  s_taken = true;
  s_last_ms = now;
  if (g_config.OutputMethod == 2) OpenGLRenderer_RequestScreenshot();
  else
    fprintf(stderr, "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
}

}  // namespace

void RunInGameLauncher(bool *running, const char **reason) {
  const DesktopRun &run = desktop_run();
  if (!g_game) return;
  host_report_breadcrumb("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
  static HostConfig s_before;
  s_before = g_config;
  const ModFile mods_before = read_mod_file();
  g_turbo = 0;
  OverlayModalBegin();
  AudioStreamPause();
  // The launcher's window runs a loop of its own, which ticks no write-back,
  // and the game stays frozen until it closes: save RAM changed and not yet
  // written goes to its file now, so a kill while the window is open keeps it.
  RtlWriteSramChanges();
  const int cursor = SDL_ShowCursor(SDL_QUERY);
  if (g_window) SDL_HideWindow(g_window);
  recomp_launcher_set_preserve_sdl(1);

  static LauncherSettings s_settings;
  static RecompLauncherCConfig s_config;
  PrepareLauncherSettings(&s_settings, &s_config, run.g_active_config_file, 1);
  char chosen[1024] = "";
  const char *initial = run.g_rom_path && *run.g_rom_path ? run.g_rom_path : nullptr;
  const int action =
      recomp_launcher_run_window(run.g_launcher_title, &s_settings, &s_config, ".", initial, chosen, sizeof chosen);
  chosen[sizeof chosen - 1] = 0;
  recomp_launcher_set_preserve_sdl(0);
  host_report_breadcrumb("in-game launcher: action=%d rom=%s", action, chosen[0] ? chosen : "(unchanged)");

  if (action != 2 && !ApplyLauncherSettings(&s_settings, run.g_active_config_file))
    host_report_breadcrumb("in-game launcher: the changed settings could not be written to %s",
                           run.g_active_config_file ? run.g_active_config_file : "config.ini");
  if (g_window) {
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
  }
  SDL_FlushEvent(SDL_QUIT);
  SDL_ShowCursor(cursor == SDL_ENABLE ? SDL_ENABLE : SDL_DISABLE);
  if (g_renderer_funcs.Reconfigure) g_renderer_funcs.Reconfigure();

  if (action == 1) {
    if (running) *running = false;
    if (reason) *reason = "player quit from the in-game launcher";
  } else if (action == 0) {
    const char *cause = restart_cause(chosen, s_before, mods_before);
    if (!cause) {
      ApplyLiveSettings(&s_before);
      host_report_breadcrumb("in-game launcher CLOSED - settings applied, guest resuming");
      if (HostGetenv("INGAME_LAUNCHER_SELFTEST")) request_screenshot();
    } else {
      DesktopRelaunchRequest rq = run.g_relaunch;
      const char *rom = chosen[0] ? chosen : (run.g_rom_path ? run.g_rom_path : "");
      const bool other_rom = cause == kCauseOtherRom;
      // A run whose saves folder another instance owns writes nothing there,
      // its resume state included: it plays on, as when the state cannot be
      // saved, and the change applies at its next start.
      const bool foreign = !other_rom && !RtlSaveDirWritable();
      bool start = false;
      if (strlen(rom) < sizeof rq.rom_path && !foreign) {
        copy_text(rq.rom_path, sizeof rq.rom_path, rom);
        rq.resume_valid = false;
        if (other_rom) {
          start = true;
        } else if (tarvex_abspath(kRelaunchResumeFile, rq.resume_path, sizeof rq.resume_path) &&
                   RtlSaveSnapshot(rq.resume_path)) {
          rq.resume_valid = true;
          start = true;
        }
      }
      if (foreign) {
        host_report_breadcrumb(
            "in-game launcher: %s changed, but another instance is using %s/, where this run writes nothing, so it "
            "is not restarted; the change applies next time the game starts",
            cause, RtlSaveRoot());
        char notice[64];
        snprintf(notice, sizeof notice, "Restart skipped: another instance uses %s/", RtlSaveRoot());
        snes_osd_push(notice, 6000);
        ApplyLiveSettings(&s_before);
      } else if (start) {
        rq.requested = true;
        if (running) *running = false;
        if (reason) *reason = "in-game launcher: restarting to apply a setting";
        host_report_breadcrumb("in-game launcher: %s changed, which a running game cannot take; restarting%s", cause,
                               rq.resume_valid ? " from this moment" : "");
      } else {
        host_report_breadcrumb(
            "in-game launcher: %s changed but the game could not be saved to restart; it applies next time the game "
            "starts",
            cause);
        ApplyLiveSettings(&s_before);
      }
      desktop_run_set_relaunch(rq);
    }
  }

  ModalScreenEnd();
  g_reset_clock = true;
  OverlayReleaseHeld();
}

bool HostInGameLauncherTick(bool *running, const char **reason) {
  if (!g_game || !g_game->in_game_launcher) {
    HostRequestTake(kHostRequest_OpenLauncher);
    return false;
  }
  const bool gesture = PadGestureTick(HostGesture(kHostGesture_Launcher)) != 0;
  const bool wanted = HostRequestTake(kHostRequest_OpenLauncher) || gesture;
  const bool other_modal =
      snes_rewind_is_open() || snes_savestate_menu_is_open();
  if (!wanted || other_modal) return false;
  RunInGameLauncher(running, reason);
  return true;
}

// The desktop host's contract with a title: the constant game descriptor the
// title's main hands to tarvex_desktop_main, the host's environment lookup,
// and the few functions the host offers to titles and its own modules.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtlGameInfo;
struct RecompLauncherCConfig;
struct RecompLauncherCModProvider;
struct RecompRuntimeUiItem;
struct GameMenuCallbacks;
struct SDL_Rect;
struct SDL_Window;

// What the frame-statistics hook receives after every guest frame.
struct DesktopFrameStats {
  uint32_t frame;              // frames simulated so far
  double seconds_since_start;  // since start-up
  double frame_seconds;        // since the frame's seat input began
  int32_t audio_output_rate;   // 0 when audio is off
};

// The object a sound-player factory returns: the host calls the function in
// its third field with the object once the audio mutex exists.
struct DesktopSoundPlayer {
  void *user0;
  void *user1;
  void (*init)(DesktopSoundPlayer *self);
};

// Texts are NUL-terminated; absent is null; every hook may be absent.
struct DesktopGameDescriptor {
  const char *display_name;          // required
  const char *window_title;          // absent/empty: "<display_name> (Recompiled)"
  const char *launcher_title;        // absent/empty: "<display_name> — Launcher"
  const char *region;                // launcher subtitle "(%s)"
  const char *rom_file_name;         // default ROM beside the exe, then the working dir
  const char *rom_sha256;            // 64 hex digits
  const char *rom_crc32;             // 8 hex digits
  const char *game_id;               // mod runtime game id; absent/empty: no mods
  const char *version;               // absent: "dev"
  const char *env_prefix;            // second prefix of HostGetenv
  const char *save_path;             // save-RAM path handed to the launcher
  const char *default_config;        // absent: the built-in config.ini text
  const RtlGameInfo *game_info;      // required
  int32_t players;                   // seats clamped 2..8; launcher count at least 1
  int32_t launcher_widescreen;
  int32_t launcher_msu1;
  double simulation_hz;              // <= 0: 60.098811862
  int32_t frame_width;               // <= 0: 256
  int32_t frame_height;              // <= 0: 224
  int32_t widescreen;
  int32_t save_state_menu;
  int32_t launcher_display_aspect;
  int32_t launcher_shader;
  DesktopSoundPlayer *(*sound_player_factory)();
  const RecompLauncherCModProvider *(*launcher_mod_provider)();
  void (*ui_load_hook)();
  void (*rom_loaded_hook)(const uint8_t *rom, size_t size);
  void (*reset_hook)();
  void (*before_frame_hook)();
  void (*frame_stats_hook)(const DesktopFrameStats *stats);
  int32_t (*frame_on_time)();
  void (*frame_size)(int drawable_w, int drawable_h, int *width, int *height);
  void (*before_draw_hook)(uint32_t frame);
  void (*after_draw_hook)(uint32_t *pixels, uint32_t frame);
  int32_t (*present)(void *dst, int dst_pitch, const uint32_t *pixels, int width,
                     int height, float alpha);
  double (*presentation_rate)(double display_hz);
  int32_t (*window_width)(int frame_width);
  int32_t (*window_height)();
  // (picture width, picture height, output width, output height, rect to fill)
  void (*viewport)(int width, int height, int out_w, int out_h, SDL_Rect *rect);
  const char *const *aspect_labels;
  int32_t aspect_count;
  const char *aspect_title;          // absent: "Aspect ratio"
  const char *aspect_help;
  const char *const *rom_sha1_list;
  int32_t rom_sha1_count;
  int32_t rewind;
  int32_t in_game_launcher;
  const RecompRuntimeUiItem *menu_items;
  uint64_t menu_item_count;
  uint64_t launcher_item_count;      // leading rows the launcher shows; 0: all
  const GameMenuCallbacks *menu_callbacks;
  const char *about_text;
  const char *about_image;
  const char *tip_url;
  const char *tip_label;
  void (*launcher_hook)(RecompLauncherCConfig *config);
  const void *unused0;
  const void *unused1;
  void (*shutdown_hook)();
  const void *unused2;
  const void *unused3;
};

// The whole desktop program; returns the process exit code.
int tarvex_desktop_main(const DesktopGameDescriptor *game, int argc, char **argv);

// "TARVEX_<name>", then "<prefix>_<name>" with the descriptor's prefix; an
// empty value counts as absent. Null when neither is set.
const char *HostGetenv(const char *name);

// Seconds on the performance counter.
double HostNowSeconds();
// Refresh rate of the window's display in Hz, 60 when it cannot be told.
double HostDisplayRate();

// Pad seats of the running title: its player count clamped to 2..8 (2 when
// no title is set).
int HostPlayerSeats();

int32_t tarvex_desktop_frame_width();
int32_t tarvex_desktop_frame_height();
void tarvex_desktop_request_clock_reset();
void tarvex_desktop_set_widescreen(int32_t on);

// The window's title (`g_window_title`, kept in host/host_die.cpp beside
// the message boxes that show it): start-up sets it once from the title's
// descriptor; empty until then.
void HostSetWindowTitle(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *HostWindowTitle();

// Fatal end: host report, message box, "Error: %s" on stderr, exit status 1.
[[noreturn]] void Die(const char *message);

// A start the program declines cleanly (a ROM path that is no readable
// file, a ROM the loader refuses, no sound device): "Error: %s" on stderr
// and the message box as Die gives them, but no fatal record, so no crash
// report; the caller then ends with status 1. The box shows `reason` (what
// the caller has printed on standard error already) below the message.
void Refuse(const char *message, const char *reason = nullptr);

// The box alone, for a start-up failure that ends the run and whose text
// the caller has just printed on standard error. Boxes open on a desktop
// run only (services/message_box.h), so a scripted or headless run says it
// on standard error alone.
void ShowRefusal(const char *text);

// Loads a state slot and then runs GameReset. A slot that does not load
// says so on stdout and leaves the game as it was (no reset). 1 when loaded.
int LoadStateSlot(int slot);

// Creates one directory: 0 on success, -1 on failure (also when it exists).
int MkDir(const char *path);

// The descriptor's reset hook, frame-blend reset, blend frame 0, clock reset.
void GameReset();

// ---- Host state that start-up owns (process-wide, defined by the desktop
// main module; the input, presenter and audio modules own their own) ----
extern const DesktopGameDescriptor *g_game;
extern int g_snes_width;                   // current frame size
extern int g_snes_height;
extern double g_simulation_hz;
extern bool g_reset_clock;                 // the main loop re-bases the clock
extern SDL_Window *g_window;
extern uint32_t g_win_flags;               // SDL window flags; starts resizable (0x20)
extern uint8_t g_current_window_scale;     // 1..10
extern int g_ws_extra;                     // widescreen extra columns per side
extern bool g_ws_active;
extern int g_ppu_render_flags;
extern uint32_t g_blend_frame;             // guest frame the blend last took

struct DesktopRelaunchRequest {
  bool requested;
  bool resume_valid;
  char rom_path[1024];
  char resume_path[1024];
};

// What start-up settles about this run, for the launcher hand-over, the
// relaunch and the configuration writers: one record, owned by
// host_main_api.cpp. Everyone reads it through desktop_run(); start-up, the
// in-game launcher's restart request and tests change it only through the
// desktop_run_set_* functions below.
struct DesktopRun {
  const char *g_program_path = nullptr;        // argument 0, may be null
  const char *g_active_config_file = nullptr;  // null: "config.ini" in the working dir
  const char *g_rom_path = nullptr;            // null until the ROM is resolved
  uint8_t g_rom_sha256[32] = {};
  uint32_t g_rom_crc32 = 0;
  bool g_rom_identity_ok = false;
  bool g_mods_ready = false;
  char g_mod_state_path[1100] = {};
  char g_launcher_title[160] = {};
  DesktopRelaunchRequest g_relaunch = {};
};
const DesktopRun &desktop_run();
// Argument 0 (may be null).
void desktop_run_set_program_path(const char *path);
// The configuration file the writers update (null: "config.ini" in the
// working directory).
void desktop_run_set_config_file(const char *path);
// The resolved ROM (null: none yet).
void desktop_run_set_rom_path(const char *path);
// The expected ROM identity (g_rom_identity_ok set), or none.
void desktop_run_set_rom_identity(const uint8_t sha256[32], uint32_t crc32);
void desktop_run_clear_rom_identity();
// Mods on with "<mods_root>/state.toml" as their state file (cut to fit), or
// off (null) with no state file.
void desktop_run_set_mods(const char *mods_root);
// The launcher window's title, formatted (cut to fit).
void desktop_run_set_launcher_title(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The restart at shut-down that the in-game launcher asks for.
void desktop_run_set_relaunch(const DesktopRelaunchRequest &request);

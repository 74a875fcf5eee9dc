// The launcher's host records: the settings block the launcher edits and
// hands back, and the launcher descriptor the host fills before each run.
// Both are plain records owned by the host; the host zero-fills them first.
// The launcher reads more fields than the desktop host fills; those come
// with the launcher window itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct RecompLauncherCModProvider;
struct RecompRuntimeUiItem;
struct GameMenuCallbacks;

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherTextSize = 512;
constexpr int kLauncherNetplaySessionSize = 248;

// Texts are NUL-terminated; booleans are 0 or 1.
struct LauncherSettings {
  int32_t output_method;          // 0 SDL, 1 SDL software, 2 OpenGL
  int32_t window_scale;
  int32_t fullscreen;             // 0 off, 1 borderless, 2 exclusive
  int32_t ignore_aspect_ratio;
  int32_t linear_filtering;
  int32_t widescreen;
  int32_t unused0;
  int32_t audio_enabled;
  int32_t audio_rate;             // Hz
  int32_t volume;                 // 0..100
  int32_t player_source[kLauncherPlayers];  // 0 none, 1 keyboard, 2 gamepad
  int32_t deadzone[kLauncherPlayers];       // percent
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_dir[kLauncherTextSize];
  int32_t pad_mode[kLauncherPlayers];
  int32_t display_aspect;         // aspect index
  int32_t window_width;
  int32_t renderer_index;
  int32_t supersampling;
  int32_t msaa_samples;
  int32_t texture_filter;
  int32_t screen_kind;
  int32_t frame_interpolation;
  int32_t interpolation_rate;
  int32_t hq_sound;
  int32_t skip_fmv;
  int32_t turbo_loads;
  int32_t language_index;
  char bios_path[kLauncherTextSize];
  char memcard_path[2][kLauncherTextSize];
  int32_t memcard_switch[2];
  char audio_device[128];
  char tpak_rom_path[4][kLauncherTextSize];
  char tpak_save_path[4][kLauncherTextSize];
  int32_t tpak_port[4];
  int32_t mouse_source;
  float mouse_sensitivity;
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_buttons[3];
  int32_t integer_scale;
  int32_t hd_pack_on;
  char hd_pack_dir[kLauncherTextSize];
  int32_t widescreen_cells;
  int32_t adaptive_view;
  char player_name[64];
  // First 32-bit word non-zero: a netplay match was settled.
  uint8_t netplay_session[kLauncherNetplaySessionSize];
  char pad_guid[kLauncherPlayers][40];
  float gyro_sensitivity;
  int32_t sharp_fractional;
  int32_t affine_filter;
  char solar_postal[16];
  char solar_country[8];
  int32_t solar_source;
  int32_t solar_manual_step;
  int32_t solar_full_sun;
  int32_t display_layout;
  int32_t geometry_correction;
  int32_t perspective_texturing;
  int32_t multitap_on;
  int32_t multitap_analog;
  int32_t unused1;
  int32_t key_bindings[kLauncherPlayers][24];
  int32_t pad_bindings[kLauncherPlayers][24];
  int32_t assist_value;
  int32_t assist_keys[8];
  int32_t assist_pads[8];
  int32_t rewind_depth;
  int32_t rewind_interval;
  uint8_t unused2[64];
  char shader_path[kLauncherTextSize];
  int32_t video_filter;
  int32_t vsync;                  // 1 on, 2 off, 3 adaptive
  int32_t rom_patch_enabled;
  char rom_patch_path[kLauncherTextSize];
  char source_rom_path[kLauncherTextSize];
  char patched_sha1[41];
  char patched_crc32[9];
  int32_t rewind_enabled;
  int32_t disc_number;
  int32_t virtual_stylus;
  int32_t frame_blend;
  int32_t run_ahead;
  char renderer_id[64];
  int32_t gamepad_slot[kLauncherPlayers];
  int32_t scanlines_on;
  int32_t scanline_strength;
  int32_t netplay_list_index;
  int32_t internal_resolution;
  int32_t lightgun_aim;
  int32_t lightgun_crosshair;
  int32_t pipeline[5];
  int32_t quality_preset;
  int32_t quality_base;
};

// The launcher job's progress callback: a fraction (-1 for a log line, which
// is no progress) and a status text or null.
typedef void (*LauncherProgressFn)(void *user, float fraction, const char *text);
// Generate and rebuild: (input path, output path, capacity, error text,
// capacity, progress, user data); 1 on success, 0 with the error text.
typedef int (*LauncherPathStepFn)(const char *in, char *out, size_t out_cap, char *err, size_t err_cap,
                                  LauncherProgressFn progress, void *user);
// Toolchain install: (0 zip only / 1 download allowed / 2 update, zip path or
// null, error text, capacity, progress, user data).
typedef int (*LauncherToolchainInstallFn)(int mode, const char *zip, char *err, size_t err_cap,
                                          LauncherProgressFn progress, void *user);
typedef int (*LauncherToolchainReadyFn)();
typedef int (*LauncherUpdateCheckFn)(char *installed, size_t installed_cap, char *latest, size_t latest_cap);

// Pointers are owned by the host (null = absent); flags are non-zero = on.
struct RecompLauncherCConfig {
  const char *title;
  const char *subtitle;
  uint32_t expected_crc32;
  int32_t crc32_declared;
  const uint8_t (*sha256_list)[32];
  uint64_t sha256_count;
  const char *const *sha1_list;
  uint64_t sha1_count;
  int32_t widescreen_offered;
  int32_t player_count;           // 0 means 2
  int32_t msu1_offered;
  const char *msu1_text;
  const char *msu1_patch_file;
  const char *save_path;          // null in the in-game launcher
  const char *system_name;
  const char *system_id;
  const char *config_path;
  const char *keybinds_path;
  const char *media_noun;         // "ROM" when null
  const char *const *aspect_list;
  int32_t aspect_count;
  int32_t aspect_experimental;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  int32_t renderer_choice;
  int32_t vsync_offered;
  int32_t frame_blend_offered;
  int32_t run_ahead_offered;
  int32_t rewind_offered;
  int32_t shader_presets_offered;
  int32_t display_aspect_offered; // the built-in aspect choices
  const char *aspect_label;
  const char *aspect_note;
  const RecompLauncherCModProvider *mod_provider;
  // Netplay hand-off: told 0 when a launch was not accepted for netplay.
  void (*netplay_handoff)(int accepted);
  int32_t in_game;
  int32_t open_launcher_hotkey_offered;
  const RecompRuntimeUiItem *menu_items;
  uint64_t menu_item_count;       // rows the launcher shows
  const GameMenuCallbacks *menu_callbacks;
  const char *about_text;
  const char *about_image;
  const char *tip_url;
  const char *tip_label;
  // The rebuild block: filled by the game rebuild host inside a project
  // tree; the launcher takes it only when rebuild_services is set.
  int32_t setup_required;
  const char *rebuild_label;
  const char *rebuild_note;
  int32_t generate_offered;
  const char *generate_title;
  const char *generate_status;
  const char *generate_done_status;
  LauncherPathStepFn generate;      // job kind 0
  LauncherPathStepFn rebuild;       // job kind 1
  int32_t rebuild_offered;
  int32_t rebuild_relaunches;
  const char *rebuild_status;
  const char *rebuild_exit_status;
  int32_t setup_required_again;
  int32_t toolchain_services;
  LauncherToolchainReadyFn toolchain_ready;
  LauncherToolchainInstallFn toolchain_install;  // job kind 2
  int32_t rebuild_services;
  LauncherUpdateCheckFn toolchain_update_check;
};

// The records the host and the launcher share: the settings block the
// launcher edits and hands back, the launcher descriptor the host fills
// before each run, the host's netplay table, and the small result records
// the host's callbacks fill. All are plain records owned by the host, which
// zero-fills them first. Texts are NUL-terminated; flags are non-zero = on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct RecompLauncherCModProvider;
struct RecompRuntimeUiItem;
struct GameMenuCallbacks;
struct LauncherModel;

constexpr int kLauncherPlayers = 8;
constexpr int kLauncherButtons = 24;
constexpr int kLauncherTextSize = 512;
constexpr int kLauncherNetplaySessionSize = 248;
constexpr int kLauncherTpakInfoSize = 152;

// The netplay launch record the host's session-fetch slot fills; the
// launcher reads the first three words and passes the rest through.
struct LauncherNetplaySession {
  int32_t settled;          // non-zero: a session was settled
  int32_t local_slot;
  uint32_t session_number;
  uint8_t host_data[kLauncherNetplaySessionSize - 12];
};
static_assert(sizeof(LauncherNetplaySession) == kLauncherNetplaySessionSize, "the session record is 248 bytes");

struct LauncherSettings {
  int32_t output_method;          // 0 SDL, 1 SDL-Software, 2 OpenGL
  int32_t window_scale;           // 1..8 (the launcher offers 1..6)
  int32_t fullscreen;             // 0 off, 1 borderless, 2 exclusive
  int32_t ignore_aspect_ratio;
  int32_t linear_filtering;
  int32_t widescreen;
  int32_t unused0;
  int32_t audio_enabled;
  int32_t audio_freq;             // Hz
  int32_t volume;                 // 0..100
  int32_t player_source[kLauncherPlayers];    // 0 none, 1 keyboard, 2 gamepad
  int32_t player_deadzone[kLauncherPlayers];  // percent 0..100
  int32_t skip_launcher;
  int32_t msu1_enabled;
  char msu1_dir[kLauncherTextSize];
  int32_t pad_mode[kLauncherPlayers];
  int32_t display_aspect;         // aspect index
  int32_t window_width;           // 960, 1280, 1600, 1920
  int32_t renderer_index;
  int32_t supersampling;          // 1..4
  int32_t aa_samples;             // 0, 2, 4, 8
  int32_t texture_filter;
  int32_t screen_kind;
  int32_t frame_interp;
  int32_t interp_fps;             // 0 display refresh, 90, 120, 144, 165, 240
  int32_t spu_hq;
  int32_t skip_fmv;
  int32_t turbo_loads;
  int32_t language_index;
  char bios_path[kLauncherTextSize];
  char memcard_path[2][kLauncherTextSize];
  int32_t memcard_enabled[2];
  char audio_device[128];         // empty: system default
  char tpak_rom_path[4][kLauncherTextSize];
  char tpak_save_path[4][kLauncherTextSize];
  int32_t tpak_port[4];           // 1 on, -1 off, 0 default
  int32_t keyboard_mouse;         // mouse source
  float mouse_sensitivity;        // 0.01..0.5
  int32_t mouse_invert_x;
  int32_t mouse_invert_y;
  int32_t mouse_binds[3];
  int32_t integer_scale;
  int32_t hd_pack;
  char hd_pack_dir[kLauncherTextSize];
  int32_t ws_cells;               // 1..16, 0 means 8
  int32_t adaptive_view;
  char netplay_name[64];          // player display name
  LauncherNetplaySession netplay_launch;
  char pad_guid[kLauncherPlayers][40];
  float gyro_sensitivity;         // 0.25..4
  int32_t sharp_fractional;
  int32_t affine_filter;
  char solar_zip[16];
  char solar_country[8];
  int32_t solar_source;
  int32_t solar_manual_step;      // 0..8
  int32_t solar_full_sun;         // 300..1200
  int32_t display_layout;
  int32_t geometry_correction;
  int32_t perspective_textures;
  int32_t multitap;
  int32_t multitap_analog;
  int32_t unused1;
  int32_t host_key_binds[kLauncherPlayers][kLauncherButtons];
  int32_t host_pad_binds[kLauncherPlayers][kLauncherButtons];
  int32_t assist_speed;
  int32_t assist_key_binds[8];
  int32_t assist_pad_binds[8];
  int32_t rewind_depth;           // 50, 100, 150, 200
  int32_t rewind_interval;        // 1, 4, 8, 12, 15, 30
  uint8_t unused2[64];
  char shader_path[kLauncherTextSize];
  int32_t fmv_filter;             // 1 Nearest, 2 Bilinear, 3 Sharp, 4 Bicubic
  int32_t vsync;                  // 1 on, 2 off, 3 adaptive
  int32_t rom_patch_enabled;
  char rom_patch_path[kLauncherTextSize];
  char source_rom_path[kLauncherTextSize];
  char patched_sha1[41];
  char patched_crc32[9];
  int32_t rewind_enabled;
  int32_t disc_number;            // 1-based
  int32_t virtual_stylus;         // 1 on, -1 off, 0 default
  int32_t frame_blend;
  int32_t run_ahead;              // 0..4
  char renderer_id[64];
  int32_t pad_index[kLauncherPlayers];  // device index + 1, 0 none
  int32_t scanlines;
  int32_t scanline_strength;      // 1..100
  int32_t netplay_view;           // netplay list index
  int32_t internal_resolution;
  int32_t zapper_mouse_override;  // 1 on, -1 off, 0 none
  int32_t zapper_crosshair_override;
  // The render-pipeline switch and its four companion values.
  int32_t dynamic_resolution;
  int32_t dynamic_resolution_floor;
  int32_t render_thread;
  int32_t present_thread;
  int32_t frame_generation;
  int32_t quality_preset;         // 1..4, 5 Custom
  int32_t quality_base;
};
static_assert(offsetof(LauncherSettings, netplay_launch) % 4 == 0, "the session record is word aligned");
// The settings bridge addresses fields by their offsets.
static_assert(std::is_standard_layout_v<LauncherSettings> && std::is_trivially_copyable_v<LauncherSettings>,
              "the settings block is a plain record");

// The host's netplay table: user data, then function slots numbered from 1.
// Every slot takes the user data first; a null slot is a service not offered.
constexpr int kLauncherNetplaySlots = 124;
struct RecompLauncherCNetplayCallbacks {
  void *user_data;
  void *slots[kLauncherNetplaySlots + 1];  // slots[n] is slot n; slots[0] unused
};

// A member of the netplay room as the table's member-get slot (19) fills it
// (zeroed by the caller).
struct NetplayMember {
  int32_t seat;             // 0..7 seated; spectators count from the room's spectator base
  char name[64];            // empty: a free place
  char account_id[40];
  int32_t ready;
  int32_t is_host;
  int32_t latency_ms;       // negative: unknown
  int32_t is_you;
  int32_t bios_info;
  int32_t has_scph;
  int32_t openbios;
  int32_t is_spectator;
  int32_t card_support;
  int32_t has_card;
  int32_t card_offered;
  char country[4];
  int32_t mods_known;
  int32_t missing_mods;
  int32_t missing_files;
  char needed_files[256];   // ";"-separated package/feature tokens
};
static_assert(sizeof(NetplayMember) == 424, "the member record is 424 bytes");

// One local address the host reports for hosting (slot 28).
struct NetplayLocalAddress {
  char address[64];
  char label[64];
};

// One lobby of the list (slot 10).
struct NetplayLobbyEntry {
  char id[40];              // "lan:<address>:<port>" for LAN / Direct IP lobbies
  char name[160];
  int32_t players;
  int32_t max_players;      // 1 or less: unknown
  int32_t locked;
  int32_t latency_ms;       // negative: unknown
  int32_t kind;             // 1 console-link
  char country[4];
  int32_t spectators_allowed;
  int32_t spectator_max;
  int32_t spectator_count;
  int32_t latency_estimated;
};
static_assert(sizeof(NetplayLobbyEntry) == 240, "the lobby record is 240 bytes");

// A player on the lobby server (slot 85).
struct NetplayOnlinePlayer {
  char name[64];
  char account_id[40];
  char country[4];
  char lobby_name[64];
  int32_t in_lobby;
  int32_t hosting;
  int32_t is_you;
};
static_assert(sizeof(NetplayOnlinePlayer) == 184, "the online player record is 184 bytes");

// One chat line (slots 82 and 88).
struct NetplayChatMessage {
  char author[64];
  char message_id[40];
  char account_id[40];
  char text[256];
  int32_t is_self;
  int32_t is_system;
  int32_t serial;           // changes whenever a new line arrives
};
static_assert(sizeof(NetplayChatMessage) == 412, "the chat record is 412 bytes");

// An automatch queue (slot 103) and a match offer (slot 109).
struct NetplayQueue {
  char id[48];
  char name[64];
  char description[128];
  char release[52];
};
static_assert(sizeof(NetplayQueue) == 292, "the queue record is 292 bytes");
struct NetplayMatchOffer {
  char name[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms;       // negative: unknown
  int32_t seconds_left;
};
static_assert(sizeof(NetplayMatchOffer) == 204, "the offer record is 204 bytes");

// One package of the lobby's mod plan (slot 58); its first field is the
// package id, as in the provider's package record.
struct NetplayLobbyMod {
  char package_id[96];
  char version[32];
  char title[64];
  int32_t installed;
  char problem[96];         // why it cannot be used here; "image": another dump of the game
  int32_t built_in;
  int32_t reserved;
  char host_runs[192];      // line-feed separated
  char feature_ids[192];    // "," separated
};
static_assert(sizeof(NetplayLobbyMod) == 684, "the lobby mod record is 684 bytes");

// The record a host's disc-identify callback fills (zeroed by the caller).
struct LauncherDiscIdentity {
  char serial[16];
  char region[8];
  int32_t header_matches;
  int32_t verdict;          // 1 verified, 2 with warnings, 3 failed, else not recognised
  int32_t track_count;
  int32_t tracks_ok;
  char identity[65];
  char note[160];
  int32_t sbi_state;        // 2 present, 1 needed but missing
};

// The record a host's BIOS check fills (zeroed by the caller).
struct LauncherBiosCheck {
  int32_t usable;
  int32_t warning;
  char status[160];
  int32_t needs_regeneration;
  int32_t already_satisfied;
};

// The host's memory-card inspection: card ok, a word not read, 15 block flags.
struct LauncherMemcardInfo {
  int32_t ok;
  int32_t reserved;
  uint8_t block_used[15];
};

// The host's transfer-pak inspection, 152 bytes.
struct LauncherTpakInfo {
  int32_t reserved;
  char title[96];
  char save_summary[32];
  char id[16];
  int32_t kind;             // 1..4 select a cartridge picture
};
static_assert(sizeof(LauncherTpakInfo) == kLauncherTpakInfoSize, "the transfer-pak record is 152 bytes");

// The host's disc table row.
struct LauncherDiscRow {
  int32_t number;
  const char *label;
  const char *default_path;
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
typedef const char *(*LauncherToolchainStatusFn)();
typedef int (*LauncherDiscIdentifyFn)(const char *path, LauncherDiscIdentity *out);
// Whether the host's ROM loader takes the file: 1, or 0 with the loader's
// reason (one line) in why.
typedef int (*LauncherRomCheckFn)(const char *path, char *why, size_t why_cap);
// Whether the game can start with the file PLAY hands over: 1, or 0 with the
// reason (lines, cut to fit) in why.
typedef int (*LauncherPlayCheckFn)(const char *path, char *why, size_t why_cap);
// The save RAM size in bytes the host's ROM loader gives the ROM's
// cartridge (0: it has none): 1, or 0 with the loader's reason in why.
typedef int (*LauncherSramSizeFn)(const char *rom, uint32_t *size, char *why, size_t why_cap);
// Whether this instance may write the save file's folder: 1, taking the
// folder for this run when it is free (so no other instance takes it before
// the write); 0 with the reason in why while another instance owns it.
typedef int (*LauncherSaveDirClaimFn)(char *why, size_t why_cap);
typedef int (*LauncherMemcardInspectFn)(const char *path, LauncherMemcardInfo *out);
typedef int (*LauncherTpakInspectFn)(const char *rom, const char *save, LauncherTpakInfo *out, LauncherModel *model);
typedef int (*LauncherSbiResolveFn)(const char *rom, const char *sbi, char *out, size_t out_cap, char *msg,
                                    size_t msg_cap);
typedef int (*LauncherBiosCheckSimpleFn)(const char *bios, LauncherBiosCheck *out, int reserved);
typedef int (*LauncherBiosCheckFullFn)(void *user, const char *bios, const char *rom, LauncherBiosCheck *out);
typedef int (*LauncherSetupPersistFn)(void *user, const char *game, const char *bios);
typedef int (*LauncherDiscSetPersistFn)(void *user, const char *const *paths, int count, const char *bios);
typedef void (*LauncherNetplayActiveFn)(int active);
typedef void (*LauncherQualityApplyFn)(int preset, LauncherSettings *settings);
typedef int (*LauncherQualityDetectFn)(LauncherModel *model);

// One keyboard shortcut of the host's [KeyMap]: its key and the text it has
// when the file names none (what the game then binds). A row of several
// commands ("Load": one per slot) has a comma-separated list, one item per
// command in order, an empty item for a command without a key.
struct LauncherHotkeyRow {
  const char *key;
  const char *default_text;  // "" or null: unbound
};

// The launcher descriptor, in the order of its groups.
struct RecompLauncherCConfig {
  const char *title;
  const char *subtitle;           // "(%s)" of the region
  uint32_t expected_crc32;
  int32_t crc32_declared;
  const uint8_t (*sha256_list)[32];
  uint64_t sha256_count;
  const char *const *sha1_list;   // 40-digit hexadecimal texts
  uint64_t sha1_count;
  int32_t widescreen_offered;
  int32_t player_count;           // 0 means 2
  int32_t msu1_offered;
  const char *msu1_text;
  const char *msu1_patch_file;
  const char *save_path;          // null in the in-game launcher
  const char *system_name;
  const char *system_id;          // short id: chooses the theme
  const char *config_path;
  const char *keybinds_path;
  int32_t pad_modes_offered;
  int32_t analog_allowed;
  int32_t default_pad_mode;       // 0..2
  int32_t tpak_offered;
  int32_t aspect_mask;            // bit 1 16:9, bit 2 21:9
  int32_t window_size_offered;
  int32_t renderer_choice;
  int32_t internal_resolution_offered;
  int32_t video_page_flag0;
  int32_t texture_filter_offered;
  int32_t screen_kinds_offered;
  int32_t frame_interp_offered;
  int32_t audio_device_offered;
  int32_t video_page_flag1;
  int32_t video_page_flag2;
  int32_t bios_needed;
  int32_t deadzone_steps_of_five;
  const char *media_noun;         // "ROM" when null
  const char *const *languages;
  int32_t language_count;
  LauncherDiscIdentifyFn disc_identify;
  LauncherMemcardInspectFn memcard_inspect;
  LauncherRomCheckFn rom_check;   // null: every readable file is offered
  // A file the loader takes that matches no declared identity still plays
  // (on the interpreter, without the build's native code or mods): PLAY
  // stays offered and the card says so. 0: every declared identity must match.
  int32_t unrecognized_rom_plays;
  const char *credits_text;
  const char *const *aspect_list;
  int32_t aspect_count;
  int32_t aspect_experimental;
  const char *const *audio_devices;
  int32_t audio_device_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  int32_t accessory_port_limit;   // 0..4
  LauncherTpakInspectFn tpak_inspect;
  int32_t misc_flag0;
  int32_t mouse_offered;
  int32_t integer_scale_offered;
  int32_t hd_pack_offered;
  const char *password_save;      // the save file holding the password record
  int32_t password_save_size;
  int32_t password_offset;
  const char *password_file;      // a one-line text file
  const char *password_save_label;
  const char *password_file_label;
  int32_t zapper_offered;
  int32_t solar_offered;
  int32_t adaptive_view_offered;
  int32_t netplay_enabled;
  const RecompLauncherCNetplayCallbacks *netplay;
  int32_t netplay_auto_open;
  const char *lobby_name;
  int32_t setup_forced;
  LauncherBiosCheckSimpleFn bios_check;
  LauncherPathStepFn prepare;     // the plain prepare callback
  const char *rebuild_label;
  const char *rebuild_note;
  const char *rom_cache_name;     // "rom.cfg" when null
  LauncherSetupPersistFn setup_persist;
  void *persist_user;
  const RecompLauncherCModProvider *mod_provider;
  int32_t gyro_offered;
  int32_t sharp_scaling_offered;
  int32_t affine_filter_offered;
  const char *const *display_layouts;
  int32_t display_layout_count;
  // The job group.
  int32_t generate_offered;       // the prepare step
  const char *generate_title;
  const char *generate_status;
  const char *generate_done_status;
  LauncherPathStepFn generate;      // job kind 0
  // Whether the generator takes the file (its size, the identity it
  // checks): 1, or 0 with its reason. A refused file disables the rebuild
  // with that reason, and its job neither starts nor writes a cache file.
  LauncherRomCheckFn generate_check;
  LauncherPathStepFn rebuild;       // job kind 1
  int32_t rebuild_offered;          // rebuild after prepare
  int32_t rebuild_relaunches;       // relaunch after build
  const char *rebuild_status;
  const char *rebuild_exit_status;
  LauncherPathStepFn optimise;
  const char *optimise_status;
  const char *optimise_done_status;
  LauncherPathStepFn video_timing;
  const char *video_timing_status;
  const char *video_timing_done_status;
  int32_t setup_required_again;     // preparation required
  int32_t toolchain_services;       // the toolchain step
  LauncherToolchainReadyFn toolchain_ready;
  LauncherToolchainInstallFn toolchain_install;  // job kind 2
  int32_t video_page_flag3;
  int32_t rewind_offered;
  int32_t vsync_offered;
  int32_t setup_required;           // setup offered
  int32_t rebuild_services;         // job host present
  LauncherUpdateCheckFn toolchain_update_check;
  LauncherToolchainStatusFn toolchain_status;
  const char *aspect_label;
  const char *aspect_note;
  const LauncherSettings *defaults;
  // The assist-tools group.
  int32_t assist_offered;
  const char *assist_description;
  const char *const *assist_names;
  int32_t camera_offered;
  const void *host_shortcuts;
  int32_t assist_count;             // 0..8
  int32_t identity_offered;
  const char *identity_default_name;
  int32_t shader_presets_offered;
  int32_t fmv_filter_offered;
  const int32_t *assist_default_keys;  // 8 entries
  const int32_t *assist_default_pads;  // 8 entries
  int32_t assist_min;
  int32_t assist_max;
  // The ROM patch group: the offer, the group's one text (the note the ROM
  // patch section shows under the patch path, or null) and the two pointers
  // of the patched-ROM cache.
  int32_t rom_patch_offered;
  const char *rom_patch_note;
  const char *rom_patch_cache_dir;       // where patched ROMs are published
  const char *rom_patch_expected_sha1;   // lower-case hexadecimal; null or empty: no check
  const LauncherDiscRow *disc_table;
  int32_t disc_count;
  const char *icon_path;
  LauncherDiscSetPersistFn disc_set_persist;
  int32_t virtual_stylus_offered;
  LauncherSbiResolveFn sbi_resolve;
  int32_t frame_blend_offered;
  int32_t run_ahead_offered;
  int32_t display_aspect_offered;
  int32_t in_game;
  int32_t open_launcher_hotkey_offered;
  int32_t scanlines_offered;
  const char *const *netplay_list;
  int32_t netplay_list_count;       // 0..16
  const char *const *rom_patterns;
  int32_t rom_pattern_count;
  const char *rom_filter_label;
  const char *bios_name;            // required BIOS name
  const char *const *bios_patterns;
  int32_t bios_pattern_count;
  const char *bios_filter_label;
  LauncherBiosCheckFullFn bios_check_full;
  void *bios_check_user;
  int32_t host_keeps_setup_paths;
  const char *const *internal_resolution_labels;
  const int32_t *internal_resolution_values;
  int32_t internal_resolution_count;
  const char *internal_resolution_note;
  int32_t display_page_flag;
  int32_t render_pipeline_offered;
  LauncherNetplayActiveFn netplay_active;
  LauncherPathStepFn bios_prepare;
  const char *bios_prepare_title;
  const char *bios_prepare_note;
  const char *bios_prepare_button;
  const char *bios_prepare_status;
  const char *bios_ready_text;
  int32_t assist_mask_row;          // 1-based, 0 none
  int32_t quality_mask;             // bits 0..3: presets 1..4
  int32_t quality_detected;
  const char *quality_note;
  const void *quality_reserved;
  LauncherQualityApplyFn quality_apply;
  LauncherQualityDetectFn quality_detect;
  // The game page: the title's options and texts.
  const RecompRuntimeUiItem *menu_items;
  uint64_t menu_item_count;         // rows the launcher shows
  const GameMenuCallbacks *menu_callbacks;
  const char *about_text;
  const char *about_image;
  const char *tip_url;
  const char *tip_label;
  // The host's own: told 0 when a launch was not accepted for netplay.
  void (*netplay_handoff)(int accepted);
  // Set by a host that hands the launcher no settings values of its own and
  // leaves config.ini to it: the settings bridge then fills the block from
  // the file and writes the changed keys back. A host that writes the file
  // itself leaves it 0 and takes the values it handed back.
  int32_t settings_from_file;
  // The host's shortcuts: a hotkey whose key is here shows this default when
  // config.ini names none (the host's table is the one the game reads); null
  // keeps the launcher's own defaults.
  const LauncherHotkeyRow *hotkeys;
  int32_t hotkey_count;
  // The host's own check at PLAY where no mod provider commits (the host
  // then commits the mod plan itself): run before the launcher closes, so
  // that a game that cannot start leaves the launcher open with the reason.
  // Null: none.
  LauncherPlayCheckFn play_check;
  // The save row's checks before Import and Clear write the save: the
  // cartridge's save RAM size (null: unknown, so nothing is imported) and
  // the saves folder's owner (null: the host keeps no such rule).
  LauncherSramSizeFn sram_size;
  LauncherSaveDirClaimFn save_dir_claim;
};
static_assert(std::is_standard_layout_v<RecompLauncherCConfig>, "the bridge reads its flags by offset");
static_assert(offsetof(RecompLauncherCConfig, rom_patch_note) > offsetof(RecompLauncherCConfig, rom_patch_offered) &&
                  offsetof(RecompLauncherCConfig, rom_patch_note) + sizeof(const char *) ==
                      offsetof(RecompLauncherCConfig, rom_patch_cache_dir) &&
                  offsetof(RecompLauncherCConfig, rom_patch_cache_dir) + sizeof(const char *) ==
                      offsetof(RecompLauncherCConfig, rom_patch_expected_sha1),
              "the ROM patch group keeps its order: offer, note, cache folder, expected digest");

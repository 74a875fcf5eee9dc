// The launcher model: every setting and page state of one launcher run, the
// system profiles of the consoles the launcher serves, and the operations
// the pages call on the model. Launcher thread only.
//
// The record holds the host's descriptor by value in host, where the pages
// read its texts, lists and callbacks; the model's own fields are the facts
// derived from it and its state, with the pages' texts being edited (edits: a
// pad's new name, the password, the light sensor's postal code and country)
// and the netplay record netplay. PLAY's preparation publishes the patched
// game file in the host's cache folder as "<sha1 source>-<sha1 patch><ext>"
// through a temporary file, and the MSU-1 offer comes with its IPS patch.
// Disc sets: the current disc, SBI files resolved by the host, sibling
// autofill. The setup chain holds the BIOS confirmation and the gates for
// finishing setup, PLAY and netplay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_records.h"
#include "launcher/model/launcher_text.h"
#include "launcher/online/launcher_netplay_state.h"

// LauncherView
enum {
  kViewDashboard = 0, kViewSettings, kViewController, kViewNetplay, kViewMods, kViewAssist, kViewCredits,
  kViewLobby, kViewNetplayMode, kViewSignIn, kViewGameOptions, kViewAbout,
};
typedef int LauncherView;
// LauncherAction
enum { kActionNone = 0, kActionPlay = 1, kActionQuit = 2, kActionRelaunch = 3 };
typedef int LauncherAction;

struct LauncherButton {
  const char *name;
  int index;
};

struct LauncherPadMode {
  int id;
  const char *label;
  int button_count;
};

typedef int (*LauncherMemcardCounterFn)(LauncherModel *model, int card, uint16_t *mask);
typedef bool (*LauncherProfileDiscIdentifyFn)(LauncherModel *model, LauncherDiscIdentity *out);

struct LauncherSystemProfile {
  const char *id;
  const char *display_name;
  const char *store_id;           // null: no store of its own
  const char *media_noun;
  const LauncherButton *buttons;
  int button_count;
  const char *pad_image;
  const char *pad_analog_image;
  const char *pad_digital_image;
  int max_players;
  int multi_flag;                 // 1 for PlayStation and Genesis
  int frontend_value;
  const LauncherPadMode *pad_modes;
  int pad_mode_count;
  int default_pad_mode;
  const int *bind_order;
  int bind_grid_cols;
  int bind_grid_rows;
  int tpak;                       // 1 for N64
  int save_kind;                  // 1 save RAM, 2 memory cards, 0 none
  int memcard_count;
  LauncherMemcardCounterFn memcard_counter;
  int key_slots;
  int pad_bindings;
  int disc_verdict_ui;
  int paks_on_every_port;
  int ws_cells;                   // 1: the widescreen-cells option applies
  int media_kind;                 // 1 disc media
  LauncherProfileDiscIdentifyFn disc_identify;
  uint32_t hotkey_mask;
  const char *const *dashboard_panels;
  const char *const *settings_panels;
  const char *const *controller_panels;
  const char *const *screen_kinds;
  int screen_kind_count;
  const char *const *rom_patterns;
  int rom_pattern_count;
  const char *rom_filter_label;
  const char *const *renderer_labels;  // two, or null
  int hide_sample_rate;
  const char *brand_image;
  const char *wordmark_image;
};

extern const LauncherSystemProfile kSystemProfileSnes, kSystemProfilePsx, kSystemProfileN64, kSystemProfileNes,
    kSystemProfileGenesis, kSystemProfileGb, kSystemProfileGbc, kSystemProfileGba, kSystemProfileNds,
    kSystemProfile_smsgg, kSystemProfile_vb;

struct LauncherTpakState {
  LauncherTpakInfo info;
  uint8_t valid;
};

// One text field being edited: open or not, and its text so far (the
// field's own limit, at most 128 bytes, is the page's).
struct LauncherTextEdit {
  uint8_t editing;
  char text[128];
};
struct LauncherEdits {
  LauncherTextEdit pad_rename;     // editing: the rename dialog is to open
  LauncherTextEdit password;
  LauncherTextEdit solar_zip;
  LauncherTextEdit solar_country;
};
// Editing begins with the stored text cut to `limit` bytes (with its end);
// it ends on save or cancel.
void launcher_text_edit_begin(LauncherTextEdit *e, const char *stored, size_t limit);
void launcher_text_edit_end(LauncherTextEdit *e);

struct LauncherModel {
  // The host's descriptor as it was handed (its texts, lists and callbacks
  // are read from here); the fields below are the model's own or facts
  // derived from it.
  RecompLauncherCConfig host;
  // Descriptor texts and flags.
  const char *title;
  const char *subtitle;
  const char *region;
  uint8_t widescreen_offered;
  uint8_t offers_msu1;
  uint8_t has_save_path;
  // The host's box art (used as given), null when it has none; no
  // descriptor field carries one, so a host sets it on the model.
  const char *boxart_path;
  uint8_t opened_in_game;
  // Host job callbacks.
  LauncherDiscIdentifyFn disc_identify;
  uint8_t generate_offered;
  uint8_t rebuild_offered;
  uint8_t rebuild_relaunches;
  uint8_t toolchain_step;
  uint8_t host_keeps_setup_paths;
  uint16_t memcard_in_use[2];     // block-use masks
  uint8_t memcard_scanned[2];     // counted
  uint8_t memcard_ok[2];
  uint8_t memcard_fresh[2];
  // Preparation result.
  uint8_t prepared;
  char prepared_output[kLauncherTextSize];
  // Video choice lists.
  int32_t renderer_count;
  int32_t internal_resolution_count;
  uint8_t offers_render_pipeline;
  // Quality snapshot.
  LauncherSettings quality_snapshot;
  uint8_t quality_snapshot_taken;
  // Capability flags.
  uint8_t offers_sharp_scaling, offers_affine_filter, offers_frame_blend, offers_run_ahead, offers_shaders;
  uint8_t offers_fmv_filter, offers_vsync, offers_rewind, offers_scanlines, offers_window_size;
  uint8_t offers_renderer, offers_supersampling, offers_texture_filter, offers_screen_model, offers_frame_interp;
  uint8_t offers_display_aspect, offers_adaptive_view, offers_integer_scale, offers_hd_pack, offers_solar;
  uint8_t offers_tpak, offers_audio_device, offers_launcher_hotkey, offers_identity, offers_virtual_stylus;
  // Settings rows of hosts with renderer-level options; no descriptor flag
  // this launcher reads names them, so they stay off unless set on the model.
  uint8_t offers_antialiasing, offers_skip_fmv, offers_perspective_textures, offers_dynamic_resolution, offers_hq_spu;
  // Hosts that keep the controls out of the launcher hide the dashboard's
  // controller panel or the controller page's binding grid; the descriptor
  // names no flag for either, so both stay off unless set on the model.
  uint8_t controller_panel_hidden, bindings_hidden;
  int32_t default_pad_mode;
  uint8_t pad_modes_offered, analog_offered, mouse_offered, motion_offered, zapper_enabled, host_owns_inputs;
  uint8_t uses_bios, deadzone_steps_of_five, rom_patch_offered, setup_enabled, setup_forced, preparation_required;
  uint8_t job_host;
  uint8_t netplay_enabled;
  uint8_t netplay_active_reported;
  int32_t netplay_view_count;
  // Prepared ROM (patched or converted).
  char prepared_rom[kLauncherTextSize];
  char prepared_sha1[41];
  char rom_patch_status[256];
  // More descriptor copies.
  int32_t aspect_choice_count;
  uint8_t aspect_experimental;
  int32_t display_layout_count;
  int32_t assist_default_keys[8];
  int32_t assist_default_pads[8];
  int32_t assist_count;
  int32_t assist_mask_row;        // row - 1, -1 none
  int32_t assist_speed_min;
  int32_t assist_speed_max;
  uint8_t assist_mode;
  int32_t player_count;           // 1..8
  int32_t accessory_port_limit;
  int32_t crc32_declared;
  const uint8_t (*sha256_list)[32];
  uint64_t sha256_count;
  uint64_t sha1_count;
  const char *media_noun;
  int32_t language_count;
  int32_t audio_device_count;
  int32_t host_rom_pattern_count;
  int32_t host_bios_pattern_count;
  uint64_t game_option_count;
  // System profile.
  const LauncherSystemProfile *profile;
  // Content identity.
  uint8_t rom_loaded;
  char rom_path[kLauncherTextSize];
  char rom_sha1[41];
  char rom_file_name[128];
  char rom_size_label[48];
  uint8_t crc32_matched, sha256_matched, sha1_matched;
  // The host's loader refused the chosen file: never played nor cached.
  uint8_t rom_refused;
  char rom_refusal[160];          // the loader's reason
  // The host's generator refused it (the rebuild is not offered for it).
  uint8_t generate_refused;
  char generate_refusal[160];     // the generator's reason
  uint8_t msu1_offer;
  uint8_t msu1_offer_handled;
  char msu1_offer_text[128];
  // Disc set.
  const LauncherDiscRow *disc_table;
  int32_t disc_count;
  int32_t disc_selected;
  char disc_paths[8][kLauncherTextSize];
  char disc_labels[8][32];
  LauncherDiscIdentity disc;
  int32_t disc_number;
  char disc_message[256];
  char error_text[256];           // the media message
  // BIOS and setup.
  char bios_path[kLauncherTextSize];
  uint8_t setup_open;
  int32_t setup_step;
  uint8_t bios_ok, bios_note_warn, bios_needs_rebuild;
  char bios_note[257];
  uint8_t bios_satisfied, bios_error;
  uint8_t bios_confirm_open;
  char bios_confirm_path[kLauncherTextSize];
  uint8_t bios_regen_from_wizard, bios_swap_pending;
  char bios_previous_path[kLauncherTextSize];
  uint8_t bios_play_prompt_open;
  // Edited settings and defaults.
  LauncherSettings settings;
  LauncherSettings defaults;
  uint8_t has_defaults;
  // Page state.
  uint8_t is_snes;
  LauncherView view;
  LauncherAction action;
  int32_t config_tab;
  uint8_t setup_auto_finish, prepare_from_loaded_disc, toolchain_step_done, toolchain_auto_download;
  uint8_t toolchain_update_known, toolchain_update_available, toolchain_update_skipped;
  char toolchain_installed_version[64];
  char toolchain_latest_version[64];
  char toolchain_zip[kLauncherTextSize];
  uint8_t restore_confirm_open, skip_confirm_open, pgo_confirm_open, fmv_timing_confirm_open;
  // Job status.
  uint8_t job_running;
  float job_progress;             // negative: unknown
  float job_step_progress;
  char job_title[128];
  char status_text[256];
  // The netplay and lobby pages' state (launcher/online/launcher_netplay_state.h).
  NetplayState netplay;
  // Mods page: the status line, the search shared by both views, the
  // selections (provider indices) and which view is shown.
  char mod_error[256];
  char mod_search[96];
  int32_t mod_package_selected;
  int32_t mod_feature_selected;
  uint8_t mod_show_packages;
  // PLAY that the host's check refused: its reason, shown over the page
  // until the player closes it.
  char play_refusal[2048];
  uint8_t play_refusal_open;
  // Players and bindings.
  int32_t pad_device[kLauncherPlayers];
  char pad_name[kLauncherPlayers][64];
  uint8_t gyro_enabled;
  char key_labels[kLauncherPlayers][kLauncherButtons][32];
  char key2_labels[kLauncherPlayers][kLauncherButtons][32];
  char pad_labels[kLauncherPlayers][kLauncherButtons][32];
  char camera_labels[12][32];
  char hotkey_labels[18][32];
  char hotkey_note[256];  // the last hotkey write's conflict: the key taken, or refused
  uint8_t zapper_mouse, zapper_crosshair;
  LauncherTpakState tpak[4];
  char password_text[128];
  // The texts being edited on the dashboard and controller pages (a pad's
  // new name, the password, the light sensor's postal code and country).
  LauncherEdits edits;
  // Capture state.
  uint8_t capture_active;
  int32_t capture_button;
  int32_t capture_slot;
  uint8_t capture_pad;
  uint8_t capture_map_all;
  uint8_t capture_map_all_pad;
  int32_t capture_map_all_step;
  uint8_t capture_wait_release;
  uint8_t capture_mouse;
  uint8_t camera_capture;
  int32_t camera_capture_index;
  uint8_t assist_capture;
  int32_t assist_enabled;         // the assist tools page's switch
  char online_name[64];           // the identity panel's player name
  const char *identity_note;      // the host's note under it, or null
  uint8_t hotkey_capture;
  int32_t hotkey_capture_index;
};

// Whether a path fits a path field of the model (kLauncherTextSize bytes),
// the text files' rule (lm_path_fits_field): one that does not fit is
// refused whole, "path too long (N bytes, at most 511)" in error_text, and
// the caller stores nothing. A null path always fits.
inline bool lm_path_fits(LauncherModel *m, const char *path) {
  return lm_path_fits_field(path, kLauncherTextSize, m->error_text, sizeof m->error_text);
}

// Constant tables.
extern const char *const kViewNames[8];
extern const char *const kHotkeyNames[18];
extern const char *const kButtonNames[12];
extern const int kPsxGamepadBindOrder[24];

// Model record (views, defaults, ROM and disc accessors).
void launcher_model_set_view(LauncherModel *m, int view);
void launcher_model_open_config(LauncherModel *m, int tab);
int launcher_model_can_restore_defaults(const LauncherModel *m);
void launcher_model_request_restore_defaults(LauncherModel *m);
void launcher_model_cancel_restore_defaults(LauncherModel *m);
void launcher_model_restore_defaults(LauncherModel *m);
char *launcher_model_rom_path(LauncherModel *m);
const char *launcher_model_effective_rom_path(const LauncherModel *m);
int launcher_model_rom_verified(const LauncherModel *m);
int launcher_model_disc_count(const LauncherModel *m);
int launcher_model_disc_selected(const LauncherModel *m);
int launcher_model_disc_number(const LauncherModel *m, int i);
const char *launcher_model_disc_label(LauncherModel *m, int i);
const char *launcher_model_disc_path(const LauncherModel *m, int i);
const char *launcher_model_disc_suggested_name(const LauncherModel *m, int i);
int launcher_model_disc_ready(const LauncherModel *m, int i);
int launcher_model_discs_ready_count(const LauncherModel *m);
// Disc sets: selecting the current disc loads it; a path set on a slot is
// kept as its chosen path (an SBI file is resolved to the disc image it
// belongs to first); autofill finds missing discs of the set from the
// first disc that opens by rewriting its "Disc N" / "CD N" number, and
// answers how many slots it filled.
void launcher_model_select_disc(LauncherModel *m, int index);
void launcher_model_set_disc_path(LauncherModel *m, int index, const char *path);
int launcher_model_autofill_sibling_discs(LauncherModel *m);
// True when the model's profile has that id.
bool launcher_profile_is(const LauncherModel *m, const char *id);
// The profile a system name selects (step 9 of the model build); the flags
// are the descriptor's, null for none.
const LauncherSystemProfile *launcher_profile_for_name(const char *name, const RecompLauncherCConfig *config);

// Option cyclers, toggles and labels.
int launcher_model_cycle_scale(LauncherModel *m);
void launcher_model_set_scale(LauncherModel *m, int n);
void launcher_model_toggle_filter(LauncherModel *m);
void launcher_model_cycle_scaling_filter(LauncherModel *m);
const char *launcher_model_scaling_filter_label(const LauncherModel *m);
void launcher_model_toggle_affine_filter(LauncherModel *m);
void launcher_model_toggle_frame_blend(LauncherModel *m);
void launcher_model_set_run_ahead(LauncherModel *m, int n);
void launcher_model_toggle_widescreen(LauncherModel *m);
void launcher_model_toggle_adaptive_view(LauncherModel *m);
void launcher_model_cycle_view_mode(LauncherModel *m);
const char *launcher_model_view_mode_label(const LauncherModel *m);
void launcher_model_cycle_display_layout(LauncherModel *m);
const char *launcher_model_display_layout_label(const LauncherModel *m);
int launcher_model_ws_cells_delta(LauncherModel *m, int d);
const char *launcher_model_ws_cells_label(const LauncherModel *m);
int launcher_model_aspect_offered(const LauncherModel *m, int i);
void launcher_model_cycle_aspect(LauncherModel *m);
const char *launcher_model_aspect_label(const LauncherModel *m);
void launcher_model_cycle_window_size(LauncherModel *m);
const char *launcher_model_window_size_label(const LauncherModel *m);
int launcher_model_cycle_fullscreen(LauncherModel *m);
const char *launcher_model_fullscreen_label(const LauncherModel *m);
void launcher_model_set_fullscreen(LauncherModel *m, int n);
int launcher_model_toggle_fullscreen(LauncherModel *m);
int launcher_model_cycle_screen_kind(LauncherModel *m);
const char *launcher_model_screen_kind_label(const LauncherModel *m);
void launcher_model_toggle_scanlines(LauncherModel *m);
void launcher_model_set_scanline_strength_pct(LauncherModel *m, int n);
int launcher_model_scanline_strength_pct(const LauncherModel *m);
int launcher_model_toggle_geometry_correction(LauncherModel *m);
int launcher_model_geometry_correction_inert(const LauncherModel *m);
void launcher_model_toggle_perspective_texturing(LauncherModel *m);
void launcher_model_cycle_supersampling(LauncherModel *m);
const char *launcher_model_supersampling_label(const LauncherModel *m);
void launcher_model_cycle_aa(LauncherModel *m);
const char *launcher_model_aa_label(const LauncherModel *m);
void launcher_model_toggle_texture_filter(LauncherModel *m);
const char *launcher_model_texture_filter_label(const LauncherModel *m);
void launcher_model_cycle_fmv_filter(LauncherModel *m);
const char *launcher_model_fmv_filter_label(const LauncherModel *m);
int launcher_model_toggle_frame_interp(LauncherModel *m);
void launcher_model_cycle_interp_fps(LauncherModel *m);
const char *launcher_model_interp_fps_label(const LauncherModel *m);
int launcher_model_toggle_skip_fmv(LauncherModel *m);
int launcher_model_toggle_turbo_loads(LauncherModel *m);
void launcher_model_set_vsync(LauncherModel *m, int n);
void launcher_model_toggle_vsync(LauncherModel *m);
void launcher_model_cycle_vsync(LauncherModel *m);
const char *launcher_model_vsync_label(const LauncherModel *m);
// Path setters refuse a path that does not fit its field (lm_path_fits):
// the reason in error_text, nothing stored or switched.
void launcher_model_set_shader_path(LauncherModel *m, const char *path);
void launcher_model_clear_shader_path(LauncherModel *m);
int launcher_model_render_pipeline_offered(const LauncherModel *m);
int launcher_model_render_pipeline_children_enabled(const LauncherModel *m);
int launcher_model_internal_resolution_offered(const LauncherModel *m);
int launcher_model_internal_resolution_count(const LauncherModel *m);
const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int i);
int launcher_model_internal_resolution_index(const LauncherModel *m);
const char *launcher_model_internal_resolution_label(const LauncherModel *m);
void launcher_model_set_internal_resolution(LauncherModel *m, int i);
const char *launcher_model_internal_resolution_note(const LauncherModel *m);
void launcher_model_apply_internal_resolution_settings(LauncherModel *m);
void launcher_model_apply_renderer_settings(LauncherModel *m);
void launcher_model_set_renderer(LauncherModel *m, int i);
void launcher_model_set_renderer_id(LauncherModel *m, const char *id);
void launcher_model_toggle_renderer(LauncherModel *m);
int launcher_model_renderer_count(const LauncherModel *m);
// The renderer choice: the host's flag and a renderer id list with at least
// one entry.
int launcher_model_renderer_offered(const LauncherModel *m);
const char *launcher_model_renderer_id(const LauncherModel *m);
const char *launcher_model_renderer_note(const LauncherModel *m);
const char *launcher_model_renderer_label_at(const LauncherModel *m, int i);
const char *launcher_model_renderer_label(const LauncherModel *m);
int launcher_model_quality_offered(const LauncherModel *m);
const char *launcher_model_quality_label(int preset);
void launcher_model_quality_select(LauncherModel *m, int preset);
void launcher_model_quality_redetect(LauncherModel *m);
void launcher_model_quality_track(LauncherModel *m);
void launcher_model_cycle_freq(LauncherModel *m);
void launcher_model_volume_delta(LauncherModel *m, int d);
void launcher_model_toggle_spu_hq(LauncherModel *m);
void launcher_model_toggle_rewind_enabled(LauncherModel *m);
void launcher_model_cycle_rewind_depth(LauncherModel *m);
const char *launcher_model_rewind_depth_label(const LauncherModel *m);
void launcher_model_cycle_rewind_interval(LauncherModel *m);
const char *launcher_model_rewind_interval_label(const LauncherModel *m);
int launcher_model_cycle_deadzone_pct(LauncherModel *m);
const char *launcher_model_deadzone_pct_label(const LauncherModel *m);
void launcher_model_cycle_language(LauncherModel *m);
const char *launcher_model_language_label(const LauncherModel *m);
// The values the launcher offers (shared with the model build).
inline int launcher_rewind_depth_normal(int d) { return d == 50 || d == 100 || d == 150 || d == 200 ? d : 50; }
inline int launcher_rewind_interval_normal(int v) { return v == 1 || v == 4 || v == 8 || v == 12 || v == 15 ? v : 15; }

// Content identity.
void launcher_model_set_rom(LauncherModel *m, const char *path);
// Identity reads stop here; a larger file shows "--" and gets no verdict.
constexpr uint64_t kLauncherIdentityMaxBytes = 64ull << 20;

// BIOS status.
int launcher_model_bios_applies(const LauncherModel *m);
int launcher_model_bios_missing(const LauncherModel *m);
void launcher_model_refresh_bios_status(LauncherModel *m);
// A path that does not fit its field is refused (lm_path_fits): nothing is
// stored and bios.cfg is not written.
void launcher_model_set_bios_path(LauncherModel *m, const char *path);

// Peripherals and extras.
unsigned launcher_model_memcard_blocks_used(LauncherModel *m, int card);
void launcher_model_set_memcard_path(LauncherModel *m, int card, const char *path);
void launcher_model_toggle_memcard(LauncherModel *m, int card);
void launcher_model_new_memcard(LauncherModel *m, int card, const char *path);
int launcher_model_multitap_available(const LauncherModel *m);
int launcher_model_multitap_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap(LauncherModel *m);
int launcher_model_multitap_analog_available(const LauncherModel *m);
int launcher_model_multitap_analog_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap_analog(LauncherModel *m);
int launcher_model_visible_player_count(const LauncherModel *m);
int launcher_model_netplay_room_max_players(const LauncherModel *m, int flag);
int launcher_model_pak_ports(const LauncherModel *m);
int launcher_model_virtual_stylus_available(const LauncherModel *m);
int launcher_model_virtual_stylus_enabled(const LauncherModel *m);
void launcher_model_toggle_virtual_stylus(LauncherModel *m);
void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path);
void launcher_model_clear_tpak(LauncherModel *m, int port);
int launcher_model_tpak_enabled(const LauncherModel *m, int port);
void launcher_model_toggle_tpak(LauncherModel *m, int port);
void launcher_model_set_audio_device(LauncherModel *m, const char *name);
const char *launcher_model_audio_device_label(const LauncherModel *m);
// Save RAM: 1 done, 0 refused with the reason in error_text.
int launcher_model_import_sram(LauncherModel *m, const char *path);
int launcher_model_clear_sram(LauncherModel *m);
void launcher_model_toggle_msu1(LauncherModel *m);
void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir);
void launcher_model_set_solar_zip(LauncherModel *m, const char *text);
void launcher_model_set_solar_country(LauncherModel *m, const char *text);
void launcher_model_set_solar_source(LauncherModel *m, int source);
void launcher_model_set_solar_manual_step(LauncherModel *m, int step);
void launcher_model_set_solar_full_sun(LauncherModel *m, int value);
void launcher_model_toggle_integer_scale(LauncherModel *m);
void launcher_model_toggle_hdpack(LauncherModel *m);
void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir);
void launcher_model_toggle_zapper_mouse(LauncherModel *m);
void launcher_model_toggle_zapper_crosshair(LauncherModel *m);
void launcher_model_password_reload(LauncherModel *m);
void launcher_model_password_commit(LauncherModel *m, const char *text);

// Input source and capture state.
void launcher_model_set_source(LauncherModel *m, int player, int kind, int device, const char *name,
                               const char *guid);
int launcher_model_cycle_player_src(LauncherModel *m, int player);
void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode);
int launcher_model_active_button_count(const LauncherModel *m, int player);
void launcher_model_set_deadzone(LauncherModel *m, int player, int pct);
void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta);
void launcher_model_set_mouse_source(LauncherModel *m, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel *m);
void launcher_model_toggle_mouse_invert_y(LauncherModel *m);
void launcher_model_set_mouse_bind(LauncherModel *m, int mouse_button, int pad_button);
void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value);
void launcher_model_request_skip_toggle(LauncherModel *m);
void launcher_model_skip_confirm(LauncherModel *m);
void launcher_model_skip_cancel(LauncherModel *m);
int launcher_model_begin_capture(LauncherModel *m, int button);
int launcher_model_begin_capture_slot(LauncherModel *m, int button, int slot);
int launcher_model_begin_pad_capture(LauncherModel *m, int button);
void launcher_model_begin_map_all(LauncherModel *m);
void launcher_model_map_all_advance(LauncherModel *m);
void launcher_model_begin_assist_capture(LauncherModel *m, int row, int pad);
void launcher_model_set_captured_key(LauncherModel *m, int key);
void launcher_model_set_captured_pad(LauncherModel *m, int input);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int row, int button);
void launcher_model_cancel_capture(LauncherModel *m);
void launcher_model_begin_hk_capture(LauncherModel *m, int hotkey);
void launcher_model_cancel_hk_capture(LauncherModel *m);
void launcher_model_begin_camera_capture(LauncherModel *m, int key);
void launcher_model_cancel_camera_capture(LauncherModel *m);
void launcher_model_reset_player_bindings(LauncherModel *m, int player);
void launcher_model_reset_assist_bindings(LauncherModel *m);
const char *launcher_model_player_src_label(const LauncherModel *m, int player);
const char *launcher_model_freq_label(const LauncherModel *m);
const char *launcher_model_scale_label(const LauncherModel *m);
const char *launcher_button_name(int index);
const char *launcher_hotkey_name(int index);
const char *launcher_view_name(int index);
const char *launcher_model_relay_error_text(const char *code, int guest_flag);

// Initialisation and commit.
void launcher_model_init(LauncherModel *m, const LauncherSettings *settings, const RecompLauncherCConfig *config,
                         const char *rom_path);
void launcher_model_commit(LauncherModel *m, LauncherSettings *settings);


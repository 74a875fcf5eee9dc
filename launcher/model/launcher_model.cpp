// The launcher model record: the system profiles, view switching, restore
// defaults and the ROM and disc accessors.
#include "launcher/model/launcher_model.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_text.h"

// Holds the fixed per-console data the launcher pages draw from, picks one console's profile from
// a host's system name, and applies the small state changes and lookups on a LauncherModel. A
// profile gathers a button table, panel lists, file patterns and capability numbers, and points at
// the constant tables here, so profiles are shared and not copied. The model functions accept a
// null model and answer with zero, -1, an empty text or no action. The disc lookups build on one
// another: a slot's path decides whether it is ready, and the ready count sums the slots. View
// changes also tell the host when netplay pages come into use, with a flag in the model keeping
// those reports paired.
const char *const kViewNames[8] = {"Dashboard", "Settings", "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits", "Lobby"};
// The order is the hotkey index, with 18 entries like the model's hotkey_labels, so a new hotkey
// has to extend both arrays and the header's declaration.
const char *const kHotkeyNames[18] = {
    "Fullscreen",   "Reset",           "Pause",           "Pause (dimmed)",   "Fast-forward",  "Window bigger",
    "Window smaller", "Volume up",     "Volume down",     "FPS readout",      "Toggle renderer", "Solar level up",
    "Solar level down", "Resume live solar", "Rewind",    "Save states menu", "Open launcher", "Fast-forward toggle"};
const char *const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
// A permutation of the 24 kPsxButtons indexes, one for each cell of the profile's 4 by 6 grid.
// Read through that table it gives the d-pad, left stick, Cross, Circle, Square, Triangle, right
// stick, the four shoulder buttons, Start, Select, L3 and R3. Repeating or dropping an index would
// show one input twice or lose another.
const int kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

// In this and the other button tables here, the index equals the row's position. An insertion in
// the middle would therefore renumber the inputs after it.
const LauncherButton kSnesButtons[12] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
                                         {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
// In the binding stores' input order (keybinds.ini and input.ini rows).
const LauncherButton kPsxButtons[24] = {
    {"Up", 0},        {"Down", 1},       {"Left", 2},       {"Right", 3},      {"Triangle", 4},  {"Circle", 5},
    {"Cross", 6},     {"Square", 7},     {"L1", 8},         {"L2", 9},         {"R1", 10},       {"R2", 11},
    {"L3", 12},       {"R3", 13},        {"Start", 14},     {"Select", 15},    {"LStick Up", 16}, {"LStick Down", 17},
    {"LStick Left", 18}, {"LStick Right", 19}, {"RStick Up", 20}, {"RStick Down", 21}, {"RStick Left", 22},
    {"RStick Right", 23}};
// In the input configuration's order (input.cfg and input.ini rows).
const LauncherButton kN64Buttons[18] = {
    {"A", 0},        {"B", 1},          {"Z", 2},          {"Start", 3},       {"D-Pad Up", 4},   {"D-Pad Down", 5},
    {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},       {"R", 9},           {"C Up", 10},      {"C Down", 11},
    {"C Left", 12},  {"C Right", 13},   {"Stick Up", 14},  {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17}};
// Shared by the NES, Game Boy and Game Boy Color profiles, so a change here reaches all three, and
// each of them states the count of 8 itself.
const LauncherButton kNesButtons[8] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3},
                                       {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};
// The first eight rows, Up to Start, are the whole 3-button pad, and X, Y, Z and Mode follow. The
// button counts in kGenesisPadModes rely on this order.
const LauncherButton kGenesisButtons[12] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},     {"B", 5},
                                            {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10},    {"Mode", 11}};
const LauncherButton kGbaButtons[10] = {{"Up", 0}, {"Down", 1},  {"Left", 2},   {"Right", 3}, {"A", 4},
                                        {"B", 5},  {"L", 6},     {"R", 7},      {"Start", 8}, {"Select", 9}};
const LauncherButton kNdsButtons[12] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
                                        {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
const LauncherButton kSmsButtons[12] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3}, {"1", 4},      {"2", 5},
                                        {"Start", 6}, {"Pause", 7}, {"A", 8}, {"B", 9},     {"C", 10},     {"Mode", 11}};
const LauncherButton kVbButtons[12] = {
    {"L Up", 0}, {"L Down", 1}, {"L Left", 2}, {"L Right", 3}, {"A", 4},        {"B", 5},
    {"L", 6},    {"R", 7},      {"Start", 8},  {"Select", 9},  {"R Up", 10},    {"R Down", 11}};

// Each row is id, label and the number of leading kGenesisButtons rows in use: 8 stops after
// Start, 12 takes in X, Y, Z and Mode.
const LauncherPadMode kGenesisPadModes[2] = {{0, "3-Button", 8}, {1, "6-Button", 12}};
// The identity order: the grid follows kSnesButtons as it stands, 12 inputs in 3 by 4 cells.
const int kSnesGamepadBindOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The pattern arrays have no end marker. Their length travels separately in rom_pattern_count, so
// adding a pattern means raising that number in each profile that uses the array.
const char *const kSnesRomPatterns[4] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char *const kPsxRomPatterns[5] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char *const kN64RomPatterns[3] = {"*.z64", "*.n64", "*.v64"};
const char *const kNesRomPatterns[1] = {"*.nes"};
const char *const kGenesisRomPatterns[4] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char *const kGbRomPatterns[3] = {"*.gb", "*.gbc", "*.sgb"};
const char *const kGbaRomPatterns[3] = {"*.gba", "*.agb", "*.bin"};
const char *const kNdsRomPatterns[2] = {"*.nds", "*.srl"};
const char *const kGbScreenKindNames[7] = {"DMG", "Game Boy Pocket", "Game Boy Light", "Black & White",
                                           "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};
const char *const kGbaScreenKindNames[5] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char *const kNesRendererLabels[2] = {"Accelerated", "Software"};

// The panel lists end with a null pointer because the profile carries no count for them; without
// it a reader would run past the array.
const char *const kPanelsDashboard[] = {"game", "controller", nullptr};
// Has the same entries as kPanelsSettings but is a separate array used by the SNES profile alone,
// so a panel added to one does not appear in the other.
const char *const kPanelsSettingsSnes[] = {"video", "audio", "hotkeys", nullptr};
const char *const kPanelsSettings[] = {"video", "audio", "hotkeys", nullptr};
const char *const kPanelsController[] = {"controller_config", nullptr};

}  // namespace

// The profiles, by field; a field not named is zero or null.
const LauncherSystemProfile kSystemProfileSnes = {
    .id = "snes", .display_name = "SUPER NINTENDO", .media_noun = "ROM", .buttons = kSnesButtons, .button_count = 12,
    .pad_image = "pad.tga", .max_players = 2, .frontend_value = 1, .bind_order = kSnesGamepadBindOrder,
    .bind_grid_cols = 3, .bind_grid_rows = 4, .save_kind = 1, .key_slots = 1, .pad_bindings = 1,
    .hotkey_mask = 0xC7FF, .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettingsSnes,
    .controller_panels = kPanelsController, .rom_patterns = kSnesRomPatterns, .rom_pattern_count = 4,
    .rom_filter_label = "SNES ROM (.sfc .smc .fig .swc)"};
// Designated initializers must follow the order in which LauncherSystemProfile declares its
// fields, or C++ rejects them. The counts have to agree by hand: 24 buttons, 24 entries in the
// bind order, and 4 by 6 grid cells.
const LauncherSystemProfile kSystemProfilePsx = {
    .id = "psx", .display_name = "PLAYSTATION", .store_id = "psx", .media_noun = "Disc", .buttons = kPsxButtons,
    .button_count = 24, .pad_image = "pad.tga", .pad_analog_image = "pad_analog.tga",
    .pad_digital_image = "pad_digital.tga", .max_players = 8, .multi_flag = 1, .bind_order = kPsxGamepadBindOrder,
    .bind_grid_cols = 4, .bind_grid_rows = 6, .save_kind = 2, .memcard_count = 2, .key_slots = 2, .pad_bindings = 1,
    .disc_verdict_ui = 1, .media_kind = 1, .hotkey_mask = 0x2C391, .dashboard_panels = kPanelsDashboard,
    .settings_panels = kPanelsSettings, .controller_panels = kPanelsController, .rom_patterns = kPsxRomPatterns,
    .rom_pattern_count = 5, .rom_filter_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)",
    .brand_image = "brand_psx.tga"};
const LauncherSystemProfile kSystemProfileN64 = {
    .id = "n64", .display_name = "NINTENDO 64", .store_id = "n64", .media_noun = "ROM", .buttons = kN64Buttons,
    .button_count = 18, .pad_image = "pad_n64.tga", .max_players = 4, .tpak = 1, .key_slots = 1, .pad_bindings = 1,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .rom_patterns = kN64RomPatterns, .rom_pattern_count = 3, .rom_filter_label = "N64 ROM (.z64 .n64 .v64)",
    .brand_image = "", .wordmark_image = "wordmark_n64.tga"};
const LauncherSystemProfile kSystemProfileNes = {
    .id = "nes", .display_name = "NINTENDO ENTERTAINMENT SYSTEM", .store_id = "nes", .media_noun = "ROM",
    .buttons = kNesButtons, .button_count = 8, .pad_image = "pad_nes.tga", .max_players = 4, .save_kind = 1,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .rom_patterns = kNesRomPatterns, .rom_pattern_count = 1, .rom_filter_label = "NES ROM (.nes)",
    .renderer_labels = kNesRendererLabels, .hide_sample_rate = 1, .brand_image = "brand_nes.tga"};
const LauncherSystemProfile kSystemProfileGenesis = {
    .id = "genesis", .display_name = "SEGA GENESIS", .store_id = "genesis", .media_noun = "ROM",
    .buttons = kGenesisButtons, .button_count = 12, .pad_image = "pad_genesis.tga", .max_players = 4, .multi_flag = 1,
    .pad_modes = kGenesisPadModes, .pad_mode_count = 2, .save_kind = 1, .key_slots = 1, .pad_bindings = 1,
    .ws_cells = 1, .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings,
    .controller_panels = kPanelsController, .rom_patterns = kGenesisRomPatterns, .rom_pattern_count = 4,
    .rom_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)", .brand_image = "brand_genesis.tga"};
// Differs from the Game Boy Color profile just in its id, texts and images. Buttons, screen kinds
// and file patterns are shared, so either profile accepts both .gb and .gbc files.
const LauncherSystemProfile kSystemProfileGb = {
    .id = "gb", .display_name = "GAME BOY", .store_id = "gb", .media_noun = "ROM", .buttons = kNesButtons,
    .button_count = 8, .pad_image = "pad_gb.tga", .max_players = 1, .save_kind = 1, .key_slots = 2,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .screen_kinds = kGbScreenKindNames, .screen_kind_count = 7, .rom_patterns = kGbRomPatterns,
    .rom_pattern_count = 3, .rom_filter_label = "Game Boy ROM (.gb/.gbc)", .brand_image = "brand_gb.tga"};
const LauncherSystemProfile kSystemProfileGbc = {
    .id = "gbc", .display_name = "GAME BOY COLOR", .store_id = "gbc", .media_noun = "ROM", .buttons = kNesButtons,
    .button_count = 8, .pad_image = "pad_gbc.tga", .max_players = 1, .save_kind = 1, .key_slots = 2,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .screen_kinds = kGbScreenKindNames, .screen_kind_count = 7, .rom_patterns = kGbRomPatterns,
    .rom_pattern_count = 3, .rom_filter_label = "Game Boy Color ROM (.gbc/.gb)", .brand_image = "brand_gbc.tga"};
const LauncherSystemProfile kSystemProfileGba = {
    .id = "gba", .display_name = "GAME BOY ADVANCE", .store_id = "gba", .media_noun = "ROM", .buttons = kGbaButtons,
    .button_count = 10, .pad_image = "pad_gba.tga", .max_players = 1, .save_kind = 1, .hotkey_mask = 0x3F5,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .screen_kinds = kGbaScreenKindNames, .screen_kind_count = 5, .rom_patterns = kGbaRomPatterns,
    .rom_pattern_count = 3, .rom_filter_label = "Game Boy Advance ROM (.gba)"};
const LauncherSystemProfile kSystemProfileNds = {
    .id = "nds", .display_name = "NINTENDO DS", .store_id = "nds", .media_noun = "ROM", .buttons = kNdsButtons,
    .button_count = 12, .pad_image = "pad_nds.tga", .max_players = 1, .save_kind = 1,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController,
    .rom_patterns = kNdsRomPatterns, .rom_pattern_count = 2, .rom_filter_label = "Nintendo DS ROM (.nds .srl)",
    .hide_sample_rate = 1, .brand_image = "brand_nds.tga"};
// Names no ROM patterns or filter label, so the count is zero and both pointers are null. Code
// that builds a file filter from a profile has to allow for that; the Virtual Boy profile is the
// same.
const LauncherSystemProfile kSystemProfile_smsgg = {
    .id = "smsgg", .display_name = "MASTER SYSTEM", .media_noun = "ROM", .buttons = kSmsButtons, .button_count = 12,
    .pad_image = "pad.tga", .max_players = 2, .save_kind = 1, .hotkey_mask = 0x7FF,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController};
const LauncherSystemProfile kSystemProfile_vb = {
    .id = "vb", .display_name = "VIRTUAL BOY", .media_noun = "ROM", .buttons = kVbButtons, .button_count = 12,
    .pad_image = "pad.tga", .max_players = 2, .save_kind = 1, .hotkey_mask = 0x7FF,
    .dashboard_panels = kPanelsDashboard, .settings_panels = kPanelsSettings, .controller_panels = kPanelsController};

// Without a descriptor the answer is the SNES profile whatever the name says. Otherwise a matching
// table row wins, and the descriptor's flags count just for a missing, empty or unmatched name:
// "NINTENDO 64" stays N64 even when the host offers a renderer choice. The result is never null
// and points at constant data that the caller must not free.
const LauncherSystemProfile *launcher_profile_for_name(const char *name, const RecompLauncherCConfig *c) {
  if (!c) return &kSystemProfileSnes;
  struct Row {
    const char *name;
    const LauncherSystemProfile *profile;
  };
  // Holds the profiles' display names plus a few aliases for Genesis and NES. A new console needs
  // a row here, or its name falls through to the flag test and comes out as PlayStation or SNES.
  static const Row kRows[] = {
      {"PLAYSTATION", &kSystemProfilePsx},   {"SUPER NINTENDO", &kSystemProfileSnes},
      {"NINTENDO 64", &kSystemProfileN64},   {"SEGA GENESIS", &kSystemProfileGenesis},
      {"genesis", &kSystemProfileGenesis},   {"GAME BOY ADVANCE", &kSystemProfileGba},
      {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes}, {"nintendo", &kSystemProfileNes},
      {"famicom", &kSystemProfileNes},       {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
      {"GAME BOY COLOR", &kSystemProfileGbc}, {"GAME BOY", &kSystemProfileGb},
      {"NINTENDO DS", &kSystemProfileNds},   {"MASTER SYSTEM", &kSystemProfile_smsgg},
      {"VIRTUAL BOY", &kSystemProfile_vb},
  };
  if (name && *name)
    for (const Row &r : kRows)
      if (lps_streq_ci(name, r.name)) return r.profile;
  // An unknown name: a host with disc-console options is a PlayStation port.
  if (c->pad_modes_offered || c->window_size_offered || c->renderer_choice || c->internal_resolution_offered ||
      c->bios_needed)
    return &kSystemProfilePsx;
  // The last resort for an unmatched name whose host sets none of the flags above.
  return &kSystemProfileSnes;
}

// The comparison is exact and case-sensitive: "psx" matches the PlayStation profile, "PSX" does
// not. A null model, profile or id answers false.
bool launcher_profile_is(const LauncherModel *m, const char *id) {
  return m && m->profile && id && !strcmp(m->profile->id, id);
}

// An out-of-range view leaves the current page and the netplay report untouched. The host hears of
// netplay on crossings, not on each page change: Dashboard to Netplay calls it with 1, Netplay to
// Lobby makes no call, and Lobby to Dashboard calls it with 0.
void launcher_model_set_view(LauncherModel *m, int view) {
  if (!m || view < 0 || view > 11) return;
  // The dashboard alone ends the netplay report, so a detour from the lobby to Settings keeps it
  // on. netplay_enabled is not tested here, which lets a report already made still be withdrawn
  // after netplay is switched off.
  if (view == kViewDashboard && m->netplay_active_reported) {
    if (m->host.netplay_active) m->host.netplay_active(0);
    m->netplay_active_reported = 0;
  }
  // The numbers are kViewNetplay, kViewLobby, kViewNetplayMode and kViewSignIn; reordering the
  // enum would break this test.
  const bool netplay_page = view == 3 || view == 7 || view == 8 || view == 9;
  if (netplay_page && m->netplay_enabled && !m->netplay_active_reported) {
    if (m->host.netplay_active) m->host.netplay_active(1);
    // Set even when the host gave no callback, so the flag records the state and not whether a
    // call was made.
    m->netplay_active_reported = 1;
  }
  // Compares the page being left with the new one, so it has to run before m->view is overwritten.
  // Moving on to the lobby also counts as leaving the netplay page.
  if (m->view == kViewNetplay && view != kViewNetplay) m->netplay.netplay_page_open = 0;
  m->view = view;
}

void launcher_model_open_config(LauncherModel *m, int tab) {
  if (!m) return;
  launcher_model_set_view(m, kViewController);
  // Keeps the tab within 0 to 7, so a request for tab 9 opens tab 7.
  m->config_tab = lm_clamp(tab, 0, 7);
}

int launcher_model_can_restore_defaults(const LauncherModel *m) { return m ? m->has_defaults : 0; }

// Just opens the confirmation; the settings change in launcher_model_restore_defaults. Without
// defaults the dialog stays shut.
void launcher_model_request_restore_defaults(LauncherModel *m) {
  if (m && m->has_defaults) m->restore_confirm_open = 1;
}

void launcher_model_cancel_restore_defaults(LauncherModel *m) {
  if (m) m->restore_confirm_open = 0;
}

// Replaces the whole settings record, so unsaved edits in it are lost, while model fields outside
// it, such as rom_path, stay.
void launcher_model_restore_defaults(LauncherModel *m) {
  if (!m || !m->has_defaults) return;
  m->settings = m->defaults;
  // The defaults may hold values the launcher does not offer, so they are normalized after the
  // copy: a rewind depth of 120 becomes 50, an interval of 10 becomes 15, and run-ahead is held
  // within 0 to 4. Doing this before the copy would have no effect.
  m->settings.rewind_depth = launcher_rewind_depth_normal(m->settings.rewind_depth);
  m->settings.rewind_interval = launcher_rewind_interval_normal(m->settings.rewind_interval);
  m->settings.run_ahead = lm_clamp(m->settings.run_ahead, 0, 4);
  m->restore_confirm_open = 0;
}

// Hands out the model's own buffer for writing. A write through it changes the text alone;
// rom_loaded and the checksum results still describe the file loaded before.
char *launcher_model_rom_path(LauncherModel *m) {
  static char empty[1];
  return m ? m->rom_path : (empty[0] = 0, empty);
}

// A prepared file takes precedence over the chosen one. The pointer leads into the model, so its
// text changes when the model's path does.
const char *launcher_model_effective_rom_path(const LauncherModel *m) {
  if (!m) return "";
  return m->prepared_rom[0] ? m->prepared_rom : m->rom_path;
}

// Each kind of checksum the host declared has to match: with a matching CRC32 and a listed but
// unmatched SHA-1 the answer is 0. Zero also covers no loaded file and no declared checksums, so
// it does not by itself mean a wrong file.
int launcher_model_rom_verified(const LauncherModel *m) {
  if (!m || !m->rom_loaded) return 0;
  const bool any = m->crc32_declared || m->sha256_count || m->sha1_count;
  if (!any) return 0;
  if (m->crc32_declared && !m->crc32_matched) return 0;
  if (m->sha256_count && !m->sha256_matched) return 0;
  if (m->sha1_count && !m->sha1_matched) return 0;
  return 1;
}

int launcher_model_disc_count(const LauncherModel *m) { return m ? m->disc_count : 0; }

// Answers -1 for an empty set, so callers must test before indexing. A stale selection is clamped
// in the answer and not in the model: 5 in a set of 3 discs gives 2.
int launcher_model_disc_selected(const LauncherModel *m) {
  if (!m || m->disc_count <= 0) return -1;
  return lm_clamp(m->disc_selected, 0, m->disc_count - 1);
}

// The number shown to the player, not an index. A row without a positive number counts by
// position, so index 1 becomes disc 2; 0 means there is no such disc or no table.
int launcher_model_disc_number(const LauncherModel *m, int i) {
  if (!m || !m->disc_table || i < 0 || i >= m->disc_count) return 0;
  return m->disc_table[i].number > 0 ? m->disc_table[i].number : i + 1;
}

// The limit of 8 is the size of disc_labels. A made-up label is written into its slot's own
// buffer, so labels of different discs can be held at once; this write is why the model is not
// const.
const char *launcher_model_disc_label(LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count || i >= 8) return "";
  if (m->disc_table && m->disc_table[i].label && m->disc_table[i].label[0]) return m->disc_table[i].label;
  snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", launcher_model_disc_number(m, i));
  return m->disc_labels[i];
}

// The player's chosen path goes before the table's default. The answer is never null, which
// launcher_model_disc_ready relies on when it reads the first character; the limit of 8 is the
// size of disc_paths.
const char *launcher_model_disc_path(const LauncherModel *m, int i) {
  if (!m || i < 0 || i >= m->disc_count || i >= 8) return "";
  if (m->disc_paths[i][0]) return m->disc_paths[i];
  if (m->disc_table && m->disc_table[i].default_path) return m->disc_table[i].default_path;
  return "";
}

// Built from the table's default path even when the player has chosen another file, so it names
// what the set expects.
const char *launcher_model_disc_suggested_name(const LauncherModel *m, int i) {
  if (!m || !m->disc_table || i < 0 || i >= m->disc_count) return "";
  const char *p = m->disc_table[i].default_path;
  return p ? lm_file_part(p) : "";
}

// Opens the file for reading on each call, so the answer is current but costs disk access. It
// shows that the file can be opened, not that it is the right disc.
int launcher_model_disc_ready(const LauncherModel *m, int i) {
  const char *p = launcher_model_disc_path(m, i);
  if (!p[0]) return 0;
  FILE *f = fopen(p, "rb");
  if (!f) return 0;
  fclose(f);
  return 1;
}

// Tries to open the file of each slot that has a path. Slots from index 8 on have none, so the
// count stops at 8 however large the set; a null model gives 0.
int launcher_model_discs_ready_count(const LauncherModel *m) {
  int n = 0;
  for (int i = 0; m && i < m->disc_count; i++) n += launcher_model_disc_ready(m, i);
  return n;
}

// The limit counts the terminator: 11 keeps at most 10 bytes of text, and more than 128 is cut to
// the buffer's size. The stored text must not lie in e->text itself, since snprintf does not allow
// overlapping source and target. Neither this nor the end function checks e for null.
void launcher_text_edit_begin(LauncherTextEdit *e, const char *stored, size_t limit) {
  if (limit > sizeof e->text) limit = sizeof e->text;
  snprintf(e->text, limit, "%s", stored ? stored : "");
  e->editing = 1;
}

// The typed text stays in the buffer, so it can still be read after editing ends; the next begin
// replaces it.
void launcher_text_edit_end(LauncherTextEdit *e) { e->editing = 0; }

// The lobby room's logic: one frame's snapshot of the seats and spectator
// places, seat moves by drop, the automatic input delay and prediction of a
// match start, the lobby's missing mod files, and taking an accepted launch.
// The drawing is in launcher_lobby_page.cpp. Member names, country codes and
// needed-file lists come from peers: they are held in their fixed records,
// forced NUL-terminated, and shown only as text.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/model/launcher_model.h"
#include "mods/mod_provider.h"

struct LauncherTheme;

struct LobbySnapshot {
  NetplayMember seats[8];
  uint8_t seat_occupied[8];
  NetplayMember spectators[4];
  uint8_t spectator_occupied[4];
  int seat_count;       // 2..8
  int spectator_slots;  // 0..4
  int spectator_base;
  int occupied_count;
  int waiting_count;
  char waiting_names[160];
  int files_waiting_count;
  char files_waiting_text[256];
  int local_missing_count;
  char local_missing_labels[160];
  uint8_t local_not_ready, is_host, console_pairs;
};

struct LobbySeatView {
  NetplayMember *members;
  uint8_t *occupied;
  int count;
  int base;  // slot number of row 0
  bool is_spectator;
  const char *prefix;  // "P" or "S"
};

// Fills the snapshot (zeroed first).
void np_lobby_snapshot(LauncherModel *m, LobbySnapshot *s);
// The seat view and, when there are spectator places, the spectator view:
// the number of views (1 or 2).
int lobby_seat_views(LobbySnapshot *s, LobbySeatView views[2]);

// A row's payload `from` dropped on slot `to` (both slot numbers); the
// messages go to netplay_status.
void lobby_seat_drop(LauncherModel *m, const LobbySnapshot &s, int from, int to);
// Whether the row of `member` can be dragged by the local player.
bool lobby_row_draggable(const LauncherModel *m, const LobbySnapshot &s, const NetplayMember &member,
                         bool occupied);

// The match start's automatic settings, from the highest latency of the
// other members.
int lobby_auto_delay(int highest_latency_ms, bool rollback);
int lobby_auto_prediction(int input_delay);
// The highest latency of every member but the local player (0 when none).
int lobby_highest_latency(const LauncherModel *m);
// The host's PLAY: settles the delay and prediction, reports the mods and
// asks the host to start.
void lobby_start_match(LauncherModel *m);
// The host's PLAY is enabled: null; else the reason (its tooltip).
const char *lobby_play_blocker(const LobbySnapshot &s);

// Takes an accepted launch: copies the record and ends the launcher with
// play, or refuses it without a verified game file.
void np_try_launch(LauncherModel *m);

struct LobbyMissingFile {
  std::string package_id, feature_id, mod_title;
  RecompLauncherCModResource resource;
};
std::vector<LobbyMissingFile> lobby_local_missing_files(LauncherModel *m);
std::string lobby_files_labels(LauncherModel *m, const char *needed);
// The key of a missing list ("package/resource;" per entry) and the popup's
// wish after it changed: it reopens when the key grew.
std::string lobby_missing_key(const std::vector<LobbyMissingFile> &files);
void lobby_files_seen(const std::string &key);
bool lobby_files_popup_wanted();
void lobby_files_popup_dismiss();
void lobby_files_reset();

// The ROOM panel's address and port of a LAN room's endpoint.
void lobby_split_endpoint(const char *endpoint, std::string *address, std::string *port);
// The lobby settings as read from the host (once after opening for the
// host, every frame for a guest), clamped.
void lobby_settings_read(LauncherModel *m);
void np_lobby_settings_unsync();
bool np_lobby_settings_synced();
void np_lobby_settings_mark_synced();
void lobby_set_input_delay(LauncherModel *m, int frames);
void lobby_set_prediction(LauncherModel *m, int frames);
// The connection-type preview: the name of the last entry with the current
// id, else "Unsupported connection type".
std::string lobby_connection_type_preview(const LauncherModel *m);

// PlayStation rooms: the card choice handed to the host's memory-card
// offer (0 no card, else the slot-1 card's state), and the BIOS line over
// the occupied seats (null without a host among them; *ok picks the colour).
int lobby_card_choice(const LauncherModel *m);
const char *lobby_bios_line(const LobbySnapshot &s, bool *ok);
// Opens the game-file picker for the lobby.
void lobby_pick_game_rom(LauncherModel *m);
// "Leave Lobby".
void lobby_leave(LauncherModel *m);
// The room's two panels (Settings or Room Info, and Mods), opened and closed.
enum LobbyPanel { kLobbyPanelSettings, kLobbyPanelMods };
void lobby_open_panel(LauncherModel *m, LobbyPanel which);
void lobby_close_panel(LauncherModel *m, LobbyPanel which);
// The room settings' manual input delay and manual prediction switches.
enum LobbyManual { kLobbyManualDelay, kLobbyManualPrediction };
void lobby_set_manual(LauncherModel *m, LobbyManual which, bool manual);
// The public address, asked of the host once per room ("Unavailable" when
// it has none).
void lobby_fetch_public_address_once(LauncherModel *m);
// The match relay's text as the host tells it now; true when the host
// offers one and it is not empty (then shown under "Match Relay").
bool lobby_update_relay_text(LauncherModel *m);
// "Keep my seat" declines further swap requests for 30 seconds from `now`.
void lobby_decline_swaps_until(double until);
double lobby_swaps_declined_until();

void draw_lobby(LauncherModel *m, const LauncherTheme *t);
void draw_lobby_footer(LauncherModel *m, const LauncherTheme *t, float x, float y, float w);
void draw_lobby_settings_modal(LauncherModel *m, const LauncherTheme *t);
void draw_lobby_room_panel(LauncherModel *m, const LauncherTheme *t);

// What the last lobby frame drew (read by tests; online_state().lobby_frame).
struct LobbyFrameInfo {
  int seat_rows, spectator_rows;
  bool console_b_empty_line, play_enabled;
  std::string play_tooltip;
  std::string room_address, room_port;
  bool delay_field_enabled, prediction_field_enabled, guest_heading;
};

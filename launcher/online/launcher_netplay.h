// The online pages' logic: the host's netplay table reached slot by slot,
// the network settings file, the lobby-server error messages, connecting,
// listing, joining and hosting lobbies, the player name, automatch, chat
// sending and the netplay footer's choices. Everything here runs on the
// launcher's thread; the drawing is in launcher_netplay_pages.cpp.
//
// Whatever a peer or the lobby server sends (names, lobby names, chat, mod
// plans, codes) reaches these functions as fixed-size records: it is only
// ever copied with a length bound and shown as text ("%s"), never used as a
// format or a path.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <imgui.h>

#include "launcher/model/launcher_model.h"

struct LauncherTheme;

// Slot numbers of the host's netplay table.
enum NpSlot {
  kNpGetLobbyUrl = 1, kNpSetLobbyUrl = 2, kNpConnect = 3, kNpIsConnected = 4, kNpPoll = 5,
  kNpSetPlayerName = 6, kNpLocalPlayerName = 7, kNpRequestLobbyList = 8, kNpLobbyCount = 9, kNpLobbyGet = 10,
  kNpPrimaryLocalAddress = 11, kNpFetchPublicAddress = 12, kNpCreateLobby = 13, kNpJoinLobby = 14,
  kNpLeaveLobby = 15, kNpInRoom = 16, kNpLocalIsHost = 17, kNpMemberCount = 18, kNpMemberGet = 19,
  kNpMoveMember = 20, kNpSetModsConfirmed = 23, kNpStartMatch = 24, kNpLaunchPending = 25,
  kNpConsumeLaunch = 26, kNpGetLaunchRecord = 27, kNpLocalAddressGet = 28, kNpKickMember = 29,
  kNpLastErrorCode = 30, kNpClearLastError = 31, kNpGetInputDelay = 32, kNpSetInputDelay = 33,
  kNpRoomSize = 36, kNpGetRollback = 39, kNpSetRollback = 40, kNpGetPrediction = 41, kNpSetPrediction = 42,
  kNpGetMultitapAnalog = 43, kNpSetMultitapAnalog = 44, kNpIsConnecting = 45, kNpCancelModDownload = 50,
  kNpModDownloadProgress = 51, kNpModTransferError = 52, kNpLinkLobbiesOffered = 53, kNpLobbyKind = 54,
  kNpSetLobbyKind = 55, kNpLobbyModsChanged = 56, kNpLobbyModCount = 57, kNpLobbyModGet = 58,
  kNpMissingLobbyModCount = 59, kNpDownloadAllMods = 60, kNpModDownloadsSupported = 61, kNpDownloadMod = 62,
  kNpModDownloadState = 63, kNpMoveSelf = 64, kNpAskSeatSwap = 65, kNpSwapRequest = 66, kNpAnswerSwap = 67,
  kNpSwapStatus = 68, kNpAcknowledgeSwap = 69, kNpGetSpectatorsAllowed = 70, kNpSetSpectatorsAllowed = 71,
  kNpSpectatorsEnabled = 72, kNpSpectatorPlaceCount = 73, kNpSpectatorFirstSlot = 76, kNpOfferMemoryCard = 77,
  kNpGuestCardsAllowed = 78, kNpSetGuestCardsAllowed = 79, kNpLobbyChatSend = 80, kNpLobbyChatCount = 81,
  kNpLobbyChatGet = 82, kNpHostMaySpectate = 83, kNpOnlinePlayerCount = 84, kNpOnlinePlayerGet = 85,
  kNpServerChatSend = 86, kNpServerChatCount = 87, kNpServerChatGet = 88, kNpTextRejected = 89,
  kNpSigninOffered = 90, kNpStartSignin = 91, kNpSigninState = 92, kNpAccountDisplayName = 93,
  kNpAccountHandle = 94, kNpSigninStatusText = 95, kNpSignOut = 96, kNpSetAccountDisplayName = 97,
  kNpReportMessage = 98, kNpPushBlockedList = 99, kNpSetListScope = 100, kNpAutomatchOffered = 101,
  kNpQueueCount = 102, kNpQueueGet = 103, kNpJoinQueue = 104, kNpLeaveQueue = 105, kNpAutomatchState = 106,
  kNpQueueSeconds = 107, kNpQueueWaiting = 108, kNpMatchOfferGet = 109, kNpAnswerMatchOffer = 110,
  kNpMatchmakingError = 111, kNpConnectionTypeCount = 112, kNpConnectionTypeGet = 113, kNpConnectionType = 114,
  kNpSetConnectionType = 115, kNpSetMaxPlayers = 117, kNpStartupSwitchA = 120, kNpGetMatchRelayText = 121,
  kNpReportLocalReadiness = 122, kNpRelayState = 123, kNpStartupSwitchB = 124,
};

// One slot of the table as a callable: empty when netplay is off, there is
// no table or the slot is null (a service not offered).
template <typename Sig>
struct NpFn;
template <typename R, typename... A>
struct NpFn<R(A...)> {
  R (*fn)(void *, A...) = nullptr;
  void *user = nullptr;
  explicit operator bool() const { return fn != nullptr; }
  R operator()(A... a) const { return fn(user, a...); }
};
template <typename Sig>
NpFn<Sig> np_fn(const LauncherModel *m, int slot) {
  NpFn<Sig> f;
  if (!m || !m->netplay_enabled || !m->host.netplay || slot < 1 || slot > kLauncherNetplaySlots) return f;
  f.fn = reinterpret_cast<decltype(f.fn)>(m->host.netplay->slots[slot]);
  f.user = m->host.netplay->user_data;
  return f;
}
// Netplay is on and a table is present.
bool np_active(const LauncherModel *m);
// A query answered 0 when the slot is missing.
int np_query(const LauncherModel *m, int slot);
// A text query: "" when the slot is missing or answers null.
const char *np_text(const LauncherModel *m, int slot);

// Bounded copies: `src` (null counts as "") cut to the buffer.
void np_copy(char *dst, size_t size, const char *src);
template <size_t N>
void np_set(char (&dst)[N], const char *src) {
  np_copy(dst, N, src);
}
// The page status line, cut to 159 bytes.
void np_status(LauncherModel *m, const char *text);

// Operations on the pages' netplay record (m->netplay); the pages call these
// instead of changing its fields themselves.
// The online modals a page may ask for.
enum NpModal {
  kNpModalName, kNpModalHost, kNpModalNetwork, kNpModalJoinPassword, kNpModalJoinDirect,
  kNpModalModeration, kNpModalReport, kNpModalAutomatch,
};
void np_open_modal(LauncherModel *m, NpModal which);
void np_close_modal(LauncherModel *m, NpModal which);
// Into the netplay page in mode 1 (LAN / Direct IP, status cleared) or 2
// (online, "Connecting to lobby server…"); the lobby list is asked for again.
void np_enter_mode(LauncherModel *m, int mode);
// A lobby row chosen: the selection and a cleared status line.
void np_select_lobby(LauncherModel *m, int index);
// The name prompt, once per run, when the player has no name yet.
void np_prompt_name_once(LauncherModel *m);
void np_set_name_error(LauncherModel *m, const char *text);  // nullptr clears
void np_clear_lobby_name_error(LauncherModel *m);
// The host modal's player count: the connection type's own count, then
// kept within 2..8 and the room size the host offers (at least 2).
void np_set_host_max_players(LauncherModel *m, int n);
void np_fit_host_max_players(LauncherModel *m, int room_size);
// The match offer modal is open while the automatch state is live.
void np_track_match_offer(LauncherModel *m, bool live);
// A report of one chat line begins: its id, the sender's shown name, a
// fresh reason, note and error, and the report modal asked for.
void np_begin_report(LauncherModel *m, const char *message_id, const char *name);
// The report's reason, 0..6; any other value is 0.
void np_set_report_reason(LauncherModel *m, int reason);
// The network modal's Cancel: the lobby server address the host holds.
void np_revert_lobby_url(LauncherModel *m);
// One of the local addresses chosen to host on; the network settings saved.
void np_choose_local_address(LauncherModel *m, int index);

// A port text as typed: a non-empty run of decimal digits whose value is
// 1..65535 (the Create Lobby and Join Direct checks).
bool np_port_text_valid(const char *text);

// The name the player goes by: the account's display name while signed in,
// else the typed netplay name.
const char *np_effective_name(const LauncherModel *m);

// Network settings file.
extern const char *const kNpNetworkSettingsPath;  // "saves/netplay/network settings"
// Writes the three lines; `path` null means kNpNetworkSettingsPath (its
// folders are made first). Nothing is reported when it cannot be written.
void np_save_network_settings(LauncherModel *m, const char *path = nullptr);
// Reads the file once per run (the flag is set even when it is missing),
// hands the URL to the host, sets the two start switches and refreshes the
// host addresses.
void np_load_network_settings(LauncherModel *m, const char *path = nullptr);
// Only the file's lines into the model: false when it cannot be opened.
bool np_read_network_settings_file(LauncherModel *m, const char *path);
// Forgets that this run read the file (tests).
void np_network_settings_reset();

// Lobby-server error codes turned into messages; the code is cleared.
void np_ingest_last_error(LauncherModel *m);

void np_connect_and_list(LauncherModel *m);
void np_refresh_host_ip(LauncherModel *m);
void np_join_selected(LauncherModel *m);
void np_push_blocks(LauncherModel *m);
void np_push_blocks_reset();
// Requests the list the first frame of the online page (LAN or server).
void np_request_list(LauncherModel *m);
// The online page's status upkeep after `poll`.
void np_status_upkeep(LauncherModel *m);

// The "Join Lobby" (password) modal's Join, and the "Join Direct" modal's:
// true when the room was joined (the modal closes).
bool np_join_with_password(LauncherModel *m);
bool np_join_direct_enabled(const LauncherModel *m);
bool np_join_direct(LauncherModel *m);

// "Host Lobby": whether "Create Lobby" is enabled, and its action; the
// messages go to `status` (160 bytes). True when the lobby was made.
bool np_create_lobby_enabled(const LauncherModel *m);
bool np_create_lobby(LauncherModel *m, char *status, size_t status_size);
// The room-size choice: stores it and asks the host whether rollback
// applies to that size.
void np_choose_max_players(LauncherModel *m, int n);

// "Player Name": Save (true when the modal closes) and Cancel.
void np_open_name_modal(LauncherModel *m);
bool np_save_player_name(LauncherModel *m);
void np_cancel_player_name(LauncherModel *m);

void np_automatch_queue(LauncherModel *m, const char *queue_id);

// The reason codes and labels of "Report Message".
struct NpReason {
  const char *code, *label;
};
extern const NpReason kReasons[7];
// "Send Report": true when sent.
bool np_send_report(LauncherModel *m);

// A chat line as sent: leading spaces skipped, trailing ones cut; empty
// when nothing is left.
std::string np_chat_trimmed(const char *text);

// The netplay page's footer: four buttons from 708 pixels up, else one
// "Actions" menu.
constexpr float kNpFooterWideWidth = 708;
bool np_footer_wide(float width);
struct NpAutomatchControl {
  char label[64];
  bool enabled;
  const char *tooltip;
};
NpAutomatchControl np_automatch_control(const LauncherModel *m);
void np_footer_host(LauncherModel *m);
void np_footer_network(LauncherModel *m);
void np_footer_refresh(LauncherModel *m);
void np_footer_automatch(LauncherModel *m);

// The page switch at the start of every shell frame.
bool np_in_room(const LauncherModel *m);
void np_page_switch(LauncherModel *m);

// The lobby header's line: "LOBBY", "Mods: vanilla match", "Mods: %s" or
// "Mods: %s +%d more".
std::string np_lobby_header_line(const LauncherModel *m);

// Pages and modals (launcher_netplay_pages.cpp).
void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme *t);
void draw_netplay(LauncherModel *m, const LauncherTheme *t);
void draw_signin_page(LauncherModel *m, const LauncherTheme *t);
void draw_netplay_footer(LauncherModel *m, const LauncherTheme *t, float x0, float y, float w);
void draw_netplay_header_name(LauncherModel *m, float right, float y0);
void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme *t);
void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme *t);
void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme *t);
void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme *t);
void draw_network_settings_modal(LauncherModel *m, const LauncherTheme *t);
void draw_join_lobby_modal(LauncherModel *m, const LauncherTheme *t);
void draw_join_direct_modal(LauncherModel *m, const LauncherTheme *t);
void draw_moderation_modal(LauncherModel *m, const LauncherTheme *t);
void np_player_menu(LauncherModel *m, const LauncherTheme *t, const char *account_id, const char *name,
                    const char *message_id);

// One chat channel's accessors.
struct ChatPanelIo {
  void *user;
  int (*send)(void *user, const char *text);
  int (*count)(void *user);
  int (*get)(void *user, int index, NetplayChatMessage *out);
};
void draw_chat_panel(LauncherModel *m, const LauncherTheme *t, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *input_hint, const char *unavailable,
                     char *input, unsigned *last_serial, uint8_t *refocus);
// Sends one typed line through the channel: true when it was sent (the
// input is emptied) or there was nothing to send.
bool np_chat_send(LauncherModel *m, const ChatPanelIo &io, char *input, const char *unavailable);

// What the last frame drew (read by tests; online_state().np_frame).
struct NpFrameInfo {
  bool footer_wide, footer_actions, players_column, server_chat;
  float footer_width;
  float lobby_list_width, lobby_list_height;
  int lobby_rows;
};

// Where the last frames drew the online pages' controls: the item registry's
// "online/<key>" ("online/network_save", "online/lobby_handle_3", ...), with
// the frame each was drawn in; tests point the mouse there. Records the item
// drawn just before under `key`.
void np_mark_item(const std::string &key);

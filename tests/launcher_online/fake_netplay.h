// A host's netplay table for the online pages' tests: every slot answers
// from the fields of one FakeNet (no traffic; nothing leaves the process),
// and records what the pages asked of it. A test clears a slot to take the
// service away.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_model.h"
#include "launcher/online/launcher_netplay.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

// The table's user_data points back at this object and the slots cast it back, so a test sets a
// field and the next call through the table answers with it. A copy would carry a table still
// pointing at the original, so the object has to stay where it was built.
struct FakeNet {
  RecompLauncherCNetplayCallbacks table{};
  // Plain ints because the slots return them unchanged as C flags; non-zero means yes.
  int connected = 0, connecting = 0, in_room = 0, is_host = 0, room_size = 0;
  int signin_offered = 0, signin_state = 0, automatch_offered = 1, automatch_state = 0;
  int queue_seconds = 0, queue_waiting = 0, queue_count = 1;
  int lobby_kind = 0, link_offered = 0;
  int spectators_enabled = 0, spectator_places = 0, spectator_first = 0, host_may_spectate = 0;
  // The getters return these three and the setters overwrite them, so a value the launcher sets is
  // the one it reads back on its next question.
  int input_delay = 6, prediction = 10, rollback = 1;
  // Zero means the host accepted. Tests use non-zero values for refusals, such as -4 for a port in
  // use on create, or -3 and -2 on join.
  int join_result = 0, create_result = 0, start_result = 0, move_result = 0, move_self_result = 0;
  int swap_ask_result = 0, chat_send_result = 0;
  // `consumed` counts the launches taken. `local_address_asks` counts the questions asked,
  // including those for an index past the list.
  int launch_pending = 0, consumed = 0, local_address_asks = 0;
  int connection_type = 0;
  // Label first, id second. Ids may repeat, which the connection type preview test relies on.
  std::vector<std::pair<std::string, int>> connection_types;
  std::string last_error, matchmaking_error, lobby_url = "https://lobby.example", account_name, status_text;
  // Texts the host refuses, compared whole and with case, so "rude" does not refuse "Rude".
  std::vector<std::string> rejected;
  LauncherNetplaySession record{};
  std::vector<NetplayLobbyEntry> lobbies;
  std::vector<NetplayMember> members;
  std::vector<NetplayChatMessage> lobby_chat, server_chat;
  std::vector<NetplayOnlinePlayer> online;
  std::vector<NetplayLocalAddress> addresses;
  std::vector<NetplayLobbyMod> plan;
  // What the pages asked, in order ("connect", "set_input_delay 5", ...).
  std::vector<std::string> calls;
  // These hold the arguments of the latest join or create, not a history; a second call overwrites
  // them.
  std::string joined_id, joined_password, joined_bind, created_name, created_endpoint, created_password;
  // A create call overwrites both, so a size still at 0 shows that the page stopped before
  // reaching the host.
  int created_lan = -1, created_size = 0;
  // `sent` gathers lobby chat and server chat in one list, in the order sent; `pushed` gets one
  // entry for each blocked-list push.
  std::vector<std::string> pushed, sent;

  FakeNet();
  void remove(int slot) { table.slots[slot] = nullptr; }
  // Matches the whole recorded text, arguments included: "set_input_delay 5" does not match a
  // recorded "set_input_delay 50", and a call with an empty argument keeps its trailing space, as
  // in "join_queue ".
  bool called(const std::string &c) const {
    for (const std::string &x : calls)
      if (x == c) return true;
    return false;
  }
  int count(const std::string &c) const {
    int n = 0;
    for (const std::string &x : calls) n += x == c;
    return n;
  }
};

// Valid only for the pointer stored in table.user_data, which is the FakeNet itself.
inline FakeNet *fake(void *u) { return static_cast<FakeNet *>(u); }

template <typename F>
void fake_slot(FakeNet *f, int slot, F fn) {
  // The unary plus turns a lambda without captures into a plain function pointer; one with
  // captures would not compile here. The cast then drops the type, so nothing checks that the
  // lambda's parameters match the slot's: they must agree exactly with what the launcher calls.
  f->table.slots[slot] = reinterpret_cast<void *>(+fn);
}

// The defaults describe a ready remote guest. Fields without a parameter, such as is_spectator and
// account_id, stay zero and are set by the test afterwards.
inline NetplayMember member(int seat, const char *name, int ready = 1, int is_you = 0, int is_host = 0,
                            int latency = 20) {
  NetplayMember mb{};
  mb.seat = seat;
  // Copying at most size - 1 bytes into a zeroed struct leaves the last byte zero, so a name that
  // is too long is cut but still terminated.
  strncpy(mb.name, name, sizeof mb.name - 1);
  mb.ready = ready;
  mb.is_you = is_you;
  mb.is_host = is_host;
  mb.latency_ms = latency;
  return mb;
}

// A max of 0 stands for a room whose size is not known, as the LAN row of the join test has it.
inline NetplayLobbyEntry lobby(const char *id, const char *name, int players = 1, int max = 2, int locked = 0) {
  NetplayLobbyEntry e{};
  strncpy(e.id, id, sizeof e.id - 1);
  strncpy(e.name, name, sizeof e.name - 1);
  e.players = players;
  e.max_players = max;
  e.locked = locked;
  e.latency_ms = 30;
  return e;
}

// Slots not filled here stay null and count as services the host lacks. Tests that need one of
// them, such as kNpRelayState or kNpSwapRequest, add it with fake_slot.
inline FakeNet::FakeNet() {
  table.user_data = this;
  using Msg = NetplayChatMessage;
  // The text slots return a pointer into the string field, good until the test assigns that field
  // again.
  fake_slot(this, kNpGetLobbyUrl, [](void *u) -> const char * { return fake(u)->lobby_url.c_str(); });
  fake_slot(this, kNpSetLobbyUrl, [](void *u, const char *s) { fake(u)->calls.push_back(std::string("set_lobby_url ") + s); });
  fake_slot(this, kNpConnect, [](void *u) { fake(u)->calls.push_back("connect"); });
  fake_slot(this, kNpIsConnected, [](void *u) { return fake(u)->connected; });
  fake_slot(this, kNpPoll, [](void *u) { fake(u)->calls.push_back("poll"); });
  fake_slot(this, kNpSetPlayerName, [](void *u, const char *s) { fake(u)->calls.push_back(std::string("set_player_name ") + s); });
  fake_slot(this, kNpRequestLobbyList, [](void *u) { fake(u)->calls.push_back("request_lobby_list"); });
  fake_slot(this, kNpLobbyCount, [](void *u) { return (int)fake(u)->lobbies.size(); });
  fake_slot(this, kNpLobbyGet, [](void *u, int i, NetplayLobbyEntry *e) {
    // The getters share one contract: an index outside the list returns 0 and leaves the output
    // untouched, otherwise the row is copied out and 1 returned.
    if (i < 0 || i >= (int)fake(u)->lobbies.size()) return 0;
    *e = fake(u)->lobbies[i];
    return 1;
  });
  fake_slot(this, kNpCreateLobby, [](void *u, const char *name, const char *endpoint, const char *password,
                                     LauncherSettings *, int lan, int size) {
    FakeNet *f = fake(u);
    // The arguments are kept whether or not create_result accepts, so a test can inspect a refused
    // request too. The settings pointer is ignored.
    f->created_name = name, f->created_endpoint = endpoint, f->created_password = password;
    f->created_lan = lan, f->created_size = size;
    return f->create_result;
  });
  fake_slot(this, kNpJoinLobby, [](void *u, const NetplayLobbyEntry *e, const char *password, const char *bind) {
    FakeNet *f = fake(u);
    f->joined_id = e->id, f->joined_password = password, f->joined_bind = bind;
    return f->join_result;
  });
  fake_slot(this, kNpLeaveLobby, [](void *u) {
    fake(u)->calls.push_back("leave_lobby");
    // Leaving takes effect at once, but the member list stays as the test set it.
    fake(u)->in_room = 0;
  });
  fake_slot(this, kNpInRoom, [](void *u) { return fake(u)->in_room; });
  fake_slot(this, kNpLocalIsHost, [](void *u) { return fake(u)->is_host; });
  fake_slot(this, kNpMemberCount, [](void *u) { return (int)fake(u)->members.size(); });
  fake_slot(this, kNpMemberGet, [](void *u, int i, NetplayMember *mb) {
    if (i < 0 || i >= (int)fake(u)->members.size()) return 0;
    *mb = fake(u)->members[i];
    return 1;
  });
  fake_slot(this, kNpMoveMember, [](void *u, int from, int to) {
    // The move is recorded and answered, but the members are not rearranged; a test that wants the
    // new seating has to change `members` itself.
    fake(u)->calls.push_back("move_member " + std::to_string(from) + " " + std::to_string(to));
    return fake(u)->move_result;
  });
  fake_slot(this, kNpSetModsConfirmed, [](void *u, int v) { fake(u)->calls.push_back("set_mods_confirmed " + std::to_string(v)); });
  fake_slot(this, kNpStartMatch, [](void *u, LauncherSettings *) {
    fake(u)->calls.push_back("start_match");
    return fake(u)->start_result;
  });
  fake_slot(this, kNpLaunchPending, [](void *u) { return fake(u)->launch_pending; });
  fake_slot(this, kNpConsumeLaunch, [](void *u) {
    ++fake(u)->consumed;
    // Clearing the flag is what keeps the same launch from being taken twice.
    fake(u)->launch_pending = 0;
  });
  fake_slot(this, kNpGetLaunchRecord, [](void *u, LauncherNetplaySession *r) {
    *r = fake(u)->record;
    return 1;
  });
  fake_slot(this, kNpLocalAddressGet, [](void *u, int i, NetplayLocalAddress *a) {
    FakeNet *f = fake(u);
    // Counted before the range check, so the total shows how far the launcher asked even when the
    // list is shorter.
    ++f->local_address_asks;
    if (i < 0 || i >= (int)f->addresses.size()) return 0;
    *a = f->addresses[i];
    return 1;
  });
  fake_slot(this, kNpKickMember, [](void *u, int s) { fake(u)->calls.push_back("kick " + std::to_string(s)); });
  fake_slot(this, kNpLastErrorCode, [](void *u) -> const char * { return fake(u)->last_error.c_str(); });
  fake_slot(this, kNpClearLastError, [](void *u) {
    fake(u)->calls.push_back("clear_last_error");
    // Emptied as a host would do it, so reading the error again finds no code and the message is
    // not shown twice.
    fake(u)->last_error.clear();
  });
  fake_slot(this, kNpGetInputDelay, [](void *u) { return fake(u)->input_delay; });
  fake_slot(this, kNpSetInputDelay, [](void *u, int v) {
    fake(u)->input_delay = v;
    fake(u)->calls.push_back("set_input_delay " + std::to_string(v));
  });
  fake_slot(this, kNpRoomSize, [](void *u) { return fake(u)->room_size; });
  fake_slot(this, kNpGetRollback, [](void *u) { return fake(u)->rollback; });
  fake_slot(this, kNpSetRollback, [](void *u, int v) {
    fake(u)->rollback = v;
    fake(u)->calls.push_back("set_rollback " + std::to_string(v));
  });
  fake_slot(this, kNpGetPrediction, [](void *u) { return fake(u)->prediction; });
  fake_slot(this, kNpSetPrediction, [](void *u, int v) {
    fake(u)->prediction = v;
    fake(u)->calls.push_back("set_prediction " + std::to_string(v));
  });
  fake_slot(this, kNpIsConnecting, [](void *u) { return fake(u)->connecting; });
  fake_slot(this, kNpLinkLobbiesOffered, [](void *u) { return fake(u)->link_offered; });
  fake_slot(this, kNpLobbyKind, [](void *u) { return fake(u)->lobby_kind; });
  fake_slot(this, kNpSetLobbyKind, [](void *u, int k) { fake(u)->lobby_kind = k; });
  fake_slot(this, kNpLobbyModCount, [](void *u) { return (int)fake(u)->plan.size(); });
  fake_slot(this, kNpLobbyModGet, [](void *u, int i, NetplayLobbyMod *e) {
    if (i < 0 || i >= (int)fake(u)->plan.size()) return 0;
    *e = fake(u)->plan[i];
    return 1;
  });
  fake_slot(this, kNpMissingLobbyModCount, [](void *u) {
    int n = 0;
    // A comparison counts as 0 or 1, so a plan with installed values 1, 0, 0 gives 2 missing.
    for (const NetplayLobbyMod &e : fake(u)->plan) n += !e.installed;
    return n;
  });
  fake_slot(this, kNpMoveSelf, [](void *u, int s) {
    fake(u)->calls.push_back("move_self " + std::to_string(s));
    return fake(u)->move_self_result;
  });
  fake_slot(this, kNpAskSeatSwap, [](void *u, int s) {
    fake(u)->calls.push_back("ask_seat_swap " + std::to_string(s));
    return fake(u)->swap_ask_result;
  });
  fake_slot(this, kNpSpectatorsEnabled, [](void *u) { return fake(u)->spectators_enabled; });
  fake_slot(this, kNpSpectatorPlaceCount, [](void *u) { return fake(u)->spectator_places; });
  fake_slot(this, kNpSpectatorFirstSlot, [](void *u, int) { return fake(u)->spectator_first; });
  fake_slot(this, kNpLobbyChatSend, [](void *u, const char *s) {
    // Recorded even when chat_send_result refuses it.
    fake(u)->sent.push_back(s);
    return fake(u)->chat_send_result;
  });
  fake_slot(this, kNpLobbyChatCount, [](void *u) { return (int)fake(u)->lobby_chat.size(); });
  fake_slot(this, kNpLobbyChatGet, [](void *u, int i, Msg *out) {
    if (i < 0 || i >= (int)fake(u)->lobby_chat.size()) return 0;
    *out = fake(u)->lobby_chat[i];
    return 1;
  });
  fake_slot(this, kNpHostMaySpectate, [](void *u) { return fake(u)->host_may_spectate; });
  fake_slot(this, kNpOnlinePlayerCount, [](void *u) { return (int)fake(u)->online.size(); });
  fake_slot(this, kNpOnlinePlayerGet, [](void *u, int i, NetplayOnlinePlayer *p) {
    if (i < 0 || i >= (int)fake(u)->online.size()) return 0;
    *p = fake(u)->online[i];
    return 1;
  });
  fake_slot(this, kNpServerChatSend, [](void *u, const char *s) {
    fake(u)->sent.push_back(s);
    return fake(u)->chat_send_result;
  });
  fake_slot(this, kNpServerChatCount, [](void *u) { return (int)fake(u)->server_chat.size(); });
  fake_slot(this, kNpServerChatGet, [](void *u, int i, Msg *out) {
    if (i < 0 || i >= (int)fake(u)->server_chat.size()) return 0;
    *out = fake(u)->server_chat[i];
    return 1;
  });
  fake_slot(this, kNpTextRejected, [](void *u, const char *s) {
    for (const std::string &r : fake(u)->rejected)
      if (r == s) return 1;
    return 0;
  });
  fake_slot(this, kNpSigninOffered, [](void *u) { return fake(u)->signin_offered; });
  fake_slot(this, kNpStartSignin, [](void *u) {
    // Starting a sign-in leaves signin_state alone; the test moves the state on itself.
    fake(u)->calls.push_back("start_signin");
    return 0;
  });
  fake_slot(this, kNpSigninState, [](void *u) { return fake(u)->signin_state; });
  fake_slot(this, kNpAccountDisplayName, [](void *u) -> const char * { return fake(u)->account_name.c_str(); });
  fake_slot(this, kNpSigninStatusText, [](void *u) -> const char * { return fake(u)->status_text.c_str(); });
  fake_slot(this, kNpPushBlockedList, [](void *u, const char *s) { fake(u)->pushed.push_back(s); });
  fake_slot(this, kNpSetListScope, [](void *u, int s) { fake(u)->calls.push_back("set_list_scope " + std::to_string(s)); });
  fake_slot(this, kNpAutomatchOffered, [](void *u) { return fake(u)->automatch_offered; });
  fake_slot(this, kNpQueueCount, [](void *u) { return fake(u)->queue_count; });
  fake_slot(this, kNpJoinQueue, [](void *u, const char *id) {
    fake(u)->calls.push_back(std::string("join_queue ") + id);
    return 0;
  });
  fake_slot(this, kNpLeaveQueue, [](void *u) { fake(u)->calls.push_back("leave_queue"); });
  fake_slot(this, kNpAutomatchState, [](void *u) { return fake(u)->automatch_state; });
  fake_slot(this, kNpQueueSeconds, [](void *u) { return fake(u)->queue_seconds; });
  fake_slot(this, kNpQueueWaiting, [](void *u) { return fake(u)->queue_waiting; });
  fake_slot(this, kNpMatchmakingError, [](void *u) -> const char * { return fake(u)->matchmaking_error.c_str(); });
  fake_slot(this, kNpConnectionTypeCount, [](void *u) { return (int)fake(u)->connection_types.size(); });
  fake_slot(this, kNpConnectionTypeGet, [](void *u, int i, int *id) -> const char * {
    // No label and an untouched id mark the end of the list.
    if (i < 0 || i >= (int)fake(u)->connection_types.size()) return nullptr;
    *id = fake(u)->connection_types[i].second;
    return fake(u)->connection_types[i].first.c_str();
  });
  fake_slot(this, kNpConnectionType, [](void *u) { return fake(u)->connection_type; });
  fake_slot(this, kNpStartupSwitchA, [](void *u, int v) { fake(u)->calls.push_back("switch_a " + std::to_string(v)); });
  fake_slot(this, kNpStartupSwitchB, [](void *u, int v) { fake(u)->calls.push_back("switch_b " + std::to_string(v)); });
  fake_slot(this, kNpReportLocalReadiness, [](void *u, int v) { fake(u)->calls.push_back("readiness " + std::to_string(v)); });
}

// A descriptor with the fake table and a model built from it; with
// `verified`, a game file that passes the host's checks.
struct NetModel {
  // Declared before the model because config holds a pointer to net.table: members are destroyed
  // in reverse order, so the table outlives the model built on it.
  FakeNet net;
  RecompLauncherCConfig config = snes_config();
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  TempDir tmp{"netplay"};
  std::string sha1;
  // The config's SHA-1 list points at this field, and this field at the text in `sha1`. Moving a
  // NetModel would leave those pointers behind, so tests that replace one hold it through a
  // unique_ptr.
  const char *sha1_entry = nullptr;
  explicit NetModel(bool verified = false) {
    config.netplay_enabled = 1;
    config.netplay = &net.table;
    std::string rom;
    if (verified) {
      std::string data(32768, '\0');
      // A repeating byte pattern instead of zeros: the cast keeps the low eight bits, so index 37
      // gives 259, stored as 3.
      for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7);
      rom = tmp.path + "/game.sfc";
      write_text_file(rom, data);
      // Checksum and hash are taken from the bytes just written, so the file matches its declared
      // values by construction.
      config.expected_crc32 = recompui_crc32_compute(data.data(), data.size());
      config.crc32_declared = 1;
      uint8_t d[20];
      // Twenty bytes give 40 hex digits, plus the terminating zero.
      char hex[41];
      recompui_sha1_compute(data.data(), data.size(), d);
      recompui_sha1_hex(d, hex);
      sha1 = hex;
      sha1_entry = sha1.c_str();
      config.sha1_list = &sha1_entry;
      config.sha1_count = 1;
    }
    // Last, because the model is built from the finished config.
    rebuild(rom);
  }
  // Starts over with a new model on the same table: changes made to the old model are lost, while
  // the fake's fields and recorded calls stay. Called without a path it passes null, so a verified
  // file has to be named again.
  void rebuild(const std::string &rom = "") {
    m = std::make_unique<LauncherModel>();
    build_model(m.get(), config, nullptr, rom.empty() ? nullptr : rom.c_str());
  }
};

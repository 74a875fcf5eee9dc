// The lobby room's logic (see launcher_lobby.h).
#include "launcher/online/launcher_lobby.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/model/launcher_text.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/online/launcher_online_state.h"


namespace {

bool g_lobby_settings_synced = false;
double s_swap_decline_until = 0;
std::string s_lobby_files_seen;
bool s_lobby_files_open = false;

// A peer's record: its texts are forced to end inside their fields.
void seal(NetplayMember &mb) {
  mb.name[sizeof mb.name - 1] = 0;
  mb.account_id[sizeof mb.account_id - 1] = 0;
  mb.country[sizeof mb.country - 1] = 0;
  mb.needed_files[sizeof mb.needed_files - 1] = 0;
}

// Appends `piece` after ", " (unless first) into a fixed buffer, cut to fit.
void append_list(char *buf, size_t size, const char *piece) {
  const size_t used = strnlen(buf, size);
  if (used + 1 >= size) return;
  lm_copy(buf + used, size - used, (std::string(used ? ", " : "") + piece).c_str());
}

}  // namespace

void np_lobby_snapshot(LauncherModel *m, LobbySnapshot *s) {
  *s = LobbySnapshot{};
  s->is_host = np_query(m, kNpLocalIsHost) != 0;
  int seats = 0;
  if (np_fn<int()>(m, kNpRoomSize) && np_query(m, kNpRoomSize) > 1) {
    m->netplay.room_max_players = np_query(m, kNpRoomSize);
    seats = m->netplay.room_max_players < 8 ? m->netplay.room_max_players : 8;
  } else {
    int r = m->netplay.room_max_players >= 1 ? m->netplay.room_max_players : launcher_model_netplay_room_max_players(m, m->netplay.lan_room);
    seats = r > 1 ? (r > 8 ? 8 : r) : 2;
  }
  s->seat_count = seats;
  if (np_query(m, kNpSpectatorsEnabled)) {
    int n = np_query(m, kNpSpectatorPlaceCount);
    s->spectator_slots = n < 0 ? 0 : n > 4 ? 4 : n;
    auto first = np_fn<int(int)>(m, kNpSpectatorFirstSlot);
    s->spectator_base = first ? first(0) : 0;
    if (s->spectator_base < 1) s->spectator_slots = 0;
  }
  auto get = np_fn<int(int, NetplayMember *)>(m, kNpMemberGet);
  const int count = np_query(m, kNpMemberCount);
  for (int i = 0; get && i < count; ++i) {
    NetplayMember mb{};
    if (!get(i, &mb)) continue;
    seal(mb);
    if (mb.is_spectator) {
      const int place = mb.seat - s->spectator_base;
      if (place >= 0 && place < s->spectator_slots) {
        s->spectators[place] = mb;
        s->spectator_occupied[place] = mb.name[0] != 0;
      }
    } else if (mb.seat >= 0 && mb.seat < 8) {
      s->seats[mb.seat] = mb;
      s->seat_occupied[mb.seat] = mb.name[0] != 0;
    }
  }
  for (int i = 0; i < s->seat_count; ++i) {
    if (!s->seat_occupied[i]) continue;
    ++s->occupied_count;
    const NetplayMember &mb = s->seats[i];
    if (mb.is_host) continue;
    if (mb.mods_known && !mb.is_you && mb.missing_mods == 0 && mb.missing_files > 0) {
      ++s->files_waiting_count;
      char piece[256];
      snprintf(piece, sizeof piece, "%s (%s)", mb.name, lobby_files_labels(m, mb.needed_files).c_str());
      append_list(s->files_waiting_text, sizeof s->files_waiting_text, piece);
    }
    if (!mb.ready || (mb.mods_known && mb.missing_mods > 0)) {
      ++s->waiting_count;
      append_list(s->waiting_names, sizeof s->waiting_names, mb.name);
    }
  }
  const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m);
  s->local_missing_count = (int)missing.size();
  for (const LobbyMissingFile &f : missing)
    append_list(s->local_missing_labels, sizeof s->local_missing_labels, f.resource.label);
  s->local_not_ready = !launcher_model_can_launch(m);
  if (s->seat_count > 3)
    s->console_pairs = np_query(m, kNpLobbyKind) == 1 || np_query(m, kNpLinkLobbiesOffered) != 0;
}

int lobby_seat_views(LobbySnapshot *s, LobbySeatView views[2]) {
  views[0] = {s->seats, s->seat_occupied, s->seat_count, 0, false, "P"};
  if (s->spectator_slots < 1) return 1;
  views[1] = {s->spectators, s->spectator_occupied, s->spectator_slots, s->spectator_base, true, "S"};
  return 2;
}

namespace {

struct Place {
  const NetplayMember *member = nullptr;
  bool occupied = false, spectator = false, found = false;
  int row = 0;
  const char *prefix = "P";
};

Place find_place(const LobbySnapshot &s, int slot) {
  Place p;
  if (slot >= 0 && slot < s.seat_count) {
    p = {&s.seats[slot], s.seat_occupied[slot] != 0, false, true, slot, "P"};
  } else if (s.spectator_slots > 0 && slot - s.spectator_base >= 0 && slot - s.spectator_base < s.spectator_slots) {
    const int r = slot - s.spectator_base;
    p = {&s.spectators[r], s.spectator_occupied[r] != 0, true, true, r, "S"};
  }
  return p;
}

void move_other(LauncherModel *m, const Place &src, const Place &dst, int from, int to) {
  auto move = np_fn<int(int, int)>(m, kNpMoveMember);
  if (!move) return;
  if (move(from, to) != 0) {
    char buf[160];
    snprintf(buf, sizeof buf, T("Could not move %s to %s%d."), src.member->name, dst.prefix, dst.row + 1);
    np_status(m, buf);
  }
}

void self_move(LauncherModel *m, const Place &dst, int to) {
  char buf[160];
  if (!dst.occupied) {
    auto move = np_fn<int(int)>(m, kNpMoveSelf);
    if (!move || move(to) != 0) {
      snprintf(buf, sizeof buf, T("Could not move to %s%d (seat refused by the host)."), dst.prefix, dst.row + 1);
      np_status(m, buf);
    }
    return;
  }
  auto ask = np_fn<int(int)>(m, kNpAskSeatSwap);
  if (!ask) {
    snprintf(buf, sizeof buf, T("%s%d is taken."), dst.prefix, dst.row + 1);
    np_status(m, buf);
  } else if (ask(to) != 0) {
    snprintf(buf, sizeof buf, T("Could not ask %s to swap seats."), dst.member->name);
    np_status(m, buf);
  }
}

bool host_may_spectate(const LauncherModel *m) { return np_query(m, kNpHostMaySpectate) != 0; }

}  // namespace

void lobby_seat_drop(LauncherModel *m, const LobbySnapshot &s, int from, int to) {
  if (from == to) return;
  const Place src = find_place(s, from), dst = find_place(s, to);
  if (!src.found || !dst.found) return;
  const bool mine = src.member->is_you != 0;
  if (!mine) {
    if (s.is_host) move_other(m, src, dst, from, to);
    return;
  }
  const char *no_spectate = "This room cannot run the match with the host in the spectator table.";
  if (s.is_host && (src.spectator || dst.spectator)) {
    if (host_may_spectate(m) && np_fn<int(int, int)>(m, kNpMoveMember)) {
      move_other(m, src, dst, from, to);
    } else if (dst.spectator) {
      np_status(m, T(no_spectate));
    } else {
      self_move(m, dst, to);
    }
    return;
  }
  if (src.spectator) {
    // A guest watching: onto the host's seat only when the room lets the
    // host spectate.
    if (dst.occupied && dst.member->is_host && !host_may_spectate(m)) {
      np_status(m, T(no_spectate));
      return;
    }
    self_move(m, dst, to);
    return;
  }
  if (!dst.spectator && dst.occupied && !np_fn<int(int)>(m, kNpAskSeatSwap)) return;
  self_move(m, dst, to);
}

bool lobby_row_draggable(const LauncherModel *m, const LobbySnapshot &s, const NetplayMember &member,
                         bool occupied) {
  if (!occupied) return false;
  const bool host_moves = s.is_host && np_fn<int(int, int)>(m, kNpMoveMember);
  if (member.is_you)
    return np_fn<int(int)>(m, kNpMoveSelf) || np_fn<int(int)>(m, kNpAskSeatSwap) || host_moves;
  return host_moves;
}

int lobby_auto_delay(int l, bool rollback) {
  if (!rollback) {
    if (l <= 0) return 4;
    const int d = (l + 32) / 33 + 3;
    return d < 20 ? d : 20;
  }
  return l < 50 ? 4 : l < 80 ? 5 : l < 120 ? 7 : l < 160 ? 8 : l < 200 ? 9 : 10;
}

int lobby_auto_prediction(int d) {
  const int p = d < 2 ? 6 : d + 4;
  return p < 16 ? p : 16;
}

int lobby_highest_latency(const LauncherModel *m) {
  auto get = np_fn<int(int, NetplayMember *)>(m, kNpMemberGet);
  if (!get || !np_fn<int()>(m, kNpMemberCount)) return 0;
  int l = 0;
  const int n = np_query(m, kNpMemberCount);
  for (int i = 0; i < n; ++i) {
    NetplayMember mb{};
    if (get(i, &mb) && !mb.is_you && mb.latency_ms > l) l = mb.latency_ms;
  }
  return l;
}

void lobby_start_match(LauncherModel *m) {
  if (auto f = np_fn<void(int)>(m, kNpSetRollback)) f(m->netplay.rollback);
  const int l = lobby_highest_latency(m);
  auto set_delay = np_fn<void(int)>(m, kNpSetInputDelay);
  if (!m->netplay.delay_manual && set_delay) {
    m->netplay.input_delay = lobby_auto_delay(l, m->netplay.rollback != 0);
    set_delay(m->netplay.input_delay);
  }
  auto set_pred = np_fn<void(int)>(m, kNpSetPrediction);
  if (m->netplay.rollback && !m->netplay.prediction_manual && set_pred) {
    m->netplay.prediction = lobby_auto_prediction(m->netplay.input_delay);
    set_pred(m->netplay.prediction);
  }
  if (auto f = np_fn<void(int)>(m, kNpSetModsConfirmed)) f(np_query(m, kNpMissingLobbyModCount) == 0 ? 1 : 0);
  auto start = np_fn<int(LauncherSettings *)>(m, kNpStartMatch);
  if (!start || start(&m->settings) != 0) {
    np_status(m, T("Could not start lobby (need at least two players, or server rejected start)."));
    return;
  }
  m->netplay.netplay_status[0] = 0;
  if (np_query(m, kNpLaunchPending))
    np_try_launch(m);
  else
    np_status(m, T("Starting match…"));
}

const char *lobby_play_blocker(const LobbySnapshot &s) {
  if (s.occupied_count < 2) return "Waiting for another player to join";
  if (s.local_not_ready) return "Select your copy of the game first";
  if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
  if (s.waiting_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
  if (s.files_waiting_count > 0) return "Waiting for every player to select the files this lobby's mods need";
  return nullptr;
}

void np_try_launch(LauncherModel *m) {
  auto get = np_fn<int(LauncherNetplaySession *)>(m, kNpGetLaunchRecord);
  if (!get) return;
  LauncherNetplaySession rec{};
  if (!get(&rec) || rec.settled == 0) return;
  const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
  auto consume = np_fn<void()>(m, kNpConsumeLaunch);
  if (!launcher_model_can_launch(m)) {
    fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
    char buf[160];
    snprintf(buf, sizeof buf, T("Cannot start: select your %s first."), noun);
    np_status(m, buf);
    if (consume) consume();
    return;
  }
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (mp && mp->netplay_match) {
    const char *rom = launcher_model_rom_path(m);
    if (!mp->netplay_match(mp->user, rom ? rom : "")) {
      const char *e = mp->error ? mp->error(mp->user) : nullptr;
      np_set(m->mod_error, e && *e ? e : T("The mod operation failed."));
      char buf[160];
      snprintf(buf, sizeof buf, T("Cannot start: %s"), m->mod_error);
      np_status(m, buf);
      return;  // the launch stays pending and is tried again
    }
  }
  m->settings.netplay_launch = rec;
  if (consume) consume();
  m->action = kActionPlay;
}

// ---- Mod files ----

std::vector<LobbyMissingFile> lobby_local_missing_files(LauncherModel *m) {
  std::vector<LobbyMissingFile> out;
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  auto count = np_fn<int()>(m, kNpLobbyModCount);
  auto get = np_fn<int(int, NetplayLobbyMod *)>(m, kNpLobbyModGet);
  if (!mp || !mp->feature_resource_count || !mp->feature_resource_get || !count || !get) return out;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    NetplayLobbyMod e{};
    if (!get(i, &e) || !e.installed) continue;
    e.package_id[sizeof e.package_id - 1] = 0;
    e.title[sizeof e.title - 1] = 0;
    e.feature_ids[sizeof e.feature_ids - 1] = 0;
    std::string ids(e.feature_ids);
    size_t a = 0;
    while (a <= ids.size()) {
      size_t b = ids.find(',', a);
      if (b == std::string::npos) b = ids.size();
      const std::string feat = ids.substr(a, b - a);
      a = b + 1;
      if (feat.empty()) continue;
      const int rn = mp->feature_resource_count(mp->user, e.package_id, feat.c_str());
      for (int r = 0; r < rn; ++r) {
        RecompLauncherCModResource res{};
        if (!mp->feature_resource_get(mp->user, e.package_id, feat.c_str(), r, &res)) continue;
        if (!res.required || res.valid) continue;
        res.label[sizeof res.label - 1] = 0;
        bool dup = false;
        for (const LobbyMissingFile &f : out) dup = dup || !strcmp(f.resource.label, res.label);
        if (!dup) out.push_back({e.package_id, feat, e.title, res});
      }
    }
  }
  return out;
}

std::string lobby_files_labels(LauncherModel *m, const char *needed) {
  std::vector<std::string> labels;
  auto add = [&](const std::string &l) {
    for (const std::string &x : labels)
      if (x == l) return;
    labels.push_back(l);
  };
  const RecompLauncherCModProvider *mp = m ? m->host.mod_provider : nullptr;
  const bool resources = mp && mp->feature_resource_count && mp->feature_resource_get;
  std::string text(needed ? needed : "");
  size_t a = 0;
  while (a < text.size()) {
    size_t b = text.find(';', a);
    if (b == std::string::npos) b = text.size();
    const std::string token = text.substr(a, b - a);
    a = b + 1;
    const size_t slash = token.find('/');
    if (token.empty() || slash == std::string::npos) continue;
    const std::string pkg = token.substr(0, slash), feat = token.substr(slash + 1);
    bool any = false;
    if (resources) {
      const int n = mp->feature_resource_count(mp->user, pkg.c_str(), feat.c_str());
      for (int r = 0; r < n; ++r) {
        RecompLauncherCModResource res{};
        if (!mp->feature_resource_get(mp->user, pkg.c_str(), feat.c_str(), r, &res) || !res.required) continue;
        res.label[sizeof res.label - 1] = 0;
        add(res.label);
        any = true;
      }
    }
    if (!any) add(feat);
  }
  std::string out;
  for (const std::string &l : labels) out += (out.empty() ? "" : ", ") + l;
  return out;
}

std::string lobby_missing_key(const std::vector<LobbyMissingFile> &files) {
  std::string key;
  for (const LobbyMissingFile &f : files) key += f.package_id + "/" + f.resource.id + ";";
  return key;
}

void lobby_files_seen(const std::string &key) {
  if (key.empty()) {
    s_lobby_files_open = false;
    s_lobby_files_seen.clear();
    return;
  }
  if (key == s_lobby_files_seen) return;
  if (key.size() > s_lobby_files_seen.size()) s_lobby_files_open = true;
  s_lobby_files_seen = key;
}
bool lobby_files_popup_wanted() { return s_lobby_files_open; }
void lobby_files_popup_dismiss() { s_lobby_files_open = false; }
void lobby_files_reset() {
  s_lobby_files_open = false;
  s_lobby_files_seen.clear();
}

// ---- Room panel and settings ----

void lobby_split_endpoint(const char *endpoint, std::string *address, std::string *port) {
  char text[64];
  np_set(text, endpoint);
  const char *colon = strrchr(text, ':');
  if (!colon) {
    *address = text;
    *port = "7777";
    return;
  }
  *address = std::string(text, colon - text);
  *port = std::string(colon + 1).substr(0, 15);
}

void lobby_settings_read(LauncherModel *m) {
  if (np_fn<int()>(m, kNpGetInputDelay)) m->netplay.input_delay = np_query(m, kNpGetInputDelay);
  if (np_fn<int()>(m, kNpGetPrediction)) m->netplay.prediction = np_query(m, kNpGetPrediction);
  m->netplay.input_delay = m->netplay.input_delay < 2 ? 2 : m->netplay.input_delay > 20 ? 20 : m->netplay.input_delay;
  m->netplay.prediction = m->netplay.prediction < 2 ? 2 : m->netplay.prediction > 16 ? 16 : m->netplay.prediction;
  if (np_fn<int()>(m, kNpGetRollback)) m->netplay.rollback = np_query(m, kNpGetRollback) != 0;
}

void np_lobby_settings_unsync() { g_lobby_settings_synced = false; }
bool np_lobby_settings_synced() { return g_lobby_settings_synced; }
void np_lobby_settings_mark_synced() { g_lobby_settings_synced = true; }

void lobby_set_input_delay(LauncherModel *m, int frames) {
  m->netplay.input_delay = frames < 2 ? 2 : frames > 20 ? 20 : frames;
  if (auto f = np_fn<void(int)>(m, kNpSetInputDelay)) f(m->netplay.input_delay);
}

void lobby_set_prediction(LauncherModel *m, int frames) {
  m->netplay.prediction = frames < 2 ? 2 : frames > 16 ? 16 : frames;
  if (auto f = np_fn<void(int)>(m, kNpSetPrediction)) f(m->netplay.prediction);
}

std::string lobby_connection_type_preview(const LauncherModel *m) {
  auto get = np_fn<const char *(int, int *)>(m, kNpConnectionTypeGet);
  const int n = np_query(m, kNpConnectionTypeCount), cur = np_query(m, kNpConnectionType);
  std::string preview = T("Unsupported connection type");
  for (int i = 0; get && i < n; ++i) {
    int id = 0;
    const char *name = get(i, &id);
    if (name && id == cur) preview = std::string(name, strnlen(name, 127));
  }
  return preview;
}

void lobby_decline_swaps_until(double until) { s_swap_decline_until = until; }
double lobby_swaps_declined_until() { return s_swap_decline_until; }

int lobby_card_choice(const LauncherModel *m) {
  if (!m->settings.memcard_enabled[0]) return 0;
  if (m->settings.memcard_path[0][0] && m->memcard_scanned[0]) return m->memcard_in_use[0] != 0;
  return 1;
}

const char *lobby_bios_line(const LobbySnapshot &s, bool *ok) {
  bool any = false, host_open = false, host_seen = false, all_scph = true;
  for (int i = 0; i < s.seat_count; ++i) {
    if (!s.seat_occupied[i]) continue;
    const NetplayMember &mb = s.seats[i];
    any = true;
    const bool open = !mb.bios_info || mb.openbios;
    all_scph = all_scph && mb.bios_info && mb.has_scph;
    if (mb.is_host) host_seen = true, host_open = open;
  }
  if (!any || !host_seen) return nullptr;
  *ok = true;
  if (host_open)
    return "Host has selected OpenBIOS for this session.\nNote: Save states are not cross compatible with SCPH1001 "
           "and OpenBIOS sessions";
  if (all_scph)
    return "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states are not cross "
           "compatible with SCPH1001 and OpenBIOS sessions";
  *ok = false;
  return "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\nNote: Save states are "
         "not cross compatible with SCPH1001 and OpenBIOS sessions";
}

void lobby_leave(LauncherModel *m) {
  online_state().lobby_rom_dismissed = false;
  m->netplay.lan_room = 0;
  m->netplay.lobby_settings_open = 0;
  m->netplay.lobby_mods_open = 0;
  m->netplay.room_max_players = 0;
  if (auto f = np_fn<void()>(m, kNpLeaveLobby)) f();
  launcher_model_set_view(m, kViewNetplay);
  m->netplay.lobby_list_requested = 0;
}

void lobby_open_panel(LauncherModel *m, LobbyPanel which) {
  (which == kLobbyPanelMods ? m->netplay.lobby_mods_open : m->netplay.lobby_settings_open) = 1;
}

void lobby_close_panel(LauncherModel *m, LobbyPanel which) {
  (which == kLobbyPanelMods ? m->netplay.lobby_mods_open : m->netplay.lobby_settings_open) = 0;
}

void lobby_set_manual(LauncherModel *m, LobbyManual which, bool manual) {
  (which == kLobbyManualDelay ? m->netplay.delay_manual : m->netplay.prediction_manual) = manual ? 1 : 0;
}

void lobby_fetch_public_address_once(LauncherModel *m) {
  if (m->netplay.public_address_fetched) return;
  m->netplay.public_address_fetched = 1;
  auto f = np_fn<int(char *, int)>(m, kNpFetchPublicAddress);
  char buf[64] = "";
  if (!f || !f(buf, sizeof buf) || (buf[sizeof buf - 1] = 0, !buf[0]))
    np_set(m->netplay.public_address, "Unavailable");
  else
    np_set(m->netplay.public_address, buf);
}

bool lobby_update_relay_text(LauncherModel *m) {
  auto relay = np_fn<int(char *, int)>(m, kNpGetMatchRelayText);
  if (!relay) return false;
  char buf[200] = "";
  const int r = relay(buf, sizeof buf);
  buf[sizeof buf - 1] = 0;
  np_set(m->netplay.match_relay_text, buf);
  return r && buf[0];
}

// The netplay mode page, the online page, the sign-in page, the netplay
// footer and header pieces, and the netplay modals and chat panel. Every
// text a peer or the server sends is shown through "%s" (or
// TextUnformatted) after a bounded copy, never as a format.
// Hosts: hosts with a netplay table; this title has none.
//
// Sections, in file order: Footer and header; Modals; Chat.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/online/launcher_udp_port.h"
#include "launcher/online/recomp_moderation.h"
#include "launcher/online/launcher_emoji_text.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/ui/launcher_modal_queue.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/ui/pages/launcher_online_text.h"

namespace {

using online_text::coloured;
using online_text::muted;
using online_text::shown;
using online_text::wrapped_in;

// Draws the netplay screens each frame from the host's slot table. The pages poll before they read
// states, counts and rows through np_fn and np_query, absent slots hide or disable what needs
// them, and clicks go back through the np_ helpers. Modals share one pattern: a request flag in
// the model lets begin_modal open the popup, Cancel drops both flag and popup, and a true result
// obliges the caller to call EndPopup. Records are filled by the host into zeroed structs and
// terminated before use. Timers, the host status text and the last frame's layout live in
// online_state().
bool begin_modal(const char *name, uint8_t flag, float width = 0) {
  // modal_turn hears on each call whether the modal is wanted, also when it is not. OpenPopup runs
  // while the popup is closed, so a flag that is still set brings it back after something else
  // closed it.
  if (modal_turn(name, flag != 0) && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // The flag was dropped elsewhere while the popup was open, so the popup closes itself.
  // BeginPopupModal returned true, hence EndPopup is still owed on this way out.
  if (!flag) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

// A button whose caption is outside text: the id is fixed and the caption
// is drawn over it, so "##" or "%" in it stay plain characters.
bool text_button(const char *id, const char *text, ImVec2 size) {
  const bool pressed = ImGui::Button(id, size);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const ImVec2 ts = ImGui::CalcTextSize(text);
  ImGui::PushClipRect(a, b, true);
  // A caption wider than the button starts at its left edge and is clipped on the right: in a 170
  // wide button a 90 wide text starts at 40, a 200 wide one at 0.
  ImGui::GetWindowDrawList()->AddText(ImVec2(a.x + std::max(0.0f, (b.x - a.x - ts.x) * 0.5f), a.y + (b.y - a.y - ts.y) * 0.5f),
                                      ImGui::GetColorU32(ImGuiCol_Text), text);
  ImGui::PopClipRect();
  return pressed;
}

// Returning 1 makes ImGui drop the character. CharsDecimal alone would still let signs and a dot
// through, which a port cannot hold.
int port_chars(ImGuiInputTextCallbackData *d) {
  return d->EventChar < '0' || d->EventChar > '9';
}


// The display-size selector at the top of the netplay pages.
void view_selector(LauncherModel *m) {
  if (!m->host.netplay_list || m->netplay_view_count <= 1) return;
  ImGui::SetNextItemWidth(200);
  int &v = m->settings.netplay_view;
  // A stored choice can lie outside the current list, so it falls back to entry 0 before it serves
  // as an index. v is a reference, so the repair also lands in the settings.
  if (v < 0 || v >= m->netplay_view_count) v = 0;
  if (ImGui::BeginCombo(T("Your display##netplay_view"), m->host.netplay_list[v])) {
    for (int i = 0; i < m->netplay_view_count; ++i)
      if (ImGui::Selectable(m->host.netplay_list[i], i == v)) v = i;
    ImGui::EndCombo();
  }
  if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Only changes your view. Other players can use a different size."));
  ImGui::Spacing();
}

void enter_online(LauncherModel *m) {
  np_enter_mode(m, 2);
}

// An invisible button takes the input and the look is painted on its rectangle, so the whole 150
// high card is clickable and hover and focus share one highlight. The cursor is then set by hand
// to 14 below the card.
bool np_mode_card(const LauncherTheme *t, const char *id, const char *title, const char *body, float w,
                  bool primary, bool enabled = true) {
  ImGui::PushID(id);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(w, 150));
  if (!enabled) ImGui::EndDisabled();
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 150), theme_u32(hot ? t->card : t->surface), 10);
  dl->AddRect(p, ImVec2(p.x + w, p.y + 150), theme_u32(hot ? (primary ? t->accent : t->focus_ring) : t->border), 10, 0,
              hot ? 2.0f : 1.0f);
  dl->AddText(ImVec2(p.x + 20, p.y + 18), theme_u32(primary ? t->heading : t->text), title);
  // The text starts 20 in and wraps after w - 48: in a 420 wide card that is 372, which leaves 28
  // free on the right.
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), theme_u32(t->text_muted), body,
              nullptr, w - 48);
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 150 + 14));
  ImGui::PopID();
  return clicked;
}

// Moves the cursor down by half of what the row leaves over: a 16 high line in a 32 high row moves
// 8. row_h has to agree with the height given to TableNextRow, hence the 26 passed by the player
// table.
void centred_text(const LauncherColor &c, const char *text, float row_h = 32) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_h - ImGui::GetTextLineHeight()) * 0.5f);
  coloured(c, text);
}

}  // namespace

// Offers LAN and online play side by side. Where the second card leads depends on the sign-in
// state: straight online when no sign-in is offered or it is already done, otherwise to the
// sign-in page.
void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme *t) {
  view_selector(m);
  if (auto poll = np_fn<void()>(m, kNpPoll)) poll();
  coloured(t->heading, T("NETPLAY"));
  ImGui::Spacing();
  const float avail = ImGui::GetContentRegionAvail().x;
  wrapped_in(t->text_muted, T("How do you want to play? You can change this any time by coming back here."),
             avail < 760 ? avail : 760);
  ImGui::Dummy(ImVec2(0, 18));
  // Two cards and the 24 gap have to fit: with 800 available each is 385 wide, 794 together. Above
  // 900 the width stays at 420, which needs 864.
  const float w = avail > 900 ? 420 : (avail - 30) / 2;
  const ImVec2 c = ImGui::GetCursorPos();
  if (np_mode_card(t, "lan", T("LAN / Direct IP"),
                   T("Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server."),
                   w, false)) {
    np_enter_mode(m, 1);
  }
  ImGui::SetCursorPos(ImVec2(c.x + w + 24, c.y));
  const bool offered = np_fn<int()>(m, kNpSigninOffered) && np_fn<int()>(m, kNpStartSignin) &&
                       np_fn<int()>(m, kNpSigninState) && np_query(m, kNpSigninOffered);
  const char *signin_body = T("Find players on the lobby server. Sign in with Discord so your name is yours across sessions.");
  if (!offered) {
    online_state().quiet_signin_since = 0;
    if (np_mode_card(t, "online", T("Online Netplay"),
                     T("Find players on the lobby server. This server does not offer sign-in, so you will play as a "
                       "guest."),
                     w, true))
      enter_online(m);
  } else {
    const int state = np_query(m, kNpSigninState);
    const double now = ImGui::GetTime();
    bool enabled = true;
    const char *body = signin_body, *line = nullptr;
    // State 1 is a check still running. For the first 5 seconds the card is disabled, because the
    // saved sign-in may still arrive; after that it accepts clicks again, so a slow answer does
    // not block the page.
    if (state == 1) {
      // 0 marks a clock that is not running. The start is kept across frames and the other states
      // set it back to 0, so a later check gets its own 5 seconds.
      if (!(online_state().quiet_signin_since > 0)) online_state().quiet_signin_since = now;
      if (now - online_state().quiet_signin_since <= 5.0) {
        enabled = false;
        body = line = T("Checking your saved sign-in…");
      } else {
        line = T("Still checking your saved sign-in — you can continue as a guest.");
      }
    } else {
      online_state().quiet_signin_since = 0;
    }
    if (np_mode_card(t, "online", T("Online Netplay"), body, w, true, enabled)) {
      if (np_query(m, kNpSigninState) == 2)
        enter_online(m);
      else
        launcher_model_set_view(m, kViewSignIn);
    }
    ImGui::SetCursorPos(ImVec2(c.x + w + 24, ImGui::GetCursorPosY()));
    if (line) muted(t, line);
    if (state == 2) {
      muted(t, T("Signed in as"));
      ImGui::SameLine(0, 6);
      coloured(t->ok, shown(np_text(m, kNpAccountDisplayName), 128).c_str());
    } else if (state == 3) {
      const char *why = np_text(m, kNpSigninStatusText);
      char buf[256];
      // Without a reason text both %s still get an argument, the empty string, so the format and
      // its arguments stay matched.
      snprintf(buf, sizeof buf, T("Not signed in%s%s"), *why ? " — " : "", why);
      wrapped_in(t->warn, buf, 760);
    }
  }
  ImGui::SetCursorPos(ImVec2(c.x, c.y + 190));
}

// Waits for the sign-in state to become 2 and then leaves for online mode before drawing anything.
// Without active netplay the state stays 0, so the page is still drawn and its Back button works.
void draw_signin_page(LauncherModel *m, const LauncherTheme *t) {
  int s = 0;
  if (np_active(m)) {
    if (auto poll = np_fn<void()>(m, kNpPoll)) poll();
    s = np_query(m, kNpSigninState);
  }
  if (s == 2) {
    np_enter_mode(m, 2);
    return;
  }
  // Empties the registered rectangle first; it gets a real one below when the retry button is
  // drawn, so a frame without the button leaves no old position behind.
  ui_item("online/signin_retry").min = ui_item("online/signin_retry").max = ImVec2(0, 0);
  coloured(t->heading, T("SIGN IN"));
  ImGui::Spacing();
  wrapped_in(t->text,
             T("Signing in with Discord gives you a name that is yours across sessions and devices, on this server "
               "and any other that uses it."),
             640);
  ImGui::Spacing();
  wrapped_in(t->text_muted,
             T("Online play on this server needs an account. LAN and Direct IP do not — go back and pick those to "
               "play without signing in."),
             640);
  ImGui::Dummy(ImVec2(0, 16));
  auto start = np_fn<int()>(m, kNpStartSignin);
  if (s == 1) {
    const double now = ImGui::GetTime();
    // The clock starts at the first waiting frame. After 10 seconds the retry button appears;
    // pressing it restarts the clock, so the button is hidden for another 10 while the new attempt
    // runs.
    if (online_state().signin_waiting_since <= 0) online_state().signin_waiting_since = now;
    coloured(t->heading, T("Waiting for Discord…"));
    wrapped_in(t->text_muted,
               T("Finish signing in on the page that opened in your browser. This screen will move on by itself."), 640);
    if (now - online_state().signin_waiting_since > 10.0) {
      ImGui::Spacing();
      muted(t, T("Still waiting. If the browser never opened, or you closed the page, start again:"));
      ImGui::Spacing();
      const bool retry = ImGui::Button(T("Retry Discord Sign In"), ImVec2(240, 36));
      ui_item_mark("online/signin_retry");
      if (retry) {
        online_state().signin_waiting_since = now;
        if (start) start();
      }
    }
  } else {
    // A state other than 1 stops the clock, so the next wait is counted from its own start.
    online_state().signin_waiting_since = 0;
    if (ImGui::Button(T("Sign in with Discord"), ImVec2(240, 40)) && start) start();
    const char *why = np_text(m, kNpSigninStatusText);
    if (s == 3 && *why) {
      ImGui::Spacing();
      wrapped_in(t->warn, why, 640);
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (ImGui::Button(T("Back"), ImVec2(120, 34))) launcher_model_set_view(m, kViewNetplayMode);
}

namespace {

// Lists the lobbies of the scope that the caller has just set. lobby_rows records what was drawn:
// the placeholder line counts as 1, and an entry that the host refuses is not counted.
void lobby_table(LauncherModel *m, const LauncherTheme *t) {
  const ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
  online_state().np_frame.lobby_rows = 0;
  if (ImGui::BeginTable("netplay_lobby_table", 5, flags)) {
    ImGui::TableSetupColumn(T("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableSetupColumn(T("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(T("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(T("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    auto get = np_fn<int(int, NetplayLobbyEntry *)>(m, kNpLobbyGet);
    const int n = np_fn<int()>(m, kNpLobbyCount) ? np_query(m, kNpLobbyCount) : 0;
    if (n < 1) {
      ImGui::TableNextRow(0, 32);
      ImGui::TableSetColumnIndex(0);
      centred_text(t->text, T("No lobbies yet - host one."));
      online_state().np_frame.lobby_rows = 1;
    }
    for (int i = 0; get && i < n; ++i) {
      NetplayLobbyEntry e{};
      if (!get(i, &e)) continue;
      e.name[sizeof e.name - 1] = 0;
      e.country[sizeof e.country - 1] = 0;
      ++online_state().np_frame.lobby_rows;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 32);
      ImGui::TableSetColumnIndex(0);
      const float top = ImGui::GetCursorPosY();
      // The selectable spans the whole row and is submitted before the Join button.
      // AllowItemOverlap lets that button, drawn later on top of it, still take its own clicks.
      if (ImGui::Selectable("##lobby_row", i == m->netplay.selected_lobby,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                ImGuiSelectableFlags_AllowItemOverlap,
                            ImVec2(0, 32))) {
        // Selection comes first because np_join_selected takes no index and is left to work from
        // the selected lobby.
        np_select_lobby(m, i);
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
      }
      ImGui::SameLine(0, 0);
      ImGui::SetCursorPosY(top + (32 - ImGui::GetTextLineHeight()) * 0.5f);
      np_draw_country_flag(t, e.country);
      ImGui::SameLine();
      char label[96];
      const char *tag = e.kind == 1 && e.locked ? "  [VAV-Evuz] [locked]"
                        : e.kind == 1           ? "  [VAV-Evuz]"
                        : e.locked              ? "  [locked]"
                                                : "";
      snprintf(label, sizeof label, "%s%s", e.name[0] ? shown(e.name, 96).c_str() : T("Unnamed lobby"), tag);
      ImGui::TextUnformatted(label);
      char buf[32];
      ImGui::TableSetColumnIndex(1);
      snprintf(buf, sizeof buf, "%d/%d", e.players, e.max_players);
      centred_text(t->text, buf);
      ImGui::TableSetColumnIndex(2);
      if (e.spectators_allowed && e.spectator_max > 0) {
        snprintf(buf, sizeof buf, "%d/%d", e.spectator_count, e.spectator_max);
        centred_text(t->text, buf);
      } else {
        centred_text(t->text_muted, T("No"));
      }
      ImGui::TableSetColumnIndex(3);
      // A negative latency means unknown and draws a dash. An estimate gets "~" and muted text, so
      // 45 reads "~45 ms" when estimated and "45 ms" otherwise.
      if (e.latency_ms < 0) {
        centred_text(t->text_muted, "—");
      } else {
        snprintf(buf, sizeof buf, e.latency_estimated ? "~%d ms" : "%d ms", e.latency_ms);
        centred_text(e.latency_estimated ? t->text_muted : t->text, buf);
      }
      ImGui::TableSetColumnIndex(4);
      ImGui::SetCursorPosY(top + 4);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 64) * 0.5f);
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                          ImVec2(ImGui::GetStyle().FramePadding.x, (24 - ImGui::GetTextLineHeight()) * 0.5f));
      // Kept in a local so that BeginDisabled and EndDisabled act on the same answer, even when
      // the click between them changes the model.
      const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
      if (!disc_ok) ImGui::BeginDisabled();
      if (ImGui::Button(T("Join"), ImVec2(64, 24))) {
        np_select_lobby(m, i);
        np_join_selected(m);
      }
      if (!disc_ok) ImGui::EndDisabled();
      ImGui::PopStyleVar();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// The caller must have checked that the count and get slots exist, as get is called here without a
// test. The number in the heading is the host's count, so it still includes players whom the block
// list hides below.
void players_column(LauncherModel *m, const LauncherTheme *t) {
  coloured(t->heading, T("PLAYERS ONLINE"));
  ImGui::SameLine();
  const int n = np_query(m, kNpOnlinePlayerCount);
  char buf[32];
  snprintf(buf, sizeof buf, "%d", n);
  muted(t, buf);
  if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Players on the lobby server for this game."));
  ImGui::Spacing();
  if (n < 1) {
    muted(t, T("Nobody else is online for this game."));
    return;
  }
  auto get = np_fn<int(int, NetplayOnlinePlayer *)>(m, kNpOnlinePlayerGet);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(T("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < n; ++i) {
      NetplayOnlinePlayer p{};
      if (!get(i, &p)) continue;
      p.name[sizeof p.name - 1] = 0;
      p.account_id[sizeof p.account_id - 1] = 0;
      p.country[sizeof p.country - 1] = 0;
      p.lobby_name[sizeof p.lobby_name - 1] = 0;
      // Blocked players are left out, while ignored ones stay in the list with a mark. The
      // player's own row is exempt, so it shows even if that account is on the list.
      if (!p.is_you && recomp_moderation_is_blocked(p.account_id)) continue;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 26);
      ImGui::TableSetColumnIndex(0);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (26 - ImGui::GetTextLineHeight()) * 0.5f);
      np_draw_country_flag(t, p.country);
      ImGui::SameLine();
      const std::string name = p.name[0] ? shown(p.name, 96) : T("Player");
      if (p.is_you) {
        coloured(t->heading, name.c_str());
        ImGui::SameLine(0, 4);
        muted(t, T("(you)"));
      } else {
        ImGui::TextUnformatted(name.c_str());
        // Has to come right after the name, before the "(ignored)" mark becomes the last item. No
        // message id is passed, so this menu has no report entry.
        np_player_menu(m, t, p.account_id, p.name, nullptr);
        if (recomp_moderation_is_ignored(p.account_id)) {
          ImGui::SameLine(0, 4);
          muted(t, T("(ignored)"));
        }
      }
      ImGui::TableSetColumnIndex(1);
      if (p.in_lobby) {
        centred_text(p.hosting ? t->ok : t->text, T(p.hosting ? "Hosting" : "In lobby"), 26);
        if (ImGui::IsItemHovered() && p.lobby_name[0]) launcher_tooltip("%s", shown(p.lobby_name, 96).c_str());
      } else {
        centred_text(t->text_muted, T("Browsing"), 26);
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// Runs the lobby page for one frame: housekeeping first, then the layout, then the lobby list,
// with the player column beside it and the server chat below it when their slots and conditions
// allow.
void draw_netplay(LauncherModel *m, const LauncherTheme *t) {
  // Cleared before the early return, so that the recorded layout does not claim panels from an
  // earlier frame.
  online_state().np_frame.players_column = online_state().np_frame.server_chat = false;
  if (!np_active(m)) return;
  view_selector(m);
  np_load_network_settings(m);
  np_prompt_name_once(m);
  if (!m->netplay.lobby_list_requested) np_request_list(m);
  if (auto poll = np_fn<void()>(m, kNpPoll)) poll();
  np_ingest_last_error(m);
  if (np_query(m, kNpLaunchPending)) np_try_launch(m);
  np_status_upkeep(m);
  const ImVec2 a = ImGui::GetContentRegionAvail();
  const bool lan = m->netplay.netplay_mode == 1;
  // The column takes 300 plus a gap of 20, so a width of 880 leaves 560 for the lobby table.
  // Anything narrower gives the table the full width.
  const bool players = !lan && np_fn<int()>(m, kNpOnlinePlayerCount) &&
                       np_fn<int(int, NetplayOnlinePlayer *)>(m, kNpOnlinePlayerGet) && a.x >= 880;
  // The panel's slots are called through raw casts further down, so all three must be present
  // before chat can be true. Without a connection there is no panel.
  const bool chat = !lan && np_fn<int(const char *)>(m, kNpServerChatSend) && np_fn<int()>(m, kNpServerChatCount) &&
                    np_fn<int(int, NetplayChatMessage *)>(m, kNpServerChatGet) && np_fn<int()>(m, kNpIsConnected) &&
                    np_query(m, kNpIsConnected);
  const float g = std::max(10.0f, 2 * ImGui::GetStyle().ItemSpacing.y);
  const float list_w = players ? a.x - 300 - 20 : a.x;
  // Leaves room for the 230 high chat, the gap and 2 more: with 600 high and a gap of 10 the list
  // gets 358. At 430 or less the list keeps the full height and the chat follows below it.
  const float list_h = chat && a.y > 430 ? a.y - 230 - g - 2 : a.y;
  online_state().np_frame.players_column = players;
  online_state().np_frame.server_chat = chat;
  online_state().np_frame.lobby_list_width = list_w;
  online_state().np_frame.lobby_list_height = list_h;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h));
  coloured(t->heading, T("LOBBIES"));
  if (m->netplay.netplay_status[0]) coloured(t->warn, m->netplay.netplay_status);
  ImGui::Spacing();
  np_push_blocks(m);
  // The scope has to be set before lobby_table asks for the count and the rows: 1 selects LAN, 2
  // online.
  if (auto scope = np_fn<void(int)>(m, kNpSetListScope)) scope(lan ? 1 : 2);
  lobby_table(m, t);
  ImGui::EndChild();
  if (players) {
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("netplay_online", ImVec2(300, list_h));
    players_column(m, t);
    ImGui::EndChild();
  }
  if (chat) {
    // ImGui adds ItemSpacing before and after the dummy, so two of them come off the wanted gap.
    // With a spacing of 4 the gap is 10 and the dummy 2; with 8 they are 16 and 0.
    ImGui::Dummy(ImVec2(0, g - 2 * ImGui::GetStyle().ItemSpacing.y));
    ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230));
    // The panel works on a user pointer and three plain functions, so the slots are cast back to
    // their signatures here. The compiler cannot check these casts: a changed slot signature has
    // to be changed here as well.
    ChatPanelIo io{m->host.netplay->user_data,
                   reinterpret_cast<int (*)(void *, const char *)>(m->host.netplay->slots[kNpServerChatSend]),
                   reinterpret_cast<int (*)(void *)>(m->host.netplay->slots[kNpServerChatCount]),
                   reinterpret_cast<int (*)(void *, int, NetplayChatMessage *)>(m->host.netplay->slots[kNpServerChatGet])};
    draw_chat_panel(m, t, io, "server_chat", T("SERVER CHAT"),
                    T("Everyone online for this game sees this — no history, only what is said while you are here."),
                    T("Message everyone playing this game…"), T("Server chat is not available right now."),
                    m->netplay.server_chat_input, &m->netplay.server_chat_seen, &m->netplay.server_chat_refocus);
    ImGui::EndChild();
  }
  ImGui::PopStyleColor();
}

// ---- Footer and header ----

void draw_netplay_footer(LauncherModel *m, const LauncherTheme *t, float x0, float y, float w) {
  const NpAutomatchControl am = np_automatch_control(m);
  char label[80];
  emoji_display(am.label, label, sizeof label);
  const bool lan = m->netplay.netplay_mode == 1;
  online_state().np_frame.footer_width = w;
  online_state().np_frame.footer_wide = np_footer_wide(w);
  online_state().np_frame.footer_actions = !online_state().np_frame.footer_wide;
  if (online_state().np_frame.footer_wide) {
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    if (neon_cta("##np_host", T("Host Lobby"), ImVec2(190, 46), true, false)) np_footer_host(m);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 200, y));
    if (ImGui::Button(T("Network Settings"), ImVec2(170, 46))) np_footer_network(m);
    ImGui::SetCursorScreenPos(ImVec2(x0 + 380, y));
    if (ImGui::Button(T("Refresh"), ImVec2(120, 46))) np_footer_refresh(m);
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Reload server lobbies and rescan LAN/Direct IP"));
    ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190, y));
    if (lan) {
      if (ImGui::Button(T("Join Direct"), ImVec2(190, 46))) np_open_modal(m, kNpModalJoinDirect);
    } else {
      if (neon_cta("##np_automatch", label, ImVec2(190, 46), am.enabled, false)) np_footer_automatch(m);
      // A disabled item reports no hover by default. The flag lets the tooltip appear while
      // automatch is off, when its text is needed most.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip("%s", T(am.tooltip));
      if (np_query(m, kNpAutomatchState) == 1) {
        char buf[32];
        snprintf(buf, sizeof buf, T("%d waiting"), np_query(m, kNpQueueWaiting));
        const float tw = ImGui::CalcTextSize(buf).x;
        ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190 + (190 - tw) * 0.5f, y + 48));
        muted(t, buf);
      }
    }
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(x0, y));
  if (ImGui::Button(T("Actions##np_footer"), ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
  if (ImGui::BeginPopup("##netplay_footer_menu")) {
    ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (ImGui::Selectable(T("Host Lobby"))) np_footer_host(m);
    if (ImGui::Selectable(T("Network Settings"))) np_footer_network(m);
    if (ImGui::Selectable(T("Refresh"))) np_footer_refresh(m);
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Reload server lobbies and rescan LAN/Direct IP"));
    if (lan) {
      if (ImGui::Selectable(T("Join Direct"))) np_open_modal(m, kNpModalJoinDirect);
    } else {
      if (ImGui::Selectable(label, false, am.enabled ? 0 : ImGuiSelectableFlags_Disabled)) np_footer_automatch(m);
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip("%s", T(am.tooltip));
    }
    ImGui::EndChild();
    ImGui::EndPopup();
  }
}

// Puts the button 116 left of the given right edge: with right at 1000 it covers 714 to 884. A
// name is free text, so it goes through text_button; an empty one shows the prompt to set it.
void draw_netplay_header_name(LauncherModel *m, float right, float y0) {
  const char *name = np_effective_name(m);
  char label[96];
  emoji_display(*name ? name : T("Set player name"), label, sizeof label);
  ImGui::SetCursorPos(ImVec2(right - 110 - 170 - 6, y0 + 6));
  if (text_button("##np_name", label, ImVec2(170, 34))) np_open_name_modal(m);
}

// ---- Modals ----

void draw_network_settings_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Network Settings", m->netplay.network_modal_request, 520)) return;
  muted(t, T("Lobby server URL"));
  ImGui::SetNextItemWidth(440);
  const bool enter = ImGui::InputText("##lobby_server_url", m->netplay.lobby_url, sizeof m->netplay.lobby_url,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  np_mark_item("network_url");
  ImGui::Spacing();
  // The field edits the model's URL directly, so leaving without saving has to put the old one
  // back.
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_revert_lobby_url(m);
    // The request goes as well as the popup: with the flag left set, begin_modal would open the
    // modal again on a later frame.
    np_close_modal(m, kNpModalNetwork);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool empty = !m->netplay.lobby_url[0];
  if (empty) ImGui::BeginDisabled();
  const bool save = ImGui::Button(T("Save"), ImVec2(120, 0));
  np_mark_item("network_save");
  if (empty) ImGui::EndDisabled();
  // Enter in the field gets past the disabled Save button, so the empty test is needed here too.
  // The URL is handed over before the connect, which would otherwise start with the previous one.
  if ((save || enter) && !empty) {
    if (auto set = np_fn<void(const char *)>(m, kNpSetLobbyUrl)) set(m->netplay.lobby_url);
    np_save_network_settings(m);
    np_connect_and_list(m);
    np_close_modal(m, kNpModalNetwork);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_join_lobby_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Join Lobby", m->netplay.join_password_request)) return;
  ImGui::SetNextItemWidth(320);
  ImGui::InputText(T("Password"), m->netplay.join_password, sizeof m->netplay.join_password, ImGuiInputTextFlags_Password);
  if (m->netplay.netplay_status[0]) coloured(t->warn, m->netplay.netplay_status);
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_close_modal(m, kNpModalJoinPassword);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // On false the modal stays open, with the status text above the buttons, so that the password
  // can be corrected and sent again.
  if (ImGui::Button(T("Join"), ImVec2(120, 0)) && np_join_with_password(m)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_join_direct_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Join Direct", m->netplay.join_direct_open)) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
  ImGui::TextUnformatted(
      T("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh — hosts announce via "
        "UDP broadcast). The host must create the lobby as LAN/Direct IP only and keep the waiting room open. Use "
        "the host's LAN IP on the same network; over the internet use their public IP, with the UDP port forwarded "
        "to the host PC. Online lobbies are joined from the server list instead."));
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Host IP"), m->netplay.direct_address, sizeof m->netplay.direct_address);
  ImGui::SetNextItemWidth(160);
  ImGui::InputText(T("Port"), m->netplay.direct_port, sizeof m->netplay.direct_port, ImGuiInputTextFlags_CharsDecimal |
                                                                           ImGuiInputTextFlags_CallbackCharFilter,
                   port_chars);
  ImGui::SetNextItemWidth(280);
  ImGui::InputText(T("Password (optional)"), m->netplay.join_password, sizeof m->netplay.join_password, ImGuiInputTextFlags_Password);
  ImGui::Spacing();
  if (m->netplay.netplay_status[0]) coloured(t->warn, m->netplay.netplay_status);
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_close_modal(m, kNpModalJoinDirect);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool ok = np_join_direct_enabled(m);
  if (!ok) ImGui::BeginDisabled();
  if (ImGui::Button(T("Join Direct"), ImVec2(140, 0)) && np_join_direct(m)) ImGui::CloseCurrentPopup();
  if (!ok) ImGui::EndDisabled();
  ImGui::EndPopup();
}

void draw_moderation_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Ignored & Blocked", m->netplay.moderation_modal_request, 520)) return;
  if (recomp_moderation_count() < 1) {
    muted(t, T("Nobody is ignored or blocked."));
    muted(t, T("Right-click a player's name to add one."));
  } else {
    muted(t, T("Names are only labels -- the list follows the account, so renaming does not escape it."));
    ImGui::Spacing();
    if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
      ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch, 1);
      ImGui::TableSetupColumn(T("State"), ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
      ImGui::TableHeadersRow();
      for (int i = 0; i < recomp_moderation_count(); ++i) {
        char id[40] = "", name[64] = "";
        int level = 0;
        if (!recomp_moderation_get(i, id, sizeof id, name, sizeof name, &level)) continue;
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(name[0] ? shown(name, 96).c_str() : T("(unknown)"));
        ImGui::TableSetColumnIndex(1);
        // Levels are 0 for none, 1 for ignored and 2 for blocked, here and in np_player_menu. A
        // listed level other than 2 reads as ignored.
        coloured(level == 2 ? t->warn : t->text_muted, T(level == 2 ? "Blocked" : "Ignored"));
        ImGui::TableSetColumnIndex(2);
        const bool removed = ImGui::Button(T("Remove"), ImVec2(84, 0));
        ImGui::PopID();
        // A removal changes the list being walked, so the loop stops and the next frame draws it
        // anew. PopID has already run and EndTable still follows, so both stacks stay balanced.
        if (removed) {
          recomp_moderation_set(id, name, 0);
          break;
        }
      }
      ImGui::EndTable();
    }
  }
  ImGui::Spacing();
  if (ImGui::Button(T("Close"), ImVec2(120, 0))) {
    np_close_modal(m, kNpModalModeration);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Collects the settings of a new lobby. The order matters: the lobby type sets the player count,
// the limit of the chosen network is applied to it next, and the count combo and its notes are
// drawn from the result.
void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme *t) {
  // Runs while the modal is closed too, so the failure text of an earlier attempt is gone before
  // it opens again.
  if (!m->netplay.host_modal_request) online_state().host_create_status[0] = 0;
  if (!begin_modal("Host Lobby", m->netplay.host_modal_request, 520)) return;
  muted(t, T("Lobby name"));
  ImGui::SetNextItemWidth(430);
  // An edit clears the error in the same frame; without one, the error stays drawn under the
  // field.
  if (ImGui::InputText("##host_lobby_name", m->netplay.host_lobby_name, sizeof m->netplay.host_lobby_name))
    np_clear_lobby_name_error(m);
  else if (m->netplay.lobby_name_error[0])
    wrapped_in(t->warn, m->netplay.lobby_name_error, 430);
  bool type_block = false;
  int kind = 0;
  // When the host offers lobby types, the type decides the seats: kind 1 gives 4, other kinds give
  // 2. The count combo is then drawn disabled, with a note that tells why.
  if (np_query(m, kNpLinkLobbiesOffered)) {
    type_block = true;
    kind = np_query(m, kNpLobbyKind);
    muted(t, T("Lobby Type"));
    ImGui::SetNextItemWidth(220);
    const char *names[2] = {T("Standard — 1 console, 2 players"), T("VAV-Evuz — 2 consoles, 4 players")};
    if (ImGui::BeginCombo("##host_lobby_kind", names[kind == 1])) {
      for (int k = 0; k < 2; ++k)
        if (ImGui::Selectable(names[k], k == (kind == 1)))
          if (auto set = np_fn<void(int)>(m, kNpSetLobbyKind)) set(k);
      ImGui::EndCombo();
      kind = np_query(m, kNpLobbyKind);
    }
    if (kind == 1) {
      ImGui::SameLine();
      muted(t, T("P1/P2 on console A, P3/P4 on console B"));
    }
    np_set_host_max_players(m, kind == 1 ? 4 : 2);
  }
  // r is the limit for the chosen network, o the online limit, and c caps the combo at 8. With r =
  // 2 on LAN and o = 8 the combo is disabled, and the notes say that LAN rooms are 2-player and
  // that online goes up to 8.
  const int r = launcher_model_netplay_room_max_players(m, m->netplay.host_as_lan);
  const int o = launcher_model_netplay_room_max_players(m, 0);
  const int c = r < 8 ? r : 8;
  const bool disabled = type_block || r < 3;
  np_fit_host_max_players(m, r);
  muted(t, T("Max Players"));
  ImGui::SetNextItemWidth(140);
  char preview[16];
  snprintf(preview, sizeof preview, "%d", m->netplay.host_max_players);
  if (disabled) ImGui::BeginDisabled();
  if (ImGui::BeginCombo("##host_max_players", preview)) {
    for (int n = 2; n <= c; ++n) {
      char item[16];
      snprintf(item, sizeof item, "%d", n);
      if (ImGui::Selectable(item, n == m->netplay.host_max_players)) np_choose_max_players(m, n);
    }
    ImGui::EndCombo();
  }
  if (disabled) ImGui::EndDisabled();
  char buf[160];
  if (m->netplay.host_as_lan && !type_block && c < o) {
    ImGui::SameLine();
    snprintf(buf, sizeof buf, T("(LAN / Direct IP rooms are %d-player)"), c);
    muted(t, buf);
    snprintf(buf, sizeof buf, T("Host online for up to %d players."), o);
    muted(t, buf);
  } else if (disabled) {
    ImGui::SameLine();
    muted(t, T(type_block ? (kind == 1 ? "(set by lobby type)" : "(one console seats 2)") : "(this game is 2-player)"));
  }
  auto get_spec = np_fn<int()>(m, kNpGetSpectatorsAllowed);
  auto set_spec = np_fn<void(int)>(m, kNpSetSpectatorsAllowed);
  // Needs both slots: the box shows the host's value each frame and writes a change straight back,
  // with no copy in the model.
  if (!m->netplay.host_as_lan && get_spec && set_spec) {
    bool on = get_spec() != 0;
    if (ImGui::Checkbox(T("Allow Spectators"), &on)) set_spec(on ? 1 : 0);
    ImGui::SameLine();
    snprintf(buf, sizeof buf, T("up to %d, on top of the players"), 4);
    muted(t, buf);
  }
  if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    muted(t, T("Advertised IP Address"));
    ImGui::TableSetColumnIndex(1);
    muted(t, T("Port"));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1);
    if (m->netplay.local_address_count < 2) {
      ImGui::InputText("##host_ip", m->netplay.host_address, sizeof m->netplay.host_address, ImGuiInputTextFlags_ReadOnly);
    } else {
      int cur = 0;
      for (int k = 0; k < m->netplay.local_address_count; ++k)
        if (!strcmp(m->netplay.local_addresses[k].address, m->netplay.host_address)) {
          cur = k;
          break;
        }
      // Returns a std::string because the buffer dies with the call. c_str() on that temporary
      // holds until the ImGui call that takes it has returned.
      auto entry = [&](int k) {
        char e[144];
        const NetplayLocalAddress &a = m->netplay.local_addresses[k];
        if (a.label[0])
          snprintf(e, sizeof e, "%s (%s)", a.label, a.address);
        else
          snprintf(e, sizeof e, "%s", a.address);
        return std::string(e);
      };
      const bool listing = ImGui::BeginCombo("##host_ip", entry(cur).c_str());
      np_mark_item("host_ip");
      if (listing) {
        for (int k = 0; k < m->netplay.local_address_count; ++k) {
          ImGui::PushID(k);
          const bool chosen = ImGui::Selectable(entry(k).c_str(), k == cur);
          np_mark_item("host_ip_" + std::to_string(k));
          if (chosen) {
            np_choose_local_address(m, k);
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", m->netplay.preferred_port, sizeof m->netplay.preferred_port, ImGuiInputTextFlags_CharsDecimal);
    np_mark_item("host_port");
    // Saves when the field is left after a change and not at each key, so half-typed ports are not
    // stored.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
  }
  muted(t, T("Password (optional)"));
  ImGui::SetNextItemWidth(430);
  ImGui::InputText("##host_password", m->netplay.host_password, sizeof m->netplay.host_password, ImGuiInputTextFlags_Password);
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_close_modal(m, kNpModalHost);
    online_state().host_create_status[0] = 0;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool can = np_create_lobby_enabled(m);
  if (!can) ImGui::BeginDisabled();
  const bool create = ImGui::Button(T("Create Lobby"), ImVec2(150, 0));
  if (!can) ImGui::EndDisabled();
  // The hover test refers to the last item, so it has to follow the Create button before anything
  // else is drawn. AllowWhenDisabled makes the reason readable while the button is off; the disc's
  // own message goes before the general text.
  if (!launcher_model_netplay_disc_ok(m) && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", m->disc_message[0] ? m->disc_message : T("Mount the supported .cue dump for netplay."));
  if (create && np_create_lobby(m, online_state().host_create_status, sizeof online_state().host_create_status)) ImGui::CloseCurrentPopup();
  if (online_state().host_create_status[0]) coloured(t->warn, online_state().host_create_status);
  ImGui::EndPopup();
}

// Handles two popups: the queue picker, driven by a request flag, and the match offer, driven by
// the automatch state. The offer part runs whether or not the picker is open.
void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!np_active(m)) return;
  if (begin_modal("Automatch", m->netplay.automatch_modal_request)) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
    ImGui::TextUnformatted(T("Pick a queue. The server owns these settings for the whole match -- both players agreed "
                             "to them by queueing here, so neither side can change them once a pair is found."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const int n = np_query(m, kNpQueueCount);
    if (n == 0) coloured(t->warn, T("This server has no automatch queues."));
    auto get = np_fn<int(int, NetplayQueue *)>(m, kNpQueueGet);
    for (int i = 0; get && i < n; ++i) {
      NetplayQueue q{};
      if (!get(i, &q)) continue;
      q.id[sizeof q.id - 1] = q.name[sizeof q.name - 1] = q.description[sizeof q.description - 1] = 0;
      q.release[sizeof q.release - 1] = 0;
      ImGui::PushID(i);
      // Queue names are outside text, so they are captions over a fixed id, and PushID(i) keeps
      // the equal ids apart. A queue without a name shows its id.
      if (text_button("##queue", q.name[0] ? q.name : q.id, ImVec2(280, 34))) {
        np_automatch_queue(m, q.id);
        np_close_modal(m, kNpModalAutomatch);
        ImGui::CloseCurrentPopup();
      }
      if (q.description[0]) muted(t, q.description);
      if (q.release[0]) {
        char buf[80];
        snprintf(buf, sizeof buf, T("Release %s"), q.release);
        muted(t, buf);
      }
      ImGui::Spacing();
      ImGui::PopID();
    }
    if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
      np_close_modal(m, kNpModalAutomatch);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  const int state = np_query(m, kNpAutomatchState);
  // State 2 is an offer still to be answered, and 3 is the wait for the other player after
  // accepting. In other states an open popup closes itself below.
  const bool live = state == 2 || state == 3;
  // The offer waits its turn behind another modal, but is never dropped.
  np_track_match_offer(m, live);
  // The steps of begin_modal are repeated here with the state in place of a request flag. There is
  // no close button: the popup goes when the state leaves 2 and 3.
  if (modal_turn("Match found", live) && !ImGui::IsPopupOpen("Match found")) ImGui::OpenPopup("Match found");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!live) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  NetplayMatchOffer offer{};
  auto get_offer = np_fn<int(NetplayMatchOffer *)>(m, kNpMatchOfferGet);
  // A failed read leaves the offer zeroed, so the popup still appears, with a general line in
  // place of the opponent and without the countdown.
  const bool have = get_offer && get_offer(&offer);
  offer.name[sizeof offer.name - 1] = offer.handle[sizeof offer.handle - 1] = 0;
  offer.country[sizeof offer.country - 1] = offer.queue[sizeof offer.queue - 1] = 0;
  char buf[160];
  if (have) {
    np_draw_country_flag(t, offer.country);
    ImGui::SameLine();
    ImGui::TextUnformatted(offer.name[0] ? shown(offer.name, 96).c_str() : T("Opponent"));
    if (offer.handle[0]) {
      snprintf(buf, sizeof buf, "@%s", offer.handle);
      muted(t, buf);
    }
    ImGui::Spacing();
    if (offer.queue[0]) {
      snprintf(buf, sizeof buf, T("Queue: %s"), offer.queue);
      muted(t, buf);
    }
    if (offer.latency_ms < 0)
      snprintf(buf, sizeof buf, "%s", T("Estimated latency: unknown"));
    else
      snprintf(buf, sizeof buf, T("Estimated latency: ~%d ms"), offer.latency_ms);
    muted(t, buf);
    ImGui::Spacing();
  } else {
    ImGui::TextUnformatted(T("An opponent is ready."));
    ImGui::Spacing();
  }
  if (state == 3) {
    snprintf(buf, sizeof buf, T("Waiting for %s to accept..."), offer.name[0] ? offer.name : T("the other player"));
    coloured(t->heading, buf);
    ImGui::Spacing();
    muted(t, T("If they decline you go back to the front of the queue, not the back."));
  } else {
    if (have) {
      snprintf(buf, sizeof buf, T("Auto-declines in %ds"), offer.seconds_left);
      coloured(offer.seconds_left > 5 ? t->text : t->warn, buf);
    }
    ImGui::Spacing();
    auto answer = np_fn<void(int)>(m, kNpAnswerMatchOffer);
    // The answer does not close the popup itself; it stays until a later frame reads a state other
    // than 2 or 3.
    if (ImGui::Button(T("Accept"), ImVec2(140, 34)) && answer) answer(1);
    ImGui::SameLine();
    if (ImGui::Button(T("Decline"), ImVec2(140, 34)) && answer) answer(0);
    muted(t, T("Declining or letting this lapse puts you on a short queue cooldown."));
  }
  ImGui::EndPopup();
}

// Edits the player name, with a sign-in block above the field when the host offers one. The field
// works on its own buffer, name_editor, and being signed in changes its caption but leaves it
// editable.
void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Player Name", m->netplay.name_modal_request)) return;
  bool account_mode = false;
  if (np_fn<int()>(m, kNpSigninOffered) && np_fn<int()>(m, kNpSigninState) && np_query(m, kNpSigninOffered)) {
    const int s = np_query(m, kNpSigninState);
    if (s == 2) {
      muted(t, T("Signed in as"));
      ImGui::SameLine(0, 6);
      const char *dn = np_text(m, kNpAccountDisplayName);
      coloured(t->ok, *dn ? shown(dn, 128).c_str() : T("Signed in"));
      const char *handle = np_text(m, kNpAccountHandle);
      if (*handle) {
        char buf[96];
        snprintf(buf, sizeof buf, "@%s", handle);
        ImGui::SameLine(0, 6);
        muted(t, buf);
      }
      if (ImGui::Button(T("Sign out"), ImVec2(120, 0))) {
        if (auto f = np_fn<void()>(m, kNpSignOut)) f();
        np_set_name_error(m, nullptr);
      }
      account_mode = true;
    } else if (s == 1) {
      coloured(t->heading, T("Waiting for Discord…"));
      wrapped_in(t->text_muted, T("Finish signing in on the page that opened in your browser, then come back here."),
                 360);
    } else {
      wrapped_in(t->text_muted,
                 T("Sign in with Discord so your name is yours across sessions. Optional — you can play as a guest."),
                 360);
      if (ImGui::Button(T("Sign in with Discord"), ImVec2(200, 0))) {
        auto start = np_fn<int()>(m, kNpStartSignin);
        // The slot returns 0 on success. A refusal shows the host's reason, or a general text when
        // it gives none; a success clears the old error.
        if (start && start() != 0) {
          const char *why = np_text(m, kNpSigninStatusText);
          np_set_name_error(m, *why ? why : T("Could not start the sign-in."));
        } else {
          np_set_name_error(m, nullptr);
        }
      }
      const char *why = np_text(m, kNpSigninStatusText);
      if (s == 3 && *why) wrapped_in(t->warn, why, 360);
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
  }
  muted(t, T(account_mode ? "Display name (other players see this)" : "Player name"));
  ImGui::SetNextItemWidth(320);
  bool enter = false;
  // EnterReturnsTrue makes the result mean Enter and not an edit. Typing is therefore noticed
  // through IsItemEdited, which has to come right after the field.
  if (ImGui::InputText("##player_name", m->netplay.name_editor, sizeof m->netplay.name_editor, ImGuiInputTextFlags_EnterReturnsTrue))
    enter = true;
  if (ImGui::IsItemEdited())
    np_set_name_error(m, nullptr);
  else if (m->netplay.name_error[0])
    wrapped_in(t->warn, m->netplay.name_error, 320);
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_cancel_player_name(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool empty = !m->netplay.name_editor[0];
  if (empty) ImGui::BeginDisabled();
  const bool save = ImGui::Button(T("Save"), ImVec2(120, 0));
  if (empty) ImGui::EndDisabled();
  // Enter works past the disabled Save button, so emptiness is tested here as well. A name that is
  // not accepted keeps the modal open.
  if ((save || enter) && !empty && np_save_player_name(m)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme *t) {
  if (!begin_modal("Report Message", m->netplay.report_modal_request, 520)) return;
  muted(t, T("Reporting a message from"));
  ImGui::SameLine(0, 5);
  ImGui::TextUnformatted(shown(m->netplay.report_name, 96).c_str());
  // The reason indexes kReasons below, so it goes through its setter first. The combo offers
  // entries 0 to 6, and the index has to stay among them.
  np_set_report_reason(m, m->netplay.report_reason);
  muted(t, T("Reason"));
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("##report_reason", T(kReasons[m->netplay.report_reason].label))) {
    for (int i = 0; i < 7; ++i)
      if (ImGui::Selectable(T(kReasons[i].label), i == m->netplay.report_reason)) np_set_report_reason(m, i);
    ImGui::EndCombo();
  }
  muted(t, T("Anything to add (optional)"));
  ImGui::SetNextItemWidth(460);
  ImGui::InputTextWithHint("##report_note", T("What happened, in a sentence"), m->netplay.report_note, sizeof m->netplay.report_note);
  wrapped_in(t->text_muted,
             T("The server already has the message and records its own copy, along with a little of the conversation "
               "around it. Nothing is sent from here except the reason and your note."),
             460);
  if (m->netplay.report_error[0]) coloured(t->warn, m->netplay.report_error);
  if (ImGui::Button(T("Cancel"), ImVec2(120, 0))) {
    np_close_modal(m, kNpModalReport);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // A report names the message by its id and does not carry its text, so without an id, or without
  // the host's slot, there is nothing to send.
  const bool can = np_fn<int(const char *const *, int, const char *, const char *)>(m, kNpReportMessage) &&
                   m->netplay.report_message_id[0];
  if (!can) ImGui::BeginDisabled();
  if (ImGui::Button(T("Send Report"), ImVec2(150, 0)) && np_send_report(m)) ImGui::CloseCurrentPopup();
  if (!can) ImGui::EndDisabled();
  ImGui::EndPopup();
}

// Adds a context menu to the item drawn just before the call, so it must directly follow the
// player's name, inside an id scope of its own. It works in mode 2, online play, alone. account_id
// and message_id may be null or empty: without an account the menu is just an explanation, and
// without a message it has no report entry.
void np_player_menu(LauncherModel *m, const LauncherTheme *t, const char *account_id, const char *name,
                    const char *message_id) {
  if (m->netplay.netplay_mode != 2) return;
  if (!ImGui::BeginPopupContextItem("##player_menu")) return;
  const std::string label = name && *name ? shown(name, 96) : T("Player");
  muted(t, label.c_str());
  ImGui::Separator();
  if (!account_id || !*account_id) {
    muted(t, T("Signed-out players cannot be ignored:"));
    muted(t, T("there is no account to remember."));
    ImGui::EndPopup();
    return;
  }
  const int level = recomp_moderation_level(account_id);
  // Switches between 0 and 1. At level 2 it is ticked but disabled, since a block includes
  // ignoring and a click here would lower it to 0.
  if (ImGui::MenuItem(T("Ignore Player"), nullptr, level != 0, level != 2))
    recomp_moderation_set(account_id, name, level == 0 ? 1 : 0);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", T(level == 2 ? "Already blocked, which includes this"
                                         : "Hide their chat. They can still be in your lobby."));
  // Unblocking goes to 0 and not back to an earlier ignore: from 1, the first click gives 2 and
  // the second gives 0.
  if (ImGui::MenuItem(T("Block Player"), nullptr, level == 2)) recomp_moderation_set(account_id, name, level == 2 ? 0 : 2);
  if (ImGui::IsItemHovered())
    launcher_tooltip("%s", T("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
  if (message_id && *message_id && np_fn<int(const char *const *, int, const char *, const char *)>(m, kNpReportMessage)) {
    ImGui::Separator();
    if (ImGui::MenuItem(T("Report Message..."))) {
      np_begin_report(m, message_id, name);
    }
    if (ImGui::IsItemHovered())
      launcher_tooltip("%s", T("Send this line to the server's moderation queue. The server records what IT relayed, "
                                "not text from here."));
  }
  ImGui::Separator();
  if (ImGui::MenuItem(T("Moderation list..."))) np_open_modal(m, kNpModalModeration);
  ImGui::EndPopup();
}

// ---- Chat ----

bool np_chat_send(LauncherModel *m, const ChatPanelIo &io, char *input, const char *unavailable) {
  const std::string line = np_chat_trimmed(input);
  if (line.empty()) return true;
  char plain[1024];
  emoji_restore(line.c_str(), plain);
  if (!io.send || io.send(io.user, plain) != 0) {
    np_status(m, unavailable);
    return false;
  }
  input[0] = 0;
  return true;
}

// Draws one chat, log and input line. The input text, the last serial and the refocus flag belong
// to the caller and must persist between frames; input needs at least 256 bytes, the size given to
// the edit field. id keeps the fixed widget names of several panels apart.
void draw_chat_panel(LauncherModel *m, const LauncherTheme *t, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *input_hint, const char *unavailable,
                     char *input, unsigned *last_serial, uint8_t *refocus) {
  ImGui::PushID(id);
  coloured(t->heading, title);
  ImGui::Spacing();
  // Leaves a frame height plus 10 for the input line, but gives the log at least 80: with 196 left
  // and a frame of 26 the log gets 160.
  const float log_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10));
  ImGui::BeginChild("##chat_log", ImVec2(0, log_h), true);
  ImGui::PushTextWrapPos(0);
  const int n = io.count ? io.count(io.user) : 0;
  int serial = 0;
  if (n <= 0) muted(t, empty_text);
  for (int i = 0; i < n; ++i) {
    NetplayChatMessage msg{};
    if (!io.get || !io.get(io.user, i, &msg)) continue;
    msg.author[sizeof msg.author - 1] = msg.message_id[sizeof msg.message_id - 1] = 0;
    msg.account_id[sizeof msg.account_id - 1] = msg.text[sizeof msg.text - 1] = 0;
    // Taken before the ignore test, so a hidden message still counts as the newest one. A failed
    // read leaves the previous value.
    serial = msg.serial;
    if (msg.is_system) {
      muted(t, shown(msg.text, 640).c_str());
      continue;
    }
    if (!msg.is_self && recomp_moderation_is_ignored(msg.account_id)) continue;
    ImGui::PushID(i);
    coloured(msg.is_self ? t->ok : t->accent, msg.author[0] ? shown(msg.author, 128).c_str() : "?");
    if (!msg.is_self) np_player_menu(m, t, msg.account_id, msg.author, msg.message_id);
    ImGui::SameLine(0, 6);
    ImGui::TextUnformatted(shown(msg.text, 640).c_str());
    ImGui::PopID();
  }
  // Scrolls to the end when the newest serial differs from the last one seen; in other frames the
  // position is left to the reader. It has to happen before EndChild, while the log is still the
  // current window. An empty log gives serial 0.
  if ((unsigned)serial != *last_serial) {
    ImGui::SetScrollHereY(1.0f);
    *last_serial = (unsigned)serial;
  }
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
  // Enter ends the edit in ImGui, so the focus is asked back one frame later. SetKeyboardFocusHere
  // acts on the next widget, hence its place right before the field. The Send button does not set
  // the flag.
  if (*refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = 0;
  }
  bool send = ImGui::InputTextWithHint("##chat_edit", input_hint, input, 256,
                                       ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                       emoji_input_callback);
  if (send) *refocus = 1;
  ImGui::SameLine(0, 8);
  if (ImGui::Button(T("Send"), ImVec2(72, 0))) send = true;
  if (send) np_chat_send(m, io, input, unavailable);
  ImGui::PopID();
}

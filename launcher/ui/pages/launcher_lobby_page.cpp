// The lobby room page: the seat and spectator tables with drag to move,
// seat swaps, the room chat, the swap, game-file, lobby-mods and mod-files
// modals, the lobby footer and the "Lobby Settings" modal with its ROOM
// panel. Peer texts are shown through "%s" only.
// Hosts: hosts with a netplay table; this title has none.
//
// Sections, in file order: seat and spectator rows; swap and game-file modals;
// lobby mods and mod files; the room page and its footer; the Lobby Settings
// modal and its room panel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/model/launcher_mod_visibility.h"
#include "launcher/model/launcher_model_setup.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/online/launcher_emoji_text.h"
#include "launcher/ui/pages/launcher_dashboard_game.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/ui/launcher_modal_queue.h"
#include "launcher/ui/pages/launcher_mods_resources.h"
#include "launcher/ui/pages/launcher_mods_page.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_widgets.h"
#include "launcher/ui/pages/launcher_online_text.h"

namespace {


using online_text::coloured;
using online_text::muted;
using online_text::shown;
using online_text::wrapped_in;

// ---- seat and spectator rows -----------------------------------------------

void row_text(const LauncherColor &c, const char *text, float top) {
  ImGui::SetCursorPosY(top + (42 - ImGui::GetTextLineHeight()) * 0.5f);
  coloured(c, text);
}

// Dear ImGui 1.86 has no hover-delay flag: the item's hover time stands in.
bool hovered_a_while() { return ImGui::IsItemHovered() && ImGui::GetCurrentContext()->HoveredIdTimer >= 0.5f; }

constexpr const char *kPayload = "NETPLAY_MEMBER_SLOT";

// Seat P2's memory card in PlayStation rooms: the guest offers it, the
// host allows guest cards or not.
void memcard_icon(LauncherModel *m, const LauncherTheme *t, const NetplayMember &mb, const LobbySnapshot &snap) {
  auto guest_allowed = np_fn<int()>(m, kNpGuestCardsAllowed);
  const bool mine = mb.is_you != 0, allowed = !guest_allowed || guest_allowed();
  const bool support = mb.card_support != 0, has = support && mb.has_card, on = has && allowed && mb.card_offered;
  const bool clickable = mine ? has : snap.is_host && ((has && (!allowed || mb.card_offered)) || (!allowed && !has));
  ImGui::SameLine(0, 10);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (ImGui::GetTextLineHeight() - 18) * 0.5f);
  const bool pressed = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
  np_mark_item("p2_memcard");
  const bool hovered = ImGui::IsItemHovered();
  if (hovered && clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float w = b.x - a.x, h = b.y - a.y;
  ImU32 c = theme_u32(t->border);
  if (on)
    c = theme_u32(t->accent);
  else if (has || (!allowed && support))
    c = theme_u32(hovered && clickable ? t->text : t->text_muted);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  if (on) dl->AddRectFilled(a, b, theme_u32(t->accent, hovered ? 0.55f : 0.35f), 0.18f * h);
  dl->AddRect(a, b, c, 0.18f * h, 0, 1.5f);
  dl->AddRect(ImVec2(a.x + 0.16f * w, a.y + 0.24f * h), ImVec2(b.x - 0.16f * w, a.y + 0.5f * h), c, 0, 0, 1.0f);
  dl->AddLine(ImVec2(a.x + 0.16f * w, b.y - 0.2f * h), ImVec2(b.x - 0.16f * w, b.y - 0.2f * h), c, 1.5f);
  if (pressed && clickable) {
    if (mine) {
      if (auto offer = np_fn<void(int, int)>(m, kNpOfferMemoryCard)) offer(lobby_card_choice(m), mb.card_offered ? 0 : 1);
    } else if (auto set = np_fn<void(int)>(m, kNpSetGuestCardsAllowed)) {
      set(on ? 0 : 1);
    }
  }
  if (!hovered) return;
  char tip[400];
  const char *name = mb.name;
  if (on)
    snprintf(tip, sizeof tip, T("P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone "
                                "this match. The host's slot-2 card is not used.%s"),
             name, clickable ? T("\nClick to turn it off.") : "");
  else if (allowed && support && has && mine)
    snprintf(tip, sizeof tip, "%s",
             T("Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for games like "
               "Yu-Gi-Oh! where each\nplayer duels from their own card). Click to turn it on."));
  else if (allowed && support && has)
    snprintf(tip, sizeof tip, T("%s has a memory card but has not offered it. Only %s can turn\nthat on."), name, name);
  else if (allowed && support && mine)
    snprintf(tip, sizeof tip, "%s",
             T("No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match."));
  else if (allowed && support)
    snprintf(tip, sizeof tip, T("%s has no slot-1 memory card to bring."), name);
  else if (support)
    snprintf(tip, sizeof tip,
             T("Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.%s"),
             snap.is_host ? T("\nClick to allow P2's card.") : "");
  else
    snprintf(tip, sizeof tip, T("%s's launcher cannot bring a memory card (older build)."), name);
  launcher_tooltip("%s", tip);
}

void draw_lobby_seat_row(LauncherModel *m, const LauncherTheme *t, const LobbySeatView &view, int row,
                         const LobbySnapshot &snap) {
  const int slot = view.base + row;
  const NetplayMember &mb = view.members[row];
  const bool occupied = view.occupied[row] != 0;
  ImGui::PushID(slot);
  ImGui::TableNextRow(0, 42);
  ImGui::TableSetColumnIndex(0);
  const float top = ImGui::GetCursorPosY();
  const ImVec2 top_screen = ImGui::GetCursorScreenPos();
  ImGui::Selectable("##member_row_drop", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                    ImVec2(0, 42));
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload(kPayload)) {
      if (p->DataSize == (int)sizeof(int)) {
        int from = 0;
        memcpy(&from, p->Data, sizeof from);
        lobby_seat_drop(m, snap, from, slot);
      }
    }
    ImGui::EndDragDropTarget();
  }
  ImGui::SetCursorScreenPos(top_screen);
  const bool draggable = lobby_row_draggable(m, snap, mb, occupied);
  ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, 42));
  np_mark_item("lobby_handle_" + std::to_string(slot));
  {
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImU32 c = theme_u32(draggable ? t->text_muted : t->border);
    for (int k = -1; k <= 1; ++k) {
      const float y = a.y + 21 + k * 4;
      ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x + 7, y), ImVec2(a.x + 21, y), c, 1.5f);
    }
  }
  if (draggable) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
      ImGui::SetDragDropPayload(kPayload, &slot, sizeof slot);
      char buf[16];
      snprintf(buf, sizeof buf, "%s%d", view.prefix, row + 1);
      ImGui::TextUnformatted(buf);
      ImGui::SameLine(0, 28);
      ImGui::TextUnformatted(shown(mb.name, 96).c_str());
      ImGui::SameLine(0, 28);
      coloured(t->ok, T(mb.is_host ? "Host" : view.is_spectator ? "Watching" : "Connected"));
      ImGui::EndDragDropSource();
    }
  }
  char buf[160];
  ImGui::TableSetColumnIndex(1);
  snprintf(buf, sizeof buf, "%s%d", view.prefix, row + 1);
  row_text(t->text, buf, top);
  ImGui::TableSetColumnIndex(2);
  ImGui::SetCursorPosY(top + (42 - ImGui::GetTextLineHeight()) * 0.5f);
  if (occupied) {
    np_draw_country_flag(t, mb.country);
    ImGui::SameLine();
    ImGui::TextUnformatted(shown(mb.name, 96).c_str());
    np_mark_item("lobby_name_" + std::to_string(slot));
    if (!mb.is_you) np_player_menu(m, t, mb.account_id, mb.name, nullptr);
    if (!view.is_spectator && slot == 1 && launcher_profile_is(m, "psx") && np_fn<void(int, int)>(m, kNpOfferMemoryCard))
      memcard_icon(m, t, mb, snap);
  } else {
    muted(t, T(view.is_spectator ? "Open seat" : "Open slot"));
  }
  ImGui::TableSetColumnIndex(3);
  if (occupied) {
    const char *tip = nullptr;
    std::string tip_text;
    if (mb.is_host) {
      row_text(t->ok, T("Host"), top);
    } else if (view.is_spectator) {
      row_text(t->text_muted, T("Watching"), top);
      tip = T("Runs the match in sync. Its controllers do not reach the game.");
    } else if (mb.mods_known && mb.missing_mods > 0) {
      row_text(t->warn, T("Needs mods"), top);
    } else if (mb.mods_known && mb.missing_files > 0) {
      row_text(t->warn, T("Needs files"), top);
      snprintf(buf, sizeof buf, T("Has to select: %s"), lobby_files_labels(m, mb.needed_files).c_str());
      tip_text = buf;
    } else {
      row_text(mb.ready ? t->ok : t->warn, T(mb.ready ? "Connected" : "Not ready"), top);
      if (!mb.ready) tip = T("Has not selected their copy of the game yet.");
    }
    if (!tip && tip_text.empty() && mb.bios_info) {
      snprintf(buf, sizeof buf, "BIOS: %s%s", mb.openbios ? "OpenBIOS" : "SCPH-1001", mb.has_scph ? "" : " (no SCPH dump)");
      tip_text = buf;
    }
    if (ImGui::IsItemHovered()) {
      if (tip) launcher_tooltip("%s", tip);
      else if (!tip_text.empty()) launcher_tooltip("%s", tip_text.c_str());
    }
  } else {
    row_text(t->text_muted, T("Waiting"), top);
  }
  ImGui::TableSetColumnIndex(4);
  if (!occupied || mb.is_you || mb.latency_ms < 0) {
    row_text(t->text_muted, "—", top);
  } else {
    snprintf(buf, sizeof buf, "%d ms", mb.latency_ms);
    row_text(t->text, buf, top);
  }
  ImGui::TableSetColumnIndex(5);
  ImGui::SetCursorPosY(top + 4);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 34) * 0.5f);
  auto kick = np_fn<void(int)>(m, kNpKickMember);
  if (snap.is_host && occupied && !mb.is_you && !mb.is_host && kick) {
    if (ImGui::Button("🥾##kick", ImVec2(34, 34))) kick(slot);
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("Kick player"));
  } else {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(34, 34));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRect(a, ImVec2(a.x + 34, a.y + 34), theme_u32(t->border), ImGui::GetStyle().FrameRounding);
    const ImVec2 ts = ImGui::CalcTextSize("🥾");
    dl->AddText(ImVec2(a.x + (34 - ts.x) * 0.5f, a.y + (34 - ts.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                "🥾");
    if (ImGui::IsItemHovered()) {
      const char *tip = !snap.is_host           ? "Only the host can kick"
                        : !occupied             ? (view.is_spectator ? "Open seat" : "Open slot")
                        : mb.is_host || mb.is_you ? "Cannot kick the host"
                                                  : "Kick unavailable";
      launcher_tooltip("%s", T(tip));
    }
  }
  ImGui::PopID();
}

bool begin_seat_table(const char *id, bool spectator) {
  if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH))
    return false;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn(T("Slot"), ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(T(spectator ? "Spectator" : "Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(T("Status"), ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn(T("Kick"), ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  return true;
}

void seat_rows(LauncherModel *m, const LauncherTheme *t, const LobbySeatView &v, int from, int to,
               const LobbySnapshot &snap, int *counter) {
  for (int r = from; r < to; ++r, ++*counter) draw_lobby_seat_row(m, t, v, r, snap);
}

void seat_region(LauncherModel *m, const LauncherTheme *t, LobbySnapshot &snap) {
  coloured(t->heading, T("PLAYERS"));
  ImGui::SameLine();
  char buf[200];
  snprintf(buf, sizeof buf, T("  %d / %d seated"), snap.occupied_count, snap.seat_count);
  muted(t, buf);
  if (m->netplay.netplay_status[0]) wrapped_in(t->warn, m->netplay.netplay_status, 0);
  ImGui::Spacing();
  LobbySeatView views[2];
  const int nviews = lobby_seat_views(&snap, views);
  online_state().lobby_frame.seat_rows = online_state().lobby_frame.spectator_rows = 0;
  online_state().lobby_frame.console_b_empty_line = false;
  if (snap.console_pairs) {
    coloured(t->accent, T("VAV-Evuz lobby"));
    ImGui::SameLine(0, 0);
    muted(t, T(" — two linked consoles, 2 players each"));
    muted(t, T("Console A — Players 1 & 2"));
    if (begin_seat_table("lobby_players_a", false)) {
      seat_rows(m, t, views[0], 0, 2, snap, &online_state().lobby_frame.seat_rows);
      ImGui::EndTable();
    }
    ImGui::Spacing();
    muted(t, T("Console B — Players 3 & 4"));
    if (begin_seat_table("lobby_players_b", false)) {
      seat_rows(m, t, views[0], 2, 4, snap, &online_state().lobby_frame.seat_rows);
      ImGui::EndTable();
    }
    if (!snap.seat_occupied[2] && !snap.seat_occupied[3]) {
      muted(t, T("Console B is empty — the match will start as a standard 2-player race."));
      online_state().lobby_frame.console_b_empty_line = true;
    }
  } else {
    if (nviews > 1) muted(t, T("Players"));
    if (begin_seat_table("lobby_players", false)) {
      seat_rows(m, t, views[0], 0, snap.seat_count, snap, &online_state().lobby_frame.seat_rows);
      ImGui::EndTable();
    }
  }
  const bool psx = launcher_profile_is(m, "psx");
  if (psx && snap.seat_count > 1 && snap.seat_occupied[1] && np_fn<void(int, int)>(m, kNpOfferMemoryCard)) {
    const NetplayMember &p2 = snap.seats[1];
    auto guest_allowed = np_fn<int()>(m, kNpGuestCardsAllowed);
    if (p2.card_support && p2.has_card && p2.card_offered && (!guest_allowed || guest_allowed())) {
      snprintf(buf, sizeof buf, T("P2 (%s) brings their memory card — it is slot 2 for everyone this match."), p2.name);
      muted(t, buf);
    }
  }
  if (nviews > 1) {
    ImGui::Spacing();
    muted(t, T("Spectators"));
    if (begin_seat_table("lobby_spectators", true)) {
      seat_rows(m, t, views[1], 0, views[1].count, snap, &online_state().lobby_frame.spectator_rows);
      ImGui::EndTable();
    }
    for (int i = 0; i < snap.spectator_slots; ++i)
      if (snap.spectator_occupied[i] && snap.spectators[i].is_host) {
        wrapped_in(t->text_muted,
                   T(snap.spectators[i].is_you ? "You are hosting from the spectator table: you keep save states and "
                                                 "the host controls; your controller is not in the game."
                                               : "The host is spectating and still runs the match."),
                   0);
        break;
      }
  }
  bool bios_ok = true;
  const char *bios = psx && snap.seat_count > 0 ? lobby_bios_line(snap, &bios_ok) : nullptr;
  if (bios) {
    ImGui::Spacing();
    wrapped_in(bios_ok ? t->ok : t->warn, T(bios), 0);
  }
  const int swap = np_query(m, kNpSwapStatus);
  if (swap == 1) {
    muted(t, T("Waiting for the other player to accept the seat swap…"));
  } else if (swap == -1) {
    coloured(t->warn, T("That player kept their seat."));
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres"))
      if (auto f = np_fn<void()>(m, kNpAcknowledgeSwap)) f();
  } else if (swap == 2) {
    if (auto f = np_fn<void()>(m, kNpAcknowledgeSwap)) f();
  }
  const double now = ImGui::GetTime();
  if (now < lobby_swaps_declined_until()) {
    snprintf(buf, sizeof buf, T("Declining seat requests for another %d s."),
             (int)(lobby_swaps_declined_until() - now) + 1);
    muted(t, buf);
  }
  if (snap.is_host && (np_fn<int(int, int)>(m, kNpMoveMember) || np_fn<void(int)>(m, kNpKickMember))) {
    ImGui::Spacing();
    muted(t, T(nviews > 1 ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                          : "Drag a row to move a player to another seat."));
  }
}

// ---- swap and game-file modals ---------------------------------------------

void swap_modal(LauncherModel *m, const LauncherTheme *t, const LobbySnapshot &snap) {
  auto ask = np_fn<int(char *, int, int *)>(m, kNpSwapRequest);
  auto answer = np_fn<void(int)>(m, kNpAnswerSwap);
  if (!ask) return;
  char name[64] = "";
  int from = -1;
  const bool asking = ask(name, sizeof name, &from) != 0;
  name[sizeof name - 1] = 0;
  const double now = ImGui::GetTime();
  if (asking && now < lobby_swaps_declined_until()) {
    if (answer) answer(0);
    return;
  }
  if (modal_turn("Swap seats?", asking) && !ImGui::IsPopupOpen("Swap seats?")) ImGui::OpenPopup("Swap seats?");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!asking) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  char buf[200];
  snprintf(buf, sizeof buf, T("%s wants to swap seats with you."), name[0] ? shown(name, 96).c_str() : T("Another player"));
  ImGui::TextUnformatted(buf);
  if (from >= 0) {
    if (snap.spectator_base < 1 || from < snap.spectator_base)
      snprintf(buf, sizeof buf, T("They are in P%d; you would move there."), from + 1);
    else
      snprintf(buf, sizeof buf, T("They are watching from S%d; you would move there and they would take your seat."),
               from - snap.spectator_base + 1);
    muted(t, buf);
  }
  if (ImGui::Button(T("Swap"), ImVec2(120, 0))) {
    if (answer) answer(1);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool keep = ImGui::Button(T("Keep my seat"), ImVec2(140, 0));
  np_mark_item("swap_keep");
  if (keep) {
    if (answer) answer(0);
    lobby_decline_swaps_until(now + 30);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void rom_modal(LauncherModel *m, const LauncherTheme *t, const LobbySnapshot &snap) {
  const char *name = "Game ROM needed";
  ui_item("online/rom_later").min = ui_item("online/rom_later").max = ImVec2(0, 0);
  if (!snap.local_not_ready) online_state().lobby_rom_dismissed = false;
  const bool wanted = snap.local_not_ready && !online_state().lobby_rom_dismissed;
  if (modal_turn(name, wanted) && !g_picker.open && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!snap.local_not_ready) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const char *title = m->title && *m->title ? m->title : T("this game");
  const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
  char buf[400];
  snprintf(buf, sizeof buf, T("Every player runs the match from their own copy of %s. Select your %s so the match can start."),
           title, noun);
  wrapped_in(t->text, buf, 520);
  if (m->rom_loaded && m->rom_file_name[0]) {
    ImGui::Spacing();
    snprintf(buf, sizeof buf, T("%s is not a recognized copy of %s."), m->rom_file_name, title);
    coloured(t->warn, buf);
  }
  ImGui::Spacing();
  char label[64];
  snprintf(label, sizeof label, T("Select %s…"), noun);
  if (ImGui::Button(label, ImVec2(180, 0))) lobby_pick_game_rom(m);
  ImGui::SameLine();
  const bool later = ImGui::Button(T("Later"), ImVec2(120, 0));
  ui_item_mark("online/rom_later");
  if (later) {
    online_state().lobby_rom_dismissed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

void lobby_pick_game_rom(LauncherModel *m) {
  const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
  char title[64];
  snprintf(title, sizeof title, T("Select %s"), noun);
  if (m->host.rom_patterns && m->host_rom_pattern_count > 0)
    request_rom_picker(m, title, m->host.rom_patterns, m->host_rom_pattern_count, m->host.rom_filter_label, false);
  else if (m->profile && m->profile->rom_patterns && m->profile->rom_pattern_count > 0)
    request_rom_picker(m, title, m->profile->rom_patterns, m->profile->rom_pattern_count, m->profile->rom_filter_label,
                       false);
  else
    request_rom_picker(m, title, nullptr, 0, nullptr, false);
}

namespace {

// ---- lobby mods and mod files ----------------------------------------------

void draw_lobby_mod_files_popup(LauncherModel *m, const LauncherTheme *t, bool host) {
  const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m);
  lobby_files_seen(lobby_missing_key(files));
  const char *name = "Mod files needed";
  if (modal_turn(name, lobby_files_popup_wanted()) && !g_picker.open && !ImGui::IsPopupOpen(name))
    ImGui::OpenPopup(name);
  bool open = lobby_files_popup_wanted();
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(name, &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!open || !lobby_files_popup_wanted()) {
    lobby_files_popup_dismiss();
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  wrapped_in(t->text,
             T(host ? "Mods enabled for this lobby use files from your own copy of other games. Select them before you "
                      "start the match."
                    : "The host enabled mods that use files from your own copy of other games. Select them so the "
                      "match can start."),
             520);
  ImGui::Spacing();
  for (const LobbyMissingFile &f : files) {
    ImGui::PushID((f.package_id + "/" + f.resource.id).c_str());
    ImGui::Separator();
    ImGui::TextUnformatted(f.resource.label);
    ImGui::SameLine();
    char buf[96];
    snprintf(buf, sizeof buf, "(%s)", f.mod_title.c_str());
    muted(t, buf);
    if (f.resource.description[0]) wrapped_in(t->text_muted, f.resource.description, 520);
    coloured(t->warn, f.resource.status[0] ? f.resource.status : T("Not selected"));
    const bool pick = ImGui::Button(T(f.resource.path[0] ? "Change file" : "Select file"));
    np_mark_item("files_pick_" + f.package_id + "/" + f.resource.id);
    if (pick)
      pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), f.resource, nullptr);
    ImGui::PopID();
  }
  ImGui::Separator();
  ImGui::Spacing();
  if (ImGui::Button(T("Later"), ImVec2(120, 0))) {
    lobby_files_popup_dismiss();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The download control of a plan row: an arrow over a tray.
void draw_download_arrow(const LauncherTheme *t, bool enabled, bool hovered) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float side = b.x - a.x, th = std::max(1.0f, 0.09f * side);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImU32 c = theme_u32(t->text);
  if (!enabled)
    c = theme_u32(t->text_muted, 0.45f);
  else if (hovered) {
    c = theme_u32(t->accent);
    dl->AddRectFilled(a, b, theme_u32(t->accent, 0.14f), 3);
  }
  const float cx = a.x + side * 0.5f;
  dl->AddLine(ImVec2(cx, a.y + side * 0.18f), ImVec2(cx, a.y + side * 0.62f), c, th);
  dl->AddLine(ImVec2(cx - side * 0.2f, a.y + side * 0.42f), ImVec2(cx, a.y + side * 0.62f), c, th);
  dl->AddLine(ImVec2(cx + side * 0.2f, a.y + side * 0.42f), ImVec2(cx, a.y + side * 0.62f), c, th);
  dl->AddLine(ImVec2(a.x + side * 0.2f, a.y + side * 0.8f), ImVec2(b.x - side * 0.2f, a.y + side * 0.8f), c, th);
}

void host_mod_list(LauncherModel *m, const LauncherTheme *t) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  muted(t, T("Everyone in this lobby runs the mods you pick here."));
  ImGui::Spacing();
  ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
  int rows = 0;
  const int n = mp->feature_count && mp->feature_get ? mp->feature_count(mp->user) : 0;
  for (int i = 0; i < n; ++i) {
    RecompLauncherCModFeature f{};
    if (!mp->feature_get(mp->user, i, &f) || !launcher_mod_feature_listed(mp, &f)) continue;
    ++rows;
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##en", &on)) {
      if (mp->feature_enable && mp->feature_enable(mp->user, f.package_id, f.id, on ? 1 : 0)) {
        if (auto changed = np_fn<void()>(m, kNpLobbyModsChanged)) changed();
        if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
      } else {
        const char *e = mp->error ? mp->error(mp->user) : nullptr;
        np_set(m->mod_error, e && *e ? e : T("The mod operation failed."));
      }
    }
    ImGui::SameLine();
    if (f.needs_attention) {
      coloured(t->warn, "!");
      if (ImGui::IsItemHovered() && f.status[0]) launcher_tooltip("%s", f.status);
      ImGui::SameLine();
    }
    ImGui::TextUnformatted(f.display_name);
    if (f.package_name[0] || f.version[0]) {
      ImGui::SameLine();
      char buf[200];
      snprintf(buf, sizeof buf, "(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.version);
      muted(t, buf);
    }
    if (f.enabled && f.option_count > 0 && mp->feature_option_get) {
      ImGui::Indent(24);
      for (int k = 0; k < f.option_count; ++k) {
        RecompLauncherCModOption o{};
        if (mp->feature_option_get(mp->user, f.package_id, f.id, k, &o)) draw_mod_feature_option(m, f, o);
      }
      ImGui::Unindent(24);
    }
    ImGui::Separator();
    ImGui::PopID();
    ImGui::PopID();
  }
  if (rows == 0)
    muted(t, T(launcher_mod_listed_feature_count(mp) ? "No mods enabled — vanilla match." : "No mod features installed."));
  ImGui::EndChild();
}

void guest_mod_plan(LauncherModel *m, const LauncherTheme *t) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  muted(t, T("The host picks this lobby's mods. You will run this set when the match starts."));
  ImGui::Spacing();
  const int n = np_query(m, kNpLobbyModCount), missing = np_query(m, kNpMissingLobbyModCount);
  auto progress_fn = np_fn<int()>(m, kNpModDownloadProgress);
  const int g = progress_fn ? progress_fn() : -1;
  const bool downloads = !np_fn<int()>(m, kNpModDownloadsSupported) || np_query(m, kNpModDownloadsSupported);
  auto get = np_fn<int(int, NetplayLobbyMod *)>(m, kNpLobbyModGet);
  auto state_fn = np_fn<int(int)>(m, kNpModDownloadState);
  bool other_dump = false;
  char buf[400];
  ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
  for (int i = 0; get && i < n; ++i) {
    NetplayLobbyMod e{};
    if (!get(i, &e)) continue;
    e.package_id[sizeof e.package_id - 1] = e.version[sizeof e.version - 1] = e.title[sizeof e.title - 1] = 0;
    e.problem[sizeof e.problem - 1] = e.host_runs[sizeof e.host_runs - 1] = 0;
    if (!e.installed && strstr(e.problem, "image")) other_dump = true;
    if (e.installed && !launcher_mod_package_listed(mp, e.package_id)) continue;
    const int s = state_fn ? state_fn(i) : -1;
    ImGui::PushID(i);
    coloured(e.installed ? t->ok : t->warn, e.installed ? "OK" : "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(shown(e.title, 96).c_str());
    ImGui::SameLine();
    const char *state = s == -2 ? T("download failed") : e.problem[0] ? e.problem : e.installed ? "" : T("not installed");
    snprintf(buf, sizeof buf, "%s%s%s%s", e.version, *state ? "  — " : "", state, e.built_in ? "  [built-in]" : "");
    muted(t, buf);
    const float side = ImGui::GetTextLineHeight() + 4;
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - side));
    if (s >= 0 && s <= 99) {
      ImGui::ProgressBar(s / 100.0f, ImVec2(side, side), "");
      if (ImGui::IsItemHovered()) launcher_tooltip(T("Downloading… %d%%"), s);
    } else {
      if (!downloads) ImGui::BeginDisabled();
      const bool press = ImGui::InvisibleButton("##get", ImVec2(side, side));
      if (!downloads) ImGui::EndDisabled();
      draw_download_arrow(t, downloads, ImGui::IsItemHovered());
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        snprintf(buf, sizeof buf,
                 T(!downloads     ? "%s %s cannot be downloaded from the host in this build"
                   : e.installed ? "Get %s %s from the host again (replaces your copy — use this if the mod is not working)"
                                 : "Download %s %s from the host"),
                 e.title, e.version);
        launcher_tooltip("%s", buf);
      }
      if (press) {
        auto dl = np_fn<int(int)>(m, kNpDownloadMod);
        const int r = dl ? dl(i) : -1;
        if (r == 0) {
          m->mod_error[0] = 0;
        } else {
          snprintf(m->mod_error, sizeof m->mod_error,
                   T(r == -2 ? "Already downloading — let it finish, then get %s." : "Could not start the download for %s."),
                   e.title);
        }
      }
    }
    if (e.host_runs[0]) {
      ImGui::Indent(24);
      const char *p = e.host_runs;
      while (*p) {
        const char *nl = strchr(p, '\n');
        const int len = nl ? (int)(nl - p) : (int)strlen(p);
        snprintf(buf, sizeof buf, "host runs: %.*s", len, p);
        wrapped_in(t->text_muted, buf, 460);
        p += len + (nl ? 1 : 0);
      }
      ImGui::Unindent(24);
    }
    ImGui::Separator();
    ImGui::PopID();
  }
  if (n == 0) muted(t, T("The host has not enabled any mods — vanilla match."));
  ImGui::EndChild();
  if (missing > 0) {
    ImGui::Spacing();
    snprintf(buf, sizeof buf, T("%d mod(s) unavailable. The match cannot start until they are."), missing);
    coloured(t->warn, buf);
    if (n > 0 && other_dump)
      wrapped_in(t->warn,
                 T("One or more mods target a different dump of this game than yours. Downloading will not help — the "
                   "host and you need the same disc image."),
                 520);
  }
  if (downloads) {
    snprintf(buf, sizeof buf,
             T("Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just that "
               "one. Downloading runs the host's code on your machine — only accept mods from a host you trust."),
             missing);
    wrapped_in(t->text_muted, buf, 520);
    if (g >= 0 && g <= 99) {
      ImGui::ProgressBar(g / 100.0f, ImVec2(320, 0));
      ImGui::SameLine();
      if (ImGui::Button(T("Cancel"), ImVec2(100, 0)))
        if (auto f = np_fn<void()>(m, kNpCancelModDownload)) f();
    } else if (ImGui::Button(T(missing == 1 ? "Download" : "Download All"), ImVec2(200, 0))) {
      auto all = np_fn<int()>(m, kNpDownloadAllMods);
      if (!all || all() != 0)
        np_set(m->mod_error, T("The download did not start. Leave and re-join to be offered these mods, or install them "
                               "yourself."));
      else
        m->mod_error[0] = 0;
    }
  } else {
    wrapped_in(t->text_muted,
               T("This build cannot download mods from the host yet. Install them yourself to play. You can stay in the "
                 "lobby — the match simply will not start until every player has them."),
               520);
  }
  char err[256] = "";
  auto transfer = np_fn<int(char *, int)>(m, kNpModTransferError);
  if (transfer && transfer(err, sizeof err) && (err[sizeof err - 1] = 0, err[0])) {
    snprintf(buf, sizeof buf, T("Transfer failed: %s"), err);
    coloured(t->warn, buf);
  }
  if (missing <= 0 && n > 0) {
    ImGui::Spacing();
    coloured(t->ok, T("You have every mod this lobby needs."));
  }
}

// "Lobby Mods": false when no provider exists (the page stops there).
bool lobby_mods_modal(LauncherModel *m, const LauncherTheme *t, bool host) {
  const char *name = "Lobby Mods";
  if (!m->netplay.lobby_mods_open) {
    modal_turn(name, false);
    if (ImGui::IsPopupOpen(name) && ImGui::BeginPopupModal(name)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return true;
  }
  if (!m->host.mod_provider) return false;
  if (modal_turn(name, true) && !g_picker.open && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  bool open = true;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(name, &open, ImGuiWindowFlags_AlwaysAutoResize)) return true;
  if (host)
    host_mod_list(m, t);
  else
    guest_mod_plan(m, t);
  if (m->mod_error[0]) wrapped_in(t->warn, m->mod_error, 520);
  ImGui::Spacing();
  if (ImGui::Button(T("Close"), ImVec2(120, 0)) || !open) {
    lobby_close_panel(m, kLobbyPanelMods);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  return true;
}

}  // namespace

// ---- the room page and its footer ------------------------------------------

void draw_lobby(LauncherModel *m, const LauncherTheme *t) {
  if (!np_active(m)) return;
  if (m->host.netplay_list && m->netplay_view_count > 1) {
    int &v = m->settings.netplay_view;
    if (v < 0 || v >= m->netplay_view_count) v = 0;
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo(T("Your display##netplay_view"), m->host.netplay_list[v])) {
      for (int i = 0; i < m->netplay_view_count; ++i)
        if (ImGui::Selectable(m->host.netplay_list[i], i == v)) v = i;
      ImGui::EndCombo();
    }
    ImGui::Spacing();
  }
  if (auto poll = np_fn<void()>(m, kNpPoll)) poll();
  np_ingest_last_error(m);
  if (launcher_profile_is(m, "psx"))
    if (auto offer = np_fn<void(int, int)>(m, kNpOfferMemoryCard)) offer(lobby_card_choice(m), -1);
  if (auto ready = np_fn<void(int)>(m, kNpReportLocalReadiness)) ready(launcher_model_can_launch(m) ? 1 : 0);
  if (np_query(m, kNpLaunchPending)) np_try_launch(m);
  if (!np_in_room(m)) {
    muted(t, T("Leaving lobby…"));
    return;
  }
  LobbySnapshot snap;
  np_lobby_snapshot(m, &snap);
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (w >= 920) {
    ImGui::BeginChild("lobby_seats", ImVec2(w - 400, 0));
    seat_region(m, t, snap);
    ImGui::EndChild();
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("lobby_side", ImVec2(380, 0));
  } else {
    begin_child_auto_y("lobby_seats", w);
    seat_region(m, t, snap);
    end_child_auto_y();
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginChild("lobby_side", ImVec2(w, 320));
  }
  if (np_fn<int(const char *)>(m, kNpLobbyChatSend) && np_fn<int()>(m, kNpLobbyChatCount) &&
      np_fn<int(int, NetplayChatMessage *)>(m, kNpLobbyChatGet)) {
    ChatPanelIo io{m->host.netplay->user_data,
                   reinterpret_cast<int (*)(void *, const char *)>(m->host.netplay->slots[kNpLobbyChatSend]),
                   reinterpret_cast<int (*)(void *)>(m->host.netplay->slots[kNpLobbyChatCount]),
                   reinterpret_cast<int (*)(void *, int, NetplayChatMessage *)>(m->host.netplay->slots[kNpLobbyChatGet])};
    draw_chat_panel(m, t, io, "lobby_chat", T("CHAT"), T("Say hello — everyone in the room sees this."),
                    T("Message the lobby…"), T("Chat is not available in this room."), m->netplay.lobby_chat_input,
                    &m->netplay.lobby_chat_seen, &m->netplay.lobby_chat_refocus);
  } else {
    coloured(t->heading, T("CHAT"));
    ImGui::Spacing();
    wrapped_in(t->text_muted, T("This build does not have lobby chat."), 0);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  draw_lobby_settings_modal(m, t);
  swap_modal(m, t, snap);
  rom_modal(m, t, snap);
  if (!lobby_mods_modal(m, t, snap.is_host)) return;
  if (m->netplay.lobby_mods_open) return;
  if (!snap.local_not_ready) draw_lobby_mod_files_popup(m, t, snap.is_host);
}

void draw_lobby_footer(LauncherModel *m, const LauncherTheme *t, float x, float y, float w) {
  if (!np_active(m)) return;
  LobbySnapshot snap;
  np_lobby_snapshot(m, &snap);
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool leave = ImGui::Button(T("Leave Lobby"), ImVec2(150, 46));
  ImGui::PopStyleColor(4);
  if (leave) {
    lobby_leave(m);
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(x + 160, y));
  if (ImGui::Button(T(snap.is_host ? "Settings" : "Room Info"), ImVec2(130, 46))) {
    np_lobby_settings_unsync();
    lobby_open_panel(m, kLobbyPanelSettings);
  }
  if (hovered_a_while())
    launcher_tooltip("%s", T(snap.is_host ? "Room address, match settings, and the mod plan"
                                           : "Room address and the settings the host chose"));
  if (m->host.mod_provider) {
    ImGui::SetCursorScreenPos(ImVec2(x + 300, y));
    if (ImGui::Button(T(snap.is_host ? "Mods" : "View Mods"), ImVec2(130, 46))) lobby_open_panel(m, kLobbyPanelMods);
    if (hovered_a_while())
      launcher_tooltip("%s", T(snap.is_host ? "Pick the mods everyone in this lobby will run"
                                             : "See the mods the host has enabled for this lobby"));
  }
  ImGui::SetCursorScreenPos(ImVec2(x + w - 210, y));
  online_state().lobby_frame.play_enabled = false;
  online_state().lobby_frame.play_tooltip.clear();
  if (snap.is_host) {
    const char *why = lobby_play_blocker(snap);
    online_state().lobby_frame.play_enabled = !why;
    if (why) online_state().lobby_frame.play_tooltip = T(why);
    if (neon_cta("##lobby_play", T("PLAY"), ImVec2(210, 46), !why, true)) lobby_start_match(m);
    if (why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) launcher_tooltip("%s", T(why));
  } else if (snap.local_not_ready) {
    const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    char label[64];
    snprintf(label, sizeof label, T("Select %s…"), noun);
    if (neon_cta("##lobby_select_rom", label, ImVec2(210, 46), true, true)) lobby_pick_game_rom(m);
    if (ImGui::IsItemHovered()) launcher_tooltip("%s", T("The match cannot start until you select your copy of the game."));
  } else {
    ImGui::SetCursorScreenPos(ImVec2(x + w - 210, y + (46 - ImGui::GetTextLineHeight()) * 0.5f));
    muted(t, T("Waiting for the host to start…"));
  }
}

namespace {

// ---- the Lobby Settings modal and its room panel ---------------------------

void copyable(const char *label, const std::string &text, const LauncherTheme *t, float width) {
  char buf[256];
  np_set(buf, text.c_str());
  ImVec4 bg = theme_colour(t->control);
  bg.x *= 0.65f, bg.y *= 0.65f, bg.z *= 0.65f;
  ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(t->text_muted));
  ImGui::SetNextItemWidth(width);
  ImGui::InputText(label, buf, sizeof buf, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
}

void help_button(const char *id, const char *text) {
  const float h = ImGui::GetFrameHeight();
  ImGui::Button(id, ImVec2(h, h));
  if (hovered_a_while()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(360);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

}  // namespace

void np_copyable_readonly_input(const char *label, const char *text, const LauncherTheme *t, float width) {
  copyable(label, text ? text : "", t, width);
}

void draw_lobby_room_panel(LauncherModel *m, const LauncherTheme *t) {
  coloured(t->heading, T("ROOM"));
  ImGui::Spacing();
  if (m->netplay.lan_room) {
    std::string address, port;
    lobby_split_endpoint(m->netplay.lan_lobby_endpoint, &address, &port);
    online_state().lobby_frame.room_address = address;
    online_state().lobby_frame.room_port = port;
    lobby_fetch_public_address_once(m);
    const float a = ImGui::GetContentRegionAvail().x;
    const float x0 = ImGui::GetCursorPosX();
    muted(t, T("LAN IP Address"));
    ImGui::SameLine(x0 + a - 96);
    muted(t, T("Port"));
    copyable("##lobby_ip", address, t, a - 104);
    ImGui::SameLine(0, 8);
    copyable("##lobby_port", port, t, 96);
    ImGui::Spacing();
    muted(t, T("Public IP Address"));
    copyable("##lobby_public_ip", m->netplay.public_address, t, a - ImGui::GetFrameHeight() - 8);
    ImGui::SameLine(0, 8);
    help_button("?##public_ip_help",
                T("Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward "
                  "the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote "
                  "friends Join Direct with your Public IP and that Port.\n3. Players on your local network can keep "
                  "using the LAN IP Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). Leave "
                  "the lobby open while they connect."));
  } else {
    muted(t, T("Lobby Server"));
    const char *url = np_text(m, kNpGetLobbyUrl);
    copyable("##lobby_server", *url ? url : m->netplay.lobby_url[0] ? m->netplay.lobby_url : "lobby server", t, -1);
    if (lobby_update_relay_text(m)) {
      ImGui::Spacing();
      muted(t, T("Match Relay"));
      wrapped_in(t->text, m->netplay.match_relay_text, 0);
    }
  }
}

void draw_lobby_settings_modal(LauncherModel *m, const LauncherTheme *t) {
  const char *name = "Lobby Settings";
  if (modal_turn(name, m->netplay.lobby_settings_open != 0) && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Always);
  bool open = m->netplay.lobby_settings_open != 0;
  if (!ImGui::BeginPopupModal(name, &open, 0)) return;
  if (!open || !m->netplay.lobby_settings_open) {
    lobby_close_panel(m, kLobbyPanelSettings);
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const bool host = np_query(m, kNpLocalIsHost) != 0;
  draw_lobby_room_panel(m, t);
  ImGui::Dummy(ImVec2(0, 14));
  coloured(t->heading, T("MATCH SETTINGS"));
  online_state().lobby_frame.guest_heading = !host;
  if (!host) {
    ImGui::SameLine(0, 0);
    muted(t, T(" (set by the host)"));
  }
  ImGui::Spacing();
  if (!host || !np_lobby_settings_synced()) {
    lobby_settings_read(m);
    if (host) np_lobby_settings_mark_synced();
  }
  if (!host) ImGui::BeginDisabled();
  auto type_get = np_fn<const char *(int, int *)>(m, kNpConnectionTypeGet);
  const int types = np_query(m, kNpConnectionTypeCount);
  if (type_get && np_fn<int()>(m, kNpConnectionType) && types > 0) {
    const std::string preview = lobby_connection_type_preview(m);
    if (ImGui::BeginCombo(T("Connection type"), preview.c_str())) {
      const int cur = np_query(m, kNpConnectionType);
      for (int i = 0; i < types; ++i) {
        int id = 0;
        const char *tn = type_get(i, &id);
        if (!tn) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(tn, id == cur))
          if (auto set = np_fn<void(int)>(m, kNpSetConnectionType)) set(id);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::TextUnformatted(T("Manual Input Delay"));
  ImGui::SameLine();
  muted(t, T("(frames)"));
  bool manual = m->netplay.delay_manual != 0;
  if (ImGui::Checkbox("##manual_input_delay", &manual)) lobby_set_manual(m, kLobbyManualDelay, manual);
  if (hovered_a_while())
    launcher_tooltip("%s", T("Off (default): at match start the host sets input delay from the highest peer latency in "
                              "the lobby.\n\nOn: use the frame value to the right for every player."));
  ImGui::SameLine();
  online_state().lobby_frame.delay_field_enabled = host && m->netplay.delay_manual;
  if (!m->netplay.delay_manual) ImGui::BeginDisabled();
  int delay = m->netplay.input_delay;
  ImGui::SetNextItemWidth(140);
  if (ImGui::InputInt("##lobby_input_delay", &delay, 1) || ImGui::IsItemDeactivatedAfterEdit())
    lobby_set_input_delay(m, delay);
  if (!m->netplay.delay_manual) ImGui::EndDisabled();
  ImGui::SameLine();
  help_button("?##input_delay_help",
              T("Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
                "peer RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  120–160 → 8, 160–200 → 9, "
                "200+ → 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
                "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = "
                "ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds "
                "input lag for everyone."));
  ImGui::Spacing();
  ImGui::TextUnformatted(T("Manual Input Prediction"));
  ImGui::SameLine();
  muted(t, T("(frames)"));
  if (!m->netplay.rollback) ImGui::BeginDisabled();
  bool pmanual = m->netplay.prediction_manual != 0;
  if (ImGui::Checkbox("##manual_input_prediction", &pmanual)) lobby_set_manual(m, kLobbyManualPrediction, pmanual);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    launcher_tooltip("%s", T("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: "
                              "use the frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync)."));
  if (!m->netplay.rollback) ImGui::EndDisabled();
  ImGui::SameLine();
  const bool pred_on = m->netplay.rollback && m->netplay.prediction_manual;
  online_state().lobby_frame.prediction_field_enabled = host && pred_on;
  if (!pred_on) ImGui::BeginDisabled();
  int pred = m->netplay.prediction;
  ImGui::SetNextItemWidth(140);
  if (ImGui::InputInt("##lobby_input_prediction", &pred, 1) || ImGui::IsItemDeactivatedAfterEdit())
    lobby_set_prediction(m, pred);
  if (!pred_on) ImGui::EndDisabled();
  ImGui::SameLine();
  help_button("?##input_prediction_help",
              T("How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
                "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep "
                "the same relationship unless you are deliberately tuning.\n\nOutside this window the fast peer "
                "freezes until the buffer refills; sustained freezes raise delay."));
  ImGui::Spacing();
  if (launcher_model_multitap_analog_available(m) == 1) {
    auto get = np_fn<int()>(m, kNpGetMultitapAnalog);
    bool on = get ? get() != 0 : m->settings.multitap_analog != 0;
    const bool toggled = ImGui::Checkbox(T("Multitap analog (hack)"), &on);
    np_mark_item("multitap_analog");
    if (toggled) {
      m->settings.multitap_analog = on;
      if (auto set = np_fn<void(int)>(m, kNpSetMultitapAnalog)) set(on ? 1 : 0);
    }
    if (ImGui::IsItemHovered())
      launcher_tooltip("%s", T("Host-enforced DualShock sticks on multitap tap seats for this match "
                                "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host "
                                "setting at launch."));
    ImGui::Spacing();
  }
  if (!host) ImGui::EndDisabled();
  ImGui::Spacing();
  if (ImGui::Button(T("Close"), ImVec2(120, 0))) {
    lobby_close_panel(m, kLobbyPanelSettings);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The online pages driven through their controls, in headless frames with
// the mouse and keys simulated: the player menu, "Network Settings" saved
// by its button and by Enter, the host modal's port written when its field
// loses focus, seat moves by dragging rows, seat P2's memory card, the
// "Mod files needed" picker, the multitap switch of "Lobby Settings", and
// modals that are wanted at the same time taking turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/online/recomp_moderation.h"
#include "launcher/ui/launcher_browser.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/ui/launcher_modal_queue.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_pick.h"
#include "mods/mod_provider.h"
#include "platform/platform.h"
#include "fake_netplay.h"
#include "online_frames.h"

namespace {

std::string read_all(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

bool showing(const char *window) {
  ImGuiWindow *w = ImGui::FindWindowByName(window);
  return w && w->Active;
}

// What the memory-card and multitap services were asked, and answer.
struct CardState {
  int guest_cards = 1, multitap = 0;
  std::vector<std::string> calls;
};
CardState s_cards;

void add_card_slots(FakeNet *net) {
  fake_slot(net, kNpOfferMemoryCard, [](void *, int choice, int on) {
    s_cards.calls.push_back("offer " + std::to_string(choice) + " " + std::to_string(on));
  });
  fake_slot(net, kNpGuestCardsAllowed, [](void *) { return s_cards.guest_cards; });
  fake_slot(net, kNpSetGuestCardsAllowed, [](void *, int v) {
    s_cards.calls.push_back("guest_cards " + std::to_string(v));
  });
  fake_slot(net, kNpGetMultitapAnalog, [](void *) { return s_cards.multitap; });
  fake_slot(net, kNpSetMultitapAnalog, [](void *, int v) {
    s_cards.calls.push_back("multitap " + std::to_string(v));
  });
}

bool card_called(const std::string &c) {
  for (const std::string &x : s_cards.calls)
    if (x == c) return true;
  return false;
}

class OnlineUi : public PageFrames {
 protected:
  void SetUp() override {
    PageFrames::SetUp();
    s_cards = CardState{};
    lobby_files_reset();
    lobby_leave(nm_->m.get());  // forgets a "Later" of an earlier room
  }
  void TearDown() override {
    ui_pick_set_platform(nullptr);
    lobby_leave(nm_->m.get());
    lobby_files_reset();
    lobby_decline_swaps_until(0);
    PageFrames::TearDown();
  }
  // A room the local player is in, with a verified game file so that no
  // "Game ROM needed" stands over it.
  void room(std::vector<NetplayMember> members, bool host = false, int size = 4) {
    nm_ = std::make_unique<NetModel>(true);
    std::filesystem::current_path(nm_->tmp.path);
    nm_->net.is_host = host;
    nm_->net.in_room = 1;
    nm_->net.room_size = size;
    nm_->net.members = std::move(members);
    launcher_model_set_view(nm_->m.get(), kViewLobby);
    frames(2, 1.0f / 60);
  }
  // The same in a PlayStation room (no game file: "Later" puts its prompt
  // away first).
  void psx_room(std::vector<NetplayMember> members, bool host = false) {
    nm_ = std::make_unique<NetModel>();
    std::filesystem::current_path(nm_->tmp.path);
    nm_->config.system_name = "PlayStation";
    nm_->rebuild();
    add_card_slots(&nm_->net);
    nm_->net.is_host = host;
    nm_->net.in_room = 1;
    nm_->net.room_size = 4;
    nm_->net.members = std::move(members);
    launcher_model_set_view(nm_->m.get(), kViewLobby);
    frames(2, 1.0f / 60);
    ASSERT_TRUE(showing("Game ROM needed"));
    click(ui_item("online/rom_later").min, ui_item("online/rom_later").max);
    frames(2, 1.0f / 60);
    ASSERT_FALSE(showing("Game ROM needed"));
  }
};

// ---- The player menu ----

TEST_F(OnlineUi, ThePlayerMenuOpensOnlineButNotInLanMode) {
  NetplayMember bo = member(1, "Bo");
  np_set(bo.account_id, "acct-b");
  room({member(0, "Ann", 1, 1, 1), bo});
  recomp_moderation_load(nm_->tmp.path.c_str());
  nm_->m->netplay.netplay_mode = 1;
  frames(1, 1.0f / 60);
  right_click("lobby_name_1");
  EXPECT_EQ(all_drawn_text().find("IgnorePlayer"), std::string::npos) << all_drawn_text();
  nm_->m->netplay.netplay_mode = 2;
  frames(1, 1.0f / 60);
  right_click("lobby_name_1");
  const std::string text = all_drawn_text();
  EXPECT_NE(text.find("IgnorePlayer"), std::string::npos) << text;
  EXPECT_NE(text.find("BlockPlayer"), std::string::npos) << text;
  EXPECT_NE(text.find("Moderationlist..."), std::string::npos) << text;
}

// ---- Network Settings ----

TEST_F(OnlineUi, NetworkSettingsSaveAndEnterHandTheUrlOnAndWriteTheFile) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 2;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  frames(2, 1.0f / 60);
  for (const bool by_enter : {false, true}) {
    np_footer_network(nm_->m.get());
    EXPECT_STREQ(nm_->m->netplay.lobby_url, "https://lobby.example");
    nm_->m->netplay.lobby_url[0] = 0;  // emptied: Save stays disabled
    frames(2, 1.0f / 60);
    ASSERT_TRUE(showing("Network Settings"));
    nm_->net.calls.clear();
    click("network_save");
    EXPECT_TRUE(nm_->m->netplay.network_modal_request);
    EXPECT_FALSE(nm_->net.called("set_lobby_url "));
    const std::string url = by_enter ? "https://b.example/%s" : "https://a.example";
    click("network_url");
    type(url.c_str());
    if (by_enter)
      press_enter();
    else
      click("network_save");
    frames(2, 1.0f / 60);
    EXPECT_FALSE(nm_->m->netplay.network_modal_request) << by_enter;
    EXPECT_FALSE(showing("Network Settings"));
    EXPECT_TRUE(nm_->net.called("set_lobby_url " + url)) << by_enter;
    EXPECT_TRUE(nm_->net.called("connect"));
    EXPECT_EQ(read_all(kNpNetworkSettingsPath).find("lobby_url=" + url + "\n"), 0u) << read_all(kNpNetworkSettingsPath);
  }
}

TEST_F(OnlineUi, TheHostPortIsWrittenWhenItsFieldLosesFocus) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 1;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  frames(2, 1.0f / 60);
  np_footer_host(nm_->m.get());
  nm_->m->netplay.preferred_port[0] = 0;
  frames(2, 1.0f / 60);
  ASSERT_TRUE(showing("Host Lobby"));
  click("host_port");
  type("7790");
  EXPECT_STREQ(nm_->m->netplay.preferred_port, "7790");
  EXPECT_FALSE(std::filesystem::exists(kNpNetworkSettingsPath));  // still being edited
  click_away();
  EXPECT_NE(read_all(kNpNetworkSettingsPath).find("preferred_port=7790\n"), std::string::npos)
      << read_all(kNpNetworkSettingsPath);
  EXPECT_TRUE(nm_->m->netplay.host_modal_request);  // the modal stays
}

TEST_F(OnlineUi, ChoosingAnAdvertisedAddressWritesTheFile) {
  NetplayLocalAddress a{}, b{};
  np_set(a.address, "192.168.1.20");
  np_set(a.label, "Wi-Fi %s");
  np_set(b.address, "10.0.0.7");
  nm_->net.addresses = {a, b};
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 1;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  frames(2, 1.0f / 60);
  np_footer_host(nm_->m.get());
  frames(2, 1.0f / 60);
  ASSERT_TRUE(showing("Host Lobby"));
  EXPECT_STREQ(nm_->m->netplay.host_address, "192.168.1.20");
  EXPECT_NE(drawn_text("Host Lobby").find("Wi-Fi%s(192.168.1.20)"), std::string::npos) << drawn_text("Host Lobby");
  click("host_ip");
  frames(2, 1.0f / 60);  // the list placed
  click("host_ip_1");
  EXPECT_STREQ(nm_->m->netplay.host_address, "10.0.0.7");
  EXPECT_STREQ(nm_->m->netplay.preferred_address, "10.0.0.7");
  EXPECT_NE(read_all(kNpNetworkSettingsPath).find("preferred_ip=10.0.0.7\n"), std::string::npos)
      << read_all(kNpNetworkSettingsPath);
}

// ---- Seat moves by drag and drop ----

TEST_F(OnlineUi, ADraggedRowMovesTheGuestOrAsksForASwap) {
  room({member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1), member(2, "Bo")});
  nm_->net.calls.clear();
  // While held, the row travels with the pointer as "P2  Ann  Connected".
  ImGuiIO &io = ImGui::GetIO();
  io.MousePos = item("lobby_handle_1").GetCenter();
  frames(1, 1.0f / 60);
  io.MouseDown[0] = true;
  frames(1, 1.0f / 60);
  io.MousePos.y += 30;
  frames(2, 1.0f / 60);
  EXPECT_NE(all_drawn_text().find("P2AnnConnected"), std::string::npos) << all_drawn_text();
  io.MouseDown[0] = false;
  io.MousePos = ImVec2(2, 2);  // let go over nothing
  frames(2, 1.0f / 60);
  const auto seat_calls = [this] {
    int n = 0;
    for (const std::string &c : nm_->net.calls) n += c.rfind("move", 0) == 0 || c.rfind("ask_seat_swap", 0) == 0;
    return n;
  };
  EXPECT_EQ(seat_calls(), 0);
  drag("lobby_handle_1", "lobby_handle_3");  // onto a free seat
  EXPECT_TRUE(nm_->net.called("move_self 3"));
  drag("lobby_handle_1", "lobby_handle_2");  // onto Bo: ask him
  EXPECT_TRUE(nm_->net.called("ask_seat_swap 2"));
  nm_->net.calls.clear();
  drag("lobby_handle_1", "lobby_handle_1");  // onto itself
  drag("lobby_handle_2", "lobby_handle_3");  // a guest cannot drag Bo's row
  EXPECT_EQ(seat_calls(), 0);
  nm_->net.move_self_result = 1;
  drag("lobby_handle_1", "lobby_handle_3");
  EXPECT_STREQ(nm_->m->netplay.netplay_status, "Could not move to P4 (seat refused by the host).");
}

TEST_F(OnlineUi, TheHostDragsOthersAndAWatcherCannotTakeTheHostsSeat) {
  room({member(0, "Host", 1, 1, 1), member(1, "Bo")}, true);
  drag("lobby_handle_1", "lobby_handle_3");
  EXPECT_TRUE(nm_->net.called("move_member 1 3"));
  // A guest watching from the spectator table, the host not allowed there.
  NetplayMember me = member(8, "Me", 1, 1);
  me.is_spectator = 1;
  room({member(0, "Host", 1, 0, 1), member(1, "Bo"), me});
  nm_->net.spectators_enabled = 1, nm_->net.spectator_places = 2, nm_->net.spectator_first = 8;
  frames(2, 1.0f / 60);
  EXPECT_EQ(online_state().lobby_frame.spectator_rows, 2);
  nm_->net.calls.clear();
  drag("lobby_handle_8", "lobby_handle_0");
  EXPECT_STREQ(nm_->m->netplay.netplay_status, "This room cannot run the match with the host in the spectator table.");
  EXPECT_FALSE(nm_->net.called("move_self 0"));
  drag("lobby_handle_8", "lobby_handle_9");  // to the free spectator place
  EXPECT_TRUE(nm_->net.called("move_self 9"));
}

// ---- Seat P2's memory card (PlayStation rooms) ----

TEST_F(OnlineUi, TheMemoryCardIconIsOnlyOnSeatP2OfAPlayStationRoom) {
  // Not in a SNES room.
  NetplayMember bo = member(1, "Bo");
  bo.card_support = bo.has_card = 1;
  room({member(0, "Host", 1, 1, 1), bo});
  add_card_slots(&nm_->net);
  frames(2, 1.0f / 60);
  EXPECT_EQ(ui_find("online/p2_memcard"), nullptr);
  // The host's view of a PlayStation room: on P2's row, and only there.
  psx_room({member(0, "Host", 1, 1, 1), bo, member(2, "Cy")}, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const ImRect icon = item("p2_memcard"), row1 = item("lobby_handle_1");
  EXPECT_GE(icon.GetCenter().y, row1.Min.y);
  EXPECT_LE(icon.GetCenter().y, row1.Max.y);
  const std::string choice = std::to_string(lobby_card_choice(nm_->m.get()));
  EXPECT_TRUE(card_called("offer " + choice + " -1"));  // the card choice, every frame
  // Guest cards allowed and Bo's card not offered: nothing for the host to do.
  click("p2_memcard");
  EXPECT_FALSE(card_called("guest_cards 0"));
  EXPECT_FALSE(card_called("guest_cards 1"));
  // Guest cards off: the host may allow them.
  s_cards.guest_cards = 0;
  frames(1, 1.0f / 60);
  click("p2_memcard");
  EXPECT_TRUE(card_called("guest_cards 1"));
}

TEST_F(OnlineUi, TheGuestOnP2OffersTheirCardAndTheRoomSaysSo) {
  NetplayMember me = member(1, "Bo%s", 1, 1);
  me.card_support = me.has_card = 1;
  psx_room({member(0, "Host", 1, 0, 1), me});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::string choice = std::to_string(lobby_card_choice(nm_->m.get()));
  click("p2_memcard");
  EXPECT_TRUE(card_called("offer " + choice + " 1"));
  nm_->net.members[1].card_offered = 1;
  frames(2, 1.0f / 60);
  EXPECT_NE(all_drawn_text().find("P2(Bo%s)bringstheirmemorycard"), std::string::npos) << all_drawn_text();
  click("p2_memcard");
  EXPECT_TRUE(card_called("offer " + choice + " 0"));
}

// ---- "Mod files needed": Select file ----

struct FileProvider {
  bool valid = false;
  std::string set_call;
};
FileProvider s_files;

int files_count(void *, const char *pkg, const char *feat) { return !strcmp(pkg, "pk") && !strcmp(feat, "f1"); }
int files_get(void *, const char *pkg, const char *feat, int index, RecompLauncherCModResource *out) {
  if (strcmp(pkg, "pk") || strcmp(feat, "f1") || index != 0) return 0;
  np_set(out->id, "rom");
  np_set(out->label, "Other game ROM");
  np_set(out->patterns, "*.sfc");
  out->required = 1;
  out->valid = s_files.valid;
  return 1;
}
int files_set(void *, const char *pkg, const char *feat, const char *res, const char *path) {
  s_files.set_call = std::string(pkg) + " " + feat + " " + res + " " + path;
  s_files.valid = true;
  return 1;
}
int picker_yes() { return 1; }
int picker_no() { return 0; }
std::string s_picker_title;
int picker_file(const char *title, const char *const *, int, const char *, char *out, size_t size) {
  s_picker_title = title ? title : "";
  snprintf(out, size, "%s", "/games/other.sfc");
  return 1;
}
int picker_folder(const char *, char *, size_t) { return 0; }

TEST_F(OnlineUi, SelectFileInModFilesNeededAsksThePickerAndTheListEmpties) {
  static const PickerPlatform desktop{picker_yes, picker_file, picker_file, picker_folder};
  static const PickerPlatform none{picker_no, picker_file, picker_file, picker_folder};
  s_files = FileProvider{};
  nm_ = std::make_unique<NetModel>(true);
  std::filesystem::current_path(nm_->tmp.path);
  RecompLauncherCModProvider mp{};
  mp.feature_resource_count = files_count;
  mp.feature_resource_get = files_get;
  mp.feature_resource_set_path = files_set;
  nm_->m->host.mod_provider = &mp;
  NetplayLobbyMod e{};
  np_set(e.package_id, "pk");
  np_set(e.title, "Crossover");
  np_set(e.feature_ids, "f1");
  e.installed = 1;
  nm_->net.plan = {e};
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1)};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  // Without desktop dialogs the built-in browser answers, and the popup
  // gives way to it.
  ui_pick_set_platform(&none);
  frames(3, 1.0f / 60);
  ASSERT_TRUE(showing("Mod files needed"));
  EXPECT_NE(drawn_text("Mod files needed").find("OthergameROM(Crossover)"), std::string::npos);
  click("files_pick_pk/rom");
  frames(2, 1.0f / 60);
  EXPECT_TRUE(g_picker.open);
  EXPECT_FALSE(showing("Mod files needed"));
  g_picker = BuiltinPickerState{};  // closed without an answer
  frames(3, 1.0f / 60);
  ASSERT_TRUE(showing("Mod files needed"));
  EXPECT_TRUE(s_files.set_call.empty());
  // The desktop dialog answers: the file goes to the provider and the list
  // is empty, so the popup closes.
  ui_pick_set_platform(&desktop);
  click("files_pick_pk/rom");
  EXPECT_EQ(s_picker_title, "Other game ROM");
  EXPECT_EQ(s_files.set_call, "pk f1 rom /games/other.sfc");
  frames(2, 1.0f / 60);
  EXPECT_FALSE(showing("Mod files needed"));
  EXPECT_TRUE(lobby_local_missing_files(nm_->m.get()).empty());
}

// ---- "Lobby Settings": multitap analog ----

TEST_F(OnlineUi, TheMultitapSwitchIsTheHostsAndGoesToTheHost) {
  psx_room({member(0, "Host", 1, 1, 1), member(1, "Bo")}, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  nm_->m->player_count = 4;
  nm_->m->analog_offered = 1;
  ASSERT_EQ(launcher_model_multitap_analog_available(nm_->m.get()), 1);
  nm_->m->netplay.lobby_settings_open = 1;
  frames(3, 1.0f / 60);
  ASSERT_TRUE(showing("Lobby Settings"));
  click("multitap_analog");
  EXPECT_TRUE(card_called("multitap 1"));
  EXPECT_EQ(nm_->m->settings.multitap_analog, 1);
  // The box shows the host's answer: still off, so a second click turns it on again.
  click("multitap_analog");
  EXPECT_EQ(std::count(s_cards.calls.begin(), s_cards.calls.end(), "multitap 1"), 2);
  // A guest sees the host's choice and cannot change it.
  nm_->net.is_host = 0;
  s_cards.calls.clear();
  frames(1, 1.0f / 60);
  click("multitap_analog");
  EXPECT_FALSE(card_called("multitap 0"));
  EXPECT_FALSE(card_called("multitap 1"));
  // Not offered where the profile has no multitap analog.
  nm_->m->player_count = 2;
  frames(2, 1.0f / 60);
  ASSERT_NE(ui_find("online/multitap_analog"), nullptr);
  EXPECT_NE(ui_find("online/multitap_analog")->frame, ImGui::GetFrameCount());
}

// ---- Room sizes, joining sizes, PLAY and leaving ----

TEST(RoomSizes, TheSeatCountComesFromTheHostTheModelOrTwo) {
  const struct {
    int room_size, stored, host_rooms;  // host_rooms 0: the model's own size service is missing
    int seats;
  } cases[] = {
      {12, 0, 6, 8},  // the host's answer, capped
      {1, 1, 6, 2},   // nothing above 1: two seats
      {1, 0, 0, 2},   // the model's size from a two-player game
      {0, 5, 6, 5},   // the stored room size
      {0, 12, 6, 8},
      {0, 0, 6, 6},   // the model's size from the host
  };
  for (const auto &c : cases) {
    NetModel nm;
    nm.net.room_size = c.room_size;
    nm.m->netplay.room_max_players = c.stored;
    static int rooms;
    rooms = c.host_rooms;
    if (c.host_rooms) fake_slot(&nm.net, 116, [](void *, int) { return rooms; });
    LobbySnapshot s;
    np_lobby_snapshot(nm.m.get(), &s);
    EXPECT_EQ(s.seat_count, c.seats) << c.room_size << " " << c.stored << " " << c.host_rooms;
  }
}

TEST(JoinLobby, AnEntryOfOnePlayerOrNoneTakesTheRoomSizeOfItsKind) {
  for (const int max : {0, 1, 3}) {
    NetModel nm;
    // Online rooms of six, LAN rooms of three.
    fake_slot(&nm.net, 116, [](void *, int lan) { return lan ? 3 : 6; });
    nm.net.lobbies = {lobby("srv-1", "Online", 1, max), lobby("lan:10.0.0.2:7777", "LAN", 1, max)};
    nm.m->netplay.selected_lobby = 0;
    np_join_selected(nm.m.get());
    EXPECT_EQ(nm.m->netplay.room_max_players, max > 1 ? max : 6) << max;
    EXPECT_FALSE(nm.m->netplay.lan_room);
    nm.m->netplay.selected_lobby = 1;
    np_join_selected(nm.m.get());
    EXPECT_EQ(nm.m->netplay.room_max_players, max > 1 ? max : 3) << max;
    EXPECT_TRUE(nm.m->netplay.lan_room);
  }
}

TEST_F(OnlineUi, PlayWaitsForAGuestStillChoosingTheGameFile) {
  room({member(0, "Host", 1, 1, 1), member(1, "Bo", 0)}, true);
  EXPECT_FALSE(online_state().lobby_frame.play_enabled);
  EXPECT_EQ(online_state().lobby_frame.play_tooltip, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");
  nm_->net.members[1].ready = 1;
  frames(1, 1.0f / 60);
  EXPECT_TRUE(online_state().lobby_frame.play_enabled);
  nm_->net.members.pop_back();
  frames(1, 1.0f / 60);
  EXPECT_EQ(online_state().lobby_frame.play_tooltip, "Waiting for another player to join");
}

TEST_F(OnlineUi, LeavingTheLobbyReturnsToTheOnlinePageForAFreshList) {
  room({member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1)});
  nm_->m->netplay.lan_room = 1;
  nm_->m->netplay.lobby_settings_open = 1;
  nm_->m->netplay.lobby_list_requested = 1;
  nm_->m->netplay.netplay_mode = 1;
  lobby_leave(nm_->m.get());
  EXPECT_TRUE(nm_->net.called("leave_lobby"));
  EXPECT_EQ(nm_->m->view, kViewNetplay);
  EXPECT_FALSE(nm_->m->netplay.lan_room);
  EXPECT_FALSE(nm_->m->netplay.lobby_settings_open);
  EXPECT_EQ(nm_->m->netplay.room_max_players, 0);
  nm_->net.calls.clear();
  frames(2, 1.0f / 60);
  EXPECT_EQ(nm_->m->view, kViewNetplay);
  EXPECT_TRUE(nm_->net.called("request_lobby_list"));
  EXPECT_FALSE(showing("Lobby Settings"));
}

// ---- Modals wanted at the same time ----

TEST_F(OnlineUi, TwoLastingModalsTakeTurnsInsteadOfReplacingEachOther) {
  RecompLauncherCModProvider mp{};
  nm_->m->host.mod_provider = &mp;
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 0, 1)};
  nm_->m->netplay.lobby_mods_open = 1;  // asked for in the same frame as the game-file prompt
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  for (int i = 0; i < 6; ++i) {
    frames(1, 1.0f / 60);
    EXPECT_TRUE(showing("Game ROM needed")) << i;
    EXPECT_FALSE(showing("Lobby Mods")) << i;
  }
  EXPECT_EQ(modal_queue_names(), (std::vector<std::string>{"Game ROM needed", "Lobby Mods"}));
  // A job's progress covers the prompt while it runs; the prompt returns.
  nm_->m->job_running = 1;
  frames(1, 1.0f / 60);  // the frame it opens in, drawn over the prompt
  for (int i = 0; i < 4; ++i) {
    frames(1, 1.0f / 60);
    EXPECT_TRUE(showing("Setup progress")) << i;
    EXPECT_FALSE(showing("Game ROM needed")) << i;
  }
  nm_->m->job_running = 0;
  frames(3, 1.0f / 60);
  EXPECT_TRUE(showing("Game ROM needed"));
  EXPECT_FALSE(showing("Setup progress"));
  // "Later": now the mods list has its turn.
  click(ui_item("online/rom_later").min, ui_item("online/rom_later").max);
  frames(3, 1.0f / 60);
  EXPECT_FALSE(showing("Game ROM needed"));
  EXPECT_TRUE(showing("Lobby Mods"));
  EXPECT_TRUE(nm_->m->netplay.lobby_mods_open);
}

TEST_F(OnlineUi, ASwapRequestWaitsBehindTheOpenModalAndKeepMySeatDeclines) {
  room({member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1), member(2, "Bo")});
  static int asks = 1;
  static std::vector<int> answers;
  asks = 1;
  answers.clear();
  fake_slot(&nm_->net, kNpSwapRequest, [](void *, char *name, int size, int *from) {
    snprintf(name, size, "%s", "Bo%n");
    *from = 2;
    return asks;
  });
  fake_slot(&nm_->net, kNpAnswerSwap, [](void *, int v) {
    answers.push_back(v);
    asks = 0;
  });
  nm_->m->netplay.lobby_settings_open = 1;  // opened first
  frames(3, 1.0f / 60);
  EXPECT_TRUE(showing("Lobby Settings"));
  EXPECT_FALSE(showing("Swap seats?"));
  nm_->m->netplay.lobby_settings_open = 0;
  frames(3, 1.0f / 60);
  ASSERT_TRUE(showing("Swap seats?"));
  EXPECT_NE(drawn_text("Swap seats?").find("Bo%nwantstoswapseatswithyou."), std::string::npos);
  click("swap_keep");
  ASSERT_EQ(answers, std::vector<int>{0});
  EXPECT_GT(lobby_swaps_declined_until(), ImGui::GetTime() + 29);
  asks = 1;  // asked again at once: declined without a modal
  frames(2, 1.0f / 60);
  EXPECT_EQ(answers, (std::vector<int>{0, 0}));
  EXPECT_FALSE(showing("Swap seats?"));
}

TEST(ModalQueue, OneAtATimeInTheOrderAskedAndAGoneModalLeaves) {
  launcher_frames::LauncherFrames frames;
  modal_queue_reset();
  auto frame = [&](auto body) {
    frames.frame(
        [&] {
          ImGui::Begin("page");
          body();
          ImGui::End();
        },
        800, 600);
  };
  bool a = false, b = false, c = false;
  frame([&] {
    a = modal_turn("A", true);
    b = modal_turn("B", true);
  });
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  // A asks no more: B's turn. C, asked while B shows, waits.
  frame([&] {
    a = modal_turn("A", false);
    b = modal_turn("B", true);
    c = modal_turn("C", true);
  });
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(c);
  // B's page is no longer drawn: after a frame without it, C goes first.
  frame([&] { c = modal_turn("C", true); });
  EXPECT_FALSE(c);
  frame([&] { c = modal_turn("C", true); });
  EXPECT_TRUE(c);
  EXPECT_EQ(modal_queue_names(), std::vector<std::string>{"C"});
  // A popup opened directly by other code keeps the screen while it shows.
  frame([&] {
    ImGui::OpenPopup("Other");
    if (ImGui::BeginPopupModal("Other")) ImGui::EndPopup();
    c = modal_turn("C", true);
  });
  EXPECT_FALSE(c);
  modal_queue_reset();
}

}  // namespace

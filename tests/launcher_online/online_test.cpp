// The online pages and the lobby room against a fake netplay table: the
// network settings file, the lobby-server messages, joining and hosting,
// the player name, chat, automatch, the footer, the page switch, the seat
// table, the match start's delay and prediction, the launch, and the lobby's
// missing mod files. Frames are drawn headless (fonts, no renderer).
//
// Sections, in file order: Network settings file; Lobby-server messages;
// Ports, hosting, joining; Player name, chat, automatch; Headless frames of
// the shell; The lobby's logic; The netplay record's operations.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/ui/launcher_theme.h"
#include "launcher/online/recomp_moderation.h"
#include "launcher/online/launcher_lobby.h"
#include "launcher/online/launcher_online_state.h"
#include "launcher/online/launcher_netplay.h"
#include "launcher/ui/launcher_shell.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"
#include "platform/platform.h"
#include "fake_netplay.h"
#include "online_frames.h"

namespace {

// A file that cannot be read gives the same empty text as an empty one, so a missing file shows up
// as a failed comparison in the test.
std::string read_all(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

// ---- Network settings file ----

class NetworkSettings : public ::testing::Test {
 protected:
  // The load remembers for the whole process that it has run. Forgetting that before and after
  // each test keeps the tests independent of their order.
  void SetUp() override {
    np_network_settings_reset();
    path_ = nm_.tmp.path + "/network settings";
  }
  void TearDown() override { np_network_settings_reset(); }
  NetModel nm_;
  std::string path_;
};

TEST_F(NetworkSettings, CarriageReturnsAreCutAndOtherCaseKeysIgnored) {
  write_text_file(path_, "lobby_url=https://a.example/x\r\nPREFERRED_IP=10.9.9.9\r\nLobby_Url=https://no\r\n"
                         "preferred_ip=192.168.0.7\r\npreferred_port=7790\r\nno equals sign\r\nother=1\r\n");
  ASSERT_TRUE(np_read_network_settings_file(nm_.m.get(), path_.c_str()));
  EXPECT_STREQ(nm_.m->netplay.lobby_url, "https://a.example/x");
  // One key fills two fields: the address offered for hosting and the remembered preference.
  EXPECT_STREQ(nm_.m->netplay.host_address, "192.168.0.7");
  EXPECT_STREQ(nm_.m->netplay.preferred_address, "192.168.0.7");
  EXPECT_STREQ(nm_.m->netplay.preferred_port, "7790");
}

TEST_F(NetworkSettings, EmptyValuesKeepTheDefaultsAndALongUrlIsCut) {
  // An empty value is not stored, so the URL from the host's table and the port 7777 remain.
  write_text_file(path_, "lobby_url=\npreferred_port=\n");
  ASSERT_TRUE(np_read_network_settings_file(nm_.m.get(), path_.c_str()));
  EXPECT_STREQ(nm_.m->netplay.lobby_url, "https://lobby.example");  // the host's default
  EXPECT_STREQ(nm_.m->netplay.preferred_port, "7777");
  // 8 characters of scheme and 292 of filler make 300. The field keeps the first 255, leaving room
  // for the terminating zero.
  const std::string url = "https://" + std::string(292, 'u');
  ASSERT_EQ(url.size(), 300u);
  write_text_file(path_, "lobby_url=" + url + "\n");
  ASSERT_TRUE(np_read_network_settings_file(nm_.m.get(), path_.c_str()));
  EXPECT_EQ(std::string(nm_.m->netplay.lobby_url), url.substr(0, 255));
}

// The file is read through a 320-byte line buffer as C strings: a line
// ends at a NUL or its first CR, a longer line goes on as lines of its own,
// and nothing around a key or value is cut.
TEST_F(NetworkSettings, LinesAsALineBufferReadsThem) {
  using namespace std::string_literals;
  // The `s` suffix matters: a plain literal would end at the embedded NUL. A 320-byte buffer holds
  // 319 characters and a terminator, so the 319 x's fill one read exactly and the preferred_ip
  // after them starts the next read as a line of its own. With a space before or after the key, or
  // a leading #, the name no longer matches.
  write_text_file(path_, "lobby_url=\0https://nul.example\npreferred_port=77\r90\n"s + std::string(319, 'x') +
                             "preferred_ip=10.1.2.3\n preferred_ip=10.4.4.4\npreferred_ip =10.5.5.5\n"
                             "#lobby_url=https://c.example\n");
  ASSERT_TRUE(np_read_network_settings_file(nm_.m.get(), path_.c_str()));
  EXPECT_STREQ(nm_.m->netplay.lobby_url, "https://lobby.example");  // the empty value before the NUL
  EXPECT_STREQ(nm_.m->netplay.preferred_port, "77");
  EXPECT_STREQ(nm_.m->netplay.host_address, "10.1.2.3");
  EXPECT_STREQ(nm_.m->netplay.preferred_address, "10.1.2.3");
}

TEST_F(NetworkSettings, TheWriterMakesItsFoldersAndWritesThreeLines) {
  CwdGuard cwd;
  // The writer uses a path relative to the working directory, so the test moves into its temporary
  // folder first.
  std::filesystem::current_path(nm_.tmp.path);
  // With no preferred address set, the writer falls back to host_address for the preferred_ip
  // line.
  np_set(nm_.m->netplay.lobby_url, "https://b.example");
  np_set(nm_.m->netplay.host_address, "10.0.0.2");
  np_set(nm_.m->netplay.preferred_port, "7801");
  np_save_network_settings(nm_.m.get());
  EXPECT_EQ(read_all(nm_.tmp.path + "/saves/netplay/network settings"),
            "lobby_url=https://b.example\npreferred_ip=10.0.0.2\npreferred_port=7801\n");
  np_set(nm_.m->netplay.preferred_address, "10.0.0.3");  // the preferred address wins
  np_save_network_settings(nm_.m.get());
  EXPECT_NE(read_all(nm_.tmp.path + "/saves/netplay/network settings").find("preferred_ip=10.0.0.3\n"),
            std::string::npos);
}

TEST_F(NetworkSettings, TheLoadRunsOncePerRunAndAMissingPreferredAddressFallsBack) {
  NetplayLocalAddress a{};
  np_set(a.address, "192.168.1.5");
  np_set(a.label, "eth0");
  // The host reports a single address, and it differs from the one in the file, which forces the
  // fallback.
  nm_.net.addresses = {a};
  write_text_file(path_, "lobby_url=https://c.example\npreferred_ip=10.1.1.1\n");
  np_load_network_settings(nm_.m.get(), path_.c_str());
  // The loaded URL is also handed to the host, not just kept in the model.
  EXPECT_TRUE(nm_.net.called("set_lobby_url https://c.example"));
  // The switches: b first, then a.
  const auto b = std::find(nm_.net.calls.begin(), nm_.net.calls.end(), "switch_b 1");
  const auto s_a = std::find(nm_.net.calls.begin(), nm_.net.calls.end(), "switch_a 1");
  // Both calls must be found before their positions are compared, since the end of the list is no
  // position.
  ASSERT_NE(b, nm_.net.calls.end());
  ASSERT_NE(s_a, nm_.net.calls.end());
  EXPECT_LT(b - nm_.net.calls.begin(), s_a - nm_.net.calls.begin());
  // 10.1.1.1 is no longer reported: the first address replaces it.
  EXPECT_STREQ(nm_.m->netplay.host_address, "192.168.1.5");
  EXPECT_STREQ(nm_.m->netplay.preferred_address, "192.168.1.5");
  // The second load names a different URL but does nothing, because the first one already ran; the
  // old URL staying in place proves it.
  write_text_file(path_, "lobby_url=https://d.example\n");
  np_load_network_settings(nm_.m.get(), path_.c_str());
  EXPECT_STREQ(nm_.m->netplay.lobby_url, "https://c.example");
}

// ---- Lobby-server messages ----

// Every code the lobby server or a match start reports, with the sentence
// the player reads and where: the status line of the online page and the
// lobby (cut to its 159 bytes), or the error line of the "Player Name" or
// the "Host Lobby" modal. Each code is shown once: the host's code is
// cleared after it.
TEST(LobbyErrors, EveryCodeBecomesItsMessageInItsPlace) {
  // Where the sentence has to appear. The test checks all three places for each code, so a message
  // that also leaks into another place fails.
  enum Target { kStatus, kNameError, kLobbyNameError };
  const struct {
    const char *code;
    int relay_state;  // what relay_state(0) answers; -1: the table has no relay_state
    const char *matchmaking;  // what matchmaking_error answers (null: nothing)
    Target target;
    const char *text;
  } cases[] = {
      {"name_rejected", -1, nullptr, kNameError, "That name can't be used. Please pick another one."},
      {"lobby_name_rejected", -1, nullptr, kLobbyNameError, "That lobby name can't be used. Please rename the lobby."},
      {"password_invalid", -1, nullptr, kStatus,
       "That password can't be used. Use a shorter one without control characters."},
      {"need_players", -1, nullptr, kStatus, "Need two players before starting."},
      {"missing_endpoints", -1, nullptr, kStatus, "Peer connection info missing — have guests rejoin, then retry Play."},
      {"ice_not_connected", -1, nullptr, kStatus,
       "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
       "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
      {"host_relay_unproven", -1, nullptr, kStatus,
       "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
       "connected, then press Play again."},
      {"host_relay_spectators", -1, nullptr, kStatus,
       "A match carried by the host can't include spectators. Remove them and press Play again."},
      {"relay_unavailable", 1, nullptr, kStatus,
       "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show connected "
       "and remove any spectators."},
      {"relay_unavailable", 0, nullptr, kStatus,
       "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
       "forwarding/UPnP and remove any spectators."},
      {"relay_unavailable", -1, nullptr, kStatus,
       "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check port "
       "forwarding/UPnP and remove any spectators."},
      {"host_slot_fixed", -1, nullptr, kStatus, "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_host", -1, nullptr, kStatus, "Only the host can start the match."},
      {"not_all_ready", -1, nullptr, kStatus,
       "Lobby server is outdated (ready gate). Retry Play, or redeploy vornet-server main."},
      {"connect_timeout_ice", -1, nullptr, kStatus,
       "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
      {"connect_timeout_lan", -1, nullptr, kStatus,
       "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
      {"peer_disconnected", -1, nullptr, kStatus, "The other player stopped responding. Rejoin to retry."},
      {"transport_unavailable", -1, nullptr, kStatus,
       "Online transport could not start. This build must include ICE/NAT traversal."},
      {"netplay_start_failed", -1, nullptr, kStatus, "Netplay could not start. Check the log and retry."},
      {"disc_mismatch", -1, nullptr, kStatus,
       "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
      {"version_mismatch", -1, nullptr, kStatus, "Game version does not match the lobby."},
      {"game_mismatch", -1, nullptr, kStatus, "This lobby is for a different game."},
      {"peer_needs_mods", -1, nullptr, kStatus,
       "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
      {"peer_not_ready", -1, nullptr, kStatus, "Cannot start yet: a player has not selected their copy of the game."},
      {"local_not_ready", -1, nullptr, kStatus, "Cannot start yet: select your copy of the game first."},
      {"peer_needs_files", -1, nullptr, kStatus,
       "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
      {"need_mods", -1, nullptr, kStatus,
       "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
      {"mod_offer_too_large", -1, nullptr, kStatus,
       "Too many mods installed to announce to the lobby. Remove some and try again."},
      {"cooldown", -1, nullptr, kStatus, "Matchmaking: Cooldown For Declining"},
      {"cooldown", -1, "Wait 30 s", kStatus, "Matchmaking: Wait 30 s"},
      {"brand_new_code", -1, nullptr, kStatus, "Lobby error: brand_new_code"},
      // A code is the server's text: shown as it is, never as a format.
      {"%s%n%x", -1, nullptr, kStatus, "Lobby error: %s%n%x"},
      // Codes are compared exactly.
      {"Need_Players", -1, nullptr, kStatus, "Lobby error: Need_Players"},
      {"need_players ", -1, nullptr, kStatus, "Lobby error: need_players "},
  };
  for (const auto &c : cases) {
    // relay_unavailable appears three times in the table, so the trace adds the relay state to
    // tell the cases apart.
    SCOPED_TRACE(std::string(c.code) + (c.relay_state >= 0 ? " relay_state " + std::to_string(c.relay_state) : ""));
    // A new model for each case, so no message is left over from the code before.
    NetModel nm;
    np_set(nm.m->settings.netplay_name, "Aria");
    nm.net.last_error = c.code;
    if (c.matchmaking) nm.net.matchmaking_error = c.matchmaking;
    // Answers 1 only for index 0, so asking about another index would bring up the wrong sentence.
    // With -1 the slot stays null, as the fake leaves it.
    if (c.relay_state == 1) fake_slot(&nm.net, kNpRelayState, [](void *, int which) { return which == 0 ? 1 : 0; });
    // A state of 0 must read the same as a table without the service.
    if (c.relay_state == 0) fake_slot(&nm.net, kNpRelayState, [](void *, int) { return 0; });
    np_ingest_last_error(nm.m.get());
    const std::string want = c.text;
    // Only the status line is cut. The two modal errors are compared whole, and the places that
    // were not meant must be empty.
    EXPECT_EQ(nm.m->netplay.netplay_status, c.target == kStatus ? want.substr(0, 159) : "");
    EXPECT_EQ(nm.m->netplay.name_error, c.target == kNameError ? want : "");
    EXPECT_EQ(nm.m->netplay.lobby_name_error, c.target == kLobbyNameError ? want : "");
    // Only the rejected name empties the name and asks for it again.
    EXPECT_STREQ(nm.m->settings.netplay_name, c.target == kNameError ? "" : "Aria");
    EXPECT_EQ(nm.m->netplay.name_modal_request != 0, c.target == kNameError);
    EXPECT_EQ(nm.m->netplay.name_prompt_done != 0, c.target == kNameError);
    EXPECT_EQ(nm.m->netplay.host_modal_request != 0, c.target == kLobbyNameError);
    // One clear for each code: none would show the message again on the next frame, and a second
    // would be a needless call.
    EXPECT_EQ(nm.net.count("clear_last_error"), 1);
  }
}

// Both name codes in a row on one model: the player's name first, then the lobby's, each opening
// its own modal. The lobby's message must still arrive while the first modal's request is set.
TEST(LobbyErrors, NameRejectedEmptiesTheNameAndAsksAgain) {
  NetModel nm;
  np_set(nm.m->settings.netplay_name, "Bad");
  nm.net.last_error = "name_rejected";
  np_ingest_last_error(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.name_error, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(nm.m->settings.netplay_name, "");
  EXPECT_TRUE(nm.m->netplay.name_modal_request);
  EXPECT_TRUE(nm.m->netplay.name_prompt_done);
  nm.net.last_error = "lobby_name_rejected";
  np_ingest_last_error(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_TRUE(nm.m->netplay.host_modal_request);
}

TEST(LobbyErrors, CooldownRelayAndAnEmptyCode) {
  NetModel nm;
  nm.net.last_error = "cooldown";
  np_ingest_last_error(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Matchmaking: Cooldown For Declining");
  // Text from the matchmaking service, when there is any, replaces the standard cooldown wording
  // after "Matchmaking: ".
  nm.net.matchmaking_error = "Wait 30 s";
  nm.net.last_error = "cooldown";
  np_ingest_last_error(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Matchmaking: Wait 30 s");
  // relay_unavailable: the guest wording only when relay_state answers
  // non-zero.
  nm.net.last_error = "relay_unavailable";
  np_ingest_last_error(nm.m.get());
  // Both sides are cut to 159 bytes, since the sentence may be longer than the status field holds.
  EXPECT_EQ(std::string(nm.m->netplay.netplay_status).substr(0, 159),
            std::string(launcher_model_relay_error_text("relay_unavailable", 0)).substr(0, 159));
  // The slot is missing up to here, so the same code first gives the wording for state 0 and, once
  // the service answers 1, the one about the guest's connection.
  fake_slot(&nm.net, kNpRelayState, [](void *, int) { return 1; });
  nm.net.last_error = "relay_unavailable";
  np_ingest_last_error(nm.m.get());
  EXPECT_EQ(std::string(nm.m->netplay.netplay_status),
            std::string(launcher_model_relay_error_text("relay_unavailable", 1)).substr(0, 159));
  EXPECT_EQ(strlen(nm.m->netplay.netplay_status), std::min<size_t>(159, strlen(launcher_model_relay_error_text("relay_unavailable", 1))));
  // An empty code means there is nothing to report: the status must survive, and the host's clear
  // must not be called again.
  const int clears = nm.net.count("clear_last_error");
  np_set(nm.m->netplay.netplay_status, "kept");
  nm.net.last_error = "";
  np_ingest_last_error(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "kept");
  EXPECT_EQ(nm.net.count("clear_last_error"), clears);
}

TEST(LobbyErrors, AStatusLongerThan159BytesIsCut) {
  NetModel nm;
  // "Lobby error: " takes 13 bytes, so 146 of the 300 z's fit before the cut at 159.
  nm.net.last_error = std::string(300, 'z');
  np_ingest_last_error(nm.m.get());
  EXPECT_EQ(strlen(nm.m->netplay.netplay_status), 159u);
  EXPECT_EQ(std::string(nm.m->netplay.netplay_status).rfind("Lobby error: zzz", 0), 0u);
}

// ---- Ports, hosting, joining ----

TEST(Ports, TheTypedPortMustBeDigitsFrom1To65535) {
  // The cases sit on both edges of the range, then try texts that a lenient number parser might
  // take: digits followed by a letter, a leading space, a sign, and a number too large for 32
  // bits.
  const struct {
    const char *text;
    bool ok;
  } cases[] = {{"65535", true}, {"1", true},   {"7777", true},  {"0", false},     {"65536", false},
               {"80a", false},  {"", false},   {"-1", false},   {"99999999999", false}, {" 80", false}};
  for (const auto &c : cases) EXPECT_EQ(np_port_text_valid(c.text), c.ok) << '"' << c.text << '"';
}

TEST(HostLobby, CreateLobbyNeedsAPortAndAnAddress) {
  NetModel nm;
  np_set(nm.m->netplay.host_address, "192.168.1.5");
  // "Unavailable" and "Detecting..." are texts the address field shows while it has no address.
  // They are not empty, so they have to be refused by name.
  const struct {
    const char *port, *address;
    bool ok;
  } cases[] = {{"65535", "192.168.1.5", true}, {"0", "192.168.1.5", false},       {"65536", "192.168.1.5", false},
               {"80a", "192.168.1.5", false},  {"", "192.168.1.5", false},        {"7777", "Unavailable", false},
               {"7777", "Detecting...", false}, {"7777", "", false}};
  for (const auto &c : cases) {
    np_set(nm.m->netplay.preferred_port, c.port);
    np_set(nm.m->netplay.host_address, c.address);
    EXPECT_EQ(np_create_lobby_enabled(nm.m.get()), c.ok) << c.port << " " << c.address;
  }
}

// A UDP socket bound on loopback to the first port from `from` that binds;
// its port in *port (the wildcard probe of that port then fails).
int hold_loopback_port(int from, int *port) {
  // Tries up to 200 ports in turn, so one that is busy on the test machine does not fail the test.
  for (int p = from; p < from + 200; ++p) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)p);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
      *port = p;
      // The socket is returned open, because holding it is what keeps the port in use. The caller
      // closes it; -1 means that no port in the range could be bound.
      return fd;
    }
    close(fd);
  }
  return -1;
}

TEST(HostLobby, APortInUseIsReportedByTheLobbyKind) {
  for (int lan = 0; lan <= 1; ++lan) {
    NetModel nm;
    // The two kinds need different advice. A LAN host chose the port and has to choose another,
    // while for an online lobby a nearby port is looked for automatically.
    nm.m->netplay.host_as_lan = (uint8_t)lan;
    np_set(nm.m->netplay.host_address, "127.0.0.1");
    np_set(nm.m->netplay.preferred_port, "41234");
    // The value by which the host reports that the port is taken.
    nm.net.create_result = -4;
    char status[160] = "";
    CwdGuard cwd;
    // Creating a lobby may save the network settings under the working directory, so that is moved
    // to the temporary folder.
    std::filesystem::current_path(nm.tmp.path);
    EXPECT_FALSE(np_create_lobby(nm.m.get(), status, sizeof status));
    EXPECT_STREQ(status, lan ? "Port 41234 is already in use. Choose a different port for this LAN lobby."
                             : "No free UDP port near 41234. Try again.");
  }
}

TEST(HostLobby, AMovedPortIsStoredInTheModelAndTheFile) {
  int held = 0;
  const int fd = hold_loopback_port(42310, &held);
  ASSERT_GE(fd, 0);
  NetModel nm;
  CwdGuard cwd;
  std::filesystem::current_path(nm.tmp.path);
  np_set(nm.m->netplay.host_address, "127.0.0.1");
  // The port asked for is the one held above, which forces the search to move on.
  np_set(nm.m->netplay.preferred_port, std::to_string(held).c_str());
  // With a lobby server connected, and LAN not asked for, the room is created on the server; the
  // checks on created_lan and lan_room depend on it.
  nm.net.connected = 1;
  char status[160] = "";
  ASSERT_TRUE(np_create_lobby(nm.m.get(), status, sizeof status)) << status;
  // The port has served its purpose once the lobby is created.
  close(fd);
  const int moved = atoi(nm.m->netplay.preferred_port);
  // The exact port depends on what is free, so the test asks only that it lies above the held one,
  // then follows that number into the endpoint and the saved file.
  EXPECT_GT(moved, held);
  EXPECT_EQ(nm.net.created_endpoint, "127.0.0.1:" + std::to_string(moved));
  EXPECT_EQ(nm.net.created_lan, 0);
  EXPECT_FALSE(nm.m->netplay.lan_room);  // connected: a server room
  EXPECT_FALSE(nm.m->netplay.host_modal_request);
  EXPECT_NE(read_all(nm.tmp.path + "/saves/netplay/network settings").find("preferred_port=" + std::to_string(moved)),
            std::string::npos);
  // The match settings were handed over before the lobby: rollback,
  // prediction, delay.
  const auto at = [&](const std::string &c) { return std::find(nm.net.calls.begin(), nm.net.calls.end(), c) - nm.net.calls.begin(); };
  // The texts include the values, so this checks both the order and that the defaults 1, 10 and 6
  // were passed on.
  EXPECT_LT(at("set_rollback 1"), at("set_prediction 10"));
  EXPECT_LT(at("set_prediction 10"), at("set_input_delay 6"));
}

TEST(HostLobby, ARejectedLobbyNameStopsBeforeTheHost) {
  NetModel nm;
  np_set(nm.m->netplay.host_lobby_name, "rude");
  nm.net.rejected = {"rude"};
  char status[160] = "";
  EXPECT_FALSE(np_create_lobby(nm.m.get(), status, sizeof status));
  EXPECT_STREQ(nm.m->netplay.lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
  // Still at its initial 0, so the create slot was not called.
  EXPECT_EQ(nm.net.created_size, 0);
}

TEST(JoinLobby, TheSelectedRowJoinsOrExplains) {
  NetModel nm;
  // An open row, a LAN row whose size is unknown (max 0) and a locked row, at indexes 0, 1 and 2.
  nm.net.lobbies = {lobby("abc", "Open"), lobby("lan:10.0.0.9:7790", "LAN", 1, 0), lobby("xyz", "Locked", 1, 2, 1)};
  nm.m->netplay.selected_lobby = -1;
  np_join_selected(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Select a lobby from the server list.");
  // Index 7 is past the three rows, as when the list shrinks after a row was chosen. It must be
  // told apart from -1, which means that nothing was chosen.
  nm.m->netplay.selected_lobby = 7;
  np_join_selected(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Selected lobby is no longer available.");
  // A LAN row with an unknown size takes the model's room size.
  nm.m->netplay.selected_lobby = 1;
  np_join_selected(nm.m.get());
  EXPECT_EQ(nm.net.joined_id, "lan:10.0.0.9:7790");
  EXPECT_EQ(nm.net.joined_password, "");
  ASSERT_EQ(nm.net.joined_bind.rfind("0.0.0.0:", 0), 0u) << nm.net.joined_bind;
  const int bind_port = atoi(nm.net.joined_bind.c_str() + 8);
  EXPECT_GE(bind_port, 7778);
  EXPECT_LE(bind_port, 7809);
  EXPECT_TRUE(nm.m->netplay.lan_room);
  // The "lan:" prefix marks the id as a direct address. It is dropped when the endpoint is kept
  // for the room panel.
  EXPECT_STREQ(nm.m->netplay.lan_lobby_endpoint, "10.0.0.9:7790");
  EXPECT_EQ(nm.m->netplay.room_max_players, launcher_model_netplay_room_max_players(nm.m.get(), 1));
  // A locked row asks for the password.
  nm.m->netplay.selected_lobby = 2;
  np_join_selected(nm.m.get());
  EXPECT_TRUE(nm.m->netplay.join_password_request);
  // The host's refusal codes each have their own sentence: -3 when nothing answers at the address,
  // -2 for a wrong password.
  nm.net.join_result = -3;
  nm.m->netplay.selected_lobby = 0;
  np_join_selected(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status,
               "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  nm.net.join_result = -2;
  np_set(nm.m->netplay.join_password, "pw");
  EXPECT_FALSE(np_join_with_password(nm.m.get()));
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Incorrect password.");
}

// The button follows the same port rule as hosting, plus a host that is not empty.
TEST(JoinDirect, TheButtonNeedsAHostAndAPortFrom1To65535) {
  NetModel nm;
  const struct {
    const char *host, *port;
    bool ok;
  } cases[] = {{"10.0.0.2", "7777", true}, {"10.0.0.2", "0", false}, {"10.0.0.2", "65536", false},
               {"10.0.0.2", "80a", false}, {"", "7777", false},      {"10.0.0.2", "65535", true}};
  for (const auto &c : cases) {
    np_set(nm.m->netplay.direct_address, c.host);
    np_set(nm.m->netplay.direct_port, c.port);
    EXPECT_EQ(np_join_direct_enabled(nm.m.get()), c.ok) << c.host << ":" << c.port;
  }
  np_set(nm.m->netplay.direct_address, "10.0.0.2");
  np_set(nm.m->netplay.direct_port, "7790");
  // The modal stands open beforehand, so finding it closed afterwards shows that a successful join
  // closes it.
  nm.m->netplay.join_direct_open = 1;
  ASSERT_TRUE(np_join_direct(nm.m.get()));
  EXPECT_EQ(nm.net.joined_id, "lan:10.0.0.2:7790");
  EXPECT_STREQ(nm.m->netplay.lan_lobby_endpoint, "10.0.0.2:7790");
  EXPECT_TRUE(nm.m->netplay.lan_room);
  EXPECT_FALSE(nm.m->netplay.join_direct_open);
  // A long host name reaches the host whole: the text stands in for the
  // entry and may run past its id field.
  const std::string host = "play-" + std::string(54, 'h') + ".lan";
  np_set(nm.m->netplay.direct_address, host.c_str());
  ASSERT_EQ(strlen(nm.m->netplay.direct_address), 63u);
  ASSERT_TRUE(np_join_direct(nm.m.get()));
  EXPECT_EQ(nm.net.joined_id, "lan:" + host + ":7790");
}

TEST(HostAddresses, DuplicatesAppearOnceAndANinthIsNeverAsked) {
  NetModel nm;
  for (int i = 0; i < 10; ++i) {
    NetplayLocalAddress a{};
    snprintf(a.address, sizeof a.address, "10.0.0.%d", i == 1 ? 0 : i);  // 0 twice
    nm.net.addresses.push_back(a);
  }
  // Building the model may already have asked for addresses, so the count starts again here.
  nm.net.local_address_asks = 0;
  np_refresh_host_ip(nm.m.get());
  EXPECT_EQ(nm.net.local_address_asks, 8);
  ASSERT_EQ(nm.m->netplay.local_address_count, 7);
  EXPECT_STREQ(nm.m->netplay.local_addresses[1].address, "10.0.0.2");
  // With neither a list nor a primary address to fall back on, the field says so instead of
  // keeping the old address.
  nm.net.addresses.clear();
  nm.net.remove(kNpPrimaryLocalAddress);
  np_refresh_host_ip(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.host_address, "Unavailable");
}

TEST(BlockedList, PushedOnceAfterEachConnectionAndOnChange) {
  NetModel nm;
  // The moderation list belongs to the process, not to the model. Loading it from the test's own
  // folder starts it without entries from elsewhere.
  recomp_moderation_load(nm.tmp.path.c_str());
  np_push_blocks_reset();
  nm.net.connected = 1;
  np_push_blocks(nm.m.get());
  // A second call with the same list on the same connection must send nothing.
  np_push_blocks(nm.m.get());
  EXPECT_EQ(nm.net.pushed.size(), 1u);
  // State 2 is blocked, which changes the list, so the next call pushes it again even though the
  // connection is the same.
  recomp_moderation_set("acct-1", "Troll", 2);
  np_push_blocks(nm.m.get());
  ASSERT_EQ(nm.net.pushed.size(), 2u);
  EXPECT_EQ(nm.net.pushed[1], "acct-1");
  nm.net.connected = 0;
  // The call while disconnected is needed: it lets the launcher notice the drop, so that the next
  // connection counts as new and gets the unchanged list again.
  np_push_blocks(nm.m.get());
  nm.net.connected = 1;
  np_push_blocks(nm.m.get());
  EXPECT_EQ(nm.net.pushed.size(), 3u);
  // State 0 takes the account off the list, which later tests in this process would otherwise
  // still see.
  recomp_moderation_set("acct-1", "", 0);
}

// ---- Player name, chat, automatch ----

TEST(PlayerName, ADefaultLobbyNameFollowsARenameButATypedOneStays) {
  NetModel nm;
  np_set(nm.m->settings.netplay_name, "Ann");
  // Exactly the default made from the old name, which is how a rename knows that it may replace
  // it. "Friday night" does not match "Bea's Lobby", so it stays.
  np_set(nm.m->netplay.host_lobby_name, "Ann's Lobby");
  np_set(nm.m->netplay.name_editor, "Bea");
  nm.m->netplay.name_modal_request = 1;
  ASSERT_TRUE(np_save_player_name(nm.m.get()));
  EXPECT_STREQ(nm.m->settings.netplay_name, "Bea");
  EXPECT_STREQ(nm.m->netplay.host_lobby_name, "Bea's Lobby");
  EXPECT_TRUE(nm.net.called("set_player_name Bea"));
  np_set(nm.m->netplay.host_lobby_name, "Friday night");
  np_set(nm.m->netplay.name_editor, "Cat");
  ASSERT_TRUE(np_save_player_name(nm.m.get()));
  EXPECT_STREQ(nm.m->netplay.host_lobby_name, "Friday night");
  // A refused name leaves the stored one alone: "Cat" remains and the error goes to the name
  // modal.
  nm.net.rejected = {"rude"};
  np_set(nm.m->netplay.name_editor, "rude");
  EXPECT_FALSE(np_save_player_name(nm.m.get()));
  EXPECT_STREQ(nm.m->netplay.name_error, "That name can't be used. Please pick another one.");
  EXPECT_STREQ(nm.m->settings.netplay_name, "Cat");
}

TEST(PlayerName, CancellingWithNoNameLeavesForTheDashboard) {
  NetModel nm;
  nm.m->settings.netplay_name[0] = 0;
  launcher_model_set_view(nm.m.get(), kViewNetplay);
  // The state in which the page has just asked for a name.
  nm.m->netplay.name_modal_request = nm.m->netplay.name_prompt_done = 1;
  np_cancel_player_name(nm.m.get());
  EXPECT_EQ(nm.m->view, kViewDashboard);
  // The prompt counts as not yet shown, so the page asks again when the player comes back without
  // a name.
  EXPECT_FALSE(nm.m->netplay.name_prompt_done);
  EXPECT_FALSE(nm.m->netplay.name_modal_request);
}

TEST(Chat, SpacesAreTrimmedAndABlankLineIsNotSent) {
  NetModel nm;
  // The table keeps untyped pointers, so the slot is cast back to the signature the fake gave it.
  // The first member is the user pointer passed along with each call.
  ChatPanelIo io{&nm.net, reinterpret_cast<int (*)(void *, const char *)>(nm.net.table.slots[kNpLobbyChatSend]),
                 nullptr, nullptr};
  char input[256] = "    ";
  // A blank line counts as handled, not as a failure, so it must not bring up the "n/a" message.
  EXPECT_TRUE(np_chat_send(nm.m.get(), io, input, "n/a"));
  EXPECT_TRUE(nm.net.sent.empty());
  np_set(input, "  hello  ");
  EXPECT_TRUE(np_chat_send(nm.m.get(), io, input, "n/a"));
  ASSERT_EQ(nm.net.sent.size(), 1u);
  EXPECT_EQ(nm.net.sent[0], "hello");
  EXPECT_STREQ(input, "");
  // A refusal keeps the typed text for another try; only a message that was sent empties the
  // field.
  nm.net.chat_send_result = 1;
  np_set(input, "again");
  EXPECT_FALSE(np_chat_send(nm.m.get(), io, input, "Chat is not available in this room."));
  EXPECT_STREQ(input, "again");
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Chat is not available in this room.");
}

TEST(Automatch, TheControlFollowsTheQueueState) {
  // State 0 is idle, 1 is waiting in a queue, 2 and 3 mean that an offer needs an answer. While an
  // offer is open the button is disabled, so the player cannot leave the queue past it.
  const struct {
    int offered, state, waiting;
    bool enabled;
    const char *tooltip;
  } cases[] = {
      {1, 0, 0, true, "Queue for a match against anyone else waiting"},
      {0, 0, 0, false, "This lobby server does not offer automatch"},
      {1, 2, 0, false, "Answer the match offer to continue"},
      {1, 3, 0, false, "Answer the match offer to continue"},
      {1, 1, 3, true, "Others are waiting in this queue - click to leave"},
      {1, 1, 0, true, "Nobody else is waiting yet - click to leave"},
  };
  for (const auto &c : cases) {
    NetModel nm;
    nm.net.automatch_offered = c.offered, nm.net.automatch_state = c.state, nm.net.queue_waiting = c.waiting;
    // 65 seconds must read as 1:05, with the seconds padded to two digits. The time is set in each
    // case, so the check on the label also shows that it appears only while queued.
    nm.net.queue_seconds = 65;
    const NpAutomatchControl a = np_automatch_control(nm.m.get());
    EXPECT_EQ(a.enabled, c.enabled) << c.state;
    EXPECT_STREQ(a.tooltip, c.tooltip);
    EXPECT_STREQ(a.label, c.state == 1 ? "⚡ Queued 1:05" : "⚡ Automatch");
  }
  NetModel nm;
  // No service at all reads differently from a server that answers that it has no automatch.
  nm.net.remove(kNpAutomatchOffered);
  EXPECT_STREQ(np_automatch_control(nm.m.get()).tooltip, "This build has no automatch support yet");
}

// ---- Headless frames of the shell ----

TEST_F(Pages, TheFooterReadsActionsBelow708Pixels) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 2;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  // Widths on both sides of the switch. The footer is narrower than the display, so the test reads
  // the width the page recorded instead of assuming how much the padding takes.
  for (float display : {700.0f, 720.0f, 723.0f, 740.0f, 1000.0f}) {
    frame(display);
    // The second frame is the one checked, after the page has been laid out once at this width.
    frame(display);
    const bool narrow = online_state().np_frame.footer_width < 708;
    EXPECT_EQ(online_state().np_frame.footer_actions, narrow) << display << " gives " << online_state().np_frame.footer_width;
    // Text read back from the glyphs has no spaces, hence "HostLobby" for the button.
    const std::string text = drawn_text("##launcher");
    EXPECT_EQ(text.find("Actions") != std::string::npos, narrow) << text;
    EXPECT_EQ(text.find("HostLobby") != std::string::npos, !narrow) << text;
  }
  // The limit itself is wide: 708 passes, 707.9 does not.
  EXPECT_TRUE(np_footer_wide(708));
  EXPECT_FALSE(np_footer_wide(707.9f));
}

TEST_F(Pages, TheOnlinePageListsLobbiesPlayersAndChatAsText) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 2;
  nm_->net.connected = 1;
  nm_->net.lobbies = {lobby("a1", "Evening %s%n race", 1, 2), lobby("a2", "", 2, 4, 1)};
  NetplayOnlinePlayer p{};
  np_set(p.name, "Zed%d");
  np_set(p.account_id, "acct-z");
  nm_->net.online = {p};
  NetplayChatMessage msg{};
  np_set(msg.author, "Zed%d");
  np_set(msg.text, "hi %s there");
  // Numbers the message; the lobby chat test reads the same field back as the last line seen.
  msg.serial = 1;
  nm_->net.server_chat = {msg};
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  frame(1000, 760);
  frame(1000, 760);
  EXPECT_EQ(online_state().np_frame.lobby_rows, 2);
  EXPECT_TRUE(online_state().np_frame.players_column);
  EXPECT_TRUE(online_state().np_frame.server_chat);
  const std::string text = all_drawn_text();
  EXPECT_NE(text.find("Evening%s%nrace"), std::string::npos) << text;
  EXPECT_NE(text.find("Unnamedlobby[locked]"), std::string::npos) << text;
  EXPECT_NE(text.find("Zed%d"), std::string::npos) << text;
  EXPECT_NE(text.find("hi%sthere"), std::string::npos) << text;
  // Mode 2 is online and asks the host for scope 2; LAN mode asks for scope 1.
  EXPECT_TRUE(nm_->net.called("set_list_scope 2"));
}

TEST_F(Pages, ThePlayersColumnNeeds880PixelsAndTheChatNarrowsTheList) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->m->netplay.netplay_mode = 2;
  nm_->net.connected = 1;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  // The body's width is the window's less its padding; find the display
  // widths that give 879 and 880.
  const float pad = 2 * ImGui::GetStyle().WindowPadding.x;
  for (float body : {879.0f, 880.0f}) {
    // The padding is added back, so that the space inside the window comes to exactly `body`.
    frame(body + pad, 900);
    frame(body + pad, 900);
    EXPECT_EQ(online_state().np_frame.players_column, body >= 880) << body;
    if (online_state().np_frame.players_column) {
      // The players column and its gap take 320 pixels, so a body of 880 leaves 560 for the list.
      EXPECT_FLOAT_EQ(online_state().np_frame.lobby_list_width, body - 320);
    }
  }
  // A short page: the list takes the whole height and the chat follows.
  frame(1000, 400);
  frame(1000, 400);
  ASSERT_TRUE(online_state().np_frame.server_chat);
  EXPECT_LE(online_state().np_frame.lobby_list_height, 430);
  // Without a lobby count the list still draws one row, holding the hint that there are no
  // lobbies.
  nm_->net.remove(kNpLobbyCount);
  frame();
  EXPECT_EQ(online_state().np_frame.lobby_rows, 1);
  EXPECT_NE(all_drawn_text().find("Nolobbiesyet"), std::string::npos) << all_drawn_text();
}

TEST_F(Pages, EnteringAndLeavingARoomSwitchesThePage) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  // The page follows the host's answer, not a click: the next frame moves to the lobby view.
  nm_->net.in_room = 1;
  frame();
  EXPECT_EQ(nm_->m->view, kViewLobby);
  nm_->m->netplay.lan_room = 1;
  // Leaving must reset what belonged to the room. Otherwise the settings and mods panels would
  // stand open in the next room, and lan_room would wrongly mark it as LAN.
  nm_->m->netplay.lobby_settings_open = nm_->m->netplay.lobby_mods_open = 1;
  nm_->net.in_room = 0;
  frame();
  EXPECT_EQ(nm_->m->view, kViewNetplay);
  EXPECT_FALSE(nm_->m->netplay.lan_room);
  EXPECT_FALSE(nm_->m->netplay.lobby_settings_open);
  EXPECT_FALSE(nm_->m->netplay.lobby_mods_open);
  // Without an in_room service the LAN flag decides.
  nm_->net.remove(kNpInRoom);
  // The flag alone has to bring up the lobby when the host cannot say whether there is a room.
  nm_->m->netplay.lan_room = 1;
  frame();
  EXPECT_EQ(nm_->m->view, kViewLobby);
}

TEST_F(Pages, ARoomOfTwelveGivesEightSeats) {
  np_set(nm_->m->settings.netplay_name, "Ann");
  nm_->net.in_room = 1;
  nm_->net.room_size = 12;
  nm_->net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo%s", 0)};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frame(1200, 800);
  frame(1200, 800);
  // The seat table stops at 8 rows while the model keeps the host's own figure of 12, so the two
  // must not be used for each other.
  EXPECT_EQ(online_state().lobby_frame.seat_rows, 8);
  EXPECT_EQ(nm_->m->netplay.room_max_players, 12);
  EXPECT_NE(all_drawn_text().find("Bo%s"), std::string::npos);
  EXPECT_NE(all_drawn_text().find("2/8seated"), std::string::npos) << all_drawn_text();
}

TEST_F(Pages, AConsoleLinkRoomWithAnEmptyConsoleBSaysSo) {
  nm_->net.in_room = 1;
  nm_->net.room_size = 4;
  // Kind 1 is a link lobby: seats 0 and 1 sit at console A, seats 2 and 3 at console B. With both
  // members at A the line appears, and a member in seat 2 removes it.
  nm_->net.lobby_kind = 1;
  nm_->net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo")};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frame(1200, 800);
  EXPECT_EQ(online_state().lobby_frame.seat_rows, 4);
  EXPECT_TRUE(online_state().lobby_frame.console_b_empty_line);
  nm_->net.members.push_back(member(2, "Cy"));
  frame(1200, 800);
  EXPECT_FALSE(online_state().lobby_frame.console_b_empty_line);
}

TEST_F(Pages, AGuestSeesTheMatchSettingsReadOnlyAndAHostValueClamped) {
  nm_->net.in_room = 1;
  // Beyond the ranges the launcher accepts: a delay of 25 becomes 20 and a prediction of 1 becomes
  // 2, although the host reported both.
  nm_->net.input_delay = 25;
  nm_->net.prediction = 1;
  nm_->net.rollback = 0;
  nm_->m->netplay.lan_room = 1;
  np_set(nm_->m->netplay.lan_lobby_endpoint, "192.168.1.20:7790");
  // The settings panel must be open, since it is what records the fields checked below.
  nm_->m->netplay.lobby_settings_open = 1;
  nm_->m->netplay.prediction_manual = 1;
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frame(1200, 800);
  frame(1200, 800);
  EXPECT_EQ(nm_->m->netplay.input_delay, 20);
  EXPECT_EQ(nm_->m->netplay.prediction, 2);
  EXPECT_TRUE(online_state().lobby_frame.guest_heading);
  EXPECT_FALSE(online_state().lobby_frame.delay_field_enabled);
  EXPECT_FALSE(online_state().lobby_frame.prediction_field_enabled);  // rollback off locks it
  // The address and port come from lan_lobby_endpoint, split at the colon.
  EXPECT_EQ(online_state().lobby_frame.room_address, "192.168.1.20");
  EXPECT_EQ(online_state().lobby_frame.room_port, "7790");
  EXPECT_STREQ(nm_->m->netplay.public_address, "Unavailable");
}

// ---- The lobby's logic ----

TEST(LobbySnapshot, SeatsSpectatorsAndWaitingMembers) {
  NetModel nm;
  nm.net.room_size = 0;
  nm.m->netplay.room_max_players = 0;
  // Two members claim seat 1 and one sits in seat 9, outside the room. The later claim wins and
  // the far member is not seated, which leaves two occupied seats.
  nm.net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo", 0), member(1, "Cy", 1), member(9, "Far")};
  nm.net.spectators_enabled = 1;
  nm.net.spectator_places = 6;
  nm.net.spectator_first = 0;  // no spectator table
  LobbySnapshot s;
  np_lobby_snapshot(nm.m.get(), &s);
  // With no size from the host or the room, the model's own room size decides.
  EXPECT_EQ(s.seat_count, launcher_model_netplay_room_max_players(nm.m.get(), 0));
  EXPECT_EQ(s.spectator_slots, 0);
  EXPECT_STREQ(s.seats[1].name, "Cy");  // the later member for the seat
  EXPECT_EQ(s.occupied_count, 2);
  EXPECT_EQ(s.waiting_count, 0);
  // A first slot of 8 turns the spectator table on. The host offers 6 places, of which the
  // snapshot shows 4.
  nm.net.spectator_first = 8;
  nm.net.members.push_back(member(8, "Watcher"));
  nm.net.members.back().is_spectator = 1;
  // Index 2 is Cy, who holds seat 1. Bo is not ready either, but lost the seat, so the waiting
  // count stays at 1.
  nm.net.members[2].ready = 0;
  np_lobby_snapshot(nm.m.get(), &s);
  EXPECT_EQ(s.spectator_slots, 4);
  EXPECT_STREQ(s.spectators[0].name, "Watcher");
  EXPECT_EQ(s.waiting_count, 1);
  EXPECT_STREQ(s.waiting_names, "Cy");
  // The player's own missing game file comes first, before the wait for others, because it is what
  // this player can change.
  EXPECT_STREQ(lobby_play_blocker(s), "Select your copy of the game first");
  // Cleared by hand in the snapshot to reach the next reason in line.
  s.local_not_ready = 0;
  EXPECT_STREQ(lobby_play_blocker(s),
               "Waiting for every player to be ready (their copy of the game, or this lobby's mods)");
}

TEST(LobbySeats, DropsMoveSwapOrExplain) {
  NetModel nm;
  nm.net.room_size = 4;
  // Seats are numbered 0 to 3 and spectator places from 8, so a single number tells the drop where
  // it lands.
  nm.net.spectators_enabled = 1, nm.net.spectator_places = 2, nm.net.spectator_first = 8;
  NetplayMember me = member(8, "Me", 1, 1);
  me.is_spectator = 1;
  nm.net.members = {member(0, "Host", 1, 0, 1), member(1, "Bo"), me};
  LobbySnapshot s;
  np_lobby_snapshot(nm.m.get(), &s);
  // On itself: nothing.
  lobby_seat_drop(nm.m.get(), s, 8, 8);
  // Also shows that taking the snapshot records no request of its own.
  EXPECT_TRUE(nm.net.calls.empty());
  // A guest watching onto the host's seat, when the host may not spectate.
  lobby_seat_drop(nm.m.get(), s, 8, 0);
  EXPECT_STREQ(nm.m->netplay.netplay_status, "This room cannot run the match with the host in the spectator table.");
  // Onto a free seat: a self move; refused, it says so.
  nm.net.move_self_result = 1;
  lobby_seat_drop(nm.m.get(), s, 8, 2);
  EXPECT_TRUE(nm.net.called("move_self 2"));
  // Messages count seats from one: index 2 is P3.
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Could not move to P3 (seat refused by the host).");
  // Onto another member: a swap request; without the service it is taken.
  lobby_seat_drop(nm.m.get(), s, 8, 1);
  EXPECT_TRUE(nm.net.called("ask_seat_swap 1"));
  // Without the swap service there is no way to ask, so the drop explains instead.
  nm.net.remove(kNpAskSeatSwap);
  lobby_seat_drop(nm.m.get(), s, 8, 1);
  EXPECT_STREQ(nm.m->netplay.netplay_status, "P2 is taken.");
  // A guest cannot drag another member's row.
  EXPECT_FALSE(lobby_row_draggable(nm.m.get(), s, s.seats[1], true));
  EXPECT_TRUE(lobby_row_draggable(nm.m.get(), s, s.spectators[0], true));
  // The host moves others; a refusal names them.
  nm.net.is_host = 1;
  // The player becomes the host in seat 0, so what was their own row is now another member's.
  nm.net.members[2].is_you = 0;
  nm.net.members[0].is_you = 1;
  nm.net.move_result = 1;
  // The drop works from the snapshot it is given, so a new one is needed after the roles change.
  np_lobby_snapshot(nm.m.get(), &s);
  lobby_seat_drop(nm.m.get(), s, 1, 3);
  EXPECT_TRUE(nm.net.called("move_member 1 3"));
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Could not move Bo to P4.");
}

// The host's PLAY with one guest of the given latency: the delay and
// prediction sent.
struct StartCase {
  // In milliseconds; a negative value means that it was not measured.
  int latency;
  bool rollback;
  int delay, prediction;  // prediction -1: not sent
};

TEST(MatchStart, DelayAndPredictionFollowTheHighestLatency) {
  // The pairs sit on both sides of each step: 49 gives a delay of 4 and 50 gives 5, 79 gives 5 and
  // 80 gives 7, 199 gives 9 and 200 gives 10. With rollback the delay stops at 10 and the
  // prediction is the delay plus 4. Without it the delay goes on to 20 and no prediction is sent.
  const StartCase cases[] = {{49, true, 4, 8},    {50, true, 5, 9},    {79, true, 5, 9},     {80, true, 7, 11},
                             {199, true, 9, 13},  {200, true, 10, 14}, {500, true, 10, 14},  {0, false, 4, -1},
                             {100, false, 7, -1}, {700, false, 20, -1}};
  for (const StartCase &c : cases) {
    NetModel nm;
    nm.net.is_host = 1;
    // Neither the host's own 900 nor the unmeasured -5 may count. If the 900 did, the case of 49
    // would give a delay of 10 instead of 4.
    nm.net.members = {member(0, "Host", 1, 1, 1, 900), member(1, "Guest", 1, 0, 0, c.latency), member(2, "Lost", 1, 0, 0, -5)};
    nm.m->netplay.rollback = c.rollback;
    nm.m->netplay.prediction = 10;
    lobby_start_match(nm.m.get());
    EXPECT_EQ(nm.m->netplay.input_delay, c.delay) << c.latency;
    EXPECT_TRUE(nm.net.called("set_input_delay " + std::to_string(c.delay))) << c.latency;
    if (c.prediction >= 0) {
      EXPECT_EQ(nm.m->netplay.prediction, c.prediction) << c.latency;
      EXPECT_TRUE(nm.net.called("set_prediction " + std::to_string(c.prediction)));
    } else {
      // The 10 set above must come through untouched when rollback is off.
      EXPECT_EQ(nm.m->netplay.prediction, 10);
      EXPECT_FALSE(nm.net.called("set_prediction 10"));
    }
    EXPECT_TRUE(nm.net.called("set_mods_confirmed 1"));
    EXPECT_TRUE(nm.net.called("start_match"));
    EXPECT_STREQ(nm.m->netplay.netplay_status, "Starting match…");
  }
}

TEST(MatchStart, AManualDelayIsThePredictionsBase) {
  // The prediction is the typed delay plus 4, up to 16: 2 gives 6, 8 gives 12, and 14 gives 16
  // instead of 18.
  for (const auto &c : {std::pair<int, int>{2, 6}, {14, 16}, {8, 12}}) {
    NetModel nm;
    nm.m->netplay.delay_manual = 1;
    nm.m->netplay.input_delay = c.first;
    // The prediction follows the delay only with rollback on. The typed delay itself must not be
    // replaced by one worked out from latency.
    nm.m->netplay.rollback = 1;
    lobby_start_match(nm.m.get());
    EXPECT_EQ(nm.m->netplay.input_delay, c.first);
    EXPECT_EQ(nm.m->netplay.prediction, c.second) << c.first;
  }
  NetModel refused;
  // A non-zero answer from the host replaces "Starting match…" with the reason.
  refused.net.start_result = 1;
  lobby_start_match(refused.m.get());
  EXPECT_STREQ(refused.m->netplay.netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
}

TEST(Launch, WithoutAVerifiedRomTheLaunchIsRefusedAndConsumed) {
  NetModel nm;
  nm.net.launch_pending = 1;
  // The record is still all zero, so it must be left pending instead of being refused.
  np_try_launch(nm.m.get());  // first int 0: not a launch
  EXPECT_EQ(nm.net.consumed, 0);
  nm.net.record.settled = 1;
  testing::internal::CaptureStderr();
  np_try_launch(nm.m.get());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("netplay: launch refused: no verified ROM selected\n"), std::string::npos) << err;
  // Refused but consumed: left pending, the same refusal would come back with each further try.
  EXPECT_EQ(nm.net.consumed, 1);
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Cannot start: select your ROM first.");
  EXPECT_EQ(nm.m->action, kActionNone);
}

// The provider's callbacks are plain functions, so the test steers the answer through this
// variable: 0 means that the mods do not match yet.
int s_match_ok = 0;
int fake_match(void *, const char *) { return s_match_ok; }
// Shown after "Cannot start: " in the status line.
const char *fake_error(void *) { return "mods not ready"; }

TEST(Launch, AnAcceptedLaunchEndsWithPlayOnceTheModsAreReady) {
  // Needs the verified game file, otherwise the launch would stop at the check before the mods.
  NetModel nm(true);
  ASSERT_TRUE(launcher_model_can_launch(nm.m.get()));
  RecompLauncherCModProvider mp{};
  mp.netplay_match = fake_match;
  mp.error = fake_error;
  nm.m->host.mod_provider = &mp;
  nm.net.launch_pending = 1;
  nm.net.record.settled = 1;
  nm.net.record.local_slot = 1;
  // A byte from the middle of the record's data. Finding it in the settings afterwards shows that
  // the data came along with the slot number.
  nm.net.record.host_data[5] = 0x5a;
  s_match_ok = 0;
  np_try_launch(nm.m.get());
  // Unlike a missing game file, mods that are not ready keep the launch pending, so the next try
  // can succeed without a new one from the host.
  EXPECT_EQ(nm.net.consumed, 0);  // kept pending
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Cannot start: mods not ready");
  s_match_ok = 1;
  np_try_launch(nm.m.get());
  EXPECT_EQ(nm.net.consumed, 1);
  EXPECT_EQ(nm.m->action, kActionPlay);
  EXPECT_EQ(nm.m->settings.netplay_launch.local_slot, 1);
  EXPECT_EQ(nm.m->settings.netplay_launch.host_data[5], 0x5a);
}

// A provider with two features needing the same file and one of their own.
struct Res {
  const char *pkg, *feat, *id, *label;
  // Non-zero once the file has been chosen and accepted; such a file is not missing.
  int valid;
};
// rom and rom2 have different ids but the same label, which is what makes them one file to ask
// for. pal is valid already, and f3 is used by the mod that is not installed.
const Res kRes[] = {{"pk", "f1", "rom", "Other game ROM", 0},
                    {"pk", "f2", "rom2", "Other game ROM", 0},
                    {"pk", "f2", "pal", "Palette", 1},
                    {"pk", "f3", "music", "Music folder", 0}};
int res_count(void *, const char *pkg, const char *feat) {
  int n = 0;
  // strcmp returns 0 on a match, hence the negations; a row counts when both package and feature
  // match.
  for (const Res &r : kRes) n += !strcmp(r.pkg, pkg) && !strcmp(r.feat, feat);
  return n;
}
// The index counts down only on rows that match both names, because && stops before it on the
// others. For f2 and index 1, rom2 brings it to 0 and pal is returned.
int res_get(void *, const char *pkg, const char *feat, int index, RecompLauncherCModResource *out) {
  for (const Res &r : kRes)
    if (!strcmp(r.pkg, pkg) && !strcmp(r.feat, feat) && index-- == 0) {
      np_set(out->id, r.id);
      np_set(out->label, r.label);
      out->required = 1;
      out->valid = r.valid;
      return 1;
    }
  return 0;
}

TEST(LobbyModFiles, OneFileServingTwoFeaturesIsAskedForOnce) {
  NetModel nm;
  RecompLauncherCModProvider mp{};
  mp.feature_resource_count = res_count;
  mp.feature_resource_get = res_get;
  nm.m->host.mod_provider = &mp;
  NetplayLobbyMod e{};
  np_set(e.package_id, "pk");
  np_set(e.title, "Pack");
  // The empty name between the two commas must be skipped, not looked up as a feature.
  np_set(e.feature_ids, "f1,,f2");
  e.installed = 1;
  NetplayLobbyMod absent = e;
  np_set(absent.feature_ids, "f3");
  absent.installed = 0;  // not installed: its files are not asked for
  nm.net.plan = {e, absent};
  const std::vector<LobbyMissingFile> files = lobby_local_missing_files(nm.m.get());
  // f1 and f2 both miss "Other game ROM", which is listed once. The palette is valid, and the
  // music folder belongs to the mod that is not installed.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_STREQ(files[0].resource.label, "Other game ROM");
  EXPECT_EQ(files[0].mod_title, "Pack");
  // Labels cover the files of a feature whether chosen or not, so Palette appears here, and the
  // shared ROM appears once. The feature zz has no files and shows its own name. The empty entry
  // and "bad", which has no slash, are dropped.
  EXPECT_EQ(lobby_files_labels(nm.m.get(), "pk/f1;pk/f2;;bad;pk/zz"), "Other game ROM, Palette, zz");
  EXPECT_EQ(lobby_files_labels(nm.m.get(), ""), "");
}

TEST(LobbyModFiles, ThePopupReopensOnlyWhenTheListGrows) {
  // The popup's memory belongs to the process, so it is reset before the test and again at its
  // end.
  lobby_files_reset();
  lobby_files_seen("pk/rom;");
  EXPECT_TRUE(lobby_files_popup_wanted());
  lobby_files_popup_dismiss();  // "Later"
  // The same list again is nothing new, so "Later" holds.
  lobby_files_seen("pk/rom;");
  EXPECT_FALSE(lobby_files_popup_wanted());
  // pk/pal is new, so the popup returns although the first file was put off.
  lobby_files_seen("pk/rom;pk/pal;");
  EXPECT_TRUE(lobby_files_popup_wanted());
  lobby_files_popup_dismiss();
  // A list that got shorter holds nothing the player has not seen, and neither does an empty one.
  lobby_files_seen("pk/pal;");
  EXPECT_FALSE(lobby_files_popup_wanted());
  lobby_files_seen("");
  EXPECT_FALSE(lobby_files_popup_wanted());
  lobby_files_reset();
}

// Features by name and state for the header line.
std::vector<std::pair<std::string, int>> s_features;
int feat_count(void *) { return (int)s_features.size(); }
// Fills the feature at the given index without a range check; the caller has to stay below
// feat_count.
int feat_get(void *, int i, RecompLauncherCModFeature *f) {
  np_set(f->display_name, s_features[i].first.c_str());
  f->enabled = s_features[i].second;
  return 1;
}

TEST(LobbyHeader, TheLineNamesTheMatchsMods) {
  NetModel nm;
  EXPECT_EQ(np_lobby_header_line(nm.m.get()), "LOBBY");
  RecompLauncherCModProvider mp{};
  nm.m->host.mod_provider = &mp;
  // A provider without feature callbacks must not be called through null; it counts as having no
  // mods on.
  EXPECT_EQ(np_lobby_header_line(nm.m.get()), "Mods: vanilla match");
  mp.feature_count = feat_count;
  mp.feature_get = feat_get;
  s_features = {{"Off", 0}, {"Widescreen", 1}};
  EXPECT_EQ(np_lobby_header_line(nm.m.get()), "Mods: Widescreen");
  // The first feature that is on gives the name and the others are counted: Hard and Fast make
  // "+2", while Off is left out.
  s_features = {{"Widescreen", 1}, {"Off", 0}, {"Hard", 1}, {"Fast", 1}};
  EXPECT_EQ(np_lobby_header_line(nm.m.get()), "Mods: Widescreen +2 more");
}

TEST(RoomPanel, TheEndpointSplitsAtItsLastColon) {
  // Splitting at the last colon keeps "::1" whole in "::1:7000". Without a colon the text is all
  // address and the port falls back to 7777; an empty endpoint gives that port as well.
  const struct {
    const char *endpoint, *address, *port;
  } cases[] = {{"192.168.1.20:7790", "192.168.1.20", "7790"}, {"", "", "7777"}, {"hostname", "hostname", "7777"},
               {"::1:7000", "::1", "7000"}};
  for (const auto &c : cases) {
    std::string a, p;
    lobby_split_endpoint(c.endpoint, &a, &p);
    EXPECT_EQ(a, c.address) << c.endpoint;
    EXPECT_EQ(p, c.port) << c.endpoint;
  }
}

TEST(LobbySettings, TheLaterConnectionTypeOfAnIdNamesThePreview) {
  NetModel nm;
  // Two labels share id 2. The later one names the preview, and id 9, which is not in the list,
  // gets the unsupported text.
  nm.net.connection_types = {{"Direct", 1}, {"Relay", 2}, {"Relay (forced)", 2}};
  nm.net.connection_type = 2;
  EXPECT_EQ(lobby_connection_type_preview(nm.m.get()), "Relay (forced)");
  nm.net.connection_type = 9;
  EXPECT_EQ(lobby_connection_type_preview(nm.m.get()), "Unsupported connection type");
}

}  // namespace

namespace {

TEST_F(PageFrames, TheSignInRetryComesAfterTenSecondsAndStartsANewWait) {
  nm_->net.signin_offered = 1;
  nm_->net.signin_state = 1;
  launcher_model_set_view(nm_->m.get(), kViewSignIn);
  frames(1, 1.0f / 60);
  // The wait so far is one sixtieth of a second plus 9 seconds, just short of the ten. Two more
  // seconds pass it.
  frames(9, 1.0f);  // 9 s of waiting
  EXPECT_EQ(all_drawn_text().find("RetryDiscordSignIn"), std::string::npos);
  frames(2, 1.0f);  // past 10 s
  ASSERT_NE(all_drawn_text().find("RetryDiscordSignIn"), std::string::npos) << all_drawn_text();
  click(ui_item("online/signin_retry").min, ui_item("online/signin_retry").max);
  EXPECT_TRUE(nm_->net.called("start_signin"));
  frames(1, 1.0f / 60);
  // A new wait: the button is gone until ten more seconds pass.
  EXPECT_EQ(all_drawn_text().find("RetryDiscordSignIn"), std::string::npos);
  // The wait is measured from the retry, so these eleven seconds are enough by themselves.
  frames(11, 1.0f);
  EXPECT_NE(all_drawn_text().find("RetryDiscordSignIn"), std::string::npos);
  // Signed in: straight on to the online page.
  nm_->net.signin_state = 2;
  // One frame is enough: the sign-in page moves on as soon as it reads state 2.
  frames(1, 1.0f / 60);
  EXPECT_EQ(nm_->m->view, kViewNetplay);
  EXPECT_EQ(nm_->m->netplay.netplay_mode, 2);
}

// The slots take lambdas without captures, so the request and the answers are kept in statics.
int s_swap_asks = 1;
std::vector<int> s_swap_answers;

TEST_F(PageFrames, AfterKeepMySeatRequestsAreDeclinedWithoutAsking) {
  nm_ = std::make_unique<NetModel>(true);  // no "Game ROM needed" over the room
  nm_->net.in_room = 1;
  nm_->net.room_size = 2;
  nm_->net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo")};
  // Answers like a host with an open request: who asks, the seat they are in, and non-zero for as
  // long as it stands.
  fake_slot(&nm_->net, kNpSwapRequest, [](void *, char *name, int size, int *from) {
    snprintf(name, size, "%s", "Bo");
    *from = 1;
    return s_swap_asks;
  });
  fake_slot(&nm_->net, kNpAnswerSwap, [](void *, int v) { s_swap_answers.push_back(v); });
  s_swap_answers.clear();
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(2, 1.0f / 60);
  EXPECT_NE(all_drawn_text().find("Bowantstoswapseatswithyou."), std::string::npos) << all_drawn_text();
  EXPECT_NE(all_drawn_text().find("TheyareinP2;youwouldmovethere."), std::string::npos);
  EXPECT_TRUE(s_swap_answers.empty());
  // The time is on Dear ImGui's clock, which the frames move forward; real time plays no part.
  lobby_decline_swaps_until(ImGui::GetTime() + 30);  // as "Keep my seat" does
  frames(2, 1.0f / 60);
  // At least one answer is expected, not exactly one, because the fake goes on asking and may be
  // declined in each frame.
  ASSERT_FALSE(s_swap_answers.empty());
  EXPECT_EQ(s_swap_answers.back(), 0);
  EXPECT_EQ(all_drawn_text().find("wantstoswap"), std::string::npos);
  EXPECT_NE(all_drawn_text().find("Decliningseatrequestsforanother30s."), std::string::npos) << all_drawn_text();
  // One second past the thirty, the question is put to the player again.
  frames(31, 1.0f);
  EXPECT_NE(all_drawn_text().find("Bowantstoswapseatswithyou."), std::string::npos);
  // The deadline outlives this test, so it is cleared for those that follow.
  lobby_decline_swaps_until(0);
}

TEST_F(PageFrames, AnIgnoredPlayersLinesAreHiddenButTheLogStillFollows) {
  recomp_moderation_load(nm_->tmp.path.c_str());
  // State 1 is ignored. The entry belongs to the account id, which the second message carries.
  recomp_moderation_set("acct-x", "Noisy", 1);
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Ann", 1, 1, 1), member(1, "Noisy")};
  NetplayChatMessage a{}, b{};
  np_set(a.author, "Ann");
  np_set(a.text, "hello all");
  a.is_self = 1;
  a.serial = 4;
  np_set(b.author, "Noisy");
  np_set(b.account_id, "acct-x");
  np_set(b.text, "spam spam");
  b.serial = 5;
  nm_->net.lobby_chat = {a, b};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(2, 1.0f / 60);
  const std::string text = all_drawn_text();
  EXPECT_NE(text.find("helloall"), std::string::npos) << text;
  EXPECT_EQ(text.find("spamspam"), std::string::npos) << text;
  // The hidden line's serial counts as seen; otherwise it would stay an unread message that the
  // player has no way to read.
  EXPECT_EQ(nm_->m->netplay.lobby_chat_seen, 5u);
  recomp_moderation_set("acct-x", "", 0);
}

TEST_F(PageFrames, ALinkLobbyFixesTheRoomAtFour) {
  nm_->net.link_offered = 1;
  nm_->net.lobby_kind = 1;
  // The host's room size for online rooms (the model asks it).
  fake_slot(&nm_->net, 116, [](void *, int) { return 8; });
  // With a name set the page has no reason to open the name prompt.
  np_set(nm_->m->settings.netplay_name, "Ann");
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  nm_->m->netplay.host_modal_request = 1;
  frames(3, 1.0f / 60);
  // Without the link rule the host's figure of 8 would be allowed; two consoles with two players
  // each make 4.
  EXPECT_EQ(nm_->m->netplay.host_max_players, 4);
  const std::string text = drawn_text("Host Lobby");
  EXPECT_NE(text.find("(setbylobbytype)"), std::string::npos) << text;
  EXPECT_NE(text.find("P1/P2onconsoleA,P3/P4onconsoleB"), std::string::npos) << text;
}

TEST_F(PageFrames, TheGuestsModPlanShowsFailuresAndAnotherDump) {
  nm_ = std::make_unique<NetModel>(true);
  RecompLauncherCModProvider mp{};
  nm_->m->host.mod_provider = &mp;
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1)};
  NetplayLobbyMod ok{}, other{};
  np_set(ok.package_id, "ok.pack");
  np_set(ok.title, "Fine");
  np_set(ok.version, "1.0");
  ok.installed = 1;
  np_set(other.package_id, "other.pack");
  np_set(other.title, "Widescreen");
  np_set(other.version, "2.0");
  // A problem text marks a mod that cannot be used with this game file, which brings up the line
  // about a different dump.
  np_set(other.problem, "targets another image");
  nm_->net.plan = {ok, other};
  // Only the second row reports -2, a failed download; -1 for the others means that none is under
  // way.
  fake_slot(&nm_->net, kNpModDownloadState, [](void *, int i) { return i == 1 ? -2 : -1; });
  nm_->m->netplay.lobby_mods_open = 1;
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(3, 1.0f / 60);
  const std::string text = all_drawn_text();
  // (The test font has no dash: it draws "?".)
  EXPECT_NE(text.find("Widescreen2.0?downloadfailed"), std::string::npos) << text;
  // The installed mod is not counted, so just one is unavailable.
  EXPECT_NE(text.find("1mod(s)unavailable."), std::string::npos) << text;
  EXPECT_NE(text.find("Oneormoremodstargetadifferentdump"), std::string::npos) << text;
  EXPECT_NE(text.find("Download"), std::string::npos) << text;  // downloads taken as offered
}

TEST_F(PageFrames, TheGameFilePromptOpensOnlyWithoutAVerifiedFile) {
  nm_->net.in_room = 1;
  // Also not ready, as a guest without a game file would be.
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 0, 1)};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(2, 1.0f / 60);
  ImGuiWindow *w = ImGui::FindWindowByName("Game ROM needed");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Active);
  EXPECT_NE(drawn_text("Game ROM needed").find("SelectyourROMsothematchcanstart."), std::string::npos);
  // A second model with a verified file, while the Dear ImGui context carries on.
  nm_ = std::make_unique<NetModel>(true);
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1)};
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(2, 1.0f / 60);
  w = ImGui::FindWindowByName("Game ROM needed");
  // Dear ImGui keeps a window's record after it was last drawn, so the lookup may still find the
  // one from the first half. Active tells whether it was drawn this time.
  EXPECT_TRUE(!w || !w->Active);
  EXPECT_TRUE(nm_->net.called("readiness 1"));
}

}  // namespace

namespace {

TEST(PlayStationRooms, TheBiosLineFollowsTheHostAndTheSeats) {
  // Zeroed by hand instead of taken from a model, so that each step changes just the fields it is
  // about.
  LobbySnapshot s{};
  s.seat_count = 2;
  bool ok = false;
  // Null means that no line is drawn at all, which is the answer until the seated players include
  // a host.
  EXPECT_EQ(lobby_bios_line(s, &ok), nullptr);  // nobody seated
  s.seat_occupied[0] = s.seat_occupied[1] = 1;
  s.seats[1] = member(1, "Bo");
  EXPECT_EQ(lobby_bios_line(s, &ok), nullptr);  // no host among them
  s.seats[0] = member(0, "Host", 1, 0, 1);
  s.seats[0].bios_info = 1;
  // The open BIOS on the host's side settles the matter, whatever the guest has.
  s.seats[0].openbios = 1;
  ASSERT_NE(lobby_bios_line(s, &ok), nullptr);
  EXPECT_EQ(std::string(lobby_bios_line(s, &ok)).rfind("Host has selected OpenBIOS", 0), 0u);
  EXPECT_TRUE(ok);
  s.seats[0].openbios = 0;
  s.seats[0].has_scph = 1;
  s.seats[1].bios_info = s.seats[1].has_scph = 1;
  EXPECT_EQ(std::string(lobby_bios_line(s, &ok)).rfind("All users agree on proprietary BIOS", 0), 0u);
  EXPECT_TRUE(ok);
  // has_scph is still set for the guest, but without bios_info it does not count, so the agreement
  // is lost and ok turns false.
  s.seats[1].bios_info = 0;  // no report: the open BIOS
  EXPECT_EQ(std::string(lobby_bios_line(s, &ok)).rfind("1 or more users lacks proprietary BIOS", 0), 0u);
  EXPECT_FALSE(ok);
}

TEST(PlayStationRooms, TheCardChoiceComesFromSlotOne) {
  NetModel nm;
  // A disabled slot gives 0. An enabled one without a path gives 1. With a scanned card it depends
  // on whether anything on it is in use.
  nm.m->settings.memcard_enabled[0] = 0;
  EXPECT_EQ(lobby_card_choice(nm.m.get()), 0);
  nm.m->settings.memcard_enabled[0] = 1;
  nm.m->settings.memcard_path[0][0] = 0;
  EXPECT_EQ(lobby_card_choice(nm.m.get()), 1);
  np_set(nm.m->settings.memcard_path[0], "card1.mcd");
  nm.m->memcard_scanned[0] = 1;
  nm.m->memcard_in_use[0] = 0;
  EXPECT_EQ(lobby_card_choice(nm.m.get()), 0);
  // Any use of the scanned card turns the choice from 0 to 1.
  nm.m->memcard_in_use[0] = 0x3;
  EXPECT_EQ(lobby_card_choice(nm.m.get()), 1);
}

}  // namespace

namespace {

TEST_F(PageFrames, ASavedSignInIsCheckedForFiveSecondsBeforeTheGuestWay) {
  nm_->net.signin_offered = 1;
  nm_->net.signin_state = 1;
  launcher_model_set_view(nm_->m.get(), kViewNetplayMode);
  frames(1, 1.0f / 60);
  // Just over 4 seconds in, below the limit of 5; two more seconds bring the second wording.
  frames(4, 1.0f);
  std::string text = all_drawn_text();
  EXPECT_NE(text.find("Checkingyoursavedsign-in"), std::string::npos) << text;
  EXPECT_EQ(text.find("Stillchecking"), std::string::npos);
  frames(2, 1.0f);
  text = all_drawn_text();
  EXPECT_NE(text.find("Stillcheckingyoursavedsign-in"), std::string::npos) << text;
  // State 3 is a failed sign-in, shown together with the host's own explanation. The question mark
  // in the expected text is the dash, which the test font lacks.
  nm_->net.signin_state = 3;
  nm_->net.status_text = "token expired";
  frames(1, 1.0f / 60);
  EXPECT_NE(all_drawn_text().find("Notsignedin?tokenexpired"), std::string::npos) << all_drawn_text();
  // Without sign-in the online card plays as a guest.
  nm_->net.signin_offered = 0;
  frames(1, 1.0f / 60);
  EXPECT_NE(all_drawn_text().find("soyouwillplayasaguest."), std::string::npos) << all_drawn_text();
}

}  // namespace

namespace {

TEST(NetplayFooter, HostNetworkAndRefreshActions) {
  NetModel nm;
  // No name yet: hosting asks for one first.
  nm.m->settings.netplay_name[0] = 0;
  np_footer_host(nm.m.get());
  EXPECT_TRUE(nm.m->netplay.name_modal_request);
  // The host modal must wait until there is a name, since the default lobby name is made from it.
  EXPECT_FALSE(nm.m->netplay.host_modal_request);
  // With a name, in LAN mode: a LAN lobby named after the player, no
  // connection to the lobby server.
  np_set(nm.m->settings.netplay_name, "Ann");
  nm.m->netplay.host_lobby_name[0] = 0;
  nm.m->netplay.netplay_mode = 1;
  // A password from an earlier lobby must not carry over unnoticed into the next one.
  np_set(nm.m->netplay.host_password, "old");
  // Emptied so that the check for "connect" sees only what hosting asked.
  nm.net.calls.clear();
  np_footer_host(nm.m.get());
  EXPECT_TRUE(nm.m->netplay.host_modal_request);
  EXPECT_TRUE(nm.m->netplay.host_as_lan);
  EXPECT_STREQ(nm.m->netplay.host_lobby_name, "Ann's Lobby");
  EXPECT_STREQ(nm.m->netplay.host_password, "");
  EXPECT_FALSE(nm.net.called("connect"));
  // Network Settings starts from the host's URL.
  np_set(nm.m->netplay.lobby_url, "edited");
  np_footer_network(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.lobby_url, "https://lobby.example");
  EXPECT_TRUE(nm.m->netplay.network_modal_request);
  // Refresh: the LAN scope, or the lobby server.
  nm.m->netplay.selected_lobby = 2;
  np_footer_refresh(nm.m.get());
  EXPECT_TRUE(nm.net.called("set_list_scope 1"));
  // The list is about to change, so an index into the old one would point at the wrong row.
  EXPECT_EQ(nm.m->netplay.selected_lobby, -1);
  nm.m->netplay.netplay_mode = 2;
  nm.net.calls.clear();
  np_footer_refresh(nm.m.get());
  EXPECT_TRUE(nm.net.called("connect"));
  EXPECT_TRUE(nm.net.called("request_lobby_list"));
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Connecting to lobby server…");
  // Connected, the status clears; a failed connection says so.
  nm.net.connected = 1;
  np_status_upkeep(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "");
  nm.net.connected = 0;
  // The failure text replaces the connecting status once the host is neither connected nor
  // connecting, so that status has to be put back first.
  np_status(nm.m.get(), "Connecting to lobby server…");
  np_status_upkeep(nm.m.get());
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Could not reach lobby server.");
}

TEST(NetplayFooter, AutomatchQueuesLeavesOrAsksForAQueue) {
  NetModel nm;
  np_footer_automatch(nm.m.get());
  // With a single queue there is nothing to choose: it is joined at once with an empty id, which
  // leaves the trailing space in the record.
  EXPECT_TRUE(nm.net.called("join_queue "));
  nm.net.queue_count = 3;
  np_footer_automatch(nm.m.get());
  EXPECT_TRUE(nm.m->netplay.automatch_modal_request);
  // Being queued comes before the choice: with three queues on offer the button still leaves the
  // current one.
  nm.net.automatch_state = 1;
  np_footer_automatch(nm.m.get());
  EXPECT_TRUE(nm.net.called("leave_queue"));
}

TEST_F(PageFrames, TheOnlinePageAsksForANameOncePerRun) {
  nm_->m->settings.netplay_name[0] = 0;
  nm_->m->netplay.netplay_mode = 1;
  launcher_model_set_view(nm_->m.get(), kViewNetplay);
  frames(2, 1.0f / 60);
  EXPECT_TRUE(nm_->m->netplay.name_modal_request);
  EXPECT_TRUE(nm_->m->netplay.name_prompt_done);
  EXPECT_NE(drawn_text("Player Name").find("Playername"), std::string::npos);
  // Stands for the player closing the prompt without giving a name. name_prompt_done is what keeps
  // the page from opening it again.
  nm_->m->netplay.name_modal_request = 0;
  frames(2, 1.0f / 60);
  EXPECT_FALSE(nm_->m->netplay.name_modal_request);  // asked once
  EXPECT_TRUE(nm_->net.called("set_list_scope 1"));
  EXPECT_FALSE(nm_->net.called("connect"));  // LAN mode needs no lobby server
}

}  // namespace

namespace {

bool rom_prompt_open() {
  // A window found by name may be one that was closed earlier; Active is set only if it was drawn
  // in the latest frame.
  ImGuiWindow *w = ImGui::FindWindowByName("Game ROM needed");
  return w && w->Active;
}

TEST_F(PageFrames, LaterKeepsTheGameFilePromptClosedUntilTheFileIsLostAgain) {
  nm_ = std::make_unique<NetModel>(true);
  nm_->net.in_room = 1;
  nm_->net.members = {member(0, "Host", 1, 0, 1), member(1, "Ann", 1, 1)};
  // A BIOS the host wants and lacks: the game file cannot start.
  nm_->m->uses_bios = 1;
  nm_->m->bios_ok = 0;
  launcher_model_set_view(nm_->m.get(), kViewLobby);
  frames(3, 1.0f / 60);
  ASSERT_TRUE(rom_prompt_open());
  click(ui_item("online/rom_later").min, ui_item("online/rom_later").max);
  // The flag is still down after these frames, so without the memory of "Later" the prompt would
  // be back.
  frames(3, 1.0f / 60);
  EXPECT_FALSE(rom_prompt_open());
  nm_->m->bios_ok = 1;  // ready again: "Later" is forgotten
  frames(2, 1.0f / 60);
  EXPECT_FALSE(rom_prompt_open());
  // Lost a second time after having been ready, so this is a new problem and the prompt may open
  // again.
  nm_->m->bios_ok = 0;
  frames(3, 1.0f / 60);
  EXPECT_TRUE(rom_prompt_open());
}

}  // namespace

namespace {

// The last report as one line: the number of ids, the first id, the reason code and the note.
std::string s_reported;

TEST(Reports, TheReasonCodeAndNoteGoWithTheMessageId) {
  NetModel nm;
  fake_slot(&nm.net, kNpReportMessage, [](void *, const char *const *ids, int n, const char *reason, const char *note) {
    s_reported = std::to_string(n) + " " + ids[0] + " " + reason + " " + note;
    // A note that starts with "!" makes the fake refuse the report, so one slot serves both
    // outcomes.
    return note[0] == '!' ? 1 : 0;
  });
  nm.m->netplay.report_modal_request = 1;
  EXPECT_FALSE(np_send_report(nm.m.get()));  // no message id: nothing to send
  np_set(nm.m->netplay.report_message_id, "m-42");
  nm.m->netplay.report_reason = 9;  // out of range: the first reason
  np_set(nm.m->netplay.report_note, "!");
  EXPECT_FALSE(np_send_report(nm.m.get()));
  EXPECT_EQ(s_reported, "1 m-42 harassment !");
  EXPECT_STREQ(nm.m->netplay.report_error, "Could not send the report. Are you still connected?");
  // The modal stays open after a refusal, so the player can try again with the note still there.
  EXPECT_TRUE(nm.m->netplay.report_modal_request);
  // 6 is the last reason, "other"; 9 above was out of range and fell back to the first,
  // "harassment".
  nm.m->netplay.report_reason = 6;
  np_set(nm.m->netplay.report_note, "kept shouting");
  EXPECT_TRUE(np_send_report(nm.m.get()));
  EXPECT_EQ(s_reported, "1 m-42 other kept shouting");
  EXPECT_FALSE(nm.m->netplay.report_modal_request);
  EXPECT_STREQ(nm.m->netplay.netplay_status, "Report sent to the moderation queue.");
}

TEST_F(PageFrames, TheModerationListShowsEachAccountsState) {
  recomp_moderation_load(nm_->tmp.path.c_str());
  nm_->m->netplay.moderation_modal_request = 1;
  frames(3, 1.0f / 60);
  EXPECT_NE(drawn_text("Ignored & Blocked").find("Nobodyisignoredorblocked."), std::string::npos)
      << drawn_text("Ignored & Blocked");
  recomp_moderation_set("acct-a", "Loud%s", 1);
  // An account without a name is listed as "(unknown)", since a raw id would tell the player
  // little.
  recomp_moderation_set("acct-b", "", 2);
  frames(3, 1.0f / 60);
  const std::string text = drawn_text("Ignored & Blocked");
  EXPECT_NE(text.find("Loud%sIgnored"), std::string::npos) << text;
  EXPECT_NE(text.find("(unknown)Blocked"), std::string::npos) << text;
  recomp_moderation_set("acct-a", "", 0);
  recomp_moderation_set("acct-b", "", 0);
}

// ---- The netplay record's operations ----

TEST(NetplayRecord, EachModalOperationSetsAndClearsItsOwnFlagOnly) {
  const struct {
    NpModal which;
    // A pointer to a member, so that one loop can read the flag of any modal from any model.
    uint8_t NetplayState::*flag;
  } cases[] = {
      {kNpModalName, &NetplayState::name_modal_request},
      {kNpModalHost, &NetplayState::host_modal_request},
      {kNpModalNetwork, &NetplayState::network_modal_request},
      {kNpModalJoinPassword, &NetplayState::join_password_request},
      {kNpModalJoinDirect, &NetplayState::join_direct_open},
      {kNpModalModeration, &NetplayState::moderation_modal_request},
      {kNpModalReport, &NetplayState::report_modal_request},
      {kNpModalAutomatch, &NetplayState::automatch_modal_request},
  };
  for (const auto &c : cases) {
    // A new model for each modal, so a flag left set by one case cannot hide a mistake in the
    // next.
    NetModel nm;
    np_open_modal(nm.m.get(), c.which);
    for (const auto &o : cases)
      EXPECT_EQ(nm.m->netplay.*o.flag, o.which == c.which ? 1 : 0) << c.which << " opened, " << o.which;
    np_close_modal(nm.m.get(), c.which);
    for (const auto &o : cases) EXPECT_EQ(nm.m->netplay.*o.flag, 0) << c.which << " closed, " << o.which;
  }
}

TEST(NetplayRecord, TheHostsPlayerCountStaysWithinTwoToEightAndTheRoom) {
  const struct {
    int asked, room, kept;
  } cases[] = {
      {6, 8, 6}, {1, 8, 2}, {12, 16, 8}, {6, 4, 4}, {6, 1, 2}, {2, 2, 2}, {8, 3, 3},
  };
  for (const auto &c : cases) {
    NetModel nm;
    // The range from 2 to 8 is applied first and the room's size second. 12 in a room of 16
    // becomes 8; 6 in a room of 4 becomes 4; and 6 in a room of 1 becomes 2, because the minimum
    // wins over the room.
    np_set_host_max_players(nm.m.get(), c.asked);
    np_fit_host_max_players(nm.m.get(), c.room);
    EXPECT_EQ(nm.m->netplay.host_max_players, c.kept) << c.asked << " in a room of " << c.room;
  }
}

TEST(NetplayRecord, AReportStartsFreshAndItsReasonStaysInRange) {
  NetModel nm;
  LauncherModel *m = nm.m.get();
  // Left over from an earlier report. All three must go, or the old note could be sent with a new
  // message.
  np_set(m->netplay.report_note, "old note");
  np_set(m->netplay.report_error, "old error");
  m->netplay.report_reason = 4;
  np_begin_report(m, "msg-7", "");
  EXPECT_STREQ(m->netplay.report_message_id, "msg-7");
  // The name passed in was empty, so the modal shows a general word instead.
  EXPECT_STREQ(m->netplay.report_name, "Player");
  EXPECT_STREQ(m->netplay.report_note, "");
  EXPECT_STREQ(m->netplay.report_error, "");
  EXPECT_EQ(m->netplay.report_reason, 0);
  EXPECT_EQ(m->netplay.report_modal_request, 1);
  // Reasons run from 0 to 6. 7 is the first one past the end and falls back to 0, as -1 does.
  for (const int reason : {-1, 0, 3, 6, 7, 100}) {
    np_set_report_reason(m, reason);
    EXPECT_EQ(m->netplay.report_reason, reason >= 0 && reason <= 6 ? reason : 0) << reason;
  }
}

TEST(NetplayRecord, EnteringAModeAsksForTheListAgainAndSetsTheStatus) {
  for (const int mode : {1, 2}) {
    NetModel nm;
    LauncherModel *m = nm.m.get();
    // Set as if the list had been asked for in the other mode. It must be cleared, or the page
    // would keep showing rows of the wrong kind.
    m->netplay.lobby_list_requested = 1;
    np_set(m->netplay.netplay_status, "stale");
    np_enter_mode(m, mode);
    EXPECT_EQ(m->netplay.netplay_mode, mode);
    EXPECT_EQ(m->netplay.lobby_list_requested, 0);
    EXPECT_EQ(m->view, kViewNetplay);
    // LAN mode has no server to wait for, so the old status is simply emptied.
    EXPECT_STREQ(m->netplay.netplay_status, mode == 2 ? "Connecting to lobby server…" : "") << mode;
  }
}

TEST(NetplayRecord, AChosenLocalAddressBecomesTheHostAndPreferredAddressAndIsSaved) {
  NetModel nm;
  CwdGuard cwd;
  std::filesystem::current_path(nm.tmp.path);
  LauncherModel *m = nm.m.get();
  m->netplay.local_address_count = 2;
  np_set(m->netplay.local_addresses[0].address, "10.0.0.1");
  np_set(m->netplay.local_addresses[1].address, "10.0.0.2");
  np_set(m->netplay.host_address, "10.0.0.1");
  // Index 2 equals the count, the first value that is out of range.
  np_choose_local_address(m, 2);  // past the list: nothing changes
  EXPECT_STREQ(m->netplay.host_address, "10.0.0.1");
  np_choose_local_address(m, 1);
  EXPECT_STREQ(m->netplay.host_address, "10.0.0.2");
  EXPECT_STREQ(m->netplay.preferred_address, "10.0.0.2");
  // The path is relative, so this reads the file written under the temporary folder.
  EXPECT_NE(read_all(kNpNetworkSettingsPath).find("preferred_ip=10.0.0.2\n"), std::string::npos);
}

}  // namespace

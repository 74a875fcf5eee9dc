// The netplay facade: the settings' defaults, the environment table and the
// inert answers of an engine that is not there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/env_switches.h"
#include "services/netplay.h"

namespace {

// Both hooks reset the switches, so a value one case puts in with env_switch_set never reaches the
// next, whichever order they run in.
class NetplayEnv : public ::testing::Test {
 protected:
  void SetUp() override { env_switches_reset(); }
  void TearDown() override { env_switches_reset(); }
};

TEST_F(NetplayEnv, Defaults) {
  NetplaySettings s;
  // The 0xAB fill makes a forgotten field show up: any member the defaults leave unwritten, the
  // reserved bytes included, keeps the pattern and fails its check below.
  memset(&s, 0xAB, sizeof s);
  snes_netplay_config_defaults(&s);
  EXPECT_EQ(s.enabled, 0);
  EXPECT_EQ(s.local_slot, 0);
  EXPECT_EQ(s.slot_count, 2);
  EXPECT_EQ(s.reserved0[0], 0);
  EXPECT_EQ(s.reserved0[1], 0);
  EXPECT_EQ(s.input_player, -1);
  EXPECT_EQ(s.input_delay, 2);
  EXPECT_EQ(s.rollback_prediction, 0);
  EXPECT_EQ(s.rollback_mode, 1);
  EXPECT_EQ(s.game_id, 1u);
  EXPECT_STREQ(s.bind_address, "0.0.0.0:7777");
  EXPECT_STREQ(s.peer_address, "127.0.0.1:7778");
  EXPECT_EQ(s.transport, 0);
  for (uint8_t b : s.reserved1) EXPECT_EQ(b, 0);
  // Both calls must accept null; there is nothing to compare, so the case passes by returning from
  // them.
  snes_netplay_config_defaults(nullptr);
  snes_netplay_apply_env(nullptr);
}

// One row of the table: the text given to a switch, and what one field reads before and after it
// is applied. The rows hold plain pointers, so any text they name has to outlive the run.
struct EnvCase {
  EnvSwitchId id;
  const char *value;
  // Reads the field under test as text.
  std::string (*field)(const NetplaySettings &);
  const char *before;  // with no variable set
  const char *after;
};

// These readers turn numbers and addresses alike into std::string, so a single comparison by
// content serves every row.
std::string Enabled(const NetplaySettings &s) { return std::to_string(s.enabled); }
std::string Slot(const NetplaySettings &s) { return std::to_string(s.local_slot); }
std::string Slots(const NetplaySettings &s) { return std::to_string(s.slot_count); }
std::string Player(const NetplaySettings &s) { return std::to_string(s.input_player); }
std::string Delay(const NetplaySettings &s) { return std::to_string(s.input_delay); }
std::string Prediction(const NetplaySettings &s) { return std::to_string(s.rollback_prediction); }
std::string Mode(const NetplaySettings &s) { return std::to_string(s.rollback_mode); }
std::string GameId(const NetplaySettings &s) { return std::to_string(s.game_id); }
std::string Bind(const NetplaySettings &s) { return s.bind_address; }
std::string Peer(const NetplaySettings &s) { return s.peer_address; }
std::string Transport(const NetplaySettings &s) { return std::to_string(s.transport); }

// The pair pins the cut of an overlong bind address: 80 characters go in and the first 63 are
// kept. Both strings live as long as the program, which keeps the c_str() pointers in the rows
// valid.
const std::string kLong(80, 'b');
const std::string kLong63(63, 'b');

class NetplayEnvTable : public NetplayEnv, public ::testing::WithParamInterface<EnvCase> {};

// The same settings are applied twice, first with no switch set and then with the row's value. A
// rejected value therefore shows as the default surviving: "many" for the slots reads "2" both
// times.
TEST_P(NetplayEnvTable, EachVariableSetsItsField) {
  const EnvCase c = GetParam();
  NetplaySettings s;
  snes_netplay_config_defaults(&s);
  snes_netplay_apply_env(&s);
  EXPECT_EQ(c.field(s), c.before);
  env_switch_set(c.id, c.value);
  snes_netplay_apply_env(&s);
  EXPECT_EQ(c.field(s), c.after) << env_switch_info(c.id).name << "=" << c.value;
}

// Numbers that are empty, not numeric or out of range leave the field alone: a delay of
// 99999999999 stays 2, while "0" is a real value and gives 0. The session id is unsigned, so
// 4000000000 is taken and -3 keeps 1. The mode is matched by exact case and other text is not
// ignored: "RB" and "lockstep" both turn 1 into 0. The transport accepts either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetplayEnvTable,
    ::testing::Values(EnvCase{kEnvSnesNetplay, "yes", Enabled, "0", "1"},
                      EnvCase{kEnvSnesNetplay, "0", Enabled, "0", "0"},
                      EnvCase{kEnvSnesNetplay, "", Enabled, "0", "0"},
                      EnvCase{kEnvSnesNetSlot, "1", Slot, "0", "1"},
                      EnvCase{kEnvSnesNetSlots, "4", Slots, "2", "4"},
                      EnvCase{kEnvSnesNetSlots, "", Slots, "2", "2"},
                      EnvCase{kEnvSnesNetSlots, "many", Slots, "2", "2"},
                      EnvCase{kEnvSnesNetInputPlayer, "3", Player, "-1", "3"},
                      EnvCase{kEnvSnesNetDelay, "0", Delay, "2", "0"},
                      EnvCase{kEnvSnesNetDelay, "99999999999", Delay, "2", "2"},
                      EnvCase{kEnvSnesRbPrediction, "8", Prediction, "0", "8"},
                      EnvCase{kEnvSnesNetMode, "rb", Mode, "1", "1"},
                      EnvCase{kEnvSnesNetMode, "rollback", Mode, "1", "1"},
                      EnvCase{kEnvSnesNetMode, "RB", Mode, "1", "0"},
                      EnvCase{kEnvSnesNetMode, "lockstep", Mode, "1", "0"},
                      EnvCase{kEnvSnesNetSessionId, "4000000000", GameId, "1", "4000000000"},
                      EnvCase{kEnvSnesNetSessionId, "-3", GameId, "1", "1"},
                      EnvCase{kEnvSnesNetBind, "10.0.0.1:9000", Bind, "0.0.0.0:7777", "10.0.0.1:9000"},
                      EnvCase{kEnvSnesNetBind, kLong.c_str(), Bind, "0.0.0.0:7777", kLong63.c_str()},
                      EnvCase{kEnvSnesNetPeer, "", Peer, "127.0.0.1:7778", "127.0.0.1:7778"},
                      EnvCase{kEnvSnesNetPeer, "host:1", Peer, "127.0.0.1:7778", "host:1"},
                      EnvCase{kEnvSnesNetTransport, "ice", Transport, "0", "1"},
                      EnvCase{kEnvSnesNetTransport, "ICE", Transport, "0", "1"},
                      EnvCase{kEnvSnesNetTransport, "lan", Transport, "0", "2"},
                      EnvCase{kEnvSnesNetTransport, "LAN", Transport, "0", "2"},
                      EnvCase{kEnvSnesNetTransport, "udp", Transport, "0", "0"}));

// The table's "udp" row starts from 0 and cannot tell a kept value from one set back to 0.
// Starting from "lan", which gives 2, separates the two.
TEST_F(NetplayEnv, TransportUnknownKeepsThePreviousValue) {
  NetplaySettings s;
  snes_netplay_config_defaults(&s);
  env_switch_set(kEnvSnesNetTransport, "lan");
  snes_netplay_apply_env(&s);
  env_switch_set(kEnvSnesNetTransport, "udp");
  snes_netplay_apply_env(&s);
  EXPECT_EQ(s.transport, 2);
}

TEST_F(NetplayEnv, ReadFromTheEnvironmentByName) {
  setenv("SNES_NET_PEER", "peer.example:1", 1);
  setenv("SNES_NETPLAY", "1", 1);
  // The reset has to follow setenv, so that the switches are read afresh with the two variables in
  // place.
  env_switches_reset();
  NetplaySettings s;
  snes_netplay_config_defaults(&s);
  snes_netplay_apply_env(&s);
  // The variables go before the checks, and TearDown resets the switches after that, so later
  // cases see neither.
  unsetenv("SNES_NET_PEER");
  unsetenv("SNES_NETPLAY");
  EXPECT_STREQ(s.peer_address, "peer.example:1");
  EXPECT_EQ(s.enabled, 1);
}

TEST(NetplayFacade, InertAnswers) {
  EXPECT_EQ(snes_netplay_active(), 0);
  EXPECT_EQ(snes_netplay_is_running(), 0);
  EXPECT_EQ(snes_netplay_rollback_active(), 0);
  EXPECT_EQ(snes_netplay_is_host(), 0);
  EXPECT_STREQ(snes_netplay_transport_name(), "none");
  EXPECT_EQ(snes_netplay_local_slot(), -1);
  EXPECT_EQ(snes_netplay_slot_count(), 2);
  EXPECT_EQ(snes_netplay_input_delay(), 2);
  NetplaySettings s;
  snes_netplay_config_defaults(&s);
  s.enabled = 1;
  // Starting is refused even with enabled set to 1, and the answers checked after it must stay
  // inert following that failed start.
  EXPECT_EQ(snes_netplay_start(&s), -1);
  EXPECT_EQ(snes_netplay_poll_admit(), 1);
  EXPECT_EQ(snes_netplay_menu_open(), 0);
  EXPECT_EQ(snes_netplay_menu_ready(), 0);
  EXPECT_EQ(snes_netplay_request_save(3), 0);
  EXPECT_EQ(snes_netplay_request_load(3), 0);
  EXPECT_EQ(snes_netplay_active_mask(), 0u);
  EXPECT_EQ(snes_netplay_return_to_lobby_requested(), 0);
  // The return request is the one piece of state kept here: it stays raised until cleared, so the
  // case lowers it again before it ends.
  snes_netplay_request_return_to_lobby();
  EXPECT_EQ(snes_netplay_return_to_lobby_requested(), 1);
  snes_netplay_clear_return_to_lobby();
  EXPECT_EQ(snes_netplay_return_to_lobby_requested(), 0);
}

}  // namespace

// The table of environment switches: the kinds' rules, values read once, and
// the test entry points that set or forget them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/env_switches.h"

namespace {

class EnvSwitchesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("TARVEX_DMA_DEBUG");
    unsetenv("TARVEX_REG_TRACE");
    unsetenv("TARVEX_LAYER_MASK");
    env_switches_reset();
  }
};

TEST_F(EnvSwitchesTest, NamesAreUniqueAndCarryTheirPrefix) {
  // The netplay settings keep the engine's own names.
  const std::set<std::string> kNetplayNames = {
      "SNES_NETPLAY",   "SNES_NET_SLOT",      "SNES_NET_SLOTS", "SNES_NET_INPUT_PLAYER",
      "SNES_NET_DELAY", "SNES_RB_PREDICTION", "SNES_NET_MODE",  "SNES_NET_SESSION_ID",
      "SNES_NET_BIND",  "SNES_NET_PEER",      "SNES_NET_TRANSPORT"};
  std::set<std::string> names;
  for (int i = 0; i < kEnvSwitchCount; i++) {
    const EnvSwitchInfo &e = env_switch_info((EnvSwitchId)i);
    ASSERT_NE(e.name, nullptr);
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(e.unset && e.unset[0]) << e.name;
    EXPECT_TRUE(e.where && e.where[0]) << e.name;
    EXPECT_TRUE(e.what && e.what[0]) << e.name;
    const std::string n = e.name;
    if (e.kind == kEnvKindHost) {
      EXPECT_NE(n.rfind("TARVEX_", 0), 0u) << n << ": the host adds the prefix itself";
    } else {
      // The launcher's own switches keep its RUR_ and RECOMP_ names.
      EXPECT_TRUE(n.rfind("TARVEX_", 0) == 0 || n.rfind("KVL_", 0) == 0 || n == "SNES_MULTITAP" ||
                  n == "LOCALAPPDATA" || kNetplayNames.count(n) || n.rfind("RUR_", 0) == 0 ||
                  n.rfind("RECOMP_", 0) == 0)
          << n;
    }
  }
}

struct KindCase {
  EnvSwitchId id;
  const char *value;  // null: unset
  bool on;
};

class EnvKindTable : public EnvSwitchesTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EnvKindTable, ValuesFollowTheKindsRule) {
  const KindCase c = GetParam();
  const char *name = env_switch_info(c.id).name;
  if (c.value)
    setenv(name, c.value, 1);
  else
    unsetenv(name);
  env_switches_reset();
  EXPECT_EQ(env_switch_on(c.id), c.on) << name << "=" << (c.value ? c.value : "(unset)");
  if (c.value) {
    EXPECT_STREQ(env_switch_text(c.id), c.value);
  } else {
    EXPECT_EQ(env_switch_text(c.id), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvKindTable,
    ::testing::Values(KindCase{kEnvDmaDebug, nullptr, false}, KindCase{kEnvDmaDebug, "", true},
                      KindCase{kEnvDmaDebug, "0", true}, KindCase{kEnvRegTrace, nullptr, false},
                      KindCase{kEnvRegTrace, "", false}, KindCase{kEnvRegTrace, "0", false},
                      KindCase{kEnvRegTrace, "01", false}, KindCase{kEnvRegTrace, "yes", true},
                      KindCase{kEnvLayerMask, "", false}, KindCase{kEnvLayerMask, "0x0E", true}));

TEST_F(EnvSwitchesTest, ReadOnceThenAnsweredFromTheTable) {
  setenv("TARVEX_REG_TRACE", "1", 1);
  env_switches_reset();
  EXPECT_TRUE(env_switch_on(kEnvRegTrace));
  unsetenv("TARVEX_REG_TRACE");
  EXPECT_TRUE(env_switch_on(kEnvRegTrace));  // not read again
  env_switches_reset();
  EXPECT_FALSE(env_switch_on(kEnvRegTrace));
}

TEST_F(EnvSwitchesTest, SetValuesWinOverTheEnvironmentAndMoveTheGeneration) {
  setenv("TARVEX_LAYER_MASK", "7", 1);
  const uint32_t before = g_env_switch_generation;
  char value[8] = "0x1F";
  env_switch_set(kEnvLayerMask, value);
  memset(value, 0, sizeof(value));  // the table keeps its own copy
  EXPECT_STREQ(env_switch_text(kEnvLayerMask), "0x1F");
  EXPECT_NE(g_env_switch_generation, before);
  env_switch_set(kEnvLayerMask, nullptr);
  EXPECT_EQ(env_switch_text(kEnvLayerMask), nullptr);
  EXPECT_FALSE(env_switch_on(kEnvLayerMask));
}

TEST_F(EnvSwitchesTest, StartUpReadsEverySwitchButTheHostsOwn) {
  setenv("TARVEX_DMA_DEBUG", "x", 1);
  env_switches_reset();
  env_switches_read_all();
  for (int i = 0; i < kEnvSwitchCount; i++) EXPECT_TRUE(g_env_switches[i].read) << i;
  unsetenv("TARVEX_DMA_DEBUG");
  EXPECT_STREQ(env_switch_text(kEnvDmaDebug), "x");
  // Host switches follow HostGetenv's prefix rule, not the table's lookup.
  setenv("SCREENSHOT", "plain", 1);
  env_switches_reset();
  EXPECT_EQ(env_switch_text(kEnvHostScreenshot), nullptr);
  unsetenv("SCREENSHOT");
}

}  // namespace

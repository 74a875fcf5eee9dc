// The lobby's mod plan and missing files with the mod runtime on both
// sides: the fake table serves the plan rows of the runtime's netplay set
// (as a host of a lobby would announce them), and the launcher finds the
// files they need through the runtime's own provider.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/online/launcher_lobby.h"
#include "mods/mod_netplay.h"
#include "mods/mod_runtime.h"
#include "../mods/mods_fixture.h"
#include "fake_netplay.h"

namespace {

using namespace Tarvex;

class LobbyModPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    const std::string rom = "[[resource]]\nfeature = \"music\"\nid = \"rom\"\nlabel = \"Other game ROM\"\n";
    mods_.add("need.pack", "1.0", manifest_head("need.pack", "1.0") + "default_enabled = true\n" + rom);
    mods_.add("plain.pack", "1.0", manifest_head("plain.pack", "1.0") + "default_enabled = true\n");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods_.root(), kGameId, target_sha256(), &error)) << error;
  }
  void TearDown() override { state() = Runtime{}; }
  // The plan as the host's netplay services would hand it to the lobby.
  void announce(FakeNet &net) {
    ModPlanRow rows[8];
    const int n = snes_mod_runtime_plan_rows_c(rows, 8);
    for (int i = 0; i < n; ++i) {
      NetplayLobbyMod e{};
      np_set(e.package_id, rows[i].package_id);
      np_set(e.version, rows[i].version);
      np_set(e.title, rows[i].display_name);
      np_set(e.feature_ids, rows[i].features);
      char name[64];
      e.installed = snes_mod_runtime_have_package_c(rows[i].package_id, rows[i].version, name, sizeof name) == 1;
      net.plan.push_back(e);
    }
  }
  ModsRoot mods_;
};

TEST_F(LobbyModPlan, TheRuntimesPlanNamesTheFileStillToSelect) {
  NetModel nm;
  nm.m->host.mod_provider = mod_runtime_launcher_provider();
  announce(nm.net);
  ASSERT_EQ(nm.net.plan.size(), 2u);
  const std::vector<LobbyMissingFile> files = lobby_local_missing_files(nm.m.get());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].package_id, "need.pack");
  EXPECT_EQ(files[0].feature_id, "music");
  EXPECT_STREQ(files[0].resource.label, "Other game ROM");
  // The runtime's own list of features waiting for files agrees.
  char list[64];
  EXPECT_EQ(snes_mod_runtime_missing_files_c("need.pack", list, sizeof list), 1);
  EXPECT_STREQ(list, "music");
  EXPECT_EQ(lobby_files_labels(nm.m.get(), "need.pack/music;plain.pack/music"), "Other game ROM, music");
  // The snapshot counts it and the host's PLAY waits for it.
  nm.net.members = {member(0, "Ann", 1, 1, 1), member(1, "Bo")};
  LobbySnapshot s;
  np_lobby_snapshot(nm.m.get(), &s);
  EXPECT_EQ(s.local_missing_count, 1);
  EXPECT_STREQ(s.local_missing_labels, "Other game ROM");
}

}  // namespace

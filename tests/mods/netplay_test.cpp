// Netplay mod sets, the cosmetic allowlist and the presentation claim, the
// temporary selection of a match and the package rows and queries, over a
// catalog of small packages.
#include <gtest/gtest.h>

#include <filesystem>

#include "mods/mod_netplay.h"
#include "mods/mod_netplay_internal.h"
#include "mods/mod_provider_edit.h"
#include "mods_fixture.h"

using namespace Tarvex;
namespace fs = std::filesystem;

namespace {

const std::string kAlphaOptions =
    "default_enabled = true\n"
    "[[option]]\nfeature = \"music\"\nid = \"zoom\"\nlabel = \"Zoom\"\ntype = \"integer\"\ndefault = 2\nmin = 1\nmax = 4\n"
    "[[option]]\nfeature = \"music\"\nid = \"alpha\"\nlabel = \"Alpha\"\ntype = \"choice\"\ndefault = \"a\"\n"
    "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n[[option.choice]]\nvalue = \"two words\"\nlabel = \"Two\"\n"
    "[[option.choice]]\nvalue = \"100%\"\nlabel = \"Pct\"\n[[option.choice]]\nvalue = \"a=b\"\nlabel = \"Eq\"\n"
    "[[option.choice]]\nvalue = \"two\\nlines\"\nlabel = \"Lines\"\n"
    "[[option.choice]]\nvalue = \"tab\\there\"\nlabel = \"Tab\"\n"
    "[[feature]]\nid = \"extra\"\nname = \"Extra\"\n"
    "[[option]]\nfeature = \"extra\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\ndefault = false\n";
const std::string kCosmetic = "presentation_only = true\ndefault_enabled = true\n";
const std::string kNotes = "[[resource]]\nfeature = \"music\"\nid = \"notes\"\nlabel = \"Notes\"\nrequired = false\n";

class Netplay : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    mods.add("alpha.pack", "1.0", manifest_head("alpha.pack", "1.0") + kAlphaOptions);
    mods.add("beta.pack", "1.0", manifest_head("beta.pack", "1.0") + kNotes);
    mods.add("beta.pack", "2.0", manifest_head("beta.pack", "2.0") + kNotes + "[[feature]]\nid = \"art\"\nname = \"Art\"\n");
    mods.add("cosmo.pack", "1.0", manifest_head("cosmo.pack", "1.0") + kCosmetic);
    mods.add("shiny.pack", "1.0", manifest_head("shiny.pack", "1.0") + kCosmetic);
    write_text_file(mods.root() + "/packages/shiny.pack/1.0/data.bin", "not only manifests");
    mods.add("plug.pack", "1.0",
             manifest_head("plug.pack", "1.0") + kCosmetic + "[[plugin]]\nfeature = \"music\"\nid = \"absent.plugin\"\n");
    std::string need = manifest_head("need.pack", "1.0");
    need.replace(need.find("id = \"music\""), 12, "id = \"one\"");
    need += "[[feature]]\nid = \"two\"\nname = \"Two\"\n";
    for (const char *f : {"one", "two"})
      for (int i = 0; i < 2; i++)
        need += std::string("[[resource]]\nfeature = \"") + f + "\"\nid = \"r" + std::to_string(i) + "\"\nlabel = \"R\"\n";
    mods.add("need.pack", "1.0", need);
    init();
  }
  void TearDown() override { state() = Runtime{}; }
  void init() {
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
    ASSERT_TRUE(state().load_failures.empty()) << state().load_failures[0].message;
  }
  std::string set() {
    char buf[4096];
    const int n = snes_mod_runtime_effective_set_c(buf, sizeof buf);
    EXPECT_EQ((size_t)n, strlen(buf));
    return buf;
  }
  unsigned check(const char *peer, std::string &why) {
    char buf[256];
    const unsigned code = snes_mod_runtime_check_set_c(peer, buf, sizeof buf);
    why = buf;
    return code;
  }
  int adopt(const char *host, std::string &why) {
    char buf[256];
    const int code = snes_mod_runtime_adopt_set_c(host, buf, sizeof buf);
    why = buf;
    return code;
  }
  bool on(const char *pkg, const char *feat) { return snes_mod_runtime_feature_enabled_c(pkg, feat) == 1; }
  std::string digest(const char *pkg) {
    char d[65];
    EXPECT_EQ(snes_mod_runtime_package_digest_c(pkg, nullptr, d, sizeof d), 1);
    return d;
  }
  ModsRoot mods;
};

TEST_F(Netplay, TheSetMatchesItsGolden) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(set(), read_text_file(std::string(KVL_SOURCE_DIR) + "/tests/mods/golden/mod_set.txt"));
  const std::string err = testing::internal::GetCapturedStderr();
  // The refused claims count the features as simulation-affecting.
  EXPECT_EQ(count_of(err, "mods: plug.pack/music claims presentation_only, but this build does not classify plugin "
                          "'absent.plugin' as presentation -- the claim is refused and the feature is treated as "
                          "simulation-affecting\n"),
            1u);
  EXPECT_EQ(count_of(err, "mods: shiny.pack claims presentation_only but ships files beyond its manifest -- the claim is "
                          "refused\n"),
            1u);
  testing::internal::CaptureStderr();
  set();
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "mods: shiny.pack claims"), 1u) << "each test writes it";
  // Values with spaces, '%' or '=' travel escaped and read back as they were.
  ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "alpha", "two words"), 1);
  EXPECT_EQ(set().rfind("alpha.pack@1.0/music alpha=two%20words zoom=2\n", 0), 0u);
  ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "alpha", "100%"), 1);
  const std::string text = set();
  EXPECT_EQ(text.rfind("alpha.pack@1.0/music alpha=100%25 zoom=2\n", 0), 0u);
  std::string why;
  EXPECT_EQ(check(text.c_str(), why), 0u);
  EXPECT_EQ(why, "");
  ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "alpha", "a"), 1);
  EXPECT_EQ(adopt(text.c_str(), why), 0) << why;
  char value[32];
  ASSERT_EQ(snes_mod_runtime_feature_option_value_c("alpha.pack", "music", "alpha", value, sizeof value), 1);
  EXPECT_STREQ(value, "100%");
}

TEST_F(Netplay, LineBreaksAndTabsInAChoiceTravelEscaped) {
  testing::internal::CaptureStderr();
  const struct {
    const char *value, *item;
  } cases[] = {{"two\nlines", "alpha=two%0Alines"}, {"tab\there", "alpha=tab%09here"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "alpha", c.value), 1);
    const std::string text = set();
    EXPECT_EQ(text.rfind("alpha.pack@1.0/music " + std::string(c.item) + " zoom=2\n", 0), 0u) << text;
    EXPECT_EQ(count_of(text, "\n"), 4u) << "one line per feature, as in the golden";
    std::string why;
    EXPECT_EQ(check(text.c_str(), why), 0u);
    EXPECT_EQ(why, "");
    // Adopting the text gives the value back byte for byte.
    ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "alpha", "a"), 1);
    EXPECT_EQ(adopt(text.c_str(), why), 0) << why;
    char value[32];
    ASSERT_EQ(snes_mod_runtime_feature_option_value_c("alpha.pack", "music", "alpha", value, sizeof value), 1);
    EXPECT_STREQ(value, c.value);
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, NothingSelected) {
  state() = Runtime{};
  EXPECT_EQ(set(), "(none)\n");
  std::string refused;
  EXPECT_EQ(adopt("(none)\n", refused), 3);
  EXPECT_EQ(refused, "mod runtime is not initialized");
  fs::remove_all(mods.root() + "/packages");
  mods.add("beta.pack", "1.0", manifest_head("beta.pack", "1.0"));
  init();
  EXPECT_EQ(set(), "(none)\n");
  std::string why;
  EXPECT_EQ(check("(none)\n", why), 0u);
  EXPECT_EQ(check("", why), 3u);
  EXPECT_EQ(why, "your selection differs; match the host's");
  EXPECT_EQ(check(nullptr, why), 3u);
  EXPECT_EQ(why, "no set supplied");
  EXPECT_EQ(adopt(nullptr, why), 3);
  EXPECT_EQ(why, "no set supplied");
}

TEST_F(Netplay, CheckExplainsTheFirstDifference) {
  testing::internal::CaptureStderr();
  struct Case {
    const char *peer;
    unsigned code;
    const char *why;
  } cases[] = {
      {"ghost.pack@1.0/music\n", 1, "missing mod: ghost.pack"},
      {"ghost.pack@1.0/music", 1, "missing mod: ghost.pack"},  // a last line without a line feed
      {"beta.pack@3.0/music\n", 2, "beta.pack needs version 3.0"},
      {"beta.pack@1.0/art\nghost.pack@1.0/music\n", 3, "beta.pack has no feature art"},
      {"alpha.pack@1.0/music speed=3\n", 3, "alpha.pack has no option speed"},
      {"alpha.pack@1.0/music zoom=9\n", 3, "zoom=9 not available here"},
      {"alpha.pack@1.0/music alpha=a=c\n", 3, "alpha=a=c not available here"},
      {"no-at-sign/x\nalpha.pack@1.0\nalpha.pack@1.0/music junk zoom=3\n", 3, "your selection differs; match the host's"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.peer);
    std::string why;
    EXPECT_EQ(check(c.peer, why), c.code);
    EXPECT_EQ(why, c.why);
  }
  // The explanation is cut to its buffer; the code stands.
  char small[8];
  EXPECT_EQ(snes_mod_runtime_check_set_c("ghost.pack@1.0/music\n", small, sizeof small), 1u);
  EXPECT_STREQ(small, "missing");
  EXPECT_EQ(snes_mod_runtime_check_set_c("ghost.pack@1.0/music\n", small, 0), 1u);
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, AdoptTakesTheHostsSet) {
  testing::internal::CaptureStderr();
  std::string why;
  // Missing packages and versions change nothing.
  const std::string before = set();
  EXPECT_EQ(adopt("ghost.pack@1.0/music\n", why), 1);
  EXPECT_EQ(why, "missing mod: ghost.pack");
  EXPECT_EQ(adopt("beta.pack@3.0/music\n", why), 2);
  EXPECT_EQ(set(), before);
  EXPECT_FALSE(fs::exists(mods.root() + "/state.toml"));
  // One feature fewer on the host: adopting switches the extra one off.
  const std::string host = "alpha.pack@1.0/music alpha=a=b junk zoom=3\nbeta.pack@2.0/art\ncosmo.pack@1.0/music\n";
  EXPECT_EQ(check(host.c_str(), why), 3u);
  EXPECT_EQ(adopt(host.c_str(), why), 0) << why;
  EXPECT_EQ(why, "");
  EXPECT_FALSE(on("shiny.pack", "music"));
  EXPECT_FALSE(on("plug.pack", "music"));
  EXPECT_TRUE(on("beta.pack", "art"));
  EXPECT_EQ(selected_package(state(), "beta.pack")->version, "2.0");
  EXPECT_EQ(set(), "alpha.pack@1.0/music alpha=a=b zoom=3\nbeta.pack@2.0/art\ncosmo.pack@1.0/music\n");
  EXPECT_NE(read_text_file(mods.root() + "/state.toml").find("version = \"2.0\""), std::string::npos);
  // A host line for a feature the installed version lacks.
  EXPECT_EQ(adopt("alpha.pack@1.0/music\nbeta.pack@1.0/art\n", why), 3);
  EXPECT_EQ(why, "could not enable beta.pack/art");
  EXPECT_TRUE(on("alpha.pack", "music"));  // switched on again before the failing line
  EXPECT_FALSE(on("cosmo.pack", "music"));
  EXPECT_EQ(adopt("alpha.pack@1.0/music zoom=3\nalpha.pack@1.0/extra on=yes\n", why), 3);
  EXPECT_EQ(why, "could not set on=yes");
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, AdoptingNothingSwitchesEverythingOff) {
  testing::internal::CaptureStderr();
  for (const char *host : {"(none)\n", ""}) {
    init();
    std::string why = "x";
    EXPECT_EQ(adopt(host, why), 0);
    EXPECT_EQ(why, "");
    EXPECT_EQ(set(), "(none)\n");
    EXPECT_TRUE(fs::exists(mods.root() + "/state.toml"));
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, TooLargeToCompare) {
  std::string big = manifest_head("big.pack", "1.0") + "default_enabled = true\n";
  for (int i = 0; i < 45; i++)
    big += "[[option]]\nfeature = \"music\"\nid = \"" + std::string(90, 'o') + std::to_string(10 + i) +
           "\"\nlabel = \"O\"\ntype = \"boolean\"\ndefault = false\n";
  mods.add("big.pack", "1.0", big);
  init();
  testing::internal::CaptureStderr();
  std::string why;
  EXPECT_EQ(check("", why), 4u);
  EXPECT_EQ(why, "local mod set too large to compare");
  EXPECT_EQ(adopt("", why), 4);
  EXPECT_EQ(why, "local mod set too large to compare");
  testing::internal::GetCapturedStderr();
  EXPECT_GT(snes_mod_runtime_effective_set_c(nullptr, 0), 4095);
}

TEST_F(Netplay, CosmeticAllowlist) {
  testing::internal::CaptureStderr();
  std::string upper = digest("cosmo.pack");
  for (char &c : upper) c = (char)toupper(c);
  const Package other{false, 1, "other.pack", "2.0"};
  const Package &cosmo = *selected_package(state(), "cosmo.pack");
  char unapproved[256], exempted[512];
  snes_mod_runtime_unapproved_cosmetics_c(unapproved, sizeof unapproved);
  EXPECT_STREQ(unapproved, "cosmo.pack@1.0/music\n");
  EXPECT_FALSE(cosmetic_allowed(state(), cosmo));
  snes_mod_runtime_set_cosmetic_allow_c(("  cosmo.pack@1.0 # " + upper + " ;  other.pack@2.0 ;;").c_str());
  EXPECT_TRUE(cosmetic_allowed(state(), cosmo));
  EXPECT_TRUE(cosmetic_allowed(state(), other));
  snes_mod_runtime_set_cosmetic_allow_c(("cosmo.pack@1.0#" + std::string(64, '0') + ";other.pack@2.0").c_str());
  EXPECT_FALSE(cosmetic_allowed(state(), cosmo));
  EXPECT_TRUE(cosmetic_allowed(state(), other));
  snes_mod_runtime_set_cosmetic_allow_c("cosmo.pack@1.0");
  EXPECT_TRUE(cosmetic_allowed(state(), cosmo));
  EXPECT_FALSE(cosmetic_allowed(state(), other));
  // Allowed: left out of the set and the unapproved list, named with its digest.
  EXPECT_EQ(set().find("cosmo.pack"), std::string::npos);
  snes_mod_runtime_unapproved_cosmetics_c(unapproved, sizeof unapproved);
  EXPECT_STREQ(unapproved, "");
  snes_mod_runtime_exempted_packages_c(exempted, sizeof exempted);
  EXPECT_NE(std::string(exempted).find("cosmo.pack@1.0#" + digest("cosmo.pack") + "\n"), std::string::npos);
  // Adopting leaves an exempt feature alone.
  std::string why;
  EXPECT_EQ(adopt("(none)\n", why), 0);
  EXPECT_TRUE(on("cosmo.pack", "music"));
  testing::internal::GetCapturedStderr();
  // The setter reports a change once; the getter hands the text out.
  testing::internal::CaptureStderr();
  snes_mod_runtime_set_cosmetic_allow_c("x.pack@1");
  snes_mod_runtime_set_cosmetic_allow_c("x.pack@1");
  snes_mod_runtime_set_cosmetic_allow_c(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "mods: cosmetic allowlist = x.pack@1\nmods: cosmetic allowlist = (nothing exempt)\n");
  snes_mod_runtime_set_cosmetic_allow_c("abc");
  char small[3];
  EXPECT_EQ(snes_mod_runtime_get_cosmetic_allow_c(small, sizeof small), 3u);
  EXPECT_STREQ(small, "ab");
}

TEST_F(Netplay, TemporarySelection) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(on("beta.pack", "music"));
  ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);
  ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);  // the first copy stays
  ASSERT_EQ(provider_feature_enable(nullptr, "beta.pack", "music", 1), 1);
  ASSERT_EQ(provider_select(nullptr, "beta.pack", "1.0"), 1);
  ASSERT_EQ(provider_feature_resource_set_path(nullptr, "beta.pack", "music", "notes", "/tmp/notes.txt"), 1);
  ASSERT_EQ(provider_feature_set_option(nullptr, "alpha.pack", "music", "zoom", "4"), 1);
  snes_mod_runtime_set_cosmetic_allow_c("cosmo.pack@1.0");
  state().applied.ok = false;
  // Saving during the match writes the selection from before it.
  std::string why;
  ASSERT_EQ(adopt("alpha.pack@1.0/music zoom=3\n", why), 0) << why;
  const std::string saved = read_text_file(mods.root() + "/state.toml");
  EXPECT_EQ(saved.find("zoom"), std::string::npos);
  EXPECT_NE(saved.find("/tmp/notes.txt"), std::string::npos);
  snes_mod_runtime_end_temporary_c();
  EXPECT_FALSE(on("beta.pack", "music"));
  char path[64];
  ASSERT_EQ(snes_mod_runtime_resource_path_c("beta.pack", "music", "notes", path, sizeof path), 1);
  EXPECT_STREQ(path, "/tmp/notes.txt");
  char value[8];
  snes_mod_runtime_feature_option_value_c("alpha.pack", "music", "zoom", value, sizeof value);
  EXPECT_STREQ(value, "2");
  EXPECT_TRUE(on("shiny.pack", "music"));
  EXPECT_TRUE(state().applied.ok);
  EXPECT_EQ(state().cosmetic_allow, "");
  EXPECT_FALSE(state().temporary);
  EXPECT_TRUE(state().saved_selections.empty());
  // Ending without a beginning does nothing, not even a validation rebuild.
  state().validation.diagnostics.push_back({"marker"});
  const size_t findings = state().validation.diagnostics.size();
  snes_mod_runtime_end_temporary_c();
  EXPECT_EQ(state().validation.diagnostics.size(), findings);
  state() = Runtime{};
  EXPECT_EQ(snes_mod_runtime_begin_temporary_c(), 0);
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, PlanAndInstalledRows) {
  testing::internal::CaptureStderr();
  ModPlanRow rows[8];
  memset(rows, 0x55, sizeof rows);
  ASSERT_EQ(snes_mod_runtime_plan_rows_c(rows, 1), 1);
  EXPECT_STREQ(rows[0].package_id, "alpha.pack");
  EXPECT_STREQ(rows[0].version, "1.0");
  EXPECT_STREQ(rows[0].display_name, "Demo");
  EXPECT_STREQ(rows[0].features, "music");
  EXPECT_EQ(rows[0].features[6], 0) << "rows are zero-filled";
  ASSERT_EQ(provider_feature_enable(nullptr, "alpha.pack", "extra", 1), 1);
  snes_mod_runtime_set_cosmetic_allow_c("cosmo.pack@1.0");
  ASSERT_EQ(snes_mod_runtime_plan_rows_c(rows, 8), 3);
  EXPECT_STREQ(rows[0].features, "music,extra");
  EXPECT_STREQ(rows[1].package_id, "plug.pack");  // cosmo's only feature is exempt
  EXPECT_STREQ(rows[2].package_id, "shiny.pack");
  EXPECT_EQ(snes_mod_runtime_plan_rows_c(nullptr, 8), 0);
  EXPECT_EQ(snes_mod_runtime_plan_rows_c(rows, 0), 0);
  // Installed rows: every version, the built-in package left out, an id too
  // long for its field left out.
  Package longer = *selected_package(state(), "cosmo.pack");
  longer.id = std::string(100, 'l');
  longer.name = std::string(70, 'N');
  state().packages[longer.id]["1.0"] = longer;
  Package named = longer;
  named.id = "named.pack";
  state().packages[named.id]["1.0"] = named;
  ASSERT_EQ(snes_mod_runtime_installed_rows_c(rows, 8), 8);
  const char *expected[][2] = {{"alpha.pack", "1.0"}, {"beta.pack", "1.0"}, {"beta.pack", "2.0"}, {"cosmo.pack", "1.0"},
                               {"named.pack", "1.0"}, {"need.pack", "1.0"}, {"plug.pack", "1.0"}, {"shiny.pack", "1.0"}};
  for (int i = 0; i < 8; i++) {
    EXPECT_STREQ(rows[i].package_id, expected[i][0]);
    EXPECT_STREQ(rows[i].version, expected[i][1]);
    EXPECT_STREQ(rows[i].features, "");
  }
  EXPECT_STREQ(rows[4].display_name, "") << "a 70-byte name does not fit";
  EXPECT_EQ(snes_mod_runtime_installed_rows_c(rows, 2), 2);
  testing::internal::GetCapturedStderr();
}

TEST_F(Netplay, PackageQueries) {
  char name[16];
  EXPECT_EQ(snes_mod_runtime_have_package_c("beta.pack", "", name, sizeof name), 1);
  EXPECT_STREQ(name, "Demo");
  EXPECT_EQ(snes_mod_runtime_have_package_c("beta.pack", "2.0", name, sizeof name), 1);
  EXPECT_EQ(snes_mod_runtime_have_package_c("beta.pack", "3.0", name, sizeof name), 0);
  EXPECT_EQ(snes_mod_runtime_have_package_c("ghost.pack", nullptr, name, sizeof name), -1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(snes_mod_runtime_have_package_c("beta.pack", nullptr, name, 3), 1);
  EXPECT_STREQ(name, "De");
  const std::string root = mods.root() + "/packages/beta.pack/2.0";
  std::vector<char> path(root.size() + 1, 'x');
  ASSERT_EQ(snes_mod_runtime_package_root_c("beta.pack", nullptr, path.data(), (unsigned)path.size()), 1);
  EXPECT_EQ(fs::path(path.data()), fs::path(root));
  EXPECT_EQ(snes_mod_runtime_package_root_c("beta.pack", "2.0", path.data(), (unsigned)path.size() - 1), 0);
  EXPECT_STREQ(path.data(), "");
  EXPECT_EQ(snes_mod_runtime_package_root_c("beta.pack", "3.0", path.data(), (unsigned)path.size()), 0);
  EXPECT_EQ(snes_mod_runtime_package_root_c(kBuiltinPackageId, nullptr, path.data(), (unsigned)path.size()), 0);
  // Two failing required resources count their feature once.
  char list[8];
  EXPECT_EQ(snes_mod_runtime_missing_files_c("need.pack", list, sizeof list), 2);
  EXPECT_STREQ(list, "one,two");
  EXPECT_EQ(snes_mod_runtime_missing_files_c("need.pack", list, 4), 2);
  EXPECT_STREQ(list, "one");
  EXPECT_EQ(snes_mod_runtime_missing_files_c("need.pack", nullptr, 0), 2);
  EXPECT_EQ(snes_mod_runtime_missing_files_c("alpha.pack", list, sizeof list), 0);
  EXPECT_EQ(snes_mod_runtime_missing_files_c(nullptr, list, sizeof list), 0);
}

}  // namespace

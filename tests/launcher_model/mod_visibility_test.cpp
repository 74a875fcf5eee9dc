// The Mods page's listing rules: concealed hidden features, listed
// features, listed packages and the listed count, over a provider table
// whose features the test sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_mod_visibility.h"
#include "mods/mod_provider.h"

namespace {

struct Row {
  const char *package;
  bool hidden;
  bool enabled;
};

struct FakeProvider {
  std::vector<Row> rows;
  bool override_count = false;
  int count = 0;
  RecompLauncherCModProvider table{};
};

int feature_count(void *user) {
  auto *p = static_cast<FakeProvider *>(user);
  return p->override_count ? p->count : (int)p->rows.size();
}

int feature_get(void *user, int index, RecompLauncherCModFeature *out) {
  auto *p = static_cast<FakeProvider *>(user);
  if (index < 0 || index >= (int)p->rows.size()) return 0;
  const Row &r = p->rows[index];
  if (!r.package) return 0;  // a row the provider cannot fetch
  snprintf(out->package_id, sizeof out->package_id, "%s", r.package);
  snprintf(out->id, sizeof out->id, "f%d", index);
  out->hidden = r.hidden;
  out->enabled = r.enabled;
  return 1;
}

FakeProvider make(std::vector<Row> rows, bool conceal) {
  FakeProvider p;
  p.rows = std::move(rows);
  p.table.feature_count = feature_count;
  p.table.feature_get = feature_get;
  p.table.flags.conceal_hidden = conceal ? 1 : 0;
  return p;
}

RecompLauncherCModFeature feature(bool hidden, bool enabled) {
  RecompLauncherCModFeature f{};
  f.hidden = hidden;
  f.enabled = enabled;
  return f;
}

TEST(ModVisibility, FeatureRulesByConcealFlag) {
  struct Case {
    bool have_provider, conceal, hidden, enabled;
    int concealed, listed;
  };
  const Case cases[] = {
      {true, false, false, false, 0, 1},  // visible features are always listed
      {true, true, false, true, 0, 1},
      {true, false, true, true, 0, 1},  // hidden but enabled: listed while not concealing
      {true, false, true, false, 0, 0},  // hidden and disabled: not listed
      {true, true, true, true, 1, 0},   // concealed whatever its state
      {true, true, true, false, 1, 0},
      {false, false, true, true, 0, 1},  // no provider: the enabled rule
      {false, false, true, false, 0, 0},
  };
  for (const Case &c : cases) {
    FakeProvider p = make({}, c.conceal);
    p.table.user = &p;
    const RecompLauncherCModProvider *prov = c.have_provider ? &p.table : nullptr;
    const RecompLauncherCModFeature f = feature(c.hidden, c.enabled);
    EXPECT_EQ(launcher_mod_feature_concealed(prov, &f), c.concealed)
        << c.have_provider << c.conceal << c.hidden << c.enabled;
    EXPECT_EQ(launcher_mod_feature_listed(prov, &f), c.listed) << c.have_provider << c.conceal << c.hidden << c.enabled;
  }
  FakeProvider p = make({}, true);
  EXPECT_EQ(launcher_mod_feature_listed(&p.table, nullptr), 0);
  EXPECT_EQ(launcher_mod_feature_concealed(&p.table, nullptr), 0);
}

TEST(ModVisibility, PackagesAndCounts) {
  // Package "diag" has only hidden features; "main" one visible and one
  // hidden disabled; row 4 cannot be fetched.
  FakeProvider p = make({{"diag", true, true}, {"main", false, false}, {"diag", true, false},
                         {"main", true, false}, {nullptr, false, false}},
                        true);
  p.table.user = &p;
  EXPECT_EQ(launcher_mod_package_listed(&p.table, "diag"), 0);
  EXPECT_EQ(launcher_mod_package_listed(&p.table, "main"), 1);
  EXPECT_EQ(launcher_mod_package_listed(&p.table, "Main"), 1);  // no features of its own: listed
  EXPECT_EQ(launcher_mod_package_listed(&p.table, nullptr), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 1);  // the concealed rows are not counted

  // One visible feature lists the package again.
  p.rows.push_back({"diag", false, false});
  EXPECT_EQ(launcher_mod_package_listed(&p.table, "diag"), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 2);

  // Without the conceal flag, hidden features count when enabled.
  p.table.flags.conceal_hidden = 0;
  EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 3);
  p.rows.pop_back();
  EXPECT_EQ(launcher_mod_package_listed(&p.table, "diag"), 1);  // nothing is concealed

  // A count of 0 or less lists every package and counts nothing.
  p.table.flags.conceal_hidden = 1;
  for (int n : {0, -3}) {
    p.override_count = true;
    p.count = n;
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "diag"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 0);
  }
  p.override_count = false;
  // Missing slots or no provider: every package listed, nothing counted.
  RecompLauncherCModProvider no_getter = p.table;
  no_getter.feature_get = nullptr;
  EXPECT_EQ(launcher_mod_package_listed(&no_getter, "diag"), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(&no_getter), 0);
  RecompLauncherCModProvider no_count = p.table;
  no_count.feature_count = nullptr;
  EXPECT_EQ(launcher_mod_listed_feature_count(&no_count), 0);
  EXPECT_EQ(launcher_mod_package_listed(nullptr, "diag"), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
}

// A provider that fills the package id to its last byte with no terminator
// (the record's next field, the version, follows it directly in memory).
int unterminated_feature_get(void *, int index, RecompLauncherCModFeature *out) {
  if (index != 0) return 0;
  memset(out->package_id, 'p', sizeof out->package_id);
  snprintf(out->version, sizeof out->version, "1.0");
  out->hidden = 1;
  return 1;
}

TEST(ModVisibility, UnterminatedPackageIdIsCutToCapacity) {
  FakeProvider p = make({}, true);
  p.override_count = true;
  p.count = 1;
  p.table.user = &p;
  p.table.feature_get = unterminated_feature_get;
  // Read as its first 95 bytes, like every model text: that package has only
  // a hidden feature, so it is concealed; the full 96 bytes name no package.
  const std::string cut(sizeof(RecompLauncherCModFeature{}.package_id) - 1, 'p');
  EXPECT_EQ(launcher_mod_package_listed(&p.table, cut.c_str()), 0);
  EXPECT_EQ(launcher_mod_package_listed(&p.table, (cut + "p").c_str()), 1);
  EXPECT_EQ(launcher_mod_package_listed(&p.table, (cut + "p1.0").c_str()), 1);
  EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 0);
}

}  // namespace

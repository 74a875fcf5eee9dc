// The launcher's mod provider over a catalog of fake packages: every one of
// its 36 slots, the records it fills (texts cut to their capacity), and the
// null table before the runtime has initialised.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "mods_fixture.h"
#include "runtime/tier2_capture.h"

using namespace Tarvex;

namespace {

std::string with_name(std::string manifest, const std::string &name) {
  const std::string from = "name = \"Demo\"\n";
  return manifest.replace(manifest.find(from), from.size(), "name = \"" + name + "\"\n");
}

class Provider : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    const std::string a_extra =
        "[[feature]]\nid = \"music\"\nname = \"Music\"\ndescription = \"New tunes\"\ngroup = \"Sound\"\n"
        "default_enabled = true\n"
        "[[option]]\nfeature = \"music\"\nid = \"vol\"\nlabel = \"Volume\"\ntype = \"integer\"\ndefault = 3\nmin = 1\nmax = 9\nstep = 2\n"
        "[[option]]\nfeature = \"music\"\nid = \"mix\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"b\"\n"
        "[[option.choice]]\nvalue = \"a\"\nlabel = \"Alpha\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"Beta\"\n"
        "[[external_rom]]\nfeature = \"music\"\nid = \"base\"\nlabel = \"Base ROM\"\nrequired = false\nnormalized_sha256 = \"" +
        std::string(64, 'a') + "\"\n";
    // a.pack 1.9: package texts before the target, its own feature in place
    // of the head's.
    std::string head = with_name(manifest_head("a.pack", "1.9"), std::string(200, 'N'));
    head = head.substr(0, head.find("[[feature]]"));
    head.insert(head.find("[[target]]"), "author = \"Ann\"\ndescription = \"Music swap\"\nlicense = \"MIT\"\n");
    mods.add("a.pack", "1.9", head + a_extra);
    mods.add("a.pack", "1.10", manifest_head("a.pack", "1.10"));
    mods.add("b.pack", "1.0", manifest_head("b.pack", "1.0") + "default_enabled = true\n" +
                                  "[[plugin]]\nfeature = \"music\"\nid = \"provider.absent\"\n"
                                  "[[feature]]\nid = \"art\"\nname = \"Art\"\n");
    Runtime &rt = state();
    rt.root = mods.root();
    rt.game_id = kGameId;
    rt.rom_sha256 = target_sha256();
    std::string error;
    ASSERT_TRUE(scan(rt, &error)) << error;
    rt.initialized = true;
    for (const LoadFailure &f : rt.load_failures)
      ADD_FAILURE() << f.manifest_path << ": " << f.message;
    refresh_validation();
    p = mod_runtime_launcher_provider();
  }
  void TearDown() override { state() = Runtime{}; }
  ModsRoot mods;
  const RecompLauncherCModProvider *p = nullptr;
};

TEST(ProviderEntry, NullUntilTheRuntimeHasInitialised) {
  state() = Runtime{};
  EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
  EXPECT_NE(mod_runtime_launcher_provider(), nullptr);
  state().initialized = true;
  EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), mod_runtime_launcher_provider());
  state() = Runtime{};
}

TEST_F(Provider, TheTableLayout) {
  // Slots this runtime leaves empty, the two texts and the flags.
  EXPECT_EQ(p->user, nullptr);
  EXPECT_EQ(p->netplay_match, nullptr);
  EXPECT_NE(p->load_problem_count, nullptr);
  EXPECT_NE(p->load_problem_get, nullptr);
  EXPECT_EQ(p->commit_status, nullptr);
  EXPECT_EQ(p->commit_generation, nullptr);
  for (void *u : p->unused)
    EXPECT_EQ(u, nullptr);
  EXPECT_STREQ(p->archive_extension, ".tarvexmod");
  EXPECT_STREQ(p->archive_filter_label, "Tarvex mod package (.tarvexmod)");
  EXPECT_EQ(p->flags.conceal_hidden, 0);
  EXPECT_EQ(p->flags.async_commit, 0);
  // The slot order, by offset.
  EXPECT_EQ(offsetof(RecompLauncherCModProvider, error), 13 * sizeof(void *));
  EXPECT_EQ(offsetof(RecompLauncherCModProvider, archive_extension), 22 * sizeof(void *));
  EXPECT_EQ(offsetof(RecompLauncherCModProvider, load_problem_count), 28 * sizeof(void *));
  EXPECT_EQ(offsetof(RecompLauncherCModProvider, flags), 30 * sizeof(void *));
  EXPECT_EQ(offsetof(RecompLauncherCModProvider, unused), 33 * sizeof(void *));
}

TEST_F(Provider, PackagesAndVersions) {
  // The built-in package is left out while its toggle is not exposed.
  ASSERT_EQ(p->package_count(nullptr), 2);
  RecompLauncherCModPackage pkg;
  memset(&pkg, 0x55, sizeof pkg);
  ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
  EXPECT_STREQ(pkg.id, "a.pack");
  EXPECT_STREQ(pkg.version, "1.9");  // no selection: the greater text
  EXPECT_EQ(strlen(pkg.display_name), 127u);
  EXPECT_EQ(std::string(pkg.display_name), std::string(127, 'N'));
  EXPECT_STREQ(pkg.author, "Ann");
  EXPECT_STREQ(pkg.description, "Music swap");
  EXPECT_STREQ(pkg.license, "MIT");
  EXPECT_STREQ(pkg.status, "Enabled");
  EXPECT_EQ(pkg.enabled, 1);
  EXPECT_EQ(pkg.option_count, 2);
  EXPECT_EQ(pkg.removable, 1);
  EXPECT_EQ(pkg.needs_attention, 0);
  EXPECT_EQ(pkg.author_link_count, 0);
  EXPECT_STREQ(pkg.source_url, "");
  ASSERT_EQ(p->package_get(nullptr, 1, &pkg), 1);
  EXPECT_STREQ(pkg.id, "b.pack");
  EXPECT_STREQ(pkg.status, "Needs attention");  // the missing plug-in
  EXPECT_EQ(pkg.needs_attention, 1);
  RecompLauncherCModPackage kept;
  memset(&kept, 0x33, sizeof kept);
  EXPECT_EQ(p->package_get(nullptr, 2, &kept), 0);
  EXPECT_EQ(p->package_get(nullptr, -1, &kept), 0);
  EXPECT_EQ(p->package_get(nullptr, 0, nullptr), 0);
  EXPECT_EQ((unsigned char)kept.id[0], 0x33);  // left as it was

  EXPECT_EQ(p->version_count(nullptr, "a.pack"), 2);
  EXPECT_EQ(p->version_count(nullptr, "nope"), 0);
  EXPECT_EQ(p->version_count(nullptr, nullptr), 0);
  RecompLauncherCModVersion v;
  ASSERT_EQ(p->version_get(nullptr, "a.pack", 0, &v), 1);
  EXPECT_STREQ(v.version, "1.10");  // byte-wise order lists it first
  EXPECT_EQ(v.selected, 0);
  EXPECT_EQ(v.removable, 1);
  ASSERT_EQ(p->version_get(nullptr, "a.pack", 1, &v), 1);
  EXPECT_STREQ(v.version, "1.9");
  EXPECT_EQ(v.selected, 1);
  EXPECT_EQ(v.removable, 0);  // its feature is enabled
  state().selections["a.pack"].features["music"].enabled = false;
  state().selections["a.pack"].features["music"].explicit_choice = true;
  ASSERT_EQ(p->version_get(nullptr, "a.pack", 1, &v), 1);
  EXPECT_EQ(v.removable, 1);
  EXPECT_EQ(p->version_get(nullptr, "a.pack", 2, &v), 0);

  // No package-level options here, even for valid ids.
  RecompLauncherCModOption o;
  RecompLauncherCModChoice c;
  EXPECT_EQ(p->option_get(nullptr, "a.pack", 0, &o), 0);
  EXPECT_EQ(p->choice_get(nullptr, "a.pack", "mix", 0, &c), 0);
  EXPECT_NE(p->error(nullptr), nullptr);
  EXPECT_STREQ(p->error(nullptr), "");
}

TEST_F(Provider, FeaturesOptionsChoicesFindingsAndResources) {
  // a/music, b/music, b/art and the built-in package's feature.
  ASSERT_EQ(p->feature_count(nullptr), 4);
  RecompLauncherCModFeature f;
  ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
  EXPECT_STREQ(f.id, "music");
  EXPECT_STREQ(f.package_id, "a.pack");
  EXPECT_STREQ(f.version, "1.9");
  EXPECT_STREQ(f.display_name, "Music");
  EXPECT_STREQ(f.description, "New tunes");
  EXPECT_STREQ(f.group, "Sound");
  EXPECT_STREQ(f.status, "Enabled");
  EXPECT_EQ(f.enabled, 1);
  EXPECT_EQ(f.option_count, 2);
  EXPECT_EQ(f.hidden, 0);
  ASSERT_EQ(p->feature_get(nullptr, 1, &f), 1);
  EXPECT_STREQ(f.package_id, "b.pack");
  EXPECT_STREQ(f.id, "music");
  EXPECT_STREQ(f.status, "Needs attention");  // its plug-in is missing
  EXPECT_EQ(f.needs_attention, 1);
  ASSERT_EQ(p->feature_get(nullptr, 2, &f), 1);
  EXPECT_STREQ(f.package_id, "b.pack");
  EXPECT_STREQ(f.id, "art");
  EXPECT_STREQ(f.status, "Disabled");  // the package's finding names the other feature
  EXPECT_EQ(f.needs_attention, 0);
  ASSERT_EQ(p->feature_get(nullptr, 3, &f), 1);
  EXPECT_STREQ(f.package_id, kBuiltinPackageId);
  EXPECT_EQ(f.hidden, tier2_capture_exposed() ? 0 : 1);
  EXPECT_EQ(std::string(f.status).find(f.enabled ? "Capturing (" : "Disabled ("), 0u) << f.status;
  EXPECT_EQ(p->feature_get(nullptr, 4, &f), 0);

  RecompLauncherCModOption o;
  ASSERT_EQ(p->feature_option_get(nullptr, "a.pack", "music", 0, &o), 1);
  EXPECT_STREQ(o.id, "vol");
  EXPECT_STREQ(o.label, "Volume");
  EXPECT_STREQ(o.value, "3");
  EXPECT_STREQ(o.default_value, "3");
  EXPECT_EQ(o.type, 2u);
  EXPECT_EQ(o.minimum, 1);
  EXPECT_EQ(o.maximum, 9);
  EXPECT_EQ(o.step, 2);
  state().selections["a.pack"].features["music"].values["vol"] = "7";
  ASSERT_EQ(p->feature_option_get(nullptr, "a.pack", "music", 0, &o), 1);
  EXPECT_STREQ(o.value, "7");
  ASSERT_EQ(p->feature_option_get(nullptr, "a.pack", "music", 1, &o), 1);
  EXPECT_STREQ(o.id, "mix");
  EXPECT_EQ(o.type, 1u);
  EXPECT_EQ(o.choice_count, 2);
  EXPECT_EQ(p->feature_option_get(nullptr, "a.pack", "music", 2, &o), 0);
  EXPECT_EQ(p->feature_option_get(nullptr, "a.pack", "nope", 0, &o), 0);
  RecompLauncherCModChoice c;
  ASSERT_EQ(p->feature_choice_get(nullptr, "a.pack", "music", "mix", 1, &c), 1);
  EXPECT_STREQ(c.value, "b");
  EXPECT_STREQ(c.label, "Beta");
  EXPECT_EQ(p->feature_choice_get(nullptr, "a.pack", "music", "mix", 2, &c), 0);
  EXPECT_EQ(p->feature_choice_get(nullptr, "a.pack", "music", "vol", 0, &c), 0);

  ASSERT_EQ(p->diagnostic_count(nullptr, "b.pack", "music"), 1);
  EXPECT_EQ(p->diagnostic_count(nullptr, "b.pack", "art"), 0);
  RecompLauncherCModDiagnostic d;
  ASSERT_EQ(p->diagnostic_get(nullptr, "b.pack", "music", 0, &d), 1);
  EXPECT_EQ(d.kind, 2u);
  EXPECT_STREQ(d.key, "plugin:provider.absent");
  EXPECT_STREQ(d.message, "The executable does not provide this trusted plugin.");
  EXPECT_STREQ(d.related_package, "");
  EXPECT_EQ(p->diagnostic_get(nullptr, "b.pack", "music", 1, &d), 0);

  ASSERT_EQ(p->feature_resource_count(nullptr, "a.pack", "music"), 1);
  EXPECT_EQ(p->feature_resource_count(nullptr, "b.pack", "music"), 0);
  RecompLauncherCModResource r;
  ASSERT_EQ(p->feature_resource_get(nullptr, "a.pack", "music", 0, &r), 1);
  EXPECT_STREQ(r.id, "base");
  EXPECT_STREQ(r.label, "Base ROM");
  EXPECT_STREQ(r.path, "");
  EXPECT_STREQ(r.status, "Not selected");
  EXPECT_EQ(r.required, 0);
  EXPECT_EQ(r.valid, 1);  // an optional file may stay unchosen
  EXPECT_EQ(p->feature_resource_get(nullptr, "a.pack", "music", 1, &r), 0);
  EXPECT_EQ(p->feature_resource_get(nullptr, nullptr, "music", 0, &r), 0);
}

// A package whose manifest cannot be read is left out of the catalog and
// listed among the packages that could not be loaded, from the latest scan:
// the one at start-up and the rescans after a removal (or an install).
TEST(ProviderLoadProblems, ListedFromTheLatestScan) {
  state() = Runtime{};
  ModsRoot mods;
  mods.add("good.pack", "1.0", manifest_head("good.pack", "1.0"));
  mods.add("good.pack", "2.0", manifest_head("good.pack", "2.0"));
  mods.add("bad.pack", "1.0", "this is not a manifest\n");
  std::string error;
  ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
  const RecompLauncherCModProvider *p = snes_mod_runtime_launcher_provider_c();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->package_count(nullptr), 1);
  ASSERT_EQ(p->load_problem_count(nullptr), 1);
  RecompLauncherCModDiagnostic d;
  memset(&d, 0x55, sizeof d);
  ASSERT_EQ(p->load_problem_get(nullptr, 0, &d), 1);
  EXPECT_EQ(d.kind, 2u);
  const std::string bad_manifest = mods.root() + "/packages/bad.pack/1.0/manifest.toml";
  EXPECT_EQ(std::string(d.key), bad_manifest);
  EXPECT_EQ(std::string(d.message), state().load_failures[0].message);
  EXPECT_NE(d.message[0], 0);
  EXPECT_STREQ(d.related_package, "");
  EXPECT_STREQ(d.related_feature, "");
  // Past the end, a negative index or no record: 0, the record untouched.
  RecompLauncherCModDiagnostic kept;
  memset(&kept, 0x33, sizeof kept);
  RecompLauncherCModDiagnostic probe = kept;
  EXPECT_EQ(p->load_problem_get(nullptr, 1, &probe), 0);
  EXPECT_EQ(p->load_problem_get(nullptr, -1, &probe), 0);
  EXPECT_EQ(memcmp(&probe, &kept, sizeof kept), 0);
  EXPECT_EQ(p->load_problem_get(nullptr, 0, nullptr), 0);

  // The broken package is mended and another one breaks; the rescan after a
  // removal reports what it found.
  mods.add("bad.pack", "1.0", manifest_head("bad.pack", "1.0"));
  mods.add("worse.pack", "1.0", manifest_head("other.pack", "1.0"));  // its folder names another id
  ASSERT_EQ(p->select(nullptr, "good.pack", "2.0"), 1);
  ASSERT_EQ(p->remove(nullptr, "good.pack", "1.0"), 1) << p->error(nullptr);
  EXPECT_EQ(p->package_count(nullptr), 2);
  ASSERT_EQ(p->load_problem_count(nullptr), 1);
  ASSERT_EQ(p->load_problem_get(nullptr, 0, &d), 1);
  EXPECT_EQ(std::string(d.key), mods.root() + "/packages/worse.pack/1.0/manifest.toml");
  EXPECT_NE(std::string(d.message).find("package directory does not match manifest"), std::string::npos) << d.message;
  state() = Runtime{};
}

}  // namespace

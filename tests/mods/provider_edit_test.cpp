// The launcher provider's edit slots: install through the archive reader,
// remove, enable, select, options, resource paths and commit, with their
// refusal texts, through the provider table itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "mods/mod_archive.h"
#include "mods/mod_provider.h"
#include "mods_fixture.h"
#include "zip_builder.h"

using namespace Tarvex;
namespace fs = std::filesystem;

namespace {

const std::string kBool =
    "default_enabled = true\n"
    "[[option]]\nfeature = \"music\"\nid = \"loud\"\nlabel = \"Loud\"\ntype = \"boolean\"\ndefault = false\n"
    "[[resource]]\nfeature = \"music\"\nid = \"base\"\nlabel = \"Base\"\nrequired = false\nshared_key = \"base.rom\"\n"
    "[[resource]]\nfeature = \"music\"\nid = \"own\"\nlabel = \"Own\"\nrequired = false\n"
    "[[feature]]\nid = \"art\"\nname = \"Art\"\ndefault_enabled = true\n";

class ProviderEdit : public testing::Test {
 protected:
  void SetUp() override {
    state() = Runtime{};
    mods.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + kBool);
    mods.add("a.pack", "2.0", manifest_head("a.pack", "2.0") + kBool);
    mods.add("b.pack", "1.0",
             manifest_head("b.pack", "1.0") + "default_enabled = true\n[[plugin]]\nfeature = \"music\"\nid = \"edit.tick\"\n" +
                 "[[resource]]\nfeature = \"music\"\nid = \"rom\"\nlabel = \"Rom\"\nrequired = false\nshared_key = \"base.rom\"\n");
    mods.add("c.pack", "1.0", manifest_head("c.pack", "1.0") + "[[plugin]]\nfeature = \"music\"\nid = \"edit.tick\"\n");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(mods.root(), kGameId, target_sha256(), &error)) << error;
    p = mod_runtime_launcher_provider();
  }
  void TearDown() override { state() = Runtime{}; }
  std::string err() { return p->error(nullptr); }
  bool on(const char *pkg, const char *feat) { return snes_mod_runtime_feature_enabled_c(pkg, feat) == 1; }
  std::string archive(const std::string &id, const std::string &version) {
    RawArchive a{{deflated_entry("manifest.toml", bytes_of(manifest_head(id, version)))}};
    return mods.file(id + "-" + version + ".tarvexmod", build_zip(a));
  }
  ModsRoot mods;
  const RecompLauncherCModProvider *p = nullptr;
};

TEST_F(ProviderEdit, InstallTwiceAndTheNewVersionIsUsed) {
  state().last_error = "old";
  ASSERT_EQ(p->install(nullptr, archive("a.pack", "3.0").c_str()), 1) << err();
  EXPECT_EQ(err(), "");
  EXPECT_EQ(selected_package(state(), "a.pack")->version, "3.0");
  ASSERT_EQ(p->select(nullptr, "a.pack", "1.0"), 1);
  const std::string path = archive("a.pack", "3.0");
  EXPECT_EQ(p->install(nullptr, path.c_str()), 0);
  EXPECT_EQ(err(), "a.pack 3.0 is already installed");
  EXPECT_EQ(selected_package(state(), "a.pack")->version, "1.0");
  EXPECT_TRUE(fs::exists(mods.root() + "/packages/a.pack/3.0/manifest.toml"));
  EXPECT_EQ(p->install(nullptr, mods.file("x.zip", {1, 2, 3}).c_str()), 0);
  EXPECT_EQ(err(), "SNES mod archives must use the .tarvexmod extension");
  state().last_error = "kept";
  EXPECT_EQ(p->install(nullptr, nullptr), 0);
  EXPECT_EQ(err(), "kept");
}

TEST_F(ProviderEdit, Remove) {
  ASSERT_EQ(p->select(nullptr, "a.pack", "2.0"), 1);
  EXPECT_EQ(p->remove(nullptr, "a.pack", "2.0"), 0);
  EXPECT_EQ(err(), "Disable this package's features before removing it.");
  ASSERT_EQ(p->remove(nullptr, "a.pack", "1.0"), 1) << err();
  EXPECT_FALSE(fs::exists(mods.root() + "/packages/a.pack/1.0"));
  EXPECT_TRUE(fs::is_directory(mods.root() + "/packages/a.pack"));
  for (auto [pkg, ver] : {std::pair<const char *, const char *>{"", "1.0"}, {"a.pack", ""}, {"ghost", "1.0"},
                          {"a.pack", "1.0"}, {"a.pack", "../../b.pack/1.0"}}) {
    state().last_error.clear();
    EXPECT_EQ(p->remove(nullptr, pkg, ver), 0) << pkg << " " << ver;
    EXPECT_EQ(err(), "Cannot remove package version.");
  }
  EXPECT_TRUE(fs::exists(mods.root() + "/packages/b.pack/1.0"));
  state().last_error = "kept";
  EXPECT_EQ(p->remove(nullptr, kBuiltinPackageId, kBuiltinPackageVersion), 0);
  EXPECT_EQ(p->remove(nullptr, nullptr, "1.0"), 0);
  EXPECT_EQ(err(), "kept");
  // Its features off, the selected version goes too; the selection keeps
  // naming it and reads fall back to what remains.
  ASSERT_EQ(p->enable(nullptr, "a.pack", 0), 1);
  ASSERT_EQ(p->remove(nullptr, "a.pack", "2.0"), 1) << err();
  EXPECT_EQ(state().selections["a.pack"].version, "2.0");
  EXPECT_EQ(selected_package(state(), "a.pack"), nullptr);
}

TEST_F(ProviderEdit, EnableAndSelect) {
  ASSERT_TRUE(on("a.pack", "music"));
  ASSERT_EQ(p->enable(nullptr, "a.pack", 0), 1);
  EXPECT_FALSE(on("a.pack", "music"));
  EXPECT_FALSE(on("a.pack", "art"));
  EXPECT_TRUE(state().selections["a.pack"].features["art"].explicit_choice);
  ASSERT_EQ(p->select(nullptr, "a.pack", "1.0"), 1);
  EXPECT_FALSE(on("a.pack", "music")) << "the same feature ids stay off after a version switch";
  EXPECT_EQ(p->select(nullptr, "a.pack", "9.0"), 0);
  EXPECT_EQ(err(), "Unknown package version.");
  EXPECT_EQ(p->select(nullptr, "ghost", "1.0"), 0);
  EXPECT_EQ(p->enable(nullptr, "ghost", 1), 0);
  // A feature that names the same plug-in switches the other one off.
  ASSERT_TRUE(on("b.pack", "music"));
  ASSERT_EQ(p->feature_enable(nullptr, "c.pack", "music", 1), 1);
  EXPECT_FALSE(on("b.pack", "music"));
  ASSERT_EQ(p->enable(nullptr, "b.pack", 1), 1);
  EXPECT_FALSE(on("c.pack", "music"));
  EXPECT_EQ(p->feature_enable(nullptr, "c.pack", "ghost", 1), 0);
  EXPECT_EQ(err(), "");
}

TEST_F(ProviderEdit, OptionsAndResources) {
  EXPECT_EQ(p->feature_set_option(nullptr, "a.pack", "music", "loud", "yes"), 0);
  EXPECT_EQ(err(), "Loud must be true or false");
  EXPECT_EQ(state().selections["a.pack"].features["music"].values.count("loud"), 0u);
  ASSERT_EQ(p->feature_set_option(nullptr, "a.pack", "music", "loud", "true"), 1);
  EXPECT_EQ(err(), "");
  EXPECT_EQ(state().selections["a.pack"].features["music"].values["loud"], "true");
  EXPECT_EQ(p->feature_set_option(nullptr, "a.pack", "music", "ghost", "true"), 0);
  EXPECT_EQ(p->set_option(nullptr, "a.pack", "loud", "true"), 0);
  EXPECT_EQ(err(), "Package-level options are not used; edit the feature.");
  EXPECT_EQ(p->set_option(nullptr, nullptr, nullptr, nullptr), 0);
  // A shared key shows the same path in every feature that shares it.
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.pack", "music", "base", "/roms/base.sfc"), 1);
  char path[64];
  ASSERT_EQ(snes_mod_runtime_resource_path_c("b.pack", "music", "rom", path, sizeof path), 1);
  EXPECT_STREQ(path, "/roms/base.sfc");
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.pack", "music", "own", "/x/own.bin"), 1);
  EXPECT_EQ(state().selections["a.pack"].features["music"].resources["own"], "/x/own.bin");
  EXPECT_EQ(p->feature_resource_set_path(nullptr, "a.pack", "music", "ghost", "/x"), 0);
  EXPECT_EQ(err(), "");
}

TEST_F(ProviderEdit, Commit) {
  // The plug-in both name is not in this executable: a conflict until off.
  EXPECT_EQ(p->commit(nullptr, nullptr), 0);
  EXPECT_EQ(err(), "Resolve the highlighted mod conflicts before Play.");
  ASSERT_EQ(p->enable(nullptr, "b.pack", 0), 1);
  ASSERT_EQ(p->commit(nullptr, nullptr), 1) << err();
  EXPECT_EQ(err(), "");
  EXPECT_NE(read_text_file(mods.root() + "/state.toml").find("package_id = \"b.pack\"\nid = \"music\"\nenabled = false"),
            std::string::npos);
  EXPECT_EQ(p->commit(nullptr, (mods.dir.path + "/none.sfc").c_str()), 0);
  EXPECT_EQ(err(), "cannot open " + mods.dir.path + "/none.sfc");
}

}  // namespace

// The catalog scan of a mods root, the selection queries and validation's
// findings (target, required files, plug-ins), with the ROM digest that
// leaves a copier header out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "mods/mod_runtime.h"
#include "mods_fixture.h"
#include "runtime/tier2_capture.h"

using namespace Tarvex;

namespace {

// The bodies are empty because no test calls them. What matters is that the two functions have
// different addresses, so ValidationFindings can compare the activate pointer of a plan entry with
// the function that was registered.
void tick_plugin() {}
void other_plugin() {}

// A fresh runtime bound to the root, scanned, with empty selections.
Runtime &fresh(const ModsRoot &mods, const std::string &sha256 = target_sha256()) {
  // The shared runtime is used, not a local one, because the functions ending in _c take no
  // Runtime argument. They answer from state(), so a change made through rt is visible to them.
  Runtime &rt = state();
  // Assigning a new Runtime drops packages, selections, shared paths and load failures in one
  // step. References into the old maps must not be used after this.
  rt = Runtime{};
  rt.root = mods.root();
  rt.game_id = kGameId;
  rt.rom_sha256 = sha256;
  std::string error;
  // This has to be EXPECT_TRUE: a gtest ASSERT macro returns without a value, which does not
  // compile in a function that returns a reference.
  EXPECT_TRUE(scan(rt, &error)) << error;
  // scan() is called directly here and not through mod_runtime_initialize, so the flag is set by
  // hand. The _c queries refuse to answer while it is false, as the end of
  // QueriesCreateTheirDefaults shows.
  rt.initialized = true;
  return rt;
}

// gtest builds a new fixture object for each test, so the tests get their own ModsRoot. The
// runtime outlives the fixture, which is why it has to be cleared separately. TearDown runs before
// the members are destroyed, so the runtime is emptied while its mods root still exists.
class Catalog : public testing::Test {
 protected:
  void TearDown() override { state() = Runtime{}; }
  ModsRoot mods;
};

// One scan meets good packages, refused packages and entries that are not packages. Good ones are
// looked up in rt.packages, first by id and then by version; refused ones turn up in
// rt.load_failures under the path of their manifest. Entries that are not packages appear in
// neither.
TEST_F(Catalog, ScanListsSortedVersionsAndTheBuiltInPackage) {
  mods.add("b.pack", "2.0", manifest_head("b.pack", "2.0"));
  mods.add("a.pack", "1.9.0", manifest_head("a.pack", "1.9.0"));
  mods.add("a.pack", "1.10.0", manifest_head("a.pack", "1.10.0"));
  mods.add("a.pack", "1.2.0", manifest_head("a.pack", "1.2.0"));
  // The head alone would be accepted, as for the packages above, so the refusal can come only from
  // the unknown section appended to it.
  mods.add("bad.pack", "1.0", manifest_head("bad.pack", "1.0") + "[[bogus]]\n");
  // The folder says 1.0 and the manifest says 1.1. Packages are found by folder but named by
  // manifest, so the two must agree.
  mods.add("moved.pack", "1.0", manifest_head("moved.pack", "1.1"));
  mods.add(kBuiltinPackageId, "1.0.0", manifest_head(kBuiltinPackageId, "1.0.0"));
  // A version folder without a manifest is passed over without a report, as are the two loose text
  // files. The failure count of 3 below depends on that.
  std::filesystem::create_directories(mods.root() + "/packages/empty.pack/1.0");
  write_text_file(mods.root() + "/packages/stray.txt", "x");
  write_text_file(mods.root() + "/packages/a.pack/notes.txt", "x");
  Runtime &rt = fresh(mods);

  std::vector<std::string> listed;
  for (const auto &id : rt.packages)
    for (const auto &version : id.second) listed.push_back(id.first + "@" + version.first);
  // Versions are ordered as text, not as numbers. "1.10.0", "1.2.0" and "1.9.0" first differ at
  // their third character, and '1' < '2' < '9', so 1.10.0 comes first and 1.9.0 last.
  EXPECT_EQ(listed, (std::vector<std::string>{"a.pack@1.10.0", "a.pack@1.2.0", "a.pack@1.9.0", "b.pack@2.0",
                                              "tarvex.diagnostics.coverage@1.0.0"}));
  // The package on disk used the reserved id and was refused, so what is found here must be the
  // engine's own entry. Its target carries the digest that fresh() gave the runtime.
  const Package &builtin = rt.packages[kBuiltinPackageId]["1.0.0"];
  EXPECT_TRUE(builtin.builtin);
  EXPECT_EQ(builtin.name, "Developer diagnostics");
  ASSERT_EQ(builtin.features.size(), 1u);
  EXPECT_EQ(builtin.features[0].name, "Coverage Capture");
  EXPECT_EQ(builtin.targets[0].rom_sha256, target_sha256());
  EXPECT_EQ(rt.packages["a.pack"]["1.9.0"].root, std::filesystem::path(mods.root() + "/packages/a.pack/1.9.0"));

  // The bad ones are left out and reported, each with its reason.
  std::map<std::string, std::string> failures;
  // Keying the failures by path makes the checks independent of the order in which the directory
  // was read.
  for (const LoadFailure &f : rt.load_failures) failures[f.manifest_path] = f.message;
  const std::string p = mods.root() + "/packages/";
  // The count has to be checked before the lookups below, because operator[] on a std::map adds an
  // empty entry for a key it does not find.
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[p + "bad.pack/1.0/manifest.toml"], "unsupported manifest section [[bogus]]");
  EXPECT_EQ(failures[p + "moved.pack/1.0/manifest.toml"],
            "package directory does not match manifest: " + p + "moved.pack/1.0/manifest.toml");
  EXPECT_EQ(failures[p + "tarvex.diagnostics.coverage/1.0.0/manifest.toml"],
            "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");

  // The byte-wise greatest version is the default choice; a chosen one that
  // is installed wins, one that is not falls back and is kept.
  EXPECT_EQ(selected_package(rt, "a.pack")->version, "1.9.0");
  // selected_package works from the selection at the time of each call, so a changed version takes
  // effect without another scan.
  rt.selections["a.pack"].version = "1.2.0";
  EXPECT_EQ(selected_package(rt, "a.pack")->version, "1.2.0");
  rt.selections["a.pack"].version = "3.0";
  EXPECT_EQ(selected_package(rt, "a.pack")->version, "1.9.0");
  EXPECT_EQ(rt.selections["a.pack"].version, "3.0");
  // An id that is not in the catalog gives a null pointer, so a caller with an id from outside
  // must test the result before using it.
  EXPECT_EQ(selected_package(rt, "none"), nullptr);
}

// Entries whose type cannot be read (links that loop) beside special files
// (named pipes), under packages/, in an id folder and as a manifest: each
// costs only itself. The loops are reported under their own paths, the
// pipes skipped like any other file, and every good package is listed.
TEST_F(Catalog, OddEntriesCostOnlyThemselves) {
  mods.add("good.pack", "1.0", manifest_head("good.pack", "1.0"));
  mods.add("also.pack", "2.0", manifest_head("also.pack", "2.0"));
  const std::string p = mods.root() + "/packages/";
  std::filesystem::create_directories(p + "looped.pack/1.0");
  // The link's target is its own path, so following it fails with "too many symbolic links" and
  // its type cannot be found out. The next two links do the same inside an id folder and in place
  // of a manifest.
  std::filesystem::create_directory_symlink(p + "loop", p + "loop");
  std::filesystem::create_directory_symlink(p + "good.pack/loop", p + "good.pack/loop");
  std::filesystem::create_symlink(p + "looped.pack/1.0/manifest.toml", p + "looped.pack/1.0/manifest.toml");
  // Opening a named pipe for reading waits until something opens it for writing. A scan that
  // opened entries before looking at their type would hang here.
  ASSERT_EQ(mkfifo((p + "pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((p + "good.pack/pipe").c_str(), 0644), 0);
  Runtime &rt = fresh(mods);
  std::vector<std::string> listed;
  for (const auto &id : rt.packages)
    for (const auto &version : id.second) listed.push_back(id.first + "@" + version.first);
  EXPECT_EQ(listed, (std::vector<std::string>{"also.pack@2.0", "good.pack@1.0", "tarvex.diagnostics.coverage@1.0.0"}));
  std::map<std::string, std::string> failures;
  for (const LoadFailure &f : rt.load_failures) failures[f.manifest_path] = f.message;
  // The expected text is taken from the standard library, because the wording of a system error
  // depends on the platform.
  const std::string loop_text = "cannot scan mods directory: " + std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
  // Comparing the whole map also proves that the pipes were not reported. One more entry would
  // fail the test as surely as a missing one.
  EXPECT_EQ(failures, (std::map<std::string, std::string>{{p + "loop", loop_text},
                                                          {p + "good.pack/loop", loop_text},
                                                          {p + "looped.pack/1.0/manifest.toml", loop_text}}));
}

TEST_F(Catalog, MissingRootIsCreatedAndHoldsOnlyTheBuiltIn) {
  Runtime &rt = fresh(mods);
  EXPECT_TRUE(std::filesystem::is_directory(mods.root() + "/packages"));
  // This must be an ASSERT, since begin() of an empty map may not be dereferenced on the next
  // line.
  ASSERT_EQ(rt.packages.size(), 1u);
  EXPECT_EQ(rt.packages.begin()->first, kBuiltinPackageId);
}

TEST_F(Catalog, UncreatableRootFailsTheScan) {
  // The root is a regular file, so no packages directory can be created below it, whatever rights
  // the process has.
  write_text_file(mods.dir.path + "/file", "x");
  Runtime rt;
  rt.root = mods.dir.path + "/file";
  std::string error;
  EXPECT_FALSE(scan(rt, &error));
  // rfind with start position 0 can match only at the start, so this tests the prefix. The
  // system's reason follows it and is printed but not compared.
  EXPECT_EQ(error.rfind("cannot create mods directory: ", 0), 0u) << error;
}

// The test follows an enabled flag, an option value and a resource path from their defaults to a
// chosen value, first through the C++ queries and then through the C ones. Both packages declare
// the same shared_key under different resource ids, r and r2.
TEST_F(Catalog, QueriesCreateTheirDefaults) {
  mods.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + "default_enabled = true\n" +
                                "[[option]]\nfeature = \"music\"\nid = \"vol\"\nlabel = \"V\"\ntype = \"integer\"\ndefault = 3\nmax = 9\n"
                                "[[resource]]\nfeature = \"music\"\nid = \"r\"\nlabel = \"R\"\nshared_key = \"shared.rom\"\n");
  mods.add("b.pack", "1.0", manifest_head("b.pack", "1.0") +
                                "[[resource]]\nfeature = \"music\"\nid = \"r2\"\nlabel = \"R\"\nshared_key = \"shared.rom\"\n");
  Runtime &rt = fresh(mods);
  const Package &a = *selected_package(rt, "a.pack");
  const Feature &music = a.features[0];
  EXPECT_TRUE(feature_enabled(rt, a, music));
  // count() is used because operator[] would itself create the entry whose existence is being
  // tested.
  ASSERT_EQ(rt.selections.count("a.pack"), 1u);
  EXPECT_EQ(rt.selections["a.pack"].version, "1.0");
  const FeatureSelection &sel = rt.selections["a.pack"].features["music"];
  EXPECT_TRUE(sel.enabled);
  // The feature is on through default_enabled and not by choice, and the selection records that
  // difference. The two fields are therefore changed together further down when the feature is
  // switched off.
  EXPECT_FALSE(sel.explicit_choice);
  // Option values travel as text: the integer default 3 comes back as "3", and a stored "6"
  // replaces it.
  EXPECT_EQ(option_value(rt, a, music, a.options[0]), "3");
  rt.selections["a.pack"].features["music"].values["vol"] = "6";
  EXPECT_EQ(option_value(rt, a, music, a.options[0]), "6");
  rt.selections["a.pack"].features["music"].enabled = false;
  rt.selections["a.pack"].features["music"].explicit_choice = true;
  EXPECT_FALSE(feature_enabled(rt, a, music));

  // Only the second package has a path for the shared key: the first finds
  // it, and the shared map remembers it.
  rt.selections["b.pack"].features["music"].resources["r2"] = "/roms/base.sfc";
  EXPECT_EQ(resource_path(rt, a, music, a.resources[0]), "/roms/base.sfc");
  EXPECT_EQ(rt.shared_resources["shared.rom"], "/roms/base.sfc");

  char buf[16];
  std::string path(10, 'p');
  // b.pack still holds /roms/base.sfc, yet the calls below return this new path. An entry in the
  // shared map therefore comes before a search through the packages.
  rt.shared_resources["shared.rom"] = path;
  // The path has 10 characters and needs 11 bytes with its terminator. A size of 10 gives 0 and an
  // empty string, and 11 gives the whole path: it is not cut short, because a shortened path would
  // name a different file.
  EXPECT_EQ(snes_mod_runtime_resource_path_c("a.pack", "music", "r", buf, 10), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(snes_mod_runtime_resource_path_c("a.pack", "music", "r", buf, 11), 1);
  EXPECT_EQ(std::string(buf), path);
  rt.selections["a.pack"].features["music"].values["vol"] = "12345";
  char small[4];
  // Unlike a path, an option value is cut to fit: four bytes hold "123" and the terminator of
  // "12345", and the call still returns 1. A caller cannot learn from the result that text was
  // lost.
  EXPECT_EQ(snes_mod_runtime_feature_option_value_c("a.pack", "music", "vol", small, sizeof small), 1);
  EXPECT_STREQ(small, "123");
  EXPECT_EQ(snes_mod_runtime_feature_option_value_c("a.pack", "music", "none", small, sizeof small), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.pack", nullptr), 0);
  rt.initialized = false;
  // The same query succeeded above with a size of 11, so the 0 comes from the cleared flag alone.
  EXPECT_EQ(snes_mod_runtime_resource_path_c("a.pack", "music", "r", buf, sizeof buf), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("b.pack", "music"), 0);
}

// The built-in package is listed, and its feature reported as on, according to the capture
// settings and not according to its selection. These settings are process-wide and are changed
// through tier2_capture_configure between the checks.
TEST_F(Catalog, BuiltInPackageFollowsTheCoverageCapture) {
  mods.add("a.pack", "1.0", manifest_head("a.pack", "1.0"));
  Runtime &rt = fresh(mods);
  // The list is computed anew on each call, so every check sees the capture settings of that
  // moment.
  auto visible = [&]() {
    std::vector<std::string> ids;
    for (const Package *p : visible_packages(rt)) ids.push_back(p->id);
    return ids;
  };
  const Package &builtin = *selected_package(rt, kBuiltinPackageId);
  tier2_capture_configure(0, 0, 0);  // off by launch, not exposed
  EXPECT_EQ(visible(), (std::vector<std::string>{"a.pack"}));
  EXPECT_FALSE(feature_enabled(rt, builtin, builtin.features[0]));
  tier2_capture_configure(1, 0, 0);
  EXPECT_EQ(visible(), (std::vector<std::string>{"a.pack", kBuiltinPackageId}));
  tier2_capture_configure(0, 0, 1);  // on by launch
  EXPECT_TRUE(feature_enabled(rt, builtin, builtin.features[0]));
  EXPECT_FALSE(rt.selections[kBuiltinPackageId].features["capture"].enabled);  // the selection itself stays off
  EXPECT_EQ(visible().size(), 2u);
  // The capture settings are not part of Runtime, so TearDown does not undo them. This call is
  // what keeps the launch setting above from reaching later tests.
  tier2_capture_configure(0, -1, -1);
}

// All three packages claim the plug-in id "tick", and a.pack is the one to keep. Only b.pack is
// on, through its manifest default. Switching it off must also set explicit_choice, since
// otherwise default_enabled would still apply.
TEST_F(Catalog, RivalsOfAPluginAreSwitchedOff) {
  mods.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + "[[plugin]]\nfeature = \"music\"\nid = \"tick\"\n");
  mods.add("b.pack", "1.0", manifest_head("b.pack", "1.0") + "default_enabled = true\n[[plugin]]\nfeature = \"music\"\nid = \"tick\"\n");
  mods.add("c.pack", "1.0", manifest_head("c.pack", "1.0") + "[[plugin]]\nfeature = \"music\"\nid = \"tick\"\n");
  Runtime &rt = fresh(mods);
  const Package &a = *selected_package(rt, "a.pack");
  deselect_plugin_rivals(rt, a, a.features[0]);
  EXPECT_FALSE(rt.selections["b.pack"].features["music"].enabled);
  EXPECT_TRUE(rt.selections["b.pack"].features["music"].explicit_choice);
  EXPECT_FALSE(rt.selections["c.pack"].features["music"].explicit_choice);  // already off: left alone
}

// A copier header is 512 bytes in front of the ROM data. The table holds the same ROM with and
// without one, then the edge sizes. A 512-byte file is all header, which leaves the digest of zero
// bytes, while 511 bytes are too few for a header and are hashed whole.
TEST_F(Catalog, RomDigestLeavesACopierHeaderOut) {
  const std::vector<uint8_t> rom = synthetic_rom(2, 1);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string digest;
  };
  const std::vector<uint8_t> b511(511, 3), b512(512, 3);
  for (const Case &c : std::vector<Case>{{rom, target_sha256()},
                                         {with_copier_header(rom), target_sha256()},
                                         {b512, sha256_hex({})},
                                         {b511, sha256_hex(b511)},
                                         {synthetic_rom(1, 5), sha256_hex(synthetic_rom(1, 5))}}) {
    std::string out;
    // The error pointer may be null; the checks after the loop pass a real one to read the
    // messages.
    ASSERT_TRUE(sha256_file(mods.file("rom.sfc", c.bytes), out, nullptr));
    EXPECT_EQ(out, c.digest) << c.bytes.size();
  }
  std::string out, error;
  // Failing to open and failing to read have messages of their own, so a missing file can be told
  // apart from one that exists but gives no data.
  EXPECT_FALSE(sha256_file(mods.dir.path + "/none.sfc", out, &error));
  EXPECT_EQ(error, "cannot open " + mods.dir.path + "/none.sfc");
  // A file that opens and then fails its read (this process's own memory
  // file, whose first page is never mapped) is one that cannot be read.
  EXPECT_FALSE(sha256_file("/proc/self/mem", out, &error));
  EXPECT_EQ(error, "cannot read /proc/self/mem");
}

TEST_F(Catalog, ResourceFileStatuses) {
  const std::string rom = mods.file("good.sfc", synthetic_rom(2, 1));
  const std::string headed = mods.file("headed.smc", with_copier_header(synthetic_rom(2, 1)));
  const std::string wrong = mods.file("wrong.sfc", synthetic_rom(2, 9));
  std::filesystem::create_directories(mods.dir.path + "/folder");
  // A Resource is a required file unless told otherwise, as the first row of the table shows. The
  // other resources are copies with one or two fields changed, so a different status can be traced
  // to those fields.
  Resource file;
  file.label = "ROM";
  Resource folder = file;
  folder.format = "folder";
  Resource optional = file;
  optional.required = false;
  Resource sized = file;
  sized.size = 5;
  Resource sha1 = file;
  // This digest is made up, yet the row expects success: the SHA-1 is not compared here, and the
  // status leaves that check to the launch.
  sha1.normalized_sha1 = std::string(40, 'a');
  Resource hashed = file;
  hashed.normalized_sha256 = target_sha256();
  Resource hashed_folder = folder;
  hashed_folder.normalized_sha256 = target_sha256();
  struct Case {
    // The pointers refer to the local resources above, which have to outlive the table.
    const Resource *resource;
    std::string path;
    bool ok;
    const char *status;
  };
  // An empty path is judged first, by required and by format. A chosen path must then exist as the
  // right kind, a file or a folder, and after that its size and SHA-256 are compared where the
  // resource gives them. The headed copy passes because the digest leaves its header out.
  for (const Case &c : std::vector<Case>{{&file, "", false, "Required: select a file"},
                                         {&folder, "", false, "Required: select a folder"},
                                         {&optional, "", true, "Not selected"},
                                         {&folder, rom, false, "Folder not found"},
                                         {&file, mods.dir.path + "/folder", false, "File not found"},
                                         {&sized, rom, false, "File size does not match"},
                                         {&file, rom, true, "Selected"},
                                         {&folder, mods.dir.path + "/folder", true, "Selected"},
                                         {&sha1, rom, true, "Selected; identity verified at launch"},
                                         {&hashed, rom, true, "ROM verified"},
                                         {&hashed, headed, true, "ROM verified"},
                                         {&hashed, wrong, false, "Wrong ROM: select the original supported version"},
                                         {&hashed_folder, mods.dir.path + "/folder", false, "ROM size is invalid"}}) {
    std::string status;
    EXPECT_EQ(validate_resource_file(*c.resource, c.path, &status), c.ok) << c.status;
    EXPECT_EQ(status, c.status);
  }
  // The memo answers an untouched file; a rewritten one is hashed again.
  write_file_bytes(wrong, synthetic_rom(2, 1));
  // The loop has already had this path judged wrong. The rewrite may fall into the same timestamp
  // tick as the first write, so the time is moved on by five seconds to make the change visible to
  // the memo.
  std::filesystem::last_write_time(wrong, std::filesystem::last_write_time(wrong) + std::chrono::seconds(5));
  std::string status;
  EXPECT_TRUE(validate_resource_file(hashed, wrong, &status)) << status;
}

// Four packages, each on by default, produce the findings of one validation pass. The test
// compares them field by field and in order, then repairs c.pack, and finally switches everything
// off.
TEST_F(Catalog, ValidationFindings) {
  ASSERT_EQ(snes_mod_register_activation_plugin("catalog.tick", tick_plugin), 1);
  ASSERT_EQ(snes_mod_register_activation_plugin("catalog.other", other_plugin), 1);
  const std::string rom_digest = sha256_hex(synthetic_rom(1, 4));
  // a: claims tick; b: claims tick again (conflict) and a missing plug-in;
  // c: needs a ROM file (missing, then wrong); d: another game's ROM.
  mods.add("a.pack", "1.0", manifest_head("a.pack", "1.0") + "default_enabled = true\n" +
                                "[[plugin]]\nfeature = \"music\"\nid = \"catalog.tick\"\n"
                                "[[plugin]]\nfeature = \"music\"\nid = \"catalog.other\"\n");
  mods.add("b.pack", "1.0", manifest_head("b.pack", "1.0") + "default_enabled = true\n" +
                                "[[plugin]]\nfeature = \"music\"\nid = \"catalog.tick\"\n"
                                "[[plugin]]\nfeature = \"music\"\nid = \"catalog.absent\"\n");
  mods.add("c.pack", "1.0", manifest_head("c.pack", "1.0") + "default_enabled = true\n" +
                                "[[external_rom]]\nfeature = \"music\"\nid = \"base\"\nlabel = \"Base\"\nnormalized_sha256 = \"" +
                                rom_digest + "\"\n");
  // d.pack also claims the absent plug-in, but the expected rows hold just its target finding. A
  // feature made for another ROM is not checked any further.
  mods.add("d.pack", "1.0", manifest_head("d.pack", "1.0", std::string(64, '0')) + "default_enabled = true\n" +
                                "[[plugin]]\nfeature = \"music\"\nid = \"catalog.absent\"\n");
  Runtime &rt = fresh(mods);
  ValidationResult r = validate(rt);
  EXPECT_FALSE(r.ok);
  struct Row {
    std::string package, feature, related_package, related_feature, key, message;
  };
  std::vector<Row> rows;
  for (const Diagnostic &d : r.diagnostics)
    rows.push_back({d.package_id, d.feature_id, d.related_package_id, d.related_feature_id, d.key, d.message});
  // A conflict yields two rows that mirror each other, one for each side, with the later claimant
  // b.pack first. The remaining rows follow in package order.
  const std::vector<Row> want = {
      {"b.pack", "music", "a.pack", "music", "plugin:catalog.tick", "Two enabled features claim the same trusted plugin."},
      {"a.pack", "music", "b.pack", "music", "plugin:catalog.tick", "Two enabled features claim the same trusted plugin."},
      {"b.pack", "music", "", "", "plugin:catalog.absent", "The executable does not provide this trusted plugin."},
      {"c.pack", "music", "", "", "resource:base", "Required: select a file"},
      {"d.pack", "music", "", "", "target:korvalen-usa", "This feature does not support the selected stock ROM."},
  };
  // The loop below indexes both vectors by the size of want, so a different count has to stop the
  // test here.
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(rows[i].package, want[i].package) << i;
    EXPECT_EQ(rows[i].feature, want[i].feature) << i;
    EXPECT_EQ(rows[i].related_package, want[i].related_package) << i;
    EXPECT_EQ(rows[i].related_feature, want[i].related_feature) << i;
    EXPECT_EQ(rows[i].key, want[i].key) << i;
    EXPECT_EQ(rows[i].message, want[i].message) << i;
  }
  // There are three claims with a registered function: tick and other from a.pack, and tick from
  // b.pack. The second claim on tick is dropped, which leaves two entries.
  ASSERT_EQ(r.plugins.size(), 2u);  // sorted by id, the first claimant kept
  EXPECT_EQ(r.plugins[0].plugin_id, "catalog.other");
  EXPECT_EQ(r.plugins[1].plugin_id, "catalog.tick");
  EXPECT_EQ(r.plugins[1].package_id, "a.pack");
  EXPECT_EQ(r.plugins[1].activate, &tick_plugin);

  // A wrong ROM, then the right one behind a copier header.
  rt.selections["c.pack"].features["music"].resources["base"] = mods.file("wrong.sfc", synthetic_rom(1, 8));
  r = validate(rt);
  // The three rows of a.pack and b.pack come first, so c.pack's finding is at index 3 and at least
  // four rows must exist.
  ASSERT_GE(r.diagnostics.size(), 4u);
  EXPECT_EQ(r.diagnostics[3].message, "Wrong ROM: select the original supported version");
  rt.selections["c.pack"].features["music"].resources["base"] = mods.file("base.smc", with_copier_header(synthetic_rom(1, 4)));
  r = validate(rt);
  for (const Diagnostic &d : r.diagnostics) EXPECT_NE(d.package_id, "c.pack") << d.message;

  // Nothing enabled: no findings at all.
  for (const char *id : {"a.pack", "b.pack", "c.pack", "d.pack"}) {
    // Both fields are needed, because each manifest says default_enabled = true and a cleared flag
    // without explicit_choice would not count as a decision.
    rt.selections[id].features["music"].enabled = false;
    rt.selections[id].features["music"].explicit_choice = true;
  }
  r = validate(rt);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_TRUE(r.plugins.empty());
}

}  // namespace

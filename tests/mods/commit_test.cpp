// Initialise and commit: the target identity, the round trip of the
// selection through state.toml (against a golden file), the MSU-1 pack in
// the environment, a failed commit that changes nothing on disk, hostile
// versions and namespaces, two commits at once, and the declared variants
// published.
//
// Sections, in file order: Target identity and the catalog; The selection
// through state.toml; The MSU-1 pack and rejected plans; A full disk; Two
// commits at once; Hostile versions and namespaces; Declared variants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "mods/content_variant.h"
#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "mods_fixture.h"
#include "platform/sha256.h"
#include "runtime/program_module.h"
#include "services/save_slots.h"
#include "support/bounded_child.h"
#include "support/write_fault.h"

using namespace Tarvex;

namespace {

namespace fs = std::filesystem;

// A package that is off by default and whose resources are both optional, so it can be committed
// without any file chosen. The choice value "b#" is there for its '#', which starts a comment in
// TOML outside quotes and so tests the quoting of state.toml.
const std::string kMusic = manifest_head("music.pack", "1.0") + "description = \"Pack\"\n" +
                           "[[option]]\nfeature = \"music\"\nid = \"mix\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"a\"\n"
                           "[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n[[option.choice]]\nvalue = \"b#\"\nlabel = \"B\"\n"
                           "[[resource]]\nfeature = \"music\"\nid = \"notes\"\nlabel = \"Notes\"\nrequired = false\n"
                           "[[resource]]\nfeature = \"music\"\nid = \"base\"\nlabel = \"Base\"\nrequired = false\nshared_key = \"base.rom\"\n";

// The opposite of kMusic: on by default with a required folder, so a fresh runtime cannot commit
// until one is chosen. The identity line makes the folder the one exported in TARVEX_MSU1. Two
// tests insert "required = false" in front of that line to get an optional pack.
const std::string kPack = manifest_head("msu.pack", "2.0") + "default_enabled = true\n" +
                          "[[resource]]\nfeature = \"music\"\nid = \"tracks\"\nlabel = \"Tracks\"\nformat = \"directory\"\n"
                          "identity = \"snes.msu1.pack\"\n";

// A commit changes things outside the fixture's folder: the shared runtime, the registry of
// variants and the environment variable TARVEX_MSU1. The fixture puts all three back, so the tests
// can run in any order within one process.
class Commit : public testing::Test {
 protected:
  void SetUp() override {
    saved_msu_ = getenv("TARVEX_MSU1") ? getenv("TARVEX_MSU1") : "";
    // A string alone cannot tell an unset variable from an empty one, so the flag decides between
    // setenv and unsetenv in TearDown.
    had_msu_ = getenv("TARVEX_MSU1") != nullptr;
  }
  void TearDown() override {
    state() = Runtime{};
    snes_variant_reset();
    if (had_msu_) setenv("TARVEX_MSU1", saved_msu_.c_str(), 1);
    else unsetenv("TARVEX_MSU1");
  }
  // Calling this a second time in a test stands for a restart of the game: the packages are
  // scanned again and the selection is read back from state.toml.
  bool init(std::string *error = nullptr) { return mod_runtime_initialize(mods.root(), kGameId, target_sha256(), error); }
  // This ROM has the digest target_sha256() returns, so a commit accepts it. The file is written
  // anew on each call, which is why tests that limit file writes fetch the path beforehand.
  std::string rom() { return mods.file("game.sfc", synthetic_rom(2, 1)); }

  ModsRoot mods;
  std::string saved_msu_;
  bool had_msu_ = false;
};

TEST_F(Commit, TargetIdentityIsChecked) {
  std::string error;
  // The three refused digests are one in upper case, one that is a digit short, and an empty one.
  // Each must leave the runtime uninitialised and the message readable through the C function too.
  for (const std::string &sha : {std::string(64, 'A'), std::string(63, 'a'), std::string()}) {
    EXPECT_FALSE(mod_runtime_initialize(mods.root(), kGameId, sha, &error));
    EXPECT_EQ(error, "invalid SNES mod target identity");
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity");
    EXPECT_FALSE(state().initialized);
  }
  EXPECT_EQ(snes_mod_runtime_initialize_c(mods.root().c_str(), nullptr, target_sha256().c_str()), 0);
  // Not initialised: commit succeeds and does nothing.
  setenv("TARVEX_MSU1", "keep", 1);
  // The path does not exist, so a result of 1 shows that the ROM is not even opened while the
  // runtime is uninitialised. The environment variable is left alone as well.
  EXPECT_EQ(snes_mod_runtime_commit_c("/nonexistent.sfc"), 1);
  EXPECT_STREQ(getenv("TARVEX_MSU1"), "keep");
  EXPECT_EQ(snes_mod_runtime_initialize_c(mods.root().c_str(), kGameId, target_sha256().c_str()), 1);
  // A successful initialise clears the message of the failed one before it, so a caller does not
  // see an old error.
  EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
}

// The ROM is compared with the target before anything is written: an unreadable file and a
// different ROM both fail without creating state.toml. The copier header is left out of the
// comparison.
TEST_F(Commit, RomMustMatchTheCatalog) {
  ASSERT_TRUE(init());
  std::string error;
  EXPECT_FALSE(mod_runtime_commit(mods.dir.path + "/none.sfc", &error));
  EXPECT_EQ(error, "cannot open " + mods.dir.path + "/none.sfc");
  EXPECT_FALSE(mod_runtime_commit(mods.file("other.sfc", synthetic_rom(2, 3)), &error));
  EXPECT_EQ(error, "The selected ROM does not match this mod catalog target.");
  EXPECT_FALSE(fs::exists(mods.root() + "/state.toml"));
  EXPECT_TRUE(mod_runtime_commit(mods.file("game.smc", with_copier_header(synthetic_rom(2, 1))), &error)) << error;
  // An empty path leaves out the ROM check, and the commit goes on with the digest given at
  // initialise.
  EXPECT_TRUE(mod_runtime_commit("", &error)) << error;
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml").rfind("format_version = 1\n\n[[package]]\n", 0), 0u);
  // An empty selection writes the version line alone.
  Runtime empty;
  // The folder does not exist yet, so save_state has to create it before it can write.
  empty.root = mods.dir.path + "/empty";
  ASSERT_TRUE(save_state(empty, &error)) << error;
  EXPECT_EQ(read_text_file(empty.root.string() + "/state.toml"), "format_version = 1\n");
}

// The selection goes from memory to the file, is compared with the golden text, is read back and
// is then written again. The values are chosen to strain the quoting, and the expected differences
// after reading are an empty path that is dropped and an explicit_choice that is set.
TEST_F(Commit, SelectionRoundTripsThroughTheGoldenFile) {
  mods.add("music.pack", "1.0", kMusic);
  ASSERT_TRUE(init());
  Runtime &rt = state();
  FeatureSelection &music = rt.selections["music.pack"].features["music"];
  music.enabled = true;
  music.explicit_choice = true;
  music.values["mix"] = "b#";
  // The quotes, the '#' and the tab would each break a value written without escapes.
  music.resources["notes"] = "notes/a \"#1\"\ttab.txt";
  music.resources["empty"] = "";
  rt.shared_resources["base.rom"] = "roms/base.sfc";
  rt.selections["gone.pack"].version = "";  // not installed: kept as it is
  // explicit_choice stays false here, but the loop below expects it to be true after reading: a
  // feature found in state.toml counts as chosen, even when it is off.
  rt.selections["gone.pack"].features["x"].enabled = false;
  std::string error;
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  const std::string written = read_text_file(mods.root() + "/state.toml");
  EXPECT_EQ(written, read_text_file(std::string(KVL_SOURCE_DIR) + "/tests/mods/golden/state.toml"));
  EXPECT_TRUE(temp_files_left(mods.root() + "/state.toml").empty());

  // These have to be copies. The next init() refills the same Runtime object that rt refers to, so
  // a reference would compare the new selection with itself.
  const SelectionMap before = rt.selections;
  const auto shared_before = rt.shared_resources;
  ASSERT_TRUE(init(&error)) << error;
  // Checking the size first matters, because operator[] in the loop would add an empty selection
  // for a package that was lost.
  ASSERT_EQ(rt.selections.size(), before.size());
  for (const auto &p : before) {
    const PackageSelection &after = rt.selections[p.first];
    EXPECT_EQ(after.version, p.second.version) << p.first;
    ASSERT_EQ(after.features.size(), p.second.features.size()) << p.first;
    for (const auto &f : p.second.features) {
      const FeatureSelection &a = after.features.at(f.first);
      EXPECT_EQ(a.enabled, f.second.enabled) << f.first;
      EXPECT_TRUE(a.explicit_choice) << f.first;
      EXPECT_EQ(a.values, f.second.values) << f.first;
      // The entry "empty" was set to an empty path, which is not written, so it is taken out of
      // the expected map before the comparison.
      std::map<std::string, std::string> non_empty;
      for (const auto &r : f.second.resources)
        if (!r.second.empty()) non_empty.insert(r);
      EXPECT_EQ(a.resources, non_empty) << f.first;
    }
  }
  EXPECT_EQ(rt.shared_resources, shared_before);
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  // Writing what was just read must give the same bytes. This also catches a loss that the golden
  // comparison alone would not show, since that comparison covers just the way out.
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"), written);
}

// The reader works line by line and drops what it cannot use, so one odd line does not cost the
// rest of the file. The text has CRLF endings, an unknown key and table, a comment after a value
// and several malformed values.
TEST_F(Commit, LineReaderToleratesWhatItDoesNotKnow) {
  mods.add("music.pack", "1.0", manifest_head("music.pack", "1.0") + "[[feature]]\nid = \"second\"\nname = \"S\"\n" +
                                    "[[resource]]\nfeature = \"second\"\nid = \"file\"\nlabel = \"F\"\n");
  // "enabled = maybe" is passed over and the "enabled = true" after it counts. Of the three option
  // values just mix survives: bad has an unknown escape and open has no closing quote. The '#' in
  // "a#b" stands inside quotes and is kept, while the one after the package id starts a comment.
  write_text_file(mods.root() + "/state.toml",
                  "format_version = 1\r\nignored = \"top\"\r\n[[package]]\r\nid = \"music.pack\" # comment\r\nversion = \"\"\r\n"
                  "[[unknown]]\r\njunk\r\n[[feature]]\r\npackage_id = \"music.pack\"\r\nid = \"music\"\r\nenabled = maybe\r\n"
                  "enabled = true\r\n[feature.values]\r\nmix = \"a#b\"\r\nbad = \"\\x\"\r\nopen = \"no end\r\n"
                  "[[resource]]\r\npackage_id = \"music.pack\"\r\nid = \"file\"\r\npath = \"x/y.bin\"\r\n"
                  "[[shared_resource]]\r\nid = \"k\"\r\npath = \"p\"\r\n");
  ASSERT_TRUE(init());
  Runtime &rt = state();
  const FeatureSelection &music = rt.selections["music.pack"].features["music"];
  EXPECT_TRUE(music.enabled);
  EXPECT_TRUE(music.explicit_choice);
  EXPECT_EQ(music.values, (std::map<std::string, std::string>{{"mix", "a#b"}}));
  // The resource table without feature_id attaches to the feature that declares it.
  EXPECT_EQ(rt.selections["music.pack"].features["second"].resources["file"], "x/y.bin");
  EXPECT_EQ(rt.shared_resources["k"], "p");
}

// With temporary set, the version, the enabled flag and the option values are written from
// saved_selections, while resource paths come from the live selection. A one-time choice is thus
// not stored, but a file the player has located is.
TEST_F(Commit, TemporarySelectionWritesOnlyItsLivePaths) {
  Runtime rt;
  rt.root = mods.root();
  rt.temporary = true;
  FeatureSelection saved;
  saved.enabled = true;
  saved.values["mix"] = "a";
  rt.saved_selections["p"].version = "1.0";
  rt.saved_selections["p"].features["f"] = saved;
  FeatureSelection live;
  live.enabled = false;
  live.values["mix"] = "b";
  live.resources["rom"] = "live.sfc";
  rt.selections["p"].version = "2.0";
  rt.selections["p"].features["f"] = live;
  std::string error;
  ASSERT_TRUE(save_state(rt, &error)) << error;
  // Version 1.0, enabled = true and mix "a" are the saved values, although the live ones are 2.0,
  // false and "b". The path live.sfc exists only in the live selection and is written all the
  // same.
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"),
            "format_version = 1\n\n[[package]]\nid = \"p\"\nversion = \"1.0\"\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\n"
            "enabled = true\n\n[feature.values]\nmix = \"a\"\n\n[[resource]]\npackage_id = \"p\"\nfeature_id = \"f\"\n"
            "id = \"rom\"\npath = \"live.sfc\"\n");
}

// A state.toml that exists but cannot be read as a file: the refusal names
// the file and says why.
TEST_F(Commit, UnreadableStateFailsInitialise) {
  const std::string path = mods.root() + "/state.toml";
  struct Case {
    const char *what;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", [&] { fs::create_directories(path); }, std::strerror(EISDIR)},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "not a regular file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs the same path for an entry of another kind, so the mods root is emptied in
    // between.
    fs::remove_all(mods.root());
    fs::create_directories(mods.root());
    c.make();
    std::string error;
    EXPECT_FALSE(init(&error));
    // For the pipe the reason has to come from a check of the file type. Opening it for reading
    // would wait for a writer and the test would hang.
    EXPECT_EQ(error, "cannot read mod state " + path + ": " + c.reason);
  }
}

// One runtime goes through four commits: no folder chosen, a folder that exists, the folder
// deleted, and the feature off. After each one the test looks at what must have changed, or must
// not have, in state.toml or in the environment.
TEST_F(Commit, Msu1PackIsExportedAfterItsCheck) {
  mods.add("msu.pack", "2.0", kPack);
  // The value stands for one inherited from the shell. The commit has to replace it or remove it,
  // and must not leave it in force by accident.
  setenv("TARVEX_MSU1", "stale", 1);
  ASSERT_TRUE(init());
  std::string error;
  // A required pack without a folder: the commit fails before anything is
  // saved or taken over.
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
  Runtime &rt = state();
  ASSERT_FALSE(rt.validation.diagnostics.empty());
  EXPECT_EQ(rt.validation.diagnostics[0].message, "Required: select a folder");

  const std::string tracks = mods.dir.path + "/tracks";
  fs::create_directories(tracks);
  rt.selections["msu.pack"].features["music"].resources["tracks"] = tracks;
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  EXPECT_STREQ(getenv("TARVEX_MSU1"), tracks.c_str());
  const std::string saved = read_text_file(mods.root() + "/state.toml");
  // The path is searched for in its quoted form, because characters that need an escape are not in
  // the file as they stand.
  EXPECT_NE(saved.find(quote_toml(tracks)), std::string::npos);

  // The folder goes away: validation (required) fails first.
  fs::remove(tracks);
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"), saved);

  // The feature off: no pack, the variable is removed.
  rt.selections["msu.pack"].features["music"].enabled = false;
  // The pack is on by default, so explicit_choice is what makes the cleared flag count.
  rt.selections["msu.pack"].features["music"].explicit_choice = true;
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  // With no pack enabled the variable must be gone and not merely empty, which is why the test
  // compares with a null pointer.
  EXPECT_EQ(getenv("TARVEX_MSU1"), nullptr);
}

// Headless nothing is highlighted: each finding is named on standard error
// with its package, feature and file.
TEST_F(Commit, RejectedPlanNamesPackageFeatureAndFile) {
  mods.add("msu.pack", "2.0", kPack);
  ASSERT_TRUE(init());
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
  // With no path chosen the line says "(none chosen)"; the next check expects the chosen path in
  // quotes at the same place.
  EXPECT_NE(err.find("mods: msu.pack/music: resource:tracks (none chosen): Required: select a folder\n"),
            std::string::npos)
      << err;
  // The path contains an escape byte. The message must show it as the text \x1B, because a
  // terminal would act on the raw byte.
  const std::string missing = mods.dir.path + "/gone\x1b[2J";
  state().selections["msu.pack"].features["music"].resources["tracks"] = missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mods: msu.pack/music: resource:tracks ('" + mods.dir.path + "/gone\\x1B[2J'): Folder not found\n"),
            std::string::npos)
      << err;
  // An optional pack that cannot be read: the commit's own check names it.
  std::string manifest = kPack;
  // Replacing zero characters inserts the text, so the key lands inside the resource table just
  // before its identity line.
  manifest.replace(manifest.find("identity"), 0, "required = false\n");
  mods.add("msu.pack", "2.0", manifest);
  ASSERT_TRUE(init());
  state().selections["msu.pack"].features["music"].resources["tracks"] = mods.dir.path + "/none";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  err = testing::internal::GetCapturedStderr();
  // Validation lets an optional folder pass, so the error is the text of the commit's own check
  // and not the general one about conflicts.
  EXPECT_EQ(error, "Folder not found");
  EXPECT_NE(err.find("mods: msu.pack/music: MSU-1 pack '" + mods.dir.path + "/none': Folder not found\n"),
            std::string::npos)
      << err;
}

// A package none of whose targets is this game and ROM is left off the plan
// with one line naming it and its target, while its selection stays on in
// state.toml; a plan refused for a real conflict (here a required file not
// chosen) names its findings and leaves the catalog whole; a package copied
// into the folder after initialise is in the next commit's plan.
TEST_F(Commit, APackageForAnotherRomIsLeftOffTheRun) {
  // The packages differ in how they fit the run. other.pack names another game, rom.pack names
  // this game with another digest, off.pack is for another game but switched off, and good.pack
  // fits.
  std::string other_game = manifest_head("other.pack", "1.0") + "default_enabled = true\n";
  other_game.replace(other_game.find(kGameId), strlen(kGameId), "other-game");
  mods.add("other.pack", "1.0", other_game);
  mods.add("rom.pack", "2.0", manifest_head("rom.pack", "2.0", sha256_hex({9})) + "default_enabled = true\n");
  mods.add("off.pack", "1.0", [] {
    std::string m = manifest_head("off.pack", "1.0") + "default_enabled = false\n";
    m.replace(m.find(kGameId), strlen(kGameId), "other-game");
    return m;
  }());
  mods.add("good.pack", "1.0", manifest_head("good.pack", "1.0") + "default_enabled = true\n");
  ASSERT_TRUE(init());
  std::string error;
  char text[256];
  testing::internal::CaptureStderr();
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  std::string err = testing::internal::GetCapturedStderr();
  // The whole output is compared, which also proves that off.pack is not mentioned: a package that
  // is off has nothing to be left off from.
  EXPECT_EQ(err,
            "mods: left off other.pack@1.0 for this run: it is made for other-game, ROM SHA-256 " + target_sha256() +
                "\nmods: left off rom.pack@2.0 for this run: it is made for korvalen-usa, ROM SHA-256 " +
                sha256_hex({9}) + "\n");
  EXPECT_EQ(state().left_off, (std::vector<std::string>{"other.pack@1.0", "rom.pack@2.0"}));
  // The summary call returns the number of enabled packages, 1 here and 2 further down, and writes
  // the sentence into the buffer.
  EXPECT_EQ(snes_mod_runtime_summary_c(text, sizeof text), 1);
  EXPECT_STREQ(text, "1 package enabled (good.pack), 2 left off");
  // other.pack is still enabled in the selection, but for this run its feature must answer as off.
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("other.pack", "music"), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("good.pack", "music"), 1);
  // After a commit that succeeded there is no refusal: the call returns 0 and leaves an empty
  // string in the buffer.
  EXPECT_EQ(snes_mod_runtime_refusal_c(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // Being left off applies to one run and is not a choice of the player. The file must therefore
  // still say enabled = true for these packages, so that they come back with a ROM they fit.
  const std::string saved = read_text_file(mods.root() + "/state.toml");
  for (const char *id : {"other.pack", "rom.pack", "good.pack"})
    EXPECT_NE(saved.find("package_id = \"" + std::string(id) + "\"\nid = \"music\"\nenabled = true"), std::string::npos)
        << id << "\n" << saved;

  // A package of this ROM whose required file is not chosen: the plan is
  // refused and the findings named; the packages left off are listed again.
  mods.add("need.pack", "1.0",
           manifest_head("need.pack", "1.0") + "default_enabled = true\n[[resource]]\nfeature = \"music\"\nid = \"base\"\n"
                                               "label = \"Base\"\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
  EXPECT_NE(err.find("mods: need.pack/music: resource:base (none chosen): Required: select a file\n"), std::string::npos)
      << err;
  // The refusal text is the same line that went to standard error, without the "mods: " in front.
  EXPECT_EQ(snes_mod_runtime_refusal_c(text, sizeof text), 1);
  EXPECT_STREQ(text, "need.pack/music: resource:base (none chosen): Required: select a file");
  // The packages left off by the earlier commit must be in the catalog again after a refused one,
  // so that the player can see and change them.
  EXPECT_NE(selected_package(state(), "other.pack"), nullptr);
  EXPECT_NE(selected_package(state(), "rom.pack"), nullptr);
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"), saved);

  // The package goes, another arrives: both count at the next commit.
  fs::remove_all(mods.root() + "/packages/need.pack");
  // There is no init() between this and the commit, so the new package can be found only by a scan
  // within the commit itself.
  mods.add("late.pack", "1.0", manifest_head("late.pack", "1.0") + "default_enabled = true\n");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(snes_mod_runtime_summary_c(text, sizeof text), 2);
  EXPECT_STREQ(text, "2 packages enabled (good.pack, late.pack), 2 left off");
  EXPECT_NE(read_text_file(mods.root() + "/state.toml").find("package_id = \"late.pack\"\nid = \"music\"\nenabled = true"),
            std::string::npos);
}

// A first commit without a folder succeeds, as the pack is optional. The second has a folder that
// does not exist, and it must fail before state.toml is written.
TEST_F(Commit, FailedMsu1CheckLeavesStateAndPlanAlone) {
  // An optional pack is not checked by validation, only by the commit.
  std::string manifest = kPack;
  manifest.replace(manifest.find("identity"), 0, "required = false\n");
  mods.add("msu.pack", "2.0", manifest);
  ASSERT_TRUE(init());
  std::string error;
  ASSERT_TRUE(mod_runtime_commit(rom(), &error)) << error;
  const std::string saved = read_text_file(mods.root() + "/state.toml");
  Runtime &rt = state();
  rt.selections["msu.pack"].features["music"].resources["tracks"] = mods.dir.path + "/missing";
  // A second, unrelated change is pending in memory. It would appear in the file if the commit
  // saved before checking the pack.
  rt.selections["other.pack"].version = "9";
  EXPECT_FALSE(mod_runtime_commit(rom(), &error));
  EXPECT_EQ(error, "Folder not found");
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"), saved);
}

// Runs body in a bounded child process with its standard error through a
// pipe (a file would be held to a file size limit too); the child's exit
// code and what it printed.
std::pair<int, std::string> in_child_with_stderr(const std::function<int()> &body) {
  // The pipe is created before the child starts, so both processes hold both ends and each has to
  // close the one it does not use.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "no pipe"};
  const int rc = run_in_bounded_child([&] {
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    return body();
  });
  // The parent's copy of the write end must be closed before reading. The loop stops when read()
  // returns 0, which happens once no write end is open. The child has already ended by then, so
  // what it prints has to fit into the pipe's buffer.
  close(pipe_fds[1]);
  std::string err;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) err.append(buf, (size_t)n);
  close(pipe_fds[0]);
  return {rc, err};
}

// A commit in a child process whose file writes fail past a few bytes, as
// they do on a full disk; `check` runs there after a commit that succeeded.
std::pair<int, std::string> commit_on_a_full_disk(const std::string &rom_path, const std::function<int()> &check,
                                                  bool succeeds = true) {
  return in_child_with_stderr([&] {
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the commit can handle.
    signal(SIGXFSZ, SIG_IGN);
    // The first line, "format_version = 1" with its newline, takes 19 bytes, so 16 bytes stop the
    // write of any state.toml. The limit is set in the child, and the test process can go on
    // writing.
    const struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string error;
    if (mod_runtime_commit(rom_path, &error) != succeeds) {
      fprintf(stderr, "commit: %s\n", error.c_str());
      // The exit codes tell where a run ended: 10 when the limit could not be set, 11 when the
      // commit's result was not the expected one, 13 when the error text differs. The checks
      // passed in return 12 for their own failures.
      return 11;
    }
    if (!succeeds && error != "cannot finish writing mod state") return 13;
    return check();
  });
}

TEST_F(Commit, AFullDiskKeepsTheSavedSelectionAndTheGameStarts) {
  mods.add("music.pack", "1.0", kMusic);
  ASSERT_TRUE(init());
  std::string error;
  // The ROM is written here, in the parent. In the child the file size limit would cut it short.
  const std::string game = rom();
  ASSERT_TRUE(mod_runtime_commit(game, &error)) << error;
  const std::string path = mods.root() + "/state.toml";
  const std::string saved = read_text_file(path);
  ASSERT_FALSE(saved.empty());
  // The same selection again: the file already holds it.
  auto [rc, err] = commit_on_a_full_disk(game, [] { return 0; });
  EXPECT_EQ(rc, 0) << err;
  EXPECT_NE(err.find("mods: cannot finish writing mod state; " + path + " already holds this selection and is kept"),
            std::string::npos)
      << err;
  EXPECT_EQ(read_text_file(path), saved);
  EXPECT_TRUE(temp_files_left(path).empty());
  // A changed selection: the game runs with the saved one.
  Runtime &rt = state();
  FeatureSelection &music = rt.selections["music.pack"].features["music"];
  ASSERT_FALSE(music.enabled);
  // The change is made in the parent before the child starts, so the child inherits it as an
  // unsaved choice.
  music.enabled = music.explicit_choice = true;
  std::tie(rc, err) = commit_on_a_full_disk(game, [] {
    // This runs in the child after its commit. The feature was off in the saved file and switched
    // on in memory, so finding it on would mean that the game runs with a selection that was not
    // saved.
    const Package &p = state().packages["music.pack"]["1.0"];
    return feature_enabled(state(), p, p.features[0]) ? 12 : 0;
  });
  EXPECT_EQ(rc, 0) << err;
  EXPECT_NE(err.find("the changed mod selection is not saved, and the game runs with the one saved before"),
            std::string::npos)
      << err;
  EXPECT_EQ(read_text_file(path), saved);
  EXPECT_TRUE(temp_files_left(path).empty());
}

// The saved selection cannot be played either (its folder went away): the
// commit fails as before, and the player's changed choice stays in memory.
TEST_F(Commit, AFullDiskWithASavedSelectionThatCannotPlayKeepsTheChoice) {
  // The pack is saved as enabled with a folder. Then the folder is deleted and the feature is
  // switched off in memory. Writing that change fails, and falling back to the saved selection
  // fails too, since its required folder is gone.
  mods.add("msu.pack", "2.0", kPack);
  ASSERT_TRUE(init());
  const std::string tracks = mods.dir.path + "/tracks";
  fs::create_directories(tracks);
  FeatureSelection &music = state().selections["msu.pack"].features["music"];
  music.resources["tracks"] = tracks;
  std::string error;
  const std::string game = rom();
  ASSERT_TRUE(mod_runtime_commit(game, &error)) << error;
  const std::string saved = read_text_file(mods.root() + "/state.toml");
  fs::remove(tracks);
  music.enabled = false;
  music.explicit_choice = true;
  const auto [rc, err] = commit_on_a_full_disk(
      game,
      [] {
        // The commit had to try the saved selection, in which the feature is on. The check makes
        // sure that the player's own choice was put back after the attempt failed.
        const FeatureSelection &kept = state().selections["msu.pack"].features["music"];
        return !kept.enabled && kept.explicit_choice ? 0 : 12;
      },
      false);
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(read_text_file(mods.root() + "/state.toml"), saved);
  EXPECT_TRUE(temp_files_left(mods.root() + "/state.toml").empty());
}

// ---- Two commits at once ----

// One start's commit stops at its publish (its selection written under a
// name of its own) until a second start's commit is seen queued for the
// mods root's lock; then the first publishes, or its publish fails. The
// second commits once the first is done. state.toml holds the second's
// selection whole, no temporary file is left, and what each commit said
// is so: the first runs with what it saved, or with what state.toml held.
TEST_F(Commit, TwoCommitsAtOnceLeaveTheLaterSelectionWhole) {
  mods.add("music.pack", "1.0", kMusic);
  ASSERT_TRUE(init());
  const std::string game = rom();
  const std::string path = mods.root() + "/state.toml";
  const std::string lock = mods_root_lock_path(mods.root()).string();
  const std::string log = mods.dir.path + "/first.err";
  auto choose = [](const char *mix) {
    FeatureSelection &music = state().selections["music.pack"].features["music"];
    music.enabled = music.explicit_choice = true;
    music.values["mix"] = mix;
  };
  for (const bool first_publishes : {true, false}) {
    SCOPED_TRACE(first_publishes ? "both publish" : "the first one's publish fails");
    // Each round starts from a saved selection without a mix value, so the later searches for mix
    // cannot find something left by the round before.
    state().selections.clear();
    std::string error;
    ASSERT_TRUE(mod_runtime_commit(game, &error)) << error;
    const std::string before = read_text_file(path);
    ASSERT_EQ(before.find("mix"), std::string::npos);
    int paused[2];
    ASSERT_EQ(pipe(paused), 0);
    // fork() copies buffered output as well, and without flushing the same text could be printed
    // by both processes.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // If the parent never queues for the lock, the alarm ends the child, so the parent's waitpid
      // does not wait forever.
      alarm(20);
      close(paused[0]);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0) _exit(19);
      choose("b#");
      // The text is taken before the commit, because a failed publish replaces the selection in
      // memory by the saved one.
      const std::string mine = state_text(state());
      ScopedWriteHook hook("/state.toml", [&](PlatformWriteStep step, const std::string &, const std::string &) {
        // The hook is called for each step of the write, and returning true lets a step proceed.
        // Only the publish step is held up, at which point the new text is already in the
        // temporary file.
        if (step != PlatformWriteStep::kPublish) return true;
        char c = 'p';
        if (write(paused[1], &c, 1) != 1) _exit(20);
        if (!await_flock_waiter(lock)) _exit(21);
        // Returning false makes the publish fail, which is how the second round gets its
        // Input/output error.
        return first_publishes;
      });
      std::string e;
      const bool ok = mod_runtime_commit(game, &e);
      fflush(stderr);
      if (!ok) _exit(22);
      // The child's memory must match what it reported: its own selection when it published,
      // otherwise what state.toml held before. _exit skips the handlers and buffers copied from
      // the test process, hence the flush of standard error above.
      _exit(state_text(state()) == (first_publishes ? mine : before) ? 0 : 23);
    }
    // While the parent holds the write end, read() could not report that the child has ended, and
    // a child that failed early would leave the parent waiting.
    close(paused[1]);
    char c = 0;
    const bool waiting = read(paused[0], &c, 1) == 1;  // 0: it ended without stopping
    close(paused[0]);
    if (waiting) {
      choose("a");
      EXPECT_TRUE(mod_runtime_commit(game, &error)) << error;
    }
    int status = 0;
    // The child is collected before the test looks at waiting, so a failed check does not leave a
    // process behind.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(waiting) << "the first commit never stopped at its publish";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string after = read_text_file(path);
    // The file must equal the parent's selection as a whole. Finding its mix value alone would not
    // rule out a mixture of both writes.
    EXPECT_EQ(after, state_text(state()));
    EXPECT_NE(after.find("mix = \"a\"\n"), std::string::npos) << after;
    EXPECT_TRUE(temp_files_left(path).empty());
    const std::string said = read_text_file(log);
    if (first_publishes) {
      EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("mods: cannot publish mod state: Input/output error; the changed mod selection is not saved, "
                          "and the game runs with the one saved before"),
                std::string::npos)
          << said;
    }
  }
}

// A publish that fails where no selection was saved yet: nothing is
// claimed to be saved, and no state.toml appears.
TEST_F(Commit, AFailedFirstSaveSaysNoneWasSavedBefore) {
  mods.add("music.pack", "1.0", kMusic);
  ASSERT_TRUE(init());
  const std::string game = rom();
  const std::string path = mods.root() + "/state.toml";
  FeatureSelection &music = state().selections["music.pack"].features["music"];
  music.enabled = music.explicit_choice = true;
  // The choice made above is inherited by the child, and its commit is expected to return true: a
  // failed save does not keep the game from starting.
  const auto [rc, err] = in_child_with_stderr([&] {
    ScopedWriteHook hook("/state.toml", [](PlatformWriteStep step, const std::string &, const std::string &) {
      return FailStep(PlatformWriteStep::kPublish, step);
    });
    std::string error;
    return mod_runtime_commit(game, &error) ? 0 : 11;
  });
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(err.find("the one saved before"), std::string::npos) << err;
  EXPECT_NE(err.find("mods: cannot publish mod state: Input/output error; the changed mod selection is not saved, and "
                     "as none was saved before the game runs with the packages' defaults"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(temp_files_left(path).empty());
}

// Versions, ids and a save namespace that contain path parts are placed in manifests and in
// state.toml. The test lists the surrounding folder before and after initialise and commit to show
// that none of them is used to build a path.
TEST_F(Commit, HostileVersionsAndNamespacesChangeNothingOutside) {
  const std::string outside = mods.dir.path;
  mods.add("evil.pack", "x", manifest_head("evil.pack", "../../x"));
  mods.add("abs.pack", "x", manifest_head("abs.pack", "/abs"));
  mods.add("ns.pack", "1.0", manifest_head("ns.pack", "1.0") +
                                 "[[variant]]\nfeature = \"music\"\nid = \"v\"\nmodule = \"main\"\nsave_namespace = \"../../evil\"\n");
  write_text_file(mods.root() + "/state.toml",
                  "[[package]]\nid = \"../../pkg\"\nversion = \"../../x\"\n[[package]]\nid = \"evil.pack\"\nversion = \"/abs\"\n");
  // Everything in the temporary folder outside the mods root is listed. The result is sorted,
  // because a directory iterator gives no fixed order.
  auto listing = [&]() {
    std::vector<std::string> all;
    for (const auto &e : fs::recursive_directory_iterator(outside))
      if (e.path().string().rfind(mods.root(), 0) != 0) all.push_back(e.path().string());
    std::sort(all.begin(), all.end());
    return all;
  };
  // The ROM file lies outside the mods root, so it must be written before the first listing, or it
  // would appear as a change.
  const std::string game = rom();
  const std::vector<std::string> before = listing();
  std::string error;
  testing::internal::CaptureStderr();
  // The result is stored so that the capture of standard error can be ended first. A failing
  // ASSERT in between would leave the capture running.
  const bool up = init(&error);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(up) << error;
  EXPECT_NE(said.find("mods: skipped " + mods.root() + "/packages/evil.pack/x/manifest.toml: manifest has an invalid version\n"),
            std::string::npos)
      << said;
  Runtime &rt = state();
  std::vector<std::string> reasons;
  for (const LoadFailure &f : rt.load_failures) reasons.push_back(f.message);
  std::sort(reasons.begin(), reasons.end());
  EXPECT_EQ(reasons, (std::vector<std::string>{"manifest has an invalid version", "manifest has an invalid version",
                                                "variant 'v' has an invalid save_namespace"}));
  EXPECT_EQ(rt.packages.size(), 1u);  // only the built-in one
  EXPECT_EQ(selected_package(rt, "evil.pack"), nullptr);
  ASSERT_TRUE(mod_runtime_commit(game, &error)) << error;
  EXPECT_EQ(listing(), before);
  // The hostile selection texts stay quoted data in the file.
  EXPECT_NE(read_text_file(mods.root() + "/state.toml").find("version = \"../../x\""), std::string::npos);

  // A descriptor that reaches the registry some other way is refused too.
  SnesDeclaredVariant d = {};
  // The registry is called directly here, past the manifest reader, so the refusal has to come
  // from the registry's own check of the namespace.
  snprintf(d.id, sizeof d.id, "v");
  snprintf(d.save_namespace, sizeof d.save_namespace, "../x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(snes_variant_register_declared(&d), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid save namespace"), std::string::npos);
}

// One manifest declares a source ROM, a patch and a variant that refers to both by id. The test
// follows the values from the manifest text into the registered SnesVariant, and then follows its
// status as the feature is switched on and off.
TEST_F(Commit, DeclaredVariantsArePublished) {
  const std::string src_sha(64, 'c');
  mods.add("var.pack", "1.0", manifest_head("var.pack", "1.0") +
                                  "[[external_rom]]\nfeature = \"music\"\nid = \"src\"\nlabel = \"S\"\nsha256 = \"" + src_sha + "\"\n"
                                  "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"patches/p.ips\"\ntarget_sha256 = \"" +
                                  std::string(64, 'e') + "\"\n"
                                  "[[variant]]\nfeature = \"music\"\nid = \"alt\"\nmodule = \"alt.module\"\nsource_rom = \"src\"\npatch = \"p\"\n"
                                  "selector_wram = \"0x10=0x20\"\nboot_pokes = \"0x7E0000=1,0x7E0001=2\"\nboot_entry = 0x8000\n"
                                  "selector_order = 3\n");
  ASSERT_TRUE(init());
  ASSERT_EQ(snes_variant_count(), 1u);
  const SnesVariant *v = snes_variant_find("alt");
  ASSERT_NE(v, nullptr);
  // The manifest gives no display name, save namespace or selector group. The first two fall back
  // to the variant's id, and the group falls back to "default".
  EXPECT_STREQ(v->display_name, "alt");
  EXPECT_STREQ(v->save_namespace, "alt");
  EXPECT_STREQ(v->selector_group, "default");
  EXPECT_STREQ(v->package_id, "var.pack");
  EXPECT_STREQ(v->feature_id, "music");
  EXPECT_EQ(v->selector_order, 3);
  // "0x10=0x20" is split at the equals sign into the address 0x10 and the value 0x20, and the
  // check field records that a condition was given at all.
  EXPECT_EQ(v->selector_wram_check, 1u);
  EXPECT_EQ(v->selector_wram_address, 0x10u);
  EXPECT_EQ(v->selector_wram_value, 0x20);
  EXPECT_EQ(v->source_sha256_present, 1u);
  // The digest is declared as 64 times the letter c, and each pair of hex digits becomes one byte,
  // 0xCC.
  EXPECT_EQ(v->source_sha256[0], 0xCC);
  EXPECT_EQ(v->patched_sha256_present, 1u);
  // The manifest names the patch relative to its version folder, while the registered path is
  // complete.
  EXPECT_EQ(std::string(v->patch_path), mods.root() + "/packages/var.pack/1.0/patches/p.ips");
  EXPECT_EQ(v->boot.poke_count, 2u);
  // The pokes are a list divided by commas: "0x7E0000=1,0x7E0001=2" gives two entries, and index 1
  // holds the second address.
  EXPECT_EQ(v->boot.pokes[1].addr, 0x7E0001u);
  EXPECT_EQ(v->boot.entry, 0x8000u);
  EXPECT_STREQ(v->status, "not yet checked");
  // The feature is off: the check says so.
  EXPECT_EQ(check_declared(const_cast<SnesVariant *>(v), nullptr, 0, nullptr, nullptr), 0);
  EXPECT_STREQ(v->status, "enable it in Mods");
  state().selections["var.pack"].features["music"].enabled = true;
  state().selections["var.pack"].features["music"].explicit_choice = true;
  EXPECT_EQ(check_declared(const_cast<SnesVariant *>(v), nullptr, 0, nullptr, nullptr), 0);
  // The feature is on now, so the check gets one step further and stops at the module, before the
  // source ROM that is also not chosen.
  EXPECT_STREQ(v->status, "module 'alt.module' is not part of this build");
  state().selections["var.pack"].features["music"].enabled = false;  // its source ROM is not chosen
  std::string error;
  // A commit publishes the declared variants again. The count after it must still be 1, so the
  // earlier registration is replaced and not joined by a second one.
  ASSERT_TRUE(mod_runtime_commit("", &error)) << error;
  EXPECT_EQ(snes_variant_count(), 1u);
}

// A declared variant boots from its source ROM (a copier header skipped),
// patched, checked against both digests and the program module, and gets
// saves of its own.
TEST_F(Commit, DeclaredVariantChecksItsSourceAndPatch) {
  const std::vector<uint8_t> source = synthetic_rom(2, 6);
  std::vector<uint8_t> patched = source;
  patched[0x10] = 0xAB;
  // IPS: one record writing 0xAB at offset 0x10.
  const std::vector<uint8_t> ips = {'P', 'A', 'T', 'C', 'H', 0, 0, 0x10, 0, 1, 0xAB, 'E', 'O', 'F'};
  // The registry lives as long as the process: register once, so the test
  // also passes when repeated (--gtest_repeat).
  static SnesProgramModule module = {};
  // The static initialiser runs once per process. The module is static too, because the registry
  // keeps a pointer to it, as the comparison with &module near the end shows.
  static const bool registered = [&] {
    module.id = "test.alt";
    // The module is tied to the digest of the patched image and not of the source, because the
    // patched image is what runs.
    sha256_compute(patched.data(), patched.size(), module.rom_digest);
    return snes_program_module_register(&module) == 1;
  }();
  ASSERT_TRUE(registered);
  auto manifest = [&](const std::string &source_sha, const std::string &patched_sha) {
    return manifest_head("var.pack", "1.0") + "default_enabled = true\n" +
           "[[external_rom]]\nfeature = \"music\"\nid = \"src\"\nlabel = \"S\"\nsha256 = \"" + source_sha + "\"\n" +
           "[[patch]]\nfeature = \"music\"\nid = \"p\"\nfile = \"patches/p.ips\"\ntarget_sha256 = \"" + patched_sha + "\"\n" +
           "[[variant]]\nfeature = \"music\"\nid = \"alt\"\nmodule = \"test.alt\"\nsource_rom = \"src\"\npatch = \"p\"\n";
  };
  // The file has a copier header while the manifest gives the digest of the bare source, so the
  // last round can pass only if the header is skipped.
  const std::string src = mods.file("src.smc", with_copier_header(source));
  // The source ROM is chosen through state.toml, because init() replaces the selection in memory.
  // The file is written again in every round for the same reason.
  const std::string selection =
      "[[resource]]\npackage_id = \"var.pack\"\nfeature_id = \"music\"\nid = \"src\"\npath = " + quote_toml(src) + "\n";
  const std::string version_dir = mods.root() + "/packages/var.pack/1.0";
  struct Case {
    std::string source_sha, patched_sha;
    bool with_patch;
    const char *status;
  };
  for (const Case &c : std::vector<Case>{{sha256_hex(source), sha256_hex(patched), false, "patch file missing"},
                                         {std::string(64, '0'), sha256_hex(patched), true, "ROM does not match the required image"},
                                         {sha256_hex(source), std::string(64, '0'), true, "patched ROM does not match its declared digest"},
                                         {sha256_hex(source), sha256_hex(patched), true, ""}}) {
    mods.add("var.pack", "1.0", manifest(c.source_sha, c.patched_sha));
    ASSERT_TRUE(write_text_file(mods.root() + "/state.toml", selection));
    // add() writes the manifest only, so a patch file from an earlier round has to be removed for
    // the outcome to depend on with_patch alone.
    fs::remove_all(version_dir + "/patches");
    if (c.with_patch) {
      fs::create_directories(version_dir + "/patches");
      write_file_bytes(version_dir + "/patches/p.ips", ips);
    }
    std::string error;
    ASSERT_TRUE(init(&error)) << error;
    SnesVariant *v = const_cast<SnesVariant *>(snes_variant_find("alt"));
    ASSERT_NE(v, nullptr);
    uint8_t *image = nullptr;
    size_t length = 0;
    // An empty status stands for success, so the expected result follows from its first character:
    // 1 when it is the terminator and 0 otherwise.
    EXPECT_EQ(check_declared(v, nullptr, 0, &image, &length), c.status[0] ? 0 : 1) << c.status;
    EXPECT_STREQ(v->status, c.status);
    // The image is handed over to the caller, who has to free it. It must equal the source with
    // 0xAB at offset 0x10 and without the copier header.
    if (image) {
      EXPECT_EQ(std::vector<uint8_t>(image, image + length), patched);
      free(image);
    }
  }
  // Prepared, it runs from its own save directory.
  TempDir saves("saves");
  ASSERT_EQ(RtlSetSaveRoot(saves.path.c_str()), 1);
  uint8_t *image = nullptr;
  size_t length = 0;
  int owned = 0;
  char error[160];
  testing::internal::CaptureStderr();
  const int prepared = snes_variant_prepare("alt", 0, nullptr, 0, &image, &length, &owned, error, sizeof error);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(prepared, 1) << error;
  // owned = 1 tells the caller that the image is its own to free, which the line after next does.
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(length, patched.size());
  free(image);
  // The save directory is made of the root, the variant's namespace, here its id "alt", and a
  // player folder. Slot 0 becomes "p1".
  EXPECT_STREQ(RtlSaveRoot(), (saves.path + "/variants/alt/p1").c_str());
  EXPECT_EQ(snes_program_module_active(), &module);
  // Preparing a variant changed process-wide settings: the active module, the boot policy, the
  // registered game and the save root. The fixture does not restore these, so they are cleared
  // here, before the temporary save folder goes away.
  snes_program_module_select(nullptr);
  snes_generic_frame_driver_set_boot_policy(nullptr);
  RtlRegisterGame(nullptr);
  RtlSetSaveRoot(nullptr);
}

}  // namespace

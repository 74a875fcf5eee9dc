// The shader preset folder scan: which files are listed under which names
// and in which order, how a configured path is matched to a listed file, and
// the path a chosen preset is stored as.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/launcher_shader_presets.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Expected names come from dropping the extension, turning each slash, dash and underscore into
// one space and raising the first letter of each word. Other letters keep their case, so
// xBR/lv2.glslp gives XBR Lv2 and CRT stays CRT.
TEST(ShaderPresetNames, FollowTheRelativePath) {
  struct Case {
    const char *relative, *name;
  } cases[] = {
      {"crt/crt-geom.glslp", "Crt Crt Geom"},
      {"scanlines_soft.glsl", "Scanlines Soft"},
      {"CRT/Night.GLSLP", "CRT Night"},
      {"a--b.glsl", "A  B"},  // runs of separators stay as spaces
      {"xBR/lv2.glslp", "XBR Lv2"},
      {"custom.glsl", "Custom"},
  };
  for (const Case &c : cases) EXPECT_EQ(shader_preset_display_name(c.relative), c.name) << c.relative;
}

class PresetFolder : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE here returns only from Put; the calling test carries on.
  void Put(const std::string &rel) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    ASSERT_TRUE(write_text_file(root_ + "/" + rel, "#ifdef FRAGMENT\n#endif\n"));
  }
  // Must stay declared before root_, whose initializer reads tmp_.path.
  TempDir tmp_{"shader_presets"};
  std::string root_ = tmp_.path + "/assets/shaders";
};

TEST_F(PresetFolder, ListsPresetFilesByNameAndLeavesTheRestOut) {
  // Five of these ten are left out: a leading underscore or dot excludes a file, or everything
  // below a folder so named, and a.glsl.bak and notes.txt fail on their last extension. The
  // upper-case .GLSLP still counts.
  for (const char *f : {"crt/crt-geom.glslp", "scanlines_soft.glsl", "CRT/Night.GLSLP", "_wip/test.glsl",
                        ".hidden/a.glsl", "_old.glslp", "a.glsl.bak", "notes.txt", "zz/.b.glsl", "Beam.glsl"})
    Put(f);
  fs::create_directories(root_ + "/folder.glsl");  // a folder with a preset's name is no preset
  // A link to an existing file is listed under its own name, Linked; one whose target is missing
  // is dropped.
  fs::create_symlink(root_ + "/Beam.glsl", root_ + "/linked.glsl");
  fs::create_symlink(root_ + "/missing.glsl", root_ + "/dangling.glsl");
  const std::vector<ShaderPresetEntry> got = shader_presets_scan(root_);
  std::vector<std::string> names, paths;
  for (const ShaderPresetEntry &e : got) {
    names.push_back(e.name);
    paths.push_back(e.path);
  }
  // Plain byte order: upper case before lower case.
  EXPECT_EQ(names, (std::vector<std::string>{"Beam", "CRT Night", "Crt Crt Geom", "Linked", "Scanlines Soft"}));
  // Indexes follow the sorted names: CRT Night precedes Crt Crt Geom because R sorts before r.
  // Paths keep the spelling on disk.
  EXPECT_EQ(paths[1], root_ + "/CRT/Night.GLSLP");
  EXPECT_EQ(paths[2], root_ + "/crt/crt-geom.glslp");
}

TEST_F(PresetFolder, AMissingFolderListsNothing) {
  // No Put has run, so root_ does not exist yet.
  EXPECT_TRUE(shader_presets_scan(root_).empty());
  EXPECT_TRUE(shader_presets_scan("").empty());
  ASSERT_TRUE(write_text_file(tmp_.path + "/file", "x"));
  EXPECT_TRUE(shader_presets_scan(tmp_.path + "/file").empty());
}

TEST_F(PresetFolder, AConfiguredPathMatchesTheFileItNames) {
  Put("crt/crt-geom.glslp");
  Put("other.glsl");
  const std::string entry = root_ + "/crt/crt-geom.glslp";
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The working directory belongs to the whole process, so it is saved above and put back at the
  // end for later tests.
  ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
  struct Case {
    std::string base, configured;
    bool match;
  } cases[] = {
      // Relative to the program's folder, from a working directory elsewhere.
      {tmp_.path, "assets/shaders/crt/crt-geom.glslp", true},
      {"/nonexistent", "assets/shaders/crt/crt-geom.glslp", true},  // and relative to the working directory
      {"/nonexistent", "assets/shaders/crt/../crt/crt-geom.glslp", true},
      {"/nonexistent", entry, true},
      {tmp_.path, "assets/shaders/other.glsl", false},
      {tmp_.path, "assets/shaders/absent.glslp", false},
      {tmp_.path, "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(shader_path_matches_under(c.base, entry, c.configured), c.match) << c.configured;
  // From / the relative path no longer resolves through the working directory, so only the base
  // can produce a match.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(shader_path_matches_under(tmp_.path, entry, "assets/shaders/crt/crt-geom.glslp"));
  EXPECT_FALSE(shader_path_matches_under("/", entry, "assets/shaders/crt/crt-geom.glslp"));
  EXPECT_FALSE(shader_path_matches_under(tmp_.path, "", "assets/shaders/crt/crt-geom.glslp"));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(PresetFolder, AChosenPresetIsStoredRelativeToItsBase) {
  Put("crt/crt-geom.glslp");
  const std::string preset = root_ + "/crt/crt-geom.glslp";
  // SUPER NINTENDO stores the path relative to the folder holding assets, even with / as working
  // directory; the other systems, null included, use the working directory given. The elsewhere
  // folder is never created, yet one step up from it still leads to assets.
  struct Case {
    const char *system;
    std::string cwd, want;
  } cases[] = {
      {"SUPER NINTENDO", "/", "assets/shaders/crt/crt-geom.glslp"},
      {"PLAYSTATION", tmp_.path, "assets/shaders/crt/crt-geom.glslp"},
      {"PLAYSTATION", root_ + "/crt", "crt-geom.glslp"},
      {nullptr, tmp_.path + "/elsewhere", "../assets/shaders/crt/crt-geom.glslp"},
      {"PLAYSTATION", "", preset},  // no working directory: the full path
  };
  for (const Case &c : cases)
    EXPECT_EQ(shader_preset_store_path(c.system, root_, c.cwd, preset), c.want) << (c.system ? c.system : "-");
}

}  // namespace

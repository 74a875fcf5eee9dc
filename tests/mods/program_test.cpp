// The program with a mods root beside it: the title's program and the test
// host run the MSU-1 probe cartridge as before with an empty mods/, and a
// package that selects an MSU-1 pack makes the second run play the pack.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "../host_io/box_watch.h"
#include "../host_io/program_harness.h"
#include "../host_main/program_run.h"
#include "mods_fixture.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kCart = std::string(KVL_TEST_ROM_DIR) + "/msu1_probe.sfc";
// Waits for the probe's done marker; with a pack, also for "playing with
// repeat" on the present track.
const char *kProbeDone = "until F == AA 600\nquit\n";
const char *kProbePlays = "until F == AA 600\nuntil 9 == 31 1\nquit\n";

std::vector<uint8_t> track(uint32_t frames) {
  std::vector<uint8_t> b = {'M', 'S', 'U', '1', 0, 0, 0, 0};
  for (uint32_t i = 0; i < frames; i++) {
    uint8_t f[4];
    le_put16(f, (uint16_t)i);
    le_put16(f + 2, (uint16_t)i);
    b.insert(b.end(), f, f + 4);
  }
  return b;
}

class ModsProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box_.ok());
    ASSERT_TRUE(file_exists(kCart)) << kCart;
    fs::create_directories(box_.Path("mods"));
    write_text_file(box_.Path("done.script"), kProbeDone);
    write_text_file(box_.Path("plays.script"), kProbePlays);
  }
  void UseModsHost() {
    std::error_code ec;
    fs::remove(box_.exe(), ec);
    fs::create_hard_link(KVL_MODS_HOST, box_.exe(), ec);
    if (ec) fs::copy_file(KVL_MODS_HOST, box_.exe(), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  ProgramRun Run(const char *script, std::string target = sha256_hex(read_file_bytes(kCart))) {
    return box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path(script), kCart}, {{"KVL_MODS_TARGET", target}});
  }
  ProgramSandbox box_;
};

TEST_F(ModsProgram, TitleProgramRunsAsBeforeWithAnEmptyModsFolder) {
  const ProgramRun r = Run("done.script");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("until 0000F ok"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("[MSU-1] enabled"), std::string::npos) << r.out;
}

TEST_F(ModsProgram, UnavailableModsLeaveTheGameRunning) {
  UseModsHost();
  std::string upper = sha256_hex(read_file_bytes(kCart));
  for (char &c : upper) c = (char)toupper((unsigned char)c);
  const ProgramRun r = Run("done.script", upper);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("mods: unavailable: invalid SNES mod target identity\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("until 0000F ok"), std::string::npos) << r.err;
}

TEST_F(ModsProgram, PackageSelectingAnMsu1PackPlaysIt) {
  UseModsHost();
  // An empty mods root: the catalog comes up, the plan commits, no MSU-1.
  ProgramRun r = Run("done.script");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("mods: none installed\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("[MSU-1] enabled"), std::string::npos) << r.out;
  const std::string root = box_.Path("mods/preloaded");
  EXPECT_TRUE(fs::is_directory(root + "/packages"));
  EXPECT_TRUE(file_exists(root + "/state.toml"));
  r = Run("plays.script");
  EXPECT_EQ(r.exit_code, 3) << r.err;  // without a pack the track does not play

  const std::string pack = box_.Path("pack");
  fs::create_directories(pack);
  write_file_bytes(pack + "/probe-7.pcm", track(256));
  write_file_bytes(pack + "/probe.msu", {10, 11, 12, 13, 14});
  const std::string dir = root + "/packages/msu.pack/1.0";
  fs::create_directories(dir);
  write_text_file(dir + "/manifest.toml",
                  manifest_head("msu.pack", "1.0", sha256_hex(read_file_bytes(kCart))) +
                      "default_enabled = true\n"
                      "[[resource]]\nfeature = \"music\"\nid = \"tracks\"\nlabel = \"Tracks\"\nformat = \"directory\"\n"
                      "identity = \"snes.msu1.pack\"\n");
  write_text_file(root + "/state.toml",
                  "format_version = 1\n\n[[resource]]\npackage_id = \"msu.pack\"\nfeature_id = \"music\"\nid = \"tracks\"\n"
                  "path = " + Tarvex::quote_toml(pack) + "\n");
  r = Run("plays.script");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("mods: 1 package enabled (msu.pack)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("until 00009 ok"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("[MSU-1] enabled: base='" + pack + "/probe'"), std::string::npos) << r.out;
  // The commit kept the selection.
  EXPECT_NE(read_text_file(root + "/state.toml").find("path = " + Tarvex::quote_toml(pack)), std::string::npos);

  // A pack folder that is gone rejects the plan and ends start-up.
  fs::remove_all(pack);
  r = Run("done.script");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n"), std::string::npos)
      << r.err;
}

// An own-ROM build (the identity of the probe cartridge declared as the
// supported ROM): start-up says in one line what the mod runtime does, and a
// ROM that is not the one the mods are for plays without them.
TEST_F(ModsProgram, OwnRomBuildStartUpOutcomes) {
  UseModsHost();
  const std::vector<uint8_t> cart = read_file_bytes(kCart);
  const std::string sha = sha256_hex(cart);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(cart.data(), cart.size()));
  // Another ROM: the probe with a byte past its code changed, so it runs alike.
  std::vector<uint8_t> other_bytes = cart;
  other_bytes.back() ^= 0x5A;
  const std::string other = box_.Path("other.sfc");
  write_file_bytes(other, other_bytes);
  const std::string off = "mods: off for this ROM: its SHA-256 " + sha256_hex(other_bytes) + " is not " + sha +
                          ", the ROM the mods here are for\n";
  const std::string root = box_.Path("mods/preloaded");
  struct Case {
    const char *what;
    bool matching;        // the ROM is the supported one
    const char *package;  // the package's feature lines; null: no package
    std::string line;     // what start-up says of the mods
  };
  const Case cases[] = {
      {"matching ROM, no package", true, nullptr, "mods: none installed\n"},
      {"matching ROM, a package", true, "default_enabled = true\n", "mods: 1 package enabled (demo.pack)\n"},
      {"matching ROM, a package turned off", true, "", "mods: no package enabled (1 installed)\n"},
      {"other ROM, no package", false, nullptr, off},
      {"other ROM, a package", false, "default_enabled = true\n", off},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    if (c.package) {
      fs::create_directories(root + "/packages/demo.pack/1.0");
      write_text_file(root + "/packages/demo.pack/1.0/manifest.toml", manifest_head("demo.pack", "1.0", sha) + c.package);
    }
    const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("done.script"), c.matching ? kCart : other},
                                  {{"KVL_MODS_TARGET", sha}, {"KVL_MODS_TARGET_CRC32", crc}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("until 0000F ok"), std::string::npos) << r.err;  // the game played
    // The build checks the ROM against its identity.
    EXPECT_EQ(r.err.find("SHA-256 mismatch") != std::string::npos, !c.matching) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    size_t lines = 0;
    for (size_t at = r.err.find("mods: "); at != std::string::npos; at = r.err.find("mods: ", at + 1)) lines++;
    EXPECT_EQ(lines, 1u) << r.err;
    // Only a committed plan saves the selection.
    EXPECT_EQ(file_exists(root + "/state.toml"), c.matching);
  }
}

// The lines of standard error that tell what the mod runtime does.
std::vector<std::string> mods_lines(const std::string &err) {
  std::vector<std::string> out;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 6, "mods: ") == 0) out.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A package of the probe cartridge's catalog whose one feature names a
// plug-in the program does not hold: a real conflict of this ROM's plan.
void add_conflict(const std::string &root, const std::string &sha) {
  fs::create_directories(root + "/packages/plug.pack/1.0");
  write_text_file(root + "/packages/plug.pack/1.0/manifest.toml",
                  manifest_head("plug.pack", "1.0", sha) +
                      "default_enabled = true\n[[plugin]]\nfeature = \"music\"\nid = \"no.such.plugin\"\n");
}

// The own-ROM build on its own ROM with one package, on in the player's
// selection, whose target is this ROM, another game or another ROM of this
// game: a package for another ROM is left off for the run with one line
// naming it and its target, the game plays (the script's check of work RAM
// after its frames passes), and the selection keeps the package on. A real
// conflict among this ROM's packages still ends the start.
TEST_F(ModsProgram, OwnRomBuildLeavesOffAPackageForAnotherRom) {
  UseModsHost();
  const std::vector<uint8_t> cart = read_file_bytes(kCart);
  const std::string sha = sha256_hex(cart);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(cart.data(), cart.size()));
  const std::string other_sha = sha256_hex({1, 2, 3});
  const std::string root = box_.Path("mods/preloaded");
  const std::string on = "format_version = 1\n\n[[feature]]\npackage_id = \"demo.pack\"\nid = \"music\"\nenabled = true\n";
  struct Case {
    const char *what;
    std::string game, digest;  // the package's target
    bool conflict;             // beside it, a package of this ROM that names a missing plug-in
    int code;
    std::vector<std::string> lines;
  };
  const std::string left_off = "mods: left off demo.pack@1.0 for this run: it is made for ";
  const Case cases[] = {
      {"this ROM", "korvalen-usa", sha, false, 0, {"mods: 1 package enabled (demo.pack)"}},
      {"another game", "other-game", sha, false, 0,
       {left_off + "other-game, ROM SHA-256 " + sha, "mods: no package enabled (1 installed, 1 left off)"}},
      {"another ROM of this game", "korvalen-usa", other_sha, false, 0,
       {left_off + "korvalen-usa, ROM SHA-256 " + other_sha, "mods: no package enabled (1 installed, 1 left off)"}},
      {"another ROM beside a conflict of this ROM's", "korvalen-usa", other_sha, true, 1,
       {left_off + "korvalen-usa, ROM SHA-256 " + other_sha,
        "mods: plug.pack/music: plugin:no.such.plugin: The executable does not provide this trusted plugin.",
        "mods: plan rejected: Resolve the highlighted mod conflicts before Play."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    std::string manifest = manifest_head("demo.pack", "1.0", c.digest);
    manifest.replace(manifest.find("korvalen-usa"), 12, c.game);
    fs::create_directories(root + "/packages/demo.pack/1.0");
    write_text_file(root + "/packages/demo.pack/1.0/manifest.toml", manifest);
    if (c.conflict) add_conflict(root, sha);
    write_text_file(root + "/state.toml", on);
    const ProgramRun r = box_.Run({box_.exe(), "--no-launcher", "--script", box_.Path("done.script"), kCart},
                                  {{"KVL_MODS_TARGET", sha}, {"KVL_MODS_TARGET_CRC32", crc}});
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.err.find("until 0000F ok") != std::string::npos, c.code == 0) << r.err;  // the game played
    EXPECT_EQ(mods_lines(r.err), c.lines) << r.err;
    // The selection keeps the package on, for when its ROM is played.
    EXPECT_NE(read_text_file(root + "/state.toml").find("package_id = \"demo.pack\"\nid = \"music\"\nenabled = true"),
              std::string::npos);
  }
}

// Started from the launcher, a plan refused for a real conflict among this
// ROM's packages is told in the launcher, which stays open: the debug script
// presses PLAY, shoots the window a few frames later and quits the launcher,
// which ends the start as a quit, with no game window ever opened.
TEST_F(ModsProgram, ARefusedPlanAtPlayKeepsTheLauncherOpen) {
  XServer x(1600, 1200);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  UseModsHost();
  const std::vector<uint8_t> cart = read_file_bytes(kCart);
  const std::string sha = sha256_hex(cart);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(cart.data(), cart.size()));
  add_conflict(box_.Path("mods/preloaded"), sha);
  write_text_file(box_.Path("config.ini"), "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\n");
  const std::string shot = box_.Path("refused.png");
  const ProgramRun r = box_.Run({box_.exe(), "--launcher", kCart},
                                {{"KVL_MODS_TARGET", sha},
                                 {"KVL_MODS_TARGET_CRC32", crc},
                                 {"DISPLAY", x.display()},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"ASAN_OPTIONS", "detect_leaks=0"},  // the X client libraries' own
                                 {"RUR_SCRIPT", "wait:2;key:return;wait:10;shot:" + shot + ";quit"},
                                 {"RUR_TEST_HIDDEN", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[dbg] shot -> " + shot), std::string::npos) << r.err;  // still open after PLAY
  EXPECT_NE(r.err.find("launcher: action=1"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("window created: "), std::string::npos) << r.err;
}

// The own-ROM build started on another ROM while a display is there: the
// mismatch is told on standard error first; a run that a script drives
// shows no box, and a desktop run (no script, no dummy driver) shows the
// Wrong ROM box, whether or not it has a window of its own yet, and plays
// once the box is closed. No wait in it is unbounded.
TEST_F(ModsProgram, OwnRomBuildOnAnotherRomUnderADisplayBoxesOnlyTheDesktopRun) {
  XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << "no X server can be started: " << x.why();
  BoxWatch watch(x.display());
  ASSERT_TRUE(watch.ok());
  UseModsHost();
  const std::vector<uint8_t> cart = read_file_bytes(kCart);
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", crc32_compute(cart.data(), cart.size()));
  std::vector<uint8_t> other_bytes = cart;
  other_bytes.back() ^= 0x5A;
  const std::string other = box_.Path("other.sfc");
  write_file_bytes(other, other_bytes);
  struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *frames;  // TARVEX_RUN_FRAMES: the end of a run without a script
    bool box;
  } cases[] = {
      {"--script", {box_.exe(), "--no-launcher", "--script", box_.Path("done.script"), other}, nullptr, false},
      {"--no-launcher", {box_.exe(), "--no-launcher", other}, "30", true},
      {"a ROM on the command line", {box_.exe(), other}, "30", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> env = {{"KVL_MODS_TARGET", sha256_hex(cart)},
                                              {"KVL_MODS_TARGET_CRC32", crc},
                                              {"DISPLAY", x.display()},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};  // the X client libraries' own
    if (c.frames) env["TARVEX_RUN_FRAMES"] = c.frames;
    const ChildRun run = box_.Start(c.args, env);
    const WatchedRun r = WatchRun(watch, run, "Wrong ROM");
    const std::string err = read_text_file(run.err_path);
    EXPECT_EQ(r.exit_code, 0) << err;
    const std::string told = "SHA-256 mismatch for '" + other + "'";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_NE(err.find("window created: "), std::string::npos) << err;  // the game played in its window
    EXPECT_EQ(r.box_seen, c.box) << r.box_title << "\n" << err;
    if (c.box) {
      EXPECT_EQ(r.box_title, "Wrong ROM");
      EXPECT_TRUE(r.closed_it);
      EXPECT_NE(r.err_at_box.find(told), std::string::npos) << r.err_at_box;
    }
  }
}

}  // namespace

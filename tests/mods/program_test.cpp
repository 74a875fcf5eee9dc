// The program with a mods root beside it: the title's program and the test
// host run the MSU-1 probe cartridge as before with an empty mods/, and a
// package that selects an MSU-1 pack makes the second run play the pack.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "../host_main/program_run.h"
#include "mods_fixture.h"
#include "platform/byte_order.h"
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
  EXPECT_EQ(r.err.find("mods: "), std::string::npos) << r.err;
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

}  // namespace

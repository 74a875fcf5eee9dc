// End to end on this machine: the reconstructed guest image, one byte
// changed, stands for the player's ROM. The rebuild host regenerates the
// tree with tools/recomp, its deferred script rebuilds the program in a
// build directory of its own, and the rebuilt program carries that image's
// digest and runs it natively. Its first run compiles the generated tree
// (a minute or more); KVL_SKIP_REBUILD_E2E leaves it out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/codegen_host.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "relaunch_double.h"
#include "support/test_files.h"


namespace {

void record(void *user, float fraction, const char *text) {
  static_cast<std::vector<std::string> *>(user)->push_back(text ? text : "");
}

bool contains(const std::vector<uint8_t> &hay, const uint8_t needle[32]) {
  return std::search(hay.begin(), hay.end(), needle, needle + 32) != hay.end();
}

TEST(RebuildEndToEnd, RegeneratesRebuildsAndRunsThePlayersRom) {
  // A whole build of the program the first time: it can be left out.
  if (getenv("KVL_SKIP_REBUILD_E2E"))
    GTEST_SKIP() << "KVL_SKIP_REBUILD_E2E is set: the program is not rebuilt end to end";
  TempDir tmp("rebuild_e2e");
  const std::string build = KVL_E2E_BUILD_DIR;
  std::vector<uint8_t> image = read_file_bytes(KVL_GUEST_IMAGE);
  ASSERT_EQ(image.size(), 0x200000u);
  uint8_t original[32], digest[32];
  sha256_compute(image.data(), image.size(), original);
  // The last byte lies past every traced routine: only the digest changes.
  image.back() ^= 0xA5;
  sha256_compute(image.data(), image.size(), digest);
  char hex[65];
  rom_digest_hex(digest, hex);
  const std::string rom = tmp.path + "/player's rom.sfc";
  ASSERT_TRUE(write_file_bytes(rom, image));

  // The build directory is kept between runs so that only what the new ROM
  // changes is compiled again; its program and tree are removed first. It
  // takes the layers that no ROM changes from this test's own build
  // (KVL_LAYERS_FROM: same sources, build type and compiler), so its build
  // compiles the generated tree and the title and links the program.
  const std::string cache = build + "/CMakeCache.txt";
  if (read_text_file(cache).find(std::string("KVL_LAYERS_FROM:PATH=") + KVL_BINARY_DIR + "\n") == std::string::npos) {
    // None yet, or one configured otherwise: a new one.
    ASSERT_EQ(platform_wait(platform_spawn({"rm", "-rf", build})), 0);
    std::vector<std::string> argv = {"cmake", "-S", KVL_SOURCE_DIR, "-B", build, "-G", "Ninja",
                                     std::string("-DCMAKE_BUILD_TYPE=") + KVL_E2E_BUILD_TYPE,
                                     std::string("-DCMAKE_C_COMPILER=") + KVL_E2E_C_COMPILER,
                                     std::string("-DCMAKE_CXX_COMPILER=") + KVL_E2E_CXX_COMPILER,
                                     std::string("-DKVL_SAN_DEBUG=") + KVL_E2E_SAN_DEBUG,
                                     std::string("-DKVL_LAYERS_FROM=") + KVL_BINARY_DIR,
                                     "-DKVL_BUILD_TESTS=OFF", "-DKVL_BUILD_BENCH=OFF"};
    if (platform_find_program("ccache"))
      argv.insert(argv.end(), {"-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"});
    ASSERT_EQ(platform_wait(platform_spawn(argv)), 0);
  }
  ASSERT_EQ(platform_wait(platform_spawn({"rm", "-rf", build + "/korvalen", build + "/generated/tree"})), 0);

  ScopedEnv env;
  env.Set("TARVEX_PROJECT_ROOT", KVL_SOURCE_DIR);
  env.Set("TARVEX_BUILD_DIR", build.c_str());
  CodegenHostConfig config{};
  config.display_name = "Korvalen";
  config.cmake_target = "korvalen";
  config.exe_name = "korvalen";
  // The run's configuration file, as the hand-over names it: the rebuilt
  // program settles in its folder (where rom.cfg is written below).
  const std::string run_config = build + "/config.ini";
  config.config_path = run_config.c_str();
  RecompLauncherCConfig launcher{};
  tarvex_codegen_host_apply(&launcher, &config);
  ASSERT_TRUE(codegen_host_state().ready);
  ASSERT_NE(launcher.rebuild, nullptr);

  char out[512], err[512];
  std::vector<std::string> texts;
  ASSERT_EQ(host_prepare_generate(rom.c_str(), out, sizeof out, err, sizeof err, record, &texts), 1) << err;
  EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Generated; image SHA-256 ") + hex), texts.end());
  EXPECT_NE(read_text_file(build + "/generated/tree/module_v2.cpp").find(hex), std::string::npos);

  char script[512];
  ASSERT_EQ(host_rebuild_game(rom.c_str(), script, sizeof script, err, sizeof err, record, &texts), 1) << err;
  // The helper waits for its writer to end; this one has already.
  const long gone = platform_spawn({"true"});
  platform_wait(gone);
  ASSERT_EQ(codegen_write_rebuild_script(script, gone, err, sizeof err), 1) << err;

  // The rebuilt program starts headless with the ROM from rom.cfg, runs a
  // few frames and ends.
  ASSERT_TRUE(write_text_file(build + "/rom.cfg", rom + "\n"));
  env.Set("SDL_VIDEODRIVER", "dummy");
  env.Set("SDL_AUDIODRIVER", "dummy");
  env.Set("TARVEX_RUN_FRAMES", "3");
  // The machine runs other tests beside this one.
  if (!getenv("CMAKE_BUILD_PARALLEL_LEVEL")) env.Set("CMAKE_BUILD_PARALLEL_LEVEL", "2");
  g_relaunch_program = script;
  CwdGuard cwd;
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);
  long pid = -1;
  testing::internal::CaptureStderr();
  ASSERT_EQ(codegen_relaunch_start(rom.c_str(), &pid), 1);
  const int code = platform_wait(pid);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(log.find("run directory: " + build + " (that of --config)"), std::string::npos) << log;

  std::vector<uint8_t> program = read_file_bytes(build + "/korvalen");
  ASSERT_FALSE(program.empty()) << log;
  EXPECT_TRUE(contains(program, digest));
  EXPECT_FALSE(contains(program, original));
  EXPECT_NE(read_text_file(build + "/CMakeCache.txt").find("KVL_GUEST_ROM:FILEPATH=" + rom), std::string::npos);
  // The module was chosen for the ROM: no interpreter-only fallback.
  EXPECT_EQ(log.find("running interpreter-only"), std::string::npos) << log;

  // This own-ROM build plays another ROM as the README tries the program
  // without the game: the test cartridge under its script, interpreted and
  // without mods, with one line saying why, and the script's run ends well.
  env.Set("TARVEX_RUN_FRAMES", nullptr);
  testing::internal::CaptureStderr();
  const long cart_run = platform_spawn({build + "/korvalen", "--no-launcher", "--script",
                                        std::string(KVL_SOURCE_DIR) + "/tests/roms/io_cart.script",
                                        std::string(KVL_TEST_ROM_DIR) + "/io_cart.sfc"});
  const int cart_code = platform_wait(cart_run);
  const std::string cart_log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cart_code, 0) << cart_log;
  EXPECT_NE(cart_log.find("running interpreter-only"), std::string::npos) << cart_log;
  EXPECT_NE(cart_log.find("mods: off for this ROM: its SHA-256 "), std::string::npos) << cart_log;
  EXPECT_NE(cart_log.find(std::string(" is not ") + hex + ", the ROM the mods here are for\n"), std::string::npos)
      << cart_log;
  EXPECT_NE(cart_log.find("exit: script quit after "), std::string::npos) << cart_log;
}

}  // namespace

// The prepare job over the game rebuild host's own callbacks, in a scratch
// project tree with a stand-in generator and cmake: the launcher model
// built from the descriptor the host wired generates from the player's
// ROM on the worker, chains the rebuild (the build folder is known) and
// ends with the relaunch action and the rebuild script as the program to
// start next.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/codegen_host.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "platform/platform.h"
#include "services/host_paths.h"
#include "support/test_files.h"
#include "../launcher_model/launcher_test_util.h"

namespace {

// Reports two phases, writes its arguments down and succeeds.
const char kGenerator[] = R"(import os, sys
with open(os.environ["PREP_GEN_ARGS"], "w") as fh:
    fh.write("\n".join(sys.argv[1:]) + "\n")
print('{"event":"phase","phase":"scan","pct":0.25}')
print('{"event":"phase","message":"Writing the tree","pct":0.9}')
)";

TEST(PrepareChain, TheHostsGeneratorRunsOnTheWorkerAndTheRebuildEndsWithRelaunch) {
  TempDir tmp("prep_chain");
  ScopedEnv env;
  CwdGuard cwd;
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);  // the setup cache files land here
  const std::string root = tmp.path + "/proj", build = root + "/build", bin = tmp.path + "/bin";
  for (const std::string &d : {bin, root, root + "/tools", root + "/tools/recomp", root + "/generated",
                               root + "/generated/config"})
    ASSERT_TRUE(platform_make_dir(d)) << d;
  ASSERT_TRUE(write_text_file(root + "/tools/recomp/recomp.py", kGenerator));
  ASSERT_TRUE(write_text_file(root + "/generated/CMakeLists.txt", "# marker\n"));
  ASSERT_TRUE(write_text_file(bin + "/cmake", "#!/bin/sh\nexit 0\n"));
  ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0755), 0);
  const char *path = getenv("PATH");
  env.Set("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
  env.Set("TARVEX_PROJECT_ROOT", root.c_str());
  env.Set("TARVEX_BUILD_DIR", build.c_str());
  env.Set("VELMORA_TOOLCHAIN_DIR", nullptr);
  env.Set("VELMORA_TOOLCHAIN_CACHE", (tmp.path + "/cache").c_str());
  env.Set("PREP_GEN_ARGS", (tmp.path + "/gen_args").c_str());
  tarvex_exe_path_override((tmp.path + "/elsewhere/game").c_str());
  const std::string rom = tmp.path + "/game.sfc";
  ASSERT_TRUE(write_text_file(rom, std::string(0x8000, '\x5a')));

  CodegenHostConfig host{};
  host.display_name = "Korvalen";
  host.cmake_target = "game";
  host.exe_name = "game";
  host.built_tree = "";
  RecompLauncherCConfig launcher = snes_config();
  tarvex_codegen_host_apply(&launcher, &host);
  ASSERT_EQ(launcher.rebuild_services, 1);
  auto m = std::make_unique<LauncherModel>();
  build_model(m.get(), launcher, nullptr, rom.c_str());
  ASSERT_TRUE(m->job_host);
  ASSERT_NE(m->host.generate, nullptr);

  testing::internal::CaptureStderr();
  launcher_model_start_prepare_disc(m.get(), m->rom_path);
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->status_text, "Generating sources…");
  bool saw_rebuild = false;
  while (m->job_running) {
    launcher_model_poll_prepare_disc(m.get());
    saw_rebuild = saw_rebuild || strcmp(m->status_text, "Scheduling rebuild…") == 0;
  }
  launcher_job_join();
  const std::string err = testing::internal::GetCapturedStderr();
  tarvex_exe_path_override(nullptr);
  EXPECT_TRUE(saw_rebuild) << err;
  EXPECT_EQ(m->action, kActionRelaunch) << m->error_text << "\n" << err;
  EXPECT_STREQ(m->status_text, "Build complete — restarting…");
  EXPECT_EQ(std::string(m->prepared_output), build + "/recomp_deferred_rebuild.sh");
  EXPECT_TRUE(file_exists(build + "/recomp_deferred_rebuild.sh"));
  // The generator got the player's ROM.
  EXPECT_NE(read_text_file(tmp.path + "/gen_args").find(rom), std::string::npos);
  codegen_host_reset();
}

}  // namespace

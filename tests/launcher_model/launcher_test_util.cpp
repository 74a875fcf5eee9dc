// Shared fixtures of the launcher tests.
#include "launcher_test_util.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include <unistd.h>

#include "launcher/model/launcher_files.h"
#include "support/test_files.h"

RecompLauncherCConfig snes_config() {
  RecompLauncherCConfig c;
  memset(&c, 0, sizeof c);
  c.system_name = "SUPER NINTENDO";
  return c;
}

void build_model(LauncherModel *m, const RecompLauncherCConfig &c, const LauncherSettings *s, const char *rom) {
  LauncherSettings zero;
  memset(&zero, 0, sizeof zero);
  launcher_model_init(m, s ? s : &zero, &c, rom);
}

int attach_virtual_pad(const char *name, uint16_t vendor) {
  SDL_VirtualJoystickDesc desc;
  memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = name;
  desc.vendor_id = vendor;
  return SDL_JoystickAttachVirtualEx(&desc);
}

namespace {

// Both homes of the cache files, the working directory and the program's
// folder, are scratch folders of their own for each test program, so tests
// neither write into the build tree nor read what another test left there:
// the test programs of one directory run side by side, and a rom.cfg one of
// them writes would otherwise load a game into another's model.
class ProgramDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = new TempDir("lm_programdir");
    lm_set_program_dir(dir_->path.c_str());
    cwd_ = new TempDir("lm_cwd");
    cwd_guard_ = new CwdGuard;
    if (chdir(cwd_->path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << cwd_->path;
  }
  void TearDown() override {
    delete cwd_guard_;
    delete cwd_;
    lm_set_program_dir(nullptr);
    delete dir_;
  }

 private:
  TempDir *dir_ = nullptr;
  TempDir *cwd_ = nullptr;
  CwdGuard *cwd_guard_ = nullptr;
};

[[maybe_unused]] ::testing::Environment *const g_program_dir_env =
    ::testing::AddGlobalTestEnvironment(new ProgramDirEnvironment);

}  // namespace

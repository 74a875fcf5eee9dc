// Shared fixtures of the launcher tests.
#include "launcher_test_util.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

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

// The cache files' second home, the program's folder, is a scratch folder
// for the whole test program, so tests neither write into the build tree
// nor read what another test left there.
class ProgramDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = new TempDir("lm_programdir");
    lm_set_program_dir(dir_->path.c_str());
  }
  void TearDown() override {
    lm_set_program_dir(nullptr);
    delete dir_;
  }

 private:
  TempDir *dir_ = nullptr;
};

[[maybe_unused]] ::testing::Environment *const g_program_dir_env =
    ::testing::AddGlobalTestEnvironment(new ProgramDirEnvironment);

}  // namespace

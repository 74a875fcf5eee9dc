// What the launcher's scripted window runs share: a scratch folder to work
// in, a test cartridge whose identity the test declares as the host would,
// no desktop dialog helper on the path (so the built-in browser serves),
// and one call that runs the window under a debug script.
#pragma once

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_checksums.h"
#include "launcher/launcher_entry.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/test_files.h"
#include "x_window_fixture.h"

class LauncherScriptRun : public LauncherXTest {
 protected:
  explicit LauncherScriptRun(const char *scratch) : tmp_{scratch} {}
  // The configuration file and the cartridge's CRC-32 and SHA-256; the
  // cartridge's bytes are handed back for the test's own checks.
  void declare_cart(std::vector<uint8_t> *rom) {
    config_path_ = tmp_.path + "/config.ini";
    write_text_file(config_path_, "[General]\n");
    config_.system_name = "Super Nintendo";
    config_.system_id = "snes";
    config_.config_path = config_path_.c_str();
    cart_ = test_rom_path("minimal");
    ASSERT_TRUE(platform_read_file(cart_, rom, 1 << 20)) << cart_;
    config_.expected_crc32 = recompui_crc32_compute(rom->data(), rom->size());
    config_.crc32_declared = 1;
    recompui_sha256_compute(rom->data(), rom->size(), sha256_[0]);
    config_.sha256_list = sha256_;
    config_.sha256_count = 1;
  }
  // The run's surroundings: the scratch folder as home, working folder and
  // program folder (rom.cfg stays out of the build tree, where the
  // cartridge lives).
  void enter_scratch() {
    env_.Set("PATH", empty_.path.c_str());  // no zenity or kdialog: the built-in browser serves
    env_.Set("HOME", tmp_.path.c_str());
    env_.Set("RECOMP_APPIMAGE_PATH", nullptr);
    work_ = std::make_unique<CwdGuard>();
    ASSERT_EQ(chdir(tmp_.path.c_str()), 0);
    lm_set_program_dir(tmp_.path.c_str());
  }
  void TearDown() override {
    lm_set_program_dir(nullptr);
    work_.reset();
  }
  int run(const std::string &script, const char *game_path, std::string *err) {
    env_.Set("RUR_SCRIPT", script.c_str());
    char out[512] = "";
    testing::internal::CaptureStderr();
    const int r = recomp_launcher_run_window("Korvalen", &settings_, &config_, ".", game_path, out, sizeof out);
    *err = testing::internal::GetCapturedStderr();
    return r;
  }
  TempDir tmp_;
  TempDir empty_{"no_helpers"};
  std::unique_ptr<CwdGuard> work_;
  std::string config_path_, cart_;
  uint8_t sha256_[1][32] = {};
  RecompLauncherCConfig config_{};
  LauncherSettings settings_{};
};

// A shot taken at the runs' window size.
inline bool launcher_shot_ok(const std::string &path) {
  int w = 0, h = 0, n = 0;
  unsigned char *img = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!img) return false;
  stbi_image_free(img);
  return w == 900 && h == 700;
}

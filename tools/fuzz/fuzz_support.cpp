#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "services/snapshot.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &detail) {
  fprintf(stderr, "fuzz: %s %s\n", what, detail.c_str());
  exit(1);
}

}  // namespace

const std::string &fuzz_scratch_dir() {
  static const std::string dir = [] {
    const char *tmp = platform_getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kvl_fuzz_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) fail("cannot make a scratch directory from", pattern);
    std::string made(buf.data());
    // The directory goes when the fuzzer ends normally.
    static std::string remove_at_exit = made;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(remove_at_exit, ec);
    });
    return made;
  }();
  return dir;
}

std::string fuzz_write_file(const std::string &name, const uint8_t *data, size_t size) {
  const std::string path = fuzz_scratch_dir() + "/" + name;
  std::filesystem::path p(path);
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) fail("cannot write", path);
  const bool ok = (size == 0 || fwrite(data, 1, size, f) == size);
  if (fclose(f) != 0 || !ok) fail("cannot write", path);
  return path;
}

std::vector<uint8_t> fuzz_cartridge_image() {
  const char *env = platform_getenv("KVL_FUZZ_CART");
  const std::string path = env && env[0] ? std::string(env) : std::string(KVL_FUZZ_CART_DIR) + "/io_cart.sfc";
  std::vector<uint8_t> rom;
  if (!platform_read_file(path, &rom, kSnesRomMaxImage) || rom.empty()) fail("cannot read the cartridge", path);
  return rom;
}

const RtlGameInfo *fuzz_game_info() {
  static const RtlGameInfo *info = snes_generic_frame_driver_game_info(nullptr);
  return info;
}

void fuzz_run_frames(int frames) {
  static const bool capped = [] {
    env_switch_set(kEnvInterpStepCap, kFuzzStepCap);
    interp_bridge_reload_switches();
    return true;
  }();
  (void)capped;
  const RtlGameInfo *info = fuzz_game_info();
  static std::vector<uint32_t> fb(240 * 256);
  for (int i = 0; i < frames; i++) {
    PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, kPpuRenderLineCompositor);
    PpuSetExtraSpace(g_snes->ppu, 0);
    RtlRunFrame(0x40000000u);
    if (info->draw_ppu_frame) info->draw_ppu_frame();
  }
}

bool fuzz_load_image(const uint8_t *data, size_t size) {
  const RtlGameInfo *info = fuzz_game_info();
  RtlRegisterGame(info);
  if (!SnesInit(data, size)) return false;
  cpu_select_interpreted_program();
  if (info->session_reset) info->session_reset();
  return true;
}

void fuzz_boot_image(const std::vector<uint8_t> &image, int frames) {
  const std::vector<uint8_t> rom = image.empty() ? fuzz_cartridge_image() : image;
  if (!fuzz_load_image(rom.data(), rom.size()))
    fail("cartridge refused:", image.empty() && platform_getenv("KVL_FUZZ_CART") ? platform_getenv("KVL_FUZZ_CART")
                                                                                   : "the boot image");
  fuzz_run_frames(frames);
}

void fuzz_boot_cartridge(int frames) { fuzz_boot_image({}, frames); }

namespace {
std::vector<uint8_t> s_booted;
}  // namespace

void fuzz_keep_booted_state() {
  const size_t need = RtlSaveSnapshotToMemory(nullptr, 0);
  s_booted.assign(need, 0);
  if (need == 0 || RtlSaveSnapshotToMemory(s_booted.data(), need) != need) fail("cannot save", "the booted state");
}

void fuzz_restore_booted_state() {
  if (!RtlLoadSnapshotFromMemory(s_booted.data(), s_booted.size())) fail("cannot load", "the booted state again");
}

// save.srm read into 8 KiB of cartridge save RAM, then written back
// through the .tmp/.bak rotation, in a scratch save directory.
#include <filesystem>

#include "fuzz_support.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/save_slots.h"

namespace {
uint8_t s_sram[8192];
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  RtlRegisterGame(fuzz_game_info());
  RtlSetSaveRoot((fuzz_scratch_dir() + "/saves").c_str());
  g_sram = s_sram;
  g_sram_size = (int32_t)sizeof s_sram;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(fuzz_scratch_dir() + "/saves", ec);
  fuzz_write_file("saves/save.srm", data, size);
  rtl_save_slots_reset_state();
  RtlReadSram();
  RtlWriteSram();
  return 0;
}

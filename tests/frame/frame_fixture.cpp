#include "frame_fixture.h"

#include <unistd.h>

#include "runtime/apu_pacing.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"
#include "services/common_rtl.h"
#include "snes/joypad.h"
#include "snes/snes.h"

void frame_boot(const std::vector<uint8_t> &image) {
  ASSERT_NE(SnesInit(image.data(), image.size()), nullptr);
  // Forget any frame loop a previous test left running.
  snes_beam_frame_driver_reset();
  snes_generic_frame_driver_reset();
  interp_bridge_frame_reset();
}

std::vector<uint8_t> frame_program_image(Asm816 &program, uint8_t sram_size_byte) {
  program.finish();
  RomSpec romspec;
  romspec.reset = (uint16_t)program.origin();
  if (sram_size_byte) {
    romspec.cart_type = 0x02;
    romspec.sram_size_byte = sram_size_byte;
  }
  auto vector = [&](const char *name) -> uint16_t {
    try {
      return (uint16_t)program.addr(name);
    } catch (...) {
      return 0;
    }
  };
  romspec.nmi = vector("nmi");
  romspec.irq = vector("irq");
  TestRomImage rom = build_rom(romspec);
  rom.put(program.origin(), program.bytes);
  rom.finish();
  return rom.bytes;
}

std::vector<uint8_t> frame_halt_image(uint8_t sram_size_byte) {
  RomSpec romspec;
  romspec.reset = kRomHaltAddr;
  if (sram_size_byte) {
    romspec.cart_type = 0x02;
    romspec.sram_size_byte = sram_size_byte;
  }
  return build_rom(romspec).bytes;
}

void frame_restore_globals() {
  g_apu_pacing.g_extended_frame_timing = 0;
  g_rtl_speculative_frame = 0;
  g_framedump_callback = nullptr;
  rtl_frame_api_reload_switches();
  rtl_apu_pacing_reload_switches();
  rtl_apu_pacing_set_wall_clock(nullptr);
  watchdog_set_clock(nullptr);
  RtlRegisterGame(nullptr);
  joypad_set_multitap(0, false);
  joypad_set_multitap(1, false);
  interp_bridge_set_master_deadline(0);
  rtl_offrails_reset();
}

std::string frame_temp_path(const char *stem) {
  static int n = 0;
  std::string p = std::string("frame_tmp_") + std::to_string(getpid()) + "_" + std::to_string(n++) + "_" + stem;
  unlink(p.c_str());
  return p;
}

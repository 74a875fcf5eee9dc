#include "busy_machine.h"

#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "support/rom_builder.h"
#include "title/host_contract.h"

bool BusyMachine::Boot() {
  std::vector<uint8_t> rom;
  if (!platform_read_file(test_rom_path("frame_busy"), &rom, kSnesRomMaxImage)) return false;
  RtlRegisterGame(&kGameInfo);
  if (!SnesInit(rom.data(), rom.size())) return false;
  cpu_select_interpreted_program();
  GameSessionReset();
  RtlEnableExtendedFrameTiming();
  return true;
}

void BusyMachine::BeginDrawing() { PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, kPpuRenderLineCompositor); }

void BusyMachine::Draw() { GameDrawPpuFrame(); }

uint32_t BusyMachine::FrameBufferCrc() const { return crc32_compute(fb.data(), 256 * 224 * 4); }

FrameCrc BusyMachine::Take() {
  int16_t audio[2 * 1024];
  uint32_t audio_crc = 0;
  RtlApuLock();
  for (int n; (n = dsp_getSamples(g_snes->apu->dsp, audio, 1024)) > 0;)
    audio_crc = crc32_update(audio_crc, audio, size_t(n) * 2 * sizeof(int16_t));
  RtlApuUnlock();
  return {crc32_compute(g_ram, sizeof g_ram), FrameBufferCrc(), audio_crc};
}

FrameCrc BusyMachine::Frame(uint32_t input) {
  BeginDrawing();
  RtlRunFrame(input);
  Draw();
  return Take();
}

uint32_t busy_test_input(int f) {
  // Runs of held buttons that change every few frames.
  static const uint32_t kPattern[] = {0, 0x80, 0x80 | 0x100, 0x40, 0x10, 0x20 | 0x1, 0x800, 0};
  return 0x40000000u | kPattern[(f / 7) % 8];
}

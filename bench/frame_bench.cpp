// Frame benchmark: runs the workload cartridge (tests/roms/frame_busy.s: BG
// mode 1 with HDMA, 128 moving sprites, busy CPU, sound program on the APU)
// for 1200 frames headless, interpreter-only, drawing every frame and
// draining the S-DSP ring, and prints the emulated frame rate and its ratio
// to real time (60.0988 frames per second).
//
//   frame_bench [ROM] [FRAMES]
//
// Without ROM it looks for the assembled cartridge of the build tree
// (<build>/tests/roms/frame_busy.sfc beside <build>/bench).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "title/host_contract.h"

int main(int argc, char **argv) {
  std::string rom_path = argc > 1 ? argv[1] : platform_exe_dir() + "/../tests/roms/frame_busy.sfc";
  const long frames = argc > 2 ? strtol(argv[2], nullptr, 0) : 1200;
  std::vector<uint8_t> rom;
  if (!platform_read_file(rom_path, &rom, kSnesRomMaxImage)) {
    fprintf(stderr, "frame_bench: cannot read %s (build the test cartridges first)\n", rom_path.c_str());
    return 1;
  }
  RtlRegisterGame(&kGameInfo);
  if (!SnesInit(rom.data(), rom.size())) {
    fprintf(stderr, "frame_bench: unable to load rom %s\n", rom_path.c_str());
    return 1;
  }
  cpu_select_interpreted_program();
  GameSessionReset();
  RtlEnableExtendedFrameTiming();

  std::vector<uint32_t> fb(256 * 240, 0);
  int16_t audio[2 * 1024];
  uint64_t audio_frames = 0;
  const uint64_t t0 = platform_now_ns();
  const uint64_t c0 = platform_cpu_time_ns();
  for (long f = 0; f < frames; f++) {
    PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, kPpuRenderLineCompositor);
    RtlRunFrame(0x40000000u);
    GameDrawPpuFrame();
    RtlApuLock();
    for (int n; (n = dsp_getSamples(g_snes->apu->dsp, audio, 1024)) > 0;) audio_frames += (uint64_t)n;
    RtlApuUnlock();
  }
  const double wall = (double)(platform_now_ns() - t0) / 1e9;
  const double cpu = (double)(platform_cpu_time_ns() - c0) / 1e9;
  const double fps = wall > 0 ? (double)frames / wall : 0.0;
  printf("frame_bench: %ld frames in %.3f s (%.3f s CPU), %llu audio frames\n", frames, wall, cpu,
         (unsigned long long)audio_frames);
  printf("frame_bench: %.1f emulated frames per second, %.2fx real time (60.0988)\n", fps, fps / 60.0988);
  return 0;
}

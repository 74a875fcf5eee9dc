// Rollback benchmark: the busy workload cartridge run as bench/frame_bench
// runs it, once plainly, once with run-ahead at depth 1 and once with rewind
// capture (a snapshot every frame, and every 6 frames as configured by
// default), printing the emulated frame rate of each against the plain run.
//
//   rollback_bench [MODE] [FRAMES] [digest]
//
// MODE is all (default), off, runahead, rewind1 or rewind6; one mode at a
// time is what an instruction count (valgrind --tool=callgrind) wants. With
// "digest" each mode also prints a digest of the pictures shown (every
// frame's, folded), the sound heard, work RAM and the master clock at the
// end, so that two builds can be shown to show the same frames (it adds a
// CRC per frame: leave it out when timing).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "services/rewind.h"
#include "services/run_ahead.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "title/host_contract.h"

namespace {

std::vector<uint32_t> s_fb(256 * 240, 0);
bool s_digest = false;
uint32_t s_audio_crc, s_pictures_crc;

void begin_drawing() { PpuBeginDrawing(g_snes->ppu, s_fb.data(), 256 * 4, kPpuRenderLineCompositor); }

void capture(void *, int final) {
  if (final) begin_drawing();
  GameDrawPpuFrame();
}

void drain() {
  int16_t audio[2 * 1024];
  RtlApuLock();
  for (int n; (n = dsp_getSamples(g_snes->apu->dsp, audio, 1024)) > 0;)
    if (s_digest) s_audio_crc = crc32_update(s_audio_crc, audio, (size_t)n * 2 * sizeof(int16_t));
  RtlApuUnlock();
}

struct Result {
  double wall, cpu;
};

// One mode from a fresh boot.
Result run(const char *mode, long frames) {
  GameSessionReset();
  RtlReset(0);
  const bool ahead = strcmp(mode, "runahead") == 0;
  const int interval = strcmp(mode, "rewind1") == 0 ? 1 : strcmp(mode, "rewind6") == 0 ? 6 : 0;
  snes_runahead_set_frames(ahead ? 1 : 0);
  snes_rewind_shutdown();
  if (interval) {
    snes_rewind_set_defaults(1, 60, interval);
    snes_rewind_configure();
  }
  s_audio_crc = s_pictures_crc = 0xFFFFFFFFu;
  const uint64_t t0 = platform_now_ns();
  const uint64_t c0 = platform_cpu_time_ns();
  for (long f = 0; f < frames; f++) {
    begin_drawing();
    if (!snes_runahead_run_frame(0x40000000u)) {
      RtlRunFrame(0x40000000u);
      GameDrawPpuFrame();
    }
    drain();
    if (s_digest) s_pictures_crc = crc32_update(s_pictures_crc, s_fb.data(), s_fb.size() * sizeof(uint32_t));
    if (interval) {
      snes_rewind_note_framebuffer(s_fb.data(), 256, 224);
      snes_rewind_note_frame();
    }
  }
  const Result r = {(double)(platform_now_ns() - t0) / 1e9, (double)(platform_cpu_time_ns() - c0) / 1e9};
  snes_rewind_shutdown();
  snes_runahead_set_frames(0);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "all";
  const long frames = argc > 2 ? strtol(argv[2], nullptr, 0) : 1200;
  s_digest = argc > 3 && strcmp(argv[3], "digest") == 0;
  const std::string rom_path = platform_exe_dir() + "/../tests/roms/frame_busy.sfc";
  std::vector<uint8_t> rom;
  if (frames <= 0 || !platform_read_file(rom_path, &rom, kSnesRomMaxImage)) {
    fprintf(stderr, "rollback_bench: cannot read %s (build the test cartridges first)\n", rom_path.c_str());
    return 1;
  }
  RtlRegisterGame(&kGameInfo);
  if (!SnesInit(rom.data(), rom.size())) {
    fprintf(stderr, "rollback_bench: unable to load rom %s\n", rom_path.c_str());
    return 1;
  }
  cpu_select_interpreted_program();
  RtlEnableExtendedFrameTiming();
  snes_runahead_set_capture(capture, nullptr);

  static const char *const kModes[] = {"off", "runahead", "rewind1", "rewind6"};
  double base = 0.0;
  for (const char *m : kModes) {
    if (strcmp(mode, "all") != 0 && strcmp(mode, m) != 0) continue;
    const Result r = run(m, frames);
    const double fps = frames / r.cpu;
    if (strcmp(m, "off") == 0) base = fps;
    printf("%-9s %ld frames: %.1f fps (cpu %.3f s, wall %.3f s)", m, frames, fps, r.cpu, r.wall);
    if (base > 0.0 && strcmp(m, "off") != 0) printf(", %.2fx the plain run, %.3f ms more per frame", fps / base,
                                                   (r.cpu - frames / base) * 1000.0 / frames);
    printf("\n");
    if (s_digest)
      printf("%-9s digest pictures=%08X audio=%08X ram=%08X master_clock=%llu\n", m, ~s_pictures_crc, ~s_audio_crc,
             crc32_compute(g_ram, sizeof(g_ram)), (unsigned long long)g_cpu.master_clock);
  }
  return 0;
}

// Rollback benchmark: the busy workload cartridge run as bench/frame_bench
// runs it, once plainly, once with run-ahead at depth 1 and once with rewind
// capture (a snapshot every frame, and every 6 frames as configured by
// default), printing the emulated frame rate of each against the plain run.
//
//   rollback_bench [MODE] [FRAMES] [digest] [varied] [nokeep] [rom=NAME.sfc]
//
// MODE is all (default), off, runahead, rewind1 or rewind6; one mode at a
// time is what an instruction count (valgrind --tool=callgrind) wants. With
// "digest" each mode also prints a digest of the pictures shown (every
// frame's, folded), the sound heard, the whole machine after every frame
// (a snapshot without the output ring, folded), work RAM and the master
// clock at the end, so that two builds can be shown to show the same frames
// (it adds CRCs and a snapshot per frame: leave it out when timing).
// "varied" feeds a pad word that changes at irregular frames (held 1 to 4
// frames, often for exactly one) instead of a steady one; run-ahead's
// line says how many real frames came from a frame it kept ("nokeep" runs
// every real frame instead). "rom=" picks
// another test cartridge than frame_busy.sfc (pad_echo.sfc reads the pads).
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
#include "services/rollback.h"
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
bool s_varied = false;
uint32_t s_audio_crc, s_pictures_crc, s_states_crc;
std::vector<uint8_t> s_state;

// The pad word of frame f: steady, or a fixed pseudo-random sequence of
// words held 1 to 4 frames each.
uint32_t input_of(long f) {
  constexpr uint32_t kPresent = 0x40000000u;
  if (!s_varied) return kPresent;
  static long next_change = 0;
  static uint32_t word = kPresent, seed = 0x1234567u;
  if (f == 0) next_change = 0, word = kPresent, seed = 0x1234567u;
  if (f >= next_change) {
    seed = seed * 1103515245u + 12345u;
    word = kPresent | ((seed >> 8) & 0xFFFu);
    next_change = f + 1 + (long)((seed >> 24) & 3u);
  }
  return word;
}

void fold_state() {
  const size_t n = RtlNetplaySnapshotToMemory(s_state.data(), s_state.size());
  s_states_crc = crc32_update(s_states_crc, s_state.data(), n);
}

void begin_drawing() { PpuBeginDrawing(g_snes->ppu, s_fb.data(), 256 * 4, kPpuRenderLineCompositor); }

void capture(void *, int final) {
  if (final) begin_drawing();
  GameDrawPpuFrame();
}

// The frame's sound; the digest folds the samples and how many came in
// each frame.
void drain() {
  int16_t audio[2 * 1024];
  uint32_t frames = 0;
  RtlApuLock();
  for (int n; (n = dsp_getSamples(g_snes->apu->dsp, audio, 1024)) > 0; frames += (uint32_t)n)
    if (s_digest) s_audio_crc = crc32_update(s_audio_crc, audio, (size_t)n * 2 * sizeof(int16_t));
  RtlApuUnlock();
  if (s_digest) s_audio_crc = crc32_update(s_audio_crc, &frames, sizeof frames);
}

struct Result {
  double wall, cpu;
  uint64_t kept;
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
  s_audio_crc = s_pictures_crc = s_states_crc = 0xFFFFFFFFu;
  s_state.resize(RtlRollbackSnapshotBound());
  const uint64_t kept0 = snes_runahead_frames_kept();
  const uint64_t t0 = platform_now_ns();
  const uint64_t c0 = platform_cpu_time_ns();
  for (long f = 0; f < frames; f++) {
    begin_drawing();
    const uint32_t input = input_of(f);
    if (!snes_runahead_run_frame(input)) {
      RtlRunFrame(input);
      GameDrawPpuFrame();
    }
    drain();
    if (s_digest) {
      s_pictures_crc = crc32_update(s_pictures_crc, s_fb.data(), s_fb.size() * sizeof(uint32_t));
      fold_state();
    }
    if (interval) {
      snes_rewind_note_framebuffer(s_fb.data(), 256, 224);
      snes_rewind_note_frame();
    }
  }
  const Result r = {(double)(platform_now_ns() - t0) / 1e9, (double)(platform_cpu_time_ns() - c0) / 1e9,
                    snes_runahead_frames_kept() - kept0};
  snes_rewind_shutdown();
  snes_runahead_set_frames(0);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "all";
  const long frames = argc > 2 ? strtol(argv[2], nullptr, 0) : 1200;
  std::string rom_name = "frame_busy.sfc";
  for (int i = 3; i < argc; i++) {
    if (strncmp(argv[i], "rom=", 4) == 0 && argv[i][4] && !strchr(argv[i] + 4, '/')) {
      rom_name = argv[i] + 4;
      continue;
    }
    if (strcmp(argv[i], "digest") == 0)
      s_digest = true;
    else if (strcmp(argv[i], "varied") == 0)
      s_varied = true;
    else if (strcmp(argv[i], "nokeep") == 0)
      snes_runahead_set_keeping(false);
  }
  const std::string rom_path = platform_exe_dir() + "/../tests/roms/" + rom_name;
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
    if (strcmp(m, "runahead") == 0) printf(", %llu real frames kept from the frame ahead", (unsigned long long)r.kept);
    printf("\n");
    if (s_digest)
      printf("%-9s digest pictures=%08X audio=%08X states=%08X ram=%08X master_clock=%llu\n", m, ~s_pictures_crc,
             ~s_audio_crc, ~s_states_crc, crc32_compute(g_ram, sizeof(g_ram)), (unsigned long long)g_cpu.master_clock);
  }
  return 0;
}

// Frame benchmark: runs test cartridges for a number of frames headless,
// interpreter-only, drawing every frame and draining the S-DSP ring, and
// prints each one's emulated frame rate, its ratio to real time (60.0988
// frames per second) and a digest of the machine at the end (work RAM, the
// last picture, the audio and the master clock), so that two builds can be
// shown to run the same frames, and the main CPU's instructions they ran.
//
//   frame_bench [--no-xlate-hook] [--every-picture] [--per-pixel] [ROM] [FRAMES]
//
// --every-picture also prints a digest of every frame's picture, folded
// frame by frame, so that two builds can be shown to draw the same frames
// all the way, not only the last one (it adds a CRC per frame: leave it out
// when timing).
//
// --per-pixel draws with the per-pixel renderer (what a config.ini without
// NewRenderer = 1 selects) in place of the line compositor.
//
// --no-xlate-hook leaves the text translation layer's VRAM data-port hook
// out of the hooks the program installs, so a frame with no translation
// table can be weighed against one without the hook at all (the digests must
// match).
//
// Without ROM it runs the rows of the assembled cartridges of the build tree
// (<build>/tests/roms/ beside <build>/bench), one after the other:
//   frame_busy.sfc  BG mode 1 with HDMA, 128 moving sprites, sound program;
//                   the CPU idles at WAI each frame
//   minimal.sfc     a CPU that never waits: a 16-bit counter in work RAM
//                   with long loads and stores
//   sa1_cart.sfc    both CPUs and the SA-1, which spins in ROM
// For timing, run one ROM per process (pinned), alternating builds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_runtime_entry.h"
#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/dsp.h"
#include "snes/sa1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "title/host_contract.h"

namespace {

int run_rom(const std::string &rom_path, long frames, bool xlate_hook, bool every_picture, uint32_t render_flags) {
  std::vector<uint8_t> rom;
  if (!platform_read_file(rom_path, &rom, kSnesRomMaxImage)) {
    fprintf(stderr, "frame_bench: cannot read %s (build the test cartridges first)\n", rom_path.c_str());
    return 1;
  }
  // The machine's hooks into the mod runtime, as the program installs them
  // at start-up (no mods and no translation table here).
  snes_mod_runtime_install_hooks_c();
  if (!xlate_hook) ppu_set_text_xlate_hook(nullptr);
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
  uint32_t audio_crc = 0xFFFFFFFFu;
  uint32_t pictures_crc = 0xFFFFFFFFu, flags_crc = 0xFFFFFFFFu;
  const uint64_t steps0 = g_interp_bridge.g_interp_bridge_steps;
  const InterpBridgeRunCounts counts0 = interp_bridge_run_counts();
  const uint64_t t0 = platform_now_ns();
  const uint64_t c0 = platform_cpu_time_ns();
  for (long f = 0; f < frames; f++) {
    PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, render_flags);
    RtlRunFrame(0x40000000u);
    GameDrawPpuFrame();
    RtlApuLock();
    for (int n; (n = dsp_getSamples(g_snes->apu->dsp, audio, 1024)) > 0;) {
      audio_frames += (uint64_t)n;
      audio_crc = crc32_update(audio_crc, audio, (size_t)n * 2 * sizeof(int16_t));
    }
    RtlApuUnlock();
    if (every_picture) {
      // With the picture, the sprite flags the CPU reads back in $213E.
      const uint8_t flags = (uint8_t)(g_snes->ppu->timeOver << 1 | g_snes->ppu->rangeOver);
      pictures_crc = crc32_update(pictures_crc, fb.data(), fb.size() * sizeof(uint32_t));
      flags_crc = crc32_update(flags_crc, &flags, 1);
    }
  }
  const double wall = (double)(platform_now_ns() - t0) / 1e9;
  const double cpu = (double)(platform_cpu_time_ns() - c0) / 1e9;
  const double fps = wall > 0 ? (double)frames / wall : 0.0;
  const char *name = rom_path.c_str();
  if (const char *slash = strrchr(name, '/')) name = slash + 1;
  printf("frame_bench: %s: %ld frames in %.3f s (%.3f s CPU), %llu audio frames, text translation hook %s%s\n",
         name, frames, wall, cpu, (unsigned long long)audio_frames, xlate_hook ? "on" : "off",
         (render_flags & kPpuRenderLineCompositor) ? "" : ", per-pixel renderer");
  printf("frame_bench: %s: %.1f emulated frames per second, %.2fx real time (60.0988)\n", name, fps,
         fps / 60.0988);
  printf("frame_bench: %s: digest ram=%08X picture=%08X audio=%08X master_clock=%llu\n", name,
         crc32_compute(g_ram, sizeof(g_ram)), crc32_compute(fb.data(), fb.size() * sizeof(uint32_t)),
         ~audio_crc, (unsigned long long)g_cpu.master_clock);
  // The main CPU's instructions the frames ran, so that an instruction
  // count of the run (valgrind --tool=callgrind) can be weighed per guest
  // instruction.
  const uint64_t guest = g_interp_bridge.g_interp_bridge_steps - steps0;
  printf("frame_bench: %s: 65816 instructions %llu (%.1f a frame)\n", name, (unsigned long long)guest,
         (double)guest / (double)frames);
  // How the run core took them: its runs (each ends at a clock event, an
  // interrupt, an idle loop or a return) and the share of steps taken in a
  // plain slice's loop of lean steps, where the run's fixed tests fold away.
  const uint64_t runs = interp_bridge_run_counts().runs - counts0.runs;
  const uint64_t slice = interp_bridge_run_counts().slice_steps - counts0.slice_steps;
  printf("frame_bench: %s: run core runs %llu (%.1f steps a run), %.1f%% of steps in plain-slice lean loops\n",
         name, (unsigned long long)runs, runs ? (double)guest / (double)runs : 0.0,
         guest ? 100.0 * (double)slice / (double)guest : 0.0);
  // Of those, the quiet steps over decoded straight-line code.
  const uint64_t quiet = interp_bridge_run_counts().quiet_steps - counts0.quiet_steps;
  printf("frame_bench: %s: quiet steps over decoded code %llu (%.1f%% of steps)\n", name,
         (unsigned long long)quiet, guest ? 100.0 * (double)quiet / (double)guest : 0.0);
  if (every_picture) {
    const Ppu *ppu = g_snes->ppu;
    uint8_t regs[64];
    ppu_regs_pack(ppu, regs);
    printf("frame_bench: %s: digest every picture=%08X sprite flags=%08X ppu regs=%08X vram=%08X\n", name,
           ~pictures_crc, ~flags_crc, crc32_compute(regs, sizeof regs), crc32_compute(ppu->vram, sizeof ppu->vram));
  }
  if (const Sa1 *sa1 = g_snes->cart ? g_snes->cart->sa1 : nullptr)
    printf("frame_bench: %s: digest sa1 iram=%08X instructions=%llu clock=%llu\n", name,
           crc32_compute(sa1->iram, sizeof(sa1->iram)), (unsigned long long)sa1_instructions_executed(sa1),
           (unsigned long long)sa1_master_clock(sa1));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool xlate_hook = true, every_picture = false;
  uint32_t render_flags = kPpuRenderLineCompositor;
  std::vector<const char *> args;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--no-xlate-hook") == 0)
      xlate_hook = false;
    else if (strcmp(argv[i], "--every-picture") == 0)
      every_picture = true;
    else if (strcmp(argv[i], "--per-pixel") == 0)
      render_flags = 0;
    else
      args.push_back(argv[i]);
  }
  if (args.size() > 2) {
    fprintf(stderr, "usage: frame_bench [--no-xlate-hook] [--every-picture] [--per-pixel] [ROM] [FRAMES]\n");
    return 2;
  }
  char *end = nullptr;
  const long frames = args.size() > 1 ? strtol(args[1], &end, 0) : 1200;
  if (frames <= 0 || (end && *end)) {
    fprintf(stderr, "frame_bench: FRAMES must be a positive number\n");
    return 2;
  }
  RtlRegisterGame(&kGameInfo);
  if (!args.empty()) return run_rom(args[0], frames, xlate_hook, every_picture, render_flags);
  for (const char *rom : {"frame_busy.sfc", "minimal.sfc", "sa1_cart.sfc"})
    if (int rc = run_rom(platform_exe_dir() + "/../tests/roms/" + rom, frames, xlate_hook, every_picture,
                        render_flags))
      return rc;
  return 0;
}

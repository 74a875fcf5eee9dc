// The generic frame driver: fixed-length frames in a few slices, a boot
// policy for the first frame, and a draw with the simplified per-line HDMA.
#include "runtime/generic_frame_driver.h"

#include <cstdio>

#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "runtime/resume_record.h"
#include "runtime/rtl_io.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"

// All mutable state of the driver.
struct GenericDriverState {
  uint32_t resume_pc;  // 24-bit PC the next slice starts at; 0 = boot again
  FrameDriverBootPolicy boot;
  RtlGameInfo game_info;  // the table snes_generic_frame_driver_game_info hands out
  char title[64] = "variant";
};

static GenericDriverState s_gen;

uint32_t snes_generic_frame_driver_resume_pc() { return s_gen.resume_pc; }

void snes_generic_frame_driver_reset() { s_gen.resume_pc = 0; }
void snes_generic_frame_driver_set_resume_pc(uint32_t pc) { s_gen.resume_pc = pc & 0xFFFFFF; }

void snes_generic_frame_driver_set_boot_policy(const FrameDriverBootPolicy *policy) {
  if (!policy) {
    s_gen.boot = FrameDriverBootPolicy{};
    return;
  }
  FrameDriverBootPolicy &boot = s_gen.boot;
  boot = *policy;
  if (boot.poke_count > (uint32_t)kBootPolicyMaxPokes) boot.poke_count = kBootPolicyMaxPokes;
}

const FrameDriverBootPolicy *snes_generic_frame_driver_boot_policy() { return &s_gen.boot; }

void snes_generic_frame_driver_run_frame() {
  Snes *snes = g_snes;
  if (!snes) return;
  const uint64_t end = g_cpu.master_clock + kSnesClocksPerFrame;
  if (s_gen.resume_pc == 0) {
    const FrameDriverBootPolicy &boot = s_gen.boot;
    s_gen.resume_pc = frame_driver_read_vector(0xFFFC);
    for (uint32_t i = 0; i < boot.poke_count; i++)
      snes_write(snes, boot.pokes[i].addr & 0xFFFFFF, boot.pokes[i].value);
    if (boot.entry) s_gen.resume_pc = boot.entry & 0xFFFFFF;
    if (boot.entry || boot.poke_count > 0)
      fprintf(stderr, "[frame-driver] boot policy: %u poke(s), entry $%06X\n", boot.poke_count,
              s_gen.resume_pc);
  } else if (snes->nmiEnable) {
    snes->nmiDelivering = 1;
    frame_driver_run_interrupt(&s_gen.resume_pc, 0xFFEA, end);
    snes->nmiDelivering = 0;
  }
  for (int pass = 0; pass < kGenericDriverMaxPasses && g_cpu.master_clock < end; pass++) {
    interp_bridge_set_master_deadline(end);
    interp_bridge_run_until_quiescent(&g_cpu, s_gen.resume_pc);
    interp_bridge_set_master_deadline(0);
    const uint32_t pc = interp_bridge_lle_resume_pc();
    if (pc) s_gen.resume_pc = pc;
    const bool wai = interp_bridge_lle_took_wai() != 0;
    if (snes->irqFlag && !g_cpu.i_flag)
      frame_driver_run_interrupt(&s_gen.resume_pc, 0xFFEE, end);
    else if (wai)
      break;
  }
}

void snes_generic_frame_driver_draw_ppu_frame() {
  Snes *snes = g_snes;
  if (!snes) return;
  Dma *dma = snes->dma;
  dma_startDma(dma, g_tarvex_last_hdmaen, true);
  SimpleHdma units[8];
  for (int c = 0; c < 8; c++) SimpleHdma_Init(&units[c], &dma->channels[c]);
  int irq_line = snes->vIrqEnable ? snes->vtime : -1;
  for (int line = 0; line <= 224; line++) {
    for (SimpleHdma &u : units) SimpleHdma_DoLine(&u);
    if (line == irq_line) {
      snes->irqFlag = 1;
      frame_driver_push_interrupt_frame(s_gen.resume_pc);
      // A handler that never returns is held to one frame of master clocks,
      // as the frame's own interrupt runs are held to the frame's end;
      // without it each draw ran it to the interpreter's step cap.
      interp_bridge_set_master_deadline(g_cpu.master_clock + kSnesClocksPerFrame);
      interp_bridge_run_interrupt(&g_cpu, frame_driver_read_vector(0xFFEE));
      interp_bridge_set_master_deadline(0);
      snes->irqFlag = 0;
      const uint32_t pc = interp_bridge_lle_resume_pc();
      if (pc) s_gen.resume_pc = pc;
      irq_line = snes->vIrqEnable ? snes->vtime : -1;
    }
    ppu_runLine(snes->ppu, line);
  }
}

const RtlGameInfo *snes_generic_frame_driver_game_info(const void *variant) {
  RtlGameInfo &info = s_gen.game_info;
  info = RtlGameInfo{};
  const char *name = variant ? *(const char *const *)variant : nullptr;
  if (name && name[0]) snprintf(s_gen.title, sizeof s_gen.title, "%s", name);
  info.title = s_gen.title;
  info.run_frame = snes_generic_frame_driver_run_frame;
  info.draw_ppu_frame = snes_generic_frame_driver_draw_ppu_frame;
  info.save_prefix = "save";
  info.session_reset = snes_generic_frame_driver_reset;
  // Snapshots carry where the guest resumes and its registers.
  info.save_extra = rtl_resume_record_save;
  info.load_extra = rtl_resume_record_load;
  return &info;
}

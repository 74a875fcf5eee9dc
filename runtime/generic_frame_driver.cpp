// The generic frame driver: fixed-length frames in a few slices, a boot
// policy for the first frame, and a draw with the simplified per-line HDMA.
#include "runtime/generic_frame_driver.h"

#include <cstdio>
#include <cstring>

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

static uint32_t s_resume_pc = 0;
static FrameDriverBootPolicy s_boot = {};
static RtlGameInfo s_game_info = {};
static char s_title[64] = "variant";

uint32_t snes_generic_frame_driver_resume_pc() { return s_resume_pc; }

void snes_generic_frame_driver_reset() { s_resume_pc = 0; }
void snes_generic_frame_driver_set_resume_pc(uint32_t pc) { s_resume_pc = pc & 0xFFFFFF; }

void snes_generic_frame_driver_set_boot_policy(const FrameDriverBootPolicy *policy) {
  if (!policy) {
    memset(&s_boot, 0, sizeof s_boot);
    return;
  }
  s_boot = *policy;
  if (s_boot.poke_count > (uint32_t)kBootPolicyMaxPokes) s_boot.poke_count = kBootPolicyMaxPokes;
}

const FrameDriverBootPolicy *snes_generic_frame_driver_boot_policy() { return &s_boot; }

void snes_generic_frame_driver_run_frame() {
  Snes *snes = g_snes;
  if (!snes) return;
  const uint64_t end = g_cpu.master_clock + kSnesClocksPerFrame;
  if (s_resume_pc == 0) {
    s_resume_pc = frame_driver_read_vector(0xFFFC);
    for (uint32_t i = 0; i < s_boot.poke_count; i++)
      snes_write(snes, s_boot.pokes[i].addr & 0xFFFFFF, s_boot.pokes[i].value);
    if (s_boot.entry) s_resume_pc = s_boot.entry & 0xFFFFFF;
    if (s_boot.entry || s_boot.poke_count > 0)
      fprintf(stderr, "[frame-driver] boot policy: %u poke(s), entry $%06X\n", s_boot.poke_count,
              s_resume_pc);
  } else if (snes->nmiEnable) {
    snes->nmiDelivering = 1;
    frame_driver_run_interrupt(&s_resume_pc, 0xFFEA, end);
    snes->nmiDelivering = 0;
  }
  for (int pass = 0; pass < kGenericDriverMaxPasses && g_cpu.master_clock < end; pass++) {
    interp_bridge_set_master_deadline(end);
    interp_bridge_run_until_quiescent(&g_cpu, s_resume_pc);
    interp_bridge_set_master_deadline(0);
    const uint32_t pc = interp_bridge_lle_resume_pc();
    if (pc) s_resume_pc = pc;
    const bool wai = interp_bridge_lle_took_wai() != 0;
    if (snes->irqFlag && !g_cpu.i_flag)
      frame_driver_run_interrupt(&s_resume_pc, 0xFFEE, end);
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
      frame_driver_push_interrupt_frame(s_resume_pc);
      interp_bridge_run_interrupt(&g_cpu, frame_driver_read_vector(0xFFEE));
      snes->irqFlag = 0;
      const uint32_t pc = interp_bridge_lle_resume_pc();
      if (pc) s_resume_pc = pc;
      irq_line = snes->vIrqEnable ? snes->vtime : -1;
    }
    ppu_runLine(snes->ppu, line);
  }
}

const RtlGameInfo *snes_generic_frame_driver_game_info(const void *variant) {
  memset(&s_game_info, 0, sizeof s_game_info);
  const char *name = variant ? *(const char *const *)variant : nullptr;
  if (name && name[0]) snprintf(s_title, sizeof s_title, "%s", name);
  s_game_info.title = s_title;
  s_game_info.run_frame = snes_generic_frame_driver_run_frame;
  s_game_info.draw_ppu_frame = snes_generic_frame_driver_draw_ppu_frame;
  s_game_info.save_prefix = "save";
  s_game_info.session_reset = snes_generic_frame_driver_reset;
  // Snapshots carry where the guest resumes and its registers.
  s_game_info.save_extra = rtl_resume_record_save;
  s_game_info.load_extra = rtl_resume_record_load;
  return &s_game_info;
}

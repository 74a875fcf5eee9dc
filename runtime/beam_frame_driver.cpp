// The beam frame driver: slices of guest execution on the interpreter bridge
// between the console's interrupts, ended by the beam reaching line 225.
#include "runtime/beam_frame_driver.h"

#include <algorithm>

#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/watchdog.h"
#include "snes/cart.h"
#include "snes/coproc.h"
#include "snes/superfx.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"

// Where the guest stands between frames: what a reset clears and a rollback
// carries.
struct BeamFramePosition {
  uint32_t resume_pc;  // 24-bit PC the next slice starts at; 0 = the reset vector
  uint8_t wai_halted;  // the guest executed WAI and waits for an interrupt
};

// All mutable state of the driver.
struct BeamDriverState {
  BeamFramePosition at;
  int last_passes;  // passes the last frame took
  bool nmi_raised;  // a store to NMITIMEN raised the NMI during the last run
  uint64_t end;     // the running frame's end; 0 between frames
};

static BeamDriverState s_beam;

uint32_t snes_beam_frame_driver_resume_pc() { return s_beam.at.resume_pc; }
int snes_beam_frame_driver_wai_halted() { return s_beam.at.wai_halted; }
int snes_beam_frame_driver_last_passes() { return s_beam.last_passes; }

void snes_beam_frame_driver_rb_set(uint32_t resume_pc, int wai_halted) {
  s_beam.at = {resume_pc & 0xFFFFFF, (uint8_t)(wai_halted ? 1 : 0)};
}

void snes_beam_frame_driver_reset() { s_beam.at = BeamFramePosition{}; }

uint16_t frame_driver_read_vector(uint16_t addr) {
  Snes *snes = g_snes;
  return (uint16_t)(snes_read(snes, addr) | snes_read(snes, (uint16_t)(addr + 1)) << 8);
}

static void push8(CpuState *c, uint8_t v) {
  cpu_write8(c, 0, c->S, v);
  c->S = c->e_flag ? (uint16_t)(0x0100 | ((c->S - 1) & 0xFF)) : (uint16_t)(c->S - 1);
}

// The interpreter's one frame shape for every interrupt, in both modes:
// bank, PC high, PC low, P; RTI pulls the same four bytes.
void frame_driver_push_interrupt_frame(uint32_t resume_pc24) {
  CpuState *c = &g_cpu;
  c->P = cpu_packed_p(c);
  push8(c, (uint8_t)(resume_pc24 >> 16));
  push8(c, (uint8_t)(resume_pc24 >> 8));
  push8(c, (uint8_t)resume_pc24);
  push8(c, c->P);
  c->i_flag = 1;
  c->d_flag = 0;
}

void frame_driver_run_interrupt(uint32_t *resume_pc24, uint16_t vector, uint64_t deadline) {
  frame_driver_push_interrupt_frame(*resume_pc24);
  interp_bridge_set_master_deadline(deadline);
  interp_bridge_run_interrupt(&g_cpu, frame_driver_read_vector(vector));
  interp_bridge_set_master_deadline(0);
  const uint32_t pc = interp_bridge_lle_resume_pc();
  if (pc) *resume_pc24 = pc;
}

static bool irq_pending(const Snes *snes) {
  if (snes->irqFlag) return true;
  const Cart *cart = snes->cart;
  if (!cart) return false;
  if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
  if (cart->sa1 && sa1_cpu_irq_pending(cart->sa1)) return true;
  if (cart->superfx && superfx_irq_line(cart->superfx)) return true;
  return false;
}

// A halted CPU's jump: to one past the IRQ's position (where the beam's step
// that raises it stops), by at most a line. With the beam exactly at the
// position the countdown reads it as passed (a line or a frame away), yet the
// next clock raises it: steps of whole lines from clock 0 land there.
static uint64_t idle_step(const Snes *snes) {
  const uint32_t n = snes_master_clocks_until_irq(snes);
  if (n == 0) return kSnesClocksPerLine;
  uint64_t at = 0;
  if (snes_next_irq_master(snes, snes->masterClock, &at) && at == snes->masterClock) return 1;
  return std::min<uint32_t>(n, 1363) + 1;
}

static __attribute__((hot)) void sync_machine_to_cpu(Snes *snes) {
  snes_sync_master_clock(snes, g_cpu.master_clock);
  cart_sync_coprocessors(snes->cart, g_cpu.master_clock);
}

// Whether a halted CPU, the machine caught up to it, waits out the frame with
// nothing to wake it: no IRQ raised, no timer IRQ enabled, no coprocessor to
// raise one and no beam hold. Its idle passes would then each step a whole
// line and sync, until the end or the pass cap, so they are made as one.
static bool halted_to_the_end(const Snes *snes) {
  return s_beam.at.wai_halted && !snes->irqFlag && !snes->hIrqEnable && !snes->vIrqEnable &&
         !g_snes_beam_hold && snes->masterClock == g_cpu.master_clock &&
         !(snes->cart && cart_has_coprocessors(snes->cart));
}

// The deadline of a run that an IRQ may interrupt, the main loop's slices
// and the handlers' runs alike: one past the next IRQ's position, or the end.
static uint64_t irq_deadline(const Snes *snes, uint64_t end) {
  const uint32_t n = snes_master_clocks_until_irq(snes);
  return n ? std::min<uint64_t>(g_cpu.master_clock + n + 1, end) : end;
}

// NMITIMEN turned the NMI on while its flag is set: the run stops at once
// (at its next block start or instruction) and the driver enters the NMI.
static void on_nmi_raise() {
  s_beam.nmi_raised = true;
  interp_bridge_set_master_deadline(1);
}

// A store to the timer registers may bring the next IRQ closer than the
// running slice's or handler's deadline: the deadline comes down to it.
static void on_irq_timing() {
  Snes *snes = g_snes;
  const uint64_t now = interp_bridge_master_deadline();
  if (!snes || !s_beam.end || !now) return;
  const uint64_t due = irq_deadline(snes, s_beam.end);
  if (due < now) interp_bridge_set_master_deadline(due);
}

static void enter_nmi(Snes *snes, uint64_t end) {
  snes->nmiDelivering = 1;
  s_beam.at.wai_halted = 0;
  frame_driver_run_interrupt(&s_beam.at.resume_pc, 0xFFEA, irq_deadline(snes, end));
  snes->nmiDelivering = 0;
}

static void run_frame_passes(Snes *snes);

__attribute__((hot)) void snes_beam_frame_driver_run_frame() {
  Snes *snes = g_snes;
  if (!snes) return;
  s_beam.nmi_raised = false;
  snes_set_nmi_raise_hook(on_nmi_raise);
  snes_set_irq_timing_hook(on_irq_timing);
  run_frame_passes(snes);
  snes_set_irq_timing_hook(nullptr);
  snes_set_nmi_raise_hook(nullptr);
  s_beam.nmi_raised = false;
  s_beam.end = 0;
}

static __attribute__((hot)) void run_frame_passes(Snes *snes) {
  uint32_t until = snes_master_clocks_until_line(snes, 225);
  const uint64_t end = snes->masterClock + (until ? until : kSnesClocksPerFrame);
  s_beam.end = end;

  const bool first = s_beam.at.resume_pc == 0;
  if (first) {
    s_beam.at.resume_pc = frame_driver_read_vector(0xFFFC);
  } else {
    ppu_checkOverscan(snes->ppu);
    ppu_handleVblank(snes->ppu);
  }
  snes_set_hdma_beam_enabled(snes, false);
  snes_set_raster_irq_beam_enabled(true);
  ppu_rasterBegin(snes->ppu);
  if (!first && snes->nmiEnable) enter_nmi(snes, end);

  int passes = 0;
  while (passes < kBeamDriverMaxPasses && g_cpu.master_clock < end) {
    passes++;
    bool enter_irq = false;
    bool ran_slice = false;
    bool woke = false;  // WAI with I set met a raised IRQ: it ends at once
    bool nmi = s_beam.nmi_raised;  // raised in a handler's run
    if (nmi) {
    } else if (s_beam.at.wai_halted) {
      if (irq_pending(snes)) {
        s_beam.at.wai_halted = 0;
        if (!g_cpu.i_flag)
          enter_irq = true;
        else
          ran_slice = true;  // a masked IRQ only wakes the CPU: it runs on after WAI
      }
    } else if (!g_cpu.i_flag && irq_pending(snes)) {
      enter_irq = true;
    } else {
      ran_slice = true;
    }

    if (ran_slice) {
      interp_bridge_set_master_deadline(irq_deadline(snes, end));
      interp_bridge_run_until_quiescent(&g_cpu, s_beam.at.resume_pc);
      interp_bridge_set_master_deadline(0);
      const uint32_t pc = interp_bridge_lle_resume_pc();
      if (pc) s_beam.at.resume_pc = pc;
      if (interp_bridge_lle_took_wai()) s_beam.at.wai_halted = 1;
      if (g_cpu.master_clock >= end) break;
      nmi = s_beam.nmi_raised;
      if (nmi) {
      } else if (!g_cpu.i_flag && irq_pending(snes)) {
        enter_irq = true;
      } else if (s_beam.at.wai_halted && irq_pending(snes)) {
        s_beam.at.wai_halted = 0;
        woke = true;
      }
    }

    if (nmi) {
      s_beam.nmi_raised = false;
      if (g_cpu.master_clock >= end) break;
      enter_nmi(snes, end);
    } else if (woke) {
      // The next pass runs on after WAI.
    } else if (enter_irq) {
      if (g_cpu.master_clock >= end) break;
      s_beam.at.wai_halted = 0;
      frame_driver_run_interrupt(&s_beam.at.resume_pc, 0xFFEE, irq_deadline(snes, end));
    } else if (halted_to_the_end(snes) && g_cpu.master_clock < end) {
      // The passes counted as the line steps would count them: this one and
      // one more per line begun after it, short of the cap, where the clock
      // is set to the end too. The refresh exemption and the syncs sum up.
      const uint64_t steps = (end - g_cpu.master_clock + kSnesClocksPerLine - 1) / kSnesClocksPerLine;
      passes = (int)std::min<uint64_t>(passes + steps - 1, kBeamDriverMaxPasses);
      g_cpu.master_clock = end;
      snes_refresh_exempt();
      sync_machine_to_cpu(snes);
      break;
    } else {
      // Idle: nothing can run before the next interrupt, so the clock jumps
      // there (by at most a line), without DRAM refresh for skipped time.
      if (snes->masterClock >= g_cpu.master_clock) {
        const uint64_t step = idle_step(snes);
        g_cpu.master_clock = std::min(g_cpu.master_clock + step, end);
        snes_refresh_exempt();
      }
      sync_machine_to_cpu(snes);
    }

    if (g_cpu.master_clock >= end) break;
    if (passes == kBeamDriverMaxPasses) {
      g_cpu.master_clock = end;
      snes_refresh_exempt();
      sync_machine_to_cpu(snes);
    }
  }
  s_beam.last_passes = passes;

  for (int i = 0; i < kBeamDriverFinishCalls && snes->masterClock < end; i++) {
    const uint64_t left = end - snes->masterClock;
    if (snes_advance_master_cycles(snes, (uint32_t)std::min<uint64_t>(left, 0xFFFFFFFFu)) == 0) break;
  }
  cart_sync_coprocessors(snes->cart, g_cpu.master_clock);
}

void snes_beam_frame_driver_draw_ppu_frame_observed(BeamDrawObserver observer, uint64_t user) {
  Snes *snes = g_snes;
  if (!snes) return;
  Ppu *ppu = snes->ppu;
  Dma *dma = snes->dma;
  snes_set_hdma_beam_enabled(snes, false);
  ppu_rasterRenderBegin(ppu);
  dma_initHdma(dma);
  dma_primeHdmaFirstLine(dma);
  // Only a replayed HDMAEN write enables channels during the draw: with none
  // enabled, the lines have no HDMA to run.
  auto hdma_enabled = [dma] {
    for (const DmaChannel &ch : dma->channels)
      if (ch.hdmaEnabled) return true;
    return false;
  };
  bool hdma = hdma_enabled();
  ppu_runLine(ppu, 0);
  for (int line = 1; line <= 224; line++) {
    ppu_rasterApplyLine(ppu, line - 1);
    uint8_t hdmaen;
    if (ppu_rasterTakeHdmaen(&hdmaen)) {
      dma_startDma(dma, hdmaen, true);
      hdma = hdma_enabled();
    }
    ppu_runLine(ppu, line);
    if (observer) observer(ppu, line, user);
    if (hdma) dma_doHdma(dma);
  }
  ppu_rasterRenderEnd(ppu);
}

void snes_beam_frame_driver_draw_ppu_frame() { snes_beam_frame_driver_draw_ppu_frame_observed(nullptr, 0); }

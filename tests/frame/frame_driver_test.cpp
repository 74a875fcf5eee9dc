// The beam and generic frame drivers over small synthetic programs on the
// real machine and interpreter bridge.
#include <cstdlib>
#include <vector>

#include "frame_fixture.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/generic_frame_driver.h"
#include "runtime/interp_bridge.h"
#include "runtime/resume_record.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"
#include "services/snapshot.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

class BeamDriverTest : public FrameTest {};

// Programs start in emulation mode with 8-bit registers; DB = 0, so
// absolute addresses below $2000 are low work RAM.
Asm816 &inc_abs(Asm816 &a, uint16_t addr) { return a.op16(0xEE, addr); }

TEST_F(BeamDriverTest, FirstFrameRunsFromResetWithoutAnNmi) {
  Asm816 a;
  a.lda8(0x01).sta_abs(0x0010).label("loop").bra("loop");
  a.label("nmi");
  inc_abs(a, 0x0020).rti();
  frame_boot(frame_program_image(a));
  g_snes->nmiEnable = 1;
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x10], 1);
  EXPECT_EQ(g_ram[0x20], 0);
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x20], 1);
  // After a driver reset the next frame boots again, without an NMI.
  g_ram[0x10] = 0;
  snes_beam_frame_driver_reset();
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x10], 1);
  EXPECT_EQ(g_ram[0x20], 1);
}

TEST_F(BeamDriverTest, FramesEndAtLine225AndLastAWholeFrameFromThere) {
  Asm816 a;
  a.label("loop").bra("loop");
  frame_boot(frame_program_image(a));
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_snes->beamLine, 225);
  EXPECT_EQ(g_snes->beamClock, 0);
  EXPECT_EQ(g_snes->masterClock, 225u * 1364);
  for (int i = 0; i < 2; i++) {
    // The beam stands exactly at line 225: a whole frame follows.
    ASSERT_EQ(snes_master_clocks_until_line(g_snes, 225), 0u);
    const uint64_t before = g_snes->masterClock;
    snes_beam_frame_driver_run_frame();
    EXPECT_EQ(g_snes->masterClock - before, 357368u);
    EXPECT_EQ(g_snes->beamLine, 225);
    EXPECT_GE(g_cpu.master_clock, g_snes->masterClock);
  }
}

TEST_F(BeamDriverTest, WaiWithInterruptsMaskedWakesOnTheTimerWithoutTheHandler) {
  Asm816 a;
  a.sei().lda8(50).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200);
  a.wai().lda8(0x01).sta_abs(0x0030).label("loop").bra("loop");
  a.label("irq");
  inc_abs(a, 0x0040).rti();
  frame_boot(frame_program_image(a));
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x30], 1);
  EXPECT_EQ(g_ram[0x40], 0);
  EXPECT_EQ(snes_beam_frame_driver_wai_halted(), 0);
}

TEST_F(BeamDriverTest, WaiWithInterruptsOpenEntersTheHandlerThenRunsOn) {
  Asm816 a;
  a.lda8(50).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200).cli();
  a.wai().lda8(0x01).sta_abs(0x0030).label("loop").bra("loop");
  a.label("irq").lda_abs(0x4211);
  inc_abs(a, 0x0040).rti();
  frame_boot(frame_program_image(a));
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x40], 1);
  EXPECT_EQ(g_ram[0x30], 1);
}

// A CPU halted in WAI since before line 225 idles from clock 0 in whole
// lines: the timer IRQ is still entered on its own line (the handler latches
// the beam's line through $2137 / $213D), as with a busy CPU.
TEST_F(BeamDriverTest, HaltedCpuEntersTheTimerIrqOnItsLine) {
  struct Case {
    const char *name;
    uint8_t nmitimen;
    uint16_t vtime, htime;
    bool busy;  // a loop in place of WAI
  };
  const Case cases[] = {
      {"V 10", 0x20, 10, 0, false},
      {"V 200", 0x20, 200, 0, false},
      {"V 261", 0x20, 261, 0, false},
      {"H+V 100 at H 0", 0x30, 100, 0, false},
      {"H+V 100 at H 1", 0x30, 100, 1, false},
      {"V 10, busy loop", 0x20, 10, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a;
    a.sei().lda8((uint8_t)c.vtime).sta_abs(0x4209).lda8((uint8_t)(c.vtime >> 8)).sta_abs(0x420A);
    a.lda8((uint8_t)c.htime).sta_abs(0x4207).stz_abs(0x4208);
    a.lda8(c.nmitimen).sta_abs(0x4200).cli();
    a.label("main");
    if (!c.busy) a.wai();
    a.bra("main");
    a.label("irq").lda_abs(0x4211).lda_abs(0x2137);
    a.lda_abs(0x213D).sta_abs(0x0050).lda_abs(0x213D).sta_abs(0x0051);
    inc_abs(a, 0x0052).rti();
    frame_boot(frame_program_image(a));
    snes_beam_frame_driver_run_frame();
    ASSERT_EQ(g_snes->beamLine, 225);
    ASSERT_EQ(g_snes->beamClock, 0);
    g_ram[0x52] = 0;
    // Lines 225-261, then 0-224 of the next frame.
    snes_beam_frame_driver_run_frame();
    EXPECT_EQ(g_ram[0x52], 1) << "one IRQ in the frame";
    EXPECT_EQ(g_ram[0x50] | (g_ram[0x51] & 1) << 8, c.vtime) << "the line the handler latched";
  }
}

// The beam's line through the counter latch ($213F resets the read order,
// $2137 latches, $213D gives the line low then high) into dst and dst + 1.
Asm816 &latch_line(Asm816 &a, uint16_t dst) {
  a.lda_abs(0x213F).lda_abs(0x2137).lda_abs(0x213D).sta_abs(dst);
  return a.lda_abs(0x213D).sta_abs((uint16_t)(dst + 1));
}

// Spins until the beam's line (its low byte) is at least line.
Asm816 &wait_line(Asm816 &a, const std::string &name, uint8_t line) {
  a.label(name);
  latch_line(a, 0x0070).lda_abs(0x0070).op8(0xC9, line);  // CMP #line
  return a.bcc(name);
}

// Interrupts the console takes at their own position: an NMI that NMITIMEN
// enables in V-blank while RDNMI is set, an IRQ due while a handler runs
// with I clear, and the end of a WAI with I set that the raised timer flag
// ends at once. Each program latches the line where its measured handler
// or instruction ran into $50; $52 counts the measured entries.
TEST_F(BeamDriverTest, InterruptsAreTakenWhereTheyFallDue) {
  struct Case {
    const char *name;
    void (*program)(Asm816 &a);
    int frames;
    uint8_t entries;
    uint16_t line;
  };
  const Case cases[] = {
      {"NMI enabled at line 230 with RDNMI set",
       [](Asm816 &a) {
         a.stz_abs(0x4200);
         wait_line(a, "w", 230).lda8(0x80).sta_abs(0x4200).label("loop").bra("loop");
         a.label("nmi");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 1, 230},
      {"NMI enabled at line 226 with RDNMI set",
       [](Asm816 &a) {
         a.stz_abs(0x4200);
         wait_line(a, "w", 226).lda8(0x80).sta_abs(0x4200).label("loop").bra("loop");
         a.label("nmi");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 1, 226},
      {"NMI left enabled: taken at the frame start only",
       [](Asm816 &a) {
         a.lda8(0x80).sta_abs(0x4200);
         wait_line(a, "w", 230).lda8(0x80).sta_abs(0x4200).label("loop").bra("loop");
         a.label("nmi");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 1, 225},
      {"NMI enabled after RDNMI was read: none",
       [](Asm816 &a) {
         a.stz_abs(0x4200);
         wait_line(a, "w", 230).lda_abs(0x4210).lda8(0x80).sta_abs(0x4200).label("loop").bra("loop");
         a.label("nmi");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 0, 0},
      {"V-IRQ at line 230 inside an NMI handler with CLI",
       [](Asm816 &a) {
         a.lda8(230).sta_abs(0x4209).stz_abs(0x420A).lda8(0xA0).sta_abs(0x4200).cli();
         a.label("loop").bra("loop");
         a.label("nmi").lda_abs(0x4210).cli();
         wait_line(a, "w", 236).rti();
         a.label("irq").lda_abs(0x4211);
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 1, 230},
      {"V-IRQ at line 230 inside an NMI handler without CLI",
       [](Asm816 &a) {
         a.lda8(230).sta_abs(0x4209).stz_abs(0x420A).lda8(0xA0).sta_abs(0x4200).cli();
         a.label("loop").bra("loop");
         a.label("nmi").lda_abs(0x4210);
         wait_line(a, "w", 236).rti();
         a.label("irq").lda_abs(0x4211);
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       2, 1, 236},
      {"V-IRQ moved to line 110 inside its handler with CLI",
       [](Asm816 &a) {
         a.lda8(100).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200).cli();
         a.label("loop").bra("loop");
         a.label("irq").lda_abs(0x4211);
         inc_abs(a, 0x0053).lda_abs(0x0053).op8(0xC9, 1).bne("second");  // CMP #1
         a.lda8(110).sta_abs(0x4209).cli();
         wait_line(a, "w", 120).rti();
         a.label("second");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       1, 1, 110},
      {"V-IRQ moved to line 110 inside its handler without CLI",
       [](Asm816 &a) {
         a.lda8(100).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200).cli();
         a.label("loop").bra("loop");
         a.label("irq").lda_abs(0x4211);
         inc_abs(a, 0x0053).lda_abs(0x0053).op8(0xC9, 1).bne("second");  // CMP #1
         a.lda8(110).sta_abs(0x4209);
         wait_line(a, "w", 120).rti();
         a.label("second");
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).rti();
       },
       1, 1, 120},
      {"WAI with I set and the timer flag raised ends at once",
       [](Asm816 &a) {
         a.sei().lda8(105).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200);
         wait_line(a, "w", 106).wai();
         latch_line(a, 0x0050);
         inc_abs(a, 0x0052).label("loop").bra("loop");
       },
       1, 1, 106},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a;
    c.program(a);
    frame_boot(frame_program_image(a));
    for (int i = 0; i < c.frames; i++) snes_beam_frame_driver_run_frame();
    EXPECT_EQ(g_ram[0x52], c.entries);
    if (c.entries) {
      EXPECT_EQ(g_ram[0x50] | (g_ram[0x51] & 1) << 8, c.line) << "the line latched";
    }
  }
}

TEST_F(BeamDriverTest, HaltedCpuWithNoInterruptIdlesLineByLineToTheEnd) {
  Asm816 a;
  a.sei().stz_abs(0x4200).wai().lda8(0x01).sta_abs(0x0030).label("loop").bra("loop");
  frame_boot(frame_program_image(a));
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(snes_beam_frame_driver_wai_halted(), 1);
  EXPECT_EQ(g_ram[0x30], 0);
  EXPECT_EQ(g_snes->beamLine, 225);
  // One slice, then one idle pass per line (1364 clocks each).
  const int passes = snes_beam_frame_driver_last_passes();
  EXPECT_GE(passes, 224);
  EXPECT_LE(passes, 227);
  const uint64_t before = g_cpu.master_clock;
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_cpu.master_clock - before, 357368u);
  EXPECT_LE(snes_beam_frame_driver_last_passes(), 263);
}

// A halted CPU that nothing can wake waits out the frame as one step; a
// V-IRQ enabled on line 300, which the beam never reaches, leaves the same
// wait to the steps of a line each. Both count the same passes and leave the
// beam, the clocks and the refresh phase where the other does, from a WAI
// early in a line or late in one, over the rest of the first frame and over
// a whole one.
TEST_F(BeamDriverTest, HaltedWaitAsOneStepMatchesTheLineSteps) {
  struct Outcome {
    int passes[2];
    uint64_t cpu_clock, machine_clock, phase, charged;
    uint16_t line, x;
    int halted;
  };
  auto run = [&](uint8_t delay, bool unreachable_irq) {
    Asm816 a;
    // The same instructions either way: only the enable bit differs.
    a.sei().lda8(0x2C).sta_abs(0x4209).lda8(0x01).sta_abs(0x420A);
    a.lda8(unreachable_irq ? 0x20 : 0x00).sta_abs(0x4200);
    a.ldx8(delay).label("delay").dex().bne("delay");
    a.wai().lda8(0x01).sta_abs(0x0030).label("loop").bra("loop");
    frame_boot(frame_program_image(a));
    Outcome o{};
    for (int i = 0; i < 2; i++) {
      snes_beam_frame_driver_run_frame();
      o.passes[i] = snes_beam_frame_driver_last_passes();
    }
    o.cpu_clock = g_cpu.master_clock;
    o.machine_clock = g_snes->masterClock;
    snes_refresh_state_get(&o.phase, &o.charged);
    o.line = g_snes->beamLine;
    o.x = g_snes->beamClock;
    o.halted = snes_beam_frame_driver_wai_halted();
    EXPECT_EQ(g_ram[0x30], 0);
    return o;
  };
  for (uint8_t delay : {1, 7, 40, 200}) {
    SCOPED_TRACE(delay);
    const Outcome one = run(delay, false);
    const Outcome steps = run(delay, true);
    EXPECT_EQ(one.passes[0], steps.passes[0]);
    EXPECT_EQ(one.passes[1], steps.passes[1]);
    EXPECT_EQ(one.cpu_clock, steps.cpu_clock);
    EXPECT_EQ(one.machine_clock, steps.machine_clock);
    EXPECT_EQ(one.phase, steps.phase);
    EXPECT_EQ(one.charged, steps.charged);
    EXPECT_EQ(one.line, 225);
    EXPECT_EQ(steps.line, 225);
    EXPECT_EQ(one.x, steps.x);
    EXPECT_EQ(one.halted, 1);
    EXPECT_EQ(steps.halted, 1);
  }
}

// An interrupt handler that never returns ends with its frame: the frame's
// deadline stops the interrupt run, long before the step cap would, and the
// next slice resumes inside the handler. The cap is lowered so that even a
// run that ignores the deadline ends soon.
TEST_F(BeamDriverTest, InterruptHandlerThatNeverReturnsEndsAtTheFrameDeadline) {
  constexpr uint64_t kCap = 200000;
  // One instruction may run past the deadline, never a whole loop of them.
  constexpr uint64_t kOvershootMax = 256;
  struct Case {
    const char *name;
    bool irq;         // a V-IRQ handler instead of the NMI handler
    bool bad_vector;  // the NMI vector reads $FFFF, as an unprogrammed one does
  };
  const Case cases[] = {
      {"NMI handler spins", false, false},
      {"IRQ handler spins", true, false},
      {"NMI vector at $00:FFFF", false, true},
  };
  setenv("TARVEX_INTERP_STEP_CAP", "200000", 1);
  interp_bridge_reload_switches();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a;
    // V-IRQ on line 100, interrupts open.
    if (c.irq) a.lda8(100).sta_abs(0x4209).stz_abs(0x420A).lda8(0x20).sta_abs(0x4200).cli();
    a.label("main").bra("main");
    a.label(c.irq ? "irq" : "nmi");
    inc_abs(a, 0x0020).label("spin").bra("spin");
    std::vector<uint8_t> image = frame_program_image(a);
    if (c.bad_vector) {
      image[0x7FEA] = 0xFF;  // native NMI vector, LoROM
      image[0x7FEB] = 0xFF;
    }
    frame_boot(image);
    if (!c.irq) g_snes->nmiEnable = 1;
    for (int frame = 0; frame < 3; frame++) {
      SCOPED_TRACE(frame);
      const uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
      snes_beam_frame_driver_run_frame();
      EXPECT_LT(g_interp_bridge.g_interp_bridge_steps - steps, kCap) << "the step cap ended the frame";
      EXPECT_GE(g_cpu.master_clock, g_snes->masterClock);
      EXPECT_LT(g_cpu.master_clock, g_snes->masterClock + kOvershootMax)
          << "the frame ran past its deadline";
      EXPECT_EQ(g_snes->beamLine, 225);
    }
    if (!c.bad_vector) {
      EXPECT_GE(g_ram[0x20], 1) << "the handler ran";
      EXPECT_EQ(snes_beam_frame_driver_resume_pc(), a.addr("spin"))
          << "the next slice resumes inside the handler";
    }
  }
  unsetenv("TARVEX_INTERP_STEP_CAP");
  interp_bridge_reload_switches();
}

TEST_F(BeamDriverTest, DrawPreparesWithLine0ThenDrawsLines1To224) {
  frame_boot(frame_halt_image());
  snes_beam_frame_driver_run_frame();
  static std::vector<int> lines;
  lines.clear();
  const uint8_t field = g_snes->ppu->fieldFlag;
  snes_beam_frame_driver_draw_ppu_frame_observed(
      [](Ppu *ppu, int line, uint64_t user) {
        EXPECT_EQ(user, 77u);
        EXPECT_EQ(ppu, g_snes->ppu);
        lines.push_back(line);
      },
      77);
  ASSERT_EQ(lines.size(), 224u);
  for (int i = 0; i < 224; i++) EXPECT_EQ(lines[i], i + 1);
  // Line 0 ran once, before the loop: it flips the field flag.
  EXPECT_EQ(g_snes->ppu->fieldFlag, field ^ 1);
  snes_beam_frame_driver_draw_ppu_frame();
  EXPECT_EQ(g_snes->ppu->fieldFlag, field);
}

// ---- Generic driver ----

class GenericDriverTest : public FrameTest {
 protected:
  void TearDown() override {
    snes_generic_frame_driver_set_boot_policy(nullptr);
    FrameTest::TearDown();
  }
};

TEST_F(GenericDriverTest, BootPolicyPokesAtMostEightAndOverridesTheEntry) {
  Asm816 a;
  a.lda8(0x5A).sta_long(0x7E0050).label("loop").bra("loop");
  frame_boot(frame_program_image(a));
  FrameDriverBootPolicy p = {};
  for (int i = 0; i < 8; i++) p.pokes[i] = {0x7E0100u + (uint32_t)i, (uint8_t)(i + 1)};
  p.poke_count = 9;
  p.entry = 0x1238000;  // bank $23 mirrors the 32 KiB image
  snes_generic_frame_driver_set_boot_policy(&p);
  EXPECT_EQ(snes_generic_frame_driver_boot_policy()->poke_count, 8u);
  const uint64_t start = g_cpu.master_clock;
  testing::internal::CaptureStderr();
  snes_generic_frame_driver_run_frame();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[frame-driver] boot policy: 8 poke(s), entry $238000\n");
  for (int i = 0; i < 8; i++) EXPECT_EQ(g_ram[0x100 + i], i + 1);
  EXPECT_EQ(g_ram[0x108], 0);
  EXPECT_EQ(g_ram[0x50], 0x5A);
  EXPECT_EQ(snes_generic_frame_driver_resume_pc() >> 16, 0x23u);
  // An idle loop ends the frame by the pass limit, before the frame length.
  EXPECT_GT(g_cpu.master_clock, start);
  EXPECT_LE(g_cpu.master_clock, start + 357368 + 100);
}

TEST_F(GenericDriverTest, PokesWithoutEntryNameTheResetVector) {
  Asm816 a;
  a.label("loop").bra("loop");
  frame_boot(frame_program_image(a));
  FrameDriverBootPolicy p = {};
  p.pokes[0] = {0x7E0200, 0x42};
  p.poke_count = 1;
  snes_generic_frame_driver_set_boot_policy(&p);
  testing::internal::CaptureStderr();
  snes_generic_frame_driver_run_frame();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[frame-driver] boot policy: 1 poke(s), entry $008000\n");
  EXPECT_EQ(g_ram[0x200], 0x42);
  // No policy: nothing printed.
  snes_generic_frame_driver_set_boot_policy(nullptr);
  snes_generic_frame_driver_reset();
  testing::internal::CaptureStderr();
  snes_generic_frame_driver_run_frame();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GenericDriverTest, DrawEntersTheIrqAtTheVtimeLine) {
  Asm816 a;
  a.label("loop").bra("loop");
  a.label("irq");
  inc_abs(a, 0x0050).rti();
  frame_boot(frame_program_image(a));
  snes_generic_frame_driver_run_frame();
  g_snes->vIrqEnable = 1;
  g_snes->vtime = 100;
  const uint8_t field = g_snes->ppu->fieldFlag;
  snes_generic_frame_driver_draw_ppu_frame();
  EXPECT_EQ(g_ram[0x50], 1);
  EXPECT_EQ(g_snes->irqFlag, 0);
  EXPECT_EQ(g_snes->ppu->fieldFlag, field ^ 1);
  g_snes->vIrqEnable = 0;
}

struct Variant {
  const char *name;
  int other;
};

// A handler that never returns costs at most a frame of master clocks: the
// NMI ends at the frame's deadline, the draw's V-IRQ one frame after it
// began, each long before the step cap would end it.
TEST_F(GenericDriverTest, InterruptHandlerThatNeverReturnsEndsAtItsDeadline) {
  const struct {
    const char *name;
    bool draw_irq;  // the draw's V-IRQ instead of the frame's NMI
  } cases[] = {{"NMI handler spins", false}, {"draw's V-IRQ handler spins", true}};
  setenv("TARVEX_INTERP_STEP_CAP", "200000", 1);
  interp_bridge_reload_switches();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Asm816 a;
    a.label("main").bra("main");
    a.label(c.draw_irq ? "irq" : "nmi");
    inc_abs(a, 0x0020).label("spin").bra("spin");
    frame_boot(frame_program_image(a));
    g_snes->nmiEnable = c.draw_irq ? 0 : 1;
    snes_generic_frame_driver_run_frame();  // boots
    g_snes->vIrqEnable = c.draw_irq ? 1 : 0;
    g_snes->vtime = 100;
    for (int frame = 0; frame < 2; frame++) {
      SCOPED_TRACE(frame);
      const uint64_t end = g_cpu.master_clock + kSnesClocksPerFrame;
      const uint64_t steps = g_interp_bridge.g_interp_bridge_steps;
      if (c.draw_irq)
        snes_generic_frame_driver_draw_ppu_frame();
      else
        snes_generic_frame_driver_run_frame();
      EXPECT_LT(g_interp_bridge.g_interp_bridge_steps - steps, 200000u) << "the step cap ended the handler";
      EXPECT_GE(g_cpu.master_clock, end);
      EXPECT_LT(g_cpu.master_clock, end + 256) << "the handler ran past its deadline";
    }
    EXPECT_EQ(g_ram[0x20], 2) << "the handler ran once a frame";
    EXPECT_EQ(snes_generic_frame_driver_resume_pc(), a.addr("spin")) << "the guest resumes inside the handler";
    g_snes->vIrqEnable = 0;
  }
  unsetenv("TARVEX_INTERP_STEP_CAP");
  interp_bridge_reload_switches();
}

TEST_F(GenericDriverTest, SynthesizedGameInfoNamesTheVariant) {
  const Variant v = {"Second Quest", 0};
  const RtlGameInfo *info = snes_generic_frame_driver_game_info(&v);
  EXPECT_STREQ(info->title, "Second Quest");
  EXPECT_EQ(info->run_frame, snes_generic_frame_driver_run_frame);
  EXPECT_EQ(info->draw_ppu_frame, snes_generic_frame_driver_draw_ppu_frame);
  EXPECT_EQ(info->session_reset, snes_generic_frame_driver_reset);
  EXPECT_STREQ(info->save_prefix, "save");
  EXPECT_EQ(info->input_filter, nullptr);
  EXPECT_EQ(info->end_of_frame, nullptr);
  EXPECT_EQ(info->init_hook, nullptr);
  EXPECT_EQ(info->save_extra, rtl_resume_record_save);
  EXPECT_EQ(info->load_extra, rtl_resume_record_load);
  // Without a name the last one stays.
  info = snes_generic_frame_driver_game_info(nullptr);
  EXPECT_STREQ(info->title, "Second Quest");
  const Variant empty = {"", 0};
  EXPECT_STREQ(snes_generic_frame_driver_game_info(&empty)->title, "Second Quest");
}


// A draw that starts with no HDMA channel enabled runs HDMA from the line
// where a recorded HDMAEN write enables one: channel 0 writes INIDISP $80
// there, so the rows above show the backdrop and those from there on are
// black.
TEST_F(BeamDriverTest, HdmaEnabledMidFrameRunsFromItsLine) {
  Asm816 a;
  a.lda8(0x0F).sta_abs(0x2100);                                   // display on
  a.stz_abs(0x212C).stz_abs(0x2121).lda8(0xFF).sta_abs(0x2122).lda8(0x7F).sta_abs(0x2122);  // white backdrop
  a.lda8(0x01).sta_abs(0x0300).lda8(0x80).sta_abs(0x0301).stz_abs(0x0302);  // table: 1 line of $80, end
  a.stz_abs(0x4300).stz_abs(0x4301).stz_abs(0x4302).lda8(0x03).sta_abs(0x4303).stz_abs(0x4304);
  // Some lines of delay (256 turns of DEX / BNE, Y times), HDMAEN 1, more
  // delay, HDMAEN 0: the draw starts with the channel off, as the frame
  // left it, and the replay turns it on and off again.
  a.ldy8(18).label("outer").ldx8(0).label("inner").op(0xCA).bne("inner").op(0x88).bne("outer");
  a.lda8(0x01).sta_abs(0x420C);
  a.ldy8(9).label("outer2").ldx8(0).label("inner2").op(0xCA).bne("inner2").op(0x88).bne("outer2");
  a.stz_abs(0x420C);
  a.label("halt").bra("halt");
  frame_boot(frame_program_image(a));
  snes_beam_frame_driver_run_frame();
  std::vector<uint32_t> fb(256 * 240, 0xA5A5A5A5u);
  PpuBeginDrawing(g_snes->ppu, fb.data(), 1024, kPpuRenderLineCompositor);
  snes_beam_frame_driver_draw_ppu_frame();
  auto pixel = [&](int line) { return fb[size_t(line - 1) * 256 + 128]; };
  int first_black = 0;
  for (int l = 1; l <= 224 && !first_black; l++)
    if (pixel(l) == 0) first_black = l;
  EXPECT_GT(first_black, 20) << "HDMA starts where the write was recorded, not at the top";
  EXPECT_LT(first_black, 200);
  for (int l = 1; l <= 224; l++) ASSERT_EQ(pixel(l), l < first_black ? 0xFFFFFFu : 0u) << "line " << l;
}

// A loaded state's picture registers are the ones its next frame draws with
// and the draw hands back: the raster record of the frames before the load
// (each field's starting registers and writes) belongs to the old timeline.
// Here the old timeline set other registers two frames before the load, so
// that both fields start from them; the halt loop writes none after it.
TEST_F(BeamDriverTest, ALoadedStateKeepsItsRegistersThroughTheNextDraw) {
  struct Case {
    const char *load;
    int (*fn)(const uint8_t *, size_t);
  };
  const Case cases[] = {{"a state load", RtlLoadSnapshotFromMemory},
                        {"a rollback load", rtl_snapshot_load_for_rollback}};
  for (const Case &c : cases) {
    frame_boot(frame_halt_image());
    Ppu *ppu = g_snes->ppu;
    auto frame = [] {
      snes_beam_frame_driver_run_frame();
      snes_beam_frame_driver_draw_ppu_frame();
    };
    frame();
    std::vector<uint8_t> state(RtlSaveSnapshotToMemory(nullptr, 0));
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(RtlSaveSnapshotToMemory(state.data(), state.size()), state.size());
    uint8_t saved[kPpuRegBlockSize];
    ppu_regs_pack(ppu, saved);
    // INIDISP, BGMODE, BG2VOFS (two writes), TM.
    const uint8_t writes[][2] = {{0x00, 0x0F}, {0x05, 0x01}, {0x10, 0x00}, {0x10, 0x02}, {0x2C, 0x13}};
    for (const auto &w : writes) ppu_write(ppu, w[0], w[1]);
    frame();
    frame();
    ASSERT_EQ(ppu->bgVofs[1], 0x200);
    ASSERT_EQ(c.fn(state.data(), state.size()), 1) << c.load;
    frame();
    uint8_t now[kPpuRegBlockSize];
    ppu_regs_pack(ppu, now);
    for (size_t i = 0; i < sizeof now; i++)
      EXPECT_EQ(now[i], saved[i]) << "register block byte " << i << " after " << c.load << " and a frame";
  }
}

}  // namespace

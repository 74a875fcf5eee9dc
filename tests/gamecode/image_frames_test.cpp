// The reconstructed image run as a whole for 600 frames of the beam frame
// driver, once with the generated program and once interpreter-only, with the
// same scripted pad input: the per-frame CRCs of work RAM, VRAM, CGRAM, OAM
// and the drawn picture must be the same sequence.
//
// The image cannot boot from its reset vector: no routine of the image is
// its start-up code, so its vectors point at a spin in the header's bank. The
// run therefore drives the longest call chain the image holds instead, the
// game's state machine: a driver loop in work RAM calls the frame routine
// $00:A493 once per frame and waits for the V-blank interrupt, whose handler
// (also in work RAM) pushes the registers as the interrupt entry $00:A06D
// does and jumps to the V-blank commit $00:A2C4, which ends in the interrupt
// exit $00:A0D1. The timer interrupt goes to $00:A06D; BRK and COP go to a
// trap that notes where the guest ran into bytes no routine holds.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "harness.h"
#include "platform/crc32.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "services/common_rtl.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "snes/video/ppu_render.h"
#include "title/host_contract.h"

namespace gamecode {
namespace {

constexpr int kFrames = 600;

// The driver's code in bank 0 work RAM, below the stack.
constexpr uint16_t kMainLoop = 0x1D00;
constexpr uint16_t kVblankHandler = 0x1D40;
constexpr uint16_t kTrap = 0x1D60;
constexpr uint16_t kTrapS = 0x1E00;     // S the trap found (word), 0 = never trapped
constexpr uint16_t kTrapCount = 0x1E02;  // how often it was entered (byte)

// Main loop: 16-bit index registers and 8-bit A, the V-blank interrupt and
// the automatic joypad read on (NMITIMEN $81, as the game's multiply leaves
// it), then per frame DB = 0, D = 0, JSR $A493, WAI. Every 32nd frame it
// stores $81 to the machine's flag bytes $0BA8 and $0BA9, standing in for
// the game code that answers the machine's flag waits, which the image does
// not hold.
const std::vector<uint8_t> kMainCode = {
    0xC2, 0x10,        // 1D00 REP #$10
    0xE2, 0x20,        // 1D02 SEP #$20
    0xA9, 0x81,        // 1D04 LDA #$81
    0x8D, 0x00, 0x42,  // 1D06 STA $4200
    0xC2, 0x10,        // 1D09 REP #$10
    0xE2, 0x20,        // 1D0B SEP #$20
    0xA9, 0x00,        // 1D0D LDA #$00
    0x48,              // 1D0F PHA
    0xAB,              // 1D10 PLB
    0xF4, 0x00, 0x00,  // 1D11 PEA $0000
    0x2B,              // 1D14 PLD
    0xAD, 0x04, 0x1E,  // 1D15 LDA $1E04
    0x1A,              // 1D18 INC A
    0x8D, 0x04, 0x1E,  // 1D19 STA $1E04
    0x29, 0x1F,        // 1D1C AND #$1F
    0xD0, 0x08,        // 1D1E BNE $1D28
    0xA9, 0x81,        // 1D20 LDA #$81
    0x8D, 0xA8, 0x0B,  // 1D22 STA $0BA8
    0x8D, 0xA9, 0x0B,  // 1D25 STA $0BA9
    0x20, 0x93, 0xA4,  // 1D28 JSR $A493
    0xCB,              // 1D2B WAI
    0x80, 0xDB,        // 1D2C BRA $1D09
};
// V-blank handler: the nine bytes $00:A06D pushes (A, DB, D, X, Y), DB = 0,
// then the commit, which leaves through the interrupt exit.
const std::vector<uint8_t> kVblankCode = {
    0xC2, 0x30,        // 1D40 REP #$30
    0x48,              // 1D42 PHA
    0x8B,              // 1D43 PHB
    0x0B,              // 1D44 PHD
    0xDA,              // 1D45 PHX
    0x5A,              // 1D46 PHY
    0xE2, 0x20,        // 1D47 SEP #$20
    0xA9, 0x00,        // 1D49 LDA #$00
    0x48,              // 1D4B PHA
    0xAB,              // 1D4C PLB
    0x4C, 0xC4, 0xA2,  // 1D4D JMP $A2C4
};
// Trap: S noted (the BRK's frame lies above it), a count, then a spin.
const std::vector<uint8_t> kTrapCode = {
    0xC2, 0x30,              // 1D60 REP #$30
    0x3B,                    // 1D62 TSC
    0x8F, 0x00, 0x1E, 0x00,  // 1D63 STA $001E00
    0xE2, 0x20,              // 1D67 SEP #$20
    0xAF, 0x02, 0x1E, 0x00,  // 1D69 LDA $001E02
    0x1A,                    // 1D6D INC A
    0x8F, 0x02, 0x1E, 0x00,  // 1D6E STA $001E02
    0x80, 0xFE,              // 1D72 BRA $1D72
};

// The scripted pad: bits of pad 1 held over frame spans (B Y Select Start
// Up Down Left Right A X L R from bit 0 up).
// Start at frame 360 switches the game's pause group on (the hold byte
// $0BA0), the one at 430 off again.
uint32_t ScriptedPad(int frame) {
  struct Span {
    int from, to;
    uint32_t bits;
  };
  static const Span kScript[] = {
      {60, 64, 0x008},   {120, 124, 0x100}, {150, 170, 0x020}, {200, 204, 0x100}, {260, 280, 0x080},
      {300, 304, 0x001}, {360, 364, 0x008}, {400, 430, 0x010}, {430, 434, 0x008}, {450, 454, 0x100},
      {500, 520, 0x040}, {540, 544, 0x100}, {570, 574, 0x004},
  };
  uint32_t bits = 0;
  for (const Span &s : kScript)
    if (frame >= s.from && frame < s.to) bits |= s.bits;
  return bits;
}

struct FrameCrcs {
  uint32_t wram, vram, cgram, oam, picture;
  bool operator==(const FrameCrcs &o) const {
    return wram == o.wram && vram == o.vram && cgram == o.cgram && oam == o.oam && picture == o.picture;
  }
};

struct ImageRun {
  std::vector<FrameCrcs> frames;
  std::set<std::pair<uint16_t, uint16_t>> machine_states;  // (state word, step word) seen at frame ends
  std::set<uint32_t> bounces;                               // native entries the interpreter entered
  uint32_t trap_pc = 0;                                     // where the last BRK or COP stood, 0 = none
  uint8_t traps = 0;
};

std::set<uint32_t> *s_bounces;
void note_bounce(uint32_t pc24, uint8_t, uint8_t) {
  if (s_bounces) s_bounces->insert(pc24);
}

void SetVector(uint16_t at, uint16_t target) {
  ASSERT_TRUE(PatchImage(at, {(uint8_t)target, (uint8_t)(target >> 8)}));
}

ImageRun RunImage(bool native) {
  ImageRun run;
  RtlRegisterGame(&kGameInfo);
  if (native)
    BootNative();
  else
    BootInterpreter();
  GuestState st = PlainState();
  st.apu = kApuCold;
  st.ram[0x0000] = 0x81;  // the machine's request byte: reset it, then run
  // The two records' selecting bytes, which game code outside the image
  // writes: both set, state 1 picks state 5, the longest of the machine.
  st.ram[0x087F] = 0x01;
  st.ram[0x097F] = 0x01;
  // Full brightness pending, as the game's fade-in would leave it: the
  // commit's frame end writes INIDISP $0F.
  st.ram[0x0045] = 0x8F;
  Put(&st, kMainLoop, kMainCode);
  Put(&st, kVblankHandler, kVblankCode);
  Put(&st, kTrap, kTrapCode);
  EnterState(st);
  // No responder: the interrupts count the frame waits down themselves.
  cpu_set_stage_window(nullptr);
  cpu_set_stage_window_store_hook(nullptr);
  SetVector(0xFFEA, kVblankHandler);
  SetVector(0xFFEE, 0xA06D);
  SetVector(0xFFE4, kTrap);
  SetVector(0xFFE6, kTrap);
  SetVector(0xFFE8, kTrap);
  g_cpu.S = kStackTop;
  snes_beam_frame_driver_rb_set(kMainLoop, 0);
  RtlEnableExtendedFrameTiming();
  s_bounces = &run.bounces;
  g_interp_bridge_bounce_hook = note_bounce;

  std::vector<uint32_t> fb(256 * 240, 0);
  for (int f = 0; f < kFrames; f++) {
    PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, kPpuRenderLineCompositor);
    RtlRunFrame(ScriptedPad(f));
    GameDrawPpuFrame();
    const Ppu *ppu = g_snes->ppu;
    uint32_t oam = crc32_compute(ppu->oam, sizeof ppu->oam);
    oam = crc32_update(~oam, ppu->highOam, sizeof ppu->highOam);
    run.frames.push_back({crc32_compute(g_ram, sizeof g_ram), crc32_compute(ppu->vram, sizeof ppu->vram),
                          crc32_compute(ppu->cgram, sizeof ppu->cgram), ~oam,
                          crc32_compute(fb.data(), 256 * 224 * 4)});
    run.machine_states.insert({(uint16_t)(g_ram[0x0BA4] | g_ram[0x0BA5] << 8),
                               (uint16_t)(g_ram[0x0BA6] | g_ram[0x0BA7] << 8)});
  }
  g_interp_bridge_bounce_hook = nullptr;
  s_bounces = nullptr;
  run.traps = g_ram[kTrapCount];
  if (run.traps) {
    // The BRK's frame above the noted S: P, PC low, PC high, PB; the PC is
    // the BRK's address + 2.
    const uint16_t s = (uint16_t)(g_ram[kTrapS] | g_ram[kTrapS + 1] << 8);
    run.trap_pc = (uint32_t)(g_ram[(uint16_t)(s + 4)] << 16 | g_ram[(uint16_t)(s + 3)] << 8 |
                             g_ram[(uint16_t)(s + 2)]) - 2;
  }
  return run;
}

class ImageFrames : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};

TEST_F(ImageFrames, StateMachineRunsTheSameSixHundredFramesNativeAndInterpreted) {
  const ImageRun interpreted = RunImage(false);
  const ImageRun native = RunImage(true);
  ASSERT_EQ(interpreted.frames.size(), (size_t)kFrames);
  ASSERT_EQ(native.frames.size(), (size_t)kFrames);
  for (int f = 0; f < kFrames; f++) {
    const FrameCrcs &a = interpreted.frames[f], &b = native.frames[f];
    ASSERT_EQ(a.wram, b.wram) << "work RAM first differs after frame " << f;
    ASSERT_EQ(a.vram, b.vram) << "VRAM first differs after frame " << f;
    ASSERT_EQ(a.cgram, b.cgram) << "CGRAM first differs after frame " << f;
    ASSERT_EQ(a.oam, b.oam) << "OAM first differs after frame " << f;
    ASSERT_EQ(a.picture, b.picture) << "the picture first differs at frame " << f;
  }
  EXPECT_EQ(interpreted.traps, native.traps);
  EXPECT_EQ(native.traps, 0) << "the guest ran into bytes no routine holds at $" << std::hex << native.trap_pc;
  // The native run entered the machine natively, and the machine went from
  // state 0 through state 1 into states 5 and 6, uploading to VRAM and
  // CGRAM on the way.
  EXPECT_TRUE(native.bounces.count(0x00A493));
  EXPECT_TRUE(interpreted.bounces.empty());
  std::set<uint16_t> states;
  for (const auto &s : native.machine_states) states.insert(s.first);
  for (uint16_t state : {0x00, 0x02, 0x0A, 0x0C}) EXPECT_TRUE(states.count(state)) << "state word " << state;
  std::set<uint32_t> vram, cgram;
  for (const FrameCrcs &c : native.frames) {
    vram.insert(c.vram);
    cgram.insert(c.cgram);
  }
  EXPECT_GT(vram.size(), 1u);
  EXPECT_GT(cgram.size(), 1u);
}

}  // namespace
}  // namespace gamecode

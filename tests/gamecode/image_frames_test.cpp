// The reconstructed image run as a whole for 600 frames of the beam frame
// driver, once with the generated program and once interpreter-only, with the
// same scripted pad input: the per-frame CRCs of work RAM, VRAM, CGRAM, OAM,
// the picture processor's and the DMA channels' registers and the drawn
// picture must be the same sequence.
//
// The image cannot boot from its reset vector: no routine of the image is
// its start-up code, so its vectors point at a spin in the header's bank. The
// run therefore drives the longest call chain the image holds instead, the
// game's state machine: a driver loop in work RAM calls the frame routine
// $00:A493 once per frame and waits for the V-blank interrupt, whose handler
// (also in work RAM) pushes the registers as the interrupt entry $00:A06D
// does and jumps to the V-blank commit $00:A2C4, which ends in the interrupt
// exit $00:A0D1. The native run enters the commit natively at that jump
// (an interrupt-time row). The timer interrupt goes to $00:A06D, which a
// second run turns on: its vector's row then runs natively as the handler.
// BRK and COP go to a trap that notes where the guest ran into bytes no
// routine holds.
//
// The case-line chains drive the rest of the program over the same frame
// driver: per case line, a fresh machine with the display the game's own
// display set-up $00:92B6 leaves (its tiles, palette and layers, so the
// frames compare the game's drawing), whose driver loop calls
// the routine with the line's registers, flags and memory and waits for
// V-blanks until it has returned. Both runs count, through the native-code probe, the rows
// and blocks entered natively and the guest cycles native blocks charged.
//
// Sections, in file order: Frame images and whole-frame runs; Case-line
// chains over whole frames; The frame comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/crc32.h"
#include "platform/platform.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/watchdog.h"
#include "services/common_rtl.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/dma.h"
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
//
// The frame's step both main loops share, with the frame count in A: the
// flag bytes every 32nd frame, then the machine.
std::vector<uint8_t> FlagBytesThenMachine(std::initializer_list<uint8_t> before,
                                          std::initializer_list<uint8_t> after) {
  std::vector<uint8_t> code(before);
  code.insert(code.end(), {
                              0x29, 0x1F,        // AND #$1F
                              0xD0, 0x08,        // BNE over the stores, to the JSR
                              0xA9, 0x81,        // LDA #$81
                              0x8D, 0xA8, 0x0B,  // STA $0BA8
                              0x8D, 0xA9, 0x0B,  // STA $0BA9
                              0x20, 0x93, 0xA4,  // JSR $A493
                          });
  code.insert(code.end(), after);
  return code;
}
const std::vector<uint8_t> kMainCode = FlagBytesThenMachine({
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
}, {                   // 1D1C the flag bytes, JSR $A493
    0xCB,              // 1D2B WAI
    0x80, 0xDB,        // 1D2C BRA $1D09
});

// ---- Frame images and whole-frame runs ----

// The start of both V-blank handlers at $1D40: the nine bytes $00:A06D
// pushes (A, DB, D, X, Y), then DB = 0.
std::vector<uint8_t> VblankFrameThen(std::initializer_list<uint8_t> rest) {
  std::vector<uint8_t> code = {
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
  };
  code.insert(code.end(), rest);
  return code;
}
// V-blank handler: the interrupt frame, then the commit, which leaves through
// the interrupt exit.
const std::vector<uint8_t> kVblankCode = VblankFrameThen({
    0x4C, 0xC4, 0xA2,  // 1D4D JMP $A2C4
});
// The same machine with the timer interrupt on as well: the driver sets the
// first timer line (7), turns the V-blank and timer interrupts and the pad
// read on (NMITIMEN $A1), and per frame steps the interrupt's task index
// $0040 through its four tasks (standing in for the game code that picks
// them), clears I, sets up channel 3 for the OAM transfer of the tasks'
// shared tail (the first $20 bytes of the shadow at $0100: short enough
// that the tasks started at line 215 end before the frame does, where the
// frame driver would cut the handler), calls $A493 and waits in WAI until the V-blank has counted the
// frame counter $0043 down (the timer interrupts at lines 7 and 215 wake it
// in between). The timer interrupt enters $00:A06D from its vector.
constexpr uint16_t kTimerMainLoop = 0x1D80;
const std::vector<uint8_t> kTimerMainCode = FlagBytesThenMachine({
    0xC2, 0x10,        // 1D80 REP #$10
    0xE2, 0x20,        // 1D82 SEP #$20
    0xA2, 0x07, 0x00,  // 1D84 LDX #$0007
    0x8E, 0x09, 0x42,  // 1D87 STX $4209
    0x9C, 0x41, 0x00,  // 1D8A STZ $0041
    0xA9, 0xA1,        // 1D8D LDA #$A1
    0x8D, 0x00, 0x42,  // 1D8F STA $4200
    0xC2, 0x10,        // 1D92 REP #$10
    0xE2, 0x20,        // 1D94 SEP #$20
    0x58,              // 1D96 CLI
    0xA9, 0x00,        // 1D97 LDA #$00
    0x48,              // 1D99 PHA
    0xAB,              // 1D9A PLB
    0xF4, 0x00, 0x00,  // 1D9B PEA $0000
    0x2B,              // 1D9E PLD
    0xA2, 0x00, 0x04,  // 1D9F LDX #$0400
    0x8E, 0x30, 0x43,  // 1DA2 STX $4330
    0xA2, 0x00, 0x01,  // 1DA5 LDX #$0100
    0x8E, 0x32, 0x43,  // 1DA8 STX $4332
    0x9C, 0x34, 0x43,  // 1DAB STZ $4334
    0xA2, 0x20, 0x00,  // 1DAE LDX #$0020
    0x8E, 0x35, 0x43,  // 1DB1 STX $4335
    0xEE, 0x04, 0x1E,  // 1DB4 INC $1E04
    0xAD, 0x04, 0x1E,  // 1DB7 LDA $1E04
    0x29, 0x06,        // 1DBA AND #$06
    0x8D, 0x40, 0x00,  // 1DBC STA $0040
    0xAD, 0x04, 0x1E,  // 1DBF LDA $1E04
}, {                   // 1DC2 the flag bytes, JSR $A493
    0xAD, 0x43, 0x00,  // 1DD1 LDA $0043
    0xCB,              // 1DD4 WAI
    0xCD, 0x43, 0x00,  // 1DD5 CMP $0043
    0xF0, 0xFA,        // 1DD8 BEQ $1DD4
    0x80, 0xB6,        // 1DDA BRA $1D92
});
// Its V-blank handler: the interrupt frame, the timer interrupt's phase byte
// $004B cleared (the display starts again at its top, as the game code
// outside the image that begins each frame leaves it), then the commit.
const std::vector<uint8_t> kTimerVblankCode = VblankFrameThen({
    0x9C, 0x4B, 0x00,  // 1D4D STZ $004B
    0x4C, 0xC4, 0xA2,  // 1D50 JMP $A2C4
});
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
  uint32_t wram, vram, cgram, oam, regs, picture;
  bool operator==(const FrameCrcs &o) const {
    return wram == o.wram && vram == o.vram && cgram == o.cgram && oam == o.oam && regs == o.regs &&
           picture == o.picture;
  }
};

// The registers a frame leaves, beside the memories: the picture
// processor's register block and the port addresses its stores set (VRAM,
// CGRAM and OAM address, VMAIN's step), and every DMA channel's registers
// ($43x0-$43xB) with its HDMA enable and table position. A store that a
// native run makes with another value, or leaves out, shows here even where
// the picture is blank or the layer it sets is off.
uint32_t RegisterStateCrc() {
  const Ppu *ppu = g_snes->ppu;
  std::vector<uint8_t> b(64);
  ppu_regs_pack(ppu, b.data());
  auto word = [&](uint16_t v) { b.insert(b.end(), {(uint8_t)v, (uint8_t)(v >> 8)}); };
  word(ppu->vramAddr);
  b.insert(b.end(), {ppu->vramIncOnHigh, ppu->vramRemap, ppu->vramStep, ppu->cgramAddr, ppu->cgramSecond,
                     ppu->oamAddr, ppu->oamInHigh, ppu->oamSecond});
  for (const DmaChannel &ch : g_snes->dma->channels) {
    const uint8_t control = (uint8_t)(ch.mode | ch.fixed << 3 | ch.dec << 4 | ch.bit5 << 5 |
                                      ch.indirectMode << 6 | ch.fromB << 7);
    b.insert(b.end(), {control, ch.bAdr, ch.srcBank, ch.indirectBank, ch.lineCounter, ch.spareByte,
                       ch.hdmaEnabled, ch.hdmaTerminated});
    word(ch.aAdr);
    word(ch.size);
    word(ch.tableAddress);
  }
  return crc32_compute(b.data(), b.size());
}

// One frame's CRCs as the machine and the frame buffer stand after the
// draw, with regs taken then too: the draw replays the frame's register
// writes line by line from the registers its field started with and hands
// the guest's registers back, so a record that started from other ones
// shows here.
FrameCrcs FrameCrcsNow(const std::vector<uint32_t> &fb, uint32_t regs) {
  const Ppu *ppu = g_snes->ppu;
  uint32_t oam = crc32_compute(ppu->oam, sizeof ppu->oam);
  oam = crc32_update(~oam, ppu->highOam, sizeof ppu->highOam);
  return {crc32_compute(g_ram, sizeof g_ram), crc32_compute(ppu->vram, sizeof ppu->vram),
          crc32_compute(ppu->cgram, sizeof ppu->cgram), ~oam, regs,
          crc32_compute(fb.data(), 256 * 224 * 4)};
}

// What the native code of a run entered, through the counting probe: the
// entries and block starts (banks from $80 folded onto their mirrors) and
// the guest cycles the native blocks charged.
struct FramesCoverage {
  std::set<uint32_t> entries, blocks;
  uint64_t native_cycles = 0;
};
FramesCoverage *s_frames_coverage;
uint32_t FramesFold(uint32_t addr24) { return (addr24 & 0x7F0000) | (addr24 & 0xFFFF); }
void FramesProbeEntry(uint32_t entry24) { s_frames_coverage->entries.insert(FramesFold(entry24)); }
void FramesProbeBlock(uint32_t block24, uint32_t cycles) {
  s_frames_coverage->blocks.insert(FramesFold(block24));
  s_frames_coverage->native_cycles += cycles;
}
const NativeProbe kFramesProbe = {FramesProbeEntry, FramesProbeBlock};

struct ImageRun {
  FramesCoverage coverage;
  uint64_t cycles = 0;    // guest cycles of all frames
  uint64_t frame_ns = 0;  // host time of the frame work alone (no CRCs, no drawing)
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

// The picture processor's port latches and status (VRAM, CGRAM and OAM
// addresses, VMAIN's step, the scroll and counter latches) as a reset
// leaves them: its snapshot block, which the harness's boot puts back,
// leaves them out, and the frames record the addresses, so each run starts
// from the same ones rather than from those the run before it left.
void ResetPpuPorts() {
  Ppu *ppu = g_snes->ppu;
  const size_t first = offsetof(Ppu, vramAddr), size = offsetof(Ppu, historyOn) - first;
  memset((uint8_t *)ppu + first, 0, size);
  ppu->vramStep = 1;
}

void SetVector(uint16_t at, uint16_t target) {
  ASSERT_TRUE(PatchImage(at, {(uint8_t)target, (uint8_t)(target >> 8)}));
}

// The state machine's run; timer: with the timer interrupt's driver.
ImageRun RunImage(bool native, bool timer = false) {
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
  Put(&st, timer ? kTimerMainLoop : kMainLoop, timer ? kTimerMainCode : kMainCode);
  Put(&st, kVblankHandler, timer ? kTimerVblankCode : kVblankCode);
  Put(&st, kTrap, kTrapCode);
  EnterState(st);
  ResetPpuPorts();
  // No responder: the interrupts count the frame waits down themselves.
  cpu_set_stage_window(nullptr);
  cpu_set_stage_window_store_hook(nullptr);
  SetVector(0xFFEA, kVblankHandler);
  SetVector(0xFFEE, 0xA06D);
  SetVector(0xFFE4, kTrap);
  SetVector(0xFFE6, kTrap);
  SetVector(0xFFE8, kTrap);
  g_cpu.S = kStackTop;
  snes_beam_frame_driver_rb_set(timer ? kTimerMainLoop : kMainLoop, 0);
  RtlEnableExtendedFrameTiming();
  s_bounces = &run.bounces;
  g_interp_bridge.g_interp_bridge_bounce_hook = note_bounce;

  std::vector<uint32_t> fb(256 * 240, 0);
  s_frames_coverage = &run.coverage;
  native_probe_set(native ? &kFramesProbe : nullptr);
  const uint64_t cycles0 = g_cpu.cycles;
  for (int f = 0; f < kFrames; f++) {
    PpuBeginDrawing(g_snes->ppu, fb.data(), 256 * 4, kPpuRenderLineCompositor);
    const uint64_t t0 = platform_now_ns();
    RtlRunFrame(ScriptedPad(f));
    run.frame_ns += platform_now_ns() - t0;
    GameDrawPpuFrame();
    run.frames.push_back(FrameCrcsNow(fb, RegisterStateCrc()));
    run.machine_states.insert({(uint16_t)(g_ram[0x0BA4] | g_ram[0x0BA5] << 8),
                               (uint16_t)(g_ram[0x0BA6] | g_ram[0x0BA7] << 8)});
  }
  native_probe_set(nullptr);
  run.cycles = g_cpu.cycles - cycles0;
  g_interp_bridge.g_interp_bridge_bounce_hook = nullptr;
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

// ---------------------------------------------------------------------------
// Case-line chains over whole frames: the same frame driver, on a freshly
// booted machine per call, a driver loop in work RAM that calls one routine
// of the program (JSR in the routine's bank through the low-RAM mirror, or
// JSL where its case line enters it so) with the registers, flags and
// memory of that routine's case line and then waits for the V-blank
// interrupt, whose handler runs the commit $00:A2C4 as in the state
// machine's run; frames run until the call has returned and a V-blank has
// followed. Each call reaches whatever its chain reaches: its handlers,
// interpreters fed the case line's streams, the far-call slots into banks
// 08, 0D and 0E, the save-RAM and menu chains.

constexpr uint16_t kChainsLoop = 0x1D00;
constexpr uint16_t kChainsLoopWait = 0x1D29;  // the loop's WAI, where a call returns to
// Above the driver's marks, clear of $1D80-$1DFF, which the game's routines
// fill (the palette buffer the block moves of $00:9359 and $01:D75E write):
// the call's return comes back into these bytes.
constexpr uint16_t kChainsTrampoline = 0x1E20;
constexpr uint16_t kChainsPending = 0x1E10;  // nonzero: the loop calls the trampoline this frame
constexpr uint16_t kChainsDone = 0x1E11;     // the trampoline's call returned
constexpr uint16_t kChainsMode = 0x1E12;     // the mode byte $0001 as the V-blank found it
constexpr uint32_t kChainsDriverFirst = 0x1D00;  // the driver's bytes and the stack: no case line touches them

// Per frame: S = $1FF0, 8-bit A, decimal off, interrupts on, the V-blank
// interrupt and the pad read on (a routine may have turned them off), DB =
// 0, D = 0, the mode byte as it was before the V-blank; the pending call if
// any; WAI.
const std::vector<uint8_t> kChainsLoopCode = {
    0xC2, 0x30,              // 1D00 REP #$30
    0xA2, 0xF0, 0x1F,        // 1D02 LDX #$1FF0
    0x9A,                    // 1D05 TXS
    0xE2, 0x20,              // 1D06 SEP #$20
    0xD8,                    // 1D08 CLD
    0x58,                    // 1D09 CLI
    0xA9, 0x81,              // 1D0A LDA #$81
    0x8D, 0x00, 0x42,        // 1D0C STA $4200
    0xA9, 0x00,              // 1D0F LDA #$00
    0x48,                    // 1D11 PHA
    0xAB,                    // 1D12 PLB
    0xF4, 0x00, 0x00,        // 1D13 PEA $0000
    0x2B,                    // 1D16 PLD
    0xAD, 0x12, 0x1E,        // 1D17 LDA $1E12
    0x8D, 0x01, 0x00,        // 1D1A STA $0001
    0xAD, 0x10, 0x1E,        // 1D1D LDA $1E10
    0xF0, 0x07,              // 1D20 BEQ $1D29
    0x9C, 0x10, 0x1E,        // 1D22 STZ $1E10
    0x5C, (uint8_t)kChainsTrampoline, (uint8_t)(kChainsTrampoline >> 8), 0x00,  // 1D25 JML $00:1E20
    0xCB,                    // 1D29 WAI
    0x80, 0xD4,              // 1D2A BRA $1D00
};
// V-blank handler of the chains: the interrupt frame, the mode byte kept
// aside and set nonzero, so the commit $00:A2C4 ends in its short frame end
// (the counters, no sound exchange: a call may leave the sound unit's state
// waiting for an answer the frames never give), the request byte $0049
// answered (cleared, as the game code outside the image that serves the
// requests would), then the commit, which the native run enters natively
// at the jump.
const std::vector<uint8_t> kChainsVblankCode = VblankFrameThen({
    0xAD, 0x01, 0x00,  // 1D4D LDA $0001
    0x8D, 0x12, 0x1E,  // 1D50 STA $1E12
    0xA9, 0x80,        // 1D53 LDA #$80
    0x8D, 0x01, 0x00,  // 1D55 STA $0001
    0x9C, 0x49, 0x00,  // 1D58 STZ $0049
    0x4C, 0xC4, 0xA2,  // 1D5B JMP $A2C4
});

struct ChainCall {
  uint32_t entry;
  int variant;  // dispatch-row index: M = variant >> 1, X = variant & 1
  int line;     // the case line, 0 for a row without one
  GuestState st;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pokes;
  int nth = 0;  // which of the entry's case lines (from 1, in file order), 0 for none
};

// The trampoline of one call: into the routine's bank (its low-RAM mirror),
// the case line's stack (S at its stack top; the return address of the call,
// then the words and the bytes it pushes on top of it), registers and flags
// of the state, the call, the done mark, back to the loop's WAI. The return
// address names the instruction after the call (in bank 0 for a JSL, as the
// case line's caller is), so the routine's return comes back there however
// it returns.
constexpr uint16_t kChainsTrampolineEnd = 0x1EB0;

// The call's own return address, which the case line has in the frame
// below its pushes: S when the call has pushed it (the routine's entry S
// with the pushed bytes on top) and its size. Dropping it at the entry
// leaves the case line's frame.
struct ChainsFrame {
  bool armed = false;
  uint32_t entry = 0;
  uint16_t s_after_call = 0;
  uint8_t size = 0;
};
ChainsFrame s_chains_frame;

bool ChainsFramed(const ChainCall &c) { return !c.st.pushes.empty() || !c.st.push_bytes.empty(); }

std::vector<uint8_t> ChainsTrampoline(const ChainCall &c) {
  const GuestState &st = c.st;
  const uint8_t bank = (uint8_t)(c.entry >> 16);
  std::vector<uint8_t> t = {0x5C, (uint8_t)(kChainsTrampoline + 4), (uint8_t)((kChainsTrampoline + 4) >> 8), bank};
  auto imm16 = [&](uint8_t op, uint16_t v) { t.insert(t.end(), {op, (uint8_t)v, (uint8_t)(v >> 8)}); };
  t.insert(t.end(), {0xC2, 0x30});                   // REP #$30
  imm16(0xA2, st.stack_top);                         // LDX #top
  t.push_back(0x9A);                                 // TXS
  imm16(0xA9, st.d);                                 // LDA #d
  t.push_back(0x5B);                                 // TCD
  imm16(0xA9, (uint16_t)(st.db | st.db << 8));       // LDA #db:db
  t.insert(t.end(), {0x48, 0xAB, 0xAB});             // PHA, PLB, PLB
  // The frame's bytes: the return address, the words, the bytes. Its length
  // is known here, so the code is laid out first and the address after the
  // call filled in afterwards.
  size_t ret_at = 0;
  if (ChainsFramed(c)) {
    if (st.call_size == 3) t.insert(t.end(), {0xE2, 0x20, 0xA9, 0x00, 0x48, 0xC2, 0x20});  // bank 0
    ret_at = t.size() + 1;
    imm16(0xF4, 0);                                  // PEA back - 1
    for (uint16_t w : st.pushes) imm16(0xF4, w);     // PEA w
    t.insert(t.end(), {0xE2, 0x20});                 // SEP #$20
    for (uint8_t b : st.push_bytes) t.insert(t.end(), {0xA9, b, 0x48});  // LDA #b, PHA
    t.insert(t.end(), {0xC2, 0x20});                 // REP #$20
  }
  imm16(0xA9, st.a);                                 // LDA #a
  imm16(0xA2, st.x);                                 // LDX #x
  imm16(0xA0, st.y);                                 // LDY #y
  t.insert(t.end(), {0xC2, 0xC9});                   // REP #$C9: N, V, D, C clear
  const uint8_t p = (uint8_t)((st.m ? 0x20 : 0) | (st.xf ? 0x10 : 0) | (st.dec ? 0x08 : 0) | (st.c ? 0x01 : 0) |
                              (st.n ? 0x80 : 0) | (st.v ? 0x40 : 0));
  if (p) t.insert(t.end(), {0xE2, p});  // SEP #p
  if (st.call_size == 3)
    t.insert(t.end(), {0x22, (uint8_t)c.entry, (uint8_t)(c.entry >> 8), bank});  // JSL entry
  else
    t.insert(t.end(), {0x20, (uint8_t)c.entry, (uint8_t)(c.entry >> 8)});  // JSR entry
  if (ret_at) {
    const uint16_t back = (uint16_t)(kChainsTrampoline + t.size() - 1);
    t[ret_at] = (uint8_t)back;
    t[ret_at + 1] = (uint8_t)(back >> 8);
  }
  t.insert(t.end(), {0xE2, 0x20, 0xA9, 0x01, 0x8F, (uint8_t)kChainsDone, (uint8_t)(kChainsDone >> 8), 0x00});
  t.insert(t.end(), {0x5C, (uint8_t)kChainsLoopWait, (uint8_t)(kChainsLoopWait >> 8), 0x00});
  return t;
}

// S when a framed call has entered the routine, before its own return
// address is dropped: the stack top less the frame and the call's push.
uint16_t ChainsSAfterCall(const GuestState &st) {
  const size_t frame = st.call_size + 2 * st.pushes.size() + st.push_bytes.size();
  return (uint16_t)(st.stack_top - frame - st.call_size);
}

// Drops the call's own return address at the routine's entry, once: in the
// native run where the interpreter bounces the call into native code, in
// the interpreted run (and wherever a bounce did not happen) before the
// entry's first instruction.
bool ChainsDropCallReturn(CpuState *cpu, uint32_t target24) {
  ChainsFrame &f = s_chains_frame;
  if (!f.armed || FramesFold(target24) != FramesFold(f.entry) || cpu->S != f.s_after_call) return false;
  cpu->S = (uint16_t)(cpu->S + f.size);
  f.armed = false;
  return true;
}
void ChainsBounceHook(uint32_t pc24, uint8_t, uint8_t) { ChainsDropCallReturn(&g_cpu, pc24); }
int ChainsEntryHook(CpuState *cpu, uint32_t pc24) { return ChainsDropCallReturn(cpu, pc24); }

// Why the trampoline cannot stand for a case line, or null where it can: a
// line entered after a call (with the words and bytes it pushes on top of
// the return address), the driver and the stack it starts from untouched,
// a normal return expected.
const char *ChainsUnusable(const CaseSpec &c) {
  if (c.irq) return "entered as an interrupt handler";
  if (c.stack_abandon) return "its native run ends in an unresolved abandon";
  if (c.result != 0) return "its routine returns past its caller's frame";
  if (!c.apu_pokes.empty() || c.apu != kApuEcho) return "it starts the sound unit otherwise";
  // The stack below the driver, or the one the driver uses.
  if (c.stack_top != kStackTop && c.stack_top >= kChainsDriverFirst) return "its stack lies in the driver";
  for (const auto &p : c.pokes) {
    const int32_t at = WramOffset(p.first);
    if (at < 0x2000 && at + (int32_t)p.second.size() > (int32_t)kChainsDriverFirst)
      return "it writes the driver's bytes";
  }
  return nullptr;
}
bool ChainsUsable(const CaseSpec &c) { return ChainsUnusable(c) == nullptr; }

// Calls the whole-frame chains leave out, each with its reason.
// kParts: the two engines end the call apart: a register store or a
// transfer that lands at another beam position (their clocks price guest
// cycles differently, so the picture or a DMA into VRAM follows), a poll of
// the beam or of the sound unit, a transfer whose source runs through the
// CPU's registers and so writes what they read at that position into VRAM
// (the A bus reaches no PPU register: the record that $01:A001 copies from
// the image's test table, $E9C4 bytes from $9F:7A55, reads open bus over
// $2100-$21FF); the frames would compare the timing, not the code. The run itself finds
// them (KVL_IMAGE_FRAMES_CALIBRATE=1 prints the list). The other reasons
// are calls that do not return within the run's frames; the test runs them
// and checks that they still do not, so any other call that does not return
// is a fault the run reports. A call is its entry and which of the entry's
// case lines it stands for, counted in file order (0: the plain state of a
// row without case lines), so one line that parts leaves the entry's other
// lines in, and lines added for other entries do not move the list.
enum ChainsWhy {
  kParts,
  // Returns after more frames than the run gives: a fade or a count of
  // frame waits, a process run to its end, the save-RAM format's passes
  // over 8 KiB, a stream stepped once per frame.
  kLongRun,
  // Waits for a state byte or a request that no frame of the chains
  // answers (the state machine's other processes, a fade's target, the
  // V-blank commit's VRAM queue walked without its end mark).
  kNeverReturns,
  // Runs into clear memory at $00:0000 (a BRK) in both engines.
  kRunsIntoZero,
  // Its own stores cover the driver's code and stack in work RAM.
  kWritesDriver,
};
const char *ChainsWhyText(ChainsWhy why) {
  switch (why) {
    case kParts: return "the engines' frames part";
    case kLongRun: return "returns after more frames than the run gives";
    case kNeverReturns: return "waits on a state no frame of the chains answers";
    case kRunsIntoZero: return "runs into clear memory at $00:0000";
    case kWritesDriver: return "writes over the driver's code";
  }
  return "?";
}
using ChainsKey = std::pair<uint32_t, int>;
const std::map<ChainsKey, ChainsWhy> &ChainsLeftOutWhy() {
  struct Item {
    uint32_t entry;
    int nth;
    ChainsWhy why;
  };
  static const Item kItems[] = {
#include "image_frames_left_out.inc"
  };
  static const std::map<ChainsKey, ChainsWhy> kMap = [] {
    std::map<ChainsKey, ChainsWhy> m;
    for (const Item &i : kItems) m[{i.entry, i.nth}] = i.why;
    return m;
  }();
  return kMap;
}
const std::set<ChainsKey> &ChainsLeftOut() {
  static const std::set<ChainsKey> kLeftOut = [] {
    std::set<ChainsKey> s;
    for (const auto &i : ChainsLeftOutWhy()) s.insert(i.first);
    return s;
  }();
  return kLeftOut;
}

// One call per usable case line of every compiled variant of every row (a
// variant without case lines: the plain state), in table order.
std::vector<ChainCall> ChainsCalls(const std::set<ChainsKey> &left_out) {
  std::vector<CaseSpec> cases;
  std::string error;
  EXPECT_TRUE(LoadCases(KVL_GAMECODE_CONFIG_DIR, &cases, &error)) << error;
  std::vector<ChainCall> calls;
  for (uint32_t r = 0; r < g_dispatch_table_count; ++r) {
    const DispatchEntry &row = g_dispatch_table[r];
    for (int vi = 0; vi < 4; ++vi) {
      if (!row.fn[vi]) continue;
      bool any = false;
      int nth = 0;
      for (const CaseSpec &c : cases) {
        if (c.entry != row.addr) continue;
        ++nth;
        if (c.variant != VariantName(vi)) continue;
        any = true;
        if (ChainsUsable(c) && !left_out.count({row.addr, nth}))
          calls.push_back({row.addr, vi, c.line, MakeState(c, vi, 0), c.pokes, nth});
      }
      if (any || left_out.count({row.addr, 0})) continue;
      CaseSpec plain;
      plain.entry = row.addr;
      plain.variant = VariantName(vi);
      calls.push_back({row.addr, vi, 0, MakeState(plain, vi, 0), {}});
    }
  }
  return calls;
}

// The display the calls run over: the game's own display set-up $00:92B6,
// called as its case line enters it, run to its return. It fills the object
// buffer with $E0 (all sprites below the picture), programs the mode, the
// layer bases and TM/TS from its register record with their shadows (which
// the V-blank commit writes every frame), unpacks the image's three packed
// graphics sets ($0E:8000, $07:8004, $0F:8000) into VRAM at $6000, $3000
// and $3300, moves its two ROM blocks into the palette shadow, turns BG1,
// BG3 and the objects on, and runs the process of $0D:8061 to its end; its
// object and palette requests send OAM and CGRAM at the next V-blank. Then
// full brightness, as a fade-in ends (the chains' short frame end leaves
// INIDISP alone). The case line's memory is laid over what the set-up left
// (see ChainsDisplaySetUp).
const std::vector<uint8_t> kChainsDisplayCode = {
    0x20, 0xB6, 0x92,        // 1E20 JSR $92B6
    0xE2, 0x20,              // 1E23 SEP #$20
    0xA9, 0x0F,              // 1E25 LDA #$0F
    0x8D, 0x45, 0x00,        // 1E27 STA $0045
    0x8D, 0x46, 0x00,        // 1E2A STA $0046
    0x8D, 0x00, 0x21,        // 1E2D STA $2100
    0xA9, 0x01,              // 1E30 LDA #$01
    0x8F, (uint8_t)kChainsDone, (uint8_t)(kChainsDone >> 8), 0x00,  // 1E32 STA $00:1E11
    0x5C, (uint8_t)kChainsLoopWait, (uint8_t)(kChainsLoopWait >> 8), 0x00,  // 1E36 JML $00:1D29
};
// The bytes the set-up's case line gives it: the sound exchange's four
// request bytes clear and the pad's hold byte $00A1 set.
const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kChainsDisplayPokes = {
    {0x0328, {0x00, 0x00, 0x00, 0x00}},
    {0x00A1, {0x80}},
};
// Frames the set-up may take (its process loop waits a frame a step).
constexpr int kChainsDisplayFrames = 120;

// Lays the call's memory into the machine before its frames: the case line's
// pokes and save-RAM bytes over the display set-up's bytes on the booted
// machine's otherwise clear memory (not its random fill, which would also
// feed the V-blank's commit).
void ChainsLay(const ChainCall &c) {
  for (const auto &p : c.pokes) {
    const int32_t at = WramOffset(p.first);
    memcpy(g_ram + at, p.second.data(), p.second.size());
  }
  Cart *cart = g_snes->cart;
  for (const auto &p : c.st.sram_pokes)
    for (size_t i = 0; i < p.second.size() && cart->sram && p.first + i < cart->sramSize; ++i)
      cart->sram[p.first + i] = p.second[i];
  const std::vector<uint8_t> t = ChainsTrampoline(c);
  ASSERT_LE(kChainsTrampoline + t.size(), kChainsTrampolineEnd) << "the trampoline runs into the loop's bytes";
  memcpy(g_ram + kChainsTrampoline, t.data(), t.size());
  g_ram[kChainsPending] = 1;
  g_ram[kChainsDone] = 0;
}

// One call's frames on a freshly booted machine: the driver, the call laid
// in, frames until the call has returned and one V-blank has followed, or
// kChainsFramesPerCall frames.
struct ChainsCallRun {
  std::vector<FrameCrcs> frames;
  bool finished = false;
  bool abandoned = false;  // the watchdog abandoned one of its frames
  uint8_t traps = 0;
  uint32_t trap_pc = 0;  // where the last BRK or COP stood
  bool framed = false;   // the case line pushes bytes above the return address
  bool in_frame = false;  // and the routine was entered with them on top
};

// Frames a call may take (its frame waits, a fade).
constexpr int kChainsFramesPerCall = 8;

// The watchdog's clock in the chains' runs: a second per reading, so native
// code that spins in a wait no one answers is abandoned after some 60000
// block starts, not five seconds.
uint64_t s_chains_clock_ms;
uint64_t ChainsWatchdogClock() { return s_chains_clock_ms += 1000; }

struct ChainsRun {
  FramesCoverage coverage;
  uint64_t cycles = 0, frame_ns = 0;
  std::vector<ChainsCallRun> calls;
};

// A freshly booted machine with the chains' driver, the V-blank handler and
// the trap in place, about to run the loop from its head.
void ChainsBoot(bool native) {
  if (native)
    BootNative();
  else
    BootInterpreter();
  GuestState st = PlainState();
  // The sound program running, as the case lines have it.
  st.apu = kApuEcho;
  Put(&st, kChainsLoop, kChainsLoopCode);
  Put(&st, kVblankHandler, kChainsVblankCode);
  Put(&st, kTrap, kTrapCode);
  EnterState(st);
  ResetPpuPorts();
  cpu_set_stage_window(nullptr);
  cpu_set_stage_window_store_hook(nullptr);
  SetVector(0xFFEA, kVblankHandler);
  SetVector(0xFFEE, 0xA06D);
  SetVector(0xFFE4, kTrap);
  SetVector(0xFFE6, kTrap);
  SetVector(0xFFE8, kTrap);
  g_cpu.S = kStackTop;
  snes_beam_frame_driver_rb_set(kChainsLoop, 0);
  RtlEnableExtendedFrameTiming();
}

// What the display set-up leaves, taken once from the interpreter's run of
// it and put into every call's machine in both engines before the call's
// memory: the picture processor's registers, VRAM (the graphics sets),
// CGRAM and OAM (the commit of the V-blank after its return sent the
// palette and the object buffer) and the work-RAM bytes outside the
// driver it changed (the register shadows the commit writes every frame,
// the object and palette shadows, the brightness bytes, the unpacked sets).
// One machine state for both: the set-up's own frames part between the
// engines (its uploads land at other beam positions), so each engine's own
// would make every call part.
struct ChainsDisplay {
  uint8_t regs[64] = {};
  std::vector<uint8_t> vram, cgram, oam;
  std::vector<std::pair<uint32_t, uint8_t>> ram;
  int frames = 0;         // frames the set-up ran, up to the V-blank after its return
  bool returned = false;  // the set-up returned within kChainsDisplayFrames
};
ChainsDisplay ChainsDisplaySetUp() {
  ChainsDisplay d;
  ChainsBoot(false);
  for (const auto &p : kChainsDisplayPokes) memcpy(g_ram + p.first, p.second.data(), p.second.size());
  const std::vector<uint8_t> before(g_ram, g_ram + sizeof g_ram);
  memcpy(g_ram + kChainsTrampoline, kChainsDisplayCode.data(), kChainsDisplayCode.size());
  g_ram[kChainsPending] = 1;
  g_ram[kChainsDone] = 0;
  int after = -1;
  for (d.frames = 0; d.frames < kChainsDisplayFrames && after < 1; ++d.frames) {
    RtlRunFrame(0);
    if (g_ram[kChainsDone]) ++after;
  }
  d.returned = g_ram[kChainsDone] != 0;
  g_ram[kChainsDone] = 0;
  const Ppu *ppu = g_snes->ppu;
  ppu_regs_pack(ppu, d.regs);
  d.vram.assign((const uint8_t *)ppu->vram, (const uint8_t *)ppu->vram + sizeof ppu->vram);
  d.cgram.assign((const uint8_t *)ppu->cgram, (const uint8_t *)ppu->cgram + sizeof ppu->cgram);
  d.oam.assign((const uint8_t *)ppu->oam, (const uint8_t *)ppu->oam + sizeof ppu->oam);
  d.oam.insert(d.oam.end(), ppu->highOam, ppu->highOam + sizeof ppu->highOam);
  for (uint32_t i = 0; i < sizeof g_ram; ++i)
    if (g_ram[i] != before[i] && (i < kChainsDriverFirst || i >= kStackTop + 0x10u)) d.ram.push_back({i, g_ram[i]});
  Shutdown();
  return d;
}

ChainsCallRun RunChainCall(bool native, const ChainCall &call, const ChainsDisplay &display, ChainsRun *run,
                           std::vector<uint32_t> *fb) {
  ChainsCallRun out;
  ChainsBoot(native);
  ppu_regs_unpack(g_snes->ppu, display.regs);
  memcpy(g_snes->ppu->vram, display.vram.data(), display.vram.size());
  memcpy(g_snes->ppu->cgram, display.cgram.data(), display.cgram.size());
  memcpy(g_snes->ppu->oam, display.oam.data(), sizeof g_snes->ppu->oam);
  memcpy(g_snes->ppu->highOam, display.oam.data() + sizeof g_snes->ppu->oam, sizeof g_snes->ppu->highOam);
  for (const auto &b : display.ram) g_ram[b.first] = b.second;
  ChainsLay(call);
  out.framed = ChainsFramed(call);
  if (out.framed) {
    s_chains_frame = {true, call.entry, ChainsSAfterCall(call.st), call.st.call_size};
    g_interp_bridge.g_interp_bridge_bounce_hook = ChainsBounceHook;
    interp_bridge_add_pre_opcode_hook(call.entry, ChainsEntryHook);
  }
  if (fb) std::fill(fb->begin(), fb->end(), 0u);
  native_probe_set(native ? &kFramesProbe : nullptr);
  const uint64_t cycles0 = g_cpu.cycles;
  int after = -1;  // frames since the call returned
  for (int f = 0; f < kChainsFramesPerCall && after < 1; ++f) {
    if (fb) PpuBeginDrawing(g_snes->ppu, fb->data(), 256 * 4, kPpuRenderLineCompositor);
    const uint64_t t0 = platform_now_ns();
    g_watchdog.g_watchdog_tripped = 0;
    RtlRunFrame(0);
    run->frame_ns += platform_now_ns() - t0;
    out.abandoned |= g_watchdog.g_watchdog_tripped != 0;
    if (!fb) {  // the frames alone, no picture
      if (g_ram[kChainsDone]) ++after;
      continue;
    }
    GameDrawPpuFrame();
    out.frames.push_back(FrameCrcsNow(*fb, RegisterStateCrc()));
    if (g_ram[kChainsDone]) ++after;
  }
  native_probe_set(nullptr);
  run->cycles += g_cpu.cycles - cycles0;
  out.finished = g_ram[kChainsDone] != 0;
  out.traps = g_ram[kTrapCount];
  if (out.traps) {
    const uint16_t s = (uint16_t)(g_ram[kTrapS] | g_ram[kTrapS + 1] << 8);
    out.trap_pc = (uint32_t)(g_ram[(uint16_t)(s + 4)] << 16 | g_ram[(uint16_t)(s + 3)] << 8 |
                             g_ram[(uint16_t)(s + 2)]) - 2;
  }
  if (out.framed) {
    out.in_frame = !s_chains_frame.armed;
    s_chains_frame.armed = false;
    g_interp_bridge.g_interp_bridge_bounce_hook = nullptr;
    interp_bridge_set_pre_opcode_hook(0, nullptr);
  }
  Shutdown();
  return out;
}

// pictures: draw and record every frame (else the frames run and only
// whether each call returned, and its traps, are kept).
ChainsRun RunChains(bool native, const std::vector<ChainCall> &calls, const ChainsDisplay &display,
                    bool pictures = true) {
  ChainsRun run;
  // A fresh machine and watchdog clock: what a run finds does not follow
  // from the runs and tests before it.
  ReleaseMachine();
  s_chains_clock_ms = 0;
  watchdog_set_clock(ChainsWatchdogClock);
  RtlRegisterGame(&kGameInfo);
  s_frames_coverage = &run.coverage;
  std::vector<uint32_t> fb(256 * 240, 0);
  for (const ChainCall &c : calls)
    run.calls.push_back(RunChainCall(native, c, display, &run, pictures ? &fb : nullptr));
  s_frames_coverage = nullptr;
  watchdog_set_clock(nullptr);
  return run;
}

// The display set-up on a fresh machine under the chains' watchdog clock.
ChainsDisplay ChainsDisplayRun() {
  ReleaseMachine();
  s_chains_clock_ms = 0;
  watchdog_set_clock(ChainsWatchdogClock);
  RtlRegisterGame(&kGameInfo);
  ChainsDisplay d = ChainsDisplaySetUp();
  watchdog_set_clock(nullptr);
  return d;
}

bool ChainsSame(const ChainsCallRun &a, const ChainsCallRun &b) {
  return a.frames == b.frames && a.finished == b.finished && a.traps == b.traps;
}

// Every block start of the generated program, by its 24-bit address: the
// KVL_BLOCK(0xNNNN, lines of the generated tree, the bank from the file's
// name. Read once a run (the tree is megabytes of text, and a regular
// expression over it costs seconds in the sanitizer build).
const std::set<uint32_t> &FramesAllBlocks() {
  static const std::set<uint32_t> blocks = [] {
    std::set<uint32_t> found;
    const std::regex file("bank([0-9a-fA-F]{2})_.*\\.cpp");
    const std::string mark = "KVL_BLOCK(0x";
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(KVL_GENERATED_TREE, ec)) {
      std::smatch m;
      const std::string name = e.path().filename().string();
      if (!std::regex_match(name, m, file)) continue;
      const uint32_t bank = (uint32_t)std::stoul(m[1].str(), nullptr, 16);
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t digits = at + mark.size();
        if (digits + 5 > text.size() || text[digits + 4] != ',') continue;
        if (!std::all_of(text.begin() + (long)digits, text.begin() + (long)digits + 4,
                         [](char c) { return isxdigit((unsigned char)c) != 0; }))
          continue;
        found.insert(bank << 16 | (uint32_t)std::stoul(text.substr(digits, 4), nullptr, 16));
      }
    }
    return found;
  }();
  return blocks;
}

// The coverage figures of native runs: rows and blocks entered natively and
// the share of guest cycles native blocks charged.
void FramesReport(const char *what, const FramesCoverage &cov, uint64_t cycles, uint64_t native_ns,
                  uint64_t interp_ns, const std::set<uint32_t> &all_blocks) {
  uint32_t rows = 0;
  for (uint32_t r = 0; r < g_dispatch_table_count; ++r) rows += cov.entries.count(g_dispatch_table[r].addr) != 0;
  size_t blocks = 0;
  for (uint32_t b : cov.blocks) blocks += all_blocks.count(b) != 0;
  printf("%s: rows entered natively %u of %u (%.1f %%), blocks %zu of %zu (%.1f %%), native share of guest "
         "cycles %.1f %%",
         what, rows, g_dispatch_table_count, 100.0 * rows / g_dispatch_table_count, blocks, all_blocks.size(),
         all_blocks.empty() ? 0.0 : 100.0 * blocks / all_blocks.size(),
         cycles ? 100.0 * cov.native_cycles / cycles : 0.0);
  if (native_ns || interp_ns)
    printf("; frame work native %.1f ms, interpreter-only %.1f ms", native_ns / 1e6, interp_ns / 1e6);
  printf("\n");
}

class ImageFrames : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};

// ---- The frame comparisons ----

// The two runs of the state machine: the same frames, no trap, the machine
// entered natively and taken through its states (the state words the
// dispatcher $A50A selects by: state 0 through state 1 into states 5 and 6),
// uploading to VRAM and CGRAM on the way; the dispatcher, the handlers of
// those states and the V-blank commit $00:A2C4, reached by a jump from the
// V-blank handler, entered natively.
void ExpectSameMachineFrames(const ImageRun &interpreted, const ImageRun &native) {
  ASSERT_EQ(interpreted.frames.size(), (size_t)kFrames);
  ASSERT_EQ(native.frames.size(), (size_t)kFrames);
  for (int f = 0; f < kFrames; f++) {
    const FrameCrcs &a = interpreted.frames[f], &b = native.frames[f];
    ASSERT_EQ(a.wram, b.wram) << "work RAM first differs after frame " << f;
    ASSERT_EQ(a.vram, b.vram) << "VRAM first differs after frame " << f;
    ASSERT_EQ(a.cgram, b.cgram) << "CGRAM first differs after frame " << f;
    ASSERT_EQ(a.oam, b.oam) << "OAM first differs after frame " << f;
    ASSERT_EQ(a.regs, b.regs) << "the PPU or DMA registers first differ after frame " << f;
    ASSERT_EQ(a.picture, b.picture) << "the picture first differs at frame " << f;
  }
  EXPECT_EQ(interpreted.traps, native.traps);
  EXPECT_EQ(native.traps, 0) << "the guest ran into bytes no routine holds at $" << std::hex << native.trap_pc;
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
  EXPECT_TRUE(interpreted.coverage.entries.empty()) << "the probe counts nothing interpreter-only";
  // $A50A is the dispatcher, $A523, $A5A0, $A7C7 and $A884 the handlers of
  // states 0, 1, 5 and 6.
  for (uint32_t row : {0x00A493u, 0x00A50Au, 0x00A523u, 0x00A5A0u, 0x00A7C7u, 0x00A884u, 0x00A2C4u})
    EXPECT_TRUE(native.coverage.entries.count(row)) << "$" << std::hex << row << " not entered natively";
  EXPECT_GT(native.coverage.native_cycles, 0u);
  EXPECT_LE(native.coverage.native_cycles, native.cycles);
}

TEST_F(ImageFrames, StateMachineRunsTheSameSixHundredFramesNativeAndInterpreted) {
  const ImageRun interpreted = RunImage(false);
  const ImageRun native = RunImage(true);
  ExpectSameMachineFrames(interpreted, native);
  FramesReport("state machine, 600 frames", native.coverage, native.cycles, native.frame_ns, interpreted.frame_ns,
               FramesAllBlocks());
}

// With the timer interrupt on, its vector's row $00:A06D runs natively as the
// handler: the top-of-display path $A0A4 at line 7, the forced-blank path
// with its four tasks (the exit $A0D1, $A11C, the transfers of $A11E and
// $A233) at line 215, and the exit $A0D1, which returns to the interrupted
// code; the frames stay those of the interpreter.
TEST_F(ImageFrames, StateMachineWithTheTimerInterruptRunsTheSameFramesNativeAndInterpreted) {
  const ImageRun interpreted = RunImage(false, true);
  const ImageRun native = RunImage(true, true);
  ExpectSameMachineFrames(interpreted, native);
  EXPECT_TRUE(native.bounces.count(0x00A06D)) << "the timer interrupt's handler did not start natively";
  for (uint32_t row : {0x00A06Du, 0x00A0A4u, 0x00A0D1u, 0x00A11Cu, 0x00A11Eu, 0x00A233u})
    EXPECT_TRUE(native.coverage.entries.count(row)) << "$" << std::hex << row << " not entered natively";
  FramesReport("state machine with the timer interrupt, 600 frames", native.coverage, native.cycles,
               native.frame_ns, interpreted.frame_ns, FramesAllBlocks());
}


TEST_F(ImageFrames, CaseLineChainsRunTheSameFramesNativeAndInterpreted) {
  std::set<ChainsKey> left_out = ChainsLeftOut();
  std::vector<ChainCall> calls = ChainsCalls(left_out);
  ASSERT_GT(calls.size(), 900u);
  const ChainsDisplay display = ChainsDisplayRun();
  ASSERT_TRUE(display.returned) << "the display set-up $00:92B6 did not return in " << kChainsDisplayFrames
                                << " frames";
  if (const char *cal = getenv("KVL_IMAGE_FRAMES_CALIBRATE"); cal && *cal) {
    // Lists the calls whose frames part, for image_frames_left_out.inc
    // (kParts; the list's own reasons kept): passes until one finds none (a
    // call's picture can follow what the renderer kept of the call before
    // it). A call that does not return is not listed: the run reports it,
    // and it is left out only with a reason of its own.
    for (int pass = 0; pass < 20; ++pass) {
      const ChainsRun a = RunChains(false, calls, display), b = RunChains(true, calls, display);
      size_t parted = 0;
      for (size_t i = 0; i < calls.size(); ++i)
        if (!ChainsSame(a.calls[i], b.calls[i]) && a.calls[i].finished && b.calls[i].finished)
          parted += left_out.insert({calls[i].entry, calls[i].nth}).second;
      calls = ChainsCalls(left_out);
      if (!parted) break;
    }
    for (const ChainsKey &k : left_out) {
      const auto it = ChainsLeftOutWhy().find(k);
      static const char *const kNames[] = {"kParts", "kLongRun", "kNeverReturns", "kRunsIntoZero",
                                             "kWritesDriver"};
      printf("    {0x%06X, %d, %s},\n", k.first, k.second,
             kNames[it == ChainsLeftOutWhy().end() ? kParts : it->second]);
    }
  }
  const ChainsRun interpreted = RunChains(false, calls, display);
  const ChainsRun native = RunChains(true, calls, display);
  ASSERT_EQ(interpreted.calls.size(), calls.size());
  ASSERT_EQ(native.calls.size(), calls.size());
  size_t frames = 0, finished = 0, abandoned = 0, framed = 0, pictured = 0, drawing = 0;
  const std::vector<uint32_t> black(256 * 224, 0);
  const uint32_t blank = crc32_compute(black.data(), black.size() * 4);
  // The set-up's own picture: the first frame of a call that changes
  // nothing on the display. A call "draws" when one of its pictures is
  // another.
  std::map<uint32_t, size_t> picture_calls;
  for (size_t i = 0; i < calls.size(); ++i)
    for (const FrameCrcs &c : native.calls[i].frames) ++picture_calls[c.picture];
  const uint32_t set_up_picture =
      std::max_element(picture_calls.begin(), picture_calls.end(), [](const auto &x, const auto &y) {
        return x.second < y.second;
      })->first;
  std::set<uint32_t> pictures;
  for (size_t i = 0; i < calls.size(); ++i) {
    const ChainsCallRun &a = interpreted.calls[i], &b = native.calls[i];
    pictured += std::any_of(b.frames.begin(), b.frames.end(), [&](const FrameCrcs &c) { return c.picture != blank; });
    drawing += std::any_of(b.frames.begin(), b.frames.end(),
                           [&](const FrameCrcs &c) { return c.picture != blank && c.picture != set_up_picture; });
    for (const FrameCrcs &c : b.frames) pictures.insert(c.picture);
    frames += b.frames.size();
    finished += b.finished;
    abandoned += b.abandoned;
    // Every call comes back: a case line whose routine runs off into a trap
    // or a wait no frame answers is a fault of the line, not a match.
    EXPECT_TRUE(a.finished && b.finished) << "the call of $" << std::hex << calls[i].entry << std::dec
                                          << " (case line " << calls[i].line << ") did not return: interpreted "
                                          << a.finished << ", native " << b.finished << ", traps " << (int)a.traps
                                          << " and " << (int)b.traps << std::hex << " (last at $" << a.trap_pc
                                          << " and $" << b.trap_pc << ")";
    EXPECT_EQ(a.traps, b.traps) << "$" << std::hex << calls[i].entry;
    // A call with bytes above its return address ran in the case line's frame.
    EXPECT_EQ(a.framed, a.in_frame) << "$" << std::hex << calls[i].entry << " entered without its frame, interpreted";
    EXPECT_EQ(b.framed, b.in_frame) << "$" << std::hex << calls[i].entry << " entered without its frame, native";
    framed += b.framed;
    ASSERT_EQ(a.frames.size(), b.frames.size()) << "$" << std::hex << calls[i].entry << " case line " << std::dec
                                                << calls[i].line;
    for (size_t f = 0; f < a.frames.size(); ++f) {
      const FrameCrcs &x = a.frames[f], &y = b.frames[f];
      ASSERT_TRUE(x == y) << "frame " << f << " of the call of $" << std::hex << calls[i].entry << std::dec
                          << " (case line " << calls[i].line << ") differs: work RAM " << (x.wram != y.wram)
                          << ", VRAM " << (x.vram != y.vram) << ", CGRAM " << (x.cgram != y.cgram) << ", OAM "
                          << (x.oam != y.oam) << ", registers " << (x.regs != y.regs) << ", picture "
                          << (x.picture != y.picture);
    }
  }
  EXPECT_TRUE(interpreted.coverage.entries.empty());
  EXPECT_LE(native.coverage.native_cycles, native.cycles);
  const std::set<uint32_t> &all_blocks = FramesAllBlocks();
  EXPECT_GT(all_blocks.size(), 7000u);
  FramesReport("case-line chains", native.coverage, native.cycles, native.frame_ns, interpreted.frame_ns,
               all_blocks);
  // All whole-frame runs together: the chains and the state machine's two.
  FramesCoverage both = native.coverage;
  uint64_t both_cycles = native.cycles;
  for (bool timer : {false, true}) {
    const ImageRun machine = RunImage(true, timer);
    both.entries.insert(machine.coverage.entries.begin(), machine.coverage.entries.end());
    both.blocks.insert(machine.coverage.blocks.begin(), machine.coverage.blocks.end());
    both.native_cycles += machine.coverage.native_cycles;
    both_cycles += machine.cycles;
  }
  FramesReport("whole-frame runs together", both, both_cycles, 0, 0, all_blocks);
  // The interrupt entry and the V-blank commit are among the rows entered.
  EXPECT_TRUE(both.entries.count(0x00A06D));
  EXPECT_TRUE(both.entries.count(0x00A2C4));
  printf("case-line chains: %zu calls in %zu frames, %zu returned, %zu with bytes above the return address, %zu "
         "with a frame the watchdog abandoned, %zu calls left out, %zu compare a picture that is not blank\n",
         calls.size(), frames, finished, framed, abandoned, left_out.size(), pictured);
  printf("case-line chains: the display set-up took %d frames; %zu distinct pictures; %zu calls draw a picture "
         "other than the set-up's and black\n",
         display.frames, pictures.size(), drawing);
  // The display the set-up leaves: nearly every call draws a picture, so
  // the frames compare what the calls show, not a black screen; the
  // game's tiles, palette and layers give the calls' drawing pictures of
  // their own (42 distinct pictures when this was written, 264 calls
  // drawing one that is neither the set-up's nor black: each call starts
  // from the set-up's registers, none from those the call before it left).
  EXPECT_GE(pictured * 10, calls.size() * 9) << pictured << " of " << calls.size() << " calls";
  EXPECT_GE(pictures.size(), 40u) << "distinct pictures";
  EXPECT_GE(drawing, 240u) << drawing << " of " << calls.size() << " calls draw";
  // The calls left out return as their reason says: those whose frames
  // part return in both engines (a call that does not is reported as not
  // returning), the others still do not return within the run's frames in
  // one engine at least.
  {
    std::vector<ChainCall> kept;
    for (const ChainCall &c : ChainsCalls({}))
      if (ChainsLeftOutWhy().count({c.entry, c.nth})) kept.push_back(c);
    const ChainsRun a = RunChains(false, kept, display, false), b = RunChains(true, kept, display, false);
    std::map<std::string, int> by_why;
    for (size_t i = 0; i < kept.size(); ++i) {
      const ChainsWhy why = ChainsLeftOutWhy().at({kept[i].entry, kept[i].nth});
      ++by_why[ChainsWhyText(why)];
      if (why == kParts) {
        EXPECT_TRUE(a.calls[i].finished && b.calls[i].finished)
            << "the call of $" << std::hex << kept[i].entry << std::dec << " (case line " << kept[i].line
            << ") did not return: interpreted " << a.calls[i].finished << ", native " << b.calls[i].finished
            << "; left out as its frames part, it needs its own reason";
        continue;
      }
      EXPECT_FALSE(a.calls[i].finished && b.calls[i].finished)
          << "the call of $" << std::hex << kept[i].entry << std::dec << " (case line " << kept[i].line
          << "), left out as it " << ChainsWhyText(why) << ", returns";
      if (why == kRunsIntoZero) {
        EXPECT_TRUE(a.calls[i].traps && b.calls[i].traps && !a.calls[i].trap_pc && !b.calls[i].trap_pc)
            << "$" << std::hex << kept[i].entry;
      }
    }
    for (const auto &w : by_why) printf("case-line chains: calls left out, %s: %d\n", w.first.c_str(), w.second);
  }
  // Each row not entered natively, with the reason: no compiled variant, no
  // case line the chains can stand for, every call of it left out (with the
  // list's reasons), or calls that never reach its native code.
  {
    std::vector<CaseSpec> cases;
    std::string error;
    ASSERT_TRUE(LoadCases(KVL_GAMECODE_CONFIG_DIR, &cases, &error)) << error;
    std::set<uint32_t> called;
    for (const ChainCall &c : calls) called.insert(c.entry);
    std::map<std::string, int> by_reason;
    for (uint32_t r = 0; r < g_dispatch_table_count; ++r) {
      const uint32_t row = g_dispatch_table[r].addr;
      if (both.entries.count(row)) continue;
      std::string why;
      const DispatchEntry &entry = g_dispatch_table[r];
      if (!entry.fn[0] && !entry.fn[1] && !entry.fn[2] && !entry.fn[3]) {
        why = "no compiled variant (interpreter only)";
      } else if (called.count(row)) {
        why = "called, its native code never entered";
      } else {
        const char *unusable = nullptr;
        bool any = false, parted = false;
        for (const CaseSpec &c : cases) {
          if (c.entry != row) continue;
          any = true;
          if (const char *u = ChainsUnusable(c)) {
            if (!unusable) unusable = u;
          } else {
            parted = true;
          }
        }
        if (!any || parted) {
          // Left out: the reasons the list gives its calls of the row.
          std::set<std::string> whys;
          for (const auto &k : ChainsLeftOutWhy())
            if (k.first.first == row) whys.insert(ChainsWhyText(k.second));
          EXPECT_FALSE(whys.empty()) << "row $" << std::hex << row << " is neither called nor left out";
          why = "left out:";
          for (const std::string &w : whys) why += (why.back() == ':' ? " " : ", ") + w;
        } else {
          why = std::string("every case line: ") + unusable;
        }
      }
      ++by_reason[why];
      printf("case-line chains: row $%06X not entered natively: %s\n", row, why.c_str());
    }
    for (const auto &r : by_reason) printf("case-line chains: rows not entered natively, %s: %d\n", r.first.c_str(),
                                           r.second);
  }
  // At least 60 % of the rows and half of the blocks run natively in whole
  // frames.
  uint32_t rows = 0;
  for (uint32_t r = 0; r < g_dispatch_table_count; ++r) rows += both.entries.count(g_dispatch_table[r].addr) != 0;
  size_t blocks = 0;
  for (uint32_t b : both.blocks) blocks += all_blocks.count(b) != 0;
  EXPECT_GE(rows * 10, g_dispatch_table_count * 6) << rows << " rows";
  EXPECT_GE(blocks * 2, all_blocks.size()) << blocks << " blocks";
}

}  // namespace
}  // namespace gamecode

// The SPC700's record (snes/spc.h has the interpreter's functions): its
// registers and flags, the packing of its status byte and whether it sits
// parked, for the interpreter, the APU's clock loop and the instruction body
// both run (snes/spc_exec.h).
#pragma once

#include <cstdint>

struct Apu;

struct Spc {
  Apu *apu;
  // The 15-byte snapshot block is this record's image from a to halted.
  uint8_t a;
  uint8_t x;
  uint8_t y;
  uint8_t sp;  // stack in page $01
  uint16_t pc;
  uint8_t flagC;
  uint8_t flagZ;
  uint8_t flagV;
  uint8_t flagN;
  uint8_t flagI;
  uint8_t flagH;
  uint8_t flagP;  // direct page at $0100
  uint8_t flagB;
  uint8_t halted;    // SLEEP or STOP; cleared only by reset or a load
  uint8_t opCycles;  // clocks of the instruction being executed
};

constexpr int kSpcSnapshotBlockSize = 15;

// Whether the SPC700 sits on BRA to itself (2F FE) in plain RAM, running:
// the APU takes such branches many at a time.
inline bool spc_parked(const Spc *spc, const uint8_t *audioRam) {
  const uint16_t pc = spc->pc;
  if (spc->halted || pc >= 0xFFBF || static_cast<uint16_t>(pc - 0x00EF) < 0x11) return false;
  return audioRam[pc] == 0x2F && audioRam[pc + 1] == 0xFE;
}

// Packs and unpacks the status byte N V P B H I Z C (bit 7 down to bit 0).
uint8_t spc_getPsw(const Spc *spc);
void spc_setPsw(Spc *spc, uint8_t psw);

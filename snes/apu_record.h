// The sound unit's record (snes/apu.h has its functions): audio RAM, the
// SPC700's I/O registers with the timers and ports, the queue of CPU port
// writes and the kept wait loop. It includes nothing of the machine, so the
// SPC700's instruction body (snes/spc_exec.h) and the APU lock read it
// without the functions above them.
#pragma once

#include <cstddef>
#include <cstdint>

struct Spc;
struct Dsp;

constexpr uint32_t kApuClocksPerFrame = 17088;
constexpr uint32_t kApuPortQueueSize = 1024;

struct ApuTimer {
  uint8_t prescaler;  // clocks left before the next step
  uint8_t stage;      // steps toward the target (8-bit)
  uint8_t target;     // $FA-$FC; 0 means 256 steps
  uint8_t output;     // 4-bit count of target matches ($FD-$FF)
  uint8_t enabled;
};

// One queued CPU-to-APU port write.
struct ApuPortWrite {
  uint64_t dueCycle;  // apuCycle at which the write takes effect
  uint8_t port;       // 0-3
  uint8_t value;
  uint8_t fill[6];
};

// One instruction of a wait loop the clock loop keeps: the SPC700's 15-byte
// block it starts from (registers, flags, pc, halted), its clocks and the CPU
// ports it reads, in order.
struct ApuWaitStep {
  uint8_t state[15];
  uint8_t clocks;
  uint8_t reads;  // 0-2
  uint8_t port[2];
  uint8_t next;  // the step after it
  uint8_t fill[2];
};

constexpr int kApuWaitSteps = 8;   // instructions a pass may have
constexpr int kApuWaitBytes = 40;  // their code and operand bytes, at most

// A wait loop: instructions that write nothing and read only their code,
// plain memory and the CPU ports, each starting from the state the one before
// left, the last leaving the first one's. Each instruction's outcome follows
// from its state, the RAM bytes it reads (code among them), the boot ROM
// mapping and the port values, all kept here; wherever they all still hold,
// the loop is followed without interpreting it.
struct ApuWaitLoop {
  uint8_t steps;      // 0: none
  uint8_t hint;       // the step a run last ended at
  uint8_t iplMapped;  // as the reads found it
  uint8_t bytes;      // RAM bytes (boot ROM reads are fixed by iplMapped)
  uint8_t passReads;  // port reads in a pass
  uint8_t fill[1];
  uint16_t pcLow;  // the lowest and highest instruction address
  uint16_t pcHigh;
  uint16_t head;  // the address of the first instruction
  uint32_t portMask;   // 0xFF in the bytes of the ports read (portFromCpu order)
  uint32_t portValue;  // and the values they were read at
  uint16_t passClocks;  // the clocks of a pass, the steps' in all
  ApuWaitStep step[kApuWaitSteps];
  uint16_t byteAddr[kApuWaitBytes];
  uint8_t byteValue[kApuWaitBytes];
};

// A loop head whose probes lately did not pay: each strike (a probe from it
// dropped, or a loop kept from it followed too briefly to pay for its
// probe) lets twice as many probe starts there pass before the next probe,
// up to 63; a loop kept from it that pays clears them.
struct ApuProbeHead {
  uint16_t pc;
  uint8_t strikes;  // 0-6
  uint8_t skip;     // probe starts left to let pass
};

constexpr int kApuProbeHeads = 16;  // direct-mapped by address

struct Apu {
  Spc *spc;  // owned
  Dsp *dsp;  // owned
  // The snapshot block is this record's image from audioRam up to portQueue.
  uint8_t audioRam[65536];
  uint8_t iplMapped;  // $FFC0-$FFFF read the boot ROM
  uint8_t dspSelect;  // S-DSP register address ($F2)
  uint8_t fill0[2];
  uint32_t clockLow;  // APU clocks since reset (wraps); gates the S-DSP
  uint8_t portFromCpu[4];
  uint8_t auxRegs[2];  // $F8, $F9
  uint8_t portToCpu[4];
  ApuTimer timers[3];
  uint8_t opcodeWait;  // clocks left before the next SPC700 instruction
  uint8_t fill1[6];
  // Not part of the snapshot block.
  ApuPortWrite portQueue[kApuPortQueueSize];
  uint32_t queueHead;  // entries applied (mod 1024 gives the read slot)
  uint32_t queueTail;  // entries queued (mod 1024 gives the write slot)
  uint64_t apuCycle;   // APU clocks since reset; due times refer to it
  uint64_t anchorGuest;
  uint64_t anchorApu;
  uint64_t lastGuest;
  uint64_t lastDue;
  uint8_t anchored;
  // Clocks inside apu_cycles that the timers have not counted yet; they are
  // counted before the SPC700 touches a timer register and when the call
  // ends, so outside apu_cycles this is always 0.
  uint64_t timerLag;
  // The wait loop last proven, and the one being recorded: instructions the
  // clock loop ran, each from the state the one before left (probeNext),
  // until one comes back to the first one's state.
  ApuWaitLoop waitLoop;
  ApuWaitLoop waitProbe;
  uint8_t probeNext[15];
  // The last instruction interpreted went back (its successor lies below
  // it): a loop's first instruction is reached that way once a pass, so a
  // probe starts only there, and code that loops without waiting pays for
  // one probe step a pass instead of one an instruction.
  uint8_t probeArmed;
  // Whether the kept loop was judged yet (it is judged when the next probe
  // may start), and the clocks it was followed for since it was proven.
  uint8_t keptJudged;
  uint64_t keptClocks;
  ApuProbeHead probeHeads[kApuProbeHeads];
};

constexpr size_t kApuSnapshotBlockSize = 65576;

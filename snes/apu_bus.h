// The SPC700's side of the sound unit: its memory and register access, the
// read of a CPU-to-APU port and the boot ROM, for the APU (snes/apu.cpp) and
// the SPC700's instruction body (snes/spc_exec.h).
#pragma once

#include <cstdint>

#include "snes/apu_record.h"
#include "snes/audio_trace.h"

// The SPC700's memory and register access.
uint8_t apu_cpuRead(Apu *apu, uint16_t adr);
void apu_cpuWrite(Apu *apu, uint16_t adr, uint8_t val);
// The SPC700's read of timer t's output ($FD-$FF), as apu_cpuRead makes it.
uint8_t apu_timerRead(Apu *apu, int t);
// The SPC700's read of CPU-to-APU port 0-3 ($F4-$F7), as apu_cpuRead makes it.
inline __attribute__((always_inline)) uint8_t apu_portRead(Apu *apu, uint8_t port) {
  const uint8_t v = apu->portFromCpu[port];
  audio_trace_on_spc_port_read(port, v);
  return v;
}

// The 64-byte SPC700 boot program mapped at $FFC0-$FFFF.
extern const uint8_t bootRom[64];

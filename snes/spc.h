// The SPC700: the sound unit's 8-bit processor. It reaches memory and the
// I/O registers only through its Apu (apu_cpuRead / apu_cpuWrite) and runs
// one whole instruction per spc_runOpcode, reporting its clocks.
#pragma once

#include <cstdint>

#include "snes/spc_record.h"

struct RtlStateStream;

Spc *spc_init(Apu *apu);
void spc_free(Spc *spc);
// Registers and flags to 0; pc from the word at $FFFE-$FFFF.
void spc_reset(Spc *spc);
// Runs one instruction and returns its clocks (1 while halted).
int spc_runOpcode(Spc *spc);
void spc_saveload(Spc *spc, RtlStateStream *stream);

// Memory-to-memory ADC and SBC: reads src, then dst, writes dst.
void spc_adcm(Spc *spc, uint16_t dst, uint16_t src);
void spc_sbcm(Spc *spc, uint16_t dst, uint16_t src);

// Executes one decoded instruction (pc already past the opcode).
void spc_doOpcode(Spc *spc, uint8_t opcode);

// SPC700 interpreter: one whole instruction per call, all of its memory
// accesses at once in the order the hardware makes them. The instruction
// body lives in snes/spc_exec.h, which the APU's clock loop inlines too.
//
// Sections, in file order: life cycle and flags; memory-to-memory ADC and
// SBC; one instruction, its trace and the snapshot.
#include "snes/spc.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "platform/state_stream.h"
#include "snes/apu_bus.h"
#include "snes/apu_record.h"
#include "snes/spc_exec.h"

using namespace spc_exec;

static_assert(offsetof(Spc, halted) - offsetof(Spc, a) == kSpcSnapshotBlockSize - 1, "Spc layout");

// Instruction trace, switched on by the presence of TARVEX_SPC_TRACE.
static uint16_t s_trace_pc[65536];
static uint8_t s_trace_op[65536];
static uint32_t s_trace_write;
static uint32_t s_trace_count;

// ---- life cycle, memory and flags ------------------------------------------

Spc *spc_init(Apu *apu) {
  Spc *spc = static_cast<Spc *>(calloc(1, sizeof(Spc)));
  if (spc) spc->apu = apu;
  return spc;
}

void spc_free(Spc *spc) { free(spc); }

void spc_reset(Spc *spc) {
  spc->a = spc->x = spc->y = spc->sp = 0;
  spc->pc = static_cast<uint16_t>(apu_cpuRead(spc->apu, 0xFFFE) |
                                  (apu_cpuRead(spc->apu, 0xFFFF) << 8));
  spc->flagC = spc->flagZ = spc->flagV = spc->flagN = 0;
  spc->flagI = spc->flagH = spc->flagP = spc->flagB = 0;
  spc->halted = 0;
  spc->opCycles = 0;
}

uint8_t spc_getPsw(const Spc *s) {
  return static_cast<uint8_t>((s->flagN << 7) | (s->flagV << 6) | (s->flagP << 5) |
                              (s->flagB << 4) | (s->flagH << 3) | (s->flagI << 2) |
                              (s->flagZ << 1) | s->flagC);
}

void spc_setPsw(Spc *s, uint8_t psw) {
  s->flagN = (psw >> 7) & 1;
  s->flagV = (psw >> 6) & 1;
  s->flagP = (psw >> 5) & 1;
  s->flagB = (psw >> 4) & 1;
  s->flagH = (psw >> 3) & 1;
  s->flagI = (psw >> 2) & 1;
  s->flagZ = (psw >> 1) & 1;
  s->flagC = psw & 1;
}

void spc_adcm(Spc *s, uint16_t dst, uint16_t src) {
  const uint8_t b = rd(s, src);
  const uint8_t a = rd(s, dst);
  wr(s, dst, op_adc(s, a, b));
}

void spc_sbcm(Spc *s, uint16_t dst, uint16_t src) {
  const uint8_t b = rd(s, src);
  const uint8_t a = rd(s, dst);
  wr(s, dst, op_sbc(s, a, b));
}

void spc_doOpcode(Spc *s, uint8_t opcode) { exec(s, opcode); }

// ---- one instruction, its trace and the snapshot ----------------------------

static bool trace_on() {
  return env_switch_on(kEnvSpcTrace);
}

void spc_traceRecord(uint16_t at, uint8_t opcode) {
  s_trace_pc[s_trace_write & 0xFFFF] = at;
  s_trace_op[s_trace_write & 0xFFFF] = opcode;
  s_trace_write = (s_trace_write + 1) & 0xFFFF;
  if (s_trace_count < 65536) s_trace_count++;
}

void spc_traceHalt(uint16_t at, uint8_t opcode) {
  fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", at, opcode,
          opcode == 0xEF ? "SLEEP" : "STOP", s_trace_count);
  for (uint32_t i = 0; i < s_trace_count; i++) {
    const uint32_t k = (s_trace_write - s_trace_count + i) & 0xFFFF;
    fprintf(stderr, "[spc] %04x: %02x\n", s_trace_pc[k], s_trace_op[k]);
  }
  s_trace_count = 0;
}

int spc_runOpcode(Spc *spc) {
  if (spc->halted) {
    spc->opCycles = 0;
    return 1;
  }
  return step(spc, trace_on());
}

void spc_saveload(Spc *spc, RtlStateStream *stream) {
  if (!rtl_stream_loading(stream)) {
    stream->transfer(stream, &spc->a, kSpcSnapshotBlockSize);
    return;
  }
  uint8_t block[kSpcSnapshotBlockSize];
  memcpy(block, &spc->a, sizeof(block));
  stream->transfer(stream, block, sizeof(block));
  if (!stream->failed) memcpy(&spc->a, block, sizeof(block));
}

// The machine's copy of the main CPU's registers (set up at start, carried by snapshots).
#include "snes/cpu.h"

#include <cstdlib>

#include "platform/byte_order.h"
#include "platform/record_fields.h"
#include "platform/state_stream.h"

SnesCpu *cpu_init() {
  return (SnesCpu *)calloc(1, sizeof(SnesCpu));
}

void cpu_free(SnesCpu *cpu) {
  free(cpu);
}

void cpu_reset(SnesCpu *cpu) {
  RecordReset op;
  cpu_fields(*cpu, op);
}

uint8_t cpu_getFlags(const SnesCpu *cpu) {
  return (uint8_t)((cpu->c ? 0x01 : 0) | (cpu->z ? 0x02 : 0) | (cpu->i ? 0x04 : 0) |
                   (cpu->d ? 0x08 : 0) | (cpu->x ? 0x10 : 0) | (cpu->m ? 0x20 : 0) |
                   (cpu->v ? 0x40 : 0) | (cpu->n ? 0x80 : 0));
}

void cpu_setFlags(SnesCpu *cpu, uint8_t p) {
  cpu->c = p & 0x01 ? 1 : 0;
  cpu->z = p & 0x02 ? 1 : 0;
  cpu->i = p & 0x04 ? 1 : 0;
  cpu->d = p & 0x08 ? 1 : 0;
  cpu->x = p & 0x10 ? 1 : 0;
  cpu->m = p & 0x20 ? 1 : 0;
  cpu->v = p & 0x40 ? 1 : 0;
  cpu->n = p & 0x80 ? 1 : 0;
  if (cpu->e) {
    // Emulation mode: stack in page 1, 8-bit registers.
    cpu->S = (uint16_t)((cpu->S & 0xFF) | 0x100);
    cpu->x = cpu->m = 1;
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
  } else if (cpu->x) {
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
  }
}

void cpu_saveload(SnesCpu *cpu, RtlStateStream *stream) {
  uint8_t b[kCpuBlockSize];
  RecordPack pack{b};
  cpu_fields(*cpu, pack);
  stream->transfer(stream, b, sizeof(b));
  if (rtl_stream_loading(stream) && !stream->failed) {
    RecordUnpack unpack{b};
    cpu_fields(*cpu, unpack);
  }
}

#include "snes/cpu.h"

#include <cstdlib>

#include "platform/byte_order.h"
#include "platform/state_stream.h"

SnesCpu *cpu_init() {
  return (SnesCpu *)calloc(1, sizeof(SnesCpu));
}

void cpu_free(SnesCpu *cpu) {
  free(cpu);
}

void cpu_reset(SnesCpu *cpu) {
  cpu->A = cpu->X = cpu->Y = 0;
  cpu->S = 0x0100;
  cpu->PC = 0;
  cpu->D = 0;
  cpu->PB = cpu->DB = 0;
  cpu->c = cpu->z = cpu->v = cpu->n = cpu->d = 0;
  cpu->i = cpu->x = cpu->m = cpu->e = 1;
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
  uint8_t b[24];
  le_put16(b, cpu->A);
  le_put16(b + 2, cpu->X);
  le_put16(b + 4, cpu->Y);
  le_put16(b + 6, cpu->S);
  le_put16(b + 8, cpu->PC);
  le_put16(b + 10, cpu->D);
  b[12] = cpu->PB;
  b[13] = cpu->DB;
  b[14] = cpu->c;
  b[15] = cpu->z;
  b[16] = cpu->v;
  b[17] = cpu->n;
  b[18] = cpu->i;
  b[19] = cpu->d;
  b[20] = cpu->x;
  b[21] = cpu->m;
  b[22] = cpu->e;
  b[23] = 0;
  stream->transfer(stream, b, sizeof(b));
  if (rtl_stream_loading(stream) && !stream->failed) {
    cpu->A = le_get16(b);
    cpu->X = le_get16(b + 2);
    cpu->Y = le_get16(b + 4);
    cpu->S = le_get16(b + 6);
    cpu->PC = le_get16(b + 8);
    cpu->D = le_get16(b + 10);
    cpu->PB = b[12];
    cpu->DB = b[13];
    cpu->c = b[14];
    cpu->z = b[15];
    cpu->v = b[16];
    cpu->n = b[17];
    cpu->i = b[18];
    cpu->d = b[19];
    cpu->x = b[20];
    cpu->m = b[21];
    cpu->e = b[22];
  }
}

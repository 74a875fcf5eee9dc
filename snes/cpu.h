// The machine's copy of the main CPU's registers. The live registers are
// CpuState (runtime/cpu_state.h); this record is what the runtime sets up at
// start, what a few helpers read (data bank) and what snapshots carry.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtlStateStream;

// 24 bytes, fields in snapshot order.
struct SnesCpu {
  uint16_t A;
  uint16_t X;
  uint16_t Y;
  uint16_t S;
  uint16_t PC;
  uint16_t D;
  uint8_t PB;
  uint8_t DB;
  // One byte per flag.
  uint8_t c;
  uint8_t z;
  uint8_t v;
  uint8_t n;
  uint8_t i;
  uint8_t d;  // decimal
  uint8_t x;  // index width
  uint8_t m;  // accumulator width
  uint8_t e;  // emulation
  uint8_t reserved;
};
static_assert(sizeof(SnesCpu) == 24, "SnesCpu is a 24-byte block");

SnesCpu *cpu_init();
void cpu_free(SnesCpu *cpu);
void cpu_reset(SnesCpu *cpu);
// The 24-byte register block, both directions.
void cpu_saveload(SnesCpu *cpu, RtlStateStream *stream);

// The register block's fields: image offset and power-on value (see
// platform/record_fields.h). The flag bytes travel as they are.
constexpr size_t kCpuBlockSize = 24;
template <class R, class Op>
void cpu_fields(R &c, Op &op) {
  op.field(0, c.A, 0);
  op.field(2, c.X, 0);
  op.field(4, c.Y, 0);
  op.field(6, c.S, 0x0100);
  op.field(8, c.PC, 0);
  op.field(10, c.D, 0);
  op.field(12, c.PB, 0);
  op.field(13, c.DB, 0);
  op.field(14, c.c, 0);
  op.field(15, c.z, 0);
  op.field(16, c.v, 0);
  op.field(17, c.n, 0);
  op.field(18, c.i, 1);
  op.field(19, c.d, 0);
  op.field(20, c.x, 1);
  op.field(21, c.m, 1);
  op.field(22, c.e, 1);
  op.pad(23, 1);
}

// P byte: C | Z<<1 | I<<2 | D<<3 | X<<4 | M<<5 | V<<6 | N<<7.
uint8_t cpu_getFlags(const SnesCpu *cpu);
void cpu_setFlags(SnesCpu *cpu, uint8_t p);

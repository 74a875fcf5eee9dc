// Instruction helpers that generated routines are written in: register
// writes that honour the live width flags, flag updates, the ALU with its
// decimal mode, and effective addresses. Kept inline so each generated file
// compiles them into its own code and calls nothing but the bus accessors.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

// ---- Register writes (the live M and X flag bytes decide the width) ----

static inline void native_set_a(CpuState *cpu, uint16_t v) {
  cpu->A = cpu->m_flag ? (uint16_t)((cpu->A & 0xFF00) | (v & 0xFF)) : v;
}
static inline void native_set_x(CpuState *cpu, uint16_t v) { cpu->X = cpu->x_flag ? (uint16_t)(v & 0xFF) : v; }
static inline void native_set_y(CpuState *cpu, uint16_t v) { cpu->Y = cpu->x_flag ? (uint16_t)(v & 0xFF) : v; }

// ---- Flags ----

static inline void native_nz8(CpuState *cpu, uint8_t v) {
  cpu->n_flag = v >> 7;
  cpu->z_flag = v == 0;
}
static inline void native_nz16(CpuState *cpu, uint16_t v) {
  cpu->n_flag = v >> 15;
  cpu->z_flag = v == 0;
}
// Loads, pulls and transfers also write N and Z into the packed P.
static inline void native_nz8_p(CpuState *cpu, uint8_t v) {
  native_nz8(cpu, v);
  cpu->P = (uint8_t)((cpu->P & 0x7D) | (v & 0x80) | (v == 0 ? 0x02 : 0));
}
static inline void native_nz16_p(CpuState *cpu, uint16_t v) {
  native_nz16(cpu, v);
  cpu->P = (uint8_t)((cpu->P & 0x7D) | ((v >> 8) & 0x80) | (v == 0 ? 0x02 : 0));
}

// ---- ALU ----

static inline void native_adc8(CpuState *cpu, uint8_t v) {
  int a = cpu->A & 0xFF, r;
  if (cpu->d_flag) {
    int p = (a & 0x0F) + (v & 0x0F) + (cpu->c_flag ? 1 : 0);
    if (p >= 0x0A) p = ((p + 0x06) & 0x0F) + 0x10;
    r = (a & 0xF0) + (v & 0xF0) + p;
  } else {
    r = a + v + (cpu->c_flag ? 1 : 0);
  }
  cpu->v_flag = ((~(a ^ v)) & (v ^ r) & 0x80) ? 1 : 0;
  if (cpu->d_flag && r > 0x9F) r += 0x60;
  cpu->c_flag = r > 0xFF;
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | (r & 0xFF));
  native_nz8(cpu, (uint8_t)r);
}

static inline void native_adc16(CpuState *cpu, uint16_t v) {
  int a = cpu->A, r;
  if (cpu->d_flag) {
    int p = (a & 0x000F) + (v & 0x000F) + (cpu->c_flag ? 1 : 0);
    if (p >= 0x000A) p = ((p + 0x0006) & 0x000F) + 0x0010;
    p = (a & 0x00F0) + (v & 0x00F0) + p;
    if (p >= 0x00A0) p = ((p + 0x0060) & 0x00FF) + 0x0100;
    p = (a & 0x0F00) + (v & 0x0F00) + p;
    if (p >= 0x0A00) p = ((p + 0x0600) & 0x0FFF) + 0x1000;
    r = (a & 0xF000) + (v & 0xF000) + p;
  } else {
    r = a + v + (cpu->c_flag ? 1 : 0);
  }
  cpu->v_flag = ((~(a ^ v)) & (v ^ r) & 0x8000) ? 1 : 0;
  if (cpu->d_flag && r > 0x9FFF) r += 0x6000;
  cpu->c_flag = r > 0xFFFF;
  cpu->A = (uint16_t)r;
  native_nz16(cpu, cpu->A);
}

static inline void native_sbc8(CpuState *cpu, uint8_t v) {
  int a = cpu->A & 0xFF, w = v ^ 0xFF, r;
  if (cpu->d_flag) {
    int p = (a & 0x0F) + (w & 0x0F) + (cpu->c_flag ? 1 : 0);
    if (p <= 0x0F) p = (p - 0x06) & (p <= 0x05 ? 0x0F : 0x1F);
    r = (a & 0xF0) + (w & 0xF0) + p;
  } else {
    r = a + w + (cpu->c_flag ? 1 : 0);
  }
  cpu->v_flag = ((~(a ^ w)) & (w ^ r) & 0x80) ? 1 : 0;
  if (cpu->d_flag && r < 0x100) r -= 0x60;
  cpu->c_flag = r > 0xFF;
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | (r & 0xFF));
  native_nz8(cpu, (uint8_t)r);
}

static inline void native_sbc16(CpuState *cpu, uint16_t v) {
  int a = cpu->A, w = v ^ 0xFFFF, r;
  if (cpu->d_flag) {
    int p = (a & 0x000F) + (w & 0x000F) + (cpu->c_flag ? 1 : 0);
    if (p <= 0x000F) p = (p - 0x0006) & (p <= 0x0005 ? 0x000F : 0x001F);
    p = (a & 0x00F0) + (w & 0x00F0) + p;
    if (p <= 0x00FF) p = (p - 0x0060) & (p <= 0x005F ? 0x00FF : 0x01FF);
    p = (a & 0x0F00) + (w & 0x0F00) + p;
    if (p <= 0x0FFF) p = (p - 0x0600) & (p <= 0x05FF ? 0x0FFF : 0x1FFF);
    r = (a & 0xF000) + (w & 0xF000) + p;
  } else {
    r = a + w + (cpu->c_flag ? 1 : 0);
  }
  cpu->v_flag = ((~(a ^ w)) & (w ^ r) & 0x8000) ? 1 : 0;
  if (cpu->d_flag && r < 0x10000) r -= 0x6000;
  cpu->c_flag = r > 0xFFFF;
  cpu->A = (uint16_t)r;
  native_nz16(cpu, cpu->A);
}

static inline void native_cmp8(CpuState *cpu, uint8_t reg, uint8_t v) {
  cpu->c_flag = reg >= v;
  native_nz8(cpu, (uint8_t)(reg - v));
}
static inline void native_cmp16(CpuState *cpu, uint16_t reg, uint16_t v) {
  cpu->c_flag = reg >= v;
  native_nz16(cpu, (uint16_t)(reg - v));
}

// BIT: the immediate form sets only Z.
static inline void native_bit8(CpuState *cpu, uint8_t v, bool imm) {
  cpu->z_flag = (v & cpu->A & 0xFF) == 0;
  if (!imm) {
    cpu->n_flag = v >> 7;
    cpu->v_flag = (v >> 6) & 1;
  }
}
static inline void native_bit16(CpuState *cpu, uint16_t v, bool imm) {
  cpu->z_flag = (v & cpu->A) == 0;
  if (!imm) {
    cpu->n_flag = v >> 15;
    cpu->v_flag = (v >> 14) & 1;
  }
}

// Shifts and rotates, on a value; the caller stores the result.
static inline uint8_t native_asl8(CpuState *cpu, uint8_t v) {
  cpu->c_flag = v >> 7;
  uint8_t r = (uint8_t)(v << 1);
  native_nz8(cpu, r);
  return r;
}
static inline uint16_t native_asl16(CpuState *cpu, uint16_t v) {
  cpu->c_flag = v >> 15;
  uint16_t r = (uint16_t)(v << 1);
  native_nz16(cpu, r);
  return r;
}
static inline uint8_t native_lsr8(CpuState *cpu, uint8_t v) {
  cpu->c_flag = v & 1;
  uint8_t r = (uint8_t)(v >> 1);
  native_nz8(cpu, r);
  return r;
}
static inline uint16_t native_lsr16(CpuState *cpu, uint16_t v) {
  cpu->c_flag = v & 1;
  uint16_t r = (uint16_t)(v >> 1);
  native_nz16(cpu, r);
  return r;
}
static inline uint8_t native_rol8(CpuState *cpu, uint8_t v) {
  uint8_t r = (uint8_t)(v << 1 | (cpu->c_flag ? 1 : 0));
  cpu->c_flag = v >> 7;
  native_nz8(cpu, r);
  return r;
}
static inline uint16_t native_rol16(CpuState *cpu, uint16_t v) {
  uint16_t r = (uint16_t)(v << 1 | (cpu->c_flag ? 1 : 0));
  cpu->c_flag = v >> 15;
  native_nz16(cpu, r);
  return r;
}
static inline uint8_t native_ror8(CpuState *cpu, uint8_t v) {
  uint8_t r = (uint8_t)((cpu->c_flag ? 0x80 : 0) | v >> 1);
  cpu->c_flag = v & 1;
  native_nz8(cpu, r);
  return r;
}
static inline uint16_t native_ror16(CpuState *cpu, uint16_t v) {
  uint16_t r = (uint16_t)((cpu->c_flag ? 0x8000 : 0) | v >> 1);
  cpu->c_flag = v & 1;
  native_nz16(cpu, r);
  return r;
}

// ---- The data bus ----

// An instruction's fetches leave its operand's last byte on the data bus, so
// a data read from an unmapped address (open bus) returns that byte, as the
// interpreter's own fetches give it. Generated code sets it before the read.
static inline void native_operand_fetched(CpuState *cpu, uint8_t last) { cpu->open_bus = last; }

// ---- Effective addresses (24-bit; direct page and stack in bank 0) ----

static inline uint32_t native_ea_dp(const CpuState *cpu, uint8_t off, uint16_t index) {
  return (uint16_t)(cpu->D + off + index);
}
static inline uint32_t native_ea_sr(const CpuState *cpu, uint8_t off) { return (uint16_t)(cpu->S + off); }
static inline uint32_t native_ea_abs(const CpuState *cpu, uint16_t op, uint16_t index) {
  return (((uint32_t)cpu->DB << 16) + op + index) & 0xFFFFFF;
}
static inline uint32_t native_ea_long(uint32_t op24, uint16_t index) { return (op24 + index) & 0xFFFFFF; }
// (dp), (dp,X), (dp),Y: a 16-bit pointer from bank 0 into bank DB.
static inline uint32_t native_ea_dp_ind(CpuState *cpu, uint16_t ptr_addr, uint16_t index) {
  uint16_t ptr = cpu_read16(cpu, 0, ptr_addr);
  return (((uint32_t)cpu->DB << 16) + ptr + index) & 0xFFFFFF;
}
// [dp], [dp],Y: a 24-bit pointer from bank 0.
static inline uint32_t native_ea_dp_long(CpuState *cpu, uint16_t ptr_addr, uint16_t index) {
  uint16_t lo = cpu_read16(cpu, 0, ptr_addr);
  uint8_t bank = cpu_read8(cpu, 0, (uint16_t)(ptr_addr + 2));
  return (((uint32_t)bank << 16 | lo) + index) & 0xFFFFFF;
}

static inline uint8_t native_rd8(CpuState *cpu, uint32_t ea) {
  return cpu_read8(cpu, (uint8_t)(ea >> 16), (uint16_t)ea);
}
// A word's high byte is the byte after its low one: at $xx:FFFF a data-bank,
// long or indirect address takes it from the next bank, a direct-page or
// stack address (16-bit, in bank 0) from $00:0000. Such a word is two byte
// accesses, low first, as the interpreter makes them.
static inline uint16_t native_rd16(CpuState *cpu, uint32_t ea) {
  if ((uint16_t)ea == 0xFFFF) [[unlikely]] {
    uint8_t lo = native_rd8(cpu, ea);
    return (uint16_t)(lo | native_rd8(cpu, (ea + 1) & 0xFFFFFF) << 8);
  }
  return cpu_read16(cpu, (uint8_t)(ea >> 16), (uint16_t)ea);
}
static inline uint16_t native_rd16_dp(CpuState *cpu, uint32_t ea) {
  if ((uint16_t)ea == 0xFFFF) [[unlikely]] {
    uint8_t lo = native_rd8(cpu, 0xFFFF);
    return (uint16_t)(lo | native_rd8(cpu, 0) << 8);
  }
  return cpu_read16(cpu, 0, (uint16_t)ea);
}
static inline void native_wr8(CpuState *cpu, uint32_t ea, uint8_t v) {
  cpu_write8(cpu, (uint8_t)(ea >> 16), (uint16_t)ea, v);
}
static inline void native_wr16(CpuState *cpu, uint32_t ea, uint16_t v) {
  if ((uint16_t)ea == 0xFFFF) [[unlikely]] {
    native_wr8(cpu, ea, (uint8_t)v);
    native_wr8(cpu, (ea + 1) & 0xFFFFFF, (uint8_t)(v >> 8));
    return;
  }
  cpu_write16(cpu, (uint8_t)(ea >> 16), (uint16_t)ea, v);
}
static inline void native_wr16_dp(CpuState *cpu, uint32_t ea, uint16_t v) {
  if ((uint16_t)ea == 0xFFFF) [[unlikely]] {
    native_wr8(cpu, 0xFFFF, (uint8_t)v);
    native_wr8(cpu, 0, (uint8_t)(v >> 8));
    return;
  }
  cpu_write16(cpu, 0, (uint16_t)ea, v);
}

// The SPC700's instruction body, for inlining where instructions run: the
// interpreter (snes/spc.cpp) and the APU's clock loop (snes/apu.cpp), which
// runs them without a call per instruction. Only those two include it.
//
// Sections, in file order:
//   clocks and memory reads: clocks per opcode, inlining switches, memory reads
//   operand helpers: operand addresses with their page wraps
//   ALU: flags, arithmetic, the ALU and read-modify-write operand forms
//   the instruction set: the one instruction body, and one traced instruction
//   waits on a port: which instructions a wait loop may hold, what they read
//   the kept wait loop: whether it holds, the SPC700's step in it, following it
//   when to probe: probes for a new wait loop: start, record, close, back off
//   batches: run_batch: instructions back to back between S-DSP frames
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "snes/apu_bus.h"
#include "snes/apu_record.h"
#include "snes/audio_trace.h"
#include "snes/spc_record.h"

// The instruction trace (snes/spc.cpp): records one instruction, and prints
// the halt report.
void spc_traceRecord(uint16_t at, uint8_t opcode);
void spc_traceHalt(uint16_t at, uint8_t opcode);

namespace spc_exec {

// ---- clocks and memory reads ----------------------------------------------

// Clocks per opcode with every conditional branch not taken (a taken one
// adds 2), from the published SPC700 instruction tables.
static const uint32_t cyclesPerOpcode[256] = {
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,   // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,   // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,   // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,   // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,   // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,   // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,   // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,   // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,   // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,   // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,   // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,   // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,   // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,   // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,   // Fx
};

// The helpers below are small and the instruction body is large: every one
// is inlined, or the compiler gives up inlining them into the body. A
// sanitized build instruments each inlined copy on its own, which took the
// compiler minutes for the body's copies in the clock loop: there the
// compiler chooses, and the body is one function per unit.
#if defined(__SANITIZE_ADDRESS__)
#define KVL_SPC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVL_SPC_SANITIZED 1
#endif
#endif
#if defined(KVL_SPC_SANITIZED)
#define SPC_INLINE static inline
#define SPC_BODY static __attribute__((noinline))
#else
#define SPC_INLINE static inline __attribute__((always_inline))
#define SPC_BODY SPC_INLINE
#endif

// Plain RAM and the boot ROM window are read in place; the register page
// goes through the APU, except the four CPU ports, which take the APU's own
// inline read, and the timer outputs a driver polls, which go straight to
// their read.
SPC_INLINE uint8_t rd(Spc *s, uint16_t adr) {
  Apu *apu = s->apu;
  if (adr >= 0xFFC0 && apu->iplMapped) return bootRom[adr & 0x3F];
  if (static_cast<uint16_t>(adr - 0x00F0) < 0x10) {
    if ((adr & 0xFFFC) == 0x00F4) return apu_portRead(apu, adr & 3);
    if (adr >= 0x00FD) return apu_timerRead(apu, adr - 0xFD);
    return apu_cpuRead(apu, adr);
  }
  return apu->audioRam[adr];
}

SPC_INLINE void wr(Spc *s, uint16_t adr, uint8_t val) {
  if (static_cast<uint16_t>(adr - 0x00F0) < 0x10) {
    apu_cpuWrite(s->apu, adr, val);
    return;
  }
  s->apu->audioRam[adr] = val;
}

// ---- operand helpers --------------------------------------------------------

SPC_INLINE uint8_t fetch(Spc *s) { return rd(s, s->pc++); }

SPC_INLINE uint16_t fetch16(Spc *s) {
  const uint8_t lo = fetch(s);
  return static_cast<uint16_t>(lo | (fetch(s) << 8));
}

SPC_INLINE uint16_t dp(const Spc *s, uint8_t d) {
  return static_cast<uint16_t>((s->flagP ? 0x100 : 0) | d);
}

SPC_INLINE uint16_t adr_dp(Spc *s) { return dp(s, fetch(s)); }
SPC_INLINE uint16_t adr_dpx(Spc *s) { return dp(s, static_cast<uint8_t>(fetch(s) + s->x)); }
SPC_INLINE uint16_t adr_dpy(Spc *s) { return dp(s, static_cast<uint8_t>(fetch(s) + s->y)); }
SPC_INLINE uint16_t adr_abs(Spc *s) { return fetch16(s); }
SPC_INLINE uint16_t adr_absx(Spc *s) { return static_cast<uint16_t>(fetch16(s) + s->x); }
SPC_INLINE uint16_t adr_absy(Spc *s) { return static_cast<uint16_t>(fetch16(s) + s->y); }

// Direct-page word: the high byte wraps inside the page.
SPC_INLINE uint16_t read16dp(Spc *s, uint8_t d) {
  const uint8_t lo = rd(s, dp(s, d));
  return static_cast<uint16_t>(lo | (rd(s, dp(s, static_cast<uint8_t>(d + 1))) << 8));
}

// [d+X]: the pointer's two bytes both wrap inside the direct page.
SPC_INLINE uint16_t adr_indx(Spc *s) { return read16dp(s, static_cast<uint8_t>(fetch(s) + s->x)); }

// [d]+Y
SPC_INLINE uint16_t adr_indy(Spc *s) { return static_cast<uint16_t>(read16dp(s, fetch(s)) + s->y); }

SPC_INLINE void setnz(Spc *s, uint8_t v) {
  s->flagN = v >> 7;
  s->flagZ = v == 0;
}

SPC_INLINE void push(Spc *s, uint8_t v) {
  wr(s, static_cast<uint16_t>(0x100 | s->sp), v);
  s->sp--;
}

SPC_INLINE uint8_t pop(Spc *s) {
  s->sp++;
  return rd(s, static_cast<uint16_t>(0x100 | s->sp));
}

SPC_INLINE void push16(Spc *s, uint16_t v) {
  push(s, static_cast<uint8_t>(v >> 8));
  push(s, static_cast<uint8_t>(v));
}

SPC_INLINE uint16_t pop16(Spc *s) {
  const uint8_t lo = pop(s);
  return static_cast<uint16_t>(lo | (pop(s) << 8));
}

SPC_INLINE uint16_t read16(Spc *s, uint16_t a) {
  const uint8_t lo = rd(s, a);
  return static_cast<uint16_t>(lo | (rd(s, static_cast<uint16_t>(a + 1)) << 8));
}

// ---- ALU --------------------------------------------------------------------

SPC_INLINE uint8_t op_or(Spc *s, uint8_t a, uint8_t b) {
  const uint8_t r = a | b;
  setnz(s, r);
  return r;
}

SPC_INLINE uint8_t op_and(Spc *s, uint8_t a, uint8_t b) {
  const uint8_t r = a & b;
  setnz(s, r);
  return r;
}

SPC_INLINE uint8_t op_eor(Spc *s, uint8_t a, uint8_t b) {
  const uint8_t r = a ^ b;
  setnz(s, r);
  return r;
}

SPC_INLINE uint8_t op_cmp(Spc *s, uint8_t a, uint8_t b) {
  const int r = a - b;
  s->flagC = r >= 0;
  setnz(s, static_cast<uint8_t>(r));
  return a;
}

SPC_INLINE uint8_t op_adc(Spc *s, uint8_t a, uint8_t b) {
  const int r = a + b + s->flagC;
  s->flagV = ((~(a ^ b) & (a ^ r)) >> 7) & 1;
  s->flagH = ((a ^ b ^ r) >> 4) & 1;
  s->flagC = r > 0xFF;
  setnz(s, static_cast<uint8_t>(r));
  return static_cast<uint8_t>(r);
}

SPC_INLINE uint8_t op_sbc(Spc *s, uint8_t a, uint8_t b) {
  return op_adc(s, a, static_cast<uint8_t>(~b));
}

SPC_INLINE uint8_t op_asl(Spc *s, uint8_t v) {
  s->flagC = v >> 7;
  v = static_cast<uint8_t>(v << 1);
  setnz(s, v);
  return v;
}

SPC_INLINE uint8_t op_rol(Spc *s, uint8_t v) {
  const uint8_t c = s->flagC;
  s->flagC = v >> 7;
  v = static_cast<uint8_t>((v << 1) | c);
  setnz(s, v);
  return v;
}

SPC_INLINE uint8_t op_lsr(Spc *s, uint8_t v) {
  s->flagC = v & 1;
  v >>= 1;
  setnz(s, v);
  return v;
}

SPC_INLINE uint8_t op_ror(Spc *s, uint8_t v) {
  const uint8_t c = s->flagC;
  s->flagC = v & 1;
  v = static_cast<uint8_t>((v >> 1) | (c << 7));
  setnz(s, v);
  return v;
}

SPC_INLINE uint8_t op_inc(Spc *s, uint8_t v) {
  v++;
  setnz(s, v);
  return v;
}

SPC_INLINE uint8_t op_dec(Spc *s, uint8_t v) {
  v--;
  setnz(s, v);
  return v;
}

// 16-bit add of YA and a word; subtraction adds the complement plus one.
SPC_INLINE void addw(Spc *s, uint16_t w, int carry) {
  const uint32_t ya = static_cast<uint32_t>((s->y << 8) | s->a);
  const uint32_t r = ya + w + static_cast<uint32_t>(carry);
  s->flagV = ((~(ya ^ w) & (ya ^ r)) >> 15) & 1;
  s->flagH = ((ya ^ w ^ r) >> 12) & 1;
  s->flagC = r > 0xFFFF;
  s->flagN = (r >> 15) & 1;
  s->flagZ = (r & 0xFFFF) == 0;
  s->a = static_cast<uint8_t>(r);
  s->y = static_cast<uint8_t>(r >> 8);
}

SPC_INLINE void branch(Spc *s, bool cond) {
  const int8_t rel = static_cast<int8_t>(fetch(s));
  if (cond) {
    s->pc = static_cast<uint16_t>(s->pc + rel);
    s->opCycles += 2;
  }
}

// The twelve operand forms of OR, AND, EOR, CMP, ADC and SBC. Memory
// destinations read the source, then the destination, then write it back
// (CMP writes nothing).
#define SPC_ALU_FORMS(base, fn, writes)                                           \
  case base + 0x04: s->a = fn(s, s->a, rd(s, adr_dp(s))); break;                 \
  case base + 0x05: s->a = fn(s, s->a, rd(s, adr_abs(s))); break;                \
  case base + 0x06: s->a = fn(s, s->a, rd(s, dp(s, s->x))); break;               \
  case base + 0x07: s->a = fn(s, s->a, rd(s, adr_indx(s))); break;               \
  case base + 0x08: s->a = fn(s, s->a, fetch(s)); break;                         \
  case base + 0x14: s->a = fn(s, s->a, rd(s, adr_dpx(s))); break;                \
  case base + 0x15: s->a = fn(s, s->a, rd(s, adr_absx(s))); break;               \
  case base + 0x16: s->a = fn(s, s->a, rd(s, adr_absy(s))); break;               \
  case base + 0x17: s->a = fn(s, s->a, rd(s, adr_indy(s))); break;               \
  case base + 0x09: {                                                            \
    const uint8_t src = rd(s, adr_dp(s));                                        \
    const uint16_t d = adr_dp(s);                                                \
    const uint8_t r = fn(s, rd(s, d), src);                                      \
    if (writes) wr(s, d, r);                                                     \
    break;                                                                       \
  }                                                                              \
  case base + 0x18: {                                                            \
    const uint8_t imm = fetch(s);                                                \
    const uint16_t d = adr_dp(s);                                                \
    const uint8_t r = fn(s, rd(s, d), imm);                                      \
    if (writes) wr(s, d, r);                                                     \
    break;                                                                       \
  }                                                                              \
  case base + 0x19: {                                                            \
    const uint8_t src = rd(s, dp(s, s->y));                                      \
    const uint16_t d = dp(s, s->x);                                              \
    const uint8_t r = fn(s, rd(s, d), src);                                      \
    if (writes) wr(s, d, r);                                                     \
    break;                                                                       \
  }

// Shifts, rotates, increments and decrements on d, !a, d+X and A.
#define SPC_RMW_FORMS(op_d, op_abs, op_dx, op_a, fn)                             \
  case op_d: {                                                                   \
    const uint16_t ad = adr_dp(s);                                               \
    wr(s, ad, fn(s, rd(s, ad)));                                                 \
    break;                                                                       \
  }                                                                              \
  case op_abs: {                                                                 \
    const uint16_t ad = adr_abs(s);                                              \
    wr(s, ad, fn(s, rd(s, ad)));                                                 \
    break;                                                                       \
  }                                                                              \
  case op_dx: {                                                                  \
    const uint16_t ad = adr_dpx(s);                                              \
    wr(s, ad, fn(s, rd(s, ad)));                                                 \
    break;                                                                       \
  }                                                                              \
  case op_a: s->a = fn(s, s->a); break;

// ---- the instruction set ---------------------------------------------------

// Stores read the destination once before writing it (so a store to a timer
// output register also clears it).
SPC_INLINE void store(Spc *s, uint16_t ad, uint8_t v) {
  rd(s, ad);
  wr(s, ad, v);
}

// The instruction set as one body, inlined into the step and into
// spc_doOpcode, so that a step makes a single call.
SPC_BODY void exec(Spc *s, uint8_t opcode) {
  switch (opcode) {
    SPC_ALU_FORMS(0x00, op_or, true)
    SPC_ALU_FORMS(0x20, op_and, true)
    SPC_ALU_FORMS(0x40, op_eor, true)
    SPC_ALU_FORMS(0x60, op_cmp, false)
    SPC_ALU_FORMS(0x80, op_adc, true)
    SPC_ALU_FORMS(0xA0, op_sbc, true)

    SPC_RMW_FORMS(0x0B, 0x0C, 0x1B, 0x1C, op_asl)
    SPC_RMW_FORMS(0x2B, 0x2C, 0x3B, 0x3C, op_rol)
    SPC_RMW_FORMS(0x4B, 0x4C, 0x5B, 0x5C, op_lsr)
    SPC_RMW_FORMS(0x6B, 0x6C, 0x7B, 0x7C, op_ror)
    SPC_RMW_FORMS(0xAB, 0xAC, 0xBB, 0xBC, op_inc)
    SPC_RMW_FORMS(0x8B, 0x8C, 0x9B, 0x9C, op_dec)
    case 0x3D: s->x = op_inc(s, s->x); break;
    case 0xFC: s->y = op_inc(s, s->y); break;
    case 0x1D: s->x = op_dec(s, s->x); break;
    case 0xDC: s->y = op_dec(s, s->y); break;

    // CMP X / CMP Y
    case 0x1E: op_cmp(s, s->x, rd(s, adr_abs(s))); break;
    case 0x3E: op_cmp(s, s->x, rd(s, adr_dp(s))); break;
    case 0xC8: op_cmp(s, s->x, fetch(s)); break;
    case 0x5E: op_cmp(s, s->y, rd(s, adr_abs(s))); break;
    case 0x7E: op_cmp(s, s->y, rd(s, adr_dp(s))); break;
    case 0xAD: op_cmp(s, s->y, fetch(s)); break;

    // 16-bit
    case 0x1A:    // DECW d
    case 0x3A: {  // INCW d
      const uint8_t d = fetch(s);
      uint16_t w = read16dp(s, d);
      w = static_cast<uint16_t>(opcode == 0x3A ? w + 1 : w - 1);
      wr(s, dp(s, d), static_cast<uint8_t>(w));
      wr(s, dp(s, static_cast<uint8_t>(d + 1)), static_cast<uint8_t>(w >> 8));
      s->flagN = w >> 15;
      s->flagZ = w == 0;
      break;
    }
    case 0x5A: {  // CMPW YA,d
      const uint16_t w = read16dp(s, fetch(s));
      const int ya = (s->y << 8) | s->a;
      const int r = ya - w;
      s->flagC = r >= 0;
      s->flagN = (r >> 15) & 1;
      s->flagZ = (r & 0xFFFF) == 0;
      break;
    }
    case 0x7A: addw(s, read16dp(s, fetch(s)), 0); break;  // ADDW YA,d
    case 0x9A:                                            // SUBW YA,d
      addw(s, static_cast<uint16_t>(~read16dp(s, fetch(s))), 1);
      break;
    case 0xBA: {  // MOVW YA,d
      const uint16_t w = read16dp(s, fetch(s));
      s->a = static_cast<uint8_t>(w);
      s->y = static_cast<uint8_t>(w >> 8);
      s->flagN = w >> 15;
      s->flagZ = w == 0;
      break;
    }
    case 0xDA: {  // MOVW d,YA: the low byte is read first
      const uint8_t d = fetch(s);
      rd(s, dp(s, d));
      wr(s, dp(s, d), s->a);
      wr(s, dp(s, static_cast<uint8_t>(d + 1)), s->y);
      break;
    }

    // MUL, DIV, decimal adjust, nibble swap
    case 0xCF: {  // MUL YA
      const uint16_t r = static_cast<uint16_t>(s->y * s->a);
      s->a = static_cast<uint8_t>(r);
      s->y = static_cast<uint8_t>(r >> 8);
      setnz(s, s->y);
      break;
    }
    case 0x9E: {  // DIV YA,X
      if (s->x == 0) {
        s->y = s->a;
        s->a = 0xFF;
        s->flagV = 1;
        s->flagN = 1;
        s->flagZ = 0;
        s->flagH = 1;
      } else {
        const unsigned ya = (s->y << 8) | s->a;
        const unsigned q = ya / s->x;
        const unsigned r = ya % s->x;
        s->flagH = (s->y & 15) >= (s->x & 15);
        s->flagV = q > 0xFF;
        s->a = static_cast<uint8_t>(q);
        s->y = static_cast<uint8_t>(r);
        setnz(s, s->a);
      }
      break;
    }
    case 0xDF:  // DAA
      if (s->flagC || s->a > 0x99) {
        s->a = static_cast<uint8_t>(s->a + 0x60);
        s->flagC = 1;
      }
      if (s->flagH || (s->a & 15) > 9) s->a = static_cast<uint8_t>(s->a + 6);
      setnz(s, s->a);
      break;
    case 0xBE:  // DAS
      if (!s->flagC || s->a > 0x99) {
        s->a = static_cast<uint8_t>(s->a - 0x60);
        s->flagC = 0;
      }
      if (!s->flagH || (s->a & 15) > 9) s->a = static_cast<uint8_t>(s->a - 6);
      setnz(s, s->a);
      break;
    case 0x9F:  // XCN
      s->a = static_cast<uint8_t>((s->a >> 4) | (s->a << 4));
      setnz(s, s->a);
      break;

    // Loads into A
    case 0xE4: s->a = rd(s, adr_dp(s)); setnz(s, s->a); break;
    case 0xE5: s->a = rd(s, adr_abs(s)); setnz(s, s->a); break;
    case 0xE6: s->a = rd(s, dp(s, s->x)); setnz(s, s->a); break;
    case 0xE7: s->a = rd(s, adr_indx(s)); setnz(s, s->a); break;
    case 0xE8: s->a = fetch(s); setnz(s, s->a); break;
    case 0xF4: s->a = rd(s, adr_dpx(s)); setnz(s, s->a); break;
    case 0xF5: s->a = rd(s, adr_absx(s)); setnz(s, s->a); break;
    case 0xF6: s->a = rd(s, adr_absy(s)); setnz(s, s->a); break;
    case 0xF7: s->a = rd(s, adr_indy(s)); setnz(s, s->a); break;
    case 0xBF:  // MOV A,(X)+
      s->a = rd(s, dp(s, s->x));
      s->x++;
      setnz(s, s->a);
      break;

    // Stores from A
    case 0xC4: store(s, adr_dp(s), s->a); break;
    case 0xC5: store(s, adr_abs(s), s->a); break;
    case 0xC6: store(s, dp(s, s->x), s->a); break;
    case 0xC7: store(s, adr_indx(s), s->a); break;
    case 0xD4: store(s, adr_dpx(s), s->a); break;
    case 0xD5: store(s, adr_absx(s), s->a); break;
    case 0xD6: store(s, adr_absy(s), s->a); break;
    case 0xD7: store(s, adr_indy(s), s->a); break;
    case 0xAF:  // MOV (X)+,A: no read of the destination
      wr(s, dp(s, s->x), s->a);
      s->x++;
      break;

    // X and Y loads and stores
    case 0xF8: s->x = rd(s, adr_dp(s)); setnz(s, s->x); break;
    case 0xF9: s->x = rd(s, adr_dpy(s)); setnz(s, s->x); break;
    case 0xE9: s->x = rd(s, adr_abs(s)); setnz(s, s->x); break;
    case 0xCD: s->x = fetch(s); setnz(s, s->x); break;
    case 0xD8: store(s, adr_dp(s), s->x); break;
    case 0xD9: store(s, adr_dpy(s), s->x); break;
    case 0xC9: store(s, adr_abs(s), s->x); break;
    case 0xEB: s->y = rd(s, adr_dp(s)); setnz(s, s->y); break;
    case 0xFB: s->y = rd(s, adr_dpx(s)); setnz(s, s->y); break;
    case 0xEC: s->y = rd(s, adr_abs(s)); setnz(s, s->y); break;
    case 0x8D: s->y = fetch(s); setnz(s, s->y); break;
    case 0xCB: store(s, adr_dp(s), s->y); break;
    case 0xDB: store(s, adr_dpx(s), s->y); break;
    case 0xCC: store(s, adr_abs(s), s->y); break;
    case 0xFA: {  // MOV dd,ds: no read of the destination
      const uint8_t v = rd(s, adr_dp(s));
      wr(s, adr_dp(s), v);
      break;
    }
    case 0x8F: {  // MOV d,#i
      const uint8_t imm = fetch(s);
      store(s, adr_dp(s), imm);
      break;
    }

    // Register transfers
    case 0x5D: s->x = s->a; setnz(s, s->x); break;
    case 0x7D: s->a = s->x; setnz(s, s->a); break;
    case 0xDD: s->a = s->y; setnz(s, s->a); break;
    case 0xFD: s->y = s->a; setnz(s, s->y); break;
    case 0x9D: s->x = s->sp; setnz(s, s->x); break;
    case 0xBD: s->sp = s->x; break;

    // Stack
    case 0x0D: push(s, spc_getPsw(s)); break;
    case 0x2D: push(s, s->a); break;
    case 0x4D: push(s, s->x); break;
    case 0x6D: push(s, s->y); break;
    case 0x8E: spc_setPsw(s, pop(s)); break;
    case 0xAE: s->a = pop(s); break;
    case 0xCE: s->x = pop(s); break;
    case 0xEE: s->y = pop(s); break;

    // Direct-page bits: SET1 / CLR1 d.n
    case 0x02: case 0x22: case 0x42: case 0x62:
    case 0x82: case 0xA2: case 0xC2: case 0xE2: {
      const uint16_t ad = adr_dp(s);
      wr(s, ad, static_cast<uint8_t>(rd(s, ad) | (1 << (opcode >> 5))));
      break;
    }
    case 0x12: case 0x32: case 0x52: case 0x72:
    case 0x92: case 0xB2: case 0xD2: case 0xF2: {
      const uint16_t ad = adr_dp(s);
      wr(s, ad, static_cast<uint8_t>(rd(s, ad) & ~(1 << (opcode >> 5))));
      break;
    }
    // BBS / BBC d.n,r
    case 0x03: case 0x23: case 0x43: case 0x63:
    case 0x83: case 0xA3: case 0xC3: case 0xE3: {
      const uint8_t v = rd(s, adr_dp(s));
      branch(s, (v >> (opcode >> 5)) & 1);
      break;
    }
    case 0x13: case 0x33: case 0x53: case 0x73:
    case 0x93: case 0xB3: case 0xD3: case 0xF3: {
      const uint8_t v = rd(s, adr_dp(s));
      branch(s, !((v >> (opcode >> 5)) & 1));
      break;
    }
    case 0x0E:    // TSET1 !a
    case 0x4E: {  // TCLR1 !a
      const uint16_t ad = adr_abs(s);
      const uint8_t v = rd(s, ad);
      setnz(s, static_cast<uint8_t>(s->a - v));
      wr(s, ad, opcode == 0x0E ? static_cast<uint8_t>(v | s->a) : static_cast<uint8_t>(v & ~s->a));
      break;
    }

    // Carry bit operations on m.b (13-bit address, bit number in the top 3 bits)
    case 0x0A: case 0x2A: case 0x4A: case 0x6A:
    case 0x8A: case 0xAA: case 0xCA: case 0xEA: {
      const uint16_t w = fetch16(s);
      const uint16_t ad = w & 0x1FFF;
      const uint8_t bitn = static_cast<uint8_t>(w >> 13);
      const uint8_t v = rd(s, ad);
      const uint8_t bit = (v >> bitn) & 1;
      switch (opcode) {
        case 0x0A: s->flagC |= bit; break;
        case 0x2A: s->flagC |= bit ^ 1; break;
        case 0x4A: s->flagC &= bit; break;
        case 0x6A: s->flagC &= bit ^ 1; break;
        case 0x8A: s->flagC ^= bit; break;
        case 0xAA: s->flagC = bit; break;
        case 0xCA:
          wr(s, ad, static_cast<uint8_t>((v & ~(1 << bitn)) | (s->flagC << bitn)));
          break;
        default:  // 0xEA NOT1
          wr(s, ad, static_cast<uint8_t>(v ^ (1 << bitn)));
          break;
      }
      break;
    }

    // Branches
    case 0x10: branch(s, !s->flagN); break;
    case 0x30: branch(s, s->flagN); break;
    case 0x50: branch(s, !s->flagV); break;
    case 0x70: branch(s, s->flagV); break;
    case 0x90: branch(s, !s->flagC); break;
    case 0xB0: branch(s, s->flagC); break;
    case 0xD0: branch(s, !s->flagZ); break;
    case 0xF0: branch(s, s->flagZ); break;
    case 0x2F: {  // BRA: its table count already includes the jump
      const int8_t rel = static_cast<int8_t>(fetch(s));
      s->pc = static_cast<uint16_t>(s->pc + rel);
      break;
    }
    case 0x2E: {  // CBNE d,r
      const uint8_t v = rd(s, adr_dp(s));
      branch(s, s->a != v);
      break;
    }
    case 0xDE: {  // CBNE d+X,r
      const uint8_t v = rd(s, adr_dpx(s));
      branch(s, s->a != v);
      break;
    }
    case 0x6E: {  // DBNZ d,r
      const uint16_t ad = adr_dp(s);
      const uint8_t v = static_cast<uint8_t>(rd(s, ad) - 1);
      wr(s, ad, v);
      branch(s, v != 0);
      break;
    }
    case 0xFE:  // DBNZ Y,r
      s->y--;
      branch(s, s->y != 0);
      break;

    // Jumps and calls
    case 0x5F: s->pc = adr_abs(s); break;
    case 0x1F: s->pc = read16(s, adr_absx(s)); break;
    case 0x3F: {
      const uint16_t target = adr_abs(s);
      push16(s, s->pc);
      s->pc = target;
      break;
    }
    case 0x4F: {
      const uint8_t u = fetch(s);
      push16(s, s->pc);
      s->pc = static_cast<uint16_t>(0xFF00 | u);
      break;
    }
    case 0x01: case 0x11: case 0x21: case 0x31:
    case 0x41: case 0x51: case 0x61: case 0x71:
    case 0x81: case 0x91: case 0xA1: case 0xB1:
    case 0xC1: case 0xD1: case 0xE1: case 0xF1:
      push16(s, s->pc);
      s->pc = read16(s, static_cast<uint16_t>(0xFFDE - 2 * (opcode >> 4)));
      break;
    case 0x0F:  // BRK
      push16(s, s->pc);
      push(s, spc_getPsw(s));
      s->flagB = 1;
      s->flagI = 0;
      s->pc = read16(s, 0xFFDE);
      break;
    case 0x6F: s->pc = pop16(s); break;
    case 0x7F:
      spc_setPsw(s, pop(s));
      s->pc = pop16(s);
      break;

    // Flags
    case 0x20: s->flagP = 0; break;
    case 0x40: s->flagP = 1; break;
    case 0x60: s->flagC = 0; break;
    case 0x80: s->flagC = 1; break;
    case 0xA0: s->flagI = 1; break;
    case 0xC0: s->flagI = 0; break;
    case 0xE0: s->flagV = 0; s->flagH = 0; break;
    case 0xED: s->flagC ^= 1; break;

    // Control
    case 0x00: break;
    case 0xEF:
    case 0xFF:
      s->halted = 1;
      break;
    default:
      break;  // every opcode is listed above
  }
}

// One instruction: the step of spc_runOpcode with the trace switch read.
SPC_INLINE int step(Spc *spc, bool tracing) {
  // The opcode fetch reads no opCycles: it is set once, after it.
  if (spc->halted) {
    spc->opCycles = 0;
    return 1;
  }
  const uint16_t at = spc->pc;
  const uint8_t opcode = fetch(spc);
  if (__builtin_expect(tracing, 0)) spc_traceRecord(at, opcode);
  spc->opCycles = static_cast<uint8_t>(cyclesPerOpcode[opcode]);
  exec(spc, opcode);
  if (__builtin_expect(tracing, 0) && spc->halted) spc_traceHalt(at, opcode);
  return spc->opCycles;
}

// ---- waits on a port ---------------------------------------------------------

// The instructions a wait loop may be made of: they write nothing and read
// only their code and their operands, by the form of those operands.
enum WaitForm : uint8_t {
  kWaitNo,      // writes, reads another way, or may change more than registers
  kWaitNone,    // 1 byte, no read
  kWaitImm,     // 2 bytes, no read (immediate or branch)
  kWaitDp,      // 2 bytes, reads d
  kWaitDpWord,  // 2 bytes, reads d and d+1 in the page (MOVW YA,d)
  kWaitAbs,     // 3 bytes, reads !a
  kWaitDpRel,   // 3 bytes, reads d (the branch offset follows)
  kWaitImmDp,   // 3 bytes, reads d (the second byte)
  kWaitDpDp,    // 3 bytes, reads both bytes as d
  kWaitJmp,     // 3 bytes, no read
};

static constexpr auto kWaitForms = [] {
  struct Table {
    uint8_t form[256];
  } t{};
  for (int op : {0x00, 0x7D, 0x5D, 0xDD, 0xFD, 0x9D}) t.form[op] = kWaitNone;
  for (int op : {0xE8, 0xCD, 0x8D, 0x68, 0xC8, 0xAD, 0x28, 0x08, 0x10, 0x30, 0x50, 0x70, 0x90,
                 0xB0, 0xD0, 0xF0, 0x2F})
    t.form[op] = kWaitImm;
  for (int op : {0xE4, 0xF8, 0xEB, 0x64, 0x3E, 0x7E, 0x24, 0x04}) t.form[op] = kWaitDp;
  t.form[0xBA] = kWaitDpWord;
  for (int op : {0xE5, 0xE9, 0xEC, 0x65, 0x1E, 0x5E, 0x25, 0x05}) t.form[op] = kWaitAbs;
  for (int op = 0x03; op < 0x100; op += 0x10) t.form[op] = kWaitDpRel;  // BBS and BBC
  t.form[0x2E] = kWaitDpRel;                                            // CBNE d,r
  t.form[0x78] = kWaitImmDp;                                            // CMP d,#i
  t.form[0x69] = kWaitDpDp;                                             // CMP d,d
  t.form[0x5F] = kWaitJmp;
  return t;
}();

// A byte of memory as a read finds it, without the read: -1 for the
// register page, whose reads are not all free of effects.
SPC_INLINE int wait_peek(const Apu *apu, uint16_t adr) {
  if (static_cast<uint16_t>(adr - 0x00F0) < 0x10) return -1;
  if (adr >= 0xFFC0 && apu->iplMapped) return bootRom[adr - 0xFFC0];
  return apu->audioRam[adr];
}

// An operand read a wait may make: plain memory (0) or a CPU port (1); -1
// for the rest of the register page.
SPC_INLINE int wait_read(uint16_t adr) {
  if (static_cast<uint16_t>(adr - 0x00F0) >= 0x10) return 0;
  return (adr & 0xFFFC) == 0x00F4 ? 1 : -1;
}

// What an instruction a wait may be made of reads besides its opcode: its
// length in code bytes and its operand addresses, in the order it reads them.
struct WaitDecode {
  uint8_t len;
  uint8_t reads;  // 0-2
  uint16_t read[2];
};

// Whether the instruction at pc is one a wait may be made of (it writes
// nothing, and all its reads are of its code, of plain memory or of the CPU
// ports), and what it reads. Nothing is read for real.
SPC_INLINE bool wait_decode(const Spc *s, WaitDecode &d) {
  const Apu *const apu = s->apu;
  if (s->halted) return false;
  const uint16_t pc = s->pc;
  const int op = wait_peek(apu, pc);
  if (op < 0) return false;
  const uint8_t form = kWaitForms.form[op];
  if (form == kWaitNo) return false;
  d.len = 1;
  d.reads = 0;
  if (form == kWaitNone) return true;
  const int b1 = wait_peek(apu, static_cast<uint16_t>(pc + 1));
  if (b1 < 0) return false;
  d.len = 2;
  switch (form) {
    case kWaitImm: return true;
    case kWaitDp: d.read[d.reads++] = dp(s, static_cast<uint8_t>(b1)); break;
    case kWaitDpWord:
      d.read[d.reads++] = dp(s, static_cast<uint8_t>(b1));
      d.read[d.reads++] = dp(s, static_cast<uint8_t>(b1 + 1));
      break;
    default: {
      const int b2 = wait_peek(apu, static_cast<uint16_t>(pc + 2));
      if (b2 < 0) return false;
      d.len = 3;
      switch (form) {
        case kWaitAbs: d.read[d.reads++] = static_cast<uint16_t>(b1 | (b2 << 8)); break;
        case kWaitDpRel: d.read[d.reads++] = dp(s, static_cast<uint8_t>(b1)); break;
        case kWaitImmDp: d.read[d.reads++] = dp(s, static_cast<uint8_t>(b2)); break;
        case kWaitDpDp:  // the source (first byte) is read first
          d.read[d.reads++] = dp(s, static_cast<uint8_t>(b1));
          d.read[d.reads++] = dp(s, static_cast<uint8_t>(b2));
          break;
        default: break;  // kWaitJmp
      }
    }
  }
  for (int i = 0; i < d.reads; i++)
    if (wait_read(d.read[i]) < 0) return false;
  return true;
}

// ---- the kept wait loop --------------------------------------------------------

// Where the last instruction of a batch started (clocks from the first) and
// its clocks.
struct SpcBatch {
  uint32_t lastStart;
  uint32_t lastClocks;
};

// Whether what the kept wait loop (ApuWaitLoop) reads holds: the boot ROM
// mapping, the port values and the RAM bytes must be as it found them. Only
// the SPC700's own writes change memory inside a batch, and the loop makes
// none, so what holds at the batch's start holds to its end.
SPC_INLINE bool wait_loop_holds(const Apu *apu) {
  const ApuWaitLoop &l = apu->waitLoop;
  uint32_t ports;
  memcpy(&ports, apu->portFromCpu, sizeof(ports));
  if (apu->iplMapped != l.iplMapped || (ports & l.portMask) != l.portValue) return false;
  for (int i = 0; i < l.bytes; i++)
    if (apu->audioRam[l.byteAddr[i]] != l.byteValue[i]) return false;
  return true;
}

// The step of the kept wait loop the SPC700 is about to run; -1 when its
// registers and flags are no step's, -2 when they are one's but what the
// loop rests on changed.
SPC_INLINE int wait_loop_at(const Apu *apu) {
  const ApuWaitLoop &l = apu->waitLoop;
  const Spc *const s = apu->spc;
  if (l.steps == 0) return -1;
  int j = l.hint;
  if (memcmp(l.step[j].state, &s->a, sizeof(l.step[j].state)) != 0) {
    if (s->pc < l.pcLow || s->pc > l.pcHigh) return -1;
    for (j = 0; j < l.steps; j++)
      if (memcmp(l.step[j].state, &s->a, sizeof(l.step[j].state)) == 0) break;
    if (j == l.steps) return -1;
  }
  return wait_loop_holds(apu) ? j : -2;
}

// Follows the kept loop from step j as run_batch would interpret it: its
// instructions start back to back while they start less than limit clocks
// from now, the clocks between them going to timerLag. Each port read goes
// to the trace hook until a pass's worth has (every port the loop reads then
// was read at its value since the CPU last wrote it), the rest are counted.
SPC_INLINE SpcBatch wait_loop_run(Apu *apu, int j, uint32_t limit) {
  ApuWaitLoop &l = apu->waitLoop;
  Spc *const spc = apu->spc;
  uint32_t at = 0;
  uint32_t k;
  int hooked = l.passReads;
  uint64_t repeated = 0;
  for (;;) {
    const ApuWaitStep &st = l.step[j];
    for (int r = 0; r < st.reads; r++) {
      if (hooked > 0) {
        hooked--;
        audio_trace_on_spc_port_read(st.port[r], apu->portFromCpu[st.port[r]]);
      } else {
        repeated++;
      }
    }
    k = st.clocks;
    j = st.next;
    if (at + k >= limit) break;
    apu->timerLag += k;
    at += k;
  }
  if (repeated) audio_trace_on_spc_port_reads_repeated(repeated);
  memcpy(&spc->a, l.step[j].state, sizeof(l.step[j].state));
  spc->opCycles = static_cast<uint8_t>(k);
  l.hint = static_cast<uint8_t>(j);
  apu->keptClocks += at + k;
  return {at, k};
}

// ---- when to probe -------------------------------------------------------------

// A kept loop pays for its probe (a few instructions recorded, the loop
// copied) once it is followed for this many clocks; waits the SPC700 leaves
// sooner, as in a transfer that answers each byte within a pass or two, are
// cheaper interpreted.
constexpr uint64_t kProbePaysClocks = 64;
constexpr uint8_t kProbeMaxStrikes = 6;

SPC_INLINE ApuProbeHead &probe_head(Apu *apu, uint16_t pc) {
  return apu->probeHeads[(pc ^ (pc >> 4)) & (kApuProbeHeads - 1)];
}

// A probe from pc did not pay: the probe starts there let twice as many
// pass before the next probe (a head that shares the slot starts afresh).
static inline __attribute__((noinline)) void probe_strike(Apu *apu, uint16_t pc) {
  ApuProbeHead &h = probe_head(apu, pc);
  if (h.pc != pc) {
    h.pc = pc;
    h.strikes = 0;
  }
  if (h.strikes < kProbeMaxStrikes) h.strikes++;
  h.skip = static_cast<uint8_t>((1u << h.strikes) - 1);
}

// The kept loop as the SPC700 left it: a strike on its head when it was not
// followed long enough to pay, its head's strikes cleared when it was.
static inline __attribute__((noinline)) void probe_judge(Apu *apu) {
  apu->keptJudged = 1;
  const ApuWaitLoop &l = apu->waitLoop;
  if (l.steps == 0) return;
  if (apu->keptClocks < kProbePaysClocks) {
    probe_strike(apu, l.head);
    return;
  }
  ApuProbeHead &h = probe_head(apu, l.head);
  if (h.pc == l.head) h.strikes = h.skip = 0;
}

// Whether a probe may start at pc (after a jump back): the kept loop is
// judged first, then a head with strikes lets this start pass.
SPC_INLINE bool probe_may_start(Apu *apu, uint16_t pc) {
  if (!apu->keptJudged) probe_judge(apu);
  ApuProbeHead &h = probe_head(apu, pc);
  if (h.pc != pc || h.skip == 0) return true;
  h.skip--;
  return false;
}

// Adds a byte the probe's pass reads. The boot ROM's bytes are fixed by the
// mapping, kept once; a byte read twice is kept twice (the keeping drops the
// copy, or the probe when they differ).
SPC_INLINE void probe_byte(ApuWaitLoop &p, const Apu *apu, uint16_t adr) {
  if (adr >= 0xFFC0 && apu->iplMapped) return;
  p.byteAddr[p.bytes] = adr;
  p.byteValue[p.bytes] = apu->audioRam[adr];
  p.bytes++;
}

// Drops the probe as one that cannot close (a strike on its head): false.
static inline __attribute__((noinline)) bool probe_drop(Apu *apu) {
  ApuWaitLoop &p = apu->waitProbe;
  probe_strike(apu, p.steps != 0 ? p.head : apu->spc->pc);
  p.steps = 0;
  return false;
}

// Records the instruction at pc, before it runs, as the probe's next step;
// false (and the probe dropped) when it cannot be part of a wait loop.
static inline __attribute__((noinline)) bool probe_record(Apu *apu) {
  ApuWaitLoop &p = apu->waitProbe;
  const Spc *const s = apu->spc;
  WaitDecode d;
  const uint16_t pc = s->pc;
  if (p.steps == kApuWaitSteps || !wait_decode(s, d)) return probe_drop(apu);
  if (p.steps == 0) {
    p.iplMapped = apu->iplMapped;
    p.bytes = 0;
    p.passReads = 0;
    p.portMask = 0;
    p.portValue = 0;
    p.pcLow = p.pcHigh = p.head = pc;
  } else if (p.iplMapped != apu->iplMapped) {
    return probe_drop(apu);
  }
  ApuWaitStep &st = p.step[p.steps];
  memcpy(st.state, &s->a, sizeof(st.state));
  st.reads = 0;
  for (int i = 0; i < d.len; i++) probe_byte(p, apu, static_cast<uint16_t>(pc + i));
  for (int r = 0; r < d.reads; r++) {
    const uint16_t adr = d.read[r];
    if (wait_read(adr) == 0) {
      probe_byte(p, apu, adr);
      continue;
    }
    const uint32_t shift = 8 * (adr & 3);
    const uint32_t v = apu->portFromCpu[adr & 3];
    if ((p.portMask >> shift) & 0xFF) {
      // A port the pass read before at another value: no one state of the
      // ports makes this pass.
      if (((p.portValue >> shift) & 0xFF) != v) return probe_drop(apu);
    } else {
      p.portMask |= 0xFFu << shift;
      p.portValue |= v << shift;
    }
    st.port[st.reads++] = static_cast<uint8_t>(adr & 3);
  }
  if (pc < p.pcLow) p.pcLow = pc;
  if (pc > p.pcHigh) p.pcHigh = pc;
  return true;
}

// After the recorded instruction ran for clocks: true when it came back to
// the pass's first state, which makes the probe the kept wait loop (unless
// it read one byte at two values).
static inline __attribute__((noinline)) bool probe_close(Apu *apu, uint32_t clocks) {
  ApuWaitLoop &p = apu->waitProbe;
  const Spc *const s = apu->spc;
  ApuWaitStep &st = p.step[p.steps];
  st.clocks = static_cast<uint8_t>(clocks);
  p.passReads = static_cast<uint8_t>(p.passReads + st.reads);
  p.steps++;
  if (memcmp(p.step[0].state, &s->a, sizeof(p.step[0].state)) != 0) {
    memcpy(apu->probeNext, &s->a, sizeof(apu->probeNext));
    return false;
  }
  int kept = 0;
  for (int i = 0; i < p.bytes; i++) {
    int m = 0;
    while (m < kept && p.byteAddr[m] != p.byteAddr[i]) m++;
    if (m < kept) {
      if (p.byteValue[m] != p.byteValue[i]) return probe_drop(apu);
      continue;
    }
    p.byteAddr[kept] = p.byteAddr[i];
    p.byteValue[kept] = p.byteValue[i];
    kept++;
  }
  p.bytes = static_cast<uint8_t>(kept);
  p.passClocks = 0;
  for (int j = 0; j < p.steps; j++) {
    p.step[j].next = static_cast<uint8_t>(j + 1 == p.steps ? 0 : j + 1);
    p.passClocks = static_cast<uint16_t>(p.passClocks + p.step[j].clocks);
  }
  p.hint = 0;
  apu->waitLoop = p;
  apu->keptJudged = 0;
  apu->keptClocks = 0;
  p.steps = 0;
  return true;
}

// ---- batches --------------------------------------------------------------

// Runs instructions back to back: the first at once, each next one when the
// clocks of the one before have passed, while it starts less than limit
// clocks from now and is no parked branch (spc_parked, with the trace off).
// Adds the clocks passed between them to the APU's timerLag.
//
// A batch is a stretch with no S-DSP frame and no CPU port write, so memory
// holds still in it but for the SPC700's own writes. Where the kept wait
// loop holds, the batch follows it. Else its instructions are interpreted,
// and those a wait may be made of go on the probe, from batch to batch and
// run to run while each starts from the state the one before left: one that
// comes back to the first one's state closes a pass, which is kept, and the
// rest of the batch follows it. Out of line: the clock loop around it keeps
// its counters in registers. One copy for each setting of the trace, which
// is read once a run: the untraced one tests it nowhere.
template <bool tracing>
static inline __attribute__((noinline)) SpcBatch run_batch(Spc *spc, uint32_t limit) {
  Apu *const apu = spc->apu;
  bool probing = false;
  if (!tracing) {
    const int j = wait_loop_at(apu);
    if (j >= 0) return wait_loop_run(apu, j, limit);
    ApuWaitLoop &p = apu->waitProbe;
    if (p.steps != 0 && memcmp(apu->probeNext, &spc->a, sizeof(apu->probeNext)) != 0)
      p.steps = 0;
    // Where the kept loop stopped holding, the SPC700 is most often about to
    // leave it: a new probe waits for the next jump back.
    probing = p.steps != 0 || (j != -2 && apu->probeArmed && probe_may_start(apu, spc->pc));
  }
  uint32_t at = 0;
  for (;;) {
    if (probing) probing = probe_record(apu);
    const uint16_t pc = spc->pc;
    const uint32_t k = static_cast<uint32_t>(step(spc, tracing));
    const bool proven = probing && probe_close(apu, k);
    const bool back = spc->pc < pc;
    // A parked branch's opcode is tested first: most instructions are not.
    if (at + k >= limit ||
        (!tracing && apu->audioRam[spc->pc] == 0x2F && spc_parked(spc, apu->audioRam))) {
      // The next batch starts after this instruction: it may start a probe.
      apu->probeArmed = back;
      return {at, k};
    }
    // The clocks of this instruction pass before the next one starts.
    apu->timerLag += k;
    at += k;
    if (proven) {
      const int j = wait_loop_at(apu);
      if (j >= 0) {
        const SpcBatch b = wait_loop_run(apu, j, limit - at);
        return {at + b.lastStart, b.lastClocks};
      }
      probing = false;
    } else if (!probing && back && !tracing) {
      // A probe that is not under way starts after a jump back.
      probing = probe_may_start(apu, spc->pc);
    }
  }
}

}  // namespace spc_exec

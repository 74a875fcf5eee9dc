// The 65816 opcode facts of snes/op816_table.def as constant data: each
// opcode's mnemonic, addressing mode and cycles, and each mode's length.
// The interpreter's cycle table, the test emitter and the tests read them
// here, so none writes a fact of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The addressing modes in the order the table lists their lengths.
enum Op816Mode : uint8_t {
#define KVL_OP816(op, mnem, mode, cycles, native, wide_m, wide_x)
#define KVL_MODE816(mode, bytes) kOp816_##mode,
#include "snes/op816_table.def"
#undef KVL_OP816
#undef KVL_MODE816
  kOp816ModeCount
};

struct Op816Info {
  uint8_t opcode;
  std::string_view mnem;
  Op816Mode mode;
  uint8_t cycles;  // base: 8-bit registers, D low byte zero, no page crossing, emulation mode
  uint8_t native;  // what native mode adds
  uint8_t wide_m;  // what a clear M adds
  uint8_t wide_x;  // what a clear X adds
};

inline constexpr std::array<Op816Info, 256> kOp816 = {{
#define KVL_OP816(op, mnem, mode, cycles, native, wide_m, wide_x) \
  {op, #mnem, kOp816_##mode, cycles, native, wide_m, wide_x},
#define KVL_MODE816(mode, bytes)
#include "snes/op816_table.def"
#undef KVL_OP816
#undef KVL_MODE816
}};

// Bytes per mode with 8-bit registers.
inline constexpr std::array<uint8_t, kOp816ModeCount> kOp816ModeBytes = {{
#define KVL_OP816(op, mnem, mode, cycles, native, wide_m, wide_x)
#define KVL_MODE816(mode, bytes) bytes,
#include "snes/op816_table.def"
#undef KVL_OP816
#undef KVL_MODE816
}};

// The modes' names as the table writes them, for messages.
inline constexpr std::array<std::string_view, kOp816ModeCount> kOp816ModeNames = {{
#define KVL_OP816(op, mnem, mode, cycles, native, wide_m, wide_x)
#define KVL_MODE816(mode, bytes) #mode,
#include "snes/op816_table.def"
#undef KVL_OP816
#undef KVL_MODE816
}};

// The table lists every opcode once, in order, so kOp816[op] describes op.
constexpr bool op816_table_in_order() {
  for (int i = 0; i < 256; i++)
    if (kOp816[i].opcode != i || kOp816[i].mnem.empty())
      return false;
  return true;
}
static_assert(op816_table_in_order(), "op816_table.def must list opcodes $00-$FF once each, in order");

// Instruction length in bytes: immm and immx take one byte more when M or X
// (m8, x8 false) is clear.
constexpr int op816_length(uint8_t op, bool m8, bool x8) {
  const Op816Mode mode = kOp816[op].mode;
  return kOp816ModeBytes[mode] + ((mode == kOp816_immm && !m8) || (mode == kOp816_immx && !x8) ? 1 : 0);
}

// The cycles the table gives an opcode in native mode under M and X (m8, x8
// true: 8-bit), before run-time additions (page crossings, taken branches).
constexpr int op816_native_cycles(uint8_t op, bool m8, bool x8) {
  const Op816Info &i = kOp816[op];
  return i.cycles + i.native + (m8 ? 0 : i.wide_m) + (x8 ? 0 : i.wide_x);
}

// The opcode of mnem in mode. A pair the table lacks is no constant, so a
// use in a constant expression fails the build.
constexpr uint8_t op816_opcode(std::string_view mnem, Op816Mode mode) {
  for (const Op816Info &i : kOp816)
    if (i.mnem == mnem && i.mode == mode)
      return i.opcode;
  throw "no such 65816 opcode";
}

// Decimal-mode ADC and SBC: the native helpers generated code calls give the
// interpreter's result (A, C, V, N, Z) for valid and invalid BCD, both widths.
#include <gtest/gtest.h>

#include "flat_bus.h"
#include "runtime/cpu_state.h"
#include "runtime/native_ops.h"
#include "snes/interp816.h"

namespace {

struct DecimalCase {
  uint8_t opcode;  // $69 ADC #, $E9 SBC #
  bool wide;
  uint16_t a, v;
  uint8_t c_in;
};

struct Outcome {
  uint16_t a;
  uint8_t c, v, n, z;
  bool operator==(const Outcome &o) const { return a == o.a && c == o.c && v == o.v && n == o.n && z == o.z; }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
  return os << std::hex << "A=$" << o.a << " C" << (int)o.c << " V" << (int)o.v << " N" << (int)o.n << " Z"
            << (int)o.z;
}

Outcome interpreted(const DecimalCase &k) {
  CoreOnBus t;
  t.native();
  t.core.m_flag = k.wide ? 0 : 1;
  t.core.A = k.a;
  t.core.c_flag = k.c_in;
  t.core.d_flag = 1;
  if (k.wide)
    t.code({k.opcode, (uint8_t)k.v, (uint8_t)(k.v >> 8)});
  else
    t.code({k.opcode, (uint8_t)k.v});
  t.step();
  return {t.core.A, t.core.c_flag, t.core.v_flag, t.core.n_flag, t.core.z_flag};
}

Outcome native(const DecimalCase &k) {
  CpuState cpu{};
  cpu.m_flag = k.wide ? 0 : 1;
  cpu.x_flag = 1;
  cpu.d_flag = 1;
  cpu.A = k.a;
  cpu.c_flag = k.c_in;
  if (k.opcode == 0x69)
    k.wide ? native_adc16(&cpu, k.v) : native_adc8(&cpu, (uint8_t)k.v);
  else
    k.wide ? native_sbc16(&cpu, k.v) : native_sbc8(&cpu, (uint8_t)k.v);
  return {cpu.A, (uint8_t)(cpu.c_flag != 0), (uint8_t)(cpu.v_flag != 0), (uint8_t)(cpu.n_flag != 0),
          (uint8_t)(cpu.z_flag != 0)};
}

// Valid BCD, digits past 9 in either operand, carries in and out of every
// digit, and the signed-overflow rows; 8-bit rows keep B ($AB) in A.
const DecimalCase kCases[] = {
    {0x69, false, 0xAB58, 0x46, 1}, {0x69, false, 0xAB99, 0x01, 0}, {0x69, false, 0xAB79, 0x00, 1},
    {0x69, false, 0xAB0F, 0x0F, 0}, {0x69, false, 0xABFF, 0xFF, 1}, {0x69, false, 0xAB9A, 0x09, 0},
    {0x69, false, 0xAB3C, 0x00, 0}, {0x69, false, 0xAB80, 0xF0, 0}, {0xE9, false, 0xAB00, 0x01, 1},
    {0xE9, false, 0xAB46, 0x12, 0}, {0xE9, false, 0xAB0F, 0x0A, 1}, {0xE9, false, 0xAB00, 0xFF, 0},
    {0xE9, false, 0xABC3, 0x3C, 1}, {0xE9, false, 0xAB80, 0x01, 1}, {0x69, true, 0x0000, 0xF53C, 0},
    {0x69, true, 0x0006, 0xF53C, 1}, {0x69, true, 0x0180, 0x1E00, 0}, {0x69, true, 0x9999, 0x0001, 0},
    {0x69, true, 0xFFFF, 0xFFFF, 1}, {0x69, true, 0x7999, 0x0001, 0}, {0x69, true, 0x0ABC, 0x0DEF, 1},
    {0xE9, true, 0x0000, 0x0001, 1}, {0xE9, true, 0x1000, 0x0001, 0}, {0xE9, true, 0xF53C, 0x1E0F, 1},
    {0xE9, true, 0x0000, 0xFFFF, 0}, {0xE9, true, 0x8000, 0x0001, 1}, {0xE9, true, 0x5555, 0x5555, 1},
};

TEST(DecimalAgreement, NativeHelpersGiveTheInterpretersResultForEveryCase) {
  for (const DecimalCase &k : kCases) {
    SCOPED_TRACE(testing::Message() << (k.opcode == 0x69 ? "ADC" : "SBC") << (k.wide ? "16 $" : "8 $")
                                    << std::hex << k.a << ", $" << k.v << " c" << (int)k.c_in);
    EXPECT_EQ(native(k), interpreted(k));
  }
}

// Rows worked by the digit rules (each digit adjusted by 6 past 9, the carry
// out taken above $9F / $9FFF), the ones the game's set-up meets with D set.
TEST(DecimalAgreement, InvalidDigitsFollowTheDigitRules) {
  const struct {
    DecimalCase k;
    Outcome want;
  } rows[] = {
      {{0x69, true, 0x0000, 0xF53C, 0}, {0x5542, 1, 0, 0, 0}},
      {{0x69, true, 0x0180, 0x1E00, 0}, {0x2580, 0, 0, 0, 0}},
      {{0x69, false, 0xAB0F, 0x0F, 0}, {0xAB14, 0, 0, 0, 0}},
      {{0xE9, false, 0xAB00, 0x01, 1}, {0xAB99, 0, 0, 1, 0}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.k.a << ", $" << r.k.v);
    EXPECT_EQ(interpreted(r.k), r.want);
    EXPECT_EQ(native(r.k), r.want);
  }
}

}  // namespace

// The generated routines of bank 08 from $ABD7 to $C3E9 on the reconstructed
// image: the leaf routines $ABD7, $ABD8, $ABDF and $BEE6, the ramp update
// $BDCA, the record-table writers $BF47 and $C2A1 around their call of
// $01:F800, the steps $C1E0-$C22E with the flag test $C285, and the record
// builder $C35F with its tail $C3E9, run natively.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

// Entry and prefix of every row of the range (M1X0 only, slot 2).
#define KVL_RANGE_ROWS(X)                                                                  \
  X(ABD7) X(ABD8) X(ABDF) X(BDCA) X(BEE6) X(BF47) X(C1E0) X(C1E3) X(C1EB) X(C200) X(C206) \
  X(C214) X(C21C) X(C226) X(C22E) X(C285) X(C2A1) X(C35F) X(C3E9)

#define KVL_DECLARE(a) KVL_DECLARE_ENTRY(fn, 08, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
KVL_DECLARE_ENTRY(fn, 01, F800, M1X0)

namespace gamecode::range_08ABD7 {
namespace {

using namespace bank08;

constexpr uint16_t kC00 = 0x0C00;  // D of the per-call routines under $BD9B
constexpr uint16_t k600 = 0x0600;  // D of the screen set-up $C05A

class Range08ABD7 : public ShutdownAfterEach {};

TEST_F(Range08ABD7, EveryEntryHasItsRowAndAlias) {
  ExpectRowsAndAliases({
#define KVL_ROW(a) {0x08##a, 2, fn_08_##a##_M1X0, fn_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// Leaf routines.

TEST_F(Range08ABD7, LeafRoutines) {
  {
    GuestState st = Sub();
    st.a = 0x1234;
    st.x = 0x4321;
    st.c = 1;
    RunResult r = RunNative(0x08ABD7, fn_08_ABD7_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Changed(r, st), 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.a, 0x1234);
    EXPECT_EQ(r.x, 0x4321);
    EXPECT_EQ(r.c, 1);
  }
  {
    GuestState st = Sub();
    RunResult r = RunNative(0x08ABD8, fn_08_ABD8_M1X0, st);
    EXPECT_EQ(Word(r.ram, 0x071A), 0xFFFC);
    EXPECT_EQ(r.x, 0xFFFC);
    EXPECT_EQ(r.n, 1);
    EXPECT_EQ(Changed(r, st), 2u);
  }
  {
    GuestState st = Sub();
    st.ram[kC00 + 0x50] = 0x82;
    st.ram[kC00 + 0x51] = 0x33;
    RunResult r = RunNative(0x08BEE6, fn_08_BEE6_M1X0, st);
    EXPECT_EQ(r.ram[kC00 + 0x50], 0x00);
    EXPECT_EQ(Changed(r, st), 1u);
  }
}

TEST_F(Range08ABD7, PairListOfABDF) {
  struct Case {
    uint8_t sel, dec;
    uint8_t fourth;  // D+$4B
    bool long_list;
  } cases[] = {{0x01, 0, 0x11, false}, {0x02, 0, 0x12, true}, {0x95, 1, 0x05, true}, {0x95, 0, 0xA5, true}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[0x0605] = c.sel;
    st.dec = c.dec;
    for (int i = 0x44; i <= 0x57; ++i) st.ram[kC00 + i] = 0x77;
    RunResult r = RunNative(0x08ABDF, fn_08_ABDF_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    const uint8_t head[] = {0x08, 0xBE, 0x08, 0xBF, 0x08, 0xA0, 0x02, c.fourth,
                            0x08, 0xB9, 0x08, 0xBA, 0x08, 0xBB};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(r.ram[kC00 + 0x44 + i], head[i]) << +c.sel << " " << i;
    if (c.long_list) {
      const uint8_t tail[] = {0x08, 0xBC, 0x08, 0xBD, 0x00, 0x77};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ram[kC00 + 0x52 + i], tail[i]) << +c.sel << " " << i;
    } else {
      EXPECT_EQ(r.ram[kC00 + 0x52], 0x00);
      for (int i = 0x53; i <= 0x57; ++i) EXPECT_EQ(r.ram[kC00 + i], 0x77) << i;
    }
    EXPECT_EQ(r.x, 0x5656);
    EXPECT_EQ(r.a & 0xFF, c.sel);
    EXPECT_EQ(r.c, c.sel >= 2) << +c.sel;
  }
}

// ---------------------------------------------------------------------------
// The steps of the table at $C1CC and the flag test.

TEST_F(Range08ABD7, FlagTestTakesOneFlagPerCall) {
  GuestState st = Sub();
  st.ram[0x0095] = 0xC1;
  st.ram[0x00A1] = 0x85;
  st.c = 1;
  struct Want {
    uint8_t a, f95, fa1;
  } wants[] = {{0x00, 0x41, 0x85}, {0x00, 0x41, 0x05}, {0x01, 0x41, 0x05}};
  for (const Want &w : wants) {
    RunResult r = RunNative(0x08C285, fn_08_C285_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.a & 0xFF, w.a);
    EXPECT_EQ(r.z, w.a == 0);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.c, 1);  // the carry as it came
    EXPECT_EQ(r.ram[0x0095], w.f95);
    EXPECT_EQ(r.ram[0x00A1], w.fa1);
    st.ram = r.ram;
  }
  GuestState none = Sub();
  none.ram[0x0095] = 0x7F;
  RunResult r = RunNative(0x08C285, fn_08_C285_M1X0, none);
  EXPECT_EQ(r.a & 0xFF, 0x01);
  EXPECT_EQ(Changed(r, none), 0u);
}

// Each step once with its condition met and once without: what it stores,
// and whether the index D+$11 moves on.
TEST_F(Range08ABD7, StepsWaitOrMoveOn) {
  struct Poke {
    uint16_t addr;
    uint8_t value;
  };
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    std::vector<Poke> set;
    bool advance;
    std::vector<Poke> want;
  } cases[] = {
      {"C1E3 waits", 0x08C1E3, fn_08_C1E3_M1X0, {{0x0049, 0x01}}, false, {}},
      {"C1E3 moves on", 0x08C1E3, fn_08_C1E3_M1X0, {{0x0049, 0x00}}, true, {}},
      {"C1EB without a flag", 0x08C1EB, fn_08_C1EB_M1X0, {{0x0095, 0x7F}}, false, {}},
      {"C1EB with $00A1", 0x08C1EB, fn_08_C1EB_M1X0, {{0x00A1, 0x80}, {0x0765, 0x55}}, true,
       {{0x00A1, 0x00}, {0x0320, 0x80}, {0x0765, 0x00}}},
      {"C200 counts", 0x08C200, fn_08_C200_M1X0, {{kC00 + 0x13, 0x02}}, false, {{kC00 + 0x13, 0x01}}},
      {"C200 runs out", 0x08C200, fn_08_C200_M1X0, {{kC00 + 0x13, 0x01}}, true, {{kC00 + 0x13, 0x00}}},
      {"C206 counts", 0x08C206, fn_08_C206_M1X0, {{kC00 + 0x13, 0x00}}, false, {{kC00 + 0x13, 0xFF}}},
      {"C206 runs out", 0x08C206, fn_08_C206_M1X0, {{kC00 + 0x13, 0x01}}, true,
       {{kC00 + 0x40, 0x82}, {kC00 + 0x13, 0x40}}},
      {"C214 waits", 0x08C214, fn_08_C214_M1X0, {{kC00 + 0x50, 0x82}}, false, {}},
      {"C214 moves on", 0x08C214, fn_08_C214_M1X0, {}, true, {{kC00 + 0x13, 0xC0}}},
      {"C21C runs out", 0x08C21C, fn_08_C21C_M1X0, {{kC00 + 0x13, 0x01}}, true,
       {{kC00 + 0x50, 0x82}, {kC00 + 0x13, 0x00}}},
      {"C226 waits", 0x08C226, fn_08_C226_M1X0, {{kC00 + 0x30, 0x01}}, false, {}},
      {"C226 moves on", 0x08C226, fn_08_C226_M1X0, {}, true, {{kC00 + 0x13, 0x60}}},
      {"C22E counts", 0x08C22E, fn_08_C22E_M1X0, {{kC00 + 0x13, 0x05}}, false, {{kC00 + 0x13, 0x04}}},
      {"C22E runs out", 0x08C22E, fn_08_C22E_M1X0, {{kC00 + 0x13, 0x01}}, true,
       {{kC00 + 0x30, 0x82}, {kC00 + 0x32, 0x05}, {kC00 + 0x33, 0xD9}, {kC00 + 0x13, 0x00}}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kC00 + 0x10] = 0x01;
    st.ram[kC00 + 0x11] = 0x06;
    st.ram[kC00 + 0x12] = 0x00;
    for (const Poke &p : c.set) st.ram[p.addr] = p.value;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x11], c.advance ? 0x08 : 0x06) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x10], 0x01) << c.what;
    size_t changed = c.advance ? 1 : 0;
    for (const Poke &p : c.want) {
      EXPECT_EQ(r.ram[p.addr], p.value) << c.what << " $" << std::hex << p.addr;
      changed += st.ram[p.addr] != p.value;
    }
    EXPECT_EQ(Changed(r, st), changed) << c.what;
    // $C1EB posts the request $82 at $0049 (the frame responder answers it).
    if (c.addr == 0x08C1EB && c.advance) {
      const std::vector<std::pair<uint32_t, uint8_t>> want49 = {{0x0049, 0x82}};
      EXPECT_EQ(ResponderLog(), want49) << c.what;
    }

  }
}

TEST_F(Range08ABD7, CountFromZeroTakes256CallsAndTheIndexCarriesNoFurther) {
  GuestState st = Sub();
  st.ram[kC00 + 0x11] = 0xFF;
  st.ram[kC00 + 0x12] = 0x42;
  for (int call = 1; call <= 256; ++call) {
    RunResult r = RunNative(0x08C200, fn_08_C200_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kC00 + 0x13], (uint8_t)(0 - call));
    EXPECT_EQ(r.ram[kC00 + 0x11], call == 256 ? 0x01 : 0xFF) << call;
    EXPECT_EQ(r.ram[kC00 + 0x12], 0x42);
    st.ram = r.ram;
  }
}

TEST_F(Range08ABD7, LastStepClearsOnlyTheControlByte) {
  GuestState st = Sub();
  st.ram[kC00 + 0x10] = 0x01;
  st.ram[kC00 + 0x11] = 0x12;
  RunResult r = RunNative(0x08C1E0, fn_08_C1E0_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0x10], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x11], 0x12);
  EXPECT_EQ(Changed(r, st), 1u);
}

// ---------------------------------------------------------------------------
// The record builder $C35F / $C3E9.

uint8_t Add(uint8_t a, uint8_t b, int *carry) {
  int s = a + b + *carry;
  *carry = s > 0xFF;
  return (uint8_t)s;
}

TEST_F(Range08ABD7, RecordBuilderFirstFourRecords) {
  GuestState st = Sub(k600);
  for (int i = 0; i < 32; ++i) st.ram[0x0620 + i] = (uint8_t)(i * 7 + 1);
  st.ram[0x0626] = 0x00;  // s[6] of record 0 zero: $10
  st.ram[0x062E] = 0x09;  // of record 1 nine: $F4
  st.ram[0x0636] = 0x08;  // of record 2 eight, the last below nine: $18
  RunResult r = RunNative(0x08C35F, fn_08_C35F_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, k600);
  EXPECT_EQ(r.x, 0x0034);
  EXPECT_EQ(r.y, 0x0020);
  for (int k = 0; k < 4; ++k) {
    const uint8_t *s = &st.ram[0x0620 + 8 * k];
    int carry = 0;
    uint8_t b0 = Add(s[5], 0x10, &carry), b3 = Add(s[4], 0x10, &carry), b4 = Add(s[3], 0x10, &carry);
    uint8_t b6 = Add(s[2], 0x10, &carry), b7 = Add(s[1], 0x10, &carry);
    uint8_t b10 = s[6] < 9 ? (uint8_t)(s[6] + 0x10) : 0xF4;
    const uint8_t want[13] = {b0, 0x08, 0xD1, b3, b4, 0xF1, b6, b7, 0x01, 0xFD, b10, 0xFE, 0x0A};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(r.ram[0x0C60 + 13 * k + i], want[i]) << k << " +" << i;
  }
  EXPECT_EQ(r.ram[0x0C60 + 10], 0x10);
  EXPECT_EQ(r.ram[0x0C60 + 13 + 10], 0xF4);
  EXPECT_EQ(r.ram[0x0C60 + 26 + 10], 0x18);
}

TEST_F(Range08ABD7, RecordBuilderLastRecord) {
  struct Case {
    const char *what;
    uint8_t src[7];  // $0610-$0616
    uint8_t want[13];
  } cases[] = {
      {"$0615 and $0614 zero", {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00},
       {0x09, 0x01, 0xF3, 0xF3, 0x14, 0x13, 0x12, 0x11, 0x01, 0xFD, 0xF4, 0xFE, 0x00}},
      {"$0615 zero, $0614 five", {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x08},
       {0x09, 0x01, 0xF3, 0x15, 0x14, 0x13, 0x12, 0x11, 0x01, 0xFD, 0x18, 0xFE, 0x00}},
      {"$F5 carries into byte 3", {0x01, 0x02, 0x03, 0x04, 0x05, 0xF5, 0x09},
       {0x09, 0x01, 0x05, 0x16, 0x14, 0x13, 0x12, 0x11, 0x01, 0xFD, 0xF4, 0xFE, 0x00}},
      {"through $C3E9", {0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x01},
       {0x09, 0x01, 0x31, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0xFD, 0x11, 0xFE, 0x00}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub(k600);
    for (int i = 0; i < 7; ++i) st.ram[0x0610 + i] = c.src[i];
    RunResult r = RunNative(0x08C35F, fn_08_C35F_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.d, k600) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(r.ram[0x0C94 + i], c.want[i]) << c.what << " +" << i;
  }
}

// $C3E9 through its row, entered as $C35F's branch leaves it: D = $0C00
// with the caller's D on the stack, X = $34, A = $0615.
TEST_F(Range08ABD7, RecordTailThroughItsRow) {
  GuestState st = Sub(kC00);
  st.push_bytes = {0x06, 0x00};
  st.x = 0x0034;
  st.a = 0x0021;
  for (int i = 0; i < 7; ++i) st.ram[0x0610 + i] = (uint8_t)(i + 1);
  RunResult r = RunNative(0x08C3E9, fn_08_C3E9_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, k600);
  const uint8_t want[11] = {0x31, 0x15, 0x14, 0x13, 0x12, 0x11, 0x01, 0xFD, 0x17, 0xFE, 0x00};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.ram[0x0C96 + i], want[i]) << i;
}

// ---------------------------------------------------------------------------
// The record-table writers.

TEST_F(Range08ABD7, RecordTableOfC2A1) {
  for (uint8_t sel : {0x00, 0x80, 0x03, 0x89}) {
    GuestState st = Sub(kC00);
    st.ram[0x0601] = sel;
    st.ram[0x0115] = 0x5A;
    RunResult r = RunNative(0x08C2A1, fn_08_C2A1_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +sel;
    EXPECT_EQ(r.d, kC00) << +sel;
    EXPECT_EQ(r.s, kStackTop) << +sel;
    EXPECT_EQ(r.ram[0x0984], 0x08);
    EXPECT_EQ(r.ram[0x0985], 0x20);
    EXPECT_EQ(Word(r.ram, 0x0988), 0x0080);
    EXPECT_EQ(Word(r.ram, 0x098A), 0x00C8);
    EXPECT_EQ(r.ram[0x098C], 0x00);
    EXPECT_EQ(r.x, 0x0000) << +sel;  // X = 0 from the pointer load on
    // The image's block i at $A8C0 + 4i: $41 + $13i, $07 + $21i, $90 + 5i.
    int i = sel & 0x7F;
    uint8_t b0 = (uint8_t)(0x41 + 0x13 * i), b1 = (uint8_t)(0x07 + 0x21 * i), b2 = (uint8_t)(0x90 + 5 * i);
    uint16_t w1 = (uint16_t)(b0 << 8 | b1), w2 = (uint16_t)((b0 & 0xBF) << 8 | b2);
    const uint16_t words[6] = {w1, (uint16_t)(w1 + 2), (uint16_t)(w1 | 0x4000),
                               w2, (uint16_t)(w2 + 2), (uint16_t)(w2 | 0x4000)};
    const uint8_t first[6] = {0x68, 0x78, 0x88, 0x68, 0x78, 0x88};
    const uint8_t second[5] = {0xE4, 0xE4, 0xE4, 0xF4, 0xF4};
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(r.ram[0x0100 + 4 * n], first[n]) << +sel << " " << n;
      if (n < 5) {
        EXPECT_EQ(r.ram[0x0101 + 4 * n], second[n]) << +sel << " " << n;
      }
      EXPECT_EQ(Word(r.ram, 0x0102 + 4 * n), words[n]) << +sel << " " << n;
    }
    EXPECT_EQ(r.ram[0x0115], 0x5A);  // the third store goes to $010D again
    EXPECT_EQ(Word(r.ram, kC00 + 0x28), (2 * sel) & 0xFF);
    EXPECT_EQ(r.ram[0x0300], 0xAA);
    EXPECT_EQ(r.ram[0x0301], 0xAA);
  }
}

TEST_F(Range08ABD7, FallingValueOfBF47) {
  {
    GuestState st = Sub();
    st.ram[kC00 + 0x25] = 0x99;
    RunResult r = RunNative(0x08BF47, fn_08_BF47_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Changed(r, st), 0u);
  }
  // A start request keeps its low bits as the running control byte ($81
  // runs on as $01; $80 would leave $00, idle from the next call on).
  GuestState st = Sub();
  st.ram[kC00 + 0x20] = 0x81;
  for (int i = 0x21; i <= 0x40; ++i) st.ram[kC00 + i] = 0x66;
  for (int call = 1; call <= 61; ++call) {
    RunResult r = RunNative(0x08BF47, fn_08_BF47_M1X0, st);
    ASSERT_EQ(r.result, 0u) << call;
    EXPECT_EQ(r.d, kC00);
    EXPECT_EQ(r.s, kStackTop);
    uint8_t v = (uint8_t)(0x100 - 2 * (call < 60 ? call : 60));
    EXPECT_EQ(r.ram[kC00 + 0x25], v) << call;
    EXPECT_EQ(r.ram[0x098A], v) << call;
    EXPECT_EQ(r.ram[kC00 + 0x20], call < 60 ? 0x01 : 0x00) << call;
    if (call == 1) {
      EXPECT_EQ(Word(r.ram, kC00 + 0x21), 0x0200);
      for (int i = 0x26; i <= 0x30; ++i) EXPECT_EQ(r.ram[kC00 + i], 0x00) << i;
      // The start clears $22-$30 and nothing past it.
      for (int i = 0x31; i <= 0x40; ++i) EXPECT_EQ(r.ram[kC00 + i], 0x66) << i;
    }
    // The step is added with the carry cleared first: a carry set on entry
    // gives the same fraction and value.
    GuestState with_carry = st;
    with_carry.c = 1;
    RunResult rc = RunNative(0x08BF47, fn_08_BF47_M1X0, with_carry);
    for (int i = 0x20; i <= 0x25; ++i) EXPECT_EQ(rc.ram[kC00 + i], r.ram[kC00 + i]) << call << " " << i;
    st.ram = r.ram;
  }
}

// A block whose b2 has bit 7 clear and whose b0 has bit 6 clear (block 0
// patched to $81 $07 $05): the OR with $4000 sets bit 14 alone.
void PatchBlockZero() { ASSERT_TRUE(PatchImage(0x08A8C0, {0x81, 0x07, 0x05})); }

TEST_F(Range08ABD7, RecordTableOfC2A1SetsBit14Alone) {
  GuestState st = Sub(kC00);
  st.ram[0x0601] = 0x00;
  RunResult r = RunNative(0x08C2A1, fn_08_C2A1_M1X0, st, PatchBlockZero);
  ASSERT_EQ(r.result, 0u);
  const uint16_t words[6] = {0x8107, 0x8109, 0xC107, 0x8105, 0x8107, 0xC105};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(Word(r.ram, 0x0102 + 4 * n), words[n]) << n;
}

// Both writers hand $01:F800 the list at $A9E4: the entries from 32 on, their
// high-table bytes and the builder's own page are what the builder makes of
// that list called alone with the same parameter block.
GuestState WithOamMarks(GuestState st) {
  for (uint32_t a = 0x0180; a < 0x0300; ++a) st.ram[a] = 0x55;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) st.ram[a] = 0x77;
  return st;
}

void ExpectTheListAtA9E4(const RunResult &r, GuestState alone, const char *what) {
  alone.call_size = 3;
  alone.y = 0xA9E4;
  RunResult want = RunNative(0x01F800, fn_01_F800_M1X0, alone);
  ASSERT_EQ(want.result, 0u);
  bool differs = false;
  for (uint32_t a = 0x0180; a < 0x0300; ++a) differs |= want.ram[a] != 0x55;
  ASSERT_TRUE(differs) << what << ": the list places entries";
  for (uint32_t a = 0x0180; a < 0x0300; ++a) ASSERT_EQ(r.ram[a], want.ram[a]) << what << " $" << std::hex << a;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) ASSERT_EQ(r.ram[a], want.ram[a]) << what << " $" << std::hex << a;
  for (uint32_t a = 0x0900; a < 0x0A00; ++a) ASSERT_EQ(r.ram[a], want.ram[a]) << what << " $" << std::hex << a;
}

TEST_F(Range08ABD7, BothWritersHandTheBuilderTheListAtA9E4) {
  {
    GuestState st = WithOamMarks(Sub(kC00));
    st.ram[0x0601] = 0x03;
    RunResult r = RunNative(0x08C2A1, fn_08_C2A1_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    GuestState alone = st;
    PutWord(alone.ram, 0x0988, 0x0080);
    PutWord(alone.ram, 0x098A, 0x00C8);
    alone.ram[0x0984] = 0x08;
    alone.ram[0x0985] = 0x20;
    alone.ram[0x098C] = 0x00;
    ExpectTheListAtA9E4(r, alone, "C2A1");
  }
  {
    GuestState st = WithOamMarks(Sub(kC00));
    st.dec = 0;
    st.ram[kC00 + 0x20] = 0x01;
    PutWord(st.ram, kC00 + 0x21, 0x0200);
    PutWord(st.ram, kC00 + 0x23, 0x0000);
    st.ram[kC00 + 0x25] = 0xA2;
    RunResult r = RunNative(0x08BF47, fn_08_BF47_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(r.ram[0x098A], 0xA0);
    GuestState alone = st;
    alone.ram[0x098A] = 0xA0;
    ExpectTheListAtA9E4(r, alone, "BF47");
  }
}

// The second record bytes by the value at $098A after the call (D clear).
TEST_F(Range08ABD7, SecondBytesOfBF47ByValue) {
  struct Case {
    uint8_t value, low, high;  // $0101-$0109, $010D-$0115
  } cases[] = {{0x84, 0xA0, 0xB0}, {0x83, 0xE0, 0xE0}, {0xC3, 0xDF, 0xEF}, {0xC4, 0xE0, 0xE0}, {0xA0, 0xBC, 0xCC}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.dec = 0;
    st.ram[kC00 + 0x20] = 0x01;
    PutWord(st.ram, kC00 + 0x21, 0x0200);
    PutWord(st.ram, kC00 + 0x23, 0x0000);
    st.ram[kC00 + 0x25] = (uint8_t)(c.value + 2);
    RunResult r = RunNative(0x08BF47, fn_08_BF47_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x098A], c.value);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(r.ram[0x0101 + 4 * n], c.low) << std::hex << +c.value << " " << n;
      EXPECT_EQ(r.ram[0x010D + 4 * n], c.high) << std::hex << +c.value << " " << n;
    }
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.ram[kC00 + 0x20], c.value < 0x89 ? 0x00 : 0x01);
  }
}

// ---------------------------------------------------------------------------
// The ramp slots of $BDCA.

struct Ramp {
  GuestState st = Sub();
  RunResult Call() {
    RunResult r = RunNative(0x08BDCA, fn_08_BDCA_M1X0, st);
    st.ram = r.ram;
    return r;
  }
  uint16_t Out(int slot) const { return Word(st.ram, kC00 + 0x66 + 8 * slot); }
  uint8_t State(int slot) const { return st.ram[kC00 + 0x60 + 8 * slot]; }
};

TEST_F(Range08ABD7, RampSlotsRiseAndFallToTheirLimits) {
  Ramp ramp;
  ramp.st.ram[kC00 + 0x60] = 0x82;  // slot 0 rises
  ramp.st.ram[kC00 + 0x68] = 0x81;  // slot 1 falls
  ramp.st.ram[kC00 + 0x70] = 0x80;  // slot 2 falls once
  for (int call = 1; call <= 17; ++call) {
    RunResult r = ramp.Call();
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(ramp.Out(0), call < 16 ? 0x10 * call : 0x0100) << call;
    EXPECT_EQ(ramp.State(0), call < 16 ? 0x02 : 0x00) << call;
    EXPECT_EQ(ramp.Out(1), call < 17 ? (uint16_t)(0x10000 - 0x10 * call) : 0xFF00) << call;
    EXPECT_EQ(ramp.State(1), call < 17 ? 0x01 : 0x00) << call;
    EXPECT_EQ(ramp.Out(2), 0xFFF0) << call;
    EXPECT_EQ(ramp.State(2), 0x00) << call;
    EXPECT_EQ(r.x, 0xFFF8);
  }
}

// The carry comes back from the last slot's limit compare (slot 0 runs
// last): a falling output at or above $FF00 sets it, the clamp to $FF00
// (the output below it) leaves it clear.
TEST_F(Range08ABD7, RampReturnsTheCarryOfTheLastLimitCompare) {
  Ramp ramp;
  ramp.st.ram[kC00 + 0x60] = 0x81;  // slot 0 falls
  for (int call = 1; call <= 17; ++call) {
    RunResult r = ramp.Call();
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.c, call < 17 ? 1 : 0) << call;
    EXPECT_EQ(ramp.Out(0), call < 17 ? (uint16_t)(0x10000 - 0x10 * call) : 0xFF00) << call;
  }
}

// A start sets the step word and clears the fraction: after the first
// update the fraction byte is still 0 and the whole part is the step's.
TEST_F(Range08ABD7, RampStartSetsTheStepAndClearsTheFraction) {
  Ramp ramp;
  ramp.st.ram[kC00 + 0x60] = 0x82;  // slot 0 rises
  ramp.st.ram[kC00 + 0x68] = 0x81;  // slot 1 falls
  for (int i = 1; i < 8; ++i) ramp.st.ram[kC00 + 0x60 + i] = ramp.st.ram[kC00 + 0x68 + i] = 0x5A;
  ASSERT_EQ(ramp.Call().result, 0u);
  struct Want {
    uint16_t step;
    uint8_t whole, high;
    uint16_t out;
  } want[2] = {{0x1000, 0x10, 0x00, 0x0010}, {0xF000, 0xF0, 0xFF, 0xFFF0}};
  for (int slot = 0; slot < 2; ++slot) {
    const uint32_t at = kC00 + 0x60 + 8 * slot;
    EXPECT_EQ(Word(ramp.st.ram, at + 1), want[slot].step) << slot;
    EXPECT_EQ(ramp.st.ram[at + 3], 0x00) << slot;
    EXPECT_EQ(ramp.st.ram[at + 4], want[slot].whole) << slot;
    EXPECT_EQ(ramp.st.ram[at + 5], want[slot].high) << slot;
    EXPECT_EQ(ramp.Out(slot), want[slot].out) << slot;
  }
}

// A deadline met just after a start yields at the update $BE04 with the
// start's bytes in place, before the update clears the whole part and adds:
// the step word, the whole part and the addend of a rising start ($10, $10,
// $00) and of a falling one ($F0, $F0, $FF), the rest zero.
TEST_F(Range08ABD7, RampStartsYieldAtTheUpdateWithTheirBytes) {
  struct Case {
    uint8_t state, step, addend;
  } cases[] = {{0x82, 0x10, 0x00}, {0x81, 0xF0, 0xFF}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.state);
    GuestState st = Sub();
    for (int slot = 0; slot < 4; ++slot) st.ram[kC00 + 0x60 + 8 * slot] = 0x00;
    st.ram[kC00 + 0x80] = c.state;  // the slot at X = $20, the first pass
    // The start's last store is the output's high byte.
    ASSERT_EQ(RunWithDeadlineAtStore(0x08BDCA, st, kC00 + 0x87), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08BE04u);
    const uint8_t want[8] = {(uint8_t)(c.state & 0x7F), 0x00, c.step, 0x00, c.step, c.addend, 0x00, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_ram[kC00 + 0x80 + i], want[i]) << i;
    Shutdown();
  }
}

TEST_F(Range08ABD7, RampBuffersAlternate) {
  Ramp ramp;
  ramp.st.ram[kC00 + 0x52] = 0x00;
  for (int slot = 0; slot < 5; ++slot) PutWord(ramp.st.ram, kC00 + 0x66 + 8 * slot, (uint16_t)(0x1111 * (slot + 1)));
  for (int call = 0; call < 4; ++call) {
    uint8_t sel = ramp.st.ram[kC00 + 0x52];
    RunResult r = ramp.Call();
    uint16_t base = sel ? 0x0C90 : 0x0CB0;
    EXPECT_EQ(Word(r.ram, 0x0746), base) << call;
    EXPECT_EQ(r.ram[kC00 + 0x52], sel ^ 0x01) << call;
    EXPECT_EQ(r.y, base + 4) << call;
    // Idle slots keep their outputs, and the outputs are copied anyway.
    for (int slot = 0; slot < 5; ++slot)
      EXPECT_EQ(Word(r.ram, base + 4 + 3 * slot), 0x1111 * (slot + 1)) << call << " " << slot;
  }
  EXPECT_EQ(ramp.st.ram[kC00 + 0x52], 0x00);
}

}  // namespace
}  // namespace gamecode::range_08ABD7

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

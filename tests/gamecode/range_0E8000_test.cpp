// The generated routines of bank 0E on the reconstructed image against a
// model of what they store: the set-up $F3DD (attribute bytes, Y and X
// positions, tiles, size bits, the colour set and both upload requests)
// and every state of the dispatch $F3E0 (the refresh, the slide starts and
// the slide step with its end at $C0).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace gamecode::range_0E8000 {
namespace {

// The model's memory: the first 8 KiB of work RAM, as the bank reaches it.
using Ram = std::vector<uint8_t>;

// The layout record for the selector: the four group offsets from $0130.
std::vector<uint16_t> LayoutGroups(uint8_t sel) {
  const uint16_t record = ImageWordAt(0x0EF53C + 2 * (sel & 3));
  EXPECT_GE(record, 0x8000) << "the record lies in the bank's ROM";
  std::vector<uint16_t> groups;
  for (int g = 0; g < 4; ++g) groups.push_back(ImageWordAt(0x0E0000u | (uint16_t)(record + 2 * g)));
  return groups;
}

// $F4DD: the right column of the group at offset o gets a, the left one
// a - $10; returns a - $10.
uint8_t PlaceGroup(Ram &m, uint8_t a, uint16_t o) {
  m[0x013C + o] = a;
  m[0x0134 + o] = a;
  const uint8_t left = (uint8_t)(a - 0x10);
  m[0x0130 + o] = left;
  m[0x0138 + o] = left;
  return left;
}

// $F50C: tiles from the base of bits 2-3 of $07E1; $F4ED: the colour set of
// those bits to $0580.
void TilesAndColours(Ram &m) {
  const uint8_t base = (uint8_t)((m[0x07E1] & 0x0C) << 4);
  for (int k = 0; k < 16; ++k) m[0x0132 + 4 * k] = (uint8_t)(base + (k < 8 ? 2 * k : 0x20 + 2 * (k - 8)));
  m[0x0C81] = 0;
  m[0x0C82] = 0;
  m[0x0C83] = base;
  const uint16_t source = (uint16_t)(0x1E00 + ((m[0x07E1] & 0x0C) << 5));
  for (int i = 0; i < 0x80; ++i) m[0x0580 + i] = m[source + i];
}

// $F3DD: the whole set-up.
void ModelSetUp(Ram &m) {
  for (int e = 0; e < 16; ++e) m[0x0133 + 4 * e] = (uint8_t)(0x09 + 2 * (e / 4));
  for (uint16_t at : {0x0131, 0x0135, 0x0141, 0x0145, 0x0151, 0x0155, 0x0161, 0x0165}) m[at] = 0x47;
  for (uint16_t at : {0x0139, 0x013D, 0x0149, 0x014D, 0x0159, 0x015D, 0x0169, 0x016D}) m[at] = 0x57;
  const std::vector<uint16_t> groups = LayoutGroups(m[0x07E1]);
  const uint8_t rest[4] = {0xC0, 0xE4, 0x9C, 0x08};
  for (int g = 0; g < 4; ++g) PlaceGroup(m, rest[g], groups[g]);
  for (uint16_t at = 0x0303; at <= 0x0306; ++at) m[at] = 0xAA;
  m[0x0C80] = 0;
  TilesAndColours(m);
  m[0x0047] = 0x80;
  m[0x0048] = 0x80;
}

// The slide step from $F407, with the binary rules.
void SlideStep(Ram &m) {
  const std::vector<uint16_t> g = LayoutGroups(m[0x07E1]);
  const uint16_t acc = (uint16_t)((m[0x0C82] | m[0x0C83] << 8) + (m[0x0C84] | m[0x0C85] << 8));
  m[0x0C84] = (uint8_t)acc;
  m[0x0C85] = (uint8_t)(acc >> 8);
  m[0x0C86] = (uint8_t)(acc >> 8);
  const unsigned sum = (acc >> 8) + m[0x013C + g[0]];
  const bool carry = sum > 0xFF;
  uint8_t a = (uint8_t)sum;
  if (carry ? a < 0xC0 : a >= 0xC0) {
    m[0x0C80] = 0x86;
    a = 0xC0;
  }
  PlaceGroup(m, a, g[0]);
  PlaceGroup(m, (uint8_t)(a + 0x24), g[1]);
  PlaceGroup(m, (uint8_t)(a - 0x24), g[2]);
  PlaceGroup(m, carry ? (uint8_t)(m[0x013C + g[2]] - 0x24) : (uint8_t)(m[0x013C + g[1]] + 0x24), g[3]);
  m[0x0047] = 0x80;
}

// $F3E0 for the states that stay native.
void Dispatch(Ram &m) {
  uint8_t s = m[0x0C80];
  if (s & 0x80) {
    s &= 0x7F;
    m[0x0C80] = s;
    s = (uint8_t)(s + 6);  // the three-entry table is the six-entry one's end
  }
  switch (s >> 1) {
    case 0: return;
    case 1:
    case 2:
      m[0x0C85] = 0;
      SlideStep(m);
      return;
    case 3:
      m[0x0C80] = 0x86;
      TilesAndColours(m);
      m[0x0047] = 0x80;
      m[0x0048] = 0x80;
      return;
    case 4:
    case 5:
      m[0x0C82] = 0x00;
      m[0x0C83] = (s >> 1) == 4 ? 0x08 : 0xF8;
      m[0x0C84] = 0;
      m[0x0C85] = 0;
      SlideStep(m);
      return;
  }
  FAIL() << "state $" << std::hex << +m[0x0C80] << " leaves the native tables";
}

// A far caller's state with every byte the bank reads laid out: a pattern
// over the shadow, the size bits and the colour sets, the stack kept below
// the sets.
GuestState BankState(uint8_t sel) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x33;
  st.stack_top = 0x1D00;
  for (uint32_t a = 0x0130; a < 0x0170; ++a) st.ram[a] = (uint8_t)(a * 5 + 1);
  for (uint32_t a = 0x0300; a < 0x0308; ++a) st.ram[a] = 0x11;
  for (uint32_t a = 0x0580; a < 0x0600; ++a) st.ram[a] = 0x22;
  for (uint32_t a = 0x1E00; a < 0x2000; ++a) st.ram[a] = (uint8_t)(a * 7 + 3);
  st.ram[0x07E1] = sel;
  st.ram[0x0047] = 0x00;
  st.ram[0x0048] = 0x00;
  return st;
}

// A subroutine entered on its own: a near call with DB = $0E, as the
// entries set it.
GuestState SubroutineState(uint8_t sel) {
  GuestState st = BankState(sel);
  st.call_size = 2;
  st.db = 0x0E;
  return st;
}

::testing::AssertionResult SameBytes(const RunResult &r, const Ram &want) {
  for (uint32_t a = 0; a < 0x1D00 - 0x20; ++a)
    if (r.ram[a] != want[a]) {
      char text[64];
      snprintf(text, sizeof text, "$%04X is $%02X, want $%02X", (unsigned)a, r.ram[a], want[a]);
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

TEST(Range0E8000, SetUpLaysOutTheShadowAndRequestsBothUploads) {
  for (uint8_t sel : {0x00, 0x05, 0x0A, 0x0D, 0x0F, 0xF3, 0x02, 0x07}) {
    GuestState st = BankState(sel);
    st.c = sel & 1;  // the layout's addition clears the carry itself
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x0EF3DD, st, &r));
    Ram want(st.ram.begin(), st.ram.end());
    ModelSetUp(want);
    EXPECT_TRUE(SameBytes(r, want)) << "selector $" << std::hex << +sel;
    // The colour copy's $1E00 addition is the last to touch the carry: clear.
    EXPECT_EQ(r.c, 0) << "selector $" << std::hex << +sel;
    EXPECT_EQ(r.db, 0x33);
    EXPECT_EQ(r.result, 0u);
  }
  Shutdown();
}

TEST(Range0E8000, EveryNativeStateStoresWhatItsRoutineStores) {
  struct Case {
    uint8_t state;
    uint16_t step, acc;
    uint8_t lead;  // the leading group's right column
  } cases[] = {
      {0x00, 0x0800, 0x0000, 0xB0}, {0x02, 0x0800, 0x0000, 0xB0}, {0x02, 0x0800, 0x0000, 0xB8},
      {0x02, 0x0800, 0x00F0, 0xF8}, {0x04, 0xF800, 0x0000, 0xC8}, {0x04, 0xF800, 0x0000, 0x04},
      {0x04, 0xF800, 0x00C0, 0xD0}, {0x04, 0xF800, 0x0040, 0xE0}, {0x06, 0x0800, 0x0000, 0xB0},
      {0x08, 0x1234, 0x5678, 0xA0}, {0x0A, 0x1234, 0x5678, 0xD8}, {0x80, 0x0800, 0x0000, 0xB0},
      {0x82, 0x1234, 0x5678, 0xB8}, {0x84, 0x1234, 0x5678, 0xC0}, {0x84, 0x1234, 0x5678, 0x10},
      {0x0A, 0x1234, 0x5678, 0xF0},
  };
  for (uint8_t sel : {0x00, 0x01, 0x06, 0x0B, 0x03, 0x02}) {
    for (const Case &c : cases) {
      GuestState st = BankState(sel);
      st.c = (sel >> 1) & 1;  // the slide step's addition clears the carry itself
      st.ram[0x0C80] = c.state;
      st.ram[0x0C82] = (uint8_t)c.step;
      st.ram[0x0C83] = (uint8_t)(c.step >> 8);
      st.ram[0x0C84] = (uint8_t)c.acc;
      st.ram[0x0C85] = (uint8_t)(c.acc >> 8);
      st.ram[0x0C86] = 0x5A;
      st.ram[0x013C + LayoutGroups(sel)[0]] = c.lead;
      RunResult r;
      ASSERT_TRUE(RunThroughRow(0x0EF3E0, st, &r));
      Ram want(st.ram.begin(), st.ram.end());
      Dispatch(want);
      const std::string what = "selector " + std::to_string(sel) + " state " + std::to_string(c.state) +
                               " lead " + std::to_string(c.lead);
      EXPECT_TRUE(SameBytes(r, want)) << what;
      EXPECT_EQ(r.db, 0x33) << what;
      EXPECT_EQ(r.result, 0u) << what;
    }
  }
  Shutdown();
}

// A state past both tables: bit 7 cleared and stored, then the interpreter
// runs the code at the ROM word the index reads ($86: the word at $F404,
// the stand-in that counts in $1F0E; $87: the word at $F405, which leads to
// work RAM, where PLB; RTL ends the dispatch).
TEST(Range0E8000, StatesPastTheTablesStoreTheValueWithoutBitSeven) {
  for (uint8_t state : {0x86, 0x87}) {
    GuestState st = BankState(0x00);
    st.ram[0x0C80] = state;
    const uint16_t target = ImageWordAt(0x0EF3FE + (state & 0x7F));
    if (target < 0x2000) {
      st.ram[target] = 0xAB;
      st.ram[target + 1] = 0x6B;
    }
    st.ram[0x1F0E] = 0x40;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x0EF3E0, st, &r));
    EXPECT_EQ(r.ram[0x0C80], state & 0x7F) << std::hex << +state;
    EXPECT_EQ(r.ram[0x1F0E], target < 0x2000 ? 0x40 : 0x41) << std::hex << +state;
    EXPECT_EQ(r.db, 0x33) << std::hex << +state;
    EXPECT_EQ(r.result, 0u) << std::hex << +state;
  }
  Shutdown();
}

// The subroutines entered on their own (DB = $0E, as the entries set it):
// what each leaves in the registers as its steps give it.
TEST(Range0E8000, SubroutinesLeaveTheirStatedRegisters) {
  for (uint8_t sel : {0x00, 0x07, 0x0D}) {
    GuestState st = SubroutineState(sel);
    st.a = 0x5A5A;
    st.x = 0x1111;
    st.y = 0x2222;
    const uint8_t base = (uint8_t)((sel & 0x0C) << 4);
    RunResult r;
    // $F50C: B cleared first, then 8-bit counting: A = base + $40.
    ASSERT_TRUE(RunThroughRow(0x0EF50C, st, &r));
    EXPECT_EQ(r.a, (uint16_t)(uint8_t)(base + 0x40)) << +sel;
    EXPECT_EQ(r.x, 0x0040) << +sel;
    EXPECT_EQ(r.y, 0x0000) << +sel;
    // $F5CD: X = $0040, A = $11 (B as it was); the word $0004 stored over
    // $0C80-$0C81 leaves $0C81 = 0 once $0C80 is counted down.
    GuestState counters = st;
    counters.ram[0x0C81] = 0x5C;
    ASSERT_TRUE(RunThroughRow(0x0EF5CD, counters, &r));
    EXPECT_EQ((uint8_t)r.a, 0x11) << +sel;
    EXPECT_EQ(r.x, 0x0040) << +sel;
    EXPECT_EQ(r.ram[0x0C80], 0x00) << +sel;
    EXPECT_EQ(r.ram[0x0C81], 0x00) << +sel;
    // $F4ED: X = source + $80, Y = $0600, A = $FFFF, DB = $01, the carry
    // of the $1E00 addition (clear) kept by the closing SEP #$20.
    ASSERT_TRUE(RunThroughRow(0x0EF4ED, st, &r));
    EXPECT_EQ(r.c, 0) << +sel;
    EXPECT_EQ(r.x, (uint16_t)(0x1E00 + ((sel & 0x0C) << 5) + 0x80)) << +sel;
    EXPECT_EQ(r.y, 0x0600) << +sel;
    EXPECT_EQ(r.a, 0xFFFF) << +sel;
    EXPECT_EQ(r.m, 1) << +sel;
    EXPECT_EQ(r.db, 0x01) << +sel;
    // $F4D5: A = $C0 with N set and Z clear, $0C80 = $86, X and Y kept.
    ASSERT_TRUE(RunThroughRow(0x0EF4D5, st, &r));
    EXPECT_EQ((uint8_t)r.a, 0xC0) << +sel;
    EXPECT_EQ(r.n, 1) << +sel;
    EXPECT_EQ(r.z, 0) << +sel;
    EXPECT_EQ(r.ram[0x0C80], 0x86) << +sel;
    EXPECT_EQ(r.x, 0x1111) << +sel;
    EXPECT_EQ(r.y, 0x2222) << +sel;
  }
  // $F4DD: A = the input minus $10, the carry clear below $10; X, Y kept.
  for (uint8_t in : {0x08, 0x10, 0xC0}) {
    GuestState st = SubroutineState(0);
    st.a = in;
    st.x = 0x0030;
    st.y = 0x2222;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x0EF4DD, st, &r));
    EXPECT_EQ((uint8_t)r.a, (uint8_t)(in - 0x10)) << +in;
    EXPECT_EQ(r.c, in >= 0x10 ? 1 : 0) << +in;
    EXPECT_EQ(r.x, 0x0030) << +in;
    EXPECT_EQ(r.y, 0x2222) << +in;
    EXPECT_EQ(r.ram[0x016C], in) << +in;
    EXPECT_EQ(r.ram[0x0164], in) << +in;
    EXPECT_EQ(r.ram[0x0160], (uint8_t)(in - 0x10)) << +in;
    EXPECT_EQ(r.ram[0x0168], (uint8_t)(in - 0x10)) << +in;
  }
  // $F4BF: A = the input minus $34, X = record word 2, Y kept.
  const uint16_t record = ImageWordAt(0x0EF53C);
  GuestState st = SubroutineState(0);
  st.a = 0x80;
  st.x = ImageWordAt(0x0E0000u | record);
  st.y = record;
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x0EF4BF, st, &r));
  EXPECT_EQ((uint8_t)r.a, 0x80 - 0x34);
  EXPECT_EQ(r.x, ImageWordAt(0x0E0000u | (uint16_t)(record + 4)));
  EXPECT_EQ(r.y, record);
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_0E8000

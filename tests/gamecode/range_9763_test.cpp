// The generated routines of bank 00 $9763-$A06C on the reconstructed image:
// their dispatch rows and names, and the edge cases of their mechanics, run
// natively.
//
// Sections, in file order: Rows, wrappers and aliases; The channel 0 start,
// the queue and the commit reset; Records, selectors and register lists; The
// request waits and the grid cursor; The cell routine and the loaders; The
// display set-up, the fills and the block move; Deadlines; The register
// stores of each routine; The unpacked sets in VRAM.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"

uint32_t fn_00_9899_M1X0(CpuState *cpu);
uint32_t bank_00_9937_M1X0(CpuState *cpu);
uint32_t fn_00_993C_M1X0(CpuState *cpu);
uint32_t fn_00_9965_M1X0(CpuState *cpu);
uint32_t fn_00_9969_M1X0(CpuState *cpu);
uint32_t fn_00_997E_M1X0(CpuState *cpu);
uint32_t bank_00_99ED_M1X0(CpuState *cpu);
uint32_t fn_00_9B4F_M1X0(CpuState *cpu);
uint32_t fn_00_9B66_M1X0(CpuState *cpu);
uint32_t bank_00_9BC8_M1X0(CpuState *cpu);
uint32_t fn_00_9BD8_M1X0(CpuState *cpu);
uint32_t fn_00_9BE7_M1X0(CpuState *cpu);
uint32_t fn_00_9C28_M1X0(CpuState *cpu);
uint32_t fn_00_9CB6_M1X0(CpuState *cpu);
uint32_t fn_00_9CBA_M1X0(CpuState *cpu);
uint32_t fn_00_9CCA_M1X0(CpuState *cpu);
uint32_t bank_00_9D29_M1X0(CpuState *cpu);
uint32_t bank_00_9D2F_M1X0(CpuState *cpu);
uint32_t fn_00_9D48_M1X0(CpuState *cpu);
uint32_t bank_00_9D4B_M1X0(CpuState *cpu);
uint32_t fn_00_9D4D_M1X0(CpuState *cpu);
uint32_t fn_00_9D5F_M1X0(CpuState *cpu);
uint32_t bank_00_9D8C_M1X0(CpuState *cpu);
uint32_t bank_00_9E4C_M1X0(CpuState *cpu);
uint32_t bank_00_9E63_M1X0(CpuState *cpu);
uint32_t bank_00_9E6A_M1X0(CpuState *cpu);
uint32_t fn_00_9E89_M1X0(CpuState *cpu);
uint32_t fn_00_9E96_M1X0(CpuState *cpu);
uint32_t fn_00_9E9C_M1X0(CpuState *cpu);
uint32_t fn_00_9EA2_M1X0(CpuState *cpu);
uint32_t fn_00_9EC5_M1X0(CpuState *cpu);
uint32_t fn_00_9ED8_M0X0(CpuState *cpu);
uint32_t fn_00_9EDE_M1X0(CpuState *cpu);
void fn_00_9899(CpuState *cpu);
void bank_00_9937(CpuState *cpu);
void fn_00_993C(CpuState *cpu);
void fn_00_9965(CpuState *cpu);
void fn_00_9969(CpuState *cpu);
void fn_00_997E(CpuState *cpu);
void bank_00_99ED(CpuState *cpu);
void fn_00_9B4F(CpuState *cpu);
void fn_00_9B66(CpuState *cpu);
void bank_00_9BC8(CpuState *cpu);
void fn_00_9BD8(CpuState *cpu);
void fn_00_9BE7(CpuState *cpu);
void fn_00_9C28(CpuState *cpu);
void fn_00_9CB6(CpuState *cpu);
void fn_00_9CBA(CpuState *cpu);
void fn_00_9CCA(CpuState *cpu);
void bank_00_9D29(CpuState *cpu);
void bank_00_9D2F(CpuState *cpu);
void fn_00_9D48(CpuState *cpu);
void bank_00_9D4B(CpuState *cpu);
void fn_00_9D4D(CpuState *cpu);
void fn_00_9D5F(CpuState *cpu);
void bank_00_9D8C(CpuState *cpu);
void bank_00_9E4C(CpuState *cpu);
void bank_00_9E63(CpuState *cpu);
void bank_00_9E6A(CpuState *cpu);
void fn_00_9E89(CpuState *cpu);
void fn_00_9E96(CpuState *cpu);
void fn_00_9E9C(CpuState *cpu);
void fn_00_9EA2(CpuState *cpu);
void fn_00_9EC5(CpuState *cpu);
void fn_00_9ED8(CpuState *cpu);
void fn_00_9EDE(CpuState *cpu);

namespace gamecode::range_9763 {
namespace {

class Range9763 : public ShutdownAfterEach {};

std::vector<RegWrite> Writes(std::initializer_list<std::pair<uint16_t, uint8_t>> list) {
  std::vector<RegWrite> out;
  for (const auto &w : list) out.push_back({0x00, w.first, w.second});
  return out;
}

// ---- Rows, wrappers and aliases ----

TEST_F(Range9763, EveryEntryHasItsRowWrapperAndAlias) {
  // The slot is the one compiled variant's index.
  const size_t rows = ExpectRowsAndAliases({
      {0x009899, 2, fn_00_9899_M1X0, fn_00_9899},
      {0x009937, 2, bank_00_9937_M1X0, bank_00_9937},
      {0x00993C, 2, fn_00_993C_M1X0, fn_00_993C},
      {0x009965, 2, fn_00_9965_M1X0, fn_00_9965},
      {0x009969, 2, fn_00_9969_M1X0, fn_00_9969},
      {0x00997E, 2, fn_00_997E_M1X0, fn_00_997E},
      {0x0099ED, 2, bank_00_99ED_M1X0, bank_00_99ED},
      {0x009B4F, 2, fn_00_9B4F_M1X0, fn_00_9B4F},
      {0x009B66, 2, fn_00_9B66_M1X0, fn_00_9B66},
      {0x009BC8, 2, bank_00_9BC8_M1X0, bank_00_9BC8},
      {0x009BD8, 2, fn_00_9BD8_M1X0, fn_00_9BD8},
      {0x009BE7, 2, fn_00_9BE7_M1X0, fn_00_9BE7},
      {0x009C28, 2, fn_00_9C28_M1X0, fn_00_9C28},
      {0x009CB6, 2, fn_00_9CB6_M1X0, fn_00_9CB6},
      {0x009CBA, 2, fn_00_9CBA_M1X0, fn_00_9CBA},
      {0x009CCA, 2, fn_00_9CCA_M1X0, fn_00_9CCA},
      {0x009D29, 2, bank_00_9D29_M1X0, bank_00_9D29},
      {0x009D2F, 2, bank_00_9D2F_M1X0, bank_00_9D2F},
      {0x009D48, 2, fn_00_9D48_M1X0, fn_00_9D48},
      {0x009D4B, 2, bank_00_9D4B_M1X0, bank_00_9D4B},
      {0x009D4D, 2, fn_00_9D4D_M1X0, fn_00_9D4D},
      {0x009D5F, 2, fn_00_9D5F_M1X0, fn_00_9D5F},
      {0x009D8C, 2, bank_00_9D8C_M1X0, bank_00_9D8C},
      {0x009E4C, 2, bank_00_9E4C_M1X0, bank_00_9E4C},
      {0x009E63, 2, bank_00_9E63_M1X0, bank_00_9E63},
      {0x009E6A, 2, bank_00_9E6A_M1X0, bank_00_9E6A},
      {0x009E89, 2, fn_00_9E89_M1X0, fn_00_9E89},
      {0x009E96, 2, fn_00_9E96_M1X0, fn_00_9E96},
      {0x009E9C, 2, fn_00_9E9C_M1X0, fn_00_9E9C},
      {0x009EA2, 2, fn_00_9EA2_M1X0, fn_00_9EA2},
      {0x009EC5, 2, fn_00_9EC5_M1X0, fn_00_9EC5},
      {0x009ED8, 0, fn_00_9ED8_M0X0, fn_00_9ED8},
      {0x009EDE, 2, fn_00_9EDE_M1X0, fn_00_9EDE},
  });
  EXPECT_EQ(DispatchRowsIn(0x009763, 0x00A06C), rows);
}

// ---- The channel 0 start, the queue and the commit reset ----

// The three entries of the channel 0 start: each stores the source address,
// the bank and the count, then starts the channel, and keeps the high byte
// of A; a count of 0 goes out unchanged.
TEST_F(Range9763, ChannelZeroStartsProgramSourceBankAndCountInOrder) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t a, x, y;
    uint16_t src;
    uint8_t bank;
  } cases[] = {
      {0x009D48, fn_00_9D48_M1X0, 0x1234, 0x0800, 0x5555, 0x8000, 0x7F},
      {0x009D4B, bank_00_9D4B_M1X0, 0xAB00, 0x0040, 0x2000, 0x2000, 0x7F},
      {0x009D4D, fn_00_9D4D_M1X0, 0x347E, 0x0000, 0x2000, 0x2000, 0x7E},
      {0x009D4D, fn_00_9D4D_M1X0, 0xFF08, 0xFFFF, 0x9000, 0x9000, 0x08},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = c.a;
    st.x = c.x;
    st.y = c.y;
    st.n = 1;
    st.z = 1;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    std::vector<RegWrite> expect = Writes({{0x4302, (uint8_t)c.src},
                                           {0x4303, (uint8_t)(c.src >> 8)},
                                           {0x4304, c.bank},
                                           {0x4305, (uint8_t)c.x},
                                           {0x4306, (uint8_t)(c.x >> 8)},
                                           {0x420B, 0x01}});
    ASSERT_GE(r.writes.size(), expect.size()) << std::hex << c.entry;
    EXPECT_EQ(std::vector<RegWrite>(r.writes.begin(), r.writes.begin() + 6), expect) << std::hex << c.entry;
    EXPECT_EQ(r.a, (uint16_t)((c.a & 0xFF00) | 0x01)) << std::hex << c.entry;
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.src);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.s, kStackTop);
    Shutdown();
  }
}

// The queue entry: ($80, Y, $8000, $7F, X), the end mark, pending last;
// $9D2F keeps the VRAM word address the queue holds.
TEST_F(Range9763, QueuePostingWritesOneEntryAndTheEndMark) {
  GuestState st = PlainState();
  st.ram[0x037E] = 0x5A;
  st.ram[0x0380] = 0x11;
  st.ram[0x0381] = 0x22;
  st.y = 0x1000;
  st.x = 0x0400;
  RunResult r = RunNative(0x009D29, bank_00_9D29_M1X0, st);
  const uint8_t expect[] = {0x80, 0x5A, 0x80, 0x00, 0x10, 0x00, 0x80, 0x7F, 0x00, 0x04, 0x7F};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.ram[0x037D + i], expect[i]) << i;
  EXPECT_EQ(r.y, 0x8000);
  EXPECT_EQ(r.a & 0xFF, 0x80);
  EXPECT_EQ(r.n, 1);
  EXPECT_TRUE(r.writes.empty());
  Shutdown();

  st.y = 0x2345;
  r = RunNative(0x009D2F, bank_00_9D2F_M1X0, st);
  EXPECT_EQ(r.ram[0x0380], 0x11);
  EXPECT_EQ(r.ram[0x0381], 0x22);
  EXPECT_EQ(r.ram[0x0382], 0x45);
  EXPECT_EQ(r.ram[0x0383], 0x23);
  EXPECT_EQ(r.ram[0x037D], 0x80);
}

// $9E89 clears the four request bytes and leaves registers and flags.
TEST_F(Range9763, CommitResetClearsFourBytesOnly) {
  GuestState st = PlainState();
  for (size_t i = 0x0300; i < 0x0800; ++i) st.ram[i] = 0xEE;
  st.a = 0x1234;
  st.x = 0x5678;
  st.y = 0x9ABC;
  st.n = 1;
  st.c = 1;
  RunResult r = RunNative(0x009E89, fn_00_9E89_M1X0, st);
  for (size_t i = 0x0300; i < 0x0800; ++i) {
    bool cleared = i == 0x070C || i == 0x070F || i == 0x037D || i == 0x0770;
    EXPECT_EQ(r.ram[i], cleared ? 0 : 0xEE) << std::hex << i;
  }
  EXPECT_EQ(r.a, 0x1234);
  EXPECT_EQ(r.x, 0x5678);
  EXPECT_EQ(r.y, 0x9ABC);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.c, 1);
}

// ---- Records, selectors and register lists ----

// The void alias with M clear runs the interpreter, which stores 16 bits at
// each of the four cells: nothing native ran.
TEST_F(Range9763, AliasWithSixteenBitAccumulatorGoesToTheInterpreter) {
  GuestState st = PlainState();
  for (size_t i = 0x0300; i < 0x0800; ++i) st.ram[i] = 0xEE;
  st.m = 0;
  EXPECT_EQ(RunAlias(st, 0x00, fn_00_9E89, AliasCaller::kHost), 1);
  EXPECT_EQ(g_ram[0x070D], 0);
  EXPECT_EQ(g_ram[0x0771], 0);
  EXPECT_EQ(g_ram[0x037E], 0);
}

// The record reset: $993C leaves $0602; the words are cleared whole.
TEST_F(Range9763, RecordResetWithAndWithoutTheFirstByte) {
  for (bool full : {true, false}) {
    GuestState st = PlainState();
    for (size_t i = 0x0600; i < 0x0640; ++i) st.ram[i] = 0x77;
    RunResult r = full ? RunNative(0x009937, bank_00_9937_M1X0, st) : RunNative(0x00993C, fn_00_993C_M1X0, st);
    for (size_t i = 0x0600; i < 0x0640; ++i) {
      uint8_t v = 0x77;
      if (i == 0x0602 && full) v = 0x03;
      if (i == 0x0606) v = 0x03;
      if (i == 0x0603 || (i >= 0x0604 && i <= 0x0605) || (i >= 0x0610 && i <= 0x0616)) v = 0x00;
      if (i == 0x0620 || i == 0x0628 || i == 0x0630 || i == 0x0638) v = 0x80;
      EXPECT_EQ(r.ram[i], v) << std::hex << i << " full " << full;
    }
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.x, 0);
    Shutdown();
  }
}

// $9BC8: bits 0-1 of $0600 only; with the decimal flag the add is decimal.
TEST_F(Range9763, SelectorOffsetFromTheLowTwoBits) {
  struct Case {
    uint8_t sel, dec;
    uint16_t value;
    uint8_t carry;
  } cases[] = {{0x00, 0, 0x8000, 0}, {0x01, 0, 0x9000, 0}, {0x06, 0, 0xA000, 0}, {0xFF, 0, 0xB000, 0},
               {0x04, 0, 0x8000, 0}, {0x07, 0, 0xB000, 0}, {0x02, 1, 0x0000, 1}, {0x03, 1, 0x1000, 1},
               {0x01, 1, 0x9000, 0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0600] = c.sel;
    st.dec = c.dec;
    st.a = 0xFFFF;
    RunResult r = RunNative(0x009BC8, bank_00_9BC8_M1X0, st);
    EXPECT_EQ(r.a, c.value) << (int)c.sel << " dec " << (int)c.dec;
    EXPECT_EQ(r.y, c.value) << (int)c.sel;
    EXPECT_EQ(r.c, c.carry) << (int)c.sel;
    Shutdown();
  }
}

// $9CCA through D = $2100: the single bytes, then the register pairs low
// byte first, in the record's order; the shadows get the same words.
TEST_F(Range9763, RegisterRecordWritesPairsLowByteFirst) {
  GuestState st = PlainState();
  st.d = 0x2100;
  st.y = 0x9FB6;
  RunResult r = RunNative(0x009CCA, fn_00_9CCA_M1X0, st);
  const std::vector<uint8_t> &img = GuestImage();
  auto rec = [&](int i) { return img[0x9FB6 - 0x8000 + i]; };
  std::vector<RegWrite> expect = Writes({{0x2115, rec(0)}, {0x2101, rec(1)}, {0x2105, rec(2)},
                                         {0x2107, rec(3)}, {0x2108, rec(4)}, {0x2109, rec(5)},
                                         {0x210A, rec(6)}, {0x210B, rec(7)}, {0x210C, rec(8)},
                                         {0x212C, rec(22)}, {0x212D, rec(23)}, {0x2130, rec(24)},
                                         {0x2131, rec(25)}});
  EXPECT_EQ(r.writes, expect);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.ram[0x0710 + i], rec(9 + i)) << i;
  EXPECT_EQ(r.ram[0x070F], rec(21));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r.ram[0x0760 + i], rec(22 + i));
    EXPECT_EQ(r.ram[0x0768 + i], rec(22 + i));
    EXPECT_EQ(r.ram[0x0762 + i], rec(24 + i));
    EXPECT_EQ(r.ram[0x076A + i], rec(24 + i));
  }
  EXPECT_EQ(r.a & 0xFF, rec(21));
  EXPECT_EQ(r.x, rec(24) | rec(25) << 8);
  EXPECT_EQ(r.y, 0x9FB6);
}

// $9D5F: the address, then 16 zero words; X = 0 and M set again.
TEST_F(Range9763, SixteenZeroWordsFromTheGivenAddress) {
  GuestState st = PlainState();
  st.d = 0x2100;
  st.x = 0x6000;
  st.a = 0x4321;
  RunResult r = RunNative(0x009D5F, fn_00_9D5F_M1X0, st);
  std::vector<RegWrite> expect = Writes({{0x2116, 0x00}, {0x2117, 0x60}});
  for (int i = 0; i < 16; ++i) {
    expect.push_back({0x00, 0x2118, 0x00});
    expect.push_back({0x00, 0x2119, 0x00});
  }
  EXPECT_EQ(r.writes, expect);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.a, 0x4321);
}

// Only M changes in P: the caller's carry comes back either way.
TEST_F(Range9763, SixteenZeroWordsKeepTheCallersCarry) {
  for (uint8_t c : {0, 1}) {
    GuestState st = PlainState();
    st.d = 0x2100;
    st.x = 0x6000;
    st.c = c;
    RunResult r = RunNative(0x009D5F, fn_00_9D5F_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.c, c);
    Shutdown();
  }
}

// The register list at D + $A004 with D = 0 (the test list in ROM): three
// single bytes, then two pairs, each pair to one address; an empty list
// (pointed into work RAM at $1000 by D = $6FFC) returns at once.
TEST_F(Range9763, RegisterListRecordsOfBothKinds) {
  GuestState st = PlainState();
  for (size_t i = 0x1E38; i < 0x1E60; ++i) st.ram[i] = 0x77;
  RunResult r = RunNative(0x009EDE, fn_00_9EDE_M1X0, st);
  const std::vector<uint8_t> &img = GuestImage();
  const uint8_t *list = &img[0xA004 - 0x8000];
  ASSERT_EQ(list[0] | list[1] << 8, 0x1E40);
  ASSERT_EQ(list[2], 0x03);
  ASSERT_EQ(list[6] | list[7] << 8, 0x1E50);
  ASSERT_EQ(list[8], 0x82);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ram[0x1E40 + i], list[3 + i]) << i;
  EXPECT_EQ(r.ram[0x1E43], 0x77);
  EXPECT_EQ(r.ram[0x1E50], list[10]);  // the pair's second byte overwrites its first
  EXPECT_EQ(r.ram[0x1E51], list[12]);
  EXPECT_EQ(r.ram[0x1E52], 0x77);
  EXPECT_EQ(r.x, 0xA004 + 13);  // the end mark
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.ram[0x00C0], 0);
  Shutdown();

  GuestState e = PlainState();
  e.d = 0x6FFC;
  r = RunNative(0x009EDE, fn_00_9EDE_M1X0, e);
  EXPECT_EQ(r.x, 0xA004);
  EXPECT_EQ(r.y, 0);
}

// ---- The request waits and the grid cursor ----

// The request waits: $82 or $81 posted, one wait in the loop and the final
// one when the request is cleared during the first.
TEST_F(Range9763, RequestWaitsPostTheirValueAndWaitTwice) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t value;
  } cases[] = {{0x009CB6, fn_00_9CB6_M1X0, 0x82}, {0x009CBA, fn_00_9CBA_M1X0, 0x81}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = 0x1111;
    st.y = 0x2222;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    std::vector<std::pair<uint32_t, uint8_t>> expect = {{0x49, c.value}, {0x44, 0x01}, {0x44, 0x01}};
    EXPECT_EQ(ResponderLog(), expect) << std::hex << c.entry;
    EXPECT_EQ(r.a & 0xFF, 0);
    EXPECT_EQ(r.z, 1);
    EXPECT_EQ(r.x, 0x1111);
    EXPECT_EQ(r.y, 0x2222);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    Shutdown();
  }
}

// The grid cursor, one call per state (D = 0): idle writes nothing; a start
// request redraws cell 0; a waiting state becomes active once $49 is 0.
TEST_F(Range9763, GridCursorStatesIdleStartAndWait) {
  GuestState st = PlainState();
  for (size_t i = 0x0100; i < 0x0200; ++i) st.ram[i] = 0x55;
  for (int i = 0; i < 0x200; ++i) st.ram[0x1E00 + i] = (uint8_t)(i * 3 + 1);
  st.ram[0x02] = 2;
  st.ram[0x03] = 3;
  st.db = 0x7E;  // the redraw's block move leaves DB = $00

  // Work RAM below the stack.
  auto low = [](const std::vector<uint8_t> &ram) { return std::vector<uint8_t>(ram.begin(), ram.begin() + 0x1F00); };
  RunResult idle = RunNative(0x009D8C, bank_00_9D8C_M1X0, st);
  EXPECT_EQ(low(idle.ram), low(st.ram));
  EXPECT_TRUE(idle.writes.empty());
  Shutdown();

  st.ram[0x00] = 0x81;
  RunResult start = RunNative(0x009D8C, bank_00_9D8C_M1X0, st);
  EXPECT_EQ(start.ram[0x00], 0x01);
  EXPECT_EQ(start.ram[0x02], 0);
  EXPECT_EQ(start.ram[0x03], 0);
  EXPECT_EQ(start.ram[0x0600], 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(start.ram[0x0520 + i], st.ram[0x1E00 + i]) << i;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(start.ram[0x0103 + 4 * k], 0x03) << k;
  EXPECT_EQ(start.ram[0x0113], 0x55);  // cell 1 untouched
  EXPECT_EQ(start.ram[0x47], 0x81);
  EXPECT_EQ(start.ram[0x48], 0x81);
  EXPECT_EQ(start.ram[0x0325], 0xE6);  // the request value posted
  EXPECT_EQ(start.db, 0x00);
  EXPECT_EQ(start.a, 0xFF81);
  EXPECT_EQ(start.x, 0x1E20);
  EXPECT_EQ(start.y, 0x0540);
  Shutdown();

  for (uint8_t req : {0x00, 0x81}) {
    GuestState w = st;
    w.ram[0x00] = 0x01;
    w.ram[0x49] = req;
    RunResult r = RunNative(0x009D8C, bank_00_9D8C_M1X0, w);
    std::vector<uint8_t> expect = w.ram;
    if (req == 0) expect[0x00] = 0x02;
    EXPECT_EQ(low(r.ram), low(expect)) << (int)req;
    Shutdown();
  }
}

// Active state: the finish request is served before the step request; a
// step moves one cell (wrapping) and redraws; the blocked step does not move.
TEST_F(Range9763, GridCursorFinishAndSteps) {
  struct Case {
    uint8_t a1, step, col, row, flag9d, sel;
    uint8_t state, col_after, row_after, sel_after;
    bool redraw;
    uint8_t s601, s602;  // 0xFF: untouched
    uint8_t b93 = 0x80;  // the step request byte
  } cases[] = {
      // finish: $0601 = $0600 >> 2, $0602 = 3 - ($0600 & 3)
      {0x80, 0x01, 1, 1, 0x00, 0x06, 0x00, 1, 1, 0x06, false, 0x01, 0x01},
      {0x80, 0x01, 1, 1, 0x00, 0x86, 0x00, 1, 1, 0x86, false, 0xFF, 0xFF},  // bit 7: no stores
      {0x00, 0x01, 3, 1, 0x00, 0x05, 0x02, 0, 1, 0x04, true, 0xFF, 0xFF},   // next column wraps
      {0x00, 0x02, 0, 2, 0x00, 0x08, 0x02, 3, 2, 0x0B, true, 0xFF, 0xFF},   // previous column wraps
      {0x00, 0x04, 1, 3, 0x00, 0x0D, 0x02, 1, 0, 0x01, true, 0xFF, 0xFF},   // next row wraps
      {0x00, 0x00, 2, 0, 0x00, 0x02, 0x02, 2, 3, 0x0E, true, 0xFF, 0xFF},   // none of the bits
      {0x00, 0x01, 3, 2, 0x80, 0x0B, 0x02, 3, 2, 0x90, false, 0xFF, 0xFF},  // blocked
      {0x00, 0x01, 3, 2, 0x00, 0x0B, 0x02, 0, 2, 0x08, true, 0xFF, 0xFF},   // flag clear: moves
      // The request keeps its low bits once bit 7 is taken off.
      {0x00, 0x01, 3, 1, 0x00, 0x05, 0x02, 0, 1, 0x04, true, 0xFF, 0xFF, 0x81},
      // finish with bit 0 set in both: $A1 keeps it, $0602 = 3 - 1
      {0x81, 0x01, 1, 1, 0x00, 0x05, 0x00, 1, 1, 0x05, false, 0x01, 0x02},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    for (size_t i = 0x0100; i < 0x0200; ++i) st.ram[i] = 0x55;
    for (int i = 0; i < 0x200; ++i) st.ram[0x1E00 + i] = (uint8_t)(i * 5 + 7);
    st.ram[0x00] = 0x02;
    st.ram[0xA1] = c.a1;
    st.ram[0x93] = c.b93;
    st.ram[0x92] = c.step;
    st.ram[0x02] = c.col;
    st.ram[0x03] = c.row;
    st.ram[0x9D] = c.flag9d;
    st.ram[0x0600] = c.sel;
    st.ram[0x0601] = 0xFF;
    st.ram[0x0602] = 0xFF;
    RunResult r = RunNative(0x009D8C, bank_00_9D8C_M1X0, st);
    int line = (int)(&c - cases);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(r.ram[0x00], c.state) << line;
    EXPECT_EQ(r.ram[0xA1], c.a1 & 0x7F) << line;
    EXPECT_EQ(r.ram[0x93], c.a1 ? c.b93 : c.b93 & 0x7F) << line;  // the step waits behind a finish
    EXPECT_EQ(r.ram[0x02], c.col_after) << line;
    EXPECT_EQ(r.ram[0x03], c.row_after) << line;
    EXPECT_EQ(r.ram[0x0600], c.sel_after) << line;
    EXPECT_EQ(r.ram[0x0601], c.s601) << line;
    EXPECT_EQ(r.ram[0x0602], c.s602) << line;
    EXPECT_EQ(r.ram[0x9D], c.flag9d & 0x7F) << line;
    if (c.a1 == 0) {
      uint8_t old = (uint8_t)(4 * c.row + c.col);
      EXPECT_EQ(r.ram[0x0103 + 16 * old], c.redraw ? 0x01 : 0x01) << line;  // the old cell: $01
      EXPECT_EQ(r.ram[0x0325], 0xE6) << line;
      EXPECT_EQ(r.ram[0x47], 0x81) << line;
      if (c.redraw) {
        uint8_t n = c.sel_after;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r.ram[0x0103 + 16 * n + 4 * k], 0x03) << line;
        for (int i = 0; i < 32; ++i) EXPECT_EQ(r.ram[0x0520 + i], st.ram[0x1E00 + 32 * n + i]) << line;
        EXPECT_EQ(r.ram[0x48], 0x81) << line;
        EXPECT_EQ(r.x, 0x1E20 + 32 * n) << line;
      } else {
        EXPECT_EQ(r.ram[0x48], 0x00) << line;  // only the OAM request
        EXPECT_EQ(r.ram[0x0520], 0x00) << line;
      }
    }
    Shutdown();
  }
}

// The redraw's one mode change clears the carry before the colour source
// sum: with a row byte of 4, out of the grid, the cell number passes 15 and
// the last shift of the cell routine carries out, yet X still ends at
// $1E20 + 32n. A next-column step from (0, 4): the old cell is 16 (its sprite
// bytes at $0103 + 16 x (16 AND 15)), the new one 17.
TEST_F(Range9763, GridCursorRedrawClearsTheCellRoutinesCarry) {
  GuestState st = PlainState();
  for (size_t i = 0x0100; i < 0x0200; ++i) st.ram[i] = 0x55;
  st.ram[0x00] = 0x02;
  st.ram[0x93] = 0x80;
  st.ram[0x92] = 0x01;
  st.ram[0x02] = 0;
  st.ram[0x03] = 4;
  RunResult r = RunNative(0x009D8C, bank_00_9D8C_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x02], 1);
  EXPECT_EQ(r.ram[0x03], 4);
  EXPECT_EQ(r.ram[0xD1], 17);
  EXPECT_EQ(r.ram[0x0600], 17);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.ram[0x0103 + 4 * k], 0x01) << k;  // cell 16: 16 x 16 loses its high byte
    EXPECT_EQ(r.ram[0x0113 + 4 * k], 0x03) << k;  // cell 17
  }
  EXPECT_EQ(r.x, 0x1E20 + 32 * 17);
  EXPECT_EQ(r.y, 0x0540);
  EXPECT_EQ(r.a, 0xFF81);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.c, 0);  // the sum $1E00 + 32n stays below $10000
  Shutdown();
}

// $9E63 clears bit 7 of $9D only: the other seven bits stay.
TEST_F(Range9763, CursorMarkClearKeepsTheLowSevenBits) {
  for (uint8_t mark : {0x81, 0xFF, 0x01}) {
    GuestState st = PlainState();
    st.d = 0x0000;
    st.ram[0x9D] = mark;
    RunResult r = RunNative(0x009E63, bank_00_9E63_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x9D], mark & 0x7F) << (int)mark;
    Shutdown();
  }
}

// ---- The cell routine and the loaders ----

// The cell routine: 4 x row + column, four attribute bytes 4 apart; values
// above 3 lose the bits shifted out of the 8-bit product.
TEST_F(Range9763, CellAttributesOfTheFourSprites) {
  struct Case {
    uint8_t col, row;
    uint8_t cell;
    uint16_t x;
  } cases[] = {{0, 0, 0, 0x0000}, {1, 2, 9, 0x0090}, {3, 3, 15, 0x00F0}, {1, 4, 17, 0x0010}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x02] = c.col;
    st.ram[0x03] = c.row;
    st.ram[0xD0] = 0x2C;
    st.a = 0x7700;
    RunResult r = RunNative(0x009E6A, bank_00_9E6A_M1X0, st);
    EXPECT_EQ(r.ram[0xD1], c.cell);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.a, 0x002C);  // B = 0
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.ram[0x0103 + c.x + 4 * k], 0x2C) << (int)c.cell;
    Shutdown();
  }
}

// The graphics set and colour record loaders: table entry, bank, queued or
// immediate transfer, and the 32 bytes copied from bank $10.
TEST_F(Range9763, ColourRecordLoadersPickEntryBankAndTransfer) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t sel, brightness;
    uint16_t x_after;
    bool queued;
  } cases[] = {
      {0x009BD8, fn_00_9BD8_M1X0, 0x00, 0x00, 0xFB60, false},
      {0x009BD8, fn_00_9BD8_M1X0, 0x07, 0x00, 0x00A0, false},  // the source wraps to $10:0080
      {0x009BD8, fn_00_9BD8_M1X0, 0x02, 0x01, 0xFCE0, true},
      {0x009B4F, fn_00_9B4F_M1X0, 0x08, 0x01, 0xFF20, false},
      {0x009B4F, fn_00_9B4F_M1X0, 0x10, 0x00, 0x0020, false},  // the source wraps to $10:0000
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.db = 0x00;
    bool second = c.entry == 0x009BD8;
    st.ram[second ? 0x0601 : 0x0600] = c.sel;
    st.ram[0x0046] = c.brightness;
    for (int i = 0; i < 0x100; ++i) st.ram[i + 0x1000] = (uint8_t)i;
    RunResult r = RunNative(c.entry, c.fn, st);
    int line = (int)(&c - cases);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(r.x, c.x_after) << line;
    EXPECT_EQ(r.y, second ? 0x0460 : 0x05A0) << line;
    EXPECT_EQ(r.a, 0xFF81) << line;
    EXPECT_EQ(r.ram[0x0048], 0x81) << line;
    EXPECT_EQ(r.db, 0x00) << line;
    EXPECT_EQ(r.s, kStackTop) << line;
    bool vmadd = false;
    for (const RegWrite &w : r.writes) vmadd |= w.addr == 0x2116 || w.addr == 0x4300;
    EXPECT_EQ(vmadd, !c.queued) << line;
    EXPECT_EQ(r.ram[0x037D], c.queued ? 0x80 : 0x00) << line;
    if (c.queued) {
      EXPECT_EQ(r.ram[0x0380] | r.ram[0x0381] << 8, 0x1000) << line;
    }
    Shutdown();
  }
}

// The descriptor loader with bank $0D and both table entries of the test
// data: the cells, DB = K afterwards, and P + 1 at $09D2.
TEST_F(Range9763, DescriptorRecordsFillTheirCells) {
  struct Case {
    uint16_t index;
    uint8_t r1, r2;  // high nibble of the records' test words
    uint8_t byte_p;
    uint16_t p, r3, w6;
    uint8_t b8;
    uint16_t set;  // the fifth word of the first record: a graphics set
  } cases[] = {{0x0000, 0x10, 0x30, 0x5A, 0xC300, 0xC400, 0x7788, 0x99, 0x0E0E},
               {0x0002, 0x20, 0x40, 0x6B, 0xC301, 0xC410, 0xAABB, 0xCC, 0x1212}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0990] = 0x0D;
    st.ram[0x0991] = (uint8_t)c.index;
    st.ram[0x0992] = (uint8_t)(c.index >> 8);
    RunResult r = RunNative(0x009899, fn_00_9899_M1X0, st);
    auto word = [&](uint16_t a) { return (uint16_t)(r.ram[a] | r.ram[a + 1] << 8); };
    uint16_t w1 = (uint16_t)(c.r1 << 8), w2 = (uint16_t)(c.r2 << 8);
    EXPECT_EQ(word(0x0F81), w1 + 0x0101);
    EXPECT_EQ(word(0x0F89), w1 + 0x0102);
    EXPECT_EQ(word(0x0F91), w1 + 0x0103);
    EXPECT_EQ(word(0x0988), 0x0080);
    EXPECT_EQ(word(0x098A), 0x0088);
    EXPECT_EQ(word(0x097B), w1 + 0x0104);
    EXPECT_EQ(word(0x098E), c.set);
    EXPECT_EQ(word(0x0994), w1 + 0x0106);
    EXPECT_EQ(word(0x0996), w1 + 0x0107);
    EXPECT_EQ(r.ram[0x0986], 0x00);
    EXPECT_EQ(r.ram[0x0984], 0x08);
    EXPECT_EQ(r.ram[0x0985], 0x20);
    EXPECT_EQ(word(0x08D0), w2 + 0x0101);
    EXPECT_EQ(word(0x09D0), w2 + 0x0102);
    EXPECT_EQ(r.ram[0x09DA], c.byte_p);
    EXPECT_EQ(word(0x09D2), c.p + 1);
    EXPECT_EQ(word(0x08D4), w2 + 0x0104);
    EXPECT_EQ(word(0x09D4), w2 + 0x0105);
    EXPECT_EQ(word(0x08D6), w2 + 0x0106);
    EXPECT_EQ(word(0x09D6), w2 + 0x0107);
    EXPECT_EQ(word(0x08D2), c.r3);
    EXPECT_EQ(word(0x092C), c.w6);
    EXPECT_EQ(r.ram[0x092E], c.b8);
    EXPECT_EQ(r.db, 0x0D);
    EXPECT_EQ(r.x, c.r3);
    EXPECT_EQ(r.y, c.w6);
    EXPECT_EQ(r.a & 0xFF, c.b8);
    EXPECT_EQ(r.n, 1);
    Shutdown();
  }
}

// The glyph streams of the test table: the VRAM address codes, the two
// pieces of each glyph from either base (a glyph byte below $10 after code
// $08 included), the end code; the stream index wraps at 128.
TEST_F(Range9763, GlyphStreamsSendTwoPiecesPerGlyph) {
  struct Case {
    uint8_t sel;
    std::vector<uint16_t> sources;  // A1T0 per piece, in order
    std::vector<uint16_t> vram;     // VMADD stores
    uint16_t end;                   // X: the end code's address
  } cases[] = {
      {0x00,
       {0x8000, 0x8100, 0x80F0, 0x81F0, 0x8200, 0x8300, 0x9C51, 0x9D52, 0xA050, 0xA150},
       {0x4000},
       0x930A},
      {0x80,
       {0x8000, 0x8100, 0x80F0, 0x81F0, 0x8200, 0x8300, 0x9C51, 0x9D52, 0xA050, 0xA150},
       {0x4000},
       0x930A},
      {0x01, {}, {}, 0x9310},
      {0x02, {0x9CF0, 0x9DF0, 0x8EA0, 0x8FA0}, {0x1234, 0x6000}, 0x9328},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0600] = c.sel;
    st.d = 0x4321;
    st.db = 0x7E;
    RunResult r = RunNative(0x009C28, fn_00_9C28_M1X0, st);
    std::vector<uint16_t> sources, vram;
    int counts = 0, starts = 0;
    for (size_t i = 0; i + 1 < r.writes.size(); ++i) {
      const RegWrite &w = r.writes[i], &h = r.writes[i + 1];
      if (w.addr == 0x4302 && h.addr == 0x4303) sources.push_back((uint16_t)(w.value | h.value << 8));
      if (w.addr == 0x2116 && h.addr == 0x2117) vram.push_back((uint16_t)(w.value | h.value << 8));
      if (w.addr == 0x4305 && h.addr == 0x4306) counts += w.value == 0x10 && h.value == 0;
    }
    for (const RegWrite &w : r.writes) starts += w.addr == 0x420B;
    for (const RegWrite &w : r.writes) EXPECT_EQ(w.bank, 0x08) << (int)c.sel;
    EXPECT_EQ(sources, c.sources) << (int)c.sel;
    EXPECT_EQ(vram, c.vram) << (int)c.sel;
    EXPECT_EQ(counts, (int)c.sources.size());
    EXPECT_EQ(starts, (int)c.sources.size());
    EXPECT_EQ(r.x, c.end) << (int)c.sel;
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    Shutdown();
  }
}

// The bank $0D loader: sixteen passes, the VRAM address walk, the two
// skipped bytes of each block, and the 32-byte pieces in work RAM.
TEST_F(Range9763, TileBlocksWalkVramAndSkipTwoBytes) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.stack_top = 0x1DF0;  // the pieces fill $7E:1E00-$1FFF
  st.db = 0x00;
  RunResult r = RunNative(0x0099ED, bank_00_99ED_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  std::vector<uint16_t> vram, sources;
  int starts = 0;
  for (size_t i = 0; i + 1 < r.writes.size(); ++i) {
    const RegWrite &w = r.writes[i], &h = r.writes[i + 1];
    if (w.addr == 0x2116 && h.addr == 0x2117) vram.push_back((uint16_t)(w.value | h.value << 8));
    if (w.addr == 0x4302 && h.addr == 0x4303) sources.push_back((uint16_t)(w.value | h.value << 8));
  }
  for (const RegWrite &w : r.writes) starts += w.addr == 0x420B;
  EXPECT_EQ(starts, 48);
  ASSERT_EQ(vram.size(), 32u);
  uint16_t a = 0x7000;
  for (int pass = 0; pass < 16; ++pass) {
    EXPECT_EQ(vram[2 * pass], a) << pass;
    EXPECT_EQ(vram[2 * pass + 1], a + 0x100) << pass;
    a = (a & 0xFF) ? (uint16_t)((a & 0xFF00) + 0x200) : (uint16_t)(a + 0x80);
  }
  const std::vector<uint8_t> &img = GuestImage();
  const uint8_t *bank0d = &img[0x0D * 0x8000];
  uint16_t list = (uint16_t)(bank0d[0x0030] | bank0d[0x0031] << 8);
  ASSERT_EQ(sources.size(), 32u);
  for (int pass = 0; pass < 16; ++pass) {
    uint16_t block = (uint16_t)(bank0d[list - 0x8000 + 2 * pass] | bank0d[list - 0x8000 + 2 * pass + 1] << 8);
    EXPECT_EQ(sources[2 * pass], block) << pass;
    EXPECT_EQ(sources[2 * pass + 1], block + 0x202) << pass;  // past the tiles and the two bytes
    for (int i = 0; i < 32; ++i)
      EXPECT_EQ(r.ram[0x1E00 + 32 * pass + i], bank0d[block - 0x8000 + 0x202 + i]) << pass << " " << i;
  }
  EXPECT_EQ(r.ram[0x00D0], 0x00);
  EXPECT_EQ(r.ram[0x00D1], 0x80);
  EXPECT_EQ(r.ram[0x0048], 0x81);
  EXPECT_EQ(r.x, list + 32);
  EXPECT_EQ(r.y, 0x0020);
  EXPECT_EQ(r.db, 0x00);
}

// ---- The display set-up, the fills and the block move ----

// The display set-up with three uploads: the second count is fixed, the
// third follows in VRAM; D comes back, DB is $00.
TEST_F(Range9763, ThreeUploadsWithAFixedSecondCount) {
  for (uint8_t m : {0, 6, 7}) {
    GuestState st = PlainState();
    st.ram[0x0601] = m;
    st.d = 0x0000;
    st.db = 0x00;
    RunResult r = RunNative(0x009965, fn_00_9965_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    std::vector<uint16_t> counts, vram;
    for (size_t i = 0; i + 1 < r.writes.size(); ++i) {
      const RegWrite &w = r.writes[i], &h = r.writes[i + 1];
      if (w.addr == 0x4305 && h.addr == 0x4306) counts.push_back((uint16_t)(w.value | h.value << 8));
      if (w.addr == 0x2116 && h.addr == 0x2117) vram.push_back((uint16_t)(w.value | h.value << 8));
    }
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[1], 0x0600);
    EXPECT_EQ(counts[0], counts[2]);  // the unpacker's count, both times
    EXPECT_EQ(vram, (std::vector<uint16_t>{0x0000, 0x3000}));
    EXPECT_EQ(r.x, (uint16_t)(0xFBC0 + 192 * m));
    EXPECT_EQ(r.y, 0x04C0);
    EXPECT_EQ(r.a, 0xFF81);
    EXPECT_EQ(r.ram[0x0047], 0x81);
    EXPECT_EQ(r.ram[0x0048], 0x81);
    EXPECT_EQ(r.d, 0x0000);
    EXPECT_EQ(r.db, 0x00);
    EXPECT_EQ(r.s, kStackTop);
    Shutdown();
  }
}

// The work-RAM fill by DMA: the channel's registers in order, the return
// address taken off the stack, the address after the call at $0051, and
// the player's code at $9EC2 going on there (here an RTS).
TEST_F(Range9763, WorkRamFillTakesItsReturnAddress) {
  GuestState st = PlainState();
  st.push_bytes = {0x9D, 0x5A};
  RunResult r = RunNative(0x009E96, fn_00_9E96_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  std::vector<RegWrite> expect = Writes({{0x2181, 0x00}, {0x2182, 0x08}, {0x4302, 0x9B}, {0x4303, 0x9F},
                                         {0x4305, 0x00}, {0x4306, 0x09}, {0x4300, 0x08}, {0x4301, 0x80},
                                         {0x4304, 0x00}, {0x2183, 0x7E}, {0x420B, 0x01}});
  ASSERT_GE(r.writes.size(), expect.size());
  EXPECT_EQ(std::vector<RegWrite>(r.writes.begin(), r.writes.begin() + expect.size()), expect);
  EXPECT_EQ(r.ram[0x0051], 0x5B);
  EXPECT_EQ(r.ram[0x0052], 0x9D);
  EXPECT_EQ(r.x, 0x9D5B);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.tier_calls, 1);
}

// What the move $9ED8 leaves whichever way it was entered: A run down to
// $FFFF, and the DB $7E and P (M and carry set) of $9EC5's caller back.
void ExpectMoveEndRestoresCaller(const RunResult &r) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.a, 0xFFFF);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(r.s, kStackTop);
}

// The sprite table fill: $0100-$02FF = $E0, $0300 kept, P and DB back.
TEST_F(Range9763, SpriteTableFillRestoresPAndDataBank) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x7E;
  st.c = 1;
  st.v = 1;
  st.ram[0x0300] = 0x42;
  RunResult r = RunNative(0x009EC5, fn_00_9EC5_M1X0, st);
  ExpectMoveEndRestoresCaller(r);
  for (int i = 0x0100; i < 0x0300; ++i) EXPECT_EQ(r.ram[i], 0xE0) << i;
  EXPECT_EQ(r.ram[0x0300], 0x42);
  EXPECT_EQ(r.xf, 0);
  EXPECT_EQ(r.v, 1);
  EXPECT_EQ(r.x, 0x02FF);
  EXPECT_EQ(r.y, 0x0300);
}

// The move on its own (16-bit registers): A = 0 moves one byte; the DB and
// P that $9EC5's caller had come back from the stack.
TEST_F(Range9763, BlockMoveEntryMovesAPlusOneBytes) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.m = 0;
  st.xf = 0;
  st.push_bytes = {0x21, 0x7E};  // P (M set, carry set), then DB
  st.a = 0x0000;
  st.x = 0x1000;
  st.y = 0x1200;
  st.ram[0x1000] = 0xAB;
  st.ram[0x1001] = 0xCD;
  RunResult r = RunNative(0x009ED8, fn_00_9ED8_M0X0, st);
  ExpectMoveEndRestoresCaller(r);
  EXPECT_EQ(r.ram[0x1200], 0xAB);
  EXPECT_EQ(r.ram[0x1201], 0x00);
  EXPECT_EQ(r.x, 0x1001);
  EXPECT_EQ(r.y, 0x1201);
}

// ---- Deadlines ----

// A deadline met after the 100th byte of the sprite table fill yields at
// the move with its registers advanced by 100 bytes.

TEST_F(Range9763, DeadlineInsideTheFillYieldsAtTheMove) {
  GuestState st = PlainState();
  // The deadline comes where the 100th byte lands.
  EXPECT_EQ(RunWithDeadlineAtStore(0x009EC5, st, 0x0101 + 99), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009ED8u);
  EXPECT_EQ(g_cpu.A, 0x01FE - 100);
  EXPECT_EQ(g_cpu.X, 0x0100 + 100);
  EXPECT_EQ(g_cpu.Y, 0x0101 + 100);
  EXPECT_EQ(g_ram[0x0164], 0xE0);
  EXPECT_EQ(g_ram[0x0165], 0x00);  // not moved yet
}

// The fill's REP #$20 widens A alone: at the move it still has the
// interrupt-disable, decimal and overflow flags of its caller, either way.
TEST_F(Range9763, FillKeepsTheCallersOtherFlagsUpToTheMove) {
  for (uint8_t f : {0, 1}) {
    SCOPED_TRACE(+f);
    GuestState st = PlainState();
    st.i = f;
    st.dec = f;
    st.v = f;
    EXPECT_EQ(RunWithDeadlineAtStore(0x009EC5, st, 0x0101 + 99), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009ED8u);
    EXPECT_EQ(g_cpu.i_flag, f);
    EXPECT_EQ(g_cpu.d_flag, f);
    EXPECT_EQ(g_cpu.v_flag, f);
    EXPECT_EQ(g_cpu.m_flag, 0);
    Shutdown();
  }
}

// A wrapper that meets the deadline yields at its own entry before any of
// its routine runs: $92B6 clears $40, then calls $9EC5, whose wrapper finds
// the deadline that store armed.
TEST_F(Range9763, DeadlineInAWrapperYieldsAtItsEntry) {
  GuestState st = PlainState();
  st.ram[0x0040] = 0x77;
  st.ram[0x0100] = 0x11;
  EXPECT_EQ(RunWithDeadlineAtStore(0x0092B6, st, 0x0040), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009EC5u);
  EXPECT_EQ(g_ram[0x0040], 0x00);
  EXPECT_EQ(g_ram[0x0100], 0x11);  // the fill has not begun
}

// ---- The write log of every case line of each entry (its first seed)
// against the register values the routines' descriptions give (a wrong
// immediate in the image runs the same in both engines of the differential
// runs) ----

void ChannelZeroStart(uint16_t src, uint8_t bank, uint16_t count, WriteLog *w) {
  w->Word(0x4302, src);
  w->Byte(0x4304, bank);
  w->Word(0x4305, count);
  w->Byte(0x420B, 0x01);
}

// ---- The register stores of each routine ----

TEST(Range9763Writes, ChannelZeroStartHelpers) {
  CheckEntryWrites({
      {0x009D48, [](const GuestState &st, WriteLog *w) { ChannelZeroStart(0x8000, 0x7F, st.x, w); }},
      {0x009D4B, [](const GuestState &st, WriteLog *w) { ChannelZeroStart(st.y, 0x7F, st.x, w); }},
      {0x009D4D, [](const GuestState &st, WriteLog *w) { ChannelZeroStart(st.y, (uint8_t)st.a, st.x, w); }},
  });
}

// The 26 bytes of the record at DB:Y, the reads carrying past $FFFF into
// bank DB + 1: work RAM in banks $7E-$7F, low work RAM below $2000 of the
// system banks, ROM from $8000.
std::vector<uint8_t> RecordAtDbY(const GuestState &st) {
  std::vector<uint8_t> rec;
  for (uint32_t i = 0; i < 26; ++i) {
    const uint32_t a = ((uint32_t)st.db << 16) + st.y + i;
    const uint8_t bank = (uint8_t)(a >> 16);
    const uint16_t off = (uint16_t)a;
    if (bank == 0x7E || bank == 0x7F)
      rec.push_back(st.ram[a - 0x7E0000]);
    else if (off < 0x2000)
      rec.push_back(st.ram[off]);
    else
      rec.push_back(ImageByteAt(a));
  }
  return rec;
}

// Through the direct page: the record at DB:Y to the PPU's single and pair
// registers; the VRAM word address and sixteen zero words.
TEST(Range9763Writes, PpuRegisterLoaders) {
  CheckEntryWrites({
      {0x009CCA,
       [](const GuestState &st, WriteLog *w) { PpuRecordWrites(st.d, RecordAtDbY(st).data(), w); }},
      {0x009D5F,
       [](const GuestState &st, WriteLog *w) {
         DirectWord(w, st.d, 0x16, st.x);
         for (int i = 0; i < 16; ++i) DirectWord(w, st.d, 0x18, 0x0000);
       }},
  });
}

uint8_t Rom8(uint8_t bank, uint16_t addr) { return GuestImage()[(size_t)bank * 0x8000 + (addr - 0x8000)]; }
uint16_t Rom16(uint8_t bank, uint16_t addr) {
  return (uint16_t)(Rom8(bank, addr) | Rom8(bank, (uint16_t)(addr + 1)) << 8);
}

// The entries after the decompressor calls of the graphics set loaders: the
// VRAM address and channel mode and the channel 0 start ($9BE7 posts to the
// VRAM queue instead while DB:$0046 is not zero), then the multiplier.
TEST(Range9763Writes, GraphicsSetLoadersAfterTheUnpack) {
  CheckEntryWrites({
      {0x009BE7,
       [](const GuestState &st, WriteLog *w) {
         if (!st.ram[0x0046]) {
           w->Word(0x2116, 0x1000);
           w->Word(0x4300, 0x1801);
           ChannelZeroStart(0x8000, 0x7F, st.x, w);
         }
         w->Bytes({{0x4202, st.ram[0x0601]}, {0x4203, 0xC0}});
       }},
      {0x009B66,
       [](const GuestState &st, WriteLog *w) {
         w->Word(0x2116, 0x6000);
         w->Word(0x4300, 0x1801);
         ChannelZeroStart(0x8000, 0x7F, st.x, w);
         w->Bytes({{0x4202, st.ram[0x0600]}, {0x4203, 0x20}});
       }},
  });
}

// The bank $0D tile blocks: the WRAM port at $7E:1E00, then per pass two
// 256-byte VRAM halves and 32 bytes to the port from the block + $202 (the
// source register read back after the two transfers, plus 2); stores after
// the switch to DB = $0D go through that bank.
TEST(Range9763Writes, TileBlockLoader) {
  CheckEntryWrites({{0x0099ED, [](const GuestState &st, WriteLog *w) {
                      w->bank = st.db;
                      w->Word(0x2181, 0x1E00);
                      w->Byte(0x2183, 0x7E);
                      w->bank = 0x0D;
                      w->Byte(0x4304, 0x0D);
                      uint16_t list = Rom16(0x0D, 0x8030), vram = 0x7000;
                      do {
                        const uint16_t block = Rom16(0x0D, list);
                        list = (uint16_t)(list + 2);
                        w->Word(0x4302, block);
                        w->Word(0x4300, 0x1801);
                        w->Word(0x2116, vram);
                        w->Word(0x4305, 0x0100);
                        w->Byte(0x420B, 0x01);
                        vram = (uint16_t)(vram + 0x100);
                        w->Word(0x4305, 0x0100);
                        w->Word(0x2116, vram);
                        w->Byte(0x420B, 0x01);
                        vram = (uint16_t)((vram & 0xFF) ? vram + 0x100 : vram - 0x100);
                        vram ^= 0x0080;
                        w->Word(0x4300, 0x8000);
                        w->Word(0x4302, (uint16_t)(block + 0x202));
                        w->Word(0x4305, 0x0020);
                        w->Byte(0x420B, 0x01);
                      } while ((vram >> 8) < 0x80);
                    }}});
}

// The glyph stream of the first case's selector, decoded as the uploader
// reads it: VRAM address codes, two 16-byte pieces per glyph from the base
// $8000 (codes $10 and up) or $9E00 (after code $08), the end code. The
// stores go through DB = $08.
TEST(Range9763Writes, GlyphStreamUploader) {
  CheckEntryWrites({{0x009C28, [](const GuestState &st, WriteLog *w) {
                      w->bank = 0x08;
                      const uint16_t table = Rom16(0x08, 0x801E);
                      uint16_t x = Rom16(0x08, (uint16_t)(table + ((st.ram[0x0600] * 2) & 0xFF)));
                      for (int guard = 0; guard < 4096; ++guard) {
                        const uint8_t c = Rom8(0x08, x);
                        uint16_t base;
                        uint8_t glyph;
                        if (c < 0x08) return;
                        if (c > 0x08 && c < 0x10) {
                          w->Word(0x2116, Rom16(0x08, (uint16_t)(x + 1)));
                          x = (uint16_t)(x + 3);
                          continue;
                        }
                        if (c == 0x08) {
                          x = (uint16_t)(x + 1);
                          glyph = Rom8(0x08, x);
                          base = 0x9E00;
                        } else {
                          glyph = c;
                          base = 0x8000;
                        }
                        const uint32_t low = (uint32_t)(glyph & 0x0F) << 4;
                        const uint16_t t = (uint16_t)((glyph & 0xF0) - 0x10);
                        const uint32_t shifted = (uint32_t)(t << 5) & 0xFFFF, carry = t >> 11 & 1;
                        const uint32_t sum1 = shifted + low + carry;
                        const uint32_t sum2 = (sum1 & 0xFFFF) + base + (sum1 >> 16);
                        const uint16_t first = (uint16_t)sum2;
                        w->Word(0x4302, first);
                        w->Word(0x4305, 0x0010);
                        w->Byte(0x420B, 0x01);
                        w->Word(0x4302, (uint16_t)(first + 0x100 + (sum2 >> 16)));
                        w->Word(0x4305, 0x0010);
                        w->Byte(0x420B, 0x01);
                        x = (uint16_t)(x + 1);
                      }
                      ADD_FAILURE() << "the stream has no end code";
                    },
                    "M1X0", false, true}});
}

// The display set-up $9965 from its three entries: the PPU record at
// $00:9FB6 through D = $2100 (not from $997E), the set of $0E:8000 (from
// $997E: X bytes already unpacked) to VRAM $0000, $0600 bytes of the set of
// $07:8004 to VRAM $3000 and after them the set of $0F:8000, then the window
// and colour registers and m x $C0 on the multiplier. The channel and
// multiplier stores go through DB (bank $00 in these cases). The unpacker
// runs with the caller's decimal flag, which its count subtraction follows.
void DisplaySetUpWrites(const GuestState &st, bool from_997e, WriteLog *w) {
  if (!from_997e) PpuRecordWrites(0x2100, &GuestImage()[0x9FB6 - 0x8000], w);
  const uint16_t first = from_997e ? st.x : UnpackedCount(0x0E, 0x8000, 0x2100, st.db, st.dec);
  DirectByte(w, 0x2100, 0x15, 0x80);
  DirectWord(w, 0x2100, 0x16, 0x0000);
  w->Word(0x4300, 0x1801);
  ChannelZeroStart(0x8000, 0x7F, first, w);
  DirectWord(w, 0x2100, 0x16, 0x3000);
  ChannelZeroStart(0x8000, 0x7F, 0x0600, w);
  ChannelZeroStart(0x8000, 0x7F, UnpackedCount(0x0F, 0x8000, 0x2100, st.db, st.dec), w);
  DirectWord(w, 0x2100, 0x23, 0x0000);
  DirectByte(w, 0x2100, 0x25, 0x30);
  DirectByte(w, 0x2100, 0x32, 0xE0);
  w->Bytes({{0x4202, st.ram[0x0601]}, {0x4203, 0xC0}});
}

TEST(Range9763Writes, DisplaySetUp) {
  CheckEntryWrites({
      {0x009965, [](const GuestState &st, WriteLog *w) { DisplaySetUpWrites(st, false, w); }},
      {0x009969, [](const GuestState &st, WriteLog *w) { DisplaySetUpWrites(st, false, w); }},
      {0x00997E, [](const GuestState &st, WriteLog *w) { DisplaySetUpWrites(st, true, w); }},
  });
}

// The graphics set loaders from their entries (the unpack included).
TEST(Range9763Writes, GraphicsSetLoaders) {
  CheckEntryWrites({
      {0x009BD8, [](const GuestState &st, WriteLog *w) { GraphicsSetLoaderWrites(0x009BD8, st, w); }},
      {0x009B4F, [](const GuestState &st, WriteLog *w) { GraphicsSetLoaderWrites(0x009B4F, st, w); }},
  });
}

// The work-RAM fill: WMADDL/WMADDM, the fixed source $00:Y ($9F9B from the
// first two entries) and X bytes on channel 0 in mode $08 to WMDATA, bank $7E,
// MDMAEN $01; all through DB.
void WorkRamFillWrites(uint16_t source, uint16_t count, WriteLog *w) {
  w->Word(0x4302, source);
  w->Word(0x4305, count);
  w->Word(0x4300, 0x8008);
  w->Byte(0x4304, 0x00);
  w->Byte(0x2183, 0x7E);
  w->Byte(0x420B, 0x01);
}

TEST(Range9763Writes, WorkRamFill) {
  CheckEntryWrites({
      {0x009E96,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Word(0x2181, 0x0800);
         WorkRamFillWrites(0x9F9B, 0x0900, w);
       }},
      {0x009E9C,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Word(0x2181, st.y);
         WorkRamFillWrites(0x9F9B, st.x, w);
       }},
      {0x009EA2,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         WorkRamFillWrites(st.y, st.x, w);
       }},
  });
}

// The descriptor loader keeps to work RAM.
TEST(Range9763Writes, DescriptorLoaderStoresNoRegister) {
  CheckEntryWrites({{0x009899, [](const GuestState &, WriteLog *) {}}});
}

// ---- The unpacked sets in VRAM ----

// The sets these routines unpack land in VRAM: $9965 (and $9969) send the
// set of $0E:8000 to word $0000 first; $9B4F sends the set of $10 (or $11
// from selector $08 on):$8000 + 2 x (selector AND 7) to word $6000. Each
// holds the bytes the far-call slot $01:8006 unpacks for its set on its own.
TEST(Range9763Sets, UnpackedSetsLandInVram) {
  struct Case {
    uint32_t entry;
    uint16_t vram;
  } cases[] = {{0x009965, 0x0000}, {0x009969, 0x0000}, {0x009B4F, 0x6000}};
  for (const Case &c : cases) {
    int line = 0;
    for (const GuestState &st : CaseStates(c.entry, "M1X0")) {
      ++line;
      if ((st.db & 0x7F) >= 0x40) continue;  // the registers are out of reach
      const uint8_t sel = st.ram[0x0600];
      const bool loader = c.entry == 0x009B4F;
      const std::vector<uint8_t> set =
          loader ? UnpackedBytes(sel >= 8 ? 0x11 : 0x10, (uint16_t)(0x8000 + 2 * (sel & 7)), st.d, st.db, st.dec)
                 : UnpackedBytes(0x0E, 0x8000, 0x2100, st.db, st.dec);
      ASSERT_GE(set.size(), 2u);
      RunResult r;
      if (!RunThroughRow(c.entry, st, &r)) break;
      const uint16_t *vram = g_snes->ppu->vram;
      for (size_t i = 0; i + 1 < set.size() && i < 256; i += 2)
        ASSERT_EQ(vram[c.vram + i / 2], (uint16_t)(set[i] | set[i + 1] << 8))
            << std::hex << c.entry << std::dec << ", case " << line << ", byte " << i;
      Shutdown();
    }
  }
}

// The second set ($07:8004) goes to word $3000, $0600 bytes of it; the third
// ($0F:8000) follows where the second stopped, at word $3300. The colour
// record's source $FB00 + 192 m is added with the carry clear, and nothing
// after the add touches the carry: set on return from m = 7 on.
TEST(Range9763Sets, SecondAndThirdSetsAndTheSourceCarry) {
  for (uint8_t m : {0, 6, 7}) {
    GuestState st = PlainState();
    st.ram[0x0601] = m;
    st.d = 0x0000;
    st.db = 0x00;
    const std::vector<uint8_t> second = UnpackedBytes(0x07, 0x8004, 0x2100, st.db);
    const std::vector<uint8_t> third = UnpackedBytes(0x0F, 0x8000, 0x2100, st.db);
    ASSERT_GE(second.size(), 2u);
    ASSERT_GE(third.size(), 2u);
    RunResult r = RunNative(0x009965, fn_00_9965_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    ExpectVramHoldsBytes(0x3000, second, 0x0600);
    ExpectVramHoldsBytes(0x3300, third);
    EXPECT_EQ(r.c, (uint8_t)(0xFB00 + 192 * m > 0xFFFF)) << (int)m;
    Shutdown();
  }
}

// The set of $9BD8 comes from bank $0F, entry $8000 + (2 (m + 1) & $FF), and
// goes to word $1000 when DB:$0046 does not queue it.
TEST(Range9763Sets, SetByTheColourIndexFromBankF) {
  int line = 0, checked = 0;
  for (const GuestState &st : CaseStates(0x009BD8, "M1X0")) {
    ++line;
    if ((st.db & 0x7F) >= 0x40 || st.ram[0x0046]) continue;
    const uint8_t m = st.ram[0x0601];
    const std::vector<uint8_t> set = UnpackedBytes(0x0F, (uint16_t)(0x8000 + ((2 * (m + 1)) & 0xFF)), st.d, st.db, st.dec);
    ASSERT_GE(set.size(), 2u);
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x009BD8, st, &r)) << "case " << line;
    SCOPED_TRACE(line);
    ExpectVramHoldsBytes(0x1000, set, 256);
    ++checked;
    Shutdown();
  }
  EXPECT_GE(checked, 1);
}

// The colour record's source $FB40 + 192 m of $9BD8 and $9BE7 is added with
// the carry clear and nothing after the add touches the carry: the loaders
// return it (set from m = 7 on).
TEST(Range9763Sets, ColourSourceCarryOfTheLoadersByTheColourIndex) {
  int checked = 0;
  for (uint32_t entry : {0x009BD8u, 0x009BE7u}) {
    int line = 0;
    for (const GuestState &st : CaseStates(entry, "M1X0")) {
      ++line;
      if ((st.db & 0x7F) >= 0x40 || st.dec) continue;
      const uint8_t m = st.ram[0x0601];
      RunResult r;
      ASSERT_TRUE(RunThroughRow(entry, st, &r)) << std::hex << entry << std::dec << ", case " << line;
      EXPECT_EQ(r.c, (uint8_t)(0xFB40 + 192 * m > 0xFFFF)) << std::hex << entry << std::dec << ", case " << line;
      ++checked;
      Shutdown();
    }
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
}  // namespace gamecode::range_9763

// The generated routines of bank 00 $E800-$FFFF on the reconstructed image:
// their dispatch rows and names, and the edge cases of their mechanics, run
// natively.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "snes/bus_globals.h"

uint32_t bank_00_E810_M1X0(CpuState *cpu);
uint32_t bank_00_E814_M1X0(CpuState *cpu);
uint32_t bank_00_E843_M1X0(CpuState *cpu);
uint32_t bank_00_E847_M1X0(CpuState *cpu);
uint32_t bank_00_E870_M1X0(CpuState *cpu);
uint32_t bank_00_E884_M1X0(CpuState *cpu);
uint32_t bank_00_E8A7_M1X0(CpuState *cpu);
uint32_t bank_00_E8C6_M1X0(CpuState *cpu);
uint32_t bank_00_E8ED_M1X0(CpuState *cpu);
uint32_t bank_00_E912_M1X0(CpuState *cpu);
uint32_t bank_00_E921_M1X0(CpuState *cpu);
uint32_t bank_00_E930_M1X0(CpuState *cpu);
void bank_00_E810(CpuState *cpu);
void bank_00_E814(CpuState *cpu);
void bank_00_E843(CpuState *cpu);
void bank_00_E847(CpuState *cpu);
void bank_00_E870(CpuState *cpu);
void bank_00_E884(CpuState *cpu);
void bank_00_E8A7(CpuState *cpu);
void bank_00_E8C6(CpuState *cpu);
void bank_00_E8ED(CpuState *cpu);
void bank_00_E912(CpuState *cpu);
void bank_00_E921(CpuState *cpu);
void bank_00_E930(CpuState *cpu);

namespace gamecode {
namespace {

class RangeE800 : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }

  // A plain state: M1X0, zeroed work RAM, D = 0, DB = 0.
  static GuestState Plain() {
    GuestState st;
    st.ram.assign(sizeof(g_ram), 0);
    return st;
  }
};

const DispatchEntry *Row(uint32_t addr24) {
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
    if (g_dispatch_table[i].addr == addr24) return &g_dispatch_table[i];
  return nullptr;
}

uint16_t Word(const RunResult &r, uint32_t off) { return (uint16_t)(r.ram[off] | r.ram[off + 1] << 8); }

TEST_F(RangeE800, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
    void (*alias)(CpuState *);
  } rows[] = {
      {0x00E810, bank_00_E810_M1X0, bank_00_E810}, {0x00E814, bank_00_E814_M1X0, bank_00_E814},
      {0x00E843, bank_00_E843_M1X0, bank_00_E843}, {0x00E847, bank_00_E847_M1X0, bank_00_E847},
      {0x00E870, bank_00_E870_M1X0, bank_00_E870}, {0x00E884, bank_00_E884_M1X0, bank_00_E884},
      {0x00E8A7, bank_00_E8A7_M1X0, bank_00_E8A7}, {0x00E8C6, bank_00_E8C6_M1X0, bank_00_E8C6},
      {0x00E8ED, bank_00_E8ED_M1X0, bank_00_E8ED}, {0x00E912, bank_00_E912_M1X0, bank_00_E912},
      {0x00E921, bank_00_E921_M1X0, bank_00_E921}, {0x00E930, bank_00_E930_M1X0, bank_00_E930},
  };
  for (const Expect &e : rows) {
    const DispatchEntry *row = Row(e.addr);
    ASSERT_NE(row, nullptr) << std::hex << e.addr;
    EXPECT_EQ(row->fn[0], nullptr) << std::hex << e.addr;
    EXPECT_EQ(row->fn[1], nullptr) << std::hex << e.addr;
    EXPECT_EQ(row->fn[2], e.m1x0) << std::hex << e.addr;
    EXPECT_EQ(row->fn[3], nullptr) << std::hex << e.addr;
    EXPECT_EQ(row->inline_arg_bytes, 0) << std::hex << e.addr;
  }
  // The handlers of the other part of the bank stay interpreter-only.
  for (uint32_t a : {0x00E709u, 0x00E74Fu, 0x00E753u, 0x00E797u, 0x00E79Bu, 0x00E7DDu, 0x00E7E1u})
    EXPECT_EQ(Row(a), nullptr) << std::hex << a;
}

// ---------------------------------------------------------------------------
// The bank-08 command stream. Bank $08 below $2000 mirrors low work RAM, so a
// test stream lives at $0C00; the output goes to DB:$1000.

constexpr uint16_t kStream = 0x0C00;
constexpr uint16_t kOut = 0x1000;

// The state a starter leaves: row start and Y at kOut, count word, stream
// pointer at the handler's first operand, attribute $24 over base $30, and the
// caller's data bank pushed (the end command pulls it).
GuestState StreamState(uint16_t count, const std::vector<uint8_t> &bytes, uint8_t db = 0x7E) {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.db = db;
  st.y = kOut;
  st.x = 0x0008;
  st.a = 0x0008;
  st.push_bytes = {0x5C};
  auto put16 = [&](uint32_t at, uint16_t v) {
    st.ram[at] = (uint8_t)v;
    st.ram[at + 1] = (uint8_t)(v >> 8);
  };
  put16(0xD3, kOut);
  put16(0xD5, count);
  put16(0xD7, kStream);
  st.ram[0xDA] = 0x24;
  st.ram[0xDC] = 0x30;
  for (size_t i = 0; i < bytes.size(); ++i) st.ram[kStream + i] = bytes[i];
  return st;
}

// One handler then the end command $07: what it writes, where Y and the row
// start end, how many stream bytes it takes, and what it leaves in $DA/$DC.
TEST_F(RangeE800, EachHandlerWritesItsRunAndEndsThroughTheEndCommand) {
  struct Case {
    const char *name;
    uint32_t entry;
    RecompFn fn;
    uint16_t count;
    std::vector<uint8_t> operands;
    std::vector<uint16_t> words;  // written from kOut on
    uint16_t y, row;              // Y before the end command, row start
    uint8_t da, dc;
  } cases[] = {
      // Ascending: the low byte carries into the attribute.
      {"ascending", 0x00E810, bank_00_E810_M1X0, 3, {0xFE}, {0x24FE, 0x24FF, 0x2500}, 0x1006, kOut, 0x30, 0x30},
      {"OR ascending", 0x00E814, bank_00_E814_M1X0, 3, {0x01, 0xFE}, {0x25FE, 0x25FF, 0x2600}, 0x1006, kOut,
       0x30, 0x30},
      {"literal", 0x00E843, bank_00_E843_M1X0, 3, {0x11, 0x22, 0x33}, {0x2411, 0x2422, 0x2433}, 0x1006, kOut,
       0x30, 0x30},
      {"OR literal", 0x00E847, bank_00_E847_M1X0, 2, {0x40, 0x11, 0x22}, {0x6411, 0x6422}, 0x1004, kOut, 0x30,
       0x30},
      {"skip", 0x00E870, bank_00_E870_M1X0, 3, {}, {}, 0x1006, kOut, 0x24, 0x30},
      {"skip, bit 15 of the count", 0x00E870, bank_00_E870_M1X0, 0x8003, {}, {}, 0x1007, kOut, 0x24, 0x30},
      {"fill", 0x00E884, bank_00_E884_M1X0, 3, {0x99}, {0x2499, 0x2499, 0x2499}, 0x1006, kOut, 0x24, 0x30},
      {"fill, new row", 0x00E8A7, bank_00_E8A7_M1X0, 2, {0x98}, {0x2498, 0x2498}, 0x1040, 0x1040, 0x24, 0x30},
      {"OR literal, new row", 0x00E8C6, bank_00_E8C6_M1X0, 3, {0x02, 0x44, 0x55, 0x66},
       {0x2644, 0x2655, 0x2666}, 0x1040, 0x1040, 0x30, 0x30},
      {"attribute, new row", 0x00E8ED, bank_00_E8ED_M1X0, 3, {0x3C}, {}, 0x1040, 0x1040, 0x3C, 0x3C},
      {"no attribute, new row", 0x00E8ED, bank_00_E8ED_M1X0, 0, {}, {}, 0x1040, 0x1040, 0x24, 0x30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.operands;
    bytes.push_back(0x07);  // end, with a low nibble that lands in $D5
    GuestState st = StreamState(c.count, bytes);
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.db, 0x5C);  // pulled by the end command
    EXPECT_EQ(r.stack_depth, 0);
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(Word(r, kOut + 2 * i), c.words[i]) << i;
    EXPECT_EQ(Word(r, kOut + 2 * c.words.size()), 0) << "one word too many";
    EXPECT_EQ(Word(r, 0xD3), c.row);
    EXPECT_EQ(r.ram[0xD5], 0x07);
    EXPECT_EQ(Word(r, 0xD7), kStream + bytes.size());
    EXPECT_EQ(r.ram[0xDA], c.da);
    EXPECT_EQ(r.ram[0xDC], c.dc);
    // The end command's request, from the registers of the last handler.
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(Word(r, 0x0380), 0x4D20);
    EXPECT_EQ(r.ram[0x037D], 0x80);
    EXPECT_EQ(r.ram[0x037F], 0x80);
  }
}

// A chain of every handler of this range, each one's operands consumed in
// turn, runs as one native call.
TEST_F(RangeE800, ALongStreamRunsAsOneChainOfTailCalls) {
  std::vector<uint8_t> bytes = {0x23, 0x43, 0x10, 0x93, 0x05, 0x01, 0x02, 0x03, 0xA2, 0x55, 0x11,
                                0x2C, 0x10, 0xF2, 0x77, 0x72, 0x08, 0xAA, 0xBB, 0x82, 0x01, 0xFF,
                                0x32, 0xC1, 0xC2, 0x00};
  GuestState st = StreamState(0, bytes);
  st.ram[0xD5] = 0;  // the starter's parameter: $E870 first, with a zero count
  RunResult r = RunNative(0x00E870, bank_00_E870_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Word(r, 0xD7), kStream + bytes.size());
  // skip 3 ($1000-$1005), ascending 3 from $10 ($1006-$100B)
  EXPECT_EQ(Word(r, 0x1000), 0);
  EXPECT_EQ(Word(r, 0x1006), 0x2410);
  EXPECT_EQ(Word(r, 0x100A), 0x2412);
  // the run reset the attribute to $30; OR $05, literal 01 02 03, new row $1040
  EXPECT_EQ(Word(r, 0x100C), 0x3501);
  EXPECT_EQ(Word(r, 0x1010), 0x3503);
  // fill 2 x $55 under $30, new row $1080; attribute $2C, new row $10C0; a
  // new row alone $1100; fill 2 x $77 under $2C
  EXPECT_EQ(Word(r, 0x1040), 0x3055);
  EXPECT_EQ(Word(r, 0x1042), 0x3055);
  EXPECT_EQ(Word(r, 0x1100), 0x2C77);
  EXPECT_EQ(Word(r, 0x1102), 0x2C77);
  // OR $08, literal AA BB; OR $01, ascending from $FF; literal C1 C2
  EXPECT_EQ(Word(r, 0x1104), 0x2CAA);
  EXPECT_EQ(Word(r, 0x1106), 0x2CBB);
  EXPECT_EQ(Word(r, 0x1108), 0x2DFF);
  EXPECT_EQ(Word(r, 0x110A), 0x2E00);
  EXPECT_EQ(Word(r, 0x110C), 0x2CC1);
  EXPECT_EQ(Word(r, 0x110E), 0x2CC2);
  EXPECT_EQ(Word(r, 0x1110), 0);
  EXPECT_EQ(Word(r, 0xD3), 0x1100);
  EXPECT_EQ(r.ram[0xDA], 0x2C);
  EXPECT_EQ(r.ram[0xDC], 0x2C);
}

// A zero parameter with $D6 = 0 counts 65536 words: the runs wrap Y through
// the whole data bank (here $7F, so the stack stays whole) and end where they
// began; the skip leaves Y as it was. The end command's request cells
// ($037D-$0387 of the same bank) are written after the run.
bool RequestCell(uint32_t a) { return a >= 0x037C && a < 0x0388; }

TEST_F(RangeE800, AZeroCountRunsSixtyFiveThousandWords) {
  {
    GuestState st = StreamState(0, {0x99, 0x00}, 0x7F);
    RunResult r = RunNative(0x00E884, bank_00_E884_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, kOut);
    size_t wrong = 0;
    for (uint32_t a = 0; a < 0x10000; a += 2) wrong += !RequestCell(a) && Word(r, 0x10000 + a) != 0x2499;
    EXPECT_EQ(wrong, 0u);
  }
  {
    GuestState st = StreamState(0, {0xFE, 0x00}, 0x7F);
    RunResult r = RunNative(0x00E810, bank_00_E810_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, kOut);
    // 131072 bytes cover the bank twice: every word holds its second-pass
    // value, the last one ($24FE + $FFFF) just below the first.
    EXPECT_EQ(Word(r, 0x10000 + kOut - 2), 0x24FD);
    size_t wrong = 0;
    for (uint32_t a = 0; a < 0x10000; a += 2)
      wrong += !RequestCell(a) && Word(r, 0x10000 + a) != (uint16_t)(0x24FE + 0x8000 + ((a - kOut) & 0xFFFF) / 2);
    EXPECT_EQ(wrong, 0u);
  }
  {
    GuestState st = StreamState(0, {0x00}, 0x7F);
    RunResult r = RunNative(0x00E870, bank_00_E870_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, kOut);
  }
}

// A command byte $00-$0F ends the stream whatever its low nibble, which still
// lands in $D5.
TEST_F(RangeE800, EveryLowNibbleOfTheEndCommandEnds) {
  for (uint8_t end = 0; end < 0x10; end += 5) {
    GuestState st = StreamState(1, {0x99, end});
    RunResult r = RunNative(0x00E884, bank_00_E884_M1X0, st);
    EXPECT_EQ(r.result, 0u) << (int)end;
    EXPECT_EQ(r.ram[0xD5], end);
    EXPECT_EQ(Word(r, 0xD7), kStream + 2);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// Rectangle fills.

TEST_F(RangeE800, RectangleFillsSetOnlyTheLowBytesOfTheirWords) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t rows, cols, first, end_row;
  } cases[] = {
      {0x00E912, bank_00_E912_M1X0, 12, 8, 0x5258, 0x5558},
      {0x00E921, bank_00_E921_M1X0, 12, 15, 0x5250, 0x5550},
      {0x00E930, bank_00_E930_M1X0, 4, 18, 0x538E, 0x548E},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    GuestState st = Plain();
    for (uint32_t a = 0x5000; a < 0x6000; ++a) st.ram[a] = 0x5A;
    st.ram[0xD0] = 0x02;
    st.db = 0x7E;
    st.push_bytes = {0x12};
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.db, 0x12);
    size_t filled = 0, wrong = 0;
    for (uint32_t a = 0x5000; a < 0x6000; ++a) {
      uint32_t rel = a - c.first;
      bool in = a >= c.first && rel / 0x40 < c.rows && rel % 0x40 < 2u * c.cols && rel % 2 == 0;
      filled += r.ram[a] == 0xFF;
      wrong += r.ram[a] != (in ? 0xFF : 0x5A);
    }
    EXPECT_EQ(filled, (size_t)c.rows * c.cols);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Word(r, 0xD3), c.end_row);
    EXPECT_EQ(Word(r, 0xD5), 0);
    EXPECT_EQ(Word(r, 0xD1), c.cols);
    EXPECT_EQ(r.ram[0xD0], 0);
    // The request cells, $037E left alone.
    const uint8_t req[] = {0x80, 0x00, 0x80, 0x20, 0x4D, 0x40, 0x52, 0x7E, 0x00, 0x03, 0x7F};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(r.ram[0x037D + i], req[i]) << i;
    EXPECT_EQ(r.x, 0x0300);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.a >> 8, c.end_row >> 8);
  }
}

}  // namespace
}  // namespace gamecode

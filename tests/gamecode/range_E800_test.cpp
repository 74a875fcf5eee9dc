// The generated routines of bank 00 $E800-$FFFF on the reconstructed image:
// their dispatch rows and names, and the edge cases of their mechanics, run
// natively.
//
// Sections, in file order: The bank-08 command stream; Rectangle fills; The
// $0B00 page; The copy to DB:$0522, its selector and ticker, and the control
// routine; The $F440 stream; The far-call gateway; The digit counters; The
// stepped tile bars.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "title/host_contract.h"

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
uint32_t fn_00_E986_M1X0(CpuState *cpu);
uint32_t bank_00_E9AC_M1X0(CpuState *cpu);
uint32_t fn_00_E9B4_M0X0(CpuState *cpu);
uint32_t fn_00_E9D6_M1X0(CpuState *cpu);
uint32_t bank_00_EA12_M1X0(CpuState *cpu);
uint32_t bank_00_EA2F_M0X0(CpuState *cpu);
uint32_t fn_00_EE4D_M1X0(CpuState *cpu);
uint32_t fn_00_F356_M1X0(CpuState *cpu);
void fn_00_F356(CpuState *cpu);
uint32_t fn_00_F378_M1X0(CpuState *cpu);
void fn_00_F378(CpuState *cpu);
uint32_t fn_00_F440_M1X0(CpuState *cpu);
void fn_00_F440(CpuState *cpu);
uint32_t fn_00_F47D_M1X0(CpuState *cpu);
void fn_00_F47D(CpuState *cpu);
uint32_t bank_00_F480_M1X0(CpuState *cpu);
void bank_00_F480(CpuState *cpu);
uint32_t fn_00_F4AB_M1X0(CpuState *cpu);
void fn_00_F4AB(CpuState *cpu);
uint32_t fn_00_F4C5_M1X0(CpuState *cpu);
void fn_00_F4C5(CpuState *cpu);
uint32_t fn_00_F4E7_M1X0(CpuState *cpu);
void fn_00_F4E7(CpuState *cpu);
uint32_t fn_00_F509_M1X0(CpuState *cpu);
void fn_00_F509(CpuState *cpu);
uint32_t fn_00_F51A_M1X0(CpuState *cpu);
void fn_00_F51A(CpuState *cpu);
uint32_t fn_00_F534_M1X0(CpuState *cpu);
void fn_00_F534(CpuState *cpu);
uint32_t fn_00_F547_M1X0(CpuState *cpu);
void fn_00_F547(CpuState *cpu);
uint32_t fn_00_F561_M1X0(CpuState *cpu);
void fn_00_F561(CpuState *cpu);
uint32_t fn_00_F57B_M1X0(CpuState *cpu);
void fn_00_F57B(CpuState *cpu);
uint32_t fn_00_F590_M1X0(CpuState *cpu);
void fn_00_F590(CpuState *cpu);
uint32_t bank_00_FF90_M1X0(CpuState *cpu);
void bank_00_FF90(CpuState *cpu);
uint32_t bank_00_FF93_M1X0(CpuState *cpu);
void bank_00_FF93(CpuState *cpu);
uint32_t bank_00_FF96_M1X0(CpuState *cpu);
void bank_00_FF96(CpuState *cpu);
uint32_t fn_00_FFA0_M1X0(CpuState *cpu);
void fn_00_FFA0(CpuState *cpu);
uint32_t fn_00_FFA3_M1X0(CpuState *cpu);
void fn_00_FFA3(CpuState *cpu);
uint32_t bank_00_FF99_M1X0(CpuState *cpu);
void bank_00_FF99(CpuState *cpu);
uint32_t bank_00_FF9C_M1X0(CpuState *cpu);
void bank_00_FF9C(CpuState *cpu);
uint32_t bank_00_FFA6_M1X0(CpuState *cpu);
void bank_00_FFA6(CpuState *cpu);
uint32_t fn_00_F1AA_M1X0(CpuState *cpu);
uint32_t fn_00_F254_M1X0(CpuState *cpu);
void fn_00_F1AA(CpuState *cpu);
void fn_00_F254(CpuState *cpu);
uint32_t fn_00_F054_M1X0(CpuState *cpu);
uint32_t fn_00_F0F2_M1X0(CpuState *cpu);
void fn_00_F054(CpuState *cpu);
void fn_00_F0F2(CpuState *cpu);
uint32_t fn_00_EAE4_M1X0(CpuState *cpu);
uint32_t bank_00_EB84_M1X0(CpuState *cpu);
uint32_t fn_00_EBB4_M1X0(CpuState *cpu);
uint32_t fn_00_EC4B_M0X0(CpuState *cpu);
uint32_t fn_00_EC6E_M0X0(CpuState *cpu);
uint32_t bank_00_EC89_M1X0(CpuState *cpu);
void fn_00_EAE4(CpuState *cpu);
void bank_00_EB84(CpuState *cpu);
void fn_00_EBB4(CpuState *cpu);
void fn_00_EC4B(CpuState *cpu);
void fn_00_EC6E(CpuState *cpu);
void bank_00_EC89(CpuState *cpu);
uint32_t fn_00_EEDA_M1X0(CpuState *cpu);
void fn_00_E986(CpuState *cpu);
void bank_00_E9AC(CpuState *cpu);
void fn_00_E9B4(CpuState *cpu);
void fn_00_E9D6(CpuState *cpu);
void bank_00_EA12(CpuState *cpu);
void bank_00_EA2F(CpuState *cpu);
void fn_00_EE4D(CpuState *cpu);
void fn_00_EEDA(CpuState *cpu);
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

namespace gamecode::range_E800 {
namespace {

using Cells = std::vector<std::pair<uint16_t, uint8_t>>;

class RangeE800 : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }

};


// Work-RAM bytes that differ, outside the stack page (which holds the
// caller's return address).
size_t Changed(const RunResult &r, const GuestState &st) {
  size_t n = 0;
  for (size_t i = 0; i < st.ram.size(); ++i) n += (i < 0x1F00 || i > 0x1FFF) && r.ram[i] != st.ram[i];
  return n;
}

TEST_F(RangeE800, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn fn;
    void (*alias)(CpuState *);
    int slot = 2;  // M1X0; 0 for M0X0
  } rows[] = {
      {0x00E986, fn_00_E986_M1X0, fn_00_E986},     {0x00E9AC, bank_00_E9AC_M1X0, bank_00_E9AC},
      {0x00E9B4, fn_00_E9B4_M0X0, fn_00_E9B4, 0},  {0x00E9D6, fn_00_E9D6_M1X0, fn_00_E9D6},
      {0x00EA12, bank_00_EA12_M1X0, bank_00_EA12}, {0x00EA2F, bank_00_EA2F_M0X0, bank_00_EA2F, 0},
      {0x00EE4D, fn_00_EE4D_M1X0, fn_00_EE4D},     {0x00EEDA, fn_00_EEDA_M1X0, fn_00_EEDA},
      {0x00EAE4, fn_00_EAE4_M1X0, fn_00_EAE4},     {0x00EB84, bank_00_EB84_M1X0, bank_00_EB84},
      {0x00EBB4, fn_00_EBB4_M1X0, fn_00_EBB4},     {0x00EC4B, fn_00_EC4B_M0X0, fn_00_EC4B, 0},
      {0x00EC6E, fn_00_EC6E_M0X0, fn_00_EC6E, 0},  {0x00EC89, bank_00_EC89_M1X0, bank_00_EC89},
      {0x00F1AA, fn_00_F1AA_M1X0, fn_00_F1AA},     {0x00F254, fn_00_F254_M1X0, fn_00_F254},
      {0x00F054, fn_00_F054_M1X0, fn_00_F054},     {0x00F0F2, fn_00_F0F2_M1X0, fn_00_F0F2},
      {0x00F356, fn_00_F356_M1X0, fn_00_F356},
      {0x00F378, fn_00_F378_M1X0, fn_00_F378},
      {0x00F440, fn_00_F440_M1X0, fn_00_F440},
      {0x00F47D, fn_00_F47D_M1X0, fn_00_F47D},
      {0x00F480, bank_00_F480_M1X0, bank_00_F480},
      {0x00F4AB, fn_00_F4AB_M1X0, fn_00_F4AB},
      {0x00F4C5, fn_00_F4C5_M1X0, fn_00_F4C5},
      {0x00F4E7, fn_00_F4E7_M1X0, fn_00_F4E7},
      {0x00F509, fn_00_F509_M1X0, fn_00_F509},
      {0x00F51A, fn_00_F51A_M1X0, fn_00_F51A},
      {0x00F534, fn_00_F534_M1X0, fn_00_F534},
      {0x00F547, fn_00_F547_M1X0, fn_00_F547},
      {0x00F561, fn_00_F561_M1X0, fn_00_F561},
      {0x00F57B, fn_00_F57B_M1X0, fn_00_F57B},
      {0x00F590, fn_00_F590_M1X0, fn_00_F590},
      {0x00E810, bank_00_E810_M1X0, bank_00_E810}, {0x00E814, bank_00_E814_M1X0, bank_00_E814},
      {0x00E843, bank_00_E843_M1X0, bank_00_E843}, {0x00E847, bank_00_E847_M1X0, bank_00_E847},
      {0x00E870, bank_00_E870_M1X0, bank_00_E870}, {0x00E884, bank_00_E884_M1X0, bank_00_E884},
      {0x00E8A7, bank_00_E8A7_M1X0, bank_00_E8A7}, {0x00E8C6, bank_00_E8C6_M1X0, bank_00_E8C6},
      {0x00E8ED, bank_00_E8ED_M1X0, bank_00_E8ED}, {0x00E912, bank_00_E912_M1X0, bank_00_E912},
      {0x00E921, bank_00_E921_M1X0, bank_00_E921}, {0x00E930, bank_00_E930_M1X0, bank_00_E930},
  };
  for (const Expect &e : rows) {
    const DispatchEntry *row = DispatchRow(e.addr);
    ASSERT_NE(row, nullptr) << std::hex << e.addr;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(row->fn[i], i == e.slot ? e.fn : nullptr) << std::hex << e.addr << " " << VariantName(i);
    EXPECT_EQ(row->inline_arg_bytes, 0) << std::hex << e.addr;
  }
  // The handlers of the other part of the bank that the table names have
  // their M1X0 rows too.
  for (uint32_t a : {0x00E709u, 0x00E74Fu, 0x00E753u, 0x00E797u, 0x00E79Bu, 0x00E7DDu, 0x00E7E1u}) {
    const DispatchEntry *row = DispatchRow(a);
    ASSERT_NE(row, nullptr) << std::hex << a;
    EXPECT_TRUE(RowHoldsOnly(a, 2, row->fn[2])) << std::hex << a;
  }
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
  // A new row starts $40 bytes on whatever carry the handler was entered
  // with: the tail clears it with M (REP #$21) before the add.
  for (int carry : {0, 1})
  for (const Case &c : cases) {
    if (carry && c.row == kOut) continue;
    SCOPED_TRACE(std::string(c.name) + (carry ? ", carry set" : ""));
    std::vector<uint8_t> bytes = c.operands;
    bytes.push_back(0x07);  // end, with a low nibble that lands in $D5
    GuestState st = StreamState(c.count, bytes);
    st.c = (uint8_t)carry;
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
    GuestState st = PlainState();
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

// ---------------------------------------------------------------------------
// The $0B00 page: the dispatcher, its handlers and the routines of its call
// list. Work-RAM offsets of bank $7E are the addresses themselves.

GuestState PageState() {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.d = 0x0B00;
  st.db = 0x7E;
  return st;
}

// Four rows of 20 words from $00:EA44 on, $40 apart from $7E:504C; the
// counters in the caller's direct page end at 0.
TEST_F(RangeE800, BlockCopyPlacesFourRowsAndLeavesTheGapsAlone) {
  GuestState st = PageState();
  st.db = 0x00;
  for (uint32_t a = 0x5000; a < 0x5200; ++a) st.ram[a] = 0xA5;
  st.ram[0x0B11] = st.ram[0x0B12] = st.ram[0x0B13] = st.ram[0x0B14] = 0x99;
  RunResult r = RunNative(0x00EA12, bank_00_EA12_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  const std::vector<uint8_t> &rom = GuestImage();
  size_t wrong = 0;
  for (uint32_t a = 0x5000; a < 0x5200; ++a) {
    uint32_t rel = a - 0x504C;
    bool in = a >= 0x504C && rel / 0x40 < 4 && rel % 0x40 < 40;
    uint8_t want = in ? rom[0x6A44 + rel / 0x40 * 40 + rel % 0x40] : 0xA5;
    wrong += r.ram[a] != want;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Word(r, 0x0B11), 0);
  EXPECT_EQ(Word(r, 0x0B13), 0);
  EXPECT_EQ(r.x, 0x514C);
  EXPECT_EQ(r.y, 0xEAE4);
  EXPECT_EQ(r.a, 0x514C);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
}

// The counter at $34-$37 (units first) plus the addend at $3B-$3E.
TEST_F(RangeE800, DecimalCounterAddsWithCarriesAndWrapsAtTenThousand) {
  struct Case {
    const char *name;
    uint8_t digits[4], addend[4];
    uint8_t result[4];
    uint8_t shown[4];  // DB:$5094, $5096, $5098, $509A low bytes ($77: untouched)
  } cases[] = {
      {"9999 + 1", {9, 9, 9, 9}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0x77, 0x77, 0x77, 0x77}},
      {"5 + 7", {5, 0, 0, 0}, {7, 0, 0, 0}, {2, 1, 0, 0}, {0x77, 0x77, 1, 2}},
      {"one subtraction of ten only", {9, 9, 0, 0}, {9, 15, 0, 0}, {8, 15, 1, 0}, {0x77, 1, 15, 8}},
      {"thousands", {0, 0, 0, 4}, {0, 0, 0, 5}, {0, 0, 0, 9}, {9, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = PageState();
    st.ram[0x0B30] = 0x02;
    st.ram[0x0B31] = 0x01;
    for (int i = 0; i < 4; ++i) {
      st.ram[0x0B34 + i] = c.digits[i];
      st.ram[0x0B3B + i] = c.addend[i];
    }
    for (uint32_t a = 0x5094; a < 0x509C; ++a) st.ram[a] = 0x77;
    // The bytes after the digits and the addend take no part: the carry out
    // of the thousands is dropped, not added into $38.
    st.ram[0x0B38] = 0x05;
    st.ram[0x0B3F] = 0x03;
    RunResult r = RunNative(0x00EE4D, fn_00_EE4D_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0B34 + i], c.result[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x5094 + 2 * i], c.shown[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x5095 + 2 * i], 0x77) << i;  // high bytes
    EXPECT_EQ(r.ram[0x0B31], 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0B3B + i], 0) << i;
    EXPECT_EQ(r.ram[0x0B30], 0x02);
    EXPECT_EQ(r.ram[0x0B38], 0x05);
    EXPECT_EQ(r.ram[0x0B3F], 0x03);
    EXPECT_EQ(r.x, 0);
  }
}

TEST_F(RangeE800, DecimalCounterStartsIdlesAndSkipsWithoutARequest) {
  {
    GuestState st = PageState();
    st.ram[0x0B30] = 0x82;
    for (uint32_t a = 0x0B31; a < 0x0B40; ++a) st.ram[a] = 0x0F;
    st.ram[0x5095] = 0x66;
    RunResult r = RunNative(0x00EE4D, fn_00_EE4D_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B30], 0x02);
    EXPECT_EQ(r.ram[0x0B31], 0x40);
    const uint16_t words[] = {0x1C50, 0x1C51, 0x1C52, 0x1C53};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r, 0x508C + 2 * i), words[i]);
    EXPECT_EQ(r.ram[0x5095], 0x66);
    EXPECT_EQ(r.ram[0x5097], 0x04);
    EXPECT_EQ(r.ram[0x5099], 0x04);
    EXPECT_EQ(r.ram[0x509B], 0x04);
    EXPECT_EQ(Word(r, 0x509C), 0x0400);
    // Cleared: $33, $34, $36, $37, $3A, $3B, $3D, $3E; kept: $35, $38, $39, $3C.
    for (uint32_t a : {0x0B33u, 0x0B34u, 0x0B36u, 0x0B37u, 0x0B3Au, 0x0B3Bu, 0x0B3Du, 0x0B3Eu})
      EXPECT_EQ(r.ram[a], 0) << std::hex << a;
    for (uint32_t a : {0x0B35u, 0x0B38u, 0x0B39u, 0x0B3Cu}) EXPECT_EQ(r.ram[a], 0x0F) << std::hex << a;
  }
  for (uint8_t ctl : {0x00, 0x02}) {  // idle; running without an add request
    GuestState st = PageState();
    st.ram[0x0B30] = ctl;
    st.ram[0x0B31] = 0;
    st.ram[0x0B34] = 3;
    st.ram[0x0B3B] = 4;
    RunResult r = RunNative(0x00EE4D, fn_00_EE4D_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Changed(r, st), 0u) << (int)ctl;
  }
}

// The gauge: cells from $0B50, target DB:$089C, table words $00:F01E + 2i.
uint16_t GaugeTable(int i) {
  const std::vector<uint8_t> &rom = GuestImage();
  return (uint16_t)(rom[0x701E + 2 * i] | rom[0x701F + 2 * i] << 8);
}

TEST_F(RangeE800, GaugeClampsTheTargetAfterADelta) {
  struct Case {
    uint8_t target, delta, result;
  } cases[] = {{0x1B, 0x05, 0x1B}, {0x1B, 0x70, 0x00}, {0x03, 0xFC, 0x00}, {0x05, 0x03, 0x08}, {0x15, 0x05, 0x1A}};
  for (const Case &c : cases) {
    GuestState st = PageState();
    st.ram[0x0B50] = 0x02;
    st.ram[0x0B53] = c.delta;
    st.ram[0x0B54] = 0x05;
    st.ram[0x0B56] = 0x03;  // not yet due to step
    st.ram[0x089C] = c.target;
    RunResult r = RunNative(0x00EEDA, fn_00_EEDA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x089C], c.result) << (int)c.target << " " << (int)c.delta;
    EXPECT_EQ(r.ram[0x0B53], 0);
    EXPECT_EQ(r.ram[0x0B56], 0x02);
  }
}

// A step redraws: entries 0 to 26 - level empty, the rest from the table.
TEST_F(RangeE800, GaugeStepsTowardsTheTargetAndRedraws) {
  struct Case {
    uint8_t level, target, new_level, pace, cap;
  } cases[] = {{0x00, 0x02, 0x01, 0x08, 0x00}, {0x1A, 0x1B, 0x1B, 0x08, 0x82}, {0x10, 0x03, 0x0F, 0x04, 0x00},
               {0x1B, 0x00, 0x1A, 0x04, 0x80}, {0x01, 0x00, 0x00, 0x04, 0x00}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.level);
    GuestState st = PageState();
    st.ram[0x0B50] = 0x02;
    st.ram[0x0B54] = c.level;
    st.ram[0x0B56] = 0x01;
    st.ram[0x089C] = c.target;
    st.ram[0x0878] = 0x40;
    // The words right after the 27 cells of each row are no cells.
    for (uint32_t a : {0x567Eu, 0x567Fu, 0x56BEu, 0x56BFu}) st.ram[a] = 0x77;
    RunResult r = RunNative(0x00EEDA, fn_00_EEDA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (uint32_t a : {0x567Eu, 0x567Fu, 0x56BEu, 0x56BFu}) EXPECT_EQ(r.ram[a], 0x77) << std::hex << a;
    EXPECT_EQ(r.ram[0x0B54], c.new_level);
    EXPECT_EQ(r.ram[0x0B56], c.pace);
    EXPECT_EQ(r.ram[0x0B55], 2 * (0x1B - c.new_level));
    // The carry it returns with: set by the end of the redraw's CPX loop
    // (the fill's REP #$20 keeps it) while the cap is still, the phase bit
    // the LSR of step 11 shifts out when a blink start shows its phase.
    EXPECT_EQ(r.c, c.cap == 0x80 ? 0 : 1);
    int empty = 0x1B - c.new_level;
    for (int i = 0; i < 27; ++i) {
      uint16_t top = i < empty ? 0x3060 : GaugeTable(i);
      uint16_t bottom = i < empty ? 0xB060 : (uint16_t)(GaugeTable(i) | 0x8000);
      EXPECT_EQ(Word(r, 0x5648 + 2 * i), top) << i;
      EXPECT_EQ(Word(r, 0x5688 + 2 * i), bottom) << i;
    }
    if (c.new_level == 0x1B) {
      EXPECT_EQ(r.ram[0x0879], 0x02);
      EXPECT_EQ(r.ram[0x0878], 0x41);
    } else if (c.new_level == 0x1A) {
      EXPECT_EQ(r.ram[0x0878], 0x00);
    } else {
      EXPECT_EQ(r.ram[0x0878], 0x40);
    }
    // The blink control right after: a start ($82) shows phase 1 at once, a
    // stop ($80) phase 0.
    if (c.cap == 0x82) {
      EXPECT_EQ(r.ram[0x0B58], 0x02);
      EXPECT_EQ(r.ram[0x0B5A], 0x10);
      EXPECT_EQ(r.ram[0x5642], 0x68);
      EXPECT_EQ(r.ram[0x5686], 0x6D);
    } else if (c.cap == 0x80) {
      EXPECT_EQ(r.ram[0x0B58], 0x00);
      EXPECT_EQ(r.ram[0x5642], 0x62);
      EXPECT_EQ(r.ram[0x5686], 0x67);
    }
  }
}

// A start request clears bit 7 of its byte alone: bit 0 set with it stays.
TEST_F(RangeE800, StartRequestsClearBitSevenAlone) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint16_t at;
    uint8_t request;
    Cells before;
  } cases[] = {
      {"decimal counter", 0x00EE4D, fn_00_EE4D_M1X0, 0x0B30, 0x83, {}},
      {"gauge", 0x00EEDA, fn_00_EEDA_M1X0, 0x0B50, 0x83, {}},
      {"gauge cap", 0x00EEDA, fn_00_EEDA_M1X0, 0x0B58, 0x83,
       {{0x0B50, 0x02}, {0x0B54, 0x00}, {0x0B56, 0x01}, {0x089C, 0x02}, {0x0878, 0x40}}},
      {"bar $F0F2", 0x00F0F2, fn_00_F0F2_M1X0, 0x0B12, 0x83, {}},
      {"bar $F054", 0x00F054, fn_00_F054_M1X0, 0x0B18, 0x83, {}},
      {"countdown", 0x00EBB4, fn_00_EBB4_M1X0, 0x087C, 0x89, {{0x0B2C, 0x01}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = PageState();
    for (auto &cell : c.before) st.ram[cell.first] = cell.second;
    st.ram[c.at] = c.request;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[c.at], c.request & 0x7F);
    Shutdown();
  }
}

TEST_F(RangeE800, GaugeStartDrawsEmptyOrBlanks) {
  {
    GuestState st = PageState();
    st.ram[0x0B50] = 0x82;
    st.ram[0x0B54] = 0x09;
    st.ram[0x089C] = 0x09;
    // The initialise step's cells, so each store shows.
    st.ram[0x0B53] = 0x33;
    st.ram[0x0B56] = 0x44;
    st.ram[0x0B5A] = 0x55;
    st.ram[0x0878] = 0x66;
    RunResult r = RunNative(0x00EEDA, fn_00_EEDA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B50], 0x02);
    EXPECT_EQ(r.ram[0x0B53], 0);
    EXPECT_EQ(r.ram[0x0B56], 0x01) << "the pace starts at 1";
    EXPECT_EQ(r.ram[0x0B5A], 0);
    EXPECT_EQ(r.ram[0x0878], 0);
    EXPECT_EQ(r.ram[0x0B54], 0);
    EXPECT_EQ(r.ram[0x089C], 0x09);  // the target stays
    EXPECT_EQ(r.ram[0x0B58], 0);
    for (int i = 0; i < 27; ++i) {
      EXPECT_EQ(Word(r, 0x5648 + 2 * i), 0x3060) << i;
      EXPECT_EQ(Word(r, 0x5688 + 2 * i), 0xB060) << i;
    }
    const uint8_t cap[6] = {0x62, 0x63, 0x64, 0x65, 0x66, 0x67};
    const uint32_t at[6] = {0x5642, 0x5644, 0x5646, 0x5682, 0x5684, 0x5686};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(r.ram[at[i]], cap[i]) << i;
      EXPECT_EQ(r.ram[at[i] + 1], 0x28) << i;
    }
  }
  {
    GuestState st = PageState();
    st.ram[0x0B50] = 0x80;
    for (uint32_t a = 0x5600; a < 0x5700; ++a) st.ram[a] = 0x11;
    RunResult r = RunNative(0x00EEDA, fn_00_EEDA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B50], 0);
    size_t wrong = 0;
    for (uint32_t a = 0x5600; a < 0x5700; ++a) {
      bool low = a >= 0x5642 && a <= 0x5642 + 0x7A && (a - 0x5642) % 2 == 0;
      wrong += r.ram[a] != (low ? 0xFF : 0x11);
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// The gauge's cap drawn by $EEDA for the gauge at row $1B, column 3, with
// the cap's control byte, phase and countdown given.
RunResult RunGaugeCap(uint8_t control, uint8_t phase, uint8_t count) {
  GuestState st = PageState();
  st.ram[0x0B50] = 0x02;
  st.ram[0x0B54] = 0x1B;
  st.ram[0x0B56] = 0x03;
  st.ram[0x0B58] = control;
  st.ram[0x0B59] = phase;
  st.ram[0x0B5A] = count;
  st.ram[0x089C] = 0x1B;
  return RunNative(0x00EEDA, fn_00_EEDA_M1X0, st);
}

// The cap blinks: it toggles when its countdown runs out and holds otherwise.
TEST_F(RangeE800, GaugeCapTogglesOnItsCountdown) {
  struct Case {
    uint8_t phase, count, new_phase, new_count;
    bool drawn;
  } cases[] = {{0, 1, 1, 8, true}, {1, 1, 0, 8, true}, {1, 5, 1, 4, false}};
  for (const Case &c : cases) {
    RunResult r = RunGaugeCap(0x02, c.phase, c.count);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B59], c.new_phase);
    EXPECT_EQ(r.ram[0x0B5A], c.new_count);
    EXPECT_EQ(r.ram[0x5642], c.drawn ? (c.new_phase ? 0x68 : 0x62) : 0);
  }
}

// A blink start shows phase 1 with the countdown at 16; a bare $80 shows
// phase 0 and stops the blinking.
TEST_F(RangeE800, GaugeCapStartsInPhaseOneOrStops) {
  struct Case {
    uint8_t control, phase, new_control, new_phase, cap;
  } cases[] = {{0x82, 0x00, 0x02, 0x01, 0x68}, {0x80, 0x01, 0x00, 0x00, 0x62}};
  for (const Case &c : cases) {
    RunResult r = RunGaugeCap(c.control, c.phase, 0x05);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B58], c.new_control) << int(c.control);
    EXPECT_EQ(r.ram[0x0B59], c.new_phase) << int(c.control);
    if (c.new_control) { EXPECT_EQ(r.ram[0x0B5A], 0x10); }
    EXPECT_EQ(r.ram[0x5642], c.cap) << int(c.control);
  }
}

// The dispatcher with its two handlers and the seven routines of its call
// list.
TEST_F(RangeE800, DispatcherReturnsAtOnceWhileTheGateIsSet) {
  GuestState st = PageState();
  st.d = 0x1234;
  st.db = 0x00;
  st.ram[0x005B] = 0x01;
  st.ram[0x0B10] = 0x82;
  RunResult r = RunNative(0x00E986, fn_00_E986_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, 0x1234);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Changed(r, st), 0u);
}

TEST_F(RangeE800, DispatcherRunsItsCommandOnceThenTheCallList) {
  struct Case {
    uint8_t command, after;
    bool fills, copies, list_runs;
  } cases[] = {
      {0x00, 0x00, false, false, false}, {0x02, 0x02, false, false, true}, {0x04, 0x04, false, false, true},
      {0x82, 0x02, true, false, true},   {0x84, 0x04, true, true, true},
      // Entry 0 of the table runs in the interpreter (its word is test data
      // that points at the dispatcher's end).
      {0x80, 0x00, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.command);
    GuestState st = PageState();
    st.d = 0x1234;
    st.db = 0x00;
    st.ram[0x0B10] = c.command;
    st.ram[0x0B30] = 0x81;  // the counter, started when the list runs
    for (uint32_t a = 0x5000; a < 0x5800; ++a) st.ram[a] = 0x3C;
    // Cells that only a fresh start of the gauge and of the control routine
    // sets: $04 arms both with $82, not merely lets them go on.
    st.ram[0x0B56] = 0x44;
    st.ram[0x0B61] = 0x11;
    RunResult r = RunNative(0x00E986, fn_00_E986_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x0B00);
    EXPECT_EQ(r.db, 0x00);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    EXPECT_EQ(r.ram[0x0B10], c.after);
    // The counter's start writes $1C50 at $508C whenever the list runs with
    // its control byte left as it was.
    if (!c.copies) { EXPECT_EQ(Word(r, 0x508C), c.list_runs ? 0x1C50 : 0x3C3C); }
    if (c.fills) {
      EXPECT_EQ(Word(r, 0x5000), 0x04FF);
      EXPECT_EQ(Word(r, 0x57FE), 0x04FF);
      EXPECT_EQ(Word(r, 0x504A), 0x04FF);
    } else {
      EXPECT_EQ(Word(r, 0x5000), 0x3C3C);
      EXPECT_EQ(Word(r, 0x57FE), 0x3C3C);
    }
    if (c.copies) {
      const std::vector<uint8_t> &rom = GuestImage();
      EXPECT_EQ(r.ram[0x504C], rom[0x6A44]);
      EXPECT_EQ(r.ram[0x5133], rom[0x6AE3]);
    }
    if (c.command == 0x82) {
      for (uint32_t a : {0x0B12u, 0x0B18u, 0x0B20u, 0x0B30u, 0x0B40u, 0x0B50u, 0x0B60u})
        EXPECT_EQ(r.ram[a], 0x02) << std::hex << a;
      EXPECT_EQ(r.ram[0x0B14], 0x50);
    }
    if (c.command == 0x84) {
      for (uint32_t a : {0x0B20u, 0x0B40u, 0x0B12u, 0x0B18u}) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
      EXPECT_EQ(r.ram[0x0B30], 0x00);  // cleared: the counter stays idle
      EXPECT_EQ(r.ram[0x0B50], 0x02);
      EXPECT_EQ(r.ram[0x0B60], 0x02);
      EXPECT_EQ(r.ram[0x0B56], 0x01) << "the gauge started: its pace at 1";
      EXPECT_EQ(r.ram[0x0B61], 0x40) << "the control routine started";
      EXPECT_EQ(r.ram[0x0B11], 0);
      EXPECT_EQ(r.ram[0x0B13], 0);
      EXPECT_EQ(r.ram[0x0B14], 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The copy to DB:$0522, its selector and ticker, and the control routine.

// A word of bank 0 ROM (LoROM, $8000 upward).
uint16_t Rom16(uint16_t addr) {
  const std::vector<uint8_t> &rom = GuestImage();
  return (uint16_t)(rom[addr - 0x8000] | rom[addr - 0x8000 + 1] << 8);
}

// The 15 words at DB:$0522 hold the block at src, last word first.
bool HoldsBlock(const RunResult &r, uint16_t src) {
  for (int i = 0; i < 15; ++i)
    if (Word(r, 0x053E - 2 * i) != Rom16((uint16_t)(src + 2 * i))) return false;
  return true;
}

TEST_F(RangeE800, CopyTakesFifteenWordsLastFirst) {
  GuestState st = PageState();
  st.m = 0;
  st.a = 0x8000;
  st.ram[0x0540] = 0x5E;
  RunResult r = RunNative(0x00EC6E, fn_00_EC6E_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_TRUE(HoldsBlock(r, 0x8000));
  EXPECT_EQ(Word(r, 0x0522), Rom16(0x801C));
  EXPECT_EQ(r.ram[0x0540], 0x5E);  // the word at $801E is not read
  EXPECT_EQ(r.ram[0x0048], 0x81);
  EXPECT_EQ(r.x, 0x801E);
  EXPECT_EQ(r.y, 0xFFFE);
  EXPECT_EQ(r.m, 1);
}

TEST_F(RangeE800, SelectorMapsTheValueToOneOfNineBlocks) {
  struct Case {
    uint16_t a;
    int index;  // byte offset into the table at $ECED
  } cases[] = {{0xFFFF, 0x10}, {0x07FF, 0x00}, {0x4800, 0x10}, {0x4000, 0x10}, {0x3FFF, 0x0E}, {0x0800, 0x02},
               {0x8000, 0x10}, {0x87FF, 0x10}};  // bit 15 alone is past the bound too
  for (const Case &c : cases) {
    GuestState st = PageState();
    st.m = 0;
    st.a = c.a;
    RunResult r = RunNative(0x00EC4B, fn_00_EC4B_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    uint16_t block = Rom16((uint16_t)(0xECED + c.index));
    EXPECT_EQ(Word(r, 0x0B75), block) << std::hex << c.a;
    EXPECT_TRUE(HoldsBlock(r, block)) << std::hex << c.a;
    EXPECT_EQ(r.ram[0x0048], 0x81);
    EXPECT_EQ(r.m, 1);
  }
  // The block already at $75: nothing is written.
  GuestState st = PageState();
  st.m = 0;
  st.a = 0x07FF;
  st.ram[0x0B75] = (uint8_t)Rom16(0xECED);
  st.ram[0x0B76] = (uint8_t)(Rom16(0xECED) >> 8);
  RunResult r = RunNative(0x00EC4B, fn_00_EC4B_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Changed(r, st), 0u);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.x, 0xECED);
}

// Calls of the ticker in a row, each on the state the last one left.
struct TickerRun {
  std::vector<int> copy_calls;    // 1-based calls that copied
  std::vector<uint16_t> sources;  // from where
};

TickerRun Tick(uint8_t start, int calls) {
  GuestState st = PageState();
  st.ram[0x0B7B] = start;
  TickerRun out;
  for (int n = 1; n <= calls; ++n) {
    st.ram[0x0048] = 0;
    RunResult r = RunNative(0x00EC89, bank_00_EC89_M1X0, st);
    Shutdown();
    EXPECT_EQ(r.result, 0u);
    if (r.ram[0x0048] == 0x81) {
      out.copy_calls.push_back(n);
      for (uint16_t w : {0x0B75, 0x0B77, 0x0B79})
        if (HoldsBlock(r, Word(r, w))) {
          out.sources.push_back(w);
          break;
        }
    }
    st.ram = r.ram;
  }
  return out;
}

TEST_F(RangeE800, TickerCopiesAtOnceThenEveryTenthCallByPhase) {
  TickerRun once = Tick(0x80, 12);
  EXPECT_EQ(once.copy_calls, std::vector<int>({1}));
  TickerRun run = Tick(0x81, 41);
  EXPECT_EQ(run.copy_calls, std::vector<int>({1, 11, 21, 31, 41}));
  EXPECT_EQ(run.sources, std::vector<uint16_t>({0x0B75, 0x0B77, 0x0B79, 0x0B77, 0x0B75}));
}

// The start's REP #$21 clears the carry with M, so the table address is
// $ECFD whatever carry the caller left.
TEST_F(RangeE800, TickerStartLoadsItsThreePhases) {
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE(carry ? "carry set on entry" : "carry clear on entry");
    GuestState st = PageState();
    st.c = carry;
    st.ram[0x0B7B] = 0x80;
    st.ram[0x0B7F] = 0x44;
    RunResult r = RunNative(0x00EC89, bank_00_EC89_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x0B75), Rom16(0xECFD));
    EXPECT_EQ(Word(r, 0x0B77), Rom16(0xECFF));
    EXPECT_EQ(Word(r, 0x0B79), Rom16(0xED01));
    EXPECT_EQ(r.ram[0x0B7B], 0x00);
    EXPECT_EQ(r.ram[0x0B7C], 0x0A);
    EXPECT_EQ(r.ram[0x0B7D], 0x02);
    EXPECT_EQ(r.ram[0x0B7E], 0x02);
    EXPECT_EQ(r.ram[0x0B7F], 0x00);
    EXPECT_TRUE(HoldsBlock(r, Rom16(0xECFD)));
  }
}

// The start clears bit 7 of the control byte alone ($83 becomes $03).
TEST_F(RangeE800, ControlRoutineStartsItsAccumulator) {
  for (uint8_t control : {0x82, 0x83}) {
    SCOPED_TRACE(testing::Message() << "control $" << std::hex << (int)control);
    GuestState st = PageState();
    st.ram[0x0B60] = control;
    st.ram[0x0B62] = st.ram[0x0B63] = 0x09;
    st.ram[0x0B64] = 0x77;
    st.ram[0x0B68] = 0x34;  // rate $1234
    st.ram[0x0B69] = 0x12;
    st.ram[0x0B6A] = 0x05;
    st.ram[0x0B7B] = 0x07;
    RunResult r = RunNative(0x00EAE4, fn_00_EAE4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B60], control & 0x7F);
    EXPECT_EQ(r.ram[0x0B61], 0x40);
    EXPECT_EQ(r.ram[0x0B62], 0);
    EXPECT_EQ(r.ram[0x0B63], 0);
    EXPECT_EQ(r.ram[0x0B6A], 0);
    EXPECT_EQ(r.ram[0x0B7B], 0);
    EXPECT_EQ(Word(r, 0x0B66), 0x1234);
    EXPECT_EQ(Word(r, 0x0B64), 0x12 + 5);
    // $EC4B ran with that value: block 0 (not the cleared 0 at $75).
    EXPECT_EQ(Word(r, 0x0B75), Rom16(0xECED));
    EXPECT_EQ(r.s, kStackTop);
    Shutdown();
  }
}

// The accumulator step at its two limits: $4000 arms the ticker, an overflow
// holds $FFFF; either way the ticker runs and the selector does not.
TEST_F(RangeE800, AccumulatorStepAtItsLimits) {
  struct Case {
    uint16_t before, after;
    uint8_t saturated, threshold;
  } cases[] = {{0x3FF0, 0x4010, 0, 1}, {0x3FE0, 0x4000, 0, 1}, {0xFFF0, 0xFFFF, 1, 0}};
  for (const Case &c : cases) {
    GuestState st = PageState();
    st.ram[0x0B60] = 0x02;  // running
    st.ram[0x0B61] = 0x00;
    st.ram[0x0B21] = 0x00;
    st.ram[0x087C] = 0x00;  // $EBB4 idle: it runs the accumulator step
    st.ram[0x0B64] = (uint8_t)c.before;
    st.ram[0x0B65] = (uint8_t)(c.before >> 8);
    st.ram[0x0B69] = 0x20;  // adds $20 a call
    RunResult r = RunNative(0x00EAE4, fn_00_EAE4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x0B64), c.after);
    EXPECT_EQ(r.ram[0x0B62], c.saturated);
    EXPECT_EQ(r.ram[0x0B63], c.threshold);
    // The threshold posts a ticker start, which the ticker takes at once; on
    // an overflow the idle ticker does nothing and $75 stays (no selector).
    if (!c.threshold) { EXPECT_EQ(Word(r, 0x0B75), 0); }
    if (c.threshold) {
      EXPECT_EQ(r.ram[0x0B7B], 0x02);
      EXPECT_EQ(r.ram[0x0B7C], 0x0A);
    }
  }
}

// The accumulator step adds the low byte of $67 + $6A alone: the carry out
// of that 8-bit sum is cleared before the 16-bit add to $64.
TEST_F(RangeE800, AccumulatorStepDropsTheCarryOfItsByteSum) {
  GuestState st = PageState();
  st.ram[0x0B60] = 0x02;
  st.ram[0x087C] = 0x00;
  st.ram[0x0B64] = 0x00;
  st.ram[0x0B65] = 0x10;
  st.ram[0x0B69] = 0x20;
  st.ram[0x0B6A] = 0xF0;  // $20 + $F0 = $110
  RunResult r = RunNative(0x00EAE4, fn_00_EAE4_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, 0x0B64), 0x1010);
  EXPECT_EQ(r.ram[0x0B6A], 0x00);
}

// The whole byte $67 + $6A goes into the add, bit 7 included, and nothing
// of the high byte the 16-bit add to $66 left in A: $8100 makes $67 = $81.
TEST_F(RangeE800, AccumulatorStepAddsTheWholeByteAlone) {
  GuestState st = PageState();
  st.ram[0x0B60] = 0x02;
  st.ram[0x087C] = 0x00;
  st.ram[0x0B64] = 0x00;
  st.ram[0x0B65] = 0x10;
  st.ram[0x0B69] = 0x81;  // rate $8100
  RunResult r = RunNative(0x00EAE4, fn_00_EAE4_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, 0x0B66), 0x8100);
  EXPECT_EQ(Word(r, 0x0B64), 0x1081);
}

TEST_F(RangeE800, CountdownArmsItsThresholdsAndStepsItsBlocks) {
  GuestState st = PageState();
  st.ram[0x087C] = 0x88;
  st.ram[0x0B2C] = 0x01;
  st.ram[0x0B64] = 0x00;
  st.ram[0x0B65] = 0x10;  // $1000 - $4000 wraps
  st.ram[0x0B6A] = 0x05;
  RunResult r = RunNative(0x00EBB4, fn_00_EBB4_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x087C], 0x08);
  EXPECT_EQ(r.ram[0x0B6E], 0x04);
  EXPECT_EQ(r.ram[0x0B6F], 0x02);
  EXPECT_EQ(Word(r, 0x0B64), 0xD000);
  EXPECT_EQ(r.ram[0x0B6C], 0x01);
  EXPECT_EQ(r.ram[0x0B6D], 0x00);
  EXPECT_EQ(r.ram[0x0B6A], 0x00);
  EXPECT_EQ(r.a, 0xD002);  // the sum: $64 + $6A / 2
  EXPECT_EQ(Word(r, 0x0B77), Rom16(0xECFB));
  EXPECT_EQ(Word(r, 0x0B75), Rom16(0xECFD));
  EXPECT_EQ(Word(r, 0x0522), 0);  // no block copied yet
  // The next call counts to 7, and the cadence (now due) copies $77.
  Shutdown();
  st.ram = r.ram;
  RunResult r2 = RunNative(0x00EBB4, fn_00_EBB4_M1X0, st);
  EXPECT_EQ(r2.ram[0x087C], 0x07);
  EXPECT_EQ(r2.ram[0x0B6D], 0x01);
  EXPECT_EQ(r2.ram[0x0B6C], 0x08);
  EXPECT_TRUE(HoldsBlock(r2, Rom16(0xECFB)));
  // Below the first threshold $75 takes offset $0C; below the second, $77
  // and $75 take offsets 6 and 8. With the gate at 0 the count stays.
  struct Step {
    uint8_t count, gate, new_count;
    uint16_t w75, w77;
  } steps[] = {{0x04, 1, 0x03, Rom16(0xECF9), 0x1111}, {0x02, 1, 0x01, Rom16(0xECF5), Rom16(0xECF3)},
               {0x02, 0, 0x02, 0x2222, 0x1111}};
  for (const Step &c : steps) {
    Shutdown();
    GuestState s3 = PageState();
    s3.ram[0x087C] = c.count;
    s3.ram[0x0B2C] = c.gate;
    s3.ram[0x0B6E] = 0x04;
    s3.ram[0x0B6F] = 0x02;
    s3.ram[0x0B6C] = 0x05;  // the cadence not due
    s3.ram[0x0B75] = 0x22, s3.ram[0x0B76] = 0x22;
    s3.ram[0x0B77] = 0x11, s3.ram[0x0B78] = 0x11;
    RunResult r3 = RunNative(0x00EBB4, fn_00_EBB4_M1X0, s3);
    EXPECT_EQ(r3.result, 0u);
    EXPECT_EQ(r3.ram[0x087C], c.new_count) << (int)c.count;
    EXPECT_EQ(Word(r3, 0x0B75), c.w75) << (int)c.count;
    EXPECT_EQ(Word(r3, 0x0B77), c.w77) << (int)c.count;
    EXPECT_EQ(r3.ram[0x0B6C], 0x04);
  }
}

// Which of its callees the control routine picks while it runs.
TEST_F(RangeE800, ControlRoutinePicksItsRoad) {
  struct Case {
    const char *name;
    uint8_t b21, b61, b63, b097f, b087c;
    bool cadence_ran, ticker_ran, first_block;
  } cases[] = {
      {"$21 set, countdown running: the cadence", 1, 0, 0, 0, 5, true, false, false},
      {"$21 set, countdown idle, threshold set: the ticker", 1, 0, 1, 0, 0, false, true, false},
      {"$21 set, countdown idle, threshold clear: nothing", 1, 0, 0, 0, 0, false, false, false},
      {"bit 0 of $61: the first block", 0, 1, 0, 0, 0, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = PageState();
    st.ram[0x0B60] = 0x02;
    st.ram[0x0B21] = c.b21;
    st.ram[0x0B61] = c.b61;
    st.ram[0x0B63] = c.b63;
    st.ram[0x097F] = c.b097f;
    st.ram[0x087C] = c.b087c;
    st.ram[0x0B6C] = 0x03;   // cadence counter: a run lowers it
    st.ram[0x0B7B] = 0x01;   // ticker running, countdown 2
    st.ram[0x0B7C] = 0x02;
    RunResult r = RunNative(0x00EAE4, fn_00_EAE4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B6C], c.cadence_ran ? 0x02 : 0x03);
    EXPECT_EQ(r.ram[0x0B7C], c.ticker_ran ? 0x01 : 0x02);
    if (c.first_block) {
      EXPECT_TRUE(HoldsBlock(r, Rom16(0xECED)));
      EXPECT_EQ(r.ram[0x0B7B], 0x00);
    }
  }
}

// ---------------------------------------------------------------------------
// The $F440 stream. The stream lives at $08:0C00 (low work RAM); output from
// DB:$1000 with DB = $7E; every second byte is a cell.

GuestState F440State(const std::vector<uint8_t> &bytes, uint16_t y = kOut) {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.db = 0x7E;
  st.x = kStream;
  st.y = y;
  for (size_t i = 0; i < bytes.size(); ++i) st.ram[kStream + i] = bytes[i];
  return st;
}

// The interpreter keeps the dispatcher (and with it the handlers it jumps
// to) by default; native callers still call it directly.
TEST_F(RangeE800, StreamDispatcherStaysABounceExclusion) {
  bool listed = false;
  for (uint32_t a : kInterpTargets) listed |= a == 0x00F440;
  EXPECT_TRUE(listed);
  EXPECT_EQ(kInterpTargets[0], 0x00F440u);
}

TEST_F(RangeE800, StreamEndBytesReturnAtOnce) {
  struct Case {
    uint8_t end;
    uint16_t a;
  } cases[] = {{0x00, 0x0000}, {0x0F, 0x0000}, {0xC5, 0x0018}, {0xD0, 0x001A}, {0xE7, 0x001C}, {0xFF, 0x001E}};
  for (const Case &c : cases) {
    GuestState st = F440State({c.end});
    for (uint32_t a = kOut; a < kOut + 0x40; ++a) st.ram[a] = 0x5A;
    RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.x, kStream + 1);
    EXPECT_EQ(r.y, kOut);
    EXPECT_EQ(r.a, c.a) << (int)c.end;
    EXPECT_EQ(Word(r, 0xC4), kOut);
    EXPECT_EQ(r.ram[0xC0], c.end & 0x0F);
    EXPECT_EQ(Word(r, 0xC2), kStream + 1);
    EXPECT_EQ(r.c, 0);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    // $C2-$C3 and $C5 change ($C4 = $00 already), and $C0 with a nonzero nibble.
    EXPECT_EQ(Changed(r, st), (c.end & 0x0F) ? 4u : 3u) << (int)c.end;
  }
}

// Each command on its own, then the end: the cells it writes (every second
// byte), where Y ends and the last fill byte.
TEST_F(RangeE800, StreamCommandsWriteEverySecondByte) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;  // the command, its operands, the end
    std::vector<uint8_t> cells;
    uint16_t y;
    uint8_t fill;  // $C6 afterwards (it starts at $66)
  } cases[] = {
      {"1 fill", {0x12, 0xAA, 0xF0}, {0xAA, 0xAA, 0xAA}, kOut + 6, 0xAA},
      {"2 repeat", {0x21, 0x00}, {0x66, 0x66}, kOut + 4, 0x66},
      {"3 one then a run", {0x31, 0x01, 0x02, 0x00}, {0x01, 0x02, 0x02}, kOut + 6, 0x66},
      {"3 with n = 0", {0x30, 0x01, 0x02, 0x00}, {0x01, 0x02}, kOut + 4, 0x66},
      {"4 a run then one", {0x41, 0x03, 0x04, 0x00}, {0x03, 0x03, 0x04}, kOut + 6, 0x66},
      {"4 with n = 0", {0x40, 0x03, 0x04, 0x00}, {0x03, 0x04}, kOut + 4, 0x66},
      {"5 literal", {0x52, 0x05, 0x06, 0x07, 0x00}, {0x05, 0x06, 0x07}, kOut + 6, 0x66},
      {"6 rising, wrapping", {0x62, 0xFE, 0x00}, {0xFE, 0x00, 0x02}, kOut + 6, 0x66},
      {"7 falling, wrapping", {0x72, 0x01, 0x00}, {0x01, 0xFF, 0xFD}, kOut + 6, 0x66},
      {"8 pairs", {0x81, 0x10, 0x20, 0x00}, {0x10, 0x12, 0x20, 0x22}, kOut + 8, 0x66},
      {"9 quads", {0x90, 0x30, 0x00}, {0x30, 0x32, 0x34, 0x36}, kOut + 8, 0x66},
      {"10 skip", {0xA2, 0x00}, {}, kOut + 6, 0x66},
      {"10 skip one", {0xA0, 0x00}, {}, kOut + 2, 0x66},
      {"11 next row", {0xB7, 0x00}, {}, kOut + 0x40, 0x66},
      {"11 twice", {0xB0, 0xB0, 0x00}, {}, kOut + 0x80, 0x66},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = F440State(c.bytes);
    st.ram[0xC6] = 0x66;
    for (uint32_t a = kOut; a < kOut + 0x100; ++a) st.ram[a] = 0x5A;
    RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.x, kStream + c.bytes.size());
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.ram[0xC6], c.fill);
    for (uint32_t i = 0; i < 0x80; ++i) {
      uint8_t want = (i % 2 == 0 && i / 2 < c.cells.size()) ? c.cells[i / 2] : 0x5A;
      EXPECT_EQ(r.ram[kOut + i], want) << i;
    }
  }
}

// Command 2 with a zero count takes its short path without reloading X: the
// next command byte is read at $08:FFFF (an end byte in this image).
TEST_F(RangeE800, RepeatWithAZeroCountReadsOnAtTheBankEnd) {
  GuestState st = F440State({0x20, 0x12, 0xAA, 0x00});
  st.ram[0xC6] = 0x66;
  RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kOut], 0x66);
  EXPECT_EQ(r.ram[kOut + 2], 0x00);  // the fill after it never ran
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(Word(r, 0xC2), 0x0000);
  EXPECT_EQ(r.y, kOut + 2);
}

// A 16-bit count ($C1 nonzero) runs the store loops on the whole word; the
// counted-by-$C0 commands make n + 1 passes whatever $C1 holds.
TEST_F(RangeE800, HighCountByteWidensTheRuns) {
  {
    GuestState st = F440State({0x10, 0xBB, 0x00});
    st.ram[0xC1] = 0x01;
    RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, kOut + 2 * 257);
    EXPECT_EQ(r.ram[kOut + 2 * 256], 0xBB);
    EXPECT_EQ(r.ram[kOut + 2 * 257], 0x00);
  }
  {
    GuestState st = F440State({0x51, 0x05, 0x06, 0x00});
    st.ram[0xC1] = 0x01;
    RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, kOut + 4);
    EXPECT_EQ(r.ram[kOut + 2], 0x06);
  }
}

// Command 9 stores by absolute indexed addresses, which carry into bank
// DB + 1; Y wraps inside the bank.
TEST_F(RangeE800, QuadsNearTheBankEndCarryIntoTheNextBank) {
  GuestState st = F440State({0x90, 0x11, 0x00}, 0xFFFC);
  RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0xFFFC], 0x11);
  EXPECT_EQ(r.ram[0xFFFE], 0x13);
  EXPECT_EQ(r.ram[0x10000], 0x15);
  EXPECT_EQ(r.ram[0x10002], 0x17);
  EXPECT_EQ(r.y, 0x0004);
}

// Each group's advance of Y clears the carry first: the carry out of the
// wrap at the bank's end does not add to the next advance.
TEST_F(RangeE800, QuadsAdvanceByEightAcrossTheWrap) {
  GuestState st = F440State({0x92, 0x11, 0x21, 0x31, 0x00}, 0xFFF8);
  RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0xFFF8], 0x11);
  EXPECT_EQ(r.ram[0x0000], 0x21);
  EXPECT_EQ(r.ram[0x0006], 0x27);
  EXPECT_EQ(r.ram[0x0008], 0x31);
  EXPECT_EQ(r.ram[0x000E], 0x37);
  EXPECT_EQ(r.y, 0x0010);
}

// Command 11 adds $40 with the carry it is entered with (the dispatch step
// leaves it clear; a direct entry with it set adds $41).
TEST_F(RangeE800, NextRowAddsTheCarryItIsEnteredWith) {
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE((int)carry);
    GuestState st = F440State({0x00}, 0x1234);
    st.ram[0xC2] = (uint8_t)kStream;
    st.ram[0xC3] = (uint8_t)(kStream >> 8);
    st.ram[0xC4] = 0x00;
    st.ram[0xC5] = 0x20;
    st.c = carry;
    st.dec = 0;
    RunResult r = RunNative(0x00F590, fn_00_F590_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0xC4), 0x2040 + carry);
    EXPECT_EQ(r.y, 0x2040 + carry);
  }
}

// With the decimal flag set the row step adds in packed decimal.
TEST_F(RangeE800, NextRowAddsInDecimalWithTheFlagSet) {
  GuestState st = F440State({0xB0, 0x00}, 0x0060);
  st.dec = 1;
  RunResult r = RunNative(0x00F440, fn_00_F440_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.y, 0x0100);
  EXPECT_EQ(Word(r, 0xC4), 0x0100);
}

// The charge of the dispatcher's group (46) and of each dispatch-step copy
// (37) grows by one a direct-page operand when D's low byte is nonzero: 49
// and 39.
TEST_F(RangeE800, DirectPageOffsetAddsItsCycles) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint64_t extra;  // dispatcher 3, end 1, plus the handlers' own
  } cases[] = {
      {{0x00}, 3 + 1},
      {{0xA0, 0x00}, 3 + 4 + 2 + 1},          // command 10: 4 operands, then a step copy
      {{0x12, 0xAA, 0x00}, 3 + 3 + 2 + 2 + 1},  // command 1
  };
  for (const Case &c : cases) {
    GuestState st = F440State(c.bytes);
    st.d = 0x0100;
    RunResult flat = RunNative(0x00F440, fn_00_F440_M1X0, st);
    Shutdown();
    GuestState odd = F440State(c.bytes);
    odd.d = 0x0101;
    RunResult slow = RunNative(0x00F440, fn_00_F440_M1X0, odd);
    EXPECT_EQ(flat.result, 0u);
    EXPECT_EQ(slow.result, 0u);
    EXPECT_EQ(slow.cycles - flat.cycles, c.extra) << c.bytes.size();
  }
}

// The driver: sixteen consecutive streams, the fill word wherever they wrote
// nothing, X run on, D = 0, the caller's DB back.
TEST_F(RangeE800, DriverDecodesSixteenConsecutiveStreams) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 16; ++i) {
    bytes.push_back(0x10);  // one fill byte
    bytes.push_back((uint8_t)(0xA0 + i));
    bytes.push_back(0x00);
  }
  GuestState st = F440State(bytes);
  st.db = 0x12;
  st.d = 0x0500;
  // Past the eight areas: each copy moves one area of $400 bytes, no more.
  for (uint32_t a = 0x4000; a < 0x4100; ++a) st.ram[a] = 0x5A;
  RunResult r = RunNative(0x00F356, fn_00_F356_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.db, 0x12);
  EXPECT_EQ(r.d, 0x0000);
  EXPECT_EQ(r.x, kStream + bytes.size());
  EXPECT_EQ(r.y, 0x3C83);
  const uint16_t dest[16] = {0x2080, 0x2081, 0x2480, 0x2481, 0x2880, 0x2881, 0x2C80, 0x2C81,
                             0x3080, 0x3081, 0x3480, 0x3481, 0x3880, 0x3881, 0x3C80, 0x3C81};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.ram[dest[i]], 0xA0 + i) << i;
  size_t fill = 0;
  for (uint32_t a = 0x2000; a < 0x4000; a += 2) fill += Word(r, a) == 0x03EE;
  EXPECT_EQ(fill, 0x1000u - 8);  // eight areas, one word of each written by two streams
  size_t past = 0;
  for (uint32_t a = 0x4000; a < 0x4100; ++a) past += r.ram[a] != 0x5A;
  EXPECT_EQ(past, 0u);
}

// Every area starts as a copy of a whole earlier one, back to the first from
// $2000: a first stream longer than the later ones shows through in all.
TEST_F(RangeE800, DriverCopiesTheFirstAreaFromItsStart) {
  std::vector<uint8_t> bytes = {0x12, 0xB1, 0x00};  // three bytes at $2080, $2082, $2084
  for (int i = 1; i < 16; ++i) {
    bytes.push_back(0x10);
    bytes.push_back((uint8_t)(0xA0 + i));
    bytes.push_back(0x00);
  }
  GuestState st = F440State(bytes);
  RunResult r = RunNative(0x00F356, fn_00_F356_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  for (uint32_t area = 0x2000; area < 0x4000; area += 0x400) {
    EXPECT_EQ(r.ram[area + 0x82], 0xB1) << std::hex << area;
    EXPECT_EQ(r.ram[area + 0x84], 0xB1) << std::hex << area;
    EXPECT_EQ(r.ram[area + 0x86], 0xEE) << std::hex << area;
  }
}

// ---------------------------------------------------------------------------
// The far-call gateway.

TEST_F(RangeE800, GatewaySlotsHaveTheirRows) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
    void (*alias)(CpuState *);
  } rows[] = {
      {0x00FF90, bank_00_FF90_M1X0, bank_00_FF90}, {0x00FF93, bank_00_FF93_M1X0, bank_00_FF93},
      {0x00FF96, bank_00_FF96_M1X0, bank_00_FF96}, {0x00FF99, bank_00_FF99_M1X0, bank_00_FF99},
      {0x00FF9C, bank_00_FF9C_M1X0, bank_00_FF9C}, {0x00FFA0, fn_00_FFA0_M1X0, fn_00_FFA0},
      {0x00FFA3, fn_00_FFA3_M1X0, fn_00_FFA3},     {0x00FFA6, bank_00_FFA6_M1X0, bank_00_FFA6},
  };
  for (const Expect &e : rows) {
    const DispatchEntry *row = DispatchRow(e.addr);
    ASSERT_NE(row, nullptr) << std::hex << e.addr;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(row->fn[i], i == 2 ? e.m1x0 : nullptr) << std::hex << e.addr << " " << VariantName(i);
    EXPECT_EQ(row->inline_arg_bytes, 0);
    EXPECT_NE(e.alias, nullptr);
  }
  // No slot at the gap byte $FF9F.
  EXPECT_EQ(DispatchRow(0x00FF9F), nullptr);
}

// $FFA0 hands the far caller's frame to $CC96: A = the old $004D (B = 0),
// $004D stepped through its table, P, X, Y, DB and D as they were.
TEST_F(RangeE800, ValueSlotReturnsTheValueAndStepsIt) {
  for (uint8_t v : {0x00, 0x4D, 0xFF}) {
    GuestState st = PageState();
    st.call_size = 3;
    st.d = 0x0B00;
    st.db = 0x7E;
    st.x = 0x1234;
    st.y = 0x5678;
    st.a = 0xAB00;
    st.c = 1;
    st.ram[0x004D] = v;
    RunResult r = RunNative(0x00FFA0, fn_00_FFA0_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, v);
    EXPECT_EQ(r.ram[0x004D], GuestImage()[0x3C2F + v]);
    EXPECT_EQ(r.x, 0x1234);
    EXPECT_EQ(r.y, 0x5678);
    EXPECT_EQ(r.d, 0x0B00);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.c, 1);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// The other tail slots return through their routines' RTL on the far frame.
TEST_F(RangeE800, TailSlotsReturnOnTheFarCallersFrame) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
  } cases[] = {{0x00FF90, bank_00_FF90_M1X0}, {0x00FF93, bank_00_FF93_M1X0}, {0x00FF96, bank_00_FF96_M1X0},
               {0x00FFA3, fn_00_FFA3_M1X0}};
  for (const Case &c : cases) {
    GuestState st = PageState();
    st.call_size = 3;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(r.s, kStackTop) << std::hex << c.addr;
    EXPECT_EQ(r.stack_depth, 0);
    if (c.addr == 0x00FFA3) {
      // $9EC5 sets $00:0100-$02FF to $E0.
      size_t e0 = 0;
      for (uint32_t a = 0x0100; a < 0x0300; ++a) e0 += r.ram[a] == 0xE0;
      EXPECT_EQ(e0, 0x200u);
    }
    Shutdown();
  }
}

// The slots that carry their code: bank $10 as the block moves read it (ROM
// from $8000; below $2000 the low work-RAM mirror, as it stood before the
// run), and the writes to the registers these paths program.
uint8_t Bank10(const GuestState &st, uint16_t addr) {
  if (addr >= 0x8000) return GuestImage()[0x10 * 0x8000 + (addr - 0x8000)];
  return addr < 0x2000 ? st.ram[addr] : 0;
}
// The block move of n bytes from $10:src to $00:dst byte by byte, so a
// source inside low work RAM sees the bytes already moved.
std::vector<uint8_t> MoveFromBank10(const GuestState &st, uint16_t src, uint16_t dst, int n) {
  std::vector<uint8_t> ram(st.ram.begin(), st.ram.begin() + 0x2000);
  for (int i = 0; i < n; ++i) {
    uint16_t a = (uint16_t)(src + i);
    ram[(uint16_t)(dst + i)] = a < 0x2000 ? ram[a] : Bank10(st, a);
  }
  return std::vector<uint8_t>(ram.begin() + dst, ram.begin() + dst + n);
}
std::vector<RegWrite> GatewayWrites(const RunResult &r) {
  std::vector<RegWrite> out;
  for (const RegWrite &w : r.writes)
    if (w.addr == 0x2116 || w.addr == 0x2117 || (w.addr >= 0x4300 && w.addr <= 0x4306) || w.addr == 0x420B ||
        w.addr == 0x4202 || w.addr == 0x4203)
      out.push_back(w);
  return out;
}
void AddWrite(std::vector<RegWrite> *v, uint16_t addr, uint16_t value, int width) {
  v->push_back({0x00, addr, (uint8_t)value});
  if (width == 2) v->push_back({0x00, (uint16_t)(addr + 1), (uint8_t)(value >> 8)});
}
// One start of channel 0 from $7F:8000 with the count.
void AddChannelStart(std::vector<RegWrite> *v, uint16_t count) {
  AddWrite(v, 0x4302, 0x8000, 2);
  AddWrite(v, 0x4304, 0x7F, 1);
  AddWrite(v, 0x4305, count, 2);
  AddWrite(v, 0x420B, 0x01, 1);
}

// $FF99 with $0046 clear: four pieces from $8000 + 8 * (m & 1) on, advancing
// by 2, from bank $10 (m < 2) or $11; three go out at once with $0800 bytes
// each from VRAM $6000 on, the last with the unpacker's count ($0028: a
// stream of the image's tables in those banks) to $7000; then 128 bytes from $10:$FE00 + 32 * (4m mod 256)
// (the sum wrapping into the low work-RAM mirror) to $0580.
TEST_F(RangeE800, GraphicsSlotSendsFourPiecesThenOneBlock) {
  struct Case {
    uint8_t m;
    uint8_t first, bank;  // $00D0 at the start, $00D2
    uint16_t src;
  } cases[] = {{0x00, 0x00, 0x10, 0xFE00}, {0x01, 0x08, 0x10, 0xFE80}, {0x02, 0x00, 0x11, 0xFF00},
               {0x03, 0x08, 0x11, 0xFF80}, {0x44, 0x00, 0x11, 0x0000}, {0xFF, 0x08, 0x11, 0x1D80}};
  for (const Case &c : cases) {
    int line = (int)(&c - cases);
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0601] = c.m;
    for (int i = 0; i < 0x80; ++i) st.ram[i] = st.ram[0x1D80 + i] = (uint8_t)(0xC3 ^ (5 * i));
    st.ram[0x0046] = 0x00;
    RunResult r = RunNative(0x00FF99, bank_00_FF99_M1X0, st);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(r.s, kStackTop) << line;
    EXPECT_EQ(r.stack_depth, 0) << line;
    EXPECT_EQ(r.tier_calls, 0) << line;  // the unpacker, once a piece, runs natively
    EXPECT_EQ(r.ram[0x00D0], c.first + 8) << line;
    EXPECT_EQ(r.ram[0x00D1], 0x80) << line;
    EXPECT_EQ(r.ram[0x00D2], c.bank) << line;
    std::vector<RegWrite> expect;
    AddWrite(&expect, 0x2116, 0x6000, 2);
    AddWrite(&expect, 0x4300, 0x1801, 2);
    for (int k = 0; k < 3; ++k) AddChannelStart(&expect, 0x0800);
    AddWrite(&expect, 0x2116, 0x7000, 2);
    AddChannelStart(&expect, 0x0028);
    AddWrite(&expect, 0x4202, (uint8_t)(c.m * 4), 1);
    AddWrite(&expect, 0x4203, 0x20, 1);
    EXPECT_EQ(GatewayWrites(r), expect) << line;
    std::vector<uint8_t> block = MoveFromBank10(st, c.src, 0x0580, 0x80);
    for (int i = 0; i < 0x80; ++i) EXPECT_EQ(r.ram[0x0580 + i], block[i]) << line << " " << i;
    EXPECT_EQ(r.x, (uint16_t)(c.src + 0x80)) << line;
    EXPECT_EQ(r.y, 0x0600) << line;
    EXPECT_EQ(r.a, 0xFF81) << line;
    EXPECT_EQ(r.ram[0x0048], 0x81) << line;
    EXPECT_EQ(r.ram[0x037D], 0x00) << line;  // nothing queued
    EXPECT_EQ(r.db, 0x00) << line;
    Shutdown();
  }
}

// $FF99 with $0046 set: one piece at $8000 + (2q + $00D0 + bit 7 of q) mod
// 256 (q = $0C50); its transfer queued for VRAM ($60 + 4q) * 256 with $0800
// bytes, or from 4q mod 256 = $0C on at ((4q + $64 + carry) mod 256) * 256
// with the unpacker's count ($0028: a stream of the image's tables; bit 7
// of q makes the record offset odd, where bank $10's test data gives a
// parameter byte), the load of $0800 skipped; then 32
// bytes from $10:$FE00 + 32 * ((4m mod 256) | q) + bit 3 of q to
// $0500 + ((32q mod 256) | $80).
TEST_F(RangeE800, GraphicsSlotQueuesOnePieceThenOneRecord) {
  struct Case {
    uint8_t m, q;
    uint16_t vram, count;  // the queued transfer
    uint16_t src, dst;
  } cases[] = {
      {0x00, 0x00, 0x6000, 0x0800, 0xFE00, 0x0580},
      {0x01, 0x02, 0x6800, 0x0800, 0xFEC0, 0x05C0},
      {0x02, 0x02, 0x6800, 0x0800, 0xFF40, 0x05C0},  // bank $11
      {0x02, 0x03, 0x7000, 0x0028, 0xFF60, 0x05E0},  // 4q = $0C: no load of $0800
      {0x03, 0x08, 0x8400, 0x0028, 0xFF81, 0x0580},  // bit 3 of q: one byte on
      {0x01, 0xC0, 0x6000, 0x0800, 0x1680, 0x0580},  // bit 7 of q in the sum
      {0x00, 0x3F, 0x6100, 0x0028, 0x05E1, 0x05E0},  // 4q + 4 carries out
  };
  for (const Case &c : cases) {
    int line = (int)(&c - cases);
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0601] = c.m;
    st.ram[0x0046] = 0x01;
    st.ram[0x0C50] = c.q;
    for (int i = 0; i < 0x100; ++i) st.ram[0x1600 + i] = (uint8_t)(0x5A + 3 * i);
    for (int i = 0; i < 0x20; ++i) st.ram[0x05E0 + i] = (uint8_t)(0x90 + i);
    RunResult r = RunNative(0x00FF99, bank_00_FF99_M1X0, st);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(r.s, kStackTop) << line;
    EXPECT_EQ(r.stack_depth, 0) << line;
    EXPECT_EQ(r.tier_calls, 0) << line;  // the unpacker runs natively
    EXPECT_EQ(r.ram[0x00D0], (uint8_t)(8 * (c.m & 1))) << line;  // not advanced
    EXPECT_EQ(r.ram[0x00D1], (uint8_t)(c.q << 1)) << line;
    EXPECT_EQ(r.ram[0x00D2], c.m >= 2 ? 0x11 : 0x10) << line;
    // The queued record, pending last.
    EXPECT_EQ(Word(r, 0x0380), c.vram) << line;
    EXPECT_EQ(Word(r, 0x0382), 0x8000) << line;
    EXPECT_EQ(r.ram[0x037F], 0x80) << line;
    EXPECT_EQ(r.ram[0x0384], 0x7F) << line;
    EXPECT_EQ(Word(r, 0x0385), c.count) << line;
    EXPECT_EQ(r.ram[0x0387], 0x7F) << line;
    EXPECT_EQ(r.ram[0x037D], 0x80) << line;
    std::vector<RegWrite> expect;
    AddWrite(&expect, 0x4202, (uint8_t)((c.m * 4) | c.q), 1);
    AddWrite(&expect, 0x4203, 0x20, 1);
    EXPECT_EQ(GatewayWrites(r), expect) << line;  // no VRAM address, no channel start
    std::vector<uint8_t> block = MoveFromBank10(st, c.src, c.dst, 0x20);
    for (int i = 0; i < 0x20; ++i) EXPECT_EQ(r.ram[c.dst + i], block[i]) << line << " " << i;
    EXPECT_EQ(r.x, (uint16_t)(c.src + 0x20)) << line;
    EXPECT_EQ(r.y, (uint16_t)(c.dst + 0x20)) << line;
    EXPECT_EQ(r.a, 0xFF81) << line;
    EXPECT_EQ(r.ram[0x0048], 0x81) << line;
    Shutdown();
  }
}

// $FF9C: the transfer of $0D80 bytes from $7F:$8000 + (n mod 4) * $1000
// queued for VRAM $6000, then 32 bytes from $10:($FE00 + 32n) mod $10000 to
// $0580 (n = $10 wraps to $10:0000, the low work-RAM mirror).
TEST_F(RangeE800, ColourSlotQueuesItsTransferThenCopiesItsRecord) {
  struct Case {
    uint8_t n;
    uint16_t piece, src;
  } cases[] = {{0x00, 0x8000, 0xFE00}, {0x03, 0xB000, 0xFE60}, {0x0F, 0xB000, 0xFFE0},
               {0x10, 0x8000, 0x0000}, {0x4E, 0xA000, 0x07C0}};
  for (const Case &c : cases) {
    int line = (int)(&c - cases);
    GuestState st = PlainState();
    st.call_size = 3;
    for (int i = 0; i < 0x20; ++i) st.ram[i] = st.ram[0x07C0 + i] = (uint8_t)(0x31 + 7 * i);
    st.ram[0x0600] = c.n;
    st.ram[0x0046] = 0x01;  // no bearing on this slot
    RunResult r = RunNative(0x00FF9C, bank_00_FF9C_M1X0, st);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(r.s, kStackTop) << line;
    EXPECT_EQ(r.stack_depth, 0) << line;
    EXPECT_EQ(r.tier_calls, 0) << line;  // all native
    EXPECT_EQ(Word(r, 0x0380), 0x6000) << line;
    EXPECT_EQ(Word(r, 0x0382), c.piece) << line;
    EXPECT_EQ(r.ram[0x037F], 0x80) << line;
    EXPECT_EQ(r.ram[0x0384], 0x7F) << line;
    EXPECT_EQ(Word(r, 0x0385), 0x0D80) << line;
    EXPECT_EQ(r.ram[0x0387], 0x7F) << line;
    EXPECT_EQ(r.ram[0x037D], 0x80) << line;
    std::vector<RegWrite> expect;
    AddWrite(&expect, 0x4202, c.n, 1);
    AddWrite(&expect, 0x4203, 0x20, 1);
    EXPECT_EQ(GatewayWrites(r), expect) << line;
    std::vector<uint8_t> block = MoveFromBank10(st, c.src, 0x0580, 0x20);
    for (int i = 0; i < 0x20; ++i) EXPECT_EQ(r.ram[0x0580 + i], block[i]) << line << " " << i;
    EXPECT_EQ(r.ram[0x05A0], 0x00) << line;  // 32 bytes only
    EXPECT_EQ(r.x, (uint16_t)(c.src + 0x20)) << line;
    EXPECT_EQ(r.y, 0x05A0) << line;
    EXPECT_EQ(r.a, 0xFF81) << line;
    EXPECT_EQ(r.ram[0x0048], 0x81) << line;
    EXPECT_EQ(r.db, 0x00) << line;
    Shutdown();
  }
}

// The store of $81 after the move goes under the caller's data bank, which
// the PLB brings back, not under the bank $00 the move leaves. With DB =
// $7F every absolute operand lies in $7F (the multiplier's registers too, so
// the product is the word the test leaves at $7F:4216); the move itself
// writes bank $00.
TEST_F(RangeE800, ColourSlotMarksItsCopyUnderTheCallersBank) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x7F;
  st.ram[0x10600] = 0x02;
  st.ram[0x10000 + 0x4216] = 0x40;  // "product" $0040
  st.ram[0x10000 + 0x4217] = 0x00;
  RunResult r = RunNative(0x00FF9C, bank_00_FF9C_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.db, 0x7F);
  EXPECT_EQ(r.ram[0x10048], 0x81);
  EXPECT_EQ(r.ram[0x0048], 0x00);
  EXPECT_EQ(r.ram[0x10000 + 0x4202], 0x02);  // WRMPYA as bank $7F sees it
  EXPECT_EQ(r.ram[0x10380] | r.ram[0x10381] << 8, 0x6000);
  EXPECT_EQ(r.ram[0x10382] | r.ram[0x10383] << 8, 0xA000);
  EXPECT_EQ(r.ram[0x1037D], 0x80);
  EXPECT_EQ(r.ram[0x037D], 0x00);
  for (int i = 0; i < 0x20; ++i) EXPECT_EQ(r.ram[0x0580 + i], Bank10(st, (uint16_t)(0xFE40 + i))) << i;
  EXPECT_EQ(r.ram[0x10580], 0x00);
  EXPECT_TRUE(GatewayWrites(r).empty());
}

// $FFA6: A = $10 (n < 8) or $11, X = $8000 + (n mod 8) * 2 and Y = $8000 +
// (n mod 4) * $1000 ($9BC8's add follows the decimal flag) handed to
// $01:8009 on the far caller's frame; bank 0D's unpacker runs natively and
// shows what the slot passed: the caller's Y in DP $C0 and, from $7F:Y on,
// stream (X - $8000) / 2 of the image's table in bank A (its first block:
// the bank, six bytes of the stream's number, $5A). Its RTL returns to the
// far caller, and it touches no hardware register.
TEST_F(RangeE800, UnpackSlotHandsItsArgumentsOnToTheFarJump) {
  struct Case {
    uint8_t n, dec;
    uint8_t bank;
    uint16_t x, y;
  } cases[] = {{0x00, 0, 0x10, 0x8000, 0x8000}, {0x05, 0, 0x10, 0x800A, 0x9000}, {0x07, 0, 0x10, 0x800E, 0xB000},
               {0x08, 0, 0x11, 0x8000, 0x8000}, {0xFF, 0, 0x11, 0x800E, 0xB000}, {0x0A, 1, 0x11, 0x8004, 0x0000},
               {0x03, 1, 0x10, 0x8006, 0x1000}};
  for (const Case &c : cases) {
    int line = (int)(&c - cases);
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0600] = c.n;
    st.dec = c.dec;
    st.a = 0x1234;
    st.c = 1;
    RunResult r = RunNative(0x00FFA6, bank_00_FFA6_M1X0, st);
    EXPECT_EQ(r.result, 0u) << line;
    EXPECT_EQ(Word(r, 0x00C0), c.y) << line;
    const uint8_t k = (uint8_t)((c.x - 0x8000) / 2);
    const uint32_t out = 0x10000u + c.y;
    EXPECT_EQ(r.ram[out], c.bank) << line;
    for (int i = 1; i < 7; ++i) EXPECT_EQ(r.ram[out + i], k) << line << " " << i;
    EXPECT_EQ(r.ram[out + 7], 0x5A) << line;
    EXPECT_EQ(r.dec, c.dec) << line;
    EXPECT_EQ(r.s, kStackTop) << line;  // the RTL took the far caller's three bytes
    EXPECT_EQ(r.pb, 0x00) << line;
    EXPECT_EQ(r.stack_depth, 0) << line;
    EXPECT_EQ(r.tier_calls, 0) << line;
    EXPECT_TRUE(r.writes.empty()) << line;
    Shutdown();
  }
}

// The interpreter reaches the slots through their rows; a JSL from work RAM
// meets a deadline that a store of the routine arms, and the next resume
// point yields with the guest state of that point: the wrapper of $01:8006
// with the unpacker's arguments in A and X (path A), and each move after its
// first byte with the count, the addresses and DB = $00 as the interpreter
// re-executes it.

TEST_F(RangeE800, GatewayDeadlinesYieldAtTheNextResumePoint) {
  struct Case {
    uint16_t slot;
    uint8_t m, n, q, flag;  // $0601, $0600, $0C50, $0046
    uint16_t cell;          // the store that arms the deadline
    uint32_t resume;
    uint16_t a, x, y;  // a: the low byte only where wider bytes are B's
  } cases[] = {
      {0xFF99, 0x03, 0x00, 0x08, 0x01, 0x00D1, 0x018006, 0x11, 0x8018, 0x0000},  // $00D1 stored, JSL next
      {0xFF99, 0x00, 0x00, 0xC0, 0x01, 0x00D1, 0x018006, 0x10, 0x8081, 0x0000},
      {0xFF99, 0x01, 0x00, 0x00, 0x00, 0x0580, 0x009AE3, 0x7E, 0xFE81, 0x0581},  // path B's move
      {0xFF99, 0x03, 0x00, 0x08, 0x01, 0x0580, 0x009B43, 0x1E, 0xFF82, 0x0581},  // path A's move
      {0xFF9C, 0x00, 0x03, 0x00, 0x00, 0x0580, 0x009B91, 0x1E, 0xFE61, 0x0581},
  };
  for (const Case &c : cases) {
    int line = (int)(&c - cases);
    GuestState st = PlainState();
    st.ram[0x0601] = c.m;
    st.ram[0x0600] = c.n;
    st.ram[0x0C50] = c.q;
    st.ram[0x0046] = c.flag;
    EXPECT_EQ(RunWithDeadlineAtStore(c.slot, st, c.cell), 1u) << line;
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume) << line;
    bool move = c.cell == 0x0580;
    if (move) {
      EXPECT_EQ(g_cpu.A, c.a) << line;
      EXPECT_EQ(g_cpu.DB, 0x00) << line;
      EXPECT_EQ(g_ram[0x0580], Bank10(st, (uint16_t)(c.x - 1))) << line;
      EXPECT_EQ(g_ram[0x0581], 0x00) << line;  // not moved yet
      EXPECT_EQ(g_cpu.m_flag, 0) << line;
      EXPECT_EQ(g_cpu.Y, c.y) << line;
    } else {
      EXPECT_EQ(g_cpu.A & 0xFF, c.a) << line;
      EXPECT_EQ(g_cpu.A >> 8, 0x80) << line;
      EXPECT_EQ(g_cpu.PB, 0x00) << line;  // the JSL's bank change comes in the callee's frame
    }
    EXPECT_EQ(g_cpu.X, c.x) << line;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << line;
    Shutdown();
  }
}

// An alias entered with 8-bit index registers runs its slot in the
// interpreter; $FFA6's path has no index immediate, so it decodes the same
// and ends on the far frame with 8-bit X and Y.
TEST_F(RangeE800, UnpackSlotAliasWithShortIndexRunsNoNativeCode) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.xf = 1;
  st.ram[0x0600] = 0x0D;
  // With 8-bit X the unpacker gets the record offset $000A, which bank $11
  // maps to low work RAM: there it names stream 0 of bank $11's table.
  Put(&st, 0x000A, {0x00, 0x06, 0x10, 0x06});
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x00;
  g_native_call.g_last_recomp_func = nullptr;
  interp_tier_reset_hit_count();
  CallAliasUnderBound(bank_00_FFA6);
  EXPECT_EQ(interp_tier_hit_count(), 1);
  EXPECT_TRUE(g_native_call.g_last_recomp_func == nullptr || strcmp(g_native_call.g_last_recomp_func, "bank_00_FFA6_M1X0") != 0);
  // The unpacker's count and stream position, cut to 8 bits by the caller's
  // P it pulls; its 40 bytes went to $7F:0000 (the 8-bit Y of $9BC8).
  EXPECT_EQ(g_cpu.X, 0x0028);
  EXPECT_EQ(g_cpu.Y, 0x0010);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x28);
  EXPECT_EQ(g_ram[0x10000], 0x11);
  EXPECT_EQ(g_ram[0x10001], 0x00);
  EXPECT_EQ(g_ram[0x10007], 0x5A);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// ---------------------------------------------------------------------------
// The digit counters.

// $F1AA: digits lowest first at $46-$49, the decrement at $4C-$4F; the
// display at DB:$5054 (top digit) .. $505A (lowest), $FF for a blank.
TEST_F(RangeE800, DownCounterBorrowsClampsAndBlanksLeadingZeros) {
  struct Case {
    const char *name;
    uint8_t digits[4], dec[4];
    uint8_t result[4];
    uint8_t shown[4];  // $5054, $5056, $5058, $505A
    bool zero;         // bit 0 of $41
  } cases[] = {
      {"0100 - 0001", {0, 0, 1, 0}, {1, 0, 0, 0}, {9, 9, 0, 0}, {0xFF, 0xFF, 9, 9}, false},
      {"0003 - 0005", {3, 0, 0, 0}, {5, 0, 0, 0}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"0005 - 0005", {5, 0, 0, 0}, {5, 0, 0, 0}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"1234 - 0111", {4, 3, 2, 1}, {1, 1, 1, 0}, {3, 2, 1, 1}, {1, 1, 2, 3}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = PageState();
    st.ram[0x0B40] = 0x02;
    st.ram[0x0B43] = 0x03;
    st.ram[0x0B44] = 0x01;  // due on this call
    for (int i = 0; i < 4; ++i) {
      st.ram[0x0B46 + i] = c.digits[i];
      st.ram[0x0B4C + i] = c.dec[i];
    }
    // $4A and $50, after the digits and the decrement, take no part.
    st.ram[0x0B4A] = 0x05;
    st.ram[0x0B50] = 0x01;
    RunResult r = RunNative(0x00F1AA, fn_00_F1AA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0B46 + i], c.result[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x5054 + 2 * i], c.shown[i]) << i;
    EXPECT_EQ(r.ram[0x0B41], c.zero ? 1 : 0);  // bit 0 alone: the flag byte started 0
    // The display's test-and-set of bit 0 at $F23C finds it set already
    // after an underflow (which sets it first) and clear after an exact zero.
    if (c.zero) {
      EXPECT_EQ(r.z, c.digits[0] < c.dec[0] ? 0 : 1);
    }
    EXPECT_EQ(r.ram[0x0B44], 0x03);  // reloaded
    EXPECT_EQ(r.ram[0x0B4A], 0x05);
    EXPECT_EQ(r.ram[0x0B50], 0x01);
  }
}

TEST_F(RangeE800, DownCounterWaitsForItsStepAndItsFlag) {
  struct Case {
    uint8_t flag, step, reload, new_step;
    bool steps;
  } cases[] = {{0x00, 0x05, 0x03, 0x04, false}, {0x40, 0x01, 0x03, 0x01, false}, {0x00, 0x01, 0x00, 0x00, true},
               {0x00, 0x00, 0x03, 0xFF, false}};
  for (const Case &c : cases) {
    GuestState st = PageState();
    st.ram[0x0B40] = 0x02;
    st.ram[0x0B41] = c.flag;
    st.ram[0x0B43] = c.reload;
    st.ram[0x0B44] = c.step;
    st.ram[0x0B46] = 5;
    st.ram[0x0B4C] = 1;
    RunResult r = RunNative(0x00F1AA, fn_00_F1AA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B44], c.new_step) << (int)c.step;
    EXPECT_EQ(r.ram[0x0B46], c.steps ? 4 : 5) << (int)c.step;
  }
}

// The set-up clears bit 7 of the control byte alone: the request with bit 0
// set too keeps that bit.
TEST_F(RangeE800, CountersSetUpHeld) {
  for (uint8_t control : {0x82, 0x83, 0xFF}) {
    SCOPED_TRACE(testing::Message() << "control $" << std::hex << (int)control);
    GuestState st = PageState();
    st.ram[0x0B40] = control;
    st.ram[0x0B20] = control;
    st.ram[0x0B43] = 0x07;
    RunResult r = RunNative(0x00F1AA, fn_00_F1AA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B40], control & 0x7F);
    EXPECT_EQ(r.ram[0x0B20], control) << "the other counter's control byte";
    Shutdown();
    r = RunNative(0x00F254, fn_00_F254_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B20], control & 0x7F);
    EXPECT_EQ(r.ram[0x0B40], control) << "the other counter's control byte";
  }
  {
    GuestState st = PageState();
    st.ram[0x0B40] = 0x82;
    st.ram[0x0B43] = 0x07;
    RunResult r = RunNative(0x00F1AA, fn_00_F1AA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B40], 0x02);
    EXPECT_EQ(r.ram[0x0B41], 0x41);  // held, and the zero count shows blanks
    EXPECT_EQ(r.ram[0x0B44], 0x07);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r, 0x504C + 2 * i), 0x0C40 + i);
    for (uint32_t a : {0x5055u, 0x5057u, 0x5059u, 0x505Bu, 0x505Du}) EXPECT_EQ(r.ram[a], 0x18);
  }
  {
    // A nonzero count: held only ($41 = $40), its digits drawn.
    GuestState st = PageState();
    st.ram[0x0B40] = 0x82;
    st.ram[0x0B43] = 0x07;
    st.ram[0x0B46] = 0x03;
    RunResult r = RunNative(0x00F1AA, fn_00_F1AA_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B41], 0x40);
    EXPECT_EQ(r.ram[0x505A], 0x03);
  }
  {
    GuestState st = PageState();
    st.ram[0x0B20] = 0x82;
    for (uint32_t a = 0x0B21; a < 0x0B2E; ++a) st.ram[a] = 0x09;
    RunResult r = RunNative(0x00F254, fn_00_F254_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B20], 0x02);
    EXPECT_EQ(r.ram[0x0B21], 0x40);
    EXPECT_EQ(Word(r, 0x0B22), 0x01E3);
    for (uint32_t a = 0x0B24; a < 0x0B2E; ++a)
      if (a != 0x0B25) { EXPECT_EQ(r.ram[a], 0) << std::hex << a; }
    EXPECT_EQ(Word(r, 0x50A0), 0x1C3D);
    EXPECT_EQ(Word(r, 0x5068), 0x044F);
    EXPECT_EQ(Word(r, 0x506E), 0x045F);
    // All five digits drawn as 0.
    for (uint32_t a : {0x5072u, 0x5070u, 0x506Cu, 0x506Au, 0x5066u}) {
      EXPECT_EQ(r.ram[a], 0x45) << std::hex << a;
      EXPECT_EQ(r.ram[a + 0x40], 0x55) << std::hex << a;
      EXPECT_EQ(r.ram[a + 1], 0x04) << std::hex << a;
    }
    // The count of five digits, less the four steps between them.
    EXPECT_EQ(r.y, 0x0001);
    EXPECT_EQ(r.n, 0);
  }
}

// $F254: digits lowest first at $26-$2A (radices 10, 10, 10, 6, 3).
TEST_F(RangeE800, UpCounterCarriesThroughItsRadices) {
  struct Case {
    const char *name;
    uint8_t fraction;
    uint8_t digits[5], result[5];
    uint8_t events;  // $2C and each carry counter rise by this
    bool top;        // bit 0 of $21
    int drawn;       // digits redrawn from the lowest: 1 + one per carry
  } cases[] = {
      {"plain", 0x00, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 0, false, 1},
      {"fraction carry", 0x20, {3, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, 0, false, 1},
      {"9 plus a carry", 0x20, {9, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, 0, false, 2},
      {"into the third digit", 0x00, {9, 9, 0, 0, 0}, {0, 0, 1, 0, 0}, 1, false, 3},
      {"radix 6", 0x00, {9, 9, 9, 5, 0}, {0, 0, 0, 0, 1}, 1, false, 5},
      {"top digit reaches 3", 0x20, {9, 9, 9, 5, 2}, {0, 0, 0, 0, 3}, 1, true, 5},
      {"top digit reaches 2", 0x00, {9, 9, 9, 5, 1}, {0, 0, 0, 0, 2}, 1, false, 5},
  };
  const uint32_t shown[5] = {0x5072, 0x5070, 0x506C, 0x506A, 0x5066};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = PageState();
    st.ram[0x0B20] = 0x02;
    st.ram[0x0B22] = 0xE3;
    st.ram[0x0B23] = 0x01;
    st.ram[0x0B24] = c.fraction;
    for (int i = 0; i < 5; ++i) st.ram[0x0B26 + i] = c.digits[i];
    st.ram[0x0B2C] = 0x33;
    st.ram[0x0B2D] = 0x10;
    st.ram[0x08DC] = 0x20;
    st.ram[0x09DC] = 0x30;
    for (uint32_t a : shown) st.ram[a] = st.ram[a + 0x40] = 0x77;
    RunResult r = RunNative(0x00F254, fn_00_F254_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ram[0x0B26 + i], c.result[i]) << i;
    EXPECT_EQ(r.ram[0x0B2C], c.events);
    EXPECT_EQ(r.ram[0x0B2D], 0x10 + c.events);
    EXPECT_EQ(r.ram[0x08DC], 0x20 + c.events);
    EXPECT_EQ(r.ram[0x09DC], 0x30 + c.events);
    EXPECT_EQ(r.ram[0x0B21], c.top ? 1 : 0);  // bit 0 alone: the flag byte started 0
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(r.ram[shown[i]], i < c.drawn ? 0x45 + c.result[i] : 0x77) << i;
      EXPECT_EQ(r.ram[shown[i] + 0x40], i < c.drawn ? 0x55 + c.result[i] : 0x77) << i;
    }
  }
  // Digit 7 shows $4C and $5C; a held counter only clears its event byte.
  GuestState st = PageState();
  st.ram[0x0B20] = 0x02;
  st.ram[0x0B21] = 0x40;
  st.ram[0x0B26] = 0x07;
  st.ram[0x0B2C] = 0x05;
  RunResult r = RunNative(0x00F254, fn_00_F254_M1X0, st);
  EXPECT_EQ(r.ram[0x0B2C], 0);
  EXPECT_EQ(r.ram[0x0B26], 0x07);
  Shutdown();
  st.ram[0x0B21] = 0x00;
  st.ram[0x0B23] = 0x00;
  st.ram[0x0B22] = 0x00;
  r = RunNative(0x00F254, fn_00_F254_M1X0, st);
  EXPECT_EQ(r.ram[0x5072], 0x4C);
  EXPECT_EQ(r.ram[0x50B2], 0x5C);
}

// ---------------------------------------------------------------------------
// The stepped tile bars: position p of a row is the byte at row + p.

struct Bar {
  uint32_t entry;
  RecompFn fn;
  uint32_t cells, row1, row2, target;
  bool down;  // filled from position 20 down (else from 0 up)
};
const Bar kBars[] = {{0x00F054, fn_00_F054_M1X0, 0x0B18, 0x50E0, 0x5120, 0x099F, true},
                     {0x00F0F2, fn_00_F0F2_M1X0, 0x0B12, 0x50CA, 0x510A, 0x089F, false}};

TEST_F(RangeE800, BarsDrawFullTilesThenOnePartial) {
  struct Case {
    uint8_t level;  // after the step (level below the target by one)
    int full;
    uint8_t partial;  // 0: none
  } cases[] = {{0x01, 0, 0x37}, {0x0D, 1, 0x33}, {0x50, 10, 0}, {0x4F, 9, 0x31}};
  for (const Bar &b : kBars) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(b.entry) + " level " + std::to_string(c.level));
      GuestState st = PageState();
      st.ram[b.cells] = 0x02;
      st.ram[b.cells + 2] = (uint8_t)(c.level - 1);
      st.ram[b.cells + 4] = 0x01;  // due
      st.ram[b.target] = 0x60;
      for (uint32_t a = 0x50C0; a < 0x5140; ++a) st.ram[a] = 0x5A;
      RunResult r = RunNative(b.entry, b.fn, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.ram[b.cells + 2], c.level);
      EXPECT_EQ(r.ram[b.cells + 4], 0x02);
      for (int k = 0; k < 10; ++k) {
        int pos = b.down ? 20 - 2 * k : 2 * k;
        uint8_t want = k < c.full ? 0x30 : (k == c.full && c.partial ? c.partial : 0x5A);
        EXPECT_EQ(r.ram[b.row1 + pos], want) << k;
        EXPECT_EQ(r.ram[b.row2 + pos], want) << k;
      }
      // A full row of ten tiles ends there: no partial tile after it.
      if (c.full == 10) {
        EXPECT_EQ(r.ram[b.row1 + (b.down ? 0 : 20)], 0x5A);
        EXPECT_EQ(r.ram[b.row2 + (b.down ? 0 : 20)], 0x5A);
      }
    }
  }
}

// $F054 past ten full tiles: level $88 draws 17, Y wraps below 0 and the
// partial tile $38 - ($88 AND 7) lands at $50E0 + $FFF2 in bank DB + 1.
TEST_F(RangeE800, BarPastItsRowTakesTheLevelModuloEight) {
  GuestState st = PageState();
  st.ram[0x0B18] = 0x02;
  st.ram[0x0B1A] = 0x87;
  st.ram[0x0B1C] = 0x01;  // due
  st.ram[0x099F] = 0x90;
  RunResult r = RunNative(0x00F054, fn_00_F054_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0B1A], 0x88);
  EXPECT_EQ(r.ram[0x0B1B], 0x00);
  EXPECT_EQ(r.ram[0x150D2], 0x38);
  EXPECT_EQ(r.ram[0x15112], 0x38);
  EXPECT_EQ(r.ram[0x150D4], 0x30);  // the last full tile
}

// At its target $F0F2 keeps only bit 1 of its control byte.
TEST_F(RangeE800, BarAtItsTargetKeepsBitOneOfItsControl) {
  GuestState st = PageState();
  st.ram[0x0B12] = 0x03;
  st.ram[0x0B14] = 0x10;
  st.ram[0x0B16] = 0x01;
  st.ram[0x089F] = 0x10;
  RunResult r = RunNative(0x00F0F2, fn_00_F0F2_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0B12], 0x02);
  EXPECT_EQ(r.ram[0x0B14], 0x10);
  EXPECT_EQ(r.ram[0x0B16], 0x01);
}

TEST_F(RangeE800, BarsStepTowardsTheirTargetsEverySecondCall) {
  struct Case {
    uint8_t level, target, step, new_level, new_step;
  } cases[] = {{0x10, 0x20, 0x01, 0x11, 0x02}, {0x10, 0x05, 0x01, 0x0F, 0x02}, {0x10, 0x20, 0x02, 0x10, 0x01},
               {0x10, 0x10, 0x01, 0x10, 0x01}};
  for (const Bar &b : kBars) {
    for (const Case &c : cases) {
      GuestState st = PageState();
      st.ram[b.cells] = 0x02;
      st.ram[b.cells + 2] = c.level;
      st.ram[b.cells + 4] = c.step;
      st.ram[b.target] = c.target;
      RunResult r = RunNative(b.entry, b.fn, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.ram[b.cells + 2], c.new_level) << std::hex << b.entry << " " << (int)c.level;
      EXPECT_EQ(r.ram[b.cells + 4], c.new_step) << std::hex << b.entry << " " << (int)c.level;
      EXPECT_EQ(r.ram[b.cells], 0x02);  // bit 1 keeps $F0F2 running at the target
    }
  }
}

// $F0F2 with control 4 runs the level all the way in one call, then idles.
TEST_F(RangeE800, BarRunsToItsTargetWithControlFour) {
  GuestState st = PageState();
  st.ram[0x0B12] = 0x04;
  st.ram[0x0B14] = 0x00;
  st.ram[0x0B16] = 0x01;
  st.ram[0x089F] = 30;
  RunResult r = RunNative(0x00F0F2, fn_00_F0F2_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0B14], 30);
  EXPECT_EQ(r.ram[0x0B12], 0x00);
  EXPECT_EQ(r.ram[0x0B16], 0x03);  // reloaded with 2, then one more at the target
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.ram[0x50CA + 2 * k], 0x30) << k;
  EXPECT_EQ(r.ram[0x50CA + 6], 0x38 - (30 & 7));
}

TEST_F(RangeE800, BarSetUpsWriteTheirRows) {
  {
    GuestState st = PageState();
    st.ram[0x0B18] = 0x82;
    RunResult r = RunNative(0x00F054, fn_00_F054_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B18], 0x02);
    EXPECT_EQ(r.ram[0x0B1A], 0x50);
    EXPECT_EQ(r.ram[0x0B1C], 0x02);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(r.ram[0x50E3 + 2 * k], 0x48) << k;
      EXPECT_EQ(r.ram[0x5123 + 2 * k], 0xC8) << k;
      EXPECT_EQ(r.ram[0x50E2 + 2 * k], 0x30) << k;  // ten full tiles at 20 .. 2
    }
    EXPECT_EQ(r.ram[0x50E0], 0x00);  // no partial tile at 0
  }
  {
    GuestState st = PageState();
    st.ram[0x0B12] = 0x82;
    st.ram[0x0B14] = 0x00;
    RunResult r = RunNative(0x00F0F2, fn_00_F0F2_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0B12], 0x02);
    EXPECT_EQ(r.ram[0x0B14], 0x00);  // the level stays
    EXPECT_EQ(Word(r, 0x50DE), 0x0439);
    EXPECT_EQ(Word(r, 0x50E0), 0x043A);
    EXPECT_EQ(Word(r, 0x511E), 0x043B);
    EXPECT_EQ(Word(r, 0x5120), 0x043C);
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(r.ram[0x50CB + 2 * k], 0x08) << k;
      EXPECT_EQ(r.ram[0x510B + 2 * k], 0x88) << k;
    }
    EXPECT_EQ(r.ram[0x50CA], 0x38);  // level 0: the partial tile at 0
  }
}

// ---- The register stores of the far-call slots' first case lines against
// the values the slot and its target routines are described with ----

TEST(RangeE800Writes, FarCallSlots) {
  CheckEntryWrites({
      // The slots' targets $9BD8 and $9B4F.
      {0x00FF90, [](const GuestState &st, WriteLog *w) { GraphicsSetLoaderWrites(0x009BD8, st, w); }, "M1X0", true},
      {0x00FF93, [](const GuestState &st, WriteLog *w) { GraphicsSetLoaderWrites(0x009B4F, st, w); }, "M1X0", true},
      // $FF9C: $0380 = $6000 and the queue calls store no register; then the
      // multiplier with [$0600] x $20.
      {0x00FF9C, [](const GuestState &st, WriteLog *w) { w->Bytes({{0x4202, st.ram[0x0600]}, {0x4203, 0x20}}); },
       "M1X0", true},
  });
}

// $FF99 with $0046 zero (path B): VMADD $6000 and the channel pair $1801,
// four unpacks of which the first three send $0800 bytes from $7F:8000, VMADD
// $7000 before the fourth sends what the unpacker left in X; then the
// multiplier with ([$0601] x 4) and $20.
TEST(RangeE800Writes, FarCallSlotFF99WithoutTheQueue) {
  const std::vector<GuestState> states = CaseStates(0x00FF99, "M1X0");
  ASSERT_FALSE(states.empty());
  const GuestState &st = states[0];
  ASSERT_EQ(st.ram[0x0046], 0x00);
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x00FF99, st, &r));
  WriteLog w;
  w.Word(0x2116, 0x6000);
  w.Word(0x4300, 0x1801);
  for (int i = 0; i < 3; ++i) {
    w.Word(0x4302, 0x8000);
    w.Byte(0x4304, 0x7F);
    w.Word(0x4305, 0x0800);
    w.Byte(0x420B, 0x01);
  }
  w.Word(0x2116, 0x7000);
  w.Word(0x4302, 0x8000);
  w.Byte(0x4304, 0x7F);
  const size_t count_at = w.writes.size();
  w.Word(0x4305, 0x0000);  // the unpacker's count, taken from the run below
  w.Byte(0x420B, 0x01);
  w.Bytes({{0x4202, (uint8_t)(st.ram[0x0601] * 4)}, {0x4203, 0x20}});
  ASSERT_EQ(r.writes.size(), w.writes.size());
  w.writes[count_at].value = r.writes[count_at].value;
  w.writes[count_at + 1].value = r.writes[count_at + 1].value;
  EXPECT_EQ(r.writes, w.writes);
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_E800

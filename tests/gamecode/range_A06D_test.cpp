// The generated routines of bank 00 $A06D-$A7FC on the reconstructed image:
// their dispatch rows, the interrupt entry, its tasks and exit, the V-blank
// commit and frame ends, and the state machine with its step handlers, run
// natively.
//
// Sections, in file order: Interrupt entry and exit; Top-of-display path and
// HDMA restart; DMA tasks; V-blank commit; Frame routine and dispatch;
// Deadlines; Step handlers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "snes/bus_globals.h"

uint32_t fn_00_A06D_M0X0(CpuState *cpu);
uint32_t fn_00_A06D_M0X1(CpuState *cpu);
uint32_t fn_00_A06D_M1X0(CpuState *cpu);
uint32_t fn_00_A06D_M1X1(CpuState *cpu);
void fn_00_A06D(CpuState *cpu);
uint32_t fn_00_A0A4_M1X0(CpuState *cpu);
uint32_t bank_00_A0D1_M1X0(CpuState *cpu);
uint32_t bank_00_A0D9_M1X0(CpuState *cpu);
uint32_t bank_00_A11E_M1X0(CpuState *cpu);
uint32_t bank_00_A233_M1X0(CpuState *cpu);
uint32_t fn_00_A2BE_M1X0(CpuState *cpu);
uint32_t fn_00_A2C4_M1X0(CpuState *cpu);
uint32_t fn_00_A3BA_M1X1(CpuState *cpu);
uint32_t fn_00_A478_M1X0(CpuState *cpu);
uint32_t fn_00_A493_M1X0(CpuState *cpu);
uint32_t fn_00_A50A_M1X0(CpuState *cpu);
uint32_t fn_00_A523_M1X0(CpuState *cpu);
uint32_t fn_00_A52F_M1X0(CpuState *cpu);
uint32_t fn_00_A549_M1X0(CpuState *cpu);
uint32_t fn_00_A559_M1X0(CpuState *cpu);
uint32_t fn_00_A569_M1X0(CpuState *cpu);
uint32_t fn_00_A5A6_M1X0(CpuState *cpu);
uint32_t bank_00_A664_M1X0(CpuState *cpu);
uint32_t bank_00_A68D_M1X0(CpuState *cpu);
uint32_t bank_00_A697_M1X0(CpuState *cpu);
uint32_t bank_00_A6D0_M1X0(CpuState *cpu);
uint32_t bank_00_A6E4_M1X0(CpuState *cpu);
uint32_t bank_00_A709_M1X0(CpuState *cpu);
uint32_t bank_00_A714_M1X0(CpuState *cpu);
uint32_t bank_00_A739_M1X0(CpuState *cpu);
uint32_t bank_00_A747_M1X0(CpuState *cpu);
uint32_t bank_00_A760_M1X0(CpuState *cpu);
uint32_t bank_00_A7BA_M1X0(CpuState *cpu);
uint32_t bank_00_A7C7_M1X0(CpuState *cpu);
uint32_t bank_00_A7DB_M1X0(CpuState *cpu);
uint32_t bank_00_A7EE_M1X0(CpuState *cpu);
uint32_t bank_00_A7FC_M1X0(CpuState *cpu);

namespace gamecode::range_A06D {
namespace {

// The word a table index past its bound reads from the test table at $A9F7.
constexpr uint16_t kFarTarget = 0x1CA0;

class RangeA06D : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }

  // A plain state: M1X0, zeroed work RAM, D = 0, DB = 0.
  // Entered as an interrupt handler after the entry's nine bytes: A, DB, D,
  // X, Y as $A06D pushes them.
  static GuestState Interrupted(uint16_t a = 0x1234, uint8_t db = 0x00, uint16_t d = 0x0B00,
                                uint16_t x = 0x9ABC, uint16_t y = 0x5678) {
    GuestState st = PlainState();
    st.irq = true;
    st.push_bytes = {(uint8_t)(a >> 8), (uint8_t)a, db, (uint8_t)(d >> 8), (uint8_t)d,
                     (uint8_t)(x >> 8), (uint8_t)x, (uint8_t)(y >> 8), (uint8_t)y};
    return st;
  }
  // A state-machine state: D = the state page, X = Y = the step word.
  static GuestState Machine(uint16_t step) {
    GuestState st = PlainState();
    st.d = 0x0B00;
    st.x = st.y = step;
    st.ram[0xBA6] = (uint8_t)step;
    st.ram[0xBA7] = (uint8_t)(step >> 8);
    return st;
  }
  // A routine at $1CA0 that marks $1D00 and then leaves by the given
  // instruction bytes.
  static void PlaceMarker(GuestState *st, std::vector<uint8_t> leave) {
    std::vector<uint8_t> code = {0xA9, 0x5A, 0x8D, 0x00, 0x1D};  // lda #$5A; sta $1D00
    code.insert(code.end(), leave.begin(), leave.end());
    memcpy(&st->ram[kFarTarget], code.data(), code.size());
  }
};

std::vector<uint8_t> WritesTo(const RunResult &r, uint16_t addr) {
  std::vector<uint8_t> v;
  for (const RegWrite &w : r.writes)
    if (w.addr == addr) v.push_back(w.value);
  return v;
}

int IndexOfWrite(const RunResult &r, uint16_t addr) {
  for (size_t i = 0; i < r.writes.size(); ++i)
    if (r.writes[i].addr == addr) return (int)i;
  return -1;
}

// The first work-RAM offset the run changed outside the stack page (the
// harness's call frame lives there), or -1.
int FirstChange(const RunResult &r, const GuestState &st) {
  for (size_t i = 0; i < st.ram.size(); ++i)
    if ((i < 0x1E00 || i > 0x1FFF) && r.ram[i] != st.ram[i]) return (int)i;
  return -1;
}

// The values the last run stored at the wait counter $0044 (the harness's
// frame responder clears it after each store, so the stores are the record).
std::vector<uint8_t> WaitStores() {
  std::vector<uint8_t> v;
  for (const auto &e : ResponderLog())
    if (e.first == 0x44) v.push_back(e.second);
  return v;
}


TEST_F(RangeA06D, EveryEntryHasItsRowAndVariants) {
  const uint32_t m1x0[] = {0xA0A4, 0xA0D1, 0xA0D9, 0xA11C, 0xA11E, 0xA233, 0xA2BA, 0xA2BE, 0xA2C4,
                           0xA3ED, 0xA478, 0xA493, 0xA507, 0xA50A, 0xA523, 0xA52F, 0xA549, 0xA559,
                           0xA569, 0xA5A0, 0xA5A6, 0xA64D, 0xA659, 0xA664, 0xA68D, 0xA697, 0xA6C4,
                           0xA6D0, 0xA6E4, 0xA709, 0xA714, 0xA739, 0xA747, 0xA760, 0xA76A, 0xA7A7,
                           0xA7BA, 0xA7C7, 0xA7DB, 0xA7EE, 0xA7FC};
  EXPECT_EQ(DispatchRowsIn(0x00A06D, 0x00A7FC), 43u);
  for (uint32_t a : m1x0) {
    const DispatchEntry *row = DispatchRow(a);
    ASSERT_NE(row, nullptr) << std::hex << a;
    EXPECT_TRUE(!row->fn[0] && !row->fn[1] && row->fn[2] && !row->fn[3]) << std::hex << a;
  }
  // The interrupt entry is the one row with all four variants, each its own
  // wrapper; the commit continuation $A3BA has M1X1 only.
  const DispatchEntry *irq = DispatchRow(0x00A06D);
  ASSERT_NE(irq, nullptr);
  EXPECT_EQ(irq->fn[0], fn_00_A06D_M0X0);
  EXPECT_EQ(irq->fn[1], fn_00_A06D_M0X1);
  EXPECT_EQ(irq->fn[2], fn_00_A06D_M1X0);
  EXPECT_EQ(irq->fn[3], fn_00_A06D_M1X1);
  int all_four = 0;
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
    all_four += g_dispatch_table[i].fn[0] && g_dispatch_table[i].fn[1] && g_dispatch_table[i].fn[2] &&
                g_dispatch_table[i].fn[3];
  EXPECT_EQ(all_four, 1);
  const DispatchEntry *cont = DispatchRow(0x00A3BA);
  ASSERT_NE(cont, nullptr);
  EXPECT_TRUE(!cont->fn[0] && !cont->fn[1] && !cont->fn[2] && cont->fn[3] == fn_00_A3BA_M1X1);
}

// ---- Interrupt entry and exit ----

// Whatever the entry flags, the entry pushes A, DB, D, X and Y as 16-bit
// values (9 bytes) and the exit takes them back with the interrupt's frame.
TEST_F(RangeA06D, EntryPushesNineBytesInEveryFlagState) {
  RecompFn fns[4] = {fn_00_A06D_M0X0, fn_00_A06D_M0X1, fn_00_A06D_M1X0, fn_00_A06D_M1X1};
  for (int vi = 0; vi < 4; ++vi) {
    GuestState st = PlainState();
    st.irq = true;
    st.m = (uint8_t)(vi >> 1);
    st.xf = (uint8_t)(vi & 1);
    st.a = 0x1234;
    st.x = 0x5678;
    st.y = 0x9ABC;
    st.d = 0x0B00;
    st.db = 0x7E;
    st.ram[0x4B] = 0x02;  // blanking path, task 0: straight to the exit
    RunResult r = RunNative(0x00A06D, fns[vi], st);
    EXPECT_EQ(r.result, 0u) << vi;
    uint16_t s0 = r.s_at_entry;
    uint16_t x = st.xf ? 0x0078 : 0x5678, y = st.xf ? 0x00BC : 0x9ABC;
    // From the top: A, DB, D, X, Y, then the PB that sets DB.
    const uint8_t want[10] = {0x12, 0x34, 0x7E, 0x0B, 0x00, (uint8_t)(x >> 8), (uint8_t)x,
                              (uint8_t)(y >> 8), (uint8_t)y, 0x00};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.ram[(uint16_t)(s0 - i)], want[i]) << vi << " byte " << i;
    EXPECT_EQ(r.s, (uint16_t)(s0 + 4)) << vi;
    EXPECT_EQ(r.a, 0x1234) << vi;
    EXPECT_EQ(r.x, x) << vi;
    EXPECT_EQ(r.y, y) << vi;
    EXPECT_EQ(r.d, 0x0B00) << vi;
    EXPECT_EQ(r.db, 0x7E) << vi;
    EXPECT_EQ(r.m, st.m) << vi;  // P back from the interrupt's frame
    EXPECT_EQ(r.xf, st.xf) << vi;
    EXPECT_EQ(r.ram[0x4B], 0x02) << vi;
  }
}

// Task index: 0 and 8 go straight to the exit, 2 through $A11C, 4 and 6 run
// the DMA tasks; an odd index and one past the bound take the word the
// processor reads and run it in the interpreter.
TEST_F(RangeA06D, TaskTableSelectsByIndex) {
  struct Case {
    uint16_t index;
    bool task2, task3, far;
  } cases[] = {{0, false, false, false}, {2, false, false, false}, {4, true, false, false},
               {6, false, true, false},  {8, false, false, false}, {1, false, false, true},
               {0x095D, false, false, true}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.irq = true;
    st.ram[0x4B] = 0x02;
    st.ram[0x40] = (uint8_t)c.index;
    st.ram[0x41] = (uint8_t)(c.index >> 8);
    PlaceMarker(&st, {0x5C, 0xD1, 0xA0, 0x00});  // jml $00A0D1
    RunResult r = RunNative(0x00A06D, fn_00_A06D_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.index;
    // The blanking group comes first whatever the task.
    ASSERT_GE(r.writes.size(), 4u) << c.index;
    EXPECT_EQ(r.writes[0].addr, 0x2100);
    EXPECT_EQ(r.writes[0].value, 0x80);
    EXPECT_EQ(r.writes[1].addr, 0x420C);
    EXPECT_EQ(r.writes[1].value, 0x00);
    EXPECT_EQ(WritesTo(r, 0x4209), std::vector<uint8_t>{0x07}) << c.index;
    EXPECT_EQ(WritesTo(r, 0x420A), std::vector<uint8_t>{0x00}) << c.index;
    EXPECT_EQ(r.ram[0x4B], 0x02);
    EXPECT_EQ(WritesTo(r, 0x4375).size(), c.task2 ? 20u : 0u) << c.index;
    EXPECT_EQ(IndexOfWrite(r, 0x2102) >= 0, c.task2 || c.task3) << c.index;
    EXPECT_EQ(r.ram[0x1D00] == 0x5A, c.far) << c.index;
    EXPECT_EQ(r.tier_calls > 0, c.far) << c.index;
    EXPECT_EQ(r.s, (uint16_t)(r.s_at_entry + 4)) << c.index;
  }
}

// The alias runs the handler inside the interrupt context with no return
// address counted, and gives the caller's return size back: a task index
// that leaves native code runs as an interrupt dispatch up to the RTI.
TEST_F(RangeA06D, AliasBracketsTheHandlerWithTheInterruptContext) {
  BootNative();
  GuestState st = PlainState();
  st.irq = true;
  st.ram[0x4B] = 0x02;
  st.ram[0x40] = 0x01;
  PlaceMarker(&st, {0x5C, 0xD1, 0xA0, 0x00});  // jml $00A0D1
  EnterState(st);
  g_cpu.host_return_valid = 3;
  uint16_t s0 = g_cpu.S;
  CallAliasUnderBound(fn_00_A06D);
  EXPECT_EQ(g_cpu.host_return_valid, 3);
  EXPECT_EQ(cpu_interrupt_context_active(), 0);
  EXPECT_EQ(g_ram[0x1D00], 0x5A);
  EXPECT_EQ(g_cpu.S, (uint16_t)(s0 + 4));
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// Phase 0 takes the top-of-display path: none of the blanking writes.
TEST_F(RangeA06D, PhaseZeroLeavesBlankingToTheTopOfDisplayPath) {
  GuestState st = PlainState();
  st.irq = true;
  st.ram[0x4B] = 0x00;
  st.ram[0x45] = 0x0F;
  st.ram[0x70E] = 0x00;
  RunResult r = RunNative(0x00A06D, fn_00_A06D_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(WritesTo(r, 0x2100), std::vector<uint8_t>{0x0F});
  EXPECT_EQ(WritesTo(r, 0x4209), std::vector<uint8_t>{0xD7});
  EXPECT_EQ(WritesTo(r, 0x420C), std::vector<uint8_t>{0x00});  // the HDMA restart's own
  EXPECT_EQ(r.ram[0x4B], 0x01);
}

// The exit moves S over the nine bytes and a four-byte interrupt frame, in
// either E state (every interrupt entry builds the one frame shape).
TEST_F(RangeA06D, ExitMovesSThirteenInBothEStates) {
  for (uint8_t e = 0; e < 2; ++e) {
    BootNative();
    GuestState st = Interrupted();
    EnterState(st);
    g_cpu.e_flag = e;
    uint16_t s0 = g_cpu.S;
    EXPECT_EQ(bank_00_A0D1_M1X0(&g_cpu), 0u) << (int)e;
    EXPECT_EQ(g_cpu.S, (uint16_t)(s0 + 13)) << (int)e;
    EXPECT_EQ(g_cpu.A, 0x1234) << (int)e;
    EXPECT_EQ(g_cpu.D, 0x0B00) << (int)e;
    Shutdown();
  }
}

// ---- Top-of-display path and HDMA restart ----

TEST_F(RangeA06D, TopOfDisplayBrightnessAndHdma) {
  struct Case {
    uint8_t brightness, hdma, inidisp;
  } cases[] = {{0x00, 0x00, 0x80}, {0x0F, 0x00, 0x0F}, {0x85, 0x30, 0x85}};
  for (const Case &c : cases) {
    GuestState st = Interrupted();
    st.ram[0x45] = c.brightness;
    st.ram[0x70E] = c.hdma;
    st.ram[0x760] = 0x13;
    st.ram[0x761] = 0x04;
    RunResult r = RunNative(0x00A0A4, fn_00_A0A4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(WritesTo(r, 0x2100), std::vector<uint8_t>{c.inidisp});
    EXPECT_EQ(WritesTo(r, 0x420C), std::vector<uint8_t>{c.hdma});
    bool channel_writes = false;
    for (const RegWrite &w : r.writes) channel_writes |= w.addr >= 0x4340 && w.addr <= 0x435F;
    EXPECT_EQ(channel_writes, c.hdma != 0);
    // TM/TS: 0 until the horizontal blank that follows the restart.
    EXPECT_EQ(WritesTo(r, 0x212C), (std::vector<uint8_t>{0x00, 0x13}));
    EXPECT_EQ(WritesTo(r, 0x212D), (std::vector<uint8_t>{0x00, 0x04}));
    EXPECT_LT(IndexOfWrite(r, 0x420C), (int)r.writes.size() - 2);
    EXPECT_EQ(r.ram[0x4B], 0x01);
    EXPECT_EQ(r.s, (uint16_t)(r.s_at_entry + 13));
  }
}

// The tables' first bytes come from bank $7E whatever the bank bytes say;
// the current address is the table address plus 2 and plus 3, in 16 bits.
TEST_F(RangeA06D, HdmaRestartReadsBank7EAndWrapsTheAddress) {
  GuestState st = PlainState();
  st.ram[0x70E] = 0x30;
  const uint8_t ch4[5] = {0x02, 0x0D, 0x00, 0x40, 0x12};  // table $4000 in "bank $12"
  const uint8_t ch5[5] = {0x03, 0x0F, 0xFE, 0xFF, 0x7F};  // table $FFFE
  memcpy(&st.ram[0x744], ch4, 5);
  memcpy(&st.ram[0x749], ch5, 5);
  st.ram[0x4000] = 0x21;
  st.ram[0xFFFE] = 0x43;
  RunResult r = RunNative(0x00A0D9, bank_00_A0D9_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(WritesTo(r, 0x4344), std::vector<uint8_t>{0x12});
  EXPECT_EQ(WritesTo(r, 0x434A), std::vector<uint8_t>{0x21});
  EXPECT_EQ(WritesTo(r, 0x4348), std::vector<uint8_t>{0x02});
  EXPECT_EQ(WritesTo(r, 0x4349), std::vector<uint8_t>{0x40});
  EXPECT_EQ(WritesTo(r, 0x435A), std::vector<uint8_t>{0x43});
  EXPECT_EQ(WritesTo(r, 0x4358), std::vector<uint8_t>{0x01});
  EXPECT_EQ(WritesTo(r, 0x4359), std::vector<uint8_t>{0x00});
  EXPECT_EQ(WritesTo(r, 0x4342).size(), 0u);  // the table start stays
  EXPECT_EQ(WritesTo(r, 0x420C), std::vector<uint8_t>{0x30});
  EXPECT_EQ(r.a & 0xFF, 0x30);
}

// ---- DMA tasks ----

TEST_F(RangeA06D, DmaTasksFireArmedSlotsInTheirOrder) {
  // No request: both still start OAM and write the scroll; task 2 its rows.
  for (int task = 2; task <= 3; ++task) {
    GuestState st = Interrupted();
    for (int i = 0; i < 8; ++i) st.ram[0x710 + i] = (uint8_t)(0x10 + i);
    RunResult r = task == 2 ? RunNative(0x00A11E, bank_00_A11E_M1X0, st)
                            : RunNative(0x00A233, bank_00_A233_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    std::vector<uint8_t> starts = WritesTo(r, 0x420B);
    ASSERT_EQ(starts.size(), task == 2 ? 21u : 1u);
    EXPECT_EQ(starts.back(), 0x08);
    EXPECT_EQ(WritesTo(r, 0x210D), (std::vector<uint8_t>{0x10, 0x11}));
    EXPECT_EQ(WritesTo(r, 0x2110), (std::vector<uint8_t>{0x16, 0x17}));
    if (task == 2) {
      std::vector<uint8_t> hi = WritesTo(r, 0x2117);
      ASSERT_EQ(hi.size(), 20u);
      EXPECT_EQ(hi.front(), 0x58);
      EXPECT_EQ(hi.back(), 0x5A);
      EXPECT_EQ(WritesTo(r, 0x2116).back(), 0x60);
    }
    EXPECT_EQ(r.d, 0x0B00);  // the interrupted D back
  }
  // Task 3 fires $0F88 before $0F80; a multi-bit request starts its channels
  // with one write; request bytes stay set.
  GuestState st = Interrupted();
  const uint8_t s80[3] = {0x06, 0x00, 0x60}, s88[3] = {0x01, 0x00, 0x70}, s90[3] = {0x80, 0x34, 0x12};
  memcpy(&st.ram[0xF80], s80, 3);
  memcpy(&st.ram[0xF88], s88, 3);
  memcpy(&st.ram[0xF90], s90, 3);
  RunResult r = RunNative(0x00A233, bank_00_A233_M1X0, st);
  EXPECT_EQ(WritesTo(r, 0x420B), (std::vector<uint8_t>{0x01, 0x06, 0x80, 0x08}));
  EXPECT_EQ(WritesTo(r, 0x2117), (std::vector<uint8_t>{0x70, 0x60, 0x12}));
  EXPECT_EQ(r.ram[0xF80], 0x06);
  EXPECT_EQ(r.ram[0xF88], 0x01);
  // Task 2's slot $0FB0 always targets $7200.
  GuestState st2 = Interrupted();
  st2.ram[0xFB0] = 0x02;
  st2.ram[0xFB1] = 0x34;
  st2.ram[0xFB2] = 0x12;
  RunResult r2 = RunNative(0x00A11E, bank_00_A11E_M1X0, st2);
  EXPECT_EQ(WritesTo(r2, 0x2117).front(), 0x72);
  EXPECT_EQ(WritesTo(r2, 0x420B).front(), 0x02);
}

// ---- V-blank commit ----

TEST_F(RangeA06D, CommitSendsAFirstQueueEntryEvenWithTheEndMark) {
  GuestState st = Interrupted();
  st.ram[0x1] = 0x01;  // short frame end
  st.ram[0x37D] = 0x80;
  const uint8_t q[9] = {0x7F, 0x00, 0x60, 0x00, 0x05, 0x00, 0x10, 0x00, 0x7F};
  memcpy(&st.ram[0x37F], q, 9);
  st.ram[0x47] = 0x7F;  // only bit 7 requests
  st.ram[0x48] = 0x01;
  RunResult r = RunNative(0x00A2C4, fn_00_A2C4_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(WritesTo(r, 0x2115), std::vector<uint8_t>{0x7F});
  EXPECT_EQ(WritesTo(r, 0x420B), std::vector<uint8_t>{0x01});
  EXPECT_EQ(r.ram[0x37D], 0x00);
  EXPECT_EQ(r.ram[0x47], 0x7F);
  EXPECT_EQ(r.ram[0x48], 0x01);
  EXPECT_EQ(WritesTo(r, 0x2102).size(), 0u);
  EXPECT_EQ(WritesTo(r, 0x2121).size(), 0u);
}

TEST_F(RangeA06D, ScrollMaskWritesOnlyItsBackgroundsInOrder) {
  GuestState st = Interrupted();
  st.ram[0x1] = 0x01;
  st.ram[0x70F] = 0x09;  // BG1 and BG4
  for (int i = 0; i < 16; ++i) st.ram[0x710 + i] = (uint8_t)(0xA0 + i);
  RunResult r = RunNative(0x00A2C4, fn_00_A2C4_M1X0, st);
  std::vector<uint16_t> scroll;
  for (const RegWrite &w : r.writes)
    if (w.addr >= 0x210D && w.addr <= 0x2114) scroll.push_back(w.addr);
  EXPECT_EQ(scroll, (std::vector<uint16_t>{0x210D, 0x210D, 0x210E, 0x210E, 0x2113, 0x2113, 0x2114,
                                            0x2114}));
  EXPECT_EQ(WritesTo(r, 0x2113), (std::vector<uint8_t>{0xAC, 0xAD}));
  EXPECT_EQ(r.ram[0x70F], 0x00);
  // A mask of 0 writes no scroll register and keeps 16-bit index registers:
  // TM/TS still get both bytes of the word store.
  st.ram[0x70F] = 0x00;
  st.ram[0x760] = 0x11;
  st.ram[0x761] = 0x02;
  r = RunNative(0x00A2C4, fn_00_A2C4_M1X0, st);
  for (const RegWrite &w : r.writes) EXPECT_FALSE(w.addr >= 0x210D && w.addr <= 0x2114) << w.addr;
  EXPECT_EQ(WritesTo(r, 0x212C), std::vector<uint8_t>{0x11});
  EXPECT_EQ(WritesTo(r, 0x212D), std::vector<uint8_t>{0x02});
}

// The continuation: HDMA requests by the mode byte, the frame ends.
TEST_F(RangeA06D, ContinuationAppliesHdmaRequestsOnlyInModeZero) {
  struct Case {
    uint8_t mode, on, off, enable;
    bool ch4, ch5;
    int hdmaen;  // -1: not written
  } cases[] = {{0x01, 0x30, 0x04, 0x07, false, false, -1},
               {0x00, 0x30, 0x00, 0x00, true, true, 0x30},
               {0x00, 0x10, 0x10, 0x10, true, false, 0x10},
               {0x00, 0x00, 0x03, 0x0F, false, false, 0x0C}};
  for (const Case &c : cases) {
    GuestState st = Interrupted();
    st.xf = 1;
    st.d = 0x0700;
    st.ram[0x1] = c.mode;
    st.ram[0x70C] = c.on;
    st.ram[0x70D] = c.off;
    st.ram[0x70E] = c.enable;
    RunResult r = RunNative(0x00A3BA, fn_00_A3BA_M1X1, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(IndexOfWrite(r, 0x4340) >= 0, c.ch4) << (int)c.on;
    EXPECT_EQ(IndexOfWrite(r, 0x4350) >= 0, c.ch5) << (int)c.on;
    std::vector<uint8_t> en = WritesTo(r, 0x420C);
    if (c.hdmaen < 0) {
      EXPECT_TRUE(en.empty());
      EXPECT_EQ(r.ram[0x70D], c.off);  // kept in mode nonzero
    } else {
      EXPECT_EQ(en, std::vector<uint8_t>{(uint8_t)c.hdmaen});
      EXPECT_EQ(r.ram[0x70E], c.hdmaen);
      EXPECT_EQ(r.ram[0x70D], 0x00);
      if (c.ch4) {
        EXPECT_LT(IndexOfWrite(r, 0x4340), IndexOfWrite(r, 0x420C));
      }
      if (c.ch5) {
        EXPECT_LT(IndexOfWrite(r, 0x4350), IndexOfWrite(r, 0x420C));
      }
    }
    EXPECT_EQ(r.ram[0x70C], 0x00);  // cleared whatever the mode
  }
}

TEST_F(RangeA06D, FrameEndsBrightnessAndCounters) {
  struct Case {
    uint8_t mode, brightness, frames, wait;
    uint8_t after, frames_after, wait_after;
    int inidisp;  // -1: not written
  } cases[] = {{0x00, 0x80, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x80},
               {0x00, 0x8C, 0x05, 0x03, 0x0C, 0x04, 0x02, 0x0C},
               {0x00, 0x0C, 0x05, 0x01, 0x0C, 0x04, 0x00, -1},
               {0x01, 0x80, 0x00, 0x00, 0x00, 0xFF, 0x00, -1},
               {0x01, 0x8C, 0x10, 0x02, 0x0C, 0x0F, 0x01, -1},
               // Only bit 7 goes: the low bits of the value stay (short end).
               {0x01, 0x8F, 0x10, 0x00, 0x0F, 0x0F, 0x00, -1}};
  for (const Case &c : cases) {
    GuestState st = Interrupted();
    st.xf = 1;
    st.d = 0x0700;
    st.ram[0x1] = c.mode;
    st.ram[0x45] = c.brightness;
    st.ram[0x46] = 0x55;
    st.ram[0x43] = c.frames;
    st.ram[0x44] = c.wait;
    RunResult r = RunNative(0x00A3BA, fn_00_A3BA_M1X1, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x45], c.after) << (int)c.brightness;
    EXPECT_EQ(r.ram[0x46], c.brightness & 0x80 ? c.after : 0x55) << (int)c.brightness;
    EXPECT_EQ(r.ram[0x43], c.frames_after);
    EXPECT_EQ(WaitStores(), c.wait ? std::vector<uint8_t>{c.wait_after} : std::vector<uint8_t>{});
    std::vector<uint8_t> ini = WritesTo(r, 0x2100);
    if (c.inidisp < 0) {
      EXPECT_TRUE(ini.empty());
    } else {
      EXPECT_EQ(ini, std::vector<uint8_t>{(uint8_t)c.inidisp});
    }
    EXPECT_EQ(IndexOfWrite(r, 0x212E) >= 0, c.mode == 0);  // window masks: full end only
  }
}

TEST_F(RangeA06D, ShortFrameEndTouchesNoPpuRegister) {
  GuestState st = Interrupted();
  st.ram[0x43] = 0x00;
  RunResult r = RunNative(0x00A2BE, fn_00_A2BE_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_TRUE(r.writes.empty());
  EXPECT_EQ(r.ram[0x43], 0xFF);
}

TEST_F(RangeA06D, CounterTailAcknowledgesBrightness) {
  struct Case {
    uint8_t b45, b46, frames, wait;
    uint8_t b45_after, b46_after, frames_after, wait_after;
  } cases[] = {{0x85, 0x00, 0x10, 0x03, 0x05, 0x05, 0x0F, 0x02},
               {0x05, 0x77, 0x10, 0x03, 0x05, 0x77, 0x0F, 0x02},
               {0x00, 0x77, 0x00, 0x00, 0x00, 0x77, 0xFF, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Interrupted();
    st.ram[0x45] = c.b45;
    st.ram[0x46] = c.b46;
    st.ram[0x43] = c.frames;
    st.ram[0x44] = c.wait;
    RunResult r = RunNative(0x00A478, fn_00_A478_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x45], c.b45_after);
    EXPECT_EQ(r.ram[0x46], c.b46_after);
    EXPECT_EQ(r.ram[0x43], c.frames_after);
    EXPECT_EQ(WaitStores(), c.wait ? std::vector<uint8_t>{c.wait_after} : std::vector<uint8_t>{});
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(r.s, (uint16_t)(r.s_at_entry + 13));
  }
}

// ---- Frame routine and dispatch ----

TEST_F(RangeA06D, FrameRoutineIdleResetAndHold) {
  // Idle: nothing written, D and DB as the caller had them.
  GuestState idle = PlainState();
  idle.d = 0x1234;
  idle.db = 0x7E;
  RunResult r = RunNative(0x00A493, fn_00_A493_M1X0, idle);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, 0x1234);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(FirstChange(r, idle), -1);
  // Reset, with the mode bit clear and set.
  for (uint8_t mode : {0x00, 0x80}) {
    GuestState st = PlainState();
    st.ram[0x0] = 0x85;
    st.ram[0x1] = mode;
    st.ram[0xBA4] = 0x0A;
    st.ram[0xBA6] = 0x06;
    st.ram[0xBA0] = 0x01;
    RunResult rr = RunNative(0x00A493, fn_00_A493_M1X0, st);
    EXPECT_EQ(rr.result, 0u);
    EXPECT_EQ(rr.ram[0x0], 0x05);
    EXPECT_EQ(rr.ram[0xC00], 0x86);
    EXPECT_EQ(rr.ram[0x901], 0xFF);
    EXPECT_EQ(rr.ram[0xBB0], 0x80);
    EXPECT_EQ(rr.ram[0xBA0], 0x00);
    EXPECT_EQ(Word(rr, 0xBA4), 0x0000);
    EXPECT_EQ(Word(rr, 0xBA6), mode ? 0x0002 : 0x0000);
    EXPECT_EQ(rr.ram[0xBA3], mode ? 0x01 : 0x60);
    EXPECT_EQ(rr.tier_calls, 0);
  }
  // Second hold byte: D and DB set, straight to $E271; the hold byte: $ABEB,
  // then $E271; all of it natively.
  GuestState held = PlainState();
  held.ram[0x0] = 0x05;
  held.ram[0x5B] = 0x01;
  held.d = 0x1234;
  held.db = 0x7E;
  held.a = 0xABCD;
  RunResult rh = RunNative(0x00A493, fn_00_A493_M1X0, held);
  EXPECT_EQ(rh.d, 0x0B00);
  EXPECT_EQ(rh.db, 0x00);
  // LDA #$00 and XBA leave the high byte of A 0 ($E271 returns at once on
  // the second hold byte, loading only the low byte).
  EXPECT_EQ(rh.a >> 8, 0);
  EXPECT_EQ(rh.tier_calls, 0);
  held.ram[0x5B] = 0x00;
  held.ram[0xBA0] = 0x01;
  RunResult rh2 = RunNative(0x00A493, fn_00_A493_M1X0, held);
  EXPECT_EQ(rh2.tier_calls, 0);
  EXPECT_EQ(rh2.stack_depth, 0);
  EXPECT_EQ(rh2.s, rh2.s_at_entry + 2);
}

// The nine states reach their dispatchers natively (states 6 to 8 those of
// the next range); a state word past the table's bound runs the word the
// ROM holds there.
TEST_F(RangeA06D, StateTableReachesEachDispatcher) {
  for (uint16_t state = 0; state <= 0x10; state += 2) {
    GuestState st = Machine(0);
    st.ram[0xBA4] = (uint8_t)state;
    st.ram[0xBA3] = 0x05;
    RunResult r = RunNative(0x00A50A, fn_00_A50A_M1X0, st);
    EXPECT_EQ(r.result, 0u) << state;
    EXPECT_EQ(r.tier_calls, 0) << state;
    EXPECT_EQ(r.s, r.s_at_entry + 2) << state;
    EXPECT_EQ(r.stack_depth, 0) << state;
  }
  GuestState far = Machine(0);
  uint16_t x = 0xA9F7 - 0xA511;
  far.ram[0xBA4] = (uint8_t)x;
  far.ram[0xBA5] = (uint8_t)(x >> 8);
  PlaceMarker(&far, {0x60});  // rts
  RunResult r = RunNative(0x00A50A, fn_00_A50A_M1X0, far);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x1D00], 0x5A);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.s, r.s_at_entry + 2);
  EXPECT_EQ(r.x, x);
}

// A step word past a dispatcher's bound runs the ROM word at the table plus
// the step word; within the bound the step handler runs natively.
TEST_F(RangeA06D, DispatchersHandStepsPastTheirBoundToTheInterpreter) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t table, last_in_bound;
  } cases[] = {{0x00A523, fn_00_A523_M1X0, 0xA527, 6},
               {0x00A739, bank_00_A739_M1X0, 0xA73D, 8},
               {0x00A7C7, bank_00_A7C7_M1X0, 0xA7CB, 4}};
  for (const Case &c : cases) {
    GuestState in = Machine(c.last_in_bound);
    in.ram[0xBA3] = 0x05;
    RunResult r = RunNative(c.entry, c.fn, in);
    EXPECT_EQ(r.tier_calls, 0) << std::hex << c.entry;
    GuestState st = Machine((uint16_t)(0xA9F7 - c.table));
    PlaceMarker(&st, {0x60});
    r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x1D00], 0x5A) << std::hex << c.entry;
    EXPECT_EQ(r.s, r.s_at_entry + 2) << std::hex << c.entry;
  }
}

// ---- Deadlines ----

// Runs a step handler from an interpreted caller (JSR from $00:1800, then a
// spin) under the frame scheduler, the first store to cell setting the
// deadline; 1 when the run yielded.
uint32_t RunHandlerWithDeadlineAtStore(uint16_t entry, const GuestState &st, uint16_t cell) {
  return RunCallerWithDeadlineAtStore(st, 0x001800, {0x20, (uint8_t)entry, (uint8_t)(entry >> 8), 0x80, 0xFE},
                                      cell);
}

// The yield comes at the next group start, with the current group's work
// done and the next group's not: the expiring countdown before its advance,
// the flag-clearing countdown before its call.
TEST_F(RangeA06D, DeadlineYieldsAtTheNextGroup) {
  GuestState st = Machine(0);
  st.ram[0xBA3] = 0x01;
  st.ram[0x600] = 0x10;
  st.dec = 0;
  EXPECT_EQ(RunHandlerWithDeadlineAtStore(0xA52F, st, 0x0323), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00A564u);
  EXPECT_EQ(g_ram[0x323], 0x1F);
  EXPECT_EQ(g_ram[0xBA3], 0x40);
  EXPECT_EQ(g_ram[0xBA6] | g_ram[0xBA7] << 8, 0x0000);
  EXPECT_EQ(g_cpu.X, 0x0000);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  Shutdown();
  GuestState fl = Machine(0);
  fl.ram[0xBA3] = 0x01;
  fl.ram[0xBB2] = fl.ram[0xBBE] = 0x33;
  fl.ram[0x325] = 0x00;
  EXPECT_EQ(RunHandlerWithDeadlineAtStore(0xA6D0, fl, 0x0BBE), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00A6D8u);
  EXPECT_EQ(g_ram[0xBB2], 0x00);
  EXPECT_EQ(g_ram[0xBBE], 0x00);
  EXPECT_EQ(g_ram[0xBA3], 0x00);
  EXPECT_EQ(g_ram[0x325], 0x00);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// Interrupt-time code keeps the interrupt-disable flag the interrupt set:
// the entry up to its blanking group (before the acknowledgement and the
// CLI), and the commit continuation, whose REP #$10 widens X and Y alone.
// The first deadline that falls past the entry's own test yields at the
// next group, where the flag is read.
TEST_F(RangeA06D, InterruptTimeCodeKeepsTheInterruptMasked) {
  struct Case {
    uint32_t entry, next;
    uint8_t xf;
    uint16_t d;
  } cases[] = {{0x00A06D, 0x00A07D, 0, 0x0000}, {0x00A3BA, 0x00A3C1, 1, 0x0700}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entry);
    GuestState st = PlainState();
    st.ram[0x4B] = 0x02;
    st.xf = c.xf;
    st.d = c.d;
    st.i = 1;
    bool reached = false;
    for (uint64_t delta = 1; delta < 400 && !reached; ++delta) {
      FarYield y = CallFarWithDeadline(c.entry, st, delta);
      if (y.resume != c.entry) {
        reached = true;
        EXPECT_EQ(y.resume, c.next);
        EXPECT_EQ(y.result, 1u);
        EXPECT_EQ(g_cpu.i_flag, 1);
        EXPECT_EQ(g_cpu.m_flag, 1);
        EXPECT_EQ(g_cpu.x_flag, 0);
      }
      Shutdown();
    }
    EXPECT_TRUE(reached);
  }
}

// The exit keeps the interrupt masked until its RTI: a timer request that
// is pending while it pulls the frame (the handler entered with I set, on
// the top-of-display path) is taken after the RTI has put the whole frame
// back, never nested into the half-pulled one. An interpreted run to rest
// takes a pending request before any instruction once I is clear.
TEST_F(RangeA06D, ExitTakesNoInterruptBeforeItsRti) {
  GuestState st = Interrupted();
  st.i = 1;
  BootInterpreter();
  EnterState(st);
  const uint16_t s_frame = g_cpu.S;
  // The interrupted code: a spin at $00:1800, where the run comes to rest.
  g_ram[0x1800] = 0x80;
  g_ram[0x1801] = 0xFE;
  g_ram[kStackTop - 1] = 0x18;
  g_ram[kStackTop - 2] = 0x00;
  g_snes->irqFlag = 1;
  RunUntilQuiescentBounded(0x00A0D1);
  const uint32_t at = interp_bridge_lle_resume_pc() & 0xFFFFFF;
  EXPECT_FALSE(at >= 0x00A0D1 && at <= 0x00A0D8) << "stopped inside the exit at $" << std::hex << at;
  EXPECT_EQ(at, 0x001800u);
  EXPECT_EQ(g_cpu.S, (uint16_t)(s_frame + 13));
  EXPECT_EQ(g_cpu.i_flag, 1);  // the interrupted code's, from the frame
}

// ---- Step handlers ----

// Countdowns: a timer of 1 acts now and advances the whole step word; 0
// wraps to $FF and waits.
TEST_F(RangeA06D, CountdownsActAtOneAndWrapAtZero) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t step;
    uint16_t cell;  // a cell the action sets
    uint8_t value;
    uint8_t timer_after;  // after the action
  } cases[] = {{0x00A52F, fn_00_A52F_M1X0, 0, 0x326, 0x40, 0x40},
               {0x00A549, fn_00_A549_M1X0, 2, 0x328, 0x9F, 0x00},
               {0x00A68D, bank_00_A68D_M1X0, 4, 0xBC0, 0x81, 0x00},
               {0x00A760, bank_00_A760_M1X0, 2, 0xBA3, 0x01, 0x01},
               {0x00A709, bank_00_A709_M1X0, 4, 0xBC0, 0x81, 0x00},
               {0x00A7FC, bank_00_A7FC_M1X0, 4, 0xBC0, 0x81, 0x00},
               {0x00A6D0, bank_00_A6D0_M1X0, 0, 0xBB2, 0x01, 0x00},
               {0x00A7DB, bank_00_A7DB_M1X0, 0, 0xBBE, 0x01, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Machine(c.step);
    st.ram[0xBA3] = 0x01;
    st.ram[0xBB2] = st.ram[0xBBE] = 0x33;
    st.ram[0x325] = 0x55;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.entry;
    EXPECT_EQ(r.ram[c.cell] & c.value, c.value) << std::hex << c.entry;
    if (c.entry == 0x00A549) {
      EXPECT_EQ(r.ram[0x901], 0x01);  // its other store
    }
    // The two flag-byte countdowns post $FB into the request slot $0325
    // through $C76D on expiry (its staging bit 4 of $0326 set); the others
    // leave the slot alone.
    const bool posts = c.entry == 0x00A6D0 || c.entry == 0x00A7DB;
    EXPECT_EQ(r.ram[0x325], posts ? 0xFB : 0x55) << std::hex << c.entry;
    if (posts) {
      EXPECT_EQ(r.ram[0x326] & 0x10, 0x10) << std::hex << c.entry;
    }
    EXPECT_EQ(Word(r, 0xBA6), c.step + 2) << std::hex << c.entry;
    EXPECT_EQ(r.x, c.step + 2) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0xBA3], c.timer_after) << std::hex << c.entry;
    st.ram[0xBA3] = 0x00;
    r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.ram[0xBA3], 0xFF) << std::hex << c.entry;
    EXPECT_EQ(Word(r, 0xBA6), c.step) << std::hex << c.entry;
    EXPECT_EQ(r.x, c.step) << std::hex << c.entry;
    if (c.entry == 0x00A6D0 || c.entry == 0x00A7DB) {
      EXPECT_EQ(r.ram[0xBB2], 0x00);
      EXPECT_EQ(r.ram[0xBBE], 0x00);
    }
  }
}

TEST_F(RangeA06D, FirstCountdownPostsTheSelectorPlusFifteen) {
  GuestState st = Machine(0);
  st.ram[0xBA3] = 0x01;
  st.ram[0x600] = 0xF5;
  st.dec = 0;
  RunResult r = RunNative(0x00A52F, fn_00_A52F_M1X0, st);
  EXPECT_EQ(r.ram[0x323], 0x04);
  EXPECT_EQ(r.ram[0xBA1], 0x00);
  EXPECT_EQ(r.ram[0xBA2], 0x00);
}

// $A7BA at zero switches to state 8, step 6 without advancing.
TEST_F(RangeA06D, StateFourLastStepSwitchesToStateEight) {
  GuestState st = Machine(8);
  st.ram[0xBA3] = 0x01;
  RunResult r = RunNative(0x00A7BA, bank_00_A7BA_M1X0, st);
  EXPECT_EQ(r.ram[0xBA4], 0x10);
  EXPECT_EQ(Word(r, 0xBA6), 0x0006);
  EXPECT_EQ(r.x, 0x0008);
}

TEST_F(RangeA06D, FlagWaitsPassOnlyTheirValue) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t step, flag;
    uint8_t value;
    bool passes;
  } cases[] = {{0x00A559, fn_00_A559_M1X0, 4, 0xBA8, 0x80, false},
               {0x00A559, fn_00_A559_M1X0, 4, 0xBA8, 0x82, false},
               {0x00A559, fn_00_A559_M1X0, 4, 0xBA8, 0x81, true},
               {0x00A7EE, bank_00_A7EE_M1X0, 2, 0xBA8, 0x80, false},
               {0x00A7EE, bank_00_A7EE_M1X0, 2, 0xBA8, 0x82, false},
               {0x00A7EE, bank_00_A7EE_M1X0, 2, 0xBA8, 0x81, true}};
  for (const Case &c : cases) {
    GuestState st = Machine(c.step);
    st.ram[c.flag] = c.value;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    if (!c.passes) {
      EXPECT_EQ(FirstChange(r, st), -1) << std::hex << c.entry << " " << (int)c.value;
      continue;
    }
    EXPECT_EQ(Word(r, 0xBA6), c.step + 2) << std::hex << c.entry;
    if (c.entry == 0x00A559) {
      EXPECT_EQ(r.ram[0x327], 0x11);
      EXPECT_EQ(r.ram[0xBA8], 0x81);  // not cleared
    } else {
      EXPECT_EQ(r.ram[0xBA8], 0x00);
      EXPECT_EQ(r.ram[0xBA3], 0x10);
    }
  }
}

// $A569: the post through $AA07, by the mode bit; 8-bit state and step
// stores keep the words' high bytes.
TEST_F(RangeA06D, StateZeroExitPostsByTheModeBit) {
  struct Case {
    uint8_t mode, sel, posted;
  } cases[] = {{0x80, 0x05, 0x6E}, {0x80, 0x20, 0x6E}, {0x00, 0x05, 0x69}};
  for (const Case &c : cases) {
    GuestState st = Machine(6);
    st.dec = 0;
    st.ram[0xBA9] = 0x81;
    st.ram[0xBA8] = 0x81;
    st.ram[0x1] = c.mode;
    st.ram[0x601] = c.sel;
    st.ram[0xBA5] = 0x77;
    st.ram[0xBA7] = 0x66;
    st.ram[0xB21] = st.ram[0xB41] = st.ram[0xB61] = 0xFF;
    RunResult r = RunNative(0x00A569, fn_00_A569_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x322], c.posted);
    EXPECT_EQ(r.ram[0x326] & 0x80, 0x80);
    EXPECT_EQ(Word(r, 0xBA4), 0x7702);
    EXPECT_EQ(Word(r, 0xBA6), 0x6600);
    EXPECT_EQ(r.ram[0xBA8], 0x00);
    EXPECT_EQ(r.ram[0xBA9], 0x00);
    EXPECT_EQ(r.ram[0xBAD], 0x01);
    EXPECT_EQ(r.ram[0xB21], 0xBF);
    EXPECT_EQ(r.ram[0x800], 0x81);
    EXPECT_EQ(r.ram[0x900], 0x81);
    EXPECT_EQ(r.s, r.s_at_entry + 2);
  }
}

// $A664 and $A6E4: a record byte of 3 switches state without the call.
TEST_F(RangeA06D, RecordThreeSwitchesStateWithoutTheCall) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t record;
    uint8_t a8, a9, rec;
    bool waits, switches;
  } cases[] = {{0x00A664, bank_00_A664_M1X0, 0x89D, 0x00, 0x00, 0x03, true, false},
               {0x00A664, bank_00_A664_M1X0, 0x89D, 0x00, 0x01, 0x03, false, true},
               {0x00A664, bank_00_A664_M1X0, 0x89D, 0x00, 0x01, 0x02, false, false},
               {0x00A6E4, bank_00_A6E4_M1X0, 0x99D, 0x01, 0x00, 0x03, true, false},
               {0x00A6E4, bank_00_A6E4_M1X0, 0x99D, 0x01, 0x02, 0x03, false, true},
               {0x00A6E4, bank_00_A6E4_M1X0, 0x99D, 0x01, 0x02, 0x00, false, false}};
  for (const Case &c : cases) {
    GuestState st = Machine(2);
    st.ram[0xBA8] = c.a8;
    st.ram[0xBA9] = c.a9;
    st.ram[c.record] = c.rec;
    st.ram[0x1] = 0x00;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    if (c.waits) {
      EXPECT_EQ(FirstChange(r, st), -1) << std::hex << c.entry;
      continue;
    }
    EXPECT_EQ(r.ram[0xBA9], 0x00);
    if (c.entry == 0x00A6E4) {
      EXPECT_EQ(r.ram[0xBA8], 0x00);
    }
    if (c.switches) {
      EXPECT_EQ(r.tier_calls, 0) << std::hex << c.entry;
      EXPECT_EQ(r.ram[0xBA3], 0x18);
      EXPECT_EQ(r.ram[0xBA4], c.entry == 0x00A664 ? 0x10 : 0x0E);
      EXPECT_EQ(r.ram[0xBA6], 0x00);
      EXPECT_EQ(r.ram[0xBA2], 0x02);
      EXPECT_EQ(r.x, 2);
    } else {
      EXPECT_EQ(r.tier_calls, 0) << std::hex << c.entry;  // $A9D9, natively
      EXPECT_EQ(r.ram[0x322], c.entry == 0x00A664 ? 0x62 : 0x63);
      EXPECT_EQ(r.ram[0xBA3], 0x10);
      EXPECT_EQ(Word(r, 0xBA6), 4);
    }
  }
}

TEST_F(RangeA06D, StateFourFirstStepSetsItsBitsEveryCall) {
  for (uint8_t before : {0x00, 0x40, 0xFF}) {
    GuestState st = Machine(0);
    st.ram[0x80F] = st.ram[0x90F] = st.ram[0xB61] = before;
    st.ram[0xBAD] = 0x55;
    RunResult r = RunNative(0x00A747, bank_00_A747_M1X0, st);
    EXPECT_EQ(r.ram[0x80F], before | 0x40);
    EXPECT_EQ(r.ram[0x90F], before | 0x40);
    EXPECT_EQ(r.ram[0xB61], before | 0x40);
    EXPECT_EQ(r.ram[0xBAD], 0x00);
    EXPECT_EQ(r.ram[0xBA3], 0x40);
    EXPECT_EQ(r.ram[0x1000], 0x80);
    EXPECT_EQ(r.ram[0xBA2], 0x08);
    EXPECT_EQ(Word(r, 0xBA6), 2);
  }
}

// State 1: the next state from bit 0 of $21 and the two record bytes.
TEST_F(RangeA06D, StateOneSelectionTable) {
  struct Case {
    uint8_t b21, r8, r9;
    uint8_t state;      // 0xFF: unchanged
    uint8_t list0, list_last;
    bool table_byte;    // the first list byte from the table at $A9F7
  } cases[] = {{0, 0, 0, 0xFF, 0, 0, false},    {0, 0, 1, 0x06, 0, 0x82, true},
               {0, 1, 0, 0x04, 0xA2, 0x82, false}, {0, 1, 1, 0x0A, 0, 0x82, true},
               {1, 0, 0, 0x08, 0xA3, 0x8E, false}, {1, 0, 1, 0x06, 0, 0x82, true},
               {1, 1, 0, 0x04, 0xA2, 0x82, false}, {1, 1, 1, 0x0A, 0, 0x82, true}};
  for (const Case &c : cases) {
    GuestState st = Machine(0);
    st.ram[0xBA4] = 0x02;
    st.ram[0xB21] = c.b21;
    st.ram[0x87F] = c.r8;
    st.ram[0x97F] = c.r9;
    st.ram[0x600] = 0x03;
    st.ram[0xBAA] = st.ram[0xBB0] = 0x55;
    st.ram[0xBA3] = 0x55;
    // The records' marks and the request slot, so each store shows.
    st.ram[0x8DF] = st.ram[0x9DF] = 0x55;
    st.ram[0x325] = 0x55;
    st.ram[0x326] = 0x00;
    RunResult r = RunNative(0x00A5A6, fn_00_A5A6_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    const char *row = c.b21 ? (c.r8 ? (c.r9 ? "111" : "110") : (c.r9 ? "101" : "100"))
                            : (c.r8 ? (c.r9 ? "011" : "010") : (c.r9 ? "001" : "000"));
    if (c.state == 0xFF) {
      EXPECT_EQ(FirstChange(r, st), -1) << row;
      EXPECT_EQ(r.y, 0) << row;
      continue;
    }
    EXPECT_EQ(r.ram[0xBA4], c.state) << row;
    EXPECT_EQ(r.ram[0xBA6], 0x00) << row;  // the step word stays
    // Direct page $A3 is $40 where $097F is set (with $087F zero or not);
    // the way through $C76D leaves it.
    if (!c.b21) {
      EXPECT_EQ(r.ram[0xBA3], c.r9 ? 0x40 : 0x55) << row;
    }
    EXPECT_EQ(r.ram[0xB21], c.b21 | 0x40) << row;  // bit 6 marked, bit 0 kept
    // The second record alone marks bits $81 of $0327 (mode bit 7 clear).
    EXPECT_EQ(r.ram[0x327], !c.r8 && c.r9 ? 0x81 : 0x00) << row;
    uint8_t first = c.table_byte ? GuestImage()[0xA9F7 - 0x8000 + 3] : c.list0;
    EXPECT_EQ(r.ram[0x328], first) << row;
    int n = c.table_byte ? 3 : 2;
    EXPECT_EQ(r.ram[0x328 + n - 1], c.list_last) << row;
    EXPECT_EQ(r.y, n - 1) << row;
    bool step11 = !(c.b21 && !c.r8 && !c.r9);
    EXPECT_EQ(r.ram[0xBAA], step11 ? 0x00 : 0x55) << row;
    EXPECT_EQ(r.ram[0xBB0], step11 ? 0x84 : 0x55) << row;
    EXPECT_EQ(r.ram[0xB01], c.b21 ? 0x80 : 0x00) << row;  // bit 7 alone
    // Bit 6 of direct page $41 (from 0) on the ways through steps 4 and 14.
    EXPECT_EQ(r.ram[0xB41], c.b21 || (!c.r8 && c.r9) ? 0x40 : 0x00) << row;
    // With bit 0 of $21 set, each record whose selecting byte is set gets
    // $80 at offset $DF (steps 16, 19 and 20); otherwise neither is written.
    EXPECT_EQ(r.ram[0x8DF], c.b21 && c.r8 ? 0x80 : 0x55) << row;
    EXPECT_EQ(r.ram[0x9DF], c.b21 && c.r9 ? 0x80 : 0x55) << row;
    // Only the first record alone posts $FB through $C76D: the slot $0325
    // and its staging bit 4 of $0326.
    const bool posts = c.r8 && !c.r9;
    EXPECT_EQ(r.ram[0x325], posts ? 0xFB : 0x55) << row;
    EXPECT_EQ(r.ram[0x326], posts ? 0x10 : 0x00) << row;
  }
  // A 3 in either record turns the last byte into $8C.
  for (uint16_t rec : {0x89D, 0x99D}) {
    GuestState st = Machine(0);
    st.ram[0x87F] = 1;
    st.ram[rec] = 3;
    RunResult r = RunNative(0x00A5A6, fn_00_A5A6_M1X0, st);
    EXPECT_EQ(r.ram[0x329], 0x8C) << std::hex << rec;
  }
}

TEST_F(RangeA06D, RecordExitHandlers) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t record;
    uint8_t rec, c1;
    int state;  // -1: nothing written
    uint8_t aa_bit;
  } cases[] = {{0x00A697, bank_00_A697_M1X0, 0x87F, 0x7F, 0x00, 0x0C, 0x80},
               {0x00A697, bank_00_A697_M1X0, 0x87F, 0x80, 0x00, -1, 0},
               {0x00A697, bank_00_A697_M1X0, 0x87F, 0x80, 0x01, 0x10, 0},
               {0x00A714, bank_00_A714_M1X0, 0x97F, 0x00, 0x00, 0x0C, 0x01},
               {0x00A714, bank_00_A714_M1X0, 0x97F, 0x80, 0x00, -1, 0},
               {0x00A714, bank_00_A714_M1X0, 0x97F, 0x80, 0x01, 0x0E, 0}};
  for (const Case &c : cases) {
    GuestState st = Machine(6);
    st.ram[c.record] = c.rec;
    st.ram[0xBC1] = c.c1;
    st.ram[0x872] = 0x55;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    if (c.state < 0) {
      EXPECT_EQ(FirstChange(r, st), -1) << std::hex << c.entry;
      continue;
    }
    EXPECT_EQ(r.ram[0xBA4], c.state) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0xBA6], 0x00);
    EXPECT_EQ(r.ram[0xBC1], c.c1);
    if (c.aa_bit) {
      EXPECT_EQ(r.ram[0xBC0], 0x82);
      EXPECT_EQ(r.ram[0xBAA], c.aa_bit);
    } else {
      EXPECT_EQ(r.ram[0xBA2], 0x01);
      EXPECT_EQ(r.ram[0xBA3], 0x18);
      bool first = c.entry == 0x00A697;
      EXPECT_EQ(r.ram[0x872], first ? 0x00 : 0x55);
      // TSB sets bit 6 of the record byte alone (from 0).
      EXPECT_EQ(r.ram[0x80F], first ? 0x40 : 0x00);
    }
  }
}

// Case lines: irq=1 enters as an interrupt handler; pushb takes several
// bytes in one item, up to 16 in all.
TEST(RangeA06DCases, InterruptAndMultiBytePushItems) {
  std::string dir = ::testing::TempDir() + "/gamecode_cases_a06d";
  std::filesystem::create_directories(dir);
  struct Line {
    const char *text;
    bool ok;
    size_t bytes;
  } lines[] = {{"00A0D1 M1X0 irq=1 pushb=1234000B009ABC5678\n", true, 9},
               {"00A0D1 M1X0 pushb=12 pushb=3456\n", true, 3},
               {"00A0D1 M1X0 irq=2\n", false, 0},
               {"00A0D1 M1X0 pushb=123\n", false, 0},
               {"00A0D1 M1X0 pushb=00112233445566778899AABBCCDDEEFF00\n", false, 0}};
  for (const Line &l : lines) {
    std::string path = dir + "/t.cases";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(l.text, f);
    fclose(f);
    std::vector<CaseSpec> out;
    std::string error;
    bool ok = LoadCases(dir, &out, &error);
    EXPECT_EQ(ok, l.ok) << l.text << error;
    if (!ok || !l.ok) continue;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].push_bytes.size(), l.bytes);
    EXPECT_EQ(out[0].irq, std::string(l.text).find("irq=1") != std::string::npos);
    GuestState st = MakeState(out[0], 2, 0);
    EXPECT_EQ(st.irq, out[0].irq);
    EXPECT_EQ(st.push_bytes, out[0].push_bytes);
    EXPECT_EQ(out[0].push_bytes.front(), 0x12);  // pushed first, as written
  }
}

// ---- The write log of every case line of each entry (its first seed),
// against the register values the routines' descriptions give (the
// differential runs cannot see a wrong immediate: both engines run the same
// bytes) ----

uint16_t RamWord(const GuestState &st, uint32_t at) { return (uint16_t)(st.ram[at] | st.ram[at + 1] << 8); }

// The top-of-display path: brightness, layer masks cleared, line 215, the
// HDMA restart, then the layer masks back once the wait loop sees the
// horizontal blank.
void HdmaRestartWrites(const GuestState &st, WriteLog *w) {
  const uint8_t enable = st.ram[0x070E];
  if (enable) {
    const uint16_t t4 = RamWord(st, 0x0746), t5 = RamWord(st, 0x074B);
    w->Word(0x4340, RamWord(st, 0x0744));
    w->Bytes({{0x4344, st.ram[0x0748]}, {0x434A, st.ram[t4]}});  // NLTR4 from $7E:table
    w->Word(0x4348, (uint16_t)(t4 + 2));
    w->Word(0x4350, RamWord(st, 0x0749));
    w->Bytes({{0x4354, st.ram[0x074D]}, {0x435A, st.ram[t5]}});
    w->Word(0x4358, (uint16_t)(t5 + 3));
  }
  w->Byte(0x420C, enable);
}
void TopOfDisplayWrites(const GuestState &st, WriteLog *w) {
  w->Byte(0x2100, st.ram[0x0045] ? st.ram[0x0045] : 0x80);
  w->Word(0x212C, 0x0000);
  w->Word(0x4209, 0x00D7);
  HdmaRestartWrites(st, w);
  w->Word(0x212C, RamWord(st, 0x0760));
}
// A DMA task's armed slots; the slot at $0FB0 always targets $7200.
void SlotWrites(const GuestState &st, std::initializer_list<uint16_t> slots, WriteLog *w) {
  for (uint16_t slot : slots) {
    if (!st.ram[slot]) continue;
    w->Word(0x2116, slot == 0x0FB0 ? 0x7200 : RamWord(st, slot + 1u));
    w->Byte(0x420B, st.ram[slot]);
  }
}
void TaskTailWrites(const GuestState &st, WriteLog *w) {
  w->Word(0x2102, 0x0000);
  w->Byte(0x420B, 0x08);
  for (uint16_t i = 0; i < 8; ++i) w->Byte((uint16_t)(0x210D + i / 2), st.ram[0x0710 + i]);
}
void TaskTwoWrites(const GuestState &st, WriteLog *w) {
  w->Byte(0x2115, 0x80);
  SlotWrites(st, {0x0FA0, 0x0FA8, 0x0FB0}, w);
  for (uint16_t k = 0; k < 20; ++k) {
    w->Word(0x2116, (uint16_t)(0x5800 + 0x20 * k));
    w->Word(0x4375, 0x001C);
    w->Byte(0x420B, 0x80);
  }
  TaskTailWrites(st, w);
}
void TaskThreeWrites(const GuestState &st, WriteLog *w) {
  w->Byte(0x2115, 0x80);
  SlotWrites(st, {0x0F88, 0x0F80, 0x0F90}, w);
  TaskTailWrites(st, w);
}
// The commit's continuation: from the mode test at $A3BC (the HDMA reloads
// and update in mode 0 only), or from $A3ED (the update whatever the mode);
// the full frame end's calls into other subsystems come after the
// brightness.
void ContinuationWrites(const GuestState &st, bool from_mode_test, WriteLog *w) {
  const bool full = st.ram[0x0001] == 0;
  const uint8_t on = st.ram[0x070C];
  if (from_mode_test && full) {
    if (on & 0x10) {
      w->Word(0x4340, RamWord(st, 0x0744));
      w->Word(0x4342, RamWord(st, 0x0746));
      w->Word(0x4343, RamWord(st, 0x0747));
    }
    if (on & 0x20) {
      w->Word(0x4350, RamWord(st, 0x0749));
      w->Word(0x4352, RamWord(st, 0x074B));
      w->Word(0x4353, RamWord(st, 0x074C));
    }
  }
  if (!from_mode_test || full) w->Byte(0x420C, (uint8_t)((st.ram[0x070E] & ~st.ram[0x070D]) | on));
  w->Word(0x212C, RamWord(st, 0x0760));
  w->Word(0x2130, RamWord(st, 0x0762));
  if (st.ram[0x0770]) w->Bytes({{0x2132, st.ram[0x0771]}, {0x2132, st.ram[0x0772]}, {0x2132, st.ram[0x0773]}});
  if (st.ram[0x0774]) w->Byte(0x2106, st.ram[0x0775]);
  if (!full) return;
  w->Word(0x212E, RamWord(st, 0x0764));
  if (st.ram[0x0045] & 0x80) {
    const uint8_t v = st.ram[0x0045] & 0x7F;
    w->Byte(0x2100, v ? v : 0x80);
  }
}
// The interrupt entry: phase 0 takes the top-of-display path; any other
// phase blanks, stops HDMA, sets line 7 and runs the task the index picks
// (0 and 8 the exit, 2 the one-branch exit; 10 and up a ROM word, whose
// targets in the cases jump to the exit).
void InterruptEntryWrites(const GuestState &st, WriteLog *w) {
  if (st.ram[0x004B] == 0) return TopOfDisplayWrites(st, w);
  w->Byte(0x2100, 0x80);
  w->Byte(0x420C, 0x00);
  w->Word(0x4209, 0x0007);
  const uint16_t task = RamWord(st, 0x0040);
  if (task < 10 && task / 2 == 2) TaskTwoWrites(st, w);
  if (task < 10 && task / 2 == 3) TaskThreeWrites(st, w);
}

void CommitWrites(const GuestState &st, WriteLog *w) {
  if (st.ram[0x0047] & 0x80) {
    w->Word(0x4300, 0x0400);
    w->Word(0x4302, 0x0100);
    w->Byte(0x4304, 0x00);
    w->Word(0x4305, 0x0220);
    w->Word(0x2102, 0x0000);
    w->Byte(0x420B, 0x01);
  }
  if (st.ram[0x0048] & 0x80) {
    w->Word(0x4300, 0x2200);
    w->Word(0x4302, 0x0400);
    w->Byte(0x4304, 0x00);
    w->Word(0x4305, 0x0200);
    w->Byte(0x2121, 0x00);
    w->Byte(0x420B, 0x01);
  }
  if (st.ram[0x037D] & 0x80) {
    w->Word(0x4300, 0x1801);
    for (uint8_t y = 0, n = 0; n < 32; y = (uint8_t)(y + 8), ++n) {
      const uint32_t e = 0x037Fu + y;
      w->Byte(0x2115, st.ram[e]);
      w->Word(0x2116, RamWord(st, e + 1));
      w->Word(0x4302, RamWord(st, e + 3));
      w->Byte(0x4304, st.ram[e + 5]);
      w->Word(0x4305, RamWord(st, e + 6));
      w->Byte(0x420B, 0x01);
      if (st.ram[0x037Fu + (uint8_t)(y + 8)] == 0x7F) break;
    }
  }
  for (int bg = 0; bg < 4; ++bg) {
    if (!(st.ram[0x070F] >> bg & 1)) continue;
    for (int i = 0; i < 4; ++i) w->Byte((uint16_t)(0x210D + 2 * bg + i / 2), st.ram[0x0710 + 4 * bg + i]);
  }
  ContinuationWrites(st, true, w);
}

struct CaseWrites {
  uint32_t entry;
  const char *variant;
  void (*expect)(const GuestState &, WriteLog *);  // null: no register store
  // The full frame end calls routines of other subsystems after the last
  // store given here; their stores follow.
  bool then_calls = false;
};

void CheckCases(const CaseWrites *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const CaseWrites &c = cases[i];
    int line = 0;
    for (const GuestState &st : CaseStates(c.entry, c.variant)) {
      ++line;
      RunResult r;
      if (!RunThroughRow(c.entry, st, &r)) break;
      WriteLog w;
      if (c.expect) c.expect(st, &w);
      if (c.then_calls && st.ram[0x0001] == 0 && r.writes.size() > w.writes.size())
        r.writes.resize(w.writes.size());
      EXPECT_EQ(r.writes, w.writes) << std::hex << c.entry << " " << c.variant << std::dec << ", case " << line;
      Shutdown();
    }
  }
}

// The interrupt entry in all four flag states; the exit and the one-branch
// entry store nothing.
TEST(RangeA06DWrites, InterruptEntryAndExit) {
  const CaseWrites cases[] = {
      {0x00A06D, "M0X0", InterruptEntryWrites},
      {0x00A06D, "M0X1", InterruptEntryWrites},
      {0x00A06D, "M1X0", InterruptEntryWrites},
      {0x00A06D, "M1X1", InterruptEntryWrites},
      {0x00A0D1, "M1X0", nullptr},
      {0x00A11C, "M1X0", nullptr},
  };
  CheckCases(cases, std::size(cases));
}

TEST(RangeA06DWrites, TopOfDisplayPath) {
  const CaseWrites cases[] = {
      {0x00A0A4, "M1X0", TopOfDisplayWrites},
      {0x00A0D9, "M1X0", HdmaRestartWrites},
  };
  CheckCases(cases, std::size(cases));
}

TEST(RangeA06DWrites, DmaTasks) {
  const CaseWrites cases[] = {
      {0x00A11E, "M1X0", TaskTwoWrites},
      {0x00A233, "M1X0", TaskThreeWrites},
  };
  CheckCases(cases, std::size(cases));
}

TEST(RangeA06DWrites, VBlankCommitAndFrameEnds) {
  const CaseWrites cases[] = {
      {0x00A2C4, "M1X0", CommitWrites, true},
      {0x00A3BA, "M1X1", [](const GuestState &st, WriteLog *w) { ContinuationWrites(st, true, w); }, true},
      {0x00A3ED, "M1X0", [](const GuestState &st, WriteLog *w) { ContinuationWrites(st, false, w); }, true},
      {0x00A2BE, "M1X0", nullptr},
  };
  CheckCases(cases, std::size(cases));
}

// The round start $A76A posts its two requests ($0E through $C717, $23
// through $C76D) and sets up both records.
TEST(RangeA06DCells, RoundStartPostsItsRequests) {
  for (const GuestState &st : CaseStates(0x00A76A, "M1X0")) {
    RunResult r;
    if (!RunThroughRow(0x00A76A, st, &r)) break;
    EXPECT_EQ(r.ram[0x0BD0], 0x8B);
    EXPECT_EQ(r.ram[0x0327] & 0x81, 0x81);
    EXPECT_EQ(r.ram[0x0323], 0x0E);
    EXPECT_EQ(r.ram[0x0325], 0x23);
    EXPECT_EQ(r.ram[0x0326] & 0x50, 0x50);
    EXPECT_EQ(r.ram[0x0328], 0xA0);
    EXPECT_EQ(r.ram[0x0BA3], 0x80);
    EXPECT_EQ(r.ram[0x0800], 0x8F);
    EXPECT_EQ(r.ram[0x0900], 0x8F);
    // TRB clears bit 6 of the records' bytes and bit 7 of direct page $01
    // alone.
    EXPECT_EQ(r.ram[0x080F], st.ram[0x080F] & ~0x40);
    EXPECT_EQ(r.ram[0x090F], st.ram[0x090F] & ~0x40);
    EXPECT_EQ(r.ram[0x0B01], st.ram[0x0B01] & 0x7F);
    Shutdown();
    break;  // the first case line
  }
}

// The last round step $A7A7 on expiry posts $20 into DB:$0324 through
// $C741, stores $03 to direct page $D0 and $80 to the timer.
TEST(RangeA06DCells, RoundStepPostsTwenty) {
  for (const GuestState &st : CaseStates(0x00A7A7, "M1X0")) {
    ASSERT_EQ(st.ram[0x0BA3], 0x01) << "the first case line expires";
    RunResult r;
    if (!RunThroughRow(0x00A7A7, st, &r)) break;
    EXPECT_EQ(r.ram[0x0324], 0x20);
    EXPECT_EQ(r.ram[0x0BD0], 0x03);
    EXPECT_EQ(r.ram[0x0BA3], 0x80);
    Shutdown();
    break;
  }
}

// The counter tail and the state machine with its dispatchers and step
// handlers keep to work RAM.
TEST(RangeA06DWrites, CounterTailAndStateMachineStoreNoRegister) {
  std::vector<CaseWrites> cases;
  for (uint32_t a : {0xA478, 0xA493, 0xA507, 0xA50A, 0xA523, 0xA52F, 0xA549, 0xA559, 0xA569, 0xA5A0,
                     0xA5A6, 0xA64D, 0xA659, 0xA664, 0xA68D, 0xA697, 0xA6C4, 0xA6D0, 0xA6E4, 0xA709,
                     0xA714, 0xA739, 0xA747, 0xA760, 0xA76A, 0xA7A7, 0xA7BA, 0xA7C7, 0xA7DB, 0xA7EE,
                     0xA7FC})
    cases.push_back({a, "M1X0", nullptr});
  CheckCases(cases.data(), cases.size());
}

}  // namespace
}  // namespace gamecode::range_A06D

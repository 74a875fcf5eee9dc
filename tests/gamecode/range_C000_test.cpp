// The generated routines of bank 00 $C000-$CFFF on the reconstructed image:
// their dispatch rows and aliases, and the edge cases of each routine, run
// natively.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/joypad.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

uint32_t fn_00_C0A4_M1X0(CpuState *cpu);
uint32_t fn_00_CA91_M1X0(CpuState *cpu);
uint32_t fn_00_CB50_M1X0(CpuState *cpu);
uint32_t bank_00_CB63_M1X0(CpuState *cpu);
uint32_t bank_00_CB8A_M1X0(CpuState *cpu);
uint32_t fn_00_CC21_M1X0(CpuState *cpu);
uint32_t fn_00_CBA1_M1X0(CpuState *cpu);
uint32_t fn_00_CBB7_M1X0(CpuState *cpu);
uint32_t fn_00_CC3A_M1X0(CpuState *cpu);
uint32_t fn_00_CC3C_M1X0(CpuState *cpu);
uint32_t fn_00_CC45_M1X0(CpuState *cpu);
uint32_t fn_00_CC96_M1X0(CpuState *cpu);
uint32_t fn_00_CCB7_M1X0(CpuState *cpu);
uint32_t fn_00_CCD5_M1X0(CpuState *cpu);
uint32_t fn_00_CCFE_M1X0(CpuState *cpu);
uint32_t fn_00_CD42_M1X1(CpuState *cpu);
void fn_00_C0A4(CpuState *cpu);
void fn_00_C8AD(CpuState *cpu);
void fn_00_C95C(CpuState *cpu);
void fn_00_CA82(CpuState *cpu);
void fn_00_CBA1(CpuState *cpu);
void fn_00_CBB7(CpuState *cpu);
void fn_00_CC3A(CpuState *cpu);
void fn_00_CC3C(CpuState *cpu);
void fn_00_CC45(CpuState *cpu);
void fn_00_CC96(CpuState *cpu);
void fn_00_CCB7(CpuState *cpu);
void fn_00_CCD5(CpuState *cpu);
void fn_00_CCFE(CpuState *cpu);
void fn_00_CD42(CpuState *cpu);

namespace gamecode {
namespace {

std::vector<RegWrite> s_writes;

void note_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  s_writes.push_back({bank, addr, (uint8_t)value});
  if (width == 2) s_writes.push_back({bank, (uint16_t)(addr + 1), (uint8_t)(value >> 8)});
}

class RangeC000 : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }

  // A plain state: M1X0, zeroed work RAM, D = 0, DB = 0.
  static GuestState Plain() {
    GuestState st;
    st.ram.assign(sizeof(g_ram), 0);
    return st;
  }

  // Boots the native program and enters st; the machine can then be set up
  // further (beam, pads) before Call runs the routine.
  static void Enter(const GuestState &st) {
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x00;
    s_writes.clear();
    cpu_set_reg_write_observer(note_write);
    interp_tier_reset_hit_count();
  }
  static uint32_t Call(RecompFn fn) {
    uint32_t r = fn(&g_cpu);
    cpu_set_reg_write_observer(nullptr);
    return r;
  }
};

const DispatchEntry *Row(uint32_t addr24) {
  for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
    if (g_dispatch_table[i].addr == addr24) return &g_dispatch_table[i];
  return nullptr;
}

TEST_F(RangeC000, EveryEntryHasItsRowAndVariant) {
  struct Expect {
    uint32_t addr;
    int slot;  // -1: interpreter only
    RecompFn fn;
  } rows[] = {
      {0x00C0A4, 2, fn_00_C0A4_M1X0}, {0x00C8AD, -1, nullptr},         {0x00C95C, -1, nullptr},
      {0x00CA82, -1, nullptr},        {0x00CBA1, 2, fn_00_CBA1_M1X0}, {0x00CBB7, 2, fn_00_CBB7_M1X0},
      {0x00CC3A, 2, fn_00_CC3A_M1X0}, {0x00CC3C, 2, fn_00_CC3C_M1X0}, {0x00CC45, 2, fn_00_CC45_M1X0},
      {0x00CC96, 2, fn_00_CC96_M1X0}, {0x00CCB7, 2, fn_00_CCB7_M1X0}, {0x00CCD5, 2, fn_00_CCD5_M1X0},
      {0x00CCFE, 2, fn_00_CCFE_M1X0}, {0x00CD42, 3, fn_00_CD42_M1X1}, {0x00CA91, 2, fn_00_CA91_M1X0},
      {0x00CB50, 2, fn_00_CB50_M1X0}, {0x00CB63, 2, bank_00_CB63_M1X0}, {0x00CB8A, 2, bank_00_CB8A_M1X0},
      {0x00CC21, 2, fn_00_CC21_M1X0},
  };
  for (const Expect &e : rows) {
    const DispatchEntry *row = Row(e.addr);
    ASSERT_NE(row, nullptr) << std::hex << e.addr;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row->fn[i], i == e.slot ? e.fn : nullptr) << std::hex << e.addr << " " << i;
    EXPECT_EQ(row->inline_arg_bytes, 0) << std::hex << e.addr;
  }
}

// ---- Frame wait ----

// The stored count, the wait's end and the registers it leaves.
TEST_F(RangeC000, FrameWaitStoresTheCountAndEndsWithTheCounterAtZero) {
  struct Case {
    RecompFn fn;
    uint16_t a_in;
    uint8_t stored;
    uint16_t a_out;
  } cases[] = {
      {fn_00_CC3A_M1X0, 0x12FF, 0x01, 0x1200},
      {fn_00_CC3C_M1X0, 0x12FF, 0xFF, 0x1200},
      {fn_00_CC3C_M1X0, 0x3400, 0x00, 0x3400},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.a = c.a_in;
    st.x = 0x1357;
    st.y = 0x2468;
    st.c = 1;
    st.v = 1;
    st.d = 0x0300;
    st.db = 0x7E;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    ASSERT_EQ(ResponderLog().size(), 1u);
    EXPECT_EQ(ResponderLog()[0], std::make_pair(0x44u, c.stored));
    EXPECT_EQ(r.ram[0x44], 0);
    EXPECT_EQ(r.a, c.a_out);
    EXPECT_EQ(r.z, 1);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.c, 1);
    EXPECT_EQ(r.v, 1);
    EXPECT_EQ(r.x, 0x1357);
    EXPECT_EQ(r.y, 0x2468);
    EXPECT_EQ(r.d, 0x0300);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.tier_calls, 0);
  }
}

int s_entry_visits;
int CountVisit(CpuState *, uint32_t) {
  ++s_entry_visits;
  return 0;
}

// While the scheduler runs, the wrapper yields before the body with its own
// entry as resume address: the interpreter then runs the wait from the
// entry, together with the interrupt code that ends it. Outside the
// scheduler the native body runs and the interpreter never sees the entry.
TEST_F(RangeC000, FrameWaitsYieldAtTheirEntryWhileTheSchedulerRuns) {
  struct Case {
    uint16_t entry;
    RecompFn fn;
    const char *name;
    uint8_t count;
  } cases[] = {{0xCC3A, fn_00_CC3A_M1X0, "$CC3A", 0x01}, {0xCC3C, fn_00_CC3C_M1X0, "$CC3C", 0x05}};
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.a = 0x0005;
    // A scheduler task in low RAM: JSR entry, then spin at $1003.
    st.ram[0x1000] = 0x20;
    st.ram[0x1001] = (uint8_t)c.entry;
    st.ram[0x1002] = (uint8_t)(c.entry >> 8);
    st.ram[0x1003] = 0x80;
    st.ram[0x1004] = 0xFE;
    Enter(st);
    s_entry_visits = 0;
    interp_bridge_add_pre_opcode_hook(c.entry, CountVisit);
    uint64_t bounces = g_interp_bridge_bounces;
    EXPECT_EQ(interp_bridge_run_scheduler(&g_cpu, 0x001000, 0x001003, 0x0300), 1u);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    cpu_set_reg_write_observer(nullptr);
    // The call went to the native wrapper, which handed the entry back.
    EXPECT_EQ(g_interp_bridge_bounces - bounces, 1u) << c.name;
    EXPECT_EQ(s_entry_visits, 1) << c.name;
    ASSERT_FALSE(ResponderLog().empty());
    EXPECT_EQ(ResponderLog()[0].second, c.count) << c.name;
    Shutdown();

    Enter(st);
    s_entry_visits = 0;
    interp_bridge_add_pre_opcode_hook(c.entry, CountVisit);
    EXPECT_EQ(Call(c.fn), 0u);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    EXPECT_EQ(s_entry_visits, 0) << c.name;
    EXPECT_EQ(interp_tier_hit_count(), 0);
    Shutdown();
  }
}

// The aliases run the native wait with M1X0 and the interpreter otherwise.
TEST_F(RangeC000, AliasesRunTheVariantOnlyInItsFlagState) {
  struct Case {
    void (*alias)(CpuState *);
    uint8_t m, xf;
    bool native;
  } cases[] = {
      {fn_00_CC3A, 1, 0, true},  {fn_00_CC3A, 1, 1, false}, {fn_00_CC3C, 0, 0, false},
      {fn_00_CBA1, 1, 0, true},  {fn_00_CBA1, 0, 0, false}, {fn_00_CC45, 1, 1, false},
      {fn_00_CD42, 1, 0, false}, {fn_00_C0A4, 1, 0, true},  {fn_00_C8AD, 1, 0, false},
      {fn_00_C95C, 1, 0, false}, {fn_00_CA82, 0, 0, false},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.m = c.m;
    st.xf = c.xf;
    Enter(st);
    g_cpu.host_return_valid = 0;
    c.alias(&g_cpu);
    cpu_set_reg_write_observer(nullptr);
    EXPECT_EQ(interp_tier_hit_count() == 0, c.native) << (void *)c.alias << " M" << +c.m << "X" << +c.xf;
    Shutdown();
  }
}

// ---- Joypad read ----

// Slot updates over a run of reads: held, changed while held, released.
TEST_F(RangeC000, SlotStateSettlesOnTwoEqualReads) {
  struct Step {
    uint8_t bits;
    uint8_t state;  // state byte afterwards
  };
  // Starts from value 0, state $00 with the middle bits set to show that
  // they are kept.
  const Step steps[] = {
      {0x08, 0x3C},  // changed: bit 7 cleared
      {0x08, 0xBD},  // same nonzero: bits 7 and 0 set
      {0x08, 0xBD},  // already settled
      {0x0A, 0x3D},  // second direction added: bit 7 cleared, bit 0 stays
      {0x0A, 0x3D},  // same but bit 0 set: stays unsettled
      {0x00, 0x3D},  // changed to zero: bit 7 (already clear)
      {0x00, 0x3C},  // zero twice: bits 7 and 0 cleared
      {0x0A, 0x3C},
      {0x0A, 0xBD},  // settles again
  };
  uint8_t value = 0, state = 0x3C;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    GuestState st = Plain();
    st.m = 1;
    st.xf = 1;
    st.a = 0x5500 | steps[i].bits;
    st.x = 0x04;
    st.ram[0x96] = value;
    st.ram[0x97] = state;
    RunResult r = RunNative(0, fn_00_CD42_M1X1, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x96], steps[i].bits) << i;
    EXPECT_EQ(r.ram[0x97], steps[i].state) << i;
    EXPECT_EQ(r.x, 0x06) << i;
    value = r.ram[0x96];
    state = r.ram[0x97];
    Shutdown();
  }
}

// The nine slots take their bits in the slot order; X advances by 18 and
// the index registers are 16-bit again.
TEST_F(RangeC000, PadWordSplitsIntoNineSlots) {
  GuestState st = Plain();
  st.x = 0x0014;
  // Low byte A X L R (bits 7-4), high byte B Y Select Start and directions.
  st.ram[0xF0] = 0xF0;
  st.ram[0xF1] = 0xFF;
  RunResult r = RunNative(0, fn_00_CCFE_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  const uint8_t expect[9] = {0x0F, 0x80, 0x80, 0x40, 0x40, 0x20, 0x10, 0x10, 0x20};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(r.ram[0xA6 + 2 * k], expect[k]) << k;
    EXPECT_EQ(r.ram[0xA7 + 2 * k], 0x00) << k;  // changed: bit 7 cleared
  }
  EXPECT_EQ(r.x, 0x0014 + 18);
  EXPECT_EQ(r.xf, 0);
}

// Both pads are read after the automatic read ends, pad 1 first, whatever
// X was; the gate in $4C keeps $5B.
TEST_F(RangeC000, JoypadReadWaitsForTheAutomaticReadAndFillsBothPads) {
  struct Case {
    uint8_t gate;
    uint8_t expect_5b;
    uint8_t expect_a;
  } cases[] = {{0x00, 0x3D, 0x3D}, {0x80, 0x11, 0x80}, {0x7F, 0x3D, 0x3D}};
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.x = 0xBEEF;
    st.ram[0x4C] = c.gate;
    st.ram[0x5B] = 0x11;
    // Pad 2's Select slot already settled, with Select still held: its
    // state stays $3D and reaches $5B unless the gate holds $5B.
    st.ram[0xB6] = 0x20;
    st.ram[0xB7] = 0x3D;
    Enter(st);
    g_snes->autoReadEnable = 1;
    g_snes->autoReadBusy = 200;  // a few polls of HVBJOY
    g_snes->padInput[0] = joypad_auto_read_word(0x8180);  // B+Right, A
    g_snes->padInput[1] = joypad_auto_read_word(0x2000);  // Select
    uint32_t res = Call(fn_00_CCD5_M1X0);
    EXPECT_EQ(res, 0u);
    EXPECT_EQ(g_snes->autoReadBusy, 0);
    EXPECT_EQ(g_ram[0x90] | g_ram[0x91] << 8, 0x8180);
    EXPECT_EQ(g_ram[0xA4] | g_ram[0xA5] << 8, 0x2000);
    EXPECT_EQ(g_ram[0xF0] | g_ram[0xF1] << 8, 0x2000);
    EXPECT_EQ(g_ram[0x92], 0x01);  // Right
    EXPECT_EQ(g_ram[0x94], 0x80);  // A
    EXPECT_EQ(g_ram[0x96], 0x80);  // B
    EXPECT_EQ(g_ram[0xB6], 0x20);  // pad 2 Select
    EXPECT_EQ(g_ram[0xB7], 0x3D);  // held and bit 0 set: unchanged
    EXPECT_EQ(g_ram[0x5B], c.expect_5b);
    EXPECT_EQ((uint8_t)g_cpu.A, c.expect_a);
    EXPECT_EQ(g_cpu.X, 0x0026);
    EXPECT_EQ(g_cpu.x_flag, 0);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// ---- Timed tilemap transfers ----

// The VRAM word addresses of the transfers started, in order.
std::vector<uint16_t> StartedTransfers(const std::vector<RegWrite> &writes) {
  std::vector<uint16_t> out;
  uint16_t vmadd = 0;
  for (const RegWrite &w : writes) {
    if (w.addr == 0x2116) vmadd = (uint16_t)((vmadd & 0xFF00) | w.value);
    if (w.addr == 0x2117) vmadd = (uint16_t)((vmadd & 0x00FF) | w.value << 8);
    if (w.addr == 0x420B && w.value == 0x01) out.push_back(vmadd);
  }
  return out;
}

bool Wrote(const std::vector<RegWrite> &writes, uint16_t addr, uint8_t value) {
  for (const RegWrite &w : writes)
    if (w.addr == addr && w.value == value) return true;
  return false;
}

TEST_F(RangeC000, TilemapTransfersFollowTheLatchedLine) {
  const std::vector<uint16_t> all = {0x4F21, 0x4F41, 0x4C65, 0x4C85, 0x4C2A, 0x4C4A};
  const std::vector<uint16_t> two = {0x4C65, 0x4C85, 0x4C2A, 0x4C4A};
  const std::vector<uint16_t> one = {0x4C2A, 0x4C4A};
  struct Case {
    int line;
    uint32_t clock;  // beam position on that line at entry
    std::vector<uint16_t> sent;
  } cases[] = {
      {0, 0, all},   {3, 0, all},   {4, 0, two},   {5, 0, one},   {6, 0, {}},
      {216, 0, {}},  {217, 0, all}, {240, 0, all}, {261, 0, all},
      // The latch comes after the group's whole charge of 56 cycles: entered
      // late on line 4 it reads line 5.
      {4, 1364 - 300, one},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.d = 0x1234;
    st.x = 0x1111;
    st.y = 0x2222;
    // Tilemap copy: word n of $7E:5000 is n.
    for (int i = 0; i < 0x400; ++i) {
      st.ram[0x5000 + 2 * i] = (uint8_t)i;
      st.ram[0x5001 + 2 * i] = (uint8_t)(i >> 8);
    }
    Enter(st);
    snes_advance_beam(g_snes, snes_master_clocks_until_line(g_snes, c.line) + c.clock);
    ASSERT_EQ(g_snes->beamLine, c.line);
    uint32_t res = Call(fn_00_C0A4_M1X0);
    EXPECT_EQ(res, 0u);
    EXPECT_EQ(StartedTransfers(s_writes), c.sent) << "line " << c.line;
    // Set on every path.
    EXPECT_TRUE(Wrote(s_writes, 0x2115, 0x80));
    EXPECT_TRUE(Wrote(s_writes, 0x4300, 0x01));
    EXPECT_TRUE(Wrote(s_writes, 0x4301, 0x18));
    EXPECT_TRUE(Wrote(s_writes, 0x4304, 0x7E));
    EXPECT_EQ(g_cpu.D, 0x0000);
    EXPECT_EQ(g_cpu.A, 0x0000);
    EXPECT_EQ(g_cpu.z_flag, 1);
    EXPECT_EQ(g_cpu.n_flag, 0);
    if (c.sent.empty()) {
      EXPECT_EQ(g_cpu.X, 0x1801);
      EXPECT_EQ(g_cpu.Y, c.line);
    } else {
      EXPECT_EQ(g_cpu.X, 0x5094);
      EXPECT_EQ(g_cpu.Y, 0x0020);
      // The last row sent: words $0220-$022F of the copy (row 2, columns
      // 10-25) at VRAM $4C4A.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(g_snes->ppu->vram[(0x4C4A + i) & 0x7FFF], 0x4A + i) << i;
    }
    Shutdown();
  }
}

// ---- Record look-up and the VRAM transfer set-up of the $0900 page ----

void Put16(std::vector<uint8_t> &ram, uint32_t off, uint16_t v) {
  ram[off] = (uint8_t)v;
  ram[off + 1] = (uint8_t)(v >> 8);
}

// Index and base come from bank 0 through D = $0900; the offset word from
// the record bank at $8006 + index, carrying into the next bank.
TEST_F(RangeC000, LookUpReadsItsOffsetInTheRecordBankAcrossTheBankEnd) {
  struct Case {
    uint8_t bank;
    uint16_t index;
    uint32_t offset_at;  // work-RAM offset of the offset word
    uint32_t pointer_at;
  } cases[] = {
      {0x7E, 0x0010, 0x08016, 0x01100},
      {0x7E, 0x7FFA, 0x10000, 0x01100},  // $7E:8006 + $7FFA = $7F:0000
      {0x00, 0x8000, 0x00006, 0x01100},  // $00:8006 + $8000 = $01:0006, low RAM
      {0x7F, 0x0010, 0x18016, 0x11100},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.db = 0x00;
    st.ram[0x0990] = c.bank;
    Put16(st.ram, 0x0991, c.index);
    Put16(st.ram, 0x0981, 0x1000);
    Put16(st.ram, c.offset_at, 0x0100);
    Put16(st.ram, c.pointer_at, 0x1234);
    RunResult r = RunNative(0, fn_00_CC21_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, c.bank);
    EXPECT_EQ(r.d, 0x0900);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.y, 0x1100) << std::hex << c.index;
    EXPECT_EQ(r.a, 0x1100);
    EXPECT_EQ(r.x, 0x1234) << std::hex << c.index;
    EXPECT_EQ(r.c, 0);
    Shutdown();
  }
}

// $CB63 holds $0988 at $0180 for the look-up and restores it through the
// record bank; the request bits go through the caller's bank first.
TEST_F(RangeC000, HeldWordReturnsThroughTheRecordBank) {
  GuestState st = Plain();
  st.db = 0x00;
  st.ram[0x0990] = 0x7F;
  Put16(st.ram, 0x0991, 0x0010);
  Put16(st.ram, 0x0981, 0x1000);
  Put16(st.ram, 0x18016, 0x0100);
  Put16(st.ram, 0x11100, 0x1200);
  Put16(st.ram, 0x0988, 0x4321);
  Put16(st.ram, 0x10988, 0x5555);
  st.ram[0x0980] = 0xFF;
  st.ram[0x10980] = 0xFF;
  st.ram[0x09F9] = 0x55;
  RunResult r = RunNative(0, bank_00_CB63_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0988] | r.ram[0x0989] << 8, 0x0180);    // caller's bank
  EXPECT_EQ(r.ram[0x10988] | r.ram[0x10989] << 8, 0x4321);  // record bank
  EXPECT_EQ(r.ram[0x0980], 0x7B);
  EXPECT_EQ(r.ram[0x10980], 0xFF);
  EXPECT_EQ(r.ram[0x10047], 0x80);  // $0047 through the record bank
  EXPECT_EQ(r.ram[0x09F9], 0x01);   // $F803 ran
  EXPECT_EQ(r.x, 0x4321);
  EXPECT_EQ(r.db, 0x7F);
  EXPECT_EQ(r.d, 0x0900);
  EXPECT_EQ((uint8_t)r.a, 0x80);
  EXPECT_EQ(r.s, kStackTop);
}

// The three channels from the record's entry numbers, with the record bank
// $00 and index $8000, so that the table pointers lie at $01:0000-$0005
// (low RAM) and the DMA registers are the real ones.
TEST_F(RangeC000, TransferSetUpProgramsTheChannelsTheRecordNames) {
  struct Case {
    uint8_t k[3];
  } cases[] = {{{0, 0, 0}}, {{1, 0, 255}}, {{2, 3, 1}}};
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.db = 0x00;
    st.ram[0x0990] = 0x00;
    Put16(st.ram, 0x0991, 0x8000);
    Put16(st.ram, 0x0981, 0x1000);
    Put16(st.ram, 0x0000, 0x1800);  // source addresses
    Put16(st.ram, 0x0002, 0x1600);  // source banks
    Put16(st.ram, 0x0004, 0x1A00);  // byte counts
    Put16(st.ram, 0x0006, 0x0100);  // offset: pointer at $1100
    Put16(st.ram, 0x1100, 0x1200);  // the record
    for (int j = 0; j < 255; ++j) {
      Put16(st.ram, 0x1800 + 2 * j, (uint16_t)(0x4000 + j));
      st.ram[0x1600 + j] = (uint8_t)(0x10 + j);
      Put16(st.ram, 0x1A00 + 2 * j, (uint16_t)(0x0100 + j));
    }
    for (int n = 0; n < 3; ++n) st.ram[0x1200 + n] = c.k[n];
    st.ram[0x0980] = 0xFF;
    st.ram[0x09F9] = 0x55;
    Put16(st.ram, 0x0988, 0x2468);
    Enter(st);
    ASSERT_EQ(Call(bank_00_CB8A_M1X0), 0u);
    std::vector<RegWrite> expect;
    for (int n = 0; n < 3; ++n) {
      const uint8_t en = st.ram[0x1200 + n];
      EXPECT_EQ(g_ram[0x0F80 + 8 * n], en ? 1 << n : 0) << n;
      if (!en) continue;
      int j = en - 1;
      uint16_t src = (uint16_t)(0x4000 + j), cnt = (uint16_t)(0x0100 + j);
      uint8_t bank = (uint8_t)(0x10 + j);
      EXPECT_EQ(g_ram[0x0F85 + 8 * n], bank) << n;
      EXPECT_EQ(g_ram[0x0F83 + 8 * n] | g_ram[0x0F84 + 8 * n] << 8, src) << n;
      EXPECT_EQ(g_ram[0x0F86 + 8 * n] | g_ram[0x0F87 + 8 * n] << 8, cnt) << n;
      uint16_t r = (uint16_t)(0x4300 + 0x10 * n);
      expect.push_back({0, (uint16_t)(r + 4), bank});
      expect.push_back({0, (uint16_t)(r + 2), (uint8_t)src});
      expect.push_back({0, (uint16_t)(r + 3), (uint8_t)(src >> 8)});
      expect.push_back({0, (uint16_t)(r + 5), (uint8_t)cnt});
      expect.push_back({0, (uint16_t)(r + 6), (uint8_t)(cnt >> 8)});
      expect.push_back({0, r, 0x01});
      expect.push_back({0, (uint16_t)(r + 1), 0x18});
    }
    // No transfer starts.
    EXPECT_EQ(s_writes, expect);
    EXPECT_EQ(g_ram[0x09F9], 0x00);  // $F800 ran
    EXPECT_EQ(g_ram[0x0980], 0x7B);  // bit 2 by $CB8A, bit 7 by $CA91
    EXPECT_EQ(g_ram[0x0988] | g_ram[0x0989] << 8, 0x2468);
    EXPECT_EQ(g_cpu.X, 0x2468);
    EXPECT_EQ(g_cpu.D, 0x0900);
    EXPECT_EQ(g_cpu.m_flag, 1);
    EXPECT_EQ(g_cpu.x_flag, 0);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// ---- OAM transfer set-up ----

TEST_F(RangeC000, OamTransferSetUpWritesChannelThreeOnly) {
  GuestState st = Plain();
  st.a = 0x4455;
  st.y = 0x6677;
  const std::vector<RegWrite> once = {{0, 0x4330, 0x00}, {0, 0x4331, 0x04}, {0, 0x4332, 0x00},
                                      {0, 0x4333, 0x01}, {0, 0x4334, 0x00}, {0, 0x4335, 0x20},
                                      {0, 0x4336, 0x02}};
  Enter(st);
  ASSERT_EQ(Call(fn_00_CBA1_M1X0), 0u);
  EXPECT_EQ(s_writes, once);
  EXPECT_EQ(g_cpu.X, 0x0220);
  EXPECT_EQ(g_cpu.A, 0x4455);
  EXPECT_EQ(g_cpu.Y, 0x6677);
  EXPECT_EQ(g_cpu.n_flag | g_cpu.z_flag, 0);
  // A second run writes the same.
  s_writes.clear();
  g_cpu.S = kStackTop - 2;
  g_cpu.host_return_valid = 2;
  cpu_set_reg_write_observer(note_write);
  ASSERT_EQ(Call(fn_00_CBA1_M1X0), 0u);
  EXPECT_EQ(s_writes, once);
}

// ---- Offset pair of the record at $0800 ----

TEST_F(RangeC000, OffsetPairIsMirroredAndSubtractedFromTheScreenCentre) {
  struct Case {
    uint8_t first, second, mirror;
    uint16_t base88, base8a;
    uint16_t r710, r712;
  } cases[] = {
      {0x05, 0x00, 0, 0x0040, 0x0000, 0x00BB, 0x0200},
      {0x05, 0x00, 1, 0x0040, 0x0000, 0x00C5, 0x0200},
      // -16 mirrored: -(-16 + $70) = $FFA0.
      {0xF0, 0x00, 1, 0x0040, 0x0000, (uint16_t)(0x0100 - (0xFFA0 + 0x0040)), 0x0200},
      {0xF0, 0x00, 0, 0x0040, 0x0000, (uint16_t)(0x0100 - (0xFFF0 + 0x0040)), 0x0200},
      // The second offset is sign-extended and never mirrored.
      {0x00, 0x80, 1, 0x0000, 0x0010, 0x0100, (uint16_t)(0x0200 - (0xFF80 + 0x0010))},
      {0x00, 0x7F, 0, 0x0000, 0x0010, 0x0100, (uint16_t)(0x0200 - (0x007F + 0x0010))},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.db = 0x00;
    st.ram[0x0890] = 0x7E;  // the record bank
    st.ram[0x0881] = 0x00;  // base $1000
    st.ram[0x0882] = 0x10;
    st.ram[0x8006] = 0x00;  // $7E:8006 offset $0100
    st.ram[0x8007] = 0x01;
    st.ram[0x1100] = 0x00;  // P = $1200
    st.ram[0x1101] = 0x12;
    st.ram[0x1200] = c.first;
    st.ram[0x1201] = c.second;
    st.ram[0x088C] = (uint8_t)(0xFE | c.mirror);
    st.ram[0x0888] = (uint8_t)c.base88;
    st.ram[0x0889] = (uint8_t)(c.base88 >> 8);
    st.ram[0x088A] = (uint8_t)c.base8a;
    st.ram[0x088B] = (uint8_t)(c.base8a >> 8);
    st.ram[0x070F] = 0x84;
    RunResult r = RunNative(0, fn_00_CBB7_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0710] | r.ram[0x0711] << 8, c.r710) << +c.first << " " << +c.mirror;
    EXPECT_EQ(r.ram[0x0712] | r.ram[0x0713] << 8, c.r712) << +c.second;
    EXPECT_EQ(r.ram[0x070F], 0x85);  // only bit 0 set
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.d, 0x0800);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.x, 0x1200);
    EXPECT_EQ(r.y, 0x1100);
    EXPECT_EQ((uint8_t)r.a, 0x01);
    Shutdown();
  }
}

// ---- Fade step ----

// The fade's own state lives in $0045-$005A: the harness's answer to stores
// at $0049 (the frame wait's request byte elsewhere) is switched off.
RunResult RunFade(const GuestState &st) {
  BootNative();
  EnterState(st);
  cpu_set_stage_window_store_hook(nullptr);
  g_cpu.PB = 0;
  RunResult r;
  r.result = fn_00_CC45_M1X0(&g_cpu);
  r.a = g_cpu.A;
  r.x = g_cpu.X;
  r.d = g_cpu.D;
  r.db = g_cpu.DB;
  r.s = g_cpu.S;
  r.ram.assign(g_ram, g_ram + sizeof(g_ram));
  Shutdown();
  return r;
}

TEST_F(RangeC000, FadeStepMovesOneLevelPerCountdown) {
  struct Case {
    const char *what;
    uint8_t c49, c4a, c45, c59, c5a;
    uint8_t e49, e4a, e45, ea;
  } cases[] = {
      {"idle", 0x00, 0x07, 0x05, 0x03, 0x04, 0x00, 0x07, 0x05, 0x00},
      {"fade in with speed 3", 0x81, 0x07, 0x0F, 0x03, 0x04, 0x01, 0x03, 0x80, 0x03},
      {"fade in at once", 0x81, 0x07, 0x00, 0x00, 0x04, 0x00, 0x00, 0x8F, 0x00},
      {"fade out at once", 0x82, 0x07, 0x0F, 0x03, 0x00, 0x00, 0x00, 0x80, 0x00},
      {"fade out waits for the countdown", 0x82, 0x07, 0x0F, 0x03, 0x04, 0x02, 0x07, 0x0F, 0x0F},
      {"fading in, not yet", 0x01, 0x03, 0x05, 0x03, 0x04, 0x01, 0x02, 0x05, 0x01},
      {"fading in, next level", 0x01, 0x01, 0x05, 0x03, 0x04, 0x01, 0x03, 0x86, 0x03},
      {"fading in, last level", 0x01, 0x01, 0x0E, 0x03, 0x04, 0x00, 0x03, 0x8F, 0x03},
      {"fading out, next level", 0x02, 0x01, 0x05, 0x03, 0x04, 0x02, 0x04, 0x84, 0x04},
      {"fading out from level 1", 0x02, 0x01, 0x01, 0x03, 0x04, 0x00, 0x04, 0x80, 0x04},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.d = 0x0900;  // set to 0 by the routine
    st.a = 0x5566;
    st.x = 0x1234;
    st.db = 0x7E;
    st.ram[0x49] = c.c49;
    st.ram[0x4A] = c.c4a;
    st.ram[0x45] = c.c45;
    st.ram[0x59] = c.c59;
    st.ram[0x5A] = c.c5a;
    RunResult r = RunFade(st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x49], c.e49) << c.what;
    EXPECT_EQ(r.ram[0x4A], c.e4a) << c.what;
    EXPECT_EQ(r.ram[0x45], c.e45) << c.what;
    EXPECT_EQ(r.a, c.ea) << c.what;
    EXPECT_EQ(r.d, 0x0000) << c.what;
    EXPECT_EQ(r.x, 0x1234) << c.what;
    EXPECT_EQ(r.db, 0x7E) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

// Three passes of a fade in with speed 3 after the start: the level rises by
// one when the countdown runs out.
TEST_F(RangeC000, FadeInRisesEveryThirdPass) {
  GuestState st = Plain();
  st.ram[0x49] = 0x81;
  st.ram[0x59] = 3;
  RunResult r = RunFade(st);
  for (int pass = 0; pass < 3; ++pass) {
    st.ram = r.ram;
    st.ram[0x45] &= 0x7F;  // the V-blank commit took the level
    r = RunFade(st);
    EXPECT_EQ(r.ram[0x45], pass < 2 ? 0x00 : 0x81) << pass;
  }
  EXPECT_EQ(r.ram[0x4A], 3);
  EXPECT_EQ(r.ram[0x49], 1);
}

// ---- Random bytes ----

TEST_F(RangeC000, RandomByteStepsThroughTheTable) {
  const std::vector<uint8_t> &img = GuestImage();
  auto table = [&](uint8_t i) { return img[0x3C2F + i]; };  // $00:BC2F in the LoROM image
  GuestState st = Plain();
  st.call_size = 3;
  st.ram[0x4D] = 0x00;
  st.x = 0x4321;
  st.d = 0x0800;
  st.db = 0x7E;
  st.c = 1;
  RunResult r = RunNative(0, fn_00_CC96_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.a, 0x0000);
  EXPECT_EQ(r.ram[0x4D], table(0));
  EXPECT_EQ(r.x, 0x4321);
  EXPECT_EQ(r.d, 0x0800);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(RangeC000, ReseedMixesPadOneAndTheCounter) {
  const std::vector<uint8_t> &img = GuestImage();
  struct Case {
    uint8_t p90, p91, mix, counter;
    uint8_t e4e, index;
  } cases[] = {
      // $FF + $01 carries, + $00 + 1 gives $01 without carry: index = $43 - $01 - 1.
      {0xFF, 0x01, 0x00, 0x10, 0x01, 0x0E},
      // No carry anywhere: $10 - $03 - 1.
      {0x01, 0x02, 0x00, 0x10, 0x03, 0x0C},
      // The second addition carries: the subtraction takes no borrow.
      {0x01, 0x01, 0xFF, 0x10, 0x01, 0x0F},
  };
  for (const Case &c : cases) {
    GuestState st = Plain();
    st.ram[0x90] = c.p90;
    st.ram[0x91] = c.p91;
    st.ram[0x4E] = c.mix;
    st.ram[0x43] = c.counter;
    st.a = 0xAB00;
    RunResult r = RunNative(0, fn_00_CCB7_M1X0, st);
    EXPECT_EQ(r.ram[0x4E], c.e4e);
    EXPECT_EQ(r.x, c.index);
    EXPECT_EQ(r.ram[0x4D], img[0x3C2F + c.index]);
    EXPECT_EQ(r.a, img[0x3C2F + c.index]);
    EXPECT_EQ(r.ram[0x43], c.counter);
  }
}

}  // namespace
}  // namespace gamecode

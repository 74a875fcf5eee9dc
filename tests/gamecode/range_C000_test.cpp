// The generated routines of bank 00 $C000-$CFFF on the reconstructed image:
// their dispatch rows and aliases, and the edge cases of each routine, run
// natively.
//
// Sections, in file order: Frame wait; Joypad read; Palette set-up; Timed
// tilemap transfers; Request slots; Offset, running sum, capped values,
// clearing; Record turn; Step of the record at $0800; Counter clamps and slot
// filters; Record look-up and the VRAM transfer set-up of the $0900 page; OAM
// transfer set-up; Offset pair of the record at $0800; Fade step; Random
// bytes; The turn over the records at $0800 and $0900.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/joypad.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

uint32_t fn_00_C045_M1X0(CpuState *cpu);
uint32_t fn_00_C053_M1X0(CpuState *cpu);
uint32_t fn_00_C0A4_M1X0(CpuState *cpu);
uint32_t fn_00_C14B_M1X0(CpuState *cpu);
uint32_t bank_00_C246_M1X0(CpuState *cpu);
uint32_t bank_00_C255_M1X0(CpuState *cpu);
uint32_t fn_00_C26D_M1X0(CpuState *cpu);
uint32_t bank_00_C5A4_M1X0(CpuState *cpu);
uint32_t fn_00_C679_M1X0(CpuState *cpu);
uint32_t bank_00_C68F_M1X0(CpuState *cpu);
uint32_t fn_00_C6F9_M1X0(CpuState *cpu);
uint32_t bank_00_C717_M1X0(CpuState *cpu);
uint32_t fn_00_C720_M1X0(CpuState *cpu);
uint32_t bank_00_C741_M1X0(CpuState *cpu);
uint32_t fn_00_C74A_M1X0(CpuState *cpu);
uint32_t bank_00_C755_M1X0(CpuState *cpu);
uint32_t fn_00_C76D_M1X0(CpuState *cpu);
uint32_t fn_00_C77B_M1X0(CpuState *cpu);
uint32_t bank_00_C792_M1X0(CpuState *cpu);
uint32_t fn_00_C79E_M1X0(CpuState *cpu);
uint32_t fn_00_C7A8_M1X0(CpuState *cpu);
uint32_t fn_00_C7B5_M1X0(CpuState *cpu);
uint32_t fn_00_C7EC_M1X0(CpuState *cpu);
uint32_t fn_00_C80D_M1X0(CpuState *cpu);
uint32_t fn_00_C828_M1X0(CpuState *cpu);
uint32_t bank_00_C83E_M1X0(CpuState *cpu);
uint32_t fn_00_C868_M1X0(CpuState *cpu);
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
uint32_t fn_00_CD65_M1X0(CpuState *cpu);
uint32_t fn_00_CDCF_M0X1(CpuState *cpu);
uint32_t fn_00_CF51_M1X1(CpuState *cpu);
uint32_t bank_00_CFDA_M1X1(CpuState *cpu);
void fn_00_C0A4(CpuState *cpu);
void fn_00_C14B(CpuState *cpu);
void bank_00_C246(CpuState *cpu);
void bank_00_C255(CpuState *cpu);
void fn_00_C26D(CpuState *cpu);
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

namespace gamecode::range_C000 {
namespace {

std::vector<RegWrite> s_writes;

void note_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  s_writes.push_back({bank, addr, (uint8_t)value});
  if (width == 2) s_writes.push_back({bank, (uint16_t)(addr + 1), (uint8_t)(value >> 8)});
}

class RangeC000 : public ShutdownAfterEach {
 protected:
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
  // Enters st in each case's flag state, calls the alias as a guest caller
  // and checks whether the native variant ran.
  static void ExpectAliasesNativeOnlyIn(const GuestState &st, std::initializer_list<AliasFlagCase> cases) {
    for (const AliasFlagCase &c : cases) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases.begin()) << " M" << +c.m << "X" << +c.xf);
      GuestState in = st;
      in.m = c.m;
      in.xf = c.xf;
      Enter(in);
      g_cpu.host_return_valid = 0;
      CallAliasUnderBound(c.alias);
      cpu_set_reg_write_observer(nullptr);
      EXPECT_EQ(interp_tier_hit_count() == 0, c.native);
      Shutdown();
    }
  }
};

TEST_F(RangeC000, EveryEntryHasItsRowAndVariant) {
  struct Expect {
    uint32_t addr;
    int slot;  // -1: interpreter only
    RecompFn fn;
  } rows[] = {
      {0x00C045, 2, fn_00_C045_M1X0}, {0x00C053, 2, fn_00_C053_M1X0}, {0x00C0A4, 2, fn_00_C0A4_M1X0}, {0x00C8AD, -1, nullptr},         {0x00C95C, -1, nullptr},
      {0x00CA82, -1, nullptr},        {0x00CBA1, 2, fn_00_CBA1_M1X0}, {0x00CBB7, 2, fn_00_CBB7_M1X0},
      {0x00CC3A, 2, fn_00_CC3A_M1X0}, {0x00CC3C, 2, fn_00_CC3C_M1X0}, {0x00CC45, 2, fn_00_CC45_M1X0},
      {0x00CC96, 2, fn_00_CC96_M1X0}, {0x00CCB7, 2, fn_00_CCB7_M1X0}, {0x00CCD5, 2, fn_00_CCD5_M1X0},
      {0x00CCFE, 2, fn_00_CCFE_M1X0}, {0x00CD42, 3, fn_00_CD42_M1X1}, {0x00CA91, 2, fn_00_CA91_M1X0},
      {0x00CB50, 2, fn_00_CB50_M1X0}, {0x00CB63, 2, bank_00_CB63_M1X0}, {0x00CB8A, 2, bank_00_CB8A_M1X0},
      {0x00CC21, 2, fn_00_CC21_M1X0}, {0x00C5A4, 2, bank_00_C5A4_M1X0}, {0x00CD65, 2, fn_00_CD65_M1X0},
      {0x00CDCF, 1, fn_00_CDCF_M0X1}, {0x00CF51, 3, fn_00_CF51_M1X1}, {0x00CFDA, 3, bank_00_CFDA_M1X1}, {0x00C679, 2, fn_00_C679_M1X0}, {0x00C68F, 2, bank_00_C68F_M1X0},
      {0x00C6F9, 2, fn_00_C6F9_M1X0}, {0x00C717, 2, bank_00_C717_M1X0}, {0x00C720, 2, fn_00_C720_M1X0},
      {0x00C741, 2, bank_00_C741_M1X0}, {0x00C74A, 2, fn_00_C74A_M1X0}, {0x00C755, 2, bank_00_C755_M1X0},
      {0x00C76D, 2, fn_00_C76D_M1X0}, {0x00C77B, 2, fn_00_C77B_M1X0}, {0x00C792, 2, bank_00_C792_M1X0},
      {0x00C79E, 2, fn_00_C79E_M1X0}, {0x00C7A8, 2, fn_00_C7A8_M1X0}, {0x00C7B5, 2, fn_00_C7B5_M1X0},
      {0x00C7EC, 2, fn_00_C7EC_M1X0}, {0x00C80D, 2, fn_00_C80D_M1X0}, {0x00C828, 2, fn_00_C828_M1X0},
      {0x00C83E, 2, bank_00_C83E_M1X0}, {0x00C868, 2, fn_00_C868_M1X0},
      {0x00C14B, 2, fn_00_C14B_M1X0}, {0x00C246, 2, bank_00_C246_M1X0}, {0x00C255, 2, bank_00_C255_M1X0},
      {0x00C26D, 2, fn_00_C26D_M1X0},
  };
  EXPECT_EQ(DispatchRowsIn(0x00C000, 0x00CFFF), sizeof rows / sizeof rows[0]);
  for (const Expect &e : rows) {
    EXPECT_TRUE(RowHoldsOnly(e.addr, e.slot, e.fn));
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
    GuestState st = PlainState();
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
    GuestState st = PlainState();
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
    uint64_t bounces = g_interp_bridge.g_interp_bridge_bounces;
    EXPECT_EQ(interp_bridge_run_scheduler(&g_cpu, 0x001000, 0x001003, 0x0300), 1u);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    cpu_set_reg_write_observer(nullptr);
    // The call went to the native wrapper, which handed the entry back.
    EXPECT_EQ(g_interp_bridge.g_interp_bridge_bounces - bounces, 1u) << c.name;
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

// An alias has no caller to hand a yield to: entered while the scheduler
// runs (here from a hook on the scheduler's task), the wait's alias reports
// the leak and ends the process.
void (*s_alias_in_task)(CpuState *);
int CallAliasInTask(CpuState *cpu, uint32_t) {
  s_alias_in_task(cpu);
  return 0;
}

void RunAliasInsideTheScheduler(void (*alias)(CpuState *)) {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.ram[0x1000] = 0xEA;  // NOP, where the hook runs the alias
  st.ram[0x1001] = 0x80;  // BRA $1001
  st.ram[0x1002] = 0xFE;
  BootNative();
  EnterState(st);
  s_alias_in_task = alias;
  interp_bridge_add_pre_opcode_hook(0x001000, CallAliasInTask);
  interp_bridge_run_scheduler(&g_cpu, 0x001000, 0x001001, 0x0300);
}

TEST(RangeC000Death, FrameWaitAliasYieldingInsideTheSchedulerAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RunAliasInsideTheScheduler(fn_00_CC3A),
               "\\[recomp\\] non-local-return SKIP_-?[0-9]+ leaked past void alias fn_00_CC3A\n");
  EXPECT_DEATH(RunAliasInsideTheScheduler(fn_00_CC3C),
               "\\[recomp\\] non-local-return SKIP_-?[0-9]+ leaked past void alias fn_00_CC3C\n");
}

// The aliases run the native wait with M1X0 and the interpreter otherwise.
TEST_F(RangeC000, AliasesRunTheVariantOnlyInItsFlagState) {
  ExpectAliasesNativeOnlyIn(PlainState(), {
      {fn_00_CC3A, 1, 0, true},  {fn_00_CC3A, 1, 1, false}, {fn_00_CC3C, 0, 0, false},
      {fn_00_CBA1, 1, 0, true},  {fn_00_CBA1, 0, 0, false}, {fn_00_CC45, 1, 1, false},
      {fn_00_CD42, 1, 0, false}, {fn_00_C0A4, 1, 0, true},  {fn_00_C8AD, 1, 0, false},
      {fn_00_C95C, 1, 0, false}, {fn_00_CA82, 0, 0, false}, {fn_00_C14B, 1, 0, true},
      {fn_00_C14B, 1, 1, false}, {fn_00_C14B, 0, 0, false},
  });
}

// ---- Joypad read ----

// Slot updates over a run of reads: held, changed while held, released.
TEST_F(RangeC000, SlotStateSettlesOnTwoEqualReads) {
  struct Step {
    uint8_t bits;
    uint8_t state;  // state byte afterwards
  };
  struct Sequence {
    uint8_t state;  // at the start, with value 0
    std::vector<Step> steps;
  };
  // Each starts from value 0 with middle bits set in the state byte to show
  // that they are kept.
  const Sequence sequences[] = {
      {0x3C,
       {
           {0x08, 0x3C},  // changed: bit 7 cleared
           {0x08, 0xBD},  // same nonzero: bits 7 and 0 set
           {0x08, 0xBD},  // already settled
           {0x0A, 0x3D},  // second direction added: bit 7 cleared, bit 0 stays
           {0x0A, 0x3D},  // same but bit 0 set: stays unsettled
           {0x00, 0x3D},  // changed to zero: bit 7 (already clear)
           {0x00, 0x3C},  // zero twice: bits 7 and 0 cleared
           {0x0A, 0x3C},
           {0x0A, 0xBD},  // settles again
       }},
      // Bits 1-6 all kept, and each button bit counts as nonzero.
      {0x7E,
       {
           {0x40, 0x7E},
           {0x40, 0xFF},
           {0x00, 0x7F},
           {0x00, 0x7E},
           {0x10, 0x7E},
           {0x10, 0xFF},
           {0x04, 0x7F},
           {0x04, 0x7F},  // bit 0 set: stays unsettled
           {0x02, 0x7F},
           {0x02, 0x7F},
       }},
  };
  for (const Sequence &seq : sequences) {
    uint8_t value = 0, state = seq.state;
    const std::vector<Step> &steps = seq.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
      GuestState st = PlainState();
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
}

// The nine slots take their bits in the slot order; X advances by 18 and
// the index registers are 16-bit again.
TEST_F(RangeC000, PadWordSplitsIntoNineSlots) {
  // Low byte A X L R (bits 7-4), high byte B Y Select Start and directions;
  // the low byte's bits 0-3 belong to no slot.
  for (uint8_t low : {0xF0, 0xFF}) {
    GuestState st = PlainState();
    st.x = 0x0014;
    st.ram[0xF0] = low;
    st.ram[0xF1] = 0xFF;
    RunResult r = RunNative(0, fn_00_CCFE_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    const uint8_t expect[9] = {0x0F, 0x80, 0x80, 0x40, 0x40, 0x20, 0x10, 0x10, 0x20};
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(r.ram[0xA6 + 2 * k], expect[k]) << k << " " << +low;
      EXPECT_EQ(r.ram[0xA7 + 2 * k], 0x00) << k;  // changed: bit 7 cleared
    }
    EXPECT_EQ(r.x, 0x0014 + 18);
    EXPECT_EQ(r.xf, 0);
  }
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
    GuestState st = PlainState();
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

// ---- Palette set-up ----

uint8_t Rom00(uint16_t addr) { return GuestImage()[addr - 0x8000]; }

bool Wrote(const std::vector<RegWrite> &writes, uint16_t addr, uint8_t value) {
  for (const RegWrite &w : writes)
    if (w.addr == addr && w.value == value) return true;
  return false;
}

TEST_F(RangeC000, PaletteSetUpReturnsAtOnceWithoutItsFlag) {
  GuestState st = PlainState();
  st.d = 0x0300;
  st.ram[0x0C10] = 0x00;
  st.ram[0x0300] = 0x77;
  RunResult r = RunNative(0, fn_00_C045_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ((uint8_t)r.a, 0x00);
  EXPECT_EQ(r.z, 1);
  // Below the stack, nothing is written.
  EXPECT_TRUE(std::equal(st.ram.begin(), st.ram.begin() + 0x1F00, r.ram.begin()));
  EXPECT_TRUE(r.writes.empty());
  EXPECT_TRUE(ResponderLog().empty());
}

TEST_F(RangeC000, PaletteSetUpCopiesTheBlocksAndRunsTheProcessToItsEnd) {
  GuestState st = PlainState();
  st.d = 0x0000;
  st.db = 0x80;  // a system bank: the register stores reach the hardware
  st.ram[0x0C10] = 0x01;
  // The process's choice state $01:C6E7 takes its third way by $0C10 and
  // passes the priority blink of $01:C89B, which ends on event 1.
  st.ram[0x0095] = 0x80;
  for (int i = 0x0400; i < 0x0600; ++i) st.ram[i] = 0xCC;
  st.ram[0x0040] = 0x12;
  st.ram[0x0041] = 0x34;
  for (int i = 0x070C; i <= 0x070E; ++i) st.ram[i] = 0x55;
  st.ram[0x00] = 0x66;
  st.ram[0x01] = 0x66;
  RunResult r = RunNative(0, fn_00_C045_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  for (int i = 0; i < 0x40; ++i) EXPECT_EQ(r.ram[0x0400 + i], Rom00((uint16_t)(0x8295 + i))) << i;
  // Colours 32-47 stay as the display set-up left them: its colour record in
  // bank $10 at $FB00 + $C0 * the record number in $0601.
  const size_t record = 0x10 * 0x8000 + (0xFB00 - 0x8000) + 0xC0 * st.ram[0x0601];
  for (int i = 0; i < 0x20; ++i) EXPECT_EQ(r.ram[0x0440 + i], GuestImage()[record + 0x40 + i]) << i;
  for (int i = 0; i < 0xA0; ++i) EXPECT_EQ(r.ram[0x0460 + i], Rom00((uint16_t)(0x82F5 + i))) << i;
  EXPECT_EQ(r.ram[0x0500], 0xCC);
  EXPECT_EQ(r.ram[0x0762], 0x00);
  EXPECT_EQ(r.ram[0x0763], 0x52);
  EXPECT_EQ(r.ram[0x0C00], 0x00);
  EXPECT_EQ(r.ram[0x0040] | r.ram[0x0041] << 8, 0);
  for (int i = 0x070C; i <= 0x070E; ++i) EXPECT_EQ(r.ram[i], 0) << i;
  EXPECT_EQ(r.ram[0x00] | r.ram[0x01], 0);
  EXPECT_TRUE(Wrote(r.writes, 0x2125, 0x00));
  EXPECT_TRUE(Wrote(r.writes, 0x420B, 0x00));
  EXPECT_TRUE(Wrote(r.writes, 0x420C, 0x00));
  ASSERT_FALSE(ResponderLog().empty());  // one frame wait per pass
  // The process's states arm the wait byte $0049 too (the choice state of
  // $01:C6E7 before the first frame wait); the passes end in frame waits.
  EXPECT_TRUE(std::any_of(ResponderLog().begin(), ResponderLog().end(),
                          [](const std::pair<uint32_t, uint8_t> &e) { return e.first == 0x44u; }));
  EXPECT_EQ(ResponderLog().back().first, 0x44u);
  EXPECT_EQ(r.d, 0x0000);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.s, kStackTop);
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
    GuestState st = PlainState();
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

// ---- Request slots ----

void Put16(std::vector<uint8_t> &ram, uint32_t off, uint16_t v) {
  ram[off] = (uint8_t)v;
  ram[off + 1] = (uint8_t)(v >> 8);
}

TEST_F(RangeC000, PostersStoreTheSlotAndReportTheOldMaskBit) {
  struct Case {
    RecompFn fn;
    uint16_t slot;
    uint8_t bit;
  } cases[] = {{bank_00_C717_M1X0, 0x0323, 0x40}, {bank_00_C741_M1X0, 0x0324, 0x20}, {fn_00_C76D_M1X0, 0x0325, 0x10}};
  for (const Case &c : cases) {
    for (int was_set = 0; was_set < 2; ++was_set) {
      GuestState st = PlainState();
      st.a = 0x12AB;
      st.x = 0x3456;
      st.y = 0x789A;
      st.ram[c.slot] = 0x11;
      st.ram[0x0326] = (uint8_t)(0x81 | (was_set ? c.bit : 0));
      RunResult r = RunNative(0, c.fn, st);
      EXPECT_EQ(r.ram[c.slot], 0xAB);
      EXPECT_EQ(r.ram[0x0326], 0x81 | c.bit);
      EXPECT_EQ(r.a, 0x1200 | c.bit);
      EXPECT_EQ(r.z, !was_set) << std::hex << c.slot;
      EXPECT_EQ(r.n, 0);
      EXPECT_EQ(r.x, 0x3456);
      EXPECT_EQ(r.y, 0x789A);
    }
  }
}

TEST_F(RangeC000, TableByteForTheSlotAtBB06) {
  struct Case {
    uint16_t a, x;
    uint8_t flag87c;
    uint16_t index;
  } cases[] = {{0x0002, 0x0007, 0, 0x000E}, {0x0001, 0x0007, 1, 0x000D + 0x18}, {0x0103, 0x001F, 0, 0x011F}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = c.a;
    st.x = c.x;
    st.ram[0x087C] = c.flag87c;
    RunResult r = RunNative(0, fn_00_C6F9_M1X0, st);
    EXPECT_EQ(r.ram[0x0323], Rom00((uint16_t)(0xBB06 + c.index))) << std::hex << c.index;
    EXPECT_EQ(r.ram[0x00D0], (uint8_t)c.a);
    EXPECT_EQ(r.ram[0x00D1], c.flag87c ? 0x18 : 0x00);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.x);
    EXPECT_EQ((uint8_t)r.a, 0x40);
  }
}

TEST_F(RangeC000, SecondSlotByteFromTheTableOrTheList) {
  // A zero byte of $BB36 at an index whose high byte comes from A.
  uint16_t hi_a = 0;
  for (uint16_t h = 1; h < 0x40 && !hi_a; ++h)
    if (0xBB36 + (h << 8 | 0x07) <= 0xFFFF && Rom00((uint16_t)(0xBB36 + (h << 8 | 0x07))) == 0) hi_a = h;
  ASSERT_NE(hi_a, 0) << "no zero byte above the table to test with";
  struct Case {
    uint16_t a, x;
    bool posts;
    uint8_t byte;
  } cases[] = {
      {0x0001, 0x000B, true, Rom00(0xBB36 + 0x15)},  // X below 12: the table
      {0x0003, 0x0003, false, 0},                     // a zero table byte, A's high byte 0
      {(uint16_t)(hi_a << 8 | 3), 0x0003, true, 0},   // the same byte posted: the test is 16-bit
      {0x0001, 0x000C, true, 0x5A},                   // X of 12: the list at $D2, index $19 - $18
      {0x0000, 0x000C, false, 0},                     // a zero list byte
      {0x0001, 0x006C, true, 0x5A},                   // bits 1-4 of X alone enter the index
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = c.a;
    st.x = c.x;
    Put16(st.ram, 0x00D2, 0x1000);
    st.ram[0x1001] = 0x5A;
    st.ram[0x1000] = 0x00;
    st.ram[0x0324] = 0x77;
    st.ram[0x0326] = 0x00;
    RunResult r = RunNative(0, fn_00_C720_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0324], c.posts ? c.byte : 0x77) << std::hex << c.a << " " << c.x;
    EXPECT_EQ(r.ram[0x0326], c.posts ? 0x20 : 0x00) << std::hex << c.a << " " << c.x;
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.ram[0x00D0], (uint8_t)c.a);
  }
}

// The pair index by X, and the drawn value (low nibble of $004D plus 1)
// against the pair: below the first $FA, below the second $F9, else none.
TEST_F(RangeC000, DrawnValueAgainstTheThresholdPair) {
  struct Case {
    RecompFn fn;
    uint16_t x, y_in;
    uint8_t value;  // $004D before the draw
    uint16_t y;     // pair index
    int post;       // -1 none
  } cases[] = {
      {fn_00_C74A_M1X0, 7, 0x1111, 0x02, 0, 0xFA},    // 3 < 4
      {fn_00_C74A_M1X0, 7, 0x1111, 0x03, 0, 0xF9},    // 4 = first threshold: never $FA
      {fn_00_C74A_M1X0, 7, 0x1111, 0x0B, 0, -1},      // $0C = second threshold: nothing
      {fn_00_C74A_M1X0, 8, 0x1111, 0x00, 4, 0xFA},    // 1 < 2
      {fn_00_C77B_M1X0, 11, 0x1111, 0x07, 6, 0xF9},   // 8 in [8, $0E)
      {fn_00_C77B_M1X0, 12, 0x1111, 0xF0, 8, 0xF9},   // 1 in [1, $10)
      {fn_00_C77B_M1X0, 12, 0x1111, 0x0F, 8, -1},     // $10
      {bank_00_C755_M1X0, 0x1234, 2, 0x05, 2, 0xF9},  // 6 in [6, $0A)
  };
  const uint8_t *pairs = &GuestImage()[0xC788 - 0x8000];
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = c.x;
    st.y = c.y_in;
    st.ram[0x4D] = c.value;
    st.ram[0x0325] = 0x33;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    uint8_t d = (uint8_t)((c.value & 0x0F) + 1);
    int expect = d < pairs[c.y] ? 0xFA : d < pairs[c.y + 1] ? 0xF9 : -1;
    ASSERT_EQ(expect, c.post) << "the case's arithmetic: " << std::hex << c.x;
    EXPECT_EQ(r.ram[0x0325], c.post < 0 ? 0x33 : c.post) << std::hex << c.x << " " << +c.value;
    EXPECT_EQ(r.ram[0x0326], c.post < 0 ? 0x00 : 0x10);
    EXPECT_EQ(r.ram[0x4D], GuestImage()[0xBC2F - 0x8000 + c.value]);  // one step per call
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---- Offset, running sum, capped values, clearing ----

TEST_F(RangeC000, OffsetIndexAddsThirtyWhileTheFlagIsSet) {
  struct Case {
    uint16_t a, x;
    uint8_t f7c;
    uint8_t d8;
    uint16_t y;
  } cases[] = {
      {0x0012, 0x1105, 0, 0x12, 0x0017},
      {0x34D0, 0x1105, 1, 0x00, 0x3406},  // $D0 + $30 carries into the second addition
      {0x5610, 0xAB20, 1, 0x40, 0x5660},  // Y's high byte is A's
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = c.a;
    st.x = c.x;
    st.ram[0x7C] = c.f7c;
    RunResult r = RunNative(0, fn_00_C679_M1X0, st);
    EXPECT_EQ(r.ram[0x00D8], c.d8);
    EXPECT_EQ(r.y, c.y) << std::hex << c.a;
    EXPECT_EQ(r.x, c.x);
  }
}

TEST_F(RangeC000, RunningSumResetsAtItsLimit) {
  struct Case {
    uint8_t f7c, a, list, sum, limit, b920, b921;
    uint8_t e92b, e922, e920, e921;
  } cases[] = {
      {1, 0x10, 0x20, 0x30, 0x40, 0x05, 0x06, 0x30, 0x11, 0x05, 0x06},  // $7C set: only $00D8
      {0, 0x10, 0x20, 0x0F, 0x40, 0x05, 0x06, 0x3F, 0x11, 0x05, 0x06},  // one below: stored
      {0, 0x10, 0x20, 0x10, 0x40, 0x05, 0x86, 0x00, 0x80, 0x00, 0x86},  // equal: reset
      {0, 0xF0, 0x20, 0xF0, 0xFF, 0x85, 0x06, 0x00, 0x80, 0x85, 0x00},  // second carry: $FF resets
      {0, 0xF0, 0x20, 0x00, 0xFF, 0x05, 0x06, 0x11, 0x11, 0x05, 0x06},  // first carry only: no cap
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = c.a;
    st.x = 0x0004;  // list byte 2
    st.ram[0x7C] = c.f7c;
    Put16(st.ram, 0x00D2, 0x1000);
    st.ram[0x1002] = c.list;
    st.ram[0x092B] = c.sum;
    st.ram[0x092E] = c.limit;
    st.ram[0x0920] = c.b920;
    st.ram[0x0921] = c.b921;
    st.ram[0x0922] = 0x11;
    RunResult r = RunNative(0, fn_00_C7B5_M1X0, st);
    EXPECT_EQ(r.ram[0x00D8], c.a);
    EXPECT_EQ(r.ram[0x092B], c.e92b) << +c.sum;
    EXPECT_EQ(r.ram[0x0922], c.e922) << +c.sum;
    EXPECT_EQ(r.ram[0x0920], c.e920) << +c.sum;
    EXPECT_EQ(r.ram[0x0921], c.e921) << +c.sum;
  }
}

TEST_F(RangeC000, CappedValueOfTheRecordAtPage08) {
  struct Case {
    uint8_t counter, r, f;
    int e8df;  // -1: not written
    uint8_t e8db;
  } cases[] = {
      {1, 0x31, 0x00, 0x50, 0x02},  // $20 + $31 = $51: capped
      {1, 0x30, 0x00, 0x50, 0x02},  // $50 stays
      {1, 0x00, 0x21, 0xFF, 0x02},  // borrow: the wrapped difference
      {0, 0x2F, 0x00, 0x4F, 0x02},  // counter 0 picks p + 0
      {2, 0x31, 0x00, -1, 0x06},    // 3 after the increment: bit 2 only
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0345;
    st.x = 0x2222;
    Put16(st.ram, 0x08D4, 0x1200);
    st.ram[0x089D] = c.counter;
    st.ram[0x1200 + c.counter] = c.r;
    st.ram[0x1212] = c.f;
    st.ram[0x08DC] = 0x05;
    st.ram[0x1202] = 0x05;  // equal: the walk moves past it
    st.ram[0x1203] = 0x09;
    st.ram[0x1204] = 0x06;
    st.ram[0x1205] = 0x20;
    st.ram[0x088F] = 0x02;  // a quarter of it is 0
    st.ram[0x08DD] = 0x03;
    st.ram[0x08DF] = 0x99;
    RunResult r = RunNative(0, bank_00_C68F_M1X0, st);
    EXPECT_EQ(r.ram[0x08DF], c.e8df < 0 ? 0x99 : c.e8df) << +c.counter << " " << +c.r;
    // A: the byte stored last, the value or the $04 of bit 2.
    EXPECT_EQ((uint8_t)r.a, c.e8df < 0 ? 0x04 : c.e8df) << +c.counter << " " << +c.r;
    EXPECT_EQ(r.ram[0x08DB], c.e8db);
    EXPECT_EQ(r.ram[0x0B53], 0xE5);
    EXPECT_EQ(r.ram[0x08DE], 0x02);
    EXPECT_EQ(r.ram[0x00D7], 0x02);
    EXPECT_EQ(r.ram[0x089D], c.counter + 1);
    EXPECT_EQ(r.d, 0x0345);
    EXPECT_EQ(r.x, 0x2222);
    if (c.e8df >= 0) {
      EXPECT_EQ(r.y, 0x1204);
    }
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(RangeC000, SaturatingAddAndCappedListSum) {
  struct Add {
    uint8_t d7, dd, e, c;
  } adds[] = {{0x80, 0x80, 0xFF, 1}, {0x80, 0x7F, 0xFF, 0}, {0x10, 0x20, 0x30, 0}};
  for (const Add &c : adds) {
    GuestState st = PlainState();
    st.ram[0x00D7] = c.d7;
    st.ram[0xDD] = c.dd;
    RunResult r = RunNative(0, fn_00_C7A8_M1X0, st);
    EXPECT_EQ(r.ram[0xDD], c.e);
    EXPECT_EQ(r.c, c.c);
  }
  struct Sum {
    uint8_t f7d;
    uint16_t value, entry, expect;
  } sums[] = {
      {0x80, 0x1234, 0x0101, 0x1234},  // $7D negative: nothing
      {0x01, 0x0034, 0x0101, 0x0034},  // high byte 0: nothing
      {0x01, 0x4FF0, 0x0010, 0x5000},  // the low carry lifts the high byte to $50
      {0x01, 0x4F80, 0x0110, 0x5090},  // high byte $50 keeps its low byte
      {0x01, 0x4F80, 0x0210, 0x5000},  // $51 or more: $5000
      {0x01, 0x4000, 0x0A22, 0x4A22},
  };
  for (const Sum &c : sums) {
    GuestState st = PlainState();
    st.ram[0x7D] = c.f7d;
    Put16(st.ram, 0x9E, c.value);
    Put16(st.ram, 0xD6, 0x1000);
    Put16(st.ram, 0x1002, c.entry);
    RunResult r = RunNative(0, fn_00_C7EC_M1X0, st);
    EXPECT_EQ(r.ram[0x9E] | r.ram[0x9F] << 8, c.expect) << std::hex << c.value;
  }
}

TEST_F(RangeC000, ClearingHelpersTouchOnlyTheirCells) {
  GuestState st = PlainState();
  for (int i = 0x0B8F; i <= 0x0B98; ++i) st.ram[i] = 0xEE;
  for (int i = 0x0937; i <= 0x093C; ++i) st.ram[i] = 0xDD;
  st.a = 0x4455;
  st.x = 0x6677;
  RunResult r = RunNative(0, bank_00_C792_M1X0, st);
  for (int i = 0x0B90; i <= 0x0B97; ++i) EXPECT_EQ(r.ram[i], 0) << i;
  EXPECT_EQ(r.ram[0x0B8F], 0xEE);
  EXPECT_EQ(r.ram[0x0B98], 0xEE);
  EXPECT_EQ(r.y, 0xFFFF);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.a, 0x4400);
  r = RunNative(0, fn_00_C79E_M1X0, st);
  for (int i = 0x0938; i <= 0x093B; ++i) EXPECT_EQ(r.ram[i], 0) << i;
  EXPECT_EQ(r.ram[0x0937], 0xDD);
  EXPECT_EQ(r.ram[0x093C], 0xDD);
  EXPECT_EQ(r.a, 0x4455);
  EXPECT_EQ(r.x, 0x6677);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.z, 1);
}

// ---- Record turn ----

// A record at $0A00 with the callees' pointers in low work RAM; slot 0 of
// the filters is $86 and the only one selected by A's bit 0.
GuestState RecordState(uint8_t a, uint8_t b18, uint8_t b19, uint8_t b1a, uint8_t b1b) {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.a = a;
  st.x = 0x0A00;
  st.d = 0x4321;
  st.ram[0x0A18] = b18;
  st.ram[0x0A19] = b19;
  st.ram[0x0A1A] = b1a;
  st.ram[0x0A1B] = b1b;
  Put16(st.ram, 0x0868, 0x0086);
  Put16(st.ram, 0x09D2, 0x1000);  // $C720's list
  Put16(st.ram, 0x09D0, 0x1100);  // $C80D's amounts
  Put16(st.ram, 0x08D4, 0x1200);  // $C68F's record
  st.ram[0x08DC] = 0x10;
  st.ram[0x1204] = 0xFF;          // a threshold above it
  st.ram[0x0323] = 0x77;
  return st;
}

TEST_F(RangeC000, RecordTurnQuietReturns) {
  struct Case {
    uint8_t b18, b19;
    uint8_t ret, b97;
  } cases[] = {{0x00, 0x85, 0x00, 0}, {0x40, 0x05, 0x01, 0}, {0x40, 0x85, 0x01, 1}};
  for (const Case &c : cases) {
    // A's bit 5 clear: $C868 keeps slot 0 as $04, which is ORed into $1B.
    GuestState st = RecordState(0x01, c.b18, c.b19, 0x02, 0x00);
    RunResult r = RunNative(0, bank_00_C5A4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ((uint8_t)r.a, c.ret) << +c.b18 << " " << +c.b19;
    EXPECT_EQ(r.ram[0x0B97], c.b97);
    EXPECT_EQ(r.ram[0x0A1B], 0x04);
    EXPECT_EQ(r.ram[0x0A18], c.b18);
    EXPECT_EQ(r.ram[0x00D0] | r.ram[0x00D1] << 8, 0x0000);  // the filter's X
    EXPECT_EQ(r.ram[0x00D8] | r.ram[0x00D9] << 8, 0x0A00);
    EXPECT_EQ(r.ram[0x086D], c.b19);
    EXPECT_EQ(r.d, 0x0A00);  // the record, not the caller's D
    EXPECT_EQ(r.s, kStackTop);
  }
}

// Only bit 5 of the filter's result goes into $0863: slot 0 as $81 leaves
// $01 in A, which reaches the record's $1B alone; slot 0 as $7E (bit 7
// clear) is the result as it stands.
TEST_F(RangeC000, RecordTurnMarksOnlyBitFiveOfTheResult) {
  struct Case {
    uint16_t slots;
    uint8_t e1b, e863;
  } cases[] = {{0x0081, 0x01, 0x00}, {0x007E, 0x7E, 0x20}, {0x005F, 0x5F, 0x00}};
  for (const Case &c : cases) {
    GuestState st = RecordState(0x01, 0x00, 0x85, 0x00, 0x00);
    Put16(st.ram, 0x0868, c.slots);
    RunResult r = RunNative(0, bank_00_C5A4_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.slots;
    EXPECT_EQ((uint8_t)r.a, 0x00) << c.slots;
    EXPECT_EQ(r.ram[0x0A1B], c.e1b) << c.slots;
    EXPECT_EQ(r.ram[0x0863], c.e863) << c.slots;
  }
}

// A's bit 5 set: $C83E stops at slot 0 with $A0, so the full turn runs.
TEST_F(RangeC000, RecordTurnPostsByTheCounterOutcome) {
  struct Case {
    uint8_t b19, gate;
    uint16_t counter;
    bool counted;     // $C80D returned Z clear
    bool posts_c717;  // byte $19 AND $1F below 12
    uint8_t b8db = 0x40;
    uint8_t b1b = 0x00, b863 = 0x00;
  } cases[] = {
      {0x07, 0x01, 0x3000, true, true},    // gated: Z clear
      {0x0E, 0x01, 0x3000, true, false},   // 14: no request posted
      {0x0B, 0x01, 0x3000, true, true},    // 11: the last index below 12
      {0x0C, 0x01, 0x3000, true, false},   // 12: the first without a request
      {0x07, 0x00, 0x0000, false, false},  // counted down to 0: Z set
      {0x07, 0x01, 0x3000, true, true, 0x00},
      // Flag bits 1-4 already set in $1B and $0863 are kept on both ways.
      {0x07, 0x01, 0x3000, true, true, 0x40, 0x1E, 0x1E},
      {0x07, 0x00, 0x0000, false, false, 0x40, 0x1E, 0x1E},
  };
  for (const Case &c : cases) {
    GuestState st = RecordState(0x21, 0x80, c.b19, 0x02, c.b1b);
    st.ram[0x0863] = c.b863;
    st.ram[0x0B01] = c.gate;
    st.ram[0x08DB] = c.b8db;
    Put16(st.ram, 0x089E, c.counter);
    RunResult r = RunNative(0, bank_00_C5A4_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ((uint8_t)r.a, 0x80);
    uint16_t xi = (uint16_t)((c.b19 & 0x1F) & 3);
    EXPECT_EQ(r.ram[0x0800], Rom00((uint16_t)((c.counted ? 0xBB86 : 0xBB8E) + xi))) << +c.b19;
    EXPECT_EQ(r.ram[0x0323], c.posts_c717 ? 0x5D : 0x77) << +c.b19;
    EXPECT_EQ(r.ram[0x00D0], 0x00) << +c.b19;  // $C720's A, stored there
    EXPECT_EQ(r.ram[0x088C], (xi & 1) ? 0 : 1);
    EXPECT_EQ(r.ram[0x0A18], 0x00);  // bit 7 cleared
    // Bit 0 ORed in and the other bits kept, but for bits 1 and 2, which
    // $C68F sets on the uncounted way.
    const uint8_t kept = c.counted ? 0xFF : 0xF9;
    EXPECT_EQ(r.ram[0x08DB] & kept, (c.b8db | 0x01) & kept) << +c.b19;
    EXPECT_EQ(r.ram[0x0B53], c.counted ? 0xF3 : 0xE5);  // $C68F writes $E5 after
    if (c.counted) {
      EXPECT_EQ(r.ram[0x0A1B], c.b1b | 0xA0 | 0x20);
      EXPECT_EQ(r.ram[0x0863] & 0x60, 0x20);
      EXPECT_EQ(r.ram[0x0863], c.b863 | 0x20);
    } else {
      EXPECT_EQ(r.ram[0x0A1B], ((c.b1b | 0xA0) & ~0x20) | 0x40);
      EXPECT_EQ(r.ram[0x0863] & 0x60, 0x40);
      EXPECT_EQ(r.ram[0x0863], (c.b863 & ~0x20) | 0x40);
    }
    EXPECT_EQ(r.d, 0x0A00);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The full turn's callees on page $0900: $C720 reads the list through $09D2
// for an index of 12 or more, $C80D the amounts through $09D0, and $C7A8
// adds to $09DD. With the counter left above 0, bit 5 is set in $0863 and
// $1B; counted out, bit 6 is set and bit 5 alone cleared.
TEST_F(RangeC000, RecordTurnCallsItsCalleesOnPageNine) {
  struct Case {
    uint16_t counter;
    bool counted;
    uint8_t b18 = 0x81;
  } cases[] = {{0x3000, true}, {0x0000, false}, {0x3000, true, 0xFF}, {0x0000, false, 0xBF}};
  for (const Case &c : cases) {
    GuestState st = RecordState(0x21, c.b18, 0x0E, 0x02, 0x01);
    st.ram[0x0863] = 0x01;
    st.ram[0x1004] = 0x5A;  // index ((14 << 1) AND $3C) - $18 of the list
    st.ram[0x110E] = 0x05;  // the amount at Y = 14
    Put16(st.ram, 0x089E, c.counter);
    RunResult r = RunNative(0, bank_00_C5A4_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.counter;
    EXPECT_EQ(r.ram[0x0324], 0x5A) << c.counter;
    EXPECT_EQ(r.ram[0x0326] & 0x20, 0x20) << c.counter;
    EXPECT_EQ(r.ram[0x089F], c.counted ? 0x2B : 0x00) << c.counter;
    EXPECT_EQ(r.ram[0x09DD], c.counted ? 0x05 : r.ram[0x00D7]) << c.counter;
    EXPECT_EQ(r.ram[0x09DE], 0x00) << c.counter;
    if (c.counted) {
      EXPECT_EQ(r.ram[0x00D7], 0x05) << c.counter;
      EXPECT_EQ(r.ram[0x0863], 0x21) << c.counter;
      EXPECT_EQ(r.ram[0x0A1B], 0xA1) << c.counter;
    } else {
      EXPECT_EQ(r.ram[0x0863], 0x41) << c.counter;
      EXPECT_EQ(r.ram[0x0A1B], 0xC1) << c.counter;
    }
    EXPECT_EQ(r.ram[0x0A18], c.b18 & 0x7F) << c.counter;  // bit 7 alone cleared
    EXPECT_EQ(r.d, 0x0A00) << c.counter;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---- Step of the record at $0800 ----

// Interpreted callees the step reached, with the M and X flags they were
// entered with.
struct Visit {
  uint32_t pc;
  uint8_t m, x;
};
std::vector<Visit> s_visits;
int NoteVisit(CpuState *cpu, uint32_t pc) {
  s_visits.push_back({pc & 0xFFFF, cpu->m_flag, cpu->x_flag});
  return 0;
}

TEST_F(RangeC000, RecordStepRunsTheUpdateItsSelectorAndStateChoose) {
  // $CF51 ran: a negative state clears bits 1-7 of $0878 ($FF -> $01).
  // $CFDA ran: $087C = $8C (with $0B63 set and $087C clear before).
  struct Case {
    const char *what;
    uint8_t gate, state, skip, selector;
    uint16_t pad;
    bool routines;
    uint8_t e876, e85c, eee, e878, e87c;
    uint8_t b876 = 0x42;  // $0876 but for bits 7 and 0 ($81 for state $81)
  } cases[] = {
      {"gate", 0x01, 0x90, 0, 1, 0, false, 0x42, 0x33, 0x55, 0xFF, 0x00},
      {"state zero", 0x00, 0x00, 0, 1, 0, false, 0x42, 0x33, 0x55, 0xFF, 0x00},
      {"$A1, selector 1, Down", 0x00, 0xA1, 0, 1, 0x0400, true, 0xC3, 0x00, 0x55, 0x01, 0x00},
      {"$A1, selector 1, Right", 0x00, 0xA1, 0, 1, 0x0100, true, 0xC3, 0x00, 0x55, 0x01, 0x00},
      {"$81, selector 1, nothing", 0x00, 0x81, 0, 1, 0x8000, true, 0x42, 0x33, 0x00, 0x01, 0x00},
      // Down, Left and Right alone keep $08EE.
      {"$A1, selector 1, Left", 0x00, 0xA1, 0, 1, 0x0200, true, 0xC3, 0x00, 0x55, 0x01, 0x00},
      {"$81, selector 1, Y, Select, Start and Up", 0x00, 0x81, 0, 1, 0x7800, true, 0x42, 0x33, 0x00, 0x01, 0x00},
      {"$A7, selector 2", 0x00, 0xA7, 0, 2, 0, true, 0x42, 0x33, 0x55, 0xFF, 0x00},
      {"$A8, selector 0", 0x00, 0xA8, 0, 0, 0, true, 0x42, 0x33, 0x55, 0xFF, 0x8C},
      {"pad part skipped", 0x00, 0xA8, 1, 0, 0x1234, true, 0x42, 0x33, 0x55, 0xFF, 0x00},
      // $A1 sets bits 7 and 0 of $0876 alone, $81 clears them alone.
      {"$A1 over a clear $0876", 0x00, 0xA1, 0, 1, 0x0400, true, 0x81, 0x00, 0x55, 0x01, 0x00, 0x00},
      {"$81 beside bits 2-5 of $0876", 0x00, 0x81, 0, 1, 0x8000, true, 0x3C, 0x33, 0x00, 0x01, 0x00, 0x3C},
  };
  // $D050, interpreter A's entry, runs natively and is told by its effect on
  // the request byte $0800 (its stream, in bank $00 with zero work RAM,
  // ends at its first byte); interpreter C at $DA15 runs natively too, told
  // by its stream pointer $085E (state $33 without a wait: the command at
  // $00:0000, a wait, leaves it at $0001; a state the update cleared leaves
  // it idle); $DC9A, $DCB3, $DD98 and $DE27 run natively as well (nothing
  // to do here), so the interpreter reaches none of the five.
  const std::vector<uint32_t> routines = {};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x00;
    st.d = 0x0123;
    st.c = 1;
    st.v = 1;
    st.ram[0x5B] = c.gate;
    st.ram[0x0800] = c.state;
    st.ram[0x080F] = c.skip;
    st.ram[0x0001] = c.selector;
    Put16(st.ram, 0x0090, c.pad);
    Put16(st.ram, 0x08E0, 0x7777);
    st.ram[0x0876] = c.b876 | (c.state == 0x81 ? 0x81 : 0);
    st.ram[0x085C] = 0x33;
    st.ram[0x08EE] = 0x55;
    st.ram[0x0878] = 0xFF;
    st.ram[0x0B63] = 0x01;
    Enter(st);
    s_visits.clear();
    for (uint32_t pc : {0xDA15, 0xDC9A, 0xDCB3, 0xDD98, 0xDE27}) interp_bridge_add_pre_opcode_hook(pc, NoteVisit);
    uint32_t res = Call(fn_00_CD65_M1X0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    EXPECT_EQ(res, 0u) << c.what;
    std::vector<uint32_t> calls;
    for (const Visit &v : s_visits) calls.push_back(v.pc);
    EXPECT_EQ(calls, c.routines ? routines : std::vector<uint32_t>{}) << c.what;
    EXPECT_EQ(g_ram[0x085E] | g_ram[0x085F] << 8, c.routines && !c.skip && c.e85c ? 0x0001 : 0x0000)
        << c.what;
    // A request ($80 and above) is stored back without bit 7; with the pad
    // part skipped $080F is non-zero, so $D050 returns at once.
    const bool started = c.routines && !c.skip && (c.state & 0x80);
    EXPECT_EQ(g_ram[0x0800], started ? (c.state & 0x7F) : c.state) << c.what;
    EXPECT_EQ(g_ram[0x0876], c.e876) << c.what;
    EXPECT_EQ(g_ram[0x085C], c.e85c) << c.what;
    EXPECT_EQ(g_ram[0x08EE], c.eee) << c.what;
    // A started stream keeps only bits 0 and 2 of $0878.
    EXPECT_EQ(g_ram[0x0878], started ? (c.e878 & 0x05) : c.e878) << c.what;
    EXPECT_EQ(g_ram[0x087C], c.e87c) << c.what;
    EXPECT_EQ(g_ram[0x08E0] | g_ram[0x08E1] << 8, c.routines && !c.skip ? c.pad : 0x7777) << c.what;
    EXPECT_EQ(g_cpu.D, c.routines ? 0x0800 : 0x0123) << c.what;
    EXPECT_EQ(g_cpu.c_flag, 1) << c.what;  // P comes back (PLP)
    EXPECT_EQ(g_cpu.v_flag, 1) << c.what;
    EXPECT_EQ(g_cpu.m_flag, 1) << c.what;
    EXPECT_EQ(g_cpu.x_flag, 0) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    Shutdown();
  }
}

TEST_F(RangeC000, ActionFlagsFollowNewlyPressedButtons) {
  struct Case {
    const char *what;
    uint16_t last, now, mask;
    uint8_t flag_in, flag_out;
  } cases[] = {
      {"newly pressed", 0x0000, 0x0080, 0x00C0, 0x00, 0x80},
      {"held in both: kept", 0x0080, 0x0080, 0x00C0, 0x80, 0x80},
      {"held in both, flag off stays off", 0x0080, 0x0080, 0x00C0, 0x00, 0x00},
      {"released: cleared", 0x0000, 0x0000, 0x00C0, 0x80, 0x00},
      {"mask 0", 0xFFFF, 0xFFFF, 0x0000, 0x80, 0x00},
      {"another button", 0x0000, 0x0100, 0x00C0, 0x80, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = 0;
    st.xf = 1;
    st.d = 0x0800;
    Put16(st.ram, 0x08E0, c.last);
    Put16(st.ram, 0x0090, c.now);
    for (int k = 0; k < 4; ++k) {
      Put16(st.ram, 0x08E2 + 2 * k, c.mask);
      st.ram[0x08EA + k] = c.flag_in;
    }
    RunResult r = RunNative(0, fn_00_CDCF_M0X1, st);
    EXPECT_EQ(r.result, 0u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.ram[0x08EA + k], c.flag_out) << c.what << " " << k;
    EXPECT_EQ(r.ram[0x08E0] | r.ram[0x08E1] << 8, c.last);  // stored by the step, not here
  }
}

// The state update on a record at $0800 that is zero but for the bytes a
// case sets; expectations list bytes after the run (all other bytes of the
// record page and $0090-$00A3 unchanged).
struct Cell {
  uint16_t addr;
  uint8_t value;
};
struct UpdateCase {
  const char *what;
  RecompFn fn;
  std::vector<Cell> set, expect;
};

void RunUpdateCases(const std::vector<UpdateCase> &cases) {
  for (const UpdateCase &c : cases) {
    GuestState st;
    st.ram.assign(sizeof(g_ram), 0);
    st.m = 1;
    st.xf = 1;
    st.d = 0x0800;
    for (const Cell &k : c.set) st.ram[k.addr] = k.value;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    std::vector<uint8_t> want = st.ram;
    for (const Cell &k : c.expect) want[k.addr] = k.value;
    for (uint32_t a : {0x0800u, 0x0090u, 0x0B00u})
      for (uint32_t i = a; i < a + 0x100; ++i)
        EXPECT_EQ(r.ram[i], want[i]) << c.what << ": $" << std::hex << i;
    EXPECT_EQ(r.d, 0x0800) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.xf, 1) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

TEST_F(RangeC000, StateUpdateFirstBranch) {
  const RecompFn f = fn_00_CF51_M1X1;
  RunUpdateCases({
      {"state $81 clears $78's bits 1-7 and goes on", f,
       {{0x0800, 0x81}, {0x0878, 0xFF}, {0x0876, 0x80}, {0x0872, 1}, {0x0095, 0x80}},
       {{0x0878, 0x01}, {0x0873, 0x01}, {0x0874, 0x80}, {0x0095, 0x00}}},
      {"another negative state returns", f,
       {{0x0800, 0x90}, {0x0878, 0xFF}, {0x0876, 0x80}, {0x0872, 1}, {0x0095, 0x80}},
       {{0x0878, 0x01}}},
      {"two of the six bytes negative", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0872, 1}, {0x0873, 5}, {0x0099, 0x81}, {0x009F, 0xC0}, {0x0874, 0x11}},
       {{0x0873, 0x06}, {0x0874, 0x80}, {0x0099, 0x01}, {0x009F, 0x40}}},
      {"none of the six negative", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0872, 1}, {0x0874, 0x11}, {0x0095, 0x7F}},
       {{0x0874, 0x00}}},
      {"$0BA4 other than 2: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 3}, {0x08ED, 1}, {0x0B63, 1}},
       {}},
      {"state $30 with $2C = $43 reads $2C as the state", f,
       {{0x0800, 0x30}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08ED, 1}, {0x0B63, 1}, {0x082C, 0x43}, {0x0821, 9}},
       {{0x0820, 0x81}, {0x0821, 0x00}, {0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
      {"state $30 with $2C = $31: only the tail", f,
       {{0x0800, 0x30}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08ED, 1}, {0x0B63, 1}, {0x082C, 0x31}, {0x0821, 9}},
       {{0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
      {"state $30 with $2C = 0", f,
       {{0x0800, 0x30}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08ED, 1}, {0x0B63, 1}, {0x0821, 9}},
       {{0x0892, 0x00}, {0x0895, 0x06}, {0x0820, 0x82}, {0x0821, 0x00}, {0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
      {"state $31 with $2C = 0", f,
       {{0x0800, 0x31}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08ED, 1}, {0x0B63, 1}, {0x0821, 9}, {0x0895, 0x44}},
       {{0x0892, 0x06}, {0x0895, 0x00}, {0x0820, 0x81}, {0x0821, 0x00}, {0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
      {"bit 6 of $76 clear beside bits 1-5, bit 3 set: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0xBE}, {0x0BA4, 2}, {0x0091, 0x08}},
       {}},
      {"bit 6 of $76, Y zero, bit 3 clear beside bits 1, 2 and 4-6: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0xC0}, {0x0BA4, 2}, {0x0091, 0x76}},
       {}},
      {"bit 6 of $76, Y nonzero, bit 3 set: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0xC0}, {0x0BA4, 2}, {0x0875, 0x03}, {0x0091, 0x08}},
       {}},
      {"bit 6 of $76, Y nonzero, bit 3 clear beside bits 1, 2 and 4-6: $75 = (Y ^ 1) | $80", f,
       {{0x0800, 0x10}, {0x0876, 0xC0}, {0x0BA4, 2}, {0x0875, 0x03}, {0x0091, 0x76}},
       {{0x0875, 0x82}}},
      {"bit 6 of $76, Y nonzero, bit 3 clear: $75 = (Y ^ 1) | $80", f,
       {{0x0800, 0x10}, {0x0876, 0xC0}, {0x0BA4, 2}, {0x0875, 0x03}, {0x0091, 0x01}},
       {{0x0875, 0x82}}},
      {"$70 of 3: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x83}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      // Bits 0-6 of $70 all count: each alone is 3 or more as well.
      {"$70 of 4: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x84}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      {"$70 of 8: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x08}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      {"$70 of $10: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x90}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      {"$70 of $20: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x20}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      {"$70 of $40: the masks only", f,
       {{0x0800, 0x10}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0xC0}},
       {{0x0807, 0x04}, {0x0808, 0x0B}}},
      {"$70 of 3 with state 3: the masks 1 and $0A", f,
       {{0x0800, 0x03}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x83}},
       {{0x0807, 0x01}, {0x0808, 0x0A}}},
      {"$70 of 3 with a state below 3: the masks 2 and 9", f,
       {{0x0800, 0x01}, {0x0876, 0x80}, {0x0BA4, 2}, {0x0870, 0x83}},
       {{0x0807, 0x02}, {0x0808, 0x09}}},
      {"$EC with $78 = 3: state $30 becomes $C2", f,
       {{0x0800, 0x30}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08EC, 1}, {0x0878, 3}},
       {{0x0800, 0xC2}, {0x08EC, 0x00}}},
      {"$EC with $78 = 3: another state becomes $C3", f,
       {{0x0800, 0x12}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08EC, 1}, {0x0878, 3}},
       {{0x0800, 0xC3}, {0x08EC, 0x00}}},
      {"$EC with $78 = 3 but $0831 set: nothing", f,
       {{0x0800, 0x12}, {0x0876, 0x80}, {0x0BA4, 2}, {0x08EC, 1}, {0x0878, 3}, {0x0831, 1}},
       {}},
  });
}

TEST_F(RangeC000, StateUpdateSecondBranchAndItsTail) {
  const RecompFn f = fn_00_CF51_M1X1;
  RunUpdateCases({
      {"only the tail's writes", f,
       {{0x0800, 0x10}, {0x08ED, 1}, {0x0B63, 1}},
       {{0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
      {"bit 3 alone with Y zero: $75 = $81", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0091, 0x08}},
       {{0x0875, 0x81}}},
      {"no button with Y zero: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0091, 0x00}},
       {}},
      {"bit 0 of $76 alone, Y zero: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0x01}, {0x0091, 0x08}},
       {}},
      {"$EA, bit 3 clear: $AB", f,
       {{0x0800, 0x10}, {0x08EA, 1}, {0x0091, 0x01}},
       {{0x0800, 0xAB}, {0x08EA, 0x00}}},
      {"$EA, bit 3 set: $A9", f,
       {{0x0800, 0x10}, {0x08EA, 1}, {0x0091, 0x08}},
       {{0x0800, 0xA9}, {0x08EA, 0x00}}},
      {"$EA, bits 1 and 6 without bit 3: $AB", f,
       {{0x0800, 0x10}, {0x08EA, 1}, {0x0091, 0x42}},
       {{0x0800, 0xAB}, {0x08EA, 0x00}}},
      // Bit 1 of $76 alone of its bits 1-6 skips the action flags.
      {"bit 1 of $76 with $EA, Y zero: the buttons, $EA kept", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x08EA, 1}, {0x0091, 0x08}},
       {{0x0875, 0x81}}},
      {"bits 2-6 of $76 without bit 1, $EA, bit 3 set: $A9", f,
       {{0x0800, 0x10}, {0x0876, 0x7C}, {0x08EA, 1}, {0x0091, 0x08}},
       {{0x0800, 0xA9}, {0x08EA, 0x00}}},
      {"Y nonzero, $EC, bit 3 clear: $B1", f,
       {{0x0800, 0x10}, {0x0875, 0x03}, {0x0878, 1}, {0x08EC, 1}, {0x0091, 0x01}},
       {{0x0800, 0xB1}, {0x08EC, 0x00}}},
      {"Y nonzero, bits 2-6 of $76 without bit 1, $EA, bit 3 set: $A9", f,
       {{0x0800, 0x10}, {0x0875, 0x03}, {0x0876, 0x7C}, {0x08EA, 1}, {0x0091, 0x08}},
       {{0x0800, 0xA9}, {0x08EA, 0x00}}},
      {"Y nonzero, $EA, bits 1 and 6 without bit 3: $AB", f,
       {{0x0800, 0x10}, {0x0875, 0x03}, {0x08EA, 1}, {0x0091, 0x42}},
       {{0x0800, 0xAB}, {0x08EA, 0x00}}},
      {"Y nonzero, bit 3 clear: $75 = (Y ^ 1) | $80", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0875, 0x03}, {0x0091, 0x00}},
       {{0x0875, 0x82}}},
      {"Y nonzero, bit 3 set: nothing", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0875, 0x03}, {0x0091, 0x08}},
       {}},
      {"bits 0 and 2: code $83 wins, $75 kept", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0875, 0x03}, {0x0091, 0x05}, {0x0870, 0x44}},
       {{0x0800, 0x83}, {0x08EE, 0x83}, {0x0870, 0x00}}},
      {"bit 2: code $84 clears $75", f,
       {{0x0800, 0x10}, {0x0876, 0x02}, {0x0875, 0x03}, {0x0091, 0x04}},
       {{0x0800, 0x84}, {0x08EE, 0x84}, {0x0875, 0x00}}},
      {"$EC, bit 3 clear, $0830 set: $EC cleared only", f,
       {{0x0800, 0x10}, {0x0875, 0x01}, {0x0878, 1}, {0x08EC, 1}, {0x0830, 1}},
       {{0x08EC, 0x00}}},
      {"$EC, bit 3 set, $0831 clear: $B0, then the tail", f,
       {{0x0800, 0x10}, {0x0875, 0x01}, {0x0878, 1}, {0x08EC, 1}, {0x0091, 0x08}, {0x0B63, 1}},
       {{0x08EC, 0x00}, {0x0800, 0xB0}, {0x087C, 0x8C}, {0x0810, 0x81}}},
      {"$EA, bit 3 clear: $AB", f,
       {{0x0800, 0x10}, {0x08EA, 1}, {0x08E8, 1}},
       {{0x08EA, 0x00}, {0x0800, 0xAB}}},
      {"$EB, bit 3 set: $A8", f,
       {{0x0800, 0x10}, {0x08EB, 1}, {0x0091, 0x08}, {0x08E9, 1}},
       {{0x08EB, 0x00}, {0x0800, 0xA8}}},
      {"entry $CFDA with $7C set: nothing", bank_00_CFDA_M1X1,
       {{0x087C, 1}, {0x0B63, 1}},
       {}},
      {"entry $CFDA with $0B63 zero: nothing", bank_00_CFDA_M1X1,
       {{0x0B63, 0}},
       {}},
      {"entry $CFDA", bank_00_CFDA_M1X1,
       {{0x0B63, 1}, {0x08ED, 5}},
       {{0x087C, 0x8C}, {0x0810, 0x81}, {0x08ED, 0x00}}},
  });
}

// ---- Counter clamps and slot filters ----

TEST_F(RangeC000, CounterClampsAtZeroUnlessGated) {
  struct Case {
    RecompFn fn;
    uint16_t counter;  // $089E or $099E
    uint8_t gate, amount;
    uint16_t expect;
    uint8_t z, c;
  } cases[] = {
      {fn_00_C80D_M1X0, 0x089E, 0x00, 0x30, 0x0012, 1, 1},  // equal: high 0, low kept
      {fn_00_C80D_M1X0, 0x089E, 0x00, 0x31, 0x0000, 1, 0},  // larger: both 0
      {fn_00_C80D_M1X0, 0x089E, 0x00, 0x00, 0x3012, 0, 1},  // 0 is still recorded
      {fn_00_C80D_M1X0, 0x089E, 0x07, 0x10, 0x3012, 0, 0},  // gated
      {fn_00_C828_M1X0, 0x099E, 0x00, 0x31, 0x0000, 1, 0},
      {fn_00_C828_M1X0, 0x099E, 0x00, 0x10, 0x2012, 0, 1},
      {fn_00_C828_M1X0, 0x099E, 0x80, 0x10, 0x3012, 0, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.y = 0x0005;
    Put16(st.ram, 0xD0, 0x1000);
    st.ram[0x1005] = c.amount;
    st.ram[0x0B01] = c.gate;
    Put16(st.ram, c.counter, 0x3012);
    st.ram[0x00D7] = 0xAA;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ(r.ram[c.counter] | r.ram[c.counter + 1] << 8, c.expect) << std::hex << c.counter << " " << +c.amount;
    EXPECT_EQ(r.z, c.z) << +c.amount;
    if (c.gate) {
      EXPECT_EQ((uint8_t)r.a, c.gate);
    } else {
      EXPECT_EQ(r.c, c.c) << +c.amount;
    }
    EXPECT_EQ(r.ram[0x00D7], c.fn == fn_00_C80D_M1X0 && !c.gate ? c.amount : 0xAA);
  }
}

TEST_F(RangeC000, SlotFiltersPassSelectedSlotsThroughTheMaskOfA) {
  struct Case {
    RecompFn fn;
    uint8_t a, mask;
    uint8_t slots[4];
    uint8_t e_a;
    uint16_t e_x;
    uint8_t e_slots[4];
    uint8_t e_d0;
  } cases[] = {
      // Nothing selected: all four become 0.
      {bank_00_C83E_M1X0, 0x06, 0x00, {0x81, 0x82, 0x83, 0x84}, 0x00, 3, {0, 0, 0, 0}, 0x00},
      {fn_00_C868_M1X0, 0x06, 0xF0, {0x81, 0x82, 0x83, 0x84}, 0x00, 3, {0, 0, 0, 0}, 0x0F},
      // Bit 7 clear passes as it was.
      {bank_00_C83E_M1X0, 0x06, 0x0F, {0x00, 0x7F, 0x00, 0x00}, 0x7F, 1, {0x00, 0x7F, 0x00, 0x00}, 0x00},
      {fn_00_C868_M1X0, 0x0F, 0x0F, {0x00, 0x00, 0x45, 0x00}, 0x45, 2, {0x00, 0x00, 0x45, 0x00}, 0x00},
      // $C83E: a shared bit with A AND 6 returns $A0 at slot 1.
      {bank_00_C83E_M1X0, 0x02, 0x0F, {0x84, 0x86, 0x11, 0x22}, 0xA0, 1, {0x04, 0x86, 0x11, 0x22}, 0x03},
      // $C868: the low nibble within A's returns the byte AND $A0.
      {fn_00_C868_M1X0, 0x03, 0x0F, {0x00, 0xE3, 0x11, 0x22}, 0xA0, 1, {0x00, 0xE3, 0x11, 0x22}, 0x03},
      // $C868 otherwise: byte AND ~A's nibble AND $2F.
      {fn_00_C868_M1X0, 0x01, 0x0F, {0xF7, 0x00, 0x00, 0x00}, 0x26, 0, {0x26, 0x00, 0x00, 0x00}, 0x00},
      // $C83E with no shared bit: the slot keeps its bits 1-2 alone.
      {bank_00_C83E_M1X0, 0x00, 0x0F, {0x87, 0x00, 0x00, 0x00}, 0x06, 0, {0x06, 0x00, 0x00, 0x00}, 0x00},
      {bank_00_C83E_M1X0, 0x00, 0x0F, {0xFF, 0x00, 0x00, 0x00}, 0x06, 0, {0x06, 0x00, 0x00, 0x00}, 0x00},
      // $C868 takes A's low nibble alone for its mask: $7F clears bits 0-3.
      {fn_00_C868_M1X0, 0x7F, 0x0F, {0xF1, 0x00, 0x00, 0x00}, 0xA0, 0, {0xF1, 0x00, 0x00, 0x00}, 0x07},
      {fn_00_C868_M1X0, 0xF8, 0x0F, {0x88, 0x00, 0x00, 0x00}, 0x80, 0, {0x88, 0x00, 0x00, 0x00}, 0x07},
      // With A's nibble 0 every bit of the slot's low nibble keeps it, and
      // bit 4 beside a clear nibble reaches the early return's $A0 mask alone.
      {fn_00_C868_M1X0, 0x00, 0x0F, {0x88, 0x00, 0x00, 0x00}, 0x08, 0, {0x08, 0x00, 0x00, 0x00}, 0x00},
      {fn_00_C868_M1X0, 0x00, 0x0F, {0x82, 0x00, 0x00, 0x00}, 0x02, 0, {0x02, 0x00, 0x00, 0x00}, 0x00},
      {fn_00_C868_M1X0, 0x00, 0x0F, {0x90, 0x00, 0x00, 0x00}, 0x80, 0, {0x90, 0x00, 0x00, 0x00}, 0x07},
      // Four slots, four shifts of the mask, whatever its high bits hold.
      {bank_00_C83E_M1X0, 0x06, 0xF0, {0x81, 0x82, 0x83, 0x84}, 0x00, 3, {0, 0, 0, 0}, 0x0F},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0100;  // the slots move with D
    st.a = c.a;
    st.x = (uint16_t)(c.slots[0] | c.slots[1] << 8);
    st.y = (uint16_t)(c.slots[2] | c.slots[3] << 8);
    st.ram[0x1D0] = c.mask;
    st.ram[0x1D7] = 0x5A;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ((uint8_t)r.a, c.e_a) << +c.a << " " << +c.mask;
    EXPECT_EQ(r.x, c.e_x) << +c.a << " " << +c.mask;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.ram[0x1D3 + k], c.e_slots[k]) << k << " " << +c.a;
    EXPECT_EQ(r.ram[0x1D0], c.e_d0) << +c.a;
    // The derived mask: A AND $06 ($C83E), (A AND $0F) XOR $FF ($C868).
    EXPECT_EQ(r.ram[0x1D1], c.fn == fn_00_C868_M1X0 ? (uint8_t)((c.a & 0x0F) ^ 0xFF) : (uint8_t)(c.a & 0x06)) << +c.a;
    EXPECT_EQ(r.ram[0xD3], 0);  // nothing at D = 0
    EXPECT_EQ(r.ram[0x1D7], 0x5A) << +c.a;  // the byte after the four slots
  }
}

// ---- Record look-up and the VRAM transfer set-up of the $0900 page ----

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
    GuestState st = PlainState();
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

// The state $CB50 and $CB63 both run on: DB = 0, the record bank $7F in
// $0990, the words at $0991 and $0981 and the two words of bank $7F they
// lead to.
GuestState SpriteRecordState() {
  GuestState st = PlainState();
  st.db = 0x00;
  st.ram[0x0990] = 0x7F;
  Put16(st.ram, 0x0991, 0x0010);
  Put16(st.ram, 0x0981, 0x1000);
  Put16(st.ram, 0x18016, 0x0100);
  Put16(st.ram, 0x11100, 0x1200);
  return st;
}

// $CB63 holds $0988 at $0180 for the look-up and restores it through the
// record bank; the request bits go through the caller's bank first.
TEST_F(RangeC000, HeldWordReturnsThroughTheRecordBank) {
  GuestState st = SpriteRecordState();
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

// $CB50: the sprite stream of the record, then $0047 = $80 and bit 7 alone
// cleared in $0980, both through the record bank.
TEST_F(RangeC000, SpriteStreamRequestsTheOamUpload) {
  GuestState st = SpriteRecordState();
  st.ram[0x10980] = 0xFF;
  st.ram[0x10047] = 0x00;
  st.ram[0x09F9] = 0x55;
  RunResult r = RunNative(0, fn_00_CB50_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x10047], 0x80);
  EXPECT_EQ(r.ram[0x10980], 0x7F);
  EXPECT_EQ(r.ram[0x09F9], 0x01);  // $F803 ran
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
  } cases[] = {{{0, 0, 0}}, {{1, 0, 255}}, {{2, 3, 1}}, {{1, 0, 0}}, {{2, 3, 0}}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x00;
    st.c = 1;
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
    // The carry of the last programmed channel's doubling of its entry
    // number less one (clear), which the far call keeps.
    if (c.k[0] | c.k[1] | c.k[2]) {
      EXPECT_EQ(g_cpu.c_flag, 0) << +c.k[0] << +c.k[1] << +c.k[2];
    }
    EXPECT_EQ(g_cpu.X, 0x2468);
    EXPECT_EQ(g_cpu.D, 0x0900);
    EXPECT_EQ(g_cpu.m_flag, 1);
    EXPECT_EQ(g_cpu.x_flag, 0);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// Entered on its own (with $0988 as $CB8A sets it), the set-up ends
// clearing bit 7 of $0980 and no other bit.
TEST_F(RangeC000, TransferSetUpClearsBitSevenOfItsFlagAlone) {
  for (uint8_t flag : {0xFF, 0x84, 0x7B}) {
    GuestState st = PlainState();
    st.db = 0x00;
    st.ram[0x0990] = 0x00;
    Put16(st.ram, 0x0991, 0x8000);
    Put16(st.ram, 0x0981, 0x1000);
    Put16(st.ram, 0x0006, 0x0100);  // offset: pointer at $1100
    Put16(st.ram, 0x1100, 0x1200);  // the record, no channel named
    Put16(st.ram, 0x0988, 0x0180);
    st.ram[0x0980] = flag;
    RunResult r = RunNative(0, fn_00_CA91_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +flag;
    EXPECT_EQ(r.ram[0x0980], flag & 0x7F) << +flag;
    EXPECT_EQ(r.ram[0x0F80] | r.ram[0x0F88] | r.ram[0x0F90], 0) << +flag;
  }
}

// ---- OAM transfer set-up ----

TEST_F(RangeC000, OamTransferSetUpWritesChannelThreeOnly) {
  GuestState st = PlainState();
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
    uint8_t carry = 0, before = 0;  // C at entry; the byte at P - 1
  } cases[] = {
      {0x05, 0x00, 0, 0x0040, 0x0000, 0x00BB, 0x0200},
      {0x05, 0x00, 1, 0x0040, 0x0000, 0x00C5, 0x0200},
      {0x7E, 0x00, 0, 0x0040, 0x0000, 0x0042, 0x0200},  // every bit of a positive offset
      // -16 mirrored: -(-16 + $70) = $FFA0.
      {0xF0, 0x00, 1, 0x0040, 0x0000, (uint16_t)(0x0100 - (0xFFA0 + 0x0040)), 0x0200},
      {0xF0, 0x00, 0, 0x0040, 0x0000, (uint16_t)(0x0100 - (0xFFF0 + 0x0040)), 0x0200},
      // The second offset is sign-extended and never mirrored.
      {0x00, 0x80, 1, 0x0000, 0x0010, 0x0100, (uint16_t)(0x0200 - (0xFF80 + 0x0010))},
      {0x00, 0x7F, 0, 0x0000, 0x0010, 0x0100, (uint16_t)(0x0200 - (0x007F + 0x0010))},
      // The carry a caller leaves is cleared before the base is added, and the
      // byte before the pair (the low byte of the word read) is masked off.
      {0x05, 0x00, 0, 0x0040, 0x0000, 0x00BB, 0x0200, 1, 0xFF},
      {0x05, 0x03, 1, 0x0040, 0x0000, 0x00C5, 0x01FD, 1, 0x01},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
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
    st.ram[0x11FF] = c.before;
    st.c = c.carry;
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
    // C from the subtraction from $0200: set unless the second sum is above it.
    const uint16_t sum2 = (uint16_t)(0x0200 - c.r712);
    EXPECT_EQ(r.c, sum2 <= 0x0200 ? 1 : 0) << +c.second;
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
      // Bits 0-6 of the request are the direction, all kept.
      {"fade out by direction $7D", 0xFD, 0x07, 0x0F, 0x03, 0x04, 0x7D, 0x07, 0x0F, 0x0F},
      {"fading in, not yet", 0x01, 0x03, 0x05, 0x03, 0x04, 0x01, 0x02, 0x05, 0x01},
      {"fading in, next level", 0x01, 0x01, 0x05, 0x03, 0x04, 0x01, 0x03, 0x86, 0x03},
      {"fading in, last level", 0x01, 0x01, 0x0E, 0x03, 0x04, 0x00, 0x03, 0x8F, 0x03},
      {"fading out, next level", 0x02, 0x01, 0x05, 0x03, 0x04, 0x02, 0x04, 0x84, 0x04},
      {"fading out from level 1", 0x02, 0x01, 0x01, 0x03, 0x04, 0x00, 0x04, 0x80, 0x04},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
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
  GuestState st = PlainState();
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
  GuestState st = PlainState();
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
    GuestState st = PlainState();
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

// ---- The turn over the records at $0800 and $0900 ----

// The gate: nothing to do, a turn start (no pass in that call), a held turn.
TEST_F(RangeC000, TurnGateStartsOrHoldsWithoutAPass) {
  struct Case {
    uint8_t b00, b01;
    bool starts;
  } cases[] = {{0x00, 0x33, false}, {0x85, 0x33, true}, {0xFF, 0x33, true}, {0x05, 0x80, false}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x12;
    st.ram[0x0B00] = c.b00;
    st.ram[0x0B01] = c.b01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x0860] = 0xC0;
    st.ram[0x0960] = 0xC0;
    st.ram[0x093E] = 0x01;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x12) << +c.b00;  // no turn ran: DB is the caller's
    EXPECT_EQ(r.s, kStackTop);
    std::vector<uint8_t> expect = st.ram;
    if (c.starts) {
      expect[0x0B00] = (uint8_t)(c.b00 & 0x7F);  // the request taken, the low bits kept
      expect[0x0B01] = 0x00;
      expect[0x0879] = 0x02;
      expect[0x0860] = 0x00;
      expect[0x0960] = 0x00;
    }
    for (size_t i = 0; i < 0x1F00; ++i) EXPECT_EQ(r.ram[i], expect[i]) << std::hex << +c.b00 << " " << i;
  }
}

// $093E set: the set-up runs through the new DB, then only the 32-byte
// records' pass, which with none pending writes nothing and keeps D.
TEST_F(RangeC000, TurnSetUpThenOnlyTheThreeRecordPass) {
  GuestState st = PlainState();
  st.d = 0x0340;
  st.ram[0x0B00] = 0x01;
  st.ram[0x0990] = 0x80;  // a bank that mirrors low work RAM
  st.ram[0x093E] = 0x01;
  st.ram[0x0860] = 0x81;
  st.ram[0x0900] = 0x5A;
  Put16(st.ram, 0x089E, 0x1234);
  Put16(st.ram, 0x099E, 0x5678);
  st.ram[0x08DB] = 0x07;
  st.ram[0x09DB] = 0x07;
  st.ram[0x0A18] = 0x7F;
  RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.db, 0x80);
  EXPECT_EQ(r.d, 0x0340);
  EXPECT_EQ(r.ram[0x088E] | r.ram[0x088F] << 8, 0x1234);
  EXPECT_EQ(r.ram[0x098E] | r.ram[0x098F] << 8, 0x5678);
  EXPECT_EQ(r.ram[0x08DB], 0);
  EXPECT_EQ(r.ram[0x09DB], 0);
  EXPECT_EQ(r.ram[0x087D], 0x80);
  EXPECT_EQ(r.ram[0x097D], 0x80);
  EXPECT_EQ(r.ram[0x0860], 0x81);  // the record passes did not run
  EXPECT_EQ(r.ram[0x0900], 0x5A);
  EXPECT_EQ(r.ram[0x0A18], 0x7F);
  EXPECT_EQ(r.ram[0x0963], 0x00);
  EXPECT_EQ(r.s, kStackTop);
}

// The first pass over a result byte, a turn under way ($0B00 = 1, the
// records' bank $7E).
TEST_F(RangeC000, FirstPassPostsAndTakesItsIndex) {
  struct Masked {
    uint32_t addr;
    uint8_t mask, want;
  };
  struct Case {
    const char *name;
    uint8_t b860, b968;
    std::vector<Masked> want;
  } cases[] = {
      // Bits 7 and 0 clear, bit 6 set: the pass posts through $C6F9 with
      // A = 2 (its scratch byte $00D0 keeps it) and goes on to the record at
      // $0900 with $0860 unchanged.
      {"posts with two on bit 6",
       0xC0,
       0x00,
       {{0x00D0, 0xFF, 0x02}, {0x0326, 0x40, 0x40}, {0x0860, 0xFF, 0xC0}, {0x0863, 0xFF, 0x00}}},
      // Bit 0 set: the pass posts through $C6F9 with A = 1 and takes its
      // index from $C679 with A = $0C (kept in $00D8, no offset while $087C
      // is zero).
      {"takes its index with twelve",
       0xC1,
       0x01,
       {{0x0863, 0x0F, 0x01}, {0x00D0, 0xFF, 0x01}, {0x00D8, 0xFF, 0x0C}, {0x09DB, 0x01, 0x01}}},
      // A slot byte with bit 7 clear is the result as it stands: $0863
      // takes all of it, $0963 its bit 5 alone (bits 2, 4 and 6 dropped).
      {"keeps bit five alone in $0963", 0x81, 0x74, {{0x0863, 0xFF, 0x74}, {0x0963, 0xFF, 0x20}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GuestState st = PlainState();
    st.ram[0x0B00] = 0x01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x0860] = c.b860;
    st.ram[0x0968] = c.b968;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (const Masked &w : c.want) EXPECT_EQ(r.ram[w.addr] & w.mask, w.want) << std::hex << w.addr;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// A region state where every handler path ends predictably: the long way
// through $C338 on path P ($0967 bit 7), $C828 counting $099F down to 0 on
// paths Q and R, the record of the value at $1200 with a threshold $FF
// above $09DC, the $0900 pass skipped ($0960 bit 7 clear), D = 0.
GuestState HandlerState(uint16_t y, uint8_t counter) {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.y = y;
  st.ram[0x0B70] = 0xA1;
  st.ram[0x0B71] = 0xB2;
  st.ram[0x0B53] = 0xEE;
  st.ram[0x0800] = 0xEE;
  st.ram[0x088C] = 0xEE;
  st.ram[0x09DF] = 0xEE;
  st.ram[0x0967] = 0x80;
  st.ram[0x099D] = counter;
  Put16(st.ram, 0x09D4, 0x1200);
  st.ram[0x09DC] = 0x10;
  st.ram[0x1204] = 0xFF;
  return st;
}

// The opening paths: which counter each entry and path counts in, which
// byte goes to $0B6A and $0B53, the index from Y in direct page $7D, and
// the table the long way takes its value from.
TEST_F(RangeC000, HandlersTakeTheirOpeningPathWithTheIndexFromY) {
  struct Case {
    RecompFn fn;
    const char *name;
    uint8_t p60, b92a, b938;
    uint16_t counter;
    int b53;  // -1: not written
    uint8_t dp7d;
    uint16_t table;
  } cases[] = {
      {bank_00_C246_M1X0, "C246 P", 0x0F, 0x00, 0xFF, 0x0B92, -1, 0x05, 0xBBDA},
      {bank_00_C255_M1X0, "C255 P", 0x01, 0x00, 0x02, 0x0B93, -1, 0x05, 0xBBDA},
      {bank_00_C255_M1X0, "C255 Q", 0x01, 0x00, 0x01, 0x0B93, -1, 0x0D, 0xBBAA},
      {fn_00_C26D_M1X0, "C26D R", 0x01, 0x01, 0x01, 0x0B91, 0x07, 0x05, 0xBBCE},
      {fn_00_C26D_M1X0, "C26D P", 0x01, 0x00, 0x00, 0x0B90, 0x04, 0x05, 0xBBDA},
      {fn_00_C26D_M1X0, "C26D Q", 0x01, 0x00, 0x01, 0x0B90, 0x05, 0x0D, 0xBBAA},
      {fn_00_C26D_M1X0, "C26D Q8", 0x01, 0x00, 0x81, 0x0B90, 0x02, 0x0D, 0xBBAA},
      // Only the low nibble of $60 chooses, on all its bits; its high bits
      // are kept but for bit 7.
      {bank_00_C246_M1X0, "C246 P, high bits of $60", 0xF3, 0x00, 0xFF, 0x0B92, -1, 0x05, 0xBBDA},
      {bank_00_C255_M1X0, "C255 P, bit 6 of $60 and $0938", 0x41, 0x00, 0x40, 0x0B93, -1, 0x05, 0xBBDA},
      {fn_00_C26D_M1X0, "C26D P, bit 6 of $60 and $092A", 0x41, 0x40, 0x00, 0x0B90, 0x04, 0x05, 0xBBDA},
      {fn_00_C26D_M1X0, "C26D Q on bit 2", 0x04, 0x00, 0x04, 0x0B90, 0x05, 0x0D, 0xBBAA},
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0005, 0x02);
    st.ram[0x0060] = c.p60;
    st.ram[0x092A] = c.b92a;
    st.ram[0x0938] = c.b938;
    RunResult r = RunNative(0, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.name;
    for (uint16_t a = 0x0B90; a <= 0x0B93; ++a) EXPECT_EQ(r.ram[a], a == c.counter ? 1 : 0) << c.name << std::hex << a;
    EXPECT_EQ(r.ram[0x0B6A], c.fn == fn_00_C26D_M1X0 ? 0xA1 : 0xB2) << c.name;
    EXPECT_EQ(r.ram[0x0B53], c.b53 < 0 ? 0xEE : c.b53) << c.name;
    EXPECT_EQ(r.ram[0x007D], c.dp7d) << c.name;
    EXPECT_EQ(r.ram[0x0900], Rom00((uint16_t)(c.table + 5))) << c.name;
    EXPECT_EQ(r.ram[0x0B96], c.table == 0xBBDA ? 1 : 0) << c.name;
    for (uint16_t a = 0x0938; a <= 0x093B; ++a) EXPECT_EQ(r.ram[a], 0) << c.name;
    EXPECT_EQ(r.ram[0x0B95], 1) << c.name;  // the index 5 is 4 or more
    EXPECT_EQ(r.ram[0x0B94], 0) << c.name;
    EXPECT_EQ(r.ram[0x098C], 0) << c.name;  // odd index
    EXPECT_EQ(r.ram[0x0063], 0x40) << c.name;          // bit 6 alone
    EXPECT_EQ(r.ram[0x0060], c.p60 & 0x7F) << c.name;  // bit 7 cleared only
    EXPECT_EQ(r.ram[0x09DB] & 0x06, 0x06) << c.name;  // long way, counter reached 3
    EXPECT_EQ(r.ram[0x09DF], 0xEE) << c.name;
    // $08DB clear: both running-sum updates, and D stays at the second page.
    EXPECT_EQ(r.d, 0x0800) << c.name;
    EXPECT_EQ(r.s, kStackTop) << c.name;
  }
}

// The requests of the value store and the amount the opening paths count
// $099F down by. Path P hands $C679 A = 0, path Q A = 0 or (with $0939
// zero) $18, so $C828 subtracts the list byte at the index X (+ $18); the
// short way posts the $BB06 byte for A = 0 through $C6F9, the long way the
// one for A = 3 and $80 into $0325 through $C76D ($087C zero: no offset).
// With direct page $7C zero, $C7B5 adds the A it is handed (0 on path Q,
// $092C on path P) and the list byte at X / 2 to the running sum $092B.
TEST_F(RangeC000, HandlerWaysPostTheirRequestsAndCountDownByTheIndexedListByte) {
  struct Case {
    const char *name;
    RecompFn fn;
    uint8_t p60, b938, b939, b967, b99f;
    uint16_t list_index;  // the byte $C828 subtracts
    bool long_way;
    uint16_t table;  // the value stored at $0900
    uint16_t y = 0x0005;
  } cases[] = {
      {"C255 Q, $0939 set", bank_00_C255_M1X0, 0x01, 0x01, 0x01, 0x00, 0x30, 0x05, false, 0xBBB6},
      {"C255 Q, $0939 zero", bank_00_C255_M1X0, 0x01, 0x01, 0x00, 0x00, 0x30, 0x05 + 0x18, false, 0xBBB6},
      {"C255 Q, counted out", bank_00_C255_M1X0, 0x01, 0x01, 0x01, 0x00, 0x15, 0x05, true, 0xBBAA},
      {"C246 P, short", bank_00_C246_M1X0, 0x00, 0x00, 0x00, 0x00, 0x30, 0x05, false, 0xBB9E},
      {"C246 P, $0967 bit 7", bank_00_C246_M1X0, 0x00, 0x00, 0x00, 0x80, 0x30, 0xFFFF, true, 0xBBDA},
      // Index 1: the request index without bit 3 from X, so the A of
      // $C6F9 (0, or 3 on the long way) alone picks the byte.
      {"C246 P, short, index 1", bank_00_C246_M1X0, 0x00, 0x00, 0x00, 0x00, 0x30, 0x01, false, 0xBB9E, 0x0001},
      {"C246 P, $0967 bit 7, index 1", bank_00_C246_M1X0, 0x00, 0x00, 0x00, 0x80, 0x30, 0xFFFF, true, 0xBBDA,
       0x0001},
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(c.y, 0x02);
    st.ram[0x0060] = c.p60;
    st.ram[0x0938] = c.b938;
    st.ram[0x0939] = c.b939;
    st.ram[0x0967] = c.b967;
    st.ram[0x099F] = c.b99f;
    Put16(st.ram, 0x00D0, 0x1100);  // $C828's list (direct page $D0, D = 0)
    for (int i = 0; i < 0x40; ++i) st.ram[0x1100 + i] = (uint8_t)(0x10 + i);
    Put16(st.ram, 0x00D2, 0x1180);  // $C7B5's list (direct page $D2)
    for (int i = 0; i < 8; ++i) st.ram[0x1180 + i] = (uint8_t)(0x20 + i);
    st.ram[0x092B] = 0x10;
    st.ram[0x092C] = 0x03;
    st.ram[0x092E] = 0xF0;
    RunResult r = RunNative(0, c.fn, st);
    const bool path_p = c.fn == bank_00_C246_M1X0;
    EXPECT_EQ(r.ram[0x092B], 0x10 + (path_p ? 0x03 : 0x00) + 0x20 + (c.y >> 1)) << c.name;
    EXPECT_EQ(r.result, 0u) << c.name;
    uint8_t left = c.list_index == 0xFFFF ? 0 : (uint8_t)(c.b99f - (0x10 + c.list_index));
    if (c.list_index != 0xFFFF && c.b99f < 0x10 + c.list_index) left = 0;
    EXPECT_EQ(r.ram[0x099F], left) << c.name;
    EXPECT_EQ(r.ram[0x0900], Rom00((uint16_t)(c.table + c.y))) << c.name;
    // Index ((X AND $0E) << 1) OR A: for X = 5, $08 on the short way, $0B on
    // the long.
    EXPECT_EQ(r.ram[0x0323], Rom00((uint16_t)(0xBB06 + (((c.y & 0x0E) << 1) | (c.long_way ? 3 : 0))))) << c.name;
    EXPECT_EQ(r.ram[0x0326] & 0x40, 0x40) << c.name;
    if (c.long_way) {
      EXPECT_EQ(r.ram[0x0325], 0x80) << c.name;
      EXPECT_EQ(r.ram[0x0326], 0x50) << c.name;
      EXPECT_EQ(r.ram[0x0063], 0x40) << c.name;
    } else {
      EXPECT_EQ(r.ram[0x0963], 0x20) << c.name;  // bit 5 alone in both
      EXPECT_EQ(r.ram[0x0063], 0x20) << c.name;
    }
    EXPECT_EQ(r.ram[0x0060], c.p60) << c.name;  // bit 7 was clear
    EXPECT_EQ(r.s, kStackTop) << c.name;
  }
}

// The handlers' aliases run the native body with M1X0 (their code read
// with other flags is no routine, so the other states are left to the
// turn routine's alias above).
TEST_F(RangeC000, HandlerAliasesRunTheNativeBodyWithM1X0) {
  ExpectAliasesNativeOnlyIn(HandlerState(0x0002, 0x02),
                            {{bank_00_C246, 1, 0, true}, {bank_00_C255, 1, 0, true}, {fn_00_C26D, 1, 0, true}});
}

// The long way counts an index below 4 in $0B94 by its low byte only, and
// $098C takes 1 - (X AND 1) from bit 0 alone, whatever the other bits hold.
TEST_F(RangeC000, LongWayCountsByTheLowByteOfTheIndex) {
  struct Case {
    uint16_t y;
    uint8_t b94, b95, b98c;
  } cases[] = {{0x0003, 1, 0, 0}, {0x0004, 0, 1, 1}, {0x0103, 1, 0, 0}, {0x00F0, 0, 1, 1}, {0x00F1, 0, 1, 0}};
  for (const Case &c : cases) {
    RunResult r = RunNative(0, bank_00_C246_M1X0, HandlerState(c.y, 0x02));
    EXPECT_EQ(r.ram[0x0B94], c.b94) << std::hex << c.y;
    EXPECT_EQ(r.ram[0x0B95], c.b95) << std::hex << c.y;
    EXPECT_EQ(r.ram[0x098C], c.b98c) << std::hex << c.y;
    EXPECT_EQ(r.ram[0x0900], Rom00((uint16_t)(0xBBDA + c.y))) << std::hex << c.y;
  }
}

// The page $0900 value: the record byte picked by the counter and bits 2-3
// of $0861, plus the value of the first pair whose threshold is above $09DC
// and the quarters of $09DD and $098F, less the record's byte $14; capped at
// $50 unless the subtraction borrows.
TEST_F(RangeC000, LongWayValueIsCappedUnlessItBorrows) {
  struct Case {
    uint8_t counter, b861, value, b9dd, b98f, minus;
    bool equal_threshold;  // the first threshold equals $09DC: the walk passes it
    uint8_t expect;
  } cases[] = {
      {0x00, 0x00, 0x51, 0x00, 0x00, 0x00, false, 0x50},
      {0x00, 0x00, 0x50, 0x00, 0x00, 0x00, false, 0x50},
      {0x00, 0x00, 0x10, 0x00, 0x00, 0x11, false, 0xFF},  // borrow: wrapped, uncapped
      {0x00, 0x00, 0x10, 0x08, 0x0C, 0x00, false, 0x15},  // quarters 2 and 3
      {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, false, 0x21},  // counter 1 picks p + 1
      {0x00, 0x04, 0x10, 0x00, 0x00, 0x00, false, 0x32},  // bit 2 set: p + 2
      {0x01, 0x08, 0x10, 0x00, 0x00, 0x00, false, 0x43},  // bit 3 set, counter 1: p + 3
      {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, true, 0x10},
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0002, c.counter);
    st.ram[0x0861] = c.b861;
    st.ram[0x1201] = 0x11;
    st.ram[0x1202] = 0x22;
    st.ram[0x1203] = 0x33;
    if (c.equal_threshold) {
      st.ram[0x1204] = 0x10;
      st.ram[0x1205] = 0x40;
      st.ram[0x1206] = 0xFF;
      st.ram[0x1207] = c.value;
    } else {
      st.ram[0x1205] = c.value;
    }
    st.ram[0x09DD] = c.b9dd;
    st.ram[0x098F] = c.b98f;
    st.ram[0x1214] = c.minus;
    RunResult r = RunNative(0, bank_00_C246_M1X0, st);
    const int n = (int)(&c - cases);
    EXPECT_EQ(r.ram[0x09DF], c.expect) << n;
    EXPECT_EQ(r.ram[0x099D], c.counter + 1) << n;
    EXPECT_EQ(r.ram[0x09DE], c.b98f) << n;
    EXPECT_EQ(r.ram[0x09DB] & 0x04, 0) << n;
  }
}

// The closing tests on $08DB and $09DB ($09DB gains bit 1 on the long way,
// and bit 2 when the counter reaches 3).
TEST_F(RangeC000, ClosingTestsResetOneSideOrAddBothOrReturn) {
  enum Way { kBoth, kReset09, kReset08, kReturn };
  struct Case {
    uint8_t a8db, b9db, counter, dec89d;
    Way way;
    uint8_t a_out;
  } cases[] = {
      {0x00, 0x00, 0x02, 0x05, kBoth, 0},
      {0x01, 0x00, 0x02, 0x05, kBoth, 0},
      {0x07, 0x01, 0x02, 0x05, kReset09, 0},  // bit 2 of $08DB takes precedence
      {0x03, 0x01, 0x02, 0x05, kReset08, 1},
      {0x03, 0x01, 0x02, 0x00, kReset08, 1},  // the counter wraps to $FF
      {0x03, 0x01, 0x00, 0x05, kReturn, 0},   // no bit 2 on either side
      {0x03, 0x21, 0x00, 0x05, kReturn, 0},   // nor with $09DB's bit 5 beside
      {0x01, 0x01, 0x00, 0x05, kReturn, 2},   // bit 1 not in both
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0002, c.counter);
    st.ram[0x08DB] = c.a8db;
    st.ram[0x09DB] = c.b9db;
    st.ram[0x089D] = c.dec89d;
    Put16(st.ram, 0x088E, 0x1122);
    Put16(st.ram, 0x089E, 0x3344);
    Put16(st.ram, 0x098E, 0x5566);
    Put16(st.ram, 0x099E, 0x7788);
    st.ram[0x1205] = 0x20;
    RunResult r = RunNative(0, bank_00_C246_M1X0, st);
    const int n = (int)(&c - cases);
    EXPECT_EQ(r.result, 0u) << n;
    EXPECT_EQ(r.d, c.way == kBoth ? 0x0800 : 0x0900) << n;
    EXPECT_EQ(r.ram[0x0800], c.way == kReset08 ? 1 : 0xEE) << n;
    EXPECT_EQ(r.ram[0x0B53], c.way == kReset08 ? 0 : 0xEE) << n;
    EXPECT_EQ(r.ram[0x088C], c.way == kReset08 ? 0 : 0xEE) << n;
    EXPECT_EQ(r.ram[0x089D], c.way == kReset08 ? (uint8_t)(c.dec89d - 1) : c.dec89d) << n;
    if (c.way == kReset08) {
      EXPECT_EQ(r.ram[0x089E] | r.ram[0x089F] << 8, 0x1122) << n;
    }
    EXPECT_EQ(r.ram[0x0B92], c.way == kReset09 ? 0 : 1) << n;  // counters cleared
    EXPECT_EQ(r.ram[0x0B94], c.way == kReset09 ? 0 : 1) << n;
    if (c.way == kReset09) {
      EXPECT_EQ(r.ram[0x0900], 1);
      EXPECT_EQ(r.ram[0x098C], 0);
      EXPECT_EQ(r.ram[0x099D], c.counter);  // stepped, then stepped back
      EXPECT_EQ(r.ram[0x099E] | r.ram[0x099F] << 8, 0x5566);
    } else {
      EXPECT_EQ(r.ram[0x0900], Rom00(0xBBDA + 2)) << n;
      EXPECT_EQ(r.ram[0x098C], 1) << n;
    }
    if (c.way == kReturn || c.way == kReset08) {
      EXPECT_EQ((uint8_t)r.a, c.a_out) << n;
    }
    EXPECT_EQ(r.s, kStackTop) << n;
  }
}

// The $0800 pass ends in the tail jump when $C868 returns a negative byte:
// bits 2-3 of $0861 pick the handler, which takes $0861 AND $0F as index.
TEST_F(RangeC000, TurnTailJumpsToTheHandlerTheRecordNames) {
  struct Case {
    uint8_t b861;
    uint16_t counter;
  } cases[] = {{0x03, 0x0B90}, {0x07, 0x0B93}, {0x0B, 0x0B92}};
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0000, 0x02);
    st.ram[0x0B00] = 0x01;
    st.ram[0x0860] = 0x81;  // acts, slot 0 selected
    st.ram[0x0968] = 0x81;  // slot 0: $81, masked by A = 1 down to $80
    st.ram[0x0862] = 0x01;
    st.ram[0x0861] = c.b861;
    st.ram[0x0958] = 0x01;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.b861;
    for (uint16_t a = 0x0B90; a <= 0x0B93; ++a) EXPECT_EQ(r.ram[a], a == c.counter ? 1 : 0) << +c.b861 << std::hex << a;
    EXPECT_EQ(r.ram[0x087D], c.b861 & 0x0F) << +c.b861;  // D = $0800 in the handler
    EXPECT_EQ(r.ram[0x0879], 0x02);
    EXPECT_EQ(r.ram[0x095B], 0x80);  // bit 7 alone, $0958 being nonzero
    EXPECT_EQ(r.ram[0x09DB] & 0x03, 0x03);  // bit 0 here, bit 1 on the long way
    EXPECT_EQ(r.ram[0x0900], Rom00((uint16_t)(0xBBDA + (c.b861 & 0x0F))));
    EXPECT_EQ(r.d, 0x0800);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The $0900 pass on a negative result: bit 7 of $0962 clears $089F and
// takes the $C68F way; otherwise $C80D counts, and the index compared with 8
// is $0961 AND $1F, not reduced when bit 6 of $0962 takes $0964.
TEST_F(RangeC000, SecondPassWaysOnANegativeResult) {
  struct Case {
    uint8_t b962, b961;
    bool cleared, posts;
    uint8_t b88c;
    uint8_t b960 = 0x81;
  } cases[] = {
      {0x81, 0x05, true, false, 0},
      {0x41, 0x08, false, true, 1},   // 8: the first index with the request
      {0x41, 0x07, false, false, 0},  // 7: the last without
      {0x41, 0x09, false, true, 0},   // 9: request posted, odd index kept
      {0x41, 0x05, false, false, 0},
      {0x01, 0x0A, false, true, 1},   // reduced to 2 for the tables
      {0x01, 0x0B, false, true, 0},   // reduced to 3
      {0x01, 0x04, false, false, 1},  // reduced to 0: bit 2 dropped as well
      {0x01, 0x0D, false, true, 0},   // reduced to 1
      // Bit 5 of $0960 alone of its bits picks the $BB8A table.
      {0x01, 0x06, false, false, 1, 0xA1},
      {0x01, 0x06, false, false, 1, 0xDF},
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0000, 0x02);
    st.ram[0x0B00] = 0x01;
    st.ram[0x0960] = c.b960;
    st.ram[0x0868] = 0x81;
    st.ram[0x0962] = c.b962;
    st.ram[0x0961] = c.b961;
    st.ram[0x0964] = 0x3C;
    st.ram[0x089F] = 0x30;
    st.ram[0x0323] = 0x77;
    Put16(st.ram, 0x09D0, 0x1100);
    Put16(st.ram, 0x08D4, 0x1200);
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.b962;
    EXPECT_EQ(r.ram[0x089F], c.cleared ? 0 : 0x30) << +c.b962;
    EXPECT_EQ(r.ram[0x0323], c.posts ? 0x5D : 0x77) << +c.b962 << " " << +c.b961;
    EXPECT_EQ(r.ram[0x088C], c.b88c) << +c.b962 << " " << +c.b961;
    if (!c.cleared && (c.b962 & 0x40)) {
      EXPECT_EQ(r.ram[0x0800], 0x3C);
    }
    if (!c.cleared && !(c.b962 & 0x40)) {
      EXPECT_EQ(r.ram[0x0800], Rom00((uint16_t)(((c.b960 & 0x20) ? 0xBB8A : 0xBB86) + (c.b961 & 3))))
          << +c.b961 << " " << +c.b960;
    }
    EXPECT_EQ(r.ram[0x097D], c.b961 & 0x1F);
    EXPECT_EQ(r.ram[0x0960], c.b960 & 0x7F);  // only bit 7 cleared
    EXPECT_EQ(r.ram[0x08DB] & 0x01, 0x01);
    EXPECT_EQ(r.ram[0x0863] & 0x60, c.cleared ? 0x60 : 0x20);
    // The pass sets only bits 5 and 6 of $0863 (the first pass did not run).
    EXPECT_EQ(r.ram[0x0863] & 0x9F, 0) << +c.b962 << " " << +c.b961;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// Without bit 6 of $0960 an even, non-negative result returns at once: the
// turn end does not run and $0960 keeps bit 7. The result (slot 0 of $0868
// as it stands) is merged into $0963, and its bit 5 alone into $0863.
TEST_F(RangeC000, SecondPassReturnsEarlyWithoutBitSix) {
  for (uint8_t slot : {0x02, 0x7E, 0x5E}) {
    GuestState st = HandlerState(0x0000, 0x02);
    st.ram[0x0B00] = 0x01;
    st.ram[0x0960] = 0x81;
    st.ram[0x0868] = slot;
    st.ram[0x08DB] = 0x07;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +slot;
    EXPECT_EQ(r.ram[0x0960], 0x81) << +slot;
    EXPECT_EQ(r.ram[0x0963], slot) << +slot;
    EXPECT_EQ(r.ram[0x0863], slot & 0x20) << +slot;
    EXPECT_EQ(r.ram[0x08DB], 0x00) << +slot;  // cleared at set-up, no turn-end write after
    EXPECT_EQ(r.ram[0x0B6A], 0x00) << +slot;
    EXPECT_EQ(r.d, 0x0900) << +slot;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// With bit 6 of $0960 the even, non-negative result first posts through
// $C720 with A = 2 (index 5: the $BB36 byte at $0A), counts in $0B97 when
// $0961 is negative, and copies $0B73 into $0B6A when the merged $0963 has
// bit 1 or 2, else $0B74 when it has bit 3, else nothing.
TEST_F(RangeC000, SecondPassReturnsEarlyWithBitSixAfterItsRequest) {
  struct Case {
    uint8_t slot, b961;
    int b6a;  // -1: not written
  } cases[] = {
      {0x02, 0x05, 0x73}, {0x04, 0x85, 0x73}, {0x08, 0x05, 0x74}, {0x0C, 0x05, 0x73},
      {0x10, 0x05, -1},   {0x50, 0x85, -1},   {0x00, 0x05, -1},
  };
  for (const Case &c : cases) {
    GuestState st = HandlerState(0x0000, 0x02);
    st.ram[0x0B00] = 0x01;
    st.ram[0x0960] = 0xC1;
    st.ram[0x0868] = c.slot;
    st.ram[0x0961] = c.b961;
    st.ram[0x0B6A] = 0xEE;
    st.ram[0x0B73] = 0x73;
    st.ram[0x0B74] = 0x74;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.slot;
    EXPECT_EQ(r.ram[0x0963], c.slot) << +c.slot;
    EXPECT_EQ(r.ram[0x0324], Rom00(0xBB36 + 0x0A)) << +c.slot;
    EXPECT_EQ(r.ram[0x0326], 0x20) << +c.slot;
    EXPECT_EQ(r.ram[0x0B97], (c.b961 & 0x80) ? 1 : 0) << +c.slot;
    EXPECT_EQ(r.ram[0x0B6A], c.b6a < 0 ? 0xEE : c.b6a) << +c.slot;
    EXPECT_EQ(r.ram[0x0960], 0xC1) << +c.slot;  // the early return keeps bit 7
    EXPECT_EQ(r.d, 0x0900) << +c.slot;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The $0800 pass on an odd result byte ($21: slot 0 of $0968 passes as it
// is): $0863 takes the byte, $0963 its bit 5 alone. Bit 1 of $0861 with
// $09DA nonzero posts $09DA through $C741, else $C6F9 posts with A = 1; the
// list byte at $C679's index is zero, so the short way stores the $BB92 byte
// and hands $C2D3 A = 0 for $098C.
TEST_F(RangeC000, FirstPassOnAnOddResultPostsAndTakesTheShortWay) {
  struct Case {
    uint8_t b861, b9da;
    bool via_c741;
  } cases[] = {{0x01, 0x33, false}, {0x02, 0x33, true}, {0x02, 0x00, false}, {0x03, 0x00, false},
               // Bits 2 and 3 of the index without bit 1: $C6F9, whatever $09DA.
               {0x04, 0x33, false}, {0x08, 0x33, false}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0B00] = 0x01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x0860] = 0xC1;
    st.ram[0x0968] = 0x21;
    st.ram[0x0861] = c.b861;
    st.ram[0x09DA] = c.b9da;
    st.ram[0x098C] = 0xEE;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    const uint16_t x = c.b861 & 0x0F;
    EXPECT_EQ(r.result, 0u) << +c.b861;
    EXPECT_EQ(r.ram[0x0863], 0x21) << +c.b861;
    EXPECT_EQ(r.ram[0x0963], 0x20) << +c.b861;
    if (c.via_c741) {
      EXPECT_EQ(r.ram[0x0324], c.b9da) << +c.b861;
      EXPECT_EQ(r.ram[0x0326], 0x20) << +c.b861;
      EXPECT_EQ(r.ram[0x0323], 0x00) << +c.b861;
    } else {
      EXPECT_EQ(r.ram[0x0323], Rom00((uint16_t)(0xBB06 + (((x & 0x0E) << 1) | 1)))) << +c.b861;
      EXPECT_EQ(r.ram[0x0326], 0x40) << +c.b861;
      EXPECT_EQ(r.ram[0x0324], 0x00) << +c.b861;
      EXPECT_EQ(r.ram[0x00D0], 0x01) << +c.b861;  // $C6F9's A
    }
    EXPECT_EQ(r.ram[0x00D8], 0x0C) << +c.b861;
    EXPECT_EQ(r.ram[0x09DB], 0x01) << +c.b861;
    EXPECT_EQ(r.ram[0x0900], Rom00((uint16_t)(0xBB92 + x))) << +c.b861;
    EXPECT_EQ(r.ram[0x098C], 0x00) << +c.b861;
    EXPECT_EQ(r.ram[0x0860], 0x41) << +c.b861;
    EXPECT_EQ(r.d, 0x0800) << +c.b861;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The same pass with a nonzero list byte and $C828 counting $099F out: $0863
// keeps the result's high nibble with bit 7 set and its low nibble cleared,
// then gains bit 6 on the long way; $0B53 is cleared and a nonzero $0958
// becomes $80. The counter $099D reaches 3, so $09DF is left alone.
TEST_F(RangeC000, FirstPassCountedOutTakesTheLongWay) {
  struct Case {
    uint8_t slot, b958;
    uint8_t e863, e958;
  } cases[] = {{0x21, 0x05, 0xE0, 0x80}, {0x3F, 0x00, 0xF0, 0x00}, {0x01, 0x80, 0xC0, 0x80}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0B00] = 0x01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x0860] = 0x81;
    st.ram[0x0968] = c.slot;
    st.ram[0x0861] = 0x01;
    st.ram[0x0958] = c.b958;
    st.ram[0x0B53] = 0xEE;
    st.ram[0x099D] = 0x02;
    st.ram[0x09DF] = 0xEE;
    Put16(st.ram, 0x08D0, 0x1100);
    st.ram[0x1100 + 0x0C + 1] = 0x05;  // the list byte at $C679's index
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.slot;
    EXPECT_EQ(r.ram[0x0863], c.e863) << +c.slot;
    EXPECT_EQ(r.ram[0x0958], c.e958) << +c.slot;
    EXPECT_EQ(r.ram[0x0B53], 0x00) << +c.slot;
    EXPECT_EQ(r.ram[0x0900], Rom00(0xBBAA + 1)) << +c.slot;
    EXPECT_EQ(r.ram[0x099F], 0x00) << +c.slot;
    EXPECT_EQ(r.ram[0x099D], 0x03) << +c.slot;
    EXPECT_EQ(r.ram[0x09DB], 0x07) << +c.slot;
    EXPECT_EQ(r.ram[0x09DF], 0xEE) << +c.slot;
    EXPECT_EQ(r.ram[0x0B94], 0x01) << +c.slot;
    EXPECT_EQ(r.ram[0x098C], 0x00) << +c.slot;  // odd index
    EXPECT_EQ(r.ram[0x0860], 0x01) << +c.slot;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The $0900 pass on an odd merged $0963: $C720 with A = 1 posts the $BB36
// byte of index ((X << 1) AND $3C) OR 1 through $C741, $0B72 goes to $0B6A,
// $0800 takes the $BB82 byte of X AND 3 and $088C the 0 of $C47A.
TEST_F(RangeC000, SecondPassOnAnOddResultTakesItsStateByte) {
  for (uint8_t b961 : {0x05, 0x06, 0x1B}) {
    GuestState st = PlainState();
    st.ram[0x0B00] = 0x01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x0960] = 0x81;
    st.ram[0x0868] = 0x01;
    st.ram[0x0961] = b961;
    st.ram[0x0B72] = 0x5C;
    st.ram[0x0800] = 0xEE;
    st.ram[0x088C] = 0xEE;
    Put16(st.ram, 0x09D2, 0x1000);  // $C720's list for an index of 12 or more
    for (int i = 0; i < 0x40; ++i) st.ram[0x1000 + i] = (uint8_t)(0x80 + i);
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    const uint16_t x = b961 & 0x1F;
    const uint8_t index = (uint8_t)(((x << 1) & 0x3C) | 1);
    EXPECT_EQ(r.result, 0u) << +b961;
    EXPECT_EQ(r.ram[0x00D0], 0x01) << +b961;
    EXPECT_EQ(r.ram[0x0324], x < 12 ? Rom00((uint16_t)(0xBB36 + index)) : 0x80 + index - 0x18) << +b961;
    EXPECT_EQ(r.ram[0x0B6A], 0x5C) << +b961;
    EXPECT_EQ(r.ram[0x0800], Rom00((uint16_t)(0xBB82 + (x & 3)))) << +b961;
    EXPECT_EQ(r.ram[0x088C], 0x00) << +b961;
    EXPECT_EQ(r.ram[0x0963], 0x01) << +b961;
    EXPECT_EQ(r.ram[0x0863], 0x00) << +b961;  // bit 5 of the result alone
    EXPECT_EQ(r.ram[0x0960], 0x01) << +b961;
    EXPECT_EQ(r.d, 0x0900) << +b961;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The arguments the passes and the handlers' paths hand their callees at
// fixed sites, over every case line that reaches them.
TEST_F(RangeC000, TurnCallsGetTheirFixedArguments) {
  using call_watch::ExpectSiteCalls;
  using call_watch::kAny;
  const std::initializer_list<uint32_t> region = {0x00C14B, 0x00C246, 0x00C255, 0x00C26D};
  ExpectSiteCalls(region, {0x00C720, 0xC440, 2, 0x02});
  ExpectSiteCalls(region, {0x00C720, 0xC464, 2, 0x01});
  ExpectSiteCalls(region, {0x00C720, 0xC47E, 2, 0x00});
  ExpectSiteCalls({0x00C14B, 0x00C26D}, {0x00C679, 0xC323, 2, 0x24});
  ExpectSiteCalls({0x00C14B, 0x00C26D}, {0x00C755, 0xC32E, 2, kAny, kAny, 0x0002});
  ExpectSiteCalls({0x00C14B}, {0x00C5A4, 0xC566, 2, kAny, 0x0A00});
  ExpectSiteCalls({0x00C14B}, {0x00C5A4, 0xC57A, 2, kAny, 0x0A20});
  ExpectSiteCalls({0x00C14B}, {0x00C5A4, 0xC58E, 2, kAny, 0x0A40});
  // $CB8A holds $0988 at $0180 over the far call of $CA91.
  ExpectSiteCalls({0x00CB8A}, {0x01F800, 0xCB46, 3, kAny, kAny, kAny, {{0x0988, 0x0180}}});
}

// The 32-byte records' pass: the first record's turn leaves its +$1B
// negative, which goes to $0963 and ends the pass with bit 7 alone cleared
// in all three pending bytes.
TEST_F(RangeC000, ThreeRecordPassEndsOnANegativeFlagByte) {
  struct Case {
    uint8_t b38, b58;
  } cases[] = {{0xC3, 0x85}, {0xFB, 0xBD}};
  for (const Case &c : cases) {
    GuestState st = RecordState(0x00, 0xC1, 0x00, 0x00, 0x80);
    st.d = 0x0000;
    st.ram[0x0B00] = 0x01;
    st.ram[0x0990] = 0x7E;
    st.ram[0x093E] = 0x01;
    Put16(st.ram, 0x0868, 0x0000);
    st.ram[0x089F] = 0x30;
    st.ram[0x0A38] = c.b38;
    st.ram[0x0A58] = c.b58;
    RunResult r = RunNative(0, fn_00_C14B_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.b38;
    EXPECT_EQ(r.ram[0x00D8] | r.ram[0x00D9] << 8, 0x0A00) << +c.b38;
    EXPECT_EQ(r.ram[0x0963], 0xA0) << +c.b38;
    EXPECT_EQ(r.ram[0x0A18], 0x41) << +c.b38;
    EXPECT_EQ(r.ram[0x0A38], c.b38 & 0x7F) << +c.b38;
    EXPECT_EQ(r.ram[0x0A58], c.b58 & 0x7F) << +c.b38;
    EXPECT_EQ(r.d, 0x0A00) << +c.b38;
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---- The write log of each entry's case lines against the register stores
// the routine descriptions give ----

// The six row transfers of the timed tilemap copy: pairs 1-3, each row's
// VRAM address through DB, source and count through D = $4300, MDMAEN = $01.
// The harness enters in the vertical blank, where all three pairs go.
void TilemapTransferWrites(const GuestState &st, WriteLog *w) {
  w->bank = st.db;
  w->Byte(0x2115, 0x80);
  w->bank = 0x00;
  DirectByte(w, 0x4300, 0x04, 0x7E);
  DirectWord(w, 0x4300, 0x00, 0x1801);
  const struct {
    uint16_t vram, src, count;
  } rows[] = {{0x4F21, 0x5642, 0x003C}, {0x4F41, 0x5682, 0x003C}, {0x4C65, 0x50CA, 0x002C},
              {0x4C85, 0x510A, 0x002C}, {0x4C2A, 0x5054, 0x0020}, {0x4C4A, 0x5094, 0x0020}};
  for (const auto &row : rows) {
    w->bank = st.db;
    w->Word(0x2116, row.vram);
    w->bank = 0x00;
    DirectWord(w, 0x4300, 0x02, row.src);
    DirectWord(w, 0x4300, 0x05, row.count);
    w->bank = st.db;
    w->Byte(0x420B, 0x01);
  }
}

TEST(RangeC000Writes, TransferSetUpsAndThePaletteCopy) {
  CheckEntryWrites({
      {0x00C0A4, TilemapTransferWrites},
      // Channel 3 for the object table: DMAP3/BBAD3 $0400, A1T3 $0100, A1B3 0,
      // DAS3 $0220; nothing starts.
      {0x00CBA1,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Word(0x4330, 0x0400);
         w->Word(0x4332, 0x0100);
         w->Byte(0x4334, 0x00);
         w->Word(0x4335, 0x0220);
       }},
      // WOBJSEL cleared through the caller's DB; after the block moves (DB = 0)
      // MDMAEN and HDMAEN cleared by one word store. In between, the process
      // the loop runs prepares its screen by $01:C711 (data bank $01): the
      // two uploads of $01:DA44 to VRAM $3000 ($0600 bytes, then what the
      // block at $0F:$8000 unpacks to) and the bank-00 slot $00:FF90's graphics
      // set load of $9BD8 (queued while $0046 is set: the multiplier alone).
      {0x00C053,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Byte(0x2125, 0x00);
         w->bank = 0x01;
         ScreenSetUpWrites(st, w);
         w->bank = 0x00;
         w->Word(0x420B, 0x0000);
       },
       "M1X0", true},
      // $00:C045 with DB:$0C10 = 0 returns before any store.
      {0x00C045, nullptr, "M1X0", true},
      // The transfer set-ups' record bank in these cases is $7E: their DMA
      // stores land in work RAM.
      {0x00CA91, nullptr},
      {0x00CB8A, nullptr},
  });
}

// The rest of the range keeps to work RAM: the record steps, the handlers,
// the filters, the frame wait, the fade step (its brightness goes to INIDISP
// in the vertical-blank commit, not here), the random bytes and the joypad
// read (which only reads the pad registers).
TEST(RangeC000Writes, TheOtherEntriesStoreNoRegister) {
  CheckEntryWrites({
      {0x00C14B, nullptr}, {0x00C246, nullptr}, {0x00C255, nullptr}, {0x00C26D, nullptr},
      {0x00C5A4, nullptr}, {0x00C679, nullptr}, {0x00C68F, nullptr}, {0x00C6F9, nullptr},
      {0x00C717, nullptr}, {0x00C720, nullptr}, {0x00C741, nullptr}, {0x00C74A, nullptr},
      {0x00C755, nullptr}, {0x00C76D, nullptr}, {0x00C77B, nullptr}, {0x00C792, nullptr},
      {0x00C79E, nullptr}, {0x00C7A8, nullptr}, {0x00C7B5, nullptr}, {0x00C7EC, nullptr},
      {0x00C80D, nullptr}, {0x00C828, nullptr}, {0x00C83E, nullptr}, {0x00C868, nullptr},
      {0x00CB50, nullptr}, {0x00CB63, nullptr}, {0x00CBB7, nullptr}, {0x00CC21, nullptr},
      {0x00CC3A, nullptr}, {0x00CC3C, nullptr}, {0x00CC45, nullptr}, {0x00CC96, nullptr},
      {0x00CCB7, nullptr}, {0x00CCD5, nullptr}, {0x00CCFE, nullptr}, {0x00CD42, nullptr, "M1X1"},
      {0x00CD65, nullptr}, {0x00CDCF, nullptr, "M0X1"}, {0x00CF51, nullptr, "M1X1"},
      {0x00CFDA, nullptr, "M1X1"},
  });
}

}  // namespace
}  // namespace gamecode::range_C000

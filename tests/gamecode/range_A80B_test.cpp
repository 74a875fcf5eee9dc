// The generated routines of bank 00 $A80B-$BFDC on the reconstructed image:
// their dispatch rows and aliases, and the edge cases of the state handlers,
// the slot writers, the set-up routines, the state sequence, the toggle
// step, the animator, the step sequencer, the phase controller, the
// transfer request, the short routines of the stretch end, the timed step
// sequence, the phase machine, the display data load and the screen set-ups,
// run natively.
//
// Sections, in file order: States 5 and 6; States 7 and 8; Helpers, the slot
// row and the set-up routines; The state sequence; The toggle step; The
// animator; The step sequencer and its copy lists; The phase controller; The
// transfer request and the interpreter-only entries; The step advance, the
// list pieces and the command bytes; The timed step sequence; The phase
// machine; The display data load; The screen set-ups.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

// Each pair holds the name prefix, bank or fn, and the address of a routine entered with M = 1 and
// X = 0, so 8-bit A and 16-bit index registers. Expanding this one list for the declarations and
// again for the row checks keeps the two in step. It has 43 pairs; $AE4B is declared and checked
// by hand because it is entered with M = 0 and its name ends in M0X0.
#define KVL_A80B_M1X0(X)                                                                          \
  X(bank, A80B) X(bank, A847) X(bank, A859) X(bank, A867) X(bank, A877) X(bank, A884)             \
  X(bank, A88C) X(bank, A8A9) X(bank, A8DA) X(bank, A8EA) X(bank, A8F7) X(bank, A905)             \
  X(bank, A910) X(bank, A92D) X(bank, A941) X(bank, A94E) X(bank, A960) X(bank, A971)             \
  X(bank, A97F) X(bank, A98E) X(bank, A999) X(bank, A9B6) X(bank, A9CA) X(bank, A9D9)             \
  X(bank, A9E8) X(fn, AA07) X(bank, AA10) X(bank, AA30) X(bank, AA4C) X(bank, AA58)               \
  X(bank, AA5E) X(bank, AA7D) X(fn, AADB) X(bank, AB29) X(bank, AB51) X(bank, AB82)               \
  X(bank, AB8E) X(bank, ABA1) X(fn, ABEB) X(bank, ACFC) X(fn, AD1B) X(fn, AE0B) X(fn, AFA8)
// Token pasting builds the symbol: (bank, A80B) becomes bank_00_A80B_M1X0. The macro name is
// reused further down with one parameter, so it has to be undefined between the two uses.
#define KVL_DECLARE(p, a) uint32_t p##_00_##a##_M1X0(CpuState *cpu);
KVL_A80B_M1X0(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t bank_00_AE4B_M0X0(CpuState *cpu);
uint32_t fn_00_B03F_M1X0(CpuState *cpu);
uint32_t fn_00_BD2F_M1X0(CpuState *cpu);
uint32_t fn_00_B8DF_M1X0(CpuState *cpu);
uint32_t fn_00_B8ED_M1X0(CpuState *cpu);
uint32_t fn_00_B932_M1X0(CpuState *cpu);
uint32_t fn_00_B939_M1X0(CpuState *cpu);
uint32_t fn_00_B945_M1X0(CpuState *cpu);
uint32_t fn_00_B95F_M1X0(CpuState *cpu);
uint32_t fn_00_B823_M1X0(CpuState *cpu);
uint32_t fn_00_B837_M1X0(CpuState *cpu);
uint32_t fn_00_B869_M1X0(CpuState *cpu);
uint32_t fn_00_B88A_M1X0(CpuState *cpu);
uint32_t fn_00_B896_M1X0(CpuState *cpu);
uint32_t fn_00_B8AD_M1X0(CpuState *cpu);
uint32_t fn_00_B8CC_M1X0(CpuState *cpu);
uint32_t fn_00_B6D8_M1X0(CpuState *cpu);
uint32_t fn_00_B71E_M1X0(CpuState *cpu);
uint32_t fn_00_B730_M1X0(CpuState *cpu);
uint32_t fn_00_B751_M1X0(CpuState *cpu);
uint32_t fn_00_B778_M1X0(CpuState *cpu);
uint32_t fn_00_B789_M1X0(CpuState *cpu);
uint32_t fn_00_B7C7_M1X0(CpuState *cpu);
uint32_t fn_00_B7D5_M1X0(CpuState *cpu);
uint32_t fn_00_B7E5_M1X0(CpuState *cpu);
uint32_t fn_00_B616_M1X0(CpuState *cpu);
uint32_t fn_00_B643_M1X0(CpuState *cpu);
uint32_t fn_00_B6B1_M1X0(CpuState *cpu);
uint32_t fn_00_BA0E_M1X0(CpuState *cpu);
uint32_t fn_00_BA15_M1X0(CpuState *cpu);
uint32_t fn_00_BA1A_M1X0(CpuState *cpu);
uint32_t fn_00_BA1F_M1X0(CpuState *cpu);
uint32_t fn_00_BA24_M1X0(CpuState *cpu);
uint32_t fn_00_BA29_M1X0(CpuState *cpu);
uint32_t fn_00_BA78_M1X0(CpuState *cpu);
uint32_t fn_00_BA7C_M1X0(CpuState *cpu);
uint32_t fn_00_BA80_M1X0(CpuState *cpu);
uint32_t fn_00_BA8A_M1X0(CpuState *cpu);
uint32_t fn_00_BD40_M1X0(CpuState *cpu);
uint32_t bank_00_BD6A_M1X0(CpuState *cpu);
uint32_t bank_00_BD79_M1X0(CpuState *cpu);
uint32_t bank_00_BDA5_M1X0(CpuState *cpu);
uint32_t bank_00_BDFC_M1X0(CpuState *cpu);
uint32_t bank_00_BE14_M1X0(CpuState *cpu);
uint32_t bank_00_BECB_M1X0(CpuState *cpu);
uint32_t fn_00_BEDC_M1X0(CpuState *cpu);
uint32_t fn_00_BEE8_M1X0(CpuState *cpu);
uint32_t fn_00_BFBC_M1X0(CpuState *cpu);
uint32_t fn_00_BFDC_M1X0(CpuState *cpu);
// The names without a flag suffix are the aliases. They return nothing, so the tests read the
// outcome from the CPU globals, and the flag state is looked at when they are called instead of
// being fixed by the symbol.
void bank_00_AE4B(CpuState *cpu);
void bank_00_A80B(CpuState *cpu);
// These addresses have no native variant to declare. The list feeds the alias declarations and the
// marker test, while the empty-row test spells the same eleven addresses out by hand, so a change
// here has to be made there as well.
#define KVL_INTERPRETER_ONLY(X) \
  X(B07D) X(B118) X(B231) X(B287) X(B2A3) X(B2B2) X(B4AA) X(B4BC) X(B73B) X(B849) X(B951)
#define KVL_DECLARE(a) void fn_00_##a(CpuState *cpu);
KVL_INTERPRETER_ONLY(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_00_A50A_M1X0(CpuState *cpu);
uint32_t bank_00_A7C7_M1X0(CpuState *cpu);

namespace gamecode::range_A80B {
namespace {

// A run of bytes laid into work RAM from off upward. A word is given low byte first, so {0xBA8,
// {0x34, 0x12}} sets $0BA8 to $1234. Pokes are applied in list order, and a later one wins where
// two overlap.
struct Poke {
  uint16_t off;
  std::vector<uint8_t> bytes;
};
// One byte of work RAM as it has to stand after the run. A word result takes two entries, which
// lets a row pin a high byte that a low-byte operation has to leave alone.
struct Expect {
  uint16_t off;
  uint8_t value;
};

class RangeA80B : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a test that stops half way does not leave its machine
  // to the next one. The alias tests also shut down inside their loops, and their last machine
  // therefore passes through Shutdown a second time here.
  void TearDown() override { Shutdown(); }
};

// A state-page state: D = $0B00, DB = $00, X = Y = the step word, the pokes
// on zeroed work RAM.
GuestState Page(uint16_t step, const std::vector<Poke> &pokes = {}) {
  // With D = $0B00 a direct-page operand $A3 names $0BA3. That is why the case names speak of $A3
  // or $C1 while the pokes and expectations use $0BA3 and $0BC1. Bytes outside that page, such as
  // $087F or $0326, are written with their full offset in both places.
  GuestState st = PlainState();
  st.d = 0x0B00;
  st.x = st.y = step;
  // The copy is not bounds-checked against the RAM image, so the offset plus the length of a poke
  // has to stay inside it.
  for (const Poke &p : pokes) memcpy(&st.ram[p.off], p.bytes.data(), p.bytes.size());
  return st;
}


// Every listed byte as expected; the run balanced and, unless tier_calls is
// negative, with that many interpreter runs.
void CheckRun(const char *what, const RunResult &r, const std::vector<Expect> &want, int tier_calls = 0) {
  // The checks are EXPECTs, so one bad byte does not hide the others of the same run. The text in
  // what is the only link back to the table row, which is why the rows carry descriptive names.
  EXPECT_EQ(r.result, 0u) << what;
  // A count of 0 is the proof that the whole path ran natively, because a call that fell back to
  // the interpreter would be counted. Rows pass -1 where the path enters code whose interpreter
  // use is not pinned by this test.
  if (tier_calls >= 0) {
    EXPECT_EQ(r.tier_calls, tier_calls) << what;
  }
  // The routines end by pulling the two-byte return address, so S finishes 2 above its entry
  // value. The cast keeps the comparison in 16 bits, as S itself wraps. A missing pull or an extra
  // push in any branch shows up here even when the RAM bytes are right.
  EXPECT_EQ(r.s, (uint16_t)(r.s_at_entry + 2)) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
  for (const Expect &e : want) EXPECT_EQ(r.ram[e.off], e.value) << what << " at $" << std::hex << e.off;
}

// One row of a table test. The step goes into X and Y, not into $0BA6, so a row that cares about
// the stored step word has to poke it. Leaving out tier_calls demands a fully native run.
struct Case {
  const char *what;
  uint32_t entry;
  RecompFn fn;
  uint16_t step;
  std::vector<Poke> pokes;
  std::vector<Expect> want;
  int tier_calls = 0;
};

void RunCases(const std::vector<Case> &cases) {
  // Each row starts from a freshly built page, so rows do not see each other's results and can be
  // reordered or removed. Tests that need state carried from call to call copy the RAM back
  // themselves.
  for (const Case &c : cases) {
    RunResult r = RunNative(c.entry, c.fn, Page(c.step, c.pokes));
    CheckRun(c.what, r, c.want, c.tier_calls);
  }
}

// Guards the dispatch table against both a lost and a surplus row. The count of 44 is the 43 pairs
// of the macro plus $AE4B, so a new entry in this stretch needs the number and the list changed
// together.
TEST_F(RangeA80B, EveryEntryHasItsRowAndVariants) {
  EXPECT_EQ(DispatchRowsIn(0x00A80B, 0x00AFA8), 44u);
// The second argument is the variant slot of the row: 2 for the M = 1, X = 0 routines and 0 for
// $AE4B with M = 0, X = 0. The check also covers the remaining slots, so a routine registered
// under a wrong flag state fails.
#define KVL_ROW(p, a) EXPECT_TRUE(RowHoldsOnly(0x00##a, 2, p##_00_##a##_M1X0));
  KVL_A80B_M1X0(KVL_ROW)
#undef KVL_ROW
  EXPECT_TRUE(RowHoldsOnly(0x00AE4B, 0, bank_00_AE4B_M0X0));
}

// The copy-list runner's alias runs natively with 16-bit A and index
// registers only; in the other flag states the interpreter runs it.
TEST_F(RangeA80B, AliasesRunNativelyOnlyInTheirFlagState) {
  // The fourth row is the counterpart of the first: $A80B is built for M = 1, X = 0 and has to
  // stay native there, whereas $AE4B in that same state needs one interpreter run.
  struct AliasCase {
    void (*alias)(CpuState *);
    uint8_t m, x;
    int tier_calls;
  } cases[] = {{bank_00_AE4B, 0, 0, 0}, {bank_00_AE4B, 1, 0, 1}, {bank_00_AE4B, 0, 1, 1},
               {bank_00_A80B, 1, 0, 0}};
  // Aliases are called directly here instead of through RunNative, so the loop does by hand what
  // the runner otherwise does: boot, enter the state, reset the counter, call and shut down. The
  // counter is reset after the state is entered so that it covers the call alone.
  for (const AliasCase &c : cases) {
    BootNative();
    GuestState st = Page(0x0006, {{0x87F, {0x00}}});
    // Page put the step word into X, but the copy-list runner takes its list address there. An
    // empty list keeps the run short and makes the route taken, native or interpreted, the only
    // thing under test.
    st.x = 0xAF99;  // an empty copy list
    st.m = c.m;
    st.xf = c.x;
    EnterState(st);
    interp_tier_reset_hit_count();
    CallAliasUnderBound(c.alias);
    EXPECT_EQ(interp_tier_hit_count(), c.tier_calls) << (int)c.m << (int)c.x;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
}

// The machine of the previous range reaches these handlers natively: every
// state of the table at $A511 and every step of the table at $A7CB.
TEST_F(RangeA80B, StateMachineRunsNativelyIntoTheHandlers) {
  // State and step words index tables of 16-bit addresses, so they go up by 2. The empty
  // expectation lists are deliberate: a zero interpreter count and a balanced stack already show
  // that the handler was reached natively. A count of 5 in $0BA3 keeps the count-down handlers
  // from expiring.
  for (uint16_t state = 0x0C; state <= 0x10; state += 2) {
    GuestState st = Page(0, {{0xBA4, {(uint8_t)state, 0, 0, 0}}, {0xBA3, {0x05}}});
    RunResult r = RunNative(0x00A50A, fn_00_A50A_M1X0, st);
    CheckRun("state", r, {});
  }
  // These five step words lead to $A80B, $A847, $A859, $A867 and $A877 in turn. The first of them
  // does not count down; it looks at the two record bytes and so takes its record-clear branch on
  // zeroed RAM.
  for (uint16_t step = 6; step <= 0x0E; step += 2) {
    RunResult r = RunNative(0x00A7C7, bank_00_A7C7_M1X0, Page(step, {{0xBA3, {0x05}}}));
    CheckRun("step", r, {});
  }
}

// ---- States 5 and 6 ----

TEST_F(RangeA80B, StateFiveAndSixHandlers) {
  // The counters are decremented before they are tested, so 1 expires at once, while 0 becomes $FF
  // and waits 255 more calls. Where a handler advances, $0BA6 starts at 0 and still ends at the
  // passed step plus 2, so the new step does not come from counting the stored word up. In the
  // $A8A9 rows $0BAA and $097B meet as a mask: $81 with $01 is nonzero and takes $097C, $81 with
  // $7E gives 0 and takes $81. With $0601 = $19 the posted byte is $64 + $19 = $7D.
  RunCases({
      {"record 1 clear: state 6 step 6, whatever $097F",
       0x00A80B, bank_00_A80B_M1X0, 6, {{0x87F, {0x00}}, {0x97F, {0x00}}, {0xBA5, {0x12}}},
       {{0xBA4, 0x06}, {0xBA5, 0x12}, {0xBA6, 0x06}, {0xBAA, 0x81}, {0xB41, 0x40}}},
      {"record 2 clear: state 4 step 6", 0x00A80B, bank_00_A80B_M1X0, 6,
       {{0x87F, {0x80}}, {0x97F, {0x7F}}}, {{0xBA4, 0x04}, {0xBA6, 0x06}, {0xBAA, 0x81}, {0xB41, 0x00}}},
      {"both set, $C1 bit 0 clear: nothing written", 0x00A80B, bank_00_A80B_M1X0, 6,
       {{0x87F, {0x80}}, {0x97F, {0x80}}, {0xBC1, {0x02}}, {0xBA3, {0x07}}},
       {{0xBA4, 0x00}, {0xBA6, 0x00}, {0xBA3, 0x07}, {0xBAA, 0x00}}},
      {"both set, $C1 bit 0 set: the count-down step", 0x00A80B, bank_00_A80B_M1X0, 6,
       {{0x87F, {0x80}}, {0x97F, {0x80}}, {0xBC1, {0x01}}, {0x872, {0x55}}, {0xBAD, {0x55}}},
       {{0x872, 0x00}, {0xBAD, 0x00}, {0xBA2, 0x05}, {0xBE0, 0x81}, {0xB41, 0x40}, {0xBA3, 0x20},
        {0xBA6, 0x08}}},
      {"$A847 gate set: $A3 does not move", 0x00A847, bank_00_A847_M1X0, 8,
       {{0xBC0, {0x01}}, {0xBA3, {0x01}}}, {{0xBA3, 0x01}, {0xBA6, 0x00}}},
      {"$A847 count of 0 wraps", 0x00A847, bank_00_A847_M1X0, 8, {{0xBA3, {0x00}}},
       {{0xBA3, 0xFF}, {0xBA6, 0x00}}},
      {"$A847 expires: $AA30, $A3 = $30", 0x00A847, bank_00_A847_M1X0, 8, {{0xBA3, {0x01}}},
       {{0xBA3, 0x30}, {0xBA6, 0x0A}, {0x325, 0x22}, {0x328, 0xA0}, {0x048, 0x81}}},
      {"$A859 expires: slot $0324", 0x00A859, bank_00_A859_M1X0, 0x0A, {{0xBA3, {0x01}}},
       {{0xBA3, 0x30}, {0xBA6, 0x0C}, {0x324, 0x20}, {0x326, 0x20}}},
      {"$A867 expires: $0900 = $A3", 0x00A867, bank_00_A867_M1X0, 0x0C, {{0xBA3, {0x01}}},
       {{0x900, 0xA3}, {0xBA3, 0x01}, {0xBA6, 0x0E}}},
      {"$A877 expires: state $10 step 6, high bytes kept", 0x00A877, bank_00_A877_M1X0, 0x0E,
       {{0xBA3, {0x01}}, {0xBA5, {0x01}}, {0xBA7, {0x02}}},
       {{0xBA4, 0x10}, {0xBA5, 0x01}, {0xBA6, 0x06}, {0xBA7, 0x02}}},
      {"$A88C mode bit set: $11", 0x00A88C, bank_00_A88C_M1X0, 0, {{0xBA8, {0x81}}, {0x001, {0x80}}},
       {{0xBA8, 0x00}, {0x327, 0x11}, {0xBB0, 0x82}, {0xBA6, 0x02}}},
      {"$A88C mode bit clear: $91", 0x00A88C, bank_00_A88C_M1X0, 0, {{0xBA8, {0x81}}, {0x001, {0x00}}},
       {{0x327, 0x91}}},
      {"$A88C waits for $81", 0x00A88C, bank_00_A88C_M1X0, 0, {{0xBA8, {0x80}}},
       {{0xBA8, 0x80}, {0x327, 0x00}, {0xBA6, 0x00}}},
      {"$A8A9 mode bit set: records, no slot post", 0x00A8A9, bank_00_A8A9_M1X0, 2,
       {{0xBA9, {0x81}}, {0x001, {0x80}}, {0xBAA, {0x81}}, {0x97B, {0x01}}, {0x97C, {0x5C}},
        {0xB21, {0xFF}}, {0xB41, {0xFF}}, {0xBA6, {0x02}}},
       {{0x800, 0x81}, {0x900, 0x5C}, {0xB21, 0xBF}, {0xB41, 0xBF}, {0xBA4, 0x02}, {0xBA6, 0x00},
        {0xBA9, 0x00}, {0x322, 0x00}, {0x326, 0x00}}},
      {"$A8A9 mask 0: $0900 = $81; mode bit clear: $64 + $0601", 0x00A8A9, bank_00_A8A9_M1X0, 2,
       {{0xBA9, {0x81}}, {0x001, {0x00}}, {0xBAA, {0x81}}, {0x97B, {0x7E}}, {0x601, {0x19}}},
       {{0x900, 0x81}, {0x322, 0x7D}, {0x326, 0x80}}},
  });
}

// A step word past a dispatcher's bound runs the ROM word there in the
// interpreter; within the bound the handlers run natively.
TEST_F(RangeA80B, DispatchersPastTheirBound) {
  // The last member is the highest step word inside the bound, not a count: 2 means two handlers,
  // 10 means six and 12 means seven. Changing a dispatcher's table means changing this number with
  // it.
  struct D {
    uint32_t entry;
    RecompFn fn;
    uint16_t table, last;
  } cases[] = {{0x00A884, bank_00_A884_M1X0, 0xA888, 2},
               {0x00A8DA, bank_00_A8DA_M1X0, 0xA8DE, 10},
               {0x00A94E, bank_00_A94E_M1X0, 0xA952, 12}};
  for (const D &c : cases) {
    RunResult r = RunNative(c.entry, c.fn, Page(c.last, {{0xBA3, {0x05}}}));
    CheckRun("in bound", r, {});
    // The step is chosen so that the table address plus the step is $A9F7 for all three
    // dispatchers, for example $A888 + $016F. The word there sends the interpreter to $1CA0, where
    // the poked bytes are LDA #$5A, STA $1D00, RTS. The marker at $1D00 proves that this code ran,
    // and the tier count of 1 that nothing else left native code.
    GuestState far = Page((uint16_t)(0xA9F7 - c.table), {{0x1CA0, {0xA9, 0x5A, 0x8D, 0x00, 0x1D, 0x60}}});
    r = RunNative(c.entry, c.fn, far);
    CheckRun("past the bound", r, {{0x1D00, 0x5A}}, 1);
  }
}

// ---- States 7 and 8 ----

TEST_F(RangeA80B, PairedStepHandlers) {
  // Two parallel step chains are covered, the one dispatched at $A8DA and the longer one at $A94E.
  // The level sits in the low five bits of $0771-$0773 under the fixed bits $20, $40 and $80. Each
  // expiry takes 2 off: $E2 is level 2 and leaves $20, $40, $80, whereas level 1 underflows and
  // fills all three bytes with $FF. Level 0 is tested before the subtraction and moves on to the
  // next step instead.
  RunCases({
      {"$A8EA gate", 0x00A8EA, bank_00_A8EA_M1X0, 0, {{0xBC0, {0x01}}, {0xBA3, {0x01}}},
       {{0xBA3, 0x01}, {0xBA6, 0x00}}},
      {"$A960 gate", 0x00A960, bank_00_A960_M1X0, 0, {{0xBC0, {0x01}}, {0xBA3, {0x01}}},
       {{0xBA3, 0x01}, {0xBA6, 0x00}}},
      {"$A960 expires: $AA10, bit 6 of $41", 0x00A960, bank_00_A960_M1X0, 0, {{0xBA3, {0x01}}},
       {{0xB41, 0x40}, {0xBA6, 0x02}, {0x090F, 0x40}, {0x080F, 0x40}, {0xB61, 0x40}, {0xBA3, 0x61}}},
      {"$A8F7 count of 0 wraps", 0x00A8F7, bank_00_A8F7_M1X0, 2, {{0xBA3, {0x00}}},
       {{0xBA3, 0xFF}, {0x800, 0x00}, {0xBA6, 0x00}}},
      {"$A8F7 expires", 0x00A8F7, bank_00_A8F7_M1X0, 2, {{0xBA3, {0x01}}, {0x80F, {0xFF}}},
       {{0x800, 0x91}, {0x80F, 0xBF}, {0xBE0, 0x81}, {0x324, 0x20}, {0xBA6, 0x04}}},
      {"$A971 expires", 0x00A971, bank_00_A971_M1X0, 2, {{0xBA3, {0x01}}}, {{0x900, 0xA2}, {0xBA6, 0x04}}},
      {"$A905 waits", 0x00A905, bank_00_A905_M1X0, 4, {{0xBA8, {0x00}}}, {{0xBA6, 0x00}, {0x770, 0x00}}},
      {"$A905 request: $AA7D", 0x00A905, bank_00_A905_M1X0, 4, {{0xBA8, {0x05}}},
       {{0xBA8, 0x00}, {0xBA6, 0x06}, {0x770, 0x80}, {0x771, 0x26}, {0x772, 0x46}, {0x773, 0x86},
        {0xBA3, 0x06}}},
      {"$A97F clears both requests", 0x00A97F, bank_00_A97F_M1X0, 4, {{0xBA9, {0x01}}, {0xBA8, {0x77}}},
       {{0xBA9, 0x00}, {0xBA8, 0x00}, {0x900, 0x91}, {0xBA6, 0x06}}},
      {"$A98E request", 0x00A98E, bank_00_A98E_M1X0, 6, {{0xBA9, {0x81}}}, {{0xBA9, 0x00}, {0xBA6, 0x08}}},
      {"$A910 level 2 -> 0", 0x00A910, bank_00_A910_M1X0, 6, {{0xBA3, {0x01}}, {0x771, {0xE2}}, {0x772, {0x55}}},
       {{0x771, 0x20}, {0x772, 0x40}, {0x773, 0x80}, {0x770, 0x80}, {0xBA3, 0x06}, {0xBA6, 0x00}}},
      {"$A910 level 1 -> $FF", 0x00A910, bank_00_A910_M1X0, 6, {{0xBA3, {0x01}}, {0x771, {0x01}}},
       {{0x771, 0xFF}, {0x772, 0xFF}, {0x773, 0xFF}, {0xBA6, 0x00}}},
      {"$A910 level 0, mode bit clear: $A9D9 posts $60", 0x00A910, bank_00_A910_M1X0, 6,
       {{0xBA3, {0x01}}, {0x771, {0xE0}}, {0x001, {0x00}}},
       {{0xC00, 0x82}, {0x0DF, 0x60}, {0x322, 0x60}, {0x326, 0x80}, {0xBA6, 0x08}}},
      {"$A999 level 0, mode bit set: only $00DF", 0x00A999, bank_00_A999_M1X0, 8,
       {{0xBA3, {0x01}}, {0x771, {0x00}}, {0x001, {0x80}}},
       {{0xC00, 0x84}, {0x0DF, 0x61}, {0x322, 0x00}, {0x326, 0x00}, {0xBA6, 0x0A}}},
      {"$A92D waits", 0x00A92D, bank_00_A92D_M1X0, 8, {{0xC00, {0x01}}}, {{0x049, 0x00}, {0xBA6, 0x00}}},
      {"$A92D", 0x00A92D, bank_00_A92D_M1X0, 8, {}, {{0x320, 0x80}, {0xBA6, 0x0A}}},
      {"$A9B6", 0x00A9B6, bank_00_A9B6_M1X0, 0x0A, {}, {{0x320, 0x80}, {0xBA6, 0x0C}}},
      {"$A941 stays", 0x00A941, bank_00_A941_M1X0, 0x0A, {{0xBA6, {0x0A}}},
       {{0xBA1, 0x80}, {0x000, 0x80}, {0xBA6, 0x0A}}},
      {"$A9CA stays", 0x00A9CA, bank_00_A9CA_M1X0, 0x0C, {{0xBA6, {0x0C}}},
       {{0xBA1, 0x01}, {0x000, 0x80}, {0xBA6, 0x0C}}},
      {"$A9CA waits", 0x00A9CA, bank_00_A9CA_M1X0, 0x0C, {{0x049, {0x01}}}, {{0xBA1, 0x00}, {0x000, 0x00}}},
  });
}

// The store of $82 to $0049 reaches the harness's frame responder, which
// answers it at once.
TEST_F(RangeA80B, FrameRequestStoresReachTheResponder) {
  // The value $82 cannot be checked in RAM after the run, because the responder has already
  // answered it by then. The log of stores is the only place where it can still be seen. The log
  // is read straight after each run, before the next one.
  for (auto c : {std::pair<uint32_t, RecompFn>{0x00A92D, bank_00_A92D_M1X0}, {0x00A9B6, bank_00_A9B6_M1X0}}) {
    RunNative(c.first, c.second, Page(8));
    bool seen = false;
    for (const auto &e : ResponderLog()) seen |= e.first == 0x49 && e.second == 0x82;
    EXPECT_TRUE(seen) << std::hex << c.first;
  }
  // The toggle step's finish posts $82 there too.
  GuestState st = Page(0, {{0xBAD, {1}}, {0x0A1, {0x80}}, {0xBAC, {3}}});
  // The finish needs three things at once: the gate $0BAD set, bit 7 of $00A1 set, and $0BAC at 3.
  // With another phase value the same request would merely toggle.
  RunNative(0x00ABEB, fn_00_ABEB_M1X0, st);
  bool seen = false;
  for (const auto &e : ResponderLog()) seen |= e.first == 0x49 && e.second == 0x82;
  EXPECT_TRUE(seen) << "$ABEB finish";
}

// From level 6 with a count of 6 the level falls by 2 every sixth call and
// the 24th call takes the level-0 path.
TEST_F(RangeA80B, LevelStepsEverySixthCall) {
  // The level bytes start as $26, which is level 6 under the bit $20. With $0BA3 at 6 the level
  // becomes 4 on call 6, 2 on call 12 and 0 on call 18. On call 24 the counter expires at level 0
  // and the step word becomes 8.
  GuestState st = Page(6, {{0x771, {0x26}}, {0xBA3, {0x06}}, {0x001, {0x80}}});
  std::vector<uint8_t> levels;
  int calls = 0;
  // The limit of 40 only keeps a broken handler from looping for ever; the exact call count is
  // checked afterwards. RAM is carried from run to run, while the registers start from the same
  // values each time, as on a fresh dispatch.
  while (calls < 40) {
    RunResult r = RunNative(0x00A910, bank_00_A910_M1X0, st);
    ++calls;
    // The comparison is made before st.ram is replaced, so it sees the byte on both sides of the
    // call. Only the low five bits are recorded, because the upper three do not belong to the
    // level.
    if (r.ram[0x771] != st.ram[0x771]) levels.push_back(r.ram[0x771] & 0x1F);
    st.ram = r.ram;
    if (Word(r, 0xBA6) == 8) break;
  }
  EXPECT_EQ(calls, 24);
  EXPECT_EQ(levels, (std::vector<uint8_t>{4, 2, 0}));
  EXPECT_EQ(st.ram[0xC00], 0x82);
}

// ---- Helpers, the slot row and the set-up routines ----

TEST_F(RangeA80B, HelpersAndSlotRow) {
  // These rows check registers as well, since callers use what the helpers leave. $AA07 stores its
  // byte whether or not the flag in $0326 was set, and Z reports the old flag: 1 when bit 7 was
  // clear, 0 when it was set. Its A goes from $3355 to $3380, so the high byte survives the 8-bit
  // work. $ABA1 and $A9E8, by contrast, clear the high byte of A.
  struct R {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint16_t a, y;
    std::vector<Poke> pokes;
    std::vector<Expect> want;
    uint16_t a_after, y_after;
    uint8_t z_after;
  } cases[] = {
      {"$AA07 flag clear", 0x00AA07, fn_00_AA07_M1X0, 0x3355, 0, {{0x326, {0x7F}}}, {{0x322, 0x55}, {0x326, 0xFF}},
       0x3380, 0, 1},
      {"$AA07 flag set", 0x00AA07, fn_00_AA07_M1X0, 0x3356, 0, {{0x326, {0x80}}}, {{0x322, 0x56}, {0x326, 0x80}},
       0x3380, 0, 0},
      {"$ABA1 bit 7 set", 0x00ABA1, bank_00_ABA1_M1X0, 0, 0x1234, {{0x97F, {0x80}}},
       {{0xBC6, 0x00}, {0xBC7, 0x00}, {0xBC8, 0x40}}, 0x0040, 0x0000, 0},
      {"$ABA1 bit 7 clear", 0x00ABA1, bank_00_ABA1_M1X0, 0, 0x1234, {{0x97F, {0x7F}}},
       {{0xBC6, 0x01}, {0xBC7, 0x00}, {0xBC8, 0x20}}, 0x0020, 0x0001, 0},
      {"$A9E8 index $0F", 0x00A9E8, bank_00_A9E8_M1X0, 0xFF00, 0x0005, {{0x600, {0x0F}}},
       {{0x32D, 0xBE}}, 0x00BE, 0x0006, 0},
      {"$ACFC mask 0", 0x00ACFC, bank_00_ACFC_M1X0, 0x0000, 0, {{0xB21, {0x12}}, {0x90F, {0x34}}},
       {{0xB21, 0x12}, {0x90F, 0x34}}, 0x0000, 0, 1},
      {"$ACFC keeps set bits", 0x00ACFC, bank_00_ACFC_M1X0, 0x0040, 0,
       {{0xB01, {0x41}}, {0xB21, {0x80}}, {0xB41, {0x01}}, {0xB61, {0xFF}}, {0x80F, {0x40}}, {0x90F, {0x00}}},
       {{0xB01, 0x41}, {0xB21, 0xC0}, {0xB41, 0x41}, {0xB61, 0xFF}, {0x80F, 0x40}, {0x90F, 0x40}}, 0x0040, 0, 1},
  };
  for (const R &c : cases) {
    // Page(0) sets Y to 0, so A and Y are put in after it. Doing it the other way round would lose
    // the Y operand of the row.
    GuestState st = Page(0, c.pokes);
    st.a = c.a;
    st.y = c.y;
    RunResult r = RunNative(c.entry, c.fn, st);
    CheckRun(c.what, r, c.want);
    EXPECT_EQ(r.a, c.a_after) << c.what;
    EXPECT_EQ(r.y, c.y_after) << c.what;
    EXPECT_EQ(r.z, c.z_after) << c.what;
  }
}

// The bits of $0326 say which slot was filled: $80 for $0322, $40 for $0323, $20 for $0324 and $10
// for $0325. $AA30 alone posts to $0325 and gives $10; through $AA10 a second slot joins it, so
// the result is $50 with $0323 or $30 with $0324. The zeros expected at $0577 and $0580 are the
// neighbours of the copied bytes $0578-$057F and catch a copy that is one word too long.
TEST_F(RangeA80B, SetUpRoutines) {
  RunCases({
      {"$AA10 $A2 = 0, bit 7 set: slot $0323", 0x00AA10, bank_00_AA10_M1X0, 0,
       {{0xBA2, {0x00}}, {0x97F, {0x80}}, {0xBAD, {0x09}}},
       {{0xBAD, 0x00}, {0xBD0, 0x8C}, {0xBA3, 0x61}, {0x323, 0x0C}, {0x324, 0x00}, {0x325, 0x22},
        {0x326, 0x50}, {0x327, 0x81}, {0x328, 0xA0}, {0x048, 0x81}, {0x578, 0x1F}, {0x57F, 0x7F},
        {0x577, 0x00}, {0x580, 0x00}}},
      {"$AA10 $A2 = 3, bit 7 clear: slot $0324", 0x00AA10, bank_00_AA10_M1X0, 0,
       {{0xBA2, {0x03}}, {0x97F, {0x00}}},
       {{0xBD0, 0x8D}, {0xBA3, 0x63}, {0x323, 0x00}, {0x324, 0x0C}, {0x326, 0x30}}},
      {"$AA30 alone", 0x00AA30, bank_00_AA30_M1X0, 0,
       {{0xBAD, {0x09}}, {0xBD0, {0x09}}, {0xBA2, {0x02}}},
       {{0xBAD, 0x09}, {0xBD0, 0x09}, {0xB61, 0x00}, {0x80F, 0x00}, {0x90F, 0x00}, {0x323, 0x00},
        {0x324, 0x00}, {0x325, 0x22}, {0x326, 0x10}, {0xBA3, 0x63}}},
      {"$AA4C", 0x00AA4C, bank_00_AA4C_M1X0, 0, {{0x80F, {0xFF}}, {0x90F, {0xFF}}},
       {{0x80F, 0xBF}, {0x90F, 0xBF}, {0xBE0, 0x81}, {0x324, 0x20}, {0x326, 0x20}}},
      {"$AA58 alone", 0x00AA58, bank_00_AA58_M1X0, 0, {{0x80F, {0xFF}}},
       {{0x80F, 0xFF}, {0xBE0, 0x00}, {0x324, 0x20}, {0x326, 0x20}}},
      {"$AA7D", 0x00AA7D, bank_00_AA7D_M1X0, 0,
       {{0x762, {0xFF}}, {0x763, {0xFF}}, {0x42A, {9, 9, 9, 9, 9, 9}}, {0xBB0, {0x84}}},
       {{0x762, 0xFD}, {0x763, 0xDB}, {0x80F, 0x40}, {0x90F, 0x40}, {0xBB0, 0x00}, {0x42A, 0x00},
        {0x42B, 0x00}, {0x42C, 0x2D}, {0x42D, 0x25}, {0x42E, 0x75}, {0x42F, 0x4E}, {0x327, 0x91},
        {0x324, 0x80}, {0x048, 0x80}, {0xBE0, 0x80}, {0xBBC, 0x80}, {0xB50, 0x80}, {0xB61, 0x01},
        {0x770, 0x80}, {0x771, 0x26}, {0x772, 0x46}, {0x773, 0x86}, {0xBA3, 0x06}}},
  });
}

// $AA7D hands its caller the level it set: Y = 6 in all sixteen bits, A = 6,
// X untouched.
TEST_F(RangeA80B, LevelSetUpReturnsSixInY) {
  // Page puts $8421 into Y, and that high byte is the point of the test: a routine that set only
  // the low byte would return $8406. X gets its own value afterwards, so that an accidental write
  // to it can be told apart from the step word.
  GuestState st = Page(0x8421);
  st.x = 0x2468;
  RunResult r = RunNative(0x00AA7D, bank_00_AA7D_M1X0, st);
  EXPECT_EQ(r.y, 0x0006);
  EXPECT_EQ(r.a & 0xFF, 0x06);
  EXPECT_EQ(r.x, 0x2468);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.z, 0);
}

// The word copy only loads, stores and counts Y down: REP #$20 and SEP #$20
// change M alone, so the carry comes back as it went in.
TEST_F(RangeA80B, WordCopyKeepsTheCarry) {
  // Both carry values are needed, since a routine that always cleared or always set the carry
  // would pass with one of them.
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE(+carry);
    GuestState st = Page(0);
    st.x = 0x1357;
    st.c = carry;
    RunResult r = RunNative(0x00AA5E, bank_00_AA5E_M1X0, st);
    CheckRun("$AA5E", r, {{0x048, 0x81}, {0x577, 0x00}, {0x580, 0x00}});
    EXPECT_EQ(r.c, carry);
    EXPECT_EQ(r.a & 0xFF, 0x81);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.n, 1);
    EXPECT_EQ(r.z, 0);
    // Y starts at the last word offset and goes down by 2 until it turns negative. For the eight
    // bytes $0578-$057F that is 6, 4, 2, 0, and then $FFFE, which ends the loop and is what the
    // caller gets back.
    EXPECT_EQ(r.y, 0xFFFE);
    EXPECT_EQ(r.x, 0x1357);
  }
}

// ---- The state sequence ----

TEST_F(RangeA80B, StateSequence) {
  // The bytes a start request writes whatever its mode, kept in one place so that the three start
  // rows share them. The other rows leave the block out, and the row for $82 at index 2 demands
  // the opposite, $0744 still 0.
  const std::vector<Expect> block = {{0x744, 0x00}, {0x745, 0x31}, {0x746, 0x00}, {0x747, 0x4F},
                                     {0x748, 0x7E}, {0x749, 0x02}, {0x74A, 0x11}, {0x74B, 0x10},
                                     {0x74C, 0x4F}, {0x74D, 0x7E}, {0x70C, 0x30}};
  // Takes its argument by value and appends the common block to that copy, so the shared list
  // itself never changes between rows.
  auto with = [&](std::vector<Expect> more) {
    more.insert(more.end(), block.begin(), block.end());
    return more;
  };
  // In $0BC0 bit 7 marks a request and the remaining bits the mode, so $81 is stored back as $01.
  // A start sets the count $0BC3 to 1, which lets the next call run state 0 without delay. It also
  // clears bit 2 of $0761 ($FF becomes $FB), and the end sets it again and restores $0763 from
  // $076B. State 1 branches on the counter: 8 goes back to index 0, 9 goes to index 4 and $0A goes
  // to index 6.
  RunCases({
      {"idle", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC3, {0x07}}}, {{0xBC0, 0x00}, {0xBC3, 0x07}}},
      {"start $81", 0x00AADB, fn_00_AADB_M1X0, 0,
       {{0xBC0, {0x81}}, {0xBC1, {0xFF}}, {0xBC2, {9}}, {0xBC4, {4, 1}}, {0x763, {0xFF}}, {0x761, {0xFF}},
        {0x97F, {0x80}}},
       with({{0xBC0, 0x01}, {0xBC4, 0x00}, {0xBC5, 0x00}, {0xBC3, 0x01}, {0xBC2, 0x00}, {0xBC1, 0x00},
             {0x763, 0x00}, {0x761, 0xFB}, {0xBC8, 0x40}})},
      {"start $80", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC0, {0x80}}}, with({{0xBC0, 0x00}, {0xBC3, 0x01}})},
      {"start $83", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC0, {0x83}}}, with({{0xBC0, 0x03}})},
      {"$82 at index 2", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC0, {0x82}}, {0xBC4, {0x02}}, {0xBC3, {0x07}}},
       {{0xBC0, 0x02}, {0xBC3, 0x07}, {0x70D, 0x00}, {0x744, 0x00}}},
      {"$82 elsewhere: the end", 0x00AADB, fn_00_AADB_M1X0, 0,
       {{0xBC0, {0x82}}, {0xBC4, {0x04}}, {0x76B, {0x5A}}, {0xBC2, {0x07}}},
       {{0xBC0, 0x00}, {0xBD0, 0x02}, {0xBC2, 0x00}, {0x763, 0x5A}, {0x761, 0x04}, {0x70D, 0x30}}},
      {"mode 3 expires", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC0, {0x03}}, {0xBC3, {0x01}}},
       {{0xBC0, 0x00}, {0x70D, 0x30}}},
      {"mode 2 expires", 0x00AADB, fn_00_AADB_M1X0, 0, {{0xBC0, {0x02}}, {0xBC3, {0x01}}, {0xBC2, {0x07}}},
       {{0xBC0, 0x00}, {0xBD0, 0x02}, {0xBC2, 0x00}, {0x70D, 0x30}}},
      {"state 0 with the counter at $FF", 0x00AB29, bank_00_AB29_M1X0, 0,
       {{0xBC3, {0x01}}, {0xBC2, {0xFF}}, {0xBC6, {0x01, 0x00}}, {0xBC8, {0x20}}},
       {{0xBC2, 0x00}, {0xBD0, 0x80}, {0x328, 0x82}, {0x324, 0x01}, {0x326, 0x20}, {0xBC3, 0x20},
        {0xBC4, 0x02}, {0xBC5, 0x00}}},
      {"state 0 count of 0 wraps", 0x00AB29, bank_00_AB29_M1X0, 0, {{0xBC3, {0x00}}},
       {{0xBC3, 0xFF}, {0xBC2, 0x00}}},
      {"state 1 below 9", 0x00AB51, bank_00_AB51_M1X0, 2, {{0xBC3, {0x01}}, {0xBC2, {0x08}}, {0xBC4, {2}}},
       {{0xBD0, 0x01}, {0xBC3, 0x08}, {0xBC4, 0x00}}},
      {"state 1 at 9", 0x00AB51, bank_00_AB51_M1X0, 2, {{0xBC3, {0x01}}, {0xBC2, {0x09}}},
       {{0xBD0, 0x01}, {0xBC3, 0x06}, {0xBC4, 0x04}}},
      {"state 1 above 9", 0x00AB51, bank_00_AB51_M1X0, 2, {{0xBC3, {0x01}}, {0xBC2, {0x0A}}},
       {{0xBD0, 0x02}, {0xBC3, 0x08}, {0xBC4, 0x06}}},
      {"state 2", 0x00AB82, bank_00_AB82_M1X0, 4, {{0xBC3, {0x01}}, {0xBC4, {4}}},
       {{0xBC1, 0x01}, {0xBC3, 0x02}, {0xBC4, 0x00}}},
      {"state 3", 0x00AB8E, bank_00_AB8E_M1X0, 6, {{0xBC3, {0x01}}, {0xBC0, {0x01}}, {0x76B, {0x33}}},
       {{0xBC0, 0x00}, {0x763, 0x33}, {0x761, 0x04}, {0x70D, 0x30}}},
  });
}

// A start with mode 1 visits state 0 ten times, posting 2 to 11, and stops.
TEST_F(RangeA80B, StateSequenceRunsToItsEnd) {
  // The chain can be followed through the states. State 0 raises $0BC2 and posts that value plus
  // 1, so the first visit posts 2. Counter values 1 to 8 return to state 0; 9 passes through state
  // 2, which sets $0BC1 and returns as well; 10 goes to state 3, which ends the run. That makes
  // ten visits, and the last one posts 11.
  GuestState st = Page(0, {{0xBC0, {0x81}}, {0x97F, {0x80}}});
  std::vector<uint8_t> posted;
  int steps = 0;
  for (; steps < 2000 && (steps == 0 || st.ram[0xBC0] != 0); ++steps) {
    // The flag byte is cleared before each call because the sequence only sets bits in it. Without
    // this, one post would be recorded again on the calls that merely count down. Bit $40 belongs
    // to slot $0323, the slot chosen when bit 7 of $097F is set.
    st.ram[0x326] = 0;
    RunResult r = RunNative(0x00AADB, fn_00_AADB_M1X0, st);
    ASSERT_EQ(r.tier_calls, 0);
    if (r.ram[0x326] & 0x40) posted.push_back(r.ram[0x323]);
    st.ram = r.ram;
  }
  EXPECT_EQ(posted, (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(st.ram[0xBC1] & 1, 1);
  EXPECT_EQ(st.ram[0x70D], 0x30);
}

// ---- The toggle step ----

TEST_F(RangeA80B, ToggleStep) {
  // The seven bytes a toggle has to change together, to $80 when it switches on and to $00 when it
  // switches off. If the routine gains or loses a member, this list is the place to change, since
  // the rows build their expectations from it.
  const std::vector<uint16_t> group = {0xBA0, 0xB21, 0xB61, 0xB01, 0xB41, 0x80F, 0x90F};
  auto all = [&](uint8_t v) {
    std::vector<Expect> e;
    for (uint16_t g : group) e.push_back({g, v});
    return e;
  };
  auto plus = [](std::vector<Expect> a, const std::vector<Expect> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Starts the group in the on state for the rows that switch off. Zeroed RAM would make those
  // rows pass even if the routine wrote nothing.
  std::vector<Poke> ones;
  for (uint16_t g : group) ones.push_back({g, {0x80}});
  auto with = [](std::vector<Poke> a, const std::vector<Poke> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // $0BAD gates the routine, $0BAE delays it, bit 0 of $0BAC is the on state and $0BBF counts down
  // while it is on. Requests are flagged in bit 7, and taking one clears that bit alone: $81
  // leaves $01. Bit 7 of $004C is carried into $0321, so switching off stores $00 or $80 depending
  // on it. The blink counter $0BAF ends an on phase by going from 1 to $FF and begins one by going
  // from $FF to $10.
  RunCases({
      {"gate closed", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAE, {0x05}}, {0x0A1, {0x80}}},
       {{0xBAE, 0x05}, {0x0A1, 0x80}}},
      {"delay", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0xBAE, {0x05}}, {0x0A1, {0x80}}},
       {{0xBAE, 0x04}, {0x0A1, 0x80}, {0xBAC, 0x00}}},
      {"finish from phase 3", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0x0A1, {0x80}}, {0xBAC, {3}}, {0xBC0, {1}}, {0xBB0, {1}}, {0xBBC, {1}},
                   {0xB60, {1}}, {0xB50, {1}}, {0x810, {1}}}),
       {{0x0A1, 0x00}, {0xBAC, 0x03}, {0xBA0, 0x00}, {0xB21, 0x80}, {0x90F, 0x80}, {0xBAD, 0x00},
        {0xBC0, 0x00}, {0xBB0, 0x00}, {0xBBC, 0x00}, {0xB60, 0x00}, {0xB50, 0x00}, {0x810, 0x00},
        {0x320, 0x80}, {0x607, 0x80}, {0xBA4, 0x0E}, {0xBA6, 0x0A}}},
      {"switch on with the frame byte negative", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       {{0xBAD, {1}}, {0x0A1, {0x80}}, {0x04C, {0x80}}},
       plus(all(0x80), {{0xBAC, 0x01}, {0xBAE, 0x20}, {0x321, 0x81}, {0xBBF, 0x20}, {0xBDD, 0x82},
                        {0x100C, 0x81}})},
      {"switch off", 0x00ABEB, fn_00_ABEB_M1X0, 0, with(ones, {{0xBAD, {1}}, {0x0A1, {0x80}}, {0xBAC, {1}}}),
       plus(all(0x00), {{0xBAC, 0x00}, {0x321, 0x00}, {0xBBF, 0x00}, {0xBDD, 0x02}, {0x100C, 0x80}})},
      {"switch off with the frame byte negative", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0x0A1, {0x80}}, {0xBAC, {1}}, {0x04C, {0x80}}}),
       plus(all(0x00), {{0xBAC, 0x00}, {0x321, 0x80}})},
      {"the toggle request loses bit 7 only", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0x0A1, {0x81}}},
       {{0x0A1, 0x01}, {0xBAC, 0x01}}},
      {"second request", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0xBAC, {1}}, {0x0A3, {0x81}}},
       {{0x0A3, 0x01}, {0xBAC, 0x03}, {0xBDD, 0x84}}},
      {"second request waits while off", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0x0A3, {0x81}}},
       {{0x0A3, 0x81}, {0xBAC, 0x00}}},
      {"abort", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0xBAC, {1}}, {0x0A3, {0x01}}, {0x09F, {0x01}}, {0x09D, {0x03}},
                   {0xC00, {0x55}}}),
       {{0xBA4, 0x0E}, {0xBA6, 0x04}, {0xBA8, 0x04}, {0xC00, 0x00}, {0xB21, 0x40}, {0xB61, 0x40},
        {0xB01, 0x40}, {0xB41, 0x40}, {0x80F, 0x40}, {0x90F, 0x40}, {0xBA0, 0x00}, {0xBAD, 0x00},
        {0xBBF, 0x00}, {0xBDD, 0x02}, {0x100C, 0x80}}},
      {"count-down runs out", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0xBAC, {1}}, {0xBBF, {1}}},
       plus(all(0x80), {{0xBBF, 0x00}, {0xBDD, 0x02}, {0xBAF, 0x10}})},
      {"frame byte 1 freezes the count-down", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       {{0xBAD, {1}}, {0xBAC, {1}}, {0xBBF, {5}}, {0x04C, {1}}}, {{0xBBF, 0x05}}},
      {"watched bytes: off now", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0xBAC, {1}}, {0x09F, {0x85}}, {0x09D, {0x80}}}),
       plus(all(0x00), {{0x09F, 0x05}, {0x09D, 0x00}, {0x980, 0x81}, {0x880, 0x81}, {0xBAF, 0xFF}})},
      {"watched bytes: off now, the low bits kept", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0xBAC, {1}}, {0x09D, {0x81}}}), plus(all(0x00), {{0x09D, 0x01}, {0xBAF, 0xFF}})},
      {"blink runs out", 0x00ABEB, fn_00_ABEB_M1X0, 0,
       with(ones, {{0xBAD, {1}}, {0xBAC, {1}}, {0x09D, {0x05}}, {0xBAF, {0x01}}}),
       plus(all(0x00), {{0xBAF, 0xFF}})},
      {"blink on again", 0x00ABEB, fn_00_ABEB_M1X0, 0, {{0xBAD, {1}}, {0xBAC, {1}}, {0x09D, {0x05}}, {0xBAF, {0xFF}}},
       plus(all(0x80), {{0xBAF, 0x10}})},
  });
}

// ---- The animator ----

TEST_F(RangeA80B, AnimatorStartStopAndTick) {
  // Three records of four bytes at $0BE1, $0BE5 and $0BE9 drive three sprites. X is the step's X
  // byte less the word at $0714: $20 - $08 = $18 on a start. With $0714 at $40 it is -$20, so the
  // low byte is $E0 and bit 8 goes into $031D. All three records stand at index 0 there, so each
  // two-bit field is 11 and the byte is $3F, whereas without a negative X it is $2A.
  RunCases({
      {"idle", 0x00AD1B, fn_00_AD1B_M1X0, 0, {{0x2D1, {0x11}}}, {{0x2D1, 0x11}, {0x047, 0x00}}},
      {"stop", 0x00AD1B, fn_00_AD1B_M1X0, 0, {{0xBE0, {0x80}}, {0xBE4, {0x33}}},
       {{0xBE0, 0x00}, {0x2D1, 0xE0}, {0x2D5, 0xE0}, {0x2D9, 0xE0}, {0x047, 0x80}, {0xBE4, 0x33}}},
      // Start: the first steps at $00, $0D and $1A are fetched in the same call.
      {"start", 0x00AD1B, fn_00_AD1B_M1X0, 0, {{0xBE0, {0x81}}, {0x31D, {0xC0}}, {0x714, {0x08, 0x00}}},
       {{0xBE0, 0x01}, {0xBE4, 0x00}, {0xBE8, 0x0D}, {0xBEC, 0x1A}, {0x2D3, 0x21}, {0x2D7, 0x21},
        {0x2DB, 0x21}, {0xBE3, 0x03}, {0xBE7, 0x04}, {0xBEB, 0x03}, {0xBE2, 0x06}, {0xBE1, 0x02},
        {0x2D1, 0x20}, {0x2D5, 0x60}, {0x2D9, 0xA0}, {0x2D2, 0xE2}, {0x2D0, 0x18}, {0x2D4, 0xB8},
        {0x2D8, 0x38}, {0x31D, 0xEA}, {0x047, 0x80}}},
      // The same start on bits 0-5 set and 6-7 clear: the tick replaces bits
      // 0-5 and keeps 6-7.
      {"start keeps bits 6-7 of the high-table byte", 0x00AD1B, fn_00_AD1B_M1X0, 0,
       {{0xBE0, {0x81}}, {0x31D, {0x3F}}, {0x714, {0x08, 0x00}}}, {{0x31D, 0xEA & 0x3F}}},
      // A hold of 0 at the hide: the countdown wraps on the next decrement.
      {"hide with the X byte kept", 0x00AD1B, fn_00_AD1B_M1X0, 0,
       {{0xBE0, {0x01}}, {0xBE1, {0x01, 0x02, 0x00, 0x00}}, {0xBE5, {0x05, 0, 0, 0}}, {0xBE9, {0x05, 0, 0, 0}},
        {0x2D0, {0x77}}, {0x31D, {0x00}}},
       {{0xBE2, 0x00}, {0xBE1, 0x00}, {0x2D1, 0xE0}, {0x2D0, 0x77}, {0x31D, 0x2A}}},
      // A negative difference: bit 8 goes to the high table.
      {"negative X", 0x00AD1B, fn_00_AD1B_M1X0, 0,
       {{0xBE0, {0x01}}, {0xBE1, {0x05, 0, 0, 0}}, {0xBE5, {0x05, 0, 0, 0}}, {0xBE9, {0x05, 0, 0, 0}},
        {0x714, {0x40, 0x00}}},
       {{0x2D0, 0xE0}, {0x31D, 0x3F}}},
  });
}

// Step bytes past the table and the index wrap: the index is Y + 3 modulo
// 256, then ANDed with $7F; jump markers are followed.
TEST_F(RangeA80B, AnimatorIndexWrapsAndFollowsMarkers) {
  // All three counts are 1, so each record fetches a new step in this call. $FE + 3 is $101, which
  // wraps to 1. $09 + 3 is $0C and $23 + 3 is $26, where the markers send the index back to $00
  // and $1A, the starts of those two lists.
  GuestState st = Page(0, {{0xBE0, {0x01}},
                           {0xBE1, {0x01, 0x00, 0x00, 0xFE}},
                           {0xBE5, {0x01, 0x00, 0x00, 0x09}},
                           {0xBE9, {0x01, 0x00, 0x00, 0x23}}});
  RunResult r = RunNative(0x00AD1B, fn_00_AD1B_M1X0, st);
  CheckRun("wrap", r, {{0xBE4, 0x01}, {0xBE8, 0x00}, {0xBEC, 0x1A}, {0xBE7, 0x03}, {0xBEB, 0x03}});
}

// ---- The step sequencer and its copy lists ----

TEST_F(RangeA80B, StepSequencer) {
  // $81 starts the repeating run at index 0, while $80 plays the single step at index 9 and
  // switches itself off. A step entry is three bytes, a duration and a list address, so the stored
  // index is already 3 past the step being shown. It is an 8-bit index: $FF + 3 gives 2. A
  // duration of 1 expires on the next call, and 0 wraps to $FF before it can expire.
  RunCases({
      {"idle", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBE, {0x05}}}, {{0xBBE, 0x05}, {0x048, 0x00}}},
      {"start: step 0", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x81}}},
       {{0xBBC, 0x01}, {0xBBE, 0x01}, {0xBBD, 0x03}, {0x400, 0x11}, {0x403, 0x44}, {0x404, 0x00},
        {0x048, 0x81}}},
      {"one shot: step at index 9", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x80}}},
       {{0xBBC, 0x00}, {0xBBE, 0x04}, {0xBBD, 0x0C}, {0x400, 0x11}, {0x048, 0x81}}},
      {"count-down", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x01}}, {0xBBD, {0x03}}, {0xBBE, {0x05}}},
       {{0xBBE, 0x04}, {0xBBD, 0x03}, {0x048, 0x00}}},
      {"duration 0 wraps", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x01}}, {0xBBE, {0x00}}},
       {{0xBBE, 0xFF}, {0x048, 0x00}}},
      {"step 1: two records", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x01}}, {0xBBD, {0x03}}, {0xBBE, {0x01}}},
       {{0xBBE, 0x02}, {0xBBD, 0x06}, {0x410, 0x55}, {0x411, 0x66}, {0x420, 0x77}, {0x422, 0x99},
        {0x423, 0x00}, {0x048, 0x81}}},
      {"end marker: back to step 0", 0x00AE0B, fn_00_AE0B_M1X0, 0,
       {{0xBBC, {0x01}}, {0xBBD, {0x24}}, {0xBBE, {0x01}}}, {{0xBBD, 0x03}, {0xBBE, 0x01}, {0x400, 0x11}}},
      {"index wraps", 0x00AE0B, fn_00_AE0B_M1X0, 0, {{0xBBC, {0x01}}, {0xBBD, {0xFF}}, {0xBBE, {0x01}}},
       {{0xBBD, 0x02}, {0x048, 0x81}}},
      {"empty list still asks for the upload", 0x00AE0B, fn_00_AE0B_M1X0, 0,
       {{0xBBC, {0x01}}, {0xBBD, {0x06}}, {0xBBE, {0x01}}}, {{0xBBD, 0x09}, {0x048, 0x81}}},
  });
}

TEST_F(RangeA80B, CopyListRunner) {
  // A list record is a count word, a destination word and count + 1 data bytes; a count word of 0
  // ends the list, so the shortest record copies two bytes. X comes back at that end word: $1000 +
  // 4 + 3 = $1007 in the second row. In the overlap row the source is $1004 and the destination
  // $1006, so the two zeros overwrite $11 and $22 before they are read. The copied zeros at $1008
  // then serve as the end word.
  struct L {
    const char *what;
    uint8_t db;
    std::vector<uint8_t> list;  // at $1000
    std::vector<Expect> want;
    uint8_t db_after;
    uint16_t x_after, y_after;
  } cases[] = {
      {"empty list keeps DB", 0x7E, {0x00, 0x00}, {}, 0x7E, 0x1000, 0x5555},
      {"count n copies n + 1 bytes", 0x00, {0x02, 0x00, 0x00, 0x05, 0xAA, 0xBB, 0xCC, 0x00, 0x00},
       {{0x500, 0xAA}, {0x502, 0xCC}, {0x503, 0x00}}, 0x00, 0x1007, 0x0503},
      // Destination above the source, overlapping: ascending byte by byte.
      {"overlap", 0x00, {0x03, 0x00, 0x06, 0x10, 0x00, 0x00, 0x11, 0x22},
       {{0x1006, 0x00}, {0x1007, 0x00}, {0x1008, 0x00}, {0x1009, 0x00}}, 0x00, 0x1008, 0x100A},
  };
  for (const L &c : cases) {
    GuestState st = Page(0, {{0x1000, c.list}});
    // Page leaves the flags as the M1X0 routines need them, so both have to be cleared for this
    // one. It reads its counts and addresses as whole words, and its variant exists for M = 0, X =
    // 0 only.
    st.m = 0;
    st.xf = 0;
    st.x = 0x1000;
    st.y = 0x5555;
    st.db = c.db;
    // An empty list performs no block move, and a block move is what sets DB to the destination
    // bank. Hence $7E survives in the first row. Y = $5555 likewise shows that the empty list does
    // not touch the destination register.
    RunResult r = RunNative(0x00AE4B, bank_00_AE4B_M0X0, st);
    CheckRun(c.what, r, c.want);
    EXPECT_EQ(r.db, c.db_after) << c.what;
    EXPECT_EQ(r.a, 0x0000) << c.what;
    EXPECT_EQ(r.x, c.x_after) << c.what;
    EXPECT_EQ(r.y, c.y_after) << c.what;
  }
}

// A start runs the step at index 0 even where the byte at index 1 has bit 7
// clear: the first step here is a duration of 7 and an empty list in work
// RAM at $0F00.
void FirstStepEmptyList() { ASSERT_TRUE(PatchImage(0x00AE5D, {0x07, 0x00, 0x0F})); }

TEST_F(RangeA80B, StepSequencerStartsAtIndexZero) {
  // The patch routine is handed over as the set-up hook, so the changed table bytes are in the
  // image before the step sequencer reads them. Page zeroes the work RAM at $0F00, which is what
  // makes the patched list address an empty list.
  RunResult r = RunNative(0x00AE0B, fn_00_AE0B_M1X0, Page(0, {{0xBBC, {0x81}}}), FirstStepEmptyList);
  CheckRun("start", r, {{0xBBC, 0x01}, {0xBBE, 0x07}, {0xBBD, 0x03}, {0x048, 0x81}});
}

// ---- The phase controller ----

TEST_F(RangeA80B, PhaseController) {
  // A request in $0BB0 is its mode with bit 7 set, and the mode plus 1 is stored back: $82 becomes
  // $03. $0BB2 is the running count and $0BB3 its reload value, decremented already in the
  // starting call, hence $0B beside $0C in mode 0. $0BB6 counts the transfers, and the fourth
  // clears $0BB7, which enables them. Bit 7 of $037D marks a transfer still pending; it holds back
  // the next one but not the phase step.
  RunCases({
      {"idle sets DB only", 0x00AFA8, fn_00_AFA8_M1X0, 0, {{0xBB2, {0x05}}}, {{0xBB2, 0x05}, {0x70F, 0x00}}},
      {"mode 0", 0x00AFA8, fn_00_AFA8_M1X0, 0, {{0xBB0, {0x80}}, {0xBB4, {0x02}}},
       {{0xBB0, 0x01}, {0xBB7, 0x00}, {0xBB2, 0x0B}, {0xBB3, 0x0C}, {0xBB4, 0x00}, {0x70F, 0x00}}},
      {"mode 2: a phase step at once", 0x00AFA8, fn_00_AFA8_M1X0, 0,
       {{0xBB0, {0x82}}, {0xBB4, {0x03}}, {0xBB2, {0x09}}},
       {{0xBB0, 0x03}, {0xBB7, 0x02}, {0xBBC, 0x80}, {0xBB3, 0x0C}, {0xBB5, 0x01}, {0xBB6, 0x00},
        {0xBB2, 0x09}, {0xBB4, 0x00}, {0x717, 0x03}, {0x70F, 0x02}}},
      {"other mode: $B2 of 0 wraps", 0x00AFA8, fn_00_AFA8_M1X0, 0, {{0xBB0, {0x83}}, {0xBB2, {0x00}}},
       {{0xBB0, 0x04}, {0xBB5, 0x02}, {0xBB3, 0x08}, {0xBB6, 0x04}, {0xBBC, 0x81}, {0xBB2, 0xFF}}},
      {"mode $7F stores $80", 0x00AFA8, fn_00_AFA8_M1X0, 0, {{0xBB0, {0xFF}}, {0xBB2, {0x05}}},
       {{0xBB0, 0x80}, {0xBB7, 0x7F}}},
      {"suspended", 0x00AFA8, fn_00_AFA8_M1X0, 0, {{0xBB0, {0x01}}, {0x05B, {0x01}}, {0xBB2, {0x01}}, {0xBB7, {2}}},
       {{0xBB2, 0x01}, {0x37D, 0x00}, {0x70F, 0x00}}},
      {"posts a transfer, then the phase", 0x00AFA8, fn_00_AFA8_M1X0, 0,
       {{0xBB0, {0x01}}, {0xBB7, {0x02}}, {0xBB5, {0x03}}, {0xBB6, {0x02}}, {0xBB2, {0x01}}, {0xBB3, {0x07}},
        {0xBB4, {0x01}}, {0x70F, {0x10}}},
       {{0x37D, 0x81}, {0xBB6, 0x03}, {0xBB5, 0x00}, {0xBB2, 0x07}, {0xBB4, 0x02}, {0x717, 0x01},
        {0x70F, 0x12}}},
      {"the fourth transfer ends them", 0x00AFA8, fn_00_AFA8_M1X0, 0,
       {{0xBB0, {0x01}}, {0xBB7, {0x02}}, {0xBB6, {0x03}}, {0xBB5, {0x02}}, {0xBB2, {0x05}}},
       {{0x37D, 0x81}, {0xBB6, 0x04}, {0xBB5, 0x02}, {0xBB7, 0x00}, {0xBB2, 0x04}}},
      {"request pending: no transfer", 0x00AFA8, fn_00_AFA8_M1X0, 0,
       {{0xBB0, {0x01}}, {0xBB7, {0x02}}, {0x37D, {0x80}}, {0xBB6, {0x01}}, {0xBB2, {0x01}}, {0xBB3, {0x04}}},
       {{0xBB6, 0x01}, {0x37D, 0x80}, {0xBB2, 0x04}, {0x70F, 0x02}}},
  });
}

// ---- The transfer request and the interpreter-only entries ----

TEST_F(RangeA80B, InterpreterOnlyEntriesHaveEmptyRows) {
  // An entry that runs in the interpreter still needs a row, because a missing row and an empty
  // one are different findings. The null check on DispatchRow is an ASSERT, as the lines after it
  // dereference the pointer.
  EXPECT_TRUE(RowHoldsOnly(0x00B03F, 2, fn_00_B03F_M1X0));
  for (uint32_t a : {0xB07D, 0xB118, 0xB231, 0xB287, 0xB2A3, 0xB2B2, 0xB4AA, 0xB4BC, 0xB73B, 0xB849, 0xB951}) {
    const DispatchEntry *row = DispatchRow(a);
    ASSERT_NE(row, nullptr) << std::hex << a;
    EXPECT_TRUE(!row->fn[0] && !row->fn[1] && !row->fn[2] && !row->fn[3]) << std::hex << a;
    EXPECT_EQ(row->inline_arg_bytes, 0) << std::hex << a;
  }
}

// The guest code at a bank-00 address replaced, for one run, by a marker:
// LDA #$5A; STA $1D00; RTS.
uint32_t s_marker_at;
// The hook takes no arguments, so the target address travels through s_marker_at, which must be
// set before the hook runs. Bank 00 is mapped from $8000 upward to the start of the ROM, so $B287
// lies at offset $3287. The bytes are written to the cartridge's own copy, so the machine has to
// be booted first.
void PlaceMarkerInRom() {
  static const uint8_t kMarker[] = {0xA9, 0x5A, 0x8D, 0x00, 0x1D, 0x60};
  memcpy(g_snes->cart->rom + (s_marker_at - 0x8000), kMarker, sizeof kMarker);
}

// Each interpreter-only alias runs the guest code at its entry in the
// interpreter, and $BD2F's tail jump reaches $B287's code there too.
TEST_F(RangeA80B, InterpreterOnlyAliasesRunTheGuestCode) {
  // The alias names are generated from the same list as their declarations, and the address comes
  // from the same token. An alias and the place where its marker is put therefore cannot drift
  // apart.
  const struct {
    uint16_t addr;
    void (*alias)(CpuState *);
  } aliases[] = {
#define KVL_ALIAS(a) {0x##a, fn_00_##a},
      KVL_INTERPRETER_ONLY(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (const auto &c : aliases) {
    BootNative();
    EnterState(Page(0));
    // The order matters: booting provides the cartridge that is patched, and the marker has to be
    // in place before the alias is called. Taking S just before the call lets the check below see
    // the return address being pulled.
    s_marker_at = c.addr;
    PlaceMarkerInRom();
    const uint16_t s0 = g_cpu.S;
    interp_tier_reset_hit_count();
    CallAliasUnderBound(c.alias);
    EXPECT_EQ(interp_tier_hit_count(), 1) << std::hex << c.addr;
    EXPECT_EQ(g_ram[0x1D00], 0x5A) << std::hex << c.addr;
    EXPECT_EQ(g_cpu.S, (uint16_t)(s0 + 2)) << std::hex << c.addr;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << std::hex << c.addr;
    Shutdown();
  }
  // The same marker now sits behind the tail jump. $0600 = $0F comes from the native part at $BD2F
  // and $1D00 = $5A from the interpreted part, so the two bytes together show both halves and a
  // single hand-over between them.
  s_marker_at = 0xB287;
  RunResult r = RunNative(0x00BD2F, fn_00_BD2F_M1X0, Page(0), PlaceMarkerInRom);
  CheckRun("$BD2F to $B287", r, {{0x600, 0x0F}, {0x1D00, 0x5A}}, 1);
}

TEST_F(RangeA80B, TransferRequestWritesOneRecord) {
  // The two registers index separate tables: Y picks the destination high byte, which goes up by 4
  // from $50, and A the source high byte, which goes up by 4 from $20. For A = 7 that is $20 + $1C
  // = $3C, and for Y = 3 it is $50 + $0C = $5C.
  struct T {
    uint16_t a, y;
    uint8_t vram_high, source_high;
  } cases[] = {{0x0000, 0x0000, 0x50, 0x20}, {0x0007, 0x0003, 0x5C, 0x3C}, {0x0003, 0x0001, 0x54, 0x2C}};
  for (const T &c : cases) {
    // The area starts out filled with 9 so that a byte of the record left unwritten is noticed.
    // The record covers $037F-$0386, the end byte follows at $0387, and the $11 at $0388 has to
    // survive, which shows that nothing is written after the end byte.
    GuestState st = Page(0, {{0x37F, {9, 9, 9, 9, 9, 9, 9, 9, 0x80, 0x11, 0x22}}, {0x37D, {0x81}}});
    st.a = c.a;
    st.y = c.y;
    RunResult r = RunNative(0x00B03F, fn_00_B03F_M1X0, st);
    CheckRun("record", r,
             {{0x37F, 0x80}, {0x380, 0x00}, {0x381, c.vram_high}, {0x382, 0x00}, {0x383, c.source_high},
              {0x384, 0x7E}, {0x385, 0x00}, {0x386, 0x04}, {0x387, 0x7F}, {0x388, 0x11}, {0x37D, 0x81}});
    EXPECT_EQ(r.x, 0x0400);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.a & 0xFF, 0x81);
    EXPECT_EQ(r.n, 1);
  }
  // The whole 16-bit A indexes the source table: a high byte of 1 reads a
  // page further on (here work RAM of bank $7E).
  GuestState st = Page(0);
  // DB = $7E moves the table reads into work RAM, where the test can place bytes of its own. $B171
  // is the source table at $B071 plus the index $0100, and $B06D is the first destination entry.
  // An implementation that used the low byte of A would read $B071 and miss the $6A.
  st.db = 0x7E;
  st.a = 0x0100;
  st.y = 0x0000;
  st.ram[0xB171] = 0x6A;
  st.ram[0xB06D] = 0x12;
  RunResult r = RunNative(0x00B03F, fn_00_B03F_M1X0, st);
  CheckRun("bank $7E", r, {{0x381, 0x12}, {0x383, 0x6A}});
}

TEST_F(RangeA80B, ShortRoutinesOfTheStretchEnd) {
  // Addresses and routines are listed by hand here, because the prefixes and names do not follow
  // from one macro as they do in the first stretch.
  const struct {
    uint32_t addr;
    RecompFn fn;
  } rows[] = {{0x00BD2F, fn_00_BD2F_M1X0},   {0x00BD40, fn_00_BD40_M1X0},   {0x00BD6A, bank_00_BD6A_M1X0},
              {0x00BD79, bank_00_BD79_M1X0}, {0x00BDA5, bank_00_BDA5_M1X0}, {0x00BDFC, bank_00_BDFC_M1X0},
              {0x00BE14, bank_00_BE14_M1X0}, {0x00BECB, bank_00_BECB_M1X0}, {0x00BEDC, fn_00_BEDC_M1X0},
              {0x00BA0E, fn_00_BA0E_M1X0},   {0x00BA15, fn_00_BA15_M1X0},   {0x00BA1A, fn_00_BA1A_M1X0},
              {0x00BA1F, fn_00_BA1F_M1X0},   {0x00BA24, fn_00_BA24_M1X0},   {0x00BA29, fn_00_BA29_M1X0},
              {0x00BA78, fn_00_BA78_M1X0},   {0x00BA7C, fn_00_BA7C_M1X0},   {0x00BA80, fn_00_BA80_M1X0},
              {0x00BA8A, fn_00_BA8A_M1X0},   {0x00B616, fn_00_B616_M1X0},   {0x00B643, fn_00_B643_M1X0},
              {0x00B6B1, fn_00_B6B1_M1X0},   {0x00B6D8, fn_00_B6D8_M1X0},   {0x00B71E, fn_00_B71E_M1X0},
              {0x00B730, fn_00_B730_M1X0},   {0x00B751, fn_00_B751_M1X0},   {0x00B778, fn_00_B778_M1X0},
              {0x00B789, fn_00_B789_M1X0},   {0x00B7C7, fn_00_B7C7_M1X0},   {0x00B7D5, fn_00_B7D5_M1X0},
              {0x00B7E5, fn_00_B7E5_M1X0},   {0x00B823, fn_00_B823_M1X0},   {0x00B837, fn_00_B837_M1X0},
              {0x00B869, fn_00_B869_M1X0},   {0x00B88A, fn_00_B88A_M1X0},   {0x00B896, fn_00_B896_M1X0},
              {0x00B8AD, fn_00_B8AD_M1X0},   {0x00B8CC, fn_00_B8CC_M1X0},   {0x00B8DF, fn_00_B8DF_M1X0},
              {0x00B8ED, fn_00_B8ED_M1X0},   {0x00B932, fn_00_B932_M1X0},   {0x00B939, fn_00_B939_M1X0},
              {0x00B945, fn_00_B945_M1X0},   {0x00B95F, fn_00_B95F_M1X0},   {0x00BEE8, fn_00_BEE8_M1X0},
              {0x00BFBC, fn_00_BFBC_M1X0},   {0x00BFDC, fn_00_BFDC_M1X0}};
  // The count covers all rows between the two addresses, not just this table: $B03F and the
  // interpreter-only entries lie in the same stretch. Adding or dropping any row there changes the
  // number.
  EXPECT_EQ(DispatchRowsIn(0x00B03F, 0x00BFDC), 67u);
  for (const auto &r : rows) EXPECT_TRUE(RowHoldsOnly(r.addr, 2, r.fn));
  // The pass counters with one word store, then the interpreter at $B287.
  GuestState st = Page(0, {{0x600, {9, 9, 9, 9}}});
  RunResult r = RunNative(0x00BD2F, fn_00_BD2F_M1X0, st);
  CheckRun("$BD2F", r, {{0x600, 0x0F}, {0x601, 0x03}, {0x602, 0x80}, {0x603, 0x00}}, 1);
  // The frame bytes go through the direct page.
  GuestState fb = Page(0, {{0xFA0, {1}}, {0xFA8, {1}}, {0xFB0, {1}}, {0xF80, {1}}, {0xF88, {1}}, {0xF90, {1}},
                           {0xB40, {5, 5, 5}}, {0xB47, {5}}, {0x040, {7, 7, 7}}});
  // Page enters with D = $0B00, so the direct-page stores land at $0B40-$0B47 and the bytes at
  // $0040 and $0042 keep their 7. Stores with fixed addresses would clear those instead and fail
  // the last two entries.
  r = RunNative(0x00BD40, fn_00_BD40_M1X0, fb);
  CheckRun("$BD40", r,
           {{0xFA0, 0}, {0xFA8, 0}, {0xFB0, 0}, {0xF80, 0}, {0xF88, 0}, {0xF90, 0}, {0xB40, 0}, {0xB41, 0},
            {0xB42, 2}, {0xB47, 0}, {0x040, 7}, {0x042, 7}});
  EXPECT_EQ(r.x, 0x0000);
  // The saturating increment: $FE and $FF both give $FF, $FF one cycle dearer.
  GuestState inc = Page(0, {{0x1234, {0xFE}}});
  inc.x = 0x1234;
  RunResult r_fe = RunNative(0x00BEDC, fn_00_BEDC_M1X0, inc);
  CheckRun("$FE", r_fe, {{0x1234, 0xFF}});
  // The same state is used again with only the operand changed, so the two cycle counts differ by
  // the path alone. The check compares them with each other and does not depend on the absolute
  // cost.
  inc.ram[0x1234] = 0xFF;
  RunResult r_ff = RunNative(0x00BEDC, fn_00_BEDC_M1X0, inc);
  CheckRun("$FF", r_ff, {{0x1234, 0xFF}});
  EXPECT_EQ(r_ff.cycles, r_fe.cycles + 1);
  EXPECT_EQ(r_ff.n, 1);
  // The hex digits.
  GuestState hex = Page(0);
  // The high byte $12 plays no part in the digits: $A7 is split into $0A at $509A and $07 at
  // $509C. Y receives the whole entry value, so the caller can get back the A that the split used
  // up.
  hex.a = 0x12A7;
  r = RunNative(0x00BECB, bank_00_BECB_M1X0, hex);
  CheckRun("$BECB", r, {{0x509A, 0x0A}, {0x509C, 0x07}});
  EXPECT_EQ(r.y, 0x12A7);
}

// The sample store takes the latched counter through OPVCT: the same word the
// interpreter run stores, in the ring slot the index names; an index of $FF
// spills the high byte into the next page and wraps to $01.
TEST_F(RangeA80B, SampleRingsStoreTheVerticalCounter) {
  // The two entries differ in the index byte and the ring page they use. Each is tried with an
  // ordinary even index and with $FF, the one value at which the word straddles the end of the
  // page.
  struct S {
    uint32_t entry;
    RecompFn fn;
    uint32_t index_off, ring_off;
    uint8_t index;
  } cases[] = {{0x00BD6A, bank_00_BD6A_M1X0, 0x7FF2, 0x7C00, 0x10},
               {0x00BD6A, bank_00_BD6A_M1X0, 0x7FF2, 0x7C00, 0xFF},
               {0x00BD79, bank_00_BD79_M1X0, 0x7FF0, 0x7D00, 0x20},
               {0x00BD79, bank_00_BD79_M1X0, 0x7FF0, 0x7D00, 0xFF}};
  for (const S &c : cases) {
    GuestState st = Page(0);
    st.ram[c.index_off] = c.index;
    // The fill covers $101 bytes, one more than the page, because at index $FF the high byte goes
    // to offset $100. Every byte the run does not write stays $EE, so a store into the wrong slot
    // leaves $EE in the word being compared.
    for (int i = 0; i < 0x101; ++i) st.ram[c.ring_off + i] = 0xEE;
    // The counter value depends on the cycles spent up to the latch, so there is no constant to
    // expect. The interpreted run from the same state serves as the reference, which also ties the
    // native cycle accounting to it.
    RunResult ri = RunInterpreted(c.entry, st);
    RunResult rn = RunNative(c.entry, c.fn, st);
    CheckRun("ring", rn, {{(uint16_t)c.index_off, (uint8_t)(c.index + 2)}});
    uint32_t slot = c.ring_off + c.index;
    uint16_t word = (uint16_t)(rn.ram[slot] | rn.ram[slot + 1] << 8);
    EXPECT_EQ(word, (uint16_t)(ri.ram[slot] | ri.ram[slot + 1] << 8));
    // The vertical counter has nine bits, and on the second read of OPVCT only bit 0 belongs to
    // it. A set bit above bit 8 would mean that the routine stored the rest of that read without
    // masking it.
    EXPECT_EQ(word & 0xFE00, 0);
    EXPECT_EQ(rn.y, word);
  }
}

// The entry read is the one 2 below the index byte at $7FF1: 4 reads $7E02, and 1 and 0 wrap to
// $7EFF and $7EFE. A value of $50 becomes $4C. Smaller numbers count as the higher peak, so $4C
// replaces $4C or more at once only when it is not lower; against $60 it waits for the counter at
// $0050.
TEST_F(RangeA80B, PeakHold) {
  struct P {
    const char *what;
    std::vector<Poke> pokes;
    std::vector<Expect> want;
  } cases[] = {
      {"frame byte not 1: nothing", {{0x04C, {0x02}}, {0x179, {0x30}}}, {{0x179, 0x30}, {0x047, 0x00}}},
      {"below $D8, not lower than the peak: replaced",
       {{0x04C, {1}}, {0x7FF1, {4}}, {0x7E02, {0x50, 0x00}}, {0x7FF3, {5}}, {0x7FF4, {6}}, {0x179, {0x4C}}},
       {{0x17D, 0x4C}, {0x179, 0x4C}, {0x050, 0x40}, {0x047, 0x81}, {0x05C, 0x00}}},
      {"lower: held while the counter runs",
       {{0x04C, {1}}, {0x7FF1, {4}}, {0x7E02, {0x50, 0x00}}, {0x7FF3, {5}}, {0x7FF4, {6}}, {0x179, {0x60}},
        {0x050, {5}}},
       {{0x17D, 0x4C}, {0x179, 0x60}, {0x050, 0x04}}},
      {"lower: replaced when the counter runs out",
       {{0x04C, {1}}, {0x7FF1, {4}}, {0x7E02, {0x50, 0x00}}, {0x7FF3, {5}}, {0x7FF4, {6}}, {0x179, {0x60}},
        {0x050, {1}}},
       {{0x179, 0x4C}, {0x050, 0x40}}},
      {"index 1 reads offset $FF; $D8 is too high",
       {{0x04C, {1}}, {0x7FF1, {1}}, {0x7EFF, {0xD8, 0x00}}, {0x7FF3, {5}}, {0x7FF4, {6}}},
       {{0x05C, 0xD8}, {0x17D, 0xD8}}},
      {"count mismatch: the entry is marked",
       {{0x04C, {1}}, {0x7FF1, {0}}, {0x7EFE, {0x10, 0x00}}, {0x7FF3, {5}}, {0x7FF4, {9}}},
       {{0x7EFF, 0x80}, {0x05C, 0x80}, {0x17D, 0xD8}}},
  };
  for (const P &c : cases) {
    RunResult r = RunNative(0x00BDA5, bank_00_BDA5_M1X0, Page(0, c.pokes));
    CheckRun(c.what, r, c.want);
    // The expected D depends on the first poke of the row, so the $004C byte has to stay first in
    // each list. When it is not 1 the routine leaves D as it was; otherwise D comes back as $0100.
    EXPECT_EQ(r.d, c.pokes[0].bytes[0] == 1 ? 0x0100 : 0x0B00) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what;
  }
}

// $7FFE selects the record, $01 for the one at $0880 and $80 for the one at $0980. Values move in
// steps of 2 in eight bits: $FC goes to the limit $FE, 1 goes down to $FF, and 0 goes down to the
// limit. For the record at $0980 the limit depends on $0600: 3 gives $16, so one step up from $16
// returns to 0. The digits at $509A and $509C are the halves of the new value, $16 giving 1 and 6.
TEST_F(RangeA80B, ValueStepping) {
  struct V {
    const char *what;
    std::vector<Poke> pokes;
    std::vector<Expect> want;
  } cases[] = {
      {"idle", {{0x7FFE, {0}}, {0x095, {0x80}}}, {{0x095, 0x80}}},
      {"layer reset: value 0, digits 0",
       {{0x7FFE, {1}}, {0x0A1, {0x81}}, {0x881, {0x24}}, {0x509A, {9}}, {0x509C, {9}}},
       {{0x0A1, 0x01}, {0x760, 0x17}, {0x761, 0x00}, {0x98E, 0x00}, {0x881, 0x00}, {0x880, 0x81},
        {0x509A, 0}, {0x509C, 0}, {0x600, 0x10}}},
      {"up to the limit", {{0x7FFE, {1}}, {0x095, {0x81}}, {0x881, {0xFC}}},
       {{0x095, 0x01}, {0x881, 0xFE}, {0x880, 0x81}, {0x509A, 0x0F}, {0x509C, 0x0E}}},
      {"up past the limit: 0", {{0x7FFE, {0x80}}, {0x095, {0x80}}, {0x600, {3}}, {0x981, {0x16}}},
       {{0x981, 0x00}, {0x980, 0x81}, {0x600, 0x03}}},
      {"$FE up: 0", {{0x7FFE, {0x80}}, {0x095, {0x80}}, {0x600, {16}}, {0x981, {0xFE}}}, {{0x981, 0x00}}},
      {"down from 0: the limit", {{0x7FFE, {0x80}}, {0x097, {0x80}}, {0x600, {3}}, {0x981, {0x00}}},
       {{0x981, 0x16}, {0x509A, 1}, {0x509C, 6}}},
      {"down from 1: $FF", {{0x7FFE, {0x80}}, {0x097, {0x80}}, {0x600, {3}}, {0x981, {0x01}}}, {{0x981, 0xFF}}},
      {"toggle: bit 0 only, no digits",
       {{0x7FFE, {1}}, {0x0A3, {0x80}}, {0x88C, {0x42}}, {0x509C, {9}}},
       {{0x0A3, 0x00}, {0x88C, 0x43}, {0x880, 0x81}, {0x509C, 9}}},
      {"end", {{0x7FFE, {1}}, {0x09F, {0x80}}, {0x09D, {0x80}}, {0xC00, {5}}},
       {{0x7FFE, 0}, {0xC00, 0}, {0xBA4, 0x0E}, {0xBA6, 0x08}, {0x09F, 0x80}, {0x09D, 0x80}}},
      {"end needs both bits", {{0x7FFE, {1}}, {0x09F, {0x80}}, {0x09D, {0x00}}}, {{0x7FFE, 1}, {0x880, 0}}},
  };
  for (const V &c : cases) {
    GuestState st = Page(0, c.pokes);
    // D and DB are set to values that would send plain direct-page or data-bank accesses astray,
    // so the routine has to bring its own addressing. D must come back unchanged, while DB comes
    // back as $00 and not as the $7E it was entered with.
    st.d = 0x1234;
    st.db = 0x7E;
    RunResult r = RunNative(0x00BE14, bank_00_BE14_M1X0, st);
    CheckRun(c.what, r, c.want);
    EXPECT_EQ(r.d, 0x1234) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what;
  }
}

// ---- The step advance, the list pieces and the command bytes ----

TEST_F(RangeA80B, StepAdvanceWrapsInItsLowByte) {
  // $FE plus 2 is $100 and only the low byte is kept. The 5 in $0BA7 would turn into 6 if the
  // advance were done on the whole word.
  RunResult r = RunNative(0x00BA0E, fn_00_BA0E_M1X0, Page(0, {{0xBA6, {0xFE, 0x05}}}));
  CheckRun("$FE", r, {{0xBA6, 0x00}, {0xBA7, 0x05}});
}

// Four appends in the order of the phase sequence fill $037F-$039F, each
// piece's first byte over the previous end byte; an offset of $FA writes on
// past the page while the offset wraps.
TEST_F(RangeA80B, ListAppendsChainTheirPieces) {
  // The pieces are nine bytes long and the offset moves on by 8, so the ninth byte, which ends the
  // list, is overwritten by the next piece. After four appends the offset is $20 and a single end
  // byte is left, at $037F + $20 = $039F.
  const RecompFn order[] = {fn_00_BA15_M1X0, fn_00_BA1A_M1X0, fn_00_BA24_M1X0, fn_00_BA29_M1X0};
  const uint16_t pieces[] = {0xBA4B, 0xBA54, 0xBA66, 0xBA6F};
  GuestState st = Page(0, {{0x37E, {0x00}}});
  st.a = 0x7777;
  for (int i = 0; i < 4; ++i) {
    RunResult r = RunNative(0x00BA15, order[i], st);
    CheckRun("append", r, {{0x37E, (uint8_t)(8 * (i + 1))}, {0x0D0, 0x00}});
    // All sixteen bits of A are compared. A enters the first append as $7777, so this also shows
    // that the high byte is cleared and not carried over from the caller.
    EXPECT_EQ(r.a, 8 * (i + 1)) << i;
    EXPECT_EQ(r.y, pieces[i] + 9) << i;
    st.ram = r.ram;
  }
  const std::vector<uint8_t> &rom = GuestImage();
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(st.ram[0x37F + 8 * i + b], rom[pieces[i] - 0x8000 + b]) << i << " " << b;
  EXPECT_EQ(st.ram[0x39F], rom[0xBA6F - 0x8000 + 8]);
  // The offset is an 8-bit value, but it is added to $037F in full. With $FA the piece goes to
  // $0479-$0481, and then $FA + 8 = $102 is stored as $02.
  GuestState wrap = Page(0, {{0x37E, {0xFA}}});
  RunResult r = RunNative(0x00BA15, fn_00_BA15_M1X0, wrap);
  CheckRun("wrap", r, {{0x37E, 0x02}, {0x479, rom[0xBA4B - 0x8000]}, {0x481, rom[0xBA4B - 0x8000 + 8]}});
}

// Unlike the appends, this routine ignores the offset in $037E and writes its record at the start
// of the list; the poked $18 has to survive. X gives the destination word and Y the length. X then
// comes back as $8000, the source address placed in the record.
TEST_F(RangeA80B, OneRecordListAndCommandBytes) {
  GuestState st = Page(0, {{0x37E, {0x18}}, {0x387, {0x80}}});
  st.x = 0x5000;
  st.y = 0x0800;
  RunResult r = RunNative(0x00BA8A, fn_00_BA8A_M1X0, st);
  CheckRun("record", r,
           {{0x37F, 0x80}, {0x380, 0x00}, {0x381, 0x50}, {0x382, 0x00}, {0x383, 0x80}, {0x384, 0x7F},
            {0x385, 0x00}, {0x386, 0x08}, {0x387, 0x7F}, {0x37E, 0x18}});
  EXPECT_EQ(r.x, 0x8000);
  const struct {
    uint32_t entry;
    RecompFn fn;
    uint8_t command;
  } cmds[] = {{0x00BA78, fn_00_BA78_M1X0, 0x86}, {0x00BA7C, fn_00_BA7C_M1X0, 0x06}, {0x00BA80, fn_00_BA80_M1X0, 0x08}};
  // The three entries differ only in the command byte they send. $86 and $06 both end with 6 in
  // $0C00, because bit 7 is gone by the time the run returns.
  for (const auto &c : cmds) {
    RunResult rc = RunNative(c.entry, c.fn, Page(0));
    // The runner's root step clears the restart bit ($86 runs state 6); the
    // state's first handler ($DA87 for state 6, $DAB7 for state 8) runs one
    // step, which leaves $0C0E = $86, and the state stays for the next call.
    CheckRun("command", rc, {{0x1F0C, 0x00}, {0xC00, (uint8_t)(c.command & 0x7F)}, {0xC0E, 0x86}}, -1);
  }
}

// ---- The timed step sequence ----

TEST_F(RangeA80B, TimedStepSequence) {
  // $0BA4 is twice the step number, $0BA3 the count and $0BA0 the mode, with bit 7 as the start
  // request. A start clears the step word and runs step 0 in the same call; $80 leaves mode 0, so
  // the sequence is off afterwards. A step that waits leaves the count at 1 and is therefore tried
  // again on the next call. The second entry at $B643 skips the mode test, so it counts down
  // although $0BA0 is 0.
  RunCases({
      {"off", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA3, {0x05}}}, {{0xBA3, 0x05}, {0xBA4, 0x00}}},
      {"running counts down", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x03}}},
       {{0xBA0, 0x05}, {0xBA3, 0x02}}},
      {"a count of 0 wraps", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x00}}}, {{0xBA3, 0xFF}}},
      {"start $80: step 0 at once, then off", 0x00B616, fn_00_B616_M1X0, 0,
       {{0xBA0, {0x80}}, {0xBA4, {0x06, 0x01}}, {0xC74, {0x1C}}, {0xBA9, {0x33}}},
       {{0xBA0, 0x00}, {0xBA3, 0x01}, {0xBA4, 0x02}, {0xBA5, 0x00}, {0x328, 0xA6}, {0xBA8, 0xA6},
        {0xBA9, 0x33}, {0x329, 0xA7}, {0x32A, 0xA2}}},
      {"step 0 waits", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xC74, {0x1B}}},
       {{0xBA3, 0x01}, {0xBA4, 0x00}}},
      {"step 1 posts the parameter's low bits", 0x00B616, fn_00_B616_M1X0, 0,
       {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x02, 0x00}}, {0xBA8, {0xA9}}},
       {{0xC10, 0x02}, {0xC20, 0x82}, {0xC77, 0x80}, {0x323, 0x29}, {0x326, 0x40}, {0xBA3, 0x40}, {0xBA4, 0x04}}},
      {"step 3: 255 calls", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x06, 0x00}}},
       {{0xC76, 0x80}, {0xBA3, 0xFF}, {0xBA4, 0x08}}},
      {"step 5 ends early", 0x00B616, fn_00_B616_M1X0, 0,
       {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x0A, 0x00}}, {0x60A, {0x01}}},
       {{0xC20, 0x86}, {0xBA0, 0x00}, {0xBA4, 0x0A}, {0x326, 0x00}}},
      {"step 6", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x0C, 0x00}}},
       {{0x325, 0x22}, {0x326, 0x10}, {0xBA3, 0xC0}, {0xBA4, 0x0E}}},
      {"step 7", 0x00B616, fn_00_B616_M1X0, 0,
       {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x0E, 0x00}}, {0x327, {0x40}}},
       {{0x327, 0x51}, {0xBA3, 0x01}, {0xBA4, 0x10}}},
      {"step 8 stays", 0x00B616, fn_00_B616_M1X0, 0, {{0xBA0, {0x05}}, {0xBA3, {0x01}}, {0xBA4, {0x10, 0x00}}},
       {{0xBA0, 0x00}, {0xBA4, 0x10}}},
      {"second entry", 0x00B643, fn_00_B643_M1X0, 0, {{0xBA3, {0x02}}, {0xBA0, {0x00}}},
       {{0x328, 0x00}, {0xBA8, 0x00}, {0xBA3, 0x01}}},
  });
  // The parameter by $060A; step 1 passes its low seven bits.
  const struct {
    // The rows sit on both sides of the two thresholds: up to 9 gives $A6, $0A to $1D gives $A8,
    // and $1E gives $A9. Masked with $7F, as step 1 posts them, they are $26, $28 and $29.
    uint8_t count, param;
  } params[] = {{0x09, 0xA6}, {0x0A, 0xA8}, {0x1D, 0xA8}, {0x1E, 0xA9}};
  for (const auto &p : params) {
    RunResult r = RunNative(0x00B616, fn_00_B616_M1X0, Page(0, {{0xBA0, {0x81}}, {0x60A, {p.count}}}));
    CheckRun("parameter", r, {{0xBA8, p.param}, {0xBA0, 0x01}});
    GuestState st = Page(0);
    // The second run continues from the RAM of the first, so step 1 gets the parameter that the
    // start really stored. Count and step are set by hand, because step 0 is still waiting with
    // $0C74 at 0.
    st.ram = r.ram;
    st.ram[0xBA3] = 1;
    st.ram[0xBA4] = 2;
    r = RunNative(0x00B616, fn_00_B616_M1X0, st);
    CheckRun("step 1", r, {{0x323, (uint8_t)(p.param & 0x7F)}});
  }
}

// ---- The phase machine ----

TEST_F(RangeA80B, PhaseMachine) {
  // $0BA4 is twice the phase and $0BA6 twice the step. A change of phase adds 2 to the one and
  // clears the other in the low bytes only, so the poked high bytes of 1 stay. The list offset
  // $037E is reset before the appends: in step 2 it goes from $40 to $18, which is three pieces of
  // 8. With $0605 set, $B7E5 advances twice and lands on step word 4.
  RunCases({
      {"off", 0x00B6D8, fn_00_B6D8_M1X0, 0, {{0xBA3, {0x07}}}, {{0xBA3, 0x07}, {0x322, 0x00}}},
      // The start leaves step word 2: step 1 (interpreter only) runs at once.
      {"start $80", 0x00B6D8, fn_00_B6D8_M1X0, 0,
       {{0xBA0, {0x80}}, {0xBA4, {9, 9, 9, 9}}, {0x600, {9, 9, 9}}, {0x900, {9}}, {0x980, {9}}},
       {{0xBA0, 0x00}, {0xBA3, 0x58}, {0xBA4, 0x00}, {0xBA5, 0x00}, {0xBA6, 0x02}, {0xBA7, 0x00},
        {0x600, 0x00}, {0x601, 0x00}, {0x602, 0x03}, {0x900, 0x00}, {0x980, 0x00}, {0xBB0, 0x80},
        {0x322, 0x70}, {0x326, 0x80}},
       1},
      {"phase 0 step 0", 0x00B6D8, fn_00_B6D8_M1X0, 0, {{0xBA0, {0x05}}},
       {{0xBA3, 0x18}, {0xBA6, 0x02}, {0xBA0, 0x05}}},
      {"step 5 switches to phase 1, low bytes only", 0x00B7C7, fn_00_B7C7_M1X0, 0,
       {{0xBA3, {0x01}}, {0xBA4, {0x00, 0x01}}, {0xBA6, {0x0A, 0x01}}},
       {{0xBA4, 0x02}, {0xBA5, 0x01}, {0xBA6, 0x00}, {0xBA7, 0x01}, {0xBA3, 0x00}}},
      {"step 5 with 0 wraps", 0x00B7C7, fn_00_B7C7_M1X0, 0, {{0xBA3, {0x00}}, {0xBA6, {0x0A}}},
       {{0xBA3, 0xFF}, {0xBA4, 0x00}, {0xBA6, 0x0A}}},
      {"phase 1 step 0, $0605 = 0", 0x00B6D8, fn_00_B6D8_M1X0, 0,
       {{0xBA0, {0x05}}, {0xBA4, {0x02, 0x00}}, {0x760, {0x13}}},
       {{0x900, 0x84}, {0x912, 0xFF}, {0x913, 0xFF}, {0x749, 0x01}, {0x74A, 0x26}, {0x74B, 0x00},
        {0x74C, 0x10}, {0x74D, 0x7E}, {0x70C, 0x20}, {0xB00, 0x81}, {0xBA6, 0x02}}},
      {"phase 1 step 0, $0605 set: step 1 skipped", 0x00B7E5, fn_00_B7E5_M1X0, 0, {{0x605, {0x01}}},
       {{0xBA3, 0x30}, {0xBA6, 0x04}, {0x900, 0x00}, {0xB00, 0x00}}},
      {"step 2 without unpack", 0x00B751, fn_00_B751_M1X0, 0,
       {{0x98E, {0x00}}, {0x37E, {0x40}}, {0xBA8, {0x34, 0x12}}, {0xBA6, {0x04}}},
       {{0xBA8, 0x34}, {0xBA9, 0x12}, {0x37E, 0x18}, {0x37D, 0x80}, {0x37F, 0x80}, {0xBA6, 0x06}}},
      {"step 3 without a call", 0x00B778, fn_00_B778_M1X0, 0, {{0x98E, {0x00}}, {0xBA6, {0x06}}},
       {{0x37F, 0x00}, {0xBA6, 0x08}}},
      {"step 3 with the record", 0x00B778, fn_00_B778_M1X0, 0,
       {{0x98E, {0x05}}, {0xBA8, {0x00, 0x08}}, {0xBA6, {0x06}}},
       {{0x37F, 0x80}, {0x380, 0x00}, {0x381, 0x74}, {0x385, 0x00}, {0x386, 0x08}, {0x387, 0x7F}, {0xBA6, 0x08}}},
  });
  // Step 4 in the record bank $7E: the stores follow that bank, and DB comes
  // back from PB.
  GuestState st = Page(0, {{0x990, {0x7E}}, {0x600, {0x05}}, {0x040, {0x33}}, {0xBA6, {0x08}}});
  // The bank byte at $0990 is $7E, so the stores reach the same work RAM that bank $00 shows at
  // its low addresses, and the usual offsets can be checked. Returning with DB still at $7E would
  // misdirect the caller's next absolute access.
  RunResult r = RunNative(0x00B789, fn_00_B789_M1X0, st);
  CheckRun("step 4", r, {{0x040, 0x00}, {0x320, 0x95}, {0xBA3, 0x01}, {0xBA6, 0x0A}});
  EXPECT_EQ(r.db, 0x00);
}

TEST_F(RangeA80B, PhaseOneAndTwoSteps) {
  // The ramps at $074C stop on equality, not on a range. $B823 counts up and stops at $3F, but
  // from $FF it goes on to $00. $B8AD counts down and stops at $10, but from $0F it goes on to
  // $0E. A start value beyond the stop therefore travels round the whole byte first. Phase changes
  // again clear the step, and $037E = 8 after $B869 shows one piece appended to a fresh list.
  RunCases({
      {"$B823 stops at $3F", 0x00B823, fn_00_B823_M1X0, 0, {{0x74C, {0x3F}}, {0xBA6, {0x02}}},
       {{0x74C, 0x3F}, {0xBA3, 0x01}, {0xBA6, 0x04}}},
      {"$B823 from $FF", 0x00B823, fn_00_B823_M1X0, 0, {{0x74C, {0xFF}}, {0xBA6, {0x02}}},
       {{0x74C, 0x00}, {0xBA6, 0x02}}},
      {"$B837 waits 255 more from 0", 0x00B837, fn_00_B837_M1X0, 0, {{0xBA3, {0x00}}}, {{0xBA3, 0xFF}, {0xC50, 0}}},
      {"$B837 fires", 0x00B837, fn_00_B837_M1X0, 0, {{0xBA3, {0x01}}, {0xBA6, {0x04}}},
       {{0xC50, 0x82}, {0xBA3, 0xE0}, {0xBA6, 0x06}}},
      {"$B869 to phase 2", 0x00B869, fn_00_B869_M1X0, 0,
       {{0xBA3, {0x01}}, {0x37E, {0x30}}, {0xBA4, {0x02, 0x00}}, {0xBA6, {0x08, 0x00}}},
       // The runner keeps state 8 in $0C00; its first handler $DAB7 leaves $0C0E = $86.
       {{0x1F0C, 0x00}, {0xC00, 0x08}, {0xC0E, 0x86}, {0x37E, 0x08}, {0x37D, 0x81}, {0xBA3, 0x40}, {0xBA4, 0x04}, {0xBA5, 0x00},
        {0xBA6, 0x00}, {0xBA7, 0x00}},
       -1},
      {"$B896 with $0605 set: two advances", 0x00B896, fn_00_B896_M1X0, 0, {{0xBA3, {0x01}}, {0x605, {0x03}}},
       {{0xBA3, 0x30}, {0xBA6, 0x04}}},
      {"$B896 with $0605 clear", 0x00B896, fn_00_B896_M1X0, 0, {{0xBA3, {0x01}}}, {{0xBA3, 0x00}, {0xBA6, 0x02}}},
      {"$B8AD stops at $10", 0x00B8AD, fn_00_B8AD_M1X0, 0,
       {{0x74C, {0x10}}, {0xBA6, {0x02}}, {0xB00, {5}}, {0x900, {5}}},
       {{0x74C, 0x10}, {0xBA3, 0x01}, {0x70D, 0x20}, {0xB00, 0}, {0x900, 0}, {0xBA6, 0x04}}},
      {"$B8AD from $0F counts on", 0x00B8AD, fn_00_B8AD_M1X0, 0, {{0x74C, {0x0F}}, {0xBA6, {0x02}}},
       {{0x74C, 0x0E}, {0xBA6, 0x02}}},
      {"$B8CC to phase 3", 0x00B8CC, fn_00_B8CC_M1X0, 0, {{0xBA3, {0x01}}, {0xBA4, {0x04}}, {0xBA6, {0x04}}},
       {{0xBA3, 0xE0}, {0xBA4, 0x06}, {0xBA6, 0x00}}},
      {"phase 2 dispatch", 0x00B88A, fn_00_B88A_M1X0, 0, {{0xBA6, {0x04}}, {0xBA3, {0x01}}},
       {{0xBA4, 0x06}, {0xBA3, 0xE0}}},
  });
}

TEST_F(RangeA80B, PhaseThreeSteps) {
  // $0602 is decremented and reloaded with 3 when the result has bit 7 set, and $0601 goes up with
  // each reload. So 0 gives $FF and reloads, $81 gives $80 and reloads, but $80 gives $7F and is
  // stored as it is. The pass counter $0600 is raised first: $0F becomes $10 and takes the
  // last-pass branch, which leaves the other counters and the list alone, while $FF wraps to 0 and
  // begins again.
  RunCases({
      {"last pass", 0x00B8ED, fn_00_B8ED_M1X0, 0,
       {{0xBA3, {0x01}}, {0x600, {0x0F}}, {0x601, {0x07}}, {0x602, {0x02}}, {0xC00, {0x55}}, {0x37D, {0}}},
       {{0x600, 0x10}, {0xBA3, 0x20}, {0xBA6, 0x04}, {0x601, 0x07}, {0x602, 0x02}, {0xC00, 0x55}, {0x37D, 0x00}}},
      {"$FF restarts the count; $0602 of 0 reloads", 0x00B8ED, fn_00_B8ED_M1X0, 0,
       {{0xBA3, {0x01}}, {0x600, {0xFF}}, {0x601, {0x07}}, {0x602, {0x00}}},
       // The runner keeps state 8 in $0C00; its first handler $DAB7 leaves $0C0E = $86.
       {{0x600, 0x00}, {0x601, 0x08}, {0x602, 0x03}, {0x1F0C, 0x00}, {0xC00, 0x08}, {0xC0E, 0x86}, {0x37E, 0x20}, {0x37D, 0x81},
        {0xBA6, 0x02}, {0xBA3, 0x00}},
       -1},
      {"$0602 of $81 reloads", 0x00B8ED, fn_00_B8ED_M1X0, 0, {{0xBA3, {0x01}}, {0x602, {0x81}}},
       {{0x601, 0x01}, {0x602, 0x03}}, -1},
      {"$0602 of $80 is stored less one", 0x00B8ED, fn_00_B8ED_M1X0, 0, {{0xBA3, {0x01}}, {0x602, {0x80}}},
       {{0x601, 0x00}, {0x602, 0x7F}}, -1},
      {"back to phase 0", 0x00B932, fn_00_B932_M1X0, 0, {{0xBA4, {0x06, 0x00}}, {0xBA6, {0x02, 0x00}}},
       {{0xBA4, 0x00}, {0xBA6, 0x00}}},
      {"$B945 waits", 0x00B945, fn_00_B945_M1X0, 0, {{0x046, {1}}, {0xBA0, {5}}, {0xBB0, {5}}},
       {{0xBA0, 5}, {0xBB0, 5}}},
      {"$B945 ends", 0x00B945, fn_00_B945_M1X0, 0, {{0xBA0, {5}}, {0xBB0, {5}}}, {{0xBA0, 0}, {0xBB0, 0}}},
      {"phase 3 dispatch to $B939", 0x00B8DF, fn_00_B8DF_M1X0, 0, {{0xBA6, {0x04}}, {0xBA3, {0x01}}},
       {{0xBA6, 0x06}}},
  });
  // The four pieces in pass order.
  RunResult r = RunNative(0x00B8ED, fn_00_B8ED_M1X0, Page(0, {{0xBA3, {0x01}}}));
  const std::vector<uint8_t> &rom = GuestImage();
  const uint16_t pieces[] = {0xBA4B, 0xBA54, 0xBA66, 0xBA6F};
  // The first byte of each piece is enough here, because the append test already compares the full
  // contents. The step of 8 matches the offset each append adds.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x37F + 8 * i], rom[pieces[i] - 0x8000]) << i;
  // The $82 store of $B939 reaches the frame responder.
  RunNative(0x00B939, fn_00_B939_M1X0, Page(4, {{0xBA3, {0x01}}, {0xBA6, {0x04}}}));
  bool seen = false;
  for (const auto &e : ResponderLog()) seen |= e.first == 0x49 && e.second == 0x82;
  EXPECT_TRUE(seen);
}

// ---- The display data load ----

// The image byte at a 24-bit ROM address (bank + $8000-$FFFF).
uint8_t RomByte(uint32_t addr24) {
  // ROM banks are 32 KB each and appear at $8000-$FFFF, so $10:FE00 is image offset $10 x $8000 +
  // $7E00 = $87E00. An offset below $8000 is not ROM and would give a byte of the preceding bank,
  // so callers have to treat wrapped addresses separately.
  return GuestImage()[(addr24 >> 16) * 0x8000 + ((addr24 & 0xFFFF) - 0x8000)];
}
// The second byte is fetched at addr24 + 1 without a wrap inside the bank, so the word must not
// begin at offset $FFFF.
uint16_t RomWord(uint32_t addr24) { return (uint16_t)(RomByte(addr24) | RomByte(addr24 + 1) << 8); }

// Pass counts n and m; the block table the word at $0D:8032 names, here in
// low work RAM, points entry n at a 4-byte block at $1E00.
GuestState Load(uint8_t n, uint8_t m, uint8_t db = 0) {
  // The doubled count is kept in full width, so n = $82 addresses the entry at table + $104. The
  // entry holds $1E00, and the block there begins with its length word 4, followed by the four
  // data bytes that the tests look for at $0540.
  uint16_t entry = (uint16_t)(RomWord(0x0D8032) + 2 * n);
  GuestState st = Page(0, {{0x600, {n, m}}, {0x1E00, {0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}}});
  st.ram[entry] = 0x00;
  st.ram[entry + 1] = 0x1E;
  st.db = db;
  return st;
}

TEST_F(RangeA80B, DisplayDataLoad) {
  ASSERT_LT(RomWord(0x0D8032), 0x1E00);  // the table lies in low work RAM
  // Entered with DB = $7E, the first multiplication's stores and product
  // read lie in work RAM ($7E:4202-$7E:4217): the product there is $0060.
  const struct {
    // The offset of the first copy is 32 times the first pass count: 2 gives $40 and $0F gives
    // $1E0. In the last row the count is also 2, yet $60 is expected, since the product is then
    // read from work RAM where the test has put $60.
    uint8_t n, m, db;
    uint16_t first;  // the offset of the first copy's source from $10:FE00
  } loads[] = {{0x00, 0x00, 0x00, 0x00}, {0x02, 0x03, 0x00, 0x40}, {0x0F, 0x01, 0x00, 0x1E0},
               {0x02, 0x02, 0x7E, 0x60}};
  for (const auto &l : loads) {
    GuestState st = Load(l.n, l.m, l.db);
    // Set for every row but seen only with DB = $7E. With DB = $00 the address $4216 is the
    // multiplier's product register, so the RAM byte has no effect.
    st.ram[0x4216] = 0x60;
    RunResult r = RunNative(0x00B95F, fn_00_B95F_M1X0, st);
    if (l.db == 0x7E) {
      EXPECT_EQ(r.ram[0x4202], l.n);
      EXPECT_EQ(r.ram[0x4203], 0x20);
    }
    CheckRun("load", r,
             // The runner keeps state 8 in $0C00; its first handler $DAB7 leaves $0C0E = $86.
             {{0x100, 0xE0}, {0x2FF, 0xE0}, {0x540, 0xAA}, {0x543, 0xDD}, {0x992, 0x00}, {0x1F0C, 0x00}, {0xC00, 0x08}, {0xC0E, 0x86},
              {0x37F, 0x80}, {0x380, 0x00}, {0x381, 0x00}, {0x382, 0x00}, {0x383, 0x80}, {0x384, 0x7F},
              {0x385, 0x80}, {0x386, 0x0D}, {0x387, 0x7F}, {0x048, 0x81}, {0x047, 0x81}, {0x37D, 0x81}},
             -1);
    // The two 32-byte rows come from different sources: the first follows n, the second follows m
    // at 160 bytes per count. Comparing the second with DB = $7E on entry too shows that only the
    // first multiplication is diverted into work RAM.
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(r.ram[0x440 + i], RomByte(0x10FE00 + l.first + i)) << (int)l.n << " " << i;
      EXPECT_EQ(r.ram[0x460 + i], RomByte(0x080000 + RomWord(0x088018) + 160 * l.m + i)) << (int)l.m << " " << i;
    }
    EXPECT_EQ(Word(r, 0x990), RomWord(0x009F57 + 2 * l.n));
    EXPECT_EQ(r.db, 0x00);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    EXPECT_EQ(r.a & 0xFF, 0x81);
    EXPECT_EQ(r.x, 0x8000);
    EXPECT_EQ(r.y, 0x0D80);
  }
  // $0600 = $10: the source sum wraps to $10:0000, the low work RAM mirror.
  GuestState wrap = Load(0x10, 0x00);
  // 32 x $10 is $200, and $FE00 + $200 leaves $0000 in sixteen bits. The RAM there is filled with
  // a rising pattern starting at $40, so a source that carried into bank $11 would show at once.
  for (int i = 0; i < 32; ++i) wrap.ram[i] = (uint8_t)(0x40 + i);
  RunResult r = RunNative(0x00B95F, fn_00_B95F_M1X0, wrap);
  CheckRun("wrap", r, {{0x440, 0x40}, {0x45F, 0x5F}, {0x540, 0xAA}}, -1);
  // A deadline at the first byte of the first move: the next byte yields at
  // the move with the remaining count and the next addresses.
  EXPECT_EQ(RunWithDeadlineAtStore(0x00B95F, Load(0x01, 0x00), 0x0440), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00B995u);
  EXPECT_EQ(g_cpu.A, 0x001E);
  EXPECT_EQ(g_cpu.X, 0xFE21);
  EXPECT_EQ(g_cpu.Y, 0x0441);
  EXPECT_EQ(g_cpu.DB, 0x00);
}

// A pass count of $80 or more: the index into the block table keeps bit 8
// (entry $82 at table + $104, not the entry of $02), the one into $9F57 drops
// it, and the first copy's source $FE00 + $1040 wraps to $10:0E40, the low
// work RAM mirror.
TEST_F(RangeA80B, DisplayDataLoadPassCountsFromEighty) {
  // $FF is the largest count: its block entry lies at table + $1FE and its source is $FE00 + $1FE0
  // = $1DE0. The 32 bytes there end at $1DFF, directly below the block at $1E00, so the two areas
  // do not collide.
  for (uint8_t n : {0x82, 0xFF}) {
    GuestState st = Load(n, 0x01);
    const uint16_t low = (uint16_t)(RomWord(0x0D8032) + 2 * (n & 0x7F));
    // A decoy with different data and a length of 2. If the index lost bit 8, $0540 would hold $11
    // instead of $AA, so the failure would name its cause instead of showing arbitrary RAM.
    st.ram[low] = 0x10;  // the entry bit 8 would drop to: a block at $1E10
    st.ram[low + 1] = 0x1E;
    const uint8_t other[] = {0x02, 0x00, 0x11, 0x22};
    memcpy(&st.ram[0x1E10], other, sizeof other);
    const uint16_t first = (uint16_t)(0xFE00 + 32 * n);
    for (int i = 0; i < 32; ++i) st.ram[first + i] = (uint8_t)(0x90 + i);
    RunResult r = RunNative(0x00B95F, fn_00_B95F_M1X0, st);
    CheckRun("pass count", r, {{0x540, 0xAA}, {0x541, 0xBB}, {0x542, 0xCC}, {0x543, 0xDD}}, -1);
    // This table is indexed with the doubled count cut to eight bits: $82 doubled is $104, of
    // which $04 remains, the entry of count 2. The block table above keeps that bit, so the two
    // lookups must not share one index.
    EXPECT_EQ(Word(r, 0x990), RomWord(0x009F57 + 2 * (n & 0x7F))) << (int)n;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r.ram[0x440 + i], 0x90 + i) << (int)n << " " << i;
  }
}

// ---- The screen set-ups ----

// DB = $00, the bank-08 per-frame work off ($005B nonzero), $0601 = sel and
// the fade counter cleared at the given frame wait.
GuestState ScreenState(uint8_t sel, uint8_t frames) {
  // These routines start from the plain state, not from the state page. The three bytes at
  // $070C-$070E are preset to $55 so that clearing them is visible, and fade_frames decides at
  // which frame wait the responder ends the fade.
  GuestState st = PlainState();
  st.ram[0x005B] = 0x01;
  st.ram[0x0601] = sel;
  st.ram[0x070C] = st.ram[0x070D] = st.ram[0x070E] = 0x55;
  st.fade_frames = frames;
  return st;
}

int FrameWaits() {
  int n = 0;
  // Counts the frame waits of the latest run, so it has to be called before the next run replaces
  // the log.
  for (const auto &w : ResponderLog()) n += w.first == 0x44;
  return n;
}

// The register stores to addr, in order.
std::vector<uint8_t> StoresTo(const RunResult &r, uint16_t addr) {
  // Matches the register address alone and ignores the bank. A word store appears as two byte
  // writes at neighbouring addresses, which is why the DMA count is put together from $4305 and
  // $4306 below.
  std::vector<uint8_t> v;
  for (const RegWrite &w : r.writes)
    if (w.addr == addr) v.push_back(w.value);
  return v;
}

// The entry addresses the expander slot $0D:8049 is given, in order: its
// set-up code stores the record's end word to DP $C4 (D = 0) while X still
// holds the entry (the slot runs natively, so a patch of its code would not
// show).
std::vector<uint16_t> s_expander_entries;
// The test on the offset keeps one entry per record even if the watch reports a store that merely
// touches the watched byte. X is read from the live CPU during the store, as it has moved on by
// the time the run returns.
void TakeExpanderEntry(uint32_t offset) {
  if (offset == 0x00C4) s_expander_entries.push_back(g_cpu.X);
}
// Serves as the set-up hook of a run and empties the list first. A second run therefore discards
// the first one's entries, and a test that compares two runs has to copy them in between.
void ShowExpanderEntries() {
  s_expander_entries.clear();
  WatchStores(0x00C4, 1, TakeExpanderEntry);
}

// The entries the last run with ShowExpanderEntries gave the slot.
std::vector<uint16_t> ExpanderEntries() { return s_expander_entries; }

TEST_F(RangeA80B, ScreenSetUpRunsItsFadeAndSwitchesTheChannelsOff) {
  // Three frame waits are asked for, and the log has to show exactly three. The two bytes poked at
  // $1FF1 stand in the stack area just above the return address; after the run they hold $8894 in
  // place of $1234.
  GuestState st = ScreenState(0x02, 3);
  st.ram[0x1FF1] = 0x34;  // the word behind the return address
  st.ram[0x1FF2] = 0x12;
  RunResult r = RunNative(0x00BEE8, fn_00_BEE8_M1X0, st);
  CheckRun("$BEE8", r,
           {{0x1FF1, 0x94}, {0x1FF2, 0x88}, {0x0C10, 0x00}, {0x0040, 0x02}, {0x0047, 0x80}, {0x0048, 0x80},
            {0x0322, 0x6F}, {0x0326, 0x80}, {0x070C, 0x00}, {0x070D, 0x00}, {0x070E, 0x00}, {0x0100, 0xE0},
            {0x02FF, 0xE0}},
           -1);
  EXPECT_EQ(FrameWaits(), 3);
  EXPECT_EQ(r.a, 0xFF00);  // the high byte left by the block moves
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.d, 0x0000);
  EXPECT_EQ(r.db, 0x00);
  // One word store ends it: MDMAEN and HDMAEN both $00.
  ASSERT_GE(r.writes.size(), 2u);
  // The last two writes have to be $420B and then $420C, both 0, in that order, as a 16-bit store
  // to $420B produces them. The later count of one store to $420C shows that the channels are not
  // switched off earlier as well.
  const RegWrite &lo = r.writes[r.writes.size() - 2], &hi = r.writes.back();
  EXPECT_TRUE(lo == (RegWrite{0x00, 0x420B, 0x00})) << std::hex << lo.addr;
  EXPECT_TRUE(hi == (RegWrite{0x00, 0x420C, 0x00})) << std::hex << hi.addr;
  EXPECT_EQ(StoresTo(r, 0x420C).size(), 1u);
  // The whole palette buffer from $00:8035, colours 48-63 from bank $10.
  for (int i = 0; i < 0x200; ++i) {
    // A colour takes two bytes, so colours 48-63 are bytes $60-$7F of the buffer. For $0601 = 2
    // their source is $FB40 + $180 in bank $10. The rest of the 512 bytes is compared with the
    // plain palette.
    uint8_t want = i >= 0x60 && i < 0x80 ? RomByte(0x10FB40 + 2 * 0xC0 + (i - 0x60)) : RomByte(0x008035 + i);
    ASSERT_EQ(r.ram[0x400 + i], want) << i;
  }
  // The fade loop runs its first pass before it tests the counter.
  RunResult once = RunNative(0x00BEE8, fn_00_BEE8_M1X0, ScreenState(0x02, 1));
  CheckRun("one frame", once, {{0x0C10, 0x00}}, -1);
  EXPECT_EQ(FrameWaits(), 1);
}

// The source of colours 48-63 is $FB40 + $C0 x $0601 in 16 bits, from the
// product read right after the multiplier's write: $FB40, $FFC0, and for 7
// $0080 of bank $10, the low work RAM mirror.
TEST_F(RangeA80B, ScreenSetUpColourSourceWraps) {
  // $C0 x 6 = $480 gives $FFC0, the last case that still lies in ROM, and its 32 bytes end at
  // $FFDF. $C0 x 7 = $540 passes the end of the bank and leaves $0080. Values on both sides of
  // that limit show that the sum is cut to sixteen bits and that the bank stays $10.
  const struct {
    uint8_t sel;
    uint16_t source;
  } cases[] = {{0, 0xFB40}, {6, 0xFFC0}, {7, 0x0080}};
  for (const auto &c : cases) {
    GuestState st = ScreenState(c.sel, 1);
    // Filled in every case, though only the wrapped source reads it. The expected value is
    // therefore taken from this pattern when the source is below $8000 and from the ROM image
    // otherwise.
    for (int i = 0; i < 32; ++i) st.ram[0x80 + i] = (uint8_t)(0xC0 + i);
    RunResult r = RunNative(0x00BEE8, fn_00_BEE8_M1X0, st);
    CheckRun("colours", r, {}, -1);
    EXPECT_EQ(StoresTo(r, 0x4202), std::vector<uint8_t>({c.sel, c.sel})) << (int)c.sel;  // $9BD8's, then ours
    for (int i = 0; i < 32; ++i) {
      uint8_t want = c.source < 0x8000 ? (uint8_t)(0xC0 + i) : RomByte(0x100000 + c.source + i);
      EXPECT_EQ(r.ram[0x460 + i], want) << (int)c.sel << " " << i;
    }
  }
}

// The shift of $0601 drops bit 7: $83 hands the expander the same entries as
// $03 ($8006 for the second block).
TEST_F(RangeA80B, ScreenSetUpSelectionLosesBitSeven) {
  RunResult low = RunNative(0x00BEE8, fn_00_BEE8_M1X0, ScreenState(0x03, 1), ShowExpanderEntries);
  // Copied before the second run, because its hook clears the shared list. $83 doubled is $106, of
  // which the 8-bit shift keeps $06, the same as for $03; so the second block is $8000 + 6 in both
  // runs.
  std::vector<uint16_t> entries = ExpanderEntries();
  RunResult high = RunNative(0x00BEE8, fn_00_BEE8_M1X0, ScreenState(0x83, 1), ShowExpanderEntries);
  CheckRun("$03", low, {}, -1);
  CheckRun("$83", high, {}, -1);
  // The size is an ASSERT because fixed positions are read next. The third entry has no constant
  // here, but the final comparison still requires it to be the same in both runs.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], 0x8000);
  EXPECT_EQ(entries[1], 0x8006);
  EXPECT_EQ(entries[3], 0x8000);
  EXPECT_EQ(entries[4], 0x800C);
  EXPECT_EQ(ExpanderEntries(), entries);
}

// The word behind the return address is pulled into Y before $8894 replaces
// it: a store watch on $1FF1 takes Y at the push of $8894 (a word store there).
uint16_t s_y_at_push;
bool s_push_seen;
// Only the first store to the watched byte is of interest. Later stack use may write the same
// place again, and Y holds other values by then, so the flag freezes the first reading.
void TakeYAtFirstStore(uint32_t) {
  if (s_push_seen) return;
  s_push_seen = true;
  s_y_at_push = g_cpu.Y;
}
// Clears the flag before installing the watch; otherwise a reading from an earlier run would be
// kept and the new one ignored. The ASSERT in the test then tells a watch that never fired from a
// wrong Y.
void InstallPushWatch() {
  s_push_seen = false;
  WatchStores(0x1FF1, 1, TakeYAtFirstStore);
}

TEST_F(RangeA80B, ScreenSetUpKeepsTheDisplacedWordInY) {
  GuestState st = ScreenState(0x02, 1);
  st.ram[0x1FF1] = 0x34;
  st.ram[0x1FF2] = 0x12;
  RunResult r = RunNative(0x00BEE8, fn_00_BEE8_M1X0, st, InstallPushWatch);
  CheckRun("$BEE8", r, {{0x1FF1, 0x94}, {0x1FF2, 0x88}, {0x0C10, 0x00}}, -1);
  ASSERT_TRUE(s_push_seen);
  EXPECT_EQ(s_y_at_push, 0x1234);
}

// $BFBC: its own set-up, then the code of $BFDC; $BFDC entered directly
// sends its first block with the count in X and through the direct page it
// is entered with.
TEST_F(RangeA80B, SecondScreenSetUpAndItsInnerEntry) {
  // The outer entry hands the expander $8014 first and then the same two entries, $800A and $8000,
  // that the inner entry produces alone. This shows that $BFBC runs on into the code of $BFDC
  // instead of having a copy of its own.
  RunResult r = RunNative(0x00BFBC, fn_00_BFBC_M1X0, ScreenState(0x00, 2), ShowExpanderEntries);
  CheckRun("$BFBC", r, {{0x0760, 0x07}, {0x0761, 0x00}, {0x0762, 0x00}, {0x0763, 0x00}, {0x0C10, 0x00},
                        {0x0040, 0x02}, {0x0047, 0x80}, {0x0048, 0x80}, {0x0100, 0xE0}},
           -1);
  EXPECT_EQ(FrameWaits(), 2);
  EXPECT_EQ(ExpanderEntries(), std::vector<uint16_t>({0x8014, 0x800A, 0x8000}));
  EXPECT_EQ(r.a, 0xFF00);
  EXPECT_EQ(r.d, 0x0000);
  for (int i = 0; i < 0x60; ++i) ASSERT_EQ(r.ram[0x400 + i], RomByte(0x008235 + i)) << i;
  EXPECT_EQ(StoresTo(r, 0x420C).size(), 0u);  // no channel switch-off here

  // The two rows change D and X together. With D = $2100 a direct-page store to $15 reaches $2115,
  // a PPU register; with D = 0 it stays in work RAM at $0015. X is returned to the test as the
  // byte count of the first DMA.
  struct Entry {
    uint16_t d, x;
  } entries[] = {{0x2100, 0x0123}, {0x0000, 0x0010}};
  for (const Entry &e : entries) {
    GuestState st = ScreenState(0x00, 1);
    st.d = e.d;
    st.x = e.x;
    // Preset to $55 so that both outcomes can be seen: with D = $2100 the bytes have to keep that
    // value, and with D = 0 they become $80 and $00.
    st.ram[0x0015] = st.ram[0x0016] = st.ram[0x0017] = 0x55;
    RunResult b = RunNative(0x00BFDC, fn_00_BFDC_M1X0, st, ShowExpanderEntries);
    CheckRun("$BFDC", b, {{0x0C10, 0x00}}, -1);
    std::vector<uint8_t> das_lo = StoresTo(b, 0x4305), das_hi = StoresTo(b, 0x4306);
    // Three transfers are expected, the routine's own block first and then one for each of the two
    // expander entries. The sizes are asserted because the elements are indexed directly below.
    ASSERT_EQ(das_lo.size(), 3u);
    ASSERT_EQ(das_hi.size(), 3u);
    EXPECT_EQ(das_lo[0] | das_hi[0] << 8, e.x);
    // The expander's count: 40 bytes from the image's stream tables.
    EXPECT_EQ(das_lo[1] | das_hi[1] << 8, 0x0028);
    EXPECT_EQ(ExpanderEntries(), std::vector<uint16_t>({0x800A, 0x8000}));
    const bool ppu = e.d == 0x2100;
    EXPECT_EQ(StoresTo(b, 0x2115), ppu ? std::vector<uint8_t>({0x80}) : std::vector<uint8_t>()) << e.d;
    EXPECT_EQ(b.ram[0x0015], ppu ? 0x55 : 0x80);
    EXPECT_EQ(b.ram[0x0016], ppu ? 0x55 : 0x00);
    EXPECT_EQ(b.a, 0xFF00);
    for (int i = 0; i < 0x60; ++i) ASSERT_EQ(b.ram[0x400 + i], RomByte(0x008235 + i)) << i;
  }
}

}  // namespace
}  // namespace gamecode::range_A80B

#undef KVL_A80B_M1X0
#undef KVL_INTERPRETER_ONLY

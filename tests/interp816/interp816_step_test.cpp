// The step function: cycle accounting per family, interrupts, WAI and STP,
// BRK and COP frames, block moves, the stack and direct-page rules the game
// relies on, and the process-wide counters.
//
// Sections, in file order: Cycles; Idle states and interrupts; Block moves;
// Stack rules; Flag instructions and transfers; Program counter and counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flat_bus.h"
#include "snes/interp816.h"
#include "snes/interp816_ops.h"

namespace {

// ---------------------------------------------------------------------------
// Cycles.

struct CycleCase {
  // Shown by SCOPED_TRACE when a row fails, so each name should stay unique enough to find its
  // row.
  const char *name;
  std::vector<uint8_t> code;
  // Runs after native() and before the code is written, so it may switch modes or move PB and PC.
  // Null keeps the state that native() leaves.
  void (*setup)(CoreOnBus &);
  // The whole cost of the step, with the extras for width, D and indexing already added in.
  int cycles;
};

// A clear flag means 16 bits: m_flag widens the accumulator and memory, x_flag the index
// registers. The rows rely on native() leaving both at 1, so a null setup means 8-bit registers.
void m16(CoreOnBus &t) { t.core.m_flag = 0; }
void x16(CoreOnBus &t) { t.core.x_flag = 0; }
// A nonzero low byte in D costs direct-page modes one cycle. It also shifts the operand: dp $20
// now reads its pointer from $21, so a row that needs a pointer must place it there.
void d_low(CoreOnBus &t) { t.core.D = 0x0001; }

// Runs one instruction per row on a fresh bus and core, so no row depends on memory, flags or
// stack left by another.
TEST(Interp816Cycles, PerFamilyTable) {
  // Extras add up independently. LDA (dp),Y costs 5, plus 1 for D's low byte, plus 1 for the
  // crossing, which gives the 7 of the row with both. A 16-bit load or store adds 1, but a 16-bit
  // read-modify-write adds 2, since it both reads and writes the extra byte: ASL dp goes from 5 to
  // 7. Indexed stores have the index cycle in their base cost, so STA abs,X is 5 with or without a
  // crossing.
  const CycleCase rows[] = {
      // Loads and the width cycle.
      {"LDA # 8-bit", {0xA9, 0x01}, nullptr, 2},
      {"LDA # 16-bit", {0xA9, 0x01, 0x00}, m16, 3},
      {"LDA dp, D=$0100", {0xA5, 0x10}, [](CoreOnBus &t) { t.core.D = 0x0100; }, 3},
      {"LDA dp, D=$0101", {0xA5, 0x10}, [](CoreOnBus &t) { t.core.D = 0x0101; }, 4},
      {"LDA dp, D=$0101, M=0", {0xA5, 0x10},
       [](CoreOnBus &t) { t.core.D = 0x0101, t.core.m_flag = 0; }, 5},
      {"LDA long", {0xAF, 0x00, 0x00, 0x7E}, nullptr, 5},
      {"CMP long,X 16-bit", {0xDF, 0x00, 0x00, 0x7E}, m16, 6},
      {"ADC sr,S 16-bit", {0x63, 0x01}, m16, 5},
      {"LDX # 16-bit", {0xA2, 0x00, 0x00}, x16, 3},
      {"CPY abs 16-bit", {0xCC, 0x00, 0x10}, x16, 5},
      // Index and page-crossing cycle: reads only.
      {"LDA abs,X no crossing", {0xBD, 0x00, 0x10}, [](CoreOnBus &t) { t.core.X = 0x10; }, 4},
      {"LDA abs,X crossing", {0xBD, 0xF0, 0x10}, [](CoreOnBus &t) { t.core.X = 0x20; }, 5},
      {"LDA abs,X X flag 0 without crossing", {0xBD, 0x00, 0x10},
       [](CoreOnBus &t) { t.core.x_flag = 0, t.core.X = 0x0001; }, 5},
      {"LDA abs,Y crossing", {0xB9, 0xFF, 0x10}, [](CoreOnBus &t) { t.core.Y = 0x01; }, 5},
      {"LDY abs,X crossing", {0xBC, 0xFF, 0x10}, [](CoreOnBus &t) { t.core.X = 0x01; }, 5},
      {"STA abs,X X flag 0", {0x9D, 0x00, 0x10}, x16, 5},
      {"STA abs,X crossing", {0x9D, 0xFF, 0x10}, [](CoreOnBus &t) { t.core.X = 0x01; }, 5},
      {"STA abs,X 16-bit", {0x9D, 0xFF, 0x10},
       [](CoreOnBus &t) { t.core.m_flag = 0, t.core.X = 0x01; }, 6},
      {"STZ abs,X 16-bit", {0x9E, 0x00, 0x10}, m16, 6},
      {"LDA (dp),Y no crossing", {0xB1, 0x20}, nullptr, 5},
      {"LDA (dp),Y crossing", {0xB1, 0x20},
       [](CoreOnBus &t) {
         // $10FF plus Y = 1 is $1100. The high byte changes from $10 to $11, which is what counts
         // as a crossing.
         t.bus.put16(0x20, 0x10FF);
         t.core.Y = 0x01;
       },
       6},
      {"LDA (dp),Y X flag 0", {0xB1, 0x20}, x16, 6},
      {"LDA (dp),Y crossing, D low", {0xB1, 0x20},
       [](CoreOnBus &t) {
         // With D = 1 the operand $20 resolves to $21, so the pointer goes there. Left at $20, it
         // would not be read as $10FF and the crossing would be lost.
         t.core.D = 0x0001;
         t.bus.put16(0x21, 0x10FF);
         t.core.Y = 0x01;
       },
       7},
      {"STA (dp),Y crossing", {0x91, 0x20},
       [](CoreOnBus &t) {
         // The same crossing as in the load rows. A store pays its index cycle in any case, so the
         // crossing adds nothing on top of the 6.
         t.bus.put16(0x20, 0x10FF);
         t.core.Y = 0x01;
       },
       6},
      // Direct page with D's low byte nonzero.
      {"LDA (dp), D low", {0xB2, 0x20}, d_low, 6},
      {"LDA [dp], D low", {0xA7, 0x20}, d_low, 7},
      {"LDA [dp],Y, D low", {0xB7, 0x20}, d_low, 7},
      {"LDA (dp,X), D low", {0xA1, 0x20}, d_low, 7},
      {"STA dp,X, D low", {0x95, 0x20}, d_low, 5},
      {"LDX dp,Y, D low", {0xB6, 0x20}, d_low, 5},
      {"PEI, D=0", {0xD4, 0x20}, nullptr, 6},
      {"PEI, D low", {0xD4, 0x20}, d_low, 7},
      {"LDA sr,S ignores D", {0xA3, 0x01}, d_low, 4},
      // Read-modify-write.
      {"ASL dp", {0x06, 0x10}, nullptr, 5},
      {"ASL dp 16-bit", {0x06, 0x10}, m16, 7},
      {"ASL abs,X has no index cycle", {0x1E, 0xFF, 0x10}, [](CoreOnBus &t) { t.core.X = 1; }, 7},
      {"INC abs,X 16-bit", {0xFE, 0x00, 0x10}, m16, 9},
      {"TSB abs 16-bit", {0x0C, 0x00, 0x10}, m16, 8},
      {"ASL A 16-bit", {0x0A}, m16, 2},
      {"INC A 16-bit", {0x1A}, m16, 2},
      // Stack.
      {"PHA 16-bit", {0x48}, m16, 4},
      {"PLA 16-bit", {0x68}, m16, 5},
      {"PHX 16-bit", {0xDA}, x16, 4},
      {"PLY 16-bit", {0x7A}, x16, 5},
      {"PHP", {0x08}, nullptr, 3},
      {"PLP", {0x28}, nullptr, 4},
      {"PHD", {0x0B}, nullptr, 4},
      {"PLD", {0x2B}, nullptr, 5},
      {"PHB", {0x8B}, nullptr, 3},
      {"PLB", {0xAB}, nullptr, 4},
      {"PHK", {0x4B}, nullptr, 3},
      {"PEA", {0xF4, 0x00, 0x00}, nullptr, 5},
      {"PER", {0x62, 0x00, 0x00}, nullptr, 6},
      // Branches: one cycle when taken, no page-crossing cycle.
      {"BNE taken", {0xD0, 0x10}, nullptr, 3},
      {"BNE untaken", {0xD0, 0x10}, [](CoreOnBus &t) { t.core.z_flag = 1; }, 2},
      {"BEQ taken across a page in emulation mode", {0xF0, 0x80},
       [](CoreOnBus &t) {
         // The offset $80 is -128, so the target is $8002 - $80 = $7F82, in another page than the
         // branch. Z has to be 1 for BEQ to be taken at all.
         t.emulation();
         t.core.z_flag = 1;
       },
       3},
      {"BRA offset 0", {0x80, 0x00}, nullptr, 3},
      {"BRA across a page in emulation mode", {0x80, 0x80}, [](CoreOnBus &t) { t.emulation(); },
       3},
      {"BRL", {0x82, 0x00, 0x10}, nullptr, 4},
      // Jumps, calls, returns.
      {"JMP abs", {0x4C, 0x00, 0x90}, nullptr, 3},
      {"JML long", {0x5C, 0x00, 0x90, 0x01}, nullptr, 4},
      {"JMP (abs)", {0x6C, 0x00, 0x10}, nullptr, 5},
      {"JMP (abs,X)", {0x7C, 0x00, 0x10}, nullptr, 6},
      {"JML [abs]", {0xDC, 0x00, 0x10}, nullptr, 6},
      {"JSR abs", {0x20, 0x00, 0x90}, nullptr, 6},
      {"JSR (abs,X)", {0xFC, 0x00, 0x10}, nullptr, 8},
      {"JSL", {0x22, 0x00, 0x90, 0x01}, nullptr, 8},
      {"RTS", {0x60}, nullptr, 6},
      {"RTL", {0x6B}, nullptr, 6},
      {"RTI native", {0x40}, nullptr, 7},
      {"RTI emulation", {0x40}, [](CoreOnBus &t) { t.emulation(); }, 7},
      // Control.
      {"BRK native has no extra cycle", {0x00, 0x00}, nullptr, 7},
      {"BRK emulation", {0x00, 0x00}, [](CoreOnBus &t) { t.emulation(); }, 7},
      {"COP native", {0x02, 0x00}, nullptr, 8},
      {"COP emulation", {0x02, 0x00}, [](CoreOnBus &t) { t.emulation(); }, 8},
      {"WAI", {0xCB}, nullptr, 3},
      {"STP", {0xDB}, nullptr, 3},
      {"NOP", {0xEA}, nullptr, 2},
      {"WDM", {0x42, 0x00}, nullptr, 2},
      {"XBA", {0xEB}, nullptr, 3},
      {"REP", {0xC2, 0x30}, nullptr, 3},
      {"SEP", {0xE2, 0x30}, nullptr, 3},
      {"XCE", {0xFB}, nullptr, 2},
      {"TCD", {0x5B}, nullptr, 2},
      {"MVN one byte", {0x54, 0x7E, 0x7F}, nullptr, 7},
      {"MVP one byte 16-bit index", {0x44, 0x7E, 0x7F}, x16, 7},
  };
  // The setup must come before the code is placed, because the address is built from PB and PC as
  // the setup leaves them.
  for (const CycleCase &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    t.native();
    if (row.setup)
      row.setup(t);
    // PB supplies bits 16 to 23 of the address and PC the low 16, which is where the core fetches
    // its next opcode.
    t.bus.put((uint32_t)t.core.PB << 16 | t.core.PC, row.code);
    int got = t.step();
    EXPECT_EQ(got, row.cycles);
    // step() returns the same figure it leaves in step_cycles. The next test depends on that,
    // since the separate entry points can report their cost only through step_cycles.
    EXPECT_EQ(t.core.step_cycles, row.cycles);
  }
}

// The addressing and operation entry points run an instruction's parts for
// callers outside a step: together they charge the cycles and move PC as the
// step of the whole instruction does.
TEST(Interp816Cycles, EntryPointsChargeWhatTheStepDoes) {
  // Describes one load run in two ways: as a whole step, and as an addressing routine followed by
  // interp816_lda.
  struct EntryCase {
    const char *name;
    std::vector<uint8_t> code;
    void (*setup)(CoreOnBus &);
    // Stores the address of the low data byte through the pointer and returns that of the high
    // byte. The pair is then passed on to interp816_lda.
    uint32_t (*adr)(Interp816 *, uint32_t *);
    // Written to step_cycles before the routines run, because they only add extras. For LDA [dp]
    // it is 6, and D's low byte brings the total to 7, as in the table above.
    int base;  // the opcode's cycles before extras
  };
  // The lambdas fix the third argument of the two indexed routines at 0, so that they fit the
  // two-argument pointer type. The last row combines two extras: 5, plus 1 for D and 1 for the
  // 16-bit value, makes 7.
  const EntryCase rows[] = {
      {"LDA [dp], D low", {0xA7, 0x20}, d_low, interp816_adrIdl, 6},
      {"LDA abs,X crossing", {0xBD, 0xF0, 0x10}, [](CoreOnBus &t) { t.core.X = 0x20; },
       [](Interp816 *c, uint32_t *lo) { return interp816_adrAbx(c, lo, 0); }, 4},
      {"LDA (dp),Y crossing, D low", {0xB1, 0x20},
       [](CoreOnBus &t) {
         // D = 1 moves the pointer to $21, and $10FF + 1 crosses into page $11, so both extras
         // apply to this row.
         t.core.D = 0x0001;
         t.bus.put16(0x21, 0x10FF);
         t.core.Y = 0x01;
       },
       [](Interp816 *c, uint32_t *lo) { return interp816_adrIdy(c, lo, 0); }, 5},
      {"LDA (dp) 16-bit, D low", {0xB2, 0x20},
       [](CoreOnBus &t) {
         t.core.D = 0x0001;
         t.core.m_flag = 0;
       },
       interp816_adrIdp, 5},
  };
  for (const EntryCase &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus stepped, parts;
    // Both cores get the same registers and memory. Any difference at the end then comes from the
    // way the instruction was run.
    for (CoreOnBus *t : {&stepped, &parts}) {
      t->native();
      row.setup(*t);
      t->bus.put(0x8000, row.code);
      // The (dp),Y row reads $10FF + 1 = $1100. Banks $00 and $7E hold different bytes there, so a
      // path that used the wrong one of these two banks would end with another value in A.
      t->bus.put(0x1100, {0x5A, 0xA5});
      t->bus.put(0x7E1100, {0x3C, 0xC3});
    }
    int cycles = stepped.step();
    // The step fetches the opcode itself. Here the caller stands in for that, so PC starts at the
    // first operand byte and the addressing routine moves it past the operand.
    parts.core.PC = 0x8001;
    parts.core.step_cycles = (uint8_t)row.base;
    uint32_t lo = 0;
    // Addressing has to run first: it consumes the operand and yields the two addresses that the
    // load needs.
    uint32_t hi = row.adr(&parts.core, &lo);
    interp816_lda(&parts.core, lo, hi);
    EXPECT_EQ(parts.core.step_cycles, cycles);
    EXPECT_EQ(parts.core.PC, stepped.core.PC);
    EXPECT_EQ(parts.core.A, stepped.core.A);
  }
}

// ---------------------------------------------------------------------------
// Idle states and interrupts.

TEST(Interp816Step, StoppedCoreReturnsOneAndDoesNothing) {
  CoreOnBus t;
  t.native();
  // The INX is there to be noticed: if the core ever resumed, X would become 1.
  t.code({0xDB, 0xE8});  // STP ; INX
  EXPECT_EQ(t.step(), 3);
  ASSERT_EQ(t.core.stopped, 1);
  // Sets up everything that could wake a waiting core: an NMI, a raised IRQ line and I = 0. None
  // of them may move a stopped one.
  t.core.nmi_pending = 1;
  t.core.irq_line = 1;
  t.core.i_flag = 0;
  // The total is shared by the whole process and earlier tests have already added to it, so only
  // the difference means anything.
  uint64_t insns = interp816_insns_total();
  // An idle step costs 1 cycle and not 0, so a caller that loops until a cycle budget is used up
  // still gets to its end.
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(t.step(), 1);
  EXPECT_EQ(t.core.PC, 0x8001);
  EXPECT_EQ(t.core.X, 0);
  EXPECT_EQ(t.core.S, 0x1FF0);  // no frame pushed
  // The requests stay as they were. A stopped core neither services nor discards them.
  EXPECT_EQ(t.core.nmi_pending, 1);
  EXPECT_EQ(t.core.irq_line, 1);
  EXPECT_EQ(interp816_insns_total(), insns);
}

TEST(Interp816Step, WaiIsReleasedByMaskedIrqInTheSameStep) {
  CoreOnBus t;
  t.native();
  t.core.i_flag = 1;
  t.code({0xCB, 0xA9, 0x42});  // WAI ; LDA #$42
  EXPECT_EQ(t.step(), 3);
  ASSERT_EQ(t.core.waiting, 1);
  EXPECT_EQ(t.step(), 1);  // still waiting
  EXPECT_EQ(t.core.PC, 0x8001);
  t.core.irq_line = 1;
  // The cost is the 2 cycles of the LDA alone. Waking adds no cycle and does not use up a step of
  // its own.
  EXPECT_EQ(t.step(), 2);  // the LDA ran in this step
  EXPECT_EQ(t.core.A & 0xFF, 0x42);
  EXPECT_EQ(t.core.waiting, 0);
  // The line is dropped when an interrupt is taken. Here none was, so it stays raised and S has
  // not moved.
  EXPECT_EQ(t.core.irq_line, 1);
  EXPECT_EQ(t.core.S, 0x1FF0);
}

// The mode and the source of one interrupt, with the bank 0 address its handler pointer must be
// read from.
struct InterruptCase {
  const char *name;
  bool emulation;
  bool nmi;  // otherwise an IRQ with I = 0
  uint16_t vector;
};

// Checks that entry does the same in both modes: four bytes pushed (PB, PC high, PC low, P), the
// same vectors and 8 cycles. Code that handles interrupts can therefore count on one frame layout.
TEST(Interp816Step, InterruptEntryTable) {
  const InterruptCase rows[] = {
      {"NMI native", false, true, 0xFFEA},
      {"NMI emulation still uses the native frame and vector", true, true, 0xFFEA},
      {"IRQ native", false, false, 0xFFEE},
      {"IRQ emulation uses $FFEE", true, false, 0xFFEE},
  };
  for (const InterruptCase &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    if (row.emulation)
      t.emulation(0x9234);
    else
      t.native(0x9234);
    // A nonzero bank in the native rows shows that PB is really pushed and then cleared. With 0,
    // the checks on the pushed bank and on the new one could not tell.
    t.core.PB = row.emulation ? 0 : 0x12;
    t.core.i_flag = 0;
    // D starts at 1 because entry must clear it, while the pushed copy of P must still have it
    // set.
    t.core.d_flag = 1;
    t.core.c_flag = 1;
    // The core also starts out waiting, so the rows cover an interrupt that both ends the wait and
    // is taken in one step.
    t.core.waiting = 1;
    t.bus.put16(row.vector, 0x8800);
    // $FFEA is paired with $FFFA and $FFEE with $FFFE. If the second of a pair were read, PC would
    // come out as $DEAD instead of $8800.
    t.bus.put16(row.vector == 0xFFEA ? 0xFFFA : 0xFFFE, 0xDEAD);  // emulation vectors unused
    // S points at the next free byte, so the first byte pushed lands at s0 itself and the fourth
    // at s0 - 3.
    uint16_t s0 = t.core.S;
    uint8_t p0 = interp816_getFlags(&t.core);
    if (row.nmi)
      t.core.nmi_pending = 1;
    else
      t.core.irq_line = 1;
    uint64_t insns = interp816_insns_total();
    // The step only enters the handler. The handler's first instruction is left for the next step.
    EXPECT_EQ(t.step(), 8);
    EXPECT_EQ(t.core.waiting, 0);
    EXPECT_EQ(t.core.nmi_pending, 0);
    // Taking the IRQ lowers the line, so a device that wants another interrupt has to raise it
    // again.
    EXPECT_EQ(t.core.irq_line, 0);
    EXPECT_EQ(t.core.PB, 0);
    EXPECT_EQ(t.core.PC, 0x8800);
    EXPECT_EQ(t.core.i_flag, 1);
    EXPECT_EQ(t.core.d_flag, 0);
    // The subtraction is done in int, and the cast brings the result back to 16 bits, so the check
    // would also hold if S wrapped below 0.
    EXPECT_EQ((uint16_t)(s0 - t.core.S), 4);
    EXPECT_EQ(t.bus.at(s0), row.emulation ? 0 : 0x12);  // PB
    EXPECT_EQ(t.bus.at(s0 - 1), 0x92);                  // PC high
    EXPECT_EQ(t.bus.at(s0 - 2), 0x34);                  // PC low
    EXPECT_EQ(t.bus.at(s0 - 3), p0);                    // P
    EXPECT_EQ(interp816_insns_total(), insns);  // not an instruction
  }
}

// The counterpart of the WAI test: a masked IRQ has no effect on a running core, and the INX costs
// its usual 2 cycles.
TEST(Interp816Step, MaskedIrqWithoutWaitJustRunsCode) {
  CoreOnBus t;
  t.native();
  t.core.i_flag = 1;
  t.core.irq_line = 1;
  t.code({0xE8});
  EXPECT_EQ(t.step(), 2);
  EXPECT_EQ(t.core.X, 1);
  // Masking does not use up the request. The line stays raised.
  EXPECT_EQ(t.core.irq_line, 1);
}

// BRK and COP build the same four-byte frame as interrupts in both modes, and
// RTI always pulls four bytes, so a round trip through either returns to the
// byte after the signature with the stack balanced.
struct SoftIntCase {
  // One software interrupt per row. The vector is the bank 0 address that the handler pointer must
  // come from.
  const char *name;
  uint8_t opcode;
  bool emulation;
  uint16_t vector;
};

// Each row takes three steps: BRK or COP into the handler, the handler's RTI, and then the INX
// behind the signature byte.
TEST(Interp816Step, BrkAndCopFramesAndRti) {
  const SoftIntCase rows[] = {
      {"BRK native", 0x00, false, 0xFFE6},
      {"BRK emulation", 0x00, true, 0xFFFE},
      {"COP native", 0x02, false, 0xFFE4},
      {"COP emulation uses the native vector", 0x02, true, 0xFFE4},
  };
  for (const SoftIntCase &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    if (row.emulation)
      t.emulation(0x9000);
    else
      t.native(0x9000);
    t.core.brk_report = 0;
    // The emulation rows run from bank 0 and the native ones from bank 3, so there the round trip
    // also has to restore a nonzero bank.
    t.core.PB = row.emulation ? 0 : 0x03;
    t.core.i_flag = 0;
    t.core.d_flag = 1;
    t.core.n_flag = 1;
    // The signature $77 must be skipped. The pushed address is $9000 + 2 = $9002, that of the INX.
    t.bus.put((uint32_t)t.core.PB << 16 | 0x9000, {row.opcode, 0x77, 0xE8});  // op sig ; INX
    // The handler returns at once.
    t.bus.put16(row.vector, 0xA000);
    t.bus.at(0x00A000) = 0x40;  // RTI
    // The vectors this row must not use point to $DEAD, so reading one of them shows up at once in
    // PC.
    for (uint16_t v : {0xFFE4, 0xFFE6, 0xFFF4, 0xFFFE})
      if (v != row.vector)
        t.bus.put16(v, 0xDEAD);
    uint16_t s0 = t.core.S;
    uint8_t p0 = interp816_getFlags(&t.core);
    t.step();
    EXPECT_EQ(t.core.PC, 0xA000);
    EXPECT_EQ(t.core.PB, 0);
    EXPECT_EQ(t.core.i_flag, 1);
    EXPECT_EQ(t.core.d_flag, 0);
    EXPECT_EQ((uint16_t)(s0 - t.core.S), 4);
    EXPECT_EQ(t.bus.at(s0), row.emulation ? 0 : 0x03);
    EXPECT_EQ(t.bus.at(s0 - 1), 0x90);
    EXPECT_EQ(t.bus.at(s0 - 2), 0x02);  // past the signature byte
    EXPECT_EQ(t.bus.at(s0 - 3), p0);
    // RTI costs 7 in both modes because it pulls the bank in both. S then has to be back at s0.
    EXPECT_EQ(t.step(), 7);  // RTI
    EXPECT_EQ(t.core.S, s0);
    EXPECT_EQ(t.core.PB, row.emulation ? 0 : 0x03);
    EXPECT_EQ(t.core.PC, 0x9002);
    EXPECT_EQ(interp816_getFlags(&t.core), p0);
    // X becomes 1 only if execution resumed exactly at the INX, in the right bank.
    t.step();
    EXPECT_EQ(t.core.X, 1);
  }
}

TEST(Interp816Step, RtiInEmulationModePullsFourBytes) {
  CoreOnBus t;
  t.emulation();
  // A pull increments S before it reads, so the frame starts at $01F1 and four pulls leave S at
  // $01F4.
  t.core.S = 0x01F0;
  // P (with M and X clear, which emulation mode overrides), PC low, PC high, PB.
  t.bus.put(0x0001F1, {0xC3, 0x56, 0x34, 0x12});
  t.code({0x40});
  t.step();
  EXPECT_EQ(t.core.S, 0x01F4);
  EXPECT_EQ(t.core.PC, 0x3456);
  EXPECT_EQ(t.core.PB, 0x12);
  // $C3 is 1100 0011 in binary: N and V at the top, Z and C at the bottom. Bits 5 and 4, M and X,
  // are clear, yet both must read 1 afterwards.
  EXPECT_EQ(t.core.n_flag, 1);
  EXPECT_EQ(t.core.v_flag, 1);
  EXPECT_EQ(t.core.c_flag, 1);
  EXPECT_EQ(t.core.z_flag, 1);
  EXPECT_EQ(t.core.m_flag, 1);
  EXPECT_EQ(t.core.x_flag, 1);
}

// ---------------------------------------------------------------------------
// Block moves.

TEST(Interp816Step, MvnMovesOneBytePerStep) {
  CoreOnBus t;
  t.native();
  t.core.m_flag = 0, t.core.x_flag = 0;
  // A holds the number of bytes minus one, so 2 means three bytes.
  t.core.A = 2, t.core.X = 0x1000, t.core.Y = 0x2000;
  t.bus.put(0x7E1000, {0x11, 0x22, 0x33, 0x44});
  // The destination bank comes first in the encoding, the reverse of the usual assembler order.
  // Swapping the two bytes would copy from $7F to $7E.
  t.code({0x54, 0x7F, 0x7E, 0xEA});  // MVN $7F,$7E (dest, src) ; NOP
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.step(), 7);
    // The move leaves the destination bank in DB from its first byte on, so code that follows must
    // reload DB if it needs another bank.
    EXPECT_EQ(t.core.DB, 0x7F);
    // While bytes remain, PC goes back to the MVN and the next step runs it again. Only when A
    // passes from 0 to $FFFF does PC move on past the three bytes.
    EXPECT_EQ(t.core.PC, i < 2 ? 0x8000 : 0x8003);
  }
  EXPECT_EQ(t.core.A, 0xFFFF);
  EXPECT_EQ(t.core.X, 0x1003);
  EXPECT_EQ(t.core.Y, 0x2003);
  EXPECT_EQ(t.bus.at(0x7F2000), 0x11);
  EXPECT_EQ(t.bus.at(0x7F2001), 0x22);
  EXPECT_EQ(t.bus.at(0x7F2002), 0x33);
  EXPECT_EQ(t.bus.at(0x7F2003), 0x00);  // only A + 1 bytes
}

// MVP counts both indexes down. With X = 1 they wrap within 8 bits: X goes $00, $FF, $FE and Y
// goes $01, $00, $FF, with the high bytes staying 0.
TEST(Interp816Step, MvpWithEightBitIndexesWrapsThem) {
  CoreOnBus t;
  t.native();
  // A = 1 asks for two bytes: $05:0000 to $06:0001, then $05:00FF to $06:0000.
  t.core.A = 1, t.core.X = 0x00, t.core.Y = 0x01;
  t.bus.at(0x050000) = 0xAA;
  t.bus.at(0x0500FF) = 0xBB;
  t.code({0x44, 0x06, 0x05});  // MVP $06,$05
  t.step();
  t.step();
  // The count is 16 bits wide even though M is 1 here. An 8-bit count would have ended at $00FF.
  EXPECT_EQ(t.core.A, 0xFFFF);
  EXPECT_EQ(t.core.X, 0x00FE);
  EXPECT_EQ(t.core.Y, 0x00FF);
  EXPECT_EQ(t.bus.at(0x060001), 0xAA);
  EXPECT_EQ(t.bus.at(0x060000), 0xBB);
  EXPECT_EQ(t.core.PC, 0x8003);
}

// All progress of a move is kept in A, X and Y, and PC stays on the instruction between bytes. An
// interrupt handler that preserves the registers can therefore run in the middle of a move.
TEST(Interp816Step, InterruptBetweenBlockMoveBytesResumesTheMove) {
  CoreOnBus t;
  t.native();
  t.core.m_flag = 0, t.core.x_flag = 0;
  t.core.A = 1, t.core.X = 0x1000, t.core.Y = 0x2000;
  t.bus.put(0x001000, {0x5A, 0xA5});
  t.bus.put16(0xFFEA, 0xA000);
  t.bus.at(0x00A000) = 0x40;  // RTI
  t.code({0x54, 0x00, 0x00});
  t.step();  // first byte
  t.core.nmi_pending = 1;
  EXPECT_EQ(t.step(), 8);
  // Above S lie P at S + 1, PC at S + 2 and S + 3, and PB at S + 4, so this reads the pushed PC.
  EXPECT_EQ(t.bus.get16(t.core.S + 2), 0x8000);  // returns to the MVN itself
  t.step();  // RTI
  t.step();  // second byte
  EXPECT_EQ(t.core.A, 0xFFFF);
  // $5A went to $2000 before the NMI and $A5 to $2001 after it. Read as a little-endian word they
  // give $A55A.
  EXPECT_EQ(t.bus.get16(0x002000), 0xA55A);
  EXPECT_EQ(t.core.PC, 0x8003);
}

// ---------------------------------------------------------------------------
// Stack rules.

TEST(Interp816Stack, TxsInEmulationKeepsAllSixteenBits) {
  CoreOnBus t;
  t.emulation();
  t.core.X = 0x0042;
  t.core.A = 0x0099;
  t.code({0x9A, 0x48});  // TXS ; PHA
  t.step();
  // S now lies outside page 1 although the core is in emulation mode. The transfer alone does not
  // force the high byte.
  EXPECT_EQ(t.core.S, 0x0042);
  t.step();
  EXPECT_EQ(t.bus.at(0x000042), 0x99);
  // PHA writes at the full address $0042. The decrement to $0041 then puts S back into page 1,
  // which gives $0141.
  EXPECT_EQ(t.core.S, 0x0141);
}

TEST(Interp816Stack, TcsInEmulationKeepsAllSixteenBitsAndNoFlags) {
  CoreOnBus t;
  t.emulation();
  t.core.A = 0x1234;
  // $1234 is neither zero nor negative, so a transfer that set flags would clear both of these.
  t.core.z_flag = 1, t.core.n_flag = 1;
  t.code({0x1B});
  t.step();
  EXPECT_EQ(t.core.S, 0x1234);
  EXPECT_EQ(t.core.z_flag, 1);
  EXPECT_EQ(t.core.n_flag, 1);
}

// Every push and pull wraps inside page 1 in emulation mode, multi-byte ones
// included.
TEST(Interp816Stack, EmulationModeWrapsInPageOne) {
  struct Row {
    const char *name;
    std::vector<uint8_t> code;
    // S before the instruction, chosen so that a push runs over the bottom of page 1.
    uint16_t s;
    // Pairs of address and expected byte, in the order in which the bytes are pushed.
    std::vector<std::pair<uint32_t, uint8_t>> want_mem;
    uint16_t want_s;
  };
  // Words go high byte first: PEA $1234 puts $12 at $0100, S wraps to $01FF, $34 goes there and S
  // ends at $01FE. PER pushes the address after itself plus its operand, $8003 + $1000 = $9003.
  // JSL pushes PB and then $8003, the address of its own last byte.
  const Row rows[] = {
      {"PHA at $0100", {0x48}, 0x0100, {{0x0100, 0x99}}, 0x01FF},
      {"PEA at $0100", {0xF4, 0x34, 0x12}, 0x0100, {{0x0100, 0x12}, {0x01FF, 0x34}}, 0x01FE},
      {"PHD at $0100", {0x0B}, 0x0100, {{0x0100, 0xAB}, {0x01FF, 0xCD}}, 0x01FE},
      {"PEI at $0100", {0xD4, 0x10}, 0x0100, {{0x0100, 0x77}, {0x01FF, 0x66}}, 0x01FE},
      {"PER at $0100", {0x62, 0x00, 0x10}, 0x0100, {{0x0100, 0x90}, {0x01FF, 0x03}}, 0x01FE},
      {"JSL at $0101", {0x22, 0x00, 0x90, 0x00}, 0x0101,
       {{0x0101, 0x00}, {0x0100, 0x80}, {0x01FF, 0x03}}, 0x01FE},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    t.emulation();
    t.core.S = row.s;
    t.core.A = 0x0099;
    t.core.D = 0xABCD;
    // PEI has to find its word at $0010, so D must be 0. With $ABCD it would read from $ABDD
    // instead. The other rows keep $ABCD, which PHD needs as its value.
    if (row.code[0] == 0xD4)
      t.core.D = 0;
    t.bus.put16(0x000010, 0x7766);
    t.code({});
    t.bus.put(0x008000, row.code);
    t.step();
    for (auto [addr, v] : row.want_mem)
      EXPECT_EQ(t.bus.at(addr), v) << std::hex << addr;
    EXPECT_EQ(t.core.S, row.want_s);
  }
}

TEST(Interp816Stack, EmulationPullsWrapAndReturnTheBytes) {
  struct Row {
    const char *name;
    uint8_t opcode;
    uint16_t s;
    uint16_t want_s;
  };
  // Memory: $0100 = $34, $0101 = $12, $0102 = $7E; $01FF = $56.
  const Row rows[] = {
      {"PLA from $01FF", 0x68, 0x01FF, 0x0100},
      {"PLD from $01FF", 0x2B, 0x01FF, 0x0101},
      {"RTL from $01FE", 0x6B, 0x01FE, 0x0101},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    CoreOnBus t;
    t.emulation();
    t.core.S = row.s;
    // S is incremented before each read, and from $01FF it goes to $0100, not to $0200. PLA from
    // $01FF therefore returns the $34 stored here.
    t.bus.put(0x000100, {0x34, 0x12, 0x7E});
    t.bus.at(0x0001FF) = 0x56;
    t.code({row.opcode});
    t.step();
    EXPECT_EQ(t.core.S, row.want_s);
    // Only the low byte is compared, since an 8-bit pull concerns no more than that.
    if (row.opcode == 0x68) {
      EXPECT_EQ(t.core.A & 0xFF, 0x34);
    }
    if (row.opcode == 0x2B) {
      EXPECT_EQ(t.core.D, 0x1234);
    }
    // RTL adds 1 to the address it pulls: $56 and $34 form $3456, and execution goes on at $3457.
    if (row.opcode == 0x6B) {
      // PC from $01FF and $0100, PB from $0101.
      EXPECT_EQ(t.core.PC, 0x3457);
      EXPECT_EQ(t.core.PB, 0x12);
    }
  }
}

// In native mode S is a full 16-bit counter in bank 0. The high byte goes to $0000, S wraps to
// $FFFF for the low byte and ends at $FFFE.
TEST(Interp816Stack, NativePushesWrapAtSixteenBits) {
  CoreOnBus t;
  t.native();
  t.core.S = 0x0000;
  t.core.m_flag = 0;
  t.core.A = 0xBEEF;
  t.code({0x48});
  t.step();
  EXPECT_EQ(t.bus.at(0x000000), 0xBE);
  EXPECT_EQ(t.bus.at(0x00FFFF), 0xEF);
  EXPECT_EQ(t.core.S, 0xFFFE);
}

// JSL and JSR push the address of their last byte, not that of the next instruction, and RTL and
// RTS add the missing 1. The nested calls check that the two halves fit together.
TEST(Interp816Stack, CallsPushTheLastOperandByteAddress) {
  CoreOnBus t;
  t.native(0x8000);
  t.core.PB = 0x02;
  t.bus.put(0x028000, {0x22, 0x00, 0x90, 0x03});  // JSL $03:9000
  t.bus.put(0x039000, {0x20, 0x00, 0xA0});        // JSR $A000
  t.bus.put(0x03A000, {0x60});                    // RTS
  t.bus.put(0x039003, {0x6B});                    // RTL
  t.step();
  EXPECT_EQ(t.core.PB, 0x03);
  EXPECT_EQ(t.core.PC, 0x9000);
  EXPECT_EQ(t.bus.at(0x1FF0), 0x02);
  // The JSL occupies $8000 to $8003, so $8003 is pushed below the bank byte. RTL later resumes at
  // $8004.
  EXPECT_EQ(t.bus.get16(0x1FEE), 0x8003);
  t.step();
  EXPECT_EQ(t.core.PC, 0xA000);
  // JSR stays in its bank and pushes two bytes only, so its return address $9002 lies directly
  // below the three bytes of the JSL.
  EXPECT_EQ(t.bus.get16(0x1FEC), 0x9002);
  t.step();
  EXPECT_EQ(t.core.PC, 0x9003);
  t.step();
  EXPECT_EQ(t.core.PB, 0x02);
  EXPECT_EQ(t.core.PC, 0x8004);
  EXPECT_EQ(t.core.S, 0x1FF0);
}

// The pointer is read at $9000 + X = $9004 in the program bank. Bank 0 has $DEAD at the same
// offset, so a read from there would show in PC.
TEST(Interp816Stack, JsrIndirectIndexedReadsInProgramBank) {
  CoreOnBus t;
  t.native(0x8000);
  t.core.PB = 0x04;
  t.core.X = 0x04;
  t.bus.put(0x048000, {0xFC, 0x00, 0x90});
  t.bus.put16(0x049004, 0xB123);
  t.bus.put16(0x009004, 0xDEAD);
  t.step();
  EXPECT_EQ(t.core.PB, 0x04);
  EXPECT_EQ(t.core.PC, 0xB123);
  EXPECT_EQ(t.bus.get16(0x1FEF), 0x8002);
}

// PEA with the operand $C2AE also sets Y to 0, in both index widths. The push, the cycle count and
// S are those of an ordinary PEA.
TEST(Interp816Stack, PeaOfTheMarkerOperandClearsY) {
  struct Row {
    uint16_t operand;
    uint8_t x_flag;
    uint16_t y;
    uint16_t want_y;
  };
  // The last two rows are near misses: an operand one higher, and the same two bytes swapped. Both
  // must leave Y alone, so the match has to be on the exact 16-bit value.
  const Row rows[] = {
      {0xC2AE, 1, 0x0055, 0x0000},
      {0xC2AE, 0, 0x1234, 0x0000},
      {0xC2AF, 1, 0x0055, 0x0055},
      {0xAEC2, 0, 0x1234, 0x1234},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.operand);
    CoreOnBus t;
    t.native();
    t.core.x_flag = r.x_flag;
    t.core.Y = r.y;
    // The operand is stored low byte first, so $C2AE follows the opcode as $AE, $C2.
    t.code({0xF4, (uint8_t)r.operand, (uint8_t)(r.operand >> 8)});
    EXPECT_EQ(t.step(), 5);
    EXPECT_EQ(t.core.Y, r.want_y);
    EXPECT_EQ(t.bus.get16(0x1FEF), r.operand);
    EXPECT_EQ(t.core.S, 0x1FEE);
  }
}

TEST(Interp816Stack, PhpPlpAndWidthRule) {
  CoreOnBus t;
  t.native();
  t.core.x_flag = 0;
  t.core.X = 0x1234, t.core.Y = 0x5678;
  t.bus.at(0x1FF1) = 0xD3;  // N V X Z C, pulled by PLP
  t.code({0x28, 0x08});     // PLP ; PHP
  t.step();
  EXPECT_EQ(t.core.x_flag, 1);
  EXPECT_EQ(t.core.m_flag, 0);
  // When PLP turns the X flag from 0 to 1, the index registers lose their high bytes for good.
  // $1234 becomes $0034.
  EXPECT_EQ(t.core.X, 0x0034);
  EXPECT_EQ(t.core.Y, 0x0078);
  t.step();
  // PLP left S at $1FF1, so PHP writes to the very address the byte was pulled from.
  EXPECT_EQ(t.bus.at(0x1FF1), 0xD3);
}

// ---------------------------------------------------------------------------
// Flag instructions and transfers.

TEST(Interp816Flags, RepSepXce) {
  struct Row {
    const char *name;
    std::vector<uint8_t> code;
    // The E and C flags before the step. XCE exchanges the two.
    uint8_t e, c;
    uint16_t s;
    uint8_t want_e, want_c, want_m, want_x;
    uint16_t want_s;
    uint16_t want_xreg;
  };
  // Entering emulation with C = 1 gives E = 1 and C = 0, and also forces M and X to 1, S from
  // $1FF0 to $01F0 and the X register from $1234 to $0034. Leaving it undoes none of this: M and X
  // stay 1 and S stays in page 1 until the program changes them.
  const Row rows[] = {
      {"REP #$30 native", {0xC2, 0x30}, 0, 0, 0x1FF0, 0, 0, 0, 0, 0x1FF0, 0x1234},
      {"REP #$30 emulation keeps 8-bit", {0xC2, 0x30}, 1, 0, 0x01F0, 1, 0, 1, 1, 0x01F0, 0x0034},
      {"SEP #$10 clears index high bytes", {0xE2, 0x10}, 0, 0, 0x1FF0, 0, 0, 0, 1, 0x1FF0,
       0x0034},
      {"XCE into emulation", {0xFB}, 0, 1, 0x1FF0, 1, 0, 1, 1, 0x01F0, 0x0034},
      {"XCE out of emulation", {0xFB}, 1, 0, 0x01F0, 0, 1, 1, 1, 0x01F0, 0x0034},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    // E is written directly and not through emulation(), so M, X, S and the X register must be
    // given matching values by hand below.
    t.core.e_flag = r.e;
    t.core.c_flag = r.c;
    t.core.m_flag = r.e ? 1 : 0;
    t.core.x_flag = r.e ? 1 : 0;
    t.core.S = r.s;
    t.core.X = r.e ? 0x0034 : 0x1234;
    t.bus.put(0x008000, r.code);
    t.step();
    EXPECT_EQ(t.core.e_flag, r.want_e);
    EXPECT_EQ(t.core.c_flag, r.want_c);
    EXPECT_EQ(t.core.m_flag, r.want_m);
    EXPECT_EQ(t.core.x_flag, r.want_x);
    EXPECT_EQ(t.core.S, r.want_s);
    EXPECT_EQ(t.core.X, r.want_xreg);
  }
}

// SEP and REP change exactly the flags their operand names, PLP takes all
// eight; emulation mode then forces M and X back to 1 and S into page 1, and
// X = 1 clears the index registers' high bytes. Every P, operand and mode.
TEST(Interp816Flags, SepRepPlpEveryFlagAndOperand) {
  // One core serves all 2 * 256 * 256 * 3 = 393,216 steps. Each pass therefore has to reload every
  // register that it checks.
  CoreOnBus t;
  // SEP is at $8000, REP at $8002 and PLP at $8004, so op * 2 added to $8000 selects the
  // instruction.
  t.bus.put(0x008000, {0xE2, 0x00, 0xC2, 0x00, 0x28});
  // Limits the output if something basic breaks. The three outer loops stop at 8, but the
  // innermost one always finishes its three instructions, so up to 10 can be reported.
  int failures = 0;
  for (int e = 0; e < 2 && failures < 8; e++)
    for (int p = 0; p < 256 && failures < 8; p++)
      for (int v = 0; v < 256 && failures < 8; v++)
        for (int op = 0; op < 3; op++) {
          t.native((uint16_t)(0x8000 + op * 2));
          t.core.e_flag = (uint8_t)e;
          t.core.X = 0x1234, t.core.Y = 0x5678;
          t.core.S = 0x1FEF;  // outside page 1 in emulation mode too, as after TXS
          interp816_setFlags(&t.core, (uint8_t)p);
          // Read back from the core instead of using p, so that the expectation starts from the
          // flags the core really holds in this mode.
          const uint8_t before = interp816_getFlags(&t.core);
          t.bus.at(0x008001) = t.bus.at(0x008003) = (uint8_t)v;
          // PLP increments S from $1FEF before reading, which gives $1FF0 in native mode and,
          // forced into page 1, $01F0 in emulation mode. The byte is placed at both.
          t.bus.at(0x1FF0) = t.bus.at(0x01F0) = (uint8_t)v;
          t.step();
          // With P = $81 and the operand $03, SEP gives $83, REP gives $80 and PLP gives $03.
          uint8_t want = op == 0 ? (uint8_t)(before | v) : op == 1 ? (uint8_t)(before & ~v) : (uint8_t)v;
          if (e)
            want |= 0x30;
          // With P = $10 and REP #$10 the X flag ends at 0, yet the register is still $0034: the
          // high byte was lost while the flag was 1.
          const bool narrow = (want | before) & 0x10;  // cleared high bytes stay clear
          // SEP and REP do not use the stack, but in emulation mode they still bring S from $1FEF
          // to $01EF. PLP adds its one pull to that.
          const uint16_t want_s = op == 2 ? (e ? 0x01F0 : 0x1FF0) : (e ? 0x01EF : 0x1FEF);
          const uint16_t want_x = narrow ? 0x0034 : 0x1234, want_y = narrow ? 0x0078 : 0x5678;
          if (interp816_getFlags(&t.core) != want || t.core.S != want_s || t.core.X != want_x ||
              t.core.Y != want_y) {
            ADD_FAILURE() << "op " << op << " e " << e << " P " << p << " operand " << v << ": P "
                          << (int)interp816_getFlags(&t.core) << " want " << (int)want << ", S "
                          << t.core.S << ", X " << t.core.X << ", Y " << t.core.Y;
            failures++;
          }
        }
}

// Every row states all registers before and after, so a transfer that disturbs a register it
// should leave alone also fails.
TEST(Interp816Flags, TransferTable) {
  struct Row {
    const char *name;
    uint8_t opcode;
    uint8_t m, x;
    uint16_t a, xr, y, s, d;
    uint16_t want_a, want_x, want_y, want_s, want_d;
    uint8_t n, z;
  };
  // The destination's width decides how much moves. TAY with M = 1 and X = 0 copies all of $1280,
  // and N is 0 because bit 15 is clear; TAX with X = 1 copies only $80, and N is 1. TCD, TDC and
  // TSC move 16 bits whatever M is. XBA turns $80FF into $FF80 and takes its flags from the low
  // byte $80, even with M = 0.
  const Row rows[] = {
      {"TAX 8-bit zero-extends", 0xAA, 1, 1, 0x1280, 0, 0, 0x1FF0, 0, 0x1280, 0x0080, 0, 0x1FF0,
       0, 1, 0},
      {"TAY 16-bit", 0xA8, 1, 0, 0x1280, 0, 0, 0x1FF0, 0, 0x1280, 0, 0x1280, 0x1FF0, 0, 0, 0},
      {"TXA 8-bit keeps B", 0x8A, 1, 1, 0x12FF, 0x0000, 0, 0x1FF0, 0, 0x1200, 0, 0, 0x1FF0, 0, 0,
       1},
      {"TYA 16-bit", 0x98, 0, 0, 0x0000, 0, 0x8001, 0x1FF0, 0, 0x8001, 0, 0x8001, 0x1FF0, 0, 1,
       0},
      {"TXY 8-bit", 0x9B, 1, 1, 0, 0x0042, 0x0011, 0x1FF0, 0, 0, 0x0042, 0x0042, 0x1FF0, 0, 0, 0},
      {"TSX 8-bit takes the low byte", 0xBA, 1, 1, 0, 0, 0, 0x1FF0, 0, 0, 0x00F0, 0, 0x1FF0, 0, 1,
       0},
      {"TCD moves 16 bits with M=1", 0x5B, 1, 1, 0x8000, 0, 0, 0x1FF0, 0, 0x8000, 0, 0, 0x1FF0,
       0x8000, 1, 0},
      {"TDC moves 16 bits with M=1", 0x7B, 1, 1, 0x1234, 0, 0, 0x1FF0, 0x0000, 0x0000, 0, 0,
       0x1FF0, 0, 0, 1},
      {"TSC moves 16 bits with M=1", 0x3B, 1, 1, 0, 0, 0, 0x1FF0, 0, 0x1FF0, 0, 0, 0x1FF0, 0, 0,
       0},
      {"XBA flags from the new low byte", 0xEB, 0, 1, 0x80FF, 0, 0, 0x1FF0, 0, 0xFF80, 0, 0,
       0x1FF0, 0, 1, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native();
    t.core.m_flag = r.m, t.core.x_flag = r.x;
    t.core.A = r.a, t.core.X = r.xr, t.core.Y = r.y, t.core.S = r.s, t.core.D = r.d;
    t.code({r.opcode});
    t.step();
    EXPECT_EQ(t.core.A, r.want_a);
    EXPECT_EQ(t.core.X, r.want_x);
    EXPECT_EQ(t.core.Y, r.want_y);
    EXPECT_EQ(t.core.S, r.want_s);
    EXPECT_EQ(t.core.D, r.want_d);
    EXPECT_EQ(t.core.n_flag, r.n);
    EXPECT_EQ(t.core.z_flag, r.z);
  }
}

// ---------------------------------------------------------------------------
// Program counter and counters.

TEST(Interp816Step, OpcodeAtBankEndWrapsInsideTheBank) {
  CoreOnBus t;
  t.native(0xFFFF);
  t.core.PB = 0x05;
  t.bus.at(0x05FFFF) = 0xA9;  // LDA #imm, operand at $05:0000
  t.bus.at(0x050000) = 0x3C;
  // A fetch that carried into the next bank would load this $99 instead of the $3C.
  t.bus.at(0x060000) = 0x99;
  t.step();
  // Holds the 24-bit address of the opcode, bank included, and not that of the operand or of the
  // next instruction.
  EXPECT_EQ(g_interp816_cur_pc, 0x05FFFFu);
  EXPECT_EQ(t.core.PB, 0x05);
  EXPECT_EQ(t.core.PC, 0x0001);
  EXPECT_EQ(t.core.A & 0xFF, 0x3C);

  // The same edge for a one-byte instruction: here it is the step past the opcode itself that
  // wraps PC, without touching PB.
  CoreOnBus n;
  n.native(0xFFFF);
  n.core.PB = 0x05;
  n.bus.at(0x05FFFF) = 0xEA;
  n.step();
  EXPECT_EQ(g_interp816_cur_pc, 0x05FFFFu);
  EXPECT_EQ(n.core.PC, 0x0000);
  EXPECT_EQ(n.core.PB, 0x05);
}

TEST(Interp816Step, CountersCountExecutedInstructionsOnly) {
  CoreOnBus t;
  t.native(0x8000);
  // The code and the handler lie in different banks, so each has its own page counters and the two
  // can be told apart.
  t.core.PB = 0x3C;
  t.core.i_flag = 0;
  t.bus.put(0x3C8000, {0xEA, 0xA9, 0x01, 0xCB});  // NOP ; LDA #1 ; WAI
  t.bus.put16(0xFFEE, 0x9000);
  t.bus.put(0x009000, {0xDB});  // STP

  // The counters belong to the process and are never assumed to be 0, so the checks below compare
  // against these starting values.
  uint64_t insns = interp816_insns_total();
  uint64_t cycles = interp816_cycles_total();
  // A page is 256 bytes, and its index is the top 16 bits of the 24-bit address: $3C:8000 belongs
  // to page $3C80.
  uint64_t page_i = interp816_page_insns(0x3C80);
  uint64_t page_c = interp816_page_cycles(0x3C80);
  uint64_t handler_i = interp816_page_insns(0x0090);
  int sum = 0;
  sum += t.step();  // NOP
  sum += t.step();  // LDA
  sum += t.step();  // WAI
  ASSERT_EQ(sum, 2 + 2 + 3);
  EXPECT_EQ(t.step(), 1);  // waiting: not an instruction
  t.core.irq_line = 1;
  EXPECT_EQ(t.step(), 8);  // interrupt entry: not an instruction
  EXPECT_EQ(t.step(), 3);  // STP in the handler
  EXPECT_EQ(t.step(), 1);  // stopped: not an instruction

  // NOP, LDA, WAI and the handler's STP.
  EXPECT_EQ(interp816_insns_total() - insns, 4u);
  // 2 + 2 + 3 + 3 = 10. The two idle steps of 1 cycle and the 8 cycles of interrupt entry are
  // returned to the caller but not added to this total.
  EXPECT_EQ(interp816_cycles_total() - cycles, 10u);
  EXPECT_EQ(interp816_page_insns(0x3C80) - page_i, 3u);
  EXPECT_EQ(interp816_page_cycles(0x3C80) - page_c, 7u);
  EXPECT_EQ(interp816_page_insns(0x0090) - handler_i, 1u);
  // Valid indexes end at $FFFF. Anything above that reads as 0 instead of running past the table.
  EXPECT_EQ(interp816_page_insns(0x10000), 0u);
  EXPECT_EQ(interp816_page_cycles(0xFFFFFFFF), 0u);
  EXPECT_EQ(interp816_page_count(), 65536u);
}

// A load's or store's last access that goes to the owner (the step's own
// end comes first, then the access as its last act): the data accesses,
// what the instruction leaves and what the step returns and counts, for
// each width, in emulation mode, with no word callbacks, accepting ones and
// declining ones, and with the code in a view (the form for an instruction
// inside the code view's page) and without.
enum class Words { kNone, kAccept, kDecline };

// Describes one load, compare or store, which the test then runs in every valid combination of
// width, mode, word callbacks and code view.
struct LastAccessCase {
  const char *name;
  std::vector<uint8_t> code;
  bool store;
  bool index;      // the width comes from X, not M
  uint32_t lo;     // the data's address (bank 0 for the direct page)
  uint16_t value;  // at lo, or in the register stored
  // Checks the registers and flags afterwards. Memory is checked by the test itself, because that
  // works the same way for every store.
  void (*check)(const Interp816 &, uint16_t value, bool wide);
};

// An 8-bit load must keep the $AB in the accumulator's high byte. For $8A5C, N is 0 in 8 bits
// (from $5C) and 1 in 16 bits (from $8A).
void check_a(const Interp816 &c, uint16_t v, bool wide) {
  EXPECT_EQ(c.A, wide ? v : (uint16_t)(0xAB00 | (v & 0xFF)));
  EXPECT_EQ(c.z_flag, 0);
  EXPECT_EQ(c.n_flag, wide ? v >> 15 : (v >> 7) & 1);
}
void check_x(const Interp816 &c, uint16_t v, bool wide) { EXPECT_EQ(c.X, wide ? v : (v & 0xFF)); }
// CMP of A = $AB00 | low byte against the value: equal in 8 bits, above in 16.
void check_cmp(const Interp816 &c, uint16_t v, bool wide) {
  // In 16 bits $AB5C is compared with $AA5C, so Z is 0. In 8 bits $5C meets $5C, so Z is 1. There
  // is no borrow in either case, and C is 1.
  EXPECT_EQ(c.z_flag, wide ? 0 : 1);
  EXPECT_EQ(c.c_flag, 1);
  EXPECT_EQ(c.A, (uint16_t)(0xAB00 | (v & 0xFF)));
}
// A store leaves nothing to check in the registers, but the test calls the pointer for every row,
// so it cannot be null.
void check_store(const Interp816 &, uint16_t, bool) {}

// Offers a direct view of the one 4 KB page that holds the code, and null for every other address.
// Data accesses lie outside that page and still reach the bus, where they are logged.
const uint8_t *code_page_view(void *user, uint32_t a) {
  if ((a & 0xFFF000) != 0x008000)
    return nullptr;
  // Points to the start of the page and not to the address asked for.
  return &((FlatBus *)user)->mem[0x008000];
}

TEST(Interp816Step, LastAccessThroughTheOwnerEndsTheStepOnce) {
  // The row at a bank's end takes its low byte from $7EFFFF and its high byte from $7F0000, so an
  // absolute address carries into the next bank.
  const LastAccessCase rows[] = {
      {"LDA dp", {0xA5, 0x40}, false, false, 0x000040, 0x8A5C, check_a},
      {"LDA abs", {0xAD, 0x34, 0x12}, false, false, 0x7E1234, 0x8A5C, check_a},
      {"LDA abs at a bank's end", {0xAD, 0xFF, 0xFF}, false, false, 0x7EFFFF, 0x8A5C, check_a},
      {"LDA long", {0xAF, 0x00, 0x20, 0x7F}, false, false, 0x7F2000, 0x8A5C, check_a},
      {"LDA abs,X", {0xBD, 0x30, 0x12}, false, false, 0x7E1234, 0x8A5C, check_a},
      {"LDX abs", {0xAE, 0x34, 0x12}, false, true, 0x7E1234, 0x8A5C, check_x},
      {"CMP dp", {0xC5, 0x40}, false, false, 0x000040, 0xAA5C, check_cmp},
      {"STA dp", {0x85, 0x40}, true, false, 0x000040, 0x8A5C, check_store},
      {"STA abs", {0x8D, 0x34, 0x12}, true, false, 0x7E1234, 0x8A5C, check_store},
      {"STA long", {0x8F, 0x00, 0x20, 0x7F}, true, false, 0x7F2000, 0x8A5C, check_store},
      {"STX dp", {0x86, 0x40}, true, true, 0x000040, 0x8A5C, check_store},
  };
  for (const LastAccessCase &r : rows) {
    for (bool views : {false, true}) {
      for (bool emu : {false, true}) {
        for (bool wide : {false, true}) {
          // This leaves 18 runs per row: three pairs of mode and width, times three word settings,
          // times two for the view.
          if (emu && wide)
            continue;  // emulation mode has 8-bit registers only
          for (Words words : {Words::kNone, Words::kAccept, Words::kDecline}) {
            SCOPED_TRACE(std::string(r.name) + (views ? ", code view" : ", callbacks") +
                         (emu ? ", emulation" : "") + (wide ? ", 16-bit" : ", 8-bit") +
                         (words == Words::kNone ? "" : words == Words::kAccept ? ", words" : ", words declined"));
            CoreOnBus t;
            if (emu)
              t.emulation();
            else
              t.native();
            if (words != Words::kNone)
              t.install_words();
            t.bus.accept_words = words == Words::kAccept;
            if (views)
              t.core.view_page = code_page_view;
            if (wide)
              (r.index ? t.core.x_flag : t.core.m_flag) = 0;
            t.core.DB = 0x7E;
            // For LDA abs,X this gives $1230 + 4 = $1234. The STX row overwrites it below with the
            // value to be stored.
            t.core.X = 4;
            // The address of the high byte, kept to 24 bits. It runs on into the next bank, except
            // that the end of bank 0 wraps to 0.
            const uint32_t hi = r.lo == 0x00FFFF ? 0 : (r.lo + 1) & 0xFFFFFF;
            if (r.store) {
              (r.index ? t.core.X : t.core.A) = wide ? r.value : (r.value & 0xFF);
            } else {
              // The low byte equals that of the value, so an 8-bit CMP finds the two equal, and
              // the $AB above it shows whether the high byte was left alone.
              t.core.A = 0xAB00 | (r.value & 0xFF);
              t.bus.at(r.lo) = (uint8_t)r.value;
              t.bus.at(hi) = (uint8_t)(r.value >> 8);
            }
            t.bus.put(0x008000, r.code);
            // Turned on after the setup, so the log holds the accesses of the step alone.
            t.bus.logging = true;
            const uint64_t insns = interp816_insns_total();
            const uint64_t cycles_before = interp816_cycles_total();
            const uint64_t page_insns = interp816_page_insns(0x0080);

            const int cycles = t.step();

            // The accesses past the code: the data's, in the bus's order.
            std::vector<BusAccess> data;
            // Code fetches are left out, because whether they reach the bus at all depends on the
            // view.
            for (const BusAccess &a : t.bus.log)
              if ((a.lo & 0xFFF000) != 0x008000)
                data.push_back(a);
            const uint8_t low = (uint8_t)r.value, high = (uint8_t)(r.value >> 8);
            // An accepted word is one entry with both addresses and the full value. With no word
            // callbacks, or declining ones, the same access appears as two bytes, low first, and a
            // declined attempt leaves no entry of its own.
            std::vector<BusAccess> want;
            const char byte = r.store ? 'w' : 'r';
            if (!wide)
              want = {{byte, r.lo, 0, low, false}};
            else if (words == Words::kAccept)
              want = {{r.store ? 'W' : 'R', r.lo, hi, r.value, false}};
            else
              want = {{byte, r.lo, 0, low, false}, {byte, hi, 0, high, false}};
            EXPECT_EQ(data, want);
            if (r.store) {
              EXPECT_EQ(t.bus.at(r.lo), low);
              // An 8-bit store must not touch the following byte, which is still 0 on the fresh
              // bus.
              EXPECT_EQ(t.bus.at(hi), wide ? high : 0);
            }
            r.check(t.core, r.value, wide);

            const uint8_t op = r.code[0];
            // The table's figure: X stays 8-bit where M is wide, and abs,X
            // crosses no page, so nothing is added at run time.
            EXPECT_EQ(cycles, op816_native_cycles(op, !wide || r.index, !wide || !r.index));
            EXPECT_EQ(t.core.step_cycles, cycles);
            // None of these instructions has an immediate operand, so the length does not depend
            // on the widths and both can be passed as 8-bit.
            EXPECT_EQ(t.core.PC, 0x8000 + op816_length(op, true, true));
            // The step's accounting comes before the last access, so this also shows that
            // finishing through a callback does not run it a second time.
            EXPECT_EQ(interp816_insns_total() - insns, 1u) << "counted once";
            EXPECT_EQ(interp816_cycles_total() - cycles_before, (uint64_t)cycles);
            EXPECT_EQ(interp816_page_insns(0x0080) - page_insns, 1u);
          }
        }
      }
    }
  }
}

// Offsets count from the address after the branch. The result is cut to 16 bits and PB never
// changes.
TEST(Interp816Step, BranchesUseSignedOffsetsAndStayInBank) {
  struct Row {
    const char *name;
    std::vector<uint8_t> code;
    uint16_t pc;
    uint16_t want_pc;
  };
  // BRA $FE from $8000 is $8002 - 2 = $8000, a loop onto itself. From $FFF8 with $10 the sum is
  // $1000A, which wraps to $000A, and BRL gives $9003 + $8000 = $11003, which wraps to $1003. The
  // conditional rows rely on native() leaving N, V and C at 0.
  const Row rows[] = {
      {"BRA back", {0x80, 0xFE}, 0x8000, 0x8000},
      {"BRA forward", {0x80, 0x7F}, 0x8000, 0x8081},
      {"BRA wraps at the bank end", {0x80, 0x10}, 0xFFF8, 0x000A},
      {"BRL wraps at 16 bits", {0x82, 0x00, 0x80}, 0x9000, 0x1003},
      {"BCC taken (C=0)", {0x90, 0x02}, 0x8000, 0x8004},
      {"BMI untaken (N=0)", {0x30, 0x02}, 0x8000, 0x8002},
      {"BVC taken (V=0)", {0x50, 0xF0}, 0x8000, 0x7FF2},
      {"BPL taken (N=0)", {0x10, 0x01}, 0x8000, 0x8003},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    CoreOnBus t;
    t.native(r.pc);
    // A nonzero bank, so that a carry out of PC, or a fetch from bank 0, would show.
    t.core.PB = 0x09;
    t.bus.put(0x090000 | r.pc, r.code);
    t.step();
    EXPECT_EQ(t.core.PC, r.want_pc);
    EXPECT_EQ(t.core.PB, 0x09);
  }
}

}  // namespace

// SPC700 instructions: results, flags and clock counts of hand-encoded
// instructions run one at a time from $0200.
#include <cstring>
#include <string>
#include <vector>

#include "apu_fixture.h"
#include "platform/state_stream.h"

namespace {

// Masks for the status byte that spc_getPsw returns and spc_setPsw takes, so a table row can give
// its flags as a sum of bits: N | V is 0xC0. The tests that compare the whole byte therefore also
// catch a flag that changed when it should not have.
constexpr uint8_t N = 0x80, V = 0x40, P = 0x20, B = 0x10, H = 0x08, I = 0x04, Z = 0x02, C = 0x01;

// Shared base of the tests below. Registers, flags and RAM carry over from one run() to the next
// within a test, and several tests rely on this to chain instructions.
class SpcTest : public ApuTest {
 protected:
  void SetUp() override {
    ApuTest::SetUp();
    apu->iplMapped = 0;  // vectors at $FFC0-$FFFF come from RAM in these tests
    // The first push lands at $01EF; the stack tests name their addresses from this start.
    spc->sp = 0xEF;
  }
  // Runs one instruction placed at $0200 and returns its clocks.
  int run(std::initializer_list<uint8_t> code) {
    // Nothing else here sets the program counter, so program() has to place the bytes and also
    // point the SPC at them.
    program(0x0200, code);
    return spc_runOpcode(spc);
  }
};

// ---- register-only instructions, as a table ----------------------------------

struct RegCase {
  // The name becomes part of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char *name;
  std::vector<uint8_t> code;
  uint8_t a, x, y, psw;              // before
  // All four are compared after the run, so a register or flag that the instruction leaves alone
  // must repeat its starting value here.
  uint8_t outA, outX, outY, outPsw;  // after
  int cycles;
};

class SpcRegTest : public SpcTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(SpcRegTest, ResultFlagsAndClocks) {
  const RegCase &c = GetParam();
  spc->a = c.a;
  spc->x = c.x;
  spc->y = c.y;
  spc_setPsw(spc, c.psw);
  // The empty list only sets the start address. The opcode bytes are copied by the loop, because
  // an initializer_list cannot be built from a vector whose size is known only at run time.
  program(0x0200, {});
  for (size_t i = 0; i < c.code.size(); i++) apu->audioRam[0x0200 + i] = c.code[i];
  const int clocks = spc_runOpcode(spc);
  EXPECT_EQ(clocks, c.cycles);
  EXPECT_EQ(spc->a, c.outA);
  EXPECT_EQ(spc->x, c.outX);
  EXPECT_EQ(spc->y, c.outY);
  EXPECT_EQ(spc_getPsw(spc), c.outPsw);
  // No instruction in the table jumps, so the counter must have moved by exactly the encoded
  // length. This catches an operand byte that was not fetched.
  EXPECT_EQ(spc->pc, 0x0200 + c.code.size());
}

// Columns are name, code, A X Y PSW before, A X Y PSW after, clocks. Carry means "no borrow" for
// SBC and CMP: 0x00 - 0x01 with C set gives 0xFF and clears C. MUL takes N and Z from Y alone:
// 0x34 * 0x12 = 0x03A8 leaves N clear although A is 0xA8. DIV divides YA by X: 0x1234 / 0x56 gives
// A = 0x36, remainder Y = 0x10. Its V marks a quotient above 255, so 0x0400 / 2 = 0x200 leaves A =
// 0 with V and Z set. Its H compares the low nibbles, Y against X.
const RegCase kRegCases[] = {
    {"NOP", {0x00}, 1, 2, 3, 0, 1, 2, 3, 0, 2},
    {"MOV_A_imm_negative", {0xE8, 0x80}, 0, 0, 0, Z, 0x80, 0, 0, N, 2},
    {"ADC_carry_out_half_zero", {0x88, 0x01}, 0xFF, 0, 0, 0, 0x00, 0, 0, H | Z | C, 2},
    {"ADC_signed_overflow", {0x88, 0x50}, 0x50, 0, 0, 0, 0xA0, 0, 0, N | V, 2},
    {"ADC_adds_carry_in", {0x88, 0x0E}, 0x01, 0, 0, C, 0x10, 0, 0, H, 2},
    {"SBC_borrow", {0xA8, 0x01}, 0x00, 0, 0, C, 0xFF, 0, 0, N, 2},
    {"SBC_no_borrow", {0xA8, 0x10}, 0x30, 0, 0, C, 0x20, 0, 0, H | C, 2},
    {"CMP_equal", {0x68, 0x10}, 0x10, 0, 0, 0, 0x10, 0, 0, Z | C, 2},
    {"CMP_below", {0x68, 0x20}, 0x10, 0, 0, C, 0x10, 0, 0, N, 2},
    {"CMP_X_imm", {0xC8, 0x05}, 0, 0x07, 0, 0, 0, 0x07, 0, C, 2},
    {"CMP_Y_imm", {0xAD, 0x09}, 0, 0, 0x07, C, 0, 0, 0x07, N, 2},
    {"AND_imm", {0x28, 0x0F}, 0xF0, 0, 0, 0, 0x00, 0, 0, Z, 2},
    {"OR_imm", {0x08, 0x81}, 0x10, 0, 0, 0, 0x91, 0, 0, N, 2},
    {"EOR_imm", {0x48, 0xFF}, 0xFF, 0, 0, N, 0x00, 0, 0, Z, 2},
    {"MUL_flags_from_Y", {0xCF}, 0x34, 0, 0x12, Z, 0xA8, 0, 0x03, 0, 9},
    {"MUL_high_byte_zero", {0xCF}, 0x80, 0, 0x01, 0, 0x80, 0, 0x00, Z, 9},
    {"DIV_by_zero", {0x9E}, 0x34, 0x00, 0x12, Z, 0xFF, 0x00, 0x34, N | V | H, 12},
    {"DIV_quotient_512_truncated", {0x9E}, 0x00, 0x02, 0x04, 0, 0x00, 0x02, 0x00, V | H | Z, 12},
    {"DIV_plain", {0x9E}, 0x34, 0x56, 0x12, 0, 0x36, 0x56, 0x10, 0, 12},
    {"DIV_half_carry_from_nibbles", {0x9E}, 0x00, 0x10, 0x05, 0, 0x50, 0x10, 0x00, H, 12},
    {"DAA_low_nibble", {0xDF}, 0x1A, 0, 0, 0, 0x20, 0, 0, 0, 3},
    {"DAA_both", {0xDF}, 0x9A, 0, 0, 0, 0x00, 0, 0, Z | C, 3},
    {"DAS_low_nibble", {0xBE}, 0x0F, 0, 0, C, 0x09, 0, 0, C, 3},
    {"DAS_borrow", {0xBE}, 0x00, 0, 0, H, 0xA0, 0, 0, N | H, 3},
    {"XCN", {0x9F}, 0x12, 0, 0, 0, 0x21, 0, 0, 0, 5},
    {"ASL_A", {0x1C}, 0x81, 0, 0, 0, 0x02, 0, 0, C, 2},
    {"ROL_A", {0x3C}, 0x40, 0, 0, C, 0x81, 0, 0, N, 2},
    {"LSR_A", {0x5C}, 0x01, 0, 0, 0, 0x00, 0, 0, Z | C, 2},
    {"ROR_A", {0x7C}, 0x01, 0, 0, C, 0x80, 0, 0, N | C, 2},
    {"INC_A_wraps", {0xBC}, 0xFF, 0, 0, 0, 0x00, 0, 0, Z, 2},
    {"DEC_X", {0x1D}, 0, 0x00, 0, 0, 0, 0xFF, 0, N, 2},
    {"INC_Y", {0xFC}, 0, 0, 0x7F, 0, 0, 0, 0x80, N, 2},
    {"MOV_X_A", {0x5D}, 0x00, 0x33, 0, 0, 0x00, 0x00, 0, Z, 2},
    {"MOV_A_Y", {0xDD}, 0x00, 0, 0x90, 0, 0x90, 0, 0x90, N, 2},
    {"MOV_SP_X_keeps_flags", {0xBD}, 0, 0x00, 0, N, 0, 0x00, 0, N, 2},
    {"NOTC", {0xED}, 0, 0, 0, C, 0, 0, 0, 0, 3},
    {"CLRV_clears_V_and_H", {0xE0}, 0, 0, 0, V | H | C, 0, 0, 0, C, 2},
    {"SETP", {0x40}, 0, 0, 0, 0, 0, 0, 0, P, 2},
    {"CLRP", {0x20}, 0, 0, 0, P | Z, 0, 0, 0, Z, 2},
    {"EI", {0xA0}, 0, 0, 0, 0, 0, 0, 0, I, 3},
    {"DI", {0xC0}, 0, 0, 0, I | C, 0, 0, 0, C, 3},
    {"SETC", {0x80}, 0, 0, 0, 0, 0, 0, 0, C, 2},
    {"CLRC", {0x60}, 0, 0, 0, C, 0, 0, 0, 0, 2},
};

// The lambda names each test after its row, so a failure shows the instruction instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Instructions, SpcRegTest, ::testing::ValuesIn(kRegCases),
                         [](const ::testing::TestParamInfo<RegCase> &i) { return std::string(i.param.name); });

// ---- branches and their clocks -------------------------------------------------

struct BranchCase {
  const char *name;
  std::vector<uint8_t> code;  // branch to $0200 + code size + $10 when taken
  // mem10 is the operand of the compare, decrement and bit branches; the plain flag branches
  // ignore it.
  uint8_t a, y, psw, mem10;   // A, Y, flags and the byte at $0010
  bool taken;
  // Total clocks for this outcome, with the two extra clocks already included when the branch is
  // taken.
  int cycles;
};

class SpcBranchTest : public SpcTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(SpcBranchTest, TakenBranchesAddTwoClocks) {
  const BranchCase &c = GetParam();
  spc->a = c.a;
  spc->y = c.y;
  // The indexed CBNE row adds X to its operand, so X must be 0 for it to read the byte at $0010.
  spc->x = 0;
  spc_setPsw(spc, c.psw);
  apu->audioRam[0x10] = c.mem10;
  program(0x0200, {});
  for (size_t i = 0; i < c.code.size(); i++) apu->audioRam[0x0200 + i] = c.code[i];
  EXPECT_EQ(spc_runOpcode(spc), c.cycles);
  // Displacements count from the instruction after the branch: a taken two-byte branch ends at
  // $0202 + $10 = $0212, a three-byte one at $0213.
  const uint16_t next = static_cast<uint16_t>(0x0200 + c.code.size());
  EXPECT_EQ(spc->pc, c.taken ? next + 0x10 : next);
}

// In the three-byte rows the first operand is the direct page address and the second the
// displacement. DBNZ tests the value after decrementing, so 2 branches and 1 falls through. The
// bit rows use bytes that differ from their opposite in just the tested bit: 0x08 has only bit 3
// set, 0xF7 has all but bit 3.
const BranchCase kBranchCases[] = {
    {"BNE_taken", {0xD0, 0x10}, 0, 0, 0, 0, true, 4},
    {"BNE_not_taken", {0xD0, 0x10}, 0, 0, Z, 0, false, 2},
    {"BEQ_taken", {0xF0, 0x10}, 0, 0, Z, 0, true, 4},
    {"BCS_not_taken", {0xB0, 0x10}, 0, 0, 0, 0, false, 2},
    {"BMI_taken", {0x30, 0x10}, 0, 0, N, 0, true, 4},
    {"BVS_taken", {0x70, 0x10}, 0, 0, V, 0, true, 4},
    {"BRA", {0x2F, 0x10}, 0, 0, 0, 0, true, 4},
    {"CBNE_taken", {0x2E, 0x10, 0x10}, 5, 0, 0, 6, true, 7},
    {"CBNE_not_taken", {0x2E, 0x10, 0x10}, 6, 0, 0, 6, false, 5},
    {"CBNE_dpx_taken", {0xDE, 0x10, 0x10}, 5, 0, 0, 6, true, 8},
    {"CBNE_dpx_not_taken", {0xDE, 0x10, 0x10}, 6, 0, 0, 6, false, 6},
    {"DBNZ_Y_taken", {0xFE, 0x10}, 0, 2, 0, 0, true, 6},
    {"DBNZ_Y_not_taken", {0xFE, 0x10}, 0, 1, 0, 0, false, 4},
    {"DBNZ_d_taken", {0x6E, 0x10, 0x10}, 0, 0, 0, 3, true, 7},
    {"DBNZ_d_not_taken", {0x6E, 0x10, 0x10}, 0, 0, 0, 1, false, 5},
    {"BBS3_taken", {0x63, 0x10, 0x10}, 0, 0, 0, 0x08, true, 7},
    {"BBS3_not_taken", {0x63, 0x10, 0x10}, 0, 0, 0, 0xF7, false, 5},
    {"BBC7_taken", {0xF3, 0x10, 0x10}, 0, 0, 0, 0x7F, true, 7},
    {"BBC7_not_taken", {0xF3, 0x10, 0x10}, 0, 0, 0, 0x80, false, 5},
};

INSTANTIATE_TEST_SUITE_P(Branches, SpcBranchTest, ::testing::ValuesIn(kBranchCases),
                         [](const ::testing::TestParamInfo<BranchCase> &i) { return std::string(i.param.name); });

TEST_F(SpcTest, BackwardBranchWrapsTheProgramCounter) {
  program(0x0005, {0x2F, 0xF0});  // BRA -16 from $0007 = $FFF7
  spc_runOpcode(spc);
  EXPECT_EQ(spc->pc, 0xFFF7);
}

TEST_F(SpcTest, DbnzWritesTheDecrementedByte) {
  apu->audioRam[0x10] = 3;
  // With displacement 0 the taken and untaken paths end at the same address, so only the memory
  // write matters here.
  run({0x6E, 0x10, 0x00});
  EXPECT_EQ(apu->audioRam[0x10], 2);
}

// ---- clocks of single instructions ---------------------------------------------

TEST_F(SpcTest, CycleCountsOfNamedInstructions) {
  struct Case {
    std::vector<uint8_t> code;
    int cycles;
  };
  // TCALL 0 and BRK jump through a vector in RAM, but only clocks are compared, so the vector's
  // contents do not matter.
  const Case cases[] = {
      {{0x00}, 2},              // NOP
      {{0xE8, 0x00}, 2},        // MOV A,#i
      {{0x3F, 0x00, 0x03}, 8},  // CALL
      {{0x01}, 8},              // TCALL 0
      {{0x0F}, 8},              // BRK
      {{0xCF}, 9},              // MUL
      {{0x9E}, 12},             // DIV
      {{0x2F, 0x00}, 4},        // BRA
      {{0xEF}, 3},              // SLEEP
      {{0xFF}, 3},              // STOP
  };
  for (const Case &c : cases) {
    // Each case needs a fresh start: SLEEP would otherwise leave the SPC halted, and STOP after it
    // would report the idle clock count.
    spc_reset(spc);
    apu->iplMapped = 0;
    program(0x0200, {});
    for (size_t i = 0; i < c.code.size(); i++) apu->audioRam[0x0200 + i] = c.code[i];
    EXPECT_EQ(spc_runOpcode(spc), c.cycles) << "opcode " << std::hex << int(c.code[0]);
  }
}

TEST_F(SpcTest, SleepAndStopHaltForGood) {
  for (uint8_t op : {uint8_t(0xEF), uint8_t(0xFF)}) {
    spc_reset(spc);
    apu->iplMapped = 0;
    // The bytes after the halt encode MOV A,#$55, so A staying 0 shows that they were never
    // executed.
    program(0x0200, {op, 0xE8, 0x55});
    EXPECT_EQ(spc_runOpcode(spc), 3);
    EXPECT_TRUE(spc->halted);
    // A halted SPC still returns one clock per call without fetching, which lets a caller that
    // counts clocks keep advancing.
    for (int i = 0; i < 5; i++) EXPECT_EQ(spc_runOpcode(spc), 1);
    EXPECT_EQ(spc->pc, 0x0201) << "nothing past the halt runs";
    EXPECT_EQ(spc->a, 0);
  }
  spc_reset(spc);
  EXPECT_FALSE(spc->halted);
}

TEST_F(SpcTest, HaltedSpcStillLetsTheApuClockRun) {
  program(0x0200, {0xEF});
  apu->opcodeWait = 0;
  cycles(64);
  EXPECT_TRUE(spc->halted);
  EXPECT_EQ(apu->apuCycle, 64u);
  // The DSP makes one sample per 32 clocks, so 64 clocks give two even though the SPC stopped
  // early in that span.
  EXPECT_EQ(dsp_output_ring_write(dsp), 2u);
}

// ---- addressing -------------------------------------------------------------------

TEST_F(SpcTest, DirectPageFlagMovesThePageTo0100) {
  apu->audioRam[0x0010] = 0x11;
  apu->audioRam[0x0110] = 0x22;
  run({0xE4, 0x10});
  EXPECT_EQ(spc->a, 0x11);
  spc->flagP = 1;
  // The same two bytes as before, so only the P flag can account for the different result.
  run({0xE4, 0x10});
  EXPECT_EQ(spc->a, 0x22);
}

TEST_F(SpcTest, IndexedDirectPageWrapsInsideThePage) {
  apu->audioRam[0x0010] = 0x5A;
  spc->x = 0x90;
  // $80 + $90 is $110; only the low eight bits are kept, giving $10 instead of an address in page
  // 1.
  run({0xF4, 0x80});  // MOV A,$80+X -> $10
  EXPECT_EQ(spc->a, 0x5A);
  spc->y = 0x91;
  // This load overwrites X, its destination, while Y supplies the index: $7F + $91 also wraps to
  // $10.
  run({0xF9, 0x7F});  // MOV X,$7F+Y -> $10
  EXPECT_EQ(spc->x, 0x5A);
}

TEST_F(SpcTest, IndexedIndirectPointerBytesWrapInsideThePage) {
  // Page 1, since $00F0-$00FF are the I/O registers.
  spc->flagP = 1;
  apu->audioRam[0x01FF] = 0x34;  // low byte
  apu->audioRam[0x0100] = 0x12;  // high byte wraps to the page start
  apu->audioRam[0x1234] = 0x77;
  spc->x = 0x01;
  // $FE + X is $FF, so the pointer's low byte comes from $01FF and its high byte from $0100.
  // Without the wrap the high byte would come from $0200, which holds this opcode, and the pointer
  // would be $E734 instead of $1234.
  run({0xE7, 0xFE});  // MOV A,[$FE+X]
  EXPECT_EQ(spc->a, 0x77);
}

TEST_F(SpcTest, IndirectIndexedAddsYWithSixteenBitWrap) {
  apu->audioRam[0x0020] = 0xF0;
  apu->audioRam[0x0021] = 0xFF;
  apu->audioRam[0x0010] = 0x66;
  spc->y = 0x20;
  run({0xF7, 0x20});  // MOV A,[$20]+Y -> $FFF0 + $20 = $0010
  EXPECT_EQ(spc->a, 0x66);
}

TEST_F(SpcTest, AbsoluteIndexedWrapsAtFFFF) {
  apu->audioRam[0x0003] = 0x44;
  spc->x = 0x04;
  // $FFFF + 4 is $10003, cut to sixteen bits as $0003.
  run({0xF5, 0xFF, 0xFF});  // MOV A,!$FFFF+X
  EXPECT_EQ(spc->a, 0x44);
}

TEST_F(SpcTest, PostIncrementLoadAndStore) {
  apu->audioRam[0x0030] = 0x9C;
  spc->x = 0x30;
  EXPECT_EQ(run({0xBF}), 4);
  EXPECT_EQ(spc->a, 0x9C);
  EXPECT_EQ(spc->x, 0x31);
  spc->a = 0x3D;
  // Runs with the X that the load left behind, so the byte goes to $0031 and not back to $0030.
  EXPECT_EQ(run({0xAF}), 4);
  EXPECT_EQ(apu->audioRam[0x0031], 0x3D);
  EXPECT_EQ(spc->x, 0x32);
}

// ---- stores and the timer-output read rule ----------------------------------

TEST_F(SpcTest, StoreReadsTheDestinationFirst) {
  struct Case {
    const char *what;
    std::vector<uint8_t> code;
    // True when the store reads its destination before writing, which shows as a cleared timer
    // output.
    bool clears;
  };
  // Timer 0's output at $FD is cleared by a read.
  const Case cases[] = {
      {"MOV $FD,A", {0xC4, 0xFD}, true},
      {"MOV !$00FD,A", {0xC5, 0xFD, 0x00}, true},
      {"MOV $FD,X", {0xD8, 0xFD}, true},
      {"MOV $FD,Y", {0xCB, 0xFD}, true},
      {"MOV $FD,#$12", {0x8F, 0x12, 0xFD}, true},
      {"MOV $FD,$40 (no read)", {0xFA, 0x40, 0xFD}, false},
  };
  for (const Case &c : cases) {
    apu->timers[0].output = 5;
    // Each register, the source byte at $40 and the immediate operand hold 0x12, so one check of
    // the stored byte fits every case.
    spc->a = spc->x = spc->y = 0x12;
    apu->audioRam[0x40] = 0x12;
    program(0x0200, {});
    for (size_t i = 0; i < c.code.size(); i++) apu->audioRam[0x0200 + i] = c.code[i];
    spc_runOpcode(spc);
    EXPECT_EQ(apu->timers[0].output, c.clears ? 0 : 5) << c.what;
    // The store also reaches the RAM beneath the register, with or without the earlier read.
    EXPECT_EQ(apu->audioRam[0xFD], 0x12) << c.what;
  }
}

TEST_F(SpcTest, StoreThroughXPlusSkipsTheRead) {
  apu->timers[0].output = 7;
  spc->x = 0xFD;
  run({0xAF});
  EXPECT_EQ(apu->timers[0].output, 7);
  // The store through (X)+ has moved X on to $FE, so it is pointed at $FD again.
  spc->x = 0xFD;
  run({0xC6});  // MOV (X),A reads first
  EXPECT_EQ(apu->timers[0].output, 0);
}

TEST_F(SpcTest, MovwStoreReadsOnlyTheLowByte) {
  apu->timers[0].output = 3;  // $FD
  apu->timers[1].output = 4;  // $FE
  spc->a = 0x11;
  spc->y = 0x22;
  EXPECT_EQ(run({0xDA, 0xFD}), 5);
  EXPECT_EQ(apu->timers[0].output, 0);
  // The high byte is written to $FE without being read first, so timer 1 keeps its output.
  EXPECT_EQ(apu->timers[1].output, 4);
  EXPECT_EQ(apu->audioRam[0xFD], 0x11);
  EXPECT_EQ(apu->audioRam[0xFE], 0x22);
}

// ---- 16-bit instructions --------------------------------------------------------

TEST_F(SpcTest, WordInstructions) {
  struct Case {
    const char *what;
    uint8_t op;
    // ya holds Y in the high byte and A in the low byte; mem is the word at $40, low byte first.
    uint16_t ya, mem;
    uint16_t outYa, outMem;
    uint8_t outPsw;
    int cycles;
  };
  // Flags describe the whole word. H is the carry out of bit 11: 0x1234 + 0x0FFF sets it, while
  // 0x1000 - 0x0001 borrows there and leaves it clear. INCW from 0x00FF gives 0x0100 with Z clear,
  // although the low byte became 0. SUBW starts with C clear and still gives 0x0FFF, so the
  // incoming carry is not taken as a borrow.
  const Case cases[] = {
      {"ADDW half carry", 0x7A, 0x1234, 0x0FFF, 0x2233, 0x0FFF, H, 5},
      {"ADDW carry and zero", 0x7A, 0x8000, 0x8000, 0x0000, 0x8000, V | Z | C, 5},
      {"SUBW no borrow", 0x9A, 0x1000, 0x0001, 0x0FFF, 0x0001, C, 5},
      {"SUBW borrow", 0x9A, 0x0000, 0x0001, 0xFFFF, 0x0001, N, 5},
      {"CMPW equal", 0x5A, 0x4321, 0x4321, 0x4321, 0x4321, Z | C, 4},
      {"CMPW below", 0x5A, 0x0001, 0x0002, 0x0001, 0x0002, N, 4},
      {"MOVW YA,d", 0xBA, 0x0000, 0x8001, 0x8001, 0x8001, N, 5},
      {"INCW", 0x3A, 0x0000, 0x00FF, 0x0000, 0x0100, 0, 6},
      {"DECW to zero", 0x1A, 0x0000, 0x0001, 0x0000, 0x0000, Z, 6},
  };
  for (const Case &c : cases) {
    spc->a = static_cast<uint8_t>(c.ya);
    spc->y = static_cast<uint8_t>(c.ya >> 8);
    // Clears the flags left by the previous case. P matters as well, since $40 must mean $0040.
    spc_setPsw(spc, 0);
    apu->audioRam[0x40] = static_cast<uint8_t>(c.mem);
    apu->audioRam[0x41] = static_cast<uint8_t>(c.mem >> 8);
    EXPECT_EQ(run({c.op, 0x40}), c.cycles) << c.what;
    EXPECT_EQ((spc->y << 8) | spc->a, c.outYa) << c.what;
    EXPECT_EQ(apu->audioRam[0x40] | (apu->audioRam[0x41] << 8), c.outMem) << c.what;
    EXPECT_EQ(spc_getPsw(spc), c.outPsw) << c.what;
  }
}

TEST_F(SpcTest, IncwHighByteWrapsInsideThePage) {
  spc->flagP = 1;
  apu->audioRam[0x01FF] = 0xFF;
  apu->audioRam[0x0100] = 0x12;
  // The word is split between $01FF and $0100: 0x12FF + 1 = 0x1300, so the carry has to reach the
  // byte at the page start.
  run({0x3A, 0xFF});
  EXPECT_EQ(apu->audioRam[0x01FF], 0x00);
  EXPECT_EQ(apu->audioRam[0x0100], 0x13);
  EXPECT_EQ(apu->audioRam[0x0200], 0x3A) << "nothing written past the page";
}

// ---- memory ALU forms ---------------------------------------------------------------

TEST_F(SpcTest, MemoryToMemoryForms) {
  apu->audioRam[0x10] = 0x05;  // source
  apu->audioRam[0x20] = 0x03;  // destination
  spc_setPsw(spc, C);
  // The source address is encoded before the destination. C is set on entry, so the sum is 3 + 5 +
  // 1 = 9, and its clear carry makes the next SBC compute 9 - 4 - 1 = 4.
  EXPECT_EQ(run({0x89, 0x10, 0x20}), 6);  // ADC $20,$10
  EXPECT_EQ(apu->audioRam[0x20], 0x09);
  EXPECT_EQ(run({0xB8, 0x04, 0x20}), 5);  // SBC $20,#$04 (carry clear from ADC: borrow)
  EXPECT_EQ(apu->audioRam[0x20], 0x04);
  EXPECT_EQ(run({0x78, 0x04, 0x20}), 5);  // CMP $20,#$04 writes nothing
  EXPECT_EQ(apu->audioRam[0x20], 0x04);
  EXPECT_TRUE(spc->flagZ);
  spc->x = 0x20;
  spc->y = 0x10;
  // X points at the destination and Y at the source: 4 | 5 = 5. The EOR that follows combines 5
  // with the same source byte and gives 0.
  EXPECT_EQ(run({0x19}), 5);  // OR (X),(Y)
  EXPECT_EQ(apu->audioRam[0x20], 0x05);
  EXPECT_EQ(run({0x49, 0x10, 0x20}), 6);  // EOR $20,$10
  EXPECT_EQ(apu->audioRam[0x20], 0x00);
  EXPECT_TRUE(spc->flagZ);
}

TEST_F(SpcTest, AdcmAndSbcmHelpers) {
  apu->audioRam[0x0300] = 0x7F;
  apu->audioRam[0x0301] = 0x01;
  spc->flagC = 0;
  // Calls the helper directly, without an opcode: 0x7F + 0x01 = 0x80 passes from positive to
  // negative, which sets V.
  spc_adcm(spc, 0x0300, 0x0301);
  EXPECT_EQ(apu->audioRam[0x0300], 0x80);
  EXPECT_TRUE(spc->flagV);
  EXPECT_TRUE(spc->flagN);
  // Carry set means no borrow, so the subtraction undoes the addition exactly: 0x80 - 0x01 = 0x7F,
  // again crossing the sign and setting V.
  spc->flagC = 1;
  spc_sbcm(spc, 0x0300, 0x0301);
  EXPECT_EQ(apu->audioRam[0x0300], 0x7F);
  EXPECT_TRUE(spc->flagV);
  EXPECT_TRUE(spc->flagC);
}

TEST_F(SpcTest, ReadModifyWriteOnMemory) {
  apu->audioRam[0x30] = 0x80;
  EXPECT_EQ(run({0x0B, 0x30}), 4);  // ASL $30
  EXPECT_EQ(apu->audioRam[0x30], 0x00);
  EXPECT_TRUE(spc->flagC);
  EXPECT_TRUE(spc->flagZ);
  apu->audioRam[0x1234] = 0x01;
  EXPECT_EQ(run({0x8C, 0x34, 0x12}), 5);  // DEC !$1234
  EXPECT_EQ(apu->audioRam[0x1234], 0x00);
  spc->x = 2;
  apu->audioRam[0x32] = 0x7F;
  EXPECT_EQ(run({0xBB, 0x30}), 5);  // INC $30+X
  EXPECT_EQ(apu->audioRam[0x32], 0x80);
  EXPECT_TRUE(spc->flagN);
}

// ---- bits -------------------------------------------------------------------------------

TEST_F(SpcTest, SetAndClearDirectPageBits) {
  apu->audioRam[0x44] = 0x00;
  // The top three bits of the opcode choose the bit and bit 4 chooses clear over set: 0xA2 >> 5 is
  // 5, and 0xB2 clears that same bit.
  EXPECT_EQ(run({0xA2, 0x44}), 4);  // SET1 $44.5
  EXPECT_EQ(apu->audioRam[0x44], 0x20);
  run({0x12, 0x44});  // CLR1 $44.0 (untouched bit)
  EXPECT_EQ(apu->audioRam[0x44], 0x20);
  run({0xB2, 0x44});  // CLR1 $44.5
  EXPECT_EQ(apu->audioRam[0x44], 0x00);
}

TEST_F(SpcTest, TestAndSetOrClearBits) {
  apu->audioRam[0x1000] = 0x0F;
  spc->a = 0x0F;
  EXPECT_EQ(run({0x0E, 0x00, 0x10}), 6);  // TSET1 !$1000
  EXPECT_EQ(apu->audioRam[0x1000], 0x0F);
  EXPECT_TRUE(spc->flagZ) << "flags as CMP A,[a] before the change";
  // A and memory share no bits now, yet Z ends up clear: it comes from the comparison 0x30 - 0x0F
  // and not from an AND of the two. Memory becomes 0x0F | 0x30 = 0x3F.
  spc->a = 0x30;
  run({0x0E, 0x00, 0x10});
  EXPECT_EQ(apu->audioRam[0x1000], 0x3F);
  EXPECT_FALSE(spc->flagZ);
  spc->a = 0x0F;
  // Clears in memory the bits that are set in A: 0x3F & ~0x0F = 0x30.
  run({0x4E, 0x00, 0x10});  // TCLR1
  EXPECT_EQ(apu->audioRam[0x1000], 0x30);
}

TEST_F(SpcTest, CarryBitOperations) {
  // m.b operand: bit number in the top three bits, 13-bit address below.
  apu->audioRam[0x0456] = 0x04;  // bit 2 set
  // (2 << 5) | 0x04 is 0x44, so the operand word 0x4456 means bit 2 of $0456. Bit 3 of the same
  // byte, clear at first, uses 0x64 as its high byte.
  const uint8_t lo = 0x56, hiBit2 = static_cast<uint8_t>((2 << 5) | 0x04);
  const uint8_t hiBit3 = static_cast<uint8_t>((3 << 5) | 0x04);
  struct Case {
    const char *what;
    uint8_t op, hi;
    uint8_t carryIn, carryOut;
  };
  // A slash in the label means that the inverted bit is combined with the carry. None of these
  // cases changes memory, so they can share one byte.
  const Case cases[] = {
      {"MOV1 C,set", 0xAA, hiBit2, 0, 1},    {"MOV1 C,clear", 0xAA, hiBit3, 1, 0},
      {"OR1 C,clear", 0x0A, hiBit3, 0, 0},   {"OR1 C,/clear", 0x2A, hiBit3, 0, 1},
      {"AND1 C,set", 0x4A, hiBit2, 1, 1},    {"AND1 C,/set", 0x6A, hiBit2, 1, 0},
      {"EOR1 C,set", 0x8A, hiBit2, 1, 0},    {"EOR1 C,clear", 0x8A, hiBit3, 1, 1},
  };
  for (const Case &c : cases) {
    spc->flagC = c.carryIn;
    run({c.op, lo, c.hi});
    EXPECT_EQ(spc->flagC, c.carryOut) << c.what;
  }
  spc->flagC = 1;
  // Copies the set carry into bit 3, turning 0x04 into 0x0C; NOT1 then flips bit 2 and leaves
  // 0x08.
  EXPECT_EQ(run({0xCA, lo, hiBit3}), 6);  // MOV1 m.b,C
  EXPECT_EQ(apu->audioRam[0x0456], 0x0C);
  EXPECT_EQ(run({0xEA, lo, hiBit2}), 5);  // NOT1 m.b
  EXPECT_EQ(apu->audioRam[0x0456], 0x08);
}

// ---- stack, calls and returns -------------------------------------------------------

TEST_F(SpcTest, PushAtSpZeroWrites0100AndWrapsToFF) {
  spc->sp = 0x00;
  spc->a = 0xAB;
  // A push writes first and decrements afterwards, so the byte goes to $0100 and SP wraps to 0xFF
  // within page 1.
  EXPECT_EQ(run({0x2D}), 4);
  EXPECT_EQ(apu->audioRam[0x0100], 0xAB);
  EXPECT_EQ(spc->sp, 0xFF);
  // A pop increments before reading, so SP goes from 0xFF back to 0x00 and finds the same byte.
  EXPECT_EQ(run({0xEE}), 4);  // POP Y reads $0100 again
  EXPECT_EQ(spc->y, 0xAB);
  EXPECT_EQ(spc->sp, 0x00);
}

TEST_F(SpcTest, PushAndPopStatus) {
  spc_setPsw(spc, N | H | C);
  run({0x0D});
  EXPECT_EQ(apu->audioRam[0x01EF], N | H | C);
  // Cleared so that the flags checked at the end can only come from the stack.
  spc_setPsw(spc, 0);
  run({0x8E});
  EXPECT_EQ(spc_getPsw(spc), N | H | C);
}

TEST_F(SpcTest, CallPushesTheReturnAddressHighByteFirst) {
  EXPECT_EQ(run({0x3F, 0x34, 0x12}), 8);
  EXPECT_EQ(spc->pc, 0x1234);
  // The return address is $0203, just past the three-byte CALL: 0x02 goes to $01EF and 0x03 below
  // it.
  EXPECT_EQ(apu->audioRam[0x01EF], 0x02);
  EXPECT_EQ(apu->audioRam[0x01EE], 0x03);
  EXPECT_EQ(spc->sp, 0xED);
  // Puts a RET at the call target; it takes the two bytes back in reverse order and restores SP.
  program(0x1234, {0x6F});
  EXPECT_EQ(spc_runOpcode(spc), 5);
  EXPECT_EQ(spc->pc, 0x0203);
  EXPECT_EQ(spc->sp, 0xEF);
}

TEST_F(SpcTest, TableAndPageCalls) {
  struct Case {
    uint8_t op;
    uint16_t vector;  // where the target is read from (0 = none)
    uint16_t target;
    int cycles;
  };
  // The upper nibble n of a TCALL opcode selects the vector at $FFDE - 2n: 0x51 has n = 5 and
  // reads $FFD4, and 0xF1 has n = 15 and reads $FFC0.
  const Case cases[] = {{0x01, 0xFFDE, 0x3456, 8}, {0x51, 0xFFD4, 0x4567, 8},
                        {0xF1, 0xFFC0, 0x5678, 8}};
  for (const Case &c : cases) {
    // No case returns from its call, so SP is put back by hand to keep the return address at the
    // same place.
    spc->sp = 0xEF;
    apu->audioRam[c.vector] = static_cast<uint8_t>(c.target);
    apu->audioRam[c.vector + 1] = static_cast<uint8_t>(c.target >> 8);
    EXPECT_EQ(run({c.op}), c.cycles);
    EXPECT_EQ(spc->pc, c.target) << std::hex << int(c.op);
    EXPECT_EQ(apu->audioRam[0x01EE], 0x01);  // return address $0201
  }
  spc->sp = 0xEF;
  // PCALL has a one-byte operand that becomes the low byte of an address in page $FF.
  EXPECT_EQ(run({0x4F, 0x80}), 6);  // PCALL $80
  EXPECT_EQ(spc->pc, 0xFF80);
}

TEST_F(SpcTest, BrkAndReti) {
  // BRK jumps through $FFDE, the same vector that TCALL 0 uses.
  apu->audioRam[0xFFDE] = 0x00;
  apu->audioRam[0xFFDF] = 0x30;
  spc_setPsw(spc, I | C);
  EXPECT_EQ(run({0x0F}), 8);
  EXPECT_EQ(spc->pc, 0x3000);
  EXPECT_TRUE(spc->flagB);
  EXPECT_FALSE(spc->flagI);
  EXPECT_EQ(apu->audioRam[0x01ED], I | C) << "status pushed after the return address";
  program(0x3000, {0x7F});
  // RETI pops in the opposite order to BRK, status first and then the return address $0201.
  EXPECT_EQ(spc_runOpcode(spc), 6);
  EXPECT_EQ(spc->pc, 0x0201);
  EXPECT_EQ(spc_getPsw(spc), I | C);
  EXPECT_EQ(spc->sp, 0xEF);
}

TEST_F(SpcTest, JumpIndirectIndexed) {
  apu->audioRam[0x2004] = 0xCD;
  apu->audioRam[0x2005] = 0xAB;
  spc->x = 4;
  // X is added to the operand before the pointer is read: $2000 + 4 gives the word at $2004, which
  // holds $ABCD.
  EXPECT_EQ(run({0x1F, 0x00, 0x20}), 6);
  EXPECT_EQ(spc->pc, 0xABCD);
  EXPECT_EQ(run({0x5F, 0x00, 0x40}), 3);
  EXPECT_EQ(spc->pc, 0x4000);
}

TEST_F(SpcTest, ResetLoadsTheVectorThroughTheApu) {
  // With the boot ROM mapped, the reset vector is read from the ROM and points to its start at
  // $FFC0. Once it is unmapped below, the same reset reads $FFFE and $FFFF from RAM.
  apu->iplMapped = 1;
  spc->a = 9;
  spc->flagC = 1;
  spc_reset(spc);
  EXPECT_EQ(spc->pc, 0xFFC0);
  EXPECT_EQ(spc->a, 0);
  EXPECT_EQ(spc_getPsw(spc), 0);
  apu->iplMapped = 0;
  apu->audioRam[0xFFFE] = 0x00;
  apu->audioRam[0xFFFF] = 0x12;
  spc_reset(spc);
  EXPECT_EQ(spc->pc, 0x1200);
}

TEST_F(SpcTest, SnapshotBlockIsFifteenBytes) {
  // The values differ from one another so that two fields saved in the wrong order would show up
  // in the comparison.
  spc->a = 1;
  spc->x = 2;
  spc->y = 3;
  spc->sp = 4;
  spc->pc = 0x5678;
  spc->flagV = 1;
  spc->halted = 1;
  uint8_t buf[15] = {};
  RtlStateStream w = rtl_stream_memory_writer(buf, sizeof(buf));
  spc_saveload(spc, &w);
  ASSERT_FALSE(w.failed);
  // A, X, Y and SP come first, then the program counter with its low byte first, then one byte per
  // flag and finally halted. The V flag is at index 8 and halted at index 14. Moving a field would
  // make blocks saved earlier load wrongly.
  const uint8_t expected[15] = {1, 2, 3, 4, 0x78, 0x56, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(buf, expected, 15), 0);
  // Wipes the live state, so the values checked below must come from the buffer.
  spc_reset(spc);
  RtlStateStream r = rtl_stream_memory_reader(buf, sizeof(buf));
  // The same function saves and loads; the kind of stream decides the direction, which keeps both
  // on one field order.
  spc_saveload(spc, &r);
  EXPECT_EQ(spc->pc, 0x5678);
  EXPECT_TRUE(spc->halted);
  EXPECT_TRUE(spc->flagV);
}

}  // namespace

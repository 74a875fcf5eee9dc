// The native-routine helpers: the result protocol through calls and tail
// calls, the return paths, guest-time pricing, block moves, flag helpers,
// jump tables, RTI and void aliases.

#include "bridge_fixture.h"
#include "runtime/native_template.h"

namespace {

// B: returns with RTS, or (s_skip nonzero) returns to an ancestor, which
// it answers with the skip count s_skip.
uint32_t s_skip;
uint32_t body_00_9310(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9310, 2);
  if (!s_skip) return native_rts(cpu, &f, 0x009310);
  // This path never reaches native_rts, so the routine must pop its own recomp stack entry.
  // Without the pop, the tests' check that g_recomp_stack_top is back at 0 would fail.
  RecompStackPop();
  return s_skip;
}
KVL_NATIVE_WRAPPER(fn_00_9310_M1X0, 0x9310, body_00_9310)
const NativeVariants kVariants_00_9310 = {nullptr, nullptr, fn_00_9310_M1X0, nullptr};

// A: JSR B, then returns normally.
uint32_t body_00_9300(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9300, 6);
  KVL_CALL(native_jsr(cpu, 0x009300, 0x9310, kVariants_00_9310));
  // The second block is charged separately from the first because it belongs to the code after the
  // JSR. A normal run of A therefore charges 6 here on top of the 6 before the call.
  KVL_BLOCK(0x9303, 6);
  return native_rts(cpu, &f, 0x009303);
}
KVL_NATIVE_WRAPPER(fn_00_9300_M1X0, 0x9300, body_00_9300)

// C: JMP B (a tail call).
uint32_t body_00_9320(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9320, 3);
  // A tail call leaves no frame of C behind to count, so B's answer goes out as it came: a skip of
  // 3 stays 3, where the JSR in A would turn it into 2.
  return native_tail_call(cpu, &f, fn_00_9310_M1X0);
}
KVL_NATIVE_WRAPPER(fn_00_9320_M1X0, 0x9320, body_00_9320)

// E at $01:9340 answers s_skip; D JSLs it.
uint8_t s_pb_seen_by_e;
// Records the program bank while the callee runs. The test needs this because PB is back at 0 by
// the time the JSL has returned.
uint32_t body_01_9340(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9340, 2);
  s_pb_seen_by_e = cpu->PB;
  RecompStackPop();
  return s_skip;
}
KVL_NATIVE_WRAPPER(fn_01_9340_M1X0, 0x9340, body_01_9340)
const NativeVariants kVariants_01_9340 = {nullptr, nullptr, fn_01_9340_M1X0, nullptr};

uint32_t body_00_9330(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9330, 8);
  KVL_CALL(native_jsl(cpu, 0x009330, 0x019340, kVariants_01_9340));
  KVL_BLOCK(0x9334, 6);
  return native_rts(cpu, &f, 0x009334);
}
KVL_NATIVE_WRAPPER(fn_00_9330_M1X0, 0x9330, body_00_9330)

// R: returns with RTS at $9400; with s_rewrite set it first replaces its
// return address by $A300 (as guest code storing into the stack would).
bool s_rewrite;
uint32_t body_00_9400(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9400, 6);
  if (s_rewrite) {
    // RTS adds 1 to the address it pulls, so the bytes stored are $A2FF, low byte first. The
    // return address sits just above the entry S, at entry_s + 1 and entry_s + 2.
    cpu_write8(cpu, 0, (uint16_t)(f.entry_s + 1), 0xFF);
    cpu_write8(cpu, 0, (uint16_t)(f.entry_s + 2), 0xA2);
  }
  return native_rts(cpu, &f, 0x009400);
}
KVL_NATIVE_WRAPPER(fn_00_9400_M1X0, 0x9400, body_00_9400)

// L: native code at the landing address $8300, counting its entries.
int s_landing_hits;
uint32_t body_00_8300(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x8300, 2);
  // The routine ends with a pop and a plain 0 instead of an RTS, so S stays where the return that
  // led here left it. That lets the return test compare S with entry_s + 2.
  s_landing_hits++;
  RecompStackPop();
  return 0;
}
KVL_NATIVE_WRAPPER(fn_00_8300_M1X0, 0x8300, body_00_8300)

// J: JMP ($9700,X) over a table of 3 entries; case 2 is the entry $9720.
int s_case_hits;
uint32_t body_00_9720(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9720, 2);
  s_case_hits++;
  return native_rts(cpu, &f, 0x009720);
}
KVL_NATIVE_WRAPPER(fn_00_9720_M1X0, 0x9720, body_00_9720)
const NativeVariants kVariants_00_9720 = {nullptr, nullptr, fn_00_9720_M1X0, nullptr};

uint32_t body_00_9600(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  KVL_BLOCK(0x9600, 6);
  // The bound is on the byte index, 2 bytes per entry: the last accepted X is 5. X = 6 goes to the
  // table read, as do entries 0 and 1 through the default case.
  if (cpu->X > 2 * 3 - 1) return native_jump_table_read(cpu, &f, 0x9700, 0x009600);
  switch (cpu->X >> 1) {
    case 2: return native_jump_table_case(cpu, &f, 0x9720, 0x009600, kVariants_00_9720);
    default: return native_jump_table_read(cpu, &f, 0x9700, 0x009600);
  }
}
KVL_NATIVE_WRAPPER(fn_00_9600_M1X0, 0x9600, body_00_9600)

// M: NOP NOP NOP / MVN $7E,$7E / RTS; for the test, the deadline passes
// right before the move.
uint32_t body_00_9500(CpuState *cpu) {
  NativeFrame f;
  native_prologue(cpu, &f);
  // Three NOPs at 2 cycles make 6, and the first byte of the move adds 7. The move itself charges
  // only the bytes after the first.
  KVL_BLOCK(0x9500, 6 + 7);
  // Setting the deadline to the current clock makes it already due when the move checks it between
  // bytes. Set after KVL_BLOCK, it cannot stop the routine before its first byte is copied.
  interp_bridge_set_master_deadline(cpu->master_clock);
  // $9503 is the address of the MVN itself, past the three one-byte NOPs. A move that is cut short
  // resumes there.
  KVL_MVN(0x7E, 0x7E, 0x9503);
  return native_rts(cpu, &f, 0x009506);
}
KVL_NATIVE_WRAPPER(fn_00_9500_M1X0, 0x9500, body_00_9500)

}  // namespace

// Shared fixture for the tests below. The routines above talk to the tests through file-level
// variables, so SetUp has to clear them; tests that loop over cases call TearDown and SetUp by
// hand to get the same fresh state for each case.
class TemplateTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    s_skip = 0;
    s_landing_hits = 0;
    s_case_hits = 0;
    s_rewrite = false;
  }
  std::vector<DispatchEntry> rows() {
    return {row_m1x0(0x008300, fn_00_8300_M1X0), row_m1x0(0x009300, fn_00_9300_M1X0),
            row_m1x0(0x009310, fn_00_9310_M1X0), row_m1x0(0x009320, fn_00_9320_M1X0),
            row_m1x0(0x009330, fn_00_9330_M1X0), row_m1x0(0x009400, fn_00_9400_M1X0),
            row_m1x0(0x009500, fn_00_9500_M1X0), row_m1x0(0x009600, fn_00_9600_M1X0),
            row_m1x0(0x009720, fn_00_9720_M1X0), row_m1x0(0x019340, fn_01_9340_M1X0)};
  }
  // Enters a routine the way a JSR from native code does.
  uint32_t call_by_jsr(RecompFn fn) {
    // The pushed address is two bytes long, and host_return_valid is set to 2 to match. The two
    // must agree, since native_rts chooses its path by how the routine was entered.
    push_return16(&g_cpu, 0x8200);
    g_cpu.host_return_valid = 2;
    return fn(&g_cpu);
  }
};

struct SkipCase {
  const char *name;
  RecompFn entry;
  uint32_t skip;
  uint32_t expect;
};

TEST_F(TemplateTest, SkipCountsDecrementThroughCallersAndPassTailCallsUnchanged) {
  const SkipCase cases[] = {
      {"JSR: skip 1 ends at the caller", fn_00_9300_M1X0, 1, 0},
      {"JSR: skip 3", fn_00_9300_M1X0, 3, 2},
      {"JSR: the yield value is decremented too", fn_00_9300_M1X0, RECOMP_YIELD_UNWIND,
       RECOMP_YIELD_UNWIND - 1},
      {"tail call: skip 1 passes", fn_00_9320_M1X0, 1, 1},
      {"tail call: skip 3 passes", fn_00_9320_M1X0, 3, 3},
      {"JSL: skip 2", fn_00_9330_M1X0, 2, 1},
  };
  for (const SkipCase &c : cases) {
    SCOPED_TRACE(c.name);
    boot(rows());
    // Has to be set anew in each pass, because the SetUp that closes the previous pass cleared it.
    s_skip = c.skip;
    EXPECT_EQ(call_by_jsr(c.entry), c.expect);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << "every frame popped exactly once";
    EXPECT_EQ(g_cpu.PB, 0) << "a JSL restores PB even after a nonzero result";
    // Ends with SetUp, not TearDown, so that the framework's own TearDown after the last case
    // finds a live fixture.
    TearDown();
    SetUp();
  }
  // SetUp does not clear s_pb_seen_by_e, so the value from the JSL case is still there after the
  // loop.
  EXPECT_EQ(s_pb_seen_by_e, 0x01);
}

TEST_F(TemplateTest, NormalCallAndReturnLeaveTheStackBalanced) {
  boot(rows());
  g_cpu.cycles = 0;
  uint16_t s = g_cpu.S;
  EXPECT_EQ(call_by_jsr(fn_00_9300_M1X0), 0u);
  EXPECT_EQ(g_cpu.S, (uint16_t)(s - 2 + 2));
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(s_landing_hits, 0);
  // Each block charged its cycles: 6 + 2 (B) + 6 at 8 clocks.
  EXPECT_EQ(g_cpu.cycles, 14u);
}

struct ReturnCase {
  const char *name;
  uint8_t hrv;         // how the routine was entered
  bool rewrite;        // the guest replaced its return address by $A300
  int expect_landing;  // native code at the return target ran
  uint8_t expect_marker;
  uint32_t expect;
};

TEST_F(TemplateTest, ReturnsTakeThePathTheirEntryAndStackCallFor) {
  const ReturnCase cases[] = {
      {"entered by JSR: a plain return", 2, false, 0, 0, 0},
      {"entered from the dispatch table: through the dispatch", 0, false, 1, 0, 0},
      {"entered by JSL, returning by RTS: through the dispatch", 3, false, 1, 0, 0},
      {"rewritten return address: the interpreter", 2, true, 0, 0x66, 1},
  };
  for (const ReturnCase &c : cases) {
    SCOPED_TRACE(c.name);
    place_bytes(0x00A300, {0xA9, 0x66, 0x8D, 0x04, 0x01, 0x60});  // LDA #$66 / STA $0104 / RTS
    boot(rows());
    push_return16(&g_cpu, 0x8400);  // the caller's caller
    // A JSL pushes the bank byte before the 16-bit address. The RTS pulls only two bytes, so this
    // one stays on the stack and S still ends at entry_s + 2.
    if (c.hrv == 3) g_ram[g_cpu.S--] = 0x00;
    push_return16(&g_cpu, 0x8300);
    g_cpu.host_return_valid = c.hrv;
    s_rewrite = c.rewrite;
    uint16_t entry_s = g_cpu.S;
    uint32_t r = fn_00_9400_M1X0(&g_cpu);
    EXPECT_EQ(r, c.expect);
    EXPECT_EQ(s_landing_hits, c.expect_landing);
    EXPECT_EQ(ram(kMarkC), c.expect_marker);
    // The rewritten case is left out because the code at $A300 ends in an RTS of its own, which
    // pulls the $8400 address as well.
    if (!c.rewrite) {
      EXPECT_EQ(g_cpu.S, (uint16_t)(entry_s + 2));
    }
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    TearDown();
    SetUp();
  }
}

struct PriceCase {
  uint8_t memsel, pb;
  uint16_t d;
  uint32_t per_cycle;
  bool dp_penalty;
};

TEST_F(TemplateTest, GuestTimeIsPricedByFastRomAndProgramBankPlusRuntimeAdditions) {
  const PriceCase cases[] = {
      {0, 0x00, 0x0000, 8, false}, {1, 0x00, 0x0000, 8, false}, {1, 0x80, 0x0000, 6, false},
      {0, 0x80, 0x0000, 8, false}, {1, 0xC0, 0x0100, 6, false}, {0, 0x00, 0x0001, 8, true},
  };
  boot();
  for (const PriceCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "memsel " << (int)c.memsel << " PB " << (int)c.pb
                                    << " D " << c.d);
    g_memsel = c.memsel;
    g_cpu.PB = c.pb;
    g_cpu.D = c.d;
    g_cpu.cycles = 100;
    g_cpu.master_clock = 1000;
    native_charge(&g_cpu, 5);
    EXPECT_EQ(g_cpu.block_master_clock, 1000u);
    EXPECT_EQ(g_cpu.master_clock, 1000u + 5 * c.per_cycle);
    native_dp_penalty(&g_cpu);
    native_branch_taken(&g_cpu);
    // The taken branch costs 1 cycle in each case, and the direct page penalty adds another when
    // the low byte of D is nonzero. D = $0100 pays none; D = $0001 gives 7 cycles in all, 56
    // clocks at 8 each.
    uint32_t extra = c.dp_penalty ? 2 : 1;
    EXPECT_EQ(g_cpu.cycles, 105u + extra);
    EXPECT_EQ(g_cpu.master_clock, 1000u + (5 + extra) * c.per_cycle);
    EXPECT_EQ(g_cpu.block_master_clock, 1000u) << "additions leave the block start alone";
  }
  g_memsel = 0;
  g_cpu.PB = 0;
  g_cpu.D = 0;
}

struct MoveCase {
  uint16_t count;  // A before the move
  uint8_t x_flag;
  uint16_t x, y;
  uint16_t expect_x, expect_y;
  int bytes;
};

TEST_F(TemplateTest, BlockMoveCopiesAPlusOneBytesAndLeavesAAtFFFF) {
  const MoveCase cases[] = {
      {0, 0, 0x0200, 0x0300, 0x0201, 0x0301, 1},
      {3, 0, 0x0200, 0x0300, 0x0204, 0x0304, 4},
      {2, 1, 0x00FE, 0x0010, 0x0001, 0x0013, 3},  // 8-bit index registers wrap
  };
  for (const MoveCase &c : cases) {
    SCOPED_TRACE(c.count);
    boot();
    uint8_t src[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < c.bytes; i++) {
      // With 8-bit index registers the source wraps inside page zero: from $FE the three bytes lie
      // at $FE, $FF and $00, and X ends at $01.
      uint16_t sx = c.x_flag ? (uint8_t)(c.x + i) : (uint16_t)(c.x + i);
      g_ram[sx] = src[i];
    }
    g_cpu.x_flag = c.x_flag;
    g_cpu.A = c.count;
    g_cpu.X = c.x;
    g_cpu.Y = c.y;
    g_cpu.cycles = 0;
    uint32_t r = 0;
    EXPECT_TRUE(native_mvn(&g_cpu, 0x7E, 0x7E, 0x9503, &r));
    EXPECT_EQ(g_cpu.A, 0xFFFF);
    EXPECT_EQ(g_cpu.X, c.expect_x);
    EXPECT_EQ(g_cpu.Y, c.expect_y);
    EXPECT_EQ(g_cpu.DB, 0x7E);
    // Four bytes give 7 * 3 = 21 cycles here.
    EXPECT_EQ(g_cpu.cycles, 7u * (uint64_t)(c.bytes - 1)) << "the first byte is the block's";
    for (int i = 0; i < c.bytes; i++) {
      uint16_t dy = c.x_flag ? (uint8_t)(c.y + i) : (uint16_t)(c.y + i);
      EXPECT_EQ(g_ram[dy], src[i]) << i;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TemplateTest, DeadlineBetweenMoveBytesResumesAtTheMoveWithRegistersAdvanced) {
  Asm816 host(0x008000);
  host.jsr_abs(0x9500).label("spin").bra("spin");
  place(host);
  // These bytes must match the native body, because the interpreter takes over at $9503 after the
  // yield and runs the MVN and RTS from here.
  place_bytes(0x009500, {0xEA, 0xEA, 0xEA, 0x54, 0x7E, 0x7E, 0x60});
  boot(rows());
  const uint8_t src[4] = {0x11, 0x22, 0x33, 0x44};
  for (int i = 0; i < 4; i++) g_ram[0x0200 + i] = src[i];
  g_cpu.A = 3;
  g_cpu.X = 0x0200;
  g_cpu.Y = 0x0300;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x008000), 1u);
  // Clears the deadline, which would otherwise still be due when the second run starts.
  interp_bridge_set_master_deadline(0);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009503u);
  // One byte was moved, so A went from 3 to 2 and both index registers advanced by 1. The resumed
  // MVN needs just these registers to copy the other three bytes.
  EXPECT_EQ(g_cpu.A, 2);
  EXPECT_EQ(g_cpu.X, 0x0201);
  EXPECT_EQ(g_cpu.Y, 0x0301);
  EXPECT_EQ(g_ram[0x0300], 0x11);
  EXPECT_EQ(g_ram[0x0301], 0x00);

  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, interp_bridge_lle_resume_pc()), 1u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_ram[0x0300 + i], src[i]) << i;
  EXPECT_EQ(g_cpu.A, 0xFFFF);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

TEST_F(TemplateTest, FlagHelpersPackUnpackAndNarrowTheIndexRegisters) {
  boot();
  g_cpu.x_flag = 0;
  g_cpu.m_flag = 1;
  g_cpu.X = 0x1234;
  g_cpu.Y = 0xABCD;
  native_sep(&g_cpu, 0x10);
  EXPECT_EQ(g_cpu.x_flag, 1);
  EXPECT_EQ(g_cpu.X, 0x0034);
  EXPECT_EQ(g_cpu.Y, 0x00CD);
  // $21 names M and C only, so X must stay set.
  native_rep(&g_cpu, 0x21);
  EXPECT_EQ(g_cpu.m_flag, 0);
  EXPECT_EQ(g_cpu.c_flag, 0);
  EXPECT_EQ(g_cpu.x_flag, 1);
  for (int p = 0; p < 256; p++) {
    g_cpu.P = (uint8_t)p;
    cpu_p_to_mirrors(&g_cpu);
    // Clearing P first makes sure the value compared below was rebuilt from the separate flags.
    g_cpu.P = 0;
    cpu_mirrors_to_p(&g_cpu);
    ASSERT_EQ(g_cpu.P, p);
  }
}

struct TableCase {
  uint16_t x;
  int expect_case_hits;
  uint8_t expect_marker;
};

TEST_F(TemplateTest, JumpTableCasesAndOutOfBoundIndexes) {
  const TableCase cases[] = {
      {4, 1, 0x00},  // entry 2: the native case
      {5, 1, 0x00},  // odd index within the bound: entry 5 >> 1 = 2
      {6, 0, 0x66},  // beyond the table: pointer at $9700 + 6, interpreted
  };
  for (const TableCase &c : cases) {
    SCOPED_TRACE(c.x);
    // The pointer $A300, low byte first, in the slot just past the three entries. Only X = 6 reads
    // it.
    place_bytes(0x009706, {0x00, 0xA3});
    place_bytes(0x00A300, {0xA9, 0x66, 0x8D, 0x04, 0x01, 0x60});
    boot(rows());
    g_cpu.X = c.x;
    uint16_t s = g_cpu.S;
    EXPECT_EQ(call_by_jsr(fn_00_9600_M1X0), 0u);
    EXPECT_EQ(s_case_hits, c.expect_case_hits);
    EXPECT_EQ(ram(kMarkC), c.expect_marker);
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    TearDown();
    SetUp();
  }
}

TEST_F(TemplateTest, RtiRestoresPAndDropsTheFourByteFrameInEitherMode) {
  struct RtiCase {
    uint8_t e;
    int frame;
  };
  // Interrupt entries build one frame shape (P, PC, PB) whatever E is.
  const RtiCase cases[] = {{0, 4}, {1, 4}};
  for (const RtiCase &c : cases) {
    boot();
    g_cpu.e_flag = c.e;
    uint16_t s = g_cpu.S;
    g_ram[s - c.frame + 1] = 0x23;  // P: M set, C and Z set
    g_cpu.S = (uint16_t)(s - c.frame);
    // No wrapper runs here, so the test pushes the entry that native_rti is expected to pop.
    RecompStackPush("fn_test_rti");
    EXPECT_EQ(native_rti(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.S, s);
    EXPECT_EQ(g_cpu.m_flag, 1);
    EXPECT_EQ(g_cpu.c_flag, 1);
    EXPECT_EQ(g_cpu.z_flag, 1);
    EXPECT_EQ(g_cpu.i_flag, 0);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    TearDown();
    SetUp();
  }
}

TEST_F(TemplateTest, VoidAliasRunsTheLiveVariantOrTheInterpreter) {
  // The guest bytes differ from the native routine on purpose: only the interpreted version writes
  // the marker, which shows which one ran.
  place_bytes(0x009400, {0xA9, 0x66, 0x8D, 0x04, 0x01, 0x60});
  boot(rows());
  const NativeVariants variants = {nullptr, nullptr, fn_00_9400_M1X0, nullptr};
  push_return16(&g_cpu, 0x8300);
  native_void_alias(&g_cpu, "fn_00_9400", 0x009400, variants);
  EXPECT_EQ(ram(kMarkC), 0x00) << "the M1X0 variant ran";
  g_cpu.x_flag = 1;
  // The first run's RTS used up its return address, so the second needs its own.
  push_return16(&g_cpu, 0x8300);
  native_void_alias(&g_cpu, "fn_00_9400", 0x009400, variants);
  EXPECT_EQ(ram(kMarkC), 0x66) << "no M1X1 variant: interpreted";
}

TEST_F(TemplateTest, VoidAliasDiesOnANonzeroResult) {
  boot(rows());
  const NativeVariants variants = {nullptr, nullptr, fn_00_9310_M1X0, nullptr};
  // A void function has no result through which to pass the remaining count to its caller, so a
  // skip of 3 must stop the process.
  s_skip = 3;
  EXPECT_DEATH(native_void_alias(&g_cpu, "fn_00_9310", 0x009310, variants),
               "\\[recomp\\] non-local-return SKIP_3 leaked past void alias fn_00_9310");
}

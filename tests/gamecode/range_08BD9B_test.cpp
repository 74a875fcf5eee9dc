// The generated routines of bank 08 behind the slots $8020, $8029, $802F,
// $8035 and $8038 on the reconstructed image: the command interpreters
// $C433 and $CEA0 with their handlers, the stream routine $C8C3, the state
// machine at $CD15, the paced dispatcher at $C94A with $CA78 and $CA9A, and
// $BD9B with the text refresh $BEF9, the state machine $BFBC, its step 0
// $C23D and the screen set-up $C05A, run natively with their callees in the
// bank's first half.
//
// Sections, in file order: Rows, variants and aliases; The command
// interpreter $C433; $C8C3 and slot $8038; The command interpreter $CEA0;
// Slot $8029; Deadlines at the entries of the bank; Slot $8035; Slot $8020;
// Aliases have no caller to hand a nonzero result to.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "runtime/apu_pacing.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "title/host_contract.h"

// Entry, prefix, variant, slot index of the variant (entries with one).
#define KVL_RANGE_ROWS(X)                                                                       \
  X(8020, fn, M1X0, 2) X(8029, fn, M1X0, 2) X(802C, bank, M1X0, 2) X(802F, fn, M1X0, 2)         \
  X(8032, fn, M1X0, 2) X(8035, fn, M1X0, 2) X(8038, fn, M1X0, 2) X(BD9B, fn, M1X0, 2)           \
  X(BEF9, fn, M1X0, 2) X(BFBC, fn, M1X0, 2) X(C05A, fn, M1X0, 2) X(C23D, fn, M1X0, 2)           \
  X(C462, bank, M1X0, 2) X(C47D, bank, M1X0, 2) X(C49C, fn, M1X0, 2) X(C4B7, fn, M1X0, 2)       \
  X(C4D7, fn, M1X0, 2) X(C4E4, fn, M1X0, 2) X(C4FB, fn, M1X0, 2) X(C501, fn, M1X0, 2)           \
  X(C50D, fn, M1X0, 2) X(C8C3, fn, M0X0, 0) X(CA78, fn, M1X0, 2) X(CA9A, fn, M1X0, 2)           \
  X(CECA, bank, M1X0, 2) X(CEE2, bank, M1X0, 2) X(CF1B, bank, M1X0, 2) X(CF3B, bank, M1X0, 2)   \
  X(CF4A, bank, M1X0, 2) X(CF50, bank, M1X0, 2) X(CF58, bank, M1X0, 2) X(D840, fn, M1X0, 2)
// Entries with both variants.
#define KVL_PAIR_ROWS(X) X(C433, fn) X(CEA0, bank) X(D5A6, fn) X(D80A, fn)

#define KVL_DECLARE(a, p, v, s)             \
  uint32_t p##_08_##a##_##v(CpuState *cpu); \
  void p##_08_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
#define KVL_DECLARE_PAIR(a, p)                \
  uint32_t p##_08_##a##_M0X0(CpuState *cpu); \
  uint32_t p##_08_##a##_M1X0(CpuState *cpu); \
  void p##_08_##a(CpuState *cpu);
KVL_PAIR_ROWS(KVL_DECLARE_PAIR)
#undef KVL_DECLARE_PAIR

namespace gamecode::range_08BD9B {
namespace {

using namespace bank08;

constexpr uint16_t kC00 = 0x0C00;   // D of $C433's callers and of $BD9B
constexpr uint16_t kD1000 = 0x1000;  // D of $CD15 and $CEA0

class Range08BD9B : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};
// The tests of the command interpreter $C433 and of the stream routines
// $C8C3 and $CEA0 go by the ranges that hold those routines.
using Range08C433Chains = Range08BD9B;
using Range08C8C3Chains = Range08BD9B;

// How many work-RAM bytes differ between a run's end and its start.
size_t Changed(const RunResult &r, const GuestState &st, uint32_t below = 0x1F00) {
  size_t n = 0;
  for (uint32_t i = 0; i < below; ++i) n += r.ram[i] != st.ram[i];
  return n;
}

// VMAIN $80: the VRAM address steps after the high byte, as the game sets it
// before these transfers.
void WordIncrement() { cpu_write8(&g_cpu, 0x00, 0x2115, 0x80); }

// In decimal mode the sprite builder's counts never meet the target of the
// list at $08:A9E4 (its count $AB is no decimal number); the decimal cases
// hand it a list of no entries instead.
void EmptySpriteList() { PatchImage(0x08A9E4, {0x00, 0x00, 0x00, 0x84}); }

// ---------------------------------------------------------------------------
// Rows, variants and aliases.

TEST_F(Range08BD9B, EveryEntryHasItsRowVariantsAndAlias) {
  struct Expect {
    uint32_t addr;
    int slot;
    RecompFn fn;
  } rows[] = {
#define KVL_ROW(a, p, v, s) {0x08##a, s, p##_08_##a##_##v},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, e.slot, e.fn));
  struct Pair {
    uint32_t addr;
    RecompFn m0x0, m1x0;
  } pairs[] = {
#define KVL_PAIR(a, p) {0x08##a, p##_08_##a##_M0X0, p##_08_##a##_M1X0},
      KVL_PAIR_ROWS(KVL_PAIR)
#undef KVL_PAIR
  };
  for (const Pair &p : pairs) {
    const DispatchEntry *row = DispatchRow(p.addr);
    ASSERT_NE(row, nullptr) << std::hex << p.addr;
    EXPECT_EQ(row->fn[0], p.m0x0);
    EXPECT_EQ(row->fn[1], nullptr);
    EXPECT_EQ(row->fn[2], p.m1x0);
    EXPECT_EQ(row->fn[3], nullptr);
    EXPECT_EQ(row->inline_arg_bytes, 0);
  }
  // All ten slots have their rows now.
  EXPECT_EQ(DispatchRowsIn(0x088020, 0x08803B), 10u);
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p, v, s) p##_08_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
#define KVL_ALIAS_PAIR(a, p) p##_08_##a,
      KVL_PAIR_ROWS(KVL_ALIAS_PAIR)
#undef KVL_ALIAS_PAIR
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// An entry with both widths runs natively for either with a 16-bit index;
// with an 8-bit index (the emulation-mode M1X1 among them) its alias hands
// the call to the interpreter.
TEST_F(Range08BD9B, PairAliasRunsNativelyForItsTwoFlagStates) {
  struct Case {
    uint8_t m, xf;
    bool native;
  } cases[] = {{1, 0, true}, {0, 0, true}, {0, 1, false}, {1, 1, false}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = c.m;
    st.xf = c.xf;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x08;
    g_cpu.host_return_valid = 0;
    interp_tier_reset_hit_count();
    CallAliasUnderBound(fn_08_D5A6);
    EXPECT_EQ(interp_tier_hit_count() == 0, c.native) << "M" << +c.m << "X" << +c.xf;
    Shutdown();
  }
}

// One body serves both variants of $C433, $CEA0 and $D5A6, but the frame
// on the guest call stack names the variant entered: the name in force at
// the body's first store (D+$05, D+$09 and DB:$0300).
std::string g_name_at_store;
void NoteName(uint32_t, uint32_t) {
  if (g_name_at_store.empty()) g_name_at_store = g_native_call.g_last_recomp_func;
}
template <uint32_t kCell>
void WatchCell() {
  static const CpuStageWindow window = {kCell, 1, 0};
  cpu_set_stage_window(&window);
  cpu_set_stage_window_store_hook(NoteName);
}

TEST_F(Range08BD9B, SharedBodiesNameTheVariantEntered) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t m;
    void (*watch)();
    const char *name;
  } cases[] = {{0x08C433, fn_08_C433_M1X0, 1, WatchCell<0x0C05>, "fn_08_C433_M1X0"},
               {0x08C433, fn_08_C433_M0X0, 0, WatchCell<0x0C05>, "fn_08_C433_M0X0"},
               {0x08CEA0, bank_08_CEA0_M1X0, 1, WatchCell<0x1009>, "bank_08_CEA0_M1X0"},
               {0x08CEA0, bank_08_CEA0_M0X0, 0, WatchCell<0x1009>, "bank_08_CEA0_M0X0"},
               {0x08D5A6, fn_08_D5A6_M1X0, 1, WatchCell<0x0300>, "fn_08_D5A6_M1X0"},
               {0x08D5A6, fn_08_D5A6_M0X0, 0, WatchCell<0x0300>, "fn_08_D5A6_M0X0"}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = c.m;
    st.call_size = c.entry == 0x08C433 ? 3 : 2;  // $C433's end is an RTL
    st.d = c.entry == 0x08C433 ? kC00 : kD1000;
    st.x = 0x1800;
    st.ram[0x1800] = 0x07;  // $CEA0's stream: its end
    g_name_at_store.clear();
    RunResult r = RunNative(c.entry, c.fn, st, c.watch);
    EXPECT_EQ(r.result, 0u) << c.name;
    EXPECT_EQ(g_name_at_store, c.name);
  }
}

// $8035 stays in the title's default bounce exclusions.
TEST_F(Range08BD9B, PacedSlotIsABounceExclusionByDefault) {
  bool listed = false;
  for (uint32_t a : kInterpTargets) listed |= a == 0x088035;
  EXPECT_TRUE(listed);
}

// ---------------------------------------------------------------------------
// The command interpreter $C433 (D = $0C00; streams in low work RAM at
// $1000 with DB = 0, written at $7E:5000 on).

constexpr uint16_t kOut = 0x5000;

GuestState C433State(std::initializer_list<uint8_t> stream) {
  GuestState st = Far(kC00);  // the end command returns by RTL
  st.y = 0x1000;
  st.x = kOut;
  PutWord(st.ram, kC00 + 0x00, kOut);
  PutBytes(st.ram, 0x1000, stream);
  return st;
}

// Entered with either width the same stream gives the same end state.
TEST_F(Range08C433Chains, C433BehavesAlikeForBothWidths) {
  GuestState st = C433State({0x12, 0x23, 0x40, 0x31, 0x40, 0x03, 0x10, 0x51, 0x62, 0x05, 0x73,
                             0x17, 0xBB, 0xCC, 0x82, 0x77, 0x93, 0x00});
  st.ram[kC00 + 0x03] = 0x28;
  st.a = 0xA5C3;
  RunResult narrow = RunNative(0x08C433, fn_08_C433_M1X0, st);
  GuestState wide = st;
  wide.m = 0;
  RunResult broad = RunNative(0x08C433, fn_08_C433_M0X0, wide);
  EXPECT_EQ(narrow.result, 0u);
  EXPECT_EQ(narrow.ram, broad.ram);
  EXPECT_EQ(narrow.x, broad.x);
  EXPECT_EQ(narrow.y, broad.y);
  EXPECT_EQ(narrow.m, 1);
  EXPECT_EQ(broad.m, 1);
  // Skip 2; 3 ascending from $2840 and 1 more; the masks give $38; a new
  // row at $5040: 2 descending from $3805, 3 copied, 2 filled, 3 again.
  EXPECT_EQ(Word(narrow.ram, kOut + 4), 0x2840);
  EXPECT_EQ(Word(narrow.ram, kOut + 8), 0x2842);
  EXPECT_EQ(Word(narrow.ram, kOut + 10), 0x2843);
  EXPECT_EQ(narrow.ram[kC00 + 0x03], 0x38);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x40), 0x3805);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x42), 0x3804);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x44), 0x3817);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x48), 0x38CC);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x4A), 0x3877);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x52), 0x3877);
  EXPECT_EQ(Word(narrow.ram, kOut + 0x54), 0x0000);
  EXPECT_EQ(Word(narrow.ram, kC00 + 0x07), kOut + 0x54);
  EXPECT_EQ(narrow.x, 0);
  EXPECT_EQ(narrow.s, kStackTop);
}

// The end command: any byte $00-$0F returns at once with its nibble at
// D+$05, the entry X at D+$07, X = 0 and Y past it; the byte is read twice.
TEST_F(Range08C433Chains, C433EndCommandReturnsAtOnce) {
  for (uint8_t end : {0x00, 0x07, 0x0F}) {
    GuestState st = C433State({end});
    st.x = 0x5432;
    RunResult r = RunNative(0x08C433, fn_08_C433_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kC00 + 0x05], end & 0x0F);
    EXPECT_EQ(Word(r.ram, kC00 + 0x07), 0x5432);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0x1001);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ((uint16_t)r.a, 0x0000);  // the hidden byte cleared, A the doubled nibble 0
  }
}

// The counted handlers count the word D+$05/D+$06: D+$06 = 1 adds 256 to
// a count of 2, so $0102 words are written from $7E:5000.
TEST_F(Range08C433Chains, C433CountHighByteLengthensEveryRun) {
  struct Case {
    const char *what;
    std::vector<uint8_t> stream;
    uint16_t first, last;
  } cases[] = {{"fill", {0x82, 0x11, 0x00}, 0x1F11, 0x1F11},
               {"fill again", {0x92, 0x00}, 0x1F11, 0x1F11},
               {"descending", {0x62, 0x11, 0x00}, 0x1F11, 0x1E10},
               {"ascending", {0x22, 0x11, 0x00}, 0x1F11, 0x2012}};
  constexpr uint32_t kWords = 0x102;
  for (const Case &c : cases) {
    GuestState st = C433State({});
    for (size_t i = 0; i < c.stream.size(); ++i) st.ram[0x1000 + i] = c.stream[i];
    st.ram[kC00 + 0x06] = 1;
    st.ram[kC00 + 0x03] = 0x1F;
    st.ram[kC00 + 0x09] = 0x11;
    RunResult r = RunNative(0x08C433, fn_08_C433_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, kOut), c.first) << c.what;
    EXPECT_EQ(Word(r.ram, kOut + 2 * kWords - 2), c.last) << c.what;
    EXPECT_EQ(Word(r.ram, kOut + 2 * kWords), 0x0000) << c.what;
    EXPECT_EQ(Word(r.ram, kC00 + 0x07), (uint16_t)(kOut + 2 * kWords)) << c.what;
  }
}

// The small handlers: masks, the descending borrow, the skip's doubled
// count and the decimal row step.
TEST_F(Range08C433Chains, C433HandlerEdges) {
  struct Case {
    const char *what;
    std::vector<uint8_t> stream;
    uint8_t dec;
    uint16_t row;               // D+$00 before
    uint32_t at;                // a word to check
    uint16_t want;
    uint16_t dp07;              // D+$07 after
  } cases[] = {
      {"a bit in both masks stays set", {0x40, 0x0C, 0x04, 0x81, 0x00, 0x00}, 0, kOut, kOut, 0x2700, kOut + 2},
      {"descending from $00 borrows", {0x62, 0x00, 0x00}, 0, kOut, kOut + 2, 0x22FF, kOut + 4},
      {"skip doubles the count", {0x13, 0x81, 0x5A, 0x00}, 0, kOut, kOut + 6, 0x235A, kOut + 8},
      {"binary row step", {0x50, 0x81, 0x5A, 0x00}, 0, 0x0060, 0x00A0, 0x235A, 0x00A2},
      {"decimal row step", {0x50, 0x81, 0x5A, 0x00}, 1, 0x0060, 0x0100, 0x235A, 0x0102},
  };
  for (const Case &c : cases) {
    GuestState st = C433State({});
    for (size_t i = 0; i < c.stream.size(); ++i) st.ram[0x1000 + i] = c.stream[i];
    st.ram[kC00 + 0x03] = 0x23;
    st.dec = c.dec;
    PutWord(st.ram, kC00 + 0x00, c.row);
    RunResult r = RunNative(0x08C433, fn_08_C433_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, c.at), c.want) << c.what;
    EXPECT_EQ(Word(r.ram, kC00 + 0x07), c.dp07) << c.what;
  }
}

// A high nibble $A-$F has no handler: the interpreter goes on at the word
// read past the table ($C462's first bytes, $07A6: low work RAM in bank 08),
// after the nibble, D+$07 and Y were set.
TEST_F(Range08C433Chains, C433UnhandledCommandLeavesThroughTheInterpreter) {
  GuestState st = C433State({0xA3});
  st.x = 0x5678;
  // At $07A6: LDA #$5A, STA $1F00, RTL.
  PutBytes(st.ram, 0x07A6, {0xA9, 0x5A, 0x8D, 0x00, 0x1F, 0x6B});
  RunResult r = RunNative(0x08C433, fn_08_C433_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_GT(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x1F00], 0x5A);
  EXPECT_EQ(r.ram[kC00 + 0x05], 0x03);
  EXPECT_EQ(Word(r.ram, kC00 + 0x07), 0x5678);
  EXPECT_EQ(r.y, 0x1001);
  EXPECT_EQ(r.x, 0x0014);
  EXPECT_EQ(r.s, kStackTop);
}

// A count of 0 with D+$06 = 0 runs 65536 words: each counted handler sweeps
// bank $7E twice from X = $4000 and ends with X there again. The stream
// lies in bank $7F at $8000, and the direct page on channel 0's DMA
// registers ($4300-$430A, plain read-write bytes), so the sweep leaves the
// count of $7n alone; it covers the stack, so the deadline set by the last
// word's store (the second at $7E:3FFE) yields at the handler's exit group
// before anything reads the stack.
enum RunKind { kAscending, kDescending, kCopied, kFilled };
void DmaDirectPage() {
  cpu_write8(&g_cpu, 0x00, 0x4302, 0x34);  // D+$02/D+$03: the run word $1234
  cpu_write8(&g_cpu, 0x00, 0x4303, 0x12);
  cpu_write8(&g_cpu, 0x00, 0x4306, 0x00);  // the count's high byte
  cpu_write8(&g_cpu, 0x00, 0x4309, 0x34);  // the byte $9n fills with
  // The rest of bank $7F (the caller's code and the stream aside): the data
  // bytes that $7n copies.
  for (uint32_t i = 5; i < 0x10000; ++i)
    if (i != 0x8000 && i != 0x8001) g_ram[0x10000 + i] = (uint8_t)(i * 7 + 3);
}

TEST_F(Range08C433Chains, C433ZeroCountRuns65536Words) {
  struct Case {
    const char *what;
    uint8_t cmd, arg;  // the stream at $7F:8000 (arg 0: none)
    uint32_t exit;
    RunKind kind;
  } cases[] = {
      // $2n and $3n write through the run writer $C51A, whose group after
      // its loop ($C52E) is the first the deadline meets.
      {"$2n", 0x20, 0x34, 0x08C52E, kAscending},  {"$3n", 0x30, 0, 0x08C52E, kAscending},
      {"$6n", 0x60, 0x34, 0x08C4D2, kDescending}, {"$7n", 0x70, 0, 0x08C4B4, kCopied},
      {"$8n", 0x80, 0x34, 0x08C498, kFilled},     {"$9n", 0x90, 0, 0x08C479, kFilled},
  };
  const std::vector<uint8_t> caller = {0x22, 0x33, 0xC4, 0x08, 0xCB};  // JSL $08C433, WAI
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x4300;
    st.db = 0x7F;
    st.y = 0x8000;
    st.x = 0x4000;
    st.ram[0x18000] = c.cmd;
    st.ram[0x18001] = c.arg ? c.arg : 0x5A;
    ASSERT_EQ(RunCallerWithDeadlineAtStore(st, 0x7F0000, caller, 0x3FFE, DmaDirectPage, 2), 1u) << c.what;
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.exit) << c.what;
    EXPECT_EQ(DeadlineCellStores(), 2u) << c.what;
    EXPECT_EQ(g_cpu.X, 0x4000) << c.what;
    if (c.kind == kCopied) {
      EXPECT_EQ(g_cpu.Y, 0x8001) << c.what;  // past 65536 data bytes
    }
    // The words of the second sweep, m words on from $4000.
    uint32_t wrong = 0;
    for (uint32_t m = 0; m < 0x8000; ++m) {
      uint16_t want = 0x1234;
      if (c.kind == kAscending) want = (uint16_t)(0x1234 + 0x8000 + m);
      if (c.kind == kDescending) want = (uint16_t)(0x1234 - 0x8000 - m);
      if (c.kind == kCopied) want = (uint16_t)(0x1200 | g_ram[0x10000 + ((0x8001 + 0x8000 + m) & 0xFFFF)]);
      uint16_t at = (uint16_t)(0x4000 + 2 * m);
      wrong += (uint16_t)(g_ram[at] | g_ram[(uint16_t)(at + 1)] << 8) != want;
    }
    EXPECT_EQ(wrong, 0u) << c.what;
    Shutdown();
  }
}

// Slot $802F runs the body of $C433: both give the same end state, the
// slot three cycles (its JMP) more.
TEST_F(Range08BD9B, Slot802FRunsTheInterpreter) {
  GuestState st = C433State({0x84, 0x31, 0x00});
  RunResult via = RunNative(0x08802F, fn_08_802F_M1X0, st);
  RunResult direct = RunNative(0x08C433, fn_08_C433_M1X0, st);
  EXPECT_EQ(via.result, 0u);
  EXPECT_EQ(via.ram, direct.ram);
  EXPECT_EQ(via.x, direct.x);
  EXPECT_EQ(via.y, direct.y);
  EXPECT_EQ(via.cycles, direct.cycles + 3);
  EXPECT_EQ(Word(via.ram, kOut + 6), 0x0031);
}

// ---------------------------------------------------------------------------
// $C8C3 and slot $8038.

// The words the three streams of the image write: (address in bank $7E,
// word).
const std::vector<std::pair<uint16_t, uint16_t>> kStreamWords = {
    {0x5612, 0x2810}, {0x5614, 0x2810}, {0x5652, 0x2840},                     // stream 1
    {0x5516, 0x2801}, {0x5518, 0x2802}, {0x551A, 0x2803}, {0x5520, 0x2C80},   // stream 2
    {0x5522, 0x2C7F}, {0x5524, 0x2C10}, {0x5526, 0x2C10},                     //
    {0x6104, 0x2855}, {0x6106, 0x2855}, {0x6108, 0x2855}, {0x610A, 0x2855},   // stream 3
    {0x610C, 0x2855}, {0x610E, 0x2855}, {0x6110, 0x2855}, {0x6112, 0x2807},   //
    {0x6114, 0x2808}, {0x6116, 0x2809}, {0x6118, 0x280A}};
uint16_t StreamWord(uint16_t at, uint16_t fill) {
  for (const auto &w : kStreamWords)
    if (w.first == at) return w.second;
  return fill;
}

// Slot $8038 from a far caller with D and DB of its own: both buffers hold
// their fill word wherever the streams wrote nothing, both reach VRAM, and
// the caller's D and DB come back.
TEST_F(Range08C8C3Chains, Slot8038FillsRunsTheStreamsAndUploads) {
  GuestState st = Far(0x1234, 0x7E);
  RunResult r = RunNative(0x088038, fn_08_8038_M1X0, st, WordIncrement);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.d, 0x1234);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ((uint8_t)r.a, 0x01);
  EXPECT_EQ(r.x, 0x0800);
  EXPECT_EQ(r.y, 0x6000);
  const uint16_t *vram = g_snes->ppu->vram;
  size_t wrong = 0;
  for (uint16_t k = 0; k < 0x400; ++k) {
    uint16_t a5 = (uint16_t)(0x5000 + 2 * k), a6 = (uint16_t)(0x6000 + 2 * k);
    wrong += Word(r.ram, a5) != StreamWord(a5, 0x1CFF);
    wrong += vram[0x4C00 + k] != StreamWord(a5, 0x1CFF);
    wrong += Word(r.ram, a6) != StreamWord(a6, 0x1FFF);
    wrong += vram[0x5800 + k] != StreamWord(a6, 0x1FFF);
  }
  EXPECT_EQ(wrong, 0u);
  // The streams' direct page: stream 3's row base and run word.
  EXPECT_EQ(Word(r.ram, kC00 + 0x00), 0x6104);
  EXPECT_EQ(Word(r.ram, kC00 + 0x02), 0x280B);
}

// $C8C3 entered on its own (D and DB pushed by its caller) does not clear
// $7E:6000: what lay there outside stream 3 reaches VRAM $5800.
TEST_F(Range08C8C3Chains, C8C3KeepsTheSecondBuffer) {
  GuestState st = Far(kC00, 0x08);
  st.m = 0;
  st.push_bytes = {0x00, 0x21, 0x00};  // DB $00, D $2100
  for (uint32_t a = 0x6000; a < 0x6800; a += 2) PutWord(st.ram, a, 0xABCD);
  RunResult r = RunNative(0x08C8C3, fn_08_C8C3_M0X0, st, WordIncrement);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, 0x2100);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.s, kStackTop);
  const uint16_t *vram = g_snes->ppu->vram;
  EXPECT_EQ(vram[0x5800], 0xABCD);
  EXPECT_EQ(vram[0x5800 + 0x104 / 2], 0x2855);
  EXPECT_EQ(vram[0x5BFF], 0xABCD);
  EXPECT_EQ(vram[0x4C00], 0x1CFF);
}

// ---------------------------------------------------------------------------
// The command interpreter $CEA0 (D = $1000, DB = $08; the stream at $1800
// and the cells from $1011, in low work RAM).

GuestState CEA0State(std::initializer_list<uint8_t> stream, uint8_t high = 0x28) {
  GuestState st = PlainState();
  st.d = kD1000;
  st.db = 0x08;
  st.x = 0x1800;
  st.y = 0x1011;
  PutWord(st.ram, kD1000 + 0x05, 0x1011);
  st.ram[kD1000 + 0x08] = high;
  PutBytes(st.ram, 0x1800, stream);
  return st;
}

TEST_F(Range08C8C3Chains, CEA0Commands) {
  struct Case {
    const char *what;
    std::vector<uint8_t> stream;
    uint8_t dec;
    uint16_t line_in;                                  // D+$05 before
    std::vector<std::pair<uint16_t, uint16_t>> words;  // (offset, word) after
    uint16_t line;                                     // D+$05 after
    uint16_t y;
    uint8_t high = 0x28;                               // D+$08 before
  } cases[] = {
      {"bit 0 of the high byte set and cleared", {0xE1, 0x81, 0x05, 0xE0, 0x81, 0x06, 0x00}, 0, 0x1011,
       {{0x1011, 0x2905}, {0x1031, 0x2906}, {0x1013, 0x2806}, {0x1033, 0x2807}}, 0x1011, 0x1015},
      // $E0 clears bit 0 alone: bit 7 of the high byte stays set.
      {"bit 0 cleared under a high byte with bit 7 set", {0xE0, 0x81, 0x06, 0x00}, 0, 0x1011,
       {{0x1011, 0xA806}, {0x1031, 0xA807}}, 0x1011, 0x1013, 0xA9},
      {"a data byte $FF", {0x81, 0xFF, 0x00}, 0, 0x1011, {{0x1011, 0x28FF}, {0x1031, 0x2900}}, 0x1011, 0x1013},
      // The header byte 6 in front of the line and $20 further (their
      // neighbours are the first cell's words).
      {"$C0 after three cells", {0x83, 0x01, 0x02, 0x03, 0xC0, 0x00}, 0, 0x1011,
       {{0x1010, 0x0106}, {0x1030, 0x0206}}, 0x1051, 0x1051},
      {"$C0 with no cell", {0xC0, 0x00}, 0, 0x1011, {{0x1010, 0x0002}, {0x1030, 0x0002}}, 0x1051, 0x1051},
      {"$C1", {0xC1, 0x00}, 0, 0x1011, {{0x1010, 0x0002}, {0x1030, 0x0000}}, 0x1031, 0x1031},
      {"$23", {0x23, 0x00}, 0, 0x1011, {}, 0x1011, 0x1017},
      {"runs and lines", {0x42, 0x10, 0x61, 0x20, 0xA0, 0x00}, 0, 0x1011,
       {{0x1011, 0x2810}, {0x1031, 0x2811}, {0x1013, 0x2812}, {0x1015, 0x2820}, {0x1035, 0x2821}},
       0x1091, 0x1091},
      {"binary line step", {0xA0, 0x00}, 0, 0x1070, {}, 0x10B0, 0x10B0},
      {"decimal line step", {0xA0, 0x00}, 1, 0x1070, {}, 0x1110, 0x1110},
      {"decimal skip", {0x23, 0x00}, 1, 0x1011, {}, 0x1011, 0x1017},
  };
  for (const Case &c : cases) {
    GuestState st = CEA0State({}, c.high);
    for (size_t i = 0; i < c.stream.size(); ++i) st.ram[0x1800 + i] = c.stream[i];
    st.dec = c.dec;
    PutWord(st.ram, kD1000 + 0x05, c.line_in);
    if (c.dec) st.y = 0x1015;  // the skip adds 6 in BCD: $1021
    RunResult r = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    for (const auto &w : c.words)
      EXPECT_EQ(Word(r.ram, w.first), w.second) << c.what << " at " << std::hex << w.first;
    EXPECT_EQ(Word(r.ram, kD1000 + 0x05), c.line) << c.what;
    EXPECT_EQ(r.y, c.dec && c.stream[0] == 0x23 ? 0x1021 : c.y) << c.what;
    EXPECT_EQ(Word(r.ram, kD1000 + 0x03), 0x0001) << c.what;
    // The end command leaves X as the interpreter's dispatch set it: the
    // handler number 0.
    EXPECT_EQ(r.x, 0x0000) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
  }
}

// $23 leaves the word 6 at D+$09 and adds 3 cells to D+$0B; a stream that
// starts with its end ends at once; both widths give the same end state.
TEST_F(Range08C8C3Chains, CEA0SkipEndAndWidths) {
  {
    GuestState st = CEA0State({0x23, 0x00});
    st.ram[kD1000 + 0x0B] = 0x04;
    st.ram[kD1000 + 0x0A] = 0x77;
    RunResult r = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st);
    EXPECT_EQ(r.ram[kD1000 + 0x0B], 0x07);
    EXPECT_EQ(r.ram[kD1000 + 0x09], 0x00);  // the end command's nibble
    EXPECT_EQ(r.ram[kD1000 + 0x0A], 0x00);
  }
  {
    GuestState st = CEA0State({0x07});
    RunResult r = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st);
    EXPECT_EQ(r.ram[kD1000 + 0x09], 0x07);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x03), 0x0001);
    EXPECT_EQ(r.x, 0x0000);  // the end command's handler number
  }
  GuestState st = CEA0State({0xE1, 0x83, 0x11, 0x22, 0x33, 0x23, 0x41, 0x50, 0xC0, 0x00});
  st.a = 0x1234;
  RunResult narrow = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st);
  st.m = 0;
  RunResult broad = RunNative(0x08CEA0, bank_08_CEA0_M0X0, st);
  EXPECT_EQ(narrow.ram, broad.ram);
  EXPECT_EQ(narrow.x, broad.x);
  EXPECT_EQ(narrow.y, broad.y);
  EXPECT_EQ(narrow.a, broad.a);
}

// An odd high nibble has no handler: the interpreter goes on at the word
// read inside the table ($F: the bytes at $CEC9, $A5CE), after D+$09, D+$03
// and X were set.
TEST_F(Range08C8C3Chains, CEA0OddNibbleLeavesThroughTheInterpreter) {
  GuestState st = CEA0State({0xF4});
  // At $08:A5CE: LDA #$5A, STA $1F00, RTS.
  RunResult r = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st,
                               [] { PatchRom(0x08A5CE, {0xA9, 0x5A, 0x8D, 0x00, 0x1F, 0x60}); });
  EXPECT_EQ(r.result, 0u);
  EXPECT_GT(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x1F00], 0x5A);
  EXPECT_EQ(r.ram[kD1000 + 0x09], 0x04);
  EXPECT_EQ(Word(r.ram, kD1000 + 0x03), 0x1801);
  EXPECT_EQ(r.x, 0x000F);
  EXPECT_EQ(r.s, kStackTop);
}
// The command byte is read twice, an argument byte once: the streams here
// lie on the sound ports, $2140-$2143 answering one stream byte each, and a
// read observer counts the reads of each.
int g_port_reads[4];
uint8_t g_port_bytes[4];
int CountPortRead(uint16_t addr, uint8_t *value) {
  if (addr < 0x2140 || addr > 0x2143) return 0;
  ++g_port_reads[addr - 0x2140];
  *value = g_port_bytes[addr - 0x2140];
  return 1;
}
void ObservePorts() { RtlAddApuPortReadObserver(CountPortRead); }

TEST_F(Range08BD9B, CommandBytesAreReadTwiceFromTheBus) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint8_t bytes[4];
    int reads[4];
  } cases[] = {
      {"$C433: $40 with its masks, then the end", 0x08C433, fn_08_C433_M1X0, {0x40, 0x0F, 0x30, 0x00}, {2, 1, 1, 2}},
      {"$CEA0: $E1, $41 with its start byte, then the end", 0x08CEA0, bank_08_CEA0_M1X0,
       {0xE1, 0x41, 0x05, 0x00}, {2, 2, 1, 2}},
  };
  for (const Case &c : cases) {
    GuestState st = c.entry == 0x08C433 ? C433State({}) : CEA0State({});
    st.apu = kApuCold;  // no other port observer
    if (c.entry == 0x08C433) {
      st.y = 0x2140;  // DB $00
      st.ram[kC00 + 0x03] = 0x2F;
    } else {
      st.x = 0x2140;  // DB $08
    }
    memcpy(g_port_bytes, c.bytes, 4);
    memset(g_port_reads, 0, sizeof g_port_reads);
    RunResult r = RunNative(c.entry, c.fn, st, ObservePorts);
    RtlRemoveApuPortReadObserver(CountPortRead);
    EXPECT_EQ(r.result, 0u) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_port_reads[i], c.reads[i]) << c.what << " $214" << i;
    if (c.entry == 0x08C433) {
      EXPECT_EQ(r.ram[kC00 + 0x03], 0x30) << c.what;  // ($2F AND NOT $0F) OR $30
      EXPECT_EQ(r.y, 0x2144) << c.what;
    } else {
      EXPECT_EQ(Word(r.ram, 0x1011), 0x2905) << c.what;  // bit 0 of the high byte set
      EXPECT_EQ(r.x, 0x0000) << c.what;  // the end command's handler number
    }
  }
}


// $80 takes 256 data bytes: 256 cells, each cell's first word in place (the
// second words of the later cells land on the earlier ones' from $20 on).
TEST_F(Range08C8C3Chains, CEA0CopyOfCountZeroTakes256Bytes) {
  GuestState st = CEA0State({0x80});
  for (int i = 0; i < 256; ++i) st.ram[0x1801 + i] = (uint8_t)i;
  st.ram[0x1901] = 0x00;
  RunResult r = RunNative(0x08CEA0, bank_08_CEA0_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  for (int m = 0; m < 256; ++m) ASSERT_EQ(Word(r.ram, 0x1011 + 2 * m), 0x2800 | m) << m;
  for (int m = 256; m < 272; ++m) ASSERT_EQ(Word(r.ram, 0x1011 + 2 * m), (0x2800 | (m - 16)) + 1) << m;
  EXPECT_EQ(Word(r.ram, kD1000 + 0x0B), 0x0100);
  EXPECT_EQ(r.y, 0x1011 + 0x200);
  EXPECT_EQ(r.x, 0x0000);  // the end command's handler number
  EXPECT_EQ(r.s, kStackTop);
}

// $40 writes 65536 cells: the run writer counts the word D+$0B once per
// cell, and the deadline set by its 65536th count yields at the run
// writer's group after its loop ($CFE6), Y back at its start. The cells fill the stream's bank $7F twice
// over, so each word ends as the run's word of its offset, except the 16
// words from Y on, which the second words of the last 16 cells write last;
// the second words of the cells at the bank's top go on into the next bank
// ($80:0000-$001F, low work RAM).
TEST_F(Range08C8C3Chains, CEA0RunOfCountZeroWrites65536Cells) {
  GuestState st = CEA0State({});
  st.db = 0x7F;
  st.x = 0x8000;
  st.y = 0x2000;
  st.ram[0x18000] = 0x40;
  st.ram[0x18001] = 0x10;
  const std::vector<uint8_t> caller = {0x20, 0xA0, 0xCE, 0xCB};  // at $08:1E00: JSR $CEA0, WAI
  ASSERT_EQ(RunCallerWithDeadlineAtStore(st, 0x081E00, caller, kD1000 + 0x0B, nullptr, 0x10000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08CFE6u);
  EXPECT_EQ(DeadlineCellStores(), 0x10000u);
  EXPECT_EQ(g_cpu.Y, 0x2000);
  EXPECT_EQ(g_ram[kD1000 + 0x0B] | g_ram[kD1000 + 0x0C] << 8, 0x0000);
  uint32_t wrong = 0;
  for (uint32_t m = 0; m < 0x8000; ++m) {
    uint16_t at = (uint16_t)(0x2000 + 2 * m);
    const uint16_t want = (uint16_t)(0x2810 + 2 * m - (m < 16 ? 0x20 - 1 : 0));
    wrong += (uint16_t)(g_ram[0x10000 + at] | g_ram[0x10000 + (uint16_t)(at + 1)] << 8) != want;
  }
  EXPECT_EQ(wrong, 0u);
  // The cell at $7F:FFE0 + j has its second word at $80:0000 + j.
  for (uint16_t j = 0; j < 0x20; j += 2)
    EXPECT_EQ(g_ram[j] | g_ram[j + 1] << 8, (uint16_t)(0x2810 + (0xFFE0 + j - 0x2000) + 1)) << j;
}



// ---------------------------------------------------------------------------
// Slot $8029: the state machine at $CD15 (D = $1000). $CE78 finds the
// stream through the image's tables, by $0600 and D+$02 (both 0 here), at
// $17FF: its first byte the count, the stream from $1800; $CF79 writes the
// count's list entries from $037F on; $D030 fills one row of the buffer
// per pass, eleven words $28FF from D+$11 + $20 * pass.

// The fill passes the rows of the buffer show: rows whose last word $D030
// wrote, from the first.
uint16_t FillPasses(const uint8_t *ram) {
  uint16_t n = 0;
  while (n < 0x70 && (ram[0x1025 + 0x20 * n] | ram[0x1026 + 0x20 * n] << 8) == 0x28FF) ++n;
  return n;
}

GuestState Far8029(uint8_t request) {
  GuestState st = Far();
  st.ram[kD1000 + 0x00] = request;
  st.ram[0x17FF] = 0x00;  // the count
  st.ram[0x1800] = 0x00;  // an empty stream
  return st;
}

// The gate and the transfer flag end the call after their read; so do an
// idle request, request 4, a refresh with no rows and a pausing cycle.
TEST_F(Range08BD9B, Slot8029ReturnsAtOnce) {
  struct Case {
    const char *what;
    uint8_t gate, flag, request, count, pause;
    uint8_t request_after;
  } cases[] = {{"gate", 1, 0, 0x81, 3, 0, 0x81},          {"transfer flag", 0, 0x80, 0x81, 3, 0, 0x81},
               {"idle", 0, 0, 0x00, 3, 0, 0x00},          {"request 4", 0, 0, 0x04, 3, 0, 0x04},
               {"refresh, no rows", 0, 0, 0x80, 0, 0, 0x00}, {"pause", 0, 0, 0x01, 3, 0x05, 0x01}};
  for (const Case &c : cases) {
    GuestState st = Far8029(c.request);
    st.ram[0x005B] = c.gate;
    st.ram[0x037D] = c.flag;
    st.ram[kD1000 + 0x02] = c.count;
    st.ram[kD1000 + 0x0C] = c.pause;
    RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.d, 0x0000) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what;
    EXPECT_EQ(r.ram[kD1000], c.request_after) << c.what;
    st.ram[kD1000] = c.request_after;
    EXPECT_EQ(Changed(r, st), 0u) << c.what;
  }
}

// The paced cycle: one phase step per countdown, each with its countdown
// and list form (even: $00:1011 step $20; odd: $7E:5166 step $40); two
// entries, their byte counts from the row headers D+$10 and D+$30.
TEST_F(Range08BD9B, Slot8029PacedCycleStepsItsPhase) {
  struct Case {
    uint8_t phase, phase_after, countdown;
    bool odd;
  } cases[] = {{0, 1, 0x28, false}, {1, 2, 0x06, true},  {2, 3, 0x0C, false}, {3, 0, 0x20, true},
               {4, 5, 0x0C, false}, {5, 0, 0x20, true},  {6, 7, 0x0C, false}, {9, 0, 0x20, true}};
  for (const Case &c : cases) {
    GuestState st = Far8029(0x01);
    st.ram[kD1000 + 0x02] = 2;
    st.ram[kD1000 + 0x03] = 1;
    st.ram[kD1000 + 0x04] = c.phase;
    st.ram[kD1000 + 0x10] = 0x2C;
    st.ram[kD1000 + 0x30] = 0x2D;
    RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kD1000 + 0x04], c.phase_after) << +c.phase;
    EXPECT_EQ(r.ram[kD1000 + 0x03], c.countdown) << +c.phase;
    EXPECT_EQ(r.ram[0x037D], 0x80) << +c.phase;
    const uint16_t src = c.odd ? 0x5166 : 0x1011, step = c.odd ? 0x0040 : 0x0020;
    EXPECT_EQ(Word(r.ram, 0x0380), 0x4CB3) << +c.phase;
    EXPECT_EQ(Word(r.ram, 0x0382), src) << +c.phase;
    EXPECT_EQ(r.ram[0x0384], c.odd ? 0x7E : 0x00) << +c.phase;
    EXPECT_EQ(Word(r.ram, 0x0385), 0x002C) << +c.phase;
    EXPECT_EQ(Word(r.ram, 0x0388), 0x4CD3) << +c.phase;
    EXPECT_EQ(Word(r.ram, 0x038A), src + step) << +c.phase;
    EXPECT_EQ(Word(r.ram, 0x038D), 0x002D) << +c.phase;
    EXPECT_EQ(r.ram[0x038F], 0x7F) << +c.phase;
    EXPECT_EQ(r.s, kStackTop);
  }
  // A countdown above 1 only counts.
  GuestState st = Far8029(0x01);
  st.ram[kD1000 + 0x03] = 5;
  RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
  EXPECT_EQ(r.ram[kD1000 + 0x03], 4);
  EXPECT_EQ(r.ram[0x037D], 0x00);
}

// The pause byte: $80 resets the cycle (phase 3, countdown 1) and the next
// call steps it to phase 0 in the odd form; $81 counts on an even phase and
// only drops bit 7 on an odd one.
TEST_F(Range08BD9B, Slot8029PauseByte) {
  GuestState st = Far8029(0x01);
  st.ram[kD1000 + 0x0C] = 0x80;
  st.ram[kD1000 + 0x03] = 9;
  RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
  EXPECT_EQ(r.ram[kD1000 + 0x04], 3);
  EXPECT_EQ(r.ram[kD1000 + 0x03], 1);
  EXPECT_EQ(r.ram[kD1000 + 0x0C], 0);
  EXPECT_EQ(r.ram[0x037D], 0);
  st.ram = r.ram;
  RunResult next = RunNative(0x088029, fn_08_8029_M1X0, st);
  EXPECT_EQ(next.ram[kD1000 + 0x04], 0);
  EXPECT_EQ(next.ram[kD1000 + 0x03], 0x20);
  EXPECT_EQ(Word(next.ram, 0x0382), 0x5166);
  EXPECT_EQ(next.ram[0x037D], 0x80);
  for (uint8_t phase : {2, 3}) {
    GuestState p = Far8029(0x01);
    p.ram[kD1000 + 0x0C] = 0x81;
    p.ram[kD1000 + 0x03] = 5;
    p.ram[kD1000 + 0x04] = phase;
    RunResult q = RunNative(0x088029, fn_08_8029_M1X0, p);
    EXPECT_EQ(q.ram[kD1000 + 0x0C], phase == 2 ? 0x81 : 0x01) << +phase;
    EXPECT_EQ(q.ram[kD1000 + 0x03], phase == 2 ? 4 : 5) << +phase;
  }
}

// The refresh posts the last rows again from $00:1011 or, by bit 7 of
// $08:0001, VRAM $4CD3, in the odd form's bank and step.
TEST_F(Range08BD9B, Slot8029Refresh) {
  for (uint8_t at1 : {0x00, 0x80}) {
    GuestState st = Far8029(0x80);
    st.ram[kD1000 + 0x02] = 2;
    st.ram[kD1000 + 0x03] = 0x33;
    st.ram[kD1000 + 0x10] = 0x16;
    st.ram[kD1000 + 0x30] = 0x18;
    st.ram[0x0001] = at1;
    RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
    EXPECT_EQ(r.ram[kD1000 + 0x00], 0x00);
    EXPECT_EQ(r.ram[kD1000 + 0x03], 0x33);  // the countdown stays
    EXPECT_EQ(Word(r.ram, 0x0380), at1 ? 0x4CD3 : 0x4CB3);
    EXPECT_EQ(Word(r.ram, 0x0382), 0x5166);
    EXPECT_EQ(r.ram[0x0384], 0x7E);
    EXPECT_EQ(Word(r.ram, 0x0385), 0x0016);
    EXPECT_EQ(Word(r.ram, 0x038A), 0x5166 + 0x40);  // the odd form's step
    EXPECT_EQ(Word(r.ram, 0x038D), 0x0018);
    EXPECT_EQ(r.ram[0x0397], 0x00);  // two entries: the end byte at $0387 + 8
    EXPECT_EQ(r.ram[0x038F], 0x7F);
    EXPECT_EQ(r.ram[0x037D], 0x80);
  }
}

// Layout B: the count 2n + 2 (decimal when D is set) runs that many fill
// passes, the stream goes to $1011 and the list posts it from $00:1011,
// the first entry's byte count the line's header byte. With D set the fill
// routine's own adds are decimal too and its rows run over the direct page,
// so only the return is checked there.
TEST_F(Range08BD9B, Slot8029LayoutB) {
  struct Case {
    uint8_t request, count, dec;
    uint16_t passes;
  } cases[] = {{0x81, 3, 0, 8}, {0x83, 4, 0, 10}, {0x84, 4, 1, 16}};
  for (const Case &c : cases) {
    GuestState st = Far8029(c.request);
    st.ram[0x17FF] = c.count;
    st.dec = c.dec;
    PutBytes(st.ram, 0x1800, {0x82, 0x41, 0x42, 0xC0, 0x00});  // the line's end clears D+$0B
    RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.d, 0x0000);
    if (c.dec) continue;
    EXPECT_EQ(r.ram[kD1000 + 0x02], c.passes) << +c.request;
    EXPECT_EQ(FillPasses(r.ram.data()), c.passes) << +c.request;
    EXPECT_EQ(r.ram[0x1010], 0x04);  // the header byte: two cells
    EXPECT_EQ(r.ram[kD1000 + 0x00], c.request & 0x7F);
    EXPECT_EQ(Word(r.ram, 0x1011), 0x2941);  // the stream's cells, high byte $29
    EXPECT_EQ(Word(r.ram, 0x1031), 0x2942);
    EXPECT_EQ(Word(r.ram, 0x0380), 0x4CD3);
    EXPECT_EQ(Word(r.ram, 0x0382), 0x1011);
    EXPECT_EQ(r.ram[0x0384], 0x00);
    EXPECT_EQ(Word(r.ram, 0x0385), 0x0004);
    EXPECT_EQ(Word(r.ram, 0x038A), 0x1031);  // the even form's step $20
    EXPECT_EQ(r.ram[0x037F + 8 * c.passes], 0x7F);
    EXPECT_EQ(r.ram[0x037D], 0x80);
  }
}

// A count that doubles to 0 ($7F or $FF) starts the fill loop at 65536
// passes, each a native call of $D030: after n passes the loop count reads
// 65536 - n. (Run to the end, the rows would reach the direct page itself at
// pass 2047, whose last words land on the loop count, so a deadline stops
// the loop early.)
TEST_F(Range08BD9B, Slot8029LayoutBZeroCountRuns65536Passes) {
  const std::vector<uint8_t> caller = {0x22, 0x29, 0x80, 0x08, 0xCB};  // JSL $088029, WAI
  for (uint8_t count : {0x7F, 0xFF}) {
    GuestState st = Far8029(0x81);
    st.ram[0x17FF] = count;
    EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x7F0000, caller, kD1000 + 0x06, nullptr, 2001), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08CD52u) << +count;
    EXPECT_EQ(g_ram[kD1000 + 0x02], 0x00) << +count;
    EXPECT_EQ(g_ram[kD1000 + 0x06] | g_ram[kD1000 + 0x07] << 8, 0x10000 - 2000) << +count;
    EXPECT_EQ(FillPasses(g_ram), 0x70) << +count;  // the rows in low work RAM, all filled
    EXPECT_EQ(g_cpu.S, kStackTop - 6);
    Shutdown();
  }
}

// A deadline reached as the loop starts yields with the loop's resume
// address; the interpreter then runs the passes and returns.
TEST_F(Range08BD9B, Slot8029FillLoopYieldsAtItsResumeAddress) {
  GuestState st = Far8029(0x81);
  st.ram[0x17FF] = 0x7F;
  EXPECT_EQ(RunWithDeadlineAtStore(0x088029, st, 0x1006), 1u);  // the loop count's store
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08CD52u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(g_cpu.D, kD1000);
  EXPECT_EQ(FillPasses(g_ram), 0);  // no pass ran yet
}

// A deadline met on a back edge of the fill loop, set by the nth store of
// the loop count (its set-up, then one DEC per pass), yields at the loop's
// group $CD52 after n - 1 passes; the interpreter then runs the rest.
TEST_F(Range08BD9B, Slot8029FillLoopYieldsOnABackEdge) {
  struct Case {
    uint8_t count;
    uint32_t nth;
    uint16_t passes, left;
    bool finish;  // let the interpreter run the rest of the loop
  } cases[] = {{0x7F, 1001, 1000, 0xFC18, false}, {0x03, 4, 3, 5, true}};
  const std::vector<uint8_t> caller = {0x22, 0x29, 0x80, 0x08, 0xCB};  // JSL $088029, WAI
  for (const Case &c : cases) {
    GuestState st = Far8029(0x81);
    st.ram[0x17FF] = c.count;
    EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x7F0000, caller, kD1000 + 0x06, nullptr, c.nth), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08CD52u) << +c.count;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    if (c.passes < 0x70) {
      EXPECT_EQ(FillPasses(g_ram), c.passes) << +c.count;
    }
    EXPECT_EQ(g_ram[kD1000 + 0x06] | g_ram[kD1000 + 0x07] << 8, c.left) << +c.count;
    EXPECT_EQ(g_cpu.S, kStackTop - 6);  // the JSL's return address, DB and D
    EXPECT_EQ(g_cpu.D, kD1000);
    if (c.finish) {
      interp_bridge_run_until_quiescent(&g_cpu, 0x08CD52);
      EXPECT_EQ(FillPasses(g_ram), 8);
      EXPECT_EQ(g_ram[0x037D], 0x80);
      EXPECT_EQ(g_cpu.S, kStackTop);
      EXPECT_EQ(g_cpu.D, 0x0000);
    }
    Shutdown();
  }
}

// Layout A: the frame rows (the overlapping word stores leave $18 $A4 $2C),
// the stream at $1033 and the count 2n + 4 + the bit shifted out; no list.
TEST_F(Range08BD9B, Slot8029LayoutA) {
  struct Case {
    uint8_t count, count_after;
  } cases[] = {{5, 0x0E}, {0x80, 0x05}};
  for (const Case &c : cases) {
    GuestState st = Far8029(0x82);
    st.ram[0x17FF] = c.count;
    RunResult r = RunNative(0x088029, fn_08_8029_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kD1000 + 0x02], c.count_after) << +c.count;
    EXPECT_EQ(r.ram[kD1000 + 0x10], 0x18);  // its high byte goes under $CFE9's $2CA2
    EXPECT_EQ(Word(r.ram, kD1000 + 0x11), 0x2CA2);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x13), 0x2CA3);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x27), 0x6CA2);
    // $D013's first row at D+$30: $18, $2CA4, ten words $28FF, $6CA4.
    EXPECT_EQ(r.ram[kD1000 + 0x30], 0x18);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x31), 0x2CA4);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x33), 0x28FF);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x47), 0x6CA4);
    // After the count's rows (X = $30 + $20 * count): D+X+$20 = $18, then
    // the word at D+X+$21 over its high byte; D+X+$17 and D+X+$37. A count
    // of $80 puts them past low work RAM.
    const uint32_t x = 0x30 + 0x20 * c.count;
    if (kD1000 + x + 0x40 < 0x2000) {
      EXPECT_EQ(r.ram[kD1000 + x + 0x20], 0x18);
      EXPECT_EQ(r.ram[kD1000 + x + 0x21], 0xA4);
      EXPECT_EQ(r.ram[kD1000 + x + 0x22], 0x2C);
      EXPECT_EQ(Word(r.ram, kD1000 + x + 0x17), 0x2CA5);
      EXPECT_EQ(Word(r.ram, kD1000 + x + 0x37), 0x2CA6);
      EXPECT_EQ(Word(r.ram, kD1000 + x + 0x03), 0x28FF);  // $CFFF's rows between them
    }
    EXPECT_EQ(r.ram[kD1000 + 0x08], 0x29);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x05), 0x1033);
    EXPECT_EQ(r.ram[0x037D], 0x00);
    EXPECT_EQ(r.ram[0x037F], 0x00);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// Deadlines at the entries of the bank.

// A deadline already reached when the entry is called: the variant function
// yields before its routine runs, the guest call stack is back at its depth
// and the interpreter resumes at PB:AAAA, also for a call through the
// FastROM mirror $88, which enters the bank 08 function with PB = $88.
TEST_F(Range08BD9B, DeadlineAtEntryYieldsBeforeTheRoutineRuns) {
  for (uint32_t entry : {0x088029u, 0x888029u, 0x088020u, 0x088038u}) {
    GuestState st = Far8029(0x81);
    st.ram[0x17FF] = 3;
    FarYield y = CallFarWithDeadline(entry, st, 1);
    EXPECT_EQ(y.result, 1u) << std::hex << entry;
    EXPECT_EQ(y.bounces, 1u) << std::hex << entry;
    EXPECT_EQ(y.resume, entry) << std::hex << entry;
    EXPECT_EQ(y.depth, 0) << std::hex << entry;
    EXPECT_EQ(y.s, kStackTop - 3) << std::hex << entry;  // the JSL's return address only
    EXPECT_EQ(g_cpu.D, 0x0000) << std::hex << entry;
    EXPECT_EQ(g_cpu.PB, entry >> 16) << std::hex << entry;
    EXPECT_TRUE(OnlyTheCallTouchedRam(st)) << std::hex << entry;
    Shutdown();
  }
}

// Called through $88 the body runs with PB = $88: its yields name bank $88.
TEST_F(Range08BD9B, MirrorBankCallRunsTheBodyWithItsProgramBank) {
  for (uint8_t bank : {0x08, 0x88}) {
    GuestState st = Far8029(0x81);
    st.ram[0x17FF] = 3;
    const std::vector<uint8_t> caller = {0x22, 0x29, 0x80, bank, 0xCB};  // JSL $xx8029, WAI
    EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x7F0000, caller, kD1000 + 0x06), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), (uint32_t)bank << 16 | 0xCD52) << +bank;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    // The interpreter goes on from there to the RTL, in the same bank.
    interp_bridge_run_until_quiescent(&g_cpu, (uint32_t)bank << 16 | 0xCD52);
    EXPECT_EQ(FillPasses(g_ram), 8) << +bank;
    EXPECT_EQ(g_ram[0x037D], 0x80) << +bank;
    EXPECT_EQ(g_cpu.S, kStackTop) << +bank;
    Shutdown();
  }
}

// A plain slot charges its JMP between the slot's own deadline tests and the
// target's: a deadline that falls in that charge resumes at the target, one
// that falls before it at the slot. Nothing of the target has run.
TEST_F(Range08BD9B, DeadlineAtTheTargetsEntryResumesAtTheTarget) {
  struct Case {
    uint32_t slot, target;
  } cases[] = {{0x088020, 0x08BD9B}, {0x088023, 0x08D044}, {0x08802F, 0x08C433}};
  for (const Case &c : cases) {
    GuestState st = Far();
    uint32_t before = 0;
    uint64_t first = 0;
    for (uint64_t delta = 1; delta < 400 && !first; ++delta) {
      FarYield y = CallFarWithDeadline(c.slot, st, delta);
      if (y.resume == c.target) {
        first = delta;
        EXPECT_EQ(y.result, 1u) << std::hex << c.slot;
        EXPECT_EQ(y.bounces, 1u) << std::hex << c.slot;
        EXPECT_EQ(y.depth, 0) << std::hex << c.slot;
        EXPECT_EQ(y.s, kStackTop - 3) << std::hex << c.slot;
        EXPECT_TRUE(OnlyTheCallTouchedRam(st)) << std::hex << c.slot;
      } else {
        before = y.resume;
      }
      Shutdown();
    }
    EXPECT_GT(first, 1u) << std::hex << c.slot;
    EXPECT_EQ(before, c.slot) << std::hex << c.slot << ": the deadlines before resume at the slot";
  }
}


// ---------------------------------------------------------------------------
// Slot $8035: the paced dispatcher at $C94A, $CA78 and $CA9A.

GuestState Far8035(uint8_t delay) {
  GuestState st = Far(0x4321);
  st.ram[0x0CE4] = delay;
  return st;
}

TEST_F(Range08BD9B, Slot8035GateAndDelay) {
  struct Case {
    uint8_t gate, delay, delay_after;
  } cases[] = {{1, 1, 1}, {0, 5, 4}, {0, 0, 0xFF}};
  for (const Case &c : cases) {
    GuestState st = Far8035(c.delay);
    st.ram[0x005B] = c.gate;
    RunResult r = RunNative(0x088035, fn_08_8035_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0CE4], c.delay_after);
    st.ram[0x0CE4] = c.delay_after;
    EXPECT_EQ(Changed(r, st), 0u);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// State 0, sub-state 0: $CA9A's set-up, returning for the slot with the
// caller's D and DB.
TEST_F(Range08BD9B, Slot8035RunsTheSetUp) {
  GuestState st = Far8035(1);
  RunResult r = RunNative(0x088035, fn_08_8035_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.d, 0x4321);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.ram[0x0CE4], 8);
  EXPECT_EQ(Word(r.ram, 0x0CE2), 0x0002);
  EXPECT_EQ(Word(r.ram, 0x0CEE), 0xA773);
  EXPECT_EQ(Word(r.ram, 0x0CE8), 0xA76E);
  EXPECT_EQ(Word(r.ram, 0x0CE6), 0xA77B);
  EXPECT_EQ(Word(r.ram, 0x0CEC), 0x0078);
  EXPECT_EQ(Word(r.ram, 0x098A), 0x0078);
  EXPECT_EQ(Word(r.ram, 0x0988), 0x0080);
  EXPECT_EQ(r.ram[0x0984], 0x5C);  // the byte at $A76D
  EXPECT_EQ(r.ram[0x0040], 0x02);
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(r.ram[0x070C], 0x10);
  EXPECT_EQ(Word(r.ram, 0x0771), 0x5F3F);
  EXPECT_EQ(Word(r.ram, 0x0746), 0x0D00);
  EXPECT_EQ(r.ram[0x0745], 0x32);
  EXPECT_EQ(r.ram[0x0328], 0xA4);
  EXPECT_EQ(r.ram[0x0323], 0xF0);
  // OBSEL and VMAIN first, then channel 0 from $7F:8000 to VRAM $6000 for
  // the $0028 bytes the unpacker slot reported (stream 0 of the image's
  // table in bank $0F, which the record list at $08:A770 names).
  // $CB2A writes the source, then DAS0 from the caller's X, then starts.
  StoreList want = {{0x2101, 0x03}, {0x2115, 0x80}};
  AddWord(want, 0x4300, 0x1801);
  AddWord(want, 0x2116, 0x6000);
  AddWord(want, 0x4302, 0x8000);
  want.push_back({0x4304, 0x7F});
  AddWord(want, 0x4305, 0x0028);
  want.push_back({0x420B, 0x01});
  EXPECT_EQ(r.ram[0x18000], 0x0F);  // the stream's first byte: its bank
  StoreList got = Stores(r);
  StoreList ours;
  for (const auto &w : got)
    if (w.first == 0x2101 || w.first == 0x2115 || (w.first >= 0x2116 && w.first <= 0x2117) ||
        (w.first >= 0x4300 && w.first <= 0x4306) || w.first == 0x420B)
      ours.push_back(w);
  EXPECT_EQ(ours, want);
}

// The sub-state advances in its low byte only; an odd state leaves through
// the interpreter at the word read inside the table; states 2-6 run their
// own step tables, whose step 2 is $CC25 in each.
TEST_F(Range08BD9B, Slot8035States) {
  {
    GuestState st = Far(kC00, 0x08);
    st.push_bytes = {0x00, 0x43, 0x21};
    PutWord(st.ram, 0x0CE2, 0x00FF);
    RunResult r = RunNative(0x08CA9A, fn_08_CA9A_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, 0x0CE2), 0x0001);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.s, kStackTop);
  }
  for (uint8_t state : {2, 4, 6}) {
    GuestState st = Far8035(1);
    st.ram[0x0CE0] = state;
    st.ram[0x0CE2] = 0x02;
    RunResult r = RunNative(0x088035, fn_08_8035_M1X0, st);
    EXPECT_EQ(r.ram[0x0045], 0x8F) << +state;
    EXPECT_EQ(r.ram[0x0CE4], 0x0C) << +state;
    EXPECT_EQ(r.ram[0x0CE2], 0x04) << +state;
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.s, kStackTop);
  }
  GuestState st = Far8035(1);
  st.ram[0x0CE2] = 0x01;  // the word $89CA, read at $CA7E
  RunResult r = RunNative(0x088035, fn_08_8035_M1X0, st, [] {
    // At $08:89CA: LDA #$5A, STA $1F00, PLD, PLB, RTL.
    PatchRom(0x0889CA, {0xA9, 0x5A, 0x8D, 0x00, 0x1F, 0x2B, 0xAB, 0x6B});
  });
  EXPECT_EQ(r.result, 0u);
  EXPECT_GT(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x1F00], 0x5A);
  EXPECT_EQ(r.d, 0x4321);
  EXPECT_EQ(r.s, kStackTop);
}

// ---------------------------------------------------------------------------
// Slot $8020: $BD9B, the text refresh $BEF9, the state machine $BFBC with
// its step 0 $C23D and the screen set-up $C05A (D = $0C00, DB = $08; the
// set-up draws with D = $0600).

constexpr uint16_t k600 = 0x0600;
GuestState Sub0C00() {
  GuestState st = PlainState();
  st.d = kC00;
  st.db = 0x08;
  return st;
}

TEST_F(Range08BD9B, BD9BGateReturnsAtOnce) {
  GuestState st = Far(0x2345, 0x7E);
  st.ram[0x005B] = 0x01;
  st.ram[kC00 + 0x40] = 0x01;  // a refresh that must not run
  RunResult r = RunNative(0x088020, fn_08_8020_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Changed(r, st), 0u);
  EXPECT_EQ(r.d, 0x2345);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(r.s, kStackTop);
}

// The refresh: idle it reads D+$40 only; running it clears D+$42-D+$50
// (not D+$41), has $ABDF compose the pair list after the $14 at D+$43
// ($0605 = 0: the short list, ended at D+$52), draws it at $7E:5656 and
// posts $7E:5640 to VRAM $5B20.
TEST_F(Range08BD9B, TextRefresh) {
  {
    GuestState st = Sub0C00();
    RunResult r = RunNative(0x08BEF9, fn_08_BEF9_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Changed(r, st), 0u);
  }
  GuestState st = Sub0C00();
  st.ram[kC00 + 0x40] = 0x01;
  for (int i = 0x41; i <= 0x52; ++i) st.ram[kC00 + i] = 0x77;
  st.ram[0x0387] = 0x66;
  RunResult r = RunNative(0x08BEF9, fn_08_BEF9_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kC00 + 0x40], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x41], 0x77);
  EXPECT_EQ(r.ram[kC00 + 0x42], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x43], 0x14);
  const uint8_t list[] = {0x08, 0xBE, 0x08, 0xBF, 0x08, 0xA0, 0x02, 0x10,
                          0x08, 0xB9, 0x08, 0xBA, 0x08, 0xBB, 0x00};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(r.ram[kC00 + 0x44 + i], list[i]) << i;
  EXPECT_EQ(r.ram[0x0677], 0x20);
  EXPECT_EQ(Word(r.ram, 0x5656), 0x2064);  // $14 drawn with attribute $20
  EXPECT_EQ(Word(r.ram, 0x5658), 0x238E);  // $08 $BE: $BE of the second set
  EXPECT_EQ(r.ram[0x037F], 0x80);
  EXPECT_EQ(Word(r.ram, 0x0380), 0x5B20);
  EXPECT_EQ(Word(r.ram, 0x0382), 0x5640);
  EXPECT_EQ(r.ram[0x0384], 0x7E);
  EXPECT_EQ(Word(r.ram, 0x0385), 0x0080);
  EXPECT_EQ(r.ram[0x0387], 0x66);
  EXPECT_EQ(r.ram[0x037D], 0x80);
  EXPECT_EQ(r.d, kC00);
  EXPECT_EQ(r.x, 0x0080);
  EXPECT_EQ(r.s, kStackTop);
}

// A deadline set by the store of $14 at D+$43 (the cell's second store,
// after the clear's) stops the refresh before $ABDF composes its list: the
// whole cleared run D+$42-D+$50 shows, D+$41 and D+$51 as they were.
TEST_F(Range08BD9B, TextRefreshClearsItsBufferBeforeTheList) {
  GuestState st = Far();
  st.ram[kC00 + 0x40] = 0x01;
  for (int i = 0x41; i <= 0x52; ++i) st.ram[kC00 + i] = 0x77;
  ASSERT_EQ(RunWithDeadlineAtStore(0x088020, st, kC00 + 0x43, 2), 1u);
  EXPECT_EQ(g_ram[kC00 + 0x41], 0x77);
  for (int i = 0x42; i <= 0x50; ++i) EXPECT_EQ(g_ram[kC00 + i], i == 0x43 ? 0x14 : 0x00) << std::hex << i;
  EXPECT_EQ(g_ram[kC00 + 0x51], 0x77);
}

// Idle: only D+$10 is read and A is 0 in both bytes.
TEST_F(Range08BD9B, StateMachineIdle) {
  GuestState st = Sub0C00();
  st.a = 0xBEEF;
  RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.a, 0x0000);
  EXPECT_EQ(Changed(r, st), 0u);
}

// The steps of D+$11: step 0 waits for D+$20, then draws and posts; the
// steps 2, 14 and 16 move on once their condition holds (the count D+$13
// runs out, a pending flag, $0049 clear), the last one makes it idle.
TEST_F(Range08BD9B, StateMachineSteps) {
  {
    GuestState st = Sub0C00();
    st.ram[kC00 + 0x10] = 0x01;
    st.ram[kC00 + 0x20] = 0x82;
    RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
    EXPECT_EQ(Changed(r, st), 0u);
  }
  {
    GuestState st = Sub0C00();
    st.ram[kC00 + 0x10] = 0x01;
    RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, kC00 + 0x11), 0x0002);
    EXPECT_EQ(r.ram[kC00 + 0x13], 0x40);
    EXPECT_EQ(r.ram[0x0677], 0x38);
    EXPECT_EQ(r.ram[0x0679], 0x3C);
    EXPECT_EQ(Word(r.ram, 0x6150), 0x3861);  // the text at $A609
    EXPECT_EQ(Word(r.ram, 0x6190), 0x3C71);
    EXPECT_EQ(Word(r.ram, 0x0380), 0x50A0);
    EXPECT_EQ(Word(r.ram, 0x0382), 0x6140);
    EXPECT_EQ(r.ram[0x037D], 0x80);
    EXPECT_EQ(r.d, kC00);
    EXPECT_EQ(r.s, kStackTop);
  }
  for (uint8_t step : {0x02, 0x0E, 0x10}) {
    GuestState st = Sub0C00();
    st.ram[kC00 + 0x10] = 0x01;
    st.ram[kC00 + 0x11] = step;
    st.ram[kC00 + 0x13] = 0x01;
    st.ram[0x0095] = 0x80;
    RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
    EXPECT_EQ(r.ram[kC00 + 0x11], step + 2) << +step;
  }
  GuestState st = Sub0C00();
  st.ram[kC00 + 0x10] = 0x01;
  st.ram[kC00 + 0x11] = 0x12;
  RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0x10], 0x00);
}

// The start: registers, the three maps, the string at $0C20 from $0618-
// $061F, then the set-up of $C05A, which leaves step 0 waiting on D+$20.
GuestState Start(uint8_t request, std::initializer_list<uint8_t> source, uint8_t sel = 0) {
  GuestState st = Sub0C00();
  st.ram[kC00 + 0x10] = request;
  PutBytes(st.ram, 0x0618, source);
  st.ram[k600 + 0x01] = sel;
  return st;
}

TEST_F(Range08BD9B, StateMachineStart) {
  for (uint8_t request : {0x80, 0x81}) {
    GuestState st = Start(request, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});
    RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kC00 + 0x10], request & 0x7F);
    EXPECT_EQ(Word(r.ram, kC00 + 0x11), 0x0000);
    EXPECT_EQ(r.ram[kC00 + 0x20], 0x82);
    EXPECT_EQ(r.d, kC00);
    EXPECT_EQ(r.s, kStackTop);
    // The maps: $282F, $222F and the block pattern from tile $0C00.
    EXPECT_EQ(Word(r.ram, 0x6000), 0x282F);
    EXPECT_EQ(Word(r.ram, 0x5FFE), 0x222F);
    EXPECT_EQ(Word(r.ram, 0x6800), 0x0C00);
    EXPECT_EQ(Word(r.ram, 0x0762), 0x4362);
    EXPECT_EQ(Word(r.ram, 0x0760), 0x1313);
    EXPECT_EQ(Word(r.ram, 0x0764), 0x0211);
    // The string from the third byte on (the set-up reuses its first two).
    for (int i = 2; i < 8; ++i) EXPECT_EQ(r.ram[0x0C20 + i], 0x43 + i - 2 + 0x10) << i;
    // The screen texts run on the direct page $0600: the last text's
    // attribute bytes stay there.
    EXPECT_EQ(r.ram[0x0677], 0x30);
    EXPECT_EQ(r.ram[0x0679], 0x34);
  }
  // The window and BG3 registers, in order, before the set-up's transfers.
  GuestState st = Start(0x80, {0, 0, 0, 0, 0, 0, 0, 0});
  RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st);
  StoreList got = Stores(r);
  StoreList first(got.begin(), got.begin() + 8);
  StoreList want = {{0x2109, 0x59}, {0x2123, 0xEA}, {0x2124, 0x00}, {0x2125, 0xAA},
                    {0x212A, 0x04}, {0x212B, 0x09}, {0x2128, 0x00}, {0x2129, 0xFF}};
  EXPECT_EQ(first, want);
}

// Deadlines inside the start show what later steps overwrite: after the
// register and word stores (the one to DB:$0762 sets the deadline) the
// cleared run D+$12-D+$20 before the string lands on D+$20; and at the first
// store to $7E:6800 that cell gets the block pattern's first tile $0C00,
// the first fill having stopped at $67FF.
TEST_F(Range08BD9B, StateMachineStartSeenAtDeadlines) {
  GuestState st = Far();
  st.ram[kC00 + 0x10] = 0x80;
  for (int i = 0x11; i <= 0x21; ++i) st.ram[kC00 + i] = 0x77;
  ASSERT_EQ(RunWithDeadlineAtStore(0x088020, st, 0x0762), 1u);
  EXPECT_EQ(g_ram[kC00 + 0x10], 0x00);
  EXPECT_EQ(g_ram[kC00 + 0x11], 0x77);
  for (int i = 0x12; i <= 0x20; ++i) EXPECT_EQ(g_ram[kC00 + i], 0x00) << std::hex << i;
  EXPECT_EQ(g_ram[kC00 + 0x21], 0x77);
  Shutdown();

  ASSERT_EQ(RunWithDeadlineAtStore(0x088020, st, 0x6800), 1u);
  EXPECT_EQ(g_ram[0x67FE] | g_ram[0x67FF] << 8, 0x282F);
  EXPECT_EQ(g_ram[0x6800] | g_ram[0x6801] << 8, 0x0C00);
}

TEST_F(Range08BD9B, StateMachineString) {
  struct Case {
    const char *what;
    std::vector<uint8_t> source;
    uint8_t dec;
    std::vector<uint8_t> from2;  // the string from its third byte, with its end
  } cases[] = {
      // Bytes 8 and 9 ($0C28) are the scratch word of $C2A1, which the
      // set-up calls with D = $0C00: (2 * $0601) & $FF = 0.
      {"$F0 gives $08 $D1", {0x00, 0x00, 0xF0, 0x01, 0x02, 0x03, 0x04, 0x05}, 0,
       {0x08, 0xD1, 0x11, 0x12, 0x13, 0x14, 0x00, 0x00}},
      {"eight $F0 give 16 bytes", {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, 0,
       {0x08, 0xD1, 0x08, 0xD1, 0x08, 0xD1, 0x00, 0x00, 0x08, 0xD1, 0x08, 0xD1, 0x08, 0xD1}},
      {"$F5 wraps", {0x00, 0x00, 0xF5, 0x95, 0x00, 0x00, 0x00, 0x00}, 0, {0x05, 0xA5, 0x10}},
      {"decimal $95", {0x00, 0x00, 0x95, 0x25, 0x00, 0x00, 0x00, 0x00}, 1, {0x05, 0x35, 0x10}},
  };
  for (const Case &c : cases) {
    GuestState st = Start(0x80, {});
    for (size_t i = 0; i < c.source.size(); ++i) st.ram[0x0618 + i] = c.source[i];
    st.dec = c.dec;
    RunResult r = RunNative(0x08BFBC, fn_08_BFBC_M1X0, st, c.dec ? EmptySpriteList : nullptr);
    EXPECT_EQ(r.result, 0u) << c.what;
    for (size_t i = 0; i < c.from2.size(); ++i)
      EXPECT_EQ(r.ram[0x0C22 + i], c.from2[i]) << c.what << " byte " << i + 2;
  }
}

// $C05A entered with D = $0600 and the word $0C00 on the stack: the texts'
// positions by D+$01, the stream, the transfers and the end state.
GuestState SetUpState(uint8_t sel, uint8_t dp605 = 0) {
  GuestState st = PlainState();
  st.d = k600;
  st.db = 0x08;
  st.push_bytes = {0x0C, 0x00};
  st.ram[k600 + 0x01] = sel;
  st.ram[k600 + 0x05] = dp605;
  PutBytes(st.ram, 0x0C20, {0x41, 0x42, 0x00});
  PutWord(st.ram, kC00 + 0x00, 0x1111);
  st.ram[kC00 + 0x03] = 0x33;
  st.ram[kC00 + 0x05] = 0x55;
  return st;
}

TEST_F(Range08BD9B, ScreenSetUpPlacesTheTexts) {
  struct Case {
    uint8_t sel;
    uint16_t third, fourth, fifth, sixth;
    uint16_t third_word, sixth_word, seventh_at, eighth_at;
  } cases[] = {{0x00, 0x5B42, 0x5D8C, 0x5B66, 0x608C, 0x24C5, 0x3051, 0x6092, 0x6098},
               {0x01, 0x5B40, 0x5D8A, 0x5B64, 0x608A, 0x24C6, 0x3053, 0x6090, 0x6096},
               {0x81, 0x5B40, 0x5D8A, 0x5B64, 0x608A, 0x24C6, 0x3053, 0x6090, 0x6096},
               {0x02, 0x5B40, 0x5D8A, 0x5B64, 0x608C, 0x24C8, 0x3051, 0x6092, 0x6098}};
  for (const Case &c : cases) {
    GuestState st = SetUpState(c.sel);
    RunResult r = RunNative(0x08C05A, fn_08_C05A_M1X0, st);
    EXPECT_EQ(r.result, 0u) << +c.sel;
    EXPECT_EQ(r.s, kStackTop) << +c.sel;
    EXPECT_EQ(Word(r.ram, 0x520A), 0x20C1) << +c.sel;  // text 1 at $520A
    EXPECT_EQ(Word(r.ram, 0x5212), 0x20C1) << +c.sel;  // text 2, four bytes on
    EXPECT_EQ(Word(r.ram, c.third), c.third_word) << +c.sel;
    EXPECT_EQ(Word(r.ram, c.fourth), 0x24C3) << +c.sel;
    // The fifth text is the record list of $C35F at $0C60, whose first
    // byte is [$0625] + $10 = $10; its four $0A and the last record's $09
    // move the line start on by 4 * $80 + $40.
    EXPECT_EQ(Word(r.ram, c.fifth), 0x2460) << +c.sel;
    EXPECT_EQ(Word(r.ram, k600 + 0x72), c.fifth + 0x240) << +c.sel;
    EXPECT_EQ(Word(r.ram, c.sixth), c.sixth_word) << +c.sel;
    EXPECT_EQ(Word(r.ram, c.seventh_at), 0x3055) << +c.sel;
    EXPECT_EQ(Word(r.ram, c.eighth_at), 0x3056) << +c.sel;
    EXPECT_EQ(r.ram[k600 + 0x77], 0x30) << +c.sel;
    EXPECT_EQ(r.ram[k600 + 0x79], 0x34) << +c.sel;
    EXPECT_EQ(r.ram[0x0C21], 0x00) << +c.sel;  // 2 * D+$01, then $82 over its low byte
  }
}

TEST_F(Range08BD9B, ScreenSetUpStreamAndEnd) {
  struct Case {
    uint8_t sel, dp605;
    bool stream;
    uint8_t high;
  } cases[] = {{0x02, 0, true, 0x24}, {0x03, 0, true, 0x28}, {0x00, 1, false, 0x33}};
  for (const Case &c : cases) {
    GuestState st = SetUpState(c.sel, c.dp605);
    st.ram[0x070F] = 0x40;
    RunResult r = RunNative(0x08C05A, fn_08_C05A_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kC00 + 0x03], c.high) << +c.sel;
    EXPECT_EQ(Word(r.ram, kC00 + 0x00), c.stream ? 0x63CC : 0x1111) << +c.sel;
    EXPECT_EQ(r.ram[kC00 + 0x05], c.stream ? 0x00 : 0x55) << +c.sel;
    EXPECT_EQ(Word(r.ram, 0x638C), c.stream ? (uint16_t)(c.high << 8 | 0x20) : 0) << +c.sel;
    EXPECT_EQ(Word(r.ram, 0x63CC), c.stream ? (uint16_t)(c.high << 8 | 0x30) : 0) << +c.sel;
    EXPECT_EQ(r.ram[0x0712], c.stream ? 0xFF : 0x00) << +c.sel;
    EXPECT_EQ(r.ram[0x070F], c.stream ? 0x41 : 0x40) << +c.sel;
    // The end, the same either way.
    EXPECT_EQ(r.d, kC00);
    EXPECT_EQ((uint8_t)r.a, 0x02);
    EXPECT_EQ(r.x, 0x0000);
    EXPECT_EQ(r.y, 0x2601);
    const std::vector<uint8_t> hdma = {0x3F, 0x00, 0xFF, 0x01, 0xFF, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(r.ram.begin() + 0x0D00, r.ram.begin() + 0x0D07), hdma);
    EXPECT_EQ(Word(r.ram, 0x0744), 0x2601);
    EXPECT_EQ(Word(r.ram, 0x0746), 0x0D00);
    EXPECT_EQ(Word(r.ram, 0x0748), 0x0000);
    EXPECT_EQ(r.ram[0x070C] & 0x10, 0x10);
    EXPECT_EQ(r.ram[kC00 + 0x20], 0x82);
    EXPECT_EQ(Word(r.ram, kC00 + 0x11), 0x0000);
    EXPECT_EQ(Word(r.ram, kC00 + 0x7C), 0x0080);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    // $0049 is a cell the harness's frame responder answers.
    const std::vector<std::pair<uint32_t, uint8_t>> answered = {{0x49, 0x81}};
    EXPECT_EQ(ResponderLog(), answered);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    StoreList want;
    AddWord(want, 0x4300, 0x1801);
    AddWord(want, 0x4302, 0x6000);
    AddWord(want, 0x2116, 0x5000);
    want.push_back({0x4304, 0x7E});
    AddWord(want, 0x4305, 0x1000);
    want.push_back({0x420B, 0x01});
    AddWord(want, 0x4302, 0x5000);
    AddWord(want, 0x2116, 0x5800);
    AddWord(want, 0x4305, 0x1000);
    want.push_back({0x420B, 0x01});
    EXPECT_EQ(Stores(r), want);
  }
}

// The sixth text's look-up: a first byte with bit 7 set is not drawn and
// moves the text one tile word left; D+$75 is the index's high byte ($59:
// $A73C + $5900 wraps to DB:$003C, in work RAM); with the decimal flag both
// table sums are decimal ($A4FB + 0 gives $0561 and $A73C + 0 gives $0742,
// in work RAM too). The texts there use characters that draw alike in
// either mode.
TEST_F(Range08BD9B, ScreenSetUpTextLookUps) {
  struct Case {
    const char *what;
    uint8_t sel, dp75, dec;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> pokes;
    uint16_t third, third_word;  // text 3's position and first word
    uint16_t sixth;              // text 6's position
    std::vector<uint16_t> sixth_words;
  } cases[] = {
      {"bit 7 clear", 0x00, 0x00, 0, {}, 0x5B42, 0x24C5, 0x608C, {0x3051, 0x3052}},
      {"bit 7 set", 0x01, 0x00, 0, {}, 0x5B40, 0x24C6, 0x608A, {0x3053, 0x3054}},
      {"D+$75 = $59", 0x00, 0x59, 0, {{0x003C, {0x00, 0x1E}}, {0x1E00, {0xD0, 0x58, 0x59, 0x00}}}, 0x5B42, 0x24C5,
       0x608A, {0x3058, 0x3059}},
      {"decimal sums", 0x00, 0x00, 1,
       {{0x0561, {0x10, 0x1E}}, {0x1E10, {0x15, 0x00}}, {0x0742, {0x20, 0x1E}}, {0x1E20, {0x58, 0x00}}}, 0x5B42,
       0x2465, 0x608C, {0x3058}},
  };
  for (const Case &c : cases) {
    GuestState st = SetUpState(c.sel);
    st.ram[k600 + 0x75] = c.dp75;
    st.dec = c.dec;
    for (const auto &p : c.pokes)
      for (size_t i = 0; i < p.second.size(); ++i) st.ram[p.first + i] = p.second[i];
    RunResult r = RunNative(0x08C05A, fn_08_C05A_M1X0, st, c.dec ? EmptySpriteList : nullptr);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r.ram, c.third), c.third_word) << c.what;
    EXPECT_EQ(Word(r.ram, c.sixth - 2), 0x0000) << c.what << ": nothing in front of text 6";
    for (size_t i = 0; i < c.sixth_words.size(); ++i)
      EXPECT_EQ(Word(r.ram, c.sixth + 2 * i), c.sixth_words[i]) << c.what << " word " << i;
    // Text 7 one tile word past text 6's end; no word of the row is $30D0.
    const uint16_t seventh = (uint16_t)(c.sixth + 2 * c.sixth_words.size() + 2);
    EXPECT_EQ(Word(r.ram, seventh), 0x3055) << c.what;
    for (uint16_t at = 0x6080; at < 0x60A0; at += 2) EXPECT_NE(Word(r.ram, at), 0x30D0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

// The shared bodies: $D5A6 entered with 16-bit A behaves as with 8-bit A;
// the text writer $D80A has a body per width, and slot $802C runs the
// 8-bit one.
TEST_F(Range08BD9B, SharedAndSeparateBodiesOfTheFirstHalf) {
  GuestState st = PlainState();
  st.ram[0x0C80] = 0x05;
  RunResult narrow = RunNative(0x08D5A6, fn_08_D5A6_M1X0, st);
  st.m = 0;
  RunResult broad = RunNative(0x08D5A6, fn_08_D5A6_M0X0, st);
  EXPECT_EQ(narrow.ram, broad.ram);
  EXPECT_EQ(narrow.a, broad.a);
  EXPECT_EQ(narrow.m, 0);
  GuestState t = Far(k600, 0x08);
  t.y = 0xA5FC;
  t.x = 0x5000;
  RunResult via = RunNative(0x08802C, bank_08_802C_M1X0, t);
  RunResult direct = RunNative(0x08D80A, fn_08_D80A_M1X0, t);
  EXPECT_EQ(via.ram, direct.ram);
  EXPECT_EQ(via.cycles, direct.cycles + 3);
  EXPECT_EQ(Word(via.ram, 0x5000), 0x00C1);
  t.m = 0;
  RunResult wide = RunNative(0x08D80A, fn_08_D80A_M0X0, t);
  EXPECT_EQ(wide.ram, direct.ram);
  EXPECT_NE(DispatchRow(0x08D80A)->fn[0], DispatchRow(0x08D80A)->fn[2]);
}

// ---------------------------------------------------------------------------
// Aliases have no caller to hand a nonzero result to.

// A routine that pushed DB and D and jumped into $C8C3 without handing its
// frame over: $C8C3's RTL is that routine's return, one frame up, so the
// variant returns the skip count 1.
void C8C3AliasGetsASkip() {
  GuestState st = Far(kC00, 0x08);
  st.m = 0;
  st.push_bytes = {0x00, 0x21, 0x00};  // DB $00, D $2100
  BootNative();
  EnterState(st);
  const uint16_t s = g_cpu.S;
  g_cpu.S = (uint16_t)(s + 3);  // where the pushing routine was entered
  RecompStackPush("fn_08_pushing_caller");
  g_cpu.S = s;
  g_cpu.PB = 0x08;
  CallAliasUnderBound(fn_08_C8C3);
}

// Inside the bounce that runs slot $8029 for interpreted code, the store of
// the loop count calls the alias of $C433 (16-bit A: its M0X0 variant) with
// the deadline reached: the variant yields at its entry.
void AliasAtTheDeadline(uint32_t) {
  interp_bridge_set_master_deadline(g_cpu.master_clock);
  CallAliasUnderBound(fn_08_C433);
}
void C433AliasGetsAYield() {
  GuestState st = Far8029(0x81);
  st.ram[0x17FF] = 3;
  BootNative();
  EnterState(st);
  const uint8_t caller[] = {0x22, 0x29, 0x80, 0x08, 0xCB};  // JSL $088029, WAI
  memcpy(g_ram + 0x10000, caller, sizeof caller);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  WatchStores(kD1000 + 0x06, 1, AliasAtTheDeadline);
  interp_bridge_run_until_quiescent(&g_cpu, 0x7F0000);
}

TEST(Range08BD9BDeath, AliasAbortsOnASkipOrAYield) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(C8C3AliasGetsASkip(),
               "\\[recomp\\] non-local-return SKIP_1 leaked past void alias fn_08_C8C3\n");
  EXPECT_DEATH(C433AliasGetsAYield(),
               "\\[recomp\\] non-local-return SKIP_1073741824 leaked past void alias fn_08_C433\n");
}


// The screen-text routine $C05A on its first case: its two tile-map uploads
// in the order it programs them.
TEST(Range08BD9BWrites, TileMapUploadsOfTheScreenTexts) {
  CheckFirstCaseStores({
      {0x08C05A, "M1X0",
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x08;
         w->Word(0x4300, 0x1801);
         w->Word(0x4302, 0x6000);
         w->Word(0x2116, 0x5000);
         w->Byte(0x4304, 0x7E);
         w->Word(0x4305, 0x1000);
         w->Byte(0x420B, 0x01);
         w->Word(0x4302, 0x5000);
         w->Word(0x2116, 0x5800);
         w->Word(0x4305, 0x1000);
         w->Byte(0x420B, 0x01);
       }},
  });
}

// The new-row command $5n clears the carry before its add: entered with the
// carry set it still moves the row base by exactly $40, then the end byte
// returns.
TEST(Range08C433, NewRowAddsFortyWithTheCarrySet) {
  for (uint8_t carry : {0, 1}) {
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x0C00;
    st.y = 0x1800;  // the end byte $00 there
    st.c = carry;
    PutWord(&st, 0x0C00, 0x5012);
    RunResult r = RunNative(0x08C4D7, fn_08_C4D7_M1X0, st);
    ASSERT_EQ(r.result, 0u) << +carry;
    EXPECT_EQ(Word(r, 0x0C00), 0x5052) << +carry;
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_08BD9B

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

#undef KVL_PAIR_ROWS

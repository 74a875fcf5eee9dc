// The generated routines of bank 08 behind the slots $8020, $8029, $802F,
// $8035 and $8038 on the reconstructed image: the command interpreters
// $C433 and $CEA0 with their handlers, the stream routine $C8C3, the state
// machine at $CD15, the paced dispatcher at $C94A with $CA78 and $CA9A, and
// $BD9B with the text refresh $BEF9, the state machine $BFBC, its step 0
// $C23D and the screen set-up $C05A, run natively. Their callees in the
// bank's first half are the image's stand-ins.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness.h"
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

namespace gamecode {
namespace {

class Range08BD9B : public ::testing::Test {
 protected:
  void TearDown() override { Shutdown(); }
};

void PutWord(std::vector<uint8_t> &ram, uint32_t off, uint16_t w) {
  ram[off] = (uint8_t)w;
  ram[off + 1] = (uint8_t)(w >> 8);
}
void PutBytes(std::vector<uint8_t> &ram, uint32_t off, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) ram[off++] = b;
}
uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) {
  return (uint16_t)(ram[off] | ram[off + 1] << 8);
}
using StoreList = std::vector<std::pair<uint16_t, uint8_t>>;
StoreList Stores(const RunResult &r) {
  StoreList out;
  for (const RegWrite &w : r.writes) out.push_back({w.addr, w.value});
  return out;
}
void AddWord(StoreList &l, uint16_t reg, uint16_t w) {
  l.push_back({reg, (uint8_t)w});
  l.push_back({(uint16_t)(reg + 1), (uint8_t)(w >> 8)});
}
// How many work-RAM bytes differ between a run's end and its start.
size_t Changed(const RunResult &r, const GuestState &st, uint32_t below = 0x1F00) {
  size_t n = 0;
  for (uint32_t i = 0; i < below; ++i) n += r.ram[i] != st.ram[i];
  return n;
}

// Replaces bytes of the image in the machine's copy (an address the
// interpreter continues at); the next boot puts the image back.
void PatchRom(uint32_t addr24, std::initializer_list<uint8_t> bytes) {
  uint16_t a = (uint16_t)addr24;
  for (uint8_t b : bytes) {
    uint8_t *p = cart_getRomPtr(g_snes->cart, (uint8_t)(addr24 >> 16), a++);
    ASSERT_NE(p, nullptr);
    *p = b;
  }
}
// Runs fn natively after patching the image (BootNative then the patch,
// which RunNative's own boot would undo, so the run goes by hand).
RunResult RunNativePatched(uint32_t entry24, RecompFn fn, const GuestState &st, uint32_t at24,
                           std::initializer_list<uint8_t> bytes) {
  BootNative();
  PatchRom(at24, bytes);
  EnterState(st);
  g_cpu.PB = (uint8_t)(entry24 >> 16);
  RunResult r;
  r.result = fn(&g_cpu);
  r.ram.assign(g_ram, g_ram + sizeof(g_ram));
  r.s = g_cpu.S;
  r.d = g_cpu.D;
  r.db = g_cpu.DB;
  r.x = g_cpu.X;
  r.y = g_cpu.Y;
  return r;
}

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

// $8035 stays in the title's default bounce exclusions.
TEST_F(Range08BD9B, PacedSlotIsABounceExclusionByDefault) {
  bool listed = false;
  for (uint32_t a : kInterpTargets) listed |= a == 0x088035;
  EXPECT_TRUE(listed);
}

// ---------------------------------------------------------------------------
// The command interpreter $C433 (D = $0C00; streams in low work RAM at
// $1000 with DB = 0, written at $7E:5000 on).

constexpr uint16_t kC00 = 0x0C00;
constexpr uint16_t kOut = 0x5000;

GuestState C433State(std::initializer_list<uint8_t> stream) {
  GuestState st = PlainState();
  st.call_size = 3;  // the end command returns by RTL
  st.d = kC00;
  st.y = 0x1000;
  st.x = kOut;
  PutWord(st.ram, kC00 + 0x00, kOut);
  PutBytes(st.ram, 0x1000, stream);
  return st;
}

// Entered with either width the same stream gives the same end state.
TEST_F(Range08BD9B, C433BehavesAlikeForBothWidths) {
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
TEST_F(Range08BD9B, C433EndCommandReturnsAtOnce) {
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
TEST_F(Range08BD9B, C433CountHighByteLengthensEveryRun) {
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
TEST_F(Range08BD9B, C433HandlerEdges) {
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
TEST_F(Range08BD9B, C433UnhandledCommandLeavesThroughTheInterpreter) {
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

}  // namespace
}  // namespace gamecode

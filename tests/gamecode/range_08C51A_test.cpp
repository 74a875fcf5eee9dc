// The generated routines of bank 08 from $C51A to $C8AA on the reconstructed
// image: the run writer $C51A, the small script commands, the per-call
// updaters $C55B, $C694 and $C6EB with the record writers $C6C1/$C6C6, and
// the mode dispatcher $C728 with its start routines, step dispatchers and
// steps, run natively with D = $0C00 and DB = $08 as $C533 sets them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

// Entry and prefix of every row of the range (M1X0 only, slot 2).
#define KVL_RANGE_ROWS(X)                                                                          \
  X(C51A, fn) X(C553, fn) X(C55B, fn) X(C5D0, fn) X(C5DC, fn) X(C605, fn) X(C691, fn) X(C694, fn)   \
  X(C6C1, fn) X(C6C6, fn) X(C6EB, fn) X(C728, fn) X(C747, fn) X(C79D, bank) X(C79E, fn) X(C7AB, fn) \
  X(C7BE, fn) X(C7CB, fn) X(C7DD, fn) X(C7F4, fn) X(C7FF, fn) X(C83F, fn) X(C85C, fn) X(C86E, fn)

// The second column of the list becomes the name's prefix, so C79D is declared under bank_ and the
// others under fn_. The list is expanded again as table rows in the first test, so an entry added
// to it gets both a declaration and a row check.
#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 08, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08C51A {
namespace {

using namespace bank08;

// The direct page D of these runs. D+$nn is written as kC00 + 0xnn throughout, so this has to
// match the D that the routines are entered with.
constexpr uint16_t kC00 = 0x0C00;

class Range08C51A : public ShutdownAfterEach {};

// Searches the log for a write of this value to $49. One match is enough; its position and the
// number of matches play no part.
bool Stored49(uint8_t value) {
  for (const auto &w : ResponderLog())
    if (w.first == 0x49 && w.second == value) return true;
  return false;
}

TEST_F(Range08C51A, EveryEntryHasItsRowAndAlias) {
  // Token pasting turns the pair (C51A, fn) into {0x08C51A, 2, fn_08_C51A_M1X0, fn_08_C51A}: full
  // address, slot, the function with its mode suffix, and the alias without it.
  ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x08##a, 2, p##_08_##a##_M1X0, p##_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// The mode dispatcher and its start routines.

TEST_F(Range08C51A, ModeDispatcherRunsTheStartOrTheRunningMode) {
  struct Case {
    const char *what;
    // Bit 7 of the mode byte is the start request and is gone after the call, while the low bits
    // stay: $84 leaves $04 and $8A leaves $0A, even where no start routine runs.
    uint8_t mode, mode_after;
    // This is the value expected after the call, and it also picks the seed: $0004 means the step
    // was entered as 2 and advanced by 2.
    uint16_t step;  // D+$13 as a word
    // $55 is the seed, so it means untouched. The two starts are mirror images here: mode 4 leaves
    // $00 and $82, mode 2 leaves $82 and $00.
    uint8_t dp20, dp60;  // D+$20 and D+$60 afterwards
    bool interpreted;
  } cases[] = {
      {"$84 starts mode 4", 0x84, 0x04, 0x0000, 0x00, 0x82, false},
      {"$82 starts mode 2", 0x82, 0x02, 0x0000, 0x82, 0x00, false},
      {"$80 runs the word $0000", 0x80, 0x00, 0x0000, 0x55, 0x55, true},
      {"$00 returns", 0x00, 0x00, 0x0000, 0x55, 0x55, false},
      {"$86 returns", 0x86, 0x06, 0x0000, 0x55, 0x55, false},
      {"$88: mode 2's step 0 waits", 0x88, 0x08, 0x0000, 0x55, 0x55, false},
      {"$8A: mode 4's step 2", 0x8A, 0x0A, 0x0004, 0x55, 0x55, false},
      {"$04: mode 4's step 2", 0x04, 0x04, 0x0004, 0x55, 0x55, false},
      {"$02: mode 2's step 0 waits", 0x02, 0x02, 0x0000, 0x55, 0x55, false},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kC00 + 0x10] = c.mode;
    // Only the low byte is seeded. The word compared below also takes in D+$14, which must be zero
    // for the expected $0000 and $0004 to hold.
    st.ram[kC00 + 0x13] = c.step == 0x0004 ? 0x02 : 0x00;
    // A nonzero D+$20 is what makes mode 2's step 0 wait in the $88 and $02 rows. With zero there,
    // $C85C would write its bytes and advance the step.
    st.ram[kC00 + 0x20] = 0x55;
    st.ram[kC00 + 0x60] = 0x55;
    st.ram[0x0000] = 0x60;  // RTS at $08:0000 for the word $0000
    RunResult r = RunNative(0x08C728, fn_08_C728_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    // The stack must be level again on each path, including the one that goes through the RTS
    // placed in work RAM.
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x10], c.mode_after) << c.what;
    EXPECT_EQ(Word(r.ram, kC00 + 0x13), c.step) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x20], c.dp20) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x60], c.dp60) << c.what;
    EXPECT_EQ(r.tier_calls > 0, c.interpreted) << c.what;
    if (c.mode == 0x00 || c.mode == 0x86 || c.mode == 0x88 || c.mode == 0x02) {
      // $86 and $88 may change one byte, the mode byte losing bit 7. $00 and $02 have no bit to
      // lose, so they must change nothing.
      EXPECT_EQ(Changed(r, st), c.mode == 0x86 || c.mode == 0x88 ? 1u : 0u) << c.what;
    }
    if (c.mode == 0x8A || c.mode == 0x04) {
      EXPECT_EQ(r.ram[0x0322], 0x71) << c.what;  // $C7BE ran
      EXPECT_EQ(r.ram[0x0326] & 0x80, 0x80) << c.what;
    }
  }
}

TEST_F(Range08C51A, StartOfMode4) {
  GuestState st = Sub();
  // The filler makes the zeros expected below prove a store, since a byte the routine skipped
  // would still read $77.
  for (int i = 0x11; i <= 0x60; ++i) st.ram[kC00 + i] = 0x77;
  RunResult r = RunNative(0x08C747, fn_08_C747_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  // Words are little-endian, so this is $80 at $0770 and $20 at $0771, and the next line is $40
  // and $80. These are the bytes the $C6EB test expects for a value of zero.
  EXPECT_EQ(Word(r.ram, 0x0770), 0x2080);
  EXPECT_EQ(Word(r.ram, 0x0772), 0x8040);
  EXPECT_EQ(Word(r.ram, 0x0714), 0x0057);
  EXPECT_EQ(r.ram[0x070F], 0x02);
  EXPECT_EQ(Word(r.ram, 0x0760), 0x0107);
  EXPECT_EQ(Word(r.ram, 0x0762), 0x7302);
  // D+$15 and D+$16 form one little-endian count, $017F or 383, the same number that is expected
  // in X at the end.
  const uint8_t dp[][2] = {{0x11, 0x01}, {0x12, 0x00}, {0x13, 0x00}, {0x14, 0x00}, {0x15, 0x7F}, {0x16, 0x01},
                           {0x60, 0x82}, {0x20, 0x00}, {0x30, 0x00}, {0x40, 0x00}, {0x50, 0x00}};
  for (const auto &d : dp) EXPECT_EQ(r.ram[kC00 + d[0]], d[1]) << std::hex << +d[0];
  for (uint16_t a = 0x0322; a <= 0x0325; ++a) EXPECT_EQ(r.ram[a], 0x80) << a;
  EXPECT_EQ(r.ram[0x0326], 0xF0);
  StoreList want = {{0x2100, 0x0F}};
  // The whole list is compared, so a second register store would fail here as well as a wrong one.
  EXPECT_EQ(Stores(r), want);
  EXPECT_EQ(r.a & 0xFF, 0xF0);
  EXPECT_EQ(r.x, 0x017F);
  EXPECT_EQ(r.z, 0);
  // A's low byte $F0 has bit 7 set, yet N is clear, so the flags do not come from loading A. They
  // do fit the $017F in X.
  EXPECT_EQ(r.n, 0);
}

TEST_F(Range08C51A, StartOfMode2ClearsItsPage) {
  GuestState st = Sub();
  // The filler reaches one byte past each end of the cleared range $11 to $90. D+$10 and D+$91
  // then act as guards that show a clear loop running too far.
  for (int i = 0x10; i <= 0x91; ++i) st.ram[kC00 + i] = 0x77;
  RunResult r = RunNative(0x08C86E, fn_08_C86E_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kC00 + 0x10], 0x77);
  EXPECT_EQ(r.ram[kC00 + 0x91], 0x77);
  for (int i = 0x11; i <= 0x90; ++i) {
    uint8_t want = (i == 0x20 || i == 0x40) ? 0x82 : i == 0x22 ? 0x1F : 0x00;
    EXPECT_EQ(r.ram[kC00 + i], want) << std::hex << i;
  }
  EXPECT_EQ(Word(r.ram, 0x0714), 0x0000);
  EXPECT_EQ(r.ram[0x070F], 0x02);
  EXPECT_EQ(Word(r.ram, 0x0760), 0x0002);
  EXPECT_EQ(Word(r.ram, 0x0762), 0x7302);
}

// ---------------------------------------------------------------------------
// The steps of modes 2 and 4.

TEST_F(Range08C51A, CounterRunningOutSkipsToTheLastStep) {
  GuestState st = Sub();
  st.ram[kC00 + 0x10] = 0x02;
  st.ram[kC00 + 0x13] = 0x06;
  // A count of 1 runs out in this call. D+$11 and D+$60 get nonzero seeds below so that their
  // clearing is visible.
  PutWord(st.ram, kC00 + 0x15, 0x0001);
  st.ram[kC00 + 0x11] = 0x33;
  st.ram[kC00 + 0x60] = 0x33;
  RunResult r = RunNative(0x08C7AB, fn_08_C7AB_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_TRUE(Stored49(0x82));
  EXPECT_EQ(r.ram[kC00 + 0x60], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x11], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x17], 0x01);
  // A normal advance would go from $06 to $08. Running out jumps straight to $0C, passing over the
  // steps between.
  EXPECT_EQ(r.ram[kC00 + 0x13], 0x0C);
  // The next call runs the last step, which ends the mode.
  st.ram = r.ram;
  r = RunNative(0x08C7AB, fn_08_C7AB_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0x10], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x12], 0x01);
  EXPECT_EQ(Word(r.ram, 0x0760), 0x0305);
  EXPECT_EQ(r.ram[0x0327], 0x91);
}

TEST_F(Range08C51A, LastStepWaitsForTheRequestByte) {
  GuestState st = Sub();
  st.ram[kC00 + 0x10] = 0x04;
  st.ram[kC00 + 0x13] = 0x06;
  // With $82 still in $49 the step returns without changing a byte, so mode and step stay put and
  // the next call tries again.
  st.ram[0x0049] = 0x82;
  RunResult r = RunNative(0x08C79E, fn_08_C79E_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Changed(r, st), 0u);
}

TEST_F(Range08C51A, FlagFoundThenTheByteCountdownTakes104Calls) {
  GuestState st = Sub();
  st.ram[0x0095] = 0x80;
  // The high byte of the count is seeded to show that the flag path stores and counts a single
  // byte. Counted as a word, $5A68 would need 23144 calls instead of 104.
  st.ram[kC00 + 0x16] = 0x5A;
  RunResult r = RunNative(0x08C79E, fn_08_C79E_M1X0, st);  // step 0: $C7FF
  EXPECT_EQ(r.ram[kC00 + 0x15], 0x68);
  EXPECT_EQ(r.ram[kC00 + 0x16], 0x5A);
  EXPECT_EQ(r.ram[kC00 + 0x17], 0x80);
  EXPECT_EQ(r.ram[kC00 + 0x63], 0x06);
  EXPECT_EQ(r.ram[0x0BB0], 0x84);
  EXPECT_EQ(r.ram[0x0322], 0x80);
  EXPECT_EQ(r.ram[0x0326], st.ram[0x0326] | 0x80);  // bit 7 set, no other
  EXPECT_EQ(r.ram[kC00 + 0x13], 0x02);
  st.ram = r.ram;
  r = RunNative(0x08C79E, fn_08_C79E_M1X0, st);  // step 2: $C7BE
  EXPECT_EQ(r.ram[kC00 + 0x13], 0x04);
  st.ram = r.ram;
  // $68 is 104. The step stays at 4 through call 103, and call 104 both advances it to 6 and
  // writes $82 to $49.
  for (int call = 1; call <= 104; ++call) {  // step 4: $C7F4
    r = RunNative(0x08C79E, fn_08_C79E_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kC00 + 0x13], call < 104 ? 0x04 : 0x06) << call;
    EXPECT_EQ(Stored49(0x82), call == 104) << call;
    // The next call continues from this call's memory; without the copy the count would start at
    // $68 each time and never run out.
    st.ram = r.ram;
  }
}

TEST_F(Range08C51A, StepsOfMode2) {
  struct Poke {
    uint16_t addr;
    uint8_t value;
  };
  struct Case {
    const char *what;
    uint8_t step;
    std::vector<Poke> set;
    uint8_t step_after;
    // Has to name each changed byte apart from the step, because the total number of changes is
    // checked too. An entry equal to its seed, such as $99 at $0761, shows that the byte is
    // preserved.
    std::vector<Poke> want;
  } cases[] = {
      {"$C85C waits", 0x00, {{kC00 + 0x20, 0x01}}, 0x00, {}},
      {"$C85C", 0x00, {}, 0x02, {{kC00 + 0x30, 0x82}, {kC00 + 0x32, 0xF6}, {kC00 + 0x33, 0xD8}}},
      {"$C83F waits", 0x02, {{kC00 + 0x40, 0x01}}, 0x02, {}},
      {"$C83F", 0x02, {{0x0761, 0x99}, {0x0327, 0x10}}, 0x04,
       {{kC00 + 0x60, 0x82}, {0x0760, 0x07}, {0x0761, 0x99}, {kC00 + 0x11, 0x01}, {kC00 + 0x15, 0x01},
        {kC00 + 0x16, 0x00}, {0x0327, 0x51}}},
      {"$C7CB", 0x04, {}, 0x06, {{kC00 + 0x15, 0x7F}, {kC00 + 0x16, 0x01}, {0x0322, 0x6C}, {0x0326, 0x80}}},
      {"$C7FF counts", 0x06, {{kC00 + 0x15, 0x00}, {kC00 + 0x16, 0x01}}, 0x06,
       {{kC00 + 0x15, 0xFF}, {kC00 + 0x16, 0x00}}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kC00 + 0x10] = 0x02;
    st.ram[kC00 + 0x13] = c.step;
    st.ram[kC00 + 0x14] = 0x00;
    // Applied after the common seeds, so a case can override them.
    for (const Poke &p : c.set) st.ram[p.addr] = p.value;
    RunResult r = RunNative(0x08C7AB, fn_08_C7AB_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0x13], c.step_after) << c.what;
    // Starts at 1 if the step advanced, as only its low byte differs, and then gains one for each
    // wanted byte that differs from its seed. For the $C7FF row the step stays and $0100 becomes
    // $00FF, which changes both count bytes, so the total is 2.
    size_t changed = c.step_after != c.step;
    for (const Poke &p : c.want) {
      EXPECT_EQ(r.ram[p.addr], p.value) << c.what << " $" << std::hex << p.addr;
      changed += st.ram[p.addr] != p.value;
    }
    EXPECT_EQ(Changed(r, st), changed) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The run writer and the script commands.

TEST_F(Range08C51A, RunWriter) {
  struct Case {
    // The second row wraps: from $FFFE a count of 4 writes $FFFE, $FFFF, $0000 and $0001, and
    // leaves $0002 as the next value.
    uint16_t first, count, at;
  } cases[] = {{0x1234, 1, 0x4000}, {0xFFFE, 4, 0x5000}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.y = 0x9876;
    PutWord(st.ram, kC00 + 0x02, c.first);
    PutWord(st.ram, kC00 + 0x05, c.count);
    PutWord(st.ram, kC00 + 0x07, c.at);
    RunResult r = RunNative(0x08C51A, fn_08_C51A_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    // The cast is needed because the sum is computed as int: $FFFE + 2 would be $10000 and never
    // equal the stored word $0000.
    for (uint16_t i = 0; i < c.count; ++i) EXPECT_EQ(Word(r.ram, c.at + 2 * i), (uint16_t)(c.first + i)) << i;
    // A zero word closes the run, and X is left pointing at it: $4002 for the first row, $5008 for
    // the second. The destination therefore needs room for count + 1 words.
    EXPECT_EQ(Word(r.ram, c.at + 2 * c.count), 0x0000);
    EXPECT_EQ(Word(r.ram, kC00 + 0x02), (uint16_t)(c.first + c.count));
    // D+$07 carries the destination in and the caller's Y out, so the start address is no longer
    // there after the call.
    EXPECT_EQ(Word(r.ram, kC00 + 0x07), 0x9876);
    EXPECT_EQ(r.y, 0x9876);
    EXPECT_EQ(r.x, c.at + 2 * c.count);
    EXPECT_EQ(r.m, 0);  // returns with a 16-bit accumulator
  }
}

TEST_F(Range08C51A, ScriptCommands) {
  {
    GuestState st = Sub();
    st.y = 0x2000;
    RunResult r = RunNative(0x08C5D0, fn_08_C5D0_M1X0, st);
    EXPECT_EQ(r.y, 0x2001);
    // The advanced script position is saved in D+$42 as well as returned in Y. The command also
    // puts a start request, $82, into D+$50, the control byte of $C55B.
    EXPECT_EQ(Word(r.ram, kC00 + 0x42), 0x2001);
    EXPECT_EQ(r.ram[kC00 + 0x41], 0x01);
    EXPECT_EQ(r.ram[kC00 + 0x50], 0x82);
  }
  // $C5DC holds the script while D+$50 is nonzero: Y and the saved position stay, and only D+$41
  // is written. Once D+$50 is zero it moves on by one byte.
  for (uint8_t flag : {0x00, 0x82}) {
    GuestState st = Sub();
    st.y = 0x2000;
    st.ram[kC00 + 0x50] = flag;
    // Differs from $2001 in both bytes, so moving on changes three bytes in total: these two and
    // D+$41.
    PutWord(st.ram, kC00 + 0x42, 0x1111);
    RunResult r = RunNative(0x08C5DC, fn_08_C5DC_M1X0, st);
    EXPECT_EQ(r.y, flag ? 0x2000 : 0x2001) << +flag;
    EXPECT_EQ(Word(r.ram, kC00 + 0x42), flag ? 0x1111 : 0x2001) << +flag;
    EXPECT_EQ(r.ram[kC00 + 0x41], 0x01);
    EXPECT_EQ(Changed(r, st), flag ? 1u : 3u) << +flag;
  }
  // Each of these commands clears one control byte and touches nothing else.
  struct Stop {
    uint32_t addr;
    RecompFn fn;
    uint8_t cell;
  } stops[] = {{0x08C605, fn_08_C605_M1X0, 0x40}, {0x08C691, fn_08_C691_M1X0, 0x30}};
  for (const Stop &s : stops) {
    GuestState st = Sub();
    st.ram[kC00 + s.cell] = 0x81;
    RunResult r = RunNative(s.addr, s.fn, st);
    EXPECT_EQ(r.ram[kC00 + s.cell], 0x00);
    EXPECT_EQ(Changed(r, st), 1u);
  }
}

// ---------------------------------------------------------------------------
// The per-call updaters.

// The stepped value as a model of its rule (period 2 after a step
// while the new value is $11 or more, else 1; the last value written is 1).
TEST_F(Range08C51A, SteppedValueOfC6EB) {
  GuestState st = Sub();
  st.ram[kC00 + 0x20] = 0x82;
  st.ram[kC00 + 0x21] = 0x00;
  st.ram[kC00 + 0x22] = 0x1F;
  uint8_t value = 0x1F, wait = 0;
  bool start = true;
  // The values $1F down to $11 are written two calls apart, on calls 1 to 29, and $10 down to $01
  // on calls 30 to 45. The remaining 15 calls check that the updater stays idle after its end.
  for (int call = 1; call <= 60; ++call) {
    // Cleared before each call, so $80 here can only come from a record written in this call.
    st.ram[0x0770] = 0x00;
    RunResult r = RunNative(0x08C6EB, fn_08_C6EB_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    bool active = value != 0;
    // The order of the tests matters: the first call steps without decrementing wait, which is 0
    // and would wrap to 255, and an ended model leaves it alone.
    bool step = active && (start || --wait == 0);
    start = false;
    EXPECT_EQ(r.ram[0x0770], step ? 0x80 : 0x00) << call;
    if (step) {
      // The value never exceeds $1F, so it fits in the low five bits and does not collide with the
      // marks $20, $40 and $80.
      EXPECT_EQ(r.ram[0x0771], 0x20 | value) << call;
      EXPECT_EQ(r.ram[0x0772], 0x40 | value) << call;
      EXPECT_EQ(r.ram[0x0773], 0x80 | value) << call;
      if (value == 1) {
        value = 0;
      } else {
        --value;
        wait = value >= 0x11 ? 2 : 1;
      }
    }
    EXPECT_EQ(r.ram[kC00 + 0x20], value ? 0x02 : 0x00) << call;
    // The end is shown by the control byte, not by the value: D+$22 keeps 1 after the last record.
    EXPECT_EQ(r.ram[kC00 + 0x22], value ? value : 0x01) << call;
    st.ram = r.ram;
  }
  EXPECT_EQ(value, 0);
}

// A start with value 1 writes its single record and clears the control byte in the same call.
TEST_F(Range08C51A, SteppedValueOfOneEndsAtOnce) {
  GuestState st = Sub();
  st.ram[kC00 + 0x20] = 0x81;
  st.ram[kC00 + 0x22] = 0x01;
  RunResult r = RunNative(0x08C6EB, fn_08_C6EB_M1X0, st);
  EXPECT_EQ(r.ram[0x0771], 0x21);
  EXPECT_EQ(r.ram[kC00 + 0x20], 0x00);
  EXPECT_EQ(r.ram[kC00 + 0x22], 0x01);
}

TEST_F(Range08C51A, AccumulatorOfC55B) {
  struct Case {
    const char *what;
    uint8_t control, frac;
    // Added to the fraction as a word; the high byte of the sum then goes to $0714. In the first
    // row $80 + $0080 = $0100, so the fraction becomes $00 and $0714 goes from $20 to $21. In the
    // last row $E0 + $30 wraps to $10, below the limit $40, so $40 is stored and the updater ends.
    uint16_t step;
    uint8_t limit, before;
    uint8_t after, control_after, frac_after;
  } cases[] = {
      {"a whole step from the fraction", 0x02, 0x80, 0x0080, 0x60, 0x20, 0x21, 0x02, 0x00},
      {"a start steps at once", 0x82, 0x00, 0x0300, 0x60, 0x20, 0x23, 0x02, 0x00},
      {"no carry, at the limit", 0x02, 0x00, 0x0200, 0x22, 0x20, 0x22, 0x00, 0x00},
      {"carry, the wrapped sum at the limit stays", 0x02, 0x00, 0x3000, 0x10, 0xE0, 0x10, 0x02, 0x00},
      {"carry, below the limit is clamped", 0x02, 0x00, 0x3000, 0x40, 0xE0, 0x40, 0x00, 0x00},
  };
  // The addition clears the carry first: entered with it set, the sums are
  // the same.
  for (uint8_t carry : {0, 1}) {
    for (const Case &c : cases) {
      GuestState st = Sub();
      st.c = carry;
      st.ram[kC00 + 0x50] = c.control;
      st.ram[kC00 + 0x51] = c.frac;
      // D+$52 receives the high byte of the sum and is not an input: the expected results leave
      // this seed out.
      st.ram[kC00 + 0x52] = 0x77;
      PutWord(st.ram, kC00 + 0x53, c.step);
      st.ram[kC00 + 0x55] = c.limit;
      st.ram[0x0714] = c.before;
      RunResult r = RunNative(0x08C55B, fn_08_C55B_M1X0, st);
      EXPECT_EQ(r.result, 0u) << c.what << " carry " << +carry;
      EXPECT_EQ(r.ram[0x0714], c.after) << c.what << " carry " << +carry;
      EXPECT_EQ(r.ram[kC00 + 0x50], c.control_after) << c.what << " carry " << +carry;
      EXPECT_EQ(r.ram[kC00 + 0x51], c.frac_after) << c.what << " carry " << +carry;
      EXPECT_EQ(r.ram[kC00 + 0x52], (uint8_t)((c.frac + c.step) >> 8)) << c.what << " carry " << +carry;
      EXPECT_EQ(r.ram[0x070F], 0x02) << c.what << " carry " << +carry;
    }
  }
  // No control byte is set here, and the updater must then return without changing memory.
  GuestState idle = Sub();
  RunResult r = RunNative(0x08C55B, fn_08_C55B_M1X0, idle);
  EXPECT_EQ(Changed(r, idle), 0u);
}

// A start request clears only bit 7 of an updater's control byte: the low
// bits of $83 stay, as the call's step leaves the byte alone.
TEST_F(Range08C51A, StartRequestKeepsTheControlBytesLowBits) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t control;  // its direct-page byte
  } cases[] = {{0x08C55B, fn_08_C55B_M1X0, 0x50}, {0x08C694, fn_08_C694_M1X0, 0x60}, {0x08C6EB, fn_08_C6EB_M1X0, 0x20}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kC00 + c.control] = 0x83;
    PutWord(st.ram, kC00 + 0x51, 0x0000);  // $C55B: no step, limit $FF
    PutWord(st.ram, kC00 + 0x53, 0x0000);
    // Reaching the limit would clear the whole control byte and hide the low bits under test, so
    // the limit is kept out of reach of $0714.
    st.ram[kC00 + 0x55] = 0xFF;
    st.ram[0x0714] = 0x00;
    st.ram[kC00 + 0x22] = 0x05;  // $C6EB: a value above 1
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(r.ram[kC00 + c.control], 0x03) << std::hex << c.addr;
  }
}

// $C7BE and $C7CB store their byte to $0322 and set bit 7 of $0326 alone,
// then advance the step by 2.
TEST_F(Range08C51A, StepsSetBitSevenOfTheRequestByte) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t byte0322;
  } cases[] = {{0x08C7BE, fn_08_C7BE_M1X0, 0x71}, {0x08C7CB, fn_08_C7CB_M1X0, 0x6C}};
  for (const Case &c : cases) {
    // $7E shows that the other bits survive, giving $FE, and $80 shows that a bit already set
    // stays set.
    for (uint8_t before : {0x00, 0x7E, 0x80}) {
      GuestState st = Sub();
      st.ram[0x0326] = before;
      st.ram[kC00 + 0x13] = 0x04;
      RunResult r = RunNative(c.addr, c.fn, st);
      ASSERT_EQ(r.result, 0u) << std::hex << c.addr;
      EXPECT_EQ(r.ram[0x0326], before | 0x80) << std::hex << c.addr << " " << +before;
      EXPECT_EQ(r.ram[0x0322], c.byte0322) << std::hex << c.addr;
      EXPECT_EQ(r.ram[kC00 + 0x13], 0x06) << std::hex << c.addr;
    }
  }
}

// A start sets the count to 1, the phase to 0 and the period to $20, so the
// same call counts out and toggles to phase 1 ($C6C1's record) and reloads
// the count with $20.
TEST_F(Range08C51A, StartOfC694TogglesInTheSameCall) {
  GuestState st = Sub();
  st.ram[kC00 + 0x60] = 0x82;
  // Stale seeds that the start has to replace. If they were kept, a count of 9 would not run out
  // in this call, and a phase of 1 would toggle to 0.
  st.ram[kC00 + 0x61] = 0x09;
  st.ram[kC00 + 0x62] = 0x01;
  st.ram[kC00 + 0x63] = 0x06;
  RunResult r = RunNative(0x08C694, fn_08_C694_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kC00 + 0x60], 0x02);
  EXPECT_EQ(r.ram[kC00 + 0x61], 0x20);
  EXPECT_EQ(r.ram[kC00 + 0x62], 0x01);
  EXPECT_EQ(r.ram[kC00 + 0x63], 0x20);
  EXPECT_EQ(Word(r.ram, 0x0382), 0x5700);
  EXPECT_EQ(r.ram[0x037D], 0x80);
}

TEST_F(Range08C51A, PhaseOfC694TogglesEveryPeriod) {
  GuestState st = Sub();
  st.ram[kC00 + 0x60] = 0x02;
  st.ram[kC00 + 0x61] = 0x01;
  st.ram[kC00 + 0x62] = 0x00;
  st.ram[kC00 + 0x63] = 0x06;
  // With count 1 and period 6 the toggles fall on calls 1, 7, 13 and 19, so each phase's record is
  // seen twice.
  for (int call = 1; call <= 19; ++call) {
    st.ram[0x037D] = 0x00;
    RunResult r = RunNative(0x08C694, fn_08_C694_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    bool toggled = call % 6 == 1;
    EXPECT_EQ(r.ram[0x037D], toggled ? 0x80 : 0x00) << call;
    // Integer division groups the calls by six: calls 1 to 6 give 1, 7 to 12 give 2 and so phase
    // 0, and 13 to 18 give 3 and so phase 1.
    int phase = ((call + 5) / 6) % 2;  // 1 after the first toggle, then alternating
    EXPECT_EQ(r.ram[kC00 + 0x62], phase) << call;
    if (toggled) {
      // Only this word depends on the phase; the other fields of the record are the same for both.
      EXPECT_EQ(Word(r.ram, 0x0382), phase ? 0x5700 : 0x5500) << call;
      EXPECT_EQ(Word(r.ram, 0x0380), 0x4E80);
      EXPECT_EQ(r.ram[0x0384], 0x7E);
      EXPECT_EQ(Word(r.ram, 0x0385), 0x0080);
      EXPECT_EQ(r.ram[0x0387], 0x7F);
      EXPECT_EQ(r.ram[0x037F], 0x80);
      EXPECT_EQ(r.ram[0x037E], 0x00);
    }
    st.ram = r.ram;
  }
}

// The mode dispatcher's first case requests the start of mode 2 (mode byte
// $84), whose start routine $C747 writes INIDISP as its one register store,
// as its own first case does.
TEST(Range08C51AWrites, ModeStartWritesInidisp) {
  // The expected store does not depend on the entry state, so that parameter is unnamed and one
  // lambda serves both rows.
  auto inidisp = [](const GuestState &, WriteLog *w) {
    w->bank = 0x08;
    w->Byte(0x2100, 0x0F);
  };
  CheckFirstCaseStores({
      {0x08C728, "M1X0", inidisp},
      {0x08C747, "M1X0", inidisp},
  });
}

}  // namespace
}  // namespace gamecode::range_08C51A

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
